// The guild client: the player's guild, rank and announcement, every guild
// record the server describes (by id and by GUID), the hall list, the
// alliance (its leader guild first), the guild invitations addressed to the
// player, the member roster and the guild's event lines.
//
// Like every game-state module it keeps one record per property context, in
// slot PROP_SLOT_GUILD, made and freed with the context; every function and
// handler fetches it afresh. The guild windows read the state through the
// queries and change it only through the requests: each request carries the
// caller's transaction number, and its answer, the server's or a refusal made
// here, is the broadcast UI_MSG_GUILD_TRANSACTION_RESULT with that number.
// Requests need a game connection.
//
// The mission client reaches it around game connections: the value the
// connect record carries, the guild forgotten when a connection opens, the
// guild records dropped when the map changes, everything cleared before a
// return to a lost game. The shell clears everything when a login completes.
#pragma once

#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"

#include <cstdint>

constexpr uint32_t GUILD_GUID_BYTES = 16;
// Ranks run below GUILD_RANKS; the leader holds the highest.
constexpr uint32_t GUILD_RANKS = 6;
constexpr uint32_t GUILD_RANK_LEADER = 5;
// The rank of the alliance's leader guild in an alliance entry.
constexpr uint32_t GUILD_ALLIANCE_RANK_LEADER = 3;
// Invitation kinds run below GUILD_INVITE_KINDS.
constexpr uint32_t GUILD_INVITE_KINDS = 3;
constexpr uint32_t GUILD_CAPE_VALUES = 7;
// The guild's cape shows from this level, its hall map from that one.
constexpr uint32_t GUILD_CAPE_LEVEL = 20;
constexpr uint32_t GUILD_HALL_LEVEL = 40;
constexpr uint32_t GUILD_HALL_MAP_NONE = 877;
constexpr uint32_t GUILD_FACTION_NONE = 4;
constexpr uint32_t GUILD_TERRITORY_NONE = 7;

// Buffers, terminator included: names keep 19 characters, guild names 31,
// tags 4 (although the wire allows 5), the announcement 255, events 63.
constexpr uint32_t GUILD_NAME_CHARS = 20;
constexpr uint32_t GUILD_GUILD_NAME_CHARS = 32;
constexpr uint32_t GUILD_TAG_CHARS = 5;
constexpr uint32_t GUILD_ANNOUNCEMENT_CHARS = 256;
constexpr uint32_t GUILD_COMMENT_CHARS = 64;
constexpr uint32_t GUILD_EVENT_CHARS = 64;

// The server's lists the client keeps, each bounded: a message that would
// grow one beyond its limit is refused.
constexpr uint32_t GUILD_HALLS_MAX = 1024;
constexpr uint32_t GUILD_ALLIANCE_MAX = 64;
constexpr uint32_t GUILD_INVITES_MAX = 256;
constexpr uint32_t GUILD_MEMBERS_MAX = 2048;
constexpr uint32_t GUILD_EVENTS_MAX = 1024;

// Guild record flags.
enum : uint32_t {
    GUILD_FLAG_ALLIED = 0x1,     // the guild is in the player's alliance
    GUILD_FLAG_COMPLETE = 0x2,   // the full record came
    GUILD_FLAG_2 = 0x4,          // bit 0 of the record message's flags
    GUILD_FLAG_HALL_OWNER = 0x8, // bit 1: the owner of the hall the player is in
};

// The transaction results made here; the server's own come through as sent.
constexpr uint32_t GUILD_RESULT_NO_INVITE = 17;
constexpr uint32_t GUILD_RESULT_RANK_TOO_LOW = 25;

// A guild the server described, by id (its index in the guild table) and by
// GUID.
namespace GuildClient {
struct Guild {
    uint8_t guid[GUILD_GUID_BYTES];
    THashLink hashLink;
    uint32_t guildId;
    uint32_t statusNumber1; // 0 shows a text instead of the number
    uint32_t level;
    char16_t name[GUILD_GUILD_NAME_CHARS];
    uint32_t statusNumber2;
    uint32_t faction;
    uint32_t factionPoints;
    uint32_t statusNumber3;
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t flags;
    uint32_t cape[GUILD_CAPE_VALUES];
    uint32_t territory;
};
} // namespace GuildClient

