// The tooltip panel and the panel button.

#include "game/ui/controls/uictltip.h"

#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"

namespace {

// Art, by archive file id.
enum : FileId {
    ART_BORDER = 143005,
    ART_BORDER_TINTED = 284000, // light enough for the tint to show through
    ART_CLOSE = 134733,         // normal, lit, pressed, disabled
};

constexpr Coord2u BORDER_ART_DIMS = {32, 32};
constexpr Coord2u CLOSE_ART_DIMS = {64, 16};
constexpr Coord2u CLOSE_IMAGE_DIMS = {16, 16};
// Four images of 16 x 16 side by side fill the 64 x 16 strip; these three constants must change
// together.
constexpr uint32_t CLOSE_IMAGES = 4;
constexpr uint32_t ART_TEX_OP = 7;
constexpr uint32_t ART_TEX_FLAGS = 18;
constexpr uint32_t TINT_MATERIAL_FLAGS = 0x3e0;

// Content layers: each part is rebuilt with its own.
enum : uint32_t {
    // The values are bit positions in the invalidation mask as well as layer numbers: the close
    // button's layer 2 is tested as 1 << 2, which is 4.
    LAYER_TINT = 0,
    LAYER_BORDER = 1,
    LAYER_CLOSE = 2,
};

// The close button lies 4 units in from the upper right corner.
constexpr float CLOSE_INSET = 4;
// The inset of 4 plus the image's 16. Drawing and hit testing both use this pair of constants, so
// the clickable square stays on the visible one.
constexpr float CLOSE_REACH = 20;
// Draws the tint in from the panel's edge, so that it does not stick out past the border's
// outline.
constexpr float TINT_INSET = 2;
constexpr FrameMargins MARGINS = {7, 9, 7, 9};
constexpr float CLOSABLE_TOP_MARGIN = 20;

// The panel button's child and the styles it takes over from the panel.
constexpr uint32_t BUTTON_CHILD = 0;
// The low twelve style bits, which the button does not inherit from the panel: of 0x12345 it gets
// 0x12000, plus BUTTON_STYLES.
constexpr uint32_t BUTTON_OWN_STYLES = 0xfff;
constexpr uint32_t BUTTON_STYLES = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_RESIZE;
constexpr uint32_t ENABLED_MOUSE = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
constexpr float PANEL_BTN_MARGIN_LESS = 2;

// One list for all panels of the class, made at class init and closed at class exit.
HFrameImageList s_closeImgList;

bool IsClosable(const FrameMsgHdr& hdr) {
    return (hdr.classData & UI_CTL_TIP_FLAG_CLOSABLE) != 0;
}

// The instance word holds the colour itself, not a pointer, so it must not be dereferenced or
// freed.
uint32_t TintOf(const FrameMsgHdr& hdr) {
    return (uint32_t) reinterpret_cast<uintptr_t>(FrameMsgInstance(hdr));
}

// The alpha is the top byte: 0x80FF0000 tints, 0x00FF0000 does not.
bool HasAlpha(uint32_t argb) {
    return (argb >> 24) != 0;
}

// Stretches a texture of the single tint colour over the panel less 2 units on each side, so an
// outer rectangle from 0 to 100 is tinted from 2 to 98. Both handles are local and closed once the
// content is added.
void AddTint(FrameId frame, const FrameRect& outer, uint32_t tint) {
    const HGrTexture texture = GrBuildColorTexture(&tint);
    const uint32_t op = ART_TEX_OP;
    const uint32_t texFlags = ART_TEX_FLAGS;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, TINT_MATERIAL_FLAGS, 0);
    const FrameRect rect = {outer.x0 + TINT_INSET, outer.y0 + TINT_INSET, outer.x1 - TINT_INSET,
                            outer.y1 - TINT_INSET};
    FrameContentAddMaterial(frame, rect, material, {0, 0}, {1, 1}, LAYER_TINT, nullptr);
    HandleCloseSafe((HHandle)material);
    HandleCloseSafe((HHandle)texture);
}

void AddClose(FrameId frame, const FrameRect& outer, const FrameMsgBuildContent& build) {
    // Image 1 shows while the mouse is over the button, and image 2 while a click that began on it
    // is still over it. Dragging a pressed click off the button brings back image 0.
    uint32_t image = 0;
    if (build.trackElement == FRAME_NC_CLOSE)
        image = build.clickElement == FRAME_NC_CLOSE ? 2 : 1;
    // y grows upward here, so y1 is the top edge. For an outer corner at 200, 100 the image covers
    // x 180 to 196 and y 80 to 96.
    const FrameRect rect = {outer.x1 - CLOSE_REACH, outer.y1 - CLOSE_REACH, outer.x1 - CLOSE_INSET,
                            outer.y1 - CLOSE_INSET};
    IUiArtImage(frame, rect, s_closeImgList, ART_CLOSE, image, LAYER_CLOSE, nullptr);
}

