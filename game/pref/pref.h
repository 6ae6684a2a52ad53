// Preferences: the player's settings, numbered and typed, kept where they
// belong and announced when they change.
//
// Kinds: flags (0/1), values (32-bit numbers, some held to a range), enums
// (one of a list of option values), strings, window records (placement and
// shown state of a window) and the key table. Every preference has one
// location:
//   local      this computer's settings store (the program's registry key
//              "Software\Kestrune\Prefs" of the current user)
//   account    the account's profile, a "Prefs" section of the profile text
//              that the game archive holds as file id 3
//   character  the block that the server keeps for the character; kept in
//              memory, loaded by PrefLoadCharacterBlock
// Each local and account preference is stored under a key name; a store is
// written whole and atomically (the settings store replaces its file, the
// archive commits its change). A damaged store (unreadable, without its
// section, or with a value that does not read) gives its preferences their
// defaults and logs one line.
//
// Setters broadcast what changed (UI_MSG_PREF_* below) when the stored value
// changed; writing the value a preference already holds broadcasts nothing.
//
// Life: PrefInitialize (defaults, the local store) -> PrefLoad once the
// archive is open (the account store) -> PrefApplyInterface once the frame
// system exists and whenever the interface preferences changed -> PrefFlush
// at quit (saves what changed) -> PrefShutdown. One thread (the interface's).
#pragma once

#include "base/rtl/file.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include <cstdint>

// Counts of each kind; a count also stands for "no preference" of its kind.
constexpr uint32_t PREF_FLAGS = 93;
constexpr uint32_t PREF_VALUES = 41;
constexpr uint32_t PREF_ENUMS = 9;
constexpr uint32_t PREF_STRINGS = 3;
constexpr uint32_t PREF_WINDOWS = 102;
constexpr uint32_t PREF_KEYS = 117;

// Characters of a string preference, terminator included (longer text is cut).
constexpr uint32_t PREF_STRING_CHARS = 256;
// The largest per-character block the server sends.
constexpr uint32_t PREF_CHARACTER_BLOCK_MAX_BYTES = 256;
// The archive file that holds the account's profile.
constexpr FileId PREF_ACCOUNT_FILE_ID = 3;

// Broadcasts. Flag changes have one message, named both ways by its users.
enum : uint32_t {
    UI_MSG_CHAT_FILTER_CHANGED = 0x1000013d, // PrefMsgChatFilter
    UI_MSG_PREF_ENUM_CHANGED = 0x1000013e,   // PrefMsgChanged
    UI_MSG_PREF_CHANGED = 0x1000013f,        // PrefMsgChanged (flags)
    UI_MSG_PREF_FLAG_CHANGED = UI_MSG_PREF_CHANGED,
    UI_MSG_PREF_VALUE_CHANGED = 0x10000140,  // PrefMsgChanged
    UI_MSG_PREF_WINDOW_CHANGED = 0x10000141, // PrefMsgWindowChanged
    UI_MSG_PREF_STRING_CHANGED = 0x10000142, // PrefMsgChanged, value 0
};

// Locations (PrefGet*Location).
enum PREF_LOCATION : uint32_t {
    PREF_LOCATION_LOCAL = 0,
    PREF_LOCATION_ACCOUNT = 1,
    PREF_LOCATION_CHARACTER = 2,
    PREF_LOCATIONS,
};

// Flags that their users name.
enum : uint32_t {
    PREF_FLAG_TOURN_GROUP1_COLLAPSED = 0,
    PREF_FLAG_TOURN_GROUP2_COLLAPSED = 1,
    PREF_FLAG_CHAT_FILTER = 2,        // level 1 and up
    PREF_FLAG_CHAT_FILTER_STRICT = 3, // level 2
    PREF_FLAG_CHAT_HIDE_ALL = 4,      // chat channel filters: 4, 6, 7, 8, 9, 10
    PREF_FLAG_EQUIP_SET_FIRST = 13,   // 13-16, one per weapon set (character)
    PREF_FLAG_FLOATER_SKILL_SHOW_TEXT = 17,
    PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19,
    PREF_FLAG_AUTO_HIDE_UI = 20,
    PREF_FLAG_MOUSE_ACTION = 21,
    PREF_FLAG_MOUSE_INVERT_Y = 22,
    PREF_FLAG_MOUSE_WALK = 23,
    PREF_FLAG_OBSERVER_AUTO_CAMERA = 24,
    PREF_FLAG_OBSERVER_HIDE_UI = 25,
    PREF_FLAG_AUTO_OBSERVE = 26,
    PREF_FLAG_SKILL_OFFER_PENDING = 37,
    PREF_FLAG_PARTY_SEARCH_ALL_LANGUAGES = 43,
    PREF_FLAG_POST_PROCESS = 44,
    PREF_FLAG_EMAIL_ADDRESS = 45, // remember the account name
    PREF_FLAG_WINDOWED = 46,
    PREF_FLAG_CHAT_FIRST_LINE_HINT = 47,
    PREF_FLAG_SKILL_CONCISE = 50,
    PREF_FLAG_SOUND_EAX = 54,
    PREF_FLAG_SOUND_GLOBAL_FOCUS = 55,
    PREF_FLAG_SOUND_HARDWARE_3D = 56,
    PREF_FLAG_VERTICAL_SYNC = 65,
    PREF_FLAG_WALK_DOUBLE_TAP = 66,
    PREF_FLAG_WINDOW_DISABLE_CLOSE = 69,
    PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78,
    PREF_FLAG_PLAYER_RESOLUTION = 82,
    PREF_FLAG_NO_LOD = 84,
    PREF_FLAG_IGNORE_NON_FRIEND_WHISPERS = 85,
    PREF_FLAG_CHAT_TIMESTAMPS = 86,
    PREF_FLAG_COMPASS_LOCK = 92,
};

