#include "game/main/rootview.h"

#include "game/download/download.h"
#include "game/main/mainint.h"
#include "game/pref/pref.h"

#include "engine/frame/frclass.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"

#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

namespace {

// The download bar, from RootViewCreate on, and the progress it shows.
FrameId s_bar;
uint32_t s_barSignature;

// The tag names the build in the string files' words: text 1346 with the
// build's number and the product's short name, as the options dialog shows it.
constexpr uint32_t TEXT_ID_BUILD = 1346;
constexpr uint32_t TAG_TEXT_CODE = 1;
constexpr unsigned TAG_TEXT_CHARS = 64;
// Room between the band's edge and the text, in frame units.
constexpr float TAG_TEXT_MARGIN = 6;

// The view's frames take codes of their own under the interface root,
// apart from the root's children (UI_ROOT_CHILD_...): the options key looks
// its dialog up by child code 0, and a frame of the view there would be
// taken for the open dialog and closed in its place.
enum : uint32_t {
    CHILD_BACKDROP = 0x100,
    CHILD_TAG = 0x101,
    CHILD_BAR = 0x102,
};

// Until the screens take the server results, the log shows each one: the
// numbers only, as payloads may carry an account's data.
void LogAsyncResult(const FrameMsgAsyncResult& result) {
    CByteReader reader(result.data, result.bytes);
    const uint32_t netEvent = reader.ReadLe32();
    const uint32_t kind = reader.ReadLe32();
    const uint32_t value = reader.ReadLe32();
    if (reader.Failed() || netEvent != result.id || kind != result.source) {
        LogPrintA(2, "Game: result %u of source %u has no notice record", result.id, result.source);
        return;
    }
    LogPrintA(1, "Game: net event %u (kind %u, value %u, %u bytes of record)", netEvent, kind, value,
              result.bytes - 12);
}

// The interface scale, the font set and the frame-rate cap are
// preferences: a change takes effect at once.
void ApplyInterfacePref(uint32_t msgId, const PrefMsgChanged& changed) {
    if ((msgId == UI_MSG_PREF_ENUM_CHANGED && changed.pref == PREF_ENUM_UI_SCALE) ||
        (msgId == UI_MSG_PREF_VALUE_CHANGED && changed.pref == PREF_VALUE_FONT_SET))
        PrefApplyInterface();
    if (msgId == UI_MSG_PREF_ENUM_CHANGED && changed.pref == PREF_ENUM_FPS_LIMIT)
        LogPrint(1, u"Game: frame rate capped at %u a second (0: no cap)", IMainApplyFrameRateLimit());
}

// The build tag: the build's number over a plain box; it also follows the
// preferences that change the interface and logs the posted results.
struct CTag {
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        FrameDecodeText(call.Id(),
                        TextEncodeParams(TEXT_ID_BUILD, TEXT_PARAM_NUMBER1, ProductGetBuild(),
                                         TEXT_PARAM_LITERAL1, ProductGetShortName(), 0),
                        TAG_TEXT_CODE);
        return call.Default();
    }
    int OnText(const FrameCall& call, const FrameMsgTextDecoded& decoded) {
        if (decoded.code != TAG_TEXT_CODE)
            return call.Default();
        StrCopy(m_text, decoded.text, TAG_TEXT_CHARS);
        FrameInvalidateContent(call.Id());
        return 1;
    }
    int OnAsync(const FrameCall&, const FrameMsgAsyncResult& result) {
        LogAsyncResult(result);
        return 0;
    }
    int OnPrefEnum(const FrameCall&, const PrefMsgChanged& changed) {
        ApplyInterfacePref(UI_MSG_PREF_ENUM_CHANGED, changed);
        return 0;
    }
    int OnPrefValue(const FrameCall&, const PrefMsgChanged& changed) {
        ApplyInterfacePref(UI_MSG_PREF_VALUE_CHANGED, changed);
        return 0;
    }
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
        if (build.invalidLayers & 1)
            FrameContentAddRect(call.Id(), build.client, ROOT_VIEW_TAG_COLOR, 0, 0, nullptr);
        if ((build.invalidLayers & 1 << 6) && m_text[0]) {
            FrameTextArgs args = {};
            args.text = m_text;
            args.maxChars = TAG_TEXT_CHARS;
            args.rect = {TAG_TEXT_MARGIN, 0, build.clientWidth - TAG_TEXT_MARGIN, build.clientHeight};
            args.flags = FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;
            args.style = FRAME_TEXT_STYLE_DEFAULT;
            FrameContentAddTextParams(call.Id(), args);
        }
        return 0;
    }

    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CTag::OnCreate>, FrameOnMsg<FRAME_MSG_TEXT, &CTag::OnText>,
        FrameOnMsg<FRAME_MSG_ASYNC_RESULT, &CTag::OnAsync>, FrameOn<PrefEnumChangedMsg, &CTag::OnPrefEnum>,
        FrameOn<PrefValueChangedMsg, &CTag::OnPrefValue>,
        FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CTag::OnBuild>>;

private:
    char16_t m_text[TAG_TEXT_CHARS] = {}; // empty until the text is decoded
};

int TagProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CTag>::Proc(hdr, msg, reply);
}

// Until the game draws its world, the screen behind the frames is cleared
// here at every drawn step, where the world view will draw: the frame
// system draws over what is there and never clears the colour itself.
struct CBackdrop {
    int OnRender(const FrameCall&, const FrameMsgRender&) {
        const uint32_t black = 0xFF000000u;
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH | GR_CLEAR_STENCIL, &black);
        return 0;
    }

    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_RENDER, &CBackdrop::OnRender>>;
};

int BackdropProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CBackdrop>::Proc(hdr, msg, reply);
}

} // namespace

void RootViewCreate(FrameId parent) {
    // No area of its own: it takes no mouse.
    const FrameId backdrop = FrameCreate(parent, 0, CHILD_BACKDROP, BackdropProc, 0, u"Backdrop");
    FrameSubscribe(backdrop, FRAME_MSG_RENDER);

    const FrameId tag = FrameCreate(parent, 0, CHILD_TAG, TagProc, 0, u"BuildTag");
    FrameSetRect(tag, {ROOT_VIEW_TAG_X, ROOT_VIEW_TAG_Y}, {ROOT_VIEW_TAG_WIDTH, ROOT_VIEW_TAG_HEIGHT});
    FrameSubscribe(tag, FRAME_MSG_ASYNC_RESULT);
    FrameSubscribe(tag, UI_MSG_PREF_ENUM_CHANGED);
    FrameSubscribe(tag, UI_MSG_PREF_VALUE_CHANGED);

    s_bar = CtlProgressCreate(parent, CHILD_BAR, 0, 100);
    FrameSetRect(s_bar, {ROOT_VIEW_TAG_X, ROOT_VIEW_TAG_Y + ROOT_VIEW_TAG_HEIGHT + ROOT_VIEW_BAR_GAP},
                 {ROOT_VIEW_TAG_WIDTH, ROOT_VIEW_BAR_HEIGHT});
    FrameShow(s_bar, false);
    s_barSignature = 0;
}

void RootViewUpdate() {
    if (!s_bar || !FrameExists(s_bar))
        return;
    DownloadProgressText progress;
    DownloadGetProgressText(&progress);
    if (progress.signature == s_barSignature)
        return;
    s_barSignature = progress.signature;
    const bool fetching = progress.phase != DOWNLOAD_PHASE_IDLE;
    if (fetching)
        CtlProgressSetValue(s_bar, progress.percent);
    if (FrameIsShown(s_bar) != fetching)
        FrameShow(s_bar, fetching);
}
