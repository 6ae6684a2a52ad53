// Professions of the agents, their morale, and the players' links: small
// tables the server fills and the frames read.
#include "game/char/charcliint.h"

#include "game/const/constskill.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

namespace {

// The array stays sorted by agent because new records go in at this index. With agents 3, 7 and 9,
// agent 8 gives 2 and agent 10 gives 3, which is the count, so callers check both the bound and
// the agent before they use the record.
uint32_t IProfessionLowerBound(const CharCliContext* context, AgentId agent) {
    return ICharCliLowerBound(context->professions, &CharCliProfession::agent, agent);
}

CharCliProfession* IProfessionFind(CharCliContext* context, AgentId agent) {
    const uint32_t index = IProfessionLowerBound(context, agent);
    if (index < context->professions.Count() && context->professions[index].agent == agent)
        return &context->professions[index];
    return nullptr;
}

CharCliMorale* IMoraleFind(const CharCliContext* context, AgentId agent) {
    // The agent is the table's key, and the predicate confirms the match on the node itself.
    return context->morale.Find(agent, [agent](const CharCliMorale& node) { return node.agent == agent; });
}

// Null means accepted. Otherwise the text names the condition that failed, and the apply functions
// hand it to their caller before they change anything.
const char* IRefuseAgent(AgentId agent) {
    return agent < CHAR_AGENT_ID_LIMIT ? nullptr : "agent < CHAR_AGENT_ID_LIMIT";
}

// Creates the list on first need. The player's record owns it, and ICharCliPlayersClear deletes
// it.
CharCliPlayerLinks* ILinksOf(CharCliPlayer* player, PlayerId playerId) {
    if (!player->links) {
        player->links = new CharCliPlayerLinks();
        player->links->player = playerId;
    }
    return player->links;
}

// The payload names only the player whose link changed; a listener has to query the link and its
// value.
void IBroadcastLink(PlayerId playerId) {
    const uint32_t payload[] = {playerId};
    FrameBroadcast(UI_MSG_PLAYER_LINK_CHANGED, payload, nullptr);
}

// Takes the player out of the list; the last member fills its place.
void ILinksRemove(CharCliPlayerLinks* links, PlayerId playerId) {
    if (!links)
        return;
    TArray<PlayerId>& members = links->members;
    for (uint32_t i = 0; i < members.Count(); ++i) {
        if (members[i] != playerId)
            continue;
        // The order of members is not kept: taking 4 out of 4, 9, 6 leaves 6, 9. If the match is
        // the last member, it is copied onto itself and popped.
        members[i] = members.Last();
        members.Pop();
        return;
    }
}

} // namespace

// Professions -------------------------------------------------------------------------------------

const CharCliProfession* ICharCliProfessionFind(const CharCliContext* context, AgentId agent) {
    return IProfessionFind(const_cast<CharCliContext*>(context), agent);
}

const char* ICharCliProfessionApplySet(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    // The attributes are shown by the professions' chapters and lists, which
    // the constant tables hold for professions 0 to 10 alone.
    if (primary >= CHAR_PROFESSIONS || secondary >= CHAR_PROFESSIONS)
        return "profession < CHAR_PROFESSIONS";
    CharCliContext* const context = ICharCliGetContext();
    CharCliProfession* record = IProfessionFind(context, agent);
    if (!record) {
        // Inserting at the lower bound keeps the array sorted, which the searches by agent depend
        // on.
        const uint32_t index = IProfessionLowerBound(context, agent);
        context->professions.Insert({agent, 0, 0, 0, 0}, index);
        // The pointer is taken after the insertion, since inserting shifts records and may move
        // the array.
        record = &context->professions[index];
    }
    // The secondary bits are left alone: they are 0 in a new record, and an existing one keeps
    // what ICharCliProfessionApplyBits stored.
    record->primary = primary;
    record->secondary = secondary;
    // Any nonzero flag is stored as the one playable bit. The broadcast below does not carry it.
    record->flag = flag ? CHAR_PROFESSION_FLAG_PLAYABLE : 0;
    const uint32_t payload[] = {agent, primary, secondary};
    FrameBroadcast(UI_MSG_AGENT_PROFESSIONS_CHANGED, payload, nullptr);
    return nullptr;
}

