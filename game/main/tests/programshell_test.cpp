// The program's start, init, quit and stop as a user meets them: every step
// in its order in the log, the options' help, a refused option that leaves
// the rest of the command line working, the install into an unknown folder
// through the folder check, and the two ways a user ends a run (the
// window's close box, a terminate request), after which nothing of the run
// is left behind: no thread, no held lock, no half-written file.

#include <gtest/gtest.h>

#include "tests/support/testdisplay.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The sanitized build ends slowly on a busy machine.
constexpr int EXIT_SECONDS = 60;

// Every step of a run that starts, shows its root and is ended, in order.
const char* const kRunSteps[] = {
    "Start: crash dialog texts set",
    "Start: log opened",
    "Start: command line read",
    "Start: no mode in place of the game",
    "Start: install location checked: ",
    "Start: archive opened: ",
    "Start: preferences loaded",
    "Start: start record built (no login at start)",
    "Start: interactive context created",
    "Init: handlers registered",
    "Init: frame rate capped at ",
    "Init: random generator seeded",
    "Init: text tables set",
    "Init: patcher's downloads started",
    "Init: game connection started",
    "Init: graphics device created (1024 x 768, windowed)",
    // The GL driver on any machine the tests run on has the render targets.
    "Init: post-processing supported",
    "Init: user interface started",
    "Init: sound device ",
    // The data archive holds the model writer's effects table.
    "Init: model texture effects loaded",
    "Init: model impostors enabled",
    "Init: root frame created",
    "Init: the first screen's texts are read",
    "Quit: preferences saved",
    "Quit: user interface closed",
    "Quit: game connection closed",
    "Quit: model cache flushed",
    "Quit: sound stopped",
    "Quit: model texture effects released",
    "Quit: model impostors released",
    "Quit: post-processing reset",
    "Quit: graphics device released",
    "Stop: download stopped",
    "Stop: preferences closed",
    "Stop: archive closed",
    "Stop: closing the log",
};

// The first step of kSteps missing from the log after the one before it;
// empty when all are there in order.
std::string FirstStepOutOfOrder(const std::string& log) {
    size_t at = 0;
    for (const char* const step : kRunSteps) {
        const size_t found = log.find(step, at);
        if (found == std::string::npos)
            return step;
        at = found;
    }
    return "";
}

// A stop asked before the game's init ran ends the run without it: the
// tests that follow the whole sequence wait for the init's device.
bool InitRuns(const CTestProgram& program) {
    return TestWaitUntil([&] { return program.HasGraphicsDevice(); }, 60);
}

// A base folder and a runtime folder as a first run finds them.
void FreshFolders() {
    std::filesystem::remove_all(TestBaseFolder());
    std::filesystem::remove_all(TestGetTempDir() + "/runtime");
    std::filesystem::create_directories(TestGetTempDir() + "/runtime");
    std::filesystem::permissions(TestGetTempDir() + "/runtime", std::filesystem::perms::owner_all);
}

// Without a display of the test's own, the program draws off screen.
void Headless(CTestProgram& program) {
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
}

// What a run leaves: its archive, its log and maybe the shader cache in the
// base folder, in the runtime folder only the update lock's file (never removed,
// by design, and free once the run ended) and the sound server client's
// folder, and in the configuration folder
// no temporary file of a store written halfway.
void ExpectNothingLeftBehind(const std::string& log) {
    EXPECT_EQ(0u, TestCountOf(log, "Check Deadlock")) << "a thread outlived the run";
    std::set<std::string> base = TestListFolder(TestBaseFolder());
    // The shader cache is written only when the run compiled a shader.
    base.erase("ShaderCache.dat");
    EXPECT_EQ((std::set<std::string>{"Kestrune.dat", "Quillbex.log"}), base);
    std::set<std::string> runtime = TestListFolder(TestGetTempDir() + "/runtime");
    // The sound server's client library makes its folder there whenever a
    // program looks for the server, as the sound output does at the start.
    runtime.erase("pulse");
    EXPECT_TRUE(runtime.empty() || runtime == std::set<std::string>{"QB-Mutex-OsPatch"});
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TestGetTempDir() + "/config")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(std::string::npos, name.find(".tmp")) << entry.path();
        EXPECT_EQ(std::string::npos, name.find(".new")) << entry.path();
    }
}

} // namespace

