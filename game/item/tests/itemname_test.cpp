// Item names and descriptions from codes: a table of codes, flags and types
// with the coded name and description each composes, read as text ids and
// parameters (never as wording), the checks of the server's indexes, the
// texts the item client keeps for each item, and whether a component may go
// on an item.
#include <gtest/gtest.h>

#include "game/item/itemcli.h"
#include "game/item/itemcliint.h"
#include "game/item/itemcliseam.h"
#include "game/item/itemname.h"
#include "game/item/itemtype.h"

#include "game/const/constchar.h"
#include "game/const/constcolor.h"
#include "game/const/constitem.h"
#include "game/const/constseam.h"
#include "game/const/constskill.h"

#include "engine/text/text.h"
#include "tests/support/testlog.h"
#include "tests/support/testprop.h"

#include <string>
#include <vector>

namespace {

// A coded string as ids and parameters: "2436(s1=2372 n1=15)", texts joined
// by " + ", "-" for none. Read word by word from the coded form, so that the
// expectations do not go through the encoder they check.
uint32_t IReadNumber(const char16_t** word) {
    // Starts at 0 and adds one digit for each word. The arithmetic is unsigned 32 bit, so a
    // negative number arrives here as its wrapped value, and the caller casts it back where a sign
    // matters.
    uint32_t value = 0;
    for (;;) {
        const char16_t w = *(*word)++;
        // Digits come most significant first. TEXT_CODE_MORE is masked off before the digit offset
        // is taken away, or the flag would be counted into the digit. The pointer has already
        // moved on, so on return it stands on the word after the number.
        value = value * TEXT_NUMBER_RADIX + ((w & ~TEXT_CODE_MORE) - TEXT_CODE_DIGIT);
        if (!(w & TEXT_CODE_MORE))
            return value;
    }
}

// Declared ahead because the two readers call each other: a coded parameter of a text holds a
// whole coded string, which may again be several joined texts.
std::string IShowText(const char16_t** word);

// Reads one text and then each further one that a TEXT_CODE_CONCAT introduces. It stops at the
// first other word without consuming it, so the end mark of a nested string is left for IShowText
// to step over.
std::string IShowCoded(const char16_t** word) {
    std::string out = IShowText(word);
    while (**word == TEXT_CODE_CONCAT) {
        ++*word;
        out += " + " + IShowText(word);
    }
    return out;
}

// Reads the id of a text, then its parameters for as long as the next word lies in the range of
// parameter marks. The comparison with TEXT_CODE_PARAM is strict, so parameter types start at 1.
// Each parameter moves the shared pointer past its own value, and a wrong step here would make the
// rest of the string read as nonsense.
std::string IShowText(const char16_t** word) {
    std::string out = std::to_string(IReadNumber(word));
    std::string params;
    while (**word > TEXT_CODE_PARAM && **word < TEXT_CODE_PARAM + TEXT_PARAM_TYPES) {
        const uint32_t type = *(*word)++ - TEXT_CODE_PARAM;
        if (!params.empty())
            params += " ";
        if (type <= TEXT_PARAM_NUMBER6) {
            // The cast shows a wrapped unsigned value as the negative number it stands for, so a
            // sign that slips through the builder is visible in the failure text.
            params += "n" + std::to_string(type) + "=" + std::to_string((int32_t)IReadNumber(word));
        } else if (type <= TEXT_PARAM_LITERAL3) {
            // Taking away 6 here, 9 for coded strings and 12 for the last kind restarts each
            // numbering at 1. Literal and coded strings both print as s1 to s3, and the quotes
            // tell them apart: s1='Ayla' is a literal, s1=2372 a coded text.
            params += "s" + std::to_string(type - 6) + "='";
            // Each character is narrowed to one byte, which is enough for the plain letters these
            // tests pass in.
            for (; **word != TEXT_CODE_END; ++*word)
                params += (char)**word;
            // The loop stops on the end mark. It must be stepped over, or the outer loop would
            // take it for the end of the parameters and drop those that follow.
            ++*word;
            params += "'";
        } else if (type <= TEXT_PARAM_CODED3) {
            // A nested string has an end mark of its own, which IShowCoded leaves in place, so the
            // next line skips it before further parameters are read.
            params += "s" + std::to_string(type - 9) + "=" + IShowCoded(word);
            ++*word; // TEXT_CODE_END
        } else {
            params += "p" + std::to_string(type - 12) + "=" + std::to_string(IReadNumber(word));
        }
    }
    return params.empty() ? out : out + "(" + params + ")";
}

// A null string shows as "-", which is how the tables say that no text was made. The string is
// validated before it is walked, but the check is an expectation and not an assertion, so reading
// goes on after a failure. The pointer is passed by value, so the caller's copy does not move.
std::string IShow(const char16_t* coded) {
    if (!coded)
        return "-";
    EXPECT_TRUE(TextValidateCoded(coded));
    return IShowCoded(&coded);
}

std::string N(uint32_t id) {
    return std::to_string(id);
}

// Packs a code word: the modifier from bit 20, its first argument from bit 8 and its second in
// bits 0 to 7. IWord(528, 0, 15) is 0x2100000F. Nothing is masked, so a value too wide for its
// field spills into the next one. The first argument has ten bits, 0x3FF at most, and a negative
// one is written in two's complement: 0x3FE is -2.
constexpr uint32_t IWord(uint32_t modifier, uint32_t a, uint32_t v) {
    return modifier << 20 | a << 8 | v;
}
// Words up to and including the marked one work together, so a condition word applies to the bonus
// in its own group. The word after the mark starts a new group, and the last group of a code needs
// no mark. With 528 and 1 in one group the output is a line and its condition; with the mark
// between two 528 words it is two lines.
constexpr uint32_t kEnd = 1u << 19; // ends a group

// Attribute words: the attribute in bits 1-16, bit 0 a suffix, bit 17 an
// override, else a prefix.
constexpr uint32_t IAttr(uint32_t attribute, uint32_t kind) {
    // The attribute is shifted by one to leave bit 0 for the suffix mark: IAttr(5, kSuffix) is
    // 0x70000B. The largest attribute used here, 0xFFFF, fills bits 1 to 16 and so does not touch
    // the override bit.
    return 7u << 20 | attribute << 1 | kind;
}
constexpr uint32_t kPrefix = 0;
constexpr uint32_t kSuffix = 1;
constexpr uint32_t kOverride = 0x20000;

// The first item attributes with texts, for the names.
uint32_t IAttrWithText(uint32_t skip) {
    // The search starts at 1, which leaves 0 free to mean that too few attributes have texts.
    for (uint32_t attribute = 1; attribute < ITEM_ATTRIBUTES; ++attribute) {
        // The order of the two tests matters: skip is counted down only for an attribute that has
        // a text, so skip 1 gives the second such attribute and not merely the next index.
        if (ConstItemGetAttribute(attribute) != TEXTSTRS && skip-- == 0)
            return attribute;
    }
    return 0;
}

// What one build produced, already in readable form. The tables compare the name and the
// description; the singular name is still passed through IShow, so it is checked to be a valid
// coded string.
struct Built {
    std::string name;
    std::string singular;
    std::string description;
};

// The arguments of one build. The defaults are a single item of type 2 without flags or code, so a
// row names just what it changes. The rows use designated initializers, which must follow the
// order of the declarations, so moving a field here breaks the rows that set it.
struct Input {
    uint32_t type = 2;
    // Bits that choose what is composed. The rows show 1 for colour mark-up, 8 for the offered
    // price, 0x20 for type notes, 0x40 for headers, 0x80 for the value, 0x100 to skip attribute
    // words, 0x200 to colour a requirement and 0x400 to force the quantity form.
    uint32_t callerFlags = 0;
    uint32_t itemFlags = 0;
    uint32_t quantity = 1;
    // Multiplied by the quantity for the value line: 3 items at 333 show 999. For type 20 it takes
    // the place of the quantity in the name, so a value of 50 gives n1=50 although the quantity is
    // 1.
    uint32_t unitValue = 0;
    uint32_t offeredPrice = 0;
    // Used by modifier 573, whose word holds both ends of a range. With the ends 4 and 24, rank 10
    // shows the single value 14, while rank 0 shows both ends as n1=4 n2=24.
    uint32_t attributeRank = 0;
    std::vector<uint32_t> code = {};
};

class ItemNameTest : public testing::Test {
protected:
    // Starts with null pointers, so a text the builder does not make shows as "-". The strings are
    // converted before returning, so no row holds on to a pointer from the builder.
    Built IBuild(const Input& in) {
        const char16_t* name = nullptr;
        const char16_t* singular = nullptr;
        const char16_t* description = nullptr;
        // The base name is text 1000, which is why a bare name reads "1000" in the tables. The
        // arguments stand in another order than the fields of Input, and nearly all are plain
        // 32-bit numbers, so a swapped pair would still compile.
        m_builder.Build(TextEncode(1000), in.quantity, in.type, in.attributeRank, in.callerFlags,
                        in.itemFlags, in.unitValue, in.offeredPrice, (uint32_t)in.code.size(), in.code.data(),
                        &name, &singular, &description);
        return {IShow(name), IShow(singular), IShow(description)};
    }

