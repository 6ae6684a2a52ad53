// The interface root: a frame that fills the screen, holds the game frame,
// the shell's own frames and the dialogs without a parent, and answers the
// root's key commands, broadcasts and the screenshot key.
#include "game/ui/uiint.h"
#include "game/ui/uiseam.h"

#include "game/ui/dialog/uictldlg.h"
#include "game/ui/dialog/uidlgopt.h"

#include "game/char/charcli.h"
#include "game/chat/chat.h"
#include "game/chat/chatedit.h"
#include "game/comm/commcli.h"
#include "game/const/constkey.h"
#include "game/guild/guildcli.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"

#include "engine/frame/frclass.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frtree.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

namespace {

// The root's frame id, 0 while there is none. OnDestroy clears it too, so it does not outlive a
// root that is destroyed by other means than UiShutdown.
FrameId s_root;
// Null means that IUiQuit posts the quit event itself. UiInitialize and UiShutdown leave this
// alone, so a procedure set once stays in force across them.
IUiQuitProc s_quit;
UiRootCreatedProc s_onCreated;

bool IsVolumePref(uint32_t pref) {
    switch (pref) {
    case PREF_VALUE_VOL_BACKGROUND:
    case PREF_VALUE_VOL_DIALOG:
    case PREF_VALUE_VOL_EFFECT:
    case PREF_VALUE_VOL_MUSIC:
    case PREF_VALUE_VOL_UI:
    case PREF_VALUE_VOL_MASTER:
        return true;
    default:
        return false;
    }
}

// The interface preferences take effect as they change, and so do the
// sound volumes: a sound that plays already is re-volumed.
void OnPrefChanged(uint32_t msgId, const PrefMsgChanged& changed) {
    // OnPrefEnum and OnPrefValue share this body. The message id tells which kind of preference
    // changed.pref numbers, so each test pairs the two. The 0 passed to UiSetFrameRateLimit makes
    // it read the preference afresh.
    if (msgId == UI_MSG_PREF_ENUM_CHANGED && changed.pref == PREF_ENUM_FPS_LIMIT)
        UiSetFrameRateLimit(0);
    else if (msgId == UI_MSG_PREF_VALUE_CHANGED && IsVolumePref(changed.pref))
        UiSetSoundVolumes();
    else if ((msgId == UI_MSG_PREF_ENUM_CHANGED && changed.pref == PREF_ENUM_UI_SCALE) ||
             (msgId == UI_MSG_PREF_VALUE_CHANGED && changed.pref == PREF_VALUE_FONT_SET))
        PrefApplyInterface();
}

constexpr uint32_t TEXT_OPTIONS_TITLE = 1345;
constexpr uint32_t TEXT_SPACE = 2;

// The options title names the key that opens and closes the dialog.
const char16_t* OptionsTitle() {
    // The key table is indexed by key and holds the command bound to it, so finding the options
    // key means a search. The first key bound to the command is the one named; with none bound the
    // title stands alone.
    const char16_t* const title = TextEncode(TEXT_OPTIONS_TITLE);
    const uint32_t* const keys = PrefGetKeys();
    for (uint32_t key = 0; key < PREF_KEYS; ++key) {
        if (keys[key] == UI_KEY_CMD_OPTIONS)
            return TextConcatCoded(TextConcat(title, TEXT_SPACE), ConstKeyGetName(key));
    }
    return title;
}

// The chat lines the root keeps in the chat log.
using UiChatLineMsg = TFrameMsgDesc<UI_MSG_CHAT_MESSAGE, CommChatMessage>;
using UiAgentLineMsg = TFrameMsgDesc<UI_MSG_AGENT_CHAT_MESSAGE, CharCliAgentLine>;
using UiNamedLineMsg = TFrameMsgDesc<UI_MSG_NAMED_CHAT_MESSAGE, CharCliNamedLine>;
using UiPlayerLineMsg = TFrameMsgDesc<UI_MSG_PLAYER_CHAT_MESSAGE, CharCliPlayerLine>;
using UiGameViewDestroyedMsg = TFrameMsgDesc<UI_MSG_GAME_VIEW_DESTROYED>;

// A line with its speaker: an agent (1643), a name (1644) or a player
// (2067), the speaker first and the line second.
constexpr uint32_t TEXT_AGENT_LINE = 1643;
constexpr uint32_t TEXT_NAMED_LINE = 1644;
constexpr uint32_t TEXT_PLAYER_LINE = 2067;

// Uses the character's name when the party of the call knows it; otherwise it hands over the
// player number as a player parameter and leaves the name to the text system.
const char16_t* PlayerLine(const CharCliPlayerLine& line) {
    if (const char16_t* const name = CharCliPlayerGetCharName(line.player))
        return TextEncodeParams(TEXT_PLAYER_LINE, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED2, line.codedText,
                                0);
    return TextEncodeParams(TEXT_PLAYER_LINE, TEXT_PARAM_PLAYER1, line.player, TEXT_PARAM_CODED2,
                            line.codedText, 0);
}

// Subscribed in OnGameStart and not in OnCreate, so that no line is logged before the chat has
// been set up.
constexpr uint32_t CHAT_LINE_MSGS[] = {UI_MSG_CHAT_MESSAGE, UI_MSG_AGENT_CHAT_MESSAGE,
                                       UI_MSG_NAMED_CHAT_MESSAGE, UI_MSG_PLAYER_CHAT_MESSAGE};

// The party's and the guild's members complete whisper names.
constexpr uint32_t NAME_SET_MSGS[] = {UI_MSG_PARTY_JOINED,         UI_MSG_PARTY_PLAYER_ADDED,
                                      UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_GUILD_REFRESHED,
                                      UI_MSG_GUILD_MEMBER_ADDED,   UI_MSG_GUILD_MEMBER_REMOVED,
                                      UI_MSG_GUILD_MEMBER_UPDATED};

// The class has no fields: what must last is in the statics above and in the chat module. A
// message reaches its method through the Handlers table at the end, so a new handler needs an
// entry there, and a broadcast needs a FrameSubscribe as well. The NAME_SET_MSGS ids have no entry
// and are picked out in OnUnhandled.
struct CRoot {
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        // The id comes from the call because s_root is still 0 here: UiCreateRoot assigns it only
        // when FrameCreate returns.
        const FrameId id = call.Id();
        FrameSubscribe(id, UI_MSG_SHOW_EXIT_PROMPT);
        FrameSubscribe(id, UI_MSG_SHOW_OPTIONS);
        FrameSubscribe(id, UI_MSG_PREF_ENUM_CHANGED);
        FrameSubscribe(id, UI_MSG_PREF_VALUE_CHANGED);
        FrameSubscribe(id, UI_MSG_GAME_START);
        FrameSubscribe(id, UI_MSG_AGENT_INIT_REPORTING);
        FrameSubscribe(id, UI_MSG_GAME_VIEW_DESTROYED);
        for (const uint32_t msgId : NAME_SET_MSGS)
            FrameSubscribe(id, msgId);
        FrameRegisterKey(id, UI_KEY_CMD_EXIT_PROMPT, 0);
        FrameRegisterKey(id, UI_KEY_CMD_OPTIONS, 0);
        FrameRegisterKey(id, UI_KEY_CMD_CUSTOMIZE, 0);
        IUiShotRegister(id);
        return call.Default();
    }
    // Returns 1 for a key that was used up. The screenshot code is asked only after the root's own
    // commands, and what it declines goes on to the default handling.
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
        if (key.key == UI_KEY_CMD_EXIT_PROMPT) {
            UiShowExitPrompt();
            return 1;
        }
        if (key.key == UI_KEY_CMD_OPTIONS || key.key == UI_KEY_CMD_CUSTOMIZE) {
            UiToggleOptions(key.key);
            return 1;
        }
        if (IUiShotOnKey(key.key))
            return 1;
        return call.Default();
    }
    int OnShowExitPrompt(const FrameCall&) {
        UiShowExitPrompt();
        return 0;
    }
    int OnShowOptions(const FrameCall&) {
        // This goes through the toggle, so the broadcast closes an options dialog that is already
        // open.
        UiToggleOptions(UI_KEY_CMD_OPTIONS);
        return 0;
    }
    int OnPrefEnum(const FrameCall&, const PrefMsgChanged& changed) {
        OnPrefChanged(UI_MSG_PREF_ENUM_CHANGED, changed);
        return 0;
    }
    int OnPrefValue(const FrameCall&, const PrefMsgChanged& changed) {
        OnPrefChanged(UI_MSG_PREF_VALUE_CHANGED, changed);
        return 0;
    }
    // The player enters the game: the chat starts anew and keeps every line.
    int OnGameStart(const FrameCall& call, const UiGameStart& start) {
        // A start with value 0 changes nothing: the chat keeps its history and no line message is
        // subscribed.
        if (!start.value)
            return 0;
        // The old history goes and the chat is initialized before the subscriptions below, since
        // each subscribed line is written to the log as it arrives.
        CommCliClearHistory();
        ChatInitialize();
        for (const uint32_t msgId : CHAT_LINE_MSGS)
            FrameSubscribe(call.Id(), msgId);
        // The game frame starts the game when the game view reports the
        // player's agents, after that report reached the root.
        if (UiGetState() == UI_STATE_GAME)
            ChatLogSetWhisperDelivery(1);
        return 0;
    }
    int OnChatLine(const FrameCall&, const CommChatMessage& line) {
        ChatLogAdd(line.codedText, line.channel);
        return 0;
    }
    int OnAgentLine(const FrameCall&, const CharCliAgentLine& line) {
        ChatLogAdd(TextEncodeParams(TEXT_AGENT_LINE, TEXT_PARAM_CODED1, CharCliAgentGetName(line.agent),
                                    TEXT_PARAM_CODED2, line.codedText, 0),
                   line.channel);
        return 0;
    }
    int OnNamedLine(const FrameCall&, const CharCliNamedLine& line) {
        // The name is passed as literal text, unlike the coded name of an agent line, and a null
        // name becomes empty text.
        ChatLogAdd(TextEncodeParams(TEXT_NAMED_LINE, TEXT_PARAM_LITERAL1, line.name ? line.name : u"",
                                    TEXT_PARAM_CODED2, line.codedText, 0),
                   line.channel);
        return 0;
    }
    int OnPlayerLine(const FrameCall&, const CharCliPlayerLine& line) {
        ChatLogAdd(PlayerLine(line), line.channel);
        return 0;
    }
    // Whispers show once the player's agents are in the game view, and wait
    // while there is none. A report outside the game finds no chat.
    int OnAgentInitReporting(const FrameCall&) {
        ChatLogSetWhisperDelivery(1);
        return 0;
    }
    int OnGameViewDestroyed(const FrameCall&) {
        ChatLogPauseWhispers();
        return 0;
    }
    // All seven name messages need the same answer, so one loop over the list that OnCreate
    // subscribes serves them; an id added to NAME_SET_MSGS is both subscribed and handled.
    int OnUnhandled(const FrameCall& call) {
        for (const uint32_t msgId : NAME_SET_MSGS) {
            if (call.hdr.msgId == msgId) {
                ChatEditRefresh();
                return 0;
            }
        }
        return call.Default();
    }
    int OnDestroy(const FrameCall& call) {
        // The chat is shut down only for the frame that s_root names. UiShutdown therefore has to
        // destroy the root before it clears s_root; the other way round, this test would fail and
        // ChatShutdown would not run.
        if (call.Id() == s_root) {
            s_root = 0;
            ChatShutdown();
        }
        return call.Default();
    }

    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CRoot::OnCreate>, FrameOnMsg<FRAME_MSG_KEY_DOWN, &CRoot::OnKeyDown>,
        FrameOn<UiShowExitPromptMsg, &CRoot::OnShowExitPrompt>,
        FrameOn<UiShowOptionsMsg, &CRoot::OnShowOptions>, FrameOn<PrefEnumChangedMsg, &CRoot::OnPrefEnum>,
        FrameOn<PrefValueChangedMsg, &CRoot::OnPrefValue>, FrameOn<UiGameStartMsg, &CRoot::OnGameStart>,
        FrameOn<UiChatLineMsg, &CRoot::OnChatLine>, FrameOn<UiAgentLineMsg, &CRoot::OnAgentLine>,
        FrameOn<UiNamedLineMsg, &CRoot::OnNamedLine>, FrameOn<UiPlayerLineMsg, &CRoot::OnPlayerLine>,
        FrameOn<UiAgentInitReportingMsg, &CRoot::OnAgentInitReporting>,
        FrameOn<UiGameViewDestroyedMsg, &CRoot::OnGameViewDestroyed>,
        FrameOnMsg<FRAME_MSG_DESTROY, &CRoot::OnDestroy>>;
};

int RootProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CRoot>::Proc(hdr, msg, reply);
}

} // namespace

// Returns true only when this call opened the dialog. False covers both a dialog that was closed
// and a request that was turned down.
bool UiToggleOptions(uint32_t command) {
    const FrameId root = UiGetRoot();
    if (!root)
        return false;
    // The fixed child code keeps the dialog to one at a time. This comes before the state tests,
    // so an open dialog can be closed in any state, by either command.
    if (const FrameId open = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS)) {
        FrameDestroy(open);
        return false;
    }
    const UI_STATE state = UiGetState();
    if (state == UI_STATE_NONE || state == UI_STATE_LOADING)
        return false;
    const bool inGame = state == UI_STATE_GAME;
    // Customizing needs the game, so the pregame and customize styles below never occur together.
    if (command == UI_KEY_CMD_CUSTOMIZE && !inGame)
        return false;
    uint32_t styles = FRAME_STYLE_POPUP;
    if (!inGame)
        styles |= DLG_OPTIONS_STYLE_PREGAME;
    if (command == UI_KEY_CMD_CUSTOMIZE)
        styles |= DLG_OPTIONS_STYLE_CUSTOMIZE;
    // The options class is created first and the dialog class added over it; the title and the
    // form follow once both are in place.
    const FrameId dialog = FrameCreate(root, styles, UI_ROOT_CHILD_OPTIONS, DlgOptionsProc, 0, u"Options");
    FrameAddClass(dialog, UiCtlDlgProc, DLG_OPTIONS_DLG_FLAGS);
    FrameSetTitle(dialog, OptionsTitle());
    FrameSetForm(dialog, u"UiOptions");
    return true;
}

