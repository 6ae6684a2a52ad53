// The district selector: a game drop list showing the district the player
// is in (or that a screen looks at) with the other districts the player may
// pick, and a selection dialog (region, language, district number) for the
// districts outside that short list. How many numbered districts a map
// offers comes from the district counts (game/ui/uidistrict.h), asked of
// the server when the list opens.
//
// In travel mode (UI_DISTRICT_STYLE_TRAVEL) a pick other than the game's own
// district asks for confirmation and then broadcasts
// UI_MSG_TRAVEL_TO_DISTRICT; the selector stays disabled until the travel
// is refused or aborted, or the owner names the new current district.
// Otherwise a pick is reported to the parent, UI_DISTRICT_NOTIFY_PICKED
// with the address of a UiDistrict as the notification's data.
//
// A current district that names no territory, a language beyond the
// district languages or a number beyond UI_DISTRICT_NUMBER_MAX is logged and
// taken as none: the list then stays empty.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// A district: the map, the territory (0 .. 6, TERRITORY_INTERNATIONAL, or
// TERRITORIES for none), the district language (0 .. 10, 18 for none) and
// the district number (0: no particular district; 0xFFFFFFFF none).
struct UiDistrict {
    uint32_t mission;
    int32_t territory;
    uint32_t language;
    uint32_t instance;
};
bool operator==(const UiDistrict& a, const UiDistrict& b);

constexpr uint32_t UI_DISTRICT_LANGUAGE_NONE = 18;
constexpr uint32_t UI_DISTRICT_INSTANCE_NONE = 0xFFFFFFFF;
// The largest district number an entry of the list can carry.
constexpr uint32_t UI_DISTRICT_NUMBER_MAX = 4095;

// Styles of the selector.
constexpr uint32_t UI_DISTRICT_STYLE_FILL_WIDTH = 0x1000; // the list takes the whole width
constexpr uint32_t UI_DISTRICT_STYLE_TRAVEL = 0x2000;

// Children of the selector.
enum : uint32_t {
    UI_DISTRICT_CHILD_LIST = 0,
    UI_DISTRICT_CHILD_DIALOG = 1,
    UI_DISTRICT_CHILD_CONFIRM = 2,
};
// Control message of the selector and of its dialog: const UiDistrict*, the
// current district (the dialog: the district it starts from).
constexpr uint32_t UI_DISTRICT_MSG_SET = 70;
// The selector's notification in reporting mode.
constexpr uint32_t UI_DISTRICT_NOTIFY_PICKED = 6;

// What the selector waits for, as bits of its wait flags.
enum : uint32_t {
    UI_DISTRICT_WAIT_COUNTS = 0x1,
    UI_DISTRICT_WAIT_TRAVEL = 0x2,
    UI_DISTRICT_WAIT_DIALOG = 0x4,
    UI_DISTRICT_WAIT_CONFIRM = 0x8,
};

int UiCtlDistrictProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The selection dialog: the selector's child UI_DISTRICT_CHILD_DIALOG. Its
// notifications to the selector carry the address of a UiDistrict as data.
enum : uint32_t {
    UI_DISTRICT_DIALOG_CHILD_OK = 0,
    UI_DISTRICT_DIALOG_CHILD_CANCEL = 1,
    UI_DISTRICT_DIALOG_CHILD_NUMBERS = 2,
    UI_DISTRICT_DIALOG_CHILD_LANGUAGES = 3,
    UI_DISTRICT_DIALOG_CHILD_REGIONS = 4,
};
enum : uint32_t {
    UI_DISTRICT_DIALOG_NOTIFY_OK = 70,
    UI_DISTRICT_DIALOG_NOTIFY_CANCEL = 71,
    UI_DISTRICT_DIALOG_NOTIFY_CHANGED = 72,
};
// The dialog's OK button says "travel" rather than "OK".
constexpr uint32_t UI_DISTRICT_DIALOG_STYLE_TRAVEL = 0x1000;

int UiCtlDistrictDialogProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The data word of an entry of the selector's list: territory in bits
// 24-31 (a signed byte), language in 16-23, the entry's kind in 12-15 and
// the district number in 0-11.
enum : uint32_t {
    UI_DISTRICT_ENTRY_PLAIN = 0,     // territory and language, no number
    UI_DISTRICT_ENTRY_DIALOG_AT = 1, // as plain, and opens the dialog there
    UI_DISTRICT_ENTRY_DIALOG = 2,    // opens the dialog
    UI_DISTRICT_ENTRY_NUMBERED = 3,
    UI_DISTRICT_ENTRY_KINDS = 4,
};
struct UiDistrictEntry {
    uint32_t kind;
    int32_t territory;
    uint32_t language;
    uint32_t number;
};
uint32_t UiDistrictEntryPack(const UiDistrictEntry& entry);
UiDistrictEntry UiDistrictEntryUnpack(uint32_t data);

// The region class of a territory (0 .. 5) and its text; any other
// territory is fatal.
constexpr uint32_t UI_DISTRICT_REGIONS = 6;
uint32_t UiDistrictRegionOf(int32_t territory);
uint32_t UiDistrictRegionTextId(uint32_t region);
// The language a territory's districts speak: Korea, Taiwan, Japan and the
// two Chinese territories imply theirs, the others keep the one given.
uint32_t UiDistrictTerritoryLanguage(int32_t territory, uint32_t language);
// The coded text an entry shows (a temporary buffer of the text module).
const char16_t* UiDistrictEntryText(const UiDistrictEntry& entry);
