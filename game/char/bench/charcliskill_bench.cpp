// The skill bars' busiest traffic: a second of a full party's fight, 8
// agents with 8 hot keys each, every agent gaining adrenaline and every key
// starting and ending a recharge; handled against decoded alone.
#include <benchmark/benchmark.h>

#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"

#include "game/const/constskill.h"

#include "base/rtl/core/memprim.h"
#include "net/msg/msg.h"
#include "net/msg/msgcodec.h"
#include "tests/support/testprop.h"

#include <memory>
#include <vector>

namespace {

// Encodes one fixed byte stream and times a decoder that takes it whole in each iteration, once on
// the game's own channel and once on a channel whose handlers do nothing, so that the difference
// is what the real handlers cost. IRun serves both benchmarks and sets up the bars before anything
// is fed. The agents and skills in the stream have to match those of IMakeBars.
constexpr uint32_t AGENTS = 8;
constexpr uint32_t HOTKEYS = CHAR_SKILL_HOTKEYS;
// The decode-only channel registers just these ids, so a message added to IWire needs its id here
// too.
constexpr uint32_t kIds[] = {CHAR_MSG_ADRENALINE_GAIN, CHAR_MSG_RECHARGE_START, CHAR_MSG_RECHARGE_END};

void IPut16(std::vector<uint8_t>* wire, uint32_t value) {
    wire->push_back((uint8_t)value);
    wire->push_back((uint8_t)(value >> 8));
}

void IPut32(std::vector<uint8_t>* wire, uint32_t value) {
    // IPut16 keeps only the low 16 bits, so 0x00010002 goes out as 02 00 01 00.
    IPut16(wire, value);
    IPut16(wire, value >> 16);
}

// Skills 1 to 8 on every bar.
std::vector<uint8_t> IWire() {
    std::vector<uint8_t> wire;
    for (AgentId agent = 1; agent <= AGENTS; ++agent) {
        IPut16(&wire, CHAR_MSG_ADRENALINE_GAIN);
        IPut32(&wire, agent);
        IPut32(&wire, 1);
        for (uint32_t k = 0; k < HOTKEYS; ++k) {
            for (const uint32_t id : {CHAR_MSG_RECHARGE_START, CHAR_MSG_RECHARGE_END}) {
                IPut16(&wire, id);
                IPut32(&wire, agent);
                IPut16(&wire, 1 + k);
                IPut32(&wire, 0);
                // Only the start has this last field: 16 bytes against the end's 12, which makes
                // 10 + 8 * 28 = 234 bytes an agent.
                if (id == CHAR_MSG_RECHARGE_START)
                    IPut32(&wire, 4);
            }
        }
    }
    return wire;
}

void IMakeBars() {
    uint32_t skills[HOTKEYS];
    uint32_t copies[HOTKEYS] = {};
    for (uint32_t k = 0; k < HOTKEYS; ++k)
        skills[k] = 1 + k;
    for (AgentId agent = 1; agent <= AGENTS; ++agent)
        ICharCliSkillApplyBar(agent, HOTKEYS, skills, copies, true);
}

bool IIgnore(const void*, void*) {
    return true;
}

const MsgChannel* IDecodeOnlyChannel() {
    // The initializer runs once however often the benchmark function is called, so the channel is
    // registered once. The address of s_key, not its value, tells it from the game's channel under
    // the null key.
    static const MsgChannel* const s_channel = [] {
        static const int s_key = 0;
        const MsgChannel* const game = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
        static MsgRecvEntry s_recv[arrsize(kIds)];
        for (uint32_t i = 0; i < arrsize(kIds); ++i) {
            const MsgRecvEntry* const entry = MsgChannelGetRecv(game, kIds[i]);
            s_recv[i] = {entry->desc, entry->count, IIgnore};
        }
        MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, nullptr, 0, s_recv, arrsize(s_recv));
        return MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);
    }();
    return s_channel;
}

void IRun(benchmark::State& state, const MsgChannel* channel) {
    const CTestPropScope scope;
    IMakeBars();
    const std::vector<uint8_t> wire = IWire();
    const std::unique_ptr<MsgDecoder> decoder = std::make_unique<MsgDecoder>();
    for (auto _ : state) {
        MsgDecoderInit(decoder.get(), channel, nullptr);
        if (MsgDecoderFeed(decoder.get(), wire.data(), wire.size()) != MSG_DECODE_OK)
            state.SkipWithError("the messages did not decode");
    }
    // Items are messages: 8 * (1 + 2 * 8) = 136 an iteration.
    state.SetItemsProcessed((int64_t)state.iterations() * AGENTS * (1 + 2 * HOTKEYS));
}

void BM_CharCliSkillSecond(benchmark::State& state) {
    IRun(state, MsgChannelFind(MSG_PROTOCOL_GAME, nullptr));
}
BENCHMARK(BM_CharCliSkillSecond);

void BM_CharCliSkillSecondDecodeOnly(benchmark::State& state) {
    IRun(state, IDecodeOnlyChannel());
}
BENCHMARK(BM_CharCliSkillSecondDecodeOnly);

} // namespace
