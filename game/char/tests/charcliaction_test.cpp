// The controlled character's actions over the real game connection to the
// fake game server and the fake world: every action in every state of the
// map and the character, the skill use's checks, the walks and the position
// reports.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charcliseam.h"

#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

#include "engine/map/map.h"

#include "base/os/exe/exeapi.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testmap.h"
#include "tests/support/testprop.h"
#include "tests/support/testrecord.h"
#include "tests/support/testworld.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<uint8_t>>;

enum class Map : uint32_t { OUTPOST = MISSION_MAP_OUTPOST, GAME = MISSION_MAP_GAME, NONE = MISSION_MAPS };
enum class Char { NONE, DEAD, ALIVE };

constexpr AgentId kControlled = 12;
constexpr AgentId kBarAgent = 40;
constexpr PlayerId kLocalPlayer = 3;
constexpr uint32_t kNoResult = 0xDEADBEEF;
// The request a stop sends from the frames' side: a record of it ahead of
// an action's shows that the character stopped before the action went.
constexpr uint32_t kStopMarker = 0x5709;
const std::vector<uint8_t> kMarkerRecord = CTestRecord(45).U32(kStopMarker);

// Skills of the skill table by what the checks read of them.
constexpr uint32_t kAttackSkill = 1;        // type 14, chapter 0
constexpr uint32_t kMovingSkill = 61;       // type 3, which walks on
constexpr uint32_t kStoppingSkill = 8;      // type 8
constexpr uint32_t kKeepsMovingAttack = 57; // type 14 with the flag that walks on
constexpr uint32_t kTypeNoneSkill = 14;     // type 0
constexpr uint32_t kType17Skill = 12;
constexpr uint32_t kChapter2Skill = 27; // type 14
constexpr uint32_t kAllChapters = 0x3F;
constexpr uint32_t kChapters013 = 0x0B;

CCharCliChar* IControlled() {
    return ICharCliGetControlledChar();
}

class CharCliActionTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame({{UI_MSG_CONTROLLED_STOPPED, 0}});
        m_map.emplace(*m_scope, "charcliaction");
        ASSERT_TRUE(m_map->IsLoaded());
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        ICharCliSetPreloadProc([](void*, const char16_t[]) {}, nullptr);
        CharCliContext* const context = ICharCliGetContext();
        context->localPlayerId = kLocalPlayer;
        ICharCliPlayerGrow(context, kLocalPlayer);
        IMissionCliSetChapterMasks(kAllChapters, kAllChapters);
        // The controlled character's bar and another agent's, for the
        // bar's own requests.
        ISetBar(kControlled, {kAttackSkill, kMovingSkill});
        ISetBar(kBarAgent, {5, 6});
        // Every walk finds its way.
        CTestWorld::Get().SetPathPoints({{100.0f, 0.0f, 0, 0}});
        m_spy->onBroadcast = [](uint32_t msgId, const void*) {
            if (msgId == UI_MSG_CONTROLLED_STOPPED)
                CharCliSendGoldRequest(kStopMarker);
        };
    }
    void TearDown() override {
        ICharCliSetPreloadProc(nullptr, nullptr);
        // The map, loaded in the context before the session, ends after the
        // session and before the context.
        m_session.reset();
        m_spy.reset();
        m_map.reset();
        CloseGame();
        IMissionCliResetForTest();
        ExeTeardown();
    }

    static void ISetBar(AgentId agent, std::vector<uint32_t> skills) {
        const std::vector<uint32_t> copies(skills.size(), 0);
        ASSERT_EQ(nullptr,
                  ICharCliSkillApplyBar(agent, (uint32_t)skills.size(), skills.data(), copies.data(), true));
    }
    void ISetState(Map map, Char character) {
        IMissionCliSetMap((uint32_t)map);
        CTestWorld& world = CTestWorld::Get();
        if (character == Char::NONE) {
            if (world.HasAgent(kControlled))
                world.RemoveAgent(kControlled);
            return;
        }
        if (!world.HasAgent(kControlled))
            world.CreateAgent(kControlled, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + kLocalPlayer);
        ASSERT_NE(nullptr, IControlled());
        IControlled()->m_status = character == Char::DEAD ? CHAR_STATUS_DEAD : 0;
        // It carries a bundle, for the request to drop it.
        IControlled()->m_weaponType = CHAR_ITEM_TYPE_BUNDLE;
        IControlled()->m_equipment[0] = 0x99;
    }

    std::optional<CTestLoadedMap> m_map;
};

