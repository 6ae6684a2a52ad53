// The identities of character agents: the classes, own records, names and
// relations that the rest of the program asks the character client for.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"

#include "game/const/constmission.h"
#include "game/const/conststore.h"
#include "game/mission/missioncli.h"

#include "engine/text/text.h"

#include "base/os/core/mem.h"

#include <type_traits>

// Answers what a character agent is by combining the object the agent system holds with the
// context's own tables: records indexed by agent id, teams and heroes kept sorted by agent,
// monsters and players indexed by the low part of a class id. Queries that need the live object go
// through IGetChar, which insists that the agent exists and is a character. ICharCliAgentRecGrow
// lengthens the record table; the composite, equipment and level getters index it directly, so the
// record must exist before they are called.
static_assert(std::is_trivially_copyable_v<CharCliAgentRec>, "agent records move as bytes");

namespace {

// The text shown for an agent the agent system does not know.
constexpr uint32_t TEXT_UNKNOWN_AGENT = 3;

// The cast from void* holds only because the definition was checked first. Queries that must
// tolerate other agents, such as CharCliAgentGetBundle, call AgentGetInfo themselves.
CCharCliChar* IGetChar(AgentId agent) {
    uint32_t targetDef = 0;
    void* object = nullptr;
    const bool result = AgentGetInfo(agent, &targetDef, &object);
    ASSERT(result);
    ASSERT(targetDef == KS_AGENTDEF_CHAR);
    return static_cast<CCharCliChar*>(object);
}

// Null means the id is past the table's end. A record that is found may still be all zero, because
// growth also fills the ids in between, so callers test its fields as well.
CharCliAgentRec* IAgentRecFind(CharCliContext* context, AgentId agent) {
    return agent < context->agentRecs.Count() ? &context->agentRecs[agent] : nullptr;
}

const CharCliMonsterClass& IMonsterClass(const CharCliContext* context, CharClassId classId) {
    ASSERT((classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE);
    return context->monsterClasses[classId & ~CHAR_CLASS_BASE_MASK];
}

} // namespace

// With 10 records and agent 14, the count becomes 15 and records 10 to 14 are zeroed. Growth may
// move the table, so a pointer returned earlier must not be kept across it.
CharCliAgentRec* ICharCliAgentRecGrow(CharCliContext* context, AgentId agent) {
    // Our callers' ids: the handlers refuse a server's id beyond the limit.
    ASSERT(agent < CHAR_AGENT_ID_LIMIT);
    const uint32_t count = context->agentRecs.Count();
    if (agent >= count) {
        context->agentRecs.SetCount(agent + 1);
        context->agentRecs.Zero(count, agent + 1 - count);
    }
    return &context->agentRecs[agent];
}

// The records own their names, so these are freed before Clear drops the pointers to them.
void ICharCliAgentRecsClear(CharCliContext* context) {
    for (CharCliAgentRec& record : context->agentRecs)
        MemFree(record.name);
    context->agentRecs.Clear();
}

// A lower-bound search, which needs agentTeams in ascending agent order. Among agents 3, 7 and 9,
// looking for 8 stops at index 2, where 9 does not match, so the result is null.
const CharCliAgentTeam* ICharCliAgentTeamFind(const CharCliContext* context, AgentId agent) {
    uint32_t low = 0;
    uint32_t high = context->agentTeams.Count();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (context->agentTeams[middle].agent < agent)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < context->agentTeams.Count() && context->agentTeams[low].agent == agent)
        return &context->agentTeams[low];
    return nullptr;
}

const CharClassData* CharCliCharacterGetClassData(AgentId agent) {
    return CharCliCharacterGetClassRecord(IGetChar(agent)->GetClass());
}

// Reads the stored m_classId where CharCliCharacterGetClassData asks GetClass(), so the two differ
// whenever GetClass() answers another class.
const CharClassData* CharCliCharacterGetBaseClassData(AgentId agent) {
    return CharCliCharacterGetClassRecord(IGetChar(agent)->m_classId);
}

