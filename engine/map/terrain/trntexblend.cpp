// Tile blending: the ground of a cell is the tile textures of its four
// corners, the lowest tile type as the base and each higher type laid over
// it through the transition piece of the corners it holds.
//
// Chunks at low detail get one DXT1 texture each, composited block by block
// from the tiles' low-resolution pieces in budgeted steps; detailed chunks
// get the atlas coordinates of up to three layers per vertex. Both draw the
// base's variant from the texture state's generator, seeded from the chunk,
// one number per cell in row order, so a chunk shows the same variants at
// both details and on every pass. Every step is integer arithmetic from
// fixed tables, so a chunk texture is the same bytes on every build.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/terrain/trntexfile.h"

#include <cstring>

namespace {

constexpr uint32_t TILE_LEVELS = 4;
constexpr int32_t BLEND_STEP_COST = 1000;
constexpr int32_t BLEND_MIPS_COST = 265;
// Cell rows a step renders at each tile level: some 2048 blocks.
constexpr uint32_t s_rowsPerStep[TILE_LEVELS] = {1, 4, 16, 32};
// The low-resolution piece of each base variant: quadrants 0 to 3 unturned.
constexpr uint32_t s_basePiece[4] = {12, 2, 5, 8};
constexpr uint32_t PIECE_TURNED = 0x8000;
constexpr uint32_t NO_PIECE = 0xFFFF;
// The transition pieces of each corner mask at high detail: a quadrant,
// PIECE_TURNED when turned by 180 degrees, and a second piece or NO_PIECE.
constexpr uint16_t s_maskPieces[16][2] = {
    {0 | PIECE_TURNED, 0},
    {3 | PIECE_TURNED, NO_PIECE},
    {1, NO_PIECE},
    {0 | PIECE_TURNED, NO_PIECE},
    {1 | PIECE_TURNED, NO_PIECE},
    {2, NO_PIECE},
    {1 | PIECE_TURNED, 1},
    {2, 1},
    {3, NO_PIECE},
    {3 | PIECE_TURNED, 3},
    {2 | PIECE_TURNED, NO_PIECE},
    {0 | PIECE_TURNED, 3},
    {0, NO_PIECE},
    {0, 3 | PIECE_TURNED},
    {0, 1},
    {2 | PIECE_TURNED, 2},
};

constexpr uint32_t LUMINANCES = 440;

// The encoder's step constants per luminance range, so that no block
// divides: A = 196608 / r, B = 32768 / A.
struct IEncodeTables {
    uint32_t a[LUMINANCES];
    uint32_t b[LUMINANCES];

