#include "tests/support/testclock.h"

#include "base/os/core/exetimeseam.h"
#include "base/os/exe/exeseam.h"

namespace {

constexpr uint64_t NS_PER_MS = 1000000;

uint32_t IReadMs() {
    return TestClock().Ms();
}

uint64_t IReadFileTime() {
    return TestClock().FileTime();
}

uint64_t IReadCounter() {
    return TestClock().ReadCounter();
}

} // namespace

void CTestClock::Reset(uint32_t ms, uint64_t counterNs, uint64_t fileTime, uint64_t counterReadNs) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_msAtOrigin = ms;
    m_originNs = counterNs;
    m_counterNs = counterNs;
    m_fileTime = fileTime;
    m_readNs = counterReadNs;
}

uint32_t CTestClock::MsLocked() const {
    // The counter may have been set below the origin: whole milliseconds
    // count backwards then.
    const int64_t elapsedNs = (int64_t)(m_counterNs - m_originNs);
    const int64_t elapsedMs = elapsedNs >= 0 ? elapsedNs / (int64_t)NS_PER_MS
                                             : -((-elapsedNs + (int64_t)NS_PER_MS - 1) / (int64_t)NS_PER_MS);
    return m_msAtOrigin + (uint32_t)elapsedMs;
}

uint32_t CTestClock::Ms() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return MsLocked();
}

uint64_t CTestClock::FileTime() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fileTime;
}

uint64_t CTestClock::Counter() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_counterNs;
}

uint64_t CTestClock::ReadCounter() {
    std::lock_guard<std::mutex> guard(m_lock);
    const uint64_t value = m_counterNs;
    m_counterNs += m_readNs;
    return value;
}

void CTestClock::Advance(uint64_t ns) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_counterNs += ns;
}

void CTestClock::SetMs(uint32_t ms) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_msAtOrigin = ms;
    m_originNs = m_counterNs;
}

void CTestClock::JumpMs(int64_t ms) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_msAtOrigin += (uint32_t)ms;
}

void CTestClock::SetCounter(uint64_t ns) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_msAtOrigin = MsLocked();
    m_originNs = ns;
    m_counterNs = ns;
}

void CTestClock::SetFileTime(uint64_t fileTime) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_fileTime = fileTime;
}

void CTestClock::Install() {
    static const ExeTimeSource s_source = {IReadMs, IReadFileTime};
    IExeTimeSetSource(&s_source);
    IExeSetCounterSource(IReadCounter);
}

void CTestClock::Remove() {
    IExeTimeSetSource(nullptr);
    IExeSetCounterSource(nullptr);
}

CTestClock& TestClock() {
    static CTestClock s_clock;
    return s_clock;
}
