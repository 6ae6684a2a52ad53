// The interface root: a frame that fills the screen, holds the game frame,
// the shell's own frames and the dialogs without a parent, and answers the
// root's key commands, broadcasts and the screenshot key.
#include "game/ui/uiint.h"
#include "game/ui/uiseam.h"

#include "game/ui/dialog/uictldlg.h"
#include "game/ui/dialog/uidlgopt.h"

#include "game/const/constkey.h"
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

FrameId s_root;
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
    const char16_t* const title = TextEncode(TEXT_OPTIONS_TITLE);
    const uint32_t* const keys = PrefGetKeys();
    for (uint32_t key = 0; key < PREF_KEYS; ++key) {
        if (keys[key] == UI_KEY_CMD_OPTIONS)
            return TextConcatCoded(TextConcat(title, TEXT_SPACE), ConstKeyGetName(key));
    }
    return title;
}

struct CRoot {
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        const FrameId id = call.Id();
        FrameSubscribe(id, UI_MSG_SHOW_EXIT_PROMPT);
        FrameSubscribe(id, UI_MSG_SHOW_OPTIONS);
        FrameSubscribe(id, UI_MSG_PREF_ENUM_CHANGED);
        FrameSubscribe(id, UI_MSG_PREF_VALUE_CHANGED);
        FrameRegisterKey(id, UI_KEY_CMD_EXIT_PROMPT, 0);
        FrameRegisterKey(id, UI_KEY_CMD_OPTIONS, 0);
        FrameRegisterKey(id, UI_KEY_CMD_CUSTOMIZE, 0);
        IUiShotRegister(id);
        return call.Default();
    }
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
    int OnDestroy(const FrameCall& call) {
        if (call.Id() == s_root)
            s_root = 0;
        return call.Default();
    }

    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CRoot::OnCreate>, FrameOnMsg<FRAME_MSG_KEY_DOWN, &CRoot::OnKeyDown>,
        FrameOn<UiShowExitPromptMsg, &CRoot::OnShowExitPrompt>,
        FrameOn<UiShowOptionsMsg, &CRoot::OnShowOptions>, FrameOn<PrefEnumChangedMsg, &CRoot::OnPrefEnum>,
        FrameOn<PrefValueChangedMsg, &CRoot::OnPrefValue>, FrameOnMsg<FRAME_MSG_DESTROY, &CRoot::OnDestroy>>;
};

int RootProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CRoot>::Proc(hdr, msg, reply);
}

} // namespace

bool UiToggleOptions(uint32_t command) {
    const FrameId root = UiGetRoot();
    if (!root)
        return false;
    if (const FrameId open = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS)) {
        FrameDestroy(open);
        return false;
    }
    const UI_STATE state = UiGetState();
    if (state == UI_STATE_NONE || state == UI_STATE_LOADING)
        return false;
    const bool inGame = state == UI_STATE_GAME;
    if (command == UI_KEY_CMD_CUSTOMIZE && !inGame)
        return false;
    uint32_t styles = FRAME_STYLE_POPUP;
    if (!inGame)
        styles |= DLG_OPTIONS_STYLE_PREGAME;
    if (command == UI_KEY_CMD_CUSTOMIZE)
        styles |= DLG_OPTIONS_STYLE_CUSTOMIZE;
    const FrameId dialog = FrameCreate(root, styles, UI_ROOT_CHILD_OPTIONS, DlgOptionsProc, 0, u"Options");
    FrameAddClass(dialog, UiCtlDlgProc, DLG_OPTIONS_DLG_FLAGS);
    FrameSetTitle(dialog, OptionsTitle());
    FrameSetForm(dialog, u"UiOptions");
    return true;
}

void UiInitialize() {
    s_root = 0;
    s_onCreated = nullptr;
    IUiGameReset();
    IUiUrlReset();
}

FrameId UiCreateRoot(const UiRootParams& params) {
    ASSERT(!s_root);
    s_onCreated = params.onCreated;
    s_root = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, RootProc, 0, u"UiRoot");
    IUiGameSetLoginPending(params.loginPending);
    IUiGameSetCharacter(params.character);
    FrameCreate(s_root, FRAME_STYLE_FILL_PARENT, UI_ROOT_CHILD_GAME, UiGameProc, 0, u"Game");
    if (s_onCreated)
        s_onCreated(s_root);
    LogPrintA(1, "Ui: the interface root is created");
    return s_root;
}

void UiShutdown() {
    if (s_root)
        FrameDestroy(s_root);
    s_root = 0;
    IUiGameReset();
    IUiUrlReset();
}

FrameId UiGetRoot() {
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
    return fps < UI_FRAME_RATE_MIN ? UI_FRAME_RATE_MIN : fps > UI_FRAME_RATE_MAX ? UI_FRAME_RATE_MAX : fps;
}

uint32_t UiSetFrameRateLimit(uint32_t fps) {
    const int32_t fpsLimit = fps ? 0 : PrefGetEnumValue(PREF_ENUM_FPS_LIMIT);
    const int32_t refresh = fps || !GrDeviceExists() ? 0 : GrDeviceGetMetric(nullptr, GR_METRIC_REFRESH_RATE);
    const uint32_t cap = UiComputeFrameRateLimit(fps, fpsLimit, refresh > 0 ? (uint32_t)refresh : 0);
    EventSetFrameRateLimit(cap);
    LogPrintA(1, "Ui: the frame rate is capped at %u per second", cap);
    return cap;
}
