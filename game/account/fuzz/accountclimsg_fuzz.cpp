// Server messages through the account client's handlers: every receive
// entry of the account module gets messages built from its descriptor (any
// values, counts and lengths inside and beyond their maxima, stray bytes),
// decoded by the game channel's decoder. Unlocks, promotions and features are
// drawn from a few values, so that the messages meet the same records again
// and again, and the context clock moves between them. A refused message must
// leave the record as it was, with one log line; after every input the
// unlock members must agree.
#include "game/account/accountcliint.h"
#include "game/account/accountclimsg.h"

#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"

#include "base/rtl/core/clock.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The wire after the 16-bit id.
void IShape(uint32_t id, std::vector<uint8_t>* wire, CTestFuzzInput& in) {
    const uint8_t pick = in.Byte();
    if (pick & 0x80)
        return; // as built
    // Time passes between messages, so that promotions count down.
    TimeAdvance((pick & 0x3F) * 7919);
    const uint32_t small = in.Byte() % 12;
    switch (id) {
    case ACCOUNT_MSG_FEATURE:
    case ACCOUNT_MSG_PVP_UNLOCK_REMOVE:
    case ACCOUNT_MSG_PVP_UNLOCK_ADD:
    case ACCOUNT_MSG_PVP_UNLOCK_PENDING:
    case ACCOUNT_MSG_SKILL_LOCK:
    case ACCOUNT_MSG_SKILL_UNLOCK:
        TestMsgFuzzPut(wire, 2, small, 2);
        return;
    case ACCOUNT_MSG_PROMOTION_REMOVE:
    case ACCOUNT_MSG_FLAG_CLEAR:
        TestMsgFuzzPut(wire, 2, small, 1);
        return;
    case ACCOUNT_MSG_PROMOTION_ADD:
        TestMsgFuzzPut(wire, 2, small, 1);
        TestMsgFuzzPut(wire, 3, in.Byte() * 20, 4);
        TestMsgFuzzPut(wire, 7, in.Byte() * 20, 4);
        return;
    case ACCOUNT_MSG_PROMOTION_SHORTEN:
        TestMsgFuzzPut(wire, 2, small, 1);
        TestMsgFuzzPut(wire, 3, in.Byte() * 20, 4);
        return;
    default:
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids =
        TestMsgFuzzRecvIds(s_channel, ACCOUNT_MSG_RECV_FIRST, ACCOUNT_MSG_RECV_LAST);
    const CTestPropScope scope;
    CTestFuzzInput input(data, size);
    const TestMsgFuzzResult result =
        TestMsgFuzzRun(s_channel, s_ids, IAccountCliGetStateDigest, input, 64, IShape);
    if (!result.failure.empty()) {
        fprintf(stderr, "accountclimsg fuzz: %s\n", result.failure.c_str());
        abort();
    }
    if (const char* const broken = IAccountCliCheckInvariants()) {
        fprintf(stderr, "accountclimsg fuzz: %s\n", broken);
        abort();
    }
    return 0;
}
