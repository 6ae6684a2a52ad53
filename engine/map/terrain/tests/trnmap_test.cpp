// The terrain's tile maps and cursors, chunk height bounds, shadow records
// and tile variants.

#include "engine/map/terrain/trnobj.h"

#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

// The cells a cursor visits, by their places in the map.
std::vector<const float*> Walk(const CTileDwordMap& map, const uint32_t rect[4]) {
    // A step past the last cell is taken as well: the loop advances the cursor after each visit,
    // the final one included, so stepping off the end of the rect must be harmless.
    CTileDwordCursor cursor;
    MapTileCursorInitDword(&cursor, &map, rect);
    std::vector<const float*> cells;
    // Rects are half open, x0 y0 to x1 y1 with the end left out, so a rect with equal ends gives
    // no cells.
    const uint32_t count = (rect[2] - rect[0]) * (rect[3] - rect[1]);
    for (uint32_t i = 0; i < count; ++i, MapTileCursorNextDword(&cursor))
        cells.push_back(cursor.cell);
    return cells;
}

TEST(TrnTileMap, CursorCrossesBlocksRowByRow) {
    CTileDwordMap map;
    MapDwordMapInit(&map, {64, 32});
    // Covers columns 31 and 32 of rows 0 and 1. Blocks are 32 cells wide, so each row steps over a
    // block border, and the move to row 1 goes back over it.
    const uint32_t rect[4] = {31, 0, 33, 2};
    const std::vector<const float*> expected = {TrnTileMapCell(map, 31, 0), TrnTileMapCell(map, 32, 0),
                                                TrnTileMapCell(map, 31, 1), TrnTileMapCell(map, 32, 1)};
    EXPECT_EQ(Walk(map, rect), expected);
    TrnDwordMapFree(&map);
}

TEST(TrnTileMap, LastColumnAndRowArePackedAndZeroed) {
    CTileDwordMap map;
    MapDwordMapInit(&map, {96, 64});
    const float* const inner = map.storage;
    // Blocks of 32 by 32 cells hold 1024 floats each, and 96 by 64 cells make 3 by 2 of them, so
    // the full blocks fill the first 6144 floats.
    const float* const innerEnd = map.storage + 3 * 2 * 1024;
    // Every cell of the last column and row lies past the full blocks, in
    // distinct zeroed places, the corner among them.
    std::vector<const float*> seen;
    for (uint32_t y = 0; y <= 64; ++y) {
        for (uint32_t x = 0; x <= 96; ++x) {
            const float* const cell = TrnTileMapCell(map, x, y);
            const bool edge = x == 96 || y == 64;
            // Of the 97 * 65 = 6305 vertices, 6144 lie in the blocks, which leaves 161 edge
            // vertices: 65 in the last column and 97 in the last row, with the corner counted
            // once.
            EXPECT_EQ(cell >= inner && cell < innerEnd, !edge) << x << "," << y;
            if (edge) {
                EXPECT_EQ(*cell, 0.0f);
                seen.push_back(cell);
            }
        }
    }
    // std::unique only finds equal neighbours, so the pointers are sorted first. Getting end()
    // back means that no two edge vertices share a cell.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    // The last vertex is reachable by a cursor.
    const uint32_t rect[4] = {96, 64, 97, 65};
    CTileDwordCursor cursor;
    MapTileCursorInitDword(&cursor, &map, rect);
    EXPECT_EQ(cursor.cell, TrnTileMapCell(map, 96, 64));
    TrnDwordMapFree(&map);
}

TEST(TrnTileMap, SeekOutsideTheMapLandsOnTheFirstCell) {
    CTileDwordMap map;
    MapDwordMapInit(&map, {32, 32});
    const uint32_t rect[4] = {0, 0, 33, 33};
    CTileDwordCursor cursor;
    MapTileCursorInitDword(&cursor, &map, rect);
    // Column 5 would be valid by itself, but row 64 is past the last row, 32. One bad coordinate
    // resets both, so x is expected to be 0 and not 5.
    MapTileCursorSeekDword(&cursor, 5, 64);
    EXPECT_EQ(cursor.x, 0u);
    EXPECT_EQ(cursor.y, 0u);
    EXPECT_EQ(cursor.cell, TrnTileMapCell(map, 0, 0));
    TrnDwordMapFree(&map);
}

