// Chunk geometry: the texture ramp, vertex normals, the two vertex layouts,
// the detailed index list, and the peak and error fields against their
// definitions worked out in double precision.

#include "engine/map/terrain/trnobj.h"

#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using HeightFn = std::function<float(uint32_t x, uint32_t y)>;

// A terrain of 2 x 2 chunks with every vertex, the last column and row
// included, set from fn.
CTerrain* MakeTerrain(const HeightFn& fn) {
    // The rectangle is 6144 units on a side: 64 cells of 96 units, so each of the 2 x 2 chunks is
    // 32 cells or 3072 units wide. The position checks below rest on these numbers.
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 6144.0f, 6144.0f}, 0);
    // 64 cells need 65 vertices a side, hence the inclusive bounds. Stopping at 63 would leave the
    // far border unset, and the tests read heights there.
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            *TrnTileMapCell(terrain->mapMgr.heights, x, y) = fn(x, y);
    return terrain;
}

// The chunk comes from the terrain's own chunk manager, and the tests end with TrnDestroy alone.
// The coordinate is set against the terrain's rectangle before any field is built.
CChunk* MakeChunk(CTerrain* terrain, const TrnDims& coord) {
    CChunk* const chunk = ChunkMgrGetOrCreate(&terrain->chunkMgr, coord);
    ChunkSetCoord(chunk, coord, terrain->rect);
    return chunk;
}

// The ramp is linear over 33 entries, entry i being (16 + 1023 * i) / 32768. Entry 0 is 1/2048,
// entry 16 is 16384/32768 = 0.5 and entry 32 is 2047/2048. All of these are exact in a float, so
// the test compares with equality and not with a tolerance.
TEST(TrnGeo, TextureRampHalfATexelInFromEitherSide) {
    const float* const ramp = TrnGeoGetTexRamp();
    EXPECT_EQ(ramp[0], 0.00048828125f);
    EXPECT_EQ(ramp[16], 0.5f);
    EXPECT_EQ(ramp[32], 0.99951171875f);
    for (uint32_t i = 0; i < 32; ++i)
        ASSERT_EQ(ramp[i + 1] - ramp[i], 0.031219482421875f) << i;
}

// The expected normal is not of unit length: z stays at -2, while x is (east - west) / 96 and y is
// (north - south) / 96, taken from the neighbours' heights.
struct NormalCase {
    const char* name;
    HeightFn height;
    uint32_t x;
    uint32_t y;
    float normal[3];
};

TEST(TrnGeo, NormalsFromTheNeighboursHeights) {
    // For "rising east" the neighbours of column 10 differ by 2 * 96, giving x = 2. At column 0
    // only h(1) - h(0) = 96 is left, giving 1: the difference is halved at an edge, not scaled up
    // to make good the missing side.
    const NormalCase kCases[] = {
        {"flat", [](uint32_t, uint32_t) { return 7.0f; }, 10, 20, {0.0f, 0.0f, -2.0f}},
        {"rising east", [](uint32_t x, uint32_t) { return 96.0f * (float)x; }, 10, 20, {2.0f, 0.0f, -2.0f}},
        // At the west edge the vertex stands in for its missing neighbour.
        {"west edge", [](uint32_t x, uint32_t) { return 96.0f * (float)x; }, 0, 20, {1.0f, 0.0f, -2.0f}},
        {"east edge", [](uint32_t x, uint32_t) { return 96.0f * (float)x; }, 64, 5, {1.0f, 0.0f, -2.0f}},
        // Rows run south: z growing southwards makes y negative.
        {"rising south", [](uint32_t, uint32_t y) { return 48.0f * (float)y; }, 3, 3, {0.0f, -1.0f, -2.0f}},
        {"north edge", [](uint32_t, uint32_t y) { return 48.0f * (float)y; }, 3, 0, {0.0f, -0.5f, -2.0f}},
        {"south east corner",
         [](uint32_t x, uint32_t y) { return 96.0f * (float)(x + y); },
         64,
         64,
         {1.0f, -1.0f, -2.0f}},
    };
    for (const NormalCase& c : kCases) {
        CTerrain* const terrain = MakeTerrain(c.height);
        float normal[3];
        TrnGeoNormal(terrain, c.x, c.y, normal);
        EXPECT_EQ(normal[0], c.normal[0]) << c.name;
        EXPECT_EQ(normal[1], c.normal[1]) << c.name;
        EXPECT_EQ(normal[2], c.normal[2]) << c.name;
        TrnDestroy(terrain);
    }
}

