// The writer's terrain block.

#include "tools/mapgen/mapgenterrain.h"
#include "tools/mapgen/mapgenbytes.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// Builds terrain grids and writes them as a map block in either a loaded or a stored form. A
// terrain starts flat, may be shaped with hills and basins, may have shadows cast from its
// heights, and then goes to one of the two block writers. Both reorder the row-by-row grids chunk
// by chunk and share the variant, shadow and shiny payloads. The loaded form writes heights as
// floats, while the stored form transforms and bit-packs them, which can change them slightly, so
// it also returns the heights its data decodes to. Shape the ground before casting shadows,
// because the bitmaps don't follow later height changes.
constexpr uint32_t CHUNK = MAPGEN_TERRAIN_CHUNK_CELLS;
constexpr uint32_t SYMBOLS = 1024;
// The last of the 1024 symbols. Symbols 0 to 1022 stand for coefficients -512 to 510, and this one
// announces a value outside that range.
constexpr uint32_t ESCAPE = 1023;
constexpr uint32_t MAX_CODE_LENGTH = 18;

void Append(MapGenBytes* out, const MapGenBytes& bytes) {
    out->insert(out->end(), bytes.begin(), bytes.end());
}

// Gives the bits needed to hold a value: 5 needs 3, and 0 needs none, so callers that must write
// something raise the result to 1. The bound of 32 stops the loop before a shift by the full
// width, which is undefined.
uint32_t BitsFor(uint32_t value) {
    uint32_t bits = 0;
    while (bits < 32 && value >> bits)
        ++bits;
    return bits;
}

// The grid in chunk order.
template <class T>
std::vector<T> ChunkOrder(const std::vector<T>& grid, uint32_t dimsX, uint32_t dimsY) {
    // Both sides must also be multiples of CHUNK: the loops visit whole chunks only, so leftover
    // cells would be dropped.
    assert(grid.size() == (size_t)dimsX * dimsY);
    std::vector<T> out;
    out.reserve(grid.size());
    for (uint32_t cy = 0; cy < dimsY / CHUNK; ++cy)
        for (uint32_t cx = 0; cx < dimsX / CHUNK; ++cx)
            for (uint32_t row = 0; row < CHUNK; ++row)
                for (uint32_t col = 0; col < CHUNK; ++col)
                    out.push_back(grid[(size_t)(cy * CHUNK + row) * dimsX + cx * CHUNK + col]);
    return out;
}

MapGenBytes Bytes(const std::vector<uint8_t>& v) {
    return MapGenBytes(v.begin(), v.end());
}

// Packs two bits per cell with the first cell in the lowest bits, the opposite of the bit writer's
// order. Variants 1, 2, 3, 0 give 1 + 8 + 48 + 0 = 57.
MapGenBytes Variants(const MapGenTerrain& terrain) {
    const std::vector<uint8_t> ordered = ChunkOrder(terrain.variants, terrain.dimsX, terrain.dimsY);
    MapGenBytes out(ordered.size() / 4, 0);
    for (size_t i = 0; i < ordered.size(); ++i)
        out[i / 4] |= (uint8_t)((ordered[i] & 3) << (2 * (i % 4)));
    return out;
}

// Each chunk gives a byte count, its shadow runs and a 128-byte mask. Bitmaps and masks are looked
// up by chunk number, row by row, the order in which shadows are cast. A missing or empty entry is
// written as all clear, so both lists may be short or empty.
MapGenBytes Shadows(const MapGenTerrain& terrain) {
    const uint32_t chunks = terrain.dimsX / CHUNK * (terrain.dimsY / CHUNK);
    MapGenBytes out;
    const std::vector<uint8_t> clear(MAPGEN_SHADOW_BITS * MAPGEN_SHADOW_STRIDE, 0);
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
        const bool hasBitmap = chunk < terrain.shadows.size() && !terrain.shadows[chunk].empty();
        const MapGenBytes runs =
            MapGenShadowRuns(hasBitmap ? terrain.shadows[chunk] : clear, MAPGEN_SHADOW_BITS,
                             MAPGEN_SHADOW_STRIDE, MAPGEN_SHADOW_BITS);
        MapGenPut32(&out, (uint32_t)runs.size());
        Append(&out, runs);
        MapGenBytes mask(128, 0);
        if (chunk < terrain.cellMasks.size() && !terrain.cellMasks[chunk].empty())
            mask = Bytes(terrain.cellMasks[chunk]);
        assert(mask.size() == 128);
        Append(&out, mask);
    }
    return out;
}

