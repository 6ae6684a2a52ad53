// The item name builder. A build resets the state, runs a pre-pass over the
// item's flags and code, runs each group of code words (a group ends with a
// word of bit 19) through the word dispatcher, adds the price lines and then
// composes the name, whose colour depends on whether a line used the item's
// colour.
//
// A line collects its texts and its conditions; emitting it appends it to
// its group, with a separator when the group already holds text. Colour 2
// stands for the item's own colour, resolved only when the line is emitted.
//
// Server data. Every table index taken from the code (attributes, kinds,
// colours, damage types, conditions, descriptions, skills, item types, the
// small text table) is checked: an index outside its table makes its word
// add nothing, and the build logs one line. The server's base name is used
// only when it is a well-formed coded string.
#include "game/item/itemcliint.h"
#include "game/item/itemname.h"
#include "game/item/itemtype.h"

#include "game/const/constchar.h"
#include "game/const/constcolor.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"

#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"

#include <cstdlib>

using ItemClient::CItem;

namespace {

// Builder flags.
enum : uint32_t {
    // Some of these come from the caller's flags and others are raised while words are read.
    // BF_ITEM_COLOR_USED stays up until the name is composed, while BF_REQUIREMENT belongs to one
    // line and falls when Emit writes its conditions. BF_OVERRIDE, BF_PREFIX and BF_SUFFIX record
    // that an attribute word of that sort was seen, so a later one no longer touches the name.
    BF_ITEM_COLOR_USED = 0x1,
    BF_DAMAGE_PREFIX = 0x2,
    BF_COLOR_MARKUP = 0x4,
    BF_ALWAYS_QUANTITY = 0x8,
    BF_OVERRIDE = 0x10,
    BF_PREFIX = 0x20,
    BF_SUFFIX = 0x40,
    BF_NO_MODIFIERS = 0x80,
    BF_OFFERED_PRICE = 0x100,
    BF_REQUIREMENT_COLOR = 0x200,
    BF_REQUIREMENT = 0x400,
    BF_TYPE_NOTES = 0x800,
    BF_SKIP_ATTRIBUTES = 0x1000,
    BF_COLOR_SUFFIX = 0x2000,
};

// Marks an attribute word leaves on the next word of its group.
enum : uint32_t {
    // A mark lives for one word. After an attribute word with MARK_SUFFIX, the next word may offer
    // a name suffix; the word after that sees no mark unless another attribute word came between.
    MARK_OVERRIDE = 1,
    MARK_PREFIX = 2,
    MARK_SUFFIX = 4,
};

// The damage type at the start of a build. While it stands, damage lines use the form without a
// type text.
constexpr uint32_t ITEM_DAMAGE_NONE = 14;
constexpr uint32_t ITEM_GROUPS = 3;
// Bits 18 and 19 lie between the value bits 0-17 and the modifier bits 20-29, so no decoded field
// but raw contains them. RunGroups tests them on the raw word.
constexpr uint32_t ITEM_WORD_GROUP_END = 1u << 19;
constexpr uint32_t ITEM_WORD_IGNORED = 1u << 18;
// A placeholder, not a colour to print: entry 2 of s_colorText is empty, and Emit has to replace
// it first.
constexpr uint32_t ITEM_COLOR_ITEM = 2;

// Item flags the builder reads.
enum : uint32_t {
    IF_VALUE_SHOWN = 0x1,
    IF_CUSTOMIZED = 0x2,
    IF_UNIDENTIFIED = 0x10,
    IF_HEADER_ALT = 0x20,
    IF_HEADER_NONE_A = 0x100,
    IF_EXTRA_A = 0x4000,
    IF_GREEN = 0x20000,
    IF_TWO_HANDED = 0x200000,
    IF_PURPLE = 0x400000,
    IF_NOTE_LINE = 0x800000,
    IF_UPGRADE_NOTE = 0x4000000,
    IF_PVP = 0x10000000,
};

// Indexed by the colour of a line, 0 to 8. Emit asserts that it never picks the empty entry 2.
const uint32_t s_colorText[] = {2366, 2363, TEXTSTRS, 2364, 2370, 2368, 2371, 65820, 71727};

// Four modifiers share this table, each with its own offset: 611 reads entry a, 615 entry v + 2,
// 606 entry a + 3 and 609 entry a + 13. Inserting or moving an entry therefore shifts the texts of
// the others too.
const uint32_t s_tableA[] = {TEXTSTRS, 2444,     2445,  2446,  2448,  2449,  2450,  2447,  74690,
                             74699,    TEXTSTRS, 84431, 84432, 69416, 69417, 69418, 69419, 69420};

struct KindText {
    uint32_t kind;
    uint32_t text;
};
const KindText s_kindText[] = {
    {1, 34036},  {2, 931},    {3, 956},    {4, 948},    {5, 946},    {6, 950},    {7, 936},
    {8, 940},    {9, 32224},  {10, 960},   {11, 32222}, {12, 952},   {14, 911},   {15, 944},
    {16, 942},   {19, 923},   {20, 938},   {21, 958},   {23, 32219}, {24, 32220}, {25, 954},
    {26, 38863}, {27, 36382}, {28, 18450}, {29, 51773},
};

// Indexed by rank - 1, so users must first check that the rank is 1, 2 or 3.
const uint32_t s_rankText[] = {2394, 2395, 2396};

// Damage line requirement lists of the attribute groups 45-50.
const uint32_t s_group45[] = {2104, 2078, 2092, 2098, 2146};
const uint32_t s_group46[] = {2078, 2080, 2082, 2084};
const uint32_t s_group47[] = {2092, 2086, 2090, 2088};
const uint32_t s_group48[] = {2098, 2094, 2096, 2100, 2102};
const uint32_t s_group49[] = {2104, 2106, 2110, 2108};
const uint32_t s_group50[] = {2144, 2148, 2150, 2146};

// The fields overlap, and each modifier picks the view it needs. With low bits 0x1905, v is 5, a
// is 25, and e is the whole number 6405.
struct Word {
    uint32_t raw;
    uint32_t modifier;
    uint32_t a; // bits 8-17
    int32_t s;  // a as a ten-bit signed number
    uint32_t v; // bits 0-7
    uint32_t e; // bits 0-17
    int32_t es; // e as an 18-bit signed number
};

Word IDecode(uint32_t raw) {
    Word w;
    w.raw = raw;
    w.modifier = (raw >> 20) & 0x3FF;
    w.a = (raw >> 8) & 0x3FF;
    // Sign extension by hand: with bit 9 set, 1024 is taken off. So 0x3FE, 1022 unsigned, reads as
    // -2, while 0x1FF stays 511. The 18-bit value below works the same way with bit 17.
    w.s = (w.a & 0x200) ? (int32_t)w.a - 0x400 : (int32_t)w.a;
    w.v = raw & 0xFF;
    w.e = raw & 0x3FFFF;
    w.es = (w.e & 0x20000) ? (int32_t)w.e - 0x40000 : (int32_t)w.e;
    return w;
}

uint32_t IAbs(int32_t n) {
    // The negation is done in unsigned arithmetic because negating the smallest int32_t as a
    // signed number would overflow.
    return n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
}

using Buffer = TArray<char16_t>;

bool IEmpty(const Buffer& buffer) {
    return buffer.Count() == 0;
}

const char16_t* IText(const Buffer& buffer) {
    return buffer.Data();
}

} // namespace

// The builder's state, in the order of its reset.

