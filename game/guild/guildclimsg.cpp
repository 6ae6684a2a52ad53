// The guild client's side of the game channel: the send table of its
// requests and the handlers of the server's messages about the player's
// guild, the guild records, the hall list and the announcement.
//
// Server values. The server sends a guild's record before any message that
// names the guild: a message naming a guild the client does not know is
// refused. So is a hall entry for a side beyond the two, or one beyond
// GUILD_HALLS_MAX.
#include "game/guild/guildcliint.h"

#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The announcement's chat line: "{author}: {text}" on the guild's channel.
constexpr uint32_t GUILD_TEXT_ANNOUNCEMENT = 532;
constexpr uint32_t GUILD_CHAT_CHANNEL = 10;

// The record message's flags byte lands in bits 2 and 3.
constexpr uint32_t GUILD_MSG_FLAGS_SHIFT = 2;
constexpr uint32_t GUILD_MSG_FLAGS_MASK = 0x3;

// The null payload means a listener gets the message id alone, so this suits announcements after
// which the listener reads the state for itself.
void IBroadcast(uint32_t msgId) {
    FrameBroadcast(msgId, nullptr, nullptr);
}

// The payload lives on this stack frame, so a listener that needs the value after the broadcast
// has to copy it.
void IBroadcastValue(uint32_t msgId, uint32_t value) {
    const GuildCliValueMsg payload = {value};
    FrameBroadcast(msgId, &payload, nullptr);
}

// The guild a message names, by its own id alone: the player's guild is not
// meant by 0 here.
GuildClient::Guild* IKnownGuild(uint32_t guildId) {
    // An id past the end of the table and an empty slot both give null, so a caller needs one test
    // for "unknown guild". The bound check has to come first, because the table reaches no further
    // than the highest id stored so far.
    const TArray<GuildClient::Guild*>& guilds = IGuildCliGetContext()->m_guilds.guilds;
    return guildId < guilds.Count() ? guilds[guildId] : nullptr;
}

// An own id of 0 means the player has no guild. Without that test a message naming guild 0 would
// match a player without one, since 0 equals 0.
bool IIsPlayerGuild(uint32_t guildId) {
    const uint32_t own = IGuildCliGetContext()->m_guildId;
    return own && own == guildId;
}

// A missing name is stored as the empty string, so StrCopy is not handed a null source and
// m_characterName stays readable.
void ICopyCharacterName(GuildCliContext* context) {
    const char16_t* const name = MissionCliGetCharacterName();
    StrCopy(context->m_characterName, name ? name : u"", GUILD_NAME_CHARS);
}

// The record at the id, taken from the pool when there is none.
GuildClient::Guild* ITakeGuild(GuildCliGuildTable* table, uint32_t guildId, bool* isNew) {
    // The table is indexed by guild id, so an id past its end grows it. With 5 slots and id 9 it
    // becomes 10 slots, and slots 5 to 9 are set to null, because both the test below and
    // IKnownGuild take null to mean that there is no record.
    if (guildId >= table->guilds.Count()) {
        const uint32_t oldCount = table->guilds.Count();
        table->guilds.SetCount(guildId + 1);
        for (uint32_t i = oldCount; i < table->guilds.Count(); ++i)
            table->guilds[i] = nullptr;
    }
    // The reference is taken after the growth, since resizing may move the array and leave an
    // earlier reference dangling. Assigning through it below also enters the new record in the
    // table.
    GuildClient::Guild*& slot = table->guilds[guildId];
    *isNew = !slot;
    if (!slot) {
        // The record is built in place in pool memory, so it must be given back to this pool and
        // not to delete.
        void* const memory = table->pool.Alloc(sizeof(GuildClient::Guild), __FILE__, __LINE__);
        slot = new (memory) GuildClient::Guild();
        slot->guildId = guildId;
    }
    return slot;
}

