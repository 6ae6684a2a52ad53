// The stand-in of the agent view that the program links.
#include <gtest/gtest.h>

#include "game/agentview/agentview.h"
#include "game/agentview/agentviewchar.h"
#include "game/agentview/agentviewseam.h"

#include <string>
#include <vector>

namespace {

struct Call {
    std::string call;
    uint32_t agent;
    std::vector<uint32_t> values;
    // Compares name, agent and values member by member, which EXPECT_EQ needs to compare whole
    // vectors of calls.
    bool operator==(const Call& other) const = default;
};

void IRecord(void* param, const char call[], uint32_t agent, const uint32_t values[], uint32_t count) {
    // The values are copied because the caller's array ends with the call. A count of 0 gives an
    // empty vector, even from a null pointer.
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
    // Unset before the local vector goes out of scope, or later calls would write through a
    // dangling pointer. The next call must then leave no record.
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

struct CallF {
    std::string call;
    uint32_t agent;
    std::vector<double> values;
    bool operator==(const CallF& other) const = default;
};

void IRecordF(void* param, const char call[], uint32_t agent, const double values[], uint32_t count) {
    static_cast<std::vector<CallF>*>(param)->push_back(
        {call, agent, std::vector<double>(values, values + count)});
}

// A call with a float reports its words as doubles beside it; the plain
// procedure does not hear of it.
TEST(AgentViewStandIn, ReportsFloatsExactly) {
    std::vector<Call> calls;
    std::vector<CallF> callsF;
    IAvSetCallProc(IRecord, &calls);
    IAvSetCallProcF(IRecordF, &callsF);
    AvCharSetState(4, 1, 0.1f);
    AvCharSetNameplate({1.5f, -2.0f, 3}, 5, 6, 7, 8);
    AvCharAction00(9);
    IAvSetCallProc(nullptr, nullptr);
    IAvSetCallProcF(nullptr, nullptr);
    AvCharSetState(4, 0, 1.0f);
    const std::vector<Call> expected = {{"AvCharAction00", 9, {}}};
    // The expected 0.1f widens to the same double as the reported float; a plain 0.1 would not
    // compare equal.
    const std::vector<CallF> expectedF = {
        {"AvCharSetState", 4, {1, 0.1f}},
        {"AvCharSetNameplate", 5, {1.5, -2.0, 3, 6, 7, 8}},
    };
    EXPECT_EQ(expected, calls);
    EXPECT_EQ(expectedF, callsF);
}

} // namespace
