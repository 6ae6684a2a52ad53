// The mission client's record, its queries and tables, the reconnect record
// and the map-change reset.
#include <gtest/gtest.h>

#include "game/mission/missioncli.h"
#include "game/mission/missioncliint.h"
#include "game/mission/missioncliseam.h"

#include "game/const/constmission.h"

#include "tests/support/testarchive.h"
#include "tests/support/testgamefixture.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"

#include <string>
#include <vector>

namespace {

// Sixteen different bytes, none of them zero, so that a byte dropped, swapped or shifted on its
// way into the reconnect record shows up in the comparisons.
const uint8_t GUID[MISSION_GUID_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The first map of a region type, or MISSIONS.
uint32_t FindMap(uint32_t regionType, uint32_t flags = 0) {
    // Walks the map table from index 0 and stops at the first match. MISSIONS is one past the last
    // index, so a caller must compare the result with it before using it as a map.
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const ConstMissionClientData* const data = ConstMissionGetClientData(map);
        // The map must carry all the flags asked for, not just one of them. With the default of 0
        // the second test holds for any map, so the region type alone decides.
        if (data->regionType == regionType && (data->flags & flags) == flags)
            return map;
    }
    return MISSIONS;
}

// Gives a test an archive of its own, a game context and a clock that moves by TimeAdvance. SetUp
// opens the archive before the game and TearDown undoes the two in reverse. The helpers fill and
// read the mission client's record directly, so no connection to a server is made here.
class MissionCliTest : public CTestGameFixture {
protected:
    void SetUp() override {
        // The default archive is chosen outside any property context.
        m_archive = TestOpenFreshDefaultArchive("mission");
        // A failure here leaves SetUp before the game is opened and skips the test's body, but
        // gtest still runs TearDown, which is why the handle is checked there.
        ASSERT_NE(nullptr, m_archive);
        // The record's minutes follow the context's clock.
        OpenGame({}, TestGameClock::CONTEXT);
    }
    void TearDown() override {
        CloseGame();
        if (m_archive)
            FileCloseArchive(m_archive);
        ExeTeardown();
    }

    // Looks the record up anew at each call, so the answer follows the property context that is
    // current at that moment. A pointer kept from an earlier call stays with the old context.
    static MissionCliContext* Context() { return IMissionCliGetContext(); }

    // A game that may be returned to, as a connection would leave it.
    static void Connect() {
        // The numbers differ in width and digits so that each can be recognised in the packed
        // bytes. The invite id is set as well, although the record does not hold it: reading back
        // 0 then shows that it was left out.
        MissionCliContext* const context = Context();
        context->current.gameId = 0x11223344;
        context->current.mapId = 0x55;
        context->current.reconnectable = 1;
        context->current.serverAddress.family = NET_FAMILY_INET;
        context->current.serverAddress.port = 0x1A2B;
        context->current.serverAddress.address = 0x0100007F;
        context->current.gameToken = 0xCAFEBABE;
        context->current.guildInviteId = 0x77;
        context->current.requestFlag = 1;
        // Or-ed in, so other player flags stay. Without this flag MissionCliResetConnection runs
        // none of the reset steps.
        context->playerFlags |= PLAYER_FLAG_CONNECTED;
        MissionCliSetCharacterGuid(GUID);
    }

    static std::string StoredRecord() { return TestReadArchiveId(nullptr, MISSION_RECONNECT_FILE_ID); }
    static bool HasRecord() { return FileExistsId(nullptr, MISSION_RECONNECT_FILE_ID, 0); }

