// What the frame tests add to the shared frame kits: the frame system's
// internals, a real graphics device over the recording test driver, and
// scripted input that also traces the cursor.
#pragma once

#include "tests/support/testframe.h"
#include "tests/support/testframeinput.h"

#include "engine/frame/frint.h"
#include "engine/frame/frsysint.h"

#include "tests/support/grtestdriver.h"

#include "base/rtl/core/handle.h"

namespace frametest {

// A real graphics device over the recording test driver: what the frame
// system's start hands to the event system in tests.
inline HGrDevice CreateTestDevice() {
    return grtest::CreateDevice();
}

// The stop flag of the events that tests deliver to the frame system's
// handlers themselves.
inline uint32_t s_stop;

// Scripted input whose trace also shows the system cursor that a non-client
// element asks for ("cursor N"), on its way to the cursor part.
class CursorInputTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        m_saved = IFramePartGetHooks(FRAME_PART_CURSOR);
        s_nonClientCursor = m_saved.nonClientCursor;
        IFramePartHooks cursor = m_saved;
        cursor.nonClientCursor = [](uint32_t value) {
            inputtest::GetHarness().trace.push_back("cursor " + std::to_string(value));
            if (s_nonClientCursor)
                s_nonClientCursor(value);
        };
        IFramePartSetHooks(FRAME_PART_CURSOR, &cursor);
    }
    void TearDown() override {
        IFramePartSetHooks(FRAME_PART_CURSOR, &m_saved);
        InputTest::TearDown();
    }

private:
    IFramePartHooks m_saved = {};
    static inline void (*s_nonClientCursor)(uint32_t cursor) = nullptr;
};

} // namespace frametest
