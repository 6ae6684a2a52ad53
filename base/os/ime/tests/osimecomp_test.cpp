// The composition record: splices, the block's byte layout, SDL's editing
// events and the language of a locale.

#include <gtest/gtest.h>

#include "base/os/ime/osimeint.h"
#include "base/os/core/mem.h"
#include "tests/support/testbytes.h"

#include <string>
#include <vector>

// Beside the record's own type, where the comparisons of the standard
// containers find them.
inline bool operator==(const OsImeClause& a, const OsImeClause& b) {
    return a.start == b.start && a.end == b.end && a.attribute == b.attribute;
}

inline std::ostream& operator<<(std::ostream& out, const OsImeClause& clause) {
    // GoogleTest finds this operator and prints a clause by its numbers when a comparison fails,
    // instead of dumping its bytes.
    return out << "{" << clause.start << ", " << clause.end << ", " << clause.attribute << "}";
}

namespace {

// One step of an edit field and its input method.
struct Step {
    // TEXT and SELECT are what the edit field stores; EDIT and RESULT are what SDL reports. The
    // four share the number fields below, so a and b mean different things from one to the next;
    // the helper functions keep that straight.
    enum Op { TEXT, SELECT, EDIT, RESULT } op;
    std::u16string text; // TEXT
    std::string utf8;    // EDIT, RESULT
    int32_t a;           // SELECT caret, EDIT cursor
    int32_t b;           // SELECT one end, EDIT length
    int32_t c;           // SELECT the other end
    int due;             // EDIT, RESULT: whether a composition record is due; -1 for other steps
};

Step Text(std::u16string text) {
    // The stores return nothing that could be checked, which the -1 marks.
    return {Step::TEXT, std::move(text), "", 0, 0, 0, -1};
}

Step Select(int32_t caret, int32_t a, int32_t b) {
    // The caret comes first, then the two ends in either order, the same order as in
    // IOsImeCompStoreSelection.
    return {Step::SELECT, u"", "", caret, a, b, -1};
}

Step Edit(std::string utf8, int32_t cursor, int32_t length, bool due) {
    // Cursor and length count characters, not units or bytes, and -1 means unknown. The language
    // is not part of the step; it comes from the case.
    return {Step::EDIT, u"", std::move(utf8), cursor, length, 0, due ? 1 : 0};
}

Step Result(std::string utf8, bool due) {
    return {Step::RESULT, u"", std::move(utf8), 0, 0, 0, due ? 1 : 0};
}

// The record after the last step.
struct Record {
    // The text is given without the NUL that the composition record keeps, since TextOf strips it.
    // All positions count UTF-16 units of the whole text, not of the composition.
    std::u16string text;
    uint32_t start, end, caret, composing, blockCaret;
    std::vector<OsImeClause> clauses;
};

struct SpliceCase {
    // Shown by SCOPED_TRACE when a check of the case fails. The steps run in order on one record
    // that starts out empty.
    const char* name;
    uint32_t language;
    std::vector<Step> steps;
    Record record;
};

std::u16string TextOf(const OsImeComposition& comp) {
    // The count includes the NUL, so the last unit has to be one before it is cut off. The check
    // does not stop the test, and the text is still returned for the comparison.
    EXPECT_EQ(u'\0', comp.text.Last());
    return std::u16string(comp.text.Data(), comp.text.Count() - 1);
}

std::vector<OsImeClause> ClausesOf(const OsImeComposition& comp) {
    // Only the first clauseCount entries are valid; whatever stands behind them in the fixed table
    // is not compared.
    return std::vector<OsImeClause>(comp.clauses, comp.clauses + comp.clauseCount);
}

// 254 letters and one character that takes two units make 256 units. The case that uses it expects
// 254 to remain: the pair is dropped whole and never cut in half.
const std::string kLongComposition = std::string(254, 'a') + "\xF0\x9F\x98\x80";

// A record lists text, start, end, caret, composing, block caret and clauses. In the first case
// the result "there" replaces [6,11), so the range collapses at 6 + 5 = 11. In the case with two
// emoji around an "a", cursor 2 skips one pair and the letter, 3 units, so the caret is 1 + 3 = 4;
// length 1 selects the second pair, giving {4,6,1} behind {1,4,2}. Attribute 1 marks the selected
// part, 2 the rest.
const SpliceCase kSplices[] = {
    {"a result replaces the selection and collapses it behind itself",
     IME_LANG_NONE,
     {Text(u"hello world"), Select(11, 6, 11), Result("there", false)},
     {u"hello there", 11, 11, 11, 0, 0, {}}},
    {"a selection given backwards is the same range",
     IME_LANG_NONE,
     {Text(u"abcdef"), Select(1, 4, 1), Result("X", false)},
     {u"aXef", 2, 2, 2, 0, 0, {}}},
    {"a composition replaces the selection and covers itself",
     IME_LANG_JPN,
     {Text(u"ab"), Select(1, 1, 2), Edit("\xE3\x81\x8B\xE3\x81\xAA", 2, 0, true)},
     {u"a\u304B\u306A", 1, 3, 3, 1, 0, {}}},
    {"the result replaces the composition and ends it",
     IME_LANG_JPN,
     {Text(u"ab"), Select(1, 1, 1), Edit("\xE3\x81\x8B\xE3\x81\xAA", 2, 0, true),
      Result("\xE4\xBB\xAE\xE5\x90\x8D", true)},
     {u"a\u4EEE\u540Db", 3, 3, 3, 0, 0, {}}},
    {"the selected part of a composition is the clause being converted",
     IME_LANG_JPN,
     {Text(u"xy"), Select(1, 1, 1), Edit("\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF", 0, 2, true)},
     {u"x\u4ECA\u65E5\u306Fy", 1, 4, 1, 1, 0, {{1, 3, 1}, {3, 4, 2}}}},
    {"the end of a composition removes its string and clears the clauses",
     IME_LANG_JPN,
     {Text(u"xy"), Select(1, 1, 1), Edit("\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF", 1, 1, true),
      Edit("", 0, 0, true)},
     {u"xy", 1, 1, 1, 0, 0, {}}},
    {"an empty composition with none shown leaves the selection alone",
     IME_LANG_NONE,
     {Text(u"xy"), Select(2, 0, 2), Edit("", -1, -1, false)},
     {u"xy", 0, 2, 2, 0, 0, {}}},
    {"a result after the end of its composition lands where the composition stood",
     IME_LANG_JPN,
     {Text(u"ab"), Select(1, 1, 1), Edit("\xE3\x81\xAB", 1, 0, true), Edit("", 0, 0, true),
      Result("\xE4\xBA\x8C", false)},
     {u"a\u4E8Cb", 2, 2, 2, 0, 0, {}}},
    {"a new composition after a result starts behind it",
     IME_LANG_CHS,
     {Text(u""), Edit("ni", 2, 0, true), Result("\xE4\xBD\xA0", true), Edit("h", 1, 0, true)},
     {u"\u4F60h", 1, 2, 2, 1, 0, {}}},
    {"caret: an unknown cursor stands behind the composition",
     IME_LANG_CHS,
     {Text(u"q"), Select(0, 0, 0), Edit("abc", -1, -1, true)},
     {u"abcq", 0, 3, 3, 1, 0, {}}},
    {"caret: a cursor beyond the composition stops at its end, without a clause",
     IME_LANG_CHS,
     {Text(u"q"), Select(1, 1, 1), Edit("abc", 9, 2, true)},
     {u"qabc", 1, 4, 4, 1, 0, {}}},
    {"caret: a selection reaching past the composition ends with it",
     IME_LANG_JPN,
     {Edit("abc", 1, 7, true)},
     {u"abc", 0, 3, 1, 1, 0, {{0, 1, 2}, {1, 3, 1}}}},
    {"surrogate pairs: SDL's cursor and length count characters, the record counts units",
     IME_LANG_JPN,
     {Text(u"z"), Select(1, 1, 1),
      Edit("\xF0\x9F\x98\x80"
           "a\xF0\x9F\x98\x80",
           2, 1, true)},
     {u"z\U0001F600a\U0001F600", 1, 6, 4, 1, 0, {{1, 4, 2}, {4, 6, 1}}}},
    {"surrogate pairs: a result beyond the BMP moves the range by two units",
     IME_LANG_NONE,
     {Text(u"ab"), Select(1, 1, 1), Result("\xF0\xA0\x80\x8B", false)},
     {u"a\U0002000Bb", 3, 3, 3, 0, 0, {}}},
    {"surrogate pairs: a composition over the limit ends before the character that does not fit",
     IME_LANG_NONE,
     {Edit(kLongComposition, -1, -1, true)},
     {std::u16string(254, u'a'), 0, 254, 254, 1, 0, {}}},
    {"a Korean composition covers its syllable; its result does not",
     IME_LANG_KOR,
     {Text(u"x"), Select(1, 1, 1), Edit("\xED\x95\x9C", 0, 1, true)},
     {u"x\uD55C", 1, 2, 1, 1, 1, {{1, 2, 1}}}},
    {"a Korean result clears the block caret",
     IME_LANG_KOR,
     {Edit("\xED\x95\x9C", 0, 1, true), Result("\xED\x95\x9C", true)},
     {u"\uD55C", 1, 1, 1, 0, 0, {}}},
    {"a stored text shorter than the range pulls the range and the caret in",
     IME_LANG_NONE,
     {Text(u"hello"), Select(5, 2, 5), Text(u"hi")},
     {u"hi", 2, 2, 2, 0, 0, {}}},
    {"the field's stores wait while a composition is shown",
     IME_LANG_JPN,
     {Text(u"ab"), Select(1, 1, 1), Edit("\xE3\x81\x8B", 1, 0, true), Select(0, 0, 2), Text(u"zzz"),
      Result("x", true), Select(0, 0, 1)},
     {u"axb", 0, 1, 0, 0, 0, {}}},
    {"a selection beyond the text is kept within it",
     IME_LANG_NONE,
     {Text(u"abc"), Select(40, 50, 7), Result("d", false)},
     {u"abcd", 4, 4, 4, 0, 0, {}}},
    {"control characters of a result stay out of the text",
     IME_LANG_NONE,
     {Text(u"ab"), Select(2, 2, 2), Result("\t c\x7F", false)},
     {u"ab c", 4, 4, 4, 0, 0, {}}},
};

void RunStep(OsImeComposition* comp, const Step& step, uint32_t language) {
    switch (step.op) {
    case Step::TEXT:
        // The count passed includes the NUL, so an empty text is stored with a count of 1.
        IOsImeCompStoreText(comp, step.text.c_str(), (uint32_t)step.text.size() + 1);
        break;
    case Step::SELECT:
        IOsImeCompStoreSelection(comp, (uint32_t)step.a, (uint32_t)step.b, (uint32_t)step.c);
        break;
    case Step::EDIT:
        // The return value is checked at each step and not just at the end, because a record that
        // is due too often or not at all would leave the final composition unchanged.
        EXPECT_EQ(step.due == 1, IOsImeOnEdit(comp, step.utf8.c_str(), step.a, step.b, language))
            << "edit \"" << step.utf8 << "\"";
        break;
    case Step::RESULT:
        EXPECT_EQ(step.due == 1, IOsImeOnText(comp, step.utf8.c_str())) << "result \"" << step.utf8 << "\"";
        break;
    }
}

TEST(OsImeComposition, Splices) {
    for (const SpliceCase& test : kSplices) {
        SCOPED_TRACE(test.name);
        OsImeComposition comp;
        IOsImeCompReset(&comp);
        // The steps build on each other: each one works on the range and the caret that the one
        // before left behind.
        for (const Step& step : test.steps)
            RunStep(&comp, step, test.language);
        const Record& want = test.record;
        // None of these checks stops the test, so a failing case reports all its wrong fields at
        // once and the cases after it still run.
        EXPECT_EQ(want.text, TextOf(comp));
        EXPECT_EQ(want.start, comp.start);
        EXPECT_EQ(want.end, comp.end);
        EXPECT_EQ(want.caret, comp.caret);
        EXPECT_EQ(want.composing, comp.composing);
        EXPECT_EQ(want.blockCaret, comp.blockCaret);
        EXPECT_EQ(want.clauses, ClausesOf(comp));
    }
}

// The clause table follows the composition, not the text: a composition far
// into a long text still gets its clauses, at text positions.
TEST(OsImeComposition, ClausesOfACompositionDeepInALongText) {
    OsImeComposition comp;
    IOsImeCompReset(&comp);
    // The text is longer than the 256 entries of the clause table, and the composition starts at
    // 500, so a table indexed by text position would not reach it.
    const std::u16string text(600, u'x');
    IOsImeCompStoreText(&comp, text.c_str(), (uint32_t)text.size() + 1);
    IOsImeCompStoreSelection(&comp, 500, 500, 500);
    const char16_t units[] = {u'a', u'b', u'c', u'd', u'e'};
    // Equal neighbours merge into one clause, so five units give three. The value 9 is expected to
    // come out as 6, while 0 and 3 stay as they are.
    const uint8_t attributes[] = {0, 9, 9, 3, 3};
    IOsImeCompCompose(&comp, units, 5, 2, attributes, false);
    EXPECT_EQ((std::vector<OsImeClause>{{500, 501, 0}, {501, 503, 6}, {503, 505, 3}}), ClausesOf(comp));
    // The caret 2 is relative to the composition: 500 + 2 = 502. The selection was empty, so the
    // text grows by all five units to 605.
    EXPECT_EQ(502u, comp.caret);
    EXPECT_EQ(605u, TextOf(comp).size());
}

// A record that was never reset reads as an empty text.
TEST(OsImeComposition, AFreshRecordIsAnEmptyText) {
    // The braces zero the plain fields, which have no initializers of their own. The other tests
    // leave them out and call IOsImeCompReset instead.
    OsImeComposition comp{};
    // There is no text yet, so all three positions must be pulled back to 0.
    IOsImeCompStoreSelection(&comp, 3, 1, 2);
    EXPECT_EQ(0u, comp.start + comp.end + comp.caret);
    EXPECT_TRUE(IOsImeOnEdit(&comp, "k", -1, -1, IME_LANG_NONE));
    EXPECT_EQ(u"k", TextOf(comp));
    OsImeComposition unused{};
    void* const block = IOsImeCompBuildBlock(unused);
    // Even an empty record gives a block with a header and the two bytes of the NUL. The size is
    // compared with "at least", as the allocator may report more than was asked for.
    EXPECT_GE(MemSize(block), (size_t)OSIME_COMP_HEADER_BYTES + 2);
    MemFree(block);
}

// ---------------------------------------------------------------------------
// The block as the event layer reads it

TEST(OsImeComposition, BlockLayout) {
    OsImeComposition comp;
    IOsImeCompReset(&comp);
    IOsImeCompStoreText(&comp, u"ab", 3);
    IOsImeCompStoreSelection(&comp, 1, 1, 1);
    // "ka na", the first character selected for conversion.
    ASSERT_TRUE(IOsImeOnEdit(&comp, "\xE3\x81\x8B\xE3\x81\xAA", 0, 1, IME_LANG_JPN));

    std::vector<uint8_t> expected;
    // The header words: range [1,3), caret 1 and composing 1, no block caret, 2 clauses, then the
    // text's size, 5 units of 2 bytes with the NUL, and the clauses' size, 2 times 12 bytes.
    for (uint32_t word : {1u, 3u, 1u, 1u, 0u, 2u, 10u, 24u})
        TestAppendLe32(&expected, word);
    for (char16_t unit : {u'a', u'\u304B', u'\u306A', u'b', u'\0'})
        TestAppendLe16(&expected, unit);
    // The clauses, start, end and attribute each: {1,2,1} for the selected character and {2,3,2}
    // for the other, in text positions.
    for (uint32_t word : {1u, 2u, 1u, 2u, 3u, 2u})
        TestAppendLe32(&expected, word);
    ASSERT_EQ(32u + 10u + 24u, expected.size());

    uint8_t* const block = static_cast<uint8_t*>(IOsImeCompBuildBlock(comp));
    ASSERT_GE(MemSize(block), expected.size());
    // The comparison is byte by byte, so it fixes the order and the little-endian form of the
    // fields. Only the expected length is compared, because the block may be larger.
    EXPECT_EQ(expected, std::vector<uint8_t>(block, block + expected.size()));
    MemFree(block);
}

TEST(OsImeComposition, BlockOfTheEndOfAComposition) {
    OsImeComposition comp;
    IOsImeCompReset(&comp);
    // Cursor 1 and length 1 give this composition clauses, so the empty edit after it has
    // something to clear.
    ASSERT_TRUE(IOsImeOnEdit(&comp, "abc", 1, 1, IME_LANG_JPN));
    ASSERT_TRUE(IOsImeOnEdit(&comp, "", 0, 0, IME_LANG_JPN));
    std::vector<uint8_t> expected;
    // All that remains is the text size of 2 for the lone NUL, which makes a block of 32 + 2 = 34
    // bytes.
    for (uint32_t word : {0u, 0u, 0u, 0u, 0u, 0u, 2u, 0u})
        TestAppendLe32(&expected, word);
    TestAppendLe16(&expected, u'\0');
    uint8_t* const block = static_cast<uint8_t*>(IOsImeCompBuildBlock(comp));
    ASSERT_GE(MemSize(block), expected.size());
    EXPECT_EQ(expected, std::vector<uint8_t>(block, block + expected.size()));
    MemFree(block);
}

// ---------------------------------------------------------------------------
// The player's language

TEST(OsImeComposition, LanguageOfALocale) {
    struct Case {
        const char* locale;
        uint32_t language;
    };
    // The language must match as a whole, so "kok" and "jam" are neither Korean nor Japanese. For
    // Chinese the territory decides: TW, HK and MO are traditional, and anything else, even "TWN"
    // or none at all, is simplified. Case does not matter, and an encoding or a modifier behind
    // the territory is ignored.
    const Case kCases[] = {
        {"ko_KR.UTF-8", IME_LANG_KOR},
        {"ko", IME_LANG_KOR},
        {"ja_JP.eucJP", IME_LANG_JPN},
        {"zh_TW.UTF-8", IME_LANG_CHT},
        {"zh_HK", IME_LANG_CHT},
        {"zh_MO.UTF-8@x", IME_LANG_CHT},
        {"zh_CN.GB18030", IME_LANG_CHS},
        {"zh_SG", IME_LANG_CHS},
        {"zh", IME_LANG_CHS},
        {"ZH_tw", IME_LANG_CHT},
        {"kok_IN", IME_LANG_NONE},
        {"jam", IME_LANG_NONE},
        {"zh_TWN", IME_LANG_CHS},
        {"ca_ES.UTF-8", IME_LANG_NONE},
        {"en_US.UTF-8", IME_LANG_NONE},
        {"C", IME_LANG_NONE},
        {"", IME_LANG_NONE},
        {nullptr, IME_LANG_NONE},
    };
    for (const Case& test : kCases)
        EXPECT_EQ(test.language, IOsImeLanguageFromLocale(test.locale))
            << (test.locale ? test.locale : "null");
}

} // namespace