// What an action asks of the state before it acts.
enum class Gate {
    NONE,             // always
    PRESENT,          // the controlled character exists, dead or alive
    ALIVE,            // it exists and lives
    GAME,             // a game map
    GAME_ALIVE,       // a game map, then a living character
    GAME_PRESENT,     // a game map, then a character, dead or alive
    OUTPOST_OR_SYNTH, // an outpost (the synthetic flag is not set here)
};

bool IOpen(Gate gate, Map map, Char character) {
    switch (gate) {
    case Gate::NONE:
        return true;
    case Gate::PRESENT:
        return character != Char::NONE;
    case Gate::ALIVE:
        return character == Char::ALIVE;
    case Gate::GAME:
        return map == Map::GAME;
    case Gate::GAME_ALIVE:
        return map == Map::GAME && character == Char::ALIVE;
    case Gate::GAME_PRESENT:
        return map == Map::GAME && character != Char::NONE;
    case Gate::OUTPOST_OR_SYNTH:
        return map == Map::OUTPOST;
    }
    return false;
}

// What a refused action answers: the map kind where a map refused it (an
// outpost's 0 would read as sent), else the refusal.
uint32_t IRefusal(Gate gate, Map map) {
    const bool mapGate = gate == Gate::GAME || gate == Gate::GAME_ALIVE || gate == Gate::GAME_PRESENT;
    if (mapGate && map != Map::GAME)
        return map == Map::OUTPOST ? CHAR_REQUEST_REFUSED : (uint32_t)map;
    if (gate == Gate::OUTPOST_OR_SYNTH && map != Map::OUTPOST)
        return (uint32_t)map;
    return CHAR_REQUEST_REFUSED;
}

template <class F>
std::function<uint32_t()> IVoid(F call) {
    return [call] {
        call();
        return kNoResult;
    };
}

// One action: its gate, the call, the records the server decodes when the
// gate opens, and whether it stops the character first. An action with an
// effect and no record says whether the effect came.
struct Action {
    const char* name;
    Gate gate;
    std::function<uint32_t()> call;
    Records records;
    bool stops;
    std::function<bool()> effect;
};

const AgentPlanePoint kPoint = {1.5f, -2.25f, 3};

