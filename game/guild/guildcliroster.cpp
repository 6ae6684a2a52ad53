// The guild client's four tables beside the guild records: the alliance,
// the invitations, the member roster and the event lines, with their
// queries.
//
// The alliance keeps the server's entries in a list, the leader guild's
// (rank 3) at the head, and beside it an entry for the player's own guild
// that is in neither the list nor its GUID index: with an empty list the
// player's guild stands alone as its own alliance's leader. Invitations and
// members sit in slot tables whose slot 0 is never used (0 is "none" to the
// windows) and whose released slots are reused last released first.
#include "game/guild/guildcliint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/str.h"

#include "engine/frame/frtree.h"

#include <cstring>

namespace {

// Slot 0 of a slot table stays null.
template <class T>
void IReserveSlotZero(TArray<T*>* slots) {
    // The clear functions below call this again on a filled table, so it both cuts the table to
    // one slot and nulls slot 0. The old entries must be deleted before the call, since their
    // pointers are gone after it.
    slots->SetCountExact(1);
    (*slots)[0] = nullptr;
}

const GuildCliAllianceEntry* IFindAllianceEntry(uint32_t guildId) {
    const GuildCliContext* const context = IGuildCliGetContext();
    // Guild id 0 asks for the player's own guild, not for the alliance's leader.
    const uint32_t id = guildId ? guildId : context->m_guildId;
    const GuildCliAlliance& alliance = context->m_alliance;
    for (const GuildCliAllianceEntry* entry = alliance.entries.Head(); entry;
         entry = alliance.entries.Next(entry)) {
        if (entry->guildId == id)
            return entry;
    }
    // The own entry is tried last: if the server also lists the player's guild, the listed entry's
    // rank counts and not the own entry's fixed leader rank.
    if (alliance.ownEntry && alliance.ownEntry->guildId == id)
        return alliance.ownEntry;
    return nullptr;
}

} // namespace

void IGuildCliTablesInit(GuildCliContext* context) {
    IReserveSlotZero(&context->m_invites.invites);
    IReserveSlotZero(&context->m_members.members);
}

void IGuildCliAllianceFree(GuildCliContext* context) {
    GuildCliAlliance& alliance = context->m_alliance;
    // Deleting the head makes the next entry the head, so the loop ends on an empty list. Stepping
    // with Next would read from a deleted entry.
    while (GuildCliAllianceEntry* const entry = alliance.entries.Head())
        delete entry; // its links leave the list and the index
    alliance.count = 0;
    delete alliance.ownEntry;
    alliance.ownEntry = nullptr;
}

void IGuildCliAllianceClear(GuildCliContext* context) {
    // The list and the own entry are gone before the broadcast, so a window that queries the
    // alliance while handling it finds nothing.
    IGuildCliAllianceFree(context);
    FrameBroadcast(UI_MSG_GUILD_ALLIANCE_CLEARED, nullptr, nullptr);
}

void IGuildCliAllianceSetOwn(GuildCliContext* context, uint32_t guildId, const uint8_t guid[]) {
    GuildCliAlliance& alliance = context->m_alliance;
    // The previous own entry goes first, so pointers to it end here. A guild id of 0 stops after
    // that and leaves no own entry; guid is not read then.
    delete alliance.ownEntry;
    alliance.ownEntry = nullptr;
    if (!guildId)
        return;
    GuildCliAllianceEntry* const entry = new GuildCliAllianceEntry();
    entry->guildId = guildId;
    entry->rank = GUILD_ALLIANCE_RANK_LEADER;
    memcpy(entry->guid, guid, sizeof(entry->guid));
    alliance.ownEntry = entry;
}

bool IGuildCliAllianceUpdateGuildId(GuildCliContext* context, const uint8_t guid[], uint32_t guildId) {
    GuildCliAlliance& alliance = context->m_alliance;
    bool found = false;
    // The hash picks the candidates and the full comparison decides, as two GUIDs can share a
    // hash. The own entry is outside the index and is compared separately below; both can match.
    GuildCliAllianceEntry* const entry =
        alliance.guidIndex.Find(IGuildCliHashGuid(guid), [&](const GuildCliAllianceEntry& e) {
            return IGuildCliGuidEquals(e.guid, guid);
        });
    if (entry) {
        entry->guildId = guildId;
        found = true;
    }
    if (alliance.ownEntry && IGuildCliGuidEquals(alliance.ownEntry->guid, guid)) {
        alliance.ownEntry->guildId = guildId;
        found = true;
    }
    return found;
}

