// The travel step over the real game connection to the fake game server: in
// a game each record kind reaches the server as its party message, outside
// one (or observing) the mission client takes the request instead.
#include <gtest/gtest.h>

#include "game/ui/ui.h"

#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"
#include "game/party/partycli.h"

#include "tests/support/testbytes.h"
#include "tests/support/testgamefixture.h"

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const UiTravel kBlock = {{0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D}, UI_TRAVEL_BLOCK, 0, 0, 0, 0};
const UiTravel kRedirect = {{}, UI_TRAVEL_REDIRECT, 300, 2, 513, 4};
const UiTravel kDefault = {{}, UI_TRAVEL_DEFAULT, 0, 0, 0, 0};

class UiTravelTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame({});
        ConnectGame();
    }
    std::vector<Bytes> ITakeTravel() { return m_session->TakeReceived(PARTY_MSG_POSITION, PARTY_MSG_BYTE); }
};

TEST_F(UiTravelTest, InAGameEachKindGoesToTheGameServer) {
    IMissionCliSetMap(MISSION_MAP_GAME);
    UiGameTravel(kBlock, 5);
    UiGameTravel(kRedirect, 6);
    UiGameTravel(kDefault, 7);
    PartyMsgPosition position = {PARTY_MSG_POSITION, {}, 5};
    for (uint8_t i = 0; i < PARTY_TRAVEL_BLOCK_BYTES; ++i)
        position.block[i] = (uint8_t)(i + 1);
    const std::vector<Bytes> kSent = {
        TestRecordBytes(position),
        TestRecordBytes(PartyMsgCommand{PARTY_MSG_COMMAND, 300, 2, 513, 4, 6}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_BYTE, 7}),
    };
    EXPECT_EQ(kSent, ITakeTravel());
    EXPECT_EQ((uint32_t)MISSION_REQUEST_NONE, IMissionCliGetLastRequest()->kind);
}

// Without a map, or observing one, the mission client takes the record as
// its map-server request, and nothing reaches the game server.
TEST_F(UiTravelTest, OutsideAGameTheMissionClientAsks) {
    struct Case {
        const char* title;
        uint32_t map;
        bool observer;
    };
    const Case kCases[] = {
        {"no map", MISSION_MAPS, false},
        {"observing", MISSION_MAP_GAME, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        IMissionCliSetMap(c.map);
        IMissionCliSetObserver(c.observer);
        const MissionCliMapRequest& request = *IMissionCliGetLastRequest();

        UiGameTravel(kBlock, 3);
        EXPECT_EQ((uint32_t)MISSION_REQUEST_EXPLICIT, request.kind);
        EXPECT_EQ(3u, request.gameType);
        EXPECT_EQ(0, memcmp(kBlock.travelData, request.travelData, sizeof(request.travelData)));

        UiGameTravel(kRedirect, 4);
        EXPECT_EQ((uint32_t)MISSION_REQUEST_REDIRECT, request.kind);
        EXPECT_EQ(4u, request.gameType);
        EXPECT_EQ(300u, request.mapId);
        EXPECT_EQ(2, request.region);
        EXPECT_EQ(513, request.district);
        EXPECT_EQ(4, request.language);

        UiGameTravel(kDefault, 1);
        EXPECT_EQ((uint32_t)MISSION_REQUEST_DEFAULT, request.kind);
        EXPECT_EQ(1u, request.defaultFlag);

        EXPECT_TRUE(ITakeTravel().empty());
    }
}

} // namespace