std::vector<Action> IActions() {
    static const CharCliKnot kKnots[] = {{1, 2}};
    static const uint32_t kItems[] = {0x41};
    static const uint32_t kTwoSkills[] = {5, 6};
    static const uint8_t kPrefs[] = {9, 8};
    const float inf = INFINITY;
    using R = CTestRecord;
    return {
        {"CharCliSendEffectAction",
         Gate::NONE,
         IVoid([] { CharCliSendEffectAction(1, 2); }),
         {R(31).U32(1).U32(2)},
         false,
         nullptr},
        {"CharCliSendAgentAction",
         Gate::NONE,
         IVoid([] { CharCliSendAgentAction(3, 4); }),
         {R(32).U32(3).U32(4)},
         false,
         nullptr},
        {"CharCliSendTargetAction",
         Gate::NONE,
         IVoid([] { CharCliSendTargetAction(5, 6); }),
         {R(33).U32(5).U32(6)},
         false,
         nullptr},
        {"CharCliSendSkillMonitor",
         Gate::NONE,
         IVoid([] { CharCliSendSkillMonitor(7, 8); }),
         {R(34).U32(7).U32(8)},
         false,
         nullptr},
        {"CharCliSendWeaponSetSwap",
         Gate::NONE,
         IVoid([] { CharCliSendWeaponSetSwap(9, 1, 0); }),
         {R(35).U32(9).U32(1).U32(0)},
         false,
         nullptr},
        {"CharCliRequestAttack",
         Gate::GAME_PRESENT,
         IVoid([] { CharCliRequestAttack(20, 1); }),
         {R(36).U32(20).U32(1)},
         true,
         nullptr},
        {"CharCliUseSkill (type 14)",
         Gate::GAME_ALIVE,
         [] { return CharCliUseSkill(kControlled, 0, 21, 1); },
         {R(37).U32(kAttackSkill).U32(0).U32(21).U32(1)},
         true,
         nullptr},
        {"CharCliUseSkill (a type that walks on)",
         Gate::GAME_ALIVE,
         [] { return CharCliUseSkill(kControlled, 1, 22, 0); },
         {R(68).U32(kMovingSkill).U32(0).U32(22).U32(0)},
         false,
         nullptr},
        {"CharCliRequestCancelAction",
         Gate::ALIVE,
         IVoid([] { CharCliRequestCancelAction(); }),
         {R(38)},
         false,
         nullptr},
        {"CharCliSendEffectRemove",
         Gate::PRESENT,
         IVoid([] { CharCliSendEffectRemove(23); }),
         {R(39).U32(23)},
         false,
         nullptr},
        {"CharCliSendPath",
         Gate::NONE,
         IVoid([] { CharCliSendPath(2, 1, kKnots); }),
         {R(41).U32(2).List({0x00020001}, 16)},
         false,
         nullptr},
        {"CharCliSendMoveToAgent",
         Gate::GAME,
         [] { return CharCliSendMoveToAgent(24); },
         {R(42).U32(24).U32(1)},
         false,
         nullptr},
        {"CharCliSendMoveToAgent2",
         Gate::GAME,
         IVoid([] { CharCliSendMoveToAgent2(25, 0); }),
         {R(42).U32(25).U32(0)},
         false,
         nullptr},
        {"CharCliRequestDropBundle",
         Gate::PRESENT,
         [] { return CharCliRequestDropBundle(); },
         {R(44)},
         false,
         nullptr},
        {"CharCliSendGoldRequest",
         Gate::NONE,
         IVoid([] { CharCliSendGoldRequest(26); }),
         {R(45).U32(26)},
         false,
         nullptr},
        {"CharCliSendUseItem",
         Gate::NONE,
         IVoid([] { CharCliSendUseItem(27); }),
         {R(46).U32(27)},
         false,
         nullptr},
        {"CharCliSendUseItemOnAgent",
         Gate::NONE,
         IVoid([] { CharCliSendUseItemOnAgent(28, 29); }),
         {R(47).U32(28).U32(29)},
         false,
         nullptr},
        {"CharCliSendWeaponSetSelect",
         Gate::NONE,
         IVoid([] { CharCliSendWeaponSetSelect(2); }),
         {R(48).U32(2)},
         false,
         nullptr},
        {"CharCliRequestInteract",
         Gate::ALIVE,
         IVoid([] { CharCliRequestInteract(30); }),
         {R(49).U32(30)},
         true,
         nullptr},
        {"CharCliSendGuildServiceBuy",
         Gate::ALIVE,
         IVoid([] { CharCliSendGuildServiceBuy(1, 2, 1, kItems); }),
         {R(50).U32(2).U32(1).List({0x41}, 4)},
         false,
         nullptr},
        {"CharCliSendGuildFactionChange",
         Gate::ALIVE,
         IVoid([] { CharCliSendGuildFactionChange(1, 0, 3); }),
         {R(51).U32(1).U32(0).U32(3)},
         false,
         nullptr},
        {"CharCliSendGuildRegister",
         Gate::ALIVE,
         IVoid([] { CharCliSendGuildRegister(4, u"Guild", u"GLD"); }),
         {R(52).U32(4).Str(u"Guild", 32).Str(u"GLD", 6)},
         false,
         nullptr},
        {"CharCliSendGuildTabard",
         Gate::ALIVE,
         IVoid([] {
             CharCliSendGuildTabard(5, {1, 2, 3, 4, 5, 6, 7});
         }),
         {R(54).U32(5).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6).U32(7)},
         false,
         nullptr},
        {"CharCliRequestFollow",
         Gate::ALIVE,
         IVoid([] { CharCliRequestFollow(31, 1); }),
         {R(55).U32(31).U32(1)},
         true,
         nullptr},
        {"CharCliSendNpcCommandA",
         Gate::ALIVE,
         IVoid([] { CharCliSendNpcCommandA(32); }),
         {R(57).U32(32)},
         false,
         nullptr},
        {"CharCliSendSkillPlace",
         Gate::ALIVE,
         IVoid([] { CharCliSendSkillPlace(33); }),
         {R(58).U32(33)},
         false,
         nullptr},
        {"CharCliMoveDirection",
         Gate::ALIVE,
         IVoid([] {
             CharCliMoveDirection({0.0f, 1.0f}, 2.0f, 1, -1, true);
         }),
         {R(59).Float(0).Float(0).U32(0).Float(0).Float(2).U32(2)},
         false,
         nullptr},
        {"CharCliMoveToPoint",
         Gate::ALIVE,
         IVoid([] { CharCliMoveToPoint(kPoint); }),
         {R(60).Float(1.5f).Float(-2.25f).U32(3)},
         false,
         nullptr},
        {"CharCliRequestPickUp",
         Gate::ALIVE,
         IVoid([] { CharCliRequestPickUp(34, 0); }),
         {R(61).U32(34).U32(0)},
         true,
         nullptr},
        // A turn and its end, each a change the server hears of.
        {"CharCliSetRotation",
         Gate::ALIVE,
         IVoid([] {
             CharCliSetRotation(0.5f);
             CharCliSetRotation(0.0f);
         }),
         {R(62).Float(inf).Float(0.5f), R(62).Float(0.0f).Float(1.0f)},
         false,
         nullptr},
        {"CharCliSetProfessionSecondary",
         Gate::NONE,
         IVoid([] { CharCliSetProfessionSecondary(35, 4); }),
         {R(63).U32(35).U32(4)},
         false,
         nullptr},
        {"CharCliSendTargetSelect",
         Gate::NONE,
         IVoid([] { CharCliSendTargetSelect(36); }),
         {R(64).U32(36)},
         false,
         nullptr},
        {"CharCliSendMapTravel",
         Gate::NONE,
         IVoid([] { CharCliSendMapTravel(1); }),
         {R(65).U32(1)},
         false,
         nullptr},
        {"CharCliSendCallTarget",
         Gate::NONE,
         IVoid([] { CharCliSendCallTarget(37); }),
         {R(66).U32(37)},
         false,
         nullptr},
        {"CharCliSendPrefData",
         Gate::PRESENT,
         IVoid([] { CharCliSendPrefData(sizeof(kPrefs), kPrefs); }),
         {R(67).ByteList({9, 8}, 256)},
         false,
         nullptr},
        // The position last told is forgotten first, so that each state
        // has a report to make.
        {"CharCliSyncPosition",
         Gate::ALIVE,
         [] {
             ICharCliResetControlledPosition(ICharCliGetContext());
             return CharCliSyncPosition();
         },
         {R(69).Float(0).Float(0).U32(0)},
         false,
         nullptr},
        {"CharCliSendMapPoint",
         Gate::ALIVE,
         IVoid([] { CharCliSendMapPoint(kPoint); }),
         {R(70).Float(1.5f).Float(-2.25f).U32(3)},
         false,
         nullptr},
        {"CharCliRequestDialog",
         Gate::ALIVE,
         IVoid([] { CharCliRequestDialog(38); }),
         {R(71).U32(38)},
         true,
         nullptr},
        {"CharCliSendQuoteRequest",
         Gate::ALIVE,
         IVoid([] { CharCliSendQuoteRequest(1); }),
         {R(73).U32(1)},
         false,
         nullptr},
        {"CharCliSendTraderTransaction",
         Gate::ALIVE,
         IVoid([] { CharCliSendTraderTransaction(1, 0, 2, 1, kItems, 3, 0, nullptr); }),
         {R(74).U32(1).U32(0).U32(2).List({0x41}, 16).U32(3).List({}, 16)},
         false,
         nullptr},
        {"CharCliSendTransaction",
         Gate::ALIVE,
         [] { return CharCliSendTransaction(1, 2, 1, kItems, nullptr, 3, 0, nullptr, nullptr); },
         {R(72).U32(1).U32(2).List({0x41}, 16).U32(3).List({}, 16)},
         false,
         nullptr},
        {"CharCliSendAccountNameSet",
         Gate::ALIVE,
         IVoid([] { CharCliSendAccountNameSet(1, u"Name"); }),
         {R(76).U32(1).Str(u"Name", 122)},
         false,
         nullptr},
        {"CharCliSendItemAction",
         Gate::NONE,
         IVoid([] { CharCliSendItemAction(1, 2, 3); }),
         {R(77).U32(1).U32(2).U32(3)},
         false,
         nullptr},
        {"CharCliSendItemActionOnAgent",
         Gate::NONE,
         IVoid([] { CharCliSendItemActionOnAgent(39, 1, 2, 3); }),
         {R(78).U32(39).U32(1).U32(2).U32(3)},
         false,
         nullptr},
        {"CharCliRequestUseAgent",
         Gate::ALIVE,
         IVoid([] { CharCliRequestUseAgent(41, 1); }),
         {R(79).U32(41).U32(1)},
         true,
         nullptr},
        {"CharCliRequestAgentCommand",
         Gate::ALIVE,
         IVoid([] { CharCliRequestAgentCommand(42, 2); }),
         {R(80).U32(42).U32(2)},
         true,
         nullptr},
        {"CharCliSendNpcCommandB",
         Gate::ALIVE,
         IVoid([] { CharCliSendNpcCommandB(43); }),
         {R(81).U32(43)},
         false,
         nullptr},
        {"CharCliSendNpcRequest",
         Gate::NONE,
         IVoid([] { CharCliSendNpcRequest(44); }),
         {R(83).U32(44)},
         false,
         nullptr},
        {"CharCliSendKeyCommand",
         Gate::NONE,
         IVoid([] { CharCliSendKeyCommand(1, 2); }),
         {R(85).U32(1).U32(2)},
         false,
         nullptr},
        {"CharCliSendTitleSelect",
         Gate::NONE,
         IVoid([] { CharCliSendTitleSelect(3); }),
         {R(86).U32(3)},
         false,
         nullptr},
        {"CharCliSendTitleClear",
         Gate::NONE,
         IVoid([] { CharCliSendTitleClear(); }),
         {R(87)},
         false,
         nullptr},
        {"CharCliSendSkillCaptureCancel",
         Gate::NONE,
         IVoid([] { CharCliSendSkillCaptureCancel(); }),
         {R(88)},
         false,
         nullptr},
        {"CharCliSendSkillCapture",
         Gate::NONE,
         IVoid([] { CharCliSendSkillCapture(45); }),
         {R(89).U32(45)},
         false,
         nullptr},
        {"CharCliSkillBarSet",
         Gate::OUTPOST_OR_SYNTH,
         [] { return CharCliSkillBarSet(kBarAgent, 7, 9, 0); },
         {R(90).U32(kBarAgent).U32(7).U32(9).U32(0)},
         false,
         nullptr},
        {"CharCliSkillBarLoad",
         Gate::OUTPOST_OR_SYNTH,
         [] { return CharCliSkillBarLoad(kBarAgent, 2, kTwoSkills); },
         {R(91).U32(kBarAgent).List({5, 6}, 8)},
         false,
         nullptr},
        // Swapped there and back: the bar ends as it began.
        {"CharCliSkillBarSwap",
         Gate::NONE,
         IVoid([] {
             CharCliSkillBarSwap(kBarAgent, 0, 1);
             CharCliSkillBarSwap(kBarAgent, 0, 1);
         }),
         {R(92).U32(kBarAgent).U32(5).U32(0).U32(6).U32(0), R(92).U32(kBarAgent).U32(6).U32(0).U32(5).U32(0)},
         false,
         nullptr},
        {"CharCliSendCharCreateChoice",
         Gate::NONE,
         IVoid([] { CharCliSendCharCreateChoice(1, 2); }),
         {R(94).U32(1).U32(2)},
         false,
         nullptr},
        {"CharCliSendVote",
         Gate::NONE,
         IVoid([] { CharCliSendVote(u"Vote", 5); }),
         {R(190).Str(u"Vote", 32).U32(5)},
         false,
         nullptr},
        {"CharCliSendAgentSelect",
         Gate::NONE,
         IVoid([] { CharCliSendAgentSelect(46, 47); }),
         {R(191).U32(46).U32(47)},
         false,
         nullptr},
        {"CharCliControlledMove",
         Gate::ALIVE,
         [] {
             if (IControlled())
                 IControlled()->m_facingDirection = {};
             return CharCliControlledMove({0.0f, -1.0f});
         },
         {},
         false,
         [] { return IControlled() && IControlled()->m_facingDirection.y == -1.0f; }},
        {"CharCliControlledSetRunMode",
         Gate::PRESENT,
         IVoid([] {
             if (IControlled())
                 IControlled()->m_flags &= ~CCharCliChar::FLAG_AUTO_FACE;
             CharCliControlledSetRunMode(true);
         }),
         {},
         false,
         [] { return IControlled() && (IControlled()->m_flags & CCharCliChar::FLAG_AUTO_FACE); }},
    };
}

