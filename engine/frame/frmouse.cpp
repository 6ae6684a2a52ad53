// The mouse: hit testing over the draw list, the hovered frame, presses
// held by the frame that got them (implicit capture), drag and drop between
// frames, and ephemeral (popup) frames that a press elsewhere closes.
//
// Every frame that a handler may destroy is looked up again by id after each
// message; the press and drag state of a frame is let go when the frame is
// destroyed or disabled.

#include "engine/frame/frhitint.h"
#include "engine/frame/frint.h"

#include "base/os/core/mem.h"
#include "base/os/osinput.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t KEY_ESC = 9;
// The extra buttons arrive as these keys.
constexpr uint32_t BUTTON_KEY_BASE = 107;
constexpr uint32_t BUTTON_EXTRA_FIRST = 3;
constexpr uint32_t BUTTON_EXTRA_LAST = 4;
// Drag flags: the drop comes with the next press of the drag button.
constexpr uint32_t DRAG_DROP_ON_PRESS = 0x1;

TList<FrameMouseNode> s_buttonList(offsetof(FrameMouseNode, m_buttonLink)); // press order
FrameRecord* s_focus;                                                       // the hovered frame
FrameRecord* s_nonclientFocus;
FrameRecord* s_ephemeral;

FrameRecord* s_dragSource;
FrameRecord* s_dragTarget;
uint32_t s_dragButton;
uint32_t s_dragFlags;
uint32_t s_dragParam;
int32_t s_accept;
const void* s_payload;
void* s_ownedPayload;
uint32_t s_dragSerial; // moves on with every start and end of a drag

FrameMouseEvent s_lastMouseEvent;
bool s_mouseDirty;
// The buttons that hold the mouse locked (moves arrive relative): no frame
// is under a locked mouse.
uint32_t s_lockButtons;
bool s_useHitIndex = true;

template <class T>
T Payload(const EventHdr& hdr, const void* data) {
    T value;
    memset(&value, 0, sizeof(value));
    if (data)
        memcpy(&value, data, hdr.bytes < sizeof(value) ? hdr.bytes : sizeof(value));
    return value;
}

FrameMouseEvent MouseEvent(const EventHdr& hdr, const void* data) {
    static_assert(sizeof(FrameMouseEvent) == sizeof(EventMouseData), "the event's own layout");
    return Payload<FrameMouseEvent>(hdr, data);
}

FrameId IdOf(const FrameRecord* frame) {
    return frame ? frame->msg.m_id : 0;
}

// The frame if it still lives under its id.
FrameRecord* Still(FrameRecord* frame, FrameId id) {
    return frame && IFrameFind(id) == frame ? frame : nullptr;
}

uint32_t ButtonBit(uint32_t button) {
    return button < 32 ? 1u << button : 0;
}

uint32_t ButtonFlag(uint32_t button) {
    switch (button) {
    case 0:
        return FRAME_MOUSE_LEFT;
    case 1:
        return FRAME_MOUSE_MIDDLE;
    default:
        return FRAME_MOUSE_RIGHT;
    }
}

FramePoint ScreenPoint(const FrameMouseEvent& evt) {
    FrameSize screen;
    FrameGetScreenSize(&screen);
    return {evt.x * screen.width, evt.y * screen.height};
}

// The event's position in the frame's client space, or -1..1 across it for
// a frame that asks for normalised positions.
FramePoint ClientPoint(const FrameRecord* frame, const FrameMouseEvent& evt) {
    const FrameRect& client = frame->rect.clientRect;
    const FramePoint screen = ScreenPoint(evt);
    FramePoint point = {screen.x - client.x0, screen.y - client.y0};
    if (frame->styles & FRAME_STYLE_MOUSE_NORMALIZED) {
        const float width = client.x1 - client.x0;
        const float height = client.y1 - client.y0;
        point.x = width > 0 ? 2 * point.x / width - 1 : 0;
        point.y = height > 0 ? 2 * point.y / height - 1 : 0;
    }
    return point;
}

const IFramePartHooks& CursorHooks() {
    return IFramePartGetHooks(FRAME_PART_CURSOR);
}

