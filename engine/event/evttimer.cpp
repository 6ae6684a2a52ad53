// Event timers: one-shot calls at the step end of the context that created
// them, against that context's clock.

#include "engine/event/evtint.h"

#include "base/os/core/err.h"

#include <cmath>

namespace {

// Every timer call gets this header; its handler cannot stop anything.
const EventHdr s_timerHdr = {0, EVENT_TIMER, sizeof(EventTimerData), nullptr, nullptr};

// seconds x 1,000 truncated toward zero. Due times compare by the sign of
// their 32-bit difference, with the clock and with each other in the timer
// queue, so delays are held within a quarter of the range either way (about
// twelve days); beyond that, or not a number, a delay has no meaning.
constexpr int32_t DELAY_LIMIT_MS = 0x3FFFFF80; // exact as a float

uint32_t IDelayMs(float seconds) {
    const float ms = seconds * 1000.0f;
    if (std::isnan(ms))
        return 0;
    if (ms >= (float)DELAY_LIMIT_MS)
        return (uint32_t)DELAY_LIMIT_MS;
    if (ms <= -(float)DELAY_LIMIT_MS)
        return (uint32_t)-DELAY_LIMIT_MS;
    return (uint32_t)(int32_t)ms;
}

} // namespace

void EventTimerCreate(float seconds, EventHandler handler, uintptr_t param) {
    CEventContext* const context = IEventGetContext();
    ASSERT(handler);
    CEventTimer* const timer = new CEventTimer();
    timer->handler = handler;
    timer->param = param;
    timer->start = context->m_contextTime;
    timer->due.SetPriority(timer->start + IDelayMs(seconds));
    context->m_timers.Insert(timer);
}

void EventTimerDelete(EventHandler handler, uintptr_t param) {
    CEventContext* const context = IEventGetContext();
    EventTimerQueue& timers = context->m_timers;
    for (uint32_t index = 0; index < timers.Count(); ++index) {
        CEventTimer* const timer = timers.At(index);
        if (timer->handler == handler && timer->param == param) {
            timers.Remove(timer);
            delete timer;
            return;
        }
    }
}

void IEventTimersRun(CEventContext* context, uint32_t now) {
    EventTimerQueue& timers = context->m_timers;
    while (CEventTimer* const top = timers.Top()) {
        if ((int32_t)(top->due.Priority() - now) > 0)
            break;
        const uint32_t elapsed = now - top->start;
        const EventTimerData data = {top->param, (float)elapsed / 1000.0f, (float)elapsed};
        const EventHandler handler = top->handler;
        timers.Remove(top);
        delete top;
        ASSERT(handler);
        // A handler may create timers; one due at once fires in this loop.
        handler(s_timerHdr, &data);
    }
}

void IEventTimersFree(CEventContext* context) {
    EventTimerQueue& timers = context->m_timers;
    while (CEventTimer* const top = timers.Pop())
        delete top;
    timers.Clear();
}
