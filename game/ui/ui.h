// The top of the user interface: the interface root, the game frame with its
// game-state machine, the dialogs every screen opens (message, error,
// re-authentication, reconnect, net-wait, exit prompt), web addresses,
// interface sounds and screenshots.
//
// Frames. The interface root is a child of the frame system's root that
// fills the screen; its child UI_ROOT_CHILD_GAME is the game frame
// (UiGameProc), whose state children follow the game-state machine: 0 the
// loading screen, 1 account creation, 2 account edit, 4 the store, 5 the
// pre-game frame (whose child 0 is the login frame), 6 the game view and
// 7 the skill description offer; 13 is the net-wait dialog, 14 the machine's
// error dialog and 15 the reconnect dialog. Until the screens exist, each
// state child is a plain frame that shows the state's name.
//
// The game-state machine moves on the game connection's results (the
// FRAME_MSG_ASYNC_RESULT notices of game/net/cli/netcli.h), on the UI
// broadcasts of loading and of the game view, and on the notifications of
// its state children. Its transitions, as its tests state them:
//   START -> LOGIN                  at once, unless the start record logs in
//   START -> CHAR_SELECT            login result 0 (the start record's login)
//   START/LOGIN -> LOGIN            login result not 0: the error dialog
//                                   (nothing for a cancelled login, code 1)
//   LOGIN -> CHAR_SELECT            login result 0
//   LOGIN -> CHAR_SELECT            the login frame notifies 6 (logged in)
//   LOGIN -> ACCOUNT_CREATE/_EDIT   the login frame notifies 7 / 8
//   CHAR_SELECT <-> CHAR_CREATE     the pre-game frame notifies 11 / 12
//   ACCOUNT_CREATE/_EDIT -> LOGIN   the screen notifies 6
//   * -> LOADING                    UI_MSG_LOADING_START
//   CHAR_SELECT -> LOADING          UI_MSG_GAME_CONNECTING: a connection to
//                                   a game server starts
//   LOADING -> GAME                 UI_MSG_AGENT_INIT_REPORTING
//   CHAR_SELECT/LOADING/GAME -> CHAR_SELECT
//                                   a map-server or game-connect error (the
//                                   error dialog)
//   LOADING/GAME -> DISCONNECTED    the game connection closed by other than
//                                   a logout or a newer connection (a map
//                                   change): the reconnect dialog
//   DISCONNECTED -> CHAR_SELECT     the reconnect dialog's retry while the
//                                   account's login stands (GcIsLoggedIn)
//   DISCONNECTED -> LOGIN           the retry without it (after a logout: no
//                                   password is kept to log in again unasked)
//   DISCONNECTED -> (quit)          the reconnect dialog's quit
//   * -> LOGIN                      a logout (UiGameLogout)
// The store (child 4) opens over the pre-game frame on that frame's
// notification 10 (the downloads are cancelled, the pre-game frame waits
// disabled) and closes on the store's notification 6; the state stays as it
// was, and a change of state closes the store.
//
// Everything here runs on the interactive context's thread, after
// FrameInitialize.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Start and stop.

// The shell's part of the root: called once the interface root exists, with
// its id, so that the shell's own frames (the build tag, the download bar)
// are made inside it.
using UiRootCreatedProc = void (*)(FrameId root);

struct UiRootParams {
    // Or null.
    UiRootCreatedProc onCreated;
    // The start record logs in at once: the machine waits for that login's
    // result (the net-wait dialog, cancel -> GcCancelTransactions of the
    // login) instead of showing the login frame.
    bool loginPending;
    // The start record's character (null or empty: none). Until the
    // character screens exist, the character selection travels with it at
    // once: the mission client takes the account and the character from the
    // login's list and asks for the default map.
    const char16_t* character;
};

// On the init event, after FrameInitialize: registers the screenshot key's
// handler and resets the module. Nothing happens before it.
void UiInitialize();
// Creates the interface root and the game frame (state START); returns the
// root. Once.
FrameId UiCreateRoot(const UiRootParams& params);
// At quit, before FrameShutdown: destroys the root (and every dialog in it).
void UiShutdown();