    HArchive m_archive = nullptr;
};

TEST_F(MissionCliTest, ANewRecordHasNoMapAndUnknownChapters) {
    const MissionCliContext* const context = Context();
    EXPECT_EQ(MISSION_MAPS, MissionCliGetMap());
    EXPECT_EQ(MISSIONS, MissionCliGetMapId());
    EXPECT_EQ(MISSIONS, MissionCliGetLastPlayedMapId());
    EXPECT_EQ(-1, MissionCliGetDistrict());
    // A region of 18 and a district of -1 are the readings without a map; the map-change reset has
    // to bring both back.
    EXPECT_EQ(18, MissionCliGetRegion());
    EXPECT_EQ(0u, MissionCliGetPlayerId());
    EXPECT_FALSE(MissionCliIsConnected());
    EXPECT_FALSE(MissionCliIsTransferPending());
    EXPECT_EQ(0xFFFFFFFFu, context->chapterMask1);
    EXPECT_EQ(0xFFFFFFFFu, context->chapterMask4);
    EXPECT_EQ(0, MissionCliGetCharacterName()[0]);
    // Each context has its own record.
    CTestPropScope other;
    // The new scope is current as soon as it is built, so the same query now reaches another
    // record. Entering the fixture's scope again must lead back to the first one, unchanged.
    EXPECT_NE(context, Context());
    m_scope->Enter();
    EXPECT_EQ(context, Context());
}

TEST_F(MissionCliTest, TheResetKeepsWhatOutlivesTheMap) {
    MissionCliContext* const context = Context();
    Connect();
    MissionCliSetAccountName(u"an account");
    MissionCliSetCharacterName(u"A Name Much Longer Than Allowed");
    // Nineteen characters are kept and the cut is not trimmed: "A Name Much Longer" is eighteen,
    // and the blank after it is the nineteenth.
    EXPECT_EQ(std::u16string(u"A Name Much Longer "), MissionCliGetCharacterName());
    context->chapterMask1 = 3;
    context->playerId = 7;
    context->lastPlayedMapId = 12;
    context->mapId = 12;
    context->map = MISSION_MAP_GAME;
    context->district = 2;
    context->region = 1;
    context->transferFlags = 0xFF;
    context->gameValue = 9;
    context->serverTimeOffset = 99;
    MissionCliContextReset(context);
    // The copy is taken after the first reset and compared byte by byte after the second. That
    // covers the pointers to the tables too, so a second reset that put a table at another address
    // would fail.
    const MissionCliContext kept = *context;
    MissionCliContextReset(context);
    EXPECT_EQ(0, MemCmp(&kept, context, sizeof(kept))); // twice is once
    EXPECT_EQ(0, MissionCliGetCharacterName()[0]);
    EXPECT_EQ(std::u16string(u"an account"), MissionCliGetAccountName());
    EXPECT_EQ(0, MemCmp(GUID, MissionCliGetCharacterGuid(), MISSION_GUID_BYTES));
    // From here on the checks split in two: the account name, GUID, chapter masks, player id, last
    // played map and current game survive, while the character name, map, flags, game value and
    // time offset go back to those of a new record.
    EXPECT_EQ(3u, context->chapterMask1);
    EXPECT_EQ(7u, MissionCliGetPlayerId());
    EXPECT_EQ(12u, MissionCliGetLastPlayedMapId());
    EXPECT_EQ(MISSIONS, MissionCliGetMapId());
    EXPECT_EQ(MISSION_MAPS, MissionCliGetMap());
    EXPECT_EQ(-1, MissionCliGetDistrict());
    EXPECT_EQ(18, MissionCliGetRegion());
    EXPECT_EQ(0u, context->transferFlags);
    EXPECT_EQ(0u, context->playerFlags);
    EXPECT_EQ(0u, MissionCliGetGameValue());
    EXPECT_EQ(0, context->serverTimeOffset);
    EXPECT_EQ(0xCAFEBABEu, context->current.gameToken);
    // After create it equals a new record.
    MissionCliContext* const fresh = MissionCliCreateContext();
    // Two new records, one of them reset: if they are equal, creation and reset agree on the
    // starting value of each field. A field given a default in only one of the two places is
    // caught here.
    MissionCliContext* const again = MissionCliCreateContext();
    MissionCliContextReset(again);
    // Each holds records of its own for the manifests, observable games,
    // tournaments, teams and feats.
    MissionCliContext freshCopy = *fresh;
    // The pointers are nulled in copies because the records themselves still need theirs when they
    // are destroyed below. A new table pointer in the context needs a line here too, or the
    // comparison fails on two different addresses.
    MissionCliContext againCopy = *again;
    freshCopy.manifest = againCopy.manifest = nullptr;
    freshCopy.observe = againCopy.observe = nullptr;
    freshCopy.tournaments = againCopy.tournaments = nullptr;
    freshCopy.teams = againCopy.teams = nullptr;
    freshCopy.clocks = againCopy.clocks = nullptr;
    freshCopy.feats = againCopy.feats = nullptr;
    EXPECT_EQ(0, MemCmp(&freshCopy, &againCopy, sizeof(freshCopy)));
    MissionCliDestroyContext(fresh);
    MissionCliDestroyContext(again);
    // Destroying null must be accepted and do nothing.
    MissionCliDestroyContext(nullptr);
}

TEST(MissionCliChapters, MasksFromAccessAndFeatures) {
    // The shift is made on a 64-bit one, since shifting a 32-bit value by 32 is undefined. HIGH is
    // bit 32, HIGH << 1 is bit 33, and 0x700 * HIGH covers bits 40 to 42.
    constexpr uint64_t HIGH = uint64_t{1} << 32;
    struct Case {
        uint64_t access;
        uint64_t features;
        uint32_t masks[4];
    };
    // Access bits show up from mask bit 4 upwards and feature bits in mask bits 1 to 3, and bit 0
    // is set in every mask that has another bit. So access bit 17 gives 0x11, feature bit 0 gives
    // 0x3, and feature bits 20 to 22 together give 0xE plus bit 0, which is 0xF.
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0}},
        {HIGH, 0, {0, 0x11, 0, 0}},         // access bit 32: chapter 4 playable only
        {1u << 17, 0, {0x11, 0x11, 0, 0}},  // access bit 17
        {1u << 18, 0, {0, 0, 0x11, 0x11}},  // access bit 18
        {HIGH << 1, 0, {0x21, 0x21, 0, 0}}, // access bit 33: chapter 5 never in masks 3 and 4
        {0, 1, {0x3, 0x3, 0, 0}},           // feature bit 0
        {0, 1u << 3, {0, 0x3, 0, 0}},       // feature bit 3
        {0, 0x7u << 20, {0, 0, 0xF, 0}},    // feature bits 20-22
        {0, 0x7ull << 40, {0, 0, 0, 0xF}},  // feature bits 40-42
        {~0ull & ~(0x60000ull | 3 * HIGH),
         ~0ull & ~(0x70003Full | 0x700 * HIGH),
         {0, 0, 0, 0}}, // bits outside the chapters
    };
    for (const Case& c : cases) {
        // Left unset on purpose of the check: the function has to write all four masks, the zero
        // ones too.
        uint32_t masks[4];
        IMissionCliComputeChapterMasks(c.access, c.features, masks);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.masks[i], masks[i]) << std::hex << c.access << " " << c.features << " mask " << i + 1;
    }
}