// A terminate request ends the run through the quit handler and the stop
// routine: every step is in the log, in order.
TEST(ProgramShell, TerminateRunsEveryStepInOrder) {
    FreshFolders();
    CTestProgram program;
    Headless(program);
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(InitRuns(program));
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    const std::string log = TestReadLog();
    EXPECT_EQ("", FirstStepOutOfOrder(log)) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Init: root frame created"));
    ExpectNothingLeftBehind(log);
}

// The window's close box ends the run the same way, on a display of the
// test's own.
TEST(ProgramShell, TheCloseBoxRunsEveryStepInOrder) {
    CTestDisplay display;
    ASSERT_TRUE(display.Start()) << "no virtual X server (xvfb)";
    FreshFolders();
    CTestProgram program;
    program.SetEnv("DISPLAY", display.Name().c_str());
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(program.Start());
    if (!TestWaitUntil([&] { return display.HasWindow("Kestrune"); }, 60)) {
        const std::string threads = program.DescribeThreads();
        program.Terminate();
        program.WaitExit(EXIT_SECONDS);
        FAIL() << "no window on " << display.Name() << "\n"
               << program.ReadStderr() << threads << TestReadLog();
    }
    ASSERT_TRUE(display.CloseWindow("Kestrune"));
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    const std::string log = TestReadLog();
    EXPECT_EQ("", FirstStepOutOfOrder(log)) << log;
    ExpectNothingLeftBehind(log);
    EXPECT_FALSE(display.HasWindow("Kestrune"));
}

// An X server drops the clients that connect while it resets, as it does
// each time its last client leaves: the program's first connection meets
// that, and the window still shows on that display, where a silent fall
// back to drawing off screen would run the game unseen.
TEST(ProgramShell, TheWindowShowsWhenTheDisplayDropsTheFirstConnection) {
    CTestDisplay display;
    ASSERT_TRUE(display.StartDroppingFirstClient()) << "no virtual X server (xvfb)";
    FreshFolders();
    CTestProgram program;
    program.SetEnv("DISPLAY", display.Name().c_str());
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(program.Start());
    // The test's own look at the display waits for the drop: it would
    // otherwise be the client dropped.
    const bool shown =
        TestWaitUntil([&] { return display.DroppedClient() && display.HasWindow("Kestrune"); }, 60);
    const pid_t pid = program.Pid();
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    const std::string log = TestReadLog();
    EXPECT_TRUE(shown) << "no window on " << display.Name() << "\n" << log;
    EXPECT_EQ(pid, display.DroppedClient());
    EXPECT_EQ(1u, TestCountOf(log, "SDL video: the window system refused ")) << log;
    EXPECT_EQ(0u, TestCountOf(log, "SDL video failed")) << log;
}

// "--help", "-help" and "/?" print the table and end; nothing of the game
// starts.
TEST(ProgramShell, HelpListsTheOptions) {
    for (const char* const ask : {"--help", "-help", "/?"}) {
        SCOPED_TRACE(ask);
        std::filesystem::remove_all(TestBaseFolder());
        CTestProgram program;
        Headless(program);
        ASSERT_TRUE(program.Start({ask}));
        EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
        const std::string help = program.ReadStdout();
        for (const char* const line :
             {"Usage: kestrune [options]", "  -dat <file>", "  -fps <n>", "  -email <name>",
              "  -character <name>", "  -install <folder>", "  -uninstall", "  -help"})
            EXPECT_NE(std::string::npos, help.find(line)) << line << "\n" << help;
        EXPECT_EQ("", program.ReadStderr());
        EXPECT_EQ(std::set<std::string>{"Quillbex.log"}, TestListFolder(TestBaseFolder()));
    }
}

