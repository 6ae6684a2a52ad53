// Shore blocks from the map writer and the strips laid along their chains.

#include "engine/map/shore/shore.h"

#include "tests/support/testlog.h"
#include "tools/mapgen/mapgenprops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Two by two cells of 3072 units, so the map has more than one cell while the strip tests work in
// the lower left one.
const float kRect[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};
const float kCell[4] = {0.0f, 0.0f, 3072.0f, 3072.0f};
const uint32_t kTexture128[2] = {128, 128};
// Each name ends in its own zero and the literal's closing zero ends the list. Indices 0 and 1 are
// therefore valid, and 2 is the first beyond the names.
const char16_t kNames[] = u"shoreA.dds\0shoreB.dds\0";

// The caller owns the result and must pass it to ShoreDestroy; a refused block gives null.
MapShore* Import(const MapGenBytes& block) {
    return ShoreImport(kRect, (uint32_t)block.size(), block.data(), kNames);
}

uint32_t Alpha(const ShoreVertex& v) {
    return v.color >> 24;
}

// Points are a flat list of x, y pairs. The fixed frequency of 0.25 makes a four second wave, and
// the height of 3 is what the tests read back.
MapGenShoreChain Chain(std::vector<float> points, bool loop = false, float opacity = 1.0f,
                       uint32_t texture = 0) {
    MapGenShoreChain chain;
    chain.points = std::move(points);
    chain.loop = loop;
    chain.opacity = opacity;
    chain.texture = texture;
    chain.height = 3.0f;
    chain.frequency = 0.25f;
    return chain;
}

// Takes the chain by value and returns it, so that a height can be changed inside a table's
// initialiser.
MapGenShoreChain Height(MapGenShoreChain chain, float height) {
    chain.height = height;
    return chain;
}

// Lays the chain against kCell alone, so a segment starting outside 0..3072 adds nothing. An odd
// last value in xy is dropped, and at least two points are needed to meet ShoreStripMake's
// precondition.
ShoreStrip Make(const std::vector<float>& xy, bool loop, float opacity = 1.0f, float height = 3.0f) {
    std::vector<Coord2f> points;
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        points.push_back({xy[i], xy[i + 1]});
    ShoreStrip strip;
    ShoreStripMake(kCell, (uint32_t)points.size(), points.data(), height, loop, kTexture128, opacity, &strip);
    return strip;
}

TEST(ShoreBlock, ChainsAreReadWithTheirBoxesAndTextureNames) {
    MapShore* const shore = Import(MapGenShoreBlock(
        {Chain({10, 20, 300, -40, 50, 700}), Chain({1, 1, 2, 2, 3, 1, 1, 1}, true, 0.5f, 1), Chain({5, 5})}));
    ASSERT_NE(nullptr, shore);
    ASSERT_EQ(3u, shore->chains.Count());
    const ShoreChain& first = *shore->chains[0];
    EXPECT_EQ(3u, first.points.Count());
    // The box is taken per axis over all points: x spans 10, 300, 50 and y spans 20, -40, 700. Its
    // corners need not be points of the chain.
    EXPECT_EQ(10.0f, first.box[0]);
    EXPECT_EQ(-40.0f, first.box[1]);
    EXPECT_EQ(300.0f, first.box[2]);
    EXPECT_EQ(700.0f, first.box[3]);
    EXPECT_EQ(std::u16string(u"shoreA.dds"), first.texture);
    EXPECT_EQ(0.25f, first.frequency);
    EXPECT_EQ(3.0f, first.height);
    EXPECT_FALSE(first.loop);
    EXPECT_TRUE(shore->chains[1]->loop);
    EXPECT_EQ(0.5f, shore->chains[1]->opacity);
    EXPECT_EQ(std::u16string(u"shoreB.dds"), shore->chains[1]->texture);
    // A chain of one point is kept; it builds no strip.
    EXPECT_EQ(1u, shore->chains[2]->points.Count());
    ShoreDestroy(shore);
}

