// The lock of every shared table of the platform layer and the runtime.
//
// Recursive on the owning thread, as the tables' users re-enter them (the
// log's first reader installs its sink while holding the log lock).
#pragma once

#include <mutex>

class CCritSect {
public:
    CCritSect() = default;
    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;

    void Enter() { m_mutex.lock(); }
    // Takes the lock only when it is free (or already the caller's).
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a lock for the lifetime of a scope.
class CCritSectLock {
public:
    explicit CCritSectLock(CCritSect& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CCritSectLock() { m_lock.Leave(); }
    CCritSectLock(const CCritSectLock&) = delete;
    CCritSectLock& operator=(const CCritSectLock&) = delete;

private:
    CCritSect& m_lock;
};
