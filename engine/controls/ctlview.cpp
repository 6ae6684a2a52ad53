// Scrolling views.
//
// The page lives in a window frame that clips it (a frame with a child
// offset clips its children to itself); the view places the page in it
// directly, with float positions, so that a page far taller than the child
// offset's 16 bits still scrolls. The layout measures the page, decides
// which bars it needs (a bar takes room, which may call for the other),
// then places everything; a scroll alone only moves the page and the
// header.
#include "engine/controls/ctlview.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/math.h"

#include <cmath>

namespace {

// Shows one page frame, with an optional header above it, through clipping windows, and scrolls it
// by bars, wheel, keys and messages. CCtlView holds the whole state; Arrange, run by the layout
// message, derives ranges, sizes and visible bars from fresh measurements. Bars, wheel, keys and
// the set messages all go through ScrollTo, which limits a position and moves the frames without a
// layout. A page's notifications and unused keys climb through its CWindow to the view, while
// control messages the view does not take go down to the page. Before the first layout there are
// no ranges, so positions are only stored.
constexpr int64_t WHEEL_LINES = 3;

struct CCtlView {
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create);
    int OnCreated(const FrameCall& call);
    int OnLayout(const FrameCall& call, const FrameMsgLayout& layout);
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnWheel(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key);
    int OnGetPage(const FrameCall& call, FrameId* page);
    int OnCreateHeader(const FrameCall& call, const CtlViewPage& create, FrameId* header);
    int OnSetScrollParams(const FrameCall& call, const CtlViewPage& create, FrameId* page);
    int OnGetHeader(const FrameCall& call, FrameId* header);
    int OnGetScrollV(const FrameCall& call, CtlViewScroll* scroll);
    int OnGetScrollH(const FrameCall& call, CtlViewScroll* scroll);
    int OnSetScrollV(const FrameCall& call, int32_t position);
    int OnSetScrollH(const FrameCall& call, int32_t position);
    int OnSetFlags(const FrameCall& call, uint32_t value);
    int OnSetLine(const FrameCall& call, uint32_t value);
    int OnUnhandled(const FrameCall& call);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CCtlView::OnCreate>,
        FrameOnMsg<FRAME_MSG_CREATED, &CCtlView::OnCreated>,
        FrameOnMsg<FRAME_MSG_LAYOUT, &CCtlView::OnLayout>, FrameOnMsg<FRAME_MSG_NOTIFY, &CCtlView::OnNotify>,
        FrameOnMsg<FRAME_MSG_MEASURE, &CCtlView::OnMeasure>,
        FrameOnMsg<FRAME_MSG_MOUSE_WHEEL, &CCtlView::OnWheel>,
        // Its own keys while it has the focus, and the paging keys that its page left.
        FrameOnMsg<FRAME_MSG_KEY_DOWN, &CCtlView::OnKeyDown>,
        FrameOn<TFrameMsgDesc<CTL_DEF_MSG_KEY_DOWN, FrameMsgKey>, &CCtlView::OnKeyDown>,
        FrameOn<CtlViewGetPageMsg, &CCtlView::OnGetPage>,
        FrameOn<CtlViewCreateHeaderMsg, &CCtlView::OnCreateHeader>,
        FrameOn<CtlViewSetScrollParamsMsg, &CCtlView::OnSetScrollParams>,
        FrameOn<CtlViewGetHeaderMsg, &CCtlView::OnGetHeader>,
        FrameOn<CtlViewGetScrollVMsg, &CCtlView::OnGetScrollV>,
        FrameOn<CtlViewGetScrollHMsg, &CCtlView::OnGetScrollH>,
        FrameOn<CtlViewSetScrollVMsg, &CCtlView::OnSetScrollV>,
        FrameOn<CtlViewSetScrollHMsg, &CCtlView::OnSetScrollH>,
        FrameOn<CtlViewSetFlagsMsg, &CCtlView::OnSetFlags>, FrameOn<CtlViewSetLineMsg, &CCtlView::OnSetLine>>;

