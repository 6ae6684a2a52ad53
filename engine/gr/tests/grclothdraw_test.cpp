// Cloth on the real driver: a flag on its pole seen from both sides at
// both levels, and a cloth draped over a sphere, held to golden images.

#include <gtest/gtest.h>

#include "engine/gr/grcloth.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "tests/support/testgldevice.h"

#include <algorithm>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;

// A flag of 9 x 7 vertices 0.4 apart hanging from its pole (column 0).
// Vertices: the pole's column first (locked), then the coarse grid of even
// columns and rows that level 1 keeps, then the rest.
struct Flag {
    // Both counts are odd, so a step of 2 from 0 still lands on the last column (8) and the last
    // row (6), and the coarse grid covers the whole flag.
    static constexpr uint32_t COLUMNS = 9;
    static constexpr uint32_t ROWS = 7;
    static constexpr float SPACING = 0.4f;

    // The numbering must be complete before the records, the two meshes and the weights are built,
    // because all of them look vertices up through order.
    Flag() {
        for (uint32_t c = 0; c < COLUMNS; ++c) {
            for (uint32_t r = 0; r < ROWS; ++r)
                order[c][r] = 0xFFFF;
        }
        // 0xFFFF marks a grid place without a number yet. It cannot clash with a real one, as the
        // 63 vertices are numbered 0 to 62.
        uint16_t next = 0;
        for (uint32_t r = 0; r < ROWS; ++r)
            order[0][r] = next++;
        for (uint32_t c = 2; c < COLUMNS; c += 2) {
            for (uint32_t r = 0; r < ROWS; r += 2)
                order[c][r] = next++;
        }
        // The pole takes 0 to 6 and the sixteen coarse places in columns 2, 4, 6 and 8 take 7 to
        // 22, so this is 23. The pole's odd rows count among them although the coarse triangles
        // skip them.
        coarseCount = next;
        for (uint32_t c = 1; c < COLUMNS; ++c) {
            for (uint32_t r = 0; r < ROWS; ++r) {
                // Coarse places already have their number and must keep it; the other 40 become 23
                // to 62.
                if (order[c][r] == 0xFFFF)
                    order[c][r] = next++;
            }
        }
        records.resize(COLUMNS * ROWS * 5);
        for (uint32_t c = 0; c < COLUMNS; ++c) {
            for (uint32_t r = 0; r < ROWS; ++r) {
                float* v = &records[order[c][r] * 5];
                v[0] = c * SPACING;
                // The cast comes before the minus: r is unsigned, and negating it directly would
                // wrap to a huge value instead of going down from the top row.
                v[1] = -(float)r * SPACING;
                v[2] = 0;
                v[3] = c / (COLUMNS - 1.0f);
                v[4] = r / (ROWS - 1.0f);
            }
        }
        Mesh(1, &indices, &pairs, &lengths);
        Mesh(2, &coarseIndices, &coarsePairs, &coarseLengths);
        // Going by vertex number rather than by grid place puts the three weights and three
        // indices of vertex k at 3 * (k - coarseCount). The search below turns the number back
        // into its column and row.
        for (uint16_t k = coarseCount; k < COLUMNS * ROWS; ++k) {
            uint32_t c = 0, r = 0;
            for (uint32_t cc = 0; cc < COLUMNS; ++cc) {
                for (uint32_t rr = 0; rr < ROWS; ++rr) {
                    if (order[cc][rr] == k) {
                        c = cc;
                        r = rr;
                    }
                }
            }
            // Halfway between the coarse neighbours around it.
            const uint32_t c0 = c - c % 2, r0 = r - r % 2;
            const uint32_t c1 = std::min(c0 + 2, COLUMNS - 1), r1 = std::min(r0 + 2, ROWS - 1);
            const uint16_t a = order[c0][r0];
            // An odd column or row moves b on to the next even one. Column 3, row 5 gives a at (2,
            // 4) and b at (4, 6), vertices 9 and 14; column 3, row 4 gives (2, 4) and (4, 4). Both
            // ends have even coordinates, so they are below coarseCount. The third index repeats b
            // with weight 0 to fill the triple.
            const uint16_t b = order[c % 2 ? c1 : c0][r % 2 ? r1 : r0];
            weights.insert(weights.end(), {0.5f, 0.5f, 0.0f});
            weightIndices.insert(weightIndices.end(), {a, b, b});
        }
    }
    // Triangles and constraints of the grid taking every step-th column and row.
    void Mesh(uint32_t step, std::vector<uint16_t>* tri, std::vector<uint16_t>* join,
              std::vector<float>* length) {
        // Each pass adds a cell's top edge, right edge and both diagonals. Step 1 yields 206
        // constraints and 288 indices, step 2 yields 55 and 72.
        for (uint32_t c = 0; c + step < COLUMNS; c += step) {
            for (uint32_t r = 0; r < ROWS; r += step) {
                const uint16_t a = order[c][r], right = order[c + step][r];
                join->insert(join->end(), {a, right});
                length->push_back(step * SPACING);
                // The bottom row has a horizontal edge but no cell beneath it.
                if (r + step >= ROWS)
                    continue;
                const uint16_t below = order[c][r + step], diagonal = order[c + step][r + step];
                join->insert(join->end(), {right, diagonal, a, diagonal, right, below});
                // These lengths must stay in the order of the three pairs above: the right edge,
                // then the two diagonals, longer by the square root of 2.
                length->insert(length->end(),
                               {step * SPACING, step * SPACING * 1.4142135f, step * SPACING * 1.4142135f});
                tri->insert(tri->end(), {a, below, right, right, below, diagonal});
            }
        }
        // Cells add only their right edge, so the vertical edges of column 0 are still missing and
        // are added here.
        for (uint32_t r = 0; r + step < ROWS; r += step) {
            join->insert(join->end(), {order[0][r], order[0][r + step]});
            length->push_back(step * SPACING);
        }
    }