// The interface root; 0 before UiCreateRoot and after UiShutdown.
FrameId UiGetRoot();
// The game frame; 0 when there is none.
FrameId UiGetGameFrame();

// ---------------------------------------------------------------------------
// The game-state machine. The exit prompt is refused in states 0, 1, 7 and 9.

// The game frame's procedure: the interface root creates it as its child
// UI_ROOT_CHILD_GAME.
int UiGameProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

enum UI_STATE : uint32_t {
    UI_STATE_NONE = 0,           // no root
    UI_STATE_START = 1,          // the root exists; nothing shown yet (a start login may run)
    UI_STATE_LOGIN = 2,          // pre-game frame, login frame
    UI_STATE_ACCOUNT_CREATE = 3, // account creation screen
    UI_STATE_ACCOUNT_EDIT = 4,   // account edit screen
    UI_STATE_CHAR_SELECT = 5,    // pre-game frame, character selection
    UI_STATE_CHAR_CREATE = 6,    // pre-game frame, character creation
    UI_STATE_LOADING = 7,        // loading screen
    UI_STATE_GAME = 8,           // game view
    UI_STATE_DISCONNECTED = 9,   // the connection is lost: the reconnect dialog
    UI_STATES
};

UI_STATE UiGetState();
// The state's name as its placeholder shows it ("Login", "Loading", ...).
const char16_t* UiGetStateName(uint32_t state);

// Child codes of the game frame.
enum : uint32_t {
    UI_GAME_CHILD_LOADING = 0,
    UI_GAME_CHILD_ACCOUNT_CREATE = 1,
    UI_GAME_CHILD_ACCOUNT_EDIT = 2,
    UI_GAME_CHILD_STORE = 4,
    UI_GAME_CHILD_PREGAME = 5,
    UI_GAME_CHILD_VIEW = 6,
    UI_GAME_CHILD_SKILL_OFFER = 7,
    UI_GAME_CHILD_NET_WAIT = 13,
    UI_GAME_CHILD_ERROR = 14,     // the state machine's error dialog
    UI_GAME_CHILD_RECONNECT = 15, // the reconnect dialog
};
// The pre-game frame's child 0; its placeholder children below the pre-game
// frame for the character screens.
enum : uint32_t {
    UI_PREGAME_CHILD_LOGIN = 0,
    UI_PREGAME_CHILD_CHAR_SELECT = 1,
    UI_PREGAME_CHILD_CHAR_CREATE = 2,
};
// Child codes of the interface root.
enum : uint32_t {
    UI_ROOT_CHILD_OPTIONS = 0, // the options dialog, while it is open
    UI_ROOT_CHILD_GAME = 1,
    UI_ROOT_CHILD_EXIT_PROMPT = 2,
    UI_ROOT_CHILD_URL_PROMPT = 3,
    UI_ROOT_CHILD_DIALOG = 4, // message dialogs without a parent
};

// Notifications the state children send the game frame.
enum : uint32_t {
    UI_LOGIN_NOTIFY_CONTINUE = 6,       // the login frame: logged in, go on
    UI_LOGIN_NOTIFY_ACCOUNT_CREATE = 7, // the login frame: create an account
    UI_LOGIN_NOTIFY_ACCOUNT_EDIT = 8,   // the login frame: edit the account (password page)
    UI_ACCOUNT_NOTIFY_DONE = 6,         // account creation / edit: back to the pre-game frame
    UI_ACCOUNT_NOTIFY_URL = 7,          // account edit: open URL id 48
    UI_PREGAME_NOTIFY_STORE = 10,       // the pre-game frame: open the store (child 4)
    UI_PREGAME_NOTIFY_CHAR_CREATE = 11, // the character selection: create a character
    UI_PREGAME_NOTIFY_CHAR_SELECT = 12, // the character creation: back to the selection
    UI_STORE_NOTIFY_CLOSE = 6,          // the store: close it
};

