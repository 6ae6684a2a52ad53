// The mission client's messages over the real game connection to the fake
// game server: the table, what each message of the client's own records does
// to them and which broadcasts it sends, the refusals, the map load and the
// requests as the server receives them.
#include <gtest/gtest.h>

#include "game/mission/missioncli.h"
#include "game/mission/missioncliint.h"
#include "game/mission/missionclimsg.h"
#include "game/mission/missionclimsgint.h"
#include "game/mission/missioncliseam.h"

#include "game/const/constmission.h"

#include "engine/map/mapseam.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"
#include "tests/support/testworld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Returns the message table of the game protocol, from which the tests look up receive and send
// entries by message id.
const MsgChannel* Channel() {
    return MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
}

// Copies the whole memory image of a record, including any padding the type has. The same bytes
// serve as input to Push and as the expected value of a received record, so a record's fields must
// lie in memory as they travel.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    const uint8_t* const first = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(first, first + sizeof(record));
}

// The path is built in a local array and copied into the returned string, so the result outlives
// the buffer.
std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

// The first map of a region type, or MISSIONS.
uint32_t FindMap(uint32_t regionType) {
    // MISSIONS is one past the last map id, so it can never be a real result. Callers must check
    // the result with ASSERT_LT before they use it as a map id.
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        if (ConstMissionGetClientData(map)->regionType == regionType)
            return map;
    }
    return MISSIONS;
}

// Region types no row of the game type table knows.
uint32_t FindMapWithoutGameType() {
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const uint32_t regionType = ConstMissionGetClientData(map)->regionType;
        // The lookup takes an outpost flag beside the map, derived here from the region type: 2,
        // 14 and 18 count as outposts and the rest do not. A map of type 14 is therefore asked for
        // with true, one of type 5 with false.
        const bool outpost = regionType == 2 || regionType == 14 || regionType == 18;
        // GAME_TYPES is the lookup's answer for no match, and the refusal test needs such a map:
        // its id is in range, yet it has no game type.
        if (MissionCliGetGameType(map, outpost) == GAME_TYPES)
            return map;
    }
    return MISSIONS;
}

// A map step as the map facade reported it.
struct Step {
    // Numbers arrive as floats, file ids included. Ids such as 277110 lie below 2^24, so a float
    // holds them exactly and the defaulted comparison can be exact.
    std::string name;
    std::vector<float> values;
    bool operator==(const Step& other) const = default;
};
// Lets a failed comparison print the step in readable form, for example EnvFade(65535 3 1.5 ). It
// must stand in the same namespace as Step, or the test library will not find it.
std::ostream& operator<<(std::ostream& out, const Step& step) {
    out << step.name << "(";
    for (const float value : step.values)
        out << value << " ";
    return out << ")";
}

// Collects map steps for as long as it lives. The tests declare it before the session, so it is
// destroyed after the session and a step reported while the session closes still finds a live
// object.
class CStepRecorder {
public:
    CStepRecorder() { IMapSetStepProc(Record, this); }
    ~CStepRecorder() { IMapSetStepProc(nullptr, nullptr); }
    // The swap hands over the steps gathered so far and leaves the list empty, so each call
    // reports just what happened since the previous one.
    std::vector<Step> Take() {
        std::vector<Step> steps;
        steps.swap(m_steps);
        return steps;
    }

private:
    // The hook is a plain function with a parameter, so the recorder travels as that parameter and
    // is cast back here. The values are copied out at once, because the array belongs to the
    // caller.
    static bool Record(void* param, const char step[], const float values[], uint32_t count) {
        static_cast<CStepRecorder*>(param)->m_steps.push_back(
            {step, std::vector<float>(values, values + count)});
        return false;
    }
    std::vector<Step> m_steps;
};

// Every broadcast of the mission messages, sized as their payloads; those
// that carry pointers are read by the tests through the spy's hook.
const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_ACCOUNT_ACCESS_CHANGED, 0}, {UI_MSG_PLAYER_FLAGS_CHANGED, 0}, {UI_MSG_CHAR_CREATE_READY, 0},
    {UI_MSG_CHAR_CREATED, 0},           {UI_MSG_CHAR_CREATE_FAILED, 4},   {UI_MSG_MAP_LOAD, 0},
    {UI_MSG_GAME_VIEW_VALUE, 4},        {UI_MSG_MISSION_STATE, 8},        {UI_MSG_SUMMARY_REQUEST, 12},
    {UI_MSG_MISSION_DIALOG, 0},         {UI_MSG_DISTRICT_CHANGED, 4},
};

