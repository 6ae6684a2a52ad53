// Terrain light maps: the vertex intensities of a chunk spread over its
// cells, darkened through its shadow bitmap and encoded as a DXT5 texture
// whose alpha is how dark the ground is. The encoder is exact integer
// arithmetic, so a chunk's light map is the same bytes on every build.

#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/math.h"
#include "engine/gr/grconst.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t LIGHT_BUFFER_BYTES = 65536;
constexpr uint32_t LIGHT_MAP_SIDE = 256;
constexpr uint32_t ENCODE_STEP = 0x10000;
constexpr uint32_t STEP_LIMIT = 0x20000;
constexpr int32_t MAX_CHARGE = 1000;
// Level 0 is shaded in two halves; the table's first two costs are above
// what one step may charge.
constexpr int32_t s_shadeCost[4] = {1500, 1300, 210, 125};
constexpr int32_t s_encodeCost[4] = {1000, 601, 151, 38};
// The brightest a shadow colour may be, as a fraction of full.
constexpr float SHADOW_BRIGHTNESS_LIMIT = 0.15f;

void ICheckTerrain(const CTerrain* terrainPtr) {
    ASSERTMSG(terrainPtr, "terrainPtr");
    ASSERTMSG(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// 0x70000 / span for every span of light values: the encoder multiplies
// instead of dividing per texel.
struct IReciprocals {
    uint32_t value[256];

    constexpr IReciprocals() : value() {
        for (uint32_t i = 1; i < 256; ++i)
            value[i] = 0x70000 / i;
    }
};
constexpr IReciprocals s_reciprocal;

// Eight-alpha DXT5 codes in the order of the values they stand for: the
// first endpoint, the six between, the second endpoint.
constexpr uint8_t s_alphaCode[8] = {0, 2, 3, 4, 5, 6, 7, 1};

// Only the active chunks have records to texture again; before the first
// update (while a map loads) there is nothing to refresh.
void IRefreshAll(CTerrain* terrain, uint32_t options) {
    const uint32_t* const rect = terrain->update.m_activeRect;
    if (rect[0] < rect[2] && rect[1] < rect[3])
        TrnUpdateRefreshRect(&terrain->update, terrain, rect, options);
}

// Bit (x, y) of the chunk's 272 x 272 shadow bitmap, the chunk's cells
// starting at bit 8 of row 8.
uint32_t IShadowBit(const uint8_t bitmap[], uint32_t x, uint32_t y) {
    return (bitmap[y * TRN_SHADOW_STRIDE + x / 8] >> (7 - x % 8)) & 1;
}

// The weighted count of set bits in a square of side bits from (x0, y0),
// each bit weighted by the product of its row's and its column's weight.
uint32_t IShadowCount(const uint8_t bitmap[], uint32_t x0, uint32_t y0, uint32_t side,
                      const uint8_t weights[]) {
    uint32_t count = 0;
    for (uint32_t v = 0; v < side; ++v)
        for (uint32_t u = 0; u < side; ++u)
            count += weights[u] * weights[v] * IShadowBit(bitmap, x0 + u, y0 + v);
    return count;
}

struct IShadowFilter {
    // The window's side in bits, and how far it starts before the texel's
    // own first bit; a texel covers 1 << level bits a side.
    uint32_t side;
    uint32_t before;
    uint8_t weights[8];
    uint32_t total;
};

constexpr IShadowFilter s_shadowFilter[4] = {
    {3, 1, {1, 2, 1}, 16},
    {6, 2, {1, 1, 2, 2, 1, 1}, 64},
    {4, 0, {1, 1, 1, 1}, 16},
    {8, 0, {1, 1, 1, 1, 1, 1, 1, 1}, 64},
};

uint8_t IIntensity(const CTerrain* terrain, uint32_t x, uint32_t y) {
    return *TrnTileMapCell(terrain->mapMgr.intensity, x, y);
}

// The texels of cell (cellX, cellY) of the chunk at texture level level,
// n = 8 >> level a side, into the light buffer.
void IShadeCell(CTerrain* terrain, const TrnDims& chunk, uint32_t cellX, uint32_t cellY, uint32_t level) {
    TrnTexState& state = terrain->texState;
    const uint32_t n = 8u >> level;
    const uint32_t stride = LIGHT_MAP_SIDE >> level;
    uint8_t* const out = state.lightBuffer.Data() + (size_t)cellY * n * stride + cellX * n;
    const TrnShadowRecord& record = terrain->mapMgr.shadows.records[chunk.y * terrain->gridDims.x + chunk.x];
    const uint32_t maskBit = cellY * CHUNK_SIZE + cellX;
    if (record.mask && ((record.mask[maskBit / 8] >> (7 - maskBit % 8)) & 1)) {
        for (uint32_t j = 0; j < n; ++j)
            memset(out + j * stride, 0, n);
        return;
    }
    const uint32_t vx = chunk.x * CHUNK_SIZE + cellX;
    const uint32_t vy = chunk.y * CHUNK_SIZE + cellY;
    const int32_t a = IIntensity(terrain, vx, vy);
    const int32_t b = IIntensity(terrain, vx + 1, vy);
    const int32_t c = IIntensity(terrain, vx, vy + 1);
    const int32_t d = IIntensity(terrain, vx + 1, vy + 1);
    const int32_t side = (int32_t)n;
    const IShadowFilter& filter = s_shadowFilter[level];
    const uint8_t* const bitmap = state.shadowBuffer.Data();
    for (int32_t j = 0; j < side; ++j) {
        for (int32_t i = 0; i < side; ++i) {
            const int32_t value =
                i + j <= side ? (side * a + side / 2 + i * (b - a) + j * (c - a)) / side
                              : (side * d + side / 2 - (side - i) * (d - c) - (side - j) * (d - b)) / side;
            const uint32_t bitX = 8 + 8 * cellX + ((uint32_t)i << level) - filter.before;
            const uint32_t bitY = 8 + 8 * cellY + ((uint32_t)j << level) - filter.before;
            const uint32_t k = IShadowCount(bitmap, bitX, bitY, filter.side, filter.weights);
            out[j * (int32_t)stride + i] = (uint8_t)((uint32_t)value * (filter.total - k) / filter.total);
        }
    }
}

// Encodes every level of the light buffer into the light image, each
// level's 2 x 2 averages written over the buffer's start as the next one.
void IEncodeLevels(TrnTexState* state, uint32_t level) {
    const uint32_t side = LIGHT_MAP_SIDE >> level;
    const Coord2u dims = {side, side};
    const uint32_t levels = GrImageGetLevelCount(dims);
    state->lightImage = GrImageAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    ASSERT(state->lightImage);
    uint8_t* const buffer = state->lightBuffer.Data();
    for (uint32_t mip = 0; mip < levels; ++mip) {
        const uint32_t blocks = (side >> mip) >= 4 ? (side >> mip) / 4 : 1;
        uint8_t* out = (uint8_t*)state->lightImage[mip];
        for (uint32_t by = 0; by < blocks; ++by) {
            for (uint32_t bx = 0; bx < blocks; ++bx, out += 16) {
                uint8_t values[16];
                for (uint32_t row = 0; row < 4; ++row)
                    memcpy(values + 4 * row, buffer + (4 * by + row) * side + 4 * bx, 4);
                TrnLightEncodeBlock(values, 4, state->shadowColor, out);
                for (uint32_t v = 0; v < 2; ++v) {
                    for (uint32_t u = 0; u < 2; ++u) {
                        const uint8_t* const quad = values + 8 * v + 2 * u;
                        const uint32_t sum = quad[0] + quad[1] + quad[4] + quad[5];
                        buffer[(2 * by + v) * side + 2 * bx + u] = (uint8_t)(sum / 4);
                    }
                }
            }
        }
    }
}

float IChannel(uint32_t color, uint32_t shift) {
    return (float)((color >> shift) & 0xFF) / 255.0f;
}

} // namespace

void TrnLightEncodeBlock(const uint8_t* values, uint32_t stride, uint32_t shadowColor, uint8_t out[16]) {
    ASSERT(values && out);
    uint32_t low = 255;
    uint32_t high = 0;
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t col = 0; col < 4; ++col) {
            const uint32_t v = values[row * stride + col];
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
    }
    const uint32_t r = s_reciprocal.value[high - low];
    uint64_t codes = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t v = values[(k / 4) * stride + k % 4];
        const uint32_t q = (v * r + 0x8000 - low * r) / 65536;
        codes |= (uint64_t)s_alphaCode[q & 7] << (3 * k);
    }
    out[0] = (uint8_t)(255 - low);
    out[1] = (uint8_t)(255 - high);
    for (uint32_t i = 0; i < 6; ++i)
        out[2 + i] = (uint8_t)(codes >> (8 * i));
    for (uint32_t i = 0; i < 4; ++i) {
        out[8 + i] = (uint8_t)(shadowColor >> (8 * i));
        out[12 + i] = 0;
    }
}

