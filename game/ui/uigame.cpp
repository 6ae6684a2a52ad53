// The game frame and its game-state machine: one state child at a time,
// made and destroyed as the game connection's results, the loading and
// game-view broadcasts and the state children's notifications move the
// machine (the table is in ui.h). Until the screens exist, every state child
// is a placeholder that shows its state's text.
#include "game/ui/uiint.h"

#include "game/ui/dialog/uidlgnet.h"

#include "game/chat/chat.h"
#include "game/comm/commcli.h"
#include "game/download/download.h"
#include "game/friend/friend.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"

#include "engine/frame/frclass.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/services/url.h"

namespace {

struct GameMachine {
    FrameId frame;
    UI_STATE state;
    bool loginPending;
    uint32_t netWaitKind;
    char16_t character[GC_NAME_CHARS];
    bool inGame; // from the first game view to leaving the game; a map change stays in
};

GameMachine s_game;

// The account edit screen's URL id (notification 7).
constexpr uint32_t URL_ID_ACCOUNT_EDIT = 48;

const char16_t* const s_stateNames[UI_STATES] = {
    u"None",
    u"Start",
    u"Login",
    u"Account creation",
    u"Account edit",
    u"Character selection",
    u"Character creation",
    u"Loading",
    u"Game",
    u"Disconnected",
};

// The state children the machine makes and destroys; the net-wait and the
// dialogs stay as they are.
const uint32_t s_stateChildren[] = {
    UI_GAME_CHILD_LOADING, UI_GAME_CHILD_ACCOUNT_CREATE, UI_GAME_CHILD_ACCOUNT_EDIT, UI_GAME_CHILD_STORE,
    UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_VIEW,           UI_GAME_CHILD_SKILL_OFFER,
};

void DestroyChild(FrameId parent, uint32_t childCode) {
    if (const FrameId child = parent ? FrameGetChild(parent, childCode) : 0)
        FrameDestroy(child);
}

// The placeholder's text control.
constexpr uint32_t PLACEHOLDER_CHILD_NAME = 100;

// A placeholder state child: a frame filling the game frame with the text
// of its state's screen in a text control, which answers the messages the
// machine sends it.
struct CPlaceholder {
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create) {
        const uint32_t textId = (uint32_t)create.data;
        const FrameId text = CtlTextCreate(call.Id(), PLACEHOLDER_CHILD_NAME, 0, nullptr);
        CtlTextSetCodedText(text, TextEncode(textId));
        // At the top, clear of the shell's frames in the bottom-left corner.
        FrameLayoutAdd(call.Id(), PLACEHOLDER_CHILD_NAME,
                       FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_CENTER | FRAME_LAYOUT_TOP, FRAME_LAYOUT_PREVIOUS);
        return call.Default();
    }
    int OnPregameShow(const FrameCall& call, uint32_t show) {
        if (call.Id() != FrameGetChild(FrameGetParent(call.Id()), UI_GAME_CHILD_PREGAME))
            return call.Default();
        FrameShow(call.Id(), show != 0);
        return 1;
    }
    // The loading screen's placeholder says that the loading is done.
    int OnLoadingDone(const FrameCall& call) {
        if (call.Id() != FrameGetChild(FrameGetParent(call.Id()), UI_GAME_CHILD_LOADING))
            return call.Default();
        CtlTextSetCodedText(FrameGetChild(call.Id(), PLACEHOLDER_CHILD_NAME),
                            TextEncode(UI_TEXT_LOADING_DONE));
        return 1;
    }

    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CPlaceholder::OnCreate>,
                                    FrameOn<UiPregameMsgShow, &CPlaceholder::OnPregameShow>,
                                    FrameOn<UiLoadingMsgDone, &CPlaceholder::OnLoadingDone>>;
};

int PlaceholderProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CPlaceholder>::Proc(hdr, msg, reply);
}