// Every action on no map, an outpost and a game map, with no controlled
// character, a dead one and a living one: the records the server decodes
// (a stop's marker first), the answer, the effect.
TEST_F(CharCliActionTest, EveryActionInEveryState) {
    const std::vector<Action> actions = IActions();
    for (const Map map : {Map::NONE, Map::OUTPOST, Map::GAME}) {
        for (const Char character : {Char::NONE, Char::DEAD, Char::ALIVE}) {
            ISetState(map, character);
            TakeSent();
            for (const Action& action : actions) {
                SCOPED_TRACE(testing::Message() << action.name << " on map " << (uint32_t)map
                                                << ", character " << (int)character);
                const bool open = IOpen(action.gate, map, character);
                const uint32_t result = action.call();
                Records expected;
                if (open && action.stops)
                    expected.push_back(kMarkerRecord);
                if (open)
                    expected.insert(expected.end(), action.records.begin(), action.records.end());
                EXPECT_EQ(expected, TakeSent());
                if (result != kNoResult) {
                    EXPECT_EQ(open ? CHAR_REQUEST_SENT : IRefusal(action.gate, map), result);
                }
                if (action.effect) {
                    EXPECT_EQ(open, action.effect());
                }
            }
        }
    }
}

// The skill use's checks in their order, each case on a game map with a
// living character whose hot key 0 holds the skill.
TEST_F(CharCliActionTest, UseSkill) {
    struct Case {
        const char* title;
        uint32_t skill; // 0: the key is empty
        uint32_t mapId;
        bool pvp;
        uint32_t access;
        uint32_t playable;
        std::function<void()> prepare;
        uint32_t result;
        std::vector<uint8_t> record; // empty: nothing sent
        bool stops;
    };
    using R = CTestRecord;
    const auto attack = [](uint32_t skill) { return R(37).U32(skill).U32(0).U32(50).U32(1); };
    const auto other = [](uint32_t skill) { return R(68).U32(skill).U32(0).U32(50).U32(1); };
    const Case cases[] = {
        {"type 14 goes as 37 and stops", kAttackSkill, 0, false, kAllChapters, 0, nullptr, 0, attack(1),
         true},
        {"type 14 that walks on", kKeepsMovingAttack, 0, false, kAllChapters, 0, nullptr, 0, attack(57),
         false},
        {"another type goes as 68 and stops", kStoppingSkill, 0, false, kAllChapters, 0, nullptr, 0, other(8),
         true},
        {"a type that walks on", kMovingSkill, 0, false, kAllChapters, 0, nullptr, 0, other(61), false},
        {"type 0", kTypeNoneSkill, 0, false, kAllChapters, 0, nullptr, CHAR_REQUEST_REFUSED, {}, false},
        {"type 17", kType17Skill, 0, false, kAllChapters, 0, nullptr, CHAR_REQUEST_REFUSED, {}, false},
        {"an empty key", 0, 0, false, kAllChapters, 0, nullptr, CHAR_REQUEST_REFUSED, {}, false},
        {"a chapter the account lacks answers its bit",
         kChapter2Skill,
         0,
         false,
         kChapters013,
         kAllChapters,
         nullptr,
         4,
         {},
         false},
        {"a chapter the account has", kChapter2Skill, 0, false, kAllChapters, kChapters013, nullptr, 0,
         attack(27), true},
        {"a PvP character asks the playable chapters",
         kChapter2Skill,
         0,
         true,
         kAllChapters,
         kChapters013,
         nullptr,
         4,
         {},
         false},
        {"a PvP character playing the chapter", kChapter2Skill, 0, true, kChapters013, kAllChapters, nullptr,
         0, attack(27), true},
        {"map 722 lends every chapter", kChapter2Skill, 722, false, kChapters013, 0, nullptr, 0, attack(27),
         true},
        {"so does map 796", kChapter2Skill, 796, false, kChapters013, 0, nullptr, 0, attack(27), true},
        {"and map 836", kChapter2Skill, 836, false, kChapters013, 0, nullptr, 0, attack(27), true},
        {"but not map 726", kChapter2Skill, 726, false, kChapters013, 0, nullptr, 4, {}, false},
        {"a skill recharging",
         kAttackSkill,
         0,
         false,
         kAllChapters,
         0,
         [] { ASSERT_EQ(nullptr, ICharCliSkillApplyRechargeStart(kControlled, kAttackSkill, 0, 5)); },
         CHAR_REQUEST_REFUSED,
         {},
         false},
        {"a skill disabled",
         kAttackSkill,
         0,
         false,
         kAllChapters,
         0,
         [] { ASSERT_EQ(nullptr, ICharCliSkillApplyDisabled(kControlled, 0, 1)); },
         CHAR_REQUEST_REFUSED,
         {},
         false},
    };
    CharCliContext* const context = ICharCliGetContext();
    ISetState(Map::GAME, Char::ALIVE);
    TakeSent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ISetBar(kControlled, {c.skill});
        IMissionCliSetDistrict(c.mapId, 0, 1);
        IMissionCliSetChapterMasks(c.access, c.playable);
        context->players[kLocalPlayer].data.charFlags = c.pvp ? CHAR_PLAYER_FLAG_PVP : 0;
        if (c.prepare)
            c.prepare();
        EXPECT_EQ(c.result, CharCliUseSkill(kControlled, 0, 50, 1));
        Records expected;
        if (c.stops)
            expected.push_back(kMarkerRecord);
        if (!c.record.empty())
            expected.push_back(c.record);
        EXPECT_EQ(expected, TakeSent());
        // The use is pending until the server ends it.
        EXPECT_EQ(!c.record.empty(), CharCliSkillIsPending(kControlled, 0));
        if (!c.record.empty()) {
            ASSERT_EQ(nullptr, ICharCliSkillApplyPendingEnd(kControlled, c.skill, 0));
        }
    }
}