// One GUID names one record: the record leaves the index under its old
// GUID, and any other record holding the new one leaves it too.
void IIndexGuild(GuildCliGuildTable* table, GuildClient::Guild* guild, const uint8_t guid[]) {
    // The record leaves the index while its old GUID is still in place, and the new one is written
    // further down. A record just created is in no index yet and takes the same path.
    table->guidIndex.Remove(guild);
    const uint32_t hash = IGuildCliHashGuid(guid);
    // Two GUIDs can share a hash, so the full GUID is compared as well. A holder found here is a
    // record under another guild id. If guild 5 held the GUID and guild 9 now brings it, guild 5
    // keeps its slot in the table by id, but a search by that GUID leads to guild 9.
    while (GuildClient::Guild* const holder = table->guidIndex.Find(
               hash, [&](const GuildClient::Guild& other) { return IGuildCliGuidEquals(other.guid, guid); }))
        table->guidIndex.Remove(holder);
    memcpy(guild->guid, guid, sizeof(guild->guid));
    // The hash passed here has to belong to the GUID just copied. Whoever changes guid elsewhere
    // must index the record again, or a search by GUID misses it.
    table->guidIndex.Insert(guild, hash);
}

// The fields both record messages carry.
struct RecordCommon {
    uint32_t guildId;
    // The guid, name, tag and cape point into the received message and own nothing, so this struct
    // must not outlive the handler that fills it.
    const uint8_t* guid;
    const char16_t* name;
    const char16_t* tag;
    uint32_t level;
    const uint32_t* cape;
    uint32_t faction;
    uint32_t factionPoints;
};

// Copies what both messages carry and leaves out the GUID, the flags, the status numbers and the
// territory. IIndexGuild writes the GUID, because the index has to let go of the old one first;
// the rest differs between the two record handlers.
void ISetCommon(GuildClient::Guild* guild, const RecordCommon& common) {
    guild->guildId = common.guildId;
    StrCopy(guild->name, common.name, GUILD_GUILD_NAME_CHARS);
    // The wire's limit for a tag, GUILD_MSG_TAG_CHARS, is a constant of its own. The copy is
    // bounded by the size used for the record's field, not by the wire's.
    StrCopy(guild->tag, common.tag, GUILD_TAG_CHARS);
    guild->level = common.level;
    // The size is taken from the record's own array, so common.cape must point to at least as many
    // values.
    memcpy(guild->cape, common.cape, sizeof(guild->cape));
    guild->faction = common.faction;
    guild->factionPoints = common.factionPoints;
}

// The end of both record messages: the index, the hall owner, the alliance.
void IFinishRecord(GuildCliContext* context, GuildClient::Guild* guild, const uint8_t guid[],
                   uint32_t msgId) {
    // The caller must have set the guild's fields and flags before this call: the hall owner is
    // read from the flags, and the broadcast hands out the record itself.
    GuildCliGuildTable& table = context->m_guilds;
    IIndexGuild(&table, guild, guid);
    // The last record to arrive with the flag names the hall owner.
    if (guild->flags & GUILD_FLAG_HALL_OWNER)
        table.hallOwnerGuildId = guild->guildId;
    // GUILD_FLAG_ALLIED is worked out here and not taken from the message. A full record
    // overwrites the flags, so without this step an allied guild would lose the mark with each
    // one.
    if (IGuildCliAllianceUpdateGuildId(context, guid, guild->guildId))
        guild->flags |= GUILD_FLAG_ALLIED;
    // The broadcast comes last, so a listener finds the record complete and can already look it up
    // by id or GUID. The payload points to the live record, not to a copy.
    const GuildCliRecordMsg payload = {guild->guildId, guild};
    FrameBroadcast(msgId, &payload, nullptr);
}

// Moves the two low bits of the message's byte into place and drops the rest: 0x1 gives 0x4, 0x3
// gives 0xC, and 0xFF gives 0xC as well. The mask keeps a wider value from touching the record's
// other flags.
uint32_t IMessageFlags(uint32_t flags) {
    return (flags & GUILD_MSG_FLAGS_MASK) << GUILD_MSG_FLAGS_SHIFT;
}

