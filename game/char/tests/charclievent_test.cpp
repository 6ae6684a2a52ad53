// Agent events and values, scripted against the fake game server: what each
// keeps in the agent's pools and records, what the character object and the
// agent view get, and the refusals.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"
#include "game/char/charpool.h"
#include "game/char/tests/charclirefused.h"

#include "game/mission/missioncliseam.h"

#include "base/os/exe/exeapi.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"
#include "tests/support/testworld.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<TestAgentCall>;

// The value messages carry a float in a uint32_t field, so its bits are copied unchanged; a plain
// conversion would turn 0.25f into 0. memcpy does this without breaking the aliasing rules.
uint32_t IBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

constexpr AgentId kAgent = 40;
constexpr AgentId kSource = 41;
constexpr uint32_t kMonsterClass = 1;
// The source stands north of the agent: turning to face it is a quarter turn.
const double kNorth = atan2f(10.0f, 0.0f);

// Runs a connected client with two agents of the same monster class. Tests push messages through
// m_session, then look at the pools and records the client keeps, the calls logged by World() and
// the broadcasts caught by m_spy. Both logs are emptied by taking them, so each expectation covers
// what happened since the last take.
class CharCliEventTest : public CTestGameFixture {
public:
    void SetUp() override {
        m_scope.emplace();
        // The class table has to hold kMonsterClass before the agents below are created with it.
        ICharCliMonsterClassGrow(ICharCliGetContext(), kMonsterClass);
        // The 8 is the size of the broadcast's payload in bytes: two words, the agent and the
        // event's value.
        m_spy.emplace(std::map<uint32_t, uint32_t>{{UI_MSG_AGENT_EVENT, 8}});
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        World().CreateAgent(kAgent, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + kMonsterClass);
        World().CreateAgent(kSource, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + kMonsterClass);
        World().SetPosition(kSource, {{0.0f, 10.0f}, 0, 0});
        // Creating and placing the agents may log calls of its own, and these must not show up in
        // a test's first TakeCalls.
        World().TakeCalls();
    }
    void TearDown() override {
        CloseGame();
        IMissionCliResetForTest();
        ExeTeardown();
    }

    static CTestWorld& World() { return CTestWorld::Get(); }
    // The cast is unchecked, so the agent has to be one that was created as KS_AGENTDEF_CHAR.
    static CCharCliChar* IChar(AgentId agent) { return static_cast<CCharCliChar*>(World().GetObject(agent)); }
    // The argument order differs from the message's: the value comes second here and last there,
    // and the source comes before the agent. Event(22, 1, 0, kSource) therefore sends value 1 to
    // kSource from source 0.
    void Event(uint32_t type, uint32_t value, AgentId source = kSource, AgentId agent = kAgent) {
        m_session->Push(CharMsgAgentEventFrom{CHAR_MSG_AGENT_EVENT_FROM, type, agent, source, value});
    }
    // The same layout as an event but under the value message's id, with the number sent as float
    // bits.
    void Value(uint32_t type, float value, AgentId source = kSource, AgentId agent = kAgent) {
        m_session->Push(CharMsgAgentEventFrom{CHAR_MSG_AGENT_VALUE_FROM, type, agent, source, IBits(value)});
    }
    // A missing pool is reported as a failure but does not stop the test; the caller then gets a
    // zeroed pool.
    static CharPool IPool(uint32_t index, AgentId agent = kAgent) {
        CharPool pool = {};
        EXPECT_TRUE(CharCliAgentGetPool(agent, index, &pool));
        return pool;
    }
    // A refused message closes the connection with its one line and changes
    // nothing.
    void ExpectRefused(const std::function<void()>& push, const std::string& line) {
        ExpectCharCliRefused(*m_session, push, line);
        // The log holds everything since it was last taken, so a caller has to empty it before
        // calling this, or older calls would count as changes made by the refused message.
        EXPECT_EQ(Calls{}, World().TakeCalls());
    }
};

