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

#include <bit>
#include <cstring>

namespace {

// Turns decoded game channel records into changes of the character client's state. Each field
// table begins with a message id and is paired in kRecv with a handler, which views the raw memory
// as the matching record type. Simple values go straight into the shared context, where the
// getters at the end read them back; the rest goes to an ICharCli...Apply function, whose result
// decides whether the message is accepted or refused. A static initialiser registers kRecv
// together with the send table, so the tables and handlers must be defined above it.
bool IOnClientFlags(const void* message, void*) {
    // The whole word is replaced, not merged: with 5 stored, a message carrying 1 leaves 1, and a
    // message carrying 0 clears every flag.
    ICharCliGetContext()->clientFlags = MsgRecord<CharMsgValue>(message, CHAR_MSG_CLIENT_FLAGS).value;
    return true;
}

// Compares the record's agent with the controlled one at the moment the message is handled. The
// record isn't kept, so an effect that arrives before its agent becomes controlled is dropped, not
// shown later.
bool IOnControlledEffect(const void* message, void*) {
    const CharMsgControlledEffect& record =
        MsgRecord<CharMsgControlledEffect>(message, CHAR_MSG_CONTROLLED_EFFECT);
    // Meant for the controlled character alone: for any other agent, or with
    // none controlled, there is nothing to show.
    const AgentId controlled = CharCliAgentGetControlled();
    // An id of 0 stands for no controlled agent. Without the first test, a record whose agent is 0
    // would match while nothing is controlled, and the effect would be shown.
    if (controlled && record.agent == controlled)
        AvCharEffect03(record.target, record.value);
    return true;
}

// No range check is needed, because the number is only stored here and indexes nothing.
// CharCliGetReportedValueA hands out the last one received.
bool IOnReportedValueA(const void* message, void*) {
    ICharCliGetContext()->reportedValueA = MsgRecord<CharMsgValue>(message, CHAR_MSG_REPORTED_VALUE_A).value;
    return true;
}

// Has its own message and its own context field, so A and B change independently and a reader can
// see a new B beside an old A.
bool IOnReportedValueB(const void* message, void*) {
    ICharCliGetContext()->reportedValueB = MsgRecord<CharMsgValue>(message, CHAR_MSG_REPORTED_VALUE_B).value;
    return true;
}

// The context owns its copy of the name. Each message frees the previous copy and allocates a new
// one, even when the text is unchanged, so the pointer differs in meaning from one message to the
// next.
bool IOnControlledName(const void* message, void*) {
    const CharMsgControlledName& record = MsgRecord<CharMsgControlledName>(message, CHAR_MSG_CONTROLLED_NAME);
    CharCliContext* const context = ICharCliGetContext();
    // From here until the new copy is assigned, the context still holds the freed pointer. Nothing
    // that reads controlledName may be called in between.
    MemFree(context->controlledName);
    // The decoder leaves the text terminated inside its declared characters.
    const size_t bytes = (StrLen(record.name) + 1) * sizeof(char16_t);
    // The byte count includes the terminator: a name of 5 characters gives (5 + 1) * 2 = 12 bytes.
    // An empty name still gets an allocation of 2 bytes. A copy is made because the context keeps
    // the name after this handler has returned.
    context->controlledName = static_cast<char16_t*>(MemDup(record.name, bytes, 0, __FILE__, __LINE__));
    return true;
}

// Attributes, professions, morale, observer and links ------------------------------------------

bool IOnAttribAnswer(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_ATTRIB_ANSWER);
    // The usual shape of a handler here: the Apply function does the checking and the change, and
    // MsgHandlerResult turns its answer into the handler's return value. The message is passed
    // along as well, so a refusal can be tied to the record that caused it.
    return MsgHandlerResult(message, ICharCliAttribApplyAnswer(r.agent, r.value));
}

bool IOnAttribCreate(const void* message, void*) {
    const CharMsgAttribCreate& r = MsgRecord<CharMsgAttribCreate>(message, CHAR_MSG_ATTRIB_CREATE);
    return MsgHandlerResult(message, ICharCliAttribApplyCreate(r.agent, r.pointsAvail, r.pointsTotal));
}

// Shares CharMsgAgentValue with the attribute answer, although its table declares the value as
// INT8 and the answer's as INT32. The one record type works for both only if a narrow field fills
// the same slot as a wide one.
bool IOnAttribPoints(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_ATTRIB_POINTS);
    return MsgHandlerResult(message, ICharCliAttribApplyPoints(r.agent, r.value));
}

bool IOnAttribPointsTotal(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_ATTRIB_POINTS_TOTAL);
    return MsgHandlerResult(message, ICharCliAttribApplyPointsTotal(r.agent, r.value));
}

bool IOnAttribAll(const void* message, void*) {
    const CharMsgAttribAll& r = MsgRecord<CharMsgAttribAll>(message, CHAR_MSG_ATTRIB_ALL);
    // The slices handed on below are bounded by this count alone, so it must hold before the words
    // are divided up.
    ASSERT(r.count <= CHAR_ATTRIB_ALL_WORDS); // the decoder holds the count to its maximum
    // The words are three runs of equal length laid end to end, so a third of the count is the
    // length of each. With a count of 48, n is 16 and the runs start at words 0, 16 and 32. With a
    // count of 0, n is 0 and the three pointers are equal, with nothing to read.
    const uint32_t n = r.count / 3;
    return MsgHandlerResult(message,
                            ICharCliAttribApplyAll(r.agent, n, r.words, r.words + n, r.words + 2 * n));
}

