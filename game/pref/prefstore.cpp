// The two stores. Local preferences are values of the program's key in the
// settings store, which replaces its file whole at every change; account
// preferences are the "Prefs" section of a profile text that the archive
// keeps as one file and commits whole. Both are outside data: every entry is
// checked, and a store that does not read is given up whole (defaults, one
// log line) rather than half trusted.
#include "game/pref/prefint.h"

#include "base/os/core/err.h"
#include "base/os/osreg.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/services/profile.h"

#include <cstring>

namespace {

// Loading walks the catalogue for one location, reads each entry by its key, checks it and writes
// it straight into the caller's state, stopping at the first damaged key. An absent entry leaves
// the state as it was, so the caller fills in the defaults before loading. On damage the load
// function resets the location, which also removes the values read before the bad one. Saving
// walks the same tables with the same keys and number formats: the local store takes value by
// value, while the account store becomes a profile, then text, then one archive file.
constexpr char16_t ESCAPE = u'%';
// Four hex digits hold any 16-bit unit, so an escape has a fixed length and needs no end mark.
constexpr unsigned ESCAPE_DIGITS = 4;
// Escaped string preferences: at most five units for each of its own.
constexpr unsigned ESCAPED_CHARS = PREF_STRING_CHARS * (ESCAPE_DIGITS + 1);
// The longest decimal, "-2147483648", takes 12 units with its terminator, and "0x" with eight
// digits takes 11.
constexpr unsigned NUMBER_CHARS = 16;
// "Window" with the ten digits of the largest 32-bit number and a terminator needs 17 units.
constexpr unsigned KEY_CHARS = 32;
// The flags first, then the four coordinates.
constexpr uint32_t WINDOW_FIELDS = 5;

// The escape sign is itself escaped, otherwise a player's own "%0041" would come back as "A". The
// decoder uses the same test to refuse raw control characters.
bool NeedsEscape(char16_t ch) {
    return ch < 0x20 || ch == 0x7f || ch == ESCAPE;
}

// The -1 also covers the terminator, which is what stops IPrefUnescapeString at an escape cut
// short by the end of the text.
int HexValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    return -1;
}

// A whole text that is one decimal number as the store writes it: nothing
// around it, and no number too large for 32 bits, which the parser would
// have saturated.
bool ParseInt(const char16_t text[], int32_t* value) {
    const char16_t* end = text;
    const int32_t parsed = StrToInt(text, &end, 10);
    if (end == text || *end)
        return false;
    // Printing the number back and comparing finds what the parser forgives: "007" prints as "7"
    // and "+5" as "5", so both are refused. "4294967296" saturates to 2147483647 and no longer
    // matches, while "2147483647" itself passes.
    char16_t canonical[NUMBER_CHARS];
    StrPrintf(canonical, NUMBER_CHARS, u"%d", parsed);
    if (StrCmp(canonical, text))
        return false;
    *value = parsed;
    return true;
}

// Takes "0x" and one to eight digits of either case. An empty text fails on its first unit, before
// the second is read, and the output is written only on success.
bool ParseHex(const char16_t text[], uint32_t* value) {
    if (text[0] != u'0' || (text[1] != u'x' && text[1] != u'X'))
        return false;
    uint32_t parsed = 0;
    unsigned digits = 0;
    for (const char16_t* cursor = text + 2; *cursor; ++cursor) {
        const int digit = HexValue(*cursor);
        // The ninth digit is refused before the shift below, which would otherwise push the top
        // four bits out unnoticed. Leading zeros count towards the eight.
        if (digit < 0 || ++digits > 8)
            return false;
        parsed = (parsed << 4) | (uint32_t)digit;
    }
    // A bare "0x" passes the loop without a digit and would otherwise read as zero.
    if (!digits)
        return false;
    *value = parsed;
    return true;
}

// Copies the bit pattern, not the number: 0x3f800000 becomes 1.0. Coordinates kept this way come
// back exactly, with no decimal rounding. Any pattern is accepted here, infinities and NaNs
// included, so the caller checks the result.
float FloatFromBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// The inverse of FloatFromBits; memcpy avoids reading a float through a pointer of another type.
uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The test comes before the narrowing to eight bits, where 256 would turn into a valid 0.
bool ReadFlag(int32_t number, uint8_t* flag) {
    if (number != 0 && number != 1)
        return false;
    *flag = (uint8_t)number;
    return true;
}

