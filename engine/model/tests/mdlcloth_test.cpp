// Cloth expansion on hand-made stored records: the constraints of a square,
// a cloth wholly locked, a reordered grid whose transition and maps are read
// back from the bloated bytes, a transition that hangs from nothing, the
// validation on its own, and the records the expansion refuses or leaves out.

#include <gtest/gtest.h>

#include "engine/model/mdlcloth.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlgeometry.h"

#include "base/rtl/core/bytes.h"
#include "tests/support/testbytes.h"
#include "tests/support/testlog.h"
#include "tests/support/testmesh.h"
#include "tests/support/testmodel.h"
#include "tools/modelgen/storedrecord.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Writes cloth records byte by byte in their stored little-endian layout, runs them through
// MdlBloatCloth and reads the expanded bytes back into plain vectors that the tests compare.
// StoredCloth::Bytes is the writing side and ReadBloated the reading side; each spells out its
// field order, so a change of either layout has to be made here too. Most tests take Square or
// Grid, alter a few fields and go through BloatOne, while the validation and the constraint
// builder are also called directly. Where a log line is expected, a CTestLogCapture is opened
// ahead of the call that logs it.
void Put16(std::vector<uint8_t>* bytes, uint32_t value) {
    TestAppendLe16(bytes, (uint16_t)value);
}
void Put32(std::vector<uint8_t>* bytes, uint32_t value) {
    TestAppendLe32(bytes, value);
}
// The bit pattern goes out unchanged, so a float that the expansion only copies can be compared
// for exact equality afterwards.
void PutF32(std::vector<uint8_t>* bytes, float value) {
    TestAppendLe32(bytes, std::bit_cast<uint32_t>(value));
}

// A stored cloth: positions (and texSets x 2 coordinates a vertex), its
// triangles and the values the expansion copies.
struct StoredCloth {
    std::vector<uint32_t> a = {0xA1};
    std::vector<uint32_t> b = {0xB1, 0xB2};
    uint8_t flags = 0;
    uint8_t rigidness = 9;
    uint8_t bend = 0;
    uint8_t texSets = 1;
    std::vector<float> positions; // 3 per vertex
    std::vector<uint16_t> indices;
    // The locked vertices are the first lockCount ones. The stored record holds this count in 16
    // bits, the expanded one in 32.
    uint32_t lockCount = 1;
    std::vector<uint32_t> values; // per vertex with flag 0x40, else per locked vertex
    uint32_t capsules = 0;
    // A vertex index and a weight byte. 255 becomes a weight of 1, and a free vertex without an
    // entry gets 0 once the cloth has any soft locks.
    std::vector<std::pair<uint16_t, uint8_t>> softLocks;

    // Derived from the positions, so a test that adds or drops vertices has no second count to
    // keep in step.
    uint32_t VertexCount() const { return (uint32_t)(positions.size() / 3); }

    // With flag 0x40 every vertex's value is its stored index, so that a
    // reordered value shows which vertex it came with.
    StoredCloth& ValuesPerVertex() {
        // Call this after the positions are filled in, because the number of values is taken from
        // them here. It replaces any values given for the locked vertices.
        flags |= MDL_CLOTH_FLAG_ALL_VALUES;
        values.clear();
        for (uint32_t vertex = 0; vertex < VertexCount(); ++vertex)
            values.push_back(vertex);
        return *this;
    }

    // The record has no padding, and its length follows from the counts in its head. Square()
    // gives 31 bytes of head, 12 of leading words, 4 for one value, 80 for four vertices of five
    // floats and 12 for six indices: 139 in all.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes;
        Put32(&bytes, (uint32_t)a.size());
        Put32(&bytes, (uint32_t)b.size());
        Put32(&bytes, 0x11111111);
        bytes.push_back(flags);
        Put32(&bytes, 0x22222222);
        bytes.push_back(rigidness);
        bytes.push_back(bend);
        bytes.push_back(texSets);
        Put16(&bytes, VertexCount());
        Put32(&bytes, (uint32_t)indices.size());
        Put16(&bytes, lockCount);
        bytes.push_back((uint8_t)capsules);
        Put16(&bytes, (uint32_t)softLocks.size());
        // The fields above add up to 31 bytes. A field added or resized on one side only shows
        // here, before it shifts everything that follows.
        EXPECT_EQ(MDL_CLOTH_STORED_HEAD_BYTES, bytes.size());
        for (uint32_t word : a)
            Put32(&bytes, word);
        for (uint32_t word : b)
            Put32(&bytes, word);
        const size_t valueCount = (flags & MDL_CLOTH_FLAG_ALL_VALUES) ? VertexCount() : lockCount;
        // Missing values are filled in, so a test can raise lockCount past the values it gave and
        // still get a record of the right length. The expansion then has only the lock count to
        // object to.
        for (size_t value = 0; value < valueCount; ++value)
            Put32(&bytes, value < values.size() ? values[value] : 0xEEEEEEEE);
        for (uint32_t vertex = 0; vertex < VertexCount(); ++vertex) {
            for (uint32_t axis = 0; axis < 3; ++axis)
                PutF32(&bytes, positions[vertex * 3 + axis]);
            // Texture coordinates that name their vertex.
            for (uint32_t set = 0; set < texSets; ++set) {
                PutF32(&bytes, (float)vertex);
                PutF32(&bytes, (float)set);
            }
        }
        for (uint16_t index : indices)
            Put16(&bytes, index);
        // Each capsule is 36 equal bytes that name it: 0xC0 for the first, 0xC1 for the second. A
        // shifted or swapped copy shows at once.
        for (uint32_t capsule = 0; capsule < capsules; ++capsule)
            bytes.insert(bytes.end(), 36, (uint8_t)(0xC0 + capsule));
        // Three bytes an entry, the index in 16 bits and the weight in 8, with no alignment.
        for (const auto& [vertex, weight] : softLocks) {
            Put16(&bytes, vertex);
            bytes.push_back(weight);
        }
        return bytes;
    }
};