bool IOnAttribOne(const void* message, void*) {
    const CharMsgAttribOne& r = MsgRecord<CharMsgAttribOne>(message, CHAR_MSG_ATTRIB_ONE);
    // The single attribute form of the message above: one attribute index with its two numbers, in
    // place of three parallel runs.
    return MsgHandlerResult(message, ICharCliAttribApplyOne(r.agent, r.attribute, r.base, r.value));
}

bool IOnMorale(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_MORALE);
    // The record holds the value unsigned, while morale can fall below zero. The cast reads the
    // same bits as signed: 0xFFFFFFF6 becomes -10.
    return MsgHandlerResult(message, ICharCliMoraleApply(r.agent, (int32_t)r.value));
}

bool IOnObserveAgent(const void* message, void*) {
    const CharMsgObserve& r = MsgRecord<CharMsgObserve>(message, CHAR_MSG_OBSERVE_AGENT);
    // The flag is reduced to a bool here, so any nonzero value counts as set.
    return MsgHandlerResult(message, ICharCliObserverApplyAgent(r.focus, r.flag != 0));
}

bool IOnObserveMarker(const void* message, void*) {
    const CharMsgObserve& r = MsgRecord<CharMsgObserve>(message, CHAR_MSG_OBSERVE_MARKER);
    // Uses the same record type as the agent form, but the flag goes no further: it is decoded
    // because the table declares it, and the Apply function gets only the focus.
    return MsgHandlerResult(message, ICharCliObserverApplyMarker(r.focus));
}

bool IOnPlayerLinkValue(const void* message, void*) {
    const CharMsgPlayerPair& r = MsgRecord<CharMsgPlayerPair>(message, CHAR_MSG_PLAYER_LINK_VALUE);
    // The record is a plain pair whose second number depends on the message: an INT8 value in this
    // table, an INT16 in the link message below.
    return MsgHandlerResult(message, ICharCliPlayerApplyLinkValue(r.player, r.value));
}

bool IOnPlayerLink(const void* message, void*) {
    const CharMsgPlayerPair& r = MsgRecord<CharMsgPlayerPair>(message, CHAR_MSG_PLAYER_LINK);
    return MsgHandlerResult(message, ICharCliPlayerApplyLink(r.player, r.value));
}

bool IOnProfessionBits(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_PROFESSION_BITS);
    return MsgHandlerResult(message, ICharCliProfessionApplyBits(r.agent, r.value));
}

bool IOnProfessions(const void* message, void*) {
    const CharMsgProfessions& r = MsgRecord<CharMsgProfessions>(message, CHAR_MSG_PROFESSIONS);
    // The professions must be accepted before the attributes are brought in line with them. A
    // refusal has to leave before that second step, or the attributes would be refreshed for a
    // change that was never made. This is why the handler tests the refusal itself and doesn't end
    // in MsgHandlerResult.
    if (const char* const refusal = ICharCliProfessionApplySet(r.agent, r.primary, r.secondary, r.flag))
        MSG_HANDLER_REFUSE(message, refusal);
    // The attributes the interface shows follow the professions.
    ICharCliAttribOnProfessions(r.agent);
    return true;
}

// Skills, buffs, heroes, pets and scores ----------------------------------------------------------

bool IOnBuffSourceAdd(const void* message, void*) {
    // The two agents are named only first and second, because the source and target messages share
    // this record. Both handlers pass them in the same order, and the Apply function gives each
    // its role.
    const CharMsgBuffAdd& r = MsgRecord<CharMsgBuffAdd>(message, CHAR_MSG_BUFF_SOURCE_ADD);
    return MsgHandlerResult(message,
                            ICharCliBuffApplySourceAdd(r.first, r.second, r.skill, r.value, r.buffId));
}

bool IOnBuffSourceRemove(const void* message, void*) {
    // The value is handed to the remove function unchanged, as in the target's remove message. The
    // record type is the general agent and value pair, not one made for buffs.
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_BUFF_SOURCE_REMOVE);
    return MsgHandlerResult(message, ICharCliBuffApplySourceRemove(r.agent, r.value));
}

bool IOnBuffTargetAdd(const void* message, void*) {
    const CharMsgBuffAdd& r = MsgRecord<CharMsgBuffAdd>(message, CHAR_MSG_BUFF_TARGET_ADD);
    return MsgHandlerResult(message,
                            ICharCliBuffApplyTargetAdd(r.first, r.second, r.skill, r.value, r.buffId));
}

bool IOnBuffTargetAddTimed(const void* message, void*) {
    const CharMsgBuffAddTimed& r = MsgRecord<CharMsgBuffAddTimed>(message, CHAR_MSG_BUFF_TARGET_ADD_TIMED);
    // The duration travels as the raw bits of a float in a 32-bit integer field. bit_cast recovers
    // the number, so 0x40A00000 becomes 5.0; an ordinary conversion would give a number above one
    // billion.
    return MsgHandlerResult(message, ICharCliBuffApplyTargetAddTimed(r.agent, r.skill, r.value, r.buffId,
                                                                     std::bit_cast<float>(r.duration)));
}

bool IOnBuffTargetExtend(const void* message, void*) {
    // Carries no skill, unlike the messages that add a buff, so the buff has to be found from the
    // agent, the value and the buff id. The duration is again the raw bits of a float.
    const CharMsgBuffExtend& r = MsgRecord<CharMsgBuffExtend>(message, CHAR_MSG_BUFF_TARGET_EXTEND);
    return MsgHandlerResult(
        message, ICharCliBuffApplyTargetExtend(r.agent, r.value, r.buffId, std::bit_cast<float>(r.duration)));
}

