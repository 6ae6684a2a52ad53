// The progress bar: value and maximum, the rate that keeps it moving on the
// test's clock, and the change notices a class built over it hears.

#include <gtest/gtest.h>

#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frtree.h"

#include "tests/support/testclock.h"
#include "tests/support/testframe.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_heard;

// A stat bar of a screen: follows the bar's change notices.
int StatBarProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlProgressProc;
        return 0;
    case CTL_PROGRESS_MSG_CHANGED: {
        const CtlProgressState& state = *static_cast<const CtlProgressState*>(msg);
        std::ostringstream line;
        line << state.value << "/" << state.maximum;
        s_heard.push_back(line.str());
        return FrameDefProc(hdr, msg, reply);
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

class CtlProgressTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_heard.clear();
        TestClock().Install();
    }
    void TearDown() override {
        TestClock().Remove();
        FrameTest::TearDown();
    }

    static std::vector<std::string> Heard() {
        std::vector<std::string> heard;
        heard.swap(s_heard);
        return heard;
    }

    static float Value(FrameId bar) { return CtlProgressGetState(bar).value; }
};

TEST_F(CtlProgressTest, ValueAndMaximumAreKeptInRangeAndEveryChangeIsHeardAbove) {
    const FrameId bar = FrameCreate(m_root, 0, 0, StatBarProc, 0, nullptr);
    EXPECT_EQ(100u, CtlProgressGetState(bar).maximum); // 0 takes the default

    CtlSendMsg72Value(bar, 30); // the screens' folded sender
    CtlProgressSetValue(bar, 30);
    CtlProgressSetValue(bar, 150);
    CtlProgressSetValue(bar, 0);
    EXPECT_EQ((std::vector<std::string>{"30/100", "100/100", "0/100"}), Heard());

    CtlProgressSetValue(bar, 80);
    CtlProgressSetMax(bar, 50); // cuts the value
    CtlProgressSetMax(bar, 200);
    CtlProgressSetMax(bar, 0); // an empty bar, no division by it
    EXPECT_EQ((std::vector<std::string>{"80/100", "50/50", "50/200", "0/0"}), Heard());
    EXPECT_EQ(0, Value(bar));

    const FrameId sized = CtlProgressCreate(m_root, 0, 0, 2048);
    EXPECT_EQ(2048u, CtlProgressGetState(sized).maximum);
    CtlProgressSetText(sized, nullptr);
    EXPECT_EQ(1, CtlSendMsg76Ptr(sized, nullptr));
}

TEST_F(CtlProgressTest, ARateKeepsTheBarMovingFromTheLastValueUntilItsEnd) {
    const FrameId bar = CtlProgressCreate(m_root, 0, 0, 100);
    CtlProgressSetValue(bar, 10);
    CtlProgressSetRate(bar, 5);
    EXPECT_EQ(5, CtlProgressGetState(bar).rate);
    TestClock().AdvanceMs(2000);
    EXPECT_FLOAT_EQ(20, Value(bar));
    TestClock().AdvanceMs(500);
    EXPECT_FLOAT_EQ(22.5f, Value(bar));
    TestClock().AdvanceMs(100000);
    EXPECT_FLOAT_EQ(100, Value(bar)); // stops at the maximum

    // A new value starts the motion again from there.
    CtlProgressSetValue(bar, 40);
    TestClock().AdvanceMs(1000);
    EXPECT_FLOAT_EQ(45, Value(bar));
    // A new rate takes over where the bar is.
    CtlProgressSetRate(bar, -10);
    TestClock().AdvanceMs(1000);
    EXPECT_FLOAT_EQ(35, Value(bar));
    TestClock().AdvanceMs(100000);
    EXPECT_FLOAT_EQ(0, Value(bar)); // and at 0
    CtlProgressSetValue(bar, 60);
    CtlProgressSetRate(bar, 0);
    TestClock().AdvanceMs(5000);
    EXPECT_FLOAT_EQ(60, Value(bar));
}

TEST_F(CtlProgressTest, ARateThatIsNoNumberAndAStateWithoutACellAreFatal) {
    const FrameId bar = CtlProgressCreate(m_root, 0, 0, 100);
    EXPECT_DEATH(CtlProgressSetRate(bar, std::numeric_limits<float>::quiet_NaN()),
                 "Assertion: std::isfinite\\(rate\\)");
    EXPECT_DEATH(CtlProgressSetRate(bar, INFINITY), "Assertion: std::isfinite\\(rate\\)");
    EXPECT_DEATH(FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_STATE, nullptr, nullptr),
                 "Assertion: reply\r?\n");
}

} // namespace
