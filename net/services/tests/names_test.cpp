/*
 * Tests the checks applied to text a player types: e-mail addresses, passwords, white space, and
 * character names, guild names and guild tags in several scripts. The validators return a verdict
 * and also write a copy of the text in which offending characters become "#", so most tables pair
 * an input with both. The name tests come in two kinds: fixed tables of examples, and loops that
 * compare the lengths and rules reported for a mode with those the validator enforces. The loops
 * build their names from a few letters per script, so they follow a change of limits without being
 * edited.
 */
#include <gtest/gtest.h>

#include "net/services/names.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Makes text readable in a failure message. Printable ASCII stays as it is and every other UTF-16
// unit becomes a backslash, "u" and four hex digits, so U+00EB is written with the digits 00EB. A
// character outside the basic plane shows as its two surrogates.
std::u16string Hex(const std::u16string& text) {
    std::u16string out;
    for (const char16_t ch : text) {
        if (ch >= 0x20 && ch < 0x7F) {
            out += ch;
        } else {
            static const char16_t s_digits[] = u"0123456789ABCDEF";
            out += u"\\u";
            // Shifts of 12, 8, 4 and 0 give the four digits from the highest down, leading zeros
            // included.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += s_digits[(ch >> shift) & 15];
        }
    }
    return out;
}

// The cast to char loses nothing, because Hex has already turned all units outside printable ASCII
// into escapes.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t ch : Hex(text))
        out += (char)ch;
    return out;
}

// Copies the getter's array into a vector, so that a comparison covers the length and the order as
// well as the values.
std::vector<unsigned> Modes(const unsigned* (*get)(int32_t, unsigned*), int32_t region) {
    unsigned count = 0;
    const unsigned* modes = get(region, &count);
    return std::vector<unsigned>(modes, modes + count);
}

} // namespace