bool IOnBuffTargetRemove(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_BUFF_TARGET_REMOVE);
    return MsgHandlerResult(message, ICharCliBuffApplyTargetRemove(r.agent, r.value));
}

bool IOnAgentAiMode(const void* message, void*) {
    // Agent messages such as this one are handled by the hero functions, so the id is an agent's
    // here, not the hero number used by the hero messages further down.
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_AGENT_AI_MODE);
    return MsgHandlerResult(message, ICharCliHeroApplyAiMode(r.agent, r.value));
}

bool IOnAgentTarget(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_AGENT_TARGET);
    return MsgHandlerResult(message, ICharCliHeroApplyTarget(r.agent, r.value));
}

bool IOnSkillDisabled(const void* message, void*) {
    const CharMsgSkillDisabled& r = MsgRecord<CharMsgSkillDisabled>(message, CHAR_MSG_SKILL_DISABLED);
    // Changes one hotkey. The mask message below replaces this pair of hotkey and value with a
    // single number for the agent.
    return MsgHandlerResult(message, ICharCliSkillApplyDisabled(r.agent, r.hotKey, r.value));
}

bool IOnSkillDisabledMask(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_SKILL_DISABLED_MASK);
    return MsgHandlerResult(message, ICharCliSkillApplyDisabledMask(r.agent, r.value));
}

bool IOnHeroMovePoint(const void* message, void*) {
    const CharMsgHeroMovePoint& r = MsgRecord<CharMsgHeroMovePoint>(message, CHAR_MSG_HERO_MOVE_POINT);
    // x and y come from the single point field in the table, so the table has one entry fewer than
    // the record has members passed here.
    return MsgHandlerResult(message, ICharCliHeroApplyMovePoint(r.agent, r.x, r.y, r.plane));
}

bool IOnSkillActivating(const void* message, void*) {
    const CharMsgAgentSkill& r = MsgRecord<CharMsgAgentSkill>(message, CHAR_MSG_SKILL_ACTIVATING);
    return MsgHandlerResult(message, ICharCliSkillApplyActivating(r.agent, r.skill, r.copy));
}

bool IOnSkillActivationEnd(const void* message, void*) {
    // Only one number arrives, without a skill or a copy, so the Apply function must work out from
    // its own state which activation has ended.
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_SKILL_ACTIVATION_END);
    return MsgHandlerResult(message, ICharCliSkillApplyActivationEnd(r.value));
}

bool IOnHeroActivate(const void* message, void*) {
    const CharMsgHeroActivate& r = MsgRecord<CharMsgHeroActivate>(message, CHAR_MSG_HERO_ACTIVATE);
    // Ties a hero number to the agent that stands for it. The two ids are separate: the table
    // declares the hero as INT16 and the agent as U32.
    return MsgHandlerResult(message, ICharCliHeroApplyActivate(r.hero, r.agent, r.inventory, r.aiMode));
}

// A hero comes plain or with its look; the look's record starts with the plain
// one's fields, so one handler reads both and the rest only when it is there.
bool IOnHeroData(const void* message, void*) {
    // The id is the first word of every decoded record, so it can be read before the record type
    // is known. The choice has to be made first: viewing a plain record as the longer one would
    // read past its fields.
    const uint32_t id = *static_cast<const uint32_t*>(message);
    if (id == CHAR_MSG_HERO_DATA) {
        const CharMsgHeroData& r = MsgRecord<CharMsgHeroData>(message, CHAR_MSG_HERO_DATA);
        // The initialiser is positional, so its order must follow the members of
        // CharCliHeroReport. The plain form fills the look flag with 0, leaves both look arrays
        // zeroed and sets the name to null, which is how the Apply function can tell that no look
        // came.
        const CharCliHeroReport report = {r.hero, r.level,    r.b, r.c, r.d, r.e,
                                          r.f,    r.disabled, 0,   {},  {},  nullptr};
        return MsgHandlerResult(message, ICharCliHeroApplyAdd(report));
    }
    const CharMsgHeroDataLook& r = MsgRecord<CharMsgHeroDataLook>(message, CHAR_MSG_HERO_DATA_LOOK);
    // The same first eight members as in the plain form, then the look flag and a pointer to the
    // record's own name. That text is not copied here. The arrays start zeroed and are filled by
    // the two copies below.
    CharCliHeroReport report = {r.hero, r.level,    r.b,        r.c, r.d, r.e,
                                r.f,    r.disabled, r.lookFlag, {},  {},  r.name};
    // The size is taken from the destination, so the record's array must be at least as large.
    // Both look arrays are always copied whole, since the message carries no count for them.
    memcpy(report.appearance, r.appearance, sizeof(report.appearance));
    memcpy(report.colors, r.colors, sizeof(report.colors));
    return MsgHandlerResult(message, ICharCliHeroApplyAdd(report));
}

bool IOnHeroDeactivate(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_HERO_DEACTIVATE);
    return MsgHandlerResult(message, ICharCliHeroApplyDeactivate(r.value));
}

bool IOnHeroDisabled(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_HERO_DISABLED);
    // Disabled and enabled are two messages with one Apply function; the bool is the only
    // difference between them.
    return MsgHandlerResult(message, ICharCliHeroApplyEnable(r.value, false));
}

bool IOnHeroEnabled(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_HERO_ENABLED);
    return MsgHandlerResult(message, ICharCliHeroApplyEnable(r.value, true));
}

bool IOnHeroValue(const void* message, void*) {
    // The record's agent member carries a hero number here: the table declares it as INT16, where
    // agent ids are declared as U32. Don't pass it to anything that expects an agent.
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_HERO_VALUE);
    return MsgHandlerResult(message, ICharCliHeroApplyValue(r.agent, r.value));
}

