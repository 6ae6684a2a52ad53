// The controls' base: what a control leaves to it reaches the frame
// system's defaults; focusable controls, and the focus given up when a
// control is disabled or hidden.

#include <gtest/gtest.h>

#include "engine/controls/ctldef.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frtree.h"
#include "tests/support/testframe.h"

namespace {

int PlainControlProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, msg, reply);
}

using CtlDefTest = frametest::FrameTest;

TEST_F(CtlDefTest, AControlOverTheBaseIsCreatedAndDestroyed) {
    const FrameId id = FrameCreate(0, 0, 0, PlainControlProc, 0, nullptr);
    ASSERT_NE(0u, id);
    FrameDestroy(id);
}

// A control takes the focus once it says so, while it and its parents are
// shown and enabled; disabling or hiding a parent takes the focus from
// inside it.
TEST_F(CtlDefTest, FocusableControlsAndTheFocusTheyLose) {
    const FrameId group = FrameCreate(0, 0, 0, PlainControlProc, 0, nullptr);
    const FrameId a = FrameCreate(group, 0, 1, PlainControlProc, 0, nullptr);
    const FrameId b = FrameCreate(group, 0, 2, PlainControlProc, 0, nullptr);
    EXPECT_FALSE(CtlIsFocusable(a));
    EXPECT_EQ(0u, CtlFindNextFocus(group, 0, false));
    CtlSetFocusable(a, true);
    CtlSetFocusable(b, true);
    EXPECT_TRUE(CtlIsFocusable(a));
    EXPECT_EQ(a, CtlMoveFocus(group, false));
    EXPECT_EQ(b, CtlMoveFocus(group, false));
    EXPECT_EQ(a, CtlMoveFocus(group, false));
    EXPECT_EQ(b, CtlMoveFocus(group, true));

    FrameEnable(group, false);
    EXPECT_EQ(0u, FrameGetFocus());
    EXPECT_FALSE(CtlIsFocusable(b));
    FrameEnable(group, true);
    FrameSetFocus(b);
    CtlSetFocusable(b, false);
    EXPECT_EQ(0u, FrameGetFocus());
    FrameSetFocus(a);
    FrameShow(group, false);
    EXPECT_EQ(0u, FrameGetFocus());
    EXPECT_EQ(0u, CtlFindNextFocus(group, 0, false));
}

TEST_F(CtlDefTest, AFocusQuestionWithoutACellIsFatal) {
    const FrameId id = FrameCreate(0, 0, 0, PlainControlProc, 0, nullptr);
    EXPECT_DEATH(FrameSendMessage(id, CTL_DEF_MSG_CAN_FOCUS, nullptr, nullptr), "Assertion: canFocus\r?\n");
}

} // namespace
