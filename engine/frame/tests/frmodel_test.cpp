// Frame models: texel-exact art coordinates, nine-slice borders in every
// shape of rectangle, outline patterns, and the art cache's sharing.
#include "engine/frame/frmodelint.h"
#include "engine/frame/tests/frtestutil.h"

#include "engine/gr/grbuild.h"

#include <cmath>

using namespace frametest;

namespace {

// Compares one vertex of a frame model with coordinates worked out by hand, and names the vertex
// when a check fails. The geometry tests let the vertex functions fill plain arrays and need no
// device; the FrameModelTest tests create a device because they make real models, materials and
// textures. Throughout, y grows upwards while v grows down the art, so the top of a rectangle
// carries the smaller v.
void ExpectVertex(const FrameModelVertex& got, float x, float y, float u, float v, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_FLOAT_EQ(x, got.x);
    EXPECT_FLOAT_EQ(y, got.y);
    EXPECT_FLOAT_EQ(0, got.z);
    EXPECT_FLOAT_EQ(u, got.u);
    EXPECT_FLOAT_EQ(v, got.v);
}

TEST(FrameModelGeometry, ArtQuadSamplesTexelCentresWithTheArtTopOnTheRectangleTop) {
    FrameModelVertex v[FRAME_QUAD_VERTICES];
    // The corners run round the rectangle: bottom left, bottom right, top right, top left. The
    // plain quad stores its top row from left to right instead, so the two need different index
    // lists.
    IFrameModelArtQuadVertices({10, 20, 26, 36}, {64, 64}, {0, 0}, {16, 16}, v);
    // Sampling starts half a texel inside the piece, at 0.5 and 15.5 of its 16 texels, so that
    // filtering does not blend in the texels next to it.
    const float lo = 0.5f / 64;
    const float hi = 15.5f / 64;
    ExpectVertex(v[0], 10, 20, lo, hi, "bottom left");
    ExpectVertex(v[1], 26, 20, hi, hi, "bottom right");
    ExpectVertex(v[2], 26, 36, hi, lo, "top right");
    ExpectVertex(v[3], 10, 36, lo, lo, "top left");
    // Same winding as the plain quad: bottom-left, top-right, bottom-right first.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 0, 3, 2}),
              std::vector<uint16_t>(FRAME_ART_QUAD_INDEX_LIST, FRAME_ART_QUAD_INDEX_LIST + 6));

    // An art 128 wide and 32 high, the texels (32, 8)-(96, 24).
    IFrameModelArtQuadVertices({0, 0, 1, 1}, {128, 32}, {32, 8}, {64, 16}, v);
    // Each axis is divided by its own art size: u runs from 32.5 to 95.5 over 128, v from 8.5 to
    // 23.5 over 32.
    ExpectVertex(v[0], 0, 0, 32.5f / 128, 23.5f / 32, "bottom left of a wide art");
    ExpectVertex(v[2], 1, 1, 95.5f / 128, 8.5f / 32, "top right of a wide art");
}

TEST(FrameModelGeometry, QuadPutsTheTopOfTheTextureOnTheTopEdge) {
    FrameModelVertex v[FRAME_QUAD_VERTICES];
    // The caller's texture coordinates are used as they stand, without a half-texel inset; only v
    // is swapped between bottom and top.
    IFrameModelQuadVertices({0, 0, 8, 4}, {0.25f, 0.125f}, {0.75f, 0.875f}, v);
    ExpectVertex(v[0], 0, 0, 0.25f, 0.875f, "bottom left");
    ExpectVertex(v[1], 8, 0, 0.75f, 0.875f, "bottom right");
    ExpectVertex(v[2], 0, 4, 0.25f, 0.125f, "top left");
    ExpectVertex(v[3], 8, 4, 0.75f, 0.125f, "top right");
}

// Grid columns (x, u) along the bottom row, and rows (y, v) along the left column.
struct SliceCase {
    const char* title;
    FrameRect rect;
    // In the order left, bottom, right, top: {4, 8, 12, 8} splits a width as 4 to 12, and {8, 4,
    // 8, 12} splits a height as 4 to 12 from the bottom.
    FrameMargins borders;
    float x[4], u[4];
    float y[4], v[4];
};

// 1/64 = 0.015625.
constexpr float C = 0.5f / 32;          // half a texel of a 32-wide art
constexpr float SPAN = 1 - 2 * C;       // the texel-centre span
// An 8-texel border takes a quarter of the centre span: 0.015625 + 0.96875 / 4 = 0.2578125.
constexpr float B8 = C + SPAN * 8 / 32; // an 8-texel border from the low edge

