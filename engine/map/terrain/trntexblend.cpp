// Tile blending of detailed chunks. The blend of the tile textures comes
// with the texturing of the terrain; until then a detailed chunk keeps its
// corner codes as they are and its blend layers at texture coordinates 0.

#include "engine/map/terrain/trnobj.h"

void TrnTexCornerCodes(CTerrain* terrain, const TrnDims& coord) {
    ASSERT(terrain);
    (void)coord;
}

void TrnTexBlendHiCell(CTerrain* terrain, const uint8_t tileIds[4], uint32_t cornerCode, uint32_t variant,
                       TrnDetailVertex* vertices[4]) {
    (void)terrain;
    (void)tileIds;
    (void)cornerCode;
    (void)variant;
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t layer = 0; layer < 3; ++layer)
            vertices[k]->uv[layer][0] = vertices[k]->uv[layer][1] = 0.0f;
}
