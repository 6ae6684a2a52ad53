// Ground markers after a camera move: 100 overlays, circles and turned
// rectangles with two texture layers, each cut anew out of the terrain
// under it and drawn. The rate counts overlay rebuilds per second of CPU
// time. The recording driver takes the records without keeping them.

#include "engine/map/mapdata.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/terrain/trn.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grtexture.h"
#include "tests/support/grtestdriver.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr uint32_t OVERLAYS = 100;

void BM_MapOverlayRebuild(benchmark::State& state) {
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    MapData* const map = MapDataCreateDefault(MAP_TYPE_CLIENT, {6144, 6144}, nullptr);
    // The terrain's chunks around the camera come to be at its first update.
    const float eye[3] = {0, -600, -800};
    const float target[3] = {0, 0, 0};
    TrnUpdate(map->terrain, eye, target, 1);
    const HGrTexture texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {8, 8}, 0, 0);
    const HGrTexture textures[2] = {texture, texture};
    const uint32_t flags[2] = {MAP_OVERLAY_LAYER_PULSE_ALPHA, MAP_OVERLAY_LAYER_ROTATE};
    HMapOverlay overlays[OVERLAYS];
    for (uint32_t i = 0; i < OVERLAYS; ++i) {
        overlays[i] = i % 2 ? MapOverlayCreateScaled(120, 2, textures, flags)
                            : MapOverlayCreate({-150, -60, 150, 60}, 2, textures, flags);
        const float angle = 0.1f * (float)i;
        const float rotation[2] = {std::sin(angle), std::cos(angle)};
        MapOverlaySetView(overlays[i],
                          {-2250.0f + 500.0f * (float)(i % 10), -2250.0f + 500.0f * (float)(i / 10), 0, 0},
                          rotation);
    }
    HandleClose((HHandle)texture);
    TArray<HGrModel> models(OVERLAYS);
    for (auto _ : state) {
        MapOverlaysSetDirty();
        models.Clear();
        MapOverlaysRender(map, 1.0f / 60.0f, &models);
    }
    if (models.Count() != OVERLAYS)
        state.SkipWithError("not every overlay was drawn");
    state.counters["overlays"] =
        benchmark::Counter((double)state.iterations() * OVERLAYS, benchmark::Counter::kIsRate);
    for (HMapOverlay overlay : overlays)
        HandleClose((HHandle)overlay);
    MapDataDestroy(map);
    HandleClose((HHandle)device);
}
BENCHMARK(BM_MapOverlayRebuild)->Unit(benchmark::kMillisecond);

} // namespace
