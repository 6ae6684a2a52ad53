/*
 * Puts a recording world into the agent slot of property contexts and routes the engine's seam
 * calls to it. A static initializer installs the slot's creator and the callbacks before any test
 * runs. Each callback looks up the current context's world and, when there is one, records the
 * call there or answers from what the test set. Agents live in a map whose records hold the object
 * and notification procedure their factory supplied, and all notifications pass through IDeliver.
 * Timed objects wait in an unsorted list until Advance moves the clock and serves them by target
 * time.
 */
#include "tests/support/testworld.h"

#include "game/agentview/agentviewseam.h"
#include "game/composite/compositeseam.h"

#include "engine/map/mapseam.h"
#include "engine/services/postprocseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/prop.h"

#include <algorithm>
#include <cmath>

// The queue of the fake world: one per world, which it is part of.
struct AgentTimerQueue {};

namespace {

// Only its address counts: a timed object whose m_queue points here is queued, and one with null
// is not. The objects themselves stand in CTestWorld::m_queue.
AgentTimerQueue s_queueTag;

// The slot keeps a void*, so the pointer is turned into IAgentWorld* first: every reader casts
// back to exactly that type before going down to CTestWorld.
void* IWorldCreate() {
    return static_cast<IAgentWorld*>(new CTestWorld());
}

void IWorldDestroy(void* value) {
    delete static_cast<IAgentWorld*>(value);
}

// The agent view's and the composite models' calls join the current
// context's commands.
void IViewCall(void*, const char call[], uint32_t agent, const uint32_t values[], uint32_t count) {
    if (IAgentWorld* const world = static_cast<IAgentWorld*>(PropGet(PROP_SLOT_AGENT))) {
        // Command takes doubles; a double holds every 32-bit word exactly, so expectations can
        // compare the values for equality.
        const std::vector<double> words(values, values + count);
        world->Command(call, agent, words.data(), count);
    }
}

void IViewCallF(void*, const char call[], uint32_t agent, const double values[], uint32_t count) {
    if (IAgentWorld* const world = static_cast<IAgentWorld*>(PropGet(PROP_SLOT_AGENT)))
        world->Command(call, agent, values, count);
}

// The timed post-processing effects, as commands to agent 0.
void IPostProcCall(void*, const char call[], const float values[], uint32_t count) {
    IAgentWorld* const world = static_cast<IAgentWorld*>(PropGet(PROP_SLOT_AGENT));
    if (!world)
        return;
    std::vector<double> doubles(values, values + count);
    world->Command(call, 0, doubles.data(), count);
}

// The test's map has no props of the ids the modules name: their calls join
// the commands, the prop id in the agent's place, and do nothing more.
bool IPropCall(void*, const char call[], uint32_t propId, const double values[], uint32_t count) {
    if (IAgentWorld* const world = static_cast<IAgentWorld*>(PropGet(PROP_SLOT_AGENT)))
        world->Command(call, propId, values, count);
    return false;
}

// The composites of the current context's world miss what the test gave them.
void ICompositeMissing(void*, uint32_t composite, TArray<uint32_t>* files) {
    if (IAgentWorld* const world = static_cast<IAgentWorld*>(PropGet(PROP_SLOT_AGENT))) {
        // Null means the test set nothing for this composite; the request's list is then left as
        // it came.
        if (const std::vector<uint32_t>* const missing =
                static_cast<CTestWorld*>(world)->GetCompositeMissingFiles(composite))
            files->AddRange(missing->data(), (uint32_t)missing->size());
    }
}

// The map's path queries go to the current context's world, when it has one.
class CPathAnswers final : public IMapPathAnswers {
public:
    // In each of these overrides the result tells only whether a world answered. An empty route is
    // still true, with a count of 0; without a world the outputs stay untouched.
    bool FindPath(const MapPoint& start, const MapPoint& goal, float maxDistance, uint32_t maxCount,
                  uint32_t* count, MapPoint points[]) override {
        CTestWorld* const world = IWorld();
        if (world)
            world->FindPath(start, goal, maxDistance, maxCount, count, points);
        return world;
    }
    bool Walk(const MapPoint& start, const Coord2f& move, uint32_t, uint32_t maxCount, uint32_t* count,
              MapPoint points[]) override {
        CTestWorld* const world = IWorld();
        if (world)
            world->Walk(start, move, maxCount, count, points);
        return world;
    }
    // True does not mean that a way exists: "no way" shows as a distance beyond maxDistance.
    bool GetPathDistance(const MapPoint& a, const MapPoint& b, float maxDistance, bool straightOnly,
                         float* distance) override {
        CTestWorld* const world = IWorld();
        if (world)
            *distance = world->GetPathDistance(a, b, maxDistance, straightOnly);
        return world;
    }
    bool HasPathAt(const MapPoint& point, bool* onPath) override {
        CTestWorld* const world = IWorld();
        if (world)
            *onPath = world->HasPathAt(point);
        return world;
    }

private:
    // A static_cast keeps null as null, so a context without a world gives null here and false
    // from the callers.
    static CTestWorld* IWorld() {
        return static_cast<CTestWorld*>(static_cast<IAgentWorld*>(PropGet(PROP_SLOT_AGENT)));
    }
};

CPathAnswers s_pathAnswers;

// The variable exists so that its initializer runs during static initialization. IViewCall serves
// both the agent view and the composites, which puts their calls into one list in order of
// arrival.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_AGENT, IWorldCreate);
    PropRegisterSlotDestroy(PROP_SLOT_AGENT, IWorldDestroy);
    IAvSetCallProc(IViewCall, nullptr);
    IAvSetCallProcF(IViewCallF, nullptr);
    IPostProcSetCallProc(IPostProcCall, nullptr);
    ICompositeSetCallProc(IViewCall, nullptr);
    ICompositeSetMissingProc(ICompositeMissing, nullptr);
    IMapSetPathAnswers(&s_pathAnswers);
    IMapSetPropCallProc(IPropCall, nullptr);
    return true;
}();

} // namespace

