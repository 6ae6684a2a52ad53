// Attributes: the ranks of every agent the server made an attribute state
// for, with the player's own changes laid on top until the server answers.
//
// A change applies at once and goes to the server under a sequence number;
// the server answers the changes in the order they went (message 54), which
// takes the oldest back off, and reports its own values later (56, 58, 59),
// on which the changes still pending are laid again. So what the interface
// shows is always the server's last word plus what it has not yet answered.
//
// Ranks stay within 0 to CHAR_ATTRIB_RANK_MAX and the unspent points never
// go below 0: a change laid on a value that moved meanwhile is clamped, and
// the clamped delta is what it keeps, so that undoing it gives back exactly
// what it took.
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/chardata.h"

#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"

namespace {

static_assert(CHAR_ATTRIBUTES == CHAR_ATTRIBS, "one record for every attribute of the table");

// Finding ---------------------------------------------------------------------------------------

// The index of the agent's state, or of the place it would take.
uint32_t IStateLowerBound(const CharCliContext* context, AgentId agent) {
    return ICharCliLowerBound(context->attribStates, &CharCliAttribState::agent, agent);
}

CharCliAttribState* IStateFind(const CharCliContext* context, AgentId agent) {
    const uint32_t index = IStateLowerBound(context, agent);
    if (index < context->attribStates.Count() && context->attribStates[index]->agent == agent)
        return context->attribStates[index];
    return nullptr;
}

CharCliAttribState* IStateGet(AgentId agent) {
    CharCliAttribState* const attribState = IStateFind(ICharCliGetContext(), agent);
    ASSERT(attribState);
    return attribState;
}

// Professions and costs -------------------------------------------------------------------------

// Attributes of no profession (the table's CONST_ATTRIB_PROFESSION_NONE),
// and profession 0, belong to nobody.
bool IIsProfession(uint32_t profession) {
    return profession != CHAR_PROFESSION_NONE && profession < CHAR_PROFESSIONS;
}

struct Professions {
    uint32_t primary;
    uint32_t secondary;
    uint32_t flag;
};

Professions IGetProfessions(AgentId agent) {
    const CharCliProfession* const record = ICharCliProfessionFind(ICharCliGetContext(), agent);
    if (!record)
        return {CHAR_PROFESSIONS, CHAR_PROFESSIONS, 0};
    return {record->primary, record->secondary, record->flag};
}

bool IAgentHas(const Professions& professions, uint32_t profession) {
    return profession == professions.primary || profession == professions.secondary;
}

// Whether the agent may put points into the attribute at all.
bool IIsAttribOpen(const Professions& professions, uint32_t attribute) {
    const uint32_t profession = ConstAttribGetProfession(attribute);
    if (!IIsProfession(profession) || !IAgentHas(professions, profession))
        return false;
    // A profession's primary attribute is its primary profession's alone.
    return !ConstAttribIsPrimary(attribute) || profession == professions.primary;
}

void IRecompute(const Professions& professions, CharCliAttrib* record) {
    record->refund = CharDataAttribGetPoints(record->baseValue);
    record->raiseCost = IIsAttribOpen(professions, record->attribute)
                            ? CharDataAttribGetPoints2(record->baseValue)
                            : CHAR_ATTRIB_NO_RANK;
}

// Broadcasts ------------------------------------------------------------------------------------

void IBroadcastPoints(AgentId agent, uint32_t points) {
    const uint32_t payload[] = {agent, points};
    FrameBroadcast(UI_MSG_ATTRIB_POINTS_CHANGED, payload, nullptr);
}

void IBroadcastChanged(const CharCliAttribState* attribState, uint32_t attribute) {
    const CharCliAttribChanged payload = {attribState->agent, &attribState->attrib[attribute]};
    FrameBroadcast(UI_MSG_ATTRIB_CHANGED, &payload, nullptr);
}

// Pending changes -------------------------------------------------------------------------------

// The rank delta the record can take: never below rank 0 nor above the
// last rank, whose cost the rank table holds.
int32_t IClampRank(uint32_t baseValue, int32_t rankDelta) {
    const int32_t base = (int32_t)baseValue;
    if (rankDelta < 0 && base + rankDelta < 0)
        return -base;
    if (rankDelta > 0 && base + rankDelta > (int32_t)CHAR_ATTRIB_RANK_MAX)
        return (int32_t)CHAR_ATTRIB_RANK_MAX - base;
    return rankDelta;
}

int32_t IClampPoints(int32_t points, int32_t pointsDelta) {
    return (pointsDelta < 0 && points + pointsDelta < 0) ? -points : pointsDelta;
}

void IApply(CharCliAttribState* attribState, CharCliAttribMod* mod) {
    const uint32_t attrib = mod->attribute;
    CharCliAttrib& record = attribState->attrib[attrib];
    mod->rankDelta = IClampRank(record.baseValue, mod->rankDelta);
    mod->pointsDelta = IClampPoints(attribState->attribPointsAvail, mod->pointsDelta);
    record.baseValue += (uint32_t)mod->rankDelta;
    record.value += (uint32_t)mod->rankDelta;
    attribState->attribPointsAvail += mod->pointsDelta;
    ASSERT((int)attribState->attrib[attrib].baseValue >= 0);
    ASSERT((int)attribState->attribPointsAvail >= 0);
    IBroadcastPoints(attribState->agent, (uint32_t)attribState->attribPointsAvail);
}

uint32_t ISubClamped(uint32_t value, int32_t delta) {
    const int64_t result = (int64_t)(int32_t)value - delta;
    return result < 0 ? 0 : (uint32_t)result;
}

void IUndo(CharCliAttribState* attribState, const CharCliAttribMod& mod) {
    CharCliAttrib& record = attribState->attrib[mod.attribute];
    record.baseValue = ISubClamped(record.baseValue, mod.rankDelta);
    record.value = ISubClamped(record.value, mod.rankDelta);
    attribState->attribPointsAvail =
        (int32_t)ISubClamped((uint32_t)attribState->attribPointsAvail, mod.pointsDelta);
    IBroadcastPoints(attribState->agent, (uint32_t)attribState->attribPointsAvail);
}

// A number the server answered is free again; the last freed goes first.
uint32_t ITakeSequence(CharCliAttribState* attribState) {
    if (attribState->freeSequences.Count())
        return attribState->freeSequences.Pop();
    return attribState->nextSequence++;
}

void IChange(AgentId agent, uint32_t attribute, bool raise) {
    CharCliAttribState* const attribState = IStateGet(agent);
    const uint32_t attrib = attribute;
    ASSERT(attrib < arrsize(attribState->attrib));
    CharCliAttrib& record = attribState->attrib[attrib];
    int32_t pointsDelta = 0;
    if (raise) {
        const uint32_t cost = record.raiseCost;
        if (cost == 0 || cost == CHAR_ATTRIB_NO_RANK || cost > (uint32_t)attribState->attribPointsAvail)
            return;
        pointsDelta = -(int32_t)cost;
    } else {
        if (record.baseValue == 0)
            return;
        pointsDelta = (int32_t)record.refund;
    }
    const uint32_t sequence = ITakeSequence(attribState);
    const uint32_t index = attribState->mods.Add({sequence, attrib, raise ? 1 : -1, pointsDelta});
    IApply(attribState, &attribState->mods[index]);
    IRecompute(IGetProfessions(agent), &record);
    IBroadcastChanged(attribState, attrib);
    ICharCliPackAttribChange(raise ? CHAR_MSG_ATTRIB_INCREASE : CHAR_MSG_ATTRIB_DECREASE, agent, sequence,
                             attrib);
}

// Server values ---------------------------------------------------------------------------------

// Records the server has not reported yet hold no rank and no cost, but
// still name their own attribute: the frames read which one from the record.
void IZeroRecords(CharCliAttribState* attribState) {
    MemZero(attribState->attrib, sizeof(attribState->attrib));
    for (uint32_t attribute = 0; attribute < CHAR_ATTRIBUTES; ++attribute)
        attribState->attrib[attribute].attribute = attribute;
}

// The server's rank, with the changes of this attribute still pending laid on
// it in order.
void ISetFromServer(CharCliAttribState* attribState, const Professions& professions, uint32_t attrib,
                    uint32_t base, uint32_t value) {
    ASSERT(attrib < arrsize(attribState->attrib));
    CharCliAttrib& record = attribState->attrib[attrib];
    record.attribute = attrib;
    record.baseValue = base;
    record.value = value;
    for (CharCliAttribMod& mod : attribState->mods) {
        if (mod.attribute != attrib)
            continue;
        mod.rankDelta = IClampRank(record.baseValue, mod.rankDelta);
        record.baseValue += (uint32_t)mod.rankDelta;
        record.value += (uint32_t)mod.rankDelta;
    }
    IRecompute(professions, &record);
}

bool IVisibleFind(const CharCliAttribState* attribState, uint32_t attribute, uint32_t* index) {
    uint32_t lo = 0;
    uint32_t hi = attribState->visible.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (attribState->visible[mid] < attribute)
            lo = mid + 1;
        else
            hi = mid;
    }
    *index = lo;
    return lo < attribState->visible.Count() && attribState->visible[lo] == attribute;
}