bool IOnInfo(const void* message, void*) {
    const GuildMsgInfo& record = MsgRecord<GuildMsgInfo>(message, GUILD_MSG_INFO);
    // The name, tag and cape announced below come from the stored record and not from this
    // message, so the record must already be there. The refusal comes before the context is
    // touched, which leaves the previous membership intact.
    const GuildClient::Guild* const guild = IKnownGuild(record.guildId);
    if (!guild)
        MSG_HANDLER_REFUSE(message, "guild");
    GuildCliContext* const context = IGuildCliGetContext();
    context->m_guildId = record.guildId;
    memcpy(context->m_guildGuid, record.guid, sizeof(context->m_guildGuid));
    context->m_rank = record.rank;
    // Belonging to a guild ends the invitations of kind 2; those of the other kinds stay.
    IGuildCliInvitesDropKind(context, 2);
    ICopyCharacterName(context);
    IGuildCliAllianceSetOwn(context, record.guildId, guild->guid);
    // The name and tag point into the guild's record, while the cape is an array in the payload
    // and has to be copied.
    GuildCliInfoMsg payload = {guild->name, guild->tag, {}};
    memcpy(payload.cape, guild->cape, sizeof(payload.cape));
    FrameBroadcast(UI_MSG_GUILD_INFO_RECEIVED, &payload, nullptr);
    return true;
}

bool IOnLeft(const void* message, void*) {
    MsgRecord<GuildMsgEmpty>(message, GUILD_MSG_LEFT);
    GuildCliContext* const context = IGuildCliGetContext();
    // The character's name is read after the clear, so it stands whatever the clear resets. The
    // broadcast follows both, so listeners see the finished state.
    IGuildCliClearMembership(context);
    ICopyCharacterName(context);
    IBroadcast(UI_MSG_GUILD_REFRESHED);
    return true;
}

bool IOnHall(const void* message, void*) {
    const GuildMsgHall& record = MsgRecord<GuildMsgHall>(message, GUILD_MSG_HALL);
    GuildCliHalls& halls = IGuildCliGetContext()->m_halls;
    // The side indexes sideCounts further down, so 0 and 1 pass and 2 is refused. Both checks run
    // before the old list is dropped, so a refused first entry leaves that list as it was.
    if (record.side >= arrsize(halls.sideCounts))
        MSG_HANDLER_REFUSE(message, "side < 2");
    // The limit counts only while a list is being gathered. When the stored list is complete, even
    // a full one, this entry starts a new list and the old entries do not count against it.
    if (!halls.listComplete && halls.entries.Count() >= GUILD_HALLS_MAX)
        MSG_HANDLER_REFUSE(message, "halls < GUILD_HALLS_MAX");
    if (halls.listComplete) {
        // The first entry of a new list.
        halls.entries.SetCountExact(0);
        // The counts describe the entries just dropped, so they start over together with them.
        memset(halls.sideCounts, 0, sizeof(halls.sideCounts));
        // From here on entries are appended until IOnHallListEnd sets the value back to 1. The
        // context starts with 1, so the very first entry also opens a new list.
        halls.listComplete = 0;
    }
    GuildCliHall hall = {};
    hall.value = record.value;
    hall.side = record.side;
    hall.points = record.points;
    StrCopy(hall.guildName, record.guildName, GUILD_GUILD_NAME_CHARS);
    StrCopy(hall.guildTag, record.guildTag, GUILD_TAG_CHARS);
    memcpy(hall.cape, record.cape, sizeof(hall.cape));
    hall.mapId = record.mapId;
    halls.entries.Add(hall);
    // Keeps each side's count equal to the number of stored entries with that side.
    ++halls.sideCounts[record.side];
    return true;
}