TEST(ShoreBlock, BadBlocksAreRefusedWithALine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The damaged copies below each differ from this block in one place, so a refusal can be
    // traced to that change.
    MapGenBytes good = MapGenShoreBlock({Chain({1, 2, 3, 4})});
    MapGenBytes badMagic = good;
    // The magic is little-endian, so this turns its low byte from 0x52 into 0x53.
    badMagic[0] ^= 1;
    MapGenBytes cut = good;
    cut.resize(good.size() - 9); // the texture index and the end are gone
    MapGenBytes noEnd = good;
    // The end sub-chunk takes five bytes, a one byte tag and a four byte length, so this
    // overwrites the tag 255 and leaves the block's size as it was.
    noEnd[noEnd.size() - 5] = 7;
    const struct {
        const char* name;
        MapGenBytes block;
    } kCases[] = {
        {"magic", badMagic},
        {"version 2", MapGenShoreBlock({Chain({1, 2, 3, 4})}, 2)},
        {"chain past the end", cut},
        {"no end", noEnd},
        {"opacity below 0", MapGenShoreBlock({Chain({1, 2, 3, 4}, false, -0.01f)})},
        {"opacity above 1", MapGenShoreBlock({Chain({1, 2, 3, 4}, false, 1.01f)})},
        {"opacity no number", MapGenShoreBlock({Chain({1, 2, 3, 4}, false, nan)})},
        {"texture beyond the names", MapGenShoreBlock({Chain({1, 2, 3, 4}, false, 1.0f, 2)})},
        {"chain without points", MapGenShoreBlock({Chain({})})},
        // The band's vertices would overflow the graphics layer's bounds.
        {"point no number", MapGenShoreBlock({Chain({1, 2, nan, 4})})},
        {"point infinite", MapGenShoreBlock({Chain({1, 2, 3, -INFINITY})})},
        {"point a million out", MapGenShoreBlock({Chain({1, 2, 1.0e6f, 4})})},
        {"height no number", MapGenShoreBlock({Height(Chain({1, 2, 3, 4}), nan)})},
        {"height a million up", MapGenShoreBlock({Height(Chain({1, 2, 3, 4}), -1.0e6f)})},
        {"empty", {}},
    };
    for (const auto& c : kCases) {
        // A fresh capture per case keeps the count at one line for this block, whatever the
        // earlier cases logged.
        CTestLogCapture log;
        EXPECT_EQ(nullptr, Import(c.block)) << c.name;
        EXPECT_EQ(1u, log.CountLines("Shore: the block is corrupt.")) << c.name;
    }
    // The undamaged block must still be read, which shows that the refusals come from the changes
    // and not from the base block.
    MapShore* const shore = Import(good);
    EXPECT_NE(nullptr, shore);
    ShoreDestroy(shore);
    // Just inside the limit, far beyond any map.
    MapShore* const far = Import(MapGenShoreBlock({Height(Chain({-999999, 2, 3, 999999}), 999999)}));
    EXPECT_NE(nullptr, far);
    ShoreDestroy(far);
}

// Vertices come in pairs, the outer edge at even indices and the shore line at odd ones. Both line
// points here are ends of an open chain, so even the line's vertices have alpha 0.
TEST(ShoreStrip, AnOpenTwoPointChainIsOneQuadFadedAtBothEnds) {
    const ShoreStrip strip = Make({100, 100, 300, 100}, false);
    ASSERT_EQ(4u, strip.vertices.Count());
    ASSERT_EQ(6u, strip.indices.Count());
    for (const ShoreVertex& v : strip.vertices)
        EXPECT_EQ(0u, Alpha(v));
    // The band lies on the left of the line, 128 texels high: 109.714
    // units wide, its outer edge halfway up.
    EXPECT_NEAR(100.0f, strip.vertices[0].x, 1e-4);
    EXPECT_NEAR(100.0f + 128.0f * 96.0f / 112.0f, strip.vertices[0].y, 1e-3);
    EXPECT_NEAR(109.714f, strip.vertices[0].y - strip.vertices[1].y, 1e-3);
    EXPECT_EQ(2.0f, strip.vertices[1].z);
    EXPECT_EQ(1.0f, strip.vertices[0].z);
    EXPECT_EQ(1.0f, strip.vertices[0].v);
    EXPECT_EQ(0.0f, strip.vertices[1].v);
    // A unit is 112 / 96 texels: 200 units make 233.3 texels, and over a width of 128 that gives u
    // = 1.823.
    EXPECT_NEAR(200.0f * 112.0f / 96.0f / 128.0f, strip.vertices[2].u, 1e-5);
}