struct GuildCliHall {
    uint32_t value;
    uint32_t side; // 0 or 1
    uint32_t points;
    char16_t guildName[GUILD_GUILD_NAME_CHARS];
    char16_t guildTag[GUILD_TAG_CHARS];
    uint32_t cape[GUILD_CAPE_VALUES];
    uint32_t mapId; // the sort key
};

struct GuildCliAllianceEntry {
    uint32_t guildId; // 0 after a map change until the guild's record comes again
    uint32_t value;
    uint32_t rank; // GUILD_ALLIANCE_RANK_LEADER: the alliance's leader guild
    uint8_t guid[GUILD_GUID_BYTES];
    TLink listLink;
    THashLink hashLink;
};

struct GuildCliInvitation {
    char16_t guildName[GUILD_GUILD_NAME_CHARS];
    char16_t guildTag[GUILD_TAG_CHARS];
    char16_t inviterName[GUILD_GUILD_NAME_CHARS];
    uint32_t value2;
    uint32_t receivedAt; // TimeGetMs
    uint32_t value1;
    uint32_t slot;
    uint32_t kind;
    uint8_t guid[GUILD_GUID_BYTES];
};

struct GuildCliMember {
    char16_t name[GUILD_NAME_CHARS]; // the key of the roster's name index
    char16_t displayName[GUILD_NAME_CHARS];
    char16_t extraName[GUILD_NAME_CHARS];
    char16_t comment[GUILD_COMMENT_CHARS];
    uint32_t lastOnline; // with receivedAt: how long the member has been offline
    uint32_t receivedAt; // TimeGetMs when the member or its online values came
    uint32_t joinDate;   // low 16 bits days, high 16 bits minutes
    uint32_t rank;
    uint32_t status; // non-zero: online
    uint32_t slot;
    THashLink hashLink;
};

struct GuildCliEvent {
    uint32_t value;
    char16_t text[GUILD_EVENT_CHARS];
    uint32_t index;
};

struct GuildCliContext;

// The registered create and destroy functions of the slot; destroy takes null.
GuildCliContext* GuildCliContextCreate();
void GuildCliContextDestroy(GuildCliContext* context);

// Queries: a guild id of 0 means the player's guild; an unknown guild gives
// null or 0.
uint32_t GuildCliGetPlayerGuildId();
const uint8_t* GuildCliGetPlayerGuildGuid();
uint32_t GuildCliGetPlayerRank();
// Null while empty.
const char16_t* GuildCliGetCharacterName();
uint32_t GuildCliGetGuildDataReceived();
// The value the game connect record carries for the guild.
uint32_t GuildCliGetConnectValue();
const char16_t* GuildCliGetAnnouncement();
// Empty while the announcement is.
const char16_t* GuildCliGetAnnouncementAuthor();
const char16_t* GuildCliGetName(uint32_t guildId);
const char16_t* GuildCliGetTag(uint32_t guildId);
uint32_t GuildCliGetGuildLevel(uint32_t guildId);
uint32_t GuildCliGetStatusNumber1(uint32_t guildId);
uint32_t GuildCliGetStatusNumber2(uint32_t guildId);
uint32_t GuildCliGetStatusNumber3(uint32_t guildId);
// GUILD_TERRITORY_NONE for an unknown guild.
uint32_t GuildCliGetTerritory(uint32_t guildId);
// GUILD_FACTION_NONE and 0 for an unknown guild.
void GuildCliGetFactionPoints(uint32_t guildId, uint32_t* faction, uint32_t* points);
// Null below GUILD_CAPE_LEVEL.
const uint32_t* GuildCliGetCape(uint32_t guildId);
bool GuildCliIsGuildFlag0(uint32_t guildId);
bool GuildCliIsGuildFlag2(uint32_t guildId);
uint32_t GuildCliGetHallOwner();
// GUILD_HALL_MAP_NONE unless the player's guild is known and has reached
// GUILD_HALL_LEVEL.
uint32_t GuildCliGetHallMapOfGuild();
const GuildCliHall* GuildCliFindHall(uint32_t mapId);
uint32_t GuildCliGetHallListValue();