// Uses the clamp as a range test and does not repair: for VolMaster, 101 would clamp to 100,
// differs, and is damage. Values without a range come back unchanged and pass.
bool ReadValue(uint32_t pref, int32_t number, int32_t* value) {
    const PrefValueDesc& desc = g_prefValueDescs[pref];
    if (IPrefClampValue(desc, number) != number)
        return false;
    *value = number;
    return true;
}

// Stores the option's value itself, so reordering a row's options does not change what a saved
// choice means.
bool ReadEnum(uint32_t pref, int32_t number, int32_t* value) {
    if (!IPrefEnumHasOption(g_prefEnumDescs[pref], number))
        return false;
    *value = number;
    return true;
}

// The one line a damaged store gives.
void LogDamaged(const char16_t store[], const char16_t key[]) {
    LogPrint(
        1, u"Prefs: the %s preference store is damaged at \"%s\"; its preferences are back at their defaults",
        store, key);
}

// ---------------------------------------------------------------------------
// Local store

// A number of the local store: absent is no damage, another type is.
enum class LocalRead { Missing, Found, Damaged };

// Numbers are kept as unsigned 32-bit values and cast back here, so UiScale's -1 is stored as
// 0xffffffff and returns as -1.
LocalRead LocalReadNumber(HOsRegKey key, const char16_t name[], int32_t* number) {
    uint32_t dword = 0;
    if (OsRegQueryDword(key, name, &dword)) {
        *number = (int32_t)dword;
        return LocalRead::Found;
    }
    // The probe's text is dropped. A string read that succeeds means the name is in use with
    // another type; one that fails counts as no value.
    char16_t probe[2];
    return OsRegQueryString(key, name, 2, probe) ? LocalRead::Damaged : LocalRead::Missing;
}

// The buffer has the size of the longest escaped form, since the length limit applies to the
// decoded text. A number found under a string's name is damage.
LocalRead LocalReadString(HOsRegKey key, const char16_t name[], char16_t dst[]) {
    char16_t escaped[ESCAPED_CHARS];
    if (OsRegQueryString(key, name, ESCAPED_CHARS, escaped))
        return IPrefUnescapeString(escaped, dst, PREF_STRING_CHARS) ? LocalRead::Found : LocalRead::Damaged;
    uint32_t dword = 0;
    return OsRegQueryDword(key, name, &dword) ? LocalRead::Damaged : LocalRead::Missing;
}

// The first damaged key, or null when the store read whole.
const char16_t* LocalReadAll(HOsRegKey key, PrefState* state) {
    // A missing value passes both halves of the test below and keeps what the state held. Values
    // go into the state as they are read, so after a damaged key the earlier ones are already
    // overwritten and the caller has to reset the location.
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        const PrefFlagDesc& desc = g_prefFlagDescs[pref];
        int32_t number = 0;
        if (desc.location != PREF_LOCATION_LOCAL)
            continue;
        const LocalRead read = LocalReadNumber(key, desc.key, &number);
        if (read == LocalRead::Damaged ||
            (read == LocalRead::Found && !ReadFlag(number, &state->flags[pref])))
            return desc.key;
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        const PrefValueDesc& desc = g_prefValueDescs[pref];
        int32_t number = 0;
        if (desc.location != PREF_LOCATION_LOCAL)
            continue;
        const LocalRead read = LocalReadNumber(key, desc.key, &number);
        if (read == LocalRead::Damaged ||
            (read == LocalRead::Found && !ReadValue(pref, number, &state->values[pref])))
            return desc.key;
    }
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
        const PrefEnumDesc& desc = g_prefEnumDescs[pref];
        int32_t number = 0;
        if (desc.location != PREF_LOCATION_LOCAL)
            continue;
        const LocalRead read = LocalReadNumber(key, desc.key, &number);
        if (read == LocalRead::Damaged ||
            (read == LocalRead::Found && !ReadEnum(pref, number, &state->enums[pref])))
            return desc.key;
    }
    // Strings are decoded directly into the state, and a refused one may leave a partial text
    // there until the caller's reset.
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        const PrefStringDesc& desc = g_prefStringDescs[pref];
        if (desc.location == PREF_LOCATION_LOCAL &&
            LocalReadString(key, desc.key, state->strings[pref]) == LocalRead::Damaged)
            return desc.key;
    }
    return nullptr;
}

