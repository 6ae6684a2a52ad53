// The character client's record and what only the module uses.
#pragma once

#include "game/char/charcli.h"

#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/list.h"

#include <cstdint>

// A player: owned texts are null or heap blocks. Records move as bytes.
struct CharCliPlayer {
    AgentId agent;
    CharClassData data;
    char16_t* codedName;
    char16_t* name;
    PlayerId link;
};

// A monster class: its name and at most CHAR_MONSTER_COMPOSITES composite
// data ids.
constexpr uint32_t CHAR_MONSTER_COMPOSITES = 8;
struct CharCliMonsterClass {
    CharClassData data;
    char16_t* name;
    uint32_t compositeCount;
    uint32_t composite[CHAR_MONSTER_COMPOSITES];
};

// A character agent's own record, as the server reported it: zero until it
// did. Records move as bytes.
struct CharCliAgentRec {
    uint32_t composite;
    uint32_t equipModel[CHAR_EQUIP_PIECES];
    uint32_t equipColor[CHAR_EQUIP_PIECES];
    uint32_t level;
    uint32_t flagsOverride; // applies when its top byte is set
    char16_t* name;
};
constexpr uint32_t CHAR_FLAGS_OVERRIDE_MASK = 0xFF000000;

// An entry of the agent team list, sorted by agent.
struct CharCliAgentTeam {
    AgentId agent;
    uint32_t teamKey;
    CharClassId classId;
};

class CCharCliChar;

// The members in the order of their reset. Owned texts are null or blocks of
// the heap, terminated.
struct CharCliContext {
    TArray<CharCliAgentTeam> agentTeams = TArray<CharCliAgentTeam>(21);
    TList<CCharCliChar> chars; // kept across maps; the first object sets its link offset
    CBitArray questDoneBits;   // kept across maps
    uint32_t activeQuest;
    uint32_t clientFlags;
    TArray<CharCliHero> heroes = TArray<CharCliHero>(7); // activated, sorted by agent
    PlayerId localPlayerId;
    CCharCliChar* playerControlledChar;
    uint32_t reportedValueA;
    char16_t* controlledName;
    uint32_t reportedValueB;
    AgentPoint controlledPosition; // last reported to the server; unset at +infinity
    uint32_t playerTeamToken;
    TArray<CharCliAgentRec> agentRecs = TArray<CharCliAgentRec>(4);
    TArray<CharCliMonsterClass> monsterClasses = TArray<CharCliMonsterClass>(5);
    TArray<CharCliPlayer> players = TArray<CharCliPlayer>(3);
};

CharCliContext* ICharCliGetContext();

// The record of the id, the array grown to hold it with empty records.
CharCliPlayer* ICharCliPlayerGrow(CharCliContext* context, PlayerId playerId);
CharCliMonsterClass* ICharCliMonsterClassGrow(CharCliContext* context, uint32_t index);
// The agent's own record, the array grown to hold it with zero records.
CharCliAgentRec* ICharCliAgentRecGrow(CharCliContext* context, AgentId agent);
// Frees the records' texts and empties the arrays.
void ICharCliPlayersClear(CharCliContext* context);
void ICharCliMonsterClassesClear(CharCliContext* context);
void ICharCliAgentRecsClear(CharCliContext* context);
// The entry of the agent in the agent team list, or null.
const CharCliAgentTeam* ICharCliAgentTeamFind(const CharCliContext* context, AgentId agent);

// The send table: every request's descriptor.
const MsgSendEntry* ICharCliGetSendTable(uint32_t* count);

// Sends a request's record on the game connection; the record's size is
// its descriptor's, so a record type serves as its own packer.
template <class T>
void ICharCliSend(const T& record) {
    MsgConnSend(GcGetGameConn(), sizeof(record), &record);
}

// The gates of the requests. A request names the gates it needs; they are
// tested in the order of the bits, the map's before the character's, and
// the movement is stopped only when every other gate passed.
enum : uint32_t {
    CHAR_GATE_GAME = 1 << 0,             // on a game map
    CHAR_GATE_OUTPOST = 1 << 1,          // on an outpost
    CHAR_GATE_OUTPOST_OR_SYNTH = 1 << 2, // on an outpost, or with CHAR_CLIENT_FLAG_SYNTH
    CHAR_GATE_PRESENT = 1 << 3,          // the controlled character exists
    CHAR_GATE_ABLE = 1 << 4,             // it exists and is not dead
    CHAR_GATE_STOP = 1 << 5,             // its movement is stopped before the send
};
// Whether the request may go: CHAR_REQUEST_SENT in *refusal when it may,
// else what the request answers for the gate that refused it.
bool ICharCliGate(uint32_t gates, uint32_t* refusal);
// The controlled character, or null; and whether it exists and lives.
CCharCliChar* ICharCliGetControlledChar();
bool ICharCliIsControlledAble();
// Stops the controlled character's movement, which the frames learn from
// UI_MSG_CONTROLLED_STOPPED.
void ICharCliStopControlled();

// The motion code of a walk from the signs of its two axes: 1 straight on
// (and standing), 2 to 8 the other seven ways.
uint32_t ICharCliMotionCode(float a, float b);
// The share of full speed a walk of the motion code goes at: backwards and
// sideways are slower.
float ICharCliMotionSpeed(uint32_t motionCode);
// The controlled position unset: the next report of the position is sent.
void ICharCliResetControlledPosition(CharCliContext* context);

// The skill bar's hot key: false when the agent has no skill bar.
bool ICharCliSkillBarGetHotKey(AgentId agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);

// The packers of the requests whose senders need state the module keeps
// elsewhere (attribute records, skill bars, the character's walk and turn,
// the item quantities): each builds its record and sends it.
void ICharCliPackAttribChange(uint32_t id, AgentId agent, uint32_t changeNumber, uint32_t attribute);
void ICharCliPackAgentUseSkill(AgentId agent, uint32_t skill, uint32_t copy);
void ICharCliPackAgentUseSkillOnTarget(AgentId agent, uint32_t skill, uint32_t copy, AgentId target);
// Message 37 for a skill of type 14, 68 for any other.
void ICharCliPackUseSkill(uint32_t skillType, uint32_t skill, uint32_t copy, AgentId target, uint32_t flag);
void ICharCliPackMoveDirection(const AgentPlanePoint& position, const Coord2f& step, uint32_t motionCode);
void ICharCliPackMoveToPoint(const AgentPlanePoint& point);
void ICharCliPackRotation(uint32_t a, uint32_t b);
void ICharCliPackSyncPosition(const AgentPlanePoint& point);
void ICharCliPackSkillBarSet(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
void ICharCliPackSkillBarLoad(AgentId agent, uint32_t count, const uint32_t skills[]);
void ICharCliPackSkillBarSwap(AgentId agent, uint32_t skill1, uint32_t copy1, uint32_t skill2,
                              uint32_t copy2);
void ICharCliPackSkillBarMove(AgentId agent, uint32_t skill, uint32_t copy, uint32_t hotKey);
// Message 72 without quantities; 75 when either list has them, a list
// without quantities going as 1 for each item. Quantities go as their
// low byte.
void ICharCliPackTransaction(uint32_t type, uint32_t value, uint32_t giveCount, const uint32_t giveItems[],
                             const uint32_t giveQuantities[], uint32_t value2, uint32_t recvCount,
                             const uint32_t recvItems[], const uint32_t recvQuantities[]);
