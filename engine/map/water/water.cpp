// The water surface: its block, its generated textures, the choice of
// technique and the per-frame waves and scrolling.

#include "engine/map/water/water.h"
#include "engine/map/water/watermtlint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grconst.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/img/imgfmt.h"

#include <cmath>
#include <new>

namespace {

// Turns parameters and elapsed time into a surface model whose texture stages are aimed for the
// camera. WaterUpdate advances the shared clocks and sets the height; Setup then builds textures,
// materials and disc, or rebuilds them when technique, radius or target size asks for it, and
// Animate applies colours, scrolling and constants. WaterSetCamera aims the stages again for the
// view in force, WaterAddModel hands the model out and WaterRenderReflection fills the target.
// Setters that change a texture or the quality drop what was built, so a WaterUpdate must come
// before the model is used again.
constexpr float TWO_PI = 6.28318530717958648f;
// Radians per second, one for each phase in WaterAnimation.
constexpr float WAVE_SPEEDS[4] = {4.586267f, 2.3271058f, 0.9336085f, 0.28611958f};
constexpr uint32_t INITIAL_COLOR = 0xC0C0C0C0u;
constexpr uint32_t FLAT_NOISE = 0xFF808080u;
constexpr uint32_t BLACK_PATTERN = 0xFF000000u;
constexpr uint32_t COLOR_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
// 64 MB. A device with less gets the lower target size; one with exactly this much keeps the
// higher.
constexpr int64_t HIGH_QUALITY_MEMORY = 0x4000000;
constexpr float LAYERS_PER_SECOND = 32.0f / 3.0f;

// Texture stages: generated from the position through a transform.
constexpr int32_t GENERATED = -1;
constexpr uint32_t STAGE_FLAGS = GR_TEXFLAG_TRANSFORM;
constexpr uint32_t MATERIAL_FLAGS = GR_MATERIAL_DISABLE_CULLING;
constexpr uint32_t MATERIAL_SORT = 6;
constexpr uint32_t TEXOP_ADD = 3;
constexpr uint32_t TEXOP_MODULATE = 13;

// Texture transform indexes of the model. The perturbation's stage takes
// its bump matrix from the texture projection of its own index.
enum : int32_t {
    TRANSFORM_PATTERN = 0,
    TRANSFORM_REFLECTION = 1,
    TRANSFORM_NOISE = 2,
    TRANSFORM_FRESNEL = 3,
    TRANSFORM_SPECULAR = 4,
};

// The perturbation moves the reflection by at most this share of the
// screen per unit of the second noise scale.
constexpr float BUMP_PER_SCALE = 0.04f;
// The sun's spot spans the specular texture over this share of the screen.
constexpr float SPECULAR_SPREAD = 0.75f;
constexpr uint32_t CLAMPED = GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
constexpr uint32_t FRAME_BLEND_OPAQUE = 0;

// Shared by every water: one surface is on screen at a time.
struct WaterAnimation {
    float phases[4];
    // Texture units summed up update by update, so a change of wind bends the path of the scroll
    // without a jump.
    float patternOffset[2];
    float noiseOffset[2];
    // Runs from 0 up to 32; its whole part is the noise layer to show.
    float layerPhase;
    uint32_t layer;
};
WaterAnimation s_anim;

// Without a device no capability is reported, which leaves technique 0 as the only choice.
uint32_t Caps() {
    return GrDeviceExists() ? (uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// The field is nulled as well, since BuildTextures, Animate and UpdateReflectionTarget read a null
// handle as "not there".
void Close(HGrTexture* texture) {
    HandleCloseSafe((HHandle)*texture);
    *texture = nullptr;
}

void FreeName(char16_t** name) {
    if (*name)
        MemFree(*name);
    *name = nullptr;
}

// A null and an empty name both become null, which BuildTextures takes as the sign to make the
// texture itself.
char16_t* CopyName(const char16_t name[]) {
    return name && name[0] ? StrDup(name) : nullptr;
}

// Halves the longer side down to 1 and counts the steps: 256 by 4 has 9 levels.
uint32_t LevelCount(uint32_t w, uint32_t h) {
    uint32_t levels = 1;
    for (uint32_t side = w > h ? w : h; side > 1; side >>= 1)
        ++levels;
    return levels;
}

// The shorter side stays at 1 while the longer still shrinks: 256 by 4 at level 3 is 32 by 1.
uint32_t LevelSide(uint32_t side, uint32_t level) {
    const uint32_t value = side >> level;
    return value ? value : 1;
}

// A full chain of levels of bytesPerTexel, each made by fill from its own
// size.
template <typename Fill>
HGrTexture BuildChain(uint32_t format, uint32_t w, uint32_t h, uint32_t bytesPerTexel, Fill fill) {
    const uint32_t levels = LevelCount(w, h);
    // Sixteen levels cover a longer side of up to 65535.
    void* bits[16] = {};
    ASSERT(levels <= 16);
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t lw = LevelSide(w, level), lh = LevelSide(h, level);
        bits[level] = MEM_ALLOC((size_t)lw * lh * bytesPerTexel);
        fill(lw, lh, level, bits[level]);
    }
    // The level buffers live until this call returns and are then freed, whether or not a texture
    // came back.
    const HGrTexture texture = GrTextureCreate(bits, format, {w, h}, levels, 0);
    for (uint32_t level = 0; level < levels; ++level)
        MemFree(bits[level]);
    return texture;
}

HGrTexture BuildFresnel() {
    return BuildChain(GR_FORMAT_A8, 256, 4, 1, [](uint32_t w, uint32_t h, uint32_t, void* out) {
        WaterFresnelLevel(w, h, (uint8_t*)out);
    });
}

HGrTexture BuildPerturbation() {
    return BuildChain(GR_FORMAT_VU88, 256, 256, 2, [](uint32_t w, uint32_t h, uint32_t level, void* out) {
        WaterPerturbationLevel(w, h, level, (int8_t*)out);
    });
}

HGrTexture BuildSpecular() {
    return BuildChain(GR_FORMAT_L8, 256, 256, 1, [](uint32_t w, uint32_t h, uint32_t, void* out) {
        WaterSpecularLevel(w, h, (uint8_t*)out);
    });
}

HGrTexture SolidTexture(uint32_t color) {
    return GrBuildColorTextureEx(&color, COLOR_TEXTURE_FLAGS);
}

// Techniques that draw the reflection, and what else each keeps.
bool UsesReflection(uint32_t technique) {
    return technique >= 1 && technique <= 4;
}
bool UsesColorTexture(uint32_t technique) {
    return technique == 1 || technique == 2;
}
bool UsesNoise(uint32_t technique) {
    return technique == 1;
}
bool UsesPerturbation(uint32_t technique) {
    return technique >= 2 && technique <= 4;
}
bool UsesFresnel(uint32_t technique) {
    return technique == 3 || technique == 4;
}
bool UsesSpecular(uint32_t technique) {
    return technique == 4;
}

void ReleaseMaterials(MapWater* water) {
    for (HGrMaterial& material : water->materials) {
        HandleCloseSafe((HHandle)material);
        material = nullptr;
    }
}

void ReleaseModel(MapWater* water) {
    HandleCloseSafe((HHandle)water->m_model);
    water->m_model = nullptr;
}

void ReleaseTextures(MapWater* water) {
    Close(&water->textureColor);
    Close(&water->m_textureFresnel);
    for (HGrTexture& noise : water->m_textureNoise)
        Close(&noise);
    Close(&water->m_texturePattern);
    Close(&water->m_texturePerturbation);
    Close(&water->reflection);
    water->reflectionDims = {0, 0};
    Close(&water->m_textureSpecular);
}

// The next rebuild starts from nothing.
void ForceRebuild(MapWater* water) {
    // Names, programs and the marks of unavailable techniques are kept, so the next Setup loads
    // the same textures and does not try a failed technique again. The null model is what sends
    // Setup down its building path.
    ReleaseModel(water);
    ReleaseMaterials(water);
    ReleaseTextures(water);
    water->m_technique = WATER_TECHNIQUE_NONE;
}

// True when a new target was made.
bool UpdateReflectionTarget(MapWater* water) {
    if (!GrDeviceExists())
        return false;
    // The size is worked out from the device's metrics on every call, so a new screen mode is
    // noticed at the next update.
    const Coord2u dims = WaterReflectionDims(
        water->m_reflectQuality, GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
        GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT), GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY));
    if (water->reflection && dims.x == water->reflectionDims.x && dims.y == water->reflectionDims.y)
        return false;
    // Materials made earlier were given the old target. After a true result the caller has to make
    // them anew, as Setup does.
    Close(&water->reflection);
    water->reflection = GrTextureCreateRenderTarget(dims, false);
    water->reflectionDims = dims;
    GrDevicePreloadTextures(nullptr, 1, &water->reflection);
    return true;
}

