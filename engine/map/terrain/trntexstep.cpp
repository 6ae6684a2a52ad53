// The texture task's steps after the shadow. Until the light maps and the
// tile blending join, a chunk gets a material of one solid colour in one
// step: the light step hands the task straight to the material step.

#include "engine/map/terrain/trnobj.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"

namespace {

// The ground's colour as a 565 DXT1 block: both end colours the same, every
// texel the first.
constexpr uint16_t GROUND_COLOR_565 = 0x6B0A;

HGrMaterial ISolidMaterial() {
    uint8_t block[8] = {(uint8_t)(GROUND_COLOR_565 & 0xFF),
                        (uint8_t)(GROUND_COLOR_565 >> 8),
                        (uint8_t)(GROUND_COLOR_565 & 0xFF),
                        (uint8_t)(GROUND_COLOR_565 >> 8),
                        0,
                        0,
                        0,
                        0};
    void* levels[1] = {block};
    const HGrTexture texture =
        GrTextureCreate(levels, GR_FORMAT_DXT1, Coord2u{4, 4}, 1, GR_TEXTURE_NO_MIPMAPS);
    const uint32_t op = GR_TEXOP_LOAD;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    HandleClose((HHandle)texture);
    return material;
}

} // namespace

bool TrnTexLightStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget) {
    ASSERT(terrain && task && budget);
    task->phase = 5;
    task->progress = 0;
    return true;
}

bool TrnTexBlendLoStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget) {
    ASSERT(terrain && task && budget);
    task->phase = 5;
    return true;
}

bool TrnTexBlendLoMips(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget) {
    ASSERT(terrain && task && budget);
    task->phase = 5;
    return true;
}

bool TrnTexMaterialStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget, bool detailed) {
    ASSERT(terrain && task && budget);
    CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    ASSERT(detailed == chunk->FlagTest(CHUNK_FLAG_DETAILED));
    const HGrMaterial material = ISolidMaterial();
    ChunkSetMaterial(chunk, (HHandle)material);
    HandleClose((HHandle)material);
    return true;
}

void TrnRelightRect(CTerrain* terrain, const uint32_t rect[4]) {
    // The intensities stay those of the terrain data.
    ASSERT(terrain && rect);
}
