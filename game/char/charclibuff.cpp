// The buff table: per agent, the lasting effects it maintains and those on
// it, by the server's buff ids. An agent's state stays when its lists empty;
// only its removal and the map change end it.
#include "game/char/charcliint.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"

#include <bit>
#include <cstring>

namespace {

// Keeps one heap-allocated state per agent in an array sorted by agent id, each state holding two
// lists sorted by buff id, so a lookup is a lower-bound search followed by an equality test. The
// apply functions check first, then change a list, then broadcast the change to the UI. They
// return null both when the change was made and when a duplicate or missing entry was merely
// logged; a returned text names the condition that refused the call. Readers walk a list through a
// cursor they hold themselves.
uint32_t IStateLowerBound(const CharCliContext* context, AgentId agent) {
    return ICharCliLowerBound(context->buffStates, &CharCliBuffState::agent, agent);
}

// The lower bound may be one past the end or the place of a higher agent id, so the range test
// must come first and the id must still be compared.
CharCliBuffState* IStateFind(const CharCliContext* context, AgentId agent) {
    const uint32_t index = IStateLowerBound(context, agent);
    if (index < context->buffStates.Count() && context->buffStates[index]->agent == agent)
        return context->buffStates[index];
    return nullptr;
}

// The agent's state; a new empty one the first time the agent is named.
CharCliBuffState* IStateGet(CharCliContext* context, AgentId agent) {
    if (CharCliBuffState* const state = IStateFind(context, agent))
        return state;
    CharCliBuffState* const state = new CharCliBuffState();
    state->agent = agent;
    // Inserting at the lower bound keeps the order the searches rely on: with agents 3 and 9
    // present, 5 goes in at index 1. The array holds bare pointers and owns the states.
    context->buffStates.Insert(state, IStateLowerBound(context, agent));
    return state;
}

// Both lists are sorted by buff id.
template <class T>
uint32_t IBuffLowerBound(const TArray<T>& list, uint32_t buffId) {
    return ICharCliLowerBound(list, &T::buffId, buffId);
}

// Writes the index even when the answer is false; it is then the place to insert. With ids 4, 7
// and 9, asking for 7 gives true and 1, asking for 8 gives false and 2.
template <class T>
bool IBuffHas(const TArray<T>& list, uint32_t buffId, uint32_t* index) {
    *index = IBuffLowerBound(list, buffId);
    return *index < list.Count() && list[*index].buffId == buffId;
}

// Only the adds need this limit, because only they can create a state; the other calls simply find
// none for an unknown id.
const char* IRefuseAgent(AgentId agent) {
    return agent < CHAR_AGENT_ID_LIMIT ? nullptr : "agent < CHAR_AGENT_ID_LIMIT";
}

template <class T>
const char* IRefuseFull(const TArray<T>& list) {
    return list.Count() < CHAR_BUFFS_MAX ? nullptr : "buffs < CHAR_BUFFS_MAX";
}

// Every check comes before IStateGet, so a refused or duplicate add creates no state. The
// duplicate test precedes the full test: an id repeated on a full list is logged, not refused, and
// the entry keeps its old skill, value and timer.
const char* ITargetInsert(AgentId agent, const CharCliBuffTarget& target) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    const CharCliBuffState* const existing = IStateFind(context, agent);
    uint32_t index = 0;
    if (existing && IBuffHas(existing->targets, target.buffId, &index)) {
        LogPrintA(2, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already",
                  (int)agent, (int)target.skill, (int)target.buffId);
        return nullptr;
    }
    if (existing)
        if (const char* const refusal = IRefuseFull(existing->targets))
            return refusal;
    CharCliBuffState* const state = IStateGet(context, agent);
    // Searched again because without an existing state the earlier search never ran.
    index = IBuffLowerBound(state->targets, target.buffId);
    state->targets.Insert(target, index);
    // The address is taken after the insert, which may move the entries. Later changes to the list
    // may move them again, so a receiver must not keep the pointer.
    const CharCliBuffAdded added = {agent, &state->targets[index]};
    FrameBroadcast(UI_MSG_BUFF_TARGET_ADDED, &added, nullptr);
    return nullptr;
}

} // namespace

// The entry joins the list of agent, while subject is only stored in it. Uniqueness goes by buffId
// alone: the same id with another subject counts as a duplicate.
const char* ICharCliBuffApplySourceAdd(AgentId subject, AgentId agent, uint32_t skill, uint32_t value,
                                       uint32_t buffId) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    const CharCliBuffState* const existing = IStateFind(context, agent);
    uint32_t index = 0;
    if (existing && IBuffHas(existing->sources, buffId, &index)) {
        LogPrintA(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", (int)agent,
                  (int)skill);
        return nullptr;
    }
    if (existing)
        if (const char* const refusal = IRefuseFull(existing->sources))
            return refusal;
    CharCliBuffState* const state = IStateGet(context, agent);
    index = IBuffLowerBound(state->sources, buffId);
    state->sources.Insert({skill, value, buffId, subject}, index);
    const CharCliBuffAdded added = {agent, &state->sources[index]};
    FrameBroadcast(UI_MSG_BUFF_SOURCE_ADDED, &added, nullptr);
    return nullptr;
}