struct CItemNameBuilder::State {
    // Reset by every build.
    uint32_t requirementValue;
    // The attribute named by a 633 word. CHAR_ATTRIBS, one past the last valid index, means that
    // none was given; 640, 642 and 643 test for it before any lookup, since AttribName would count
    // it as a bad index.
    uint32_t attribRestrict;
    const char16_t* baseName;
    uint32_t colorCurr;
    uint32_t damageType;
    uint32_t flags;
    // TEXTSTRS means no override. It can also stay so after an override word whose index was bad,
    // and the name is then built in the usual way.
    uint32_t nameOverride;
    uint32_t itemFlags;
    uint32_t type;
    uint32_t attributeRank;
    // One slot with several writers: 8 stores a kind, 579 a number for 578, and 600 a skill for
    // 601. Each overwrites the one before, so the order of the words matters.
    uint32_t kindOrSkill;
    uint32_t attribute;
    uint32_t lineGroup;
    bool badIndexLogged;
    Buffer conditions = Buffer(64);
    Buffer prefix = Buffer(64);
    Buffer line = Buffer(64);
    Buffer groups[ITEM_GROUPS] = {Buffer(256), Buffer(256), Buffer(256)};
    Buffer suffix = Buffer(64);
    // The outputs.
    Buffer name = Buffer(128);
    // Kept apart from name so that one Build can hand out both texts at once.
    Buffer singular = Buffer(128);
    Buffer description = Buffer(512);
    Buffer base = Buffer(64);
    // The words of the current build and the group being dispatched.
    const uint32_t* code;
    uint32_t codeCount;
    // Where the current group starts. Modifiers 546 and 548 look two words back and must not reach
    // into the group before.
    uint32_t groupBegin;
    uint32_t index;

    // Checks a table index taken from the code.
    bool Index(uint32_t index, uint32_t count, const char* table);
    uint32_t AttribName(uint32_t attribute, bool* ok);

    void C(const char16_t* coded);
    void L(uint32_t group, uint32_t color, const char16_t* coded);
    void B(uint32_t text, uint32_t label, int32_t n);
    void Bs(uint32_t label, int32_t n);
    void Bn(uint32_t label, int32_t n);
    void R();
    void W(uint32_t a);
    void Emit();
    void SetPrefix(const char16_t* coded);
    void SetNameSuffix(const char16_t* coded);

    bool IsLast(uint32_t modifier) const;
    uint32_t ResolveItemColor() const;

    void PrePass();
    void Header();
    void RunGroups();
    void Dispatch(const Word& w, uint32_t marks, uint32_t* nextMarks);
    void AttributeWord(const Word& w, uint32_t* nextMarks);
    void Modifier(const Word& w, uint32_t marks);
    void ScaledLine(uint32_t group, uint32_t color, uint32_t text, uint32_t label, int32_t n);
    void DamageLine(uint32_t minimum, uint32_t maximum, uint32_t requirementText);
    void SkillLine(uint32_t skill, uint32_t rank, uint32_t marks);
    const char16_t* AttributeText(uint32_t attribute, uint32_t rank);
    void PriceLines(uint32_t callerFlags, uint32_t quantity, uint32_t unitValue, uint32_t offeredPrice);
    void ComposeName(Buffer* out, uint32_t n);
};

// True when the index is usable. The limit is exclusive, so a count of 0 refuses every index,
// which SkillLine uses to report a bad rank. The log line appears once per build however many
// words fail.
bool CItemNameBuilder::State::Index(uint32_t index, uint32_t count, const char* table) {
    if (index < count)
        return true;
    if (!badIndexLogged) {
        LogPrintA(2, "ItemName: %s index %u beyond %u; the word adds nothing", table, index, count);
        badIndexLogged = true;
    }
    return false;
}

// On a bad index the result is TEXTSTRS and ok is false.
uint32_t CItemNameBuilder::State::AttribName(uint32_t attr, bool* ok) {
    *ok = Index(attr, CHAR_ATTRIBS, "attribute");
    return *ok ? ConstAttribGetName(attr) : TEXTSTRS;
}

// Conditions gather in the order of the calls, joined by text 2475, and wait until Emit writes
// them behind a line.
void CItemNameBuilder::State::C(const char16_t* coded) {
    if (!IEmpty(conditions))
        TextBufferAppend(&conditions, 2475);
    TextBufferAppendCoded(&conditions, coded);
}

// Appends to the pending line, so two calls before an Emit form one line. Group and colour belong
// to the whole line, and the last call decides them.
void CItemNameBuilder::State::L(uint32_t group, uint32_t color, const char16_t* coded) {
    lineGroup = group;
    colorCurr = color;
    TextBufferAppendCoded(&line, coded);
}

void CItemNameBuilder::State::B(uint32_t text, uint32_t label, int32_t n) {
    L(1, ITEM_COLOR_ITEM,
      TextEncodeParams(text, TEXT_PARAM_CODED1, TextEncode(label), TEXT_PARAM_NUMBER1, n, 0));
}

// The sign picks the wording and the number is shown without it: -2 gives text 2430 with 2, while
// 5 gives text 2436 with 5. Zero takes the positive form. Bn does the same with its own pair of
// texts.
void CItemNameBuilder::State::Bs(uint32_t label, int32_t n) {
    B(n < 0 ? 2430 : 2436, label, (int32_t)IAbs(n));
}

void CItemNameBuilder::State::Bn(uint32_t label, int32_t n) {
    B(n < 0 ? 2431 : 2437, label, (int32_t)IAbs(n));
}

// Adds the requirement that a 633 word gave. Without one the attribute is CHAR_ATTRIBS, the check
// fails, and the line stands without a requirement.
void CItemNameBuilder::State::R() {
    bool ok;
    const uint32_t text = AttribName(attribRestrict, &ok);
    if (!ok)
        return;
    C(TextEncodeParams(2473, TEXT_PARAM_CODED1, TextEncode(text), TEXT_PARAM_NUMBER1, requirementValue, 0));
    flags |= BF_REQUIREMENT;
}

void CItemNameBuilder::State::W(uint32_t a) {
    C(TextEncodeParams(2439, TEXT_PARAM_CODED1, TextEncode(2376), TEXT_PARAM_NUMBER1, a, 0));
}

// The result lies between 3 and 7, so it can be neither the placeholder nor the empty table entry.
// An unidentified item is decided first, whatever its other colour flags say.
uint32_t CItemNameBuilder::State::ResolveItemColor() const {
    if (itemFlags & IF_UNIDENTIFIED)
        return (itemFlags & IF_PVP) ? 7 : 6;
    if (itemFlags & IF_PURPLE)
        return 4;
    if (itemFlags & IF_GREEN)
        return 5;
    return 3;
}

void CItemNameBuilder::State::Emit() {
    // With no line there is nothing to attach conditions to, so they are kept and go to the next
    // line that is emitted.
    if (IEmpty(line))
        return;
    ASSERT(lineGroup < ITEM_GROUPS);
    Buffer& group = groups[lineGroup];
    if (!IEmpty(group))
        TextBufferAppend(&group, TEXT_ID_SPACE);
    uint32_t color = colorCurr;
    if (color == ITEM_COLOR_ITEM) {
        color = ResolveItemColor();
        // ComposeName picks a different name colour when this is set, so lines have to be emitted
        // before the name is composed.
        flags |= BF_ITEM_COLOR_USED;
    }
    ASSERTMSG(color < arrsize(s_colorText), "m_colorCurr < arrsize(s_colorText)");
    ASSERTMSG(s_colorText[color] != TEXTSTRS, "s_colorText[m_colorCurr] != TEXTSTRS");
    if (flags & BF_COLOR_MARKUP)
        TextBufferAppendParams(&group, s_colorText[color], TEXT_PARAM_CODED1, IText(line), 0);
    else
        TextBufferAppendCoded(&group, IText(line));
    if (!IEmpty(conditions)) {
        const char16_t* const c = TextEncodeParams(2472, TEXT_PARAM_CODED1, IText(conditions), 0);
        if (flags & BF_COLOR_MARKUP) {
            // The special wrap needs both the caller's wish for requirement colouring and a
            // requirement among this line's conditions. Other conditions get 2366, the same text
            // as line colour 0.
            const uint32_t wrap = (flags & BF_REQUIREMENT_COLOR) && (flags & BF_REQUIREMENT) ? 2369 : 2366;
            TextBufferAppendParams(&group, wrap, TEXT_PARAM_CODED1, c, 0);
        } else {
            TextBufferAppendCoded(&group, c);
        }
        // Dropped together with the conditions; otherwise the next line's conditions would be
        // coloured as a requirement too.
        flags &= ~BF_REQUIREMENT;
        conditions.Clear();
    }
    line.Clear();
}