// The fixture opens a game on a fresh archive and plays the part of the user interface: it records
// what pointer payloads held and decides through two flags how a map load ends.
class MissionCliMsgTest : public CTestGameFixture {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("missionmsg");
        ASSERT_NE(nullptr, m_archive);
        OpenGame(kBroadcasts, TestGameClock::CONTEXT);
        // The hook goes in after OpenGame, so broadcasts sent while the game opens never reach
        // OnBroadcast and leave no texts behind.
        m_spy->onBroadcast = [this](uint32_t msgId, const void* msg) { OnBroadcast(msgId, msg); };
    }
    void TearDown() override {
        CloseGame();
        // TearDown runs even when the assertion in SetUp failed, and then there is no archive to
        // close. The game is closed first, since it was opened on top of the archive.
        if (m_archive)
            FileCloseArchive(m_archive);
        ExeTeardown();
    }

    // Static, so that the check lambdas of the row table can call it without capturing the test
    // object.
    static MissionCliContext* Context() { return IMissionCliGetContext(); }

    // What the pointer payloads said, and how a map load is answered.
    void OnBroadcast(uint32_t msgId, const void* msg) {
        // Pointer payloads are read while the broadcast is being sent, and their texts are copied
        // into strings. Reading them after Push returns would depend on memory the sender may have
        // given up.
        if (msgId == UI_MSG_MISSION_DIALOG) {
            m_texts.push_back(static_cast<const MissionUiDialog*>(msg)->text);
        } else if (msgId == UI_MSG_CHAR_CREATED) {
            // The struct copy still carries the sender's name and summary pointers. The tests read
            // just the guid and the value from it later, while the name and summary bytes are
            // taken from the copies made in the next two statements.
            m_created = *static_cast<const MissionUiCharCreated*>(msg);
            m_texts.push_back(m_created.name);
            m_summary.assign(m_created.summary, m_created.summary + m_created.summaryBytes);
        } else if (msgId == UI_MSG_MAP_LOAD) {
            const MissionUiMapLoad& load = *static_cast<const MissionUiMapLoad*>(msg);
            m_load = load;
            m_texts.push_back(load.path);
            // The answer goes back through pointers inside the payload. When the map is not to
            // open, the slot is left as the sender set it, and that is how the client learns that
            // no map came.
            if (m_mapOpens)
                *load.mapSlot = &m_map;
            // Reported independently of the slot, so a test can have a load that fails without
            // damage and one that fails because of it.
            if (m_mapDamaged)
                *load.damaged = 1;
        }
    }

    HArchive m_archive = nullptr;
    // Texts from dialogs, created characters and map paths share this list in the order of their
    // broadcasts, which is the order the tests expect them in.
    std::vector<std::u16string> m_texts;
    MissionUiCharCreated m_created = {};
    std::vector<uint8_t> m_summary;
    MissionUiMapLoad m_load = {};
    // False by default, so a test that does not touch it sees its map loads fail.
    bool m_mapOpens = false;
    bool m_mapDamaged = false;
    // Stands in for an opened map. Its address alone matters, as a slot value that is not null;
    // the number is never read.
    int m_map = 0;
};

TEST(MissionCliMsgTable, EveryIdHasItsEntryAndEachRecordItsDescriptorsSize) {
    const MsgChannel* const channel = Channel();
    ASSERT_NE(nullptr, channel);
    // Both bounds are real message ids, hence the inclusive comparison here and in the send loop
    // below.
    for (uint32_t id = MISSION_RECV_FIRST; id <= MISSION_RECV_LAST; ++id)
        EXPECT_NE(nullptr, MsgChannelGetRecv(channel, id)) << id;
    for (uint32_t id = MISSION_SEND_FIRST; id <= MISSION_SEND_LAST; ++id)
        EXPECT_NE(nullptr, MsgChannelGetSend(channel, id)) << id;
    // Pairs a message id with the size of the struct its handler reads. A field added to the
    // struct but not to the descriptor, or the other way round, makes the two sizes differ and
    // shows up here.
    const TestRecordSize kRecv[] = {
        {MISSION_MSG_PLAYER_FLAGS, sizeof(MissionMsgValue)},
        {MISSION_MSG_CHAPTER_MASKS, sizeof(MissionMsgChapterMasks)},
        {MISSION_MSG_CHARACTER_NAME, sizeof(MissionMsgName)},
        {MISSION_MSG_VALUE, sizeof(MissionMsgValue)},
        {MISSION_MSG_CHAR_CREATED, sizeof(MissionMsgCharCreated)},
        {MISSION_MSG_CONTEXT, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_CHAR_CREATE, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_CHAR_CREATE_FAILED, sizeof(MissionMsgValue)},
        {MISSION_MSG_GAME_VIEW_VALUE, sizeof(MissionMsgValue)},
        {MISSION_MSG_IGNORED_VALUE, sizeof(MissionMsgValue)},
        {MISSION_MSG_IGNORED, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_RECONNECT_POINT, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_ENV_FADE, sizeof(MissionMsgEnvFade)},
        {MISSION_MSG_ERROR_REDIRECT, sizeof(MissionMsgValue)},
        {MISSION_MSG_MISSION_STATE, sizeof(MissionMsgValue)},
        {MISSION_MSG_MAP_RELOAD, sizeof(MissionMsgMapReload)},
        {MISSION_MSG_MAP_DESCRIPTION, sizeof(MissionMsgMapDescription)},
        {MISSION_MSG_MANIFEST_DATA, sizeof(MissionMsgManifestData)},
        {MISSION_MSG_MANIFEST_COMPLETE, sizeof(MissionMsgManifestComplete)},
        {MISSION_MSG_MANIFEST_PHASE, sizeof(MissionMsgValue)},
        {MISSION_MSG_OBSERVE_GAME_ADD, sizeof(MissionMsgObserveGameAdd)},
        {MISSION_MSG_OBSERVE_LIST_DONE, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_MANIFEST_VERSIONS, sizeof(MissionMsgManifestVersions)},
        {MISSION_MSG_SERVER_STATS, sizeof(MissionMsgServerStats)},
        {MISSION_MSG_MUSIC, sizeof(MissionMsgValue)},
        {MISSION_MSG_DIALOG, sizeof(MissionMsgText)},
        {MISSION_MSG_MAP_ENTER, sizeof(MissionMsgMapEnter)},
        {MISSION_MSG_MOVE, sizeof(MissionMsgMove)},
        {MISSION_MSG_FIREWORKS, sizeof(MissionMsgValue)},
        {MISSION_MSG_GAME_VALUE, sizeof(MissionMsgValue)},
        {MISSION_MSG_DISTRICT, sizeof(MissionMsgValue)},
        {MISSION_MSG_SUMMARY_REQUEST, sizeof(MissionMsgSummaryRequest)},
    };
    TestExpectRecvSizes(kRecv);
    // The same check for the sending direction, where the struct is what the client fills in
    // before it is packed.
    const TestRecordSize kSend[] = {
        {MISSION_MSG_MANIFEST_DONE, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_CONTEXT_READY, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_CHAR_CREATE_READY, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_NAMED_REQUEST, sizeof(MissionMsgNamedRequest)},
        {MISSION_MSG_MAP_MISSING, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_REQUEST_FEATS, sizeof(MissionMsgRequestFeats)},
        {MISSION_MSG_OBSERVE_GAME, sizeof(MissionMsgValue)},
        {MISSION_MSG_REQUEST_OBSERVE_LIST, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_MAP_LOADED, sizeof(MissionMsgMapLoaded)},
        {MISSION_MSG_READY, sizeof(MissionMsgReady)},
        {MISSION_MSG_MANIFEST_MASK, sizeof(MissionMsgManifestMask)},
        {MISSION_MSG_REQUEST_MANIFEST, sizeof(MissionMsgValue)},
        {MISSION_MSG_TEXT_LANGUAGE, sizeof(MissionMsgValue)},
        {MISSION_MSG_AUDIO_LANGUAGE, sizeof(MissionMsgValue)},
        {MISSION_MSG_REQUEST_TOURNAMENT_GROUP, sizeof(MissionMsgTournamentGroup)},
    };
    TestExpectSendSizes(kSend);
}

