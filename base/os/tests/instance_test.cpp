#include <gtest/gtest.h>

#include "base/os/instanceint.h"
#include "base/os/namedlock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "tests/support/testsupport.h"

#include <csignal>
#include <string>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

pid_t s_child;
unsigned s_waits;

void CountWait(unsigned ms) {
    EXPECT_EQ(OS_PREV_INSTANCE_STEP_MS, ms);
    ++s_waits;
}

// Ends the holder on the second wait.
void KillHolderWait(unsigned ms) {
    CountWait(ms);
    if (s_waits == 2) {
        kill(s_child, SIGKILL);
        waitpid(s_child, nullptr, 0);
        s_child = 0;
    }
}

// A child process that takes the guard, tells the parent, and then waits
// until it is killed.
pid_t StartHolder(const char title[]) {
    int ready[2];
    if (pipe(ready))
        return -1;
    const pid_t child = fork();
    if (!child) {
        // The holder must not outlive a failing test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        bool timedOut = true;
        const bool other = OsFindWindowOfPrevInstance(title, &timedOut);
        const char answer = (!other && !timedOut) ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1)
            _exit(2);
        for (;;)
            pause();
    }
    close(ready[1]);
    char answer = 0;
    if (read(ready[0], &answer, 1) != 1 || answer != 'y') {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);
        return -1;
    }
    close(ready[0]);
    return child;
}

} // namespace

struct InstanceGuard : testing::Test {
    void TearDown() override {
        if (s_child > 0 && !kill(s_child, SIGKILL))
            waitpid(s_child, nullptr, 0);
    }
};

TEST_F(InstanceGuard, ChildHoldsThenParentTakesOver) {
    s_child = StartHolder("Kestrune");
    ASSERT_GT(s_child, 0);
    IOsSetPrevInstanceWaitProc(CountWait);

    // The child lives through the whole wait: another instance runs.
    bool timedOut = false;
    EXPECT_TRUE(OsFindWindowOfPrevInstance("Kestrune", &timedOut));
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(OS_PREV_INSTANCE_WAIT_MS / OS_PREV_INSTANCE_STEP_MS, s_waits);

    // Another title is another lock.
    EXPECT_FALSE(OsFindWindowOfPrevInstance("Other/Title", &timedOut));
    EXPECT_FALSE(timedOut);

    // The child dies while the parent waits: its lock is free, the parent
    // holds it now and keeps it.
    s_waits = 0;
    IOsSetPrevInstanceWaitProc(KillHolderWait);
    EXPECT_FALSE(OsFindWindowOfPrevInstance("Kestrune", &timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(2u, s_waits);
    EXPECT_FALSE(OsFindWindowOfPrevInstance("Kestrune", &timedOut));
    const int probe = OsNamedLockOpen("QB-Mutex-Window-Kestrune");
    ASSERT_GE(probe, 0);
    EXPECT_EQ(0, OsNamedLockTryAcquire(probe));
    OsNamedLockClose(probe);
}

TEST_F(InstanceGuard, LockFolderAndFailure) {
    // The lock lives in the runtime folder.
    const int lock = OsNamedLockOpen("probe");
    ASSERT_GE(lock, 0);
    EXPECT_EQ(1, OsNamedLockTryAcquire(lock));
    EXPECT_EQ(0, access((TestGetTempDir() + "/runtime/probe").c_str(), F_OK));
    OsNamedLockClose(lock);

    // No lock can be made: answered as another instance, timed out, logged.
    LogQueueReader* const reader = LogQueueOpen(0);
    const std::string runtime = getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", (TestGetTempDir() + "/no/such/folder").c_str(), 1);
    bool timedOut = false;
    EXPECT_TRUE(OsFindWindowOfPrevInstance("Elsewhere", &timedOut));
    EXPECT_TRUE(timedOut);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::vector<std::u16string> lines;
    int severity = 0;
    while (const char16_t* line = LogQueueRead(reader, &severity)) {
        lines.push_back(line);
        EXPECT_EQ(2, severity);
    }
    LogQueueClose(reader);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(0u, lines[0].find(u"Named lock: the folder ")); // its reason
    EXPECT_EQ(u"OsNamedLockOpen(QB-Mutex-Window-Elsewhere) failed with errno 2", lines[1]);
}