// The tip of the frame under the mouse shows; a locked mouse shows none.
void SetActiveTip(FrameRecord* frame) {
    if (const auto setActive = IFramePartGetHooks(FRAME_PART_TIP).tipSetActive)
        setActive(s_lockButtons ? nullptr : frame);
}

// The frame counts only while it takes input in its tree.
FrameRecord* Enabled(FrameRecord* frame, FrameId id) {
    frame = Still(frame, id);
    return frame && IFrameIsEnabledInTree(frame) ? frame : nullptr;
}

// ---------------------------------------------------------------------------
// Presses.

// A frame holds one press per button: a press it already holds adds nothing.
void Hold(FrameRecord* frame, uint32_t button) {
    const uint32_t bit = ButtonBit(button);
    if (frame->mouse.m_buttonState & bit)
        return;
    FrameMouseNode* const node = new FrameMouseNode;
    node->button = button;
    node->frame = frame;
    s_buttonList.Link(node);
    frame->mouse.m_dispatchList.Link(node);
    frame->mouse.m_buttonState |= bit;
}

// The press is let go before its release is sent, so that the release
// carries the button state after it.
void LetGo(FrameMouseNode* node) {
    FrameMousePart& part = node->frame->mouse;
    const uint32_t bit = ButtonBit(node->button);
    ASSERT(part.m_buttonState & bit);
    part.m_buttonState &= ~bit;
    delete node;
}

// Every frame that holds a press of a button still held gets the message once.
void SendToHolders(uint32_t msgId, const FrameMouseEvent& evt, FrameRecord* underMouse) {
    ASSERT(evt.buttonState);
    // The holders first: the sends may let presses go and destroy frames.
    TArray<FrameId> holders;
    for (const FrameMouseNode* node = s_buttonList.Head(); node; node = s_buttonList.Next(node)) {
        if (!(evt.buttonState & ButtonBit(node->button)))
            continue;
        const FrameId id = node->frame->msg.m_id;
        bool known = false;
        for (const FrameId holder : holders)
            known = known || holder == id;
        if (!known)
            holders.Add(id);
    }
    const FrameId underId = IdOf(underMouse);
    for (const FrameId id : holders) {
        if (FrameRecord* const frame = IFrameFind(id))
            FrameMouseSend(frame, msgId, evt, id == underId, nullptr);
    }
}

// ---------------------------------------------------------------------------
// The frames that carry a state bit: hovered and drag target.

// Moves the state bit and its message from the current frame to the next.
void FrameMouseSetStateFocus(FrameRecord** currFocus, FrameRecord* nextFocus, uint32_t bit, uint32_t msgId) {
    ASSERT(currFocus);
    ASSERT(currFocus[0] != nextFocus);
    const FrameId nextId = IdOf(nextFocus);
    FrameRecord* const old = *currFocus;
    *currFocus = nullptr;
    if (old) {
        const FrameId oldId = old->msg.m_id;
        IFrameSetState(old, 0, bit, 0);
        if (FrameRecord* const live = IFrameFind(oldId))
            IFrameSend(live, msgId, FrameMsgValue(0), nullptr);
    }
    // The message may have set the pointer again or destroyed the next frame.
    if (old && nextFocus && (*currFocus || !Still(nextFocus, nextId)))
        return;
    *currFocus = nextFocus;
    if (!nextFocus)
        return;
    IFrameSetState(nextFocus, bit, 0, 0);
    if (FrameRecord* const live = IFrameFind(nextId))
        IFrameSend(live, msgId, FrameMsgValue(1), nullptr);
}

void SetHover(FrameRecord* frame) {
    if (frame == s_focus)
        return;
    FrameRecord* const old = s_focus;
    const FrameId oldId = IdOf(old);
    FrameMouseSetStateFocus(&s_focus, frame, FRAME_STATE_MOUSE_OVER, FRAME_MSG_MOUSE_OVER);
    // A frame on its way out is gone for the subscribers.
    const FrameRecord* const oldLive = Still(old, oldId);
    const FrameMsgMouseOverChanged block = {IdOf(s_focus), oldLive && !oldLive->m_tearingDown ? oldId : 0};
    IFrameBroadcast(FRAME_MSG_MOUSE_OVER_CHANGED, &block, nullptr);
    if (const auto changed = CursorHooks().hoverChanged)
        changed(s_focus);
}

