// The stored geometry chunk expanded on hand-written bytes: one geoset laid
// out byte by byte, every section's copy and header field, the counts and
// values each section refuses, cuts at every length, and the coarser levels
// of detail with their limits.

#include <gtest/gtest.h>

#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"
#include "engine/model/modelfvf.h"
#include "engine/model/tests/mdldecomptestkit.h"

#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce.h"

#include "base/rtl/core/bytes.h"

#include "tests/support/testmesh.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The expansion of a stored geometry chunk; false and empty when it fails.
bool Bloat(const std::vector<uint8_t>& stored, std::vector<uint8_t>* bloated,
           uint32_t* classFlags = nullptr) {
    // The flags start as all ones, so a test that expects 0 sees a real write and not a leftover.
    // The array's bytes are copied out whatever the result and replace what an earlier call left
    // in the vector, so one vector can serve many calls.
    TArray<uint8_t> out;
    uint32_t flags = 0xFFFFFFFF;
    const bool ok = MdlBloatGeometry(stored.data(), (uint32_t)stored.size(), &out, &flags);
    if (classFlags)
        *classFlags = flags;
    bloated->assign(out.begin(), out.end());
    return ok;
}

// The header's counts and the section bytes are independent, and nothing here checks that they
// agree. That is what lets the tests build chunks whose counts do not match their data.
std::vector<uint8_t> Chunk(const StoredGeometryHeader& header, const std::vector<uint8_t>& sections = {}) {
    std::vector<uint8_t> bytes = header.Bytes();
    bytes.insert(bytes.end(), sections.begin(), sections.end());
    return bytes;
}

// This loader and the two after it do no bounds check, so a test has to settle the size of the
// bytes before it reads fields from them.
float LoadF32(const std::vector<uint8_t>& bytes, size_t offset) {
    return ByteLoadLeF32(bytes.data() + offset);
}
uint32_t Load32(const std::vector<uint8_t>& bytes, size_t offset) {
    return ByteLoadLe32(bytes.data() + offset);
}
uint16_t Load16(const std::vector<uint8_t>& bytes, size_t offset) {
    return ByteLoadLe16(bytes.data() + offset);
}

// A triangle of three vertices in two groups, with tangents and one set of
// texture coordinates whose runs cross from one integer part to the next.
StoredGeoset SmallGeoset() {
    // The sums have to agree: groupRuns 2 + 1 covers the three vertices, groupTransforms 1 + 2 the
    // three bones, and the U and V lengths each come to 3. A later test breaks these sums one at a
    // time, so keep them when changing the data.
    StoredGeoset geoset;
    geoset.flags = 0x8 | 0x20;
    geoset.material = 7;
    geoset.indices = {0, 1, 2};
    geoset.positions = {1.5f, -2.0f, 3.25f, 0.0f, 0.0f, 0.0f, -1.0f, 8.0f, 0.5f};
    geoset.normals = {{0x7FFF, 0x3FFF}, {0x7FFF, 0xBFFF}, {0x0000, 0x3FFF}};
    geoset.tangents = {{0xFFFF, 0x3FFF}, {0x7FFF, 0x7FFF}, {0x7FFF, 0x0000}};
    geoset.uvSets = 1;
    geoset.uLengths = {2, 1};
    geoset.uParts = {0, -3};
    geoset.vLengths = {3};
    geoset.vParts = {2};
    // Joined with the runs, these give U as 0, 32768/65535 and -3 + 1 = -2, and V as 2 + 1 = 3, 2
    // and 2 + 16384/65535.
    geoset.fractions = {{0, 65535}, {32768, 0}, {65535, 16384}};
    geoset.groupRuns = {2, 1};
    geoset.groupTransforms = {1, 2};
    geoset.bones = {4, 0, 9};
    geoset.seams = {{2, 0xAAAA, 0xBBBB}};
    return geoset;
}