TEST(NameEmail, ValidatesAddressForms) {
    struct Case {
        const char16_t* text;
        unsigned maxChars;
        uint32_t flags;
        int result;
        const char16_t* copy;
    };
    const uint32_t account = NAME_EMAIL_SHORT | NAME_EMAIL_ACCOUNT;
    static const Case kCases[] = {
        // Lower-cased first; the form "*@*.*".
        {u"Player@Example.COM", 64, 0, NAME_EMAIL_OK, u"player@example.com"},
        {u"a+tag_1-x@b.c", 64, 0, NAME_EMAIL_OK, u"a+tag_1-x@b.c"},
        {u"a@b.c.d9", 64, 0, NAME_EMAIL_OK, u"a@b.c.d9"},
        {u".a@b.c", 64, 0, NAME_EMAIL_OK, u".a@b.c"},
        // Incomplete: no "@", nothing before it, no dot after it, a last
        // character that is no letter or digit.
        {u"", 64, 0, NAME_EMAIL_INCOMPLETE, u""},
        {u"player", 64, 0, NAME_EMAIL_INCOMPLETE, u"player"},
        {u"player.name", 64, 0, NAME_EMAIL_INCOMPLETE, u"player.name"},
        {u"@example.com", 64, 0, NAME_EMAIL_INCOMPLETE, u"@example.com"},
        {u"player@example", 64, 0, NAME_EMAIL_INCOMPLETE, u"player@example"},
        {u"player@", 64, NAME_EMAIL_SHORT, NAME_EMAIL_INCOMPLETE, u"player@"},
        {u"player@example.", 64, 0, NAME_EMAIL_INCOMPLETE, u"player@example."},
        {u"player@example.com-", 64, 0, NAME_EMAIL_INCOMPLETE, u"player@example.com-"},
        {u"player@example.com_", 64, 0, NAME_EMAIL_INCOMPLETE, u"player@example.com_"},
        // Flag 2: "*@*" is enough.
        {u"player@example", 64, NAME_EMAIL_SHORT, NAME_EMAIL_OK, u"player@example"},
        {u"player", 64, NAME_EMAIL_SHORT, NAME_EMAIL_INCOMPLETE, u"player"},
        // Invalid characters, and characters where they may not stand.
        {u"pl ayer@x.com", 64, 0, NAME_EMAIL_INVALID_CHAR, u"pl#ayer@x.com"},
        {u"\u00c4b@x.com", 64, 0, NAME_EMAIL_INVALID_CHAR, u"#b@x.com"},
        {u"a@b+c.com", 64, 0, NAME_EMAIL_INVALID_CHAR, u"a@b#c.com"},
        {u"a..b@c.com", 64, 0, NAME_EMAIL_INVALID_CHAR, u"a.#b@c.com"},
        {u"a.@b.com", 64, 0, NAME_EMAIL_INVALID_CHAR, u"a.#b.com"},
        {u"a@.b.com", 64, 0, NAME_EMAIL_INVALID_CHAR, u"a@#b.com"},
        {u"a@@b.com", 64, 0, NAME_EMAIL_INVALID_CHAR, u"a@#b.com"},
        {u"a@b@c.com", 64, 0, NAME_EMAIL_INVALID_CHAR, u"a@b#c.com"},
        {u"a@b.c+", 64, 0, NAME_EMAIL_INVALID_CHAR, u"a@b.c#"},
        // An invalid character outranks an incomplete form.
        {u"a b", 64, 0, NAME_EMAIL_INVALID_CHAR, u"a#b"},
        // Flag 4: ";" and the backslash, which stands for the "@".
        {u"a;b@c.com", 64, 0, NAME_EMAIL_INVALID_CHAR, u"a#b@c.com"},
        {u"a;b@c.com", 64, NAME_EMAIL_ACCOUNT, NAME_EMAIL_OK, u"a;b@c.com"},
        {u"Domain\\User", 64, account, NAME_EMAIL_OK, u"domain\\user"},
        {u"domain\\user", 64, NAME_EMAIL_ACCOUNT, NAME_EMAIL_INCOMPLETE, u"domain\\user"},
        {u"domain\\user", 64, NAME_EMAIL_SHORT, NAME_EMAIL_INVALID_CHAR, u"domain#user"},
        {u"dom\\user@x.com", 64, account, NAME_EMAIL_INVALID_CHAR, u"dom\\user#x.com"},
        {u"a\\.b", 64, account, NAME_EMAIL_INVALID_CHAR, u"a\\#b"},
        {u"a+b\\c", 64, account, NAME_EMAIL_OK, u"a+b\\c"},
        {u"a\\b+c", 64, account, NAME_EMAIL_INVALID_CHAR, u"a\\b#c"},
        // Too long: the text must be shorter than the maximum; the copy is
        // cut and still marked.
        {u"abcdefgh@x.com", 15, 0, NAME_EMAIL_OK, u"abcdefgh@x.com"},
        {u"abcdefgh@x.com", 14, 0, NAME_EMAIL_TOO_LONG, u"abcdefgh@x.co"},
        {u"ab defgh@x.com", 14, 0, NAME_EMAIL_TOO_LONG, u"ab#defgh@x.co"},
        {u"a", 1, 0, NAME_EMAIL_TOO_LONG, u""},
    };
    for (const Case& c : kCases) {
        // The validator is told no size other than maxChars, so this buffer must hold at least the
        // largest maxChars in the table, which is 64.
        char16_t copy[64];
        EXPECT_EQ(c.result, NameValidateEmail(copy, c.text, c.maxChars, c.flags))
            << Narrow(c.text) << " flags " << c.flags;
        EXPECT_EQ(std::u16string(c.copy), std::u16string(copy)) << Narrow(c.text) << " flags " << c.flags;
    }
}