// Each row a record pushed by the server and what the client holds and
// announces after its handler ran.
TEST_F(MissionCliMsgTest, OwnMessagesChangeTheRecordAndAnnounceIt) {
    CStepRecorder steps;
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    // Discards the agent calls made while connecting, so that the empty list expected at the end
    // speaks about the pushed messages alone.
    CTestWorld::Get().TakeCalls();
    static uint32_t s_hookGameValue;
    // The start value differs from both the old game value 0 and the new 0x600D, so a hook that
    // never ran cannot pass the check. The variable is static because the registered lambda
    // captures nothing.
    s_hookGameValue = 0xFFFFFFFF;
    MissionCliRegisterTrackItemFiles([] { s_hookGameValue = MissionCliGetGameValue(); });
    // Two flags that do not come from the server are set beforehand. The first two rows then show
    // that message 365 replaces its own bits and leaves these alone.
    Context()->playerFlags = PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER;

    MissionMsgName name = {MISSION_MSG_CHARACTER_NAME, {}};
    StrCopy(name.name, u"Tamsin Vale", MISSION_NAME_CHARS);
    MissionMsgText dialog = {MISSION_MSG_DIALOG, {}};
    StrCopy(dialog.text, u"The gate holds.", MISSION_TEXT_CHARS);
    MissionMsgCharCreated created = {MISSION_MSG_CHAR_CREATED, {}, {}, 0xBEEF, 3, {7, 8, 9}};
    // Sixteen different bytes, 1 to 16, so that a swapped or shifted byte of the guid would be
    // noticed.
    for (uint32_t i = 0; i < 16; ++i)
        created.characterGuid[i] = (uint8_t)(i + 1);
    StrCopy(created.name, u"Orrin", MISSION_NAME_CHARS);

    const auto words = TestBroadcastWords;
    // The rows run in order on one session and the client's state carries over: the second row,
    // for instance, clears bits that the first one set. Moving a row can change what its check
    // finds.
    struct Row {
        const char* title;
        std::vector<uint8_t> record;
        std::vector<TestBroadcast> broadcasts;
        std::function<void()> check;
    };
    const Row kRows[] = {
        {"365 sets the three server bits and keeps the others",
         Bytes(MissionMsgValue{MISSION_MSG_PLAYER_FLAGS, 0xFF}),
         {{UI_MSG_PLAYER_FLAGS_CHANGED, {}}},
         [] {
             // The message carries 0xFF, eight set bits, yet just the three server flags may
             // appear in the result.
             EXPECT_EQ(PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER | PLAYER_FLAG_SERVER0 |
                           PLAYER_FLAG_CINEMATIC | PLAYER_FLAG_GAME_MASTER,
                       Context()->playerFlags);
         }},
        {"365 clears the server bits it does not carry",
         Bytes(MissionMsgValue{MISSION_MSG_PLAYER_FLAGS, 0x2}),
         {{UI_MSG_PLAYER_FLAGS_CHANGED, {}}},
         [] {
             // With 0x2 the cinematic flag stays, while the two other server flags from the row
             // before disappear.
             EXPECT_EQ(PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER | PLAYER_FLAG_CINEMATIC,
                       Context()->playerFlags);
             EXPECT_TRUE(MissionCliGetPlayerFlagCinematic());
             EXPECT_FALSE(MissionCliIsGameMaster());
         }},
        {"379 sets the four chapter masks as they come",
         Bytes(MissionMsgChapterMasks{MISSION_MSG_CHAPTER_MASKS, {0x3, 0x5, 0x9, 0x11}}),
         {{UI_MSG_ACCOUNT_ACCESS_CHANGED, {}}},
         [] {
             EXPECT_EQ(0x3u, MissionCliGetChapterStorage());
             EXPECT_EQ(0x5u, MissionCliGetChapterPlayable());
             // Access is the union of the first and third mask: 0x3 | 0x9 gives 0xB. Storage and
             // playable return the first and second mask unchanged.
             EXPECT_EQ(0x3u | 0x9u, MissionCliGetChapterAccess());
             EXPECT_EQ(0x11u, Context()->chapterMask4);
         }},
        {"380 names the character",
         Bytes(name),
         {},
         [] { EXPECT_EQ(std::u16string(u"Tamsin Vale"), MissionCliGetCharacterName()); }},
        {"390 keeps the mission value",
         Bytes(MissionMsgValue{MISSION_MSG_VALUE, 0xDEADBEEF}),
         {},
         [] { EXPECT_EQ(0xDEADBEEFu, Context()->missionValue); }},
        {"391 announces the created character", Bytes(created), {{UI_MSG_CHAR_CREATED, {}}}, [] {}},
        {"394 passes the failure's code on",
         Bytes(MissionMsgValue{MISSION_MSG_CHAR_CREATE_FAILED, 17}),
         {{UI_MSG_CHAR_CREATE_FAILED, words({17})}},
         [] {}},
        {"395 passes the value to the game view",
         Bytes(MissionMsgValue{MISSION_MSG_GAME_VIEW_VALUE, 200}),
         {{UI_MSG_GAME_VIEW_VALUE, words({200})}},
         [] {}},
        {"403 with 2 is a running mission",
         Bytes(MissionMsgValue{MISSION_MSG_MISSION_STATE, 2}),
         {{UI_MSG_MISSION_STATE, words({0, 1})}},
         [] {}},
        {"403 with any other value is not",
         Bytes(MissionMsgValue{MISSION_MSG_MISSION_STATE, 3}),
         {{UI_MSG_MISSION_STATE, words({0, 0})}},
         [] {}},
        {"409 stores the server's statistics",
         Bytes(MissionMsgServerStats{MISSION_MSG_SERVER_STATS, 41, 42}),
         {},
         [] {
             uint32_t value1 = 0, value2 = 0;
             GcGetServerStats(&value1, &value2);
             EXPECT_EQ(41u, value1);
             EXPECT_EQ(42u, value2);
         }},
        {"411 shows the text in a dialog", Bytes(dialog), {{UI_MSG_MISSION_DIALOG, {}}}, [] {}},
        {"426 turns the item files' tracking on, then keeps the value",
         Bytes(MissionMsgValue{MISSION_MSG_GAME_VALUE, 0x600D}),
         {},
         [] {
             // The hook read the game value when it was called. Seeing 0 there, and not 0x600D,
             // proves that it ran before the handler stored the new value.
             EXPECT_EQ(0u, s_hookGameValue) << "the tracking is on before the value changes";
             EXPECT_EQ(0x600Du, MissionCliGetGameValue());
         }},
        {"431 moves to another district",
         Bytes(MissionMsgValue{MISSION_MSG_DISTRICT, 0xFFFFFFFE}),
         {{UI_MSG_DISTRICT_CHANGED, words({0xFFFFFFFE})}},
         [] { EXPECT_EQ(-2, MissionCliGetDistrict()); }},
        {"432 asks the game frame for the summary of a map",
         Bytes(MissionMsgSummaryRequest{MISSION_MSG_SUMMARY_REQUEST, MISSION_SUMMARY_CURRENT_MAP, 5,
                                        0x10203040}),
         {{UI_MSG_SUMMARY_REQUEST, words({MISSION_SUMMARY_CURRENT_MAP, 5, 0x10203040})}},
         [] {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.title);
        session.Push((uint32_t)row.record.size(), row.record.data());
        // Take empties the spy, so a row is compared with its own broadcasts and an unexpected one
        // is blamed on the row that caused it.
        EXPECT_EQ(row.broadcasts, m_spy->Take());
        row.check();
    }
    // A refused message closes the connection, so this shows that all the rows were accepted.
    EXPECT_TRUE(session.IsConnected());
    EXPECT_EQ(std::vector<Step>{}, steps.Take()) << "no map, and no map step";

    // What the pointers of the payloads pointed at while they were sent.
    const std::vector<std::u16string> texts = {u"Orrin", u"The gate holds."};
    EXPECT_EQ(texts, m_texts);
    // The guid bytes 1 to 16 seen as four little-endian words: bytes 1, 2, 3, 4 make 0x04030201.
    // The payload must hand them on in their original order.
    const uint32_t guid[4] = {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D};
    EXPECT_EQ(0, memcmp(guid, m_created.guid, sizeof(guid)));
    EXPECT_EQ(0xBEEFu, m_created.value);
    EXPECT_EQ((std::vector<uint8_t>{7, 8, 9}), m_summary);
    // Neither the path check nor anything else reached the agents without a map.
    EXPECT_EQ(std::vector<TestAgentCall>{}, CTestWorld::Get().TakeCalls());
}

TEST_F(MissionCliMsgTest, MessagesToTheWorldReachTheMapAndTheMusic) {
    CStepRecorder steps;
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    CTestWorld::Get().TakeCalls();
    // Taken once the connection is up and compared after the last message, so it covers all the
    // messages of this test together.
    const uint64_t before = IMissionCliGetStateDigest();

    // The duration is sent in thousandths and reaches the map in whole units: 1500 becomes 1.5.
    // The first two numbers pass through unchanged, with 0xFFFF arriving as 65535.
    session.Push(MissionMsgEnvFade{MISSION_MSG_ENV_FADE, 0xFFFF, 3, 1500});
    EXPECT_EQ((std::vector<Step>{{"EnvFade", {65535.0f, 3.0f, 1.5f}}}), steps.Take());

    session.Push(MissionMsgValue{MISSION_MSG_MUSIC, 22});
    const std::vector<TestAgentCall> music = {{"AvSetMusic", 0, {22}}};
    EXPECT_EQ(music, CTestWorld::Get().TakeCalls());

    // Modes 0 and 1 start the show with its six files, 2 stops it, others
    // do nothing.
    for (const uint32_t mode : {0u, 1u}) {
        // The mode is passed on as the last value of the step, after the six file ids, so the two
        // starts differ in that number alone.
        session.Push(MissionMsgValue{MISSION_MSG_FIREWORKS, mode});
        const std::vector<Step> start = {
            {"EnvStartFireworks",
             {158346.0f, 277110.0f, 33265.0f, 277110.0f, 277110.0f, 158358.0f, (float)mode}}};
        EXPECT_EQ(start, steps.Take());
    }
    session.Push(MissionMsgValue{MISSION_MSG_FIREWORKS, 2});
    EXPECT_EQ((std::vector<Step>{{"EnvStopFireworks", {}}}), steps.Take());
    // 3 is the first value past the known modes and 255 a far one. Both must be accepted without a
    // step and without closing the connection.
    session.Push(MissionMsgValue{MISSION_MSG_FIREWORKS, 3});
    session.Push(MissionMsgValue{MISSION_MSG_FIREWORKS, 255});
    EXPECT_EQ(std::vector<Step>{}, steps.Take());

    EXPECT_EQ(before, IMissionCliGetStateDigest()) << "none of them touches the record";
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    EXPECT_TRUE(session.IsConnected());
}

// 389 and 396, and the messages of the records still to come: each is
// accepted, reading goes on, and nothing changes.
TEST_F(MissionCliMsgTest, AcceptedMessagesChangeNothing) {
    // The tournaments' (366-376), the teams' (427-429), the clock's, bars' and
    // scores' (381-385, 415-418, 421-424) and the feats', named values',
    // collected text's and team notices' (377, 378, 386-388, 399, 401, 402,
    // 430) are their modules' tests.
    const uint32_t kOwn[] = {365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 375, 376, 377, 378,
                             379, 380, 381, 382, 383, 384, 385, 386, 387, 388, 390, 391, 392, 393,
                             394, 395, 397, 398, 399, 400, 401, 402, 403, 404, 405, 406, 407, 408,
                             409, 410, 411, 412, 413, 414, 415, 416, 417, 418, 419, 420, 421, 422,
                             423, 424, 425, 426, 427, 428, 429, 430, 431, 432};
    CStepRecorder steps;
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    // Created after the connection is up, so lines logged while connecting are not counted against
    // the messages.
    CTestLogCapture log;
    CTestWorld::Get().TakeCalls();
    const uint64_t before = IMissionCliGetStateDigest();
    uint32_t pushed = 0;
    for (uint32_t id = MISSION_RECV_FIRST; id <= MISSION_RECV_LAST; ++id) {
        if (std::find(std::begin(kOwn), std::end(kOwn), id) != std::end(kOwn))
            continue;
        // The record is sized from the table entry, so the loop needs no struct per message. A
        // vector starts out as zeros, and just the leading id has to be filled in.
        const MsgRecvEntry* const entry = MsgChannelGetRecv(Channel(), id);
        // A record of zeros: empty texts and lists, zero numbers.
        std::vector<uint8_t> record(MsgDescGetRecordBytes(entry->desc, entry->count));
        memcpy(record.data(), &id, sizeof(id));
        session.Push((uint32_t)record.size(), record.data());
        EXPECT_EQ(before, IMissionCliGetStateDigest()) << id;
        ++pushed;
    }
    // Guards the list above against gaps: the range 365 to 432 holds 68 ids and 66 of them are
    // listed, which leaves 389 and 396. A wrong entry or a changed range breaks the count.
    EXPECT_EQ(68u - arrsize(kOwn), pushed);
    EXPECT_TRUE(session.IsConnected());
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    EXPECT_EQ(std::vector<Step>{}, steps.Take());
    EXPECT_EQ(std::vector<TestAgentCall>{}, CTestWorld::Get().TakeCalls());
    EXPECT_EQ("", log.TakeText());
    // The server heard nothing either.
    TestGameSendSeq(GcGetGameConn(), 1);
    // The sequence message was sent last and messages arrive in order, so once it is in, an answer
    // sent earlier would have arrived too. Without this wait the loop below could pass merely by
    // looking too soon.
    ASSERT_TRUE(
        session.Run([&] { return !session.Server().seqs.empty() && !session.Server().seqs[0].empty(); }));
    // Other parts of the client may talk to the server, so the check is that no id falls into the
    // mission's own sending range, not that nothing was received.
    for (const auto& record : session.Server().messages[0]) {
        uint32_t id = 0;
        memcpy(&id, record.data(), sizeof(id));
        EXPECT_TRUE(id < MISSION_SEND_FIRST || id > MISSION_SEND_LAST) << id;
    }
}

TEST_F(MissionCliMsgTest, CharacterCreationIsAnsweredBeforeTheScreenOpens) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    // One message has two effects, a broadcast to the interface and an answer to the server. The
    // answer is a record with nothing but its id.
    session.Push(MissionMsgEmpty{MISSION_MSG_CHAR_CREATE});
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_CHAR_CREATE_READY, {}}}), m_spy->Take());
    const auto answers = session.WaitReceived(MISSION_MSG_CHAR_CREATE_READY);
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(Bytes(MissionMsgEmpty{MISSION_MSG_CHAR_CREATE_READY}), answers[0]);
}

