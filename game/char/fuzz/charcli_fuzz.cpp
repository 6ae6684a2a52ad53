// Server messages through the character client's handlers: every receive
// entry the module registered gets messages built from its descriptor (any
// values, counts and lengths inside and beyond their maxima, stray bytes),
// decoded by the game channel's decoder. A refused message must leave the
// record as it was, with one log line.
#include "game/char/charcliseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/prop.h"
#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The character module's receive ids.
constexpr uint32_t CHAR_RECV_FIRST = 48;
constexpr uint32_t CHAR_RECV_LAST = 252;

std::vector<uint32_t> IIds(const MsgChannel* channel) {
    std::vector<uint32_t> ids;
    for (uint32_t id = CHAR_RECV_FIRST; id <= CHAR_RECV_LAST; ++id)
        if (MsgChannelGetRecv(channel, id))
            ids.push_back(id);
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids = IIds(s_channel);
    // A fresh record for every input, so that one input's state cannot hide
    // another's fault.
    const CTestPropScope scope;
    CTestFuzzInput input(data, size);
    const TestMsgFuzzResult result = TestMsgFuzzRun(s_channel, s_ids, ICharCliGetStateDigest, input);
    if (!result.failure.empty()) {
        fprintf(stderr, "charcli fuzz: %s\n", result.failure.c_str());
        abort();
    }
    return 0;
}