MapGenBytes ShinyPayload(const MapGenTerrain& terrain) {
    MapGenBytes out = {0};
    for (float value : terrain.shinyParams)
        MapGenPutF32(&out, value);
    return out;
}

MapGenBytes BlockHeader() {
    MapGenBytes out;
    MapGenPut32(&out, 0x87821134);
    MapGenPut32(&out, 17);
    return out;
}

// One 4-point step of the transform and its inverse (in halves).
void Forward4(int32_t a, int32_t b, int32_t d, int32_t e, int32_t out[4]) {
    out[0] = a - b - d;
    out[1] = a - b + d;
    out[2] = a + b - e;
    out[3] = a + b + e;
}

// Undoes Forward4 by sums and differences: y[0] + y[1] is 2(a - b), y[2] + y[3] is 2(a + b), and
// the two differences are 2d and 2e. For 0, 0, 0, 4 it gives 1, 1, 0, 2, which Forward4 turns back
// into 0, 0, 0, 4.
void Inverse4(const double y[4], double out[4]) {
    const double aMinusB = (y[0] + y[1]) / 2;
    const double aPlusB = (y[2] + y[3]) / 2;
    out[0] = (aMinusB + aPlusB) / 2;
    out[1] = (aPlusB - aMinusB) / 2;
    out[2] = (y[1] - y[0]) / 2;
    out[3] = (y[3] - y[2]) / 2;
}

struct ChunkCoefficients {
    std::vector<std::array<int32_t, 16>> blocks; // 64, block rows then columns
};