bool TrnTexLightStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget) {
    ICheckTerrain(terrain);
    ASSERTMSG(task, "task");
    ASSERT(budget);
    const CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    const uint32_t level = (uint32_t)chunk->m_texLevelBuilt;
    ASSERT(level < 4);
    const uint32_t step = task->progress;
    if (step >= STEP_LIMIT)
        FATAL("No valid case for switch variable 'task->step'");
    TrnTexState& state = terrain->texState;
    if (state.lightBuffer.Count() != LIGHT_BUFFER_BYTES)
        state.lightBuffer.SetCount(LIGHT_BUFFER_BYTES);

    if (step < ENCODE_STEP) {
        const int32_t cost = Min(s_shadeCost[level], MAX_CHARGE);
        if (*budget < cost)
            return false;
        *budget -= cost;
        const uint32_t rows = CHUNK_SIZE >> (level == 0 ? 1 : 0);
        const uint32_t first = 16 * step;
        ASSERT(first + rows <= CHUNK_SIZE);
        for (uint32_t y = first; y < first + rows; ++y)
            for (uint32_t x = 0; x < CHUNK_SIZE; ++x)
                IShadeCell(terrain, chunk->m_coord, x, y, level);
        task->progress = first + rows == CHUNK_SIZE ? ENCODE_STEP : step + 1;
        return true;
    }

    const int32_t cost = Min(s_encodeCost[level], MAX_CHARGE);
    if (*budget < cost)
        return false;
    *budget -= cost;
    ASSERTMSG(!state.lightImage, "!m_lightMap");
    IEncodeLevels(&state, level);
    task->phase = chunk->FlagTest(CHUNK_FLAG_DETAILED) ? 5 : 3;
    task->progress = 0;
    return true;
}

