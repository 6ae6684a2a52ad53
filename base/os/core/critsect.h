// The lock of every shared table of the platform layer and the runtime,
// and a spin lock for the smallest critical sections.
//
// CCritSect is recursive on the owning thread, as the tables' users re-enter
// them (the log's first reader installs its sink while holding the log lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class CCritSect {
public:
    CCritSect() = default;
    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;

    // Spins a moment before sleeping: the holders keep it for a few
    // microseconds, less than a sleep and a wake-up cost on a busy machine.
    // The tries grow further apart: each one claims the lock's cache line,
    // and a dozen spinners trying at every pause slow the holder they wait
    // for.
    void Enter() {
        unsigned pauses = 1;
        for (unsigned spin = 0; spin < SPIN_COUNT; spin += pauses) {
            if (m_mutex.try_lock())
                return;
            for (unsigned pause = 0; pause < pauses; ++pause)
                __builtin_ia32_pause();
            if (pauses < SPIN_PAUSES_MAX)
                pauses *= 2;
        }
        m_mutex.lock();
    }
    // Takes the lock only when it is free (or already the caller's).
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    // Pauses spent spinning, and the most between two tries.
    static constexpr unsigned SPIN_COUNT = 200;
    static constexpr unsigned SPIN_PAUSES_MAX = 32;
    std::recursive_mutex m_mutex;
};

// Holds a lock (Enter, Leave) for the lifetime of a scope.
template <typename Lock>
class TLockHold {
public:
    explicit TLockHold(Lock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~TLockHold() { m_lock.Leave(); }
    TLockHold(const TLockHold&) = delete;
    TLockHold& operator=(const TLockHold&) = delete;

private:
    Lock& m_lock;
};

using CCritSectLock = TLockHold<CCritSect>;

// The calling thread's turn: 0 for the first thread that asks, 1 for the
// next, and so on. A table split into parts, each with a lock or a cache
// line of its own, gives each thread the part of its turn (ThreadTurn() %
// parts), so that the threads spread over the parts.
inline uint32_t ThreadTurn() {
    static std::atomic<uint32_t> s_nextTurn{0};
    thread_local const uint32_t t_turn = s_nextTurn.fetch_add(1, std::memory_order_relaxed);
    return t_turn;
}

// One step of a wait for a holder that lets go within a few instructions:
// a pause, and after *spin of them a yield, in case the holder is not
// running.
inline void SpinPause(unsigned* spin) {
    constexpr unsigned SPIN_COUNT = 64;
    if (*spin < SPIN_COUNT) {
        __builtin_ia32_pause();
        ++*spin;
    } else {
        std::this_thread::yield();
        *spin = 0;
    }
}

// A lock for work of a few instructions, where one turn of CCritSect costs
// more than the work itself: it takes one exchange and one store, never
// sleeps in the kernel, and a waiter gives its time slice up after a short
// spin, so that a holder the scheduler set aside can finish. Not recursive.
class CSpinLock {
public:
    CSpinLock() = default;
    CSpinLock(const CSpinLock&) = delete;
    CSpinLock& operator=(const CSpinLock&) = delete;

    void Enter() {
        while (m_held.exchange(true, std::memory_order_acquire)) {
            // Waits by reading, which leaves the line shared with the holder.
            for (unsigned spin = 0; m_held.load(std::memory_order_relaxed);)
                SpinPause(&spin);
        }
    }
    void Leave() { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};

using CSpinLockHold = TLockHold<CSpinLock>;