TEST(ShoreStrip, AClosedSquareComesBackToItsFirstPair) {
    // Four points give four segments when closed: five pairs make 10 vertices and four quads make
    // 24 indices. The fifth pair, vertices 8 and 9, lies on the first, and no point fades as an
    // end.
    const ShoreStrip strip = Make({100, 100, 300, 100, 300, 300, 100, 300}, true);
    ASSERT_EQ(10u, strip.vertices.Count());
    EXPECT_EQ(24u, strip.indices.Count());
    for (uint32_t i = 1; i < 10; i += 2)
        EXPECT_EQ(255u, Alpha(strip.vertices[i])) << i;
    for (uint32_t i = 0; i < 10; i += 2)
        EXPECT_EQ(0u, Alpha(strip.vertices[i])) << i;
    EXPECT_EQ(strip.vertices[1].x, strip.vertices[9].x);
    EXPECT_EQ(strip.vertices[1].y, strip.vertices[9].y);

    const struct {
        float opacity;
        uint32_t alpha;
    } kOpacities[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}};
    // An opacity of 0.5 gives 127.5, which is cut to 127 and not rounded up.
    for (const auto& c : kOpacities)
        EXPECT_EQ(c.alpha, Alpha(Make({100, 100, 300, 100, 300, 300}, true, c.opacity).vertices[1]))
            << c.opacity;
}

TEST(ShoreStrip, ASegmentEnteringTheCellStartsAStripAtItsEnd) {
    const ShoreStrip strip = Make({-200, 100, 100, 100, 400, 100, 700, 100}, false);
    // Segment 0 starts outside and adds nothing; 1 and 2 make one strip
    // from (100, 100) with u starting over.
    ASSERT_EQ(6u, strip.vertices.Count());
    EXPECT_EQ(12u, strip.indices.Count());
    // The strip begins in mid chain, so its first line vertex keeps full alpha; the fade belongs
    // to the chain's ends, not to where a cell cuts it.
    EXPECT_EQ(100.0f, strip.vertices[1].x);
    EXPECT_EQ(0.0f, strip.vertices[1].u);
    EXPECT_EQ(255u, Alpha(strip.vertices[1]));
    EXPECT_EQ(0u, Alpha(strip.vertices[5])); // the open chain's last point
    // A chain wholly outside gives nothing.
    EXPECT_EQ(0u, Make({-200, 100, -100, 100}, false).vertices.Count());
    const float far[4] = {4000, 4000, 5000, 5000};
    const Coord2f points[2] = {{1, 1}, {2, 2}};
    // BuildCell relies on this null to skip the chain before it makes a material, which keeps
    // geosets, materials and frequencies in step.
    EXPECT_EQ(nullptr, ShoreStripBuild(far, 2, points, 0.0f, false, kTexture128, 1.0f));
}

// Measures the turn at the quad's second outer corner, from its first outer corner to its second
// line vertex. For a quad from (100, 100) to (300, 100) with the band above, it is -200 x -109.7 =
// 21943. Swapping the outer corners would make it negative, so positive means not folded. It
// expects the quad's first index to be its first outer vertex.
float SecondTriangleCross(const ShoreStrip& strip, uint32_t quad) {
    const uint32_t s = strip.indices[6 * quad];
    const ShoreVertex& a = strip.vertices[s];
    const ShoreVertex& b = strip.vertices[s + 2];
    const ShoreVertex& c = strip.vertices[s + 3];
    return (a.x - b.x) * (c.y - b.y) - (a.y - b.y) * (c.x - b.x);
}

// At a hairpin the outer edge crosses itself: the two outer corners of the
// folded quad change places, and the band turns the right way again; a
// gentle bend keeps its corners where the normals put them.
TEST(ShoreStrip, TheOuterEdgeIsUntwistedAtASharpBend) {
    // The chain returns only 60 units above itself, less than the band's width of about 109.7, so
    // the outer edges of the two segments run into each other.
    const ShoreStrip hairpin = Make({100, 1000, 1000, 1000, 100, 1060}, false);
    ASSERT_EQ(6u, hairpin.vertices.Count());
    EXPECT_GT(SecondTriangleCross(hairpin, 1), 0.0f);
    // The line's vertices stay where they were.
    EXPECT_EQ(1000.0f, hairpin.vertices[3].x);
    EXPECT_EQ(100.0f, hairpin.vertices[5].x);

    // A rise of 100 over 900 units bends far too little to fold the band, so both quads must
    // already turn the right way.
    const ShoreStrip gentle = Make({100, 1000, 1000, 1000, 1900, 1100}, false);
    for (uint32_t quad = 0; quad < 2; ++quad)
        EXPECT_GT(SecondTriangleCross(gentle, quad), 0.0f) << quad;
}