// Writes one chunk in two passes, as the ranges and the code table come before the coefficients
// and depend on all of them. The loops take 8 by 8 blocks of 4 by 4 heights, so CHUNK has to be
// 32.
void EncodeChunk(const std::vector<int32_t>& chunkHeights, CMapGenBitWriter* writer,
                 std::vector<int32_t>* encoded) {
    ChunkCoefficients coefficients;
    encoded->assign(CHUNK * CHUNK, 0);
    for (uint32_t blockRow = 0; blockRow < 8; ++blockRow) {
        for (uint32_t blockCol = 0; blockCol < 8; ++blockCol) {
            std::array<int32_t, 16> heights;
            for (uint32_t i = 0; i < 4; ++i)
                for (uint32_t j = 0; j < 4; ++j)
                    heights[4 * i + j] = chunkHeights[(blockRow * 4 + i) * CHUNK + blockCol * 4 + j];
            const std::array<int32_t, 16> c = MapGenHeightCoefficients(heights);
            // Rounded coefficients may not give the input back exactly, so the heights are rebuilt
            // from them and handed to the caller as what a reader will get.
            const std::array<int32_t, 16> got = MapGenHeightsOf(c);
            for (uint32_t i = 0; i < 4; ++i)
                for (uint32_t j = 0; j < 4; ++j)
                    (*encoded)[(blockRow * 4 + i) * CHUNK + blockCol * 4 + j] = got[4 * i + j];
            coefficients.blocks.push_back(c);
        }
    }
    // The first coefficient of each block has its own range (low0, high0). The other fifteen share
    // a symbol table, and low1 and high1 cover only those that need the escape.
    int32_t low0 = INT32_MAX, high0 = INT32_MIN, low1 = INT32_MAX, high1 = INT32_MIN;
    std::vector<uint32_t> used(SYMBOLS, 0);
    for (const auto& c : coefficients.blocks) {
        low0 = std::min(low0, c[0]);
        high0 = std::max(high0, c[0]);
        for (int i = 1; i < 16; ++i) {
            if (c[i] >= -512 && c[i] <= 510) {
                used[(uint32_t)(c[i] + 512)] = 1;
            } else {
                used[ESCAPE] = 1;
                low1 = std::min(low1, c[i]);
                high1 = std::max(high1, c[i]);
            }
        }
    }
    // With no escaped value the range is still inverted, and its start values would fail the
    // checks below.
    if (low1 > high1)
        low1 = high1 = 0;
    // Values are stored as distances from the lowest, so the spread sets the width: first
    // coefficients from 10 to 25 span 15 and take 4 bits. At least 1 bit is kept because the field
    // holds width - 1.
    const uint32_t width0 = std::max(1u, BitsFor((uint32_t)(high0 - low0)));
    const uint32_t width1 = std::max(1u, BitsFor((uint32_t)(high1 - low1)));
    assert(width0 <= 16 && width1 <= 16);
    assert(low0 >= -32768 && low0 <= 32767 && low1 >= -32768 && low1 <= 32767);
    writer->Put((uint16_t)low0, 16);
    writer->Put(width0 - 1, 4);
    writer->Put((uint16_t)low1, 16);
    writer->Put(width1 - 1, 4);
    writer->Align();

    // A flat canonical code: every used symbol gets the same length, and
    // the codes follow the symbols' order.
    std::vector<uint32_t> symbols;
    for (uint32_t s = 0; s < SYMBOLS; ++s) {
        if (used[s])
            symbols.push_back(s);
    }
    const uint32_t n = (uint32_t)symbols.size();
    // Codes run from 0 to n - 1, so 5 symbols need 3 bits. A single symbol still gets 1 bit. With
    // at most 1024 symbols the length stays within 10, well under MAX_CODE_LENGTH.
    const uint32_t length = std::max(1u, BitsFor(n - 1));
    std::vector<uint32_t> code(SYMBOLS, 0);
    for (uint32_t k = 0; k < n; ++k)
        code[symbols[k]] = k;
    // The table gives the number of codes for each length from 1 to 18, and only one of them is
    // non-zero. For 5 symbols, countWidth is 3 and the third count is 5.
    const uint32_t countWidth = std::max(1u, BitsFor(n));
    writer->Put(countWidth - 1, 8);
    for (uint32_t l = 1; l <= MAX_CODE_LENGTH; ++l)
        writer->Put(l == length ? n : 0, countWidth);
    // The symbols must go out in the ascending order that assigned their codes, since the codes
    // themselves are not written.
    for (uint32_t s : symbols)
        writer->Put(s, 10);

    // Blocks follow in the order they were gathered, each with its first coefficient, then fifteen
    // codes. An escape code is followed by the value's distance from low1 in width1 bits.
    for (const auto& c : coefficients.blocks) {
        writer->Put((uint32_t)(c[0] - low0), width0);
        for (int i = 1; i < 16; ++i) {
            if (c[i] >= -512 && c[i] <= 510) {
                writer->Put(code[(uint32_t)(c[i] + 512)], length);
            } else {
                writer->Put(code[ESCAPE], length);
                writer->Put((uint32_t)(c[i] - low1), width1);
            }
        }
    }
    // The writer is shared by all chunks, so the next chunk's header starts after this alignment.
    writer->Align();
}

} // namespace

// Writes the lowest bits of value, highest first, filling each byte from its top bit. m_used
// counts the bits taken in the last byte, and 0 means a new byte is needed. Putting 5 in 3 bits
// into an empty writer gives 0xA0.
void CMapGenBitWriter::Put(uint32_t value, uint32_t bits) {
    for (uint32_t k = bits; k-- > 0;) {
        if (!m_used)
            m_bytes.push_back(0);
        if (value >> k & 1)
            m_bytes.back() |= (uint8_t)(0x80 >> m_used);
        m_used = (m_used + 1) & 7;
    }
}

// Runs the forward step down the columns, then along the rows. The first coefficient is added to
// all 16 heights, so it carries the block's level and the others shape it.
std::array<int32_t, 16> MapGenHeightsOf(const std::array<int32_t, 16>& c) {
    int32_t t[16];
    for (int j = 0; j < 4; ++j) {
        int32_t column[4];
        Forward4(c[j], c[4 + j], c[8 + j], c[12 + j], column);
        for (int k = 0; k < 4; ++k)
            t[4 * k + j] = column[k];
    }
    std::array<int32_t, 16> o;
    for (int i = 0; i < 4; ++i)
        Forward4(t[4 * i], t[4 * i + 1], t[4 * i + 2], t[4 * i + 3], &o[4 * i]);
    return o;
}

