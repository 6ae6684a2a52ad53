// Visible equipment, the agents' view messages, the map's sounds, the
// mannequins and the agent team list, scripted against the fake game
// server; and the refusals of their messages.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"

#include "game/const/constappear.h"
#include "game/const/consteffect.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"
#include "game/mission/missionteam.h"
#include "game/party/partycli.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/file.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"
#include "tests/support/testsound.h"
#include "tests/support/testworld.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<TestAgentCall>;

// Copies the bit pattern and doesn't convert the number: 0.5f becomes 0x3F000000, not 0. Some
// messages carry a float in an integer field this way.
uint32_t IBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

constexpr AgentId kAgent = 40;
constexpr AgentId kGadget = 42;
constexpr uint32_t kMonsterClass = 1;
constexpr uint32_t kSword = 5;
constexpr uint32_t kBundle = 6;
constexpr uint32_t kBundle2 = 7;

// The first costume set whose aura is (or is not) none, and its model.
uint32_t ICostumeSet(bool hat, bool withAura) {
    // Sets are numbered from 1, so the loop includes the count itself.
    const uint32_t count = hat ? COSTUME_HAT_COUNT : COSTUME_BODY_COUNT;
    for (uint32_t set = 1; set <= count; ++set) {
        const uint32_t aura = hat ? ConstCostumeGetHat(set) : ConstCostumeGetBody(set);
        const uint32_t model = hat ? ConstCostumeGetHatPiece(set, 0) : ConstCostumeGetBodyPiece(set, 3, 0);
        // The model is looked up backwards, and the set is taken only if the lookup leads back to
        // it. When two sets share a model, the one that the lookup doesn't return is skipped,
        // because an item with that model would put on the other set's aura.
        const uint32_t found = hat ? ConstCostumeFindHat(model, 0) : ConstCostumeFindBody(model, 0);
        if (found == set && (aura != COSTUME_AURA_NONE) == withAura)
            return set;
    }
    // This marks the test as failed without stopping it. The 1 returned afterwards only lets the
    // caller carry on with a number.
    ADD_FAILURE() << "no such costume set";
    return 1;
}

// A gadget's class object: nothing the character client reads.
void IGadgetFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* notify, void** object) {
    static int s_gadget;
    *notify = nullptr;
    *object = &s_gadget;
}

class CharCliViewTest : public CTestGameFixture {
public:
    void SetUp() override {
        m_scope.emplace();
        // The class entry has to exist before the agent of that class is created further down.
        ICharCliMonsterClassGrow(ICharCliGetContext(), kMonsterClass);
        // The numbers are payload sizes in bytes: two words (agent and item) for an added item,
        // one word (agent) for a removed one.
        m_spy.emplace(
            std::map<uint32_t, uint32_t>{{UI_MSG_VISIBLE_ITEM_ADDED, 8}, {UI_MSG_VISIBLE_ITEM_REMOVED, 4}});
        // ConnectGame can fail with a fatal assertion, which by itself would leave only that
        // function. This wrapper stops SetUp too.
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        World().CreateAgent(kAgent, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + kMonsterClass);
        World().RegisterDef(2, IGadgetFactory);
        World().CreateAgent(kGadget, 2, 0);
        // The procedure gets the address of m_preloads as its parameter and appends each path
        // there, in the order of the requests.
        ICharCliSetPreloadProc(
            [](void* param, const char16_t path[]) {
                static_cast<std::vector<std::u16string>*>(param)->push_back(path);
            },
            &m_preloads);
        // The sword's type is 2, which a test later expects as the character's weapon type. The
        // other two items are bundles, and each item has a file id of its own.
        IItem(kSword, 0x100, 2);
        IItem(kBundle, 0x101, CHAR_ITEM_TYPE_BUNDLE);
        IItem(kBundle2, 0x102, CHAR_ITEM_TYPE_BUNDLE);
        // Calls recorded during the setup are thrown away, so a test compares only what its own
        // messages cause.
        World().TakeCalls();
    }
    void TearDown() override {
        // The procedure is taken out before the game is closed, so nothing can write to m_preloads
        // once the fixture goes away.
        ICharCliSetPreloadProc(nullptr, nullptr);
        CloseGame();
        IMissionCliResetForTest();
        ExeTeardown();
    }