    // The four child frames. The windows come with the create message, the bars later in MakeBars;
    // barV still 0 means that neither bar exists yet.
    FrameId pageWindow = 0;
    FrameId headerWindow = 0;
    FrameId barV = 0;
    FrameId barH = 0;
    uint32_t flags = 0;
    uint32_t line = 0; // 0: the font's height
    // Scroll positions, indexed by axis like range and extent. Each counts from the page's top or
    // left edge, and Arrange brings it into 0..range.
    int32_t pos[2] = {0, 0};
    // The farthest position: the content size less the window size, rounded up, and 0 when the
    // page fits. Content 250 high in a window 100 high gives 150.
    int32_t range[2] = {0, 0};
    int32_t extent[2] = {0, 0};         // the page's content size
    int32_t notified[4] = {0, 0, 0, 0}; // range and extent last told, vertical then horizontal
    float width = 0;                    // the view's client
    float height = 0;
    float windowW = 0; // the page window
    float windowH = 0;
    // At least as large as the window on both axes, so a page shorter or narrower than its window
    // is stretched to fill it. PlaceScrolled relies on this to keep the page's lower edge at or
    // below the window's.
    float pageW = 0; // the page frame
    float pageH = 0;
    float headerH = 0;
    // Set by the first Arrange and never cleared. Until then range and the sizes above are
    // meaningless, so ScrollTo neither limits by the range nor moves anything.
    bool laidOut = false;
};

// Looked up rather than kept: whoever holds the page may destroy it.
FrameId PageOf(const CCtlView& view) {
    return FrameGetChild(view.pageWindow, 0);
}

// 0 without a header; Arrange then gives the header no height and hides its window.
FrameId HeaderOf(const CCtlView& view) {
    return FrameGetChild(view.headerWindow, 0);
}

using CtlDefKeyDownMsg = TFrameMsgDesc<CTL_DEF_MSG_KEY_DOWN, FrameMsgKey>;

// The page and header windows: they clip, take no mouse input of their own
// and hand their child's notifications up to the view.
struct CWindow {
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        FrameSetChildOffset(call.Id(), 0, 0);
        FrameSetMouseFlags(call.Id(), 0, 0xFFFFFFFF);
        return call.Default();
    }
    // Size changes and destruction of the page or header end in a new layout of the view.
    // Notifications from FRAME_NOTIFY_EX up go one step higher here and a second step in Notified,
    // so the view's parent hears them from the view.
    int OnNotify(const FrameCall& call, const FrameMsgNotify& n) {
        // A page that changed its size, or went, changes the ranges.
        if (n.notifyId == FRAME_NOTIFY_SIZE || n.notifyId == FRAME_NOTIFY_DESTROYING) {
            const FrameId view = FrameGetParent(call.Id());
            // While the view itself goes down its children report their own end too; a layout
            // asked for then would be for a dying frame.
            if (!FrameIsDestroying(view))
                FrameInvalidateLayout(view);
            return call.Default();
        }
        if (n.notifyId >= FRAME_NOTIFY_EX)
            return FrameNotifyParent(call.Id(), n.notifyId, n.param, n.data);
        return call.Default();
    }
    // A key the page left climbs on to the view, and through it to the dialog.
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
        return FrameSendMsg<CtlDefKeyDownMsg>(FrameGetParent(call.Id()), key);
    }

    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CWindow::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_NOTIFY, &CWindow::OnNotify>,
                                    FrameOn<CtlDefKeyDownMsg, &CWindow::OnKeyDown>>;
};

int WindowProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CWindow>::Proc(hdr, msg, reply);
}

// The scroll step of one line, for arrows, wheel and keys. It is at least 1, so a tiny font height
// still scrolls, and a set value is cut to what int32_t holds.
int32_t LineOf(FrameId id, const CCtlView& view) {
    if (view.line)
        return (int32_t)Min<uint32_t>(view.line, 0x7FFFFFFF);
    return Max(1, MathRoundInt(FrameGetFontHeight(id)));
}

