// The character client's record and what only the module uses.
#pragma once

#include "game/char/charcli.h"
#include "game/char/charpool.h"

#include "engine/sound/snd.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"

#include <cstdint>

// The players that link to one player, with the value the server gave the
// list. Made when a player first joins it or the value comes.
struct CharCliPlayerLinks {
    PlayerId player;
    uint32_t value;
    TArray<PlayerId> members = TArray<PlayerId>(8);
};

// A player: owned texts and the link list are null or heap blocks. Records
// move as bytes.
struct CharCliPlayer {
    AgentId agent;
    CharClassData data;
    char16_t* codedName;
    char16_t* name;
    PlayerId link;
    CharCliPlayerLinks* links;
    uint32_t extra;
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

// An agent's pools and state flags, as the agent events and values report
// them: zero-sized pools are never made, a new record has fresh ones.
constexpr uint32_t CHAR_AGENT_POOLS = 3;
struct CharCliAgentValues {
    CharPool pool[CHAR_AGENT_POOLS];
    uint32_t flags; // CHAR_STATUS_DEAD zeroes every pool
};
// The action parameters that event types 23 to 27 set and 22 and 28 use.
constexpr uint32_t CHAR_ACTION_PARAMS = 5;

// The text list's pairs, the mission entries and the value list's pairs;
// texts are owned.
struct CharCliTextRec {
    uint32_t value;
    char16_t* text;
};
struct CharCliMissionRec {
    uint32_t id;
    char16_t* text;
    uint32_t value;
};
struct CharCliValuePair {
    uint32_t key;
    uint32_t value;
};

// An entry of the agent team list, sorted by agent.
struct CharCliAgentTeam {
    AgentId agent;
    uint32_t teamKey;
    CharClassId classId;
};

class CCharCliChar;

// Attributes. A pending change: the rank and the points it moved, as
// clamped when it applied (the points delta is the cost as a negative
// number, or the refund).
struct CharCliAttribMod {
    uint32_t sequence;
    uint32_t attribute;
    int32_t rankDelta;
    int32_t pointsDelta;
};
struct CharCliAttribState {
    AgentId agent;
    CharCliAttrib attrib[CHAR_ATTRIBUTES];
    TArray<CharCliAttribMod> mods = TArray<CharCliAttribMod>(16); // oldest first
    TArray<uint32_t> freeSequences = TArray<uint32_t>(64);        // reused last first
    uint32_t nextSequence = 0;
    TArray<uint32_t> visible = TArray<uint32_t>(64); // attribute ids, ascending
    int32_t attribPointsAvail = 0;                   // never below 0
    uint32_t pointsTotal = 0;
};

// An agent's professions, sorted by agent.
struct CharCliProfession {
    AgentId agent;
    uint32_t primary;
    uint32_t secondary;
    uint32_t secondaryBits;
    uint32_t flag; // bit 0: the controlled character's attributes follow the playable chapters
};
constexpr uint32_t CHAR_PROFESSION_FLAG_PLAYABLE = 1;

// An agent's morale.
struct CharCliMorale {
    AgentId agent;
    THashLink link;
    int32_t value;
};

// A map marker, numbered by the server (0 is a free slot).
struct CharCliMapMarker {
    uint32_t marker;
    float x;
    float y;
    uint32_t plane;
    uint32_t word4;
    uint32_t a;
    uint32_t b;
    uint32_t c;
    uint32_t word8;
    char16_t* text;
};

class CCharCliObserver;

// Skills: an agent's bar of hot keys (CharCliHotKey, charcli.h) and its
// uses under way.
// A use under way: key (skill << 16) + copy, and the uses not yet ended.
struct CharCliSkillPending {
    uint32_t key;
    uint32_t refCount;
};
struct CharCliHotKeyState {
    AgentId agent;
    CharCliHotKey hotKey[CHAR_SKILL_HOTKEYS];
    uint32_t disabledMask;
    TArray<CharCliSkillPending> pending = TArray<CharCliSkillPending>(32); // by key
    uint32_t activating = CHAR_HOTKEY_NONE;
};
struct CharCliSkillCopies {
    uint32_t skill;
    uint32_t copies;
};

// Buffs of one agent, each list sorted by buff id.
struct CharCliBuffState {
    AgentId agent;
    TArray<CharCliBuffSource> sources = TArray<CharCliBuffSource>(16);
    TArray<CharCliBuffTarget> targets = TArray<CharCliBuffTarget>(10);
};

// A pet; the name is a heap block.
struct CharCliPetRec {
    AgentId pet;
    AgentId owner;
    char16_t* name;
    uint32_t valueA;
    uint32_t valueB;
    uint32_t aiMode;
    AgentId target;
};

// A quest of the log. Texts are heap blocks, null when the server sent
// none.
struct CharCliQuest {
    uint32_t quest;
    uint32_t flags;
    char16_t* name;
    char16_t* text2;
    char16_t* text3;
    uint32_t value;
    CharCliQuestMarker marker;
    uint32_t map;
    char16_t* description;
    char16_t* description2;
};

// A score's entries, one for each time slice.
struct CharCliScoreEntry {
    uint32_t value[CHAR_SCORE_COLUMNS];
};
struct CharCliScore {
    TArray<CharCliScoreEntry> entries = TArray<CharCliScoreEntry>(21);
};

// A statistic as the server reported it and as the interface was told.
struct CharCliStat {
    uint32_t reported;
    uint32_t announced;
};

// The members in the order of their reset. Owned texts are null or blocks of
// the heap, terminated.
struct CharCliContext {
    CharCliAcctNameData* acctNameData;
    TArray<char16_t> textBuffer = TArray<char16_t>(128);    // empty, or one terminated coded string
    TArray<char16_t> textBuffer2 = TArray<char16_t>(128);   // the same for the facing texts
    AgentPoint mapPosition;                                 // +infinity in x and y until reported
    TArray<uint32_t> requestedFiles = TArray<uint32_t>(64); // ascending, unique
    TArray<AgentId> agentList = TArray<AgentId>(64);        // ascending, unique
    uint32_t formationValue;
    TArray<CharCliAgentTeam> agentTeams = TArray<CharCliAgentTeam>(21);
    TList<CCharCliChar> chars; // kept across maps; the first object sets its link offset
    CBitArray questDoneBits;   // kept across maps
    uint32_t activeQuest;
    TArray<CharCliQuest> challengeSortArray = TArray<CharCliQuest>(4); // sorted by quest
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
    TArray<CharCliAttribState*> attribStates = TArray<CharCliAttribState*>(16); // sorted by agent
    TArray<CharCliProfession> professions = TArray<CharCliProfession>(12);
    HASH_DECLARE(CharCliMorale, link) morale; // keyed by agent id
    CCharCliObserver* observer;
    TArray<CharCliMapMarker> mapMarkers = TArray<CharCliMapMarker>(6);
    uint32_t statVisibleMask; // from the statistics messages
    TArray<uint32_t> scoreValues = TArray<uint32_t>(64);
    TArray<CharCliBuffState*> buffStates = TArray<CharCliBuffState*>(7);        // sorted by agent
    TArray<CharCliHeroData> heroPool = TArray<CharCliHeroData>(2);              // sorted by hero
    TArray<CharCliPetRec> pets = TArray<CharCliPetRec>(8);                      // sorted by pet
    TArray<CharCliScore*> scores = TArray<CharCliScore*>(8);                    // kept across maps
    uint32_t timeSliceCount;                                                    // kept across maps
    TArray<AgentId> skillAdrenalineUpdateArray = TArray<AgentId>(64);           // oldest first
    TArray<CharCliHotKeyState*> hotKeyStates = TArray<CharCliHotKeyState*>(64); // sorted by agent
    CBitArray skillBitsA;
    CBitArray ownedSkills;
    TArray<CharCliSkillCopies> skillCopies = TArray<CharCliSkillCopies>(32); // by skill
    TArray<CharCliAgentValues> agentValues = TArray<CharCliAgentValues>(4);  // by agent
    uint32_t actionParams[CHAR_ACTION_PARAMS];                               // P23 to P27
    uint32_t reportedValue;  // event 10's, until a value type uses it
    AgentId charCreateValue; // the agent of the last event 64
    // The explored map: the coded field while it arrives (per map), and the
    // field of cells, which stays until the next one is complete.
    TArray<uint8_t> accumMapInitData = TArray<uint8_t>(64);
    Coord2u accumMapInitDims;
    uint32_t accumMapInitOffset;
    TArray<uint32_t> mapBits = TArray<uint32_t>(64);
    Coord2u mapDims;
    TArray<HSound> mapSounds = TArray<HSound>(64); // oldest first
    // Statistics: what the server reported, and what the interface was told
    // (the commit, pending while the agent view plays its actions, makes
    // them one).
    CharCliStat stat[CHAR_STATS];
    uint32_t pendingStat;
    uint32_t factionValue[CHAR_FACTIONS]; // A to D; D kept across maps
    TArray<CharCliTitle> titles = TArray<CharCliTitle>(6);
    TArray<CharCliTitleTier> titleTiers = TArray<CharCliTitleTier>(21); // kept across maps
    CBitArray mapBitsD;                                                 // kept across maps
    uint32_t mapEffectValue;
    uint32_t mapEffectState;
    // Lists the server fills over several messages, and the map state bits,
    // which are the account's and outlive the map.
    TArray<uint32_t> accumIntList[2] = {TArray<uint32_t>(64), TArray<uint32_t>(64)};
    TArray<CharCliEventEntry> eventList = TArray<CharCliEventEntry>(8);
    TArray<CharCliTextRec> textList = TArray<CharCliTextRec>(32);
    TArray<CharCliMissionRec> missionEntries = TArray<CharCliMissionRec>(21); // sorted by id
    TArray<CharCliValuePair> valueList = TArray<CharCliValuePair>(32);
    CBitArray mapBitsB1;
    CBitArray mapBitsB2;
    CBitArray mapBitsA1;
    CBitArray mapBitsA2;
    CBitArray mapBitsC;
};
// Sounds of the map playing at once.
constexpr uint32_t CHAR_MAP_SOUNDS_MAX = 256;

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

// Names, players, agents, coded text and single values: made and freed with
// the context, emptied by its reset.
void ICharCliNamesClear(CharCliContext* context);
// The value list forgets its first pair keyed by the agent (the last pair
// takes its place).
void ICharCliValueListRemoveAgent(AgentId agent);

// Attributes, professions, morale, observer and player links: what the
// handlers of their messages apply. Each Apply returns null when it applied
// (or had nothing to do), else the reason of its refusal, having changed
// nothing.
const char* ICharCliAttribApplyAnswer(AgentId agent, uint32_t sequence);
const char* ICharCliAttribApplyCreate(AgentId agent, uint32_t pointsAvail, uint32_t pointsTotal);
const char* ICharCliAttribApplyPoints(AgentId agent, uint32_t points);
const char* ICharCliAttribApplyPointsTotal(AgentId agent, uint32_t value);
const char* ICharCliAttribApplyAll(AgentId agent, uint32_t count, const uint32_t ids[],
                                   const uint32_t bases[], const uint32_t values[]);
const char* ICharCliAttribApplyOne(AgentId agent, uint32_t attribute, uint32_t base, uint32_t value);
const char* ICharCliProfessionApplySet(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t flag);
const char* ICharCliProfessionApplyBits(AgentId agent, uint32_t bits);
const char* ICharCliMoraleApply(AgentId agent, int32_t value);
const char* ICharCliObserverApplyAgent(AgentId agent, bool select);
const char* ICharCliObserverApplyMarker(uint32_t marker);
const char* ICharCliPlayerApplyLink(PlayerId playerId, PlayerId linked);
const char* ICharCliPlayerApplyLinkValue(PlayerId playerId, uint32_t value);
// The agent is gone: its attribute state and profession record go with it.
void ICharCliAttribRemoveAgent(AgentId agent);
void ICharCliProfessionRemoveAgent(AgentId agent);
// The visible attributes of the agent made again from its professions; the
// agent's new professions (message 182) do it for its state, when it has one.
void ICharCliAttribRebuildVisible(CharCliAttribState* attribState);
void ICharCliAttribOnProfessions(AgentId agent);
// The profession record of the agent, or null.
const CharCliProfession* ICharCliProfessionFind(const CharCliContext* context, AgentId agent);

// The quest of the log, or null; the notice of the quest, with its flags
// as stored; the log emptied (made and freed with the context, emptied by
// the reset).
CharCliQuest* ICharCliQuestFind(CharCliContext* context, uint32_t quest);
void ICharCliQuestBroadcast(uint32_t msgId, const CharCliQuest& record);
void ICharCliQuestsClear(CharCliContext* context);

// Made and freed with the context; the reset empties them.
void ICharCliAttribStatesClear(CharCliContext* context);
void ICharCliMoraleClear(CharCliContext* context);
void ICharCliMapMarkersClear(CharCliContext* context);
CCharCliObserver* ICharCliObserverCreate();
void ICharCliObserverDestroy(CCharCliObserver* observer);
void ICharCliObserverReset(CCharCliObserver* observer);
// The observer's fields for the state digest, in order.
void ICharCliObserverGetDigestWords(const CCharCliObserver* observer, TArray<uint32_t>* words);

// Skills, buffs, heroes, pets and scores: what the handlers of their
// messages apply, under the same rule.
const char* ICharCliSkillApplyHotKey(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
const char* ICharCliSkillApplyBar(AgentId agent, uint32_t count, const uint32_t skills[],
                                  const uint32_t copies[], bool create);
const char* ICharCliSkillApplyDisabled(AgentId agent, uint32_t hotKey, uint32_t value);
const char* ICharCliSkillApplyDisabledMask(AgentId agent, uint32_t mask);
const char* ICharCliSkillApplyActivating(AgentId agent, uint32_t skill, uint32_t copy);
const char* ICharCliSkillApplyActivationEnd(AgentId agent);
const char* ICharCliSkillApplyAdrenalineGain(AgentId agent, uint32_t amount);
const char* ICharCliSkillApplyAdrenalineClear(AgentId agent);
const char* ICharCliSkillApplyAdrenalineSet(AgentId agent, uint32_t skill, uint32_t copy, uint32_t value);
const char* ICharCliSkillApplyAdrenalineSpent(AgentId agent, uint32_t skill, uint32_t copy);
const char* ICharCliSkillApplyRechargeStart(AgentId agent, uint32_t skill, uint32_t copy, uint32_t seconds);
const char* ICharCliSkillApplyRechargeEnd(AgentId agent, uint32_t skill, uint32_t copy);
const char* ICharCliSkillApplyRechargeDisabled(AgentId agent, uint32_t skill, uint32_t copy);
const char* ICharCliSkillApplyRecharge(AgentId agent, uint32_t skill, uint32_t copy, uint32_t total,
                                       float remaining);
const char* ICharCliSkillApplyPendingBegin(AgentId agent, uint32_t skill, uint32_t copy);
const char* ICharCliSkillApplyPendingEnd(AgentId agent, uint32_t skill, uint32_t copy);
const char* ICharCliSkillApplyBitsA(uint32_t count, const uint32_t words[]);
const char* ICharCliSkillApplyOwned(uint32_t count, const uint32_t words[]);
const char* ICharCliSkillApplyCopiesAdded(uint32_t skill, uint32_t copies);
const char* ICharCliSkillApplyCopiesSet(uint32_t skill, uint32_t copies);
const char* ICharCliSkillApplyRemoved(uint32_t skill);
const char* ICharCliSkillApplyReplace(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy);
const char* ICharCliBuffApplySourceAdd(AgentId subject, AgentId agent, uint32_t skill, uint32_t value,
                                       uint32_t buffId);
const char* ICharCliBuffApplySourceRemove(AgentId agent, uint32_t buffId);
const char* ICharCliBuffApplyTargetAdd(AgentId agent, AgentId source, uint32_t skill, uint32_t value,
                                       uint32_t buffId);
const char* ICharCliBuffApplyTargetAddTimed(AgentId agent, uint32_t skill, uint32_t value, uint32_t buffId,
                                            float duration);
const char* ICharCliBuffApplyTargetExtend(AgentId agent, uint32_t value, uint32_t buffId, float duration);
const char* ICharCliBuffApplyTargetRemove(AgentId agent, uint32_t buffId);
// The fields of 114 and 115; 114 has no look, appearance, colours or name.
struct CharCliHeroReport {
    uint32_t hero;
    uint32_t level;
    uint32_t b;
    uint32_t c;
    uint32_t d;
    uint32_t e;
    uint32_t f;
    uint32_t disabled;
    uint32_t lookFlag;
    uint32_t appearance[CHAR_HERO_LOOK_WORDS];
    uint32_t colors[CHAR_HERO_LOOK_WORDS];
    const char16_t* name; // null without
};
const char* ICharCliHeroApplyAdd(const CharCliHeroReport& report);
const char* ICharCliHeroApplyEnable(uint32_t hero, bool enable);
const char* ICharCliHeroApplyValue(uint32_t hero, uint32_t value);
const char* ICharCliHeroApplyActivate(uint32_t hero, AgentId agent, uint32_t inventory, uint32_t aiMode);
const char* ICharCliHeroApplyDeactivate(AgentId agent);
const char* ICharCliHeroApplyAiMode(AgentId agent, uint32_t mode);
const char* ICharCliHeroApplyTarget(AgentId agent, AgentId target);
const char* ICharCliHeroApplyMovePoint(AgentId agent, float x, float y, uint32_t plane);
const char* ICharCliPetApplyAdd(AgentId pet, AgentId owner, const char16_t name[], uint32_t valueA,
                                uint32_t valueB, uint32_t aiMode);
const char* ICharCliPetApplyRemove(AgentId pet);
const char* ICharCliPetApplyRename(AgentId pet, const char16_t name[]);
const char* ICharCliScoreApplyValues(uint32_t count, const uint32_t values[]);
const char* ICharCliScoreApplyReplace(uint32_t sliceCount, uint32_t mask);
const char* ICharCliScoreApplySlice(uint32_t slice, uint32_t mask);
// The hero's look: the player's equipment and name with the flag, none
// without (the local hero requests).
void ICharCliHeroSetLocalState(uint32_t hero, uint32_t lookFlag);
void ICharCliHeroDisableLocal(uint32_t hero);
// The agent is gone: its skill bar, buffs, activated hero and pet go with
// it, silently but for the hero's and the pet's broadcasts.
void ICharCliSkillRemoveAgent(AgentId agent);
void ICharCliBuffRemoveAgent(AgentId agent);
void ICharCliHeroRemoveAgent(AgentId agent);
void ICharCliPetRemoveAgent(AgentId agent);
// The per-map reset of each table, and their end with the context.
void ICharCliSkillClear(CharCliContext* context);
void ICharCliBuffClear(CharCliContext* context);
void ICharCliPetClear(CharCliContext* context);
void ICharCliScoresClear(CharCliContext* context);
// Agent events and values; the values' floats as they came.
const char* ICharCliAgentEventApply(uint32_t type, AgentId agent, AgentId source, uint32_t value);
const char* ICharCliAgentValueApply(uint32_t type, AgentId agent, AgentId source, float value);
void ICharCliAgentValuesClear(CharCliContext* context);
// Takes the agent out of the agent team list: false when it was not in it.
bool ICharCliAgentTeamRemove(CharCliContext* context, AgentId agent);
// Tells the party of every team of the key that the agent joined or left
// it; nothing outside a game map, where there are no teams.
void ICharCliTellTeamParties(AgentId agent, uint32_t teamKey, bool joined);
// Free the texts and empty the lists: the collected lists, the event, text
// and value lists and the mission entries.
void ICharCliListsClear(CharCliContext* context);
void ICharCliMissionEntriesClear(CharCliContext* context);
// Stops and closes the map's sounds.
void ICharCliMapSoundsClear(CharCliContext* context);
// Asks for the model file ahead of its first use (the test's preload proc
// takes it instead, when one is set).
void ICharCliPreloadModel(uint32_t fileId);

// The bar edits of the requests, applied here before they go: false when the
// agent has no bar.
bool ICharCliSkillBarSetLocal(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
bool ICharCliSkillBarLoadLocal(AgentId agent, uint32_t count, const uint32_t skills[]);
void ICharCliSkillBarSwapLocal(AgentId agent, uint32_t hotKey1, uint32_t hotKey2);

// The explored map's coded field (bands of 16 rows, one block of runs each)
// decoded into the words of a width x height field, which must be zero;
// width is a multiple of 32. Bands without a block stay zero.
void ICharCliExploredDecode(const uint8_t data[], uint32_t bytes, uint32_t width, uint32_t height,
                            uint32_t words[]);
// The transfer under way is dropped (the map changes).
void ICharCliExploredResetTransfer(CharCliContext* context);

// The statistics, factions, titles and map values: the per-map reset, and
// the end of the titles and tiers with the context.
void ICharCliStatsReset(CharCliContext* context);
void ICharCliStatsDestroy(CharCliContext* context);

// The send table: every request's descriptor.
const MsgSendEntry* ICharCliGetSendTable(uint32_t* count);

// Sends a request's record on the game connection; the record's size is
// its descriptor's, so a record type serves as its own packer.
// The index of the first record of a list sorted by the member whose value
// is not below key: the record's place, found or to be inserted.
template <class T, class K, class V>
uint32_t ICharCliLowerBound(const TArray<T>& list, K T::*member, const V& key) {
    uint32_t lo = 0;
    uint32_t hi = list.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (list[mid].*member < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The same over a list of records held by pointer.
template <class T, class K, class V>
uint32_t ICharCliLowerBound(const TArray<T*>& list, K T::*member, const V& key) {
    uint32_t lo = 0;
    uint32_t hi = list.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (list[mid]->*member < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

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
void ICharCliPackMapPoint(const AgentPlanePoint& point);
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
