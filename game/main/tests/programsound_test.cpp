// The program's sound device as a user meets it, off screen and on SDL's
// disk driver, which writes what the output would play into a file: the
// default output and "-dsound" open it, "-nosound" and "-mute" leave it
// closed, and a machine without any output logs the failed start and runs
// on silent. Every start reads the sound categories and the room presets of
// the data archive.

#include <gtest/gtest.h>

#include "tests/support/testprogram.h"
#include "base/os/osreg.h"
#include "tests/support/testsupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The sanitized build ends slowly on a busy machine.
constexpr int EXIT_SECONDS = 60;

struct Case {
    const char* title;
    std::vector<std::string> args;
    const char* driver;
    const char* deviceLine; // the init's line about the device
    bool outputOpen;
    bool failedStart; // the layer logged that no output could start
};

} // namespace

TEST(ProgramSound, TheCommandLineChoosesTheDevice) {
    const Case kCases[] = {
        {"the default output",
         {},
         "disk",
         "Init: sound device the default output; sound started",
         true,
         false},
        {"DirectSound",
         {"-dsound"},
         "disk",
         "Init: sound device DirectSound on the default output (-dsound); sound started",
         true,
         false},
        {"no sound",
         {"-nosound"},
         "disk",
         "Init: sound device none (-nosound); no output: nothing plays",
         false,
         false},
        {"the mute device",
         {"-mute"},
         "disk",
         "Init: sound device the mute device (-mute); sound started",
         false,
         false},
        {"no output on the machine",
         {},
         "no-such-driver",
         "Init: sound device the default output; no output: nothing plays",
         false,
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        std::filesystem::remove_all(TestBaseFolder());
        const std::string output = TestTempPath(std::string("output-") + c.title + ".raw");
        std::filesystem::remove(output);
        CTestProgram program;
        program.SetEnv("DISPLAY", nullptr);
        program.SetEnv("WAYLAND_DISPLAY", nullptr);
        program.SetEnv("SDL_AUDIODRIVER", c.driver);
        program.SetEnv("SDL_DISKAUDIOFILE", output.c_str());
        ASSERT_TRUE(program.Start(c.args));
        ASSERT_TRUE(TestWaitUntil(
            [] { return TestReadLog().find("Init: root frame created") != std::string::npos; }, 60));
        // The open output is pulled from at once: its file grows.
        if (c.outputOpen) {
            EXPECT_TRUE(TestWaitUntil([&] { return TestFileExists(output) && TestFileSize(output) > 0; }));
        }
        program.Terminate();
        EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
        const std::string log = TestReadLog();
        EXPECT_EQ(1u, TestCountOf(log, c.deviceLine)) << log;
        EXPECT_EQ(c.failedStart ? 1u : 0u, TestCountOf(log, "Sound failed to init")) << log;
        // The data archive's sound categories load, whatever the device.
        EXPECT_EQ(0u, TestCountOf(log, "category init file")) << log;
        EXPECT_EQ(0u, TestCountOf(log, "Sound: Category")) << log;
        EXPECT_EQ(0u, TestCountOf(log, "eax init file")) << log;
        EXPECT_EQ(0u, TestCountOf(log, "eax preset")) << log;
        EXPECT_EQ(1u, TestCountOf(log, "Quit: sound stopped"));
        if (!c.outputOpen) {
            EXPECT_FALSE(TestFileExists(output));
        }
    }
}

// The volumes the options stored in the settings store are the layer's at
// the next start, and the store keeps them.
TEST(ProgramSound, TheStoredVolumesApplyAtTheStart) {
    std::filesystem::remove_all(TestBaseFolder());
    constexpr char16_t PREFS_KEY[] = u"Software\\Kestrune\\Prefs";
    const HOsRegKey key = OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, PREFS_KEY, OS_REG_ACCESS_ALL);
    ASSERT_NE(nullptr, key);
    ASSERT_TRUE(OsRegSetDword(key, u"VolMusic", 37));
    ASSERT_TRUE(OsRegSetDword(key, u"VolMaster", 64));
    OsRegCloseKey(key);

    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(program.Start({"-mute"}));
    ASSERT_TRUE(TestWaitUntil(
        [] { return TestReadLog().find("Init: root frame created") != std::string::npos; }, 60));
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    const std::string log = TestReadLog();
    EXPECT_EQ(1u, TestCountOf(log, "Init: sound volumes: master 64, music 37, background 80")) << log;

    const HOsRegKey stored = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, PREFS_KEY, OS_REG_ACCESS_READ);
    ASSERT_NE(nullptr, stored);
    uint32_t music = 0;
    EXPECT_TRUE(OsRegQueryDword(stored, u"VolMusic", &music));
    EXPECT_EQ(37u, music);
    OsRegCloseKey(stored);
}