// The alliance. The leader is the first entry when it has the leader's
// rank, else the player's own guild; 0 when there is neither.
uint32_t GuildCliGetAllianceLeader();
bool GuildCliIsAllianceLeader();
// Null: the first entry (the player's own guild's while the list is empty);
// an entry: the next one, null at the end.
const GuildCliAllianceEntry* GuildCliEnumAlliance(const GuildCliAllianceEntry* entry);
const uint8_t* GuildCliGetAllianceGuid(uint32_t guildId);
uint32_t GuildCliGetAllianceRank(uint32_t guildId);
// The faction of the alliance and the points of its guilds of that faction
// above rank 1; GUILD_FACTION_NONE and 0 when nothing is known.
void GuildCliGetFactionStanding(uint32_t* faction, uint32_t* points);

// Invitations, by slot (slot 0 never holds one).
const GuildCliInvitation* GuildCliGetInvite(uint32_t slot);
const uint8_t* GuildCliGetInviteGuid(uint32_t slot);
uint32_t GuildCliGetInviteCount(uint32_t kind);
// The next invitation at or after *cursor, the cursor moved past it; null at
// the end.
const GuildCliInvitation* GuildCliEnumInvites(uint32_t* cursor);

// The roster, by slot (slot 0 never holds one).
const GuildCliMember* GuildCliGetMemberBySlot(uint32_t slot);
const GuildCliMember* GuildCliEnumMembers(uint32_t* cursor);
// The members of ranks 3 to 5.
uint32_t GuildCliGetMemberCounts();
const GuildCliEvent* GuildCliGetGuildHistory(uint32_t index);

// Requests. Names are cut to 19 characters, guild names to 31, the
// announcement to 255. A request whose rank gate fails sends nothing and
// answers GUILD_RESULT_RANK_TOO_LOW at once.
void GuildCliInvite(const char16_t name[], uint32_t transaction);
void GuildCliSetLeader(const char16_t name[], uint32_t transaction);
void GuildCliAllianceLeave(const char16_t guildName[], uint32_t transaction);
void GuildCliAllianceInvite(const char16_t guildName[], uint32_t transaction);
void GuildCliAllianceAccept(const char16_t guildName[], uint32_t transaction);
// An empty invitation slot answers GUILD_RESULT_NO_INVITE.
void GuildCliAcceptInvite(uint32_t slot, uint32_t transaction);
void GuildCliDeclineInvite(uint32_t slot, uint32_t transaction);
void GuildCliKick(const char16_t name[], uint32_t transaction);
void GuildCliSetFaction(uint32_t value, uint32_t transaction);
void GuildCliInviteCancel(const char16_t name[], uint32_t transaction);
void GuildCliRespondInvite(uint32_t transaction);
// Sends nothing, and answers nothing, while the player's guild leads its
// alliance: it must hand the alliance over first.
void GuildCliLeave(uint32_t transaction);
void GuildCliInviteByName(const char16_t name[], uint32_t transaction);
void GuildCliSetAnnouncement(const char16_t text[], uint32_t transaction);
void GuildCliInviteGuildRemove(const char16_t guildName[], uint32_t transaction);
void GuildCliInviteGuildAdd(const char16_t guildName[], uint32_t transaction);

// Lifecycle. Refresh clears everything and announces it; ClearGuild forgets
// the guild id and rank only; Reset, the map-change step, forgets them, the
// alliance's guild ids and every guild record.
void GuildCliRefresh();
void GuildCliClearGuild();
void GuildCliReset();

// Game messages, client -> server.
enum : uint32_t {
    GUILD_MSG_INVITE = 177,           // GuildMsgName
    GUILD_MSG_SET_LEADER = 178,       // GuildMsgName
    GUILD_MSG_ALLIANCE = 179,         // GuildMsgAlliance
    GUILD_MSG_ACCEPT_INVITE = 180,    // GuildMsgInviteAnswer
    GUILD_MSG_DECLINE_INVITE = 181,   // GuildMsgInviteAnswer
    GUILD_MSG_KICK = 182,             // GuildMsgName
    GUILD_MSG_SET_FACTION = 183,      // GuildMsgSetFaction
    GUILD_MSG_INVITE_CANCEL = 184,    // GuildMsgName
    GUILD_MSG_RESPOND_INVITE = 185,   // GuildMsgTransaction
    GUILD_MSG_LEAVE = 186,            // GuildMsgTransaction
    GUILD_MSG_INVITE_BY_NAME = 187,   // GuildMsgName
    GUILD_MSG_SET_ANNOUNCEMENT = 188, // GuildMsgSetAnnouncement
    GUILD_MSG_INVITE_GUILD = 189,     // GuildMsgInviteGuild
};
// The kinds of message 179 and 189.
enum : uint32_t {
    GUILD_ALLIANCE_LEAVE = 0,
    GUILD_ALLIANCE_INVITE = 1,
    GUILD_ALLIANCE_ACCEPT = 2,
};
enum : uint32_t {
    GUILD_INVITE_GUILD_REMOVE = 0,
    GUILD_INVITE_GUILD_ADD = 2,
};