// A second use of a skill still pending counts again: the server ends each.
TEST_F(CharCliActionTest, EachUseIsPending) {
    ISetState(Map::GAME, Char::ALIVE);
    EXPECT_EQ(CHAR_REQUEST_SENT, CharCliUseSkill(kControlled, 1, 0, 0));
    EXPECT_EQ(CHAR_REQUEST_SENT, CharCliUseSkill(kControlled, 1, 0, 0));
    ASSERT_EQ(nullptr, ICharCliSkillApplyPendingEnd(kControlled, kMovingSkill, 0));
    EXPECT_TRUE(CharCliSkillIsPending(kControlled, 1));
    ASSERT_EQ(nullptr, ICharCliSkillApplyPendingEnd(kControlled, kMovingSkill, 0));
    EXPECT_FALSE(CharCliSkillIsPending(kControlled, 1));
}

// The world's calls of the names given, in order.
std::vector<TestAgentCall> ICalls(std::initializer_list<const char*> names) {
    std::vector<TestAgentCall> kept;
    for (const TestAgentCall& call : CTestWorld::Get().TakeCalls()) {
        for (const char* name : names) {
            if (call.call == name)
                kept.push_back(call);
        }
    }
    return kept;
}

// A walk by direction from where the agent stands: the step is direction x
// speed, the motion code from the signs of a and b; the server hears of it
// only when asked.
TEST_F(CharCliActionTest, WalksByDirection) {
    struct Case {
        Coord2f direction;
        float speed;
        float a;
        float b;
        bool send;
        uint32_t code;
    };
    const Case cases[] = {
        {{1, 0}, 2, 0, 0, true, 1},   {{1, 0}, 2, 1, 0, true, 1},      {{0, 1}, 3, 1, 1, true, 3},
        {{0, -1}, 1, -1, 0, true, 4}, {{-1, 0}, 0.5f, 0, -2, true, 7}, {{1, 0}, 2, -1, 1, false, 6},
    };
    ISetState(Map::GAME, Char::ALIVE);
    CTestWorld::Get().SetPosition(kControlled, {{10.0f, -20.0f}, 2, 0});
    TakeSent();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        CTestWorld::Get().TakeCalls();
        CharCliMoveDirection(c.direction, c.speed, c.a, c.b, c.send);
        Records expected;
        if (c.send)
            expected.push_back(CTestRecord(59)
                                   .Float(10.0f)
                                   .Float(-20.0f)
                                   .U32(2)
                                   .Float(c.direction.x * c.speed)
                                   .Float(c.direction.y * c.speed)
                                   .U32(c.code));
        EXPECT_EQ(expected, TakeSent());
        const std::vector<TestAgentCall> walk = ICalls({"MapWalk"});
        ASSERT_EQ(1u, walk.size());
        EXPECT_EQ((std::vector<double>{10, -20, 2, c.direction.x * c.speed, c.direction.y * c.speed, 9}),
                  walk[0].values);
    }
}