TEST(MdlDecompGeoTest, AGeosetIsLaidOutForTheLoader) {
    StoredGeometryHeader header;
    header.flags = 0x8;
    header.classFlags = 0x1000;
    const std::vector<uint8_t> stored =
        Chunk(header, CStoredBytes().U32(1).Raw(SmallGeoset().Bytes()).Bytes());
    std::vector<uint8_t> bloated;
    uint32_t classFlags = 0;
    ASSERT_TRUE(Bloat(stored, &bloated, &classFlags));
    EXPECT_EQ(0x1000u, classFlags);
    // The stored header's 48 bytes, then the bloated header's own fields.
    ASSERT_GE(bloated.size(), 84u);
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 48, bloated.begin()));
    EXPECT_EQ(1u, Load32(bloated, 68));
    // Of the 36 bytes the expansion adds to the header, only the geoset count at 68 may be set;
    // the fields of sections that are not there have to stay 0.
    for (size_t offset = 48; offset < 84; ++offset) {
        if (offset < 68 || offset >= 72) {
            EXPECT_EQ(0, bloated[offset]) << offset;
        }
    }
    // Position, group, normal, tangent, one set of texture coordinates.
    const uint32_t stride = 12 + 4 + 12 + 12 + 8;
    size_t at = 84;
    // The 36-byte record is followed by 3 indices of 2 bytes, 3 vertices of 48, 2 group sizes and
    // 3 bones of 4, and one seam of 12: 302 bytes in all. Only one index list is in the sum,
    // because the three levels have the same count.
    ASSERT_EQ(at + 36 + 3 * 2 + 3 * stride + 2 * 4 + 3 * 4 + 12, bloated.size());
    EXPECT_EQ(7u, Load16(bloated, at));
    EXPECT_EQ(1u, Load16(bloated, at + 2)); // hidden at the coarsest level
    EXPECT_EQ(3u, Load32(bloated, at + 4));
    EXPECT_EQ(3u, Load32(bloated, at + 8));
    EXPECT_EQ(3u, Load32(bloated, at + 12));
    EXPECT_EQ(3u, Load32(bloated, at + 16));
    // Compared with the 0x17 and 0x15 expected further down, 0x1000 goes with the tangents and 0x2
    // with the group word.
    EXPECT_EQ(0x1017u, Load32(bloated, at + 20));
    EXPECT_EQ(2u, Load32(bloated, at + 24));
    EXPECT_EQ(3u, Load32(bloated, at + 28));
    EXPECT_EQ(1u, Load32(bloated, at + 32));
    at += 36;
    EXPECT_EQ(0u, Load16(bloated, at));
    EXPECT_EQ(1u, Load16(bloated, at + 2));
    EXPECT_EQ(2u, Load16(bloated, at + 4));
    at += 6;
    struct Vertex {
        float position[3];
        uint32_t group;
        float normal[3];
        float tangent[3];
        float uv[2];
    };
    const Vertex kVertices[3] = {
        {{1.5f, -2.0f, 3.25f}, 0, {0, 0, 1}, {1, 0, 0}, {0, 3}},
        {{0, 0, 0}, 0, {0, 0, -1}, {0, 1, 0}, {32768.0f / 65535.0f, 2}},
        {{-1, 8, 0.5f}, 1, {-1, 0, 0}, {0, -1, 0}, {-2, 2 + 16384.0f / 65535.0f}},
    };
    // Positions must arrive exactly as stored. Normals and tangents are unpacked from pairs that
    // cannot hold an exact 0, so they get a tolerance.
    for (const Vertex& vertex : kVertices) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(vertex.position[k], LoadF32(bloated, at + 4 * k));
            EXPECT_NEAR(vertex.normal[k], LoadF32(bloated, at + 16 + 4 * k), 1e-3f);
            EXPECT_NEAR(vertex.tangent[k], LoadF32(bloated, at + 28 + 4 * k), 1e-3f);
        }
        EXPECT_EQ(vertex.group, Load32(bloated, at + 12));
        EXPECT_NEAR(vertex.uv[0], LoadF32(bloated, at + 40), 1e-6f);
        EXPECT_NEAR(vertex.uv[1], LoadF32(bloated, at + 44), 1e-6f);
        at += stride;
    }
    // Behind the last vertex come the group sizes 1 and 2, then the bones 4, 0 and 9, then the
    // three words of the seam.
    EXPECT_EQ(1u, Load32(bloated, at));
    EXPECT_EQ(2u, Load32(bloated, at + 4));
    EXPECT_EQ(4u, Load32(bloated, at + 8));
    EXPECT_EQ(0u, Load32(bloated, at + 12));
    EXPECT_EQ(9u, Load32(bloated, at + 16));
    EXPECT_EQ(2u, Load32(bloated, at + 20));
    EXPECT_EQ(0xAAAAu, Load32(bloated, at + 24));
    EXPECT_EQ(0xBBBBu, Load32(bloated, at + 28));

    // Without groups to tell apart the vertices carry no group word, unless
    // the geometry's flag asks for one.
    StoredGeoset single = SmallGeoset();
    single.flags = 0;
    single.tangents.clear();
    single.groupRuns = {3};
    single.groupTransforms = {3};
    // Two groups brought the group word by themselves above; with one group only bit 0x1 of the
    // header's flags does. The word costs 4 bytes a vertex, 36 against 32.
    for (uint32_t force : {0u, 1u}) {
        header.flags = 0x8 | force;
        ASSERT_TRUE(Bloat(Chunk(header, CStoredBytes().U32(1).Raw(single.Bytes()).Bytes()), &bloated));
        EXPECT_EQ(force ? 0x17u : 0x15u, Load32(bloated, 84 + 20));
        EXPECT_EQ(0u, Load16(bloated, 84 + 2));
        const uint32_t singleStride = force ? 36 : 32;
        EXPECT_EQ(84 + 36 + 6 + 3 * singleStride + 4 + 12 + 12, bloated.size());
    }
}