void CItemNameBuilder::State::SetPrefix(const char16_t* coded) {
    // The first prefix wins. An unidentified item takes none unless it also has IF_PVP, so its
    // name does not show what its words hold. SetNameSuffix keeps the same two rules for the
    // suffix.
    if (!IEmpty(prefix) || ((itemFlags & IF_UNIDENTIFIED) && !(itemFlags & IF_PVP)))
        return;
    TextBufferAppendCoded(&prefix, coded);
}

void CItemNameBuilder::State::SetNameSuffix(const char16_t* coded) {
    if (!IEmpty(suffix) || ((itemFlags & IF_UNIDENTIFIED) && !(itemFlags & IF_PVP)))
        return;
    TextBufferAppendCoded(&suffix, coded);
}

// Searches the rest of the code, past the end of the group. Modifiers 556, 572 and 584 use it so
// that of several such words the last alone makes a line: with 584 at positions 1 and 6, the one
// at 1 adds nothing.
bool CItemNameBuilder::State::IsLast(uint32_t modifier) const {
    for (uint32_t i = index + 1; i < codeCount; ++i) {
        if (code[i] < ITEM_CODE_TERMINATOR && IDecode(code[i]).modifier == modifier)
            return false;
    }
    return true;
}

const char16_t* CItemNameBuilder::State::AttributeText(uint32_t attr, uint32_t rank) {
    bool ok;
    const uint32_t text = AttribName(attr, &ok);
    // Ranks 1 to 3 add their rank text; 0 or a larger number gives the plain attribute name.
    if (rank >= 1 && rank <= 3)
        return TextEncodeParams(2443, TEXT_PARAM_CODED1, TextEncode(text), TEXT_PARAM_CODED2,
                                TextEncode(s_rankText[rank - 1]), 0);
    return TextEncode(text);
}

// Pre-pass --------------------------------------------------------------------------------

void CItemNameBuilder::State::PrePass() {
    if (itemFlags & IF_NOTE_LINE) {
        L(1, ITEM_COLOR_ITEM, TextEncode(2453));
        Emit();
    }
    // Reads bits 26 and 27 as one two-bit number. The value 2 means bit 27 set and bit 26 clear,
    // and bit 26 is the one called IF_UPGRADE_NOTE.
    if ((itemFlags >> 26 & 3) == 2) {
        L(2, ITEM_COLOR_ITEM, TextEncode(55327));
        Emit();
    }
    if ((itemFlags & IF_CUSTOMIZED) && (itemFlags & IF_EXTRA_A) && type != 0) {
        L(2, 1, TextEncode(70534));
        Emit();
    }
}

void CItemNameBuilder::State::Header() {
    uint32_t text = TEXTSTRS;
    switch (type) {
    case 0:
    case 17:
        text = 2461;
        break;
    case 8:
        text = 2454;
        break;
    case 11:
        // For type 11 either of two flags suppresses the header, and only then does the choice
        // between the two texts matter.
        if (!(itemFlags & (IF_HEADER_NONE_A | IF_GREEN)))
            text = (itemFlags & IF_HEADER_ALT) ? 2458 : 2457;
        break;
    case 21:
        text = 2460;
        break;
    default:
        break;
    }
    if (text == TEXTSTRS)
        return;
    L(0, 1, TextEncode(text));
    Emit();
}

// Word dispatch ---------------------------------------------------------------------------

void CItemNameBuilder::State::RunGroups() {
    uint32_t marks = 0;
    groupBegin = 0;
    for (index = 0; index < codeCount; ++index) {
        const uint32_t raw = code[index];
        uint32_t nextMarks = 0;
        if (raw < ITEM_CODE_TERMINATOR && !(raw & ITEM_WORD_IGNORED))
            Dispatch(IDecode(raw), marks, &nextMarks);
        // Replaced at every word, so a word that is skipped here also uses up a mark and does not
        // pass it on.
        marks = nextMarks;
        // A skipped attribute word takes the word after it along, and that
        // word's end of group.
        if (code[index] & ITEM_WORD_GROUP_END) {
            // Dispatch may have moved index forward, which is why the word is read again for this
            // test. The test covers words that were not dispatched too, so an ignored word can
            // still close its group.
            Emit();
            groupBegin = index + 1;
            marks = 0;
        }
    }
    // Writes the line of a last group that has no end bit.
    Emit();
}

void CItemNameBuilder::State::Dispatch(const Word& w, uint32_t marks, uint32_t* nextMarks) {
    if (w.modifier == 7 || w.modifier == 595) {
        if (flags & BF_SKIP_ATTRIBUTES) {
            // The word after it belongs to it.
            if (index + 1 < codeCount && !(code[index] & ITEM_WORD_GROUP_END))
                ++index;
            return;
        }
        AttributeWord(w, nextMarks);
        return;
    }
    Modifier(w, marks);
}

void CItemNameBuilder::State::AttributeWord(const Word& w, uint32_t* nextMarks) {
    // Bits 1 to 16 hold the attribute index. Bit 17 marks an override, and failing that bit 0
    // tells a suffix from a prefix. So a low part of 0x15 means attribute 10 as a suffix.
    const uint32_t attr = (w.raw >> 1) & 0xFFFF;
    const uint32_t t =
        Index(attr, ITEM_ATTRIBUTES, "item attribute") ? ConstItemGetAttribute(attr) : TEXTSTRS;
    if (w.raw & 0x20000) {
        *nextMarks = MARK_OVERRIDE;
        // The first override word takes the place even when its index is bad, since the flag is
        // raised either way. A component gets no line here because ComposeName shows the override
        // as its name.
        if (!(flags & BF_OVERRIDE)) {
            nameOverride = t;
            if (type != ITEM_TYPE_COMPONENT && t != TEXTSTRS) {
                L(1, ITEM_COLOR_ITEM, TextEncodeParams(56261, TEXT_PARAM_CODED1, TextEncode(t), 0));
                Emit();
            }
        }
        flags |= BF_OVERRIDE;
    } else if (w.raw & 1) {
        *nextMarks = MARK_SUFFIX;
        // The flag guards against later attribute words alone. A modifier can still set the suffix
        // if this word left it empty, for the mark is handed on in any case.
        if (!(flags & BF_SUFFIX) && t != TEXTSTRS)
            SetNameSuffix(TextEncode(t));
        flags |= BF_SUFFIX;
    } else {
        *nextMarks = MARK_PREFIX;
        if (!(flags & BF_PREFIX) && t != TEXTSTRS)
            SetPrefix(TextEncode(t));
        flags |= BF_PREFIX;
    }
}

// Shows n multiplied by a factor that depends on the item type. With n = 5, types 4, 13 and 16
// show 5, type 7 shows 15 and type 19 shows 10. Any other type gets three lines of 15, 10 and 5,
// each with a note of its own. The lines are emitted here, so the group's end finds nothing
// pending.
void CItemNameBuilder::State::ScaledLine(uint32_t group, uint32_t color, uint32_t text, uint32_t label,
                                         int32_t n) {
    const auto line1 = [&](int64_t value) {
        L(group, color,
          TextEncodeParams(text, TEXT_PARAM_CODED1, TextEncode(label), TEXT_PARAM_NUMBER1, (int32_t)value,
                           0));
    };
    switch (type) {
    case 4:
    case 13:
    case 16:
        line1(n);
        Emit();
        return;
    case 7:
        line1(3 * (int64_t)n);
        Emit();
        return;
    case 19:
        line1(2 * (int64_t)n);
        Emit();
        return;
    default:
        break;
    }
    const uint32_t scale[] = {3, 2, 1};
    const uint32_t note[] = {51815, 51816, 51817};
    for (uint32_t i = 0; i < 3; ++i) {
        line1(scale[i] * (int64_t)n);
        C(TextEncode(note[i]));
        Emit();
    }
}

