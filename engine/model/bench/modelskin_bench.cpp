// Processor skinning as the driver does it when the device cannot take the
// bones: 10,000 vertices (position, normal, one texture set, group word)
// converted to an ungrouped format through their groups' matrices, 64
// bones. Beside it, the bounds: a plain loop that puts the same positions
// and normals through the same 3 x 4 matrices, and a copy of the source's
// bytes (the memory bound). The counters give vertices and bones x vertices
// per second.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter='ModelSkin'
#include <benchmark/benchmark.h>

#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmath.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kVertices = 10000;
constexpr uint32_t kBones = 64;
constexpr uint32_t kSourceFvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
constexpr uint32_t kDestFvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);

struct SkinData {
    std::vector<uint8_t> source;
    std::vector<uint8_t> dest;
    std::vector<GrMatrix> bones;
    uint32_t stride;

    SkinData() {
        stride = GrFvfGetStride(kSourceFvf);
        source.resize((size_t)kVertices * stride);
        dest.resize((size_t)kVertices * GrFvfGetStride(kDestFvf));
        std::mt19937 random(64);
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        for (uint32_t vertex = 0; vertex < kVertices; ++vertex) {
            uint8_t* const p = source.data() + (size_t)vertex * stride;
            float values[3] = {coordinate(random), coordinate(random), coordinate(random)};
            memcpy(p, values, 12);
            const uint32_t group = vertex % kBones;
            memcpy(p + 12, &group, 4);
            const float normal[3] = {0.0f, 0.6f, 0.8f};
            memcpy(p + 16, normal, 12);
            const float uv[2] = {0.25f, 0.75f};
            memcpy(p + 28, uv, 8);
        }
        bones.resize(kBones);
        for (uint32_t bone = 0; bone < kBones; ++bone) {
            const float angle = 0.05f * (float)bone;
            const float r0[4] = {1.0f, angle, 0.0f, (float)bone};
            const float r1[4] = {-angle, 1.0f, 0.0f, 2.0f};
            const float r2[4] = {0.0f, 0.0f, 1.0f, -3.0f};
            GrMatrixFromRows(&bones[bone], r0, r1, r2);
        }
    }
};

SkinData& Data() {
    static SkinData data;
    return data;
}

void Count(benchmark::State& state) {
    state.counters["vertices/s"] =
        benchmark::Counter((double)kVertices * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bones x vertices/s"] = benchmark::Counter(
        (double)kVertices * kBones * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void ModelSkinProcessor(benchmark::State& state) {
    SkinData& data = Data();
    for (auto _ : state) {
        ConvertFvf(data.dest.data(), 0, kDestFvf, data.source.data(), kSourceFvf, kVertices,
                   data.bones.data(), true);
        benchmark::DoNotOptimize(data.dest.data());
        benchmark::ClobberMemory();
    }
    Count(state);
}
BENCHMARK(ModelSkinProcessor);

// The same arithmetic written plainly: point and normal through the group's
// rows, texture set copied.
void ModelSkinPlainLoop(benchmark::State& state) {
    SkinData& data = Data();
    const uint32_t destStride = GrFvfGetStride(kDestFvf);
    for (auto _ : state) {
        for (uint32_t vertex = 0; vertex < kVertices; ++vertex) {
            const uint8_t* const p = data.source.data() + (size_t)vertex * data.stride;
            float* const out = (float*)(data.dest.data() + (size_t)vertex * destStride);
            float in[3], normal[3];
            uint32_t group;
            memcpy(in, p, 12);
            memcpy(&group, p + 12, 4);
            memcpy(normal, p + 16, 12);
            const GrMatrix& m = data.bones[group & 0xFF];
            for (int row = 0; row < 3; ++row) {
                out[row] = m.m[row][0] * in[0] + m.m[row][1] * in[1] + m.m[row][2] * in[2] + m.m[row][3];
                out[3 + row] = m.m[row][0] * normal[0] + m.m[row][1] * normal[1] + m.m[row][2] * normal[2];
            }
            memcpy(out + 6, p + 28, 8);
        }
        benchmark::DoNotOptimize(data.dest.data());
        benchmark::ClobberMemory();
    }
    Count(state);
}
BENCHMARK(ModelSkinPlainLoop);

void ModelSkinCopyBytes(benchmark::State& state) {
    SkinData& data = Data();
    std::vector<uint8_t> copy(data.source.size());
    for (auto _ : state) {
        memcpy(copy.data(), data.source.data(), data.source.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    Count(state);
}
BENCHMARK(ModelSkinCopyBytes);

} // namespace