// Random rects written through cursors and read back, against a plain
// array of the same map.
TEST(TrnTileMap, RandomRectsAgreeWithAPlainArray) {
    const TrnDims dims = {96, 128};
    CTileDwordMap map;
    MapDwordMapInit(&map, dims);
    const uint32_t width = dims.x + 1;
    std::vector<float> model(width * (dims.y + 1), 0.0f);
    const uint32_t all[4] = {0, 0, dims.x + 1, dims.y + 1};
    CTileDwordCursor cursor;
    MapTileCursorInitDword(&cursor, &map, all);
    // Cells inside the blocks are not taken to start at zero, so the whole map is cleared through
    // the cursor to match the model before anything is compared.
    for (size_t i = 0; i < model.size(); ++i, cursor.Next())
        *cursor.cell = 0.0f;
    // A fixed seed gives the same rects on each run, so a failing step can be repeated.
    std::mt19937 random(7);
    for (int step = 0; step < 300; ++step) {
        uint32_t rect[4];
        for (int axis = 0; axis < 2; ++axis) {
            const uint32_t limit = (axis ? dims.y : dims.x) + 1;
            // The remainder runs from 0 to limit inclusive, as limit is a valid exclusive end.
            // Equal draws make an empty rect, which may even start at limit, one past the last
            // vertex, and the cursor must accept that too.
            uint32_t a = random() % (limit + 1);
            uint32_t b = random() % (limit + 1);
            if (a > b)
                std::swap(a, b);
            rect[axis] = a;
            rect[axis + 2] = b;
        }
        const uint32_t count = (rect[2] - rect[0]) * (rect[3] - rect[1]);
        MapTileCursorInitDword(&cursor, &map, rect);
        uint32_t visited = 0;
        for (uint32_t y = rect[1]; y < rect[3]; ++y) {
            for (uint32_t x = rect[0]; x < rect[2]; ++x, ++visited, cursor.Next()) {
                ASSERT_EQ(cursor.cell, TrnTileMapCell(map, x, y)) << x << "," << y;
                // The old value is compared before it is overwritten, which checks what earlier,
                // overlapping rects left here.
                ASSERT_EQ(*cursor.cell, model[y * width + x]);
                // The largest value is 299 * 10000 + 12512 = 3002512, below 2^24, so a float holds
                // each one exactly and equality is a fair test.
                const float value = (float)step * 10000.0f + (float)visited;
                *cursor.cell = value;
                model[y * width + x] = value;
            }
        }
        ASSERT_EQ(visited, count);
    }
    // A last pass by direct lookup covers the cells that no later rect happened to read back.
    for (uint32_t y = 0; y <= dims.y; ++y)
        for (uint32_t x = 0; x <= dims.x; ++x)
            ASSERT_EQ(*TrnTileMapCell(map, x, y), model[y * width + x]);
    TrnDwordMapFree(&map);
}

TEST(TrnMaps, CopyHeightsLeavesOutTheLastColumnAndRow) {
    // A cell is 96 units wide, so 3072 by 6144 units give 32 by 64 cells and 33 by 65 vertices.
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 3072.0f, 6144.0f}, 0);
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            *TrnTileMapCell(terrain->mapMgr.heights, x, y) = (float)(y * 100 + x);
    // There is room for 32 by 64 heights only, and rows are packed 32 apart: vertex (0, 1), set to
    // 100, must land at index 32.
    std::vector<float> heights(32 * 64);
    TrnDims dims;
    TrnCopyHeights(terrain, &dims, heights.data());
    EXPECT_EQ(dims.x, 32u);
    EXPECT_EQ(dims.y, 64u);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(heights[y * 32 + x], (float)(y * 100 + x));
    TrnDestroy(terrain);
}

