// The guild client's record, its lifecycle and the queries of the player's
// guild, the guild records and the hall list.
//
// One GUID names one guild record: a record that takes another GUID leaves
// the GUID index under its old one first, and a record of another id that
// held the new GUID leaves it too, so a lookup by GUID never finds a stale
// record and no record is linked twice.
#include "game/guild/guildcliint.h"
#include "game/guild/guildcliseam.h"

#include "game/mission/missioncli.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <new>

namespace {

// Keeps the guild state in one context per property slot and answers queries from it. Registration
// during static initialization ties creation, destruction and the map-change reset to other
// modules, and later calls fetch the context through IGuildCliGetContext. Most guild queries
// resolve an id to a record through IGuildCliFindGuild and fall back to a default when there is
// none. The clearing functions empty that same state, so pointers handed out by the queries last
// only until the next clear or release. The digest folds the whole state into one number without
// changing it.
void* ISlotCreate() {
    return GuildCliContextCreate();
}

void ISlotDestroy(void* value) {
    GuildCliContextDestroy(static_cast<GuildCliContext*>(value));
}

// The variable exists only for its initializer, which registers the slot functions and the reset
// step as a side effect during static initialization. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_GUILD, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_GUILD, ISlotDestroy);
    MissionCliRegisterResetStep(MISSION_RESET_GUILD, GuildCliReset);
    return true;
}();

// Everything Refresh clears, without its broadcast.
void IClearAll(GuildCliContext* context) {
    // Zeroing the first character is enough to empty the text: the getter tests only that one, and
    // the digest stops at the terminator.
    context->m_characterName[0] = 0;
    context->m_guildDataReceived = 0;
    context->m_connectValue = 0;
    IGuildCliClearMembership(context);
    IGuildCliReleaseGuilds(context);
    IGuildCliInvitesClear(context);
    IGuildCliMemberUpdateFree(context);
}

// Gives the queries and the digest a read-only view of a record; the id rules are those of
// IGuildCliFindGuild.
const GuildClient::Guild* IFindConst(uint32_t guildId) {
    return IGuildCliFindGuild(guildId);
}

// Hashes the characters up to the terminator, so leftovers behind it in the buffer do not count.
void IDigestText(uint64_t* digest, const char16_t text[]) {
    HashDigest(digest, text, StrLen(text) * sizeof(char16_t));
    // The closing word marks where the text ends. Without it "ab" followed by "c" would feed the
    // same bytes as "a" followed by "bc".
    HashDigestWord(digest, 0xFFFFFFFF);
}

// Goes field by field rather than over the whole struct, which leaves out hashLink: links hold
// addresses, which would make equal states differ. A new field in the record has to be added here
// to count.
void IDigestGuild(uint64_t* digest, const GuildClient::Guild& guild) {
    HashDigest(digest, guild.guid, sizeof(guild.guid));
    HashDigestWord(digest, guild.guildId);
    HashDigestWord(digest, guild.statusNumber1);
    HashDigestWord(digest, guild.level);
    IDigestText(digest, guild.name);
    HashDigestWord(digest, guild.statusNumber2);
    HashDigestWord(digest, guild.faction);
    HashDigestWord(digest, guild.factionPoints);
    HashDigestWord(digest, guild.statusNumber3);
    IDigestText(digest, guild.tag);
    HashDigestWord(digest, guild.flags);
    HashDigest(digest, guild.cape, sizeof(guild.cape));
    HashDigestWord(digest, guild.territory);
}

void IDigestAllianceEntry(uint64_t* digest, const GuildCliAllianceEntry& entry) {
    HashDigestWord(digest, entry.guildId);
    HashDigestWord(digest, entry.value);
    HashDigestWord(digest, entry.rank);
    HashDigest(digest, entry.guid, sizeof(entry.guid));
}

void IDigestHall(uint64_t* digest, const GuildCliHall& hall) {
    HashDigestWord(digest, hall.value);
    HashDigestWord(digest, hall.side);
    HashDigestWord(digest, hall.points);
    IDigestText(digest, hall.guildName);
    IDigestText(digest, hall.guildTag);
    HashDigest(digest, hall.cape, sizeof(hall.cape));
    HashDigestWord(digest, hall.mapId);
}