// The frame is named for the log and the frame tree; it shows the text.
FrameId CreateNamedPlaceholder(FrameId parent, uint32_t childCode, const char16_t name[], uint32_t textId) {
    return FrameCreate(parent, FRAME_STYLE_FILL_PARENT, childCode, PlaceholderProc, textId, name);
}

FrameId CreatePlaceholder(FrameId parent, uint32_t childCode, UI_STATE state) {
    return CreateNamedPlaceholder(parent, childCode, UiGetStateName(state), IUiStateTextId(state));
}

uint32_t ChildOfState(UI_STATE state) {
    switch (state) {
    case UI_STATE_LOGIN:
    case UI_STATE_CHAR_SELECT:
    case UI_STATE_CHAR_CREATE:
        return UI_GAME_CHILD_PREGAME;
    case UI_STATE_ACCOUNT_CREATE:
        return UI_GAME_CHILD_ACCOUNT_CREATE;
    case UI_STATE_ACCOUNT_EDIT:
        return UI_GAME_CHILD_ACCOUNT_EDIT;
    case UI_STATE_LOADING:
        return UI_GAME_CHILD_LOADING;
    case UI_STATE_GAME:
        return UI_GAME_CHILD_VIEW;
    default:
        return ~0u;
    }
}

uint32_t PregameChildOfState(UI_STATE state) {
    switch (state) {
    case UI_STATE_CHAR_SELECT:
        return UI_PREGAME_CHILD_CHAR_SELECT;
    case UI_STATE_CHAR_CREATE:
        return UI_PREGAME_CHILD_CHAR_CREATE;
    default:
        return UI_PREGAME_CHILD_LOGIN;
    }
}

// The pre-game frame shows the page of its state: the login frame (child
// 0) or a character screen.
void ShowPregamePage(FrameId pregame, UI_STATE state) {
    const uint32_t page = PregameChildOfState(state);
    for (const uint32_t code :
         {UI_PREGAME_CHILD_LOGIN, UI_PREGAME_CHILD_CHAR_SELECT, UI_PREGAME_CHILD_CHAR_CREATE}) {
        if (code != page)
            DestroyChild(pregame, code);
    }
    if (!FrameGetChild(pregame, page))
        CreatePlaceholder(pregame, page, state);
    // A state change closes the store, which left the frame disabled.
    FrameEnable(pregame, true);
    FrameShow(pregame, true);
}

// The player enters the game: the friend list starts listening and the
// player shows as online, unless the friends window chose otherwise.
void EnterGame() {
    s_game.inGame = true;
    CommCliClearHistory();
    FriendInitialize();
    const uint32_t status = FriendGetStatus();
    FriendSetStatus(status == FRIEND_STATUS_UNKNOWN ? FRIEND_STATUS_ONLINE : status);
    const UiGameStart start = {1, 0};
    FrameBroadcast(UI_MSG_GAME_START, &start, nullptr);
}

// Logout and the pre-game screens end the chat: its waiting whispers go
// unshown.
void LeaveGame() {
    s_game.inGame = false;
    CommCliClearHistory();
    ChatShutdown();
    FriendSetStatus(FRIEND_STATUS_OFFLINE);
}

void EnterState(UI_STATE state) {
    const FrameId game = s_game.frame;
    const UI_STATE old = s_game.state;
    s_game.state = state;
    // Between two maps the player passes through the loading screen and
    // stays in the game.
    if (state == UI_STATE_GAME && !s_game.inGame)
        EnterGame();
    else if (s_game.inGame && state != UI_STATE_GAME && state != UI_STATE_LOADING)
        LeaveGame();
    if (old != state)
        LogPrint(1, u"Ui: state %s -> %s", UiGetStateName(old), UiGetStateName(state));
    const uint32_t keep = ChildOfState(state);
    // The account screens are opened over the pre-game frame, which waits hidden.
    const bool account = state == UI_STATE_ACCOUNT_CREATE || state == UI_STATE_ACCOUNT_EDIT;
    for (const uint32_t code : s_stateChildren) {
        if (code == keep || (account && code == UI_GAME_CHILD_PREGAME))
            continue;
        DestroyChild(game, code);
    }
    if (account) {
        if (const FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME))
            FrameShow(pregame, false);
    }
    if (keep == ~0u)
        return;
    FrameId child = FrameGetChild(game, keep);
    if (!child)
        child = CreatePlaceholder(game, keep, state);
    if (keep == UI_GAME_CHILD_PREGAME)
        ShowPregamePage(child, state);
    if (keep == UI_GAME_CHILD_VIEW)
        FrameSetLayer(child, -1);
}

