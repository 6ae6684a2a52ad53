// Agent events and values: the server's running account of a fight. Each
// updates the agent's pools and state flags first and tells the agent's
// character object, then the agent view shows it, except while the server
// sets CHAR_CLIENT_FLAG_SYNTH, when the client only keeps the data.
//
// The agent value records grow to the largest agent named, below
// CHAR_AGENT_ID_LIMIT; a larger id is refused. So are the values the pools
// cannot take (a maximum of 0 or less, a fraction above 1 or not a number)
// and an equipment piece beyond the record's five.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"

#include "game/agentview/agentviewchar.h"

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include "base/rtl/core/memprim.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The event and value types the client reads; the others only reach the
// agent view.
enum : uint32_t {
    EVENT_APPEARANCE = 0,
    EVENT_ATTACK = 4,
    EVENT_REPORTED_VALUE = 10,
    EVENT_EQUIP_MODEL = 14,
    EVENT_EQUIP_COLOR = 15,
    EVENT_ACTION = 22,
    // Events 23 to 27 show nothing themselves. Each leaves its value in actionParams at type minus
    // 23, for the next event 22 or 28 to use.
    EVENT_PARAM_FIRST = 23,
    EVENT_PARAM_LAST = 27,
    EVENT_ACTION_MARKED = 28,
    EVENT_POOL_FULL = 32,
    EVENT_LEVEL = 36,
    EVENT_HERO_LEVEL = 37,
    EVENT_MAXIMUM = 41,
    EVENT_MAXIMUM_2 = 42,
    EVENT_ATTACK_B = 50,
    EVENT_FACE = 60,
    EVENT_CHAR_CREATE = 64,
    // Types above this skip IEventView. A type of 67 still grows the agent's record and is told to
    // the character object.
    EVENT_VIEW_LAST = 66,
};
enum : uint32_t {
    // Types 17 and 18 follow this one in the view, which receives the distance from 16 as 0, 1 or
    // 2.
    VALUE_DELTA = 16,
    VALUE_FRACTION_0 = 33,
    VALUE_FRACTION_2 = 34,
    VALUE_RATE_0 = 43,
    VALUE_RATE_2 = 44,
    VALUE_DELTA_MIN = 52,
    VALUE_DELTA_B = 55,
    VALUE_DELTA_MIN_B = 62,
};
// The pieces of the per-agent record that events 14 and 15 name.
constexpr uint32_t EQUIP_SOURCE_LIMIT = CHAR_EQUIP_PIECES;
// Event 28's flag on P23.
constexpr uint32_t ACTION_MARK = 0x10;
// Indexes into actionParams, named after the event that fills them: event 25 lands at 25 - 23 = 2,
// which is P25.
constexpr uint32_t P23 = 0;
constexpr uint32_t P24 = 1;
constexpr uint32_t P25 = 2;
constexpr uint32_t P26 = 3;
constexpr uint32_t P27 = 4;

// The agent's record, the array grown to hold it with fresh records.
CharCliAgentValues* IValuesGrow(CharCliContext* context, AgentId agent) {
    // Callers must have checked the limit already, since the id becomes the array's size and a
    // huge one would ask for a huge allocation.
    ASSERT(agent < CHAR_AGENT_ID_LIMIT);
    const uint32_t count = context->agentValues.Count();
    if (agent >= count) {
        context->agentValues.SetCount(agent + 1);
        // Initialises just the records added by this growth, so the earlier agents keep their
        // pools and flags. With 10 records and agent 12, the count becomes 13 and records 10, 11
        // and 12 are set up.
        for (uint32_t i = count; i <= agent; ++i) {
            CharCliAgentValues& record = context->agentValues[i];
            for (CharPool& pool : record.pool)
                CharPoolInit(&pool);
            record.flags = 0;
        }
    }
    // This points into the array. The callers here finish with it before they call the view or the
    // character object, so nothing can grow the array while it is in use.
    return &context->agentValues[agent];
}

