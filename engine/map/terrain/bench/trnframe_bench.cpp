// The program's frame time on the writer's demo map: each frame the map
// follows a camera circling the middle of the map at walking pace, as the
// game view calls MapUpdate and MapRender, and the OpenGL driver (llvmpipe
// where no GPU is) draws the models and ends the frame. The map loads from
// the archive through its file-id path, its tile textures too. Reported per
// frame (median, 99th percentile, largest, in milliseconds). Argument: 0
// the demo map, 1 its shadowed and shiny variant drawn through the built-in
// shine passes. The bound is the 16.7 ms frame.

#include "engine/map/map.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "tests/support/testarchive.h"
#include "tests/support/testglopen.h"
#include "tests/support/testmap.h"
#include "tools/mapgen/mapgenmap.h"
#include "tools/mapgen/mapgentile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 640;
constexpr uint32_t HEIGHT = 480;
constexpr float FIELD_OF_VIEW = 0.9f;
constexpr uint32_t FRAMES = 300;
constexpr float STEP_SECONDS = 1.0f / 60.0f;
constexpr uint32_t MAP_FILE_ID = 0x7A0F01;
constexpr uint32_t CAPS_PROGRAM_MATERIALS = 0x200;

double Percentile(std::vector<double> times, double share) {
    std::sort(times.begin(), times.end());
    const size_t index = std::min(times.size() - 1, (size_t)(share * (double)times.size()));
    return times[index];
}

bool Store(FileId fileId, const MapGenBytes& bytes) {
    uint32_t error = 0;
    const HFile file = FileOpenStream(nullptr, fileId, 1, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    FileClose(file);
    return true;
}

// One frame as the game view draws it.
void DrawFrame(HGrDevice device, HGrLightZone zone, float time, const Coord3f& eye, const Coord3f& target) {
    const Coord3f up = {0.0f, 0.0f, -1.0f};
    Coord3f direction = {};
    MapUpdate(STEP_SECONDS, eye, target, up, &direction);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, FIELD_OF_VIEW, 40000.0f, (float)WIDTH / (float)HEIGHT,
                           GR_PERSPECTIVE_VERTICAL);
    const float eyePoint[3] = {eye.x, eye.y, eye.z};
    const float targetPoint[3] = {target.x, target.y, target.z};
    const float upVector[3] = {up.x, up.y, up.z};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eyePoint, targetPoint, upVector);
    TArray<HGrModel> models(256);
    MapRender(time, &models, nullptr, nullptr, nullptr);
    const uint32_t color = 0xFF304050u;
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH | GR_CLEAR_STENCIL, &color);
    for (HGrModel model : models)
        GrModelAttachFrustum(model);
    GrModelsSetLightZone(models.Count(), models.Data(), zone);
    GrDeviceRenderModels(device, models.Count(), models.Data(), 0);
    GrDeviceFlush(device);
    GrDeviceEndFrame(device);
}

void BM_MapFrameDemoMap(benchmark::State& state) {
    const bool shiny = state.range(0) != 0;
    const HGrDevice device = TestGlDeviceOpen(WIDTH, HEIGHT);
    if (!device) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const HArchive archive = TestOpenFreshDefaultArchive("trnframe");
    bool stored = archive != nullptr;
    for (uint32_t i = 0; stored && i < MAPGEN_DEMO_TILES; ++i)
        stored = Store(MAPGEN_DEMO_TILE_FILE_ID + i, MapGenTileFile(MapGenDemoTile(i)));
    const MapGenMap description = shiny ? TestMapShinyDemo(300.0f) : MapGenDemoMap();
    stored = stored && Store(MAP_FILE_ID, MapGenMapFile(description, MAPGEN_STAGE_BLOAT));
    if (!stored || !MapLoad(MapGenIdPath(MAP_FILE_ID).c_str(), nullptr, 0)) {
        state.SkipWithError("the demo map did not load");
        if (archive)
            FileCloseArchive(archive);
        HandleClose((HHandle)device);
        return;
    }
    // This driver refuses program materials made at run time: the shine
    // passes draw through the built-in files.
    if (shiny) {
        const uint32_t caps = GrDeviceGetMetric(device, GR_METRIC_CAPS) & ~CAPS_PROGRAM_MATERIALS;
        GrDeviceSetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_CAPS, (int32_t)caps);
    }
    const HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    const uint8_t white[3] = {255, 255, 255};
    const HGrLight sun = GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, white, 1.0f);
    const float sunDirection[3] = {-0.7660444f, 0.0f, 0.6427876f};
    GrLightSetDirection(sun, sunDirection, false);

    // The camera circles the middle of the map 1800 units out, 1400 up.
    auto eyeAt = [](uint32_t frame) {
        const float angle = (float)frame * 0.004f;
        return Coord3f{1800.0f * std::cos(angle), 1800.0f * std::sin(angle), -1400.0f};
    };
    const Coord3f target = {0.0f, 0.0f, -300.0f};
    // The map opens with the chunks round the camera built, as after the
    // loading screen.
    for (uint32_t frame = 0; frame < 120; ++frame)
        DrawFrame(device, zone, (float)frame * STEP_SECONDS, eyeAt(0), target);
    std::vector<double> times;
    for (auto _ : state) {
        for (uint32_t frame = 0; frame < FRAMES; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            DrawFrame(device, zone, (float)frame * STEP_SECONDS, eyeAt(frame), target);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["median_ms"] = Percentile(times, 0.5);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
    MapUnload();
    HandleClose((HHandle)sun);
    HandleClose((HHandle)zone);
    FileCloseArchive(archive);
    HandleClose((HHandle)device);
}
BENCHMARK(BM_MapFrameDemoMap)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
