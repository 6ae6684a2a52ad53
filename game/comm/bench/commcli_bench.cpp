// Coded chat lines with two player ids posted per second (checked, the ids
// replaced by the players' names, broadcast), against encoding the same
// lines alone. The interface releases the temporary texts once per step; the
// benchmark does so every STEP_LINES lines.
#include <benchmark/benchmark.h>

#include "game/comm/commcli.h"

#include "engine/text/text.h"

#include <string>
#include <vector>

namespace {

// The item count is set from this, so the reported rates are lines per second and not loop passes
// per second.
constexpr uint32_t LINES = 10000;
constexpr uint32_t STEP_LINES = 100;
// Must stay within 26 * 26 = 676, or the letter pairs of the names leave the alphabet: id 63 gives
// 'L' (63 % 26 = 11) and 'c' (63 / 26 = 2).
constexpr uint32_t PLAYERS = 64;
constexpr uint32_t LINE_TEXT_ID = 1103;

std::vector<std::u16string>& INames() {
    static std::vector<std::u16string> s_names;
    return s_names;
}

const char16_t* INamePlayer(PlayerId playerId) {
    // The pointer leads into the table itself, so the table must not grow while a caller still
    // holds a name.
    return playerId < INames().size() ? INames()[playerId].c_str() : nullptr;
}

void ISetUpNames() {
    // Both benchmarks call this and may be entered repeatedly, but the names are built only once.
    if (!INames().empty())
        return;
    for (uint32_t i = 0; i < PLAYERS; ++i) {
        const std::u16string name = u"Player " + std::u16string(1, (char16_t)(u'A' + i % 26)) +
                                    std::u16string(1, (char16_t)(u'a' + i / 26));
        // The string copies the temporary coded text, which is why the release right after it does
        // no harm.
        INames().push_back(TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, name.c_str(), 0));
        TextReleaseTempBuffers();
    }
    CommCliRegisterPlayerNames(INamePlayer);
}

const char16_t* IEncodeLine(uint32_t i) {
    return TextEncodeParams(LINE_TEXT_ID, TEXT_PARAM_PLAYER1, i % PLAYERS, TEXT_PARAM_PLAYER2,
                            (i * 7 + 3) % PLAYERS, 0);
}

void BM_PostCodedLines(benchmark::State& state) {
    ISetUpNames();
    for (auto _ : state) {
        for (uint32_t i = 0; i < LINES; ++i) {
            CommCliPostCoded(3, IEncodeLine(i));
            if (i % STEP_LINES == STEP_LINES - 1)
                TextReleaseTempBuffers();
        }
        TextReleaseTempBuffers();
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_PostCodedLines)->Unit(benchmark::kMillisecond);

void BM_EncodeLinesAlone(benchmark::State& state) {
    ISetUpNames();
    for (auto _ : state) {
        for (uint32_t i = 0; i < LINES; ++i) {
            // Keeps the compiler from dropping a result that nothing reads.
            benchmark::DoNotOptimize(IEncodeLine(i));
            if (i % STEP_LINES == STEP_LINES - 1)
                TextReleaseTempBuffers();
        }
        TextReleaseTempBuffers();
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_EncodeLinesAlone)->Unit(benchmark::kMillisecond);

} // namespace
