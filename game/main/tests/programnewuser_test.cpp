// What a new user meets first, tried the way the README says: the run
// command starts the program with nothing but the build, and the start
// screen shows its texts from the first frame; "--version" and "-h" answer
// and end; a mistyped option ends the run as a usage error before anything
// starts; a file server that cannot be reached is named on the screen at
// once; and a login goes through the real program to the standalone fake
// authentication server of the test kit.

#include <gtest/gtest.h>

#include "game/main/rootview.h"

#include "tests/support/testdisplay.h"
#include "tests/support/testnet.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_SECONDS = 60;
// "At once": the patch's window comes with the start, before its tries of an
// unreachable server are waited out. The bound leaves room for a loaded
// machine of two cores, where starting a program alone can take seconds.
constexpr std::chrono::seconds SHOWN_AT_ONCE{10};

void Headless(CTestProgram& program) {
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    program.SetEnv("SDL_VIDEODRIVER", nullptr);
}

uint32_t Le32(const std::string& bytes, size_t at) {
    return (uint32_t)(uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8 |
           (uint32_t)(uint8_t)bytes[at + 2] << 16 | (uint32_t)(uint8_t)bytes[at + 3] << 24;
}

// Light glyph pixels on the build tag's band of a 24-bit capture: of the
// hidden 640 x 480 mode, whose frames are laid out for 1024 x 768, or of a
// 1024 x 768 window.
size_t TagTextPixels(const std::string& bmp) {
    if (bmp.size() < 54)
        return 0;
    const uint32_t width = Le32(bmp, 18);
    if (!(width == 640 && Le32(bmp, 22) == 480) && !(width == 1024 && Le32(bmp, 22) == 768))
        return 0;
    const float scale = width / 1024.0f;
    const uint32_t left = (uint32_t)(ROOT_VIEW_TAG_X * scale);
    const uint32_t right = (uint32_t)((ROOT_VIEW_TAG_X + ROOT_VIEW_TAG_WIDTH) * scale);
    const uint32_t top = (uint32_t)(ROOT_VIEW_TAG_Y * scale);
    const uint32_t bottom = (uint32_t)((ROOT_VIEW_TAG_Y + ROOT_VIEW_TAG_HEIGHT) * scale);
    size_t light = 0;
    for (uint32_t y = top; y < bottom; ++y) {
        // Rows are stored bottom-up, as frame units count.
        const size_t row = Le32(bmp, 10) + (size_t)y * width * 3;
        for (uint32_t x = left; x < right; ++x) {
            const size_t at = row + x * 3;
            if (at + 2 < bmp.size())
                light +=
                    (uint8_t)bmp[at] > 0xD0 && (uint8_t)bmp[at + 1] > 0xD0 && (uint8_t)bmp[at + 2] > 0xD0;
        }
    }
    return light;
}

// A loopback port nothing listens on.
uint16_t ClosedPort() {
    CTestNetListener listener;
    return listener.Port();
}

// A copy of the build's data archive whose English strings are the given
// source's alone (textc writes every string file of the language).
std::string DataArchiveWithStrings(const std::string& name, const std::string& source) {
    const std::string archive = TestTempPath(name + ".dat");
    const std::string text = TestTempPath(name + ".txt");
    EXPECT_TRUE(TestWriteFile(archive, TestReadFile(KS_DATA_ARCHIVE)));
    EXPECT_TRUE(TestWriteFile(text, source));
    CTestProgram textc(KS_TEXTC_PATH);
    EXPECT_TRUE(textc.Start({"-language", "0", text, archive}));
    EXPECT_EQ(0, TestExitCode(textc.WaitExit(EXIT_SECONDS))) << textc.ReadStderr();
    return archive;
}

// The first frame the program presents on the archive, as a capture.
std::string FirstFrameOn(const std::string& archive) {
    const std::string frame = TestTempPath("first-frame.bmp");
    std::remove(frame.c_str());
    CTestProgram program;
    Headless(program);
    EXPECT_TRUE(program.Start({"-dat", archive, "-capture", frame}));
    const bool captured = TestWaitUntil([&] { return TestReadFile(frame).size() > 54; }, 60);
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS))) << program.ReadStderr();
    EXPECT_TRUE(captured) << program.ReadStderr();
    return TestReadFile(frame);
}

} // namespace

