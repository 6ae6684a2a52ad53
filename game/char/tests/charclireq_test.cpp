// The character client's requests over the real game connection to the fake
// game server: every request id as the server decodes it, the gates that
// hold requests back, and the arguments that are our callers' faults.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/item/itemcli.h"

#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

#include "base/os/exe/exeapi.h"
#include "engine/map/map.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"
#include "net/msg/msg.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testmap.h"
#include "tests/support/testprop.h"
#include "tests/support/testrecord.h"
#include "tests/support/testworld.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<uint8_t>>;

using CRecord = CTestRecord;

// Consecutive values from first on: IRange(31, 8) gives 31 to 38. A count of 0 gives an empty
// list.
std::vector<uint32_t> IRange(uint32_t first, uint32_t count) {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

// The values are cast and handed to IMissionCliSetMap as they are. NONE is MISSION_MAPS, the same
// number a request refused for want of a map gives back, which lets GateMatrix derive answers from
// this enum.
enum class Map : uint32_t { OUTPOST = MISSION_MAP_OUTPOST, GAME = MISSION_MAP_GAME, NONE = MISSION_MAPS };
// DEAD and ALIVE both mean that the controlled character exists. Some gates ask for no more than
// that, others also want it living.
enum class Char { NONE, DEAD, ALIVE };

constexpr AgentId kControlled = 12;
// ISetState creates the controlled agent with the class CHAR_CLASS_PLAYER_BASE + kLocalPlayer, and
// SetUp makes this id the client's local player. The two must agree for ICharCliGetControlledChar
// to find the agent.
constexpr PlayerId kLocalPlayer = 3;
// Stands for the result of a call that returns nothing. It has to differ from the request answers
// and from the map kinds, since GateMatrix uses it to decide whether there is a result to compare.
constexpr uint32_t kNoResult = 0xDEADBEEF;

class CharCliReqTest : public CTestGameFixture {
protected:
    // The local player is written straight into the context once the game is connected, and
    // ICharCliPlayerGrow is called with the same id before any test creates that player's agent.
    // ASSERT_NO_FATAL_FAILURE stops here if connecting failed, because a fatal failure inside a
    // called function returns from that function alone.
    void SetUp() override {
        OpenGame({
            {UI_MSG_CONTROLLED_STOPPED, 0},
            {UI_MSG_QUEST_ACTIVE_CLEARED, 0},
        });
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        ICharCliGetContext()->localPlayerId = kLocalPlayer;
        ICharCliPlayerGrow(ICharCliGetContext(), kLocalPlayer);
    }
    // The game is closed first, while the state it works with is still there. The mission reset
    // then undoes the map that ISetState chose, so the next test does not inherit it.
    void TearDown() override {
        CloseGame();
        IMissionCliResetForTest();
        ExeTeardown();
    }

    // Brings the client into a given state from whatever the last call left, so the tests can go
    // through states in any order. It creates the agent only if it is missing and removes it only
    // if it is there.
    void ISetState(Map map, Char character, bool synth = false) {
        IMissionCliSetMap((uint32_t)map);
        // Assigns the whole flag word, so a synthetic flag from an earlier state does not linger
        // when synth is false.
        ICharCliGetContext()->clientFlags = synth ? CHAR_CLIENT_FLAG_SYNTH : 0;
        CTestWorld& world = CTestWorld::Get();
        if (character == Char::NONE) {
            if (world.HasAgent(kControlled))
                world.RemoveAgent(kControlled);
            return;
        }
        // An agent that is already there is kept, and going from DEAD to ALIVE changes its status
        // alone.
        if (!world.HasAgent(kControlled))
            world.CreateAgent(kControlled, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + kLocalPlayer);
        CCharCliChar* const controlled = ICharCliGetControlledChar();
        ASSERT_NE(nullptr, controlled);
        // The whole status is replaced, so ALIVE also clears whatever other status an earlier
        // request may have set.
        controlled->m_status = character == Char::DEAD ? CHAR_STATUS_DEAD : 0;
    }
    // How many stops the frames heard of since the last call.
    size_t IStops() {
        // Take empties the spy, so broadcasts of other kinds are dropped here uncounted. The tests
        // also call this just to discard what a change of state caused.
        size_t stops = 0;
        for (const TestBroadcast& broadcast : Take())
            stops += broadcast.msgId == UI_MSG_CONTROLLED_STOPPED;
        return stops;
    }
};

// One row per request id: the state the request is made in, the call, and
// every record the server decoded after it (none: nothing sent). Requests
// that take no gate are made on no map without a character. The ids whose
// senders need state kept elsewhere go through their packers here; those
// senders' own calls are in WaitingRequestsSendNothing.
struct Row {
    uint32_t id;
    Map map;
    Char character;
    // Run by the test after the state of the row is set up. Quests or attributes that a request
    // needs can therefore be created inside the call itself.
    std::function<uint32_t()> call;
    // Compared as a complete list, so a second record sent by mistake fails the row just as a
    // missing one does.
    Records records;
    uint32_t result; // kNoResult: the call has none
    size_t stops;
};

// Adapts a call without a result to the signature of Row::call. The callable is copied into the
// wrapper, which outlives the expression it was made in.
template <class F>
std::function<uint32_t()> IVoid(F call) {
    return [call] {
        call();
        return kNoResult;
    };
}

// A quest in the log, as the server gives it: with its marker, or without.
void IAddQuest(uint32_t quest, bool marked) {
    // Hands the record to the client's own receive handler, with no trip through the server, so
    // the quest is in the log when this returns. A true answer means that the handler accepted it.
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    if (marked) {
        // Message 72 carries the marker and also makes the quest active. TheActiveQuest expects
        // exactly these values back in its notice: 2.5, -4 and plane 1, on map 33, with flags
        // 0x40.
        const CharMsgQuestAdd add = {CHAR_MSG_QUEST_ADD, quest, 2.5f, -4.0f, 1, 33, 0x40, {}, {}, {}, 0};
        ASSERT_TRUE(MsgChannelGetRecv(channel, add.id)->dispatch(&add, nullptr));
        return;
    }
    // Message 79 has no marker field, which is what leaves this quest unmarked. It does not touch
    // the active quest.
    const CharMsgQuestUpdate update = {CHAR_MSG_QUEST_UPDATE, quest, 0x40, {}, {}, {}, 0};
    ASSERT_TRUE(MsgChannelGetRecv(channel, update.id)->dispatch(&update, nullptr));
}

// The controlled character carries a bundle, or nothing, and drops it.
uint32_t IDropBundle(bool carried) {
    // The character must exist, as its fields are written without a check; a caller sets the state
    // first. Weapon type and first equipment entry change together, so the character holds either
    // a bundle with an item or neither.
    CCharCliChar* const controlled = ICharCliGetControlledChar();
    controlled->m_weaponType = carried ? CHAR_ITEM_TYPE_BUNDLE : CHAR_WEAPON_TYPE_NONE;
    controlled->m_equipment[0] = carried ? 0x99 : 0;
    return CharCliRequestDropBundle();
}

const AgentPlanePoint kPoint = {1.5f, -2.25f, 3};
// Longer than a 32-character field can take. The records expect its first 31 characters, the last
// place being the terminator's.
const std::u16string kLong = u"A text that runs well past thirty-one characters";

// Builds the table that the round-trip test walks. The arrays are static because the lambdas use
// them without a capture, after this function has returned; accountName is a local and is
// therefore captured by copy where it is used.
std::vector<Row> IRows() {
    // Seventeen entries here and in kRanks, one more than message 14 takes. Row 14 expects 0 to 15
    // and 100 to 115, so the last of each list must be dropped.
    static const uint32_t kAttributes[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    static const uint32_t kRanks[17] = {100, 101, 102, 103, 104, 105, 106, 107, 108,
                                        109, 110, 111, 112, 113, 114, 115, 116};
    // Each knot goes as one 32-bit word, the second number in the high half. {1, 2} becomes
    // 0x00020001, and {300, 0x8000} becomes 0x8000012C, since 300 is 0x12C. The values 0xFFFF and
    // 0x8000 would show a half that spills into the other or is sign-extended.
    static const CharCliKnot kKnots[] = {{1, 2}, {0xFFFF, 0}, {300, 0x8000}};
    static const uint32_t kFive[] = {21, 22, 23, 24, 25};
    static const uint32_t kNine[] = {31, 32, 33, 34, 35, 36, 37, 38, 39};
    static const uint8_t kPrefs[] = {9, 8, 7, 6, 5};
    static const uint32_t kGive[] = {0x41, 0x42};
    // 0x105 does not fit a byte: its low byte is 5, which is what row 75 expects on the wire.
    static const uint32_t kGiveQuantities[] = {3, 0x105};
    static const uint32_t kRecv[] = {0x51, 0x52, 0x53};
    // 130 characters against a field of 122, so 121 arrive and the terminator takes the last
    // place.
    const std::u16string accountName(130, u'n');

    // The arguments within a row mostly differ from one another, so two fields packed in the wrong
    // order would show in the record.
    return {
        {12,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackAttribChange(12, 0x0A0B0C0D, 3, 7); }),
         {CRecord(12).U32(0x0A0B0C0D).U32(3).U32(7)},
         kNoResult,
         0},
        {13,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackAttribChange(13, 20, 4, 50); }),
         {CRecord(13).U32(20).U32(4).U32(50)},
         kNoResult,
         0},
        {14,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // Gives agent 21 an attribute entry before the ranks are set for it. The entry stays
             // afterwards, as the rows share one client.
             ICharCliAttribApplyCreate(21, 0, 0);
             CharCliAttribSetAll(21, 17, kAttributes, kRanks);
         }),
         {CRecord(14).U32(21).List(IRange(0, 16), 16).List(IRange(100, 16), 16)},
         kNoResult,
         0},
        {15,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // The quest has to be in the log first: abandoning one that is not held is an
             // assertion, as ArgumentsAreChecked shows. The rows for 16 and 18 add theirs for the
             // same reason.
             IAddQuest(0x1234, false);
             CharCliQuestAbandon(0x1234);
         }),
         {CRecord(15).U32(0x1234)},
         kNoResult,
         0},
        {16,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             IAddQuest(77, false);
             CharCliQuestRequestInfo(77);
         }),
         {CRecord(16).U32(77)},
         kNoResult,
         0},
        {17, Map::NONE, Char::NONE, IVoid([] { CharCliQuestClearActive(); }), {CRecord(17)}, kNoResult, 0},
        {18,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // Quest 9 is added without a marker, and the second value of the record is 1 for
             // that. For a quest with a marker it is 0, which TheActiveQuest covers.
             IAddQuest(9, false);
             CharCliQuestSetActive(9);
         }),
         {CRecord(18).U32(9).U32(1)},
         kNoResult,
         0},
        {19,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliHeroSetAiMode(40, 2); }),
         {CRecord(19).U32(40).U32(2)},
         kNoResult,
         0},
        {20,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliHeroSetTarget(0x01020304, 0xA0B0C0D0); }),
         {CRecord(20).U32(0x01020304).U32(0xA0B0C0D0)},
         kNoResult,
         0},
        {21,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliHeroClearTarget(77); }),
         {CRecord(21).U32(77)},
         kNoResult,
         0},
        {22,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // Sent as a bare record through ICharCliSend, without a request function of its own.
             // The row still proves the descriptor: the value must reach the server unchanged.
             ICharCliSend(CharMsgValue{22, 0xFEEDF00D});
         }),
         {CRecord(22).U32(0xFEEDF00D)},
         kNoResult,
         0},
        {23,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliHeroUseSkill(41, 7); }),
         {CRecord(23).U32(41).U32(7)},
         kNoResult,
         0},
        {24,
         Map::GAME,
         Char::NONE,
         IVoid([] { CharCliSendCompassMarker(42, kPoint); }),
         {CRecord(24).U32(42).Float(1.5f).Float(-2.25f).U32(3)},
         kNoResult,
         0},
        {25,
         Map::GAME,
         Char::NONE,
         IVoid([] {
             CharCliSendCompassPoint({-7.0f, 8.5f, 1});
         }),
         {CRecord(25).Float(-7.0f).Float(8.5f).U32(1)},
         kNoResult,
         0},
        {26,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackAgentUseSkillOnTarget(43, 310, 2, 44); }),
         {CRecord(26).U32(43).U32(310).U32(2).U32(44)},
         kNoResult,
         0},
        {27,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackAgentUseSkill(43, 311, 1); }),
         {CRecord(27).U32(43).U32(311).U32(1)},
         kNoResult,
         0},
        {28,
         Map::OUTPOST,
         Char::NONE,
         [] { return CharCliHeroAdd(37); },
         {CRecord(28).U32(37)},
         CHAR_REQUEST_SENT,
         0},
        // The last hero may be kicked though it cannot be added.
        {29,
         Map::OUTPOST,
         Char::NONE,
         [] { return CharCliHeroKick(38); },
         {CRecord(29).U32(38)},
         CHAR_REQUEST_SENT,
         0},
        {30,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendObserveRequest(1); }),
         {CRecord(30).U32(1)},
         kNoResult,
         0},
        {31,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendEffectAction(0x80000001, 5); }),
         {CRecord(31).U32(0x80000001).U32(5)},
         kNoResult,
         0},
        {32,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendAgentAction(45, 6); }),
         {CRecord(32).U32(45).U32(6)},
         kNoResult,
         0},
        {33,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendTargetAction(3, 46); }),
         {CRecord(33).U32(3).U32(46)},
         kNoResult,
         0},
        {34,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendSkillMonitor(47, 8); }),
         {CRecord(34).U32(47).U32(8)},
         kNoResult,
         0},
        {35,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendWeaponSetSwap(48, 1, 2); }),
         {CRecord(35).U32(48).U32(1).U32(2)},
         kNoResult,
         0},
        // The attack asks only that the character exists: a dead one is
        // stopped and the request goes.
        {36,
         Map::GAME,
         Char::DEAD,
         IVoid([] { CharCliRequestAttack(49, 1); }),
         {CRecord(36).U32(49).U32(1)},
         kNoResult,
         1},
        {37,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackUseSkill(14, 312, 0, 50, 1); }),
         {CRecord(37).U32(312).U32(0).U32(50).U32(1)},
         kNoResult,
         0},
        {38,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliRequestCancelAction(); }),
         {CRecord(38)},
         kNoResult,
         0},
        {39,
         Map::NONE,
         Char::DEAD,
         IVoid([] { CharCliSendEffectRemove(0x55); }),
         {CRecord(39).U32(0x55)},
         kNoResult,
         0},
        {40,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             ICharCliSend(CharMsgValue{40, 3});
         }),
         {CRecord(40).U32(3)},
         kNoResult,
         0},
        {41,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendPath(9, 3, kKnots); }),
         {CRecord(41).U32(9).List({0x00020001, 0x0000FFFF, 0x8000012C}, 16)},
         kNoResult,
         0},
        {42,
         Map::GAME,
         Char::NONE,
         [] { return CharCliSendMoveToAgent(51); },
         {CRecord(42).U32(51).U32(1)},
         CHAR_REQUEST_SENT,
         0},
        {44, Map::NONE, Char::ALIVE, [] { return IDropBundle(true); }, {CRecord(44)}, CHAR_REQUEST_SENT, 0},
        {45,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendGoldRequest(1000); }),
         {CRecord(45).U32(1000)},
         kNoResult,
         0},
        {46,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendUseItem(0x1111); }),
         {CRecord(46).U32(0x1111)},
         kNoResult,
         0},
        {47,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendUseItemOnAgent(52, 0x2222); }),
         {CRecord(47).U32(52).U32(0x2222)},
         kNoResult,
         0},
        {48,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendWeaponSetSelect(3); }),
         {CRecord(48).U32(3)},
         kNoResult,
         0},
        {49,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliRequestInteract(53); }),
         {CRecord(49).U32(53)},
         kNoResult,
         1},
        // Four items at most; the fifth is not sent.
        {50,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliSendGuildServiceBuy(2, 0x77, 5, kFive); }),
         {CRecord(50).U32(0x77).U32(2).List({21, 22, 23, 24}, 4)},
         kNoResult,
         0},
        {51,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliSendGuildFactionChange(1, 2, 3); }),
         {CRecord(51).U32(1).U32(2).U32(3)},
         kNoResult,
         0},
        {52,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliSendGuildRegister(5, kLong.c_str(), u"TAGLONG"); }),
         {CRecord(52).U32(5).Str(kLong.substr(0, 31), 32).Str(u"TAGLO", 6)},
         kNoResult,
         0},
        {53,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // Two of the four places are used, and the server decodes two elements: the count in
             // the record decides how much of the array goes.
             ICharCliSend(CharMsgValueList4{53, 8, 2, {10, 11}});
         }),
         {CRecord(53).U32(8).List({10, 11}, 4)},
         kNoResult,
         0},
        {54,
         Map::NONE,
         Char::ALIVE,
         IVoid([] {
             // 0x1234 sits in the one 16-bit field of the seven tabard values, the others being a
             // byte wide. Moved to a neighbouring field it would lose its high byte.
             CharCliSendGuildTabard(6, {1, 2, 3, 4, 5, 0x1234, 7});
         }),
         {CRecord(54).U32(6).U32(1).U32(2).U32(3).U32(4).U32(5).U32(0x1234).U32(7)},
         kNoResult,
         0},
        {55,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliRequestFollow(54, 1); }),
         {CRecord(55).U32(54).U32(1)},
         kNoResult,
         1},
        {56,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // The list filled to its limit of four, as the counterpart of the two in row 53.
             ICharCliSend(CharMsgValueList4{56, 9, 4, {1, 2, 3, 4}});
         }),
         {CRecord(56).U32(9).List({1, 2, 3, 4}, 4)},
         kNoResult,
         0},
        {57,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliSendNpcCommandA(10); }),
         {CRecord(57).U32(10)},
         kNoResult,
         0},
        {58,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliSendSkillPlace(11); }),
         {CRecord(58).U32(11)},
         kNoResult,
         0},
        {59,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // The motion code is computed from the axes: -1 and 1 give 6, which is the last value
             // of the expected record. The point and the direction before it go as they are.
             ICharCliPackMoveDirection({1.0f, 2.0f, 3}, {0.5f, -0.5f}, ICharCliMotionCode(-1, 1));
         }),
         {CRecord(59).Float(1.0f).Float(2.0f).U32(3).Float(0.5f).Float(-0.5f).U32(6)},
         kNoResult,
         0},
        {60,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             ICharCliPackMoveToPoint({4.0f, 5.0f, 6});
         }),
         {CRecord(60).Float(4.0f).Float(5.0f).U32(6)},
         kNoResult,
         0},
        {61,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliRequestPickUp(55, 0); }),
         {CRecord(61).U32(55).U32(0)},
         kNoResult,
         1},
        {62,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackRotation(0x3F800000, 0xBF000000); }),
         {CRecord(62).U32(0x3F800000).U32(0xBF000000)},
         kNoResult,
         0},
        {63,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSetProfessionSecondary(56, 4); }),
         {CRecord(63).U32(56).U32(4)},
         kNoResult,
         0},
        {64,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendTargetSelect(57); }),
         {CRecord(64).U32(57)},
         kNoResult,
         0},
        {65,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendMapTravel(2); }),
         {CRecord(65).U32(2)},
         kNoResult,
         0},
        {66,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendCallTarget(58); }),
         {CRecord(66).U32(58)},
         kNoResult,
         0},
        {67,
         Map::NONE,
         Char::DEAD,
         IVoid([] { CharCliSendPrefData(sizeof(kPrefs), kPrefs); }),
         {CRecord(67).ByteList({9, 8, 7, 6, 5}, 256)},
         kNoResult,
         0},
        {68,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackUseSkill(3, 313, 1, 59, 0); }),
         {CRecord(68).U32(313).U32(1).U32(59).U32(0)},
         kNoResult,
         0},
        {69,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             ICharCliPackSyncPosition({7.0f, 8.0f, 9});
         }),
         {CRecord(69).Float(7.0f).Float(8.0f).U32(9)},
         kNoResult,
         0},
        // Without a loaded map no point lies inside it.
        {70, Map::GAME, Char::ALIVE, IVoid([] { CharCliSendMapPoint(kPoint); }), {}, kNoResult, 0},
        {71,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliRequestDialog(60); }),
         {CRecord(71).U32(60)},
         kNoResult,
         1},
        {72,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // Both quantity lists are null, which selects message 72. The same packer called with
             // quantities in row 75 sends the longer message instead.
             ICharCliPackTransaction(CHAR_TRANSACTION_BUY, 5, 2, kGive, nullptr, 6, 1, kRecv, nullptr);
         }),
         {CRecord(72).U32(CHAR_TRANSACTION_BUY).U32(5).List({0x41, 0x42}, 16).U32(6).List({0x51}, 16)},
         kNoResult,
         0},
        {73,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliSendQuoteRequest(1); }),
         {CRecord(73).U32(1)},
         kNoResult,
         0},
        // Any flag but 0 goes as 1.
        {74,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliSendTraderTransaction(CHAR_TRANSACTION_SELL, 0x100, 7, 2, kGive, 8, 3, kRecv); }),
         {CRecord(74)
              .U32(CHAR_TRANSACTION_SELL)
              .U32(1)
              .U32(7)
              .List({0x41, 0x42}, 16)
              .U32(8)
              .List({0x51, 0x52, 0x53}, 16)},
         kNoResult,
         0},
        // Quantities go as their low byte; a list without them as 1 each.
        {75,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // One list with quantities is enough for message 75, and the other list still needs
             // one byte per item, hence three ones for the three items received.
             ICharCliPackTransaction(CHAR_TRANSACTION_CRAFT, 9, 2, kGive, kGiveQuantities, 10, 3, kRecv,
                                     nullptr);
         }),
         {CRecord(75)
              .U32(CHAR_TRANSACTION_CRAFT)
              .U32(9)
              .List({0x41, 0x42}, 16)
              .ByteList({3, 5}, 16)
              .U32(10)
              .List({0x51, 0x52, 0x53}, 16)
              .ByteList({1, 1, 1}, 16)},
         kNoResult,
         0},
        {76,
         Map::NONE,
         Char::ALIVE,
         IVoid([accountName] { CharCliSendAccountNameSet(1, accountName.c_str()); }),
         {CRecord(76).U32(1).Str(accountName.substr(0, 121), 122)},
         kNoResult,
         0},
        {77,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendItemAction(1, 0x0203, 4); }),
         {CRecord(77).U32(1).U32(0x0203).U32(4)},
         kNoResult,
         0},
        {78,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendItemActionOnAgent(61, 2, 0x0304, 5); }),
         {CRecord(78).U32(61).U32(2).U32(0x0304).U32(5)},
         kNoResult,
         0},
        {79,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliRequestUseAgent(62, 1); }),
         {CRecord(79).U32(62).U32(1)},
         kNoResult,
         1},
        {80,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliRequestAgentCommand(63, 0x10); }),
         {CRecord(80).U32(63).U32(0x10)},
         kNoResult,
         1},
        {81,
         Map::NONE,
         Char::ALIVE,
         IVoid([] { CharCliSendNpcCommandB(12); }),
         {CRecord(81).U32(12)},
         kNoResult,
         0},
        {82,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // The seven values are distinct and cross the border between the two 32-bit fields
             // and the five byte-wide ones.
             ICharCliSend(CharMsgUnsent82{82, {1, 2}, {3, 4, 5, 6, 7}});
         }),
         {CRecord(82).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6).U32(7)},
         kNoResult,
         0},
        {83,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendNpcRequest(13); }),
         {CRecord(83).U32(13)},
         kNoResult,
         0},
        // On a game map the mode change goes alone, the mode one up.
        {84,
         Map::GAME,
         Char::NONE,
         IVoid([] { CharCliHeroEnable(5, 1); }),
         {CRecord(84).U32(5).U32(2)},
         kNoResult,
         0},
        {85,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendKeyCommand(14, 15); }),
         {CRecord(85).U32(14).U32(15)},
         kNoResult,
         0},
        {86,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendTitleSelect(16); }),
         {CRecord(86).U32(16)},
         kNoResult,
         0},
        {87, Map::NONE, Char::NONE, IVoid([] { CharCliSendTitleClear(); }), {CRecord(87)}, kNoResult, 0},
        {88,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendSkillCaptureCancel(); }),
         {CRecord(88)},
         kNoResult,
         0},
        {89,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendSkillCapture(314); }),
         {CRecord(89).U32(314)},
         kNoResult,
         0},
        {90,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackSkillBarSet(64, 7, 315, 2); }),
         {CRecord(90).U32(64).U32(7).U32(315).U32(2)},
         kNoResult,
         0},
        // Eight skills at most; the ninth is not sent.
        {91,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackSkillBarLoad(64, 9, kNine); }),
         {CRecord(91).U32(64).List(IRange(31, 8), 8)},
         kNoResult,
         0},
        {92,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackSkillBarSwap(64, 1, 0, 2, 1); }),
         {CRecord(92).U32(64).U32(1).U32(0).U32(2).U32(1)},
         kNoResult,
         0},
        {93,
         Map::NONE,
         Char::NONE,
         IVoid([] { ICharCliPackSkillBarMove(64, 3, 0, 6); }),
         {CRecord(93).U32(64).U32(3).U32(0).U32(6)},
         kNoResult,
         0},
        {94,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendCharCreateChoice(1, 2); }),
         {CRecord(94).U32(1).U32(2)},
         kNoResult,
         0},
        {95,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             // The text array starts zeroed and StrCopy is bounded by CHAR_VOTE_TEXT_CHARS, so the
             // record holds a terminated string.
             CharMsgText message = {95, {}};
             StrCopy(message.text, u"ninety-five", CHAR_VOTE_TEXT_CHARS);
             ICharCliSend(message);
         }),
         {CRecord(95).Str(u"ninety-five", 32)},
         kNoResult,
         0},
        {96,
         Map::NONE,
         Char::NONE,
         IVoid([] {
             CharMsgVote message = {96, {}, 1};
             StrCopy(message.text, u"ninety-six", CHAR_VOTE_TEXT_CHARS);
             ICharCliSend(message);
         }),
         {CRecord(96).Str(u"ninety-six", 32).U32(1)},
         kNoResult,
         0},
        {190,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendVote(kLong.c_str(), 5); }),
         {CRecord(190).Str(kLong.substr(0, 31), 32).U32(5)},
         kNoResult,
         0},
        {191,
         Map::NONE,
         Char::NONE,
         IVoid([] { CharCliSendAgentSelect(65, 66); }),
         {CRecord(191).U32(65).U32(66)},
         kNoResult,
         0},
    };
}

