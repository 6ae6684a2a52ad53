// The map's water surface: a wide disc whose height rolls with four sine
// waves, drawn with the best of five techniques the device can run, and the
// reflection of the world it asks to be rendered into a target of its own.
//
// Water block (the "Water" chunk, bloated stage), little-endian: u32
// version 1, u8 reflection quality (non-zero = high). The chunk's
// dependency names give the 32 noise textures of technique 1.
//
// Techniques: 0 the scrolling pattern alone; 1 the reflection through 32
// animated noise layers; 2 the reflection perturbed; 3 perturbed with a
// Fresnel term; 4 with a specular highlight as well. The environment drives
// the water every frame with a parameter record; the techniques are rebuilt
// lazily whenever what they depend on changes.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexobj.h"

#include <cstdint>

constexpr uint32_t WATER_TECHNIQUES = 5;
// The technique of a water that must be built before it is drawn.
constexpr uint32_t WATER_TECHNIQUE_NONE = 5;
constexpr uint32_t WATER_NOISE_LAYERS = 32;
constexpr uint32_t WATER_BLOCK_VERSION = 1;
constexpr float WATER_DEFAULT_RADIUS = 28072.0f;
// The radius the environment hands the water: the sky's far distance.
constexpr float WATER_ENV_RADIUS = 33941.0f;

// Device capability bits the techniques need.
enum : uint32_t {
    // Techniques 3 and 4 run their programs as program objects where the
    // device takes them, else from built-in material files.
    WATER_CAPS_PROGRAMS = 0x200,
    WATER_CAPS_FRESNEL_A = 0x8000,
    WATER_CAPS_REFLECTION = 0x80000,
    WATER_CAPS_FRESNEL_B = 0x800000,
};

// The disc: a centre and 16 rings of 24 vertices.
constexpr uint32_t WATER_RINGS = 16;
constexpr uint32_t WATER_RING_VERTICES = 24;
constexpr uint32_t WATER_VERTICES = 1 + WATER_RINGS * WATER_RING_VERTICES;
constexpr uint32_t WATER_INDICES = 3 * 23 + 3 + 15 * 23 * 6;
constexpr uint32_t WATER_PROGRAM_COUNT = 2;

// What the environment blends for the water each frame. Colours are ARGB
// words (stored as blue, green, red, alpha bytes).
struct WaterParams {
    float level;
    float radius;
    float waveAmplitude;   // parameter 2
    float noiseScale;      // 3: 0 holds the noise layers still
    float noiseScale2;     // 4: positive asks for technique 2
    float noiseSpeed;      // 5
    float patternScale;    // 6
    float patternSpeed;    // 7
    float fresnel;         // 8: positive asks for technique 3
    float specular;        // 9: non-zero with 8 asks for technique 4
    float reflectionScale; // 10
    float windX;
    float windY;
    uint32_t color1;
    uint32_t color2;
};

// The environment's water until its own record drives the water.
WaterParams WaterDefaultParams();

struct MapWater {
    int32_t constAbsorption;
    int32_t constFresnel;
    int32_t constPattern;
    int32_t constSpecularColor;
    uint8_t available[WATER_TECHNIQUES];
    uint32_t color;
    float radius;
    HGrMaterial materials[WATER_NOISE_LAYERS];
    HGrModel m_model;
    char16_t* noiseNames[WATER_NOISE_LAYERS];
    char16_t* patternName;
    char16_t* perturbationName;
    uint32_t m_reflectQuality;
    float height;
    uint32_t m_technique;
    HGrTexture textureColor;
    HGrTexture m_textureFresnel;
    HGrTexture m_textureNoise[WATER_NOISE_LAYERS];
    HGrTexture m_texturePattern;
    HGrTexture m_texturePerturbation;
    HGrTexture reflection;
    Coord2u reflectionDims;
    HGrTexture m_textureSpecular;
    bool visible;
    // The noise layer the model shows.
    uint32_t layer;
    // The pixel programs of techniques 3 and 4, made once when the device
    // takes program objects.
    HGrMaterialProgram programs[WATER_PROGRAM_COUNT];
    // What the camera's texture matrices take from the last update.
    float patternScale;
    float noiseScale;
    float bumpScale;
    float reflectionScale;
    float sunDir[3];
};

MapWater* WaterCreate();
// A water from the chunk's bytes and its double-zero-terminated dependency
// names (null: none). A block of another version or too short keeps the
// high reflection quality. Never fails: names beyond the noise layers are
// ignored, missing layers are flat grey (logged).
MapWater* WaterImport(uint32_t bytes, const void* data, const char16_t* names);
void WaterDestroy(MapWater* water);

float WaterGetHeight(const MapWater* water);

// The frame's update: waves, technique, animation. reflect receives 1 when
// the chosen technique wants the reflection pass this frame.
void WaterUpdate(MapWater* water, float elapsed, const Coord3f& lookAt, const float lightDir[3],
                 const uint8_t sunColor[3], const WaterParams& params, uint32_t* reflect);

// Empty names (or null) mean none; each change rebuilds the water.
void WaterSetPatternTexture(MapWater* water, const char16_t name[]);
void WaterSetPerturbationTexture(MapWater* water, const char16_t name[]);
void WaterSetReflectQuality(MapWater* water, uint32_t quality);

// The sky pass draws around the eye: the disc is put under it at the
// surface's height, and the stages' coordinates are aimed from the current
// view and projection (the frame's camera). Before WaterAddModel.
void WaterSetCamera(MapWater* water, const Coord3f& eye);
// Appends the water's model when it is drawn this frame.
void WaterAddModel(const MapWater* water, TArray<HGrModel>* models);
// Draws models into the reflection target, clipped at the surface.
void WaterRenderReflection(MapWater* water, uint32_t count, const HGrModel models[]);

// The process-wide wave and scroll state starts over (maps and tests that
// want the same heights from the same times).
void WaterResetAnimation();

// The generated textures, one level of w x h at a time (exposed so that the
// values can be checked without the driver).
void WaterFresnelLevel(uint32_t w, uint32_t h, uint8_t out[]);
void WaterPerturbationLevel(uint32_t w, uint32_t h, uint32_t level, int8_t out[]);
void WaterSpecularLevel(uint32_t w, uint32_t h, uint8_t out[]);
// The reflection target's size for a quality on a device of width x height
// with videoMemory bytes.
Coord2u WaterReflectionDims(uint32_t quality, int32_t width, int32_t height, int32_t videoMemory);
