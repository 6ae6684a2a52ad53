// Frame creation and destruction, state, and margin placement.

#include "engine/frame/frint.h"

#include "base/rtl/core/str.h"

namespace {

// Creates frames, changes their state, destroys them and places them inside margins, calling the
// hooks of the frame parts at each stage. The parts plug in through this table, and fixed lists
// decide which of them are called and in what order. Hooks, notifications and messages may run
// handlers that destroy the frame at hand, so the code keeps its id and looks the record up again
// after such a call. Margin placement stands on top of this and works on a rectangle that
// successive calls use up.
IFramePartHooks s_partHooks[FRAME_PARTS];

// The parts that hear of each step, in the order they hear of it.
constexpr FRAME_PART STATE_PARTS[] = {FRAME_PART_CACHE, FRAME_PART_CONTENT, FRAME_PART_KEY, FRAME_PART_MOUSE,
                                      FRAME_PART_TEXT};
// A hook is called only for the parts in the list of its stage: one set for a part that is missing
// there is never reached from this file.
constexpr FRAME_PART CONSTRUCT_PARTS[] = {FRAME_PART_CACHE, FRAME_PART_CONTENT, FRAME_PART_CURSOR,
                                          FRAME_PART_FORM,  FRAME_PART_KEY,     FRAME_PART_MOUSE,
                                          FRAME_PART_TEXT,  FRAME_PART_TIMER,   FRAME_PART_TIP};
constexpr FRAME_PART ATTACH_PARTS[] = {FRAME_PART_CONTENT, FRAME_PART_KEY, FRAME_PART_MOUSE};
// FRAME_PART_NONCLIENT is left out because DestroyFrame tears it down on its own, after the
// frame's rectangle is gone.
constexpr FRAME_PART TEARDOWN_PARTS[] = {FRAME_PART_KEY, FRAME_PART_MOUSE, FRAME_PART_TEXT, FRAME_PART_TIP,
                                         FRAME_PART_TIMER};

// Takes the hook as a pointer to member, so one loop serves construct, attach and teardown. It
// does not look the frame up between parts, so a hook called through here must leave the record
// alive.
template <size_t N>
void CallParts(const FRAME_PART (&parts)[N], void (*IFramePartHooks::*hook)(FrameRecord*),
               FrameRecord* frame) {
    for (const FRAME_PART part : parts) {
        if (const auto call = s_partHooks[part].*hook)
            call(frame);
    }
}

void CallPart(FRAME_PART part, void (*IFramePartHooks::*hook)(FrameRecord*), FrameRecord* frame) {
    if (const auto call = s_partHooks[part].*hook)
        call(frame);
}

// Builds the record from the inside out: messages, rectangle and relation first, the parts'
// construct hooks last, so that these find the rest in place. The record is not yet
// FRAME_STATE_CREATED; the caller sets that when it has finished.
FrameRecord* NewRecord(FrameRecord* parent, uint32_t styles, uint32_t childCode,
                       const char16_t controlName[]) {
    FrameRecord* const frame = new FrameRecord;
    frame->styles = styles;
    IFrameMsgConstruct(frame, childCode);
    IFrameRectConstruct(frame);
    // A name hash of 0 stands for a frame without a control name.
    frame->relation.Construct(frame, parent ? &parent->relation : nullptr, childCode,
                              controlName ? StrHashI(controlName) : 0);
    CallParts(CONSTRUCT_PARTS, &IFramePartHooks::construct, frame);
    return frame;
}

// Destroys in stages: mark and notify, destroy the children, remove the popup, then take down
// classes, parts and record. Handlers run in the early stages and may destroy this same frame, so
// each of them ends with a lookup by id and a return if the frame is gone.
void DestroyFrame(FrameRecord* frame) {
    ASSERT(frame->state.Test(FRAME_STATE_CREATED));
    // A class handler of a frame whose chain is going may not start over.
    if (frame->m_tearingDown)
        return;
    const FrameId id = frame->msg.m_id;
    // A handler of the notification may call for the destruction again. The nested call skips the
    // second notification but does the rest, and the outer one then finds no frame and returns.
    const bool wasDestroying = frame->state.Test(FRAME_STATE_DESTROYING);
    IFrameSetState(frame, FRAME_STATE_DESTROYING, 0, 0);
    if (!wasDestroying)
        IFrameNotify(frame, FRAME_NOTIFY_DESTROYING, 0, 0);
    if (!(frame = IFrameFind(id)))
        return;

    // Children go last-created first, before their parent's classes hear of it.
    while (FrameRecord* const child = IFrameLastChild(frame)) {
        // A child whose classes are being destroyed cannot go now: it is the
        // one whose handler asked for this, and its parent must outlive it.
        if (child->m_tearingDown)
            return;
        // Any handler run by the child may have destroyed this frame too, hence the lookup. The
        // loop asks for the last child afresh each time, as handlers can also add or remove
        // children.
        DestroyFrame(child);
        if (!(frame = IFrameFind(id)))
            return;
    }

    IFramePopupRemove(frame);
    if (!(frame = IFrameFind(id)))
        return;

    // From here a nested call for this frame returns at once, so the pointer stays good without
    // further lookups.
    frame->m_tearingDown = true;
    IFrameMsgDestroyClasses(frame);
    // Runs while the relation and the rectangle still exist, so the hooks can still use them; the
    // two are destructed right after.
    CallParts(TEARDOWN_PARTS, &IFramePartHooks::teardown, frame);
    frame->relation.Destruct();
    IFrameRectDestruct(frame);
    CallPart(FRAME_PART_NONCLIENT, &IFramePartHooks::teardown, frame);
    IFrameMsgDestruct(frame);

    // The second round releases what the parts hold, in a fixed order with the layout in between.
    // FRAME_PART_CACHE, the first to be constructed, goes last.
    CallPart(FRAME_PART_MOUSE, &IFramePartHooks::destruct, frame);
    CallPart(FRAME_PART_TIP, &IFramePartHooks::destruct, frame);
    IFrameLayoutDestroy(frame);
    CallPart(FRAME_PART_KEY, &IFramePartHooks::destruct, frame);
    CallPart(FRAME_PART_CURSOR, &IFramePartHooks::destruct, frame);
    CallPart(FRAME_PART_CONTENT, &IFramePartHooks::destruct, frame);
    CallPart(FRAME_PART_CACHE, &IFramePartHooks::destruct, frame);
    // Gives the record away; frame must not be used after this.
    IFrameRetireRecord(frame);
}

// Shows or enables: the bit is set while the frame is hidden or disabled.
int ChangeClearedBit(FrameId frameId, uint32_t bit, uint32_t msgId, bool on) {
    ASSERT(frameId);
    FrameRecord* frame = IFrameGet(frameId);
    // Nothing changes if the frame is already as asked: no part and no handler hears of it, and
    // the wanted state is returned, 1 for showing a frame that is shown.
    if (on == !frame->state.Test(bit))
        return on;
    // A toggle is enough, since the test above has proved that the bit holds the opposite value.
    // The parts hear of the change here, before the frame gets its message.
    IFrameSetState(frame, 0, 0, bit);
    frame = IFrameFind(frameId);
    // The result is the handler's answer, or 0 if a part's reaction destroyed the frame.
    return frame ? IFrameSend(frame, msgId, FrameMsgValue(on ? 1 : 0), nullptr) : 0;
}

// Unlike ChangeClearedBit, sends the frame no message and does not test for a change: the parts
// are called even when the bit already had this value, with a changed mask of 0.
void SetStateBit(FrameId frameId, uint32_t bit, bool set) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    IFrameSetState(frame, set ? bit : 0, set ? 0 : bit, 0);
}

