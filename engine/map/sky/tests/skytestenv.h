// Environment blocks for the sky and cloud tests: rows of the sky and
// clouds tables written byte by byte, and the names they point to.
#pragma once

#include "engine/map/environment/env.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"
#include "tools/mapgen/mapgenbytes.h"
#include "tools/mapgen/mapgenenv.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t SKYTEST_NONE = 0xFFFF;

struct SkyTestRow {
    uint8_t domeSize = 0;
    uint16_t ramp = SKYTEST_NONE;
    uint16_t clouds1 = SKYTEST_NONE;
    uint16_t clouds2 = SKYTEST_NONE;
    uint16_t sun = SKYTEST_NONE;
    uint8_t hazeExtent = 0;
    uint16_t speed1 = 0x8000; // 0 turns a second
    uint16_t speed2 = 0x8000;
    uint8_t sunSize = 0;
    uint8_t hazeBias = 0;
};

inline MapGenBytes SkyTestSkyRow(const SkyTestRow& r) {
    MapGenBytes row = {r.domeSize};
    MapGenPut16(&row, r.ramp);
    MapGenPut16(&row, r.clouds1);
    MapGenPut16(&row, r.clouds2);
    MapGenPut16(&row, r.sun);
    row.push_back(r.hazeExtent);
    MapGenPut16(&row, r.speed1);
    MapGenPut16(&row, r.speed2);
    row.push_back(r.sunSize);
    row.push_back(r.hazeBias);
    return row;
}

struct CloudTestRow {
    uint8_t opacity = 255;
    uint8_t maskBand = 0;
    uint32_t height = 1600;
    uint8_t scale = 0;
    uint8_t scroll = 0;
    uint16_t texture = SKYTEST_NONE;
};

inline MapGenBytes SkyTestCloudRow(const CloudTestRow& r) {
    MapGenBytes row = {r.opacity, r.maskBand};
    MapGenPut32(&row, r.height);
    row.push_back(r.scale);
    row.push_back(r.scroll);
    MapGenPut16(&row, r.texture);
    return row;
}

// A local environment at (x, y) whose groups of the tables given take
// the rows given.
inline MapGenEnvLocal SkyTestLocal(int32_t x, int32_t y, uint32_t inner, uint32_t outer, uint16_t skyRow,
                                   uint16_t cloudRow) {
    MapGenEnvLocal local = {};
    local.rows[MAPGEN_ENV_SKY] = skyRow;
    local.rows[MAPGEN_ENV_CLOUDS] = cloudRow;
    local.x = x;
    local.y = y;
    local.innerRadius = inner;
    local.outerRadius = outer;
    return local;
}

// The dependency names: zero-terminated, ended by an empty one.
inline std::u16string SkyTestNames(const std::vector<std::u16string>& names) {
    std::u16string out;
    for (const std::u16string& name : names) {
        out += name;
        out += u'\0';
    }
    out += u'\0';
    return out;
}

inline MapEnvironment* SkyTestLoad(const MapGenEnvironment& e, const std::u16string& names,
                                   const float rect[4], const CTerrain* terrain = nullptr) {
    const MapGenBytes block = MapGenEnvironmentBlock(e);
    return EnvLoad(rect, (uint32_t)block.size(), block.data(), names.c_str(), terrain, nullptr);
}

// What the recording driver was handed for one submodel: the model (by
// its place in the list drawn), its colour and its textures' driver ids.
struct SkyTestDrawn {
    uint32_t model;
    uint32_t color;
    std::vector<uint32_t> textures;
};

// Draws the models from eye toward target (up is -z) on the recording
// device and reads back what the driver got, in drawing order.
inline std::vector<SkyTestDrawn> SkyTestDraw(HGrDevice device, const std::vector<HGrModel>& models,
                                             const Coord3f& eye, const Coord3f& target) {
    for (size_t i = 0; i < models.size(); ++i)
        GrModelSetTag(models[i], (uint32_t)(i + 1));
    const float from[3] = {eye.x, eye.y, eye.z};
    const float to[3] = {target.x, target.y, target.z};
    const float up[3] = {0.0f, 0.0f, -1.0f};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 200000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, from, to, up);
    GrModelsAttachFrustum((uint32_t)models.size(), models.data());
    grtest::Driver& driver = grtest::GetDriver();
    driver.Clear();
    GrDeviceRenderModels(device, (uint32_t)models.size(), models.data(), 0);
    GrDeviceFlush(device);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    std::vector<SkyTestDrawn> drawn;
    std::vector<uint32_t> textures;
    for (const grtest::Record& batch : driver.OfType(DDI_CMD_DRAW_BATCH)) {
        for (const grtest::Record& record : batch.Nested()) {
            if (record.type == DDI_CMD_BATCH_TEXTURES) {
                uint32_t count = 0;
                const uint32_t* ids = nullptr;
                driver.callbacks.textureSetGet(record.Payload<DdiCmdBatchTextures>().textureSetId, &count,
                                               &ids);
                textures.assign(ids, ids + count);
            } else if (record.type == DDI_CMD_DRAW_GEOSET) {
                const DdiCmdDrawEntry entry = record.Payload<DdiCmdDrawEntry>();
                drawn.push_back({driver.callbacks.modelGetTag(entry.modelId) - 1, entry.color, textures});
            }
        }
    }
    return drawn;
}
