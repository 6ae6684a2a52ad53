// The skill bars of the agents and the player's skills: hot keys with their
// adrenaline, recharge, disabled bits, the activating key and the pending
// uses; the owned skills with their copies.
//
// A skill on a bar is the pair (skill, copy). What the server reports is
// taken as it comes, except what would break the tables: skill ids beyond
// the skill table (the effect preload reads it), hot keys beyond the bar,
// and counts that cannot be.
#include "game/char/charcliint.h"
#include "game/char/charcliseam.h"

#include "game/agentview/agentview.h"
#include "game/const/consteffect.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"

#include "engine/frame/frtree.h"
#include "engine/model/modelpreload.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/file.h"

#include <cmath>
#include <cstring>

namespace {

// A player owns more copies of no skill than this; more would also ask one
// removal for each.
constexpr uint32_t CHAR_SKILL_COPIES_MAX = 256;
// Adrenaline a hot key loses when another one's skill is used.
constexpr uint32_t CHAR_ADRENALINE_SPENT = 25;
// Holds one allocated state for each agent's bar, in an array sorted by agent, and the owned
// skills as a bit set with a sorted side array of copy counts. Server messages come in through the
// ICharCliSkillApply functions, which return null, or the text of the broken condition before
// anything has changed. Only ICharCliSkillApplyBar can create a bar; elsewhere an agent without
// one means nothing to do or an empty answer. Frame broadcasts tell the interface of changes. An
// adrenaline gain takes two steps: the charge is stored at once and shown when the agent view
// calls back.
constexpr float CHAR_ADRENALINE_GAIN_SHOWN = 25.0f;

// Null means that paths go to ModelPreload. Both values belong to the process, not to the context,
// so ICharCliSkillClear leaves them alone.
ICharCliPreloadProc s_preloadProc;
void* s_preloadParam;

// Gives the place where the agent's state is or would be inserted: with agents 3, 7 and 9, agent 8
// gives 2. The result may equal the count, so callers test it before they index. It relies on the
// array staying sorted by agent.
uint32_t IStateLowerBound(const CharCliContext* context, AgentId agent) {
    return ICharCliLowerBound(context->hotKeyStates, &CharCliHotKeyState::agent, agent);
}

// The queries of the skill bars take agent 0 only from the synthetic
// client, whose bars the server keeps under no agent.
void IAssertQueryAgent(AgentId agent) {
    // Only agent 0 is checked. Another agent that has no bar passes and gets the query's empty
    // answer.
    const CharCliContext* const context = ICharCliGetContext();
    ASSERT(agent || (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH));
}

// The array holds pointers, so a found state stays where it is when other agents come and go. It
// ends when its agent is removed or the context is cleared.
CharCliHotKeyState* IStateFind(const CharCliContext* context, AgentId agent) {
    const uint32_t index = IStateLowerBound(context, agent);
    if (index < context->hotKeyStates.Count() && context->hotKeyStates[index]->agent == agent)
        return context->hotKeyStates[index];
    return nullptr;
}

CharCliHotKeyState* IStateFind(AgentId agent) {
    return IStateFind(ICharCliGetContext(), agent);
}

// For indices from callers within the program, where a bad one is a programming error. The
// functions that take server messages return a refusal with the same text instead.
void IAssertHotKey(uint32_t hotKey) {
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
}

// Skill 0 passes, since it stands for an empty hot key. Functions that need a real skill test for
// 0 themselves.
const char* IRefuseSkill(uint32_t skill) {
    return skill < SKILLS ? nullptr : "skill < SKILLS";
}

// The hot key holding (skill, copy), or CHAR_HOTKEY_NONE.
uint32_t IFindHotKey(const CharCliHotKeyState* state, uint32_t skill, uint32_t copy) {
    // An empty hot key is skill 0, copy 0, so a search for that pair would find the first empty
    // one. CharCliSkillFindOnBar and the adrenaline messages turn skill 0 away before they get
    // here.
    for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
        if (state->hotKey[k].skill == skill && state->hotKey[k].copy == copy)
            return k;
    return CHAR_HOTKEY_NONE;
}

void IBroadcastAgent(uint32_t msg, AgentId agent) {
    const uint32_t payload[] = {agent};
    FrameBroadcast(msg, payload, nullptr);
}

void IBroadcastSkill4(uint32_t msg, AgentId agent, uint32_t skill, uint32_t copy, uint32_t value) {
    const uint32_t payload[] = {agent, skill, copy, value};
    FrameBroadcast(msg, payload, nullptr);
}

uint32_t IFloatWord(float value) {
    // Copies the bits instead of converting the value, because payloads are arrays of 32-bit
    // words: 25.0f travels as 0x41C80000, where a cast would send 25.
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

// The last two words are floats in bit form and must be read back as such. They also carry
// infinity, for a skill that is disabled rather than recharging.
void IBroadcastRecharge(AgentId agent, uint32_t skill, uint32_t copy, float total, float remaining) {
    const uint32_t payload[] = {agent, skill, copy, IFloatWord(total), IFloatWord(remaining)};
    FrameBroadcast(UI_MSG_SKILL_RECHARGE, payload, nullptr);
}

// The models of the skill's effects are asked for ahead of their first use.
void IPreloadSkill(uint32_t skill) {
    // Reads the skill table directly, so the skill must already be known to be below SKILLS.
    const SkillData* const data = ConstSkillGet(skill);
    for (uint32_t i = 0; i < SKILL_EFFECTS; ++i) {
        // CONST_EFFECTS marks an unused slot and is no index for ConstEffectGet. The loop goes on,
        // as a used slot may follow an unused one.
        if (data->effect[i] == CONST_EFFECTS)
            continue;
        // An effect may have no model of its own; its file id is then 0 and nothing is loaded.
        const uint32_t fileId = ConstEffectGet(data->effect[i])->fileId;
        if (fileId)
            ICharCliPreloadModel(fileId);
    }
}

// On any other kind of map the bar is kept up to date but no models are loaded for it.
void IPreloadOnGameMap(uint32_t skill) {
    if (MissionCliGetMap() == MISSION_MAP_GAME)
        IPreloadSkill(skill);
}

// The end of a recharge of ms from now: 0 and the disabled value are taken,
// so an end falling on either moves on past both.
uint32_t IRechargeEnd(uint32_t ms) {
    // The sum may wrap with the clock: 4294967290 plus 6 ms gives 0, which would read as not
    // recharging, so 1 is stored and the end moves by a millisecond.
    const uint32_t end = TimeGetMs() + ms;
    return end == 0 || end == CHAR_SKILL_RECHARGE_DISABLED ? 1 : end;
}

// Adrenaline gone from the hot key: the interface hears of it when it
// showed some.
void IAdrenalineReset(AgentId agent, CharCliHotKey* hotKey) {
    // Must be read before the value is zeroed, or the broadcast would never go out.
    const bool shown = hotKey->shownAdrenaline != 0;
    hotKey->adrenaline = 0;
    hotKey->shownAdrenaline = 0;
    if (shown)
        IBroadcastAgent(UI_MSG_SKILL_ADRENALINE_CHANGED, agent);
}

// The agent view caught up with the oldest gain: its agent's hot keys show
// what they hold.
void IAdrenalineCallback() {
    CharCliContext* const context = ICharCliGetContext();
    ASSERTMSG(context->skillAdrenalineUpdateArray.Count(), "context->skillAdrenalineUpdateArray.Count()");
    const AgentId agent = context->skillAdrenalineUpdateArray[0];
    // Taken off before the lookup, so an agent that lost its bar in the meantime still uses up its
    // entry and the next callback meets the right one.
    context->skillAdrenalineUpdateArray.RemoveAt(0);
    CharCliHotKeyState* const state = IStateFind(context, agent);
    if (!state)
        return;
    // Shows the charge held now, not the one at the time of the gain. After two queued gains of 10
    // on an empty key with a cost of 50, the first callback already shows 20.
    for (CharCliHotKey& hotKey : state->hotKey)
        hotKey.shownAdrenaline = hotKey.adrenaline;
    IBroadcastAgent(UI_MSG_SKILL_ADRENALINE_CHANGED, agent);
}

// The pending list is sorted by key, and every insertion goes to this index to keep it so. The
// index may equal the count.
uint32_t IPendingLowerBound(const CharCliHotKeyState* state, uint32_t key) {
    return ICharCliLowerBound(state->pending, &CharCliSkillPending::key, key);
}

uint32_t IPendingKey(uint32_t skill, uint32_t copy) {
    // The skill takes the upper 16 bits and the copy the lower: skill 3, copy 2 gives 196610.
    // Sorting by key thus puts the copies of a skill next to each other.
    return (skill << 16) + copy;
}

// Counts repeated uses of the same pair in one entry. The interface hears only of the first, as
// the pair is pending already at the later ones.
const char* IPendingAdd(CharCliHotKeyState* state, uint32_t skill, uint32_t copy) {
    const uint32_t key = IPendingKey(skill, copy);
    const uint32_t index = IPendingLowerBound(state, key);
    if (index < state->pending.Count() && state->pending[index].key == key) {
        ++state->pending[index].refCount;
        return nullptr;
    }
    // Limits the number of different pairs. A repeat of a listed pair has returned above, so it is
    // taken even when the list is full.
    if (state->pending.Count() >= CHAR_SKILL_PENDING_MAX)
        return "pending.Count() < CHAR_SKILL_PENDING_MAX";
    state->pending.Insert({key, 1}, index);
    IBroadcastSkill4(UI_MSG_SKILL_PENDING_CHANGED, state->agent, skill, copy, 1);
    return nullptr;
}

// Copy counts -------------------------------------------------------------------------------------

uint32_t ICopiesLowerBound(const CharCliContext* context, uint32_t skill) {
    return ICharCliLowerBound(context->skillCopies, &CharCliSkillCopies::skill, skill);
}

// The result points into the array itself, so unlike a bar state it must not be used after an
// insertion or removal.
CharCliSkillCopies* ICopiesFind(CharCliContext* context, uint32_t skill) {
    const uint32_t index = ICopiesLowerBound(context, skill);
    if (index < context->skillCopies.Count() && context->skillCopies[index].skill == skill)
        return &context->skillCopies[index];
    return nullptr;
}

// Sets the total, it does not add to it. Callers pass at least 1, since no copies is expressed by
// having neither a bit nor an entry.
void ICopiesSet(CharCliContext* context, uint32_t skill, uint32_t copies) {
    if (CharCliSkillCopies* const pair = ICopiesFind(context, skill)) {
        pair->copies = copies;
        return;
    }
    context->skillCopies.Insert({skill, copies}, ICopiesLowerBound(context, skill));
}

// A missing entry is normal here: an owned skill without one counts as a single copy.
void ICopiesRemove(CharCliContext* context, uint32_t skill) {
    const uint32_t index = ICopiesLowerBound(context, skill);
    if (index < context->skillCopies.Count() && context->skillCopies[index].skill == skill)
        context->skillCopies.RemoveAt(index);
}

void IBitClear(CBitArray* bits, uint32_t bit) {
    bits->SetBits(bit, 1, 0);
}

// Zero passes, because a copy count may be set to 0; the message that adds copies refuses 0 on its
// own.
const char* IRefuseCopies(uint32_t copies) {
    return copies <= CHAR_SKILL_COPIES_MAX ? nullptr : "copies <= CHAR_SKILL_COPIES_MAX";
}

} // namespace

void ICharCliPreloadModel(uint32_t fileId) {
    // The path lives on this function's stack, so a proc that wants to keep it has to copy it.
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    if (s_preloadProc)
        s_preloadProc(s_preloadParam, path);
    else
        ModelPreload(path);
}

void ICharCliSetPreloadProc(ICharCliPreloadProc proc, void* param) {
    s_preloadProc = proc;
    s_preloadParam = param;
}

// Queries -----------------------------------------------------------------------------------------

bool ICharCliSkillBarGetHotKey(AgentId agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
    // Without a bar both outputs become 0, the same as for an empty hot key; only the result tells
    // the two apart. Agent 0 is not checked here but in CharCliSkillGetBarEntry.
    IAssertHotKey(hotKey);
    const CharCliHotKeyState* const state = IStateFind(agent);
    *skill = state ? state->hotKey[hotKey].skill : 0;
    *copy = state ? state->hotKey[hotKey].copy : 0;
    return state != nullptr;
}

// Drops the result, so a caller that needs to know whether the agent has a bar uses
// CharCliSkillGetBarEntry.
void CharCliSkillGetHotKey(AgentId agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
    CharCliSkillGetBarEntry(agent, hotKey, skill, copy);
}

bool CharCliSkillGetBarEntry(AgentId agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
    IAssertQueryAgent(agent);
    return ICharCliSkillBarGetHotKey(agent, hotKey, skill, copy);
}

const CharCliHotKey* CharCliSkillGetHotKeyRecord(AgentId agent, uint32_t hotKey) {
    IAssertQueryAgent(agent);
    IAssertHotKey(hotKey);
    const CharCliHotKeyState* const state = IStateFind(agent);
    // Points into the live state, so its values change with later messages, and it must not be
    // kept beyond the agent's bar.
    return state ? &state->hotKey[hotKey] : nullptr;
}

uint32_t CharCliSkillFindOnBar(AgentId agent, uint32_t skill, uint32_t copy) {
    IAssertQueryAgent(agent);
    const CharCliHotKeyState* const state = IStateFind(agent);
    // Without the test for skill 0, an empty hot key would count as a match.
    if (!state || !skill)
        return CHAR_HOTKEY_NONE;
    return IFindHotKey(state, skill, copy);
}

bool CharCliSkillIsOnBar(AgentId agent, uint32_t skill) {
    IAssertQueryAgent(agent);
    const CharCliHotKeyState* const state = IStateFind(agent);
    if (!state || !skill)
        return false;
    // The copy plays no part here: any copy of the skill on the bar will do.
    for (const CharCliHotKey& hotKey : state->hotKey) {
        if (hotKey.skill == skill)
            return true;
    }
    return false;
}

uint32_t CharCliSkillGetShownAdrenaline(AgentId agent, uint32_t hotKey) {
    IAssertQueryAgent(agent);
    IAssertHotKey(hotKey);
    const CharCliHotKeyState* const state = IStateFind(agent);
    // This is the value released for display; after a gain it stays behind the real charge until
    // the agent view calls back.
    return state ? state->hotKey[hotKey].shownAdrenaline : 0;
}

uint32_t CharCliSkillGetRecharge(AgentId agent, uint32_t hotKey) {
    IAssertQueryAgent(agent);
    IAssertHotKey(hotKey);
    const CharCliHotKeyState* const state = IStateFind(agent);
    if (!state || !state->hotKey[hotKey].rechargeEnd)
        return 0;
    const uint32_t end = state->hotKey[hotKey].rechargeEnd;
    if (end == CHAR_SKILL_RECHARGE_DISABLED)
        return CHAR_SKILL_RECHARGE_FOREVER;
    // Still recharging until the server says it is over.
    const int32_t left = (int32_t)(end - TimeGetMs());
    // The signed difference holds across a wrap of the clock: an end of 5 with the clock at
    // 0xFFFFFFFB leaves 10 ms. An end that has passed gives 1, as 0 would mean that the recharge
    // is over.
    return left < 1 ? 1 : (uint32_t)left;
}

bool CharCliSkillIsDisabled(AgentId agent, uint32_t hotKey) {
    IAssertQueryAgent(agent);
    IAssertHotKey(hotKey);
    const CharCliHotKeyState* const state = IStateFind(agent);
    // One bit for each hot key, counted from the lowest: a mask of 5 disables keys 0 and 2.
    return state && (state->disabledMask >> hotKey & 1);
}

bool CharCliSkillIsPending(AgentId agent, uint32_t hotKey) {
    IAssertQueryAgent(agent);
    IAssertHotKey(hotKey);
    const CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return false;
    // Pending uses are kept by skill and copy, not by position, so the answer follows a skill that
    // moves on the bar.
    const uint32_t key = IPendingKey(state->hotKey[hotKey].skill, state->hotKey[hotKey].copy);
    const uint32_t index = IPendingLowerBound(state, key);
    return index < state->pending.Count() && state->pending[index].key == key;
}

bool CharCliSkillIsActivating(AgentId agent, uint32_t hotKey) {
    IAssertQueryAgent(agent);
    IAssertHotKey(hotKey);
    const CharCliHotKeyState* const state = IStateFind(agent);
    // The index was checked against the bar's size, so CHAR_HOTKEY_NONE in the state matches no
    // hot key.
    return state && state->activating == hotKey;
}

void CharCliSkillPendingAdd(AgentId agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return;
    // There is no message to refuse on this path, so a full list is only logged and the use goes
    // untracked.
    if (const char* const refusal = IPendingAdd(state, skill, copy))
        LogPrintA(2, "CharCliSkillPendingAdd (agent %u, skill %u): %s", agent, skill, refusal);
}

// Start with the cursor at 0 and call until false. Each hit moves the cursor one past the skill it
// found; at the end the cursor stays and both outputs are 0.
bool CharCliSkillEnumOwned(uint32_t* cursor, uint32_t* skill, uint32_t* copies) {
    ASSERT(cursor);
    ASSERT(skill);
    ASSERT(copies);
    const CharCliContext* const context = ICharCliGetContext();
    // Skill 0 is no skill, whatever bit the server set for it.
    const uint32_t from = *cursor ? *cursor : 1;
    // The search starts in the word that holds the skill, with the bits below it masked off: from
    // 33 it looks in word 1 with mask 0xFFFFFFFE. After the last skill the word may lie past the
    // set, hence the test that follows.
    const uint32_t word = from / 32;
    const int found = word < context->ownedSkills.WordCount()
                          ? context->ownedSkills.FindFirstSet(word, 0xFFFFFFFFu << (from % 32))
                          : -1;
    if (found < 0) {
        *skill = 0;
        *copies = 0;
        return false;
    }
    *skill = (uint32_t)found;
    *copies = CharCliSkillGetCopies(*skill);
    *cursor = *skill + 1;
    ASSERT(*skill);
    ASSERT(*copies);
    return true;
}

uint32_t CharCliSkillGetCopies(uint32_t skill) {
    CharCliContext* const context = ICharCliGetContext();
    // The bit decides on ownership; a count left in the side array means nothing while the bit is
    // clear.
    if (!context->ownedSkills.BitTest(skill))
        return 0;
    const CharCliSkillCopies* const pair = ICopiesFind(context, skill);
    // A skill that is owned but has no entry is held once, so single copies need no entry.
    return pair ? pair->copies : 1;
}

// The bar from the server -------------------------------------------------------------------------

const char* ICharCliSkillApplyHotKey(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    // Both refusals come before the lookup, so a bad message is refused even for an agent that has
    // no bar.
    if (hotKey >= CHAR_SKILL_HOTKEYS)
        return "hotKey < arrsize(hotKeyState->hotKey)";
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return nullptr;
    // Replaces the whole record: the new skill starts without adrenaline and without a recharge,
    // whatever the key held before.
    state->hotKey[hotKey] = {0, 0, 0, skill, copy};
    IPreloadOnGameMap(skill);
    IBroadcastAgent(UI_MSG_SKILL_BAR_CHANGED, agent);
    return nullptr;
}

const char* ICharCliSkillApplyBar(AgentId agent, uint32_t count, const uint32_t skills[],
                                  const uint32_t copies[], bool create) {
    ASSERT(count <= CHAR_SKILL_HOTKEYS); // the decoder holds the count to its maximum
    // Every skill is checked before anything changes, so a bad one at the end does not leave half
    // a bar behind.
    for (uint32_t k = 0; k < count; ++k)
        if (const char* const refusal = IRefuseSkill(skills[k]))
            return refusal;
    CharCliContext* const context = ICharCliGetContext();
    CharCliHotKeyState* state = IStateFind(context, agent);
    if (!state && !create)
        return nullptr;
    if (!state) {
        // The limit matters only when a state is about to be made; an agent that has a bar was
        // checked when it got it.
        if (agent >= CHAR_AGENT_ID_LIMIT)
            return "agent < CHAR_AGENT_ID_LIMIT";
        // The context's array owns the state from the insertion on; ICharCliSkillRemoveAgent or
        // ICharCliSkillClear deletes it.
        state = new CharCliHotKeyState();
        state->agent = agent;
        context->hotKeyStates.Insert(state, IStateLowerBound(context, agent));
        ASSERTMSG(IStateFind(context, agent), "hotKeyState");
    }
    // A reordering keeps each skill's adrenaline and recharge.
    CharCliHotKey old[CHAR_SKILL_HOTKEYS];
    // The copy is needed because a skill may have moved to any position and the record is cleared
    // before the new one is filled.
    memcpy(old, state->hotKey, sizeof(old));
    // The activating key and the disabled bits refer to positions, so they do not carry over to a
    // new order.
    state->activating = CHAR_HOTKEY_NONE;
    state->disabledMask = 0;
    // Hot keys from count up stay empty.
    memset(state->hotKey, 0, sizeof(state->hotKey));
    for (uint32_t k = 0; k < count; ++k) {
        CharCliHotKey& hotKey = state->hotKey[k];
        hotKey.skill = skills[k];
        hotKey.copy = copies[k];
        // A bar sent with create set starts afresh even when the agent already had one. Otherwise
        // a skill that moved from key 2 to key 0 takes its old record along, and a pair that was
        // not on the bar keeps the zeros.
        if (!create) {
            for (const CharCliHotKey& was : old) {
                if (was.skill == hotKey.skill && was.copy == hotKey.copy) {
                    hotKey = was;
                    break;
                }
            }
        }
        IPreloadOnGameMap(hotKey.skill);
    }
    IBroadcastAgent(UI_MSG_SKILL_BAR_CHANGED, agent);
    return nullptr;
}

const char* ICharCliSkillApplyDisabled(AgentId agent, uint32_t hotKey, uint32_t value) {
    if (hotKey >= CHAR_SKILL_HOTKEYS)
        return "hotKey < arrsize(hotKeyState->hotKey)";
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return nullptr;
    // Any value other than 0 disables. The broadcast carries the value as received and goes out
    // even when the bit does not change.
    if (value)
        state->disabledMask |= 1u << hotKey;
    else
        state->disabledMask &= ~(1u << hotKey);
    const uint32_t payload[] = {agent, hotKey, value};
    FrameBroadcast(UI_MSG_SKILL_DISABLED_CHANGED, payload, nullptr);
    return nullptr;
}

const char* ICharCliSkillApplyDisabledMask(AgentId agent, uint32_t mask) {
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return nullptr;
    // Only keys whose bit differs are announced: from mask 5 to mask 6 the difference is 3, so key
    // 0 is reported enabled and key 1 disabled. Bits beyond the bar are left out of the
    // comparison.
    const uint32_t changed = (state->disabledMask ^ mask) & ((1u << CHAR_SKILL_HOTKEYS) - 1);
    // Stored before the broadcasts, so a handler that asks about another key already gets the new
    // state.
    state->disabledMask = mask;
    for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        if (!(changed >> k & 1))
            continue;
        const uint32_t payload[] = {agent, k, mask >> k & 1};
        FrameBroadcast(UI_MSG_SKILL_DISABLED_CHANGED, payload, nullptr);
    }
    return nullptr;
}

