// Map manifests and observable games: the file-id lists and the manifest
// cache as bytes, then the manifests, versions and games as the fake game
// server sends them over the real game connection, with the download
// service over a client of the test's and the composite models of the fake
// world.
#include <gtest/gtest.h>

#include "game/mission/missioncli.h"
#include "game/mission/missionclimanifestint.h"
#include "game/mission/missionclimsg.h"
#include "game/mission/missionclimsgint.h"
#include "game/mission/missioncliseam.h"

#include "game/const/constskill.h"
#include "game/download/download.h"
#include "game/download/dlseam.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testdownload.h"
#include "tests/support/testlog.h"
#include "tests/support/testworld.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes every byte of the record, padding and unused tails included, so expected records must be
// zeroed where they carry nothing.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    const uint8_t* const first = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(first, first + sizeof(record));
}

// Low byte first, and bits above the sixteenth are dropped: 0x1234 goes out as 0x34, 0x12.
void PutLe16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}
void PutLe32(std::vector<uint8_t>* out, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

// A file-id list as the server writes it, each delta in its shortest form.
std::vector<uint8_t> EncodeList(const std::vector<uint32_t>& ids) {
    std::vector<uint8_t> out;
    // An empty list is no bytes at all, not a count of 0. The decoder accepts both forms.
    if (ids.empty())
        return out;
    // The count has 16 bits, so a list can hold at most 65,535 ids. The first id follows in full
    // and each later one as its distance from the one before.
    PutLe16(&out, (uint32_t)ids.size());
    PutLe32(&out, ids[0]);
    for (size_t i = 1; i < ids.size(); ++i) {
        // Unsigned, so an id smaller than the one before gives a large wrapped distance. That and
        // a distance of 0 both fall to the last branch, which can carry any 32-bit value.
        const uint32_t delta = ids[i] - ids[i - 1];
        // One byte stands for 1 to 254 by storing the distance less one, 0 to 253, which leaves
        // 254 and 255 free as markers for the longer forms.
        if (delta >= 1 && delta <= 254) {
            out.push_back((uint8_t)(delta - 1));
        } else if (delta >= 255 && delta <= 255 + 0xFFFF) {
            // The 16-bit form begins where the byte form ends, so 255 is subtracted: a distance of
            // 255 becomes 254, 0, 0, and the largest is 255 + 65,535 = 65,790.
            out.push_back(254);
            PutLe16(&out, delta - 255);
        } else {
            out.push_back(255);
            PutLe32(&out, delta);
        }
    }
    return out;
}

// Map 500 is bit 4 of byte 62, as 62 * 8 + 4 = 500. mapId must lie within the mask, for nothing is
// checked here.
bool IsBitSet(const uint8_t mask[], uint32_t mapId) {
    return (mask[mapId / 8] >> (mapId & 7)) & 1;
}

MissionCliManifest* Manifest() {
    return IMissionCliGetContext()->manifest;
}

// Records of one id the server received, in order.
std::vector<std::vector<uint8_t>> OfId(const std::vector<std::vector<uint8_t>>& records, uint32_t id) {
    std::vector<std::vector<uint8_t>> of;
    for (const auto& record : records) {
        if (ByteLoadLe32(record.data()) == id)
            of.push_back(record);
    }
    return of;
}

// The first skill with an icon file.
uint32_t SkillIconFile() {
    // Returns 0 when no skill has an icon file; the caller must rule that out before using the
    // result as a file id.
    for (uint32_t skill = 0; skill < SKILLS; ++skill) {
        if (ConstSkillGet(skill)->iconFileId)
            return ConstSkillGet(skill)->iconFileId;
    }
    return 0;
}

// File-id lists ------------------------------------------------------------------

TEST(MissionCliFileIds, ListsDecodeEveryDeltaForm) {
    struct Case {
        const char* title;
        std::vector<uint8_t> bytes;
        bool valid;
        std::vector<uint32_t> ids;
    };
    // The bytes are count, first id, then deltas. In the fourth case 3, 0 is the count and 10, 0,
    // 0, 0 the first id; then 0 adds 1 to give 11, and 253 adds 254 to give 265.
    const Case kCases[] = {
        {"no bytes: an empty list", {}, true, {}},
        {"a count of 0: an empty list, whatever follows", {0, 0, 9, 9}, true, {}},
        {"count 1 and no deltas: one id", {1, 0, 0x78, 0x56, 0x34, 0x12}, true, {0x12345678}},
        {"0 adds 1, 253 adds 254", {3, 0, 10, 0, 0, 0, 0, 253}, true, {10, 11, 265}},
        {"254 with a u16 of 0 adds 255", {2, 0, 10, 0, 0, 0, 254, 0, 0}, true, {10, 265}},
        {"254 with a u16 adds it and 255", {2, 0, 1, 0, 0, 0, 254, 0xFF, 0xFF}, true, {1, 1 + 255 + 0xFFFF}},
        {"255 with a u32 adds it", {2, 0, 1, 0, 0, 0, 255, 0, 0, 0, 0x80}, true, {1, 0x80000001}},
        {"255 with 0 repeats the id", {2, 0, 5, 0, 0, 0, 255, 0, 0, 0, 0}, true, {5, 5}},
        {"a sum past 32 bits wraps", {2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}, true, {0xFFFFFFFF, 0}},
        {"a single byte", {1}, false, {}},
        {"a count without its first id", {1, 0, 1, 2, 3}, false, {}},
        {"254 without its u16", {2, 0, 1, 0, 0, 0, 254, 1}, false, {}},
        {"255 without its u32", {2, 0, 1, 0, 0, 0, 255, 1, 2, 3}, false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TArray<uint32_t> ids;
        // The decoder appends, so this entry must survive. In the failing cases it must also be
        // the only one: with 254 and half a u16, the first id was readable, yet nothing of that
        // list may remain.
        ids.Add(77); // what the list had before stays
        EXPECT_EQ(c.valid, IMissionCliDecodeFileIds(c.bytes.data(), (uint32_t)c.bytes.size(), &ids));
        std::vector<uint32_t> expected = {77};
        expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(expected, std::vector<uint32_t>(ids.begin(), ids.end()));
    }
}

// The connection tests build their manifests with EncodeList, so it is checked against the decoder
// first.
TEST(MissionCliFileIds, TheTestsEncoderRoundTrips) {
    // The distances reach each form at its edges: 1 and 254 as one byte, 255 and 65,790 with a
    // u16, and 69,487 and the last one with a u32.
    const std::vector<uint32_t> ids = {3, 4, 258, 513, 70000, 70000 + 255 + 0xFFFF, 0x90000000};
    const std::vector<uint8_t> bytes = EncodeList(ids);
    TArray<uint32_t> decoded;
    ASSERT_TRUE(IMissionCliDecodeFileIds(bytes.data(), (uint32_t)bytes.size(), &decoded));
    EXPECT_EQ(ids, std::vector<uint32_t>(decoded.begin(), decoded.end()));
}

// The manifest cache file ---------------------------------------------------------

constexpr uint64_t kNow = 0x01DC000012345678ull;

// Sets the first and the last version and mask bits for the first and last map, so a table cut
// short or shifted by one entry would show.
MissionCliManifestCache SampleCache() {
    MissionCliManifestCache cache = {};
    // Slightly older than kNow, well inside the lifetime of the mask, so that parsing at kNow
    // keeps it.
    cache.createdAt = kNow - 1000;
    cache.versions[0] = 1;
    cache.versions[500] = 0xA0B0C0D0;
    cache.versions[MISSIONS - 1] = 9;
    cache.knownMask[0] = 0x01;
    cache.knownMask[62] = 0x10;  // map 500
    cache.knownMask[109] = 0x10; // map 876
    return cache;
}

std::vector<uint8_t> Serialize(const MissionCliManifestCache& cache) {
    TArray<uint8_t> bytes;
    IMissionCliSerializeManifestCache(cache, &bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The container's header, then the three chunks {id, bytes, data} in order.
TEST(MissionCliManifestCache, TheFileHoldsTheThreeChunksAndReadsBack) {
    const MissionCliManifestCache cache = SampleCache();
    // Five bytes of container header, then the chunks. The first holds the 64-bit creation time,
    // low half first, and the number of maps: 4 + 4 + 4 = 12 bytes.
    std::vector<uint8_t> expected = {'f', 'f', 'b', 'q', 4};
    PutLe32(&expected, 0);
    PutLe32(&expected, 12);
    PutLe32(&expected, (uint32_t)cache.createdAt);
    PutLe32(&expected, (uint32_t)(cache.createdAt >> 32));
    PutLe32(&expected, 877);
    PutLe32(&expected, 1);
    // 877 maps need 110 bytes of bits; 112 is that rounded up to whole 32-bit words. The versions
    // below take 877 * 4 = 3,508 bytes.
    PutLe32(&expected, 112);
    expected.insert(expected.end(), cache.knownMask, cache.knownMask + 112);
    PutLe32(&expected, 2);
    PutLe32(&expected, 3508);
    for (const uint32_t version : cache.versions)
        PutLe32(&expected, version);
    const std::vector<uint8_t> bytes = Serialize(cache);
    EXPECT_EQ(expected, bytes);

    // Left uninitialised, since the parser has to set every field itself. The cache flags are not
    // in the file; they describe the copy in memory.
    MissionCliManifestCache read;
    IMissionCliParseManifestCache(bytes.data(), (uint32_t)bytes.size(), kNow, &read);
    EXPECT_EQ((uint32_t)MANIFEST_CACHE_LOADED, read.cacheFlags) << "clean";
    EXPECT_EQ(cache.createdAt, read.createdAt);
    EXPECT_EQ(0, memcmp(cache.versions, read.versions, sizeof(cache.versions)));
    EXPECT_EQ(0, memcmp(cache.knownMask, read.knownMask, sizeof(cache.knownMask)));
}

// Only the mask ages. The versions stay useful, because the server's list of versions can mark the
// maps again without a download.
TEST(MissionCliManifestCache, AMaskOlderThanADayIsForgottenAndTheVersionsKept) {
    struct Case {
        uint64_t createdAt;
        bool keepsMask;
    };
    // The age may equal the lifetime but not pass it by one tick. A creation time ahead of the
    // clock gives no usable age, so that mask is dropped too.
    const Case kCases[] = {
        {kNow - MANIFEST_CACHE_MASK_LIFETIME, true},
        {kNow - MANIFEST_CACHE_MASK_LIFETIME - 1, false},
        {kNow, true},
        {kNow + 1, false}, // written in the future
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.createdAt);
        MissionCliManifestCache cache = SampleCache();
        cache.createdAt = c.createdAt;
        const std::vector<uint8_t> bytes = Serialize(cache);
        MissionCliManifestCache read;
        IMissionCliParseManifestCache(bytes.data(), (uint32_t)bytes.size(), kNow, &read);
        EXPECT_EQ(0xA0B0C0D0u, read.versions[500]);
        EXPECT_EQ(c.keepsMask, IsBitSet(read.knownMask, 500));
        // When the mask is dropped its creation time restarts at kNow, so marks made from now on
        // get a full lifetime. The cache is then dirty, as it no longer matches the file.
        EXPECT_EQ(c.keepsMask ? c.createdAt : kNow, read.createdAt);
        EXPECT_EQ(c.keepsMask ? (uint32_t)MANIFEST_CACHE_LOADED
                              : MANIFEST_CACHE_LOADED | MANIFEST_CACHE_DIRTY,
                  read.cacheFlags);
    }
}

TEST(MissionCliManifestCache, AnythingButTheLayoutGivesAnEmptyDirtyCache) {
    // The file has 5 bytes of container header and a chunk id of 4, which puts the header chunk's
    // size at 9. Its 12 bytes of data run from 13 to 24, with the map count in the last four.
    const std::vector<uint8_t> good = Serialize(SampleCache());
    // Offsets: the header chunk's size at 9, its map count at 21, the mask
    // chunk at 25 (its size at 29), the versions chunk at 145.
    const auto with = [&good](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        const char* title;
        std::vector<uint8_t> bytes;
    };
    const Case kCases[] = {
        {"no file", {}},
        {"another container type", with(4, 3)},
        {"no container", with(0, 'F')},
        {"a header chunk of 13 bytes", with(9, 13)},
        {"876 maps", with(21, 0x6C)},
        {"no mask chunk", with(25, 7)},
        {"a mask of 111 bytes", with(29, 111)},
        {"cut in the versions", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"the versions chunk missing", std::vector<uint8_t>(good.begin(), good.begin() + 145)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        MissionCliManifestCache read;
        // Fills the target with a pattern, so any byte the parser leaves alone shows in the
        // comparison of the whole struct.
        MemSet(&read, 0x5A, sizeof(read));
        IMissionCliParseManifestCache(c.bytes.empty() ? nullptr : c.bytes.data(), (uint32_t)c.bytes.size(),
                                      kNow, &read);
        // Nothing is kept from a bad file, not even chunks that came before the fault. Here
        // createdAt is 0, unlike the case of an aged mask, where it becomes the current time.
        MissionCliManifestCache empty = {};
        empty.cacheFlags = MANIFEST_CACHE_LOADED | MANIFEST_CACHE_DIRTY;
        EXPECT_EQ(0, memcmp(&empty, &read, sizeof(read)));
    }
}

// Over the game connection -------------------------------------------------------------

const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_MANIFEST_SKILL_FILES, 0},
    {UI_MSG_OBSERVE_LIST_CHANGED, 0},
};

// Adds to the game fixture an archive of its own, where the cache file is written, and a download
// client under the test's control. A test decides when files have arrived by calling
// FinishDownloads.
class MissionCliManifestTest : public CTestGameFixture {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("missionmanifest");
        // A failure here ends SetUp and skips the test's body, but TearDown still runs, which is
        // why it checks m_archive before closing it.
        ASSERT_NE(nullptr, m_archive);
        OpenGame(kBroadcasts, TestGameClock::CONTEXT);
        // The skill files' payload points at the ids: keep the ids.
        m_spy->CopyWith(UI_MSG_MANIFEST_SKILL_FILES, [](const void* msg) {
            const MissionUiSkillFiles& files = *static_cast<const MissionUiSkillFiles*>(msg);
            std::vector<uint8_t> words;
            for (uint32_t i = 0; i < files.count; ++i)
                PutLe32(&words, files.fileIds[i]);
            return words;
        });
        // The service talks to this client from here on, and m_client is the test's view of it:
        // queued holds the requests with their ids and flags, and cancels counts how often
        // downloads were stopped.
        m_client = new CTestDownloadClient;
        IDownloadSetClient(m_client);
        // Loading progress is shared state and would carry over from an earlier test. TearDown
        // resets it again for the next one.
        DownloadTrackReset();
    }
    void TearDown() override {
        // The client is taken away from the service first and the archive closed only after the
        // game, which may still save its cache there.
        IDownloadSetClient(nullptr);
        DownloadTrackReset();
        CloseGame();
        if (m_archive)
            FileCloseArchive(m_archive);
        ExeTeardown();
    }

    // Sets two different things: map is the kind of place, such as an outpost or a game map, and
    // mapId the number of the map itself. The handlers' choices below depend on the kind.
    static void SetMap(uint32_t map, uint32_t mapId) {
        IMissionCliSetMap(map);
        IMissionCliGetContext()->mapId = mapId;
    }

    // Both phases, in pieces of at most 1,024 bytes, then the completion.
    static void SendManifest(CTestGameSession& session, uint32_t type, uint32_t mapId, uint32_t version,
                             const std::vector<uint32_t>& files,
                             const std::vector<uint32_t>& composites = {}) {
        // The order is fixed by the protocol: phase 0 carries the composites and phase 1 the
        // files, though the arguments come the other way round.
        const std::vector<uint8_t> phases[2] = {EncodeList(composites), EncodeList(files)};
        for (uint32_t phase = 0; phase < 2; ++phase) {
            // A phase is opened even when its list is empty. It then gets no data records, and the
            // client reads zero bytes as an empty list.
            session.Push(MissionMsgValue{MISSION_MSG_MANIFEST_PHASE, phase});
            for (size_t at = 0; at < phases[phase].size(); at += MISSION_MANIFEST_DATA_BYTES) {
                // Zeroed for each piece, so that the unused tail of a short last piece carries
                // nothing. A list of 2,500 bytes goes out as pieces of 1,024, 1,024 and 452.
                MissionMsgManifestData data = {MISSION_MSG_MANIFEST_DATA, 0, {}};
                data.bytes =
                    (uint32_t)std::min<size_t>(MISSION_MANIFEST_DATA_BYTES, phases[phase].size() - at);
                memcpy(data.data, phases[phase].data() + at, data.bytes);
                session.Push(data);
            }
        }
        // Only now does the client learn the type, map and version; the phases before it are bare
        // bytes.
        session.Push(MissionMsgManifestComplete{MISSION_MSG_MANIFEST_COMPLETE, type, mapId, version});
    }

    // The download's files arrive: the client goes idle and the waits end.
    void FinishDownloads() {
        m_client->idle = true;
        IDownloadStep();
    }

    std::vector<uint8_t> StoredCache() const {
        // A missing stream gives an empty vector, which the tests read as never saved. A saved
        // cache is never empty, as it has at least its container header.
        std::string content;
        if (!TestReadArchiveStream(m_archive, MANIFEST_CACHE_FILE_ID, 0, &content))
            return {};
        return std::vector<uint8_t>(content.begin(), content.end());
    }

    HArchive m_archive = nullptr;
    CTestDownloadClient* m_client = nullptr;
};

// The mask message as the client should send it: every mask byte goes out, whatever the number of
// maps marked.
MissionMsgManifestMask MaskRecord(const uint8_t mask[]) {
    MissionMsgManifestMask record = {MISSION_MSG_MANIFEST_MASK, MISSION_MANIFEST_MASK_BYTES, {}};
    memcpy(record.mask, mask, MISSION_MANIFEST_MASK_BYTES);
    return record;
}

// A map's manifest (type 3): its files and the composites' missing parts are
// queued with flags 9; when they are in, the map is known, the cache is on
// disk and the server hears the mask.
TEST_F(MissionCliManifestTest, AFinishedMapManifestMarksTheMapAndSendsTheMask) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    SetMap(MISSION_MAP_OUTPOST, 4);
    // Drops the calls recorded so far, so the comparison below sees only what the manifest caused.
    CTestWorld::Get().TakeCalls();
    // Composite 0x9001 lacks two files; 0x9002 is given none, so it is asked for but adds nothing
    // to the download.
    CTestWorld::Get().SetCompositeMissingFiles(0x9001, {600, 601});

    SendManifest(session, MANIFEST_TYPE_MAP, 42, 0x77, {100, 101, 400}, {0x9001, 0x9002});
    IDownloadStep();
    ASSERT_EQ(1u, m_client->queued.size());
    // The manifest's own files come first and the composites' missing parts after them, although
    // the composites were sent first. Everything goes out as one request.
    EXPECT_EQ((std::vector<uint32_t>{100, 101, 400, 600, 601}), m_client->queued[0].ids);
    EXPECT_EQ(9u, m_client->queued[0].flags);
    const std::vector<TestAgentCall> calls = {{"CompositeRequestFiles", 0, {0x9001, 0x9002}}};
    EXPECT_EQ(calls, CTestWorld::Get().TakeCalls()) << "no item composites for a map manifest";
    EXPECT_EQ(MANIFEST_TYPE_MAP, Manifest()->manifestType);
    EXPECT_EQ(0u, Manifest()->phaseBuffers[0].AllocCount() + Manifest()->phaseBuffers[1].AllocCount())
        << "both phases freed";
    // The files are queued but not in. Telling the server of the map already would claim files the
    // client does not have.
    EXPECT_TRUE(OfId(session.TakeReceived(), MISSION_MSG_MANIFEST_MASK).empty());

    FinishDownloads();
    // MANIFEST_TYPES and MISSIONS lie one past the valid values and mean that no manifest is
    // running.
    EXPECT_EQ(MANIFEST_TYPES, Manifest()->manifestType);
    EXPECT_EQ(MISSIONS, Manifest()->manifestMapId);
    uint8_t mask[MISSION_MANIFEST_MASK_BYTES] = {};
    // Map 42 is bit 2 of byte 5, so that byte is 0x04. The map marked is the one the manifest
    // names, not map 4, where the player is.
    mask[42 / 8] = 1 << (42 & 7);
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{Bytes(MaskRecord(mask))}),
              OfId(session.TakeReceived(), MISSION_MSG_MANIFEST_MASK));
    const MissionCliManifestCache& cache = Manifest()->cache;
    EXPECT_TRUE(IsBitSet(cache.knownMask, 42));
    EXPECT_EQ(0x77u, cache.versions[42]);
    // The file must match the cache in memory byte for byte, so it was saved after the map was
    // marked and its version set.
    EXPECT_EQ(Serialize(cache), StoredCache()) << "saved";
    EXPECT_TRUE(session.IsConnected());
}

