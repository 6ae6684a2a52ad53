// The program as a user runs it: it starts its two workers and ends in order
// on SIGTERM, its watchdog answers SIGUSR2, and bad options are reported
// without stopping it.

#include <gtest/gtest.h>

#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <string>

namespace {

size_t CountThreadsNamed (pid_t pid, const char name[]) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    size_t count = 0;
    DIR* const tasks = opendir(folder.c_str());
    while (const dirent* entry = tasks ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] != '.')
            count += TestReadFile(folder + "/" + entry->d_name + "/comm") == std::string(name) + "\n";
    }
    if (tasks)
        closedir(tasks);
    return count;
}

std::string LogPath () {
    return TestGetTempDir() + "/data/Kestrune/Quillbex.log";
}

size_t CountOf (const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

TEST(Program, StartsTwoWorkersAndEndsOnSigterm) {
    CTestProgram program;
    ASSERT_TRUE(program.Start());
    const pid_t pid = program.Pid();
    ASSERT_TRUE(TestWaitUntil([&] {
        return CountThreadsNamed(pid, "W9xWorker") == 2 && CountThreadsNamed(pid, "ExeWatchdog") == 1;
    }));

    // The watchdog reports both workers on request; the program runs on.
    program.Signal(SIGUSR2);
    EXPECT_TRUE(TestWaitUntil([] { return CountOf(TestReadFile(LogPath()), "W9xWorkerThread") == 2; }));

    program.Signal(SIGTERM);
    EXPECT_EQ(0, TestExitCode(program.WaitExit()));
    // The exit check found no thread left behind: one report, the requested one.
    EXPECT_EQ(1u, CountOf(TestReadFile(LogPath()), "Check Deadlock"));
}

TEST(Program, InterruptEndsTheRunToo) {
    std::remove(LogPath().c_str());
    CTestProgram program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(TestWaitUntil([&] { return CountThreadsNamed(program.Pid(), "W9xWorker") == 2; }));
    program.Signal(SIGINT);
    EXPECT_EQ(0, TestExitCode(program.WaitExit()));
    // The run's own lines, and no report.
    const std::string log = TestReadFile(LogPath());
    EXPECT_NE(std::string::npos, log.find("Game: Kestrune build")) << log;
    EXPECT_EQ(std::string::npos, log.find("*--> Crash <--*")) << log;
}

TEST(Program, ReportsBadOptionsAndRunsOn) {
    CTestProgram program;
    ASSERT_TRUE(program.Start({ "-image", "-bogus" }));
    ASSERT_TRUE(TestWaitUntil([&] { return CountThreadsNamed(program.Pid(), "W9xWorker") == 2; }));
    program.Signal(SIGTERM);
    EXPECT_EQ(0, TestExitCode(program.WaitExit()));
    // The self-updater's option is known; the unknown one is named.
    EXPECT_EQ("Kestrune: Invalid argument: bogus\nKestrune: Too many arguments: -bogus\n", program.ReadStderr());
}

} // namespace
