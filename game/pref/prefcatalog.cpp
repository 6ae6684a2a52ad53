// The catalogue: every preference's key, location and default, and the
// ranges and options the setters hold values to. Keys are the stores' names
// and must never change once released; a preference without a known use
// has a plain numbered key.
#include "game/pref/prefint.h"

#include "game/const/constkey.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/str.h"

#include <cstring>

// Constant tables indexed by preference number tell the rest of the module how each preference is
// named, where it lives and which numbers it takes. The load and save loops walk a table, skip the
// rows of other locations and use the key as the entry's name in the store. Windows and keys have
// no table: their names and defaults come from the functions below, which both directions of the
// account store share. The two checks at the end, option and range, are pure functions that answer
// from the row they are given and change nothing.
static_assert(PREF_KEYS == KEYS);
// IPrefKeysDefault copies PREF_KEYS entries in one memcpy, and the account store writes and
// demands exactly that many, so a changed key count has to stop the build here.
static_assert(PREF_KEYS == CONST_KEY_CODES);

// The row's position is the preference number, repeated in the trailing comment. Account and local
// flags are stored by key, but the character rows (13 to 16 and 73 to 77) travel in the character
// block by position, so moving one changes what a kept block means. Extra rows do not compile,
// while a dropped row shifts those after it and leaves a null key at the end. Defaults stay 0 or
// 1, because the stores and the block take nothing else.
const PrefFlagDesc g_prefFlagDescs[PREF_FLAGS] = {
    {u"TournGroup1Collapsed", PREF_LOCATION_ACCOUNT, 0},          // 0
    {u"TournGroup2Collapsed", PREF_LOCATION_ACCOUNT, 0},          // 1
    {u"ChatFilter", PREF_LOCATION_ACCOUNT, 0},                    // 2
    {u"ChatFilterStrict", PREF_LOCATION_ACCOUNT, 0},              // 3
    {u"ChatHideChannel0", PREF_LOCATION_ACCOUNT, 0},              // 4
    {u"Flag5", PREF_LOCATION_ACCOUNT, 0},                         // 5
    {u"ChatHideChannel6", PREF_LOCATION_ACCOUNT, 0},              // 6
    {u"ChatHideChannel9", PREF_LOCATION_ACCOUNT, 0},              // 7
    {u"ChatHideChannel3", PREF_LOCATION_ACCOUNT, 0},              // 8
    {u"ChatHideChannel1", PREF_LOCATION_ACCOUNT, 0},              // 9
    {u"ChatHideChannel12", PREF_LOCATION_ACCOUNT, 0},             // 10
    {u"Flag11", PREF_LOCATION_ACCOUNT, 0},                        // 11
    {u"Flag12", PREF_LOCATION_ACCOUNT, 0},                        // 12
    {u"EquipSet0", PREF_LOCATION_CHARACTER, 0},                   // 13
    {u"EquipSet1", PREF_LOCATION_CHARACTER, 0},                   // 14
    {u"EquipSet2", PREF_LOCATION_CHARACTER, 0},                   // 15
    {u"EquipSet3", PREF_LOCATION_CHARACTER, 0},                   // 16
    {u"FloaterSkillShowText", PREF_LOCATION_ACCOUNT, 0},          // 17
    {u"ShowKoreanRatings", PREF_LOCATION_LOCAL, 0},               // 18
    {u"LanguageAudioMatchText", PREF_LOCATION_LOCAL, 1},          // 19
    {u"AutoHideUi", PREF_LOCATION_LOCAL, 0},                      // 20
    {u"MouseAction", PREF_LOCATION_ACCOUNT, 1},                   // 21
    {u"MouseInvertY", PREF_LOCATION_ACCOUNT, 0},                  // 22
    {u"MouseWalk", PREF_LOCATION_ACCOUNT, 1},                     // 23
    {u"ObserverAutoCamera", PREF_LOCATION_ACCOUNT, 0},            // 24
    {u"ObserverHideUi", PREF_LOCATION_ACCOUNT, 0},                // 25
    {u"AutoObserve", PREF_LOCATION_ACCOUNT, 0},                   // 26
    {u"ObserveCategory0Collapsed", PREF_LOCATION_ACCOUNT, 0},     // 27
    {u"ObserveCategory1Collapsed", PREF_LOCATION_ACCOUNT, 0},     // 28
    {u"ObserveCategory2Collapsed", PREF_LOCATION_ACCOUNT, 0},     // 29
    {u"ObserveCategory3Collapsed", PREF_LOCATION_ACCOUNT, 0},     // 30
    {u"ObserveCategory4Collapsed", PREF_LOCATION_ACCOUNT, 0},     // 31
    {u"ObserveCategory5Collapsed", PREF_LOCATION_ACCOUNT, 0},     // 32
    {u"ObserveCategory6Collapsed", PREF_LOCATION_ACCOUNT, 0},     // 33
    {u"ObserveCategory7Collapsed", PREF_LOCATION_ACCOUNT, 0},     // 34
    {u"ObserveCategory8Collapsed", PREF_LOCATION_ACCOUNT, 0},     // 35
    {u"Flag36", PREF_LOCATION_ACCOUNT, 0},                        // 36
    {u"SkillOfferPending", PREF_LOCATION_ACCOUNT, 1},             // 37
    {u"PartySearchCategory4Collapsed", PREF_LOCATION_ACCOUNT, 0}, // 38
    {u"PartySearchCategory0Collapsed", PREF_LOCATION_ACCOUNT, 0}, // 39
    {u"PartySearchCategory1Collapsed", PREF_LOCATION_ACCOUNT, 0}, // 40
    {u"PartySearchCategory2Collapsed", PREF_LOCATION_ACCOUNT, 0}, // 41
    {u"PartySearchCategory3Collapsed", PREF_LOCATION_ACCOUNT, 0}, // 42
    {u"PartySearchAllLanguages", PREF_LOCATION_ACCOUNT, 0},       // 43
    {u"PostProcess", PREF_LOCATION_LOCAL, 1},                     // 44
    {u"EmailAddress", PREF_LOCATION_LOCAL, 0},                    // 45
    {u"Windowed", PREF_LOCATION_LOCAL, 1},                        // 46
    {u"ChatFirstLineHint", PREF_LOCATION_ACCOUNT, 1},             // 47
    {u"Flag48", PREF_LOCATION_ACCOUNT, 0},                        // 48
    {u"ProgressNotice", PREF_LOCATION_ACCOUNT, 0},                // 49
    {u"SkillConcise", PREF_LOCATION_ACCOUNT, 0},                  // 50
    {u"SkillEffectDisableTip", PREF_LOCATION_ACCOUNT, 0},         // 51
    {u"SkillHotkeyDisableTip", PREF_LOCATION_ACCOUNT, 0},         // 52
    {u"Flag53", PREF_LOCATION_ACCOUNT, 0},                        // 53
    {u"SoundEax", PREF_LOCATION_LOCAL, 0},                        // 54
    {u"SoundGlobalFocus", PREF_LOCATION_LOCAL, 0},                // 55
    {u"SoundHardware3d", PREF_LOCATION_LOCAL, 0},                 // 56
    {u"TargetAutoCombat", PREF_LOCATION_ACCOUNT, 1},              // 57
    {u"TargetAutoNonCombat", PREF_LOCATION_ACCOUNT, 0},           // 58
    {u"TargetHighlight", PREF_LOCATION_ACCOUNT, 1},               // 59
    {u"TargetTagDistanceFadeDisable", PREF_LOCATION_ACCOUNT, 0},  // 60
    {u"VendorBag0", PREF_LOCATION_ACCOUNT, 0},                    // 61
    {u"VendorBag1", PREF_LOCATION_ACCOUNT, 0},                    // 62
    {u"VendorBag2", PREF_LOCATION_ACCOUNT, 0},                    // 63
    {u"VendorBag3", PREF_LOCATION_ACCOUNT, 0},                    // 64
    {u"VerticalSync", PREF_LOCATION_LOCAL, 1},                    // 65
    {u"WalkDoubleTap", PREF_LOCATION_ACCOUNT, 0},                 // 66
    {u"Flag67", PREF_LOCATION_ACCOUNT, 0},                        // 67
    {u"Flag68", PREF_LOCATION_ACCOUNT, 0},                        // 68
    {u"WindowDisableClose", PREF_LOCATION_ACCOUNT, 0},            // 69
    {u"WorldMapDockLocal", PREF_LOCATION_ACCOUNT, 0},             // 70
    {u"Flag71", PREF_LOCATION_ACCOUNT, 0},                        // 71
    {u"Flag72", PREF_LOCATION_ACCOUNT, 0},                        // 72
    {u"SealedDeckFilter0", PREF_LOCATION_CHARACTER, 1},           // 73
    {u"SealedDeckFilter1", PREF_LOCATION_CHARACTER, 1},           // 74
    {u"SealedDeckFilter2", PREF_LOCATION_CHARACTER, 1},           // 75
    {u"SealedDeckFilter3", PREF_LOCATION_CHARACTER, 1},           // 76
    {u"SealedDeckFilter4", PREF_LOCATION_CHARACTER, 1},           // 77
    {u"SoundOptimizeStereo", PREF_LOCATION_LOCAL, 0},             // 78
    {u"VendorBag4", PREF_LOCATION_ACCOUNT, 0},                    // 79
    {u"Flag80", PREF_LOCATION_ACCOUNT, 0},                        // 80
    {u"Flag81", PREF_LOCATION_ACCOUNT, 0},                        // 81
    {u"PlayerResolution", PREF_LOCATION_LOCAL, 0},                // 82
    {u"Flag83", PREF_LOCATION_ACCOUNT, 0},                        // 83
    {u"NoLod", PREF_LOCATION_LOCAL, 0},                           // 84
    {u"IgnoreNonFriendWhispers", PREF_LOCATION_ACCOUNT, 0},       // 85
    {u"ChatTimestamps", PREF_LOCATION_ACCOUNT, 0},                // 86
    {u"InventoryCollapseBags", PREF_LOCATION_ACCOUNT, 0},         // 87
    {u"InventoryShowRarity", PREF_LOCATION_ACCOUNT, 0},           // 88
    {u"NameplatesShowOther", PREF_LOCATION_ACCOUNT, 1},           // 89
    {u"NameplatesShowTargets", PREF_LOCATION_ACCOUNT, 1},         // 90
    {u"CameraHoldTarget", PREF_LOCATION_ACCOUNT, 0},              // 91
    {u"CompassLock", PREF_LOCATION_ACCOUNT, 0},                   // 92
};

