// The agent system: every moving thing of the world (characters, items,
// gadgets) is an agent, numbered by the server, of one of eight kinds of
// definition, each with the factory of its class object.
//
// Until the agent system is built the program links a stand-in without
// agents: definitions are accepted and forgotten, no agent exists, the clock
// reads 0 and timed objects stay out of every queue. The tests of the modules
// above it put a world of their own in its place (agentseam.h).
#pragma once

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

// Runs when an agent of the definition is created, with the word the server
// sent for it; returns the agent's class object and the procedure that
// receives the agent's notifications from then on.
using AgentFactory = void (*)(AgentId agent, uint32_t serverData, AgentNotifyProc* notify, void** object);

// Registers the factory of a kind (1 to 8) in the current property context's
// agent context; a kind of 0 or above 8 is fatal.
void AgentRegisterDef(uint32_t agentDef, AgentFactory factory);
// False when the agent does not exist; else its kind and class object.
bool AgentGetInfo(AgentId agent, uint32_t* agentDef, void** object);
// The agent's team: a four-character code.
uint32_t AgentGetTeamToken(AgentId agent);
// The agent clock in milliseconds: the simulation time and every timer's.
uint32_t AgentGetTime();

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