// Inverts MapGenHeightsOf, so the rows come first here. A block of sixteen 5s gives a first
// coefficient of 5 and zeros elsewhere. Rounding after the first pass as well would add a second
// error.
std::array<int32_t, 16> MapGenHeightCoefficients(const std::array<int32_t, 16>& heights) {
    // Undo the rows, then the columns, exactly in halves; round at the end.
    double t[16];
    for (int i = 0; i < 4; ++i) {
        const double y[4] = {(double)heights[4 * i], (double)heights[4 * i + 1], (double)heights[4 * i + 2],
                             (double)heights[4 * i + 3]};
        Inverse4(y, &t[4 * i]);
    }
    std::array<int32_t, 16> c;
    for (int j = 0; j < 4; ++j) {
        const double y[4] = {t[j], t[4 + j], t[8 + j], t[12 + j]};
        double column[4];
        Inverse4(y, column);
        for (int k = 0; k < 4; ++k)
            c[4 * k + j] = (int32_t)std::lround(column[k]);
    }
    return c;
}

// Encodes each row as alternating run lengths, starting with clear bits, and starts afresh at the
// next row. Lengths in a row therefore add up to bitsPerRow, which is how a row's end can be found
// without a marker.
MapGenBytes MapGenShadowRuns(const std::vector<uint8_t>& bitmap, uint32_t bitsPerRow, uint32_t stride,
                             uint32_t rows) {
    assert(bitmap.size() >= (size_t)stride * rows);
    MapGenBytes out;
    // A byte of 255 means 254 bits with the same run continuing, so a run always ends in a byte
    // below 255. A run of 300 becomes 255, 46, and one of exactly 254 is the single byte 254.
    auto emitRun = [&out](uint32_t run) {
        while (run > 254) {
            out.push_back(255);
            run -= 254;
        }
        out.push_back((uint8_t)run);
    };
    for (uint32_t row = 0; row < rows; ++row) {
        const uint8_t* const bits = bitmap.data() + (size_t)row * stride;
        auto bit = [bits](uint32_t x) { return (uint32_t)(bits[x / 8] >> (7 - x % 8) & 1); };
        uint32_t value = 0;
        uint32_t run = 0;
        for (uint32_t x = 0; x < bitsPerRow; ++x) {
            if (bit(x) != value) {
                // A row opening with set bits opens with an empty run.
                emitRun(run);
                value ^= 1;
                run = 0;
            }
            ++run;
        }
        // The last run has no change of value after it to trigger its output.
        emitRun(run);
    }
    return out;
}

// Writes a count in 8 bits, a width in 3 and then the values, which is why counts stop at 255 and
// values at 127. An empty list is the count alone. The values 0, 5, 2 take width 3, or 8 + 3 + 9 =
// 20 bits.
MapGenBytes MapGenBitPackedList(const std::vector<uint8_t>& values) {
    assert(values.size() < 256);
    CMapGenBitWriter writer;
    writer.Put((uint32_t)values.size(), 8);
    if (!values.empty()) {
        // Values of 0 bits would leave the reader nothing to read: a list
        // of zeros takes 1 bit each.
        uint32_t width = 1;
        for (uint8_t value : values) {
            assert(value < 128);
            width = std::max(width, BitsFor(value));
        }
        writer.Put(width, 3);
        for (uint8_t value : values)
            writer.Put(value, width);
    }
    return writer.Bytes();
}

MapGenTerrain MapGenTerrainFlat(uint32_t dimsX, uint32_t dimsY) {
    // Whole chunks are required because the block writers and ChunkOrder divide the sides by
    // CHUNK.
    assert(dimsX % CHUNK == 0 && dimsY % CHUNK == 0 && dimsX && dimsY);
    MapGenTerrain terrain;
    terrain.dimsX = dimsX;
    terrain.dimsY = dimsY;
    const size_t samples = (size_t)dimsX * dimsY;
    terrain.heights.assign(samples, 0);
    terrain.tileIds.assign(samples, 0);
    terrain.variants.assign(samples, 0);
    terrain.intensity.assign(samples, 128);
    terrain.tileTypes = {0};
    terrain.tileFlags = {0};
    return terrain;
}

