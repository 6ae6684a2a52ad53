// Lightning bolts and streak drops stepped and written a frame at a time,
// each beside a plain loop that does the same arithmetic over the same
// records with nothing else around it: the bound the objects can approach.
#include <benchmark/benchmark.h>

#include "engine/gr/grlightningint.h"
#include "engine/gr/grstreakint.h"

#include "base/rtl/core/math.h"
#include "base/rtl/random.h"

#include <cmath>
#include <vector>

namespace {

// Each bolt takes 18 vertices, so 2,000 need 36,000, still within 16-bit indices.
constexpr uint32_t BOLTS = 2000;
// Inner points of a bolt. With both ends added they divide it into SEGMENTS + 1 = 9 pieces.
constexpr uint32_t SEGMENTS = 8;
constexpr float FRAME = 1.0f / 60.0f;

// A system holding BOLTS live bolts that no longer fire.
HGrLightning MakeLightning(float reseedRate) {
    // A fixed seed makes runs start from the same random sequence.
    RandomRandSeed(1);
    // Far longer than the time simulated here, so no bolt expires and the count holds steady.
    const float lifetime[2] = {1e6f, 1e6f};
    const HGrLightning lightning = GrLightningCreate(0, lifetime, GR_LIGHTNING_FLAG_PHASE, reseedRate,
                                                     SEGMENTS, 2.0f, 0.5f, 0.05f, 0.3f);
    const float spread[2] = {0.0f, 0.2f};
    const float target[3] = {0, 4, 10};
    const float source[3] = {0, -4, 10};
    GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_SPHERE, spread, target);
    GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_RING, 0.01f, spread, source, 1);
    // Twenty updates of one second, each adding 100 bolts, reach the 2,000.
    for (uint32_t second = 0; second < BOLTS / 100; ++second)
        GrLightningUpdate(lightning, 1.0f, 1, 1);
    return lightning;
}

GrMatrix View() {
    GrMatrix view;
    GrMatrixIdentity(&view);
    return view;
}

// Shared by both object benchmarks, which differ only in how often the bolts are reshaped.
void RunLightning(benchmark::State& state, float reseedRate) {
    const HGrLightning lightning = MakeLightning(reseedRate);
    CIGrLightning* const ptr = IGrLightningGet(lightning);
    // Sized after the bolts exist, as the counts depend on them.
    std::vector<CloudVertex> vertices(ptr->GetVertexCount());
    std::vector<uint16_t> indices(ptr->GetIndexCount());
    const GrMatrix view = View();
    for (auto _ : state) {
        // The third argument is 0 here and 1 while the bolts were being made: ageing goes on but
        // no new bolts appear, so the buffers stay large enough.
        GrLightningUpdate(lightning, 1e-4f, 0, 1);
        uint32_t flag;
        ptr->OutputVertices((uint32_t)vertices.size(), vertices.data(), CloudVertex::Fvf,
                            (uint32_t)indices.size(), indices.data(), nullptr, view, &flag, 0);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ptr->m_bolts.Count());
    HandleClose((HHandle)lightning);
}

// Bolts keeping their shapes: ageing and the ribbons.
void LightningBolts(benchmark::State& state) {
    RunLightning(state, 0.0f);
}
BENCHMARK(LightningBolts);

// Every bolt reshaped at every step as well.
void LightningBoltsReshaped(benchmark::State& state) {
    // At 1e-4 a step this rate comes to 100 reshapes a step, so no step goes without one.
    RunLightning(state, 1e6f);
}
BENCHMARK(LightningBoltsReshaped);

