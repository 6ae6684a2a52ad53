// District counts: how many players each district language of a map and
// territory holds, asked of the game server over the game connection
// (gcgame.h) and kept for the district selector, which offers as many
// numbered districts as the counts say.
//
// One record per (mission, territory). A query goes out at most once in
// DISTRICT_COUNTS_QUERY_MS for a pair; an answer older than
// DISTRICT_COUNTS_STALE_MS counts as stale (state 2) and the record is
// dropped DISTRICT_COUNTS_DROP_MS after its answer (or after its query when
// none came). An answer is broadcast as UI_MSG_DISTRICT_COUNTS_RECEIVED
// {mission, territory}. An answer for a mission of MISSIONS or more, a
// territory that is none of 0 .. 6 and the international one, or a pair not
// asked for is logged and changes nothing; counts above
// DISTRICT_COUNT_MAX are held to it, the largest district number the
// selector's list can carry.
#pragma once

#include <cstdint>

constexpr uint32_t DISTRICT_COUNTS_QUERY_MS = 31000;
constexpr uint32_t DISTRICT_COUNTS_STALE_MS = 30999;
constexpr uint32_t DISTRICT_COUNTS_DROP_MS = 300999;
constexpr uint32_t DISTRICT_COUNT_MAX = 4095;
// Pairs kept at once; a new pair beyond them takes the oldest one's place.
constexpr uint32_t DISTRICT_COUNTS_RECORDS = 32;

enum : uint32_t {
    DISTRICT_COUNTS_NONE = 0,
    DISTRICT_COUNTS_ANSWERED = 1,
    DISTRICT_COUNTS_STALE = 2,
};

// The count of a district language (0 .. 10) of the pair's answer; 0
// without one.
uint32_t DistrictCountsGet(uint32_t mission, int32_t territory, uint32_t language);
uint32_t DistrictCountsGetState(uint32_t mission, int32_t territory);
// Asks the server, unless the pair was asked within DISTRICT_COUNTS_QUERY_MS.
void DistrictCountsQuery(uint32_t mission, int32_t territory);
// Forgets every record.
void DistrictCountsReset();

// The text naming a territory's region (0 .. 6 and the international
// districts); TEXTSTRS, the empty text, for any other value.
uint32_t UiGetTerritoryTextId(int32_t territory);