// A frame that is gone answers as hidden, disabled, unfocused and not hovered.
bool TestState(FrameId frameId, uint32_t bit, bool gone) {
    ASSERT(frameId);
    const FrameRecord* const frame = IFrameResolve(frameId);
    return frame ? frame->state.Test(bit) : gone;
}

// ---------------------------------------------------------------------------
// Margins.

constexpr uint32_t EDGE_FLAGS = FRAME_MARGIN_EDGES;

// Moves each flagged edge inward by distance and stops it at the opposite edge, so a valid
// rectangle cannot turn inside out. On x from 0 to 100, a left shrink of 30 gives 30 to 100 and
// one of 120 gives 100 to 100. With both sides flagged, the left goes first: 60 each moves x0 to
// 60, and x1 stops there too. The bottom edge is y0, so y grows upward.
void Shrink(float distance, uint32_t marginsFlags, FrameRect* margins) {
    if (marginsFlags & FRAME_MARGIN_BOTTOM)
        margins->y0 = margins->y0 + distance < margins->y1 ? margins->y0 + distance : margins->y1;
    if (marginsFlags & FRAME_MARGIN_LEFT)
        margins->x0 = margins->x0 + distance < margins->x1 ? margins->x0 + distance : margins->x1;
    if (marginsFlags & FRAME_MARGIN_RIGHT)
        margins->x1 = margins->x1 - distance > margins->x0 ? margins->x1 - distance : margins->x0;
    if (marginsFlags & FRAME_MARGIN_TOP)
        margins->y1 = margins->y1 - distance > margins->y0 ? margins->y1 - distance : margins->y0;
}

