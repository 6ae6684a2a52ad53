// The handlers of the server's messages about the alliance, the
// invitations, the member roster and the event lines.
//
// Server values. Every list the server grows here is bounded (the alliance,
// the invitations, the members, the events): one more is refused. So is an
// invitation of a kind beyond the three and a member rank beyond the ranks,
// which would count outside their tables, and a member update applied
// (297) to a known member before any of its fields came.
#include "game/guild/guildcliint.h"

#include "engine/frame/frtree.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

void IBroadcastValue(uint32_t msgId, uint32_t value) {
    // The payload is a local, so its address is valid only until this function returns.
    const GuildCliValueMsg payload = {value};
    FrameBroadcast(msgId, &payload, nullptr);
}

void IBroadcastAdded(const GuildCliAllianceEntry* entry) {
    // The payload carries the entry's own pointer and no copy, so the entry must be filled and
    // linked before this is called.
    const GuildCliAllianceMsg payload = {entry};
    FrameBroadcast(UI_MSG_GUILD_ALLIANCE_ADDED, &payload, nullptr);
}

void IBroadcastRemoved(uint32_t guildId) {
    const GuildCliGuildIdMsg payload = {guildId};
    FrameBroadcast(UI_MSG_GUILD_ALLIANCE_REMOVED, &payload, nullptr);
}

GuildCliAllianceEntry* IFindAllianceEntry(GuildCliAlliance* alliance, const uint8_t guid[]) {
    // The hash finds the bucket and the comparison settles equal hashes. The own entry is not in
    // this index, so callers that need it check it themselves.
    return alliance->guidIndex.Find(IGuildCliHashGuid(guid), [&](const GuildCliAllianceEntry& entry) {
        return IGuildCliGuidEquals(entry.guid, guid);
    });
}

// A list entry leaves; the own guild stands for the alliance again when the
// leader left.
void IRemoveAllianceEntry(GuildCliAlliance* alliance, GuildCliAllianceEntry* entry) {
    // The id and rank are read before the delete because both broadcasts below depend on them.
    const uint32_t guildId = entry->guildId;
    const bool wasLeader = entry->rank == GUILD_ALLIANCE_RANK_LEADER;
    delete entry; // its links leave the list and the index
    --alliance->count;
    IBroadcastRemoved(guildId);
    // The order matters to the windows: the leader is gone first, and then the own entry takes its
    // place.
    if (wasLeader && alliance->ownEntry)
        IBroadcastAdded(alliance->ownEntry);
}

// Takes the last released slot, or one at the table's end.
template <class T>
uint32_t ITakeSlot(TArray<T*>* slots, TArray<uint32_t>* freeSlots) {
    // Slots released as 2 and then 1 are handed out as 1 and then 2. The table grows only when no
    // released slot is left.
    if (freeSlots->Count())
        return freeSlots->Pop();
    // The index of the new null element is the slot. As slot 0 is reserved, a fresh table gives 1
    // first.
    return slots->Add(nullptr);
}

void IRemoveInvite(GuildCliInvites* table, uint32_t slot) {
    GuildCliInvitation*& invite = table->invites[slot];
    // The kind is read for its counter before the invitation is deleted. The array keeps its
    // length, so a caller may go on looping over the slots.
    --table->kindCounts[invite->kind];
    --table->count;
    delete invite;
    invite = nullptr;
    table->freeSlots.Add(slot);
    IBroadcastValue(UI_MSG_GUILD_INVITE_REMOVED, slot);
}

GuildCliMember* IFindMember(GuildCliRoster* roster, const char16_t name[]) {
    return roster->nameIndex.Find(StrHash(name),
                                  [&](const GuildCliMember& member) { return !StrCmp(member.name, name); });
}

