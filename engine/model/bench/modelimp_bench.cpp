// 1,000 distant figures a frame on the recording driver: updated and
// handed to the device as impostors (their quads), beside the same figures
// drawn as models (the saving), beside 1,000 plain textured quads appended
// and handed over without any model work (the bound). Each frame is the
// update of every figure, the render call and the flush that turns the
// queued batches into driver records.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter='Impostor'
#include <benchmark/benchmark.h>

#include "engine/model/modelimpint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelresint.h"

#include "base/os/core/mem.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testmodel.h"

#include <new>
#include <vector>

namespace {

constexpr uint32_t kFigures = 1000;
// A row holds 40 figures, so 1,000 figures fill 25 rows. At a spacing of 30 the columns run from x
// = -600 to 570 and the rows from y = 400 to 1120.
constexpr uint32_t kRow = 40;
constexpr float kSpacing = 30.0f;
constexpr float kDistance = 300.0f;
constexpr float kFrameSeconds = 1.0f / 60.0f;

// The figures on a grid in front of the eye, all beyond the cull distance,
// on a device whose render targets make impostors possible.
class Figures {
public:
    explicit Figures(bool impostors) {
        m_device = grtest::CreateDevice();
        // Turned off only after the device exists: the next line still looks up the record of its
        // creation to learn the device's id.
        grtest::GetDriver().keepRecords = false;
        const uint32_t deviceId = grtest::GetDriver().OfType(DDI_CMD_CREATE_DEVICE).back().deviceId;
        // The capability is reported in both runs, whatever the flag says, so that the restore
        // below stays the only difference between them.
        grtest::GetDriver().callbacks.deviceSetMetric(deviceId, GrDeviceGetMode(m_device), GR_METRIC_CAPS,
                                                      (int32_t)MODEL_IMPOSTOR_CAPS_RENDER_TARGETS, 0);
        if (impostors)
            ModelImpostorRestore();
        ModelGenModel description = ModelGenDemoFigure();
        description.skeleton.fileFlags = 2;
        // The nearest row lies 100 units beyond this distance, so every figure is past it from the
        // first frame.
        description.skeleton.cullDistance = kDistance;
        description.skeleton.extents[0].value = {12, 0, -56};
        m_geometry = ModelCreateGeometry(u"figures.mdl");
        m_skeleton = ModelCreateSkeleton(u"figures.mdl");
        CModelGeometry& geom = m_geometry->m_geom;
        // The names are counted for the parse only. With the count back at 0 afterwards the
        // geometry names no texture, and no texture file has to load.
        geom.m_baseTexNameCount = (uint32_t)description.textures.size();
        const ModelGenBytes geometryBytes = ModelGenBloatGeometry(description.geometry);
        geom.Parse(geometryBytes.data(), geometryBytes.data() + geometryBytes.size());
        geom.m_baseTexNameCount = 0;
        const ModelGenBytes skeletonBytes = ModelGenBloatSkeleton(description.skeleton);
        m_skeleton->m_skel.Parse(skeletonBytes.data(), skeletonBytes.data() + skeletonBytes.size());
        IModelResourceInsert(m_geometry);
        IModelResourceInsert(m_skeleton);
        for (uint32_t i = 0; i < kFigures; ++i) {
            // The remainder picks the column and the integer division the row. Figure 45 is column
            // 5 of row 1: x = (5 - 20) * 30 = -450 and y = 300 + 100 + 30 = 430.
            const Coord3f position = {((float)(i % kRow) - kRow / 2.0f) * kSpacing,
                                      kDistance + 100.0f + (float)(i / kRow) * kSpacing, 0.0f};
            CModel* const model = new (MEM_ALLOC_ZERO(sizeof(CModel)))
                CModel(m_skeleton, m_geometry, MODEL_FLAG_NO_SOUNDS, &position);
            model->Build();
            // From here on the figure is reached through its handle, and closing that handle in
            // the destructor is how this class gives the model up.
            m_models.push_back(
                (HModel)HandleCreate(model, MODEL_HANDLE_TYPE, MODEL_HANDLE_KEY, nullptr, nullptr));
        }
        ModelSetView({0.0f, 0.0f, -40.0f}, {0.0f, 1.0f, 0.0f});
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.8f, 5000.0f, 4.0f / 3.0f, GR_PERSPECTIVE_VERTICAL);
    }
    ~Figures() {
        // The models go first, because the sweep below takes only resources that no model uses any
        // more. The device is closed last, after everything that was drawn on it.
        for (const HModel model : m_models)
            HandleClose((HHandle)model);
        ModelImpostorRelease();
        IModelDestroyUnused();
        HandleClose((HHandle)m_device);
    }