bool IOnPetAdd(const void* message, void*) {
    const CharMsgPetAdd& r = MsgRecord<CharMsgPetAdd>(message, CHAR_MSG_PET_ADD);
    // The name goes on as a pointer to the record's text, between the ids and the numbers, in the
    // order in which the table declares them.
    return MsgHandlerResult(message,
                            ICharCliPetApplyAdd(r.pet, r.owner, r.name, r.valueA, r.valueB, r.aiMode));
}

bool IOnPetRemove(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_PET_REMOVE);
    return MsgHandlerResult(message, ICharCliPetApplyRemove(r.value));
}

bool IOnPetRename(const void* message, void*) {
    const CharMsgPetRename& r = MsgRecord<CharMsgPetRename>(message, CHAR_MSG_PET_RENAME);
    return MsgHandlerResult(message, ICharCliPetApplyRename(r.pet, r.name));
}

bool IOnScoreValues(const void* message, void*) {
    const CharMsgScoreValues& r = MsgRecord<CharMsgScoreValues>(message, CHAR_MSG_SCORE_VALUES);
    ASSERT(r.count <= CHAR_SCORE_VALUES_WORDS_MAX); // the decoder holds the count to its maximum
    // The count is in words, not in scores. Splitting the words into values is left to the Apply
    // function.
    return MsgHandlerResult(message, ICharCliScoreApplyValues(r.count, r.values));
}

bool IOnScoresReplace(const void* message, void*) {
    // Neither number need be an agent: the table declares both as INT32, and the record type is
    // used simply as a pair. The slice message below does the same.
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_SCORES_REPLACE);
    return MsgHandlerResult(message, ICharCliScoreApplyReplace(r.agent, r.value));
}

bool IOnScoreSlice(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_SCORE_SLICE);
    return MsgHandlerResult(message, ICharCliScoreApplySlice(r.agent, r.value));
}

bool IOnAdrenalineGain(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_ADRENALINE_GAIN);
    return MsgHandlerResult(message, ICharCliSkillApplyAdrenalineGain(r.agent, r.value));
}

bool IOnAdrenalineClear(const void* message, void*) {
    // Clearing needs just one id, so this handler reads the single value record, while the other
    // adrenaline messages also name a skill or an amount.
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_ADRENALINE_CLEAR);
    return MsgHandlerResult(message, ICharCliSkillApplyAdrenalineClear(r.value));
}

bool IOnAdrenalineSet(const void* message, void*) {
    const CharMsgAgentSkillValue& r = MsgRecord<CharMsgAgentSkillValue>(message, CHAR_MSG_ADRENALINE_SET);
    // Skill and copy go together throughout these messages: the copy tells apart several instances
    // of one skill, so neither identifies an entry alone.
    return MsgHandlerResult(message, ICharCliSkillApplyAdrenalineSet(r.agent, r.skill, r.copy, r.value));
}

bool IOnAdrenalineSpent(const void* message, void*) {
    const CharMsgAgentSkill& r = MsgRecord<CharMsgAgentSkill>(message, CHAR_MSG_ADRENALINE_SPENT);
    return MsgHandlerResult(message, ICharCliSkillApplyAdrenalineSpent(r.agent, r.skill, r.copy));
}

bool IOnSkillBitsA(const void* message, void*) {
    const CharMsgSkillBits& r = MsgRecord<CharMsgSkillBits>(message, CHAR_MSG_SKILL_BITS_A);
    // The Apply function is told to read this many words from the record, so a count above the
    // maximum would take it past the array.
    ASSERT(r.count <= CHAR_SKILL_BITS_WORDS_MAX); // the decoder holds the count to its maximum
    return MsgHandlerResult(message, ICharCliSkillApplyBitsA(r.count, r.words));
}

bool IOnSkillReplace(const void* message, void*) {
    const CharMsgSkillReplace& r = MsgRecord<CharMsgSkillReplace>(message, CHAR_MSG_SKILL_REPLACE);
    // The replacement must be in place before the interface hears of it, so that a frame which
    // reads the skills on the broadcast finds the new state. After a refusal nothing is broadcast.
    if (const char* const refusal = ICharCliSkillApplyReplace(r.targetSkill, r.sourceSkill, r.sourceCopy))
        MSG_HANDLER_REFUSE(message, refusal);
    // The payload names the skill that was replaced, not the one that took its place. A listener
    // has to look up the new one itself.
    const uint32_t payload[] = {r.targetSkill};
    FrameBroadcast(UI_MSG_SKILL_REPLACED, payload, nullptr);
    return true;
}

bool IOnSkillHotKey(const void* message, void*) {
    const CharMsgSkillHotKey& r = MsgRecord<CharMsgSkillHotKey>(message, CHAR_MSG_SKILL_HOTKEY);
    return MsgHandlerResult(message, ICharCliSkillApplyHotKey(r.agent, r.hotKey, r.skill, r.copy));
}

bool IOnSkillBar(const void* message, void*) {
    const CharMsgSkillBar& r = MsgRecord<CharMsgSkillBar>(message, CHAR_MSG_SKILL_BAR);
    // Both counts are checked because each guards something different: this one bounds how much of
    // both lists the Apply function reads, the other bounds the copy into the local array.
    ASSERT(r.skillCount <= CHAR_SKILL_HOTKEYS); // the decoder holds the counts to their maximum
    ASSERT(r.copyCount <= CHAR_SKILL_HOTKEYS);
    // The skills' count counts both lists; copies the server left out are 0.
    uint32_t copies[CHAR_SKILL_HOTKEYS] = {};
    // Copies go into a zeroed local array because the server may send fewer copies than skills.
    // With 4 skills and 2 copies, entries 2 and 3 stay 0 and don't hold whatever the record has
    // past its copy count. If there are more copies than skills, the surplus is not reported, as
    // only the skill count is passed on.
    memcpy(copies, r.copies, r.copyCount * sizeof(uint32_t));
    return MsgHandlerResult(message,
                            ICharCliSkillApplyBar(r.agent, r.skillCount, r.skills, copies, r.create != 0));
}