void SetDragTarget(FrameRecord* frame) {
    if (frame != s_dragTarget)
        FrameMouseSetStateFocus(&s_dragTarget, frame, FRAME_STATE_DRAG_OVER, FRAME_MSG_DRAG_OVER);
}

void SetNonClientFocus(FrameRecord* frame) {
    if (frame == s_nonclientFocus)
        return;
    FrameRecord* const old = s_nonclientFocus;
    s_nonclientFocus = frame;
    if (old)
        FrameNonClientEndTracking(old);
}

// ---------------------------------------------------------------------------
// Drag and drop.

void SendTarget(uint32_t msgId, const FrameMouseEvent& evt) {
    ASSERT(s_dragTarget);
    const FramePoint point = ClientPoint(s_dragTarget, evt);
    const FrameMsgDragTarget block = {
        point.x, point.y, s_dragParam, s_payload, &s_accept, evt.modifiers, evt.flags & 1,
    };
    IFrameSend(s_dragTarget, msgId, &block, nullptr);
}

FrameMsgDragSource SourceBlock(const FrameMouseEvent& evt) {
    ASSERT(s_dragSource);
    const FramePoint point = ClientPoint(s_dragSource, evt);
    return {point.x, point.y, s_dragParam, s_payload, s_accept, evt.modifiers, evt.flags & 1};
}

// The source hears the accept word; a drag started from that message is a
// new one and keeps its state.
void FrameMouseEndDrag(const FrameMouseEvent& evt) {
    if (!s_dragSource)
        return;
    FrameRecord* const source = s_dragSource;
    const FrameMsgDragSource block = SourceBlock(evt);
    void* const owned = s_ownedPayload;
    s_ownedPayload = nullptr;
    s_payload = nullptr;
    s_dragSource = nullptr;
    const uint32_t serial = ++s_dragSerial;
    IFrameSend(source, FRAME_MSG_DRAG_END, &block, nullptr);
    if (owned)
        MemFree(owned);
    if (serial != s_dragSerial)
        return;
    if (const auto ended = CursorHooks().dragEnded)
        ended();
    SetDragTarget(nullptr);
    s_mouseDirty = true;
}

// Called for every press and release during a drag: true when it dropped.
bool FrameMouseDropTest(const FrameMouseEvent& evt) {
    ASSERT(s_dragSource);
    const bool held = (evt.buttonState & ButtonBit(s_dragButton)) != 0;
    if ((s_dragFlags & DRAG_DROP_ON_PRESS) ? !held : held)
        return false;
    s_accept = 0;
    if (s_dragTarget) {
        SendTarget(FRAME_MSG_DRAG_QUERY, evt);
        if (s_accept && s_dragTarget && s_dragSource)
            SendTarget(FRAME_MSG_DROP, evt);
    }
    FrameMouseEndDrag(evt);
    return true;
}

// ---------------------------------------------------------------------------
// Updates.

void FrameMouseUpdate(const FrameMouseEvent& evt) {
    s_mouseDirty = false;
    uint32_t element = 0;
    if (s_dragSource) {
        FrameRecord* const hit = FrameMouseHitTest(evt, FRAME_MOUSE_DROP, &element);
        const FrameId hitId = IdOf(hit);
        SetActiveTip(hit);
        SetDragTarget(Enabled(hit, hitId));
        s_accept = 0;
        if (s_dragTarget)
            SendTarget(FRAME_MSG_DRAG_QUERY, evt);
        if (s_dragSource) {
            const FrameMsgDragSource block = SourceBlock(evt);
            IFrameSend(s_dragSource, FRAME_MSG_DRAG_MOVE, &block, nullptr);
        }
        return;
    }

    FrameRecord* hit = FrameMouseHitTest(evt, FRAME_MOUSE_HOVER, &element);
    const FrameId hitId = IdOf(hit);
    SetActiveTip(hit);
    hit = Enabled(hit, hitId);
    if (!evt.buttonState) {
        SetNonClientFocus(hit);
        SetHover(element == FRAME_NC_CLIENT ? s_nonclientFocus : nullptr);
        if (s_focus)
            FrameMouseSend(s_focus, FRAME_MSG_MOUSE_MOVE, evt, 1, nullptr);
    } else {
        // The frames holding presses follow the mouse; the hover waits.
        SendToHolders(FRAME_MSG_MOUSE_MOVE, evt, Still(hit, hitId));
    }
    if (s_nonclientFocus) {
        const bool over = Still(hit, hitId) == s_nonclientFocus;
        FrameNonClientOnMove(s_nonclientFocus, evt, over ? element : FRAME_NC_NONE);
    }
}