TEST(TrnMaps, ChunkBoundsTakeEveryVertexOfTheChunk) {
    // The map is 64 by 32 cells, two chunks side by side. Vertex column 32 is the last of chunk 0
    // and the first of chunk 1.
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 6144.0f, 3072.0f}, 0);
    // A peak on the shared border counts for both chunks, a pit at the last
    // vertex only for the second.
    *TrnTileMapCell(terrain->mapMgr.heights, 32, 10) = -500.0f;
    *TrnTileMapCell(terrain->mapMgr.heights, 64, 32) = 300.0f;
    // The heights above were written straight into the map, so the bounds have to be computed
    // again before they are asked for.
    TrnMapComputeAllBounds(&terrain->mapMgr);
    float bounds[6];
    // The six floats are min x, min y, max x, max y, lowest and highest height.
    TrnMapGetChunkBounds(terrain->mapMgr, terrain->rect, {0, 0}, bounds);
    EXPECT_EQ(bounds[0], 0.0f);
    EXPECT_EQ(bounds[1], 0.0f);
    EXPECT_EQ(bounds[2], 3072.0f);
    EXPECT_EQ(bounds[3], 3072.0f);
    EXPECT_EQ(bounds[4], -500.0f);
    // The 300 at column 64 is outside chunk 0, whose vertices end at column 32, so its highest
    // point stays at the untouched height 0.
    EXPECT_EQ(bounds[5], 0.0f);
    TrnMapGetChunkBounds(terrain->mapMgr, terrain->rect, {1, 0}, bounds);
    EXPECT_EQ(bounds[0], 3072.0f);
    EXPECT_EQ(bounds[4], -500.0f);
    EXPECT_EQ(bounds[5], 300.0f);
    TrnDestroy(terrain);
}

TEST(TrnMapsDeathTest, CursorRectsStayInTheMap) {
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 3072.0f, 3072.0f}, 0);
    CTileDwordCursor cursor;
    // A map of 32 cells has 33 vertex columns, so 33 is the largest allowed end and 34 is the
    // first to fail.
    const uint32_t wide[4] = {0, 0, 34, 1};
    // The statement runs in a child process, so the terrain here outlives each expected death. The
    // text is a regular expression, hence the escaped plus sign.
    EXPECT_DEATH(TrnHeightCursorInit(&cursor, terrain, wide), "rect.x1 <= terrain->dims.x \\+ 1");
    const uint32_t inverted[4] = {0, 3, 1, 2};
    CTileByteCursor byteCursor;
    EXPECT_DEATH(TrnTileIdCursorInit(&byteCursor, terrain, inverted), "rect.y0 <= rect.y1");
    EXPECT_DEATH(TrnHeightCursorInit(&cursor, nullptr, wide), "terrain");
    // This comes after the cursor checks because it empties the list of tile types for good. No
    // tile id is in range after it, not even the one at cell 0, 0.
    terrain->mapMgr.tileTypes.Clear();
    EXPECT_DEATH(TrnGetTileFlags(terrain, 0, 0), "tileId < terrain->mapMgr.GetTileCount\\(\\)");
    TrnDestroy(terrain);
}

// Shadow code.

struct ShadowRow {
    const char* name;
    // The runs of a row add up to 272 bits, the full width.
    std::vector<std::pair<uint32_t, bool>> runs; // bits and value, left to right
    std::vector<uint8_t> code;
};

