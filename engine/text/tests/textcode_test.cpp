// Coded strings: the words the builders write, what the check refuses,
// caller-owned buffers, substitution of player ids and the temporary buffers.

#include "engine/text/textint.h"

#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Words = std::u16string;

// TEXTSTRS (100298) is 3 * 0x7F00 + 2762.
const Words kTextStrs = {0x8103, 0x0BCA};

// Wraps a text with a number in the given count of further texts, so the nesting depth equals
// levels. Nest(1) is 0x0106, 0x001A, 0x0105, 0x0011, 0x0101, 0x0002. The result is a copy and
// outlives the temporary buffers.
Words Nest(unsigned levels) {
    const char16_t* coded = TextEncodeParams(5, TEXT_PARAM_NUMBER1, 1, 0);
    for (unsigned level = 0; level < levels; ++level)
        coded = TextEncodeParams(6, TEXT_PARAM_CODED1, coded, 0);
    return coded;
}

} // namespace

// Ids and numbers are written in base 0x7F00, highest digit first. Each digit word is 0x0100 plus
// the digit, and all but the last also have 0x8000 set. 0x7F00 is the digits 1 and 0, hence
// 0x8101, 0x0100.
TEST(TextCode, BuildersWriteTheDocumentedWords) {
    struct Case {
        const char* title;
        // A function rather than a finished pointer, so each string is built inside the loop,
        // under its own trace title.
        std::function<const char16_t*()> build;
        Words words;
    };
    // The largest number shows three digits: 0xFFFFFFFF is 4 * 0x7F00 * 0x7F00 + 0x0808 * 0x7F00 +
    // 0x07FF, which gives 0x8104, 0x8908, 0x08FF. In literals, 0x0003 announces an escaped
    // character, stored as 0x0100 plus its code, so a tab becomes 0x0003, 0x0109.
    const Case kCases[] = {
        {"id 0", [] { return TextEncode(0); }, {0x0100}},
        {"largest one-digit id", [] { return TextEncode(0x7EFF); }, {0x7FFF}},
        {"smallest two-digit id", [] { return TextEncode(0x7F00); }, {0x8101, 0x0100}},
        {"the empty text", [] { return TextEncode(TEXTSTRS); }, kTextStrs},
        {"number alone",
         [] { return TextEncodeParams(4, TEXT_PARAM_NUMBER1, 17, 0); },
         {0x0104, 0x0011, 0x0111}},
        {"largest number",
         [] { return TextEncodeParams(4, TEXT_PARAM_NUMBER6, 0xFFFFFFFFu, 0); },
         {0x0104, 0x0016, 0x8104, 0x8908, 0x08FF}},
        {"negative number as two's complement",
         [] { return TextEncodeParams(4, TEXT_PARAM_NUMBER1, -1, 0); },
         {0x0104, 0x0011, 0x8104, 0x8908, 0x08FF}},
        {"literal escapes control characters",
         [] { return TextEncodeParams(8, TEXT_PARAM_LITERAL1, u"a\tb\x1F ", 0); },
         {0x0108, 0x0017, u'a', 0x0003, 0x0109, u'b', 0x0003, 0x011F, u' ', 0x0002}},
        {"empty literal",
         [] { return TextEncodeParams(8, TEXT_PARAM_LITERAL3, u"", 0); },
         {0x0108, 0x0019, 0x0002}},
        {"nested coded string and a second literal",
         [] {
             // The nested text needs the end word 0x0002 because parameters of the outer text may
             // follow. A number needs none: its last digit word lacks 0x8000.
             return TextEncodeParams(100, TEXT_PARAM_CODED1, TextEncodeParams(4, TEXT_PARAM_NUMBER1, 5, 0),
                                     TEXT_PARAM_LITERAL2, u"x", 0);
         },
         {0x0164, 0x001A, 0x0104, 0x0011, 0x0105, 0x0002, 0x0018, u'x', 0x0002}},
        {"player id",
         [] { return TextEncodeParams(10, TEXT_PARAM_PLAYER3, 77, 0); },
         {0x010A, 0x001F, 0x014D}},
        {"numbers of every integer width",
         [] {
             // The arguments differ in width and sign, and even the closing zero is unsigned here.
             // All must arrive as plain numbers, with true as 1.
             return TextEncodeParams(4, TEXT_PARAM_NUMBER1, (uint8_t)1, TEXT_PARAM_NUMBER2, (size_t)2,
                                     TEXT_PARAM_NUMBER3, (int16_t)3, TEXT_PARAM_NUMBER4, true, 0u);
         },
         {0x0104, 0x0011, 0x0101, 0x0012, 0x0102, 0x0013, 0x0103, 0x0014, 0x0101}},
        {"parameters added to the last text",
         [] { return TextEncodeCodedParams(TextConcat(TextEncode(1), 9), TEXT_PARAM_NUMBER2, 1, 0); },
         {0x0101, 0x0001, 0x0109, 0x0012, 0x0101}},
        {"concatenation", [] { return TextConcat(TextEncode(5), 6); }, {0x0105, 0x0001, 0x0106}},
        {"concatenation with parameters",
         [] { return TextConcatParams(TextEncode(5), 6, TEXT_PARAM_NUMBER2, 3, 0); },
         {0x0105, 0x0001, 0x0106, 0x0012, 0x0103}},
        {"two coded strings joined",
         [] {
             // The left side already holds two texts. Joining puts a single 0x0001 between the
             // sides and leaves the words of both unchanged.
             return TextConcatCoded(TextConcat(TextEncode(1), 2),
                                    TextEncodeParams(8, TEXT_PARAM_LITERAL1, u"z", 0));
         },
         {0x0101, 0x0001, 0x0102, 0x0001, 0x0108, 0x0017, u'z', 0x0002}},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.title);
        const char16_t* const coded = test.build();
        // Words(coded) stops at the final zero word, so the expected words leave it out.
        EXPECT_EQ(test.words, Words(coded));
        EXPECT_TRUE(TextValidateCoded(coded));
    }
}

