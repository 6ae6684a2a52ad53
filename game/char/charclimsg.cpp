// The character client's side of the game channel: its receive descriptors,
// the registration of both tables, and the thunks that hand each decoded
// record to its handler.
//
// Server values. A handler checks every value that would break what the
// client holds (an id beyond its limit) before it changes anything, and
// refuses the message: the connection closes and the mission client offers to
// reconnect. A handler that merely has nothing to do returns true.
#include "game/char/charclimsg.h"
#include "game/char/charcliint.h"

#include "game/agentview/agentview.h"

#include "engine/frame/frtree.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

namespace {

void IQuestRemove(CharCliContext* context, uint32_t quest) {
    if (context->activeQuest == quest)
        context->activeQuest = 0;
    // Frames that show the quest log drop the quest whether or not we held it.
    const uint32_t payload[] = {quest};
    FrameBroadcast(UI_MSG_QUEST_REMOVED, payload, nullptr);
}

bool IOnQuestDone(const void* message, void*) {
    const CharMsgValue& record = MsgRecord<CharMsgValue>(message, CHAR_MSG_QUEST_DONE);
    if (record.value >= CHAR_QUEST_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "quest < CHAR_QUEST_ID_LIMIT");
    CharCliContext* const context = ICharCliGetContext();
    context->questDoneBits.SetBit(record.value);
    IQuestRemove(context, record.value);
    return true;
}

bool IOnQuestDoneBits(const void* message, void*) {
    const CharMsgQuestDoneBits& record = MsgRecord<CharMsgQuestDoneBits>(message, CHAR_MSG_QUEST_DONE_BITS);
    ASSERT(record.count <= CHAR_QUEST_DONE_WORDS_MAX); // the decoder holds the count to its maximum
    // The bit array trims the trailing zero words.
    ICharCliGetContext()->questDoneBits.SetData(record.words, record.count * sizeof(uint32_t));
    return true;
}

bool IOnClientFlags(const void* message, void*) {
    ICharCliGetContext()->clientFlags = MsgRecord<CharMsgValue>(message, CHAR_MSG_CLIENT_FLAGS).value;
    return true;
}

bool IOnControlledEffect(const void* message, void*) {
    const CharMsgControlledEffect& record =
        MsgRecord<CharMsgControlledEffect>(message, CHAR_MSG_CONTROLLED_EFFECT);
    // Meant for the controlled character alone: for any other agent, or with
    // none controlled, there is nothing to show.
    const AgentId controlled = CharCliAgentGetControlled();
    if (controlled && record.agent == controlled)
        AvCharEffect03(record.target, record.value);
    return true;
}

bool IOnReportedValueA(const void* message, void*) {
    ICharCliGetContext()->reportedValueA = MsgRecord<CharMsgValue>(message, CHAR_MSG_REPORTED_VALUE_A).value;
    return true;
}

bool IOnReportedValueB(const void* message, void*) {
    ICharCliGetContext()->reportedValueB = MsgRecord<CharMsgValue>(message, CHAR_MSG_REPORTED_VALUE_B).value;
    return true;
}

bool IOnControlledName(const void* message, void*) {
    const CharMsgControlledName& record = MsgRecord<CharMsgControlledName>(message, CHAR_MSG_CONTROLLED_NAME);
    CharCliContext* const context = ICharCliGetContext();
    MemFree(context->controlledName);
    // The decoder leaves the text terminated inside its declared characters.
    const size_t bytes = (StrLen(record.name) + 1) * sizeof(char16_t);
    context->controlledName = static_cast<char16_t*>(MemDup(record.name, bytes, 0, __FILE__, __LINE__));
    return true;
}

// Attributes, professions, morale, observer and links ------------------------------------------

bool IResult(const void* message, const char* refusal) {
    if (refusal)
        MSG_HANDLER_REFUSE(message, refusal);
    return true;
}

bool IOnAttribAnswer(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_ATTRIB_ANSWER);
    return IResult(message, ICharCliAttribApplyAnswer(r.agent, r.value));
}

bool IOnAttribCreate(const void* message, void*) {
    const CharMsgAttribCreate& r = MsgRecord<CharMsgAttribCreate>(message, CHAR_MSG_ATTRIB_CREATE);
    return IResult(message, ICharCliAttribApplyCreate(r.agent, r.pointsAvail, r.pointsTotal));
}

bool IOnAttribPoints(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_ATTRIB_POINTS);
    return IResult(message, ICharCliAttribApplyPoints(r.agent, r.value));
}

