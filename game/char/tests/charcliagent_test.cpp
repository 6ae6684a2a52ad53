// The identities of character agents, over the fake world: classes, own
// records, names, relations and the character objects behind them.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charcliseam.h"

#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

#include "engine/text/text.h"

#include "base/os/core/mem.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"
#include "tests/support/testlog.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Team tokens are four ASCII characters packed with the first in the top byte: 0x62 'b', 0x6C 'l',
// 0x75 'u', 0x65 'e'. The raw tokens in the relation table follow the same order.
constexpr uint32_t TEAM_PLAYER = 0x626C7565; // 'blue'
constexpr uint32_t TEAM_OTHER = 0x72656420;  // 'red '

// Copies the text with its terminator, hence the extra character: "Gull" takes (4 + 1) * 2 = 10
// bytes. Empty text still gives a non-null pointer, so it differs from a name that was not set.
// The tests store the copy in the context and do not free it themselves.
char16_t* IText(const std::u16string& text) {
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    return static_cast<char16_t*>(MemDup(text.c_str(), bytes, 0, __FILE__, __LINE__));
}

// Constructing a string from a null pointer is undefined, so null becomes a visible marker. That
// keeps a missing name apart from an empty one in the comparisons.
std::u16string IString(const char16_t* text) {
    return text ? std::u16string(text) : u"(null)";
}

// Stands behind agents whose definition is not the character one. The object is the address of a
// static, so there is nothing to free, and the tests must not cast it to CCharCliChar.
void IOtherFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* notify, void** object) {
    static int s_object;
    *notify = nullptr;
    *object = &s_object;
}

class CharCliAgentTest : public testing::Test {
protected:
    // The context can be filled here because m_scope is built with the fixture, before SetUp runs.
    // Each record is grown before it is written, since the tables are indexed by class or player
    // number.
    void SetUp() override {
        CharCliContext* const context = ICharCliGetContext();
        context->playerTeamToken = TEAM_PLAYER;
        // Monster class 1: three composite parts and level 20; class 2 none.
        CharCliMonsterClass* const monster = ICharCliMonsterClassGrow(context, 1);
        monster->name = IText(u"Stone Warden");
        monster->data.classFlags = 0x40;
        monster->data.level = 20;
        monster->compositeCount = 3;
        monster->composite[0] = 0xA;
        monster->composite[1] = 0xB;
        monster->composite[2] = 0xC;
        // Only the name is set. The tests rely on this class having no composite parts, and those
        // that need flags write them themselves.
        ICharCliMonsterClassGrow(context, 2)->name = IText(u"Ash Hound");
        // Player 3.
        CharCliPlayer* const player = ICharCliPlayerGrow(context, 3);
        // The plain and coded names differ on purpose, so a test can tell which one a lookup
        // returned.
        player->name = IText(u"Ilsa Marrow");
        player->codedName = IText(u"coded Ilsa Marrow");
        player->data.classFlags = 0x77;
        player->data.charFlags = 0x8;
    }
    // The scope goes first, while the executable layer is still up. Left to the fixture's
    // destructor, it would be destroyed after ExeTeardown.
    void TearDown() override {
        m_scope.reset();
        IMissionCliResetForTest();
        ExeTeardown();
    }

    // The cast is unchecked, so the agent must have been created with KS_AGENTDEF_CHAR.
    static CCharCliChar* IChar(AgentId agent) {
        return static_cast<CCharCliChar*>(CTestWorld::Get().GetObject(agent));
    }
    // A class id joins a kind, held in the base bits, with an index into that kind's table.
    // Creating the agent also builds its character object, so whatever creation reads has to be
    // set up before this call.
    static void IMonster(AgentId agent, uint32_t index, uint32_t teamToken = TEAM_PLAYER) {
        CTestWorld::Get().CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + index, teamToken);
    }
    static void IPlayer(AgentId agent, PlayerId player, uint32_t teamToken = TEAM_PLAYER) {
        CTestWorld::Get().CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + player, teamToken);
    }

    // An optional, so that TearDown can end the scope at a chosen point instead of at destruction.
    std::optional<CTestPropScope> m_scope{std::in_place};
};