TEST(TrnGeo, LowDetailVerticesLieInVertexIdOrder) {
    // x * 1000 + y gives every vertex a height of its own, so a vertex stored in the wrong slot
    // shows up in pos[2]. The largest, 64064, is still exact in a float.
    CTerrain* const terrain = MakeTerrain([](uint32_t x, uint32_t y) { return (float)(x * 1000 + y); });
    CUpdateState& update = terrain->update;
    const TrnTables& tables = TrnGetTables();
    const float* const ramp = TrnGeoGetTexRamp();
    // Chunk {1, 0} starts at column 32, so a builder that ignored the chunk's offset would fail on
    // x, on the height and on the normal.
    TrnGeoBuildVertices(&update, terrain, {1, 0});
    EXPECT_EQ(update.m_scratchChunk[0], 1);
    EXPECT_EQ(update.m_scratchChunk[1], 0);
    for (uint32_t j = 0; j <= 32; ++j) {
        for (uint32_t i = 0; i <= 32; ++i) {
            // The grid is walked in rows of 33, but the vertices are stored by id; tables.vertexId
            // turns row * 33 + column into the slot.
            const TrnVertex& vertex = update.m_scratchVertices[tables.vertexId[j * 33 + i]];
            ASSERT_EQ(vertex.pos[0], 3072.0f + 96.0f * (float)i);
            // Row 0 is the north edge at y = 6144, and world y falls by 96 with each row.
            ASSERT_EQ(vertex.pos[1], 6144.0f - 96.0f * (float)j);
            ASSERT_EQ(vertex.pos[2], (float)((32 + i) * 1000 + j));
            float normal[3];
            TrnGeoNormal(terrain, 32 + i, j, normal);
            ASSERT_EQ(vertex.normal[0], normal[0]);
            ASSERT_EQ(vertex.normal[1], normal[1]);
            ASSERT_EQ(vertex.uv[0], ramp[i]);
            ASSERT_EQ(vertex.uv[1], ramp[j]);
        }
    }
    // The scratch holds the chunk until another one is built.
    *TrnTileMapCell(terrain->mapMgr.heights, 32, 0) = -5.0f;
    // The scratch already holds {1, 0}, so this call keeps the old vertices: the first one still
    // has 32 * 1000 + 0 = 32000 although the height map now says -5. Changed heights alone do not
    // cause a rebuild.
    TrnGeoBuildVertices(&update, terrain, {1, 0});
    EXPECT_EQ(update.m_scratchVertices[tables.vertexId[0]].pos[2], 32000.0f);
    // Building another chunk in between displaces {1, 0}, so the next call has to read the heights
    // again and picks up the -5.
    TrnGeoBuildVertices(&update, terrain, {0, 0});
    TrnGeoBuildVertices(&update, terrain, {1, 0});
    EXPECT_EQ(update.m_scratchVertices[tables.vertexId[0]].pos[2], -5.0f);
    TrnDestroy(terrain);
}