// Gives null both for an agent the engine does not know and for one of another definition. The
// definition test is what makes the cast below valid, as the engine hands the object back as a
// plain void pointer.
CCharCliChar* IFindChar(AgentId agent) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!AgentGetInfo(agent, &agentDef, &object) || agentDef != KS_AGENTDEF_CHAR)
        return nullptr;
    return static_cast<CCharCliChar*>(object);
}

// Three event types change pools and the rest pass through. The value is signed here, and
// ICheckEvent has already refused a maximum of zero or less.
void IEventPools(CharCliAgentValues* record, uint32_t type, int32_t value) {
    const uint32_t now = AgentGetTime();
    // A dead agent's pools stay empty: a new maximum does not refill them.
    const bool keepMissing = !(record->flags & CHAR_STATUS_DEAD);
    switch (type) {
    case EVENT_POOL_FULL:
        // The event's value plays no part: pool 2 goes to its maximum and its rate to zero, so it
        // stays there until another message moves it.
        CharPoolSetFraction(&record->pool[2], now, 1.0f);
        CharPoolSetRate(&record->pool[2], now, 0.0f);
        break;
    case EVENT_MAXIMUM:
        // Pools 0 and 1 share one maximum, because pool 1 is a cap on pool 0 and the two values
        // are compared directly in IValuePools. Setting one alone would leave them on different
        // scales.
        CharPoolSetMaximum(&record->pool[0], now, (float)value, keepMissing);
        CharPoolSetMaximum(&record->pool[1], now, (float)value, keepMissing);
        break;
    case EVENT_MAXIMUM_2:
        CharPoolSetMaximum(&record->pool[2], now, (float)value, keepMissing);
        break;
    default:
        break;
    }
}

void IClearParams(CharCliContext* context) {
    memset(context->actionParams, 0, sizeof(context->actionParams));
}

// The pool is sorted by hero number, not by agent, so this has to scan it. The agent field is
// filled when a hero is activated and zeroed when it is deactivated; an agent with no match
// changes nothing.
void IHeroSetLevel(CharCliContext* context, AgentId agent, uint32_t level) {
    for (CharCliHeroData& data : context->heroPool) {
        if (data.agent == agent) {
            data.level = level;
            return;
        }
    }
}