bool IOnSkillsOwned(const void* message, void*) {
    const CharMsgSkillBits& r = MsgRecord<CharMsgSkillBits>(message, CHAR_MSG_SKILLS_OWNED);
    ASSERT(r.count <= CHAR_SKILL_BITS_WORDS_MAX); // the decoder holds the count to its maximum
    // Reads the same record type as the A bits and has the same maximum, but goes to another Apply
    // function, so the two sets of words stay separate.
    return MsgHandlerResult(message, ICharCliSkillApplyOwned(r.count, r.words));
}

bool IOnSkillCopiesAdded(const void* message, void*) {
    const CharMsgSkillCopies& r = MsgRecord<CharMsgSkillCopies>(message, CHAR_MSG_SKILL_COPIES_ADDED);
    // Takes an amount to add, while the next message gives the new total. Applied to 3 copies, a 2
    // makes 5 here and 2 there.
    return MsgHandlerResult(message, ICharCliSkillApplyCopiesAdded(r.skill, r.copies));
}

bool IOnSkillCopiesSet(const void* message, void*) {
    const CharMsgSkillCopies& r = MsgRecord<CharMsgSkillCopies>(message, CHAR_MSG_SKILL_COPIES_SET);
    return MsgHandlerResult(message, ICharCliSkillApplyCopiesSet(r.skill, r.copies));
}

bool IOnSkillRemoved(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_SKILL_REMOVED);
    return MsgHandlerResult(message, ICharCliSkillApplyRemoved(r.value));
}

// 225 and 226 end a pending use alike.
bool IOnSkillPendingEnd(const void* message, void*) {
    const uint32_t id = *static_cast<const uint32_t*>(message);
    // MsgRecord is told which id to expect, so the id that actually came has to be passed. Any id
    // but the second counts as the first, which is enough because kRecv routes only these two
    // here.
    const CharMsgAgentSkill& r = MsgRecord<CharMsgAgentSkill>(message, id == CHAR_MSG_SKILL_PENDING_END_2
                                                                           ? CHAR_MSG_SKILL_PENDING_END_2
                                                                           : CHAR_MSG_SKILL_PENDING_END);
    return MsgHandlerResult(message, ICharCliSkillApplyPendingEnd(r.agent, r.skill, r.copy));
}

bool IOnSkillPendingBegin(const void* message, void*) {
    const CharMsgAgentSkill& r = MsgRecord<CharMsgAgentSkill>(message, CHAR_MSG_SKILL_PENDING_BEGIN);
    return MsgHandlerResult(message, ICharCliSkillApplyPendingBegin(r.agent, r.skill, r.copy));
}

bool IOnRechargeStart(const void* message, void*) {
    const CharMsgAgentSkillValue& r = MsgRecord<CharMsgAgentSkillValue>(message, CHAR_MSG_RECHARGE_START);
    // The value stays an integer here, unlike the remaining time in the recharge message below,
    // which is a float.
    return MsgHandlerResult(message, ICharCliSkillApplyRechargeStart(r.agent, r.skill, r.copy, r.value));
}

bool IOnRechargeEnd(const void* message, void*) {
    const CharMsgAgentSkill& r = MsgRecord<CharMsgAgentSkill>(message, CHAR_MSG_RECHARGE_END);
    return MsgHandlerResult(message, ICharCliSkillApplyRechargeEnd(r.agent, r.skill, r.copy));
}

bool IOnRechargeDisabled(const void* message, void*) {
    const CharMsgAgentSkill& r = MsgRecord<CharMsgAgentSkill>(message, CHAR_MSG_RECHARGE_DISABLED);
    return MsgHandlerResult(message, ICharCliSkillApplyRechargeDisabled(r.agent, r.skill, r.copy));
}

bool IOnRecharge(const void* message, void*) {
    const CharMsgRecharge& r = MsgRecord<CharMsgRecharge>(message, CHAR_MSG_RECHARGE);
    // Two time values in different forms: the total is passed as the integer it arrived as, while
    // the remainder is the raw bits of a float. For example, 0x3FC00000 means 1.5.
    return MsgHandlerResult(message, ICharCliSkillApplyRecharge(r.agent, r.skill, r.copy, r.total,
                                                                std::bit_cast<float>(r.remaining)));
}

// Every table starts with its message id, followed by the fields in the order they are sent. The
// order and number of fields must stay in step with the record type that the handler reads, as
// nothing here checks one against the other.
const MsgField kAttribAnswer[] = {CHAR_MSG_ATTRIB_ANSWER, MSG_FIELD_U32, MSG_FIELD_INT32};
const MsgField kAttribCreate[] = {CHAR_MSG_ATTRIB_CREATE, MSG_FIELD_U32, MSG_FIELD_INT8, MSG_FIELD_INT8};
const MsgField kAttribPoints[] = {CHAR_MSG_ATTRIB_POINTS, MSG_FIELD_U32, MSG_FIELD_INT8};
const MsgField kAttribPointsTotal[] = {CHAR_MSG_ATTRIB_POINTS_TOTAL, MSG_FIELD_U32, MSG_FIELD_INT8};
// A counted array takes two entries: the count, then the array, both with the same maximum. The
// handler's assertion relies on that limit, so all three have to change together.
const MsgField kAttribAll[] = {CHAR_MSG_ATTRIB_ALL, MSG_FIELD_U32, MsgFieldCount16(CHAR_ATTRIB_ALL_WORDS),
                               MsgFieldArray(2, CHAR_ATTRIB_ALL_WORDS)};
