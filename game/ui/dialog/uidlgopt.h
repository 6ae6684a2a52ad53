// The options dialog: a version line over five tabbed pages (general,
// graphics, audio, key bindings, interface customization), and the pages
// that exist so far. Every page applies a change the moment the player makes
// it and stores it in the preferences; there is no apply button.
//
// The interface root opens the dialog as its child UI_ROOT_CHILD_OPTIONS
// ("Options") on the options key, on UI_MSG_SHOW_OPTIONS and, in the game,
// on the customization key, and closes it when the key comes again
// (UiOptionsToggle). It wears the game dialog frame (UiCtlDlgProc) with
// DLG_OPTIONS_DLG_FLAGS. Opened before login (DLG_OPTIONS_STYLE_PREGAME)
// the key-binding and customization tabs are disabled and the window keeps
// its place in window preference DLG_OPTIONS_PREF_WINDOW_PREGAME instead
// of DLG_OPTIONS_PREF_WINDOW. The page last chosen (in a dialog not opened
// on the customization page) is where the next dialog starts, when that
// page is enabled there.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// Styles of the dialog that its opener sets, beside FRAME_STYLE_POPUP.
constexpr uint32_t DLG_OPTIONS_STYLE_PREGAME = 0x1000;   // before login
constexpr uint32_t DLG_OPTIONS_STYLE_CUSTOMIZE = 0x2000; // straight to the customization page

// The game dialog frame's flags of the dialog: closable, sized both ways,
// titled.
constexpr uint32_t DLG_OPTIONS_DLG_FLAGS = 0x59;

// The dialog's children, and its pages by tab (page code = index).
enum : uint32_t {
    DLG_OPTIONS_CHILD_VERSION = 0,
    DLG_OPTIONS_CHILD_TABS = 1,
};
enum : uint32_t {
    DLG_OPTIONS_PAGE_GENERAL = 0,
    DLG_OPTIONS_PAGE_GRAPHICS = 1,
    DLG_OPTIONS_PAGE_AUDIO = 2,
    DLG_OPTIONS_PAGE_KEYS = 3,
    DLG_OPTIONS_PAGE_CUSTOMIZE = 4,
    DLG_OPTIONS_PAGES = 5,
};

// Window preferences of the dialog's place.
constexpr uint32_t DLG_OPTIONS_PREF_WINDOW = 69;
constexpr uint32_t DLG_OPTIONS_PREF_WINDOW_PREGAME = 70;

// The key commands that open and close the dialog.
constexpr uint32_t DLG_OPTIONS_KEY_CMD = 141;
constexpr uint32_t DLG_OPTIONS_KEY_CMD_CUSTOMIZE = 193;

int DlgOptionsProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The frame of a page's own procedure (inside its scrolling view where the
// page scrolls); 0 for a page without one.
FrameId DlgOptionsGetPage(FrameId dialog, uint32_t page);
// The page the next dialog starts on; 0 at the program's start.
uint32_t DlgOptionsGetLastPage();
void DlgOptionsSetLastPage(uint32_t page);

// ---------------------------------------------------------------------------
// The general page (DlgOptGeneralProc): languages, chat filter, clock,
// mouse, targeting, chat, inventory and name plate switches, floating text
// scale and the camera. Its create parameter is a word: not 0 keeps the
// chat filter from being changed.
int DlgOptGeneralProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

enum : uint32_t {
    DLG_OPT_GENERAL_CHILD_LANGUAGES_TEXT = 0,
    DLG_OPT_GENERAL_CHILD_AUDIO_TEXT = 1,
    DLG_OPT_GENERAL_CHILD_FILTER_TEXT = 2,
    DLG_OPT_GENERAL_CHILD_CLOCK_TEXT = 3,
    DLG_OPT_GENERAL_CHILD_CLOCK = 4,
    DLG_OPT_GENERAL_CHILD_RATINGS = 9, // only in home region 1
    DLG_OPT_GENERAL_CHILD_HEADER = 29,
    DLG_OPT_GENERAL_CHILD_LANGUAGES = 30,
    DLG_OPT_GENERAL_CHILD_AUDIO = 31,
    DLG_OPT_GENERAL_CHILD_FILTER = 32,
    DLG_OPT_GENERAL_CHILD_FLOATER_SCALE = 33,
    DLG_OPT_GENERAL_CHILD_CAMERA_FOV = 34,
    DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE = 35,
};