bool IOnHallListEnd(const void* message, void*) {
    const GuildMsgHallListEnd& record = MsgRecord<GuildMsgHallListEnd>(message, GUILD_MSG_HALL_LIST_END);
    GuildCliHalls& halls = IGuildCliGetContext()->m_halls;
    halls.listKey = record.key;
    halls.listValue = record.value;
    // Closes the list: the next hall entry will replace it instead of adding to it.
    halls.listComplete = 1;
    // Entries are kept in order of arrival until this point, so an index taken earlier may no
    // longer fit. The stable sort keeps that order among halls on the same map: maps 7, 3, 7 from
    // guilds A, B, C become B, A, C. It runs before the broadcast, so listeners see the sorted
    // list.
    std::stable_sort(halls.entries.begin(), halls.entries.end(),
                     [](const GuildCliHall& a, const GuildCliHall& b) { return a.mapId < b.mapId; });
    IBroadcast(UI_MSG_GUILD_HALL_LIST_READY);
    return true;
}

bool IOnDataReceived(const void* message, void*) {
    MsgRecord<GuildMsgEmpty>(message, GUILD_MSG_DATA_RECEIVED);
    GuildCliContext* const context = IGuildCliGetContext();
    // The test comes before the flag is set below. A repeated message is broadcast again, but does
    // not ask for the connection check again while the flag stands.
    if (!context->m_guildDataReceived) {
        // The guild's data is in: the account's connection is wanted next.
        GcCheckAuthConnection();
    }
    context->m_guildDataReceived = 1;
    IBroadcast(UI_MSG_GUILD_DATA_RECEIVED);
    return true;
}

bool IOnRank(const void* message, void*) {
    const GuildMsgValue& record = MsgRecord<GuildMsgValue>(message, GUILD_MSG_RANK);
    // This is the rank the guild requests are checked against before they are sent, so a change
    // takes effect with the next request.
    IGuildCliGetContext()->m_rank = record.value;
    IBroadcastValue(UI_MSG_GUILD_RANK_CHANGED, record.value);
    return true;
}

// 285, 292 and 303: one status number of a known guild.
bool IOnStatus(const void* message, uint32_t id, uint32_t GuildClient::Guild::*field, uint32_t msgId) {
    // The three status messages have the same layout. The id says which message is expected, and
    // the member pointer picks the number to store.
    const GuildMsgGuildValue& record = MsgRecord<GuildMsgGuildValue>(message, id);
    GuildClient::Guild* const guild = IKnownGuild(record.guildId);
    if (!guild)
        MSG_HANDLER_REFUSE(message, "guild");
    guild->*field = record.value;
    // The number is stored for whichever known guild is named, but announced just for the player's
    // own: the payload has no guild id, so a listener would take another guild's number for the
    // player's.
    if (IIsPlayerGuild(record.guildId))
        IBroadcastValue(msgId, record.value);
    return true;
}

// A handler in the receive table gets no more than the message and a pointer, so this function and
// the next two supply the id, the field and the broadcast to IOnStatus.
bool IOnStatus3(const void* message, void*) {
    return IOnStatus(message, GUILD_MSG_STATUS3, &GuildClient::Guild::statusNumber3,
                     UI_MSG_GUILD_STATUS3_CHANGED);
}

bool IOnStatus1(const void* message, void*) {
    return IOnStatus(message, GUILD_MSG_STATUS1, &GuildClient::Guild::statusNumber1,
                     UI_MSG_GUILD_STATUS1_CHANGED);
}

bool IOnStatus2(const void* message, void*) {
    return IOnStatus(message, GUILD_MSG_STATUS2, &GuildClient::Guild::statusNumber2,
                     UI_MSG_GUILD_STATUS2_CHANGED);
}

bool IOnRecord(const void* message, void*) {
    const GuildMsgRecord& record = MsgRecord<GuildMsgRecord>(message, GUILD_MSG_RECORD);
    GuildCliContext* const context = IGuildCliGetContext();
    bool isNew = false;
    GuildClient::Guild* const guild = ITakeGuild(&context->m_guilds, record.guildId, &isNew);
    // With the same GUID the guild is the same, and what an earlier full record told about it is
    // kept. The comparison has to come before IFinishRecord, which overwrites the stored GUID and
    // would make the two equal.
    if (isNew || !IGuildCliGuidEquals(guild->guid, record.guid)) {
        // Another guild under this id: what only the full record tells
        // starts over.
        guild->flags = 0;
        guild->statusNumber1 = 0;
        guild->statusNumber2 = 0;
        guild->territory = GUILD_TERRITORY_NONE;
    }
    ISetCommon(guild, {record.guildId, record.guid, record.name, record.tag, record.level, record.cape,
                       record.faction, record.factionPoints});
    guild->statusNumber3 = 0;
    // The bits are added and not assigned, so a guild already known in full keeps
    // GUILD_FLAG_COMPLETE when a short record follows.
    guild->flags |= IMessageFlags(record.flags);
    IFinishRecord(context, guild, record.guid, UI_MSG_GUILD_RECORD);
    return true;
}