const MsgField kAttribOne[] = {CHAR_MSG_ATTRIB_ONE, MSG_FIELD_U32, MSG_FIELD_INT8, MSG_FIELD_INT8,
                               MSG_FIELD_INT8};
const MsgField kMorale[] = {CHAR_MSG_MORALE, MSG_FIELD_U32, MSG_FIELD_INT32};
const MsgField kObserveAgent[] = {CHAR_MSG_OBSERVE_AGENT, MSG_FIELD_U32, MSG_FIELD_INT8};
// The focus is declared as INT32 here and as U32 in the agent form, since a marker is not an agent
// id, though both land in the same record member.
const MsgField kObserveMarker[] = {CHAR_MSG_OBSERVE_MARKER, MSG_FIELD_INT32, MSG_FIELD_INT8};
const MsgField kPlayerLinkValue[] = {CHAR_MSG_PLAYER_LINK_VALUE, MSG_FIELD_INT16, MSG_FIELD_INT8};
const MsgField kPlayerLink[] = {CHAR_MSG_PLAYER_LINK, MSG_FIELD_INT16, MSG_FIELD_INT16};
const MsgField kProfessionBits[] = {CHAR_MSG_PROFESSION_BITS, MSG_FIELD_U32, MSG_FIELD_INT32};
const MsgField kProfessions[] = {CHAR_MSG_PROFESSIONS, MSG_FIELD_U32, MSG_FIELD_INT8, MSG_FIELD_INT8,
                                 MSG_FIELD_INT8};

const MsgField kClientFlags[] = {CHAR_MSG_CLIENT_FLAGS, MSG_FIELD_INT32};
const MsgField kControlledEffect[] = {CHAR_MSG_CONTROLLED_EFFECT, MSG_FIELD_U32, MSG_FIELD_U32,
                                      MSG_FIELD_INT32};
const MsgField kReportedValueA[] = {CHAR_MSG_REPORTED_VALUE_A, MSG_FIELD_INT32};
const MsgField kReportedValueB[] = {CHAR_MSG_REPORTED_VALUE_B, MSG_FIELD_INT32};
// The limit given here is what keeps the text terminated inside the record, and the handler's
// StrLen depends on it.
const MsgField kControlledName[] = {CHAR_MSG_CONTROLLED_NAME, MsgFieldWstr(CHAR_CONTROLLED_NAME_CHARS)};

// Short names for the four commonest field kinds, so that the longer tables below stay readable.
// They are plain equals of the MSG_FIELD constants used above, and the two spellings can be mixed.
constexpr MsgField U32 = MSG_FIELD_U32;
constexpr MsgField I8 = MSG_FIELD_INT8;
constexpr MsgField I16 = MSG_FIELD_INT16;
constexpr MsgField I32 = MSG_FIELD_INT32;
const MsgField kBuffSourceAdd[] = {CHAR_MSG_BUFF_SOURCE_ADD, U32, U32, I16, I32, I32};
const MsgField kBuffSourceRemove[] = {CHAR_MSG_BUFF_SOURCE_REMOVE, U32, I32};
const MsgField kBuffTargetAdd[] = {CHAR_MSG_BUFF_TARGET_ADD, U32, U32, I16, I32, I32};
// The duration is declared as an ordinary 32-bit integer; only the handler knows that its bits are
// a float. The same goes for the extend message below and for the remaining time in kRecharge.
const MsgField kBuffTargetAddTimed[] = {CHAR_MSG_BUFF_TARGET_ADD_TIMED, U32, I16, I32, I32, I32};
const MsgField kBuffTargetExtend[] = {CHAR_MSG_BUFF_TARGET_EXTEND, U32, I32, I32, I32};
const MsgField kBuffTargetRemove[] = {CHAR_MSG_BUFF_TARGET_REMOVE, U32, I32};
const MsgField kAgentAiMode[] = {CHAR_MSG_AGENT_AI_MODE, U32, I32};
const MsgField kAgentTarget[] = {CHAR_MSG_AGENT_TARGET, U32, U32};
const MsgField kSkillDisabled[] = {CHAR_MSG_SKILL_DISABLED, U32, I8, I8};
const MsgField kSkillDisabledMask[] = {CHAR_MSG_SKILL_DISABLED_MASK, U32, I8};
// The point is one entry but fills two members of the record, x and y.
const MsgField kHeroMovePoint[] = {CHAR_MSG_HERO_MOVE_POINT, U32, MSG_FIELD_POINT, I16};
const MsgField kSkillActivating[] = {CHAR_MSG_SKILL_ACTIVATING, U32, I16, I32};
const MsgField kSkillActivationEnd[] = {CHAR_MSG_SKILL_ACTIVATION_END, U32};
const MsgField kHeroActivate[] = {CHAR_MSG_HERO_ACTIVATE, I16, U32, I32, I32};
const MsgField kHeroData[] = {CHAR_MSG_HERO_DATA, I16, I8, I8, I8, I32, I32, I8, I8};
// The first eight fields must stay identical to those of kHeroData, because one handler serves
// both. The two look arrays have no count before them, so their length is fixed at
// CHAR_HERO_LOOK_WORDS.
const MsgField kHeroDataLook[] = {CHAR_MSG_HERO_DATA_LOOK,
                                  I16,
                                  I8,
                                  I8,
                                  I8,
                                  I32,
                                  I32,
                                  I8,
                                  I8,
                                  I32,
                                  MsgFieldArray(2, CHAR_HERO_LOOK_WORDS),
                                  MsgFieldArray(2, CHAR_HERO_LOOK_WORDS),
                                  MsgFieldWstr(CHAR_HERO_NAME_WIRE_CHARS)};