TEST(NameEmail, CharacterSet) {
    struct Case {
        char16_t ch;
        bool plain;   // flags 0
        bool account; // NAME_EMAIL_ACCOUNT
    };
    static const Case kCases[] = {
        {u'a', true, true},        {u'Z', true, true},        {u'0', true, true},
        {u'9', true, true},        {u'+', true, true},        {u'-', true, true},
        {u'.', true, true},        {u'@', true, true},        {u'_', true, true},
        {u';', false, true},       {u'\\', false, true},      {u' ', false, false},
        {u'#', false, false},      {u'/', false, false},      {u'!', false, false},
        {u'\u00e9', false, false}, {u'\u00c9', false, false}, {u'\uff41', false, false},
        {u'\0', false, false},
    };
    for (const Case& c : kCases) {
        // The cast makes a failure print the character's number, which also works for the
        // terminator and for characters a console cannot show.
        EXPECT_EQ(c.plain, NameIsEmailChar(c.ch, 0)) << (unsigned)c.ch;
        // NAME_EMAIL_SHORT loosens the form of an address, not its characters, so the answer must
        // equal the one for no flags.
        EXPECT_EQ(c.plain, NameIsEmailChar(c.ch, NAME_EMAIL_SHORT)) << (unsigned)c.ch;
        EXPECT_EQ(c.account, NameIsEmailChar(c.ch, NAME_EMAIL_ACCOUNT)) << (unsigned)c.ch;
    }
    // The account edit marks exactly what the validator refuses: a single
    // character is marked in the validator's copy unless the set holds it.
    for (const uint32_t flags : {0u, (uint32_t)NAME_EMAIL_ACCOUNT}) {
        // Starts at 1 because 0 would make the text empty and leave nothing to mark. The counter
        // is wider than char16_t: a 16-bit one would wrap from 0xFFFF to 0 and never end the loop.
        for (unsigned ch = 1; ch <= 0xFFFF; ++ch) {
            const char16_t text[] = {(char16_t)ch, 0};
            char16_t copy[4];
            // The result is ignored, since one character is no complete address. A limit of 4
            // leaves room for it and the terminator, so its length cannot be the reason for a
            // mark.
            NameValidateEmail(copy, text, 4, flags);
            // "#" itself fits the comparison: it is outside the set, so it is marked with the same
            // character it already was. ASSERT stops at the first mismatch instead of printing one
            // for each of the remaining code units.
            ASSERT_EQ(NameIsEmailChar((char16_t)ch, flags), copy[0] != u'#') << ch << " flags " << flags;
        }
    }
}

TEST(NamePassword, NeedsMoreThanSixCharacters) {
    EXPECT_FALSE(NameIsPasswordValid(u""));
    EXPECT_FALSE(NameIsPasswordValid(u"abcdef"));
    EXPECT_TRUE(NameIsPasswordValid(u"abcdefg"));
    // Seven Hangul syllables are seven UTF-16 units, one more than the refused "abcdef", so a
    // password needs no Latin letter or digit.
    EXPECT_TRUE(NameIsPasswordValid(u"\ud55c\uad6d\uc5b4\ube44\ubc00\ubc88\ud638"));
}

TEST(NameSpaces, CollapsesAndTrims) {
    struct Case {
        const char16_t* text;
        const char16_t* normalised;
    };
    // A run of white space of any kind becomes one plain space, and runs at either end vanish: the
    // tab, line breaks and form feed around "Rurik" and "Stone" leave a single space between them.
    // The no-break space U+00A0 and the ideographic space U+3000 count as white space too.
    static const Case kCases[] = {
        {u"", u""},
        {u"   ", u""},
        {u"Rurik", u"Rurik"},
        {u"  Rurik   Stone  ", u"Rurik Stone"},
        {u"\tRurik\r\n\vStone\f", u"Rurik Stone"},
        {u"Rurik\u00a0\u3000Stone\u3000", u"Rurik Stone"},
        {u"a b  c   d", u"a b c d"},
        // Only white space folds; other separators stay.
        {u"a_ b", u"a_ b"},
    };
    for (const Case& c : kCases) {
        char16_t text[64];
        std::u16string(c.text).copy(text, 63);
        // copy() writes no terminator, so it is added here. The index is the full length of the
        // row's text, which must therefore stay at 63 characters or fewer to fit the buffer.
        text[std::u16string(c.text).size()] = 0;
        // Works in place and gets no length, so the terminator is all that tells it where the text
        // ends.
        NameNormalizeSpaces(text);
        EXPECT_EQ(std::u16string(c.normalised), std::u16string(text)) << Narrow(c.text);
    }
}