TEST_F(MissionCliMsgTest, TheMapDescriptionSetsWhereThePlayerIs) {
    MissionCliContext* const context = Context();
    // The description is checked against the mission table, so the test takes a real map id from
    // it. The assertion stops the test if no map has this region type.
    const uint32_t mapId = FindMap(5);
    ASSERT_LT(mapId, MISSIONS);
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    session.Push(MissionMsgMapDescription{MISSION_MSG_MAP_DESCRIPTION, 0x0FFFFFFF, mapId, MISSION_MAP_GAME,
                                          0xFFFFFFFF, 2, 0});
    // 0x0FFFFFFF is the largest id that leaves the top four bits clear, and it must be accepted.
    // The refusal test sends 0x30000001, which has class bits set.
    EXPECT_EQ(0x0FFFFFFFu, MissionCliGetPlayerId());
    EXPECT_EQ(mapId, MissionCliGetMapId());
    EXPECT_EQ(MISSION_MAP_GAME, MissionCliGetMap());
    // The district is sent unsigned and read back signed, so 0xFFFFFFFF becomes -1.
    EXPECT_EQ(-1, MissionCliGetDistrict());
    EXPECT_EQ(2, MissionCliGetRegion());
    EXPECT_EQ(mapId, MissionCliGetLastPlayedMapId());
    EXPECT_FALSE(MissionCliIsObserver());
    // Compared as a whole and not as a single bit, so the description may set no other transfer
    // flag.
    EXPECT_EQ(MISSION_TRANSFER_MAP_DESCRIBED, context->transferFlags);

    // Watching another map leaves the last map played where it was.
    session.Push(MissionMsgMapDescription{MISSION_MSG_MAP_DESCRIPTION, 4, 0, MISSION_MAP_OUTPOST, 3, 1, 1});
    // The second description has its observer field set. The current map changes to 0, while the
    // last map played keeps the id from the first description.
    EXPECT_EQ(0u, MissionCliGetMapId());
    EXPECT_EQ(mapId, MissionCliGetLastPlayedMapId());
    EXPECT_TRUE(MissionCliIsObserver());
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    EXPECT_TRUE(session.IsConnected());
}