void CItemNameBuilder::State::DamageLine(uint32_t minimum, uint32_t maximum, uint32_t requirementText) {
    if (damageType == ITEM_DAMAGE_NONE) {
        L(0, 1,
          TextEncodeParams(2440, TEXT_PARAM_CODED1, TextEncode(2382), TEXT_PARAM_NUMBER1, minimum,
                           TEXT_PARAM_NUMBER2, maximum, 0));
    } else {
        // The type is checked again at the time of use, because 587 stores its value before
        // checking it.
        if (!Index(damageType, CHAR_DAMAGES, "damage type"))
            return;
        L(0, (flags & BF_DAMAGE_PREFIX) ? 2 : 1,
          TextEncodeParams(2441, TEXT_PARAM_CODED1, TextEncode(2382), TEXT_PARAM_CODED2,
                           TextEncode(ConstCharGetDamageText(damageType)), TEXT_PARAM_NUMBER1, minimum,
                           TEXT_PARAM_NUMBER2, maximum, 0));
    }
    C(TextEncodeParams(2473, TEXT_PARAM_CODED1, TextEncode(requirementText), TEXT_PARAM_NUMBER1,
                       requirementValue, 0));
    flags |= BF_REQUIREMENT;
    Emit();
}

// Shows the skill's description with one number filled in. The rank comes from the word, and for a
// suffix word the skill's name is offered to the item name as well.
void CItemNameBuilder::State::SkillLine(uint32_t skill, uint32_t rank, uint32_t marks) {
    if (!Index(skill, SKILLS, "skill"))
        return;
    const SkillData* const data = ConstSkillGet(skill);
    // The scaled value must stay a 32-bit number; a rank from the code can
    // be far beyond any the game gives.
    const int64_t scaledRank = (rank > 0 ? 15 * (int64_t)rank - 14 : 1) / 2;
    const int64_t spread = (int64_t)(int32_t)data->scale1At15 - (int32_t)data->scale1At0;
    // An estimate in 64 bits of how large the scaled number can get. With scales 10 and 40 and
    // scaled rank 15 it is 30 * 15 / 15 + 10 = 40. It must come before the suffix is set, so that
    // a refused word leaves the name alone too.
    if (llabs(spread * scaledRank) / 15 + llabs((int64_t)(int32_t)data->scale1At0) >= INT32_MAX) {
        // A limit of 0 always fails; the call is made for its log line.
        Index(rank, 0, "skill rank");
        return;
    }
    if (marks & MARK_SUFFIX) {
        const char16_t* q = TextEncode(data->nameText);
        if (rank >= 1 && rank <= 3)
            q = TextEncodeParams(2443, TEXT_PARAM_CODED1, q, TEXT_PARAM_CODED2,
                                 TextEncode(s_rankText[rank - 1]), 0);
        SetNameSuffix(TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_CODED1, q, 0));
    }
    if (data->skillFlags & SKILLFLAG_ITEM_NAME_A)
        C(TextEncode(2481));
    else if (data->skillFlags & SKILLFLAG_ITEM_NAME_B)
        C(TextEncode(2482));
    const int n = ConstSkillScaleByRank((int)scaledRank, (int)data->scale1At0, (int)data->scale1At15);
    L(1, ITEM_COLOR_ITEM,
      TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_CODED1,
                       TextEncodeParams(data->descriptionText, TEXT_PARAM_NUMBER1, n, 0), 0));
    Emit();
}

