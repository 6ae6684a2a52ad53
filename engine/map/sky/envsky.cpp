// The sky: its domes, the sun sprite, the ramp texture cache and the
// materials that cross-fade the two heaviest sky layers.

#include "engine/map/sky/envsky.h"
#include "engine/map/sky/skymtlint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grconst.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtransform.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr float PI = 3.14159265358979323846f;
constexpr float TWO_PI = 2.0f * PI;
constexpr uint32_t SKY_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0; // 0x109
// The vertices and indices are copied: they live on the stack.
constexpr uint32_t DOME_GEOSET_FLAGS = 0;
constexpr int DOME_LAYER = 4;
// Half the side of the sun quad in world units at sunSize 1, so the quad is 50000 across. It does
// not depend on the dome radius: a larger far distance makes the sun look smaller.
constexpr float SUN_SCALE = 25000.0f;
// Dome 2 stays inside dome 1: at most 0.975 of its radius.
constexpr float CLOUD_DOME_SIZE_MAX = 0.95f;
// Takes the place of 1 / extent^2 when the haze extent is 0, which would divide by zero. It equals
// an extent of 0.0001.
constexpr float HAZE_NONE = 100000000.0f;

// The field order and sizes must match SKY_FVF: position, diffuse colour, one texture coordinate
// pair. Geosets read the array as raw memory, so a change here needs the same change there.
struct SkyVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// Height, radius and texture row of one ring; h and q are factors of the dome radius.
struct Ring {
    float h, q, v;
};
// The shape is a drum rather than a half sphere: rings 0 to 5 climb a straight wall to full
// height, rings 5 to 10 close a flat lid. The last ring has radius 0, so its 24 vertices fall on
// one point.
constexpr Ring kRings[ENV_SKY_RINGS] = {
    {0.0f, 1.0f, 1.0f},       {0.03125f, 1.0f, 0.96875f}, {0.0625f, 1.0f, 0.9375f}, {0.125f, 1.0f, 0.875f},
    {0.25f, 1.0f, 0.75f},     {1.0f, 1.0f, 0.25f},        {1.0f, 0.5f, 0.125f},     {1.0f, 0.25f, 0.0625f},
    {1.0f, 0.125f, 0.03125f}, {1.0f, 0.0625f, 0.015625f}, {1.0f, 0.0f, 0.001953f},
};

// Fixed-function materials: texture operations and flags per layer.
constexpr uint32_t OP_LOAD = 0;
constexpr uint32_t OP_BLEND = 7;
constexpr uint32_t FLAGS_RAMP = 768;
constexpr uint32_t FLAGS_CLOUDS = 2816;
constexpr uint32_t FLAGS_RAMP_SECOND = 786;
constexpr uint32_t FLAGS_CLOUDS_SECOND = 2834;
constexpr uint32_t FLAGS_PROGRAM_TEXTURE = 768;
constexpr uint32_t DOME1_MATERIAL_FLAGS = 192;
constexpr uint32_t DOME1_FIXED_FLAGS = 448;
constexpr uint32_t DOME1_SORT = 3;
constexpr uint32_t DOME2_MATERIAL_FLAGS = 449;
constexpr uint32_t DOME2_SORT = 7;
constexpr uint32_t SUN_TEXTURE_FLAGS = 384;
// The sun is drawn after both domes: a sort order beside the first dome's
// leaves it under that dome.
constexpr uint32_t SUN_SORT = 8;
// Frame blends of the program passes: dome 1 replaces the frame, dome 2
// lies over it by its premultiplied alpha.
constexpr uint32_t FRAME_BLEND_LOAD = 0;
constexpr uint32_t FRAME_BLEND_PREMULTIPLIED = 11;