TEST(MdlDecompGeoTest, ShortChunks) {
    std::vector<uint8_t> bloated;
    uint32_t classFlags = 0;
    // Four bytes or fewer: nothing to expand, and no failure.
    for (size_t bytes : {0, 1, 4}) {
        EXPECT_TRUE(Bloat(std::vector<uint8_t>(bytes, 0x77), &bloated, &classFlags)) << bytes;
        EXPECT_TRUE(bloated.empty());
        EXPECT_EQ(0u, classFlags);
    }
    // One byte past the accepted four, and one byte short of the 48-byte header: a partial header
    // is a failure, not an empty chunk.
    for (size_t bytes : {5, 47})
        EXPECT_FALSE(Bloat(std::vector<uint8_t>(bytes, 0), &bloated)) << bytes;
    // The header alone: every count 0.
    ASSERT_TRUE(Bloat(Chunk(StoredGeometryHeader()), &bloated));
    EXPECT_EQ(84u, bloated.size());
}

// One count expected in the bloated header: value as a little-endian number of width bytes at
// offset, counted from the start of the chunk.
struct Field {
    uint32_t offset;
    uint32_t width;
    uint32_t value;
};

// Counts that lead a section move into the bloated header, so copyFrom skips them and fields says
// where they arrive. For the materials copyFrom is 0 and fields is empty, because their counts
// already sit in the 48 bytes of the stored header.
struct SectionCase {
    const char* title;
    StoredGeometryHeader header;
    std::vector<uint8_t> section;
    size_t copyFrom; // the section's bytes from here on are copied
    std::vector<Field> fields;
};

StoredGeometryHeader WithFlags(uint32_t flags) {
    StoredGeometryHeader header;
    header.flags = flags;
    return header;
}

// No flag is set for materials: these counts alone say that their sections follow.
StoredGeometryHeader WithMaterials(uint8_t layered, uint8_t stages, uint32_t format, uint8_t binary = 0,
                                   uint8_t binaryStages = 0, uint16_t consts = 0, uint16_t bindings = 0) {
    StoredGeometryHeader header;
    header.layeredMtls = layered;
    header.layeredStages = stages;
    header.mtlFormat = format;
    header.binaryMtls = binary;
    header.binaryStages = binaryStages;
    header.binaryConsts = consts;
    header.binaryBindings = bindings;
    return header;
}

TEST(MdlDecompGeoTest, SectionsAreCopiedWithTheirCountsInTheHeader) {
    // Each section is sized from its counts. The light animation has 2, 0, 1 and 0 keys, 7 bytes
    // each for the first kind and 8 for the others, so 2 * 7 + 8 bytes. Blit bytes add one byte to
    // each stage: 10 in place of 9 for layered materials, 4 in place of 3 for binary ones.
    // Constant names end with a 0, so 'a', 'b', 0, 0 holds two names, the second empty.
    const SectionCase kCases[] = {
        {"two lights", WithFlags(0x2), CStoredBytes().U32(2).Pattern(56).Bytes(), 4, {{48, 1, 2}}},
        {"a light animation",
         WithFlags(0x40),
         CStoredBytes().U32(1).Pattern(8).U32(2).U32(0).U32(1).U32(0).Pattern(2 * 7 + 8).Bytes(),
         4,
         {{80, 2, 1}}},
        {"layered materials with blit bytes",
         WithMaterials(2, 3, 1),
         CStoredBytes().Pattern(2 * 8 + 3 * 10).Bytes(),
         0,
         {}},
        {"layered materials without",
         WithMaterials(1, 2, 0),
         CStoredBytes().Pattern(8 + 2 * 9).Bytes(),
         0,
         {}},
        {"binary materials",
         WithMaterials(0, 0, 0, 1, 2, 2, 1),
         CStoredBytes().Pattern(9 + 2 * 3 + 2 * 8).U8('a').U8('b').U8(0).U8(0).Pattern(8).Bytes(),
         0,
         {}},
        {"binary materials with blit bytes",
         WithMaterials(0, 0, 3, 2, 1, 0, 0),
         CStoredBytes().Pattern(2 * 9 + 4).Bytes(),
         0,
         {}},
        {"lightning",
         WithFlags(0x80),
         CStoredBytes().U32(1).U32(2).U32(3).Pattern(48 + 2 * 24 + 3 * 16).Bytes(),
         12,
         {{82, 2, 1}}},
        {"collision meshes",
         WithFlags(0x10),
         CStoredBytes().U32(2).U32(3).U32(1).Pattern(6 + 12).U32(6).U32(2).Pattern(12 + 24).Bytes(),
         4,
         {{76, 2, 2}}},
        {"the meshes after them",
         WithFlags(0x400),
         CStoredBytes().U32(1).U32(9).U32(3).U32(1).Pattern(18).Bytes(),
         4,
         {{78, 2, 1}}},
        {"streaks",
         WithFlags(0x200),
         CStoredBytes().U32(2).U32(1).Pattern(32 + 84).Bytes(),
         8,
         {{49, 1, 2}, {50, 1, 1}}},
        {"visibility",
         WithFlags(0x100),
         CStoredBytes().U32(2).U32(1).Pattern(8).U32(0).Bytes(),
         4,
         {{72, 4, 2}}},
        {"clouds",
         WithFlags(0x4),
         CStoredBytes().U32(10).U32(1).U32(2).U32(3).Pattern(10).Bytes(),
         16,
         {{52, 4, 10}, {56, 4, 1}, {60, 4, 2}, {64, 4, 3}}},
    };
    for (const SectionCase& c : kCases) {
        std::vector<uint8_t> bloated;
        ASSERT_TRUE(Bloat(Chunk(c.header, c.section), &bloated)) << c.title;
        // For the two lights this is 84 + 60 - 4 = 140: the section's 60 bytes lose the 4 of the
        // count.
        ASSERT_EQ(84 + c.section.size() - c.copyFrom, bloated.size()) << c.title;
        EXPECT_TRUE(
            std::equal(c.section.begin() + (ptrdiff_t)c.copyFrom, c.section.end(), bloated.begin() + 84))
            << c.title;
        // Every added header byte is checked, so a count that also lands in a wrong field fails
        // even when its own field is right. The shift picks the little-endian byte: a four-byte 10
        // at offset 52 is expected as 10, 0, 0, 0.
        for (uint32_t offset = 48; offset < 84; ++offset) {
            uint32_t expected = 0;
            for (const Field& field : c.fields) {
                if (offset >= field.offset && offset < field.offset + field.width)
                    expected = (field.value >> (8 * (offset - field.offset))) & 0xFF;
            }
            EXPECT_EQ(expected, bloated[offset]) << c.title << " at " << offset;
        }
        // One byte more is one byte the sections do not account for.
        std::vector<uint8_t> longer = Chunk(c.header, c.section);
        longer.push_back(0);
        EXPECT_FALSE(Bloat(longer, &bloated)) << c.title;
    }
}