// A bar's thickness is its arrows' width, whichever way it lies.
float BarThickness(FrameId bar) {
    // The 16 stands when the bar's procedure leaves the reply unfilled.
    CtlScrollMetrics metrics = {16, 16};
    FrameSendMessage(bar, CTL_SCROLL_MSG_GET_WIDTH, nullptr, &metrics);
    return Max(metrics.arrowWidth, 0.0f);
}

// Asks the view's own class chain which procedure draws the bar; CtlScrollProc stays when no class
// writes another. The bar starts hidden and SetBar shows it once a layout finds it needed.
FrameId MakeBar(FrameId id, uint32_t code, uint32_t styles) {
    FrameProc proc = CtlScrollProc;
    FrameSendMessage(id, CTL_VIEW_MSG_GET_SCROLL_BAR_PROC, nullptr, &proc);
    ASSERT(proc);
    return FrameCreate(id, styles | FRAME_STYLE_HIDDEN, code, proc, 0, nullptr);
}

// The bars' procedure is asked of the whole chain, which answers only once
// every class is created.
void MakeBars(FrameId id, CCtlView* view) {
    // Both OnCreated and Arrange come here, so a layout that arrives before the created message
    // still finds its bars, and the second call does nothing.
    if (view->barV)
        return;
    view->barV = MakeBar(id, CTL_VIEW_CHILD_BAR_V, 0);
    view->barH = MakeBar(id, CTL_VIEW_CHILD_BAR_H, CTL_SCROLL_STYLE_HORIZONTAL);
}

// The page's content size for a window width.
FrameSize MeasurePage(const CCtlView& view, float windowW) {
    // Without a page the content is 0 by 0, which makes both ranges 0.
    const FrameId page = PageOf(view);
    if (!page)
        return {0, 0};
    FrameSize size = {0, 0};
    // With sideways scrolling the page is measured twice: unbounded for its natural width, then
    // for its height at the width it will really get. A natural width of 500 in a window of 300 is
    // measured again at 500; one of 200 is widened to 300. Without the flag the width is the
    // window's, so the content cannot overflow sideways.
    if (view.flags & CTL_VIEW_FLAG_SCROLL_H) {
        FrameMeasureUnbounded(&size, page);
        const float width = Max(size.width, windowW);
        FrameMeasure(&size, page, {width, 0});
        size.width = width;
        return size;
    }
    FrameMeasure(&size, page, {windowW, 0});
    size.width = windowW;
    return size;
}

// Rounds up so that a fraction of a unit at the end can still be reached: 100.2 gives 101.
// Negative values give 0, and the upper bound is the largest float below 2^31, which keeps the
// cast within int32_t.
int32_t Whole(float value) {
    return (int32_t)Min(std::ceil(Max(value, 0.0f)), 2147483520.0f);
}

// Moves the page and the header to the positions and the bars' thumbs.
void PlaceScrolled(CCtlView* view) {
    const float x = -(float)view->pos[CTL_VIEW_AXIS_H];
    if (const FrameId page = PageOf(*view)) {
        // Frame y grows upwards from the window's bottom. With a window 100 high and a page 250
        // high, position 0 gives y = -150, which puts the page's top at the window's top; position
        // 150 gives y = 0 and shows its end.
        const float y = view->windowH - view->pageH + (float)view->pos[CTL_VIEW_AXIS_V];
        FrameSetRect(page, {x, y}, {view->pageW, view->pageH});
    }
    // The header follows the horizontal position only, so its columns stay above the page's while
    // the page scrolls vertically.
    if (const FrameId header = HeaderOf(*view))
        FrameSetRect(header, {x, 0}, {Max(view->pageW, view->windowW), view->headerH});
    CtlScrollSetPos(view->barV, view->pos[CTL_VIEW_AXIS_V]);
    CtlScrollSetPos(view->barH, view->pos[CTL_VIEW_AXIS_H]);
}

// A shown bar whose range is 0 is disabled, as happens with CTL_VIEW_FLAG_BARS_ALWAYS when the
// page fits.
void SetBar(FrameId bar, bool shown, int32_t range, float window, int32_t line) {
    FrameShow(bar, shown);
    FrameEnable(bar, range > 0);
    CtlScrollSetRange(bar, 0, range);
    CtlScrollSetPage(bar, (uint32_t)Whole(window));
    CtlScrollSetLine(bar, (uint32_t)line);
}