const std::vector<uint32_t>* CTestWorld::GetCompositeMissingFiles(uint32_t composite) const {
    const auto found = m_compositeFiles.find(composite);
    return found == m_compositeFiles.end() ? nullptr : &found->second;
}

// The points array must have room for maxCount entries. With 5 points set and a maximum of 3, the
// first 3 are written and the count is 3; with none set the count is 0 and nothing is written.
void CTestWorld::IAnswerPath(uint32_t maxCount, uint32_t* count, MapPoint points[]) const {
    *count = std::min(maxCount, (uint32_t)m_pathPoints.size());
    std::copy(m_pathPoints.begin(), m_pathPoints.begin() + *count, points);
}

void CTestWorld::FindPath(const MapPoint& start, const MapPoint& goal, float maxDistance, uint32_t maxCount,
                          uint32_t* count, MapPoint points[]) {
    // The query is recorded under agent 0, as no agent is part of it. Start, goal and distance do
    // not influence the answer, so a test checks them through the recorded call.
    m_calls.push_back({"MapFindPath",
                       0,
                       {start.x, start.y, (double)start.plane, goal.x, goal.y, (double)goal.plane,
                        maxDistance, (double)maxCount}});
    IAnswerPath(maxCount, count, points);
}

void CTestWorld::Walk(const MapPoint& start, const Coord2f& move, uint32_t maxCount, uint32_t* count,
                      MapPoint points[]) {
    m_calls.push_back(
        {"MapWalk", 0, {start.x, start.y, (double)start.plane, move.x, move.y, (double)maxCount}});
    IAnswerPath(maxCount, count, points);
}

// Every result is capped at maxDistance + 1, which a caller can tell from a reachable distance.
// From {0, 0} to {3, 4} on one plane it is 5 with a maximum of 10, but 3 with a maximum of 2.
// Unlike the other path queries, this one is not recorded.
float CTestWorld::GetPathDistance(const MapPoint& a, const MapPoint& b, float maxDistance,
                                  bool straightOnly) const {
    if (a.plane != b.plane && !straightOnly)
        return maxDistance + 1.0f;
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::min(std::sqrt(dx * dx + dy * dy), maxDistance + 1.0f);
}

bool CTestWorld::HasPathAt(const MapPoint& point) {
    m_calls.push_back({"MapHasPathAt", 0, {point.x, point.y, (double)point.plane}});
    return m_pathMapPresent;
}

CTestWorld& CTestWorld::Get() {
    IAgentWorld* const world = static_cast<IAgentWorld*>(PropGet(PROP_SLOT_AGENT));
    ASSERT(world);
    return *static_cast<CTestWorld*>(world);
}

// A later registration of the same definition replaces the earlier one. The number indexes the
// table directly, so it must be below AGENT_MAX_DEF_COUNT.
void CTestWorld::RegisterDef(uint32_t agentDef, AgentFactory factory) {
    m_factory[agentDef] = factory;
}