    IEncodeTables() {
        a[0] = b[0] = 0;
        for (uint32_t r = 1; r < LUMINANCES; ++r) {
            a[r] = 196608 / r;
            b[r] = 32768 / a[r];
        }
    }
};

const IEncodeTables s_tables;

struct IColor {
    uint32_t r; // 5 bits
    uint32_t g; // 6 bits
    uint32_t b; // 5 bits
};

IColor IUnpack(uint32_t word) {
    return {word >> 11, (word >> 5) & 0x3F, word & 0x1F};
}

uint32_t IPack(const IColor& c) {
    return c.r << 11 | c.g << 5 | c.b;
}

// The four-colour palette of two colour words, whatever their order.
void IPalette(uint32_t c0, uint32_t c1, IColor palette[4]) {
    palette[0] = IUnpack(c0);
    palette[1] = IUnpack(c1);
    const IColor& a = palette[0];
    const IColor& b = palette[1];
    palette[2] = {(2 * a.r + b.r + 1) / 3, (2 * a.g + b.g + 1) / 3, (2 * a.b + b.b + 1) / 3};
    palette[3] = {(a.r + 2 * b.r + 1) / 3, (a.g + 2 * b.g + 1) / 3, (a.b + 2 * b.b + 1) / 3};
}

// The 16 texels of a colour part (two words, then the index word).
void IDecodeColors(const uint8_t* part, IColor texels[16]) {
    IColor palette[4];
    IPalette(ByteLoadLe16(part), ByteLoadLe16(part + 2), palette);
    const uint32_t indices = ByteLoadLe32(part + 4);
    for (uint32_t t = 0; t < 16; ++t)
        texels[t] = palette[(indices >> (2 * t)) & 3];
}

bool IAllAlpha(const uint8_t block[TRN_DXT3_BLOCK_BYTES], uint8_t value) {
    for (uint32_t i = 0; i < 8; ++i)
        if (block[i] != value)
            return false;
    return true;
}

// A colour part as DXT1 reads it: the four-colour order (first word the
// larger) that a DXT3 colour part always means. The same colours, whichever
// order the words came in.
void ICopyColors(uint8_t out[8], const uint8_t* part) {
    const uint32_t c0 = ByteLoadLe16(part);
    const uint32_t c1 = ByteLoadLe16(part + 2);
    const uint32_t indices = ByteLoadLe32(part + 4);
    if (c0 > c1) {
        memcpy(out, part, 8);
        return;
    }
    if (c0 == c1) {
        ByteStoreLe16(out, (uint16_t)c0);
        ByteStoreLe16(out + 2, (uint16_t)c0);
        ByteStoreLe32(out + 4, 0);
        return;
    }
    // Swapped ends: index 0 and 1 trade places, and 2 and 3.
    ByteStoreLe16(out, (uint16_t)c1);
    ByteStoreLe16(out + 2, (uint16_t)c0);
    ByteStoreLe32(out + 4, indices ^ 0x55555555);
}

const uint8_t s_emptyBlock[TRN_DXT3_BLOCK_BYTES] = {};

struct ILayer {
    uint32_t tileId;
    uint32_t piece;
};

void ICheckTerrain(const CTerrain* terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

uint32_t ITileType(const CTerrain* terrain, uint32_t tileId) {
    const TArray<uint8_t>& types = terrain->mapMgr.tileTypes;
    ASSERTMSG(tileId < types.Count(), "tileType");
    return types[tileId];
}

// The layers of a cell: the base, then per group of corners of one higher
// type its pieces (one at low detail, one or two at high detail). Only the
// base and the two highest fit: more is logged once per pass.
uint32_t ISelect(CTerrain* terrain, const uint8_t tileIds[4], uint32_t cornerCode, uint32_t variant,
                 bool detailed, ILayer layers[3]) {
    TrnTexState& state = terrain->texState;
    const uint32_t number = state.random.Next();
    const uint32_t chosen = variant ? variant : (number & 3);
    uint32_t corners[4];
    uint32_t types[4];
    for (uint32_t k = 0; k < 4; ++k) {
        corners[k] = (cornerCode >> (2 * k)) & 3;
        types[k] = ITileType(terrain, tileIds[corners[k]]);
    }
    ILayer all[7];
    uint32_t count = 0;
    all[count++] = {tileIds[corners[0]], detailed ? chosen : s_basePiece[chosen]};
    uint32_t k = 1;
    while (k < 4 && types[k] == types[0])
        ++k;
    while (k < 4) {
        const uint32_t tileId = tileIds[corners[k]];
        const uint32_t type = types[k];
        uint32_t mask = 0;
        for (; k < 4 && types[k] == type; ++k)
            mask |= 1u << corners[k];
        if (!detailed) {
            all[count++] = {tileId, mask};
            continue;
        }
        all[count++] = {tileId, s_maskPieces[mask][0]};
        if (s_maskPieces[mask][1] != NO_PIECE)
            all[count++] = {tileId, s_maskPieces[mask][1]};
    }
    layers[0] = all[0];
    if (count <= 3) {
        for (uint32_t i = 1; i < count; ++i)
            layers[i] = all[i];
        return count;
    }
    if (!state.layersLogged) {
        LogPrint(2,
                 u"Terrain: a cell of chunk (%d, %d) needs %u layers; the base and the two highest are shown",
                 state.cornerChunk[0], state.cornerChunk[1], count);
        state.layersLogged = true;
    }
    layers[1] = all[count - 2];
    layers[2] = all[count - 1];
    return 3;
}

// The generator as a pass over the chunk leaves it after its first rows.
void ISeedChunk(TrnTexState* state, const TrnDims& coord, uint32_t cells) {
    state->random.Seed(coord.x << 16 ^ coord.y);
    for (uint32_t i = 0; i < cells; ++i)
        state->random.Next();
}

uint32_t ICellVariant(const TrnMapMgr& maps, uint32_t x, uint32_t y) {
    const uint8_t byte = maps.variants.bytes[y * maps.variants.width + x / 4];
    return (byte >> (2 * (x % 4))) & 3;
}

void ICellTileIds(const TrnMapMgr& maps, uint32_t x, uint32_t y, uint8_t tileIds[4]) {
    tileIds[0] = *TrnTileMapCell(maps.tileIds, x, y);
    tileIds[1] = *TrnTileMapCell(maps.tileIds, x + 1, y);
    tileIds[2] = *TrnTileMapCell(maps.tileIds, x, y + 1);
    tileIds[3] = *TrnTileMapCell(maps.tileIds, x + 1, y + 1);
}

// One DXT1 block of the averages of the four blocks under it (or of the
// texels a level smaller than a block repeats).
void IMipBlock(uint8_t out[8], const uint8_t* above, uint32_t aboveSide, uint32_t bx, uint32_t by) {
    const uint32_t aboveBlocks = aboveSide < 4 ? 1 : aboveSide / 4;
    uint16_t texels[16];
    for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t x = 4 * bx + t % 4;
        const uint32_t y = 4 * by + t / 4;
        uint32_t sum[3] = {};
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t sx = (2 * x + (s & 1)) % aboveSide;
            const uint32_t sy = (2 * y + (s >> 1)) % aboveSide;
            const uint8_t* const block = above + ((sy / 4) * aboveBlocks + sx / 4) * 8;
            IColor palette[4];
            IPalette(ByteLoadLe16(block), ByteLoadLe16(block + 2), palette);
            const IColor& c = palette[(ByteLoadLe32(block + 4) >> (2 * ((sy % 4) * 4 + sx % 4))) & 3];
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
        }
        texels[t] = (uint16_t)IPack({sum[0] / 4, sum[1] / 4, sum[2] / 4});
    }
    TrnTexEncodeBlock(out, texels);
}

} // namespace

