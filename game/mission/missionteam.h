// The teams of the current game: every party that takes part (the player's
// own among them) with its key, colour, name and, for account and guild
// parties, what the server adds about them. The interface and the agent
// views read names, colours, flags and guild capes here.
//
// The server describes a team (428) and then, for account and guild parties,
// their details (427, 429). The table is forgotten at every map change.
//
// Every query but MissionCliValidateTeam is for a game map only: it asserts
// "context->map == MISSION_MAP_GAME". Callers that may run elsewhere check
// the map first.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t TEAM_NAME_CHARS = 20;         // at most 19 kept
constexpr uint32_t TEAM_ACCOUNT_NAME_CHARS = 20; // at most 19 kept
constexpr uint32_t TEAM_GUILD_NAME_CHARS = 32;   // at most 31 kept
constexpr uint32_t TEAM_GUILD_TAG_CHARS = 5;     // at most 4 kept
constexpr uint32_t TEAM_MSG_GUILD_TAG_CHARS = 6; // str[6] of message 429
constexpr uint32_t TEAM_GUILD_VALUES = 7;        // the small values of message 429
constexpr uint32_t TEAM_COLOR_ABSENT = 7;        // MissionCliGetTeamColor without a team

// teamFlags
enum : uint32_t {
    TEAM_PARTY_FLAG_ACCOUNT = 0x1,
    TEAM_PARTY_FLAG_GUILD = 0x2,
    TEAM_PARTY_FLAG_GUILD_VALID = 0x4, // the guild's values describe a cape
};

// Server -> client.
enum : uint32_t {
    TEAM_MSG_ACCOUNT = 427,
    TEAM_MSG_ADD = 428,
    TEAM_MSG_GUILD = 429,
};

// Records of the messages (msg.h's record form).
struct TeamMsgAccount {
    uint32_t id;
    uint32_t partyId;
    uint32_t value1;
    uint32_t value2;
    char16_t accountName[TEAM_ACCOUNT_NAME_CHARS];
};
struct TeamMsgAdd {
    uint32_t id;
    uint32_t partyId;
    uint32_t teamKey;
    uint32_t flags;
    uint32_t colorId;
    uint32_t value;
    char16_t name[TEAM_NAME_CHARS];
};
struct TeamMsgGuild {
    uint32_t id;
    uint32_t partyId;
    uint32_t values[TEAM_GUILD_VALUES]; // five u8, a u16 and a u8
    uint32_t value1;
    uint32_t value2;
    char16_t guildName[TEAM_GUILD_NAME_CHARS];
    char16_t guildTag[TEAM_MSG_GUILD_TAG_CHARS];
};

// The table of the mission client's record.
struct MissionCliTeams;
MissionCliTeams* MissionCliTeamsCreate();
void MissionCliTeamsDestroy(MissionCliTeams* teams);
// The map change frees every team.
void MissionCliTeamsReset(MissionCliTeams* teams);
// Folds the table's state into an FNV-1a digest.
uint64_t MissionCliTeamsDigest(const MissionCliTeams* teams, uint64_t digest);

// The team's name as a coded text (a temporary buffer of the text module):
// the account's name for an account party, the guild's name and tag for a
// guild party, else the team's own name; text 3 without a team.
const char16_t* MissionCliGetTeamName(uint32_t partyId);
// The team's colour (1-7), 0 without one.
uint32_t MissionCliGetTeamColorId(uint32_t partyId);
// The first and second value of the account's or the guild's details; 0 for
// another team, before the details came, or without a team.
uint32_t MissionCliGetTeamValue(uint32_t partyId);
uint32_t MissionCliGetTeamFlags(uint32_t partyId);
// The guild's seven values (its cape) when the server marked them valid and
// sent them; null otherwise.
const uint32_t* MissionCliGetTeamGuild(uint32_t partyId);
// The team's value, TEAM_COLOR_ABSENT without a team.
uint32_t MissionCliGetTeamColor(uint32_t partyId);
// The names the screens and the agent views know the colour id and the
// team's value by: MissionCliGetTeamColorId and MissionCliGetTeamColor.
uint32_t MissionCliGetTeamId(uint32_t partyId);
uint32_t MissionCliGetTeamTerritory(uint32_t partyId);
uint32_t MissionCliGetTeamCount();
// The party of a team of that key after passing over skip others of the
// same key, in the order they came; 0 when there is none.
uint32_t MissionCliFindTeam(uint32_t teamKey, uint32_t skip);
// Appends every team's key, in the order the teams came.
void MissionCliListTeams(TArray<uint32_t>* keys);
// Whether a team of that key exists; on any map.
bool MissionCliValidateTeam(uint32_t teamKey);

// The handlers of messages 427-429.
bool MissionCliOnTeamAccount(const void* message, void* param);
bool MissionCliOnTeamAdd(const void* message, void* param);
bool MissionCliOnTeamGuild(const void* message, void* param);
