// Frame queues. One registry for the program, sorted by descending
// priority, names every queue; the child shown now is one id. A queue's
// children keep their place in line in their caller values, so a queue
// needs no record of its own: finding the next child walks the queues of
// the highest priority that has any queued child, oldest child first.
#include "game/ui/uiframequeue.h"
#include "game/ui/uiframequeueint.h"

#include "game/ui/uimsg.h"

#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"

namespace {

// One registered frame queue. The registry holds an entry from the queue's create message to its
// destroy message.
struct QueueEntry {
    FrameId queue;
    // The complement of the priority: ascending order is descending priority.
    uint32_t inverted;
};

// Sorted by ascending inverted priority, so queues of equal priority stand next to each other.
// FindNext relies on that to know where a priority ends.
TArray<QueueEntry> s_registry;
// 0 means that no child holds the turn. A child that only hides keeps it, so this frame isn't
// necessarily visible.
FrameId s_active;
uint32_t s_sequence;

uint32_t QueueState(FrameId child) {
    return (uint32_t)FrameGetUserData(child);
}

bool IsQueued(FrameId child) {
    return QueueState(child) != UI_FRAME_QUEUE_NOT_QUEUED;
}

// Counts first, then returns: after a reset the first child gets 1. From 0xFFFFFFFE the next step
// would be the not-queued mark, so the counter goes to 0 instead.
uint32_t NextSequence() {
    ++s_sequence;
    if (s_sequence == UI_FRAME_QUEUE_NOT_QUEUED)
        s_sequence = 0;
    return s_sequence;
}

void Register(FrameId queue, uint32_t priority) {
    // The first queue to register starts the shared state afresh, which also drops a sequence
    // number set before it.
    if (!s_registry.Count()) {
        s_sequence = 0;
        s_active = 0;
    }
    // Priority 3 becomes 0xFFFFFFFC and priority 0 becomes 0xFFFFFFFF, so 3 sorts ahead of 0.
    const uint32_t inverted = ~priority;
    // The first entry not below the new one: among equal priorities the
    // queue registered last comes first.
    uint32_t low = 0;
    uint32_t high = s_registry.Count();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (s_registry[middle].inverted < inverted)
            low = middle + 1;
        else
            high = middle;
    }
    s_registry.Insert({queue, inverted}, low);
}

// The registry is sorted by priority, not by frame id, so the entry is found by a linear search.
void Unregister(FrameId queue) {
    uint32_t index = 0;
    while (index < s_registry.Count() && s_registry[index].queue != queue)
        ++index;
    ASSERTMSG(index < s_registry.Count(), "ptr != term");
    s_registry.RemoveAt(index);
}

void BroadcastShown(uint32_t shown) {
    FrameBroadcast(UI_MSG_FRAME_QUEUE_SHOWN, &shown, nullptr);
}

