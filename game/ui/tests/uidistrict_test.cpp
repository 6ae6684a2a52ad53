// District counts over the real game connection to the fake game server:
// when a query goes out, what the answer leaves, when it grows stale and
// when it is dropped, and the answers that are refused.

#include <gtest/gtest.h>

#include "game/ui/uidistrict.h"
#include "game/ui/uimsg.h"

#include "net/gamelib/gcgame.h"

#include "tests/support/testdistrict.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t MISSION = 28;
constexpr int32_t TERRITORY = 2;

TestBroadcast Received(uint32_t mission, int32_t territory) {
    return {UI_MSG_DISTRICT_COUNTS_RECEIVED, TestBroadcastWords({mission, (uint32_t)territory})};
}

class DistrictCountsTest : public CTestGameFixture {
protected:
    void SetUp() override {
        DistrictCountsReset();
        OpenGame({{UI_MSG_DISTRICT_COUNTS_RECEIVED, sizeof(UiMsgDistrictCounts)}});
        ConnectGame();
    }
    void TearDown() override {
        CloseGame();
        DistrictCountsReset();
        ExeTeardown();
    }

    // The queries the server received since the last call, as {mission,
    // territory} pairs.
    TestDistrictQueries Queries() { return TestDistrictQueriesTaken(*m_session); }
    using Pairs = TestDistrictQueries;
};

TEST_F(DistrictCountsTest, AQueryIsAnsweredKeptStaleAndDropped) {
    EXPECT_EQ(DISTRICT_COUNTS_NONE, DistrictCountsGetState(MISSION, TERRITORY));
    DistrictCountsQuery(MISSION, TERRITORY);
    EXPECT_EQ(Queries(), (Pairs{{MISSION, TERRITORY}}));
    // Unanswered, the pair is still asked, and not again.
    EXPECT_EQ(DISTRICT_COUNTS_NONE, DistrictCountsGetState(MISSION, TERRITORY));
    DistrictCountsQuery(MISSION, TERRITORY);
    EXPECT_EQ(Queries(), Pairs{});

    Push(TestDistrictCounts(MISSION, TERRITORY, {7, 0, 3, 0, 0, 0, 0, 0, 0, 0, 12}));
    EXPECT_EQ(Take(), (std::vector<TestBroadcast>{Received(MISSION, TERRITORY)}));
    EXPECT_EQ(DISTRICT_COUNTS_ANSWERED, DistrictCountsGetState(MISSION, TERRITORY));
    EXPECT_EQ(7u, DistrictCountsGet(MISSION, TERRITORY, 0));
    EXPECT_EQ(3u, DistrictCountsGet(MISSION, TERRITORY, 2));
    EXPECT_EQ(12u, DistrictCountsGet(MISSION, TERRITORY, 10));
    EXPECT_EQ(0u, DistrictCountsGet(MISSION, TERRITORY, 11));
    EXPECT_EQ(0u, DistrictCountsGet(MISSION, 0, 0));

    // Within 31 s of the query nothing goes out; the answer stays fresh
    // up to 30,999 ms.
    TimeAdvance(30999);
    DistrictCountsQuery(MISSION, TERRITORY);
    EXPECT_EQ(Queries(), Pairs{});
    EXPECT_EQ(DISTRICT_COUNTS_ANSWERED, DistrictCountsGetState(MISSION, TERRITORY));
    TimeAdvance(1);
    EXPECT_EQ(DISTRICT_COUNTS_STALE, DistrictCountsGetState(MISSION, TERRITORY));
    DistrictCountsQuery(MISSION, TERRITORY);
    EXPECT_EQ(Queries(), (Pairs{{MISSION, TERRITORY}}));
    Push(TestDistrictCounts(MISSION, TERRITORY, {9}));
    EXPECT_EQ(DISTRICT_COUNTS_ANSWERED, DistrictCountsGetState(MISSION, TERRITORY));
    EXPECT_EQ(9u, DistrictCountsGet(MISSION, TERRITORY, 0));

    // 301 s after the answer the record is gone.
    TimeAdvance(300998);
    EXPECT_EQ(DISTRICT_COUNTS_STALE, DistrictCountsGetState(MISSION, TERRITORY));
    TimeAdvance(1);
    EXPECT_EQ(DISTRICT_COUNTS_NONE, DistrictCountsGetState(MISSION, TERRITORY));
    EXPECT_EQ(0u, DistrictCountsGet(MISSION, TERRITORY, 0));
    EXPECT_EQ(Queries(), Pairs{});
}

TEST_F(DistrictCountsTest, AnswersNotAskedForOrOfNoDistrictAreRefused) {
    CTestLogCapture log;
    DistrictCountsQuery(MISSION, TERRITORY);
    Queries();
    struct Case {
        uint32_t mission;
        int32_t territory;
        const char* reason;
    };
    const Case cases[] = {
        {MISSION, 0, "not asked"},
        {MISSION + 1, TERRITORY, "not asked"},
        {877, TERRITORY, "no such district"},
        {MISSION, 7, "no such district"},
        {MISSION, -1, "no such district"},
        {MISSION, -3, "no such district"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mission << " " << c.territory);
        Push(TestDistrictCounts(c.mission, c.territory, {5}));
        EXPECT_FALSE(m_session->IsClosed());
        const std::vector<std::string> lines = log.TakeTexts();
        ASSERT_EQ(1u, lines.size());
        EXPECT_NE(std::string::npos, lines[0].find(c.reason)) << lines[0];
    }
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(DISTRICT_COUNTS_NONE, DistrictCountsGetState(MISSION, TERRITORY));

    // A count beyond what a district number can carry is held to it.
    Push(TestDistrictCounts(MISSION, TERRITORY, {70000, 4095, 4096}));
    EXPECT_EQ(4095u, DistrictCountsGet(MISSION, TERRITORY, 0));
    EXPECT_EQ(4095u, DistrictCountsGet(MISSION, TERRITORY, 1));
    EXPECT_EQ(4095u, DistrictCountsGet(MISSION, TERRITORY, 2));
}

} // namespace