// Replaces every height rather than adding to it, so basins have to be dug afterwards. The
// amplitude must not be negative: -1 would make the modulus below zero.
void MapGenTerrainHills(MapGenTerrain* terrain, uint32_t seed, int32_t amplitude) {
    // A few broad bumps at seeded places, summed with integer arithmetic
    // only, so every machine makes the same hills.
    uint32_t state = seed ? seed : 1;
    // The low bits of this kind of generator repeat after short periods, so the lowest eight are
    // dropped.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    struct Bump {
        int32_t x, y, radius, height;
    };
    std::vector<Bump> bumps;
    for (int i = 0; i < 6; ++i) {
        // The order of the draws is part of the result: radius, x, y, then height, as a braced
        // list is evaluated left to right. Reordering them changes the hills of existing seeds.
        const int32_t radius = 8 + (int32_t)(next() % 24);
        bumps.push_back({(int32_t)(next() % terrain->dimsX), (int32_t)(next() % terrain->dimsY), radius,
                         (int32_t)(next() % (uint32_t)(amplitude + 1))});
    }
    for (uint32_t y = 0; y < terrain->dimsY; ++y) {
        for (uint32_t x = 0; x < terrain->dimsX; ++x) {
            int64_t z = 0;
            for (const Bump& bump : bumps) {
                const int64_t dx = (int64_t)x - bump.x;
                const int64_t dy = (int64_t)y - bump.y;
                const int64_t r2 = (int64_t)bump.radius * bump.radius;
                const int64_t d2 = dx * dx + dy * dy;
                // The bump falls from its full height at the centre to 0 at the radius. With
                // height 50 and radius 10, a cell 6 away gets 50 * 64 / 100 = 32. Overlapping
                // bumps add up.
                if (d2 < r2)
                    z += bump.height * (r2 - d2) / r2;
            }
            // Up is -z: a hill is a smaller z.
            terrain->heights[(size_t)y * terrain->dimsX + x] = (int32_t)-z;
        }
    }
}

// Adds to the heights already there, so basins can overlap each other and cut into hills. Depth 20
// and radius 10 lower a cell 5 away by 20 * 75 / 100 = 15. Radius 0 changes nothing, and the
// distance test then also prevents a division by zero.
void MapGenTerrainBasin(MapGenTerrain* terrain, uint32_t x, uint32_t y, uint32_t radius, int32_t depth) {
    const int64_t r2 = (int64_t)radius * radius;
    for (uint32_t row = 0; row < terrain->dimsY; ++row) {
        for (uint32_t col = 0; col < terrain->dimsX; ++col) {
            const int64_t dx = (int64_t)col - x;
            const int64_t dy = (int64_t)row - y;
            const int64_t d2 = dx * dx + dy * dy;
            // Down is +z.
            if (d2 < r2)
                terrain->heights[(size_t)row * terrain->dimsX + col] += (int32_t)(depth * (r2 - d2) / r2);
        }
    }
}

namespace {

// The height at a grid point, up positive, off the grid the nearest edge's.
float HeightUp(const MapGenTerrain& terrain, float col, float row) {
    // Shadow samples fall between cells and in the border outside the grid, so the position is
    // rounded and then clamped to a valid index.
    const int32_t x = std::clamp((int32_t)std::lround(col), 0, (int32_t)terrain.dimsX - 1);
    const int32_t y = std::clamp((int32_t)std::lround(row), 0, (int32_t)terrain.dimsY - 1);
    // Down is +z.
    return -(float)terrain.heights[(size_t)y * terrain.dimsX + x];
}

// top: the highest height on the grid, above which the line meets nothing.
bool InShadow(const MapGenTerrain& terrain, float col, float row, float dirX, float dirY, float slope,
              float cellUnits, float top) {
    // Walks from the ground point along the direction given, comparing the terrain with a line
    // that climbs by slope. Steps count cells, so the direction should have length 1. With
    // cellUnits 96 and slope 0.5, the line is 96 above its start after two cells.
    const float start = HeightUp(terrain, col, row);
    const float reach = (float)std::max(terrain.dimsX, terrain.dimsY);
    // Half-cell steps: the grid holds one height a cell.
    for (float step = 0.5f; step < reach; step += 0.5f) {
        const float x = col + dirX * step;
        const float y = row + dirY * step;
        const float line = start + step * cellUnits * slope;
        // Leaving the grid or rising above the highest ground ends the walk as lit, which saves
        // most of the steps on flat land.
        if (x < 0 || y < 0 || x > (float)terrain.dimsX || y > (float)terrain.dimsY || line > top)
            return false;
        if (HeightUp(terrain, x, y) > line)
            return true;
    }
    return false;
}

} // namespace