    static CTestWorld& World() { return CTestWorld::Get(); }
    // Valid only for agents created with KS_AGENTDEF_CHAR. The object of kGadget is a plain int.
    static CCharCliChar* IChar(AgentId agent) { return static_cast<CCharCliChar*>(World().GetObject(agent)); }
    // Whether the item existed before is reported through the last argument and isn't needed here.
    static void IItem(uint32_t item, uint32_t fileId, uint32_t type) {
        uint32_t existed = 0;
        ItemCliItemSetData(item, fileId, type, 0, 0, 0, 0, 0, 0, &existed);
    }
    static std::u16string IPath(uint32_t fileId) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
        return path;
    }
    // Checks that a message closes the connection, logs the given line exactly once, and changes
    // neither the character state nor the view. The world's recorded calls must have been taken
    // before this is called, or older calls would fail the comparison. The agents stay in the
    // world, so a test can look at them afterwards.
    void ExpectRefused(const std::function<void()>& push, const std::string& line) {
        // Taken before the push, to be compared with the digest after the connection has closed.
        const uint64_t before = ICharCliGetStateDigest();
        CTestLogCapture log;
        push();
        // The refusal shows up as a closed session, so the session is run until that happens. If
        // it never does, the assertion leaves this helper before the session is replaced.
        ASSERT_TRUE(m_session->Run([&] { return m_session->IsClosed(); }));
        EXPECT_EQ(before, ICharCliGetStateDigest());
        EXPECT_EQ(1u, log.CountLines(line)) << log.Text();
        EXPECT_EQ(Calls{}, World().TakeCalls());
        // A closed session can't carry further messages. A new one is connected so that the test
        // can go on pushing.
        m_session.reset();
        ConnectGame();
    }

    std::vector<std::u16string> m_preloads;
};