void IDigestInvite(uint64_t* digest, const GuildCliInvitation& invite) {
    IDigestText(digest, invite.guildName);
    IDigestText(digest, invite.guildTag);
    IDigestText(digest, invite.inviterName);
    HashDigestWord(digest, invite.value2);
    HashDigestWord(digest, invite.receivedAt);
    HashDigestWord(digest, invite.value1);
    HashDigestWord(digest, invite.slot);
    HashDigestWord(digest, invite.kind);
    HashDigest(digest, invite.guid, sizeof(invite.guid));
}

// The receipt time is part of the digest, so the same member received at another time gives
// another value.
void IDigestMember(uint64_t* digest, const GuildCliMember& member) {
    IDigestText(digest, member.name);
    IDigestText(digest, member.displayName);
    IDigestText(digest, member.extraName);
    IDigestText(digest, member.comment);
    HashDigestWord(digest, member.lastOnline);
    HashDigestWord(digest, member.receivedAt);
    HashDigestWord(digest, member.joinDate);
    HashDigestWord(digest, member.rank);
    HashDigestWord(digest, member.status);
    HashDigestWord(digest, member.slot);
}

// The slots are hashed in array order, so the same free slots in a different order give a
// different digest.
void IDigestSlots(uint64_t* digest, const TArray<uint32_t>& slots) {
    HashDigestWord(digest, slots.Count());
    HashDigest(digest, slots.Data(), slots.Bytes());
}

} // namespace

GuildCliContext* GuildCliContextCreate() {
    GuildCliContext* const context = new GuildCliContext();
    IGuildCliTablesInit(context);
    return context;
}

// Works on the context it is given instead of fetching it from the slot. The contents go first,
// because the helpers need the context alive until the delete.
void GuildCliContextDestroy(GuildCliContext* context) {
    if (!context)
        return;
    // The frames may be gone with the context: nothing is announced.
    IGuildCliAllianceFree(context);
    IGuildCliEventsClear(context);
    IGuildCliRosterClear(context);
    IGuildCliMemberUpdateFree(context);
    IGuildCliReleaseGuilds(context);
    IGuildCliInvitesClear(context);
    delete context;
}

// The cast relies on ISlotCreate being the function registered for this slot. A missing context is
// a programming error, caught by the assertion.
GuildCliContext* IGuildCliGetContext() {
    GuildCliContext* const context = static_cast<GuildCliContext*>(PropGet(PROP_SLOT_GUILD));
    ASSERT(context);
    return context;
}

// Forgets what belongs to being in a guild: identity, rank, announcement, alliance, events and
// roster. The guild records themselves stay; IClearAll releases them separately.
void IGuildCliClearMembership(GuildCliContext* context) {
    memset(context->m_guildGuid, 0, sizeof(context->m_guildGuid));
    context->m_guildId = 0;
    // The empty value here is GUILD_HALL_MAP_NONE, not 0, matching what GuildCliGetHallMapOfGuild
    // answers when there is no hall map.
    context->m_hallMapId = GUILD_HALL_MAP_NONE;
    context->m_announcement[0] = 0;
    context->m_announcementAuthor[0] = 0;
    context->m_rank = 0;
    IGuildCliAllianceClear(context);
    IGuildCliEventsClear(context);
    IGuildCliRosterClear(context);
}

// Destroys every guild record and empties the table. Record pointers, and the names, tags and
// capes obtained from them, are invalid afterwards.
void IGuildCliReleaseGuilds(GuildCliContext* context) {
    GuildCliGuildTable& table = context->m_guilds;
    for (GuildClient::Guild* guild : table.guilds) {
        // The table is indexed by guild id, so ids without a record leave null entries.
        if (!guild)
            continue;
        // The destructor is called by hand because the pool deals in raw memory; it must run
        // before the memory goes back.
        guild->~Guild();
        table.pool.Free(guild);
    }
    // Drops the pointers just freed, so a later lookup by id finds the index out of range and
    // returns null.
    table.guilds.SetCountExact(0);
    table.pool.FreeAll();
}