TEST(NameModes, ByHomeRegion) {
    struct Case {
        int32_t region;
        std::vector<unsigned> names;
        std::vector<unsigned> tags;
    };
    // The two lists hold the same modes in different order: names put the region's own script
    // first, tags put Latin first. Region 1 gives Korean then Latin for names, and Latin then
    // Korean for tags. Regions 0 and 2 have Latin alone, and 5 and 6 share simplified Chinese.
    const Case cases[] = {
        {0, {NAME_MODE_LATIN}, {NAME_MODE_LATIN}},
        {1, {NAME_MODE_KOREAN, NAME_MODE_LATIN}, {NAME_MODE_LATIN, NAME_MODE_KOREAN}},
        {2, {NAME_MODE_LATIN}, {NAME_MODE_LATIN}},
        {3, {NAME_MODE_TRADITIONAL, NAME_MODE_LATIN}, {NAME_MODE_LATIN, NAME_MODE_TRADITIONAL}},
        {4, {NAME_MODE_JAPANESE, NAME_MODE_LATIN}, {NAME_MODE_LATIN, NAME_MODE_JAPANESE}},
        {5, {NAME_MODE_SIMPLIFIED, NAME_MODE_LATIN}, {NAME_MODE_LATIN, NAME_MODE_SIMPLIFIED}},
        {6, {NAME_MODE_SIMPLIFIED, NAME_MODE_LATIN}, {NAME_MODE_LATIN, NAME_MODE_SIMPLIFIED}},
        // Regions of 7 or more, and the negative ones, count as 0.
        {7, {NAME_MODE_LATIN}, {NAME_MODE_LATIN}},
        {1000, {NAME_MODE_LATIN}, {NAME_MODE_LATIN}},
        {-2, {NAME_MODE_LATIN}, {NAME_MODE_LATIN}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.names, Modes(NameGetModes, c.region)) << c.region;
        EXPECT_EQ(c.tags, Modes(NameGetModeTexts, c.region)) << c.region;
    }
}

namespace {

using Validator = bool (*)(char16_t[], const char16_t[], unsigned, unsigned, uint32_t*, unsigned*);
using LengthGetter = void (*)(unsigned, unsigned*, unsigned*);

// The three name creators: character names, guild names, guild tags; each
// with the lengths it reports for a mode and the rules it applies.
struct Creator {
    Validator validate;
    LengthGetter length;
    // A function and not a plain value, because the rules of character and guild names depend on
    // the mode. Tags have one set for all modes, which the lambda below returns whatever it is
    // given.
    uint32_t (*ruleFlags)(unsigned mode);
};
// The row number is the creator number in the tests below: it selects the row of the expected
// rules and matches the order of kValidators. Each validator must stand beside its own length
// getter, and the function names do not show the pairing: NameCreateFirst goes with
// NameGetLastLength.
const Creator kCreators[] = {
    {NameValidate, NameGetFirstLength, NameGetRuleFlags},
    {NameCreateFirst, NameGetLastLength, NameGetRuleFlags},
    {NameCreate, NameGetPartLength, [](unsigned) { return NAME_PART_RULE_FLAGS; }},
};

// Two letters of each mode's own script, in mode order.
const char16_t kLetters[NAME_MODES][2] = {
    {u'a', u'b'},           {u'\uac00', u'\ub098'}, {u'\u3042', u'\u3044'},
    {u'\u5929', u'\u4e0b'}, {u'\u5929', u'\u4e0b'},
};

// A word of the mode's letters that repeats none: "abab...".
std::u16string Word(unsigned mode, unsigned chars) {
    std::u16string word;
    for (unsigned i = 0; i < chars; ++i)
        word += kLetters[mode][i % 2];
    return word;
}

// Returns just the mask of broken rules. The marked copy is thrown away, and the null last
// argument shows that the count of free characters may be left out.
uint32_t Failed(const Creator& creator, unsigned mode, const std::u16string& name) {
    char16_t copy[NAME_CHARS];
    uint32_t failed = 0;
    creator.validate(copy, name.c_str(), NAME_CHARS, mode, &failed, nullptr);
    return failed;
}

} // namespace

