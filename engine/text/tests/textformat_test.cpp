// The formatter: templates, parameters, choices, built-in ids, pending texts
// and the bounds on the work a string and its templates may ask for.

#include "engine/text/textint.h"

#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the formatter against a string table held in memory. Coded strings are built with the
// encoding calls, Format passes them to ITextFormat with Lookup as the callback, and Lookup
// answers from the Table while recording what was asked. Tests compare the display text and, where
// it matters, the recorded ids and language. Gender, language and temporary buffers belong to the
// thread, so what one test sets is still there for the next.
struct Table {
    std::map<uint32_t, std::u16string> texts;
    std::set<uint32_t> pending;
    std::vector<std::pair<uint32_t, uint32_t>> asked; // {language, id}
};

TextLookup Lookup(void* param, uint32_t language, uint32_t id, const char16_t** text) {
    Table* const table = static_cast<Table*>(param);
    // Recorded before the answer is known, so requests for missing and pending ids are listed too.
    table->asked.push_back({language, id});
    // Pending wins over a text that is present, so a test can hold an id back and release it later
    // by clearing the set.
    if (table->pending.count(id))
        return TEXT_LOOKUP_PENDING;
    const auto found = table->texts.find(id);
    if (found == table->texts.end())
        return TEXT_LOOKUP_MISSING;
    *text = found->second.c_str();
    return TEXT_LOOKUP_FOUND;
}

std::u16string Format(const char16_t coded[], Table* table) {
    TArray<char16_t> out;
    EXPECT_TRUE(ITextFormat(coded, Lookup, table, &out));
    // The count includes the final zero word, so even empty display text has a count of 1. The
    // string returned below ends at the first zero.
    EXPECT_TRUE(out.Count() && !out.Last());
    return out.Data();
}

} // namespace