TEST_F(MissionCliMsgTest, Message392MarksTheContextAndTheDescription) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    session.Push(MissionMsgEmpty{MISSION_MSG_CONTEXT});
    // No map description was pushed in this session, so the described flag can come from 392
    // itself.
    EXPECT_EQ(MISSION_TRANSFER_CONTEXT | MISSION_TRANSFER_MAP_DESCRIBED, Context()->transferFlags);
    EXPECT_TRUE(MissionCliGetContextFlag());
}

// 404 and 419 ask the game frame for the map; the server hears 142 only
// after a 404 whose map opened, 138 whenever none opened.
TEST_F(MissionCliMsgTest, TheMapLoadTellsTheServerHowItWent) {
    constexpr FileId kMapFile = 0x7A0101;
    const uint32_t mapId = FindMap(5);
    ASSERT_LT(mapId, MISSIONS);
    // The context's clock stands still while the test does not move it.
    const uint64_t now = TimeGetFileTime();
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    // Message 404 names a file and a position but no map, so the client takes the map from its
    // context, which the test fills in by hand.
    Context()->mapId = mapId;
    Context()->map = MISSION_MAP_GAME;

    // Splits the time into bytes with the lowest first: 0x0102 gives 2, then 1, then zeros. The
    // offset checks below depend on this order.
    const auto serverTime = [](uint64_t fileTime) {
        std::array<uint8_t, MISSION_SERVER_TIME_BYTES> bytes;
        for (uint32_t i = 0; i < MISSION_SERVER_TIME_BYTES; ++i)
            bytes[i] = (uint8_t)(fileTime >> (8 * i));
        return bytes;
    };
    MissionMsgMapReload reload = {MISSION_MSG_MAP_RELOAD, {kMapFile, 100.5f, -20.25f, 3, 255, 9}, {}};
    memcpy(reload.serverTime, serverTime(now + 12345).data(), MISSION_SERVER_TIME_BYTES);

    // Must be set before the push, because the load broadcast is answered while the message is
    // being handled.
    m_mapOpens = true;
    session.Push(reload);
    // The offset is server time minus local time: (now + 12345) - now. It comes out exact just
    // because the clock does not move between the two readings.
    EXPECT_EQ(12345, Context()->serverTimeOffset);
    ASSERT_EQ(1u, m_spy->Take().size());
    EXPECT_EQ((std::vector<std::u16string>{IdPath(kMapFile)}), m_texts);
    EXPECT_EQ(mapId, m_load.mapId);
    EXPECT_EQ(MISSION_MAP_GAME, m_load.map);
    EXPECT_EQ(100.5f, m_load.x);
    EXPECT_EQ(-20.25f, m_load.y);
    // The facing byte maps 0 to 255 onto a full turn, so 255 gives 2 pi. The comparison is exact,
    // so the expected value has to be computed in floats in the same way as the client's.
    EXPECT_EQ(2.0f * 3.1415927f * 255.0f / 255.0f, m_load.facing);
    EXPECT_EQ(9u, m_load.value);
    uint8_t machine[GC_GUID_BYTES];
    GcGetMachineGuid(machine);
    // The 142 answer carries the machine's guid, so the expected record is built from the same
    // source as the client's.
    MissionMsgMapLoaded loaded = {MISSION_MSG_MAP_LOADED, {}};
    memcpy(loaded.machineGuid, machine, sizeof(machine));
    const auto answers = session.WaitReceived(MISSION_MSG_MAP_LOADED);
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(Bytes(loaded), answers[0]);

    // 419 enters a map: the description, the name and the time as well, and
    // no 142 however the load went.
    MissionMsgMapEnter enter = {MISSION_MSG_MAP_ENTER,
                                6,
                                mapId,
                                MISSION_MAP_OUTPOST,
                                2,
                                1,
                                0,
                                {kMapFile, 1.0f, 2.0f, 0, 64, 1},
                                {},
                                {}};
    StrCopy(enter.characterName, u"Sorrel", MISSION_NAME_CHARS);
    memcpy(enter.serverTime, serverTime(now - 5).data(), MISSION_SERVER_TIME_BYTES);
    session.Push(enter);
    // A server clock behind the local one gives a negative offset: (now - 5) - now is -5, so the
    // difference has to be kept signed.
    EXPECT_EQ(-5, Context()->serverTimeOffset);
    EXPECT_EQ(std::u16string(u"Sorrel"), MissionCliGetCharacterName());
    EXPECT_EQ(6u, MissionCliGetPlayerId());
    EXPECT_EQ(MISSION_MAP_OUTPOST, MissionCliGetMap());
    EXPECT_EQ(0u, Context()->transferFlags & MISSION_TRANSFER_MAP_DESCRIBED) << "419 is no map description";
    EXPECT_EQ(MISSION_MAP_OUTPOST, m_load.map) << "the load sees the map just entered";
    // 64 of 255 is about a quarter turn: 2 pi * 64 / 255 is roughly 1.577.
    EXPECT_EQ(2.0f * 3.1415927f * 64.0f / 255.0f, m_load.facing);

    // From here on no map opens, so both kinds of message have to report the map as missing.
    m_mapOpens = false;
    session.Push(enter);
    session.Push(reload);
    // A sequence message flushes behind the answers: then every answer is in.
    TestGameSendSeq(GcGetGameConn(), 7);
    ASSERT_TRUE(session.Run([&] { return !session.Server().seqs[0].empty(); }));
    // The single 142 belongs to the first reload; the 419 whose map opened added none. The two 138
    // come from the last two pushes, one for each message kind.
    EXPECT_EQ(1u, session.Server().Received(0, MISSION_MSG_MAP_LOADED).size());
    EXPECT_EQ(2u, session.Server().Received(0, MISSION_MSG_MAP_MISSING).size());
    EXPECT_TRUE(session.IsConnected());
}