// The lengths a creator shows for a mode are the ones its validator holds
// names to.
TEST(NameModes, ReportedLengthsAreTheEnforcedOnes) {
    for (unsigned c = 0; c < std::size(kCreators); ++c) {
        for (unsigned mode = 0; mode < NAME_MODES; ++mode) {
            SCOPED_TRACE(testing::Message() << "creator " << c << " mode " << mode);
            unsigned minChars = 0;
            unsigned maxChars = 0;
            kCreators[c].length(mode, &minChars, &maxChars);
            // These three conditions hold up the checks below. With a minimum of at least 2, the
            // word one letter too short is not empty; an empty name would break the script rule as
            // well. With a maximum below NAME_CHARS - 1, the word one letter too long still fits
            // the copy with its terminator.
            ASSERT_LE(2u, minChars);
            ASSERT_LT(minChars, maxChars);
            ASSERT_LT(maxChars, NAME_CHARS - 1);
            EXPECT_EQ(0u, Failed(kCreators[c], mode, Word(mode, minChars)));
            EXPECT_EQ(0u, Failed(kCreators[c], mode, Word(mode, maxChars)));
            // Compared for equality, not tested for a bit: a word that is one letter off must
            // break the length rule and no other.
            EXPECT_EQ(NAME_RULE_MIN_LENGTH, Failed(kCreators[c], mode, Word(mode, minChars - 1)));
            EXPECT_EQ(NAME_RULE_MAX_LENGTH, Failed(kCreators[c], mode, Word(mode, maxChars + 1)));
        }
        // No mode: no lengths, no rules; either output may be left out.
        for (const unsigned mode : {(unsigned)NAME_MODES, 6u, 0xFFFFFFFFu}) {
            // 99 is no expected answer, so reading 0 afterwards proves that the getter wrote the
            // outputs and did not merely return early.
            unsigned minChars = 99;
            unsigned maxChars = 99;
            kCreators[c].length(mode, &minChars, &maxChars);
            EXPECT_EQ(0u, minChars) << mode;
            EXPECT_EQ(0u, maxChars) << mode;
            kCreators[c].length(mode, nullptr, nullptr);
        }
    }
    EXPECT_EQ(0u, NameGetRuleFlags(NAME_MODES));
}

// The rule flags a creator reports for a mode (one check line each on its
// screen) are exactly the rules that a name breaking each of them fails.
// Which scripts have which rules is what players see: Japanese names take no
// spaces and may repeat a kana, may not open with a follower; simplified
// Chinese names may be Latin alone; tags never take spaces.
TEST(NameModes, ReportedRulesAreTheEnforcedOnes) {
    // The first-character rule is left out, as it applies to Japanese character and guild names
    // alone and is added in those two entries.
    const uint32_t all = NAME_RULE_MAX_LENGTH | NAME_RULE_MIN_LENGTH | NAME_RULE_SPACES | NAME_RULE_CHARS |
                         NAME_RULE_SCRIPT | NAME_RULE_REPEAT;
    // Rows are creators and columns are modes in numeric order. A missing spaces flag does not
    // mean that spaces are allowed: in tags and Japanese names a space counts as an invalid
    // character instead.
    const uint32_t expected[3][NAME_MODES] = {
        {all, all, (all & ~(NAME_RULE_SPACES | NAME_RULE_REPEAT)) | NAME_RULE_FIRST_CHAR, all,
         all & ~(NAME_RULE_SCRIPT | NAME_RULE_REPEAT)},
        {all, all, (all & ~(NAME_RULE_SPACES | NAME_RULE_REPEAT)) | NAME_RULE_FIRST_CHAR, all,
         all & ~(NAME_RULE_SCRIPT | NAME_RULE_REPEAT)},
        {all & ~NAME_RULE_SPACES, all & ~NAME_RULE_SPACES, all & ~NAME_RULE_SPACES, all & ~NAME_RULE_SPACES,
         all & ~NAME_RULE_SPACES},
    };
    for (unsigned c = 0; c < std::size(kCreators); ++c) {
        for (unsigned mode = 0; mode < NAME_MODES; ++mode) {
            SCOPED_TRACE(testing::Message() << "creator " << c << " mode " << mode);
            unsigned minChars = 0;
            kCreators[c].length(mode, &minChars, nullptr);
            const std::u16string word = Word(mode, minChars);
            const char16_t a = kLetters[mode][0];
            // Each probe is built to break its own rule, though it may break others as well. The
            // repeat probe puts three equal letters in front of the rest of the word. A tag word
            // can have just two letters, where substr(3) would throw, so min() lowers the start to
            // 2 and the rest is empty.
            const struct {
                uint32_t rule;
                std::u16string name;
            } probes[] = {
                {NAME_RULE_MAX_LENGTH, Word(mode, NAME_CHARS - 1)},
                {NAME_RULE_MIN_LENGTH, Word(mode, 1)},
                {NAME_RULE_SPACES, u" " + word},
                {NAME_RULE_FIRST_CHAR, u"\u30fc" + word},
                {NAME_RULE_CHARS, word + u"#"},
                // Latin letters alone; in the Latin mode, no letter at all.
                {NAME_RULE_SCRIPT,
                 mode == NAME_MODE_LATIN ? std::u16string(minChars, u' ') : Word(0, minChars)},
                {NAME_RULE_REPEAT, std::u16string(3, a) + word.substr(std::min(3u, minChars))},
            };
            uint32_t enforced = 0;
            for (const auto& probe : probes)
                enforced |= Failed(kCreators[c], mode, probe.name) & probe.rule;
            // Both the enforced and the reported rules are held to the same table, so a rule that
            // changed in both places at once would still be noticed.
            EXPECT_EQ(expected[c][mode], enforced);
            EXPECT_EQ(expected[c][mode], kCreators[c].ruleFlags(mode));
        }
    }
}