// The first rule that applies wins: fill, exact value, upper limit, lower limit, measured size.
// All three inputs share param, so with both limits given only the upper one counts. For a param
// of 80 and a measured 100, the upper limit gives 80 and the lower one 100.
float SizeComponent(bool fill, float fillValue, uint32_t inputMask, uint32_t given, uint32_t atMost,
                    uint32_t atLeast, float param, float measured) {
    if (fill)
        return fillValue;
    if (inputMask & given)
        return param;
    if (inputMask & atMost)
        return param < measured ? param : measured;
    if (inputMask & atLeast)
        return param > measured ? param : measured;
    return measured;
}

} // namespace

// ---------------------------------------------------------------------------
// Part hooks.

void IFramePartSetHooks(FRAME_PART part, const IFramePartHooks* hooks) {
    ASSERT(part < FRAME_PARTS);
    // Copies the table, so the caller's need not live on. Null puts back the empty table the part
    // started with.
    s_partHooks[part] = hooks ? *hooks : IFramePartHooks{};
}

const IFramePartHooks& IFramePartGetHooks(FRAME_PART part) {
    ASSERT(part < FRAME_PARTS);
    return s_partHooks[part];
}

// ---------------------------------------------------------------------------
// Records.

FrameRecord::FrameRecord()
    : layout(64), rect{}, state{FRAME_STATE_INTERFACE}, styles(0), userData(0), m_tearingDown(false) {}

// Clears first, then sets, then toggles, so a bit in both set and clear ends up set. From 0101,
// clear 0001, set 0010 and toggle 0100 give 0010, and the parts receive 0111 as the changed bits.
void IFrameSetState(FrameRecord* frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    const uint32_t oldState = frame->state.m_bits;
    const uint32_t newState = ((oldState & ~clear) | set) ^ toggle;
    // Stored before the hooks run, so a part that reads the frame sees the new state.
    frame->state.m_bits = newState;
    const FrameId id = frame->msg.m_id;
    for (const FRAME_PART part : STATE_PARTS) {
        const auto changed = s_partHooks[part].stateChanged;
        if (!changed)
            continue;
        // A part may send messages, and a handler may destroy the frame.
        if (!IFrameFind(id))
            return;
        // Passes the values computed above, even if an earlier part's hook has changed the state
        // again meanwhile.
        changed(frame, newState, oldState ^ newState);
    }
}