HGrMaterial PatternMaterial(const MapWater& water) {
    const uint32_t ops[1] = {GR_TEXOP_LOAD};
    const uint32_t flags[1] = {STAGE_FLAGS};
    const int32_t sets[1] = {GENERATED};
    const int32_t transforms[1] = {TRANSFORM_PATTERN};
    return GrMaterialCreate(1, &water.m_texturePattern, ops, flags, sets, transforms, MATERIAL_FLAGS,
                            MATERIAL_SORT);
}

// The reflection seen through one noise layer, tinted by the colour and
// lit by the pattern.
HGrMaterial NoiseMaterial(const MapWater& water, uint32_t layer) {
    const HGrTexture textures[4] = {water.m_textureNoise[layer], water.reflection, water.textureColor,
                                    water.m_texturePattern};
    const uint32_t ops[4] = {GR_TEXOP_LOAD, TEXOP_MODULATE, TEXOP_MODULATE, TEXOP_ADD};
    const uint32_t flags[4] = {STAGE_FLAGS, STAGE_FLAGS | GR_TEXFLAG_PROJECTED, 0, STAGE_FLAGS};
    const int32_t sets[4] = {GENERATED, GENERATED, GENERATED, GENERATED};
    // The tint is one solid colour, the same at any coordinate, so its stage has no transform.
    const int32_t transforms[4] = {TRANSFORM_NOISE, TRANSFORM_REFLECTION, -1, TRANSFORM_PATTERN};
    return GrMaterialCreate(4, textures, ops, flags, sets, transforms, MATERIAL_FLAGS, MATERIAL_SORT);
}

// The perturbation bends the lookup of the stage after it.
HGrMaterial PerturbedMaterial(const MapWater& water) {
    const HGrTexture textures[4] = {water.m_texturePerturbation, water.reflection, water.textureColor,
                                    water.m_texturePattern};
    const uint32_t ops[4] = {GR_TEXOP_BUMP_ENV_MAP, GR_TEXOP_LOAD, TEXOP_MODULATE, TEXOP_ADD};
    const uint32_t flags[4] = {STAGE_FLAGS, STAGE_FLAGS | GR_TEXFLAG_PROJECTED, 0, STAGE_FLAGS};
    const int32_t sets[4] = {GENERATED, GENERATED, GENERATED, GENERATED};
    const int32_t transforms[4] = {TRANSFORM_NOISE, TRANSFORM_REFLECTION, -1, TRANSFORM_PATTERN};
    return GrMaterialCreate(4, textures, ops, flags, sets, transforms, MATERIAL_FLAGS, MATERIAL_SORT);
}

// Techniques 3 and 4: the reflection through the perturbation, mixed by
// the Fresnel term, with the pattern or the sun's highlight.
void ProgramTextures(const MapWater& water, bool specular, HGrTexture textures[4]) {
    textures[0] = water.m_texturePerturbation;
    textures[1] = water.reflection;
    textures[2] = water.m_textureFresnel;
    textures[3] = specular ? water.m_textureSpecular : water.m_texturePattern;
}