// Without a device this reports no capabilities, so the tests on it fail and the code takes the
// fixed-function path.
uint32_t DeviceCaps() {
    return GrDeviceExists() ? (uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0u;
}

// x minus its integer part truncated toward zero: negative for a negative
// x, as the scroll speeds may be.
float Frac(float x) {
    // 1.25 gives 0.25 and -1.25 gives -0.25.
    return x - std::trunc(x);
}

HGrGeoset BuildDome(float radius) {
    SkyVertex vertices[ENV_SKY_RINGS * ENV_SKY_RING_VERTICES];
    for (uint32_t r = 0; r < ENV_SKY_RINGS; ++r) {
        const Ring& ring = kRings[r];
        const uint32_t grey = EnvSkyRingGrey(r);
        for (uint32_t k = 0; k < ENV_SKY_RING_VERTICES; ++k) {
            // Divided by 23, not 24, so that vertex 23 makes the full turn and lands on vertex 0.
            // There u is 0 where vertex 0 has 1, which lets the last quad end its texture repeat
            // instead of running back through it.
            const float theta = TWO_PI * (float)k / 23.0f;
            SkyVertex& vertex = vertices[r * ENV_SKY_RING_VERTICES + k];
            vertex.x = std::cos(theta) * ring.q * radius;
            vertex.y = std::sin(theta) * ring.q * radius;
            // Up is negative z.
            vertex.z = -ring.h * radius;
            vertex.color = 0xFF000000u | grey << 16 | grey << 8 | grey;
            vertex.u = 1.0f - (float)k / 23.0f;
            vertex.v = ring.v;
        }
    }
    // 10 bands of 23 quads with 6 indices each, 1380 in all. The 264 vertices fit the 16-bit
    // indices.
    constexpr uint32_t INDEX_COUNT = (ENV_SKY_RINGS - 1) * (ENV_SKY_RING_VERTICES - 1) * 6;
    uint16_t indices[INDEX_COUNT];
    uint32_t n = 0;
    for (uint32_t r = 0; r + 1 < ENV_SKY_RINGS; ++r) {
        for (uint32_t k = 0; k + 1 < ENV_SKY_RING_VERTICES; ++k) {
            // k + 1 is at most 23, so the remainder never wraps; the ring is closed by its doubled
            // vertex, not by an index back to 0.
            const uint32_t next = (k + 1) % ENV_SKY_RING_VERTICES;
            const uint32_t row = r * ENV_SKY_RING_VERTICES, above = (r + 1) * ENV_SKY_RING_VERTICES;
            // Two triangles per quad, split along the diagonal from this ring's k to the next
            // ring's k + 1. In the top band, where the ring above is a single point, the second
            // one has no area.
            indices[n++] = (uint16_t)(row + k);
            indices[n++] = (uint16_t)(above + next);
            indices[n++] = (uint16_t)(row + next);
            indices[n++] = (uint16_t)(row + k);
            indices[n++] = (uint16_t)(above + k);
            indices[n++] = (uint16_t)(above + next);
        }
    }
    return GrGeosetCreate(ENV_SKY_RINGS * ENV_SKY_RING_VERTICES, SKY_FVF, vertices, INDEX_COUNT, indices,
                          DOME_GEOSET_FLAGS);
}

// The dome starts with a plain material of colour 0, which RebuildMaterials replaces through
// SetDomeMaterial. The local geoset and material handles are closed once the model exists, so the
// model alone keeps them alive.
HGrModel BuildDomeModel(float radius) {
    const HGrGeoset geoset = BuildDome(radius);
    const uint32_t black = 0;
    const HGrMaterial material = GrBuildColorMaterial(&black);
    const HHandle geometry = (HHandle)geoset;
    const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseSafe((HHandle)geoset);
    HandleCloseSafe((HHandle)material);
    GrModelSetLayer(model, DOME_LAYER);
    return model;
}

HGrMaterialProgram Program(uint32_t kind, uint32_t which) {
    uint32_t bytes = 0;
    const void* const code = ISkyProgramCode(which, &bytes);
    uint32_t count = 0;
    const char* const* const names = ISkyProgramConstants(which, &count);
    return GrMaterialProgramCreate(kind, bytes, code, count, names);
}

// The sign is tested before the cast: key -1 would otherwise become the index 4294967295.
const EnvRecord& LayerRecord(const MapEnvironment* environment, int32_t key) {
    return key < 0 ? EnvGetGlobalRecord(environment) : EnvGetRecord(environment, (uint32_t)key);
}

// Perpendicular unit axes of the sun direction d.
void SunAxes(const float d[3], float u[3], float w[3]) {
    // The helper is the z axis, or the x axis once d is within about 26 degrees of vertical. A
    // helper almost parallel to d would give a cross product near zero, and the division by its
    // length would blow up. With a unit d the length stays above 0.43 either way.
    const float helper[3] = {std::fabs(d[2]) < 0.9f ? 0.0f : 1.0f, 0.0f,
                             std::fabs(d[2]) < 0.9f ? 1.0f : 0.0f};
    // u is d x helper, not yet of unit length.
    u[0] = d[1] * helper[2] - d[2] * helper[1];
    u[1] = d[2] * helper[0] - d[0] * helper[2];
    u[2] = d[0] * helper[1] - d[1] * helper[0];
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (uint32_t i = 0; i < 3; ++i)
        u[i] /= length;
    // w is d x u, already of unit length because d and u are perpendicular units. With the z
    // helper its z part is d[2]^2 - 1, never positive, so w points up and the sun stands upright.
    w[0] = d[1] * u[2] - d[2] * u[1];
    w[1] = d[2] * u[0] - d[0] * u[2];
    w[2] = d[0] * u[1] - d[1] * u[0];
}

// GrModelSetTransform gets no matrix as an argument; it works from the world stack, so the
// identity is loaded there first. Push and pop keep the caller's matrix.
void IdentityTransform(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Replaces the sun quad. The old model goes first, so settings without a texture or with size 0
// leave sun null, and EnvSkyRender then adds none.
void BuildSun(EnvSky* sky, const EnvSkySettings& settings, const float d[3]) {
    HandleCloseSafe((HHandle)sky->sun);
    sky->sun = nullptr;
    if (!settings.sunTexture || settings.sunSize == 0.0f)
        return;
    const float s = settings.sunSize * SUN_SCALE;
    float u[3], w[3];
    SunAxes(d, u, w);
    float c[3];
    // The sun stands against the light direction, at the distance of the dome's wall.
    for (uint32_t i = 0; i < 3; ++i)
        c[i] = -d[i] * sky->radius;
    // Corner pairs are steps along u and w. The +w corners take texture row 0, which puts the top
    // of the image at the upper edge.
    const float corners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
    const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    SkyVertex vertices[4];
    for (uint32_t k = 0; k < 4; ++k) {
        const float a = corners[k][0] * s, b = corners[k][1] * s;
        vertices[k] = {c[0] + a * u[0] + b * w[0],
                       c[1] + a * u[1] + b * w[1],
                       c[2] + a * u[2] + b * w[2],
                       0xFFFFFFFFu,
                       uv[k][0],
                       uv[k][1]};
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const HGrGeoset geoset = GrGeosetCreate(4, SKY_FVF, vertices, 6, indices, 0);
    const HGrTexture texture = GrTextureCreateFromFile(settings.sunTexture, 0);
    const uint32_t op = OP_BLEND, flags = SUN_TEXTURE_FLAGS;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, DOME1_FIXED_FLAGS, SUN_SORT);
    const HHandle geometry = (HHandle)geoset;
    sky->sun = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseSafe((HHandle)geoset);
    HandleCloseSafe((HHandle)material);
    HandleCloseSafe((HHandle)texture);
    GrModelSetLayer(sky->sun, DOME_LAYER);
    IdentityTransform(sky->sun);
}

// Runs in the first EnvSkyUpdate, not at construction, because m_farDist and m_env must be set by
// then. The radius is taken once: a later change of m_farDist does not resize the domes.
void Create(EnvSky* sky, const MapEnvironment* environment, const EnvSettings& current) {
    ASSERTMSG(sky->m_farDist != 0.0f, "m_farDist != 0");
    sky->radius = sky->m_farDist;
    sky->created = true;
    // EnvSkySetEnvironment has normally made it already. Its colour 0 is black with zero alpha, so
    // a missing cloud texture adds nothing where it is blended by alpha.
    if (!sky->m_placeHolderTexture) {
        const uint32_t clear = 0;
        sky->m_placeHolderTexture = GrBuildColorTexture(&clear);
    }
    // The mask holds two bits and both are needed, hence the comparison with the mask instead of a
    // test for non-zero.
    sky->m_useShaders = (DeviceCaps() & ENV_SKY_CAPS_SHADERS) == ENV_SKY_CAPS_SHADERS;
    sky->dome[0] = BuildDomeModel(sky->radius);
    // Without programs dome[1] stays null, and the rest of the code takes that as the sign that
    // there is no second dome.
    if (sky->m_useShaders) {
        sky->dome[1] = BuildDomeModel(sky->radius);
        // The SKY_PROGRAM ids from SKY_PROGRAM_DOME1_ONE on must run in the order of the
        // ENV_SKY_PROGRAM values, since both are counted by i.
        for (uint32_t i = 0; i < ENV_SKY_PIXEL_PROGRAMS; ++i)
            sky->pixel[i] = Program(GR_PROGRAM_PIXEL, SKY_PROGRAM_DOME1_ONE + i);
        sky->vertex[0] = Program(GR_PROGRAM_VERTEX, SKY_PROGRAM_DOME1_VERTEX);
        sky->vertex[1] = Program(GR_PROGRAM_VERTEX, SKY_PROGRAM_DOME2_VERTEX);
    }
    for (HGrModel dome : sky->dome) {
        if (dome)
            IdentityTransform(dome);
    }
    if (sky->m_useShaders) {
        sky->hazeIndex = GrMaterialConstGetIndex("skyHazeScale");
        sky->blendIndex[0] = GrMaterialConstGetIndex("skyBlendWeights0");
        sky->blendIndex[1] = GrMaterialConstGetIndex("skyBlendWeights1");
        sky->scrollIndex[0] = GrMaterialConstGetIndex("skyCloudScroll1");
        sky->scrollIndex[1] = GrMaterialConstGetIndex("skyCloudScroll2");
    }
    float d[3];
    EnvGetLightDirection(environment, d);
    BuildSun(sky, current.sky, d);
    ASSERTMSG(sky->m_env, "m_env");
    // Ramps are loaded ahead so that a material rebuilt at a border finds them in the cache
    // instead of reading a file in that frame.
    const EnvRecord& global = EnvGetGlobalRecord(sky->m_env);
    if (global.settings.sky.rampTexture)
        EnvSkyCacheTexture(sky, global.settings.sky.rampTexture);
    for (uint32_t i = 0; i < EnvGetRecordCount(sky->m_env); ++i) {
        const EnvRecord& record = EnvGetRecord(sky->m_env, i);
        if ((record.overrides & ENV_OVERRIDE_SKY) && record.settings.sky.rampTexture)
            EnvSkyCacheTexture(sky, record.settings.sky.rampTexture);
    }
}

// The hash narrows the search and the string comparison decides, so different names with one hash
// stay separate. Entries must be inserted under the same StrHash value.
EnvSkyRamp* FindRamp(const EnvSky* sky, const char16_t name[]) {
    return sky->ramps.Find(StrHash(name),
                           [name](const EnvSkyRamp& ramp) { return !StrCmp(ramp.name, name); });
}

// Returns a handle of the caller's own, so that it can be closed like a freshly loaded texture
// while the sky keeps its original.
HGrTexture Placeholder(const EnvSky* sky) {
    ASSERTMSG(sky->m_placeHolderTexture, "m_placeHolderTexture");
    return (HGrTexture)HandleDuplicate((HHandle)sky->m_placeHolderTexture);
}

// Devices without programs get the ramp as RGB 565, made here, since the
// fixed-function stages blend it by the clouds' alpha alone.
HGrTexture LoadFixedRamp(const EnvSky* sky, const char16_t name[]) {
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0;
    Coord2u dims = {};
    uint32_t levels = 0;
    // An image under 4 texels on a side is treated like a failed load. It has already filled the
    // buffers, so this path frees them as well.
    if (!GrImageLoadFile(name, &bits, &palette, &format, &dims, &levels) || dims.x < 4 || dims.y < 4) {
        GrImageFree(bits);
        MemFree(palette);
        return Placeholder(sky);
    }
    void** const converted = GrImageAlloc(GR_FORMAT_RGB565, dims, levels, nullptr);
    HGrTexture texture = nullptr;
    // If the allocation or the conversion fails, texture stays null and the placeholder is
    // returned below.
    if (converted && GrImageBlt(converted, nullptr, GR_FORMAT_RGB565, bits, palette, format, dims, levels, 0))
        texture = GrTextureCreate(converted, GR_FORMAT_RGB565, dims, levels, 0);
    GrImageFree(converted);
    GrImageFree(bits);
    MemFree(palette);
    return texture ? texture : Placeholder(sky);
}

// One handle per layer and kind, in the order of m_selectArray. RebuildMaterials owns them and
// closes them once the materials are built.
struct LayerTextures {
    HGrTexture ramp[ENV_SKY_MAX_LAYERS];
    HGrTexture clouds[ENV_SKY_MAX_LAYERS];
    HGrTexture second[ENV_SKY_MAX_LAYERS];
};

// A missing name yields the placeholder, so each layer fills its texture slot and the layer count
// alone decides how many a material has.
HGrTexture Named(const EnvSky* sky, const char16_t name[]) {
    return name ? GrTextureCreateFromFile(name, 0) : Placeholder(sky);
}

HGrTexture Ramp(const EnvSky* sky, const char16_t name[]) {
    if (!name)
        return Placeholder(sky);
    // On a device without programs the cached copy is the RGB 565 one; a name not in the cache is
    // loaded as the file has it.
    if (const EnvSkyRamp* const cached = FindRamp(sky, name))
        return (HGrTexture)HandleDuplicate((HHandle)cached->texture);
    return GrTextureCreateFromFile(name, 0);
}

// Stages run ramp, clouds, ramp, clouds, the heaviest layer first. One layer uses the first two,
// two layers use all four.
HGrMaterial FixedDome1(uint32_t count, const LayerTextures& t) {
    const HGrTexture textures[4] = {t.ramp[0], t.clouds[0], count > 1 ? t.ramp[1] : nullptr,
                                    count > 1 ? t.clouds[1] : nullptr};
    const uint32_t ops[4] = {OP_LOAD, OP_BLEND, OP_BLEND, OP_BLEND};
    const uint32_t flags[4] = {FLAGS_RAMP, FLAGS_CLOUDS, FLAGS_RAMP_SECOND, FLAGS_CLOUDS_SECOND};
    const int32_t arrays[4] = {0, 0, 0, 0};
    // The clouds use texture transform 0, which EnvSkyRender scrolls; the ramps get -1 and stay
    // still.
    const int32_t transforms[4] = {-1, 0, -1, 0};
    return GrMaterialCreate(count * 2, textures, ops, flags, arrays, transforms, DOME1_FIXED_FLAGS,
                            DOME1_SORT);
}

HGrMaterial ProgramDome1(const EnvSky* sky, uint32_t count, const LayerTextures& t) {
    const HGrTexture textures[4] = {t.ramp[0], t.clouds[0], count > 1 ? t.ramp[1] : nullptr,
                                    count > 1 ? t.clouds[1] : nullptr};
    const uint32_t textureCount = count * 2;
    const uint32_t flags[4] = {FLAGS_PROGRAM_TEXTURE, FLAGS_PROGRAM_TEXTURE, FLAGS_PROGRAM_TEXTURE,
                               FLAGS_PROGRAM_TEXTURE};
    const uint32_t blend = FRAME_BLEND_LOAD;
    const HGrMaterialProgram pixel =
        sky->pixel[count > 1 ? ENV_SKY_PROGRAM_DOME1_TWO : ENV_SKY_PROGRAM_DOME1_ONE];
    return GrMaterialCreateProgram(1, &pixel, &sky->vertex[0], &textureCount, textures, flags, nullptr,
                                   nullptr, &blend, DOME1_MATERIAL_FLAGS, DOME1_SORT);
}

HGrMaterial FileMaterial(uint32_t file, uint32_t count, const HGrTexture textures[], uint32_t flags) {
    uint32_t bytes = 0;
    const void* const data = ISkyMaterialFile(file, &bytes);
    return GrMaterialCreateFromData(bytes, data, count, textures, 0, nullptr, flags);
}

// Picks one of three ways: a material built from programs where the device takes those, a stored
// material file where it only runs programs, and fixed-function stages otherwise. The last also
// catches a program material that the device does not validate.
HGrMaterial BuildDome1Material(const EnvSky* sky, uint32_t count, const LayerTextures& t) {
    ASSERTMSG(count, "count");
    ASSERTMSG(t.ramp[0], "ramps[0]");
    if (sky->m_useShaders && (DeviceCaps() & ENV_SKY_CAPS_PROGRAM_MATERIALS)) {
        const HGrMaterial material = ProgramDome1(sky, count, t);
        if (material && GrDeviceValidateMaterial(nullptr, material))
            return material;
        // The rejected material is released before falling through to the fixed one, or its handle
        // would leak.
        HandleCloseSafe((HHandle)material);
    } else if (sky->m_useShaders) {
        const HGrTexture textures[4] = {t.ramp[0], t.clouds[0], count > 1 ? t.ramp[1] : nullptr,
                                        count > 1 ? t.clouds[1] : nullptr};
        return FileMaterial(count > 1 ? SKY_MTL_FILE_DOME1_TWO : SKY_MTL_FILE_DOME1_ONE, count * 2, textures,
                            DOME1_MATERIAL_FLAGS);
    }
    return FixedDome1(count, t);
}

// There is no fixed-function form of dome 2. The assertion holds because the caller checks
// dome[1], which exists only with programs. It takes one texture per layer, the second clouds, and
// no ramp.
HGrMaterial BuildDome2Material(const EnvSky* sky, uint32_t count, const LayerTextures& t) {
    ASSERTMSG(count, "count");
    ASSERTMSG(sky->m_useShaders, "m_useShaders");
    if (!(DeviceCaps() & ENV_SKY_CAPS_PROGRAM_MATERIALS))
        return FileMaterial(count > 1 ? SKY_MTL_FILE_DOME2_TWO : SKY_MTL_FILE_DOME2_ONE, count, t.second,
                            DOME2_MATERIAL_FLAGS);
    const uint32_t flags[2] = {FLAGS_PROGRAM_TEXTURE, FLAGS_PROGRAM_TEXTURE};
    const uint32_t blend = FRAME_BLEND_PREMULTIPLIED;
    const HGrMaterialProgram pixel =
        sky->pixel[count > 1 ? ENV_SKY_PROGRAM_DOME2_TWO : ENV_SKY_PROGRAM_DOME2_ONE];
    return GrMaterialCreateProgram(1, &pixel, &sky->vertex[1], &count, t.second, flags, nullptr, nullptr,
                                   &blend, DOME2_MATERIAL_FLAGS, DOME2_SORT);
}

// Takes over the handle. The model is given the new material before the old one is closed, so it
// is never left with a material whose last handle is gone.
void SetDomeMaterial(EnvSky* sky, uint32_t dome, HGrMaterial material) {
    GrModelSetMaterial(sky->dome[dome], material);
    HandleCloseSafe((HHandle)sky->material[dome]);
    sky->material[dome] = material;
}

// Needs a list already cut to one or two layers, so EnvSkyTrimLayers must run first. Textures are
// bound by list position, which the blend weights set in EnvSkyUpdate follow.
void RebuildMaterials(EnvSky* sky, const MapEnvironment* environment) {
    const uint32_t count = sky->m_selectArray.Count();
    ASSERTMSG(count, "m_selectArray.Count()");
    ASSERTMSG(count <= ENV_SKY_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
    LayerTextures t = {};
    uint32_t withSecond = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const EnvSkySettings& s = LayerRecord(environment, sky->m_selectArray[i].key).settings.sky;
        t.ramp[i] = Ramp(sky, s.rampTexture);
        t.clouds[i] = Named(sky, s.cloudTexture1);
        t.second[i] = Named(sky, s.cloudTexture2);
        // One layer with a second cloud texture is enough to draw dome 2; the other layer then
        // fades against the placeholder. With none, EnvSkyRender leaves the dome out.
        withSecond += s.cloudTexture2 ? 1 : 0;
    }
    sky->hasSecondClouds = withSecond > 0;
    SetDomeMaterial(sky, 0, BuildDome1Material(sky, count, t));
    if (sky->dome[1])
        SetDomeMaterial(sky, 1, BuildDome2Material(sky, count, t));
    // The materials are built by now and keep what they use. Cached ramps survive this because
    // Ramp handed out duplicates.
    for (uint32_t i = 0; i < count; ++i) {
        HandleCloseSafe((HHandle)t.ramp[i]);
        HandleCloseSafe((HHandle)t.clouds[i]);
        HandleCloseSafe((HHandle)t.second[i]);
    }
}

void SetConstant(uint32_t index, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, index, value);
}

// The texture names are compared by address, not by text: an equal name stored elsewhere only
// costs a rebuild of the quad.
bool SunChanged(const EnvSettings& current, const EnvSettings& applied) {
    return current.sky.sunSize != applied.sky.sunSize || current.sky.sunTexture != applied.sky.sunTexture ||
           current.light.sunAngle != applied.light.sunAngle;
}

} // namespace