// A refused option is named, every one of them, and the run ends as a
// usage error before anything of the game starts; the good options around
// it change nothing.
TEST(ProgramShell, ABadOptionIsReportedAndTheRunEnds) {
    std::remove(TestLogPath().c_str());
    CTestProgram program;
    Headless(program);
    ASSERT_TRUE(program.Start({"-bogus", "-fps", "30", "-width=800", "-worse", "-height=600"}));
    EXPECT_EQ(2, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    EXPECT_EQ(
        "Kestrune: Invalid argument: bogus (see --help)\nKestrune: Invalid argument: worse (see --help)\n",
        program.ReadStderr());
    const std::string log = TestReadLog();
    EXPECT_NE(std::string::npos, log.find("(2) Command line: Invalid argument: bogus (see --help)")) << log;
    EXPECT_EQ(std::string::npos, log.find("Init: ")) << log;
    EXPECT_EQ(std::string::npos, log.find("Start: interactive context created")) << log;
}

// An install folder nobody made yet goes through the folder check: one that
// cannot be made is refused with nothing left; one that can gets the
// program, which then runs from there as the game.
class ProgramInstall : public testing::Test {
protected:
    void SetUp() override {
        m_root = TestGetTempDir() + "/install";
        std::filesystem::create_directories(m_root + "/machine-data");
    }

    void Prepare(CTestProgram& program) {
        Headless(program);
        // Whatever the test's rights, the install's entries and record stay
        // in the test's folder.
        program.SetEnv("HOME", (m_root + "/home").c_str());
        program.SetEnv("XDG_DATA_DIRS", (m_root + "/machine-data").c_str());
        program.SetEnv("XDG_DESKTOP_DIR", (m_root + "/desktop").c_str());
        program.SetEnv("XDG_DOCUMENTS_DIR", (m_root + "/documents").c_str());
        program.SetEnv("KS_REG_LOCAL_MACHINE_DIR", (m_root + "/machine-registry").c_str());
        program.SetEnv("KS_REG_CURRENT_USER_DIR", (m_root + "/user-registry").c_str());
    }

    std::string m_root;
};

TEST_F(ProgramInstall, AFolderThatCannotBeMadeIsRefused) {
    const std::string file = m_root + "/a-file";
    ASSERT_TRUE(TestWriteFile(file, "not a folder"));
    CTestProgram program;
    Prepare(program);
    ASSERT_TRUE(program.Start({"-install", file + "/Kestrune"}));
    EXPECT_EQ(1, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    EXPECT_NE(std::string::npos,
              program.ReadStderr().find("the install folder cannot be used: nothing is installed"))
        << program.ReadStderr();
    EXPECT_EQ("not a folder", TestReadFile(file));
    EXPECT_FALSE(TestFileExists(m_root + "/machine-registry/registry.txt"));
    EXPECT_FALSE(TestIsFolder(m_root + "/machine-data/applications"));
}

TEST_F(ProgramInstall, AnUnknownFolderIsCheckedAndTheInstalledProgramRuns) {
    FreshFolders();
    const std::string folder = m_root + "/games/Kestrune";
    CTestProgram program;
    Prepare(program);
    ASSERT_TRUE(program.Start({"-install", folder}));
    const std::string installed = folder + "/kestrune";
    // The process goes on as the installed program.
    ASSERT_TRUE(TestWaitUntil(
        [&] {
            // While the process replaces its image the link may be missing
            // for a moment: that is not yet the installed program.
            std::error_code error;
            const std::filesystem::path image =
                std::filesystem::read_symlink("/proc/" + std::to_string(program.Pid()) + "/exe", error);
            return !error && image.string() == installed;
        },
        60))
        << program.ReadStderr();
    ASSERT_TRUE(InitRuns(program));
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    EXPECT_EQ(TestFileSize(CTestProgram::Path()), TestFileSize(installed));
    // No copy of the hand-over is left beside it.
    EXPECT_EQ(std::set<std::string>{"kestrune"}, TestListFolder(folder));
    const std::string log = TestReadLog();
    const size_t installing = log.find("Start: installing into ");
    const size_t runs = log.find("Start: the installed program starts in ");
    ASSERT_NE(std::string::npos, installing) << log;
    ASSERT_NE(std::string::npos, runs) << log;
    EXPECT_LT(installing, runs);
    EXPECT_NE(std::string::npos, log.find("Init: root frame created", runs)) << log;
    const std::string entries = m_root + "/machine-data/applications";
    EXPECT_TRUE(TestFileExists(entries + "/quillbex-kestrune.desktop"));

    // The menu entry's uninstall undoes it all, record included.
    CTestProgram uninstall;
    Prepare(uninstall);
    ASSERT_TRUE(uninstall.Start({"-uninstall"}));
    EXPECT_EQ(0, TestExitCode(uninstall.WaitExit(EXIT_SECONDS))) << uninstall.ReadStderr();
    EXPECT_NE(std::string::npos, TestReadLog().find("Start: mode uninstall"));
    EXPECT_TRUE(!TestIsFolder(entries) || TestListFolder(entries).empty()) << entries;
    EXPECT_EQ(std::string::npos, TestReadFile(m_root + "/machine-registry/registry.txt").find("Path="));
}
