// A fight as the server reports it: 100,000 agent events and values among
// 64 character agents, handled by the character client (pools, character
// objects, turns to face, the agent view), against decoding the same bytes
// alone (the bound the handlers work under).
#include <benchmark/benchmark.h>

#include "game/char/charcli.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"

#include "game/agentview/agentviewseam.h"

#include "net/msg/msg.h"
#include "net/msg/msgcodec.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A fixed pseudo-random sequence picks the agents for a stream of ten rotating message shapes, and
// each timed pass decodes the whole stream. One benchmark sends it to the client's handlers, the
// other to empty ones under the same descriptors; both make the same agents first, so their setup
// matches. The agent range, the stream and the list of ids have to agree: the stream names agents
// 100 to 163, which the setup creates. Agents are not remade between passes, so their state
// carries over from one to the next.
constexpr uint32_t MESSAGES = 100000;
constexpr uint32_t AGENTS = 64;
constexpr AgentId FIRST_AGENT = 100;

void IPut16(std::vector<uint8_t>* wire, uint32_t value) {
    wire->push_back((uint8_t)value);
    wire->push_back((uint8_t)(value >> 8));
}

void IPut32(std::vector<uint8_t>* wire, uint32_t value) {
    IPut16(wire, value);
    IPut16(wire, value >> 16);
}

uint32_t IBits(float value) {
    // Copies the bit pattern rather than converting the number, so that floats can pass through
    // the integer writer: 0.5f becomes 0x3F000000. memcpy does this without breaking the aliasing
    // rules.
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Attacks with their damage and the energy they cost, skills with their
// parameters, regeneration and now and then a new maximum or a death.
std::vector<uint8_t> IWire() {
    std::vector<uint8_t> wire;
    // The fixed seed gives the same stream on each call, which keeps the two benchmarks
    // comparable.
    uint32_t random = 12345;
    for (uint32_t i = 0; i < MESSAGES; ++i) {
        // Wraps modulo 2^32, as unsigned arithmetic does. The lowest bits of such a generator
        // repeat after short periods, so the agent numbers below are taken from higher ones.
        random = random * 1664525 + 1013904223;
        // The first step gives 87628868, or 0x05391C44: bits 8 to 13 hold 28, for agent 128, and
        // bits 16 to 21 hold 57, for source 157. On other steps the two may be the same agent.
        const AgentId agent = FIRST_AGENT + (random >> 8) % AGENTS;
        const AgentId source = FIRST_AGENT + (random >> 16) % AGENTS;
        // Each case comes up 10,000 times; a round of ten takes 152 bytes, so the stream is
        // 1,520,000 bytes long.
        switch (i % 10) {
        case 0:
            IPut16(&wire, CHAR_MSG_AGENT_EVENT_FROM);
            IPut32(&wire, 4);
            IPut32(&wire, agent);
            IPut32(&wire, source);
            IPut32(&wire, 0);
            break;
        case 1:
            IPut16(&wire, CHAR_MSG_AGENT_EVENT);
            IPut32(&wire, 10);
            IPut32(&wire, agent);
            IPut32(&wire, random % 100);
            break;
        case 2:
            IPut16(&wire, CHAR_MSG_AGENT_VALUE_FROM);
            IPut32(&wire, 16);
            IPut32(&wire, agent);
            IPut32(&wire, source);
            IPut32(&wire, IBits(-0.05f));
            break;
        case 3:
            IPut16(&wire, CHAR_MSG_AGENT_VALUE);
            IPut32(&wire, 52);
            IPut32(&wire, agent);
            IPut32(&wire, IBits(-0.02f));
            break;
        case 4:
            IPut16(&wire, CHAR_MSG_AGENT_EVENT);
            IPut32(&wire, 24);
            IPut32(&wire, agent);
            IPut32(&wire, random % 7);
            break;
        case 5:
            IPut16(&wire, CHAR_MSG_AGENT_EVENT_FROM);
            IPut32(&wire, 22);
            IPut32(&wire, agent);
            IPut32(&wire, source);
            IPut32(&wire, random % 300);
            break;
        case 6:
            IPut16(&wire, CHAR_MSG_AGENT_VALUE);
            IPut32(&wire, 43);
            IPut32(&wire, agent);
            IPut32(&wire, IBits(0.01f));
            break;
        case 7:
            IPut16(&wire, CHAR_MSG_AGENT_VALUE);
            IPut32(&wire, 34);
            IPut32(&wire, agent);
            IPut32(&wire, IBits(0.5f));
            break;
        case 8:
            IPut16(&wire, CHAR_MSG_AGENT_EVENT);
            // In this case i ends in 8, so the test holds once in a hundred times: 100 messages
            // carry 41 and 9,900 carry 29.
            IPut32(&wire, i % 1000 == 8 ? 41 : 29);
            IPut32(&wire, agent);
            IPut32(&wire, 480);
            break;
        default:
            IPut16(&wire, CHAR_MSG_AGENT_POOL_B);
            IPut32(&wire, agent);
            IPut32(&wire, IBits(0.75f));
            IPut32(&wire, IBits(0.0f));
            break;
        }
    }
    return wire;
}

bool IIgnore(const void*, void*) {
    return true;
}

// Has to name each id that IWire writes, since the decode-only channel gets entries for these
// alone; a new message shape in the stream needs its id here.
const uint32_t kIds[] = {CHAR_MSG_AGENT_EVENT, CHAR_MSG_AGENT_EVENT_FROM, CHAR_MSG_AGENT_VALUE,
                         CHAR_MSG_AGENT_VALUE_FROM, CHAR_MSG_AGENT_POOL_B};

// The same descriptors under handlers that do nothing.
const MsgChannel* IDecodeOnlyChannel() {
    static const MsgChannel* const s_channel = [] {
        static const int s_key = 0;
        const MsgChannel* const game = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
        static std::vector<MsgRecvEntry> s_recv;
        for (const uint32_t id : kIds) {
            const MsgRecvEntry* const entry = MsgChannelGetRecv(game, id);
            s_recv.push_back({entry->desc, entry->count, IIgnore});
        }
        MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, nullptr, 0, s_recv.data(), (uint32_t)s_recv.size());
        return MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);
    }();
    return s_channel;
}