// The root gets no classes, no attach hooks and no creation messages. It must exist before the
// first FrameCreate, which uses it as the parent for a parentId of 0 and reads the parent's id.
FrameId IFrameCreateRoot() {
    FrameRecord* const root = NewRecord(nullptr, 0, 0, nullptr);
    IFrameSetState(root, FRAME_STATE_CREATED, 0, 0);
    return root->msg.m_id;
}

// ---------------------------------------------------------------------------
// Lifetime.

FrameId FrameCreate(FrameId parentId, uint32_t styles, uint32_t childCode, FrameProc frameProc,
                    uintptr_t createParam, const char16_t controlName[]) {
    FrameRecord* const parent = parentId ? IFrameGet(parentId) : IFrameGetRoot();
    FrameRecord* const frame = NewRecord(parent, styles, childCode, controlName);
    const FrameId id = frame->msg.m_id;

    // Filled while the class chain is built and handed to IFrameMsgCreateClasses below.
    TArray<uintptr_t> datas;
    IFrameMsgBuildChain(frame, parent->msg.m_id, frameProc, createParam, &datas);

    CallParts(ATTACH_PARTS, &IFramePartHooks::attach, frame);
    IFrameRectAttach(frame);
    IFramePopupRegister(frame);
    // Directly: the parts learn of these with the next state change.
    if (frame->styles & FRAME_STYLE_HIDDEN)
        frame->state.m_bits |= FRAME_STATE_HIDDEN;
    if (frame->styles & FRAME_STYLE_DISABLED)
        frame->state.m_bits |= FRAME_STATE_DISABLED;

    // The classes are created before FRAME_STATE_CREATED is set, so their create handlers must not
    // destroy the frame: DestroyFrame asserts that state.
    IFrameMsgCreateClasses(frame, datas);
    // The hidden and disabled bits written above are already part of the old state here. The parts
    // find them in the new state but not among the changed bits.
    IFrameSetState(frame, FRAME_STATE_CREATED, 0, 0);

    // From here on any handler may destroy the frame.
    if (FrameRecord* const created = IFrameFind(id))
        IFrameNotify(created, FRAME_NOTIFY_CREATED, 0, 0);
    if (FrameRecord* const created = IFrameFind(id))
        IFrameSend(created, FRAME_MSG_CREATED, nullptr, nullptr);
    // The id is returned even if a handler has already destroyed the frame; FrameExists tells.
    return id;
}

// An id whose frame is already gone is ignored.
void FrameDestroy(FrameId frameId) {
    ASSERT(frameId);
    if (FrameRecord* const frame = IFrameFind(frameId))
        DestroyFrame(frame);
}

void FrameDestroyChildren(FrameId frameId) {
    ASSERT(frameId);
    while (FrameRecord* const frame = IFrameFind(frameId)) {
        FrameRecord* const child = IFrameLastChild(frame);
        // Without this test the loop would never end, because DestroyFrame returns at once for a
        // child that is being torn down and the child would stay the last one.
        if (!child || child->m_tearingDown)
            return;
        DestroyFrame(child);
    }
}

// Asks twice before it destroys: the frame itself through the query message, then the listeners of
// the close notification, which get the address of the same reply. A nonzero reply from either
// keeps the frame open.
void FrameClose(FrameId frameId) {
    ASSERT(frameId);
    uint32_t reply = 0;
    IFrameSend(IFrameGet(frameId), FRAME_MSG_CLOSE_QUERY, nullptr, &reply);
    if (!IFrameFind(frameId) || reply)
        return;
    IFrameNotify(IFrameFind(frameId), FRAME_NOTIFY_CLOSE, 0, reinterpret_cast<uintptr_t>(&reply));
    // A handler may have destroyed the frame itself, so it is looked up once more.
    if (FrameRecord* const frame = IFrameFind(frameId); frame && !reply)
        DestroyFrame(frame);
}

void FrameValidate(FrameId frameId) {
    ASSERT(frameId);
    IFrameGet(frameId);
}

FrameRecord* FrameLookup(FrameId frameId) {
    ASSERT(frameId);
    return IFrameGet(frameId);
}