// Maps an event type to its call on the agent view, and writes the per-agent record where later
// code needs the value. The caller has already range-checked agent and source. Action parameters
// persist in the context from one call to the next, so the order of events matters.
void IEventView(CharCliContext* context, uint32_t type, AgentId agent, AgentId source, uint32_t value) {
    uint32_t* const params = context->actionParams;
    switch (type) {
    case EVENT_APPEARANCE:
        // The record is written before the view is called, so anything that reads it back during
        // that call finds the new value.
        ICharCliAgentRecGrow(context, agent)->composite = value;
        AvCharApplyAppearance(agent, value);
        break;
    case 1:
        AvCharAction00(agent);
        break;
    case 2:
        AvCharAction01(agent);
        break;
    case 3:
        AvCharAction02(agent);
        break;
    case EVENT_ATTACK:
        AvCharAction03(agent, source, 0);
        break;
    case 6:
    case 7:
        // Types 6 and 7 share one call and differ in its last argument: 1 for 6, 0 for 7.
        AvCharEffect00(agent, value, type == 6 ? 1 : 0);
        break;
    case 9:
        AvCharEffect01(agent);
        break;
    case 11:
        AvCharAttachModel(agent, value);
        break;
    case 12:
        AvCharDetachModel(agent);
        break;
    case 13:
        AvCharAction15(agent);
        break;
    case EVENT_EQUIP_MODEL:
        // The source is no agent here but the index of the equipment piece. ICheckEvent has held
        // it below CHAR_EQUIP_PIECES, without which this would write past the record's array.
        ICharCliAgentRecGrow(context, agent)->equipModel[source] = value;
        AvCharApplyAppearance(agent, value);
        break;
    case EVENT_EQUIP_COLOR:
        ICharCliAgentRecGrow(context, agent)->equipColor[source] = value;
        AvCharApplyAppearance(agent, value);
        break;
    case 19:
        AvCharMarkDirty(agent);
        break;
    case 20:
        AvCharEffect09(agent, source, value);
        break;
    case 21:
        AvCharEffect09(agent, agent, value);
        break;
    case EVENT_ACTION:
        // The first nonzero parameter in the order P26, P27, P25 picks the call, and the others
        // are dropped. With P25 = 7 and P26 = 9 the view gets AvCharAction07 with 9. If all three
        // are zero, P24 and P23 go to the plain action.
        if (params[P26])
            AvCharAction07(agent, value, params[P26]);
        else if (params[P27])
            AvCharAction08(agent, value, params[P27]);
        else if (params[P25])
            AvCharAction06(agent, value, params[P25]);
        else
            AvCharAction05(agent, value, params[P24], params[P23]);
        // Without this the next action would inherit these parameters. They are not kept per
        // agent: they go with whichever action event comes next, so a parameter event has to
        // arrive directly before its action.
        IClearParams(context);
        break;
    case EVENT_ACTION_MARKED:
        // This form ignores P25, P26 and P27 and adds the mark to P23, so a P23 of 3 is sent as
        // 0x13. It consumes the parameters just as event 22 does.
        AvCharAction05(agent, value, params[P24], params[P23] | ACTION_MARK);
        IClearParams(context);
        break;
    case 29:
        AvCharAddGlow(agent, value);
        break;
    case 30:
        AvCharSetColorEffect(agent, value);
        break;
    case 31:
        AvCharSetTeamColorEffect(agent, value);
        break;
    case EVENT_POOL_FULL:
        // Repeats in the view what IEventPools did to pool 2. The view numbers its pools
        // differently: its 0 stands for pool 0 and its 1 for pool 2.
        AvCharEffect15(agent, 1, 0.0f);
        AvCharSetState(agent, 1, 1.0f);
        break;
    case 35:
        AvCharEffect19(agent, 0.4f);
        break;
    case EVENT_LEVEL:
        ICharCliAgentRecGrow(context, agent)->level = value;
        AvCharSetFlagA(agent, value);
        break;
    case EVENT_HERO_LEVEL:
        // A hero's level is held twice, in the agent's record and in the hero pool, and both must
        // change together.
        ICharCliAgentRecGrow(context, agent)->level = value;
        IHeroSetLevel(context, agent, value);
        AvCharEffect06(agent, value);
        break;
    case 38:
        AvCharEffect07(agent, source, value);
        break;
    case 39:
        AvCharAction13(agent, value);
        break;
    case EVENT_MAXIMUM:
        AvCharEffect14(agent, 0, value);
        break;
    case EVENT_MAXIMUM_2:
        AvCharEffect14(agent, 1, value);
        break;
    case 46:
        AvCharAction17(agent);
        break;
    case 47:
        AvCharAction18(agent);
        break;
    case 48: {
        // The payload lives on the stack, so a receiver that needs the values after the broadcast
        // has to copy them.
        const uint32_t payload[] = {agent, value};
        FrameBroadcast(UI_MSG_AGENT_EVENT, payload, nullptr);
        break;
    }
    case 49:
        AvCharAction19(agent);
        break;
    case EVENT_ATTACK_B:
        AvCharAction21(agent, source, value);
        break;
    case 54:
        AvCharEffect13(agent, 0, value);
        break;
    case 58:
        AvCharAction22(agent);
        break;
    case 59:
        AvCharAction23(agent);
        break;
    case EVENT_FACE:
        AvCharAction25(agent, source, value);
        break;
    case 65:
        AvCharSetSelectable(agent, value);
        break;
    case 66:
        AvCharSetValueB(agent, value);
        break;
    default:
        // The five parameter events are caught here by range, and the test keeps the index within
        // 0 to 4. Other types without a case fall through with no effect.
        if (type >= EVENT_PARAM_FIRST && type <= EVENT_PARAM_LAST)
            params[type - EVENT_PARAM_FIRST] = value;
        break;
    }
}