// A type-0 manifest on an outpost asks for the item composites' files
// first; its end sends 134 and marks nothing.
TEST_F(MissionCliManifestTest, AnOutpostsGameManifestAsksTheItemCompositesFirst) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    SetMap(MISSION_MAP_OUTPOST, 4);
    CTestWorld::Get().TakeCalls();
    // Key 0 stands in the fake world for the item composites, which are asked for as a group and
    // not by id.
    CTestWorld::Get().SetCompositeMissingFiles(0, {900});

    SendManifest(session, MANIFEST_TYPE_GAME, 4, 2, {10}, {0x9001});
    IDownloadStep();
    // The order matters: the item composites come first, then the composites the manifest names.
    // In an outpost the map manifest of the test above makes only the second call.
    const std::vector<TestAgentCall> calls = {{"CompositeRequestManifest", 0, {}},
                                              {"CompositeRequestFiles", 0, {0x9001}}};
    EXPECT_EQ(calls, CTestWorld::Get().TakeCalls());
    ASSERT_EQ(1u, m_client->queued.size());
    EXPECT_EQ((std::vector<uint32_t>{10, 900}), m_client->queued[0].ids);
    EXPECT_EQ(3u, m_client->queued[0].flags);

    FinishDownloads();
    // All that the server received is compared, so this also shows that no mask was sent along.
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{Bytes(MissionMsgEmpty{MISSION_MSG_MANIFEST_DONE})}),
              session.TakeReceived());
    // In an outpost a type-0 manifest leaves the map unmarked, while the same type in a game map
    // marks it, as the next test shows.
    EXPECT_FALSE(IsBitSet(Manifest()->cache.knownMask, 4));
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
}

