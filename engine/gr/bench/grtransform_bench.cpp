// The matrix work a frame does per placed object: a product, an inverse, and
// the bracket a drawing client puts around each object on the world stack.
#include <benchmark/benchmark.h>

#include "engine/gr/grtransform.h"

namespace {

GrMatrix MakeMatrix(float angle) {
    const float c = 0.8f * angle, s = 0.6f;
    const float row0[4] = {c, -s, 0.1f, 12.5f}, row1[4] = {s, c, -0.2f, -3.25f},
                row2[4] = {0.3f, 0.2f, 1.1f, 7};
    GrMatrix m;
    GrMatrixFromRows(&m, row0, row1, row2);
    return m;
}

void MatrixMultiply(benchmark::State& state) {
    GrMatrix a = MakeMatrix(1.0f);
    const GrMatrix b = MakeMatrix(0.5f);
    for (auto _ : state) {
        GrMatrixMultiply(&a, a, b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(MatrixMultiply);

void MatrixInvert(benchmark::State& state) {
    const GrMatrix source = MakeMatrix(1.0f);
    for (auto _ : state) {
        GrMatrix m = source;
        GrMatrixInvert(&m);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(MatrixInvert);

// Push, translate (copy on write), rotate, read, pop.
void WorldBracket(benchmark::State& state) {
    const float offset[3] = {1, 2, 3}, axis[3] = {0, 0, 1};
    for (auto _ : state) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
        GrTransformRotate(GR_TRANSFORM_WORLD, 0.5f, axis);
        benchmark::DoNotOptimize(GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[0][3]);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}
BENCHMARK(WorldBracket);

} // namespace
