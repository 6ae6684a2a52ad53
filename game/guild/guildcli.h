// The guild client: the player's guild, its members, halls, alliance,
// invitations and events, kept per property context (slot 15) from the
// server's guild messages.
//
// The mission client reaches it around game connections: the value the
// connect record carries, the guild forgotten when a connection opens, the
// guild records dropped when the map changes, everything cleared before a
// return to a lost game.
#pragma once

#include <cstdint>

// The value the game connect record carries for the guild.
uint32_t GuildCliGetConnectValue();
// Clears the whole record and announces it.
void GuildCliRefresh();
// Forgets the guild id and rank only.
void GuildCliClearGuild();
// The map-change step: the guild id and rank, the alliance's guild ids and
// the guild records go.
void GuildCliReset();
