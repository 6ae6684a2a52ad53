// Server messages handled by the character client per second, against
// decoding the same bytes alone (the bound the handlers work under).
#include <benchmark/benchmark.h>

#include "game/char/charclimsg.h"

#include "net/msg/msg.h"
#include "net/msg/msgcodec.h"
#include "tests/support/testprop.h"

#include <memory>
#include <vector>

namespace {

// Both benchmarks feed one prebuilt byte stream through a message decoder and differ in the
// channel that supplies the handlers: the registered game channel, or a second one with the same
// descriptors and an empty handler. The stream is built before the timed loop, and the decoder is
// initialised again for each pass, so decoding starts afresh while the client's own state carries
// over. The gap between the two rates is the cost of the handlers.
constexpr uint32_t MESSAGES = 1024;

void IPut16(std::vector<uint8_t>* wire, uint32_t value) {
    wire->push_back((uint8_t)value);
    wire->push_back((uint8_t)(value >> 8));
}

void IPut32(std::vector<uint8_t>* wire, uint32_t value) {
    // IPut16 keeps the low 16 bits, so the unshifted value gives the low half: 0x11223344 goes out
    // as 44 33 22 11.
    IPut16(wire, value);
    IPut16(wire, value >> 16);
}

// A mix of the module's messages: values, a name, done bits.
std::vector<uint8_t> IWire() {
    std::vector<uint8_t> wire;
    for (uint32_t i = 0; i < MESSAGES; ++i) {
        switch (i % 4) {
        case 0:
            IPut16(&wire, CHAR_MSG_CLIENT_FLAGS);
            IPut32(&wire, i);
            break;
        case 1:
            IPut16(&wire, CHAR_MSG_REPORTED_VALUE_A);
            IPut32(&wire, i);
            break;
        case 2:
            IPut16(&wire, CHAR_MSG_CONTROLLED_NAME);
            // The count goes before the elements and must match the loop below, or the decoder
            // would take bytes of the next message for elements.
            IPut16(&wire, 12);
            for (uint32_t k = 0; k < 12; ++k)
                IPut16(&wire, 'a' + (i + k) % 26);
            break;
        default:
            IPut16(&wire, CHAR_MSG_QUEST_DONE_BITS);
            IPut16(&wire, 8);
            for (uint32_t k = 0; k < 8; ++k)
                IPut32(&wire, i * 2654435761u + k);
            break;
        }
    }
    return wire;
}

bool IIgnore(const void*, void*) {
    return true;
}

// The same descriptors under handlers that do nothing.
const MsgChannel* IDecodeOnlyChannel() {
    static const MsgChannel* const s_channel = [] {
        static const int s_key = 0;
        const MsgChannel* const game = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
        static std::vector<MsgRecvEntry> s_recv;
        for (const uint32_t id : {CHAR_MSG_CLIENT_FLAGS, CHAR_MSG_REPORTED_VALUE_A, CHAR_MSG_CONTROLLED_NAME,
                                  CHAR_MSG_QUEST_DONE_BITS}) {
            const MsgRecvEntry* const entry = MsgChannelGetRecv(game, id);
            s_recv.push_back({entry->desc, entry->count, IIgnore});
        }
        // Registered after the loop, because push_back may move the entries; the vector and the
        // key are static, so the addresses passed here stay valid.
        MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, nullptr, 0, s_recv.data(), (uint32_t)s_recv.size());
        return MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);
    }();
    return s_channel;
}

void IRun(benchmark::State& state, const MsgChannel* channel) {
    const CTestPropScope scope;
    // 256 messages of each kind, at 6, 6, 28 and 36 bytes, make 19,456 bytes a pass.
    const std::vector<uint8_t> wire = IWire();
    const std::unique_ptr<MsgDecoder> decoder = std::make_unique<MsgDecoder>();
    for (auto _ : state) {
        MsgDecoderInit(decoder.get(), channel, nullptr);
        const MsgDecodeResult result = MsgDecoderFeed(decoder.get(), wire.data(), wire.size());
        if (result != MSG_DECODE_OK)
            state.SkipWithError("the messages did not decode");
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MESSAGES);
    state.SetBytesProcessed((int64_t)(state.iterations() * wire.size()));
}

void BM_CharCliHandle(benchmark::State& state) {
    IRun(state, MsgChannelFind(MSG_PROTOCOL_GAME, nullptr));
}
BENCHMARK(BM_CharCliHandle);

void BM_CharCliDecodeOnly(benchmark::State& state) {
    IRun(state, IDecodeOnlyChannel());
}
BENCHMARK(BM_CharCliDecodeOnly);

} // namespace
