// The program as a user runs it: it starts its two workers and ends in order
// on SIGTERM, its watchdog answers SIGUSR2, and bad options are reported
// without stopping it.

#include <gtest/gtest.h>

#include "base/os/exe/tests/exetestutil.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

pid_t StartProgram () {
    const pid_t pid = fork();
    if (!pid) {
        execl(KS_KESTRUNE_PATH, KS_KESTRUNE_PATH, (char*)nullptr);
        _exit(127);
    }
    return pid;
}

// Started with these arguments, its standard error into errorPath.
pid_t StartProgramWith (const char* arg1, const char* arg2, const std::string& errorPath) {
    const pid_t pid = fork();
    if (!pid) {
        const int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (error < 0 || dup2(error, STDERR_FILENO) < 0)
            _exit(126);
        execl(KS_KESTRUNE_PATH, KS_KESTRUNE_PATH, arg1, arg2, (char*)nullptr);
        _exit(127);
    }
    return pid;
}

// The exit status, or -1 when the program is still running after ten seconds.
int WaitForExit (pid_t pid) {
    int status = 0;
    const bool ended = ExeTestWaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return status;
}

TEST(ExeProgram, StartsTwoWorkersAndEndsOnSigterm) {
    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ExeTestWaitUntil([&] {
        return CountThreadsNamed(pid, "W9xWorker") == 2 && CountThreadsNamed(pid, "ExeWatchdog") == 1;
    }));

    // The watchdog reports both workers on request; the program runs on.
    kill(pid, SIGUSR2);
    EXPECT_TRUE(ExeTestWaitUntil(
        [] { return ExeTestCountOf(TestReadFile(ExeTestLogPath()), "W9xWorkerThread") == 2; }));

    kill(pid, SIGTERM);
    const int status = WaitForExit(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    // The exit check found no thread left behind: one report, the requested one.
    EXPECT_EQ(1u, ExeTestCountOf(TestReadFile(ExeTestLogPath()), "Check Deadlock"));
}

TEST(ExeProgram, InterruptEndsTheRunToo) {
    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return CountThreadsNamed(pid, "W9xWorker") == 2; }));
    kill(pid, SIGINT);
    const int status = WaitForExit(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("", TestReadFile(ExeTestLogPath()));
}

TEST(ExeProgram, ReportsBadOptionsAndRunsOn) {
    const std::string errorPath = TestGetTempDir() + "/stderr.txt";
    const pid_t       pid       = StartProgramWith("-image", "-bogus", errorPath);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return CountThreadsNamed(pid, "W9xWorker") == 2; }));
    kill(pid, SIGTERM);
    const int status = WaitForExit(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    // The self-updater's option is known; the unknown one is named.
    EXPECT_EQ("Kestrune: Invalid argument: bogus\nKestrune: Too many arguments: -bogus\n", TestReadFile(errorPath));
}

} // namespace