// True when the attribute was not in the list and now is.
bool IVisibleInsert(CharCliAttribState* attribState, uint32_t attribute) {
    uint32_t index = 0;
    if (IVisibleFind(attribState, attribute, &index))
        return false;
    attribState->visible.Insert(attribute, index);
    return true;
}

uint32_t IChapterMask(AgentId agent, const Professions& professions) {
    const AgentId controlled = CharCliAgentGetControlled();
    if (!controlled || agent != controlled)
        return 0xFFFFFFFF;
    return (professions.flag & CHAR_PROFESSION_FLAG_PLAYABLE) ? MissionCliGetChapterPlayable()
                                                              : MissionCliGetChapterAccess();
}

bool IIsChapterOpen(uint32_t mask, uint32_t profession) {
    return (mask >> ConstCharGetProfessionChapter(profession)) & 1;
}

void IShowProfession(CharCliAttribState* attribState, uint32_t profession, uint32_t mask, bool skipPrimary) {
    if (!IIsProfession(profession) || !IIsChapterOpen(mask, profession))
        return;
    uint32_t cursor = 0;
    for (uint32_t attribute = ConstAttribEnumByProfession(profession, &cursor); attribute < CHAR_ATTRIBS;
         attribute = ConstAttribEnumByProfession(profession, &cursor)) {
        if (skipPrimary && ConstAttribIsPrimary(attribute))
            continue;
        if (IVisibleInsert(attribState, attribute))
            IBroadcastChanged(attribState, attribute);
    }
}