namespace {

const Validator kValidators[] = {NameValidate, NameCreateFirst, NameCreate};

constexpr uint32_t MAX = NAME_RULE_MAX_LENGTH;
constexpr uint32_t MIN = NAME_RULE_MIN_LENGTH;
constexpr uint32_t SPACES = NAME_RULE_SPACES;
constexpr uint32_t FIRST = NAME_RULE_FIRST_CHAR;
constexpr uint32_t CHARS = NAME_RULE_CHARS;
constexpr uint32_t SCRIPT = NAME_RULE_SCRIPT;
constexpr uint32_t REPEAT = NAME_RULE_REPEAT;

} // namespace

TEST(NameValidate, RulesByModeAndCreator) {
    struct Case {
        unsigned creator; // 0 character names, 1 guild names, 2 guild tags
        unsigned mode;
        const char16_t* name;
        uint32_t failed;
        // Marking never changes the length or the case of the text. Rules about single characters
        // mark the offenders, and excess length marks everything past the limit. A name that is
        // too short or in the wrong script has no single culprit, so "Bob" and the Korean mode's
        // "Kim" come back unmarked.
        const char16_t* copy;
        // The characters still free: the mode's maximum less the length of the name, marked
        // characters included, and never below 0. "Rurik Stonefist" has 15 of 16, which leaves 1;
        // "Bob" leaves 13.
        unsigned vacant;
    };
    // One space between words is kept, so "Rurik  Stone" has just its second space marked, while
    // spaces at either end are all marked. The repeat rule ignores case and marks from the third
    // equal letter on: "Aaargh" becomes "Aa#rgh" and "Brrrrr" becomes "Brr###".
    static const Case kCases[] = {
        // Latin character names: 4 .. 16.
        {0, 0, u"Rurik Stonefist", 0, u"Rurik Stonefist", 1},
        {0, 0, u"Zo\u00eb Br\u00e5nd", 0, u"Zo\u00eb Br\u00e5nd", 7},
        {0, 0, u"Abcdefghijklmnop", 0, u"Abcdefghijklmnop", 0},
        {0, 0, u"Abcdefghijklmnopq", MAX, u"Abcdefghijklmnop#", 0},
        {0, 0, u"Abcdefghijklmnopqrs", MAX, u"Abcdefghijklmnop###", 0},
        {0, 0, u"Bob", MIN, u"Bob", 13},
        {0, 0, u"", MIN | SCRIPT, u"", 16},
        {0, 0, u"    ", SPACES | SCRIPT, u"####", 12},
        {0, 0, u" Rurik", SPACES, u"#Rurik", 10},
        {0, 0, u"Rurik ", SPACES, u"Rurik#", 10},
        {0, 0, u"Rurik  ", SPACES, u"Rurik##", 9},
        {0, 0, u"Rurik  Stone", SPACES, u"Rurik #Stone", 4},
        {0, 0, u"Rurik2", CHARS, u"Rurik#", 10},
        {0, 0, u"Rurik\u00d7Ox", CHARS, u"Rurik#Ox", 8},
        {0, 0, u"Rurik\tOx", CHARS, u"Rurik#Ox", 8},
        {0, 0, u"Aaargh", REPEAT, u"Aa#rgh", 10},
        {0, 0, u"Brrrrr", REPEAT, u"Brr###", 10},
        {0, 0, u"\uae40\ucca0\uc218", MIN | CHARS | SCRIPT, u"###", 13},
        // Korean: Hangul, Latin beside it, but not Latin alone.
        {0, 1, u"\uae40\ucca0\uc218", 0, u"\uae40\ucca0\uc218", 13},
        {0, 1, u"\uae40 Kim", 0, u"\uae40 Kim", 11},
        {0, 1, u"Kim", SCRIPT, u"Kim", 13},
        {0, 1, u"\uae40\uae40\uae40", REPEAT, u"\uae40\uae40#", 13},
        {0, 1, u"\uae40\ucca0\u00e9", CHARS, u"\uae40\ucca0#", 13},
        {0, 1, u"\uae40\u3131\uc218", CHARS, u"\uae40#\uc218", 13},
        // Japanese: no spaces, no repeat rule, no follower first.
        {0, 2, u"\u3084\u307e\u3060\u30bf\u30ed\u30a6", 0, u"\u3084\u307e\u3060\u30bf\u30ed\u30a6", 13},
        {0, 2, u"\u4f50\u3005\u6728", 0, u"\u4f50\u3005\u6728", 16},
        {0, 2, u"\u3042\u3042\u3042\u3042", 0, u"\u3042\u3042\u3042\u3042", 15},
        {0, 2, u"\u30fc\u3084\u307e", FIRST, u"#\u3084\u307e", 16},
        {0, 2, u"\u3063\u3084\u307e", FIRST, u"#\u3084\u307e", 16},
        {0, 2, u"\u3005\u6728\u6728", FIRST, u"#\u6728\u6728", 16},
        {0, 2, u"\u5c71\u7530 \u592a\u90ce", CHARS, u"\u5c71\u7530#\u592a\u90ce", 14},
        {0, 2, u"Taro", SCRIPT, u"Taro", 15},
        {0, 2, u"\uae40\u3084\u307e", CHARS, u"#\u3084\u307e", 16},
        // Traditional and simplified Chinese keep to their own sets.
        {0, 3, u"\u9f8d\u9a30\u5929\u4e0b", 0, u"\u9f8d\u9a30\u5929\u4e0b", 12},
        {0, 3, u"\u9f99\u817e\u5929\u4e0b", CHARS, u"##\u5929\u4e0b", 12},
        {0, 4, u"\u9f99\u817e\u5929\u4e0b", 0, u"\u9f99\u817e\u5929\u4e0b", 15},
        {0, 4, u"\u9f8d\u9a30\u5929\u4e0b", CHARS, u"##\u5929\u4e0b", 15},
        {0, 4, u"Dragon", 0, u"Dragon", 13},
        {0, 4, u"\u9f99\u9f99\u9f99", 0, u"\u9f99\u9f99\u9f99", 16},
        {0, 4, u" \u9f99\u817e", SPACES, u"#\u9f99\u817e", 16},
        // Guild names: longer limits in some modes, the same rules.
        {1, 2,
         u"\u3042\u3044\u3046\u3048\u304a\u304b\u304d\u304f\u3051\u3053\u3055\u3057\u3059\u305b\u305d"
         u"\u305f\u3061\u3064\u3066\u3068",
         0,
         u"\u3042\u3044\u3046\u3048\u304a\u304b\u304d\u304f\u3051\u3053\u3055\u3057\u3059\u305b\u305d\u305f"
         u"\u3061\u3064\u3066\u3068",
         11},
        {1, 0, u"Order of the Flame", MAX, u"Order of the Fla##", 0},
        {1, 0, u"Ord", MIN, u"Ord", 13},
        // Guild tags: 2 .. 4, no spaces, the script and repeat rules in
        // every mode, no follower rule.
        {2, 0, u"ABC", 0, u"ABC", 1},
        {2, 0, u"A", MIN, u"A", 3},
        {2, 0, u"ABCDE", MAX, u"ABCD#", 0},
        {2, 0, u"A B", CHARS, u"A#B", 1},
        {2, 0, u"AAA", REPEAT, u"AA#", 1},
        {2, 4, u"\u9f99\u817e", 0, u"\u9f99\u817e", 2},
        {2, 4, u"AB", SCRIPT, u"AB", 2},
        {2, 4, u"\u9f99\u9f99\u9f99", REPEAT, u"\u9f99\u9f99#", 1},
        {2, 2, u"\u30fc\u3042", 0, u"\u30fc\u3042", 2},
    };
    for (const Case& c : kCases) {
        char16_t copy[NAME_CHARS];
        // Neither start value is a possible answer, so the checks also prove that both outputs are
        // written when the name is valid.
        uint32_t failed = 0xFFFF;
        unsigned vacant = 0xFFFF;
        const bool valid = kValidators[c.creator](copy, c.name, NAME_CHARS, c.mode, &failed, &vacant);
        const std::string what =
            Narrow(c.name) + " creator " + std::to_string(c.creator) + " mode " + std::to_string(c.mode);
        EXPECT_EQ(c.failed, failed) << what;
        EXPECT_EQ(c.failed == 0, valid) << what;
        EXPECT_EQ(std::u16string(c.copy), std::u16string(copy)) << what;
        EXPECT_EQ(c.vacant, vacant) << what;
    }
}

