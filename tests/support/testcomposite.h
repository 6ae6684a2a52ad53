// The composite stand-in's calls as lines of text ("CompositeLoadItemIcon 7"),
// recorded while the recorder lives; one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTestCompositeCalls {
public:
    CTestCompositeCalls();
    ~CTestCompositeCalls();
    CTestCompositeCalls(const CTestCompositeCalls&) = delete;
    CTestCompositeCalls& operator=(const CTestCompositeCalls&) = delete;

    // The calls since the last take.
    std::vector<std::string> Take();

private:
    static void Record(void* param, const char call[], uint32_t agent, const uint32_t values[],
                       uint32_t count);

    std::vector<std::string> m_calls;
};
