// The file client against the fake file server on 127.0.0.1, writing a real
// archive: what it fetches and what it leaves, how it meets a server that
// breaks the rules, and its queueing, pause, cancel and progress.
#include <gtest/gtest.h>

#include "net/filecli/filecli.h"

#include "base/crypt/cptapi.h"
#include "base/os/exe/exeapi.h"
#include "net/filecli/fcproto.h"
#include "tests/support/testarchive.h"
#include "tests/support/testclock.h"
#include "tests/support/testdisk.h"
#include "tests/support/testfileserver.h"
#include "tests/support/testlog.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testsupport.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using StreamKey = std::pair<FileId, uint8_t>;

std::string IContent(size_t bytes, uint32_t seed, bool compressible) {
    static const char kText[] = "the archive keeps every file the client fetched, byte for byte; ";
    std::string content(bytes, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1103515245u + 12345u;
        content[i] = compressible ? kText[(i + seed) % (sizeof(kText) - 1)] : (char)(state >> 24);
    }
    return content;
}

// A set of files of every shape: compressed and stored as they are, several
// streams of one id, an empty stream, and one of many data packets.
struct ServedFile {
    FileId fileId;
    uint8_t stream;
    std::string content;
    uint8_t flags;
};

std::vector<ServedFile> IStandardFiles() {
    return {
        {10, 0, IContent(30000, 1, true), FC_ENTRY_REQUIRED},
        {10, 1, IContent(700, 2, false), FC_ENTRY_REQUIRED},
        {11, 0, IContent(4 * FC_DATA_MAX + 77, 3, false), FC_ENTRY_REQUIRED},
        {12, 0, std::string(), FC_ENTRY_REQUIRED},
        {13, 0, IContent(5000, 4, true), FC_ENTRY_REQUIRED | FC_ENTRY_LOADING},
        {14, 0, IContent(64, 5, false), FC_ENTRY_LOADING},
        {15, 3, IContent(20000, 6, true), 0},
    };
}

class FileCliTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* const info = testing::UnitTest::GetInstance()->current_test_info();
        m_path = TestTempPath(std::string("filecli-") + info->name() + ".dat");
        TestWriteFile(m_path, "");
        m_host = TestWiden(m_server.HostText());
        OpenArchive();
    }
    void TearDown() override {
        if (m_archive)
            FileCloseArchive(m_archive);
        EXPECT_TRUE(TestFileWaitIdle());
        ExeTeardown();
    }

    void OpenArchive() {
        uint32_t error = 0;
        m_archive =
            FileOpenArchive(TestWiden(m_path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, m_archive) << error;
    }
    // A new start of the program: the archive as the disk has it.
    void ReopenArchive() {
        FileCloseArchive(m_archive);
        m_archive = nullptr;
        ASSERT_TRUE(TestFileWaitIdle());
        OpenArchive();
    }

    void Serve(const std::vector<ServedFile>& files) {
        for (const ServedFile& file : files)
            m_server.SetFile(file.fileId, file.stream, file.content, file.flags);
    }

    FileCliConfig Config() {
        FileCliConfig config;
        config.host = m_host.c_str();
        config.archive = m_archive;
        config.build = 77;
        // Retries go at once; the tests of time limits use the test clock.
        config.retryBaseMs = 1;
        config.retryMaxMs = 4;
        config.storedProc = [](void* param, FileId fileId, uint8_t stream) {
            static_cast<FileCliTest*>(param)->m_stored.emplace_back(fileId, stream);
        };
        config.storedParam = this;
        return config;
    }

    static bool RunUntilIdle(FileCli* cli, int seconds = 30) {
        return TestWaitUntil(
            [&] {
                FileCliUpdate(cli);
                return FileCliIsIdle(cli);
            },
            seconds);
    }
    static bool RunUntil(FileCli* cli, const std::function<bool()>& condition, int seconds = 30) {
        return TestWaitUntil(
            [&] {
                FileCliUpdate(cli);
                return condition();
            },
            seconds);
    }

    // One run that fetches every required file.
    FileCliProgress RunRequired(const FileCliConfig& config) {
        FileCli* const cli = FileCliCreate(config);
        EXPECT_NE(nullptr, cli);
        FileCliProgress progress;
        if (!cli)
            return progress;
        FileCliQueueRequired(cli, 0);
        EXPECT_TRUE(RunUntilIdle(cli));
        FileCliGetProgress(cli, &progress);
        FileCliDestroy(cli);
        return progress;
    }

    std::string ReadId(FileId fileId, uint8_t stream) { return TestReadArchiveId(m_archive, fileId, stream); }

    // The archive holds the file as the server's manifest describes it.
    void ExpectStored(const ServedFile& file) {
        SCOPED_TRACE(testing::Message() << "file " << file.fileId << ":" << (int)file.stream);
        EXPECT_EQ(file.content, ReadId(file.fileId, file.stream));
        FcManifestEntry entry;
        ASSERT_TRUE(m_server.GetEntry(file.fileId, file.stream, &entry));
        FileStoredInfo info;
        ASSERT_TRUE(FileGetStoredInfo(m_archive, file.fileId, file.stream, &info));
        EXPECT_EQ(entry.storedBytes, info.storedBytes);
        EXPECT_EQ(entry.extraBytes, info.extraBytes);
        EXPECT_EQ(entry.crc, info.crc);
    }

    CTestMsgServerRecordScope m_record;
    // Gates of stalls outlive the server that waits on them.
    CTestNetGate m_gate;
    // Drips are paced by it; it outlives the server too.
    CTestFileDrip m_drip;
    CTestFileServer m_server;
    std::string m_path;
    std::u16string m_host;
    HArchive m_archive = nullptr;
    std::vector<StreamKey> m_stored;
};

} // namespace