// A word either adds a condition, adds a line, or stores a value for a later word. Conditions may
// be added before or after the line they go with, as Emit writes the line first. Most cases leave
// the line to the group's end, so several words of one group can combine; cases that make several
// lines call Emit themselves.
void CItemNameBuilder::State::Modifier(const Word& w, uint32_t marks) {
    const uint32_t a = w.a;
    const uint32_t v = w.v;
    bool ok = true;
    const auto T = [](uint32_t text) { return TextEncode(text); };
    const auto E1 = [](uint32_t text, const char16_t* coded) {
        return TextEncodeParams(text, TEXT_PARAM_CODED1, coded, 0);
    };
    const auto EN = [](uint32_t text, const char16_t* coded, int32_t n) {
        return TextEncodeParams(text, TEXT_PARAM_CODED1, coded, TEXT_PARAM_NUMBER1, n, 0);
    };
    const auto kindText = [&](uint32_t kind) { return ItemNameGetKindText(kind); };
    const auto damageText = [&](uint32_t damage, bool* valid) {
        *valid = Index(damage, CHAR_DAMAGES, "damage type");
        return *valid ? ConstCharGetDamageText(damage) : TEXTSTRS;
    };
    const auto conditionText = [&](uint32_t condition, bool* valid) {
        *valid = Index(condition, CHAR_CONDITIONS, "condition");
        return *valid ? ConstCharGetConditionText(condition) : TEXTSTRS;
    };
    // The numbers are matched as they stand in the code, and one without a case adds nothing.
    switch (w.modifier) {
    case 1:
    case 14: {
        const uint32_t text = AttribName(a, &ok);
        if (!ok)
            return;
        C(EN(w.modifier == 1 ? 2473 : 2483, T(text), v));
        flags |= BF_REQUIREMENT;
        return;
    }
    case 3:
        return C(T(2477));
    case 4:
        return C(T(2480));
    case 9:
        return C(T(2484));
    case 10:
        return C(T(2496));
    case 12:
        return C(T(2489));
    case 13:
        return C(T(2495));
    case 17:
        return C(T(2490));
    case 18:
        return C(T(52062));
    case 19:
        return C(T(52064));
    case 5:
        // Values above 13 are not looked up and take text 3, so this case needs no index check and
        // logs nothing.
        return C(E1(2476, T(a > 13 ? 3 : ConstCharGetDamageText(a))));
    case 6:
        // The top two bits lie outside the modifier number and split this modifier in two: the
        // value 2 makes a requirement condition, anything else a line of its own in the last
        // group.
        if ((w.raw >> 30) == 2) {
            C(EN(2473, T(2390), a));
            flags |= BF_REQUIREMENT;
        } else {
            L(2, 0, EN(2474, T(2389), a));
        }
        return;
    case 8:
        if (!Index(a, CHAR_KINDS, "kind"))
            return;
        C(E1(2479, T(kindText(a))));
        kindOrSkill = a;
        return;
    case 11:
    case 20: {
        // A kind without a text gives TEXTSTRS, and the word is then dropped without a log line.
        const uint32_t k = kindText(a);
        if (k == TEXTSTRS)
            return;
        C(E1(w.modifier == 11 ? 52124 : 52125, T(k)));
        flags |= BF_REQUIREMENT;
        return;
    }
    case 15:
    case 16:
        return C(TextEncodeParams(w.modifier == 15 ? 27726 : 31874, TEXT_PARAM_NUMBER1, a, 0));
    case 513:
        C(T(2484));
        return L(1, ITEM_COLOR_ITEM, EN(2430, T(2372), v));
    case 514:
        C(T(2485));
        return B(2430, 2372, v);
    case 515:
    case 516:
        // The word stores what remains of a hundred, and the line shows the difference: a = 75
        // shows 25.
        return B(2431, w.modifier == 515 ? 2374 : 2375, 100 - (int32_t)a);
    case 517:
    case 518:
        return B(2431, w.modifier == 517 ? 2379 : 2380, v);
    case 519:
        W(a);
        return B(2430, 56143, v);
    case 520:
    case 521:
    case 522:
        C(T(w.modifier == 520 ? 2487 : w.modifier == 521 ? 2488 : 2490));
        return B(2430, 56143, v);
    case 523:
        return B(2430, 2383, v);
    case 524:
        return B(2430, 2385, v);
    case 525:
        return B(2430, 2386, v);
    case 526:
        return B(2430, 2387, v);
    case 527:
        // This case and those below it that read w.s take a signed number, so one modifier serves
        // for gains and losses.
        return Bs(2372, w.s);
    case 558:
        return Bs(2072, w.s);
    case 563:
        return Bs(2069, w.s);
    case 565:
        return Bs(2070, w.s);
    case 613:
        return Bs(2071, w.s);
    case 619:
        return Bs(56143, w.s);
    case 528:
        return B(2436, 2372, v);
    case 529: {
        const uint32_t text = damageText(a, &ok);
        if (!ok)
            return;
        C(E1(2476, T(text)));
        return B(2436, 2372, v);
    }
    case 530:
    case 531:
        C(T(2477));
        return B(2436, 2372, v);
    case 532:
        C(E1(2479, T(kindText(a))));
        return B(2436, 2372, v);
    case 533:
    case 534:
        C(T(2480));
        return B(2436, 2372, v);
    case 535:
        C(T(2484));
        return B(2436, 2372, v);
    case 536:
        C(T(2485));
        return B(2436, 2372, v);
    case 537:
        C(T(2487));
        return B(2436, 2372, v);
    case 538:
        C(EN(2492, T(2386), a));
        return B(2436, 2372, v);
    case 539:
        C(EN(2491, T(2386), a));
        return B(2436, 2372, v);
    case 540:
        C(T(2488));
        return B(2436, 2372, v);
    case 541:
        return B(2437, 2374, a);
    case 542:
    case 543: {
        const uint32_t text = AttribName(a, &ok);
        if (!ok)
            return;
        // A suffix word puts the attribute into the item name too, and there v serves as the rank:
        // v = 2 adds the second rank text. The line itself shows v as a number.
        if (marks & MARK_SUFFIX)
            SetNameSuffix(E1(TEXT_ID_STRING, AttributeText(a, v)));
        C(T(w.modifier == 542 ? 2482 : 2481));
        return L(1, ITEM_COLOR_ITEM, EN(2436, T(text), v));
    }
    case 544:
        W(a);
        return L(1, ITEM_COLOR_ITEM, E1(2432, T(2375)));
    case 545:
    case 569: {
        const uint32_t text = AttribName(v, &ok);
        if (!ok)
            return;
        W(a);
        return L(1, ITEM_COLOR_ITEM,
                 TextEncodeParams(2433, TEXT_PARAM_CODED1, T(w.modifier == 545 ? 2375 : 2392),
                                  TEXT_PARAM_CODED2, T(text), 0));
    }
    case 546:
    case 548:
        // Looks for the order kind word (8), suffix attribute word, this word. The suffix then
        // comes from the kind. With a group starting at word 4, word 6 is the earliest that can
        // look back, and it reads word 4.
        if ((marks & MARK_SUFFIX) && index >= groupBegin + 2 && code[index - 2] < ITEM_CODE_TERMINATOR &&
            IDecode(code[index - 2]).modifier == 8) {
            const uint32_t kind = IDecode(code[index - 2]).a;
            if (Index(kind, CHAR_KINDS, "kind"))
                SetNameSuffix(T(ConstCharGetKindSlayingText(kind)));
        }
        return w.modifier == 546 ? Bs(2382, w.s) : Bn(2382, w.s);
    case 547:
        return B(2437, 2380, v);
    case 549:
        C(T(2478));
        return B(2437, 2380, v);
    case 550:
        C(T(2487));
        return B(2437, 2380, v);
    case 551:
        C(EN(2492, T(2386), a));
        return B(2437, 2380, v);
    case 552:
        C(EN(2491, T(2386), a));
        return B(2437, 2380, v);
    case 553:
        C(T(2488));
        return B(2437, 2380, v);
    case 554:
        C(T(2490));
        return B(2437, 2380, v);
    case 555:
        return L(1, ITEM_COLOR_ITEM, TextEncodeParams(2466, TEXT_PARAM_NUMBER1, v, 0));
    case 556:
        if (IsLast(556))
            L(0, 1, EN(w.s < 0 ? 2430 : 2436, T(2071), (int32_t)IAbs(w.s)));
        return;
    case 557:
        return B(2436, 2383, v);
    case 559:
        C(T(2487));
        return B(2436, 2383, v);
    case 560:
        C(EN(2492, T(2386), a));
        return B(2436, 2383, v);
    case 561:
        C(EN(2491, T(2386), a));
        return B(2436, 2383, v);
    case 562:
        C(T(2488));
        return B(2436, 2383, v);
    case 564:
        return B(2436, 2386, a);
    case 566:
    case 567:
    case 568:
        C(T(w.modifier == 566 ? 2487 : w.modifier == 567 ? 2488 : 2490));
        return B(2436, 2386, a);
    case 570:
        W(a);
        // With v = 1 the line goes to the first group in colour 1; otherwise to the second group
        // in the item's colour.
        return L(v == 1 ? 0 : 1, v == 1 ? 1 : 2, E1(2432, T(2392)));
    case 571:
        C(EN(2439, T(2376), v));
        return L(1, ITEM_COLOR_ITEM, T(2465));
    case 572:
        if (IsLast(572))
            L(0, 1, EN(2438, T(2372), a));
        return;
    case 573: {
        const uint32_t r = attributeRank;
        // With a rank, the value lies on a straight line from v at rank 0 to a at rank 20: v = 5,
        // a = 45 and rank 10 give 5 + 10 * 40 / 20 = 25. Rank 0 shows both ends instead. The
        // product is taken in 64 bits because the rank is the caller's and has no limit here.
        if (r > 0)
            L(0, 1, EN(2438, T(2372), (int32_t)v + (int32_t)((int64_t)r * ((int32_t)a - (int32_t)v) / 20)));
        else
            L(0, 1,
              TextEncodeParams(2440, TEXT_PARAM_CODED1, T(2372), TEXT_PARAM_NUMBER1, v, TEXT_PARAM_NUMBER2, a,
                               0));
        return C(T(51163));
    }
    case 574:
        return B(2437, 2373, v);
    case 575:
        W(a);
        return B(2437, 2373, v);
    case 577: {
        const uint32_t text = AttribName(a, &ok);
        if (!ok)
            return;
        if (marks & MARK_SUFFIX)
            SetNameSuffix(T(text));
        C(TextEncodeParams(2497, TEXT_PARAM_NUMBER1, v, 0));
        return L(1, ITEM_COLOR_ITEM, EN(2436, T(text), 1));
    }
    case 578: {
        // This word's own value is the skill. The attribute and the number shown come from an
        // earlier 579 word, so 579 must come first.
        if (!Index(w.e, SKILLS, "skill"))
            return;
        const uint32_t text = AttribName(attribute, &ok);
        if (!ok)
            return;
        const char16_t* const q = T(ConstSkillGet(w.e)->nameText);
        if (marks & MARK_SUFFIX)
            SetNameSuffix(E1(TEXT_ID_STRING, q));
        C(E1(2494, q));
        return L(1, ITEM_COLOR_ITEM, EN(2436, T(text), (int32_t)kindOrSkill));
    }
    case 579:
        kindOrSkill = v;
        attribute = a;
        return;
    case 580:
        return L(0, 1, TextEncodeParams(2464, TEXT_PARAM_NUMBER1, a, 0));
    case 581:
        return L(1, 0, EN(2438, T(2377), (int32_t)w.e));
    case 582:
    case 583:
        if (!Index(w.e, SKILLS, "skill"))
            return;
        C(T(2481));
        return L(1, ITEM_COLOR_ITEM, E1(w.modifier == 582 ? 2468 : 2471, T(ConstSkillGet(w.e)->nameText)));
    case 584:
        // Earlier damage words leave the prefix colouring flag alone, so it is still there for the
        // last one, which uses it and then clears it.
        if (!IsLast(584))
            return;
        if (damageType == ITEM_DAMAGE_NONE) {
            L(0, 1,
              TextEncodeParams(2440, TEXT_PARAM_CODED1, T(2382), TEXT_PARAM_NUMBER1, v, TEXT_PARAM_NUMBER2, a,
                               0));
        } else {
            const uint32_t text = damageText(damageType, &ok);
            if (!ok)
                return;
            L(0, (flags & BF_DAMAGE_PREFIX) ? 2 : 1,
              TextEncodeParams(2441, TEXT_PARAM_CODED1, T(2382), TEXT_PARAM_CODED2, T(text),
                               TEXT_PARAM_NUMBER1, v, TEXT_PARAM_NUMBER2, a, 0));
        }
        flags &= ~BF_DAMAGE_PREFIX;
        return;
    case 585:
        // A line appears just for the part above a hundred: 125 shows 25, and 100 or less shows
        // nothing.
        if (a > 100)
            L(1, 1, EN(2437, T(2380), (int32_t)a - 100));
        return;
    case 587: {
        // Stored before the check on purpose of order: a damage word further on sees this value
        // and checks it again, so a bad type shows no damage line where the previous type would be
        // wrong.
        damageType = a;
        if (!Index(a, CHAR_DAMAGES, "damage type"))
            return;
        if (marks & MARK_PREFIX) {
            SetPrefix(T(ConstCharGetDamageNameText(a)));
            flags |= BF_DAMAGE_PREFIX;
        }
        if (type == ITEM_TYPE_COMPONENT)
            L(1, ITEM_COLOR_ITEM,
              TextEncodeParams(2443, TEXT_PARAM_CODED1, T(2380), TEXT_PARAM_CODED2,
                               T(ConstCharGetDamageText(a)), 0));
        return;
    }
    case 589: {
        if (!Index(a, ITEM_COLORS, "colour"))
            return;
        // Colour 0 passes the index check but adds nothing. Colour 1 alone also gets a line; every
        // other valid colour shows through the name suffix.
        if (!a)
            return;
        const char16_t* const q = T(ConstItemGetColor(a));
        if (a == 1)
            L(0, 1, TextEncodeParams(2442, TEXT_PARAM_CODED1, T(2378), TEXT_PARAM_CODED2, q, 0));
        SetNameSuffix(E1(TEXT_ID_STRING, q));
        flags |= BF_COLOR_SUFFIX;
        return;
    }
    case 593:
        return B(2438, 2384, v);
    case 594:
        return B(2438, 2388, a);
    case 596:
        return B(2439, 2391, v);
    case 600:
        // With a 601 word anywhere later, this word just stores the skill and leaves the line to
        // it, which supplies the rank. Without one the skill is shown at rank 1, so the skill
        // appears either way.
        for (uint32_t i = index + 1; i < codeCount; ++i) {
            if (code[i] < ITEM_CODE_TERMINATOR && IDecode(code[i]).modifier == 601) {
                kindOrSkill = w.e;
                return;
            }
        }
        return SkillLine(w.e, 1, marks);
    case 601:
        // The rank is stored less one: a value of 2 means rank 3.
        return SkillLine(kindOrSkill, w.e + 1, marks);
    case 602:
        C(EN(2439, T(2376), v));
        return L(1, ITEM_COLOR_ITEM, T(2467));
    case 603: {
        if (!Index(a, ITEM_TYPES, "item type"))
            return;
        const uint32_t t = ItemTypeGetNameText(a);
        if (t == TEXTSTRS)
            return;
        const char16_t* const x =
            type == ITEM_TYPE_COMPONENT && (itemFlags & IF_UPGRADE_NOTE) ? E1(56363, T(t)) : T(t);
        return L(2, 0, E1(37404, x));
    }
    case 606: {
        // The offset is added before the check, so the limit applies to the real table position.
        // With a = 0 this reads entry 3.
        if (!(flags & BF_TYPE_NOTES) || !Index(a + 3, arrsize(s_tableA), "text table"))
            return;
        const uint32_t t = s_tableA[a + 3];
        if (t != TEXTSTRS)
            L(2, 0, T(t));
        return;
    }
    case 607:
    case 608:
        return L(1, ITEM_COLOR_ITEM, T(w.modifier == 607 ? 2470 : 2469));
    case 609:
        // The last five entries serve type 5: a = 0 to 4 reads entries 13 to 17, and a = 5 is
        // refused.
        if (type != 5 || !Index(a + 13, arrsize(s_tableA), "text table"))
            return;
        return L(2, 0, E1(69415, T(s_tableA[a + 13])));
    case 610:
        return L(1, 1, T(2505));
    case 611: {
        if (!Index(a, arrsize(s_tableA), "text table"))
            return;
        const uint32_t t = s_tableA[a];
        if (t != TEXTSTRS)
            L(2, 0, T(t));
        return;
    }
    case 615:
        if (!Index(v + 2, arrsize(s_tableA), "text table"))
            return;
        return L(2, 1, TextEncodeParams(s_tableA[v + 2], TEXT_PARAM_NUMBER1, a, 0));
    case 620:
        return ScaledLine(1, ITEM_COLOR_ITEM, 2436, 2383, v);
    case 621:
        return ScaledLine(1, ITEM_COLOR_ITEM, 2436, 2386, a);
    case 629:
    case 646: {
        const uint32_t text = damageText(v, &ok);
        if (!ok)
            return;
        return ScaledLine(1, ITEM_COLOR_ITEM, 53729, text, a);
    }
    case 622:
    case 626:
    case 623: {
        const uint32_t xs[] = {1, 3, 5};
        const uint32_t xs623[] = {1, 2, 3};
        const uint32_t note = w.modifier == 622 ? 27726 : w.modifier == 626 ? 52063 : 31874;
        // Three lines with the same bonus and rising numbers in their notes: 1, 3, 5, or 1, 2, 3
        // for modifier 623. Each is emitted at once; otherwise all three would run together as one
        // line.
        for (uint32_t i = 0; i < 3; ++i) {
            L(1, ITEM_COLOR_ITEM, EN(2436, T(2372), a));
            C(TextEncodeParams(note, TEXT_PARAM_NUMBER1, w.modifier == 623 ? xs623[i] : xs[i], 0));
            Emit();
        }
        return;
    }
    case 624:
        for (const uint32_t t : {2094u, 2096u, 2100u, 2102u}) {
            L(1, ITEM_COLOR_ITEM, EN(2436, T(2372), a));
            C(EN(2473, T(t), v));
            Emit();
        }
        return;
    case 625: {
        const uint32_t k = kindText(v);
        if (k == TEXTSTRS)
            return;
        for (uint32_t x = 1; x <= 4; ++x) {
            L(1, ITEM_COLOR_ITEM, EN(2436, T(2372), a));
            C(EN(52126, T(k), x));
            Emit();
        }
        return;
    }
    case 627:
        for (const uint32_t x : {80u, 60u, 40u, 20u}) {
            L(1, ITEM_COLOR_ITEM, EN(2436, T(2372), a));
            C(EN(2491, T(2386), x));
            Emit();
        }
        return;
    case 628:
        C(T(53730));
        return B(2436, 2372, a);
    case 631: {
        // The value 9 in either half drops the whole word before any lookup, and so without a log
        // line.
        if (v == 9 || a == 9)
            return;
        bool okA;
        const uint32_t textV = conditionText(v, &ok);
        const uint32_t textA = conditionText(a, &okA);
        // Both halves are checked before the first line is made, so a bad second one cannot leave
        // half the word on show.
        if (!ok || !okA)
            return;
        C(T(2482));
        L(1, ITEM_COLOR_ITEM, E1(2471, T(textV)));
        Emit();
        // Added again because the Emit before it cleared the conditions.
        C(T(2482));
        return L(1, ITEM_COLOR_ITEM, E1(2471, T(textA)));
    }
    case 632:
        if (!Index(w.e, ITEM_DESCRIPTIONS, "description"))
            return;
        return L(2, 0, T(ConstItemGetDescription(w.e)));
    case 634: {
        const uint32_t* list = nullptr;
        uint32_t count = 0;
        uint32_t single = 0;
        // Values 45 to 50 stand for a list of attributes, and each entry gets its own damage line:
        // 45 gives five lines, 46 gives four. Any other value is a single attribute and gives one
        // line.
        switch (attribRestrict) {
        case 45:
            list = s_group45;
            count = arrsize(s_group45);
            break;
        case 46:
            list = s_group46;
            count = arrsize(s_group46);
            break;
        case 47:
            list = s_group47;
            count = arrsize(s_group47);
            break;
        case 48:
            list = s_group48;
            count = arrsize(s_group48);
            break;
        case 49:
            list = s_group49;
            count = arrsize(s_group49);
            break;
        case 50:
            list = s_group50;
            count = arrsize(s_group50);
            break;
        default:
            single = AttribName(attribRestrict, &ok);
            if (!ok)
                return;
            list = &single;
            count = 1;
            break;
        }
        for (uint32_t i = 0; i < count; ++i)
            DamageLine(v, a, list[i]);
        // Cleared after the loop because every line of the list reads it for its colour.
        flags &= ~BF_DAMAGE_PREFIX;
        return;
    }
    case 635:
        L(0, 1, EN(2438, T(2372), a));
        return R();
    case 636:
        // As in 634, value 45 is spread over its list, with the same number and a different
        // requirement on each line. The flag is set inside the loop because Emit clears it every
        // time.
        if (attribRestrict == 45) {
            for (const uint32_t t : s_group45) {
                L(0, 1, EN(w.s < 0 ? 2430 : 2436, T(2071), (int32_t)IAbs(w.s)));
                C(EN(2473, T(t), requirementValue));
                flags |= BF_REQUIREMENT;
                Emit();
            }
            return;
        }
        L(0, 1, EN(w.s < 0 ? 2430 : 2436, T(2071), (int32_t)IAbs(w.s)));
        return R();
    case 637:
        L(0, 1, EN(w.s < 0 ? 2430 : 2436, T(2069), (int32_t)IAbs(w.s)));
        return R();
    case 638:
        // Skill and rank share one word: the low 16 bits are the skill, and bits 16 and 17 are the
        // rank less one, so ranks 1 to 4 can be given.
        return SkillLine(w.raw & 0xFFFF, ((w.raw >> 16) & 3) + 1, marks);
    case 639:
        return B(2430, 56143, a);
    case 640:
    case 642: {
        const uint32_t label = w.modifier == 640 ? 2375 : 2392;
        if (attribRestrict == CHAR_ATTRIBS) {
            W(a);
            return L(1, ITEM_COLOR_ITEM, E1(56260, T(label)));
        }
        const uint32_t text = AttribName(attribRestrict, &ok);
        if (!ok)
            return;
        W(a);
        return L(1, ITEM_COLOR_ITEM,
                 TextEncodeParams(2433, TEXT_PARAM_CODED1, T(label), TEXT_PARAM_CODED2, T(text), 0));
    }
    case 641:
        Bs(2372, w.s);
        return R();
    case 643: {
        uint32_t text = 56454;
        if (attribRestrict != CHAR_ATTRIBS) {
            text = AttribName(attribRestrict, &ok);
            if (!ok)
                return;
        }
        W(a);
        return L(1, ITEM_COLOR_ITEM, EN(2436, T(text), 1));
    }
    case 644: {
        uint32_t text = 56454;
        // Borrows the attribute of the first 542 word further on, in this group or a later one. If
        // there is none, text 56454 takes its place.
        for (uint32_t i = index + 1; i < codeCount; ++i) {
            if (code[i] < ITEM_CODE_TERMINATOR && IDecode(code[i]).modifier == 542) {
                text = AttribName(IDecode(code[i]).a, &ok);
                if (!ok)
                    return;
                break;
            }
        }
        C(T(2481));
        return L(1, ITEM_COLOR_ITEM, EN(2436, T(text), v));
    }
    case 645: {
        if (a == 9)
            return;
        const uint32_t text = conditionText(a, &ok);
        if (!ok)
            return;
        C(T(2481));
        return L(1, ITEM_COLOR_ITEM, E1(2471, T(text)));
    }
    case 649:
        // Uses all 18 value bits as a signed number, so 0x3FFFF shows as 1 with the negative
        // wording.
        return Bs(2069, w.es);
    default:
        return;
    }
}