// A unit square: two triangles, corner 0 locked.
StoredCloth Square() {
    // The triangles share the edge from 0 to 2. Corners 1 and 3 lie across it from each other, and
    // that is the pair a bend constraint joins.
    StoredCloth cloth;
    cloth.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    cloth.indices = {0, 1, 2, 0, 2, 3};
    cloth.values = {0x5A};
    return cloth;
}

// A grid of columns x rows quads in the plane z = 0, its first lockCount
// vertices (along the first row) locked, lying at offset along x.
StoredCloth Grid(uint32_t columns, uint32_t rows, uint32_t lockCount, float offset = 0.0f) {
    // An 8 by 8 grid has 81 vertices and 128 triangles, so 384 indices. The offset lets a test put
    // a second grid beside the first without the two touching.
    const TestMesh mesh = TestMeshGrid(columns, rows, 1.0f);
    StoredCloth cloth;
    for (uint32_t vertex = 0; vertex < mesh.VertexCount(); ++vertex) {
        const float* p = mesh.Position(vertex);
        cloth.positions.insert(cloth.positions.end(), {p[0] + offset, p[1], p[2]});
    }
    cloth.indices = mesh.m_indices;
    cloth.lockCount = lockCount;
    // One value for each locked vertex, as the record needs while flag 0x40 is clear. With a
    // lockCount of 0 the result serves as a loose part to append to another cloth.
    cloth.values.assign(lockCount, 0x77);
    return cloth;
}

// A bloated cloth record read back.
struct BloatedCloth {
    std::vector<uint32_t> a, b;
    uint32_t value8 = 0, value13 = 0;
    uint8_t flags = 0, rigidness = 0, bend = 0, texSets = 0;
    uint32_t vertexCount = 0, indexCount = 0, lockCount = 0, capsuleCount = 0;
    uint32_t softLockCount = 0, constraintCount = 0, transConstraintCount = 0, transVertexCount = 0,
             transIndexCount = 0;
    std::vector<uint32_t> values;
    // One inner vector for each vertex: x, y, z, then two floats for each texture set.
    std::vector<std::vector<float>> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> capsules;
    std::vector<float> softWeights;
    // The pair at an index has its rest length at the same index of lengths, or of transLengths
    // for the transition.
    std::vector<std::pair<uint32_t, uint32_t>> constraints, transConstraints;
    std::vector<float> lengths, transLengths;
    std::vector<uint16_t> transIndices;
    // Three weights, and in triangles three transition vertices, for each vertex the transition
    // leaves out, in vertex order.
    std::vector<float> weights;
    std::vector<uint16_t> triangles;
    size_t bytes = 0;
};

