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
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <new>

namespace {

void* ISlotCreate() {
    return GuildCliContextCreate();
}

void ISlotDestroy(void* value) {
    GuildCliContextDestroy(static_cast<GuildCliContext*>(value));
}

[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_GUILD, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_GUILD, ISlotDestroy);
    MissionCliRegisterResetStep(MISSION_RESET_GUILD, GuildCliReset);
    return true;
}();

// Everything Refresh clears, without its broadcast.
void IClearAll(GuildCliContext* context) {
    context->m_characterName[0] = 0;
    context->m_guildDataReceived = 0;
    context->m_connectValue = 0;
    IGuildCliClearMembership(context);
    IGuildCliReleaseGuilds(context);
    IGuildCliInvitesClear(context);
    IGuildCliMemberUpdateFree(context);
}

const GuildClient::Guild* IFindConst(uint32_t guildId) {
    return IGuildCliFindGuild(guildId);
}

// FNV-1a, 64 bits: a digest for tests, not a checksum anything relies on.
void IDigest(uint64_t* digest, const void* data, size_t bytes) {
    const uint8_t* const first = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        *digest = (*digest ^ first[i]) * 0x100000001B3ull;
}

void IDigestWord(uint64_t* digest, uint32_t value) {
    IDigest(digest, &value, sizeof(value));
}

void IDigestText(uint64_t* digest, const char16_t text[]) {
    IDigest(digest, text, StrLen(text) * sizeof(char16_t));
    IDigestWord(digest, 0xFFFFFFFF);
}

void IDigestGuild(uint64_t* digest, const GuildClient::Guild& guild) {
    IDigest(digest, guild.guid, sizeof(guild.guid));
    IDigestWord(digest, guild.guildId);
    IDigestWord(digest, guild.statusNumber1);
    IDigestWord(digest, guild.level);
    IDigestText(digest, guild.name);
    IDigestWord(digest, guild.statusNumber2);
    IDigestWord(digest, guild.faction);
    IDigestWord(digest, guild.factionPoints);
    IDigestWord(digest, guild.statusNumber3);
    IDigestText(digest, guild.tag);
    IDigestWord(digest, guild.flags);
    IDigest(digest, guild.cape, sizeof(guild.cape));
    IDigestWord(digest, guild.territory);
}

void IDigestAllianceEntry(uint64_t* digest, const GuildCliAllianceEntry& entry) {
    IDigestWord(digest, entry.guildId);
    IDigestWord(digest, entry.value);
    IDigestWord(digest, entry.rank);
    IDigest(digest, entry.guid, sizeof(entry.guid));
}

void IDigestHall(uint64_t* digest, const GuildCliHall& hall) {
    IDigestWord(digest, hall.value);
    IDigestWord(digest, hall.side);
    IDigestWord(digest, hall.points);
    IDigestText(digest, hall.guildName);
    IDigestText(digest, hall.guildTag);
    IDigest(digest, hall.cape, sizeof(hall.cape));
    IDigestWord(digest, hall.mapId);
}

void IDigestInvite(uint64_t* digest, const GuildCliInvitation& invite) {
    IDigestText(digest, invite.guildName);
    IDigestText(digest, invite.guildTag);
    IDigestText(digest, invite.inviterName);
    IDigestWord(digest, invite.value2);
    IDigestWord(digest, invite.receivedAt);
    IDigestWord(digest, invite.value1);
    IDigestWord(digest, invite.slot);
    IDigestWord(digest, invite.kind);
    IDigest(digest, invite.guid, sizeof(invite.guid));
}

void IDigestMember(uint64_t* digest, const GuildCliMember& member) {
    IDigestText(digest, member.name);
    IDigestText(digest, member.displayName);
    IDigestText(digest, member.extraName);
    IDigestText(digest, member.comment);
    IDigestWord(digest, member.lastOnline);
    IDigestWord(digest, member.receivedAt);
    IDigestWord(digest, member.joinDate);
    IDigestWord(digest, member.rank);
    IDigestWord(digest, member.status);
    IDigestWord(digest, member.slot);
}

void IDigestSlots(uint64_t* digest, const TArray<uint32_t>& slots) {
    IDigestWord(digest, slots.Count());
    IDigest(digest, slots.Data(), slots.Bytes());
}

} // namespace