// Uses the constant for the length, since an array parameter is really a pointer and sizeof would
// give the pointer's size. Hash and comparison must cover the same 16 bytes, or equal GUIDs could
// miss each other in the index.
uint32_t IGuildCliHashGuid(const uint8_t guid[]) {
    return HashBytes(guid, GUILD_GUID_BYTES);
}

bool IGuildCliGuidEquals(const uint8_t a[], const uint8_t b[]) {
    return !memcmp(a, b, GUILD_GUID_BYTES);
}

GuildClient::Guild* IGuildCliFindGuild(uint32_t guildId) {
    const GuildCliContext* const context = IGuildCliGetContext();
    // An id of 0 is replaced by the player's guild. With m_guildId at 12, both 0 and 12 look up
    // index 12; if the table holds only 10 entries, the result is null.
    const uint32_t id = guildId ? guildId : context->m_guildId;
    const TArray<GuildClient::Guild*>& guilds = context->m_guilds.guilds;
    return id < guilds.Count() ? guilds[id] : nullptr;
}

// The hash only narrows the search; the predicate compares the full GUID, so two GUIDs with the
// same hash are still told apart.
GuildClient::Guild* IGuildCliFindGuildByGuid(const uint8_t guid[]) {
    return IGuildCliGetContext()->m_guilds.guidIndex.Find(
        IGuildCliHashGuid(guid),
        [&](const GuildClient::Guild& guild) { return IGuildCliGuidEquals(guild.guid, guid); });
}

void IGuildCliBroadcastResult(uint32_t transaction, uint32_t result) {
    const GuildCliResultMsg payload = {transaction, result};
    FrameBroadcast(UI_MSG_GUILD_TRANSACTION_RESULT, &payload, nullptr);
}

// Clears before it broadcasts, so a window that queries the state in response already sees it
// empty.
void GuildCliRefresh() {
    IClearAll(IGuildCliGetContext());
    FrameBroadcast(UI_MSG_GUILD_REFRESHED, nullptr, nullptr);
}

// Leaves the player's guild GUID, the announcement, the roster and the guild records as they were,
// so lookups by an explicit id still work. Nothing is broadcast.
void GuildCliClearGuild() {
    GuildCliContext* const context = IGuildCliGetContext();
    context->m_guildId = 0;
    context->m_rank = 0;
}

// Runs as a mission reset step. Unlike GuildCliRefresh it keeps the alliance entries, roster,
// invitations and announcement, and sends no broadcast of its own.
void GuildCliReset() {
    GuildCliContext* const context = IGuildCliGetContext();
    context->m_guildId = 0;
    context->m_rank = 0;
    // The alliance entries outlive the guild records released next, so their ids must not go on
    // naming records that are gone.
    IGuildCliAllianceForgetGuildIds(context);
    IGuildCliReleaseGuilds(context);
}

uint32_t GuildCliGetPlayerGuildId() {
    return IGuildCliGetContext()->m_guildId;
}

const uint8_t* GuildCliGetPlayerGuildGuid() {
    return IGuildCliGetContext()->m_guildGuid;
}

uint32_t GuildCliGetPlayerRank() {
    return IGuildCliGetContext()->m_rank;
}

const char16_t* GuildCliGetCharacterName() {
    const GuildCliContext* const context = IGuildCliGetContext();
    return context->m_characterName[0] ? context->m_characterName : nullptr;
}

uint32_t GuildCliGetGuildDataReceived() {
    return IGuildCliGetContext()->m_guildDataReceived;
}

uint32_t GuildCliGetConnectValue() {
    return IGuildCliGetContext()->m_connectValue;
}

const char16_t* GuildCliGetAnnouncement() {
    return IGuildCliGetContext()->m_announcement;
}

const char16_t* GuildCliGetAnnouncementAuthor() {
    const GuildCliContext* const context = IGuildCliGetContext();
    // Without an announcement this returns the empty announcement buffer itself, so callers get an
    // empty string, never null, and a leftover author stays hidden.
    return context->m_announcement[0] ? context->m_announcementAuthor : context->m_announcement;
}