// Rebuilds the invalid layers alone, so a hover over the close button does not redraw the tint or
// the border. The shift binds tighter than the &, so each test reads as layers & (1 << layer).
void Build(const FrameMsgHdr& hdr, const FrameMsgBuildContent& build) {
    const FrameId frame = hdr.frameId;
    const uint32_t tint = TintOf(hdr);
    const uint32_t layers = build.invalidLayers;
    if ((layers & 1u << LAYER_TINT) && HasAlpha(tint))
        AddTint(frame, build.outer, tint);
    // The border's art depends on the tint, so a tint that appears or goes has to rebuild this
    // layer as well as its own.
    if (layers & 1u << LAYER_BORDER)
        IUiArtBorder(frame, build.outer, HasAlpha(tint) ? ART_BORDER_TINTED : ART_BORDER, BORDER_ART_DIMS,
                     ART_TEX_OP, LAYER_BORDER, nullptr);
    if ((layers & 1u << LAYER_CLOSE) && IsClosable(hdr))
        AddClose(frame, build.outer, build);
}

void Margins(const FrameMsgHdr& hdr, FrameMargins* reply) {
    ASSERTMSG(reply, "reply");
    *reply = MARGINS;
    if (IsClosable(hdr))
        reply->top = CLOSABLE_TOP_MARGIN;
}

// The square is half open: in a 200 x 100 panel x runs from 180 up to but not including 196, and y
// from 80 up to 96. On a miss the result is left as the sender set it.
void HitTest(const FrameMsgHdr& hdr, const FrameMsgHitTest& test) {
    ASSERTMSG(test.result, "result");
    if (!IsClosable(hdr))
        return;
    const float w = test.width;
    const float h = test.height;
    if (test.x >= w - CLOSE_REACH && test.x < w - CLOSE_INSET && test.y >= h - CLOSE_REACH &&
        test.y < h - CLOSE_INSET)
        *test.result = FRAME_NC_CLOSE;
}

void SetTint(const FrameMsgHdr& hdr, const uint32_t* argb) {
    ASSERTMSG(argb, "argb");
    // An unchanged colour costs no rebuild, so callers may send the tint as often as they like.
    if (*argb == TintOf(hdr))
        return;
    FrameMsgInstance(hdr) = reinterpret_cast<void*>((uintptr_t)*argb);
    // All layers are invalidated, not just the tint's, because the border may switch between its
    // two arts.
    FrameInvalidateContent(hdr.frameId);
}

void CreateImageList() {
    ASSERTMSG(!s_closeImgList, "!s_closeImgList");
    // The name object must live until the list is created, since its path is passed to the call.
    const IUiArtName art(ART_CLOSE);
    s_closeImgList = FrameImageListCreateFromArt(0, ART_TEX_OP, ART_TEX_FLAGS, CLOSE_IMAGE_DIMS,
                                                 CLOSE_ART_DIMS, art.path, CLOSE_IMAGES);
}

void ReleaseImageList() {
    HandleCloseSafe((HHandle)s_closeImgList);
    // Cleared so that another class init passes the assertion in CreateImageList.
    s_closeImgList = nullptr;
}

} // namespace

