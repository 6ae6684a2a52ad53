// The explored map's decoder on a 1024 x 1024 field, against the bound of
// clearing its words: a field of runs of 1 to 400 cells, and the worst
// case of single cells alternating.
#include <benchmark/benchmark.h>

#include "game/char/charcliint.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SIDE = 1024;
constexpr uint32_t WORDS = SIDE * SIDE / 32;

void IPutRun(std::vector<uint8_t>* block, uint32_t coded) {
    for (; coded >= 255; coded -= 255)
        block->push_back(255);
    block->push_back((uint8_t)coded);
}

// Each band's runs from the generator, the first starting unexplored.
template <class NextRun>
std::vector<uint8_t> ICode(NextRun nextRun) {
    std::vector<uint8_t> coded;
    for (uint32_t band = 0; band < SIDE / 16; ++band) {
        std::vector<uint8_t> block;
        for (uint32_t cells = 0, run = 0; cells < SIDE * 16; cells += run) {
            run = nextRun();
            // The first run is coded as it is, every later one less one.
            IPutRun(&block, cells ? run - 1 : run);
        }
        coded.push_back((uint8_t)block.size());
        coded.push_back((uint8_t)(block.size() >> 8));
        coded.insert(coded.end(), block.begin(), block.end());
    }
    return coded;
}

void IRunDecode(benchmark::State& state, const std::vector<uint8_t>& coded) {
    std::vector<uint32_t> words(WORDS);
    for (auto _ : state) {
        memset(words.data(), 0, words.size() * sizeof(uint32_t));
        ICharCliExploredDecode(coded.data(), (uint32_t)coded.size(), SIDE, SIDE, words.data());
        benchmark::DoNotOptimize(words.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)coded.size());
}

void BM_CharCliExploredDecode(benchmark::State& state) {
    uint32_t seed = 12345;
    IRunDecode(state, ICode([&seed] {
                   seed = seed * 1103515245u + 12345u;
                   return 1 + (seed >> 16) % 400;
               }));
}
BENCHMARK(BM_CharCliExploredDecode);

void BM_CharCliExploredDecodeSingleCells(benchmark::State& state) {
    IRunDecode(state, ICode([] { return 1u; }));
}
BENCHMARK(BM_CharCliExploredDecodeSingleCells);

// The bound: the decoder clears the words before it lays the runs.
void BM_CharCliExploredClear(benchmark::State& state) {
    std::vector<uint32_t> words(WORDS);
    for (auto _ : state) {
        memset(words.data(), 0, words.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(words.data());
    }
}
BENCHMARK(BM_CharCliExploredClear);

} // namespace
