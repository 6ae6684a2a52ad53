// A 32 x 32 cloth stepped with 10 relaxation passes a step, beside a plain
// loop doing the same integration and relaxation arithmetic over the same
// arrays with nothing else around it: the bound a step can approach.
#include <benchmark/benchmark.h>

#include "engine/gr/grbuild.h"
#include "engine/gr/grclothint.h"
#include "engine/gr/grcombinerint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grtexop.h"

#include "base/rtl/core/math.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Vertices along one side. Vertex numbers are stored in 16 bits, so EDGE * EDGE has to stay at or
// below 65,536, which allows at most 256 a side.
constexpr uint32_t EDGE = 32;
// Used by the real step, the plain loop and both item counts, so the two rates stay comparable
// only while they share it.
constexpr uint32_t ITERATIONS = 10;
constexpr Coord3f GRAVITY = {0, -9.8f, 0};

// Owns four handles, opened in the constructor and closed in the destructor. Each benchmark builds
// its own, so both start timing from the same settled cloth.
struct Scene {
    HGrCloth cloth = nullptr;
    HGrModel model = nullptr;
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;

    // Locked along its top row, joined along rows, columns and both
    // diagonals, hanging a while so that every pass has work to do.
    Scene() {
        std::vector<float> records;
        std::vector<uint16_t> indices, pairs;
        std::vector<float> lengths;
        for (uint32_t r = 0; r < EDGE; ++r) {
            for (uint32_t c = 0; c < EDGE; ++c) {
                // Five floats a vertex: the position, a quarter unit apart and going down in y by
                // row, then two zeros.
                records.insert(records.end(), {c * 0.25f, -(float)r * 0.25f, 0, 0, 0});
                const uint16_t a = (uint16_t)(r * EDGE + c);
                // Adds one pair and one length together, which keeps pairs exactly twice as long
                // as lengths.
                auto join = [&](uint32_t b, float length) {
                    pairs.insert(pairs.end(), {a, (uint16_t)b});
                    lengths.push_back(length);
                };
                if (c + 1 < EDGE)
                    join(a + 1, 0.25f);
                if (r + 1 < EDGE)
                    join(a + EDGE, 0.25f);
                // The last row and column start no cell. That leaves 992 joins along rows, 992
                // along columns and 2 * 31 * 31 = 1,922 diagonals, 3,906 in all.
                if (c + 1 < EDGE && r + 1 < EDGE) {
                    // The diagonal of a quarter-unit square: 0.25 * sqrt(2).
                    join(a + EDGE + 1, 0.35355339f);
                    // The other diagonal does not start at a, so join cannot add it.
                    pairs.insert(pairs.end(), {(uint16_t)(a + 1), (uint16_t)(a + EDGE)});
                    lengths.push_back(0.35355339f);
                    indices.insert(indices.end(),
                                   {a, (uint16_t)(a + EDGE), (uint16_t)(a + 1), (uint16_t)(a + 1),
                                    (uint16_t)(a + EDGE), (uint16_t)(a + EDGE + 1)});
                }
            }
        }
        const uint32_t transforms[1] = {0};
        cloth = GrClothCreate(1, EDGE * EDGE, records.data(), (uint32_t)indices.size(), indices.data(), EDGE,
                              nullptr, 1, nullptr, 1, transforms, 0);
        // The count is that of constraints, not of the indices in pairs.
        GrClothSetConstraints(cloth, 0, (uint32_t)lengths.size(), pairs.data(), lengths.data());
        const uint32_t white = 0xFFFFFFFFu;
        texture = GrBuildColorTexture(&white);
        const uint32_t op = GR_TEXOP_LOAD;
        material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 1);
        const HHandle geometry = (HHandle)cloth;
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        GrMatrix identity;
        GrMatrixIdentity(&identity);
        CIGrModel* const ptr = IGrModelFromHandle(model);
        // Every combined matrix gets a value before the first step is taken with the model.
        for (uint32_t k = 0; k < ptr->m_combiner.m_worldToCombined.Count(); ++k)
            IGrCombinerSetWorld(&ptr->m_combiner, k, identity);
        // Thirty steps of 1/30 make one simulated second.
        for (uint32_t step = 0; step < 30; ++step)
            Step();
    }
    ~Scene() {
        // The model was created from the cloth and the material, and the material from the
        // texture, so users are closed before what they use.
        HandleClose((HHandle)model);
        HandleClose((HHandle)cloth);
        HandleClose((HHandle)material);
        HandleClose((HHandle)texture);
    }
    void Step() { GrClothUpdate(cloth, 1.0f / 30, ITERATIONS, model, 0, &GRAVITY, 1); }
};

