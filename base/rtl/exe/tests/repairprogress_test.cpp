#include <gtest/gtest.h>

#include "base/os/osprogress.h"
#include "base/rtl/exe/repairprogress.h"

#include <cstdlib>
#include "base/rtl/exe/tests/archivetestutil.h"

// The progress opens with its first value, reports at most once per percent
// of the dialog's 4096 steps, and closes with the final value.
TEST(ArchiveRepairProgress, LogsOpeningStepsAndTheEnd) {
    CTestLogCapture log;
    ArchiveRepairProgressProc(0, 10);
    ArchiveRepairProgressProc(1, 10);
    ArchiveRepairProgressProc(10, 10);
    // A long repair: 100,000 calls give about a hundred lines.
    for (uint32_t done = 0; done < 100000; ++done)
        ArchiveRepairProgressProc(done, 100000);
    ArchiveRepairProgressProc(100000, 100000);

    const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ((std::pair<int, std::string>(1, "Archive repair: 0 of 4096")), lines[0]);
    EXPECT_EQ("Archive repair: 409 of 4096", lines[1].second);
    EXPECT_EQ("Archive repair: 4096 of 4096", lines[2].second);
    EXPECT_EQ("Archive repair: 0 of 4096", lines[3].second) << "a new repair opens again";
    EXPECT_EQ("Archive repair: 4096 of 4096", lines.back().second);
    EXPECT_GE(lines.size(), 3u + 90);
    EXPECT_LE(lines.size(), 3u + 110);
}

// The engine's repair reports through the log as well.
TEST(ArchiveRepairProgress, RepairIsLogged) {
    CArchiveFakeIo made;
    ASSERT_TRUE(made.Open(true));
    ArchiveWriteContent(&made, 1, 0, ArchivePattern(100, 1, false));
    ExeArchiveRequestRepair(made.m_engine);
    made.Close();

    CTestLogCapture log;
    CArchiveFakeIo::sm_progress = ArchiveRepairProgressProc;
    CArchiveFakeIo io(made.m_image);
    EXPECT_TRUE(io.Open(false));
    CArchiveFakeIo::sm_progress = nullptr;
    const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ((std::pair<int, std::string>(1, "Repairing corrupt archive")), lines[0]);
    EXPECT_EQ("Archive repair: 0 of 4096", lines[1].second);
    EXPECT_EQ("Archive repair: 4096 of 4096", lines.back().second);
}

// Where a display exists the repair shows a dialog from its first value to
// its last.
TEST(ArchiveRepairProgress, ShowsTheDialogWhileItRuns) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    CTestLogCapture log;
    ArchiveRepairProgressProc(0, 100);
    EXPECT_NE(0u, OsProgressGetWindow());
    ArchiveRepairProgressProc(50, 100);
    EXPECT_EQ(50u, OsProgressGetPercent());
    ArchiveRepairProgressProc(100, 100);
    EXPECT_EQ(0u, OsProgressGetWindow());
    EXPECT_EQ(3u, log.TakeLines().size());
}
