// Template codes: the fixed codes of known templates, codes ending inside
// other text or cut short, each kind through the other's reader, a table of
// hand-built codes that break one rule each, and random valid templates in
// both directions.
#include <gtest/gtest.h>

#include "game/account/accounttemplate.h"

#include "game/const/constitem.h"
#include "game/const/constskill.h"

#include "base/services/bitstream.h"

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Encodes through the function under test and reads the array up to its terminator, so that codes
// can be compared and printed as strings. Out-of-range data does not come back from here: the
// encoder asserts, which the death test uses.
std::u16string IToCode(const AccountTemplateDataSkill& data) {
    TArray<char16_t> code;
    AccountTemplateSkillToCode(data, &code);
    return std::u16string(code.Data());
}

std::u16string IToCode(const AccountTemplateDataEquip& data) {
    TArray<char16_t> code;
    AccountTemplateEquipToCode(data, &code);
    return std::u16string(code.Data());
}

// A code built field by field, {width, value}, as a writer that checks
// nothing would make it: the way a bad code reaches a player.
std::u16string IRawCode(const std::vector<std::pair<unsigned, uint32_t>>& fields) {
    // A character's place in the alphabet is its six-bit value: A is 0, Q is 16 and "/" is 63.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    for (const auto& [width, value] : fields)
        writer.Write(width, value);
    // Brings the last, partly filled byte into the array; without it the final fields would be
    // lost.
    writer.Flush();
    std::u16string text;
    // Holds the bits not yet turned into characters, the oldest lowest; the count beside it says
    // how many of them are real.
    uint32_t rack = 0;
    unsigned bits = 0;
    for (const uint8_t byte : bytes) {
        // A new byte goes above the bits left over. The bytes 0x0E and 0x04 show it: the first
        // gives 14, an O, and leaves two zero bits; the second lands two places up as 16, a Q.
        // That is the "OQ" the known skill code begins with.
        rack |= (uint32_t)byte << bits;
        for (bits += 8; bits >= 6; bits -= 6, rack >>= 6)
            text += (char16_t)alphabet[rack & 63];
    }
    // Three bytes fill four characters exactly. Otherwise two or four bits remain and take one
    // more character, with zeros above them.
    if (bits)
        text += (char16_t)alphabet[rack & 63];
    return text;
}

using Fields = std::vector<std::pair<unsigned, uint32_t>>;

// A skill code of professions 1 and 2 with the given attributes and skills,
// every width as the writer would choose it for ids up to 63 and 255.
Fields ISkillFields(uint32_t primary, uint32_t secondary,
                    const std::vector<std::pair<uint32_t, uint32_t>>& attribs,
                    const std::vector<uint32_t>& skills) {
    // The head of the code: 14 marks a skill code with a version and the 0 after it is the
    // version. The next 0 goes with professions four bits wide, and the final 2 with attribute ids
    // six bits wide, as the 4 further down goes with 12-bit skills.
    Fields fields = {{4, 14}, {4, 0}, {2, 0}, {4, primary}, {4, secondary}, {4, (uint32_t)attribs.size()},
                     {4, 2}};
    for (const auto& [attrib, rank] : attribs) {
        // Six bits for the id and four for the rank leave room for values no template may hold,
        // such as attribute 51 or rank 13, which the encoder itself would refuse to write.
        fields.push_back({6, attrib});
        fields.push_back({4, rank});
    }
    fields.push_back({4, 4}); // 12-bit skills
    // A code has eight skill slots whatever the template uses, so missing ones are written as 0,
    // the empty slot.
    for (uint32_t slot = 0; slot < 8; ++slot)
        fields.push_back({12, slot < skills.size() ? skills[slot] : 0});
    return fields;
}

// The fields of an equipment code with one item in slot 2: the mark 15, version 0, two widths of
// nine bits, the item count and the item. Called with (5, 2, 3, {1, 2}) it yields the bits of
// "PkZUBcCgAA". The unlock count is written as given and not taken from the list, so callers must
// keep the two in step.
Fields IEquipFields(uint32_t pvpItem, uint32_t unlockCount, uint32_t color,
                    const std::vector<uint32_t>& unlocks) {
    Fields fields = {{4, 15}, {4, 0},       {4, 9},           {4, 9},    {3, 1},
                     {3, 2},  {9, pvpItem}, {2, unlockCount}, {4, color}};
    // The unlocks come after the dye, although the struct holds them before it.
    for (const uint32_t unlock : unlocks)
        fields.push_back({9, unlock});
    return fields;
}