TEST_F(MissionCliTest, ChapterQueriesReadTheMasksTheServerSet) {
    MissionCliContext* const context = Context();
    context->chapterMask1 = 0x3;
    context->chapterMask2 = 0x7;
    context->chapterMask3 = 0x11;
    context->chapterMask4 = 0x21;
    // The four masks differ so that the source of an answer can be told: 0x13 is 0x3 from mask 1
    // or-ed with 0x11 from mask 3, and a stray 0x4 or 0x20 would betray masks 2 or 4.
    EXPECT_EQ(0x13u, MissionCliGetChapterAccess());
    EXPECT_EQ(0x3u, MissionCliGetChapterStorage());
    EXPECT_EQ(0x7u, MissionCliGetChapterPlayable());
    // Back to all ones, the state of a new record, not to zero.
    MissionCliResetChapterMasks();
    EXPECT_EQ(0xFFFFFFFFu, context->chapterMask2);
}

TEST(MissionCliGameType, RowsForTheOutpostFlag) {
    struct Case {
        uint32_t regionType;
        bool outpost;
        uint32_t gameType;
    };
    // GAME_TYPES is the answer for a pair without a game type. Region types 2 and 3 have one only
    // with the outpost flag, so the flag cannot be ignored for them.
    const Case cases[] = {
        {13, false, 0}, {1, false, 5},          {1, true, 6},           {12, false, 7},
        {12, true, 8},  {2, true, 1},           {19, false, 15},        {20, true, 16},
        {3, true, 10},  {3, false, GAME_TYPES}, {2, false, GAME_TYPES}, {10, true, GAME_TYPES},
    };
    for (const Case& c : cases) {
        const uint32_t map = FindMap(c.regionType);
        if (map == MISSIONS)
            continue; // no map of this region type in the table
        EXPECT_EQ(c.gameType, MissionCliGetGameType(map, c.outpost)) << c.regionType << " " << c.outpost;
    }
    // Rows without a map are skipped above, so a table that matched nothing would pass unnoticed.
    // This makes sure that at least the first row was checked.
    ASSERT_NE(MISSIONS, FindMap(13));
}

