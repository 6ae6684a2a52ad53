// Copying streams between archives: what the destination lacks arrives with
// its link groups whole, what it has stays, progress can stop the copy, and
// the disc installer's progress procedure reports in the log.

#include "base/os/osprogress.h"
#include "base/rtl/exe/disccopyprogress.h"
#include "base/rtl/exe/tests/exefiletestutil.h"
#include "tests/support/testclock.h"

#include <cstdlib>
#include <map>

namespace {

using ExeFileCopy = FileTestFixture;

constexpr FileId TEMP_ID_BIT = 0x80000000;

CExeArchiveFile* Impl(HArchive archive) {
    return static_cast<CExeArchiveFile*>(FileGetImpl(archive));
}

struct Progress {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    size_t stopAt = SIZE_MAX; // answer false at this call
};

bool RecordProgress(void* userValue, uint64_t done, uint64_t total) {
    Progress* const progress = static_cast<Progress*>(userValue);
    progress->calls.emplace_back(done, total);
    return progress->calls.size() != progress->stopAt;
}

// Runs the copy of every stream of source into destination.
bool Copy(HArchive source, HArchive destination, Progress* progress) {
    TArray<FileListRecord> list;
    ExeFileGetFileList(Impl(source), &list);
    bool canceled = true;
    ExeFileCopyFiles(Impl(source), Impl(destination), &list, RecordProgress, progress, &canceled);
    return canceled;
}

void Link(HArchive archive, FileId linkId, FileId existingId) {
    ASSERT_TRUE(ExeFileLink(Impl(archive), linkId, existingId));
}

std::pair<FileId, FileId> Range(HArchive archive, FileId fileId) {
    FileId lowest = 0;
    FileId highest = 0;
    FileGetLinkedIdRange(archive, fileId, &lowest, &highest);
    return {lowest, highest};
}

// Every id of the archive's directory, temporary ones included.
std::vector<FileId> Ids(HArchive archive) {
    TArray<FileListRecord> list;
    ExeFileGetFileList(Impl(archive), &list);
    std::vector<FileId> ids;
    for (const FileListRecord& record : list) {
        ids.push_back(record.lowest);
        ids.push_back(record.highest);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

// Absent groups arrive whole and linked, a partly present group gets only
// its missing streams, and nothing the destination had is replaced.
TEST_F(ExeFileCopy, CopiesWhatTheDestinationLacks) {
    const HArchive source = FileTestOpenArchive("disc.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    const HArchive game = FileTestOpenArchive("game.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(source && game);
    std::map<std::pair<FileId, uint8_t>, FileBytes> disc;
    const auto put = [&](FileId id, uint8_t stream, size_t bytes) {
        disc[{id, stream}] = FileTestContent(bytes, id * 16 + stream, stream % 2 == 0);
        FileTestWriteId(source, id, stream, disc[{id, stream}]);
    };
    put(10, 0, 3000);
    put(10, 1, 500);
    Link(source, 12, 10);
    put(20, 0, 2000);
    put(30, 0, 100);
    put(30, 2, 700);
    put(40, 0, 900);
    put(40, 1, 90);
    Link(source, 41, 40);
    FileTestWriteId(source, 50, 0, {}); // empty: not copied
    const auto Disc = [&](FileId id, uint8_t stream) { return disc[{id, stream}]; };

    // The game has 30's stream 0 (its own content) and group {40, 41} with
    // stream 0 only.
    const FileBytes own30 = FileTestContent(60, 99, true);
    const FileBytes own40 = FileTestContent(80, 98, true);
    FileTestWriteId(game, 30, 0, own30);
    FileTestWriteId(game, 40, 0, own40);
    Link(game, 41, 40);

    Progress progress;
    EXPECT_FALSE(Copy(source, game, &progress));
    // Copied: 10/0, 10/1, 20/0, 30/2, 40/1, and the empty 50/0, which
    // weighs nothing and stores nothing.
    ASSERT_EQ(6u, progress.calls.size());
    uint64_t previous = 0;
    for (const auto& call : progress.calls) {
        EXPECT_GE(call.first, previous);
        EXPECT_EQ(progress.calls.back().first, call.second);
        previous = call.first;
    }

    EXPECT_EQ((std::pair<FileId, FileId>(10, 12)), Range(game, 10));
    for (FileId id : {10u, 12u}) {
        EXPECT_EQ(Disc(10, 0), FileTestReadId(game, id, 0));
        EXPECT_EQ(Disc(10, 1), FileTestReadId(game, id, 1));
    }
    EXPECT_EQ(Disc(20, 0), FileTestReadId(game, 20));
    EXPECT_EQ(own30, FileTestReadId(game, 30, 0)) << "present streams stay";
    EXPECT_EQ(Disc(30, 2), FileTestReadId(game, 30, 2));
    EXPECT_EQ(own40, FileTestReadId(game, 41, 0));
    EXPECT_EQ(Disc(40, 1), FileTestReadId(game, 41, 1)) << "the missing stream joined the present group";
    EXPECT_EQ((std::pair<FileId, FileId>(40, 41)), Range(game, 40));
    EXPECT_FALSE(FileExistsId(game, 50, 0));
    EXPECT_EQ((std::vector<FileId>{10, 12, 20, 30, 40, 41}), Ids(game)) << "no temporary id is left";

    // A second copy finds nothing to do but the empty stream, which it never
    // stores.
    Progress again;
    EXPECT_FALSE(Copy(source, game, &again));
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}}), again.calls);