// Returns the text of the condition that failed, or null when the event may be applied. It runs
// before anything is changed, so a refused event leaves no trace in the pools or records.
const char* ICheckEvent(uint32_t type, AgentId agent, AgentId source, uint32_t value) {
    if (agent >= CHAR_AGENT_ID_LIMIT)
        return "agent < CHAR_AGENT_ID_LIMIT";
    // For these two types the source indexes an array, so 4 is the last value accepted. For other
    // types it names an agent and is not limited here.
    if ((type == EVENT_EQUIP_MODEL || type == EVENT_EQUIP_COLOR) && source >= EQUIP_SOURCE_LIMIT)
        return "sourceAgent < 5";
    // The value arrives unsigned, so it is compared as signed: 0xFFFFFFFF reads as -1 and is
    // refused instead of passing as a very large maximum.
    if ((type == EVENT_MAXIMUM || type == EVENT_MAXIMUM_2) && (int32_t)value <= 0)
        return "maximum > 0";
    return nullptr;
}

// The value times the pool's maximum: what the server's fractions mean.
float IOfMaximum(const CharPool& pool, float value) {
    // For example, 0.1 with a maximum of 480 gives 48. The result follows the maximum held at the
    // time of the call.
    return value * pool.maximum;
}

// Updates pools 0 and 2 from the server's fractions. Pool 1 is read here but not written; its
// value comes through IOnAgentPoolB. Types without a case, such as 17 and 53, leave the pools
// alone and are merely shown.
void IValuePools(CharCliAgentValues* record, uint32_t type, float value) {
    const uint32_t now = AgentGetTime();
    CharPool* const pool = record->pool;
    switch (type) {
    case VALUE_DELTA:
    case VALUE_DELTA_B:
        // A pool moves with time at its rate, so the change is applied to the value it has reached
        // now, not to the one last stored. The change itself is a fraction: -0.25 of a maximum of
        // 40 takes off 10.
        CharPoolApplyDelta(&pool[2], now, CharPoolGetValueAt(&pool[2], now), IOfMaximum(pool[2], value),
                           true);
        break;
    case VALUE_FRACTION_0:
        // Passed on as a fraction, unlike the deltas and rates, which are turned into points
        // first.
        CharPoolSetFraction(&pool[0], now, value);
        break;
    case VALUE_FRACTION_2:
        CharPoolSetFraction(&pool[2], now, value);
        break;
    case VALUE_RATE_0:
        CharPoolSetRate(&pool[0], now, IOfMaximum(pool[0], value));
        break;
    case VALUE_RATE_2:
        CharPoolSetRate(&pool[2], now, IOfMaximum(pool[2], value));
        break;
    case VALUE_DELTA_MIN:
    case VALUE_DELTA_MIN_B: {
        // The second pool caps the first: the loss counts from the lower.
        const float base = fminf(CharPoolGetValueAt(&pool[0], now), CharPoolGetValueAt(&pool[1], now));
        // With a maximum of 500, pool 0 at 300, pool 1 at 250 and a value of -0.1, the base is 250
        // and the change -50. Starting from 300 would leave the pool 50 too high.
        CharPoolApplyDelta(&pool[0], now, base, IOfMaximum(pool[0], value), true);
        break;
    }
    default:
        break;
    }
}

// The reported value goes with the first value type that shows it.
uint32_t ITakeReported(CharCliContext* context) {
    // Reading also clears it, so one report is shown once. After event 10 with 7, the next value
    // of type 16 takes 7 and a type 55 after that takes 0.
    const uint32_t reported = context->reportedValue;
    context->reportedValue = 0;
    return reported;
}