TEST(TextFormat, Templates) {
    Table table;
    // The "no" texts are traps: ids 4, 8 and TEXTSTRS are built in and not open to override, so
    // "no" in a result would mean that the formatter asked the table. The separator may be
    // overridden and has to show " / ".
    table.texts = {
        {10, u"{n1} of {n2}"},
        {11, u"[{s1}]"},
        {12, u"{He|She} left"},
        {13, u"{n1} {n1:item|items}"},
        {14, u"{n2:one {s1}|{n2} {s1}s}"},
        {15, u"{{n1}} {{{n1}}} }}{{"},
        {16, u"{x} {n1 {n7} {s4} {n1:} {}"},
        {17, u"<{n2}{s2}>"},
        {18, u"{n1:{He|She} has one|{She|He} has {n1}}"},
        {19, u"{a|}b"},
        {20, u"{a|b|c}"},
        {21, u"{ {n1} }"},
        {TEXT_ID_SEPARATOR, u" / "},
        {TEXT_ID_NUMBER, u"no"},
        {TEXT_ID_STRING, u"no"},
        {TEXTSTRS, u"no"},
    };
    // The coded string is built by a function, so encoding happens inside the loop, under the
    // trace of its own case.
    struct Case {
        const char* title;
        std::function<const char16_t*()> build;
        uint32_t gender;
        std::u16string text;
    };
    // Id 15 with n1 = 6 shows the escapes: "{{n1}}" gives "{n1}", and "{{{n1}}}" is a literal
    // brace, the number and a literal brace, "{6}". Id 18 with n1 = 3 and gender 1 first takes the
    // "other" branch, then its second alternative, giving "He has 3". An empty second alternative
    // counts as present, so id 19 shows "b" and does not fall back to the first.
    const Case kCases[] = {
        {"numbers",
         [] { return TextEncodeParams(10, TEXT_PARAM_NUMBER1, 3, TEXT_PARAM_NUMBER2, 4000000000u, 0); }, 0,
         u"3 of 4000000000"},
        {"id 4 shows the number alone", [] { return TextEncodeParams(4, TEXT_PARAM_NUMBER1, 17, 0); }, 0,
         u"17"},
        {"id 8 shows the literal alone, escapes undone",
         [] { return TextEncodeParams(8, TEXT_PARAM_LITERAL1, u"a\tb", 0); }, 0, u"a\tb"},
        {"id 2 is a space", [] { return TextEncode(TEXT_ID_SPACE); }, 0, u" "},
        {"the table overrides id 7", [] { return TextEncode(TEXT_ID_SEPARATOR); }, 0, u" / "},
        {"the empty text", [] { return TextEncode(TEXTSTRS); }, 0, u""},
        {"missing id", [] { return TextEncode(1234); }, 0, u"[#1234]"},
        {"nested text", [] { return TextEncodeParams(11, TEXT_PARAM_CODED1, TextEncode(TEXT_ID_SPACE), 0); },
         0, u"[ ]"},
        {"player id as a number", [] { return TextEncodeParams(11, TEXT_PARAM_PLAYER1, 77, 0); }, 0, u"[77]"},
        {"missing parameters show nothing", [] { return TextEncode(17); }, 0, u"<>"},
        {"second slots",
         [] { return TextEncodeParams(17, TEXT_PARAM_NUMBER2, 5, TEXT_PARAM_LITERAL2, u"x", 0); }, 0,
         u"<5x>"},
        {"gender 0", [] { return TextEncode(12); }, 0, u"He left"},
        {"gender 1", [] { return TextEncode(12); }, 1, u"She left"},
        {"plural one", [] { return TextEncodeParams(13, TEXT_PARAM_NUMBER1, 1, 0); }, 0, u"1 item"},
        {"plural zero", [] { return TextEncodeParams(13, TEXT_PARAM_NUMBER1, 0, 0); }, 0, u"0 items"},
        {"plural many", [] { return TextEncodeParams(13, TEXT_PARAM_NUMBER1, 21, 0); }, 0, u"21 items"},
        {"plural without its number", [] { return TextEncode(13); }, 0, u" items"},
        {"plural with placeholders, one",
         [] { return TextEncodeParams(14, TEXT_PARAM_NUMBER2, 1, TEXT_PARAM_LITERAL1, u"cat", 0); }, 0,
         u"one cat"},
        {"plural with placeholders, two",
         [] { return TextEncodeParams(14, TEXT_PARAM_NUMBER2, 2, TEXT_PARAM_LITERAL1, u"cat", 0); }, 0,
         u"2 cats"},
        {"choices inside choices", [] { return TextEncodeParams(18, TEXT_PARAM_NUMBER1, 3, 0); }, 1,
         u"He has 3"},
        {"empty second choice", [] { return TextEncode(19); }, 1, u"b"},
        {"more alternatives than genders", [] { return TextEncode(20); }, 1, u"b"},
        {"literal braces", [] { return TextEncodeParams(15, TEXT_PARAM_NUMBER1, 6, 0); }, 0, u"{n1} {6} }{"},
        {"unknown forms show as they stand", [] { return TextEncodeParams(16, TEXT_PARAM_NUMBER1, 1, 0); }, 0,
         u"{x} {n1 {n7} {s4} {n1:} {}"},
        {"a brace that opens nothing", [] { return TextEncodeParams(21, TEXT_PARAM_NUMBER1, 9, 0); }, 0,
         u"{ 9 }"},
        {"joined texts",
         [] {
             // Three joined texts: the literal "A", the built-in space, which the table lacks, and
             // id 10. The numbers belong to id 10 alone.
             return TextConcatParams(
                 TextConcat(TextEncodeParams(8, TEXT_PARAM_LITERAL1, u"A", 0), TEXT_ID_SPACE), 10,
                 TEXT_PARAM_NUMBER1, 1, TEXT_PARAM_NUMBER2, 2, 0);
         },
         0, u"A 1 of 2"},
        {"nested joined texts with their own parameters",
         [] {
             // The inner string shows "He left" and then its own n1, 5. The outer text adds its
             // n2, 8, in front, so the two parameter sets must not mix.
             const char16_t* const inner = TextConcatParams(TextEncode(12), 4, TEXT_PARAM_NUMBER1, 5, 0);
             return TextEncodeParams(17, TEXT_PARAM_CODED2, inner, TEXT_PARAM_NUMBER2, 8, 0);
         },
         0, u"<8He left5>"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.title);
        // The gender outlives the loop. The last case leaves it at 0, which
        // DeepChoicesInTemplatesStop needs, since it expects first alternatives and sets no gender
        // itself.
        TextSetPlayerGender(test.gender);
        EXPECT_EQ(test.text, Format(test.build(), &table));
    }

    // Ids 4, 8 and the empty text never reach the table.
    for (const auto& asked : table.asked) {
        // The list has gathered the requests of all the cases above, including those where these
        // ids sit inside nested or joined texts.
        EXPECT_NE(TEXT_ID_NUMBER, asked.second);
        EXPECT_NE(TEXT_ID_STRING, asked.second);
        EXPECT_NE(TEXTSTRS, asked.second);
    }
}