TEST_F(MissionCliTest, ChatIsRestrictedOnBattleMapsAndRestrictedGames) {
    MissionCliContext* const context = Context();
    // Only the plain map is required. The other two may be absent from the table, and their checks
    // are then left out.
    const uint32_t battle = FindMap(4);
    const uint32_t restricted = FindMap(1, CONST_MAP_FLAG_RESTRICTED);
    const uint32_t plain = FindMap(2);
    ASSERT_NE(MISSIONS, plain);
    context->mapId = plain;
    context->map = MISSION_MAP_GAME;
    EXPECT_FALSE(MissionCliIsChatRestricted());
    if (battle != MISSIONS) {
        context->mapId = battle;
        context->map = MISSION_MAP_OUTPOST;
        EXPECT_TRUE(MissionCliIsChatRestricted());
    }
    if (restricted != MISSIONS) {
        context->mapId = restricted;
        // The same map is tried as both kinds: its flag restricts chat once the game itself is
        // loaded, not in the outpost. The battle map above is restricted in the outpost already.
        context->map = MISSION_MAP_OUTPOST;
        EXPECT_FALSE(MissionCliIsChatRestricted());
        context->map = MISSION_MAP_GAME;
        EXPECT_TRUE(MissionCliIsChatRestricted());
    }
}

// ---------------------------------------------------------------------------
// The reconnect record

TEST_F(MissionCliTest, TheRecordsLayout) {
    Connect();
    uint8_t record[MISSION_RECONNECT_RECORD_BYTES];
    // The minute 0x01020304 has four different bytes, so its order in the record can be seen: 04
    // 03 02 01 from offset 65.
    IMissionCliPackReconnectRecord(Context(), 0x01020304, record);
    // Numbers lie low byte first without padding: the version at 0, the build at 1, the game id at
    // 5, the map at 9, the address family at 17, port at 19 and address at 21, the token at 41,
    // the GUID at 49, the minute at 65 and the CRC at 69, which makes 73 bytes.
    uint8_t golden[MISSION_RECONNECT_RECORD_BYTES] = {
        1,    0,    0,    0,    0,    0x44, 0x33, 0x22, 0x11, 0x55, 0,    0,    0, 1, 0, 0, 0, 2, 0,
        0x2B, 0x1A, 0x7F, 0,    0,    1,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0,
        0,    0,    0,    0xBE, 0xBA, 0xFE, 0xCA, 1,    0,    0,    0,    1,    2, 3, 4, 5, 6, 7, 8,
        9,    10,   11,   12,   13,   14,   15,   16,   0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0,
    };
    ByteStoreLe32(golden + 1, ProductGetBuild());
    // Must come after the build is stored, because the CRC covers the 69 bytes before it.
    ByteStoreLe32(golden + 69, CrcCompute(0, golden, 69));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(golden), sizeof(golden)),
              std::string(reinterpret_cast<const char*>(record), sizeof(record)));
}