// The item behind the code "PkZUBcCgAA". The struct is cleared first because the tests compare it
// byte for byte with what the reader fills in.
AccountTemplateDataEquip IOneItem() {
    AccountTemplateDataEquip data = {};
    data.itemCount = 1;
    data.item[0] = {2, 5, 2, {1, 2, 0}, 3};
    return data;
}

TEST(AccountTemplate, KnownTemplatesHaveTheirCodes) {
    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    // With no skill set, each of the eight ids takes 8 bits: 30 bits of other fields and 64 of
    // skills make 94, that is 12 bytes or 16 characters.
    EXPECT_EQ(u"OQAAAAAAAAAAAAAA", IToCode(skill));
    // No items: four fields of four bits and a count of three make 19 bits, which fill 3 bytes and
    // so 4 characters.
    EXPECT_EQ(u"PkJA", IToCode(AccountTemplateDataEquip{}));
    EXPECT_EQ(u"PkZUBcCgAA", IToCode(IOneItem()));

    AccountTemplateDataSkill readSkill;
    // 99 is a value the reader does not answer, so the next check proves that a success writes the
    // error too.
    uint32_t error = 99;
    ASSERT_TRUE(AccountTemplateSkillFromCode(u"OQAAAAAAAAAAAAAA", &readSkill, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NONE, error);
    EXPECT_EQ(0, memcmp(&skill, &readSkill, sizeof(skill)));
    AccountTemplateDataEquip readEquip;
    ASSERT_TRUE(AccountTemplateEquipFromCode(u"PkZUBcCgAA", &readEquip, &error));
    const AccountTemplateDataEquip one = IOneItem();
    EXPECT_EQ(0, memcmp(&one, &readEquip, sizeof(one)));
    EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_SKILL, AccountTemplateParseCodeText(u"OQAAAAAAAAAAAAAA"));
    EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_EQUIP, AccountTemplateParseCodeText(u"PkZUBcCgAA"));
}

TEST(AccountTemplate, ACodeEndsAtTheFirstCharacterOutsideTheAlphabet) {
    const AccountTemplateDataEquip one = IOneItem();
    // A space, "=", an accented letter and a line break each end the code. Ending it at "=" also
    // means that padding in the usual base64 manner does no harm.
    for (const char16_t* text :
         {u"PkZUBcCgAA and more", u"PkZUBcCgAA=", u"PkZUBcCgAA\u00e9x", u"PkZUBcCgAA\nPkJA"}) {
        SCOPED_TRACE(std::string(text, text + 10));
        AccountTemplateDataEquip data;
        ASSERT_TRUE(AccountTemplateEquipFromCode(text, &data, nullptr));
        EXPECT_EQ(0, memcmp(&one, &data, sizeof(one)));
    }
    // Cut short: the fields run past the bits, which the reader marks.
    for (const char16_t* text : {u"PkZUBc", u"OQAAAAAAAAAAA", u"P", u""}) {
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
        uint32_t error = 99;
        EXPECT_FALSE(AccountTemplateSkillFromCode(text, &skill, &error));
        EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_DATA, error);
        EXPECT_FALSE(AccountTemplateEquipFromCode(text, &equip, &error));
        EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_DATA, error);
        EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_INVALID, AccountTemplateParseCodeText(text));
        const AccountTemplateDataEquip zero = {};
        // Fields read before the failure, such as the item count, must not reach the caller.
        EXPECT_EQ(0, memcmp(&zero, &equip, sizeof(zero))) << "a failed read leaves the data cleared";
    }
}

TEST(AccountTemplate, EachKindIsInvalidThroughTheOthersReader) {
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    // The two kinds begin with different marks, 15 here against the 14 of a skill code, so a
    // reader turns the other's code down although it is complete.
    EXPECT_FALSE(AccountTemplateSkillFromCode(u"PkZUBcCgAA", &skill, nullptr));
    EXPECT_FALSE(AccountTemplateEquipFromCode(u"OQAAAAAAAAAAAAAA", &equip, nullptr));
    const AccountTemplateDataSkill zero = {};
    EXPECT_EQ(0, memcmp(&zero, &skill, sizeof(zero)));
}