// Reads count records that stand back to back. A record carries no length of its own, so one
// misread count throws off all that comes after it, and the checks at the end catch that.
std::vector<BloatedCloth> ReadBloated(const TArray<uint8_t>& block, uint32_t count) {
    std::vector<BloatedCloth> cloths;
    CByteReader reader(block.Data(), block.Count());
    for (uint32_t index = 0; index < count; ++index) {
        const size_t start = reader.Offset();
        BloatedCloth c;
        // The declarators are evaluated from left to right, so the first word read goes to the
        // first name.
        const uint32_t a = reader.ReadLe32(), b = reader.ReadLe32();
        c.value8 = reader.ReadLe32();
        c.flags = reader.ReadU8();
        c.value13 = reader.ReadLe32();
        c.rigidness = reader.ReadU8();
        c.bend = reader.ReadU8();
        c.texSets = reader.ReadU8();
        c.vertexCount = reader.ReadLe16();
        c.indexCount = reader.ReadLe32();
        // This count and the capsule count are 32 bits wide here but 16 and 8 in the stored head,
        // so the two heads cannot share a reader.
        c.lockCount = reader.ReadLe32();
        c.capsuleCount = reader.ReadLe32();
        c.softLockCount = reader.ReadLe16();
        c.constraintCount = reader.ReadLe16();
        c.transConstraintCount = reader.ReadLe16();
        c.transVertexCount = reader.ReadLe16();
        c.transIndexCount = reader.ReadLe32();
        for (uint32_t i = 0; i < a; ++i)
            c.a.push_back(reader.ReadLe32());
        for (uint32_t i = 0; i < b; ++i)
            c.b.push_back(reader.ReadLe32());
        // The same rule as in StoredCloth::Bytes: the flag decides between a value for every
        // vertex and one for each locked vertex.
        const uint32_t valueCount = (c.flags & MDL_CLOTH_FLAG_ALL_VALUES) ? c.vertexCount : c.lockCount;
        for (uint32_t i = 0; i < valueCount; ++i)
            c.values.push_back(reader.ReadLe32());
        for (uint32_t i = 0; i < c.vertexCount; ++i) {
            std::vector<float> vertex;
            for (uint32_t f = 0; f < 3 + 2u * c.texSets; ++f)
                vertex.push_back(reader.ReadLeF32());
            c.vertices.push_back(vertex);
        }
        for (uint32_t i = 0; i < c.indexCount; ++i)
            c.indices.push_back(reader.ReadLe16());
        for (uint32_t i = 0; i < c.capsuleCount * 36; ++i)
            c.capsules.push_back(reader.ReadU8());
        for (uint32_t i = 0; i < c.softLockCount; ++i)
            c.softWeights.push_back(reader.ReadLeF32());
        // Each list is written as all its pairs followed by all its lengths, first for the full
        // mesh and then for the transition. The tuples hold pointers, so the pushes below land in
        // c although the bindings are copies.
        for (auto [n, pairs, lengths] :
             {std::tuple{c.constraintCount, &c.constraints, &c.lengths},
              std::tuple{c.transConstraintCount, &c.transConstraints, &c.transLengths}}) {
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t v0 = reader.ReadLe16();
                pairs->push_back({v0, reader.ReadLe16()});
            }
            for (uint32_t i = 0; i < n; ++i)
                lengths->push_back(reader.ReadLeF32());
        }
        for (uint32_t i = 0; i < c.transIndexCount; ++i)
            c.transIndices.push_back(reader.ReadLe16());
        if (!(c.flags & MDL_CLOTH_FLAG_NO_TRANSITION)) {
            // The transition's vertices stand first, and the rest each follow one of its
            // triangles. With 81 vertices and 30 in the transition, 51 are mapped, which makes 153
            // weights and then 153 indices.
            const uint32_t mapped = c.vertexCount - c.transVertexCount;
            for (uint32_t i = 0; i < mapped * 3; ++i)
                c.weights.push_back(reader.ReadLeF32());
            for (uint32_t i = 0; i < mapped * 3; ++i)
                c.triangles.push_back(reader.ReadLe16());
        }
        // The reads above go unchecked one by one; the reader is asked once for each record
        // whether any of them failed.
        EXPECT_FALSE(reader.Failed()) << "cloth " << index;
        c.bytes = reader.Offset() - start;
        cloths.push_back(c);
    }
    // Bytes left over mean that the expansion wrote more than its counts announce.
    EXPECT_TRUE(reader.AtEnd());
    return cloths;
}

// Expands the records as one block; the block head must come back with the
// bytes appended and the count kept.
bool Bloat(const std::vector<const StoredCloth*>& cloths, TArray<uint8_t>* out, MdlClothBlockHead* head) {
    // The records are joined without a gap. The cloths come as pointers, so a test can name the
    // same one twice in a block.
    std::vector<uint8_t> block;
    for (const StoredCloth* cloth : cloths) {
        const std::vector<uint8_t> bytes = cloth->Bytes();
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    *head = {(uint32_t)block.size(), (uint32_t)cloths.size()};
    return MdlBloatCloth(head, block.data(), out);
}

// The checks are EXPECT and not ASSERT because a fatal gtest assertion needs a function that
// returns void. If nothing could be read, the caller gets an empty record and fails on its own
// comparisons instead of on an index into an empty vector.
BloatedCloth BloatOne(const StoredCloth& cloth) {
    TArray<uint8_t> out;
    MdlClothBlockHead head;
    EXPECT_TRUE(Bloat({&cloth}, &out, &head));
    EXPECT_EQ(1u, head.count);
    EXPECT_EQ(out.Count(), head.bytes);
    std::vector<BloatedCloth> read = ReadBloated(out, head.count);
    return read.empty() ? BloatedCloth() : read[0];
}

TEST(MdlClothTest, AllLockedHasNoTransitionAndNoConstraints) {
    StoredCloth cloth = Square();
    cloth.lockCount = 4;
    cloth.values = {1, 2, 3, 4};
    cloth.capsules = 2;
    cloth.flags = 0x81;
    const BloatedCloth bloated = BloatOne(cloth);
    // The expansion adds bit 0x02 and keeps the stored bits 0x81.
    EXPECT_EQ(0x83, bloated.flags);
    // A constraint between two locked vertices would have nothing to move, so a cloth with all
    // four corners locked has none.
    EXPECT_EQ(0u, bloated.constraintCount);
    EXPECT_EQ(0u, bloated.transConstraintCount);
    EXPECT_EQ(0u, bloated.transVertexCount);
    EXPECT_EQ(0u, bloated.transIndexCount);
    // Everything else as it was stored.
    EXPECT_EQ(std::vector<uint32_t>({0xA1}), bloated.a);
    EXPECT_EQ(std::vector<uint32_t>({0xB1, 0xB2}), bloated.b);
    EXPECT_EQ(0x11111111u, bloated.value8);
    EXPECT_EQ(0x22222222u, bloated.value13);
    EXPECT_EQ(9, bloated.rigidness);
    EXPECT_EQ(1, bloated.texSets);
    EXPECT_EQ(4u, bloated.lockCount);
    EXPECT_EQ(std::vector<uint32_t>({1, 2, 3, 4}), bloated.values);
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 0, 2, 3}), bloated.indices);
    EXPECT_EQ(std::vector<float>({1, 1, 0, 2, 0}), bloated.vertices[2]);
    // Two capsules of 36 bytes; the last byte belongs to the second one, hence 0xC0 + 1.
    ASSERT_EQ(72u, bloated.capsules.size());
    EXPECT_EQ(0xC1, bloated.capsules[71]);
    EXPECT_EQ(0u, bloated.softLockCount);
}