const char* IRefuseAgent(AgentId agent) {
    return agent < CHAR_AGENT_ID_LIMIT ? nullptr : "agent < CHAR_AGENT_ID_LIMIT";
}

// The server sends a state's messages after its create, and the professions
// before the ranks: out of that order there is nothing to lay them on.
CharCliAttribState* IStateForServer(AgentId agent, uint32_t msgId) {
    CharCliAttribState* const attribState = IStateFind(ICharCliGetContext(), agent);
    if (!attribState)
        LogPrintA(2, "Char: message %u for agent %u, which has no attribute state: ignored", msgId, agent);
    return attribState;
}

bool IHasProfessionsForServer(AgentId agent, uint32_t msgId) {
    if (ICharCliProfessionFind(ICharCliGetContext(), agent))
        return true;
    LogPrintA(2, "Char: message %u for agent %u, which has no professions: ignored", msgId, agent);
    return false;
}

const char* ICheckRank(uint32_t attribute, uint32_t base) {
    if (attribute >= CHAR_ATTRIBUTES)
        return "attrib < arrsize(attribState->attrib)";
    if (base > CHAR_ATTRIB_RANK_MAX)
        return "level < arrsize(s_attribPoints)";
    return nullptr;
}

} // namespace

// Requests ----------------------------------------------------------------------------------------