TEST(TrnGeo, DetailedVerticesFourPerCellWithTheFixedIndices) {
    // The square makes the slope in x differ from column to column, so a normal taken from the
    // wrong vertex is caught. A plain ramp would give the same normal at all inner vertices.
    CTerrain* const terrain = MakeTerrain([](uint32_t x, uint32_t y) { return (float)(x * x + 3 * y); });
    CUpdateState& update = terrain->update;
    TrnGeoBuildDetailed(&update, terrain, {0, 1});
    ASSERT_NE(update.m_detailVertices, nullptr);
    // Corner order within a cell: top-left, top-right, bottom-left, bottom-right. The index list
    // checked further down relies on this order.
    const uint32_t corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (uint32_t j = 0; j < 32; ++j) {
        for (uint32_t i = 0; i < 32; ++i) {
            for (uint32_t k = 0; k < 4; ++k) {
                // Cells do not share vertices: each has four of its own, starting at 4 * (32 * row
                // + column). That makes 4 * 1024 = 4096 in all, which still fits 16-bit indices.
                const TrnDetailVertex& vertex = update.m_detailVertices[4 * (32 * j + i) + k];
                const uint32_t x = i + corners[k][0];
                const uint32_t y = 32 + j + corners[k][1];
                ASSERT_EQ(vertex.pos[0], 96.0f * (float)x);
                ASSERT_EQ(vertex.pos[1], 6144.0f - 96.0f * (float)y);
                ASSERT_EQ(vertex.pos[2], (float)(x * x + 3 * y));
                float normal[3];
                // The normal depends on the terrain vertex alone, so the copies of a corner held
                // by neighbouring cells carry the same one.
                TrnGeoNormal(terrain, x, y, normal);
                ASSERT_EQ(vertex.normal[0], normal[0]);
                ASSERT_EQ(vertex.normal[1], normal[1]);
                ASSERT_EQ(vertex.normal[2], -2.0f);
                // This layer runs from 0 to 1 across the whole chunk, without the ramp's inset:
                // the right side of column 31 is 31/32 + 1/32 = 1. Steps of 1/32 are exact, so
                // equality holds.
                ASSERT_EQ(vertex.uv[3][0], (float)i / 32.0f + 0.03125f * (float)corners[k][0]);
                ASSERT_EQ(vertex.uv[3][1], (float)j / 32.0f + 0.03125f * (float)corners[k][1]);
            }
        }
    }
    // Another build replaces the buffer.
    TrnGeoBuildDetailed(&update, terrain, {1, 1});
    // Slot 0 held x = 0 from chunk {0, 1}; 3072 = 32 * 96 is the west edge of {1, 1}.
    EXPECT_EQ(update.m_detailVertices[0].pos[0], 3072.0f);

    std::vector<uint16_t> indices(TRN_DETAIL_INDICES);
    // Six indices per cell, so cell 5 takes entries 30 to 35 and its vertices begin at 4 * 5 = 20.
    TrnDetailIndicesFill(indices.data());
    // Cell 5: (top-left, top-right, bottom-left), (bottom-left, top-right,
    // bottom-right): split from the top-right to the bottom-left corner.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 30, indices.begin() + 36),
              (std::vector<uint16_t>{20, 21, 22, 22, 21, 23}));
    // The last cell is 1023, and its bottom-right corner is 4 * 1023 + 3 = 4095.
    EXPECT_EQ(indices.back(), 4095);
    TrnDestroy(terrain);
}

// The peak of every box worked out from its vertices: the smallest z, the
// first met taking the side-2 boxes below it depth first in child order and
// their vertices in rows.
void CheckPeaks(const CTerrain* terrain, const CChunk* chunk) {
    const TrnTables& tables = TrnGetTables();
    const uint16_t* const peaks = (const uint16_t*)chunk->m_peakField;
    const uint32_t cx = 32 * chunk->m_coord.x;
    const uint32_t cy = 32 * chunk->m_coord.y;
    // Walks the box tree from the given box down to its side-2 leaves, carrying the best height
    // and its vertex id through the pointers. z grows downwards here, so the smallest z is the
    // highest point.
    std::function<void(uint32_t, float*, uint32_t*)> visit = [&](uint32_t box, float* best, uint32_t* id) {
        // A side-2 box is a leaf with 3 x 3 vertices. Border vertices are met again in the boxes
        // next to it, which cannot change the result because an equal height does not replace the
        // best.
        if (tables.boxSize[box] == 2) {
            const TrnCell o = tables.boxOrigin[box];
            for (uint32_t r = 0; r <= 2; ++r)
                for (uint32_t c = 0; c <= 2; ++c) {
                    const float z = *TrnTileMapCell(terrain->mapMgr.heights, cx + o.x + c, cy + o.y + r);
                    // The strict comparison keeps the first of equal heights. With <= the last one
                    // would win and the ties set up in PeaksAndHeightRange would come out
                    // differently.
                    if (z < *best) {
                        *best = z;
                        *id = tables.vertexId[(o.y + r) * 33 + o.x + c];
                    }
                }
            return;
        }
        // The children of box b are 4 * b + 1 to 4 * b + 4, so box 0 has 1 to 4 and box 1 has 5 to
        // 8. Their order decides ties between quadrants.
        for (uint32_t k = 1; k <= 4; ++k)
            visit(4 * box + k, best, id);
    };
    for (uint32_t box = 0; box < TRN_SPLIT_BOXES; ++box) {
        // Starting from infinity lets the first vertex visited replace the placeholder id 0.
        float best = INFINITY;
        uint32_t id = 0;
        visit(box, &best, &id);
        ASSERT_EQ(peaks[box], id) << box;
    }
}

