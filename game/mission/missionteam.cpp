// The team table: records by key in a hash table (several teams may share a
// key), the same records by party id in an array, both emptied at the map
// change. The hash table's order is the order the teams came, which is the
// order MissionCliFindTeam and MissionCliListTeams report.
#include "game/mission/missionteam.h"

#include "game/mission/missioncliint.h"

#include "engine/text/text.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/str.h"

#include <cstddef>

namespace {

// The texts of a team's name.
constexpr uint32_t TEXT_ID_NO_TEAM = 3;
constexpr uint32_t TEXT_ID_GUILD_TEAM = 2654; // name, tag
constexpr uint32_t TEXT_ID_PLAIN_TEAM = 2656;

// The party array grows in steps of this many slots.
constexpr uint32_t TEAM_PARTY_SLOTS_STEP = 64;

// infoValue2 must directly follow infoValue1: IInfoValues hands out the address of the first and
// callers read the second as element 1. TeamGuildInfo keeps the same pair for the same reason.
struct TeamAccountInfo {
    uint8_t reserved[16];
    uint32_t infoValue1;
    uint32_t infoValue2;
    char16_t accountName[TEAM_ACCOUNT_NAME_CHARS];
};

struct TeamGuildInfo {
    uint8_t reserved[16];
    uint32_t infoValue1;
    uint32_t infoValue2;
    uint32_t values[TEAM_GUILD_VALUES];
    char16_t guildName[TEAM_GUILD_NAME_CHARS];
    char16_t guildTag[TEAM_GUILD_TAG_CHARS];
};

// MissionCliTeamsDigest folds the raw bytes from the start up to the end of name, so a field added
// there becomes part of the digest. Pointers and links must stay after name, because their values
// can differ between runs with equal teams.
struct Team {
    uint32_t teamKey;
    uint32_t partyId;
    uint32_t teamFlags;
    uint32_t colorId;
    uint32_t teamValue;
    char16_t name[TEAM_NAME_CHARS];
    TeamAccountInfo* accountInfo; // null until message 427
    TeamGuildInfo* guildInfo;     // null until message 429
    THashLink hashLink;
};

} // namespace

// Both tables point at the same Team objects, so a team must enter and leave them together, with
// teamCount kept in step. byPartyId is indexed by the party id itself and holds null for ids
// without a team.
struct MissionCliTeams {
    HASH_DECLARE(Team, hashLink) byKey;
    TArray<Team*> byPartyId{TEAM_PARTY_SLOTS_STEP};
    uint32_t teamCount = 0;
};