// Values that their users name.
enum : uint32_t {
    PREF_VALUE_AUTO_TOURN_PARTY_SORT = 0,
    PREF_VALUE_CHAT_STATE = 1,
    PREF_VALUE_CHAT_TAB = 2,
    PREF_VALUE_SCREEN_WIDTH = 3,
    PREF_VALUE_SCREEN_HEIGHT = 4,
    PREF_VALUE_DISTRICT_LANGUAGE = 5,  // last district that was not international
    PREF_VALUE_DISTRICT_TERRITORY = 6, // likewise
    PREF_VALUE_FLOATER_SCALE = 7,
    PREF_VALUE_FULLSCREEN_GAMMA = 8,
    PREF_VALUE_INVENTORY_BAG = 9,
    PREF_VALUE_LANGUAGE = 10,
    PREF_VALUE_LANGUAGE_AUDIO = 11,
    PREF_VALUE_FONT_SET = 12,
    PREF_VALUE_REFRESH = 13,
    PREF_VALUE_SOUND_QUALITY = 19,
    PREF_VALUE_STORAGE_BAG_PAGE = 20,
    PREF_VALUE_TEXTURE_LOD = 22,
    PREF_VALUE_TEX_FILTER_MODE = 23,
    PREF_VALUE_VOL_BACKGROUND = 24,
    PREF_VALUE_VOL_DIALOG = 25,
    PREF_VALUE_VOL_EFFECT = 26,
    PREF_VALUE_VOL_MUSIC = 27,
    PREF_VALUE_VOL_UI = 28,
    PREF_VALUE_VOTE = 29,
    PREF_VALUE_SEALED_DECK_SEED = 34,
    PREF_VALUE_SEALED_DECK_SIZE = 35,
    PREF_VALUE_CAMERA_FOV = 36,
    PREF_VALUE_CAMERA_ROTATION_SPEED = 37,
    PREF_VALUE_SCREEN_BORDERLESS = 38,
    PREF_VALUE_VOL_MASTER = 39,
    PREF_VALUE_CLOCK_MODE = 40,
};

// Enums.
enum : uint32_t {
    PREF_ENUM_TEXTURE_QUALITY = 0,
    PREF_ENUM_MULTI_SAMPLE = 1,
    PREF_ENUM_REFLECTIONS = 2,
    PREF_ENUM_SHADER_QUALITY = 3,
    PREF_ENUM_SHADOW_QUALITY = 4, // 4 is the highest setting
    PREF_ENUM_TERRAIN_QUALITY = 5,
    PREF_ENUM_UI_SCALE = 6,  // the frame system's scale steps -1 .. 2
    PREF_ENUM_FPS_LIMIT = 7, // 0 none, 1: 30, 2: 60, 3: the display's rate
    PREF_ENUM_CHAR_SORT_ORDER = 8,
};

// Strings.
enum : uint32_t {
    PREF_STRING_EMAIL = 0,                   // local
    PREF_STRING_SLOT_ORDER = 1,              // account: one unit per character, its position + 1
    PREF_STRING_SECURITY_CHARACTER_NAME = 2, // local
};

// Window flags.
enum : uint32_t {
    PREF_WINDOW_VISIBLE = 0x1,
    PREF_WINDOW_DEFAULT = 0x2, // no saved position: the form's placement
    PREF_WINDOW_ANCHOR_LEFT = 0x4,
    PREF_WINDOW_ANCHOR_TOP = 0x8,
    PREF_WINDOW_ANCHOR_RIGHT = 0x10,
    PREF_WINDOW_ANCHOR_BOTTOM = 0x20,
    PREF_WINDOW_PLACEMENT_MASK = 0x3e, // the default bit and the anchors
};

// The 20-byte window record: flags, then horizontal near, vertical far,
// horizontal far, vertical near. For a window anchored at the left and upper
// edges: its left edge, the distance from the parent's upper edge down to
// the window's upper edge, its right edge, and that distance down to its
// lower edge.
struct PrefWindow {
    uint32_t flags;
    float coords[4];
};
static_assert(sizeof(PrefWindow) == 20);

