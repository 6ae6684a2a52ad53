// The fuzz harness of the game-state modules' handlers: it builds server
// messages for given receive ids from their descriptors, with values drawn
// from the fuzz input (any values, NaN and infinite floats, counts and
// string lengths inside and beyond their maxima, stray bytes behind), feeds
// each to a fresh decoder of the channel, and checks after each one: a
// refusal (a handler's MSG_HANDLER_REFUSE, or the decoder's own) left the
// module's state digest as it was, and a handler's refusal logged exactly one
// line, its reason (MSG_HANDLER_REFUSE's). Nothing else is checked here: the sanitizers and libFuzzer's
// memory limit watch for crashes and growth.
#pragma once

#include "net/msg/msg.h"
#include "tests/support/testfuzzinput.h"

#include <cstdint>
#include <string>
#include <vector>

// The wire bytes of one message of the entry (at times cut short), and stray
// bytes to follow it (at times).
std::vector<uint8_t> TestMsgFuzzBuildWire(const MsgRecvEntry& entry, CTestFuzzInput& input,
                                          std::vector<uint8_t>* stray);

// The ids among first..last that the channel has a handler for.
std::vector<uint32_t> TestMsgFuzzRecvIds(const MsgChannel* channel, uint32_t first, uint32_t last);
// Writes the low bytes of value little-endian at the offset, as far as the
// wire reaches: a shaper's field may lie behind a message cut short.
void TestMsgFuzzPut(std::vector<uint8_t>* wire, size_t at, uint32_t value, uint32_t bytes);

using TestStateDigestFn = uint64_t (*)();
// Reshapes a built message's wire bytes before they are fed (null: none):
// a harness draws keys from a few values so that messages meet the same
// records, which random bytes rarely do. It may read more of the input.
using TestMsgFuzzShapeFn = void (*)(uint32_t id, std::vector<uint8_t>* wire, CTestFuzzInput& input);

struct TestMsgFuzzResult {
    uint32_t messages = 0;
    uint32_t handled = 0;
    uint32_t refused = 0; // by a handler
    std::string failure;  // empty while every check held
};

// Builds and feeds messages until the input runs out (at most maxMessages),
// each for the id the input picks among ids; stops at the first failed check.
TestMsgFuzzResult TestMsgFuzzRun(const MsgChannel* channel, const std::vector<uint32_t>& ids,
                                 TestStateDigestFn digest, CTestFuzzInput& input, uint32_t maxMessages = 64,
                                 TestMsgFuzzShapeFn shape = nullptr);