// Numbers 1 to 6 take slots 0 to 5. The literal, coded and player forms share slots 6 to 8 by
// their number, so CODED2 lands in slot 7 and PLAYER3 in slot 8. The parameters are written in
// another order to show that the slot depends on the type alone.
TEST(TextCode, ReaderGivesBackTheParameters) {
    const char16_t* const inner = TextEncodeParams(4, TEXT_PARAM_NUMBER1, 0x12345678, 0);
    const char16_t* const coded =
        TextEncodeParams(TEXTSTRS - 1, TEXT_PARAM_NUMBER3, 99, TEXT_PARAM_CODED2, inner, TEXT_PARAM_LITERAL1,
                         u"\x01z", TEXT_PARAM_PLAYER3, 70000, 0);
    const char16_t* word = coded;
    TextCodedView text;
    // The second argument is the nesting level, 0 for the outermost text. The reader moves the
    // pointer past what it has read, here up to the final zero.
    ASSERT_TRUE(ITextReadText(&word, 0, &text));
    EXPECT_EQ(0, *word);
    EXPECT_EQ(TEXTSTRS - 1, text.id);
    EXPECT_EQ(TEXT_PARAM_NUMBER3, text.slots[2].type);
    EXPECT_EQ(99u, text.slots[2].number);
    EXPECT_EQ(TEXT_PARAM_LITERAL1, text.slots[6].type);
    // The range still holds the escaped form: character 0x01 stays 0x0003, 0x0101. Whoever uses a
    // literal's range has to undo the escapes.
    EXPECT_EQ(Words({0x0003, 0x0101, u'z'}), Words(text.slots[6].begin, text.slots[6].end));
    EXPECT_EQ(TEXT_PARAM_CODED2, text.slots[7].type);
    // The range leaves out the end word that closes the nested text.
    EXPECT_EQ(Words(inner), Words(text.slots[7].begin, text.slots[7].end));
    EXPECT_EQ(TEXT_PARAM_PLAYER3, text.slots[8].type);
    EXPECT_EQ(70000u, text.slots[8].number);
    for (unsigned slot : {0u, 1u, 3u, 4u, 5u})
        EXPECT_EQ(TEXT_PARAM_NONE, text.slots[slot].type) << slot;

    // Take the pointer first, because the next read overwrites the slots of the same view.
    const char16_t* nested = text.slots[7].begin;
    ASSERT_TRUE(ITextReadText(&nested, 1, &text));
    // A nested text stops at its end word, not at a zero, and the reader leaves the pointer on
    // that word.
    EXPECT_EQ(TEXT_CODE_END, *nested);
    EXPECT_EQ(0x12345678u, text.slots[0].number);
}

