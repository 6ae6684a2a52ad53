// The terrain's lighting and texturing parameters as the terrain data and
// the map hand them over. The textures they name are opened by the
// texturing code, which keeps the names until then.

#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"

#include <cmath>

namespace {

void ICheckTerrain(const CTerrain* terrainPtr) {
    ASSERTMSG(terrainPtr, "terrainPtr");
    ASSERTMSG(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// The view may reach past any terrain; beyond the largest count the rounding
// takes, every chunk is in view all the same.
constexpr float MAX_VIEW_CHUNKS = 0x3FFFFF;

} // namespace

void TrnUpdateSetViewDistance(CUpdateState* update, float distance) {
    ASSERT(update);
    const float chunks = Clamp(distance / 3072.0f, 0.0f, MAX_VIEW_CHUNKS);
    const uint32_t viewChunks = MathRoundUnsigned(chunks);
    update->viewChunks = viewChunks <= 2 ? 3 : viewChunks;
}

void TrnSetAlternateMaterial(CTerrain* terrain, int32_t alternate) {
    ICheckTerrain(terrain);
    terrain->texState.alternateMaterial = alternate ? 1 : 0;
}

void TrnSetAmbient(CTerrain* terrain, float ambient) {
    ICheckTerrain(terrain);
    terrain->texState.ambient = ambient;
}

void TrnSetDiffuse(CTerrain* terrain, float diffuse) {
    ICheckTerrain(terrain);
    terrain->texState.diffuse = diffuse;
}

void TrnSetSunElevation(CTerrain* terrain, float elevation) {
    ICheckTerrain(terrain);
    TrnTexState& state = terrain->texState;
    state.elevation = elevation;
    state.lightDir[0] = std::cos(elevation);
    state.lightDir[1] = 0.0f;
    state.lightDir[2] = std::sin(elevation);
}

void TrnSetShadowColor(CTerrain* terrain, uint16_t color565) {
    ICheckTerrain(terrain);
    terrain->texState.shadowColor = (uint32_t)color565 << 16 | color565;
}

void TrnSetShinyParams(CTerrain* terrain, const char16_t* texture, float strength, float scale,
                       float normalScale, float height) {
    ICheckTerrain(terrain);
    TrnTexState& state = terrain->texState;
    state.shinyStrength = strength;
    state.shinyScale = scale;
    state.normalScale = normalScale;
    state.shinyHeight = height;
    state.shinyTexture.Clear();
    if (texture)
        state.shinyTexture.Assign(texture, StrLen(texture) + 1);
}

void TrnSetTileTextures(CTerrain* terrain, uint32_t count, const char16_t* names) {
    ICheckTerrain(terrain);
    ASSERT(names || !count);
    TrnTexState& state = terrain->texState;
    state.tileTextures.Clear();
    const char16_t* name = names;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t chars = StrLen(name) + 1;
        state.tileTextures.AddRange(name, chars);
        name += chars;
    }
    state.tileTextureCount = count;
}

bool TrnTexDecompressShadow(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget) {
    ICheckTerrain(terrain);
    ASSERTMSG(task, "task");
    ASSERT(budget);
    if (*budget < TRN_SHADOW_PHASE_COST)
        return false;
    *budget -= TRN_SHADOW_PHASE_COST;
    ASSERTMSG(ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y}), "chunk");
    TArray<uint8_t>& buffer = terrain->texState.shadowBuffer;
    if (!TrnShadowTableDecode(terrain->mapMgr.shadows, task->x, task->y, buffer.Data())) {
        buffer.Zero(0, buffer.Count());
        LogPrint(2, u"Shadow decompression failure");
    }
    task->phase = 2;
    task->progress = 0;
    return true;
}