// The README's run command ends in the program started with the arguments
// it was given: none. A new user's data folder is empty; the strings and the
// body font come from the data archive the build ships beside the program,
// and the very first frame shows the build tag's text.
TEST(ProgramNewUser, TheRunCommandShowsTheStartScreenWithItsTexts) {
    std::filesystem::remove_all(TestBaseFolder());
    const std::string folder = TestTempPath("newuser-run");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/Capture");
    CTestProgram program;
    Headless(program);
    program.SetWorkingDir(folder);
    ASSERT_TRUE(program.Start());
    const std::string first = folder + "/Capture/00000000.bmp";
    const std::string second = folder + "/Capture/00000001.bmp";
    const bool captured = TestWaitUntil([&] { return TestReadFile(second).size() > 54; }, 60);
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS))) << program.ReadStderr();
    ASSERT_TRUE(captured) << program.ReadStderr();

    EXPECT_LE(20u, TagTextPixels(TestReadFile(first)));
    const std::string log = TestReadLog();
    EXPECT_EQ(1u, TestCountOf(log, "The archive took ")) << log;
    EXPECT_EQ(0u, TestCountOf(log, "Text: string file")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Text: the enciphered strings of language 0 read under the string key"))
        << log;
    EXPECT_EQ(0u, TestCountOf(log, "(2) Frame: font")) << log;
    EXPECT_EQ("", program.ReadStderr());
    // Paths as the system writes them.
    EXPECT_EQ(1u, TestCountOf(log, "Start: install location checked: " + std::string(CTestProgram::Path())))
        << log;
    // What the program made in its folder is the user's alone, whatever the
    // umask would let others read.
    for (const std::string& name : TestListFolder(TestBaseFolder()))
        EXPECT_EQ(0600u, TestFileMode(TestBaseFolder() + "/" + name) & 0777) << name;
}

// The build tag says what the string files say: with the build's strings
// it shows its text, and with a string file whose build text is a blank it
// shows none.
TEST(ProgramNewUser, TheBuildTagShowsTheStringFilesText) {
    EXPECT_LE(20u, TagTextPixels(FirstFrameOn(DataArchiveWithStrings("tag-text", "1346\tBuild {n1}\n"))));
    EXPECT_EQ(0u, TagTextPixels(FirstFrameOn(DataArchiveWithStrings("tag-blank", "1346\t\\s\n"))));
}

// "--version" and "-h" answer and end, nothing of the game started.
TEST(ProgramNewUser, VersionAndShortHelpAnswerAndEnd) {
    {
        CTestProgram program;
        Headless(program);
        ASSERT_TRUE(program.Start({"--version"}));
        EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
        const std::string out = program.ReadStdout();
        EXPECT_EQ(0u, out.rfind("Kestrune build ", 0)) << out;
        EXPECT_EQ(1u, TestCountOf(out, "\n")) << out;
        EXPECT_EQ("", program.ReadStderr());
    }
    CTestProgram program;
    Headless(program);
    ASSERT_TRUE(program.Start({"-h"}));
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    EXPECT_EQ(0u, program.ReadStdout().rfind("Usage: kestrune [options]", 0)) << program.ReadStdout();
    EXPECT_EQ("", program.ReadStderr());
}

