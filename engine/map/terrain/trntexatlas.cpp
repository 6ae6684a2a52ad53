// The tile atlas of the detailed chunks: every tile texture of a terrain at
// full resolution in one DXT3 texture of 256 x 256 cells, cell 0 blank
// (transparent grey) for the layers a cell leaves empty.
//
// The layout, and with it every texture coordinate, is fixed when the tile
// textures are set, which a map bloat may do on any thread; the texture
// itself is made at its first use, on the thread that draws, since the
// graphics layer is not shared between threads.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/terrain/trntexfile.h"

#include <cstring>

namespace {

constexpr uint32_t CELL = 256;
constexpr uint32_t ATLAS_LEVELS = 6;
constexpr uint32_t ATLAS_FLAGS = 848;

uint32_t ICeilLog2(uint32_t value) {
    uint32_t log = 0;
    while ((1u << log) < value)
        ++log;
    return log;
}

// A cell of blank blocks: alpha 0, both colours 0x8410, indices 0.
HGrTexture IBlankCell() {
    const Coord2u dims = {CELL, CELL};
    void** const bits = GrImageAlloc(GR_FORMAT_DXT3, dims, ATLAS_LEVELS, nullptr);
    ASSERT(bits);
    for (uint32_t level = 0; level < ATLAS_LEVELS; ++level) {
        const size_t bytes = (size_t)ImgCalcFormatLevelSize(GR_FORMAT_DXT3, dims, level);
        uint8_t* const blocks = (uint8_t*)bits[level];
        for (size_t at = 0; at < bytes; at += TRN_DXT3_BLOCK_BYTES) {
            memset(blocks + at, 0, TRN_DXT3_BLOCK_BYTES);
            ByteStoreLe16(blocks + at + 8, 0x8410);
            ByteStoreLe16(blocks + at + 10, 0x8410);
        }
    }
    return GrTextureCreate(bits, GR_FORMAT_DXT3, dims, ATLAS_LEVELS,
                           GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS);
}

Coord2u ICellPos(const TrnTileAtlas& atlas, uint32_t cell) {
    return {CELL * (cell % atlas.columns), CELL * (cell / atlas.columns)};
}

} // namespace

void TrnTexAtlasFree(TrnTileAtlas* atlas) {
    ASSERT(atlas);
    if (atlas->texture)
        HandleClose(atlas->texture);
    atlas->texture = nullptr;
    atlas->cells.Clear();
    atlas->columns = atlas->rows = atlas->cursor = 0;
}

void TrnTexAtlasInit(TrnTileAtlas* atlas, uint32_t count) {
    ASSERT(atlas);
    // One more than the list for the white texture of the tile ids past it.
    ASSERTMSG(count <= MAP_TILE_MAX_COUNT + 1, "count <= MAP_TILE_MAX_COUNT");
    TrnTexAtlasFree(atlas);
    const uint32_t log = ICeilLog2(count + 1);
    atlas->rows = 1u << (log / 2);
    atlas->columns = 1u << (log - log / 2);
    atlas->texel[0] = 1.0f / (float)(atlas->columns * CELL);
    atlas->texel[1] = 1.0f / (float)(atlas->rows * CELL);
    atlas->cells.Add(nullptr);
    atlas->cursor = 1;
}

void TrnTexAtlasAddTile(TrnTileAtlas* atlas, CTrnTileTexture* record) {
    ASSERT(atlas && record);
    ASSERT(atlas->cursor < atlas->columns * atlas->rows);
    const Coord2u pos = ICellPos(*atlas, atlas->cursor);
    record->atlasOrigin[0] = (float)pos.x * atlas->texel[0];
    record->atlasOrigin[1] = (float)pos.y * atlas->texel[1];
    atlas->cells.Add(record);
    ++atlas->cursor;
}

void TrnTexAtlasSetTiles(CTerrain* terrain) {
    ASSERT(terrain);
    TrnTexState& state = terrain->texState;
    const uint32_t count = state.tileRecords.Count();
    const bool white = terrain->mapMgr.GetTileCount() > count;
    TrnTexAtlasInit(&state.atlas, count + (white ? 1 : 0));
    for (CTrnTileTexture* record : state.tileRecords) {
        // A record two tile ids share keeps the one cell.
        bool placed = false;
        for (uint32_t cell = 1; cell < state.atlas.cells.Count() && !placed; ++cell)
            placed = state.atlas.cells[cell] == record;
        if (!placed)
            TrnTexAtlasAddTile(&state.atlas, record);
    }
    if (white)
        TrnTexAtlasAddTile(&state.atlas, TrnTexGetWhiteRecord(&state));
}

HHandle TrnTexAtlasGetTexture(TrnTileAtlas* atlas) {
    ASSERT(atlas);
    ASSERTMSG(atlas->cells.Count(), "atlas");
    if (atlas->texture)
        return atlas->texture;
    const HGrTexture texture = GrTextureCreateEmpty(
        GR_FORMAT_DXT3, {atlas->columns * CELL, atlas->rows * CELL}, ATLAS_LEVELS, ATLAS_FLAGS);
    const HGrTexture blank = IBlankCell();
    GrTextureBlt(texture, {0, 0}, blank, 0);
    HandleClose((HHandle)blank);
    for (uint32_t cell = 1; cell < atlas->cells.Count(); ++cell) {
        const CTrnTileTexture* const record = atlas->cells[cell];
        // The texture copies the record's image: a record may serve the
        // next atlas of its terrain too.
        const HGrTexture tile = GrTextureCreate(record->highRes, GR_FORMAT_DXT3,
                                                {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS, 0);
        GrTextureBlt(texture, ICellPos(*atlas, cell), tile, 0);
        HandleClose((HHandle)tile);
    }
    atlas->texture = (HHandle)texture;
    return atlas->texture;
}