bool IOnAttribPointsTotal(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_ATTRIB_POINTS_TOTAL);
    return IResult(message, ICharCliAttribApplyPointsTotal(r.agent, r.value));
}

bool IOnAttribAll(const void* message, void*) {
    const CharMsgAttribAll& r = MsgRecord<CharMsgAttribAll>(message, CHAR_MSG_ATTRIB_ALL);
    ASSERT(r.count <= CHAR_ATTRIB_ALL_WORDS); // the decoder holds the count to its maximum
    const uint32_t n = r.count / 3;
    return IResult(message, ICharCliAttribApplyAll(r.agent, n, r.words, r.words + n, r.words + 2 * n));
}

bool IOnAttribOne(const void* message, void*) {
    const CharMsgAttribOne& r = MsgRecord<CharMsgAttribOne>(message, CHAR_MSG_ATTRIB_ONE);
    return IResult(message, ICharCliAttribApplyOne(r.agent, r.attribute, r.base, r.value));
}

bool IOnMorale(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_MORALE);
    return IResult(message, ICharCliMoraleApply(r.agent, (int32_t)r.value));
}

bool IOnObserveAgent(const void* message, void*) {
    const CharMsgObserve& r = MsgRecord<CharMsgObserve>(message, CHAR_MSG_OBSERVE_AGENT);
    return IResult(message, ICharCliObserverApplyAgent(r.focus, r.flag != 0));
}

bool IOnObserveMarker(const void* message, void*) {
    const CharMsgObserve& r = MsgRecord<CharMsgObserve>(message, CHAR_MSG_OBSERVE_MARKER);
    return IResult(message, ICharCliObserverApplyMarker(r.focus));
}

bool IOnPlayerLinkValue(const void* message, void*) {
    const CharMsgPlayerPair& r = MsgRecord<CharMsgPlayerPair>(message, CHAR_MSG_PLAYER_LINK_VALUE);
    return IResult(message, ICharCliPlayerApplyLinkValue(r.player, r.value));
}

bool IOnPlayerLink(const void* message, void*) {
    const CharMsgPlayerPair& r = MsgRecord<CharMsgPlayerPair>(message, CHAR_MSG_PLAYER_LINK);
    return IResult(message, ICharCliPlayerApplyLink(r.player, r.value));
}

bool IOnProfessionBits(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_PROFESSION_BITS);
    return IResult(message, ICharCliProfessionApplyBits(r.agent, r.value));
}

bool IOnProfessions(const void* message, void*) {
    const CharMsgProfessions& r = MsgRecord<CharMsgProfessions>(message, CHAR_MSG_PROFESSIONS);
    if (const char* const refusal = ICharCliProfessionApplySet(r.agent, r.primary, r.secondary, r.flag))
        MSG_HANDLER_REFUSE(message, refusal);
    // The attributes the interface shows follow the professions.
    ICharCliAttribOnProfessions(r.agent);
    return true;
}

const MsgField kAttribAnswer[] = {CHAR_MSG_ATTRIB_ANSWER, MSG_FIELD_U32, MSG_FIELD_INT32};
const MsgField kAttribCreate[] = {CHAR_MSG_ATTRIB_CREATE, MSG_FIELD_U32, MSG_FIELD_INT8, MSG_FIELD_INT8};
const MsgField kAttribPoints[] = {CHAR_MSG_ATTRIB_POINTS, MSG_FIELD_U32, MSG_FIELD_INT8};
const MsgField kAttribPointsTotal[] = {CHAR_MSG_ATTRIB_POINTS_TOTAL, MSG_FIELD_U32, MSG_FIELD_INT8};
const MsgField kAttribAll[] = {CHAR_MSG_ATTRIB_ALL, MSG_FIELD_U32, MsgFieldCount16(CHAR_ATTRIB_ALL_WORDS),
                               MsgFieldArray(2, CHAR_ATTRIB_ALL_WORDS)};
const MsgField kAttribOne[] = {CHAR_MSG_ATTRIB_ONE, MSG_FIELD_U32, MSG_FIELD_INT8, MSG_FIELD_INT8,
                               MSG_FIELD_INT8};