// The returned pointer leads into the guild record, so a caller that needs the name beyond a reset
// or refresh must copy it.
const char16_t* GuildCliGetName(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    return guild ? guild->name : nullptr;
}

const char16_t* GuildCliGetTag(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    return guild ? guild->tag : nullptr;
}

uint32_t GuildCliGetGuildLevel(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    return guild ? guild->level : 0;
}

uint32_t GuildCliGetStatusNumber1(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    return guild ? guild->statusNumber1 : 0;
}

uint32_t GuildCliGetStatusNumber2(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    return guild ? guild->statusNumber2 : 0;
}

uint32_t GuildCliGetStatusNumber3(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    return guild ? guild->statusNumber3 : 0;
}

uint32_t GuildCliGetTerritory(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    return guild ? guild->territory : GUILD_TERRITORY_NONE;
}

// Both outputs are required and both are written in every case, so callers need not preset them.
void GuildCliGetFactionPoints(uint32_t guildId, uint32_t* faction, uint32_t* points) {
    ASSERT(faction && points);
    const GuildClient::Guild* const guild = IFindConst(guildId);
    *faction = guild ? guild->faction : GUILD_FACTION_NONE;
    *points = guild ? guild->factionPoints : 0;
}

const uint32_t* GuildCliGetCape(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    // The conditional applies to the whole && test: a level 19 guild and an unknown one both give
    // null, while level 20 gives the record's array of GUILD_CAPE_VALUES values.
    return guild && guild->level >= GUILD_CAPE_LEVEL ? guild->cape : nullptr;
}

bool GuildCliIsGuildFlag0(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    // Each flag is tested as a single bit: flags of 0x5 satisfy both this query and
    // GuildCliIsGuildFlag2, flags of 0x4 only the latter.
    return guild && (guild->flags & GUILD_FLAG_ALLIED);
}

bool GuildCliIsGuildFlag2(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    return guild && (guild->flags & GUILD_FLAG_2);
}

uint32_t GuildCliGetHallOwner() {
    return IGuildCliGetContext()->m_guilds.hallOwnerGuildId;
}

uint32_t GuildCliGetHallMapOfGuild() {
    const GuildCliContext* const context = IGuildCliGetContext();
    // Tests the id before the lookup, because an id of 0 with no player guild would otherwise read
    // index 0 of the table.
    const GuildClient::Guild* const guild = context->m_guildId ? IFindConst(context->m_guildId) : nullptr;
    return guild && guild->level >= GUILD_HALL_LEVEL ? context->m_hallMapId : GUILD_HALL_MAP_NONE;
}

// Binary search for the first entry whose mapId is not below the wanted one; it needs the entries
// sorted by ascending mapId. With maps 10, 20 and 30, looking for 20 ends at index 1 and matches.
// Looking for 25 ends at index 2, where 30 differs, so the result is null.
const GuildCliHall* GuildCliFindHall(uint32_t mapId) {
    const TArray<GuildCliHall>& entries = IGuildCliGetContext()->m_halls.entries;
    uint32_t low = 0;
    uint32_t high = entries.Count();
    while (low < high) {
        // Written as an offset from low, so the sum cannot overflow.
        const uint32_t middle = low + (high - low) / 2;
        if (entries[middle].mapId < mapId)
            low = middle + 1;
        else
            high = middle;
    }
    // The count is checked first: when every entry is smaller, or the list is empty, low equals
    // the count and must not be used as an index.
    return low < entries.Count() && entries[low].mapId == mapId ? &entries[low] : nullptr;
}

uint32_t GuildCliGetHallListValue() {
    return IGuildCliGetContext()->m_halls.listValue;
}