// The extra buttons are keys to the key dispatch.
void SendButtonKey(const EventHdr& hdr, uint32_t eventId, const FrameMouseEvent& evt) {
    const EventKeyData key = {evt.button + BUTTON_KEY_BASE, 0, evt.modifiers};
    const EventHdr keyHdr = {hdr.flags, eventId, sizeof(key), hdr.stop, nullptr};
    if (eventId == EVENT_KEY_DOWN)
        FrameOnEventKeyDown(keyHdr, &key);
    else
        FrameOnEventKeyUp(keyHdr, &key);
}

bool IsExtraButton(uint32_t button) {
    return button >= BUTTON_EXTRA_FIRST && button <= BUTTON_EXTRA_LAST;
}

// ---------------------------------------------------------------------------
// The mouse part.

void Construct(FrameRecord* frame) {
    frame->mouse.m_frame = frame;
    s_mouseDirty = true;
}

// A new ephemeral frame closes the one before unless it lies inside it:
// nested popups keep their parents.
void FrameMousePartOnCreated(FrameRecord* frame) {
    if (!(frame->styles & FRAME_STYLE_EPHEMERAL))
        return;
    FrameRecord* const previous = s_ephemeral;
    s_ephemeral = frame;
    if (previous && !IFrameIsInside(previous, frame))
        FrameDestroy(previous->msg.m_id);
}

void FrameMouseRelease(FrameRecord* frame) {
    const FrameId id = frame->msg.m_id;
    frame->mouse.ReleaseButtons();
    if (!(frame = IFrameFind(id)))
        return;
    if (frame == s_dragSource) {
        s_accept = 0;
        FrameMouseEndDrag(s_lastMouseEvent);
        if (!(frame = IFrameFind(id)))
            return;
    }
    if (frame == s_dragTarget) {
        SetDragTarget(nullptr);
        if (!(frame = IFrameFind(id)))
            return;
    }
    if (frame == s_focus) {
        SetHover(nullptr);
        if (!(frame = IFrameFind(id)))
            return;
    }
    if (frame == s_nonclientFocus) {
        s_nonclientFocus = nullptr;
        FrameNonClientEndTracking(frame);
    }
}

void FrameMousePartOnStateChange(FrameRecord* frame, uint32_t state, uint32_t changed) {
    const uint32_t old = state ^ changed;
    if (((old & FRAME_STATE_INVISIBLE_MASK) != 0) != ((state & FRAME_STATE_INVISIBLE_MASK) != 0))
        s_mouseDirty = true;
    if (changed & state & FRAME_STATE_DISABLED)
        FrameMouseRelease(frame);
}

void FrameMousePartOnDestroy(FrameRecord* frame) {
    if (frame == s_ephemeral) {
        FrameRecord* parent = IFrameGetParent(frame);
        while (parent && !(parent->styles & FRAME_STYLE_EPHEMERAL))
            parent = IFrameGetParent(parent);
        s_ephemeral = parent;
    }
    FrameMouseRelease(frame);
}

void Destruct(FrameRecord* frame) {
    frame->mouse.Destroy();
    IFrameHitFrameGone(frame);
}

const IFramePartHooks s_hooks = [] {
    IFramePartHooks hooks = {};
    hooks.construct = Construct;
    hooks.attach = FrameMousePartOnCreated;
    hooks.stateChanged = FrameMousePartOnStateChange;
    hooks.teardown = FrameMousePartOnDestroy;
    hooks.destruct = Destruct;
    return hooks;
}();