const MsgField kMorale[] = {CHAR_MSG_MORALE, MSG_FIELD_U32, MSG_FIELD_INT32};
const MsgField kObserveAgent[] = {CHAR_MSG_OBSERVE_AGENT, MSG_FIELD_U32, MSG_FIELD_INT8};
const MsgField kObserveMarker[] = {CHAR_MSG_OBSERVE_MARKER, MSG_FIELD_INT32, MSG_FIELD_INT8};
const MsgField kPlayerLinkValue[] = {CHAR_MSG_PLAYER_LINK_VALUE, MSG_FIELD_INT16, MSG_FIELD_INT8};
const MsgField kPlayerLink[] = {CHAR_MSG_PLAYER_LINK, MSG_FIELD_INT16, MSG_FIELD_INT16};
const MsgField kProfessionBits[] = {CHAR_MSG_PROFESSION_BITS, MSG_FIELD_U32, MSG_FIELD_INT32};
const MsgField kProfessions[] = {CHAR_MSG_PROFESSIONS, MSG_FIELD_U32, MSG_FIELD_INT8, MSG_FIELD_INT8,
                                 MSG_FIELD_INT8};

const MsgField kQuestDone[] = {CHAR_MSG_QUEST_DONE, MSG_FIELD_INT32};
const MsgField kQuestDoneBits[] = {CHAR_MSG_QUEST_DONE_BITS, MsgFieldCount16(CHAR_QUEST_DONE_WORDS_MAX),
                                   MsgFieldArray(2, CHAR_QUEST_DONE_WORDS_MAX)};
const MsgField kClientFlags[] = {CHAR_MSG_CLIENT_FLAGS, MSG_FIELD_INT32};
const MsgField kControlledEffect[] = {CHAR_MSG_CONTROLLED_EFFECT, MSG_FIELD_U32, MSG_FIELD_U32,
                                      MSG_FIELD_INT32};
const MsgField kReportedValueA[] = {CHAR_MSG_REPORTED_VALUE_A, MSG_FIELD_INT32};
const MsgField kReportedValueB[] = {CHAR_MSG_REPORTED_VALUE_B, MSG_FIELD_INT32};
const MsgField kControlledName[] = {CHAR_MSG_CONTROLLED_NAME, MsgFieldWstr(CHAR_CONTROLLED_NAME_CHARS)};

template <size_t N>
constexpr MsgRecvEntry IRecv(const MsgField (&desc)[N], MsgHandler handler) {
    return {desc, (uint32_t)N, handler};
}

const MsgRecvEntry kRecv[] = {
    IRecv(kQuestDone, IOnQuestDone),
    IRecv(kQuestDoneBits, IOnQuestDoneBits),
    IRecv(kClientFlags, IOnClientFlags),
    IRecv(kControlledEffect, IOnControlledEffect),
    IRecv(kReportedValueA, IOnReportedValueA),
    IRecv(kReportedValueB, IOnReportedValueB),
    IRecv(kControlledName, IOnControlledName),
    IRecv(kAttribAnswer, IOnAttribAnswer),
    IRecv(kAttribCreate, IOnAttribCreate),
    IRecv(kAttribPoints, IOnAttribPoints),
    IRecv(kAttribPointsTotal, IOnAttribPointsTotal),
    IRecv(kAttribAll, IOnAttribAll),
    IRecv(kAttribOne, IOnAttribOne),
    IRecv(kMorale, IOnMorale),
    IRecv(kObserveAgent, IOnObserveAgent),
    IRecv(kObserveMarker, IOnObserveMarker),
    IRecv(kPlayerLinkValue, IOnPlayerLinkValue),
    IRecv(kPlayerLink, IOnPlayerLink),
    IRecv(kProfessionBits, IOnProfessionBits),
    IRecv(kProfessions, IOnProfessions),
};
static_assert(arrsize(kRecv) == CHAR_RECV_MSGS, "one handler for every server message");

[[maybe_unused]] const bool s_tablesRegistered = [] {
    uint32_t sendCount = 0;
    const MsgSendEntry* const send = ICharCliGetSendTable(&sendCount);
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, send, sendCount, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

uint32_t CharCliGetClientFlags() {
    return ICharCliGetContext()->clientFlags;
}

bool CharCliIsQuestDone(uint32_t quest) {
    return ICharCliGetContext()->questDoneBits.BitTest(quest);
}

uint32_t CharCliGetQuestDoneWordCount() {
    return ICharCliGetContext()->questDoneBits.WordCount();
}

uint32_t CharCliQuestGetActive() {
    return ICharCliGetContext()->activeQuest;
}

uint32_t CharCliGetReportedValueA() {
    return ICharCliGetContext()->reportedValueA;
}

uint32_t CharCliGetReportedValueB() {
    return ICharCliGetContext()->reportedValueB;
}

const char16_t* CharCliGetControlledName() {
    return ICharCliGetContext()->controlledName;
}