void IRemoveMember(GuildCliRoster* roster, GuildCliMember* member) {
    // The slot number outlives the member: it is needed for the table and for the broadcast, which
    // names the slot because the member no longer exists by then.
    const uint32_t slot = member->slot;
    roster->members[slot] = nullptr;
    roster->freeSlots.Add(slot);
    --roster->memberCount;
    // Uses the member's current rank, so every change of rank has to move the counters too, as
    // IOnUpdateApply does.
    --roster->rankCounts[member->rank];
    delete member; // its link leaves the name index
    IBroadcastValue(UI_MSG_GUILD_MEMBER_REMOVED, slot);
}

GuildCliMemberUpdate* ITakeUpdate(GuildCliContext* context) {
    // There is one pending update for the whole context, made by the first field message. Its
    // memory starts as zeros, so no flag is set until a field arrives.
    if (!context->m_memberUpdate)
        context->m_memberUpdate =
            static_cast<GuildCliMemberUpdate*>(MEM_ALLOC_ZERO(sizeof(GuildCliMemberUpdate)));
    return context->m_memberUpdate;
}

bool IOnAllianceAdd(const void* message, void*) {
    const GuildMsgAllianceAdd& record = MsgRecord<GuildMsgAllianceAdd>(message, GUILD_MSG_ALLIANCE_ADD);
    GuildCliContext* const context = IGuildCliGetContext();
    const TArray<GuildClient::Guild*>& guilds = context->m_guilds.guilds;
    GuildClient::Guild* const guild = record.guildId < guilds.Count() ? guilds[record.guildId] : nullptr;
    // An alliance entry for a guild without a record is logged and skipped. Returning true accepts
    // the message, so the connection goes on.
    if (!guild) {
        LogPrintA(2, "Guild: %d Rank: %d", (int)record.guildId, (int)record.rank);
        return true;
    }
    GuildCliAlliance& alliance = context->m_alliance;
    // Looked up before the limit is tested, so that a full alliance can still have one of its
    // entries replaced.
    GuildCliAllianceEntry* const existing = IFindAllianceEntry(&alliance, record.guid);
    if (!existing && alliance.count >= GUILD_ALLIANCE_MAX)
        MSG_HANDLER_REFUSE(message, "alliance < GUILD_ALLIANCE_MAX");

    if (record.rank == 2) {
        // The guild's own alliance invitations are answered.
        GuildCliInvites& invites = context->m_invites;
        // Each removal is broadcast and releases its slot in ascending order. Invitations in slots
        // 1, 2 and 4 leave 4 as the next slot to be taken.
        for (uint32_t slot = 1; slot < invites.invites.Count(); ++slot) {
            if (invites.invites[slot] && invites.invites[slot]->kind == 0)
                IRemoveInvite(&invites, slot);
        }
    }
    // An entry is replaced, not changed in place, so windows hear a removal and then an addition.
    // If it was the leader, the own entry is announced in between.
    if (existing)
        IRemoveAllianceEntry(&alliance, existing);

    GuildCliAllianceEntry* const entry = new GuildCliAllianceEntry();
    entry->guildId = record.guildId;
    entry->value = record.value;
    entry->rank = record.rank;
    memcpy(entry->guid, record.guid, sizeof(entry->guid));
    if (record.rank == GUILD_ALLIANCE_RANK_LEADER) {
        // The leader heads the list, in the own guild's place.
        if (alliance.ownEntry)
            IBroadcastRemoved(alliance.ownEntry->guildId);
        // This link mode puts the entry at the head, where GuildCliGetAllianceLeader looks for it.
        // The plain Link below appends, so the others keep their order of arrival.
        alliance.entries.Link(entry, LIST_LINK_AFTER);
    } else {
        alliance.entries.Link(entry);
    }
    // The hash is taken from the entry's GUID, so the GUID has to be copied before this insert.
    alliance.guidIndex.Insert(entry, IGuildCliHashGuid(entry->guid));
    ++alliance.count;
    IBroadcastAdded(entry);
    guild->flags |= GUILD_FLAG_ALLIED;
    return true;
}

