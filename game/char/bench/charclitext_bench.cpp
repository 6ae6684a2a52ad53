// A busy second of chat: 10,000 coded lines, each a piece (92) and the
// message that shows it (93), naming two players; handled (checked, names
// substituted, the speaker's text added, broadcast) against decoded alone.
#include <benchmark/benchmark.h>

#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/chardata.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"
#include "net/msg/msgcodec.h"
#include "tests/support/testprop.h"

#include <memory>
#include <vector>

namespace {

// Times the decoding of a prebuilt stream of chat lines on two channels, the game's own and one
// that takes the same message layouts but ignores their contents. IRun first fills the two player
// records that the lines refer to, then encodes the stream, and feeds all of it in each iteration.
// Coded texts come from temporary buffers, so whatever must last is copied before those are
// released.
constexpr uint32_t LINES = 10000;
constexpr uint32_t kIds[] = {CHAR_MSG_TEXT_PIECE, CHAR_MSG_PLAYER_LINE};

void IPut16(std::vector<uint8_t>* wire, uint32_t value) {
    wire->push_back((uint8_t)value);
    wire->push_back((uint8_t)(value >> 8));
}

// Each line names players 1 and 2 and is spoken by one of them.
std::vector<uint8_t> IWire() {
    const char16_t* const coded = TextEncodeParams(1103, TEXT_PARAM_PLAYER1, 1, TEXT_PARAM_PLAYER2, 2, 0);
    const uint32_t length = StrLen(coded);
    std::vector<uint8_t> wire;
    for (uint32_t line = 0; line < LINES; ++line) {
        IPut16(&wire, CHAR_MSG_TEXT_PIECE);
        // The character count goes before the text and leaves out the terminator, which is not
        // sent. A line takes 2 + 2 + 2 * length bytes for the piece and 5 for the message that
        // shows it.
        IPut16(&wire, length);
        for (uint32_t i = 0; i < length; ++i)
            IPut16(&wire, coded[i]);
        IPut16(&wire, CHAR_MSG_PLAYER_LINE);
        // Even lines are spoken by player 1, odd ones by player 2.
        IPut16(&wire, 1 + line % 2);
        wire.push_back(1);
    }
    // Only now, since every line reads the coded text again.
    TextReleaseTempBuffers();
    return wire;
}

char16_t* IDup(const char16_t text[]) {
    // The terminator is copied too: the 10 characters of "Mira Quell" take 22 bytes.
    return static_cast<char16_t*>(MemDup(text, (StrLen(text) + 1) * sizeof(char16_t), 0, __FILE__, __LINE__));
}

void IMakePlayers() {
    CharCliContext* const context = ICharCliGetContext();
    static const char16_t* const kNames[] = {u"Ansel Brook", u"Mira Quell"};
    for (PlayerId id = 1; id <= 2; ++id) {
        CharCliPlayer* const player = ICharCliPlayerGrow(context, id);
        player->name = IDup(kNames[id - 1]);
        // The encoded name is temporary and is released below, so the record gets a copy.
        player->codedName = IDup(TextEncodeParams(2729, TEXT_PARAM_LITERAL1, kNames[id - 1], 0));
        // Player 1 gets sex 0 and player 2 sex 1, so the alternating speakers use both of the
        // texts that can end a line.
        player->data.appearance = CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, id - 1);
    }
    TextReleaseTempBuffers();
}

bool IIgnore(const void*, void*) {
    return true;
}

const MsgChannel* IDecodeOnlyChannel() {
    static const MsgChannel* const s_channel = [] {
        static const int s_key = 0;
        const MsgChannel* const game = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
        static MsgRecvEntry s_recv[arrsize(kIds)];
        for (uint32_t i = 0; i < arrsize(kIds); ++i) {
            const MsgRecvEntry* const entry = MsgChannelGetRecv(game, kIds[i]);
            // The game's own field description is reused, so both runs decode the same layout and
            // differ only in the handler.
            s_recv[i] = {entry->desc, entry->count, IIgnore};
        }
        MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, nullptr, 0, s_recv, arrsize(s_recv));
        return MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);
    }();
    return s_channel;
}

// The temporary texts go back once a second here; the program gives them
// back every frame.
void IRun(benchmark::State& state, const MsgChannel* channel) {
    const CTestPropScope scope;
    IMakePlayers();
    const std::vector<uint8_t> wire = IWire();
    const std::unique_ptr<MsgDecoder> decoder = std::make_unique<MsgDecoder>();
    for (auto _ : state) {
        MsgDecoderInit(decoder.get(), channel, nullptr);
        if (MsgDecoderFeed(decoder.get(), wire.data(), wire.size()) != MSG_DECODE_OK)
            state.SkipWithError("the messages did not decode");
        TextReleaseTempBuffers();
    }
    // Each shown line has to use up its piece. Text left here would mean that pieces piled up and
    // the handled run did not measure whole lines. The decode-only run stores no pieces, so it
    // passes as well.
    if (ICharCliGetContext()->textBuffer.Count())
        state.SkipWithError("a line was left unshown");
    // An item is a chat line, not a message: 10,000 an iteration for 20,000 messages.
    state.SetItemsProcessed((int64_t)state.iterations() * LINES);
}

void BM_CharCliChatSecond(benchmark::State& state) {
    IRun(state, MsgChannelFind(MSG_PROTOCOL_GAME, nullptr));
}
BENCHMARK(BM_CharCliChatSecond)->Unit(benchmark::kMillisecond);

void BM_CharCliChatSecondDecodeOnly(benchmark::State& state) {
    IRun(state, IDecodeOnlyChannel());
}
BENCHMARK(BM_CharCliChatSecondDecodeOnly)->Unit(benchmark::kMillisecond);

} // namespace
