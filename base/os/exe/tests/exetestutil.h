// Helpers of the executive's tests: an injected clock, bounded waits for
// other threads, and the reports the process wrote.
#pragma once

#include "base/os/exe/exeint.h"

#include "tests/support/testsupport.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

// The system millisecond count and the high-resolution counter under the
// executive's clocks, moved only by the test.
struct ExeTestClock {
    static inline std::atomic<uint32_t> systemMs{0x12345600};
    static inline std::atomic<uint64_t> counter{0};

    static uint32_t GetSystemMs () { return systemMs.load(); }
    static uint64_t GetFileTime () { return 0; }
    static uint64_t GetCounter () { return counter.load(); }

    static void Install () {
        static const ExeTimeSource source = {GetSystemMs, GetFileTime};
        IExeTimeSetSource(&source);
        IExeSetCounterSource(GetCounter);
    }
    static void Restore () {
        IExeTimeSetSource(nullptr);
        IExeSetCounterSource(nullptr);
    }
};

// Waits for another thread to bring about a condition; false when it has not
// within ten seconds, which only a fault explains.
template <class Condition>
bool ExeTestWaitUntil (Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A file of the given bytes in the test's folder, with its full path in the
// program's form ("\\" separators).
inline std::u16string ExeTestMakeFile (const char name[], const std::string& bytes) {
    const std::string path = TestGetTempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    std::u16string wide(path.begin(), path.end());
    for (char16_t& ch : wide)
        ch = ch == u'/' ? u'\\' : ch;
    return wide;
}

inline std::string ExeTestLogPath () {
    return TestGetTempDir() + "/data/Kestrune/Quillbex.log";
}

inline size_t ExeTestCountOf (const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}
