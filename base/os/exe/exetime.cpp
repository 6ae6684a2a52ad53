// The workers' clocks, on the high-resolution counter.

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"

#include <atomic>
#include <ctime>

namespace {

uint64_t IExeSystemCounter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * EXE_COUNTER_FREQUENCY + (uint64_t)now.tv_nsec;
}

std::atomic<uint64_t (*)()> s_getCounter{IExeSystemCounter};

// Milliseconds of counter ticks, in 64 bits without overflowing the product.
uint64_t IExeCounterToMs(uint64_t ticks, uint64_t frequency) {
    return ticks / frequency * 1000u + ticks % frequency * 1000u / frequency;
}

} // namespace

void IExeSetCounterSource(uint64_t (*getCounter)()) {
    s_getCounter.store(getCounter ? getCounter : IExeSystemCounter);
}

void IExeWorkerClockInit(ExeWorkerClock* clock) {
    clock->frequency = EXE_COUNTER_FREQUENCY;
    clock->baseCounter = s_getCounter.load()();
    clock->baseMs = ExeTimeGetMs();
    clock->lastMs = clock->baseMs;
}

// The counter is fine-grained but may jump (a suspended machine, a counter
// that differs between processors); the millisecond clock is coarse but
// steady. While the two agree within 100 ms the counter is used; otherwise
// the clock rebases on the coarse value without ever going back.
uint32_t IExeWorkerClockRead(ExeWorkerClock* clock) {
    const uint64_t counter = s_getCounter.load()();
    const uint32_t coarse = ExeTimeGetMs();
    const uint32_t elapsed = (uint32_t)IExeCounterToMs(counter - clock->baseCounter, clock->frequency);
    const uint32_t drift = coarse - clock->baseMs;

    // A counter below its base has run backwards: never an agreement.
    const bool agree = counter >= clock->baseCounter && (elapsed - drift <= 100 || drift - elapsed <= 100);
    if (agree) {
        const uint32_t value = clock->baseMs + elapsed;
        clock->lastMs = value;
        // Moving the base keeps the counter's span short.
        if (elapsed > 1000 && drift > 1000) {
            clock->baseCounter += clock->frequency;
            clock->baseMs += 1000;
        }
        return value;
    }

    const uint32_t value = clock->lastMs - coarse < 0x7FFFFFFF ? clock->lastMs : coarse;
    clock->baseCounter = counter;
    clock->baseMs = value;
    clock->lastMs = value;
    return value;
}