bool IOnRecordFull(const void* message, void*) {
    const GuildMsgRecordFull& record = MsgRecord<GuildMsgRecordFull>(message, GUILD_MSG_RECORD_FULL);
    GuildCliContext* const context = IGuildCliGetContext();
    bool isNew = false;
    // isNew is not looked at here: the full record sets every field the short one has to reset, so
    // a new slot and a reused one are treated alike.
    GuildClient::Guild* const guild = ITakeGuild(&context->m_guilds, record.guildId, &isNew);
    ISetCommon(guild, {record.guildId, record.guid, record.name, record.tag, record.level, record.cape,
                       record.faction, record.factionPoints});
    guild->statusNumber1 = record.statusNumber1;
    guild->statusNumber2 = record.statusNumber2;
    guild->statusNumber3 = record.statusNumber3;
    guild->territory = record.territory;
    // The flags are assigned here, unlike in IOnRecord, so nothing is left from an earlier guild
    // under this id. This must come before IFinishRecord, which reads the hall owner's flag and
    // adds the allied one.
    guild->flags = GUILD_FLAG_COMPLETE | IMessageFlags(record.flags);
    IFinishRecord(context, guild, record.guid, UI_MSG_GUILD_RECORD_FULL);
    return true;
}

bool IOnFaction(const void* message, void*) {
    const GuildMsgFaction& record = MsgRecord<GuildMsgFaction>(message, GUILD_MSG_FACTION);
    GuildClient::Guild* const guild = IKnownGuild(record.guildId);
    if (!guild)
        MSG_HANDLER_REFUSE(message, "guild");
    guild->faction = record.faction;
    guild->factionPoints = record.factionPoints;
    // As with the status numbers, the payload names no guild, so other guilds' changes are stored
    // without a broadcast.
    if (IIsPlayerGuild(record.guildId)) {
        const GuildCliFactionMsg payload = {record.faction, record.factionPoints};
        FrameBroadcast(UI_MSG_GUILD_FACTION_CHANGED, &payload, nullptr);
    }
    return true;
}

bool IOnLevel(const void* message, void*) {
    const GuildMsgGuildValue& record = MsgRecord<GuildMsgGuildValue>(message, GUILD_MSG_LEVEL);
    GuildClient::Guild* const guild = IKnownGuild(record.guildId);
    if (!guild)
        MSG_HANDLER_REFUSE(message, "guild");
    guild->level = record.value;
    // This payload carries the guild id, so a level change is announced for any known guild and
    // the listener tells them apart.
    const GuildCliLevelMsg payload = {record.guildId, record.value};
    FrameBroadcast(UI_MSG_GUILD_LEVEL_CHANGED, &payload, nullptr);
    return true;
}

bool IOnHallMap(const void* message, void*) {
    const GuildMsgValue& record = MsgRecord<GuildMsgValue>(message, GUILD_MSG_HALL_MAP);
    IGuildCliGetContext()->m_hallMapId = record.value;
    IBroadcastValue(UI_MSG_GUILD_HALL_MAP_CHANGED, record.value);
    return true;
}