void IRun(benchmark::State& state, const MsgChannel* channel) {
    const CTestPropScope scope;
    // The views go unobserved, as in the program.
    IAvSetCallProc(nullptr, nullptr);
    IAvSetCallProcF(nullptr, nullptr);
    ICharCliMonsterClassGrow(ICharCliGetContext(), 1);
    CTestWorld& world = CTestWorld::Get();
    for (uint32_t i = 0; i < AGENTS; ++i) {
        world.CreateAgent(FIRST_AGENT + i, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + 1);
        // An 8 by 8 grid: i = 19 stands at 300, 200. No two agents share a spot, so an attack from
        // another agent has a direction to turn to.
        world.SetPosition(FIRST_AGENT + i, {{(float)(i % 8) * 100.0f, (float)(i / 8) * 100.0f}, 0, 0});
    }
    const std::vector<uint8_t> wire = IWire();
    const std::unique_ptr<MsgDecoder> decoder = std::make_unique<MsgDecoder>();
    for (auto _ : state) {
        MsgDecoderInit(decoder.get(), channel, nullptr);
        const MsgDecodeResult result = MsgDecoderFeed(decoder.get(), wire.data(), wire.size());
        if (result != MSG_DECODE_OK)
            state.SkipWithError("the messages did not decode");
        state.PauseTiming();
        // Taken in each pass, or the record would grow with the number of iterations.
        world.TakeCalls(); // the turns the world recorded
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MESSAGES);
    state.SetBytesProcessed((int64_t)(state.iterations() * wire.size()));
}

void BM_CharCliFightHandle(benchmark::State& state) {
    IRun(state, MsgChannelFind(MSG_PROTOCOL_GAME, nullptr));
}
BENCHMARK(BM_CharCliFightHandle)->Unit(benchmark::kMillisecond);

void BM_CharCliFightDecodeOnly(benchmark::State& state) {
    IRun(state, IDecodeOnlyChannel());
}
BENCHMARK(BM_CharCliFightDecodeOnly)->Unit(benchmark::kMillisecond);

} // namespace