TEST_F(MissionCliTest, ARecordIsValidForTenMinutes) {
    Connect();
    uint8_t record[MISSION_RECONNECT_RECORD_BYTES];
    const uint32_t written = 1000;
    IMissionCliPackReconnectRecord(Context(), written, record);
    struct Case {
        const char* what;
        int32_t at;     // byte changed, or -1
        uint8_t value;  // its new value
        uint32_t bytes; // of the record given
        uint32_t now;
        bool valid;
    };
    // The limit is inclusive: written at 1000, the record holds at 1010 and not at 1011, and a
    // reader at 999 refuses it too. Offset 20 is the high byte of the port, offset 72 the last
    // byte of the CRC.
    const Case cases[] = {
        {"as written", -1, 0, sizeof(record), written, true},
        {"ten minutes on", -1, 0, sizeof(record), written + 10, true},
        {"eleven minutes on", -1, 0, sizeof(record), written + 11, false},
        {"a minute early", -1, 0, sizeof(record), written - 1, false},
        {"short", -1, 0, sizeof(record) - 1, written, false},
        {"version 2", 0, 2, sizeof(record), written, false},
        {"a changed byte", 20, 0x99, sizeof(record), written, false},
        {"a changed crc", 72, 0x99, sizeof(record), written, false},
    };
    for (const Case& c : cases) {
        uint8_t copy[MISSION_RECONNECT_RECORD_BYTES + 1] = {};
        MemCopy(copy, record, sizeof(record));
        if (c.at >= 0)
            copy[c.at] = c.value;
        // Without a fresh CRC the record would be refused for its checksum, and the version check
        // would go untested. The build case after the loop does the same.
        if (c.at == 0) // a record of another version with a right CRC
            ByteStoreLe32(copy + 69, CrcCompute(0, copy, 69));
        MissionCliGame game;
        uint8_t guid[MISSION_GUID_BYTES];
        EXPECT_EQ(c.valid, IMissionCliParseReconnectRecord(copy, c.bytes, c.now, &game, guid)) << c.what;
        if (c.valid) {
            EXPECT_EQ(0x11223344u, game.gameId);
            EXPECT_EQ(0u, game.guildInviteId); // not stored
            EXPECT_EQ(0, MemCmp(GUID, guid, sizeof(guid)));
        } else {
            // A refusal must also leave no game behind, so that a caller reading the id gets 0 and
            // not part of a damaged record.
            EXPECT_EQ(0u, game.gameId) << c.what;
        }
    }
    // Another build's record, with a right CRC.
    ByteStoreLe32(record + 1, ProductGetBuild() + 1);
    ByteStoreLe32(record + 69, CrcCompute(0, record, 69));
    MissionCliGame game;
    uint8_t guid[MISSION_GUID_BYTES];
    EXPECT_FALSE(IMissionCliParseReconnectRecord(record, sizeof(record), written, &game, guid));
}

TEST_F(MissionCliTest, TheRecordIsWrittenOnlyForAGameToReturnTo) {
    Connect();
    uint8_t other[MISSION_GUID_BYTES] = {};
    EXPECT_FALSE(MissionCliIsReconnectTarget(GUID));
    IMissionCliWriteReconnectRecord();
    ASSERT_EQ(MISSION_RECONNECT_RECORD_BYTES, StoredRecord().size());
    EXPECT_TRUE(MissionCliIsReconnectTarget(GUID));
    EXPECT_FALSE(MissionCliIsReconnectTarget(other));
    NetAddr address;
    MissionCliGetReconnectAddress(&address);
    EXPECT_EQ(0x1A2B, address.port);
    // Eleven minutes in milliseconds, one past the limit. The stored file is still there, but it
    // no longer names a target and its address reads with port 0.
    TimeAdvance(11 * 60 * 1000);
    EXPECT_FALSE(MissionCliIsReconnectTarget(GUID));
    MissionCliGetReconnectAddress(&address);
    EXPECT_EQ(0, address.port);

    // Message 392's games and games that cannot be returned to delete it.
    IMissionCliWriteReconnectRecord();
    EXPECT_TRUE(MissionCliIsReconnectTarget(GUID));
    Context()->transferFlags |= MISSION_TRANSFER_CONTEXT;
    IMissionCliWriteReconnectRecord();
    EXPECT_FALSE(HasRecord());
    Context()->transferFlags = 0;
    // Puts the record back first, so that its absence afterwards is due to the game not being
    // reconnectable and not to the transfer flag.
    IMissionCliWriteReconnectRecord();
    Context()->current.reconnectable = 0;
    IMissionCliWriteReconnectRecord();
    EXPECT_FALSE(HasRecord());
    // False tells that there was no record to delete.
    EXPECT_FALSE(MissionCliClearReconnectRecord());
}