TEST_F(CharCliViewTest, EquipmentReachesTheViewSlotsOfItsProps) {
    // All nine props: the view numbers props 3 to 6 its own way.
    Push(CharMsgEquip9{CHAR_MSG_EQUIP_9, kAgent, {kSword, 0, kSword, kSword, kSword, kSword, kSword, 0, 0}});
    // The calls come in the order of the props. Props 3, 4, 5 and 6 go to view slots 5, 3, 6 and
    // 4, the others to the slot of their own number. An item makes AvCharAction09 with slot and
    // item, an empty prop makes AvCharAction27 with the slot alone.
    const Calls nine = {
        {"AvCharAction09", kAgent, {0, kSword}}, {"AvCharAction27", kAgent, {1}},
        {"AvCharAction09", kAgent, {2, kSword}}, {"AvCharAction09", kAgent, {5, kSword}},
        {"AvCharAction09", kAgent, {3, kSword}}, {"AvCharAction09", kAgent, {6, kSword}},
        {"AvCharAction09", kAgent, {4, kSword}}, {"AvCharAction27", kAgent, {7}},
        {"AvCharAction27", kAgent, {8}},
    };
    EXPECT_EQ(nine, World().TakeCalls());
    // The character's own array is indexed by prop, not by view slot. Only props 1, 7 and 8 were
    // sent empty.
    for (uint32_t prop = 0; prop < CHAR_PROPS; ++prop)
        EXPECT_EQ(prop == 1 || prop >= 7 ? 0u : kSword, IChar(kAgent)->m_equipment[prop]) << prop;
    EXPECT_EQ(2u, IChar(kAgent)->m_weaponType);
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take()) << "a sword is no bundle";

    // Prop 0 and its bundles: taken up, changed, changed again to the same,
    // dropped, and a sword after a bundle.
    Push(CharMsgEquip2{CHAR_MSG_EQUIP_2, kAgent, {kBundle, 0}});
    // One bundle directly replaces another. That is announced as a single added item, with no
    // removal of the old one in between.
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 0, kBundle2});
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 0, kBundle2});
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 0, 0});
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 0, kBundle});
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 0, kSword});
    // Six messages make five broadcasts, since the repeated kBundle2 makes none. The last removal
    // comes from the sword, which takes the place of a bundle but is not announced itself.
    const std::vector<TestBroadcast> bundles = {
        {UI_MSG_VISIBLE_ITEM_ADDED, TestBroadcastWords({kAgent, kBundle})},
        {UI_MSG_VISIBLE_ITEM_ADDED, TestBroadcastWords({kAgent, kBundle2})},
        {UI_MSG_VISIBLE_ITEM_REMOVED, TestBroadcastWords({kAgent})},
        {UI_MSG_VISIBLE_ITEM_ADDED, TestBroadcastWords({kAgent, kBundle})},
        {UI_MSG_VISIBLE_ITEM_REMOVED, TestBroadcastWords({kAgent})},
    };
    EXPECT_EQ(bundles, m_spy->Take());
    // Prop 0 isn't empty, but what it holds is a sword, so the agent has no bundle.
    EXPECT_EQ(0u, CharCliAgentGetBundle(kAgent));
    EXPECT_EQ(kSword, IChar(kAgent)->m_equipment[0]);

    // A bundle the item client forgot meanwhile is no bundle any more.
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 0, kBundle2});
    // Freed while the character still holds it, so its type can no longer be looked up when the
    // prop is emptied.
    ItemCliItemFreeId(kBundle2);
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 0, 0});
    // Only the taking up is announced. Emptying the prop sends no removal, and the message is
    // still accepted, as the open connection shows.
    EXPECT_EQ(
        (std::vector<TestBroadcast>{{UI_MSG_VISIBLE_ITEM_ADDED, TestBroadcastWords({kAgent, kBundle2})}}),
        m_spy->Take());
    EXPECT_TRUE(m_session->IsConnected());
}

// A costume in its prop puts its set's aura on (its model preloaded) and
// takes the old one off; a set whose aura is none (44) puts nothing on.
TEST_F(CharCliViewTest, CostumesPutTheirAurasOn) {
    const uint32_t body = ICostumeSet(false, true);
    const uint32_t hat = ICostumeSet(true, true);
    // This set has no aura, so putting it on shows the old aura going off with no new one
    // following.
    const uint32_t plainBody = ICostumeSet(false, false);
    // The item's file id is the costume's model, which is how the set is found again from the
    // item. The piece asked for is the same one that ICostumeSet checked.
    IItem(20, ConstCostumeGetBodyPiece(body, 3, 0), 30);
    IItem(21, ConstCostumeGetHatPiece(hat, 0), 30);
    IItem(22, ConstCostumeGetBodyPiece(plainBody, 3, 0), 30);
    // Kept as doubles, because recorded call arguments are compared as doubles. They are cast back
    // where an aura is looked up.
    const double bodyAura = ConstCostumeGetBody(body);
    const double hatAura = ConstCostumeGetHat(hat);
    World().TakeCalls();

    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 7, 20});
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 8, 21});
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 7, 22});
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, 8, 0});
    // In each message the aura changes before the equipment does. The second argument is 1 for on
    // and 0 for off. The third message swaps the body costume for the plain one: the old aura goes
    // off and no other comes on.
    const Calls calls = {
        {"AvCharEffect00", kAgent, {bodyAura, 1}}, {"AvCharAction09", kAgent, {7, 20}},
        {"AvCharEffect00", kAgent, {hatAura, 1}},  {"AvCharAction09", kAgent, {8, 21}},
        {"AvCharEffect00", kAgent, {bodyAura, 0}}, {"AvCharAction09", kAgent, {7, 22}},
        {"AvCharEffect00", kAgent, {hatAura, 0}},  {"AvCharAction27", kAgent, {8}},
    };
    EXPECT_EQ(calls, World().TakeCalls());
    // Just the two auras that were put on are preloaded, in that order. Taking one off or wearing
    // the plain set asks for no file.
    const std::vector<std::u16string> preloads = {IPath(ConstAuraGet((uint32_t)bodyAura)->fileId),
                                                  IPath(ConstAuraGet((uint32_t)hatAura)->fileId)};
    EXPECT_EQ(preloads, m_preloads);
}

