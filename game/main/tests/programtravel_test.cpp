// The real program travels by itself: started off screen with the fake
// servers' addresses, an account (the password through the environment) and
// a character, it logs in, asks for the default map and connects to the game
// server the authentication server names. The standalone game server
// describes an outpost that may be returned to, waits for the ready message,
// names the reconnect point and then ends the connection: a reset leaves the
// reconnect record in the program's archive, the server's orderly close
// does not. Either way the program resets its modules and shows the
// reconnect dialog.

#include <gtest/gtest.h>

#include "game/const/constmission.h"

#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <filesystem>
#include <string>

namespace {

constexpr char PASSWORD[] = "correct horse battery";
constexpr char ACCOUNT[] = "ayla@example.com";
constexpr char CHARACTER[] = "Ayla Stormwind";
constexpr int EXIT_SECONDS = 60;
// The archive file of the reconnect record, and its size.
constexpr FileId RECONNECT_FILE_ID = 11;
constexpr size_t RECONNECT_RECORD_BYTES = 73;

// An outpost: a map that may be returned to.
uint32_t FindOutpost() {
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        if (ConstMissionGetClientData(map)->regionType == 2)
            return map;
    }
    return MISSIONS;
}

} // namespace

TEST(ProgramTravel, TheProgramTravelsAndKeepsTheRecordOnlyForALostConnection) {
    const uint32_t mapId = FindOutpost();
    ASSERT_LT(mapId, MISSIONS);
    const std::string record = TestTempPath("travel-auth.record");
    const std::string key = TestTempPath("travel-auth.key");
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        CTestProgram game(KS_TESTGAMESERVERD_PATH);
        ASSERT_TRUE(game.Start({"-describe", std::to_string(mapId), "-end", reset ? "reset" : "close"}));
        const std::string gamePort = TestWaitForPort(game);
        ASSERT_NE("", gamePort) << game.ReadStderr();
        CTestProgram auth(KS_TESTAUTHSERVERD_PATH);
        ASSERT_TRUE(
            auth.Start({"-account", ACCOUNT, PASSWORD, CHARACTER, "-gameserver", gamePort, "-game", "7",
                        std::to_string(mapId), "2712847316", "-serverrecord", record, "-authkey", key}));
        const std::string authPort = TestWaitForPort(auth);
        ASSERT_NE("", authPort) << auth.ReadStderr();

        const std::string dat = TestTempPath(reset ? "travel-reset.dat" : "travel-close.dat");
        ASSERT_TRUE(TestWriteFile(dat, TestReadFile(KS_DATA_ARCHIVE)));
        std::remove(TestLogPath().c_str());
        CTestProgram program;
        program.SetEnv("DISPLAY", nullptr);
        program.SetEnv("WAYLAND_DISPLAY", nullptr);
        program.SetEnv("SDL_VIDEODRIVER", nullptr);
        program.SetEnv("KESTRUNE_PASSWORD", PASSWORD);
        ASSERT_TRUE(program.Start({"-dat", dat, "-serverrecord", record, "-authkey", key, "-authserver",
                                   "127.0.0.1:" + authPort, "-email", ACCOUNT, "-character", CHARACTER}));

        // The connect record of the map server's game, then the ready
        // message with the default languages.
        const std::string connected =
            "record 1: game 7 map " + std::to_string(mapId) + " token 2712847316 character ";
        EXPECT_TRUE(TestWaitUntil([&] { return TestCountOf(game.ReadStdout(), "ended 1") == 1; }, 60))
            << game.ReadStdout() << auth.ReadStdout() << TestReadLog();
        const std::string served = game.ReadStdout();
        EXPECT_EQ(1u, TestCountOf(served, connected)) << served;
        EXPECT_EQ(1u, TestCountOf(served, " guild 0 flag 0\n")) << served;
        EXPECT_EQ(1u, TestCountOf(served, "message 1: 143\n")) << served;
        EXPECT_EQ(0u, TestCountOf(served, "message 1: 135\n")) << served;

        // The end of the connection resets the modules and shows the
        // reconnect dialog.
        EXPECT_TRUE(TestWaitUntil(
            [&] { return TestCountOf(TestReadLog(), "Ui: state Loading -> Disconnected") == 1; }, 60))
            << TestReadLog();
        program.Terminate();
        EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS))) << program.ReadStderr();
        const std::string log = TestReadLog();
        EXPECT_EQ(1u, TestCountOf(log, "Ui: state Character selection -> Loading")) << log;
        EXPECT_EQ(1u, TestCountOf(log, reset ? "Ui: the game connection closed (reason 7)"
                                             : "Ui: the game connection closed (reason 1)"))
            << log;
        EXPECT_EQ(1u, TestCountOf(log, "MissionCli: the map changes")) << log;
        EXPECT_EQ(0u, TestCountOf(log, PASSWORD));

        uint32_t error = 0;
        const HArchive archive = FileOpenArchive(TestWiden(dat).c_str(), FILE_OPEN_READ, &error, nullptr);
        ASSERT_NE(nullptr, archive) << error;
        const std::string stored = TestReadArchiveId(archive, RECONNECT_FILE_ID);
        if (reset)
            EXPECT_EQ(RECONNECT_RECORD_BYTES, stored.size());
        else
            EXPECT_EQ("<absent>", stored);
        FileCloseArchive(archive);
    }
}
