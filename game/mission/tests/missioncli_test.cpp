// The stand-in of the mission client that the program links.
#include <gtest/gtest.h>

#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

namespace {

TEST(MissionCliStandIn, HasNoMapAndNoPlayerUntilATestSetsThem) {
    EXPECT_EQ(MISSION_MAPS, MissionCliGetMap());
    EXPECT_EQ(0u, MissionCliGetPlayerId());
    IMissionCliSetMap(MISSION_MAP_OUTPOST);
    IMissionCliSetPlayerId(5);
    EXPECT_EQ(MISSION_MAP_OUTPOST, MissionCliGetMap());
    EXPECT_EQ(5u, MissionCliGetPlayerId());
    IMissionCliResetForTest();
    EXPECT_EQ(MISSION_MAPS, MissionCliGetMap());
    EXPECT_EQ(0u, MissionCliGetPlayerId());
}

} // namespace