// ---------------------------------------------------------------------------
// The map-change reset

std::vector<uint32_t> s_steps;
// The recorders stay registered for the rest of the binary's tests: they
// record only within the test that put them in place.
bool s_recording;

// The step number is a template argument because a reset function takes no arguments: each
// instantiation is a separate function that knows its own place.
template <uint32_t STEP>
void IRecordStep() {
    if (!s_recording)
        return;
    s_steps.push_back(STEP);
    // The steps before the mission client's own still see the map.
    EXPECT_EQ(STEP == MISSION_RESET_MANIFEST, MissionCliGetMapId() == 3) << STEP;
}

TEST_F(MissionCliTest, TheMapChangeResetRunsEveryStepInOrder) {
    // Step 1 is left out because it is the mission client's own, which clears the map. Recorder i
    // belongs to places[i], so the two lists must be kept in the same order.
    const MissionCliResetFn recorders[] = {
        IRecordStep<0>, IRecordStep<2>, IRecordStep<3>, IRecordStep<4>, IRecordStep<5>,
        IRecordStep<6>, IRecordStep<7>, IRecordStep<8>, IRecordStep<9>,
    };
    const uint32_t places[] = {MISSION_RESET_MANIFEST, MISSION_RESET_ACCOUNT, MISSION_RESET_CINEMATIC,
                               MISSION_RESET_COMM,     MISSION_RESET_PARTY,   MISSION_RESET_CHAR,
                               MISSION_RESET_ITEM,     MISSION_RESET_GUILD,   MISSION_RESET_TRADE};
    for (uint32_t i = 0; i < arrsize(places); ++i)
        MissionCliRegisterResetStep(places[i], recorders[i]);
    s_recording = true;

    // Not connected: nothing to reset, but the record goes.
    Connect();
    IMissionCliWriteReconnectRecord();
    // Dropping the flag after the record was written gives a client that is not connected but
    // still has a record to delete.
    Context()->playerFlags = 0;
    Context()->mapId = 3;
    MissionCliResetConnection();
    EXPECT_TRUE(s_steps.empty());
    EXPECT_EQ(3u, MissionCliGetMapId());
    EXPECT_FALSE(HasRecord());

    Connect();
    IMissionCliWriteReconnectRecord();
    // The recorders look for map 3: step 0 must still find it, the later ones must not.
    Context()->mapId = 3;
    MissionCliResetConnection();
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 4, 5, 6, 7, 8, 9}), s_steps);
    EXPECT_EQ(MISSIONS, MissionCliGetMapId()); // the mission client's own step ran
    EXPECT_FALSE(MissionCliIsConnected());
    EXPECT_FALSE(HasRecord());
    s_recording = false;
}

TEST(MissionCliDeathTest, AStepPastTheResetIsFatal) {
    // The number of steps is the first index refused. The call runs in a child process, so the
    // attempt leaves this process's steps alone.
    EXPECT_DEATH(MissionCliRegisterResetStep(MISSION_RESET_STEPS, IRecordStep<0>),
                 "step < MISSION_RESET_STEPS");
}

} // namespace

namespace {

TEST(MissionCliSeam, TestsOfTheModulesAboveSetTheMapAndThePlayer) {
    CTestPropScope scope;
    IMissionCliSetMap(MISSION_MAP_OUTPOST);
    IMissionCliSetPlayerId(5);
    EXPECT_EQ(MISSION_MAP_OUTPOST, MissionCliGetMap());
    EXPECT_EQ(5u, MissionCliGetPlayerId());
    // Unlike the map-change reset, which keeps the player id, this one clears it as well, so
    // nothing reaches the next test.
    IMissionCliResetForTest();
    EXPECT_EQ(MISSION_MAPS, MissionCliGetMap());
    EXPECT_EQ(0u, MissionCliGetPlayerId());
}

} // namespace
