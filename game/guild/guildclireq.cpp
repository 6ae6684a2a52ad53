// The guild requests: each checks the player's rank (or the invitation it
// answers) here, so that a request the server would refuse is not sent, and
// answers a refusal made here as the server would answer: with the
// transaction result broadcast carrying the caller's number.
#include "game/guild/guildcliint.h"

#include "net/gamelib/gcapi.h"
#include "net/msg/msgconn.h"

#include "base/os/core/err.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// The size comes from the deduced type, so the whole record struct must be passed. A pointer would
// compile too, but would send the bytes of the pointer.
template <class T>
void ISend(const T& record) {
    MsgConnSend(GcGetGameConn(), sizeof(record), &record);
}

// Whether the player's rank is above minRank; a refusal is answered.
bool IGate(uint32_t minRank, uint32_t transaction) {
    // The comparison is strict: IGate(3, ...) lets rank 4 through and refuses rank 3. A caller
    // must send nothing after false, as the refusal has already been broadcast.
    if (IGuildCliGetContext()->m_rank > minRank)
        return true;
    IGuildCliBroadcastResult(transaction, GUILD_RESULT_RANK_TOO_LOW);
    return false;
}

void ISendName(uint32_t id, const char16_t name[], uint32_t transaction) {
    ASSERT(name);
    // The empty braces zero the name buffer, so the characters after a short name go out as zeros
    // and not as leftover stack contents.
    GuildMsgName record = {id, transaction, {}};
    StrCopy(record.name, name, GUILD_NAME_CHARS);
    ISend(record);
}

void ISendAlliance(uint32_t kind, const char16_t guildName[], uint32_t transaction) {
    ASSERT(guildName);
    // The initialisers follow the struct's order: here the kind comes after the name, in
    // ISendInviteGuild before it.
    GuildMsgAlliance record = {GUILD_MSG_ALLIANCE, transaction, {}, kind};
    StrCopy(record.guildName, guildName, GUILD_GUILD_NAME_CHARS);
    ISend(record);
}

void ISendInviteGuild(uint32_t kind, const char16_t guildName[], uint32_t transaction) {
    ASSERT(guildName);
    GuildMsgInviteGuild record = {GUILD_MSG_INVITE_GUILD, transaction, kind, {}};
    StrCopy(record.guildName, guildName, GUILD_GUILD_NAME_CHARS);
    ISend(record);
}

void IAnswerInvite(uint32_t id, uint32_t slot, uint32_t transaction) {
    // The slot is the client's own numbering. What goes to the server is the GUID and the kind
    // stored in that slot, so an empty or unknown slot leaves nothing to send and is answered at
    // once.
    const GuildCliInvitation* const invite = IGuildCliFindInvite(IGuildCliGetContext(), slot);
    if (!invite) {
        IGuildCliBroadcastResult(transaction, GUILD_RESULT_NO_INVITE);
        return;
    }
    GuildMsgInviteAnswer record = {id, transaction, {}, invite->kind};
    memcpy(record.guid, invite->guid, sizeof(record.guid));
    // The invitation stays in its slot; sending the answer does not remove it.
    ISend(record);
}

} // namespace

void GuildCliInvite(const char16_t name[], uint32_t transaction) {
    // Needs rank 5 or higher, while GuildCliInviteByName and GuildCliInviteCancel are content with
    // 4.
    if (IGate(4, transaction))
        ISendName(GUILD_MSG_INVITE, name, transaction);
}

void GuildCliSetLeader(const char16_t name[], uint32_t transaction) {
    // The strict comparison in IGate is why 1 is subtracted: the leader's own rank has to pass.
    if (IGate(GUILD_RANK_LEADER - 1, transaction))
        ISendName(GUILD_MSG_SET_LEADER, name, transaction);
}

void GuildCliAllianceLeave(const char16_t guildName[], uint32_t transaction) {
    // Leaving the alliance takes rank 5, one more than inviting to it or accepting.
    if (IGate(4, transaction))
        ISendAlliance(GUILD_ALLIANCE_LEAVE, guildName, transaction);
}

void GuildCliAllianceInvite(const char16_t guildName[], uint32_t transaction) {
    if (IGate(3, transaction))
        ISendAlliance(GUILD_ALLIANCE_INVITE, guildName, transaction);
}

void GuildCliAllianceAccept(const char16_t guildName[], uint32_t transaction) {
    if (IGate(3, transaction))
        ISendAlliance(GUILD_ALLIANCE_ACCEPT, guildName, transaction);
}

void GuildCliAcceptInvite(uint32_t slot, uint32_t transaction) {
    // No rank is checked for an answer, since the invitation itself is what entitles the player to
    // it.
    IAnswerInvite(GUILD_MSG_ACCEPT_INVITE, slot, transaction);
}

void GuildCliDeclineInvite(uint32_t slot, uint32_t transaction) {
    IAnswerInvite(GUILD_MSG_DECLINE_INVITE, slot, transaction);
}

void GuildCliKick(const char16_t name[], uint32_t transaction) {
    if (IGate(3, transaction))
        ISendName(GUILD_MSG_KICK, name, transaction);
}

void GuildCliSetFaction(uint32_t value, uint32_t transaction) {
    // The wire carries 16 bits.
    ASSERT(value <= 0xFFFF);
    // The check above comes first because a larger value would not survive the trip: cut to 16
    // bits, 0x10000 would become 0.
    if (IGate(4, transaction))
        ISend(GuildMsgSetFaction{GUILD_MSG_SET_FACTION, transaction, value});
}

void GuildCliInviteCancel(const char16_t name[], uint32_t transaction) {
    if (IGate(3, transaction))
        ISendName(GUILD_MSG_INVITE_CANCEL, name, transaction);
}

void GuildCliRespondInvite(uint32_t transaction) {
    ISend(GuildMsgTransaction{GUILD_MSG_RESPOND_INVITE, transaction});
}

void GuildCliLeave(uint32_t transaction) {
    // The leader of the alliance's leading guild hands the leadership over
    // first; the window knows and says so itself.
    if (GuildCliIsAllianceLeader())
        return;
    // Rank does not matter for leaving. The early return above broadcasts no result, so a caller
    // must not wait for one in that case.
    ISend(GuildMsgTransaction{GUILD_MSG_LEAVE, transaction});
}

void GuildCliInviteByName(const char16_t name[], uint32_t transaction) {
    if (IGate(3, transaction))
        ISendName(GUILD_MSG_INVITE_BY_NAME, name, transaction);
}

void GuildCliSetAnnouncement(const char16_t text[], uint32_t transaction) {
    ASSERT(text);
    if (!IGate(3, transaction))
        return;
    GuildMsgSetAnnouncement record = {GUILD_MSG_SET_ANNOUNCEMENT, transaction, {}};
    // An empty text is sent like any other; IOnAnnouncement treats an empty one as no
    // announcement.
    StrCopy(record.text, text, GUILD_ANNOUNCEMENT_CHARS);
    ISend(record);
}

void GuildCliInviteGuildRemove(const char16_t guildName[], uint32_t transaction) {
    // Removing and adding use the same message and the same rank, and differ just in the kind.
    if (IGate(3, transaction))
        ISendInviteGuild(GUILD_INVITE_GUILD_REMOVE, guildName, transaction);
}

void GuildCliInviteGuildAdd(const char16_t guildName[], uint32_t transaction) {
    if (IGate(3, transaction))
        ISendInviteGuild(GUILD_INVITE_GUILD_ADD, guildName, transaction);
}
