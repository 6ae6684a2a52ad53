// The visibility sweep: the height table of the window around the camera,
// the rays marched from the camera's block to the window's border, and the
// masks at five levels.
//
// Coordinates: block columns grow to the east and block rows to the south
// (row 0 is the window's top, its largest y); z grows downwards, so a
// block's top is its smallest z. A ray carries the height v of the lowest
// line of sight that still clears everything passed: a block whose top lies
// above the line is seen, and a block wholly above it lifts the line to its
// bottom, which is never higher than the ground really stands, so the
// answer can only err towards seen.

#include "engine/map/mapvis.h"
#include "engine/map/mapvisint.h"
#include "engine/map/mapapiint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grcull.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trn.h"

#include <cstring>
#include <limits>

namespace {

constexpr uint32_t MAP_CHUNK_SIZE = 32;
constexpr uint32_t CAMERA_CHUNK_X = 12;
constexpr uint32_t CAMERA_CHUNK_Y = 12;
constexpr uint32_t BLOCKS_PER_CHUNK_X = 16;
constexpr uint32_t BLOCKS_PER_CHUNK_Y = 16;
constexpr int32_t WINDOW_CELLS = 800;
constexpr uint32_t TABLE_CX = 416;
constexpr uint32_t CACHE_SIDE = 26;
constexpr float CELL = 96.0f;
constexpr float BLOCK = 192.0f;
constexpr float EYE_LIFT = 50.0f;
constexpr float DEFAULT_HEIGHT_OFFSET = 240.0f;
constexpr float INFINITE = std::numeric_limits<float>::infinity();
// Beyond the map: an infinitely high wall.
constexpr float WALL = -3.4028235e38f;
// A ray that meets a hidden block this early has its neighbour cast a
// second ray.
constexpr uint32_t NEAR_HIDDEN_STEPS = 10;

constexpr uint32_t LEVEL_WORDS[MAP_VIS_LEVELS] = {5200, 1400, 400, 100, 25};
constexpr uint32_t ROW_WORDS[MAP_VIS_LEVELS] = {13, 7, 4, 2, 1};
constexpr uint32_t ALL_LEVEL_WORDS = 5200 + 1400 + 400 + 100 + 25;

struct ISlot {
    float blocks[BLOCKS_PER_CHUNK_Y * BLOCKS_PER_CHUNK_X][2];
    float lowestTop;
    uint32_t valid;
    uint32_t chunkX;
    uint32_t chunkY;
};

struct IVisState {
    uint32_t levels[MAP_VIS_TYPES][ALL_LEVEL_WORDS];
    uint32_t sweep[MAP_VIS_TYPES][MAP_CY * MAP_CX_DWORDS];
    float table[MAP_CY][TABLE_CX][2];
    ISlot cache[CACHE_SIDE * CACHE_SIDE];
    // The window clipped to the map, in cells.
    uint32_t intersection[4];
    int32_t windowX;
    int32_t windowY;
    int32_t cameraX;
    int32_t cameraY;
    // The eye 50 units up, +infinity when invalid.
    float eyeHeight;
    float minTop;
    float water;
    float heightOffset;
    // The offset the map's visibility data set, NaN when they set none.
    float dataHeightOffset;
    uint32_t useVisData;
    // Moves whenever a mask changes, so that lists made from the masks
    // know to be made again while the camera stands still.
    uint32_t changeCount;
    uint8_t byteTable[65536];
};

IVisState& IState() {
    static IVisState* const s_state = [] {
        static IVisState state;
        for (uint32_t v = 0; v < 65536; ++v) {
            uint8_t bits = 0;
            for (uint32_t k = 0; k < 8; ++k)
                if (v & (3u << (2 * k)))
                    bits |= (uint8_t)(1u << k);
            state.byteTable[v] = bits;
        }
        memset(state.levels, 0xFF, sizeof(state.levels));
        state.windowX = state.windowY = 0;
        state.cameraX = state.cameraY = -1;
        state.eyeHeight = state.minTop = INFINITE;
        state.water = std::numeric_limits<float>::quiet_NaN();
        state.heightOffset = DEFAULT_HEIGHT_OFFSET;
        state.dataHeightOffset = std::numeric_limits<float>::quiet_NaN();
        state.useVisData = 1;
        return &state;
    }();
    return *s_state;
}

uint32_t* ILevel(IVisState& s, uint32_t visType, uint32_t level) {
    uint32_t* first = s.levels[visType];
    for (uint32_t i = 0; i < level; ++i)
        first += LEVEL_WORDS[i];
    return first;
}

void ISetBit(uint32_t* mask, uint32_t x, uint32_t y) {
    mask[y * MAP_CX_DWORDS + x / 32] |= 1u << (x % 32);
}

// ---------------------------------------------------------------------------
// The height table.

// The chunk's 16 x 16 blocks from the terrain: top is the highest corner
// raised by the height offset, bottom the lowest, both held at the water
// surface (z = 0) at most.
void IFillSlot(IVisState& s, const MapData* map, uint32_t chunkX, uint32_t chunkY, ISlot* slot) {
    float heights[33 * 33];
    const TrnVertexRect rect = {MAP_CHUNK_SIZE * chunkX, MAP_CHUNK_SIZE * chunkY,
                                MAP_CHUNK_SIZE * chunkX + 33, MAP_CHUNK_SIZE * chunkY + 33};
    TrnVertexRect all = {0, 0, 0, 0};
    if (map->terrain)
        TrnGetVertexRect(&all, map->terrain);
    if (map->terrain && rect.x1 <= all.x1 && rect.y1 <= all.y1) {
        TrnQueryHeightRect(map->terrain, rect, heights);
    } else {
        for (float& h : heights)
            h = 0.0f;
    }
    for (float& h : heights)
        h = h < 0.0f ? h : 0.0f;
    slot->lowestTop = INFINITE;
    for (uint32_t by = 0; by < BLOCKS_PER_CHUNK_Y; ++by) {
        for (uint32_t bx = 0; bx < BLOCKS_PER_CHUNK_X; ++bx) {
            float top = INFINITE;
            float bottom = -INFINITE;
            for (uint32_t y = 2 * by; y <= 2 * by + 2; ++y) {
                for (uint32_t x = 2 * bx; x <= 2 * bx + 2; ++x) {
                    const float h = heights[y * 33 + x];
                    top = h < top ? h : top;
                    bottom = h > bottom ? h : bottom;
                }
            }
            top -= s.heightOffset;
            slot->blocks[by * BLOCKS_PER_CHUNK_X + bx][0] = top;
            slot->blocks[by * BLOCKS_PER_CHUNK_X + bx][1] = bottom;
        }
    }
    if (s.useVisData && map->visData)
        MapVisDataApplyChunk(map->visData, {chunkX, chunkY}, slot->blocks);
    for (const auto& block : slot->blocks)
        slot->lowestTop = block[0] < slot->lowestTop ? block[0] : slot->lowestTop;
    slot->valid = 1;
    slot->chunkX = chunkX;
    slot->chunkY = chunkY;
}

void IRebuildTable(IVisState& s, const MapData* map) {
    s.minTop = INFINITE;
    for (auto& row : s.table)
        for (auto& block : row)
            block[0] = block[1] = WALL;
    const uint32_t* const in = s.intersection;
    for (uint32_t chunkY = in[1] / MAP_CHUNK_SIZE; chunkY < in[3] / MAP_CHUNK_SIZE; ++chunkY) {
        for (uint32_t chunkX = in[0] / MAP_CHUNK_SIZE; chunkX < in[2] / MAP_CHUNK_SIZE; ++chunkX) {
            ISlot* const slot = &s.cache[chunkX % CACHE_SIDE + CACHE_SIDE * (chunkY % CACHE_SIDE)];
            if (!slot->valid || slot->chunkX != chunkX || slot->chunkY != chunkY)
                IFillSlot(s, map, chunkX, chunkY, slot);
            const int32_t blockX = ((int32_t)(chunkX * MAP_CHUNK_SIZE) - s.windowX) / 2;
            const int32_t blockY = ((int32_t)(chunkY * MAP_CHUNK_SIZE) - s.windowY) / 2;
            ASSERT(blockX >= 0 && blockX + BLOCKS_PER_CHUNK_X <= MAP_CX);
            ASSERT(blockY >= 0 && blockY + BLOCKS_PER_CHUNK_Y <= MAP_CY);
            for (uint32_t by = 0; by < BLOCKS_PER_CHUNK_Y; ++by)
                memcpy(s.table[blockY + by][blockX], slot->blocks[by * BLOCKS_PER_CHUNK_X],
                       sizeof(float) * 2 * BLOCKS_PER_CHUNK_X);
            s.minTop = slot->lowestTop < s.minTop ? slot->lowestTop : s.minTop;
        }
    }
}

// ---------------------------------------------------------------------------
// The sweep.

struct IRay {
    IVisState* s;
    float eye;
    float threshold;
    float v;
    float slope;
    uint32_t step;
    uint32_t firstHidden;
    bool belowWater;
};

uint32_t ICap(int32_t coordinate) {
    return coordinate < 0 ? 0 : coordinate > 399 ? 399 : (uint32_t)coordinate;
}

// Tests one block against the line; true when the ray ends there.
bool ITestBlock(IRay* ray, int32_t x, int32_t y) {
    IVisState& s = *ray->s;
    const uint32_t bx = ICap(x);
    const uint32_t by = ICap(y);
    const float top = s.table[by][bx][0];
    const float bottom = s.table[by][bx][1];
    if (!(ray->v > top)) {
        ray->firstHidden = ray->step < ray->firstHidden ? ray->step : ray->firstHidden;
        return false;
    }
    if (top == WALL) {
        // Looking down at the map's edge: water lies beyond it.
        if (ray->slope > 0.0f)
            ISetBit(s.sweep[1], bx, by);
        return true;
    }
    bool stop = false;
    if (ray->v > bottom) {
        ray->v = bottom;
        if (ray->v <= ray->threshold)
            stop = true;
        else
            ray->slope = (ray->v - ray->eye) / (float)ray->step;
    }
    ISetBit(s.sweep[0], bx, by);
    if (ray->v >= s.water)
        ray->belowWater = true;
    if (ray->belowWater)
        ISetBit(s.sweep[1], bx, by);
    return stop;
}

// Marches from lattice point (x0, y0) to (x1, y1); the first step at which
// a block was hidden.
uint32_t IMarch(IVisState& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float threshold) {
    const int32_t dx = x1 - x0;
    const int32_t dy = y1 - y0;
    const int32_t signX = (dx > 0) - (dx < 0);
    const int32_t signY = (dy > 0) - (dy < 0);
    const int32_t adx = dx < 0 ? -dx : dx;
    const int32_t ady = dy < 0 ? -dy : dy;
    const bool majorX = adx >= ady;
    const int32_t X = majorX ? 1 : 0;
    const int32_t Y = 1 - X;
    int32_t first[2];
    int32_t second[2];
    if (dx > 0 && dy >= 0) {
        first[0] = -X, first[1] = -Y, second[0] = -1, second[1] = 0;
    } else if (dy > 0 && dx <= 0) {
        first[0] = -Y, first[1] = -Y, second[0] = -1, second[1] = -1;
    } else if (dx < 0 && dy <= 0) {
        first[0] = -Y, first[1] = -X, second[0] = 0, second[1] = -1;
    } else {
        ASSERTMSG(signY < 0, "dirSign.y < 0");
        ASSERTMSG(signX >= 0, "dirSign.x >= 0");
        first[0] = -X, first[1] = -X, second[0] = 0, second[1] = 0;
    }
    const int32_t major = majorX ? adx : ady;
    const int32_t minor = majorX ? ady : adx;
    IRay ray = {&s, s.eyeHeight, threshold, s.eyeHeight, INFINITE, 0, 0xFFFFFFFFu, false};
    int32_t x = x0;
    int32_t y = y0;
    int32_t error = 0;
    for (int32_t i = 0; i < major; ++i) {
        if (majorX)
            x += signX;
        else
            y += signY;
        ray.v += ray.slope;
        if (ray.v <= threshold)
            break;
        ++ray.step;
        if (ITestBlock(&ray, x + first[0], y + first[1]))
            break;
        error += minor;
        if (error < major)
            continue;
        error -= major;
        if (majorX)
            y += signY;
        else
            x += signX;
        if (ITestBlock(&ray, x + second[0], y + second[1]))
            break;
    }
    return ray.firstHidden;
}

// The border blocks once around, from the right edge on the camera's row
// down, along the bottom, up the left edge, along the top and down the
// right edge to the row above the camera's.
void ISweep(IVisState& s) {
    memset(s.sweep, 0, sizeof(s.sweep));
    const float threshold = s.eyeHeight < s.minTop - 1.0f ? s.eyeHeight : s.minTop - 1.0f;
    const int32_t bx = s.cameraX;
    const int32_t by = s.cameraY;
    const int32_t last = (int32_t)MAP_CX - 1;
    // Each leg: its first block, its step and its length.
    const int32_t legs[5][5] = {
        {last, by, 0, 1, last + 1 - by}, {last - 1, last, -1, 0, last},
        {0, last - 1, 0, -1, last},      {1, 0, 1, 0, last},
        {last, 1, 0, 1, by - 1},
    };
    bool nearHidden = false;
    for (const auto& leg : legs) {
        for (int32_t n = 0; n < leg[4]; ++n) {
            const int32_t j = leg[0] + n * leg[2];
            const int32_t i = leg[1] + n * leg[3];
            const int32_t a = j > bx || (j == bx && i < by);
            const int32_t b = i < by || (i == by && j < bx);
            const uint32_t hidden = IMarch(s, bx + 1 - b, by + 1 - a, j + b, i + a, threshold);
            const bool near = hidden <= NEAR_HIDDEN_STEPS;
            if (near || nearHidden)
                IMarch(s, bx + b, by + a, j - b + 1, i - a + 1, threshold);
            nearHidden = near;
        }
    }
}

// ---------------------------------------------------------------------------
// The masks.

// Whether any word changed.
bool ILevelZero(IVisState& s, int32_t originColumn, const GrCullRowSpan spans[MAP_CY]) {
    bool changed = false;
    for (uint32_t visType = 0; visType < MAP_VIS_TYPES; ++visType) {
        uint32_t* const dest = ILevel(s, visType, 0);
        for (uint32_t y = 0; y < MAP_CY; ++y) {
            uint32_t* const row = dest + y * MAP_CX_DWORDS;
            const uint32_t* const source = s.sweep[visType] + y * MAP_CX_DWORDS;
            const GrCullRowSpan& span = spans[MAP_CY - 1 - y];
            const int32_t start = Max(span.first - originColumn, 0);
            const int32_t end = span.end - originColumn > (int32_t)MAP_CX ? 416 : span.end - originColumn;
            for (uint32_t w = 0; w < MAP_CX_DWORDS; ++w) {
                const int32_t lo = (int32_t)(32 * w);
                uint32_t keep = 0;
                for (int32_t bit = 0; bit < 32; ++bit)
                    if (lo + bit >= start && lo + bit < end)
                        keep |= 1u << bit;
                const uint32_t word = start < end ? source[w] & keep : 0;
                changed |= row[w] != word;
                row[w] = word;
            }
        }
    }
    return changed;
}

// Each bit of a level the OR of the 2 x 2 bits below it; whether any word
// changed.
bool IReduce(IVisState& s) {
    bool changed = false;
    for (uint32_t visType = 0; visType < MAP_VIS_TYPES; ++visType) {
        for (uint32_t level = 1; level < MAP_VIS_LEVELS; ++level) {
            const uint32_t* const source = ILevel(s, visType, level - 1);
            uint32_t* const target = ILevel(s, visType, level);
            const uint32_t sourceWords = ROW_WORDS[level - 1];
            const uint32_t rows = MAP_CY >> level;
            for (uint32_t r = 0; r < rows; ++r) {
                const uint32_t* const a = source + 2 * r * sourceWords;
                const uint32_t* const b = a + sourceWords;
                uint32_t* const out = target + r * ROW_WORDS[level];
                for (uint32_t o = 0; o < ROW_WORDS[level]; ++o) {
                    uint32_t word = 0;
                    for (uint32_t w = 2 * o; w < 2 * o + 2 && w < sourceWords; ++w) {
                        const uint32_t high = s.byteTable[a[w] >> 16] | s.byteTable[b[w] >> 16];
                        const uint32_t low = s.byteTable[a[w] & 0xFFFF] | s.byteTable[b[w] & 0xFFFF];
                        word |= (high << 8 | low) << (16 * (w % 2));
                    }
                    changed |= out[o] != word;
                    out[o] = word;
                }
            }
        }
    }
    return changed;
}

// The window's heights and the eye must be found again; the height offset
// is the caller's.
void IForgetWindow(IVisState& s) {
    for (ISlot& slot : s.cache)
        slot.valid = 0;
    s.eyeHeight = INFINITE;
    s.minTop = INFINITE;
}

int32_t IWholeChunks(int32_t cells) {
    return (cells + (int32_t)MAP_CHUNK_SIZE - 1) / (int32_t)MAP_CHUNK_SIZE * (int32_t)MAP_CHUNK_SIZE;
}

} // namespace