// When the borders do not fit, they share the length: 12 units for borders 4 and 12 give 12 x 4 /
// 16 = 3 and 9. Both inner columns then lie at x 3, but with their own u, 3/32 and 1 - 9/32, so
// the centre has no width and each border shows the art next to its outer edge. These inner values
// count from the art's edge, without the half texel in B8.
const SliceCase s_sliceCases[] = {
    {"borders keep their size; the centre stretches",
     {0, 0, 100, 50},
     {8, 8, 8, 8},
     {0, 8, 92, 100},
     {C, B8, 1 - B8, 1 - C},
     {0, 8, 42, 50},
     {1 - C, 1 - B8, B8, C}},
    {"narrower than both borders: split in their ratio, no centre column",
     {0, 0, 12, 50},
     {4, 8, 12, 8},
     {0, 3, 3, 12},
     {C, 3.0f / 32, 1 - 9.0f / 32, 1 - C},
     {0, 8, 42, 50},
     {1 - C, 1 - B8, B8, C}},
    {"lower than both borders: the same vertically, v running down the art",
     {0, 0, 100, 10},
     {8, 4, 8, 12},
     {0, 8, 92, 100},
     {C, B8, 1 - B8, 1 - C},
     {0, 2.5f, 2.5f, 10},
     {1 - C, 1 - 2.5f / 32, 7.5f / 32, C}},
    {"a reversed rectangle mirrors the art",
     {100, 0, 0, 50},
     {8, 8, 8, 8},
     {100, 92, 8, 0},
     {C, B8, 1 - B8, 1 - C},
     {0, 8, 42, 50},
     {1 - C, 1 - B8, B8, C}},
};

TEST(FrameModelGeometry, NineSliceShowsEachBorderItsOwnShareOfTheArt) {
    for (const SliceCase& c : s_sliceCases) {
        SCOPED_TRACE(c.title);
        FrameModelVertex v[FRAME_NINE_SLICE_VERTICES];
        uint16_t indices[FRAME_NINE_SLICE_INDICES];
        IFrameModelNineSliceVertices(c.rect, c.borders, {32, 32}, v, indices);
        // Vertices are stored row by row from the bottom, so index row * 4 + col finds one: the
        // first four give the columns and every fourth gives a row.
        for (int col = 0; col < 4; ++col) {
            EXPECT_FLOAT_EQ(c.x[col], v[col].x) << "column " << col;
            // The table's own float arithmetic may round differently, so the texture coordinates
            // are compared with a tolerance.
            EXPECT_NEAR(c.u[col], v[col].u, 1e-6) << "column " << col;
        }
        for (int row = 0; row < 4; ++row) {
            EXPECT_FLOAT_EQ(c.y[row], v[row * 4].y) << "row " << row;
            EXPECT_NEAR(c.v[row], v[row * 4].v, 1e-6) << "row " << row;
        }
        // Every vertex of a row and a column agrees with its edge.
        for (int i = 0; i < 16; ++i) {
            EXPECT_FLOAT_EQ(v[i % 4].x, v[i].x);
            EXPECT_FLOAT_EQ(v[(i / 4) * 4].y, v[i].y);
        }
    }
}

TEST(FrameModelGeometry, NineSliceCellsWindLikeTheQuad) {
    FrameModelVertex v[FRAME_NINE_SLICE_VERTICES];
    uint16_t indices[FRAME_NINE_SLICE_INDICES];
    IFrameModelNineSliceVertices({0, 0, 100, 50}, {8, 8, 8, 8}, {32, 32}, v, indices);
    // The quad's first triangle (bottom-left, top-left, bottom-right) turns
    // clockwise; so must all eighteen.
    for (uint32_t t = 0; t < FRAME_NINE_SLICE_INDICES; t += 3) {
        const FrameModelVertex& a = v[indices[t]];
        const FrameModelVertex& b = v[indices[t + 1]];
        const FrameModelVertex& c = v[indices[t + 2]];
        // With y up a negative cross product means clockwise: (0, 0), (0, 8), (8, 0) gives 0 x 0 -
        // 8 x 8 = -64. Zero fails too, so each triangle must have an area; this rectangle is large
        // enough for all nine cells to have one.
        const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        EXPECT_LT(cross, 0) << "triangle " << t / 3;
    }
}