// An account screen is done: back to the pre-game frame, shown again.
void LeaveAccountScreen() {
    const FrameId game = s_game.frame;
    DestroyChild(game, UI_GAME_CHILD_ACCOUNT_CREATE);
    DestroyChild(game, UI_GAME_CHILD_ACCOUNT_EDIT);
    s_game.state = UI_STATE_LOGIN;
    LogPrint(1, u"Ui: state -> %s", UiGetStateName(UI_STATE_LOGIN));
    FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
    if (!pregame)
        pregame = CreatePlaceholder(game, UI_GAME_CHILD_PREGAME, UI_STATE_LOGIN);
    ShowPregamePage(pregame, UI_STATE_LOGIN);
    FrameSendMsg<UiPregameMsgShow>(pregame, 1);
}

void ShowError(uint32_t resultKind, const uint8_t* record, uint32_t bytes) {
    DestroyChild(s_game.frame, UI_GAME_CHILD_ERROR);
    // A login that found no server says which one it tried: a mistyped name
    // is the likeliest cause, and the player can see it at once.
    CByteReader reader(record, bytes);
    const uint32_t code = reader.ReadLe32();
    if (resultKind == GC_NET_EVENT_LOGIN && !reader.Failed() && code == GC_RESULT_NO_SERVER) {
        char16_t server[ADDR_HOST_BYTES];
        GcGetAuthServerName(server, ADDR_HOST_BYTES);
        UiErrorDialogNet(s_game.frame, UI_GAME_CHILD_ERROR, code, server);
        return;
    }
    UiErrorDialogFromRecord(s_game.frame, UI_GAME_CHILD_ERROR, resultKind, record, bytes);
}

void ShowReconnect() {
    const FrameId game = s_game.frame;
    if (FrameGetChild(game, UI_GAME_CHILD_RECONNECT))
        return;
    const FrameId dialog =
        IUiDlgCreateBox(game, UI_GAME_CHILD_RECONNECT, DLG_MSG_STYLE_BUTTON_6 | DLG_MSG_STYLE_BUTTON_4,
                        TextEncode(UI_TEXT_GAME_CONNECTION_LOST), IUiDlgMessageProc, 0);
    DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_6, TextEncode(UI_TEXT_RETRY));
    DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_4, TextEncode(UI_TEXT_QUIT));
}

// Until the character screens exist, the selection travels with the start
// record's character at once, as the selection screen will once the player
// picked one: the mission client learns the account and the character from
// the login's list and asks for the default map.
void TravelWithStartCharacter() {
    if (!s_game.character[0])
        return;
    CharacterInfo info;
    GcFindCharacterInfo(s_game.character, &info);
    if (!info.characterName[0]) {
        LogPrintA(2, "Ui: the start record's character is not one of the account's");
        return;
    }
    char16_t account[GC_ACCOUNT_NAME_CHARS];
    GcGetAccountName(account, GC_ACCOUNT_NAME_CHARS);
    MissionCliSetAccountName(account);
    MissionCliSetCharacterName(info.characterName);
    MissionCliSetCharacterGuid(info.guid);
    MissionCliRegisterEvents();
    LogPrintA(1, "Ui: travelling with the start record's character");
    MissionCliRequestDefaultMap(0);
}

void EnterCharacterSelection() {
    EnterState(UI_STATE_CHAR_SELECT);
    TravelWithStartCharacter();
}