// Forgets the root's id without destroying a frame, so it belongs before UiCreateRoot; UiShutdown
// is what takes an existing root down.
void UiInitialize() {
    s_root = 0;
    s_onCreated = nullptr;
    IUiGameReset();
    IUiUrlReset();
}

FrameId UiCreateRoot(const UiRootParams& params) {
    // There is one root at a time: a second call needs UiShutdown, or the root's destruction,
    // first.
    ASSERT(!s_root);
    s_onCreated = params.onCreated;
    s_root = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, RootProc, 0, u"UiRoot");
    // The login flag and the character are set before the game frame is created, so they are
    // already in place when UiGameProc gets its first message.
    IUiGameSetLoginPending(params.loginPending);
    IUiGameSetCharacter(params.character);
    FrameCreate(s_root, FRAME_STYLE_FILL_PARENT, UI_ROOT_CHILD_GAME, UiGameProc, 0, u"Game");
    // Called last, when the root and its game frame both exist and UiGetRoot answers, so the
    // callback can add frames of its own to the root.
    if (s_onCreated)
        s_onCreated(s_root);
    LogPrintA(1, "Ui: the interface root is created");
    return s_root;
}

void UiShutdown() {
    // The frames go first and the game and address state is reset afterwards, so handlers that run
    // during the destruction still find that state.
    if (s_root)
        FrameDestroy(s_root);
    s_root = 0;
    IUiGameReset();
    IUiUrlReset();
}

