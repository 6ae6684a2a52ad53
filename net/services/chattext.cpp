/*
 * Checks and censors chat text in two separate passes. ChatTextClean copies a string, puts '#' for
 * characters that are invalid or outside the region's ranges, and reports what it changed or cut.
 * The word filter works in place: it builds a normalised copy of the text, looks for the listed
 * words there and writes '-' over the matching places in the original. Normalising maps one
 * character to exactly one, so an index means the same position in both strings, and the masking
 * depends on that.
 */
#include "net/services/chattext.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"
#include "net/services/chattextint.h"

namespace {

// ---------------------------------------------------------------------------
// Character rules by region
// ---------------------------------------------------------------------------

// Indices of StrCharGetRange.
enum : unsigned {
    RANGE_CONTROL = 0,            // U+0000-U+001F
    RANGE_ASCII = 1,              // U+0020-U+007E
    RANGE_LATIN = 2,              // U+00A1-U+017F
    RANGE_GREEK_CYRILLIC = 3,     // U+0391-U+045F
    RANGE_PUNCTUATION = 4,        // U+2010-U+20B5
    RANGE_SYMBOLS = 5,            // U+2100-U+266A
    RANGE_CJK_SYMBOLS = 6,        // U+3000-U+301F
    RANGE_HIRAGANA = 7,           // U+3041-U+3094
    RANGE_KATAKANA = 8,           // U+30A1-U+30FE
    RANGE_BOPOMOFO = 9,           // U+3105-U+3129
    RANGE_HANGUL_JAMO = 10,       // U+3131-U+318E
    RANGE_IDEOGRAPHS = 11,        // U+4E00-U+9FA5
    RANGE_HANGUL = 12,            // U+AC00-U+D7A3
    RANGE_COMPAT_IDEOGRAPHS = 13, // U+F900-U+FA6A
    RANGE_FULL_WIDTH = 14,        // U+FF01-U+FF64
    RANGE_HALF_WIDTH_KANA = 15,   // U+FF65-U+FF9F
    RANGE_FULL_WIDTH_SIGNS = 16,  // U+FFE0-U+FFE6
    // The number of ranges, not a range itself. Each range takes one bit of a uint32_t mask, so it
    // cannot grow past 32.
    RANGES = 17,
};

constexpr uint32_t Bit(unsigned range) {
    return 1u << range;
}

constexpr uint32_t COMMON_RANGES = Bit(RANGE_ASCII) | Bit(RANGE_PUNCTUATION) | Bit(RANGE_SYMBOLS);
constexpr uint32_t CJK_RANGES =
    Bit(RANGE_CJK_SYMBOLS) | Bit(RANGE_IDEOGRAPHS) | Bit(RANGE_FULL_WIDTH) | Bit(RANGE_FULL_WIDTH_SIGNS);

constexpr int32_t CHAT_REGIONS = 7;

// Indexed by region number; row 0 also serves unknown regions.
const uint32_t s_regionRanges[CHAT_REGIONS] = {
    COMMON_RANGES | Bit(RANGE_LATIN),
    COMMON_RANGES | CJK_RANGES | Bit(RANGE_HANGUL_JAMO) | Bit(RANGE_HANGUL) | Bit(RANGE_COMPAT_IDEOGRAPHS),
    COMMON_RANGES | Bit(RANGE_LATIN) | Bit(RANGE_GREEK_CYRILLIC),
    COMMON_RANGES | CJK_RANGES | Bit(RANGE_BOPOMOFO) | Bit(RANGE_COMPAT_IDEOGRAPHS),
    COMMON_RANGES | CJK_RANGES | Bit(RANGE_HIRAGANA) | Bit(RANGE_KATAKANA) | Bit(RANGE_HALF_WIDTH_KANA),
    COMMON_RANGES | CJK_RANGES,
    COMMON_RANGES | CJK_RANGES,
};

// The international districts mix every region's players.
constexpr uint32_t INTERNATIONAL_RANGES = ((1u << RANGES) - 1) & ~Bit(RANGE_CONTROL);

// The international value is tested first and never indexes the table. The cast makes a negative
// region a huge number, so it fails the bound like one that is too large, and both get row 0.
uint32_t GetRegionRanges(int32_t region) {
    if (region == CHAT_REGION_INTERNATIONAL)
        return INTERNATIONAL_RANGES;
    return s_regionRanges[(uint32_t)region < (uint32_t)CHAT_REGIONS ? region : 0];
}

// ---------------------------------------------------------------------------
// Word filter
// ---------------------------------------------------------------------------

// Entries are stored normalised: lower case, hiragana, single blanks.
const char16_t* const s_level1Words[] = {
    u"fuck", u"nigger", u"faggot", u"くたばれ", u"씨발", u"操你妈",
};
const char16_t* const s_level2Words[] = {
    u"shit", u"bitch", u"asshole", u"bastard", u"kill yourself", u"ちくしょう", u"개새끼",
};
const char16_t* const s_level3Words[] = {
    u"damn",
    u"stfu",
    u"wtf",
    u"傻逼",
};

struct WordTable {
    const char16_t* const* words;
    unsigned count;
};

// Filter level n is entry n - 1.
const WordTable s_wordTables[] = {
    {s_level1Words, (unsigned)arrsize(s_level1Words)},
    {s_level2Words, (unsigned)arrsize(s_level2Words)},
    {s_level3Words, (unsigned)arrsize(s_level3Words)},
};

constexpr unsigned FILTER_LEVELS = (unsigned)arrsize(s_wordTables);

bool IsAsciiAlnum(char16_t ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

// Says which characters count as gaps between words: punctuation, symbols and controls as well as
// spaces. It expects width-folded input, as full-width punctuation is recognised only once it has
// become ASCII.
bool IsFilterBlank(char16_t ch) {
    if (ch < 0x80)
        return !IsAsciiAlnum(ch);
    if (ch <= 0xBF || ch == 0xD7 || ch == 0xF7)
        return true;
    if (ch >= 0x2000 && ch <= 0x206F) // general punctuation and the typographic spaces
        return true;
    // CJK punctuation and brackets; U+3005-U+3007 are written as ideographs.
    if (ch >= 0x3000 && ch <= 0x303F && (ch < 0x3005 || ch > 0x3007))
        return true;
    return ch == 0x30FB || (ch >= 0xFF61 && ch <= 0xFF65);
}

char16_t FoldWidth(char16_t ch) {
    // Full-width forms lie at a fixed distance from ASCII: U+FF21 less 0xFEE0 is 0x41, 'A'.
    if (ch >= 0xFF01 && ch <= 0xFF5E)
        return (char16_t)(ch - 0xFEE0);
    return ch == 0x3000 ? u' ' : ch;
}

// Katakana to the hiragana of the same sound; U+30F7-U+30FA have none.
char16_t FoldKana(char16_t ch) {
    if ((ch >= 0x30A1 && ch <= 0x30F6) || ch == 0x30FD || ch == 0x30FE)
        return (char16_t)(ch - 0x60);
    return ch;
}

char16_t FoldCase(char16_t ch) {
    // Capital Greek and Cyrillic letters lie 0x20 below their small ones, but U+0400-U+040F lie
    // 0x50 below: U+0401 becomes U+0451. U+03A2 is left out because no letter is assigned there.
    if ((ch >= 0x391 && ch <= 0x3A9 && ch != 0x3A2) || (ch >= 0x410 && ch <= 0x42F))
        return (char16_t)(ch + 0x20);
    if (ch >= 0x400 && ch <= 0x40F)
        return (char16_t)(ch + 0x50);
    return StrCharToLower(ch);
}

// The end of the match of word at norm[start], or 0 when it does not match
// there. A blank of the word takes every blank of the text it meets.
unsigned MatchWord(const char16_t norm[], unsigned chars, unsigned start, const char16_t word[]) {
    unsigned at = start;
    for (const char16_t* w = word; *w; ++w) {
        if (at >= chars || norm[at] != *w)
            return 0;
        ++at;
        if (*w == ' ') {
            while (at < chars && norm[at] == ' ')
                ++at;
        }
    }
    return at;
}

void CensorMatch(char16_t text[], const char16_t norm[], unsigned start, unsigned end) {
    for (unsigned i = start; i < end; ++i) {
        // Blanks keep their original character, so "kill...yourself" becomes "----...--------".
        if (norm[i] != ' ')
            text[i] = '-';
    }
}

void CensorWords(char16_t text[], const char16_t norm[], unsigned chars, const WordTable& table) {
    // Moves on by one character even after a match, so words that overlap or start inside another
    // are found too.
    for (unsigned start = 0; start < chars; ++start) {
        if (norm[start] == ' ')
            continue;
        for (unsigned w = 0; w < table.count; ++w) {
            const unsigned end = MatchWord(norm, chars, start, table.words[w]);
            if (end)
                CensorMatch(text, norm, start, end);
        }
    }
}

} // namespace

// Levels count from 1. The result is the list of that level alone, without those below it; a level
// out of range gives null and 0.
unsigned IChatFilterGetWords(unsigned level, const char16_t* const** words) {
    if (level < 1 || level > FILTER_LEVELS) {
        *words = nullptr;
        return 0;
    }
    *words = s_wordTables[level - 1].words;
    return s_wordTables[level - 1].count;
}

char16_t IChatFilterNormalize(char16_t ch) {
    // The order matters: width comes first so that a full-width 'A' becomes ASCII and can then be
    // lowered, and the blank test comes last so that a full-width '!' is already ASCII when it is
    // judged.
    ch = FoldCase(FoldKana(FoldWidth(ch)));
    return IsFilterBlank(ch) ? u' ' : ch;
}

int ChatTextClean(char16_t dst[], unsigned dstChars, const char16_t src[], int32_t region, bool allowAll,
                  uint32_t* failureFlags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars > 0);
    const uint32_t allowed = GetRegionRanges(region);
    uint32_t flags = 0;
    unsigned i = 0;
    // Keeps one place for the terminator, so a dstChars of 1 gives an empty string.
    for (; src[i] && i + 1 < dstChars; ++i) {
        const int range = StrCharGetRange(src[i]);
        char16_t ch = src[i];
        // Tested before allowAll, which lifts only the region's limits. It also keeps a negative
        // range away from the shift in Bit.
        if (range < 0) {
            ch = '#';
            flags |= CHAT_CLEAN_INVALID;
        } else if (!allowAll && !(allowed & Bit((unsigned)range))) {
            ch = '#';
            flags |= CHAT_CLEAN_DISALLOWED;
        }
        dst[i] = ch;
    }
    dst[i] = 0;
    // Text left over means it did not fit: "abcd" into 4 places stores "abc" and sets the cut
    // flag, while "abc" fits exactly. src is read here after the terminator was stored, so dst
    // must not be the same buffer, or a cut would go unnoticed.
    if (src[i])
        flags |= CHAT_CLEAN_CUT;
    if (failureFlags)
        *failureFlags = flags;
    // A cut alone counts as a failure too, although dst then holds a valid, shortened string.
    return flags ? CHAT_CLEAN_FAILED : 0;
}

// Censors text in place with the lists of every level up to the given one, so level 2 applies
// lists 1 and 2. Level 0 or one above the last leaves the text as it is.
void ConstChatFilterGetLevel(char16_t text[], unsigned level) {
    ASSERT(text);
    if (level < 1 || level > FILTER_LEVELS)
        return;
    const unsigned chars = StrLen(text);
    TArray<char16_t> norm;
    norm.SetCount(chars);
    // Fills every element before the first match is tried; an empty text skips this and the
    // matching.
    for (unsigned i = 0; i < chars; ++i)
        norm[i] = IChatFilterNormalize(text[i]);
    // Matches are found in the untouched copy, so a word censored by one
    // entry still counts for an overlapping one.
    for (unsigned table = 0; table < level; ++table)
        CensorWords(text, norm.Data(), chars, s_wordTables[table]);
}

void ChatFilterCensor(char16_t text[], unsigned level) {
    ConstChatFilterGetLevel(text, level);
}