// A map that does not open is deleted only when the loader found the file
// damaged, and never when it is one of the client's own files.
TEST_F(MissionCliMsgTest, OnlyADamagedMapFileIsDeleted) {
    const uint32_t mapId = FindMap(5);
    ASSERT_LT(mapId, MISSIONS);
    // Puts a small file under the id, so that there is something to delete. Each case writes it
    // again, which keeps a deletion in one case from deciding the next.
    const auto write = [](FileId fileId) {
        uint32_t error = 0;
        const HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, file);
        FileWrite(file, "map", 3);
        FileClose(file);
    };
    struct Case {
        FileId fileId;
        bool damaged;
        bool deleted;
    };
    // The first two cases differ in the damage alone. The others probe the limit: the first data
    // file id may still be deleted, while file 3 and the reconnect file must survive even when
    // reported as damaged.
    const Case kCases[] = {
        {0x7A0101, false, false},
        {0x7A0101, true, true},
        {MISSION_FIRST_DATA_FILE_ID, true, true},
        {3, true, false},
        {MISSION_RECONNECT_FILE_ID, true, false},
    };
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    size_t missing = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fileId);
        write(c.fileId);
        m_mapDamaged = c.damaged;
        session.Push(MissionMsgMapReload{MISSION_MSG_MAP_RELOAD, {c.fileId, 0, 0, 0, 0, 0}, {}});
        EXPECT_EQ(!c.deleted, FileExistsId(nullptr, c.fileId, 0));
        // The server's list grows over the whole session, so case n waits until n answers are
        // there. Waiting for one would be satisfied by an earlier case's answer.
        ++missing;
        EXPECT_EQ(missing, session.WaitReceived(MISSION_MSG_MAP_MISSING, missing).size()) << "138 goes out";
    }
    EXPECT_EQ(0u, session.Server().Received(0, MISSION_MSG_MAP_LOADED).size());
}