uint32_t CharCliCharacterGetClassFlags(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    const CharClassId classId = IGetChar(agent)->GetClass();
    if ((classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE) {
        const CharCliAgentRec* const record = IAgentRecFind(context, agent);
        // An override counts only when it has a bit within the mask. It then replaces the class
        // flags whole; nothing is merged.
        if (record && (record->flagsOverride & CHAR_FLAGS_OVERRIDE_MASK))
            return record->flagsOverride;
    }
    return CharCliCharacterGetClassRecord(classId)->classFlags;
}

// The caller starts the cursor at 0 and passes it back unchanged. With four parts and m_partMask
// 5, the calls yield parts 1 and 3, then false. On false, id may hold a part that was skipped.
bool CharCliCharacterEnumCompositeData(AgentId agent, uint32_t* cursor, uint32_t* id) {
    ASSERT(cursor);
    ASSERT(id);
    const CCharCliChar* const targetChar = IGetChar(agent);
    const CharClassId classId = targetChar->GetClass();
    if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        return false;
    const CharCliMonsterClass& monster = IMonsterClass(ICharCliGetContext(), classId);
    while (*cursor < monster.compositeCount) {
        const uint32_t index = (*cursor)++;
        *id = monster.composite[index];
        if (!(targetChar->m_partMask >> (index % 32) & 1))
            return true;
    }
    return false;
}

uint32_t CharCliAgentGetComposite(AgentId agent) {
    return ICharCliGetContext()->agentRecs[agent].composite;
}

uint32_t CharCliAgentGetEquipModel(AgentId agent, uint32_t id) {
    ASSERT(id < 5);
    return ICharCliGetContext()->agentRecs[agent].equipModel[id];
}

uint32_t CharCliAgentGetEquipColor(AgentId agent, uint32_t id) {
    ASSERT(id < 5);
    return ICharCliGetContext()->agentRecs[agent].equipColor[id];
}

// A recorded level of 0 means none is set, and the class's level stands in. Only that fallback
// needs the live character object.
uint32_t CharCliAgentGetLevel(AgentId agent) {
    const uint32_t level = ICharCliGetContext()->agentRecs[agent].level;
    return level ? level : CharCliCharacterGetClassData(agent)->level;
}

// Props 3, 4, 5 and 6 read equipment slots 4, 6, 3 and 5; the others read the slot of their own
// number.
uint32_t CharCliAgentGetProp(AgentId agent, uint32_t prop) {
    const CCharCliChar* const targetChar = IGetChar(agent);
    // The agent view numbers the slots of props 3 to 6 differently.
    switch (prop) {
    case 0:
    case 1:
    case 2:
    case 7:
    case 8:
        return targetChar->m_equipment[prop];
    case 3:
        return targetChar->m_equipment[4];
    case 4:
        return targetChar->m_equipment[6];
    case 5:
        return targetChar->m_equipment[3];
    case 6:
        return targetChar->m_equipment[5];
    default:
        ASSERT_SWITCH_DEFAULT(prop);
    }
}

uint32_t CharCliAgentGetBundle(AgentId agent) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!AgentGetInfo(agent, &agentDef, &object) || agentDef != KS_AGENTDEF_CHAR)
        return 0;
    const CCharCliChar* const targetChar = static_cast<const CCharCliChar*>(object);
    // A bundle sits in slot 0, the one prop 0 reads, so the weapon type decides whether that item
    // counts as one.
    return targetChar->m_weaponType == CHAR_ITEM_TYPE_BUNDLE ? targetChar->m_equipment[0] : 0;
}

// The first source that has a name wins: the controlled character's, the agent's record, the
// hero's text, then the class's. A record's name is freed by ICharCliAgentRecsClear, so the
// pointer must not outlive the records.
const char16_t* CharCliAgentGetName(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    const AgentId controlled = CharCliAgentGetControlled();
    if (controlled && agent == controlled && context->controlledName)
        return context->controlledName;
    const CharCliAgentRec* const record = IAgentRecFind(context, agent);
    if (record && record->name && record->name[0])
        return record->name;
    if (const CharCliHero* const hero = CharCliHeroFindByAgent(agent)) {
        ASSERT(hero->hero);
        return TextEncode(ConstHeroGetClientData(hero->hero)->nameText);
    }
    uint32_t targetDef = 0;
    void* object = nullptr;
    // Asked only after the record and the hero, so an agent the agent system does not know can
    // still show a name held there.
    if (!AgentGetInfo(agent, &targetDef, &object))
        return TextEncode(TEXT_UNKNOWN_AGENT);
    ASSERT(targetDef == KS_AGENTDEF_CHAR);
    const CharClassId classId = static_cast<const CCharCliChar*>(object)->m_classId;
    const uint32_t baseClass = classId & CHAR_CLASS_BASE_MASK;
    if (baseClass == CHAR_CLASS_MONSTER_BASE)
        return IMonsterClass(context, classId).name;
    ASSERT(baseClass == CHAR_CLASS_PLAYER_BASE);
    return context->players[classId & ~CHAR_CLASS_BASE_MASK].codedName;
}

AgentId CharCliAgentGetControlled() {
    const PlayerId playerId = MissionCliGetPlayerId();
    ASSERT(!(playerId & CHAR_CLASS_BASE_MASK));
    // Without a player id there is no controlled agent; callers must test for 0 before comparing
    // ids.
    if (!playerId)
        return 0;
    return ICharCliPlayerGrow(ICharCliGetContext(), playerId)->agent;
}

uint32_t CharCliAgentGetRelation(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    // Leaves a record in place for the agent, so the getters that index the table directly can be
    // called afterwards.
    ICharCliAgentRecGrow(context, agent);
    const uint32_t teamToken = AgentGetTeamToken(agent);
    const CharClassId classId = IGetChar(agent)->m_classId;
    const CharClassData* const data = CharCliCharacterGetClassRecord(classId);
    // Team comes first: the class kind and flags below matter only for agents sharing the player's
    // team token.
    if (teamToken != context->playerTeamToken) {
        if (teamToken == CHAR_TEAM_TOKEN_ANIMAL)
            return 2;
        return ConstTeamTokenIsNeutral(teamToken) ? 6 : 3;
    }
    if ((classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE)
        return 1;
    // The order of these tests decides when several flags are set: 0x210 gives 1 and 0x300 gives
    // 6.
    if (data->charFlags & 0x30)
        return 1;
    if (data->charFlags & 0x200)
        return 6;
    if (data->charFlags & 0x100)
        return 5;
    return 4;
}

// Known means listed in agentTeams; neither the agent system nor the record table is asked.
bool CharCliAgentIsKnown(AgentId agent) {
    return ICharCliAgentTeamFind(ICharCliGetContext(), agent) != nullptr;
}

// Needs heroes in ascending agent order, so a hero whose agent changes must also change place.
// Null tells CharCliAgentGetName to go on to the class's name.
const CharCliHero* CharCliHeroFindByAgent(AgentId agent) {
    const CharCliContext* const context = ICharCliGetContext();
    uint32_t low = 0;
    uint32_t high = context->heroes.Count();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (context->heroes[middle].agent < agent)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < context->heroes.Count() && context->heroes[low].agent == agent)
        return &context->heroes[low];
    return nullptr;
}
