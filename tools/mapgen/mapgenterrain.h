// The map writer's terrain block, in the stored form (short sub-chunk
// headers, heights through a height encoder of the writer's own, tile lists
// bit-packed, no intensity) and in the loaded form (fixed-width arrays).
//
// Grids are given row by row (y rows, x ascending), one sample per cell's
// top-left vertex, and are written in the block's chunk order: 32 x 32
// chunks in rows, each chunk's 32 rows in turn.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr uint32_t MAPGEN_TERRAIN_CHUNK_CELLS = 32;
// A chunk's shadow bitmap: 272 rows of 272 bits (34 bytes).
constexpr uint32_t MAPGEN_SHADOW_BITS = 272;
constexpr uint32_t MAPGEN_SHADOW_STRIDE = 34;

// Bits most significant first, as the terrain's reader takes them, for the
// stored block and for tests that make streams of their own.
class CMapGenBitWriter {
public:
    void Put(uint32_t value, uint32_t bits);
    // The next value starts a new byte.
    void Align() { m_used = 0; }
    const MapGenBytes& Bytes() const { return m_bytes; }

private:
    MapGenBytes m_bytes;
    uint32_t m_used = 0; // bits used of the last byte
};

struct MapGenTerrain {
    uint32_t dimsX = 32; // cells, a multiple of 32
    uint32_t dimsY = 32;
    uint8_t viewChunks = 8;        // 0..63
    uint8_t sunCode = 127;         // elevation e x 282.74334716796875 / 45720 radians, 0..254
    uint16_t shadowColor = 0x8410; // RGB 565
    uint8_t ambientCode = 64;      // ambient a x 2 / 255
    uint8_t diffuseCode = 160;     // diffuse d x 2 / 255
    std::vector<int32_t> heights;  // whole units, within +-30000
    std::vector<uint8_t> tileIds;
    std::vector<uint8_t> tileTypes; // per tile id, each below 128
    std::vector<uint8_t> tileFlags; // per tile id, each below 128
    std::vector<uint8_t> variants;  // 0..3 per vertex
    std::vector<uint8_t> intensity; // the loaded form's only
    // Per chunk in chunk order; an empty bitmap is one without shadow, an
    // empty mask one without a cell wholly in shadow.
    std::vector<std::vector<uint8_t>> shadows;
    std::vector<std::vector<uint8_t>> cellMasks;
    bool shiny = false;
    float shinyParams[4] = {1, 0, 1, 0}; // normal scale, shiny height, shiny scale, shiny strength
};

// A terrain of dims cells with every grid filled: flat at height 0, tile 0.
MapGenTerrain MapGenTerrainFlat(uint32_t dimsX, uint32_t dimsY);

// Hills from a seed, the same on every machine.
void MapGenTerrainHills(MapGenTerrain* terrain, uint32_t seed, int32_t amplitude);
// A round hollow of depth units at cell (x, y), for a lake.
void MapGenTerrainBasin(MapGenTerrain* terrain, uint32_t x, uint32_t y, uint32_t radius, int32_t depth);

// Shadow bitmaps of every chunk cast by the heights under a sun in the
// direction (dirX, dirY) of the grid (a unit vector) that rises slope units
// of height per unit of distance: a bit is set where the terrain stands
// above the line from its point to the sun. Cells are cellUnits wide.
void MapGenTerrainCastShadows(MapGenTerrain* terrain, float dirX, float dirY, float slope, float cellUnits);

// The loaded-form block; heights are written as given.
MapGenBytes MapGenTerrainBlock(const MapGenTerrain& terrain);

// The stored-form block, and the heights it holds: the height encoder
// rounds blocks the transform cannot reach to the nearest it can.
struct MapGenStoredTerrain {
    MapGenBytes block;
    std::vector<int32_t> heights; // row by row, as given
};
MapGenStoredTerrain MapGenTerrainStoredBlock(const MapGenTerrain& terrain);

// The pieces, for their own tests.
// The coefficients of a 4 x 4 block of heights (row by row), rounded; and
// the heights coefficients give.
std::array<int32_t, 16> MapGenHeightCoefficients(const std::array<int32_t, 16>& heights);
std::array<int32_t, 16> MapGenHeightsOf(const std::array<int32_t, 16>& coefficients);
// The run-length code of a bitmap's rows.
MapGenBytes MapGenShadowRuns(const std::vector<uint8_t>& bitmap, uint32_t bitsPerRow, uint32_t stride,
                             uint32_t rows);
// A list of values below 128 as the stored form packs it.
MapGenBytes MapGenBitPackedList(const std::vector<uint8_t>& values);