TEST_F(CharCliAgentTest, CompositePartsSkipTheHiddenOnes) {
    IMonster(10, 1);
    IMonster(11, 2);
    IPlayer(12, 3);
    // A set bit hides the part of the same index. Bits 0 and 2 hide 0xA and 0xC, so only 0xB at
    // index 1 is left.
    IChar(10)->m_partMask = 0b101;
    uint32_t cursor = 0;
    uint32_t id = 0;
    EXPECT_TRUE(CharCliCharacterEnumCompositeData(10, &cursor, &id));
    EXPECT_EQ(0xBu, id);
    // The cursor is the index at which the next call starts, one past the part just returned. The
    // second call skips hidden part 2, reaches the end and leaves the cursor at 3.
    EXPECT_EQ(2u, cursor);
    EXPECT_FALSE(CharCliCharacterEnumCompositeData(10, &cursor, &id));
    EXPECT_EQ(3u, cursor);
    // Nothing hidden: every part in order.
    IChar(10)->m_partMask = 0;
    std::vector<uint32_t> ids;
    for (cursor = 0; CharCliCharacterEnumCompositeData(10, &cursor, &id);)
        ids.push_back(id);
    EXPECT_EQ((std::vector<uint32_t>{0xA, 0xB, 0xC}), ids);
    // A class without parts, and a player, have none.
    cursor = 0;
    EXPECT_FALSE(CharCliCharacterEnumCompositeData(11, &cursor, &id));
    EXPECT_EQ(0u, cursor);
    EXPECT_FALSE(CharCliCharacterEnumCompositeData(12, &cursor, &id));
}

TEST_F(CharCliAgentTest, AMonsterOverrideOnAPlayerLeavesNameAndRelationToThePlayer) {
    IPlayer(12, 3);
    // The level lookup asserts that the agent has a record, so one is grown first. It is left at
    // level 0, which defers to the class.
    ICharCliAgentRecGrow(ICharCliGetContext(), 12);
    EXPECT_EQ(0x77u, CharCliCharacterGetClassFlags(12));
    EXPECT_EQ(0u, CharCliAgentGetLevel(12));
    // The override is written straight to the object. Class data, flags, level and composite parts
    // then come from monster class 1, while the base class data still comes from player 3.
    IChar(12)->m_classOverride = CHAR_CLASS_MONSTER_BASE + 1;
    EXPECT_EQ(CharCliCharacterGetClassRecord(CHAR_CLASS_MONSTER_BASE + 1), CharCliCharacterGetClassData(12));
    EXPECT_EQ(CharCliCharacterGetClassRecord(CHAR_CLASS_PLAYER_BASE + 3),
              CharCliCharacterGetBaseClassData(12));
    EXPECT_EQ(0x40u, CharCliCharacterGetClassFlags(12));
    EXPECT_EQ(20u, CharCliAgentGetLevel(12));
    uint32_t cursor = 0;
    uint32_t id = 0;
    EXPECT_TRUE(CharCliCharacterEnumCompositeData(12, &cursor, &id));
    EXPECT_EQ(0xAu, id);
    EXPECT_EQ(u"coded Ilsa Marrow", IString(CharCliAgentGetName(12)));
    // A monster on this team without the deciding flags would give 4, so 1 shows that the relation
    // was worked out from the player.
    EXPECT_EQ(1u, CharCliAgentGetRelation(12))
        << "a player of the player's team, whatever the monster's flags";
}

TEST_F(CharCliAgentTest, AFlagsOverrideAppliesWithItsTopByteSet) {
    struct Case {
        uint32_t flagsOverride;
        uint32_t flags;
    };
    // The override counts only when its top byte is nonzero, and then it replaces the class flags
    // whole: 0x01000000 gives 0x01000000, not 0x01000040. With a zero top byte, as in 0x00000123,
    // it is ignored and 0x40 stands.
    static const Case kCases[] = {
        {0, 0x40}, {0x00000123, 0x40}, {0x01000000, 0x01000000}, {0xFF000001, 0xFF000001}};
    IMonster(10, 1);
    IPlayer(12, 3);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flagsOverride);
        ICharCliAgentRecGrow(ICharCliGetContext(), 10)->flagsOverride = c.flagsOverride;
        ICharCliAgentRecGrow(ICharCliGetContext(), 12)->flagsOverride = c.flagsOverride;
        EXPECT_EQ(c.flags, CharCliCharacterGetClassFlags(10));
        EXPECT_EQ(0x77u, CharCliCharacterGetClassFlags(12)) << "a player's own flags stand";
    }
    // A monster without a record of its own keeps its class's flags.
    IMonster(40, 1);
    // Unlike the level and composite lookups, which die for an agent past the last record, the
    // flags lookup falls back to the class.
    EXPECT_EQ(0x40u, CharCliCharacterGetClassFlags(40));
}

