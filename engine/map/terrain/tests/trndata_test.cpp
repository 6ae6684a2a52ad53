// The terrain block: the writer's stored blocks bloated and imported back
// into what the writer meant, the header's codes, the lighting of the
// intensity grid, the optional shiny parameters and the dependency names,
// and every refusal of a damaged block.

#include "engine/map/terrain/trndata.h"

#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/str.h"
#include "base/rtl/crc.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// The rect lies away from the origin, with different x and y offsets, so code that takes the
// corner for zero or swaps the axes does not pass unnoticed. A cell is 96 units.
TrnRect RectOf(uint32_t dimsX, uint32_t dimsY) {
    return {-3072.0f, -6144.0f, -3072.0f + 96.0f * (float)dimsX, -6144.0f + 96.0f * (float)dimsY};
}

TrnRect RectOf(const MapGenTerrain& terrain) {
    return RectOf(terrain.dimsX, terrain.dimsY);
}

// The outcome of a bloat together with its output, which is kept on failure as well: the refusal
// tests check how far the writing got.
struct Bloated {
    bool ok;
    std::vector<uint8_t> bytes;
};

Bloated Bloat(const MapGenBytes& stripped, const TrnRect& rect) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    Bloated bloated;
    bloated.ok = TrnDataBloat(rect, (uint32_t)stripped.size(), stripped.data(), &progress, &out);
    bloated.bytes.assign(out.Data(), out.Data() + out.Count());
    return bloated;
}

// A dependency list: every name with its terminator, then an empty one.
std::u16string Names(const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const std::u16string& name : names)
        list += name + u'\0';
    // An empty vector gives a lone terminator, the list without names; two names give "a.tex", 0,
    // "b.tex", 0, 0.
    return list + u'\0';
}

// Returns null when the block is refused; otherwise the caller destroys the terrain. The default
// list holds no dependency names.
CTerrain* Import(const std::vector<uint8_t>& loaded, const TrnRect& rect, uint32_t flags = 0,
                 const std::u16string& deps = Names({})) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    return TrnDataImport(rect, flags, (uint32_t)loaded.size(), loaded.data(), deps.c_str(), &progress);
}

// The loaded block's sub-chunks in order: tag, payload offset, length.
struct SubChunk {
    uint32_t tag;
    size_t at;
    uint32_t length;
};

std::vector<SubChunk> SubChunks(const std::vector<uint8_t>& block) {
    std::vector<SubChunk> chunks;
    // The first 8 bytes are the magic and the version. A sub-chunk follows as one tag byte, a
    // little-endian 32-bit length and the payload. The closing tag has the same form with length 0
    // and so appears as the last entry.
    for (size_t at = 8; at + 5 <= block.size();) {
        const uint32_t length = ByteLoadLe32(&block[at + 1]);
        chunks.push_back({block[at], at + 5, length});
        // Added as size_t, so a length near 4 GiB ends the walk and does not wrap round to an
        // earlier offset.
        at += 5 + (size_t)length;
    }
    return chunks;
}

