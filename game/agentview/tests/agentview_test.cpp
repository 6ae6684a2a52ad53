// The stand-in of the agent view that the program links.
#include <gtest/gtest.h>

#include "game/agentview/agentview.h"
#include "game/agentview/agentviewseam.h"

#include <string>
#include <vector>

namespace {

struct Call {
    std::string call;
    uint32_t agent;
    std::vector<uint32_t> values;
    bool operator==(const Call& other) const = default;
};

void IRecord(void* param, const char call[], uint32_t agent, const uint32_t values[], uint32_t count) {
    static_cast<std::vector<Call>*>(param)->push_back(
        {call, agent, std::vector<uint32_t>(values, values + count)});
}

TEST(AgentViewStandIn, ReportsEveryCallWithItsArguments) {
    AvDestroyView(1); // nobody listens: nothing happens
    std::vector<Call> calls;
    IAvSetCallProc(IRecord, &calls);
    AvCreateCharacter(5, 0x20000001);
    AvCreateCharacterEx(6, 0x30000002, 2);
    AvCharEffect03(7, 9);
    AvCharEffect08(6, 3);
    AvAgentStateReset(6);
    AvDestroyView(5);
    IAvSetCallProc(nullptr, nullptr);
    AvDestroyView(6);
    const std::vector<Call> expected = {
        {"AvCreateCharacter", 5, {0x20000001}},
        {"AvCreateCharacterEx", 6, {0x30000002, 2}},
        {"AvCharEffect03", 7, {9}},
        {"AvCharEffect08", 6, {3}},
        {"AvAgentStateReset", 6, {}},
        {"AvDestroyView", 5, {}},
    };
    EXPECT_EQ(expected, calls);
}

} // namespace
