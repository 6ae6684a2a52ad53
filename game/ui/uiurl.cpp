// Web addresses, interface sounds and the sound volumes. An address to open is broadcast
// (UI_MSG_OPEN_URL) so that any frame may see it; then the interface root
// asks the player, and only an http or https address is handed to the
// system's browser, as one argument and never through a shell.
#include "game/ui/uiint.h"
#include "game/ui/uiseam.h"

#include "game/pref/pref.h"

#include "engine/frame/frclass.h"
#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frtree.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/services/url.h"

#include <cstring>

namespace {

// The longest address the root takes, terminator included.
constexpr uint32_t URL_MAX_BYTES = 2048;

IUiUrlOpener s_opener;
// The address the player is asked about.
char s_pending[URL_MAX_BYTES];

// An http or https address without blanks or control characters: what the
// system's opener takes, and nothing that could make the question show
// other lines than the address.
bool IsWebAddress(const char url[]) {
    if (strncmp(url, "http://", 7) && strncmp(url, "https://", 8))
        return false;
    for (const unsigned char* at = (const unsigned char*)url; *at; ++at) {
        if (*at <= ' ' || *at == 0x7F)
            return false;
    }
    return true;
}

bool Open(const char url[]) {
    return s_opener ? s_opener(url) : UrlOpenA(url);
}

struct CPrompt {
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED ||
            (notify.childCode != DLG_MSG_CHILD_BUTTON_6 && notify.childCode != DLG_MSG_CHILD_BUTTON_4))
            return call.Default();
        FrameDestroy(call.Id());
        IUiUrlOnPromptAnswer(notify.childCode == DLG_MSG_CHILD_BUTTON_6);
        return 1;
    }

    static void OnBaseClass(const FrameMsgGetBaseClass& base) { IUiDlgBoxBase(base); }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_NOTIFY, &CPrompt::OnNotify>>;
};

int PromptProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CPrompt>::Proc(hdr, msg, reply);
}

void Decline(const char url[]) {
    FrameBroadcast(UI_MSG_URL_DECLINED, url, nullptr);
}

} // namespace

void IUiSetUrlOpener(IUiUrlOpener opener) {
    s_opener = opener;
}

void IUiUrlReset() {
    s_pending[0] = 0;
}

void IUiUrlOnOpenRequest(const char url[], uint32_t bytes) {
    const FrameId root = UiGetRoot();
    if (!url || !root)
        return;
    const uint32_t limit = bytes < URL_MAX_BYTES ? bytes : URL_MAX_BYTES;
    uint32_t length = 0;
    while (length < limit && url[length])
        ++length;
    if (length == limit) {
        LogPrintA(2, "Ui: an address longer than %u bytes is not opened", URL_MAX_BYTES - 1);
        Decline("");
        return;
    }
    if (!IsWebAddress(url)) {
        LogPrintA(2, "Ui: only http and https addresses without blanks or control characters are opened");
        Decline(url);
        return;
    }
    // One question at a time: a newer request replaces the one asked.
    if (const FrameId old = FrameGetChild(root, UI_ROOT_CHILD_URL_PROMPT)) {
        FrameDestroy(old);
        Decline(s_pending);
    }
    memcpy(s_pending, url, length + 1);
    char16_t address[URL_MAX_BYTES];
    StrFromUtf8(address, url, URL_MAX_BYTES);
    const char16_t* const body = TextEncodeParams(UI_TEXT_URL_QUESTION, TEXT_PARAM_LITERAL1, address, 0);
    const FrameId prompt = IUiDlgCreateBox(
        root, UI_ROOT_CHILD_URL_PROMPT, DLG_MSG_STYLE_BUTTON_6 | DLG_MSG_STYLE_BUTTON_4, body, PromptProc, 0);
    DlgMsgSetLabel(prompt, DLG_MSG_CHILD_BUTTON_6, TextEncode(UI_TEXT_OPEN));
    DlgMsgSetLabel(prompt, DLG_MSG_CHILD_BUTTON_4, TextEncode(UI_TEXT_CANCEL));
}

void IUiUrlOnPromptAnswer(bool open) {
    char url[URL_MAX_BYTES];
    memcpy(url, s_pending, URL_MAX_BYTES);
    s_pending[0] = 0;
    if (!open) {
        Decline(url);
        return;
    }
    if (!Open(url)) {
        LogPrintA(2, "Ui: the web browser could not be started");
        Decline(url);
        return;
    }
    FrameBroadcast(UI_MSG_URL_OPENED, url, nullptr);
}

void UiOpenUrl(const char url[]) {
    ASSERT(url);
    // Every frame hears of the request before anything comes of it: the
    // root takes it after the broadcast, so that its answer (which may be
    // at once) follows the request.
    FrameBroadcast(UI_MSG_OPEN_URL, url, nullptr);
    IUiUrlOnOpenRequest(url, URL_MAX_BYTES);
}

void UiOpenUrlW(const char16_t url[]) {
    ASSERT(url);
    char narrow[URL_MAX_BYTES];
    if (StrUtf8Bytes(url) > URL_MAX_BYTES) {
        LogPrintA(2, "Ui: an address longer than %u bytes is not opened", URL_MAX_BYTES - 1);
        return;
    }
    StrToUtf8(narrow, url, URL_MAX_BYTES);
    UiOpenUrl(narrow);
}

void UiOpenUrlById(uint32_t urlId) {
    if (urlId == URL_ID_NONE || urlId >= URL_IDS) {
        LogPrintA(2, "Ui: no address has the id %u", urlId);
        return;
    }
    char url[URL_CHARS];
    UrlBuildDefault(urlId, URL_CHARS, url);
    UiOpenUrl(url);
}

bool UiIsWikiUrl(const char url[]) {
    ASSERT(url);
    return StrStrA(url, "wiki.") != nullptr;
}

void UiPlaySound(const char16_t soundName[], uint32_t flags) {
    ASSERT(soundName);
    // An interface sound plays where the player is, without a handle: it
    // ends by itself. Only the flags a caller may give pass.
    (void)SndPlay(soundName, (flags & ~(SND_PLAY_NOT_ALLOWED | SND_FLAG_TYPE_MASK | SND_FLAG_LOOPING)) |
                                 SND_TYPE_INTERFACE | SND_FLAG_NO_HANDLE);
}

void UiSetSoundVolumes() {
    static const uint32_t kVolumePrefs[SND_NUM_TYPES] = {PREF_VALUE_VOL_BACKGROUND, PREF_VALUE_VOL_EFFECT,
                                                         PREF_VALUE_VOL_UI, PREF_VALUE_VOL_MUSIC,
                                                         PREF_VALUE_VOL_DIALOG};
    for (uint32_t t = 0; t < SND_NUM_TYPES; ++t)
        SndSetVolume(t, (float)PrefGetValue(kVolumePrefs[t]) / 100.0f);
    SndSetMasterVolume((float)PrefGetValue(PREF_VALUE_VOL_MASTER) / 100.0f);
}
