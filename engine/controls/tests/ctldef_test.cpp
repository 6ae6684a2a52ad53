// The controls' base: what a control leaves to it reaches the frame
// system's defaults.

#include <gtest/gtest.h>

#include "engine/controls/ctldef.h"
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

} // namespace
