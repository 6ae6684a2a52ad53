// The patch at start and the service against the fake file server on the
// loopback: an empty archive is filled with the required files and a second
// patch fetches nothing; a newer program goes to the self-updater; a server
// that cannot be reached leaves the archive as it is; the service fetches
// what the game queues and tells its waiters.

#include <gtest/gtest.h>

#include "game/download/dlpatch.h"
#include "game/download/dlseam.h"
#include "game/download/download.h"

#include "engine/model/mdlfile.h"

#include "net/filecli/filecli.h"

#include "base/crypt/cptapi.h"
#include "base/os/exe/exeapi.h"
#include "base/os/osseam.h"
#include "base/services/riff.h"
#include "tests/support/testarchive.h"
#include "tests/support/testdisk.h"
#include "tests/support/testfileserver.h"
#include "tests/support/testlog.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testnet.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Short back-offs and few tries: a test that meets a fault is over soon.
FileCliConfig MakeLimits() {
    FileCliConfig limits;
    limits.connectTimeoutMs = 10000;
    limits.stallTimeoutMs = 10000;
    limits.retryBaseMs = 10;
    limits.retryMaxMs = 50;
    limits.maxTries = 2;
    return limits;
}

// What the self-updater would have started.
std::string s_launched;
bool RecordLaunch(const char path[], const char* const[]) {
    s_launched = path;
    return true;
}

std::string s_done;
void OnDone() {
    s_done += "D";
}

class DownloadPatchTest : public testing::Test {
protected:
    void SetUp() override {
        m_limits = MakeLimits();
        IDownloadPatchSetClientLimits(&m_limits);
        m_server.SetFile(7001, 0, TestMakeNoise(1, 300000));
        m_server.SetFile(7002, 0, "a small required file");
        m_server.SetFile(7003, 0, TestMakeNoise(3, 5000), FC_ENTRY_LOADING);
        m_server.SetFile(7004, 0, "a file nobody asks for at the start", 0);
        m_path = TestTempPath(TestUniqueName("patch", ".dat"));
        OpenArchive();
    }
    void TearDown() override {
        DownloadStop();
        CloseArchive();
        IDownloadPatchSetClientLimits(nullptr);
        EXPECT_TRUE(TestFileWaitIdle());
        ExeTeardown();
    }
    void OpenArchive() {
        uint32_t error = 0;
        m_archive =
            FileOpenArchive(TestWiden(m_path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, m_archive) << error;
    }
    void CloseArchive() {
        if (m_archive)
            FileCloseArchive(m_archive);
        m_archive = nullptr;
    }
    DownloadPatchResult Patch(const char16_t program[] = nullptr) {
        return PatchVia(m_server.HostText(), program);
    }
    DownloadPatchResult PatchVia(const std::string& server, const char16_t program[]) {
        const std::u16string host = TestWiden(server);
        DownloadPatchConfig config;
        config.fileServer = host.c_str();
        config.archive = m_archive;
        config.program = program;
        config.connectLimitMs = 20000;
        config.stallLimitMs = 20000;
        return DownloadPatchArchive(config);
    }

    CTestMsgServerRecordScope m_record;
    // Stalls wait on it; it outlives the server.
    CTestNetGate m_gate;
    // Drips are paced by it; it outlives the server too.
    CTestFileDrip m_drip;
    CTestFileServer m_server;
    FileCliConfig m_limits;
    std::string m_path;
    HArchive m_archive = nullptr;
};

} // namespace