// Every change rewrites the settings store's file, so only the values that
// differ from the stored ones are written.
bool LocalWriteNumber(HOsRegKey key, const char16_t name[], uint32_t number) {
    uint32_t stored = 0;
    // The query's success matters as much as the number: a missing value leaves stored at 0, and a
    // preference of 0 must still be written the first time.
    if (OsRegQueryDword(key, name, &stored) && stored == number)
        return true;
    return OsRegSetDword(key, name, number);
}

// Compares the escaped forms, since that is what the store holds. A stored value of another type
// fails the query and goes on to the write.
bool LocalWriteString(HOsRegKey key, const char16_t name[], const char16_t text[]) {
    char16_t escaped[ESCAPED_CHARS];
    IPrefEscapeString(text, escaped, ESCAPED_CHARS);
    char16_t stored[ESCAPED_CHARS];
    if (OsRegQueryString(key, name, ESCAPED_CHARS, stored) && !StrCmp(stored, escaped))
        return true;
    return OsRegSetString(key, name, escaped);
}

bool LocalWriteAll(HOsRegKey key, const PrefState& state) {
    // The results are joined with &=, which still makes each call, so one failed write does not
    // keep the later preferences from being saved.
    bool written = true;
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        if (g_prefFlagDescs[pref].location == PREF_LOCATION_LOCAL)
            written &= LocalWriteNumber(key, g_prefFlagDescs[pref].key, state.flags[pref]);
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        if (g_prefValueDescs[pref].location == PREF_LOCATION_LOCAL)
            written &= LocalWriteNumber(key, g_prefValueDescs[pref].key, (uint32_t)state.values[pref]);
    }
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
        if (g_prefEnumDescs[pref].location == PREF_LOCATION_LOCAL)
            written &= LocalWriteNumber(key, g_prefEnumDescs[pref].key, (uint32_t)state.enums[pref]);
    }
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (g_prefStringDescs[pref].location == PREF_LOCATION_LOCAL)
            written &= LocalWriteString(key, g_prefStringDescs[pref].key, state.strings[pref]);
    }
    return written;
}

// ---------------------------------------------------------------------------
// Account profile

const char16_t* ProfileValue(HProfile profile, const char16_t key[], uint32_t index) {
    // The null default lets callers tell an absent entry from one with an empty text. The index
    // picks one value from the list under a key.
    return ProfileGetString(profile, PREF_SECTION, key, nullptr, index);
}

// One number of the profile: absent (false, *found false) is no damage.
bool ProfileReadNumber(HProfile profile, const char16_t key[], int32_t* number, bool* found) {
    const char16_t* const text = ProfileValue(profile, key, 0);
    *found = text != nullptr;
    // On true with *found false the number was not touched, so callers look at found before they
    // use it.
    return !text || ParseInt(text, number);
}

bool ProfileReadWindow(HProfile profile, uint32_t pref, PrefWindow* record) {
    char16_t key[KEY_CHARS];
    IPrefWindowKey(pref, key, KEY_CHARS);
    // The fields and the finished record are built locally, and the caller's record changes only
    // when all five are sound. A list that ends after three fields fails at index 3 and does not
    // leave half a window behind.
    uint32_t fields[WINDOW_FIELDS];
    for (uint32_t index = 0; index < WINDOW_FIELDS; ++index) {
        const char16_t* const text = ProfileValue(profile, key, index);
        if (!text)
            return index == 0 && !ProfileValue(profile, key, 1); // absent whole: the default stands
        if (!ParseHex(text, &fields[index]))
            return false;
    }
    PrefWindow read = {fields[0], {}};
    for (uint32_t index = 0; index < 4; ++index)
        read.coords[index] = FloatFromBits(fields[index + 1]);
    // Any 32 bits form a float, so a well-formed field such as 0x7fc00000 can still be a NaN; this
    // check keeps it out of the window's position.
    if (!IPrefIsWindowValid(read))
        return false;
    *record = read;
    return true;
}