bool IOnAllianceRemove(const void* message, void*) {
    const GuildMsgGuid& record = MsgRecord<GuildMsgGuid>(message, GUILD_MSG_ALLIANCE_REMOVE);
    GuildCliContext* const context = IGuildCliGetContext();
    // The flag belongs to the guild record and is cleared even if the alliance holds no entry for
    // this GUID.
    if (GuildClient::Guild* const guild = IGuildCliFindGuildByGuid(record.guid))
        guild->flags &= ~GUILD_FLAG_ALLIED;
    GuildCliAlliance& alliance = context->m_alliance;
    GuildCliAllianceEntry* entry = IFindAllianceEntry(&alliance, record.guid);
    // The own entry is not in the index, so a removal naming the player's guild needs this second
    // look when the list does not hold that guild.
    if (!entry && alliance.ownEntry && IGuildCliGuidEquals(alliance.ownEntry->guid, record.guid))
        entry = alliance.ownEntry;
    if (!entry)
        return true;
    // Tested by guild id, which covers both a listed entry and the own entry. The whole list goes
    // with one broadcast instead of a removal for each guild, and the own entry is kept.
    if (entry->guildId == context->m_guildId) {
        // The player's guild left its alliance: it stands alone again.
        while (GuildCliAllianceEntry* const head = alliance.entries.Head())
            delete head;
        alliance.count = 0;
        FrameBroadcast(UI_MSG_GUILD_ALLIANCE_CLEARED, nullptr, nullptr);
        if (alliance.ownEntry)
            IBroadcastAdded(alliance.ownEntry);
        return true;
    }
    // Reached with the own entry if its guild id differs from the player's current one. It is not
    // a list member, so IRemoveAllianceEntry must not get it.
    if (entry != alliance.ownEntry)
        IRemoveAllianceEntry(&alliance, entry);
    return true;
}

bool IOnEvent(const void* message, void*) {
    const GuildMsgEvent& record = MsgRecord<GuildMsgEvent>(message, GUILD_MSG_EVENT);
    TArray<GuildCliEvent*>& events = IGuildCliGetContext()->m_events.events;
    // Tested before anything is allocated, so a refused event leaves the state as it was.
    if (events.Count() >= GUILD_EVENTS_MAX)
        MSG_HANDLER_REFUSE(message, "events < GUILD_EVENTS_MAX");
    GuildCliEvent* const event = new GuildCliEvent();
    event->value = record.value;
    StrCopy(event->text, record.text, GUILD_EVENT_CHARS);
    // Set before the Add, so the index equals the event's position: the first event gets 0.
    event->index = events.Count();
    events.Add(event);
    const GuildCliEventMsg payload = {event};
    FrameBroadcast(UI_MSG_GUILD_EVENT_ADDED, &payload, nullptr);
    return true;
}

bool IOnInviteAdd(const void* message, void*) {
    const GuildMsgInviteAdd& record = MsgRecord<GuildMsgInviteAdd>(message, GUILD_MSG_INVITE_ADD);
    GuildCliInvites& table = IGuildCliGetContext()->m_invites;
    // The kind indexes kindCounts, so it has to be in range before the slot is taken and the
    // counter raised.
    if (record.kind >= GUILD_INVITE_KINDS)
        MSG_HANDLER_REFUSE(message, "kind < GUILD_INVITE_KINDS");
    // Counts the invitations held, not the slots. Since released slots are reused first, the slot
    // table stays bounded as well.
    if (table.count >= GUILD_INVITES_MAX)
        MSG_HANDLER_REFUSE(message, "invitations < GUILD_INVITES_MAX");
    // Taking a slot can grow the array, so the table is indexed by number afterwards and no
    // reference into it is held across this call.
    const uint32_t slot = ITakeSlot(&table.invites, &table.freeSlots);
    GuildCliInvitation* const invite = new GuildCliInvitation();
    StrCopy(invite->guildName, record.guildName, GUILD_GUILD_NAME_CHARS);
    // The kept tag is shorter than the one on the wire: "INVIT" is stored as "INVI".
    StrCopy(invite->guildTag, record.guildTag, GUILD_TAG_CHARS);
    StrCopy(invite->inviterName, record.inviterName, GUILD_NAME_CHARS);
    invite->value2 = record.value2;
    invite->receivedAt = TimeGetMs();
    invite->value1 = record.value1;
    invite->slot = slot;
    invite->kind = record.kind;
    memcpy(invite->guid, record.guid, sizeof(invite->guid));
    table.invites[slot] = invite;
    ++table.kindCounts[record.kind];
    ++table.count;
    const GuildCliInviteMsg payload = {invite};
    FrameBroadcast(UI_MSG_GUILD_INVITE_ADDED, &payload, nullptr);
    return true;
}