// In a game map a finished type-0 download marks the map, reports the skill
// files it brought and sends 134.
TEST_F(MissionCliManifestTest, AGameMapsManifestReportsItsSkillFiles) {
    // The report names only files that belong to skills, so the id comes from the real skill
    // table. Without one the test would prove nothing, hence the assertion that follows.
    const uint32_t skillFile = SkillIconFile();
    ASSERT_NE(0u, skillFile);
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    SetMap(MISSION_MAP_GAME, 7);

    // File 3 travels in the same manifest but is absent from the report below: the skill files are
    // picked out of the list.
    SendManifest(session, MANIFEST_TYPE_GAME, 7, 5, {3, skillFile});
    IDownloadStep();
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take()) << "not before the files are in";
    FinishDownloads();
    const std::vector<TestBroadcast> reported = {
        {UI_MSG_MANIFEST_SKILL_FILES, TestBroadcastWords({skillFile})}};
    EXPECT_EQ(reported, m_spy->Take());
    // The ids are let go once reported, so a later download cannot announce them a second time.
    EXPECT_EQ(0u, Manifest()->reportIds.Count());
    EXPECT_TRUE(IsBitSet(Manifest()->cache.knownMask, 7));
    EXPECT_EQ(5u, Manifest()->cache.versions[7]);
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{Bytes(MissionMsgEmpty{MISSION_MSG_MANIFEST_DONE})}),
              session.TakeReceived());
    EXPECT_FALSE(StoredCache().empty()) << "saved";
}