// One check box of the general page: its child code, form name, text and
// flag preference; an inverted box is checked while its flag is clear.
struct DlgOptCheckBox {
    uint32_t childCode;
    const char16_t* name;
    uint32_t textId;
    uint32_t flagPref;
    bool inverted;
};
// The page's check boxes in the order they are shown (the ratings box, last,
// only in home region 1). A language the player chooses that the language
// module refuses brings the list back to the current one and a message
// dialog that says why, a popup on the interface root (UI_ROOT_CHILD_DIALOG).
const DlgOptCheckBox* DlgOptGeneralGetCheckBoxes(uint32_t* count);

// ---------------------------------------------------------------------------
// The audio page (DlgOptAudioProc): the master and the five type volumes,
// quality, the device switches, the speakers, the defaults and the outside
// music service's state.
int DlgOptAudioProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

enum : uint32_t {
    DLG_OPT_AUDIO_CHILD_HEADER = 0,
    DLG_OPT_AUDIO_CHILD_MASTER = 2,
    DLG_OPT_AUDIO_CHILD_MUSIC = 4,
    DLG_OPT_AUDIO_CHILD_BACKGROUND = 6,
    DLG_OPT_AUDIO_CHILD_EFFECTS = 8,
    DLG_OPT_AUDIO_CHILD_DIALOG = 10,
    DLG_OPT_AUDIO_CHILD_INTERFACE = 12,
    DLG_OPT_AUDIO_CHILD_GLOBAL_FOCUS = 13,
    DLG_OPT_AUDIO_CHILD_QUALITY = 17,
    DLG_OPT_AUDIO_CHILD_STEREO = 18,
    DLG_OPT_AUDIO_CHILD_SPEAKERS = 19,
    DLG_OPT_AUDIO_CHILD_HARDWARE_3D = 20,
    DLG_OPT_AUDIO_CHILD_EAX = 21,
    DLG_OPT_AUDIO_CHILD_DEFAULTS = 22,
    DLG_OPT_AUDIO_CHILD_SERVICE = 23,
};

// The music service's icon ("DirectSongStatus"): its image child, and the
// image and tooltip text of each state of the service (state 0 shows none).
enum : uint32_t {
    DLG_OPT_SERVICE_CHILD_IMAGE = 0,
};
struct DlgOptServiceLook {
    uint32_t image;
    uint32_t tipTextId;
};
// False for a state that shows nothing.
bool DlgOptAudioGetServiceLook(uint32_t state, DlgOptServiceLook* look);

// ---------------------------------------------------------------------------
// The key-binding page (DlgKeyProc): the key commands, the keys bound to
// the chosen one, a field that captures the key to bind, and buttons to
// assign, remove, restore the defaults and revert to the table as it was
// when the page opened. At most one page exists at a time. Every change
// stores the whole table (PrefSetKeys), which the frame system takes at
// once.
int DlgKeyProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The capture field: over the game edit box, it swallows typed characters
// and shows the name of the key pressed in it, notifying its parent
// DLG_KEY_EDIT_NOTIFY_CAPTURED with the key (-1 when cleared).
int UiCtlKeyEditProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

enum : uint32_t {
    DLG_KEY_CHILD_HEADER = 0,
    DLG_KEY_CHILD_ACTIONS_CAPTION = 1,
    DLG_KEY_CHILD_ACTIONS = 2,
    DLG_KEY_CHILD_COMMAND_NAME = 3,
    DLG_KEY_CHILD_KEYS_CAPTION = 4,
    DLG_KEY_CHILD_KEYS = 5,
    DLG_KEY_CHILD_CAPTURE_CAPTION = 6,
    DLG_KEY_CHILD_CAPTURED_USE = 7,
    DLG_KEY_CHILD_CAPTURE = 8,
    DLG_KEY_CHILD_ASSIGN = 9,
    DLG_KEY_CHILD_REMOVE = 10,
    DLG_KEY_CHILD_DEFAULTS = 11,
    DLG_KEY_CHILD_REVERT = 12,
};
constexpr uint32_t DLG_KEY_EDIT_NOTIFY_CAPTURED = 12;
// Control message of the capture field: show no key (no notification).
constexpr uint32_t DLG_KEY_EDIT_MSG_CLEAR = 100;
// The key code that stands for no key and can be given no command.
constexpr uint32_t DLG_KEY_NONE = 116;