// Tests each bitmap bit with its own walk and replaces any shadows the terrain had. The direction
// leads from the ground towards the light.
void MapGenTerrainCastShadows(MapGenTerrain* terrain, float dirX, float dirY, float slope, float cellUnits) {
    const uint32_t chunksX = terrain->dimsX / CHUNK;
    const uint32_t chunksY = terrain->dimsY / CHUNK;
    // A chunk's bitmap has eight bits a cell and a border of eight bits
    // round its cells.
    constexpr uint32_t BITS_PER_CELL = 8;
    constexpr uint32_t BORDER = 8;
    terrain->shadows.assign((size_t)chunksX * chunksY, {});
    float top = -1e9f;
    for (const int32_t height : terrain->heights)
        top = std::max(top, -(float)height);
    for (uint32_t cy = 0; cy < chunksY; ++cy) {
        for (uint32_t cx = 0; cx < chunksX; ++cx) {
            std::vector<uint8_t> bitmap((size_t)MAPGEN_SHADOW_BITS * MAPGEN_SHADOW_STRIDE, 0);
            bool any = false;
            for (uint32_t by = 0; by < MAPGEN_SHADOW_BITS; ++by) {
                for (uint32_t bx = 0; bx < MAPGEN_SHADOW_BITS; ++bx) {
                    // Samples the middle of each bit: bit 8 is the first inside the chunk, at
                    // 0.0625 cells, and bit 0 lies at -0.9375. The cast to float must come before
                    // the subtraction, as unsigned values would wrap in the border.
                    const float col = (float)(cx * CHUNK) + ((float)bx - BORDER + 0.5f) / BITS_PER_CELL;
                    const float row = (float)(cy * CHUNK) + ((float)by - BORDER + 0.5f) / BITS_PER_CELL;
                    if (!InShadow(*terrain, col, row, dirX, dirY, slope, cellUnits, top))
                        continue;
                    bitmap[(size_t)by * MAPGEN_SHADOW_STRIDE + bx / 8] |= (uint8_t)(0x80 >> (bx % 8));
                    any = true;
                }
            }
            // An unshadowed chunk keeps its empty entry, which Shadows writes as a clear bitmap.
            if (any)
                terrain->shadows[(size_t)cy * chunksX + cx] = std::move(bitmap);
        }
    }
}

MapGenBytes MapGenTerrainBlock(const MapGenTerrain& terrain) {
    MapGenBytes out = BlockHeader();
    MapGenBytes header;
    MapGenPut32(&header, terrain.dimsX);
    MapGenPut32(&header, terrain.dimsY);
    MapGenPutF32(&header, (float)terrain.viewChunks * 3072.0f);
    MapGenPutF32(&header, (float)(terrain.sunCode * 282.74334716796875 / 45720));
    MapGenPut16(&header, terrain.shadowColor);
    MapGenPutF32(&header, (float)(terrain.ambientCode * 2.0 / 255));
    MapGenPutF32(&header, (float)(terrain.diffuseCode * 2.0 / 255));
    MapGenPutChunk(&out, false, 0, header);

    MapGenBytes heights;
    for (int32_t height : ChunkOrder(terrain.heights, terrain.dimsX, terrain.dimsY))
        MapGenPutF32(&heights, (float)height);
    MapGenPutChunk(&out, false, 1, heights);
    MapGenPutChunk(&out, false, 2, Bytes(ChunkOrder(terrain.tileIds, terrain.dimsX, terrain.dimsY)));
    // The count is one byte, so the type and flag lists must stay below 256 entries.
    MapGenBytes types = {(uint8_t)terrain.tileTypes.size()};
    Append(&types, Bytes(terrain.tileTypes));
    MapGenPutChunk(&out, false, 4, types);
    MapGenBytes flags = {(uint8_t)terrain.tileFlags.size()};
    Append(&flags, Bytes(terrain.tileFlags));
    MapGenPutChunk(&out, false, 5, flags);
    MapGenPutChunk(&out, false, 3, Variants(terrain));
    MapGenPutChunk(&out, false, 9, Bytes(ChunkOrder(terrain.intensity, terrain.dimsX, terrain.dimsY)));
    MapGenPutChunk(&out, false, 7, Shadows(terrain));
    // Tag 3 appears a second time here, now with shiny values instead of variants, so the position
    // after tag 7 tells the two apart.
    if (terrain.shiny)
        MapGenPutChunk(&out, false, 3, ShinyPayload(terrain));
    MapGenPutChunk(&out, false, 255, {});
    return out;
}