GuildCliContext* GuildCliContextCreate() {
    GuildCliContext* const context = new GuildCliContext();
    IGuildCliTablesInit(context);
    return context;
}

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

GuildCliContext* IGuildCliGetContext() {
    GuildCliContext* const context = static_cast<GuildCliContext*>(PropGet(PROP_SLOT_GUILD));
    ASSERT(context);
    return context;
}

void IGuildCliClearMembership(GuildCliContext* context) {
    memset(context->m_guildGuid, 0, sizeof(context->m_guildGuid));
    context->m_guildId = 0;
    context->m_hallMapId = GUILD_HALL_MAP_NONE;
    context->m_announcement[0] = 0;
    context->m_announcementAuthor[0] = 0;
    context->m_rank = 0;
    IGuildCliAllianceClear(context);
    IGuildCliEventsClear(context);
    IGuildCliRosterClear(context);
}

void IGuildCliReleaseGuilds(GuildCliContext* context) {
    GuildCliGuildTable& table = context->m_guilds;
    for (GuildClient::Guild* guild : table.guilds) {
        if (!guild)
            continue;
        guild->~Guild();
        table.pool.Free(guild);
    }
    table.guilds.SetCountExact(0);
    table.pool.FreeAll();
}

uint32_t IGuildCliHashGuid(const uint8_t guid[]) {
    return HashBytes(guid, GUILD_GUID_BYTES);
}

bool IGuildCliGuidEquals(const uint8_t a[], const uint8_t b[]) {
    return !memcmp(a, b, GUILD_GUID_BYTES);
}

GuildClient::Guild* IGuildCliFindGuild(uint32_t guildId) {
    const GuildCliContext* const context = IGuildCliGetContext();
    const uint32_t id = guildId ? guildId : context->m_guildId;
    const TArray<GuildClient::Guild*>& guilds = context->m_guilds.guilds;
    return id < guilds.Count() ? guilds[id] : nullptr;
}

GuildClient::Guild* IGuildCliFindGuildByGuid(const uint8_t guid[]) {
    return IGuildCliGetContext()->m_guilds.guidIndex.Find(
        IGuildCliHashGuid(guid),
        [&](const GuildClient::Guild& guild) { return IGuildCliGuidEquals(guild.guid, guid); });
}

void IGuildCliBroadcastResult(uint32_t transaction, uint32_t result) {
    const GuildCliResultMsg payload = {transaction, result};
    FrameBroadcast(UI_MSG_GUILD_TRANSACTION_RESULT, &payload, nullptr);
}

void GuildCliRefresh() {
    IClearAll(IGuildCliGetContext());
    FrameBroadcast(UI_MSG_GUILD_REFRESHED, nullptr, nullptr);
}

void GuildCliClearGuild() {
    GuildCliContext* const context = IGuildCliGetContext();
    context->m_guildId = 0;
    context->m_rank = 0;
}

void GuildCliReset() {
    GuildCliContext* const context = IGuildCliGetContext();
    context->m_guildId = 0;
    context->m_rank = 0;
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
    return context->m_announcement[0] ? context->m_announcementAuthor : context->m_announcement;
}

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

void GuildCliGetFactionPoints(uint32_t guildId, uint32_t* faction, uint32_t* points) {
    ASSERT(faction && points);
    const GuildClient::Guild* const guild = IFindConst(guildId);
    *faction = guild ? guild->faction : GUILD_FACTION_NONE;
    *points = guild ? guild->factionPoints : 0;
}

const uint32_t* GuildCliGetCape(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
    return guild && guild->level >= GUILD_CAPE_LEVEL ? guild->cape : nullptr;
}

bool GuildCliIsGuildFlag0(uint32_t guildId) {
    const GuildClient::Guild* const guild = IFindConst(guildId);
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
    const GuildClient::Guild* const guild = context->m_guildId ? IFindConst(context->m_guildId) : nullptr;
    return guild && guild->level >= GUILD_HALL_LEVEL ? context->m_hallMapId : GUILD_HALL_MAP_NONE;
}