TEST(MdlClothTest, SquareWithOneLockedCorner) {
    const float diagonal = std::sqrt(2.0f);
    struct Case {
        uint8_t bend;
        std::vector<std::pair<uint32_t, uint32_t>> constraints;
        std::vector<float> lengths;
    };
    // Pairs come in triangle order with the smaller index first. Triangle 0 1 2 gives (0,1), (1,2)
    // and (0,2); triangle 0 2 3 adds (2,3) and (0,3), since (0,2) is there already. Bend
    // constraints follow after the edges, here (1,3) across the shared diagonal.
    const Case kCases[] = {
        {0, {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {0, 3}}, {1, 1, diagonal, 1, 1}},
        {1, {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {0, 3}, {1, 3}}, {1, 1, diagonal, 1, 1, diagonal}},
    };
    for (const Case& c : kCases) {
        StoredCloth cloth = Square();
        cloth.bend = c.bend;
        const BloatedCloth bloated = BloatOne(cloth);
        EXPECT_EQ(c.bend, bloated.bend);
        EXPECT_EQ(c.constraints, bloated.constraints) << (int)c.bend;
        EXPECT_EQ(c.lengths, bloated.lengths) << (int)c.bend;
        // Two triangles are already as coarse as the mesh gets: the
        // transition is the square itself, hanging from its corner.
        EXPECT_EQ(0, bloated.flags & MDL_CLOTH_FLAG_NO_TRANSITION);
        EXPECT_EQ(4u, bloated.transVertexCount);
        EXPECT_EQ(6u, bloated.transIndexCount);
        EXPECT_EQ(c.constraints, bloated.transConstraints);
        // All four vertices belong to the transition, so none is left to be mapped onto it.
        EXPECT_TRUE(bloated.weights.empty());
        EXPECT_EQ(0u, bloated.softLockCount);
    }
}

// Every vertex's value is its stored index, and its texture coordinates
// name it too: the bloated record shows where each vertex went.
TEST(MdlClothTest, GridReorderedWithItsTransitionAndMaps) {
    StoredCloth cloth = Grid(8, 8, 3);
    cloth.ValuesPerVertex();
    // One weight for a free vertex at full strength, one for a locked vertex (2 is below the
    // lockCount of 3) and one for the last of the 81 vertices.
    cloth.softLocks = {{40, 255}, {2, 100}, {80, 51}};
    const BloatedCloth bloated = BloatOne(cloth);
    const uint32_t vertexCount = cloth.VertexCount();
    // Fatal, because the loops below index by this count.
    ASSERT_EQ(vertexCount, bloated.vertexCount);
    ASSERT_EQ(0, bloated.flags & MDL_CLOTH_FLAG_NO_TRANSITION);

    // A permutation that keeps the locked vertices in their places and each
    // vertex's value and coordinates with it.
    std::vector<uint32_t> placeOf(vertexCount, UINT32_MAX);
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        const uint32_t stored = bloated.values[vertex];
        ASSERT_LT(stored, vertexCount);
        // UINT32_MAX marks a stored vertex not met yet. Since each of the 81 places names a stored
        // vertex below 81 and none twice, the order is a permutation, and placeOf is its inverse.
        EXPECT_EQ(UINT32_MAX, placeOf[stored]);
        placeOf[stored] = vertex;
        // Element 3 is the first texture coordinate, which Bytes set to the stored index.
        EXPECT_EQ((float)stored, bloated.vertices[vertex][3]);
        EXPECT_EQ(cloth.positions[stored * 3], bloated.vertices[vertex][0]);
        EXPECT_EQ(cloth.positions[stored * 3 + 1], bloated.vertices[vertex][1]);
        if (vertex < cloth.lockCount) {
            EXPECT_EQ(vertex, stored);
        }
    }
    // The triangles in their order, renumbered.
    ASSERT_EQ(cloth.indices.size(), bloated.indices.size());
    for (size_t index = 0; index < cloth.indices.size(); ++index)
        EXPECT_EQ(placeOf[cloth.indices[index]], bloated.indices[index]);

    // About half the triangles, over the first vertices, and every one of
    // those used.
    EXPECT_LT(bloated.transIndexCount, cloth.indices.size() * 3 / 4);
    // With the bound above, the transition may keep from 96 up to 287 of the 384 indices. The
    // range leaves the simplification free in which edges it collapses.
    EXPECT_GE(bloated.transIndexCount, cloth.indices.size() / 4);
    // Collects which transition vertices the triangles use. One without a triangle would get no
    // constraint from an edge, and nothing would hold it.
    std::vector<bool> used(bloated.transVertexCount);
    for (uint16_t index : bloated.transIndices) {
        ASSERT_LT(index, bloated.transVertexCount);
        used[index] = true;
    }
    EXPECT_EQ(std::vector<bool>(bloated.transVertexCount, true), used);
    EXPECT_GT(bloated.transConstraintCount, 0u);

    // Every dropped vertex follows a triangle of the transition; on a flat
    // grid each lies inside one, where the weights give it back.
    const uint32_t mapped = vertexCount - bloated.transVertexCount;
    ASSERT_EQ(mapped * 3, bloated.weights.size());
    for (uint32_t m = 0; m < mapped; ++m) {
        // Mapped vertex m stands at transVertexCount + m, directly behind the transition's own
        // vertices.
        const std::vector<float>& p = bloated.vertices[bloated.transVertexCount + m];
        float q[3] = {};
        float sum = 0.0f;
        for (uint32_t corner = 0; corner < 3; ++corner) {
            const uint16_t vertex = bloated.triangles[m * 3 + corner];
            ASSERT_LT(vertex, bloated.transVertexCount);
            const float w = bloated.weights[m * 3 + corner];
            // Weights that are not negative and add up to 1 put the point inside its triangle or
            // on its edge.
            EXPECT_GE(w, 0.0f);
            sum += w;
            for (uint32_t axis = 0; axis < 3; ++axis)
                q[axis] += w * bloated.vertices[vertex][axis];
        }
        EXPECT_NEAR(1.0f, sum, 1e-5f);
        // The grid lies in the plane z = 0, so x and y are enough to compare.
        EXPECT_NEAR(p[0], q[0], 1e-4f) << m;
        EXPECT_NEAR(p[1], q[1], 1e-4f) << m;
    }

    // Soft-lock weights over the free vertices, at their new places; the
    // weight for a locked vertex has nothing to soften.
    ASSERT_EQ(vertexCount - cloth.lockCount, bloated.softWeights.size());
    EXPECT_EQ(1.0f, bloated.softWeights[placeOf[40] - cloth.lockCount]);
    EXPECT_EQ(51.0f / 255.0f, bloated.softWeights[placeOf[80] - cloth.lockCount]);
    float total = 0.0f;
    for (float weight : bloated.softWeights)
        total += weight;
    // The sum is exact because the other weights are zero. It would be larger if the 100 given for
    // locked vertex 2 had gone to some free vertex.
    EXPECT_EQ(1.0f + 51.0f / 255.0f, total);
}