// Follows the loaded form's chunk order but leaves out the intensity chunk, tag 9, and bit-packs
// heights, types and flags. The returned heights are in grid order; use them rather than the
// terrain's own when comparing with decoded data.
MapGenStoredTerrain MapGenTerrainStoredBlock(const MapGenTerrain& terrain) {
    assert(terrain.viewChunks < 64 && terrain.sunCode <= 254);
    MapGenStoredTerrain stored;
    MapGenBytes& out = stored.block;
    out = BlockHeader();
    MapGenBytes header;
    // Packs five fields into one word, with the sides as chunk counts less one, so a side is 1 to
    // 256 chunks. The 6 bits for viewChunks explain the check above. A 64 by 32 grid with
    // viewChunks 10 gives 0x0100608A.
    MapGenPut32(&header, (uint32_t)terrain.viewChunks | 2u << 6 | 96u << 8 |
                             (terrain.dimsY / CHUNK - 1) << 16 | (terrain.dimsX / CHUNK - 1) << 24);
    MapGenPut8(&header, terrain.sunCode);
    MapGenPut16(&header, terrain.shadowColor);
    MapGenPut8(&header, terrain.ambientCode);
    MapGenPut8(&header, terrain.diffuseCode);
    MapGenPutChunk(&out, true, 0, header);

    // Heights chunk by chunk, keeping what each chunk decodes to.
    CMapGenBitWriter writer;
    stored.heights.assign(terrain.heights.size(), 0);
    for (uint32_t cy = 0; cy < terrain.dimsY / CHUNK; ++cy) {
        for (uint32_t cx = 0; cx < terrain.dimsX / CHUNK; ++cx) {
            std::vector<int32_t> chunk(CHUNK * CHUNK);
            for (uint32_t row = 0; row < CHUNK; ++row)
                for (uint32_t col = 0; col < CHUNK; ++col)
                    chunk[row * CHUNK + col] =
                        terrain.heights[(size_t)(cy * CHUNK + row) * terrain.dimsX + cx * CHUNK + col];
            std::vector<int32_t> encoded;
            EncodeChunk(chunk, &writer, &encoded);
            for (uint32_t row = 0; row < CHUNK; ++row)
                for (uint32_t col = 0; col < CHUNK; ++col)
                    stored.heights[(size_t)(cy * CHUNK + row) * terrain.dimsX + cx * CHUNK + col] =
                        encoded[row * CHUNK + col];
        }
    }
    MapGenPutChunk(&out, true, 1, writer.Bytes());
    MapGenPutChunk(&out, true, 2, Bytes(ChunkOrder(terrain.tileIds, terrain.dimsX, terrain.dimsY)));
    MapGenPutChunk(&out, true, 4, MapGenBitPackedList(terrain.tileTypes));
    MapGenPutChunk(&out, true, 5, MapGenBitPackedList(terrain.tileFlags));
    MapGenPutChunk(&out, true, 3, Variants(terrain));
    MapGenPutChunk(&out, true, 7, Shadows(terrain));
    if (terrain.shiny)
        MapGenPutChunk(&out, true, 3, ShinyPayload(terrain));
    MapGenPutChunk(&out, true, 255, {});
    return stored;
}