bool FrameExists(FrameId frameId) {
    return IFrameFind(frameId) != nullptr;
}

uint32_t IFrameGetClassCount(FrameId frameId) {
    const FrameRecord* const frame = IFrameFind(frameId);
    return frame ? frame->msg.m_classes.Count() : 0;
}

// Uses the record unchecked, as the other accessors built on IFrameGet do, so the id must name a
// live frame. Ask FrameExists first where it may be gone.
FrameRect IFrameGetOuterRect(FrameId frameId) {
    return IFrameGet(frameId)->rect.outerRect;
}

FrameRect IFrameGetClientRect(FrameId frameId) {
    return IFrameGet(frameId)->rect.clientRect;
}

uintptr_t FrameGetUserData(FrameId frameId) {
    ASSERT(frameId);
    return IFrameGet(frameId)->userData;
}

void FrameSetUserData(FrameId frameId, uintptr_t value) {
    ASSERT(frameId);
    IFrameGet(frameId)->userData = value;
}

// Returns the matching bits, not a bool: with several styles in the mask, nonzero means at least
// one of them is set. A frame that is gone gives 0.
uint32_t FrameTestStyles(FrameId frameId, uint32_t styleMask) {
    ASSERT(frameId);
    const FrameRecord* const frame = IFrameResolve(frameId);
    return frame ? frame->styles & styleMask : 0;
}

// ---------------------------------------------------------------------------
// State.

int FrameShow(FrameId frameId, bool show) {
    return ChangeClearedBit(frameId, FRAME_STATE_HIDDEN, FRAME_MSG_SHOW, show);
}

int FrameEnable(FrameId frameId, bool enable) {
    return ChangeClearedBit(frameId, FRAME_STATE_DISABLED, FRAME_MSG_ENABLE, enable);
}

// Looks at the frame's own bit alone: a shown frame under a hidden parent still answers true.
// FrameIsVisible takes the ancestors into account.
bool FrameIsShown(FrameId frameId) {
    return !TestState(frameId, FRAME_STATE_HIDDEN, true);
}

bool FrameIsEnabled(FrameId frameId) {
    return !TestState(frameId, FRAME_STATE_DISABLED, true);
}

bool FrameHasFocus(FrameId frameId) {
    return TestState(frameId, FRAME_STATE_FOCUS, false);
}

bool FrameIsMouseOver(FrameId frameId) {
    return TestState(frameId, FRAME_STATE_MOUSE_OVER, false);
}

uint32_t FrameIsDestroying(FrameId frameId) {
    ASSERT(frameId);
    // A frame that is gone is past destroying.
    const FrameRecord* const frame = IFrameResolve(frameId);
    return frame ? frame->state.m_bits & FRAME_STATE_DESTROYING : FRAME_STATE_DESTROYING;
}

// Tests the frame and then each ancestor up to the root. Null gives true, so FrameIsVisible has to
// rule out a missing frame itself.
bool IFrameIsVisible(const FrameRecord* frame) {
    for (; frame; frame = IFrameGetParent(frame)) {
        if (frame->state.Test(FRAME_STATE_INVISIBLE_MASK))
            return false;
    }
    return true;
}

// The frame's own disabled bit is tested before the popup exit, so a disabled popup disables what
// it contains, while a disabled owner of the popup does not.
bool IFrameIsEnabledInTree(const FrameRecord* frame) {
    for (; frame; frame = IFrameGetParent(frame)) {
        if (frame->state.Test(FRAME_STATE_DISABLED))
            return false;
        // A popup or an overlay is not disabled with the frame it belongs to.
        if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            return true;
    }
    return true;
}

// A frame counts as inside itself.
bool IFrameIsInside(const FrameRecord* ancestor, const FrameRecord* frame) {
    for (; frame; frame = IFrameGetParent(frame)) {
        if (frame == ancestor)
            return true;
    }
    return false;
}

bool FrameIsVisible(FrameId frameId) {
    ASSERT(frameId);
    const FrameRecord* const frame = IFrameResolve(frameId);
    return frame && IFrameIsVisible(frame);
}

