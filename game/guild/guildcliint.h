// The guild client's record and what only the module uses.
#pragma once

#include "game/guild/guildcli.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/pool.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t GUILD_TABLE_CHUNK = 64;

struct GuildCliAlliance {
    GuildCliAllianceEntry* ownEntry = nullptr; // in neither the list nor the index
    LIST_DECLARE(GuildCliAllianceEntry, listLink) entries;
    HASH_DECLARE(GuildCliAllianceEntry, hashLink) guidIndex;
    uint32_t count = 0;
};

struct GuildCliHalls {
    TArray<GuildCliHall> entries{2};
    uint32_t sideCounts[2] = {};
    uint32_t listValue = 0;
    uint32_t listComplete = 1;
    uint32_t listKey = 0;
};

struct GuildCliEvents {
    TArray<GuildCliEvent*> events{GUILD_TABLE_CHUNK};
};

struct GuildCliGuildTable {
    uint32_t hallOwnerGuildId = 0;
    CPool pool;
    TArray<GuildClient::Guild*> guilds{GUILD_TABLE_CHUNK}; // by guild id, null where none
    HASH_DECLARE(GuildClient::Guild, hashLink) guidIndex;
};

struct GuildCliInvites {
    TArray<GuildCliInvitation*> invites{GUILD_TABLE_CHUNK}; // slot 0 stays null
    uint32_t kindCounts[GUILD_INVITE_KINDS] = {};
    TArray<uint32_t> freeSlots{GUILD_TABLE_CHUNK}; // the last released on top
    uint32_t count = 0;
};

struct GuildCliRoster {
    TArray<GuildCliMember*> members{GUILD_TABLE_CHUNK}; // slot 0 stays null
    uint32_t memberCount = 0;
    uint32_t rankCounts[GUILD_RANKS] = {};
    TArray<uint32_t> freeSlots{GUILD_TABLE_CHUNK};
    HASH_DECLARE(GuildCliMember, hashLink) nameIndex;
};

// The member update's fields, gathered from messages 296, 298, 299 and 300
// until 297 names the member they belong to.
enum : uint32_t {
    GUILD_UPDATE_NAME = 0x1,
    GUILD_UPDATE_COMMENT = 0x2,
    GUILD_UPDATE_ONLINE = 0x4,
    GUILD_UPDATE_RANK = 0x8,
};
struct GuildCliMemberUpdate {
    uint32_t flags;
    char16_t displayName[GUILD_NAME_CHARS];
    char16_t comment[GUILD_COMMENT_CHARS];
    uint32_t lastOnline;
    uint32_t rank;
    uint32_t status;
};

struct GuildCliContext {
    GuildCliAlliance m_alliance;
    char16_t m_characterName[GUILD_NAME_CHARS] = {};
    uint32_t m_guildDataReceived = 0;
    uint32_t m_guildId = 0;
    uint8_t m_guildGuid[GUILD_GUID_BYTES] = {};
    uint32_t m_hallMapId = 0;
    char16_t m_announcement[GUILD_ANNOUNCEMENT_CHARS] = {};
    char16_t m_announcementAuthor[GUILD_NAME_CHARS] = {};
    uint32_t m_rank = 0;
    uint32_t m_connectValue = 0;
    GuildCliHalls m_halls;
    GuildCliEvents m_events;
    GuildCliGuildTable m_guilds;
    GuildCliInvites m_invites;
    GuildCliRoster m_members;
    GuildCliMemberUpdate* m_memberUpdate = nullptr;
};

GuildCliContext* IGuildCliGetContext();
// The record of the id (0: the player's guild), null when unknown.
GuildClient::Guild* IGuildCliFindGuild(uint32_t guildId);
GuildClient::Guild* IGuildCliFindGuildByGuid(const uint8_t guid[]);
uint32_t IGuildCliHashGuid(const uint8_t guid[]);
bool IGuildCliGuidEquals(const uint8_t a[], const uint8_t b[]);
void IGuildCliBroadcastResult(uint32_t transaction, uint32_t result);

// The clears behind Refresh, 280 and 304.
void IGuildCliClearMembership(GuildCliContext* context);
void IGuildCliReleaseGuilds(GuildCliContext* context);

// The alliance, invitation, roster and event tables.
void IGuildCliTablesInit(GuildCliContext* context);
// Frees every entry, then announces UI_MSG_GUILD_ALLIANCE_CLEARED.
void IGuildCliAllianceClear(GuildCliContext* context);
void IGuildCliAllianceFree(GuildCliContext* context);
// The own entry for the player's guild (none for guild id 0).
void IGuildCliAllianceSetOwn(GuildCliContext* context, uint32_t guildId, const uint8_t guid[]);
// The entries with the GUID take the guild id; whether there was one.
bool IGuildCliAllianceUpdateGuildId(GuildCliContext* context, const uint8_t guid[], uint32_t guildId);
void IGuildCliAllianceForgetGuildIds(GuildCliContext* context);
const GuildCliInvitation* IGuildCliFindInvite(const GuildCliContext* context, uint32_t slot);
// Frees every invitation of the kind without a broadcast.
void IGuildCliInvitesDropKind(GuildCliContext* context, uint32_t kind);
void IGuildCliInvitesClear(GuildCliContext* context);
void IGuildCliRosterClear(GuildCliContext* context);
void IGuildCliEventsClear(GuildCliContext* context);
void IGuildCliMemberUpdateFree(GuildCliContext* context);
