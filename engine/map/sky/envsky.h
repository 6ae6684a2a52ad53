// The map's sky: up to two textured domes around the world origin and a
// sun sprite, drawn from the sky group of the environment records. Where
// environments meet, the two with the largest sky weights are cross-faded;
// the environment hands the weighted layer list over every frame. A device
// that runs shader programs draws a second, smaller dome for the second
// cloud texture; any other draws one dome of a fixed-function material.
//
// Dome geometry: 11 rings of 24 vertices (the last repeats the first for
// the texture seam); ring r lies at height h(r) x R and radius q(r) x R, R
// the far distance, with texture row v(r) and an opaque grey of
// max((1 - v)^2 x 255, 1), truncated: 1 at the horizon, 254 at the top.
#pragma once

#include "engine/map/environment/env.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"

#include <cstdint>

constexpr uint32_t ENV_SKY_MAX_LAYERS = 2;
constexpr uint32_t ENV_SKY_RINGS = 11;
constexpr uint32_t ENV_SKY_RING_VERTICES = 24;
// No key list folds to it but a single key of -2, which no record has.
constexpr uint32_t ENV_SKY_SIGNATURE_DIRTY = 0xFFFFFFFE;
// Capability bits of GR_METRIC_CAPS: pixel and vertex programs, and
// program materials.
constexpr uint32_t ENV_SKY_CAPS_SHADERS = 0x808000;
constexpr uint32_t ENV_SKY_CAPS_PROGRAM_MATERIALS = 0x200;

// A weighted entry of a layer list: key -1 is the global record, any other
// an index of the local records.
struct EnvSkyLayer {
    int32_t key;
    float weight;
};

struct EnvSkyRamp {
    char16_t* name;
    HGrTexture texture;
    THashLink link;
};

enum : uint32_t {
    ENV_SKY_PROGRAM_DOME1_ONE = 0,
    ENV_SKY_PROGRAM_DOME1_TWO = 1,
    ENV_SKY_PROGRAM_DOME2_ONE = 2,
    ENV_SKY_PROGRAM_DOME2_TWO = 3,
    ENV_SKY_PIXEL_PROGRAMS = 4,
};

struct EnvSky {
    uint32_t blendIndex[ENV_SKY_MAX_LAYERS] = {};
    uint32_t signature = ENV_SKY_SIGNATURE_DIRTY;
    uint32_t scrollIndex[2] = {};
    bool hasSecondClouds = false;
    const MapEnvironment* m_env = nullptr;
    float radius = 0.0f;
    float m_farDist = 0.0f;
    uint32_t hazeIndex = 0;
    bool created = false;
    HGrModel dome[2] = {};
    HGrMaterialProgram pixel[ENV_SKY_PIXEL_PROGRAMS] = {};
    HGrTexture m_placeHolderTexture = nullptr;
    // Ramp textures by name, case-sensitive; the sky owns the entries.
    HASH_DECLARE(EnvSkyRamp, link) ramps;
    float scroll[2] = {};
    TArray<EnvSkyLayer> m_selectArray = TArray<EnvSkyLayer>(32);
    HGrModel sun = nullptr;
    bool m_useShaders = false;
    // Dome 1's and dome 2's.
    HGrMaterialProgram vertex[2] = {};
    // The last material built for dome 1 and 2, kept for the tests' eyes.
    HGrMaterial material[2] = {};
};

void EnvSkyConstruct(EnvSky* sky);
// Makes the placeholder texture at once, so that a firework show started
// before the first update can cache its textures.
void EnvSkySetEnvironment(EnvSky* sky, const MapEnvironment* environment);
// current: the settings this update applies; the environment still reports
// the previous update's as applied.
void EnvSkyUpdate(EnvSky* sky, float elapsed, const MapEnvironment* environment, const EnvSettings& current);
void EnvSkyRender(EnvSky* sky, const EnvSkySettings& applied, TArray<HGrModel>* models);
// The materials are built anew at the next update.
void EnvSkyInvalidate(EnvSky* sky);
void EnvSkyAddLayer(EnvSky* sky, int32_t key, float weight);
void EnvSkyNormalize(EnvSky* sky, float total);
// Loads a ramp texture into the cache unless it is there.
void EnvSkyCacheTexture(EnvSky* sky, const char16_t name[]);
void EnvSkyDestroy(EnvSky* sky);

// The grey level of a dome ring, 0 to 10.
uint8_t EnvSkyRingGrey(uint32_t ring);
// The key list folded as the signature: signature x 256 + key, in order.
uint32_t EnvSkySignature(const TArray<EnvSkyLayer>& layers);
// Sorts by weight, largest first; more than two keep the first two, their
// weights divided by their sum.
void EnvSkyTrimLayers(TArray<EnvSkyLayer>* layers);
