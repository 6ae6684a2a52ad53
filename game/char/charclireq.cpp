// The character client's requests: each checks its arguments, then the
// state its request needs (the gates), and sends its record.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"

#include "game/composite/composite.h"
#include "game/const/constmission.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cmath>

namespace {

// Returns false so that a gate can store its answer and refuse in one return statement. A null
// refusal means the caller does not want the reason.
bool IRefuse(uint32_t* refusal, uint32_t value) {
    if (refusal)
        *refusal = value;
    return false;
}

// A request that only a game map takes answers the map kind elsewhere; an
// outpost's kind is 0, the answer of a sent request.
uint32_t IGameRefusal(uint32_t map) {
    // CHAR_REQUEST_REFUSED stands in for the outpost's kind, because a plain 0 would read as
    // CHAR_REQUEST_SENT. Another kind passes through unchanged, so the caller can tell where it
    // was refused.
    return map == MISSION_MAP_OUTPOST ? CHAR_REQUEST_REFUSED : map;
}

uint32_t IMin(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// One record shape, id then x, y and plane, serves the move, sync, map and compass points. They
// differ in the id alone, and the gates are left to the caller.
void ISendPoint(uint32_t id, const AgentPlanePoint& point) {
    ICharCliSend(CharMsgPoint{id, point.x, point.y, point.plane});
}

void ISendValue(uint32_t id, uint32_t value) {
    ICharCliSend(CharMsgValue{id, value});
}

void ISendValues(uint32_t id, uint32_t a, uint32_t b) {
    ICharCliSend(CharMsgValues2{id, {a, b}});
}

// The null refusal makes a blocked request vanish silently, which suits the void requests. A
// caller that must report why nothing went calls ICharCliGate itself. With CHAR_GATE_STOP among
// the gates, the character is told to stop before the record is sent.
void ISendGated(uint32_t gates, uint32_t id, uint32_t value) {
    if (ICharCliGate(gates, nullptr))
        ISendValue(id, value);
}

void ISendValuesGated(uint32_t gates, uint32_t id, uint32_t a, uint32_t b) {
    if (ICharCliGate(gates, nullptr))
        ISendValues(id, a, b);
}

// A count of 0 skips the copy, so src may then be null. Nothing here knows the size of dst: the
// caller must clip or assert the count against the record's array first.
void ICopyList(uint32_t dst[], const uint32_t src[], uint32_t count) {
    if (count)
        MemCopy(dst, src, count * sizeof(uint32_t));
}

// Both heroes' requests name a hero the account may hold; adding one takes
// a number below the last.
void IAssertHero(uint32_t hero) {
    ASSERT(hero <= HEROES);
    ASSERT(hero != HERO_UNUSED);
}

void IAssertSkillBarHotKey(uint32_t hotKey) {
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
}

// Returns CHAR_REQUEST_SENT on an outpost and the kind of the map elsewhere. CharCliHeroDisable
// and CharCliHeroEnable ignore that answer, so for them a kick outside an outpost is simply left
// out.
uint32_t IHeroKick(uint32_t hero) {
    uint32_t refusal = CHAR_REQUEST_SENT;
    if (ICharCliGate(CHAR_GATE_OUTPOST, &refusal))
        ISendValue(CHAR_MSG_HERO_KICK, hero);
    return refusal;
}

} // namespace

// Gates ----------------------------------------------------------------------

CCharCliChar* ICharCliGetControlledChar() {
    // Null while no character is controlled, so callers test the result before they use it.
    return ICharCliGetContext()->playerControlledChar;
}

// False both for a dead character and for none at all, so CHAR_GATE_ABLE already covers what
// CHAR_GATE_PRESENT asks.
bool ICharCliIsControlledAble() {
    const CCharCliChar* const controlled = ICharCliGetControlledChar();
    return controlled && !(controlled->m_status & CHAR_STATUS_DEAD);
}

void ICharCliStopControlled() {
    if (CCharCliChar* const controlled = ICharCliGetControlledChar())
        controlled->StopMoving();
}

// The tests run in a fixed order and the first that fails sets the answer: map kind first, then
// the character. With CHAR_GATE_GAME and CHAR_GATE_ABLE both asked on an outpost, the answer comes
// from the map test even if the character is dead. On success the answer is CHAR_REQUEST_SENT,
// although the sending itself is still up to the caller.
bool ICharCliGate(uint32_t gates, uint32_t* refusal) {
    const uint32_t map = MissionCliGetMap();
    if ((gates & CHAR_GATE_GAME) && map != MISSION_MAP_GAME)
        return IRefuse(refusal, IGameRefusal(map));
    // The raw kind can be returned here without IGameRefusal: the map is known not to be an
    // outpost, so the value cannot be the 0 that means sent.
    if ((gates & CHAR_GATE_OUTPOST) && map != MISSION_MAP_OUTPOST)
        return IRefuse(refusal, map);
    // CHAR_CLIENT_FLAG_SYNTH takes the place of the outpost: with it set, this gate passes on
    // other map kinds too.
    if ((gates & CHAR_GATE_OUTPOST_OR_SYNTH) && map != MISSION_MAP_OUTPOST &&
        !(ICharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH))
        return IRefuse(refusal, map);
    if ((gates & CHAR_GATE_PRESENT) && !ICharCliGetControlledChar())
        return IRefuse(refusal, CHAR_REQUEST_REFUSED);
    if ((gates & CHAR_GATE_ABLE) && !ICharCliIsControlledAble())
        return IRefuse(refusal, CHAR_REQUEST_REFUSED);
    // Stopping is an effect rather than a test, so it comes after the last refusal. Placed
    // earlier, it would halt the character for a request that is then not sent.
    if (gates & CHAR_GATE_STOP)
        ICharCliStopControlled();
    // Written on success as well, so a caller may pass an uninitialised variable and return it
    // either way.
    if (refusal)
        *refusal = CHAR_REQUEST_SENT;
    return true;
}

// The signs of the two values pick a row and a column; their size does not matter. For a = 1 and b
// = -1 the row is 0 and the column 0, giving code 2; for a = -1 and b = 0 they are 2 and 1, giving
// 4. A NaN fails both comparisons and counts as 0.
uint32_t ICharCliMotionCode(float a, float b) {
    // Rows: a > 0, a = 0, a < 0; columns: b < 0, b = 0, b > 0. Standing
    // still counts as straight on.
    static const uint32_t kCodes[3][3] = {{2, 1, 3}, {7, 1, 8}, {5, 4, 6}};
    const uint32_t row = a > 0.0f ? 0 : (a < 0.0f ? 2 : 1);
    const uint32_t column = b < 0.0f ? 0 : (b > 0.0f ? 2 : 1);
    return kCodes[row][column];
}

// Takes the codes of ICharCliMotionCode. Codes 1 to 3, which include every a > 0, give full speed;
// 4 to 6, where a < 0, give 0.66; 7 and 8, where a is 0 and b is not, give 0.75. The two tables
// must change together.
float ICharCliMotionSpeed(uint32_t motionCode) {
    static const float kSpeeds[] = {1.0f, 1.0f, 1.0f, 0.66f, 0.66f, 0.66f, 0.75f, 0.75f};
    // Codes start at 1 and the table at index 0. A code of 0 would wrap to a huge index after the
    // subtraction, so the lower bound matters as much as the upper.
    ASSERT(motionCode >= 1 && motionCode <= arrsize(kSpeeds));
    return kSpeeds[motionCode - 1];
}

// Packers ---------------------------------------------------------------------

void ICharCliPackAttribChange(uint32_t id, AgentId agent, uint32_t changeNumber, uint32_t attribute) {
    // Both directions share one record and differ in the id alone, so the id is checked against
    // the two it may be.
    ASSERT(id == CHAR_MSG_ATTRIB_DECREASE || id == CHAR_MSG_ATTRIB_INCREASE);
    ICharCliSend(CharMsgValues3{id, {agent, changeNumber, attribute}});
}

// The packers send without asking a gate. Whoever calls one must have checked the map and the
// character already, as CharCliAgentUseSkill does through ISkillBarRequest.
void ICharCliPackAgentUseSkill(AgentId agent, uint32_t skill, uint32_t copy) {
    ICharCliSend(CharMsgValues3{CHAR_MSG_AGENT_USE_SKILL, {agent, skill, copy}});
}

void ICharCliPackAgentUseSkillOnTarget(AgentId agent, uint32_t skill, uint32_t copy, AgentId target) {
    ICharCliSend(CharMsgValues4{CHAR_MSG_AGENT_USE_SKILL_ON_TARGET, {agent, skill, copy, target}});
}

// The skill type is not sent itself: it only chooses between two message ids, and the four words
// that follow are the same for both.
void ICharCliPackUseSkill(uint32_t skillType, uint32_t skill, uint32_t copy, AgentId target, uint32_t flag) {
    constexpr uint32_t SKILL_TYPE_14 = 14;
    const uint32_t id = skillType == SKILL_TYPE_14 ? CHAR_MSG_USE_SKILL_TYPE_14 : CHAR_MSG_USE_SKILL;
    ICharCliSend(CharMsgValues4{id, {skill, copy, target, flag}});
}

void ICharCliPackMoveDirection(const AgentPlanePoint& position, const Coord2f& step, uint32_t motionCode) {
    ICharCliSend(CharMsgMoveDirection{CHAR_MSG_MOVE_DIRECTION, position.x, position.y, position.plane, step.x,
                                      step.y, motionCode});
}

void ICharCliPackMoveToPoint(const AgentPlanePoint& point) {
    ISendPoint(CHAR_MSG_MOVE_TO_POINT, point);
}

void ICharCliPackRotation(uint32_t a, uint32_t b) {
    ISendValues(CHAR_MSG_ROTATION, a, b);
}

void ICharCliPackSyncPosition(const AgentPlanePoint& point) {
    ISendPoint(CHAR_MSG_SYNC_POSITION, point);
}

void ICharCliPackMapPoint(const AgentPlanePoint& point) {
    ISendPoint(CHAR_MSG_MAP_POINT, point);
}

void ICharCliPackSkillBarSet(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    ICharCliSend(CharMsgValues4{CHAR_MSG_SKILL_BAR_SET, {agent, hotKey, skill, copy}});
}

// A longer list is cut to CHAR_SKILL_BAR_SKILLS without an error, and a shorter one leaves the
// remaining entries zero. The record carries the clipped count.
void ICharCliPackSkillBarLoad(AgentId agent, uint32_t count, const uint32_t skills[]) {
    CharMsgSkillBarLoad message = {CHAR_MSG_SKILL_BAR_LOAD, agent, IMin(count, CHAR_SKILL_BAR_SKILLS), {}};
    // The copy goes by the clipped count in the record; the count passed in could run past the end
    // of message.skills.
    ICopyList(message.skills, skills, message.skillCount);
    ICharCliSend(message);
}

void ICharCliPackSkillBarSwap(AgentId agent, uint32_t skill1, uint32_t copy1, uint32_t skill2,
                              uint32_t copy2) {
    ICharCliSend(CharMsgValues5{CHAR_MSG_SKILL_BAR_SWAP, {agent, skill1, copy1, skill2, copy2}});
}

void ICharCliPackSkillBarMove(AgentId agent, uint32_t skill, uint32_t copy, uint32_t hotKey) {
    ICharCliSend(CharMsgValues4{CHAR_MSG_SKILL_BAR_MOVE, {agent, skill, copy, hotKey}});
}

// Picks between two records. If both quantity lists are null, the short one goes, with items
// alone. If either is given, the long one goes and the missing list is filled with ones: two items
// given without quantities and one received with quantity 5 send 1, 1 and 5.
void ICharCliPackTransaction(uint32_t type, uint32_t value, uint32_t giveCount, const uint32_t giveItems[],
                             const uint32_t giveQuantities[], uint32_t value2, uint32_t recvCount,
                             const uint32_t recvItems[], const uint32_t recvQuantities[]) {
    // The copies below trust the counts, so these limits are what keeps them inside the fixed
    // arrays of both records.
    ASSERT(giveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    ASSERT(recvCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    if (!giveQuantities && !recvQuantities) {
        CharMsgTransaction message = {
            CHAR_MSG_TRANSACTION, type, value, giveCount, {}, value2, recvCount, {}};
        ICopyList(message.giveItems, giveItems, giveCount);
        ICopyList(message.recvItems, recvItems, recvCount);
        ICharCliSend(message);
        return;
    }
    // Starting from zeros leaves the array entries beyond the counts at 0 rather than holding old
    // stack contents.
    CharMsgTransactionQuantities message = {};
    message.id = CHAR_MSG_TRANSACTION_QUANTITIES;
    message.type = type;
    message.value = value;
    message.giveCount = giveCount;
    ICopyList(message.giveItems, giveItems, giveCount);
    // The items and their quantities are separate lists in the record, each with a count of its
    // own, so the same number is written twice. The receiving side below does likewise.
    message.giveQuantityCount = giveCount;
    // Each quantity takes a single byte in this record, so 255 is the largest it can carry.
    for (uint32_t i = 0; i < giveCount; ++i)
        message.giveQuantities[i] = giveQuantities ? (uint8_t)giveQuantities[i] : 1;
    message.value2 = value2;
    message.recvCount = recvCount;
    ICopyList(message.recvItems, recvItems, recvCount);
    message.recvQuantityCount = recvCount;
    for (uint32_t i = 0; i < recvCount; ++i)
        message.recvQuantities[i] = recvQuantities ? (uint8_t)recvQuantities[i] : 1;
    ICharCliSend(message);
}

// Attributes -------------------------------------------------------------------

// The rank changes are pending changes of the attribute records
// (charcliattrib.cpp); a full set leaves them to the server's answer.
void CharCliAttribSetAll(AgentId agent, uint32_t count, const uint32_t attributes[], const uint32_t ranks[]) {
    // The agent must already have attribute state here; a set for an agent without it is a
    // caller's error, not a refusal.
    const bool attribState = CharCliAttribHasState(agent);
    ASSERT(attribState);
    // One clipped count serves both lists, so each attribute keeps the rank at its own index.
    // Pairs beyond CHAR_ATTRIB_PAIRS are dropped.
    const uint32_t pairs = IMin(count, CHAR_ATTRIB_PAIRS);
    CharMsgAttribSetAll message = {CHAR_MSG_ATTRIB_SET_ALL, agent, pairs, {}, pairs, {}};
    ICopyList(message.attributes, attributes, pairs);
    ICopyList(message.ranks, ranks, pairs);
    ICharCliSend(message);
}

// Quests -------------------------------------------------------------------------

void CharCliQuestAbandon(uint32_t quest) {
    // The quest must be in the client's own list. It is not taken out of the list here; this call
    // only sends the request.
    ASSERTMSG(ICharCliQuestFind(ICharCliGetContext(), quest), "context->challengeSortArray.Find(challenge)");
    ISendValue(CHAR_MSG_QUEST_ABANDON, quest);
}

void CharCliQuestRequestInfo(uint32_t quest) {
    ASSERTMSG(ICharCliQuestFind(ICharCliGetContext(), quest), "context->challengeSortArray.Find(challenge)");
    ISendValue(CHAR_MSG_QUEST_REQUEST_INFO, quest);
}

void CharCliQuestClearActive() {
    // The state changes before the broadcast, so a listener that reads activeQuest already finds
    // CHAR_QUEST_NONE.
    ICharCliGetContext()->activeQuest = CHAR_QUEST_NONE;
    FrameBroadcast(UI_MSG_QUEST_ACTIVE_CLEARED, nullptr, nullptr);
    ICharCliSend(CharMsgEmpty{CHAR_MSG_QUEST_CLEAR_ACTIVE});
}

void CharCliQuestSetActive(uint32_t quest) {
    CharCliContext* const context = ICharCliGetContext();
    const CharCliQuest* const ptr = ICharCliQuestFind(context, quest);
    // An unknown quest stops here, before activeQuest changes, and ptr is read further down
    // without another test.
    ASSERT(ptr);
    context->activeQuest = quest;
    // The second word tells the server that the quest has no marker to
    // show; one with a marker is shown at once.
    const bool marked = std::isfinite(ptr->marker.x) || std::isfinite(ptr->marker.y);
    // One finite coordinate is enough to count as marked. With x infinite and y = 3 the broadcast
    // goes out and the second word is 0; with neither finite there is no broadcast and the word is
    // 1.
    if (marked)
        ICharCliQuestBroadcast(UI_MSG_QUEST_ACTIVE_SET, *ptr);
    ISendValues(CHAR_MSG_QUEST_SET_ACTIVE, quest, marked ? 0 : 1);
}

// Heroes ---------------------------------------------------------------------------

void CharCliHeroSetAiMode(AgentId hero, uint32_t mode) {
    // The calls of this section that take an AgentId name the hero by its agent. Adding, kicking,
    // enabling and disabling take a hero number instead, and the two must not be mixed.
    ASSERT(mode < CHAR_AI_MODES);
    ISendValues(CHAR_MSG_HERO_SET_AI_MODE, hero, mode);
}

void CharCliHeroSetTarget(AgentId hero, AgentId target) {
    ICharCliSend(CharMsgHeroSetTarget{CHAR_MSG_HERO_SET_TARGET, hero, target});
}

void CharCliHeroClearTarget(AgentId hero) {
    ICharCliSend(CharMsgHeroClearTarget{CHAR_MSG_HERO_CLEAR_TARGET, hero});
}

// Sends the key itself and reads no skill bar, unlike CharCliAgentUseSkill, which looks up the
// skill and copy and sends those. There is no gate here either.
void CharCliHeroUseSkill(AgentId hero, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    ISendValues(CHAR_MSG_HERO_USE_SKILL, hero, hotKey);
}

// The bound is stricter than that of IAssertHero: the value HEROES passes there but not here. The
// caller gets the map kind back when not on an outpost.
uint32_t CharCliHeroAdd(uint32_t hero) {
    ASSERT(hero < HEROES);
    ASSERT(hero != HERO_UNUSED);
    uint32_t refusal = CHAR_REQUEST_SENT;
    if (ICharCliGate(CHAR_GATE_OUTPOST, &refusal))
        ISendValue(CHAR_MSG_HERO_ADD, hero);
    return refusal;
}

uint32_t CharCliHeroKick(uint32_t hero) {
    IAssertHero(hero);
    return IHeroKick(hero);
}

// Two requests follow the local change. The kick goes on an outpost alone, while the hero mode 0
// is sent from any map.
void CharCliHeroDisable(uint32_t hero) {
    // The hero table changes whether or not the requests may go.
    ICharCliHeroDisableLocal(hero);
    ICharCliHeroSetLocalState(hero, 0);
    IAssertHero(hero);
    IHeroKick(hero);
    ISendValues(CHAR_MSG_HERO_MODE, hero, 0);
}

// Enabling also sends a kick when on an outpost, before the new mode. The mode goes out one
// higher, 0 as 1 and 2 as 3, which keeps it apart from the 0 that CharCliHeroDisable sends.
void CharCliHeroEnable(uint32_t hero, uint32_t mode) {
    uint32_t appearance[COMPOSITE_APPEARANCE_WORDS];
    CompositeGetAppearance(nullptr, appearance);
    // Just the first appearance word is kept as the hero's local state; disabling sets the same
    // state to 0.
    ICharCliHeroSetLocalState(hero, appearance[0]);
    IAssertHero(hero);
    IHeroKick(hero);
    // Mode 0 on the wire is the disabled hero.
    ISendValues(CHAR_MSG_HERO_MODE, hero, mode + 1);
}

// The compass ---------------------------------------------------------------------

void CharCliSendCompassMarker(AgentId hero, const AgentPlanePoint& point) {
    if (ICharCliGate(CHAR_GATE_GAME, nullptr))
        ICharCliSend(CharMsgCompassMarker{CHAR_MSG_COMPASS_MARKER, hero, point.x, point.y, point.plane});
}

void CharCliSendCompassPoint(const AgentPlanePoint& point) {
    if (ICharCliGate(CHAR_GATE_GAME, nullptr))
        ISendPoint(CHAR_MSG_COMPASS_POINT, point);
}

void CharCliSendPath(uint32_t value, uint32_t knotCount, const CharCliKnot knots[]) {
    CharMsgPath message = {CHAR_MSG_PATH, value, knotCount, {}};
    // Checked before the loop writes, since knotCount comes from the caller and the array in the
    // record is fixed. No knots at all is accepted and still sends a record.
    ASSERT(knotCount <= arrsize(message.knotData));
    // Each knot becomes one word, x in the low 16 bits and y in the high 16: x = 3 and y = 2 give
    // 0x00020003. An x that needs more than 16 bits would spill into y.
    for (uint32_t i = 0; i < knotCount; ++i)
        message.knotData[i] = (uint32_t)knots[i].x | (uint32_t)knots[i].y << 16;
    ICharCliSend(message);
}

// Movement --------------------------------------------------------------------------

uint32_t CharCliSendMoveToAgent(AgentId agent) {
    // Sends the same message as CharCliSendMoveToAgent2 with the second word fixed at 1. This one
    // reports a refusal, while the other drops it.
    uint32_t refusal = CHAR_REQUEST_SENT;
    if (ICharCliGate(CHAR_GATE_GAME, &refusal))
        ISendValues(CHAR_MSG_MOVE_TO_AGENT, agent, 1);
    return refusal;
}

void CharCliSendMoveToAgent2(AgentId agent, uint32_t value) {
    ISendValuesGated(CHAR_GATE_GAME, CHAR_MSG_MOVE_TO_AGENT, agent, value);
}

void CharCliSendMapTravel(uint32_t value) {
    ISendValue(CHAR_MSG_MAP_TRAVEL, value);
}

// Skills -----------------------------------------------------------------------------

namespace {

// A request about one key of an agent's skill bar goes when the bar is
// known and the gate lets it: true with the key's skill and copy; *result
// is what the caller answers either way.
bool ISkillBarRequest(AgentId agent, uint32_t hotKey, uint32_t gate, uint32_t* skill, uint32_t* copy,
                      uint32_t* result) {
    *skill = 0;
    *copy = 0;
    // The bar is looked up before the gate is asked, so an unknown bar answers
    // CHAR_REQUEST_REFUSED whatever the map is.
    if (!ICharCliSkillBarGetHotKey(agent, hotKey, skill, copy)) {
        *result = CHAR_REQUEST_REFUSED;
        return false;
    }
    *result = CHAR_REQUEST_SENT;
    // The gate writes its own answer over *result when it refuses, which is how the map kind
    // reaches the caller.
    return ICharCliGate(gate, result);
}

} // namespace

// The three locals need no initial values because ISkillBarRequest sets them on every path, so
// result can be returned even when nothing was sent.
uint32_t CharCliAgentUseSkillOnTarget(AgentId agent, uint32_t hotKey, AgentId target) {
    IAssertSkillBarHotKey(hotKey);
    uint32_t skill;
    uint32_t copy;
    uint32_t result;
    if (ISkillBarRequest(agent, hotKey, CHAR_GATE_GAME, &skill, &copy, &result))
        ICharCliPackAgentUseSkillOnTarget(agent, skill, copy, target);
    return result;
}

uint32_t CharCliHeroSkillUse(AgentId agent, uint32_t hotKey, AgentId target) {
    return CharCliAgentUseSkillOnTarget(agent, hotKey, target);
}

uint32_t CharCliAgentUseSkill(AgentId agent, uint32_t hotKey) {
    IAssertSkillBarHotKey(hotKey);
    uint32_t skill;
    uint32_t copy;
    uint32_t result;
    if (ISkillBarRequest(agent, hotKey, CHAR_GATE_GAME, &skill, &copy, &result))
        ICharCliPackAgentUseSkill(agent, skill, copy);
    return result;
}

// There is no cancel record: the cancel goes out as an untargeted use of the skill on that key,
// the same message CharCliAgentUseSkill sends.
uint32_t CharCliHeroSkillCancel(AgentId agent, uint32_t hotKey) {
    return CharCliAgentUseSkill(agent, hotKey);
}

void CharCliSendSkillMonitor(AgentId agent, uint32_t value) {
    ISendValues(CHAR_MSG_SKILL_MONITOR, agent, value);
}

void CharCliSendSkillPlace(uint32_t value) {
    ISendGated(CHAR_GATE_ABLE, CHAR_MSG_SKILL_PLACE, value);
}

void CharCliSendSkillCaptureCancel() {
    ICharCliSend(CharMsgEmpty{CHAR_MSG_SKILL_CAPTURE_CANCEL});
}

void CharCliSendSkillCapture(uint32_t skill) {
    ISendValue(CHAR_MSG_SKILL_CAPTURE, skill);
}

// The old skill and copy are fetched but not used; the lookup serves to prove that the bar is
// known. The local bar changes only once the gate has passed, so a refusal leaves it as it was.
uint32_t CharCliSkillBarSet(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    IAssertSkillBarHotKey(hotKey);
    uint32_t oldSkill;
    uint32_t oldCopy;
    uint32_t result;
    if (ISkillBarRequest(agent, hotKey, CHAR_GATE_OUTPOST_OR_SYNTH, &oldSkill, &oldCopy, &result)) {
        ICharCliSkillBarSetLocal(agent, hotKey, skill, copy);
        ICharCliPackSkillBarSet(agent, hotKey, skill, copy);
    }
    return result;
}

uint32_t CharCliSkillBarLoad(AgentId agent, uint32_t count, const uint32_t skills[]) {
    uint32_t skill;
    uint32_t copy;
    uint32_t result;
    // Key 0 is just a probe for whether the agent's bar is known; its skill and copy are ignored.
    if (ISkillBarRequest(agent, 0, CHAR_GATE_OUTPOST_OR_SYNTH, &skill, &copy, &result)) {
        // The local load receives the full count, while the packer clips its own copy to
        // CHAR_SKILL_BAR_SKILLS.
        ICharCliSkillBarLoadLocal(agent, count, skills);
        ICharCliPackSkillBarLoad(agent, count, skills);
    }
    return result;
}

// No gate is asked here. If key 2 holds skill 40 and key 5 is empty, the server gets a move of
// skill 40 to key 5; with the keys passed the other way round, the last branch sends the same
// move. Two empty keys send nothing.
void CharCliSkillBarSwap(AgentId agent, uint32_t hotKey1, uint32_t hotKey2) {
    ASSERTMSG(hotKey1 < CHAR_SKILL_HOTKEYS, "hotKey1 < arrsize(hotKeyState->hotKey)");
    ASSERTMSG(hotKey2 < CHAR_SKILL_HOTKEYS, "hotKey2 < arrsize(hotKeyState->hotKey)");
    uint32_t skill1 = 0;
    uint32_t copy1 = 0;
    uint32_t skill2 = 0;
    uint32_t copy2 = 0;
    // Both keys are read before the local swap, because the messages name what each key held
    // beforehand. If either lookup fails, nothing changes and nothing is sent.
    if (!ICharCliSkillBarGetHotKey(agent, hotKey1, &skill1, &copy1) ||
        !ICharCliSkillBarGetHotKey(agent, hotKey2, &skill2, &copy2))
        return;
    // The keys change places whether or not a request goes.
    ICharCliSkillBarSwapLocal(agent, hotKey1, hotKey2);
    // One skill moves to the empty key: the server hears of the move alone.
    if (skill1 && skill2)
        ICharCliPackSkillBarSwap(agent, skill1, copy1, skill2, copy2);
    else if (skill1)
        ICharCliPackSkillBarMove(agent, skill1, copy1, hotKey2);
    else if (skill2)
        ICharCliPackSkillBarMove(agent, skill2, copy2, hotKey1);
}

// Actions -------------------------------------------------------------------------------

void CharCliSendEffectAction(uint32_t a, uint32_t b) {
    ISendValues(CHAR_MSG_EFFECT_ACTION, a, b);
}

void CharCliSendAgentAction(AgentId agent, uint32_t value) {
    ISendValues(CHAR_MSG_AGENT_ACTION, agent, value);
}

void CharCliSendTargetAction(uint32_t action, AgentId agent) {
    ISendValues(CHAR_MSG_TARGET_ACTION, action, agent);
}

void CharCliSendWeaponSetSwap(AgentId agent, uint32_t a, uint32_t b) {
    ICharCliSend(CharMsgValues3{CHAR_MSG_WEAPON_SET_SWAP, {agent, a, b}});
}

void CharCliRequestAttack(AgentId target, uint32_t flag) {
    // A dead character is stopped too: the attack asks only that it exists.
    ISendValuesGated(CHAR_GATE_GAME | CHAR_GATE_PRESENT | CHAR_GATE_STOP, CHAR_MSG_ATTACK, target, flag);
}

void CharCliRequestCancelAction() {
    if (ICharCliGate(CHAR_GATE_ABLE, nullptr))
        ICharCliSend(CharMsgEmpty{CHAR_MSG_CANCEL_ACTION});
}

// Asks for a character but not a living one, so the request still goes while the character is
// dead.
void CharCliSendEffectRemove(uint32_t value) {
    ISendGated(CHAR_GATE_PRESENT, CHAR_MSG_EFFECT_REMOVE, value);
}

// Uses its own test instead of a gate, so neither the map nor death is asked about directly. The
// null test must come first, since the bundle lookup reads the character's agent.
uint32_t CharCliRequestDropBundle() {
    const CCharCliChar* const controlled = ICharCliGetControlledChar();
    if (!controlled || !CharCliAgentGetBundle(controlled->m_agent))
        return CHAR_REQUEST_REFUSED;
    ICharCliSend(CharMsgEmpty{CHAR_MSG_DROP_BUNDLE});
    return CHAR_REQUEST_SENT;
}

void CharCliSendGoldRequest(uint32_t value) {
    ISendValue(CHAR_MSG_GOLD_REQUEST, value);
}

void CharCliSendUseItem(uint32_t item) {
    ISendValue(CHAR_MSG_USE_ITEM, item);
}

void CharCliSendUseItemOnAgent(AgentId agent, uint32_t item) {
    ISendValues(CHAR_MSG_USE_ITEM_ON_AGENT, agent, item);
}

void CharCliSendWeaponSetSelect(uint32_t index) {
    ISendValue(CHAR_MSG_WEAPON_SET_SELECT, index);
}

// The pattern of the interactions below: a dead or absent character is refused, and a living one
// is stopped before the record goes, so movement and the new action do not overlap on the client's
// side.
void CharCliRequestInteract(AgentId agent) {
    ISendGated(CHAR_GATE_ABLE | CHAR_GATE_STOP, CHAR_MSG_INTERACT, agent);
}

void CharCliRequestFollow(AgentId agent, uint32_t value) {
    ISendValuesGated(CHAR_GATE_ABLE | CHAR_GATE_STOP, CHAR_MSG_FOLLOW, agent, value);
}

void CharCliRequestPickUp(AgentId agent, uint32_t value) {
    ISendValuesGated(CHAR_GATE_ABLE | CHAR_GATE_STOP, CHAR_MSG_PICK_UP, agent, value);
}

// Goes without a gate: neither a controlled character nor a particular map is needed.
void CharCliSendTargetSelect(AgentId agent) {
    ISendValue(CHAR_MSG_TARGET_SELECT, agent);
}

void CharCliSendCallTarget(uint32_t value) {
    ISendValue(CHAR_MSG_CALL_TARGET, value);
}

void CharCliRequestDialog(AgentId agent) {
    ISendGated(CHAR_GATE_ABLE | CHAR_GATE_STOP, CHAR_MSG_DIALOG, agent);
}

void CharCliSendItemAction(uint32_t a, uint32_t bagId, uint32_t b) {
    ICharCliSend(CharMsgValues3{CHAR_MSG_ITEM_ACTION, {a, bagId, b}});
}

// The agent leads the record, followed by the same three words that CharCliSendItemAction sends.
void CharCliSendItemActionOnAgent(AgentId agent, uint32_t a, uint32_t bagId, uint32_t b) {
    ICharCliSend(CharMsgValues4{CHAR_MSG_ITEM_ACTION_ON_AGENT, {agent, a, bagId, b}});
}

void CharCliRequestUseAgent(AgentId agent, uint32_t value) {
    ISendValuesGated(CHAR_GATE_ABLE | CHAR_GATE_STOP, CHAR_MSG_USE_AGENT, agent, value);
}

void CharCliRequestAgentCommand(AgentId agent, uint32_t value) {
    ISendValuesGated(CHAR_GATE_ABLE | CHAR_GATE_STOP, CHAR_MSG_AGENT_COMMAND, agent, value);
}

void CharCliSendAgentSelect(AgentId a, AgentId b) {
    ISendValues(CHAR_MSG_AGENT_SELECT, a, b);
}

// Vendors, guild services and transactions ------------------------------------------

void CharCliSendGuildServiceBuy(uint32_t choice, uint32_t value, uint32_t itemCount, const uint32_t items[]) {
    if (!ICharCliGate(CHAR_GATE_ABLE, nullptr))
        return;
    // The record holds value before choice, the reverse of the parameters. Too many items are
    // clipped here, whereas the transactions below assert their counts.
    CharMsgGuildServiceBuy message = {
        CHAR_MSG_GUILD_SERVICE_BUY, value, choice, IMin(itemCount, CHAR_GUILD_SERVICE_ITEMS), {}};
    ICopyList(message.items, items, message.itemCount);
    ICharCliSend(message);
}

void CharCliSendGuildFactionChange(uint32_t a, uint32_t b, uint32_t c) {
    if (ICharCliGate(CHAR_GATE_ABLE, nullptr))
        ICharCliSend(CharMsgValues3{CHAR_MSG_GUILD_FACTION_CHANGE, {a, b, c}});
}

void CharCliSendGuildRegister(uint32_t value, const char16_t name[], const char16_t tag[]) {
    if (!ICharCliGate(CHAR_GATE_ABLE, nullptr))
        return;
    CharMsgGuildRegister message = {CHAR_MSG_GUILD_REGISTER, value, {}, {}};
    // Name and tag are copied under separate limits, and each constant has to match the size of
    // its array in the record.
    StrCopy(message.name, name, CHAR_GUILD_NAME_CHARS);
    StrCopy(message.tag, tag, CHAR_GUILD_TAG_CHARS);
    ICharCliSend(message);
}

void CharCliSendGuildTabard(uint32_t value, const CharCliTabard& tabard) {
    if (ICharCliGate(CHAR_GATE_ABLE, nullptr))
        ICharCliSend(
            CharMsgGuildTabard{CHAR_MSG_GUILD_TABARD,
                               value,
                               {tabard.a, tabard.b, tabard.c, tabard.d, tabard.e, tabard.f, tabard.g}});
}

void CharCliSendNpcCommandA(uint32_t value) {
    ISendGated(CHAR_GATE_ABLE, CHAR_MSG_NPC_COMMAND_A, value);
}

void CharCliSendNpcCommandB(uint32_t value) {
    ISendGated(CHAR_GATE_ABLE, CHAR_MSG_NPC_COMMAND_B, value);
}

void CharCliSendNpcRequest(uint32_t value) {
    ISendValue(CHAR_MSG_NPC_REQUEST, value);
}

void CharCliSendQuoteRequest(uint32_t value) {
    ISendGated(CHAR_GATE_ABLE, CHAR_MSG_QUOTE_REQUEST, value);
}

// Carries items without quantities. The counts are asserted before the gate, so a bad count is
// caught even when the request would have been refused.
void CharCliSendTraderTransaction(uint32_t type, uint32_t flag, uint32_t value, uint32_t giveItemCount,
                                  const uint32_t giveItems[], uint32_t value2, uint32_t recvItemCount,
                                  const uint32_t recvItems[]) {
    ASSERT(giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    ASSERT(recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    if (!ICharCliGate(CHAR_GATE_ABLE, nullptr))
        return;
    // The comparison reduces the flag to 0 or 1, so a flag of 7 is sent as 1.
    CharMsgTraderTransaction message = {
        CHAR_MSG_TRADER_TRANSACTION, type, flag != 0, value, giveItemCount, {}, value2, recvItemCount, {}};
    ICopyList(message.giveItems, giveItems, giveItemCount);
    ICopyList(message.recvItems, recvItems, recvItemCount);
    ICharCliSend(message);
}

namespace {

// Whether every item given is given whole: its quantity as the item records
// keep it. An item they do not know is not.
bool IGivesWholeItems(uint32_t count, const uint32_t items[], const uint32_t quantities[]) {
    // An empty list counts as whole, since the loop finds nothing to object to.
    for (uint32_t i = 0; i < count; ++i) {
        // The item is validated first, so the quantity is asked only of one the records know.
        // Giving 10 from a stack of 10 passes; giving 4 of it makes the whole list fail.
        if (!ItemCliValidate(items[i]) || ItemCliGetQuantity(items[i]) != quantities[i])
            return false;
    }
    return true;
}

} // namespace

uint32_t CharCliSendTransaction(uint32_t type, uint32_t value, uint32_t giveItemCount,
                                const uint32_t giveItems[], const uint32_t giveQuantities[], uint32_t value2,
                                uint32_t recvItemCount, const uint32_t recvItems[],
                                const uint32_t recvQuantities[]) {
    ASSERT(giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    ASSERT(recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    uint32_t refusal;
    if (!ICharCliGate(CHAR_GATE_ABLE, &refusal))
        return refusal;
    // Quantities that merely repeat the full stacks are dropped. When recvQuantities is null as
    // well, ICharCliPackTransaction then sends the shorter record.
    if (giveQuantities && IGivesWholeItems(giveItemCount, giveItems, giveQuantities))
        giveQuantities = nullptr;
    ICharCliPackTransaction(type, value, giveItemCount, giveItems, giveQuantities, value2, recvItemCount,
                            recvItems, recvQuantities);
    return CHAR_REQUEST_SENT;
}

void CharCliSendAccountNameSet(uint32_t value, const char16_t name[]) {
    if (!ICharCliGate(CHAR_GATE_ABLE, nullptr))
        return;
    CharMsgAccountNameSet message = {CHAR_MSG_ACCOUNT_NAME_SET, value, {}};
    StrCopy(message.name, name, CHAR_ACCOUNT_NAME_CHARS);
    ICharCliSend(message);
}

// Other requests --------------------------------------------------------------------------

void CharCliSendObserveRequest(uint32_t value) {
    ISendValue(CHAR_MSG_OBSERVE_REQUEST, value);
}

void CharCliSetProfessionSecondary(AgentId agent, uint32_t profession) {
    ISendValues(CHAR_MSG_PROFESSION_SECONDARY, agent, profession);
}

void CharCliSendPrefData(uint32_t bytes, const void* data) {
    CharMsgPrefData message = {CHAR_MSG_PREF_DATA, bytes, {}};
    // The size is asserted before the gate, so an oversized block is caught even with no character
    // present. Zero bytes are allowed: data is then not read, and the record still goes.
    ASSERT(bytes <= sizeof(message.data));
    if (!ICharCliGate(CHAR_GATE_PRESENT, nullptr))
        return;
    if (bytes)
        MemCopy(message.data, data, bytes);
    ICharCliSend(message);
}

void CharCliSendKeyCommand(uint32_t a, uint32_t b) {
    ISendValues(CHAR_MSG_KEY_COMMAND, a, b);
}

void CharCliSendTitleSelect(uint32_t title) {
    ISendValue(CHAR_MSG_TITLE_SELECT, title);
}

// Clearing has a message of its own rather than a special title number passed to
// CharCliSendTitleSelect.
void CharCliSendTitleClear() {
    ICharCliSend(CharMsgEmpty{CHAR_MSG_TITLE_CLEAR});
}

void CharCliSendCharCreateChoice(uint32_t a, uint32_t b) {
    ISendValues(CHAR_MSG_CHAR_CREATE_CHOICE, a, b);
}

// The vote must be below CHAR_VOTES, and the text is copied under the limit CHAR_VOTE_TEXT_CHARS.
// No gate is asked, so a vote needs no controlled character.
void CharCliSendVote(const char16_t text[], uint32_t vote) {
    ASSERT(vote < CHAR_VOTES);
    CharMsgVote message = {CHAR_MSG_VOTE, {}, vote};
    StrCopy(message.text, text, CHAR_VOTE_TEXT_CHARS);
    ICharCliSend(message);
}
