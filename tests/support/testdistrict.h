// District counts on the fake game server: the answer a test pushes for a
// mission and territory, and the counts questions the client sent it.
#pragma once

#include "tests/support/testgamesession.h"

#include "net/gamelib/gcgame.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// {mission, territory} pairs, in the order they were asked.
using TestDistrictQueries = std::vector<std::pair<uint32_t, int32_t>>;

// The server's counts for the pair, one a language in order; the languages
// beyond the list count zero.
inline GcGameDistrictCounts TestDistrictCounts(uint32_t mission, int32_t territory,
                                               const std::vector<uint32_t>& counts) {
    GcGameDistrictCounts answer = {GC_GAME_MSG_DISTRICT_COUNTS, mission, territory, {}};
    for (size_t i = 0; i < counts.size() && i < GC_GAME_DISTRICT_LANGUAGES; ++i)
        answer.counts[i] = counts[i];
    return answer;
}

// The counts questions the server received since the session's last take;
// every other record taken is dropped.
inline TestDistrictQueries TestDistrictQueriesTaken(CTestGameSession& session) {
    TestDistrictQueries queries;
    for (const std::vector<uint8_t>& record : session.TakeReceived()) {
        GcGameDistrictCountsQuery query = {};
        if (record.size() != sizeof(query))
            continue;
        memcpy(&query, record.data(), sizeof(query));
        if ((query.id & ~0x8000u) == GC_GAME_MSG_DISTRICT_COUNTS_QUERY)
            queries.emplace_back(query.mission, query.territory);
    }
    return queries;
}