// A writer terrain with every grid drawn from a seed: hills, tile ids below
// the tile count, variants, a few shadowed chunks with masks.
MapGenTerrain RandomTerrain(uint32_t dimsX, uint32_t dimsY, uint32_t seed) {
    MapGenTerrain terrain = MapGenTerrainFlat(dimsX, dimsY);
    MapGenTerrainHills(&terrain, seed, 1500);
    // The standard fixes the output of mt19937 but not that of its distributions, hence the plain
    // remainders below. The order of the draws matters as well: the pinned size and checksum
    // further down change if a draw is added, removed or moved.
    std::mt19937 random(seed);
    // One to six tile types. The ids are then drawn below this number, because the import refuses
    // an id that has no type or flags.
    const uint32_t tiles = 1 + random() % 6;
    terrain.tileTypes.clear();
    terrain.tileFlags.clear();
    for (uint32_t i = 0; i < tiles; ++i) {
        terrain.tileTypes.push_back((uint8_t)(random() % 128));
        terrain.tileFlags.push_back((uint8_t)(random() % 128));
    }
    for (uint8_t& id : terrain.tileIds)
        id = (uint8_t)(random() % tiles);
    for (uint8_t& variant : terrain.variants)
        variant = (uint8_t)(random() % 4);
    const uint32_t chunks = dimsX / 32 * (dimsY / 32);
    // Resizing makes empty entries, and an empty entry means no shadow or no mask. The loop fills
    // chunks 0, 2, 4 and so on, so terrains of more than one chunk mix both kinds.
    terrain.shadows.resize(chunks);
    terrain.cellMasks.resize(chunks);
    for (uint32_t chunk = 0; chunk < chunks; chunk += 2) {
        std::vector<uint8_t> bitmap(MAPGEN_SHADOW_BITS * MAPGEN_SHADOW_STRIDE, 0);
        // A shadowed disc, so runs of every length appear.
        const int cx = (int)(random() % 272), cy = (int)(random() % 272), r = 20 + (int)(random() % 120);
        for (int y = 0; y < 272; ++y)
            for (int x = 0; x < 272; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                    bitmap[(size_t)y * 34 + x / 8] |= (uint8_t)(0x80 >> (x % 8));
        // A row of 272 bits takes 34 bytes, the leftmost bit being the highest of its byte: x = 10
        // is bit 0x20 of byte 1. A disc that crosses the border is cut off by the loop bounds.
        terrain.shadows[chunk] = bitmap;
        terrain.cellMasks[chunk].resize(128);
        for (uint8_t& byte : terrain.cellMasks[chunk])
            byte = (uint8_t)random();
    }
    terrain.viewChunks = (uint8_t)(random() % 64);
    // Gives 0 to 254. Code 255 is left out because its elevation passes pi/2 and the import
    // refuses it.
    terrain.sunCode = (uint8_t)(random() % 255);
    terrain.shadowColor = (uint16_t)random();
    terrain.ambientCode = (uint8_t)random();
    terrain.diffuseCode = (uint8_t)random();
    return terrain;
}

// The byte of a 2-bit variant map laid row by row.
uint32_t VariantAt(const TrnTileVariants& variants, uint32_t x, uint32_t y) {
    // The width is in bytes, with four variants to a byte from the low bits up: x = 5 is byte 1,
    // bits 2 and 3.
    return variants.bytes[y * variants.width + x / 4] >> (2 * (x % 4)) & 3;
}

// The terrain is what the model describes, heights as the encoder kept them.
void ExpectTerrainIs(const CTerrain* terrain, const MapGenTerrain& model,
                     const std::vector<int32_t>& heights) {
    // The grids hold one vertex more than the model has cells in both directions. A failed ASSERT
    // returns from this helper alone, so the calling test carries on after it.
    const TrnMapMgr& mgr = terrain->mapMgr;
    ASSERT_EQ(model.dimsX, terrain->dims.x);
    ASSERT_EQ(model.dimsY, terrain->dims.y);
    for (uint32_t y = 0; y <= model.dimsY; ++y) {
        for (uint32_t x = 0; x <= model.dimsX; ++x) {
            // The last column and row repeat their neighbours.
            const uint32_t mx = x < model.dimsX ? x : x - 1;
            const uint32_t my = y < model.dimsY ? y : y - 1;
            const size_t at = (size_t)my * model.dimsX + mx;
            // Compared with the separate heights and not with the model's own, because storing the
            // heights loses precision.
            ASSERT_EQ((float)heights[at], *TrnTileMapCell(mgr.heights, x, y)) << x << "," << y;
            ASSERT_EQ(model.tileIds[at], *TrnTileMapCell(mgr.tileIds, x, y)) << x << "," << y;
            if (x < model.dimsX && y < model.dimsY) {
                ASSERT_EQ(model.variants[at], VariantAt(mgr.variants, x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(std::vector<uint8_t>(mgr.tileTypes.Data(), mgr.tileTypes.Data() + mgr.tileTypes.Count()),
              model.tileTypes);
    ASSERT_EQ(model.tileFlags.size(), mgr.tileFlags.Count());
    for (uint32_t i = 0; i < mgr.tileFlags.Count(); ++i)
        EXPECT_EQ(model.tileFlags[i], mgr.tileFlags[i]);
    // Allocated once and decoded into for every chunk; an unshadowed chunk has to overwrite the
    // bits of the one before with zeros.
    std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES);
    const std::vector<uint8_t> clear(TRN_SHADOW_BYTES, 0);
    for (uint32_t cy = 0; cy < model.dimsY / 32; ++cy) {
        for (uint32_t cx = 0; cx < model.dimsX / 32; ++cx) {
            const uint32_t chunk = cy * (model.dimsX / 32) + cx;
            ASSERT_TRUE(TrnShadowTableDecode(mgr.shadows, cx, cy, bitmap.data()));
            // The model's lists may be shorter than the number of chunks, as on a flat terrain, so
            // the index is tested before the entry.
            const bool shadowed = chunk < model.shadows.size() && !model.shadows[chunk].empty();
            EXPECT_EQ(shadowed ? model.shadows[chunk] : clear, bitmap) << chunk;
            const uint8_t* const mask = mgr.shadows.records[chunk].mask;
            const bool masked = chunk < model.cellMasks.size() && !model.cellMasks[chunk].empty();
            EXPECT_EQ(masked ? model.cellMasks[chunk] : std::vector<uint8_t>(128, 0),
                      std::vector<uint8_t>(mask, mask + 128))
                << chunk;
        }
    }
    const TrnTexState& tex = terrain->texState;
    // Worked out in double and rounded once to float, so that it can be compared for equality.
    // Code 254 gives pi/2, the sun overhead, and code 0 the horizon.
    const float elevation = (float)(model.sunCode * 282.74334716796875 / 45720);
    EXPECT_EQ(elevation, tex.elevation);
    // The light lies in the plane of x and z: cosine along x, sine along z.
    EXPECT_EQ(std::cos(elevation), tex.lightDir[0]);
    EXPECT_EQ(std::sin(elevation), tex.lightDir[2]);
    // The multiplication repeats the 16 bits in both halves: 0x1234 becomes 0x12341234.
    EXPECT_EQ((uint32_t)model.shadowColor * 0x10001u, tex.shadowColor);
    // The codes 0 to 255 map to 0 to 2 with a floor of 0.01, which codes 0 and 1 fall under: 1 * 2
    // / 255 is 0.0078.
    EXPECT_EQ(std::max((float)(model.ambientCode * 2.0 / 255), 0.01f), tex.ambient);
    EXPECT_EQ(std::max((float)(model.diffuseCode * 2.0 / 255), 0.01f), tex.diffuse);
    // The view distance is at least 3 chunks, so the codes 0, 1 and 2 come out as 3.
    EXPECT_EQ(model.viewChunks <= 2 ? 3u : model.viewChunks, terrain->update.viewChunks);
}

// ---------------------------------------------------------------------------
// The writer's maps.

TEST(TrnData, WriterTerrainsBloatAndImportToTheWritersModel) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // The seeds give 64 x 32, 96 x 64 and 32 x 64 cells: wide, wide and tall, so swapped dims
        // do not go unnoticed.
        MapGenTerrain model = RandomTerrain(32 * (1 + seed % 3), 32 * (1 + seed / 2), seed);
        // One seed writes the shiny parameters. The values are set for the others too, where the
        // imported fields must still read 0.
        model.shiny = seed == 2;
        model.shinyParams[1] = -250.0f;
        model.shinyParams[3] = 0.75f;
        const MapGenStoredTerrain stored = MapGenTerrainStoredBlock(model);
        CTestLogCapture log;
        const Bloated bloated = Bloat(stored.block, RectOf(model));
        ASSERT_TRUE(bloated.ok);

        // The loaded block is the writer's loaded block of the kept heights,
        // with the intensity the bloat worked out.
        MapGenTerrain loaded = model;
        // The heights pass through a lossy encoder, so the expected block is built from what the
        // encoder kept.
        loaded.heights = stored.heights;
        const std::vector<SubChunk> chunks = SubChunks(bloated.bytes);
        ASSERT_GE(chunks.size(), 9u);
        ASSERT_EQ((uint32_t)TRN_CHUNK_INTENSITY, chunks[6].tag);
        const std::vector<uint8_t> intensity(bloated.bytes.begin() + (ptrdiff_t)chunks[6].at,
                                             bloated.bytes.begin() +
                                                 (ptrdiff_t)(chunks[6].at + chunks[6].length));
        // The block stores intensity chunk by chunk, 1024 bytes each, while the model goes row by
        // row. On 96 cells of width, vertex (40, 33) is in chunk 1 * 3 + 1 = 4, at byte 4 * 1024 +
        // 1 * 32 + 8 = 4136.
        for (uint32_t y = 0; y < model.dimsY; ++y)
            for (uint32_t x = 0; x < model.dimsX; ++x)
                loaded.intensity[(size_t)y * model.dimsX + x] =
                    intensity[((y / 32) * (model.dimsX / 32) + x / 32) * 1024 + (y % 32) * 32 + x % 32];
        // Compares the whole block. The intensity is copied from the output itself and so proves
        // nothing here; the lighting tests below check its values.
        EXPECT_EQ(MapGenTerrainBlock(loaded), bloated.bytes);

        CTerrain* const terrain = Import(bloated.bytes, RectOf(model));
        ASSERT_NE(nullptr, terrain);
        // A good block must pass through both conversions without a log line.
        EXPECT_EQ("", log.TakeText());
        ExpectTerrainIs(terrain, model, stored.heights);
        // The intensity grid too repeats its last column and row.
        for (uint32_t y = 0; y <= model.dimsY; ++y) {
            for (uint32_t x = 0; x <= model.dimsX; ++x) {
                const size_t at =
                    (size_t)(y < model.dimsY ? y : y - 1) * model.dimsX + (x < model.dimsX ? x : x - 1);
                ASSERT_EQ(loaded.intensity[at], *TrnTileMapCell(terrain->mapMgr.intensity, x, y))
                    << x << "," << y;
            }
        }
        const TrnTexState& tex = terrain->texState;
        EXPECT_EQ(model.shiny ? 0.75f : 0.0f, tex.shinyStrength);
        EXPECT_EQ(model.shiny ? -250.0f : 0.0f, tex.shinyHeight);
        TrnDestroy(terrain);
    }
}

// The bloated bytes are a pure function of the stored ones: every build, the
// sanitizer's included, must give these.
TEST(TrnData, BloatedBytesOfAFixedTerrainArePinned) {
    // The width and height differ, and six chunks give three with shadows and three without.
    const MapGenTerrain model = RandomTerrain(96, 64, 1234);
    const Bloated bloated = Bloat(MapGenTerrainStoredBlock(model).block, RectOf(model));
    ASSERT_TRUE(bloated.ok);
    // The size is checked beside the checksum, which makes it plain whether the layout changed or
    // just the values. A change to RandomTerrain or to the writer moves both numbers as surely as
    // one to the bloat.
    EXPECT_EQ(42765u, bloated.bytes.size());
    EXPECT_EQ(3588839373u, CrcCompute(0, bloated.bytes.data(), bloated.bytes.size()));
}

// A writer map with terrain loads through the container in both forms, and
// the stored one bloats to a file that loads the same terrain.
TEST(TrnData, WriterMapsLoadTheirTerrainThroughTheContainer) {
    MapGenMap desc = TestMapDescription();
    desc.terrain = RandomTerrain(128, 128, 7);
    // Both files must load these kept heights: the container's loaded form is expected to hold
    // them and not the description's original ones.
    const std::vector<int32_t> kept = MapGenTerrainStoredBlock(desc.terrain).heights;
    const MapGenBytes loadedFile = MapGenMapFile(desc, MAPGEN_STAGE_BLOAT);
    const MapGenBytes storedFile = MapGenMapFile(desc, MAPGEN_STAGE_STRIP);
    TArray<uint8_t> bloatedFile;
    CTestLogCapture log;
    ASSERT_TRUE(MapDataBloat(u"terrain.map", (uint32_t)storedFile.size(), storedFile.data(), MAP_TYPE_CLIENT,
                             MAP_STAGE_BLOAT, nullptr, &bloatedFile));
    for (const MapGenBytes& file :
         {loadedFile, MapGenBytes(bloatedFile.Data(), bloatedFile.Data() + bloatedFile.Count())}) {
        MapData* const map =
            MapDataLoad(MAP_TYPE_CLIENT, u"terrain.map", (uint32_t)file.size(), file.data(), nullptr);
        ASSERT_NE(nullptr, map);
        ASSERT_NE(nullptr, map->terrain);
        ExpectTerrainIs(map->terrain, desc.terrain, kept);
        // Destroying the map takes its terrain along, so there is no TrnDestroy here.
        MapDataDestroy(map);
    }
    EXPECT_EQ("", log.TakeText());
}

TEST(TrnData, ABlockThatDoesNotImportFailsTheMapLoad) {
    MapGenMap desc = TestMapDescription();
    desc.terrain = MapGenTerrainFlat(128, 128);
    // A flat terrain has a single tile type, id 0, so id 1 in one cell has no type and the import
    // refuses the block.
    desc.terrain.tileIds[77] = 1; // one tile only
    const MapGenBytes file = MapGenMapFile(desc, MAPGEN_STAGE_BLOAT);
    CTestLogCapture log;
    EXPECT_EQ(nullptr, MapDataLoad(MAP_TYPE_CLIENT, u"bad.map", (uint32_t)file.size(), file.data(), nullptr));
    // The terrain reports the failed import, and the log also names the map chunk it came from,
    // once each.
    EXPECT_EQ(1u, log.CountLines("Terrain: Failed to import data."));
    EXPECT_EQ(1u, log.CountLines("'Terrain Bloated Data'"));
}

// ---------------------------------------------------------------------------
// The header.

TEST(TrnData, VersionsOtherThan17FailBothConversions) {
    const MapGenTerrain model = MapGenTerrainFlat(32, 32);
    for (uint8_t version : {16, 18}) {
        MapGenBytes stripped = MapGenTerrainStoredBlock(model).block;
        // The version follows the four magic bytes in both forms of the block.
        stripped[4] = version;
        std::vector<uint8_t> loaded = MapGenTerrainBlock(model);
        loaded[4] = version;
        CTestLogCapture log;
        const Bloated bloated = Bloat(stripped, RectOf(model));
        EXPECT_FALSE(bloated.ok);
        // A wrong version is found before anything is written; later refusals leave at least the
        // magic and version in the output.
        EXPECT_TRUE(bloated.bytes.empty());
        EXPECT_EQ(nullptr, Import(loaded, RectOf(model)));
        // One line from the bloat and one from the import.
        EXPECT_EQ(2u, log.CountLines("version " + std::to_string(version)));
    }
}

TEST(TrnData, SunElevationCodes) {
    MapGenTerrain model = MapGenTerrainFlat(32, 32);
    struct Case {
        uint8_t code;
        float elevation;
        bool imports;
    };
    const Case kCases[] = {
        {0, 0.0f, true},
        {254, 1.5707963705062866f, true}, // pi/2 as a float, exactly
        {255, (float)(255 * 282.74334716796875 / 45720), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        MapGenBytes stripped = MapGenTerrainStoredBlock(model).block;
        // The stored header starts at byte 9, after 8 bytes of magic and version and its tag, and
        // the sun code is its fifth byte.
        stripped[13] = c.code;
        CTestLogCapture log;
        const Bloated bloated = Bloat(stripped, RectOf(model));
        ASSERT_TRUE(bloated.ok);
        // In the loaded block the header's payload starts at 8 + 5 = 13, and the elevation is 12
        // bytes into it.
        EXPECT_EQ(c.elevation, ByteLoadLeF32(&bloated.bytes[25]));
        CTerrain* const terrain = Import(bloated.bytes, RectOf(model));
        EXPECT_EQ(c.imports, terrain != nullptr);
        if (terrain) {
            EXPECT_EQ(c.elevation, terrain->texState.elevation);
            TrnDestroy(terrain);
        } else {
            EXPECT_EQ(1u, log.CountLines("sun elevation"));
        }
    }
}

// A flat terrain lights every vertex by the sun's height alone.
TEST(TrnData, AFlatTerrainIsLitBySinElevation) {
    for (uint8_t code : {0, 30, 127, 200, 254}) {
        SCOPED_TRACE(code);
        MapGenTerrain model = MapGenTerrainFlat(64, 32);
        // A level height other than zero, which must not affect the light.
        for (int32_t& height : model.heights)
            height = -321;
        model.sunCode = code;
        const Bloated bloated = Bloat(MapGenTerrainStoredBlock(model).block, RectOf(model));
        ASSERT_TRUE(bloated.ok);
        const SubChunk chunk = SubChunks(bloated.bytes)[6];
        ASSERT_EQ((uint32_t)TRN_CHUNK_INTENSITY, chunk.tag);
        ASSERT_EQ(64u * 32, chunk.length);
        const double e = (float)(code * 282.74334716796875 / 45720);
        // With a vertical normal the cosine to the sun is sin(e), and the curve lifts the dark
        // end. Code 30 gives e = 0.1855 and a sine of 0.184, so 255 * (1 - 0.816^4) is about 142.
        const double expected = 255 * (1 - std::pow(1 - std::sin(e), 4));
        // One step of tolerance allows for the rounding to a byte. The two ends of the range are
        // pinned exactly below.
        for (uint32_t i = 0; i < chunk.length; ++i)
            ASSERT_NEAR(expected, bloated.bytes[chunk.at + i], 1.0) << i;
        if (code == 254) {
            EXPECT_EQ(255, bloated.bytes[chunk.at]);
        }
        if (code == 0) {
            EXPECT_EQ(0, bloated.bytes[chunk.at]);
        }
    }
}

// Slopes light as their true normals do, within what the table roots give:
// a slope that faces the sun is brighter, each vertex from its four
// neighbours and an edge vertex from itself in place of the missing one.
TEST(TrnData, IntensityFollowsTheSurfaceNormal) {
    MapGenTerrain model = RandomTerrain(64, 64, 99);
    model.sunCode = 80;
    // The slopes have to come from the heights the encoder kept, as these are what the bloat sees.
    const MapGenStoredTerrain stored = MapGenTerrainStoredBlock(model);
    const Bloated bloated = Bloat(stored.block, RectOf(model));
    ASSERT_TRUE(bloated.ok);
    const SubChunk chunk = SubChunks(bloated.bytes)[6];
    const double e = (float)(80 * 282.74334716796875 / 45720);
    const auto h = [&](int x, int y) {
        // A neighbour beyond the edge becomes the edge vertex itself, which makes the slope on
        // that side 0.
        x = std::clamp(x, 0, 63);
        y = std::clamp(y, 0, 63);
        return (double)stored.heights[(size_t)y * 64 + x];
    };
    int differing = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The four triangles' unit normals are (-dz/dx, -dz/dy, 96) in
            // some scale; summing the unit ones as the bloat does.
            const double c = h(x, y);
            // One pair for each combination of left or right with upper or lower neighbour. The
            // second value is the upper row minus the lower, which already is the negated
            // derivative by y, so v below negates the first value alone.
            const double slopes[4][2] = {{c - h(x - 1, y), h(x, y - 1) - c},
                                         {h(x + 1, y) - c, h(x, y - 1) - c},
                                         {c - h(x - 1, y), c - h(x, y + 1)},
                                         {h(x + 1, y) - c, c - h(x, y + 1)}};
            double n[3] = {0, 0, 0};
            for (const auto& slope : slopes) {
                const double v[3] = {-slope[0] * 96, slope[1] * 96, 9216};
                const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                // Each normal is scaled to length 1 before it is added, so a steep triangle weighs
                // no more than a level one.
                for (int k = 0; k < 3; ++k)
                    n[k] += v[k] / length;
            }
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // The scalar product with the sun's direction (cos e, 0, sin e). A vertex facing away
            // gives a negative value and is clamped to 0, which is black.
            const double s = std::clamp((n[2] * std::sin(e) + n[0] * std::cos(e)) / length, 0.0, 1.0);
            const double expected = 255 * (1 - std::pow(1 - s, 4));
            // The 2 is the number of chunks in a row of 64 cells.
            const uint8_t got =
                bloated.bytes[chunk.at + ((y / 32) * 2 + x / 32) * 1024 + (y % 32) * 32 + x % 32];
            ASSERT_NEAR(expected, got, 4.0) << x << "," << y;
            differing += std::fabs(expected - got) > 1.0;
        }
    }
    // A single vertex may be off by up to 4, but fewer than a tenth of the 4096 may be off by more
    // than 1. A general drift would pass the first check and fail here.
    EXPECT_LT(differing, 64 * 64 / 10);
}

// ---------------------------------------------------------------------------
// Refusals.

// A stripped block from its pieces, the heights' stream taken as given.
struct StrippedPieces {
    // The payloads without their tags. Assemble puts the tags in front and joins the pieces, so a
    // test can damage one and leave the others whole.
    MapGenBytes header;
    MapGenBytes heights;
    MapGenBytes tileIds;
    MapGenBytes types;
    MapGenBytes flags;
    MapGenBytes variants;
    MapGenBytes shadows;
};

// The pieces of the writer's block of a flat 32 x 32 terrain.
StrippedPieces FlatPieces() {
    const MapGenTerrain model = MapGenTerrainFlat(32, 32);
    const MapGenBytes block = MapGenTerrainStoredBlock(model).block;
    StrippedPieces pieces;
    // Bytes 0 to 7 are magic and version, byte 8 is the header's tag and bytes 9 to 17 its
    // payload. Byte 18 is the tag of the heights, whose stream starts at 19.
    pieces.header.assign(block.begin() + 9, block.begin() + 18);
    pieces.tileIds.assign(1024, 0);
    pieces.types = MapGenBitPackedList({0});
    pieces.flags = MapGenBitPackedList({0});
    pieces.variants.assign(256, 0);
    // The record opens with its length in little-endian order: 32 + 2 * 256 = 544, two bytes for
    // each of the 272 rows below.
    pieces.shadows = {32, 2, 0, 0};
    for (int row = 0; row < 272; ++row) {
        pieces.shadows.push_back(255);
        pieces.shadows.push_back(18);
    }
    // The cell mask follows the runs, 128 bytes, all clear.
    pieces.shadows.resize(pieces.shadows.size() + 128, 0);
    // The stored form gives no length for the heights, so their end is found from the back: the
    // five later pieces, each with its tag byte, and the closing tag.
    const size_t tail = 1 + 1024 + 1 + pieces.types.size() + 1 + pieces.flags.size() + 1 + 256 + 1 +
                        pieces.shadows.size() + 1;
    pieces.heights.assign(block.begin() + 19, block.end() - (ptrdiff_t)tail);
    return pieces;
}

MapGenBytes Assemble(const StrippedPieces& p) {
    MapGenBytes block = {0x34, 0x11, 0x82, 0x87, 17, 0, 0, 0};
    // The pieces stand in the order of the stream, which is not that of the tags: the variants,
    // tag 3, come after the flags, tag 5.
    const std::pair<uint8_t, const MapGenBytes*> parts[] = {
        {0, &p.header}, {1, &p.heights},  {2, &p.tileIds}, {4, &p.types},
        {5, &p.flags},  {3, &p.variants}, {7, &p.shadows},
    };
    for (const auto& part : parts) {
        block.push_back(part.first);
        block.insert(block.end(), part.second->begin(), part.second->end());
    }
    block.push_back(255);
    return block;
}

// A chunk header and a code table whose count fields are countField + 1
// bits wide, with counts per length; the symbols follow as 0, 1, 2...
MapGenBytes HeightTable(uint32_t countField, const std::vector<std::pair<uint32_t, uint32_t>>& counts) {
    CMapGenBitWriter writer;
    writer.Put(0, 16);
    writer.Put(0, 4);
    writer.Put(0, 16);
    writer.Put(0, 4);
    writer.Put(countField, 8);
    uint32_t total = 0;
    // A count is written for each of the lengths 1 to 18, and a length that is not listed gets 0.
    for (uint32_t length = 1; length <= 18; ++length) {
        uint32_t count = 0;
        for (const auto& c : counts)
            if (c.first == length)
                count = c.second;
        writer.Put(count, countField < 31 ? countField + 1 : 31);
        total += count;
    }
    // A symbol has 10 bits, so past 1024 the numbers start again at 0. This lets the test write a
    // table of 1025 symbols.
    for (uint32_t k = 0; k < total; ++k)
        writer.Put(k % 1024, 10);
    return writer.Bytes();
}

TEST(TrnData, DamagedStoredBlocksFailTheBloatWithALogLine) {
    const StrippedPieces flat = FlatPieces();
    // The undamaged pieces must bloat; otherwise the cases below could fail for a reason other
    // than their damage.
    ASSERT_TRUE(Bloat(Assemble(flat), RectOf(32, 32)).ok);
    // What the output holds when the heights fail: magic and version, the
    // header, and the heights' sub-chunk grown to its full size.
    const size_t heightsOut = 8 + 31 + 5 + 4096;
    struct Case {
        const char* title;
        MapGenBytes block;
        const char* line;
        // The size of the output after the refusal, or npos where it is not checked.
        size_t outBytes;
    };
    std::vector<Case> cases;
    StrippedPieces p = flat;
    p.types = {0x01, 0x00}; // one value of 0 bits
    // The tile ids were already written when the list fails: 5 bytes of head and 1024 ids.
    cases.push_back({"a list of values of 0 bits", Assemble(p), "values of 0 bits", heightsOut + 1029});
    p = flat;
    p.heights = HeightTable(31, {});
    cases.push_back({"count fields of 32 bits", Assemble(p), "code table does not read", heightsOut});
    // There are just two codes of one bit, so three of them cannot be told apart.
    p.heights = HeightTable(3, {{1, 3}});
    cases.push_back({"an oversubscribed table", Assemble(p), "oversubscribe", heightsOut});
    // The 11 bits have room for 2048 codes, so the table is not oversubscribed and has to be
    // refused for its number of symbols.
    p.heights = HeightTable(10, {{11, 1025}});
    cases.push_back({"1025 symbols", Assemble(p), "code table does not read", heightsOut});
    MapGenBytes cut = Assemble(flat);
    // Ends the block 20 bytes before the end of the height stream.
    cut.resize(19 + flat.heights.size() - 20);
    cases.push_back({"a block ending inside the heights", cut, "the data ends inside a block", heightsOut});
    p = flat;
    p.header[1] = 95; // vertex spacing
    cases.push_back({"a spacing other than 96", Assemble(p), "packing", 8});
    p = flat;
    p.header[0] ^= 0xC0; // the packing bits
    cases.push_back({"packing bits other than 2", Assemble(p), "packing", 8});
    p = flat;
    p.header[3] = 1; // two chunks wide on a rect of one
    cases.push_back({"dims that do not cover the map", Assemble(p), "do not cover the map rect", 8});
    MapGenBytes shortHeader = Assemble(flat);
    // Leaves 6 of the header's 9 bytes.
    shortHeader.resize(15);
    cases.push_back({"a header cut short", shortHeader, "header is cut short", 8});
    MapGenBytes noEnd = Assemble(flat);
    noEnd.back() = 254;
    cases.push_back({"no closing tag", noEnd, "does not end where it should", std::string::npos});
    MapGenBytes shinyCut = Assemble(flat);
    // The closing tag is turned into the shiny tag with 16 bytes after it, one fewer than the
    // parameters take.
    shinyCut.back() = 3;
    shinyCut.resize(shinyCut.size() + 16, 0);
    cases.push_back(
        {"shiny parameters cut short", shinyCut, "shiny parameters are cut short", std::string::npos});
    p = flat;
    p.shadows[0] = 0xFF; // a record longer than the stream
    cases.push_back(
        {"a shadow record past the end", Assemble(p), "shadow record 0 is damaged", std::string::npos});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        const Bloated bloated = Bloat(c.block, RectOf(32, 32));
        EXPECT_FALSE(bloated.ok);
        // Exactly one line: a refusal must not set off further complaints on its way out.
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        if (c.outBytes != std::string::npos) {
            EXPECT_EQ(c.outBytes, bloated.bytes.size());
        }
    }
}

TEST(TrnData, EmptyListsAndTheOptionalShinyChunk) {
    StrippedPieces p = FlatPieces();
    // The tile ids still say 0 with no type to refer to. The bloat does not compare the two; that
    // check belongs to the import.
    p.types = MapGenBitPackedList({});
    ASSERT_EQ(MapGenBytes({0}), p.types);
    MapGenBytes block = Assemble(p);
    const Bloated bare = Bloat(block, RectOf(32, 32));
    ASSERT_TRUE(bare.ok);
    const std::vector<SubChunk> chunks = SubChunks(bare.bytes);
    ASSERT_EQ(9u, chunks.size());
    EXPECT_EQ((uint32_t)TRN_CHUNK_TILE_TYPES, chunks[3].tag);
    EXPECT_EQ(1u, chunks[3].length);
    EXPECT_EQ(0, bare.bytes[chunks[3].at]);
    EXPECT_EQ((uint32_t)MAP_CHUNK_TAG_END, chunks[8].tag);

    // Shiny parameters before the closing tag come through as they are.
    block.pop_back();
    const uint8_t shiny[17] = {9, 0, 0, 0x80, 0x3F, 0, 0, 0x48, 0xC3, 0, 0, 0, 0x40, 0, 0, 0, 0x3F};
    block.push_back(3);
    block.insert(block.end(), shiny, shiny + 17);
    block.push_back(255);
    const Bloated withShiny = Bloat(block, RectOf(32, 32));
    ASSERT_TRUE(withShiny.ok);
    const std::vector<SubChunk> more = SubChunks(withShiny.bytes);
    // One more than before, with the shiny parameters at index 8 and the closing tag moved to 9.
    ASSERT_EQ(10u, more.size());
    EXPECT_EQ(TRN_CHUNK_SHINY, more[8].tag);
    EXPECT_EQ(std::vector<uint8_t>(shiny, shiny + 17),
              std::vector<uint8_t>(withShiny.bytes.begin() + (ptrdiff_t)more[8].at,
                                   withShiny.bytes.begin() + (ptrdiff_t)more[8].at + 17));
}

// A loaded block of a flat terrain with one value changed in place.
struct LoadedCase {
    const char* title;
    // An offset into the whole block and not into a sub-chunk, so that lengths and tags can be
    // overwritten too.
    size_t at;
    std::vector<uint8_t> bytes;
    const char* line;
};

TEST(TrnData, DamagedLoadedBlocksAreRefusedWithNothingLeft) {
    MapGenTerrain model = MapGenTerrainFlat(64, 32);
    // Two types with two flags make id 1 valid and id 2 the first invalid one.
    model.tileTypes = {1, 2};
    model.tileFlags = {3, 4};
    model.tileIds[5] = 1;
    const std::vector<uint8_t> block = MapGenTerrainBlock(model);
    const std::vector<SubChunk> chunks = SubChunks(block);
    const auto u32 = [](uint32_t v) {
        return std::vector<uint8_t>{(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    };
    const auto f32 = [&](float v) { return u32(std::bit_cast<uint32_t>(v)); };
    // The payload of the header; the four bytes before it are its length, which one case changes.
    const size_t header = chunks[0].at;
    const LoadedCase kCases[] = {
        {"dims.x not whole chunks", header, u32(48), "do not make a terrain"},
        {"no cells", header, u32(0), "do not make a terrain"},
        {"dims that do not cover the map", header + 4, u32(64), "do not make a terrain"},
        {"a negative view distance", header + 8, f32(-1.0f), "view distance"},
        {"an elevation past pi/2", header + 12, f32(1.5707965f), "sun elevation"},
        {"a NaN elevation", header + 12, f32(std::nanf("")), "sun elevation"},
        {"a header of 25 bytes", header - 4, u32(25), "header is missing"},
        {"a tile id past the tile types", chunks[2].at + 6, {2}, "tile id 2 has no type"},

        {"a heights chunk longer than the block", chunks[1].at - 4, u32(1 << 30), "heights are missing"},
        {"a shadow record past its chunk", chunks[7].at, u32(5000), "shadow record 0 is damaged"},
        {"no closing tag", block.size() - 5, {254}, "does not end where it should"},
    };
    for (const LoadedCase& c : kCases) {
        SCOPED_TRACE(c.title);
        std::vector<uint8_t> damaged = block;
        std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + (ptrdiff_t)c.at);
        CTestLogCapture log;
        EXPECT_EQ(nullptr, Import(damaged, RectOf(model)));
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
    }
    // Lists and grids that run past the block.
    for (const size_t size : {chunks[3].at + 2, chunks[2].at + 1000, chunks[5].at + 10}) {
        CTestLogCapture log;
        EXPECT_EQ(nullptr, Import(std::vector<uint8_t>(block.begin(), block.begin() + (ptrdiff_t)size),
                                  RectOf(model)));
        EXPECT_EQ(1u, log.CountLines("Terrain")) << log.Text();
    }
    // Fewer flags than types leave a tile without flags.
    MapGenTerrain fewFlags = model;
    fewFlags.tileFlags = {3};
    CTestLogCapture log;
    EXPECT_EQ(nullptr, Import(MapGenTerrainBlock(fewFlags), RectOf(model)));
    EXPECT_EQ(1u, log.CountLines("tile id 1 has no type or flags (2 types, 1 flags)"));
}

// The import holds a terrain to 4096 cells a side, whatever the product.
TEST(TrnData, TheImportTakesAtMost4096CellsASide) {
    // 8192 x 2048 has as many cells as 4096 x 4096, so a limit on the product would let it
    // through. The second pair is one chunk too wide with a small area.
    for (const auto& dims : {std::pair<uint32_t, uint32_t>{8192, 2048}, {4096 + 32, 32}}) {
        MapGenTerrain model = MapGenTerrainFlat(32, 32);
        std::vector<uint8_t> block = MapGenTerrainBlock(model);
        // Only the two dims in the header are overwritten, and the grids stay at 32 x 32. The rect
        // below agrees with the new dims, which leaves the side length as the reason for the
        // refusal.
        ByteStoreLe32(&block[13], dims.first);
        ByteStoreLe32(&block[17], dims.second);
        CTestLogCapture log;
        EXPECT_EQ(nullptr, Import(block, RectOf(dims.first, dims.second)));
        EXPECT_EQ(1u, log.CountLines("do not make a terrain over the map rect"));
    }
}

TEST(TrnData, FlagsAndDependencyNames) {
    MapGenTerrain model = MapGenTerrainFlat(32, 32);
    model.tileTypes = {0, 1, 2};
    model.tileFlags = {0x81, 0x7F, 0xFF};
    // Built before the shiny fields are set, so this block has no shiny sub-chunk.
    const std::vector<uint8_t> plain = MapGenTerrainBlock(model);
    model.shiny = true;
    model.shinyParams[0] = 2.0f;
    model.shinyParams[1] = -100.0f;
    model.shinyParams[2] = 4.0f;
    model.shinyParams[3] = 0.5f;
    const std::vector<uint8_t> shiny = MapGenTerrainBlock(model);

    struct Case {
        const char* title;
        const std::vector<uint8_t>* block;
        uint32_t flags;
        std::vector<std::u16string> deps;
        std::u16string shinyTexture;
        std::vector<std::u16string> tiles;
        float strength;
    };
    // Flag 0x08 makes the first name the shiny texture and leaves the rest to the tiles. The shiny
    // strength depends on the block alone, so name and parameters can occur without each other.
    // Flag 0x20 in the last case selects the alternate material.
    const Case kCases[] = {
        {"names are tile textures", &plain, 0, {u"a.tex", u"b.tex"}, u"", {u"a.tex", u"b.tex"}, 0.0f},
        {"no names", &plain, 0, {}, u"", {}, 0.0f},
        {"the first names the shiny texture", &shiny, 0x08, {u"s.tex", u"a.tex"}, u"s.tex", {u"a.tex"}, 0.5f},
        {"a shiny texture without shiny parameters", &plain, 0x08, {u"s.tex"}, u"s.tex", {}, 0.0f},
        {"the shiny flag with no names", &shiny, 0x28, {}, u"", {}, 0.5f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        CTerrain* const terrain = Import(*c.block, RectOf(model), c.flags, Names(c.deps));
        ASSERT_NE(nullptr, terrain);
        const TrnTexState& tex = terrain->texState;
        EXPECT_EQ(c.flags, TrnGetFlags(terrain));
        EXPECT_EQ((c.flags & 0x20) ? 1 : 0, tex.alternateMaterial);
        // The name may be empty, so the count is tested before a string is made from the pointer.
        EXPECT_EQ(c.shinyTexture, tex.shinyTexture.Count() ? std::u16string(tex.shinyTexture.Data()) : u"");
        EXPECT_EQ(c.strength, tex.shinyStrength);
        if (c.strength) {
            EXPECT_EQ(2.0f, tex.normalScale);
            EXPECT_EQ(-100.0f, tex.shinyHeight);
            EXPECT_EQ(4.0f, tex.shinyScale);
        }
        std::vector<std::u16string> tiles;
        // The names lie one after another with their terminators; the count ends the walk, and
        // with no names the pointer is never read.
        for (const char16_t* name = tex.tileTextures.Data(); tiles.size() < tex.tileTextureCount;
             name += StrLen(name) + 1)
            tiles.push_back(name);
        EXPECT_EQ(c.tiles, tiles);
        // Flags keep their low seven bits.
        EXPECT_EQ(1u, terrain->mapMgr.tileFlags[0]);
        EXPECT_EQ(0x7Fu, terrain->mapMgr.tileFlags[2]);
        TrnDestroy(terrain);
    }
}

TEST(TrnData, ViewDistanceInChunks) {
    struct Case {
        float distance;
        uint32_t chunks;
    };
    // The distance is divided by 3072 and rounded to the nearest whole chunk, with 3 as the least:
    // 3.4 gives 3 and 9 gives 9. Huge and infinite distances stop at 0x3FFFFF and do not overflow
    // the conversion.
    const Case kCases[] = {{0.0f, 3},           {3072.0f * 2, 3}, {3072.0f * 2.5f, 3}, {3072.0f * 2.6f, 3},
                           {3072.0f * 3.4f, 3}, {3072.0f * 9, 9}, {1e30f, 0x3FFFFF},   {INFINITY, 0x3FFFFF}};
    for (const Case& c : kCases) {
        CUpdateState update = {};
        TrnUpdateSetViewDistance(&update, c.distance);
        EXPECT_EQ(c.chunks, update.viewChunks) << c.distance;
    }
}

TEST(TrnDataDeathTest, ProgrammingErrors) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    const uint8_t byte = 0;
    EXPECT_DEATH(TrnDataBloat(RectOf(32, 32), 1, &byte, &progress, nullptr), "buffer");
    // A null pointer is an error here because the length is 1; the asserted condition accepts null
    // with a length of 0.
    EXPECT_DEATH(TrnDataBloat(RectOf(32, 32), 1, nullptr, &progress, &out),
                 "!stripDataLength \\|\\| stripData");
    EXPECT_DEATH(TrnDataImport(RectOf(32, 32), 0, 1, &byte, nullptr, &progress), "paths");
    EXPECT_DEATH(TrnDataImport(RectOf(32, 32), 0, 1, nullptr, u"", &progress), "!dataLength \\|\\| data");
    // Unlike the two calls above, TrnImport does not accept a length of 0.
    EXPECT_DEATH(TrnImport(RectOf(32, 32), 0, 0, &byte, u"", &progress), "bloatDataLength");
}

} // namespace