// The wire form of every request, field by field: u32, i8/i16/i32 integers
// of that width, a point, s<n> a string below n characters, l<n> a counted
// array of at most n 32-bit elements, b<n> of n bytes.
TEST(CharCliSendTable, EachDescriptorIsTheWireForm) {
    struct Case {
        uint32_t id;
        const char* fields;
    };
    // Written out by hand instead of being taken from the client's structures, so that a changed
    // field there fails here until this table is changed too.
    static const Case kCases[] = {
        {12, "u32 i32 i32"},
        {13, "u32 i32 i32"},
        {14, "u32 l16 l16"},
        {15, "i32"},
        {16, "i32"},
        {17, ""},
        {18, "i32 i8"},
        {19, "u32 i32"},
        {20, "u32 u32"},
        {21, "u32"},
        {22, "i32"},
        {23, "u32 i32"},
        {24, "u32 point i32"},
        {25, "point i32"},
        {26, "u32 i32 i32 u32"},
        {27, "u32 i32 i32"},
        {28, "i16"},
        {29, "i16"},
        {30, "i8"},
        {31, "u32 i32"},
        {32, "u32 i32"},
        {33, "i8 u32"},
        {34, "u32 i32"},
        {35, "u32 i32 i32"},
        {36, "u32 i8"},
        {37, "u32 i32 i32 i8"},
        {38, ""},
        {39, "i32"},
        {40, "i32"},
        {41, "i32 l16"},
        {42, "i32 i8"},
        {44, ""},
        {45, "i32"},
        {46, "i32"},
        {47, "u32 i32"},
        {48, "i8"},
        {49, "u32"},
        {50, "i32 i8 l4"},
        {51, "i32 i8 i32"},
        {52, "i32 s32 s6"},
        {53, "i32 l4"},
        {54, "i32 i8 i8 i8 i8 i8 i16 i8"},
        {55, "u32 i8"},
        {56, "i32 l4"},
        {57, "i32"},
        {58, "i32"},
        {59, "point i32 point i32"},
        {60, "point i32"},
        {61, "u32 i8"},
        {62, "i32 i32"},
        {63, "u32 i8"},
        {64, "u32"},
        {65, "i8"},
        {66, "i32"},
        {67, "b256"},
        {68, "i32 i32 u32 i8"},
        {69, "point i32"},
        {70, "point i32"},
        {71, "u32"},
        {72, "i8 i32 l16 i32 l16"},
        {73, "i8"},
        {74, "i8 i8 i32 l16 i32 l16"},
        {75, "i8 i32 l16 b16 i32 l16 b16"},
        {76, "i8 s122"},
        {77, "i8 i16 i8"},
        {78, "u32 i8 i16 i8"},
        {79, "u32 i8"},
        {80, "u32 i32"},
        {81, "i32"},
        {82, "i32 i32 i8 i8 i8 i8 i8"},
        {83, "i32"},
        {84, "i16 i32"},
        {85, "i32 i32"},
        {86, "i32"},
        {87, ""},
        {88, ""},
        {89, "i32"},
        {90, "u32 i32 i32 i32"},
        {91, "u32 l8"},
        {92, "u32 i32 i32 i32 i32"},
        {93, "u32 i32 i32 i32"},
        {94, "i8 i8"},
        {95, "s32"},
        {96, "s32 i8"},
        {190, "s32 i8"},
        {191, "u32 u32"},
    };
    // Adding or dropping a message without touching the table does not compile. The same count is
    // compared with the rows of the round-trip test below.
    static_assert(arrsize(kCases) == CHAR_SEND_MSGS);
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    for (const Case& c : kCases) {
        // A descriptor begins with the message id, followed by its fields. For a message without
        // fields, such as 17, the id is all there is and the loop below does not run.
        std::vector<MsgField> expected = {c.id};
        std::string fields = c.fields;
        // Cuts the string at the spaces. For "i32 i8" the first cut is at 3, and start moves to 4;
        // then no space is found, so end becomes 6, and start moves to 7, past the end, which
        // stops the loop.
        for (size_t start = 0; start < fields.size();) {
            size_t end = fields.find(' ', start);
            if (end == std::string::npos)
                end = fields.size();
            const std::string field = fields.substr(start, end - start);
            start = end + 1;
            // The number after the first letter: 16 for "l16". For "point" atoi finds no digits
            // and gives 0, which is not used, because that name is matched as a whole.
            const uint32_t n = field.size() > 1 ? (uint32_t)atoi(field.c_str() + 1) : 0;
            // The whole names come before the tests of the first letter. Integer widths are given
            // in bits and turned into bytes, so "i16" becomes 2. The last branch covers l and b,
            // which take two fields, a count and then the array.
            if (field == "u32")
                expected.push_back(MSG_FIELD_U32);
            else if (field == "point")
                expected.push_back(MSG_FIELD_POINT);
            else if (field[0] == 'i')
                expected.push_back(MsgFieldMake(MSG_TYPE_INT, 0, n / 8));
            else if (field[0] == 's')
                expected.push_back(MsgFieldMake(MSG_TYPE_WSTR, 1, n));
            else
                expected.insert(expected.end(), {MsgFieldMake(MSG_TYPE_COUNT16, 1, n),
                                                 MsgFieldMake(MSG_TYPE_ARRAY, field[0] == 'l' ? 2 : 0, n)});
        }
        // Has to be an ASSERT, as the entry is dereferenced on the next line.
        const MsgSendEntry* const entry = MsgChannelGetSend(channel, c.id);
        ASSERT_NE(nullptr, entry) << c.id;
        // Compares the descriptor over its full count, so a field too many at the end is found as
        // well as a wrong one.
        EXPECT_EQ(expected, std::vector<MsgField>(entry->desc, entry->desc + entry->count)) << c.id;
    }
}