const MsgField kHeroDeactivate[] = {CHAR_MSG_HERO_DEACTIVATE, U32};
const MsgField kHeroDisabled[] = {CHAR_MSG_HERO_DISABLED, I16};
const MsgField kHeroEnabled[] = {CHAR_MSG_HERO_ENABLED, I16};
const MsgField kHeroValue[] = {CHAR_MSG_HERO_VALUE, I16, I32};
const MsgField kPetAdd[] = {
    CHAR_MSG_PET_ADD, U32, U32, MsgFieldWstr(CHAR_HERO_NAME_WIRE_CHARS), I32, I32, I32};
const MsgField kPetRemove[] = {CHAR_MSG_PET_REMOVE, U32};
const MsgField kPetRename[] = {CHAR_MSG_PET_RENAME, U32, MsgFieldWstr(CHAR_HERO_NAME_WIRE_CHARS)};
const MsgField kScoreValues[] = {CHAR_MSG_SCORE_VALUES, MsgFieldCount16(CHAR_SCORE_VALUES_WORDS_MAX),
                                 MsgFieldArray(2, CHAR_SCORE_VALUES_WORDS_MAX)};
const MsgField kScoresReplace[] = {CHAR_MSG_SCORES_REPLACE, I32, I32};
const MsgField kScoreSlice[] = {CHAR_MSG_SCORE_SLICE, I32, I32};
const MsgField kAdrenalineGain[] = {CHAR_MSG_ADRENALINE_GAIN, U32, I32};
const MsgField kAdrenalineClear[] = {CHAR_MSG_ADRENALINE_CLEAR, U32};
const MsgField kAdrenalineSet[] = {CHAR_MSG_ADRENALINE_SET, U32, I16, I32, I32};
const MsgField kAdrenalineSpent[] = {CHAR_MSG_ADRENALINE_SPENT, U32, I16, I32};
const MsgField kSkillBitsA[] = {CHAR_MSG_SKILL_BITS_A, MsgFieldCount16(CHAR_SKILL_BITS_WORDS_MAX),
                                MsgFieldArray(2, CHAR_SKILL_BITS_WORDS_MAX)};
const MsgField kSkillReplace[] = {CHAR_MSG_SKILL_REPLACE, I16, I16, I32};
const MsgField kSkillHotKey[] = {CHAR_MSG_SKILL_HOTKEY, U32, I8, I16, I32};
// Each list has a count of its own, which is why the copies can be shorter than the skills.
const MsgField kSkillBar[] = {CHAR_MSG_SKILL_BAR,
                              U32,
                              MsgFieldCount16(CHAR_SKILL_HOTKEYS),
                              MsgFieldArray(2, CHAR_SKILL_HOTKEYS),
                              MsgFieldCount16(CHAR_SKILL_HOTKEYS),
                              MsgFieldArray(2, CHAR_SKILL_HOTKEYS),
                              I8};
const MsgField kSkillsOwned[] = {CHAR_MSG_SKILLS_OWNED, MsgFieldCount16(CHAR_SKILL_BITS_WORDS_MAX),
                                 MsgFieldArray(2, CHAR_SKILL_BITS_WORDS_MAX)};
const MsgField kSkillCopiesAdded[] = {CHAR_MSG_SKILL_COPIES_ADDED, I16, I32};
const MsgField kSkillCopiesSet[] = {CHAR_MSG_SKILL_COPIES_SET, I16, I32};
const MsgField kSkillRemoved[] = {CHAR_MSG_SKILL_REMOVED, I16};
const MsgField kSkillPendingEnd[] = {CHAR_MSG_SKILL_PENDING_END, U32, I16, I32};
// Identical to the table above except for its id. It needs its own entry because a table describes
// exactly one message.
const MsgField kSkillPendingEnd2[] = {CHAR_MSG_SKILL_PENDING_END_2, U32, I16, I32};
const MsgField kSkillPendingBegin[] = {CHAR_MSG_SKILL_PENDING_BEGIN, U32, I16, I32};
const MsgField kRechargeStart[] = {CHAR_MSG_RECHARGE_START, U32, I16, I32, I32};
const MsgField kRechargeEnd[] = {CHAR_MSG_RECHARGE_END, U32, I16, I32};
const MsgField kRechargeDisabled[] = {CHAR_MSG_RECHARGE_DISABLED, U32, I16, I32};
const MsgField kRecharge[] = {CHAR_MSG_RECHARGE, U32, I16, I32, I32, I32};