const char* ICharCliBuffApplySourceRemove(AgentId agent, uint32_t buffId) {
    CharCliBuffState* const state = IStateFind(ICharCliGetContext(), agent);
    if (!state) {
        LogPrintA(2, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", (int)agent,
                  (int)buffId);
        return nullptr;
    }
    uint32_t index = 0;
    if (!IBuffHas(state->sources, buffId, &index)) {
        LogPrintA(2, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", (int)agent,
                  (int)buffId);
        return nullptr;
    }
    state->sources.RemoveAt(index);
    const uint32_t payload[] = {agent, buffId};
    FrameBroadcast(UI_MSG_BUFF_SOURCE_REMOVED, payload, nullptr);
    return nullptr;
}

const char* ICharCliBuffApplyTargetAdd(AgentId agent, AgentId source, uint32_t skill, uint32_t value,
                                       uint32_t buffId) {
    return ITargetInsert(agent, {skill, value, buffId, source, 0.0f, 0});
}

const char* ICharCliBuffApplyTargetAddTimed(AgentId agent, uint32_t skill, uint32_t value, uint32_t buffId,
                                            float duration) {
    // A source of 0 is what marks the entry as timed; the start time is the local clock when the
    // call is applied.
    return ITargetInsert(agent, {skill, value, buffId, 0, duration, TimeGetMs()});
}

const char* ICharCliBuffApplyTargetExtend(AgentId agent, uint32_t value, uint32_t buffId, float duration) {
    CharCliBuffState* const state = IStateFind(ICharCliGetContext(), agent);
    if (!state) {
        LogPrintA(2, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent", (int)agent,
                  (int)buffId);
        return nullptr;
    }
    uint32_t index = 0;
    if (!IBuffHas(state->targets, buffId, &index)) {
        LogPrintA(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", (int)agent,
                  (int)buffId);
        return nullptr;
    }
    CharCliBuffTarget& target = state->targets[index];
    // Only timed buffs have a timer to extend.
    if (target.sourceAgent)
        return "!buffTarget->sourceAgent";
    // The new duration replaces the old one and counts from now: 10 extended with 6 leaves 6, not
    // 16.
    target.duration = duration;
    target.startTime = TimeGetMs();
    // The float travels as its raw bits, 1.0f as 0x3F800000, so a receiver must cast it back
    // rather than convert it.
    const uint32_t payload[] = {buffId, value, std::bit_cast<uint32_t>(duration)};
    FrameBroadcast(UI_MSG_BUFF_TARGET_EXTENDED, payload, nullptr);
    return nullptr;
}

const char* ICharCliBuffApplyTargetRemove(AgentId agent, uint32_t buffId) {
    CharCliBuffState* const state = IStateFind(ICharCliGetContext(), agent);
    if (!state) {
        LogPrintA(2, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", (int)agent,
                  (int)buffId);
        return nullptr;
    }
    uint32_t index = 0;
    if (!IBuffHas(state->targets, buffId, &index)) {
        LogPrintA(2, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", (int)agent,
                  (int)buffId);
        return nullptr;
    }
    state->targets.RemoveAt(index);
    // The buff id itself is passed in the pointer argument, so receivers must not dereference it.
    FrameBroadcast(UI_MSG_BUFF_TARGET_REMOVED, (const void*)(uintptr_t)buffId, nullptr);
    return nullptr;
}

// Start the cursor at 0 and call until null. Removing an entry already returned shifts the rest
// down: after the first of three is returned and removed, the next call gives the third.
const CharCliBuffSource* CharCliBuffEnumSources(AgentId agent, uint32_t* cursor) {
    ASSERT(cursor);
    const CharCliBuffState* const state = IStateFind(ICharCliGetContext(), agent);
    if (!state || *cursor >= state->sources.Count())
        return nullptr;
    return &state->sources[(*cursor)++];
}

const CharCliBuffTarget* CharCliBuffEnumTargets(AgentId agent, uint32_t* cursor) {
    ASSERT(cursor);
    const CharCliBuffState* const state = IStateFind(ICharCliGetContext(), agent);
    if (!state || *cursor >= state->targets.Count())
        return nullptr;
    return &state->targets[(*cursor)++];
}

void ICharCliBuffRemoveAgent(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    const uint32_t index = IStateLowerBound(context, agent);
    if (index >= context->buffStates.Count() || context->buffStates[index]->agent != agent)
        return;
    // Deleted before RemoveAt, which drops the only pointer to the state. No message is broadcast
    // for the buffs lost.
    delete context->buffStates[index];
    context->buffStates.RemoveAt(index);
}

void ICharCliBuffClear(CharCliContext* context) {
    for (CharCliBuffState* const state : context->buffStates)
        delete state;
    // Without this the array would keep pointers to deleted states, and the next lookup would read
    // them.
    context->buffStates.Clear();
}