TEST_F(CharCliAgentTest, TheOwnRecordAnswersLevelEquipmentAndComposite) {
    IMonster(10, 1);
    CharCliAgentRec* const record = ICharCliAgentRecGrow(ICharCliGetContext(), 10);
    EXPECT_EQ(20u, CharCliAgentGetLevel(10)) << "level 0: the class's";
    record->level = 7;
    record->composite = 0x1234;
    // Index 4 is the last valid piece. Models and colors are separate arrays, so setting color 0
    // below leaves model 0 at zero.
    record->equipModel[4] = 0x00050006;
    record->equipColor[0] = 0x99;
    EXPECT_EQ(7u, CharCliAgentGetLevel(10));
    EXPECT_EQ(0x1234u, CharCliAgentGetComposite(10));
    EXPECT_EQ(0x00050006u, CharCliAgentGetEquipModel(10, 4));
    EXPECT_EQ(0u, CharCliAgentGetEquipModel(10, 0));
    EXPECT_EQ(0x99u, CharCliAgentGetEquipColor(10, 0));
    // A death test runs its statement in a child process, so the failed assertion leaves this
    // process and its context intact for the checks that follow.
    EXPECT_DEATH(CharCliAgentGetEquipModel(10, CHAR_EQUIP_PIECES), "id < 5");
    EXPECT_DEATH(CharCliAgentGetEquipColor(10, CHAR_EQUIP_PIECES), "id < 5");
    // Growing to agent 10 made 11 records, indices 0 to 10, so agent 11 is the first one out of
    // range.
    EXPECT_DEATH(CharCliAgentGetComposite(11), "index < m_count");
    EXPECT_DEATH(CharCliAgentGetLevel(11), "index < m_count");
}