// Runs the table of IRows over one connection. For each row it sets the state, makes the call, and
// compares the result, the records the server decoded and the stops heard. Since the client is not
// reset between rows, a request left over from one would appear in the records of the next.
TEST_F(CharCliReqTest, EveryRequestIdReachesTheServerAsPacked) {
    const std::vector<Row> rows = IRows();
    std::set<uint32_t> ids;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ids.insert(row.id);
        ISetState(row.map, row.character);
        // Drops what the state change and the previous row broadcast, so the count after the call
        // belongs to this call.
        IStops();
        EXPECT_EQ(row.result, row.call());
        const Records received = TakeSent();
        EXPECT_EQ(row.records, received);
        EXPECT_EQ(row.stops, IStops());
        // The id is the first two bytes of a record, low byte first. The check is separate from
        // the comparison above and ties the records to the id the row is listed under.
        for (const std::vector<uint8_t>& record : received)
            EXPECT_EQ(row.id, record[0] | record[1] << 8);
    }
    // Every id of the table has its row, and every id the channel knows in
    // the module's ranges has its descriptor.
    EXPECT_EQ(CHAR_SEND_MSGS, ids.size());
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    // Also checks the gaps: 43 and 97 to 189 must have no row. That leaves 84 ids from 12 to 96
    // and two more, 190 and 191.
    for (uint32_t id = 12; id <= 191; ++id) {
        const bool expected = (id <= 96 && id != 43) || id >= 190;
        EXPECT_EQ(expected, ids.count(id) == 1) << id;
        if (expected) {
            EXPECT_NE(nullptr, MsgChannelGetSend(channel, id)) << id;
        }
    }
    EXPECT_TRUE(m_session->IsConnected());
}