const char* ICharCliSkillApplyActivating(AgentId agent, uint32_t skill, uint32_t copy) {
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return nullptr;
    const uint32_t k = IFindHotKey(state, skill, copy);
    // A pair that is not on the bar, or one that is activating already, leaves the state and the
    // interface alone.
    if (k == CHAR_HOTKEY_NONE || k == state->activating)
        return nullptr;
    // One hot key activates at a time, so the earlier one is reported as ended before the new one
    // starts.
    if (state->activating != CHAR_HOTKEY_NONE) {
        const CharCliHotKey& was = state->hotKey[state->activating];
        IBroadcastSkill4(UI_MSG_SKILL_ACTIVATION, agent, was.skill, was.copy, 0);
    }
    state->activating = k;
    IBroadcastSkill4(UI_MSG_SKILL_ACTIVATION, agent, skill, copy, 1);
    return nullptr;
}

const char* ICharCliSkillApplyActivationEnd(AgentId agent) {
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state || state->activating == CHAR_HOTKEY_NONE)
        return nullptr;
    const CharCliHotKey& was = state->hotKey[state->activating];
    // Only the index is reset; the hot key's record stays, so the reference above still gives the
    // skill and copy for the broadcast.
    state->activating = CHAR_HOTKEY_NONE;
    IBroadcastSkill4(UI_MSG_SKILL_ACTIVATION, agent, was.skill, was.copy, 0);
    return nullptr;
}