bool IOnAnnouncement(const void* message, void*) {
    const GuildMsgAnnouncement& record = MsgRecord<GuildMsgAnnouncement>(message, GUILD_MSG_ANNOUNCEMENT);
    GuildCliContext* const context = IGuildCliGetContext();
    // The text and the author are copied into the context first, because the chat line and the
    // broadcast both read them from there.
    StrCopy(context->m_announcement, record.text, GUILD_ANNOUNCEMENT_CHARS);
    StrCopy(context->m_announcementAuthor, record.author, GUILD_NAME_CHARS);
    // An empty text means there is no announcement: no chat line is posted, and the broadcast
    // gives an empty author even if the message named one.
    const bool hasText = context->m_announcement[0] != 0;
    if (hasText) {
        // Both go in as literals: the server's text is never read as coded text.
        CommCliPostCoded(GUILD_CHAT_CHANNEL,
                         TextEncodeParams(GUILD_TEXT_ANNOUNCEMENT, TEXT_PARAM_LITERAL1,
                                          context->m_announcementAuthor, TEXT_PARAM_LITERAL2,
                                          context->m_announcement, 0));
    }
    // The payload points into the context's buffers, which the next announcement overwrites, so a
    // listener that keeps the text has to copy it.
    const GuildCliAnnouncementMsg payload = {context->m_announcement,
                                             hasText ? context->m_announcementAuthor : u""};
    FrameBroadcast(UI_MSG_GUILD_ANNOUNCEMENT, &payload, nullptr);
    return true;
}

bool IOnDisbanded(const void* message, void*) {
    MsgRecord<GuildMsgEmpty>(message, GUILD_MSG_DISBANDED);
    GuildCliContext* const context = IGuildCliGetContext();
    // Goes further than IOnLeft: the connect value and the invitations of every kind are dropped
    // as well. The broadcast is the same and comes after all of it.
    IGuildCliClearMembership(context);
    context->m_connectValue = 0;
    IGuildCliInvitesClear(context);
    IBroadcast(UI_MSG_GUILD_REFRESHED);
    return true;
}

bool IOnResult(const void* message, void*) {
    const GuildMsgResult& record = MsgRecord<GuildMsgResult>(message, GUILD_MSG_RESULT);
    // The server's answer takes the same path as a refusal made by the client's own checks, so a
    // caller waits for one broadcast and matches its transaction number.
    IGuildCliBroadcastResult(record.transaction, record.result);
    return true;
}

bool IOnConnectValue(const void* message, void*) {
    const GuildMsgValue& record = MsgRecord<GuildMsgValue>(message, GUILD_MSG_CONNECT_VALUE);
    GuildCliContext* const context = IGuildCliGetContext();
    // Zero resets the value; otherwise it can only grow. With 5 held, a 3 is ignored, an 8 is
    // taken, and a 0 brings it back to 0.
    if (!record.value)
        context->m_connectValue = 0;
    else if (record.value > context->m_connectValue)
        context->m_connectValue = record.value;
    return true;
}

bool IOnSignal(const void* message, void*) {
    MsgRecord<GuildMsgEmpty>(message, GUILD_MSG_SIGNAL);
    IBroadcast(UI_MSG_GUILD_SIGNAL);
    return true;
}

// The cape's fields in wire order. The sixth takes 16 bits and the others 8, so the order here
// must match the order of the values in the record.
constexpr MsgField kCape[] = {MSG_FIELD_INT8, MSG_FIELD_INT8,  MSG_FIELD_INT8, MSG_FIELD_INT8,
                              MSG_FIELD_INT8, MSG_FIELD_INT16, MSG_FIELD_INT8};
// The receive tables below list kCape's elements one by one, so a change of the cape's size means
// changing those lists too, not just this array.
static_assert(arrsize(kCape) == GUILD_CAPE_VALUES);
// These descriptors are shared by the tables below, so a length changed here changes every message
// that uses it, sent or received.
constexpr MsgField kGuid = MsgFieldBlock(GUILD_GUID_BYTES);
constexpr MsgField kName = MsgFieldWstr(GUILD_NAME_CHARS);
constexpr MsgField kGuildName = MsgFieldWstr(GUILD_GUILD_NAME_CHARS);
constexpr MsgField kTag = MsgFieldWstr(GUILD_MSG_TAG_CHARS);