TEST(FrameModelGeometry, OutlineRepeatsItsPatternEvery32Units) {
    FrameModelVertex v[FRAME_OUTLINE_VERTICES];
    // Four separate lines of two vertices each, so corners are repeated and each side starts its
    // pattern at 0. The 64 units along the bottom give u = 64 / 32 = 2, the 16 units up a side
    // give 0.5.
    IFrameModelOutlineVertices({10, 20, 74, 36}, v);
    ExpectVertex(v[0], 10, 20, 0, 0, "bottom start");
    ExpectVertex(v[1], 74, 20, 2, 0, "bottom end");
    ExpectVertex(v[2], 10, 36, 0, 0, "top start");
    ExpectVertex(v[3], 74, 36, 2, 0, "top end");
    ExpectVertex(v[4], 10, 20, 0, 0, "left start");
    ExpectVertex(v[5], 10, 36, 0.5f, 0, "left end");
    ExpectVertex(v[6], 74, 20, 0, 0, "right start");
    ExpectVertex(v[7], 74, 36, 0.5f, 0, "right end");

    // Bit i of the pattern decides pixel i, lowest bit first: 0x5 colours pixels 0 and 2 and
    // leaves pixel 1 fully transparent.
    EXPECT_EQ(0x80FF0000u, IFrameModelOutlinePixel(0x80FF0000, 0x5, 0));
    EXPECT_EQ(0u, IFrameModelOutlinePixel(0x80FF0000, 0x5, 1));
    EXPECT_EQ(0x80FF0000u, IFrameModelOutlinePixel(0x80FF0000, 0x5, 2));
    EXPECT_EQ(0x80FF0000u, IFrameModelOutlinePixel(0x80FF0000, 0x80000000, 31));
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(0xFF00FF00u, IFrameModelOutlinePixel(0xFF00FF00, 0xFFFFFFFF, i));
}

class FrameModelTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_device = CreateTestDevice();
    }
    // The art cache outlives a test, so it is emptied first, while the device of its textures is
    // still open.
    void TearDown() override {
        IFrameModelFlushArtCache();
        HandleClose((HHandle)m_device);
        FrameTest::TearDown();
    }
    HGrDevice m_device = nullptr;
};

TEST_F(FrameModelTest, ArtFilesShareOneTextureUntilTheCacheIsFlushed) {
    const HGrModel a = IFrameModelArtQuad({0, 0, 16, 16}, u"Art\\Button.tga", {64, 64}, {0, 0}, {16, 16}, 7,
                                          FRAME_MODEL_ART_TEXFLAGS);
    // The same file in another letter case and for another kind of model: the count stays 1, so
    // the lookup ignores case.
    const HGrModel b = IFrameModelNineSlice({0, 0, 40, 40}, {8, 8, 8, 8}, u"art\\BUTTON.TGA", {64, 64}, 7,
                                            FRAME_MODEL_ART_TEXFLAGS);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(1u, IFrameModelArtCacheCount());
    const HGrTexture shared = IFrameModelGetArtTexture(u"ART\\button.tga");
    EXPECT_EQ(1u, IFrameModelArtCacheCount());

    IFrameModelGetArtTexture(u"Art\\Other.tga");
    EXPECT_EQ(2u, IFrameModelArtCacheCount());

    FrameFlushArtCache();
    EXPECT_EQ(0u, IFrameModelArtCacheCount());
    // The models keep their materials, which keep the texture.
    HandleClose((HHandle)a);
    HandleClose((HHandle)b);
    EXPECT_TRUE(shared);
    // After the flush the name is unknown again, and asking for it makes a new entry.
    IFrameModelGetArtTexture(u"Art\\Button.tga");
    EXPECT_EQ(1u, IFrameModelArtCacheCount());
}

TEST_F(FrameModelTest, EveryModelKindIsMade) {
    const uint32_t white = 0xFFFFFFFF;
    const HGrMaterial material = GrBuildColorMaterial(&white);
    const HGrModel models[] = {
        IFrameModelQuad({0, 0, 10, 10}, {0, 0}, {1, 1}, material),
        IFrameModelArtQuad({0, 0, 10, 10}, u"art.tga", {32, 32}, {0, 0}, {8, 8}, 13, 0x100000),
        IFrameModelOutline({0, 0, 10, 10}, 0xFF00FF00, 0xF0F0F0F0),
        IFrameModelOutline({0, 0, 10, 10}, 0xFFFFFFFF, 0xFFFFFFFF),
    };
    // Closed before the models are used, so the quad has to hold its own reference to the
    // material.
    HandleClose((HHandle)material);
    for (const HGrModel model : models) {
        EXPECT_TRUE(model);
        HandleClose((HHandle)model);
    }
}

} // namespace