// Shows a value after the pools have taken it. It covers more types than IValuePools does, and
// passes the server's fraction on without scaling it by the maximum.
void IValueView(CharCliContext* context, uint32_t type, AgentId agent, AgentId source, float value) {
    switch (type) {
    case VALUE_DELTA:
    case 17:
    case 18:
        AvCharEffect02(agent, source, value, ITakeReported(context), type - VALUE_DELTA);
        break;
    case VALUE_FRACTION_0:
        AvCharSetState(agent, 0, value);
        break;
    case VALUE_FRACTION_2:
        AvCharSetState(agent, 1, value);
        break;
    case VALUE_RATE_0:
        AvCharEffect15(agent, 0, value);
        break;
    case VALUE_RATE_2:
        AvCharEffect15(agent, 1, value);
        break;
    case VALUE_DELTA_MIN:
    case 53:
        // No reported value is taken here. One that is pending stays for the next value of type
        // 16, 17, 18, 55 or 56.
        AvCharEffect11(agent, source, 0, value, 0, type == VALUE_DELTA_MIN ? 0 : 1);
        break;
    case VALUE_DELTA_B:
    case 56:
        AvCharEffect11(agent, source, 1, value, ITakeReported(context), type == VALUE_DELTA_B ? 0 : 1);
        break;
    case 61:
        AvCharAction24(agent, value);
        break;
    case VALUE_DELTA_MIN_B:
        AvCharEffect16(agent, 0, value);
        break;
    case 63:
        AvCharEffect19(agent, value);
        break;
    default:
        break;
    }
}

const char* ICheckValue(uint32_t type, AgentId agent, float value) {
    if (agent >= CHAR_AGENT_ID_LIMIT)
        return "agent < CHAR_AGENT_ID_LIMIT";
    // A fraction of exactly 1 is a full pool and passes. The finite test refuses NaN and both
    // infinities, which would otherwise stay in the pool and spoil every later sum. Deltas and
    // rates are not bounded here.
    if ((type == VALUE_FRACTION_0 || type == VALUE_FRACTION_2) && !(std::isfinite(value) && value <= 1.0f))
        return "fraction <= 1";
    return nullptr;
}

// Does the work for both flag messages, which differ in the view function passed as show. Returns
// the failed condition, or null once applied.
const char* IApplyFlags(AgentId agent, uint32_t flags, void (*show)(AgentId, uint32_t)) {
    if (agent >= CHAR_AGENT_ID_LIMIT)
        return "agent < CHAR_AGENT_ID_LIMIT";
    CharCliAgentValues* const record = IValuesGrow(ICharCliGetContext(), agent);
    // The message carries the whole set, so it replaces the old flags. A later message without
    // CHAR_STATUS_DEAD therefore ends that state, though it does not refill the pools.
    record->flags = flags;
    if (flags & CHAR_STATUS_DEAD) {
        const uint32_t now = AgentGetTime();
        // The rate has to go to zero along with the value, or a pool that was regenerating would
        // climb from empty again.
        for (const uint32_t index : {2u, 0u, 1u}) {
            CharPoolSetFraction(&record->pool[index], now, 0.0f);
            CharPoolSetRate(&record->pool[index], now, 0.0f);
        }
    }
    // The view learns the flags even of a synthetic agent.
    show(agent, flags);
    // Here the character object hears after the view, the reverse of the event and value paths.
    if (CCharCliChar* const object = IFindChar(agent))
        object->SetStateFlags(flags);
    return nullptr;
}

// Serves two messages, told apart by the id in the first word of the record. The short form has no
// source and passes 0, which the turning code takes as nobody to face and the equipment events as
// piece 0.
bool IOnAgentEvent(const void* message, void*) {
    const uint32_t id = *static_cast<const uint32_t*>(message);
    if (id == CHAR_MSG_AGENT_EVENT) {
        const CharMsgAgentEvent& r = MsgRecord<CharMsgAgentEvent>(message, CHAR_MSG_AGENT_EVENT);
        return MsgHandlerResult(message, ICharCliAgentEventApply(r.type, r.agent, 0, r.value));
    }
    const CharMsgAgentEventFrom& r = MsgRecord<CharMsgAgentEventFrom>(message, CHAR_MSG_AGENT_EVENT_FROM);
    return MsgHandlerResult(message, ICharCliAgentEventApply(r.type, r.agent, r.source, r.value));
}