// Adrenaline -------------------------------------------------------------------------------------

const char* ICharCliSkillApplyAdrenalineGain(AgentId agent, uint32_t amount) {
    CharCliContext* const context = ICharCliGetContext();
    CharCliHotKeyState* const state = IStateFind(context, agent);
    if (!state)
        return nullptr;
    bool gained = false;
    for (CharCliHotKey& hotKey : state->hotKey) {
        // Recharging keys and skills without a cost gain nothing.
        const uint32_t cost = ConstSkillGet(hotKey.skill)->adrenaline;
        if (hotKey.rechargeEnd || !cost)
            continue;
        // Added in 64 bits and then held to the cost: 90 plus 25 with a cost of 100 gives 100. In
        // 32 bits a huge amount could wrap round to a small charge.
        const uint64_t charged = (uint64_t)hotKey.adrenaline + amount;
        hotKey.adrenaline = charged < cost ? (uint32_t)charged : cost;
        // Says that a key was able to gain, not that its value rose: a key that is already full
        // counts too.
        gained = true;
    }
    if (!gained)
        return nullptr;
    // The figure sent is the fixed one, whatever the amount of this gain.
    const uint32_t payload[] = {agent, IFloatWord(CHAR_ADRENALINE_GAIN_SHOWN)};
    FrameBroadcast(UI_MSG_SKILL_ADRENALINE_GAINED, payload, nullptr);
    // The keys show the new charge when the view has played what it holds.
    context->skillAdrenalineUpdateArray.Add(agent);
    // Each gain queues one agent and sets the callback once. The entry has to be in the array
    // first, since the callback asserts that it finds one.
    AvSetActionCallback(IAdrenalineCallback);
    return nullptr;
}