// Price lines and the name ----------------------------------------------------------------

void CItemNameBuilder::State::PriceLines(uint32_t callerFlags, uint32_t quantity, uint32_t unitValue,
                                         uint32_t offeredPrice) {
    if ((callerFlags & ITEM_NAME_TOTAL_VALUE) && unitValue && type != 20 && type != ITEM_TYPE_BAG &&
        (itemFlags & IF_VALUE_SHOWN)) {
        // A stack's worth past what a number carries shows as the most it can.
        const uint64_t total = (uint64_t)quantity * unitValue;
        // With 250 pieces worth 20000000 each, the total is 5000000000 and the line shows
        // 4294967295. The product is formed in 64 bits so that the comparison sees the true total.
        const uint32_t shown = total > UINT32_MAX ? UINT32_MAX : (uint32_t)total;
        L(2, 0,
          TextEncodeParams(2442, TEXT_PARAM_CODED1, TextEncode(2393), TEXT_PARAM_CODED2,
                           ItemNameFormatGold(shown, 1), 0));
        Emit();
    }
    if (flags & BF_OFFERED_PRICE) {
        L(2, 8,
          TextEncodeParams(2442, TEXT_PARAM_CODED1, TextEncode(71728), TEXT_PARAM_CODED2,
                           ItemNameFormatGold(offeredPrice, 1), 0));
        Emit();
    }
    if ((flags & BF_TYPE_NOTES) && type <= 34) {
        uint32_t text = TEXTSTRS;
        switch (type) {
        case 0:
        case 17:
            text = 2462;
            break;
        case 8:
            text = 2455;
            break;
        case 10:
            text = 2456;
            break;
        case 14:
            text = 2459;
            break;
        case 31:
            text = 2463;
            break;
        case 33:
            text = 771;
            break;
        case 34:
            text = 770;
            break;
        default:
            break;
        }
        if (text != TEXTSTRS) {
            L(2, 0, TextEncode(text));
            Emit();
        }
    }
}