// The key the capture field shows, -1 when none.
int32_t DlgKeyGetCurrentKey();

// ---------------------------------------------------------------------------
// The graphics page (DlgOptGraphicsProc): the display (a window of one of
// three styles, or full screen at a size of the display's modes), its
// refresh rate, multisampling, the interface scale and one quality slider
// over the advanced page's settings, which the advanced page (embedded as
// child DLG_OPT_GRAPHICS_CHILD_ADVANCED) sets one by one. A change of the
// display must be confirmed in a countdown dialog within
// DLG_OPT_GRAPHICS_CONFIRM_SECONDS, else the committed settings return; a
// setting the device refuses is undone at once with a message, and a device
// that refuses the committed settings too ends the program.
int DlgOptGraphicsProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

enum : uint32_t {
    DLG_OPT_GRAPHICS_CHILD_ADVANCED = 0,
    DLG_OPT_GRAPHICS_CHILD_RESOLUTION_TEXT = 1,
    DLG_OPT_GRAPHICS_CHILD_REFRESH_TEXT = 2,
    DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE_TEXT = 3,
    DLG_OPT_GRAPHICS_CHILD_QUALITY_TEXT = 4,
    DLG_OPT_GRAPHICS_CHILD_QUALITY_LOW = 5,
    DLG_OPT_GRAPHICS_CHILD_QUALITY_HIGH = 6,
    DLG_OPT_GRAPHICS_CHILD_SCALE_TEXT = 7,
    DLG_OPT_GRAPHICS_CHILD_COUNTDOWN = 8,
    DLG_OPT_GRAPHICS_CHILD_REFUSED = 9,
    DLG_OPT_GRAPHICS_CHILD_HEADER = 10,
    DLG_OPT_GRAPHICS_CHILD_RESOLUTION = 11,
    DLG_OPT_GRAPHICS_CHILD_REFRESH = 12,
    DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE = 13,
    DLG_OPT_GRAPHICS_CHILD_QUALITY = 14,
    DLG_OPT_GRAPHICS_CHILD_SCALE = 15,
};
constexpr uint32_t DLG_OPT_GRAPHICS_CONFIRM_SECONDS = 15;
// The windowed choices at the head of the resolution list, one per window
// style of the device's windowed mode.
constexpr uint32_t DLG_OPT_GRAPHICS_WINDOW_STYLES = 3;

// One item of the resolution list: a window of a style, or full screen at a
// size with the refresh rates the display offers for it (ascending; a
// window has the one rate 0, the default).
struct DlgOptDisplayChoice {
    uint32_t mode; // GR_MODE_WINDOWED or GR_MODE_FULLSCREEN
    uint32_t windowStyle;
    uint32_t width;
    uint32_t height;
    uint32_t firstRefresh;
    uint32_t refreshCount;
};
// The choices of the default device's display, in list order; refreshes
// receives the rates they index. At most maxChoices and maxRefreshes are
// written; the counts are returned.
uint32_t DlgOptGraphicsEnumChoices(DlgOptDisplayChoice choices[], uint32_t maxChoices, uint32_t refreshes[],
                                   uint32_t maxRefreshes, uint32_t* refreshCount);

// The countdown dialog (DlgTimeoutProc): a game message box whose create
// parameter is the coded prompt, counting down from the seconds of its
// timer DLG_TIMEOUT_TIMER_START, set by its opener. Its refusing button
// and the end of the countdown notify DLG_MSG_NOTIFY_BUTTON_4, its
// confirming button DLG_MSG_NOTIFY_BUTTON_6.
int DlgTimeoutProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
constexpr uint32_t DLG_TIMEOUT_STYLES = 0x14000;