void TrnRelightRect(CTerrain* terrain, const uint32_t rect[4]) {
    ICheckTerrain(terrain);
    ASSERT(rect);
    const TrnDims dims = terrain->dims;
    const uint32_t x1 = Min(rect[2], dims.x + 1);
    const uint32_t y1 = Min(rect[3], dims.y + 1);
    const CTileDwordMap& heights = terrain->mapMgr.heights;
    const float* const light = terrain->texState.lightDir;
    for (uint32_t y = rect[1]; y < y1; ++y) {
        for (uint32_t x = rect[0]; x < x1; ++x) {
            const float centre = *TrnTileMapCell(heights, x, y);
            const float around[4] = {
                x > 0 ? *TrnTileMapCell(heights, x - 1, y) : centre,
                x < dims.x ? *TrnTileMapCell(heights, x + 1, y) : centre,
                y > 0 ? *TrnTileMapCell(heights, x, y - 1) : centre,
                y < dims.y ? *TrnTileMapCell(heights, x, y + 1) : centre,
            };
            *TrnTileMapCell(terrain->mapMgr.intensity, x, y) = TrnVertexIntensity(centre, around, light);
        }
    }
}

void TrnSetLighting(CTerrain* terrain, uint32_t diffuseColor, float diffuseScale, uint32_t ambientColor,
                    float ambientScale, const float sunDirection[3]) {
    ICheckTerrain(terrain);
    ASSERT(sunDirection);
    // The constants live on the device; without one nothing is drawn.
    if (!GrDeviceExists())
        return;
    static const uint32_t s_ambientIndex = GrMaterialConstGetIndex("lightAmbient");
    static const uint32_t s_diffuseIndex = GrMaterialConstGetIndex("lightDiffusePlusAmbient");
    const float ambient[4] = {ambientScale * IChannel(ambientColor, 16),
                              ambientScale * IChannel(ambientColor, 8),
                              ambientScale * IChannel(ambientColor, 0), 1.0f};
    const float w = sunDirection[2] * diffuseScale;
    float diffuse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < 3; ++i)
        diffuse[i] = Min(1.0f, ambient[i] + w * IChannel(diffuseColor, 16 - 8 * i));
    GrDeviceSetConstant(nullptr, s_ambientIndex, ambient);
    GrDeviceSetConstant(nullptr, s_diffuseIndex, diffuse);
}

void TrnSetShadowColorRgb(CTerrain* terrain, const uint8_t color[3]) {
    ICheckTerrain(terrain);
    ASSERT(color);
    uint32_t blue = color[0];
    uint32_t green = color[1];
    uint32_t red = color[2];
    const float brightness = (float)Max(blue, Max(green, red)) / 255.0f;
    if (brightness > SHADOW_BRIGHTNESS_LIMIT) {
        const float scale = SHADOW_BRIGHTNESS_LIMIT / brightness;
        blue = MathRoundUnsigned((float)blue * scale);
        green = MathRoundUnsigned((float)green * scale);
        red = MathRoundUnsigned((float)red * scale);
    }
    const uint32_t red5 = (red * 31 + 128) / 255;
    const uint32_t green6 = (green * 63 + 128) / 255;
    const uint32_t blue5 = (blue * 31 + 128) / 255;
    const uint32_t color565 = red5 << 11 | green6 << 5 | blue5;
    terrain->texState.shadowColor = color565 << 16 | color565;
    IRefreshAll(terrain, 0);
}

void TrnSetShadowColor(CTerrain* terrain, uint16_t color565) {
    ICheckTerrain(terrain);
    terrain->texState.shadowColor = (uint32_t)color565 << 16 | color565;
}

void TrnSetAmbient(CTerrain* terrain, float ambient) {
    ICheckTerrain(terrain);
    terrain->texState.ambient = ambient;
    IRefreshAll(terrain, 0);
}

void TrnSetDiffuse(CTerrain* terrain, float diffuse) {
    ICheckTerrain(terrain);
    terrain->texState.diffuse = diffuse;
    IRefreshAll(terrain, 0);
}

// A new sun relights the vertices as well as the textures.
void TrnSetSunElevation(CTerrain* terrain, float elevation) {
    ICheckTerrain(terrain);
    TrnTexState& state = terrain->texState;
    state.elevation = elevation;
    state.lightDir[0] = std::cos(elevation);
    state.lightDir[1] = 0.0f;
    state.lightDir[2] = std::sin(elevation);
    IRefreshAll(terrain, 2);
}

void TrnTexLightFree(TrnTexState* state) {
    ASSERT(state);
    GrImageFree(state->lightImage);
    state->lightImage = nullptr;
}
