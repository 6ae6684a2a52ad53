// The fake world of the game-state modules' tests: it stands in for the
// agent system, which is not built yet. Every property context made while
// this kit is linked holds one in the agent context's slot (2), made before
// the modules' records, so the definitions they register land in it.
//
// The test makes and removes agents of any definition (the definition's
// factory runs and the notifications are delivered as the agent system
// would), sets their team tokens, positions, facings and velocities, and
// moves the agent clock, which serves the timed objects' queue. Every
// command to the agents (moves, stops, turns) is recorded, not carried out:
// the test delivers the notifications that would end them. The agent view's
// and the composite models' calls are recorded with them, in the order they
// came, and so are the timed post-processing effects that the game starts
// (as calls to agent 0); the composites miss the files the test gave them.
// The world's map answers the path queries of the map facade, and the map's
// prop calls are recorded with the commands (the prop id in the agent's
// place) instead of reaching the map.
#pragma once

#include "engine/agent/agentseam.h"
#include "engine/map/map.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// A command as the world received it: the call's name, the agent and the
// arguments in order, as doubles (words and floats alike, exactly).
struct TestAgentCall {
    std::string call;
    AgentId agent;
    std::vector<double> values;
    bool operator==(const TestAgentCall& other) const = default;
};

class CTestWorld final : public IAgentWorld {
public:
    // The world of the current property context.
    static CTestWorld& Get();

    // Runs the definition's factory (which must be registered) with the
    // class value and the server's data word, then delivers NOTIFY_CREATE.
    void CreateAgent(AgentId agent, uint32_t agentDef, uint32_t classValue, uint32_t teamToken = 0,
                     uint32_t serverData = 0);
    // Delivers NOTIFY_REMOVE; the agent is gone after it.
    void RemoveAgent(AgentId agent);
    // Delivers any notification to the agent's class object.
    void Notify(AgentId agent, uint32_t code, uint32_t value = 0, AgentId source = 0);
    // A new team token, announced with NOTIFY_TEAM_TOKEN.
    void SetTeamToken(AgentId agent, uint32_t teamToken);
    bool HasAgent(AgentId agent) const { return m_agents.count(agent) != 0; }
    void* GetObject(AgentId agent) const;
    // An agent starts at {0, 0} on plane 0, facing {1, 0}, standing.
    void SetPosition(AgentId agent, const AgentPoint& point);
    void SetFacing(AgentId agent, const Coord2f& facing);
    void SetVelocity(AgentId agent, const Coord2f& velocity);
    // The commands received since the last take.
    std::vector<TestAgentCall> TakeCalls();
    // The part files the composite misses, appended to the list of a request
    // that names it; composite 0 stands for the item composites of
    // CompositeRequestManifest.
    void SetCompositeMissingFiles(uint32_t composite, std::vector<uint32_t> files) {
        m_compositeFiles[composite] = std::move(files);
    }
    const std::vector<uint32_t>* GetCompositeMissingFiles(uint32_t composite) const;

    // The map's paths: every walk and route search answers these points, cut
    // to the query's maximum (none at first), and is recorded with the
    // commands as "MapWalk" {start x, y, plane, move x, y, maximum} or
    // "MapFindPath" {start x, y, plane, goal x, y, plane, maximum distance,
    // maximum}. A path distance is the straight line on one plane (or with
    // straightOnly), else beyond the maximum: no way between planes.
    void SetPathPoints(std::vector<MapPoint> points) { m_pathPoints = std::move(points); }
    void FindPath(const MapPoint& start, const MapPoint& goal, float maxDistance, uint32_t maxCount,
                  uint32_t* count, MapPoint points[]);
    void Walk(const MapPoint& start, const Coord2f& move, uint32_t maxCount, uint32_t* count,
              MapPoint points[]);
    float GetPathDistance(const MapPoint& a, const MapPoint& b, float maxDistance, bool straightOnly) const;
    // Whether a point lies on the path map: every point does, until the test
    // takes the path map away. Each question is recorded as "MapHasPathAt"
    // {x, y, plane}.
    void SetPathMapPresent(bool present) { m_pathMapPresent = present; }
    bool HasPathAt(const MapPoint& point);

    // Moves the clock by ms, calling each queued object whose target time
    // comes, earliest first (equal times in the order they were queued).
    void Advance(uint32_t ms);
    uint32_t QueuedCount() const { return (uint32_t)m_queue.size(); }

    void RegisterDef(uint32_t agentDef, AgentFactory factory) override;
    bool GetInfo(AgentId agent, uint32_t* agentDef, void** object) override;
    uint32_t GetTeamToken(AgentId agent) override;
    uint32_t GetTime() override { return m_time; }
    void TimerReschedule(CAgentTimedObject* object, uint32_t targetMs) override;
    void TimerRemoveAt(AgentTimerQueue* queue, uint32_t index) override;
    void GetPosition(AgentPoint* out, AgentId agent) override;
    void GetFacing(Coord2f* out, AgentId agent) override;
    void GetVelocity(Coord2f* out, AgentId agent) override;
    bool IsValid(AgentId agent) override { return HasAgent(agent); }
    void Command(const char call[], AgentId agent, const double values[], uint32_t count) override;

private:
    struct Agent {
        uint32_t agentDef;
        void* object;
        AgentNotifyProc notify;
        uint32_t teamToken;
        AgentPoint point;
        Coord2f facing;
        Coord2f velocity;
    };
    Agent& IFind(AgentId agent);

    void IDeliver(AgentId agent, const Agent& record, uint32_t code, uint32_t value, AgentId source);
    CAgentTimedObject* IEarliestDue(uint32_t until) const;
    void IAnswerPath(uint32_t maxCount, uint32_t* count, MapPoint points[]) const;

    AgentFactory m_factory[AGENT_MAX_DEF_COUNT] = {};
    std::map<AgentId, Agent> m_agents;
    std::vector<CAgentTimedObject*> m_queue;
    uint32_t m_time = 0;
    uint32_t m_sequence = 0;
    std::vector<TestAgentCall> m_calls;
    std::map<uint32_t, std::vector<uint32_t>> m_compositeFiles;
    std::vector<MapPoint> m_pathPoints;
    bool m_pathMapPresent = true;
};

// For the test framework's messages.
std::ostream& operator<<(std::ostream& out, const TestAgentCall& call);