// Which manifest wins while another downloads: a type-3 manifest waits out
// a loading screen, a higher rank cancels, a lower one is dropped, an equal
// one goes on beside it.
TEST_F(MissionCliManifestTest, RanksDecideWhichDownloadGoesOn) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    SetMap(MISSION_MAP_GAME, 7);

    // Unfinished loading progress stands for the loading screen. It is reset further down, after
    // the type-0 manifest has shown that it is not held back.
    DownloadTrackSetProgress(0, 1);
    SendManifest(session, MANIFEST_TYPE_MAP, 9, 1, {50});
    IDownloadStep();
    EXPECT_TRUE(m_client->queued.empty()) << "dropped under the loading screen";
    // A dropped manifest must leave the client as if none had come. A type or buffer left behind
    // would stand in the way of the next one.
    EXPECT_EQ(MANIFEST_TYPES, Manifest()->manifestType);
    EXPECT_EQ(0u, Manifest()->phaseBuffers[1].AllocCount()) << "the dropped manifest's phases are freed";
    SendManifest(session, MANIFEST_TYPE_GAME, 9, 1, {60});
    IDownloadStep();
    ASSERT_EQ(1u, m_client->queued.size()) << "a type without flag 8 is not";
    DownloadTrackReset();
    FinishDownloads();
    EXPECT_EQ(1u, OfId(session.TakeReceived(), MISSION_MSG_MANIFEST_DONE).size());

    // This download is left running, so each manifest that follows meets one in progress.
    SendManifest(session, MANIFEST_TYPE_URGENT, 7, 1, {10});
    IDownloadStep();
    ASSERT_EQ(2u, m_client->queued.size());
    EXPECT_EQ(17u, m_client->queued[1].flags);

    SendManifest(session, MANIFEST_TYPE_MAP, 8, 1, {20});
    IDownloadStep();
    // The new manifest ranks lower, so it is dropped: the queue has not grown, and the running
    // type is still the urgent one.
    EXPECT_EQ(2u, m_client->queued.size()) << "type 3 never cancels";
    EXPECT_EQ(MANIFEST_TYPE_URGENT, Manifest()->manifestType);
    EXPECT_EQ(0u, Manifest()->phaseBuffers[1].AllocCount());

    SendManifest(session, MANIFEST_TYPE_GAME, 7, 2, {30});
    IDownloadStep();
    // The higher rank stops the running download and takes its place, so type and version below
    // are those of the new manifest.
    EXPECT_EQ(1u, m_client->cancels) << "type 0 cancels type 1";
    ASSERT_EQ(3u, m_client->queued.size());
    EXPECT_EQ((std::vector<uint32_t>{30}), m_client->queued[2].ids);
    EXPECT_EQ(MANIFEST_TYPE_GAME, Manifest()->manifestType);
    EXPECT_EQ(2u, Manifest()->manifestVersion);

    SendManifest(session, MANIFEST_TYPE_BACKGROUND, 7, 3, {40});
    IDownloadStep();
    // The count of cancels stays at 1 while the queue grows to four: the background files are
    // added beside the running download.
    EXPECT_EQ(1u, m_client->cancels) << "equal ranks go on";
    ASSERT_EQ(4u, m_client->queued.size());
    EXPECT_EQ(1u, m_client->queued[3].flags);
    EXPECT_TRUE(session.IsConnected());
}