// The columns after the default are the clamped mark, the minimum and the maximum; both limits are
// inclusive and are ignored when the mark is false. The stores read a number outside its range as
// damage and reset the whole location, so narrowing a range can cost a player every preference
// kept beside it. A default must lie inside its own range for the same reason, since it is saved
// like any other value. Rows 34 and 35 are the ones sent in the character block.
const PrefValueDesc g_prefValueDescs[PREF_VALUES] = {
    {u"AutoTournPartySort", PREF_LOCATION_ACCOUNT, 0, true, 0, 1},         // 0
    {u"ChatState", PREF_LOCATION_LOCAL, 0, false, 0, 0},                   // 1
    {u"ChatTab", PREF_LOCATION_LOCAL, 0, false, 0, 0},                     // 2
    {u"ScreenWidth", PREF_LOCATION_LOCAL, 0, true, 0, 16384},              // 3
    {u"ScreenHeight", PREF_LOCATION_LOCAL, 0, true, 0, 16384},             // 4
    {u"DistrictLanguage", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},          // 5
    {u"DistrictTerritory", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},         // 6
    {u"FloaterScale", PREF_LOCATION_ACCOUNT, 50, true, 0, 100},            // 7
    {u"FullscreenGamma", PREF_LOCATION_LOCAL, 65536, true, 32768, 229376}, // 8
    {u"InventoryBag", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},              // 9
    {u"Language", PREF_LOCATION_LOCAL, 0, true, 0, 10},                    // 10
    {u"LanguageAudio", PREF_LOCATION_LOCAL, 0, true, 0, 10},               // 11
    {u"FontSet", PREF_LOCATION_LOCAL, 0, true, 0, 63},                     // 12
    {u"Refresh", PREF_LOCATION_LOCAL, 0, true, 0, 1000},                   // 13
    {u"Value14", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                   // 14
    {u"Value15", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                   // 15
    {u"Value16", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                   // 16
    {u"Value17", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                   // 17
    {u"Value18", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                   // 18
    {u"SoundQuality", PREF_LOCATION_LOCAL, 2, true, 0, 4},                 // 19
    {u"StorageBagPage", PREF_LOCATION_ACCOUNT, 0, true, 0, 14},            // 20
    {u"Value21", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                   // 21
    {u"TextureLod", PREF_LOCATION_LOCAL, 0, true, 0, 3},                   // 22
    {u"TexFilterMode", PREF_LOCATION_LOCAL, 0, true, 0, 1},                // 23
    {u"VolBackground", PREF_LOCATION_LOCAL, 80, true, 0, 100},             // 24
    {u"VolDialog", PREF_LOCATION_LOCAL, 80, true, 0, 100},                 // 25
    {u"VolEffect", PREF_LOCATION_LOCAL, 80, true, 0, 100},                 // 26
    {u"VolMusic", PREF_LOCATION_LOCAL, 80, true, 0, 100},                  // 27
    {u"VolUi", PREF_LOCATION_LOCAL, 80, true, 0, 100},                     // 28
    {u"Vote", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                      // 29
    {u"Value30", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                   // 30
    {u"Value31", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                   // 31
    {u"Value32", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                   // 32
    {u"Value33", PREF_LOCATION_ACCOUNT, 0, false, 0, 0},                   // 33
    {u"SealedDeckSeed", PREF_LOCATION_CHARACTER, 0, false, 0, 0},          // 34
    {u"SealedDeckSize", PREF_LOCATION_CHARACTER, 0, false, 0, 0},          // 35
    {u"CameraFov", PREF_LOCATION_ACCOUNT, 65, true, 50, 100},              // 36
    {u"CameraRotationSpeed", PREF_LOCATION_ACCOUNT, 100, true, 25, 175},   // 37
    {u"ScreenBorderless", PREF_LOCATION_LOCAL, 0, true, 0, 1},             // 38
    {u"VolMaster", PREF_LOCATION_LOCAL, 100, true, 0, 100},                // 39
    {u"ClockMode", PREF_LOCATION_ACCOUNT, 0, true, 0, 2},                  // 40
};

// The default is an option's value, not its position: ShaderQuality's 3 is the third option of {1,
// 2, 3}, and UiScale's 0 is the second of {-1, 0, 1, 2}. The count must match the list. Slots
// after the listed options are zero, so a count of 4 for ShaderQuality would let 0 through as a
// valid choice. A list can hold up to PREF_ENUM_MAX_OPTIONS values.
const PrefEnumDesc g_prefEnumDescs[PREF_ENUMS] = {
    {u"TextureQuality", PREF_LOCATION_LOCAL, 2, 3, {0, 1, 2}},      // 0
    {u"MultiSample", PREF_LOCATION_LOCAL, 0, 5, {0, 1, 2, 3, 4}},   // 1
    {u"Reflections", PREF_LOCATION_LOCAL, 2, 4, {0, 1, 2, 3}},      // 2
    {u"ShaderQuality", PREF_LOCATION_LOCAL, 3, 3, {1, 2, 3}},       // 3
    {u"ShadowQuality", PREF_LOCATION_LOCAL, 3, 5, {0, 1, 2, 3, 4}}, // 4
    {u"TerrainQuality", PREF_LOCATION_LOCAL, 2, 3, {1, 2, 3}},      // 5
    {u"UiScale", PREF_LOCATION_LOCAL, 0, 4, {-1, 0, 1, 2}},         // 6
    {u"FpsLimit", PREF_LOCATION_LOCAL, 2, 4, {0, 1, 2, 3}},         // 7
    {u"CharSortOrder", PREF_LOCATION_LOCAL, 0, 3, {0, 1, 2}},       // 8
};

// Position is again the preference number. A row has no default and no length of its own: each
// string shares the limit of PREF_STRING_CHARS units, terminator included, and the stores keep it
// in escaped form.
const PrefStringDesc g_prefStringDescs[PREF_STRINGS] = {
    {u"Email", PREF_LOCATION_LOCAL},
    {u"SlotOrder", PREF_LOCATION_ACCOUNT},
    {u"SecurityCharacterName", PREF_LOCATION_LOCAL},
};

// The number is printed in decimal without padding, so window 7 is "Window7". Loading and saving
// both build the name here, and a changed format would make the stored windows look absent, which
// puts them at their defaults without any report of damage.
void IPrefWindowKey(uint32_t pref, char16_t key[], unsigned keyChars) {
    ASSERT(pref < PREF_WINDOWS);
    StrPrintf(key, keyChars, u"Window%u", pref);
}

// The result also stands for a window the account store does not mention, as loading leaves such a
// record alone. The empty initialiser covers the coordinates, so windows differ here in their
// flags alone.
PrefWindow IPrefWindowDefault(uint32_t pref) {
    ASSERT(pref < PREF_WINDOWS);
    PrefWindow record = {};
    record.flags = PREF_WINDOW_DEFAULT;
    // With the limit at 35, windows 0 to 34 get the visible bit and window 35 is the first left
    // with PREF_WINDOW_DEFAULT alone. The test goes by number, so the fixed panels have to keep
    // the lowest numbers.
    if (pref < PREF_WINDOWS_VISIBLE_BY_DEFAULT)
        record.flags |= PREF_WINDOW_VISIBLE;
    return record;
}

// The game's default key map, from the constant tables.
void IPrefKeysDefault(uint32_t keys[PREF_KEYS]) {
    // The size is built from one element because an array parameter is really a pointer, and
    // sizeof(keys) would give the pointer's size.
    memcpy(keys, ConstKeyGetDefaultMap(), PREF_KEYS * sizeof(keys[0]));
}

// Looks at the first optionCount slots only, so the zeros that fill the rest of the array never
// count as options. The comparison is signed, which lets UiScale's -1 match. A count of zero would
// refuse every value.
bool IPrefEnumHasOption(const PrefEnumDesc& desc, int32_t value) {
    for (uint32_t index = 0; index < desc.optionCount; ++index) {
        if (desc.options[index] == value)
            return true;
    }
    return false;
}

// Returns the nearest value inside the inclusive range. For CameraFov, with 50 to 100, 40 becomes
// 50, 120 becomes 100 and 65 stays. The stores use it as a test as well: a number that comes back
// changed was out of range.
int32_t IPrefClampValue(const PrefValueDesc& desc, int32_t value) {
    // Rows without a range carry 0 for both limits, so without this early return each of their
    // values would be forced to 0.
    if (!desc.clamped)
        return value;
    if (value < desc.minValue)
        return desc.minValue;
    return value > desc.maxValue ? desc.maxValue : value;
}
