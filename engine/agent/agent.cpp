// The stand-in of the agent system: no agents, unless a test put a world in
// the agent context's slot.
#include "engine/agent/agentseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/prop.h"

namespace {

// Looks the slot up anew on each call and keeps nothing, so a world may be set or taken away
// between calls. The result is null while the slot is empty, and callers test for it.
IAgentWorld* IWorld() {
    return static_cast<IAgentWorld*>(PropGet(PROP_SLOT_AGENT));
}

// N is deduced from the braced list at the call, so the count always matches the values. The array
// is a temporary that ends with the call, so a world that wants the values later has to copy them.
template <size_t N>
void ICommand(const char call[], AgentId agent, const double (&values)[N]) {
    if (IAgentWorld* const world = IWorld())
        world->Command(call, agent, values, N);
}

// A separate overload, because an array of no elements cannot be deduced.
void ICommand(const char call[], AgentId agent) {
    if (IAgentWorld* const world = IWorld())
        world->Command(call, agent, nullptr, 0);
}

} // namespace

// A set m_queue means the object is still queued. It takes itself out by queue and index, so that
// the queue does not keep an entry for a destroyed object.
CAgentTimedObject::~CAgentTimedObject() {
    if (m_queue)
        AgentListRemoveAt(m_queue, m_queueIndex);
}

void AgentRegisterDef(uint32_t agentDef, AgentFactory factory) {
    ASSERT(agentDef);
    ASSERT(agentDef < AGENT_MAX_DEF_COUNT);
    if (IAgentWorld* const world = IWorld())
        world->RegisterDef(agentDef, factory);
}

// Without a world the result is false and neither output is written.
bool AgentGetInfo(AgentId agent, uint32_t* agentDef, void** object) {
    IAgentWorld* const world = IWorld();
    return world && world->GetInfo(agent, agentDef, object);
}

uint32_t AgentGetTeamToken(AgentId agent) {
    IAgentWorld* const world = IWorld();
    return world ? world->GetTeamToken(agent) : 0;
}

uint32_t AgentGetTime() {
    IAgentWorld* const world = IWorld();
    return world ? world->GetTime() : 0;
}

void AgentTimerReschedule(CAgentTimedObject* object, uint32_t targetMs) {
    ASSERT(object);
    if (IAgentWorld* const world = IWorld())
        world->TimerReschedule(object, targetMs);
}

void AgentListRemoveAt(AgentTimerQueue* queue, uint32_t index) {
    ASSERT(queue);
    if (IAgentWorld* const world = IWorld())
        world->TimerRemoveAt(queue, index);
}

// The output gets a default before the world is asked, so it is set even without one. That default
// is the position AgentMoveToPoint refuses.
void AgentGetPosition(AgentPoint* out, AgentId agent) {
    ASSERT(out);
    *out = {AGENT_INVALID_POSITION, 0, 0};
    if (IAgentWorld* const world = IWorld())
        world->GetPosition(out, agent);
}

// Goes through AgentGetPosition, so a missing world shows here as the same invalid coordinates.
void AgentGetPositionPlane(AgentPlanePoint* out, AgentId agent) {
    ASSERT(out);
    AgentPoint point;
    AgentGetPosition(&point, agent);
    *out = {point.position.x, point.position.y, point.plane};
}

// The default has length 1 along x, so a caller can use it as a direction without testing for
// zero.
void AgentGetFacing(Coord2f* out, AgentId agent) {
    ASSERT(out);
    *out = {1.0f, 0.0f};
    if (IAgentWorld* const world = IWorld())
        world->GetFacing(out, agent);
}

void AgentGetVelocity(Coord2f* out, AgentId agent) {
    ASSERT(out);
    *out = {0.0f, 0.0f};
    if (IAgentWorld* const world = IWorld())
        world->GetVelocity(out, agent);
}

bool AgentIsValid(AgentId agent) {
    IAgentWorld* const world = IWorld();
    return world && world->IsValid(agent);
}

void AgentRotate(AgentId agent, float angle, float rate, uint32_t value) {
    // Limits the rate instead of asserting: one below the minimum becomes the minimum, one above
    // the maximum the maximum.
    const float clamped = rate < AGENT_MIN_TURN_RATE   ? AGENT_MIN_TURN_RATE
                          : rate > AGENT_MAX_TURN_RATE ? AGENT_MAX_TURN_RATE
                                                       : rate;
    // In a braced list an integer variable does not convert to double without a cast, whereas a
    // float does. A double holds every 32-bit integer exactly.
    ICommand("AgentRotate", agent, {angle, clamped, (double)value});
}

void AgentEndRotation(AgentId agent, uint32_t value) {
    ICommand("AgentEndRotation", agent, {(double)value});
}

void AgentStop(AgentId agent, uint32_t value) {
    ICommand("AgentStop", agent, {(double)value});
}

void AgentSetFacing(AgentId agent, const Coord2f& direction, uint32_t facing) {
    // Bits outside the mask are refused, not dropped, and this is checked even without a world.
    ASSERT(!(facing & ~AGENT_FACING_MASK));
    ICommand("AgentSetFacing", agent, {direction.x, direction.y, (double)facing});
}

void AgentMoveToPoint(AgentId agent, const AgentPoint& targetPoint, float moveSpeed, uint32_t facing,
                      uint32_t sequence) {
    ASSERT(targetPoint.position != AGENT_INVALID_POSITION);
    // Unlike the turn rate, a speed out of range is an error of the caller.
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED);
    ASSERT(moveSpeed <= AGENT_MAX_MOVE_SPEED);
    ASSERT(!(facing & ~AGENT_FACING_MASK));
    // The world receives seven bare numbers, so their order is the contract: x, y, plane, word,
    // speed, facing, sequence.
    ICommand("AgentMoveToPoint", agent,
             {targetPoint.position.x, targetPoint.position.y, (double)targetPoint.plane,
              (double)targetPoint.word, moveSpeed, (double)facing, (double)sequence});
}

void AgentTrackReset(AgentId agent) {
    ICommand("AgentTrackReset", agent);
}

void AgentResetPredicted() {
    // The command concerns no single agent, so 0 is passed as the id.
    ICommand("AgentResetPredicted", 0);
}

void AgentSetPathMismatch() {
    ICommand("AgentSetPathMismatch", 0);
}