// A walk the map will not start stops the character (its marker first);
// standing off the path map it sets every predicted agent back. A move to a
// point is told to the server either way.
TEST_F(CharCliActionTest, AWalkThatCannotStart) {
    struct Case {
        const char* title;
        std::function<void()> walk;
        bool pathMap;
        Records records;
    };
    const Case cases[] = {
        {"by direction, on the path map",
         [] {
             CharCliMoveDirection({1, 0}, 1, 1, 0, false);
         },
         true,
         {kMarkerRecord}},
        {"by direction, off it",
         [] {
             CharCliMoveDirection({1, 0}, 1, 1, 0, false);
         },
         false,
         {kMarkerRecord}},
        {"to a point, on the path map",
         [] { CharCliMoveToPoint(kPoint); },
         true,
         {kMarkerRecord, CTestRecord(60).Float(1.5f).Float(-2.25f).U32(3)}},
        {"to a point, off it",
         [] { CharCliMoveToPoint(kPoint); },
         false,
         {kMarkerRecord, CTestRecord(60).Float(1.5f).Float(-2.25f).U32(3)}},
    };
    ISetState(Map::GAME, Char::ALIVE);
    CTestWorld& world = CTestWorld::Get();
    world.SetPosition(kControlled, {{4.0f, 5.0f}, 1, 0});
    world.SetPathPoints({});
    TakeSent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        world.SetPathMapPresent(c.pathMap);
        world.TakeCalls();
        c.walk();
        EXPECT_EQ(c.records, TakeSent());
        std::vector<TestAgentCall> expected = {{"MapHasPathAt", 0, {4, 5, 1}}};
        if (!c.pathMap)
            expected.push_back({"AgentResetPredicted", 0, {}});
        EXPECT_EQ(expected, ICalls({"MapHasPathAt", "AgentResetPredicted"}));
    }
}

