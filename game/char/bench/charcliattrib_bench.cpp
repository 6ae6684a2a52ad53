// The attribute sets of a full map and the observer's recomputation: message
// 58 with 16 attributes for 500 agents, handled against decoded alone; and
// the team interest over 1,000 characters against one bare pass over them.
#include <benchmark/benchmark.h>

#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"

#include "net/msg/msg.h"
#include "net/msg/msgcodec.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <memory>
#include <vector>

namespace {

// Two pairs of benchmarks, each setting the client's work against a floor measured on the same
// data. The attribute pair decodes one stream through the game channel and through a channel with
// an empty handler, with the same agents made beforehand in both. The observer pair builds the
// same characters, then times either the client's state query or a plain walk of its character
// list. Setup stays outside the timed loops, and the property scope opens before any client state
// is touched.
constexpr uint32_t AGENTS = 500;
constexpr uint32_t ATTRIBUTES = 16;
constexpr uint32_t CHARACTERS = 1000;
constexpr uint32_t TEAMS = 8;

void IPut16(std::vector<uint8_t>* wire, uint32_t value) {
    wire->push_back((uint8_t)value);
    wire->push_back((uint8_t)(value >> 8));
}

void IPut32(std::vector<uint8_t>* wire, uint32_t value) {
    IPut16(wire, value);
    IPut16(wire, value >> 16);
}

// One message 58 for each agent: attributes 10 to 25, ranks 0 to 12.
std::vector<uint8_t> IWire() {
    std::vector<uint8_t> wire;
    for (AgentId agent = 1; agent <= AGENTS; ++agent) {
        IPut16(&wire, CHAR_MSG_ATTRIB_ALL);
        IPut32(&wire, agent);
        // The count covers three blocks of 16 laid end to end, not interleaved: 48 values, which
        // makes a message 200 bytes and the stream 100,000.
        IPut16(&wire, 3 * ATTRIBUTES);
        for (uint32_t k = 0; k < ATTRIBUTES; ++k)
            IPut32(&wire, 10 + k);
        for (uint32_t k = 0; k < ATTRIBUTES; ++k)
            IPut32(&wire, (agent + k) % 13);
        // The third block is the second plus one: for agent 12 the ranks begin 12, 0, 1 and these
        // values 13, 1, 2.
        for (uint32_t k = 0; k < ATTRIBUTES; ++k)
            IPut32(&wire, (agent + k) % 13 + 1);
    }
    return wire;
}

// The agents as the server made them: states and professions.
void IMakeAgents() {
    for (AgentId agent = 1; agent <= AGENTS; ++agent) {
        ICharCliAttribApplyCreate(agent, 100, 100);
        // The two professions never coincide, as their offsets differ by 3 modulo 10: agent 7 gets
        // 8 and 1.
        ICharCliProfessionApplySet(agent, 1 + agent % 10, 1 + (agent + 3) % 10, 0);
    }
}

bool IIgnore(const void*, void*) {
    return true;
}

const MsgChannel* IDecodeOnlyChannel() {
    static const MsgChannel* const s_channel = [] {
        static const int s_key = 0;
        const MsgChannel* const game = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
        const MsgRecvEntry* const entry = MsgChannelGetRecv(game, CHAR_MSG_ATTRIB_ALL);
        // Filled once, on first use, from the game channel's entry, so that channel must already
        // receive this message.
        static const MsgRecvEntry s_recv[] = {{entry->desc, entry->count, IIgnore}};
        MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, nullptr, 0, s_recv, 1);
        return MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);
    }();
    return s_channel;
}

void IRunAll(benchmark::State& state, const MsgChannel* channel) {
    const CTestPropScope scope;
    IMakeAgents();
    const std::vector<uint8_t> wire = IWire();
    const std::unique_ptr<MsgDecoder> decoder = std::make_unique<MsgDecoder>();
    for (auto _ : state) {
        MsgDecoderInit(decoder.get(), channel, nullptr);
        if (MsgDecoderFeed(decoder.get(), wire.data(), wire.size()) != MSG_DECODE_OK)
            state.SkipWithError("the messages did not decode");
    }
    state.SetItemsProcessed((int64_t)state.iterations() * AGENTS);
}

void BM_CharCliAttribAll(benchmark::State& state) {
    IRunAll(state, MsgChannelFind(MSG_PROTOCOL_GAME, nullptr));
}
BENCHMARK(BM_CharCliAttribAll);

void BM_CharCliAttribAllDecodeOnly(benchmark::State& state) {
    IRunAll(state, IDecodeOnlyChannel());
}
BENCHMARK(BM_CharCliAttribAllDecodeOnly);

// 1,000 player characters in eight teams around the origin, each named by
// its player record; the first is the focus.
void IMakeCharacters() {
    CharCliContext* const context = ICharCliGetContext();
    for (uint32_t i = 0; i < CHARACTERS; ++i) {
        const AgentId agent = 1 + i;
        const PlayerId player = 1 + i;
        // The record names its agent before the agent is created, and the returned pointer is used
        // at once rather than kept across the next grow.
        ICharCliPlayerGrow(context, player)->agent = agent;
        CTestWorld::Get().CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + player,
                                      1 + i % TEAMS);
        // Rows of 50, from the origin towards positive x and y: i = 73 lands at 1380, 150. The row
        // needs the integer division before the cast.
        CTestWorld::Get().SetPosition(agent, {{(float)(i % 50) * 60.0f, (float)(i / 50) * 150.0f}, 0, 0});
    }
    // Comes after the loop, so that agent 1 exists by then.
    ICharCliObserverApplyAgent(1, false);
}

void BM_CharCliObserverRecompute(benchmark::State& state) {
    const CTestPropScope scope;
    IMakeCharacters();
    for (auto _ : state)
        benchmark::DoNotOptimize(CharCliObserverGetState());
    state.SetItemsProcessed((int64_t)state.iterations() * CHARACTERS);
}
BENCHMARK(BM_CharCliObserverRecompute);

// What any recomputation must read: each character's team and position.
void BM_CharCliObserverOnePass(benchmark::State& state) {
    const CTestPropScope scope;
    IMakeCharacters();
    const CharCliContext* const context = ICharCliGetContext();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const CCharCliChar* object = context->chars.Head(); object;
             object = context->chars.Next(object)) {
            AgentPlanePoint point;
            AgentGetPositionPlane(&point, object->m_agent);
            // Both reads feed the sum, and the sum goes to DoNotOptimize, so the compiler can't
            // drop the pass as unused.
            sum += point.x * (float)AgentGetTeamToken(object->m_agent);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * CHARACTERS);
}
BENCHMARK(BM_CharCliObserverOnePass);

} // namespace
