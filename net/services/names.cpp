/*
 * Checks typed names and account texts and fills a display copy with # over the characters that
 * break a rule. A name validator picks the length limits and rule flags, then hands them to
 * CheckName, which runs a series of small checks over one shared NameCheck record. The checks do
 * not stop each other, so one call reports every broken rule. The e-mail check stands apart: one
 * pass over the lower-cased copy, then the test for missing pieces. Nothing but constant tables
 * outlives a call.
 */
#include "net/services/names.h"

#include "base/os/core/err.h"
#include "base/rtl/core/str.h"
#include "base/services/charclass.h"

namespace {

// ---------------------------------------------------------------------------
// E-mail account names
// ---------------------------------------------------------------------------

constexpr unsigned PASSWORD_MIN_CHARS = 7;

bool IsAsciiLetterOrDigit(char16_t ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

bool IsEmailAt(char16_t ch, uint32_t flags) {
    return ch == '@' || ((flags & NAME_EMAIL_ACCOUNT) && ch == '\\');
}

bool IsEmailSeparator(char16_t ch, uint32_t flags) {
    return ch == '.' || IsEmailAt(ch, flags);
}

// What the address needs that a typist may simply not have reached yet.
bool IsEmailIncomplete(const char16_t text[], unsigned chars, int atIndex, bool dotAfterAt, uint32_t flags) {
    // Covers no "@" at all (-1) and one with nothing before it (0). Past this point the text has
    // at least two characters, so reading the last one below is in bounds.
    if (atIndex <= 0)
        return true;
    if (!(flags & NAME_EMAIL_SHORT) && !dotAfterAt)
        return true;
    return !IsAsciiLetterOrDigit(text[chars - 1]);
}

// ---------------------------------------------------------------------------
// White space
// ---------------------------------------------------------------------------

bool IsNameSpace(char16_t ch) {
    return (ch >= 0x09 && ch <= 0x0D) || ch == ' ' || ch == 0xA0 || ch == 0x3000;
}

// ---------------------------------------------------------------------------
// Modes and limits
// ---------------------------------------------------------------------------

constexpr int32_t NAME_REGIONS = 7;

struct ModeList {
    unsigned count;
    // With a count of 1 the second entry is zero-filled, which equals NAME_MODE_LATIN, so readers
    // must go by count.
    unsigned modes[2];
};

// Names: the region's own script first, since most players name their
// characters in it.
const ModeList s_nameModes[NAME_REGIONS] = {
    {1, {NAME_MODE_LATIN}},
    {2, {NAME_MODE_KOREAN, NAME_MODE_LATIN}},
    {1, {NAME_MODE_LATIN}},
    {2, {NAME_MODE_TRADITIONAL, NAME_MODE_LATIN}},
    {2, {NAME_MODE_JAPANESE, NAME_MODE_LATIN}},
    {2, {NAME_MODE_SIMPLIFIED, NAME_MODE_LATIN}},
    {2, {NAME_MODE_SIMPLIFIED, NAME_MODE_LATIN}},
};

// Tags: Latin first, as most tags are Latin abbreviations.
const ModeList s_tagModes[NAME_REGIONS] = {
    {1, {NAME_MODE_LATIN}},
    {2, {NAME_MODE_LATIN, NAME_MODE_KOREAN}},
    {1, {NAME_MODE_LATIN}},
    {2, {NAME_MODE_LATIN, NAME_MODE_TRADITIONAL}},
    {2, {NAME_MODE_LATIN, NAME_MODE_JAPANESE}},
    {2, {NAME_MODE_LATIN, NAME_MODE_SIMPLIFIED}},
    {2, {NAME_MODE_LATIN, NAME_MODE_SIMPLIFIED}},
};

struct Length {
    unsigned minChars;
    unsigned maxChars;
};

// Indexed by NAME_MODE_ value, minimum before maximum. A new mode needs a row in each of these
// tables: a missing one would be zero-filled, and a maximum of 0 marks every character.
const Length s_firstLengths[NAME_MODES] = {{4, 16}, {3, 16}, {3, 19}, {4, 16}, {3, 19}};
// The largest maximum, 31, fits a NAME_CHARS buffer with one unit to spare: 33 units hold 32
// characters and the terminator, so one character too many can still be shown as #.
const Length s_lastLengths[NAME_MODES] = {{4, 16}, {3, 16}, {3, 31}, {4, 16}, {3, 31}};
const Length s_partLengths[NAME_MODES] = {{2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}};

// Rows follow the NAME_MODE_ values. The Japanese row lacks the spacing rule, so a space there
// fails as a character the mode does not admit. The simplified row lacks the script and repeat
// rules: "Abc" passes there, while the Korean row rejects it for holding no Hangul.
const uint32_t s_ruleFlags[NAME_MODES] = {
    NAME_RULE_MAX_LENGTH | NAME_RULE_MIN_LENGTH | NAME_RULE_SPACES | NAME_RULE_CHARS | NAME_RULE_SCRIPT |
        NAME_RULE_REPEAT,
    NAME_RULE_MAX_LENGTH | NAME_RULE_MIN_LENGTH | NAME_RULE_SPACES | NAME_RULE_CHARS | NAME_RULE_SCRIPT |
        NAME_RULE_REPEAT,
    NAME_RULE_MAX_LENGTH | NAME_RULE_MIN_LENGTH | NAME_RULE_FIRST_CHAR | NAME_RULE_CHARS | NAME_RULE_SCRIPT,
    NAME_RULE_MAX_LENGTH | NAME_RULE_MIN_LENGTH | NAME_RULE_SPACES | NAME_RULE_CHARS | NAME_RULE_SCRIPT |
        NAME_RULE_REPEAT,
    NAME_RULE_MAX_LENGTH | NAME_RULE_MIN_LENGTH | NAME_RULE_SPACES | NAME_RULE_CHARS,
};

const unsigned* GetModes(const ModeList lists[], int32_t homeRegion, unsigned* count) {
    ASSERT(count);
    // The unsigned cast turns a negative region into a huge number, so this one comparison sends
    // both ends of the range to region 0.
    const ModeList& list = lists[(uint32_t)homeRegion < (uint32_t)NAME_REGIONS ? homeRegion : 0];
    *count = list.count;
    return list.modes;
}

void GetLength(const Length lengths[], unsigned mode, unsigned* minChars, unsigned* maxChars) {
    const Length length = mode < NAME_MODES ? lengths[mode] : Length{0, 0};
    if (minChars)
        *minChars = length.minChars;
    if (maxChars)
        *maxChars = length.maxChars;
}

// ---------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------

bool IsBasicLatin(char16_t ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool IsLatinLetter(char16_t ch) {
    return IsBasicLatin(ch) || (ch >= 0xC0 && ch <= 0x17F && ch != 0xD7 && ch != 0xF7);
}

bool IsHangul(char16_t ch) {
    return ch >= 0xAC00 && ch <= 0xD7A3;
}

bool IsKana(char16_t ch) {
    return (ch >= 0x3041 && ch <= 0x3094) || ch == 0x309D || ch == 0x309E || (ch >= 0x30A1 && ch <= 0x30FE);
}

// Small kana, the sound and iteration marks and the middle dot only ever
// follow another character.
bool IsJapaneseFollower(char16_t ch) {
    static const char16_t s_followers[] = {
        0x3005, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087,
        0x308E, 0x309D, 0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3,
        0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC, 0x30FD, 0x30FE,
    };
    for (const char16_t follower : s_followers) {
        if (ch == follower)
            return true;
    }
    return false;
}

// Whether ch is a letter of the mode's own script.
bool IsModeScript(unsigned mode, char16_t ch) {
    switch (mode) {
    case NAME_MODE_LATIN:
        return IsLatinLetter(ch);
    case NAME_MODE_KOREAN:
        return IsHangul(ch);
    case NAME_MODE_JAPANESE:
        // U+3005 repeats the ideograph before it (as in family names).
        return IsKana(ch) || ch == 0x3005 || (StrCjkCharFlags(ch) & STR_CJK_JAPANESE);
    case NAME_MODE_TRADITIONAL:
        return (StrCjkCharFlags(ch) & STR_CJK_TRADITIONAL) != 0;
    case NAME_MODE_SIMPLIFIED:
        return (StrCjkCharFlags(ch) & STR_CJK_SIMPLIFIED) != 0;
    default:
        ASSERT_SWITCH_DEFAULT(mode);
    }
}

// A space is admitted exactly where the spacing rule judges it.
bool IsModeChar(unsigned mode, uint32_t ruleFlags, char16_t ch) {
    if (ch == ' ')
        return (ruleFlags & NAME_RULE_SPACES) != 0;
    // Plain Latin letters are admitted beside any script, but accented ones only in the Latin
    // mode. "Kim" in the Korean mode therefore passes here and is left to CheckScript to refuse.
    return IsModeScript(mode, ch) || IsBasicLatin(ch);
}

// ---------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------

struct NameCheck {
    // The text as typed. The checks read this and write marks only to dst, so a # from one check
    // never misleads the next; the two buffers must not overlap.
    const char16_t* name;
    unsigned chars;
    unsigned mode;
    uint32_t ruleFlags;
    Length length;
    uint32_t failed;
    char16_t* dst;
    unsigned dstChars; // units of dst the copy fills, terminator excluded
};

void Fail(NameCheck* check, uint32_t rule) {
    check->failed |= rule;
}

void Mark(NameCheck* check, unsigned index, uint32_t rule) {
    Fail(check, rule);
    // A character beyond the cut copy still breaks the rule but has no place to be marked; the
    // test also keeps the terminator from being overwritten.
    if (index < check->dstChars)
        check->dst[index] = '#';
}

void CheckLength(NameCheck* check) {
    if ((check->ruleFlags & NAME_RULE_MIN_LENGTH) && check->chars < check->length.minChars)
        Fail(check, NAME_RULE_MIN_LENGTH);
    if (check->ruleFlags & NAME_RULE_MAX_LENGTH) {
        // With a maximum of 16, a name of 18 characters gets marks at indexes 16 and 17. A name
        // that is too short has nothing to mark and only sets its flag.
        for (unsigned i = check->length.maxChars; i < check->chars; ++i)
            Mark(check, i, NAME_RULE_MAX_LENGTH);
    }
}

void CheckSpaces(NameCheck* check) {
    if (!(check->ruleFlags & NAME_RULE_SPACES))
        return;
    // Spaces after the last other character trail the name, however many.
    unsigned end = check->chars;
    while (end && check->name[end - 1] == ' ')
        --end;
    for (unsigned i = 0; i < check->chars; ++i) {
        // The first space of an inner run is accepted and the rest are marked: "a  b " becomes "a
        // #b#". For a name of spaces alone end reaches 0, so every one is marked. Testing i == 0
        // first keeps the look back from reading before the name.
        if (check->name[i] == ' ' && (i == 0 || i >= end || check->name[i - 1] == ' '))
            Mark(check, i, NAME_RULE_SPACES);
    }
}

void CheckFirstChar(NameCheck* check) {
    if ((check->ruleFlags & NAME_RULE_FIRST_CHAR) && check->chars && IsJapaneseFollower(check->name[0]))
        Mark(check, 0, NAME_RULE_FIRST_CHAR);
}

void CheckChars(NameCheck* check) {
    if (!(check->ruleFlags & NAME_RULE_CHARS))
        return;
    for (unsigned i = 0; i < check->chars; ++i) {
        if (!IsModeChar(check->mode, check->ruleFlags, check->name[i]))
            Mark(check, i, NAME_RULE_CHARS);
    }
}

void CheckScript(NameCheck* check) {
    if (!(check->ruleFlags & NAME_RULE_SCRIPT))
        return;
    for (unsigned i = 0; i < check->chars; ++i) {
        // One letter of the script is enough. An empty name falls through and fails this rule
        // along with the minimum length.
        if (IsModeScript(check->mode, check->name[i]))
            return;
    }
    Fail(check, NAME_RULE_SCRIPT);
}

void CheckRepeat(NameCheck* check) {
    if (!(check->ruleFlags & NAME_RULE_REPEAT))
        return;
    // Starts at 2 because each character is compared with the two before it. "Aaaa" becomes
    // "Aa##": the comparison uses the typed name, so the mark at index 2 does not break the run at
    // index 3.
    for (unsigned i = 2; i < check->chars; ++i) {
        // Runs of spaces are the spacing rule's to judge.
        const char16_t ch = StrCharToLower(check->name[i]);
        if (ch != ' ' && ch == StrCharToLower(check->name[i - 1]) && ch == StrCharToLower(check->name[i - 2]))
            Mark(check, i, NAME_RULE_REPEAT);
    }
}

// The common body of the three validators, which differ only in the lengths and flags they pass.
// The copy must be made before the checks, as they put their marks into it. A character breaking
// several rules gets a single # while each rule sets its own flag.
bool CheckName(char16_t dst[], const char16_t name[], unsigned dstChars, unsigned mode, uint32_t ruleFlags,
               const Length& length, uint32_t* failedFlags, unsigned* vacantChars) {
    ASSERT(dst);
    ASSERT(name);
    ASSERT(dstChars > 0);
    ASSERT(mode < NAME_MODES);
    // The length is taken from the whole name, not from the copy, so a small dst cannot make a
    // long name look short enough.
    NameCheck check = {name, StrLen(name), mode, ruleFlags, length, 0, dst, 0};
    check.dstChars = StrCopyLen(dst, name, dstChars);
    CheckLength(&check);
    CheckSpaces(&check);
    CheckFirstChar(&check);
    CheckChars(&check);
    CheckScript(&check);
    CheckRepeat(&check);
    if (failedFlags)
        *failedFlags = check.failed;
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge
    // count for a name beyond the maximum.
    if (vacantChars)
        *vacantChars = check.chars < length.maxChars ? length.maxChars - check.chars : 0;
    return check.failed == 0;
}

} // namespace

bool NameIsEmailChar(char16_t ch, uint32_t flags) {
    ch = StrCharToLowerAscii(ch);
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
        return true;
    if (ch == '+' || ch == '-' || ch == '.' || ch == '@' || ch == '_')
        return true;
    return (flags & NAME_EMAIL_ACCOUNT) && (ch == ';' || ch == '\\');
}

int NameValidateEmail(char16_t dst[], const char16_t text[], unsigned maxChars, uint32_t flags) {
    ASSERT(dst);
    ASSERT(text);
    ASSERT(maxChars > 0);
    const bool tooLong = StrLen(text) >= maxChars;
    const unsigned chars = StrCopyLen(dst, text, maxChars);
    StrLower(dst, maxChars);
    int atIndex = -1;
    bool dotAfterAt = false;
    bool invalid = false;
    char16_t prev = 0;
    for (unsigned i = 0; i < chars; ++i) {
        const char16_t ch = dst[i];
        const bool at = IsEmailAt(ch, flags);
        const bool misplaced = (ch == '+' && atIndex >= 0) || (at && atIndex >= 0) ||
                               (IsEmailSeparator(ch, flags) && IsEmailSeparator(prev, flags));
        // Only the first "@" sets the index, and dots count only once it is set, so "a.b@c" is
        // still incomplete without NAME_EMAIL_SHORT.
        if (at && atIndex < 0)
            atIndex = (int)i;
        else if (ch == '.' && atIndex >= 0)
            dotAfterAt = true;
        // Keeps the typed character even where dst receives a #, so in "a...b" the second and the
        // third dot are both marked.
        prev = ch;
        if (misplaced || !NameIsEmailChar(ch, flags)) {
            dst[i] = '#';
            invalid = true;
        }
    }
    // Results are chosen only after the loop, so a text that is too long comes back with its
    // invalid characters marked as well.
    if (tooLong)
        return NAME_EMAIL_TOO_LONG;
    if (invalid)
        return NAME_EMAIL_INVALID_CHAR;
    if (!chars || IsEmailIncomplete(dst, chars, atIndex, dotAfterAt, flags))
        return NAME_EMAIL_INCOMPLETE;
    return NAME_EMAIL_OK;
}

bool NameIsPasswordValid(const char16_t text[]) {
    ASSERT(text);
    return StrLen(text) >= PASSWORD_MIN_CHARS;
}

void NameNormalizeSpaces(char16_t name[]) {
    ASSERT(name);
    unsigned written = 0;
    bool spacePending = false;
    for (const char16_t* read = name; *read; ++read) {
        if (IsNameSpace(*read)) {
            // White space is only remembered here and written when another character follows,
            // which drops it at the end; the test on written drops it at the start. "  a \t b "
            // becomes "a b". A written space replaces at least one skipped character, so writing
            // never overtakes reading.
            spacePending = written > 0;
            continue;
        }
        if (spacePending)
            name[written++] = ' ';
        spacePending = false;
        name[written++] = *read;
    }
    name[written] = 0;
}

const unsigned* NameGetModes(int32_t homeRegion, unsigned* count) {
    return GetModes(s_nameModes, homeRegion, count);
}

const unsigned* NameGetModeTexts(int32_t homeRegion, unsigned* count) {
    return GetModes(s_tagModes, homeRegion, count);
}

void NameGetFirstLength(unsigned mode, unsigned* minChars, unsigned* maxChars) {
    GetLength(s_firstLengths, mode, minChars, maxChars);
}

void NameGetLastLength(unsigned mode, unsigned* minChars, unsigned* maxChars) {
    GetLength(s_lastLengths, mode, minChars, maxChars);
}

void NameGetPartLength(unsigned mode, unsigned* minChars, unsigned* maxChars) {
    GetLength(s_partLengths, mode, minChars, maxChars);
}

uint32_t NameGetRuleFlags(unsigned mode) {
    return mode < NAME_MODES ? s_ruleFlags[mode] : 0;
}

bool NameValidate(char16_t dst[], const char16_t name[], unsigned dstChars, unsigned mode,
                  uint32_t* failedFlags, unsigned* vacantChars) {
    // Reads the table only for a known mode, so an out-of-range one reaches the assertion in
    // CheckName without an access past the table.
    const Length length = mode < NAME_MODES ? s_firstLengths[mode] : Length{0, 0};
    return CheckName(dst, name, dstChars, mode, NameGetRuleFlags(mode), length, failedFlags, vacantChars);
}

bool NameCreateFirst(char16_t dst[], const char16_t name[], unsigned dstChars, unsigned mode,
                     uint32_t* failedFlags, unsigned* vacantChars) {
    // Works with the guild name limits of s_lastLengths but with the same mode flags as character
    // names.
    const Length length = mode < NAME_MODES ? s_lastLengths[mode] : Length{0, 0};
    return CheckName(dst, name, dstChars, mode, NameGetRuleFlags(mode), length, failedFlags, vacantChars);
}

bool NameCreate(char16_t dst[], const char16_t name[], unsigned dstChars, unsigned mode,
                uint32_t* failedFlags, unsigned* vacantChars) {
    const Length length = mode < NAME_MODES ? s_partLengths[mode] : Length{0, 0};
    // Tags take fixed flags instead of the row of the mode, so the script rule holds here in the
    // simplified mode too: "AB" fails there as a tag. A space fails the character rule in every
    // mode.
    return CheckName(dst, name, dstChars, mode, NAME_PART_RULE_FLAGS, length, failedFlags, vacantChars);
}