bool FrameIsEnabledInTree(FrameId frameId) {
    ASSERT(frameId);
    const FrameRecord* const frame = IFrameResolve(frameId);
    return frame && IFrameIsEnabledInTree(frame);
}

// New frames start with this bit set, from the FrameRecord constructor.
void FrameSetHideWithInterface(FrameId frameId, bool flag) {
    SetStateBit(frameId, FRAME_STATE_INTERFACE, flag);
}

// The state bit means the opposite of the argument: it is set while draw messages are off.
void FrameEnableDrawMessage(FrameId frameId, bool enable) {
    SetStateBit(frameId, FRAME_STATE_NO_DRAW_MSG, !enable);
}

void FrameSetOwnOpacity(FrameId frameId, bool flag) {
    SetStateBit(frameId, FRAME_STATE_OWN_OPACITY, flag);
}

// ---------------------------------------------------------------------------
// Margin placement.

void FrameMarginsCompute(FrameId frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params,
                         bool place) {
    // Works out a size for each axis, measuring the frame only if needed, then the position in the
    // margins, and places the frame if asked. Last it takes the used space off the margins and
    // reports the result in params.
    ASSERT(frameId);
    ASSERT(margins);
    ASSERT(MathRectIsValid(*margins));
    // Lets the rest read and write params without null checks; the results are then dropped.
    FrameMarginsParams none = {};
    if (!params)
        params = &none;
    ASSERT(params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST);

    const uint32_t mask = params->inputMask;
    // Size and position are derived from this copy; the caller's rectangle changes only at the
    // end.
    const FrameRect m = *margins;
    // Only an exact input replaces the available size; the upper and lower limits are applied
    // after measuring.
    const FrameSize avail = {
        (mask & FrameMarginsParams::INPUT_WIDTH) ? params->width : m.x1 - m.x0,
        (mask & FrameMarginsParams::INPUT_HEIGHT) ? params->height : m.y1 - m.y0,
    };
    const bool widthFixed = (flags & FRAME_MARGIN_FILL_WIDTH) || (mask & FrameMarginsParams::INPUT_WIDTH);
    const bool heightFixed = (flags & FRAME_MARGIN_FILL_HEIGHT) || (mask & FrameMarginsParams::INPUT_HEIGHT);
    FrameSize measured = {0, 0};
    // Measuring runs handlers, so it is skipped when both axes are already decided. If only one
    // is, the measured value of that axis goes unused.
    if (!widthFixed || !heightFixed)
        measured = IFrameRectMeasure(IFrameGet(frameId), avail);

    const FrameSize size = {
        SizeComponent(flags & FRAME_MARGIN_FILL_WIDTH, m.x1 - m.x0, mask, FrameMarginsParams::INPUT_WIDTH,
                      FrameMarginsParams::INPUT_WIDTH_MAX, FrameMarginsParams::INPUT_WIDTH_MIN, params->width,
                      measured.width),
        SizeComponent(flags & FRAME_MARGIN_FILL_HEIGHT, m.y1 - m.y0, mask, FrameMarginsParams::INPUT_HEIGHT,
                      FrameMarginsParams::INPUT_HEIGHT_MAX, FrameMarginsParams::INPUT_HEIGHT_MIN,
                      params->height, measured.height),
    };

    // On each axis the near edge or a fill wins over the far edge, and that over centering. For
    // margins from 10 to 110 and a width of 40, left gives 10, right 70 and center 40. An axis
    // without any placement flag is fatal.
    FramePoint pos = {0, 0};
    if (flags & (FRAME_MARGIN_LEFT | FRAME_MARGIN_FILL_WIDTH))
        pos.x = m.x0;
    else if (flags & FRAME_MARGIN_RIGHT)
        pos.x = m.x1 - size.width;
    else if (flags & FRAME_MARGIN_CENTER)
        pos.x = m.x0 + 0.5f * (m.x1 - m.x0 - size.width);
    else
        FATAL("No horizontal placement flags were specified.");
    if (flags & (FRAME_MARGIN_BOTTOM | FRAME_MARGIN_FILL_HEIGHT))
        pos.y = m.y0;
    else if (flags & FRAME_MARGIN_TOP)
        pos.y = m.y1 - size.height;
    else if (flags & FRAME_MARGIN_CENTER)
        pos.y = m.y0 + 0.5f * (m.y1 - m.y0 - size.height);
    else
        FATAL("No vertical placement flags were specified.");

    // Measuring runs the frame's handlers, which may have destroyed it.
    if (place && FrameExists(frameId))
        FrameSetRect(frameId, pos, size);

    // A filled axis has nothing left, so both edges meet in the middle: 10 to 110 becomes 60 to
    // 60. Otherwise the edges named in flags move in by the size; a frame that is only centered
    // passes no edge and leaves the margins as they are.
    if (flags & FRAME_MARGIN_CONSUME_X) {
        if (flags & FRAME_MARGIN_FILL_WIDTH)
            margins->x0 = margins->x1 = (margins->x0 + margins->x1) / 2;
        else
            Shrink(size.width, flags & (FRAME_MARGIN_LEFT | FRAME_MARGIN_RIGHT), margins);
    }
    if (flags & FRAME_MARGIN_CONSUME_Y) {
        if (flags & FRAME_MARGIN_FILL_HEIGHT)
            margins->y0 = margins->y1 = (margins->y0 + margins->y1) / 2;
        else
            Shrink(size.height, flags & (FRAME_MARGIN_BOTTOM | FRAME_MARGIN_TOP), margins);
    }
    params->outPos = pos;
    params->outSize = size;
}