void CItemNameBuilder::State::ComposeName(Buffer* out, uint32_t n) {
    out->Clear();
    const char16_t* name;
    // A component is shown under its override text, without prefix, suffix, count or colour. An
    // override that could not be read is TEXTSTRS and falls through to the usual name.
    if (type == ITEM_TYPE_COMPONENT && nameOverride != TEXTSTRS) {
        name = TextEncodeParams(56261, TEXT_PARAM_CODED1, TextEncode(nameOverride), 0);
    } else {
        // Picks the second form of each text that has a suffix, for words that marked the suffix
        // as a colour.
        const bool b = flags & BF_COLOR_SUFFIX;
        const bool p = !IEmpty(prefix);
        const bool s = !IEmpty(suffix);
        // A single piece gets the forms without a number unless the caller always wants the count.
        // In every form the base name is the first text, with the prefix and suffix following it.
        if (n > 1 || (flags & BF_ALWAYS_QUANTITY)) {
            if (p && s)
                name =
                    TextEncodeParams(b ? 2360 : 2359, TEXT_PARAM_NUMBER1, n, TEXT_PARAM_CODED1, baseName,
                                     TEXT_PARAM_CODED2, IText(prefix), TEXT_PARAM_CODED3, IText(suffix), 0);
            else if (p)
                name = TextEncodeParams(2358, TEXT_PARAM_NUMBER1, n, TEXT_PARAM_CODED1, baseName,
                                        TEXT_PARAM_CODED2, IText(prefix), 0);
            else if (s)
                name = TextEncodeParams(b ? 2362 : 2361, TEXT_PARAM_NUMBER1, n, TEXT_PARAM_CODED1, baseName,
                                        TEXT_PARAM_CODED2, IText(suffix), 0);
            else
                name = TextEncodeParams(2357, TEXT_PARAM_NUMBER1, n, TEXT_PARAM_CODED1, baseName, 0);
        } else {
            if (p && s)
                name = TextEncodeParams(b ? 2354 : 2353, TEXT_PARAM_CODED1, baseName, TEXT_PARAM_CODED2,
                                        IText(prefix), TEXT_PARAM_CODED3, IText(suffix), 0);
            else if (p)
                name =
                    TextEncodeParams(2352, TEXT_PARAM_CODED1, baseName, TEXT_PARAM_CODED2, IText(prefix), 0);
            else if (s)
                name = TextEncodeParams(b ? 2356 : 2355, TEXT_PARAM_CODED1, baseName, TEXT_PARAM_CODED2,
                                        IText(suffix), 0);
            else
                name = baseName;
        }
        if (flags & BF_COLOR_MARKUP) {
            uint32_t c = 2365;
            // The first match decides, and the item-colour flag set by the lines counts only when
            // none of the item flags tested above it applies.
            if (itemFlags & IF_UNIDENTIFIED)
                c = (itemFlags & IF_PVP) ? 65820 : 2371;
            else if (itemFlags & IF_GREEN)
                c = 2368;
            else if (itemFlags & IF_PURPLE)
                c = 2370;
            else if (flags & BF_ITEM_COLOR_USED)
                c = 2367;
            name = TextEncodeParams(c, TEXT_PARAM_CODED1, name, 0);
        }
    }
    TextBufferAppendCoded(out, name);
    if (flags & BF_OFFERED_PRICE)
        TextBufferAppend(out, 71729);
}

