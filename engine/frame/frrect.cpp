// Frame rectangles, the pending-layout list and its pass, frame space and
// the UI scale.

#include "engine/frame/frint.h"

#include "base/rtl/core/math.h"

#include <cmath>

namespace {

// Turns the anchors, offsets and default size kept on a frame into its outer, client and clip
// rectangles, in a space whose y grows upward from the screen's bottom left corner. Setters such
// as FrameSetRect write offsets and put the frame on s_pending; the rectangles change later, when
// FrameLayoutPass drains that list, parents before children. For one frame, TargetRect finds the
// wanted rectangle and Apply stores it, sends the messages and queues the children. A message
// handler may destroy the frame, so the code keeps its id and looks it up again after sending.
// FrameComputeScreenSize sets the screen size and pixel size that the rest reads.
constexpr uint32_t ALL_CONTENT_LAYERS = (1u << FRAME_CONTENT_LAYERS) - 1;

// Rectangles and points closer than this are the same.
constexpr float SAME_TOLERANCE = 0.1f;

// The unbounded measure's stand-in for "any width".
constexpr float MEASURE_UNBOUNDED = 100000.0f;

// The smallest screen before the font scale, in frame units.
constexpr float SCREEN_MIN_WIDTH = 792.0f;
constexpr float SCREEN_MIN_HEIGHT = 536.0f;
// Windows with a diagonal under 1280 pixels get a smaller scale.
constexpr uint64_t SMALL_DIAGONAL_SQ = 1280ull * 1280ull;

// An intrusive list threaded through layoutLink, so that member's IsLinked tells whether a frame
// waits for the pass, and queueing needs no lookup.
TList<FrameRectPart> s_pending(offsetof(FrameRectPart, layoutLink));

// In frame units, not window pixels; zero until FrameComputeScreenSize has run.
float s_screenWidth;
float s_screenHeight;
float s_pixelSize = 1.0f;
// Numbers the states of frame space: a hit clip computed in another is
// stale. It moves on with the screen size, the pixel size and a reset of the
// layout. Never 0, which marks a stale clip; 64 bits never wrap.
uint64_t s_space = 1;
// The last size given to FrameComputeScreenSize, in window pixels, kept to notice a change of
// window size.
uint32_t s_windowWidth;
uint32_t s_windowHeight;

bool Near(float a, float b) {
    return std::fabs(a - b) < SAME_TOLERANCE;
}

// Apply stores a rectangle only when this is false, so the comparison is with the last stored
// value: several moves of 0.04 add up until they pass the tolerance, rather than being lost one by
// one.
bool RectSame(const FrameRect& a, const FrameRect& b) {
    return Near(a.x0, b.x0) && Near(a.y0, b.y0) && Near(a.x1, b.x1) && Near(a.y1, b.y1);
}

// Compares extents and ignores position, which is how Apply tells a plain move from a resize.
bool SizeSame(const FrameRect& a, const FrameRect& b) {
    return Near(a.x1 - a.x0, b.x1 - b.x0) && Near(a.y1 - a.y0, b.y1 - b.y0);
}

FrameRect ScreenRect() {
    return {0, 0, s_screenWidth, s_screenHeight};
}

const IFramePartHooks& FormHooks() {
    return IFramePartGetHooks(FRAME_PART_FORM);
}

// A spec of -1 marks a frame with no control; the control hooks are asked only when this holds.
bool IsControlBound(const FrameRecord* frame) {
    return frame->form.m_ctlSpec != -1;
}

// All bits set marks a frame with no form.
bool IsFormBound(const FrameRecord* frame) {
    return frame->form.m_formHash != 0xFFFFFFFF;
}

void InvalidateContent(FrameRecord* frame, unsigned kind) {
    if (const auto invalidate = IFramePartGetHooks(FRAME_PART_CONTENT).invalidateContent)
        invalidate(frame, kind, ALL_CONTENT_LAYERS);
}

// The client size of the frame's parent; the screen for the root.
FrameSize ParentClientSize(const FrameRecord* frame) {
    // This is the parent's stored client area, as its last placement left it, so a parent still
    // waiting for the pass gives its old size.
    const FrameRecord* const parent = IFrameGetParent(frame);
    if (!parent)
        return {s_screenWidth, s_screenHeight};
    const FrameRect& client = parent->rect.clientRect;
    return {client.x1 - client.x0, client.y1 - client.y0};
}

// One axis of an anchored rectangle: lowFlag anchors the low edge (left or
// bottom) at offset low, highFlag the high edge at offset high, in a parent
// of the given extent; with neither, both offsets count from the centre.
void AnchorAxis(uint32_t flags, uint32_t lowFlag, uint32_t highFlag, float low, float high, float extent,
                float* v0, float* v1) {
    // With one flag, both offsets count from that edge. In an extent of 100, low 10 and high 30
    // give 10..30 with lowFlag, 10..70 with both and 40..80 with neither; with highFlag the low
    // offset is the larger one, so low 30 and high 10 give 70..90.
    const uint32_t anchors = flags & (lowFlag | highFlag);
    if (anchors == (lowFlag | highFlag)) {
        *v0 = low;
        *v1 = Max(low, extent - high);
    } else if (anchors == lowFlag) {
        *v0 = low;
        *v1 = high;
    } else if (anchors == highFlag) {
        *v0 = extent - low;
        *v1 = extent - high;
    } else {
        *v0 = extent / 2 - low;
        *v1 = high + extent / 2;
    }
}

// The anchored rectangle relative to the parent's client origin, for a
// parent client area of W x H.
FrameRect AnchoredRect(const FrameRectPart& r, float W, float H) {
    FrameRect rect;
    const uint32_t flags = r.anchorFlags;
    AnchorAxis(flags, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT, r.left, r.right, W, &rect.x0, &rect.x1);
    AnchorAxis(flags, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP, r.bottom, r.top, H, &rect.y0, &rect.y1);
    // An inverted axis collapses onto its high edge. The zero extent that results has a meaning:
    // TargetRect takes it as "not fixed by the anchors" and looks for a size elsewhere.
    if (rect.x1 < rect.x0)
        rect.x0 = rect.x1;
    if (rect.y1 < rect.y0)
        rect.y0 = rect.y1;
    return rect;
}

FrameRect AnchoredRectInParent(const FrameRecord* frame) {
    const FrameSize parent = ParentClientSize(frame);
    return AnchoredRect(frame->rect, parent.width, parent.height);
}

// The slack of 0.01 pixel keeps rounding noise from adding a whole pixel: with a pixel size of 1,
// 9.995..20.005 snaps to 10..20 and not to 9..21.
FrameRect SnapOutward(const FrameRect& rect) {
    const float px = s_pixelSize;
    return {
        MathFloor(rect.x0 / px + 0.01f) * px,
        MathFloor(rect.y0 / px + 0.01f) * px,
        MathCeil(rect.x1 / px - 0.01f) * px,
        MathCeil(rect.y1 / px - 0.01f) * px,
    };
}

// What the frame is clipped against: its parent's clip snapped outward to
// pixels, or the screen for the root, popups and overlays.
FrameRect ParentClip(const FrameRecord* frame) {
    const FrameRecord* const parent = IFrameGetParent(frame);
    if (!parent || (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
        return ScreenRect();
    return SnapOutward(parent->rect.clipRect);
}

// The outer rectangle is one of the rectangles the hit index bins by.
void StoreOuter(FrameRecord* frame, const FrameRect& rect) {
    frame->rect.outerRect = rect;
    IFrameHitFrameMoved(frame);
}

// Every hit clip and every binned area may have changed.
void ForgetHitAreas() {
    // Moving the number on makes the stamp of all cached hit clips differ at once, without a walk
    // over the frames.
    ++s_space;
    IFrameHitInvalidateAll();
}

// Rectangles that do not meet give an inverted result, 0..10 and 20..30 giving 20..10, so the
// caller must test the extents or collapse them.
FrameRect Intersect(const FrameRect& a, const FrameRect& b) {
    return {Max(a.x0, b.x0), Max(a.y0, b.y0), Min(a.x1, b.x1), Min(a.y1, b.y1)};
}

// The low edges belong to the rectangle and the high edges do not: two abutting frames do not both
// claim the shared edge, and an empty rectangle contains no point.
bool Contains(const FrameRect& rect, const FramePoint& point) {
    return rect.x0 <= point.x && point.x < rect.x1 && rect.y0 <= point.y && point.y < rect.y1;
}

// The margins stay zero when no handler fills them in. The message may destroy the frame, so a
// caller that goes on using it must look it up again.
FrameMargins GetMargins(FrameRecord* frame) {
    FrameMargins margins = {0, 0, 0, 0};
    IFrameSend(frame, FRAME_MSG_MARGINS, nullptr, &margins);
    return margins;
}

// With clipMoved, the frame's clip has just changed: the children's hit
// clips, cut from it, go stale.
void QueueChildren(FrameRecord* frame, bool clipMoved) {
    // Queueing with dirty false does not go through IFrameSetState, so no state change is raised
    // in the middle of this walk over the siblings.
    for (FrameRecord* child = IFrameFirstChild(frame); child; child = IFrameNextChild(child)) {
        IFrameRectQueue(child, false);
        if (clipMoved) {
            // Zero can't equal s_space, so the next IFrameRectGetHitClip cuts the clip afresh.
            child->rect.hitClipSpace = 0;
            IFrameHitFrameMoved(child);
        }
    }
}

// The creation and destruction step: a parent whose layout follows this
// frame's size hears of it.
void ParentStep(FrameRecord* frame) {
    FrameRecord* const parent = IFrameGetParent(frame);
    if (!parent)
        return;
    // The styles and the parent's id are copied first, because IFrameRectInvalidateSize sends a
    // notification that may destroy this frame or the parent. That call runs ParentStep on the
    // parent in turn, so the news climbs for as long as the ancestors carry the style.
    const uint32_t styles = frame->styles;
    const FrameId parentId = parent->msg.m_id;
    if (styles & FRAME_STYLE_PARENT_RESIZE)
        IFrameRectInvalidateSize(parent);
    if (FrameRecord* const live = IFrameFind(parentId); live && (styles & FRAME_STYLE_PARENT_RELAYOUT))
        IFrameRectQueue(live, true);
}

// Whether an ancestor waits on the pending list: the frame goes after it,
// so that each frame is placed once, after its parent.
bool HasQueuedAncestor(const FrameRecord* frame) {
    // The walk goes up to the root, since a grandparent may be queued while the parent is not;
    // placing it may queue the parent in turn.
    for (const FrameRecord* parent = IFrameGetParent(frame); parent; parent = IFrameGetParent(parent)) {
        if (parent->rect.layoutLink.IsLinked())
            return true;
    }
    return false;
}

FrameSize DefaultSize(const FrameRecord* frame) {
    const int16_t* const defaultSize = frame->rect.defaultSize;
    if (defaultSize[0] && defaultSize[1])
        return {(float)defaultSize[0], (float)defaultSize[1]};
    // A stored zero means "not set", for one side at a time: a stored 120 x 0 with a control
    // default of 80 x 24 gives 120 x 24.
    int width = 0;
    int height = 0;
    if (IsControlBound(frame) && FormHooks().controlDefaultSize)
        FormHooks().controlDefaultSize(frame, &width, &height);
    return {(float)(defaultSize[0] ? defaultSize[0] : width),
            (float)(defaultSize[1] ? defaultSize[1] : height)};
}

// The rectangle the frame should have, in frame space; false when a
// message sent on the way destroyed the frame.
bool TargetRect(FrameRecord* frame, FrameRect* target) {
    const FrameRecord* const parent = IFrameGetParent(frame);
    if (!parent) {
        *target = ScreenRect();
        return true;
    }
    // Such a frame takes the parent's client area as it is; its own offsets, its default size and
    // the parent's child offset play no part.
    if (frame->styles & FRAME_STYLE_FILL_PARENT) {
        *target = parent->rect.clientRect;
        return true;
    }

    // Both ids are taken before the measuring below, which sends messages.
    const FrameId id = frame->msg.m_id;
    const FrameId pid = parent->msg.m_id;
    const FrameSize psize = ParentClientSize(frame);
    const FrameRect anchor = AnchoredRect(frame->rect, psize.width, psize.height);
    float w = anchor.x1 - anchor.x0;
    float h = anchor.y1 - anchor.y0;
    const bool bound = IsControlBound(frame);

    // The size is settled side by side in a fixed order: the anchors, then the control's size,
    // then measuring. A later source fills only a side that is still zero.
    if ((!w || !h) && bound && FormHooks().controlSize) {
        int cw = 0;
        int ch = 0;
        FormHooks().controlSize(frame, MathRoundInt(psize.width), MathRoundInt(psize.height), &cw, &ch);
        w = w ? w : (float)cw;
        h = h ? h : (float)ch;
    }
    if (!w || !h) {
        // A side already known is passed on, so that the other is measured to suit it: with a
        // width of 200 and no height, the frame is measured for 200 by the screen height.
        const FrameSize avail = {w ? w : s_screenWidth, h ? h : s_screenHeight};
        const FrameSize measured = IFrameRectMeasure(frame, avail);
        // An empty size is also what a measured frame with no content returns, so the id and not
        // the size tells whether the frame is gone.
        if (!IFrameFind(id))
            return false;
        w = w ? w : measured.width;
        h = h ? h : measured.height;
    }
    // The default size is a minimum here, whatever source gave the size: an anchored width of 50
    // with a default of 80 becomes 80.
    const FrameSize def = DefaultSize(frame);
    w = Max(w, def.width);
    h = Max(h, def.height);

    // Measuring may have sent messages: read the parent afresh.
    const FrameRecord* const p = IFrameGet(pid);
    const FrameRect& client = p->rect.clientRect;
    // The position is relative to the parent's client origin. A form-anchored frame with no
    // control or no position hook stays at that origin.
    FramePoint pos = {0, 0};
    const uint32_t flags = frame->rect.anchorFlags;
    if (!(flags & FRAME_ANCHOR_FORM)) {
        // For the top-anchored case below: in a parent 100 high with both vertical offsets 10, the
        // anchor line is at 90; a measured height of 20 puts y at 70, so the frame fills 70..90.
        pos = {anchor.x0, anchor.y0};
        // A top-anchored frame of no anchored height hangs below its anchor line.
        if ((flags & FRAME_ANCHOR_TOP) && anchor.y1 - anchor.y0 == 0)
            pos.y = anchor.y0 - h;
    } else if (bound && FormHooks().controlPosition) {
        int x = 0;
        int yFromTop = 0;
        // The hook counts y downward, so the parent's client top is passed as its distance from
        // the top of the screen.
        FormHooks().controlPosition(frame, MathRoundInt(client.x0), MathRoundInt(s_screenHeight - client.y1),
                                    MathRoundInt(psize.width), MathRoundInt(psize.height), MathRoundInt(w),
                                    MathRoundInt(h), &x, &yFromTop);
        // Turns the distance from the top back into a bottom edge: in a parent 100 high, a frame
        // of height 20 at 10 from the top gets y = 70.
        pos = {(float)x, psize.height - (float)yFromTop - h};
    }

    FrameRect rect;
    // A modal popup is centred on the screen and ignores its anchors: on a screen 800 wide, a
    // width of 200 gives 300..500.
    if ((frame->styles & FRAME_STYLE_MODAL) && (frame->styles & FRAME_STYLE_POPUP)) {
        rect.x0 = s_screenWidth / 2 - w / 2;
        rect.y0 = s_screenHeight / 2 - h / 2;
    } else {
        // The child offset is added when the child is placed and is not part of its anchors, so
        // moving the offset leaves the children's stored positions alone.
        rect.x0 = p->rect.childOffset[0] + client.x0 + pos.x;
        rect.y0 = p->rect.childOffset[1] + client.y0 + pos.y;
    }
    rect.x1 = rect.x0 + w;
    rect.y1 = rect.y0 + h;
    if (rect.x1 < rect.x0)
        rect.x0 = rect.x1;
    if (rect.y1 < rect.y0)
        rect.y0 = rect.y1;
    *target = rect;
    return true;
}

// A popup is shifted onto the screen, then cut to it.
FrameRect KeepOnScreen(FrameRect rect) {
    // The low edge is tested first. On a screen 800 wide, 750..900 is shifted to 650..800, while
    // -20..900 is shifted to 0..920 and then cut to 0..800.
    const float dx = rect.x0 < 0 ? -rect.x0 : rect.x1 > s_screenWidth ? -(rect.x1 - s_screenWidth) : 0;
    const float dy = rect.y0 < 0 ? -rect.y0 : rect.y1 > s_screenHeight ? -(rect.y1 - s_screenHeight) : 0;
    rect.x0 = Max(rect.x0 + dx, 0.0f);
    rect.x1 = Min(rect.x1 + dx, s_screenWidth);
    rect.y0 = Max(rect.y0 + dy, 0.0f);
    rect.y1 = Min(rect.y1 + dy, s_screenHeight);
    return rect;
}

// Stores the frame's new rectangles and tells it what changed; false when
// a message destroyed the frame.
bool Apply(FrameRecord* frame, FrameRect rect) {
    ASSERT(MathRectIsValid(rect));
    const FrameId id = frame->msg.m_id;
    if (frame->styles & FRAME_STYLE_POPUP)
        rect = KeepOnScreen(rect);

    FrameRectPart& r = frame->rect;
    // Both results are kept, because the old outer rectangle is gone after the store, while the
    // invalidation and the last message still depend on what changed.
    const bool outerSame = RectSame(rect, r.outerRect);
    bool sizeSame = true;
    if (!outerSame) {
        sizeSame = SizeSame(rect, r.outerRect);
        StoreOuter(frame, rect);
    }

    // The parent is placed first, and a changed parent clip has marked this one stale, so the clip
    // read here fits the parent's new place.
    const FrameRect parentClip = IFrameRectGetHitClip(frame);
    const FrameRect visible = Intersect(r.outerRect, parentClip);
    // A frame that merely touches the clip's edge has a visible extent of zero and counts as
    // clipped.
    const bool clipped = visible.x1 - visible.x0 <= 0 || visible.y1 - visible.y0 <= 0;
    if (clipped != frame->state.Test(FRAME_STATE_CLIPPED)) {
        // The last mask flips the bits it names, which gives the right state because the stored
        // one is known to differ here.
        IFrameSetState(frame, 0, 0, FRAME_STATE_CLIPPED);
        if (!IFrameFind(id))
            return false;
    }

    const FrameMargins margins = GetMargins(frame);
    if (!IFrameFind(id))
        return false;
    FrameRect client = {rect.x0 + margins.left, rect.y0 + margins.bottom, rect.x1 - margins.right,
                        rect.y1 - margins.top};
    // Margins wider than the frame collapse the client area onto its high edge: an outer width of
    // 0..10 with 8 on both sides gives 8..2, stored as 2..2.
    if (client.x0 > client.x1)
        client.x0 = client.x1;
    if (client.y0 > client.y1)
        client.y0 = client.y1;
    const bool clientSame = RectSame(client, r.clientRect);
    bool clientSizeChanged = false;
    if (!clientSame) {
        clientSizeChanged = !SizeSame(client, r.clientRect);
        r.clientRect = client;
    }

    // The clip stored here bounds the children. The order of the tests matters: a frame with
    // normalized mouse or a child offset cuts to its own client area, even when it is also a popup
    // or an overlay.
    const FrameRecord* const parent = IFrameGetParent(frame);
    FrameRect clip;
    if (!parent)
        clip = ScreenRect();
    else if ((frame->styles & FRAME_STYLE_MOUSE_NORMALIZED) || frame->state.Test(FRAME_STATE_CHILD_OFFSET))
        clip = Intersect(r.clientRect, parent->rect.clipRect);
    else if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
        clip = ScreenRect();
    else
        clip = parent->rect.clipRect;
    if (clip.x1 < clip.x0)
        clip.x0 = clip.x1;
    if (clip.y1 < clip.y0)
        clip.y0 = clip.y1;
    const bool clipSame = RectSame(clip, r.clipRect);
    if (!clipSame)
        r.clipRect = clip;
    // Children are queued only when something they are placed in has moved. This carries a change
    // down the tree and stops it where the rectangles stay the same.
    if (!clientSame || !clipSame)
        QueueChildren(frame, !clipSame);

    // This call is made on each placement, even when no rectangle changed; the one below adds to
    // it when the client area or the clip did.
    InvalidateContent(frame, sizeSame ? 3 : 2);
    if (clientSizeChanged)
        InvalidateContent(frame, 0);
    else if (!clientSame || !clipSame)
        InvalidateContent(frame, 1);

    if (clientSizeChanged || frame->state.Test(FRAME_STATE_LAYOUT_DIRTY)) {
        // The flag is cleared before the message goes out, so a handler that asks for another
        // layout sets it again and the request is kept.
        IFrameSetState(frame, 0, FRAME_STATE_LAYOUT_DIRTY, 0);
        if (!(frame = IFrameFind(id)))
            return false;
        // The message gives the outer rectangle relative to the client origin, so with a left
        // margin of 4 it starts at x = -4.
        const FrameRect& c = frame->rect.clientRect;
        const FrameRect& o = frame->rect.outerRect;
        const FrameMsgLayout block = {
            c.x1 - c.x0,
            c.y1 - c.y0,
            {o.x0 - c.x0, o.y0 - c.y0, o.x1 - c.x0, o.y1 - c.y0},
        };
        IFrameSend(frame, FRAME_MSG_LAYOUT, &block, nullptr);
        if (!(frame = IFrameFind(id)))
            return false;
    }

    const FrameRecord* const p = IFrameGetParent(frame);
    // PLACED is set after Apply returns, so a first placement sends this message even when the
    // outer rectangle did not change. The root has no parent to be relative to and does not get
    // it.
    if (p && (!outerSame || !frame->state.Test(FRAME_STATE_PLACED))) {
        const FrameRect& o = frame->rect.outerRect;
        const FrameRect& pc = p->rect.clientRect;
        const FrameMsgRectChanged block = {
            o.x0 - pc.x0, o.y0 - pc.y0, o.x1 - o.x0, o.y1 - o.y0, pc.x1 - pc.x0, pc.y1 - pc.y0,
        };
        IFrameSend(frame, FRAME_MSG_RECT_CHANGED, &block, nullptr);
        return IFrameFind(id) != nullptr;
    }
    return true;
}

// Finds the rectangle, applies it, then places the items in the client area. Each step can run
// handlers that destroy the frame, so the next one starts only after the frame is known to be
// alive.
void PlaceOne(FrameRecord* frame) {
    const FrameId id = frame->msg.m_id;
    FrameRect target;
    if (!TargetRect(frame, &target))
        return;
    if (!Apply(frame, target))
        return;
    frame = IFrameGet(id);
    const FrameRect& rect = frame->rect.clientRect;
    ASSERT(MathRectIsValid(rect));
    IFrameLayoutPlace(frame, rect.x1 - rect.x0, rect.y1 - rect.y0);
    // PLACED comes last, since FrameLayoutPass drops the children of a frame without it.
    if (FrameRecord* const placed = IFrameFind(id))
        IFrameSetState(placed, FRAME_STATE_PLACED, 0, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// The rect part.

void IFrameRectConstruct(FrameRecord* frame) {
    // A new frame is form-anchored until a setter replaces the flags, so its position comes from
    // its control, or is the parent's client origin.
    FrameRectPart& r = frame->rect;
    r.m_frame = frame;
    r.anchorFlags = FRAME_ANCHOR_FORM;
    // Every new frame is laid out in the next pass.
    s_pending.Link(&r);
}

// The parent must be set by now: without one, ParentStep does nothing.
void IFrameRectAttach(FrameRecord* frame) {
    ParentStep(frame);
}

// The link goes first, so that the list does not keep a part whose frame is going away. The parent
// must still be attached, or it would not hear of the loss.
void IFrameRectDestruct(FrameRecord* frame) {
    frame->rect.layoutLink.Unlink();
    ParentStep(frame);
}

// Dirty forces the layout message even if the client size stays the same; without it the frame is
// placed again and hears only of what changed.
void IFrameRectQueue(FrameRecord* frame, bool dirty) {
    if (dirty)
        IFrameSetState(frame, FRAME_STATE_LAYOUT_DIRTY, 0, 0);
    s_pending.Link(&frame->rect);
}

bool IFrameRectIsQueued(const FrameRecord* frame) {
    return frame->rect.layoutLink.IsLinked();
}

void IFrameRectResetAll() {
    FrameRecord* const root = IFrameFindRoot();
    // Depth first over the child order, iteratively: trees may be deep.
    for (FrameRecord* frame = root; frame;) {
        IFrameSetState(frame, 0, FRAME_STATE_PLACED, 0);
        // With zeroed rectangles the next Apply sees the real ones as a change, so it sends the
        // size messages and queues the children again.
        frame->rect.clientRect = frame->rect.clipRect = frame->rect.outerRect = FrameRect{0, 0, 0, 0};
        // Every frame moves: the hit areas are found afresh rather than each
        // frame's children told (a hook may hit-test in the middle).
        ForgetHitAreas();
        IFrameRectQueue(frame, false);
        if (FrameRecord* const child = IFrameFirstChild(frame)) {
            frame = child;
            continue;
        }
        // After a frame with no children, climb to the nearest ancestor that has a next sibling.
        // Stopping at the root keeps the walk from leaving the tree.
        while (frame && frame != root && !IFrameNextChild(frame))
            frame = IFrameGetParent(frame);
        frame = (frame && frame != root) ? IFrameNextChild(frame) : nullptr;
    }
}

void IFrameRectSetPlacement(FrameRecord* frame, const FramePoint& pos, const FrameSize& size,
                            uint32_t flags) {
    // The root is given the screen rectangle by TargetRect, so a placement would mean nothing for
    // it.
    if (!IFrameGetParent(frame))
        return;
    const FrameSize parent = ParentClientSize(frame);
    const float W = parent.width;
    const float H = parent.height;
    FrameRectPart& r = frame->rect;
    r.anchorFlags = flags;
    // The inverse of AnchorAxis: the offsets are chosen to give back the same rectangle in the
    // parent's present size. With W = 100, x = 70 and width 20, a right anchor stores left 30 and
    // right 10; with no anchor it stores left -20 and right 40. Both come back as 70..90.
    switch (flags & (FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT)) {
    case FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT:
        r.left = pos.x;
        r.right = W - pos.x - size.width;
        break;
    case FRAME_ANCHOR_LEFT:
        r.left = pos.x;
        r.right = pos.x + size.width;
        break;
    case FRAME_ANCHOR_RIGHT:
        r.left = W - pos.x;
        r.right = W - pos.x - size.width;
        break;
    default:
        r.left = W / 2 - pos.x;
        r.right = pos.x + size.width - W / 2;
        break;
    }
    // The same for the vertical axis, with the bottom as the low edge: pos is the lower left
    // corner.
    switch (flags & (FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP)) {
    case FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP:
        r.bottom = pos.y;
        r.top = H - pos.y - size.height;
        break;
    case FRAME_ANCHOR_BOTTOM:
        r.bottom = pos.y;
        r.top = pos.y + size.height;
        break;
    case FRAME_ANCHOR_TOP:
        r.bottom = H - pos.y;
        r.top = H - pos.y - size.height;
        break;
    default:
        r.bottom = H / 2 - pos.y;
        r.top = pos.y + size.height - H / 2;
        break;
    }
    IFrameRectQueue(frame, false);
}

void IFrameRectMove(FrameRecord* frame, const FramePoint& pos) {
    // The size comes from the anchors and not from the placed rectangle. A frame sized by its
    // content has a zero extent here, keeps it, and goes on being measured after the move.
    const FrameRect anchor = AnchoredRectInParent(frame);
    const float w = anchor.x1 - anchor.x0;
    const float h = anchor.y1 - anchor.y0;
    FrameRectPart& r = frame->rect;
    r.anchorFlags = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM;
    r.left = pos.x;
    r.bottom = pos.y;
    r.right = pos.x + w;
    r.top = pos.y + h;
    IFrameRectQueue(frame, false);
}

void IFrameRectMoveFromTop(FrameRecord* frame, const FramePoint& pos) {
    const FrameRect anchor = AnchoredRectInParent(frame);
    const float w = anchor.x1 - anchor.x0;
    const float h = anchor.y1 - anchor.y0;
    FrameRectPart& r = frame->rect;
    // Both offsets now count down from the parent's top: in a parent 100 high, y = 10 with a
    // height of 20 stores top 10 and bottom 30, which is 70..90 from below.
    r.anchorFlags = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP;
    r.left = pos.x;
    r.top = pos.y;
    r.right = pos.x + w;
    r.bottom = pos.y + h;
    IFrameRectQueue(frame, false);
}

namespace {

// One axis of SetWidth and SetHeight; near and far are left and right, or
// bottom and top.
void SetExtent(FrameRectPart& r, uint32_t nearFlag, uint32_t farFlag, float* nearValue, float* farValue,
               float extent) {
    // A negative extent becomes 1 and not 0, because an extent of zero hands the size over to the
    // content.
    if (extent < 0)
        extent = 1;
    // With one anchor, the anchored edge stays and the other moves. For a centred axis, offsets 10
    // and 30 put the middle 10 beyond the parent's centre; an extent of 20 turns them into 0 and
    // 20, with the same middle.
    const uint32_t anchors = r.anchorFlags & (nearFlag | farFlag);
    if (anchors == nearFlag) {
        *farValue = *nearValue + extent;
    } else if (anchors == farFlag) {
        *nearValue = *farValue + extent;
    } else if (!anchors) {
        // Centred: the offset from the parent's centre stays.
        const float c = (*farValue - *nearValue) / 2;
        *nearValue = extent / 2 - c;
        *farValue = extent / 2 + c;
    }
    // A stretched axis follows its parent and keeps no extent of its own.
}

} // namespace

// Changes the offsets without queueing the frame, so that a caller can set both sides and queue
// once. The new width shows only after the caller queues.
void IFrameRectSetWidth(FrameRecord* frame, float width) {
    FrameRectPart& r = frame->rect;
    SetExtent(r, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT, &r.left, &r.right, width);
}

void IFrameRectSetHeight(FrameRecord* frame, float height) {
    FrameRectPart& r = frame->rect;
    SetExtent(r, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP, &r.bottom, &r.top, height);
}

void IFrameRectInvalidateSize(FrameRecord* frame) {
    const FrameId id = frame->msg.m_id;
    // The parent step and the notification can both destroy the frame, hence the lookup after
    // each.
    ParentStep(frame);
    if (!(frame = IFrameFind(id)))
        return;
    IFrameNotify(frame, FRAME_NOTIFY_SIZE, 0, 0);
    if (!(frame = IFrameFind(id)))
        return;
    // A frame sized by its content is measured again.
    const FrameRect anchor = AnchoredRectInParent(frame);
    int cw = 0;
    int ch = 0;
    // The hook is asked with an empty parent size, merely to learn whether the control gives a
    // size of its own.
    if (IsControlBound(frame) && FormHooks().controlSize)
        FormHooks().controlSize(frame, 0, 0, &cw, &ch);
    // A side needs measuring when neither the anchors nor the control fix it. A width anchored at
    // 100 with no height from either source queues the frame; 100 x 20 does not.
    if ((anchor.x1 - anchor.x0 == 0 && !cw) || (anchor.y1 - anchor.y0 == 0 && !ch))
        IFrameRectQueue(frame, false);
}

FrameSize IFrameRectMeasure(FrameRecord* frame, const FrameSize& avail) {
    const FrameId id = frame->msg.m_id;
    const FrameSize def = DefaultSize(frame);
    // Zero or less means unbounded, for each side on its own. A bounded side is raised to the
    // default size, since TargetRect will not place the frame smaller than that.
    const float aw = avail.width <= 0 ? MEASURE_UNBOUNDED : Max(avail.width, def.width);
    const float ah = avail.height <= 0 ? MEASURE_UNBOUNDED : Max(avail.height, def.height);

    const FrameMargins m = GetMargins(frame);
    if (!IFrameFind(id))
        return {0, 0};
    // The handlers measure the content without margins, and are not given a negative size when the
    // margins take up all the room.
    const FrameSize inner = {Max(aw - m.left - m.right, 0.0f), Max(ah - m.bottom - m.top, 0.0f)};

    FrameSize result = {0, 0};
    // The handler answers through the pointer to result, which lives on this stack frame and is
    // valid only during the send.
    const FrameMsgMeasure block = {inner.width, inner.height, &result};
    IFrameSend(frame, FRAME_MSG_MEASURE, &block, nullptr);
    if (!(frame = IFrameFind(id)))
        return {0, 0};

    // The sources are asked in turn, and each fills only the sides still zero: the message, the
    // form's default cut to the room inside, then the layout's items. An answer of 80 x 0 with a
    // form default of 100 x 24 becomes 80 x 24, given room.
    if ((!result.width || !result.height) && IsFormBound(frame) && FormHooks().formDefaultSize) {
        int fw = 0;
        int fh = 0;
        FormHooks().formDefaultSize(frame, &fw, &fh);
        result.width = result.width ? result.width : Min((float)fw, inner.width);
        result.height = result.height ? result.height : Min((float)fh, inner.height);
    }
    if (!result.width || !result.height) {
        const FrameSize items = IFrameLayoutMeasure(frame, inner);
        if (!IFrameFind(id))
            return {0, 0};
        result.width = result.width ? result.width : items.width;
        result.height = result.height ? result.height : items.height;
    }
    // The result is an outer size: content of 80 x 24 with margins of 2 all round gives 84 x 28.
    return {result.width + m.left + m.right, result.height + m.bottom + m.top};
}

// Computed on demand and kept until s_space moves on or the parent's clip changes. The reference
// points into the frame's own part, so it must not be held beyond the frame's life; Apply takes a
// copy.
const FrameRect& IFrameRectGetHitClip(FrameRecord* frame) {
    FrameRectPart& r = frame->rect;
    if (r.hitClipSpace != s_space) {
        r.hitClip = ParentClip(frame);
        r.hitClipSpace = s_space;
    }
    return r.hitClip;
}

uint32_t IFrameRectHitTest(FrameRecord* frame, const FramePoint& point) {
    if (!Contains(IFrameRectGetHitClip(frame), point))
        return 0;
    const bool inside = Contains(frame->rect.outerRect, point);
    // Only a frame that says so claims points outside its rectangle: the
    // others are not asked, so that a hit test need not ask every frame.
    if (!inside && !(frame->mouse.m_flags & FRAME_MOUSE_BEYOND_RECT))
        return 0;
    const FrameId id = frame->msg.m_id;
    // Inside its rectangle a frame is hit unless a handler says otherwise; outside, it is missed
    // unless a handler claims the point.
    uint32_t result = inside ? 1 : 0;

    const FrameRect& o = frame->rect.outerRect;
    const FrameMsgHitTest nonClient = {point.x - o.x0, point.y - o.y0, o.x1 - o.x0, o.y1 - o.y0, &result};
    IFrameSend(frame, FRAME_MSG_HITTEST_NONCLIENT, &nonClient, nullptr);
    // Any answer other than 1 from the non-client message is final. The answer is a local, so it
    // can be returned even when the handler destroyed the frame.
    if (result != 1 || !(frame = IFrameFind(id)))
        return result;

    const FrameRect& c = frame->rect.clientRect;
    const FrameMsgHitTest client = {point.x - c.x0, point.y - c.y0, c.x1 - c.x0, c.y1 - c.y0, &result};
    IFrameSend(frame, FRAME_MSG_HITTEST, &client, nullptr);
    return result;
}

// In window pixels, unlike FrameGetScreenSize, which answers in frame units.
void IFrameRectGetWindowSize(uint32_t* width, uint32_t* height) {
    *width = s_windowWidth;
    *height = s_windowHeight;
}

// ---------------------------------------------------------------------------
// The layout pass.

void FrameLayoutPass() {
    // Runs until the list is empty, so frames queued by handlers during the pass are placed in the
    // same pass.
    while (FrameRectPart* const part = s_pending.Head()) {
        // Unlinked before it is placed, so that a handler which queues the frame again gets
        // another placement.
        s_pending.Unlink(part);
        FrameRecord* const frame = part->m_frame;
        const FrameRecord* const parent = IFrameGetParent(frame);
        // The parent's own placement queues its children again.
        if (parent && !parent->state.Test(FRAME_STATE_PLACED))
            continue;
        // Put back behind the waiting ancestor. The topmost queued frame of a branch has no such
        // ancestor, so the pass gets on.
        if (HasQueuedAncestor(frame)) {
            s_pending.Link(part);
            continue;
        }
        PlaceOne(frame);
    }
}

// ---------------------------------------------------------------------------
// Frame space.

void FrameComputeScreenSize(uint32_t width, uint32_t height) {
    const auto fontScale = IFramePartGetHooks(FRAME_PART_TEXT).fontScale;
    float scale = fontScale ? fontScale() : 1.0f;
    float screenW = (float)width;
    float screenH = (float)height;
    // Both sides are divided by the smaller ratio, which keeps the proportions. For 640 x 480 the
    // ratios are about 0.81 and 0.90; dividing by the first gives 792 x 594, with neither side
    // under its minimum.
    if (width < SCREEN_MIN_WIDTH || height < SCREEN_MIN_HEIGHT) {
        // The screen is never smaller than the minimum before the font scale.
        const float s = Min((float)height / SCREEN_MIN_HEIGHT, (float)width / SCREEN_MIN_WIDTH);
        // A window with a zero side gives a ratio of zero, by which nothing can be divided.
        if (s > 0) {
            screenW /= s;
            screenH /= s;
        }
    } else if ((uint64_t)width * width + (uint64_t)height * height < SMALL_DIAGONAL_SQ) {
        // For 1000 x 600 the squares add up to 1360000, under the limit of 1638400. With a font
        // scale of 1 the screen becomes about 1111 x 667 units.
        scale *= 0.9f;
    }
    const float pixelSize = 1 / scale;
    screenW *= pixelSize;
    screenH *= pixelSize;

    // Both a new window size and a new mapping of it to frame units (a UI
    // scale change) move every frame-space rectangle derived from pixels.
    const bool windowChanged = width != s_windowWidth || height != s_windowHeight;
    const bool spaceChanged =
        pixelSize != s_pixelSize || screenW != s_screenWidth || screenH != s_screenHeight;
    // All the values are stored before the broadcast, so a handler that asks for the screen or
    // pixel size gets the new one.
    s_windowWidth = width;
    s_windowHeight = height;
    s_pixelSize = pixelSize;
    s_screenWidth = screenW;
    s_screenHeight = screenH;
    // Every hit clip is snapped to the old pixels or cut to the old screen.
    if (spaceChanged)
        ForgetHitAreas();
    if (windowChanged || spaceChanged)
        IFrameBroadcast(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
}

void FrameGetScreenSize(FrameSize* outSize) {
    *outSize = {s_screenWidth, s_screenHeight};
}

float FrameGetPixelSize() {
    return s_pixelSize;
}

float FrameSnapToPixel(float value) {
    // Rounds up, but for the 0.01 pixel of slack: with a pixel size of 1, 10.2 becomes 11 and
    // 10.005 stays 10.
    return MathCeil(value / s_pixelSize - 0.01f) * s_pixelSize;
}

void FrameSnapPointToPixel(FramePoint* dst, const FramePoint& src) {
    // Points go to the nearest pixel, while FrameSnapToPixel rounds up.
    dst->x = MathRound(src.x / s_pixelSize) * s_pixelSize;
    dst->y = MathRound(src.y / s_pixelSize) * s_pixelSize;
}

// All four edges round the same way, so rectangles that share an edge still share it afterwards.
// IFrameRectSnapOutward grows the rectangle instead.
void FrameSnapRectToPixel(FrameRect* dst, const FrameRect& src) {
    *dst = {FrameSnapToPixel(src.x0), FrameSnapToPixel(src.y0), FrameSnapToPixel(src.x1),
            FrameSnapToPixel(src.y1)};
}

FrameRect IFrameRectSnapOutward(const FrameRect& rect) {
    return SnapOutward(rect);
}

// ---------------------------------------------------------------------------
// Public geometry operations.

void FrameSetRect(FrameId frameId, const FramePoint& pos, const FrameSize& size) {
    ASSERT(frameId);
    IFrameRectSetPlacement(IFrameGet(frameId), pos, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
}

// The position is given for the parent's present size. The flags choose which edges keep their
// distance when the parent is resized later.
void FrameSetRectAnchored(FrameId frameId, const FramePoint& pos, const FrameSize& size,
                          uint32_t anchorFlags) {
    ASSERT(frameId);
    IFrameRectSetPlacement(IFrameGet(frameId), pos, size, anchorFlags);
}

void FrameMove(FrameId frameId, const FramePoint& pos) {
    ASSERT(frameId);
    IFrameRectMove(IFrameGet(frameId), pos);
}

void FrameSetSize(FrameId frameId, const FrameSize& size) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    IFrameRectSetWidth(frame, size.width);
    IFrameRectSetHeight(frame, size.height);
    IFrameRectQueue(frame, false);
}

void FrameSetWidth(FrameId frameId, float width) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    IFrameRectSetWidth(frame, width);
    IFrameRectQueue(frame, false);
}

void FrameSetHeight(FrameId frameId, float height) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    IFrameRectSetHeight(frame, height);
    IFrameRectQueue(frame, false);
}

// Takes the raw offsets, whose meaning depends on the flags, and not a position and size as
// FrameSetRect does. What FrameGetPosition returned can be put back as it is.
void FrameSetPosition(FrameId frameId, const FramePosition& position) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    FrameRectPart& r = frame->rect;
    r.anchorFlags = position.anchorFlags;
    r.left = position.left;
    r.bottom = position.bottom;
    r.right = position.right;
    r.top = position.top;
    IFrameRectQueue(frame, false);
}

void FrameGetPosition(FrameId frameId, FramePosition* position) {
    ASSERT(frameId);
    ASSERT(position);
    const FrameRectPart& r = IFrameGet(frameId)->rect;
    *position = {r.anchorFlags, r.left, r.bottom, r.right, r.top};
}

void FrameGetPlacement(FrameId frameId, FramePoint* outPos, FrameSize* outSize, FrameSize* outParentSize,
                       uint32_t* outAnchorFlags) {
    // Id 0 stands for the root. The results come from the last placement, so a change still
    // waiting for the pass does not show yet; null outputs are skipped.
    const FrameRecord* const frame = frameId ? IFrameResolve(frameId) : IFrameGetRoot();
    if (!frame) {
        // A frame destroyed under the handler that asks has no place.
        if (outPos)
            *outPos = {0, 0};
        if (outSize)
            *outSize = {0, 0};
        if (outParentSize)
            *outParentSize = {0, 0};
        if (outAnchorFlags)
            *outAnchorFlags = 0;
        return;
    }
    const FrameRecord* const parent = IFrameGetParent(frame);
    const FrameRect& o = frame->rect.outerRect;
    if (outPos) {
        *outPos = parent ? FramePoint{o.x0 - parent->rect.clientRect.x0, o.y0 - parent->rect.clientRect.y0}
                         : FramePoint{0, 0};
    }
    if (outSize)
        *outSize = {o.x1 - o.x0, o.y1 - o.y0};
    if (outParentSize)
        *outParentSize = ParentClientSize(frame);
    if (outAnchorFlags)
        *outAnchorFlags = frame->rect.anchorFlags;
}

namespace {

void SetPair(FrameRecord* frame, int16_t* pair, int width, int height) {
    // Keeps the low 16 bits of the value, so 70000 is stored as 4464. The comparison below uses
    // the converted values, and an unchanged pair queues nothing.
    const int16_t w = (int16_t)(uint16_t)(uint32_t)width;
    const int16_t h = (int16_t)(uint16_t)(uint32_t)height;
    if (pair[0] == w && pair[1] == h)
        return;
    pair[0] = w;
    pair[1] = h;
    IFrameRectQueue(frame, false);
}

} // namespace

void FrameSetMaxSize(FrameId frameId, int width, int height) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    SetPair(frame, frame->rect.maxSize, width, height);
}

void FrameSetDefaultSize(FrameId frameId, int width, int height) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    // A zero leaves that side to the control's default; see DefaultSize.
    SetPair(frame, frame->rect.defaultSize, width, height);
}

void FrameGetDefaultSize(FrameSize* outSize, FrameId frameId) {
    ASSERT(frameId);
    *outSize = DefaultSize(IFrameGet(frameId));
}

void FrameSetChildOffset(FrameId frameId, float x, float y) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    // The offset is held in whole units, so a move from 10 to 10.2 changes nothing and returns
    // early below.
    const int16_t ox = (int16_t)MathRoundInt(x);
    const int16_t oy = (int16_t)MathRoundInt(y);
    FrameRectPart& r = frame->rect;
    // The first call counts as a change even for an offset of 0, 0, because it also turns on the
    // clipping to the client area.
    const bool had = frame->state.Test(FRAME_STATE_CHILD_OFFSET);
    if (had && r.childOffset[0] == ox && r.childOffset[1] == oy)
        return;
    r.childOffset[0] = ox;
    r.childOffset[1] = oy;
    if (!had) {
        // From now on the frame clips its children to its client area.
        IFrameSetState(frame, FRAME_STATE_CHILD_OFFSET, 0, 0);
        IFrameRectQueue(frame, false);
    }
    // The offset moves the children and not this frame's clip, so their hit clips still hold. If
    // the new clipping does change the clip, Apply queues them again and marks those stale.
    QueueChildren(frame, false);
}