// Broadcast records.
struct PrefMsgChanged {
    uint32_t pref;
    int32_t value;
};
struct PrefMsgWindowChanged {
    uint32_t pref;
    PrefWindow record;
};
struct PrefMsgChatFilter {
    uint32_t level;
};

// The broadcasts as their subscribers take them.
using PrefEnumChangedMsg = TFrameMsgDesc<UI_MSG_PREF_ENUM_CHANGED, PrefMsgChanged>;
using PrefValueChangedMsg = TFrameMsgDesc<UI_MSG_PREF_VALUE_CHANGED, PrefMsgChanged>;

// Recommended graphics settings (PrefGetHardwareDefaults).
struct PrefHardwareDefaults {
    uint32_t useDevice;   // in: 1 to rate the default graphics device, 0 for the lowest settings
    int32_t shadow;       // ShadowQuality 1 .. 4
    int32_t terrain;      // TerrainQuality 1 .. 3
    int32_t reflections;  // Reflections 0 .. 3
    int32_t texture;      // TextureLod 0 (full) or 1 (reduced)
    uint32_t filtering;   // 0/1
    uint32_t postProcess; // 0/1
};

// Life ------------------------------------------------------------------------

// Defaults, then the local store.
void PrefInitialize();
// The account store of the archive (null: the default archive), which must
// stay open until the last PrefFlush; false when its store was damaged (the
// defaults stand and the next flush writes a sound store). An archive
// without the store is no damage.
bool PrefLoad(HArchive archive);
// Saves every store with unsaved changes; false, logged, when one failed
// (it keeps its changes for the next flush).
bool PrefFlush();
void PrefShutdown();
// Hands the interface preferences (scale, font set, key table) to the frame
// system.
void PrefApplyInterface();

// Kinds -----------------------------------------------------------------------
// A number at or beyond its kind's count is a fatal assertion ("pref <
// PREF_FLAGS" and the like).

uint32_t PrefGetFlag(uint32_t pref);
void PrefSetFlag(uint32_t pref, uint32_t value); // any non-zero value stores 1

int32_t PrefGetValue(uint32_t pref);
// Held to the value's range when it has one.
void PrefSetValue(uint32_t pref, int32_t value);

int32_t PrefGetEnumValue(uint32_t pref);
// False, logged, for a value that is not one of the enum's options.
bool PrefSetEnumValue(uint32_t pref, int32_t value);

// Valid until the string is set again.
const char16_t* PrefGetString(uint32_t pref);
void PrefSetString(uint32_t pref, const char16_t text[]);

void PrefGetWindow(uint32_t pref, PrefWindow* record);
void PrefSetWindow(uint32_t pref, const PrefWindow& record);
// Back to the default record (broadcast when that is a change).
void PrefResetWindow(uint32_t pref);
bool PrefIsWindowVisible(uint32_t pref);
void PrefSetWindowVisible(uint32_t pref, bool visible);
bool PrefIsWindowDefault(uint32_t pref);
bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b);
// The frame position of a record: anchors from its flags, floats in the
// order first, fourth, third, second.
void PrefWindowToPosition(const PrefWindow& record, FramePosition* position);
// The inverse: the preference's record with its placement bits and floats
// taken from the position (the visible bit stays as stored).
void PrefWindowFromPosition(uint32_t pref, const FramePosition& position, PrefWindow* record);

// The key table: for each of the KEYS input keys, the command or key it
// stands for.
const uint32_t* PrefGetKeys();
// count must be PREF_KEYS; the frame system takes the new table.
void PrefSetKeys(const uint32_t keys[], uint32_t count);

// Chat filter level 0 .. 2 from flags 2 and 3; 3 in home regions 5 and 6.
uint32_t PrefGetChatFilter();
// Sets flags 2 and 3 and broadcasts UI_MSG_CHAT_FILTER_CHANGED when the
// level changed (the options need not broadcast it again).
void PrefSetChatFilter(uint32_t level);
// The account's home region, which the chat filter depends on.
void PrefSetHomeRegion(uint32_t region);

// Per-character block ----------------------------------------------------------
// A version byte (1), then entries until the end: a kind byte (1 flag, 2
// value) and a preference byte, then the flag's byte (0/1) or the value's
// signed 32-bit word (little-endian). Only character preferences may appear,
// each at most once. A malformed block is refused whole
// (false, logged, nothing changed); a good one is applied through the
// setters, which broadcast.
bool PrefLoadCharacterBlock(uint32_t bytes, const void* data);
// The block of the character preferences as they stand, for the server:
// its size, or 0 when capacity is too small.
uint32_t PrefBuildCharacterBlock(void* data, uint32_t capacity);

// Hardware ------------------------------------------------------------------------

void PrefGetHardwareDefaults(PrefHardwareDefaults* defaults);
