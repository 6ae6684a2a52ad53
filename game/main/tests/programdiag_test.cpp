// The program's network diagnostic mode, run as a support desk asks a player
// to run it: "-networkdiag" checks the servers the options name, writes its
// report into the base folder and ends, without opening the archive.

#include <gtest/gtest.h>

#include "tests/support/testnet.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <string>

TEST(ProgramDiag, TheDiagnosticWritesItsReportAndEndsBeforeTheArchiveIsOpened) {
    const std::string report = TestBaseFolder() + "/NetworkDiag.log";
    std::remove(report.c_str());
    std::remove(TestLogPath().c_str());
    CTestNetListener listener;
    const std::string server = "127.0.0.1:" + std::to_string(listener.Port());
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    // An archive that does not exist: opening it would end the run with 1.
    ASSERT_TRUE(
        program.Start({"-dat", TestTempPath("none/data.dat"), "-networkdiag", "-authserver", server}));
    EXPECT_EQ(0, TestExitCode(program.WaitExit(60))) << program.ReadStderr();
    // The connect reached the server the option names.
    EXPECT_TRUE(listener.Accept(10));

    const std::string text = TestReadFile(report);
    EXPECT_EQ(0u, text.find("Kestrune network diagnostic\nBuild: ")) << text;
    EXPECT_NE(std::string::npos, text.find("[This computer]\n")) << text;
    const size_t auth = text.find("[Authentication server: " + server + "]\n");
    ASSERT_NE(std::string::npos, auth) << text;
    const std::string section = text.substr(auth, text.find("\n\n", auth) - auth);
    EXPECT_NE(std::string::npos, section.find("\nConnect to " + server + ": connected in ")) << text;
    EXPECT_NE(std::string::npos, section.find("\nResult: reachable")) << text;
    // The server the client takes without the option is checked as well.
    EXPECT_NE(std::string::npos, text.find("[Authentication server (default): ")) << text;
    EXPECT_NE(std::string::npos, text.find("\nSummary: ")) << text;

    // The report's lines are in the program's log, and the player is told
    // where the report is (no display: on the terminal).
    const std::string log = TestReadLog();
    EXPECT_NE(std::string::npos, log.find("NetDiag: [Authentication server: " + server + "]")) << log;
    EXPECT_EQ(0u, TestCountOf(log, "cannot open the archive")) << log;
    EXPECT_NE(std::string::npos, program.ReadStderr().find("The report is in ")) << program.ReadStderr();
}