void FrameMeasure(FrameSize* outSize, FrameId frameId, const FrameSize& availSize) {
    ASSERT(frameId);
    *outSize = IFrameRectMeasure(IFrameGet(frameId), availSize);
}

void FrameMeasureUnbounded(FrameSize* outSize, FrameId frameId) {
    // Zero on both sides is what IFrameRectMeasure reads as unbounded.
    FrameMeasure(outSize, frameId, FrameSize{0, 0});
}

void FrameGetMargins(FrameMargins* outMargins, FrameId frameId) {
    ASSERT(frameId);
    // A frame that no longer resolves has zero margins.
    FrameRecord* const frame = IFrameResolve(frameId);
    *outMargins = frame ? GetMargins(frame) : FrameMargins{0, 0, 0, 0};
}

void FrameGetClipRect(FrameRect* outRect, FrameId frameId) {
    ASSERT(frameId);
    *outRect = IFrameGet(frameId)->rect.clipRect;
}

void FrameMapPoint(FramePoint* outPoint, FrameId srcFrameId, const FramePoint& point, FrameId dstFrameId) {
    ASSERT(srcFrameId != dstFrameId);
    // Goes through frame space: add the source's client origin, take away the target's. With
    // origins (100, 50) and (30, 20), the point (5, 5) becomes (75, 35). Id 0 stands for the root
    // on either side.
    const FrameRecord* const src = srcFrameId ? IFrameGet(srcFrameId) : IFrameGetRoot();
    const FrameRecord* const dst = dstFrameId ? IFrameGet(dstFrameId) : IFrameGetRoot();
    *outPoint = {
        point.x + src->rect.clientRect.x0 - dst->rect.clientRect.x0,
        point.y + src->rect.clientRect.y0 - dst->rect.clientRect.y0,
    };
}

void FrameMapNormalizedPoint(FramePoint* outPoint, FrameId frameId, const FramePoint& point) {
    ASSERT(frameId);
    // Maps -1..1 on both axes to the client area, relative to its origin: in a client width of
    // 200, x = 0 gives 100 and x = 1 gives 200.
    const FrameRect& c = IFrameGet(frameId)->rect.clientRect;
    *outPoint = {(point.x + 1) / 2 * (c.x1 - c.x0), (point.y + 1) / 2 * (c.y1 - c.y0)};
}

void FrameInvalidateLayout(FrameId frameId) {
    ASSERT(frameId);
    // The layout message comes with the next pass, and is sent even when the client size has not
    // changed.
    if (FrameRecord* const frame = IFrameResolve(frameId))
        IFrameRectQueue(frame, true);
}

void FrameInvalidateSize(FrameId frameId) {
    ASSERT(frameId);
    // The parent step and the size notification run at once, within this call; only the placing
    // waits for the pass.
    if (FrameRecord* const frame = IFrameResolve(frameId))
        IFrameRectInvalidateSize(frame);
}
