// The executive's clocks.

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"

#include <atomic>
#include <ctime>

namespace {

// 100-ns units from 1601-01-01 to 1970-01-01.
constexpr uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ull;

uint32_t IExeSystemMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Wraps at 2^32 like any millisecond count of this system.
    return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

uint64_t IExeSystemFileTime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (uint64_t)now.tv_sec * 10000000u + (uint64_t)now.tv_nsec / 100u + FILETIME_UNIX_EPOCH;
}

uint64_t IExeSystemCounter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * EXE_COUNTER_FREQUENCY + (uint64_t)now.tv_nsec;
}

std::atomic<uint32_t (*)()> s_getSystemMs{IExeSystemMs};
std::atomic<uint64_t (*)()> s_getCounter{IExeSystemCounter};
std::atomic<uint64_t (*)()> s_getFileTime{IExeSystemFileTime};

// 0 until the first reading; a computed offset is odd, so never 0.
std::atomic<uint32_t> s_msOffset{0};

// Moves the clock to start just below 0x80000000 (bit 7 of t set) or just
// below 2^32 (bit 7 clear), keeping t's low 16 bits: every run crosses a wrap
// of the signed or the unsigned range within its first 65,536 ms, so code
// that compares times without the sign of the difference fails at once.
uint32_t IExeTimeCalcOffset(uint32_t t) {
    const uint32_t v = ((~t & 0xFFu) << 24) | 0x7FFF0000u | (t & 0xFFFFu);
    return (v - t) | 1u;
}

// Milliseconds of counter ticks, in 64 bits without overflowing the product.
uint64_t IExeCounterToMs(uint64_t ticks, uint64_t frequency) {
    return ticks / frequency * 1000u + ticks % frequency * 1000u / frequency;
}

} // namespace

void IExeTimeSetSource(const ExeTimeSource* source) {
    s_getSystemMs.store(source && source->getSystemMs ? source->getSystemMs : IExeSystemMs);
    s_getFileTime.store(source && source->getFileTime ? source->getFileTime : IExeSystemFileTime);
    s_msOffset.store(0);
}

uint32_t ExeTimeGetMs() {
    uint32_t offset = s_msOffset.load(std::memory_order_relaxed);
    if (!offset) {
        // Two first readers may race: the first offset stored holds for both.
        const uint32_t computed = IExeTimeCalcOffset(s_getSystemMs.load()());
        if (s_msOffset.compare_exchange_strong(offset, computed, std::memory_order_relaxed))
            offset = computed;
    }
    return s_getSystemMs.load()() + offset;
}

uint64_t ExeTimeGetFileTime() {
    return s_getFileTime.load()();
}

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
