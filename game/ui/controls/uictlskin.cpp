// The game's look over the engine's scrolling view, scroll bar, slider,
// title text, drop list and the panel background, and the
// labelled edit field.

#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frclass.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"

#include <algorithm>

namespace {

// Puts the game's art and measurements on engine controls, and builds a labelled edit field out of
// two child frames. Most of the procedures name an engine control as their base, answer the
// messages that draw parts or ask for sizes, and leave the rest to FrameDefProc. Art that depends
// on state is chosen while drawing, so a change of state has to invalidate the content. The scroll
// bars share two arrow image lists that live from class init to class exit. The labelled field
// keeps no data of its own: it finds its edit and label by child code each time and forwards
// messages, notifications and enabling between parent and edit.
void SetBase(const void* msg, FrameProc base) {
    *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = base;
}

const FrameMsgContent& ContentOf(const void* msg) {
    return *static_cast<const FrameMsgContent*>(msg);
}

HGrModel* ModelOf(const FrameMsgContent& part) {
    return reinterpret_cast<HGrModel*>(part.outModel);
}

// ---------------------------------------------------------------------------
// Scroll bar: the arrows from an image list of four (down, up, down
// pressed, up pressed), per direction of the bar.

struct ScrollArt {
    FileId arrows;
    FileId thumb;
    FileId track;
};
constexpr ScrollArt SCROLL_ART_VERTICAL = {134723, 134725, 134727};
constexpr ScrollArt SCROLL_ART_HORIZONTAL = {134724, 134726, 134728};
constexpr float SCROLL_ARROW_SIDE = 16;

// Index 0 is for vertical bars and 1 for horizontal ones, shared by every bar of the class.
// ScrollClassInit fills the array in the order ScrollArrowsOf reads it, so the two must change
// together.
HFrameImageList s_scrollArrows[2];

const ScrollArt& ScrollArtOf(const FrameMsgHdr& hdr) {
    return (hdr.styles & CTL_SCROLL_STYLE_HORIZONTAL) ? SCROLL_ART_HORIZONTAL : SCROLL_ART_VERTICAL;
}

HFrameImageList ScrollArrowsOf(const FrameMsgHdr& hdr) {
    return s_scrollArrows[(hdr.styles & CTL_SCROLL_STYLE_HORIZONTAL) ? 1 : 0];
}

void ScrollClassInit() {
    const FileId sheets[2] = {SCROLL_ART_VERTICAL.arrows, SCROLL_ART_HORIZONTAL.arrows};
    for (uint32_t i = 0; i < 2; ++i) {
        // Fails if the class is set up a second time without ScrollClassExit in between, which
        // would lose the first handles.
        ASSERT(!s_scrollArrows[i]);
        const IUiArtName art(sheets[i]);
        // A 64 by 16 sheet cut into 16 by 16 cells gives the four images that ScrollContent picks
        // from.
        s_scrollArrows[i] =
            FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_BLEND, 0, {16, 16}, {64, 16}, art.path, 4);
    }
}

void ScrollClassExit() {
    for (HFrameImageList& list : s_scrollArrows) {
        HandleClose((HHandle)list);
        // Reset so that a later class init passes its assertion.
        list = nullptr;
    }
}

