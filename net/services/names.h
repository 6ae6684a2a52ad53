// Names and account texts: the rules a character name, a guild name and a
// guild tag must keep in each script, the e-mail form of account names, the
// password minimum, and the white-space clean-up of typed names.
//
// Name modes are scripts. A name is written in one mode, chosen from the
// modes the player's home region offers:
//   NAME_MODE_LATIN        A-Z, a-z and the accented Latin letters
//                          U+00C0-U+017F (not U+00D7, U+00F7)
//   NAME_MODE_KOREAN       Hangul syllables, and Latin A-Z a-z beside them
//   NAME_MODE_JAPANESE     hiragana, katakana with the prolonged sound mark,
//                          the iteration marks and the middle dot, the
//                          ideographs of the common Japanese set
//                          (STR_CJK_JAPANESE), and Latin A-Z a-z
//   NAME_MODE_TRADITIONAL  the ideographs of the common traditional Chinese
//                          set (STR_CJK_TRADITIONAL), and Latin A-Z a-z
//   NAME_MODE_SIMPLIFIED   the ideographs of the simplified Chinese set
//                          (STR_CJK_SIMPLIFIED), and Latin A-Z a-z
// Modes offered for names (creator types 0 and 1, NameGetModes): the home
// region's own script first, where it has one, then Latin: region 1 Korean,
// 3 traditional, 4 Japanese, 5 and 6 simplified; 0 and 2 Latin alone. Guild
// tags (creator type 2, NameGetModeTexts) are short abbreviations shown
// beside names and mostly Latin, so their list puts Latin first. Regions of 7
// or more, and negative ones, count as region 0.
//
// Rule flags: the checks a name must pass in its mode (NameGetRuleFlags;
// tags use NAME_PART_RULE_FLAGS in every mode). The name creator shows one
// check line per rule: 1 -> line 0, 2 -> 1, 16 or 32 -> 2, 4 -> 3, 8 -> 4,
// 64 -> 5. Lengths count characters, whatever their script.
//   NAME_RULE_MAX_LENGTH   at most the maximum length; the characters beyond
//                          it are marked
//   NAME_RULE_MIN_LENGTH   at least the minimum length
//   NAME_RULE_SPACES       spaces stand singly between words: none first,
//                          none last, never two in a row (the offending
//                          spaces are marked). Only modes with this rule
//                          admit spaces at all.
//   NAME_RULE_FIRST_CHAR   (Japanese) the name does not begin with a small
//                          kana, the prolonged sound mark, an iteration mark
//                          or the middle dot (marked)
//   NAME_RULE_CHARS        every character is one the mode admits (the
//                          others are marked)
//   NAME_RULE_SCRIPT       the name holds at least one letter of the mode's
//                          own script (a Latin letter in the Latin mode):
//                          Latin letters alone do not make a Korean name
//   NAME_RULE_REPEAT       no character but the space three times in a
//                          row, letter case aside (the third and later ones
//                          are marked)
// A validator's output copy holds the name (cut to its size) with '#' in
// place of every marked character; its failed flags are the rules of the
// mode's flags that the name breaks, and its vacant count the characters
// that may still be added before the maximum length (0 at or beyond it).
#pragma once

#include <cstdint>

// E-mail account names.
enum : uint32_t {
    NAME_EMAIL_SHORT = 2,   // the form "*@*": no dot needed after the "@"
    NAME_EMAIL_ACCOUNT = 4, // also ";" and "\", the backslash standing for "@" (domain\user)
};

enum : int {
    NAME_EMAIL_OK = 0,
    NAME_EMAIL_INCOMPLETE = 27,   // the form is not complete (yet)
    NAME_EMAIL_INVALID_CHAR = 28, // a character not allowed, or not allowed where it stands
    NAME_EMAIL_TOO_LONG = 30,
};