struct CRegistration {
    CRegistration() { IFramePartSetHooks(FRAME_PART_MOUSE, &s_hooks); }
} s_registration;

namespace Frame {

FrameRecord* FromMouse(const FrameMousePart* part) {
    return part->m_frame;
}

} // namespace Frame

} // namespace

void FrameMousePart::ReleaseButtons() {
    FrameRecord* const frame = m_frame;
    const FrameId id = frame->msg.m_id;
    while (FrameMouseNode* const node = m_dispatchList.Head()) {
        ASSERT(node->frame == Frame::FromMouse(this));
        FrameMouseEvent evt = s_lastMouseEvent;
        evt.button = node->button;
        LetGo(node);
        FrameMouseSend(frame, FRAME_MSG_MOUSE_UP, evt, 0, nullptr);
        // The part goes with its frame.
        if (!IFrameFind(id))
            return;
    }
}

void FrameMousePart::Destroy() {
    ASSERT(!m_dispatchList.Head());
    ASSERT(Frame::FromMouse(this) != s_dragSource);
    ASSERT(Frame::FromMouse(this) != s_dragTarget);
    ASSERT(Frame::FromMouse(this) != s_ephemeral);
    ASSERT(Frame::FromMouse(this) != s_focus);
    ASSERT(Frame::FromMouse(this) != s_nonclientFocus);
    ASSERT(!m_buttonState);
    s_mouseDirty = true;
}

// ---------------------------------------------------------------------------
// Hit testing and sending.

namespace {

// What testing one frame of the draw list came to.
enum class HitStep {
    NEXT, // go on down the list
    STOP, // the walk ends with *hit (which may be none)
};

// Tests one frame of the walk down the draw list of serial. A hit-test
// handler that changed the drawing ends the walk: the list is gone, and the
// hover is tested again at the next drawn step. Frames drawn below a modal
// frame never get the mouse.
HitStep HitTestOne(FrameRecord* frame, uint32_t mask, const FramePoint& point, uint32_t serial,
                   FrameRecord** hit, uint32_t* element) {
    *hit = nullptr;
    if (frame->m_tearingDown)
        return HitStep::NEXT;
    if ((frame->mouse.m_flags & mask) == mask) {
        const FrameId id = frame->msg.m_id;
        const uint32_t result = IFrameRectHitTest(frame, point);
        if (serial != IFrameCacheGetDrawListSerial()) {
            FrameRecord* const live = Still(frame, id);
            if (result && live) {
                *element = result;
                *hit = live;
            }
            return HitStep::STOP;
        }
        if (result) {
            *element = result;
            *hit = frame;
            return HitStep::STOP;
        }
    }
    return (frame->styles & FRAME_STYLE_MODAL) ? HitStep::STOP : HitStep::NEXT;
}

// The plain walk over every drawn frame below the index end, topmost first.
FrameRecord* HitTestWalk(uint32_t end, uint32_t mask, const FramePoint& point, uint32_t* element) {
    const TArray<FrameRecord*>& drawList = IFrameCacheGetDrawList();
    const uint32_t serial = IFrameCacheGetDrawListSerial();
    FrameRecord* hit = nullptr;
    for (uint32_t index = end; index--;) {
        if (HitTestOne(drawList[index], mask, point, serial, &hit, element) == HitStep::STOP)
            return hit;
    }
    return nullptr;
}

// The same walk over the frames whose area holds the point: the frames it
// passes by would answer 0 without a message. Should a handler move frames
// meanwhile, the collected areas may be stale and the plain walk goes on
// from there.
FrameRecord* HitTestIndexed(uint32_t mask, const FramePoint& point, uint32_t* element) {
    TArray<uint32_t> candidates;
    IFrameHitCollect(point, &candidates);
    const TArray<FrameRecord*>& drawList = IFrameCacheGetDrawList();
    const uint32_t serial = IFrameCacheGetDrawListSerial();
    const uint32_t changes = IFrameHitGetChangeCount();
    FrameRecord* hit = nullptr;
    for (const uint32_t index : candidates) {
        if (HitTestOne(drawList[index], mask, point, serial, &hit, element) == HitStep::STOP)
            return hit;
        if (changes != IFrameHitGetChangeCount())
            return HitTestWalk(index, mask, point, element);
    }
    return nullptr;
}

} // namespace