bool ProfileReadKeys(HProfile profile, uint32_t keys[PREF_KEYS]) {
    // The table counts as absent only when both its first and its last entry are missing. With
    // either present, each key must be there.
    if (!ProfileValue(profile, PREF_KEYS_KEY, 0) && !ProfileValue(profile, PREF_KEYS_KEY, PREF_KEYS - 1))
        return true;
    uint32_t read[PREF_KEYS];
    for (uint32_t key = 0; key < PREF_KEYS; ++key) {
        const char16_t* const text = ProfileValue(profile, PREF_KEYS_KEY, key);
        int32_t number = 0;
        if (!text || !ParseInt(text, &number) || number < 0)
            return false;
        read[key] = (uint32_t)number;
    }
    // The entry just past the end must be missing: a longer list belongs to a different key count,
    // and its positions cannot be relied on.
    if (ProfileValue(profile, PREF_KEYS_KEY, PREF_KEYS) || !IPrefIsKeyTableValid(read))
        return false;
    // read is a true array, so sizeof gives the whole table; keys is a pointer here. Copying last
    // keeps a refused table out of the state.
    memcpy(keys, read, sizeof(read));
    return true;
}

// Section names are compared without regard to case. The loop runs to the end of the enumeration
// even after a match, and the handle is closed on the single way out.
bool ProfileHasSection(HProfile profile) {
    const HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    bool found = false;
    while (const char16_t* const name = ProfileSectionEnumNext(sections)) {
        if (!StrCmpI(name, PREF_SECTION))
            found = true;
    }
    HandleClose((HHandle)sections);
    return found;
}

// The first damaged key, or null when the profile read whole.
const char16_t* ProfileReadAll(HProfile profile, PrefState* state) {
    // Without this check a text with no such section would look like a store where each entry is
    // merely absent, and would load as sound.
    if (!ProfileHasSection(profile))
        return PREF_SECTION;
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        const PrefFlagDesc& desc = g_prefFlagDescs[pref];
        int32_t number = 0;
        bool found = false;
        if (desc.location != PREF_LOCATION_ACCOUNT)
            continue;
        // The order in this condition matters: ProfileReadNumber sets number and found, and the
        // right side reads them only after it has succeeded.
        if (!ProfileReadNumber(profile, desc.key, &number, &found) ||
            (found && !ReadFlag(number, &state->flags[pref])))
            return desc.key;
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        const PrefValueDesc& desc = g_prefValueDescs[pref];
        int32_t number = 0;
        bool found = false;
        if (desc.location != PREF_LOCATION_ACCOUNT)
            continue;
        if (!ProfileReadNumber(profile, desc.key, &number, &found) ||
            (found && !ReadValue(pref, number, &state->values[pref])))
            return desc.key;
    }
    // Each enum row is local at present, so this loop skips them all; a row moved to the account
    // location would be read here without further change.
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
        const PrefEnumDesc& desc = g_prefEnumDescs[pref];
        int32_t number = 0;
        bool found = false;
        if (desc.location != PREF_LOCATION_ACCOUNT)
            continue;
        if (!ProfileReadNumber(profile, desc.key, &number, &found) ||
            (found && !ReadEnum(pref, number, &state->enums[pref])))
            return desc.key;
    }
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        const PrefStringDesc& desc = g_prefStringDescs[pref];
        if (desc.location != PREF_LOCATION_ACCOUNT)
            continue;
        const char16_t* const text = ProfileValue(profile, desc.key, 0);
        if (text && !IPrefUnescapeString(text, state->strings[pref], PREF_STRING_CHARS))
            return desc.key;
    }
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        // The log gets a fixed name because the numbered key lives in ProfileReadWindow's own
        // buffer, which is gone by now. The returned pointers are all static texts.
        if (!ProfileReadWindow(profile, pref, &state->windows[pref]))
            return u"Window";
    }
    return ProfileReadKeys(profile, state->keys) ? nullptr : PREF_KEYS_KEY;
}

void ProfileSetNumber(HProfile profile, const char16_t key[], int32_t number, uint32_t index) {
    char16_t text[NUMBER_CHARS];
    StrPrintf(text, NUMBER_CHARS, u"%d", number);
    ProfileSetString(profile, PREF_SECTION, key, text, index);
}

// Pads to eight digits, so 1 becomes "0x00000001", within the limit ParseHex sets.
void ProfileSetHex(HProfile profile, const char16_t key[], uint32_t number, uint32_t index) {
    char16_t text[NUMBER_CHARS];
    StrPrintf(text, NUMBER_CHARS, u"0x%08x", number);
    ProfileSetString(profile, PREF_SECTION, key, text, index);
}