void OnLoginResult(uint32_t code, const uint8_t* record, uint32_t bytes) {
    if (s_game.state != UI_STATE_START && s_game.state != UI_STATE_LOGIN)
        return;
    if (s_game.netWaitKind == GC_KIND_LOGIN)
        UiNetWaitEnd();
    s_game.loginPending = false;
    if (code == GC_RESULT_OK) {
        // Another account may have logged in: nothing of the last one's
        // guild may show.
        GuildCliRefresh();
        EnterCharacterSelection();
        return;
    }
    EnterState(UI_STATE_LOGIN);
    if (code != GC_RESULT_CANCELLED)
        ShowError(GC_NET_EVENT_LOGIN, record, bytes);
}

// A map-server or game-server error while going into a game: back to the
// character selection.
void OnGameError(uint32_t netEvent, uint32_t code, const uint8_t* record, uint32_t bytes) {
    if (code == GC_RESULT_OK || s_game.state < UI_STATE_CHAR_SELECT || s_game.state > UI_STATE_GAME)
        return;
    if (s_game.netWaitKind == GC_KIND_MAP_SERVER || s_game.netWaitKind == GC_KIND_GAME_CONNECT)
        UiNetWaitEnd();
    EnterState(UI_STATE_CHAR_SELECT);
    if (code != GC_RESULT_CANCELLED)
        ShowError(netEvent, record, bytes);
}

void OnGameClosed(uint32_t reason) {
    // A logout and a newer connection (a map change) are no loss.
    if (reason == GC_GAME_CLOSED_LOGOUT || reason == GC_GAME_CLOSED_REPLACED)
        return;
    if (s_game.state != UI_STATE_LOADING && s_game.state != UI_STATE_GAME)
        return;
    LogPrintA(2, "Ui: the game connection closed (reason %u)", reason);
    EnterState(UI_STATE_DISCONNECTED);
    ShowReconnect();
}

void OnAsyncResult(const FrameMsgAsyncResult& result) {
    CByteReader reader(result.data, result.bytes);
    const uint32_t netEvent = reader.ReadLe32();
    reader.ReadLe32(); // the kind
    reader.ReadLe32(); // the value
    const uint32_t code = reader.ReadLe32();
    if (reader.Failed() || netEvent != result.id)
        return;
    const uint8_t* const record = static_cast<const uint8_t*>(result.data) + 12;
    const uint32_t bytes = result.bytes - 12;
    switch (netEvent) {
    case GC_NET_EVENT_LOGIN:
        OnLoginResult(code, record, bytes);
        break;
    case GC_NET_EVENT_MAP_SERVER:
    case GC_NET_EVENT_GAME_CONNECT:
        OnGameError(netEvent, code, record, bytes);
        break;
    case GC_NET_EVENT_GAME_CLOSED:
        OnGameClosed(code);
        break;
    default:
        break;
    }
}

// The store opens over the pre-game frame, which waits disabled; the
// downloads stop for it.
void OpenStore() {
    const FrameId game = s_game.frame;
    if (FrameGetChild(game, UI_GAME_CHILD_STORE))
        return;
    DownloadCancelAll();
    FrameEnable(FrameGetChild(game, UI_GAME_CHILD_PREGAME), false);
    CreateNamedPlaceholder(game, UI_GAME_CHILD_STORE, u"Store", UI_TEXT_STORE);
    LogPrintA(1, "Ui: the store is open");
}

void CloseStore() {
    const FrameId game = s_game.frame;
    DestroyChild(game, UI_GAME_CHILD_STORE);
    if (const FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME)) {
        FrameEnable(pregame, true);
        FrameSendMsg<UiPregameMsgShow>(pregame, 1);
        FrameSendMsg<UiPregameMsgRefresh>(pregame);
    }
}