// False when the frame went while its parent heard of a change.
bool NotifyChanges(FrameId id, CCtlView* view) {
    // Compares range and extent with what the parent last heard; a change of position alone is not
    // reported. The told values start at 0, so an axis with neither range nor content stays
    // silent.
    for (uint32_t axis = CTL_VIEW_AXIS_V; axis <= CTL_VIEW_AXIS_H; ++axis) {
        int32_t* const told = &view->notified[2 * axis];
        if (told[0] == view->range[axis] && told[1] == view->extent[axis])
            continue;
        // Stored before the parent is called, so a layout set off from within its handler does not
        // report the same values again.
        told[0] = view->range[axis];
        told[1] = view->extent[axis];
        // The parent gets the address of this local and must copy what it wants to keep.
        const CtlViewScroll scroll = {axis, view->pos[axis], view->range[axis], view->extent[axis]};
        FrameNotifyParent(id, CTL_VIEW_NOTIFY_SCROLL_CHANGED, reinterpret_cast<uintptr_t>(&scroll), 0);
        if (!FrameExists(id))
            return false;
    }
    return true;
}

// Order matters: the header's height and the bars decide the window, the window decides the
// ranges, the ranges limit the positions, and only then are frames placed.
void Arrange(FrameId id, CCtlView* view) {
    MakeBars(id, view);
    const float w = view->width;
    const float h = view->height;
    const bool sideways = (view->flags & CTL_VIEW_FLAG_SCROLL_H) != 0;
    const bool always = (view->flags & CTL_VIEW_FLAG_BARS_ALWAYS) != 0;
    view->headerH = 0;
    const FrameId header = HeaderOf(*view);
    if (header) {
        FrameSize size = {0, 0};
        FrameMeasure(&size, header, {w, 0});
        // A header taller than the view is cut to it, leaving the page window no height rather
        // than a negative one.
        view->headerH = Min(size.height, h);
    }
    const float barV = BarThickness(view->barV);
    const float barH = BarThickness(view->barH);
    // A bar once needed stays: taking room never makes the page fit better.
    bool needV = always;
    bool needH = sideways && always;
    FrameSize content = {0, 0};
    // Three passes suffice: each of the first two can add a bar, the last measures with both. Take
    // a view of 100 by 100, bars of 16 and a page 90 wide and 120 high that scrolls sideways. Pass
    // one needs the vertical bar; pass two has 84 of width, less than 90, and needs the horizontal
    // one; pass three sets the window's height to 84 and finds nothing new.
    for (int pass = 0; pass < 3; ++pass) {
        view->windowW = Max(w - (needV ? barV : 0), 0.0f);
        view->windowH = Max(h - view->headerH - (needH ? barH : 0), 0.0f);
        content = MeasurePage(*view, view->windowW);
        const bool wantV = needV || content.height > view->windowH;
        const bool wantH = needH || (sideways && content.width > view->windowW);
        if (wantV == needV && wantH == needH)
            break;
        needV = wantV;
        needH = wantH;
    }
    // Read before the ranges are overwritten, since following the end depends on where the old end
    // was.
    const int32_t oldRangeV = view->range[CTL_VIEW_AXIS_V];
    view->extent[CTL_VIEW_AXIS_V] = Whole(content.height);
    view->extent[CTL_VIEW_AXIS_H] = Whole(content.width);
    view->range[CTL_VIEW_AXIS_V] = Whole(content.height - view->windowH);
    view->range[CTL_VIEW_AXIS_H] = sideways ? Whole(content.width - view->windowW) : 0;
    // A view that stood at its old end moves to the new one. With range and position 150, growth
    // by 40 gives position 190; at position 149 it stays put. Without the laidOut test the first
    // layout would jump to the end, as position 0 equals the initial range 0.
    if ((view->flags & CTL_VIEW_FLAG_FOLLOW_END) && view->laidOut && view->pos[CTL_VIEW_AXIS_V] >= oldRangeV)
        view->pos[CTL_VIEW_AXIS_V] = view->range[CTL_VIEW_AXIS_V];
    for (uint32_t axis = CTL_VIEW_AXIS_V; axis <= CTL_VIEW_AXIS_H; ++axis)
        view->pos[axis] = Clamp(view->pos[axis], 0, view->range[axis]);
    view->pageW = Max(content.width, view->windowW);
    view->pageH = Max(content.height, view->windowH);
    view->laidOut = true;

    // The horizontal bar lies at the bottom, from y 0, so the page window and the vertical bar
    // start above it.
    const float bottom = needH ? barH : 0;
    FrameSetRect(view->pageWindow, {0, bottom}, {view->windowW, view->windowH});
    FrameShow(view->headerWindow, header != 0);
    FrameSetRect(view->headerWindow, {0, h - view->headerH}, {view->windowW, view->headerH});
    const int32_t line = LineOf(id, *view);
    SetBar(view->barV, needV, view->range[CTL_VIEW_AXIS_V], view->windowH, line);
    FrameSetRect(view->barV, {w - barV, bottom}, {barV, view->windowH});
    SetBar(view->barH, needH, view->range[CTL_VIEW_AXIS_H], view->windowW, line);
    FrameSetRect(view->barH, {0, 0}, {view->windowW, barH});
    PlaceScrolled(view);
    // Last, because the parent may destroy the view in answer; nothing may touch the view's state
    // after this.
    NotifyChanges(id, view);
}