    // Declared before the builder, so it is constructed first and destroyed last and surrounds the
    // whole life of the builder.
    CTestPropScope m_scope;
    CItemNameBuilder m_builder;
};

// One table row. The title goes into the failure trace, the input into IBuild, and the two strings
// are compared with what IShow makes of the result.
struct Case {
    const char* title;
    Input in;
    std::string name;
    std::string description;
};

TEST_F(ItemNameTest, CodesComposeNamesAndDescriptions) {
    const std::string ap = N(ConstItemGetAttribute(IAttrWithText(0)));
    const std::string ap2 = N(ConstItemGetAttribute(IAttrWithText(1)));
    const std::string as = ap2; // a word's kind, not its attribute, makes a suffix
    // IAttrWithText gives 0 when fewer than two attributes have texts. The assertion below stops
    // the test if p2 has no text, since the rows for a second prefix and for the suffix would then
    // prove nothing.
    const uint32_t p1 = IAttrWithText(0), p2 = IAttrWithText(1), s1 = p2;
    ASSERT_NE(TEXTSTRS, ConstItemGetAttribute(p2));
    // An attribute without a text, counted from 0. Its word still marks a prefix or suffix but
    // brings no wording, so the name must come from the marked word after it, such as 587 or 542.
    // The loop relies on such an attribute existing.
    uint32_t none = 0;
    while (ConstItemGetAttribute(none) != TEXTSTRS)
        ++none;
    // Names that depend on the game data are looked up, so the rows still hold when that data
    // changes. Ids fixed by the builder, such as 2472, are written out as numbers.
    const std::string attr20 = N(ConstAttribGetName(20));
    const std::string dmg2 = N(ConstCharGetDamageText(2));
    // A damage type has two texts: this one is the prefix in the item's name, the one above goes
    // into the damage line. The row with a marked 587 word needs both, and would not notice a
    // mix-up if they shared one variable.
    const std::string dmgName2 = N(ConstCharGetDamageNameText(2));
    // Colour 1 makes a description line and a name suffix, while colour 3 makes the suffix alone,
    // so the rows for modifier 589 need both colours.
    const std::string color1 = N(ConstItemGetColor(1));
    const std::string color3 = N(ConstItemGetColor(3));
    // Word 632 carries an index into the description table, here 5, and the text found there
    // becomes the whole line.
    const std::string desc5 = N(ConstItemGetDescription(5));
    const std::string bonus = "2436(s1=2372 n1=15)";
    // The word behind the bonus string above: the second argument 15 becomes n1, and the first is
    // unused. Most of the simple rows build on this one line.
    const std::vector<uint32_t> bonusCode = {IWord(528, 0, 15)};

    // In the expected strings " + 2 + " separates lines, and 2472 wraps the condition of a line.
    // Some numbers are derived: 515 with 30 shows 100 - 30 = 70, and 527 with 0x3FE reads it as -2
    // and shows 2. Lines are ordered by their group and not by the code: the words 632, 528, 580
    // come out as 580, 528, 632. Where 556, 572 or 584 occurs twice, the later word alone speaks,
    // so 584 with 20 and 10, then 30 and 12, shows 12 to 30.
    const Case kCases[] = {
        // Lines, colours and conditions.
        {"a bonus line", {.code = bonusCode}, "1000", bonus},
        {"with colour mark-up the item colour marks the line and the name",
         {.callerFlags = 1, .code = bonusCode},
         "2367(s1=1000)",
         "2364(s1=" + bonus + ")"},
        {"lines resolve 0x400000 before 0x20000, names 0x20000 before 0x400000",
         {.callerFlags = 1, .itemFlags = 0x420000, .code = bonusCode},
         "2368(s1=1000)",
         "2370(s1=" + bonus + ")"},
        {"an unidentified item",
         {.callerFlags = 1, .itemFlags = 0x10, .code = bonusCode},
         "2371(s1=1000)",
         "2371(s1=" + bonus + ")"},
        {"an unidentified PvP item",
         {.callerFlags = 1, .itemFlags = 0x10000010, .code = bonusCode},
         "65820(s1=1000)",
         "65820(s1=" + bonus + ")"},
        {"1: a requirement condition after the line",
         {.code = {IWord(528, 0, 15), IWord(1, 20, 9)}},
         "1000",
         bonus + " + 2472(s1=2473(s1=" + attr20 + " n1=9))"},
        {"1 with caller flag 0x200 colours the requirement",
         {.callerFlags = 0x201, .code = {IWord(528, 0, 15), IWord(1, 20, 9)}},
         "2367(s1=1000)",
         "2364(s1=" + bonus + ") + 2369(s1=2472(s1=2473(s1=" + attr20 + " n1=9)))"},
        {"14",
         {.code = {IWord(528, 0, 15), IWord(14, 20, 9)}},
         "1000",
         bonus + " + 2472(s1=2483(s1=" + attr20 + " n1=9))"},
        {"conditions join with 2475",
         {.code = {IWord(528, 0, 15), IWord(3, 0, 0), IWord(4, 0, 0)}},
         "1000",
         bonus + " + 2472(s1=2477 + 2475 + 2480)"},
        {"6 as a requirement and as a line",
         {.code = {IWord(528, 0, 15), 2u << 30 | IWord(6, 7, 0) | kEnd, IWord(6, 7, 0)}},
         "1000",
         bonus + " + 2472(s1=2473(s1=2390 n1=7)) + 2 + 2474(s1=2389 n1=7)"},
        {"515 subtracts from 100", {.code = {IWord(515, 30, 0)}}, "1000", "2431(s1=2374 n1=70)"},
        {"527 signed: a negative argument", {.code = {IWord(527, 0x3FE, 0)}}, "1000", "2430(s1=2372 n1=2)"},
        {"519 with its condition",
         {.code = {IWord(519, 12, 5)}},
         "1000",
         "2430(s1=56143 n1=5) + 2472(s1=2439(s1=2376 n1=12))"},
        {"groups join without a leading separator", {.code = {IWord(632, 0, 5)}}, "1000", desc5},
        {"group 0, then 1, then 2",
         {.code = {IWord(632, 0, 5) | kEnd, IWord(528, 0, 15) | kEnd, IWord(580, 3, 0)}},
         "1000",
         "2464(n1=3) + 2 + " + bonus + " + 2 + " + desc5},
        {"556 spoken once by the last",
         {.code = {IWord(556, 3, 0) | kEnd, IWord(528, 0, 15) | kEnd, IWord(556, 0x3FE, 0)}},
         "1000",
         "2430(s1=2071 n1=2) + 2 + " + bonus},
        {"572 spoken once by the last",
         {.code = {IWord(572, 3, 0) | kEnd, IWord(572, 4, 0)}},
         "1000",
         "2438(s1=2372 n1=4)"},
        {"584 by the last, with the damage type of 587",
         {.code = {IWord(587, 2, 0) | kEnd, IWord(584, 20, 10) | kEnd, IWord(584, 30, 12)}},
         "1000",
         "2441(s1=2382 s2=" + dmg2 + " n1=12 n2=30)"},
        {"584 without a damage type", {.code = {IWord(584, 30, 12)}}, "1000", "2440(s1=2382 n1=12 n2=30)"},
        {"573 scaled by the attribute rank",
         {.attributeRank = 10, .code = {IWord(573, 24, 4)}},
         "1000",
         "2438(s1=2372 n1=14) + 2472(s1=51163)"},
        {"573 without a rank",
         {.code = {IWord(573, 24, 4)}},
         "1000",
         "2440(s1=2372 n1=4 n2=24) + 2472(s1=51163)"},
        {"620 on armour: one line", {.type = 4, .code = {IWord(620, 0, 5)}}, "1000", "2436(s1=2383 n1=5)"},
        {"620 elsewhere: three lines",
         {.code = {IWord(620, 0, 5)}},
         "1000",
         "2436(s1=2383 n1=15) + 2472(s1=51815) + 2 + 2436(s1=2383 n1=10) + 2472(s1=51816) + 2 + "
         "2436(s1=2383 n1=5) + 2472(s1=51817)"},
        {"603 names the upgrade's type", {.type = 8, .code = {IWord(603, 2, 0)}}, "1000", "37404(s1=37285)"},
        {"611 from text table A", {.code = {IWord(611, 1, 0)}}, "1000", "2444"},
        {"606 only with type notes", {.code = {IWord(606, 1, 0)}}, "1000", "-"},
        {"606 with type notes", {.callerFlags = 0x20, .code = {IWord(606, 1, 0)}}, "1000", "2448"},
        {"609 on type 5 only", {.type = 5, .code = {IWord(609, 0, 0)}}, "1000", "69415(s1=69416)"},
        {"615", {.code = {IWord(615, 7, 0)}}, "1000", "2445(n1=7)"},
        {"631 two condition lines",
         {.code = {IWord(631, 2, 1)}},
         "1000",
         "2471(s1=" + N(ConstCharGetConditionText(1)) +
             ") + 2472(s1=2482) + 2 + 2471(s1=" + N(ConstCharGetConditionText(2)) + ") + 2472(s1=2482)"},
        {"631 with condition 9 adds nothing", {.code = {IWord(631, 9, 1)}}, "1000", "-"},
        {"633 sets the requirement of 635",
         {.code = {IWord(633, 20, 8), IWord(635, 5, 0)}},
         "1000",
         "2438(s1=2372 n1=5) + 2472(s1=2473(s1=" + attr20 + " n1=8))"},
        {"634 damage lines by the requirement group",
         {.code = {IWord(633, 46, 8), IWord(634, 20, 10)}},
         "1000",
         "2440(s1=2382 n1=10 n2=20) + 2472(s1=2473(s1=2078 n1=8)) + 2 + 2440(s1=2382 n1=10 n2=20) + "
         "2472(s1=2473(s1=2080 n1=8)) + 2 + 2440(s1=2382 n1=10 n2=20) + 2472(s1=2473(s1=2082 n1=8)) + 2 + "
         "2440(s1=2382 n1=10 n2=20) + 2472(s1=2473(s1=2084 n1=8))"},

        // Names.
        {"a prefix", {.code = {IAttr(p1, kPrefix), bonusCode[0]}}, "2352(s1=1000 s2=" + ap + ")", bonus},
        {"the first prefix only; the second's next word still marked",
         {.callerFlags = 1,
          .code = {IAttr(p1, kPrefix), bonusCode[0] | kEnd, IAttr(p2, kPrefix), IWord(587, 2, 0) | kEnd,
                   IWord(584, 20, 10)}},
         "2367(s1=2352(s1=1000 s2=" + ap + "))",
         "2364(s1=2441(s1=2382 s2=" + dmg2 + " n1=10 n2=20)) + 2 + 2364(s1=" + bonus + ")"},
        {"a marked damage type gives the prefix and the damage line its item colour",
         {.callerFlags = 1, .code = {IAttr(none, kPrefix), IWord(587, 2, 0) | kEnd, IWord(584, 20, 10)}},
         "2367(s1=2352(s1=1000 s2=" + dmgName2 + "))",
         "2364(s1=2441(s1=2382 s2=" + dmg2 + " n1=10 n2=20))"},
        {"a suffix", {.code = {IAttr(s1, kSuffix), bonusCode[0]}}, "2355(s1=1000 s2=" + as + ")", bonus},
        {"both, with a quantity",
         {.quantity = 3, .code = {IAttr(p1, kPrefix), bonusCode[0] | kEnd, IAttr(s1, kSuffix), bonusCode[0]}},
         "2359(n1=3 s1=1000 s2=" + ap + " s3=" + as + ")",
         bonus + " + 2 + " + bonus},
        {"the quantity form always with caller flag 0x400",
         {.callerFlags = 0x400},
         "2357(n1=1 s1=1000)",
         "-"},
        {"no prefix or suffix for flag 0x10 without 0x10000000",
         {.itemFlags = 0x10,
          .code = {IAttr(p1, kPrefix), bonusCode[0] | kEnd, IAttr(s1, kSuffix), bonusCode[0]}},
         "1000",
         bonus + " + 2 + " + bonus},
        {"an override line on other types",
         {.code = {IAttr(p2, kOverride)}},
         "1000",
         "56261(s1=" + ap2 + ")"},
        {"an override names a component",
         {.type = 8, .code = {IAttr(p2, kOverride)}},
         "56261(s1=" + ap2 + ")",
         "-"},
        {"caller flag 0x100 skips attribute words and their next",
         {.callerFlags = 0x100, .code = {IAttr(p1, kPrefix), bonusCode[0]}},
         "1000",
         "-"},
        {"589 colour 1: a line and a colour suffix",
         {.code = {IWord(589, 1, 0)}},
         "2356(s1=1000 s2=8(s1=" + color1 + "))",
         "2442(s1=2378 s2=" + color1 + ")"},
        {"589 another colour: the suffix alone",
         {.quantity = 2, .code = {IWord(589, 3, 0)}},
         "2362(n1=2 s1=1000 s2=8(s1=" + color3 + "))",
         "-"},
        {"542 with a suffix mark names the attribute and rank",
         {.code = {IAttr(s1, kSuffix), IWord(542, 20, 2)}},
         "2355(s1=1000 s2=" + as + ")",
         "2436(s1=" + attr20 + " n1=2) + 2472(s1=2482)"},
        {"542 with the suffix free names the attribute and its rank",
         {.code = {IAttr(none, kSuffix), IWord(542, 20, 2)}},
         "2355(s1=1000 s2=8(s1=2443(s1=" + attr20 + " s2=2395)))",
         "2436(s1=" + attr20 + " n1=2) + 2472(s1=2482)"},
        {"type 20 names its unit value",
         {.type = 20, .quantity = 1, .unitValue = 50},
         "2357(n1=50 s1=1000)",
         "-"},

        // The pre-pass, the header and the price lines.
        {"pre-pass lines",
         {.itemFlags = 0x8000000 | 0x800000 | 0x4002 | 0x200000},
         "1000",
         "2453 + 2 + 55327 + 2 + 70534 + 2 + 2452"},
        {"two-handed type 32", {.type = 32, .itemFlags = 0x200000}, "1000", "2451"},
        {"type 17 lists nothing", {.type = 17, .code = bonusCode}, "1000", "-"},
        {"type 17's header only with caller flag 0x40",
         {.type = 17, .callerFlags = 0x40, .code = bonusCode},
         "1000",
         "2461"},
        {"type 11's header", {.type = 11, .callerFlags = 0x40, .itemFlags = 0x20}, "1000", "2458"},
        {"type 11 without a header", {.type = 11, .callerFlags = 0x40, .itemFlags = 0x100}, "1000", "-"},
        {"the value of a stack",
         {.callerFlags = 0x80, .itemFlags = 1, .quantity = 3, .unitValue = 333},
         "2357(n1=3 s1=1000)",
         "2442(s1=2393 s2=2498(n1=999))"},
        {"the offered price",
         {.callerFlags = 8, .offeredPrice = 1500},
         "1000 + 71729",
         "2442(s1=71728 s2=2500(n1=1 n2=500))"},
        {"type notes", {.type = 10, .callerFlags = 0x20}, "1000", "2456"},
    };
    // One builder serves all rows, so a row also fails if something from the row before it stays
    // behind. The checks do not stop the test, so one run reports each wrong row.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // Must exist before the build to catch its messages. The log is expected to stay empty,
        // since the words in these rows are valid or are ignored without a message.
        CTestLogCapture log;
        const Built built = IBuild(c.in);
        EXPECT_EQ(c.name, built.name);
        EXPECT_EQ(c.description, built.description);
        EXPECT_EQ("", log.Text());
    }
}