HGrMaterial ProgramMaterial(const MapWater& water, uint32_t technique) {
    const bool specular = technique == 4;
    HGrTexture textures[4];
    ProgramTextures(water, specular, textures);
    const uint32_t projected = STAGE_FLAGS | GR_TEXFLAG_PROJECTED;
    // The Fresnel and specular lookups can leave 0 to 1. Clamping holds them at the edge;
    // repeating would turn a slope of 1.2 into 0.2 and show a strong reflection edge in the wrong
    // place.
    const uint32_t flags[4] = {STAGE_FLAGS, projected, projected | CLAMPED,
                               specular ? projected | CLAMPED : STAGE_FLAGS};
    const int32_t sets[4] = {GENERATED, GENERATED, GENERATED, GENERATED};
    const int32_t transforms[4] = {TRANSFORM_NOISE, TRANSFORM_REFLECTION, TRANSFORM_FRESNEL,
                                   specular ? TRANSFORM_SPECULAR : TRANSFORM_PATTERN};
    const uint32_t count = 4;
    const uint32_t blend = FRAME_BLEND_OPAQUE;
    const HGrMaterialProgram program =
        water.programs[specular ? WATER_PROGRAM_SPECULAR : WATER_PROGRAM_FRESNEL];
    // A program that could not be created gives a null material, which Validated counts as a
    // failure, so the choice moves on to the next lower technique.
    return program ? GrMaterialCreateProgram(1, &program, nullptr, &count, textures, flags, sets, transforms,
                                             &blend, MATERIAL_FLAGS, MATERIAL_SORT)
                   : nullptr;
}

// A device without program objects runs the same programs from their
// material files, the driver generating the coordinates.
HGrMaterial FileMaterial(const MapWater& water, uint32_t technique) {
    const bool specular = technique == 4;
    HGrTexture textures[4];
    ProgramTextures(water, specular, textures);
    uint32_t bytes = 0;
    const void* const data =
        IWaterMaterialFile(specular ? WATER_PROGRAM_SPECULAR : WATER_PROGRAM_FRESNEL, &bytes);
    const uint32_t transforms[4] = {TRANSFORM_NOISE, TRANSFORM_REFLECTION, TRANSFORM_FRESNEL,
                                    (uint32_t)(specular ? TRANSFORM_SPECULAR : TRANSFORM_PATTERN)};
    return GrMaterialCreateFromData(bytes, data, 4, textures, 4, transforms, MATERIAL_FLAGS);
}

// Makes a new material from the textures now in the water, so those must exist already. The caller
// owns the result, which may be null. Technique 1 gets layer 0 here; its other layers are made by
// the callers.
HGrMaterial TechniqueMaterial(const MapWater& water, uint32_t technique) {
    switch (technique) {
    case 0:
        return PatternMaterial(water);
    case 1:
        return NoiseMaterial(water, 0);
    case 2:
        return PerturbedMaterial(water);
    case 3:
    case 4:
        return (Caps() & WATER_CAPS_PROGRAMS) ? ProgramMaterial(water, technique)
                                              : FileMaterial(water, technique);
    default:
        ASSERTMSG(false, "No valid case for switch variable 'm_technique'");
        return nullptr;
    }
}

bool Validated(HGrMaterial material) {
    return material && GrDeviceExists() && GrDeviceValidateMaterial(nullptr, material);
}

// Builds for every technique at once, because ChooseTechnique may try several materials before one
// validates; ReleaseUnused closes the surplus afterwards. The fields must be null on entry, as a
// handle overwritten here could no longer be closed.
void BuildTextures(MapWater* water) {
    // Starts from the last colour applied, so Animate has nothing to copy after a rebuild if the
    // colour is the same.
    water->textureColor = SolidTexture(water->color);
    ASSERTMSG(!water->m_textureFresnel, "!m_textureFresnel");
    water->m_textureFresnel = BuildFresnel();
    for (uint32_t layer = 0; layer < WATER_NOISE_LAYERS; ++layer) {
        ASSERTMSG(!water->m_textureNoise[layer], "!m_textureNoise[layer]");
        water->m_textureNoise[layer] = water->noiseNames[layer]
                                           ? GrTextureCreateFromFile(water->noiseNames[layer], 0)
                                           : SolidTexture(FLAT_NOISE);
    }
    ASSERTMSG(!water->m_texturePattern, "!m_texturePattern");
    // Without a pattern texture black is used, which contributes nothing where the pattern is
    // added.
    water->m_texturePattern =
        water->patternName ? GrTextureCreateFromFile(water->patternName, 0) : SolidTexture(BLACK_PATTERN);
    ASSERTMSG(!water->m_texturePerturbation, "!m_texturePerturbation");
    water->m_texturePerturbation =
        water->perturbationName ? GrTextureCreateFromFile(water->perturbationName, 0) : BuildPerturbation();
    UpdateReflectionTarget(water);
    ASSERTMSG(!water->m_textureSpecular, "!m_textureSpecular");
    water->m_textureSpecular = BuildSpecular();
}

// Programs don't depend on size, quality or textures, so they survive rebuilds; a slot already
// filled is skipped, and WaterDestroy closes them.
void CreatePrograms(MapWater* water) {
    for (uint32_t which = 0; which < WATER_PROGRAMS; ++which) {
        if (water->programs[which])
            continue;
        uint32_t bytes = 0, constantCount = 0;
        const void* const code = IWaterProgramCode(which, &bytes);
        const char* const* const constants = IWaterProgramConstants(which, &constantCount);
        water->programs[which] =
            GrMaterialProgramCreate(GR_PROGRAM_PIXEL, bytes, code, constantCount, constants);
    }
}

// Marks are only ever cleared here; WaterCreate alone sets them. Without a reflection target 1 to
// 4 all fall out, and without either Fresnel flag 3 and 4 do.
void MarkUnavailable(MapWater* water, uint32_t caps) {
    if (!(caps & WATER_CAPS_REFLECTION))
        for (uint32_t technique = 1; technique < WATER_TECHNIQUES; ++technique)
            water->available[technique] = 0;
    if (!(caps & WATER_CAPS_FRESNEL_A) || !(caps & WATER_CAPS_FRESNEL_B)) {
        water->available[3] = 0;
        water->available[4] = 0;
    }
}

// The best technique up to desired that the device validates; technique 0
// needs no validation.
uint32_t ChooseTechnique(MapWater* water, uint32_t desired) {
    // Counts down from the dearest, so the first material that validates is the best. Desired 3
    // skips 4, then tries 3, 2 and 1.
    for (uint32_t technique = 4; technique >= 1; --technique) {
        if (desired < technique || !water->available[technique])
            continue;
        const HGrMaterial material = TechniqueMaterial(*water, technique);
        if (Validated(material)) {
            // The validated material is kept and not made a second time. For technique 1 the other
            // 31 layers follow without a question of their own, as they differ from layer 0 only
            // in the noise texture.
            water->materials[0] = material;
            if (technique == 1)
                for (uint32_t layer = 1; layer < WATER_NOISE_LAYERS; ++layer)
                    water->materials[layer] = NoiseMaterial(*water, layer);
            return technique;
        }
        // A rejected candidate is closed and its technique marked, so later frames neither leak it
        // nor validate it again.
        HandleCloseSafe((HHandle)material);
        water->available[technique] = 0;
    }
    water->materials[0] = PatternMaterial(*water);
    return 0;
}