// A first start with an empty archive fetches every required file, once;
// they read back by id as the server holds them and survive a new start. A
// second start fetches nothing, and a changed file is fetched again alone.
TEST_F(FileCliTest, FirstRunFetchesSecondFetchesNothingAChangedFileIsFetchedAgain) {
    const std::vector<ServedFile> files = IStandardFiles();
    Serve(files);
    const FileCliProgress first = RunRequired(Config());
    EXPECT_EQ(FILE_CLI_PHASE_IDLE, first.phase);
    EXPECT_TRUE(first.manifestReady);
    EXPECT_EQ(5u, first.filesDone);
    EXPECT_EQ(0u, first.filesLeft);
    EXPECT_EQ(0u, first.failures);
    EXPECT_EQ(first.bytesTotal, first.bytesDone);
    uint64_t stored = 0;
    for (const ServedFile& file : files) {
        FcManifestEntry entry;
        ASSERT_TRUE(m_server.GetEntry(file.fileId, file.stream, &entry));
        if (file.flags & FC_ENTRY_REQUIRED)
            stored += entry.storedBytes;
    }
    EXPECT_EQ(stored, first.bytesTotal);
    EXPECT_EQ(5u, m_server.FileGetCount());
    EXPECT_EQ(5u, m_stored.size());

    ReopenArchive();
    for (const ServedFile& file : files) {
        if (file.flags & FC_ENTRY_REQUIRED)
            ExpectStored(file);
        else
            EXPECT_FALSE(FileExistsId(m_archive, file.fileId, file.stream));
    }

    m_server.ResetCounts();
    m_stored.clear();
    const FileCliProgress second = RunRequired(Config());
    EXPECT_EQ(0u, m_server.FileGetCount());
    EXPECT_EQ(1u, m_server.GetCount(TestFileManifest()));
    EXPECT_EQ(0u, second.filesDone);
    EXPECT_EQ(0u, second.bytesTotal);
    EXPECT_TRUE(m_stored.empty());

    const ServedFile changed = {13, 0, IContent(6000, 40, true), FC_ENTRY_REQUIRED};
    Serve({changed});
    m_server.ResetCounts();
    const FileCliProgress third = RunRequired(Config());
    EXPECT_EQ(1u, m_server.FileGetCount());
    EXPECT_EQ(1u, m_server.GetCount(13));
    EXPECT_EQ(1u, third.filesDone);
    ReopenArchive();
    ExpectStored(changed);
    ExpectStored(files[0]);
}