// A skill with a name and a description, for the skill lines.
uint32_t ISkillWithTexts() {
    // Skill 0 is passed over and doubles as the answer when no skill qualifies, which the caller
    // asserts against.
    for (uint32_t skill = 1; skill < SKILLS; ++skill) {
        const SkillData* const data = ConstSkillGet(skill);
        if (data->nameText != TEXTSTRS && data->descriptionText != TEXTSTRS)
            return skill;
    }
    return 0;
}

// The skill line's text for the skill at a rank: its description with the
// value scaled to the rank, and the condition its flags add.
std::string ISkillLine(uint32_t skill, uint32_t rank) {
    const SkillData* const data = ConstSkillGet(skill);
    // Turns a rank from 1 to 3 into a point on the scale from 0 to 15: rank 1 gives (15 - 14) / 2
    // = 0, rank 2 gives 16 / 2 = 8 and rank 3 gives 31 / 2 = 15, rounded down. The cast to int
    // keeps the subtraction signed, and rank 0 counts as rank 1.
    const int n = ConstSkillScaleByRank((rank > 0 ? 15 * (int)rank - 14 : 1) / 2, (int)data->scale1At0,
                                        (int)data->scale1At15);
    std::string line = "8(s1=" + N(data->descriptionText) + "(n1=" + std::to_string(n) + "))";
    // The first flag wins when a skill has both, so a line gets one condition at most.
    if (data->skillFlags & SKILLFLAG_ITEM_NAME_A)
        line += " + 2472(s1=2481)";
    else if (data->skillFlags & SKILLFLAG_ITEM_NAME_B)
        line += " + 2472(s1=2482)";
    return line;
}