// Takes the first queued child in sibling order without comparing numbers. That is the oldest one
// only because a child queued again is also moved to the end of its siblings.
FrameId FirstQueuedChild(FrameId queue) {
    for (FrameId child = FrameGetRelative(queue, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(queue, FRAME_RELATION_NEXT_CHILD, child)) {
        if (IsQueued(child))
            return child;
    }
    return 0;
}

// The oldest child of the highest priority that has one: a lower priority
// is looked at only while every queue above it is empty.
FrameId FindNext() {
    FrameId candidate = 0;
    for (uint32_t index = 0; index < s_registry.Count(); ++index) {
        // A candidate implies an earlier entry, so index - 1 is in range. With priorities 3, 3, 2
        // and a candidate from the first queue, the second is still compared and the loop stops at
        // the third.
        if (candidate && s_registry[index].inverted != s_registry[index - 1].inverted)
            break;
        const FrameId queue = s_registry[index].queue;
        // A queue on its way out shows nothing more.
        if (FrameIsDestroying(queue))
            continue;
        const FrameId child = FirstQueuedChild(queue);
        // Sequence numbers are shared by all queues, so they decide between queues of equal
        // priority: a child with number 4 goes before one with 7, whichever queue registered
        // first.
        if (child && (!candidate || QueueState(child) < QueueState(candidate)))
            candidate = child;
    }
    return candidate;
}

void Activate(FrameId child) {
    // Set before any message goes out, so a child that asks during its shown message whether it is
    // the shown one gets 1.
    s_active = child;
    FrameShow(child, true);
    FrameSendMsg<UiFrameQueueChildShownMsg>(child);
    BroadcastShown(1);
    // The parent is looked up only after the message and the broadcast, whose handlers may have
    // changed the frame tree.
    const FrameId queue = FrameGetParent(child);
    if (queue && FrameExists(queue)) {
        FrameInvalidateSize(queue);
        FrameInvalidateLayout(queue);
    }
}

void ActivateNext() {
    // Cleared first, so that it stays 0 when nothing waits and the next child queued is shown at
    // once.
    s_active = 0;
    if (const FrameId child = FindNext())
        Activate(child);
}

// Out of line: the child goes to the end of its queue's order.
void Dequeue(FrameId child) {
    FrameSetUserData(child, UI_FRAME_QUEUE_NOT_QUEUED);
    FrameSetOrder(child, FRAME_ORDER_BEFORE, 0);
}

void Hide(FrameId child) {
    FrameShow(child, false);
    BroadcastShown(0);
}

// A waiting child that leaves changes nothing on screen; only the shown child's leaving passes the
// turn on. Callers dequeue first, or FindNext could pick the same child again.
void LeaveActive(FrameId child) {
    if (child == s_active)
        ActivateNext();
}

bool IsOnlyChild(FrameId queue, FrameId child) {
    return FrameGetRelative(queue, FRAME_RELATION_FIRST_CHILD, 0) == child &&
           !FrameGetRelative(queue, FRAME_RELATION_NEXT_CHILD, child);
}

bool IsSiblingQueued(FrameId queue, FrameId child) {
    for (FrameId sibling = FrameGetRelative(queue, FRAME_RELATION_NEXT_CHILD, child); sibling;
         sibling = FrameGetRelative(queue, FRAME_RELATION_NEXT_CHILD, sibling)) {
        if (IsQueued(sibling))
            return true;
    }
    return false;
}

// A new child never displaces the shown one, even from a queue of higher priority; priority counts
// only when the turn passes on. The shown child is told only of newcomers in its own queue.
void Queue(FrameId queue, FrameId child) {
    FrameSetUserData(child, NextSequence());
    if (s_active && FrameGetParent(s_active) == queue)
        FrameSendMsg<UiFrameQueueChildBehindMsg>(s_active);
    if (!s_active)
        Activate(child);
}

void OnNotify(FrameId queue, uint32_t styles, const FrameMsgNotify& notify) {
    const FrameId child = notify.childId;
    switch (notify.notifyId) {
    case FRAME_NOTIFY_DESTROYING:
        Dequeue(child);
        Hide(child);
        LeaveActive(child);
        // The child still counts among the queue's children here, so being the only one means that
        // the queue is about to be empty. A queue already being destroyed is left alone.
        if ((styles & UI_FRAME_QUEUE_STYLE_TRANSIENT) && !FrameIsDestroying(queue) &&
            IsOnlyChild(queue, child))
            FrameDestroy(queue);
        break;
    case UI_FRAME_QUEUE_NOTIFY_DONE:
        Dequeue(child);
        Hide(child);
        LeaveActive(child);
        break;
    // Unlike a child that is done, this one isn't hidden, so it can remain visible while the next
    // child is shown.
    case UI_FRAME_QUEUE_NOTIFY_LEAVE:
        Dequeue(child);
        LeaveActive(child);
        break;
    case UI_FRAME_QUEUE_NOTIFY_HIDE:
        Hide(child);
        break;
    case UI_FRAME_QUEUE_NOTIFY_REQUEUE:
        // A child already in line keeps its number and its place.
        if (child == s_active || IsQueued(child))
            break;
        FrameSetUserData(child, NextSequence());
        FrameSetOrder(child, FRAME_ORDER_BEFORE, 0);
        // Goes through the search rather than showing this child directly, so priority and age
        // still decide.
        if (!s_active)
            ActivateNext();
        break;
    case UI_FRAME_QUEUE_NOTIFY_IS_SHOWN: {
        uint32_t* const isActive = reinterpret_cast<uint32_t*>(notify.data);
        ASSERT(isActive);
        *isActive = child == s_active ? 1 : 0;
        break;
    }
    case UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED: {
        uint32_t* const isSiblingEnqueued = reinterpret_cast<uint32_t*>(notify.data);
        ASSERT(isSiblingEnqueued);
        *isSiblingEnqueued = IsSiblingQueued(queue, child) ? 1 : 0;
        break;
    }
    default:
        break;
    }
}

FrameId AddItem(FrameId queue, const UiPlacementContainerItem& item) {
    const FrameId child = UiPlacementContainerCreateItem(queue, item);
    if (!child)
        return 0;
    FrameShow(child, false);
    // The creation may have marked the child as not queued. It then stays hidden and out of line
    // until it asks to be queued.
    if (IsQueued(child))
        Queue(queue, child);
    return child;
}

void CloseItem(FrameId queue, uint32_t childCode) {
    const FrameId child = FrameGetChild(queue, childCode);
    if (!child)
        return;
    // A child still waiting its turn is hidden, so it is destroyed without being asked. Its
    // destroying notification then takes it out of the queue.
    if (!FrameIsShown(child)) {
        FrameDestroy(child);
        return;
    }
    // A child that left the queue but stayed visible is no longer the queue's to close.
    if (!IsQueued(child))
        return;
    uint32_t close = 1;
    FrameSendMsg<UiFrameQueueChildCloseMsg>(child, &close);
    // A child that refused stays as it was: queued, shown, and the shown one.
    if (!close || !FrameExists(child))
        return;
    Dequeue(child);
    Hide(child);
    LeaveActive(child);
}

// Whether the queue answers the message itself; the placement container
// hears of every message after it all the same.
bool Handle(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameId queue = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = UiPlacementContainerProc;
        return true;
    case FRAME_MSG_CREATE: {
        const UiFrameQueueCreate* const createParam =
            reinterpret_cast<const UiFrameQueueCreate*>(static_cast<const FrameMsgCreate*>(msg)->data);
        ASSERTMSG(createParam, "msg.createParam");
        Register(queue, createParam->priority);
        FrameSetMouseFlags(queue, 0, ~0u);
        return true;
    }
    case FRAME_MSG_DESTROY:
        Unregister(queue);
        return true;
    case FRAME_MSG_NOTIFY:
        OnNotify(queue, hdr.styles, *static_cast<const FrameMsgNotify*>(msg));
        return true;
    case UI_FRAME_QUEUE_MSG_CLEAR:
        FrameDestroyChildren(queue);
        return true;
    case UI_FRAME_QUEUE_MSG_CLOSE_ITEM:
        CloseItem(queue, (uint32_t)FrameMsgGetValue(msg));
        return true;
    case UI_FRAME_QUEUE_MSG_ADD_ITEM: {
        ASSERTMSG(msg, "msg");
        const FrameId child = AddItem(queue, *static_cast<const UiPlacementContainerItem*>(msg));
        if (reply)
            *static_cast<FrameId*>(reply) = child;
        return true;
    }
    case UI_FRAME_QUEUE_MSG_GET_ITEM: {
        FrameId* const childFrame = static_cast<FrameId*>(reply);
        ASSERT(childFrame);
        *childFrame = FrameGetChild(queue, (uint32_t)FrameMsgGetValue(msg));
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// The queue acts first and the default procedure runs afterwards in every case. Its result is
// returned only for messages the queue doesn't handle.
int UiFrameQueueProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const bool handled = Handle(hdr, msg, reply);
    const int passed = FrameDefProc(hdr, msg, reply);
    return handled ? 1 : passed;
}

FrameId UiFrameQueueAddItem(FrameId queue, const UiPlacementContainerItem& item) {
    return FrameAskMsg<UiFrameQueueAddItemMsg>(queue, item);
}

void UiFrameQueueCloseItem(FrameId queue, uint32_t childCode) {
    FrameSendMsg<UiFrameQueueCloseItemMsg>(queue, childCode);
}

FrameId UiFrameQueueGetItem(FrameId queue, uint32_t childCode) {
    return FrameAskMsg<UiFrameQueueGetItemMsg>(queue, childCode);
}

void UiFrameQueueClear(FrameId queue) {
    FrameSendMsg<UiFrameQueueClearMsg>(queue);
}

FrameId UiFrameQueueGetActive() {
    return s_active;
}

uint32_t IUiFrameQueueGetSequence() {
    return s_sequence;
}

// The next child queued gets the number after this one: setting 41 gives it 42.
void IUiFrameQueueSetSequence(uint32_t sequence) {
    s_sequence = sequence;
}