TEST(MdlClothTest, TransitionHangingFromNothingIsDropped) {
    // Two grids apart: the second touches no locked vertex, so its part of
    // the coarse mesh would fall.
    StoredCloth cloth = Grid(4, 4, 2);
    // 100 along x keeps the second grid clear of the first, and a lockCount of 0 adds no values.
    // Appended behind the first grid, its vertices are all free, and its indices have to move up
    // by 25.
    const StoredCloth loose = Grid(4, 4, 0, 100.0f);
    const uint16_t base = (uint16_t)cloth.VertexCount();
    cloth.positions.insert(cloth.positions.end(), loose.positions.begin(), loose.positions.end());
    for (uint16_t index : loose.indices)
        cloth.indices.push_back((uint16_t)(base + index));
    CTestLogCapture log;
    const BloatedCloth bloated = BloatOne(cloth);
    EXPECT_EQ(MDL_CLOTH_FLAG_NO_TRANSITION, bloated.flags & MDL_CLOTH_FLAG_NO_TRANSITION);
    EXPECT_EQ(0u, bloated.transConstraintCount);
    EXPECT_EQ(0u, bloated.transIndexCount);
    EXPECT_EQ(0u, bloated.transVertexCount);
    EXPECT_TRUE(bloated.weights.empty());
    // The full mesh stays, with every constraint of its edges.
    EXPECT_EQ(cloth.indices.size(), bloated.indices.size());
    // A grid of 4 by 4 quads has 20 edges along each axis and 16 diagonals, 56 in all, and there
    // are two grids. One edge joins the locked vertices 0 and 1 and gets no constraint: 112 - 1 =
    // 111.
    EXPECT_EQ(2u * (4 * 5) + 4u * 4 + 2u * (4 * 5) + 4u * 4 - 1, bloated.constraintCount);
    const std::string text = log.Text();
    // One line for the cloth, although no edge of the second grid is connected: the check stops at
    // the first one it finds.
    EXPECT_EQ(1u, log.CountLines("is not connected to a locked vertex.")) << text;
    EXPECT_NE(std::string::npos, text.find("Cloth edge (")) << text;
}

