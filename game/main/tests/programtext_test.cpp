// The program's text: started on the data archive of the build, it reads
// the enciphered check string of its language through the string files it
// handed the text system, and says so; under another string key it says
// that the key does not read them. It registers the tables' fonts and text
// styles, and the frame system finds the named styles.

#include <gtest/gtest.h>

#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char READ_LINE[] = "Text: the enciphered strings of language 0 read under the string key";
constexpr char WRONG_KEY_LINE[] =
    "Text: the enciphered strings of language 0 do not read under the string key";

// Runs the program on a copy of the data archive (it opens its archive for
// writing) until it has presented its first frame, then ends it; the log of
// the run. The string file was asked for in the init handler, before the
// device was made, and its read is done long before the first frame's step
// begins with the text system's upkeep.
std::string RunOnDataArchive(const std::vector<std::string>& options) {
    const std::string copy = TestTempPath("data.dat");
    EXPECT_TRUE(TestWriteFile(copy, TestReadFile(KS_DATA_ARCHIVE)));
    const std::string frame = TestTempPath("frame.bmp");
    std::remove(frame.c_str());
    std::remove(TestLogPath().c_str());
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    std::vector<std::string> args = {"-dat", copy, "-capture", frame};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_TRUE(program.Start(args));
    EXPECT_TRUE(TestWaitUntil([&] { return !TestReadFile(frame).empty(); }, 60)) << program.ReadStderr();
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit())) << program.ReadStderr();
    return TestReadLog();
}

} // namespace

TEST(ProgramText, TheDataArchiveReadsUnderTheBuiltInStringKey) {
    const std::string log = RunOnDataArchive({});
    EXPECT_EQ(1u, TestCountOf(log, READ_LINE)) << log;
    EXPECT_EQ(0u, TestCountOf(log, "Text: string file")) << log;
}

TEST(ProgramText, TheTablesFontsAndStylesAreRegistered) {
    const std::string log = RunOnDataArchive({});
    EXPECT_EQ(1u, TestCountOf(log, "Init: 120 fonts and 15 text styles registered, 6 found by name")) << log;
}

TEST(ProgramText, AnotherStringKeyIsReported) {
    const std::string log = RunOnDataArchive({"-textkey", "not the key"});
    EXPECT_EQ(1u, TestCountOf(log, WRONG_KEY_LINE)) << log;
    EXPECT_EQ(0u, TestCountOf(log, READ_LINE)) << log;
}