const char* ICharCliSkillApplyAdrenalineClear(AgentId agent) {
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return nullptr;
    // Clears the real and the shown charge together, without waiting for the agent view. A gain
    // still in the queue does no harm: its callback copies whatever charge the keys hold by then.
    for (CharCliHotKey& hotKey : state->hotKey) {
        hotKey.adrenaline = 0;
        hotKey.shownAdrenaline = 0;
    }
    IBroadcastAgent(UI_MSG_SKILL_ADRENALINE_CHANGED, agent);
    return nullptr;
}

const char* ICharCliSkillApplyAdrenalineSet(AgentId agent, uint32_t skill, uint32_t copy, uint32_t value) {
    // Skill 0 is refused apart from the range check, which lets it pass; it would otherwise find
    // an empty hot key.
    if (!skill)
        return "skill";
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    CharCliHotKeyState* const state = IStateFind(agent);
    const uint32_t k = state ? IFindHotKey(state, skill, copy) : CHAR_HOTKEY_NONE;
    if (k == CHAR_HOTKEY_NONE)
        return nullptr;
    // The value replaces the charge and is shown at once, with no detour through the agent view.
    state->hotKey[k].adrenaline = value;
    state->hotKey[k].shownAdrenaline = value;
    IBroadcastAgent(UI_MSG_SKILL_ADRENALINE_CHANGED, agent);
    return nullptr;
}