// An option the table does not have, an option without its value and a
// stray word end the run with status 2 after the message: the game the
// user did not ask for never starts.
TEST(ProgramNewUser, ABadCommandLineEndsWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case kCases[] = {
        {{"-bogus"}, "Kestrune: Invalid argument: bogus (see --help)\n"},
        {{"-fps", "30", "-dat"}, "Kestrune: Argument dat has no value (see --help)\n"},
        {{"stray"}, "Kestrune: An argument that is no option is refused (see --help)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args.back());
        std::remove(TestLogPath().c_str());
        CTestProgram program;
        Headless(program);
        ASSERT_TRUE(program.Start(c.args));
        EXPECT_EQ(2, TestExitCode(program.WaitExit(EXIT_SECONDS)));
        EXPECT_EQ(c.message, program.ReadStderr());
        const std::string log = TestReadLog();
        EXPECT_EQ(1u, TestCountOf(log, "Start: command line refused: the program ends")) << log;
        EXPECT_EQ(0u, TestCountOf(log, "Init: ")) << log;
        EXPECT_EQ(0u, TestCountOf(log, "Start: archive opened")) << log;
    }
}

// The patch runs before the game's window exists: its own window names
// the file server at once, and each failed try is said on the terminal too.
TEST(ProgramNewUser, AnUnreachableFileServerIsNamedOnScreenAtOnce) {
    CTestDisplay display;
    ASSERT_TRUE(display.Start()) << "no virtual X server (xvfb)";
    const std::string server = "127.0.0.1:" + std::to_string(ClosedPort());
    const std::string title = "Kestrune: updating from " + server;
    CTestProgram program;
    program.SetEnv("DISPLAY", display.Name().c_str());
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    program.SetEnv("SDL_VIDEODRIVER", nullptr);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.Start({"-fileserver", server}));
    ASSERT_TRUE(TestWaitUntil([&] { return display.HasWindow(title.c_str()); }, 30)) << program.ReadStderr();
    const auto shown = std::chrono::steady_clock::now() - start;
    EXPECT_LE(shown, SHOWN_AT_ONCE) << std::chrono::duration_cast<std::chrono::milliseconds>(shown).count()
                                    << " ms";
    const std::string tried =
        "Kestrune: The file server " + server + " cannot be reached (try 1): trying again";
    EXPECT_TRUE(TestWaitUntil([&] { return TestCountOf(program.ReadStderr(), tried) == 1; }, 30))
        << program.ReadStderr();
    // The patch would run its tries out before the run could end in order.
    program.Kill();
    EXPECT_TRUE(TestWasKilled(program.WaitExit(EXIT_SECONDS)));
}

// The patch's window says what the string files say: its title and each
// failed try in the words of the archive's strings.
TEST(ProgramNewUser, ThePatchWindowShowsTheStringFilesTexts) {
    CTestDisplay display;
    ASSERT_TRUE(display.Start()) << "no virtual X server (xvfb)";
    const std::string archive = DataArchiveWithStrings(
        "patch-texts", "99947\tPatching from {s1}\n99952\tNo answer from {s1}, try {n1}\n");
    const std::string server = "127.0.0.1:" + std::to_string(ClosedPort());
    CTestProgram program;
    program.SetEnv("DISPLAY", display.Name().c_str());
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    program.SetEnv("SDL_VIDEODRIVER", nullptr);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.Start({"-dat", archive, "-fileserver", server}));
    const std::string title = "Patching from " + server;
    ASSERT_TRUE(TestWaitUntil([&] { return display.HasWindow(title.c_str()); }, 30)) << program.ReadStderr();
    const auto shown = std::chrono::steady_clock::now() - start;
    EXPECT_LE(shown, SHOWN_AT_ONCE) << std::chrono::duration_cast<std::chrono::milliseconds>(shown).count()
                                    << " ms";
    const std::string tried = "Kestrune: No answer from " + server + ", try 1\n";
    EXPECT_TRUE(TestWaitUntil([&] { return TestCountOf(program.ReadStderr(), tried) == 1; }, 30))
        << program.ReadStderr();
    program.Kill();
    EXPECT_TRUE(TestWasKilled(program.WaitExit(EXIT_SECONDS)));
}