TEST_F(CharCliViewTest, EquipmentWithoutACharacterIsIgnoredAndBadOnesRefused) {
    CTestLogCapture log;
    // The gadget is known to the world but isn't a character, and agent 77 in the next message
    // isn't known at all. Both are logged and skipped without closing the connection.
    Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kGadget, 0, kSword});
    Push(CharMsgEquip2{CHAR_MSG_EQUIP_2, 77, {kSword, kSword}});
    EXPECT_EQ(2u, log.CountLines("without a character object ignored")) << log.Text();
    // Besides checking that nothing reached the view, this leaves the record empty, as
    // ExpectRefused needs it.
    EXPECT_EQ(Calls{}, World().TakeCalls());
    EXPECT_TRUE(m_session->IsConnected());

    ExpectRefused(
        [&] {
            // Props run from 0 to CHAR_PROPS - 1, so this is the first number out of range.
            Push(CharMsgAgentPair{CHAR_MSG_EQUIP_ONE, kAgent, CHAR_PROPS, kSword});
        },
        "Msg: message 110 refused: prop < CHAR_PROPS");
    ExpectRefused(
        [&] {
            // The first item is valid and only the second, 99, was never set. The prop check below
            // shows that the sword wasn't put on before the bad item was found.
            Push(CharMsgEquip2{CHAR_MSG_EQUIP_2, kAgent, {kSword, 99}});
        },
        "Msg: message 108 refused: ItemCliValidate(item)");
    EXPECT_EQ(0u, IChar(kAgent)->m_equipment[0]) << "nothing of a refused message applies";
}