FrameId UiGetRoot() {
    // The id is checked against the frame tree as well, so callers get either a living frame or 0.
    return s_root && FrameExists(s_root) ? s_root : 0;
}

void IUiSetQuitProc(IUiQuitProc quit) {
    s_quit = quit;
}

void IUiQuit() {
    if (s_quit)
        s_quit();
    else
        EventPostQuit();
}

// Works from its arguments alone. A nonzero fps is an explicit request and overrides the setting;
// with 0 the setting decides. Before the clamp, setting 1 gives 30, setting 3 with a refresh rate
// of 144 gives 144, and setting 3 with an unknown rate (0) gives 60. Any other setting gives the
// maximum.
uint32_t UiComputeFrameRateLimit(uint32_t fps, int32_t fpsLimit, uint32_t refreshRate) {
    if (!fps) {
        switch (fpsLimit) {
        case 1:
            fps = 30;
            break;
        case 2:
            fps = 60;
            break;
        case 3:
            fps = refreshRate ? refreshRate : 60;
            break;
        default:
            fps = UI_FRAME_RATE_MAX;
            break;
        }
    }
    // The clamp covers explicit requests and refresh rates too, so no caller can get a cap outside
    // the two limits.
    return fps < UI_FRAME_RATE_MIN ? UI_FRAME_RATE_MIN : fps > UI_FRAME_RATE_MAX ? UI_FRAME_RATE_MAX : fps;
}

uint32_t UiSetFrameRateLimit(uint32_t fps) {
    // With an explicit fps neither the preference nor the device is consulted, since
    // UiComputeFrameRateLimit would ignore both.
    const int32_t fpsLimit = fps ? 0 : PrefGetEnumValue(PREF_ENUM_FPS_LIMIT);
    // Without a graphics device the rate counts as unknown.
    const int32_t refresh = fps || !GrDeviceExists() ? 0 : GrDeviceGetMetric(nullptr, GR_METRIC_REFRESH_RATE);
    // A negative rate is turned into 0 before the cast. Cast directly, -1 would become 4294967295,
    // and setting 3 would end at the maximum instead of 60.
    const uint32_t cap = UiComputeFrameRateLimit(fps, fpsLimit, refresh > 0 ? (uint32_t)refresh : 0);
    EventSetFrameRateLimit(cap);
    LogPrintA(1, "Ui: the frame rate is capped at %u per second", cap);
    // The value returned is the cap in force after the clamp, which may differ from the fps asked
    // for.
    return cap;
}