const char* ICharCliSkillApplyAdrenalineSpent(AgentId agent, uint32_t skill, uint32_t copy) {
    if (!skill)
        return "skill";
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return nullptr;
    // Compares before it subtracts, because an unsigned value below 25 would wrap: 30 becomes 5,
    // while 25 and 10 become 0.
    const auto spend = [](uint32_t value) {
        return value <= CHAR_ADRENALINE_SPENT ? 0 : value - CHAR_ADRENALINE_SPENT;
    };
    for (CharCliHotKey& hotKey : state->hotKey) {
        if (!hotKey.skill)
            continue;
        // Only the copy that was used loses all its charge; another copy of the same skill pays
        // like any other key.
        if (hotKey.skill == skill && hotKey.copy == copy) {
            hotKey.adrenaline = 0;
            hotKey.shownAdrenaline = 0;
        } else {
            // The two values are lowered separately because the shown one may lag: 60 held and 40
            // shown become 35 and 15.
            hotKey.adrenaline = spend(hotKey.adrenaline);
            hotKey.shownAdrenaline = spend(hotKey.shownAdrenaline);
        }
    }
    IBroadcastAgent(UI_MSG_SKILL_ADRENALINE_CHANGED, agent);
    return nullptr;
}

// Recharge ---------------------------------------------------------------------------------------

