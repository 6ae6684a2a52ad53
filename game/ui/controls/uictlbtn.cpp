// The game button: the engine button in the game's art.

#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frclass.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"

#include <algorithm>

namespace {

// The check marks: six 21 x 21 images of one 128 x 32 sheet, in the order
// unchecked, pressed, checked, checked and pressed, checked disabled,
// disabled.
constexpr FileId CHECK_ART = 134699;
constexpr uint32_t CHECK_IMAGES = 6;
constexpr uint32_t CHECK_IMAGE_SIDE = 21;
constexpr uint32_t CHECK_TEX_OP = 7;
constexpr uint32_t CHECK_TEX_FLAGS = 18;

constexpr uint32_t COLOR_LABEL = 0xFFFFFFFFu;
constexpr uint32_t COLOR_LABEL_DISABLED = 0xFFA0A0A0u;
constexpr float CHECK_BOX = 18;
constexpr float CHECK_GAP = 4;

// One list serves all buttons of this class. It exists from FRAME_MSG_CLASS_INIT to
// FRAME_MSG_CLASS_EXIT and is null outside that span.
HFrameImageList s_btnCheckImageList;

bool IsSkinned(const FrameMsgHdr& hdr) {
    return (hdr.styles & UI_CTL_BTN_STYLE_SKINNED) != 0;
}

bool IsCheckLook(const FrameMsgHdr& hdr) {
    return (hdr.classData & UI_CTL_BTN_FLAG_CHECK_LOOK) != 0;
}

// The face of a button in the state bits the engine button reports.
FileId FaceArt(const FrameMsgHdr& hdr, uint32_t state) {
    const bool disabled = (state & CTL_BTN_STATE_DISABLED) != 0;
    // Checked and pushed share one face, so a button that stays checked keeps its down face after
    // the mouse lets go.
    const bool down = (state & (CTL_BTN_STATE_CHECKED | CTL_BTN_STATE_PUSHED)) != 0;
    // The check look is tested first and so overrides the framed style. A disabled framed button
    // takes the common disabled face, as the disabled test also comes before the framed one.
    if (IsCheckLook(hdr))
        return disabled ? 134707 : down ? 134708 : 134709;
    if (disabled)
        return 134703;
    if (hdr.styles & UI_CTL_BTN_STYLE_FRAMED)
        return down ? 195338 : 134702;
    return down ? 134704 : 134705;
}

// Disabled wins over pushed: checked, pushed and disabled gives 4, while checked and pushed alone
// gives 3.
uint32_t CheckImage(uint32_t state) {
    const bool checked = (state & CTL_BTN_STATE_CHECKED) != 0;
    if (state & CTL_BTN_STATE_DISABLED)
        return checked ? 4 : 5;
    if (state & CTL_BTN_STATE_PUSHED)
        return checked ? 3 : 1;
    return checked ? 2 : 0;
}

// The state bits of the face, which the frame system asks for without them.
uint32_t FaceState(FrameId frameId) {
    uint32_t state = 0;
    if (CtlBtnIsChecked(frameId))
        state |= CTL_BTN_STATE_CHECKED;
    if (CtlBtnGetState(frameId))
        state |= CTL_BTN_STATE_PUSHED;
    if (!FrameIsEnabledInTree(frameId))
        state |= CTL_BTN_STATE_DISABLED;
    return state;
}

int OnContent(const FrameMsgHdr& hdr, const FrameMsgContent& part, const void* msg, void* reply) {
    switch (part.kind) {
    case CTL_BTN_PART_FACE:
        // Without the skinned style no face is drawn, yet the part counts as handled, so the base
        // class is not asked for one.
        if (!IsSkinned(hdr))
            return 1;
        IUiArtBorder(hdr.frameId, part.rect, FaceArt(hdr, FaceState(hdr.frameId)), {32, 32}, UI_ART_BLEND,
                     part.layer, reinterpret_cast<HGrModel*>(part.outModel));
        // The hover quad goes over the face on the same layer. Its model is not handed out:
        // part.outModel receives the face alone.
        if (FrameIsMouseOver(hdr.frameId))
            IUiArtQuad(hdr.frameId, part.rect, UI_ART_HOVER, {32, 32}, UI_ART_HOVER_BLEND, part.layer,
                       nullptr);
        return 1;
    case CTL_BTN_PART_CHECK:
        IUiArtImage(hdr.frameId, part.rect, s_btnCheckImageList, CHECK_ART, CheckImage(part.value),
                    part.layer, nullptr);
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

void OnMargins(const FrameMsgHdr& hdr, FrameMargins* margins) {
    ASSERT(margins);
    const bool down = CtlBtnIsChecked(hdr.frameId) || CtlBtnGetState(hdr.frameId);
    if (IsCheckLook(hdr)) {
        *margins = {6, 5, 8, 6};
        // Pressing takes one unit from one side and gives it to the opposite one (5 and 6 become 4
        // and 7), so the label's room moves without changing its size.
        if (down)
            *margins = {6, 4, 8, 7};
    } else {
        *margins = {10, 11, 10, 9};
        // A pressed face shows its label a unit lower and to the right.
        if (down)
            *margins = {11, 10, 9, 10};
    }
}

int OnMeasure(const FrameMsgHdr& hdr, const FrameMsgMeasure& measure, void* reply) {
    // The base class measures first, because the lines below raise the width it left in
    // measure.result.
    const int result = FrameDefProc(hdr, &measure, reply);
    FrameSize* const size = measure.result;
    // The flags set a least width: 80 becomes 100, 130 stays 130. With both flags set the 100 one
    // decides.
    if (hdr.classData & UI_CTL_BTN_FLAG_WIDTH_100)
        size->width = std::max(size->width, 100.0f);
    else if (hdr.classData & UI_CTL_BTN_FLAG_WIDTH_120)
        size->width = std::max(size->width, 120.0f);
    return result;
}

void DrawLabel(const FrameMsgHdr& hdr, const CtlBtnMsgDrawLabel& label) {
    const bool dim = (label.state & CTL_BTN_STATE_DISABLED) || !FrameIsEnabledInTree(hdr.frameId);
    // A check or radio label sits beside its mark and gets no centring flag; other labels are
    // centred in their rectangle.
    const uint32_t align =
        (hdr.styles & (CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_RADIO)) ? 0u : FRAME_TEXT_CENTER;
    FrameContentAddText(hdr.frameId, label.text, 0xFFFFFFFFu, label.rect,
                        align | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                        dim ? COLOR_LABEL_DISABLED : COLOR_LABEL, nullptr, nullptr, label.layer);
}

} // namespace

int UiCtlBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    // Makes the engine button the base class, to which FrameDefProc passes what this procedure
    // leaves alone.
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_INIT: {
        // A second init without an exit between would overwrite the handle and lose the first
        // list.
        ASSERTMSG(!s_btnCheckImageList, "!s_btnCheckImageList");
        const IUiArtName art(CHECK_ART);
        // Six images of 21 take 126 of the sheet's 128 units, so they lie in a single row.
        s_btnCheckImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, CHECK_TEX_OP, CHECK_TEX_FLAGS,
                                                          {CHECK_IMAGE_SIDE, CHECK_IMAGE_SIDE}, {128, 32},
                                                          art.path, CHECK_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_EXIT:
        HandleClose((HHandle)s_btnCheckImageList);
        // Cleared so that a later class init passes its assertion.
        s_btnCheckImageList = nullptr;
        return 0;
    case FRAME_MSG_CONTENT:
        return OnContent(hdr, *static_cast<const FrameMsgContent*>(msg), msg, reply);
    case FRAME_MSG_MARGINS:
        // Face and margins depend on the same style: a button without the skin keeps the base
        // class's margins.
        if (!IsSkinned(hdr))
            return FrameDefProc(hdr, msg, reply);
        OnMargins(hdr, static_cast<FrameMargins*>(reply));
        return 1;
    case FRAME_MSG_MEASURE:
        return OnMeasure(hdr, *static_cast<const FrameMsgMeasure*>(msg), reply);
    case CTL_BTN_MSG_DRAW_LABEL:
        DrawLabel(hdr, *static_cast<const CtlBtnMsgDrawLabel*>(msg));
        return 1;
    case CTL_BTN_MSG_CHECK_METRICS: {
        CtlBtnCheckMetrics* const metrics = static_cast<CtlBtnCheckMetrics*>(reply);
        ASSERT(metrics);
        *metrics = {CHECK_BOX, CHECK_GAP};
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}