// Each gate in every state: no map, outpost, game map; with and without
// the synthetic flag; no character, a dead one, a living one. The gate
// answers, and a request that takes it goes, exactly when the gate holds.
TEST_F(CharCliReqTest, GateMatrix) {
    // A gate combination together with a request that takes it. The gate can then be asked
    // directly and the request must give the same answer.
    struct Kind {
        const char* name;
        uint32_t gates;
        std::function<uint32_t()> request; // null: no request takes the gate alone
        uint32_t id;
    };
    // The combinations cover the two map gates, the synthetic exception, the two demands on the
    // character, and the stop with either of those demands. Void requests go through IVoid, so
    // they report kNoResult and their answer is not compared.
    const Kind kinds[] = {
        {"game", CHAR_GATE_GAME, [] { return CharCliSendMoveToAgent(5); }, CHAR_MSG_MOVE_TO_AGENT},
        {"outpost", CHAR_GATE_OUTPOST, [] { return CharCliHeroAdd(1); }, CHAR_MSG_HERO_ADD},
        {"outpost or synthetic", CHAR_GATE_OUTPOST_OR_SYNTH, nullptr, 0},
        {"present", CHAR_GATE_PRESENT, IVoid([] { CharCliSendEffectRemove(1); }), CHAR_MSG_EFFECT_REMOVE},
        {"able", CHAR_GATE_ABLE, IVoid([] { CharCliRequestCancelAction(); }), CHAR_MSG_CANCEL_ACTION},
        {"able, stop", CHAR_GATE_ABLE | CHAR_GATE_STOP, IVoid([] { CharCliRequestInteract(6); }),
         CHAR_MSG_INTERACT},
        {"game, present, stop", CHAR_GATE_GAME | CHAR_GATE_PRESENT | CHAR_GATE_STOP,
         IVoid([] { CharCliRequestAttack(7, 0); }), CHAR_MSG_ATTACK},
    };
    for (const Map map : {Map::NONE, Map::OUTPOST, Map::GAME}) {
        for (const bool synth : {false, true}) {
            for (const Char character : {Char::NONE, Char::DEAD, Char::ALIVE}) {
                // The state is set once and the kinds then run one after another in it. This works
                // because the requests used here leave map, flags and character alone.
                ISetState(map, character, synth);
                IStops();
                for (const Kind& kind : kinds) {
                    SCOPED_TRACE(testing::Message() << kind.name << " on map " << (uint32_t)map << ", synth "
                                                    << synth << ", character " << (int)character);
                    const uint32_t gates = kind.gates;
                    // From here to the stops, the expected outcome is worked out from the state
                    // without asking the client. The order of the tests is part of the rule: the
                    // map is judged before the character, so an attack with neither map nor
                    // character answers with the map kind and not with the plain refusal.
                    bool open = true;
                    uint32_t refusal = CHAR_REQUEST_SENT;
                    if ((gates & CHAR_GATE_GAME) && map != Map::GAME) {
                        open = false;
                        // The game gate answers an outpost with the plain refusal, and the absence
                        // of a map with MISSION_MAPS. The outpost gates differ: they give back the
                        // number of whatever map kind they found.
                        refusal = map == Map::OUTPOST ? CHAR_REQUEST_REFUSED : (uint32_t)map;
                    } else if ((gates & CHAR_GATE_OUTPOST) && map != Map::OUTPOST) {
                        open = false;
                        refusal = (uint32_t)map;
                    } else if ((gates & CHAR_GATE_OUTPOST_OR_SYNTH) && map != Map::OUTPOST && !synth) {
                        // With the synthetic flag this gate is open on a game map and on no map as
                        // well; the flag has no effect on the plain outpost gate above.
                        open = false;
                        refusal = (uint32_t)map;
                    } else if (((gates & CHAR_GATE_PRESENT) && character == Char::NONE) ||
                               ((gates & CHAR_GATE_ABLE) && character != Char::ALIVE)) {
                        // PRESENT lets a dead character through, ABLE does not. Without a
                        // character both are closed.
                        open = false;
                        refusal = CHAR_REQUEST_REFUSED;
                    }
                    // A closed gate must not stop the character, even when the combination asks
                    // for a stop. The bool becomes 0 or 1 to be compared with a count.
                    const size_t stops = open && (gates & CHAR_GATE_STOP) && character != Char::NONE;

                    // Starts at a value that is not among the expected answers, so a gate that
                    // leaves it unwritten is noticed. An open gate writes CHAR_REQUEST_SENT.
                    uint32_t answer = 0xFFFF;
                    EXPECT_EQ(open, ICharCliGate(gates, &answer));
                    EXPECT_EQ(refusal, answer);
                    // Asking the gate already performs the stop. It is counted and cleared here,
                    // so that the request below is measured on its own and has to cause its own
                    // stop.
                    EXPECT_EQ(stops, IStops());
                    // The gate without a request of its own has been checked by now, and nothing
                    // is left to send for it.
                    if (!kind.request)
                        continue;
                    const uint32_t result = kind.request();
                    if (result != kNoResult) {
                        EXPECT_EQ(refusal, result);
                    }
                    const Records received = TakeSent();
                    // ASSERT, because the first record is read below. An open gate must send
                    // exactly one record and a closed one none.
                    ASSERT_EQ(open ? 1u : 0u, received.size());
                    if (open) {
                        // One byte is enough to compare: the ids this client sends end at 191, so
                        // the high byte of an id is zero.
                        EXPECT_EQ(kind.id, received[0][0]);
                    }
                    EXPECT_EQ(stops, IStops()) << "the stop comes only with the request";
                }
            }
        }
    }
}

