// The file client killed at many points (SIGKILL, a real process): the
// archive it leaves opens and holds, byte for byte, every file whose commit
// the process reported, and a next run fetches only what is missing.
#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/rtl/file.h"
#include "net/filecli/fcproto.h"
#include "tests/support/testarchive.h"
#include "tests/support/testdisk.h"
#include "tests/support/testfileserver.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

using StreamKey = std::pair<uint32_t, uint8_t>;

constexpr uint32_t FILES = 160;

std::string IContent(uint32_t fileId) {
    // Sizes from a few bytes to several data packets; every third file
    // compresses.
    const size_t bytes = (fileId * 7919u) % 40000u + (fileId % 17 == 0 ? 3 * FC_DATA_MAX : 0);
    std::string content(bytes, '\0');
    uint32_t state = fileId * 2654435761u;
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1103515245u + 12345u;
        content[i] = fileId % 3 ? (char)(state >> 24) : (char)('a' + (i / 7 + fileId) % 26);
    }
    return content;
}

// The files a run's standard output reports as committed; done: the run
// reported its end.
std::set<StreamKey> IReported(const std::string& output, bool* done) {
    std::set<StreamKey> reported;
    *done = false;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // A line cut by the kill has no end yet: getline hands it over
        // only at the end of the text, where eof is set.
        if (lines.eof())
            break;
        unsigned fileId = 0;
        unsigned stream = 0;
        if (sscanf(line.c_str(), "stored %u %u", &fileId, &stream) == 2)
            reported.insert({fileId, (uint8_t)stream});
        else if (line.rfind("done ", 0) == 0)
            *done = true;
    }
    return reported;
}

// When to kill a run: once it reported that many commits, or once the
// server sent that many more data bytes (mid-transfer, mid-write).
struct KillPoint {
    size_t commits;
    uint64_t bytes;
};

class FileCliCrash : public testing::Test {
protected:
    void SetUp() override {
        m_path = TestTempPath("filecli-crash.dat");
        TestWriteFile(m_path, "");
        for (uint32_t fileId = 1; fileId <= FILES; ++fileId)
            m_server.SetFile(fileId, 0, IContent(fileId));
    }
    void TearDown() override {
        EXPECT_TRUE(TestFileWaitIdle());
        ExeTeardown();
    }

    bool StartRun(CTestProgram* child) {
        const std::string key = TestTempPath("crash-release.key");
        return TestFileWriteReleaseKey(key) && child->Start({m_path, m_server.HostText(), "3", key});
    }

    // Opens the archive the way a next start does and checks what the
    // runs reported; the files present and whole.
    std::set<StreamKey> CheckArchive(const std::set<StreamKey>& reported) {
        std::set<StreamKey> present;
        uint32_t error = 0;
        const HArchive archive =
            FileOpenArchive(TestWiden(m_path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        EXPECT_NE(nullptr, archive) << "the archive must open; error " << error;
        if (!archive)
            return present;
        for (uint32_t fileId = 1; fileId <= FILES; ++fileId) {
            const std::string content = TestReadArchiveId(archive, fileId, 0);
            if (content == IContent(fileId))
                present.insert({fileId, 0});
            else
                EXPECT_EQ("<absent>", content) << "a file is whole or absent: " << fileId;
        }
        for (const StreamKey& key : reported)
            EXPECT_TRUE(present.count(key)) << "reported committed, not in the archive: " << key.first;
        FileCloseArchive(archive);
        EXPECT_TRUE(TestFileWaitIdle());
        return present;
    }

    CTestMsgServerRecordScope m_record;
    CTestFileServer m_server;
    std::string m_path;
};

} // namespace

TEST_F(FileCliCrash, KilledAnywhereItKeepsEveryCommittedFileAndResumes) {
    const KillPoint kPoints[] = {
        {0, 1},      {1, 0},      {0, 30000}, {2, 0},      {0, 90000}, {4, 0},
        {0, 150000}, {0, 220000}, {3, 0},     {0, 400000}, {7, 0},     {0, 60000},
    };
    std::set<StreamKey> reported;
    unsigned killed = 0;
    for (const KillPoint& point : kPoints) {
        SCOPED_TRACE(testing::Message()
                     << "kill after " << point.commits << " commits / " << point.bytes << " bytes");
        CTestProgram child(KS_FILECLI_CRASHCHILD);
        const uint64_t sentBefore = m_server.DataBytesSent();
        ASSERT_TRUE(StartRun(&child));
        bool done = false;
        ASSERT_TRUE(TestWaitUntil(
            [&] {
                const std::set<StreamKey> now = IReported(child.ReadStdout(), &done);
                if (done)
                    return true;
                if (point.commits)
                    return now.size() >= point.commits;
                return m_server.DataBytesSent() - sentBefore >= point.bytes;
            },
            30))
            << child.ReadStderr();
        if (!done) {
            child.Kill();
            ++killed;
        }
        const int status = child.WaitExit(30);
        EXPECT_TRUE(done || TestWasKilled(status)) << status;
        const std::set<StreamKey> run = IReported(child.ReadStdout(), &done);
        reported.insert(run.begin(), run.end());
        CheckArchive(reported);
        if (done)
            break;
    }
    EXPECT_GE(killed, 8u) << "the kills must land before the end";

    // A last run fetches only what is missing and completes.
    const std::set<StreamKey> before = CheckArchive(reported);
    m_server.ResetCounts();
    CTestProgram last(KS_FILECLI_CRASHCHILD);
    ASSERT_TRUE(StartRun(&last));
    EXPECT_EQ(0, TestExitCode(last.WaitExit(60))) << last.ReadStderr();
    bool done = false;
    IReported(last.ReadStdout(), &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(FILES - before.size(), m_server.FileGetCount());
    EXPECT_EQ(FILES, CheckArchive(reported).size());
}