const char* ICharCliProfessionApplyBits(AgentId agent, uint32_t bits) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    CharCliProfession* const record = IProfessionFind(ICharCliGetContext(), agent);
    // Bits never create a record, so the professions must be applied first. An unknown agent is
    // logged and the bits are dropped, but this is not a refusal: the caller gets null as on
    // success.
    if (!record) {
        LogPrintA(2, "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array",
                  (int)agent, (int)bits);
        return nullptr;
    }
    record->secondaryBits = bits;
    const uint32_t payload[] = {agent, bits};
    FrameBroadcast(UI_MSG_PROFESSION_BITS_CHANGED, payload, nullptr);
    return nullptr;
}

// An agent without a record is passed over, and no frame is told of the removal.
void ICharCliProfessionRemoveAgent(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    const uint32_t index = IProfessionLowerBound(context, agent);
    if (index < context->professions.Count() && context->professions[index].agent == agent)
        context->professions.RemoveAt(index);
}

uint32_t CharCliAgentGetProfessionPrimary(AgentId agent) {
    const CharCliProfession* const record = ICharCliProfessionFind(ICharCliGetContext(), agent);
    // An unknown agent gives CHAR_PROFESSIONS, a value ICharCliProfessionApplySet refuses to
    // store, so it cannot be confused with a recorded profession 0.
    return record ? record->primary : CHAR_PROFESSIONS;
}

uint32_t CharCliAgentGetProfessionSecondary(AgentId agent) {
    const CharCliProfession* const record = ICharCliProfessionFind(ICharCliGetContext(), agent);
    return record ? record->secondary : CHAR_PROFESSIONS;
}

uint32_t CharCliAgentGetProfessionSecondaryBits(AgentId agent) {
    const CharCliProfession* const record = ICharCliProfessionFind(ICharCliGetContext(), agent);
    // Here 0 stands both for an unknown agent and for a record with no bits set.
    return record ? record->secondaryBits : 0;
}

uint32_t CharCliAgentGetProfessionFlag(AgentId agent) {
    const CharCliProfession* const record = ICharCliProfessionFind(ICharCliGetContext(), agent);
    return record ? record->flag : 0;
}

bool CharCliAgentHasProfession(AgentId agent, uint32_t profession) {
    const CharCliProfession* const record = ICharCliProfessionFind(ICharCliGetContext(), agent);
    // Profession 0 is compared like the others, so it matches a record whose secondary is 0.
    return record && (record->primary == profession || record->secondary == profession);
}

// Morale ------------------------------------------------------------------------------------------

const char* ICharCliMoraleApply(AgentId agent, int32_t value) {
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    CharCliMorale* node = IMoraleFind(context, agent);
    if (!node) {
        // The node is allocated here and stays until ICharCliMoraleClear deletes it; later values
        // for the agent reuse it.
        node = new CharCliMorale();
        node->agent = agent;
        context->morale.Insert(node, agent);
    }
    node->value = value;
    // Morale is signed but the payload is not: -15 travels as 4294967281, and a listener has to
    // cast it back.
    const uint32_t payload[] = {agent, (uint32_t)value};
    FrameBroadcast(UI_MSG_MORALE_CHANGED, payload, nullptr);
    return nullptr;
}

int32_t CharCliMoraleGet(AgentId agent) {
    const CharCliMorale* const node = IMoraleFind(ICharCliGetContext(), agent);
    // An agent with no morale reported reads the same as one reported at 0.
    return node ? node->value : 0;
}

void ICharCliMoraleClear(CharCliContext* context) {
    // A node leaves the table as it goes.
    while (CharCliMorale* const node = context->morale.Head())
        delete node;
}