TEST_F(CharCliAgentTest, PropsInTheAgentViewsNumbering) {
    IPlayer(12, 3);
    CCharCliChar* const object = IChar(12);
    // Every entry gets a distinct value, so the number returned names the entry that was read.
    for (uint32_t prop = 0; prop < CHAR_PROPS; ++prop)
        object->m_equipment[prop] = 100 + prop;
    // Indexed by the caller's slot, giving the m_equipment entry behind it. Slots 3 to 6 are the
    // reordered ones: slot 4 reads entry 6 and must return 106.
    static const uint32_t kProp[CHAR_PROPS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
    for (uint32_t slot = 0; slot < CHAR_PROPS; ++slot)
        EXPECT_EQ(100 + kProp[slot], CharCliAgentGetProp(12, slot)) << slot;
    EXPECT_DEATH(CharCliAgentGetProp(12, CHAR_PROPS), "No valid case for switch variable 'prop'");
}

TEST_F(CharCliAgentTest, ABundleIsProp0OfTypeBundle) {
    IPlayer(12, 3);
    CTestWorld::Get().RegisterDef(2, IOtherFactory);
    CTestWorld::Get().CreateAgent(30, 2, 0);
    IChar(12)->m_equipment[0] = 555;
    // Entry 0 is reported as a bundle only while m_weaponType says so; the same 555 is returned
    // once the type is changed.
    EXPECT_EQ(0u, CharCliAgentGetBundle(12)) << "a weapon is no bundle";
    IChar(12)->m_weaponType = CHAR_ITEM_TYPE_BUNDLE;
    EXPECT_EQ(555u, CharCliAgentGetBundle(12));
    // Zero is the answer for agents that do not exist or are not characters. The prop lookup, by
    // contrast, dies on an unknown agent.
    EXPECT_EQ(0u, CharCliAgentGetBundle(99)) << "unknown";
    EXPECT_EQ(0u, CharCliAgentGetBundle(30)) << "not a character";
}

TEST_F(CharCliAgentTest, TheControlledAgentGrowsThePlayers) {
    CharCliContext* const context = ICharCliGetContext();
    // Empties the player table, which SetUp had grown to player 3, so that the counts below start
    // from a known size.
    CharCliContextReset();
    ICharCliPlayerGrow(context, 1); // players 0 and 1, with nothing in them
    EXPECT_EQ(0u, CharCliAgentGetControlled()) << "no local player";
    EXPECT_EQ(2u, context->players.Count());
    // Player 5 lies past the two records, so the lookup grows the table to 6 and reads agent 0
    // from the new record. Without a local player it returned before growing anything.
    IMissionCliSetPlayerId(5);
    EXPECT_EQ(0u, CharCliAgentGetControlled());
    EXPECT_EQ(6u, context->players.Count());
    context->players[5].agent = 44;
    EXPECT_EQ(44u, CharCliAgentGetControlled());
    // The lookup wants a plain player number. An id that carries class base bits must be refused
    // before it is used as a table index.
    IMissionCliSetPlayerId(CHAR_CLASS_PLAYER_BASE + 5);
    EXPECT_DEATH(CharCliAgentGetControlled(), "!\\(playerId & CHAR_CLASS_BASE_MASK\\)");
}

TEST_F(CharCliAgentTest, Relations) {
    struct Case {
        const char* what;
        bool player;
        uint32_t charFlags;
        uint32_t teamToken;
        uint32_t relation;
    };
    // The team is decided first. The animal token gives 2, 'nonc' and 'nonn' give 6, and other
    // foreign teams give 3, whatever the flags. On the player's own team a player gives 1, and a
    // monster goes by its flags: 0x10 or 0x20 gives 1, then 0x200 gives 6, then 0x100 gives 5,
    // otherwise 4. So 0x230 gives 1 and 0x300 gives 6.
    static const Case kCases[] = {
        {"player, same team", true, 0, TEAM_PLAYER, 1},
        {"monster 0x10", false, 0x10, TEAM_PLAYER, 1},
        {"monster 0x20", false, 0x20, TEAM_PLAYER, 1},
        {"monster 0x30 over 0x200", false, 0x230, TEAM_PLAYER, 1},
        {"monster 0x200", false, 0x200, TEAM_PLAYER, 6},
        {"monster 0x200 over 0x100", false, 0x300, TEAM_PLAYER, 6},
        {"monster 0x100", false, 0x100, TEAM_PLAYER, 5},
        {"monster", false, 0x4, TEAM_PLAYER, 4},
        {"player, animal team", true, 0, CHAR_TEAM_TOKEN_ANIMAL, 2},
        {"monster 0x10, animal team", false, 0x10, CHAR_TEAM_TOKEN_ANIMAL, 2},
        {"monster, 'nonc'", false, 0x10, 0x6E6F6E63, 6},
        {"player, 'nonn'", true, 0, 0x6E6F6E6E, 6},
        {"monster 0x30, other team", false, 0x30, TEAM_OTHER, 3},
        {"player, other team", true, 0, TEAM_OTHER, 3},
    };
    AgentId agent = 100;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh id per case puts each agent past the current records, which the growth check
        // below depends on.
        ++agent;
        if (c.player) {
            ICharCliPlayerGrow(ICharCliGetContext(), 3)->data.charFlags = c.charFlags;
            IPlayer(agent, 3, c.teamToken);
        } else {
            ICharCliMonsterClassGrow(ICharCliGetContext(), 2)->data.charFlags = c.charFlags;
            IMonster(agent, 2, c.teamToken);
        }
        EXPECT_EQ(c.relation, CharCliAgentGetRelation(agent));
        // Records are indexed by agent id, so reaching agent 101 takes 102 of them.
        EXPECT_EQ(agent + 1, ICharCliGetContext()->agentRecs.Count()) << "the relation grows the records";
    }
}