// Takes 64 bits so that callers can add a step to a position near the int32_t limit and leave the
// limiting to this one place.
void ScrollTo(CCtlView* view, uint32_t axis, int64_t position) {
    // Before the first layout the range is unknown: the layout clamps.
    const int64_t high = view->laidOut ? view->range[axis] : 0x7FFFFFFF;
    const int32_t pos = (int32_t)Clamp<int64_t>(position, 0, high);
    if (pos == view->pos[axis])
        return;
    // Once laid out, the frames move at once; before that the bars may not exist and the page's
    // size is unknown, so the first Arrange places them.
    view->pos[axis] = pos;
    if (view->laidOut)
        PlaceScrolled(view);
}

// A window holds one child under code 0, the code PageOf and HeaderOf look up, so the old child
// must go before the new one is created. The procedure must not be null.
FrameId MakeChild(FrameId window, const CtlViewPage& create) {
    ASSERT(create.proc);
    if (const FrameId old = FrameGetChild(window, 0))
        FrameDestroy(old);
    return FrameCreate(window, create.styles, 0, create.proc, create.param, nullptr);
}

// The windows must exist before the page, which is created inside one. The create data is the
// address of a CtlViewPage, or 0 for a view that starts without a page.
void Create(FrameId id, CCtlView* view, const FrameMsgCreate& create) {
    FrameSetMouseFlags(id, FRAME_MOUSE_WHEEL, 0);
    view->pageWindow = FrameCreate(id, 0, CTL_VIEW_CHILD_PAGE_WINDOW, WindowProc, 0, nullptr);
    view->headerWindow =
        FrameCreate(id, FRAME_STYLE_HIDDEN, CTL_VIEW_CHILD_HEADER_WINDOW, WindowProc, 0, nullptr);
    if (create.data)
        MakeChild(view->pageWindow, *reinterpret_cast<const CtlViewPage*>(create.data));
}

// A child's notification: a bar moved, or the page or header spoke.
void Notified(const FrameMsgHdr& hdr, CCtlView* view, const FrameMsgNotify& n) {
    // A bar's scroll notifications carry the wanted position in param. Whatever else a bar says is
    // not passed on as the view's own.
    if (n.childId == view->barV || n.childId == view->barH) {
        if (n.notifyId >= CTL_SCROLL_NOTIFY_LINE_FORWARD && n.notifyId <= CTL_SCROLL_NOTIFY_MOVED)
            ScrollTo(view, n.childId == view->barV ? CTL_VIEW_AXIS_V : CTL_VIEW_AXIS_H,
                     (int32_t)(uint32_t)n.param);
        return;
    }
    if (n.childId == view->pageWindow || n.childId == view->headerWindow) {
        if (n.notifyId >= FRAME_NOTIFY_EX)
            FrameNotifyParent(hdr.frameId, n.notifyId, n.param, n.data);
    }
}