// For an unknown agent both outputs keep the caller's values.
bool CTestWorld::GetInfo(AgentId agent, uint32_t* agentDef, void** object) {
    const auto found = m_agents.find(agent);
    if (found == m_agents.end())
        return false;
    *agentDef = found->second.agentDef;
    *object = found->second.object;
    return true;
}

// An unknown agent gives 0, the same as an agent created with the default token.
uint32_t CTestWorld::GetTeamToken(AgentId agent) {
    const auto found = m_agents.find(agent);
    return found == m_agents.end() ? 0 : found->second.teamToken;
}

void* CTestWorld::GetObject(AgentId agent) const {
    const auto found = m_agents.find(agent);
    return found == m_agents.end() ? nullptr : found->second.object;
}

// A factory may leave the procedure null; such an agent gets no notifications. The source's object
// is null both for source 0 and for a source that is not in the world.
void CTestWorld::IDeliver(AgentId agent, const Agent& record, uint32_t code, uint32_t value, AgentId source) {
    if (!record.notify)
        return;
    AgentNotify notify = {};
    notify.code = code;
    notify.targetAgent = agent;
    notify.targetObject = record.object;
    notify.sourceAgent = source;
    notify.sourceObject = source ? GetObject(source) : nullptr;
    notify.value = value;
    record.notify(notify);
}

void CTestWorld::CreateAgent(AgentId agent, uint32_t agentDef, uint32_t classValue, uint32_t teamToken,
                             uint32_t serverData) {
    // Id 0 is reserved: it stands for "no source" in notifications and for calls that concern no
    // agent.
    ASSERT(agent);
    ASSERT(agentDef < AGENT_MAX_DEF_COUNT);
    ASSERT(m_factory[agentDef]);
    ASSERT(!HasAgent(agent));
    Agent record = {agentDef, nullptr, nullptr, teamToken, {{0, 0}, 0, 0}, {1, 0}, {0, 0}};
    // The factory fills in the local record, so the world does not know the agent while the
    // factory runs. The record is stored before NOTIFY_CREATE, so the handler can already look its
    // agent up.
    m_factory[agentDef](agent, classValue, serverData, &record.notify, &record.object);
    m_agents[agent] = record;
    IDeliver(agent, record, AgentNotify::NOTIFY_CREATE, 0, 0);
}

void CTestWorld::RemoveAgent(AgentId agent) {
    const auto found = m_agents.find(agent);
    ASSERT(found != m_agents.end());
    // The copy keeps the record independent of changes the handler makes to the map. The agent is
    // still found during NOTIFY_REMOVE and is erased only afterwards.
    const Agent record = found->second;
    IDeliver(agent, record, AgentNotify::NOTIFY_REMOVE, 0, 0);
    m_agents.erase(agent);
}

// The setters require an existing agent, while the getters below tolerate an unknown one. The
// reference holds until that agent is removed, as other insertions and removals do not move a
// std::map's elements.
CTestWorld::Agent& CTestWorld::IFind(AgentId agent) {
    const auto found = m_agents.find(agent);
    ASSERT(found != m_agents.end());
    return found->second;
}

void CTestWorld::SetPosition(AgentId agent, const AgentPoint& point) {
    IFind(agent).point = point;
}

void CTestWorld::SetFacing(AgentId agent, const Coord2f& facing) {
    IFind(agent).facing = facing;
}

void CTestWorld::SetVelocity(AgentId agent, const Coord2f& velocity) {
    IFind(agent).velocity = velocity;
}

std::vector<TestAgentCall> CTestWorld::TakeCalls() {
    std::vector<TestAgentCall> calls;
    // Swapping with an empty list also clears the record, so the next take starts with later calls
    // only.
    calls.swap(m_calls);
    return calls;
}

// This and the next two getters leave the output as the caller set it when the agent is unknown.
void CTestWorld::GetPosition(AgentPoint* out, AgentId agent) {
    const auto found = m_agents.find(agent);
    if (found != m_agents.end())
        *out = found->second.point;
}

void CTestWorld::GetFacing(Coord2f* out, AgentId agent) {
    const auto found = m_agents.find(agent);
    if (found != m_agents.end())
        *out = found->second.facing;
}

void CTestWorld::GetVelocity(Coord2f* out, AgentId agent) {
    const auto found = m_agents.find(agent);
    if (found != m_agents.end())
        *out = found->second.velocity;
}

void CTestWorld::Command(const char call[], AgentId agent, const double values[], uint32_t count) {
    // Name and values are copied, so the caller's arrays need not outlive the call.
    m_calls.push_back({call, agent, std::vector<double>(values, values + count)});
}