// UI broadcasts the machine follows or sends.
constexpr uint32_t UI_MSG_LOADING_DONE = 0x10000075;
constexpr uint32_t UI_MSG_AGENT_INIT_REPORTING = 0x1000006f;
constexpr uint32_t UI_MSG_LOADING_START = 0x1000008d;
// {value, 0}: a character was chosen (0), or the player enters the game
// (any other value), and the interface root starts the chat.
constexpr uint32_t UI_MSG_GAME_START = 0x10000050;
struct UiGameStart {
    uint32_t value;
    uint32_t zero;
};
constexpr uint32_t UI_MSG_SHOW_EXIT_PROMPT = 0x1000016c;
constexpr uint32_t UI_MSG_SHOW_OPTIONS = 0x1000016d;
constexpr uint32_t UI_MSG_OPEN_URL = 0x1000017b;     // {UTF-8 address}
constexpr uint32_t UI_MSG_URL_DECLINED = 0x1000017c; // {UTF-8 address}
constexpr uint32_t UI_MSG_URL_OPENED = 0x1000017d;   // {UTF-8 address}
using UiShowExitPromptMsg = TFrameMsgDesc<UI_MSG_SHOW_EXIT_PROMPT>;
using UiShowOptionsMsg = TFrameMsgDesc<UI_MSG_SHOW_OPTIONS>;
using UiLoadingStartMsg = TFrameMsgDesc<UI_MSG_LOADING_START>;
using UiLoadingDoneMsg = TFrameMsgDesc<UI_MSG_LOADING_DONE>;
using UiAgentInitReportingMsg = TFrameMsgDesc<UI_MSG_AGENT_INIT_REPORTING>;
using UiGameStartMsg = TFrameMsgDesc<UI_MSG_GAME_START, UiGameStart>;
// Message 70 to the loading screen: the loading is done.
constexpr uint32_t UI_LOADING_MSG_DONE = 70;
// Message 83 {1} to the pre-game frame: show it again; 82 after the store
// closed: bring its content up to date.
constexpr uint32_t UI_PREGAME_MSG_SHOW = 83;
constexpr uint32_t UI_PREGAME_MSG_REFRESH = 82;
using UiLoadingMsgDone = TFrameMsgDesc<UI_LOADING_MSG_DONE>;
using UiPregameMsgShow = TFrameMsgDesc<UI_PREGAME_MSG_SHOW, TFrameValue<uint32_t>>;
using UiPregameMsgRefresh = TFrameMsgDesc<UI_PREGAME_MSG_REFRESH>;

// Key commands of the interface root.
constexpr uint32_t UI_KEY_CMD_EXIT_PROMPT = 135;
constexpr uint32_t UI_KEY_CMD_OPTIONS = 141;
constexpr uint32_t UI_KEY_CMD_CUSTOMIZE = 193; // the options on the customization page, in the game

// The options dialog (game/ui/dialog/uidlgopt.h) on a key command: closes
// the open one, else opens it as the root's child UI_ROOT_CHILD_OPTIONS,
// titled with the options key's name, on the customization page for
// UI_KEY_CMD_CUSTOMIZE. Nothing opens while loading or without a state, nor
// the customization page outside the game. True when a dialog is open.
bool UiToggleOptions(uint32_t command);

// Logs out and returns to the login frame.
void UiGameLogout();

// A travel record: a travel block, a redirect to a map's district, or the
// default map.
enum : uint32_t {
    UI_TRAVEL_BLOCK = 0,
    UI_TRAVEL_REDIRECT = 1,
    UI_TRAVEL_DEFAULT = 2,
};
constexpr uint32_t UI_TRAVEL_WORDS = 4;
struct UiTravel {
    uint32_t travelData[UI_TRAVEL_WORDS]; // UI_TRAVEL_BLOCK
    uint32_t kind;
    // UI_TRAVEL_REDIRECT, in the order the mission client's redirect takes
    // them.
    uint32_t mapId;
    int32_t region;
    int32_t district;
    int32_t language;
};
// The travel step. In a game (a map loaded, not observing) the record goes
// to the game server as the party's travel message of its kind (174, 175 or
// 176) with the value as its last byte; outside one the mission client asks
// for a map server: the block's or the redirect's with the value as the game
// type, or the default map with the value as its flag.
void UiGameTravel(const UiTravel& travel, uint32_t value);