void CharCliAttribDecrease(AgentId agent, uint32_t attribute) {
    IChange(agent, attribute, false);
}

void CharCliAttribIncrease(AgentId agent, uint32_t attribute) {
    ASSERT(attribute < CHAR_ATTRIBUTES);
    IChange(agent, attribute, true);
}

// Queries -----------------------------------------------------------------------------------------

const CharCliAttrib* CharCliAttribEnum(AgentId agent, uint32_t* cursor) {
    ASSERT(cursor);
    const CharCliAttribState* const attribState = IStateGet(agent);
    if (*cursor >= attribState->visible.Count())
        return nullptr;
    return &attribState->attrib[attribState->visible[(*cursor)++]];
}

const CharCliAttrib* CharCliAttribGet(AgentId agent, uint32_t attribute) {
    const CharCliAttribState* const attribState = IStateGet(agent);
    const uint32_t attrib = attribute;
    ASSERT(attrib < arrsize(attribState->attrib));
    return &attribState->attrib[attrib];
}

uint32_t CharCliAttribGetPointsFree(AgentId agent) {
    return (uint32_t)IStateGet(agent)->attribPointsAvail;
}

uint32_t CharCliAttribGetPointsTotal(AgentId agent) {
    return IStateGet(agent)->pointsTotal;
}

bool CharCliAttribHasState(AgentId agent) {
    return IStateFind(ICharCliGetContext(), agent) != nullptr;
}

// Server messages ---------------------------------------------------------------------------------

const char* ICharCliAttribApplyAnswer(AgentId agent, uint32_t sequence) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    CharCliAttribState* const attribState = IStateFind(ICharCliGetContext(), agent);
    if (!attribState)
        return nullptr;
    // The server answers in the order the changes went: any other answer
    // belongs to a history we do not share.
    if (!attribState->mods.Count())
        return "attribState->mods.Count()";
    const CharCliAttribMod* const mod = &attribState->mods[0];
    if (mod->sequence != sequence)
        return "mod->sequence == sequence";
    const CharCliAttribMod oldest = *mod;
    IUndo(attribState, oldest);
    attribState->mods.RemoveAt(0);
    attribState->freeSequences.Add(oldest.sequence);
    // The costs follow the rank it went back to, until the server's values come.
    IRecompute(IGetProfessions(agent), &attribState->attrib[oldest.attribute]);
    return nullptr;
}

const char* ICharCliAttribApplyCreate(AgentId agent, uint32_t pointsAvail, uint32_t pointsTotal) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    const uint32_t index = IStateLowerBound(context, agent);
    CharCliAttribState* attribState = IStateFind(context, agent);
    if (attribState)
        return "!attribState";
    attribState = new CharCliAttribState();
    attribState->agent = agent;
    IZeroRecords(attribState);
    // The wire's values are bytes.
    attribState->attribPointsAvail = (int32_t)(pointsAvail & 0xFF);
    attribState->pointsTotal = pointsTotal & 0xFF;
    context->attribStates.Insert(attribState, index);
    return nullptr;
}

const char* ICharCliAttribApplyPoints(AgentId agent, uint32_t points) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    CharCliAttribState* const attribState = IStateForServer(agent, 56);
    if (!attribState)
        return nullptr;
    attribState->attribPointsAvail = (int32_t)(points & 0xFF);
    for (CharCliAttribMod& mod : attribState->mods) {
        mod.pointsDelta = IClampPoints(attribState->attribPointsAvail, mod.pointsDelta);
        attribState->attribPointsAvail += mod.pointsDelta;
    }
    ASSERT((int)attribState->attribPointsAvail >= 0);
    // The frames hear the server's figure; they read the free points back.
    IBroadcastPoints(agent, points & 0xFF);
    return nullptr;
}