namespace {

// Used by the handlers and MissionCliValidateTeam, which do not require a game map, unlike the
// queries that go through IGameTeams.
MissionCliTeams* ITeams() {
    MissionCliContext* const context = IMissionCliGetContext();
    ASSERT(context->teams);
    return context->teams;
}

// The table the queries read: those of a game map only.
const MissionCliTeams* IGameTeams() {
    const MissionCliContext* const context = IMissionCliGetContext();
    ASSERT(context->map == MISSION_MAP_GAME);
    return context->teams;
}

// An id past the array's end and a gap inside it both give null, so callers need no range check of
// their own.
Team* IFind(const MissionCliTeams* teams, uint32_t partyId) {
    return partyId < teams->byPartyId.Count() ? teams->byPartyId[partyId] : nullptr;
}

const Team* IFindInGame(uint32_t partyId) {
    return IFind(IGameTeams(), partyId);
}

void IFree(Team* team) {
    delete team->accountInfo;
    delete team->guildInfo;
    delete team;
}

bool IKeyEquals(const Team& team, uint32_t teamKey) {
    return team.teamKey == teamKey;
}

Team* IFirstWithKey(const MissionCliTeams* teams, uint32_t teamKey) {
    return teams->byKey.Find(HashDword(teamKey), [teamKey](const Team& t) { return IKeyEquals(t, teamKey); });
}

Team* INextWithKey(const MissionCliTeams* teams, const Team* team) {
    const uint32_t teamKey = team->teamKey;
    return teams->byKey.FindNext(team, [teamKey](const Team& t) { return IKeyEquals(t, teamKey); });
}

// The result depends on the order of the bytes and on the digest passed in, so calls can be
// chained; the multiplication wraps modulo 2^64.
uint64_t IFold(uint64_t digest, const void* data, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        digest = (digest ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3ull;
    return digest;
}

// The account's or the guild's details of a team that has them.
const uint32_t* IInfoValues(const Team* team) {
    if (!team)
        return nullptr;
    // The details come in a message of their own: until it arrives the
    // team has none to report.
    if (team->teamFlags & TEAM_PARTY_FLAG_ACCOUNT)
        return team->accountInfo ? &team->accountInfo->infoValue1 : nullptr;
    // Reached only without the account flag: a team carrying both flags reports its account
    // details or none, never the guild's.
    if (team->teamFlags & TEAM_PARTY_FLAG_GUILD)
        return team->guildInfo ? &team->guildInfo->infoValue1 : nullptr;
    return nullptr;
}

} // namespace

MissionCliTeams* MissionCliTeamsCreate() {
    return new MissionCliTeams();
}

void MissionCliTeamsDestroy(MissionCliTeams* teams) {
    if (!teams)
        return;
    MissionCliTeamsReset(teams);
    delete teams;
}

void MissionCliTeamsReset(MissionCliTeams* teams) {
    ASSERT(teams);
    // The link lies inside the team, so the team has to leave the table before its memory goes.
    // The head is asked for anew each time because the previous one no longer exists.
    while (Team* const team = teams->byKey.Head()) {
        teams->byKey.Remove(team);
        IFree(team);
    }
    teams->byPartyId.Clear();
    teams->teamCount = 0;
}

// Teams are folded in table order, so the same teams added in another order generally give another
// digest. Details that have not arrived add no bytes.
uint64_t MissionCliTeamsDigest(const MissionCliTeams* teams, uint64_t digest) {
    ASSERT(teams);
    digest = IFold(digest, &teams->teamCount, sizeof(teams->teamCount));
    for (const Team* team = teams->byKey.Head(); team; team = teams->byKey.Next(team)) {
        // The plain fields, up to the pointers and the links.
        digest = IFold(digest, team, offsetof(Team, name) + sizeof(team->name));
        if (team->accountInfo)
            digest = IFold(digest, team->accountInfo, sizeof(*team->accountInfo));
        if (team->guildInfo)
            digest = IFold(digest, team->guildInfo, sizeof(*team->guildInfo));
    }
    return digest;
}

// A team flagged for an account or guild whose details have not come gets its usual text with
// empty names, not the plain team's name.
const char16_t* MissionCliGetTeamName(uint32_t partyId) {
    const Team* const team = IFindInGame(partyId);
    if (!team)
        return TextEncode(TEXT_ID_NO_TEAM);
    if (team->teamFlags & TEAM_PARTY_FLAG_ACCOUNT) {
        const char16_t* const name = team->accountInfo ? team->accountInfo->accountName : u"";
        return TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, name, 0);
    }
    if (team->teamFlags & TEAM_PARTY_FLAG_GUILD) {
        const TeamGuildInfo* const guild = team->guildInfo;
        return TextEncodeParams(TEXT_ID_GUILD_TEAM, TEXT_PARAM_LITERAL1, guild ? guild->guildName : u"",
                                TEXT_PARAM_LITERAL2, guild ? guild->guildTag : u"", 0);
    }
    return TextEncodeParams(TEXT_ID_PLAIN_TEAM, TEXT_PARAM_LITERAL1, team->name, 0);
}

// 0 stands for an unknown party as well as for a stored colour id of 0.
uint32_t MissionCliGetTeamColorId(uint32_t partyId) {
    const Team* const team = IFindInGame(partyId);
    return team ? team->colorId : 0;
}

uint32_t MissionCliGetTeamValue(uint32_t partyId) {
    const uint32_t* const values = IInfoValues(IFindInGame(partyId));
    return values ? values[0] : 0;
}

uint32_t MissionCliGetTeamFlags(uint32_t partyId) {
    const uint32_t* const values = IInfoValues(IFindInGame(partyId));
    return values ? values[1] : 0;
}

// Tests the GUILD_VALID bit, not the GUILD bit that MissionCliOnTeamGuild requires. The pointer
// leads into the team's own record and is good only until MissionCliTeamsReset frees it.
const uint32_t* MissionCliGetTeamGuild(uint32_t partyId) {
    const Team* const team = IFindInGame(partyId);
    if (!team || !(team->teamFlags & TEAM_PARTY_FLAG_GUILD_VALID) || !team->guildInfo)
        return nullptr;
    return team->guildInfo->values;
}

uint32_t MissionCliGetTeamColor(uint32_t partyId) {
    const Team* const team = IFindInGame(partyId);
    return team ? team->teamValue : TEAM_COLOR_ABSENT;
}

uint32_t MissionCliGetTeamId(uint32_t partyId) {
    return MissionCliGetTeamColorId(partyId);
}

uint32_t MissionCliGetTeamTerritory(uint32_t partyId) {
    return MissionCliGetTeamColor(partyId);
}

uint32_t MissionCliGetTeamCount() {
    return IGameTeams()->teamCount;
}