// The requests that name a skill of a bar send nothing for an agent without
// one, and answer the refusal.
TEST_F(CharCliReqTest, WaitingRequestsSendNothing) {
    // Map and character are as good as they can be, so that the missing skill bar is the reason
    // left for a refusal. The keys used are below 8; from 8 on the calls would assert instead.
    ISetState(Map::GAME, Char::ALIVE);
    static const uint32_t kSkills[] = {3, 4};
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliUseSkill(kControlled, 0, 0, 0));
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliAgentUseSkillOnTarget(kControlled, 1, 2));
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliHeroSkillUse(kControlled, 1, 2));
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliAgentUseSkill(kControlled, 1));
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliHeroSkillCancel(kControlled, 1));
    // Changes to the bar itself are asked for on an outpost. Setting the map alone leaves the
    // living character in place.
    IMissionCliSetMap(MISSION_MAP_OUTPOST);
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliSkillBarSet(kControlled, 1, 2, 0));
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliSkillBarLoad(kControlled, 2, kSkills));
    // Gives no answer to compare, so its part of the test is the empty list of records below.
    CharCliSkillBarSwap(kControlled, 1, 2);
    EXPECT_EQ(Records{}, TakeSent());
    EXPECT_EQ(0u, IStops());
}

// The give quantities go only when one differs from its item's quantity: a
// trade of whole stacks goes as message 72.
TEST_F(CharCliReqTest, TransactionsDropGiveQuantitiesOfWholeItems) {
    // Describes two items to the client, 0x41 with a quantity of 3 and 0x42 with 5. The apply
    // functions answer null when they accept the values, hence the comparison with nullptr.
    for (const uint32_t itemId : {0x41u, 0x42u}) {
        ASSERT_EQ(nullptr, ItemCliApplyDescribe(itemId, 0x1000, 11, 0, 0, 0, 0, 0, 1, false));
        ASSERT_EQ(nullptr, ItemCliApplyDetails(itemId, 1, itemId == 0x41 ? 3 : 5, u"Stack", 0, nullptr));
    }
    static const uint32_t kGive[] = {0x41, 0x42};
    // 0x43 is not described above, so the client has no quantity to compare the given one with.
    static const uint32_t kUnknown[] = {0x41, 0x43};
    static const uint32_t kWhole[] = {3, 5};
    // 3 is the whole of the first item but 4 is one short of the second.
    static const uint32_t kPart[] = {3, 4};
    static const uint32_t kRecv[] = {0x51};
    static const uint32_t kRecvQuantities[] = {2};
    struct Case {
        const char* title;
        const uint32_t* give;
        const uint32_t* giveQuantities;
        const uint32_t* recvQuantities;
        CRecord record;
    };
    // A single partial stack keeps the quantities of the whole list: 3 and 4 both go. An unknown
    // item counts as different, so 3 and 5 are sent. In the last case the give quantities match
    // and are dropped, but the receive quantity still calls for message 75; the give list then
    // goes with ones, not with 3 and 5.
    const Case kCases[] = {
        {"whole stacks", kGive, kWhole, nullptr,
         CRecord(72).U32(1).U32(2).List({0x41, 0x42}, 16).U32(3).List({0x51}, 16)},
        {"no quantities", kGive, nullptr, nullptr,
         CRecord(72).U32(1).U32(2).List({0x41, 0x42}, 16).U32(3).List({0x51}, 16)},
        {"part of a stack", kGive, kPart, nullptr,
         CRecord(75)
             .U32(1)
             .U32(2)
             .List({0x41, 0x42}, 16)
             .ByteList({3, 4}, 16)
             .U32(3)
             .List({0x51}, 16)
             .ByteList({1}, 16)},
        {"an item not known", kUnknown, kWhole, nullptr,
         CRecord(75)
             .U32(1)
             .U32(2)
             .List({0x41, 0x43}, 16)
             .ByteList({3, 5}, 16)
             .U32(3)
             .List({0x51}, 16)
             .ByteList({1}, 16)},
        {"whole stacks for a counted return", kGive, kWhole, kRecvQuantities,
         CRecord(75)
             .U32(1)
             .U32(2)
             .List({0x41, 0x42}, 16)
             .ByteList({1, 1}, 16)
             .U32(3)
             .List({0x51}, 16)
             .ByteList({2}, 16)},
    };
    ISetState(Map::GAME, Char::ALIVE);
    for (const Case& c : kCases) {
        // The answer is the same whichever of the two messages goes; the record below tells them
        // apart.
        EXPECT_EQ(CHAR_REQUEST_SENT,
                  CharCliSendTransaction(1, 2, 2, c.give, c.giveQuantities, 3, 1, kRecv, c.recvQuantities))
            << c.title;
        EXPECT_EQ(Records{c.record}, TakeSent()) << c.title;
    }
    ISetState(Map::GAME, Char::DEAD);
    // The arguments of the first case again, which went through for a living character. Only the
    // state differs, so the refusal comes from the character being dead.
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliSendTransaction(1, 2, 2, kGive, kWhole, 3, 1, kRecv, nullptr));
    EXPECT_EQ(Records{}, TakeSent());
}