// One row for each modifier the tables above leave out.
TEST_F(ItemNameTest, EveryModifierMakesItsLine) {
    uint32_t none = 0;
    while (ConstItemGetAttribute(none) != TEXTSTRS)
        ++none;
    // The skill rows put this index straight into the low bits of a word. 0 means that none was
    // found, and then the test stops, since the expected texts could not be formed.
    const uint32_t skill = ISkillWithTexts();
    ASSERT_NE(0u, skill);
    const std::string skillName = N(ConstSkillGet(skill)->nameText);
    const std::string attr20 = N(ConstAttribGetName(20));
    const std::string dmg2 = N(ConstCharGetDamageText(2));
    const std::string kind5 = N(ItemNameGetKindText(5));
    const std::string cond2 = N(ConstCharGetConditionText(2));
    const std::string bonus = "2436(s1=2372 n1=15)";
    // A bonus line for the condition words to attach to. A condition alone makes no line, so the
    // rows for 5, 8, 9 to 12, 15 and 20 start with this word.
    const uint32_t b = IWord(528, 0, 15);
    // The text of an attribute requirement. Rows such as 624 use it once for each line, because
    // one word spreads over several attributes. After a 633 word with 45, modifier 636 makes five
    // lines, one for each attribute of that group; with attribute 20 it makes a single line.
    const auto req = [&](const std::string& t, uint32_t n) {
        return "2472(s1=2473(s1=" + t + " n1=" + std::to_string(n) + "))";
    };
    // The condition with a number that many modifiers share. Which argument supplies the number
    // differs: w(4) comes from the first argument of 544, w(5) from the second argument of 571.
    const auto w = [](uint32_t n) { return "2472(s1=2439(s1=2376 n1=" + std::to_string(n) + "))"; };
    // Joins lines with the separator text 2 and puts none in front of the first, as the builder
    // does.
    const auto repeat = [](const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& line : lines)
            out += (out.empty() ? "" : " + 2 + ") + line;
        return out;
    };

    // Derived numbers: 581 joins its arguments, so 1 and 44 give 256 + 44 = 300. 585 shows the
    // excess over 100, so 130 gives 30 and 90 gives no line. 621 depends on the type: 4 stays 4 on
    // type 16, is doubled to 8 on type 19 and tripled to 12 on type 7. 649 reads both arguments as
    // one signed 18-bit value, so 0x3FFFB is -5 and shows 5. Skill ranks are stored one lower: 601
    // with 2 means rank 3.
    const Case kCases[] = {
        {"5", {.code = {b, IWord(5, 2, 0)}}, "1000", bonus + " + 2472(s1=2476(s1=" + dmg2 + "))"},
        {"5 beyond the damage types",
         {.code = {b, IWord(5, 20, 0)}},
         "1000",
         bonus + " + 2472(s1=2476(s1=3))"},
        {"8", {.code = {b, IWord(8, 5, 0)}}, "1000", bonus + " + 2472(s1=2479(s1=" + kind5 + "))"},
        {"11", {.code = {b, IWord(11, 5, 0)}}, "1000", bonus + " + 2472(s1=52124(s1=" + kind5 + "))"},
        {"20 of a kind without a text", {.code = {b, IWord(20, 13, 0)}}, "1000", bonus},
        {"9, 10, 12",
         {.code = {b, IWord(9, 0, 0), IWord(10, 0, 0), IWord(12, 0, 0)}},
         "1000",
         bonus + " + 2472(s1=2484 + 2475 + 2496 + 2475 + 2489)"},
        {"15", {.code = {b, IWord(15, 4, 0)}}, "1000", bonus + " + 2472(s1=27726(n1=4))"},
        {"513", {.code = {IWord(513, 0, 7)}}, "1000", "2430(s1=2372 n1=7) + 2472(s1=2484)"},
        {"514", {.code = {IWord(514, 0, 7)}}, "1000", "2430(s1=2372 n1=7) + 2472(s1=2485)"},
        {"517", {.code = {IWord(517, 0, 3)}}, "1000", "2431(s1=2379 n1=3)"},
        {"520", {.code = {IWord(520, 0, 5)}}, "1000", "2430(s1=56143 n1=5) + 2472(s1=2487)"},
        {"524", {.code = {IWord(524, 0, 2)}}, "1000", "2430(s1=2385 n1=2)"},
        {"529", {.code = {IWord(529, 2, 6)}}, "1000", "2436(s1=2372 n1=6) + 2472(s1=2476(s1=" + dmg2 + "))"},
        {"532", {.code = {IWord(532, 5, 6)}}, "1000", "2436(s1=2372 n1=6) + 2472(s1=2479(s1=" + kind5 + "))"},
        {"538", {.code = {IWord(538, 30, 6)}}, "1000", "2436(s1=2372 n1=6) + 2472(s1=2492(s1=2386 n1=30))"},
        {"541", {.code = {IWord(541, 12, 0)}}, "1000", "2437(s1=2374 n1=12)"},
        {"543", {.code = {IWord(543, 20, 3)}}, "1000", "2436(s1=" + attr20 + " n1=3) + 2472(s1=2481)"},
        {"544", {.code = {IWord(544, 4, 0)}}, "1000", "2432(s1=2375) + " + w(4)},
        {"545", {.code = {IWord(545, 4, 20)}}, "1000", "2433(s1=2375 s2=" + attr20 + ") + " + w(4)},
        {"546 names the slaying of the kind two words back",
         {.code = {IWord(8, 5, 0), IAttr(none, kSuffix), IWord(546, 3, 0)}},
         "2355(s1=1000 s2=" + N(ConstCharGetKindSlayingText(5)) + ")",
         "2436(s1=2382 n1=3) + 2472(s1=2479(s1=" + kind5 + "))"},
        {"548 negative", {.code = {IWord(548, 0x3FD, 0)}}, "1000", "2431(s1=2382 n1=3)"},
        {"549", {.code = {IWord(549, 0, 4)}}, "1000", "2437(s1=2380 n1=4) + 2472(s1=2478)"},
        {"555", {.code = {IWord(555, 0, 9)}}, "1000", "2466(n1=9)"},
        {"557", {.code = {IWord(557, 0, 2)}}, "1000", "2436(s1=2383 n1=2)"},
        {"560", {.code = {IWord(560, 40, 2)}}, "1000", "2436(s1=2383 n1=2) + 2472(s1=2492(s1=2386 n1=40))"},
        {"564", {.code = {IWord(564, 7, 0)}}, "1000", "2436(s1=2386 n1=7)"},
        {"567", {.code = {IWord(567, 7, 0)}}, "1000", "2436(s1=2386 n1=7) + 2472(s1=2488)"},
        {"570 with 1 in group 0, colour 1",
         {.callerFlags = 1, .code = {IWord(570, 3, 1)}},
         "2365(s1=1000)",
         "2363(s1=2432(s1=2392)) + 2366(s1=" + w(3) + ")"},
        {"570 otherwise in group 1, the item colour",
         {.callerFlags = 1, .code = {IWord(570, 3, 2)}},
         "2367(s1=1000)",
         "2364(s1=2432(s1=2392)) + 2366(s1=" + w(3) + ")"},
        {"571", {.code = {IWord(571, 0, 5)}}, "1000", "2465 + " + w(5)},
        {"574", {.code = {IWord(574, 0, 3)}}, "1000", "2437(s1=2373 n1=3)"},
        {"575", {.code = {IWord(575, 2, 3)}}, "1000", "2437(s1=2373 n1=3) + " + w(2)},
        {"577 with a suffix mark",
         {.code = {IAttr(none, kSuffix), IWord(577, 20, 4)}},
         "2355(s1=1000 s2=" + attr20 + ")",
         "2436(s1=" + attr20 + " n1=1) + 2472(s1=2497(n1=4))"},
        {"578 with 579's attribute and value",
         {.code = {IWord(579, 20, 6), IWord(578, 0, 0) | skill}},
         "1000",
         "2436(s1=" + attr20 + " n1=6) + 2472(s1=2494(s1=" + skillName + "))"},
        {"581", {.code = {IWord(581, 1, 44)}}, "1000", "2438(s1=2377 n1=300)"},
        {"582", {.code = {IWord(582, 0, 0) | skill}}, "1000", "2468(s1=" + skillName + ") + 2472(s1=2481)"},
        {"585 above 100",
         {.code = {IWord(585, 130, 0) | kEnd, IWord(585, 90, 0)}},
         "1000",
         "2437(s1=2380 n1=30)"},
        {"593, 594, 596",
         {.code = {IWord(593, 0, 3) | kEnd, IWord(594, 4, 0) | kEnd, IWord(596, 0, 5)}},
         "1000",
         "2438(s1=2384 n1=3) + 2 + 2438(s1=2388 n1=4) + 2 + 2439(s1=2391 n1=5)"},
        {"600 alone: rank 1", {.code = {IWord(600, 0, 0) | skill}}, "1000", ISkillLine(skill, 1)},
        {"600 then 601: the rank of 601",
         {.code = {IWord(600, 0, 0) | skill, IWord(601, 0, 2)}},
         "1000",
         ISkillLine(skill, 3)},
        {"638: skill and rank in one word",
         {.code = {IWord(638, 0, 0) | 1u << 16 | skill}},
         "1000",
         ISkillLine(skill, 2)},
        {"602", {.code = {IWord(602, 0, 5)}}, "1000", "2467 + " + w(5)},
        {"607, 608, 610",
         {.code = {IWord(607, 0, 0) | kEnd, IWord(608, 0, 0) | kEnd, IWord(610, 0, 0)}},
         "1000",
         "2470 + 2 + 2469 + 2 + 2505"},
        {"621 on type 16", {.type = 16, .code = {IWord(621, 4, 0)}}, "1000", "2436(s1=2386 n1=4)"},
        {"621 on type 7", {.type = 7, .code = {IWord(621, 4, 0)}}, "1000", "2436(s1=2386 n1=12)"},
        {"621 on type 19", {.type = 19, .code = {IWord(621, 4, 0)}}, "1000", "2436(s1=2386 n1=8)"},
        {"629 on type 4", {.type = 4, .code = {IWord(629, 6, 2)}}, "1000", "53729(s1=" + dmg2 + " n1=6)"},
        {"622",
         {.code = {IWord(622, 5, 0)}},
         "1000",
         repeat({"2436(s1=2372 n1=5) + 2472(s1=27726(n1=1))", "2436(s1=2372 n1=5) + 2472(s1=27726(n1=3))",
                 "2436(s1=2372 n1=5) + 2472(s1=27726(n1=5))"})},
        {"623",
         {.code = {IWord(623, 5, 0)}},
         "1000",
         repeat({"2436(s1=2372 n1=5) + 2472(s1=31874(n1=1))", "2436(s1=2372 n1=5) + 2472(s1=31874(n1=2))",
                 "2436(s1=2372 n1=5) + 2472(s1=31874(n1=3))"})},
        {"626",
         {.code = {IWord(626, 5, 0)}},
         "1000",
         repeat({"2436(s1=2372 n1=5) + 2472(s1=52063(n1=1))", "2436(s1=2372 n1=5) + 2472(s1=52063(n1=3))",
                 "2436(s1=2372 n1=5) + 2472(s1=52063(n1=5))"})},
        {"624",
         {.code = {IWord(624, 5, 8)}},
         "1000",
         repeat({"2436(s1=2372 n1=5) + " + req("2094", 8), "2436(s1=2372 n1=5) + " + req("2096", 8),
                 "2436(s1=2372 n1=5) + " + req("2100", 8), "2436(s1=2372 n1=5) + " + req("2102", 8)})},
        {"625",
         {.code = {IWord(625, 5, 5)}},
         "1000",
         repeat({"2436(s1=2372 n1=5) + 2472(s1=52126(s1=" + kind5 + " n1=1))",
                 "2436(s1=2372 n1=5) + 2472(s1=52126(s1=" + kind5 + " n1=2))",
                 "2436(s1=2372 n1=5) + 2472(s1=52126(s1=" + kind5 + " n1=3))",
                 "2436(s1=2372 n1=5) + 2472(s1=52126(s1=" + kind5 + " n1=4))"})},
        {"627",
         {.code = {IWord(627, 5, 0)}},
         "1000",
         repeat({"2436(s1=2372 n1=5) + 2472(s1=2491(s1=2386 n1=80))",
                 "2436(s1=2372 n1=5) + 2472(s1=2491(s1=2386 n1=60))",
                 "2436(s1=2372 n1=5) + 2472(s1=2491(s1=2386 n1=40))",
                 "2436(s1=2372 n1=5) + 2472(s1=2491(s1=2386 n1=20))"})},
        {"628", {.code = {IWord(628, 5, 0)}}, "1000", "2436(s1=2372 n1=5) + 2472(s1=53730)"},
        {"636 for the group of 45",
         {.code = {IWord(633, 45, 8), IWord(636, 3, 0)}},
         "1000",
         repeat({"2436(s1=2071 n1=3) + " + req("2104", 8), "2436(s1=2071 n1=3) + " + req("2078", 8),
                 "2436(s1=2071 n1=3) + " + req("2092", 8), "2436(s1=2071 n1=3) + " + req("2098", 8),
                 "2436(s1=2071 n1=3) + " + req("2146", 8)})},
        {"636 for one attribute",
         {.code = {IWord(633, 20, 8), IWord(636, 3, 0)}},
         "1000",
         "2436(s1=2071 n1=3) + " + req(attr20, 8)},
        {"637",
         {.code = {IWord(633, 20, 8), IWord(637, 3, 0)}},
         "1000",
         "2436(s1=2069 n1=3) + " + req(attr20, 8)},
        {"639", {.code = {IWord(639, 4, 0)}}, "1000", "2430(s1=56143 n1=4)"},
        {"640 without a requirement", {.code = {IWord(640, 2, 0)}}, "1000", "56260(s1=2375) + " + w(2)},
        {"642 with one",
         {.code = {IWord(633, 20, 8), IWord(642, 2, 0)}},
         "1000",
         "2433(s1=2392 s2=" + attr20 + ") + " + w(2)},
        {"641",
         {.code = {IWord(633, 20, 8), IWord(641, 0x3FE, 0)}},
         "1000",
         "2430(s1=2372 n1=2) + " + req(attr20, 8)},
        {"643", {.code = {IWord(643, 2, 0)}}, "1000", "2436(s1=56454 n1=1) + " + w(2)},
        {"644 takes the attribute of a later 542",
         {.code = {IWord(644, 0, 6) | kEnd, IWord(542, 20, 2)}},
         "1000",
         "2436(s1=" + attr20 + " n1=6) + 2472(s1=2481) + 2 + 2436(s1=" + attr20 + " n1=2) + 2472(s1=2482)"},
        {"644 without one", {.code = {IWord(644, 0, 6)}}, "1000", "2436(s1=56454 n1=6) + 2472(s1=2481)"},
        {"645", {.code = {IWord(645, 2, 0)}}, "1000", "2471(s1=" + cond2 + ") + 2472(s1=2481)"},
        {"649 signed over 18 bits", {.code = {IWord(649, 0x3FF, 0xFB)}}, "1000", "2430(s1=2069 n1=5)"},
        {"an ignored word and any other modifier add nothing",
         {.code = {IWord(528, 0, 15) | 1u << 18, IWord(700, 1, 1), IWord(2, 1, 1)}},
         "1000",
         "-"},
    };
    // As in the first table, an unexpected log line fails a row even when both texts are right.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        const Built built = IBuild(c.in);
        EXPECT_EQ(c.name, built.name);
        EXPECT_EQ(c.description, built.description);
        EXPECT_EQ("", log.Text());
    }
}

