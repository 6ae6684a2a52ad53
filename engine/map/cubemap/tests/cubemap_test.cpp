// Cube-map samples from the map writer's blocks: the nearest sample, the
// character sample, the grey default, undecodable images and refused blocks.

#include "engine/map/cubemap/cubemap.h"

#include "base/rtl/core/handle.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tools/mapgen/mapgencube.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Blocks from the map generator are loaded through CubeMapLoad, and the tests compare texture
// handles to see which sample was chosen. Each image has one colour on all six faces, and the
// tests never look at pixels. Good blocks cover the lookups, and damaged copies cover the two
// outcomes of bad input: a white cube for an image, null for a block. Each record that loads is
// destroyed by its test.
MapGenBytes Dds(uint16_t color) {
    return MapGenCubeDds({color, color, color, color, color, color});
}

MapCubeMaps* Load(const MapGenBytes& block) {
    return CubeMapLoad((uint32_t)block.size(), block.data(), u"");
}

TEST(MapCubeMaps, WithoutSamplesTheGreyDefaultIsMadeOnceAndKept) {
    MapCubeMaps* const cubeMaps = CubeMapCreate();
    const HGrTextureCube first = CubeMapGetNearest(cubeMaps, {0, 0, 0});
    ASSERT_NE(nullptr, first);
    // The same handle for a distant point shows that the default was kept, not built again.
    EXPECT_EQ(first, CubeMapGetNearest(cubeMaps, {5000, -200, 30}));
    EXPECT_EQ(nullptr, CubeMapGetByKind(cubeMaps, 1));
    CubeMapDestroy(cubeMaps);

    // A block with a sample count of 0 takes the reader's path, unlike the record made directly
    // above, and must end in the same default.
    MapCubeMaps* const empty = Load(MapGenCubeMapBlock({}));
    ASSERT_NE(nullptr, empty);
    EXPECT_NE(nullptr, CubeMapGetNearest(empty, {0, 0, 0}));
    CubeMapDestroy(empty);
}