// The builder -----------------------------------------------------------------------------

CItemNameBuilder::CItemNameBuilder() : m_state(new State()) {}

CItemNameBuilder::~CItemNameBuilder() {
    delete m_state;
}

// Returned texts live in the builder's own buffers, so they lapse with the next Build or with the
// builder. The result is the last output asked for, in the order name, singular, description; with
// outDescription given it is null when no line was made, even if a name was composed.
const char16_t* CItemNameBuilder::Build(const char16_t baseName[], uint32_t quantity, uint32_t type,
                                        uint32_t attributeRank, uint32_t callerFlags, uint32_t itemFlags,
                                        uint32_t unitValue, uint32_t offeredPrice, uint32_t codeCount,
                                        const uint32_t code[], const char16_t** outName,
                                        const char16_t** outSingular, const char16_t** outDescription) {
    ASSERTMSG(baseName, "m_baseName");
    ASSERT(!codeCount || code);
    State& s = *m_state;
    s.requirementValue = 0;
    s.attribRestrict = CHAR_ATTRIBS;
    s.colorCurr = 1;
    s.damageType = ITEM_DAMAGE_NONE;
    s.nameOverride = TEXTSTRS;
    s.itemFlags = itemFlags;
    s.type = type;
    s.attributeRank = attributeRank;
    s.kindOrSkill = 0;
    s.attribute = 0;
    s.lineGroup = 2;
    s.badIndexLogged = false;
    s.conditions.Clear();
    s.prefix.Clear();
    s.line.Clear();
    for (Buffer& group : s.groups)
        group.Clear();
    s.suffix.Clear();
    // The words are read in place and not copied, so the caller's array must stay unchanged during
    // the call.
    s.code = code;
    s.codeCount = codeCount;
    s.index = 0;
    s.groupBegin = 0;

    // The base name is the server's: it must be a coded string to nest.
    s.base.Clear();
    if (baseName[0] && TextValidateCoded(baseName)) {
        TextBufferAppendCoded(&s.base, baseName);
    } else {
        if (baseName[0])
            LogPrintA(2, "ItemName: the base name is no coded text; none shown");
        TextBufferSet(&s.base, TEXTSTRS);
    }
    // Taken after the buffer is filled, since filling it may move its data.
    s.baseName = IText(s.base);

    // Must be settled before PrePass, whose lines already go through Emit and depend on the colour
    // flag.
    s.flags = 0;
    if (callerFlags & ITEM_NAME_COLOR)
        s.flags |= BF_COLOR_MARKUP;
    if (callerFlags & ITEM_NAME_REQUIREMENT_COLOR)
        s.flags |= BF_REQUIREMENT_COLOR;
    if (callerFlags & ITEM_NAME_ALWAYS_QUANTITY)
        s.flags |= BF_ALWAYS_QUANTITY;
    if (callerFlags & ITEM_NAME_NO_ATTRIBUTES)
        s.flags |= BF_SKIP_ATTRIBUTES;
    if ((callerFlags & ITEM_NAME_OFFERED_PRICE) && offeredPrice)
        s.flags |= BF_OFFERED_PRICE;
    if (callerFlags & ITEM_NAME_TYPE_NOTES)
        s.flags |= BF_TYPE_NOTES;

    s.PrePass();
    if (callerFlags & ITEM_NAME_HEADER)
        s.Header();
    // Type 17 runs none of its code words, but its header, price and type note are still added.
    if (type == 17)
        s.flags |= BF_NO_MODIFIERS;
    if ((itemFlags & IF_TWO_HANDED) && type != 5) {
        s.L(2, 0, TextEncode(type == 32 ? 2451 : 2452));
        s.Emit();
    }
    // Runs ahead of the groups because a word that needs the requirement may stand before the 633
    // word that gives it. With several such words the last one counts. In the dispatcher 633 has
    // no case, so it adds no line itself.
    for (uint32_t i = 0; i < codeCount; ++i) {
        if (code[i] < ITEM_CODE_TERMINATOR && IDecode(code[i]).modifier == 633) {
            s.requirementValue = IDecode(code[i]).v;
            s.attribRestrict = IDecode(code[i]).a;
        }
    }

    if (!(s.flags & BF_NO_MODIFIERS))
        s.RunGroups();
    s.PriceLines(callerFlags, quantity, unitValue, offeredPrice);

    const char16_t* last = nullptr;
    if (outName) {
        // For type 20 the count in the name is the unit value, not the quantity.
        s.ComposeName(&s.name, type == 20 ? unitValue : quantity);
        *outName = last = IText(s.name);
    }
    if (outSingular) {
        s.ComposeName(&s.singular, 1);
        *outSingular = last = IText(s.singular);
    }
    if (outDescription) {
        s.description.Clear();
        // The groups are joined in the order 0, 1, 2, which need not be the order in which the
        // code added them. Empty groups are left out along with their separator.
        for (const Buffer& group : s.groups) {
            if (IEmpty(group))
                continue;
            if (!IEmpty(s.description))
                TextBufferAppend(&s.description, TEXT_ID_SPACE);
            TextBufferAppendCoded(&s.description, IText(group));
        }
        *outDescription = last = IEmpty(s.description) ? nullptr : IText(s.description);
    }
    return last;
}

// Shared helpers --------------------------------------------------------------------------

const char16_t* ItemNameFormatGold(uint32_t amount, uint32_t flag) {
    // Splits at a thousand: 2500 becomes 2 and 500. An amount of 0 takes the first branch and
    // shows 0, and flag matters only when both parts are present.
    const uint32_t platinum = amount / 1000;
    const uint32_t gold = amount % 1000;
    if (!platinum)
        return TextEncodeParams(2498, TEXT_PARAM_NUMBER1, gold, 0);
    if (!gold)
        return TextEncodeParams(2499, TEXT_PARAM_NUMBER1, platinum, 0);
    return TextEncodeParams(flag == 1 ? 2500 : 2501, TEXT_PARAM_NUMBER1, platinum, TEXT_PARAM_NUMBER2, gold,
                            0);
}

// The table has gaps, among them kinds 0, 13 and 17, so it is searched and not indexed. TEXTSTRS
// is the answer for those and for any number beyond the table, so no range check is needed.
uint32_t ItemNameGetKindText(uint32_t kind) {
    for (const KindText& entry : s_kindText) {
        if (entry.kind == kind)
            return entry.text;
    }
    return TEXTSTRS;
}