FrameRecord* FrameMouseHitTest(const FrameMouseEvent& evt, uint32_t mask, uint32_t* element) {
    ASSERT(element);
    *element = FRAME_NC_NONE;
    // No absolute position is known (the mouse is locked, or outside).
    if (!std::isfinite(evt.x) || !std::isfinite(evt.y))
        return nullptr;
    const FramePoint point = ScreenPoint(evt);
    if (s_useHitIndex)
        return HitTestIndexed(mask, point, element);
    return HitTestWalk(IFrameCacheGetDrawList().Count(), mask, point, element);
}

void IFrameMouseUseHitIndex(bool use) {
    s_useHitIndex = use;
}

int FrameMouseSend(FrameRecord* frame, uint32_t msgId, const FrameMouseEvent& evt, uint32_t underMouse,
                   void* reply) {
    if (msgId == FRAME_MSG_MOUSE_DOWN)
        Hold(frame, evt.button);
    // The relative move carries its deltas as they are.
    const FramePoint point =
        msgId == FRAME_MSG_MOUSE_MOVE_RELATIVE ? FramePoint{evt.x, evt.y} : ClientPoint(frame, evt);
    const FrameMsgMouse block = {
        evt.button, evt.flags & 1, point.x, point.y, underMouse, frame->mouse.m_buttonState, evt.modifiers,
    };
    const FrameId id = frame->msg.m_id;
    const int result = IFrameSend(frame, msgId, &block, reply);
    if (msgId == FRAME_MSG_MOUSE_DOWN) {
        if (FrameRecord* const live = IFrameFind(id))
            IFrameNotify(live, FRAME_NOTIFY_CLICK, 0, reinterpret_cast<uintptr_t>(&block));
    }
    return result;
}

uint32_t FrameMouseSetFlags(FrameRecord* frame, uint32_t set, uint32_t clear) {
    const uint32_t old = frame->mouse.m_flags;
    frame->mouse.m_flags = set | (old & ~clear);
    // Where the frame can be hit depends on this one.
    if ((old ^ frame->mouse.m_flags) & FRAME_MOUSE_BEYOND_RECT)
        IFrameHitFrameMoved(frame);
    // What the frame takes decides what lies under the mouse.
    s_mouseDirty = true;
    return frame->mouse.m_flags;
}

FrameRecord* FrameMouseGetHover() {
    return s_focus;
}

void FrameMouseBeginDrag(FrameRecord* sourceFrame, uint32_t button, uint32_t flags, uint32_t param,
                         const void* payload, uint32_t payloadBytes) {
    ASSERT(sourceFrame);
    const FrameId sourceId = sourceFrame->msg.m_id;
    if (s_dragSource) {
        s_accept = 0;
        FrameMouseEndDrag(s_lastMouseEvent);
        // The running drag's end message may have destroyed the new source.
        if (!(sourceFrame = Still(sourceFrame, sourceId)))
            return;
    }
    s_dragButton = button;
    s_dragFlags = flags;
    s_dragParam = param;
    s_dragSource = sourceFrame;
    s_accept = -1;
    ++s_dragSerial;
    if (payloadBytes && payload) {
        s_ownedPayload = MEM_ALLOC(payloadBytes);
        memcpy(s_ownedPayload, payload, payloadBytes);
        s_payload = s_ownedPayload;
    } else {
        s_payload = payload;
    }
    if (s_focus != sourceFrame)
        SetHover(sourceFrame);
    // A target under a still mouse is found at once.
    if (s_dragSource)
        FrameMouseUpdate(s_lastMouseEvent);
}