// 414 marks the maps whose version the cache holds and queues the others;
// each next step asks for one of them, then the mask goes out.
TEST_F(MissionCliManifestTest, VersionsQueueTheMapsTheCacheLacks) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    SetMap(MISSION_MAP_OUTPOST, 4);
    // The cache is filled by hand and flagged as loaded, so the handler works with these versions
    // and does not read the file first.
    MissionCliManifestCache& cache = Manifest()->cache;
    cache = {};
    cache.versions[5] = 7;
    cache.versions[6] = 1;
    cache.createdAt = TimeGetFileTime();
    cache.cacheFlags = MANIFEST_CACHE_LOADED;

    // Map 5 matches at version 7. Map 6 has 1 where the server has 2, so it is queued. Map 800 has
    // 0 on both sides and counts as known.
    MissionMsgManifestVersions versions = {MISSION_MSG_MANIFEST_VERSIONS, 3, {{5, 7}, {6, 2}, {800, 0}}};
    session.Push(versions);
    EXPECT_TRUE(IsBitSet(cache.knownMask, 5));
    EXPECT_FALSE(IsBitSet(cache.knownMask, 6));
    EXPECT_TRUE(IsBitSet(cache.knownMask, 800)) << "a version of 0 matches a map never fetched";
    EXPECT_FALSE(StoredCache().empty()) << "saved";
    // The handler takes the first step itself, so map 6 is asked for at once, without waiting for
    // message 397.
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{Bytes(MissionMsgValue{MISSION_MSG_REQUEST_MANIFEST, 6})}),
              session.TakeReceived());

    // 397 in an outpost takes the next step; an observer's client does not.
    Manifest()->mapQueue.Push(9);
    // For an observer the step is not taken at all, so map 9 stays in the queue and can be asked
    // for once the flag is cleared.
    IMissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
    session.Push(MissionMsgEmpty{MISSION_MSG_RECONNECT_POINT});
    EXPECT_TRUE(OfId(session.TakeReceived(), MISSION_MSG_REQUEST_MANIFEST).empty());
    IMissionCliGetContext()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
    session.Push(MissionMsgEmpty{MISSION_MSG_RECONNECT_POINT});
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{Bytes(MissionMsgValue{MISSION_MSG_REQUEST_MANIFEST, 9})}),
              OfId(session.TakeReceived(), MISSION_MSG_REQUEST_MANIFEST));
    // The queue is empty now, so the step sends the mask instead of a request. Maps 5 and 800 are
    // in it; 6 and 9 are not, as their files never came.
    session.Push(MissionMsgEmpty{MISSION_MSG_RECONNECT_POINT});
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{Bytes(MaskRecord(cache.knownMask))}),
              OfId(session.TakeReceived(), MISSION_MSG_MANIFEST_MASK));
    // In a game map 397 asks for nothing.
    SetMap(MISSION_MAP_GAME, 4);
    session.Push(MissionMsgEmpty{MISSION_MSG_RECONNECT_POINT});
    EXPECT_TRUE(OfId(session.TakeReceived(), MISSION_MSG_MANIFEST_MASK).empty());
}

