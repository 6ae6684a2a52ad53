// The post-processing frame chain at 1024 x 768 on the real driver (on
// llvmpipe where there is no display), for each combination of passes,
// beside one full-screen textured quad drawn and presented: the least a
// frame through any pass costs. A chain's time over the quad's says how
// many full-screen passes it is worth.
#include <benchmark/benchmark.h>

#include "engine/services/postproc.h"
#include "engine/services/postprocint.h"
#include "engine/services/postproctarget.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testglopen.h"

#include "base/rtl/core/handle.h"

#include <cstdint>
#include <vector>

namespace {

// Times frames through Google Benchmark: a baseline quad, then the post-processing chain under
// several effect masks. Both kinds of benchmark share one lazily built scene, which holds the
// device and the models, and both skip with an error when no device opened. Each chain run resets
// the global post-processing state, detects support, sets the effects its mask asks for, times
// update, render and end of frame, then resets again.
constexpr uint32_t WIDTH = 1024, HEIGHT = 768;

// The device, a full-screen quad of a 256 x 256 texture, a small scene of
// two quads and an overlay, made once for every benchmark of the file.
struct BenchScene {
    HGrDevice device = nullptr;
    HGrModel screenQuad = nullptr;
    std::vector<HGrModel> models;
    HGrModel overlay = nullptr;
    // Every handle passed through Keep, in creation order; the device is not among them and is
    // closed after them.
    std::vector<HHandle> handles;

    BenchScene() {
        device = TestGlDeviceOpen(WIDTH, HEIGHT);
        // A failed open leaves every model null, so a benchmark must test device before it touches
        // the rest.
        if (!device)
            return;
        constexpr uint32_t SIDE = 256;
        std::vector<uint32_t> texels(SIDE * SIDE);
        // The product wraps at 32 bits and the shift leaves 24, so the alpha byte stays 0xFF: i =
        // 1 gives 0x9E3779B1, then 0x9E3779, then the texel 0xFF9E3779.
        for (uint32_t i = 0; i < SIDE * SIDE; ++i)
            texels[i] = 0xFF000000u | (i * 2654435761u >> 8);
        void* bits[1] = {texels.data()};
        const HGrTexture texture =
            Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{SIDE, SIDE}, 1, GR_TEXTURE_NO_MIPMAPS));
        const uint32_t load = GR_TEXOP_LOAD;
        const HGrMaterial textured =
            Keep(GrMaterialCreate(1, &texture, &load, nullptr, nullptr, nullptr, 0x3E0, 0));
        const float unit[4] = {0, 0, 1, 1};
        screenQuad = Screen(GrBuildQuadModel(unit, 0, 1, textured));
        const uint32_t pale = 0xFFFFF4C0u, red = 0xFFD04030u;
        // The two quads do not overlap and cover 0.35 x 0.4 + 0.2 x 0.4 = 22% of the unit square;
        // the rest shows the background.
        const float left[4] = {0.1f, 0.3f, 0.45f, 0.7f}, right[4] = {0.6f, 0.3f, 0.8f, 0.7f};
        models.push_back(Screen(GrBuildQuadModel(left, 0.5f, 1, Keep(GrBuildColorMaterial(&red)))));
        models.push_back(Screen(GrBuildQuadModel(right, 0.5f, 1, Keep(GrBuildColorMaterial(&pale)))));
        // An overlay blends over the finished frame in the sort order drawn
        // apart.
        const uint32_t glass = 0x80FFFFFFu, blendByAlpha = 7;
        const HGrTexture glassTexture = Keep(GrBuildColorTexture(&glass));
        const HGrMaterial translucent = Keep(
            GrMaterialCreate(1, &glassTexture, &blendByAlpha, nullptr, nullptr, nullptr, 0, GR_SORTS - 1));
        const float corner[4] = {0.05f, 0.05f, 0.3f, 0.2f};
        overlay = Screen(GrBuildQuadModel(corner, 0, 1, translucent));
    }
    ~BenchScene() {
        PostProcReset();
        for (const HHandle handle : handles)
            HandleClose(handle);
        HandleCloseSafe((HHandle)device);
    }
    // Hands the handle back unchanged, so creation calls can be nested as arguments.
    template <class THandle>
    THandle Keep(THandle handle) {
        handles.push_back((HHandle)handle);
        return handle;
    }
    // A model of the unit square's screen camera.
    HGrModel Screen(HGrModel model) {
        Keep(model);
        static const uint32_t kTransforms[] = {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW,
                                               GR_TRANSFORM_PROJECTION};
        for (const uint32_t transform : kTransforms) {
            // Pushing first means the identity and the projection below replace only a copy; the
            // matching pops restore what was current before.
            GrTransformPush(transform);
            GrTransformLoadIdentity(transform);
        }
        const float unit[4] = {0, 0, 1, 1};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, unit, 1.0f);
        // These calls must come before the pops, while the unit-square projection is still
        // current.
        GrModelAttachFrustum(model);
        GrModelSetTransform(model, 0);
        for (const uint32_t transform : kTransforms)
            GrTransformPop(transform, 1);
        return model;
    }
};

BenchScene* Scene() {
    // Built on the first call, so the device opens only once a benchmark runs. Held by pointer, so
    // program exit runs no destructor on it.
    static BenchScene* const s_scene = new BenchScene;
    return s_scene;
}

void FullScreenQuad(benchmark::State& state) {
    BenchScene* const scene = Scene();
    if (!scene->device) {
        state.SkipWithError("no video system");
        return;
    }
    const uint32_t black = 0xFF000000u;
    for (auto _ : state) {
        GrDeviceClear(scene->device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
        GrDeviceRenderModels(scene->device, 1, &scene->screenQuad, 0);
        GrDeviceEndFrame(scene->device);
    }
    // The library divides a rate by the measured time: 300 iterations in 1.5 s show as 200.
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
// Wall time, because a driver may draw on other threads or on the GPU, which the calling thread's
// CPU time would miss.
BENCHMARK(FullScreenQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bits of the mask given to Chain; they combine freely.
enum : uint32_t {
    BLOOM = 0x1,
    SCREEN = 0x2,
    TINT = 0x4,
    ZOOM = 0x8,
    DISTORT = 0x10,
    OVERLAYS = 0x20,
};

void Chain(benchmark::State& state, uint32_t effects) {
    BenchScene* const scene = Scene();
    if (!scene->device) {
        state.SkipWithError("no video system");
        return;
    }
    // Settings outlive a benchmark, so each run starts by clearing them; otherwise one chain would
    // be timed with another's effects.
    PostProcReset();
    PostProcDetectSupport();
    if (!PostProcIsSupported()) {
        state.SkipWithError("no post-processing on this device");
        return;
    }
    const uint8_t orange[3] = {0x20, 0x90, 0xFF};
    // SCREEN turns bloom on by itself and only changes the second argument, so BLOOM need not be
    // set with it.
    if (effects & (BLOOM | SCREEN))
        PostProcSetBloom(0.6f, (effects & SCREEN) ? 1 : 0);
    if (effects & TINT)
        PostProcSetEnvironmentTint(0.5f, orange, 0.6f);
    if (effects & ZOOM)
        PostProcSetMotionBlur(0.5f, 1.05f);
    if (effects & DISTORT)
        PostProcSetDistortion(0.02f, 4.0f, 2.0f);
    PostProcFadeIn(0.0f);
    TArray<HGrModel> overlays;
    if (effects & OVERLAYS)
        overlays.Add(scene->overlay);
    const uint32_t background = 0xFF203040u;
    for (auto _ : state) {
        // The same step each iteration, however long the frame really took, so the effects advance
        // independently of the machine's speed.
        PostProcUpdate(1.0f / 60);
        // Filled afresh each frame, since PostProcRender gets a pointer it could change the list
        // through; the two additions are part of the measured time. The overlay list is reused.
        TArray<HGrModel> models;
        for (const HGrModel model : scene->models)
            models.Add(model);
        PostProcRender(&models, &overlays, 1, &background);
        // Ends the frame inside the loop as the baseline does, which keeps the two times
        // comparable.
        GrDeviceEndFrame(scene->device);
    }
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    PostProcReset();
}
// With this bit alone no effect is set; the run differs from a bare frame only by its overlay
// list.
BENCHMARK_CAPTURE(Chain, copy_for_overlays, OVERLAYS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Chain, bloom, BLOOM)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Chain, bloom_screen, SCREEN)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Chain, tint, TINT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Chain, bloom_tint, BLOOM | TINT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Chain, distort_bloom, BLOOM | DISTORT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Chain, zoom, ZOOM)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Chain, zoom_bloom, ZOOM | BLOOM)->Unit(benchmark::kMillisecond)->UseRealTime();
// Every bit but SCREEN, so bloom runs here with 0 as its second argument.
BENCHMARK_CAPTURE(Chain, all, ZOOM | BLOOM | TINT | DISTORT | OVERLAYS)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