void FramePlaceInMargins(FrameId frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params) {
    ASSERT(margins);
    FrameMarginsCompute(frameId, flags, margins, params, true);
}

// Computes without moving the frame and adds the result to the space occupied so far. Sizes add up
// along a consumed axis and the largest counts on the other: consuming y, frames of 80 by 20 and
// 100 by 30 occupy 100 by 50, starting from zero.
void FrameMarginsPlace(FrameId frameId, uint32_t flags, FrameRect* margins, FrameSize* occupiedDims,
                       FrameMarginsParams* params) {
    ASSERT(margins);
    ASSERT(occupiedDims);
    FrameMarginsParams none = {};
    // The size is read back from params after the call, so a local one is needed here too when the
    // caller passes null.
    if (!params)
        params = &none;
    FrameMarginsCompute(frameId, flags, margins, params, false);
    const FrameSize& size = params->outSize;
    if (flags & FRAME_MARGIN_CONSUME_X)
        occupiedDims->width += size.width;
    else if (size.width > occupiedDims->width)
        occupiedDims->width = size.width;
    if (flags & FRAME_MARGIN_CONSUME_Y)
        occupiedDims->height += size.height;
    else if (size.height > occupiedDims->height)
        occupiedDims->height = size.height;
}

void FrameMarginsShrink(float distance, uint32_t marginsFlags, FrameRect* margins) {
    ASSERT(margins);
    // At least one edge must be named, as Shrink would otherwise do nothing.
    ASSERT(marginsFlags & EDGE_FLAGS);
    Shrink(distance, marginsFlags, margins);
}

void FrameMarginsAddOccupied(float distance, uint32_t marginsFlags, FrameRect* margins,
                             FrameSize* occupiedDims) {
    ASSERT(margins);
    ASSERT(occupiedDims);
    const FrameRect before = *margins;
    Shrink(distance, marginsFlags, margins);
    // Adds what the edges really moved, not distance: taking 80 off the bottom of margins 50 high
    // adds 50. With opposite edges flagged, both moves count.
    occupiedDims->width += (before.x1 - margins->x1) + (margins->x0 - before.x0);
    occupiedDims->height += (before.y1 - margins->y1) + (margins->y0 - before.y0);
}