// Pairs each table with its handler. A new message needs a record type, a handler, a table, an
// entry here and a higher CHAR_RECV_MSGS. Two handlers appear twice, for the hero data and the end
// of a pending use, and both look at the id to tell their messages apart.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kClientFlags, IOnClientFlags),
    MsgRecv(kControlledEffect, IOnControlledEffect),
    MsgRecv(kReportedValueA, IOnReportedValueA),
    MsgRecv(kReportedValueB, IOnReportedValueB),
    MsgRecv(kControlledName, IOnControlledName),
    MsgRecv(kAttribAnswer, IOnAttribAnswer),
    MsgRecv(kAttribCreate, IOnAttribCreate),
    MsgRecv(kAttribPoints, IOnAttribPoints),
    MsgRecv(kAttribPointsTotal, IOnAttribPointsTotal),
    MsgRecv(kAttribAll, IOnAttribAll),
    MsgRecv(kAttribOne, IOnAttribOne),
    MsgRecv(kMorale, IOnMorale),
    MsgRecv(kObserveAgent, IOnObserveAgent),
    MsgRecv(kObserveMarker, IOnObserveMarker),
    MsgRecv(kPlayerLinkValue, IOnPlayerLinkValue),
    MsgRecv(kPlayerLink, IOnPlayerLink),
    MsgRecv(kProfessionBits, IOnProfessionBits),
    MsgRecv(kProfessions, IOnProfessions),
    MsgRecv(kBuffSourceAdd, IOnBuffSourceAdd),
    MsgRecv(kBuffSourceRemove, IOnBuffSourceRemove),
    MsgRecv(kBuffTargetAdd, IOnBuffTargetAdd),
    MsgRecv(kBuffTargetAddTimed, IOnBuffTargetAddTimed),
    MsgRecv(kBuffTargetExtend, IOnBuffTargetExtend),
    MsgRecv(kBuffTargetRemove, IOnBuffTargetRemove),
    MsgRecv(kAgentAiMode, IOnAgentAiMode),
    MsgRecv(kAgentTarget, IOnAgentTarget),
    MsgRecv(kSkillDisabled, IOnSkillDisabled),
    MsgRecv(kSkillDisabledMask, IOnSkillDisabledMask),
    MsgRecv(kHeroMovePoint, IOnHeroMovePoint),
    MsgRecv(kSkillActivating, IOnSkillActivating),
    MsgRecv(kSkillActivationEnd, IOnSkillActivationEnd),
    MsgRecv(kHeroActivate, IOnHeroActivate),
    MsgRecv(kHeroData, IOnHeroData),
    MsgRecv(kHeroDataLook, IOnHeroData),
    MsgRecv(kHeroDeactivate, IOnHeroDeactivate),
    MsgRecv(kHeroDisabled, IOnHeroDisabled),
    MsgRecv(kHeroEnabled, IOnHeroEnabled),
    MsgRecv(kHeroValue, IOnHeroValue),
    MsgRecv(kPetAdd, IOnPetAdd),
    MsgRecv(kPetRemove, IOnPetRemove),
    MsgRecv(kPetRename, IOnPetRename),
    MsgRecv(kScoreValues, IOnScoreValues),
    MsgRecv(kScoresReplace, IOnScoresReplace),
    MsgRecv(kScoreSlice, IOnScoreSlice),
    MsgRecv(kAdrenalineGain, IOnAdrenalineGain),
    MsgRecv(kAdrenalineClear, IOnAdrenalineClear),
    MsgRecv(kAdrenalineSet, IOnAdrenalineSet),
    MsgRecv(kAdrenalineSpent, IOnAdrenalineSpent),
    MsgRecv(kSkillBitsA, IOnSkillBitsA),
    MsgRecv(kSkillReplace, IOnSkillReplace),
    MsgRecv(kSkillHotKey, IOnSkillHotKey),
    MsgRecv(kSkillBar, IOnSkillBar),
    MsgRecv(kSkillsOwned, IOnSkillsOwned),
    MsgRecv(kSkillCopiesAdded, IOnSkillCopiesAdded),
    MsgRecv(kSkillCopiesSet, IOnSkillCopiesSet),
    MsgRecv(kSkillRemoved, IOnSkillRemoved),
    MsgRecv(kSkillPendingEnd, IOnSkillPendingEnd),
    MsgRecv(kSkillPendingEnd2, IOnSkillPendingEnd),
    MsgRecv(kSkillPendingBegin, IOnSkillPendingBegin),
    MsgRecv(kRechargeStart, IOnRechargeStart),
    MsgRecv(kRechargeEnd, IOnRechargeEnd),
    MsgRecv(kRechargeDisabled, IOnRechargeDisabled),
    MsgRecv(kRecharge, IOnRecharge),
};
// Compares only the number of entries. It catches a message that was left out, but not a table
// paired with the wrong handler or an entry listed twice while another is absent.
static_assert(arrsize(kRecv) == CHAR_RECV_MSGS, "one handler for every server message");

// The bool is there so that its initialiser runs the registration during static initialisation,
// with no call from elsewhere; nobody reads it, hence maybe_unused. Within one source file such
// initialisers run in order of definition, so this must stay below kRecv and the tables it refers
// to.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    uint32_t sendCount = 0;
    // This call is made during static initialisation, so the function must be able to return a
    // complete table without relying on objects in other source files that may not be set up yet.
    const MsgSendEntry* const send = ICharCliGetSendTable(&sendCount);
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, send, sendCount, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

// Gives the word from the latest message. The getters here read the context afresh on each call,
// so two calls can differ if a message was handled in between.
uint32_t CharCliGetClientFlags() {
    return ICharCliGetContext()->clientFlags;
}

uint32_t CharCliGetReportedValueA() {
    return ICharCliGetContext()->reportedValueA;
}

uint32_t CharCliGetReportedValueB() {
    return ICharCliGetContext()->reportedValueB;
}

// Returns the context's own buffer, not a copy. The next name message frees it, so a caller must
// not free it, nor keep the pointer while messages can be handled; text needed for longer has to
// be copied.
const char16_t* CharCliGetControlledName() {
    return ICharCliGetContext()->controlledName;
}