    // One whole frame. The list is emptied at the start and not at the end, so after the call the
    // caller can still read what the frame drew.
    void Frame(TArray<HGrModel>* drawn) {
        drawn->Clear();
        // Runs once a frame, ahead of the single updates, and with the same time step as they get.
        ModelFrameUpdate(kFrameSeconds);
        for (const HModel model : m_models)
            ModelUpdate(model, kFrameSeconds, drawn, 0);
        GrModelsAttachFrustum(drawn->Count(), drawn->Data());
        GrDeviceRenderModels(m_device, drawn->Count(), drawn->Data(), 0);
        GrDeviceFlush(m_device);
    }

    HGrDevice m_device;
    std::vector<HModel> m_models;

private:
    // Shared by all the figures and not closed one by one: both are inserted as resources, and the
    // destructor's sweep of unused ones removes them.
    CModelGeometryResource* m_geometry;
    CModelSkeletonResource* m_skeleton;
};

void RunFigures(benchmark::State& state, bool impostors) {
    Figures figures(impostors);
    // Made for two entries a figure, 2,000 in all, and used by the warm-up and the timed frames
    // alike.
    TArray<HGrModel> drawn(kFigures * 2);
    // The first frames render the pictures and finish the crossfade.
    for (int warm = 0; warm < 120; ++warm)
        figures.Frame(&drawn);
    // By now 120 frames of 1/60 second, two seconds of model time, have passed outside the
    // measurement.
    for (auto _ : state)
        figures.Frame(&drawn);
    // The length of the last frame's list, which shows how many graphics models the figures came
    // to.
    state.counters["drawn"] = (double)drawn.Count();
    // An item is one figure, as it is one quad in the bound, so the rates compare directly.
    state.SetItemsProcessed((int64_t)state.iterations() * kFigures);
}

void ImpostorFiguresAsQuads(benchmark::State& state) {
    RunFigures(state, true);
}
BENCHMARK(ImpostorFiguresAsQuads)->Unit(benchmark::kMicrosecond);

void ImpostorFiguresAsModels(benchmark::State& state) {
    RunFigures(state, false);
}
BENCHMARK(ImpostorFiguresAsModels)->Unit(benchmark::kMicrosecond);

void ImpostorPlainQuadsBound(benchmark::State& state) {
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    const uint32_t white = 0xFFFFFFFF;
    const HGrTexture texture = GrBuildColorTexture(&white);
    const uint32_t blend = 7;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &blend, nullptr, nullptr, nullptr, 0, 0);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.8f, 5000.0f, 4.0f / 3.0f, GR_PERSPECTIVE_VERTICAL);
    std::vector<HGrModel> quads;
    // The quads stand on the same grid as the figures, with the row giving the depth. Quad 45
    // spans x = -450 to -430 at depth 430.
    for (uint32_t i = 0; i < kFigures; ++i) {
        const float x = ((float)(i % kRow) - kRow / 2.0f) * kSpacing;
        const float rect[4] = {x, 0.0f, x + 20.0f, 56.0f};
        const HGrModel quad = GrBuildQuadModel(rect, kDistance + 100.0f + (float)(i / kRow) * kSpacing,
                                               GR_BUILD_UV_UNIT, material);
        GrModelSetTransform(quad, 0);
        quads.push_back(quad);
    }
    TArray<HGrModel> drawn(kFigures);
    for (auto _ : state) {
        // The list is filled again in each iteration, so that the bound pays for the appends as a
        // frame of figures does.
        drawn.Clear();
        for (const HGrModel quad : quads)
            drawn.Add(quad);
        // The same three calls that end a frame of figures, so the time above this bound is the
        // work on the models.
        GrModelsAttachFrustum(drawn.Count(), drawn.Data());
        GrDeviceRenderModels(device, drawn.Count(), drawn.Data(), 0);
        GrDeviceFlush(device);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kFigures);
    // Closed in the reverse order of their making: quads, the material they use, its texture, then
    // the device.
    for (const HGrModel quad : quads)
        HandleClose((HHandle)quad);
    HandleClose((HHandle)material);
    HandleClose((HHandle)texture);
    HandleClose((HHandle)device);
}
BENCHMARK(ImpostorPlainQuadsBound)->Unit(benchmark::kMicrosecond);

} // namespace