// The same ageing and the same ribbons, written straight from the records.
void LightningBoltsPlainLoop(benchmark::State& state) {
    const HGrLightning lightning = MakeLightning(0.0f);
    CIGrLightning* const ptr = IGrLightningGet(lightning);
    std::vector<CloudVertex> vertices(ptr->GetVertexCount());
    std::vector<uint16_t> indices(ptr->GetIndexCount());
    // The viewpoint that belongs to the identity view used by the other runs.
    const float eye[3] = {0, 0, 0};
    const float halfWidth = ptr->m_params.halfWidth;
    const float scroll = ptr->m_params.scrollRate;
    const float textureLength = ptr->m_params.textureLength;
    const uint32_t color = ptr->m_colorTable[0];
    for (auto _ : state) {
        CloudVertex* pv = vertices.data();
        uint16_t* pi = indices.data();
        for (IGrLightningBolt& bolt : ptr->m_bolts) {
            // The same time step as in RunLightning.
            bolt.age += 1e-4f;
            float dir[3] = {bolt.end[0] - bolt.start[0], bolt.end[1] - bolt.start[1],
                            bolt.end[2] - bolt.start[2]};
            // The ends of a bolt must differ, or the direction is divided by zero.
            const float length = sqrtf(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            for (float& d : dir)
                d /= length;
            const float e[3] = {eye[0] - bolt.start[0], eye[1] - bolt.start[1], eye[2] - bolt.start[2]};
            // The cross product of the line to the eye and the bolt's direction is at right angles
            // to both, so the ribbon turns its flat side to the viewer. It is then scaled to half
            // the ribbon's width.
            float w[3] = {e[1] * dir[2] - e[2] * dir[1], e[2] * dir[0] - e[0] * dir[2],
                          e[0] * dir[1] - e[1] * dir[0]};
            float inv = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
            MathReciprocalSqrt(&inv);
            for (float& c : w)
                c *= inv * halfWidth;
            // Two axes at right angles to the bolt and to each other, built without a square root.
            // Both have the length sqrt(x * x + y * y) of the direction, so a bolt along y gives
            // (1, 0, 0) and (0, 0, -1), while one along z would lose its sideways offsets.
            const float b[3] = {dir[1], -dir[0], 0};
            const float c[3] = {dir[2] * dir[0], dir[2] * dir[1], -(dir[0] * dir[0] + dir[1] * dir[1])};
            // Wraps the age at one texture repeat before scaling, so u stays small and precise
            // however old the bolt is. With a scroll of 0.5 and an age of 5, fmodf(-5, 2) is -1
            // and the shift is -0.5, the same place in the texture as -2.5. The scroll must not be
            // zero.
            const float u0 = fmodf(-bolt.age, 1.0f / scroll) * scroll + bolt.phase;
            // Texture advance per piece: a bolt 9 long with a texture length of 2 moves on by 0.5
            // each time.
            const float step = length / (float)(SEGMENTS + 1) / textureLength;
            // Taken before the bolt's first vertex is written, since its indices all count from
            // there.
            const uint32_t base = (uint32_t)(pv - vertices.data());
            *pv++ = {bolt.start[0], bolt.start[1], bolt.start[2], color, u0, 0.5f};
            // Entry 0 of the points is skipped; the start vertex comes from the bolt itself.
            for (uint32_t i = 1; i <= SEGMENTS; ++i) {
                const float along = length * (float)i / (float)(SEGMENTS + 1);
                const float* p = bolt.points[i];
                float m[3];
                // The stored offsets are fractions of the bolt's length, so a longer bolt bends
                // proportionally wider.
                for (uint32_t a = 0; a < 3; ++a)
                    m[a] = bolt.start[a] + dir[a] * along + (c[a] * p[0] + b[a] * p[1]) * length;
                const float u = u0 + (float)i * step;
                *pv++ = {m[0] + w[0], m[1] + w[1], m[2] + w[2], color, u, 0.0f};
                *pv++ = {m[0] - w[0], m[1] - w[1], m[2] - w[2], color, u, 1.0f};
            }
            *pv++ = {bolt.end[0], bolt.end[1], bolt.end[2], color, u0 + (float)(SEGMENTS + 1) * step, 0.5f};
            *pi++ = (uint16_t)base;
            *pi++ = (uint16_t)(base + 2);
            *pi++ = (uint16_t)(base + 1);
            // Eight vertex pairs leave seven quads between them. With the single triangle at each
            // end that makes 3 + 42 + 3 = 48 indices a bolt.
            for (uint32_t j = 0; j + 1 < SEGMENTS; ++j) {
                const uint32_t k = base + 2 * j;
                *pi++ = (uint16_t)(k + 1);
                *pi++ = (uint16_t)(k + 2);
                *pi++ = (uint16_t)(k + 3);
                *pi++ = (uint16_t)(k + 3);
                *pi++ = (uint16_t)(k + 2);
                *pi++ = (uint16_t)(k + 4);
            }
            *pi++ = (uint16_t)(base + 2 * SEGMENTS - 1);
            *pi++ = (uint16_t)(base + 2 * SEGMENTS);
            *pi++ = (uint16_t)(base + 2 * SEGMENTS + 1);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    // Counts bolts, as RunLightning does, so the rates compare directly.
    state.SetItemsProcessed((int64_t)state.iterations() * ptr->m_bolts.Count());
    HandleClose((HHandle)lightning);
}
BENCHMARK(LightningBoltsPlainLoop);

constexpr uint32_t EMITTERS = 8;

// Eight trails of a second, two drops a frame each: some 1,000 drops in
// all once they run steadily.
HGrStreak MakeStreak() {
    const HGrStreak streak = GrStreakCreate(0);
    for (uint32_t e = 0; e < EMITTERS; ++e)
        GrStreakAddEmitter(streak, 1.0f, 1.0f / 120.0f, 2.0f, 0);
    return streak;
}

void FeedStreak(HGrStreak streak, uint32_t frame) {
    // The edges circle by 0.05 radians a frame, with the emitters one radian apart. Edge end a
    // runs at radius 1 and end b at radius 2, both at depth 5.
    const float angle = (float)frame * 0.05f;
    const float velocity[3] = {0, -0.5f, 0};
    for (uint32_t e = 0; e < EMITTERS; ++e) {
        const float a[3] = {cosf(angle + (float)e), sinf(angle + (float)e), 5};
        const float b[3] = {2 * a[0], 2 * a[1], 5};
        GrStreakSetEmitter(streak, e, FRAME, a, velocity, b, velocity);
    }
}

// Feeding every trail its edge and writing the strips.
void StreakDrops(benchmark::State& state) {
    const HGrStreak streak = MakeStreak();
    CIGrStreak* const ptr = IGrStreakGet(streak);
    uint32_t frame = 0;
    // Two seconds of frames, twice a drop's lifetime, bring the trails to a steady length before
    // timing. The counter carries on into the timed loop, so the edges do not jump.
    for (; frame < 120; ++frame)
        FeedStreak(streak, frame);
    // The number of drops can change from frame to frame, so the buffers get ample room while the
    // current counts are passed on each call.
    std::vector<CloudVertex> vertices(4 * ptr->GetVertexCount());
    std::vector<uint16_t> indices(4 * ptr->GetIndexCount() + 64);
    const GrMatrix view = View();
    uint64_t drops = 0;
    for (auto _ : state) {
        FeedStreak(streak, frame++);
        uint32_t flag;
        ptr->OutputVertices(ptr->GetVertexCount(), vertices.data(), CloudVertex::Fvf, ptr->GetIndexCount(),
                            indices.data(), nullptr, view, &flag, 0);
        // Summed per frame, because the number of drops is not a constant that could be multiplied
        // in at the end.
        drops += ptr->m_totalSegments;
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed((int64_t)drops);
    HandleClose((HHandle)streak);
}
BENCHMARK(StreakDrops);

// The drops' ageing, drift and box and their two vertices each, over the
// same rings, without the emitters' edges and the drops they make.
void StreakDropsPlainLoop(benchmark::State& state) {
    const HGrStreak streak = MakeStreak();
    CIGrStreak* const ptr = IGrStreakGet(streak);
    for (uint32_t frame = 0; frame < 120; ++frame)
        FeedStreak(streak, frame);
    // Sized exactly: this loop neither adds nor removes drops.
    std::vector<CloudVertex> vertices(ptr->GetVertexCount());
    std::vector<uint16_t> indices(ptr->GetIndexCount());
    uint64_t drops = 0;
    for (auto _ : state) {
        CloudVertex* pv = vertices.data();
        uint16_t* pi = indices.data();
        for (IGrStreakEmitter* e : ptr->m_emitters) {
            // Vertices of all emitters share one buffer, so each strip's indices start where the
            // previous strip ended.
            const uint32_t first = (uint32_t)(pv - vertices.data());
            // A strip of n drops has n - 1 quads. Writing the test as j + 1 < count keeps an empty
            // trail from wrapping below zero.
            for (uint32_t j = 0; j + 1 < e->count; ++j) {
                const uint32_t v = first + 2 * j;
                *pi++ = (uint16_t)v;
                *pi++ = (uint16_t)(v + 2);
                *pi++ = (uint16_t)(v + 3);
                *pi++ = (uint16_t)v;
                *pi++ = (uint16_t)(v + 3);
                *pi++ = (uint16_t)(v + 1);
            }
            // A drop's life runs from 1 to 0 over the emitter's lifetime, so this is the share
            // lost in a frame.
            const float fade = FRAME / e->lifetime;
            const float newest = e->travelled + e->accumulator;
            for (uint32_t age = 0; age < e->count; ++age) {
                IGrStreakDrop& drop = e->Drop(age);
                // Ageing that never fades a drop out: the trail stays as long.
                drop.life = Max(drop.life - fade * 1e-6f, 0.0f);
                // The tiny step costs the same arithmetic as a real one but hardly moves the
                // drops, however many iterations run.
                for (uint32_t axis = 0; axis < 3; ++axis) {
                    drop.a[axis] += drop.velocityA[axis] * 1e-6f;
                    drop.b[axis] += drop.velocityB[axis] * 1e-6f;
                    // The box is only ever widened here, not reset between iterations.
                    e->boxMin[axis] = Min(e->boxMin[axis], Min(drop.a[axis], drop.b[axis]));
                    e->boxMax[axis] = Max(e->boxMax[axis], Max(drop.a[axis], drop.b[axis]));
                }
                // Keeps the emitter's low 24 bits and puts the life in the top byte as alpha: 0.5
                // becomes 127. Life must stay within 0 to 1 to fit.
                const uint32_t color = (e->color & 0xFFFFFFu) | (uint32_t)(drop.life * 255.0f) << 24;
                // A drop laid at the newest texture position gets u = 1, and older ones get less
                // in proportion to the distance since travelled.
                const float u = (drop.texture - newest) * e->textureScale / e->lifetime + 1.0f;
                *pv++ = {drop.a[0], drop.a[1], drop.a[2], color, u, 0.0f};
                *pv++ = {drop.b[0], drop.b[1], drop.b[2], color, u, 1.0f};
            }
        }
        drops += ptr->m_totalSegments;
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed((int64_t)drops);
    HandleClose((HHandle)streak);
}
BENCHMARK(StreakDropsPlainLoop);

} // namespace