void IGuildCliAllianceForgetGuildIds(GuildCliContext* context) {
    GuildCliAlliance& alliance = context->m_alliance;
    // Only the ids go. The GUIDs stay, so IGuildCliAllianceUpdateGuildId can match an entry by
    // GUID and give it its id back.
    for (GuildCliAllianceEntry* entry = alliance.entries.Head(); entry; entry = alliance.entries.Next(entry))
        entry->guildId = 0;
    if (alliance.ownEntry)
        alliance.ownEntry->guildId = 0;
}

const GuildCliInvitation* IGuildCliFindInvite(const GuildCliContext* context, uint32_t slot) {
    const TArray<GuildCliInvitation*>& invites = context->m_invites.invites;
    // Slot 0 and released slots hold null, so they answer the same as a slot past the end.
    return slot < invites.Count() ? invites[slot] : nullptr;
}

void IGuildCliInvitesDropKind(GuildCliContext* context, uint32_t kind) {
    ASSERT(kind < GUILD_INVITE_KINDS);
    GuildCliInvites& table = context->m_invites;
    // Dropping a kind is silent, unlike IRemoveInvite in the message handlers, which broadcasts
    // every slot it empties.
    for (uint32_t slot = 1; slot < table.invites.Count(); ++slot) {
        // A reference to the slot itself, so assigning null below empties the table's slot and not
        // a copy of the pointer.
        GuildCliInvitation*& invite = table.invites[slot];
        if (!invite || invite->kind != kind)
            continue;
        delete invite;
        invite = nullptr;
        table.freeSlots.Add(slot);
        --table.count;
    }
    table.kindCounts[kind] = 0;
}

void IGuildCliInvitesClear(GuildCliContext* context) {
    GuildCliInvites& table = context->m_invites;
    // Slot 0 and released slots are null here, and deleting null does nothing.
    for (GuildCliInvitation* invite : table.invites)
        delete invite;
    IReserveSlotZero(&table.invites);
    // The released slot numbers must go with the table: a kept 4 would be handed out again and
    // index past the single slot left.
    table.freeSlots.SetCountExact(0);
    memset(table.kindCounts, 0, sizeof(table.kindCounts));
    table.count = 0;
}

void IGuildCliRosterClear(GuildCliContext* context) {
    GuildCliRoster& roster = context->m_members;
    for (GuildCliMember* member : roster.members)
        delete member;
    IReserveSlotZero(&roster.members);
    roster.freeSlots.SetCountExact(0);
    roster.memberCount = 0;
    memset(roster.rankCounts, 0, sizeof(roster.rankCounts));
}

void IGuildCliEventsClear(GuildCliContext* context) {
    for (GuildCliEvent* event : context->m_events.events)
        delete event;
    // Events have no reserved slot and are numbered from 0, so the array is emptied completely.
    context->m_events.events.SetCountExact(0);
}

void IGuildCliMemberUpdateFree(GuildCliContext* context) {
    // The update is raw zeroed memory from MEM_ALLOC_ZERO, hence MemFree and not delete. The null
    // makes the next field message allocate a fresh one with no flags set.
    MemFree(context->m_memberUpdate);
    context->m_memberUpdate = nullptr;
}

uint32_t GuildCliGetAllianceLeader() {
    const GuildCliAlliance& alliance = IGuildCliGetContext()->m_alliance;
    const GuildCliAllianceEntry* const head = alliance.entries.Head();
    // Looking at the head is enough, because an entry of leader rank is linked there. With just a
    // rank 1 entry listed, the own guild still counts as leader.
    if (head && head->rank == GUILD_ALLIANCE_RANK_LEADER)
        return head->guildId;
    return alliance.ownEntry ? alliance.ownEntry->guildId : 0;
}

bool GuildCliIsAllianceLeader() {
    const GuildCliContext* const context = IGuildCliGetContext();
    // The first test keeps a player without a guild from matching a leader id of 0.
    return context->m_guildId && context->m_rank == GUILD_RANK_LEADER &&
           GuildCliGetAllianceLeader() == context->m_guildId;
}

const GuildCliAllianceEntry* GuildCliEnumAlliance(const GuildCliAllianceEntry* entry) {
    const GuildCliAlliance& alliance = IGuildCliGetContext()->m_alliance;
    // Null starts the walk. The own entry is returned just when the list is empty, and it is then
    // the whole walk.
    if (!entry) {
        const GuildCliAllianceEntry* const head = alliance.entries.Head();
        return head ? head : alliance.ownEntry;
    }
    // The own entry is not linked into the list, so it must not be passed to Next.
    if (entry == alliance.ownEntry)
        return nullptr;
    return alliance.entries.Next(entry);
}