namespace {

// The hot key of (skill, copy) on the agent's bar, or null.
CharCliHotKey* IRechargeKey(AgentId agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState* const state = IStateFind(agent);
    // A missing bar and a pair that is not on it come out the same, so the recharge messages have
    // one case to test.
    const uint32_t k = state ? IFindHotKey(state, skill, copy) : CHAR_HOTKEY_NONE;
    return k == CHAR_HOTKEY_NONE ? nullptr : &state->hotKey[k];
}

} // namespace

const char* ICharCliSkillApplyRechargeStart(AgentId agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    CharCliHotKey* const hotKey = IRechargeKey(agent, skill, copy);
    if (!hotKey)
        return nullptr;
    IAdrenalineReset(agent, hotKey);
    // The end is kept as a time in milliseconds. Zero seconds stores 0, meaning no recharge, but
    // the interface is still told.
    hotKey->rechargeEnd = seconds ? IRechargeEnd(seconds * 1000) : 0;
    const float shown = (float)(int32_t)seconds;
    IBroadcastRecharge(agent, skill, copy, shown, shown);
    return nullptr;
}

// Sends no broadcast; the change is seen when CharCliSkillGetRecharge next returns 0 instead of
// its minimum of 1. An adrenaline gain can reach the key again from here on.
const char* ICharCliSkillApplyRechargeEnd(AgentId agent, uint32_t skill, uint32_t copy) {
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    if (CharCliHotKey* const hotKey = IRechargeKey(agent, skill, copy))
        hotKey->rechargeEnd = 0;
    return nullptr;
}

const char* ICharCliSkillApplyRechargeDisabled(AgentId agent, uint32_t skill, uint32_t copy) {
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    CharCliHotKey* const hotKey = IRechargeKey(agent, skill, copy);
    if (!hotKey)
        return nullptr;
    IAdrenalineReset(agent, hotKey);
    // A marker, not a time: the query checks for it before it does any arithmetic with the clock.
    hotKey->rechargeEnd = CHAR_SKILL_RECHARGE_DISABLED;
    IBroadcastRecharge(agent, skill, copy, INFINITY, INFINITY);
    return nullptr;
}

const char* ICharCliSkillApplyRecharge(AgentId agent, uint32_t skill, uint32_t copy, uint32_t total,
                                       float remaining) {
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    // The milliseconds must round into what the recharge query can tell
    // apart from a passed end.
    if (!(remaining >= 0.0f && remaining * 1000.0f < 2147483648.0f))
        return "remaining finite and in range";
    // Unlike the start of a recharge, this leaves the adrenaline alone.
    CharCliHotKey* const hotKey = IRechargeKey(agent, skill, copy);
    if (!hotKey)
        return nullptr;
    // The test above is written so that a NaN fails it, which matters before rounding to an
    // integer. A remaining time of 1.5 s is stored as the clock plus 1500; exactly 0 ends the
    // recharge.
    hotKey->rechargeEnd = remaining == 0.0f ? 0 : IRechargeEnd(MathRoundUnsigned(remaining * 1000.0f));
    IBroadcastRecharge(agent, skill, copy, (float)(int32_t)total, remaining);
    return nullptr;
}

// Pending uses -----------------------------------------------------------------------------------