// The server's indexes are checked: a word outside its table adds nothing,
// and a build logs one line however many there are.
TEST_F(ItemNameTest, IndexesOutsideTheirTablesAddNothing) {
    const uint32_t bonus = IWord(528, 0, 15);
    // Each row leads with an argument outside the table it indexes. Some need a second word that
    // makes use of the first: 633 merely sets requirement 51, and 635 and 641 then read it; 587
    // sets damage type 900, and 584 reads that.
    const std::vector<std::vector<uint32_t>> kCodes = {
        {IWord(1, 51, 9)},
        {IWord(14, 60, 9)},
        {IWord(8, 12, 0)},
        {IWord(589, 14, 0)},
        {IWord(632, 0x3FF, 355)},
        {IWord(638, 0xFF, 0xFF)},
        {IWord(603, 46, 0)},
        {IWord(606, 15, 0)},
        {IWord(611, 18, 0)},
        {IWord(615, 0, 16)},
        {IWord(631, 10, 1)},
        {IWord(645, 200, 0)},
        {IWord(587, 14, 0), IWord(629, 0, 14)},
        {IAttr(0xFFFF, kPrefix)},
        {IWord(633, 51, 3), IWord(635, 2, 0), IWord(641, 2, 0)},
        {IWord(582, 0x3FF, 0xFF)},
        {IWord(587, 900, 0), IWord(584, 1, 1)},
        {IWord(600, 0x3FF, 0xFF), IWord(601, 0, 1)},
    };
    for (const std::vector<uint32_t>& words : kCodes) {
        SCOPED_TRACE(words[0]);
        std::vector<uint32_t> code = words;
        // The bonus word joins the group of the bad words, so its line also shows that a refused
        // word does not take its group down with it. The end mark closes that group.
        code.push_back(kEnd | bonus);
        // A second bad word, in a group of its own. With it each code has at least two, which the
        // count of log lines below depends on.
        code.push_back(IWord(1, 51, 9));
        CTestLogCapture log;
        const char16_t* description = nullptr;
        // Caller flag 0x20 turns on type notes, without which word 606 would not be looked up at
        // all. Null is passed for the two names, so this also covers a caller who wants the
        // description alone.
        m_builder.Build(TextEncode(1000), 1, 2, 0, 0x20, 0, 0, 0, (uint32_t)code.size(), code.data(), nullptr,
                        nullptr, &description);
        const std::string shown = IShow(description);
        // Looks for the bonus inside the description and does not compare the whole, since other
        // lines may stand beside it.
        EXPECT_NE(std::string::npos, shown.find("2436(s1=2372 n1=15)")) << shown;
        EXPECT_EQ(1u, log.CountLines("ItemName:")) << log.Text();
    }
}