    // Maps a column and row to the vertex number used in the records and index lists.
    uint16_t order[COLUMNS][ROWS];
    uint16_t coarseCount = 0;
    // Five floats a vertex: x, y, z, then u and v running from 0 to 1 across and down the flag.
    std::vector<float> records;
    std::vector<uint16_t> indices, pairs, coarseIndices, coarsePairs, weightIndices;
    // One length for each two entries of the matching pairs; three weights for each vertex from
    // coarseCount on.
    std::vector<float> lengths, coarseLengths, weights;
};

// A 128 x 128 frame looking along +z from the origin, 60 degrees high.
class GrClothDrawTest : public CTestGlDeviceTest {
protected:
    GrClothDrawTest() : CTestGlDeviceTest(128) {}
    void SetUp() override {
        // A fatal failure inside the base call returns only from that call, so the macro is needed
        // to leave this method as well.
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PushIdentityTransforms();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 3, 50.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    }
    void TearDown() override {
        PopTransforms();
        CTestGlDeviceTest::TearDown();
    }
    // Four quadrants of white, red, green and blue, so that a picture shows
    // which way the cloth faces.
    HGrMaterial Quadrants() {
        constexpr uint32_t EDGE = 16;
        static constexpr uint32_t COLORS[4] = {0xFFFFFFFFu, 0xFFE04040u, 0xFF40E040u, 0xFF4040E0u};
        std::vector<uint32_t> texels(EDGE * EDGE);
        for (uint32_t y = 0; y < EDGE; ++y) {
            for (uint32_t x = 0; x < EDGE; ++x) {
                const bool line = x % 4 == 0 || y % 4 == 0;
                // Texel (9, 3) lies on no grid line and takes colour 0 * 2 + 1, the red one. Each
                // 4 x 4 block keeps 3 x 3 coloured texels beside its dark lines.
                texels[y * EDGE + x] = line ? 0xFF202020u : COLORS[(y / 8) * 2 + x / 8];
            }
        }
        void* bits[1] = {texels.data()};
        const HGrTexture texture =
            Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{EDGE, EDGE}, 1, GR_TEXTURE_NO_MIPMAPS));
        const uint32_t op = GR_TEXOP_LOAD;
        return Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 1));
    }
    // The cloth as the one submodel of a model placed by the world
    // transform now current.
    HGrModel Carry(HGrCloth cloth) {
        // The cloth handle itself serves as the model's geometry. Callers set the world transform
        // before calling and pop it afterwards.
        const HHandle geometry = (HHandle)cloth;
        const HGrMaterial material = Quadrants();
        const HGrModel model = Keep(GrModelCreate(1, &geometry, &material, nullptr, nullptr));
        GrModelSetTransform(model, 0);
        GrModelAttachFrustum(model);
        return model;
    }
    TestGoldenImage Draw(HGrModel model) {
        const uint32_t background = 0xFF102030u;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
        GrDeviceRenderModels(m_device, 1, &model, 0);
        // A method that returns a value cannot use the ASSERT macros, so a failed flush is
        // recorded and the capture still runs.
        EXPECT_TRUE(GrDeviceFlush(m_device));
        return CaptureFrame();
    }
    // The flag 6 deep after 45 steps in a wind from the left, drawn
    // halfway to the next step; from behind, the eye stands 12 deep and
    // looks back at it.
    TestGoldenImage DrawFlag(bool fromBehind, uint32_t lod) {
        if (fromBehind) {
            const float up[3] = {0, 1, 0};
            const float eye[3] = {0, 0, -12};
            // The later call acts on a point first: depth 6 becomes -6 by the translation and 6
            // again by the half turn, while x changes sign. The flag keeps its distance and the
            // pole moves to the other side of the picture.
            GrTransformRotate(GR_TRANSFORM_VIEW, PI, up);
            GrTransformTranslate(GR_TRANSFORM_VIEW, eye);
        }
        const Flag f;
        const uint32_t transforms[1] = {0};
        // The lock count is ROWS, which works because the pole's vertices come first in the
        // records.
        const HGrCloth cloth = Keep(GrClothCreate(
            1, Flag::COLUMNS * Flag::ROWS, f.records.data(), (uint32_t)f.indices.size(), f.indices.data(),
            Flag::ROWS, nullptr, 1, nullptr, 1, transforms, GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE));
        EXPECT_TRUE(cloth);
        GrClothSetConstraints(cloth, 0, (uint32_t)f.lengths.size(), f.pairs.data(), f.lengths.data());
        GrClothAddLodLevel(cloth, f.coarseCount, (uint32_t)f.coarseIndices.size(), f.coarseIndices.data(),
                           f.weights.data(), f.weightIndices.data());
        GrClothSetConstraints(cloth, 1, (uint32_t)f.coarseLengths.size(), f.coarsePairs.data(),
                              f.coarseLengths.data());
        GrClothSetLod(cloth, lod);
        GrTransformPush(GR_TRANSFORM_WORLD);
        // The two translations add up to (-1.6, 1.2, 6), half the flag's 3.2 width and 2.4 height,
        // so the flat flag starts centred in the view.
        const float at[3] = {0, 1.2f, 6};
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        const float pole[3] = {-1.6f, 0, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, pole);
        const HGrModel model = Carry(cloth);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        // Gravity is folded into the wind's y. The z part pushes the cloth out of its rest plane,
        // where every vertex starts at z 0.
        const Coord3f wind = {14, -9.8f, 3};
        for (uint32_t step = 0; step < 45; ++step)
            GrClothUpdate(cloth, 1.0f / 30, 8, model, 0, &wind, 1);
        GrClothUpdate(cloth, 1.0f / 60, 8, model, 0, &wind, 1);
        return Draw(model);
    }
};

} // namespace

TEST_F(GrClothDrawTest, GoldenFlagFrontLevelZero) {
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "cloth_flag_front_0", DrawFlag(false, 0), {40, 8}));
}

// The back side: seen from behind, the flag shows its mirrored face.
TEST_F(GrClothDrawTest, GoldenFlagBackLevelZero) {
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "cloth_flag_back_0", DrawFlag(true, 0), {40, 8}));
}

// Same view and motion calls as at level 0, but on the 55 coarse constraints and the weights built
// in Flag.
TEST_F(GrClothDrawTest, GoldenFlagFrontLevelOne) {
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "cloth_flag_front_1", DrawFlag(false, 1), {40, 8}));
}

TEST_F(GrClothDrawTest, GoldenFlagBackLevelOne) {
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "cloth_flag_back_1", DrawFlag(true, 1), {40, 8}));
}

// A square cloth 6 deep falls away from the eye onto a sphere of radius
// 1.5 at depth 8 and wraps its front; its soft lock of weight 0 gives it a
// root without holding any vertex.
TEST_F(GrClothDrawTest, GoldenClothDrapedOverASphere) {
    constexpr uint32_t EDGE = 11;
    constexpr float SPACING = 0.45f;
    std::vector<float> records;
    std::vector<uint16_t> indices, pairs;
    std::vector<float> lengths;
    for (uint32_t r = 0; r < EDGE; ++r) {
        for (uint32_t c = 0; c < EDGE; ++c) {
            // Half the cloth's width, 10 * 0.45 / 2 = 2.25, which centres it on the view axis.
            const float half = (EDGE - 1) * SPACING / 2;
            records.insert(records.end(),
                           {c * SPACING - half, half - r * SPACING, 0, c / (EDGE - 1.0f), r / (EDGE - 1.0f)});
            // Rows are numbered one after another, so a + 1 is the right neighbour and a + EDGE
            // the one below. Each edge is added once, from its left or upper end.
            const uint16_t a = (uint16_t)(r * EDGE + c);
            if (c + 1 < EDGE) {
                pairs.insert(pairs.end(), {a, (uint16_t)(a + 1)});
                lengths.push_back(SPACING);
            }
            if (r + 1 < EDGE) {
                pairs.insert(pairs.end(), {a, (uint16_t)(a + EDGE)});
                lengths.push_back(SPACING);
            }
            if (c + 1 < EDGE && r + 1 < EDGE) {
                pairs.insert(pairs.end(),
                             {a, (uint16_t)(a + EDGE + 1), (uint16_t)(a + 1), (uint16_t)(a + EDGE)});
                lengths.insert(lengths.end(), {SPACING * 1.4142135f, SPACING * 1.4142135f});
                indices.insert(indices.end(), {a, (uint16_t)(a + EDGE), (uint16_t)(a + 1), (uint16_t)(a + 1),
                                               (uint16_t)(a + EDGE), (uint16_t)(a + EDGE + 1)});
            }
        }
    }
    const uint32_t transforms[1] = {0};
    const HGrCloth cloth =
        Keep(GrClothCreate(1, EDGE * EDGE, records.data(), (uint32_t)indices.size(), indices.data(), 0,
                           nullptr, 1, nullptr, 1, transforms, GR_CLOTH_SOFT_LOCK | GR_CLOTH_DOUBLE_SIDED));
    // The calls below need the handle, so the test ends here without one.
    ASSERT_TRUE(cloth);
    GrClothSetConstraints(cloth, 0, (uint32_t)lengths.size(), pairs.data(), lengths.data());
    const std::vector<float> weights(EDGE * EDGE, 0.0f);
    GrClothSetSoftLock(cloth, EDGE * EDGE, weights.data());
    // Relative to the cloth, which is moved to depth 6 below. The sphere's front is then at 8 -
    // 1.5 = 6.5, half a unit behind the flat cloth, so the two start apart.
    const Coord3f centre = {0, 0, 2};
    const Coord3f up = {0, 1, 0};
    GrClothAddCollider(cloth, GR_CLOTH_SPHERE, 0, &centre, &up, 1.5f);
    GrTransformPush(GR_TRANSFORM_WORLD);
    const float at[3] = {0, 0, 6};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    const HGrModel model = Carry(cloth);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // Gravity pulls away from the eye.
    const Coord3f gravity = {0, 0, 9.8f};
    // Free fall over that half unit takes about 0.32 s, some ten steps; the remaining thirty let
    // the cloth wrap.
    for (uint32_t step = 0; step < 40; ++step)
        GrClothUpdate(cloth, 1.0f / 30, 8, model, 0, &gravity, 1);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "cloth_draped_sphere", Draw(model), {40, 8}));
}