void IMapVisSetHeightOffset(float offset) {
    IState().heightOffset = offset;
    IState().dataHeightOffset = offset;
}

void IMapVisGetView(IMapVisView* view) {
    ASSERT(view);
    const IVisState& s = IState();
    view->windowX = s.windowX;
    view->windowY = s.windowY;
    memcpy(view->intersection, s.intersection, sizeof(view->intersection));
    view->cameraX = s.cameraX;
    view->cameraY = s.cameraY;
    view->water = s.water;
    view->sweep = s.sweep[0];
    view->table = s.table;
}

const uint32_t* MapGetVisTiles(uint32_t visType, uint32_t level, const uint32_t** end) {
    ASSERT(visType < MAP_VIS_TYPES);
    ASSERT(level < MAP_VIS_LEVELS);
    const uint32_t* const first = ILevel(IState(), visType, level);
    if (end)
        *end = first + LEVEL_WORDS[level];
    return first;
}

uint32_t MapGetVisChangeCount() {
    return IState().changeCount;
}

void MapVisReset() {
    memset(IState().levels, 0xFF, sizeof(IState().levels));
    ++IState().changeCount;
}

void MapVisResetWindow() {
    IVisState& s = IState();
    IForgetWindow(s);
    s.heightOffset = DEFAULT_HEIGHT_OFFSET;
    s.dataHeightOffset = std::numeric_limits<float>::quiet_NaN();
}