    FileTestCloseArchive(source);
    FileTestCloseArchive(game);
    const HArchive reopened = FileTestOpenArchive("game.dat", FILE_OPEN_READ);
    EXPECT_EQ(Disc(10, 1), FileTestReadId(reopened, 12, 1)) << "committed";
    FileTestCloseArchive(reopened);
}

// The game links 8 and 10; the disc links 10 and 12. Writing the disc's
// streams in place under 10 would change what 8 reads: they are gathered
// apart, and 10 leaves 8's group for the disc's.
TEST_F(ExeFileCopy, AGroupStartingLowerInTheDestinationKeepsItsOtherIds) {
    const HArchive source = FileTestOpenArchive("group-disc.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    const HArchive game = FileTestOpenArchive("group-game.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(source && game);
    const FileBytes disc0 = FileTestContent(400, 1, true);
    const FileBytes disc1 = FileTestContent(200, 2, false);
    FileTestWriteId(source, 10, 0, disc0);
    FileTestWriteId(source, 10, 1, disc1);
    Link(source, 12, 10);
    const FileBytes own = FileTestContent(300, 3, true);
    FileTestWriteId(game, 8, 0, own);
    Link(game, 10, 8);

    Progress progress;
    EXPECT_FALSE(Copy(source, game, &progress));
    EXPECT_EQ(2u, progress.calls.size());
    EXPECT_EQ(own, FileTestReadId(game, 8, 0));
    EXPECT_FALSE(FileExistsId(game, 8, 1));
    EXPECT_EQ((std::pair<FileId, FileId>(8, 8)), Range(game, 8));
    EXPECT_EQ((std::pair<FileId, FileId>(10, 12)), Range(game, 10));
    for (FileId id : {10u, 12u}) {
        EXPECT_EQ(disc0, FileTestReadId(game, id, 0));
        EXPECT_EQ(disc1, FileTestReadId(game, id, 1));
    }
    EXPECT_EQ((std::vector<FileId>{8, 10, 12}), Ids(game));
    FileTestCloseArchive(source);
    FileTestCloseArchive(game);
}

// Any 32-bit id survives the copy: ids with bit 31 set, and ids whose
// flipped top bit names another id of the source or one the destination has.
TEST_F(ExeFileCopy, EveryIdSurvives) {
    const HArchive source = FileTestOpenArchive("ids-disc.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    const HArchive game = FileTestOpenArchive("ids-game.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(source && game);
    // Link groups of the source, each with two streams of its own.
    const std::vector<std::vector<FileId>> groups = {
        {0x7FFFFFFF},
        {0x80000000},
        {0xFFFFFFFE},
        {0xFFFFFFFF},
        {1},
        {0x80000001},             // each the other's flipped id
        {0x7FFFFFF0, 0xFFFFFFF0}, // a group across the top bit
        {0x10},                   // flipped: an id the destination has
        {0x20, 0x80000030, 0xC0000000},
    };
    const auto Content = [](FileId id, uint8_t stream) {
        return FileTestContent(200 + stream * 50, id ^ stream, stream == 0);
    };
    std::vector<FileId> expectedIds;
    for (const std::vector<FileId>& group : groups) {
        for (uint8_t stream = 0; stream < 2; ++stream)
            FileTestWriteId(source, group[0], stream, Content(group[0], stream));
        for (size_t i = 1; i < group.size(); ++i)
            Link(source, group[i], group[0]);
        // Only the lowest and the highest id of a group reach the destination.
        expectedIds.push_back(*std::min_element(group.begin(), group.end()));
        expectedIds.push_back(*std::max_element(group.begin(), group.end()));
    }
    const FileBytes own = FileTestContent(300, 77, true);
    FileTestWriteId(game, 0x80000010, 0, own);
    expectedIds.push_back(0x80000010);
    std::sort(expectedIds.begin(), expectedIds.end());
    expectedIds.erase(std::unique(expectedIds.begin(), expectedIds.end()), expectedIds.end());

    Progress progress;
    EXPECT_FALSE(Copy(source, game, &progress));
    EXPECT_EQ(2 * groups.size(), progress.calls.size());
    for (const std::vector<FileId>& group : groups) {
        const FileId lowest = *std::min_element(group.begin(), group.end());
        const FileId highest = *std::max_element(group.begin(), group.end());
        SCOPED_TRACE(highest);
        EXPECT_EQ((std::pair<FileId, FileId>(lowest, highest)), Range(game, lowest));
        for (const FileId id : {lowest, highest}) {
            EXPECT_EQ(Content(group[0], 0), FileTestReadId(game, id, 0));
            EXPECT_EQ(Content(group[0], 1), FileTestReadId(game, id, 1));
        }
    }
    EXPECT_EQ(own, FileTestReadId(game, 0x80000010)) << "the destination's own id keeps its content";
    EXPECT_FALSE(FileExistsId(game, 0x80000010, 1));
    EXPECT_EQ(expectedIds, Ids(game)) << "no temporary id is left";

    FileTestCloseArchive(source);
    FileTestCloseArchive(game);
}

// Stopping at the first answer copies exactly one stream, which is readable
// under its real ids; the rest of its group follows in a later copy.
TEST_F(ExeFileCopy, ProgressCanStopTheCopy) {
    const HArchive source = FileTestOpenArchive("stop-disc.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    const HArchive game = FileTestOpenArchive("stop-game.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(source && game);
    for (uint8_t stream = 0; stream < 3; ++stream)
        FileTestWriteId(source, 7, stream, FileTestContent(300, stream, true));
    Link(source, 9, 7);
    FileTestWriteId(source, 8, 0, FileTestContent(300, 8, true));

    Progress progress;
    progress.stopAt = 1;
    EXPECT_TRUE(Copy(source, game, &progress));
    EXPECT_EQ(1u, progress.calls.size());
    TArray<FileListRecord> list;
    ExeFileGetFileList(Impl(game), &list);
    EXPECT_EQ(1u, list.Count()) << "one stream";
    const std::vector<FileId> ids = Ids(game);
    EXPECT_TRUE(std::none_of(ids.begin(), ids.end(), [](FileId id) { return id & TEMP_ID_BIT; }));

    Progress rest;
    EXPECT_FALSE(Copy(source, game, &rest));
    EXPECT_EQ(3u, rest.calls.size());
    for (uint8_t stream = 0; stream < 3; ++stream) {
        EXPECT_EQ(FileTestContent(300, stream, true), FileTestReadId(game, 7, stream));
        EXPECT_EQ(FileTestContent(300, stream, true), FileTestReadId(game, 9, stream));
    }
    EXPECT_EQ(FileTestContent(300, 8, true), FileTestReadId(game, 8));
    FileTestCloseArchive(source);
    FileTestCloseArchive(game);
}

// A source stream that fails its check is skipped; the rest is copied.
TEST_F(ExeFileCopy, CorruptSourceStreamsAreSkipped) {
    const FileBytes good = FileTestContent(1000, 1, true);
    const FileBytes bad = FileTestContent(1000, 2, false);
    {
        const HArchive source = FileTestOpenArchive("bad-disc.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
        FileTestWriteId(source, 1, 0, good);
        FileTestWriteId(source, 2, 0, bad);
        FileTestCloseArchive(source);
    }
    FileBytes image = FileTestRead(TestTempPath("bad-disc.dat"));
    const auto found = std::search(image.begin(), image.end(), bad.begin(), bad.end());
    ASSERT_NE(image.end(), found);
    found[10] ^= 1;
    FileTestWrite(TestTempPath("bad-disc.dat"), image);

    const HArchive source = FileTestOpenArchive("bad-disc.dat", FILE_OPEN_READ);
    const HArchive game = FileTestOpenArchive("bad-game.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    Progress progress;
    EXPECT_FALSE(Copy(source, game, &progress));
    EXPECT_EQ(good, FileTestReadId(game, 1));
    EXPECT_FALSE(FileExistsId(game, 2, 0));
    FileTestCloseArchive(source);
    FileTestCloseArchive(game);
}

// The disc installer's procedure shows a percentage at most every 500 ms of
// the executive's clock and stops the copy when asked.
TEST(DiscCopyProgress, ShowsAtMostEveryHalfSecondAndStopsOnRequest) {
    TestClock().Reset(0xFFFFFF00, 0); // crosses the wrap
    TestClock().Install();
    CTestLogCapture log;
    DiscCopyDialog dialog;
    EXPECT_TRUE(DiscCopyProgressProc(&dialog, 0, 1000));
    TestClock().AdvanceMs(100);
    EXPECT_TRUE(DiscCopyProgressProc(&dialog, 300, 1000));
    TestClock().AdvanceMs(400);
    EXPECT_TRUE(DiscCopyProgressProc(&dialog, 600, 1000));
    TestClock().AdvanceMs(499);
    EXPECT_TRUE(DiscCopyProgressProc(&dialog, 900, 1000));
    TestClock().AdvanceMs(1);
    EXPECT_TRUE(DiscCopyProgressProc(&dialog, 2000, 1000));
    dialog.m_cancel = true;
    EXPECT_FALSE(DiscCopyProgressProc(&dialog, 2000, 1000));
    TestClock().Remove();
    EXPECT_EQ("Copying from disc: 0%\nCopying from disc: 60%\nCopying from disc: 100%\n", log.Text());
}

// Where a display exists the copy's progress shows in a dialog from the
// first report until the record goes.
TEST(DiscCopyProgress, ShowsTheDialogWhileTheRecordLives) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    {
        DiscCopyDialog dialog;
        EXPECT_TRUE(DiscCopyProgressProc(&dialog, 250, 1000));
        EXPECT_NE(0u, OsProgressGetWindow());
        EXPECT_EQ(25u, OsProgressGetPercent());
    }
    EXPECT_EQ(0u, OsProgressGetWindow());
}