uint8_t EnvSkyRingGrey(uint32_t ring) {
    ASSERT(ring < ENV_SKY_RINGS);
    const float v = kRings[ring].v;
    // Ring 5 with v = 0.25 gives 0.5625 x 255 = 143.4, stored as 143. Rings 0 to 2 come out below
    // 1 and are raised to 1.
    const float grey = (1.0f - v) * (1.0f - v) * 255.0f;
    return (uint8_t)(grey > 1.0f ? grey : 1.0f);
}

// The order counts, since textures are bound by position: keys 3, 7 give 775 and keys 7, 3 give
// 1795, so a change of the heaviest layer rebuilds the materials.
uint32_t EnvSkySignature(const TArray<EnvSkyLayer>& layers) {
    uint32_t signature = 0;
    for (const EnvSkyLayer& layer : layers)
        signature = signature * 256u + (uint32_t)layer.key;
    return signature;
}

void EnvSkyTrimLayers(TArray<EnvSkyLayer>* layers) {
    // The sort is stable so that layers of equal weight keep their list order; if they swapped
    // between frames, the signature would change and force a rebuild.
    if (layers->Count() > 1)
        std::stable_sort(layers->Data(), layers->Data() + layers->Count(),
                         [](const EnvSkyLayer& a, const EnvSkyLayer& b) { return a.weight > b.weight; });
    if (layers->Count() <= ENV_SKY_MAX_LAYERS)
        return;
    layers->SetCount(ENV_SKY_MAX_LAYERS);
    // Weights 0.5, 0.3 and 0.2 become 0.625 and 0.375, so the two that remain sum to 1 again.
    const float sum = (*layers)[0].weight + (*layers)[1].weight;
    (*layers)[0].weight /= sum;
    (*layers)[1].weight /= sum;
}