void OnNotify(const FrameMsgNotify& notify) {
    switch (notify.childCode) {
    case UI_GAME_CHILD_PREGAME:
        if (notify.notifyId == UI_PREGAME_NOTIFY_STORE &&
            (s_game.state == UI_STATE_LOGIN || s_game.state == UI_STATE_CHAR_SELECT)) {
            OpenStore();
            break;
        }
        if (s_game.state == UI_STATE_CHAR_SELECT && notify.notifyId == UI_PREGAME_NOTIFY_CHAR_CREATE) {
            EnterState(UI_STATE_CHAR_CREATE);
            break;
        }
        if (s_game.state == UI_STATE_CHAR_CREATE && notify.notifyId == UI_PREGAME_NOTIFY_CHAR_SELECT) {
            EnterState(UI_STATE_CHAR_SELECT);
            break;
        }
        if (s_game.state != UI_STATE_LOGIN)
            break;
        if (notify.notifyId == UI_LOGIN_NOTIFY_CONTINUE)
            EnterCharacterSelection();
        else if (notify.notifyId == UI_LOGIN_NOTIFY_ACCOUNT_CREATE)
            EnterState(UI_STATE_ACCOUNT_CREATE);
        else if (notify.notifyId == UI_LOGIN_NOTIFY_ACCOUNT_EDIT)
            EnterState(UI_STATE_ACCOUNT_EDIT);
        break;
    case UI_GAME_CHILD_ACCOUNT_CREATE:
    case UI_GAME_CHILD_ACCOUNT_EDIT:
        if (notify.notifyId == UI_ACCOUNT_NOTIFY_DONE)
            LeaveAccountScreen();
        else if (notify.notifyId == UI_ACCOUNT_NOTIFY_URL && notify.childCode == UI_GAME_CHILD_ACCOUNT_EDIT)
            UiOpenUrlById(URL_ID_ACCOUNT_EDIT);
        break;
    case UI_GAME_CHILD_STORE:
        if (notify.notifyId == UI_STORE_NOTIFY_CLOSE)
            CloseStore();
        break;
    case UI_GAME_CHILD_NET_WAIT:
        if (notify.notifyId == UI_DLG_NOTIFY_CONFIRMED && s_game.netWaitKind) {
            LogPrintA(1, "Ui: the player cancels the transactions of kind %u", s_game.netWaitKind);
            GcCancelTransactions(s_game.netWaitKind);
        }
        break;
    case UI_GAME_CHILD_RECONNECT:
        if (notify.notifyId == UI_DLG_NOTIFY_CONFIRMED) {
            // While the account's login stands the player picks the game
            // again from the character selection; without it the player
            // logs in again, as no password is kept to do it unasked.
            if (GcIsLoggedIn()) {
                EnterState(UI_STATE_CHAR_SELECT);
            } else {
                GcLogout();
                EnterState(UI_STATE_LOGIN);
            }
        } else if (notify.notifyId == UI_DLG_NOTIFY_DISMISSED) {
            LogPrintA(1, "Ui: the player quits after the connection was lost");
            IUiQuit();
        }
        break;
    default:
        break;
    }
}

void OnCreate(FrameId frame) {
    s_game.frame = frame;
    s_game.state = UI_STATE_START;
    s_game.netWaitKind = 0;
    FrameSubscribe(frame, FRAME_MSG_ASYNC_RESULT);
    FrameSubscribe(frame, UI_MSG_LOADING_START);
    FrameSubscribe(frame, UI_MSG_LOADING_DONE);
    FrameSubscribe(frame, UI_MSG_AGENT_INIT_REPORTING);
    FrameSubscribe(frame, UI_MSG_GAME_CONNECTING);
    LogPrint(1, u"Ui: state %s", UiGetStateName(UI_STATE_START));
    if (s_game.loginPending)
        UiNetWaitBegin(GC_KIND_LOGIN);
    else
        EnterState(UI_STATE_LOGIN);
}

} // namespace