struct RefusedCase {
    const char* title;
    StoredGeometryHeader header;
    std::vector<uint8_t> section;
};

TEST(MdlDecompGeoTest, CountsNoTableHoldsAreRefused) {
    StoredGeoset geoset = SmallGeoset();
    // Several sections carry all the bytes their count asks for, such as 5 * 28 = 140 for the
    // lights, so the count itself gets them refused and not a short chunk. Two cases are sized to
    // wrap: 48 + 24 * 0x0AAAAAAB + 16 * 0x10000000 is 56 modulo 2^32, exactly the lightning bytes
    // given, and 0x20000000 visibility entries of 8 bytes come to 0, with no bytes behind them.
    const RefusedCase kCases[] = {
        {"five lights", WithFlags(0x2), CStoredBytes().U32(5).Pattern(140).Bytes()},
        {"light keys past the end", WithFlags(0x40),
         CStoredBytes()
             .U32(1)
             .Pattern(8)
             .U32(0xFFFFFFFF)
             .U32(0xFFFFFFFF)
             .U32(0xFFFFFFFF)
             .U32(0xFFFFFFFF)
             .Bytes()},
        {"65536 light animations", WithFlags(0x40), CStoredBytes().U32(0x10000).Bytes()},
        {"255 layered materials", WithMaterials(255, 0, 0), CStoredBytes().Pattern(255 * 8).Bytes()},
        {"128 layered stages", WithMaterials(0, 128, 0), CStoredBytes().Pattern(128 * 9).Bytes()},
        {"material format 8", WithMaterials(0, 0, 8), {}},
        {"255 binary materials", WithMaterials(0, 0, 0, 255), CStoredBytes().Pattern(255 * 9).Bytes()},
        {"256 constants", WithMaterials(0, 0, 0, 0, 0, 256), CStoredBytes().Pattern(256 * 9).Bytes()},
        {"256 bindings", WithMaterials(0, 0, 0, 0, 0, 0, 256), CStoredBytes().Pattern(256 * 8).Bytes()},
        {"an unterminated constant name", WithMaterials(0, 0, 0, 0, 0, 1),
         CStoredBytes().Pattern(8 + 3).Bytes()},
        {"lightning without systems", WithFlags(0x80),
         CStoredBytes().U32(0).U32(1).U32(1).Pattern(40).Bytes()},
        {"lightning without sources", WithFlags(0x80),
         CStoredBytes().U32(1).U32(0).U32(1).Pattern(64).Bytes()},
        {"lightning without targets", WithFlags(0x80),
         CStoredBytes().U32(1).U32(1).U32(0).Pattern(72).Bytes()},
        {"a lightning count past 32 bits", WithFlags(0x80),
         CStoredBytes().U32(1).U32(0x0AAAAAAB).U32(0x10000000).Pattern(56).Bytes()},
        {"255 geosets", WithFlags(0x8), CStoredBytes().U32(255).Bytes()},
        {"a collision mesh without indices", WithFlags(0x10),
         CStoredBytes().U32(1).U32(0).U32(1).Pattern(12).Bytes()},
        {"a kept mesh without positions", WithFlags(0x400),
         CStoredBytes().U32(1).U32(0).U32(1).U32(0).Pattern(2).Bytes()},
        {"65536 collision meshes", WithFlags(0x10), CStoredBytes().U32(0x10000).Bytes()},
        {"no streak systems", WithFlags(0x200), CStoredBytes().U32(0).U32(1).Pattern(84).Bytes()},
        {"33 streak systems", WithFlags(0x200), CStoredBytes().U32(33).U32(1).Pattern(33 * 16 + 84).Bytes()},
        {"no streaks", WithFlags(0x200), CStoredBytes().U32(1).U32(0).Pattern(16).Bytes()},
        {"256 streaks", WithFlags(0x200), CStoredBytes().U32(1).U32(256).Pattern(16 + 256 * 84).Bytes()},
        {"visibility entries past the end", WithFlags(0x100), CStoredBytes().U32(1).U32(0x20000000).Bytes()},
        {"clouds without clouds", WithFlags(0x4), CStoredBytes().U32(0).U32(0).U32(1).U32(0).Bytes()},
        {"clouds without emitters", WithFlags(0x4), CStoredBytes().U32(0).U32(1).U32(0).U32(0).Bytes()},
        {"a cloud block past the end", WithFlags(0x4),
         CStoredBytes().U32(11).U32(1).U32(1).U32(0).Pattern(10).Bytes()},
    };
    for (const RefusedCase& c : kCases) {
        std::vector<uint8_t> bloated;
        EXPECT_FALSE(Bloat(Chunk(c.header, c.section), &bloated)) << c.title;
    }
}