void EnvSkyConstruct(EnvSky* sky) {
    sky->signature = ENV_SKY_SIGNATURE_DIRTY;
    sky->scroll[0] = 0.0f;
    // A quarter turn ahead of the first scroll, which is a quarter of a texture repeat, so the two
    // cloud textures do not start aligned.
    sky->scroll[1] = PI / 2.0f;
    sky->m_selectArray.Clear();
}

void EnvSkySetEnvironment(EnvSky* sky, const MapEnvironment* environment) {
    // The pointer is borrowed: the sky reads it in Create and never frees it.
    sky->m_env = environment;
    // Known now, so that a ramp cached before the first update is loaded
    // as the device will draw it.
    sky->m_useShaders = (DeviceCaps() & ENV_SKY_CAPS_SHADERS) == ENV_SKY_CAPS_SHADERS;
    if (!sky->m_placeHolderTexture) {
        const uint32_t clear = 0;
        sky->m_placeHolderTexture = GrBuildColorTexture(&clear);
    }
}

// Needed when a record's textures change while the keys stay the same, which the signature cannot
// show.
void EnvSkyInvalidate(EnvSky* sky) {
    sky->signature = ENV_SKY_SIGNATURE_DIRTY;
}

// A repeated key adds to its entry, so one record cannot take both of the two layers: key 4 added
// twice with 0.25 is one entry of 0.5.
void EnvSkyAddLayer(EnvSky* sky, int32_t key, float weight) {
    for (EnvSkyLayer& layer : sky->m_selectArray) {
        if (layer.key == key) {
            layer.weight += weight;
            return;
        }
    }
    sky->m_selectArray.Add({key, weight});
}

