// Template codes: the bit layouts of both kinds, the text alphabet and the
// checks a decoded template must pass.
//
// The alphabet is ASCII, so the code part of any text is the same in UTF-16
// and in the system code page: a character outside ASCII ends the code as its
// UTF-8 bytes would. The text is therefore read and written as UTF-16 here.
#include "game/account/accounttemplate.h"

#include "game/const/constitem.h"
#include "game/const/constskill.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/memprim.h"
#include "base/services/bitstream.h"

namespace {

// Character i must stand for value i. ICharValue repeats this order as character ranges instead of
// searching the string, so the two must change together: index 26 is "a", index 52 is "0".
constexpr char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 64 characters plus the terminating zero. A 6-bit read gives 0 to 63, so IBitsToText can index
// the string without a range check.
static_assert(sizeof(s_alphabet) == 65);

// The type fills the low four bits of the first character and the low two bits of version 0 fill
// the rest, so a written skill code begins with "O" (14) and an equipment code with "P" (15).
constexpr uint32_t CODE_TYPE_SKILL = 14;
constexpr uint32_t CODE_TYPE_EQUIP = 15;
// The first value of a code without version that the generic reader takes
// for an equipment code.
constexpr uint32_t CODE_TYPE_EQUIP_BARE = 1;
constexpr uint32_t CODE_VERSION = 0;
constexpr uint32_t DYE_COLORS = 14;
constexpr uint32_t DYE_COLOR_NONE_MARK = 1; // not a dye a template may name

// The value of a code character; 64 for one outside the alphabet.
uint32_t ICharValue(char16_t ch) {
    if (ch >= u'A' && ch <= u'Z')
        return (uint32_t)(ch - u'A');
    if (ch >= u'a' && ch <= u'z')
        return (uint32_t)(ch - u'a') + 26;
    if (ch >= u'0' && ch <= u'9')
        return (uint32_t)(ch - u'0') + 52;
    if (ch == u'+')
        return 62;
    if (ch == u'/')
        return 63;
    return 64;
}

// Stops silently at the first foreign character. An empty text simply yields no bits, and it is
// left to the field checks and the reader's error flag to refuse the result.
void ITextToBits(const char16_t code[], TArray<uint8_t>* bits) {
    CBitWriter writer;
    writer.Init(bits);
    for (const char16_t* ch = code; *ch; ++ch) {
        const uint32_t value = ICharValue(*ch);
        // The test must come before the write, since the marker 64 does not fit in six bits.
        if (value >= 64)
            break;
        writer.Write(6, value);
    }
    // Characters and bytes rarely end together: three characters give 18 bits, and the last two
    // stay in an unfinished byte until the flush.
    writer.Flush();
}

// The length follows from whole bytes, not from the fields: 2 bytes are 16 bits and give 3
// characters, the third carrying 4 real bits. The array's count includes the terminator added at
// the end.
void IBitsToText(const TArray<uint8_t>& bits, TArray<char16_t>* code) {
    code->Clear();
    CBitReader reader;
    reader.InitArray(bits);
    // The last read may run past the bytes: its missing bits read as zero,
    // which completes the final character.
    while (!reader.IsDone())
        code->Add((char16_t)s_alphabet[reader.Read(6)]);
    code->Add(0);
}

// The position of the highest set bit of the largest value, at least 1.
uint32_t IHighBitOfLargest(const uint32_t values[], uint32_t count) {
    // Starting at 1 keeps zero, which has no set bit, away from MathHighBitPos. The position
    // counts from 0, so a value needs one bit more than the result: 5 gives 2 and takes 3 bits.
    uint32_t largest = 1;
    for (uint32_t i = 0; i < count; ++i)
        largest = values[i] > largest ? values[i] : largest;
    return MathHighBitPos(largest);
}

// Reading ---------------------------------------------------------------------

bool IAttribIsAllowed(uint32_t attrib, uint32_t primary, uint32_t secondary) {
    // The range check comes first because attrib is straight from the code and is used for a
    // lookup next.
    if (attrib >= CHAR_ATTRIBS)
        return false;
    const uint32_t profession = ConstAttribGetProfession(attrib);
    // An attribute without a profession is refused by itself, so it cannot pass by matching a
    // secondary profession that is none.
    if (profession == CONST_ATTRIB_PROFESSION_NONE || (profession != primary && profession != secondary))
        return false;
    // A profession's primary attribute is open to characters who have it as their primary
    // profession; having it as secondary is not enough.
    return !ConstAttribIsPrimary(attrib) || profession == primary;
}

bool ISkillIsAllowed(uint32_t skill, uint32_t primary, uint32_t secondary) {
    // 0 is an empty place on the bar and passes before any table lookup.
    if (!skill)
        return true;
    if (skill >= SKILLS)
        return false;
    const SkillData* const data = ConstSkillGet(skill);
    if (data->kind != SKILL_KIND_PLAYER)
        return false;
    // Skills without a profession suit every template; others must belong to one of its two
    // professions.
    return data->profession == CHAR_PROFESSION_NONE || data->profession == primary ||
           data->profession == secondary;
}

// The fields after the type and version; false when they break a rule.
// The reader's error flag is the caller's to check.
bool IReadSkillFields(CBitReader* reader, AccountTemplateDataSkill* data) {
    // The width code 0 to 3 gives widths of 4, 6, 8 or 10 bits, so the values read can lie far
    // beyond the known professions and need the check below.
    const uint32_t professionBits = 2 * reader->Read(2) + 4;
    data->profPrimary = reader->Read(professionBits);
    data->profSecondary = reader->Read(professionBits);
    if (data->profPrimary < 1 || data->profPrimary >= CHAR_PROFESSIONS ||
        data->profSecondary >= CHAR_PROFESSIONS)
        return false;
    data->attribCount = reader->Read(4);
    // Four bits can say up to 15. This check keeps the loop inside the arrays of 12 entries and
    // must stay ahead of it.
    if (data->attribCount >= ACCOUNT_TEMPLATE_ATTRIBS)
        return false;
    const uint32_t attribBits = reader->Read(4) + 4;
    for (uint32_t i = 0; i < data->attribCount; ++i) {
        data->attrib[i] = reader->Read(attribBits);
        data->attribValue[i] = reader->Read(4);
        if (data->attribValue[i] > ACCOUNT_TEMPLATE_RANK_MAX ||
            !IAttribIsAllowed(data->attrib[i], data->profPrimary, data->profSecondary))
            return false;
    }
    const uint32_t skillBits = reader->Read(4) + 8;
    for (uint32_t& skill : data->skill) {
        skill = reader->Read(skillBits);
        // The professions have to be read and checked by now, as each skill is judged against
        // them.
        if (!ISkillIsAllowed(skill, data->profPrimary, data->profSecondary))
            return false;
    }
    return true;
}

bool IReadEquipFields(CBitReader* reader, AccountTemplateDataEquip* data) {
    const uint32_t pvpItemBits = reader->Read(4);
    const uint32_t unlockBits = reader->Read(4);
    // Three bits hold at most 7, which is exactly the size of the item array, so the count needs
    // no check. A change to either must keep this true.
    data->itemCount = reader->Read(3);
    for (uint32_t i = 0; i < data->itemCount; ++i) {
        AccountTemplateEquipItem& item = data->item[i];
        item.slot = reader->Read(3);
        item.pvpItem = reader->Read(pvpItemBits);
        item.unlockCount = reader->Read(2);
        item.color = reader->Read(4);
        // A 4-bit colour can be 14 or 15, which name no dye, and 1 is excluded separately. The
        // unlock count is checked before it bounds the loop below.
        if (item.pvpItem >= ITEM_PVP_ITEM_COUNT || item.unlockCount > ACCOUNT_TEMPLATE_UNLOCKS ||
            item.color >= DYE_COLORS || item.color == DYE_COLOR_NONE_MARK)
            return false;
        for (uint32_t k = 0; k < item.unlockCount; ++k) {
            item.unlock[k] = reader->Read(unlockBits);
            if (item.unlock[k] >= ITEM_PVP_UNLOCK_COUNT)
                return false;
        }
    }
    return true;
}

// The type and, for the two typed codes, the version; false for a code the
// wanted kind cannot read (the other kind's type, or another version).
bool IReadHeader(CBitReader* reader, uint32_t ownType, uint32_t otherType) {
    const uint32_t type = reader->Read(4);
    if (type == otherType)
        return false;
    // With any other first value no version is read and the reader stands right after the four
    // type bits, where the fields of such a code begin.
    return type != ownType || reader->Read(4) == CODE_VERSION;
}

template <class Data>
bool IFinish(bool valid, const CBitReader& reader, Data* data, uint32_t* error) {
    // Both tests are needed: a code cut short can still produce fields that pass every rule, and
    // then the reader's error flag is what tells.
    if (valid && !reader.HasError())
        return true;
    // The field readers fill the data as they go, so a refused code leaves it half written.
    // Clearing it here keeps those values from the caller.
    MemZero(data, sizeof(*data));
    if (error)
        *error = ACCOUNT_TEMPLATE_ERROR_DATA;
    return false;
}

// Writing ---------------------------------------------------------------------

void IWriteAttribs(const AccountTemplateDataSkill& data, CBitWriter* writer) {
    writer->Write(4, data.attribCount);
    for (uint32_t index = 0; index < data.attribCount; ++index) {
        ASSERT(data.attrib[index] < CHAR_ATTRIBS);
        ASSERT(data.attribValue[index] <= 12);
    }
    // One width serves all attributes, taken from the largest id. Id 20 has its highest bit at 4,
    // giving code 1 and a width of 5; ids up to 15 give code 0 and a width of 4. With no
    // attributes the code is still written, as 0, because the reader expects it.
    const uint32_t high = IHighBitOfLargest(data.attrib, data.attribCount);
    const uint32_t bitCountEncoding = high >= 4 ? high - 3 : 0;
    ASSERT(bitCountEncoding < 16);
    writer->Write(4, bitCountEncoding);
    for (uint32_t index = 0; index < data.attribCount; ++index) {
        writer->Write(bitCountEncoding + 4, data.attrib[index]);
        writer->Write(4, data.attribValue[index]);
    }
}

void IWriteSkills(const AccountTemplateDataSkill& data, CBitWriter* writer) {
    for (uint32_t index = 0; index < arrsize(data.skill); ++index)
        ASSERT(data.skill[index] < SKILLS);
    // The same scheme with a base of 8 bits: a largest skill of 300 has its highest bit at 8,
    // giving code 1 and nine bits for each of the eight skills, empty ones included.
    const uint32_t high = IHighBitOfLargest(data.skill, arrsize(data.skill));
    const uint32_t bitCountEncoding = high >= 8 ? high - 7 : 0;
    ASSERT(bitCountEncoding < 16);
    writer->Write(4, bitCountEncoding);
    for (const uint32_t skill : data.skill)
        writer->Write(bitCountEncoding + 8, skill);
}

void IWriteSkill(const AccountTemplateDataSkill& data, CBitWriter* writer) {
    ASSERT(data.profPrimary < CHAR_PROFESSIONS);
    ASSERT(data.profSecondary < CHAR_PROFESSIONS);
    // The count must stay below the array size, not just within it, because IReadSkillFields
    // refuses 12.
    ASSERT(data.attribCount < arrsize(data.attrib));
    writer->Write(4, CODE_TYPE_SKILL);
    writer->Write(4, CODE_VERSION);

    const uint32_t professions[] = {data.profPrimary, data.profSecondary};
    const uint32_t professionHigh = IHighBitOfLargest(professions, 2);
    // Widths grow in steps of two, so the division rounds down: highest bit 4 or 5 gives code 1 (6
    // bits), 6 or 7 gives code 2 (8 bits).
    const uint32_t bitCountEncoding = professionHigh < 4 ? 0 : (professionHigh - 2) / 2;
    ASSERT(bitCountEncoding < 4);
    writer->Write(2, bitCountEncoding);
    writer->Write(2 * bitCountEncoding + 4, data.profPrimary);
    writer->Write(2 * bitCountEncoding + 4, data.profSecondary);

    IWriteAttribs(data, writer);
    IWriteSkills(data, writer);
}

void IWriteEquip(const AccountTemplateDataEquip& data, CBitWriter* writer) {
    ASSERT(data.itemCount <= arrsize(data.item));
    writer->Write(4, CODE_TYPE_EQUIP);
    writer->Write(4, CODE_VERSION);
    // These widths come from the table sizes, not from the items at hand, so all equipment codes
    // written by one build share them. They are stored in the code, which lets a reader with
    // larger tables still follow the fields.
    const uint32_t bitCountPvpItemIndex = 1 + MathHighBitPos(ITEM_PVP_ITEM_COUNT + 1);
    const uint32_t bitCountUnlockId = 1 + MathHighBitPos(ITEM_PVP_UNLOCK_COUNT + 1);
    ASSERT(bitCountPvpItemIndex < 16);
    ASSERT(bitCountUnlockId < 16);
    writer->Write(4, bitCountPvpItemIndex);
    writer->Write(4, bitCountUnlockId);
    writer->Write(3, data.itemCount);
    for (uint32_t i = 0; i < data.itemCount; ++i) {
        const AccountTemplateEquipItem& item = data.item[i];
        ASSERT(item.slot < 8);
        ASSERT(item.pvpItem < ITEM_PVP_ITEM_COUNT);
        ASSERT(item.unlockCount <= arrsize(item.unlock));
        ASSERT(item.color < DYE_COLORS && item.color != DYE_COLOR_NONE_MARK);
        writer->Write(3, item.slot);
        writer->Write(bitCountPvpItemIndex, item.pvpItem);
        writer->Write(2, item.unlockCount);
        writer->Write(4, item.color);
        for (uint32_t k = 0; k < item.unlockCount; ++k) {
            ASSERT(item.unlock[k] < ITEM_PVP_UNLOCK_COUNT);
            writer->Write(bitCountUnlockId, item.unlock[k]);
        }
    }
}

bool ISecondaryInUse(const AccountTemplateDataSkill& data) {
    const uint32_t secondary = data.profSecondary;
    // The data need not come from the decoder, so the count is limited to the array here, and ids
    // outside the tables are skipped before their lookup.
    const uint32_t attribCount =
        data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    for (uint32_t i = 0; i < attribCount; ++i) {
        if (data.attrib[i] < CHAR_ATTRIBS && ConstAttribGetProfession(data.attrib[i]) == secondary)
            return true;
    }
    for (const uint32_t skill : data.skill) {
        // When the secondary profession is none, a skill without a profession matches it and the
        // result is true. Callers must treat none themselves.
        if (skill < SKILLS && ConstSkillGet(skill)->profession == secondary)
            return true;
    }
    return false;
}

} // namespace

void AccountTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<char16_t>* code) {
    ASSERT(code);
    TArray<uint8_t> bits;
    CBitWriter writer;
    writer.Init(&bits);
    IWriteSkill(data, &writer);
    writer.Flush();
    IBitsToText(bits, code);
}

void AccountTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<char16_t>* code) {
    ASSERT(code);
    TArray<uint8_t> bits;
    CBitWriter writer;
    writer.Init(&bits);
    IWriteEquip(data, &writer);
    writer.Flush();
    IBitsToText(bits, code);
}

bool AccountTemplateSkillFromCode(const char16_t code[], AccountTemplateDataSkill* data, uint32_t* error) {
    ASSERT(code);
    ASSERT(data);
    // The success code is 3 and 0 means bad data, so a zeroed error variable reads as a failure
    // until this is set.
    if (error)
        *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    MemZero(data, sizeof(*data));
    TArray<uint8_t> bits;
    ITextToBits(code, &bits);
    CBitReader reader;
    reader.InitArray(bits);
    const bool valid =
        IReadHeader(&reader, CODE_TYPE_SKILL, CODE_TYPE_EQUIP) && IReadSkillFields(&reader, data);
    return IFinish(valid, reader, data, error);
}

bool AccountTemplateEquipFromCode(const char16_t code[], AccountTemplateDataEquip* data, uint32_t* error) {
    ASSERT(code);
    ASSERT(data);
    if (error)
        *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    MemZero(data, sizeof(*data));
    TArray<uint8_t> bits;
    ITextToBits(code, &bits);
    CBitReader reader;
    reader.InitArray(bits);
    const bool valid =
        IReadHeader(&reader, CODE_TYPE_EQUIP, CODE_TYPE_SKILL) && IReadEquipFields(&reader, data);
    return IFinish(valid, reader, data, error);
}