TEST(TextFormat, LooksUpInTheContextsLanguage) {
    Table table;
    table.texts[9] = u"x";
    TextSetLanguage(8);
    EXPECT_EQ(u"x", Format(TextEncode(9), &table));
    ASSERT_EQ(1u, table.asked.size());
    EXPECT_EQ(8u, table.asked[0].first);

    // Without a lookup every text but the built-in ones is missing.
    TArray<char16_t> out;
    // With a null lookup, id 9 shows as its number in brackets, while the separator falls back to
    // its built-in ", ".
    EXPECT_TRUE(ITextFormat(TextConcat(TextEncode(9), TEXT_ID_SEPARATOR), nullptr, nullptr, &out));
    EXPECT_EQ(std::u16string(u"[#9], "), out.Data());
}

TEST(TextFormat, PendingTextsHoldTheWholeString) {
    Table table;
    // Id 12 has a text and is pending as well; the outer id 11 is ready, so only the nested text
    // holds the result back.
    table.texts = {{11, u"[{s1}]"}, {12, u"twelve"}};
    table.pending = {12};
    const char16_t* const coded = TextEncodeParams(11, TEXT_PARAM_CODED1, TextEncode(12), 0);
    TArray<char16_t> out;
    EXPECT_FALSE(ITextFormat(coded, Lookup, &table, &out));
    // Only the final zero is left: the "[" that was already available must not show on its own.
    EXPECT_EQ(1u, out.Count());
    EXPECT_EQ(0, out[0]);

    // The same coded string is formatted again, which works because its temporary buffer has not
    // been released in between.
    table.pending.clear();
    EXPECT_EQ(u"[twelve]", Format(coded, &table));
}

TEST(TextFormat, CollectsTheIdsThatNeedTheTable) {
    // Mixes ids that need the table with things that must be skipped: the built-in 8, 4 and
    // TEXTSTRS, and the number 31, which is a parameter value and not an id.
    const char16_t* const inner = TextConcat(TextEncodeParams(8, TEXT_PARAM_LITERAL1, u"z", 0), 33);
    const char16_t* const coded =
        TextConcatParams(TextEncodeParams(30, TEXT_PARAM_CODED1, inner, TEXT_PARAM_NUMBER1, 31, 0),
                         TEXT_ID_SEPARATOR, TEXT_PARAM_CODED3, TextConcat(TextEncode(4), TEXTSTRS), 0);
    std::vector<uint32_t> ids;
    ITextCollectIds(
        coded, [](void* param, uint32_t id) { static_cast<std::vector<uint32_t>*>(param)->push_back(id); },
        &ids);
    // Ids come in reading order, a text before the ones nested in it. The separator is listed
    // although it is built in, because the table may override it.
    EXPECT_EQ(std::vector<uint32_t>({30, 33, TEXT_ID_SEPARATOR}), ids);
}

