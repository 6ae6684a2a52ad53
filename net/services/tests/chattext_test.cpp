/*
 * Runs the chat text cleaner and the word filter over tables of inputs and expected outputs. The
 * cleaner tests compare flags, result and text for chosen lines, then try one sample of each
 * character range in every region. The filter tests check the normalisation first, then that the
 * built-in entries are already in normalised form, and last the censoring that depends on both.
 * The helpers turn failing text into printable ASCII and give the in-place filter a copy it may
 * change.
 */
#include <gtest/gtest.h>

#include "net/services/chattext.h"
#include "net/services/chattextint.h"

#include <cstdio>
#include <string>

namespace {

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t ch : text) {
        if (ch >= 0x20 && ch < 0x7F) {
            out += (char)ch;
        } else {
            // An escape takes six characters and the terminator, as a UTF-16 unit never needs more
            // than four hex digits.
            char hex[8];
            snprintf(hex, sizeof(hex), "\\u%04X", (unsigned)ch);
            out += hex;
        }
    }
    return out;
}

// The filter writes in place, so it needs a copy of the literal. The length of the string stays
// right because a match is replaced unit by unit.
std::u16string Censor(const char16_t text[], unsigned level) {
    std::u16string copy(text);
    ConstChatFilterGetLevel(copy.data(), level);
    return copy;
}

} // namespace

TEST(ChatTextClean, CopiesCutsAndMarks) {
    struct Case {
        const char16_t* src;
        unsigned dstChars;
        int32_t region;
        bool allowAll;
        uint32_t flags;
        const char16_t* dst;
    };
    // In the rows that cut, only the part that fits is judged. With 3 units, "ab" plus an emoji
    // reports the cut alone, as the emoji is never copied; an accented letter and a space before
    // "abc" report both the cut and the disallowed letter.
    static const Case kCases[] = {
        {u"hello", 122, 0, false, 0, u"hello"},
        {u"", 122, 0, false, 0, u""},
        {u"h\u00e9llo", 122, 0, false, 0, u"h\u00e9llo"},
        {u"h\u00e9llo", 122, 1, false, CHAT_CLEAN_DISALLOWED, u"h#llo"},
        {u"h\u00e9llo", 122, 1, true, 0, u"h\u00e9llo"},
        {u"\uc548\ub155", 122, 1, false, 0, u"\uc548\ub155"},
        {u"\uc548\ub155 hi", 122, 0, false, CHAT_CLEAN_DISALLOWED, u"## hi"},
        {u"\u043f\u0440\u0438", 122, 2, false, 0, u"\u043f\u0440\u0438"},
        {u"\u043f\u0440\u0438", 122, 0, false, CHAT_CLEAN_DISALLOWED, u"###"},
        // An emoji (a surrogate pair) and private use are invalid even where
        // everything is allowed.
        {u"a\U0001F600", 122, 0, true, CHAT_CLEAN_INVALID, u"a##"},
        {u"\ue000", 122, CHAT_REGION_INTERNATIONAL, false, CHAT_CLEAN_INVALID, u"#"},
        {u"\u00e9\U0001F600", 122, 1, false, CHAT_CLEAN_INVALID | CHAT_CLEAN_DISALLOWED, u"###"},
        // Control characters pass only where everything is allowed.
        {u"a\tb", 122, CHAT_REGION_INTERNATIONAL, false, CHAT_CLEAN_DISALLOWED, u"a#b"},
        {u"a\tb", 122, 0, true, 0, u"a\tb"},
        // Cut to the destination, terminator included.
        {u"abcdef", 4, 0, false, CHAT_CLEAN_CUT, u"abc"},
        {u"abc", 4, 0, false, 0, u"abc"},
        {u"a", 1, 0, false, CHAT_CLEAN_CUT, u""},
        {u"\u00e9 abc", 3, 1, false, CHAT_CLEAN_CUT | CHAT_CLEAN_DISALLOWED, u"# "},
        {u"ab\U0001F600", 3, 0, false, CHAT_CLEAN_CUT, u"ab"},
        // Unknown regions count as region 0.
        {u"\u00e9\uc548", 122, 7, false, CHAT_CLEAN_DISALLOWED, u"\u00e9#"},
        {u"\u00e9\uc548", 122, -1, false, CHAT_CLEAN_DISALLOWED, u"\u00e9#"},
        {u"\u00e9\uc548\u0436\u30ab\u4e2d", 122, CHAT_REGION_INTERNATIONAL, false, 0,
         u"\u00e9\uc548\u0436\u30ab\u4e2d"},
    };
    for (const Case& c : kCases) {
        // As large as the largest dstChars in the table; a row with a bigger value would need a
        // bigger buffer.
        char16_t dst[122];
        // Starts from a value no row expects, so a call that leaves the flags unwritten fails even
        // where 0 is expected.
        uint32_t flags = 0xFF;
        const int result = ChatTextClean(dst, c.dstChars, c.src, c.region, c.allowAll, &flags);
        const std::string what = Narrow(c.src) + " region " + std::to_string(c.region);
        EXPECT_EQ(c.flags, flags) << what;
        EXPECT_EQ(c.flags ? CHAT_CLEAN_FAILED : 0, result) << what;
        EXPECT_EQ(std::u16string(c.dst), std::u16string(dst)) << what;
    }
    char16_t dst[8];
    // Spelled as numbers because a string literal cannot name a lone surrogate with an escape. The
    // call also passes a null flag pointer, where the result alone must report the failure.
    const char16_t lone[] = {0xD800, 0};
    EXPECT_EQ(CHAT_CLEAN_FAILED, ChatTextClean(dst, 8, lone, 0, true, nullptr));
}