TEST_F(CharCliViewTest, ViewMessagesReachTheView) {
    Push(CharMsgNameplate{CHAR_MSG_AGENT_NAMEPLATE, 1.5f, -2.0f, 3, kAgent, 0xFFFF, 0xFF, 7});
    // The 0.5 travels as raw bits and reaches the view as a number again. The last field, 0xFF
    // here, isn't passed on: the expected call ends with 8 and 9.
    Push(CharMsgAgentState{CHAR_MSG_AGENT_STATE, kAgent, 4.0f, 5.0f, 1, IBits(0.5f), 8, 9, 0xFF});
    // The same message for a gadget goes to the gadget's own view call, with the same six
    // arguments.
    Push(CharMsgAgentState{CHAR_MSG_AGENT_STATE, kGadget, 4.0f, 5.0f, 1, IBits(0.5f), 8, 9, 0});
    Push(CharMsgAgentProfessionsView{CHAR_MSG_AGENT_PROFESSIONS_VIEW, kAgent, 3, 6});
    Push(CharMsgAgentPair{CHAR_MSG_AGENT_STATE_EX, kAgent, 10, 11});
    Push(CharMsgAgentPair{CHAR_MSG_AGENT_STATE_EX, kGadget, 12, 13});
    Push(CharMsgAgentPair{CHAR_MSG_AGENT_STATE_EX, 77, 14, 15}); // unknown: nothing
    // The view gets the file id and a 4 that isn't in the message; the client adds it.
    Push(CharMsgAgentValue{CHAR_MSG_AGENT_BOOK, kAgent, 0x345});
    Push(CharMsgAgentPair{CHAR_MSG_AGENT_ATTRIBUTE_VIEW, kAgent, IBits(-1.5f), IBits(250.0f)});
    Push(CharMsgAgentValue{CHAR_MSG_AGENT_EFFECTS_REFRESH, kAgent, 0xFF});
    // Unlike the state messages, this one is handed on even for an agent that the world doesn't
    // know.
    Push(CharMsgAgentValue{CHAR_MSG_AGENT_EFFECTS_REFRESH, 77, 3});
    // The 2 is the mannequin's id. The fields after it, arrays included, reach the view as one
    // flat list in message order.
    Push(CharMsgMannequinCreate{CHAR_MSG_MANNEQUIN_CREATE,
                                2,
                                3,
                                4,
                                {5, 6, 7, 8, 9},
                                {10, 11, 12, 13, 0xFFFF},
                                {14, 15, 16, 17, 0xFF}});
    Push(CharMsgMannequinUpdate{CHAR_MSG_MANNEQUIN_UPDATE, 2, {1.0f, 2.0f, 3.0f}, 0.0f, -1.0f});
    Push(CharMsgValue{CHAR_MSG_MANNEQUIN_DESTROY, 2});
    // Fourteen messages make thirteen calls. The missing one is the CHAR_MSG_AGENT_STATE_EX for
    // the unknown agent 77.
    const Calls calls = {
        {"AvCharSetNameplate", kAgent, {1.5, -2.0, 3, 0xFFFF, 0xFF, 7}},
        {"AvCharAction11", kAgent, {4.0, 5.0, 1, 0.5, 8, 9}},
        {"AvGadgetSetState", kGadget, {4.0, 5.0, 1, 0.5, 8, 9}},
        {"AvCharSetProfessions", kAgent, {3, 6}},
        {"AvCharAction12", kAgent, {10, 11}},
        {"AvGadgetSetStateEx", kGadget, {12, 13}},
        {"AvCharBookAction", kAgent, {0x345, 4}},
        {"AvCharSetAttribute", kAgent, {-1.5, 250.0}},
        {"AvCharRefreshEffects", kAgent, {0xFF}},
        {"AvCharRefreshEffects", 77, {3}},
        {"AvMannequinCreate", 2, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0xFFFF, 14, 15, 16, 17, 0xFF}},
        {"AvMannequinUpdate", 2, {1.0, 2.0, 3.0, 0.0, -1.0}},
        {"AvMannequinDestroy", 2, {}},
    };
    EXPECT_EQ(calls, World().TakeCalls());
    ExpectRefused(
        [&] {
            // An unknown agent is refused here, although CHAR_MSG_AGENT_STATE_EX for the same
            // agent was silently dropped.
            Push(CharMsgAgentState{CHAR_MSG_AGENT_STATE, 77, 0.0f, 0.0f, 0, 0, 0, 0, 0});
        },
        "Msg: message 163 refused: result");
    // File ids no archive file has.
    ExpectRefused(
        [&] {
            Push(CharMsgAgentValue{CHAR_MSG_AGENT_BOOK, kAgent, 0});
        },
        "Msg: message 168 refused: fileId && fileId <= FILE_ID_PATH_MAX");
    ExpectRefused(
        [&] {
            Push(CharMsgAgentValue{CHAR_MSG_AGENT_BOOK, kAgent, FILE_ID_PATH_MAX + 1});
        },
        "Msg: message 168 refused: fileId && fileId <= FILE_ID_PATH_MAX");
    ExpectRefused(
        [&] {
            Push(CharMsgMapSound{CHAR_MSG_MAP_SOUND, 0.0f, 0.0f, 0, 0});
        },
        "Msg: message 167 refused: fileId && fileId <= FILE_ID_PATH_MAX");
    // The limit itself is still a valid id, one below the value refused above.
    Push(CharMsgAgentValue{CHAR_MSG_AGENT_BOOK, kAgent, FILE_ID_PATH_MAX});
    EXPECT_EQ((Calls{{"AvCharBookAction", kAgent, {(double)FILE_ID_PATH_MAX, 4}}}), World().TakeCalls());
}