// Each table starts with the message id and lists the fields in the order of the matching record
// struct. In the send tables the U32 after the id is the caller's transaction number.
const MsgField kSendInvite[] = {GUILD_MSG_INVITE, MSG_FIELD_U32, kName};
const MsgField kSendSetLeader[] = {GUILD_MSG_SET_LEADER, MSG_FIELD_U32, kName};
// The kind comes after the guild's name here but before it in kSendInviteGuild, so the two layouts
// cannot be swapped.
const MsgField kSendAlliance[] = {GUILD_MSG_ALLIANCE, MSG_FIELD_U32, kGuildName, MSG_FIELD_INT8};
const MsgField kSendAccept[] = {GUILD_MSG_ACCEPT_INVITE, MSG_FIELD_U32, kGuid, MSG_FIELD_INT8};
const MsgField kSendDecline[] = {GUILD_MSG_DECLINE_INVITE, MSG_FIELD_U32, kGuid, MSG_FIELD_INT8};
const MsgField kSendKick[] = {GUILD_MSG_KICK, MSG_FIELD_U32, kName};
// The value travels in 16 bits; GuildCliSetFaction asserts that it fits.
const MsgField kSendFaction[] = {GUILD_MSG_SET_FACTION, MSG_FIELD_U32, MSG_FIELD_INT16};
const MsgField kSendInviteCancel[] = {GUILD_MSG_INVITE_CANCEL, MSG_FIELD_U32, kName};
const MsgField kSendRespond[] = {GUILD_MSG_RESPOND_INVITE, MSG_FIELD_U32};
const MsgField kSendLeave[] = {GUILD_MSG_LEAVE, MSG_FIELD_U32};
const MsgField kSendInviteByName[] = {GUILD_MSG_INVITE_BY_NAME, MSG_FIELD_U32, kName};
const MsgField kSendAnnouncement[] = {GUILD_MSG_SET_ANNOUNCEMENT, MSG_FIELD_U32,
                                      MsgFieldWstr(GUILD_ANNOUNCEMENT_CHARS)};
const MsgField kSendInviteGuild[] = {GUILD_MSG_INVITE_GUILD, MSG_FIELD_U32, MSG_FIELD_INT8, kGuildName};

// In the receive tables the transaction number appears just in kResult. Where a message names a
// guild by id, that id is the first field and takes 16 bits.
const MsgField kInfo[] = {GUILD_MSG_INFO, MSG_FIELD_INT16, kGuid, MSG_FIELD_INT8};
const MsgField kLeft[] = {GUILD_MSG_LEFT};
const MsgField kHall[] = {
    GUILD_MSG_HALL, MSG_FIELD_INT16, MSG_FIELD_INT8, MSG_FIELD_INT8, MSG_FIELD_U32, kGuildName, kTag,
    kCape[0],       kCape[1],        kCape[2],       kCape[3],       kCape[4],      kCape[5],   kCape[6]};
const MsgField kHallListEnd[] = {GUILD_MSG_HALL_LIST_END, MSG_FIELD_U32, MSG_FIELD_INT8};
const MsgField kDataReceived[] = {GUILD_MSG_DATA_RECEIVED};
const MsgField kRank[] = {GUILD_MSG_RANK, MSG_FIELD_INT8};
const MsgField kStatus3[] = {GUILD_MSG_STATUS3, MSG_FIELD_INT16, MSG_FIELD_U32};
const MsgField kRecord[] = {GUILD_MSG_RECORD, MSG_FIELD_INT16, kGuid,    kGuildName,     kTag,
                            MSG_FIELD_INT8,   kCape[0],        kCape[1], kCape[2],       kCape[3],
                            kCape[4],         kCape[5],        kCape[6], MSG_FIELD_INT8, MSG_FIELD_U32,
                            MSG_FIELD_INT8};