// A transfer whose bytes do not match the manifest is refused, never
// stored, and fetched again; a file the server only ever sends wrong fails
// after the bounded tries while the rest go on.
TEST_F(FileCliTest, CorruptTransfersAreRefusedAndFetchedAgainWithinTheTries) {
    const std::vector<ServedFile> files = IStandardFiles();
    Serve(files);
    TestFileFault corrupt = {TEST_FILE_FAULT_CORRUPT, 1000};
    m_server.AddFault(TestFileId(11), corrupt);
    // A server whose copy of file 10:1 went bad for good.
    m_server.SetServedBytes(10, 1, std::string(m_server.GetStored(10, 1).size(), 'x'));
    CTestLogCapture log;
    FileCliConfig config = Config();
    config.maxTries = 3;
    const FileCliProgress progress = RunRequired(config);
    EXPECT_EQ(2u, m_server.GetCount(11)) << "refused once, then fetched again";
    EXPECT_EQ(3u, m_server.GetCount(10, 1)) << "the tries are bounded";
    EXPECT_EQ(4u, progress.filesDone);
    EXPECT_EQ(1u, progress.failures);
    EXPECT_EQ(progress.bytesTotal, progress.bytesDone);
    EXPECT_TRUE(log.CountLines("file 0xb stream 0x0 refused"));
    EXPECT_TRUE(log.CountLines("file 0xa stream 0x1 could not be had"));
    ReopenArchive();
    ExpectStored(files[2]);
    ExpectStored(files[0]);
    EXPECT_FALSE(FileExistsId(m_archive, 10, 1)) << "a refused form is never stored";
}

// A server that drops the connection mid-file, resets it, sends more than
// it announced or breaks the packet sequence costs that file a try: the
// connection is opened again and the file comes whole on the next try.
TEST_F(FileCliTest, ServersThatBreakTheRulesCostATry) {
    struct Case {
        const char* what;
        TestFileFault fault;
    };
    const Case kCases[] = {
        {"drop mid-file", {TEST_FILE_FAULT_DROP, FC_DATA_MAX + 100}},
        {"drop before any data", {TEST_FILE_FAULT_DROP, 0}},
        {"reset mid-file", {TEST_FILE_FAULT_RESET, 2 * FC_DATA_MAX}},
        {"more than announced", {TEST_FILE_FAULT_OVERRUN, 10}},
        {"wrong sequence", {TEST_FILE_FAULT_SEQUENCE, 0}},
    };
    const std::vector<ServedFile> files = IStandardFiles();
    Serve(files);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an archive without the file.
        ASSERT_TRUE(FileDeleteId(m_archive, 11) || !FileExistsId(m_archive, 11, 0));
        ASSERT_TRUE(FileWaitCommitted(m_archive));
        m_server.ClearFaults();
        m_server.ResetCounts();
        m_server.AddFault(TestFileId(11), c.fault);
        const unsigned connections = m_server.Connections();
        const FileCliProgress progress = RunRequired(Config());
        EXPECT_EQ(2u, m_server.GetCount(11));
        EXPECT_EQ(0u, progress.failures);
        EXPECT_EQ(progress.bytesTotal, progress.bytesDone);
        EXPECT_LE(connections + 2, m_server.Connections()) << "the connection was opened again";
        ExpectStored(files[2]);
    }
}

