// Preferences: the catalogue of every preference and the state behind the
// public calls, shared by the module's files.
#pragma once

#include "game/pref/pref.h"

#include <cstdint>

// Catalogue ---------------------------------------------------------------------

struct PrefFlagDesc {
    const char16_t* key;
    PREF_LOCATION location;
    uint32_t defaultValue;
};

// Values without a range are stored as given.
struct PrefValueDesc {
    const char16_t* key;
    PREF_LOCATION location;
    int32_t defaultValue;
    bool clamped;
    int32_t minValue;
    int32_t maxValue;
};

constexpr uint32_t PREF_ENUM_MAX_OPTIONS = 8;

struct PrefEnumDesc {
    const char16_t* key;
    PREF_LOCATION location;
    int32_t defaultValue;
    uint32_t optionCount;
    int32_t options[PREF_ENUM_MAX_OPTIONS];
};

struct PrefStringDesc {
    const char16_t* key;
    PREF_LOCATION location;
};

extern const PrefFlagDesc g_prefFlagDescs[PREF_FLAGS];
extern const PrefValueDesc g_prefValueDescs[PREF_VALUES];
extern const PrefEnumDesc g_prefEnumDescs[PREF_ENUMS];
extern const PrefStringDesc g_prefStringDescs[PREF_STRINGS];

// Window records and the key table live in the account's store.
constexpr PREF_LOCATION PREF_WINDOW_LOCATION = PREF_LOCATION_ACCOUNT;
constexpr PREF_LOCATION PREF_KEYS_LOCATION = PREF_LOCATION_ACCOUNT;
constexpr const char16_t PREF_KEYS_KEY[] = u"Keys";
// The account profile's section.
constexpr const char16_t PREF_SECTION[] = u"Prefs";
// The local store's registry key, under the current user.
constexpr const char16_t PREF_LOCAL_KEY[] = u"Software\\Kestrune\\Prefs";

// Window preferences shown until the player hides them: the interface's
// fixed panels.
constexpr uint32_t PREF_WINDOWS_VISIBLE_BY_DEFAULT = 35;

// The window preference's key ("Window<n>").
void IPrefWindowKey(uint32_t pref, char16_t key[], unsigned keyChars);
PrefWindow IPrefWindowDefault(uint32_t pref);
// Known flag bits and finite coordinates: what the store can read back.
bool IPrefIsWindowValid(const PrefWindow& record);
void IPrefKeysDefault(uint32_t keys[PREF_KEYS]);
// Every entry a key code or a key command.
bool IPrefIsKeyTableValid(const uint32_t keys[PREF_KEYS]);
bool IPrefEnumHasOption(const PrefEnumDesc& desc, int32_t value);
int32_t IPrefClampValue(const PrefValueDesc& desc, int32_t value);

// State -------------------------------------------------------------------------

struct PrefState {
    uint8_t flags[PREF_FLAGS];
    int32_t values[PREF_VALUES];
    int32_t enums[PREF_ENUMS];
    char16_t strings[PREF_STRINGS][PREF_STRING_CHARS];
    PrefWindow windows[PREF_WINDOWS];
    uint32_t keys[PREF_KEYS];
};

PrefState& IPrefState();
// Every preference at its default.
void IPrefSetDefaults(PrefState* state);
// Defaults for one location only.
void IPrefSetLocationDefaults(PrefState* state, PREF_LOCATION location);

// Stores with changes not yet saved.
void IPrefMarkDirty(PREF_LOCATION location);
bool IPrefIsDirty(PREF_LOCATION location);
void IPrefClearDirty(PREF_LOCATION location);

// Strings are stored with "%XXXX" escapes for the characters that no store
// line may hold (controls, '%'); the decoder refuses a bad escape.
void IPrefEscapeString(const char16_t text[], char16_t dst[], unsigned dstChars);
bool IPrefUnescapeString(const char16_t text[], char16_t dst[], unsigned dstChars);

// Stores ------------------------------------------------------------------------

// Load into state; false when the store was damaged (its location is then
// at its defaults and one line was logged). A missing store is no damage.
bool IPrefLocalLoad(PrefState* state);
bool IPrefLocalSave(const PrefState& state);
bool IPrefAccountLoad(HArchive archive, PrefState* state);
bool IPrefAccountSave(HArchive archive, const PrefState& state);
// The account profile's text, and reading one back (the archive's content).
bool IPrefAccountToText(const PrefState& state, TArray<char16_t>* text);
bool IPrefAccountFromText(const char16_t text[], uint32_t chars, PrefState* state);

// Hardware ------------------------------------------------------------------------

// The recommendation for a device with that much video memory (bytes).
void IPrefHardwareFromMemory(uint64_t videoMemory, PrefHardwareDefaults* defaults);
