// A simulated minute of a crowded map at 60 frames a second: a thousand
// character objects hear their agents' notifications (points reached, team
// changes, attacks, values) and run the facing and velocity timers, the
// controlled character walking, turning and reporting its turns on top. Every
// object runs the timers here, where only the controlled one does in play:
// the worst case. The cost of a frame is held against the frame itself
// (frame_s, the time per frame, against 16.7 ms).
#include <benchmark/benchmark.h>

#include "game/char/charclichar.h"
#include "game/char/charcliint.h"

#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

#include "tests/support/testgamesession.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t CHARACTERS = 1000;
constexpr uint32_t FRAMES_PER_SECOND = 60;
constexpr uint32_t FRAMES = 60 * FRAMES_PER_SECOND;
constexpr AgentId CONTROLLED = 1;
constexpr PlayerId LOCAL_PLAYER = 3;
constexpr uint32_t TEAM_PLAYER = 0x626C7565;
constexpr uint32_t TEAM_OTHER = 0x72656420;

CCharCliChar* IChar(AgentId agent) {
    return static_cast<CCharCliChar*>(CTestWorld::Get().GetObject(agent));
}

// A monster whose path ran out gets another, as the server would send it
// new moves.
void IRefillPath(CCharCliChar* object, uint32_t frame) {
    if (object->m_path[0].position != AGENT_INVALID_POSITION)
        return;
    const float base = (float)(frame % 97);
    for (uint32_t i = 0; i < CHAR_PATH_POINTS; ++i)
        object->m_path[i] = {{base + 3.0f * (float)i, base}, 0, 0};
    object->m_moveDirection = {1.0f, 0.0f};
}

// What one object hears in one frame; every object has a turn at each kind
// of notification at its own frames.
void IFrameNotifications(CTestWorld& world, AgentId agent, CCharCliChar* object, uint32_t frame) {
    const uint32_t slot = frame + agent;
    if (slot % 6 == 0) {
        if (agent != CONTROLLED)
            IRefillPath(object, frame);
        world.Notify(agent, AgentNotify::NOTIFY_MOVE_REACHED, object->m_moveSequence);
    }
    if (slot % 30 == 0) {
        object->OnAgentEvent(4, (agent % (CHARACTERS - 1)) + 2, 0);
        object->OnAgentValue(5, 0.5f);
    }
    if (slot % 60 == 0) {
        // Monsters turn a little (no report); the controlled character a
        // quarter turn, which the server hears of.
        const float angle = agent == CONTROLLED ? ((slot / 60) % 2 ? 1.5707964f : -1.5707964f)
                                                : ((slot / 60) % 2 ? 0.04f : -0.04f);
        object->SetFacingDirection({std::cos(angle), std::sin(angle)});
    }
    if (slot % 120 == 0)
        world.SetTeamToken(agent, (slot / 120) % 2 ? TEAM_OTHER : TEAM_PLAYER);
}

// The controlled character's own input: a walk every quarter second in one
// of the eight ways, and the turn keys now and then.
void IControlledInput(CCharCliChar* object, uint32_t frame) {
    if (frame % 15 == 0) {
        static const float kAxes[8][2] = {{1, 0},   {1, -1}, {1, 1},  {-1, 0},
                                          {-1, -1}, {-1, 1}, {0, -1}, {0, 1}};
        const float* const axes = kAxes[(frame / 15) % 8];
        const Coord2f direction = {axes[0] * 0.7071068f, axes[1] * 0.7071068f};
        object->MoveDirection({0, 0, 0}, direction, {direction.x * 40.0f, direction.y * 40.0f},
                              ICharCliMotionCode(axes[0], axes[1]));
    }
    if (frame % 90 == 0)
        object->SetRotation((frame / 90) % 3 == 0 ? 0.5f : 0.0f);
}