bool IOnInviteRemove(const void* message, void*) {
    const GuildMsgInviteRemove& record = MsgRecord<GuildMsgInviteRemove>(message, GUILD_MSG_INVITE_REMOVE);
    GuildCliInvites& table = IGuildCliGetContext()->m_invites;
    for (uint32_t slot = 1; slot < table.invites.Count(); ++slot) {
        const GuildCliInvitation* const invite = table.invites[slot];
        // GUID and kind must both match, so removing kind 0 leaves an invitation of kind 1 with
        // the same GUID. A removal that matches nothing is accepted.
        if (invite && invite->kind == record.kind && IGuildCliGuidEquals(invite->guid, record.guid)) {
            IRemoveInvite(&table, slot);
            return true;
        }
    }
    return true;
}

bool IOnMemberAdd(const void* message, void*) {
    const GuildMsgMember& record = MsgRecord<GuildMsgMember>(message, GUILD_MSG_MEMBER_ADD);
    GuildCliRoster& roster = IGuildCliGetContext()->m_members;
    // The rank indexes rankCounts, so it is tested before the roster is touched.
    if (record.rank >= GUILD_RANKS)
        MSG_HANDLER_REFUSE(message, "rank < GUILD_RANKS");
    // As with the alliance, a known name is replaced even when the roster is full; only a new name
    // can hit the limit.
    GuildCliMember* const existing = IFindMember(&roster, record.name);
    if (!existing && roster.memberCount >= GUILD_MEMBERS_MAX)
        MSG_HANDLER_REFUSE(message, "members < GUILD_MEMBERS_MAX");
    // Must come before ITakeSlot: the removal puts the old slot last on the free list, so the new
    // member gets that same slot back.
    if (existing)
        IRemoveMember(&roster, existing);

    const uint32_t slot = ITakeSlot(&roster.members, &roster.freeSlots);
    GuildCliMember* const member = new GuildCliMember();
    StrCopy(member->name, record.name, GUILD_NAME_CHARS);
    // An empty display name falls back to the name, so the windows have something to show.
    StrCopy(member->displayName, record.displayName[0] ? record.displayName : record.name, GUILD_NAME_CHARS);
    StrCopy(member->extraName, record.extraName, GUILD_NAME_CHARS);
    StrCopy(member->comment, record.comment, GUILD_COMMENT_CHARS);
    member->lastOnline = record.lastOnline;
    member->receivedAt = TimeGetMs();
    member->joinDate = record.joinDate;
    member->rank = record.rank;
    member->status = record.status;
    member->slot = slot;
    roster.members[slot] = member;
    // The hash comes from the stored name, so the name must be copied first. IFindMember hashes
    // the name it is asked for in the same way.
    roster.nameIndex.Insert(member, StrHash(member->name));
    ++roster.memberCount;
    ++roster.rankCounts[member->rank];
    const GuildCliMemberMsg payload = {member};
    FrameBroadcast(UI_MSG_GUILD_MEMBER_ADDED, &payload, nullptr);
    return true;
}

bool IOnMemberRemove(const void* message, void*) {
    const GuildMsgMemberName& record = MsgRecord<GuildMsgMemberName>(message, GUILD_MSG_MEMBER_REMOVE);
    GuildCliRoster& roster = IGuildCliGetContext()->m_members;
    // An unknown name is accepted and changes nothing.
    if (GuildCliMember* const member = IFindMember(&roster, record.name))
        IRemoveMember(&roster, member);
    return true;
}