TEST(TextCode, CheckRefusesMalformedStrings) {
    struct Case {
        const char* title;
        Words words; // without the final zero word
        bool valid;
    };
    // The cases around 32 bits differ by one: a last digit word of 0x08FF gives 0xFFFFFFFF, while
    // 0x0900 gives 0x100000000 and is refused. A number has one valid spelling only, so a leading
    // zero digit fails too. Literals may hold any unit from 0x20 up, even the lone surrogate
    // 0xD800.
    const Case kCases[] = {
        {"empty", {}, false},
        {"the empty text", kTextStrs, true},
        {"id beyond the empty text", {0x8103, 0x0BCB}, false},
        {"largest id", {0x8103, 0x0BC9}, true},
        {"starts with a parameter", {0x0011, 0x0101}, false},
        {"starts with a character", {u'a'}, false},
        {"truncated number", {0x8101}, false},
        {"four digits", {0x8101, 0x8100, 0x8100, 0x0100}, false},
        {"beyond 32 bits", {0x0104, 0x0011, 0x8104, 0x8908, 0x0900}, false},
        {"largest 32-bit number", {0x0104, 0x0011, 0x8104, 0x8908, 0x08FF}, true},
        {"leading zero digit", {0x8100, 0x0105}, false},
        {"digit word without its base", {0x8050, 0x0105}, false},
        {"unclosed literal", {0x0108, 0x0017, u'a'}, false},
        {"unclosed nested text", {0x0108, 0x001A, 0x0104}, false},
        {"nested text without its id", {0x0108, 0x001A, 0x0002}, false},
        {"nested text closed by the string's end", {0x0108, 0x001A, 0x0104, 0x0011, 0x0101}, false},
        {"type word 0x10", {0x0108, 0x0010, 0x0101}, false},
        {"number parameter without its number", {0x0104, 0x0011}, false},
        {"number parameter with a character", {0x0104, 0x0011, u'a'}, false},
        {"slot given twice", {0x0104, 0x0011, 0x0101, 0x0011, 0x0102}, false},
        {"string slot in two forms", {0x0108, 0x0017, u'a', 0x0002, 0x001A, 0x0104, 0x0002}, false},
        {"parameters in any order", {0x0108, 0x0018, u'a', 0x0002, 0x0011, 0x0101}, true},
        {"escaped zero", {0x0108, 0x0017, 0x0003, 0x0100, 0x0002}, false},
        {"escaped space", {0x0108, 0x0017, 0x0003, 0x0120, 0x0002}, false},
        {"escape at the end", {0x0108, 0x0017, 0x0003}, false},
        {"raw control character in a literal", {0x0108, 0x0017, 0x0005, 0x0002}, false},
        {"any character from 0x20 up", {0x0108, 0x0017, 0x0020, 0x00FF, 0xD800, 0xFFFF, 0x0002}, true},
        {"join at the end", {0x0104, 0x0001}, false},
        {"join of two joins", {0x0104, 0x0001, 0x0001, 0x0104}, false},
        {"stray end word", {0x0104, 0x0002}, false},
        {"character after a text", {0x0104, u'a'}, false},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.title);
        EXPECT_EQ(test.valid, TextValidateCoded(test.words.c_str()));
    }

    // The nesting bound: eight nested strings pass, a ninth does not.
    const Words deepest = Nest(TEXT_NEST_MAX);
    EXPECT_TRUE(TextValidateCoded(deepest.c_str()));
    EXPECT_EQ(TEXT_NEST_MAX, ITextGetDepth(deepest.c_str()));
    // Wrapped by hand, since TextEncodeParams would replace a nested text this deep with the empty
    // text instead of building the string.
    const Words tooDeep = Words({0x0106, 0x001A}) + deepest + Words({0x0002});
    EXPECT_FALSE(TextValidateCoded(tooDeep.c_str()));
}

// Text that nests too deep is no assertion failure. The outer text survives, its parameter becomes
// the empty text's id, and one line is logged, so the result still passes the check.
TEST(TextCode, NestingTooDeepDegradesToTheEmptyText) {
    CTestLogCapture log;
    const Words deepest = Nest(TEXT_NEST_MAX);
    const char16_t* const wrapped = TextEncodeParams(6, TEXT_PARAM_CODED1, deepest.c_str(), 0);
    EXPECT_EQ(Words({0x0106, 0x001A}) + kTextStrs + Words({0x0002}), Words(wrapped));
    EXPECT_EQ(1u, log.CountLines("too deep"));
}

