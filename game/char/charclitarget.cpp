// The target rules of skills: whether an agent suits a skill's target type,
// seen from the character the player controls. The game view asks it for
// every candidate target of a skill use.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"

#include "game/party/partycli.h"

#include "base/os/core/err.h"

namespace {

constexpr uint32_t RELATION_HOSTILE = 3;

// The bits of the base class's character flags the rules test, named by
// the rules that read them; the server gives them their meaning. Every
// player has the first.
constexpr uint32_t CLASS_FLAG_RULE11 = 0x8;
constexpr uint32_t CLASS_FLAG_RULE14 = 0x100;
constexpr uint32_t CLASS_FLAG_RULE9 = 0x200;
constexpr uint32_t CLASS_FLAG_RULE18 = 0x4000;
// The status bit that keeps a corpse from rule 11.
constexpr uint32_t STATUS_NOT_RULE11 = 0x4;

// What the rules read of the target.
struct ITarget {
    AgentId agent;
    const CCharCliChar* object;
    uint32_t classFlags;
    uint32_t relation;
    bool alive;
    bool self;
};

bool IInOwnParty(const ITarget& target) {
    if (target.object->IsPlayer())
        return PartyCliFindSlotAgentEx(PARTY_OWN, target.object->m_classId - CHAR_CLASS_PLAYER_BASE) !=
               nullptr;
    return PartyCliFindSlotAgent(PARTY_OWN, target.agent) != nullptr;
}

bool IIsOwnPet(AgentId agent, AgentId controlled) {
    CharCliPet pet;
    return CharCliPetFind(agent, &pet) && pet.owner == controlled;
}

bool IApplyRule(uint32_t targetType, const ITarget& target, AgentId controlled) {
    const bool friendly = CharCliRelationIsFriendly(target.relation);
    const bool hostile = target.relation == RELATION_HOSTILE;
    const bool player = target.object->IsPlayer();
    switch (targetType) {
    case 0:
        return target.alive && target.self;
    case 1:
        return target.alive;
    case 2:
        return target.alive && !target.self;
    case 3:
        return friendly && target.alive;
    case 4:
        return friendly && target.alive && !target.self;
    case 5:
    case 16:
        return hostile && target.alive;
    case 6:
        return !target.alive && !target.self && IInOwnParty(target);
    case 7:
        return !target.alive && IIsOwnPet(target.agent, controlled);
    case 8:
    case 10:
        return false;
    case 9:
        return target.alive && (target.classFlags & CLASS_FLAG_RULE9);
    case 11:
        // Only a corpse can suit it; a living target never does.
        return !target.alive && !(target.object->m_status & STATUS_NOT_RULE11) &&
               (target.classFlags & CLASS_FLAG_RULE11);
    case 12:
        return target.alive && player;
    case 13:
        return target.alive && player && !target.self;
    case 14:
        return friendly && target.alive && (target.classFlags & CLASS_FLAG_RULE14);
    case 15:
        return friendly && !target.alive && !target.self;
    case 18:
        return friendly && target.alive && (target.classFlags & CLASS_FLAG_RULE18);
    case 19:
        return target.alive && (target.classFlags & CLASS_FLAG_RULE18);
    default:
        // Our skill table never holds 17 or a type of 20 or more.
        ASSERT_SWITCH_DEFAULT(targetType);
    }
}

} // namespace

bool CharCliRelationIsFriendly(uint32_t relation) {
    switch (relation) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
        return true;
    default:
        return false;
    }
}

bool CharCliTargetTest(uint32_t targetType, AgentId targetAgent) {
    ASSERT(targetAgent);
    uint32_t targetDef = 0;
    void* targetObject = nullptr;
    if (!AgentGetInfo(targetAgent, &targetDef, &targetObject) || targetDef != KS_AGENTDEF_CHAR)
        return false;

    const AgentId controlledAgent = CharCliAgentGetControlled();
    ASSERT(controlledAgent);
    uint32_t agentDef = 0;
    void* controlledObject = nullptr;
    if (!AgentGetInfo(controlledAgent, &agentDef, &controlledObject))
        return false;
    ASSERT(agentDef == KS_AGENTDEF_CHAR);

    ITarget target;
    target.agent = targetAgent;
    target.object = static_cast<const CCharCliChar*>(targetObject);
    // The relation grows the agents' own records to hold the target.
    target.relation = CharCliAgentGetRelation(targetAgent);
    target.classFlags = CharCliCharacterGetClassRecord(target.object->m_classId)->charFlags;
    target.alive = !(target.object->m_status & CHAR_STATUS_DEAD);
    target.self = targetAgent == controlledAgent;
    return IApplyRule(targetType, target, controlledAgent);
}