// A server that stops sending while it owes a file times out after the
// stall limit (the test clock), and the file is fetched again.
TEST_F(FileCliTest, AStalledServerTimesOut) {
    TestClock().Reset(5000, 0);
    TestClock().Install();
    const std::vector<ServedFile> files = IStandardFiles();
    Serve(files);
    m_server.AddFault(TestFileId(11), {TEST_FILE_FAULT_STALL, FC_DATA_MAX, 1, &m_gate});
    FileCliConfig config = Config();
    config.stallTimeoutMs = 10000;
    config.window = 1;
    FileCli* const cli = FileCliCreate(config);
    ASSERT_NE(nullptr, cli);
    FileCliQueueRequired(cli, 0);
    // Files go in manifest order with a window of one: 10:0 and 10:1 come,
    // then 11 stalls after its first packet.
    ASSERT_TRUE(RunUntil(cli, [&] { return m_server.GetCount(11) == 1; }));
    const unsigned connections = m_server.Connections();
    for (int step = 0; step < 50; ++step) {
        FileCliUpdate(cli);
        TestClock().AdvanceMs(100); // 5 s in all: below the limit
    }
    EXPECT_EQ(connections, m_server.Connections()) << "no time-out before the limit";
    EXPECT_EQ(1u, m_server.GetCount(11));
    TestClock().AdvanceMs(5001);
    ASSERT_TRUE(RunUntil(cli, [&] {
        TestClock().AdvanceMs(1);
        return FileCliIsIdle(cli);
    }));
    EXPECT_EQ(2u, m_server.GetCount(11));
    FileCliProgress progress;
    FileCliGetProgress(cli, &progress);
    EXPECT_EQ(5u, progress.filesDone);
    EXPECT_EQ(0u, progress.failures);
    FileCliDestroy(cli);
    m_gate.Open();
    TestClock().Remove();
    ExpectStored(files[2]);
}

// A server that sends one byte every 20 seconds keeps the stall limit
// satisfied for ever; the least rate ends its connection within a rate
// window or two (the test clock), and the file is fetched again whole.
TEST_F(FileCliTest, ADrippingServerIsDroppedForItsRate) {
    TestClock().Reset(5000, 0);
    TestClock().Install();
    const std::vector<ServedFile> files = IStandardFiles();
    Serve(files);
    TestFileFault fault = {TEST_FILE_FAULT_DRIP, FC_DATA_MAX, 1};
    fault.drip = &m_drip;
    m_server.AddFault(TestFileId(11), fault);
    FileCliConfig config = Config();
    config.window = 1;
    config.stallTimeoutMs = 30000;
    config.rateWindowMs = 60000;
    config.minRateBytes = 1024;
    FileCli* const cli = FileCliCreate(config);
    ASSERT_NE(nullptr, cli);
    FileCliQueueRequired(cli, 0);
    ASSERT_TRUE(RunUntil(cli, [&] { return m_server.GetCount(11) == 1; }));
    uint32_t fakeMs = 0;
    bool dropped = false;
    for (unsigned byte = 1; byte <= 30 && !dropped; ++byte) {
        FileCliProgress before;
        FileCliGetProgress(cli, &before);
        m_drip.Allow(1);
        ASSERT_TRUE(m_drip.WaitSent(byte));
        // The byte reaches the client before the clock moves on: the stall
        // limit never fires.
        ASSERT_TRUE(RunUntil(cli, [&] {
            FileCliProgress now;
            FileCliGetProgress(cli, &now);
            return now.bytesDone > before.bytesDone;
        }));
        TestClock().AdvanceMs(20000);
        fakeMs += 20000;
        FileCliUpdate(cli);
        // A dropped try gives its bytes back.
        FileCliProgress after;
        FileCliGetProgress(cli, &after);
        dropped = after.bytesDone <= before.bytesDone;
    }
    EXPECT_TRUE(dropped);
    ASSERT_TRUE(RunUntil(cli, [&] {
        TestClock().AdvanceMs(1);
        return m_server.GetCount(11) == 2;
    }));
    EXPECT_LE(fakeMs, 2 * config.rateWindowMs) << "dropped within two rate windows";
    ASSERT_TRUE(RunUntil(cli, [&] {
        TestClock().AdvanceMs(1);
        return FileCliIsIdle(cli);
    }));
    FileCliProgress progress;
    FileCliGetProgress(cli, &progress);
    EXPECT_EQ(0u, progress.failures);
    FileCliDestroy(cli);
    m_drip.Allow(1000000);
    TestClock().Remove();
    ExpectStored(files[2]);
}