// Folds the state in a fixed order, so moving a step changes the result even for the same state.
// Counts and presence words go ahead of the variable parts, which keeps a missing item distinct
// from one whose fields happen to hash alike.
uint64_t IGuildCliGetStateDigest() {
    const GuildCliContext* const context = IGuildCliGetContext();
    uint64_t digest = HASH_DIGEST_START;
    IDigestText(&digest, context->m_characterName);
    HashDigestWord(&digest, context->m_guildDataReceived);
    HashDigestWord(&digest, context->m_guildId);
    HashDigest(&digest, context->m_guildGuid, sizeof(context->m_guildGuid));
    HashDigestWord(&digest, context->m_hallMapId);
    IDigestText(&digest, context->m_announcement);
    IDigestText(&digest, context->m_announcementAuthor);
    HashDigestWord(&digest, context->m_rank);
    HashDigestWord(&digest, context->m_connectValue);

    const GuildCliAlliance& alliance = context->m_alliance;
    HashDigestWord(&digest, alliance.ownEntry ? 1 : 0);
    if (alliance.ownEntry)
        IDigestAllianceEntry(&digest, *alliance.ownEntry);
    // The stored count is hashed besides the entries, so a count that disagrees with the list
    // shows in the digest.
    HashDigestWord(&digest, alliance.count);
    for (const GuildCliAllianceEntry* entry = alliance.entries.Head(); entry;
         entry = alliance.entries.Next(entry))
        IDigestAllianceEntry(&digest, *entry);

    const GuildCliHalls& halls = context->m_halls;
    HashDigestWord(&digest, halls.entries.Count());
    for (const GuildCliHall& hall : halls.entries)
        IDigestHall(&digest, hall);
    HashDigest(&digest, halls.sideCounts, sizeof(halls.sideCounts));
    HashDigestWord(&digest, halls.listValue);
    HashDigestWord(&digest, halls.listComplete);
    HashDigestWord(&digest, halls.listKey);

    const GuildCliGuildTable& table = context->m_guilds;
    HashDigestWord(&digest, table.hallOwnerGuildId);
    HashDigestWord(&digest, table.guilds.Count());
    for (const GuildClient::Guild* guild : table.guilds) {
        // Empty positions count too, so the same records spread over different ids do not look
        // alike.
        HashDigestWord(&digest, guild ? 1 : 0);
        if (guild)
            IDigestGuild(&digest, *guild);
    }
    // The records were hashed in full above; here only their ids follow, in the order of the GUID
    // index. A record missing from the index, or linked in another order, therefore changes the
    // digest.
    for (const GuildClient::Guild* guild = table.guidIndex.Head(); guild; guild = table.guidIndex.Next(guild))
        HashDigestWord(&digest, guild->guildId);

    const GuildCliInvites& invites = context->m_invites;
    HashDigestWord(&digest, invites.invites.Count());
    for (const GuildCliInvitation* invite : invites.invites) {
        HashDigestWord(&digest, invite ? 1 : 0);
        if (invite)
            IDigestInvite(&digest, *invite);
    }
    HashDigest(&digest, invites.kindCounts, sizeof(invites.kindCounts));
    IDigestSlots(&digest, invites.freeSlots);

    const GuildCliRoster& roster = context->m_members;
    HashDigestWord(&digest, roster.members.Count());
    for (const GuildCliMember* member : roster.members) {
        HashDigestWord(&digest, member ? 1 : 0);
        if (member)
            IDigestMember(&digest, *member);
    }
    HashDigestWord(&digest, roster.memberCount);
    HashDigest(&digest, roster.rankCounts, sizeof(roster.rankCounts));
    IDigestSlots(&digest, roster.freeSlots);

    HashDigestWord(&digest, context->m_events.events.Count());
    // Events are read without a null test, unlike invitations and members: this array must never
    // hold an empty position.
    for (const GuildCliEvent* event : context->m_events.events) {
        HashDigestWord(&digest, event->value);
        IDigestText(&digest, event->text);
        HashDigestWord(&digest, event->index);
    }

    // The member update is optional; its presence word separates having none from having one with
    // empty fields.
    const GuildCliMemberUpdate* const update = context->m_memberUpdate;
    HashDigestWord(&digest, update ? 1 : 0);
    if (update) {
        HashDigestWord(&digest, update->flags);
        IDigestText(&digest, update->displayName);
        IDigestText(&digest, update->comment);
        HashDigestWord(&digest, update->lastOnline);
        HashDigestWord(&digest, update->rank);
        HashDigestWord(&digest, update->status);
    }
    return digest;
}