// Whole steps: integration, relaxation, locked vertices, bounds, normals.
void ClothStep(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.Step();
        benchmark::DoNotOptimize(IGrClothFromHandle(scene.cloth)->m_cps[0].m_positions.Data());
    }
    // One step counts 32 * 32 * 10 = 10,240 items, a vertex in one pass being an item. The cast
    // comes first so that the product is formed in 64 bits.
    state.SetItemsProcessed((int64_t)state.iterations() * EDGE * EDGE * ITERATIONS);
}
BENCHMARK(ClothStep);

// The integration and the relaxation passes alone, straight over the
// cloth's own arrays.
void ClothStepPlainLoop(benchmark::State& state) {
    Scene scene;
    IGrClothPoints& set = IGrClothFromHandle(scene.cloth)->m_cps[0];
    const uint32_t n = set.GetPositionCount();
    for (auto _ : state) {
        // Both pointers are fetched anew each time round, because the swap below exchanges the
        // arrays.
        Coord3f* next = set.m_positionsPrev.Data();
        const Coord3f* now = set.m_positions.Data();
        for (uint32_t i = 0; i < n; ++i) {
            // Verlet integration: the new place is twice the current one less the previous one,
            // plus gravity times the squared step, 1 / 900. The oldest positions are read and
            // overwritten in place, so no third array is needed.
            next[i] = {2.0f * now[i].x - next[i].x + GRAVITY.x * 0.0011111113f,
                       2.0f * now[i].y - next[i].y + GRAVITY.y * 0.0011111113f,
                       2.0f * now[i].z - next[i].z + GRAVITY.z * 0.0011111113f};
        }
        // Makes the new positions current and leaves the ones they came from as the previous set
        // for the next step.
        std::swap(set.m_positions, set.m_positionsPrev);
        Coord3f* const p = set.m_positions.Data();
        for (uint32_t pass = 0; pass < ITERATIONS; ++pass) {
            // Each constraint sees the ends already moved by earlier ones in the same pass, so
            // their order affects the result.
            for (const ClothConstraint& k : set.m_constraints) {
                Coord3f& p0 = p[k.index[0]];
                Coord3f& p1 = p[k.index[1]];
                const float dx = p1.x - p0.x, dy = p1.y - p0.y, dz = p1.z - p0.z;
                const float c = k.restLength;
                // Avoids a square root: q / 2c - c equals (d * d - c * c) / 2c, which is zero at
                // rest length and positive when stretched. With c = 0.25 and d = 0.3, q is 0.1525,
                // w is clamped to 1 and s is 0.0275, so each end moves 0.00825 towards the other.
                const float q = c * c + dx * dx + dy * dy + dz * dz;
                float inv = q;
                MathReciprocal(&inv);
                float h = 2.0f * c;
                MathReciprocal(&h);
                const float w = Min(inv * (2.0f * c), 1.0f);
                const float s = w * (q * h - c) * 0.5f;
                p0 = {p0.x + s * dx, p0.y + s * dy, p0.z + s * dz};
                p1 = {p1.x - s * dx, p1.y - s * dy, p1.z - s * dz};
            }
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * EDGE * EDGE * ITERATIONS);
}
BENCHMARK(ClothStepPlainLoop);

} // namespace