// Every type once, on a fresh client, with value 7 from the source agent:
// the view call it makes (with the turn to face the source where one
// comes first). Types 14 and 15 name an equipment piece as their source.
TEST_F(CharCliEventTest, EveryEventTypeReachesItsViewOperation) {
    struct Case {
        uint32_t type;
        AgentId source;
        Calls calls;
    };
    const AgentId a = kAgent;
    const AgentId s = kSource;
    // Some types share one operation and differ only in an argument: 6 and 7 pass 1 and 0, 20
    // names the source where 21 names the agent itself, and 28 adds 0x10 to the last argument of
    // 22. Calls are compared in order, so for 4, 50 and 60 the turn has to come before the action.
    // A type left out of this table has to appear in kSilent below; together the two account for
    // each type from 0 to 70.
    const Case kCases[] = {
        {0, s, {{"AvCharApplyAppearance", a, {7}}}},
        {1, s, {{"AvCharAction00", a, {}}}},
        {2, s, {{"AvCharAction01", a, {}}}},
        {3, s, {{"AvCharAction02", a, {}}}},
        {4, s, {{"AgentRotate", a, {kNorth, CHAR_TURN_RATE, 0}}, {"AvCharAction03", a, {s, 0}}}},
        {6, s, {{"AvCharEffect00", a, {7, 1}}}},
        {7, s, {{"AvCharEffect00", a, {7, 0}}}},
        {9, s, {{"AvCharEffect01", a, {}}}},
        {11, s, {{"AvCharAttachModel", a, {7}}}},
        {12, s, {{"AvCharDetachModel", a, {}}}},
        {13, s, {{"AvCharAction15", a, {}}}},
        {14, 4, {{"AvCharApplyAppearance", a, {7}}}},
        {15, 0, {{"AvCharApplyAppearance", a, {7}}}},
        {19, s, {{"AvCharMarkDirty", a, {}}}},
        {20, s, {{"AvCharEffect09", a, {s, 7}}}},
        {21, s, {{"AvCharEffect09", a, {a, 7}}}},
        {22, s, {{"AvCharAction05", a, {7, 0, 0}}}},
        {28, s, {{"AvCharAction05", a, {7, 0, 0x10}}}},
        {29, s, {{"AvCharAddGlow", a, {7}}}},
        {30, s, {{"AvCharSetColorEffect", a, {7}}}},
        {31, s, {{"AvCharSetTeamColorEffect", a, {7}}}},
        {32, s, {{"AvCharEffect15", a, {1, 0.0}}, {"AvCharSetState", a, {1, 1.0}}}},
        {35, s, {{"AvCharEffect19", a, {0.4f}}}},
        {36, s, {{"AvCharSetFlagA", a, {7}}}},
        {37, s, {{"AvCharEffect06", a, {7}}}},
        {38, s, {{"AvCharEffect07", a, {s, 7}}}},
        {39, s, {{"AvCharAction13", a, {7}}}},
        {41, s, {{"AvCharEffect14", a, {0, 7}}}},
        {42, s, {{"AvCharEffect14", a, {1, 7}}}},
        {46, s, {{"AvCharAction17", a, {}}}},
        {47, s, {{"AvCharAction18", a, {}}}},
        {49, s, {{"AvCharAction19", a, {}}}},
        {50, s, {{"AgentRotate", a, {kNorth, CHAR_TURN_RATE, 0}}, {"AvCharAction21", a, {s, 7}}}},
        {54, s, {{"AvCharEffect13", a, {0, 7}}}},
        {58, s, {{"AvCharAction22", a, {}}}},
        {59, s, {{"AvCharAction23", a, {}}}},
        {60, s, {{"AgentRotate", a, {kNorth, CHAR_TURN_RATE, 0}}, {"AvCharAction25", a, {s, 7}}}},
        {65, s, {{"AvCharSetSelectable", a, {7}}}},
        {66, s, {{"AvCharSetValueB", a, {7}}}},
    };
    std::vector<uint32_t> silent;
    for (uint32_t type = 0; type <= 70; ++type) {
        const Case* found = nullptr;
        // Types without an entry leave this null and are sent from kSource.
        for (const Case& c : kCases)
            found = c.type == type ? &c : found;
        SCOPED_TRACE(type);
        CTestPropScope fresh; // the action parameters start at 0 for each
        // The class, the agents and the source's position are set up again for each type, in the
        // same order as in SetUp, because the new scope starts a fresh client.
        ICharCliMonsterClassGrow(ICharCliGetContext(), kMonsterClass);
        World().CreateAgent(kAgent, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + kMonsterClass);
        World().CreateAgent(kSource, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + kMonsterClass);
        World().SetPosition(kSource, {{0.0f, 10.0f}, 0, 0});
        World().TakeCalls();
        // The event is applied directly and not through a message, so its answer can be checked:
        // nullptr means that it was taken.
        ASSERT_EQ(nullptr, ICharCliAgentEventApply(type, kAgent, found ? found->source : kSource, 7));
        const Calls calls = World().TakeCalls();
        // A tabled type must make exactly its calls. An untabled one is collected if it made none,
        // and fails at once if it made some, so a type that gains a view call cannot go unnoticed.
        if (found)
            EXPECT_EQ(found->calls, calls);
        else if (calls.empty())
            silent.push_back(type);
        else
            ADD_FAILURE() << "type " << type << " made " << calls.size() << " calls";
    }
    // The loop collects types in rising order, so this list has to stay sorted for the comparison
    // to hold.
    const std::vector<uint32_t> kSilent = {5,  8,  10, 16, 17, 18, 23, 24, 25, 26, 27, 33, 34, 40, 43, 44,
                                           45, 48, 51, 52, 53, 55, 56, 57, 61, 62, 63, 64, 67, 68, 69, 70};
    EXPECT_EQ(kSilent, silent) << "these only keep data, or broadcast";
}