// The required files of the manifest, and only those, fill the empty
// archive; a second start finds them up to date and fetches nothing, and a
// file changed on the server is fetched again.
TEST_F(DownloadPatchTest, FillsAnEmptyArchiveThenFetchesOnlyWhatChanged) {
    EXPECT_EQ(DOWNLOAD_PATCH_CURRENT, Patch());
    EXPECT_EQ(1u, m_server.GetCount(7001));
    EXPECT_EQ(1u, m_server.GetCount(7002));
    EXPECT_EQ(0u, m_server.GetCount(7003));
    EXPECT_EQ(0u, m_server.GetCount(TestFileProgram()));
    DownloadStop();
    CloseArchive();
    OpenArchive();
    EXPECT_EQ(TestMakeNoise(1, 300000), TestReadArchiveId(m_archive, 7001));
    EXPECT_EQ("a small required file", TestReadArchiveId(m_archive, 7002));
    EXPECT_EQ("<absent>", TestReadArchiveId(m_archive, 7003));

    m_server.ResetCounts();
    EXPECT_EQ(DOWNLOAD_PATCH_CURRENT, Patch());
    EXPECT_EQ(0u, m_server.FileGetCount());
    DownloadStop();

    m_server.SetFile(7002, 0, "the small required file, changed");
    EXPECT_EQ(DOWNLOAD_PATCH_CURRENT, Patch());
    EXPECT_EQ(1u, m_server.FileGetCount());
    DownloadStop();
    CloseArchive();
    OpenArchive();
    EXPECT_EQ("the small required file, changed", TestReadArchiveId(m_archive, 7002));
}

// A required file the server keeps sending damaged is refused, never stored;
// the patch says it is incomplete and the other files are in.
TEST_F(DownloadPatchTest, AFileThatNeverArrivesWholeLeavesThePatchIncomplete) {
    m_server.AddFault(TestFileId(7002), {TEST_FILE_FAULT_CORRUPT, 3, 100});
    EXPECT_EQ(DOWNLOAD_PATCH_INCOMPLETE, Patch());
    DownloadStop();
    CloseArchive();
    OpenArchive();
    EXPECT_EQ("<absent>", TestReadArchiveId(m_archive, 7002));
    EXPECT_EQ(TestMakeNoise(1, 300000), TestReadArchiveId(m_archive, 7001));
}

// A server that stops sending in the middle of a file ends the patch after
// the stall limit, well before the client's own time limit would; the
// patch's queue is dropped, so the service does not inherit it.
TEST_F(DownloadPatchTest, AStalledServerEndsThePatchAfterTheStallLimit) {
    m_server.AddFault(TestFileId(7001), {TEST_FILE_FAULT_STALL, 70000, 1, &m_gate});
    const std::u16string host = TestWiden(m_server.HostText());
    DownloadPatchConfig config;
    config.fileServer = host.c_str();
    config.archive = m_archive;
    config.stallLimitMs = 300;
    EXPECT_EQ(DOWNLOAD_PATCH_INCOMPLETE, DownloadPatchArchive(config));
    ASSERT_TRUE(IDownloadAdoptPatchClient());
    IDownloadStep();
    EXPECT_FALSE(DownloadIsBusy());
    DownloadProgressText text;
    DownloadGetProgressText(&text);
    EXPECT_EQ(-1, text.filesLeft);
    m_gate.Open();
}