// ---------------------------------------------------------------------------
// The advanced graphics page (DlgOptAdvancedProc): the terrain, reflection,
// texture, shadow and shader levels, the frame-rate cap, gamma and five
// switches, and a button that takes the levels the device is rated for.
// Each change goes to the device, the map and the agent views and into the
// preferences; the page then notifies its parent
// DLG_OPT_ADVANCED_NOTIFY_CHANGED. DLG_OPT_ADVANCED_MSG_REFRESH makes it
// show the settings as they stand.
int DlgOptAdvancedProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

enum : uint32_t {
    DLG_OPT_ADVANCED_CHILD_HEADER = 0,
    DLG_OPT_ADVANCED_CHILD_FORCE_FILTERING = 8,
    DLG_OPT_ADVANCED_CHILD_POST_PROCESS = 9,
    DLG_OPT_ADVANCED_CHILD_VSYNC = 10,
    DLG_OPT_ADVANCED_CHILD_PLAYER_RESOLUTION = 11,
    DLG_OPT_ADVANCED_CHILD_NO_LOD = 12,
    DLG_OPT_ADVANCED_CHILD_INTERFACE = 13,
    DLG_OPT_ADVANCED_CHILD_AUTO_DETECT = 14,
    DLG_OPT_ADVANCED_CHILD_TERRAIN = 15,
    DLG_OPT_ADVANCED_CHILD_REFLECTIONS = 16,
    DLG_OPT_ADVANCED_CHILD_TEXTURE = 17,
    DLG_OPT_ADVANCED_CHILD_SHADOW = 18,
    DLG_OPT_ADVANCED_CHILD_SHADER = 19,
    DLG_OPT_ADVANCED_CHILD_FPS_LIMIT = 20,
    DLG_OPT_ADVANCED_CHILD_GAMMA = 21,
};
constexpr uint32_t DLG_OPT_ADVANCED_MSG_REFRESH = 70;
constexpr uint32_t DLG_OPT_ADVANCED_NOTIFY_CHANGED = 6;
// The gamma slider's range, 0.5 to 3.5.
constexpr int32_t DLG_OPT_ADVANCED_GAMMA_MAX = 1000;

// ---------------------------------------------------------------------------
// The interface customization page (DlgCustomizeProc): a check box per
// movable window of the game view that shows or hides it, a placement
// handle over each of these windows while the page lives, and buttons that
// put every window at its default place or back where it stood when the
// page opened. The windows are what the game view answers to
// UI_MSG_QUERY_PLACEABLE_WINDOWS, in the reply record below.
int DlgCustomizeProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

enum : uint32_t {
    DLG_CUSTOMIZE_CHILD_DEFAULTS = 0,
    DLG_CUSTOMIZE_CHILD_REVERT = 1,
    DLG_CUSTOMIZE_CHILD_EXPLAIN_1 = 2,
    DLG_CUSTOMIZE_CHILD_EXPLAIN_2 = 3,
    DLG_CUSTOMIZE_CHILD_CAPTION = 4,
    DLG_CUSTOMIZE_CHILD_LIST = 5, // a view; its page holds the check boxes by window preference
};

constexpr uint32_t DLG_CUSTOMIZE_MAX_WINDOWS = 32;
// A window that gets a handle but no check box.
constexpr uint32_t DLG_CUSTOMIZE_WINDOW_NO_CHECK = 1;

struct DlgCustomizeWindow {
    uint32_t childCode;  // under the owning frame
    uint32_t windowPref; // below PREF_WINDOWS
    uint32_t flags;      // DLG_CUSTOMIZE_WINDOW_*
};
// The reply record of UI_MSG_QUERY_PLACEABLE_WINDOWS, empty when asked; a
// count above DLG_CUSTOMIZE_MAX_WINDOWS is taken as that many.
struct DlgCustomizeWindows {
    FrameId owner; // the frame whose children the windows are
    uint32_t count;
    DlgCustomizeWindow windows[DLG_CUSTOMIZE_MAX_WINDOWS];
    uint32_t firstHandleCode; // the placement handles' child codes follow it
};