// What the events keep, and the same events under the synthetic flag: the
// records still change, the view's and the per-agent record's part does not.
TEST_F(CharCliEventTest, EventsKeepTheirDataAndTheSyntheticFlagOnlyHidesThem) {
    for (const bool synth : {false, true}) {
        SCOPED_TRACE(synth);
        // The second pass must not find the records of the first, above all the per-agent record
        // that it expects to be absent.
        CharCliContextReset();
        ICharCliGetContext()->clientFlags = synth ? CHAR_CLIENT_FLAG_SYNTH : 0;
        // Moves the clock on, so that a pool whose time was never set cannot pass the comparison
        // with the agent time below.
        World().Advance(1000);
        // Type 41 sets the maximum of pools 0 and 1 together, and type 42 that of pool 2.
        Event(41, 500);
        Event(42, 200);
        EXPECT_EQ(500.0f, IPool(0).maximum);
        EXPECT_EQ(500.0f, IPool(1).maximum);
        EXPECT_EQ(200.0f, IPool(2).maximum);
        EXPECT_EQ(500.0f, IPool(0).value) << "a fresh pool is full and grows with its maximum";
        EXPECT_EQ(World().GetTime(), IPool(2).time) << "pools change at the agent time";
        Value(34, 0.25f);
        // Type 32 has to leave pool 2 full at 200 and without a rate, whatever the fraction sent
        // just before did to it.
        Event(32, 0);
        EXPECT_EQ(200.0f, IPool(2).value);
        EXPECT_EQ(0.0f, IPool(2).rate);
        // The values are all different, so one stored in the wrong field shows. For 14 and 15 the
        // source is the index of the piece: 4 selects equipModel[4] and 1 selects equipColor[1].
        Event(0, 0x123);
        Event(14, 0x456, 4);
        Event(15, 0x789, 1);
        Event(36, 12);
        Event(10, 9);
        // What type 64 keeps is the agent it is addressed to, not its value: the value sent is 0,
        // and kSource is read back below.
        Event(64, 0, 0, kSource);
        Event(13, 0b101);
        Event(48, 3);
        // agentRecs is indexed by agent id and grows on demand, so a count of 40 or less means
        // that nothing has written a record for kAgent. The test also keeps the index inside the
        // array.
        const CharCliAgentRec* const record = kAgent < ICharCliGetContext()->agentRecs.Count()
                                                  ? &ICharCliGetContext()->agentRecs[kAgent]
                                                  : nullptr;
        if (synth) {
            EXPECT_EQ(nullptr, record) << "the per-agent record is the view step's";
            EXPECT_EQ(Calls{}, World().TakeCalls());
            EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
        } else {
            ASSERT_NE(nullptr, record);
            EXPECT_EQ(0x123u, record->composite);
            EXPECT_EQ(0x456u, record->equipModel[4]);
            EXPECT_EQ(0x789u, record->equipColor[1]);
            EXPECT_EQ(12u, record->level);
            // Taking the calls empties the log as well, which the synthetic pass needs because it
            // expects none at all.
            EXPECT_FALSE(World().TakeCalls().empty());
            const std::vector<TestBroadcast> event = {{UI_MSG_AGENT_EVENT, TestBroadcastWords({kAgent, 3})}};
            EXPECT_EQ(event, m_spy->Take());
        }
        EXPECT_EQ(9u, ICharCliGetContext()->reportedValue) << "type 10 is kept";
        EXPECT_EQ(kSource, CharCliGetCharCreateValue()) << "type 64 is kept";
        EXPECT_EQ(0b101u, IChar(kAgent)->m_partMask) << "the character object takes the event";
    }
}