// The map stays loaded: with its data back on, its own height offset holds
// again, not the default one it would have after a reset.
void MapToggleVisDebug() {
    IVisState& s = IState();
    s.useVisData = !s.useVisData;
    IForgetWindow(s);
    const bool dataOffset = s.useVisData && s.dataHeightOffset == s.dataHeightOffset;
    s.heightOffset = dataOffset ? s.dataHeightOffset : DEFAULT_HEIGHT_OFFSET;
}

void MapVisUpdate(const MapData* map, const Coord3f& eye, float waterLevel, bool* recomputed,
                  bool* waterVisible) {
    ASSERT(map && recomputed && waterVisible);
    IVisState& s = IState();
    const float* const rect = map->params.rect;
    // The eye may lie anywhere, even be no number: it is held to the map.
    const float x = !(eye.x >= rect[0]) ? rect[0] : !(eye.x <= rect[2]) ? rect[2] : eye.x;
    const float y = !(eye.y >= rect[1]) ? rect[1] : !(eye.y <= rect[3]) ? rect[3] : eye.y;
    const float z = eye.z == eye.z ? eye.z : 0.0f;
    const int32_t cellX = (int32_t)MathFloorUnsigned((x - rect[0]) / CELL);
    const int32_t cellY = (int32_t)MathFloorUnsigned((rect[3] - y) / CELL);

    const int32_t windowX = (cellX / 32 - (int32_t)CAMERA_CHUNK_X) * 32;
    const int32_t windowY = (cellY / 32 - (int32_t)CAMERA_CHUNK_Y) * 32;
    // A map file's rect need not hold whole chunks; its terrain does, out to
    // the next chunk, and so does the window.
    const int32_t mapCellsX = IWholeChunks(MathRoundInt((rect[2] - rect[0]) / CELL));
    const int32_t mapCellsY = IWholeChunks(MathRoundInt((rect[3] - rect[1]) / CELL));
    uint32_t* const in = s.intersection;
    in[0] = (uint32_t)Max(windowX, 0);
    in[1] = (uint32_t)Max(windowY, 0);
    in[2] = (uint32_t)Max(Min(mapCellsX, windowX + WINDOW_CELLS), (int32_t)in[0]);
    in[3] = (uint32_t)Max(Min(mapCellsY, windowY + WINDOW_CELLS), (int32_t)in[1]);
    ASSERTMSG(!(in[0] % MAP_CHUNK_SIZE), "!(s_intersection.x0 % MAP_CHUNK_SIZE)");
    ASSERTMSG(!(in[1] % MAP_CHUNK_SIZE), "!(s_intersection.y0 % MAP_CHUNK_SIZE)");
    ASSERTMSG(!(in[2] % MAP_CHUNK_SIZE), "!(s_intersection.x1 % MAP_CHUNK_SIZE)");
    ASSERTMSG(!(in[3] % MAP_CHUNK_SIZE), "!(s_intersection.y1 % MAP_CHUNK_SIZE)");

    *recomputed = false;
    if (windowX != s.windowX || windowY != s.windowY || s.minTop == INFINITE) {
        s.windowX = windowX;
        s.windowY = windowY;
        *recomputed = true;
        IRebuildTable(s, map);
        s.eyeHeight = INFINITE;
    }

    const int32_t cameraX = Clamp((cellX - windowX) >> 1, 1, (int32_t)MAP_CX - 2);
    const int32_t cameraY = Clamp((cellY - windowY) >> 1, 1, (int32_t)MAP_CY - 2);
    ASSERTMSG(cameraX >= (int32_t)(CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X),
              "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    ASSERTMSG(cameraX < (int32_t)((CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X),
              "cameraBlock.x < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X");
    ASSERTMSG(cameraY >= (int32_t)(CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y),
              "cameraBlock.y >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y");
    ASSERTMSG(cameraY < (int32_t)((CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y),
              "cameraBlock.y < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y");
    // A descending eye within the same block keeps the old result.
    if (cameraX != s.cameraX || cameraY != s.cameraY || z < s.eyeHeight || !(waterLevel == s.water)) {
        s.cameraX = cameraX;
        s.cameraY = cameraY;
        s.water = waterLevel;
        s.eyeHeight = z - EYE_LIFT;
        *recomputed = true;
        ISweep(s);
    }

    const float originX = rect[0] + CELL * (float)windowX;
    const float originY = rect[3] - CELL * (float)windowY;
    const int32_t originColumn = MathRoundInt(originX / BLOCK);
    const int32_t originRow = MathRoundInt(originY / BLOCK);
    GrCullRowSpan spans[MAP_CY];
    if (IMapStep("GrCullBuildLineGrid")) {
        GrCullBuildLineGrid({BLOCK, BLOCK}, {originRow - (int32_t)MAP_CY, originRow}, spans, nullptr);
    } else {
        // Stood in for: the whole window is in view.
        for (GrCullRowSpan& span : spans)
            span = {originColumn, originColumn + (int32_t)MAP_CX};
    }
    const bool changed = ILevelZero(s, originColumn, spans);
    if (IReduce(s) || changed)
        ++s.changeCount;

    const uint32_t* const water = ILevel(s, 1, MAP_VIS_LEVELS - 1);
    bool any = false;
    for (uint32_t w = 0; w < LEVEL_WORDS[MAP_VIS_LEVELS - 1]; ++w)
        any |= water[w] != 0;
    *waterVisible = any;
}