const char* ICharCliSkillApplyPendingBegin(AgentId agent, uint32_t skill, uint32_t copy) {
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    // The controlled character's own use request added it already.
    if (agent == CharCliAgentGetControlled())
        return nullptr;
    CharCliHotKeyState* const state = IStateFind(agent);
    // Here a full pending list is handed back as the refusal of the message.
    return state ? IPendingAdd(state, skill, copy) : nullptr;
}

const char* ICharCliSkillApplyPendingEnd(AgentId agent, uint32_t skill, uint32_t copy) {
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return nullptr;
    const uint32_t key = IPendingKey(skill, copy);
    const uint32_t index = IPendingLowerBound(state, key);
    // An end without a matching begin is logged and otherwise ignored; it does not refuse the
    // message.
    if (index >= state->pending.Count() || state->pending[index].key != key) {
        LogPrintA(2, "Pending skill %u copy %d not found", skill, (int)copy);
        return nullptr;
    }
    CharCliSkillPending& pending = state->pending[index];
    ASSERTMSG(pending.refCount, "pending->refCount");
    // Two begins need two ends: the first lowers the count from 2 to 1 and the pair stays pending
    // without a broadcast.
    if (--pending.refCount)
        return nullptr;
    // The reference to the entry is dead after this, so the broadcast uses the arguments.
    state->pending.RemoveAt(index);
    IBroadcastSkill4(UI_MSG_SKILL_PENDING_CHANGED, agent, skill, copy, 0);
    return nullptr;
}

// The player's skills ----------------------------------------------------------------------------

const char* ICharCliSkillApplyBitsA(uint32_t count, const uint32_t words[]) {
    // SetData takes a size in bytes, so 3 words are passed as 12.
    ICharCliGetContext()->skillBitsA.SetData(words, count * sizeof(uint32_t));
    return nullptr;
}

const char* ICharCliSkillApplyOwned(uint32_t count, const uint32_t words[]) {
    // Replaces the whole set: a skill missing from the words is no longer owned. The copy counts
    // are not touched.
    ICharCliGetContext()->ownedSkills.SetData(words, count * sizeof(uint32_t));
    FrameBroadcast(UI_MSG_SKILLS_OWNED_CHANGED, nullptr, nullptr);
    return nullptr;
}

const char* ICharCliSkillApplyCopiesAdded(uint32_t skill, uint32_t copies) {
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    if (!copies)
        return "copies";
    if (const char* const refusal = IRefuseCopies(copies))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    context->ownedSkills.SetBit(skill);
    // The message carries the new total, which overwrites the old count. A total of 1 gets an
    // entry here as well, which reads the same as having none.
    ICopiesSet(context, skill, copies);
    // Copies are numbered from 0, so the one reported is the last: a total of 3 names copy 2.
    const uint32_t payload[] = {skill, copies - 1, 0xFFFFFFFF};
    FrameBroadcast(UI_MSG_SKILL_LEARNED, payload, nullptr);
    return nullptr;
}

const char* ICharCliSkillApplyCopiesSet(uint32_t skill, uint32_t copies) {
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    if (const char* const refusal = IRefuseCopies(copies))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    // Bit and entry change together: 0 clears both, 1 sets the bit and drops the entry, and more
    // sets the bit and stores the count.
    if (copies)
        context->ownedSkills.SetBit(skill);
    else
        IBitClear(&context->ownedSkills, skill);
    if (copies > 1)
        ICopiesSet(context, skill, copies);
    else
        ICopiesRemove(context, skill);
    return nullptr;
}

const char* ICharCliSkillApplyRemoved(uint32_t skill) {
    if (const char* const refusal = IRefuseSkill(skill))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    IBitClear(&context->ownedSkills, skill);
    const CharCliSkillCopies* const pair = ICopiesFind(context, skill);
    // Read before the entry is removed, because the pointer leads into the array.
    const uint32_t copies = pair ? pair->copies : 1;
    ICopiesRemove(context, skill);
    // Reports the copies from the highest down: a count of 3 sends 2, 1 and 0, so the numbers that
    // remain have no gap at any step.
    for (uint32_t c = copies; c > 0; --c) {
        const uint32_t payload[] = {skill, c - 1};
        FrameBroadcast(UI_MSG_SKILL_COPY_REMOVED, payload, nullptr);
    }
    return nullptr;
}