// The name creator shows one check line per rule flag of the mode: a broken
// rule outside the flags would turn no line red.
TEST(NameValidate, FailsOnlyRulesOfTheMode) {
    // Names that break several rules at once or mix scripts: empty, overlong, made of followers,
    // digits and signs, a surrogate pair, an ideographic space. Which rules fail is not checked
    // here, just that none lies outside the mode's set.
    static const char16_t* const kNames[] = {
        u"",    u"  a  ",      u"Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", u"\u30fc\u30fc\u30fc",
        u"#1?", u"\U0001F600", u"\uae40 \u9f99 \u9f8d \u3042 x",          u"\u3000\u00e9\u00e9\u00e9",
    };
    for (unsigned creator = 0; creator < 3; ++creator) {
        for (unsigned mode = 0; mode < NAME_MODES; ++mode) {
            const uint32_t flags = creator == 2 ? NAME_PART_RULE_FLAGS : NameGetRuleFlags(mode);
            for (const char16_t* name : kNames) {
                char16_t copy[NAME_CHARS];
                uint32_t failed = 0;
                kValidators[creator](copy, name, NAME_CHARS, mode, &failed, nullptr);
                EXPECT_EQ(0u, failed & ~flags) << Narrow(name) << " creator " << creator << " mode " << mode;
            }
        }
    }
}

