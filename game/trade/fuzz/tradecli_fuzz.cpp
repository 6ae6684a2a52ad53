// Server messages through the trade client's handlers: every receive entry
// gets messages built from its descriptor (any values, lengths inside and
// beyond their maxima, stray bytes), decoded by the game channel's decoder,
// in any order, so that results, partner entries and endings meet every
// state a trade can be in. A refused message must leave the record as it
// was, with one log line.
//
// The partner's request is answered at once on the game connection: a fake
// game server on the loopback holds one open for the whole run, and takes
// what was sent after each input.
#include "game/trade/tradecli.h"
#include "game/trade/tradecliseam.h"

#include "tests/support/testgameserver.h"
#include "tests/support/testgamesession.h"
#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::vector<uint32_t> IIds() {
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id < TRADE_MSG_RECV_IDS; ++id)
        ids.push_back(id);
    return ids;
}

// Made once and kept to the end: the connection outlives every input.
CTestGameSession* ISession() {
    static CTestGameSession* const s_session = new CTestGameSession();
    return s_session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids = IIds();
    CTestGameSession* const session = ISession();
    if (!session->IsConnected()) {
        fprintf(stderr, "tradecli fuzz: the game connection is not open\n");
        abort();
    }
    {
        // A fresh record for every input, so that one input's state cannot
        // hide another's fault.
        const CTestPropScope scope;
        CTestFuzzInput input(data, size);
        const TestMsgFuzzResult result = TestMsgFuzzRun(s_channel, s_ids, ITradeCliGetStateDigest, input);
        if (!result.failure.empty()) {
            fprintf(stderr, "tradecli fuzz: %s\n", result.failure.c_str());
            abort();
        }
    }
    session->Run([] { return true; });
    for (std::vector<std::vector<uint8_t>>& received : session->Server().messages)
        received.clear();
    return 0;
}