// Four fields more than kRecord: one INT8 before the cape and three U32 after it. That is as many
// as IOnRecordFull reads beyond IOnRecord, namely the territory and the three status numbers.
const MsgField kRecordFull[] = {GUILD_MSG_RECORD_FULL,
                                MSG_FIELD_INT16,
                                kGuid,
                                kGuildName,
                                kTag,
                                MSG_FIELD_INT8,
                                MSG_FIELD_INT8,
                                kCape[0],
                                kCape[1],
                                kCape[2],
                                kCape[3],
                                kCape[4],
                                kCape[5],
                                kCape[6],
                                MSG_FIELD_INT8,
                                MSG_FIELD_U32,
                                MSG_FIELD_U32,
                                MSG_FIELD_U32,
                                MSG_FIELD_U32,
                                MSG_FIELD_INT8};
const MsgField kFaction[] = {GUILD_MSG_FACTION, MSG_FIELD_INT16, MSG_FIELD_INT8, MSG_FIELD_U32};
const MsgField kStatus1[] = {GUILD_MSG_STATUS1, MSG_FIELD_INT16, MSG_FIELD_U32};
const MsgField kLevel[] = {GUILD_MSG_LEVEL, MSG_FIELD_INT16, MSG_FIELD_INT8};
const MsgField kHallMap[] = {GUILD_MSG_HALL_MAP, MSG_FIELD_INT16};
const MsgField kAnnouncement[] = {GUILD_MSG_ANNOUNCEMENT, MsgFieldWstr(GUILD_ANNOUNCEMENT_CHARS), kName};
const MsgField kStatus2[] = {GUILD_MSG_STATUS2, MSG_FIELD_INT16, MSG_FIELD_U32};
const MsgField kDisbanded[] = {GUILD_MSG_DISBANDED};
const MsgField kResult[] = {GUILD_MSG_RESULT, MSG_FIELD_U32, MSG_FIELD_INT8};
const MsgField kConnectValue[] = {GUILD_MSG_CONNECT_VALUE, MSG_FIELD_U32};
const MsgField kSignal[] = {GUILD_MSG_SIGNAL};

const MsgSendEntry kSend[] = {
    MsgSend(kSendInvite),      MsgSend(kSendSetLeader),    MsgSend(kSendAlliance),
    MsgSend(kSendAccept),      MsgSend(kSendDecline),      MsgSend(kSendKick),
    MsgSend(kSendFaction),     MsgSend(kSendInviteCancel), MsgSend(kSendRespond),
    MsgSend(kSendLeave),       MsgSend(kSendInviteByName), MsgSend(kSendAnnouncement),
    MsgSend(kSendInviteGuild),
};
// Stops the build when a request is added to the list without raising the number. It counts
// entries and does not notice one listed twice in place of another.
static_assert(arrsize(kSend) == 13, "one entry for every request");

// The messages of the player's guild, the records, the halls and the
// announcement; the alliance's, the invitations', the roster's and the
// events' are registered with their tables.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kInfo, IOnInfo),
    MsgRecv(kLeft, IOnLeft),
    MsgRecv(kHall, IOnHall),
    MsgRecv(kHallListEnd, IOnHallListEnd),
    MsgRecv(kDataReceived, IOnDataReceived),
    MsgRecv(kRank, IOnRank),
    MsgRecv(kStatus3, IOnStatus3),
    MsgRecv(kRecord, IOnRecord),
    MsgRecv(kRecordFull, IOnRecordFull),
    MsgRecv(kFaction, IOnFaction),
    MsgRecv(kStatus1, IOnStatus1),
    MsgRecv(kLevel, IOnLevel),
    MsgRecv(kHallMap, IOnHallMap),
    MsgRecv(kAnnouncement, IOnAnnouncement),
    MsgRecv(kStatus2, IOnStatus2),
    MsgRecv(kDisbanded, IOnDisbanded),
    MsgRecv(kResult, IOnResult),
    MsgRecv(kConnectValue, IOnConnectValue),
    MsgRecv(kSignal, IOnSignal),
};
static_assert(arrsize(kRecv) == 19, "one handler for every message of the guild");

// Registers both tables while the program's static objects are set up, so no init call is needed.
// It has to stay below kSend and kRecv, since objects in one source file are initialised in the
// order they are written. The value just gives the lambda something to initialise.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, arrsize(kSend), kRecv, arrsize(kRecv));
    return true;
}();

} // namespace