// The geometry parse reads what the expansion writes: a chunk of one
// material and the cloth block, every record named by its material 0.
TEST(MdlClothTest, GeometryParseReadsTheBloatedCloths) {
    // The three records differ in the parts that vary in length: bend constraints with soft
    // weights, a value for every vertex with a capsule and two texture sets, and a wholly locked
    // cloth that has no transition or maps.
    StoredCloth square = Square();
    square.bend = 1;
    square.softLocks = {{3, 200}};
    StoredCloth grid = Grid(6, 5, 4);
    grid.ValuesPerVertex();
    grid.capsules = 1;
    grid.texSets = 2;
    StoredCloth locked = Square();
    locked.lockCount = 4;
    locked.values = {1, 2, 3, 4};
    std::vector<uint8_t> records;
    for (StoredCloth* cloth : {&square, &grid, &locked}) {
        const std::vector<uint8_t> bytes = cloth->Bytes();
        records.insert(records.end(), bytes.begin(), bytes.end());
        // The record just appended starts at records.size() - bytes.size(), and its word at byte 8
        // is the one Bytes fills with 0x11111111. It has to name a material that the chunk below
        // contains, and that chunk has only number 0.
        ByteStoreLe32(records.data() + records.size() - bytes.size() + 8, 0);
    }
    MdlClothBlockHead head = {(uint32_t)records.size(), 3};
    TArray<uint8_t> block;
    ASSERT_TRUE(MdlBloatCloth(&head, records.data(), &block));
    ASSERT_EQ(3u, head.count);

    std::vector<uint8_t> chunk(MDL_GEOMETRY_HEADER_BYTES);
    ByteStoreLe32(chunk.data(), MDL_GEOMETRY_VERSION);
    ByteStoreLe32(chunk.data() + 8, 0x20);
    chunk[24] = 1; // one layered material without stages
    const uint8_t material[] = {0, 0, 0, 0, 0, 0, 0, 0};
    chunk.insert(chunk.end(), material, material + sizeof(material));
    // The head goes in as the expansion left it, with the size of the bloated bytes. The size of
    // the stored records would make the parse stop in the wrong place.
    Put32(&chunk, head.bytes);
    Put32(&chunk, head.count);
    chunk.insert(chunk.end(), block.begin(), block.end());
    CModelGeometry geometry = {};
    ASSERT_EQ(0u, geometry.Parse(chunk.data(), chunk.data() + chunk.size()));
    EXPECT_EQ(3u, geometry.m_clothCount);
    geometry.Clear();
}

// The model writer computes the constraints of the cloths it describes on
// its own: both readings of the rule must give the same list, in the same
// order, with and without the bend constraints.
TEST(MdlClothTest, ConstraintsAgreeWithTheModelWriter) {
    TestMeshRandom random(7);
    // A row of this grid has six vertices, so the counts lock a single corner, part of the first
    // row, and the whole row with one vertex of the next. Each leaves out a different set of edges
    // between locked vertices.
    for (const uint32_t lockCount : {1u, 4u, 7u}) {
        for (const bool bend : {false, true}) {
            const StoredCloth grid = Grid(5, 4, lockCount);
            // A wavy sheet, so that no two lengths agree by accident.
            std::vector<ModelGenVec3> positions;
            std::vector<float> floats;
            for (uint32_t vertex = 0; vertex < grid.VertexCount(); ++vertex) {
                const ModelGenVec3 p = {grid.positions[vertex * 3], grid.positions[vertex * 3 + 1],
                                        random.Between(-0.5f, 0.5f)};
                positions.push_back(p);
                floats.insert(floats.end(), {p.x, p.y, p.z});
            }
            const std::vector<ModelGenConstraint> expected =
                ModelGenClothConstraints(positions, grid.indices, (uint16_t)lockCount, bend);
            TArray<MdlClothConstraint> constraints;
            // The positions are packed here, three floats a vertex, without the texture
            // coordinates that stand between them in a cloth record.
            ASSERT_TRUE(MdlBuildClothConstraints(floats.data(), 3, grid.VertexCount(),
                                                 (uint32_t)grid.indices.size(), grid.indices.data(), bend,
                                                 lockCount, 0, &constraints));
            ASSERT_EQ(expected.size(), constraints.Count()) << lockCount << " " << bend;
            for (uint32_t i = 0; i < constraints.Count(); ++i) {
                EXPECT_EQ(expected[i].v0, constraints[i].v0) << i;
                EXPECT_EQ(expected[i].v1, constraints[i].v1) << i;
                // The pairs must agree exactly, but the lengths are worked out by two separate
                // pieces of code and may differ in the last bits.
                EXPECT_NEAR(expected[i].rest, constraints[i].restLength, 1e-6f) << i;
            }
        }
    }
}