TEST(TrnGeo, PeaksAndHeightRange) {
    CTerrain* const terrain =
        MakeTerrain([](uint32_t x, uint32_t y) { return (float)((x * 7 + y * 13) % 50); });
    // Two vertices tie for the chunk's highest: the north-east quadrant's
    // comes before the south-west one's.
    *TrnTileMapCell(terrain->mapMgr.heights, 32 + 5, 27) = -900.0f;
    *TrnTileMapCell(terrain->mapMgr.heights, 32 + 30, 2) = -900.0f;
    // Inside one side-2 box the row comes first.
    *TrnTileMapCell(terrain->mapMgr.heights, 32 + 20, 20) = -100.0f;
    *TrnTileMapCell(terrain->mapMgr.heights, 32 + 21, 19) = -100.0f;
    *TrnTileMapCell(terrain->mapMgr.heights, 64, 32) = 400.0f;
    CChunk* const chunk = MakeChunk(terrain, {1, 0});
    TrnGeoBuildPeaks(terrain, chunk);
    const uint16_t* const peaks = (const uint16_t*)chunk->m_peakField;
    const TrnTables& tables = TrnGetTables();
    // Local column 30, row 2 is expected, not column 5, row 27, though both stand at -900. The
    // stored value is a vertex id, not a grid index.
    EXPECT_EQ(peaks[0], tables.vertexId[2 * 33 + 30]);
    EXPECT_EQ(chunk->m_heightMin, -900.0f);
    // The 400 sits at local column 32, row 32, so the range has to take in the chunk's last column
    // and row.
    EXPECT_EQ(chunk->m_heightMax, 400.0f);
    // Covers the remaining boxes, among them the side-2 box at local (20, 18) that holds both -100
    // vertices: (21, 19) wins as row 19 comes before row 20.
    CheckPeaks(terrain, chunk);
    // The writer's hills.
    MapGenTerrain hills = MapGenTerrainFlat(64, 64);
    MapGenTerrainHills(&hills, 5, 3000);
    // Only 64 x 64 heights are replaced. Column 64 and row 64 keep the earlier pattern, including
    // the 400, and CheckPeaks reads the same map, so both sides still agree.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            *TrnTileMapCell(terrain->mapMgr.heights, x, y) = -(float)hills.heights[y * 64 + x];
    for (uint32_t i = 0; i < 4; ++i) {
        CChunk* const other = MakeChunk(terrain, {i % 2, i / 2});
        TrnGeoBuildPeaks(terrain, other);
        CheckPeaks(terrain, other);
    }
    TrnDestroy(terrain);
}

// A box's error in double precision: 4 sqrt(sum of squared distances to the
// box's two triangles) / (s + 1)^2.
double ReferenceError(const CTerrain* terrain, uint32_t x0, uint32_t y0, uint32_t s) {
    auto h = [&](uint32_t i, uint32_t j) {
        return (double)*TrnTileMapCell(terrain->mapMgr.heights, x0 + i, y0 + j);
    };
    const double side = 96.0 * s;
    const double a = h(0, 0);
    const double b = h(s, 0);
    const double c = h(0, s);
    const double d = h(s, s);
    double sum = 0.0;
    for (uint32_t j = 0; j <= s; ++j) {
        for (uint32_t i = 0; i <= s; ++i) {
            const double u = 96.0 * i / side;
            const double v = 96.0 * j / side;
            // The height of the triangle over the point, then the
            // distance along the plane's normal.
            double z;
            double gx;
            double gy;
            // The box is split from its top-right to its bottom-left corner, as the detailed cells
            // are. Points on the diagonal may go to either triangle, since both planes pass
            // through b and c.
            if (i + j <= s) {
                z = a + (b - a) * u + (c - a) * v;
                gx = (b - a) / side;
                gy = (c - a) / side;
            } else {
                z = d + (c - d) * (1 - u) + (b - d) * (1 - v);
                gx = (d - c) / side;
                gy = (d - b) / side;
            }
            // The vertical gap divided by the length of (gx, gy, 1) is the distance at right
            // angles to the plane, so steep ground counts for less: on a slope of 1 a gap of 10
            // becomes about 7.07.
            const double distance = (h(i, j) - z) / std::sqrt(1 + gx * gx + gy * gy);
            sum += distance * distance;
        }
    }
    // With s = 2, flat corners and only the centre raised by 9, the sum is 81 and the error 4 * 9
    // / 9 = 4.
    return 4.0 * std::sqrt(sum) / ((s + 1.0) * (s + 1.0));
}

