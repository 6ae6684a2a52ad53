// The target rules over the fake world: every target type against the
// agents a skill may meet, and the uses that are our callers' faults.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"

#include "game/mission/missioncliseam.h"
#include "game/party/partycli.h"
#include "game/party/partycliseam.h"

#include "base/os/exe/exeapi.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <optional>
#include <string>

namespace {

constexpr uint32_t TEAM_PLAYER = 0x626C7565;  // 'blue'
constexpr uint32_t TEAM_OTHER = 0x72656420;   // 'red '
constexpr uint32_t TEAM_NEUTRAL = 0x6E6F6E63; // 'nonc'
constexpr uint32_t TARGET_TYPES = 20;
constexpr uint32_t AGENTDEF_GADGET = 2;

constexpr PlayerId LOCAL_PLAYER = 1;
constexpr AgentId CONTROLLED = 1;
constexpr PlayerId OTHER_PLAYER = 2;
constexpr AgentId OTHER_PLAYER_AGENT = 2;

// Each gadget shares one static object, so the pointer handed back is non-null and outlives the
// agent. There is no notify procedure to go with it.
void IGadgetFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* notify, void** object) {
    static int s_object;
    *notify = nullptr;
    *object = &s_object;
}

// The cast is unchecked. It holds only for agents created with KS_AGENTDEF_CHAR, because a
// gadget's object here is a plain int.
CCharCliChar* IChar(AgentId agent) {
    return static_cast<CCharCliChar*>(CTestWorld::Get().GetObject(agent));
}

void IPlayer(AgentId agent, PlayerId player) {
    CTestWorld::Get().CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + player, TEAM_PLAYER);
}

// A monster of a class of its own, which has the character flags.
void IMonster(AgentId agent, uint32_t charFlags, uint32_t teamToken) {
    // The class index is the agent's own id, so the flags of one monster can't change another's.
    // The class entry is filled before the agent is created and is therefore complete by then.
    ICharCliMonsterClassGrow(ICharCliGetContext(), agent)->data.charFlags = charFlags;
    CTestWorld::Get().CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + agent, teamToken);
}

void IKill(AgentId agent) {
    // The dead bit is added to whatever status the character already has.
    IChar(agent)->m_status |= CHAR_STATUS_DEAD;
}

void IPet(AgentId pet, AgentId owner) {
    // A failed assertion leaves only this helper. The calling case goes on and then also fails on
    // its answers.
    ASSERT_EQ(nullptr, ICharCliPetApplyAdd(pet, owner, u"Pet", 0, 0, 0));
}

std::string IAnswers(AgentId agent) {
    std::string answers;
    // Type 17 gets a dash without being asked, since asking it is fatal and would end the whole
    // test run. The dash keeps character i lined up with type i.
    for (uint32_t type = 0; type < TARGET_TYPES; ++type)
        answers += type == 17 ? '-' : CharCliTargetTest(type, agent) ? '1' : '0';
    return answers;
}

// The controlled character of player 1 and another player, both alive on
// the player's team; the local player in its party.
void IMakeWorld() {
    CharCliContext* const context = ICharCliGetContext();
    // Monsters created with this token count as allies of the controlled character.
    context->playerTeamToken = TEAM_PLAYER;
    IMissionCliSetPlayerId(LOCAL_PLAYER);
    // Players always carry flag 0x8 in their character flags.
    for (const PlayerId player : {LOCAL_PLAYER, OTHER_PLAYER}) {
        // The agent id equals the player id, which is what makes CONTROLLED and OTHER_PLAYER_AGENT
        // 1 and 2.
        ICharCliPlayerGrow(context, player)->agent = player;
        ICharCliPlayerGrow(context, player)->data.charFlags = 0x8;
        IPlayer(player, player);
    }
    CTestWorld::Get().RegisterDef(AGENTDEF_GADGET, IGadgetFactory);
    // The party is emptied first, so a slot added by an earlier case can't leak into the next.
    // After this only player 1 is in it.
    IPartyCliResetForTest();
    IPartyCliAddSlot(PARTY_SLOT_PLAYER, LOCAL_PLAYER);
}

class CharCliTargetRules : public testing::Test {
protected:
    void SetUp() override { IMakeWorld(); }
    void TearDown() override {
        m_scope.reset();
        IMissionCliResetForTest();
        IPartyCliResetForTest();
        ExeTeardown();
    }

    // An optional lets a test drop the scope and build a new one midway. It is filled with the
    // fixture itself, so it already stands when SetUp makes the world.
    std::optional<CTestPropScope> m_scope{std::in_place};
};

// Each case makes its target; character i of the answers is type i's
// answer, from 0 to 19, 17 not asked.
struct TargetCase {
    const char* what;
    // Runs after IMakeWorld and only changes what that set up. The lambdas capture nothing, which
    // is what lets them convert to a plain function pointer.
    void (*make)();
    AgentId target;
    const char* answers;
};