TEST_F(ItemNameTest, ABaseNameThatIsNoCodedTextShowsNone) {
    CTestLogCapture log;
    const char16_t* name = nullptr;
    // The base name is ordinary characters and not a coded text. The build must not pass it on:
    // the name becomes text TEXTSTRS and one message is logged. The code is null with a count of
    // 0, which means an item without modifiers.
    m_builder.Build(u"Plain", 1, 2, 0, 0, 0, 0, 0, 0, nullptr, &name, nullptr, nullptr);
    EXPECT_EQ(N(TEXTSTRS), IShow(name));
    EXPECT_EQ(1u, log.CountLines("no coded text"));
}

TEST_F(ItemNameTest, GoldIsPlatinumAndGold) {
    // 1000 gold make one platinum. A part that is zero is left out, so 999 is gold alone, 1000
    // platinum alone and 1001 one of each. An amount of 0 still shows as 0 gold, so the text is
    // never empty.
    EXPECT_EQ("2498(n1=999)", IShow(ItemCliFormatGold(999, 1)));
    EXPECT_EQ("2499(n1=1)", IShow(ItemCliFormatGold(1000, 1)));
    EXPECT_EQ("2500(n1=1 n2=1)", IShow(ItemCliFormatGold(1001, 1)));
    // The second argument picks the form used when both parts are present: 1 gives text 2500, 0
    // gives text 2501, with the same numbers.
    EXPECT_EQ("2501(n1=1 n2=1)", IShow(ItemCliFormatGold(1001, 0)));
    EXPECT_EQ("2498(n1=0)", IShow(ItemCliFormatGold(0, 1)));
}