// Paused, no request goes out (not even the connect); resumed, the work
// goes on. Paused mid-way, what is outstanding completes and no more.
TEST_F(FileCliTest, PauseAndResume) {
    const std::vector<ServedFile> files = IStandardFiles();
    Serve(files);
    FileCliConfig config = Config();
    config.window = 1;
    FileCli* const cli = FileCliCreate(config);
    ASSERT_NE(nullptr, cli);
    FileCliSetPaused(cli, true);
    FileCliQueueRequired(cli, 0);
    for (int step = 0; step < 20; ++step)
        FileCliUpdate(cli);
    FileCliProgress progress;
    FileCliGetProgress(cli, &progress);
    EXPECT_EQ(FILE_CLI_PHASE_PAUSED, progress.phase);
    EXPECT_EQ(0u, m_server.Connections());
    EXPECT_FALSE(FileCliIsIdle(cli));

    FileCliSetPaused(cli, false);
    ASSERT_TRUE(RunUntil(cli, [&] { return m_server.FileGetCount() >= 1; }));
    FileCliSetPaused(cli, true);
    // What was asked for still comes and is stored; nothing more is asked.
    ASSERT_TRUE(RunUntil(cli, [&] { return m_stored.size() == m_server.FileGetCount(); }));
    const unsigned asked = m_server.FileGetCount();
    for (int step = 0; step < 100; ++step)
        FileCliUpdate(cli);
    EXPECT_EQ(asked, m_server.FileGetCount()) << "no request while paused";
    EXPECT_LT(asked, 5u);
    FileCliGetProgress(cli, &progress);
    EXPECT_EQ(FILE_CLI_PHASE_PAUSED, progress.phase);
    EXPECT_EQ(5u - asked, progress.filesLeft);

    FileCliSetPaused(cli, false);
    ASSERT_TRUE(RunUntilIdle(cli));
    FileCliGetProgress(cli, &progress);
    EXPECT_EQ(5u, progress.filesDone);
    EXPECT_EQ(5u, m_server.FileGetCount());
    FileCliDestroy(cli);
}

// A cancel forgets everything queued and outstanding; the counters start
// again and the client comes to rest. Queued again, the rest is fetched.
TEST_F(FileCliTest, CancelAllForgetsTheQueue) {
    const std::vector<ServedFile> files = IStandardFiles();
    Serve(files);
    m_server.AddFault(TestFileId(11), {TEST_FILE_FAULT_STALL, 100, 1, &m_gate});
    FileCliConfig config = Config();
    config.window = 1;
    FileCli* const cli = FileCliCreate(config);
    ASSERT_NE(nullptr, cli);
    FileCliQueueRequired(cli, 0);
    // 10:0 and 10:1 came; 11 stalls.
    ASSERT_TRUE(RunUntil(cli, [&] { return m_server.GetCount(11) == 1; }));
    FileCliCancelAll(cli);
    FileCliProgress progress;
    FileCliGetProgress(cli, &progress);
    EXPECT_EQ(0u, progress.filesDone);
    EXPECT_EQ(0u, progress.filesLeft);
    EXPECT_EQ(0u, progress.bytesTotal);
    EXPECT_TRUE(RunUntilIdle(cli));
    m_gate.Open();
    for (int step = 0; step < 20; ++step)
        FileCliUpdate(cli);
    EXPECT_EQ(3u, m_server.FileGetCount()) << "nothing asked for after the cancel";
    // The files the writer had are stored all the same.
    EXPECT_EQ((std::vector<StreamKey>{{10, 0}, {10, 1}}), m_stored);
    EXPECT_FALSE(FileExistsId(m_archive, 11, 0));
    EXPECT_FALSE(FileExistsId(m_archive, 13, 0));

    FileCliQueueRequired(cli, 0);
    ASSERT_TRUE(RunUntilIdle(cli));
    FileCliGetProgress(cli, &progress);
    EXPECT_EQ(3u, progress.filesDone) << "the two stored before the cancel are up to date";
    FileCliDestroy(cli);
    for (const ServedFile& file : files) {
        if (file.flags & FC_ENTRY_REQUIRED)
            ExpectStored(file);
    }
}