// A view sized by its content wants its page and header whole, as far as
// the room offered goes.
void Measure(const CCtlView& view, const FrameMsgMeasure& measure) {
    // Sizes the view for its parent, with no room set aside for bars. A dimension already filled
    // in the result is kept, and an offered height of 0 sets no limit: a page of 300 and a header
    // of 20 ask for 320, or for 200 when 200 is offered.
    FrameSize page = {0, 0};
    if (const FrameId id = PageOf(view))
        FrameMeasure(&page, id, {measure.width, 0});
    FrameSize header = {0, 0};
    if (const FrameId id = HeaderOf(view))
        FrameMeasure(&header, id, {measure.width, 0});
    float height = page.height + header.height;
    if (measure.height > 0)
        height = Min(height, measure.height);
    if (!measure.result->width)
        measure.result->width = Max(page.width, header.width);
    if (!measure.result->height)
        measure.result->height = height;
}

// Returns false when the flag forbids it or the chosen axis has no range, so the base class gets
// the wheel. At either end of a range the wheel is still taken.
bool Wheel(const FrameMsgHdr& hdr, CCtlView* view, const FrameMsgMouse& mouse) {
    if (view->flags & CTL_VIEW_FLAG_NO_WHEEL)
        return false;
    // Shift turns the wheel sideways, as does a page that scrolls only so.
    const bool sideways = (mouse.modifiers & EVENT_MODIFIER_SHIFT) || view->range[CTL_VIEW_AXIS_V] <= 0;
    const uint32_t axis = sideways ? CTL_VIEW_AXIS_H : CTL_VIEW_AXIS_V;
    if (view->range[axis] <= 0)
        return false;
    // The button field carries the signed wheel movement; a positive one scrolls back towards the
    // start.
    const int64_t delta = (int32_t)mouse.button;
    // Multiplied before dividing, so part of a wheel step still scrolls: with lines of 16 a full
    // step moves 48 units and half a step 24.
    const int64_t units = -delta * WHEEL_LINES * LineOf(hdr.frameId, *view) / OS_INPUT_WHEEL_STEP;
    ScrollTo(view, axis, (int64_t)view->pos[axis] + units);
    return true;
}

// Vertical scrolling only. These keys count as used even when the position cannot change, so they
// climb no further; other keys go to the base class.
bool Key(const FrameMsgHdr& hdr, CCtlView* view, const FrameMsgKey& key) {
    const int64_t line = LineOf(hdr.frameId, *view);
    // A page step keeps one line of the old view visible: 84 for a window of 100 and lines of 16.
    // In a window less than two lines high it falls back to one line.
    const int64_t page = Max<int64_t>(line, (int64_t)view->windowH - line);
    const int64_t pos = view->pos[CTL_VIEW_AXIS_V];
    switch (key.key) {
    case OS_KEY_UP:
        ScrollTo(view, CTL_VIEW_AXIS_V, pos - line);
        return true;
    case OS_KEY_DOWN:
        ScrollTo(view, CTL_VIEW_AXIS_V, pos + line);
        return true;
    case OS_KEY_PAGE_UP:
        ScrollTo(view, CTL_VIEW_AXIS_V, pos - page);
        return true;
    case OS_KEY_PAGE_DOWN:
        ScrollTo(view, CTL_VIEW_AXIS_V, pos + page);
        return true;
    case OS_KEY_HOME:
        ScrollTo(view, CTL_VIEW_AXIS_V, 0);
        return true;
    case OS_KEY_END:
        ScrollTo(view, CTL_VIEW_AXIS_V, view->range[CTL_VIEW_AXIS_V]);
        return true;
    default:
        return false;
    }
}

