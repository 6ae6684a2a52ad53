#include "tests/support/testprop.h"

#include "base/rtl/core/clock.h"
#include "base/rtl/core/prop.h"

CTestPropScope::CTestPropScope(uint32_t flags)
    : m_context(PropContextCreate(flags)), m_previous(PropContextGet()) {
    PropContextSet(m_context);
    // A context's clock reads the time its context was given, never the
    // system's: the test starts it at a fixed moment and advances it itself.
    if (PropGet(PROP_SLOT_TIME)) {
        const uint64_t start = TimeSecondsToFileTime(TEST_PROP_START_SECONDS);
        TimeSetContextClock((uint32_t)start, (uint32_t)(start >> 32), 0);
    }
}

CTestPropScope::~CTestPropScope() {
    PropContextSet(m_previous);
    PropContextDestroy(m_context);
}

void CTestPropScope::Enter() const {
    PropContextSet(m_context);
}
