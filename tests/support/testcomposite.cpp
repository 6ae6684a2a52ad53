#include "tests/support/testcomposite.h"

#include "game/composite/compositeseam.h"

CTestCompositeCalls::CTestCompositeCalls() {
    ICompositeSetCallProc(Record, this);
}

CTestCompositeCalls::~CTestCompositeCalls() {
    ICompositeSetCallProc(nullptr, nullptr);
}

std::vector<std::string> CTestCompositeCalls::Take() {
    std::vector<std::string> calls;
    calls.swap(m_calls);
    return calls;
}

void CTestCompositeCalls::Record(void* param, const char call[], uint32_t, const uint32_t values[],
                                 uint32_t count) {
    std::string line = call;
    for (uint32_t i = 0; i < count; ++i)
        line += " " + std::to_string(values[i]);
    static_cast<CTestCompositeCalls*>(param)->m_calls.push_back(line);
}