const char* ICharCliAttribApplyPointsTotal(AgentId agent, uint32_t value) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    CharCliAttribState* const attribState = IStateForServer(agent, 57);
    if (!attribState)
        return nullptr;
    attribState->pointsTotal = value & 0xFF;
    const uint32_t payload[] = {agent, attribState->pointsTotal};
    FrameBroadcast(UI_MSG_ATTRIB_POINTS_TOTAL_CHANGED, payload, nullptr);
    return nullptr;
}

const char* ICharCliAttribApplyAll(AgentId agent, uint32_t count, const uint32_t ids[],
                                   const uint32_t bases[], const uint32_t values[]) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    for (uint32_t i = 0; i < count; ++i) {
        if (const char* const refusal = ICheckRank(ids[i], bases[i]))
            return refusal;
    }
    CharCliAttribState* const attribState = IStateForServer(agent, 58);
    if (!attribState || !IHasProfessionsForServer(agent, 58))
        return nullptr;
    // The whole set replaces what we held: the pending changes are dropped
    // with it, their numbers free for the next ones.
    for (const CharCliAttribMod& mod : attribState->mods) {
        IUndo(attribState, mod);
        attribState->freeSequences.Add(mod.sequence);
    }
    attribState->mods.Clear();
    IZeroRecords(attribState);
    attribState->visible.Clear();
    const Professions professions = IGetProfessions(agent);
    for (uint32_t i = 0; i < count; ++i) {
        IVisibleInsert(attribState, ids[i]);
        ISetFromServer(attribState, professions, ids[i], bases[i], values[i]);
        IBroadcastChanged(attribState, ids[i]);
    }
    ICharCliAttribRebuildVisible(attribState);
    return nullptr;
}

const char* ICharCliAttribApplyOne(AgentId agent, uint32_t attribute, uint32_t base, uint32_t value) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    if (const char* const refusal = ICheckRank(attribute, base))
        return refusal;
    CharCliAttribState* const attribState = IStateForServer(agent, 59);
    if (!attribState || !IHasProfessionsForServer(agent, 59))
        return nullptr;
    IVisibleInsert(attribState, attribute);
    ISetFromServer(attribState, IGetProfessions(agent), attribute, base, value);
    IBroadcastChanged(attribState, attribute);
    ICharCliAttribRebuildVisible(attribState);
    return nullptr;
}

void ICharCliAttribRebuildVisible(CharCliAttribState* attribState) {
    const Professions professions = IGetProfessions(attribState->agent);
    const uint32_t mask = IChapterMask(attribState->agent, professions);
    // Backwards, so that a removal moves only what was already looked at.
    for (uint32_t i = attribState->visible.Count(); i-- > 0;) {
        const uint32_t attribute = attribState->visible[i];
        const uint32_t profession = ConstAttribGetProfession(attribute);
        const bool inPlace = IIsAttribOpen(professions, attribute) && IIsChapterOpen(mask, profession);
        const CharCliAttrib& record = attribState->attrib[attribute];
        // A rank the agent holds stays in sight even where it cannot grow.
        if (inPlace || record.baseValue || record.value)
            continue;
        attribState->visible.RemoveAt(i);
        const uint32_t payload[] = {attribState->agent, attribute};
        FrameBroadcast(UI_MSG_ATTRIB_HIDDEN, payload, nullptr);
    }
    IShowProfession(attribState, professions.primary, mask, false);
    IShowProfession(attribState, professions.secondary, mask, true);
}

void ICharCliAttribOnProfessions(AgentId agent) {
    if (CharCliAttribState* const attribState = IStateForServer(agent, 182))
        ICharCliAttribRebuildVisible(attribState);
}

void ICharCliAttribRemoveAgent(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    const uint32_t index = IStateLowerBound(context, agent);
    if (index >= context->attribStates.Count() || context->attribStates[index]->agent != agent)
        return;
    delete context->attribStates[index];
    context->attribStates.RemoveAt(index);
}

void ICharCliAttribStatesClear(CharCliContext* context) {
    for (CharCliAttribState* const attribState : context->attribStates)
        delete attribState;
    context->attribStates.Clear();
}