uint32_t AccountTemplateParseCode(const TArray<uint8_t>& bits) {
    CBitReader reader;
    reader.InitArray(bits);
    const uint32_t type = reader.Read(4);
    // IReadHeader lets any untyped value through for the kind its caller wants. Here the kind is
    // unknown, so the first value decides: 1 is equipment, and 0 or 2 to 13 are read as a skill
    // code.
    bool equip = type == CODE_TYPE_EQUIP_BARE;
    if (type == CODE_TYPE_SKILL || type == CODE_TYPE_EQUIP) {
        if (reader.Read(4) != CODE_VERSION)
            return ACCOUNT_TEMPLATE_CODE_INVALID;
        equip = type == CODE_TYPE_EQUIP;
    }
    bool valid;
    if (equip) {
        // The decoded fields are dropped; reading them all is how the code is proved valid.
        AccountTemplateDataEquip data = {};
        valid = IReadEquipFields(&reader, &data);
    } else {
        AccountTemplateDataSkill data = {};
        valid = IReadSkillFields(&reader, &data);
    }
    if (!valid || reader.HasError())
        return ACCOUNT_TEMPLATE_CODE_INVALID;
    return equip ? ACCOUNT_TEMPLATE_CODE_EQUIP : ACCOUNT_TEMPLATE_CODE_SKILL;
}

uint32_t AccountTemplateParseCodeText(const char16_t code[]) {
    ASSERT(code);
    TArray<uint8_t> bits;
    ITextToBits(code, &bits);
    return AccountTemplateParseCode(bits);
}

void AccountTemplateSkillValidate(AccountTemplateDataSkill* data) {
    ASSERT(data);
    // If the secondary profession is already none, either answer leaves it none, so no separate
    // test is needed.
    if (!ISecondaryInUse(*data))
        data->profSecondary = CHAR_PROFESSION_NONE;
}

bool AccountTemplateSkillNeedsProfession(const AccountTemplateDataSkill& data) {
    // The test for none must stay: ISecondaryInUse can be true for none when the bar holds a skill
    // without a profession.
    return data.profSecondary != CHAR_PROFESSION_NONE && ISecondaryInUse(data);
}