// The item keeps what the caller flags 0xFF compose, from its details on,
// and composes it again when its quantity or offered price changes.
TEST_F(ItemNameTest, TheItemKeepsItsNamesAndDescription) {
    const uint32_t code[] = {IWord(528, 0, 15)};
    // The Apply calls give null on success. The item is described first and gets its details
    // second, since the texts are composed from the details on.
    ASSERT_EQ(nullptr, ItemCliApplyDescribe(3, 0x1000, 2, 0, 0, 0, 0, 0, 7, false));
    ASSERT_EQ(nullptr, ItemCliApplyDetails(3, 1, 2, TextEncode(1000), 1, code));
    // The pointer is held across the later Apply calls and its fields are read afresh after each,
    // so the checks see the texts as they were composed again.
    const ItemClient::CItem* const item = IItemCliFind(3);
    // The kept texts are made with colour mark-up, hence 2367 around the name. The quantity 2 from
    // the details shows in the name but not in the singular name.
    EXPECT_EQ("2367(s1=2357(n1=2 s1=1000))", IShow(item->name));
    EXPECT_EQ("2367(s1=1000)", IShow(item->singularName));
    EXPECT_EQ("2364(s1=2436(s1=2372 n1=15))", IShow(item->description));
    // Compares pointers and not wording: with flags 3 and no quantity given, the query must hand
    // out the kept name itself.
    EXPECT_EQ(item->name, ItemCliGetDisplayName(3, 3, 0));
    // Flag 2 lets the quantity into the name and flag 1 adds the colour. Flags 2 with quantity 5
    // therefore compose a new name without colour, and flags 0 on the next line ignore the 5.
    EXPECT_EQ("2357(n1=5 s1=1000)", IShow(ItemCliGetDisplayName(3, 2, 5)));
    EXPECT_EQ("1000", IShow(ItemCliGetDisplayName(3, 0, 5)));

    ASSERT_EQ(nullptr, ItemCliApplyQuantity(3, 4));
    EXPECT_EQ("2367(s1=2357(n1=4 s1=1000))", IShow(item->name));
    // A price changes both texts: the name gains 71729 at its end and the description a line of
    // its own. 1500 gold appear there as 1 platinum and 500 gold.
    ASSERT_EQ(nullptr, ItemCliApplyOfferedPrice(3, 1500));
    EXPECT_EQ("2367(s1=2357(n1=4 s1=1000)) + 71729", IShow(item->name));
    EXPECT_EQ("2364(s1=2436(s1=2372 n1=15)) + 2 + 71727(s1=2442(s1=71728 s2=2500(n1=1 n2=500)))",
              IShow(item->description));

    // The queries add the inscription and the note where asked.
    ASSERT_EQ(nullptr, ItemCliApplyInscription(3, u"Ayla"));
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    // 0xFD is 0xFF without flag 2, so the name comes without a quantity and must be the kept
    // singular name, the same pointer. The inscription appears in the returned description as a
    // literal parameter and is not part of the kept one.
    ItemCliGetNameTexts(3, 0xFD, 0, 0, &name, &description);
    EXPECT_EQ(item->singularName, name);
    EXPECT_EQ(IShow(item->description) + " + 2 + 2503(s1='Ayla')", IShow(description));
    // Flags 4 leave out colour mark-up and the price, so the kept description does not fit and
    // another is composed. The inscription is added to it all the same.
    EXPECT_EQ("2436(s1=2372 n1=15) + 2 + 2503(s1='Ayla')", IShow(ItemCliGetDescription(3, 4, 0)))
        << "composed without colours or the price";
}