// Code bytes are run lengths that alternate between clear and set, starting with clear, so a row
// that begins set opens with 0. A byte of 255 stands for 254 bits and lets the same run go on:
// 255, 18 is 254 + 18 = 272 clear bits, and a run of exactly 255 becomes 255, 1.
TEST(TrnShadowCode, RowsAsTheirRuns) {
    static const ShadowRow kRows[] = {
        {"clear", {{272, false}}, {255, 18}},
        {"set", {{272, true}}, {0, 255, 18}},
        {"halves", {{136, false}, {136, true}}, {136, 136}},
        {"254 then set", {{254, false}, {18, true}}, {254, 18}},
        {"255 then set", {{255, false}, {17, true}}, {255, 1, 17}},
    };
    for (const ShadowRow& row : kRows) {
        uint8_t bitmap[TRN_SHADOW_STRIDE] = {};
        uint32_t at = 0;
        for (const auto& run : row.runs) {
            // The leftmost pixel is the highest bit of its byte: bit 0 is 0x80 of byte 0, bit 9 is
            // 0x40 of byte 1.
            for (uint32_t i = 0; i < run.first; ++i, ++at)
                if (run.second)
                    bitmap[at / 8] |= (uint8_t)(0x80 >> (at % 8));
        }
        uint8_t code[16];
        uint32_t count = 0;
        ASSERT_TRUE(TrnShadowEncode(bitmap, 272, TRN_SHADOW_STRIDE, 1, sizeof(code), code, &count));
        EXPECT_EQ(std::vector<uint8_t>(code, code + count), row.code) << row.name;
        // Left unset on purpose of the comparison below, which holds only if the decoder writes
        // clear bits as well as set ones.
        uint8_t decoded[TRN_SHADOW_STRIDE];
        ASSERT_TRUE(TrnShadowDecode(count, code, decoded, 272, TRN_SHADOW_STRIDE, 1)) << row.name;
        EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + TRN_SHADOW_STRIDE),
                  std::vector<uint8_t>(bitmap, bitmap + TRN_SHADOW_STRIDE))
            << row.name;
    }
}

TEST(TrnShadowCode, ShortOrOvershootingInputFails) {
    // Each row is one clear run of 254 + 18 bits. The alternation starts over with clear at each
    // row, or every second row would come out set.
    std::vector<uint8_t> code;
    for (int row = 0; row < 272; ++row) {
        code.push_back(255);
        code.push_back(18);
    }
    // Filled with a pattern so that the zeros expected afterwards must come from the decoder.
    std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES, 0xAA);
    EXPECT_TRUE(TrnShadowDecode((uint32_t)code.size(), code.data(), bitmap.data(), 272, 34, 272));
    EXPECT_EQ(bitmap, std::vector<uint8_t>(TRN_SHADOW_BYTES, 0));
    EXPECT_FALSE(TrnShadowDecode((uint32_t)code.size() - 1, code.data(), bitmap.data(), 272, 34, 272));
    // The first row now runs to 254 + 19 = 273 bits, one more than its width.
    code[1] = 19;
    EXPECT_FALSE(TrnShadowDecode((uint32_t)code.size(), code.data(), bitmap.data(), 272, 34, 272));
}

// Builds one stored record: the size as four bytes, lowest first, then that many code bytes, then
// the mask, which the size does not count.
std::vector<uint8_t> Record(uint32_t size, uint8_t fill, uint8_t maskFill) {
    std::vector<uint8_t> bytes = {(uint8_t)size, (uint8_t)(size >> 8), (uint8_t)(size >> 16),
                                  (uint8_t)(size >> 24)};
    bytes.insert(bytes.end(), size, fill);
    bytes.insert(bytes.end(), TRN_SHADOW_MASK_BYTES, maskFill);
    return bytes;
}

TEST(TrnShadowTable, WrittenTablesReadBack) {
    TrnShadowTable table;
    TrnShadowTableInit(&table, 2, 1);
    TrnShadowInitEmpty(&table);
    // Only the second record is marked, so finding the 7 there again shows that masks return to
    // their own record.
    table.records[1].mask[5] = 7;
    TArray<uint8_t> written;
    TrnShadowWrite(table, &written);
    // Per record: 4 bytes of size, 544 of code (two for each of 272 clear rows) and 128 of mask.
    EXPECT_EQ(written.Count(), 2 * (4 + 544 + 128u));
    written.Add(99); // what follows the table stays for the next reader
    TrnShadowTable again;
    TrnShadowTableInit(&again, 2, 1);
    // Made after the extra byte is added, since growing the array may move its storage.
    CByteReader reader(written.Data(), written.Count());
    ASSERT_TRUE(TrnShadowRead(&again, &reader));
    EXPECT_EQ(reader.Remaining(), 1u);
    EXPECT_EQ(again.coded.Count(), 2 * 544u);
    // Both records are compared with the first one's code, as empty records share the same code.
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(again.records[i].size, 544u);
        EXPECT_EQ(std::vector<uint8_t>(again.records[i].data, again.records[i].data + 544),
                  std::vector<uint8_t>(table.records[0].data, table.records[0].data + 544));
    }
    EXPECT_EQ(again.records[1].mask[5], 7);
    std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES, 1);
    EXPECT_TRUE(TrnShadowTableDecode(again, 1, 0, bitmap.data()));
    EXPECT_EQ(bitmap, std::vector<uint8_t>(TRN_SHADOW_BYTES, 0));
    TrnShadowTableFree(&again);
    TrnShadowTableFree(&table);
}