// A language change empties the mask and saves it; the server hears of it
// only while connected, and a language past 10 changes nothing.
TEST_F(MissionCliManifestTest, ALanguageChangeEmptiesTheMask) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    MissionCliManifestCache& cache = Manifest()->cache;
    // Sets up a loaded, clean cache with marks in it, so that any saving seen later comes from the
    // language change.
    const auto fill = [&cache] {
        cache = {};
        cache.versions[3] = 4;
        cache.knownMask[0] = 0xFF;
        cache.cacheFlags = MANIFEST_CACHE_LOADED;
    };
    fill();
    // 11 is the first value past the range and 0xFFFFFFFF the largest possible. Neither may touch
    // the mask or cause the file to be written.
    MissionCliSetAudioLanguage(11);
    MissionCliSetTextLanguage(0xFFFFFFFF);
    EXPECT_EQ(0xFFu, cache.knownMask[0]);
    EXPECT_TRUE(StoredCache().empty());

    TimeAdvance(5000);
    MissionCliSetAudioLanguage(2);
    EXPECT_EQ(0u, cache.knownMask[0]);
    // The versions stay while the marks go: which files a map needs depends on the language, so
    // every map has to be confirmed again.
    EXPECT_EQ(4u, cache.versions[3]);
    // The emptied mask starts a new lifetime at the moment of the change.
    EXPECT_EQ(TimeGetFileTime(), cache.createdAt);
    EXPECT_EQ((uint32_t)MANIFEST_CACHE_LOADED, cache.cacheFlags) << "saved";
    EXPECT_EQ(Serialize(cache), StoredCache());
    EXPECT_TRUE(session.TakeReceived().empty()) << "offline: nothing is sent";

    // An open session is not enough: the language is sent only when the mission client itself
    // counts as connected, and this sets that.
    IMissionCliSetConnected(true);
    fill();
    // 10 is the last language accepted and 0 the first, and each setter has its own message. The
    // server gets them in the order of the calls.
    MissionCliSetTextLanguage(10);
    MissionCliSetAudioLanguage(0);
    EXPECT_EQ(0u, cache.knownMask[0]);
    const std::vector<std::vector<uint8_t>> sent = {Bytes(MissionMsgValue{MISSION_MSG_TEXT_LANGUAGE, 10}),
                                                    Bytes(MissionMsgValue{MISSION_MSG_AUDIO_LANGUAGE, 0})};
    EXPECT_EQ(sent, session.TakeReceived());
}

// The map change stops a running download, saves the cache and forgets it
// in memory; the next use reads it back from the file.
TEST_F(MissionCliManifestTest, TheMapChangeSavesThenClearsTheCache) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    SetMap(MISSION_MAP_GAME, 7);
    SendManifest(session, MANIFEST_TYPE_URGENT, 7, 1, {10});
    IDownloadStep();
    // A reference into the client's own state: the cache is cleared and reloaded in place, so the
    // checks below see each change.
    MissionCliManifestCache& cache = Manifest()->cache;
    cache.versions[12] = 3;
    cache.knownMask[1] = 0x10;
    cache.createdAt = TimeGetFileTime();
    // Marked dirty by hand, as the changes above were made behind the client's back; the flag says
    // there is something to save.
    cache.cacheFlags = MANIFEST_CACHE_LOADED | MANIFEST_CACHE_DIRTY;
    // A copy by value, because the map change wipes the original and the mask must still be
    // compared after the reload.
    const MissionCliManifestCache before = cache;

    IMissionCliManifestMapChange();
    EXPECT_EQ(1u, m_client->cancels);
    EXPECT_EQ(MANIFEST_TYPES, Manifest()->manifestType);
    EXPECT_EQ(MISSIONS, Manifest()->manifestMapId);
    EXPECT_EQ(0u, Manifest()->manifestVersion);
    MissionCliManifestCache cleared = {};
    // With the loaded flag gone, the next use of the cache reads the file. Without that step the
    // zeros in memory would pass for the real contents.
    cleared.cacheFlags = MANIFEST_CACHE_DIRTY;
    EXPECT_EQ(0, memcmp(&cleared, &cache, sizeof(cache)));
    // The client goes idle after the cancel. Had the old wait survived, it would now report the
    // manifest as done for a map already left.
    FinishDownloads();
    EXPECT_TRUE(session.TakeReceived().empty()) << "the cancelled download's wait is gone";

    // The next step reads the file: the mask saved before the change.
    SetMap(MISSION_MAP_OUTPOST, 4);
    // No map is queued, so the step sends the mask, and for that it has to load the cache first.
    // The version of map 12 comes back with it.
    IMissionCliManifestNextStep();
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{Bytes(MaskRecord(before.knownMask))}),
              session.TakeReceived());
    EXPECT_EQ(3u, cache.versions[12]);
    EXPECT_EQ((uint32_t)MANIFEST_CACHE_LOADED, cache.cacheFlags);
}