// One character of each character range, in range order, against what each
// region's restricted channels allow.
TEST(ChatTextClean, RangesByRegion) {
    static const char16_t kSamples[] = u"\u0001A\u00e9\u0416\u2026\u2605\u3002\u3042\u30ab\u3105\u3131\u4e2d"
                                       u"\ud55c\uf900\uff21\uff76\uffe5";
    struct Case {
        int32_t region;
        // Position i belongs to kSamples[i]. In the row of region 0 the digits at 1, 2, 4 and 5
        // are set: the letter A, the accented Latin letter, the ellipsis and the star. The control
        // character at 0 is refused in every row.
        const char* allowed; // one digit per sample
    };
    static const Case kCases[] = {
        {0, "01101100000000000"}, {1, "01001110001111101"},
        {2, "01111100000000000"}, {3, "01001110010101101"},
        {4, "01001111100100111"}, {5, "01001110000100101"},
        {6, "01001110000100101"}, {CHAT_REGION_INTERNATIONAL, "01111111111111111"},
    };
    for (const Case& c : kCases) {
        // The count must match both the samples and the digits of each row; a new range means
        // changing all three.
        for (unsigned i = 0; i < 17; ++i) {
            const char16_t src[] = {kSamples[i], 0};
            // Room for one character and the terminator, so the cut flag cannot appear and the
            // flags can be compared exactly.
            char16_t dst[2];
            uint32_t flags = 0;
            ChatTextClean(dst, 2, src, c.region, false, &flags);
            EXPECT_EQ(c.allowed[i] == '1' ? 0u : (uint32_t)CHAT_CLEAN_DISALLOWED, flags)
                << "region " << c.region << " character " << (unsigned)kSamples[i];
            // The same sample with everything allowed must give no flag, which shows that each
            // refusal above came from the region and not from an unknown range.
            ChatTextClean(dst, 2, src, c.region, true, &flags);
            EXPECT_EQ(0u, flags) << "region " << c.region << " character " << (unsigned)kSamples[i];
        }
    }
}

TEST(ChatTextCleanDeathTest, NeedsRoomForTheTerminator) {
    char16_t dst[1];
    // A size of 0 leaves no unit even for the terminator, so the call must stop at its assertion
    // instead of writing.
    EXPECT_DEATH(ChatTextClean(dst, 0, u"a", 0, true, nullptr), "Assertion: dstChars > 0");
}

TEST(ChatFilter, Normalises) {
    struct Case {
        char16_t ch;
        char16_t normalised;
    };
    // Some rows combine two steps: full-width A (U+FF21) folds to U+0041 and is then lower-cased
    // to U+0061. Katakana lies 0x60 above hiragana, so U+30AB gives U+304B. U+30F7 has no hiragana
    // partner and stays as it is, like the prolonged sound mark U+30FC, while the middle dot
    // U+30FB is a blank.
    static const Case kCases[] = {
        {u'a', u'a'},           {u'A', u'a'},           {u'7', u'7'},           {u'\uff21', u'a'},
        {u'\uff5a', u'z'},      {u'\uff11', u'1'},      {u'\u00c9', u'\u00e9'}, {u'\u0416', u'\u0436'},
        {u'\u0401', u'\u0451'}, {u'\u0393', u'\u03b3'}, {u'\u30ab', u'\u304b'}, {u'\u30a1', u'\u3041'},
        {u'\u30f4', u'\u3094'}, {u'\u30fd', u'\u309d'}, {u'\u30f7', u'\u30f7'}, {u'\u30fc', u'\u30fc'},
        {u'\u3042', u'\u3042'}, {u'\u4e2d', u'\u4e2d'}, {u'\ud55c', u'\ud55c'}, {u'\u3005', u'\u3005'},
        {u' ', u' '},           {u'!', u' '},           {u'_', u' '},           {u'\t', u' '},
        {u'\u00bf', u' '},      {u'\u00d7', u' '},      {u'\u2014', u' '},      {u'\u3000', u' '},
        {u'\u3001', u' '},      {u'\u300c', u' '},      {u'\u30fb', u' '},      {u'\uff01', u' '},
        {u'\uff0e', u' '},      {u'\uff64', u' '},
    };
    for (const Case& c : kCases)
        EXPECT_EQ((unsigned)c.normalised, (unsigned)IChatFilterNormalize(c.ch)) << (unsigned)c.ch;
}