struct DamagedCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

TEST(TrnShadowTable, DamagedTablesAreRefusedWithALogLine) {
    std::vector<uint8_t> good = Record(3, 1, 0);
    const std::vector<uint8_t> second = Record(2, 1, 0);
    good.insert(good.end(), second.begin(), second.end());
    std::vector<uint8_t> huge = Record(0, 0, 0);
    huge[3] = 0xFF; // a size past any stream
    huge.insert(huge.end(), second.begin(), second.end());
    std::vector<uint8_t> shortMask(good.begin(), good.end() - 1);
    // The first record claims 135 code bytes, the length of a whole record of size 3, so it reads
    // well and leaves nothing for the second.
    std::vector<uint8_t> stolen = Record(3 + 4 + 128, 1, 0); // the first swallows the second's room
    const DamagedCase kCases[] = {
        {"empty", {}},
        {"one record of two", Record(3, 1, 0)},
        {"size past the end", huge},
        {"mask cut short", shortMask},
        {"first record takes the second's room", stolen},
    };
    for (const DamagedCase& c : kCases) {
        TrnShadowTable table;
        TrnShadowTableInit(&table, 2, 1);
        // The table starts out filled, so the empty records checked below show that a failed read
        // drops the earlier contents, even when the first record was good.
        TrnShadowInitEmpty(&table);
        // Copied to a block of its own size, so that a read past it is caught.
        std::vector<uint8_t> bytes(c.bytes);
        CByteReader reader(bytes.data(), bytes.size());
        CTestLogCapture log;
        EXPECT_FALSE(TrnShadowRead(&table, &reader)) << c.name;
        EXPECT_TRUE(reader.Failed()) << c.name;
        EXPECT_EQ(log.CountLines("Terrain: shadow"), 1u) << c.name;
        EXPECT_EQ(table.records[0].size, 0u) << c.name;
        EXPECT_EQ(table.records[1].data, nullptr) << c.name;
        TrnShadowTableFree(&table);
    }
    // The undamaged bytes are accepted, so the refusals above come from the damage. Their code is
    // no full bitmap, which reading does not mind: runs are only checked on decoding.
    TrnShadowTable table;
    TrnShadowTableInit(&table, 2, 1);
    CByteReader reader(good.data(), good.size());
    EXPECT_TRUE(TrnShadowRead(&table, &reader));
    TrnShadowTableFree(&table);
}

TEST(TrnTileVariants, ChunkOrderBecomesRowMajor) {
    TrnTileVariants variants;
    variants.width = 16; // two chunks of 32 cells, 4 cells a byte
    variants.height = 32;
    std::vector<uint8_t> bytes(16 * 32);
    // A chunk is 8 bytes by 32 rows, 256 bytes. Row 1, column 9 is therefore stream byte 256 + 8 +
    // 1 = 265, stored as 9 after the cast.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t)i;
    CByteReader reader(bytes.data(), bytes.size());
    ASSERT_TRUE(TrnTileVariantsRead(&variants, &reader));
    EXPECT_TRUE(reader.AtEnd());
    // Row r of chunk c came as bytes 256 c + 8 r.
    for (uint32_t row = 0; row < 32; ++row)
        for (uint32_t column = 0; column < 16; ++column)
            ASSERT_EQ(variants.bytes[row * 16 + column],
                      (uint8_t)(256 * (column / 8) + 8 * row + column % 8));

    bytes.pop_back();
    CByteReader shortReader(bytes.data(), bytes.size());
    // Capturing starts after the good read, so the one line counted belongs to the short one.
    CTestLogCapture log;
    EXPECT_FALSE(TrnTileVariantsRead(&variants, &shortReader));
    EXPECT_EQ(log.CountLines("Terrain: tile variants"), 1u);
}

} // namespace
