// Scroll bars and sliders.
//
// Both keep their geometry along one axis measured from the "back" end (the
// top of a vertical bar, the left of a horizontal one), so that one set of
// arithmetic serves both orientations; frame space is y-up, hence the flip
// for vertical bars. The client size is the one the last layout gave.
#include "engine/controls/ctlscroll.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/math.h"

namespace {

constexpr float DEFAULT_ARROW = 16;
// Geometry gives way on this minimum when the whole track is shorter, so the thumb never outgrows
// the track.
constexpr float MIN_THUMB = 8;
// A held arrow or track waits, then repeats.
constexpr float REPEAT_DELAY = 0.35f;
constexpr float REPEAT_INTERVAL = 0.05f;
constexpr uint32_t TIMER_REPEAT = 1;
// Lines moved for each OS_INPUT_WHEEL_STEP of wheel travel. A line here is the bar's own line
// setting, not one unit of its range.
constexpr int64_t WHEEL_LINES = 3;

constexpr uint32_t COLOR_TRACK = CTL_COLOR_WELL;
constexpr uint32_t COLOR_ARROW = CTL_COLOR_FACE;
constexpr uint32_t COLOR_ARROW_LIT = CTL_COLOR_FACE_HOVER;
constexpr uint32_t COLOR_ARROW_PRESSED = CTL_COLOR_FACE_PUSHED;
constexpr uint32_t COLOR_THUMB = CTL_COLOR_BORDER;
constexpr uint32_t COLOR_THUMB_LIT = 0xFFA0B0C8u;
constexpr uint32_t COLOR_DISABLED = CTL_COLOR_FACE_DISABLED;
constexpr uint32_t COLOR_MARK = CTL_COLOR_TEXT;

// A layer index, not a mask: the build functions shift it, so they test bit 1 of invalidLayers.
constexpr uint32_t LAYER_PARTS = 1;

// Takes 64 bits so that callers can add a step to a position near the int32_t limits and clamp
// afterwards without overflow. The cast back is lossless because both bounds are 32-bit. The range
// must have min <= max, which Normalized ensures for the ranges stored here.
int32_t ClampTo(const CtlScrollRange& range, int64_t value) {
    return (int32_t)Clamp<int64_t>(value, range.min, range.max);
}

// A range whose max lies below its min is empty at min.
CtlScrollRange Normalized(const CtlScrollRange& range) {
    // For example, {10, 3} becomes {10, 10}, which has a span of zero.
    return {range.min, Max(range.min, range.max)};
}

// Insets can empty a small part: an empty rectangle draws nothing.
void AddRect(FrameId id, const FrameRect& rect, uint32_t color, uint32_t layer) {
    if (rect.x0 < rect.x1 && rect.y0 < rect.y1)
        FrameContentAddRect(id, rect, color, 0, layer, nullptr);
}

// A rectangle of the client from an interval along the axis and the full
// thickness across it.
FrameRect AxisRect(bool horizontal, float width, float height, float u0, float u1) {
    if (horizontal)
        return {u0, 0, u1, height};
    // The larger axis value gives the lower y. In a vertical bar 100 high, the interval 0 to 16
    // becomes y 84 to 100, the strip at the top.
    return {0, height - u1, width, height - u0};
}

// ---------------------------------------------------------------------------
// Scroll bar.

struct CCtlScroll {
    int OnCreate(const FrameCall& call, const FrameMsgCreate&);
    int OnContent(const FrameCall& call, const FrameMsgContent& part);
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);
    int OnLayout(const FrameCall& call, const FrameMsgLayout& layout);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnEnable(const FrameCall& call, uint32_t enabled);
    int OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnMouseUp(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnMouseMove(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnMouseOver(const FrameCall& call, uint32_t over);
    int OnWheel(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnTimer(const FrameCall& call, const FrameMsgTimer& timer);
    int OnGetPressedPart(const FrameCall& call, uint32_t* part);
    int OnGetPos(const FrameCall& call, int32_t* pos);
    int OnGetRange(const FrameCall& call, CtlScrollRange* range);
    int OnSetPos(const FrameCall& call, int32_t pos);
    int OnSetRange(const FrameCall& call, const CtlScrollRange& range);
    int OnSetPage(const FrameCall& call, uint32_t page);
    int OnSetLine(const FrameCall& call, uint32_t line);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CCtlScroll::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_CONTENT, &CCtlScroll::OnContent>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CCtlScroll::OnBuild>,
                                    FrameOnMsg<FRAME_MSG_LAYOUT, &CCtlScroll::OnLayout>,
                                    FrameOnMsg<FRAME_MSG_MEASURE, &CCtlScroll::OnMeasure>,
                                    FrameOnMsg<FRAME_MSG_ENABLE, &CCtlScroll::OnEnable>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CCtlScroll::OnMouseDown>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_UP, &CCtlScroll::OnMouseUp>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_MOVE, &CCtlScroll::OnMouseMove>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_OVER, &CCtlScroll::OnMouseOver>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_WHEEL, &CCtlScroll::OnWheel>,
                                    FrameOnMsg<FRAME_MSG_TIMER, &CCtlScroll::OnTimer>,
                                    FrameOn<CtlScrollGetPressedPartMsg, &CCtlScroll::OnGetPressedPart>,
                                    FrameOn<CtlScrollGetPosMsg, &CCtlScroll::OnGetPos>,
                                    FrameOn<CtlScrollGetRangeMsg, &CCtlScroll::OnGetRange>,
                                    FrameOn<CtlScrollSetPosMsg, &CCtlScroll::OnSetPos>,
                                    FrameOn<CtlScrollSetRangeMsg, &CCtlScroll::OnSetRange>,
                                    FrameOn<CtlScrollSetPageMsg, &CCtlScroll::OnSetPage>,
                                    FrameOn<CtlScrollSetLineMsg, &CCtlScroll::OnSetLine>>;

    // OnSetRange stores it normalized, so max is never below min, and pos is clamped to it at each
    // change.
    CtlScrollRange range = {0, 0};
    int32_t pos = 0;
    // Zero means no page size is set: the thumb is then as long as an arrow, and PageStep works
    // from the range instead.
    uint32_t page = 0;
    // Never zero, because OnSetLine raises zero to one.
    uint32_t line = 1;
    // Zero while nothing is held. ScrollPress sets it and ScrollRelease clears it; the timer and
    // mouse move handlers decide what to do from it.
    uint32_t pressed = 0; // CTL_SCROLL_PART_*
    // The part under the pointer, or zero. Besides the highlight, it decides whether a held arrow
    // goes on repeating.
    uint32_t hover = 0;
    float grab = 0;    // thumb drag: where the thumb was taken, from its start
    float pressAt = 0; // track press: where, along the axis
    float width = 0;
    float height = 0;
};

// Worked out afresh by Geometry at each use and never stored, so it cannot fall behind a change of
// size, range, page or position. The values are distances from the back end and keep the order 0
// <= track0 <= thumb0 <= thumb1 <= track1 <= length for a bar of positive length.
struct ScrollGeometry {
    bool horizontal;
    float length; // along the axis
    float arrow;  // each arrow's extent along the axis
    float track0; // the track, between the arrows
    float track1;
    float thumb0; // the thumb; empty when there is nothing to scroll
    float thumb1;
};

// CCtlScroll has no handler for this message in its table, so the sizes come from another class's
// answer or from the 16 by 16 passed along here.
CtlScrollMetrics AskScrollMetrics(FrameId id) {
    return FrameAskMsg<CtlScrollGetWidthMsg>(id, {DEFAULT_ARROW, DEFAULT_ARROW});
}

// Drawing, hit testing, stepping and dragging all use this layout, so they agree on where the
// parts are. Take a bar 200 long with arrows of 16, range 0 to 100, page 20 and pos 50. The track
// runs from 16 to 184, which is 168 long. The thumb is 168 * 20 / 120 = 28 long and starts at 16 +
// 140 * 50 / 100 = 86, so it ends at 114.
ScrollGeometry Geometry(const FrameMsgHdr& hdr, const CCtlScroll& bar) {
    ScrollGeometry g = {};
    g.horizontal = (hdr.styles & CTL_SCROLL_STYLE_HORIZONTAL) != 0;
    g.length = g.horizontal ? bar.width : bar.height;
    const CtlScrollMetrics metrics = AskScrollMetrics(hdr.frameId);
    // A spinner is its two arrows, each half of it.
    const bool spinner = (hdr.styles & CTL_SCROLL_STYLE_SPINNER) != 0;
    // A negative size counts as zero, and half the length is the limit so that the two arrows
    // cannot overlap. A bar 20 long with arrows of 16 gets two arrows of 10 and no track.
    g.arrow = spinner ? g.length / 2 : Min(Max(metrics.arrowHeight, 0.0f), g.length / 2);
    g.track0 = g.arrow;
    g.track1 = g.length - g.arrow;
    // The early return below leaves this empty thumb in place. PartAt and ScrollBuild recognise it
    // by thumb1 not exceeding thumb0.
    g.thumb0 = g.thumb1 = g.track0;
    // Widened before subtracting, because the distance between two int32_t bounds can exceed
    // int32_t.
    const int64_t span = (int64_t)bar.range.max - bar.range.min;
    const float track = g.track1 - g.track0;
    if (spinner || span <= 0 || track <= 0)
        return g;
    // The span counts positions and the page is what shows at the last of them, so span + page is
    // the whole content and the thumb takes the page's share of it.
    float thumb = bar.page ? track * (float)bar.page / (float)(span + bar.page) : g.arrow;
    // The inner Min lowers the minimum to the track length on a tiny bar: a track of 6 gives a
    // thumb of 6, not 8.
    thumb = Min(Max(thumb, Min(MIN_THUMB, track)), track);
    // Only the track left over by the thumb is travelled. At range.min the thumb touches track0,
    // and at range.max its end touches track1.
    g.thumb0 = g.track0 + (track - thumb) * (float)((int64_t)bar.pos - bar.range.min) / (float)span;
    g.thumb1 = g.thumb0 + thumb;
    return g;
}

// Turns a client point into a distance from the back end. On a vertical bar y equal to the height,
// the top edge, becomes 0.
float AxisOf(const ScrollGeometry& g, const CCtlScroll& bar, float x, float y) {
    return g.horizontal ? x : bar.height - y;
}

// Tests only the position along the axis; zero means beyond either end. Intervals include their
// start and exclude their end, so a point on a border belongs to one part. With a thumb from 86 to
// 114, 86 is the thumb and 114 is the track. A spinner's arrows meet in the middle, so the tests
// for them cover its whole length.
uint32_t PartAt(const ScrollGeometry& g, float u) {
    if (u < 0 || u >= g.length)
        return 0;
    if (u < g.arrow)
        return CTL_SCROLL_PART_LINE_BACK;
    if (u >= g.length - g.arrow)
        return CTL_SCROLL_PART_LINE_FORWARD;
    if (g.thumb1 > g.thumb0 && u >= g.thumb0 && u < g.thumb1)
        return CTL_SCROLL_PART_THUMB;
    return CTL_SCROLL_PART_TRACK;
}

int64_t PageStep(const CCtlScroll& bar) {
    if (bar.page)
        return bar.page;
    return Max<int64_t>(bar.line, ((int64_t)bar.range.max - bar.range.min) / 10);
}

void ScrollNotify(FrameId id, uint32_t notifyId, int32_t pos) {
    // Going through uint32_t keeps a negative position from being sign-extended in a 64-bit
    // argument: -1 travels as 0xFFFFFFFF. The receiver gets the sign back by casting the low 32
    // bits to int32_t.
    FrameNotifyParent(id, notifyId, (uintptr_t)(uint32_t)pos, 0);
}

// One arrow or track step of the pressed part; false when a track press
// has nothing left to do (the thumb reached the point pressed).
bool ScrollStep(const FrameMsgHdr& hdr, CCtlScroll* bar) {
    int64_t delta = 0;
    uint32_t notifyId = 0;
    switch (bar->pressed) {
    case CTL_SCROLL_PART_LINE_BACK:
        // Widened before the minus sign: line is unsigned, and negating it as it stands would wrap
        // to a large positive step.
        delta = -(int64_t)bar->line;
        notifyId = CTL_SCROLL_NOTIFY_LINE_BACK;
        break;
    case CTL_SCROLL_PART_LINE_FORWARD:
        delta = bar->line;
        notifyId = CTL_SCROLL_NOTIFY_LINE_FORWARD;
        break;
    case CTL_SCROLL_PART_TRACK: {
        // The thumb has moved since the previous step, so its place is worked out again before it
        // is compared with the pressed point.
        const ScrollGeometry g = Geometry(hdr, *bar);
        if (bar->pressAt < g.thumb0) {
            delta = -PageStep(*bar);
            notifyId = CTL_SCROLL_NOTIFY_PAGE_BACK;
        } else if (bar->pressAt >= g.thumb1) {
            delta = PageStep(*bar);
            notifyId = CTL_SCROLL_NOTIFY_PAGE_FORWARD;
        } else {
            // The point lies within the thumb. Nothing moves, the parent hears nothing, and
            // ScrollRepeat takes the false as the end of the repeat.
            return false;
        }
        break;
    }
    default:
        return false;
    }
    // Stored before the parent is told, so a parent that asks for the position while handling the
    // notification gets the new one. At an end of the range clamping can leave pos as it was, and
    // the notification is still sent, unlike in ScrollDrag and ScrollWheel.
    bar->pos = ClampTo(bar->range, (int64_t)bar->pos + delta);
    FrameInvalidateContent(hdr.frameId);
    // The parent may destroy the bar.
    ScrollNotify(hdr.frameId, notifyId, bar->pos);
    return true;
}

// The inverse of the thumb placement in Geometry. With a track from 16 to 184, a thumb of 28 and a
// range of 0 to 100, 140 is free. A thumb taken 10 from its start and dragged to 131 starts at
// 121, and (121 - 16) / 140 * 100 gives position 75.
void ScrollDrag(const FrameMsgHdr& hdr, CCtlScroll* bar, float u) {
    const ScrollGeometry g = Geometry(hdr, *bar);
    const float free = (g.track1 - g.track0) - (g.thumb1 - g.thumb0);
    // A thumb that fills its track has nowhere to go, and free is the divisor below.
    if (free <= 0)
        return;
    // The pointer may be far beyond the bar during a drag; the thumb then rests against the end of
    // its travel.
    const float start = Clamp(u - bar->grab, g.track0, g.track0 + free);
    const int64_t span = (int64_t)bar->range.max - bar->range.min;
    const int32_t pos =
        ClampTo(bar->range, bar->range.min + (int64_t)MathRoundInt((start - g.track0) / free * (float)span));
    // Many small pointer moves round to the same position. They cost no repaint and send no
    // notification.
    if (pos == bar->pos)
        return;
    bar->pos = pos;
    FrameInvalidateContent(hdr.frameId);
    ScrollNotify(hdr.frameId, CTL_SCROLL_NOTIFY_MOVED, pos);
}

// Records the press, then takes the first step at once for an arrow or the track. The step comes
// last because its notification may destroy the bar.
void ScrollPress(const FrameMsgHdr& hdr, CCtlScroll* bar, const FrameMsgMouse& mouse) {
    if (mouse.button != 0 || !FrameIsEnabledInTree(hdr.frameId))
        return;
    const ScrollGeometry g = Geometry(hdr, *bar);
    const float u = AxisOf(g, *bar, mouse.x, mouse.y);
    bar->pressed = PartAt(g, u);
    // The held arrow must count as hovered from the start. ScrollRepeat compares the two and would
    // otherwise wait for a mouse move before repeating.
    bar->hover = bar->pressed;
    bar->pressAt = u;
    // Only a thumb press makes use of this. Keeping the offset stops the thumb from jumping to put
    // its start under the pointer.
    bar->grab = u - g.thumb0;
    FrameInvalidateContent(hdr.frameId);
    // A held thumb moves only with the pointer, so it needs no timer. Zero means the press missed
    // every part.
    if (bar->pressed == CTL_SCROLL_PART_THUMB || !bar->pressed)
        return;
    // Set before the first step, after which the bar may no longer exist.
    FrameSetTimer(hdr.frameId, TIMER_REPEAT, REPEAT_DELAY);
    ScrollStep(hdr, bar);
}

// Does nothing when no part is held, so both a mouse up and a change of the enabled state can call
// it freely.
void ScrollRelease(const FrameMsgHdr& hdr, CCtlScroll* bar) {
    if (!bar->pressed)
        return;
    bar->pressed = 0;
    FrameKillTimer(hdr.frameId, TIMER_REPEAT);
    FrameInvalidateContent(hdr.frameId);
}

void ScrollMove(const FrameMsgHdr& hdr, CCtlScroll* bar, const FrameMsgMouse& mouse) {
    const ScrollGeometry g = Geometry(hdr, *bar);
    const float u = AxisOf(g, *bar, mouse.x, mouse.y);
    // PartAt ignores the position across the bar, so a pointer off to one side could still match a
    // part. underMouse rules that out.
    const uint32_t hover = mouse.underMouse ? PartAt(g, u) : 0;
    if (hover != bar->hover) {
        bar->hover = hover;
        FrameInvalidateContent(hdr.frameId);
    }
    // Neither case depends on hover, so a drag goes on while the pointer is off the bar. The drag
    // is the last action here because it may notify the parent.
    if (bar->pressed == CTL_SCROLL_PART_THUMB)
        ScrollDrag(hdr, bar, u);
    else if (bar->pressed == CTL_SCROLL_PART_TRACK)
        bar->pressAt = u; // the repeat heads for the pointer
}

// A held arrow repeats while the pointer is on it and waits while it is
// not; a held track repeats until the thumb reaches the pointer.
void ScrollRepeat(const FrameMsgHdr& hdr, CCtlScroll* bar) {
    // Copied before ScrollStep, whose notification can destroy the bar; the timer call that
    // follows then reads neither hdr nor bar.
    const FrameId id = hdr.frameId;
    // A tick that arrives after the release finds nothing pressed and ends here without setting
    // the timer again.
    if (!bar->pressed || bar->pressed == CTL_SCROLL_PART_THUMB)
        return;
    // Only arrows can be away. For the track, ScrollMove keeps pressAt at the pointer, so the step
    // itself decides whether there is anything left to do.
    const bool away = bar->pressed != CTL_SCROLL_PART_TRACK && bar->hover != bar->pressed;
    // When away, the step is skipped but the timer is still set, so stepping resumes once the
    // pointer is back on the arrow.
    if (!away && !ScrollStep(hdr, bar))
        return;
    FrameSetTimer(id, TIMER_REPEAT, REPEAT_INTERVAL);
}

void ScrollWheel(const FrameMsgHdr& hdr, CCtlScroll* bar, const FrameMsgMouse& mouse) {
    // For a wheel message the button field carries the signed travel, so it is read back as
    // int32_t before widening.
    const int64_t delta = (int32_t)mouse.button;
    const int64_t lines = -delta * WHEEL_LINES * bar->line / OS_INPUT_WHEEL_STEP;
    const int32_t pos = ClampTo(bar->range, (int64_t)bar->pos + lines);
    // A wheel turned further at the end of the range changes nothing, so the parent is not told.
    if (pos == bar->pos)
        return;
    bar->pos = pos;
    FrameInvalidateContent(hdr.frameId);
    ScrollNotify(hdr.frameId, CTL_SCROLL_NOTIFY_MOVED, pos);
}

// Disabled excludes the other two states, while pressed and hover can be set together. The result
// travels as the value of the content request and is unpacked again in ScrollPartLook.
uint32_t PartState(const CCtlScroll& bar, uint32_t part, bool enabled) {
    if (!enabled)
        return CTL_SCROLL_STATE_DISABLED;
    uint32_t state = 0;
    if (bar.pressed == part)
        state |= CTL_SCROLL_STATE_PRESSED;
    if (bar.hover == part)
        state |= CTL_SCROLL_STATE_HOVER;
    return state;
}

// Draws nothing itself: it requests each part with its state and rectangle. The requests come back
// as content messages, where another class may supply its own look before ScrollPartLook gives the
// default one.
void ScrollBuild(const FrameMsgHdr& hdr, const CCtlScroll& bar, const FrameMsgBuildContent& build) {
    if (!(build.invalidLayers & (1u << LAYER_PARTS)))
        return;
    const FrameId id = hdr.frameId;
    const ScrollGeometry g = Geometry(hdr, bar);
    // A bar with nothing to scroll is shown as disabled even when its frame is enabled.
    const bool enabled = FrameIsEnabledInTree(id) && bar.range.max > bar.range.min;
    const bool spinner = (hdr.styles & CTL_SCROLL_STYLE_SPINNER) != 0;
    const float w = build.clientWidth;
    const float h = build.clientHeight;
    // A class that answers a request may destroy the bar: the requests that
    // follow are then dropped.
    if (!spinner && g.track1 > g.track0)
        FrameRequestContent(id, CTL_SCROLL_PART_TRACK, PartState(bar, CTL_SCROLL_PART_TRACK, enabled),
                            AxisRect(g.horizontal, w, h, g.track0, g.track1), LAYER_PARTS, nullptr);
    FrameRequestContent(id, CTL_SCROLL_PART_LINE_BACK, PartState(bar, CTL_SCROLL_PART_LINE_BACK, enabled),
                        AxisRect(g.horizontal, w, h, 0, g.arrow), LAYER_PARTS, nullptr);
    FrameRequestContent(id, CTL_SCROLL_PART_LINE_FORWARD,
                        PartState(bar, CTL_SCROLL_PART_LINE_FORWARD, enabled),
                        AxisRect(g.horizontal, w, h, g.length - g.arrow, g.length), LAYER_PARTS, nullptr);
    // True for a spinner, for an empty range and for a bar too short to have a track.
    if (g.thumb1 <= g.thumb0)
        return;
    FrameRequestContent(id, CTL_SCROLL_PART_THUMB, PartState(bar, CTL_SCROLL_PART_THUMB, enabled),
                        AxisRect(g.horizontal, w, h, g.thumb0, g.thumb1), LAYER_PARTS, nullptr);
}

// The default look: flat rectangles, an arrow marked by a small square
// toward its end of the bar.
bool ScrollPartLook(const FrameMsgHdr& hdr, const FrameMsgContent& part) {
    const FrameId id = hdr.frameId;
    const bool disabled = (part.value & CTL_SCROLL_STATE_DISABLED) != 0;
    const bool pressed = (part.value & CTL_SCROLL_STATE_PRESSED) != 0;
    const bool lit = (part.value & CTL_SCROLL_STATE_HOVER) != 0;
    const FrameRect& r = part.rect;
    switch (part.kind) {
    case CTL_SCROLL_PART_TRACK:
        AddRect(id, r, COLOR_TRACK, part.layer);
        return true;
    case CTL_SCROLL_PART_THUMB:
        // These insets leave a gap around the thumb. A part 4 wide or less ends up empty, and
        // AddRect then skips it.
        AddRect(id, {r.x0 + 2, r.y0 + 1, r.x1 - 2, r.y1 - 1},
                disabled         ? COLOR_DISABLED
                : pressed || lit ? COLOR_THUMB_LIT
                                 : COLOR_THUMB,
                part.layer);
        return true;
    case CTL_SCROLL_PART_LINE_BACK:
    case CTL_SCROLL_PART_LINE_FORWARD: {
        const uint32_t color = disabled  ? COLOR_DISABLED
                               : pressed ? COLOR_ARROW_PRESSED
                               : lit     ? COLOR_ARROW_LIT
                                         : COLOR_ARROW;
        AddRect(id, {r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1}, color, part.layer);
        const float cx = (r.x0 + r.x1) / 2;
        const float cy = (r.y0 + r.y1) / 2;
        // Half the side of the mark, which is centred on the arrow and a third as wide as the
        // arrow's shorter side. A 16 by 16 arrow gets a mark of about 5.3.
        const float s = Min(r.x1 - r.x0, r.y1 - r.y0) / 6;
        AddRect(id, {cx - s, cy - s, cx + s, cy + s}, disabled ? COLOR_ARROW : COLOR_MARK, part.layer);
        return true;
    }
    default:
        // OnContent passes a kind not handled here on to the base procedure.
        return false;
    }
}

// ---------------------------------------------------------------------------
// Slider.

constexpr float DEFAULT_TRACK_HEIGHT = 16;
// Serves as both the width and the height of the thumb.
constexpr float DEFAULT_THUMB = 32;
constexpr uint32_t COLOR_SLIDER_TRACK = CTL_COLOR_WELL;
constexpr uint32_t COLOR_SLIDER_FILL = CTL_COLOR_MARK;
constexpr uint32_t COLOR_FOCUS = CTL_COLOR_BORDER_FOCUS;

struct CCtlSlider {
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create);
    int OnContent(const FrameCall& call, const FrameMsgContent& part);
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);
    int OnLayout(const FrameCall& call, const FrameMsgLayout& layout);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnEnable(const FrameCall& call, uint32_t enabled);
    int OnFocus(const FrameCall& call, uint32_t focused);
    int OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnMouseMove(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnMouseUp(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key);
    int OnCanFocus(const FrameCall& call, bool* canFocus);
    int OnSetRange(const FrameCall& call, const CtlScrollRange& range);
    int OnSetValue(const FrameCall& call, int32_t value);
    int OnGetValue(const FrameCall& call, int32_t* value);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CCtlSlider::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_CONTENT, &CCtlSlider::OnContent>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CCtlSlider::OnBuild>,
                                    FrameOnMsg<FRAME_MSG_LAYOUT, &CCtlSlider::OnLayout>,
                                    FrameOnMsg<FRAME_MSG_MEASURE, &CCtlSlider::OnMeasure>,
                                    FrameOnMsg<FRAME_MSG_ENABLE, &CCtlSlider::OnEnable>,
                                    FrameOnMsg<FRAME_MSG_FOCUS, &CCtlSlider::OnFocus>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CCtlSlider::OnMouseDown>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_MOVE, &CCtlSlider::OnMouseMove>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_UP, &CCtlSlider::OnMouseUp>,
                                    FrameOnMsg<FRAME_MSG_KEY_DOWN, &CCtlSlider::OnKeyDown>,
                                    FrameOn<CtlDefCanFocusMsg, &CCtlSlider::OnCanFocus>,
                                    FrameOn<CtlSliderSetRangeMsg, &CCtlSlider::OnSetRange>,
                                    FrameOn<CtlSliderSetValueMsg, &CCtlSlider::OnSetValue>,
                                    FrameOn<CtlSliderGetValueMsg, &CCtlSlider::OnGetValue>>;

    // Stands when the slider is created without a range of its own.
    CtlScrollRange range = {0, 100};
    int32_t value = 0;
    // The value when the drag began. SliderRelease compares against it to tell whether the drag
    // changed anything.
    int32_t pressValue = 0;
    // True from an accepted press until button 0 is released. Keys are ignored in the meantime.
    bool dragging = false;
    bool hover = false;
    float grab = 0; // where the thumb was taken, from its left edge
    float width = 0;
    float height = 0;
};

CtlSliderMetrics AskSliderMetrics(FrameId id) {
    return FrameAskMsg<CtlSliderGetMetricsMsg>(id, {DEFAULT_TRACK_HEIGHT, DEFAULT_THUMB, DEFAULT_THUMB});
}

// How far the thumb's left edge travels.
float SliderTravel(const CCtlSlider& slider, const CtlSliderMetrics& metrics) {
    // Zero when the thumb is as wide as the slider or wider; SliderValueAt has to check for that
    // before dividing.
    return Max(slider.width - metrics.thumbWidth, 0.0f);
}

// The thumb's left edge for the current value. A slider 232 wide with a thumb of 32 has a travel
// of 200, so value 25 in a range of 0 to 100 puts the edge at 50.
float SliderThumbX(const CCtlSlider& slider, const CtlSliderMetrics& metrics) {
    const int64_t span = (int64_t)slider.range.max - slider.range.min;
    // An empty range keeps the thumb at the left and avoids dividing by zero.
    if (span <= 0)
        return 0;
    return SliderTravel(slider, metrics) * (float)((int64_t)slider.value - slider.range.min) / (float)span;
}

// The inverse of SliderThumbX, rounded to the nearest value. With a travel of 200 and a range of 0
// to 100, an edge at 50.6 gives 25.3 and so 25.
int32_t SliderValueAt(const CCtlSlider& slider, const CtlSliderMetrics& metrics, float thumbX) {
    const float travel = SliderTravel(slider, metrics);
    // Without travel the pointer says nothing about the value, so the current one is kept.
    if (travel <= 0)
        return slider.value;
    const int64_t span = (int64_t)slider.range.max - slider.range.min;
    // An edge dragged beyond the travel gives the value at that end of the range.
    const float t = Clamp(thumbX / travel, 0.0f, 1.0f);
    return ClampTo(slider.range, slider.range.min + (int64_t)MathRoundInt(t * (float)span));
}

// Mouse and keys both change the value through here, and the caller picks the notification. An
// unchanged value sends nothing. The new value is stored before the parent is told, and the slider
// is not touched afterwards.
void SliderSet(const FrameMsgHdr& hdr, CCtlSlider* slider, int64_t value, uint32_t notifyId) {
    const int32_t clamped = ClampTo(slider->range, value);
    if (clamped == slider->value)
        return;
    slider->value = clamped;
    FrameInvalidateContent(hdr.frameId);
    FrameNotifyParent(hdr.frameId, notifyId, (uintptr_t)(uint32_t)clamped, 0);
}

void SliderPress(const FrameMsgHdr& hdr, CCtlSlider* slider, const FrameMsgMouse& mouse) {
    if (mouse.button != 0 || !FrameIsEnabledInTree(hdr.frameId))
        return;
    FrameSetFocus(hdr.frameId);
    const CtlSliderMetrics metrics = AskSliderMetrics(hdr.frameId);
    const float thumbX = SliderThumbX(*slider, metrics);
    // Only x is compared, so a press above or below the thumb still takes hold of it.
    const bool onThumb = mouse.x >= thumbX && mouse.x < thumbX + metrics.thumbWidth;
    // A press beside the thumb takes it by its middle, which brings it under the pointer at once.
    // With a thumb of 32, a press at 150 puts the left edge at 134. A press on the thumb keeps its
    // offset, so the thumb does not jump.
    slider->grab = onThumb ? mouse.x - thumbX : metrics.thumbWidth / 2;
    slider->dragging = true;
    // Must come before SliderSet below, which may already move the value; that first jump then
    // counts as part of the drag.
    slider->pressValue = slider->value;
    FrameInvalidateContent(hdr.frameId);
    SliderSet(hdr, slider, SliderValueAt(*slider, metrics, mouse.x - slider->grab), CTL_SLIDER_NOTIFY_MOVING);
}

void SliderMove(const FrameMsgHdr& hdr, CCtlSlider* slider, const FrameMsgMouse& mouse) {
    if (slider->hover != (mouse.underMouse != 0)) {
        slider->hover = mouse.underMouse != 0;
        FrameInvalidateContent(hdr.frameId);
    }
    // Hover is followed with or without a drag; the value follows the pointer only during one.
    if (!slider->dragging)
        return;
    const CtlSliderMetrics metrics = AskSliderMetrics(hdr.frameId);
    SliderSet(hdr, slider, SliderValueAt(*slider, metrics, mouse.x - slider->grab), CTL_SLIDER_NOTIFY_MOVING);
}

void SliderRelease(const FrameMsgHdr& hdr, CCtlSlider* slider, const FrameMsgMouse& mouse) {
    if (mouse.button != 0 || !slider->dragging)
        return;
    // Cleared before the parent is told, so the slider is already out of the drag when the
    // notification arrives.
    slider->dragging = false;
    FrameInvalidateContent(hdr.frameId);
    // The drag itself sent only moving notifications; this one reports its result. A drag from 20
    // to 35 and back to 20 therefore ends without a changed notification.
    if (slider->value != slider->pressValue)
        FrameNotifyParent(hdr.frameId, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)(uint32_t)slider->value, 0);
}

// True when the key was the slider's.
bool SliderKey(const FrameMsgHdr& hdr, CCtlSlider* slider, const FrameMsgKey& key) {
    // During a drag the pointer owns the value: the next mouse move would override a key's change.
    // The refused key goes on to the base procedure.
    if (!FrameIsEnabledInTree(hdr.frameId) || slider->dragging)
        return false;
    // A tenth of the range, but at least one, so that the page keys still work on a range such as
    // 0 to 5, where the division gives zero.
    const int64_t page = Max<int64_t>(1, ((int64_t)slider->range.max - slider->range.min) / 10);
    // In 64 bits, so stepping past either int32_t limit cannot overflow before SliderSet clamps
    // it.
    int64_t value = slider->value;
    switch (key.key) {
    case OS_KEY_LEFT:
    case OS_KEY_DOWN:
        value -= 1;
        break;
    case OS_KEY_RIGHT:
    case OS_KEY_UP:
        value += 1;
        break;
    case OS_KEY_PAGE_DOWN:
        value -= page;
        break;
    case OS_KEY_PAGE_UP:
        value += page;
        break;
    case OS_KEY_HOME:
        value = slider->range.min;
        break;
    case OS_KEY_END:
        value = slider->range.max;
        break;
    default:
        return false;
    }
    // A key has no drag to finish, so it reports changed directly, with no moving notification
    // first. The key counts as used even when the value is already at its end.
    SliderSet(hdr, slider, value, CTL_SLIDER_NOTIFY_CHANGED);
    return true;
}

// Requests the track and then the thumb, both centred on the client's height and no taller than
// it. In a client 40 high, a track of 16 runs from 12 to 28.
void SliderBuild(const FrameMsgHdr& hdr, const CCtlSlider& slider, const FrameMsgBuildContent& build) {
    if (!(build.invalidLayers & (1u << LAYER_PARTS)))
        return;
    const FrameId id = hdr.frameId;
    const CtlSliderMetrics metrics = AskSliderMetrics(id);
    const float h = build.clientHeight;
    const bool enabled = FrameIsEnabledInTree(id);
    // Track and thumb share one state. Unlike in PartState, a drag hides the hover state instead
    // of adding to it.
    uint32_t state = 0;
    if (!enabled)
        state = CTL_SCROLL_STATE_DISABLED;
    else if (slider.dragging)
        state = CTL_SCROLL_STATE_PRESSED;
    else if (slider.hover)
        state = CTL_SCROLL_STATE_HOVER;
    const float th = Min(metrics.trackHeight, h);
    FrameRequestContent(id, CTL_SLIDER_PART_TRACK, state, {0, (h - th) / 2, build.clientWidth, (h + th) / 2},
                        LAYER_PARTS, nullptr);
    const float x = SliderThumbX(slider, metrics);
    // A slider narrower than its thumb has no travel, so x is 0 and the thumb is cut to the
    // client's width.
    const float tw = Min(metrics.thumbWidth, build.clientWidth);
    const float thh = Min(metrics.thumbHeight, h);
    FrameRequestContent(id, CTL_SLIDER_PART_THUMB, state, {x, (h - thh) / 2, x + tw, (h + thh) / 2},
                        LAYER_PARTS, nullptr);
    // A frame that a request destroyed has no focus.
    if (FrameHasFocus(id))
        AddRect(id, {0, 0, build.clientWidth, 1}, COLOR_FOCUS, LAYER_PARTS);
}

bool SliderPartLook(const FrameMsgHdr& hdr, const FrameMsgContent& part) {
    const FrameId id = hdr.frameId;
    const bool disabled = (part.value & CTL_SCROLL_STATE_DISABLED) != 0;
    const bool lit = (part.value & (CTL_SCROLL_STATE_HOVER | CTL_SCROLL_STATE_PRESSED)) != 0;
    const FrameRect& r = part.rect;
    switch (part.kind) {
    case CTL_SLIDER_PART_TRACK: {
        // The groove is 4 thick whatever the height of the part, so a taller track only makes the
        // requested rectangle larger.
        const float cy = (r.y0 + r.y1) / 2;
        AddRect(id, {r.x0, cy - 2, r.x1, cy + 2}, disabled ? COLOR_DISABLED : COLOR_SLIDER_TRACK, part.layer);
        return true;
    }
    case CTL_SLIDER_PART_THUMB:
        // The thumb is drawn well inside its part: a 32 by 32 part shows a block 16 wide and 24
        // high, while presses count across the full thumb width.
        AddRect(id, {r.x0 + 8, r.y0 + 4, r.x1 - 8, r.y1 - 4},
                disabled ? COLOR_DISABLED
                : lit    ? COLOR_THUMB_LIT
                         : COLOR_SLIDER_FILL,
                part.layer);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// The handlers.

int CCtlScroll::OnCreate(const FrameCall& call, const FrameMsgCreate&) {
    FrameSetMouseFlags(call.Id(), FRAME_MOUSE_WHEEL, 0);
    return call.Default();
}

int CCtlScroll::OnContent(const FrameCall& call, const FrameMsgContent& part) {
    return ScrollPartLook(call.hdr, part) ? 1 : call.Default();
}

int CCtlScroll::OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
    ScrollBuild(call.hdr, *this, build);
    return call.Default();
}

int CCtlScroll::OnLayout(const FrameCall& call, const FrameMsgLayout& layout) {
    // Hit tests and drawing both take the bar's length from these, so they must be stored before
    // the repaint is requested.
    width = layout.clientWidth;
    height = layout.clientHeight;
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CCtlScroll::OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
    const CtlScrollMetrics metrics = AskScrollMetrics(call.Id());
    const bool horizontal = (call.Styles() & CTL_SCROLL_STYLE_HORIZONTAL) != 0;
    // Fills in only a dimension that is still zero and leaves one already chosen alone. The
    // shortest bar is its two arrows end to end: with the default metrics, 16 by 32 when vertical
    // and 32 by 16 when horizontal.
    if (!measure.result->width)
        measure.result->width = horizontal ? 2 * metrics.arrowHeight : metrics.arrowWidth;
    if (!measure.result->height)
        measure.result->height = horizontal ? metrics.arrowWidth : 2 * metrics.arrowHeight;
    return 1;
}

int CCtlScroll::OnEnable(const FrameCall& call, uint32_t) {
    // ScrollRepeat does not check the enabled state, so a bar disabled while held would go on
    // stepping if the press were not ended here.
    ScrollRelease(call.hdr, this);
    // Needed besides the repaint in ScrollRelease, which happens only when a part was held.
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CCtlScroll::OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse) {
    // The members are not read after this call, as the parent may have destroyed the bar during
    // the notification.
    ScrollPress(call.hdr, this, mouse);
    return 1;
}

int CCtlScroll::OnMouseUp(const FrameCall& call, const FrameMsgMouse& mouse) {
    // Only button 0 starts a press, so releasing another button must not end one.
    if (mouse.button == 0)
        ScrollRelease(call.hdr, this);
    return 1;
}

int CCtlScroll::OnMouseMove(const FrameCall& call, const FrameMsgMouse& mouse) {
    ScrollMove(call.hdr, this, mouse);
    return 1;
}

int CCtlScroll::OnMouseOver(const FrameCall& call, uint32_t over) {
    // Entering needs no work, since ScrollMove finds the hovered part. pressed is left alone: a
    // held arrow merely pauses until the pointer returns.
    if (!over && hover) {
        hover = 0;
        FrameInvalidateContent(call.Id());
    }
    return call.Default();
}

int CCtlScroll::OnWheel(const FrameCall& call, const FrameMsgMouse& mouse) {
    // A disabled bar ignores the wheel but still reports the message as handled.
    if (FrameIsEnabledInTree(call.Id()))
        ScrollWheel(call.hdr, this, mouse);
    return 1;
}

int CCtlScroll::OnTimer(const FrameCall& call, const FrameMsgTimer& timer) {
    if (timer.code != TIMER_REPEAT)
        return call.Default();
    ScrollRepeat(call.hdr, this);
    return 1;
}

int CCtlScroll::OnGetPressedPart(const FrameCall&, uint32_t* part) {
    ASSERTMSG(part, "reply");
    *part = pressed;
    return 1;
}

int CCtlScroll::OnGetPos(const FrameCall&, int32_t* out) {
    ASSERTMSG(out, "reply");
    *out = pos;
    return 1;
}

int CCtlScroll::OnGetRange(const FrameCall&, CtlScrollRange* out) {
    ASSERTMSG(out, "reply");
    *out = range;
    return 1;
}

// Sends no notification, so the parent can set the position from within its own notification
// handler without starting a loop.
int CCtlScroll::OnSetPos(const FrameCall& call, int32_t value) {
    pos = ClampTo(range, value);
    FrameInvalidateContent(call.Id());
    return 1;
}

int CCtlScroll::OnSetRange(const FrameCall& call, const CtlScrollRange& value) {
    // Normalized first, because ClampTo needs ordered bounds. A position of 80 under a new range
    // of 0 to 50 becomes 50, and the parent is not notified.
    range = Normalized(value);
    pos = ClampTo(range, pos);
    FrameInvalidateContent(call.Id());
    return 1;
}

int CCtlScroll::OnSetPage(const FrameCall& call, uint32_t value) {
    page = value;
    FrameInvalidateContent(call.Id());
    return 1;
}

int CCtlScroll::OnSetLine(const FrameCall&, uint32_t value) {
    // A line of zero would leave the arrows and the wheel without effect. No repaint follows,
    // because the line size plays no part in the geometry.
    line = Max(1u, value);
    return 1;
}

int CCtlSlider::OnCreate(const FrameCall& call, const FrameMsgCreate& create) {
    // The creation data, when given, is the address of a CtlScrollRange. It is copied here and the
    // pointer is not kept.
    if (create.data)
        range = Normalized(*reinterpret_cast<const CtlScrollRange*>(create.data));
    // Replaces the initial zero, which may lie outside the range just taken.
    value = range.min;
    return call.Default();
}

int CCtlSlider::OnContent(const FrameCall& call, const FrameMsgContent& part) {
    return SliderPartLook(call.hdr, part) ? 1 : call.Default();
}

int CCtlSlider::OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
    SliderBuild(call.hdr, *this, build);
    return call.Default();
}

int CCtlSlider::OnLayout(const FrameCall& call, const FrameMsgLayout& layout) {
    width = layout.clientWidth;
    height = layout.clientHeight;
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CCtlSlider::OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
    const CtlSliderMetrics metrics = AskSliderMetrics(call.Id());
    // A width or height that is already set stays. With the default metrics the slider asks for
    // 128 by 32.
    if (!measure.result->width)
        measure.result->width = 4 * metrics.thumbWidth;
    if (!measure.result->height)
        measure.result->height = Max(metrics.thumbHeight, metrics.trackHeight);
    return 1;
}

int CCtlSlider::OnEnable(const FrameCall& call, uint32_t) {
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CCtlSlider::OnFocus(const FrameCall& call, uint32_t) {
    // SliderBuild draws a line along the bottom edge only while the slider has focus, so gaining
    // and losing it both need a repaint.
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CCtlSlider::OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse) {
    SliderPress(call.hdr, this, mouse);
    return 1;
}

int CCtlSlider::OnMouseMove(const FrameCall& call, const FrameMsgMouse& mouse) {
    SliderMove(call.hdr, this, mouse);
    return 1;
}

int CCtlSlider::OnMouseUp(const FrameCall& call, const FrameMsgMouse& mouse) {
    SliderRelease(call.hdr, this, mouse);
    return 1;
}

int CCtlSlider::OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
    return SliderKey(call.hdr, this, key) ? 1 : call.Default();
}

int CCtlSlider::OnCanFocus(const FrameCall&, bool* canFocus) {
    ASSERTMSG(canFocus, "reply");
    *canFocus = true;
    return 1;
}

int CCtlSlider::OnSetRange(const FrameCall& call, const CtlScrollRange& value) {
    range = Normalized(value);
    // The parameter hides the member of the same name, hence this->. The clamped value is stored
    // without notifying the parent.
    this->value = ClampTo(range, this->value);
    FrameInvalidateContent(call.Id());
    return 1;
}

int CCtlSlider::OnSetValue(const FrameCall& call, int32_t newValue) {
    // Sends no notification, and leaves pressValue alone: a change made during a drag still counts
    // when the release compares the two.
    value = ClampTo(range, newValue);
    FrameInvalidateContent(call.Id());
    return 1;
}

int CCtlSlider::OnGetValue(const FrameCall&, int32_t* out) {
    ASSERTMSG(out, "reply");
    *out = value;
    return 1;
}

} // namespace

int CtlScrollProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CCtlScroll>::Proc(hdr, msg, reply);
}

int CtlSliderProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CCtlSlider>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlScrollCreate(FrameId parentId, uint32_t styles, uint32_t childCode, int32_t min, int32_t max) {
    const FrameId id = FrameCreate(parentId, styles, childCode, CtlScrollProc, 0, nullptr);
    // The bar takes its range by message after creation, unlike the slider, which reads it from
    // the creation data. Its position starts at zero and is clamped into the new range, so a range
    // of 5 to 10 starts at 5.
    CtlScrollSetRange(id, min, max);
    return id;
}

FrameId CtlSliderCreate(FrameId parentId, uint32_t styles, uint32_t childCode, int32_t min, int32_t max) {
    // A local, so its address is valid only until this function returns.
    const CtlScrollRange range = {min, max};
    return FrameCreate(parentId, styles, childCode, CtlSliderProc, reinterpret_cast<uintptr_t>(&range),
                       nullptr);
}

int32_t CtlScrollGetPos(FrameId frameId) {
    return FrameAskMsg<CtlScrollGetPosMsg>(frameId);
}
void CtlScrollSetPos(FrameId frameId, int32_t pos) {
    FrameSendMsg<CtlScrollSetPosMsg>(frameId, pos);
}
CtlScrollRange CtlScrollGetRange(FrameId frameId) {
    return FrameAskMsg<CtlScrollGetRangeMsg>(frameId, {0, 0});
}
void CtlScrollSetRange(FrameId frameId, int32_t min, int32_t max) {
    FrameSendMsg<CtlScrollSetRangeMsg>(frameId, {min, max});
}
void CtlScrollSetPage(FrameId frameId, uint32_t page) {
    FrameSendMsg<CtlScrollSetPageMsg>(frameId, page);
}
void CtlScrollSetLine(FrameId frameId, uint32_t line) {
    FrameSendMsg<CtlScrollSetLineMsg>(frameId, line);
}
uint32_t CtlScrollGetPressedPart(FrameId frameId) {
    // The part is still set while a line or page notification is being handled, so a parent can
    // ask from there. Zero means nothing is held, which tells a move made by the wheel alone from
    // a thumb drag.
    return FrameAskMsg<CtlScrollGetPressedPartMsg>(frameId);
}
void CtlSliderSetRange(FrameId frameId, int32_t min, int32_t max) {
    // A max below min gives an empty range at min, and the current value is clamped into whatever
    // range results.
    FrameSendMsg<CtlSliderSetRangeMsg>(frameId, {min, max});
}
void CtlSliderSetValue(FrameId frameId, int32_t value) {
    FrameSendMsg<CtlSliderSetValueMsg>(frameId, value);
}
int32_t CtlSliderGetValue(FrameId frameId) {
    return FrameAskMsg<CtlSliderGetValueMsg>(frameId);
}