void TrnTexEncodeBlock(uint8_t out[8], const uint16_t texels[16]) {
    uint32_t luminance[16];
    for (uint32_t t = 0; t < 16; ++t) {
        const IColor c = IUnpack(texels[t]);
        luminance[t] = c.b + 5 * c.g + 3 * c.r;
    }
    // Ends ranked in column order: down the first column, then the next.
    uint32_t darkest = 0;
    uint32_t brightest = 0;
    bool first = true;
    for (uint32_t column = 0; column < 4; ++column) {
        for (uint32_t row = 0; row < 4; ++row) {
            const uint32_t t = row * 4 + column;
            if (first) {
                darkest = brightest = t;
                first = false;
                continue;
            }
            if (luminance[t] < luminance[darkest])
                darkest = t;
            if (luminance[t] >= luminance[brightest])
                brightest = t;
        }
    }
    const uint32_t dark = texels[darkest];
    const uint32_t bright = texels[brightest];
    if (dark == bright) {
        ByteStoreLe16(out, (uint16_t)dark);
        ByteStoreLe16(out + 2, (uint16_t)dark);
        ByteStoreLe32(out + 4, 0);
        return;
    }
    const bool darkFirst = dark > bright;
    ByteStoreLe16(out, (uint16_t)(darkFirst ? dark : bright));
    ByteStoreLe16(out + 2, (uint16_t)(darkFirst ? bright : dark));
    // Steps from the darkest end (0) to the brightest (3) as indices.
    const uint32_t s_darkFirst[4] = {0, 2, 3, 1};
    const uint32_t s_brightFirst[4] = {1, 3, 2, 0};
    const uint32_t* const index = darkFirst ? s_darkFirst : s_brightFirst;
    const uint32_t range = luminance[brightest] - luminance[darkest];
    uint32_t indices = 0;
    for (uint32_t t = 0; t < 16; ++t) {
        uint32_t step = 0;
        if (range > 6) {
            const uint32_t d = luminance[t] - luminance[darkest];
            step = (d + s_tables.b[range]) * s_tables.a[range] / 65536;
        }
        indices |= index[step] << (2 * t);
    }
    ByteStoreLe32(out + 4, indices);
}

void TrnTexCompositeBlock(uint8_t out[8], const uint8_t* const layers[3]) {
    const uint8_t* block[3];
    for (uint32_t i = 0; i < 3; ++i)
        block[i] = layers[i] ? layers[i] : s_emptyBlock;
    bool opaque[3];
    bool transparent[3];
    for (uint32_t i = 0; i < 3; ++i) {
        opaque[i] = IAllAlpha(block[i], 0xFF);
        transparent[i] = IAllAlpha(block[i], 0x00);
    }
    if (opaque[2]) {
        ICopyColors(out, block[2] + 8);
        return;
    }
    uint32_t from = 0;
    if (transparent[2]) {
        if (opaque[1] || transparent[1]) {
            ICopyColors(out, block[opaque[1] ? 1 : 0] + 8);
            return;
        }
    } else if (opaque[1]) {
        from = 1;
    }
    IColor texels[16];
    IDecodeColors(block[from] + 8, texels);
    for (uint32_t upper = from + 1; upper < 3; ++upper) {
        if (transparent[upper])
            continue;
        IColor colors[16];
        IDecodeColors(block[upper] + 8, colors);
        for (uint32_t t = 0; t < 16; ++t) {
            const uint32_t a = ((block[upper][t / 2] >> (4 * (t % 2))) & 0xF) * 17;
            if (a == 255) {
                texels[t] = colors[t];
                continue;
            }
            IColor& below = texels[t];
            below.r = (a * colors[t].r + (255 - a) * below.r) * 258 / 65536;
            below.g = (a * colors[t].g + (255 - a) * below.g) * 258 / 65536;
            below.b = (a * colors[t].b + (255 - a) * below.b) * 258 / 65536;
        }
    }
    uint16_t packed[16];
    for (uint32_t t = 0; t < 16; ++t)
        packed[t] = (uint16_t)IPack(texels[t]);
    TrnTexEncodeBlock(out, packed);
}

