// The runner of the program tests: whatever way a test ends, no process it
// started lives on, the copies of itself the program started included.

#include <gtest/gtest.h>

#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <string>

namespace {

// A program that starts a child of its own and waits for it, as the crashed
// program waits for its dialog; the child's id is written to a file.
int StartWithChild(CTestProgram* program, const std::string& pidFile) {
    if (!program->Start({"-c", "sleep 600 & echo $! > '" + pidFile + "'; wait"}))
        return 0;
    if (!TestWaitUntil([&] { return TestReadFile(pidFile).find('\n') != std::string::npos; }))
        return 0;
    return std::stoi(TestReadFile(pidFile));
}

TEST(TestProgram, EndsWhatTheProgramStartedWhenTheTestEnds) {
    const std::string pidFile = TestTempPath("child-a.pid");
    int child = 0;
    {
        CTestProgram program("/bin/sh");
        child = StartWithChild(&program, pidFile);
        ASSERT_NE(0, child);
        EXPECT_TRUE(TestProcessIsRunning(child));
    }
    EXPECT_TRUE(TestWaitUntil([&] { return !TestProcessIsRunning(child); }));
}

TEST(TestProgram, EndsWhatTheProgramStartedWhenItsWaitRunsOut) {
    const std::string pidFile = TestTempPath("child-b.pid");
    CTestProgram program("/bin/sh");
    const int child = StartWithChild(&program, pidFile);
    ASSERT_NE(0, child);
    EXPECT_EQ(-1, program.WaitExit(0));
    EXPECT_FALSE(program.IsRunning());
    EXPECT_TRUE(TestWaitUntil([&] { return !TestProcessIsRunning(child); }));
}

} // namespace