// The value travels as the raw bits of a float in an integer field, so it is reinterpreted, not
// converted. The bits 0x3F800000 mean 1.0; a conversion would yield 1065353216.
bool IOnAgentValue(const void* message, void*) {
    const uint32_t id = *static_cast<const uint32_t*>(message);
    if (id == CHAR_MSG_AGENT_VALUE) {
        const CharMsgAgentEvent& r = MsgRecord<CharMsgAgentEvent>(message, CHAR_MSG_AGENT_VALUE);
        return MsgHandlerResult(message,
                                ICharCliAgentValueApply(r.type, r.agent, 0, std::bit_cast<float>(r.value)));
    }
    const CharMsgAgentEventFrom& r = MsgRecord<CharMsgAgentEventFrom>(message, CHAR_MSG_AGENT_VALUE_FROM);
    return MsgHandlerResult(
        message, ICharCliAgentValueApply(r.type, r.agent, r.source, std::bit_cast<float>(r.value)));
}

bool IOnAgentPoolB(const void* message, void*) {
    const CharMsgAgentPoolB& r = MsgRecord<CharMsgAgentPoolB>(message, CHAR_MSG_AGENT_POOL_B);
    if (r.agent >= CHAR_AGENT_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "agent < CHAR_AGENT_ID_LIMIT");
    CharPool* const pool = &IValuesGrow(ICharCliGetContext(), r.agent)->pool[1];
    const uint32_t now = AgentGetTime();
    const float value = std::bit_cast<float>(r.value);
    const float rate = std::bit_cast<float>(r.rate);
    // Both numbers are fractions of the pool's maximum as it stands now, so a new maximum has to
    // be applied before this message to count in it. The view below gets the unscaled fractions.
    CharPoolSetValue(pool, now, IOfMaximum(*pool, value));
    CharPoolSetRate(pool, now, IOfMaximum(*pool, rate));
    AvCharEffect12(r.agent, 0, value, rate);
    return true;
}

bool IOnAgentFlags(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_AGENT_FLAGS);
    return MsgHandlerResult(message, IApplyFlags(r.agent, r.value, AvCharEffect17));
}

bool IOnAgentFlagsB(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_AGENT_FLAGS_B);
    return MsgHandlerResult(message, IApplyFlags(r.agent, r.value, AvCharEffect18));
}

constexpr MsgField U32 = MSG_FIELD_U32;
constexpr MsgField I32 = MSG_FIELD_INT32;
// Each template lists the message id and then its fields in wire order. The floats are declared as
// plain 32-bit integers, which is why the handlers recover them with bit_cast.
const MsgField kAgentPoolB[] = {CHAR_MSG_AGENT_POOL_B, U32, I32, I32};
const MsgField kAgentEvent[] = {CHAR_MSG_AGENT_EVENT, I32, U32, I32};
const MsgField kAgentEventFrom[] = {CHAR_MSG_AGENT_EVENT_FROM, I32, U32, U32, I32};
const MsgField kAgentValue[] = {CHAR_MSG_AGENT_VALUE, I32, U32, I32};
const MsgField kAgentValueFrom[] = {CHAR_MSG_AGENT_VALUE_FROM, I32, U32, U32, I32};
const MsgField kAgentFlags[] = {CHAR_MSG_AGENT_FLAGS, U32, I32};
const MsgField kAgentFlagsB[] = {CHAR_MSG_AGENT_FLAGS_B, U32, I32};

const MsgRecvEntry kRecv[] = {
    MsgRecv(kAgentPoolB, IOnAgentPoolB),     MsgRecv(kAgentEvent, IOnAgentEvent),
    MsgRecv(kAgentEventFrom, IOnAgentEvent), MsgRecv(kAgentValue, IOnAgentValue),
    MsgRecv(kAgentValueFrom, IOnAgentValue), MsgRecv(kAgentFlags, IOnAgentFlags),
    MsgRecv(kAgentFlagsB, IOnAgentFlagsB),
};
// Stops the build when the table and the constant disagree, so a message added to one must be
// added to the other.
static_assert(arrsize(kRecv) == CHAR_RECV_EVENT_MSGS, "one handler for every agent event message");

// Registers the table during static initialisation; the variable exists for that side effect
// alone. It has to stay below kRecv, since within one source file such objects are initialised
// from top to bottom.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