// Ids are queued with flags: before the manifest is there too, every stream
// of an id, ahead of the others with FILE_CLI_QUEUE_FIRST, an unknown id as
// a failure, an id on its way not twice; the loading set by its flag.
TEST_F(FileCliTest, QueueingByIdAndByEntryFlags) {
    const std::vector<ServedFile> files = IStandardFiles();
    Serve(files);
    FileCliConfig config = Config();
    config.window = 1;
    FileCli* const cli = FileCliCreate(config);
    ASSERT_NE(nullptr, cli);
    const FileId normal[] = {11, 12, 10, 12};
    const FileId first[] = {15, 999};
    FileCliQueue(cli, normal, 4, 0);
    FileCliQueue(cli, first, 2, FILE_CLI_QUEUE_FIRST);
    FileCliProgress progress;
    FileCliGetProgress(cli, &progress);
    EXPECT_FALSE(progress.manifestReady);
    EXPECT_EQ(6u, progress.filesLeft);
    ASSERT_TRUE(RunUntilIdle(cli));
    FileCliGetProgress(cli, &progress);
    EXPECT_EQ(1u, progress.failures) << "id 999 is not on the server";
    EXPECT_EQ(5u, progress.filesDone);
    ASSERT_EQ(5u, m_stored.size());
    EXPECT_EQ(StreamKey(15, 3), m_stored[0]) << "queued first, fetched first";
    EXPECT_EQ(StreamKey(11, 0), m_stored[1]);
    EXPECT_EQ(1u, m_server.GetCount(12));

    m_stored.clear();
    FileCliQueueLoading(cli, 0);
    ASSERT_TRUE(RunUntilIdle(cli));
    EXPECT_EQ((std::vector<StreamKey>{{13, 0}, {14, 0}}), m_stored);
    FileCliDestroy(cli);
}

// The program image offered by the manifest comes checked against its
// digest; a damaged transfer of it is refused and fetched again. Without an
// offer there is nothing to fetch.
TEST_F(FileCliTest, TheProgramImageIsCheckedAgainstTheManifest) {
    const std::string image = IContent(3 * FC_DATA_MAX + 5, 9, false);
    m_server.SetProgram(image);
    m_server.AddFault(TestFileProgram(), {TEST_FILE_FAULT_CORRUPT, 70000});
    FileCli* const cli = FileCliCreate(Config());
    ASSERT_NE(nullptr, cli);
    uint32_t bytes = 0;
    uint8_t sha256[32] = {};
    EXPECT_FALSE(FileCliGetProgramInfo(cli, &bytes, sha256)) << "no manifest yet";
    FileCliFetchProgram(cli);
    EXPECT_EQ(FILE_CLI_PROGRAM_FETCHING, FileCliGetProgram(cli, nullptr, nullptr));
    ASSERT_TRUE(RunUntilIdle(cli));
    ASSERT_TRUE(FileCliGetProgramInfo(cli, &bytes, sha256));
    EXPECT_EQ(image.size(), bytes);
    uint8_t expected[32];
    CryptHash(CRYPT_ALGORITHM_SHA256, expected, image.size(), image.data());
    EXPECT_EQ(0, memcmp(expected, sha256, 32));
    const uint8_t* got = nullptr;
    ASSERT_EQ(FILE_CLI_PROGRAM_READY, FileCliGetProgram(cli, &got, &bytes));
    EXPECT_EQ(image, std::string(reinterpret_cast<const char*>(got), bytes));
    EXPECT_EQ(2u, m_server.GetCount(TestFileProgram()));
    FileCliDestroy(cli);

    m_server.SetProgram("");
    FileCli* const none = FileCliCreate(Config());
    FileCliFetchProgram(none);
    ASSERT_TRUE(RunUntilIdle(none));
    EXPECT_FALSE(FileCliGetProgramInfo(none, &bytes, sha256));
    EXPECT_EQ(FILE_CLI_PROGRAM_FAILED, FileCliGetProgram(none, nullptr, nullptr));
    FileCliDestroy(none);
}