bool IOnUpdateName(const void* message, void*) {
    const GuildMsgMemberName& record = MsgRecord<GuildMsgMemberName>(message, GUILD_MSG_UPDATE_NAME);
    GuildCliMemberUpdate* const update = ITakeUpdate(IGuildCliGetContext());
    StrCopy(update->displayName, record.name, GUILD_NAME_CHARS);
    // The flag tells IOnUpdateApply that this field came. A field sent twice before the apply
    // keeps its last value.
    update->flags |= GUILD_UPDATE_NAME;
    return true;
}

bool IOnUpdateComment(const void* message, void*) {
    const GuildMsgComment& record = MsgRecord<GuildMsgComment>(message, GUILD_MSG_UPDATE_COMMENT);
    GuildCliMemberUpdate* const update = ITakeUpdate(IGuildCliGetContext());
    StrCopy(update->comment, record.comment, GUILD_COMMENT_CHARS);
    update->flags |= GUILD_UPDATE_COMMENT;
    return true;
}

bool IOnUpdateOnline(const void* message, void*) {
    const GuildMsgOnline& record = MsgRecord<GuildMsgOnline>(message, GUILD_MSG_UPDATE_ONLINE);
    GuildCliMemberUpdate* const update = ITakeUpdate(IGuildCliGetContext());
    update->lastOnline = record.lastOnline;
    update->status = record.status;
    // One flag covers both values, so lastOnline and status are applied together.
    update->flags |= GUILD_UPDATE_ONLINE;
    return true;
}

bool IOnUpdateRank(const void* message, void*) {
    const GuildMsgValue& record = MsgRecord<GuildMsgValue>(message, GUILD_MSG_UPDATE_RANK);
    // Refused before ITakeUpdate, so a bad rank does not leave an empty update behind.
    if (record.value >= GUILD_RANKS)
        MSG_HANDLER_REFUSE(message, "rank < GUILD_RANKS");
    GuildCliMemberUpdate* const update = ITakeUpdate(IGuildCliGetContext());
    update->rank = record.value;
    update->flags |= GUILD_UPDATE_RANK;
    return true;
}

bool IOnUpdateApply(const void* message, void*) {
    const GuildMsgMemberName& record = MsgRecord<GuildMsgMemberName>(message, GUILD_MSG_UPDATE_APPLY);
    GuildCliContext* const context = IGuildCliGetContext();
    GuildCliRoster& roster = context->m_members;
    GuildCliMember* const member = IFindMember(&roster, record.name);
    if (!member) {
        // The update waits for the member's next one.
        return true;
    }
    const GuildCliMemberUpdate* const update = context->m_memberUpdate;
    if (!update)
        MSG_HANDLER_REFUSE(message, "context->memberUpdate");
    // Taken before any field is applied: windows get the old receivedAt and status here, and read
    // the new values through the member pointer.
    const GuildCliMemberUpdatedMsg payload = {member, member->receivedAt, member->status};
    if (update->flags & GUILD_UPDATE_NAME)
        StrCopy(member->displayName, update->displayName, GUILD_NAME_CHARS);
    if (update->flags & GUILD_UPDATE_COMMENT)
        StrCopy(member->comment, update->comment, GUILD_COMMENT_CHARS);
    if (update->flags & GUILD_UPDATE_ONLINE) {
        member->lastOnline = update->lastOnline;
        member->status = update->status;
        // The time is renewed just along with the online fields. An update of the rank alone keeps
        // the old time.
        member->receivedAt = TimeGetMs();
    }
    if (update->flags & GUILD_UPDATE_RANK) {
        // The member is moved between the rank counters: going from 3 to 5 lowers counter 3 and
        // raises counter 5. The old rank has to be read before it is overwritten.
        --roster.rankCounts[member->rank];
        member->rank = update->rank;
        ++roster.rankCounts[member->rank];
    }
    FrameBroadcast(UI_MSG_GUILD_MEMBER_UPDATED, &payload, nullptr);
    // The update is used up, so the next field message starts with no flags and this member's
    // values cannot reach another member.
    IGuildCliMemberUpdateFree(context);
    return true;
}