// A point outside the map's rect, or any point without a map, asks nothing
// of the character and tells the server nothing.
TEST_F(CharCliActionTest, PointsOutsideTheMap) {
    float rect[4];
    MapGetRect(rect);
    ISetState(Map::GAME, Char::ALIVE);
    TakeSent();
    CTestWorld::Get().TakeCalls();
    for (const AgentPlanePoint& point :
         std::vector<AgentPlanePoint>{{rect[2], 0, 0}, {0, rect[3], 0}, {rect[0] - 1, 0, 0}, {0, NAN, 0}}) {
        CharCliMoveToPoint(point);
        CharCliSendMapPoint(point);
    }
    m_map.reset();
    CharCliMoveToPoint(kPoint);
    CharCliSendMapPoint(kPoint);
    EXPECT_EQ(Records{}, TakeSent());
    EXPECT_EQ(std::vector<TestAgentCall>{}, CTestWorld::Get().TakeCalls());
}

// The position goes to the server when it moved 1 or more from the one last
// told, in x or in y, or changed plane; each report stops the agent.
TEST_F(CharCliActionTest, PositionReports) {
    struct Step {
        const char* title;
        AgentPoint position;
        bool sent;
    };
    const Step steps[] = {
        {"the first report", {{10.0f, 20.0f}, 1, 0}, true},
        {"half a unit both ways", {{10.5f, 20.5f}, 1, 0}, false},
        {"just short of a unit", {{10.99f, 19.01f}, 1, 0}, false},
        {"a unit in x", {{11.0f, 20.0f}, 1, 0}, true},
        {"a unit back in y", {{11.0f, 19.0f}, 1, 0}, true},
        {"another plane alone", {{11.0f, 19.0f}, 2, 0}, true},
        {"standing still", {{11.0f, 19.0f}, 2, 0}, false},
    };
    ISetState(Map::GAME, Char::ALIVE);
    CTestWorld& world = CTestWorld::Get();
    TakeSent();
    world.TakeCalls();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        world.SetPosition(kControlled, step.position);
        EXPECT_EQ(step.sent ? CHAR_REQUEST_SENT : CHAR_REQUEST_REFUSED, CharCliSyncPosition());
        Records expected;
        std::vector<TestAgentCall> stops;
        if (step.sent) {
            expected.push_back(CTestRecord(69)
                                   .Float(step.position.position.x)
                                   .Float(step.position.position.y)
                                   .U32(step.position.plane));
            stops.push_back({"AgentStop", kControlled, {0}});
        }
        EXPECT_EQ(expected, TakeSent());
        EXPECT_EQ(stops, ICalls({"AgentStop"}));
    }
    // A walk forgets the position told: the next report goes.
    CharCliMoveDirection({1, 0}, 1, 1, 0, false);
    EXPECT_EQ(CHAR_REQUEST_SENT, CharCliSyncPosition());
    // A dead character reports nothing.
    world.SetPosition(kControlled, {{50.0f, 50.0f}, 2, 0});
    IControlled()->m_status = CHAR_STATUS_DEAD;
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliSyncPosition());
    TakeSent();
}