TEST(TextFormat, BoundsTheWorkOfRepeatedNestedParameters) {
    // Each level shows its nested string ten times: ten to the eighth power
    // copies of the innermost text unless the formatter stops early.
    Table table;
    table.texts[10] = u"{s1}{s1}{s1}{s1}{s1}{s1}{s1}{s1}{s1}{s1}";
    struct Case {
        const char* title;
        const char16_t* innermost;
        size_t chars;
    };
    // Ten characters times 10^8 copies would be 10^9 characters, so the first case runs into the
    // length limit. The second never produces a character, so only a limit on the work itself can
    // end it.
    const Case kCases[] = {
        {"long display text is cut", u"abcdefghij", TEXT_FORMAT_MAX_CHARS},
        {"empty display text stops on work", u"", 0},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.title);
        CTestLogCapture log;
        // This has to come before the encoding below, as it invalidates the coded strings the
        // thread got earlier.
        TextReleaseTempBuffers();
        const char16_t* coded = TextEncodeParams(8, TEXT_PARAM_LITERAL1, test.innermost, 0);
        // Wraps the string TEXT_NEST_MAX times, the deepest nesting that still counts as well
        // formed.
        for (unsigned level = 0; level < TEXT_NEST_MAX; ++level)
            coded = TextEncodeParams(10, TEXT_PARAM_CODED1, coded, 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(test.chars, Format(coded, &table).size());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // One line for the whole string, however many levels are still open when the limit is hit.
        EXPECT_EQ(1u, log.CountLines("display text was cut"));
    }
}

TEST(TextFormat, DeepChoicesInTemplatesStop) {
    // Choices nest in the template, not on the stack without end: past the
    // eighth the rest shows as it stands, and a template far deeper than
    // that stops on work.
    auto nested = [](int levels) {
        // nested(2) is "{x{xz|b}|b}", which gender 0 shows as "xxz".
        std::u16string text;
        for (int level = 0; level < levels; ++level)
            text += u"{x";
        text += u"z";
        for (int level = 0; level < levels; ++level)
            text += u"|b}";
        return text;
    };
    Table table;
    table.texts[10] = nested(20);
    table.texts[11] = nested(100000);
    // The eight outer choices resolve to one "x" each and their "|b}" tails vanish; the ninth
    // brace and all that it encloses stay as written, which is nested(12).
    std::u16string expected(8, u'x');
    expected += nested(12);
    EXPECT_EQ(expected, Format(TextEncode(10), &table));

    CTestLogCapture log;
    const std::u16string text = Format(TextEncode(11), &table);
    EXPECT_EQ(u"xxxxxxxx", text.substr(0, 8));
    // An upper bound and not an exact size, because the work limit may stop the formatter before
    // the length limit does. The template itself has 500001 characters.
    EXPECT_LE(text.size(), TEXT_FORMAT_MAX_CHARS);
    EXPECT_EQ(1u, log.CountLines("display text was cut"));
}

using TextFormatDeathTest = ::testing::Test;

TEST(TextFormatDeathTest, MalformedStringsAssert) {
    // 0x0104 is the digit word for id 4 and 0x0011 opens parameter n1, but the final zero follows
    // where its number should stand. Both calls have to assert before they use the lookup, the
    // callback or the null parameter.
    const std::u16string bad = {0x0104, 0x0011};
    TArray<char16_t> out;
    EXPECT_DEATH(ITextFormat(bad.c_str(), nullptr, nullptr, &out), "TextValidateCoded\\(coded\\)");
    EXPECT_DEATH(ITextCollectIds(
                     bad.c_str(), [](void*, uint32_t) {}, nullptr),
                 "TextValidateCoded\\(coded\\)");
}
