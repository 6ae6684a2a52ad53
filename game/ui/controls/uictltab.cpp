// The tab control, the expand button and the styled text.

#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frclass.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"

namespace {

// Face art of the chosen tab; TabContent takes the other sheet for the rest.
constexpr FileId TAB_ART_CHECKED = 134721;
constexpr FileId TAB_ART = 134722;
constexpr FileId PAGE_BODY_ART = 134720;
constexpr float TAB_HEIGHT = 26;
// Neighbouring tabs overlap by their edges.
constexpr float TAB_GAP = -2;
constexpr uint32_t TAB_TEXT_STYLE = 6;

constexpr FileId EXPAND_ART = 193142;
constexpr uint32_t EXPAND_STYLES = CTL_BTN_STYLE_CHECK | 0x10000;

constexpr uint32_t STYLED_TEXT_STYLE = 8;

// One list shared by all expand buttons. It lives from FRAME_MSG_CLASS_INIT to
// FRAME_MSG_CLASS_EXIT, not with a single frame, so no button may close it.
HFrameImageList s_imageList;

void SetBase(const void* msg, FrameProc base) {
    *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = base;
}

// Gives the reply as margins and asserts that the sender supplied one. The four numbers stored
// through it are left, bottom, right and top.
FrameMargins* MarginsOf(void* reply) {
    FrameMargins* const margins = static_cast<FrameMargins*>(reply);
    ASSERT(margins);
    return margins;
}

// Draws the face for the button's current checked state and answers 1 for every other part without
// drawing it.
int TabContent(const FrameMsgHdr& hdr, const FrameMsgContent& part) {
    if (part.kind == CTL_BTN_PART_FACE) {
        const bool checked = CtlBtnIsChecked(hdr.frameId);
        IUiArtBorder(hdr.frameId, part.rect, checked ? TAB_ART_CHECKED : TAB_ART, {32, 32}, UI_ART_BLEND, 0,
                     reinterpret_cast<HGrModel*>(part.outModel));
    }
    // The tab's look is its face and its label alone: no part goes below.
    return 1;
}

void TabLabel(const FrameMsgHdr& hdr, const CtlBtnMsgDrawLabel& label) {
    // Either reason greys the label: the button's own disabled state, or a frame above it in the
    // tree being disabled.
    const bool enabled = !(label.state & CTL_BTN_STATE_DISABLED) && FrameIsEnabledInTree(hdr.frameId);
    FrameContentAddText(hdr.frameId, label.text, 0xFFFFFFFFu, label.rect,
                        FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, TAB_TEXT_STYLE, 0,
                        enabled ? 0xFFFFFFFFu : UI_CTL_COLOR_TEXT_DISABLED, nullptr, nullptr, label.layer);
}

// Picks the image by two independent questions: checked adds 2 and hover adds 1, so a checked
// button under the pointer shows image 3. The art sheet has to keep this order.
uint32_t ExpandImage(bool checked, bool hover) {
    if (checked)
        return hover ? 3 : 2;
    return hover ? 1 : 0;
}

} // namespace

int UiCtlTabPageProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlPageProc);
        return 0;
    case FRAME_MSG_MARGINS:
        *MarginsOf(reply) = {0, 0, 0, 0};
        return 1;
    // Here the page control learns which classes to use for its bodies and buttons. With a gap of
    // -2, a tab following one that is 60 wide starts 58 further on.
    case CTL_PAGE_MSG_GET_PART_PROCS: {
        CtlPageParts* const parts = static_cast<CtlPageParts*>(reply);
        ASSERT(parts);
        // A question that carries data is not the page control's own.
        *parts = msg ? CtlPageParts{nullptr, nullptr, 0, 0}
                     : CtlPageParts{UiCtlTabPageBodyProc, UiCtlTabButtonProc, TAB_HEIGHT, TAB_GAP};
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlTabButtonProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlBtnProc);
        return 0;
    case FRAME_MSG_CONTENT:
        return TabContent(hdr, *static_cast<const FrameMsgContent*>(msg));
    case FRAME_MSG_MARGINS:
        // The chosen tab's label sits two units higher.
        *MarginsOf(reply) =
            CtlBtnIsChecked(hdr.frameId) ? FrameMargins{16, 4, 16, 12} : FrameMargins{16, 2, 16, 14};
        return 1;
    case CTL_BTN_MSG_SET_CHECKED: {
        // The engine button has to take the new state first, because the margins are worked out
        // from CtlBtnIsChecked. The layout is then invalidated so that they are asked for again
        // and the label moves.
        const int result = FrameDefProc(hdr, msg, reply);
        FrameInvalidateLayout(hdr.frameId);
        return result;
    }
    case CTL_BTN_MSG_DRAW_LABEL:
        TabLabel(hdr, *static_cast<const CtlBtnMsgDrawLabel*>(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlTabPageBodyProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        // The border art goes on layer 0 and is added only when that layer is being rebuilt; the
        // message is passed on in either case.
        if (build.invalidLayers & 1)
            IUiArtBorder(hdr.frameId, build.outer, PAGE_BODY_ART, {32, 32}, UI_ART_BLEND, 0, nullptr);
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_MARGINS:
        *MarginsOf(reply) = {8, 8, 8, 12};
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlBtnExpandProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameMsgGetBaseClass& block = *static_cast<const FrameMsgGetBaseClass*>(msg);
        *block.baseProc = UiCtlBtnProc;
        *block.styles |= EXPAND_STYLES;
        return 0;
    }
    // Loads the sheet once for the class. The assertion catches a second initialisation, which
    // would overwrite the handle and leak the first list.
    case FRAME_MSG_CLASS_INIT: {
        ASSERTMSG(!s_imageList, "!s_imageList");
        const IUiArtName art(EXPAND_ART);
        s_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_BLEND, 26, {16, 16}, {32, 32},
                                                  art.path, 4);
        return 0;
    }
    case FRAME_MSG_CLASS_EXIT:
        ASSERTMSG(s_imageList, "s_imageList");
        HandleClose((HHandle)s_imageList);
        // Clearing the pointer lets a later class initialisation pass its assertion and keeps the
        // closed handle from being used again.
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& part = *static_cast<const FrameMsgContent*>(msg);
        if (part.kind == CTL_BTN_PART_FACE) {
            const bool checked = CtlBtnIsChecked(hdr.frameId);
            // Checked and hover state are read at drawing time, so nothing is stored per button
            // and the image is right whenever the content is rebuilt.
            IUiArtImage(hdr.frameId, part.rect, s_imageList, EXPAND_ART,
                        ExpandImage(checked, FrameIsMouseOver(hdr.frameId)), part.layer,
                        reinterpret_cast<HGrModel*>(part.outModel));
        }
        // The plus or minus is the whole button: no check box besides.
        return 1;
    }
    case FRAME_MSG_MOUSE_OVER:
        // The picture depends on the pointer but would not be rebuilt by itself when the pointer
        // enters or leaves, so the content is invalidated before the message goes on.
        FrameInvalidateContent(hdr.frameId);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MARGINS:
        *MarginsOf(reply) = {0, 0, 0, 0};
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlStyledTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATE: {
        // The text control handles its creation first and the style is applied afterwards, to a
        // control that is already set up.
        const int result = FrameDefProc(hdr, msg, reply);
        FrameSetTextStyle(hdr.frameId, STYLED_TEXT_STYLE);
        return result;
    }
    case FRAME_MSG_MARGINS: {
        // Half the height of the frame's font, asked for each time so that it follows the font in
        // use: a height of 14 gives 7 below and 7 above. Without the style there is no padding.
        const float pad = (hdr.styles & UI_CTL_STYLED_TEXT_PADDED) ? FrameGetFontHeight(hdr.frameId) / 2 : 0;
        *MarginsOf(reply) = {0, pad, 0, pad};
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}