// Relies on m_technique being set already. The material chosen uses none of the textures closed
// here.
void ReleaseUnused(MapWater* water) {
    const uint32_t technique = water->m_technique;
    if (!UsesReflection(technique)) {
        Close(&water->reflection);
        water->reflectionDims = {0, 0};
    }
    if (!UsesColorTexture(technique))
        Close(&water->textureColor);
    if (!UsesNoise(technique))
        for (HGrTexture& noise : water->m_textureNoise)
            Close(&noise);
    if (!UsesPerturbation(technique))
        Close(&water->m_texturePerturbation);
    if (!UsesFresnel(technique))
        Close(&water->m_textureFresnel);
    if (!UsesSpecular(technique))
        Close(&water->m_textureSpecular);
}

// Lays out a flat disc round the origin: a centre vertex, then rings of 24 vertices numbered
// outwards, so ring r begins at index 24 r + 1. Its material is materials[0], which therefore has
// to exist first. Height and place come later from the model's transform.
void BuildModel(MapWater* water) {
    struct Vertex {
        float x, y, z;
        float nx, ny, nz;
    };
    static_assert(sizeof(Vertex) == 24);
    Vertex vertices[WATER_VERTICES];
    uint16_t indices[WATER_INDICES];
    vertices[0] = {0, 0, 0, 0, 0, -1};
    uint32_t count = 1;
    for (uint32_t ring = 0; ring < WATER_RINGS; ++ring) {
        // Squaring packs the rings near the centre, where the eye is. Ring 5 lies at (5 / 15)^2 =
        // 1/9 of the radius, ring 10 at 4/9 and ring 15 at the full radius.
        const float ringRadius = ((float)ring / 15.0f) * ((float)ring / 15.0f) * water->radius;
        for (uint32_t step = 0; step < WATER_RING_VERTICES; ++step) {
            // The last vertex repeats the first, so the seam closes exactly.
            const float angle = step == WATER_RING_VERTICES - 1 ? 0.0f : (float)step / 23.0f * TWO_PI;
            // The normal is -z, which is up.
            vertices[count++] = {ringRadius * std::cos(angle), ringRadius * std::sin(angle), 0, 0, 0, -1};
        }
    }
    uint32_t at = 0;
    // A fan from the centre to the first ring: step 0 gives 0, 2, 1.
    for (uint32_t s = 0; s < 23; ++s) {
        indices[at++] = 0;
        indices[at++] = (uint16_t)(s + 2);
        indices[at++] = (uint16_t)(s + 1);
    }
    // The last triangle of the fan joins vertices 24 and 1, which lie at the same place.
    indices[at++] = 0;
    indices[at++] = 1;
    indices[at++] = 24;
    for (uint32_t c = 0; c < 15; ++c) {
        for (uint32_t s = 0; s < 23; ++s) {
            const uint32_t t = (s + 1) % 24;
            // A quad between ring c and the next: a and b on the inner ring, e and d beyond them
            // on the outer. For c = 0 and s = 0 that is 1, 2, 26 and 25, cut into the triangles 1,
            // 2, 26 and 1, 26, 25.
            const uint16_t a = (uint16_t)(24 * c + s + 1), b = (uint16_t)(24 * c + t + 1);
            const uint16_t d = (uint16_t)(24 * c + 25 + t), e = (uint16_t)(24 * c + 25 + s);
            indices[at++] = a;
            indices[at++] = b;
            indices[at++] = d;
            indices[at++] = a;
            indices[at++] = d;
            indices[at++] = e;
        }
    }
    // 1 + 16 x 24 = 385 vertices, and 24 x 3 + 15 x 23 x 6 = 2142 indices. The arrays are sized by
    // the constants, so rings, steps and constants must change together.
    ASSERT(count == WATER_VERTICES && at == WATER_INDICES);
    const HGrGeoset geoset =
        GrGeosetCreate(WATER_VERTICES, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, WATER_INDICES, indices, 0);
    const HHandle geometry = (HHandle)geoset;
    water->m_model = GrModelCreate(1, &geometry, &water->materials[0], nullptr, nullptr);
    HandleClose((HHandle)geoset);
    // Matches the material just given to the model. If the shared clock stands at another layer,
    // Animate switches within the same update.
    water->layer = 0;
}

// A positive Fresnel term outranks the second noise scale, and specular counts only along with it:
// fresnel 0 with specular 2 still gives 1 or 2. The result is never 0.
uint32_t DesiredTechnique(const WaterParams& params) {
    uint32_t desired = 1;
    if (params.noiseScale2 > 0.0f)
        desired = 2;
    if (params.fresnel > 0.0f)
        desired = params.specular != 0.0f ? 4 : 3;
    return desired;
}

void Setup(MapWater* water, const WaterParams& params) {
    const uint32_t desired = DesiredTechnique(params);
    // A rebuild needs a different technique that is still available. Without that test, a water
    // that had fallen back from 4 to 2 would be torn down on every frame that asks for 4. A new
    // radius always rebuilds, since it is built into the vertices.
    if ((desired != water->m_technique && desired < WATER_TECHNIQUES && water->available[desired] &&
         water->m_technique != WATER_TECHNIQUE_NONE) ||
        params.radius != water->radius) {
        ForceRebuild(water);
        water->radius = params.radius;
    }
    if (water->m_model) {
        // Only the target's size changed: the technique and the other textures stay, and just the
        // materials and the model that uses them are made again.
        if (UsesReflection(water->m_technique) && UpdateReflectionTarget(water)) {
            // The materials hold the old target.
            ReleaseModel(water);
            ReleaseMaterials(water);
            water->materials[0] = TechniqueMaterial(*water, water->m_technique);
            if (water->m_technique == 1)
                for (uint32_t layer = 1; layer < WATER_NOISE_LAYERS; ++layer)
                    water->materials[layer] = NoiseMaterial(*water, layer);
            BuildModel(water);
        }
        return;
    }
    // From here the order is fixed: textures before materials, marks and programs before the
    // choice, and the model last, as it takes materials[0].
    ReleaseTextures(water);
    BuildTextures(water);
    MarkUnavailable(water, Caps());
    if (Caps() & WATER_CAPS_PROGRAMS)
        CreatePrograms(water);
    water->m_technique = ChooseTechnique(water, desired);
    ReleaseUnused(water);
    BuildModel(water);
}

