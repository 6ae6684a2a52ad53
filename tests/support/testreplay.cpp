#include "tests/support/testreplay.h"

#include <gtest/gtest.h>

#include "base/os/osreg.h"
#include "base/rtl/core/product.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

namespace {

// The sanitized build ends slowly on a busy machine.
constexpr int EXIT_SECONDS = 60;
// Some system time, as a FILETIME: 2020-01-01.
constexpr uint64_t START_TIME = 0x01D5C03669FB8000ull;
constexpr char16_t PREFS_KEY[] = u"Software\\Kestrune\\Prefs";
constexpr uint32_t QUIET_STEPS = 10;
constexpr uint32_t LOGIN_STEPS = 300;

} // namespace

CEvtRecWriter TestReplayLoginRun() {
    CEvtRecWriter record(ProductGetBuild());
    record.Start(START_TIME, 1000);
    record.ClientSize((int32_t)TEST_REPLAY_WIDTH, (int32_t)TEST_REPLAY_HEIGHT);
    record.DeviceResetDone();
    record.Step(0);
    record.Steps(LOGIN_STEPS, TEST_REPLAY_STEP_MS);
    return record;
}

void TestReplayClick(CEvtRecWriter* record, const float at[2]) {
    const float u = at[0] / (float)TEST_REPLAY_WIDTH;
    const float v = 1.0f - at[1] / (float)TEST_REPLAY_HEIGHT;
    record->MouseMove(u, v, 0);
    record->Step(TEST_REPLAY_STEP_MS);
    record->ButtonDown(0, u, v);
    record->Step(TEST_REPLAY_STEP_MS);
    record->ButtonUp(0, u, v);
    record->Step(TEST_REPLAY_STEP_MS);
    record->Steps(QUIET_STEPS, TEST_REPLAY_STEP_MS);
}

void TestReplayPress(CEvtRecWriter* record, uint32_t key) {
    record->KeyPress(key, 0);
    record->Step(TEST_REPLAY_STEP_MS);
    record->Steps(QUIET_STEPS, TEST_REPLAY_STEP_MS);
}

std::string TestReplay(const CEvtRecWriter& record, const std::string& name,
                       const std::vector<std::string>& args) {
    const std::string path = TestTempPath(name);
    EXPECT_TRUE(record.Save(path));
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    std::vector<std::string> all = {"-mute", "-playback", path};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_TRUE(program.Start(all));
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    return TestReadLog();
}

uint32_t TestReplayStoredPref(const char16_t name[], uint32_t fallback) {
    const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, PREFS_KEY, OS_REG_ACCESS_READ);
    if (!key)
        return fallback;
    uint32_t value = 0;
    if (!OsRegQueryDword(key, name, &value))
        value = fallback;
    OsRegCloseKey(key);
    return value;
}