TEST_F(CharCliViewTest, TheTeamListKeepsTheFirstReportOfEachAgent) {
    // Sent out of order and with 10 twice, while the list is expected sorted by agent: 10, 20, 30.
    for (const AgentId agent : {30u, 10u, 20u, 10u})
        Push(CharMsgAgentPair{CHAR_MSG_AGENT_TEAM, agent, agent + 1, agent + 2});
    // Other values for an agent already listed. The loop below still expects 21 and 22 for agent
    // 20, not 99.
    Push(CharMsgAgentPair{CHAR_MSG_AGENT_TEAM, 20, 99, 99});
    // A reference to the live list, so the later counts see each removal and addition without
    // fetching it again.
    const TArray<CharCliAgentTeam>& teams = ICharCliGetContext()->agentTeams;
    ASSERT_EQ(3u, teams.Count());
    for (uint32_t i = 0; i < 3; ++i) {
        const AgentId agent = 10 * (i + 1);
        EXPECT_EQ(agent, teams[i].agent);
        EXPECT_EQ(agent + 1, teams[i].teamKey);
        EXPECT_EQ(agent + 2, teams[i].classId);
    }
    EXPECT_TRUE(CharCliAgentIsKnown(20));
    // The removal of an agent takes its entry out, once.
    EXPECT_TRUE(ICharCliAgentTeamRemove(ICharCliGetContext(), 20));
    EXPECT_FALSE(ICharCliAgentTeamRemove(ICharCliGetContext(), 20));
    EXPECT_FALSE(CharCliAgentIsKnown(20));
    EXPECT_EQ(2u, teams.Count());
    ExpectRefused(
        [&] {
            Push(CharMsgAgentPair{CHAR_MSG_AGENT_TEAM, CHAR_AGENT_ID_LIMIT, 0, 0});
        },
        "Msg: message 169 refused: agent < CHAR_AGENT_ID_LIMIT");
    // The largest id allowed. It joins the two entries left after the removal, which makes three;
    // the refused message added none.
    Push(CharMsgAgentPair{CHAR_MSG_AGENT_TEAM, CHAR_AGENT_ID_LIMIT - 1, 0, 0});
    EXPECT_EQ(3u, teams.Count());
}

// An agent that joins a team list joins the parties of every team of its key
// in a game, and leaves them when it is removed.
TEST_F(CharCliViewTest, TeamAgentsJoinAndLeaveThePartiesOfTheirTeams) {
    IMissionCliSetMap(MISSION_MAP_GAME);
    // Teams 5 and 9 share the key 0x77, while team 2 has 0x99. One agent with key 0x77 must
    // therefore show up in two parties.
    for (const TeamMsgAdd& team :
         {TeamMsgAdd{TEAM_MSG_ADD, 5, 0x77, 0, 1, 1, {}}, TeamMsgAdd{TEAM_MSG_ADD, 9, 0x77, 0, 2, 2, {}},
          TeamMsgAdd{TEAM_MSG_ADD, 2, 0x99, 0, 3, 3, {}}})
        Push(team);
    // Reads the counts afresh at each call, in the order of teams 5, 9 and 2.
    const auto counts = [] {
        return std::vector<uint32_t>{PartyCliGetTeamAgentCount(5), PartyCliGetTeamAgentCount(9),
                                     PartyCliGetTeamAgentCount(2)};
    };
    Push(CharMsgAgentPair{CHAR_MSG_AGENT_TEAM, 40, 0x77, 0});
    Push(CharMsgAgentPair{CHAR_MSG_AGENT_TEAM, 41, 0x99, 0});
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1}), counts());
    // Checked first, since the next line reads through the pointer.
    ASSERT_NE(nullptr, PartyCliGetTeamAgent(9, 0));
    EXPECT_EQ(40u, *PartyCliGetTeamAgent(9, 0));
    // A second report of a listed agent changes nothing.
    Push(CharMsgAgentPair{CHAR_MSG_AGENT_TEAM, 40, 0x99, 0});
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1}), counts());
    Push(CharMsgValue{CHAR_MSG_AGENT_REMOVED, 40});
    // Agent 40 leaves teams 5 and 9 together. Team 2 keeps agent 41.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1}), counts());

    // Outside a game the parties hear nothing.
    IMissionCliSetMap(MISSION_MAP_OUTPOST);
    Push(CharMsgAgentPair{CHAR_MSG_AGENT_TEAM, 42, 0x77, 0});
    Push(CharMsgValue{CHAR_MSG_AGENT_REMOVED, 41});
    IMissionCliSetMap(MISSION_MAP_GAME);
    // Nothing has moved: 42 didn't join teams 5 and 9 when it was listed, and the removal of 41
    // didn't take it out of team 2.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1}), counts());
}

