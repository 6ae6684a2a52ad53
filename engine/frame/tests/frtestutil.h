// What the frame tests add to the shared frame kit: the frame system's
// internals, and a real graphics device over the recording test driver.
#pragma once

#include "tests/support/testframe.h"

#include "engine/frame/frint.h"

#include "engine/gr/tests/grtestdriver.h"

#include "base/rtl/handle.h"

namespace frametest {

// A real graphics device over the recording test driver: what the frame
// system's start hands to the event system in tests.
inline HGrDevice CreateTestDevice () {
    return grtest::CreateDevice();
}

} // namespace frametest