uint32_t TrnTexSelectLayers(CTerrain* terrain, const uint8_t tileIds[4], uint32_t cornerCode,
                            uint32_t variant, bool detailed, uint32_t tileVar[3]) {
    ICheckTerrain(terrain);
    ILayer layers[3];
    const uint32_t count = ISelect(terrain, tileIds, cornerCode, variant, detailed, layers);
    for (uint32_t i = 0; i < 3; ++i)
        tileVar[i] = i < count ? (layers[i].tileId | layers[i].piece << 16) : 0xFFFF0000;
    return count;
}

void TrnTexCornerCodes(CTerrain* terrain, const TrnDims& coord) {
    ICheckTerrain(terrain);
    TrnTexState& state = terrain->texState;
    if (state.cornerChunk[0] == (int32_t)coord.x && state.cornerChunk[1] == (int32_t)coord.y)
        return;
    ASSERTMSG(terrain->mapMgr.tileTypes.Count(), "tileTypes");
    const TrnMapMgr& maps = terrain->mapMgr;
    for (uint32_t j = 0; j < CHUNK_SIZE; ++j) {
        for (uint32_t i = 0; i < CHUNK_SIZE; ++i) {
            uint8_t tileIds[4];
            ICellTileIds(maps, CHUNK_SIZE * coord.x + i, CHUNK_SIZE * coord.y + j, tileIds);
            uint32_t types[4];
            uint32_t order[4] = {0, 1, 2, 3};
            for (uint32_t k = 0; k < 4; ++k)
                types[k] = ITileType(terrain, tileIds[k]);
            // Insertion sort: corners of equal type keep their order.
            for (uint32_t k = 1; k < 4; ++k)
                for (uint32_t m = k; m > 0 && types[order[m - 1]] > types[order[m]]; --m) {
                    const uint32_t swap = order[m];
                    order[m] = order[m - 1];
                    order[m - 1] = swap;
                }
            state.cornerCodes[j * CHUNK_SIZE + i] =
                (uint8_t)(order[0] | order[1] << 2 | order[2] << 4 | order[3] << 6);
        }
    }
    state.cornerChunk[0] = (int32_t)coord.x;
    state.cornerChunk[1] = (int32_t)coord.y;
    state.layersLogged = false;
}

void TrnTexBlendHiCell(CTerrain* terrain, const uint8_t tileIds[4], uint32_t cornerCode, uint32_t variant,
                       TrnDetailVertex* vertices[4]) {
    ICheckTerrain(terrain);
    uint32_t tileVar[3];
    TrnTexSelectLayers(terrain, tileIds, cornerCode, variant, true, tileVar);
    TrnTexState& state = terrain->texState;
    const TrnTileAtlas& atlas = state.atlas;
    const float tx = atlas.texel[0];
    const float ty = atlas.texel[1];
    for (uint32_t layer = 0; layer < 3; ++layer) {
        float u = 128.0f * tx;
        float v = 128.0f * ty;
        float eu = tx;
        float ev = ty;
        bool turned = false;
        if (tileVar[layer] != 0xFFFF0000) {
            const CTrnTileTexture* const record = TrnTexGetTileRecord(&state, tileVar[layer] & 0xFFFF);
            const uint32_t piece = tileVar[layer] >> 16;
            const uint32_t quadrant = piece & 3;
            turned = (piece & PIECE_TURNED) != 0;
            u = record->atlasOrigin[0] + (8.5f + 128.0f * (float)(quadrant & 1)) * tx;
            v = record->atlasOrigin[1] + (8.5f + 128.0f * (float)(quadrant >> 1)) * ty;
            eu = 111.0f * tx;
            ev = 111.0f * ty;
        }
        const float corners[4][2] = {{u, v}, {u + eu, v}, {u, v + ev}, {u + eu, v + ev}};
        for (uint32_t k = 0; k < 4; ++k) {
            const float* const corner = corners[turned ? 3 - k : k];
            vertices[k]->uv[layer][0] = corner[0];
            vertices[k]->uv[layer][1] = corner[1];
        }
    }
}

