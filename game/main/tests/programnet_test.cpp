// The program's server clients, run as a user runs them: the start record
// names the authentication server by a host name and logs in, with the
// password from the environment. The server
// here takes the connection and hangs up without a greeting, so the login
// ends as "no server"; that result travels from the connection through the
// program's notice procedure, the interactive context's posted event and the
// frame system's broadcast to the frame that logs it.
//
// The program's steps are counted by the frames it draws into a "Capture"
// folder: a few steps after the hang-up the result has been posted, and the
// quit comes after it.

#include <gtest/gtest.h>

#include "tests/support/testnet.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr char PASSWORD[] = "correct horse battery";

size_t CountFiles(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

TEST(ProgramNet, ALoginResultReachesTheFramesAndThePasswordIsNeverShown) {
    const std::string copy = TestTempPath("data.dat");
    ASSERT_TRUE(TestWriteFile(copy, TestReadFile(KS_DATA_ARCHIVE)));
    std::remove(TestLogPath().c_str());
    const std::string folder = TestTempPath("netrun");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/Capture");
    CTestNetListener listener;
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    program.SetWorkingDir(folder);
    program.SetEnv("KESTRUNE_PASSWORD", PASSWORD);
    ASSERT_TRUE(program.Start({"-dat", copy, "-authserver", "localhost:" + std::to_string(listener.Port()),
                               "-email", "ayla@example.com"}));
    std::unique_ptr<CTestNetPeer> peer = listener.Accept(60);
    ASSERT_TRUE(peer) << program.ReadStderr();
    // The client's key record, then the hang-up, which its socket answers
    // at once; the login's result follows at the program's next step.
    EXPECT_FALSE(peer->Read(1).empty());
    peer->ShutdownSend();
    EXPECT_TRUE(peer->WaitForEnd(nullptr, 30));
    char name[32];
    snprintf(name, sizeof(name), "/Capture/%08zu.bmp", CountFiles(folder + "/Capture") + 3);
    EXPECT_TRUE(TestWaitUntil([&] { return TestReadFile(folder + name).size() > 54; }, 60));
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit())) << program.ReadStderr();

    const std::string log = TestReadLog();
    // Net event 14 of kind 1 (the login), value 7: no server.
    EXPECT_EQ(1u, TestCountOf(log, "Game: net event 14 (kind 1, value 7,")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "NetCli: the authentication server is localhost:")) << log;
    EXPECT_EQ(0u, TestCountOf(log, PASSWORD));
    EXPECT_EQ(0u, TestCountOf(program.ReadStderr(), PASSWORD));
    EXPECT_EQ(0u, TestCountOf(program.ReadStdout(), PASSWORD));
}

// A password is never taken from the command line, where other programs can
// read it: the option is refused, its value is neither used nor shown, and
// no copy of it stays in the running program's memory, freed blocks
// included, in UTF-8 or in UTF-16.
TEST(ProgramNet, APasswordOnTheCommandLineIsRefusedAndNeverShown) {
    const std::string copy = TestTempPath("data.dat");
    ASSERT_TRUE(TestWriteFile(copy, TestReadFile(KS_DATA_ARCHIVE)));
    std::remove(TestLogPath().c_str());
    CTestNetListener listener;
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    program.SetEnv("KESTRUNE_PASSWORD", nullptr);
    ASSERT_TRUE(program.Start({"-dat", copy, "-authserver", "localhost:" + std::to_string(listener.Port()),
                               "-email", "ayla@example.com", "-password", PASSWORD}));
    // Without a password no login starts: nothing connects.
    EXPECT_TRUE(
        TestWaitUntil([&] { return TestCountOf(program.ReadStderr(), "KESTRUNE_PASSWORD") > 0; }, 60));
    EXPECT_FALSE(listener.Accept(2));
    std::string wide;
    for (const char ch : std::string(PASSWORD)) {
        wide += ch;
        wide += '\0';
    }
    // The scan itself finds what the program keeps: the e-mail address.
    EXPECT_GT(program.CountInMemory("ayla@example.com"), 0);
    EXPECT_EQ(0, program.CountInMemory(PASSWORD));
    EXPECT_EQ(0, program.CountInMemory(wide));
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit())) << program.ReadStderr();
    EXPECT_EQ(0u, TestCountOf(TestReadLog(), PASSWORD));
    EXPECT_EQ(0u, TestCountOf(program.ReadStderr(), PASSWORD));
    EXPECT_EQ(0u, TestCountOf(program.ReadStdout(), PASSWORD));
}