// Entries are compared with the normalised text as they stand.
TEST(ChatFilter, TablesAreNormalised) {
    unsigned total = 0;
    // Runs one level past each end of 1 .. 3, where the list must be empty.
    for (unsigned level = 0; level <= 4; ++level) {
        const char16_t* const* words = nullptr;
        const unsigned count = IChatFilterGetWords(level, &words);
        EXPECT_EQ(level >= 1 && level <= 3, count > 0) << level;
        total += count;
        for (unsigned w = 0; w < count; ++w) {
            const std::u16string word = words[w];
            // Has to end the test here, since front() and back() on an empty string are undefined.
            ASSERT_FALSE(word.empty());
            EXPECT_NE(u' ', word.front()) << Narrow(word);
            EXPECT_NE(u' ', word.back()) << Narrow(word);
            // One blank in an entry already matches a whole run in the text, so a double blank
            // would have no use.
            EXPECT_EQ(std::u16string::npos, word.find(u"  ")) << Narrow(word);
            // Each character must normalise to itself. An entry with a capital letter or katakana
            // could never match, because the text it is compared with no longer contains any.
            for (const char16_t ch : word)
                EXPECT_EQ((unsigned)ch, (unsigned)IChatFilterNormalize(ch)) << Narrow(word);
        }
    }
    EXPECT_GT(total, 10u);
}

TEST(ChatFilter, CensorsByLevel) {
    struct Case {
        const char16_t* text;
        unsigned level;
        const char16_t* censored;
    };
    // Matching uses the normalised text but the dashes go into the typed one, so
    // "KILL...yourself!" keeps its three dots and its exclamation mark. The underscore is a blank
    // as well, which splits "your_self" into two words that the entry does not match.
    static const Case kCases[] = {
        {u"what the fuck", 1, u"what the ----"},
        {u"FuCk", 1, u"----"},
        {u"\uff26\uff35\uff23\uff2b!", 1, u"----!"},
        {u"motherfucker", 1, u"mother----er"},
        {u"fuckfuck", 1, u"--------"},
        {u"", 3, u""},
        // Levels add up; 0 and above 3 change nothing.
        {u"fuck", 0, u"fuck"},
        {u"fuck", 4, u"fuck"},
        {u"fuck", 100, u"fuck"},
        {u"oh shit", 1, u"oh shit"},
        {u"oh shit", 2, u"oh ----"},
        {u"oh shit", 3, u"oh ----"},
        {u"damn it", 2, u"damn it"},
        {u"damn it", 3, u"---- it"},
        {u"fuck damn", 3, u"---- ----"},
        // A blank of an entry meets any run of blanks, punctuation
        // included, which stays as it is.
        {u"go kill yourself", 2, u"go ---- --------"},
        {u"KILL...your_self", 2, u"KILL...your_self"},
        {u"KILL...yourself!", 2, u"----...--------!"},
        {u"kill \u3000 yourself", 2, u"---- \u3000 --------"},
        {u"killyourself", 2, u"killyourself"},
        // Kana in either script, Hangul, ideographs.
        {u"\u304a\u307e\u3048\u304f\u305f\u3070\u308c\uff01", 1, u"\u304a\u307e\u3048----\uff01"},
        {u"\u30af\u30bf\u30d0\u30ec", 1, u"----"},
        {u"\uc528\ubc1c", 1, u"--"},
        {u"\u50bb\u903c", 2, u"\u50bb\u903c"},
        {u"\u4f60\u662f\u50bb\u903c", 3, u"\u4f60\u662f--"},
        // Nothing that merely resembles an entry.
        {u"hello, classic passage", 3, u"hello, classic passage"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(std::u16string(c.censored), Censor(c.text, c.level))
            << Narrow(c.text) << " level " << c.level;
    }
}

TEST(ChatFilter, CensorIsTheBuiltInFilter) {
    for (unsigned level = 0; level <= 4; ++level) {
        // Holds one word from each of the three levels, so the comparison sees a different result
        // at each step from 0 to 3.
        std::u16string text = u"shit, what the FUCK, damn";
        ChatFilterCensor(text.data(), level);
        EXPECT_EQ(Censor(u"shit, what the FUCK, damn", level), text) << level;
    }
    // The loop only shows that both functions agree, which would also hold if neither did
    // anything; this fixed result rules that out.
    std::u16string text = u"what the fuck";
    ChatFilterCensor(text.data(), 1);
    EXPECT_EQ(u"what the ----", text);
}