// Defaults are written out too, so a later change of a default does not reach players whose
// profile is already saved. Windows and keys need no location test, as both belong to the account
// as a whole.
void ProfileWriteAll(HProfile profile, const PrefState& state) {
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        if (g_prefFlagDescs[pref].location == PREF_LOCATION_ACCOUNT)
            ProfileSetNumber(profile, g_prefFlagDescs[pref].key, state.flags[pref], 0);
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        if (g_prefValueDescs[pref].location == PREF_LOCATION_ACCOUNT)
            ProfileSetNumber(profile, g_prefValueDescs[pref].key, state.values[pref], 0);
    }
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
        if (g_prefEnumDescs[pref].location == PREF_LOCATION_ACCOUNT)
            ProfileSetNumber(profile, g_prefEnumDescs[pref].key, state.enums[pref], 0);
    }
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (g_prefStringDescs[pref].location != PREF_LOCATION_ACCOUNT)
            continue;
        char16_t escaped[ESCAPED_CHARS];
        IPrefEscapeString(state.strings[pref], escaped, ESCAPED_CHARS);
        ProfileSetString(profile, PREF_SECTION, g_prefStringDescs[pref].key, escaped, 0);
    }
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        char16_t key[KEY_CHARS];
        IPrefWindowKey(pref, key, KEY_CHARS);
        const PrefWindow& record = state.windows[pref];
        ProfileSetHex(profile, key, record.flags, 0);
        // Index 0 holds the flags, so coordinate 0 goes to index 1 and coordinate 3 to index 4, as
        // ProfileReadWindow expects.
        for (uint32_t index = 0; index < 4; ++index)
            ProfileSetHex(profile, key, FloatBits(record.coords[index]), index + 1);
    }
    // Fills indices 0 to PREF_KEYS - 1 without a gap, which is exactly the length ProfileReadKeys
    // insists on.
    for (uint32_t key = 0; key < PREF_KEYS; ++key)
        ProfileSetNumber(profile, PREF_KEYS_KEY, (int32_t)state.keys[key], key);
}

} // namespace

// ---------------------------------------------------------------------------
// Strings

void IPrefEscapeString(const char16_t text[], char16_t dst[], unsigned dstChars) {
    ASSERT(dstChars >= ESCAPED_CHARS);
    unsigned out = 0;
    // Goes on only while a full escape and the terminator still fit, so an escape is never split.
    // With the asserted size, a string of PREF_STRING_CHARS - 1 units that all need escaping is
    // still written whole.
    for (const char16_t* cursor = text; *cursor && out + ESCAPE_DIGITS + 1 < dstChars; ++cursor) {
        if (!NeedsEscape(*cursor)) {
            dst[out++] = *cursor;
            continue;
        }
        dst[out++] = ESCAPE;
        // Shifts of 12, 8, 4 and 0 take the digits from the top, so '%' (0x25) becomes "%0025".
        for (unsigned digit = 0; digit < ESCAPE_DIGITS; ++digit)
            dst[out++] = (char16_t)StrHexDigit(*cursor >> (4 * (ESCAPE_DIGITS - 1 - digit)));
    }
    dst[out] = 0;
}

// The result is complete and terminated only on true; after false, dst may hold a partial text
// without a terminator. Escapes for ordinary characters are accepted, so "%0041" gives "A".
bool IPrefUnescapeString(const char16_t text[], char16_t dst[], unsigned dstChars) {
    ASSERT(dstChars);
    unsigned out = 0;
    for (const char16_t* cursor = text; *cursor; ++cursor) {
        char16_t ch = *cursor;
        if (NeedsEscape(ch) && ch != ESCAPE)
            return false;
        if (ch == ESCAPE) {
            uint32_t code = 0;
            for (unsigned digit = 0; digit < ESCAPE_DIGITS; ++digit) {
                // The cursor moves before each read and stops at the first bad digit. In "%00" the
                // third read meets the terminator and fails, so the loop never runs past the text.
                const int value = HexValue(*++cursor);
                if (value < 0)
                    return false;
                code = (code << 4) | (uint32_t)value;
            }
            ch = (char16_t)code;
            // An escaped zero would end the string early and hide whatever follows it.
            if (!ch)
                return false;
        }
        // Keeps one unit for the terminator: with dstChars at 4, three units fit and a fourth is
        // refused. A text that is too long is damage and is not cut.
        if (out + 1 >= dstChars)
            return false;
        dst[out++] = ch;
    }
    dst[out] = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Local

bool IPrefLocalLoad(PrefState* state) {
    const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, PREF_LOCAL_KEY, OS_REG_ACCESS_READ);
    // A key that does not open is taken as a store not yet written, and the state keeps the
    // defaults the caller put there.
    if (!key)
        return true;
    // The name points into the catalogue, so it is still good after the key is closed.
    const char16_t* const damaged = LocalReadAll(key, state);
    OsRegCloseKey(key);
    if (!damaged)
        return true;
    // Discards what was read before the damaged key; preferences of the other locations stay as
    // they are.
    IPrefSetLocationDefaults(state, PREF_LOCATION_LOCAL);
    LogDamaged(u"local", damaged);
    return false;
}