void BM_CharCliCharMinute(benchmark::State& state) {
    const CTestPropScope scope;
    CTestGameSession session;
    if (!session.IsConnected()) {
        state.SkipWithError("no game connection");
        return;
    }
    CharCliContext* const context = ICharCliGetContext();
    context->localPlayerId = LOCAL_PLAYER;
    context->playerTeamToken = TEAM_PLAYER;
    ICharCliPlayerGrow(context, LOCAL_PLAYER);
    ICharCliMonsterClassGrow(context, 1);
    IMissionCliSetMap(MISSION_MAP_GAME);
    CTestWorld& world = CTestWorld::Get();
    world.CreateAgent(CONTROLLED, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + LOCAL_PLAYER, TEAM_PLAYER);
    for (AgentId agent = CONTROLLED + 1; agent <= CHARACTERS; ++agent)
        world.CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + 1, TEAM_OTHER);
    std::vector<CCharCliChar*> objects(CHARACTERS + 1);
    for (AgentId agent = CONTROLLED; agent <= CHARACTERS; ++agent) {
        objects[agent] = IChar(agent);
        objects[agent]->m_flags |= CCharCliChar::FLAG_CONTROLLED | CCharCliChar::FLAG_AUTO_FACE;
    }
    std::vector<MapPoint> path;
    for (uint32_t i = 1; i <= 9; ++i)
        path.push_back({4.0f * (float)i, 1.0f, 0, 0});
    world.SetPathPoints(path);

    uint64_t frameCount = 0;
    for (auto _ : state) {
        for (uint32_t second = 0; second < 60; ++second) {
            for (uint32_t tick = 0; tick < FRAMES_PER_SECOND; ++tick) {
                const uint32_t frame = second * FRAMES_PER_SECOND + tick;
                IControlledInput(objects[CONTROLLED], frame);
                for (AgentId agent = CONTROLLED; agent <= CHARACTERS; ++agent)
                    IFrameNotifications(world, agent, objects[agent], frame);
                // 16.7 ms frames on a clock of whole milliseconds.
                world.Advance((frame + 1) * 50 / 3 - frame * 50 / 3);
            }
            // The fake world's record of the commands and the server's
            // inbox are emptied outside the timing.
            state.PauseTiming();
            world.TakeCalls();
            session.TakeReceived();
            state.ResumeTiming();
        }
        frameCount += FRAMES;
    }
    state.counters["frame_s"] =
        benchmark::Counter((double)frameCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frame_share"] = benchmark::Counter(
        (double)frameCount * 0.0167, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (AgentId agent = CONTROLLED; agent <= CHARACTERS; ++agent)
        world.RemoveAgent(agent);
    IMissionCliResetForTest();
}
BENCHMARK(BM_CharCliCharMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fake world's own share of the minute: the same notifications and
// clock to agents whose class objects do nothing.
void INothing(const AgentNotify&) {}

void INothingFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* notify, void** object) {
    static int s_object;
    *notify = INothing;
    *object = &s_object;
}

void BM_FakeWorldMinute(benchmark::State& state) {
    const CTestPropScope scope;
    constexpr uint32_t DEF_NOTHING = 2;
    CTestWorld& world = CTestWorld::Get();
    world.RegisterDef(DEF_NOTHING, INothingFactory);
    for (AgentId agent = CONTROLLED; agent <= CHARACTERS; ++agent)
        world.CreateAgent(agent, DEF_NOTHING, 0, TEAM_OTHER);
    uint64_t frameCount = 0;
    for (auto _ : state) {
        for (uint32_t frame = 0; frame < FRAMES; ++frame) {
            for (AgentId agent = CONTROLLED; agent <= CHARACTERS; ++agent) {
                const uint32_t slot = frame + agent;
                if (slot % 6 == 0)
                    world.Notify(agent, AgentNotify::NOTIFY_MOVE_REACHED, 0);
                if (slot % 120 == 0)
                    world.SetTeamToken(agent, (slot / 120) % 2 ? TEAM_OTHER : TEAM_PLAYER);
            }
            world.Advance((frame + 1) * 50 / 3 - frame * 50 / 3);
        }
        frameCount += FRAMES;
    }
    state.counters["frame_s"] =
        benchmark::Counter((double)frameCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (AgentId agent = CONTROLLED; agent <= CHARACTERS; ++agent)
        world.RemoveAgent(agent);
}
BENCHMARK(BM_FakeWorldMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