// A login through the real program: the start record's login name from the
// command line and the password from the environment, the server record
// and the authentication server from the standalone fake server, which
// reports the login; the program logs the login's success and goes on to
// the character selection. The program encrypts the credentials to the key
// the fake server's -authkey file names, so the server reads them and checks
// the password: a wrong one is refused, and neither is seen in the clear.
TEST(ProgramNewUser, ALoginGoesThroughTheRealProgramToTheFakeServers) {
    constexpr char PASSWORD[] = "correct horse battery";
    constexpr char WRONG_PASSWORD[] = "incorrect horse battery";
    const std::string record = TestTempPath("newuser-auth.record");
    const std::string key = TestTempPath("newuser-auth.key");
    CTestProgram game(KS_TESTGAMESERVERD_PATH);
    ASSERT_TRUE(game.Start());
    const std::string gamePort = TestWaitForPort(game);
    ASSERT_NE("", gamePort) << game.ReadStderr();
    CTestProgram auth(KS_TESTAUTHSERVERD_PATH);
    ASSERT_TRUE(auth.Start({"-account", "ayla@example.com", PASSWORD, "Ayla Stormwind", "-gameserver",
                            gamePort, "-serverrecord", record, "-authkey", key}));
    const std::string authPort = TestWaitForPort(auth);
    ASSERT_NE("", authPort) << auth.ReadStderr();

    std::filesystem::remove_all(TestBaseFolder());
    // The program's steps are counted by the frames it draws into a
    // "Capture" folder: the login's answer reaches the frames within a few.
    const std::string folder = TestTempPath("newuser-login");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/Capture");
    CTestProgram program;
    Headless(program);
    program.SetWorkingDir(folder);
    program.SetEnv("KESTRUNE_PASSWORD", PASSWORD);
    const std::vector<std::string> args = {
        "-serverrecord",         record,   "-authkey",        key, "-authserver",
        "127.0.0.1:" + authPort, "-email", "ayla@example.com"};
    ASSERT_TRUE(program.Start(args));
    EXPECT_TRUE(
        TestWaitUntil([&] { return TestCountOf(auth.ReadStdout(), "login 1: ayla@example.com, ") == 1; }, 60))
        << auth.ReadStdout() << program.ReadStderr();
    char name[32];
    snprintf(name, sizeof(name), "/Capture/%08zu.bmp", TestListFolder(folder + "/Capture").size() + 10);
    EXPECT_TRUE(TestWaitUntil([&] { return TestReadFile(folder + name).size() > 54; }, 60));
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS))) << program.ReadStderr();

    const std::string log = TestReadLog();
    // Net event 14 of kind 1 (the login), value 0: logged in.
    EXPECT_EQ(1u, TestCountOf(log, "Game: net event 14 (kind 1, value 0,")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Ui: state Login -> Character selection")) << log;
    EXPECT_EQ(0u, TestCountOf(log, PASSWORD));
    EXPECT_EQ(0u, TestCountOf(program.ReadStderr(), PASSWORD));
    EXPECT_EQ(0u, TestCountOf(auth.ReadStdout(), PASSWORD));

    // The same login with a wrong password reaches the server readable, and
    // is refused.
    const std::string wrongFolder = TestTempPath("newuser-wrong");
    std::filesystem::remove_all(wrongFolder);
    std::filesystem::create_directories(wrongFolder + "/Capture");
    std::remove(TestLogPath().c_str());
    CTestProgram wrong;
    Headless(wrong);
    wrong.SetWorkingDir(wrongFolder);
    wrong.SetEnv("KESTRUNE_PASSWORD", WRONG_PASSWORD);
    ASSERT_TRUE(wrong.Start(args));
    EXPECT_TRUE(
        TestWaitUntil([&] { return TestCountOf(auth.ReadStdout(), "login 2: ayla@example.com, ") == 1; }, 60))
        << auth.ReadStdout() << wrong.ReadStderr();
    EXPECT_TRUE(TestWaitUntil(
        [&] { return TestCountOf(TestReadLog(), "Game: net event 14 (kind 1, value ") == 1; }, 60))
        << TestReadLog();
    wrong.Terminate();
    EXPECT_EQ(0, TestExitCode(wrong.WaitExit(EXIT_SECONDS))) << wrong.ReadStderr();
    const std::string wrongLog = TestReadLog();
    EXPECT_EQ(0u, TestCountOf(wrongLog, "Game: net event 14 (kind 1, value 0,")) << wrongLog;
    EXPECT_EQ(0u, TestCountOf(wrongLog, "Ui: state Login -> Character selection")) << wrongLog;
    EXPECT_EQ(0u, TestCountOf(wrongLog, WRONG_PASSWORD));
    EXPECT_EQ(0u, TestCountOf(auth.ReadStdout(), WRONG_PASSWORD));
}