TEST_F(CharCliReqTest, HeroesKickedOnOutpostsAndModesEverywhere) {
    ISetState(Map::OUTPOST, Char::NONE);
    // 38 is beyond what CharCliHeroAdd accepts, but disabling allows it, as kicking does.
    CharCliHeroDisable(38);
    CharCliHeroEnable(4, 0);
    // On an outpost both calls send the kick first and the mode second. Disabling sends mode 0;
    // enabling sends its mode plus one, so mode 0 goes as 1 and cannot be mistaken for disabling.
    const Records outpost = {CRecord(29).U32(38), CRecord(84).U32(38).U32(0), CRecord(29).U32(4),
                             CRecord(84).U32(4).U32(1)};
    EXPECT_EQ(outpost, TakeSent());
    // Adding and kicking answer the map kind elsewhere; the modes still go.
    ISetState(Map::GAME, Char::NONE);
    // No assertion and no plain refusal: the caller is told which kind of map stood in the way.
    EXPECT_EQ(MISSION_MAP_GAME, CharCliHeroAdd(1));
    EXPECT_EQ(MISSION_MAP_GAME, CharCliHeroKick(1));
    CharCliHeroDisable(2);
    ISetState(Map::NONE, Char::NONE);
    EXPECT_EQ(MISSION_MAPS, CharCliHeroAdd(1));
    EXPECT_EQ(MISSION_MAPS, CharCliHeroKick(1));
    // One record for five calls: the mode change made on the game map. The four refused adds and
    // kicks sent nothing.
    const Records elsewhere = {CRecord(84).U32(2).U32(0)};
    EXPECT_EQ(elsewhere, TakeSent());
}