bool FrameMouseEscape(uint32_t key) {
    if (key != KEY_ESC)
        return false;
    if (s_dragSource) {
        s_accept = 0;
        FrameMouseEndDrag(s_lastMouseEvent);
        return true;
    }
    if (s_ephemeral) {
        FrameDestroy(s_ephemeral->msg.m_id);
        return true;
    }
    return false;
}

void FrameMouseUpdateIfDirty() {
    if (s_mouseDirty)
        FrameMouseUpdate(s_lastMouseEvent);
}

void FrameMouseSetDirty() {
    s_mouseDirty = true;
}

// ---------------------------------------------------------------------------
// Event handlers.

void FrameOnEventMouseMove(const EventHdr& hdr, const void* data) {
    const FrameMouseEvent evt = MouseEvent(hdr, data);
    if (const auto moved = CursorHooks().mouseMoved)
        moved(evt);
    FrameMouseUpdate(evt);
    s_lastMouseEvent = evt;
}

void FrameOnEventMouseRelative(const EventHdr& hdr, const void* data) {
    FrameMouseEvent scaled = MouseEvent(hdr, data);
    const FrameMouseEvent* const evt = &scaled;
    FrameSize screen;
    FrameGetScreenSize(&screen);
    scaled.x *= screen.width;
    scaled.y *= screen.height;
    ASSERT(evt->buttonState);
    SendToHolders(FRAME_MSG_MOUSE_MOVE_RELATIVE, *evt, nullptr);
}

void FrameOnEventButtonDown(const EventHdr& hdr, const void* data) {
    const FrameMouseEvent evt = MouseEvent(hdr, data);
    if (IsExtraButton(evt.button)) {
        SendButtonKey(hdr, EVENT_KEY_DOWN, evt);
        return;
    }
    if (evt.button >= BUTTON_EXTRA_FIRST)
        return;
    if (s_dragSource && FrameMouseDropTest(evt))
        return;

    uint32_t element = 0;
    FrameRecord* underMouse = FrameMouseHitTest(evt, ButtonFlag(evt.button), &element);
    const FrameId underId = IdOf(underMouse);
    if (element) {
        ASSERT(underMouse);
        FrameActivatePopup(underId);
        underMouse = Still(underMouse, underId);
    }
    // A press outside the ephemeral frame, its inside and its parent closes it.
    if (s_ephemeral && !(underMouse && (IFrameIsInside(s_ephemeral, underMouse) ||
                                        underMouse == IFrameGetParent(s_ephemeral)))) {
        FrameDestroy(s_ephemeral->msg.m_id);
        underMouse = Still(underMouse, underId);
    }
    // The first press chooses the frame; a press while another button is held
    // goes to the frame that holds it.
    if (evt.buttonState == ButtonBit(evt.button)) {
        SetNonClientFocus(Enabled(underMouse, underId));
        SetHover(element == FRAME_NC_CLIENT ? s_nonclientFocus : nullptr);
    }
    if (s_focus)
        FrameMouseSend(s_focus, FRAME_MSG_MOUSE_DOWN, evt, 1, nullptr);
    if (s_nonclientFocus) {
        const bool over = Still(underMouse, underId) == s_nonclientFocus;
        FrameNonClientOnButtonDown(s_nonclientFocus, evt, over ? element : FRAME_NC_NONE);
    }
}

void FrameOnEventButtonUp(const EventHdr& hdr, const void* data) {
    const FrameMouseEvent evt = MouseEvent(hdr, data);
    s_accept = 0;
    // The lock ends with the release of its buttons, or with the capture lost.
    s_lockButtons &= evt.buttonState;
    if (IsExtraButton(evt.button)) {
        SendButtonKey(hdr, EVENT_KEY_UP, evt);
        return;
    }
    if (evt.button >= BUTTON_EXTRA_FIRST)
        return;
    if (s_dragSource)
        FrameMouseDropTest(evt);

    uint32_t element = 0;
    FrameRecord* const underMouse = FrameMouseHitTest(evt, ButtonFlag(evt.button), &element);
    const FrameId underId = IdOf(underMouse);
    if (s_nonclientFocus) {
        const bool over = underMouse == s_nonclientFocus;
        FrameNonClientOnButtonUp(s_nonclientFocus, evt, over ? element : FRAME_NC_NONE);
    }
    // The release goes straight to each frame that got the press. The list is
    // walked detached, each node put back before its message.
    TList<FrameMouseNode> pending(offsetof(FrameMouseNode, m_buttonLink));
    pending.Splice(&s_buttonList);
    while (FrameMouseNode* const node = pending.Head()) {
        s_buttonList.Link(node);
        if (node->button != evt.button)
            continue;
        FrameRecord* const frame = node->frame;
        LetGo(node);
        FrameMouseSend(frame, FRAME_MSG_MOUSE_UP, evt, frame->msg.m_id == underId, nullptr);
    }
}

