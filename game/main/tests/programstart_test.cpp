// Many starts of the program at once, as a loaded machine sees them: every
// one must reach its first step and end in order. A start whose workers lose
// a wake-up hangs before its window opens; one in a few dozen did.

#include <gtest/gtest.h>

#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A sanitized program starts several times slower: half as many starts keep
// the test as short.
#ifdef KS_SANITIZE
constexpr int STARTS = 20;
#else
constexpr int STARTS = 40;
#endif
constexpr int AT_ONCE = 8;
// From its start to its first step, however loaded the machine.
constexpr auto FIRST_STEP_LIMIT = std::chrono::seconds(20);

// The game's first step creates the graphics device.
bool HasTakenItsFirstStep(const CTestProgram& program) {
    return program.HasGraphicsDevice();
}

// A program with folders of its own: starts that shared them would contend
// for the game's archive, which a running program holds.
std::unique_ptr<CTestProgram> MakeProgram(int number) {
    auto program = std::make_unique<CTestProgram>();
    const std::string root = TestGetTempDir() + "/start-" + std::to_string(number);
    const struct {
        const char* variable;
        const char* leaf;
    } kFolders[] = {
        {"XDG_DATA_HOME", "data"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"HOME", "home"},
    };
    for (const auto& folder : kFolders) {
        const std::string path = root + "/" + folder.leaf;
        std::filesystem::create_directories(path);
        program->SetEnv(folder.variable, path.c_str());
    }
    return program;
}

struct Start {
    std::unique_ptr<CTestProgram> program;
    std::chrono::steady_clock::time_point started;
    int number;
};

} // namespace

// Forty starts (twenty sanitized), eight running at a time on however many
// cores there are: each reaches its first step within the limit, then ends
// in order on a terminate request.
TEST(ProgramStart, EveryStartUnderLoadReachesItsFirstStep) {
    std::vector<Start> running;
    int started = 0;
    int hung = 0;
    while (started < STARTS || !running.empty()) {
        while (started < STARTS && (int)running.size() < AT_ONCE) {
            ++started;
            Start start{MakeProgram(started), std::chrono::steady_clock::now(), started};
            ASSERT_TRUE(start.program->Start());
            running.push_back(std::move(start));
        }
        // Waits for any running start to reach its first step or run out of
        // time: that one is ended and leaves room for the next.
        size_t done = running.size();
        ASSERT_TRUE(TestWaitUntil(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                for (size_t i = 0; i < running.size(); ++i) {
                    if (HasTakenItsFirstStep(*running[i].program) ||
                        now - running[i].started > FIRST_STEP_LIMIT) {
                        done = i;
                        return true;
                    }
                }
                return false;
            },
            60));
        Start& start = running[done];
        if (!HasTakenItsFirstStep(*start.program)) {
            ++hung;
            ADD_FAILURE() << "start " << start.number << " took no first step:\n"
                          << start.program->DescribeThreads();
        }
        start.program->Terminate();
        EXPECT_EQ(0, TestExitCode(start.program->WaitExit(20))) << "start " << start.number;
        running.erase(running.begin() + (long)done);
    }
    EXPECT_EQ(0, hung);
}