void FillScroll(const CCtlView& view, uint32_t axis, CtlViewScroll* reply) {
    ASSERT(reply);
    *reply = {axis, view.pos[axis], view.range[axis], view.extent[axis]};
}

void ReplyFrame(FrameId* reply, FrameId id) {
    ASSERT(reply);
    *reply = id;
}

// A new page or header replaces the old; a new page shows from its start.
FrameId Replace(FrameId id, CCtlView* view, const CtlViewPage& create, bool isHeader) {
    // Reset before the new page is created, so a position that the page sets during its creation
    // is not overwritten. A new header leaves the positions alone.
    if (!isHeader)
        view->pos[CTL_VIEW_AXIS_V] = view->pos[CTL_VIEW_AXIS_H] = 0;
    const FrameId made = MakeChild(isHeader ? view->headerWindow : view->pageWindow, create);
    FrameInvalidateLayout(id);
    return made;
}

int CCtlView::OnCreate(const FrameCall& call, const FrameMsgCreate& create) {
    Create(call.Id(), this, create);
    return call.Default();
}

int CCtlView::OnCreated(const FrameCall& call) {
    MakeBars(call.Id(), this);
    return call.Default();
}

// The client size is stored for Arrange, which reads it from the view. The base class runs first,
// so the frames are placed after its own work.
int CCtlView::OnLayout(const FrameCall& call, const FrameMsgLayout& layout) {
    const int result = call.Default();
    // The classes below may have destroyed the view: there is nothing left to arrange.
    if (!FrameExists(call.Id()))
        return result;
    width = layout.clientWidth;
    height = layout.clientHeight;
    Arrange(call.Id(), this);
    return result;
}

int CCtlView::OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
    Notified(call.hdr, this, notify);
    return call.Default();
}

// Answers without asking the base class.
int CCtlView::OnMeasure(const FrameCall&, const FrameMsgMeasure& measure) {
    Measure(*this, measure);
    return 1;
}

int CCtlView::OnWheel(const FrameCall& call, const FrameMsgMouse& mouse) {
    return Wheel(call.hdr, this, mouse) ? 1 : call.Default();
}

int CCtlView::OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
    return Key(call.hdr, this, key) ? 1 : call.Default();
}

int CCtlView::OnGetPage(const FrameCall&, FrameId* page) {
    ReplyFrame(page, PageOf(*this));
    return 1;
}

int CCtlView::OnCreateHeader(const FrameCall& call, const CtlViewPage& create, FrameId* header) {
    const FrameId made = Replace(call.Id(), this, create, true);
    // The reply is optional here and for a new page, unlike the get messages, which assert it.
    if (header)
        *header = made;
    return 1;
}

int CCtlView::OnSetScrollParams(const FrameCall& call, const CtlViewPage& create, FrameId* page) {
    const FrameId made = Replace(call.Id(), this, create, false);
    if (page)
        *page = made;
    return 1;
}

int CCtlView::OnGetHeader(const FrameCall&, FrameId* header) {
    ReplyFrame(header, HeaderOf(*this));
    return 1;
}

int CCtlView::OnGetScrollV(const FrameCall&, CtlViewScroll* scroll) {
    FillScroll(*this, CTL_VIEW_AXIS_V, scroll);
    return 1;
}

int CCtlView::OnGetScrollH(const FrameCall&, CtlViewScroll* scroll) {
    FillScroll(*this, CTL_VIEW_AXIS_H, scroll);
    return 1;
}

int CCtlView::OnSetScrollV(const FrameCall&, int32_t position) {
    ScrollTo(this, CTL_VIEW_AXIS_V, position);
    return 1;
}

int CCtlView::OnSetScrollH(const FrameCall&, int32_t position) {
    ScrollTo(this, CTL_VIEW_AXIS_H, position);
    return 1;
}

// The flags take effect at the next layout. Dropping CTL_VIEW_FLAG_SCROLL_H, for instance, makes
// the horizontal range 0 there, which also brings that position back to 0.
int CCtlView::OnSetFlags(const FrameCall& call, uint32_t value) {
    flags = value;
    FrameInvalidateLayout(call.Id());
    return 1;
}