// Types 23 to 27 set the parameters for the next 22 or 28 of any agent,
// which uses the first that is set and clears them all.
TEST_F(CharCliEventTest, ActionParametersServeTheNextActionOfAnyAgent) {
    // Both parameters are sent to kAgent, yet the action of kSource uses them. With 26 and 24 both
    // set, 26 decides: the call is AvCharAction07 with its 7, and the 3 goes unused.
    Event(26, 7);
    Event(24, 3);
    Event(22, 1, 0, kSource);
    // The 3 from type 24 was not used by the action before, but it was cleared along with the 7,
    // so this action runs with zeros.
    Event(22, 2);
    // Here 27 arrives after 25 and still wins, giving AvCharAction08 with 6: what counts is the
    // fixed order of the parameters, not the order in which they came.
    Event(25, 5);
    Event(27, 6);
    Event(22, 3);
    Event(25, 5);
    Event(22, 4);
    // 23 and 24 work together instead of competing. The 9 becomes the second argument, and the 8
    // is joined with the 0x10 of type 28 to give 0x18 as the third.
    Event(23, 8);
    Event(24, 9);
    Event(28, 5);
    const Calls expected = {
        {"AvCharAction07", kSource, {1, 7}},          {"AvCharAction05", kAgent, {2, 0, 0}},
        {"AvCharAction08", kAgent, {3, 6}},           {"AvCharAction06", kAgent, {4, 5}},
        {"AvCharAction05", kAgent, {5, 9, 8 | 0x10}},
    };
    EXPECT_EQ(expected, World().TakeCalls());
    // All slots are compared, including those of parameters that were set but not used by an
    // action.
    uint32_t zero[CHAR_ACTION_PARAMS] = {};
    EXPECT_EQ(0, memcmp(zero, ICharCliGetContext()->actionParams, sizeof(zero)));
}