// Values the client cannot hold close the connection with one line and
// change nothing.
TEST_F(MissionCliMsgTest, ImpossibleValuesAreRefused) {
    const uint32_t mapId = FindMap(5);
    const uint32_t noGameType = FindMapWithoutGameType();
    ASSERT_LT(mapId, MISSIONS);
    ASSERT_LT(noGameType, MISSIONS) << "some region type has no game type";
    // The map id is MISSIONS itself, the smallest value out of range.
    MissionMsgMove move = {MISSION_MSG_MOVE, {}, 1, 2, MISSIONS, 1, 5};
    // The map id is valid and the file id is 0, so the file check is the one that has to refuse
    // this record.
    MissionMsgMapEnter enter = {MISSION_MSG_MAP_ENTER, 1, mapId, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}, {}, {}};
    struct Case {
        const char* line;
        std::vector<uint8_t> record;
    };
    // Apart from the value named in its line, a record holds values that pass the checks before
    // it. The map without a game type, for example, is in range and so gets as far as the second
    // check of message 400.
    const Case kCases[] = {
        {"Msg: message 400 refused: mapId < MISSIONS; reading stops",
         Bytes(MissionMsgValue{MISSION_MSG_ERROR_REDIRECT, MISSIONS})},
        {"Msg: message 400 refused: gameType != GAME_TYPES; reading stops",
         Bytes(MissionMsgValue{MISSION_MSG_ERROR_REDIRECT, noGameType})},
        {"Msg: message 408 refused: a player id without class bits; reading stops",
         Bytes(MissionMsgMapDescription{MISSION_MSG_MAP_DESCRIPTION, 0x30000001, mapId, 0, 0, 0, 0})},
        {"Msg: message 408 refused: mapId < MISSIONS; reading stops",
         Bytes(MissionMsgMapDescription{MISSION_MSG_MAP_DESCRIPTION, 1, 0xFFFF, 0, 0, 0, 0})},
        {"Msg: message 419 refused: a map file id the archive can name; reading stops", Bytes(enter)},
        {"Msg: message 404 refused: a map file id the archive can name; reading stops",
         Bytes(MissionMsgMapReload{MISSION_MSG_MAP_RELOAD, {0, 0, 0, 0, 0, 0}, {}})},
        {"Msg: message 420 refused: mapId < MISSIONS; reading stops", Bytes(move)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        // Taken before the session exists, so the comparison also covers connecting and closing. A
        // refusal closes the connection, and that is why each case opens its own.
        const uint64_t before = IMissionCliGetStateDigest();
        CTestLogCapture log;
        CTestGameSession session;
        ASSERT_TRUE(session.IsConnected());
        session.Push((uint32_t)c.record.size(), c.record.data());
        ASSERT_TRUE(session.Run([&] { return session.IsClosed(); }));
        EXPECT_EQ(before, IMissionCliGetStateDigest());
        // First one refusal in total, then the exact wording: together they rule out a second
        // refusal with a different reason.
        EXPECT_EQ(1u, log.CountLines("refused")) << log.Text();
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    }
}

