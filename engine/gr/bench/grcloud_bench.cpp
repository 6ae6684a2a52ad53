// Particle clouds: 100,000 particles stepped and written as camera-facing
// quads each iteration (eight clouds of 12,500, a cloud keeping at most
// 16,384), beside a plain loop doing the same arithmetic per particle over
// one array of the same records: the bound the cloud's bookkeeping is held
// against.

#include <benchmark/benchmark.h>

#include "engine/gr/grcloudint.h"

#include "base/rtl/core/math.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t CLOUDS = 8;
// Four vertices a particle make 50,000 a cloud, which 16-bit indices can still number.
constexpr uint32_t PER_CLOUD = 12500;
constexpr uint32_t PARTICLES = CLOUDS * PER_CLOUD;
constexpr float STEP = 1.0f / 60;

// Places particles on a grid 100 wide, 100 high and as deep as needed: particle 12,345 lands at
// (45, 23, 1). Both benchmarks seed from here, so they move the same set. Fields not named, the
// age among them, start at zero.
GrCloudParticle Seeded(uint32_t i) {
    GrCloudParticle particle = {};
    particle.position[0] = (float)(i % 100);
    particle.position[1] = (float)(i / 100 % 100);
    particle.position[2] = (float)(i / 10000);
    particle.velocity[0] = 1;
    particle.velocity[1] = 2;
    particle.acceleration[1] = -9.8f;
    particle.inverseMass = 1;
    particle.lifetime = 1e30f; // none dies while the benchmark runs
    particle.rotation = i & 15;
    return particle;
}

void BM_CloudUpdateAndWrite(benchmark::State& state) {
    const float zero[3] = {0, 0, 0};
    const float lifetime[2] = {1e30f, 1e30f};
    const float accel[3] = {0, -9.8f, 0};
    std::vector<HGrCloud> clouds;
    for (uint32_t c = 0; c < CLOUDS; ++c) {
        // The acceleration and the 0.1 match the plain loop's -9.8 and its k; change them
        // together.
        const HGrCloud cloud =
            GrCloudCreate(0, 1, zero, accel, 0.1f, lifetime, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
        CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
        // Filled directly, so the count is exact from the first iteration. The offset c *
        // PER_CLOUD gives the eight clouds together the same particles as the plain loop's single
        // array.
        for (uint32_t i = 0; i < PER_CLOUD; ++i)
            ptr->m_particleArray.Add(Seeded(c * PER_CLOUD + i));
        clouds.push_back(cloud);
    }
    // Room for one cloud only; every cloud writes over the output of the one before it.
    std::vector<CloudVertex> vertices(4 * PER_CLOUD);
    std::vector<uint16_t> indices(6 * PER_CLOUD);
    GrMatrix world, view;
    GrMatrixIdentity(&world);
    GrMatrixIdentity(&view);
    for (auto _ : state) {
        for (const HGrCloud cloud : clouds) {
            // The update runs first, so that the quads written next show this step's positions.
            GrCloudUpdate(cloud, STEP, zero, 0, nullptr);
            uint32_t flag;
            IGrCloudFromHandle(cloud)->OutputVertices(4 * PER_CLOUD, vertices.data(), CloudVertex::Fvf,
                                                      6 * PER_CLOUD, indices.data(), &world, view, &flag, 0);
        }
        // With the clobber below, this makes the compiler treat the written vertices as read, so
        // the stores cannot be dropped.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
    for (const HGrCloud cloud : clouds)
        HandleClose((HHandle)cloud);
}
BENCHMARK(BM_CloudUpdateAndWrite)->Unit(benchmark::kMillisecond);

// The same steps by hand: motion with drag, the box, the ramp lookup and
// four camera-facing corners with six indices per particle.
void BM_PlainLoopBound(benchmark::State& state) {
    std::vector<GrCloudParticle> particles(PARTICLES);
    for (uint32_t i = 0; i < PARTICLES; ++i)
        particles[i] = Seeded(i);
    std::vector<CloudVertex> vertices(4 * PARTICLES);
    std::vector<uint16_t> indices(6 * PARTICLES);
    const uint32_t colors[1] = {0xFFFFFFFFu};
    const float k = 0.1f;
    // Corners run round the quad in the same order as UV, so one index serves both tables.
    const float corners[4][3] = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}};
    static constexpr float UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    GrMatrix world;
    GrMatrixIdentity(&world);
    float size = 1;
    // Hides the identity matrix and the unit size from the optimizer, which could otherwise fold
    // the transform and scaling away.
    benchmark::DoNotOptimize(world);
    benchmark::DoNotOptimize(size);
    for (auto _ : state) {
        // The box starts inside out, so the first particle sets both ends; it is rebuilt on every
        // iteration.
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (GrCloudParticle& p : particles) {
            p.age += STEP;
            for (uint32_t axis = 0; axis < 3; ++axis) {
                // Drag opposes the velocity, and the position moves by the mean of the old and new
                // velocity, so it has to be advanced before the velocity changes. For y at first:
                // dv = (-9.8 - 0.2) / 60 = -0.1667, the position gains (2 - 0.0833) / 60 = 0.0319
                // and the velocity becomes 1.8333.
                const float dv = (p.acceleration[axis] - p.velocity[axis] * k) * STEP;
                p.position[axis] += (p.velocity[axis] + dv / 2) * STEP;
                p.velocity[axis] += dv;
                lo[axis] = Min(lo[axis], p.position[axis]);
                hi[axis] = Max(hi[axis], p.position[axis]);
            }
        }
        for (uint32_t i = 0; i < PARTICLES; ++i) {
            const GrCloudParticle& p = particles[i];
            // The product is zero for any finite age, so the index stays within the one-entry
            // table while the conversion and rounding are still paid for.
            const uint32_t color = colors[(uint32_t)std::nearbyint((double)p.age * 0)];
            float centre[3];
            for (uint32_t row = 0; row < 3; ++row)
                centre[row] = world.m[row][0] * p.position[0] + world.m[row][1] * p.position[1] +
                              world.m[row][2] * p.position[2] + world.m[row][3];
            CloudVertex* const v = &vertices[4 * i];
            // Corner offsets are added after the world transform, so the quads stay parallel to
            // the xy plane whatever the matrix holds.
            for (uint32_t c = 0; c < 4; ++c) {
                v[c].x = centre[0] + corners[c][0] * size;
                v[c].y = centre[1] + corners[c][1] * size;
                v[c].z = centre[2] + corners[c][2] * size;
                v[c].color = color;
                v[c].u = UV[c][0];
                v[c].v = UV[c][1];
            }
            const uint16_t b = (uint16_t)(4 * i);
            uint16_t* const out = &indices[6 * i];
            // Two triangles, 0 1 3 and 3 1 2, sharing the edge between corners 1 and 3.
            out[0] = b;
            out[1] = (uint16_t)(b + 1);
            out[2] = (uint16_t)(b + 3);
            out[3] = (uint16_t)(b + 3);
            out[4] = (uint16_t)(b + 1);
            out[5] = (uint16_t)(b + 2);
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}
BENCHMARK(BM_PlainLoopBound)->Unit(benchmark::kMillisecond);

} // namespace