// The frame-rate cap: fps, or with 0 the preference FpsLimit's (1: 30,
// 2: 60, 3: the display's refresh rate, 0: no choice, the highest cap),
// held to UI_FRAME_RATE_MIN .. UI_FRAME_RATE_MAX and handed to the event
// system; returns the cap set. The interface root sets it again whenever
// FpsLimit changes.
constexpr uint32_t UI_FRAME_RATE_MIN = 15;
constexpr uint32_t UI_FRAME_RATE_MAX = 400;
uint32_t UiSetFrameRateLimit(uint32_t fps);
// The cap for fps (0: from the enum value fpsLimit) on a display of
// refreshRate Hz (0: unknown, 60 taken).
uint32_t UiComputeFrameRateLimit(uint32_t fps, int32_t fpsLimit, uint32_t refreshRate);

// ---------------------------------------------------------------------------
// Dialogs. Every dialog is a modal child of its parent (0: the interface
// root) with the child code given, and notifies the parent
// UI_DLG_NOTIFY_DISMISSED when it is dismissed and UI_DLG_NOTIFY_CONFIRMED
// when its confirming choice (retry, yes) is taken; then it destroys itself.

enum : uint32_t {
    UI_DLG_NOTIFY_DISMISSED = 6,
    UI_DLG_NOTIFY_CONFIRMED = 7,
};

// A message dialog showing a coded text with one button. value is handed
// back as the notification's parameter; flags are frame styles the dialog
// takes besides its own (FRAME_STYLE_HIDDEN: shown later by the caller).
FrameId UiMessageDialogCreate(FrameId parent, uint32_t childCode, const char16_t codedText[], uint32_t value,
                              uint32_t flags);
// The error dialog of an error code: the code's text and the line
// "Error %03u". Code 0 and 1 (success, cancelled) open nothing: 0 returned.
FrameId UiErrorDialogFromCode(FrameId parent, uint32_t childCode, uint32_t errorCode);
// The error dialog of a result record (its first word the code) of a result
// kind (GC_NET_EVENT_*); a code 14 opens the re-authentication wrapper
// (UiReauthWrapperProc) instead. A record shorter than its code opens the
// dialog of code GC_RESULT_PROTOCOL.
FrameId UiErrorDialogFromRecord(FrameId parent, uint32_t childCode, uint32_t resultKind, const void* record,
                                uint32_t recordBytes);
// The error dialog of a network error with a text (a name) the text shows.
FrameId UiErrorDialogNet(FrameId parent, uint32_t childCode, uint32_t error, const char16_t text[]);
// Whether the error dialog of this code offers a retry (a confirming button).
bool UiErrorOffersRetry(uint32_t errorCode);

// The error code that asks for the player's password again.
constexpr uint32_t UI_ERROR_REAUTHENTICATE = 14;

// The re-authentication wrapper: creates the re-authentication dialog and
// turns its notification 6 (password accepted) into its own 7 and 7
// (cancelled) into 6, then destroys itself.
int UiReauthWrapperProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The re-authentication dialog: the account's password in a hidden edit
// field; OK logs in again with it (the field is wiped) and notifies 6,
// Cancel notifies 7.
FrameId UiAuthDialogCreate(FrameId parent, uint32_t childCode);

// The game frame's net-wait dialog (child 13, DlgNetCancelProc of
// game/ui/dialog/uidlgnet.h) for a transaction kind (GC_KIND_*): its cancel
// cancels that kind's transactions.
void UiNetWaitBegin(uint32_t kind);
void UiNetWaitEnd();