const uint8_t* GuildCliGetAllianceGuid(uint32_t guildId) {
    const GuildCliAllianceEntry* const entry = IFindAllianceEntry(guildId);
    return entry ? entry->guid : nullptr;
}

uint32_t GuildCliGetAllianceRank(uint32_t guildId) {
    const GuildCliAllianceEntry* const entry = IFindAllianceEntry(guildId);
    return entry ? entry->rank : 0;
}

void GuildCliGetFactionStanding(uint32_t* faction, uint32_t* points) {
    // Both outputs are set before any lookup, so every early return leaves no faction and 0
    // points.
    ASSERT(faction && points);
    *faction = GUILD_FACTION_NONE;
    *points = 0;
    const GuildCliAlliance& alliance = IGuildCliGetContext()->m_alliance;
    const GuildCliAllianceEntry* const head = alliance.entries.Head();
    if (!head) {
        const GuildClient::Guild* const own = alliance.ownEntry && alliance.ownEntry->guildId
                                                  ? IGuildCliFindGuild(alliance.ownEntry->guildId)
                                                  : nullptr;
        if (own) {
            *faction = own->faction;
            *points = own->factionPoints;
        }
        return;
    }
    // The head's guild sets the faction, whatever the head's rank. Without its record the standing
    // stays empty, even if later entries are known.
    const GuildClient::Guild* const first = head->guildId ? IGuildCliFindGuild(head->guildId) : nullptr;
    if (!first)
        return;
    *faction = first->faction;
    for (const GuildCliAllianceEntry* entry = head; entry; entry = alliance.entries.Next(entry)) {
        const GuildClient::Guild* const guild = entry->guildId ? IGuildCliFindGuild(entry->guildId) : nullptr;
        // The head passes the same test as the rest. A rank 3 head with 70 points and a rank 2
        // guild of its faction with 30 give 100; a rank 1 guild adds nothing.
        if (entry->rank > 1 && guild && guild->faction == first->faction)
            *points += guild->factionPoints;
    }
}

const GuildCliInvitation* GuildCliGetInvite(uint32_t slot) {
    return IGuildCliFindInvite(IGuildCliGetContext(), slot);
}

const uint8_t* GuildCliGetInviteGuid(uint32_t slot) {
    const GuildCliInvitation* const invite = GuildCliGetInvite(slot);
    return invite ? invite->guid : nullptr;
}

uint32_t GuildCliGetInviteCount(uint32_t kind) {
    ASSERT(kind < GUILD_INVITE_KINDS);
    return IGuildCliGetContext()->m_invites.kindCounts[kind];
}

const GuildCliInvitation* GuildCliEnumInvites(uint32_t* cursor) {
    ASSERT(cursor);
    const TArray<GuildCliInvitation*>& invites = IGuildCliGetContext()->m_invites.invites;
    // A cursor of 0 starts the walk. Empty slots are skipped and the cursor is left one past the
    // slot returned, so the next call goes on from there.
    for (; *cursor < invites.Count(); ++*cursor) {
        if (const GuildCliInvitation* const invite = invites[*cursor]) {
            ++*cursor;
            return invite;
        }
    }
    return nullptr;
}

const GuildCliMember* GuildCliGetMemberBySlot(uint32_t slot) {
    const TArray<GuildCliMember*>& members = IGuildCliGetContext()->m_members.members;
    return slot < members.Count() ? members[slot] : nullptr;
}

const GuildCliMember* GuildCliEnumMembers(uint32_t* cursor) {
    ASSERT(cursor);
    const TArray<GuildCliMember*>& members = IGuildCliGetContext()->m_members.members;
    for (; *cursor < members.Count(); ++*cursor) {
        if (const GuildCliMember* const member = members[*cursor]) {
            ++*cursor;
            return member;
        }
    }
    return nullptr;
}

uint32_t GuildCliGetMemberCounts() {
    const uint32_t* const counts = IGuildCliGetContext()->m_members.rankCounts;
    // Ranks 0 to 2 are left out: members of rank 3, 5 and 0 give 2.
    return counts[3] + counts[4] + counts[5];
}

const GuildCliEvent* GuildCliGetGuildHistory(uint32_t index) {
    const TArray<GuildCliEvent*>& events = IGuildCliGetContext()->m_events.events;
    return index < events.Count() ? events[index] : nullptr;
}
