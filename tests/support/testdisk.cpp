/*
 * Puts two functions of the test's in front of pread and pwrite for the I/O executive and keeps
 * what they see in one process-wide state. The constructor resets that state and then installs
 * them; the calls count, record, wait or fail there, and the test reads the results through the
 * object's methods. The destructor frees waiting calls before it takes the functions out.
 */
#include "tests/support/testdisk.h"

#include "tests/support/testsupport.h"

#include "base/os/exe/exeseam.h"
#include "base/rtl/exe/exefileseam.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Kept for the process: a worker may still be inside a call when the
// object that replaced the calls goes.
struct DiskState {
    std::atomic<unsigned> mode{CTestDiskCalls::TEST_DISK_PASS};
    std::atomic<unsigned> reads{0};
    std::atomic<uint64_t> readBytes{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
    std::mutex lock;
    std::vector<CTestDiskCalls::Write> writes;
};

DiskState& State() {
    static DiskState s_state;
    return s_state;
}

// Spins while the test holds the calls, marking that one waits.
void IWaitWhileHeld() {
    DiskState& state = State();
    if (!state.hold.load())
        return;
    state.held = true;
    while (state.hold.load())
        std::this_thread::yield();
    state.held = false;
}

// Counts what was asked for, before the outcome is known: a failed read of 4096 bytes still adds
// 4096.
ssize_t IRead(int fd, void* buffer, size_t bytes, off_t offset) {
    ++State().reads;
    State().readBytes += bytes;
    // hold is also set in the mode that holds writes, so the mode decides whether reads wait.
    if (State().mode.load() == CTestDiskCalls::TEST_DISK_HOLD_READS)
        IWaitWhileHeld();
    if (State().mode.load() == CTestDiskCalls::TEST_DISK_FAIL_READS) {
        errno = EIO;
        return -1;
    }
    return pread(fd, buffer, bytes, offset);
}

ssize_t IWrite(int fd, const void* buffer, size_t bytes, off_t offset) {
    DiskState& state = State();
    {
        // The guard ends before the wait below; kept across it, Writes would block on a held write
        // and the test could not look before Release.
        std::lock_guard<std::mutex> guard(state.lock);
        state.writes.push_back(
            {(uint64_t)offset, bytes, bytes ? *static_cast<const uint8_t*>(buffer) : (uint8_t)0});
    }
    if (state.mode.load() != CTestDiskCalls::TEST_DISK_HOLD_READS)
        IWaitWhileHeld();
    if (state.mode.load() == CTestDiskCalls::TEST_DISK_FAIL_WRITES) {
        errno = EIO;
        return -1;
    }
    if (state.mode.load() == CTestDiskCalls::TEST_DISK_FULL) {
        errno = ENOSPC;
        return -1;
    }
    return pwrite(fd, buffer, bytes, offset);
}

} // namespace

CTestDiskCalls::CTestDiskCalls(unsigned mode) {
    DiskState& state = State();
    state.mode = mode;
    state.reads = 0;
    state.readBytes = 0;
    state.hold = mode == TEST_DISK_HOLD_WRITES || mode == TEST_DISK_HOLD_READS;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.writes.clear();
    }
    // Static, since the table's address is handed on and must outlast the constructor.
    static const ExeIoSysCalls s_calls = {IRead, IWrite};
    IExeIoSetSysCalls(&s_calls);
}

CTestDiskCalls::~CTestDiskCalls() {
    Release();
    IExeIoSetSysCalls(nullptr);
}

unsigned CTestDiskCalls::Reads() const {
    return State().reads.load();
}

uint64_t CTestDiskCalls::ReadBytes() const {
    return State().readBytes.load();
}

std::vector<CTestDiskCalls::Write> CTestDiskCalls::Writes() const {
    // The returned copy is made while the guard holds, so a worker's push_back cannot move the
    // records under it.
    std::lock_guard<std::mutex> guard(State().lock);
    return State().writes;
}

bool CTestDiskCalls::Holding() const {
    return State().held.load();
}

void CTestDiskCalls::Release() {
    State().hold = false;
}

bool TestFileWaitIdle() {
    return TestWaitUntil([] { return !IExeFileGetOpenCount() && !IExeFileGetBytesInFlight(); });
}