// One hand-built code and what each of the three readers must answer. In the equipment column
// false and true become 0 and 1, which leaves -1 free for the case that is not checked.
struct RawCase {
    const char* title;
    Fields fields;
    uint32_t kind; // what the generic reader finds
    bool skillValid;
    int equipValid; // -1: the equipment reader may take it either way
};

// Most bad cases break one limit by one step, next to a good case that sits on it: PvP item 340
// against 339, unlock 390 against 389, dye 14 against 13. With professions 1 and 2, attributes 17,
// 18 and 22 are allowed, while 23 is refused because a secondary profession does not give its
// primary attribute. Codes without version start straight with the value that otherwise follows
// the mark.
const RawCase kRawCases[] = {
    {"professions 1 and 2, their attributes and skills",
     ISkillFields(1, 2, {{17, 12}, {18, 0}, {22, 5}}, {1, 6, 43, 57, 50, 51, 56, 9}),
     ACCOUNT_TEMPLATE_CODE_SKILL, true, false},
    {"an attribute of a third profession", ISkillFields(1, 2, {{13, 3}}, {}), ACCOUNT_TEMPLATE_CODE_INVALID,
     false, false},
    {"the secondary's primary attribute", ISkillFields(1, 2, {{23, 3}}, {}), ACCOUNT_TEMPLATE_CODE_INVALID,
     false, false},
    {"an attribute of no profession", ISkillFields(1, 2, {{26, 3}}, {}), ACCOUNT_TEMPLATE_CODE_INVALID, false,
     false},
    {"attribute 51", ISkillFields(1, 2, {{51, 3}}, {}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"rank 13", ISkillFields(1, 2, {{18, 13}}, {}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"a non-player skill", ISkillFields(1, 2, {}, {61}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"an empty skill record", ISkillFields(1, 2, {}, {100}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"a skill of another profession", ISkillFields(1, 2, {}, {10}), ACCOUNT_TEMPLATE_CODE_INVALID, false,
     false},
    {"skill 3433", ISkillFields(1, 2, {}, {3433}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"no primary profession", ISkillFields(0, 2, {}, {}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"profession 11", ISkillFields(11, 0, {}, {}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"twelve attributes", ISkillFields(1, 0, std::vector<std::pair<uint32_t, uint32_t>>(12, {18, 1}), {}),
     ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"version 1 of a skill code",
     {{4, 14}, {4, 1}, {32, 0}, {32, 0}, {32, 0}},
     ACCOUNT_TEMPLATE_CODE_INVALID,
     false,
     false},
    {"a skill code without version",
     {{4, 0}, {2, 0}, {4, 1}, {4, 0}, {4, 0}, {4, 0}, {4, 0}, {32, 0}, {32, 0}},
     ACCOUNT_TEMPLATE_CODE_SKILL,
     true,
     -1},
    {"an equipment code", IEquipFields(339, 3, 13, {0, 200, 389}), ACCOUNT_TEMPLATE_CODE_EQUIP, false, true},
    {"PvP item 340", IEquipFields(340, 0, 0, {}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"dye 1", IEquipFields(5, 0, 1, {}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"dye 14", IEquipFields(5, 0, 14, {}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"unlock 390", IEquipFields(5, 1, 0, {390}), ACCOUNT_TEMPLATE_CODE_INVALID, false, false},
    {"version 2 of an equipment code",
     {{4, 15}, {4, 2}, {4, 9}, {4, 9}, {3, 0}},
     ACCOUNT_TEMPLATE_CODE_INVALID,
     false,
     false},
    {"an equipment code without version, first value 1",
     {{4, 1}, {4, 9}, {4, 9}, {3, 0}},
     ACCOUNT_TEMPLATE_CODE_EQUIP,
     false,
     true},
};

TEST(AccountTemplate, DecodedTemplatesMustKeepTheRules) {
    for (const RawCase& c : kRawCases) {
        SCOPED_TRACE(c.title);
        // The same text goes through the skill reader, the equipment reader and the one that only
        // names the kind, so their answers cannot drift apart unseen.
        const std::u16string code = IRawCode(c.fields);
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
        uint32_t error = 99;
        EXPECT_EQ(c.skillValid, AccountTemplateSkillFromCode(code.c_str(), &skill, &error));
        // The error is checked on both outcomes: a good code must set it to none, a bad one to the
        // data error.
        EXPECT_EQ(c.skillValid ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_DATA, error);
        const bool equipValid = AccountTemplateEquipFromCode(code.c_str(), &equip, &error);
        if (c.equipValid >= 0) {
            EXPECT_EQ(c.equipValid != 0, equipValid);
        }
        EXPECT_EQ(c.kind, AccountTemplateParseCodeText(code.c_str()));
    }
}

// What a valid template may hold, for random ones.
struct Choices {
    std::vector<uint32_t> attribs;
    std::vector<uint32_t> skills;
};

// Collects the attributes and skills a template of these two professions may hold, from the same
// constant tables the game uses. The random test draws from these lists, so a rule added to the
// reader has to be added here as well or valid-looking templates will fail.
Choices IChoices(uint32_t primary, uint32_t secondary) {
    Choices choices;
    for (uint32_t attrib = 0; attrib < CHAR_ATTRIBS; ++attrib) {
        const uint32_t profession = ConstAttribGetProfession(attrib);
        // For professions 1 and 2 this leaves out attribute 23, the primary attribute of the
        // second. If both professions are the same, the first half of the condition lets it in.
        if (profession == primary || (profession == secondary && !ConstAttribIsPrimary(attrib)))
            choices.attribs.push_back(attrib);
    }
    // An empty slot is always a valid choice, so the list is never empty; the loop starts at 1
    // because 0 is already in it.
    choices.skills.push_back(0);
    for (uint32_t skill = 1; skill < SKILLS; ++skill) {
        const SkillData* const data = ConstSkillGet(skill);
        // Profession 0 marks skills that any character may use.
        if (data->kind == SKILL_KIND_PLAYER &&
            (data->profession == 0 || data->profession == primary || data->profession == secondary))
            choices.skills.push_back(skill);
    }
    return choices;
}

TEST(AccountTemplate, RandomValidTemplatesGoThereAndBack) {
    // The seed is fixed, so each run draws the same templates and a round number in a failure
    // message can be reached again.
    std::mt19937 random(82);
    for (int round = 0; round < 500; ++round) {
        AccountTemplateDataSkill skill = {};
        skill.profPrimary = 1 + random() % 10;
        // The primary lies between 1 and 10; the secondary may also be 0, for none.
        skill.profSecondary = random() % 11;
        const Choices choices = IChoices(skill.profPrimary, skill.profSecondary);
        // Up to 11 attributes, the most a code may carry: the table above has twelve refused.
        skill.attribCount = random() % 12;
        for (uint32_t i = 0; i < skill.attribCount; ++i) {
            // The same attribute can be drawn twice. Both entries must come back in their places,
            // as the struct is compared whole.
            skill.attrib[i] = choices.attribs[random() % choices.attribs.size()];
            skill.attribValue[i] = random() % 13;
        }
        for (uint32_t& id : skill.skill)
            id = choices.skills[random() % choices.skills.size()];
        const std::u16string skillCode = IToCode(skill);
        AccountTemplateDataSkill readSkill;
        ASSERT_TRUE(AccountTemplateSkillFromCode(skillCode.c_str(), &readSkill, nullptr)) << round;
        EXPECT_EQ(0, memcmp(&skill, &readSkill, sizeof(skill))) << round;
        EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_SKILL, AccountTemplateParseCodeText(skillCode.c_str()));

        AccountTemplateDataEquip equip = {};
        equip.itemCount = random() % 8;
        // The bits before the first item: four fields of four and the item count of three.
        uint32_t bitCount = 19;
        for (uint32_t i = 0; i < equip.itemCount; ++i) {
            AccountTemplateEquipItem& item = equip.item[i];
            item.slot = random() % 8;
            item.pvpItem = random() % ITEM_PVP_ITEM_COUNT;
            item.unlockCount = random() % 4;
            // Unlocks past the count stay 0 from the clearing above, and the reader must leave
            // them so for the comparison to hold.
            for (uint32_t k = 0; k < item.unlockCount; ++k)
                item.unlock[k] = random() % ITEM_PVP_UNLOCK_COUNT;
            // Dye 1 is refused by the reader, so it is drawn again; 0 and 2 to 13 remain.
            do
                item.color = random() % 14;
            while (item.color == 1);
            // Slot 3, item 9, unlock count 2 and dye 4 bits make 18, and each unlock adds 9.
            bitCount += 18 + 9 * item.unlockCount;
        }
        const std::u16string equipCode = IToCode(equip);
        // The writer fills whole bytes before it makes characters. One item with two unlocks has
        // 19 + 18 + 18 = 55 bits, so 7 bytes or 56 bits, and (56 + 5) / 6 gives 10 characters.
        EXPECT_EQ((8 * ((bitCount + 7) / 8) + 5) / 6, equipCode.size())
            << "one character per six bits of the whole bytes";
        AccountTemplateDataEquip readEquip;
        ASSERT_TRUE(AccountTemplateEquipFromCode(equipCode.c_str(), &readEquip, nullptr)) << round;
        EXPECT_EQ(0, memcmp(&equip, &readEquip, sizeof(equip))) << round;
        EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_EQUIP, AccountTemplateParseCodeText(equipCode.c_str()));
    }
}

TEST(AccountTemplate, TheSecondaryProfessionStaysWhileSomethingUsesIt) {
    struct Case {
        const char* title;
        uint32_t attrib; // CHAR_ATTRIBS: none
        uint32_t skill;  // 0: none
        uint32_t secondary;
        bool kept;
    };
    // Attribute 22 and skill 7 belong to profession 2, and either alone is enough to keep it. The
    // last two rows hold nothing of that profession, so it goes.
    const Case cases[] = {
        {"an attribute only", 22, 0, 2, true},
        {"a skill only", CHAR_ATTRIBS, 7, 2, true},
        {"neither", 18, 43, 0, false},
        {"only the primary's", 17, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        AccountTemplateDataSkill data = {};
        data.profPrimary = 1;
        data.profSecondary = 2;
        if (c.attrib < CHAR_ATTRIBS) {
            data.attribCount = 1;
            data.attrib[0] = c.attrib;
        }
        // The fourth slot and not the first, so the check has to look beyond the start of the
        // skills.
        data.skill[3] = c.skill;
        EXPECT_EQ(c.kept, AccountTemplateSkillNeedsProfession(data));
        AccountTemplateSkillValidate(&data);
        // Validating sets an unneeded secondary to 0 and leaves the primary alone in every case.
        EXPECT_EQ(c.kept ? 2u : 0u, data.profSecondary);
        EXPECT_EQ(1u, data.profPrimary);
    }
}

// The assertions here contain "[index]", which as a regular expression would match one single
// letter; the backslashes make the brackets stand for themselves.
std::string IAssertionPattern(const char text[]) {
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c) {
        if (strchr("()[]{}.*+?^$|\\", *c))
            pattern += '\\';
        pattern += *c;
    }
    return pattern + "\r";
}

TEST(AccountTemplateDeathTest, EncodingAssertsTheRanges) {
    AccountTemplateDataSkill skill = {};
    // Professions run from 0 to 10, so 11 is the first value out of range.
    skill.profPrimary = 11;
    EXPECT_DEATH(IToCode(skill), IAssertionPattern("data.profPrimary < CHAR_PROFESSIONS"));
    // Each broken value is put right before the next one is set, since the encoder stops at the
    // first range that fails.
    skill.profPrimary = 1;
    skill.attribCount = 1;
    skill.attribValue[0] = 13;
    EXPECT_DEATH(IToCode(skill), IAssertionPattern("data.attribValue[index] <= 12"));
    skill.attribValue[0] = 1;
    // SKILLS is one past the last id, and the last slot shows that the check covers all eight.
    skill.skill[7] = SKILLS;
    EXPECT_DEATH(IToCode(skill), IAssertionPattern("data.skill[index] < SKILLS"));
}

} // namespace