// A quest with a marker is shown as it becomes active, and the server is
// asked for no marker of one without; clearing is shown before it goes.
TEST_F(CharCliReqTest, TheActiveQuest) {
    // The spy of the fixture does not listen for UI_MSG_QUEST_ACTIVE_SET, so it is replaced by one
    // that does and copies the whole notice.
    m_spy.reset();
    m_spy.emplace(std::map<uint32_t, uint32_t>{{UI_MSG_QUEST_ACTIVE_CLEARED, 0},
                                               {UI_MSG_QUEST_ACTIVE_SET, sizeof(CharCliQuestNotice)}});
    // The order matters: quest 10 arrives by message 72 and becomes active itself, so making 9
    // active below is a real change, and so is going back to 10.
    IAddQuest(9, false);
    IAddQuest(10, true);
    CharCliQuestSetActive(9);
    uint32_t active = 0;
    EXPECT_TRUE(CharCliQuestGetActive(&active, nullptr, nullptr));
    EXPECT_EQ(9u, active);
    EXPECT_EQ(std::vector<TestBroadcast>{}, Take()) << "a quest without a marker is not announced";
    // The second value is 1 for quest 9, which has no marker, and 0 for quest 10 further down,
    // which has one.
    EXPECT_EQ(Records{CRecord(18).U32(9).U32(1)}, TakeSent());

    CharCliQuestSetActive(10);
    // These are the values IAddQuest gave quest 10. The notice is built from the log, with no
    // answer from the server needed.
    const CharCliQuestNotice notice = {10, {2.5f, -4.0f, 1, 0}, 33, 0x40};
    // The bytes from the start of the notice to one past its end, the form in which the spy keeps
    // a payload of that size.
    const std::vector<TestBroadcast> set = {
        {UI_MSG_QUEST_ACTIVE_SET,
         std::vector<uint8_t>((const uint8_t*)&notice, (const uint8_t*)(&notice + 1))}};
    EXPECT_EQ(set, Take());
    EXPECT_EQ(Records{CRecord(18).U32(10).U32(0)}, TakeSent());

    // A request made while the frames hear of the clearing goes first.
    m_spy->onBroadcast = [](uint32_t msgId, const void*) {
        // Sends a request from inside the broadcast. If the client sent message 17 before telling
        // the frames, the order of the two records at the end would be reversed.
        if (msgId == UI_MSG_QUEST_ACTIVE_CLEARED)
            CharCliSendGoldRequest(5);
    };
    CharCliQuestClearActive();
    EXPECT_EQ(CHAR_QUEST_NONE, ICharCliGetContext()->activeQuest);
    const std::vector<TestBroadcast> cleared = {{UI_MSG_QUEST_ACTIVE_CLEARED, {}}};
    EXPECT_EQ(cleared, Take());
    const Records sent = {CRecord(45).U32(5), CRecord(17)};
    EXPECT_EQ(sent, TakeSent());
}

// Which transaction message goes, by the quantities given: none, the give
// list's, the receive list's, both.
TEST_F(CharCliReqTest, TransactionRules) {
    static const uint32_t kGive[] = {0x41};
    // 511, whose low byte is 0xFF. The cut must leave 255 and not some limit or error.
    static const uint32_t kGiveQuantities[] = {0x1FF};
    static const uint32_t kRecv[] = {0x51, 0x52};
    // As many quantities as items received, and none of them 1, so they cannot be confused with
    // the ones that fill in for a missing list.
    static const uint32_t kRecvQuantities[] = {2, 3};
    struct Case {
        const uint32_t* giveQuantities;
        const uint32_t* recvQuantities;
        std::vector<uint8_t> record;
    };
    // The quantity message: both lists with their quantities, a missing list
    // of quantities sent as ones.
    const auto quantities = [](std::initializer_list<uint8_t> give, std::initializer_list<uint8_t> recv) {
        return CRecord(75)
            .U32(1)
            .U32(2)
            .List({0x41}, 16)
            .ByteList(give, 16)
            .U32(3)
            .List({0x51, 0x52}, 16)
            .ByteList(recv, 16);
    };
    // The four combinations of the two lists. Message 72 goes only when both are missing; either
    // list alone brings in message 75, with ones for the other side.
    const Case cases[] = {
        {nullptr, nullptr, CRecord(72).U32(1).U32(2).List({0x41}, 16).U32(3).List({0x51, 0x52}, 16)},
        {kGiveQuantities, nullptr, quantities({0xFF}, {1, 1})},
        {nullptr, kRecvQuantities, quantities({1}, {2, 3})},
        {kGiveQuantities, kRecvQuantities, quantities({0xFF}, {2, 3})},
    };
    for (const Case& c : cases) {
        // Calls the packer directly, below the checks of CharCliSendTransaction. No state has to
        // be set, and item 0x41 need not be known, because quantities are not compared with stacks
        // at this level.
        ICharCliPackTransaction(1, 2, 1, kGive, c.giveQuantities, 3, 2, kRecv, c.recvQuantities);
        EXPECT_EQ(Records{c.record}, TakeSent());
    }
}

