// The texture task's last step: the chunk's light map becomes a texture and
// the chunk gets it with its material, until the display modes' materials
// join the tile blend alone: a low-detail chunk's own DXT1 texture, or the
// atlas's three layers on a detailed one.

#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/math.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"

namespace {

constexpr uint32_t TILE_LAYER_FLAGS = 384;
constexpr uint32_t TILE_LAYER_FLAGS_HIGH_QUALITY = 8576;
constexpr uint32_t PLAIN_LAYER_FLAGS = 0x62;
constexpr uint32_t LOW_DETAIL_TEXTURE_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FULL_DETAIL;

// A charge is capped at what one step may spend: the first level's cost
// stands above it.
constexpr int32_t MAX_CHARGE = 1000;
constexpr int32_t DETAILED_MATERIAL_COST = 500;
constexpr int32_t s_materialCost[4] = {1300, 900, 90, 50};

uint32_t ITileFlags(const TrnTexState& state) {
    return (state.texQuality >= 3 ? TILE_LAYER_FLAGS_HIGH_QUALITY : TILE_LAYER_FLAGS) | PLAIN_LAYER_FLAGS;
}

HGrMaterial ILowDetailMaterial(TrnTexState* state, int32_t level) {
    const Coord2u dims = {1024u >> level, 1024u >> level};
    const HGrTexture texture = GrTextureCreate(state->m_loResBuffer, GR_FORMAT_DXT1, dims,
                                               ImgCalcLevelCount(dims), LOW_DETAIL_TEXTURE_FLAGS);
    state->m_loResBuffer = nullptr;
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t flags = ITileFlags(*state);
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 1);
    HandleClose((HHandle)texture);
    return material;
}

HGrMaterial IDetailedMaterial(TrnTexState* state) {
    const HGrTexture atlas = (HGrTexture)TrnTexAtlasGetTexture(&state->atlas);
    const HGrTexture textures[3] = {atlas, atlas, atlas};
    const uint32_t ops[3] = {GR_TEXOP_LOAD, 7, 7};
    const uint32_t flags = ITileFlags(*state);
    const uint32_t layerFlags[3] = {flags, flags, flags};
    const int32_t sets[3] = {0, 1, 2};
    return GrMaterialCreate(3, textures, ops, layerFlags, sets, nullptr, 0, 1);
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
    const Coord2u lightDims = {256u >> level, 256u >> level};
    const HGrTexture lightMap = GrTextureCreate(state.lightImage, GR_FORMAT_DXT5, lightDims,
                                                ImgCalcLevelCount(lightDims), GR_TEXTURE_TRANSFER_OWNERSHIP);
    state.lightImage = nullptr;
    const HGrMaterial material = detailed ? IDetailedMaterial(&state) : ILowDetailMaterial(&state, level);
    ChunkSetLightMap(chunk, (HHandle)lightMap);
    ChunkSetMaterial(chunk, (HHandle)material);
    HandleClose((HHandle)lightMap);
    HandleClose((HHandle)material);
    return true;
}

void TrnTexAbandon(CTerrain* terrain) {
    ASSERT(terrain);
    GrImageFree(terrain->texState.m_loResBuffer);
    terrain->texState.m_loResBuffer = nullptr;
    TrnTexLightFree(&terrain->texState);
}