TEST(ShoreLight, TheBandTakesTheSunsShareAndTheAmbientClamped) {
    MapShore* const shore = ShoreCreate(kRect);
    EXPECT_EQ(255, shore->lit[0]);
    const uint8_t sun[3] = {255, 128, 0};
    const uint8_t ambient[3] = {255, 64, 10};
    const struct {
        float z;
        uint8_t lit[3];
    } kCases[] = {
        {0.5f, {255, 96, 5}}, // 127.5 + 127.5 reaches 255; 64 + 32; 0 + 5
        {0.0f, {127, 32, 5}}, // the ambient alone
        {-1.0f, {0, 0, 5}},   // a light from below outweighs the ambient: 0, not a wrapped byte
        {1.0f, {255, 160, 5}},
    };
    for (const auto& c : kCases) {
        const float dir[3] = {0.0f, 0.0f, c.z};
        // The ambient adds 127.5, 32 and 5. At z = 1 the second channel is 128 + 32 = 160, and at
        // z = 0 the first is 127.5, cut to 127. One shore serves all cases, so each call must work
        // the colour out afresh and not add to the last.
        ShoreSetLight(shore, dir, sun, 1.0f, ambient, 0.5f);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(c.lit[channel], shore->lit[channel]) << c.z << " channel " << channel;
        EXPECT_EQ(c.z, shore->lightDir[2]);
    }
    ShoreDestroy(shore);
}

TEST(ShoreLight, TheWaveCycleRisesSlidesAndFades) {
    // Phase 1 is worth testing although a cycle wraps before it: a fraction just below 1 in double
    // can round to 1 when Phase returns it as a float.
    const struct {
        float phase;
        uint8_t alpha;
        float v;
    } kCases[] = {
        {0.0f, 127, -1.0f},     // factor 0.5
        {0.25f, 127, 0.0f},     // (0.5)^8 x 0.4 + 0.5 = 0.5016; sin 45 degrees x 1.0625 - 1
        {0.5f, 229, 0.0625f},   // factor 0.9: a still chain's both layers
        {1.0f, 0, -0.2486990f}, // cos 90 degrees; cos 45 degrees x 1.0625 - 1
    };
    for (const auto& c : kCases) {
        uint8_t alpha = 0;
        float v = 0.0f;
        ShoreLayerAt(c.phase, &alpha, &v);
        EXPECT_EQ(c.alpha, alpha) << c.phase;
        // Here the expected offset is computed in place, 0.7071 x 1.0625 - 1 = -0.2487, the same
        // as at phase 1: the texture slides to 0.0625 at half way and then back.
        if (c.phase == 0.25f)
            EXPECT_NEAR(std::sin(0.25 * M_PI) * 1.0625 - 1.0, v, 1e-6);
        else
            EXPECT_NEAR(c.v, v, 1e-5) << c.phase;
    }
}

TEST(ShoreBlock, AnUnreadableTextureIsTakenAs128Square) {
    MapShore* const shore = Import(MapGenShoreBlock({Chain({1, 2, 3, 4})}));
    ASSERT_NE(nullptr, shore);
    CTestLogCapture log;
    uint32_t width = 0, height = 0;
    ShoreGetTextureSize(shore->chains[0], &width, &height);
    EXPECT_EQ(128u, width);
    EXPECT_EQ(128u, height);
    // The second call must answer from the size kept in the chain. The fallback is kept like a
    // real size, so a failed read is neither repeated nor logged again.
    ShoreGetTextureSize(shore->chains[0], &width, &height);
    EXPECT_EQ(1u, log.CountLines("Could not get texture dimensions for shore texture."));
    ShoreDestroy(shore);
}

} // namespace