TEST(MdlDecompGeoTest, GeosetsThatWouldReadOutsideTheirArraysAreRefused) {
    // change edits a fresh SmallGeoset in place. A plain function pointer can hold the lambdas
    // because none of them captures anything.
    struct Case {
        const char* title;
        void (*change)(StoredGeoset*);
    };
    // Some values look valid once cut short: in 16 bits the seam vertex 0x10002 becomes 2 and the
    // material 0x10000 becomes 0. In 32-bit arithmetic 0x40000000 vertices of 4 or 12 bytes take 0
    // bytes. So the checks have to come before any narrowing, and the sizes need a wider type.
    const Case kCases[] = {
        {"no indices", [](StoredGeoset* g) { g->indices.clear(); }},
        {"no vertices", [](StoredGeoset* g) { g->vertexCount = 0; }},
        {"an index at the vertex count", [](StoredGeoset* g) { g->indices[1] = 3; }},
        {"a seam vertex at the vertex count", [](StoredGeoset* g) { g->seams[0][0] = 3; }},
        {"a seam vertex past 16 bits", [](StoredGeoset* g) { g->seams[0][0] = 0x10002; }},
        {"group runs one short",
         [](StoredGeoset* g) {
             // 1 + 1 leaves the third vertex without a group.
             g->groupRuns = {1, 1};
         }},
        {"group runs one over",
         [](StoredGeoset* g) {
             // 2 + 2 reaches for a fourth vertex.
             g->groupRuns = {2, 2};
         }},
        {"no groups",
         [](StoredGeoset* g) {
             // Both lists are emptied together, so they still agree with each other, but three
             // vertices and three bones are left without a group.
             g->groupRuns.clear();
             g->groupTransforms.clear();
         }},
        {"group transforms that miss a bone",
         [](StoredGeoset* g) {
             // 1 + 1 accounts for two of the three bones.
             g->groupTransforms = {1, 1};
         }},
        {"U runs one over",
         [](StoredGeoset* g) {
             // 2 + 2 covers four entries where the geoset has three.
             g->uLengths = {2, 2};
         }},
        {"V runs one short", [](StoredGeoset* g) { g->vLengths = {2}; }},
        {"nine texture sets", [](StoredGeoset* g) { g->uvSets = 9; }},
        {"a material past 16 bits", [](StoredGeoset* g) { g->material = 0x10000; }},
        {"more vertices than arrays", [](StoredGeoset* g) { g->vertexCount = 4; }},
        {"a vertex count past 32-bit sizes", [](StoredGeoset* g) { g->vertexCount = 0x40000000; }},
    };
    StoredGeometryHeader header = WithFlags(0x8);
    std::vector<uint8_t> bloated;
    // The unchanged geoset has to pass first; otherwise the refusals below could come from the
    // fixture and not from the change.
    ASSERT_TRUE(Bloat(Chunk(header, CStoredBytes().U32(1).Raw(SmallGeoset().Bytes()).Bytes()), &bloated));
    for (const Case& c : kCases) {
        StoredGeoset geoset = SmallGeoset();
        c.change(&geoset);
        EXPECT_FALSE(Bloat(Chunk(header, CStoredBytes().U32(1).Raw(geoset.Bytes()).Bytes()), &bloated))
            << c.title;
    }
}

// A stored cloth record of one triangle, lockCount of its vertices locked.
std::vector<uint8_t> StoredCloth(uint16_t lockCount) {
    // The record is 31 bytes of leading fields, 4 bytes for each lock, 36 of positions and 6 of
    // indices: 77 bytes with one lock, 73 without.
    CStoredBytes cloth;
    cloth.U32(0).U32(0).U32(0).U8(0).U32(0).U8(0).U8(0).U8(0).U16(3).U32(3).U16(lockCount).U8(0).U16(0);
    for (uint32_t value = 0; value < lockCount; ++value)
        cloth.U32(0);
    cloth.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(-1).F32(0);
    cloth.U16(0).U16(1).U16(2);
    return cloth.Bytes();
}

TEST(MdlDecompGeoTest, ClothsExpandOrLeaveTheModelTheRest) {
    StoredGeometryHeader header = WithFlags(0x20 | 0x8);
    // blockBytes is passed apart from the cloth, so that a test can claim a block shorter than the
    // record inside it.
    auto chunk = [&](const std::vector<uint8_t>& cloth, uint32_t blockBytes) {
        return Chunk(
            header,
            CStoredBytes().U32(blockBytes).U32(1).Raw(cloth).U32(1).Raw(SmallGeoset().Bytes()).Bytes());
    };
    std::vector<uint8_t> bloated;
    const std::vector<uint8_t> hung = StoredCloth(1);
    ASSERT_TRUE(Bloat(chunk(hung, (uint32_t)hung.size()), &bloated));
    EXPECT_EQ(0x28u, Load32(bloated, 8));
    EXPECT_EQ(1u, Load32(bloated, 68));
    // The expanded cloth section starts with two words, the size of the bloated records at 84 and
    // their count at 88. The records begin at 92, and the size is the way to find the geoset
    // behind them.
    const uint32_t clothBytes = Load32(bloated, 84);
    EXPECT_EQ(1u, Load32(bloated, 88));
    EXPECT_GE(clothBytes, 46u);
    // The geoset follows the bloated cloth records.
    EXPECT_EQ(7u, Load16(bloated, 84 + 8 + clothBytes));

    // A cloth that hangs from nothing is left out, and with the last one the
    // section and its flag: the geoset stays.
    const std::vector<uint8_t> loose = StoredCloth(0);
    ASSERT_TRUE(Bloat(chunk(loose, (uint32_t)loose.size()), &bloated));
    // The word at offset 8 comes from the stored header but is corrected here from 0x28 to 0x8. If
    // bit 0x20 stayed set, a reader that goes by the flags would take the geoset at 84 for a cloth
    // section.
    EXPECT_EQ(0x8u, Load32(bloated, 8));
    EXPECT_EQ(7u, Load16(bloated, 84));

    // A record that runs past its block fails the geometry.
    EXPECT_FALSE(Bloat(chunk(hung, (uint32_t)hung.size() - 1), &bloated));
}

// Every section at once, then every cut of it.
TEST(MdlDecompGeoTest, EveryCutFails) {
    // The seven arguments of 1 give one of each material part, with blit bytes. Flag 0x20 is not
    // in the set below, so this chunk holds no cloth block.
    StoredGeometryHeader header = WithMaterials(1, 1, 1, 1, 1, 1, 1);
    header.flags = 0x2 | 0x40 | 0x80 | 0x8 | 0x10 | 0x400 | 0x200 | 0x100 | 0x4;
    CStoredBytes sections;
    // The sections are written in the order in which they are read, which is not the order of the
    // flag bits: 0x2, 0x40, layered and binary materials, 0x80, 0x8, 0x10, 0x400, 0x200, 0x100,
    // 0x4. Swapping two of them would make one section's bytes be read as another's counts.
    sections.U32(1).Pattern(28);
    sections.U32(1).Pattern(8).U32(1).U32(1).U32(1).U32(1).Pattern(7 + 3 * 8);
    sections.Pattern(8 + 10).Pattern(9 + 4 + 8).U8('k').U8(0).Pattern(8);
    sections.U32(1).U32(1).U32(1).Pattern(48 + 24 + 16);
    // With two geosets a cut can also fall between a complete one and the next.
    sections.U32(2).Raw(SmallGeoset().Bytes()).Raw(SmallGeoset().Bytes());
    sections.U32(1).U32(3).U32(3).Pattern(6 + 36);
    sections.U32(1).U32(0).U32(3).U32(3).Pattern(6 + 36);
    sections.U32(1).U32(1).Pattern(16 + 84);
    sections.U32(1).U32(2).Pattern(16);
    sections.U32(8).U32(1).U32(1).U32(0).Pattern(8);
    const std::vector<uint8_t> stored = Chunk(header, sections.Bytes());
    std::vector<uint8_t> bloated;
    ASSERT_TRUE(Bloat(stored, &bloated));
    // The cuts start at 5 because a chunk of four bytes or fewer succeeds with nothing to expand,
    // and they stop one byte short of the full chunk, which has just been shown to pass.
    for (size_t bytes = 5; bytes < stored.size(); ++bytes) {
        const std::vector<uint8_t> cut(stored.begin(), stored.begin() + (ptrdiff_t)bytes);
        ASSERT_FALSE(Bloat(cut, &bloated)) << bytes;
    }
}

// A stored geoset of a mesh: normals up, one set of texture coordinates
// from the mesh (integer parts in runs as they change), one group.
StoredGeoset MeshGeoset(const TestMesh& mesh) {
    StoredGeoset geoset;
    geoset.indices = mesh.m_indices;
    geoset.uvSets = 1;
    for (uint32_t vertex = 0; vertex < mesh.VertexCount(); ++vertex) {
        const float* v = mesh.Position(vertex);
        geoset.positions.insert(geoset.positions.end(), v, v + 3);
        geoset.normals.push_back({0x7FFF, 0x3FFF});
        const float u = mesh.m_hasUv ? v[3] : 0.0f;
        const float t = mesh.m_hasUv ? v[4] : 0.0f;
        // Taking the floor away leaves a fraction that is not negative, even for a negative
        // coordinate: -0.25 becomes part -1 and fraction 49151, which decodes to about -0.25
        // again.
        geoset.fractions.push_back({(uint16_t)std::lround((u - std::floor(u)) * 65535.0f),
                                    (uint16_t)std::lround((t - std::floor(t)) * 65535.0f)});
        for (int k = 0; k < 2; ++k) {
            const int16_t part = (int16_t)std::floor(k ? t : u);
            auto& lengths = k ? geoset.vLengths : geoset.uLengths;
            auto& parts = k ? geoset.vParts : geoset.uParts;
            // A run ends when the integer part changes or its 16-bit length is full. Parts 0, 0, 1
            // become lengths 2, 1 with parts 0, 1. The test for empty has to come first, since
            // back() must not be called on an empty vector.
            if (parts.empty() || parts.back() != part || lengths.back() == 0xFFFF) {
                // A new run starts at 0 because the increment after this block counts the current
                // vertex as well.
                lengths.push_back(0);
                parts.push_back(part);
            }
            ++lengths.back();
        }
    }
    // The whole mesh is one run with a 16-bit length, so a mesh passed here may have at most
    // 65,535 vertices.
    geoset.groupRuns = {(uint16_t)mesh.VertexCount()};
    geoset.groupTransforms = {1};
    geoset.bones = {0};
    return geoset;
}

// The level counts of the one geoset of a bloated geometry, and whether the
// chunk holds a list for each.
struct Levels {
    // These are counts of indices, not of triangles. A level whose stored is false uses the list
    // of the level before it.
    uint32_t count[3];
    bool stored[3];
};

// Expands the geoset with the two error limits in the header and reads the level counts back from
// its record. It suits geosets with one group and one bone, as MeshGeoset makes them, because the
// size check allows exactly 4 + 4 bytes for the two.
Levels BloatLevels(const StoredGeoset& geoset, float level1Error, float level2Error,
                   std::vector<uint8_t>* bloated = nullptr) {
    StoredGeometryHeader header = WithFlags(0x8);
    header.level1Error = level1Error;
    header.level2Error = level2Error;
    std::vector<uint8_t> out;
    EXPECT_TRUE(Bloat(Chunk(header, CStoredBytes().U32(1).Raw(geoset.Bytes()).Bytes()), &out));
    Levels levels = {};
    // The EXPECT_TRUE above does not end the function, and a fatal ASSERT cannot be used where a
    // value is returned. This guard keeps the loads below inside the bytes when the expansion
    // failed.
    if (out.size() < 84 + 36)
        return levels;
    for (int level = 0; level < 3; ++level)
        levels.count[level] = Load32(out, 84 + 4 + 4 * level);
    levels.stored[0] = true;
    // Each level is compared with the one before it, not with level 0: counts of 600, 200, 200
    // mean two lists, the second shared by levels 1 and 2.
    levels.stored[1] = levels.count[1] != levels.count[0];
    levels.stored[2] = levels.count[2] != levels.count[1];
    // The chunk's size shows which lists it holds.
    const uint32_t vertices = Load32(out, 84 + 16);
    const uint32_t stride = GrFvfGetStride(ModelFvfFromFile(Load32(out, 84 + 20)));
    size_t lists = 0;
    for (int level = 0; level < 3; ++level)
        lists += levels.stored[level] ? levels.count[level] * 2 : 0;
    // A list that is written although its count repeats, or left out although it differs, shows up
    // here as a wrong size.
    EXPECT_EQ(84 + 36 + lists + (size_t)vertices * stride + 4 + 4 + geoset.seams.size() * 12, out.size());
    if (bloated)
        *bloated = out;
    return levels;
}

TEST(MdlDecompGeoTest, CoarserLevelsComeFromTheReduction) {
    // A flat grid reduces to almost nothing at any error.
    const StoredGeoset grid = MeshGeoset(TestMeshGrid(12, 12, 1.0f));
    const uint32_t full = (uint32_t)grid.indices.size();
    Levels levels = BloatLevels(grid, 0.5f, 0.0f);
    EXPECT_EQ(full, levels.count[0]);
    // This is count < 0.9 * full in whole numbers: of 600 indices, 539 pass and 540 do not.
    EXPECT_LT(levels.count[1] * 10, full * 9);
    EXPECT_GT(levels.count[1], 0u);
    // An error of 0 for level 2 does not bring back the full list; the level takes over level 1's
    // reduced one.
    EXPECT_EQ(levels.count[1], levels.count[2]);

    // Level 2 reduces from level 0 too, and is stored when its count
    // differs from level 1's.
    levels = BloatLevels(grid, 0.0f, 0.5f);
    EXPECT_EQ(full, levels.count[1]);
    EXPECT_LT(levels.count[2] * 10, full * 9);

    // The flags keep the full list for their level.
    StoredGeoset kept = grid;
    kept.flags = 0x2 | 0x4;
    levels = BloatLevels(kept, 0.5f, 0.5f);
    EXPECT_EQ(full, levels.count[1]);
    EXPECT_EQ(full, levels.count[2]);

    // An error that is not positive asks for nothing.
    levels = BloatLevels(grid, -1.0f, std::nanf(""));
    // NaN compares false with everything, so the limit has to be accepted by asking whether it is
    // above 0; rejecting values of 0 or less would let NaN through.
    EXPECT_EQ(full, levels.count[1]);
    EXPECT_EQ(full, levels.count[2]);

    // Positions that are no numbers are not reduced.
    StoredGeoset broken = grid;
    // Element 4 is the y of the second vertex: a single bad coordinate is enough to keep both
    // levels at the full list.
    broken.positions[4] = std::nanf("");
    levels = BloatLevels(broken, 0.5f, 0.5f);
    EXPECT_EQ(full, levels.count[1]);
    EXPECT_EQ(full, levels.count[2]);

    // Seam vertices stay: a grid whose every vertex is a seam vertex keeps
    // every triangle, so the reduction gains nothing and stores nothing.
    StoredGeoset seamed = grid;
    for (uint32_t vertex = 0; vertex < grid.VertexCount(); ++vertex)
        seamed.seams.push_back({vertex, vertex, 0});
    levels = BloatLevels(seamed, 0.5f, 0.5f);
    EXPECT_EQ(full, levels.count[1]);
    EXPECT_EQ(full, levels.count[2]);

    // A rough surface loses less than a tenth of its triangles to a small
    // error: the level keeps the full list.
    const StoredGeoset rough = MeshGeoset(TestMeshHeightField(10, 10, 7));
    // The error is positive, so a reduction is asked for; it is the small gain that keeps the full
    // list.
    levels = BloatLevels(rough, 1e-6f, 0.0f);
    EXPECT_EQ((uint32_t)rough.indices.size(), levels.count[1]);
}

TEST(MdlDecompGeoTest, AReducedLevelTooLargeForTheLoaderKeepsTheFullList) {
    // A large field, big enough that its reduction falls below 0.9 of the
    // full list but stays at 65,535 indices or more, more than a level may
    // hold.
    TestMesh mesh = TestMeshHeightField(130, 100, 3);
    const TestMesh flat = TestMeshGrid(90, 90, 0.25f);
    // Taken before the grid's vertices are added, because the grid's indices are moved up by this
    // number. The sums have to fit in 16 bits, so the two meshes together must not grow past that
    // range.
    const uint16_t base = (uint16_t)mesh.VertexCount();
    for (uint32_t vertex = 0; vertex < flat.VertexCount(); ++vertex) {
        const float* v = flat.Position(vertex);
        // A vertex is five floats, the position and two texture coordinates. The flat grid brings
        // triangles that reduce easily, and the height field brings ones that do not.
        mesh.m_vertices.insert(mesh.m_vertices.end(), {v[0] + 200.0f, v[1], v[2], v[3], v[4]});
    }
    for (uint16_t index : flat.m_indices)
        mesh.m_indices.push_back((uint16_t)(base + index));
    const StoredGeoset geoset = MeshGeoset(mesh);
    const uint32_t full = (uint32_t)geoset.indices.size();
    const float error = 0.03f;
    std::vector<uint8_t> bloated;
    const Levels levels = BloatLevels(geoset, error, 0.0f, &bloated);
    EXPECT_EQ(full, levels.count[1]);

    // The fixture does what it claims: the same reduction gives a list
    // shorter than 0.9 of the full one, yet no shorter than 65,535.
    const uint32_t grFormat = ModelFvfFromFile(Load32(bloated, 84 + 20));
    const uint32_t stride = GrFvfGetStride(grFormat);
    // Levels 1 and 2 kept the full list, so a single list lies between the record and the
    // vertices; with a second one this offset would be wrong. The pointer leads into bloated,
    // which must not change while it is in use.
    const uint8_t* vertices = bloated.data() + 84 + 36 + (size_t)full * 2;
    MeshReduceAdjacency adjacency;
    // The adjacency has to be built first, and from the same stride, vertices and indices that the
    // reduction receives.
    MeshReduceBuildAdjacency(stride, geoset.VertexCount(), vertices, full, geoset.indices.data(), 0.1f,
                             &adjacency);
    TArray<uint16_t> reduced;
    MeshReduceToError(grFormat, geoset.VertexCount(), vertices, full, geoset.indices.data(), 0, nullptr,
                      adjacency, error, 100.0f, 100.0f, &reduced);
    // Both bounds are needed. At nine tenths or more the small gain alone would explain the kept
    // list, and below 65,535 the size would not. The products are 64-bit so that they cannot wrap.
    EXPECT_LT((uint64_t)reduced.Count() * 10, (uint64_t)full * 9);
    EXPECT_GE(reduced.Count(), 65535u);
}

} // namespace
