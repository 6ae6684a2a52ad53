// The handler table: per event id, a list of handlers in descending priority.
//
// A dispatch walks its list with a cursor node linked into it, so handlers may
// register and unregister handlers of the same id, themselves included, while
// it runs: a handler added behind the cursor is called in this dispatch, one
// added ahead of it is not. A dispatch that meets the cursor of an outer
// dispatch of the same id stops there.

#include "engine/event/evtint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

#include <cstddef>

namespace {

constexpr uint32_t MARK_HANDLER = 0;
constexpr uint32_t MARK_CURSOR = 1;

void ICheckHandlerId(uint32_t id, EventHandler handler) {
    ASSERT(id < EVENTS);
    ASSERT(id != EVENT_TIMER);
    ASSERT(handler);
}

} // namespace

void EventRegister(uint32_t id, EventHandler handler, int32_t priority) {
    CEventContext* const context = IEventGetContext();
    ICheckHandlerId(id, handler);
    EventHandlerList& list = context->m_handler[id];

    EventHandlerNode* const node = new EventHandlerNode();
    node->mark = MARK_HANDLER;
    node->priority = priority;
    node->handler = handler;

    EventHandlerNode* before = list.Head();
    while (before && (before->mark != MARK_HANDLER || before->priority >= priority))
        before = list.Next(before);
    // Before the first lower priority, or at the end.
    list.Link(node, LIST_LINK_BEFORE, before);
}

void EventUnregister(uint32_t id, EventHandler handler) {
    CEventContext* const context = IEventGetContext();
    ICheckHandlerId(id, handler);
    EventHandlerList& list = context->m_handler[id];
    for (EventHandlerNode* node = list.Head(); node; node = list.Next(node)) {
        if (node->mark == MARK_HANDLER && node->handler == handler) {
            list.Unlink(node);
            delete node;
            return;
        }
    }
}

void IEventDispatch(CEventContext* context, uint32_t flags, uint32_t id, uint32_t bytes, const void* data,
                    void* param) {
    EventHandlerList(&m_handler)[EVENTS] = context->m_handler;
    ASSERT(id < arrsize(m_handler));
    EventHandlerList& list = m_handler[id];

    uint32_t stop = 0;
    const EventHdr hdr = {flags, id, bytes, &stop, param};

    EventHandlerNode cursor;
    cursor.mark = MARK_CURSOR;
    cursor.priority = 0;
    cursor.handler = nullptr;
    list.Link(&cursor, LIST_LINK_AFTER);

    while (EventHandlerNode* const next = list.Next(&cursor)) {
        list.Link(&cursor, LIST_LINK_AFTER, next);
        // The cursor of a dispatch of this id further up the call stack.
        if (next->mark != MARK_HANDLER)
            break;
        next->handler(hdr, data);
        if (stop)
            break;
    }
    list.Unlink(&cursor);
}

void IEventHandlersFree(CEventContext* context) {
    for (EventHandlerList& list : context->m_handler)
        list.DeleteAll();
}