// The values: what each type does to the pools, and the reported value of
// event 10 going with the first value type that shows it.
TEST_F(CharCliEventTest, ValuesMoveThePoolsAndCarryTheReportedValue) {
    // Pools 0 and 1 get a maximum of 400 and pool 2 one of 100; the fractions sent below are
    // shares of these.
    Event(41, 400);
    Event(42, 100);
    World().TakeCalls();
    Event(10, 9);
    Value(16, -0.25f);
    // The two losses take pool 2 from 100 to 75 and then to 50. Only the first call shows the 9,
    // because showing the reported value resets it to 0.
    Value(16, -0.25f);
    EXPECT_EQ(50.0f, IPool(2).value);
    Event(10, 11);
    // Adds 0.1 of the maximum of 100 to the 50 left, which makes 60. 0.1f is not exact in binary,
    // hence the tolerant comparison.
    Value(55, 0.1f);
    EXPECT_FLOAT_EQ(60.0f, IPool(2).value);
    Value(17, 2.0f);
    const Calls shown = {
        {"AvCharEffect02", kAgent, {kSource, -0.25f, 9, 0}},
        {"AvCharEffect02", kAgent, {kSource, -0.25f, 0, 0}},
        {"AvCharEffect11", kAgent, {kSource, 1, 0.1f, 11, 0}},
        {"AvCharEffect02", kAgent, {kSource, 2.0f, 0, 1}},
    };
    EXPECT_EQ(shown, World().TakeCalls());

    // This value sets the pool to a share of its maximum instead of adding to it: 0.5 of 400 is
    // 200.
    Value(33, 0.5f);
    EXPECT_EQ(200.0f, IPool(0).value);
    // Rates are shares of the maximum too: 0.01 of 400 gives 4 for pool 0, and -0.5 of 100 gives
    // -50 for pool 2.
    Value(43, 0.01f);
    EXPECT_FLOAT_EQ(4.0f, IPool(0).rate);
    Value(44, -0.5f);
    EXPECT_EQ(-50.0f, IPool(2).rate);
    // Pool 1 below pool 0: a loss of 52 or 62 counts from the lower.
    m_session->Push(CharMsgAgentPoolB{CHAR_MSG_AGENT_POOL_B, kAgent, IBits(0.25f), IBits(0.0f)});
    // Pool 0 stands at 200 and pool 1 at 0.25 of 400, which is 100. The loss is 0.125 of 400, or
    // 50, and counts from the 100, so pool 0 ends at 50; counted from its own value it would end
    // at 150.
    Value(52, -0.125f);
    EXPECT_EQ(50.0f, IPool(0).value);
    // A loss of the whole maximum, 400, from the 50 left would go far below zero.
    Value(62, -1.0f);
    EXPECT_EQ(0.0f, IPool(0).value) << "the floor holds at 0";
    const Calls more = {
        {"AvCharSetState", kAgent, {0, 0.5f}},
        {"AvCharEffect15", kAgent, {0, 0.01f}},
        {"AvCharEffect15", kAgent, {1, -0.5f}},
        {"AvCharEffect12", kAgent, {0, 0.25f, 0.0f}},
        {"AvCharEffect11", kAgent, {kSource, 0, -0.125f, 0, 0}},
        {"AvCharEffect16", kAgent, {0, -1.0f}},
    };
    EXPECT_EQ(more, World().TakeCalls());

    // The character object takes its values; 161 comes from no source.
    m_session->Push(CharMsgAgentEvent{CHAR_MSG_AGENT_VALUE, 61, kAgent, IBits(0.75f)});
    EXPECT_EQ(0.75f, IChar(kAgent)->m_eventValue);
    EXPECT_EQ((Calls{{"AvCharAction24", kAgent, {0.75f}}}), World().TakeCalls());
    // Under the synthetic flag the value reaches no view call, so the reported 5 has nothing to go
    // with and has to stay for a later one.
    ICharCliGetContext()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    Event(10, 5);
    Value(16, -0.1f);
    EXPECT_EQ(Calls{}, World().TakeCalls());
    EXPECT_EQ(5u, ICharCliGetContext()->reportedValue) << "kept until a value shows it";
    EXPECT_TRUE(m_session->IsConnected());
}