// A map point is taken inside the loaded map's rect only: its minimum in,
// its maximum out, no number nowhere; and only from a living character.
TEST_F(CharCliReqTest, MapPointsLieInsideTheLoadedMap) {
    // Kept in a local so that the map stays loaded until the test ends; the rect read below
    // belongs to it.
    const CTestLoadedMap map(*m_scope, "charclireq");
    ASSERT_TRUE(map.IsLoaded());
    // Filled as minimum x, minimum y, maximum x, maximum y, which the corners below rely on.
    float rect[4];
    MapGetRect(rect);

    ISetState(Map::GAME, Char::ALIVE);
    // The minimum corner is inside. The two points after it each put one coordinate on the maximum
    // and keep the other at the minimum, so each upper bound is tested by itself.
    CharCliSendMapPoint({rect[0], rect[1], 2});
    CharCliSendMapPoint({rect[2], rect[1], 2});
    CharCliSendMapPoint({rect[0], rect[3], 2});
    // NaN compares false with both bounds, so the test for a point inside has to be written so
    // that a false comparison means outside.
    CharCliSendMapPoint({NAN, rect[1], 2});
    // Just inside the maximum corner. The plane is 4 here and 2 elsewhere, which makes the two
    // accepted records easy to tell apart.
    CharCliSendMapPoint({rect[2] - 1.0f, rect[3] - 1.0f, 4});
    ISetState(Map::GAME, Char::DEAD);
    // The very point that was accepted first, now from a dead character. The two records expected
    // below show that it was not sent again.
    CharCliSendMapPoint({rect[0], rect[1], 2});
    const Records sent = {CRecord(70).Float(rect[0]).Float(rect[1]).U32(2),
                          CRecord(70).Float(rect[2] - 1.0f).Float(rect[3] - 1.0f).U32(4)};
    EXPECT_EQ(sent, TakeSent());
}

TEST_F(CharCliReqTest, TheBundleIsDroppedOnlyWhenCarried) {
    ISetState(Map::GAME, Char::ALIVE);
    // Called with a living character on a game map, so the empty hands are what is refused. The
    // case that sends is row 44 of the table.
    EXPECT_EQ(CHAR_REQUEST_REFUSED, IDropBundle(false));
    ISetState(Map::GAME, Char::NONE);
    // The request is made directly this time, since IDropBundle would write to a character that
    // does not exist.
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliRequestDropBundle());
    EXPECT_EQ(Records{}, TakeSent());
}

TEST(CharCliMotionCode, FromTheSignsOfTheAxes) {
    struct Case {
        float a;
        float b;
        uint32_t code;
    };
    // Just the signs count: -1 with 0.5 gives the same 6 as -1 with 1, and 0.001 with -3 the same
    // 2 as 1 with -1. Both axes at zero give 1, the code that 1 with 0 has as well.
    static const Case kCases[] = {
        {1, -1, 2}, {1, 0, 1},   {1, 1, 3},  {0, -1, 7},    {0, 0, 1},
        {0, 1, 8},  {-1, -1, 5}, {-1, 0, 4}, {-1, 0.5f, 6}, {0.001f, -3, 2},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.code, ICharCliMotionCode(c.a, c.b)) << c.a << ", " << c.b;
}

// Every argument that is our caller's fault, with its text. Each dies
// before anything is sent: no connection is needed.
TEST(CharCliReqDeathTest, ArgumentsAreChecked) {
    CTestPropScope scope;
    // These arrays are one element longer than the limits, so the counts passed below are true for
    // the memory behind them. It is the check of the count that ends the call, not a read past the
    // array.
    static const CharCliKnot kKnots[CHAR_PATH_KNOTS + 1] = {};
    static const uint32_t kItems[CHAR_MAX_TRANSACT_ITEM_COUNT + 1] = {};
    static const uint8_t kBytes[CHAR_PREF_BYTES + 1] = {};
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    // The texts are regular expressions, hence the escaped parentheses. The limits are met at
    // their edges: hero 38 fails for adding, where the bound is below HEROES, but kicking and
    // disabling fail first at 39. The quest cases use id 4 on an empty log.
    const Case cases[] = {
        {[] { CharCliHeroAdd(38); }, "hero < HEROES"},
        {[] { CharCliHeroAdd(0); }, "hero != HERO_UNUSED"},
        {[] { CharCliHeroKick(39); }, "hero <= HEROES"},
        {[] { CharCliHeroKick(0); }, "hero != HERO_UNUSED"},
        {[] { CharCliHeroDisable(39); }, "hero <= HEROES"},
        {[] { CharCliHeroEnable(0, 1); }, "hero != HERO_UNUSED"},
        {[] { CharCliHeroSetAiMode(1, 3); }, "mode < CHAR_AI_MODES"},
        {[] { CharCliHeroUseSkill(1, 8); }, "hotKey < CHAR_SKILL_HOTKEYS"},
        {[] { CharCliUseSkill(1, 8, 0, 0); }, "hotKey < CHAR_SKILL_HOTKEYS"},
        {[] { CharCliAgentUseSkillOnTarget(1, 8, 2); }, "hotKey < arrsize\\(hotKeyState->hotKey\\)"},
        {[] { CharCliHeroSkillCancel(1, 8); }, "hotKey < arrsize\\(hotKeyState->hotKey\\)"},
        {[] { CharCliSkillBarSet(1, 8, 2, 0); }, "hotKey < arrsize\\(hotKeyState->hotKey\\)"},
        {[] { CharCliSkillBarSwap(1, 8, 0); }, "hotKey1 < arrsize\\(hotKeyState->hotKey\\)"},
        {[] { CharCliSkillBarSwap(1, 0, 8); }, "hotKey2 < arrsize\\(hotKeyState->hotKey\\)"},
        {[] { CharCliSendPath(0, CHAR_PATH_KNOTS + 1, kKnots); },
         "knotCount <= arrsize\\(message.knotData\\)"},
        {[] { CharCliSendTraderTransaction(0, 0, 0, 17, kItems, 0, 0, nullptr); },
         "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT"},
        {[] { CharCliSendTraderTransaction(0, 0, 0, 0, nullptr, 0, 17, kItems); },
         "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT"},
        {[] { CharCliSendTransaction(0, 0, 17, kItems, nullptr, 0, 0, nullptr, nullptr); },
         "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT"},
        {[] { CharCliSendTransaction(0, 0, 0, nullptr, nullptr, 0, 17, kItems, nullptr); },
         "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT"},
        {[] { CharCliSendPrefData(CHAR_PREF_BYTES + 1, kBytes); }, "bytes <= sizeof\\(message.data\\)"},
        {[] { CharCliSendVote(u"no", CHAR_VOTES); }, "vote < CHAR_VOTES"},
        {[] { CharCliAttribIncrease(1, CHAR_ATTRIBUTES); }, "attribute < CHAR_ATTRIBUTES"},
        {[] { CharCliQuestAbandon(4); }, "context->challengeSortArray.Find\\(challenge\\)"},
        {[] { CharCliQuestRequestInfo(4); }, "context->challengeSortArray.Find\\(challenge\\)"},
        {[] { CharCliQuestSetActive(4); }, "Assertion: ptr"},
    };
    // Each call runs in a child process of its own, so one that dies leaves nothing behind for the
    // next.
    for (const Case& c : cases)
        EXPECT_DEATH(c.call(), c.text);
}

} // namespace
