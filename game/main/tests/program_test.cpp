// The program as a user runs it: it starts its two workers and ends in order
// on a terminate request or an interrupt, its watchdog reports every thread
// on request, bad options are reported without stopping it, it opens its
// archive at start-up, and a crash shows its dialog in a copy of itself.

#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/rtl/file.h"
#include "tests/support/testdisk.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <string>

namespace {

bool WorkersRunning(const CTestProgram& program) {
    return program.CountThreadsNamed("W9xWorker") == 2;
}

TEST(Program, StartsTwoWorkersAndEndsOnSigterm) {
    CTestProgram program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(TestWaitUntil(
        [&] { return WorkersRunning(program) && program.CountThreadsNamed("ExeWatchdog") == 1; }));

    // The watchdog reports both workers on request; the program runs on.
    program.RequestThreadReport();
    EXPECT_TRUE(TestWaitUntil([] { return TestCountOf(TestReadLog(), "W9xWorkerThread") == 2; }));

    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit()));
    // The exit check found no thread left behind: one report, the requested one.
    EXPECT_EQ(1u, TestCountOf(TestReadLog(), "Check Deadlock"));
}

TEST(Program, InterruptEndsTheRunToo) {
    std::remove(TestLogPath().c_str());
    CTestProgram program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(TestWaitUntil([&] { return WorkersRunning(program); }));
    program.Interrupt();
    EXPECT_EQ(0, TestExitCode(program.WaitExit()));
    // The run's own lines, and no report.
    const std::string log = TestReadLog();
    EXPECT_NE(std::string::npos, log.find("Game: Kestrune build")) << log;
    EXPECT_EQ(std::string::npos, log.find("*--> Crash <--*")) << log;
}

// The log file fills as the run goes: a run that is killed (or hangs) has
// left its lines there, each whole.
TEST(Program, AKilledRunLeavesItsLinesInTheLog) {
    std::remove(TestLogPath().c_str());
    CTestProgram program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(TestWaitUntil([&] { return WorkersRunning(program); }));
    EXPECT_TRUE(TestWaitUntil([] {
        return TestReadLog().find("Start: interactive context created") != std::string::npos;
    })) << TestReadLog();
    program.Kill();
    EXPECT_TRUE(TestWasKilled(program.WaitExit()));
    const std::string log = TestReadLog();
    EXPECT_NE(std::string::npos, log.find("Start: log opened")) << log;
    EXPECT_EQ(std::string::npos, log.find("Stop:")) << "no stop ran";
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ("\r\n", log.substr(log.size() - 2)) << "the last line is whole";
}

TEST(Program, ReportsBadOptionsAndEnds) {
    CTestProgram program;
    ASSERT_TRUE(program.Start({"-image", "-bogus"}));
    // A usage error: nothing of the game starts.
    EXPECT_EQ(2, TestExitCode(program.WaitExit()));
    // The self-updater's option is known; the unknown one is named.
    EXPECT_EQ("Kestrune: Invalid argument: bogus (see --help)\n", program.ReadStderr());
}

// The program opens its archive at start-up, making it when missing, and
// ends with it closed and valid; a file that is no archive ends the start.
TEST(Program, OpensItsArchive) {
    const std::string path = TestTempPath("program.dat");
    {
        CTestProgram program;
        ASSERT_TRUE(program.Start({"-dat", path}));
        ASSERT_TRUE(TestWaitUntil([&] { return TestFileSize(path) == 896; }))
            << "size " << TestFileSize(path) << ", running " << program.IsRunning() << ", errors "
            << program.ReadStderr();
        program.Terminate();
        EXPECT_EQ(0, TestExitCode(program.WaitExit()));
    }
    uint32_t error = 0xEEEE;
    const HArchive archive = FileOpenArchive(TestWiden(path).c_str(), FILE_OPEN_READ, &error, nullptr);
    EXPECT_NE(nullptr, archive);
    EXPECT_EQ(FILE_SUCCESS, error);
    FileCloseArchive(archive);
    EXPECT_TRUE(TestFileWaitIdle());
    ExeTeardown();

    const std::string text = TestTempPath("text.dat");
    ASSERT_TRUE(TestWriteFile(text, "these are notes, not an archive"));
    CTestProgram program;
    ASSERT_TRUE(program.Start({"-dat", text}));
    EXPECT_EQ(1, TestExitCode(program.WaitExit()));
    EXPECT_EQ("these are notes, not an archive", TestReadFile(text));
}

// A crash of the program starts a copy of it as the crash dialog and hands
// it the report; without a display the dialog's answer is not to send, and
// the crashed program ends with the fatal exit code.
TEST(Program, ACrashShowsItsDialogInACopyOfItself) {
    // The crash is the program's own to report, not the sanitizer's.
    TestPrepareCrashChild();
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(TestWaitUntil([&] { return WorkersRunning(program); }));
    program.Crash();
    EXPECT_EQ(1, TestExitCode(program.WaitExit()));
    const std::string errors = program.ReadStderr();
    EXPECT_NE(std::string::npos, errors.find("SIGSEGV")) << errors;
    EXPECT_NE(std::string::npos, errors.find("Crash dialog: no display; the report is not sent")) << errors;
    EXPECT_EQ(1u, TestCountOf(TestReadLog(), "SIGSEGV"));
}

} // namespace