// The total is the caller's sum of the added weights and must not be 0 unless the list is empty.
void EnvSkyNormalize(EnvSky* sky, float total) {
    for (EnvSkyLayer& layer : sky->m_selectArray)
        layer.weight /= total;
}

void EnvSkyCacheTexture(EnvSky* sky, const char16_t name[]) {
    ASSERT(name);
    if (FindRamp(sky, name))
        return;
    // Allocated and constructed in separate steps, so EnvSkyDestroy has to call the destructor and
    // MemFree itself. The name is copied, which frees the caller to drop its string.
    EnvSkyRamp* const ramp = new (MEM_ALLOC_ZERO(sizeof(EnvSkyRamp))) EnvSkyRamp();
    ramp->name = StrDup(name);
    ramp->texture = sky->m_useShaders ? GrTextureCreateFromFile(name, 0) : LoadFixedRamp(sky, name);
    sky->ramps.Insert(ramp, StrHash(name));
}

// The caller must have filled and normalised the layer list; it is trimmed here but not emptied.
// The steps depend on their order: Create makes the domes that RebuildMaterials needs, and
// trimming settles the layers before the signature is taken.
void EnvSkyUpdate(EnvSky* sky, float elapsed, const MapEnvironment* environment, const EnvSettings& current) {
    const EnvSettings& applied = EnvGetApplied(environment);
    if (!sky->created)
        Create(sky, environment, current);
    else if (SunChanged(current, applied)) {
        float d[3];
        EnvGetLightDirection(environment, d);
        BuildSun(sky, current.sky, d);
    }
    ASSERTMSG(sky->m_selectArray.Count(), "m_selectArray.Count()");
    EnvSkyTrimLayers(&sky->m_selectArray);
    const uint32_t signature = EnvSkySignature(sky->m_selectArray);
    // While only the weights move, the signature stays and no material is rebuilt; the cross-fade
    // then costs just the colour or the constants below.
    if (signature != sky->signature) {
        RebuildMaterials(sky, environment);
        sky->signature = signature;
    }
    if (sky->m_selectArray.Count() > 1) {
        ASSERTMSG(sky->m_selectArray.Count() <= ENV_SKY_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
        if (!sky->m_useShaders) {
            // This is the second layer's share, as the two weights sum to 1: a first weight of
            // 0.75 gives 255 - 191 = 64, written to all four channels.
            const uint32_t level = 255u - (uint32_t)std::floor(sky->m_selectArray[0].weight * 255.0f);
            const uint32_t color = level << 24 | level << 16 | level << 8 | level;
            GrModelSetColor(sky->dome[0], &color);
        } else {
            // Two entries are certain here: the count is above 1 and at most ENV_SKY_MAX_LAYERS.
            // The weight travels in the fourth component.
            for (uint32_t i = 0; i < ENV_SKY_MAX_LAYERS; ++i)
                SetConstant(sky->blendIndex[i], 0.0f, 0.0f, 0.0f, sky->m_selectArray[i].weight);
        }
    }
    // The scroll is an angle that keeps growing; EnvSkyRender reduces it. At speed 1 a full repeat
    // takes 32 x 2 pi, about 201 units of elapsed. The speeds are those of the previous update.
    sky->scroll[0] += applied.sky.cloudSpeed1 * elapsed / 32.0f;
    sky->scroll[1] += applied.sky.cloudSpeed2 * elapsed / 32.0f;
}

void EnvSkyRender(EnvSky* sky, const EnvSkySettings& applied, TArray<HGrModel>* models) {
    if (!sky->created)
        return;
    if (sky->m_useShaders) {
        const float extent = applied.hazeExtent;
        // An extent of 0.5 sends 4 as the scale. The bias is sent negated.
        SetConstant(sky->hazeIndex, extent != 0.0f ? 1.0f / (extent * extent) : HAZE_NONE, -applied.hazeBias,
                    0.0f, 0.0f);
        // One full turn is one texture repeat. Whole repeats are dropped since they do not change
        // the picture, and a small offset keeps its precision.
        SetConstant(sky->scrollIndex[0], Frac(sky->scroll[0] / TWO_PI), 0.0f, 0.0f, 0.0f);
        if (sky->dome[1])
            SetConstant(sky->scrollIndex[1], Frac(sky->scroll[1] / TWO_PI), 0.0f, 0.0f, 0.0f);
    } else {
        // Without programs the same offset goes through the texture matrix. There is only one
        // scroll to set, as dome 2 does not exist here.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
        const float offset[3] = {Frac(sky->scroll[0] / TWO_PI), 0.0f, 0.0f};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
        GrModelSetTexTransform(sky->dome[0], 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    models->Add(sky->dome[0]);
    if (sky->dome[1] && sky->hasSecondClouds) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        // Both domes are built with the same radius; this scale alone puts the second inside the
        // first. A domeSize of 0.2 gives 0.6, and 0 gives half the radius.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD,
                                0.5f + 0.5f * std::min(applied.domeSize, CLOUD_DOME_SIZE_MAX));
        GrModelSetTransform(sky->dome[1], 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        models->Add(sky->dome[1]);
    }
    if (sky->sun)
        models->Add(sky->sun);
}

void EnvSkyDestroy(EnvSky* sky) {
    while (EnvSkyRamp* const ramp = sky->ramps.Head()) {
        // Unlinked before it is freed, because the hash link lies inside the entry.
        sky->ramps.Remove(ramp);
        HandleCloseSafe((HHandle)ramp->texture);
        MemFree(ramp->name);
        ramp->~EnvSkyRamp();
        MemFree(ramp);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        HandleCloseSafe((HHandle)sky->dome[i]);
        HandleCloseSafe((HHandle)sky->material[i]);
        HandleCloseSafe((HHandle)sky->vertex[i]);
        // Cleared so that the tests for null hold and a later Create starts from empty slots.
        sky->dome[i] = nullptr;
        sky->material[i] = nullptr;
        sky->vertex[i] = nullptr;
    }
    for (HGrMaterialProgram& program : sky->pixel) {
        HandleCloseSafe((HHandle)program);
        program = nullptr;
    }
    HandleCloseSafe((HHandle)sky->sun);
    HandleCloseSafe((HHandle)sky->m_placeHolderTexture);
    sky->sun = nullptr;
    sky->m_placeHolderTexture = nullptr;
    // EnvSkyRender draws nothing from here on, until an update runs Create again.
    sky->created = false;
    sky->m_selectArray.Clear();
}
