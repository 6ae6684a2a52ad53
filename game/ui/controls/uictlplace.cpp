// The window placement handle. The handle's rectangle is the frame
// system's to change while the player drags it; the window follows through
// the handle's rectangle changes, measured so that a window that takes only
// certain sizes keeps the edge the player did not drag. The handle itself
// is put back over the window when a drag ends and whenever the window's
// preference placed the window anew.

#include "game/ui/controls/uictlplace.h"

#include "game/pref/pref.h"
#include "game/ui/ui.h"
#include "game/ui/uimsg.h"

#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/osinput.h"

namespace {

// Keeps a handle frame and the sibling window it stands for in step, in both directions. While the
// player drags, the handle's rectangle changes go to Follow, which fits the window to them; Place
// works the other way and lays the handle over the window. m_waitingForClientPosition decides
// between the two: while it is set, Follow is off and Place is tried at each step until the window
// has a size. Store writes the window's place to its preference, and the change message that
// results sets the flag again. UiCtlPlaceProc hands messages to Handle, and those Handle does not
// stop go on to FrameDefProc.
struct PlaceHandle {
    // 1 exactly while the handle is subscribed to FRAME_MSG_STEP_BEGIN; Wait changes the two
    // together.
    uint32_t m_waitingForClientPosition;
    uint32_t m_targetCode;
    // The non-client code of the last reported click state, FRAME_NC_NONE at first. Follow reads
    // it to tell which edges must stay.
    uint32_t m_dragElement;
    FrameId m_frameId;
    uint32_t m_windowPref;
    // Read once in Create and left alone after that, so a double click returns to this place
    // however many drags were stored since.
    PrefWindow m_savedWindow;
};

constexpr uint32_t COLOR_FOCUS = 0xffffff00;
constexpr uint32_t COLOR_TRACKED = 0xffffffff;
constexpr uint32_t COLOR_PLAIN = 0xffc8c8c8;
constexpr uint32_t COLOR_TITLE = 0xffffff00;
constexpr uint32_t PATTERN_SOLID = 0xffffffff;
// Four pixels on, four off.
constexpr uint32_t PATTERN_DASHED = 0x0f0f0f0f;
// The outer line shows once the window's size and the handle's differ by
// more than 8 units.
constexpr float OUTER_DIFFERENCE_SQ = 64;
constexpr uint32_t LAYER_LINES = 0;
constexpr uint32_t LAYER_TITLE = 3;
// A part is the bit of its layer: layer 0 gives 0x1, layer 3 gives 0x8. The two must change
// together, or BuildContent tests the wrong bit.
constexpr uint32_t PART_LINES = 0x1;
constexpr uint32_t PART_TITLE = 0x8;
constexpr uint32_t TITLE_RENDER_FLAGS = 64;

// Asserts on an empty instance slot, so it suits only messages that arrive between Create and
// Destroy.
PlaceHandle* HandleOf(const FrameMsgHdr& hdr) {
    PlaceHandle* const ptr = static_cast<PlaceHandle*>(FrameMsgInstance(hdr));
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

// Looks the window up at each call, so no id is kept that could outlive the window. The result is
// 0 when there is no such child, and callers test for that.
FrameId WindowOf(const PlaceHandle& handle) {
    return FrameGetChild(FrameGetParent(handle.m_frameId), handle.m_targetCode);
}

// The anchors follow from the rectangle, so they are worked out again for each new place or size.
// The style is read from the window even when the flags are for the handle, which gives both
// frames the same anchors.
uint32_t AnchorFlags(FrameId window, const FramePoint& pos, const FrameSize& size,
                     const FrameSize& parentSize) {
    return UiComputePopupPlacement(pos, size, parentSize,
                                   FrameTestStyles(window, UI_CTL_PLACE_WINDOW_STYLE_NO_CENTRE) != 0);
}

// ---------------------------------------------------------------------------
// Placing and storing.

void Wait(PlaceHandle* handle, bool wait) {
    // Without this test a repeated call would subscribe or unsubscribe twice, as when Place fails
    // again at a later step.
    if ((handle->m_waitingForClientPosition != 0) == wait)
        return;
    handle->m_waitingForClientPosition = wait ? 1 : 0;
    if (wait)
        FrameSubscribe(handle->m_frameId, FRAME_MSG_STEP_BEGIN);
    else
        FrameUnsubscribe(handle->m_frameId, FRAME_MSG_STEP_BEGIN);
}

// Lays the handle over the window. A missing window and one without a size are treated alike: the
// handle stays where it is and waits.
void Place(PlaceHandle* handle) {
    bool placed = false;
    if (const FrameId window = WindowOf(*handle)) {
        FramePoint pos = {};
        FrameSize size = {};
        FrameSize parentSize = {};
        FrameGetPlacement(window, &pos, &size, &parentSize, nullptr);
        // One side above zero is enough; only a window with neither width nor height counts as not
        // placed yet.
        if (size.width > 0 || size.height > 0) {
            FrameSetRectAnchored(handle->m_frameId, pos, size, AnchorFlags(window, pos, size, parentSize));
            placed = true;
        }
    }
    // Not placed: try again at the next step.
    Wait(handle, !placed);
}

// Saves the window's own position, not the handle's, so what is stored is the size the window
// really took.
void Store(const PlaceHandle& handle) {
    const FrameId window = WindowOf(handle);
    if (!window)
        return;
    FramePosition position = {};
    FrameGetPosition(window, &position);
    PrefWindow record = {};
    PrefWindowFromPosition(handle.m_windowPref, position, &record);
    // The preference tells every frame of the change, the handle too, which
    // places itself over the window again at the next step.
    PrefSetWindow(handle.m_windowPref, record);
}

// True for the left side and both left corners. Follow then holds the right edge still.
bool DraggedLeftEdge(uint32_t element) {
    return element == FRAME_NC_SIZE_TOPLEFT || element == FRAME_NC_SIZE_BOTTOMLEFT ||
           element == FRAME_NC_SIZE_LEFT;
}

bool DraggedUpperEdge(uint32_t element) {
    return element == FRAME_NC_SIZE_TOPLEFT || element == FRAME_NC_SIZE_TOPRIGHT ||
           element == FRAME_NC_SIZE_TOP;
}

// The window takes the handle's rectangle as far as it can: a window that
// measures itself smaller keeps the edges the player did not drag.
void Follow(const PlaceHandle& handle, const FrameMsgRectChanged& rect) {
    // The frame system changes the handle's rectangle, and this runs for each such change while
    // the handle is not waiting.
    const FrameId window = WindowOf(handle);
    if (!window)
        return;
    FrameSize measured = {};
    FrameMeasure(&measured, window, {rect.width, rect.height});
    // A measured side of 0 means the window has no wish of its own in that direction, so the
    // handle's side is used.
    if (measured.width == 0)
        measured.width = rect.width;
    if (measured.height == 0)
        measured.height = rect.height;
    // y grows upwards, so rect.y is the bottom edge. With a handle at x 100, 200 wide, and a
    // window that measures 150, dragging the left edge puts the window at 100 + 200 - 150 = 150
    // and its right edge stays at 300; dragging the right edge leaves it at 100. Unless an upper
    // edge is dragged, the top edge is held in the same way. A plain move with equal sizes gives
    // the handle's own position.
    const FramePoint pos = {
        DraggedLeftEdge(handle.m_dragElement) ? rect.x + rect.width - measured.width : rect.x,
        DraggedUpperEdge(handle.m_dragElement) ? rect.y : rect.y + rect.height - measured.height,
    };
    const FrameSize parentSize = {rect.parentWidth, rect.parentHeight};
    FrameSetRectAnchored(window, pos, measured, AnchorFlags(window, pos, measured, parentSize));
    // The solid outline is drawn from the window's rectangle, which has just changed, so the lines
    // must be built again.
    FrameInvalidateContentFlags(handle.m_frameId, PART_LINES);
}

// Moves window and handle by one pixel for an arrow key. Both get the same rectangle, taken from
// the handle, and other keys return before anything is changed or stored.
void Nudge(const PlaceHandle& handle, uint32_t key) {
    const float pixel = FrameGetPixelSize();
    FramePoint pos = {};
    FrameSize size = {};
    FrameSize parentSize = {};
    FrameGetPlacement(handle.m_frameId, &pos, &size, &parentSize, nullptr);
    switch (key) {
    case OS_KEY_DOWN:
        pos.y -= pixel;
        break;
    case OS_KEY_LEFT:
        pos.x -= pixel;
        break;
    case OS_KEY_RIGHT:
        pos.x += pixel;
        break;
    case OS_KEY_UP:
        pos.y += pixel;
        break;
    default:
        return;
    }
    const FrameId window = WindowOf(handle);
    if (!window)
        return;
    const uint32_t flags = AnchorFlags(window, pos, size, parentSize);
    FrameSetRectAnchored(window, pos, size, flags);
    FrameSetRectAnchored(handle.m_frameId, pos, size, flags);
    // Stored last, once both frames stand at the new place, since Store reads the position back
    // from the window.
    Store(handle);
}

// ---------------------------------------------------------------------------
// Hit test and drawing.

// The square of a grip code for the rectangle.
FrameRect GripSquare(uint32_t code, const FrameRect& r) {
    const float midX = (r.x0 + r.x1) / 2;
    const float midY = (r.y0 + r.y1) / 2;
    FramePoint at = {};
    switch (code) {
    case FRAME_NC_SIZE_TOPLEFT:
        at = {r.x0, r.y1};
        break;
    case FRAME_NC_SIZE_TOPRIGHT:
        at = {r.x1, r.y1};
        break;
    case FRAME_NC_SIZE_BOTTOMRIGHT:
        at = {r.x1, r.y0};
        break;
    case FRAME_NC_SIZE_BOTTOMLEFT:
        at = {r.x0, r.y0};
        break;
    case FRAME_NC_SIZE_TOP:
        at = {midX, r.y1};
        break;
    case FRAME_NC_SIZE_RIGHT:
        at = {r.x1, midY};
        break;
    case FRAME_NC_SIZE_BOTTOM:
        at = {midX, r.y0};
        break;
    case FRAME_NC_SIZE_LEFT:
        at = {r.x0, midY};
        break;
    default:
        ASSERT_SWITCH_DEFAULT(code);
    }
    // The square is centred on its point. For the top right grip of a 100 by 50 rectangle that is
    // x 96 to 104 and y 46 to 54, partly outside the rectangle.
    const float half = UI_CTL_PLACE_GRIP / 2;
    return {at.x - half, at.y - half, at.x + half, at.y + half};
}

// The low edges belong to the rectangle and the high edges do not, so rectangles that touch never
// both contain a point.
bool Contains(const FrameRect& r, float x, float y) {
    return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
}

void HitTest(const FrameMsgHitTest& test) {
    const FrameRect whole = {0, 0, test.width, test.height};
    // Grips are tried before the body because they overlap it; the other way round, their inner
    // parts would only move the handle. The loop relies on the eight size codes being consecutive
    // from TOPLEFT to LEFT. Where grips of a small handle overlap, the lower code wins.
    for (uint32_t code = FRAME_NC_SIZE_TOPLEFT; code <= FRAME_NC_SIZE_LEFT; ++code) {
        if (Contains(GripSquare(code, whole), test.x, test.y)) {
            *test.result = code;
            return;
        }
    }
    // Outside both grips and body the result is left as the caller set it.
    if (Contains(whole, test.x, test.y))
        *test.result = FRAME_NC_TITLE;
}

// One pixel wide line along an edge, drawn where the pattern's bits are
// set: bit i of the 32 for pixel i of every run of 32.
void AddLine(FrameId frame, FramePoint from, float length, bool vertical, uint32_t color, uint32_t pattern) {
    const float pixel = FrameGetPixelSize();
    // Rounded to the nearest whole pixel. A negative length gives 0 here, because converting a
    // negative float to unsigned is undefined.
    const uint32_t pixels = length > 0 ? (uint32_t)(length / pixel + 0.5f) : 0;
    uint32_t start = 0;
    while (start < pixels) {
        if (!(pattern >> (start % 32) & 1)) {
            ++start;
            continue;
        }
        uint32_t end = start + 1;
        // Neighbouring set bits become one rectangle. A line of 20 pixels with PATTERN_DASHED
        // gives the runs 0 to 4, 8 to 12 and 16 to 20; with PATTERN_SOLID it is a single
        // rectangle.
        while (end < pixels && (pattern >> (end % 32) & 1))
            ++end;
        const float a = start * pixel;
        const float b = end * pixel;
        const FrameRect run = vertical ? FrameRect{from.x, from.y + a, from.x + pixel, from.y + b}
                                       : FrameRect{from.x + a, from.y, from.x + b, from.y + pixel};
        FrameContentAddRect(frame, run, color, 0, LAYER_LINES, nullptr);
        start = end;
    }
}

// The outline of a rectangle, inside its edges.
void AddOutline(FrameId frame, const FrameRect& r, uint32_t color, uint32_t pattern) {
    const float pixel = FrameGetPixelSize();
    const float width = r.x1 - r.x0;
    const float height = r.y1 - r.y0;
    if (width <= 0 || height <= 0)
        return;
    AddLine(frame, {r.x0, r.y0}, width, false, color, pattern);
    // AddLine grows up and to the right from its start, so the top line, and the right one below,
    // start one pixel inward to stay within the rectangle.
    AddLine(frame, {r.x0, r.y1 - pixel}, width, false, color, pattern);
    AddLine(frame, {r.x0, r.y0}, height, true, color, pattern);
    AddLine(frame, {r.x1 - pixel, r.y0}, height, true, color, pattern);
}

// Focus is tested first, so a focused handle keeps its colour while the mouse is over it.
uint32_t LineColor(const PlaceHandle& handle, const FrameMsgBuildContent& build) {
    if (FrameGetFocus() == handle.m_frameId)
        return COLOR_FOCUS;
    return build.trackElement != FRAME_NC_NONE ? COLOR_TRACKED : COLOR_PLAIN;
}

void BuildLines(const PlaceHandle& handle, const FrameMsgBuildContent& build, FrameId window) {
    const uint32_t color = LineColor(handle, build);
    FramePoint pos = {};
    FrameSize size = {};
    FrameGetPlacement(window, &pos, &size, nullptr, nullptr);
    // The window's position is relative to its parent, while content is drawn in the handle's
    // coordinates.
    FramePoint mapped = {};
    FrameMapPoint(&mapped, FrameGetParent(window), pos, handle.m_frameId);
    AddOutline(handle.m_frameId, {mapped.x, mapped.y, mapped.x + size.width, mapped.y + size.height}, color,
               PATTERN_SOLID);
    // The squared length of the size difference is compared, which saves a root. Differences of 6
    // and 6 give 72 and show the dashed line; 8 and 0 give 64 and do not.
    const float dw = size.width - build.clientWidth;
    const float dh = size.height - build.clientHeight;
    if (dw * dw + dh * dh > OUTER_DIFFERENCE_SQ)
        AddOutline(handle.m_frameId, build.outer, color, PATTERN_DASHED);
    // Only a focused handle shows its grips, though HitTest answers for them with or without
    // focus.
    if (FrameGetFocus() != handle.m_frameId)
        return;
    for (uint32_t code = FRAME_NC_SIZE_TOPLEFT; code <= FRAME_NC_SIZE_LEFT; ++code)
        AddOutline(handle.m_frameId, GripSquare(code, build.outer), color, PATTERN_SOLID);
}

void BuildTitle(const PlaceHandle& handle, const FrameMsgBuildContent& build, FrameId window) {
    const char16_t* const title = FrameGetTitleText(window);
    if (!title[0])
        return;
    // Moves the whole rectangle by one unit in x and y; its size stays the same.
    const FrameRect rect = {build.outer.x0 + 1, build.outer.y0 + 1, build.outer.x1 + 1, build.outer.y1 + 1};
    FrameContentAddText(handle.m_frameId, title, ~0u, rect, 0, FRAME_TEXT_STYLE_DEFAULT, TITLE_RENDER_FLAGS,
                        COLOR_TITLE, nullptr, nullptr, LAYER_TITLE);
}

void BuildContent(const PlaceHandle& handle, const FrameMsgBuildContent& build) {
    const FrameId window = WindowOf(handle);
    if (!window)
        return;
    if (build.invalidLayers & PART_LINES)
        BuildLines(handle, build, window);
    if (build.invalidLayers & PART_TITLE)
        BuildTitle(handle, build, window);
}

// ---------------------------------------------------------------------------
// Life and the mouse.

void Create(const FrameMsgHdr& hdr, const FrameMsgCreate& create) {
    // The slot must still be empty, or the handle already in it would be lost.
    ASSERTMSG(!FrameMsgInstance(hdr), "!*hdr.param");
    const UiCtlPlaceCreate* const createParam = reinterpret_cast<const UiCtlPlaceCreate*>(create.data);
    ASSERTMSG(createParam, "createParam");
    PlaceHandle* const handle = static_cast<PlaceHandle*>(MEM_ALLOC(sizeof(PlaceHandle)));
    *handle = {0, createParam->targetCode, FRAME_NC_NONE, hdr.frameId, createParam->windowPref, {}};
    // Set before Place, since a rectangle change of this frame is handled through HandleOf, which
    // asserts on an empty slot.
    FrameMsgInstance(hdr) = handle;
    PrefGetWindow(handle->m_windowPref, &handle->m_savedWindow);
    // The grips reach half their side beyond the handle's edges.
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_BEYOND_RECT, 0);
    Place(handle);
    FrameSubscribe(hdr.frameId, UI_MSG_CUSTOMIZE_CLOSED);
    FrameSubscribe(hdr.frameId, UI_MSG_PLACEMENT_MODE);
    FrameSubscribe(hdr.frameId, UI_MSG_PREF_WINDOW_CHANGED);
}

void Destroy(const FrameMsgHdr& hdr) {
    PlaceHandle* const handle = HandleOf(hdr);
    FrameMsgInstance(hdr) = nullptr;
    MemFree(handle);
}

// Runs at a change of the hovered or clicked element. A click on any element takes the focus,
// which makes the arrow keys work and the grips show.
void OnNonClientState(PlaceHandle* handle, const FrameMsgNonClientState& state) {
    const FrameId window = WindowOf(*handle);
    if (!window)
        return;
    if (state.clickElement != FRAME_NC_NONE)
        FrameSetFocus(handle->m_frameId);
    // A double click on the body: back to where the window stood when the
    // handle was made, shown or hidden as it is now.
    if ((state.flags & 1) && state.clickElement == FRAME_NC_TITLE) {
        // Read before the saved record is written, then put back, because the preference written
        // in between would otherwise decide the visibility.
        const bool visible = PrefIsWindowVisible(handle->m_windowPref);
        PrefSetWindow(handle->m_windowPref, handle->m_savedWindow);
        PrefSetWindowVisible(handle->m_windowPref, visible);
    }
    handle->m_dragElement = state.clickElement;
    FrameInvalidateContentFlags(handle->m_frameId, PART_LINES);
}

// Only starts the wait instead of placing at once: the window takes its place from the same
// preference, and by the next step the handle can copy the result.
void OnPrefWindowChanged(PlaceHandle* handle, const PrefMsgWindowChanged& changed) {
    if (changed.pref == handle->m_windowPref && !handle->m_waitingForClientPosition)
        Wait(handle, true);
}

// Whether the message stops at the handle.
bool Handle(const FrameMsgHdr& hdr, const void* msg) {
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT:
        BuildContent(*HandleOf(hdr), *static_cast<const FrameMsgBuildContent*>(msg));
        return false;
    case FRAME_MSG_CREATE:
        Create(hdr, *static_cast<const FrameMsgCreate*>(msg));
        return false;
    case FRAME_MSG_DESTROY:
        Destroy(hdr);
        return false;
    case FRAME_MSG_HITTEST_NONCLIENT:
        HitTest(*static_cast<const FrameMsgHitTest*>(msg));
        // The only message that stops here; FrameDefProc does not see it and so cannot replace the
        // answer.
        return true;
    case FRAME_MSG_KEY_DOWN:
        Nudge(*HandleOf(hdr), static_cast<const FrameMsgKey*>(msg)->key);
        return false;
    case FRAME_MSG_FOCUS:
        // Focus changes both the line colour and whether grips are drawn.
        FrameInvalidateContent(hdr.frameId);
        return false;
    case FRAME_MSG_NONCLIENT_STATE:
        OnNonClientState(HandleOf(hdr), *static_cast<const FrameMsgNonClientState*>(msg));
        return false;
    case FRAME_MSG_RECT_CHANGED: {
        const PlaceHandle& handle = *HandleOf(hdr);
        // While waiting, the window's place is the one that counts. Following here would push the
        // handle's old rectangle back onto the window.
        if (!handle.m_waitingForClientPosition)
            Follow(handle, *static_cast<const FrameMsgRectChanged*>(msg));
        return false;
    }
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END: {
        PlaceHandle* const handle = HandleOf(hdr);
        // Place comes before Store. The other way round, Place would end the wait that Store's
        // preference change starts, and the handle would miss the window's new placement.
        Place(handle);
        Store(*handle);
        return false;
    }
    case FRAME_MSG_STEP_BEGIN: {
        PlaceHandle* const handle = HandleOf(hdr);
        // Holds because Wait sets the flag and subscribes in one go.
        ASSERTMSG(handle->m_waitingForClientPosition, "m_waitingForClientPosition");
        Place(handle);
        return false;
    }
    case UI_MSG_PREF_WINDOW_CHANGED:
        OnPrefWindowChanged(HandleOf(hdr), *static_cast<const PrefMsgWindowChanged*>(msg));
        return false;
    case UI_MSG_CUSTOMIZE_CLOSED:
        FrameDestroy(hdr.frameId);
        return false;
    case UI_MSG_PLACEMENT_MODE:
        ASSERTMSG(msg, "msg");
        FrameShow(hdr.frameId, *static_cast<const uint32_t*>(msg) != 0);
        return false;
    default:
        return false;
    }
}

} // namespace

int UiCtlPlaceProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // Answered before Handle, and added with an or so that styles already in the word stay.
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass*>(msg)->styles |= FRAME_STYLE_POPUP;
        return 0;
    }
    if (Handle(hdr, msg))
        return 1;
    return FrameDefProc(hdr, msg, reply);
}
