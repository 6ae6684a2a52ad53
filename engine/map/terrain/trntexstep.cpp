// The texture task's last step: the chunk's light map becomes a texture and
// the chunk gets it with the material of the display mode, built for what
// the device can do: a program material where program materials are used,
// else a built-in material file; a multi-pass material and at last the tile
// layers alone, unlit, where nothing better builds. A program or multi-pass
// material the device refuses once is not tried again. Shiny ground adds a
// shine pass of the cube map nearest the chunk, the richer one through the
// shiny texture's normals at high texture quality; where neither builds it
// shows as plain ground.

#include "engine/map/terrain/trnmtlint.h"
#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/math.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/map.h"

namespace {

// A charge is capped at what one step may spend: the first level's cost
// stands above it.
constexpr int32_t MAX_CHARGE = 1000;
constexpr int32_t DETAILED_MATERIAL_COST = 500;
constexpr int32_t s_materialCost[4] = {1300, 900, 90, 50};

constexpr uint32_t TILE_LAYER_FLAGS = 384;
constexpr uint32_t TILE_LAYER_FLAGS_HIGH_QUALITY = 8576;
constexpr uint32_t PLAIN_LAYER_FLAGS = 0x62;
constexpr uint32_t OVERLAY_LAYER_FLAGS = 2432;
constexpr uint32_t BLANK_LAYER_FLAGS = 0x400180;
constexpr uint32_t LOW_DETAIL_TEXTURE_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FULL_DETAIL;
constexpr uint32_t MULTI_PASS_FLAGS = 0x1000000;
constexpr uint32_t SORT_ORDER = 1;
constexpr uint32_t BLANK_COLOR = 0x00000000;

// Device capability bits.
constexpr uint32_t CAPS_PROGRAM_MATERIALS = 0x200;
constexpr uint32_t CAPS_PIXEL_PROGRAMS = 0x8000;
constexpr uint32_t CAPS_VERTEX_PROGRAMS_EXTRA = 0x400000;
constexpr uint32_t CAPS_VERTEX_PROGRAMS = 0x800000;

// The shiny texture's stand-ins where the map names none, by the path that
// made it first.
constexpr uint32_t SHINY_PLACEHOLDER_HI = 0xFF0000FF;
constexpr uint32_t SHINY_PLACEHOLDER_LO = 0xFF8080FF;
// The shine pass adds to the ground the plain pass drew.
constexpr uint32_t FRAME_BLEND_ADD = 3;

enum : uint8_t {
    PROGRAM_FAILED = 0,
    PROGRAM_UNTRIED = 1,
    PROGRAM_WORKS = 2,
};

// The textures of one chunk's material: the three atlas layers at detail,
// else the low-detail texture; and the light map.
struct IChunkTextures {
    bool detailed;
    HGrTexture ground[3];
    uint32_t groundCount;
    HGrTexture lightMap;
};

uint32_t ITileFlags(const TrnTexState& state) {
    return state.texQuality >= 3 ? TILE_LAYER_FLAGS_HIGH_QUALITY : TILE_LAYER_FLAGS;
}

uint32_t IDeviceCaps() {
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// The ground textures followed by the light map.
uint32_t ILitTextures(const IChunkTextures& tex, HGrTexture out[4]) {
    for (uint32_t i = 0; i < tex.groundCount; ++i)
        out[i] = tex.ground[i];
    out[tex.groundCount] = tex.lightMap;
    return tex.groundCount + 1;
}

// The first build of a kind is checked with the device; a refusal stands
// for the terrain's life.
HGrMaterial IValidated(HGrMaterial material, uint8_t* state) {
    if (!material)
        return nullptr;
    if (*state == PROGRAM_UNTRIED)
        *state = GrDeviceValidateMaterial(nullptr, material) ? PROGRAM_WORKS : PROGRAM_FAILED;
    if (*state == PROGRAM_WORKS)
        return material;
    HandleClose((HHandle)material);
    return nullptr;
}

HGrMaterial IBuiltinMaterial(uint32_t file, const IChunkTextures& tex) {
    uint32_t bytes = 0;
    const void* const data = ITrnBuiltinMaterialFile(file, &bytes);
    HGrTexture textures[4];
    const uint32_t count = ILitTextures(tex, textures);
    return GrMaterialCreateFromData(bytes, data, count, textures, 0, nullptr, 0);
}

HGrMaterialProgram IMakeProgram(uint32_t kind, uint32_t which) {
    uint32_t bytes = 0;
    const void* const code = ITrnProgramCode(which, &bytes);
    uint32_t constantCount = 0;
    const char* const* const constants = ITrnProgramConstants(which, &constantCount);
    return GrMaterialProgramCreate(kind, bytes, code, constantCount, constants);
}

HGrMaterial IProgramMaterial(const TrnTexState& state, const IChunkTextures& tex) {
    const HGrMaterialProgram program =
        IMakeProgram(GR_PROGRAM_PIXEL, tex.detailed ? TRN_PROGRAM_PLAIN_HI : TRN_PROGRAM_PLAIN_LO);
    if (!program)
        return nullptr;
    HGrTexture textures[4];
    const uint32_t count = ILitTextures(tex, textures);
    const uint32_t tile = ITileFlags(state);
    const uint32_t flags[4] = {tile, tile, tile, tile};
    const int32_t hiSets[4] = {0, 1, 2, 3};
    const int32_t loSets[2] = {0, 0};
    const uint32_t frameBlend = 0;
    const HGrMaterial material =
        GrMaterialCreateProgram(1, &program, nullptr, &count, textures, flags, tex.detailed ? hiSets : loSets,
                                nullptr, &frameBlend, 0, SORT_ORDER);
    HandleClose((HHandle)program);
    return material;
}

HGrMaterial IMultiPassMaterial(const TrnTexState& state, const IChunkTextures& tex) {
    HGrTexture textures[4];
    ILitTextures(tex, textures);
    const uint32_t bufferOp = 0;
    const uint32_t stageCount = 4;
    const uint32_t stageLists[4] = {3, 3, 3, 0x30};
    const uint32_t colorOps[4] = {GR_TEXOP_LOAD, 7, 7, 13};
    const uint32_t alphaOps[4] = {GR_TEXOP_FIRST_EFFECT, GR_TEXOP_FIRST_EFFECT, GR_TEXOP_FIRST_EFFECT,
                                  GR_TEXOP_FIRST_EFFECT};
    const uint32_t tile = ITileFlags(state);
    const uint32_t flags[4] = {tile, tile, tile, 0};
    const int32_t stageArgs[4] = {0, 1, 2, -1};
    return GrMaterialCreateMultiPass(1, &bufferOp, &stageCount, 4, stageLists, textures, colorOps, alphaOps,
                                     flags, stageArgs, nullptr, MULTI_PASS_FLAGS, SORT_ORDER);
}

// The tile layers alone, without the light map: what every device draws.
HGrMaterial IUnlitMaterial(const TrnTexState& state, const IChunkTextures& tex) {
    const uint32_t flags = ITileFlags(state) | PLAIN_LAYER_FLAGS;
    const uint32_t ops[3] = {GR_TEXOP_LOAD, 7, 7};
    const uint32_t layerFlags[3] = {flags, flags, flags};
    const int32_t sets[3] = {0, 1, 2};
    return GrMaterialCreate(tex.groundCount, tex.ground, ops, layerFlags, tex.detailed ? sets : nullptr,
                            nullptr, 0, SORT_ORDER);
}

HGrMaterial IPlainMaterial(TrnTexState* state, const IChunkTextures& tex) {
    const uint32_t caps = IDeviceCaps();
    if (!(caps & CAPS_PROGRAM_MATERIALS)) {
        const uint32_t file = tex.detailed ? TRN_MTL_FILE_PLAIN_HI : TRN_MTL_FILE_PLAIN_LO;
        if (const HGrMaterial material = IBuiltinMaterial(file + (state->alternateMaterial ? 1 : 0), tex))
            return material;
    } else if ((caps & CAPS_PIXEL_PROGRAMS) && (caps & CAPS_VERTEX_PROGRAMS_EXTRA) &&
               state->programState[TRN_PROGRAM_PLAIN] != PROGRAM_FAILED) {
        if (const HGrMaterial material =
                IValidated(IProgramMaterial(*state, tex), &state->programState[TRN_PROGRAM_PLAIN]))
            return material;
    }
    if (tex.detailed && state->multiPassState != PROGRAM_FAILED) {
        if (const HGrMaterial material = IValidated(IMultiPassMaterial(*state, tex), &state->multiPassState))
            return material;
    }
    return IUnlitMaterial(*state, tex);
}

HGrMaterial IOverlayMaterial(const TrnTexState& state, const IChunkTextures& tex) {
    const uint32_t tile = ITileFlags(state);
    HGrTexture textures[4];
    for (uint32_t i = 0; i < tex.groundCount; ++i)
        textures[i] = tex.ground[i];
    textures[tex.groundCount] = (HGrTexture)state.overlayTexture;
    const int32_t transforms[4] = {0, 0, 0, 0};
    if (tex.detailed) {
        const uint32_t ops[4] = {GR_TEXOP_LOAD, 7, 7, 3};
        const uint32_t flags[4] = {tile, tile, tile, OVERLAY_LAYER_FLAGS};
        const int32_t sets[4] = {0, 1, 2, 3};
        return GrMaterialCreate(4, textures, ops, flags, sets, transforms, 0, SORT_ORDER);
    }
    const uint32_t ops[2] = {GR_TEXOP_LOAD, 3};
    const uint32_t flags[2] = {tile, OVERLAY_LAYER_FLAGS};
    return GrMaterialCreate(2, textures, ops, flags, nullptr, transforms, 0, SORT_ORDER);
}

HGrMaterial IBlankMaterial(TrnTexState* state, const IChunkTextures& tex) {
    if (!state->blankTexture)
        state->blankTexture = (HHandle)GrBuildColorTexture(&BLANK_COLOR);
    const uint32_t tile = ITileFlags(*state);
    HGrTexture textures[4];
    for (uint32_t i = 0; i < tex.groundCount; ++i)
        textures[i] = tex.ground[i];
    textures[tex.groundCount] = (HGrTexture)state->blankTexture;
    if (tex.detailed) {
        const uint32_t ops[4] = {GR_TEXOP_LOAD, 7, 7, 13};
        const uint32_t flags[4] = {tile, tile, tile, BLANK_LAYER_FLAGS};
        const int32_t sets[4] = {0, 1, 2, 3};
        return GrMaterialCreate(4, textures, ops, flags, sets, nullptr, 0, SORT_ORDER);
    }
    const uint32_t ops[2] = {GR_TEXOP_LOAD, 13};
    const uint32_t flags[2] = {tile, BLANK_LAYER_FLAGS};
    return GrMaterialCreate(2, textures, ops, flags, nullptr, nullptr, 0, SORT_ORDER);
}

HGrMaterial IFixedMaterial(TrnTexState* state, const IChunkTextures& tex) {
    const uint32_t file = tex.detailed ? TRN_MTL_FILE_FIXED_HI : TRN_MTL_FILE_FIXED_LO;
    if (const HGrMaterial material = IBuiltinMaterial(file + (state->alternateMaterial ? 1 : 0), tex))
        return material;
    return IUnlitMaterial(*state, tex);
}

// The shiny texture, or the stand-in made on first use, which stays.
HGrTexture IShinyTexture(TrnTexState* state, bool detailed) {
    if (!state->shinyTextureHandle) {
        const uint32_t color = detailed ? SHINY_PLACEHOLDER_HI : SHINY_PLACEHOLDER_LO;
        state->shinyTextureHandle = (HHandle)GrBuildColorTexture(&color);
    }
    return (HGrTexture)state->shinyTextureHandle;
}

// The textures of a shiny material: the lit ground, then the shine pass's
// (the shiny texture three times and the cube map, or the cube map alone).
uint32_t IShinyTextures(const IChunkTextures& tex, bool rich, HGrTexture shiny, HGrTexture cube,
                        HGrTexture out[8]) {
    uint32_t count = ILitTextures(tex, out);
    if (rich) {
        for (uint32_t i = 0; i < 3; ++i)
            out[count++] = shiny;
    }
    out[count++] = cube;
    return count;
}

// Two passes: the plain program over the lit ground, then the shine pass
// with a vertex program of its own, added.
HGrMaterial IShinyProgramMaterial(const TrnTexState& state, const IChunkTextures& tex, bool rich,
                                  HGrTexture shiny, HGrTexture cube) {
    const HGrMaterialProgram pixel[2] = {
        IMakeProgram(GR_PROGRAM_PIXEL, tex.detailed ? TRN_PROGRAM_PLAIN_HI : TRN_PROGRAM_PLAIN_LO),
        IMakeProgram(GR_PROGRAM_PIXEL, rich ? TRN_PROGRAM_SHINE_RICH_PIXEL : TRN_PROGRAM_SHINE_SIMPLE_PIXEL)};
    const HGrMaterialProgram vertex[2] = {
        nullptr, IMakeProgram(GR_PROGRAM_VERTEX,
                              rich ? TRN_PROGRAM_SHINE_RICH_VERTEX : TRN_PROGRAM_SHINE_SIMPLE_VERTEX)};
    HGrMaterial material = nullptr;
    if (pixel[0] && pixel[1] && vertex[1]) {
        HGrTexture textures[8];
        const uint32_t total = IShinyTextures(tex, rich, shiny, cube, textures);
        const uint32_t lit = tex.groundCount + 1;
        const uint32_t counts[2] = {lit, total - lit};
        const uint32_t tile = ITileFlags(state);
        uint32_t flags[8];
        int32_t sets[8];
        for (uint32_t i = 0; i < total; ++i) {
            flags[i] = i < lit ? tile : 0;
            sets[i] = tex.detailed && i < lit ? (int32_t)i : 0;
        }
        const uint32_t frameBlend[2] = {0, FRAME_BLEND_ADD};
        material = GrMaterialCreateProgram(2, pixel, vertex, counts, textures, flags, sets, nullptr,
                                           frameBlend, 0, SORT_ORDER);
    }
    for (const HGrMaterialProgram program : {pixel[0], pixel[1], vertex[1]}) {
        if (program)
            HandleClose((HHandle)program);
    }
    return material;
}

HGrMaterial IShinyBuiltinMaterial(const IChunkTextures& tex, bool rich, HGrTexture shiny, HGrTexture cube) {
    const uint32_t file = rich ? (tex.detailed ? TRN_MTL_FILE_SHINY_RICH_HI : TRN_MTL_FILE_SHINY_RICH_LO)
                               : (tex.detailed ? TRN_MTL_FILE_SHINY_SIMPLE_HI : TRN_MTL_FILE_SHINY_SIMPLE_LO);
    uint32_t bytes = 0;
    const void* const data = ITrnBuiltinMaterialFile(file, &bytes);
    HGrTexture textures[8];
    const uint32_t count = IShinyTextures(tex, rich, shiny, cube, textures);
    return GrMaterialCreateFromData(bytes, data, count, textures, 0, nullptr, 0);
}

// One variant: a program material where program materials are used (the
// first build of its kind checked with the device), else the built-in file.
HGrMaterial IShinyVariant(TrnTexState* state, const IChunkTextures& tex, bool rich, HGrTexture shiny,
                          HGrTexture cube) {
    if (!(IDeviceCaps() & CAPS_PROGRAM_MATERIALS))
        return IShinyBuiltinMaterial(tex, rich, shiny, cube);
    uint8_t* const kindState = &state->programState[rich ? TRN_PROGRAM_SHINY_RICH : TRN_PROGRAM_SHINY_SIMPLE];
    if (*kindState == PROGRAM_FAILED)
        return nullptr;
    return IValidated(IShinyProgramMaterial(*state, tex, rich, shiny, cube), kindState);
}

HGrMaterial IShinyMaterial(TrnTexState* state, const CChunk& chunk, const IChunkTextures& tex) {
    const uint32_t caps = IDeviceCaps();
    if (!(caps & CAPS_VERTEX_PROGRAMS) || !(caps & CAPS_PIXEL_PROGRAMS))
        return IPlainMaterial(state, tex);
    // Without a map there is no environment to reflect.
    const HGrTexture cube = MapGetCubeMap({chunk.m_origin[0], chunk.m_origin[1], chunk.m_heightMax});
    if (!cube)
        return IPlainMaterial(state, tex);
    const HGrTexture shiny = IShinyTexture(state, tex.detailed);
    if (state->texQuality >= 3) {
        if (const HGrMaterial material = IShinyVariant(state, tex, true, shiny, cube))
            return material;
    }
    if (const HGrMaterial material = IShinyVariant(state, tex, false, shiny, cube))
        return material;
    return IPlainMaterial(state, tex);
}

HGrMaterial IBuildMaterial(TrnTexState* state, const CChunk& chunk, const IChunkTextures& tex) {
    switch (state->displayMode) {
    case 0:
        return TrnTexChunkIsShiny(*state, chunk) ? IShinyMaterial(state, chunk, tex)
                                                 : IPlainMaterial(state, tex);
    case 1:
        return IOverlayMaterial(*state, tex);
    case 2:
        return TrnTexChunkIsShiny(*state, chunk) ? IBlankMaterial(state, tex) : IPlainMaterial(state, tex);
    case 3:
        return IBlankMaterial(state, tex);
    case 4:
        return IFixedMaterial(state, tex);
    default:
        FATAL("No valid case for switch variable 'm_displayMode'");
    }
}

} // namespace

bool TrnTexMaterialStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget, bool detailed) {
    ASSERT(terrain && task && budget);
    CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    ASSERT(detailed == chunk->FlagTest(CHUNK_FLAG_DETAILED));
    const int32_t level = chunk->m_texLevelBuilt;
    if (detailed)
        ASSERTMSG(level == 0, "level == 0");
    ASSERT(level >= 0 && level < 4);
    const int32_t cost = detailed ? DETAILED_MATERIAL_COST : Min(s_materialCost[level], MAX_CHARGE);
    if (*budget < cost)
        return false;
    *budget -= cost;
    TrnTexState& state = terrain->texState;
    if (!detailed)
        ASSERTMSG(state.m_loResBuffer, "m_loResBuffer");
    ASSERTMSG(state.lightImage, "m_lightMap");

    IChunkTextures tex = {};
    tex.detailed = detailed;
    const Coord2u lightDims = {256u >> level, 256u >> level};
    tex.lightMap = GrTextureCreate(state.lightImage, GR_FORMAT_DXT5, lightDims, ImgCalcLevelCount(lightDims),
                                   GR_TEXTURE_TRANSFER_OWNERSHIP);
    state.lightImage = nullptr;
    HGrTexture lowDetail = nullptr;
    if (detailed) {
        const HGrTexture atlas = (HGrTexture)TrnTexAtlasGetTexture(&state.atlas);
        tex.ground[0] = tex.ground[1] = tex.ground[2] = atlas;
        tex.groundCount = 3;
    } else {
        const Coord2u dims = {1024u >> level, 1024u >> level};
        lowDetail = GrTextureCreate(state.m_loResBuffer, GR_FORMAT_DXT1, dims, ImgCalcLevelCount(dims),
                                    LOW_DETAIL_TEXTURE_FLAGS);
        state.m_loResBuffer = nullptr;
        tex.ground[0] = lowDetail;
        tex.groundCount = 1;
    }
    const HGrMaterial material = IBuildMaterial(&state, *chunk, tex);
    ChunkSetLightMap(chunk, (HHandle)tex.lightMap);
    ChunkSetMaterial(chunk, (HHandle)material);
    HandleClose((HHandle)tex.lightMap);
    HandleClose((HHandle)material);
    if (lowDetail)
        HandleClose((HHandle)lowDetail);
    return true;
}

void TrnTexAbandon(CTerrain* terrain) {
    ASSERT(terrain);
    GrImageFree(terrain->texState.m_loResBuffer);
    terrain->texState.m_loResBuffer = nullptr;
    TrnTexLightFree(&terrain->texState);
}