namespace {

// A connection to a game server starts.
using GameConnectingMsg = TFrameMsgDesc<UI_MSG_GAME_CONNECTING, MissionCliConnectingMsg>;

// The game frame: the state machine's children live under it.
struct CGame {
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        ::OnCreate(call.Id());
        return call.Default();
    }
    int OnDestroy(const FrameCall& call) {
        if (call.Id() == s_game.frame) {
            s_game.frame = 0;
            s_game.state = UI_STATE_NONE;
            s_game.netWaitKind = 0;
        }
        return call.Default();
    }
    int OnAsync(const FrameCall&, const FrameMsgAsyncResult& result) {
        OnAsyncResult(result);
        return 0;
    }
    int OnChildNotify(const FrameCall&, const FrameMsgNotify& notify) {
        OnNotify(notify);
        return 0;
    }
    int OnLoadingStart(const FrameCall&) {
        EnterState(UI_STATE_LOADING);
        return 0;
    }
    int OnLoadingDone(const FrameCall& call) {
        if (const FrameId loading = FrameGetChild(call.Id(), UI_GAME_CHILD_LOADING))
            FrameSendMsg<UiLoadingMsgDone>(loading);
        return 0;
    }
    int OnAgentInit(const FrameCall&) {
        EnterState(UI_STATE_GAME);
        return 0;
    }
    // The selection's travel has reached a game server: the player is on
    // the way into the game.
    int OnGameConnecting(const FrameCall&, const MissionCliConnectingMsg&) {
        if (s_game.state == UI_STATE_CHAR_SELECT)
            EnterState(UI_STATE_LOADING);
        return 0;
    }

    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CGame::OnCreate>, FrameOnMsg<FRAME_MSG_DESTROY, &CGame::OnDestroy>,
        FrameOnMsg<FRAME_MSG_ASYNC_RESULT, &CGame::OnAsync>,
        FrameOnMsg<FRAME_MSG_NOTIFY, &CGame::OnChildNotify>,
        FrameOn<UiLoadingStartMsg, &CGame::OnLoadingStart>, FrameOn<UiLoadingDoneMsg, &CGame::OnLoadingDone>,
        FrameOn<UiAgentInitReportingMsg, &CGame::OnAgentInit>,
        FrameOn<GameConnectingMsg, &CGame::OnGameConnecting>>;
};

} // namespace

int UiGameProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CGame>::Proc(hdr, msg, reply);
}

bool IUiGameIsViewLive() {
    return s_game.frame && FrameGetChild(s_game.frame, UI_GAME_CHILD_VIEW) != 0;
}

void IUiGameSetLoginPending(bool pending) {
    s_game.loginPending = pending;
}

void IUiGameSetCharacter(const char16_t character[]) {
    StrCopy(s_game.character, character ? character : u"", GC_NAME_CHARS);
}

void IUiGameReset() {
    s_game = GameMachine{};
}

FrameId UiGetGameFrame() {
    return s_game.frame;
}

UI_STATE UiGetState() {
    return s_game.frame ? s_game.state : UI_STATE_NONE;
}

const char16_t* UiGetStateName(uint32_t state) {
    return state < UI_STATES ? s_stateNames[state] : u"?";
}

// The login screen's stand-in shows the text of the login button; the other
// states have texts of the interface's own, in the order of the states.
uint32_t IUiStateTextId(uint32_t state) {
    ASSERT(state < UI_STATES);
    return state == UI_STATE_LOGIN ? UI_TEXT_LOGIN : UI_TEXT_STATE_NONE + state;
}

void UiGameLogout() {
    if (!s_game.frame)
        return;
    // Offline while the connection still stands to say so.
    s_game.inGame = false;
    FriendShutdown();
    ChatShutdown();
    GcLogout();
    UiNetWaitEnd();
    EnterState(UI_STATE_LOGIN);
}

void UiNetWaitBegin(uint32_t kind) {
    const FrameId game = s_game.frame;
    if (!game)
        return;
    s_game.netWaitKind = kind;
    if (!FrameGetChild(game, UI_GAME_CHILD_NET_WAIT))
        FrameCreate(game, 0, UI_GAME_CHILD_NET_WAIT, DlgNetCancelProc, 0, u"NetWait");
}

void UiNetWaitEnd() {
    s_game.netWaitKind = 0;
    if (s_game.frame)
        DestroyChild(s_game.frame, UI_GAME_CHILD_NET_WAIT);
}