TEST_F(CharCliAgentTest, NamesFirstRuleThatApplies) {
    CharCliContext* const context = ICharCliGetContext();
    IMonster(10, 1);
    IMonster(11, 1);
    IPlayer(12, 3);
    const std::u16string unknown = TextEncode(3);
    EXPECT_EQ(u"Stone Warden", IString(CharCliAgentGetName(10)));
    EXPECT_EQ(u"coded Ilsa Marrow", IString(CharCliAgentGetName(12)));
    // An agent that does not exist is not fatal here: it gets the text encoded from id 3.
    EXPECT_EQ(unknown, IString(CharCliAgentGetName(77)));

    // An activated hero's name comes before the class's, and before the
    // agent system is asked.
    context->heroes.Add(CharCliHero{4, 10, 0, 0, 0, 0, 0, 0, 0});
    // Agent 77 was not created in the world, yet it gets the hero's name, so the hero list is
    // searched before the agent system.
    context->heroes.Add(CharCliHero{5, 77, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(std::u16string(TextEncode(ConstHeroGetClientData(4)->nameText)),
              IString(CharCliAgentGetName(10)));
    EXPECT_EQ(std::u16string(TextEncode(ConstHeroGetClientData(5)->nameText)),
              IString(CharCliAgentGetName(77)));

    // The agent's own name comes before the hero's; an empty one is none.
    ICharCliAgentRecGrow(context, 10)->name = IText(u"");
    // The empty name is a valid pointer to a lone terminator, so the lookup has to test the
    // content and not just the pointer.
    EXPECT_EQ(std::u16string(TextEncode(ConstHeroGetClientData(4)->nameText)),
              IString(CharCliAgentGetName(10)));
    ICharCliAgentRecGrow(context, 12)->name = IText(u"Gull");
    EXPECT_EQ(u"Gull", IString(CharCliAgentGetName(12)));

    // The controlled character's name comes first of all.
    context->players[3].agent = 12;
    // Both halves are needed: the mission's player id selects player 3, and that player's record
    // names agent 12 as the controlled one.
    IMissionCliSetPlayerId(3);
    EXPECT_EQ(u"Gull", IString(CharCliAgentGetName(12))) << "no controlled name yet";
    context->controlledName = IText(u"Ilsa");
    EXPECT_EQ(u"Ilsa", IString(CharCliAgentGetName(12)));
    EXPECT_EQ(u"Stone Warden", IString(CharCliAgentGetName(11))) << "the others keep theirs";

    // Agent 10's own name is empty, so the lookup gets as far as the hero entry, where a hero id
    // of zero is fatal.
    context->heroes[0].hero = 0;
    EXPECT_DEATH(CharCliAgentGetName(10), "hero->hero");
}

TEST_F(CharCliAgentTest, CharacterNamesOfPlayers) {
    CharCliContext* const context = ICharCliGetContext();
    ICharCliPlayerGrow(context, 4)->codedName = IText(u"coded Fenn");
    EXPECT_EQ(u"coded Ilsa Marrow", IString(CharCliPlayerGetCharName(3)));
    // Player 9 is past the table and gives null. This lookup does not grow the table, unlike the
    // one for the controlled agent.
    EXPECT_EQ(u"(null)", IString(CharCliPlayerGetCharName(9)));
    IMissionCliSetPlayerId(3);
    context->controlledName = IText(u"Ilsa");
    // The controlled name replaces the coded name for the local player only; player 4 keeps the
    // coded one.
    EXPECT_EQ(u"Ilsa", IString(CharCliPlayerGetCharName(3))) << "the local player";
    EXPECT_EQ(u"coded Fenn", IString(CharCliPlayerGetCharName(4)));
    EXPECT_EQ(5u, context->players.Count()) << "no growth";
    EXPECT_DEATH(CharCliPlayerGetCharName(CHAR_CLASS_MONSTER_BASE), "!\\(playerId & CHAR_CLASS_BASE_MASK\\)");
}

TEST_F(CharCliAgentTest, UnknownAgentsAndOtherDefinitionsAreFatal) {
    CTestWorld::Get().RegisterDef(2, IOtherFactory);
    CTestWorld::Get().CreateAgent(30, 2, 0);
    // An agent missing from the world fails on "result". One that exists under another definition
    // gets further and fails on the definition check.
    EXPECT_DEATH(CharCliCharacterGetClassData(99), "result");
    EXPECT_DEATH(CharCliCharacterGetClassFlags(99), "result");
    EXPECT_DEATH(CharCliAgentGetRelation(99), "result");
    EXPECT_DEATH(CharCliAgentGetProp(99, 0), "result");
    EXPECT_DEATH(CharCliCharacterGetBaseClassData(30), "targetDef == KS_AGENTDEF_CHAR");
    EXPECT_DEATH(CharCliAgentGetName(30), "targetDef == KS_AGENTDEF_CHAR");
    // A class of neither kind.
    CTestWorld::Get().CreateAgent(31, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + 3);
    // The agent is created as a valid player and its class changed afterwards, because creating it
    // with a class of no kind would log a line. The name lookup takes anything that is not a
    // monster to be a player and asserts it, while the class lookup switches over the kinds.
    IChar(31)->m_classId = 0x10000003;
    EXPECT_DEATH(CharCliAgentGetName(31), "baseClass == CHAR_CLASS_PLAYER_BASE");
    EXPECT_DEATH(CharCliCharacterGetClassData(31), "No valid case for switch variable 'baseClass'");
}

TEST_F(CharCliAgentTest, CharacterObjectsComeAndGoWithTheirAgents) {
    CharCliContext* const context = ICharCliGetContext();
    // Set before the agents are created, because creation compares the player with it to link
    // playerControlledChar and set the controlled flag.
    context->localPlayerId = 3;
    IMonster(10, 1);
    IMonster(11, 1);
    IPlayer(12, 3);
    EXPECT_EQ(context->playerControlledChar, IChar(12)) << "the local player's character";
    EXPECT_TRUE(IChar(12)->m_flags & CCharCliChar::FLAG_CONTROLLED);
    // The list keeps creation order, so the first monster is at the head and the player at the
    // tail.
    EXPECT_EQ(IChar(10), context->chars.Head());
    EXPECT_EQ(IChar(12), context->chars.Tail());
    // A monster's own record goes with it unless the team list holds it.
    ICharCliAgentRecGrow(context, 10)->name = IText(u"Brute");
    ICharCliAgentRecGrow(context, 11)->name = IText(u"Kept");
    context->agentTeams.Add(CharCliAgentTeam{11, 1, CHAR_CLASS_MONSTER_BASE + 1});
    CTestWorld::Get().RemoveAgent(10);
    CTestWorld::Get().RemoveAgent(11);
    // Removing an agent clears its record in place and does not shrink the array, so index 10 can
    // still be read.
    EXPECT_EQ(nullptr, context->agentRecs[10].name);
    EXPECT_EQ(u"Kept", IString(context->agentRecs[11].name));
    EXPECT_TRUE(CharCliAgentIsKnown(11));
    EXPECT_FALSE(CharCliAgentIsKnown(10));
    CTestWorld::Get().RemoveAgent(12);
    EXPECT_EQ(nullptr, context->playerControlledChar);
    // An empty list also shows that the two monsters removed earlier were unlinked.
    EXPECT_EQ(nullptr, context->chars.Head());
}

// Each character gets its view with its agent, shows its new relation when
// its team changes, and loses the view with its agent.
TEST_F(CharCliAgentTest, CharacterViewsFollowTheirAgents) {
    CTestWorld& world = CTestWorld::Get();
    IMonster(10, 1);
    IPlayer(12, 3);
    IPlayer(13, 3, TEAM_OTHER);
    // A team change sends the new relation to the view: 2 for the animal team, 3 for another team,
    // 1 for the player's own.
    world.SetTeamToken(12, CHAR_TEAM_TOKEN_ANIMAL);
    world.SetTeamToken(10, TEAM_OTHER);
    world.RemoveAgent(10);
    world.RemoveAgent(12);
    world.SetTeamToken(13, TEAM_PLAYER);
    world.RemoveAgent(13);
    // Calls are compared in order. The state reset comes only for player 12, still on a foreign
    // team when removed. Player 13 was back on the player's team by then, and agent 10 is a
    // monster, so neither gets one.
    const std::vector<TestAgentCall> calls = {
        {"AvCreateCharacter", 10, {CHAR_CLASS_MONSTER_BASE + 1}},
        {"AvCreateCharacterEx", 12, {CHAR_CLASS_PLAYER_BASE + 3, 3}},
        {"AvCreateCharacterEx", 13, {CHAR_CLASS_PLAYER_BASE + 3, 3}},
        {"AvCharEffect08", 12, {2}},
        {"AvCharEffect08", 10, {3}},
        {"AvDestroyView", 10, {}},
        // A player of another team: the view forgets what it kept.
        {"AvAgentStateReset", 12, {}},
        {"AvDestroyView", 12, {}},
        {"AvCharEffect08", 13, {1}},
        {"AvDestroyView", 13, {}},
    };
    EXPECT_EQ(calls, world.TakeCalls());
}

// What the server made contradicts what it reported before, outside any
// handler: one line each, and the object stands without what it lacks.
TEST_F(CharCliAgentTest, ContradictionsAtCreationAreLoggedAndSkipped) {
    CharCliContext* const context = ICharCliGetContext();
    context->localPlayerId = 3;
    // Capture has to start before the first agent is created, since the lines are written during
    // creation.
    CTestLogCapture log;
    IPlayer(13, 3, TEAM_OTHER);
    EXPECT_EQ(context->playerControlledChar, IChar(13)) << "still the player's character";
    ICharCliMonsterClassGrow(context, 2)->data.classFlags = 0x30;
    // The class table ends at 2, so class 9 does not exist. The object is still created, with no
    // flags set.
    IMonster(14, 9);
    EXPECT_EQ(0u, IChar(14)->m_flags);
    CTestWorld::Get().CreateAgent(15, KS_AGENTDEF_CHAR, 0x10000002);
    const std::vector<std::string> lines = {
        "Char: agent 13: context->playerTeamToken == AgentGetTeamToken(m_agent) fails",
        "Char: agent 14: monster class 9 unknown",
        "Char: agent 15: class 0x10000002 of no kind",
    };
    EXPECT_EQ(lines, log.TakeTexts());
}

TEST_F(CharCliAgentTest, MonsterClassFlagsMarkTheObject) {
    CharCliContext* const context = ICharCliGetContext();
    struct Case {
        uint32_t classFlags;
        uint32_t map;
        bool known;
        uint32_t flags;
        bool recordKept; // when the agent goes
    };
    // Class bit 0x1000 gives FLAG_NEVER_TURN, 0x10 gives FLAG_CLASS_4 and 0x20 gives FLAG_CLASS_5.
    // An agent in the team list gets FLAG_KNOWN_IN_GAME on a game map but not in an outpost, and
    // keeps its record in both. Bit 0x10 preserves a record only in an outpost: the second row has
    // it on a game map and loses the record.
    static const Case kCases[] = {
        {0x0000, MISSION_MAP_GAME, false, 0, false},
        {0x1010, MISSION_MAP_GAME, false, CCharCliChar::FLAG_NEVER_TURN | CCharCliChar::FLAG_CLASS_4, false},
        {0x0020, MISSION_MAP_OUTPOST, false, CCharCliChar::FLAG_CLASS_5, false},
        // An outpost keeps the records of the monsters of class flag 0x10.
        {0x0010, MISSION_MAP_OUTPOST, false, CCharCliChar::FLAG_CLASS_4, true},
        {0x0000, MISSION_MAP_GAME, true, CCharCliChar::FLAG_KNOWN_IN_GAME, true},
        {0x0000, MISSION_MAP_OUTPOST, true, 0, true},
    };
    AgentId agent = 200;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.classFlags << " map " << c.map << " known " << c.known);
        // A new id keeps team list entries added by earlier cases from matching this agent.
        ++agent;
        // Class flags, map and team entry are all set before the monster is created, because the
        // object's flags are checked as creation left them.
        context->monsterClasses[2].data.classFlags = c.classFlags;
        IMissionCliSetMap(c.map);
        if (c.known)
            context->agentTeams.Add(CharCliAgentTeam{agent, 1, CHAR_CLASS_MONSTER_BASE + 2});
        IMonster(agent, 2);
        EXPECT_EQ(c.flags, IChar(agent)->m_flags);
        // The name serves as a marker: after removal it is null if the record was cleared and
        // still set if it was kept.
        ICharCliAgentRecGrow(context, agent)->name = IText(u"Own");
        CTestWorld::Get().RemoveAgent(agent);
        EXPECT_EQ(c.recordKept, context->agentRecs[agent].name != nullptr);
    }
}

TEST_F(CharCliAgentTest, TheResetKeepsTheObjectsAndEmptiesTheAgentRecords) {
    CharCliContext* const context = ICharCliGetContext();
    IMonster(10, 1);
    ICharCliAgentRecGrow(context, 10)->name = IText(u"Brute");
    context->agentTeams.Add(CharCliAgentTeam{10, 1, CHAR_CLASS_MONSTER_BASE + 1});
    context->heroes.Add(CharCliHero{4, 10, 0, 0, 0, 0, 0, 0, 0});
    CharCliContextReset();
    // The digest taken after the first reset must survive a second one, so resetting an already
    // reset context changes nothing that the digest covers.
    const uint64_t once = ICharCliGetStateDigest();
    CharCliContextReset();
    EXPECT_EQ(once, ICharCliGetStateDigest());
    // The array itself is emptied here, whereas removing a single agent only clears its entry.
    EXPECT_EQ(0u, context->agentRecs.Count());
    EXPECT_FALSE(CharCliAgentIsKnown(10));
    EXPECT_EQ(nullptr, CharCliHeroFindByAgent(10));
    EXPECT_EQ(IChar(10), context->chars.Head()) << "objects go with their agents, not with the map";
    // The objects left at the end go with the context.
}

} // namespace