// 239 and 240 set the state flags (the dead flag empties the pools), the
// view learns them even under the synthetic flag, and so does the character
// object; one made later starts with them.
TEST_F(CharCliEventTest, StateFlagsReachTheObjectAndEmptyTheDeadAgentsPools) {
    Event(41, 100);
    Event(42, 100);
    World().TakeCalls();
    ICharCliGetContext()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    // The calls expected below include this message's although the synthetic flag is set, while
    // the maximum sent afterwards makes none.
    m_session->Push(CharMsgAgentValue{CHAR_MSG_AGENT_FLAGS, kAgent, CHAR_STATUS_DEAD});
    for (uint32_t index = 0; index < CHAR_AGENT_POOLS; ++index) {
        EXPECT_EQ(0.0f, IPool(index).value);
        EXPECT_EQ(0.0f, IPool(index).rate);
    }
    EXPECT_EQ(CHAR_STATUS_DEAD, IChar(kAgent)->m_status);
    // A dead agent's new maximum does not refill it.
    Event(42, 300);
    EXPECT_EQ(0.0f, IPool(2).value);
    // Agent 50 has no character object yet, so the flags can only go to the records. The object
    // created further down has to pick them up from there.
    m_session->Push(CharMsgAgentValue{CHAR_MSG_AGENT_FLAGS_B, 50, CHAR_STATUS_HELD});
    EXPECT_EQ(CHAR_STATUS_HELD, CharCliAgentGetStateFlags(50));
    // Only the dead flag also stops the agent; the held flag brings just its own effect.
    const Calls calls = {{"AvCharEffect17", kAgent, {CHAR_STATUS_DEAD}},
                         {"AgentStop", kAgent, {0}},
                         {"AvCharEffect18", 50, {CHAR_STATUS_HELD}}};
    EXPECT_EQ(calls, World().TakeCalls());
    World().CreateAgent(50, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + kMonsterClass);
    EXPECT_EQ(CHAR_STATUS_HELD, IChar(50)->m_status);
    // An agent that was never given flags reads as 0, whereas one without pools is reported by a
    // false return.
    EXPECT_EQ(0u, CharCliAgentGetStateFlags(49));
    CharPool pool;
    EXPECT_FALSE(CharCliAgentGetPool(51, 0, &pool));
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliAgentGetStateFlags(kAgent)) << "the records are the map's";
}

// Turning to face: not toward a gone agent, nor by an object that never
// turns, nor toward one standing on the same spot.
TEST_F(CharCliEventTest, TurningToFaceNeedsALiveTargetElsewhere) {
    // Agent 99 does not exist. The action is still made and still names 99; only the turn is left
    // out.
    Event(4, 0, 99);
    World().SetPosition(kSource, {{0.0f, 0.0f}, 0, 0});
    Event(60, 0);
    // The source now stands to the west, so a turn would be to atan2f(0, -3), half a circle. Only
    // the flag set on the next line holds it back.
    World().SetPosition(kSource, {{-3.0f, 0.0f}, 0, 0});
    IChar(kAgent)->m_flags |= CCharCliChar::FLAG_NEVER_TURN;
    Event(50, 0);
    IChar(kAgent)->m_flags &= ~CCharCliChar::FLAG_NEVER_TURN;
    // Source 0 names no agent, so there is no turn here either. The event after it uses the real
    // source and shows that turning works again once the flag is cleared.
    Event(4, 0, 0);
    Event(4, 0);
    const Calls calls = {{"AvCharAction03", kAgent, {99, 0}},
                         {"AvCharAction25", kAgent, {kSource, 0}},
                         {"AvCharAction21", kAgent, {kSource, 0}},
                         {"AvCharAction03", kAgent, {0, 0}},
                         {"AgentRotate", kAgent, {atan2f(0.0f, -3.0f), CHAR_TURN_RATE, 0}},
                         {"AvCharAction03", kAgent, {kSource, 0}}};
    EXPECT_EQ(calls, World().TakeCalls());
}