const char* ICharCliSkillApplyReplace(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy) {
    if (const char* const refusal = IRefuseSkill(targetSkill))
        return refusal;
    if (const char* const refusal = IRefuseSkill(sourceSkill))
        return refusal;
    if (targetSkill == sourceSkill)
        return "targetSkill != sourceSkill";
    // Gives a copy that is negative as a signed number its own refusal text; the unsigned
    // comparison below then only has to deal with the upper limit.
    if ((int32_t)sourceCopy < 0)
        return "sourceSkillCopy >= 0";
    CharCliContext* const context = ICharCliGetContext();
    if (ICopiesFind(context, targetSkill))
        return "!m_inventoryCountSortArray.Find(targetSkill)";
    CharCliSkillCopies* const pair = ICopiesFind(context, sourceSkill);
    const uint32_t copies = pair ? pair->copies : 1;
    // With one copy only copy 0 can be replaced, with three any of 0 to 2.
    if (sourceCopy >= copies)
        return "(unsigned)sourceSkillCopy < copies";

    context->ownedSkills.SetBit(targetSkill);
    // The target gets a bit but no count entry, so it is held once, as copy 0.
    const uint32_t learned[] = {targetSkill, 0, 0xFFFFFFFF};
    FrameBroadcast(UI_MSG_SKILL_LEARNED, learned, nullptr);
    // Giving up one of several copies keeps the skill owned; giving up the last one removes both
    // the entry and the bit.
    if (pair && pair->copies > 1) {
        --pair->copies;
    } else {
        ICopiesRemove(context, sourceSkill);
        IBitClear(&context->ownedSkills, sourceSkill);
    }
    const uint32_t removed[] = {sourceSkill, sourceCopy};
    FrameBroadcast(UI_MSG_SKILL_COPY_REMOVED, removed, nullptr);

    // The controlled character's bar: the copy becomes the target skill, and
    // the source's higher copies move down one.
    const AgentId agent = CharCliAgentGetControlled();
    // With no controlled character the agent is 0 and the bar step is skipped; the owned skills
    // have changed all the same.
    CharCliHotKeyState* const state = agent ? IStateFind(context, agent) : nullptr;
    if (state) {
        // If copy 1 of three is replaced, copy 0 stays, copy 1 turns into the target without
        // charge or recharge, and copy 2 becomes copy 1. The bar's numbers thus agree with the
        // lowered count.
        for (CharCliHotKey& hotKey : state->hotKey) {
            if (hotKey.skill != sourceSkill)
                continue;
            if (hotKey.copy == sourceCopy)
                hotKey = {0, 0, 0, targetSkill, 0};
            else if (hotKey.copy > sourceCopy)
                --hotKey.copy;
        }
        IPreloadSkill(targetSkill);
        IBroadcastAgent(UI_MSG_SKILL_BAR_CHANGED, agent);
    }
    return nullptr;
}

// Local bar edits --------------------------------------------------------------------------------

bool ICharCliSkillBarSetLocal(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    IAssertHotKey(hotKey);
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return false;
    state->hotKey[hotKey] = {0, 0, 0, skill, copy};
    // The bit belonged to the skill that was there before; the new one starts enabled.
    state->disabledMask &= ~(1u << hotKey);
    IBroadcastAgent(UI_MSG_SKILL_BAR_CHANGED, agent);
    return true;
}

bool ICharCliSkillBarLoadLocal(AgentId agent, uint32_t count, const uint32_t skills[]) {
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return false;
    memset(state->hotKey, 0, sizeof(state->hotKey));
    // Skills beyond the bar are ignored, and keys beyond the list stay empty from the clearing
    // above.
    const uint32_t n = count < CHAR_SKILL_HOTKEYS ? count : CHAR_SKILL_HOTKEYS;
    for (uint32_t k = 0; k < n; ++k) {
        // Each copy of a skill stands once: the same skill again is its next copy.
        uint32_t copy = 0;
        // Counts the earlier places with the same skill: for 5, 7, 5 the copies are 0, 0 and 1.
        for (uint32_t j = 0; j < k; ++j)
            copy += skills[j] == skills[k];
        state->hotKey[k].skill = skills[k];
        state->hotKey[k].copy = copy;
    }
    state->disabledMask = 0;
    IBroadcastAgent(UI_MSG_SKILL_BAR_CHANGED, agent);
    return true;
}

void ICharCliSkillBarSwapLocal(AgentId agent, uint32_t hotKey1, uint32_t hotKey2) {
    ASSERTMSG(hotKey1 < CHAR_SKILL_HOTKEYS, "hotKey1 < arrsize(hotKeyState->hotKey)");
    ASSERTMSG(hotKey2 < CHAR_SKILL_HOTKEYS, "hotKey2 < arrsize(hotKeyState->hotKey)");
    CharCliHotKeyState* const state = IStateFind(agent);
    if (!state)
        return;
    // The whole record moves, so charge and recharge stay with their skill.
    const CharCliHotKey first = state->hotKey[hotKey1];
    state->hotKey[hotKey1] = state->hotKey[hotKey2];
    state->hotKey[hotKey2] = first;
    // Both bits are read before either is cleared, then set crosswise: with only key 0 disabled, a
    // swap of keys 0 and 3 turns mask 1 into 8. The same key given twice ends as it began.
    const uint32_t bit1 = state->disabledMask >> hotKey1 & 1;
    const uint32_t bit2 = state->disabledMask >> hotKey2 & 1;
    state->disabledMask &= ~((1u << hotKey1) | (1u << hotKey2));
    state->disabledMask |= bit2 << hotKey1 | bit1 << hotKey2;
    IBroadcastAgent(UI_MSG_SKILL_BAR_CHANGED, agent);
}

// Lifetime ---------------------------------------------------------------------------------------

void ICharCliSkillRemoveAgent(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    const uint32_t index = IStateLowerBound(context, agent);
    // An agent without a bar is no error, so the call can be made for any agent that leaves.
    if (index >= context->hotKeyStates.Count() || context->hotKeyStates[index]->agent != agent)
        return;
    // The array holds plain pointers and frees nothing, so the state is deleted while its pointer
    // can still be read from there.
    delete context->hotKeyStates[index];
    context->hotKeyStates.RemoveAt(index);
}

void ICharCliSkillClear(CharCliContext* context) {
    // Works on the context it is given, not on the current one. The states must go before the
    // array is cleared, which would lose the only pointers to them.
    for (CharCliHotKeyState* const state : context->hotKeyStates)
        delete state;
    context->hotKeyStates.Clear();
    context->skillAdrenalineUpdateArray.Clear();
    context->skillBitsA.Clear();
    context->ownedSkills.Clear();
    context->skillCopies.Clear();
}