// Game messages, server -> client.
enum : uint32_t {
    GUILD_MSG_ALLIANCE_ADD = 277,    // GuildMsgAllianceAdd
    GUILD_MSG_ALLIANCE_REMOVE = 278, // GuildMsgGuid
    GUILD_MSG_INFO = 279,            // GuildMsgInfo: the player's guild
    GUILD_MSG_LEFT = 280,            // GuildMsgEmpty
    GUILD_MSG_HALL = 281,            // GuildMsgHall
    GUILD_MSG_HALL_LIST_END = 282,   // GuildMsgHallListEnd
    GUILD_MSG_DATA_RECEIVED = 283,   // GuildMsgEmpty
    GUILD_MSG_RANK = 284,            // GuildMsgValue
    GUILD_MSG_STATUS3 = 285,         // GuildMsgGuildValue
    GUILD_MSG_EVENT = 286,           // GuildMsgEvent
    GUILD_MSG_RECORD = 287,          // GuildMsgRecord
    GUILD_MSG_RECORD_FULL = 288,     // GuildMsgRecordFull
    GUILD_MSG_FACTION = 289,         // GuildMsgFaction
    GUILD_MSG_INVITE_ADD = 290,      // GuildMsgInviteAdd
    GUILD_MSG_INVITE_REMOVE = 291,   // GuildMsgInviteRemove
    GUILD_MSG_STATUS1 = 292,         // GuildMsgGuildValue
    GUILD_MSG_LEVEL = 293,           // GuildMsgGuildValue
    GUILD_MSG_MEMBER_ADD = 294,      // GuildMsgMember
    GUILD_MSG_MEMBER_REMOVE = 295,   // GuildMsgMemberName
    GUILD_MSG_UPDATE_NAME = 296,     // GuildMsgMemberName: the display name
    GUILD_MSG_UPDATE_APPLY = 297,    // GuildMsgMemberName
    GUILD_MSG_UPDATE_COMMENT = 298,  // GuildMsgComment
    GUILD_MSG_UPDATE_ONLINE = 299,   // GuildMsgOnline
    GUILD_MSG_UPDATE_RANK = 300,     // GuildMsgValue
    GUILD_MSG_HALL_MAP = 301,        // GuildMsgValue
    GUILD_MSG_ANNOUNCEMENT = 302,    // GuildMsgAnnouncement
    GUILD_MSG_STATUS2 = 303,         // GuildMsgGuildValue
    GUILD_MSG_DISBANDED = 304,       // GuildMsgEmpty
    GUILD_MSG_RESULT = 305,          // GuildMsgResult
    GUILD_MSG_CONNECT_VALUE = 306,   // GuildMsgValue
    GUILD_MSG_SIGNAL = 307,          // GuildMsgEmpty
    GUILD_MSG_RECV_FIRST = GUILD_MSG_ALLIANCE_ADD,
    GUILD_MSG_RECV_IDS = 31,
};

// The records of the messages as the game channel lays them out.
struct GuildMsgName {
    uint32_t id;
    uint32_t transaction;
    char16_t name[GUILD_NAME_CHARS];
};
struct GuildMsgAlliance {
    uint32_t id;
    uint32_t transaction;
    char16_t guildName[GUILD_GUILD_NAME_CHARS];
    uint32_t kind;
};
struct GuildMsgInviteAnswer {
    uint32_t id;
    uint32_t transaction;
    uint8_t guid[GUILD_GUID_BYTES];
    uint32_t kind;
};
struct GuildMsgSetFaction {
    uint32_t id;
    uint32_t transaction;
    uint32_t value;
};
struct GuildMsgTransaction {
    uint32_t id;
    uint32_t transaction;
};
struct GuildMsgSetAnnouncement {
    uint32_t id;
    uint32_t transaction;
    char16_t text[GUILD_ANNOUNCEMENT_CHARS];
};
struct GuildMsgInviteGuild {
    uint32_t id;
    uint32_t transaction;
    uint32_t kind;
    char16_t guildName[GUILD_GUILD_NAME_CHARS];
};

