// Helpers shared by the test binaries.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The private folder of this test process (and of the death-test children it
// starts): the XDG folders point into it, so nothing a test writes lands in
// the user's folders.
const std::string& TestGetTempDir ();

// Reads a whole file into a string; empty when it cannot be read.
std::string TestReadFile (const std::string& path);

// Little-endian words appended to a fixture of file or wire bytes.
void TestAppendLe16 (std::vector<uint8_t>* bytes, uint16_t value);
void TestAppendLe32 (std::vector<uint8_t>* bytes, uint32_t value);

// UTF-8 and UTF-16 for building expectations and printing results. Written
// apart from the product's converters so that tests do not check them with
// themselves; only well-formed text is expected here.
std::u16string TestWiden (const std::string& utf8);
std::string TestNarrow (const std::u16string& utf16);

// Call before a death test whose child must run the fatal reporter's own
// signal handlers. The child reads the sanitizer's options from the
// environment at its start, so setting them here is what reaches it: the
// sanitizer neither installs its handlers for the five fatal signals nor
// claims them from a later sigaction. Nothing in builds without it.
void TestPrepareCrashChild ();

// Waits for another thread or process to bring about a condition; false when
// it has not within the given seconds, which only a fault explains. Tests
// never sleep for a time instead.
template <class Condition>
bool TestWaitUntil (Condition condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Takes the permission override away from the calling thread while it lives,
// as root has it, so that file modes hold for root too: tests of unwritable
// folders and protected files run as root (as the CI does) and as a user.
class CTestNoDacOverride {
public:
    CTestNoDacOverride ();
    ~CTestNoDacOverride ();
    CTestNoDacOverride (const CTestNoDacOverride&) = delete;
    CTestNoDacOverride& operator= (const CTestNoDacOverride&) = delete;

    // False when root keeps the override: the modes would not hold.
    bool Works () const;

private:
    uint32_t m_saved[6] = {};
    bool m_dropped = false;
};
