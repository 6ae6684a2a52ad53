// Events: the wake-ups one thread gives another.
//
// A manual-reset event stays set until Reset and lets every waiter
// through; an auto-reset event lets one wait through and is clear again, so
// a thread that sleeps on one for work misses no wake-up given while it was
// busy. Any thread may set, reset and wait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The wait without a limit.
constexpr uint32_t EXE_WAIT_FOREVER = 0xFFFFFFFF;

enum ExeEventReset { EXE_EVENT_MANUAL, EXE_EVENT_AUTO };

class CExeEvent {
public:
    explicit CExeEvent(ExeEventReset reset) : m_manual(reset == EXE_EVENT_MANUAL) {}
    CExeEvent(const CExeEvent&) = delete;
    CExeEvent& operator=(const CExeEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was set within ms (EXE_WAIT_FOREVER: no limit).
    bool Wait(uint32_t ms);

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_set = false;
    const bool m_manual;
};