// The demo models' cloths in the stored form as the model writer writes
// it: each expands, keeps what it copies and gets the constraints the
// writer's description lists, renumbered by the new vertex order.
TEST(MdlClothTest, DemoClothsFromTheWritersStoredForm) {
    // Counted so that the test cannot pass by finding no cloth in any demo model.
    uint32_t cloths = 0;
    for (const TestModel& demo : TestModelDemos()) {
        for (const ModelGenCloth& cloth : demo.model.geometry.cloths) {
            ++cloths;
            ModelGenBytes stored;
            ModelGenStoredPutCloth(&stored, cloth);
            MdlClothBlockHead head = {(uint32_t)stored.size(), 1};
            TArray<uint8_t> out;
            ASSERT_TRUE(MdlBloatCloth(&head, stored.data(), &out)) << demo.name;
            const std::vector<BloatedCloth> read = ReadBloated(out, head.count);
            ASSERT_EQ(1u, read.size()) << demo.name;
            const BloatedCloth& bloated = read[0];
            EXPECT_EQ(cloth.positions.size(), bloated.vertexCount) << demo.name;
            EXPECT_EQ(cloth.indices.size(), bloated.indexCount) << demo.name;
            EXPECT_EQ(cloth.lockCount, bloated.lockCount) << demo.name;
            EXPECT_EQ(cloth.arrayA, bloated.a) << demo.name;
            EXPECT_EQ(cloth.arrayB, bloated.b) << demo.name;
            EXPECT_EQ(cloth.value8, bloated.value8) << demo.name;
            EXPECT_EQ(cloth.rigidness, bloated.rigidness) << demo.name;
            EXPECT_EQ(cloth.capsules.size(), bloated.capsuleCount) << demo.name;
            // Where each stored vertex went, found by its position.
            std::vector<uint32_t> placeOf(cloth.positions.size(), UINT32_MAX);
            for (uint32_t vertex = 0; vertex < bloated.vertexCount; ++vertex) {
                for (uint32_t stored = 0; stored < cloth.positions.size(); ++stored) {
                    const ModelGenVec3& p = cloth.positions[stored];
                    // A stored vertex that already has a place is passed over, so two stored
                    // vertices at the same position get a place each instead of both claiming one.
                    if (placeOf[stored] == UINT32_MAX && p.x == bloated.vertices[vertex][0] &&
                        p.y == bloated.vertices[vertex][1] && p.z == bloated.vertices[vertex][2]) {
                        placeOf[stored] = vertex;
                        break;
                    }
                }
            }
            const std::vector<ModelGenConstraint> expected =
                ModelGenClothConstraints(cloth.positions, cloth.indices, cloth.lockCount, cloth.bend != 0);
            ASSERT_EQ(expected.size(), bloated.constraints.size()) << demo.name;
            for (size_t i = 0; i < expected.size(); ++i) {
                const std::pair<uint32_t, uint32_t> pair = {placeOf[expected[i].v0], placeOf[expected[i].v1]};
                // The writer's pairs are in the stored numbering. A new order can turn a smaller
                // first index into the larger one, so both directions count, but the constraint
                // must still stand at the same position in the list.
                const std::pair<uint32_t, uint32_t> swapped = {pair.second, pair.first};
                EXPECT_TRUE(bloated.constraints[i] == pair || bloated.constraints[i] == swapped)
                    << demo.name << i;
                EXPECT_NEAR(expected[i].rest, bloated.lengths[i], 1e-5f) << demo.name;
            }
        }
    }
    EXPECT_GT(cloths, 0u);
}

TEST(MdlClothTest, ValidationWalksFromTheLockedVertices) {
    struct Case {
        const char* title;
        uint32_t vertexCount;
        std::vector<uint16_t> indices;
        uint32_t lockCount;
        bool valid;
        const char* line; // the one line logged, or null
    };
    // Reached vertices spread through the triangles that contain them. In the strip, 0 reaches 1
    // and 2, the second triangle adds 3 and the third adds 4. In the case that logs, nothing links
    // 0, 1, 2 to the rest, so the first edge left is (3, 4); locking four vertices makes 3 a start
    // of its own. A locked vertex in no triangle gives false without a line.
    const Case kCases[] = {
        {"one triangle from its locked corner", 3, {0, 1, 2}, 1, true, nullptr},
        {"a strip reached through shared vertices", 5, {0, 1, 2, 2, 1, 3, 3, 1, 4}, 1, true, nullptr},
        {"touching at a single vertex is enough", 5, {0, 1, 2, 2, 3, 4}, 1, true, nullptr},
        {"a strip apart from the locked triangle",
         7,
         {0, 1, 2, 3, 4, 5, 4, 6, 5},
         1,
         false,
         "Cloth edge (3, 4) is not connected to a locked vertex."},
        {"a locked vertex in no triangle", 4, {1, 2, 3}, 1, false, nullptr},
        {"a second locked vertex reaches the strip", 7, {0, 1, 2, 3, 4, 5, 4, 6, 5}, 4, true, nullptr},
    };
    for (const Case& c : kCases) {
        CTestLogCapture log;
        EXPECT_EQ(c.valid,
                  MdlClothValidate(c.vertexCount, (uint32_t)c.indices.size(), c.indices.data(), c.lockCount))
            << c.title;
        const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
        if (!c.line) {
            EXPECT_TRUE(lines.empty()) << c.title;
            continue;
        }
        ASSERT_EQ(1u, lines.size()) << c.title;
        // The expected severity of the line. The text is compared only up to the length given, so
        // what the message adds after that is left open.
        EXPECT_EQ(2, lines[0].first);
        EXPECT_EQ(std::string(c.line), lines[0].second.substr(0, std::strlen(c.line))) << c.title;
    }
    const uint16_t triangle[] = {0, 1, 2};
    // These two are preconditions that end in an assertion, not a false result. EXPECT_DEATH runs
    // the call in a child process and looks for the text in its error output. A caller has to sort
    // out a cloth with no locked vertex, or with a broken triangle, before it asks for validation.
    EXPECT_DEATH(MdlClothValidate(3, 3, triangle, 0), "lockCount");
    EXPECT_DEATH(MdlClothValidate(3, 2, triangle, 1), "indexCount % 3 == 0");
}