// Applies one event in a fixed order: check, pools, character object, context, view. Returns null
// when done or the text of the refusal. A type that nothing handles is still accepted, and its
// agent gets a record.
const char* ICharCliAgentEventApply(uint32_t type, AgentId agent, AgentId source, uint32_t value) {
    if (const char* const refusal = ICheckEvent(type, agent, source, value))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    IEventPools(IValuesGrow(context, agent), type, (int32_t)value);
    CCharCliChar* const object = IFindChar(agent);
    if (object)
        object->OnAgentEvent(type, source, value);
    // The turn needs a character object and a nonzero source. It comes before the
    // CHAR_CLIENT_FLAG_SYNTH test, so it happens in that mode too.
    if ((type == EVENT_ATTACK || type == EVENT_ATTACK_B || type == EVENT_FACE) && object && source)
        CharCliTurnToFace(object, source);
    if (type == EVENT_REPORTED_VALUE)
        context->reportedValue = value;
    // It is the agent id that is kept, not the event's value, and CharCliGetCharCreateValue hands
    // it out.
    if (type == EVENT_CHAR_CREATE)
        context->charCreateValue = agent;
    // All of IEventView is skipped in that mode, including the collecting of action parameters.
    if ((context->clientFlags & CHAR_CLIENT_FLAG_SYNTH) || type > EVENT_VIEW_LAST)
        return nullptr;
    IEventView(context, type, agent, source, value);
    return nullptr;
}

const char* ICharCliAgentValueApply(uint32_t type, AgentId agent, AgentId source, float value) {
    if (const char* const refusal = ICheckValue(type, agent, value))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    IValuePools(IValuesGrow(context, agent), type, value);
    if (CCharCliChar* const object = IFindChar(agent))
        object->OnAgentValue(type, value);
    // A pending reported value is not consumed on this path, since IValueView is what takes it.
    if (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)
        return nullptr;
    IValueView(context, type, agent, source, value);
    return nullptr;
}

// Besides the records this drops what waits for a later message. A leftover action parameter or
// reported value would otherwise attach itself to the first event after the clear.
void ICharCliAgentValuesClear(CharCliContext* context) {
    context->agentValues.Clear();
    IClearParams(context);
    context->reportedValue = 0;
    context->charCreateValue = 0;
}

void CharCliTurnToFace(CCharCliChar* object, AgentId target) {
    ASSERT(object);
    if (!AgentIsValid(target) || (object->m_flags & CCharCliChar::FLAG_NEVER_TURN))
        return;
    AgentPoint own;
    AgentPoint other;
    AgentGetPosition(&own, object->m_agent);
    AgentGetPosition(&other, target);
    // Two agents on one spot have no direction between them. atan2f(0, 0) returns 0, which would
    // swing the character towards the positive x axis.
    if (own.position == other.position)
        return;
    // The angle runs from the character to the target, in radians from the positive x axis. From
    // (10, 10) to (10, 30) it is atan2f(20, 0), about 1.571.
    const float angle = atan2f(other.position.y - own.position.y, other.position.x - own.position.x);
    AgentRotate(object->m_agent, angle, CHAR_TURN_RATE, 0);
}

AgentId CharCliGetCharCreateValue() {
    return ICharCliGetContext()->charCreateValue;
}

// Copies the pool as last stored; use CharPoolGetValueAt for its value at a given time. Unlike the
// message handlers this does not grow the array. An agent below the count that was never reported
// still returns true, with a freshly initialised pool.
bool CharCliAgentGetPool(AgentId agent, uint32_t index, CharPool* out) {
    ASSERT(index < CHAR_AGENT_POOLS);
    ASSERT(out);
    const CharCliContext* const context = ICharCliGetContext();
    if (agent >= context->agentValues.Count())
        return false;
    *out = context->agentValues[agent].pool[index];
    return true;
}

// A result of 0 can mean an agent without a record as well as one with no flags set.
uint32_t CharCliAgentGetStateFlags(AgentId agent) {
    const CharCliContext* const context = ICharCliGetContext();
    return agent < context->agentValues.Count() ? context->agentValues[agent].flags : 0;
}