// Each case runs on a connection of its own and checks one condition. The refusal line names the
// message's id, so the plain and the sourced forms of events (158 and 159) and values (161 and
// 162) can be told apart.
TEST_F(CharCliEventTest, ValuesThePoolsCannotTakeAreRefused) {
    struct Case {
        const char* title;
        std::function<void(CharCliEventTest*)> push;
        const char* line;
    };
    // The maximum travels as an unsigned word but is judged as a signed number: -5 arrives as
    // 4294967291 and is still refused as not above 0.
    const Case kCases[] = {
        {"an agent beyond the limit", [](CharCliEventTest* t) { t->Event(1, 0, 0, CHAR_AGENT_ID_LIMIT); },
         "Msg: message 159 refused: agent < CHAR_AGENT_ID_LIMIT"},
        {"an equipment piece beyond five", [](CharCliEventTest* t) { t->Event(14, 1, 5); },
         "Msg: message 159 refused: sourceAgent < 5"},
        {"a dye beyond the fifth", [](CharCliEventTest* t) { t->Event(15, 1, 5); },
         "Msg: message 159 refused: sourceAgent < 5"},
        {"a maximum of 0",
         [](CharCliEventTest* t) {
             t->m_session->Push(CharMsgAgentEvent{CHAR_MSG_AGENT_EVENT, 41, kAgent, 0});
         },
         "Msg: message 158 refused: maximum > 0"},
        {"a negative maximum", [](CharCliEventTest* t) { t->Event(42, (uint32_t)-5); },
         "Msg: message 159 refused: maximum > 0"},
        {"a fraction above 1", [](CharCliEventTest* t) { t->Value(33, 1.5f); },
         "Msg: message 162 refused: fraction <= 1"},
        {"a fraction not a number",
         [](CharCliEventTest* t) {
             // NaN compares false with everything, so the condition has to be one that must hold
             // for the value to pass; a test for fraction > 1 would let it through.
             t->m_session->Push(CharMsgAgentEvent{CHAR_MSG_AGENT_VALUE, 34, kAgent, IBits(NAN)});
         },
         "Msg: message 161 refused: fraction <= 1"},
        {"an infinite fraction", [](CharCliEventTest* t) { t->Value(34, -INFINITY); },
         "Msg: message 162 refused: fraction <= 1"},
        {"a value for an agent beyond the limit",
         [](CharCliEventTest* t) { t->Value(16, 0.0f, 0, CHAR_AGENT_ID_LIMIT); },
         "Msg: message 162 refused: agent < CHAR_AGENT_ID_LIMIT"},
        {"flags beyond the limit",
         [](CharCliEventTest* t) {
             // Ids run from 0 to the limit less one, so the limit itself is the smallest id
             // refused.
             t->m_session->Push(CharMsgAgentValue{CHAR_MSG_AGENT_FLAGS, CHAR_AGENT_ID_LIMIT, 0});
         },
         "Msg: message 239 refused: agent < CHAR_AGENT_ID_LIMIT"},
        {"a pool for an agent beyond the limit",
         [](CharCliEventTest* t) {
             t->m_session->Push(CharMsgAgentPoolB{CHAR_MSG_AGENT_POOL_B, CHAR_AGENT_ID_LIMIT, 0, 0});
         },
         "Msg: message 156 refused: agent < CHAR_AGENT_ID_LIMIT"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        Event(41, 100); // something to keep
        World().TakeCalls();
        ExpectRefused([&] { c.push(this); }, c.line);
        // The refusal closed this connection, so the next case needs a new one. The agents stay in
        // the world across the change.
        m_session.reset();
        ConnectGame();
    }
    // The largest id and the last piece are taken, and so is a fraction of 1.
    Event(1, 0, 0, CHAR_AGENT_ID_LIMIT - 1);
    Event(14, 1, 4);
    Value(33, 1.0f);
    EXPECT_TRUE(m_session->IsConnected());
}

} // namespace
