// A clock that moves only when the test moves it, for every test that must
// not wait for time to pass.
//
// The process has one. Installed, it is what the executive's clocks read:
// the millisecond count under ExeTimeGetMs, the system time under
// ExeTimeGetFileTime and the high-resolution counter under the workers'
// clocks. The event system's tests read it through their fake platform.
//
// The millisecond count follows the counter (nanoseconds): advancing moves
// both. Either can also be set or jumped alone, as when the system's two
// clocks part. Each read of the counter may move it by a fixed step, so that
// code which spins on the counter still sees time pass. Readings are safe
// from any thread: the executive's threads read the clock while tests move
// it.
#pragma once

#include <cstdint>
#include <mutex>

class CTestClock {
public:
    // Starts again at these readings, uninstalled readers aside.
    void Reset(uint32_t ms, uint64_t counterNs, uint64_t fileTime = 0, uint64_t counterReadNs = 0);

    uint32_t Ms() const;
    uint64_t FileTime() const;
    // The counter as it stands; ReadCounter moves it by the read step after
    // reading it, as the code under test sees it.
    uint64_t Counter() const;
    uint64_t ReadCounter();

    // Moves the counter and the millisecond count together.
    void Advance(uint64_t ns);
    void AdvanceMs(uint32_t ms) { Advance((uint64_t)ms * 1000000); }
    // Sets or moves the millisecond count alone (forwards or backwards).
    void SetMs(uint32_t ms);
    void JumpMs(int64_t ms);
    // Sets the counter alone; the millisecond count keeps its reading.
    void SetCounter(uint64_t ns);
    void SetFileTime(uint64_t fileTime);

    // Puts the clock under the executive's clocks, and takes it away again.
    // The executive's millisecond clock starts anew at each, as a new source
    // is a new clock.
    void Install();
    void Remove();

private:
    uint32_t MsLocked() const;

    mutable std::mutex m_lock;
    uint32_t m_msAtOrigin = 0; // the millisecond count when the counter read m_originNs
    uint64_t m_originNs = 0;
    uint64_t m_counterNs = 0;
    uint64_t m_readNs = 0;
    uint64_t m_fileTime = 0;
};

// The process's clock.
CTestClock& TestClock();
