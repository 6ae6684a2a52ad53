// Server messages through the gadget client's handlers, with the mission
// client's team message among them: every receive entry gets messages built
// from its descriptor (any values, lengths inside and beyond their maxima,
// stray bytes), decoded by the game channel's decoder, in any order. The
// fake world holds gadgets of the first classes and one agent without a
// client object; agents and team tokens are mostly
// drawn from a few so that the messages meet them, class indexes from a
// few and from near the limit. Between messages the props' team textures
// are drawn for a token from the few. A refused message must leave the
// record as it was, with one log line; every gadget's name must come back
// as text or null.
#include "game/gadget/gadgetcli.h"
#include "game/gadget/gadgetcliseam.h"

#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"
#include "game/mission/missionteam.h"

#include "engine/gr/grtextureseam.h"
#include "engine/text/text.h"
#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include "base/rtl/core/str.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t GADGET_FUZZ_KEYS = 6;
// Agents 1-4 are gadgets of classes 0-3, 5 has no object; 6 is no agent.
constexpr AgentId GADGET_FUZZ_AGENTS = 5;

// Three times in four the word comes from the few.
void IShapeWord(std::vector<uint8_t>* wire, size_t at, uint32_t bytes, CTestFuzzInput& input, uint32_t base) {
    const uint8_t selector = input.Byte();
    if (selector % 4 != 0)
        TestMsgFuzzPut(wire, at, base + selector / 4 % GADGET_FUZZ_KEYS, bytes);
}

void IShape(uint32_t id, std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    switch (id) {
    case GADGET_MSG_CLASS:
    case GADGET_MSG_CLASS_NO_VIEW:
        // Near the limit at times: GADGET_CLASSES_MAX - 2 upwards.
        IShapeWord(wire, 2, 4, input, input.Byte() % 2 ? 0 : GADGET_CLASSES_MAX - 2);
        break;
    case GADGET_MSG_LAUNCH:
    case GADGET_MSG_TEAM_COLOR:
    case GADGET_MSG_NAME:
    case GADGET_MSG_STATE:
        IShapeWord(wire, 2, 4, input, 1);
        break;
    case GADGET_MSG_TEAM:
        IShapeWord(wire, 2, 4, input, 1);
        IShapeWord(wire, 6, 4, input, 0x70);
        break;
    case GADGET_MSG_PROP_SEQUENCE:
        IShapeWord(wire, 4, 1, input, 22);
        break;
    case TEAM_MSG_ADD:
        IShapeWord(wire, 2, 4, input, 1);
        IShapeWord(wire, 6, 4, input, 0x70);
        break;
    default:
        break;
    }
}

bool IRecordAdjust(void*, HGrTexture, const float[5]) {
    return false;
}

void IFail(const char* fault) {
    fprintf(stderr, "gadgetcli fuzz: %s\n", fault);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids = [] {
        std::vector<uint32_t> ids =
            TestMsgFuzzRecvIds(s_channel, GADGET_MSG_RECV_FIRST, GADGET_MSG_RECV_LAST);
        ids.push_back(TEAM_MSG_ADD);
        return ids;
    }();
    {
        // A fresh record for every input, so that one input's state cannot
        // hide another's fault.
        const CTestPropScope scope;
        IMissionCliSetMap(MISSION_MAP_GAME);
        IGrTextureSetAdjustProc(IRecordAdjust, nullptr);
        CTestFuzzInput input(data, size);
        CTestWorld& world = CTestWorld::Get();
        for (AgentId agent = 1; agent <= 4; ++agent)
            world.CreateAgent(agent, KS_AGENTDEF_GADGET, agent - 1);
        world.CreateAgent(5, KS_AGENTDEF_GADGET_EMPTY, 0);
        for (uint32_t round = 0; round < 16 && !input.AtEnd(); ++round) {
            const TestMsgFuzzResult result = TestMsgFuzzRun(s_channel, s_ids, IGadgetCliGetStateDigest, input,
                                                            1 + input.Byte() % 8, IShape);
            if (!result.failure.empty())
                IFail(result.failure.c_str());
            GadgetCliTeamTextureCallback(nullptr, 0x70 + input.Byte() % GADGET_FUZZ_KEYS, input.Byte() % 2);
            for (AgentId agent = 1; agent <= 4; ++agent) {
                const char16_t* const name = GadgetCliAgentGetName(agent);
                if (name && StrLen(name) >= GADGET_NAME_CHARS)
                    IFail("a name past its buffer");
            }
        }
        for (AgentId agent = 1; agent <= GADGET_FUZZ_AGENTS; ++agent)
            world.RemoveAgent(agent);
        IGrTextureSetAdjustProc(nullptr, nullptr);
        IMissionCliResetForTest();
    }
    TextReleaseTempBuffers();
    return 0;
}