bool TrnTexBlendLoStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget) {
    ICheckTerrain(terrain);
    ASSERTMSG(task, "task");
    ASSERT(budget);
    if (*budget < BLEND_STEP_COST)
        return false;
    *budget -= BLEND_STEP_COST;
    const CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    const TrnDims coord = {task->x, task->y};
    TrnTexState& state = terrain->texState;
    const uint32_t base = (uint32_t)chunk->m_texLevelBuilt;
    uint32_t row = task->progress & 0xFF;
    const uint32_t outLevel = task->progress >> 8;
    const uint32_t level = base + outLevel;
    ASSERTMSG(level < TILE_LEVELS, "level < TILE_LEVELS");
    const Coord2u dims = {1024u >> base, 1024u >> base};
    if (!task->progress) {
        ASSERTMSG(!state.m_loResBuffer, "!m_loResBuffer");
        state.m_loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, dims, 0, nullptr);
        ASSERT(state.m_loResBuffer);
    }
    TrnTexCornerCodes(terrain, coord);
    ISeedChunk(&state, coord, row * CHUNK_SIZE);

    const uint32_t side = 8u >> level; // blocks of a cell side
    const uint32_t rowBlocks = CHUNK_SIZE * side;
    uint8_t* const out = (uint8_t*)state.m_loResBuffer[outLevel];
    const TrnMapMgr& maps = terrain->mapMgr;
    const uint32_t rows = s_rowsPerStep[level];
    for (uint32_t j = row; j < row + rows; ++j) {
        for (uint32_t i = 0; i < CHUNK_SIZE; ++i) {
            const uint32_t x = CHUNK_SIZE * coord.x + i;
            const uint32_t y = CHUNK_SIZE * coord.y + j;
            uint8_t tileIds[4];
            ICellTileIds(maps, x, y, tileIds);
            ILayer layers[3];
            const uint32_t count = ISelect(terrain, tileIds, state.cornerCodes[j * CHUNK_SIZE + i],
                                           ICellVariant(maps, x, y), false, layers);
            const uint8_t* pieces[3] = {};
            for (uint32_t l = 0; l < count; ++l) {
                const CTrnTileTexture* const record = TrnTexGetTileRecord(&state, layers[l].tileId);
                pieces[l] = (const uint8_t*)record->lowRes[level] +
                            layers[l].piece * side * side * TRN_DXT3_BLOCK_BYTES;
            }
            for (uint32_t by = 0; by < side; ++by) {
                for (uint32_t bx = 0; bx < side; ++bx) {
                    const uint32_t at = (by * side + bx) * TRN_DXT3_BLOCK_BYTES;
                    const uint8_t* const blocks[3] = {pieces[0] ? pieces[0] + at : nullptr,
                                                      pieces[1] ? pieces[1] + at : nullptr,
                                                      pieces[2] ? pieces[2] + at : nullptr};
                    TrnTexCompositeBlock(out + ((j * side + by) * rowBlocks + i * side + bx) * 8, blocks);
                }
            }
        }
    }
    row += rows;
    if (row < CHUNK_SIZE) {
        task->progress = outLevel << 8 | row;
    } else if (level + 1 < TILE_LEVELS) {
        task->progress = (outLevel + 1) << 8;
    } else {
        task->phase = 4;
        task->progress = 0;
    }
    return true;
}

bool TrnTexBlendLoMips(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget) {
    ICheckTerrain(terrain);
    ASSERTMSG(task, "task");
    ASSERT(budget);
    if (*budget < BLEND_MIPS_COST)
        return false;
    *budget -= BLEND_MIPS_COST;
    const CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    void* const* const bits = terrain->texState.m_loResBuffer;
    ASSERTMSG(bits, "m_loResBuffer");
    const uint32_t base = (uint32_t)chunk->m_texLevelBuilt;
    const Coord2u dims = {1024u >> base, 1024u >> base};
    const uint32_t levels = ImgCalcLevelCount(dims);
    for (uint32_t level = TILE_LEVELS - base; level < levels; ++level) {
        const uint32_t side = dims.x >> level;
        const uint32_t blocks = side < 4 ? 1 : side / 4;
        uint8_t* const out = (uint8_t*)bits[level];
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx)
                IMipBlock(out + (by * blocks + bx) * 8, (const uint8_t*)bits[level - 1], side * 2, bx, by);
    }
    task->phase = 5;
    task->progress = 0;
    return true;
}