// The stages' coordinates are the camera-space positions the device
// generates. A ground layer takes them back to the world first, then
// scrolls by offset and scales; the environment's scale of 0 holds the
// whole surface on one texel (the scale itself takes no zero).
void SetGroundTransform(HGrModel model, int32_t index, const float offset[2], float scale) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    // The call made last acts first on a position, so the offset is added after scaling and counts
    // in texture units.
    const float translate[3] = {offset[0], offset[1], 0.0f};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, translate);
    if (scale != 0.0f && std::isfinite(scale)) {
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, scale);
        // Undoing the view ties the texture to the world; otherwise the pattern would move along
        // with the camera.
        GrTransformLoadViewInverse(GR_TRANSFORM_TEXTURE);
    } else {
        const float flat[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const float depth[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, flat, flat, depth);
    }
    GrModelSetTexTransform(model, (uint32_t)index);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// A projected stage: the rows give u, v and the divisor from the camera
// space position.
void SetProjectedTransform(HGrModel model, int32_t index, const float u[4], const float v[4],
                           const float w[4]) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, u, v, w);
    GrModelSetTexTransform(model, (uint32_t)index);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

float Dot3(const float a[4], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The projection's rows X, Y and W through a bias onto texture space:
// u = (a X + c W) / W, v = (b Y + d W) / W, so that a point at clip x, y
// lands at (c + a x, d + b y).
void SetScreenTransform(HGrModel model, int32_t index, float a, float c, float b, float d) {
    // Reads the projection in force at the time of the call, so the camera has to be set up before
    // the stages are aimed.
    const GrMatrix& p = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    float u[4], v[4], w[4];
    for (uint32_t k = 0; k < 4; ++k) {
        // With a = c = 0.5, clip x from -1 to 1 lands on u from 0 to 1. The c W term turns into a
        // plain offset once the stage divides by W.
        u[k] = a * p.m[0][k] + c * p.m[2][k];
        v[k] = b * p.m[1][k] + d * p.m[2][k];
        w[k] = p.m[2][k];
    }
    SetProjectedTransform(model, index, u, v, w);
}

// The reflection target holds the mirrored camera's picture, which is the
// frame's picture upside down: the frame's clip position maps straight
// onto it, v growing with y. The reflection scale narrows the lookup.
void SetReflectionTransform(const MapWater& water) {
    // A reflection scale of 0.5 gives 1 and uses the whole target; a scale of 1 gives 0.5, so u
    // runs only from 0.25 to 0.75. Zero, negative and non-finite scales act like 0.5.
    const float scale = water.reflectionScale > 0.0f && std::isfinite(water.reflectionScale)
                            ? 1.0f / (2.0f * water.reflectionScale)
                            : 1.0f;
    SetScreenTransform(water.m_model, TRANSFORM_REFLECTION, 0.5f * scale, 0.5f, 0.5f * scale, 0.5f);
}

// The Fresnel texture's column is the slope of the view onto the surface:
// the eye's height over the surface by the distance ahead (the camera
// space z), held inside the texture by the program.
void SetFresnelTransform(const MapWater& water, float eyeHeight) {
    // The height sits in the constant column and is divided by z. An eye 200 above the surface
    // looking at a point 800 ahead reads u = 0.25, column 64 of 256, where the texture holds 42.
    // An eye at or below the surface reads column 0, the full 255.
    const float u[4] = {0.0f, 0.0f, 0.0f, eyeHeight > 0.0f ? eyeHeight : 0.0f};
    const float v[4] = {0.0f, 0.0f, 0.5f, 0.0f};
    const float w[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    SetProjectedTransform(water.m_model, TRANSFORM_FRESNEL, u, v, w);
}

// The specular spot sits on the sun's mirror image in the surface: the
// direction towards the sun with its height turned over, seen through the
// view's turn and the projection. A sun behind the camera puts the spot
// off the screen.
void SetSpecularTransform(const MapWater& water) {
    // sunDir points away from the sun, so all three signs would turn to face it; leaving z as it
    // is turns the height over. The light (0, -0.94, 0.34) gives (0, 0.94, 0.34): ahead and, with
    // up at -z, downwards.
    const float toSun[3] = {-water.sunDir[0], -water.sunDir[1], water.sunDir[2]};
    const GrMatrix& view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    // Only the turning part of the view is applied, since a direction has no place to be moved
    // from.
    const float camera[3] = {Dot3(view.m[0], toSun), Dot3(view.m[1], toSun), Dot3(view.m[2], toSun)};
    const GrMatrix& p = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    const float x = Dot3(p.m[0], camera), y = Dot3(p.m[1], camera), w = Dot3(p.m[2], camera);
    // The divisor is not above 0 for a sun beside or behind the camera. The 100 then shifts u and
    // v to about -66, which clamping holds at the first column and row, where each level of the
    // specular texture is 0.
    const float sx = w > 0.0f ? x / w : 100.0f, sy = w > 0.0f ? y / w : 100.0f;
    const float k = 0.5f / SPECULAR_SPREAD;
    // Solved so that clip position (sx, sy) reads the texture's centre: u = 0.5 + k (x - sx). With
    // k = 0.667 the edge is reached 0.75 away from the spot.
    SetScreenTransform(water.m_model, TRANSFORM_SPECULAR, k, 0.5f - k * sx, k, 0.5f - k * sy);
}

// The perturbation's bump matrix: its offsets scaled by the second noise
// scale (within the matrix's bound of 1).
void SetBumpMatrix(const MapWater& water) {
    float scale = water.bumpScale;
    // The bound is reached at a second noise scale of 25, since 25 x 0.04 = 1. A non-finite scale
    // counts as 0.
    scale = std::isfinite(scale) ? (scale < -1.0f ? -1.0f : scale > 1.0f ? 1.0f : scale) : 0.0f;
    GrTransformPush(GR_TRANSFORM_TEXTURE_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE_PROJECTION);
    // Scaling takes no zero, so no bending is expressed as a factor too small to show.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE_PROJECTION, scale != 0.0f ? scale : 1e-6f);
    GrModelSetTexProjection(water.m_model, TRANSFORM_NOISE);
    GrTransformPop(GR_TRANSFORM_TEXTURE_PROJECTION, 1);
}

// Every stage's coordinates for the current view and projection.
void AimStages(const MapWater& water, float eyeHeight) {
    // Works from the scales Animate stored in the water and the offsets in s_anim, with the view
    // and projection set at the moment, and may run more than once a frame.
    SetGroundTransform(water.m_model, TRANSFORM_PATTERN, s_anim.patternOffset, water.patternScale);
    const float none[2] = {0.0f, 0.0f};
    const uint32_t technique = water.m_technique;
    // Technique 1 shows movement by changing layers, so its noise stays in place; from 2 on one
    // perturbation texture scrolls instead.
    SetGroundTransform(water.m_model, TRANSFORM_NOISE, technique >= 2 ? s_anim.noiseOffset : none,
                       water.noiseScale);
    if (UsesReflection(technique)) {
        SetReflectionTransform(water);
        SetBumpMatrix(water);
        SetFresnelTransform(water, eyeHeight);
        SetSpecularTransform(water);
    }
}

// Keeps the tint's alpha within 1 to 254 and leaves the colour bytes alone: 0xFF102030 becomes
// 0xFE102030.
uint32_t ClampAlpha(uint32_t color) {
    uint32_t alpha = color >> 24;
    if (alpha == 0)
        alpha = 1;
    else if (alpha == 255)
        alpha = 254;
    return (color & 0xFFFFFFu) | (alpha << 24);
}

void SetConstant(int32_t* handle, const char name[], const float value[4]) {
    // A negative handle means not yet looked up, so the search by name normally happens once for
    // each water and constant.
    if (*handle < 0)
        *handle = (int32_t)GrMaterialConstGetIndex(name);
    GrDeviceSetConstant(nullptr, (uint32_t)*handle, value);
}

// Takes the bytes in the order alpha, red, green, blue from the top, and writes red first and
// alpha last.
void ColorToFloats(uint32_t color, float out[4]) {
    out[0] = (float)((color >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((color >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(color & 0xFF) / 255.0f;
    out[3] = (float)(color >> 24) / 255.0f;
}

void Animate(MapWater* water, float elapsed, const uint8_t sunColor[3], const WaterParams& params) {
    const uint32_t technique = water->m_technique;
    const uint32_t second = params.color2;
    GrModelSetColor(water->m_model, &second);
    // Hidden water returns early: scrolling and noise stand still, while the waves, advanced in
    // WaterUpdate, go on.
    water->visible = (params.color1 >> 24) != 0 || (params.color2 >> 24) != 0;
    if (!water->visible)
        return;

    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // Places the disc at the wave height in world space; WaterSetCamera later replaces this with a
    // place relative to the eye.
    const float at[3] = {0.0f, 0.0f, water->height};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrModelSetTransform(water->m_model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    // With wind 0.6 and speed 1 the pattern moves by 0.006 of its texture in a second.
    s_anim.patternOffset[0] += params.windX * (elapsed * 0.01f * params.patternSpeed);
    s_anim.patternOffset[1] += params.windY * (elapsed * 0.01f * params.patternSpeed);
    // At a scale of 1 the pattern repeats every 4000 units.
    water->patternScale = params.patternScale * 0.00025f;
    water->reflectionScale = params.reflectionScale;
    if (technique >= 2) {
        // The noise runs against the pattern's direction and, at equal speeds, twice as fast in
        // texture units.
        s_anim.noiseOffset[0] -= params.windX * (params.noiseSpeed * elapsed * 0.02f);
        s_anim.noiseOffset[1] -= params.windY * (params.noiseSpeed * elapsed * 0.02f);
        // One repeat is 2000 units for the perturbation, while technique 1 below uses 1000 for its
        // noise layers.
        water->noiseScale = params.noiseScale * 0.0005f;
        water->bumpScale = params.noiseScale2 * BUMP_PER_SCALE;
    } else {
        water->noiseScale = params.noiseScale * 0.001f;
        water->bumpScale = 0.0f;
    }
    // Until the sky pass aims them from its camera, the stages look from
    // the current view with the eye at the surface.
    AimStages(*water, 0.0f);

    const uint32_t color = ClampAlpha(params.color1);
    // The colour is compared after clamping, the same form that is stored, so an alpha of 0 or 255
    // does not cause a copy every frame.
    if (UsesColorTexture(technique) && color != water->color) {
        water->color = color;
        // The new colour is copied into the existing texture, so the materials that use it need no
        // rebuilding. This is why solid textures are made modifiable.
        const HGrTexture solid = SolidTexture(color);
        if (water->textureColor)
            GrTextureBlt(water->textureColor, {0, 0}, solid, 0);
        HandleClose((HHandle)solid);
    }

    if (technique >= 2 && GrDeviceExists()) {
        float value[4];
        // The constants take the colour as given; the alpha clamp applies to the tint texture
        // only.
        ColorToFloats(params.color1, value);
        SetConstant(&water->constAbsorption, "waterAbsorption", value);
        ColorToFloats(params.color2, value);
        SetConstant(&water->constPattern, "waterPattern", value);
        const float fresnel[4] = {params.fresnel, params.fresnel, params.fresnel, params.fresnel};
        SetConstant(&water->constFresnel, "waterFresnel", fresnel);
        if (technique == 4) {
            // The only place sunColor is read, so it matters for technique 4 alone. Specular 2
            // with a sun byte of 200 gives 2 x 200 / 255 = 1.57, which may exceed 1.
            const float specular[4] = {params.specular * sunColor[0] / 255.0f,
                                       params.specular * sunColor[1] / 255.0f,
                                       params.specular * sunColor[2] / 255.0f, 1.0f};
            SetConstant(&water->constSpecularColor, "waterSpecularColor", specular);
        }
    }

    if (technique == 1 && params.noiseScale != 0.0f) {
        // Wraps after 32 layers, so a long frame skips layers and keeps the pace. A noise scale of
        // 0 stops the clock as well as the picture.
        s_anim.layerPhase = std::fmod(s_anim.layerPhase + elapsed * LAYERS_PER_SECOND, 32.0f);
        const uint32_t layer = (uint32_t)std::floor(s_anim.layerPhase) & 31u;
        s_anim.layer = layer;
        // The material is exchanged only on a new layer; frames in between leave the model alone.
        if (layer != water->layer) {
            ASSERTMSG(water->materials[layer], "m_material[layer]");
            GrModelSetMaterial(water->m_model, water->materials[layer]);
            water->layer = layer;
        }
    }
}

} // namespace

// On a capable device these give technique 3, as Fresnel is above 0 and specular is 0. The two
// alphas, 0xC0 and 0x60, make the water visible and let it ask for its reflection pass.
WaterParams WaterDefaultParams() {
    WaterParams params = {};
    params.level = 0.0f;
    params.radius = WATER_ENV_RADIUS;
    params.waveAmplitude = 1.0f;
    params.noiseScale = 1.0f;
    params.noiseScale2 = 1.0f;
    params.noiseSpeed = 1.0f;
    params.patternScale = 1.0f;
    params.patternSpeed = 1.0f;
    params.fresnel = 0.5f;
    params.specular = 0.0f;
    params.reflectionScale = 0.5f;
    // No wind: the environment's default.
    params.windX = 0.0f;
    params.windY = 0.0f;
    params.color1 = 0xC080B0D0u;
    params.color2 = 0x60808080u;
    return params;
}

// The object is constructed in memory from the project's allocator, so it has to be released
// through WaterDestroy and not with delete. Nothing on the device is made until the first update.
MapWater* WaterCreate() {
    MapWater* const water = new (MEM_ALLOC_ZERO(sizeof(MapWater))) MapWater();
    // 0 would pass for an index already found, so "not looked up" is -1.
    water->constAbsorption = water->constFresnel = water->constPattern = water->constSpecularColor = -1;
    for (uint8_t& available : water->available)
        available = 1;
    water->color = INITIAL_COLOR;
    water->radius = WATER_DEFAULT_RADIUS;
    water->m_reflectQuality = 1;
    water->m_technique = WATER_TECHNIQUE_NONE;
    return water;
}

// Reads a 32-bit little-endian version and one quality byte. No input makes it fail: a short block
// or another version leaves the quality at 1, and the names are read all the same.
MapWater* WaterImport(uint32_t bytes, const void* data, const char16_t* names) {
    ASSERT(!bytes || data);
    MapWater* const water = WaterCreate();
    CByteReader reader(data, bytes);
    const uint32_t version = reader.ReadLe32();
    const uint8_t quality = reader.ReadU8();
    // The failure test comes first, because the values of a reader that ran out of bytes say
    // nothing.
    if (!reader.Failed() && version == WATER_BLOCK_VERSION)
        water->m_reflectQuality = quality ? 1 : 0;

    uint32_t count = 0;
    // Stops at the empty name or after 32, so further names are ignored. Each name is duplicated,
    // and the caller's list need not outlive the call.
    for (const char16_t* name = names; name && name[0] && count < WATER_NOISE_LAYERS;
         name += StrLen(name) + 1)
        water->noiseNames[count++] = StrDup(name);
    // Fewer layers than the animation cycles through: the rest stay flat.
    if (count && count < WATER_NOISE_LAYERS)
        LogPrint(2, u"Water names %u of %u noise textures; the rest are flat.", count, WATER_NOISE_LAYERS);
    return water;
}

// Accepts null. The steps undo WaterCreate: held handles and names first, then the destructor,
// then the memory.
void WaterDestroy(MapWater* water) {
    if (!water)
        return;
    ForceRebuild(water);
    for (HGrMaterialProgram& program : water->programs) {
        HandleCloseSafe((HHandle)program);
        program = nullptr;
    }
    for (char16_t*& name : water->noiseNames)
        FreeName(&name);
    FreeName(&water->patternName);
    FreeName(&water->perturbationName);
    water->~MapWater();
    MemFree(water);
}

float WaterGetHeight(const MapWater* water) {
    ASSERT(water);
    return water->height;
}

// Sets every clock to 0 for all waters, since they share s_anim; it does not touch a water's
// stored height or layer.
void WaterResetAnimation() {
    s_anim = WaterAnimation();
}

void WaterUpdate(MapWater* water, float elapsed, const Coord3f&, const float lightDir[3],
                 const uint8_t sunColor[3], const WaterParams& params, uint32_t* reflect) {
    ASSERT(water && reflect);
    // A missing light becomes a zero direction, for which SetSpecularTransform moves the spot off
    // the screen.
    for (uint32_t k = 0; k < 3; ++k)
        water->sunDir[k] = lightDir ? lightDir[k] : 0.0f;
    float sum = 0.0f;
    for (uint32_t k = 0; k < 4; ++k) {
        // Taking off one whole turn leaves the sine as it was. A single one is enough while a step
        // is shorter than a turn, about 1.37 s for the fastest wave.
        float phase = s_anim.phases[k] + elapsed * WAVE_SPEEDS[k];
        if (phase >= TWO_PI)
            phase -= TWO_PI;
        s_anim.phases[k] = phase;
        // The weights are 0, 0.25, 0.5 and 0.75, so the slower a wave, the more it counts, and the
        // sum stays within 1.5 either way.
        sum += std::sin(phase) * ((float)k * 0.25f);
    }
    // Amplitude 3 at level 10 therefore moves between -19 and -1. Raising the level lowers z, as
    // up is -z.
    water->height = 2.0f * params.waveAmplitude * sum - params.level;

    // Setup comes first because Animate writes to the model and its materials, which Setup may
    // just have replaced. The reflect answer below also needs the technique settled here.
    Setup(water, params);
    Animate(water, elapsed, sunColor, params);

    *reflect =
        UsesReflection(water->m_technique) && (params.color1 >> 24) != 0 && (params.color2 >> 24) != 255 ? 1
                                                                                                         : 0;
}

// Takes a copy of the name; null or empty goes back to the black pattern. Everything built is
// dropped even if the name is the same, and the file is loaded at the next update.
void WaterSetPatternTexture(MapWater* water, const char16_t name[]) {
    ASSERT(water);
    FreeName(&water->patternName);
    water->patternName = CopyName(name);
    ForceRebuild(water);
}

// Works like the pattern's setter, except that without a name the perturbation is generated.
void WaterSetPerturbationTexture(MapWater* water, const char16_t name[]) {
    ASSERT(water);
    FreeName(&water->perturbationName);
    water->perturbationName = CopyName(name);
    ForceRebuild(water);
}

void WaterSetReflectQuality(MapWater* water, uint32_t quality) {
    ASSERT(water);
    // An equal value returns early and so spares a full rebuild. The quality has to be 0 or 1, the
    // two cases WaterReflectionDims knows.
    if (quality == water->m_reflectQuality)
        return;
    water->m_reflectQuality = quality;
    ForceRebuild(water);
}

// Call it after WaterUpdate and with the frame's view and projection already set, since AimStages
// reads both. Before the first build, or while the water is hidden, it does nothing.
void WaterSetCamera(MapWater* water, const Coord3f& eye) {
    ASSERT(water);
    if (!water->m_model || !water->visible)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // The disc is centred under the eye and only its height is relative: surface 0 and eye at z =
    // -220 put it at z = 220, below the origin.
    const float at[3] = {0.0f, 0.0f, water->height - eye.z};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrModelSetTransform(water->m_model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // Up is -z: the eye stands above the surface by height - z.
    AimStages(*water, water->height - eye.z);
}

// The list receives the water's own handle, which the water closes at its next rebuild. After a
// setter has dropped the model, WaterUpdate has to run first, or the assertion is met.
void WaterAddModel(const MapWater* water, TArray<HGrModel>* models) {
    ASSERT(water && models);
    if (!water->visible)
        return;
    ASSERTMSG(water->m_model, "m_model");
    models->Add(water->m_model);
}

// Draws the models into the target between two switches of render target. The caller sets the
// mirrored camera beforehand; without a target, as with technique 0, the call does nothing.
void WaterRenderReflection(MapWater* water, uint32_t count, const HGrModel models[]) {
    ASSERT(water);
    if (!water->reflection || !GrDeviceExists())
        return;
    GrDeviceSetRenderTarget(nullptr, water->reflection, true);
    // What lies below the surface has no mirror image.
    const float plane[4] = {0.0f, 0.0f, -1.0f, water->height + 1.0f};
    GrDeviceSetClipPlanes(nullptr, 1, plane);
    const uint32_t unused = 0;
    // Done even with no models to draw. Colour is left alone, so what the models don't cover keeps
    // its former content.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &unused);
    if (count)
        GrDeviceRenderModels(nullptr, count, models, 0);
    // Target and clip plane both go back to their defaults; a plane left behind would also cut the
    // scene drawn next.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}

void WaterFresnelLevel(uint32_t w, uint32_t h, uint8_t out[]) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            out[y * w + x] = (uint8_t)std::floor(255.0 / std::pow(1.0 + (double)x / w, 8.0));
}

void WaterPerturbationLevel(uint32_t w, uint32_t h, uint32_t level, int8_t out[]) {
    // Each smaller level is flatter, 0.75 times the one before, so the bending fades with
    // distance.
    const double amplitude = std::pow(0.75, (double)level);
    for (uint32_t row = 0; row < h; ++row) {
        const double hv = (double)row / h - 0.5;
        for (uint32_t column = 0; column < w; ++column) {
            const double u = (double)column / w - 0.5;
            const double a = (hv + u) * 55.0, b = (0.85 * hv - u) * 80.0;
            const double c = (hv + u) * 140.0, d = (0.85 * u - hv) * 150.0;
            // Four plane waves with factors 32, 32, 24 and 24 reach 112 at most, which fits a
            // signed byte without clamping.
            const double first = 32.0 * amplitude * (std::cos(a) + std::cos(b)) +
                                 24.0 * amplitude * (std::cos(c) + std::cos(d));
            const double second = 32.0 * amplitude * (std::sin(a) + std::sin(b)) +
                                  24.0 * amplitude * (std::sin(c) + std::sin(d));
            // Two signed bytes for each texel, the cosine sum first and the sine sum second.
            out[2 * (row * w + column)] = (int8_t)std::lround(first);
            out[2 * (row * w + column) + 1] = (int8_t)std::lround(second);
        }
    }
}

void WaterSpecularLevel(uint32_t w, uint32_t h, uint8_t out[]) {
    for (uint32_t row = 0; row < h; ++row) {
        for (uint32_t column = 0; column < w; ++column) {
            const double dx = (double)column / w - 0.5, dy = (double)row / h - 0.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Past 0.6 the base turns negative, but the even power makes it positive again. At the
            // corner, 0.707 from the centre, it is about a millionth, and the floor below gives 0.
            double value = 255.0 * std::pow(1.0 - d / 0.6, 8.0);
            value = value < 0.0 ? 0.0 : value > 255.0 ? 255.0 : value;
            out[row * w + column] = (uint8_t)std::floor(value);
        }
    }
}

// Picks power-of-two sides no larger than the screen, with the height at most the width and the
// width at most eight times the height. 1920 by 1080 first gives 1024 by 1024, then 1024 by 512 at
// quality 1 or 512 by 256 at quality 0.
Coord2u WaterReflectionDims(uint32_t quality, int32_t width, int32_t height, int32_t videoMemory) {
    if (quality == 1 && (int64_t)videoMemory < HIGH_QUALITY_MEMORY)
        quality = 0;
    // Sizes below 2, zero and negative included, count as 2, so that halving at the lower quality
    // still leaves 1.
    const uint32_t deviceW = width < 2 ? 2u : (uint32_t)width, deviceH = height < 2 ? 2u : (uint32_t)height;
    uint32_t w = 1, h = 1;
    while (w * 2 <= deviceW)
        w *= 2;
    while (h * 2 <= deviceH)
        h *= 2;
    switch (quality) {
    case 1:
        w = w > 1024 ? 1024 : w;
        h = h > 512 ? 512 : h;
        break;
    case 0:
        // Halves first and limits afterwards, so small screens get a smaller target too: 640 by
        // 480 gives 256 by 128.
        w = w / 2 > 512 ? 512 : w / 2;
        h = h / 2 > 256 ? 256 : h / 2;
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'm_reflectQuality'");
    }
    if (h > w)
        h = w;
    // Follows the cut of the height, as that fixes the final h: 4096 by 100 comes here as 1024 by
    // 64 and leaves as 512 by 64.
    if (w > 8 * h)
        w = 8 * h;
    return {w, h};
}