const GuildCliHall* GuildCliFindHall(uint32_t mapId) {
    const TArray<GuildCliHall>& entries = IGuildCliGetContext()->m_halls.entries;
    uint32_t low = 0;
    uint32_t high = entries.Count();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (entries[middle].mapId < mapId)
            low = middle + 1;
        else
            high = middle;
    }
    return low < entries.Count() && entries[low].mapId == mapId ? &entries[low] : nullptr;
}

uint32_t GuildCliGetHallListValue() {
    return IGuildCliGetContext()->m_halls.listValue;
}

uint64_t IGuildCliGetStateDigest() {
    const GuildCliContext* const context = IGuildCliGetContext();
    uint64_t digest = 0xCBF29CE484222325ull;
    IDigestText(&digest, context->m_characterName);
    IDigestWord(&digest, context->m_guildDataReceived);
    IDigestWord(&digest, context->m_guildId);
    IDigest(&digest, context->m_guildGuid, sizeof(context->m_guildGuid));
    IDigestWord(&digest, context->m_hallMapId);
    IDigestText(&digest, context->m_announcement);
    IDigestText(&digest, context->m_announcementAuthor);
    IDigestWord(&digest, context->m_rank);
    IDigestWord(&digest, context->m_connectValue);

    const GuildCliAlliance& alliance = context->m_alliance;
    IDigestWord(&digest, alliance.ownEntry ? 1 : 0);
    if (alliance.ownEntry)
        IDigestAllianceEntry(&digest, *alliance.ownEntry);
    IDigestWord(&digest, alliance.count);
    for (const GuildCliAllianceEntry* entry = alliance.entries.Head(); entry;
         entry = alliance.entries.Next(entry))
        IDigestAllianceEntry(&digest, *entry);

    const GuildCliHalls& halls = context->m_halls;
    IDigestWord(&digest, halls.entries.Count());
    for (const GuildCliHall& hall : halls.entries)
        IDigestHall(&digest, hall);
    IDigest(&digest, halls.sideCounts, sizeof(halls.sideCounts));
    IDigestWord(&digest, halls.listValue);
    IDigestWord(&digest, halls.listComplete);
    IDigestWord(&digest, halls.listKey);

    const GuildCliGuildTable& table = context->m_guilds;
    IDigestWord(&digest, table.hallOwnerGuildId);
    IDigestWord(&digest, table.guilds.Count());
    for (const GuildClient::Guild* guild : table.guilds) {
        IDigestWord(&digest, guild ? 1 : 0);
        if (guild)
            IDigestGuild(&digest, *guild);
    }
    for (const GuildClient::Guild* guild = table.guidIndex.Head(); guild; guild = table.guidIndex.Next(guild))
        IDigestWord(&digest, guild->guildId);

    const GuildCliInvites& invites = context->m_invites;
    IDigestWord(&digest, invites.invites.Count());
    for (const GuildCliInvitation* invite : invites.invites) {
        IDigestWord(&digest, invite ? 1 : 0);
        if (invite)
            IDigestInvite(&digest, *invite);
    }
    IDigest(&digest, invites.kindCounts, sizeof(invites.kindCounts));
    IDigestSlots(&digest, invites.freeSlots);

    const GuildCliRoster& roster = context->m_members;
    IDigestWord(&digest, roster.members.Count());
    for (const GuildCliMember* member : roster.members) {
        IDigestWord(&digest, member ? 1 : 0);
        if (member)
            IDigestMember(&digest, *member);
    }
    IDigestWord(&digest, roster.memberCount);
    IDigest(&digest, roster.rankCounts, sizeof(roster.rankCounts));
    IDigestSlots(&digest, roster.freeSlots);

    IDigestWord(&digest, context->m_events.events.Count());
    for (const GuildCliEvent* event : context->m_events.events) {
        IDigestWord(&digest, event->value);
        IDigestText(&digest, event->text);
        IDigestWord(&digest, event->index);
    }

    const GuildCliMemberUpdate* const update = context->m_memberUpdate;
    IDigestWord(&digest, update ? 1 : 0);
    if (update) {
        IDigestWord(&digest, update->flags);
        IDigestText(&digest, update->displayName);
        IDigestText(&digest, update->comment);
        IDigestWord(&digest, update->lastOnline);
        IDigestWord(&digest, update->rank);
        IDigestWord(&digest, update->status);
    }
    return digest;
}