// The map's sounds play at their point (height 0 before the map is made),
// stop with the map, and at the limit make room from the finished ones.
TEST_F(CharCliViewTest, MapSoundsPlayUntilTheMapChanges) {
    CTestSoundKit kit;
    // The sound kit has to run before the message arrives, so that its source can record the
    // request.
    kit.Start();
    Push(CharMsgMapSound{CHAR_MSG_MAP_SOUND, 3.0f, 4.0f, 0, 0x321});
    // An assertion, because the next line reads the first request.
    ASSERT_EQ(1u, kit.m_source.Requests().size());
    const CTestSoundSource::Request& request = kit.m_source.Requests()[0];
    EXPECT_EQ(SND_TYPE_EFFECTS, request.info.flags & SND_FLAG_TYPE_MASK);
    EXPECT_EQ(3.0f, request.info.position.x);
    EXPECT_EQ(4.0f, request.info.position.y);
    EXPECT_EQ(0.0f, request.info.position.z);
    ASSERT_EQ(1u, ICharCliGetContext()->mapSounds.Count());
    EXPECT_TRUE(SndIsPlaying(ICharCliGetContext()->mapSounds[0]));

    // The sound layer plays a few of a kind at once: at the limit the
    // finished handles are closed and the sounds go on being taken.
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    // The handler is called directly with a record, so that many sounds are taken without a trip
    // through the session for each.
    const MsgRecvEntry* const entry = MsgChannelGetRecv(channel, CHAR_MSG_MAP_SOUND);
    const CharMsgMapSound record = {CHAR_MSG_MAP_SOUND, 1.0f, 1.0f, 0, 0x322};
    for (uint32_t i = 0; i < CHAR_MAP_SOUNDS_MAX + 10; ++i)
        ASSERT_TRUE(entry->dispatch(&record, nullptr));
    const TArray<HSound>& sounds = ICharCliGetContext()->mapSounds;
    // The first sound and the CHAR_MAP_SOUNDS_MAX + 10 from the loop would give more handles than
    // the limit. A count below it shows that finished ones were closed.
    EXPECT_LT(sounds.Count(), CHAR_MAP_SOUNDS_MAX);
    EXPECT_GT(sounds.Count(), 10u);
    EXPECT_TRUE(SndIsPlaying(sounds[0])) << "the first sound still plays: it was kept, in its place";
    // One request from before the loop and CHAR_MAP_SOUNDS_MAX + 10 from it: no sound was dropped
    // for reaching the limit.
    EXPECT_EQ(CHAR_MAP_SOUNDS_MAX + 11, kit.m_source.Requests().size());

    CharCliContextReset();
    EXPECT_EQ(0u, ICharCliGetContext()->mapSounds.Count());
    // The source is counted after an update of the sound layer, not straight after the reset.
    SndUpdate();
    EXPECT_EQ(0u, kit.m_source.Sounds()) << "the map's sounds stop with it";
}

} // namespace