int CCtlView::OnSetLine(const FrameCall& call, uint32_t value) {
    line = value;
    // The bars hold their own copy of the line step, which only Arrange renews; wheel and keys
    // read the new value at once.
    FrameInvalidateLayout(call.Id());
    return 1;
}

// The view's own messages, the base's (from CTL_DEF_MSG_CAN_FOCUS up) and
// what is asked of the classes above stay here; every other control
// message is the page's.
int CCtlView::OnUnhandled(const FrameCall& call) {
    const uint32_t msgId = call.hdr.msgId;
    if (msgId >= FRAME_MSG_EX && msgId < CTL_DEF_MSG_CAN_FOCUS) {
        // The page gets the message and reply untouched and its result is returned, so a sender
        // can address the view as if it were the page. Without a page the base class answers.
        if (const FrameId page = PageOf(*this))
            return FrameSendMessage(page, msgId, call.msg, call.reply);
    }
    return call.Default();
}

} // namespace

int CtlViewProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CCtlView>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlViewCreate(FrameId parentId, uint32_t styles, uint32_t childCode, uint32_t pageStyles,
                      FrameProc pageProc, uintptr_t pageParam) {
    // A local is enough, because Create uses the address only while it handles the create message.
    // With a null pageProc the view starts empty and CtlViewSetScrollParams can give it a page
    // later.
    const CtlViewPage page = {pageStyles, pageProc, pageParam};
    return FrameCreate(parentId, styles, childCode, CtlViewProc,
                       pageProc ? reinterpret_cast<uintptr_t>(&page) : 0, nullptr);
}

// Destroys the present page, puts both positions at 0 and returns the new page. Handles of the old
// page are dead afterwards.
FrameId CtlViewSetScrollParams(FrameId viewId, uint32_t pageStyles, FrameProc pageProc, uintptr_t pageParam) {
    return FrameAskMsg<CtlViewSetScrollParamsMsg>(viewId, {pageStyles, pageProc, pageParam});
}
FrameId CtlViewGetPage(FrameId viewId) {
    return FrameAskMsg<CtlViewGetPageMsg>(viewId);
}
FrameId CtlViewCreateHeader(FrameId viewId, uint32_t styles, FrameProc proc, uintptr_t param) {
    return FrameAskMsg<CtlViewCreateHeaderMsg>(viewId, {styles, proc, param});
}
FrameId CtlViewGetHeader(FrameId viewId) {
    return FrameAskMsg<CtlViewGetHeaderMsg>(viewId);
}
void CtlViewSetFlags(FrameId viewId, uint32_t flags) {
    FrameSendMsg<CtlViewSetFlagsMsg>(viewId, flags);
}
// A line of 0 returns to the font's height.
void CtlViewSetLine(FrameId viewId, uint32_t line) {
    FrameSendMsg<CtlViewSetLineMsg>(viewId, line);
}
// Returns the position alone; out, which may be null, also receives the range and the content
// size.
int32_t CtlViewGetScrollV(FrameId viewId, CtlViewScroll* out) {
    const CtlViewScroll scroll = FrameAskMsg<CtlViewGetScrollVMsg>(viewId, {CTL_VIEW_AXIS_V, 0, 0, 0});
    if (out)
        *out = scroll;
    return scroll.position;
}
int32_t CtlViewGetScrollH(FrameId viewId, CtlViewScroll* out) {
    const CtlViewScroll scroll = FrameAskMsg<CtlViewGetScrollHMsg>(viewId, {CTL_VIEW_AXIS_H, 0, 0, 0});
    if (out)
        *out = scroll;
    return scroll.position;
}
// Positions outside 0..range are limited, not refused. One set before the first layout is kept and
// limited there, so a very large value opens the view at its end.
void CtlViewSetScrollV(FrameId viewId, int32_t position) {
    FrameSendMsg<CtlViewSetScrollVMsg>(viewId, position);
}
void CtlViewSetScrollH(FrameId viewId, int32_t position) {
    FrameSendMsg<CtlViewSetScrollHMsg>(viewId, position);
}
