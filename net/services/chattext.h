// Chat text: the character rules of a typed chat line by region, and the
// built-in word filter.
//
// Characters are judged by their character range (StrCharGetRange). A
// character in no range (lone surrogates and pairs, private use, scripts
// the game has no font for) is invalid everywhere. The channels that every
// player of a region reads are kept to the scripts of that region:
//   every region       printable ASCII, general punctuation and currency,
//                      letter-like symbols, arrows and shapes
//   0 America          + Latin-1 and Latin Extended-A (U+00A1-U+017F)
//   1 Korea            + CJK symbols, Hangul jamo and syllables, ideographs
//                      and compatibility ideographs, full-width forms and signs
//   2 Europe           + Latin-1 and Latin Extended-A, Greek and Cyrillic
//   3 Taiwan           + CJK symbols, bopomofo, ideographs and compatibility
//                      ideographs, full-width forms and signs
//   4 Japan            + CJK symbols, hiragana, katakana, ideographs,
//                      full-width forms, half-width katakana, full-width signs
//   5, 6 China         + CJK symbols, ideographs, full-width forms and signs
//   international (-2) every range but the control characters
// Other region numbers count as region 0. The control characters
// (U+0000-U+001F) are allowed in no region's restricted channels.
//
// The word filter works on a normalised copy of the text (full-width ASCII
// forms and the ideographic space folded to ASCII, letters lower-cased,
// katakana folded to hiragana, punctuation and white space treated as
// blanks); an entry of the built-in tables matches anywhere in it, a blank of
// the entry matching a run of blanks of the text, and every non-blank
// character of the match becomes "-" in the text itself. Level 1 filters the
// strongest words, level 2 adds milder ones, level 3 (the mainland Chinese
// territories) adds the mild ones; level 0 and levels above 3 change nothing.
#pragma once

#include <cstdint>

enum : uint32_t {
    CHAT_CLEAN_CUT = 1,        // the text did not fit and was cut
    CHAT_CLEAN_INVALID = 2,    // a character of no known range, replaced by "#"
    CHAT_CLEAN_DISALLOWED = 8, // a character the region does not allow, replaced by "#"
};

// The result of ChatTextClean when any failure flag is set.
constexpr int CHAT_CLEAN_FAILED = 138;

constexpr int32_t CHAT_REGION_INTERNATIONAL = -2;

// Copies src into dst (dstChars units, at least 1, terminator included),
// replacing invalid characters and, unless allowAll, the characters the
// region does not allow with "#". *failureFlags (may be null) receives the
// CHAT_CLEAN_ flags; the result is CHAT_CLEAN_FAILED when any is set, else 0.
int ChatTextClean(char16_t dst[], unsigned dstChars, const char16_t src[], int32_t region, bool allowAll,
                  uint32_t* failureFlags);

// Applies the chat word filter of level 1 .. 3 to the text in place.
void ChatFilterCensor(char16_t text[], unsigned level);

// Applies the built-in word tables of level 1 .. 3 to the text in place.
void ConstChatFilterGetLevel(char16_t text[], unsigned level);
