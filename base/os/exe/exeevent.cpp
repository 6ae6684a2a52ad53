// The executive's events.

#include "base/os/exe/exeint.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace {

timespec IDeadline(uint32_t ms) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += (long)(ms % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    return deadline;
}

} // namespace

// ---------------------------------------------------------------------------

void CExeEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_set = true;
    }
    if (m_manual)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void CExeEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_set = false;
}

bool CExeEvent::Wait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    const auto isSet = [this] { return m_set; };
    if (ms == EXE_WAIT_FOREVER)
        m_cond.wait(lock, isSet);
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), isSet))
        return false;
    if (!m_manual)
        m_set = false;
    return true;
}

// ---------------------------------------------------------------------------
// The semaphore carries at most the wake-ups that a waiter needs: one post
// when the event goes from clear to set, and one more from each manual-reset
// waiter that was woken, for the next waiter. Stale posts after a Reset only
// wake a waiter that finds the word clear and waits again.

CExeSignalEvent::CExeSignalEvent(ExeEventReset reset) : m_manual(reset == EXE_EVENT_MANUAL) {
    sem_init(&m_wake, 0, 0);
}

void CExeSignalEvent::Set() {
    const int savedErrno = errno;
    if (!m_set.exchange(1))
        sem_post(&m_wake);
    errno = savedErrno;
}

void CExeSignalEvent::Reset() {
    m_set.store(0);
}

bool CExeSignalEvent::Wait(uint32_t ms) {
    const timespec deadline = IDeadline(ms == EXE_WAIT_FOREVER ? 0 : ms);
    for (;;) {
        if (m_manual) {
            if (m_set.load())
                return true;
        } else {
            uint32_t expected = 1;
            if (m_set.compare_exchange_strong(expected, 0))
                return true;
        }
        const int result =
            ms == EXE_WAIT_FOREVER ? sem_wait(&m_wake) : sem_clockwait(&m_wake, CLOCK_MONOTONIC, &deadline);
        if (result == 0) {
            if (m_manual && m_set.load())
                sem_post(&m_wake);
            continue;
        }
        if (errno == ETIMEDOUT) {
            // A Set that came with the time-out still counts.
            if (m_manual)
                return m_set.load() != 0;
            uint32_t expected = 1;
            return m_set.compare_exchange_strong(expected, 0);
        }
        // EINTR: wait on.
    }
}