TEST_F(MissionCliMsgTest, RequestsReachTheServerAsPacked) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    const uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The name is too long for its field and has to be cut, not rejected: the server receives the
    // first 19 characters, up to and including the space after Longer.
    MissionCliSendNamedRequest(u"A Name Much Longer Than Allowed", value);
    MissionCliRequestObserveList();
    MissionCliRequestTournamentGroup(0x01020304, 0xFFFF, 0xAB);
    // The languages go out only while connected to a game.
    MissionCliSetTextLanguage(3);
    // The call with 3 came before this flag was set and must leave no trace. The single text
    // language record expected below carries 4.
    Context()->playerFlags |= PLAYER_FLAG_CONNECTED;
    MissionCliSetTextLanguage(4);
    MissionCliSetAudioLanguage(5);
    const uint8_t mask[3] = {0xF0, 0x0F, 0x55};
    IMissionCliSendManifestMask(sizeof(mask), mask);
    IMissionCliSendRequestManifest(876);
    IMissionCliSendRequestFeats(0x1234, 9);
    IMissionCliSendObserveGame(0xCAFE);
    IMissionCliSendReady(2, 1);
    IMissionCliSendEmpty(MISSION_MSG_MANIFEST_DONE);
    IMissionCliSendEmpty(MISSION_MSG_CONTEXT_READY);

    MissionMsgNamedRequest named = {MISSION_MSG_NAMED_REQUEST, {}, {1, 2, 3, 4, 5, 6, 7, 8}};
    StrCopy(named.characterName, u"A Name Much Longer ", MISSION_NAME_CHARS);
    // The count comes before the mask bytes. The rest of the array is zero here, and since whole
    // records are compared, it has to be zero in the received one too.
    MissionMsgManifestMask sentMask = {MISSION_MSG_MANIFEST_MASK, 3, {0xF0, 0x0F, 0x55}};
    struct Expected {
        uint32_t id;
        std::vector<uint8_t> record;
    };
    // Rows are looked up by id, so they check content and not the order of sending. Exactly one
    // record per id is expected, which would also expose a request sent twice.
    const Expected kExpected[] = {
        {MISSION_MSG_NAMED_REQUEST, Bytes(named)},
        {MISSION_MSG_REQUEST_OBSERVE_LIST, Bytes(MissionMsgEmpty{MISSION_MSG_REQUEST_OBSERVE_LIST})},
        {MISSION_MSG_REQUEST_TOURNAMENT_GROUP,
         Bytes(MissionMsgTournamentGroup{MISSION_MSG_REQUEST_TOURNAMENT_GROUP, 0x01020304, 0xFFFF, 0xAB})},
        {MISSION_MSG_TEXT_LANGUAGE, Bytes(MissionMsgValue{MISSION_MSG_TEXT_LANGUAGE, 4})},
        {MISSION_MSG_AUDIO_LANGUAGE, Bytes(MissionMsgValue{MISSION_MSG_AUDIO_LANGUAGE, 5})},
        {MISSION_MSG_MANIFEST_MASK, Bytes(sentMask)},
        {MISSION_MSG_REQUEST_MANIFEST, Bytes(MissionMsgValue{MISSION_MSG_REQUEST_MANIFEST, 876})},
        {MISSION_MSG_REQUEST_FEATS, Bytes(MissionMsgRequestFeats{MISSION_MSG_REQUEST_FEATS, 0x1234, 9})},
        {MISSION_MSG_OBSERVE_GAME, Bytes(MissionMsgValue{MISSION_MSG_OBSERVE_GAME, 0xCAFE})},
        {MISSION_MSG_READY, Bytes(MissionMsgReady{MISSION_MSG_READY, 2, 1})},
        {MISSION_MSG_MANIFEST_DONE, Bytes(MissionMsgEmpty{MISSION_MSG_MANIFEST_DONE})},
        {MISSION_MSG_CONTEXT_READY, Bytes(MissionMsgEmpty{MISSION_MSG_CONTEXT_READY})},
    };
    for (const Expected& expected : kExpected) {
        const auto received = session.WaitReceived(expected.id);
        ASSERT_EQ(1u, received.size()) << expected.id;
        EXPECT_EQ(expected.record, received[0]) << expected.id;
    }
}

TEST(MissionCliMsgDeathTest, AManifestMaskPastItsBytesIsFatal) {
    // One byte more than the mask field holds, the smallest size that must be stopped.
    const uint8_t mask[MISSION_MANIFEST_MASK_BYTES + 1] = {};
    // The call runs in a child process that must end with this condition in its error output. No
    // game is open here, so the size has to be checked before a connection is needed.
    EXPECT_DEATH(IMissionCliSendManifestMask(sizeof(mask), mask), "missionMaskBytes <= MISSION_MASK_BYTES");
}

} // namespace
