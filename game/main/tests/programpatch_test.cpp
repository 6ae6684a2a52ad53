// The program patches its archive at the start, as a user's first start
// does: pointed at a file server (the fake one of the test, in this process)
// with the server's record in a file, it fills an empty archive with the
// required files, logs the progress and then runs; a second start finds the
// archive up to date and fetches nothing. A record file that is no record
// is reported by its option and the built-in record stays.

#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testdisk.h"
#include "tests/support/testfileserver.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Runs the program off screen until it has drawn a few frames, then stops
// it as a session's end does; its exit code.
int RunUntilItDraws(const std::vector<std::string>& args, const std::string& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/Capture");
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    program.SetWorkingDir(folder);
    if (!program.Start(args))
        return -1000;
    const bool drew = TestWaitUntil([&] { return TestFileExists(folder + "/Capture/00000002.bmp"); }, 90);
    EXPECT_TRUE(drew) << program.ReadStderr() << "\n" << TestReadLog();
    program.Terminate();
    return TestExitCode(program.WaitExit(60));
}

} // namespace

TEST(ProgramPatch, AnEmptyArchiveIsPatchedAtTheStartThenTheProgramRuns) {
    CTestFileServer server;
    server.SetFile(9001, 0, TestMakeNoise(1, 400000));
    server.SetFile(9002, 0, "the second required file");
    server.SetFile(9003, 0, "for the loading screen only", FC_ENTRY_LOADING);
    const std::string record = TestTempPath("server.rec");
    ASSERT_TRUE(TestFileWriteServerRecord(record));
    const std::string releaseKey = TestTempPath("release.key");
    ASSERT_TRUE(TestFileWriteReleaseKey(releaseKey));
    const std::string dat = TestTempPath("patched.dat");
    std::remove(dat.c_str());
    const std::vector<std::string> args = {"-dat",          dat,    "-fileserver", server.HostText(),
                                           "-serverrecord", record, "-releasekey", releaseKey};

    std::remove(TestLogPath().c_str());
    EXPECT_EQ(0, RunUntilItDraws(args, TestTempPath("patchrun")));
    EXPECT_EQ(1u, server.GetCount(9001));
    EXPECT_EQ(1u, server.GetCount(9002));
    EXPECT_EQ(0u, server.GetCount(9003));
    const std::string log = TestReadLog();
    EXPECT_EQ(1u, TestCountOf(log, "Game: the server record is read from")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Patch: the file server is 127.0.0.1:")) << log;
    // The last progress line: every file done, none failed.
    const size_t last = log.rfind("Patch: 2 files of 2, ");
    ASSERT_NE(std::string::npos, last) << log;
    const std::string line = log.substr(last, log.find('\n', last) - last);
    EXPECT_NE(std::string::npos, line.find(", 0 failed")) << line;

    uint32_t error = 0;
    HArchive archive = FileOpenArchive(TestWiden(dat).c_str(), FILE_OPEN_READ, &error, nullptr);
    ASSERT_NE(nullptr, archive) << error;
    EXPECT_EQ(TestMakeNoise(1, 400000), TestReadArchiveId(archive, 9001));
    EXPECT_EQ("the second required file", TestReadArchiveId(archive, 9002));
    EXPECT_EQ("<absent>", TestReadArchiveId(archive, 9003));
    FileCloseArchive(archive);
    EXPECT_TRUE(TestFileWaitIdle());

    // The second start: connected, nothing fetched.
    server.ResetCounts();
    const unsigned hellos = server.Hellos();
    EXPECT_EQ(0, RunUntilItDraws(args, TestTempPath("patchrun2")));
    EXPECT_EQ(hellos + 1, server.Hellos());
    EXPECT_EQ(0u, server.FileGetCount());

    // A broken record file is named by its option; the built-in record
    // stays and the program runs.
    ASSERT_TRUE(TestWriteFile(record, "not a server record"));
    std::remove(TestLogPath().c_str());
    EXPECT_EQ(0, RunUntilItDraws({"-dat", dat, "-serverrecord", record}, TestTempPath("patchrun3")));
    EXPECT_EQ(1u,
              TestCountOf(TestReadLog(), "the server record file (-serverrecord) holds no usable record"));
    ExeTeardown();
}

// A stop asked for while the patch waits on a server that stopped sending
// ends the program at once and in order: the patch takes the request
// instead of waiting out its limits.
TEST(ProgramPatch, SigtermDuringThePatchEndsTheProgram) {
    CTestNetGate gate;
    CTestFileServer server;
    server.SetFile(9101, 0, TestMakeNoise(5, 200000));
    server.AddFault(TestFileId(9101), {TEST_FILE_FAULT_STALL, 1000, 1000, &gate});
    const std::string record = TestTempPath("stopped.rec");
    ASSERT_TRUE(TestFileWriteServerRecord(record));
    const std::string releaseKey = TestTempPath("stopped.key");
    ASSERT_TRUE(TestFileWriteReleaseKey(releaseKey));
    const std::string dat = TestTempPath("stopped.dat");
    std::remove(dat.c_str());
    std::remove(TestLogPath().c_str());
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(program.Start(
        {"-dat", dat, "-fileserver", server.HostText(), "-serverrecord", record, "-releasekey", releaseKey}));
    ASSERT_TRUE(TestWaitUntil([&] { return server.GetCount(9101) == 1; }, 60)) << program.ReadStderr();
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit(15))) << program.ReadStderr();
    const std::string log = TestReadLog();
    EXPECT_EQ(1u, TestCountOf(log, "Start: a stop was asked for during the patch")) << log;
    gate.Open();
}