TEST(MdlClothTest, ClothWithoutLockedVertexLeftOutAndTheRestKept) {
    StoredCloth unlocked = Square();
    unlocked.lockCount = 0;
    unlocked.values.clear();
    const StoredCloth square = Square();
    CTestLogCapture log;
    TArray<uint8_t> out;
    out.Add(0x99); // what the geometry wrote before the block stays
    MdlClothBlockHead head;
    // An unlocked cloth on either side of the good one: the expansion has to step over a whole
    // record to find the next, and again to find the end of the block.
    ASSERT_TRUE(Bloat({&unlocked, &square, &unlocked}, &out, &head));
    EXPECT_EQ(1u, head.count);
    // The head counts only what this call appended, so the byte that was there before is taken
    // off.
    EXPECT_EQ(out.Count() - 1, head.bytes);
    EXPECT_EQ(0x99, out[0]);
    EXPECT_EQ(2u, log.CountLines("no vertex of it is locked"));

    TArray<uint8_t> none;
    // A block with all its cloths left out is still a success, with an empty result.
    ASSERT_TRUE(Bloat({&unlocked}, &none, &head));
    EXPECT_EQ(0u, head.count);
    EXPECT_EQ(0u, head.bytes);
}

TEST(MdlClothTest, CoincidentVerticesGiveNoConstraint) {
    StoredCloth cloth = Square();
    // Vertex 3 on top of vertex 2: the edge between them has no length.
    cloth.positions[9] = 1.0f;
    // With bend the square would have six constraints, the five edges and the pair across the
    // diagonal.
    cloth.bend = 1;
    CTestLogCapture log;
    const BloatedCloth bloated = BloatOne(cloth);
    for (const auto& [v0, v1] : bloated.constraints)
        EXPECT_FALSE((v0 == 2 && v1 == 3) || (v0 == 3 && v1 == 2));
    // Six less the one without length. Dropping it does not fail the cloth, since BloatOne expects
    // success.
    EXPECT_EQ(5u, bloated.constraintCount);
    EXPECT_GE(log.CountLines("Cloth 0: constraint (2, 3) of length 0 dropped"), 1u) << log.Text();
}

TEST(MdlClothTest, RecordsThatNoClothCanBeFailTheBlock) {
    struct Case {
        const char* title;
        // Two hooks, either of which may be null. This one changes the description before it is
        // written, so counts and data still agree; the other changes the finished bytes, for
        // damage that a consistent record cannot show.
        void (*cloth)(StoredCloth*);
        void (*bytes)(std::vector<uint8_t>*);
        const char* line;
    };
    // The values sit just past each limit: index 4 with four vertices, five locks of four, nine
    // sets where eight are allowed, 30 bytes of a 31-byte head. The count 0x7FFFFFFF stands for
    // words of 4 bytes, a size that does not fit in 32 bits, so the bounds check must not wrap to
    // a small number.
    const Case kCases[] = {
        {"cut short", nullptr, [](std::vector<uint8_t>* b) { b->pop_back(); }, "runs past its block"},
        {"a byte after the last cloth", nullptr, [](std::vector<uint8_t>* b) { b->push_back(0); },
         "1 bytes after its last cloth"},
        {"a head cut short", nullptr, [](std::vector<uint8_t>* b) { b->resize(30); }, "runs past its block"},
        {"counts past any block", nullptr,
         [](std::vector<uint8_t>* b) { ByteStoreLe32(b->data(), 0x7FFFFFFF); }, "runs past its block"},
        {"an index past the vertices", [](StoredCloth* c) { c->indices[4] = 4; }, nullptr,
         "an index is past its vertices"},
        {"two indices too few for a triangle", [](StoredCloth* c) { c->indices.resize(4); }, nullptr,
         "no whole triangles"},
        {"no triangles", [](StoredCloth* c) { c->indices.clear(); }, nullptr, "no whole triangles"},
        {"more locked vertices than vertices", [](StoredCloth* c) { c->lockCount = 5; }, nullptr,
         "locks more vertices"},
        {"nine texture sets", [](StoredCloth* c) { c->texSets = 9; }, nullptr,
         "more than 8 texture-coordinate sets"},
        {"a weight for a vertex it lacks",
         [](StoredCloth* c) {
             c->softLocks = {{4, 1}};
         },
         nullptr, "a vertex it lacks"},
    };
    for (const Case& c : kCases) {
        StoredCloth cloth = Square();
        if (c.cloth)
            c.cloth(&cloth);
        std::vector<uint8_t> bytes = cloth.Bytes();
        if (c.bytes)
            c.bytes(&bytes);
        CTestLogCapture log;
        TArray<uint8_t> out;
        out.Add(0x42);
        // The size is taken after the byte hook has run. A shortened record is therefore refused
        // for its contents and not because the head claims more than there is.
        MdlClothBlockHead head = {(uint32_t)bytes.size(), 1};
        EXPECT_FALSE(MdlBloatCloth(&head, bytes.data(), &out)) << c.title;
        // On failure nothing stays appended: the byte that was there before the call is still the
        // only one.
        EXPECT_EQ(1u, out.Count()) << c.title;
        EXPECT_EQ(1u, log.CountLines(c.line)) << c.title << ": " << log.Text();
    }
}

} // namespace