// Values the client cannot hold close the connection with one line and
// change nothing.
TEST_F(MissionCliManifestTest, ImpossibleManifestsAreRefused) {
    // Carries a single byte, so together with a phase already filled to its limit it goes exactly
    // one byte over.
    MissionMsgManifestData data = {MISSION_MSG_MANIFEST_DATA, 1, {7}};
    // The first entry is valid and only the second is out of range. As the state must not change,
    // the whole message has to be checked before its first entry is used.
    MissionMsgManifestVersions versions = {MISSION_MSG_MANIFEST_VERSIONS, 2, {{3, 1}, {MISSIONS, 1}}};
    // Describes the state to set up and the record to send. phaseBytes is used only when a phase
    // is opened.
    struct Case {
        const char* line;
        uint32_t map;
        uint32_t phase; // opened first, MANIFEST_PHASE_NONE for none
        std::vector<uint8_t> phaseBytes;
        std::vector<uint8_t> record;
    };
    // Most checks on the completion need no data; the two on decoding need a phase with a broken
    // list. {1, 0, 1} has a count but no whole first id, and {9} not even a whole count.
    const Case kCases[] = {
        {"message 407 refused: Invalid manifest phase",
         MISSION_MAP_GAME,
         MANIFEST_PHASE_NONE,
         {},
         Bytes(MissionMsgValue{MISSION_MSG_MANIFEST_PHASE, 2})},
        {"message 405 refused: context->download.phase != MANIFEST_PHASE_NONE",
         MISSION_MAP_GAME,
         MANIFEST_PHASE_NONE,
         {},
         Bytes(data)},
        {"message 405 refused: a manifest phase within its limit", MISSION_MAP_GAME, MANIFEST_PHASE_FILES,
         std::vector<uint8_t>(MANIFEST_PHASE_BYTES_MAX, 0), Bytes(data)},
        {"message 406 refused: context->map != MISSION_MAPS",
         MISSION_MAPS,
         MANIFEST_PHASE_NONE,
         {},
         Bytes(MissionMsgManifestComplete{MISSION_MSG_MANIFEST_COMPLETE, 1, 3, 1})},
        {"message 406 refused: type < MANIFEST_TYPES",
         MISSION_MAP_GAME,
         MANIFEST_PHASE_NONE,
         {},
         Bytes(MissionMsgManifestComplete{MISSION_MSG_MANIFEST_COMPLETE, 4, 3, 1})},
        {"message 406 refused: mission < MISSIONS",
         MISSION_MAP_OUTPOST,
         MANIFEST_PHASE_NONE,
         {},
         Bytes(MissionMsgManifestComplete{MISSION_MSG_MANIFEST_COMPLETE, 3, MISSIONS, 1})},
        {"message 406 refused: mission < MISSIONS",
         MISSION_MAP_GAME,
         MANIFEST_PHASE_NONE,
         {},
         Bytes(MissionMsgManifestComplete{MISSION_MSG_MANIFEST_COMPLETE, 0, 0xFFFF, 1})},
        {"message 406 refused: a file-id list that decodes",
         MISSION_MAP_GAME,
         MANIFEST_PHASE_FILES,
         {1, 0, 1},
         Bytes(MissionMsgManifestComplete{MISSION_MSG_MANIFEST_COMPLETE, 1, 3, 1})},
        {"message 406 refused: a file-id list that decodes",
         MISSION_MAP_GAME,
         MANIFEST_PHASE_COMPOSITES,
         {9},
         Bytes(MissionMsgManifestComplete{MISSION_MSG_MANIFEST_COMPLETE, 1, 3, 1})},
        {"message 414 refused: mission < MISSIONS",
         MISSION_MAP_OUTPOST,
         MANIFEST_PHASE_NONE,
         {},
         Bytes(versions)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        // A refusal closes the connection, so every case needs a session of its own.
        CTestGameSession session;
        ASSERT_TRUE(session.IsConnected());
        IMissionCliSetMap(c.map);
        MissionCliManifest* const manifest = Manifest();
        // The phase and its bytes are set directly, without messages, so the refused record is the
        // only one the client handles in this case.
        manifest->phase = c.phase;
        if (c.phase != MANIFEST_PHASE_NONE)
            manifest->phaseBuffers[c.phase].Assign(c.phaseBytes.data(), (uint32_t)c.phaseBytes.size());
        // Taken with the phase already open, so the refused message must leave even the collected
        // bytes as they were.
        const uint64_t before = IMissionCliGetStateDigest();
        CTestLogCapture log;
        session.Push((uint32_t)c.record.size(), c.record.data());
        ASSERT_TRUE(session.Run([&] { return session.IsClosed(); }));
        EXPECT_EQ(before, IMissionCliGetStateDigest());
        EXPECT_EQ(1u, log.CountLines("refused")) << log.Text();
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        EXPECT_TRUE(m_client->queued.empty());
        // The refusal leaves the buffers filled. They are emptied here, and the client's state is
        // reset, so that the next case does not start with this one's bytes.
        manifest->phaseBuffers[0].Clear();
        manifest->phaseBuffers[1].Clear();
        IMissionCliResetForTest();
    }
    // The queue of maps to ask for holds one request per map.
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    for (uint32_t i = 0; i + 1 < MANIFEST_QUEUE_MAX; ++i)
        Manifest()->mapQueue.Push(1);
    const uint64_t before = IMissionCliGetStateDigest();
    CTestLogCapture log;
    session.Push(versions);
    ASSERT_TRUE(session.Run([&] { return session.IsClosed(); }));
    EXPECT_EQ(before, IMissionCliGetStateDigest());
    EXPECT_EQ(1u, log.CountLines("message 414 refused")) << log.Text();
}

// Observable games ---------------------------------------------------------------------

MissionMsgObserveGameAdd GameRecord(uint32_t gameKey, uint32_t sideCount) {
    // Zeroed, so the sides past sideCount go out empty; the test of the list relies on that.
    MissionMsgObserveGameAdd record = {};
    record.id = MISSION_MSG_OBSERVE_GAME_ADD;
    record.gameKey = gameKey;
    record.value1 = 0xFFFF;
    record.value2 = 2;
    record.value3 = 3;
    record.value4 = 4;
    record.value5 = 0xFF;
    record.sideCount = sideCount;
    for (uint32_t side = 0; side < sideCount; ++side) {
        MissionMsgObserveSide& s = record.sides[side];
        s.sideValue = 10 + side;
        // The two sides have opposite low bits: 0x1 sets the first flag alone, while 0xFE leaves
        // it clear and sets the second along with bits the client must not mix in.
        s.sideFlags = side == 0 ? 0x1 : 0xFE;
        for (uint32_t i = 0; i < MISSION_OBSERVE_SIDE_VALUES; ++i)
            s.values[i] = 20 + i;
        s.value16 = 0xBEEF;
        s.value8 = 0xAB;
        // The second name is one character too long for the field, so StrCopy cuts it here, before
        // sending. The list test therefore expects it to end in u"al".
        StrCopy(s.name, side == 0 ? u"The Wardens" : u"A name of forty-seven characters, no more at all",
                MISSION_OBSERVE_NAME_CHARS);
    }
    return record;
}

TEST_F(MissionCliManifestTest, TheListArrivesGameByGameAndReplacesTheOldOne) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    session.Push(GameRecord(0x500, 2));
    session.Push(GameRecord(0x100, 1));
    session.Push(GameRecord(0x300, 0));
    // The games are gathered apart from the list in use, so a reader never sees half a list.
    EXPECT_EQ(0u, MissionCliGetObserveGameCount()) << "not before the list closes";
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    session.Push(MissionMsgEmpty{MISSION_MSG_OBSERVE_LIST_DONE});
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_OBSERVE_LIST_CHANGED, {}}}), m_spy->Take());

    ASSERT_EQ(3u, MissionCliGetObserveGameCount());
    // The keys were sent as 0x500, 0x100, 0x300. The index follows the order of arrival and not
    // the key, and one past the end gives null.
    EXPECT_EQ(0x500u, MissionCliGetObserveGame(0)->gameKey);
    EXPECT_EQ(0x100u, MissionCliGetObserveGame(1)->gameKey);
    EXPECT_EQ(0x300u, MissionCliGetObserveGame(2)->gameKey);
    EXPECT_EQ(nullptr, MissionCliGetObserveGame(3));
    const MissionCliObservableGame* const game = MissionCliFindObserveGame(0x500);
    // Both lookups must lead to the same object: the search by key finds the entry in the list,
    // not a copy.
    ASSERT_EQ(MissionCliGetObserveGame(0), game);
    EXPECT_EQ(nullptr, MissionCliFindObserveGame(0x200));
    EXPECT_EQ(0xFFFFu, game->value1);
    EXPECT_EQ(2u, game->value2);
    EXPECT_EQ(0xFFu, game->value5);
    EXPECT_EQ(2u, game->sideCount);
    const MissionCliObserveSide& first = game->sides[0];
    EXPECT_EQ(10u, first.sideValue);
    EXPECT_EQ(1u, first.sideFlag0);
    EXPECT_EQ(0u, first.sideFlag1);
    // The values count up from 20, so the fifth is 24. A shifted or shortened copy would show
    // here.
    EXPECT_EQ(24u, first.values[4]);
    EXPECT_EQ(0xBEEFu, first.value16);
    EXPECT_EQ(0xABu, first.value8);
    EXPECT_EQ(std::u16string(u"The Wardens"), first.sideName);
    EXPECT_EQ(0u, game->sides[1].sideFlag0);
    EXPECT_EQ(1u, game->sides[1].sideFlag1);
    EXPECT_EQ(std::u16string(u"A name of forty-seven characters, no more at al"), game->sides[1].sideName);
    // A side past the count is all zero.
    const MissionCliObservableGame* const single = MissionCliFindObserveGame(0x100);
    const MissionCliObserveSide zero = {};
    EXPECT_EQ(0, memcmp(&zero, &single->sides[1], sizeof(zero)));

    // Asking to watch one names it to the server.
    MissionCliObserveGame(0x100);
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{Bytes(MissionMsgValue{MISSION_MSG_OBSERVE_GAME, 0x100})}),
              session.TakeReceived());

    // A list closed without games empties it; so does the map change.
    session.Push(GameRecord(0x700, 0));
    session.Push(MissionMsgEmpty{MISSION_MSG_OBSERVE_LIST_DONE});
    EXPECT_EQ(1u, MissionCliGetObserveGameCount());
    EXPECT_EQ(nullptr, MissionCliFindObserveGame(0x500));
    session.Push(MissionMsgEmpty{MISSION_MSG_OBSERVE_LIST_DONE});
    EXPECT_EQ(0u, MissionCliGetObserveGameCount());
    EXPECT_EQ(nullptr, MissionCliFindObserveGame(0x700));
    // The reset falls between the game and the close, so the close finds nothing gathered and
    // publishes an empty list.
    session.Push(GameRecord(0x800, 0));
    MissionCliContextReset(IMissionCliGetContext());
    session.Push(MissionMsgEmpty{MISSION_MSG_OBSERVE_LIST_DONE});
    EXPECT_EQ(0u, MissionCliGetObserveGameCount()) << "the games being received went with the reset";
    EXPECT_TRUE(session.IsConnected());
}