TEST(TextCode, CallerBuffers) {
    TArray<char16_t> buffer;
    // Copies by count and not up to a zero, so the expected words below include the terminator and
    // prove there is exactly one.
    auto words = [&buffer] { return Words(buffer.Data(), buffer.Count()); };

    TextBufferAppend(&buffer, 5); // an empty buffer starts a new string
    EXPECT_EQ(Words({0x0105, 0}), words());
    // Appending puts the join word where the old terminator was and writes a new terminator after
    // the added text.
    TextBufferAppendParams(&buffer, 4, TEXT_PARAM_NUMBER1, 2, 0);
    EXPECT_EQ(Words({0x0105, 0x0001, 0x0104, 0x0011, 0x0102, 0}), words());
    TextBufferAppendCoded(&buffer, TextEncodeParams(8, TEXT_PARAM_LITERAL1, u"q", 0));
    EXPECT_EQ(Words({0x0105, 0x0001, 0x0104, 0x0011, 0x0102, 0x0001, 0x0108, 0x0017, u'q', 0x0002, 0}),
              words());

    // Setting discards the three texts in the buffer, so no join word appears.
    TextBufferSet(&buffer, 7);
    EXPECT_EQ(Words({0x0107, 0}), words());
    TextBufferSetParams(&buffer, 8, TEXT_PARAM_LITERAL1, u"ab", 0);
    EXPECT_EQ(Words({0x0108, 0x0017, u'a', u'b', 0x0002, 0}), words());

    // Its own words, even while the buffer grows under them.
    for (int round = 0; round < 6; ++round)
        TextBufferAppendCoded(&buffer, buffer.Data());
    // Five words double (with the join) six times: (5 + 1) * 64 - 1, and the zero.
    EXPECT_EQ(384u, buffer.Count());
    // Appending a buffer to itself must read the words from their new place once the storage has
    // moved. Stale words could have the right count and still fail here.
    EXPECT_TRUE(TextValidateCoded(buffer.Data()));
}

namespace {

// Steers ResolveName and is passed to it through the substitution's param.
struct Resolved {
    std::set<uint32_t> unknown;
    std::vector<uint32_t> asked;
    const char16_t* answer = nullptr; // when set, the answer for every id
};

// A set answer wins over everything else and is returned as it is, so the test must keep those
// words alive during the call. Otherwise an unknown id gives null, 7 gives Ayla and any other id
// gives Bo.
const char16_t* ResolveName(void* param, uint32_t value) {
    Resolved* const resolved = static_cast<Resolved*>(param);
    resolved->asked.push_back(value);
    if (resolved->answer)
        return resolved->answer;
    if (resolved->unknown.count(value))
        return nullptr;
    return TextEncodeParams(2729, TEXT_PARAM_LITERAL1, value == 7 ? u"Ayla" : u"Bo", 0);
}

} // namespace

TEST(TextCode, SubstitutesPlayerIds) {
    // 2729 is 0x0AA9: one digit word 0x0BA9.
    const Words ayla = {0x0BA9, 0x0017, u'A', u'y', u'l', u'a', 0x0002};
    const Words bo = {0x0BA9, 0x0017, u'B', u'o', 0x0002};
    // The same player 7 again, one level down, to show that substitution also reaches into nested
    // texts.
    const char16_t* const nested = TextEncodeParams(501, TEXT_PARAM_PLAYER1, 7, 0);
    // Copied out of the temporary buffer, since every case below starts from these same words.
    const Words coded = TextEncodeParams(500, TEXT_PARAM_PLAYER1, 7, TEXT_PARAM_NUMBER1, 3,
                                         TEXT_PARAM_PLAYER2, 9, TEXT_PARAM_CODED3, nested, 0);
    struct Case {
        const char* title;
        // First and last are an inclusive range of parameter types. Player types outside it keep
        // their ids, as 0x001E, 0x0109 does in the second case.
        uint32_t first;
        uint32_t last;
        std::set<uint32_t> unknown;
        Words words;
    };
    // A replaced player becomes the coded parameter of the same slot: 0x001D, 0x0107 turns into
    // 0x001A, the words of the name and 0x0002. Parameters keep their order. The two end words at
    // the close belong to the name inside the nested text and to the nested text itself.
    const Case kCases[] = {
        {"every player type",
         TEXT_PARAM_PLAYER1,
         TEXT_PARAM_PLAYER3,
         {},
         Words({0x02F4, 0x001A}) + ayla + Words({0x0002, 0x0011, 0x0103, 0x001B}) + bo +
             Words({0x0002, 0x001C, 0x02F5, 0x001A}) + ayla + Words({0x0002, 0x0002})},
        {"first type only",
         TEXT_PARAM_PLAYER1,
         TEXT_PARAM_PLAYER1,
         {},
         Words({0x02F4, 0x001A}) + ayla +
             Words({0x0002, 0x0011, 0x0103, 0x001E, 0x0109, 0x001C, 0x02F5, 0x001A}) + ayla +
             Words({0x0002, 0x0002})},
        {"unknown players stay",
         TEXT_PARAM_PLAYER1,
         TEXT_PARAM_PLAYER3,
         {7},
         Words({0x02F4, 0x001D, 0x0107, 0x0011, 0x0103, 0x001B}) + bo +
             Words({0x0002, 0x001C, 0x02F5, 0x001D, 0x0107, 0x0002})},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.title);
        Resolved resolved;
        resolved.unknown = test.unknown;
        const char16_t* const result =
            TextSubstituteParams({coded.c_str(), test.first, test.last, ResolveName, &resolved});
        EXPECT_EQ(test.words, Words(result));
        EXPECT_TRUE(TextValidateCoded(result));
    }
}

