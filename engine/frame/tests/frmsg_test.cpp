// Class chains, dispatch, notification and broadcast.
#include "engine/frame/tests/frtestutil.h"

using namespace frametest;

namespace {

class FrameMsgTest : public FrameTest {};

TEST_F(FrameMsgTest, ChainOfThreeClasses) {
    const FrameId a = Create("a", 0);
    EXPECT_NE(0u, a);
    const std::vector<std::string> expected = {
        "-.Top:5", "-.Top:4", "-.Mid:5", "-.Mid:4", "-.Base:5", "-.Base:4",
        "a.Base:9", "a.Mid:9", "a.Top:9", "a.Top:47(a,2)", "a.Top:10",
    };
    EXPECT_EQ(expected, TakeTrace());
}

} // namespace