TEST(CharCliActionDeathTest, RotationsBeyondAFullTurnRate) {
    CTestPropScope scope;
    for (const float rotation : {1.01f, -1.5f, (float)NAN, (float)INFINITY})
        EXPECT_DEATH(CharCliSetRotation(rotation), "\\(rotation >= -1.0f\\) && \\(rotation <= 1.0f\\)");
}

TEST(CharCliIsPvpCharacter, ReadsTheLocalPlayersFlags) {
    CTestPropScope scope;
    CharCliContext* const context = ICharCliGetContext();
    EXPECT_FALSE(CharCliIsPvpCharacter()) << "no local player";
    ICharCliPlayerGrow(context, 0)->data.charFlags = CHAR_PLAYER_FLAG_PVP;
    EXPECT_FALSE(CharCliIsPvpCharacter()) << "player 0 is no player";
    context->localPlayerId = 2;
    EXPECT_FALSE(CharCliIsPvpCharacter()) << "a player not described yet";
    ICharCliPlayerGrow(context, 2)->data.charFlags = 0x8 | CHAR_PLAYER_FLAG_PVP;
    EXPECT_TRUE(CharCliIsPvpCharacter());
    context->players[2].data.charFlags = 0x8;
    EXPECT_FALSE(CharCliIsPvpCharacter());
}

} // namespace
