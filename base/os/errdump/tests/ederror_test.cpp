/*
 * Drives the fatal reporter end to end: most tests provoke a failure inside a death-test child,
 * and the parent then checks the child's exit code and stderr and reads back the log and, in some
 * tests, the dump it left on disk. Code ahead of a death statement runs in the parent and may be
 * replayed in the child, so set-up there has to be repeatable. Tests whose calls return, such as
 * stepped-over breakpoints, the event system's report and the deadlock check, run in the test
 * process itself. The log file is the state shared between the steps of a test, which is why some
 * remove it between two deaths.
 */
#include <gtest/gtest.h>

#include "base/os/core/err.h"
#include "base/os/errdump/edint.h"
#include "base/os/errdump/errdump.h"
#include "base/os/process.h"
#include "base/rtl/core/bytes.h"
#include "tests/support/testsupport.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

using testing::ExitedWithCode;

namespace {

// The lines of the section with the given heading, up to its empty line.
std::string Section(const std::string& log, const std::string& title) {
    // The returned text begins with the heading line itself and stops before the empty line, so an
    // expected section has no line end at its close. A missing heading gives an empty string,
    // which fails the searches made in it.
    const size_t start = log.find("*--> " + title + " <--*\r\n");
    if (start == std::string::npos)
        return std::string();
    const size_t end = log.find("\r\n\r\n", start);
    return log.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string DumpPath() {
    return TestGetTempDir() + "/data/Kestrune/Crash.dmp";
}

// A little-endian word of the dump; 0 past its end.
uint32_t Word(const std::string& bytes, size_t offset) {
    // The reader reports nothing here about a short read, so callers check the size first where a
    // zero could be mistaken for a real value.
    CByteReader reader(bytes.data(), bytes.size());
    reader.Seek(offset);
    return reader.ReadLe32();
}

// The dump is private to the user, says what it is, and its directory names
// only streams that lie within the file. Its content is the writer's to test.
void ExpectDump() {
    // lstat looks at the name itself, so a link left at the dump's path fails the regular-file
    // check even when it points at a good dump. The ASSERT lines leave this helper only; the
    // calling test goes on.
    struct stat info;
    ASSERT_EQ(0, lstat(DumpPath().c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask 07777 also covers the set-id and sticky bits, so exactly 0600 is accepted.
    EXPECT_EQ(0600u, info.st_mode & 07777);
    const std::string dump = TestReadFile(DumpPath());
    // A minidump header takes 32 bytes: the signature at 0, the number of streams at 8 and the
    // directory's offset at 12. Below that size the words read next would not all come from the
    // file.
    ASSERT_GE(dump.size(), 32u);
    EXPECT_EQ("MDMP", dump.substr(0, 4));
    const uint32_t streams = Word(dump, 8);
    const uint32_t directory = Word(dump, 12);
    ASSERT_GT(streams, 0u);
    // The sum is made in 64 bits, so a huge offset cannot wrap around and pass. Three streams with
    // the directory at 32 need 32 + 36 = 68 bytes.
    ASSERT_LE((uint64_t)directory + streams * 12ull, dump.size());
    for (uint32_t i = 0; i < streams; ++i) {
        // A directory entry is 12 bytes: the stream's type, then its size at 4 and its offset in
        // the file at 8.
        const uint32_t size = Word(dump, directory + i * 12 + 4);
        const uint32_t rva = Word(dump, directory + i * 12 + 8);
        EXPECT_LE((uint64_t)rva + size, dump.size()) << "stream " << i;
    }
}

// Gives an address in the form the report prints, zero-padded to 16 digits: 0x1230 becomes
// 0000000000001230.
std::string Hex16(uintptr_t value) {
    char text[32];
    snprintf(text, sizeof(text), "%016lx", (unsigned long)value);
    return text;
}

// The volatile access keeps the compiler from dropping a load whose result is unused, and noinline
// keeps the fault in a frame of its own.
__attribute__((noinline)) void ReadAt(uintptr_t address) {
    const volatile int value = *reinterpret_cast<volatile int*>(address);
    (void)value;
}

__attribute__((noinline)) void WriteAt(uintptr_t address) {
    *reinterpret_cast<volatile int*>(address) = 1;
}

// No mapping can be added from here on.
void LimitAddressSpaceToUse() {
    // Takes the number after "VmSize:" (7 characters), which the kernel gives in kB, and makes it
    // both the soft and the hard limit. The hard limit cannot be raised again without privilege,
    // so this belongs inside a death statement, where it ends with the child.
    const std::string status = TestReadFile("/proc/self/status");
    const unsigned long usedKb = strtoul(status.c_str() + status.find("VmSize:") + 7, nullptr, 10);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = usedKb * 1024;
    setrlimit(RLIMIT_AS, &limit);
}

// Volatile, so the compiler cannot assume that the recursion has no end and transform it on that
// ground.
volatile int s_keepRecursing = 1;

// Uses up the stack in small steps, at least 512 bytes a level: 8 MiB would last for at most 16384
// levels. A step well below a page lands in the guard area instead of jumping across it. Reading
// pad after the inner call keeps that call from becoming a loop that needs no stack.
__attribute__((noinline)) int Recurse(int depth) {
    volatile char pad[512];
    pad[depth % sizeof(pad)] = (char)depth;
    if (!s_keepRecursing)
        return pad[0];
    return Recurse(depth + 1) + pad[depth % sizeof(pad)];
}

} // namespace

// ---------------------------------------------------------------------------
// Assertion reports

TEST(ErrAssert, ReportGoesToTheLogAndStderr) {
    TestPrepareCrashChild();
    // Registered before the death statement, so the section has to reach the child's report from
    // state set up ahead of the failure.
    ErrReportSection("Device Info", "Adapter: test");
    EXPECT_EXIT(ErrAssertFailed("count < limit", "game/x/thing.cpp", 321), ExitedWithCode(1),
                "Assertion: count < limit\r\ngame/x/thing.cpp\\(321\\)");

    const std::string log = TestReadLog();
    ASSERT_FALSE(log.empty());
    // Position 0 means that the report opens the log, with nothing written ahead of it.
    EXPECT_EQ(
        0u,
        log.find("*--> Crash <--*\r\nAssertion: count < limit\r\ngame/x/thing.cpp(321)\r\nApp: Ks.exe\r\n"))
        << log.substr(0, 200);
    for (const char* line :
         {"BaseAddr: 0x", "ProgramId: 1\r\n", "Build: 37348\r\n", "When: ", "Flags: 0\r\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
    const std::string system = Section(log, "System");
    for (const char* line : {"Name: ", "IpAddr: ", "Processors: ", "OSVersion: ", "(64 bit)"})
        EXPECT_NE(std::string::npos, system.find(line)) << line;
    // The thread's heading carries its id, which differs from run to run, so a prefix is searched
    // instead of calling Section with an exact title.
    EXPECT_NE(std::string::npos, log.find("*--> Thread 0x"));
    EXPECT_NE(std::string::npos, log.find("rax="));
    EXPECT_NE(std::string::npos, log.find("rip="));
    for (const char* title : {"Code", "Trace", "Stack", "Error Logs"})
        EXPECT_NE(std::string::npos, log.find(std::string("*--> ") + title + " <--*\r\n")) << title;
    EXPECT_NE(std::string::npos, Section(log, "Trace").find("Pc:"));
    EXPECT_NE(std::string::npos, Section(log, "Stack").find("0x"));
    EXPECT_NE(std::string::npos, log.find("*--> Device Info <--*\r\nAdapter: test\r\n"));
    // Sections come in their fixed order.
    EXPECT_LT(log.find("App: "), log.find("*--> System"));
    // find answers npos, the largest value, for a missing heading, so an order check alone would
    // pass when its right-hand side is absent. The searches above have already shown that each of
    // these headings is there.
    EXPECT_LT(log.find("*--> System"), log.find("*--> Thread"));
    EXPECT_LT(log.find("*--> Code"), log.find("*--> Trace"));
    EXPECT_LT(log.find("*--> Stack"), log.find("*--> Error Logs"));
    EXPECT_LT(log.find("*--> Error Logs"), log.find("*--> Device Info"));
    ExpectDump();
}

TEST(ErrAssert, DumpReplacesAnyEarlierFileOrLink) {
    TestPrepareCrashChild();
    char16_t folder[OS_BASE_DIR_CHARS];
    OsGetBaseDir(OS_BASE_DIR_CHARS, folder); // creates it
    const std::string target = TestGetTempDir() + "/target";
    {
        FILE* file = fopen(target.c_str(), "w");
        ASSERT_NE(nullptr, file);
        fputs("untouched", file);
        fclose(file);
    }
    // The child replays this body up to its death: the set-up must repeat.
    std::remove(DumpPath().c_str());
    // A link now stands at the dump's name. A writer that opened the name plainly would overwrite
    // the target through it; the checks below want a regular file at the name and the target's
    // text unchanged, so the link must be replaced and not followed.
    ASSERT_EQ(0, symlink(target.c_str(), DumpPath().c_str()));
    EXPECT_EXIT(FATAL("stop"), ExitedWithCode(1), "Assertion: stop");
    ExpectDump();
    EXPECT_EQ("untouched", TestReadFile(target));
}

// The log file is appended to only as a regular file of the user's own in
// the base folder: whatever else stands at its name is left as it is.
TEST(ErrLogFile, AppendsNeverThroughALink) {
    char16_t folder[OS_BASE_DIR_CHARS];
    ASSERT_TRUE(OsGetBaseDir(OS_BASE_DIR_CHARS, folder));
    const std::string target = TestGetTempDir() + "/target";
    // plant puts something at the log's path before the append; appended tells whether the append
    // should succeed there.
    struct Case {
        const char* name;
        void (*plant)(const std::string& target);
        bool appended;
    };
    // Each refused case has its own way to go wrong: a link would lead the text into another file,
    // a dangling link would make a plain create bring its target into being, and opening a pipe
    // that nobody reads would block. The file open to all is accepted, but its mode has to come
    // out as 0600.
    static const Case kCases[] = {
        {"a link to a file", [](const std::string& t) { symlink(t.c_str(), TestLogPath().c_str()); }, false},
        {"a link to nothing",
         [](const std::string& t) { symlink((t + ".new").c_str(), TestLogPath().c_str()); }, false},
        {"a pipe", [](const std::string&) { mkfifo(TestLogPath().c_str(), 0600); }, false},
        {"a file open to all",
         [](const std::string&) {
             TestWriteFile(TestLogPath(), "old\r\n");
             chmod(TestLogPath().c_str(), 0666);
         },
         true},
        {"nothing", [](const std::string&) {}, true},
    };
    for (const Case& c : kCases) {
        // Removing the name takes away a link or pipe from the previous round without touching
        // what a link pointed to, so the rounds do not depend on each other.
        std::remove(TestLogPath().c_str());
        std::remove((target + ".new").c_str());
        ASSERT_TRUE(TestWriteFile(target, "untouched"));
        c.plant(target);

        EXPECT_EQ(c.appended, ErrLogFileAppend("line\r\n", 6)) << c.name;
        EXPECT_EQ("untouched", TestReadFile(target)) << c.name;
        EXPECT_FALSE(TestFileExists(target + ".new")) << c.name;
        struct stat info;
        // This must succeed for the refused cases too: the link or pipe that was planted has to be
        // still there.
        ASSERT_EQ(0, lstat(TestLogPath().c_str(), &info)) << c.name;
        if (c.appended) {
            EXPECT_TRUE(S_ISREG(info.st_mode)) << c.name;
            EXPECT_EQ(0600u, info.st_mode & 07777) << c.name;
            const std::string log = TestReadLog();
            // Just the last 6 bytes are compared, because the file that existed before keeps its
            // earlier line in front of the new one.
            EXPECT_EQ("line\r\n", log.substr(log.size() - 6)) << c.name;
        }
    }
}

TEST(ErrAssert, TheTraceStartsAtTheCaller) {
    TestPrepareCrashChild();
    // The code rows sit around the caller's return address, which is the
    // first frame of the trace.
    EXPECT_EXIT(ASSERT(getpid() == 0), ExitedWithCode(1), "Assertion: getpid\\(\\) == 0");
    const std::string log = TestReadLog();
    // Skips the 4 characters of "rip=" and takes the 16 hexadecimal digits, which the trace prints
    // in the same form after "Pc:".
    const std::string rip = log.substr(log.find("rip=") + 4, 16);
    EXPECT_NE(std::string::npos, Section(log, "Trace").find("Pc:" + rip)) << Section(log, "Trace");
}

TEST(ErrAssert, NullSourceFileNamesTheReporter) {
    TestPrepareCrashChild();
    // A null file name is replaced by the reporter's own source file, while the line number given
    // by the caller is kept.
    EXPECT_EXIT(ErrAssertFailed("ptr", nullptr, 42), ExitedWithCode(1),
                "Assertion: ptr\r\nbase/os/errdump/ederror.cpp\\(42\\)");
    EXPECT_NE(std::string::npos, TestReadLog().find("base/os/errdump/ederror.cpp(42)\r\n"));
}

TEST(ErrAssert, SystemSectionAndFlagsComeFromTheirOwners) {
    TestPrepareCrashChild();
    ErrSystemInfo info = {};
    strcpy(info.computerName, "forge");
    strcpy(info.ipAddresses, "10.1.2.3 10.4.5.6");
    info.processors = 4;
    strcpy(info.vendor, "GenuineIntel");
    // Family, model and stepping appear in this order after the vendor, so these values print as
    // GenuineIntel:6:14:3.
    info.family = 6, info.model = 14, info.stepping = 3;
    info.osMajor = 6, info.osMinor = 1;
    info.bits = 64;
    ErrSetSystemInfo(info);
    // The 0x40 passed here shows up as 0x1 in the report's Flags line, so the line does not print
    // the raw argument.
    OsSetAppTitle("Kestrune", 0x40);
    EXPECT_EXIT(FATAL("stop"), ExitedWithCode(1), "Assertion: stop");
    const std::string log = TestReadLog();
    EXPECT_EQ(
        "*--> System <--*\r\nName: forge\r\nIpAddr: 10.1.2.3 10.4.5.6\r\nProcessors: 4 [GenuineIntel:6:14:3]"
        "\r\nOSVersion: 6.1 (64 bit)",
        Section(log, "System"));
    EXPECT_NE(std::string::npos, log.find("\r\nFlags: 0x1\r\n\r\n"));
}

TEST(ErrAssert, FaultInsideTheReportEndsTheProcess) {
    TestPrepareCrashChild();
    // The hook runs while the report is still in progress, so its fault is a second fatal error
    // within the first. It has to end the process with a short message instead of starting another
    // report or hanging.
    ErrSetDialogProc([](const char*, const char*, const char*, int, size_t, char*) {
        *static_cast<volatile int*>(nullptr) = 0;
    });
    EXPECT_EXIT(FATAL("stop"), ExitedWithCode(1), "Assertion: stop\r\n.*Fatal error inside the crash report");
    // The log was written before the dialog, once.
    EXPECT_EQ(1u, TestCountOf(TestReadLog(), "*--> Crash <--*"));
}

TEST(ErrAssert, BareLineFeedsBecomeSpaces) {
    TestPrepareCrashChild();
    // The line feed after "first" has no carriage return and becomes a space; the pair after
    // "second" stays a line break. This keeps the log's lines uniformly ended by both characters.
    EXPECT_EXIT(ErrAssertFailed("first\nsecond\r\nthird", "f.cpp", 1), ExitedWithCode(1),
                "first second\r\nthird");
    EXPECT_NE(std::string::npos, TestReadLog().find("Assertion: first second\r\nthird\r\nf.cpp(1)\r\n"));
}

TEST(ErrAssert, MacrosReportTheirTexts) {
    TestPrepareCrashChild();
    const int faction = 7;
    // The message holds the variable's name as the macro spelled it, not its value 7.
    EXPECT_EXIT(ASSERT_SWITCH_DEFAULT(faction), ExitedWithCode(1),
                "Assertion: No valid case for switch variable 'faction'");
    EXPECT_EXIT(ASSERTMSG(faction == 3, "bad faction"), ExitedWithCode(1), "Assertion: bad faction");
    // The line number is left out of the pattern, since it moves with any edit above.
    EXPECT_EXIT(FATAL("stop"), ExitedWithCode(1),
                "Assertion: stop\r\nbase/os/errdump/tests/ederror_test.cpp");
}

// Whatever the caller passes, the reporter stays inside its buffers.
TEST(ErrAssert, HugeAndBadTextsAreCutNotOverrun) {
    TestPrepareCrashChild();
    // 1 << 20 is 1048576 characters, enough to fill the report buffer with the assertion text
    // alone. The log then has exactly the buffer's size, and the registered section, which comes
    // at the end of a report, no longer fits.
    std::string huge(1 << 20, 'c');
    ErrReportSection("Huge", huge.c_str());
    EXPECT_EXIT(ErrAssertFailed(huge.c_str(), "f.cpp", 2), ExitedWithCode(1), "Assertion: ccc");
    const std::string log = TestReadLog();
    EXPECT_EQ(ERR_REPORT_TEXT_BYTES, log.size());
    EXPECT_EQ(std::string::npos, log.find("*--> Huge"));

    std::remove(TestLogPath().c_str());
    // Addresses 16 and 32 are not null but cannot be read. Both texts come out empty, the
    // reporter's own file name is not put in, and the report still runs on to its Error Logs
    // section.
    EXPECT_EXIT(ErrAssertFailed(reinterpret_cast<const char*>(16), reinterpret_cast<const char*>(32), 3),
                ExitedWithCode(1), "Assertion: \r\n\\(3\\)");
    EXPECT_NE(std::string::npos, TestReadLog().find("*--> Error Logs <--*"));
}

// The reporter works without the heap and without fresh pages.
TEST(ErrAssert, ReportNeedsNoFreshMemory) {
    TestPrepareCrashChild();
    // The section is registered while memory can still be had; the report must carry it after the
    // limit is in force.
    ErrReportSection("Kept", "before the squeeze");
    EXPECT_EXIT(
        {
            LimitAddressSpaceToUse();
            FATAL("squeezed");
        },
        ExitedWithCode(1), "Assertion: squeezed");
    const std::string log = TestReadLog();
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nAssertion: squeezed\r\n"));
    EXPECT_NE(std::string::npos, log.find("*--> Kept <--*\r\nbefore the squeeze\r\n"));
}

TEST(ErrAssert, ErrorLogsPrintRepeatsOnce) {
    TestPrepareCrashChild();
    // The five equal messages print once and the empty one not at all. After a, b and c the next
    // "same" is dropped although its severity differs, because the text is still among the four
    // printed last. Printing d pushes it out of those four, so the final "same" appears again.
    ErrSetLogReader([](ErrLogVisitProc visit, void* param) {
        for (int i = 0; i < 5; ++i)
            visit(param, 2, u"same");
        visit(param, 1, u"");
        for (const char16_t* text : {u"a", u"b", u"c", u"same", u"d", u"same", u"caf\u00e9"})
            visit(param, 0, text);
    });
    EXPECT_EXIT(FATAL("stop"), ExitedWithCode(1), "Assertion: stop");
    // The accented letter U+00E9 arrives as UTF-16 and is written as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(
        "*--> Error Logs <--*\r\n(2) same\r\n(0) a\r\n(0) b\r\n(0) c\r\n(0) d\r\n(0) same\r\n(0) caf\xC3\xA9",
        Section(TestReadLog(), "Error Logs"));
}

TEST(ErrAssert, ErrorLogsSurviveAFaultingReader) {
    TestPrepareCrashChild();
    // The message visited before the fault must be kept, and the section must still close
    // properly: the reader's failure costs the remaining messages, not the report.
    ErrSetLogReader([](ErrLogVisitProc visit, void* param) {
        visit(param, 3, u"before");
        *static_cast<volatile int*>(nullptr) = 0;
    });
    EXPECT_EXIT(FATAL("stop"), ExitedWithCode(1), "Assertion: stop");
    EXPECT_EQ("*--> Error Logs <--*\r\n(3) before", Section(TestReadLog(), "Error Logs"));
}

TEST(ErrAssert, DialogHookSeesTheReport) {
    TestPrepareCrashChild();
    // The hook formats and writes with the reporter's own helpers, because the process has already
    // failed when it runs and stdio might not be usable. The size it receives is that of the whole
    // buffer, 524288 bytes, not the length of the text; the final 1 says that the text holds the
    // assertion.
    ErrSetDialogProc([](const char programFile[], const char kind[], const char sourceFile[], int line,
                        size_t reportBytes, char reportText[]) {
        char text[256];
        const size_t length =
            IErrFormat(text, sizeof(text), "dialog %s %s %s %d %zu %d\n", programFile, kind, sourceFile, line,
                       reportBytes, strstr(reportText, "Assertion: shown") != nullptr);
        IErrWriteStderr(text, length);
    });
    EXPECT_EXIT(ErrAssertFailed("shown", "g.cpp", 9), ExitedWithCode(1),
                "dialog ks_os_tests Assertion g.cpp 9 524288 1");
}

TEST(ErrAssert, OnlyOneOfConcurrentFailuresReports) {
    TestPrepareCrashChild();
    EXPECT_EXIT(
        {
            std::atomic<int> ready{0};
            auto fail = [&ready](int which) {
                // Each thread needs its own alternate stack before it may fail, since the handlers
                // of fatal signals run there.
                ErrThreadInit();
                ready.fetch_add(1);
                // The workers spin until all three threads have counted themselves in, which
                // brings the failures close together. The main thread does not wait after its own
                // count, so any of the three may win; the stderr pattern is therefore left empty.
                while (ready.load() < 3) {
                }
                if (which == 0)
                    ErrAssertFailed("first thread", "t.cpp", 1);
                // The second worker fails through a signal and not an assertion, so both ways into
                // the reporter compete.
                WriteAt(8);
            };
            std::thread first(fail, 0);
            std::thread second(fail, 1);
            ready.fetch_add(1);
            ErrAssertFailed("main thread", "t.cpp", 3);
        },
        ExitedWithCode(1), "");
    const std::string log = TestReadLog();
    EXPECT_EQ(1u, TestCountOf(log, "*--> Crash <--*"));
    // The one report is whole: it ends with the empty line of Error Logs.
    EXPECT_EQ(1u, TestCountOf(log, "*--> Error Logs <--*"));
    // The last empty line must be the very end of the log. In a log of 1000 bytes it is found at
    // 996, and 996 + 2 equals 1000 - 2.
    EXPECT_EQ(log.size() - 2, log.rfind("\r\n\r\n") + 2);
}

// ---------------------------------------------------------------------------
// Signals

TEST(ErrSignal, AccessViolationNamesReadOrWritten) {
    TestPrepareCrashChild();
    EXPECT_EXIT(ReadAt(0x1230), ExitedWithCode(1),
                "Exception: c0000005 SIGSEGV\r\nMemory at address " + Hex16(0x1230) + " could not be read");
    std::string log = TestReadLog();
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nException: c0000005 SIGSEGV\r\nMemory at address "
                           "0000000000001230 could not be read\r\nApp: Ks.exe\r\n"));
    for (const char* title : {"Code", "Trace", "Stack", "Error Logs"})
        EXPECT_NE(std::string::npos, log.find(std::string("*--> ") + title + " <--*\r\n")) << title;

    ExpectDump();

    // Without the removal, the search after the second death could meet text from the first
    // report.
    std::remove(TestLogPath().c_str());
    EXPECT_EXIT(WriteAt(0x4560), ExitedWithCode(1), "could not be written");
    EXPECT_NE(std::string::npos,
              TestReadLog().find("Memory at address 0000000000004560 could not be written\r\n"));
}

// The memory around the registers and on the stack may hold anything the
// program had in hand: the text report (appended to the log, shown, maybe
// mailed) names registers and frames, and only the private dump holds that
// memory.
TEST(ErrSignal, RegisterAndStackMemoryStayInTheDump) {
    TestPrepareCrashChild();
    // The value of each word tells its index: a0000010 is word 16, where rbx points, and a000001c
    // is word 28, 48 bytes further on.
    static uint32_t s_words[64];
    for (uint32_t i = 0; i < 64; ++i)
        s_words[i] = 0xA0000000 + i;
    EXPECT_EXIT(
        {
            // A secret on the stack, and rbx at the middle of the table when
            // it faults.
            volatile uint32_t secret[16];
            for (uint32_t i = 0; i < 16; ++i)
                secret[i] = 0xB5EC0000 + i;
            __asm__ volatile("mov %0, %%rbx\n\tmovl (0), %%eax"
                             :
                             : "r"(&s_words[16]), "r"(secret)
                             : "rbx", "rax", "memory");
        },
        ExitedWithCode(1), "could not be read");
    const std::string log = TestReadLog();
    // Makes sure that a report exists before the searches for absent words; in an empty log they
    // would all pass.
    ASSERT_NE(std::string::npos, log.find("*--> Crash <--*"));
    for (const char* word : {"a0000010", "a000001c", "b5ec0003", "b5ec000f", "rbx+", "rbx-"})
        EXPECT_EQ(std::string::npos, log.find(word)) << word;
    // The stack is named, not shown; frames without the words at them.
    const std::string stack = Section(log, "Stack");
    EXPECT_NE(std::string::npos, stack.find("Stack at 0x")) << stack;
    EXPECT_NE(std::string::npos, stack.find("Crash.dmp")) << stack;
    // Section drops the last line end, so a single one means the heading and one line of text
    // below it, with no rows of stack words.
    EXPECT_EQ(1u, TestCountOf(stack, "\r\n")) << stack;
    EXPECT_NE(std::string::npos, Section(log, "Trace").find("Pc:"));
    EXPECT_EQ(std::string::npos, log.find("Arg:"));
    // The dump keeps the stack: the secret is in it.
    const std::string dump = TestReadFile(DumpPath());
    // The dump holds raw memory, so the word is searched as its four bytes in machine order and
    // not as hexadecimal text.
    const uint32_t secret3 = 0xB5EC0003;
    EXPECT_NE(std::string::npos, dump.find(std::string(reinterpret_cast<const char*>(&secret3), 4)));
}

TEST(ErrSignal, OtherSignalsCarryTheirCodes) {
    TestPrepareCrashChild();
    EXPECT_EXIT(raise(SIGFPE), ExitedWithCode(1), "Exception: c0000094 SIGFPE");
    // The trap is an invalid instruction on this processor, so it arrives as SIGILL from the
    // kernel, unlike the raised signals around it.
    EXPECT_EXIT(__builtin_trap(), ExitedWithCode(1), "Exception: c000001d SIGILL");
    EXPECT_EXIT(abort(), ExitedWithCode(1), "Exception: 40000015 SIGABRT");
    // The processor's own divide fault (a division in C would meet the
    // sanitizer first).
    EXPECT_EXIT(__asm__ volatile("xor %%ecx, %%ecx\n\tmov $1000, %%eax\n\tcltd\n\tidivl %%ecx"
                                 :
                                 :
                                 : "eax", "ecx", "edx"),
                ExitedWithCode(1), "Exception: c0000094 SIGFPE");
    EXPECT_EXIT(raise(SIGBUS), ExitedWithCode(1), "Exception: c0000005 SIGBUS");
    // A sent signal names no address.
    EXPECT_EQ(std::string::npos, TestReadLog().find("Memory at address"));
}

TEST(ErrSignal, StackOverflowReportHasNoRegisterMemory) {
    TestPrepareCrashChild();
    // The signal is the same SIGSEGV as for a bad pointer; the fault address in the guard area
    // below the stack is what turns the code into c00000fd.
    EXPECT_EXIT(Recurse(0), ExitedWithCode(1), "Exception: c00000fd SIGSEGV");
    const std::string log = TestReadLog();
    EXPECT_NE(std::string::npos, log.find("rip="));
    EXPECT_EQ(std::string::npos, log.find("rax+"));
    EXPECT_EQ(std::string::npos, log.find("rsp-32"));
    for (const char* title : {"Code", "Trace", "Stack"})
        EXPECT_NE(std::string::npos, log.find(std::string("*--> ") + title + " <--*\r\n")) << title;
    EXPECT_NE(std::string::npos, Section(log, "Trace").find("Pc:"));
    ExpectDump();
}

TEST(ErrSignal, StackOverflowOnAnotherThread) {
    TestPrepareCrashChild();
    EXPECT_EXIT(
        {
            std::thread worker([] {
                // Without this call the reporter would know no stack bounds for the thread and
                // could not tell the overflow from another bad access. It also provides the stack
                // on which the handler can still run when the thread's own is used up.
                ErrThreadInit();
                Recurse(0);
            });
            worker.join();
        },
        ExitedWithCode(1), "Exception: c00000fd SIGSEGV");
}

TEST(ErrSignal, BreakpointsAreSteppedOver) {
    TestPrepareCrashChild();
    int passed = 0;
    // Runs in the test process, not in a child: if either breakpoint were treated as fatal, the
    // whole test program would end here. After int3 the saved program counter already points past
    // the instruction, so plain continuation steps over it.
    __asm__ volatile("int3");
    ++passed;
    raise(SIGTRAP);
    ++passed;
    EXPECT_EQ(2, passed);
    EXPECT_TRUE(TestReadLog().empty());
}

TEST(ErrSignal, BreakpointFilterTellsBreakRoutinesApart) {
    // A context as the kernel leaves it after int3: the program counter one
    // byte past the instruction.
    static const uint8_t s_lone[] = {0xCC, 0x90};
    // 0xC3 is the ret instruction and 0x90 above is a nop; the filter's answer depends on the byte
    // at the saved program counter, which is the second one of each array.
    static const uint8_t s_thenReturn[] = {0xCC, 0xC3};
    static const uint8_t s_twice[] = {0xCC, 0xCC};
    struct Case {
        const uint8_t* code;
        int verdict;
    } const cases[] = {{s_lone, -1}, {s_thenReturn, 1}, {s_twice, 1}};
    for (const Case& test : cases) {
        siginfo_t info = {};
        info.si_code = SI_KERNEL;
        ucontext_t context = {};
        context.uc_mcontext.gregs[REG_RIP] = (greg_t)(test.code + 1);
        ErrExceptionPointers pointers = {ERR_CODE_BREAKPOINT, SIGTRAP, &info, &context};
        EXPECT_EQ(test.verdict, ErrBreakpointFilter(&pointers));
        // The break routines for which the event system's filter answers 1 are still stepped over
        // by the process's handler and by the report function.
        EXPECT_EQ(-1, ErrTopLevelFilter(&pointers));
        EXPECT_EQ(-1, ErrReportException(&pointers));
    }
    // Unreadable code counts as a lone breakpoint; other codes are reported.
    siginfo_t info = {};
    info.si_code = SI_KERNEL;
    ucontext_t context = {};
    // Address 1 is not mapped, so looking at the next instruction fails. The filter has to survive
    // that and answer as for a breakpoint that stands alone.
    context.uc_mcontext.gregs[REG_RIP] = 1;
    ErrExceptionPointers pointers = {ERR_CODE_BREAKPOINT, SIGTRAP, &info, &context};
    EXPECT_EQ(-1, ErrBreakpointFilter(&pointers));
    pointers.code = ERR_CODE_ACCESS_VIOLATION;
    EXPECT_EQ(1, ErrBreakpointFilter(&pointers));
    EXPECT_TRUE(TestReadLog().empty());
}

// The event system reports a caught fault and goes on: the report is written
// and the next one may follow.
TEST(ErrSignal, ReportExceptionReturnsForTheEventSystem) {
    ucontext_t context;
    // Real registers give the report a usable program counter and stack to walk; just the fields
    // that describe the fault are made up below.
    getcontext(&context);
    // In the processor's page fault code bit 2 means user mode and bit 1 a write: 4 is a read, 6
    // would be a write.
    context.uc_mcontext.gregs[REG_ERR] = 4; // a user-mode read
    siginfo_t info = {};
    info.si_signo = SIGSEGV;
    info.si_addr = reinterpret_cast<void*>(0x40);
    info.si_code = SEGV_MAPERR;
    ErrExceptionPointers pointers;
    ErrExceptionFromSignal(&pointers, SIGSEGV, &info, &context);
    EXPECT_EQ(ERR_CODE_ACCESS_VIOLATION, pointers.code);
    EXPECT_EQ(1, ErrReportException(&pointers));
    // The second call proves that the first gave the reporter free again. If it stayed claimed, as
    // it does for a failure that ends the process, this report would be missing from the count.
    EXPECT_EQ(1, ErrReportException(&pointers));
    EXPECT_EQ(2u, TestCountOf(TestReadLog(), "Memory at address 0000000000000040 could not be read\r\n"));
}

// A guard's filter sees the fault first: it may step over a breakpoint or
// write its own part and then the report; a fault inside the filter itself
// reaches the process's handler; outside the guard the process's handler
// answers again.
TEST(ErrSignal, ExceptionGuardFilterSeesTheFaultFirst) {
    TestPrepareCrashChild();
    struct Guard {
        static int Filter(const ErrExceptionPointers* pointers, void* param) {
            // The count proves that the filter was called. A call in a death-test child raises the
            // child's copy and leaves the parent's at its old value.
            ++*static_cast<int*>(param);
            if (ErrBreakpointFilter(pointers) < 0)
                return -1;
            // Registered before the report is made, so that very report already carries the
            // section.
            ErrReportSection("Guarded", "filter ran");
            return ErrTopLevelFilter(pointers);
        }
        static int FaultingFilter(const ErrExceptionPointers*, void*) {
            // The address differs from anything in the guarded call, so the report shows whether
            // it is about the filter's fault or about the trap that started the filter.
            ReadAt(0x2340);
            return -1;
        }
    };
    int calls = 0;
    // The nop matters: if int3 were directly followed by the function's ret, ErrBreakpointFilter
    // would take it for a break routine and the filter would go on to a fatal report.
    ErrExceptionGuard([](void*) { __asm__ volatile("int3\n\tnop"); }, nullptr, Guard::Filter, &calls);
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(TestReadLog().empty());

    EXPECT_EXIT(ErrExceptionGuard([](void*) { __builtin_trap(); }, nullptr, Guard::Filter, &calls),
                ExitedWithCode(1), "Exception: c000001d SIGILL");
    EXPECT_NE(std::string::npos, Section(TestReadLog(), "Guarded").find("filter ran"));

    std::remove(TestLogPath().c_str());
    EXPECT_EXIT(ErrExceptionGuard([](void*) { __builtin_trap(); }, nullptr, Guard::FaultingFilter, nullptr),
                ExitedWithCode(1), "Memory at address " + Hex16(0x2340) + " could not be read");

    std::remove(TestLogPath().c_str());
    // A guarded call that ends normally has to take its filter away again. The trap after it must
    // reach the process's handler, seen by the Guarded section missing from a fresh log.
    ErrExceptionGuard([](void*) {}, nullptr, Guard::Filter, &calls);
    EXPECT_EXIT(__builtin_trap(), ExitedWithCode(1), "Exception: c000001d SIGILL");
    EXPECT_EQ(std::string::npos, TestReadLog().find("Guarded"));
}

TEST(ErrSignal, StackGuardStaysInPlace) {
    EXPECT_FALSE(OsResetStackGuard(ERR_CODE_ACCESS_VIOLATION));
    // No overflow has happened, so this asks about a guard that was never used up, first on the
    // main thread, whose bounds are set at start-up, then on a thread that sets its own.
    EXPECT_TRUE(OsResetStackGuard(ERR_CODE_STACK_OVERFLOW));
    std::thread worker([] {
        ErrThreadInit();
        EXPECT_TRUE(OsResetStackGuard(ERR_CODE_STACK_OVERFLOW));
        ErrThreadShutdown();
    });
    worker.join();
}

TEST(ErrThread, InitGivesAnAlternateStackAndShutdownRestores) {
    std::thread worker([] {
        // A new thread may already have an alternate stack, from a sanitizer for instance, so the
        // state after shutdown is compared with this one and not with a disabled stack.
        stack_t before;
        ASSERT_EQ(0, sigaltstack(nullptr, &before));
        ErrThreadInit();
        stack_t during;
        ASSERT_EQ(0, sigaltstack(nullptr, &during));
        EXPECT_FALSE(during.ss_flags & SS_DISABLE);
        // 64 KiB is a lower limit for running a report; ErrThreadInit currently gives 256 KiB.
        EXPECT_GE(during.ss_size, 64u * 1024);
        EXPECT_NE(before.ss_sp, during.ss_sp);
        ErrThreadShutdown();
        stack_t after;
        ASSERT_EQ(0, sigaltstack(nullptr, &after));
        EXPECT_EQ(before.ss_sp, after.ss_sp);
        EXPECT_EQ(before.ss_flags & SS_DISABLE, after.ss_flags & SS_DISABLE);
    });
    worker.join();
}

// ---------------------------------------------------------------------------
// Deadlock check

namespace {

// A thread that counts without pause, so a test can see whether it runs or stands still. Start
// returns once info is complete; Stop must be called before the object goes away, because
// destroying a thread that was not joined ends the program.
struct Worker {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> progress{0};
    std::atomic<int32_t> tid{0};
    ErrThreadInfo info = {};
    std::thread thread;

    void Start(const char16_t name[], bool blockFreeze) {
        // Copies at most 15 characters; the zeros info started with then terminate the name.
        for (unsigned i = 0; name[i] && i + 1 < ERR_THREAD_NAME_CHARS; ++i)
            info.name[i] = name[i];
        thread = std::thread([this, blockFreeze] {
            ErrThreadInit();
            // The signal is blocked before the thread publishes its id, so no freeze request can
            // reach it while it could still answer.
            if (blockFreeze) {
                sigset_t previous;
                IErrThreadFreezeBlock(&previous);
            }
            tid.store((int32_t)syscall(SYS_gettid));
            while (!stop.load())
                progress.fetch_add(1);
            ErrThreadShutdown();
        });
        // Zero stands for not started yet, which works because no thread has the kernel id 0.
        while (!tid.load()) {
        }
        info.tid = tid.load();
    }

    void Stop() {
        stop.store(true);
        thread.join();
    }
};

// Waits until the worker has moved on from the given count: it runs.
bool Advances(const Worker& worker) {
    // Asks for more than 1000 further steps, so a few counts made around the first read are not
    // taken for running. The number of rounds is bounded, so a thread left frozen fails the test
    // instead of hanging it.
    const uint64_t seen = worker.progress.load();
    for (int spin = 0; spin < 100000000; ++spin) {
        if (worker.progress.load() > seen + 1000)
            return true;
        std::this_thread::yield();
    }
    return false;
}

} // namespace

TEST(ErrDeadlock, DumpsEveryThreadAndLetsThemRun) {
    Worker render;
    Worker sound;
    render.Start(u"Render", false);
    sound.Start(u"SoundMix", false);
    // The calling thread has an empty name, so its heading starts with plain "Thread". It also
    // covers the path where a thread captures its own context instead of being stopped by a
    // signal.
    ErrThreadInfo self = {};
    self.tid = (int32_t)syscall(SYS_gettid);
    const ErrThreadInfo* registry[] = {&render.info, &sound.info, &self};

    ErrReportDeadlock(registry, 3);

    // Checked before Stop: a thread still held by the freeze would not count on, and joining it
    // would have to wait for the hold limit.
    EXPECT_TRUE(Advances(render));
    EXPECT_TRUE(Advances(sound));
    render.Stop();
    sound.Stop();

    const std::string log = TestReadLog();
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Ks.exe\r\n"));
    EXPECT_NE(std::string::npos, log.find("*--> System <--*"));
    char heading[64];
    snprintf(heading, sizeof(heading), "*--> RenderThread %#x <--*\r\nrax=", (unsigned)render.info.tid);
    EXPECT_NE(std::string::npos, log.find(heading)) << heading;
    snprintf(heading, sizeof(heading), "*--> SoundMixThread %#x <--*\r\nrax=", (unsigned)sound.info.tid);
    EXPECT_NE(std::string::npos, log.find(heading)) << heading;
    snprintf(heading, sizeof(heading), "*--> Thread %#x <--*\r\nrax=", (unsigned)self.tid);
    EXPECT_NE(std::string::npos, log.find(heading)) << heading;
    // A heading directly followed by "Pc:" means that the walk of each of the three threads found
    // at least one frame.
    EXPECT_EQ(3u, TestCountOf(log, "*--> Trace <--*\r\nPc:"));
    // A deadlock check carries neither the logs nor the registered sections.
    EXPECT_EQ(std::string::npos, log.find("Error Logs"));
}

TEST(ErrDeadlock, ThreadThatCannotAnswerIsNamedWithoutContext) {
    Worker deaf;
    deaf.Start(u"Deaf", true);
    const ErrThreadInfo* registry[] = {&deaf.info};
    // The request stays pending at the blocked thread, so this call waits out the answer limit of
    // half a second, gives the slot up and goes on with the report.
    ErrReportDeadlock(registry, 1);
    EXPECT_TRUE(Advances(deaf));
    deaf.Stop();
    char heading[96];
    snprintf(heading, sizeof(heading),
             "*--> DeafThread %#x <--*\r\nNo context: the thread did not answer\r\n",
             (unsigned)deaf.info.tid);
    EXPECT_NE(std::string::npos, TestReadLog().find(heading));
}

// ---------------------------------------------------------------------------
// Dialog texts

TEST(ErrDialog, TextsAndReplyAddress) {
    EXPECT_STREQ("&Send report to Quillbex", ErrGetDialogText(0));
    // Index 9 is the last of the ten texts; 10, used below, is the first one outside, where a set
    // is ignored and a get answers an empty text.
    EXPECT_STREQ("Sho&w details >>", ErrGetDialogText(9));
    ErrSetDialogText(1, "Nicht senden");
    ErrSetDialogText(10, "ignored");
    EXPECT_STREQ("Nicht senden", ErrGetDialogText(1));
    EXPECT_STREQ("", ErrGetDialogText(10));

    ErrSetReplyAddress(u"player@example.com");
    EXPECT_STREQ("player@example.com", ErrGetReplyAddress());
    // Cut to the field at a whole character: 63 two-byte characters fit.
    std::u16string longName(100, u'\u00e9');
    // The 100 characters take 200 bytes in UTF-8, while the field of 128 bytes leaves 127 beside
    // the terminator. A 64th character would need 128, so the text ends at 126 bytes and the last
    // byte stays unused.
    ErrSetReplyAddress(longName.c_str());
    EXPECT_EQ(126u, strlen(ErrGetReplyAddress()));
}