TEST(TextCode, SubstitutionRefusesBadNames) {
    CTestLogCapture log;
    const Words coded = TextEncodeParams(500, TEXT_PARAM_PLAYER1, 7, 0);
    // A number parameter without its number, which TextValidateCoded refuses.
    const Words bad = {0x0104, 0x0011};
    Resolved resolved;
    resolved.answer = bad.c_str();
    // A refused name leaves the player id in place, so the result equals the input, and the reason
    // is logged.
    EXPECT_EQ(coded, Words(TextSubstituteParams(
                         {coded.c_str(), TEXT_PARAM_PLAYER1, TEXT_PARAM_PLAYER1, ResolveName, &resolved})));
    EXPECT_EQ(1u, log.CountLines("no valid coded text"));

    // A name as deep as a string may be cannot nest one level further.
    const Words deepest = Nest(TEXT_NEST_MAX);
    // The name itself is valid, but as a parameter it would lie one level deeper and pass
    // TEXT_NEST_MAX.
    resolved.answer = deepest.c_str();
    EXPECT_EQ(coded, Words(TextSubstituteParams(
                         {coded.c_str(), TEXT_PARAM_PLAYER1, TEXT_PARAM_PLAYER1, ResolveName, &resolved})));
    EXPECT_EQ(1u, log.CountLines("nests too deep"));
    // One level less is the deepest name that fits. The result then has a depth of exactly
    // TEXT_NEST_MAX.
    const Words fits = Nest(TEXT_NEST_MAX - 1);
    resolved.answer = fits.c_str();
    const char16_t* const result =
        TextSubstituteParams({coded.c_str(), TEXT_PARAM_PLAYER1, TEXT_PARAM_PLAYER1, ResolveName, &resolved});
    EXPECT_EQ(TEXT_NEST_MAX, ITextGetDepth(result));
}

TEST(TextCode, TemporaryBuffersAreReused) {
    // Other tests on this thread may have left buffers in use, and the counts below need to start
    // from zero.
    TextReleaseTempBuffers();
    // Keeps addresses only. After the release they are compared but never read through.
    std::set<const char16_t*> handedOut;
    for (uint32_t id = 0; id < 20; ++id)
        handedOut.insert(TextEncode(id));
    EXPECT_EQ(20u, ITextTempGetUsedCount());
    // Every string stays intact until the release.
    EXPECT_EQ(Words({0x0100}), Words(TextEncode(0)));
    // The encode in the check above took a buffer as well, so 20 became 21.
    EXPECT_EQ(21u, ITextTempGetUsedCount());

    TextReleaseTempBuffers();
    EXPECT_EQ(0u, ITextTempGetUsedCount());
    // A release keeps at most TEXT_TEMP_FREE_MAX buffers for reuse, however many were in use.
    EXPECT_EQ(TEXT_TEMP_FREE_MAX, ITextTempGetFreeCount());
    // A string no longer than the old ones fits the storage it had.
    const char16_t* const again = TextEncode(5);
    // The address was handed out before, so the buffer came from the free list and not from a new
    // allocation.
    EXPECT_EQ(1u, handedOut.count(again));
    // Taking a buffer moves it from the free count to the used count.
    EXPECT_EQ(TEXT_TEMP_FREE_MAX - 1, ITextTempGetFreeCount());
    EXPECT_EQ(Words({0x0105}), Words(again));

    // Each thread has buffers of its own.
    std::thread([] {
        // This thread still has free buffers at this point, so a list shared between threads would
        // not be empty here.
        EXPECT_EQ(0u, ITextTempGetFreeCount());
        TextEncode(1);
        EXPECT_EQ(1u, ITextTempGetUsedCount());
    }).join();
    // Still only the string held by again: the other thread's encode did not count here.
    EXPECT_EQ(1u, ITextTempGetUsedCount());
    TextReleaseTempBuffers();
}