TEST(NameValidate, CopyIsCutToItsSize) {
    std::u16string mixed;
    for (unsigned i = 0; i < 40; ++i)
        mixed += i % 2 ? u'b' : u'a';
    char16_t copy[NAME_CHARS];
    uint32_t failed = 0;
    unsigned vacant = 99;
    EXPECT_FALSE(NameValidate(copy, mixed.c_str(), NAME_CHARS, NAME_MODE_LATIN, &failed, &vacant));
    EXPECT_EQ(MAX, failed);
    EXPECT_EQ(0u, vacant);
    // The Latin maximum of 16 letters stays and the next 16 are marked. Those 32 units and the
    // terminator fill the copy, and the last 8 of the 40 letters are dropped.
    EXPECT_EQ(mixed.substr(0, 16) + std::u16string(16, u'#'), std::u16string(copy));
    // A one-unit copy holds only the terminator; the verdict is the same.
    EXPECT_FALSE(NameValidate(copy, mixed.c_str(), 1, NAME_MODE_LATIN, &failed, nullptr));
    EXPECT_EQ(MAX, failed);
    EXPECT_EQ(0, copy[0]);
    // The size of the copy limits what is written, not what is judged: "abc" is a valid tag
    // although just "a" and the terminator fit. Both outputs may be null.
    EXPECT_TRUE(NameCreate(copy, u"abc", 2, NAME_MODE_LATIN, nullptr, nullptr));
    EXPECT_EQ(u"a", std::u16string(copy));
}

// The suite name ends in DeathTest so that GoogleTest runs it before the other suites. Each
// statement runs in a child process, whose error output must match the given text.
TEST(NameValidateDeathTest, RefusesModeNone) {
    char16_t copy[NAME_CHARS];
    EXPECT_DEATH(NameValidate(copy, u"Rurik", NAME_CHARS, NAME_MODES, nullptr, nullptr),
                 "Assertion: mode < NAME_MODES");
    EXPECT_DEATH(NameCreate(copy, u"Rurik", NAME_CHARS, 7, nullptr, nullptr), "Assertion: mode < NAME_MODES");
    // Mode 0 is valid, so the size is the one thing wrong: with no room at all, not even the
    // terminator could be written.
    EXPECT_DEATH(NameCreateFirst(copy, u"Rurik", 0, 0, nullptr, nullptr), "Assertion: dstChars > 0");
}
