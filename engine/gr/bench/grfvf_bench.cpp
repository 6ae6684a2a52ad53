// Converting 100,000 vertices between the commonest formats: the registered
// fast path against the generic road for the same triple.
#include <benchmark/benchmark.h>

#include "engine/gr/grfvfint.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr uint32_t VERTICES = 100000;
// Bounds the group words and sizes the matrix array, so every group a vertex names has a matrix.
constexpr uint32_t GROUPS = 32;

// One conversion to measure: the two format words, and whether positions go through the matrices.
struct Triple {
    uint32_t destFvf;
    uint32_t sourceFvf;
    bool transform;
};

// Skinned geoset into a vertex buffer, dropping the normal, and a world
// transform of an unskinned one.
const Triple kTriples[] = {
    {0x0105, 0x0107, true},
    {0x0101, 0x0105, false},
    {0x0105, 0x0105, true},
};

// Vertices of random floats with group words below GROUPS.
std::vector<uint8_t> MakeSource(uint32_t fvf) {
    const uint32_t stride = GrFvfGetStride(fvf);
    std::vector<uint8_t> source((size_t)stride * VERTICES);
    // Seeding from the format gives the fast and the generic run of one triple identical bytes.
    std::mt19937 random(fvf);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (uint32_t vertex = 0; vertex < VERTICES; ++vertex) {
        // Fills the whole vertex with floats first. The group word has to be written afterwards,
        // or random float bits would stand as a matrix index.
        for (uint32_t offset = 0; offset < stride; offset += 4)
            IGrFvfStoreFloat(source.data() + (size_t)vertex * stride + offset, value(random));
        // The word sits at byte 12, behind three floats, and cycles: vertex 33 gets group 1.
        if (fvf & GR_FVF_GROUP)
            IGrFvfStoreWord(source.data() + (size_t)vertex * stride + 12, vertex % GROUPS);
    }
    return source;
}

std::vector<GrMatrix> MakeMatrices() {
    std::vector<GrMatrix> matrices(GROUPS);
    for (uint32_t index = 0; index < GROUPS; ++index) {
        // 0.8 and 0.6 are a true cosine and sine pair, as 0.64 + 0.36 = 1, which the rotation flag
        // relies on. Each matrix has its own translation.
        const float c = 0.8f, s = 0.6f, t = (float)index;
        matrices[index] = {{{c, -s, 0, t}, {s, c, 0, -t}, {0, 0, 1, 0.5f}}, GR_MATRIX_ROTATION};
    }
    return matrices;
}

void Convert(benchmark::State& state, bool fast) {
    const Triple& triple = kTriples[state.range(0)];
    const std::vector<uint8_t> source = MakeSource(triple.sourceFvf);
    const std::vector<GrMatrix> matrices = MakeMatrices();
    std::vector<uint8_t> dest((size_t)GrFvfGetStride(triple.destFvf) * VERTICES);
    // Looked up for the generic run too, so a triple without a fast path is reported by both
    // instead of yielding one lone figure.
    const CFvfConverter* const converter =
        IGrFvfFindConverter(triple.destFvf, triple.sourceFvf, triple.transform);
    if (!converter) {
        state.SkipWithError("no fast path for the triple");
        return;
    }
    for (auto _ : state) {
        // The choice is fixed for a run and made once per 100,000 vertices, so it hardly shows in
        // the timing.
        if (fast)
            ConvertFvf(dest.data(), 0, triple.destFvf, source.data(), triple.sourceFvf, VERTICES,
                       matrices.data(), triple.transform);
        else
            IGrFvfConvertGeneric(dest.data(), triple.destFvf, source.data(), triple.sourceFvf, VERTICES,
                                 matrices.data(), triple.transform);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * VERTICES);
    char label[32];
    // The longest label takes 18 characters and its terminator, well inside the buffer.
    snprintf(label, sizeof(label), "0x%04X <- 0x%04X%s", triple.destFvf, triple.sourceFvf,
             triple.transform ? " T" : "");
    state.SetLabel(label);
}

void BM_FvfConvertFast(benchmark::State& state) {
    Convert(state, true);
}
void BM_FvfConvertGeneric(benchmark::State& state) {
    Convert(state, false);
}

// DenseRange includes both ends, so 0 to 2 has to match the three entries of kTriples.
BENCHMARK(BM_FvfConvertFast)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FvfConvertGeneric)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace
