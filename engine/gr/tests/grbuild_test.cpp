// Builders: the vertices and triangles of the standard shapes, their refusals,
// and the solid-colour block.

#include <gtest/gtest.h>

#include "engine/gr/grbuild.h"
#include "engine/gr/grbuildint.h"
#include "engine/gr/grgeosetint.h"
#include "engine/gr/grmaterialint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/tests/grtestmaterial.h"
#include "engine/gr/grtextureint.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"

#include "base/rtl/core/log.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the shape and colour builders from the inside out. The mesh tests compare builder output
// with hand-worked vertices and index lists through the helpers below, and need no device. The
// colour block test decodes what the builder wrote and compares pixels, and the texture test then
// uses that same builder for its expected bytes. Tests on textures, geosets, models and materials
// create a device first, read the objects back through the driver callbacks or the internal
// objects, and close the handles before the device. Refusals are checked by a null or false
// result, an emptied mesh and the logged text.
struct VertexCase {
    uint32_t index;
    IGrBuildVertex vertex;
};

// Compares just the listed vertices, so a case names the few that show a rule and the caller
// checks the total count itself. Positions and normals get an absolute tolerance because rim
// points come from sine and cosine; texture coordinates must agree to within 4 ulps.
void ExpectVertices(const IGrBuildMesh& mesh, const std::vector<VertexCase>& cases) {
    for (const VertexCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "vertex " << c.index);
        // A fatal assertion leaves this helper and not the calling test: it stops the read past
        // the end, and the test goes on with its next check.
        ASSERT_LT(c.index, mesh.vertices.Count());
        const IGrBuildVertex& v = mesh.vertices[c.index];
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(v.position[i], c.vertex.position[i], 1e-5f) << "position " << i;
            EXPECT_NEAR(v.normal[i], c.vertex.normal[i], 1e-6f) << "normal " << i;
        }
        for (uint32_t i = 0; i < 2; ++i)
            EXPECT_FLOAT_EQ(v.uv[i], c.vertex.uv[i]) << "uv " << i;
    }
}

// Copies the indices into a standard vector, so that whole lists can be compared and printed and
// callers can cut slices by iterator.
std::vector<uint16_t> Indices(const IGrBuildMesh& mesh) {
    return std::vector<uint16_t>(mesh.indices.begin(), mesh.indices.end());
}

// Every triangle winds counter-clockwise seen from the side its vertex
// normals point to, and names existing vertices.
void ExpectOutwardWinding(const IGrBuildMesh& mesh) {
    // Whole triangles only, so that the loop can read three indices at every step. An empty mesh
    // passes this function without a single check, which is why the counts have to be asserted
    // separately.
    ASSERT_EQ(mesh.indices.Count() % 3, 0u);
    for (uint32_t t = 0; t < mesh.indices.Count(); t += 3) {
        const uint16_t* const tri = mesh.indices.Data() + t;
        // All three indices are checked before any of them is used to reach a vertex.
        for (uint32_t i = 0; i < 3; ++i)
            ASSERT_LT(tri[i], mesh.vertices.Count());
        const float* const a = mesh.vertices[tri[0]].position;
        const float* const b = mesh.vertices[tri[1]].position;
        const float* const c = mesh.vertices[tri[2]].position;
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // Cross product of the two edges from corner a. For disc triangle 0, 2, 1 around (1, 2, 3)
        // the edges are (-1, 1.73, 0) and (2, 0, 0), giving n = (0, 0, -3.46); against the normal
        // (0, 0, -1) the product is +3.46 and the triangle passes.
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        // Every corner is tested against its own normal, since the corners of a cylinder side have
        // different ones. The comparison is strict, so a triangle without area, whose n is zero,
        // fails as well.
        for (uint32_t i = 0; i < 3; ++i) {
            const float* const vn = mesh.vertices[tri[i]].normal;
            EXPECT_GT(n[0] * vn[0] + n[1] * vn[1] + n[2] * vn[2], 0.0f) << "triangle " << t / 3;
        }
    }
}

} // namespace

// Two caps of a centre and 4 corners make 10 vertices, four sides of 4 make 16, together 26. The
// caps take 2 * 4 triangles and the sides 4 * 2, so 16 triangles or 48 indices. Corners are
// repeated because each face needs its own normal: (2, 4, 0) appears as vertex 3, 15 and 18.
TEST(GrBuild, BoxVerticesAndTriangles) {
    IGrBuildMesh mesh;
    ASSERT_TRUE(IGrBuildBoxMesh(&mesh, Coord3f{0, 0, 0}, Coord3f{2, 4, 6}));
    ASSERT_EQ(mesh.vertices.Count(), 26u);
    ASSERT_EQ(mesh.indices.Count(), 48u);
    // Corner (0, 0, 6) is listed as vertex 12 with u = 0 and as vertex 25 with u = 1: the sides
    // run once around the texture and need both ends of it at the seam.
    ExpectVertices(mesh, {
                             {0, {{1, 2, 0}, {0, 0, -1}, {0, 0}}},
                             {3, {{2, 4, 0}, {0, 0, -1}, {0.5f, 0.25f}}},
                             {5, {{1, 2, 6}, {0, 0, 1}, {0, 1}}},
                             {9, {{0, 4, 6}, {0, 0, 1}, {0.75f, 0.75f}}},
                             {12, {{0, 0, 6}, {0, -1, 0}, {0, 0.75f}}},
                             {15, {{2, 4, 0}, {1, 0, 0}, {0.5f, 0.25f}}},
                             {18, {{2, 4, 0}, {0, 1, 0}, {0.5f, 0.25f}}},
                             {25, {{0, 0, 6}, {-1, 0, 0}, {1, 0.75f}}},
                         });
    // The cap at the low z runs its fan backwards (0, 2, 1) because it faces -z; the one at the
    // high z runs forwards (5, 6, 7). Both close on their first corner, so the caps have no seam
    // vertex.
    const std::vector<uint16_t> caps = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4,
                                        5, 6, 7, 5, 7, 8, 5, 8, 9, 5, 9, 6};
    const std::vector<uint16_t> indices = Indices(mesh);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 24), caps);
    // The last side starts at index 24 + 3 * 6 = 42 and uses vertices 10 + 3 * 4 = 22 to 25.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 42, indices.end()),
              (std::vector<uint16_t>{22, 23, 24, 24, 23, 25}));
    ExpectOutwardWinding(mesh);
}

TEST(GrBuild, DiscVerticesAndTriangles) {
    IGrBuildMesh mesh;
    ASSERT_TRUE(IGrBuildDiscMesh(&mesh, Coord3f{1, 2, 3}, 2.0f, 3, GR_BUILD_UV_UNIT));
    ASSERT_EQ(mesh.vertices.Count(), 4u);
    // The last triangle returns to vertex 1, so a disc has rings + 1 vertices and, unlike a
    // cylinder cap, no second vertex at angle 0.
    EXPECT_EQ(Indices(mesh), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 1, 3}));
    // Vertex 2 lies a third of a turn round: c = -0.5 and s = 0.866 put it at (0, 3.73, 3). Its
    // unit coordinates are (0.25, 0.067), as v falls while y grows.
    const float c = std::cos(6.2831855f / 3), s = std::sin(6.2831855f / 3);
    ExpectVertices(mesh, {
                             {0, {{1, 2, 3}, {0, 0, -1}, {0.5f, 0.5f}}},
                             {1, {{3, 2, 3}, {0, 0, -1}, {1, 0.5f}}},
                             {2, {{1 + 2 * c, 2 + 2 * s, 3}, {0, 0, -1}, {0.5f + 0.5f * c, 0.5f - 0.5f * s}}},
                         });
    ExpectOutwardWinding(mesh);

    // Centred coordinates are the plain cosine and sine, with v growing along y. Reusing the mesh
    // also shows that a build replaces the old content: had it appended, vertex 0 would still
    // carry (0.5, 0.5).
    ASSERT_TRUE(IGrBuildDiscMesh(&mesh, Coord3f{1, 2, 3}, 2.0f, 3, GR_BUILD_UV_CENTERED));
    ExpectVertices(
        mesh, {{0, {{1, 2, 3}, {0, 0, -1}, {0, 0}}}, {2, {{1 + 2 * c, 2 + 2 * s, 3}, {0, 0, -1}, {c, s}}}});
}

TEST(GrBuild, CylinderVerticesAndTriangles) {
    IGrBuildMesh mesh;
    const float heights[2] = {0, 2};
    ASSERT_TRUE(IGrBuildCylinderMesh(&mesh, Coord2f{1, 2}, 2.0f, heights, 4));
    // Each cap has a centre and rings + 1 rim vertices, the extra one closing the texture seam,
    // and the side has rings + 1 pairs. With 4 rings that is 2 * 6 + 2 * 5 = 22. Indices are 3 per
    // ring for each cap and 6 for the side: 12 * 4 = 48.
    ASSERT_EQ(mesh.vertices.Count(), 22u);
    ASSERT_EQ(mesh.indices.Count(), 48u);
    // Half height 1 over radius 2 lifts the upper rim above the middle of the texture.
    const float lift = std::atan2(1.0f, 2.0f) / 3.1415927f;
    // The lift is atan(0.5) / pi = 0.148, so the upper rim has v = 0.648 and the lower one 0.352,
    // while the cap centres take 1 and 0. Cap and side vertices at the same rim point share their
    // coordinates and differ in the normal.
    ExpectVertices(mesh, {
                             {0, {{1, 2, 2}, {0, 0, 1}, {0.5f, 1}}},
                             {1, {{3, 2, 2}, {0, 0, 1}, {0, 0.5f + lift}}},
                             {2, {{1, 4, 2}, {0, 0, 1}, {0.25f, 0.5f + lift}}},
                             // The seam closes on angle 0 exactly.
                             {5, {{3, 2, 2}, {0, 0, 1}, {1, 0.5f + lift}}},
                             {6, {{1, 2, 0}, {0, 0, -1}, {0.5f, 0}}},
                             {9, {{-1, 2, 0}, {0, 0, -1}, {0.5f, 0.5f - lift}}},
                             {10, {{1, 0, 0}, {0, 0, -1}, {0.75f, 0.5f - lift}}},
                             {14, {{1, 4, 2}, {0, 1, 0}, {0.25f, 0.5f + lift}}},
                             {15, {{1, 4, 0}, {0, 1, 0}, {0.25f, 0.5f - lift}}},
                             {21, {{3, 2, 0}, {1, 0, 0}, {1, 0.5f - lift}}},
                         });
    // The slices sample the three parts: the upper cap starts at index 0, the lower cap at 3 * 4 =
    // 12 with reversed winding, and the side at 24 with the two triangles of its first quad.
    const std::vector<uint16_t> indices = Indices(mesh);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 12, indices.begin() + 15),
              (std::vector<uint16_t>{6, 8, 7}));
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 24, indices.begin() + 30),
              (std::vector<uint16_t>{12, 13, 14, 14, 13, 15}));
    ExpectOutwardWinding(mesh);

    // No height: both rims sit in the middle of the texture.
    const float flat[2] = {5, 5};
    // Equal heights are accepted. The winding helper cannot be used on this mesh, because its side
    // triangles have no area.
    ASSERT_TRUE(IGrBuildCylinderMesh(&mesh, Coord2f{0, 0}, 1.0f, flat, 3));
    EXPECT_EQ(mesh.vertices[1].uv[1], 0.5f);
    // With 3 rings the upper cap takes vertices 0 to 4 and the lower centre is 5, so 6 is the
    // first vertex of the lower rim.
    EXPECT_EQ(mesh.vertices[3 + 3].uv[1], 0.5f);
}

TEST(GrBuild, QuadLayouts) {
    // The first pair is the corner of vertex 0, the second that of vertex 3. The y values fall
    // here, from 2 to -4, which shows that the corners are taken in the order given and not
    // sorted. The winding follows that order while the normal stays (0, 0, -1), so the winding
    // helper does not apply to this rectangle.
    const float rect[4] = {-1, 2, 3, -4};
    IGrBuildMesh mesh;
    IGrBuildQuadMesh(&mesh, rect, 7, GR_BUILD_UV_UNIT);
    EXPECT_EQ(Indices(mesh), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    ExpectVertices(mesh, {
                             {0, {{-1, 2, 7}, {0, 0, -1}, {0, 1}}},
                             {1, {{-1, -4, 7}, {0, 0, -1}, {0, 0}}},
                             {2, {{3, 2, 7}, {0, 0, -1}, {1, 1}}},
                             {3, {{3, -4, 7}, {0, 0, -1}, {1, 0}}},
                         });
    // Centred coordinates stretch u to -1..1 and turn v over: vertex 0 goes from v = 1 to -1,
    // vertex 1 from 0 to 1.
    IGrBuildQuadMesh(&mesh, rect, 7, GR_BUILD_UV_CENTERED);
    ExpectVertices(mesh, {{0, {{-1, 2, 7}, {0, 0, -1}, {-1, -1}}},
                          {1, {{-1, -4, 7}, {0, 0, -1}, {-1, 1}}},
                          {2, {{3, 2, 7}, {0, 0, -1}, {1, -1}}},
                          {3, {{3, -4, 7}, {0, 0, -1}, {1, 1}}}});
}

TEST(GrBuild, RingCountsAndCorners) {
    const float heights[2] = {0, 1};
    struct Case {
        int32_t rings;
        bool built;
    };
    // 16382 rings put the cylinder's last vertex at index 65533; one more
    // ring would wrap the 16-bit indices.
    const Case cylinders[] = {{-1, false}, {0, false}, {2, false}, {3, true}, {16382, true}, {16383, false}};
    for (const Case& c : cylinders) {
        IGrBuildMesh mesh;
        EXPECT_EQ(IGrBuildCylinderMesh(&mesh, Coord2f{0, 0}, 1.0f, heights, c.rings), c.built) << c.rings;
        // The ring count is converted to unsigned only for a shape that was built, so -1 never
        // enters the product. A refused shape must leave the mesh empty.
        EXPECT_EQ(mesh.vertices.Count(), c.built ? 4u * (uint32_t)c.rings + 6 : 0u) << c.rings;
        EXPECT_EQ(mesh.indices.Count(), c.built ? 12u * (uint32_t)c.rings : 0u) << c.rings;
    }
    // A disc needs one vertex more than it has rings, so 65535 rings end at index 65535, the
    // highest a 16-bit index can hold. One more ring would need index 65536.
    const Case discs[] = {{2, false}, {3, true}, {65535, true}, {65536, false}};
    for (const Case& c : discs) {
        IGrBuildMesh mesh;
        EXPECT_EQ(IGrBuildDiscMesh(&mesh, Coord3f{0, 0, 0}, 1.0f, c.rings, GR_BUILD_UV_UNIT), c.built)
            << c.rings;
        EXPECT_EQ(mesh.vertices.Count(), c.built ? (uint32_t)c.rings + 1 : 0u) << c.rings;
    }

    IGrBuildMesh mesh;
    // A box without size is valid, as equal corners are in order on every axis. It also fills the
    // mesh, which gives the refusals below something to clear.
    EXPECT_TRUE(IGrBuildBoxMesh(&mesh, Coord3f{1, 1, 1}, Coord3f{1, 1, 1}));
    // One reversed axis is enough to refuse the box, here z running from 1 to 0.
    EXPECT_FALSE(IGrBuildBoxMesh(&mesh, Coord3f{0, 0, 1}, Coord3f{1, 1, 0}));
    EXPECT_FALSE(IGrBuildBoxMesh(&mesh, Coord3f{0, 0, 0}, Coord3f{1, -1, 1}));
    // Every ordered comparison with a NaN is false, so the check that the maximum is at least the
    // minimum refuses it too.
    EXPECT_FALSE(IGrBuildBoxMesh(&mesh, Coord3f{0, 0, NAN}, Coord3f{1, 1, 1}));
    // The vertices of the box without size are gone, so a refused build does not leave an earlier
    // shape in place.
    EXPECT_EQ(mesh.vertices.Count(), 0u);
}

TEST(GrBuild, ColorBlockDecodesToTheColor) {
    struct Case {
        uint32_t argb;
        uint32_t format;
        uint32_t bytes;
    };
    // Alpha picks the format: 0xFF and 0 fit the 8-byte DXT1 block, and any alpha between them
    // needs the 16 bytes of DXT5. The values 0x01 and 0xFE sit right beside those limits.
    const Case cases[] = {
        {0xFFFF0000, GR_FORMAT_DXT1, 8},  {0xFF00FF00, GR_FORMAT_DXT1, 8},  {0xFFFFFFFF, GR_FORMAT_DXT1, 8},
        {0xFF000000, GR_FORMAT_DXT1, 8},  {0xFF123456, GR_FORMAT_DXT1, 8},  {0xFF808080, GR_FORMAT_DXT1, 8},
        {0x80123456, GR_FORMAT_DXT5, 16}, {0x01FFFFFF, GR_FORMAT_DXT5, 16}, {0xFE7F3F1F, GR_FORMAT_DXT5, 16},
        {0x00123456, GR_FORMAT_DXT1, 8},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The fixed seed gives the same 500 colours in every run, so a failure can be repeated. Each
    // colour is tried opaque and translucent, which covers both formats.
    std::mt19937 random(7);
    for (int i = 0; i < 500; ++i) {
        const uint32_t rgb = random() & 0xFFFFFF;
        all.push_back({0xFF000000 | rgb, GR_FORMAT_DXT1, 8});
        all.push_back({0x40000000 | rgb, GR_FORMAT_DXT5, 16});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(testing::Message() << std::hex << c.argb);
        // One byte more than the larger block, filled with a marker. The byte just after the
        // expected size must keep it: byte 8 for DXT1, byte 16 for DXT5.
        uint8_t block[17];
        memset(block, 0xCD, sizeof(block));
        uint32_t format = 0;
        GrBuildColorBlock(&c.argb, &format, block);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(block[c.bytes], 0xCD) << "wrote past the block";
        EXPECT_EQ(block[16], 0xCD);

        uint32_t words[4];
        // Loads 2 words for DXT1 and 4 for DXT5; with DXT1 the last two words stay unset and the
        // decoder is told the matching alpha encoding.
        ImgDxtLoadWords(words, block, c.bytes / 4);
        uint32_t pixels[16];
        const uint32_t alphaEnc =
            format == GR_FORMAT_DXT1 ? IMG_DXT_ALPHA_ONE_BIT : IMG_DXT_ALPHA_INTERPOLATED;
        ImgDxtDecodeBlock(pixels, words, alphaEnc, IMG_DXT_DECODE_PLAIN);
        const uint32_t alpha = c.argb >> 24;
        // The colour is solid, so all 16 pixels are held to the same values. Alpha has to come
        // back exactly, while colour may be off by the rounding of the block format. At alpha 0
        // the colour is not kept, so it is not compared.
        for (uint32_t p : pixels) {
            EXPECT_EQ(p >> 24, alpha);
            if (!alpha)
                continue;
            // Interpolated RGB 565 levels come within 2 of any channel value.
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                // Signed values, because the decoded channel may lie below the wanted one and an
                // unsigned difference would wrap.
                const int got = (int)((p >> shift) & 0xFF), want = (int)((c.argb >> shift) & 0xFF);
                EXPECT_LE(std::abs(got - want), 2) << "channel at bit " << shift;
            }
        }
    }
    // Alpha 0 is the all-transparent block.
    const uint32_t clear = 0x00ABCDEF;
    uint8_t block[16];
    uint32_t format;
    GrBuildColorBlock(&clear, &format, block);
    // In DXT1 two equal end colours select the mode in which index 3 is transparent, and bytes of
    // 0xFF set every pixel to index 3. Nothing of 0xABCDEF remains in the block.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(block[i], 0xFF);
}

// The driver reads a colour texture's three levels, each the colour's block.
TEST(GrBuild, ColorTexturesHoldTheBlockAtEveryLevel) {
    const HGrDevice device = grtest::CreateDevice();
    const DdiCallbacks& callbacks = grtest::GetDriver().callbacks;
    struct Case {
        uint32_t argb;
        uint32_t flags; // given to the Ex builder
        uint32_t format, blockBytes, levels, descFlags;
    };
    // Cases without flags go through the plain builder, the others through the Ex one, and both
    // are held to the same expectations.
    const Case cases[] = {
        {0xFF336699, 0, GR_FORMAT_DXT1, 8, 3, 0},
        {0x80336699, 0, GR_FORMAT_DXT5, 16, 3, 0},
        {0x00336699, 0, GR_FORMAT_DXT1, 8, 3, 0},
        // Modifiable textures keep their bits; a single level keeps full detail.
        {0xFF336699, GR_TEXTURE_ENABLE_MODIFICATION, GR_FORMAT_DXT1, 8, 3, 0x42},
        {0x40336699, GR_TEXTURE_NO_MIPMAPS, GR_FORMAT_DXT5, 16, 1, 0x30},
        // The builder's block is copied, never handed over.
        {0xFF336699, GR_TEXTURE_TRANSFER_OWNERSHIP, GR_FORMAT_DXT1, 8, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.argb << " flags " << c.flags);
        const HGrTexture texture =
            c.flags ? GrBuildColorTextureEx(&c.argb, c.flags) : GrBuildColorTexture(&c.argb);
        ASSERT_NE(nullptr, texture);
        const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(texture));
        DdiDims dims = {};
        uint32_t levels = 0, flags = 0, format = 0, bitsPerPixel = 0;
        callbacks.textureGetDims(id, &dims, &levels, &flags);
        EXPECT_EQ(4u, dims.width);
        EXPECT_EQ(4u, dims.height);
        EXPECT_EQ(c.levels, levels);
        EXPECT_EQ(c.descFlags, flags);
        // Fatal on failure, because the format read here is passed on to the copy of each level.
        ASSERT_TRUE(callbacks.textureGetFormat(id, 0, &format, &bitsPerPixel));
        EXPECT_EQ(c.format, format);
        uint8_t block[16];
        uint32_t blockFormat = 0;
        GrBuildColorBlock(&c.argb, &blockFormat, block);
        // The texture is 4 x 4, so its levels are 4, 2 and 1 pixels wide. A DXT block covers 4 x 4
        // pixels, so even the smallest level occupies one whole block and the byte count stays the
        // same.
        for (uint32_t level = 0; level < levels; ++level) {
            uint8_t pulled[16];
            // Refilled for each level: all levels hold equal bytes, so a copy that wrote nothing
            // could otherwise pass on those of the level before.
            memset(pulled, 0x5A, sizeof(pulled));
            callbacks.textureBlt(id, pulled, format, c.blockBytes, level);
            EXPECT_EQ(0, memcmp(block, pulled, c.blockBytes)) << "level " << level;
        }
        HandleClose((HHandle)texture);
    }
    HandleClose((HHandle)device);
}

// The driver of a real device reads the builders' geosets back through its callbacks.
TEST(GrBuild, GeosetsCarryTheGeometry) {
    const HGrDevice device = grtest::CreateDevice();
    const DdiCallbacks& callbacks = grtest::GetDriver().callbacks;
    ASSERT_TRUE(grtest::GetDriver().haveCallbacks);
    // The builders are stored as functions and run inside the loop, so each geoset is made under
    // its own trace and closed before the next one. The lambdas refer to heights and rect, which
    // must outlive the loop.
    struct Case {
        const char* title;
        std::function<HGrGeoset()> build;
        uint32_t vertices, indices;
        IGrBuildVertex first;
    };
    const float heights[2] = {-1, 1};
    const float rect[4] = {0, 0, 4, 2};
    const Case cases[] = {
        {"box",
         [] {
             return GrBuildBox(Coord3f{0, 0, 0}, Coord3f{2, 4, 6});
         },
         26,
         48,
         {{1, 2, 0}, {0, 0, -1}, {0, 0}}},
        {"cylinder",
         [&] {
             return GrBuildCylinder(Coord2f{0, 0}, 1, heights, 8);
         },
         38,
         96,
         {{0, 0, 1}, {0, 0, 1}, {0.5f, 1}}},
        {"quad",
         [&] { return GrBuildQuad(rect, 3, GR_BUILD_UV_UNIT); },
         4,
         6,
         {{0, 0, 3}, {0, 0, -1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const HGrGeoset geoset = c.build();
        ASSERT_NE(geoset, nullptr);
        const CIGrGeoset* const object =
            static_cast<const CIGrGeoset*>(IGrGeometryFromHandle((HHandle)geoset, DDI_ID_GEOSET));
        uint32_t vertexCount, fvf, indexCount, used;
        const void* vertices;
        const uint16_t* indices;
        callbacks.geosetGetVertices(IGrGeosetGetId(object), &vertexCount, &vertices, &fvf);
        callbacks.geosetGetIndices(IGrGeosetGetId(object), &indexCount, &indices, &used);
        EXPECT_EQ(fvf, 0x105u);
        EXPECT_EQ(vertexCount, c.vertices);
        EXPECT_EQ(used, c.vertices);
        EXPECT_EQ(indexCount, c.indices);
        // A comparison of bytes, stricter than ExpectVertices: even a -0.0 in place of 0.0 in the
        // first vertex would fail.
        EXPECT_EQ(memcmp(vertices, &c.first, sizeof(IGrBuildVertex)), 0);
        EXPECT_EQ(IGrGeosetGetGroupCount(object), 1u);
        // Of the three shapes only the box has 26 vertices. It starts at the origin, so its centre
        // and its half extent are both (1, 2, 3) and one array serves for the two.
        if (c.vertices == 26) {
            GrBound bound;
            IGrGeosetGetGroupBounds(object, &bound);
            const float centre[3] = {1, 2, 3};
            for (uint32_t i = 0; i < 3; ++i) {
                EXPECT_EQ(bound.m_center[i], centre[i]);
                EXPECT_EQ(bound.m_boxExtent[i], centre[i]);
            }
        }
        HandleClose((HHandle)geoset);
    }
    HandleClose((HHandle)device);
}

TEST(GrBuild, RefusedShapesAreLoggedAndNull) {
    LogQueueReader* const log = LogQueueOpen(0);
    const float heights[2] = {0, 1};
    EXPECT_EQ(GrBuildCylinder(Coord2f{0, 0}, 1, heights, 2), nullptr);
    // Only y is reversed, x and z are in order, so the message has to name the axis that failed.
    EXPECT_EQ(GrBuildBox(Coord3f{0, 1, 0}, Coord3f{1, 0, 1}), nullptr);
    int severity;
    const char16_t* text = LogQueueRead(log, &severity);
    // Fatal on null, since building a string from a null pointer is undefined.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"GrBuildCylinder: rings >= 3 failed (rings 2).\n");
    EXPECT_EQ(severity, 2);
    text = LogQueueRead(log, &severity);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text),
              u"GrBuildBox: maxPoint.y >= minPoint.y failed: (0, 1, 0) to (1, 0, 1).\n");
    LogQueueClose(log);
}

// The model builders: one submodel drawing the shape with the material,
// the model holding the geoset alone; a refused shape or a disc without a
// material gives no model.
TEST(GrBuild, ModelsHoldTheirGeometryAlone) {
    const HGrDevice device = grtest::CreateDevice();
    const uint32_t color = 0xFF336699u;
    const HGrMaterial material = GrBuildColorMaterial(&color);
    ASSERT_TRUE(material);
    const float heights[2] = {-1, 1};
    const float rect[4] = {0, 0, 4, 2};
    struct Case {
        const char* title;
        HGrModel model;
        uint32_t vertices;
    };
    // All three models are built here, before the loop, and share one material. The vertex counts
    // follow from the shapes: 3 + 1 for the disc, 4 * 4 + 6 for the cylinder, 4 for the quad.
    const Case cases[] = {
        {"disc", GrBuildDiscModel(Coord3f{0, 0, 1}, 1, 3, GR_BUILD_UV_UNIT, material), 4},
        {"cylinder", GrBuildCylinderModel(Coord2f{0, 0}, 1, heights, 4, material), 22},
        {"quad", GrBuildQuadModel(rect, 1, GR_BUILD_UV_UNIT, material), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(c.model);
        CIGrModel* const model = IGrModelFromHandle(c.model);
        ASSERT_EQ(1u, model->m_submodel.Count());
        // A borrowed pointer: the count of 2 expected below leaves no room for a reference taken
        // here, so there is none to release. It also shows that the builder gave up its own handle
        // to the geoset, which would have made the count 3.
        CIGrIdObject* const geometry = IGrModelGetSubmodelGeometry(model, 0);
        ASSERT_EQ(DDI_ID_GEOSET, geometry->GetType());
        // The model's two references: the geoset drawn and the one for rays.
        EXPECT_EQ(2u, geometry->GetRefCount());
        EXPECT_EQ(c.vertices, IGrGeosetGetVertexCount(static_cast<CIGrGeoset*>(geometry)));
        EXPECT_EQ(IGrMaterialFromHandle(material), model->m_submodel[0].material);
        HandleClose((HHandle)c.model);
    }
    {
        // Capturing starts after the successful builds, so the two lines counted belong to the two
        // refusals.
        CTestLogCapture log;
        EXPECT_EQ(nullptr, GrBuildDiscModel(Coord3f{0, 0, 0}, 1, 8, GR_BUILD_UV_UNIT, nullptr));
        EXPECT_EQ(nullptr, GrBuildCylinderModel(Coord2f{0, 0}, 1, heights, 2, material));
        EXPECT_EQ(2u, log.TakeLines().size());
    }
    HandleClose((HHandle)material);
    HandleClose((HHandle)device);
}

// Colour materials load an opaque colour and blend any other by its alpha.
TEST(GrBuild, ColorMaterialsLoadOpaqueAndBlendTranslucentColors) {
    const HGrDevice device = grtest::CreateDevice();
    const DdiCallbacks& callbacks = grtest::GetDriver().callbacks;
    ASSERT_TRUE(grtest::GetDriver().haveCallbacks);
    // The two colours differ in alpha alone, so a different blend can only come from it.
    for (const uint32_t color : {0xFF336699u, 0x80336699u}) {
        SCOPED_TRACE(color);
        const HGrMaterial material = GrBuildColorMaterial(&color);
        ASSERT_TRUE(material);
        const grtest::CTestMaterialInfo info = grtest::InfoOf(material);
        // Asked for with the default sort order, they are drawn in the group
        // the material picks for its blend.
        EXPECT_NE(0u, info.sortOrder);
        // The first entry goes in as the room in defs and comes back as the number of records,
        // which is how the closing one is found below.
        uint32_t passStates[4] = {8, 0, 0, 0};
        DdiStageDef defs[8] = {};
        uint32_t shaderFlags = 0;
        bool last = false;
        ASSERT_TRUE(callbacks.materialGetPassState(info.shaderId, 0, passStates, defs, &shaderFlags, &last));
        ASSERT_GE(passStates[0], 2u);
        // The closing record's colour operation is the frame blend.
        EXPECT_EQ(color >> 24 == 0xFF ? 0u : 7u, defs[passStates[0] - 1].colorOp);
        HandleClose((HHandle)material);
    }
    HandleClose((HHandle)device);
}