TEST(MapCubeMaps, TheNearestSampleWinsAndTheFirstOfEquals) {
    MapCubeMaps* const cubeMaps = Load(MapGenCubeMapBlock({
        {-100, 0, 0, 0, Dds(0xF800)},
        {100, 0, 0, 0, Dds(0x07E0)},
        {0, 1000, 0, 0, Dds(0x001F)},
    }));
    ASSERT_NE(nullptr, cubeMaps);
    ASSERT_EQ(3u, cubeMaps->samples.Count());
    EXPECT_EQ(-100.0f, cubeMaps->samples[0].position.x);
    EXPECT_EQ(1000.0f, cubeMaps->samples[2].position.y);
    // For (-90, 5, 0) the squared distances to the first two samples are 125 and 36,125, so sample
    // 0 wins. At the origin both are 10,000 and the earlier one stays.
    const struct {
        Coord3f at;
        uint32_t sample;
    } kCases[] = {
        {{-90, 5, 0}, 0}, {{90, 5, 0}, 1},    {{0, 0, 0}, 0}, // equal distances: the first
        {{0, 900, 0}, 2}, {{100, 0, -50}, 1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(cubeMaps->samples[c.sample].texture, CubeMapGetNearest(cubeMaps, c.at))
            << c.at.x << ", " << c.at.y;
    CubeMapDestroy(cubeMaps);
}

TEST(MapCubeMaps, OnlyKindOneGivesTheMarkedFirstSample) {
    // Both samples are marked, so a null for another kind can only come from the kind.
    MapCubeMaps* const marked = Load(MapGenCubeMapBlock({{0, 0, 0, 1, Dds(0xFFFF)}, {9, 9, 9, 1, Dds(0)}}));
    ASSERT_NE(nullptr, marked);
    for (uint32_t kind : {0u, 2u, 3u})
        EXPECT_EQ(nullptr, CubeMapGetByKind(marked, kind)) << kind;
    const HGrTextureCube character = CubeMapGetByKind(marked, 1);
    // A reference of the caller's own: the map's stays when it is closed.
    ASSERT_NE(nullptr, character);
    HandleClose((HHandle)character);
    EXPECT_EQ(marked->samples[0].texture, CubeMapGetNearest(marked, {0, 0, 0}));
    CubeMapDestroy(marked);

    // Only the first sample's mark counts.
    MapCubeMaps* const unmarked = Load(MapGenCubeMapBlock({{0, 0, 0, 0, Dds(0xFFFF)}, {9, 9, 9, 1, Dds(0)}}));
    ASSERT_NE(nullptr, unmarked);
    EXPECT_EQ(nullptr, CubeMapGetByKind(unmarked, 1));
    CubeMapDestroy(unmarked);
    EXPECT_EQ(nullptr, CubeMapGetByKind(nullptr, 1));
}

// An image that does not decode, or decodes to nothing a cube texture can
// hold, leaves the sample in place with a white cube and one line of its
// own in the log.
TEST(MapCubeMaps, ASampleWhoseImageDoesNotDecodeIsWhite) {
    // Bytes 12 and 16 are the low bytes of height and width in a DDS header. A side of 2 is a
    // power of two but under the 4 that IUsable asks for.
    MapGenBytes twoByTwo = Dds(0x1234);
    twoByTwo[12] = 2;
    twoByTwo[16] = 2;
    // Five bytes of junk, no bytes at all, and an image too small for a cube. The empty one shows
    // that a data size of 0 does not refuse the block.
    const MapGenBytes kImages[] = {{1, 2, 3, 4, 5}, {}, twoByTwo};
    for (const MapGenBytes& image : kImages) {
        CTestLogCapture log;
        MapCubeMaps* const cubeMaps =
            Load(MapGenCubeMapBlock({{1, 2, 3, 1, Dds(0x1111)}, {4, 5, 6, 0, image}}));
        ASSERT_NE(nullptr, cubeMaps);
        ASSERT_EQ(2u, cubeMaps->samples.Count());
        EXPECT_NE(nullptr, cubeMaps->samples[1].texture);
        // The white cube is a handle of its own, so each sample's texture can be closed
        // separately.
        EXPECT_NE(cubeMaps->samples[0].texture, cubeMaps->samples[1].texture);
        // The first sample decodes without a message, so the single line belongs to the second.
        EXPECT_EQ(1u, log.CountLines("Failed to load cubeMap sample cube texture data."));
        EXPECT_EQ(cubeMaps->samples[1].texture, CubeMapGetNearest(cubeMaps, {4, 5, 6}));
        CubeMapDestroy(cubeMaps);
    }
}

TEST(MapCubeMaps, MalformedBlocksAreRefused) {
    const MapGenBytes good = MapGenCubeMapBlock({{0, 0, 0, 0, Dds(0x1234)}});
    MapGenBytes badMagic = good;
    // By the block's layout the magic is at byte 0, the version at 4, the samples tag at 8, the
    // count at 9 and the first image's size at 11. The edits below rely on these offsets.
    badMagic[0] ^= 1;
    MapGenBytes noEnd = good;
    // The last byte is the end tag, so all the samples still read well and only the closing check
    // fails.
    noEnd.pop_back();
    MapGenBytes wrongTag = good;
    wrongTag[8] = 1;
    MapGenBytes longImage = good;
    longImage[11] += 1; // the image claims a byte more than the block has
    MapGenBytes moreSamples = good;
    // After the one real sample only the end tag's byte is left, too little for a second 20-byte
    // header. The first texture already exists by then and has to be released.
    moreSamples[9] = 2;
    const struct {
        const char* title;
        MapGenBytes block;
    } kCases[] = {
        {"version 3", MapGenCubeMapBlock({}, 3)},
        {"version 1", MapGenCubeMapBlock({{0, 0, 0, 0, Dds(0)}}, 1)},
        {"a wrong magic", badMagic},
        {"no end tag", noEnd},
        {"another tag than the samples'", wrongTag},
        {"an image past the block", longImage},
        {"a count past the samples", moreSamples},
        {"a header alone", MapGenBytes(good.begin(), good.begin() + 8)},
        {"nothing", {}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(nullptr, Load(c.block)) << c.title;
    // The undamaged block loads, so the refusals of its altered copies come from the damage.
    MapCubeMaps* const cubeMaps = Load(good);
    EXPECT_NE(nullptr, cubeMaps);
    CubeMapDestroy(cubeMaps);
}

} // namespace