// Only what the release key signed is used. A manifest signed by another
// key, damaged in a byte, unsigned or with its signature cut short is
// refused before any of it is read: nothing is fetched or stored, and the
// manifest counts as failed. A program image whose own signature does not
// check is never handed out, though it matched the signed manifest's digest.
TEST_F(FileCliTest, OnlyWhatTheReleaseKeySignedIsUsed) {
    const std::string image = "a newer program";
    m_server.SetProgram(image);
    const std::string good = m_server.ManifestBytes();
    const auto withByte = [&](size_t at, uint8_t mask) {
        std::string bytes = good;
        bytes[at] = (char)(bytes[at] ^ mask);
        return bytes;
    };
    FcSignedManifest parts;
    ASSERT_EQ(FC_ERROR_NONE, FcSignedManifestSplit(reinterpret_cast<const uint8_t*>(good.data()),
                                                   (uint32_t)good.size(), &parts));
    // The signature cut by a byte, its length word saying so.
    std::string truncated =
        good.substr(0, parts.signedBytes) + good.substr(parts.signedBytes, parts.signatureBytes - 1);
    truncated += (char)((parts.signatureBytes - 1) & 0xFF);
    truncated += (char)((parts.signatureBytes - 1) >> 8);
    const std::string unsignedManifest = good.substr(0, parts.signedBytes) + std::string(2, '\0');
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* line;
    };
    const Case kManifestCases[] = {
        {"another key", [&] { m_server.SetSigningKey(&TestRsaGetOtherKey()); },
         "FileCli: the manifest does not carry the release key's signature; refused"},
        {"a flipped manifest byte", [&] { m_server.SetManifestOverride(withByte(20, 0x01)); },
         "FileCli: the manifest does not carry the release key's signature; refused"},
        {"a flipped signature byte",
         [&] { m_server.SetManifestOverride(withByte(parts.signedBytes + 7, 0x80)); },
         "FileCli: the manifest does not carry the release key's signature; refused"},
        {"unsigned", [&] { m_server.SetManifestOverride(unsignedManifest); },
         "FileCli: the manifest is not signed; refused"},
        {"truncated signature", [&] { m_server.SetManifestOverride(truncated); },
         "FileCli: the manifest does not carry the release key's signature; refused"},
    };
    const FileId ids[] = {10};
    for (const Case& c : kManifestCases) {
        SCOPED_TRACE(c.name);
        CTestLogCapture log;
        c.setup();
        m_server.ResetCounts();
        FileCli* const cli = FileCliCreate(Config());
        ASSERT_NE(nullptr, cli);
        FileCliQueue(cli, ids, 1, 0);
        FileCliFetchProgram(cli);
        ASSERT_TRUE(RunUntilIdle(cli));
        FileCliProgress progress;
        FileCliGetProgress(cli, &progress);
        EXPECT_TRUE(progress.manifestFailed);
        EXPECT_FALSE(progress.manifestReady);
        EXPECT_EQ(1u, progress.failures);
        EXPECT_EQ(0u, m_server.FileGetCount());
        EXPECT_EQ(0u, m_server.GetCount(TestFileProgram()));
        EXPECT_EQ(FILE_CLI_PROGRAM_FAILED, FileCliGetProgram(cli, nullptr, nullptr));
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        FileCliDestroy(cli);
        m_server.SetSigningKey(&TestRsaGetReleaseKey());
        m_server.SetManifestOverride("");
    }
    EXPECT_TRUE(m_stored.empty());

    const std::vector<uint8_t> other = TestRsaSign(TestRsaGetOtherKey(), image.data(), image.size());
    const std::vector<uint8_t> right = TestRsaSign(TestRsaGetReleaseKey(), image.data(), image.size());
    std::string flipped(right.begin(), right.end());
    flipped[3] = (char)(flipped[3] ^ 0x04);
    const struct {
        const char* name;
        std::string signature;
        const char* line;
    } kImageCases[] = {
        {"image signed by another key", std::string(other.begin(), other.end()),
         "FileCli: the program image does not carry the release key's signature; refused"},
        {"image signature flipped", flipped,
         "FileCli: the program image does not carry the release key's signature; refused"},
        {"image signature truncated", std::string(right.begin(), right.end() - 1),
         "FileCli: the program image does not carry the release key's signature; refused"},
        {"image unsigned", std::string(), "FileCli: the program image is not signed; refused"},
    };
    for (const auto& c : kImageCases) {
        SCOPED_TRACE(c.name);
        CTestLogCapture log;
        m_server.SetProgramSignature(c.signature);
        FileCli* const cli = FileCliCreate(Config());
        ASSERT_NE(nullptr, cli);
        FileCliFetchProgram(cli);
        ASSERT_TRUE(RunUntilIdle(cli));
        EXPECT_EQ(FILE_CLI_PROGRAM_FAILED, FileCliGetProgram(cli, nullptr, nullptr));
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        FileCliDestroy(cli);
    }
    // The right signature, as the server would send it, is taken.
    m_server.SetProgramSignature(std::string(right.begin(), right.end()));
    FileCli* const cli = FileCliCreate(Config());
    FileCliFetchProgram(cli);
    ASSERT_TRUE(RunUntilIdle(cli));
    const uint8_t* got = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(FILE_CLI_PROGRAM_READY, FileCliGetProgram(cli, &got, &bytes));
    EXPECT_EQ(image, std::string(reinterpret_cast<const char*>(got), bytes));
    FileCliDestroy(cli);
}