// Clear of the players' agents 1 and 2. IMonster also uses it as the index of the monster's class.
constexpr AgentId T = 10;
// To read a row, count from 0: "another player" has ones at 1 to 4, 12 and 13, so those types
// accept it. Neighbouring rows differ in one condition, which shows what a type depends on: type 7
// accepts the controlled character's own dead pet but not another player's.
const TargetCase kCases[] = {
    {"self", [] {}, CONTROLLED, "11010000000010000-00"},
    {"self dead, in the party", [] { IKill(CONTROLLED); }, CONTROLLED, "00000000000100000-00"},
    {"another player", [] {}, OTHER_PLAYER_AGENT, "01111000000011000-00"},
    {"a dead player of the party",
     [] {
         IKill(OTHER_PLAYER_AGENT);
         // The slot alone turns type 6 to yes. In the next case, without it, only types 11 and 15
         // remain.
         IPartyCliAddSlot(PARTY_SLOT_PLAYER, OTHER_PLAYER);
     },
     OTHER_PLAYER_AGENT, "00000010000100010-00"},
    {"a dead player outside the party", [] { IKill(OTHER_PLAYER_AGENT); }, OTHER_PLAYER_AGENT,
     "00000000000100010-00"},
    {"ally 0x10 (relation 1)", [] { IMonster(T, 0x10, TEAM_PLAYER); }, T, "01111000000000000-00"},
    {"ally (relation 4)", [] { IMonster(T, 0, TEAM_PLAYER); }, T, "01111000000000000-00"},
    {"ally 0x100 (relation 5)", [] { IMonster(T, 0x100, TEAM_PLAYER); }, T, "01111000000000100-00"},
    {"ally 0x200 (relation 6)", [] { IMonster(T, 0x200, TEAM_PLAYER); }, T, "01111000010000000-00"},
    {"ally 0x4000", [] { IMonster(T, 0x4000, TEAM_PLAYER); }, T, "01111000000000000-11"},
    {"enemy 0x4300 (relation 3)", [] { IMonster(T, 0x4300, TEAM_OTHER); }, T, "01100100010000001-01"},
    {"dead enemy 0x8",
     [] {
         IMonster(T, 0x8, TEAM_OTHER);
         IKill(T);
     },
     T, "00000000000100000-00"},
    {"dead enemy 0x8 with status bit 2",
     [] {
         IMonster(T, 0x8, TEAM_OTHER);
         // Assigned, not added, so the status is exactly these two bits. The extra bit turns type
         // 11 from yes to no compared with the case before.
         IChar(T)->m_status = CHAR_STATUS_DEAD | 0x4;
     },
     T, "00000000000000000-00"},
    {"'anim' (relation 2)", [] { IMonster(T, 0, CHAR_TEAM_TOKEN_ANIMAL); }, T, "01111000000000000-00"},
    {"neutral (relation 6)", [] { IMonster(T, 0, TEAM_NEUTRAL); }, T, "01111000000000000-00"},
    {"own dead pet",
     [] {
         IMonster(T, 0, TEAM_PLAYER);
         IPet(T, CONTROLLED);
         IKill(T);
     },
     T, "00000001000000010-00"},
    {"own living pet",
     [] {
         IMonster(T, 0, TEAM_PLAYER);
         IPet(T, CONTROLLED);
     },
     T, "01111000000000000-00"},
    {"another player's dead pet",
     [] {
         IMonster(T, 0, TEAM_PLAYER);
         IPet(T, OTHER_PLAYER_AGENT);
         IKill(T);
     },
     T, "00000000000000010-00"},
    {"a dead hero of the party",
     [] {
         IMonster(T, 0, TEAM_PLAYER);
         IPartyCliAddSlot(PARTY_SLOT_AGENT, T);
         IKill(T);
     },
     T, "00000010000000010-00"},
    {"a gadget", [] { CTestWorld::Get().CreateAgent(T, AGENTDEF_GADGET, 0, TEAM_PLAYER); }, T,
     "00000000000000000-00"},
    {"an agent the world does not know", [] {}, 99, "00000000000000000-00"},
};

TEST_F(CharCliTargetRules, EveryTypeAgainstEveryKindOfTarget) {
    for (const TargetCase& test : kCases) {
        SCOPED_TRACE(test.what);
        // A fresh context and world for each target.
        m_scope.reset();
        m_scope.emplace();
        // The world that SetUp made went with the old scope, so it has to be made again before the
        // case adds to it.
        IMakeWorld();
        test.make();
        // The whole string is compared at once, so a failure shows the answers of all asked types
        // side by side.
        EXPECT_EQ(test.answers, IAnswers(test.target));
    }
}

TEST_F(CharCliTargetRules, FriendlyRelations) {
    const bool kFriendly[] = {false, true, true, false, true, true, true, false};
    for (uint32_t relation = 0; relation < 8; ++relation)
        EXPECT_EQ(kFriendly[relation], CharCliRelationIsFriendly(relation)) << relation;
}

// Each death check runs its call in a child process, so the context and world of this test go on
// unchanged after it.
TEST_F(CharCliTargetRules, OurCallersFaultsAreFatal) {
    EXPECT_DEATH(CharCliTargetTest(17, OTHER_PLAYER_AGENT), "No valid case for switch variable 'targetType'");
    EXPECT_DEATH(CharCliTargetTest(TARGET_TYPES, OTHER_PLAYER_AGENT),
                 "No valid case for switch variable 'targetType'");
    // Agent 0 is fatal, while a nonzero id that the world doesn't know, such as 99 in the table,
    // is merely answered with no.
    EXPECT_DEATH(CharCliTargetTest(1, 0), "targetAgent");
    // The controlled character: missing, unknown to the world, no character.
    CharCliContext* const context = ICharCliGetContext();
    context->players[LOCAL_PLAYER].agent = 0;
    EXPECT_DEATH(CharCliTargetTest(1, OTHER_PLAYER_AGENT), "controlledAgent");
    context->players[LOCAL_PLAYER].agent = 50;
    // Type 1 accepts this target in the table, so the no comes from the controlled agent 50, which
    // doesn't exist yet. This check must come before the gadget of that id is created.
    EXPECT_FALSE(CharCliTargetTest(1, OTHER_PLAYER_AGENT));
    CTestWorld::Get().CreateAgent(50, AGENTDEF_GADGET, 0, TEAM_PLAYER);
    EXPECT_DEATH(CharCliTargetTest(1, OTHER_PLAYER_AGENT), "agentDef == KS_AGENTDEF_CHAR");
}

} // namespace
