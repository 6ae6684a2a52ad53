// The terrain object: its size over a map rect, an empty terrain as the map
// container makes it, and the shared preferences.

#include "engine/map/terrain/trnobj.h"

#include "engine/map/mapdata.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One map size in world units and the terrain size expected from it in cells. A cell is 96 units
// and a chunk 32 cells, so the expected counts are multiples of 32.
struct DimsCase {
    float width;
    float height;
    uint32_t cellsX;
    uint32_t cellsY;
};

TEST(TrnComputeDims, WholeChunksKeepingTheLeftAndTopEdges) {
    // The side is rounded to the nearest cell first and to whole chunks after that. So 31.4 cells
    // become 31 and then 32, while 32.6 become 33 and then 64. A side that rounds to no cells gets
    // 64, not 32.
    static const DimsCase kCases[] = {
        {0.0f, 0.0f, 64, 64},             // an empty side takes two chunks
        {33 * 96.0f, 32 * 96.0f, 64, 32}, // 33 cells round up to the next chunk
        {4096 * 96.0f, 4096 * 96.0f, 4096, 4096},
        {31.4f * 96.0f, 32.6f * 96.0f, 32, 64}, // nearest cell count first
        {96.0f * 32 * 3, 1.0f, 96, 64},         // under half a cell counts as none
    };
    for (const DimsCase& c : kCases) {
        // An origin away from zero, so that a result which ignores the map's position fails.
        const TrnRect map = {-100.0f, 50.0f, -100.0f + c.width, 50.0f + c.height};
        TrnDims dims;
        TrnRect rect;
        TrnComputeDims(map, &dims, &rect);
        EXPECT_EQ(dims.x, c.cellsX) << c.width;
        EXPECT_EQ(dims.y, c.cellsY) << c.height;
        // Any growth goes to the right and towards lower y. For 33 by 32 cells, x1 moves from 3068
        // to 6044, while y0 stays at 50.
        EXPECT_EQ(rect.x0, map.x0);
        EXPECT_EQ(rect.y1, map.y1);
        EXPECT_EQ(rect.x1, map.x0 + 96.0f * (float)c.cellsX);
        EXPECT_EQ(rect.y0, map.y1 - 96.0f * (float)c.cellsY);
    }
}

TEST(TrnComputeDimsDeathTest, InvertedRectIsAProgrammingError) {
    TrnDims dims;
    TrnRect rect;
    EXPECT_DEATH(TrnComputeDims({10.0f, 0.0f, 0.0f, 10.0f}, &dims, &rect), "mapRect.x1 - mapRect.x0 >= 0");
    // The width is valid here, so the check of the height is the one that must stop it.
    EXPECT_DEATH(TrnComputeDims({0.0f, 4097 * 96.0f, 96.0f, 0.0f}, &dims, &rect),
                 "mapRect.y1 - mapRect.y0 >= 0");
}

TEST(TrnCreate, EmptyTerrainIsLowGroundOfOneTileInFullLight) {
    // Flag 0x20 within 0x21 selects the alternate material.
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 64 * 96.0f, 96 * 96.0f}, 0x21);
    ASSERT_EQ(terrain->dims.x, 64u);
    ASSERT_EQ(terrain->dims.y, 96u);
    EXPECT_EQ(terrain->gridDims.x, 2u);
    EXPECT_EQ(terrain->gridDims.y, 3u);
    EXPECT_EQ(TrnGetFlags(terrain), 0x21u);
    EXPECT_EQ(terrain->texState.alternateMaterial, 1);
    for (uint32_t y = 0; y <= 96; ++y) {
        for (uint32_t x = 0; x <= 64; ++x) {
            // Vertices number one more than cells on each axis. The last column and row keep zero
            // height and light, so only the inner 64 by 96 are filled.
            const bool inner = x < 64 && y < 96;
            ASSERT_EQ(*TrnTileMapCell(terrain->mapMgr.heights, x, y), inner ? -100.0f : 0.0f)
                << x << "," << y;
            ASSERT_EQ(*TrnTileMapCell(terrain->mapMgr.tileIds, x, y), 0);
            // min(1, 0.55 + 0.7 sin 40 degrees) of full light.
            ASSERT_EQ(*TrnTileMapCell(terrain->mapMgr.intensity, x, y), inner ? 255 : 0);
        }
    }
    EXPECT_EQ(terrain->mapMgr.GetTileCount(), 1u);
    EXPECT_EQ(TrnGetTileFlags(terrain, 64, 96), 0u);
    uint32_t count = 0;
    ASSERT_NE(TrnGetTileTypes(terrain, &count), nullptr);
    EXPECT_EQ(count, 1u);

    // Every chunk shares one coded empty shadow: 272 rows of 255, 18.
    const TrnShadowTable& shadows = terrain->mapMgr.shadows;
    // A run byte of 255 stands for 254 bits and lets the run go on, so 255 and 18 cover a row's
    // 272 bits. Two bytes for each of 272 rows make 544.
    std::vector<uint8_t> expected;
    for (int row = 0; row < 272; ++row) {
        expected.push_back(255);
        expected.push_back(18);
    }
    // Six records, for 2 by 3 chunks.
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(shadows.records[i].size, 544u);
        EXPECT_EQ(shadows.records[i].data, shadows.records[0].data);
        EXPECT_EQ(std::vector<uint8_t>(shadows.records[i].data, shadows.records[i].data + 544), expected);
        for (uint32_t b = 0; b < TRN_SHADOW_MASK_BYTES; ++b)
            ASSERT_EQ(shadows.records[i].mask[b], 0);
    }
    // One code is stored for all six chunks, not 3264 bytes, so a record's data is not its own to
    // free or change.
    EXPECT_EQ(shadows.coded.Count(), 544u);
    TrnDestroy(terrain);
}