struct ErrorCase {
    const char* name;
    HeightFn height;
    uint8_t box0; // 255: compare with the reference only
};

TEST(TrnGeo, BoxErrorsMeasureTheDistanceToTheBoxesTwoTriangles) {
    // The first three shapes lie exactly on box 0's two triangles and must give 0 however steep
    // they are. The other two leave it, and box 0 must then be above 0.
    const ErrorCase kCases[] = {
        {"flat", [](uint32_t, uint32_t) { return 40.0f; }, 0},
        {"steep plane", [](uint32_t x, uint32_t y) { return 3000.0f * (float)x - 1700.0f * (float)y; }, 0},
        // Folded along the diagonal from the top-right to the bottom-left
        // corner of chunk (0, 0): every vertex lies on one of the two planes.
        {"folded", [](uint32_t x, uint32_t y) { return x + y > 32 ? -400.0f * (float)(x + y - 32) : 0.0f; },
         0},
        {"bump", [](uint32_t x, uint32_t y) { return x == 9 && y == 20 ? -960.0f : 0.0f; }, 255},
        {"waves", [](uint32_t x, uint32_t y) { return (float)((x * 37 + y * 91) % 200); }, 255},
    };
    for (const ErrorCase& c : kCases) {
        CTerrain* const terrain = MakeTerrain(c.height);
        CChunk* const chunk = MakeChunk(terrain, {0, 0});
        TrnGeoBuildErrors(terrain, chunk);
        if (c.box0 != 255)
            EXPECT_EQ(chunk->m_errorField[0], c.box0) << c.name;
        else
            EXPECT_GT(chunk->m_errorField[0], 0) << c.name;
        const TrnTables& tables = TrnGetTables();
        for (uint32_t box = 0; box < TRN_SPLIT_BOXES; ++box) {
            // The field saturates at 255. For "bump" a side-2 box with the vertex on its edge has
            // a reference of 4 * 960 / 9, about 427, and is compared as 255. The 0.5 in the
            // tolerance is for rounding to a whole number.
            const double reference = ReferenceError(terrain, tables.boxOrigin[box].x, tables.boxOrigin[box].y,
                                                    tables.boxSize[box]);
            // The fast roots are good to half a percent.
            ASSERT_NEAR(chunk->m_errorField[box], reference > 255.0 ? 255.0 : reference,
                        0.5 + reference * 0.005)
                << c.name << " box " << box;
        }
        TrnDestroy(terrain);
    }
}

// The writer's hills give the same error field on every build: the bytes
// choose the mesh.
TEST(TrnGeo, ErrorFieldOfAWriterChunkIsPinned) {
    MapGenTerrain hills = MapGenTerrainFlat(64, 64);
    MapGenTerrainHills(&hills, 11, 4000);
    // The hills cover 64 x 64 vertices, so the last column and row are set to 0. Both belong to
    // chunk {1, 1} and therefore count in its errors.
    CTerrain* const terrain = MakeTerrain(
        [&](uint32_t x, uint32_t y) { return x < 64 && y < 64 ? -(float)hills.heights[y * 64 + x] : 0.0f; });
    CChunk* const chunk = MakeChunk(terrain, {1, 1});
    TrnGeoBuildErrors(terrain, chunk);
    // FNV-1a over the error bytes in box order, wrapping at 32 bits, so both the values and their
    // order matter.
    uint32_t hash = 2166136261u;
    for (uint32_t box = 0; box < TRN_SPLIT_BOXES; ++box)
        hash = (hash ^ chunk->m_errorField[box]) * 16777619u;
    const TrnTables& tables = TrnGetTables();
    // The field must first agree with the reference here; a box out of tolerance ends the test
    // before the pinned values are compared.
    for (uint32_t box = 0; box < TRN_SPLIT_BOXES; ++box) {
        const double reference = ReferenceError(terrain, 32 + tables.boxOrigin[box].x,
                                                32 + tables.boxOrigin[box].y, tables.boxSize[box]);
        ASSERT_NEAR(chunk->m_errorField[box], reference > 255.0 ? 255.0 : reference, 0.5 + reference * 0.005)
            << box;
    }
    EXPECT_EQ(chunk->m_errorField[0], 158);
    // The tolerance above lets some bytes shift by one unnoticed; the hash does not. A change to
    // the hill generator's output can move it as well as a change to the error code.
    EXPECT_EQ(hash, 4282554698u);
    TrnDestroy(terrain);
}

} // namespace
