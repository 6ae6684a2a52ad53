// The stand-in of the agent view: it shows nothing, and tells a test what it
// was asked.
#include "game/agentview/agentview.h"
#include "game/agentview/agentviewint.h"
#include "game/agentview/agentviewseam.h"

#include "base/rtl/core/array.h"

#include <cstddef>
#include <utility>

namespace {

// Receives the calls that carry whole numbers. While it is null, reports are dropped and the view
// functions do nothing else.
IAvCallProc s_proc;
// The calls that carry doubles have a hook and a parameter of their own, so either kind can be
// watched without the other.
IAvCallProcF s_procF;
void* s_paramF;
// While set, AvSetActionCallback holds callbacks in s_actions instead of running them.
bool s_actionsQueued;
TArray<AvActionCallback> s_actions;
AgentId s_manualTarget;
// Handed back unchanged as the first argument of s_proc.
void* s_param;

// Taking the array by reference lets the compiler count a braced list: {classId, playerId} gives N
// = 2. That list lives only until the call returns, so a hook must copy the values it wants to
// keep.
template <size_t N>
void IReport(const char call[], AgentId agent, const uint32_t (&values)[N]) {
    if (s_proc)
        s_proc(s_param, call, agent, values, N);
}

// An array cannot have zero elements, so calls without values need this overload; the hook gets
// null and a count of 0.
void IReport(const char call[], AgentId agent) {
    if (s_proc)
        s_proc(s_param, call, agent, nullptr, 0);
}

} // namespace

// Replaces the hook and its parameter together. Passing null as the hook ends the reports.
void IAvSetCallProc(IAvCallProc proc, void* param) {
    s_proc = proc;
    s_param = param;
}

void IAvSetCallProcF(IAvCallProcF proc, void* param) {
    s_procF = proc;
    s_paramF = param;
}

// The way for code outside this file to report through the same hook, since IReport is local to
// it. The count must match the array, as nothing here can check it.
void IAvReport(const char call[], AgentId agent, const uint32_t values[], uint32_t count) {
    if (s_proc)
        s_proc(s_param, call, agent, values, count);
}

void IAvReportF(const char call[], AgentId agent, const double values[], uint32_t count) {
    if (s_procF)
        s_procF(s_paramF, call, agent, values, count);
}

void AvCreateGadget(AgentId agent, uint32_t classIndex) {
    IReport("AvCreateGadget", agent, {classIndex});
}

void AvDestroyGadget(AgentId agent) {
    IReport("AvDestroyGadget", agent);
}

void AvGadgetLaunch(AgentId agent) {
    IReport("AvGadgetLaunch", agent);
}

void AvGadgetSetTeamColor(AgentId agent, uint32_t colorId) {
    IReport("AvGadgetSetTeamColor", agent, {colorId});
}

void AvGadgetSetTeamColorEx(AgentId agent, uint32_t teamToken) {
    IReport("AvGadgetSetTeamColorEx", agent, {teamToken});
}

void AvGadgetPlaySequence(AgentId agent, uint32_t state) {
    IReport("AvGadgetPlaySequence", agent, {state});
}

void AvGadgetPlaySequenceEx(AgentId agent, uint32_t state) {
    IReport("AvGadgetPlaySequenceEx", agent, {state});
}

void AvGadgetSetValue(AgentId agent, uint32_t value) {
    IReport("AvGadgetSetValue", agent, {value});
}

void AvCineBegin() {
    // Calls that concern no agent report agent 0.
    IReport("AvCineBegin", 0);
}

void AvCineEnd() {
    IReport("AvCineEnd", 0);
}

void AvCreateCharacter(AgentId agent, uint32_t classId) {
    IReport("AvCreateCharacter", agent, {classId});
}

void AvCreateCharacterEx(AgentId agent, uint32_t classId, uint32_t playerId) {
    IReport("AvCreateCharacterEx", agent, {classId, playerId});
}

void AvDestroyView(AgentId agent) {
    IReport("AvDestroyView", agent);
}

void AvCharEffect03(AgentId agent, uint32_t value) {
    IReport("AvCharEffect03", agent, {value});
}

void AvCharEffect08(AgentId agent, uint32_t relation) {
    IReport("AvCharEffect08", agent, {relation});
}

void AvCharNotifyScore(AgentId agent) {
    IReport("AvCharNotifyScore", agent);
}

// Nothing is shown until the views exist.
bool AvIsVisibleSet() {
    return false;
}

void AvAgentStateReset(AgentId agent) {
    IReport("AvAgentStateReset", agent);
}

void AvPartyRefreshAll() {
    IReport("AvPartyRefreshAll", 0);
}

void AvPartyRefreshAgent(AgentId agent) {
    IReport("AvPartyRefreshAgent", agent);
}

void AvSetMusic(uint32_t setting) {
    IReport("AvSetMusic", 0, {setting});
}

void AvSetTarget(AgentId agent) {
    IReport("AvSetTarget", agent);
}

// No view selects anything until the views exist; tests choose one.
AgentId AvGetManualTarget() {
    return s_manualTarget;
}

void IAvSetManualTarget(AgentId agent) {
    s_manualTarget = agent;
}

void AvCharUpdateMarker(uint32_t marker) {
    IReport("AvCharUpdateMarker", 0, {marker});
}

void AvCreateItem(AgentId agent, uint32_t itemId) {
    IReport("AvCreateItem", agent, {itemId});
}

void AvItemSetOwner(AgentId agent, uint32_t owner) {
    IReport("AvItemSetOwner", agent, {owner});
}

void AvItemSetBagState(AgentId agent) {
    IReport("AvItemSetBagState", agent);
}

void AvItemUpdate(AgentId itemAgent, AgentId agent) {
    // The item's own agent is reported as the agent and the other one as the value; swapping them
    // would still compile, as both are ids.
    IReport("AvItemUpdate", itemAgent, {agent});
}

void AvDestroyItem(AgentId agent) {
    IReport("AvDestroyItem", agent);
}

void AvItemSetModel(AgentId itemAgent, AgentId sourceAgent) {
    IReport("AvItemSetModel", itemAgent, {sourceAgent});
}

void AvSetActionCallback(AvActionCallback callback) {
    // Without queueing the callback has already run when this returns, so a caller must be ready
    // for its effects at once.
    if (!s_actionsQueued) {
        callback();
        return;
    }
    s_actions.Add(callback);
}

// Turning queueing off does not run what is already held; that waits for IAvRunQueuedActions.
void IAvSetActionsQueued(bool queued) {
    s_actionsQueued = queued;
}

void IAvRunQueuedActions() {
    s_actionsQueued = false;
    // A callback may queue another; it then runs at once.
    TArray<AvActionCallback> actions = std::move(s_actions);
    // The callbacks are walked in a local array, so one that turns queueing on again and adds
    // another fills the fresh member array, for a later run, and does not change the list under
    // the loop.
    s_actions = TArray<AvActionCallback>();
    for (const AvActionCallback callback : actions)
        callback();
}

// The level is kept so that what the options show reads back; the views
// that would cast the shadows come later.
namespace {
// The level read back until a first one is set.
int32_t s_shadowLevel = 3;
} // namespace

int32_t AvPrefGetShadow() {
    return s_shadowLevel;
}

void AvPrefSetShadow(int32_t level) {
    // Stored before the report, so a hook that reads the level back already sees the new one.
    s_shadowLevel = level;
    // The hook takes unsigned values, so a level of -1 would arrive as 4294967295.
    IReport("AvPrefSetShadow", 0, {(uint32_t)level});
}
