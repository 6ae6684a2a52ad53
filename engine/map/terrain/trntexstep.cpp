// The texture task's steps after the shadow, until the light maps and the
// display modes' materials join: the light step hands a low-detail chunk to
// the tile blend and a detailed one straight to the material step, and the
// material is the tile blend alone, unlit: a low-detail chunk's own DXT1
// texture, or the atlas's three layers on a detailed one.

#include "engine/map/terrain/trnobj.h"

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

bool TrnTexLightStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget) {
    ASSERT(terrain && task && budget);
    const CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    task->phase = chunk->FlagTest(CHUNK_FLAG_DETAILED) ? 5 : 3;
    task->progress = 0;
    return true;
}

bool TrnTexMaterialStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget, bool detailed) {
    ASSERT(terrain && task && budget);
    CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    ASSERT(detailed == chunk->FlagTest(CHUNK_FLAG_DETAILED));
    TrnTexState& state = terrain->texState;
    if (!detailed)
        ASSERTMSG(state.m_loResBuffer, "m_loResBuffer");
    const HGrMaterial material =
        detailed ? IDetailedMaterial(&state) : ILowDetailMaterial(&state, chunk->m_texLevelBuilt);
    ChunkSetMaterial(chunk, (HHandle)material);
    HandleClose((HHandle)material);
    return true;
}

void TrnTexAbandon(CTerrain* terrain) {
    ASSERT(terrain);
    GrImageFree(terrain->texState.m_loResBuffer);
    terrain->texState.m_loResBuffer = nullptr;
}

void TrnRelightRect(CTerrain* terrain, const uint32_t rect[4]) {
    // The intensities stay those of the terrain data.
    ASSERT(terrain && rect);
}