// Player links ------------------------------------------------------------------------------------

const char* ICharCliPlayerApplyLink(PlayerId playerId, PlayerId linked) {
    if (playerId >= CHAR_PLAYER_ID_LIMIT || linked >= CHAR_PLAYER_ID_LIMIT)
        return "playerId < CHAR_PLAYER_ID_LIMIT";
    CharCliContext* const context = ICharCliGetContext();
    const uint32_t count = context->players.Count();
    // The player's own record grows into being; the players it links to must
    // have been reported.
    const uint32_t grownCount = playerId < count ? count : playerId + 1;
    // The test uses the count as it will be after growth. With 5 records and player 7 that count
    // is 8, so a link to 6 passes, as the growth zeroes a record for it, while a link to 8 is
    // refused.
    if (linked >= grownCount)
        return "linked player has a record";
    // Read by index before growing: a player beyond the count has no record yet, and its link
    // counts as 0.
    const PlayerId oldLink = playerId < count ? context->players[playerId].link : 0;
    if (oldLink >= grownCount)
        return "old linked player has a record";
    // Growth waits until the refusals are past, so a refused message leaves the array as it was.
    // It is also the only growth here, so this pointer and the target's below stay good to the
    // end.
    CharCliPlayer* const player = ICharCliPlayerGrow(context, playerId);
    // A repeated link must stop here, or the player would be added to the same list twice.
    if (player->link == linked)
        return nullptr;
    if (oldLink)
        ILinksRemove(context->players[oldLink].links, playerId);
    player->link = linked;
    // Player 0's list gathers the players that link to nobody.
    CharCliPlayer* const target = &context->players[linked];
    ILinksOf(target, linked)->members.Add(playerId);
    IBroadcastLink(playerId);
    return nullptr;
}

const char* ICharCliPlayerApplyLinkValue(PlayerId playerId, uint32_t value) {
    if (playerId >= CHAR_PLAYER_ID_LIMIT)
        return "playerId < CHAR_PLAYER_ID_LIMIT";
    // The value belongs to the list and not to one member, so the list is made even while nobody
    // links to this player.
    CharCliPlayerLinks* const links = ILinksOf(ICharCliPlayerGrow(ICharCliGetContext(), playerId), playerId);
    links->player = playerId;
    links->value = value;
    // The value is part of what each member shows for its link, so the notice goes out once for
    // every member and not for the player itself.
    for (uint32_t i = 0; i < links->members.Count(); ++i)
        IBroadcastLink(links->members[i]);
    return nullptr;
}

// A player without a record gets one here, zeroed, so the answer is 0.
PlayerId CharCliPlayerGetLink(PlayerId playerId) {
    return ICharCliPlayerGrow(ICharCliGetContext(), playerId)->link;
}

CharCliPlayerLinked CharCliPlayerGetLinkedData(PlayerId playerId) {
    const CharCliContext* const context = ICharCliGetContext();
    // Unlike CharCliPlayerGetLink this grows nothing, so the player must already have a record.
    const PlayerId linked = context->players[playerId].link;
    // A list is made when its first member or its value comes: before, it
    // is the linked player's, empty and of value 0.
    const CharCliPlayerLinks* const links = context->players[linked].links;
    return links ? CharCliPlayerLinked{links->player, links->value} : CharCliPlayerLinked{linked, 0};
}

const PlayerId* CharCliPlayerGetLinkedBy(PlayerId playerId, uint32_t* count, uint32_t* value) {
    ASSERT(count);
    ASSERT(value);
    const CharCliPlayerLinks* const links = ICharCliPlayerGrow(ICharCliGetContext(), playerId)->links;
    *count = links ? links->members.Count() : 0;
    *value = links ? links->value : 0;
    // The members are the list's own storage and not a copy: a later link change can reorder or
    // move them, so read them at once and go by the count.
    return links ? links->members.Data() : nullptr;
}