// Checks an account name typed as an e-mail address. dst (maxChars units,
// terminator included) receives the text lower-cased, cut to fit, with '#'
// in place of every character that is not allowed where it stands. The text
// must be shorter than maxChars. Characters a-z, 0-9, "+", "-", ".", "@",
// "_" (NAME_EMAIL_ACCOUNT adds ";" and "\"); exactly one "@", with text
// before it; "+" only before the "@"; no "." or "@" directly after a "." or
// an "@"; a "." somewhere after the "@" unless NAME_EMAIL_SHORT; the last
// character a letter or digit. The result is the first of too long, invalid
// character, incomplete that holds, else NAME_EMAIL_OK.
int NameValidateEmail(char16_t dst[], const char16_t text[], unsigned maxChars, uint32_t flags);

// Whether ch, lower-cased, may stand in an account name (the character set
// of NameValidateEmail with the same flags).
bool NameIsEmailChar(char16_t ch, uint32_t flags);

// Whether a password is long enough: more than 6 characters.
bool NameIsPasswordValid(const char16_t text[]);

// In place: every run of white space (U+0009-U+000D, space, U+00A0, the
// ideographic space U+3000) becomes one space; none is left at either end.
void NameNormalizeSpaces(char16_t name[]);

enum : unsigned {
    NAME_MODE_LATIN = 0,
    NAME_MODE_KOREAN = 1,
    NAME_MODE_JAPANESE = 2,
    NAME_MODE_TRADITIONAL = 3,
    NAME_MODE_SIMPLIFIED = 4,
    NAME_MODES = 5, // also "no mode"
};

enum : uint32_t {
    NAME_RULE_MAX_LENGTH = 0x01,
    NAME_RULE_MIN_LENGTH = 0x02,
    NAME_RULE_SPACES = 0x04,
    NAME_RULE_FIRST_CHAR = 0x08,
    NAME_RULE_CHARS = 0x10,
    NAME_RULE_SCRIPT = 0x20,
    NAME_RULE_REPEAT = 0x40,
};

// The rule flags of guild tags, in every mode.
constexpr uint32_t NAME_PART_RULE_FLAGS =
    NAME_RULE_MAX_LENGTH | NAME_RULE_MIN_LENGTH | NAME_RULE_CHARS | NAME_RULE_SCRIPT | NAME_RULE_REPEAT;

// The size the name creator reads names into and validates them with.
constexpr unsigned NAME_CHARS = 33;

// The modes offered in a home region for names (NameGetModes) and for guild
// tags (NameGetModeTexts), first mode first: the list (static storage), with
// its length in *count.
const unsigned* NameGetModes(int32_t homeRegion, unsigned* count);
const unsigned* NameGetModeTexts(int32_t homeRegion, unsigned* count);

// Length limits in characters of character names (First), guild names
// (Last) and guild tags (Part) in a mode; 0 / 0 for modes of NAME_MODES or
// more. Either pointer may be null.
void NameGetFirstLength(unsigned mode, unsigned* minChars, unsigned* maxChars);
void NameGetLastLength(unsigned mode, unsigned* minChars, unsigned* maxChars);
void NameGetPartLength(unsigned mode, unsigned* minChars, unsigned* maxChars);

// The rule flags of names in a mode; 0 for modes of NAME_MODES or more.
uint32_t NameGetRuleFlags(unsigned mode);

// The validators of character names, guild names and guild tags in a mode
// (below NAME_MODES): dst (dstChars units, at least 1) receives the marked
// copy, *failedFlags the rules broken, *vacantChars the characters still
// free. True when no rule is broken.
bool NameValidate(char16_t dst[], const char16_t name[], unsigned dstChars, unsigned mode,
                  uint32_t* failedFlags, unsigned* vacantChars);
bool NameCreateFirst(char16_t dst[], const char16_t name[], unsigned dstChars, unsigned mode,
                     uint32_t* failedFlags, unsigned* vacantChars);
bool NameCreate(char16_t dst[], const char16_t name[], unsigned dstChars, unsigned mode,
                uint32_t* failedFlags, unsigned* vacantChars);