constexpr MsgField kGuid = MsgFieldBlock(GUILD_GUID_BYTES);
constexpr MsgField kName = MsgFieldWstr(GUILD_NAME_CHARS);
constexpr MsgField kComment = MsgFieldWstr(GUILD_COMMENT_CHARS);

// A descriptor lists the fields in wire order, beginning with the message id. Its unpacked size
// has to match the record struct its handler reads; the table test compares the two.
const MsgField kAllianceAdd[] = {GUILD_MSG_ALLIANCE_ADD, MSG_FIELD_INT16, kGuid, MSG_FIELD_INT8,
                                 MSG_FIELD_U32};
const MsgField kAllianceRemove[] = {GUILD_MSG_ALLIANCE_REMOVE, kGuid};
const MsgField kEvent[] = {GUILD_MSG_EVENT, MSG_FIELD_U32, MsgFieldWstr(GUILD_EVENT_CHARS)};
// The tag is declared here with its wire length, GUILD_MSG_TAG_CHARS; IOnInviteAdd cuts it to the
// shorter stored length.
const MsgField kInviteAdd[] = {GUILD_MSG_INVITE_ADD,
                               kGuid,
                               MsgFieldWstr(GUILD_GUILD_NAME_CHARS),
                               MsgFieldWstr(GUILD_MSG_TAG_CHARS),
                               kName,
                               MSG_FIELD_U32,
                               MSG_FIELD_U32,
                               MSG_FIELD_INT8};
const MsgField kInviteRemove[] = {GUILD_MSG_INVITE_REMOVE, kGuid, MSG_FIELD_INT8};
const MsgField kMemberAdd[] = {
    GUILD_MSG_MEMBER_ADD, kName,         kName,         kName,         kComment,
    MSG_FIELD_U32,        MSG_FIELD_U32, MSG_FIELD_U32, MSG_FIELD_U32, MSG_FIELD_INT8};
const MsgField kMemberRemove[] = {GUILD_MSG_MEMBER_REMOVE, kName};
const MsgField kUpdateName[] = {GUILD_MSG_UPDATE_NAME, kName};
const MsgField kUpdateApply[] = {GUILD_MSG_UPDATE_APPLY, kName};
const MsgField kUpdateComment[] = {GUILD_MSG_UPDATE_COMMENT, MSG_FIELD_U32, kComment};
const MsgField kUpdateOnline[] = {GUILD_MSG_UPDATE_ONLINE, MSG_FIELD_U32, MSG_FIELD_U32};
const MsgField kUpdateRank[] = {GUILD_MSG_UPDATE_RANK, MSG_FIELD_INT8};

// Pairs each descriptor with its handler. A new message needs a descriptor, a row here and a new
// total in the assertion below.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kAllianceAdd, IOnAllianceAdd),
    MsgRecv(kAllianceRemove, IOnAllianceRemove),
    MsgRecv(kEvent, IOnEvent),
    MsgRecv(kInviteAdd, IOnInviteAdd),
    MsgRecv(kInviteRemove, IOnInviteRemove),
    MsgRecv(kMemberAdd, IOnMemberAdd),
    MsgRecv(kMemberRemove, IOnMemberRemove),
    MsgRecv(kUpdateName, IOnUpdateName),
    MsgRecv(kUpdateApply, IOnUpdateApply),
    MsgRecv(kUpdateComment, IOnUpdateComment),
    MsgRecv(kUpdateOnline, IOnUpdateOnline),
    MsgRecv(kUpdateRank, IOnUpdateRank),
};
// With the 19 of the player's guild, the records and the halls: all 31.
static_assert(arrsize(kRecv) + 19 == GUILD_MSG_RECV_IDS, "one handler for every message of the tables");

// Initialising this variable runs the registration when the program starts, so no other code has
// to call it. The value itself is not read.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace
