// Helpers shared by the test binaries.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The private folder of this test process (and of the death-test children it
// starts): the XDG folders point into it, so nothing a test writes lands in
// the user's folders.
const std::string& TestGetTempDir();

// A path in the test's folder.
std::string TestTempPath(const std::string& name);
// A name of the test folder no other call of this process, nor any other
// process sharing the folder (a death test's child), has been given:
// stem, a number, extension.
std::string TestUniqueName(const std::string& stem, const std::string& extension);

// Reads a whole file into a string; empty when it cannot be read.
std::string TestReadFile(const std::string& path);
// Writes bytes as the whole content of the file, making its folders; false
// when it cannot.
bool TestWriteFile(const std::string& path, const std::string& bytes);

bool TestFileExists(const std::string& path);
bool TestIsFolder(const std::string& path);
// The size of the file in bytes; UINT64_MAX when there is none.
uint64_t TestFileSize(const std::string& path);
// Makes a file bytes long, cutting it or extending it with zeros (a hole
// where the file system keeps them); false when it cannot.
bool TestSetFileSize(const std::string& path, uint64_t bytes);
// The permission bits of a file (mode & 07777); 0 when there is none.
unsigned TestFileMode(const std::string& path);
// Sets the permission bits of a file or folder; false when it cannot.
bool TestSetFileMode(const std::string& path, unsigned mode);
// Sets a file's last access and write time, in seconds since 1970; false
// when it cannot.
bool TestSetFileTime(const std::string& path, int64_t unixSeconds);
// The names of the entries of a folder; empty when there is none.
std::set<std::string> TestListFolder(const std::string& folder);
// Makes a symbolic link at path to target, and a named pipe at path; false
// when they cannot be made.
bool TestMakeLink(const std::string& target, const std::string& path);
bool TestMakeFifo(const std::string& path);
// How many times the bytes stand in this process's writable memory (heap,
// freed blocks included, stacks, data), the copy at bytes itself not
// counted; -1 when the memory map cannot be read.
int TestCountInOwnMemory(const void* bytes, size_t size);
// The temporary files ("<file>.ks-new-<random>") that replacing path left
// beside it, as full paths.
std::vector<std::string> TestFindReplacements(const std::string& path);

// The standalone fake servers run until their standard input ends (the test
// or the contributor is done): TestStdinWatch makes its reads return at
// once, and TestStdinEnded tells, without waiting, whether it has ended.
void TestStdinWatch();
bool TestStdinEnded();

// A path of the system as the program spells it: UTF-16 with "\" separators.
std::u16string TestWidePath(const std::string& path);
// Writes a file of the test's folder; its path as the program spells it.
std::u16string TestMakeFile(const std::string& name, const std::string& bytes);

// The program's base folder of this test process (its data folder's
// "Kestrune"), which holds the program's own files.
std::string TestBaseFolder();
// The program's log file of this test process ("Quillbex.log" in its base
// folder, where the fatal reporter appends its reports) and its content.
std::string TestLogPath();
std::string TestReadLog();

// How often piece occurs in text; occurrences may overlap.
size_t TestCountOf(const std::string& text, const std::string& piece);

// A new empty file of a name no other process has, in the system's
// temporary folder: for fuzz targets and benchmarks, which have no test
// folder. Its path; the caller removes it.
std::string TestMakeTempFile(const char prefix[]);

// Processor time, user and system, in milliseconds, that the child processes
// of this process used and that were waited for: what a benchmark measures
// a program it runs with, where wall time would count the machine's load.
double TestChildCpuMs();

// Puts a stand-in for a command first on PATH, for this process and the
// programs it starts: it writes each of its arguments on a line of its own
// into a record file of the test's folder. The record's path (emptied).
std::string TestFakeCommand(const std::string& command);

// A file read with the system's positioned read and nothing above it: the
// yardstick of the file layer's benchmarks.
class CTestRawFile {
public:
    explicit CTestRawFile(const std::string& path);
    ~CTestRawFile();
    CTestRawFile(const CTestRawFile&) = delete;
    CTestRawFile& operator=(const CTestRawFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The bytes read at offset, or -1.
    int64_t ReadAt(uint64_t offset, void* buffer, size_t bytes) const;

private:
    int m_fd;
};

// Gives one variable of the environment back its value, or its absence,
// when it goes: a test may set or remove it meanwhile.
class CTestSavedEnv {
public:
    explicit CTestSavedEnv(const char name[]);
    ~CTestSavedEnv();
    CTestSavedEnv(const CTestSavedEnv&) = delete;
    CTestSavedEnv& operator=(const CTestSavedEnv&) = delete;

private:
    std::string m_name;
    std::string m_value;
    bool m_had = false;
};

// Whether a process runs (it exists and has not ended).
bool TestProcessIsRunning(int pid);

// Sends this process an interrupt (SIGINT), as Ctrl+C in its terminal would.
void TestInterruptProcess();

// UTF-8 and UTF-16 for building expectations and printing results. Written
// apart from the product's converters so that tests do not check them with
// themselves; only well-formed text is expected here.
std::u16string TestWiden(const std::string& utf8);
std::string TestNarrow(const std::u16string& utf16);

// Call before a death test (or the start of a program) whose child must run
// the fatal reporter's own signal handlers. The child reads the sanitizer's
// options from the environment at its start, so setting them here is what
// reaches it: the sanitizer neither installs its handlers for the five fatal
// signals nor claims them from a later sigaction. Nothing in builds without
// it.
void TestPrepareCrashChild();

// Waits for another thread or process to bring about a condition; false when
// it has not within the given seconds, which only a fault explains. Tests
// never sleep for a time instead.
template <class Condition>
bool TestWaitUntil(Condition condition, int seconds = 10) {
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
    CTestNoDacOverride();
    ~CTestNoDacOverride();
    CTestNoDacOverride(const CTestNoDacOverride&) = delete;
    CTestNoDacOverride& operator=(const CTestNoDacOverride&) = delete;

    // False when root keeps the override: the modes would not hold.
    bool Works() const;

private:
    uint32_t m_saved[6] = {};
    bool m_dropped = false;
};
