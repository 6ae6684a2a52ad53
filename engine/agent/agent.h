// The agent system: every moving thing of the world (characters, items,
// gadgets) is an agent, numbered by the server, of one of eight kinds of
// definition, each with the factory of its class object.
//
// Until the agent system is built the program links a stand-in without
// agents: definitions are accepted and forgotten, no agent exists, the clock
// reads 0 and timed objects stay out of every queue. The tests of the modules
// above it put a world of their own in its place (agentseam.h).
#pragma once

#include "base/rtl/core/coord.h"

#include <cmath>
#include <cstdint>

using AgentId = uint32_t;

// Kinds 1 to 8.
constexpr uint32_t AGENT_MAX_DEF_COUNT = 9;

// What an agent's class object is told: the target is the notified agent,
// the source the agent that caused it (when any).
struct AgentNotify {
    enum : uint32_t {
        NOTIFY_CREATE = 0,
        NOTIFY_REMOVE = 1,
        NOTIFY_CONTROL = 2,    // value: the server's control word
        NOTIFY_TEAM_TOKEN = 3, // the agent's team token changed
        NOTIFY_MOVE_STOPPED = 4,
        NOTIFY_MOVE_REACHED = 5, // value: the move sequence
        NOTIFY_ROTATE_ENDED = 6,
        NOTIFY_ROTATE_REACHED = 7,
    };
    uint32_t code;
    AgentId targetAgent;
    uint32_t targetWord;
    void* targetObject;
    AgentId sourceAgent;
    uint32_t sourceWord;
    void* sourceObject;
    uint32_t value;
};
using AgentNotifyProc = void (*)(const AgentNotify& notify);

// Runs when an agent of the definition is created, with its class value (a
// character's class, an item's id) and the data word the server sent for it;
// returns the agent's class object and the procedure that receives the
// agent's notifications from then on.
using AgentFactory = void (*)(AgentId agent, uint32_t classValue, uint32_t serverData,
                              AgentNotifyProc* notify, void** object);

// Registers the factory of a kind (1 to 8) in the current property context's
// agent context; a kind of 0 or above 8 is fatal.
void AgentRegisterDef(uint32_t agentDef, AgentFactory factory);
// False when the agent does not exist; else its kind and class object.
bool AgentGetInfo(AgentId agent, uint32_t* agentDef, void** object);
// The agent's team: a four-character code.
uint32_t AgentGetTeamToken(AgentId agent);
// The agent clock in milliseconds: the simulation time and every timer's.
uint32_t AgentGetTime();

// A place on the map: a position on one of its planes, and a spare word.
struct AgentPosition {
    float x;
    float y;
    bool operator==(const AgentPosition& other) const { return x == other.x && y == other.y; }
    bool operator!=(const AgentPosition& other) const { return !(*this == other); }
};
struct AgentPoint {
    AgentPosition position;
    uint32_t plane;
    uint32_t word;
};
// No point: +infinity in x and y.
constexpr AgentPosition AGENT_INVALID_POSITION = {INFINITY, INFINITY};
struct AgentPlanePoint {
    float x;
    float y;
    uint32_t plane;
};

// Where an agent is now (predicted for the moving ones), which way it faces
// (a unit vector) and how fast it moves ({0, 0} standing).
void AgentGetPosition(AgentPoint* out, AgentId agent);
void AgentGetPositionPlane(AgentPlanePoint* out, AgentId agent);
void AgentGetFacing(Coord2f* out, AgentId agent);
void AgentGetVelocity(Coord2f* out, AgentId agent);
// Whether the id holds a live agent (one not flagged as removed).
bool AgentIsValid(AgentId agent);

// Moving agents. The value given to a stop, a rotation or a move comes back
// in the notification that ends it (codes 4 to 7).
constexpr uint32_t AGENT_FACING_MASK = 15;
constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
constexpr float AGENT_MIN_TURN_RATE = 0.03141593f; // radians per second
constexpr float AGENT_MAX_TURN_RATE = 62.831856f;
// Turns toward the angle (-pi to pi, or an endless turn for +/-infinity) at
// the rate, held to the turn rates above.
void AgentRotate(AgentId agent, float angle, float rate, uint32_t value);
void AgentEndRotation(AgentId agent, uint32_t value);
void AgentStop(AgentId agent, uint32_t value);
// The facing mode (0 to 15) used while moving along the direction.
void AgentSetFacing(AgentId agent, const Coord2f& direction, uint32_t facing);
// Moves toward the point at a fraction of full speed (0.01 to 1).
void AgentMoveToPoint(AgentId agent, const AgentPoint& targetPoint, float moveSpeed, uint32_t facing,
                      uint32_t sequence);
// Forgets the agent's recorded positions.
void AgentTrackReset(AgentId agent);
// Sets every live predicted agent back to its state from the server.
void AgentResetPredicted();
// Marks the context's path data as out of step with the server.
void AgentSetPathMismatch();

// An object that the agent context's timer queue calls at its target time.
// Equal target times are served in the order of their sequence numbers.
struct AgentTimerQueue;
class CAgentTimedObject {
public:
    CAgentTimedObject() = default;
    virtual ~CAgentTimedObject();
    CAgentTimedObject(const CAgentTimedObject&) = delete;
    CAgentTimedObject& operator=(const CAgentTimedObject&) = delete;

    // Called once the target time is reached, still queued.
    virtual void OnTimer() = 0;

    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t GetTargetMs() const { return m_targetMs; }

    // Kept by the queue.
    AgentTimerQueue* m_queue = nullptr;
    uint32_t m_queueIndex = 0;
    uint32_t m_targetMs = 0;
    uint32_t m_sequence = 0;
};

// Queues the object (again) at the target time, in agent milliseconds.
void AgentTimerReschedule(CAgentTimedObject* object, uint32_t targetMs);
// Takes the element at the index out of the queue.
void AgentListRemoveAt(AgentTimerQueue* queue, uint32_t index);