bool IPrefLocalSave(const PrefState& state) {
    const HOsRegKey key = OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, PREF_LOCAL_KEY, OS_REG_ACCESS_ALL);
    if (!key) {
        LogPrintA(1, "Prefs: the local preference store cannot be written");
        return false;
    }
    const bool written = LocalWriteAll(key, state);
    OsRegCloseKey(key);
    // Values written before or after the failed one stay in the store, and the next save writes
    // those that still differ.
    if (!written)
        LogPrintA(1, "Prefs: the local preferences were not all saved");
    return written;
}

// ---------------------------------------------------------------------------
// Account

bool IPrefAccountToText(const PrefState& state, TArray<char16_t>* text) {
    const HProfile profile = ProfileCreate();
    ProfileWriteAll(profile, state);
    const bool made = ProfileSaveText(profile, text);
    HandleClose((HHandle)profile);
    return made;
}

bool IPrefAccountFromText(const char16_t text[], uint32_t chars, PrefState* state) {
    const HProfile profile = ProfileCreate();
    ProfileLoadText(profile, text, chars);
    // The state is reset before the profile is closed, but the name does not depend on the
    // profile: it is a static text from the catalogue or this module.
    const char16_t* const damaged = ProfileReadAll(profile, state);
    if (damaged) {
        IPrefSetLocationDefaults(state, PREF_LOCATION_ACCOUNT);
        LogDamaged(u"account", damaged);
    }
    HandleClose((HHandle)profile);
    return !damaged;
}

bool IPrefAccountLoad(HArchive archive, PrefState* state) {
    // An account that has never saved has no such file; the state is left as it is and the load
    // succeeds.
    if (!FileExistsId(archive, PREF_ACCOUNT_FILE_ID, 0))
        return true;
    const HFile file = FileOpenStream(archive, PREF_ACCOUNT_FILE_ID, 0, FILE_OPEN_READ, nullptr);
    // The file is known to exist, so failing to open it is damage and not a first run. No key has
    // been read yet, so the log names the section.
    if (!file) {
        IPrefSetLocationDefaults(state, PREF_LOCATION_ACCOUNT);
        LogDamaged(u"account", PREF_SECTION);
        return false;
    }
    uint32_t bytes = 0;
    const void* const content = FileLock(file, &bytes);
    TArray<char16_t> text;
    // The text is decoded into its own array while the content is locked, as nothing may read the
    // content after the unlock.
    if (bytes)
        FileDecodeText(content, bytes, &text);
    FileUnlock(file, content);
    FileClose(file);
    // Tested after the unlock and close, so both outcomes release the file.
    if (!bytes) {
        // A stream that exists but gives nothing failed its check.
        IPrefSetLocationDefaults(state, PREF_LOCATION_ACCOUNT);
        LogDamaged(u"account", PREF_SECTION);
        return false;
    }
    return IPrefAccountFromText(text.Data(), text.Count(), state);
}

bool IPrefAccountSave(HArchive archive, const PrefState& state) {
    TArray<char16_t> text;
    // The text is complete before the file is opened for writing, so a failure here leaves the
    // stored preferences untouched.
    if (!IPrefAccountToText(state, &text)) {
        LogPrintA(1, "Prefs: the account preferences cannot be written as text");
        return false;
    }
    const HFile file = FileOpenStream(archive, PREF_ACCOUNT_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        LogPrintA(1, "Prefs: the account preference file cannot be opened for writing");
        return false;
    }
    // The length is in bytes, two for each unit of the text.
    FileWrite(file, text.Data(), (uint32_t)text.Bytes());
    FileClose(file);
    // Success is judged here, after the file is closed: until the archive reports the commit, the
    // preferences do not count as saved.
    if (FileWaitCommitted(archive))
        return true;
    LogPrintA(1, "Prefs: the account preferences were not committed to the archive");
    return false;
}