void FrameOnEventWheel(const EventHdr& hdr, const void* data) {
    const FrameMouseEvent evt = MouseEvent(hdr, data);
    uint32_t element = 0;
    FrameRecord* const frame = FrameMouseHitTest(evt, FRAME_MOUSE_WHEEL, &element);
    if (frame && IFrameIsEnabledInTree(frame))
        FrameMouseSend(frame, FRAME_MSG_MOUSE_WHEEL, evt, 1, nullptr);
}

void FrameOnEventMouseLeave(const EventHdr&, const void*) {
    SetHover(nullptr);
}

EventHandler IFrameInputHandler(uint32_t eventId) {
    switch (eventId) {
    case EVENT_CHAR:
        return FrameOnEventChar;
    case EVENT_IME_CANDIDATE_CLOSE:
        return FrameOnEventImeCandidateClose;
    case EVENT_IME_CANDIDATE_UPDATE:
        return FrameOnEventImeCandidateUpdate;
    case EVENT_IME_CANDIDATE_OPEN:
        return FrameOnEventImeCandidateOpen;
    case EVENT_IME_CHAR:
        return FrameOnEventImeChar;
    case EVENT_IME_READING:
        return FrameOnEventImeReading;
    case EVENT_IME_READING_CLOSE:
        return FrameOnEventImeReadingClose;
    case EVENT_IME_SELECTION:
        return FrameOnEventImeSelection;
    case EVENT_IME_COMPOSITION:
        return FrameOnEventImeComposition;
    case EVENT_KEY_DOWN:
        return FrameOnEventKeyDown;
    case EVENT_KEY_UP:
        return FrameOnEventKeyUp;
    case EVENT_BUTTON_DOWN:
        return FrameOnEventButtonDown;
    case EVENT_MOUSE_LEAVE:
        return FrameOnEventMouseLeave;
    case EVENT_MOUSE_MOVE:
        return FrameOnEventMouseMove;
    case EVENT_MOUSE_RELATIVE:
        return FrameOnEventMouseRelative;
    case EVENT_BUTTON_UP:
        return FrameOnEventButtonUp;
    case EVENT_WHEEL:
        return FrameOnEventWheel;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Public operations.

uint32_t FrameSetMouseFlags(FrameId frameId, uint32_t set, uint32_t clear) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameResolve(frameId);
    return frame ? FrameMouseSetFlags(frame, set, clear) : 0;
}

FrameId FrameGetMouseFrame() {
    return s_lockButtons ? 0 : IdOf(FrameMouseGetHover());
}

bool FrameIsButtonDown(uint32_t button) {
    return EventIsButtonDown(button);
}

void FrameBeginMouseLock(uint32_t button) {
    EventMouseLock(button);
    if (button < BUTTONS && EventIsButtonDown(button))
        s_lockButtons |= ButtonBit(button);
    // The tip closes with the lock and comes back with the first move after it.
    if (s_lockButtons)
        SetActiveTip(nullptr);
}

void FrameBeginDrag(FrameId sourceFrameId, uint32_t button, uint32_t flags, uint32_t param,
                    const void* payload, uint32_t payloadBytes) {
    ASSERT(sourceFrameId);
    FrameMouseBeginDrag(IFrameGet(sourceFrameId), button, flags, param, payload, payloadBytes);
}

void FrameCancelDrag() {
    if (!s_dragSource)
        return;
    s_accept = 0;
    FrameMouseEndDrag(s_lastMouseEvent);
}