// A server that sends a byte now and then keeps every limit of movement
// satisfied; the patch's deadline still ends it, and the game starts with
// what the archive holds.
TEST_F(DownloadPatchTest, ADrippingServerEndsThePatchAtItsDeadline) {
    TestFileFault fault = {TEST_FILE_FAULT_DRIP, 1000, 1};
    fault.drip = &m_drip;
    m_server.AddFault(TestFileId(7001), fault);
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        // Ten seconds at most: a patch without a deadline then stalls out.
        for (int i = 0; i < 200 && dripping.load(); ++i) {
            m_drip.Allow(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    CTestLogCapture log;
    const std::u16string host = TestWiden(m_server.HostText());
    DownloadPatchConfig config;
    config.fileServer = host.c_str();
    config.archive = m_archive;
    config.stallLimitMs = 400;
    config.totalLimitMs = 1500;
    EXPECT_EQ(DOWNLOAD_PATCH_INCOMPLETE, DownloadPatchArchive(config));
    dripping = false;
    dripper.join();
    m_drip.Allow(1000000);
    EXPECT_EQ(1u, TestCountOf(log.Text(), "Patch: not done within 1500 ms")) << log.Text();
    EXPECT_EQ(0u, TestCountOf(log.Text(), "nothing moved")) << log.Text();
}

// No server at the address: the patch ends at once with the archive as it
// was.
TEST_F(DownloadPatchTest, AServerThatCannotBeReachedLeavesTheArchive) {
    uint16_t port = 0;
    {
        CTestNetListener listener;
        port = listener.Port();
    }
    const std::u16string host = TestWiden("127.0.0.1:" + std::to_string(port));
    DownloadPatchConfig config;
    config.fileServer = host.c_str();
    config.archive = m_archive;
    config.connectLimitMs = 20000;
    CTestLogCapture log;
    EXPECT_EQ(DOWNLOAD_PATCH_OFFLINE, DownloadPatchArchive(config));
    EXPECT_EQ("<absent>", TestReadArchiveId(m_archive, 7001));
    // Each failed try, and the end, name the server where the user looks.
    const std::string server = "The file server 127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(1u, log.CountLines(server + " cannot be reached (try 1): trying again...")) << log.Text();
    EXPECT_EQ(1u, log.CountLines(server + " cannot be reached: the game starts with the files it has"))
        << log.Text();
    // Without a server named there is no patch and no service.
    DownloadStop();
    EXPECT_EQ(DOWNLOAD_PATCH_NONE, DownloadPatchArchive(DownloadPatchConfig()));
    EXPECT_FALSE(IDownloadAdoptPatchClient());
}

// A program the server offers that differs from the one on disk is fetched
// and handed to the self-updater, which writes the checked image beside the
// program and starts it; the data files wait for the new program. The same
// program is not fetched at all.
TEST_F(DownloadPatchTest, ANewerProgramGoesToTheSelfUpdater) {
    const std::string image = "#!/bin/sh\n# the newer program\n" + TestMakeNoise(9, 70000);
    m_server.SetProgram(image);
    const std::string program = TestTempPath("kestrune-old");
    ASSERT_TRUE(TestWriteFile(program, "the program that runs"));
    const OsPatchLaunchProc previous = IOsPatchSetLaunchProc(RecordLaunch);
    const std::u16string wide = TestWiden(program);
    EXPECT_EQ(DOWNLOAD_PATCH_UPDATED, Patch(wide.c_str()));
    IOsPatchSetLaunchProc(previous);
    EXPECT_EQ(1u, m_server.GetCount(TestFileProgram()));
    EXPECT_EQ(0u, m_server.FileGetCount());
    ASSERT_FALSE(s_launched.empty());
    EXPECT_EQ(image, TestReadFile(s_launched));
    DownloadStop();

    ASSERT_TRUE(TestWriteFile(program, image));
    m_server.ResetCounts();
    s_launched.clear();
    EXPECT_EQ(DOWNLOAD_PATCH_CURRENT, Patch(wide.c_str()));
    EXPECT_EQ(0u, m_server.GetCount(TestFileProgram()));
    EXPECT_TRUE(s_launched.empty());
}

// A release signed the way the maintainer signs one: the signing tool
// makes the program's key file from a key made now, signs the manifest and
// the image, and the client holding that key takes the update; the tool
// refuses an image the manifest does not name, and writes nothing then.
TEST_F(DownloadPatchTest, AReleaseSignedByTheSigningToolIsTaken) {
    const std::string image = "#!/bin/sh\n# the released program\n" + TestMakeNoise(11, 40000);
    m_server.SetProgram(image);
    FcSignedManifest parts;
    const std::string served = m_server.ManifestBytes();
    ASSERT_EQ(FC_ERROR_NONE, FcSignedManifestSplit(reinterpret_cast<const uint8_t*>(served.data()),
                                                   (uint32_t)served.size(), &parts));
    const std::string manifest(reinterpret_cast<const char*>(parts.manifest), parts.manifestBytes);

    const std::string keyText = TestTempPath("release-key.txt");
    const std::string publicKey = TestTempPath("release.key");
    const std::string manifestPath = TestTempPath("manifest.bin");
    const std::string imagePath = TestTempPath("image.bin");
    const std::string otherImagePath = TestTempPath("other-image.bin");
    const std::string signedPath = TestTempPath("manifest.signed");
    ASSERT_TRUE(TestWriteFile(keyText, TestRsaMakeKeyText(2048)));
    ASSERT_TRUE(TestWriteFile(manifestPath, manifest));
    ASSERT_TRUE(TestWriteFile(imagePath, image));
    ASSERT_TRUE(TestWriteFile(otherImagePath, image + "!"));
    const auto run = [](const std::vector<std::string>& args, std::string* errors) {
        CTestProgram tool(KS_RELSIGN_PATH);
        if (!tool.Start(args))
            return -1;
        const int code = TestExitCode(tool.WaitExit());
        *errors = tool.ReadStderr();
        return code;
    };
    std::string errors;
    ASSERT_EQ(0, run({"public", keyText, publicKey}, &errors)) << errors;
    EXPECT_EQ(1, run({"sign", keyText, manifestPath, otherImagePath, signedPath}, &errors));
    EXPECT_NE(std::string::npos,
              errors.find("the manifest names a program of " + std::to_string(image.size()) +
                          " bytes, the image has " + std::to_string(image.size() + 1)))
        << errors;
    EXPECT_FALSE(TestFileExists(signedPath));
    ASSERT_EQ(0, run({"sign", keyText, manifestPath, imagePath, signedPath}, &errors)) << errors;

    // The client trusts the tool's key alone: the test server's own
    // signatures would not do.
    const std::string keyFile = TestReadFile(publicKey);
    CryptRsaPublicKeyFile trusted;
    ASSERT_TRUE(CryptRsaPublicKeyDecode(reinterpret_cast<const uint8_t*>(keyFile.data()),
                                        (uint32_t)keyFile.size(), &trusted));
    const CryptRsaKey key = trusted.GetKey();
    FileCliSetReleaseKey(&key);
    m_server.SetManifestOverride(TestReadFile(signedPath));
    const std::string program = TestTempPath("kestrune-old");
    ASSERT_TRUE(TestWriteFile(program, "the program that runs"));
    const OsPatchLaunchProc previous = IOsPatchSetLaunchProc(RecordLaunch);
    const std::u16string wide = TestWiden(program);
    s_launched.clear();
    EXPECT_EQ(DOWNLOAD_PATCH_UPDATED, Patch(wide.c_str()));
    IOsPatchSetLaunchProc(previous);
    ASSERT_FALSE(s_launched.empty());
    EXPECT_EQ(image, TestReadFile(s_launched));
    DownloadStop();
    const CryptRsaKey serverKey = TestRsaGetReleaseKey().Public();
    FileCliSetReleaseKey(&serverKey);
}

// The attack on an unchecked stream cipher, replayed: someone on the path
// with no key, who knows what the server sends (it asked the same as a
// client), flips ciphertext bits so that the manifest names its own
// program's digest and the image reads as its program. The first record it
// changes fails its check, the link closes, and nothing is written or run;
// the same relay without changes lets the update through, so the refusal
// is the link's.
TEST_F(DownloadPatchTest, AnAttackerOnThePathWhoFlipsCiphertextRunsNothing) {
    const std::string image = "#!/bin/sh\n# the newer program\n" + TestMakeNoise(9, 70000);
    std::string evil = image;
    const std::string head = "#!/bin/sh\necho taken over\n";
    evil.replace(0, head.size(), head);
    ASSERT_EQ(image.size(), evil.size());
    m_server.SetProgram(image);
    const std::string program = TestTempPath("kestrune-old");
    ASSERT_TRUE(TestWriteFile(program, "the program that runs"));
    const OsPatchLaunchProc previous = IOsPatchSetLaunchProc(RecordLaunch);
    const std::u16string wide = TestWiden(program);

    // The attacker's view of the stream: a plain relay, as it would see a
    // client of its own served.
    CTestFileProxy proxy(m_server.Port());
    m_server.ResetCounts();
    EXPECT_EQ(DOWNLOAD_PATCH_UPDATED, PatchVia(proxy.HostText(), wide.c_str()));
    EXPECT_EQ(0u, proxy.FlippedBytes());
    ASSERT_EQ(image, TestReadFile(s_launched));
    DownloadStop();
    ASSERT_TRUE(TestWaitUntil([&] { return !m_server.SentPlain(0).empty(); }));
    const std::string plain = m_server.SentPlain(0);

    // Where the manifest's program digest and the image's first bytes are.
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
    uint8_t evilDigest[CRYPT_SHA256_DIGEST_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, image.size(), image.data());
    CryptHash(CRYPT_ALGORITHM_SHA256, evilDigest, evil.size(), evil.data());
    const std::string known(reinterpret_cast<const char*>(digest), sizeof(digest));
    const size_t digestAt = plain.find(known);
    const size_t imageAt = plain.find(image.substr(0, head.size()));
    ASSERT_NE(std::string::npos, digestAt);
    ASSERT_NE(std::string::npos, imageAt);
    proxy.AddEdit(digestAt, known,
                  std::string(reinterpret_cast<const char*>(evilDigest), sizeof(evilDigest)));
    proxy.AddEdit(imageAt, image.substr(0, head.size()), head);

    ASSERT_TRUE(TestWriteFile(program, "the program that runs"));
    std::remove(s_launched.c_str());
    s_launched.clear();
    const std::set<std::string> files = TestListFolder(TestGetTempDir());
    CTestLogCapture log;
    EXPECT_NE(DOWNLOAD_PATCH_UPDATED, PatchVia(proxy.HostText(), wide.c_str()));
    IOsPatchSetLaunchProc(previous);
    EXPECT_GT(proxy.FlippedBytes(), 0u);
    EXPECT_TRUE(s_launched.empty()) << s_launched;
    EXPECT_EQ("the program that runs", TestReadFile(program));
    EXPECT_EQ(files, TestListFolder(TestGetTempDir()));
    EXPECT_GT(log.CountLines("got a record that fails its check; closing"), 0u) << log.Text();
}

// The service on the patch's connection: a queued file and the loading set
// are fetched, their waiters told once, the progress counted.
TEST_F(DownloadPatchTest, TheServiceFetchesWhatTheGameQueues) {
    EXPECT_EQ(DOWNLOAD_PATCH_CURRENT, Patch());
    ASSERT_TRUE(IDownloadAdoptPatchClient());
    DownloadTrackSetProgress(0, 0);
    const uint32_t ids[] = {7004};
    DownloadQueue(1, ids, DOWNLOAD_FLAG_URGENT);
    DownloadPrefetchLoading();
    DownloadWhenDone(OnDone, DOWNLOAD_LIST_WAITED);
    EXPECT_TRUE(DownloadIsBusy());
    ASSERT_TRUE(TestWaitUntil(
        [] {
            IDownloadStep();
            return !s_done.empty();
        },
        60));
    EXPECT_EQ("D", s_done);
    EXPECT_EQ(1u, m_server.GetCount(7004));
    EXPECT_EQ(1u, m_server.GetCount(7003));
    EXPECT_GE(DownloadGetProgress(), 5000u);
    DownloadProgressText text;
    DownloadGetProgressText(&text);
    EXPECT_EQ((uint32_t)DOWNLOAD_PHASE_IDLE, text.phase);
    EXPECT_EQ(100u, text.percent);
    IDownloadStep();
    EXPECT_EQ("D", s_done);
    EXPECT_FALSE(DownloadIsBusy());
    DownloadStop();
    CloseArchive();
    OpenArchive();
    EXPECT_EQ("a file nobody asks for at the start", TestReadArchiveId(m_archive, 7004));
    EXPECT_EQ(TestMakeNoise(3, 5000), TestReadArchiveId(m_archive, 7003));
}

namespace {

// A stored model of the type: a texture name list and, for the impostor
// streams, two images.
std::string StoredModel(uint32_t type) {
    const uint8_t kNames[] = {1, 0, 0, 0, 'a', 0, 0, 0};
    const uint8_t kImage[] = {10, 11, 12, 13};
    const uint8_t kImage2[] = {20, 21};
    HRiff riff = RiffCreate(type);
    for (const auto& [id, data, bytes] :
         {std::tuple{3003u, kNames, 8u}, std::tuple{4003u, kImage, 4u}, std::tuple{4010u, kImage2, 2u}}) {
        RiffBeginChunk(riff, id)->AddRange(data, bytes);
        RiffEndChunk(riff, id);
    }
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    RiffClose(riff);
    return std::string(saved.begin(), saved.end());
}

// The texture names chunk of a bloated stream, or "<none>".
std::string BloatedNames(const std::string& stream) {
    HRiff riff = stream.size() ? RiffOpen(0, stream.size(), stream.data()) : nullptr;
    if (!riff)
        return "<none>";
    uint32_t bytes = 0;
    const char* data = (const char*)RiffLockChunk(riff, MDL_CHUNK_TEXTURE_NAMES, &bytes);
    const std::string names = data ? std::string(data, bytes) : "<none>";
    if (data)
        RiffUnlockChunk(riff, MDL_CHUNK_TEXTURE_NAMES);
    RiffClose(riff);
    return names;
}

} // namespace

// Model files are expanded as the patch stores them, into the archive it
// fills: both streams the loader reads, and a type-5 model's impostor images
// as well; a file that is no model container gets nothing.
TEST_F(DownloadPatchTest, StoredModelsAreExpandedAsTheyArrive) {
    m_server.SetFile(7010, 0, StoredModel(MDL_RIFF_TYPE_MODEL_UI));
    m_server.SetFile(7011, 0, StoredModel(MDL_RIFF_TYPE_MODEL));
    m_server.SetFile(7012, 0, StoredModel(1));
    EXPECT_EQ(DOWNLOAD_PATCH_CURRENT, Patch());
    DownloadStop();
    CloseArchive();
    OpenArchive();
    const std::string kNames("a\0\0\0", 4);
    EXPECT_EQ(kNames, BloatedNames(TestReadArchiveId(m_archive, 7010, MDL_STREAM_BLOATED)));
    EXPECT_EQ(std::string("\x0a\x0b\x0c\x0d", 4), TestReadArchiveId(m_archive, 7010, MDL_STREAM_UI_IMPOSTOR));
    EXPECT_EQ(std::string("\x14\x15", 2), TestReadArchiveId(m_archive, 7010, MDL_STREAM_UI_IMPOSTOR_2));
    EXPECT_NE("<absent>", TestReadArchiveId(m_archive, 7010, MDL_STREAM_COLLISION));
    EXPECT_EQ(kNames, BloatedNames(TestReadArchiveId(m_archive, 7011, MDL_STREAM_BLOATED)));
    EXPECT_NE("<absent>", TestReadArchiveId(m_archive, 7011, MDL_STREAM_COLLISION));
    EXPECT_EQ("<absent>", TestReadArchiveId(m_archive, 7011, MDL_STREAM_UI_IMPOSTOR));
    EXPECT_EQ(StoredModel(1), TestReadArchiveId(m_archive, 7012));
    EXPECT_EQ("<absent>", TestReadArchiveId(m_archive, 7012, MDL_STREAM_BLOATED));
    EXPECT_EQ("<absent>", TestReadArchiveId(m_archive, 7001, MDL_STREAM_BLOATED));
}