// Returns 1 for the four parts it draws itself; other kinds go to the default handling.
int ScrollContent(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameMsgContent& part = ContentOf(msg);
    const ScrollArt& art = ScrollArtOf(hdr);
    const uint32_t pressed = CtlScrollGetPressedPart(hdr.frameId);
    switch (part.kind) {
    case CTL_SCROLL_PART_LINE_BACK:
        // The pressed image is the normal one plus 2: the back arrow uses 1 and 3, the forward
        // arrow 0 and 2. Both sheets, vertical and horizontal, are read in this order.
        IUiArtImage(hdr.frameId, part.rect, ScrollArrowsOf(hdr), art.arrows,
                    pressed == CTL_SCROLL_PART_LINE_BACK ? 3 : 1, part.layer, ModelOf(part));
        return 1;
    case CTL_SCROLL_PART_LINE_FORWARD:
        IUiArtImage(hdr.frameId, part.rect, ScrollArrowsOf(hdr), art.arrows,
                    pressed == CTL_SCROLL_PART_LINE_FORWARD ? 2 : 0, part.layer, ModelOf(part));
        return 1;
    case CTL_SCROLL_PART_THUMB:
        IUiArtQuad(hdr.frameId, part.rect, art.thumb, {16, 16}, UI_ART_BLEND, part.layer, ModelOf(part));
        return 1;
    case CTL_SCROLL_PART_TRACK:
        IUiArtBorder(hdr.frameId, part.rect, art.track, {16, 16}, UI_ART_BLEND, part.layer, ModelOf(part));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// ---------------------------------------------------------------------------
// Drop list.

constexpr FileId DROP_ART = 134713;
constexpr FileId DROP_ART_OPEN = 134715;
constexpr FileId DROP_ART_DISABLED = 300838;
constexpr FileId DROP_LIST_ART = 134714;
constexpr float HOVER_INSET = 3;

// Draws just the box of the control and leaves its other parts to the default handling. The choice
// depends on the open, enabled and mouse-over states; UiCtlDropListProc invalidates the content
// when the last two change.
int DropListContent(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameMsgContent& part = ContentOf(msg);
    if (part.kind != CTL_DROPLIST_PART_BOX)
        return FrameDefProc(hdr, msg, reply);
    // Open is tested first, so an open list shows the open art even if the frame is disabled.
    const FileId art = CtlDropListIsOpen(hdr.frameId)      ? DROP_ART_OPEN
                       : FrameIsEnabledInTree(hdr.frameId) ? DROP_ART
                                                           : DROP_ART_DISABLED;
    // The border goes on layer 0, while the highlight below uses the layer the message asks for.
    IUiArtBorder(hdr.frameId, part.rect, art, {128, 32}, UI_ART_BLEND, 0, ModelOf(part));
    // The highlight shows under the mouse even on a disabled box.
    if (FrameIsMouseOver(hdr.frameId)) {
        const FrameRect& r = part.rect;
        // Passes no model slot, because the message's slot was already given to the border. The
        // rectangle is 3 smaller on each side: a box from 0 to 100 is lit from 3 to 97.
        IUiArtQuad(hdr.frameId,
                   {r.x0 + HOVER_INSET, r.y0 + HOVER_INSET, r.x1 - HOVER_INSET, r.y1 - HOVER_INSET},
                   UI_ART_HOVER, {32, 32}, UI_ART_HOVER_BLEND, part.layer, nullptr);
    }
    return 1;
}

// Keeps the text, rectangle and flags the message supplies, adding vertical centring to the flags.
// Only the colour is chosen here: white when enabled, grey when the frame or something above it in
// the tree is disabled.
int DropListItemText(const FrameMsgHdr& hdr, const void* msg) {
    const FrameMsgText& text = *static_cast<const FrameMsgText*>(msg);
    const uint32_t color = FrameIsEnabledInTree(hdr.frameId) ? 0xFFFFFFFFu : 0xFFA0A0A0u;
    FrameContentAddText(hdr.frameId, text.text, text.maxChars, text.rect, text.words[0] | FRAME_TEXT_VCENTER,
                        FRAME_TEXT_STYLE_DEFAULT, text.words[1], color, nullptr,
                        static_cast<TArray<HGrModel>*>(text.outModels), 6);
    return 1;
}

// ---------------------------------------------------------------------------
// Panel background.

struct PanelLook {
    // Zero matches any panel, so a row with it ends the search and has to stay last.
    uint32_t flag;
    FileId art;
    uint32_t texOp;
};
// In the order that decides; the last row is the look without any of them.
constexpr PanelLook PANEL_LOOKS[] = {
    {UI_CTL_PANEL_FLAG_INSET, 156340, 4},
    {UI_CTL_PANEL_FLAG_DARK, 134696, UI_ART_BLEND},
    {UI_CTL_PANEL_FLAG_SUNKEN, 134697, UI_ART_BLEND},
    {UI_CTL_PANEL_FLAG_SHADE, 191395, UI_ART_BLEND},
    {0, 134698, UI_ART_BLEND},
};
constexpr FileId PANEL_OUTLINE_ART = 144524;
constexpr uint32_t PANEL_OUTLINE_LAYER = 9;
constexpr uint32_t PANEL_FADED_COLOR = 0x80FFFFFFu;

// The first matching row wins when several flags are set: a panel with both INSET and DARK gets
// the INSET art. Reordering the table therefore changes how such panels look.
const PanelLook& PanelLookOf(uint32_t flags) {
    for (const PanelLook& look : PANEL_LOOKS) {
        if (!look.flag || (flags & look.flag))
            return look;
    }
    return PANEL_LOOKS[std::size(PANEL_LOOKS) - 1];
}

// An outlined panel gets the outline on layer 9 instead of a background on layer 0, so the look
// flags have no effect on its art. Each is drawn only when its own layer is being rebuilt.
void PanelBuild(const FrameMsgHdr& hdr, const FrameMsgBuildContent& build) {
    const uint32_t flags = hdr.classData;
    HGrModel model = nullptr;
    if (flags & UI_CTL_PANEL_FLAG_OUTLINE) {
        if (build.invalidLayers & (1u << PANEL_OUTLINE_LAYER))
            IUiArtBorder(hdr.frameId, build.outer, PANEL_OUTLINE_ART, {32, 32}, UI_ART_BLEND,
                         PANEL_OUTLINE_LAYER, &model);
    } else if (build.invalidLayers & 1) {
        const PanelLook& look = PanelLookOf(flags);
        IUiArtBorder(hdr.frameId, build.outer, look.art, {32, 32}, look.texOp, 0, &model);
    }
    // The model is still null when the layer was not rebuilt, and then there is nothing to colour.
    // Fading applies to the outline as well as to the backgrounds.
    if (model && (flags & UI_CTL_PANEL_FLAG_FADED)) {
        // The top byte is the alpha, 128 of 255, so the art is drawn at about half strength with
        // its colours unchanged.
        const uint32_t color = PANEL_FADED_COLOR;
        GrModelSetColor(model, &color);
    }
}

// ---------------------------------------------------------------------------
// The labelled edit field: the label on the left, the edit filling the rest.

constexpr uint32_t FIELD_EDIT = 0;
constexpr uint32_t FIELD_LABEL = 1;
constexpr uint32_t FIELD_CHILD_STYLES = 0x300;
constexpr uint32_t FIELD_LABEL_STYLE = 16;

// The creation data must be a UiCtlLabeledEditCreate. Both children are made here under fixed
// child codes, which layout, measuring, notifications and control messages later use to find them.
void FieldCreate(const FrameMsgHdr& hdr, const FrameMsgCreate& create) {
    const UiCtlLabeledEditCreate* const param = reinterpret_cast<const UiCtlLabeledEditCreate*>(create.data);
    ASSERTMSG(param, "msg.createParam");
    FrameCreate(hdr.frameId, param->editStyles | FIELD_CHILD_STYLES, FIELD_EDIT, UiCtlEditBoxProc, 0,
                nullptr);
    const FrameId label = CtlTextMlCreate(hdr.frameId, FIELD_CHILD_STYLES, FIELD_LABEL, param->codedLabel);
    CtlTextMlSetStyle(label, FIELD_LABEL_STYLE);
    // The label is for reading: clicks go to the field below it.
    FrameSetMouseFlags(label, 0, 0xFFFFFFFFu);
}

// A missing child measures 0 by 0, so callers can use the result without testing for the child
// themselves.
FrameSize MeasureChild(FrameId childId, float width, float height) {
    FrameSize size = {0, 0};
    if (childId)
        FrameMeasure(&size, childId, {width, height});
    return size;
}

// With a client area of 300 by 24, a label of 80 by 16 and a font height of 12, the label sits at
// y 4, the gap is 6, and the edit starts at x 86 with a width of 214.
void FieldLayout(const FrameMsgHdr& hdr, const FrameMsgLayout& layout) {
    const FrameId edit = FrameGetChild(hdr.frameId, FIELD_EDIT);
    const FrameId label = FrameGetChild(hdr.frameId, FIELD_LABEL);
    const float w = layout.clientWidth;
    const float h = layout.clientHeight;
    const float gap = FrameGetFontHeight(hdr.frameId) / 2;
    const FrameSize labelSize = MeasureChild(label, w, h);
    if (label)
        FrameSetRect(label, {0, (h - labelSize.height) / 2}, {labelSize.width, labelSize.height});
    // An empty or missing label takes no gap either, so the edit then fills the whole field.
    const float editX = labelSize.width > 0 ? labelSize.width + gap : 0;
    // A label wider than the field would make the remainder negative; the edit gets width 0
    // instead.
    if (edit)
        FrameSetRect(edit, {editX, 0}, {std::max(w - editX, 0.0f), h});
}

// Takes all the width offered and the height of the taller child. Each child is measured against
// the full width, not against the share FieldLayout gives it.
int FieldMeasure(const FrameMsgHdr& hdr, const FrameMsgMeasure& measure) {
    const FrameSize label =
        MeasureChild(FrameGetChild(hdr.frameId, FIELD_LABEL), measure.width, measure.height);
    const FrameSize edit =
        MeasureChild(FrameGetChild(hdr.frameId, FIELD_EDIT), measure.width, measure.height);
    measure.result->width = measure.width;
    measure.result->height = std::max(label.height, edit.height);
    return 1;
}

// The edit's notifications 6 to 11 are the field's own.
void FieldNotify(const FrameMsgHdr& hdr, const FrameMsgNotify& notify) {
    // Tests the child code as well as the range, so the label's notifications are not raised in
    // the field's name. The parent receives the edit's id, parameter and data unchanged.
    if (notify.childCode == FIELD_EDIT && notify.notifyId >= 6 && notify.notifyId <= 11)
        FrameNotifyParent(hdr.frameId, notify.notifyId, notify.param, notify.data);
}

// Lets callers treat the field as if it were the edit itself: messages 70 to 81 go straight to the
// edit and its answer comes back, or 0 if there is no edit. This range is tested first, so the
// field's own messages need ids outside it.
int FieldControl(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameId edit = FrameGetChild(hdr.frameId, FIELD_EDIT);
    const FrameId label = FrameGetChild(hdr.frameId, FIELD_LABEL);
    if (hdr.msgId >= 70 && hdr.msgId <= 81)
        return edit ? FrameSendMessage(edit, hdr.msgId, msg, reply) : 0;
    if (hdr.msgId == UI_CTL_LABELED_EDIT_MSG_GET_LABEL_SIZE) {
        FrameSize* const size = static_cast<FrameSize*>(reply);
        ASSERT(size);
        // Measured without limits, so the answer is the label's natural size and does not depend
        // on the field's present width.
        FrameMeasureUnbounded(size, label);
        return 1;
    }
    if (hdr.msgId == UI_CTL_LABELED_EDIT_MSG_SET_LABEL_COLOR) {
        CtlTextMlSetColorSlot(label, (uint32_t)FrameMsgGetValue(msg));
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

} // namespace

// ---------------------------------------------------------------------------

int UiCtlViewProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        SetBase(msg, CtlViewProc);
        return 0;
    }
    // Makes the view's scroll bars use the game's skin. The reply may be null, and the message
    // still goes on to the default handling afterwards.
    if (hdr.msgId == CTL_VIEW_MSG_GET_SCROLL_BAR_PROC && reply)
        *static_cast<FrameProc*>(reply) = UiCtlScrollBarProc;
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlScrollBarProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlScrollProc);
        return 0;
    // The arrow lists must exist before any bar is drawn, because ScrollContent uses them without
    // a check. They are made once for the class, not once for each bar.
    case FRAME_MSG_CLASS_INIT:
        ScrollClassInit();
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_CLASS_EXIT:
        ScrollClassExit();
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_CONTENT:
        return ScrollContent(hdr, msg, reply);
    // The size reported equals the side of an arrow cell, so the arrows are drawn at the size of
    // their art.
    case CTL_SCROLL_MSG_GET_WIDTH: {
        CtlScrollMetrics* const metrics = static_cast<CtlScrollMetrics*>(reply);
        ASSERT(metrics);
        *metrics = {SCROLL_ARROW_SIDE, SCROLL_ARROW_SIDE};
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlSliderProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlSliderProc);
        return 0;
    // Track and thumb each have a second picture for the disabled state. Nothing is remembered
    // between draws; the enabled state is asked for each time.
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& part = ContentOf(msg);
        const bool enabled = FrameIsEnabledInTree(hdr.frameId);
        if (part.kind == CTL_SLIDER_PART_TRACK) {
            IUiArtBorder(hdr.frameId, part.rect, enabled ? 134729 : 205451, {32, 16}, UI_ART_BLEND,
                         part.layer, ModelOf(part));
            return 1;
        }
        if (part.kind == CTL_SLIDER_PART_THUMB) {
            IUiArtQuad(hdr.frameId, part.rect, enabled ? 134730 : 205452, {32, 32}, UI_ART_BLEND, part.layer,
                       ModelOf(part));
            return 1;
        }
        return FrameDefProc(hdr, msg, reply);
    }
    // The pictures depend on the enabled state, so without this the slider would keep its old look
    // until something else redrew it.
    case FRAME_MSG_ENABLE:
        FrameInvalidateContent(hdr.frameId);
        return FrameDefProc(hdr, msg, reply);
    case CTL_SLIDER_MSG_GET_METRICS: {
        CtlSliderMetrics* const metrics = static_cast<CtlSliderMetrics*>(reply);
        ASSERT(metrics);
        *metrics = {16, 32, 32};
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlTopBarTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATE: {
        // The base handles the creation first, because the calls that follow address the text
        // control it sets up. Its result is kept and returned at the end.
        const int result = FrameDefProc(hdr, msg, reply);
        const uint32_t white = 0xFFFFFFFFu;
        CtlTextSetColor(hdr.frameId, &white);
        CtlSendMsg75Value(hdr.frameId, CTL_TEXT_ALIGN_HCENTER);
        FrameSetTextStyle(hdr.frameId, 8);
        return result;
    }
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        // The bar's art is added only when layer 2 is being rebuilt. It covers the outer
        // rectangle, margins included, and the default handling follows in either case.
        if (build.invalidLayers & (1u << 2))
            IUiArtBorder(hdr.frameId, build.outer, 164469, {512, 32}, UI_ART_BLEND, 2, nullptr);
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_MARGINS: {
        FrameMargins* const margins = static_cast<FrameMargins*>(reply);
        ASSERT(margins);
        *margins = {12, 8, 12, 8};
        return FrameDefProc(hdr, msg, reply);
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlDropListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlDropListProc);
        return 0;
    case FRAME_MSG_CONTENT:
        return DropListContent(hdr, msg, reply);
    // Both messages change what DropListContent chooses, the disabled art or the highlight, so the
    // box has to be drawn again.
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER:
        FrameInvalidateContent(hdr.frameId);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MARGINS: {
        FrameMargins* const margins = static_cast<FrameMargins*>(reply);
        ASSERT(margins);
        *margins = {14, 9, 36, 11};
        return 1;
    }
    // Names the procedure for the list that opens, which is how the popup gets the game's look as
    // well.
    case CTL_DROPLIST_MSG_GET_LIST_LOOK: {
        CtlDropListLook* const look = static_cast<CtlDropListLook*>(reply);
        ASSERT(look);
        *look = {UiCtlDropListPopupProc, {4, -4, 5, -5}};
        return FrameDefProc(hdr, msg, reply);
    }
    case CTL_DROPLIST_MSG_DRAW_ITEM_TEXT:
        return DropListItemText(hdr, msg);
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlDropListPopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlDropListPopupProc);
        return 0;
    // Replaces the art of the popup's box only; the default handling draws its other parts.
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& part = ContentOf(msg);
        if (part.kind != CTL_DROPLIST_PART_BOX)
            return FrameDefProc(hdr, msg, reply);
        IUiArtBorder(hdr.frameId, part.rect, DROP_LIST_ART, {32, 32}, UI_ART_BLEND, part.layer,
                     ModelOf(part));
        return 1;
    }
    case FRAME_MSG_MARGINS: {
        FrameMargins* const margins = static_cast<FrameMargins*>(reply);
        ASSERT(margins);
        *margins = {4, 4, 4, 2};
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlLabeledEditProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlDefProc);
        return 0;
    // The children are made before the message goes on to the base.
    case FRAME_MSG_CREATE:
        FieldCreate(hdr, *static_cast<const FrameMsgCreate*>(msg));
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_LAYOUT:
        FieldLayout(hdr, *static_cast<const FrameMsgLayout*>(msg));
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MEASURE:
        return FieldMeasure(hdr, *static_cast<const FrameMsgMeasure*>(msg));
    // Passes the new state on to the edit. The test against 0 reduces the message's value to a
    // plain yes or no.
    case FRAME_MSG_ENABLE:
        if (const FrameId edit = FrameGetChild(hdr.frameId, FIELD_EDIT))
            FrameEnable(edit, FrameMsgGetValue(msg) != 0);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_NOTIFY:
        FieldNotify(hdr, *static_cast<const FrameMsgNotify*>(msg));
        return FrameDefProc(hdr, msg, reply);
    default:
        // FieldControl gets the messages from FRAME_MSG_EX upwards, and hands those it does not
        // know to the default handling itself.
        if (hdr.msgId >= FRAME_MSG_EX)
            return FieldControl(hdr, msg, reply);
        return FrameDefProc(hdr, msg, reply);
    }
}

// Holds no state: the look comes entirely from the flags in the frame's class data, read again for
// each message.
int UiCtlPanelProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT:
        PanelBuild(hdr, *static_cast<const FrameMsgBuildContent*>(msg));
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MARGINS: {
        // Tested before INSET, in the same order as in PanelBuild: a panel with both flags draws
        // the outline and keeps the default margins.
        if (hdr.classData & UI_CTL_PANEL_FLAG_OUTLINE)
            return FrameDefProc(hdr, msg, reply);
        FrameMargins* const margins = static_cast<FrameMargins*>(reply);
        ASSERT(margins);
        *margins =
            (hdr.classData & UI_CTL_PANEL_FLAG_INSET) ? FrameMargins{4, 9, 4, 10} : FrameMargins{6, 4, 6, 4};
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// The size starts at 0 by 0, which is what the caller gets from a frame that leaves the reply
// untouched.
FrameSize CtlQueryMsg82(FrameId frameId) {
    FrameSize size = {0, 0};
    FrameSendMessage(frameId, UI_CTL_LABELED_EDIT_MSG_GET_LABEL_SIZE, nullptr, &size);
    return size;
}