// The cases that break go on to FrameDefProc after their own work, so the base still sees those
// messages. Margins and the hit test return at once, because their answer is complete.
int UiCtlTipProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_INIT:
        CreateImageList();
        break;
    case FRAME_MSG_CLASS_EXIT:
        ReleaseImageList();
        break;
    case FRAME_MSG_BUILD_CONTENT:
        Build(hdr, *static_cast<const FrameMsgBuildContent*>(msg));
        break;
    case FRAME_MSG_DESTROY:
        // The word holds a colour, not a block: nothing to free.
        FrameMsgInstance(hdr) = nullptr;
        break;
    case FRAME_MSG_MARGINS:
        Margins(hdr, static_cast<FrameMargins*>(reply));
        return 1;
    case FRAME_MSG_HITTEST_NONCLIENT:
        HitTest(hdr, *static_cast<const FrameMsgHitTest*>(msg));
        return 1;
    case FRAME_MSG_NONCLIENT_STATE:
        // Other window parts may change state too; the close layer is redrawn just when its own
        // bit is set.
        if (static_cast<const FrameMsgNonClientState*>(msg)->changed & 1u << FRAME_NC_CLOSE)
            FrameInvalidateContentFlags(hdr.frameId, 1u << LAYER_CLOSE);
        break;
    case UI_CTL_TIP_MSG_SET_TINT:
        SetTint(hdr, static_cast<const uint32_t*>(msg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// The panel button.

namespace {

// The button fills the panel and gets the panel's create parameter as its label. BUTTON_CHILD is
// the code by which the other handlers find it again.
void CreateButton(const FrameMsgHdr& hdr, const FrameMsgCreate& create) {
    const uint32_t styles = (hdr.styles & ~BUTTON_OWN_STYLES) | BUTTON_STYLES;
    const FrameId button = FrameCreate(hdr.frameId, styles, BUTTON_CHILD, UiCtlBtnProc, create.data, nullptr);
    FrameSetClassFlags(button, UiCtlBtnProc, UI_CTL_BTN_FLAG_CHECK_LOOK, 0);
    // The engine button takes its label by message, not from its create
    // parameter.
    if (create.data)
        CtlBtnSetCodedText(button, reinterpret_cast<const char16_t*>(create.data));
}

// Carries the panel's state over to the button. Mouse flags are switched on both frames: enabling
// adds the left button and hover and clears nothing, disabling clears every flag and adds none.
// The child may be absent, so it is checked before each use.
void Enable(const FrameMsgHdr& hdr, bool enabled) {
    const FrameId button = FrameGetChild(hdr.frameId, BUTTON_CHILD);
    if (button)
        FrameEnable(button, enabled);
    const uint32_t set = enabled ? ENABLED_MOUSE : 0;
    const uint32_t clear = enabled ? 0 : 0xFFFFFFFFu;
    FrameSetMouseFlags(hdr.frameId, set, clear);
    if (button)
        FrameSetMouseFlags(button, set, clear);
}

int PanelBtnMargins(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // The default handler must run first, as it fills in the margins that are then reduced. With
    // the tooltip's own values 7 becomes 5 and 9 becomes 7.
    const int result = FrameDefProc(hdr, msg, reply);
    FrameMargins* const margins = static_cast<FrameMargins*>(reply);
    ASSERTMSG(margins, "reply");
    margins->left -= PANEL_BTN_MARGIN_LESS;
    margins->bottom -= PANEL_BTN_MARGIN_LESS;
    margins->right -= PANEL_BTN_MARGIN_LESS;
    margins->top -= PANEL_BTN_MARGIN_LESS;
    return result;
}

void Notify(const FrameMsgHdr& hdr, const FrameMsgNotify& notify) {
    // Passes the notification on under the panel's frame id, so the parent sees the panel as its
    // sender. Ids below FRAME_NOTIFY_EX go no further.
    if (notify.notifyId >= FRAME_NOTIFY_EX)
        FrameNotifyParent(hdr.frameId, notify.notifyId, notify.param, notify.data);
}

// The panel offers the button its own width and height unchanged and reports the button's answer.
// Without a button it measures 0 x 0.
void Measure(const FrameMsgHdr& hdr, const FrameMsgMeasure& measure) {
    ASSERTMSG(measure.result, "result");
    const FrameId button = FrameGetChild(hdr.frameId, BUTTON_CHILD);
    *measure.result = {0, 0};
    if (button)
        FrameMeasure(measure.result, button, {measure.width, measure.height});
}

} // namespace

int UiCtlPanelBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    // Names the tooltip panel as the base, so messages that end in FrameDefProc get its border,
    // tint and hit test.
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE:
        CreateButton(hdr, *static_cast<const FrameMsgCreate*>(msg));
        return 0;
    case FRAME_MSG_ENABLE:
        Enable(hdr, FrameMsgGetValue(msg) != 0);
        return 0;
    case FRAME_MSG_MARGINS:
        return PanelBtnMargins(hdr, msg, reply);
    case FRAME_MSG_NOTIFY:
        Notify(hdr, *static_cast<const FrameMsgNotify*>(msg));
        return 0;
    case FRAME_MSG_MEASURE:
        Measure(hdr, *static_cast<const FrameMsgMeasure*>(msg));
        return 1;
    default:
        break;
    }
    // Control messages are the button's business: its return value and reply go back to the sender
    // as if the panel had answered. With no button the answer is 0.
    if (hdr.msgId >= FRAME_MSG_EX) {
        const FrameId button = FrameGetChild(hdr.frameId, BUTTON_CHILD);
        return button ? FrameSendMessage(button, hdr.msgId, msg, reply) : 0;
    }
    return FrameDefProc(hdr, msg, reply);
}