// The first two checks expect the starting values, so they depend on nothing having changed the
// language or gender in this context before.
TEST(TextCode, LanguageAndGenderLiveInTheContext) {
    EXPECT_EQ(TEXT_LANGUAGE_ENGLISH, TextGetLanguage());
    EXPECT_EQ(0u, TextGetPlayerGender());
    TextSetLanguage(10);
    TextSetPlayerGender(1);
    EXPECT_EQ(10u, TextGetLanguage());
    EXPECT_EQ(1u, TextGetPlayerGender());
}

using TextCodeDeathTest = ::testing::Test;

// EXPECT_DEATH runs each statement in a child process, so the failed assertions leave this
// process's buffers and settings alone. The patterns are regular expressions, hence the escaped
// brackets, and those ending in a line break also pin the end of the assertion's text.
TEST(TextCodeDeathTest, MisusedParameterListsAssert) {
    const Words bad = {0x0104, 0x0011};
    // The closing zero is left out. Type and value pairs plus that zero make an odd count, and
    // here there are only two arguments.
    EXPECT_DEATH(TextEncodeParams(4, TEXT_PARAM_NUMBER1, 1),
                 "Assertion: argCount % 2 == 1 && !args\\[argCount - 1\\].isPointer");
    EXPECT_DEATH(TextEncodeParams(4, TEXT_PARAM_NUMBER1, u"x", 0), "Assertion: !value.isPointer\r?\n");
    EXPECT_DEATH(TextEncodeParams(8, TEXT_PARAM_LITERAL1, 5, 0),
                 "Assertion: value.isPointer && value.pointer\r?\n");
    EXPECT_DEATH(TextEncodeParams(8, TEXT_PARAM_CODED1, nullptr, 0),
                 "Assertion: value.isPointer && value.pointer\r?\n");
    // The types run from 1 to 15, as their words 0x0011 to 0x001F show, so 16 is the first number
    // past them.
    EXPECT_DEATH(TextEncodeParams(8, 16, 5, 0),
                 "Assertion: !typeArg.isPointer && typeArg.number > TEXT_PARAM_NONE");
    // LITERAL1 and CODED1 are different types for the same slot, and a slot may be filled only
    // once.
    EXPECT_DEATH(TextEncodeParams(8, TEXT_PARAM_LITERAL1, u"a", TEXT_PARAM_CODED1, TextEncode(1), 0),
                 "Assertion: !used\\[slot\\]");
    // Adding parameters continues the last text, so the slots it has already filled count as used.
    EXPECT_DEATH(
        TextEncodeCodedParams(TextEncodeParams(4, TEXT_PARAM_NUMBER1, 1, 0), TEXT_PARAM_NUMBER1, 2, 0),
        "Assertion: !used\\[slot\\]");
    EXPECT_DEATH(TextEncodeParams(8, TEXT_PARAM_CODED1, bad.c_str(), 0),
                 "Assertion: TextValidateCoded\\(coded\\)");
    EXPECT_DEATH(TextConcatCoded(TextEncode(1), bad.c_str()), "Assertion: TextValidateCoded\\(coded\\)");
    // One more than the largest unsigned 32-bit number. Values from the signed range and the
    // unsigned range are both accepted, which is why -1 and 0xFFFFFFFF encode to the same words.
    EXPECT_DEATH(TextEncodeParams(4, TEXT_PARAM_NUMBER1, 0x100000000ll, 0),
                 "Assertion: \\(long long\\)value >= INT32_MIN");
    // TEXTSTRS itself is valid as the id of the empty text, so the first refused id is one higher.
    EXPECT_DEATH(TextEncode(TEXTSTRS + 1), "id <= TEXTSTRS");
    EXPECT_DEATH(TextSetLanguage(TEXT_LANGUAGES), "language < TEXT_LANGUAGES");
    // The range may cover player types only, and NUMBER1 comes before them. The null param is
    // never used, because the assertion fails before any name is resolved.
    EXPECT_DEATH(
        TextSubstituteParams({TextEncode(1), TEXT_PARAM_NUMBER1, TEXT_PARAM_PLAYER1, ResolveName, nullptr}),
        "Assertion: substitute.firstType >= TEXT_PARAM_PLAYER1");
}