TEST_F(MissionCliManifestTest, TheListIsAskedForAtMostEveryFifteenSeconds) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    const std::vector<std::vector<uint8_t>> request = {
        Bytes(MissionMsgEmpty{MISSION_MSG_REQUEST_OBSERVE_LIST})};
    const std::vector<TestBroadcast> announced = {{UI_MSG_OBSERVE_LIST_CHANGED, {}}};
    MissionCliRequestObserveList();
    // The clock still reads 0 here. The next request is held back all the same, so a time of 0 is
    // not mistaken for never having asked.
    EXPECT_EQ(request, session.TakeReceived()) << "a request at millisecond 0 counts";
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    // At 14,999 ms the client answers by itself with the announcement, even though no list has
    // arrived yet. One more millisecond makes it ask the server again.
    TimeAdvance(14999);
    MissionCliRequestObserveList();
    EXPECT_TRUE(session.TakeReceived().empty());
    EXPECT_EQ(announced, m_spy->Take());
    TimeAdvance(1);
    MissionCliRequestObserveList();
    EXPECT_EQ(request, session.TakeReceived());
    // The map change forgets the last request.
    MissionCliContextReset(IMissionCliGetContext());
    // The clock has not moved since the last request, so only the reset can have let this one
    // through.
    MissionCliRequestObserveList();
    EXPECT_EQ(request, session.TakeReceived());
}

TEST_F(MissionCliManifestTest, AListPastItsLimitIsRefused) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    // The games carry no sides and no list is closed, so the limit must hold for those still being
    // gathered. Exactly the limit is accepted and the next one refused.
    for (uint32_t i = 0; i < MISSION_OBSERVE_GAMES_MAX; ++i)
        session.Push(GameRecord(i, 0));
    EXPECT_TRUE(session.IsConnected());
    CTestLogCapture log;
    session.Push(GameRecord(MISSION_OBSERVE_GAMES_MAX, 0));
    ASSERT_TRUE(session.Run([&] { return session.IsClosed(); }));
    EXPECT_EQ(1u, log.CountLines("message 412 refused: a list of observable games within its limit"))
        << log.Text();
}

using MissionCliManifestDeathTest = MissionCliManifestTest;

// No list was received, so no key is known. The expected text is a regular expression, hence the
// escaped parentheses, and gtest runs suites named DeathTest ahead of the others.
TEST_F(MissionCliManifestDeathTest, WatchingAGameNotListedIsFatal) {
    EXPECT_DEATH(MissionCliObserveGame(0x42), "context->observeTable.Find\\(gameKey\\)");
}

} // namespace