// The exit prompt: opens it when the state allows (not 0, 1, 7 or 9); true
// when it is open.
bool UiShowExitPrompt();

// ---------------------------------------------------------------------------
// Web addresses, sounds and screenshots.

// Broadcasts UI_MSG_OPEN_URL; the root asks the player and hands an http or
// https address to the system's browser (never through a shell), then
// broadcasts UI_MSG_URL_OPENED, or UI_MSG_URL_DECLINED when the player
// refuses or the address is refused.
void UiOpenUrl(const char url[]);
void UiOpenUrlW(const char16_t url[]);
// A built-in address, id 1 to 51.
void UiOpenUrlById(uint32_t urlId);
// Whether an address is one of the wiki's: it holds "wiki.".
bool UiIsWikiUrl(const char url[]);

// The side of its parent a rectangle lies nearest to, as placement bits
// (frame units, y up): UI_PLACE_RIGHT or UI_PLACE_LEFT, UI_PLACE_UPPER or
// UI_PLACE_LOWER. Unless noCentre, a direction in which the rectangle's
// middle is nearer the parent's middle than either edge gets no bit.
enum : uint32_t {
    UI_PLACE_LEFT = 0x2,
    UI_PLACE_LOWER = 0x4,
    UI_PLACE_RIGHT = 0x8,
    UI_PLACE_UPPER = 0x10,
};
uint32_t UiComputePopupPlacement(const FramePoint& pos, const FrameSize& size, const FrameSize& parentSize,
                                 bool noCentre);

// Plays an interface sound by name (an archive file-id path): 2D, of the
// interface type, without a handle.
void UiPlaySound(const char16_t soundName[], uint32_t flags);
// The five type volumes and the master volume from their preferences (0 to
// 100): at the sound layer's start, and by the root whenever one changes.
void UiSetSoundVolumes();

// Screenshots: the Print Screen key writes the presented frame as JPEG
// "<yyyy-mm-dd_hh-mm-ss>.jpg" ("-2", "-3"... on a clash) into the folder
// UiGetScreenshotDir names; one file per key press.
constexpr uint32_t UI_SCREENSHOT_KEY = 16; // OS_KEY_PRINT_SCREEN
// The folder: "$XDG_PICTURES_DIR/Kestrune" (the environment, else the user's
// "user-dirs.dirs"), else "~/Pictures/Kestrune". False when no folder can be
// named.
bool UiGetScreenshotDir(char16_t dst[], unsigned chars);
// Takes a screenshot now; the written file's path goes to path (or null).
bool UiTakeScreenshot(char16_t path[], unsigned chars);

// Languages. The current text language of a use: UI_LANGUAGE_TEXT the
// language the texts are shown in (value preference 10), UI_LANGUAGE_AUDIO
// the language of spoken dialogue (value preference 11, or the text
// language while flag preference 19 ties the two).
enum : uint32_t {
    UI_LANGUAGE_TEXT = 0,
    UI_LANGUAGE_AUDIO = 1,
};
uint32_t UiLanguageGetCurrent(uint32_t use);
// Why a language may not be chosen for a use now.
enum : uint32_t {
    UI_LANGUAGE_REFUSED_REGION = 1,     // not offered to the account's region
    UI_LANGUAGE_REFUSED_NO_STRINGS = 3, // its string files are not in the archive yet
    UI_LANGUAGE_REFUSED_NO_VOICE = 4,   // audio: no dialogue is spoken in it
};
// Whether the language may be chosen for the use; *reason (or null) gets
// why not.
bool UiLanguageIsAllowed(uint32_t language, uint32_t use, uint32_t* reason);
// Sets the language of the use when it is allowed: the text language goes
// to the text system and value preference 10, the audio language to value
// preference 11. False and *reason (or null) when it is refused.
bool UiLanguageSet(uint32_t language, uint32_t use, uint32_t* reason);