// A call "Turn" to agent 7 with the values 1 and 2.5 prints as Turn(7, 1, 2.5).
std::ostream& operator<<(std::ostream& out, const TestAgentCall& call) {
    out << call.call << "(" << call.agent;
    for (const float value : call.values)
        out << ", " << value;
    return out << ")";
}

void CTestWorld::Notify(AgentId agent, uint32_t code, uint32_t value, AgentId source) {
    const auto found = m_agents.find(agent);
    ASSERT(found != m_agents.end());
    IDeliver(agent, found->second, code, value, source);
}

void CTestWorld::SetTeamToken(AgentId agent, uint32_t teamToken) {
    const auto found = m_agents.find(agent);
    ASSERT(found != m_agents.end());
    // Stored before the delivery, so a handler that asks GetTeamToken gets the new token; the
    // notification itself carries 0. It is sent even when the token is unchanged.
    found->second.teamToken = teamToken;
    IDeliver(agent, found->second, AgentNotify::NOTIFY_TEAM_TOKEN, 0, 0);
}

void CTestWorld::TimerReschedule(CAgentTimedObject* object, uint32_t targetMs) {
    // Leaving the old place first keeps an object in the list at most once, and must come before
    // the list's size is taken as its new index.
    if (object->m_queue)
        TimerRemoveAt(object->m_queue, object->m_queueIndex);
    object->m_queue = &s_queueTag;
    object->m_queueIndex = (uint32_t)m_queue.size();
    object->m_targetMs = targetMs;
    // Every rescheduling gets a fresh number, even for the same target time. It orders equal times
    // and shows Advance whether OnTimer re-armed the object.
    object->m_sequence = ++m_sequence;
    m_queue.push_back(object);
}

void CTestWorld::TimerRemoveAt(AgentTimerQueue* queue, uint32_t index) {
    ASSERT(queue == &s_queueTag);
    ASSERT(index < m_queue.size());
    m_queue[index]->m_queue = nullptr;
    m_queue.erase(m_queue.begin() + index);
    // The objects behind the gap moved down by one and must know their new places, since they are
    // removed by index. Removing index 1 of A, B, C, D makes C 1 and D 2.
    for (uint32_t i = index; i < m_queue.size(); ++i)
        m_queue[i]->m_queueIndex = i;
}

CAgentTimedObject* CTestWorld::IEarliestDue(uint32_t until) const {
    CAgentTimedObject* earliest = nullptr;
    for (CAgentTimedObject* const object : m_queue) {
        // The signed difference keeps the order right when the 32-bit clock wraps, for times less
        // than 2^31 ms apart: target 0xFFFFFFF0 against until 0x10 gives -32, which is due.
        if ((int32_t)(object->m_targetMs - until) > 0)
            continue;
        if (!earliest) {
            earliest = object;
            continue;
        }
        const int32_t difference = (int32_t)(object->m_targetMs - earliest->m_targetMs);
        // Of two equal targets the lower sequence number, the one queued earlier, wins.
        if (difference < 0 || (difference == 0 && object->m_sequence < earliest->m_sequence))
            earliest = object;
    }
    return earliest;
}

void CTestWorld::Advance(uint32_t ms) {
    const uint32_t until = m_time + ms;
    // The search starts anew each round because OnTimer may queue, remove or re-arm objects. One
    // that re-arms itself every 10 ms from time 0 is served at 10, 20 and 30 within a single
    // Advance(30).
    while (CAgentTimedObject* const object = IEarliestDue(until)) {
        // OnTimer sees the clock at its own target time, but an overdue object never turns it
        // back. Advancing by 50 from 100 with targets 90 and 120 serves the first at 100, the
        // second at 120, and ends at 150.
        if ((int32_t)(object->m_targetMs - m_time) > 0)
            m_time = object->m_targetMs;
        // Read before the call, because the object may be gone after it.
        const uint32_t sequence = object->m_sequence;
        object->OnTimer();
        // An object that neither re-armed nor left would be due for ever; one
        // re-armed for now is served again. The call may have deleted it: it
        // is looked for by address, never read, unless it is still queued.
        const auto queued = std::find(m_queue.begin(), m_queue.end(), object);
        // An unchanged number means that OnTimer did not reschedule the object, so it is taken out
        // here. The order of the two tests matters: the object is read only once it is known to be
        // queued.
        if (queued != m_queue.end() && object->m_sequence == sequence)
            TimerRemoveAt(object->m_queue, object->m_queueIndex);
    }
    m_time = until;
}