// A server that cannot be reached, refuses the greeting or serves no valid
// manifest is tried a bounded number of times; then the manifest counts as
// failed, what waited for it as failures, and the client rests. A server
// that lacks a file its manifest lists costs only that file.
TEST_F(FileCliTest, UnreachableAndBrokenServersAreGivenUpAfterTheTries) {
    Serve(IStandardFiles());
    const FileId ids[] = {10, 11};
    struct Case {
        const char* what;
        std::function<void()> setup;
    };
    std::u16string closedPort;
    {
        CTestFileServer gone;
        closedPort = TestWiden(gone.HostText());
    }
    const Case kCases[] = {
        {"nobody listens", [&] { m_host = closedPort; }},
        {"greeting refused", [&] { m_server.SetHelloStatus(FC_STATUS_BUSY); }},
        {"manifest garbage", [&] { m_server.SetManifestOverride("not a manifest at all"); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::u16string host = m_host;
        c.setup();
        FileCliConfig config = Config();
        config.maxTries = 3;
        FileCli* const cli = FileCliCreate(config);
        ASSERT_NE(nullptr, cli);
        FileCliQueue(cli, ids, 2, 0);
        ASSERT_TRUE(RunUntilIdle(cli));
        FileCliProgress progress;
        FileCliGetProgress(cli, &progress);
        EXPECT_TRUE(progress.manifestFailed);
        EXPECT_FALSE(progress.manifestReady);
        EXPECT_EQ(2u, progress.failures);
        EXPECT_EQ(FILE_CLI_PHASE_IDLE, progress.phase);
        FileCliDestroy(cli);
        m_host = host;
        m_server.SetHelloStatus(FC_STATUS_OK);
        m_server.SetManifestOverride("");
    }

    // The manifest lists 11, the server no longer has it.
    m_server.SetManifestOverride(m_server.ManifestBytes());
    m_server.RemoveFile(11);
    FileCliConfig config = Config();
    config.maxTries = 2;
    const FileCliProgress progress = RunRequired(config);
    EXPECT_EQ(2u, m_server.GetCount(11));
    EXPECT_EQ(1u, progress.failures);
    EXPECT_EQ(4u, progress.filesDone);
}

// The host text: a dotted address or a name, with an optional port.
TEST_F(FileCliTest, HostTexts) {
    struct Case {
        const char16_t* host;
        bool valid;
    };
    const std::u16string longName(FILE_CLI_HOST_CHARS, u'a');
    const Case kCases[] = {
        {u"127.0.0.1", true},
        {u"127.0.0.1:6113", true},
        {u"files.example:7000", true},
        {u"", false},
        {u"host:", false},
        {u":6113", false},
        {u"host:0", false},
        {u"host:65536", false},
        {u"host:61a", false},
        {longName.c_str(), false},
    };
    for (const Case& c : kCases) {
        FileCliConfig config = Config();
        config.host = c.host;
        FileCli* const cli = FileCliCreate(config);
        EXPECT_EQ(c.valid, cli != nullptr) << TestNarrow(c.host);
        FileCliDestroy(cli);
    }
    // A name is looked up at the connect.
    Serve(IStandardFiles());
    m_host = u"localhost:" + TestWiden(std::to_string(m_server.Port()));
    const FileCliProgress progress = RunRequired(Config());
    EXPECT_EQ(5u, progress.filesDone);
}
