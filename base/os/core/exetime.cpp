// The executive's clocks: the process-wide millisecond count and the system
// time, which the runtime's clocks and log read below the executive itself.

#include "base/os/core/exetime.h"
#include "base/os/core/exetimeseam.h"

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

std::atomic<uint32_t (*)()> s_getSystemMs{IExeSystemMs};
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