TEST_F(ItemNameTest, PvpItemsAndUnlocksAreNamedByTheBuilder) {
    // Finds the first table row that has a file. The assertion after the loop stops the test if
    // there is none, before the index is used.
    uint32_t index = 0;
    while (index < ITEM_PVP_ITEM_COUNT && !ConstItemPvpGet(index)->fileId)
        ++index;
    ASSERT_LT(index, ITEM_PVP_ITEM_COUNT);
    const ItemPvpItem* const record = ConstItemPvpGet(index);
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    ItemCliGetPvpItemName(index, 0, &name, &description);
    EXPECT_NE(std::string::npos, IShow(name).find(N(record->nameText))) << IShow(name);
    // The result is dropped on purpose: the call matters for the validation inside IShow.
    IShow(description);

    const uint32_t code[] = {IWord(528, 0, 15)};
    // An unlock gets its code from the caller, so the description must show the bonus passed in
    // here, while the name comes from the table's record.
    ItemCliGetPvpUnlockName(0, 0, 1, code, &name, &description);
    EXPECT_NE(std::string::npos, IShow(name).find(N(ConstItemPvpGetUnlock(0)->nameText))) << IShow(name);
    EXPECT_NE(std::string::npos, IShow(description).find("2436(s1=2372 n1=15)")) << IShow(description);
    // The first index past the table must end the process with this condition in its message. The
    // call runs in a child process, so the test itself goes on.
    EXPECT_DEATH(ItemCliGetPvpItemName(ITEM_PVP_ITEM_COUNT, 0, &name, nullptr),
                 "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
}

struct PvpValueCase {
    const char* title;
    std::vector<uint32_t> code;
    // Tells whether a requirement word, 633, was found, and not whether there is any value: a row
    // with just an attribute word expects 0 here and still gets attribute 20 and rank 9.
    uint32_t found;
    // 51 with rank 0 is the answer when the code has neither a requirement nor an attribute word.
    uint32_t attribute;
    uint32_t rank;
};

// The game data has no PvP item with an attribute or a requirement word, so
// each row plants its own item in place of one.
TEST_F(ItemNameTest, APvpItemsValueIsItsRequirementElseItsLastAttribute) {
    // Modifier 633 wins wherever it stands, even with attribute 0 and rank 0. Without it the last
    // word of modifier 1 counts: 20 with 9 followed by 31 with 4 gives 31 and 4. The last row
    // fills both fields, so a reader that masks too few bits would fail it.
    const PvpValueCase kCases[] = {
        {"no words", {}, 0, 51, 0},
        {"other modifiers only", {IWord(581, 160, 1), IWord(587, 0, 100)}, 0, 51, 0},
        {"an attribute", {IWord(587, 0, 100), IWord(1, 20, 9)}, 0, 20, 9},
        {"the last of the attributes", {IWord(1, 20, 9), IWord(1, 31, 4), IWord(581, 160, 1)}, 0, 31, 4},
        {"a requirement", {IWord(581, 160, 1), IWord(633, 17, 12)}, 1, 17, 12},
        {"a requirement before an attribute", {IWord(633, 17, 12), IWord(1, 20, 9)}, 1, 17, 12},
        {"a requirement after an attribute", {IWord(1, 20, 9), IWord(633, 0, 0)}, 1, 0, 0},
        {"the widest fields", {IWord(633, 0x3FF, 0xFF)}, 1, 0x3FF, 0xFF},
    };
    constexpr uint32_t kIndex = 5;
    const ItemPvpItem* const own = ConstItemPvpGet(kIndex);
    for (const PvpValueCase& c : kCases) {
        SCOPED_TRACE(c.title);
        // A copy of the real row, so that all fields but the code keep plausible values. Its code
        // pointer leads into the row's vector, which outlives the loop.
        ItemPvpItem record = *own;
        record.codeCount = (uint32_t)c.code.size();
        record.code = c.code.data();
        // From here until it is taken out, the table refers to a local variable of this pass. The
        // checks in between must be expectations: a failed assertion would return at once and
        // leave the table pointing at a dead record.
        IConstItemSetPvpItem(kIndex, &record);
        // A value that no row expects, so an output the call fails to write shows up as a
        // mismatch.
        uint32_t attribute = 0xDEAD;
        uint32_t rank = 0xDEAD;
        EXPECT_EQ(c.found, ItemCliGetPvpItemValue(kIndex, &attribute, &rank));
        EXPECT_EQ(c.attribute, attribute);
        EXPECT_EQ(c.rank, rank);
        // Null takes the planted item out again before the record goes out of scope.
        IConstItemSetPvpItem(kIndex, nullptr);
    }
    // Compares addresses, so it proves that the table gives out its original row and not an equal
    // copy.
    EXPECT_EQ(own, ConstItemPvpGet(kIndex)) << "the table's own row is back";
}

// A base item and a component, with whether the one may take the other. The base fields go to item
// 1 and the component fields to item 2.
struct CombineCase {
    const char* title;
    uint32_t baseType;
    uint32_t baseFlags;
    uint32_t baseProfession;
    uint32_t componentType;
    uint32_t componentFlags;
    uint32_t componentProfession;
    uint32_t upgradeKind; // modifier 603's argument
    bool allowed;
};

TEST_F(ItemNameTest, AComponentFitsByTypeProfessionFlagsAndUpgradeKind) {
    // Most refused rows spoil one condition of a pair that would otherwise fit. A component has
    // type 8 and one of the bits 0x10000, 0x100000 or 0x4000000; 0x110000 has two and is refused.
    // The mask bits belong to the base's type, and the component's bit asks for 7, 8 or 6 in turn.
    // An upgrade kind must equal the base's type, except 0 and 37 to 41, which ask for a mask bit
    // instead. Type 12 is paired with kind 12 so that the mask alone decides.
    const CombineCase kCases[] = {
        {"its own type", 2, 0, 11, 8, 0x10000, 11, 2, true},
        {"not a component", 2, 0, 11, 5, 0x10000, 11, 2, false},
        {"another profession", 2, 0, 3, 8, 0x10000, 4, 2, false},
        {"the base's profession", 2, 0, 3, 8, 0x10000, 3, 2, true},
        {"no kind bit", 2, 0, 11, 8, 0, 11, 2, false},
        {"two kind bits", 2, 0, 11, 8, 0x110000, 11, 2, false},
        {"0x10000 refused by base flag 0x4000", 2, 0x4000, 11, 8, 0x10000, 11, 2, false},
        {"0x10000 refused strictly by base flags 0x42", 2, 0x42, 11, 8, 0x10000, 11, 2, false},
        {"0x10000 on a type without mask bit 7", 12, 0, 11, 8, 0x10000, 11, 12, false},
        {"0x100000 by mask bit 8", 2, 0, 11, 8, 0x100000, 11, 2, true},
        {"0x100000 refused by base flag 0x8000", 2, 0x8000, 11, 8, 0x100000, 11, 2, false},
        {"0x4000000 needs base flag 0x8000000", 2, 0, 11, 8, 0x4000000, 11, 2, false},
        {"0x4000000 with it and mask bit 6", 2, 0x8000000, 11, 8, 0x4000000, 11, 2, true},
        {"kind 0: mask bit 1", 4, 0, 11, 8, 0x100000, 11, 0, true},
        {"kind 37: mask bit 5", 2, 0, 11, 8, 0x100000, 11, 37, true},
        {"kind 38: mask bit 3", 2, 0, 11, 8, 0x100000, 11, 38, true},
        {"kind 39: mask bit 4", 4, 0, 11, 8, 0x100000, 11, 39, false},
        {"kind 40: mask bit 0", 2, 0, 11, 8, 0x100000, 11, 40, true},
        {"kind 41: mask bit 2", 2, 0, 11, 8, 0x100000, 11, 41, false},
        {"another type's kind", 2, 0, 11, 8, 0x100000, 11, 5, false},
    };
    for (const CombineCase& c : kCases) {
        SCOPED_TRACE(c.title);
        // Items 1 and 2 are described anew for each row, so a row must not depend on what the one
        // before it left. The item flags are the eighth argument, among several plain numbers.
        ASSERT_EQ(nullptr, ItemCliApplyDescribe(1, 0x1000, c.baseType, 0, 0, 0, 0, c.baseFlags, 1, true));
        ASSERT_EQ(nullptr, ItemCliApplyDetails(1, 1, 1, TextEncode(1000), 0, nullptr));
        ASSERT_EQ(nullptr, ItemCliApplyProfession(1, c.baseProfession));
        // The upgrade kind is not a field of the item. It travels in the component's code as the
        // first argument of modifier 603, so the check has to read it from there.
        const uint32_t code[] = {IWord(603, c.upgradeKind, 0)};
        ASSERT_EQ(nullptr,
                  ItemCliApplyDescribe(2, 0x1000, c.componentType, 0, 0, 0, 0, c.componentFlags, 1, true));
        ASSERT_EQ(nullptr, ItemCliApplyDetails(2, 1, 1, TextEncode(1000), 1, code));
        ASSERT_EQ(nullptr, ItemCliApplyProfession(2, c.componentProfession));
        // The base comes first and the component second. The check is not symmetrical: swapped,
        // most pairs would offer an item that is no component.
        EXPECT_EQ(c.allowed, ItemCliCanCombine(1, 2));
    }
}

} // namespace