// The wire's tags may hold 5 characters.
constexpr uint32_t GUILD_MSG_TAG_CHARS = 6;

struct GuildMsgEmpty {
    uint32_t id;
};
struct GuildMsgValue {
    uint32_t id;
    uint32_t value;
};
struct GuildMsgGuid {
    uint32_t id;
    uint8_t guid[GUILD_GUID_BYTES];
};
struct GuildMsgGuildValue {
    uint32_t id;
    uint32_t guildId;
    uint32_t value;
};
struct GuildMsgFaction {
    uint32_t id;
    uint32_t guildId;
    uint32_t faction;
    uint32_t factionPoints;
};
struct GuildMsgInfo {
    uint32_t id;
    uint32_t guildId;
    uint8_t guid[GUILD_GUID_BYTES];
    uint32_t rank;
};
struct GuildMsgHall {
    uint32_t id;
    uint32_t mapId;
    uint32_t value;
    uint32_t side;
    uint32_t points;
    char16_t guildName[GUILD_GUILD_NAME_CHARS];
    char16_t guildTag[GUILD_MSG_TAG_CHARS];
    uint32_t cape[GUILD_CAPE_VALUES];
};
struct GuildMsgHallListEnd {
    uint32_t id;
    uint32_t key;
    uint32_t value;
};
struct GuildMsgRecord {
    uint32_t id;
    uint32_t guildId;
    uint8_t guid[GUILD_GUID_BYTES];
    char16_t name[GUILD_GUILD_NAME_CHARS];
    char16_t tag[GUILD_MSG_TAG_CHARS];
    uint32_t level;
    uint32_t cape[GUILD_CAPE_VALUES];
    uint32_t faction;
    uint32_t factionPoints;
    uint32_t flags;
};
struct GuildMsgRecordFull {
    uint32_t id;
    uint32_t guildId;
    uint8_t guid[GUILD_GUID_BYTES];
    char16_t name[GUILD_GUILD_NAME_CHARS];
    char16_t tag[GUILD_MSG_TAG_CHARS];
    uint32_t level;
    uint32_t territory;
    uint32_t cape[GUILD_CAPE_VALUES];
    uint32_t faction;
    uint32_t factionPoints;
    uint32_t statusNumber3;
    uint32_t statusNumber2;
    uint32_t statusNumber1;
    uint32_t flags;
};
struct GuildMsgAnnouncement {
    uint32_t id;
    char16_t text[GUILD_ANNOUNCEMENT_CHARS];
    char16_t author[GUILD_NAME_CHARS];
};
struct GuildMsgResult {
    uint32_t id;
    uint32_t transaction;
    uint32_t result;
};
struct GuildMsgAllianceAdd {
    uint32_t id;
    uint32_t guildId;
    uint8_t guid[GUILD_GUID_BYTES];
    uint32_t rank;
    uint32_t value;
};
struct GuildMsgEvent {
    uint32_t id;
    uint32_t value;
    char16_t text[GUILD_EVENT_CHARS];
};
struct GuildMsgInviteAdd {
    uint32_t id;
    uint8_t guid[GUILD_GUID_BYTES];
    char16_t guildName[GUILD_GUILD_NAME_CHARS];
    char16_t guildTag[GUILD_MSG_TAG_CHARS];
    char16_t inviterName[GUILD_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t kind;
};
struct GuildMsgInviteRemove {
    uint32_t id;
    uint8_t guid[GUILD_GUID_BYTES];
    uint32_t kind;
};
struct GuildMsgMember {
    uint32_t id;
    char16_t name[GUILD_NAME_CHARS];
    char16_t displayName[GUILD_NAME_CHARS];
    char16_t extraName[GUILD_NAME_CHARS];
    char16_t comment[GUILD_COMMENT_CHARS];
    uint32_t reserved;
    uint32_t lastOnline;
    uint32_t joinDate;
    uint32_t status;
    uint32_t rank;
};
struct GuildMsgMemberName {
    uint32_t id;
    char16_t name[GUILD_NAME_CHARS];
};
struct GuildMsgComment {
    uint32_t id;
    uint32_t reserved;
    char16_t comment[GUILD_COMMENT_CHARS];
};
struct GuildMsgOnline {
    uint32_t id;
    uint32_t lastOnline;
    uint32_t status;
};

// UI broadcasts for the guild windows.
enum : uint32_t {
    UI_MSG_GUILD_ALLIANCE_ADDED = 0x100000c6,     // GuildCliAllianceMsg
    UI_MSG_GUILD_ALLIANCE_REMOVED = 0x100000c7,   // GuildCliGuildIdMsg
    UI_MSG_GUILD_ALLIANCE_CLEARED = 0x100000c8,   // no data
    UI_MSG_GUILD_INFO_RECEIVED = 0x100000c9,      // GuildCliInfoMsg
    UI_MSG_GUILD_REFRESHED = 0x100000ca,          // no data
    UI_MSG_GUILD_HALL_LIST_READY = 0x100000cb,    // no data
    UI_MSG_GUILD_DATA_RECEIVED = 0x100000cc,      // no data
    UI_MSG_GUILD_RANK_CHANGED = 0x100000cd,       // GuildCliValueMsg
    UI_MSG_GUILD_RECORD_FULL = 0x100000ce,        // GuildCliRecordMsg
    UI_MSG_GUILD_RECORD = 0x100000cf,             // GuildCliRecordMsg
    UI_MSG_GUILD_STATUS3_CHANGED = 0x100000d0,    // GuildCliValueMsg
    UI_MSG_GUILD_EVENT_ADDED = 0x100000d1,        // GuildCliEventMsg
    UI_MSG_GUILD_FACTION_CHANGED = 0x100000d2,    // GuildCliFactionMsg
    UI_MSG_GUILD_INVITE_ADDED = 0x100000d3,       // GuildCliInviteMsg
    UI_MSG_GUILD_INVITE_REMOVED = 0x100000d4,     // GuildCliValueMsg: the slot
    UI_MSG_GUILD_LEVEL_CHANGED = 0x100000d5,      // GuildCliLevelMsg
    UI_MSG_GUILD_MEMBER_ADDED = 0x100000d6,       // GuildCliMemberMsg
    UI_MSG_GUILD_MEMBER_REMOVED = 0x100000d7,     // GuildCliValueMsg: the slot
    UI_MSG_GUILD_MEMBER_UPDATED = 0x100000d8,     // GuildCliMemberUpdatedMsg
    UI_MSG_GUILD_HALL_MAP_CHANGED = 0x100000d9,   // GuildCliValueMsg
    UI_MSG_GUILD_ANNOUNCEMENT = 0x100000da,       // GuildCliAnnouncementMsg
    UI_MSG_GUILD_STATUS1_CHANGED = 0x100000db,    // GuildCliValueMsg
    UI_MSG_GUILD_STATUS2_CHANGED = 0x100000dc,    // GuildCliValueMsg
    UI_MSG_GUILD_TRANSACTION_RESULT = 0x100000dd, // GuildCliResultMsg
    UI_MSG_GUILD_SIGNAL = 0x100000de,             // no data
};
struct GuildCliValueMsg {
    uint32_t value;
};
struct GuildCliGuildIdMsg {
    uint32_t guildId;
};
struct GuildCliInfoMsg {
    const char16_t* name;
    const char16_t* tag;
    uint32_t cape[GUILD_CAPE_VALUES];
};
struct GuildCliRecordMsg {
    uint32_t guildId;
    const GuildClient::Guild* record;
};
struct GuildCliFactionMsg {
    uint32_t faction;
    uint32_t factionPoints;
};
struct GuildCliLevelMsg {
    uint32_t guildId;
    uint32_t level;
};
struct GuildCliAnnouncementMsg {
    const char16_t* text;
    const char16_t* author;
};
struct GuildCliResultMsg {
    uint32_t transaction;
    uint32_t result;
};
struct GuildCliAllianceMsg {
    const GuildCliAllianceEntry* entry;
};
struct GuildCliEventMsg {
    const GuildCliEvent* event;
};
struct GuildCliInviteMsg {
    const GuildCliInvitation* invite;
};
struct GuildCliMemberMsg {
    const GuildCliMember* member;
};
struct GuildCliMemberUpdatedMsg {
    const GuildCliMember* member;
    uint32_t oldReceivedAt;
    uint32_t oldStatus;
};
