// The map's environment: the look of the sky, the fog, the sun light, the
// post-processing tint, the water surface and the wind, with local
// environments (circles or polygons) that override some of the global
// settings inside their area, blended by weight at the point the camera
// looks at.
//
// Environment block (stored form, carried unchanged by the loaded map),
// little-endian, short sub-chunk headers: u32 magic 0x92991030, u16 version
// 16, u16 minor version (0: 15-byte sky rows; 1 or more: 16-byte rows), then
// in order the tables clouds (0), post-processing (1), fog (2), light (3),
// labels (4), sky (5), water (6) and wind (7), each a u16 row count and its
// rows; the global record (8: eight u16 row indices and a u8 sun angle); the
// local environments (9: u16 count, records of eight row indices, i32 centre
// x and y, u32 inner and outer radius); tags (11: u16 count, records of u16
// id, u16 environment index or 0xFFFF for the global one, u8 flags);
// optional polygons (12: u16 count, records of u8 point count, u16
// environment index and f32 x, y points); end tag 255. Strings are u16
// indices into the block's dependency names, 0xFFFF for none.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/hash.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

constexpr uint32_t ENV_DATA_MAGIC = 0x92991030;
constexpr uint32_t ENV_DATA_VERSION = 16;
constexpr uint16_t ENV_STRING_NONE = 0xFFFF;
constexpr uint32_t ENV_TAG_GLOBAL = 0xFFFFFFFF;

enum : uint32_t {
    ENV_CHUNK_CLOUDS = 0,
    ENV_CHUNK_POSTPROCESS = 1,
    ENV_CHUNK_FOG = 2,
    ENV_CHUNK_LIGHT = 3,
    ENV_CHUNK_LABELS = 4,
    ENV_CHUNK_SKY = 5,
    ENV_CHUNK_WATER = 6,
    ENV_CHUNK_WIND = 7,
    ENV_CHUNK_GLOBAL = 8,
    ENV_CHUNK_ENVIRONMENTS = 9,
    ENV_CHUNK_TAGS = 11,
    ENV_CHUNK_POLYGONS = 12,
    ENV_TABLES = 8,
};

enum : uint32_t {
    ENV_OVERRIDE_CLOUDS = 0x1,
    ENV_OVERRIDE_POSTPROCESS = 0x2,
    ENV_OVERRIDE_FOG = 0x4,
    ENV_OVERRIDE_LIGHT = 0x8,
    ENV_OVERRIDE_LABEL = 0x20,
    ENV_OVERRIDE_SKY = 0x40,
    ENV_OVERRIDE_WATER = 0x80,
    ENV_OVERRIDE_WIND = 0x100,
    ENV_OVERRIDE_ALL = 0xFFFFFFFF,
};

enum : uint32_t {
    ENV_TAG_INACTIVE = 0x1,
};

constexpr uint32_t ENV_WATER_PARAMS = 10;

// Colours are held as bytes in the file's order: blue, green, red (alpha).
struct EnvCloudSettings {
    float opacity;
    float maskBand;
    float height;
    float textureScale;
    float scrollSpeed;
    const char16_t* texture;
};

struct EnvPostProcessSettings {
    float bloom;
    float tintSecond;
    float tintStrength;
    uint8_t tintColor[3];
};

struct EnvFogSettings {
    uint8_t color[3];
    float start;
    float end;
    float heightLow;
    float heightHigh;
};

struct EnvLightColors {
    uint8_t backColor[3];
    float backIntensity;
    uint8_t lightColor[3];
    float lightIntensity;
    float sunAngle; // radians; only the global record's is read
};

struct EnvSkySettings {
    float domeSize;
    float hazeBias;
    float hazeExtent;
    const char16_t* rampTexture;
    const char16_t* cloudTexture1;
    const char16_t* cloudTexture2;
    float cloudSpeed1;
    float cloudSpeed2;
    float sunSize;
    const char16_t* sunTexture;
};

struct EnvWaterSettings {
    uint32_t mode;                  // 0..3
    uint32_t flags;                 // 3 bits
    float params[ENV_WATER_PARAMS]; // the first is the water level
    uint8_t color1[4];
    uint8_t color2[4];
    const char16_t* patternTexture;
    const char16_t* perturbTexture;
};

struct EnvWindSettings {
    float azimuth;
    float elevation;
    float gustiness;
    float speed;
};

// The settings groups, which a fade copies whole.
struct EnvSettings {
    EnvCloudSettings clouds;
    EnvPostProcessSettings postProcess;
    EnvFogSettings fog;
    EnvLightColors light;
    const char16_t* label;
    EnvSkySettings sky;
    EnvWaterSettings water;
    EnvWindSettings wind;
};

struct EnvTag;