TEST(TrnGetTileTypes, CountsNoMoreTilesThanHaveFlags) {
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 64 * 96.0f, 64 * 96.0f}, 0);
    const uint8_t types[3] = {1, 2, 3};
    const uint32_t flags[2] = {0x11, 0x22};
    TrnMapSetTileTypes(&terrain->mapMgr, 3, types);
    TrnMapSetTileFlags(&terrain->mapMgr, 2, flags);
    uint32_t count = 0;
    const uint32_t* const got = TrnGetTileTypes(terrain, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(got[1], 0x22u);
    TrnMapSetTileFlags(&terrain->mapMgr, 2, flags);
    // Now the types are the fewer, one against two flags, and they set the count.
    TrnMapSetTileTypes(&terrain->mapMgr, 1, types);
    TrnGetTileTypes(terrain, &count);
    EXPECT_EQ(count, 1u);
    TrnDestroy(terrain);
}

TEST(TrnPrefs, KindsAndTheirRanges) {
    // The preferences outlive any one terrain, so these defaults hold only if nothing earlier in
    // the process has set them.
    EXPECT_EQ(TrnGetPref(TRN_PREF_REFLECTIONS), 1);
    EXPECT_EQ(TrnGetPref(TRN_PREF_TEX_QUALITY), 2);
    EXPECT_EQ(TrnSetPref(TRN_PREF_TEX_QUALITY, 4), 4);
    EXPECT_EQ(TrnSetPref(TRN_PREF_REFLECTIONS, 3), 3);
    // Setting an unknown kind hands the value back and changes neither preference, whereas reading
    // one is fatal.
    EXPECT_EQ(TrnSetPref(3, 77), 77);
    EXPECT_EQ(TrnGetPref(TRN_PREF_TEX_QUALITY), 4);
    EXPECT_EQ(TrnGetPref(TRN_PREF_REFLECTIONS), 3);

    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 3072.0f, 3072.0f}, 0);
    // A terrain copies the quality when it is created. A later change reaches it only through
    // TrnApplyPrefs.
    EXPECT_EQ(terrain->texState.texQuality, 4);
    TrnSetPref(TRN_PREF_TEX_QUALITY, 1);
    EXPECT_EQ(terrain->texState.texQuality, 4);
    TrnApplyPrefs(terrain);
    EXPECT_EQ(terrain->texState.texQuality, 1);
    TrnDestroy(terrain);
}

TEST(TrnPrefsDeathTest, OutOfRange) {
    EXPECT_DEATH(TrnGetPref(3), "No valid case for switch variable '\"Invalid pref\"'");
    // The first value past the range for each kind; 4 and 3 are still accepted. Each statement
    // runs in a child process, so the preferences here stay as they were.
    EXPECT_DEATH(TrnSetPref(TRN_PREF_TEX_QUALITY, 5), "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    EXPECT_DEATH(TrnSetPref(TRN_PREF_REFLECTIONS, 4), "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    EXPECT_DEATH(TrnSetPref(TRN_PREF_REFLECTIONS, -1), "s_prefs.reflections >= 0");
}

TEST(TrnToggleTextureDebug, Flips) {
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 3072.0f, 3072.0f}, 0);
    EXPECT_EQ(terrain->mapMgr.debug, 0u);
    TrnToggleTextureDebug(terrain);
    EXPECT_EQ(terrain->mapMgr.debug, 1u);
    // A call that merely set the flag would pass the first check and fail this one.
    TrnToggleTextureDebug(terrain);
    EXPECT_EQ(terrain->mapMgr.debug, 0u);
    TrnDestroy(terrain);
}

// The container makes the terrain for client maps only, over the map rect.
TEST(TrnContainer, ClientMapsGetATerrain) {
    MapData* const client = MapDataCreateDefault(MAP_TYPE_CLIENT, {6144.0f, 3072.0f}, nullptr);
    ASSERT_NE(client, nullptr);
    ASSERT_NE(client->terrain, nullptr);
    // 6144 by 3072 units are exactly 2 by 1 chunks, so nothing is rounded up.
    EXPECT_EQ(TrnGetDims(client->terrain).x, 64u);
    EXPECT_EQ(TrnGetDims(client->terrain).y, 32u);
    EXPECT_EQ(TrnGetRect(client->terrain).x0, client->params.rect[0]);
    EXPECT_EQ(TrnGetRect(client->terrain).y1, client->params.rect[3]);
    MapDataDestroy(client);
    // The same size as the client map, so the missing terrain comes from the map type alone.
    MapData* const server = MapDataCreateDefault(MAP_TYPE_SERVER, {6144.0f, 3072.0f}, nullptr);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->terrain, nullptr);
    MapDataDestroy(server);
}

} // namespace