// With keys 5, 7, 5 and parties 1, 2, 3 added in that order, key 5 gives party 1 for skip 0, party
// 3 for skip 1, and 0 for skip 2.
uint32_t MissionCliFindTeam(uint32_t teamKey, uint32_t skip) {
    const MissionCliTeams* const teams = IGameTeams();
    const Team* team = IFirstWithKey(teams, teamKey);
    for (; team && skip; --skip)
        team = INextWithKey(teams, team);
    return team ? team->partyId : 0;
}

// Appends without clearing the array first, and a key shared by two teams is added twice.
void MissionCliListTeams(TArray<uint32_t>* keys) {
    ASSERT(keys);
    const MissionCliTeams* const teams = IGameTeams();
    for (const Team* team = teams->byKey.Head(); team; team = teams->byKey.Next(team))
        keys->Add(team->teamKey);
}

bool MissionCliValidateTeam(uint32_t teamKey) {
    return IFirstWithKey(ITeams(), teamKey) != nullptr;
}

// Handlers -----------------------------------------------------------------------

bool MissionCliOnTeamAdd(const void* message, void*) {
    const TeamMsgAdd& msg = MsgRecord<TeamMsgAdd>(message, TEAM_MSG_ADD);
    MissionCliTeams* const teams = ITeams();
    if (IFind(teams, msg.partyId))
        MSG_HANDLER_REFUSE(message, "!m_tableByPartyId[partyId]");
    Team* const team = new Team();
    team->teamKey = msg.teamKey;
    team->partyId = msg.partyId;
    team->teamFlags = msg.flags;
    team->colorId = msg.colorId;
    team->teamValue = msg.value;
    StrCopy(team->name, msg.name, TEAM_NAME_CHARS);
    // Grows the count just far enough and nulls the new slots, which IFind relies on. With 4 slots
    // and party 9 the count becomes 10, slots 4 to 9 are set to null, and slot 9 then takes the
    // team.
    if (teams->byPartyId.Count() <= msg.partyId) {
        const uint32_t first = teams->byPartyId.Count();
        teams->byPartyId.SetCount(msg.partyId + 1);
        for (uint32_t i = first; i < teams->byPartyId.Count(); ++i)
            teams->byPartyId[i] = nullptr;
    }
    teams->byPartyId[msg.partyId] = team;
    // The hash must be the one IFirstWithKey uses, and teamKey must not change while the team is
    // in the table, or lookups would miss it.
    teams->byKey.Insert(team, HashDword(team->teamKey));
    ++teams->teamCount;
    return true;
}

bool MissionCliOnTeamAccount(const void* message, void*) {
    const TeamMsgAccount& msg = MsgRecord<TeamMsgAccount>(message, TEAM_MSG_ACCOUNT);
    Team* const team = IFind(ITeams(), msg.partyId);
    if (!team)
        MSG_HANDLER_REFUSE(message, "party");
    if (!(team->teamFlags & TEAM_PARTY_FLAG_ACCOUNT))
        MSG_HANDLER_REFUSE(message, "party->flags & TEAM_PARTY_FLAG_ACCOUNT");
    // A repeated message overwrites the record already there instead of allocating another.
    if (!team->accountInfo)
        team->accountInfo = new TeamAccountInfo();
    team->accountInfo->infoValue1 = msg.value1;
    team->accountInfo->infoValue2 = msg.value2;
    StrCopy(team->accountInfo->accountName, msg.accountName, TEAM_ACCOUNT_NAME_CHARS);
    return true;
}

bool MissionCliOnTeamGuild(const void* message, void*) {
    const TeamMsgGuild& msg = MsgRecord<TeamMsgGuild>(message, TEAM_MSG_GUILD);
    Team* const team = IFind(ITeams(), msg.partyId);
    if (!team)
        MSG_HANDLER_REFUSE(message, "party");
    if (!(team->teamFlags & TEAM_PARTY_FLAG_GUILD))
        MSG_HANDLER_REFUSE(message, "party->flags & TEAM_PARTY_FLAG_GUILD");
    // The empty parentheses zero the new record, including the reserved bytes, which this handler
    // does not fill but the digest folds.
    if (!team->guildInfo)
        team->guildInfo = new TeamGuildInfo();
    TeamGuildInfo* const guild = team->guildInfo;
    guild->infoValue1 = msg.value1;
    guild->infoValue2 = msg.value2;
    for (uint32_t i = 0; i < TEAM_GUILD_VALUES; ++i)
        guild->values[i] = msg.values[i];
    StrCopy(guild->guildName, msg.guildName, TEAM_GUILD_NAME_CHARS);
    StrCopy(guild->guildTag, msg.guildTag, TEAM_GUILD_TAG_CHARS);
    return true;
}