struct EnvRecord {
    float centerX = 0.0f, centerY = 0.0f;
    float innerSq = 0.0f, outerSq = 0.0f;
    uint32_t overrides = 0;
    EnvSettings settings = {};
    uint32_t index = 0;
    uint32_t queryStamp = 0;
    EnvTag* tag = nullptr;
    TArray<Coord2f> polygon; // empty for a circle
};

struct EnvTag {
    uint32_t id;
    uint32_t index; // into the local records, or ENV_TAG_GLOBAL
    uint32_t flags;
    THashLink link;
};

struct CTerrain;
struct MapEnvironment;
struct MapWater;

// The default global record of a map without an environment block; its
// strings are all empty.
void EnvRecordDefault(EnvRecord* record);

// Reads a block; names is the dependency name list (zero-terminated names
// ended by an empty one) or null. Null, with a logged line, when the block
// is refused. The records are only read: nothing reaches the device.
MapEnvironment* EnvDataImport(const float rect[4], uint32_t bytes, const void* data, const char16_t* names);
// A read block that sets up its lights and sky, builds the cloud masks
// from the terrain (which may be null), gives the water its textures and
// the device its fog; null when the block is refused.
MapEnvironment* EnvLoad(const float rect[4], uint32_t bytes, const void* data, const char16_t* names,
                        const CTerrain* terrain, MapWater* water);
// The built-in look, set up as a loaded one.
MapEnvironment* EnvCreateDefault(const float rect[4]);
// A set-up environment also switches the device's fog off and clears the
// post-processing effects.
void EnvDestroy(MapEnvironment* environment);

// Whether (x, y) lies in the record's area, and its weight there: 1 inside
// the inner circle (or a polygon deeper than its fade band), falling
// linearly in the squared distance to 0 at the outer circle (the polygon's
// edge).
bool EnvRecordWeight(const EnvRecord& record, float x, float y, float* weight);

// The frame's blend of the records around the look-at point, sent to the
// device's fog, the post-processing, the models' wind, the lights and the
// water (which may be null).
void EnvUpdate(MapEnvironment* environment, MapWater* water, float elapsed, const Coord3f& lookAt,
               const Coord3f& viewDir);
// The environment of tag dest (the global one when no local environment
// has it) takes the settings of tag source; seconds are not used.
void EnvFade(MapEnvironment* environment, uint32_t dest, uint32_t source, float seconds);

// A firework show over the map: four particle textures (by kind), the
// sky's ramp texture while it runs, an optional sound, and the show kind (0
// or 1). The global environment switches to night until the stop; a second
// start while one runs is ignored.
void EnvStartFireworks(MapEnvironment* environment, const char16_t* const particleTextures[4],
                       const char16_t* skyTexture, const char16_t* sound, uint32_t kind);
void EnvStopFireworks(MapEnvironment* environment);
bool EnvHasFireworks(const MapEnvironment* environment);
// Appends the models the environment draws in the sky pass, which looks
// from the origin: the cloud layers, the sky domes, the sun and the
// firework show, in this order; eye is the camera's place in the world.
void EnvRender(MapEnvironment* environment, const Coord3f& eye, TArray<HGrModel>* models);
// The sky and its cloud layers, for the firework show and the tests.
struct EnvSky* EnvGetSky(MapEnvironment* environment);
struct EnvClouds* EnvGetClouds(MapEnvironment* environment);

// What the last update applied.
const EnvSettings& EnvGetApplied(const MapEnvironment* environment);
void EnvGetLight(const MapEnvironment* environment, EnvLightColors* out);
void EnvGetGlobalLight(const MapEnvironment* environment, EnvLightColors* out);
void EnvGetLightDirection(const MapEnvironment* environment, float out[3]);
// 0: the default zone; 1: the camera light's; 2: the sun copy's.
void EnvSetLightZone(MapEnvironment* environment, uint32_t zone);
void EnvGetFogColor(const MapEnvironment* environment, uint8_t out[3]);
float EnvGetFogDistance(const MapEnvironment* environment);
// The fog scale of every environment, at least 0.1.
void EnvSetFogScale(float scale);
float EnvGetWaterLevel(const MapEnvironment* environment);
uint32_t EnvGetWaterMode(const MapEnvironment* environment);
uint32_t EnvGetWaterFlags(const MapEnvironment* environment);
uint32_t EnvGetWaterReflection(const MapEnvironment* environment);
float EnvGetWindFactor(const MapEnvironment* environment);

const EnvRecord& EnvGetGlobalRecord(const MapEnvironment* environment);
uint32_t EnvGetRecordCount(const MapEnvironment* environment);
const EnvRecord& EnvGetRecord(const MapEnvironment* environment, uint32_t index);
// The tag of an id, or null.
const EnvTag* EnvFindTag(const MapEnvironment* environment, uint32_t id);

// The references the shared string cache holds on a text (0 when it holds
// none), and the number of texts it holds.
uint32_t EnvStringRefs(const char16_t text[]);
uint32_t EnvStringCount();
