// The bloated writer against the model file layouts written out as literal
// bytes: the client's readers are tested against the writer's files, so the
// writer itself answers to the layouts, not to a reader.

#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"

#include "tests/support/testbytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Slice(const Bytes& bytes, size_t offset, size_t count) {
    EXPECT_LE(offset + count, bytes.size());
    if (offset + count > bytes.size())
        return {};
    return Bytes(bytes.begin() + ptrdiff_t(offset), bytes.begin() + ptrdiff_t(offset + count));
}

uint32_t Word(const Bytes& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | bytes.at(offset + size_t(i));
    return value;
}

// Three vertices with a normal and one set of texture coordinates each.
ModelGenGeoset Triangle() {
    ModelGenGeoset geoset;
    geoset.hiddenAtCoarsest = true;
    geoset.indices = {0, 1, 2};
    geoset.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    geoset.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    geoset.uvSets = {{{0, 0}, {1, 0}, {0, 1}}};
    geoset.groups = {{3, {2}}};
    return geoset;
}

TEST(ModelGenBloatGeometry, WritesTheHeaderMaterialsAndAGeosetFieldByField) {
    ModelGenGeometry geometry;
    geometry.modelSignature = 0xAABBCCDD;
    geometry.visSignature = 0x01020304;
    geometry.mtlFormatLevel = 1;
    geometry.classFlags = 0x1000;
    geometry.lodError1 = 1.0f;
    geometry.lodError2 = 2.0f;
    ModelGenLayeredMtl mtl;
    mtl.blendFlags = 0x02;
    mtl.sortOrder = 3;
    mtl.animHash = 0x11223344;
    mtl.pixelShader = 1;
    mtl.stages.push_back({0x0101, -2, 0, 4, 0x81, 5});
    geometry.layeredMtls.push_back(mtl);
    geometry.geosets.push_back(Triangle());

    const Bytes expected = TestFromHex(
        // version 38, word 4, section flags (geosets), the two signatures, word 20
        "26000000 00000000 08000000 ddccbbaa 04030201 00000000"
        // layered 1, binary 0, constants 0; stages 1, binary stages 0, bindings 0
        "01 00 0000 01 00 0000"
        // format level 1 (blit bytes follow), class flags, thresholds 1.0 and 2.0
        "01000000 00100000 0000803f 00000040"
        // lights, streak systems, streaks, padding; the cloud block's bytes, clouds, emitters, values
        "00 00 00 00 00000000 00000000 00000000 00000000"
        // geosets 1, visibility 0; collision meshes, the section at 78, light tracks, lightning
        "01000000 00000000 0000 0000 0000 0000"
        // the material: blend, sort, animation hash, pixel shader, stage count
        "02 03 44332211 01 01"
        // its stage, column by column: flags, slot -2, transform hash, operation, texture, blit
        "0101 fe 00000000 04 81 05"
        // geoset head: material 0, hidden; level counts 3, 3, 3; 3 vertices; format 0x15;
        // one group, one transform, no seams
        "0000 0100 03000000 03000000 03000000 03000000 15000000 01000000 01000000 00000000"
        // level 0's indices alone: the equal levels take no bytes
        "0000 0100 0200"
        // vertices: position, normal, texture coordinates
        "00000000 00000000 00000000 00000000 00000000 0000803f 00000000 00000000"
        "0000803f 00000000 00000000 00000000 00000000 0000803f 0000803f 00000000"
        "00000000 0000803f 00000000 00000000 00000000 0000803f 00000000 0000803f"
        // the group uses one transform, bone 2
        "01000000 02000000");
    EXPECT_EQ(TestHex(ModelGenBloatGeometry(geometry)), TestHex(expected));
}

TEST(ModelGenBloatGeometry, AnEmptyGeometryIsTheHeaderAlone) {
    const Bytes bytes = ModelGenBloatGeometry({});
    ASSERT_EQ(bytes.size(), 84u);
    EXPECT_EQ(Word(bytes, 0), 38u);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()), Bytes(80, 0));
}

TEST(ModelGenBloatGeometry, WritesADetailLevelOnlyWhereItsCountDiffers) {
    ModelGenGeometry geometry;
    ModelGenGeoset geoset = Triangle();
    geoset.positions.push_back({1, 1, 0});
    geoset.normals.push_back({0, 0, 1});
    geoset.uvSets[0].push_back({1, 1});
    geoset.groups[0].vertexRun = 4;
    geoset.indices = {0, 1, 2, 2, 1, 3};
    geoset.indices1 = {0, 1, 3};
    geometry.geosets.push_back(geoset);
    const Bytes bytes = ModelGenBloatGeometry(geometry);
    const size_t head = 84;
    // Counts 6, 3, and level 2 the same as level 1.
    EXPECT_EQ(TestHex(Slice(bytes, head + 4, 12)), "060000000300000003000000");
    EXPECT_EQ(TestHex(Slice(bytes, head + 36, 18)), "000001000200020001000300000001000300");
    EXPECT_EQ(bytes.size(), head + 36 + 18 + 4 * 32 + 8);
}

// The vertex formats of rebuilt geosets: a group word only with more than one
// group or when forced, and the layout of the words.
TEST(ModelGenBloatGeometry, VertexFormatsAndGroupWords) {
    struct Case {
        bool forceGroups;
        uint32_t runs[2];
        uint32_t format;
        uint32_t stride;
        uint32_t groupWords[5]; // at offset 12 of each vertex, when present
    };
    static const Case cases[] = {
        {false, {5, 0}, 0x35, 40, {}},
        {true, {5, 0}, 0x37, 44, {0, 0, 0, 0, 0}},
        {false, {3, 2}, 0x37, 44, {0, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        ModelGenGeometry geometry;
        geometry.forceGroups = c.forceGroups;
        ModelGenGeoset geoset;
        for (int v = 0; v < 5; ++v) {
            geoset.positions.push_back({float(v), 0, 0});
            geoset.normals.push_back({0, 0, 1});
        }
        geoset.uvSets.assign(2, std::vector<ModelGenVec2>(5, ModelGenVec2{0.25f, 0.75f}));
        geoset.indices = {0, 1, 2};
        for (const uint32_t run : c.runs)
            if (run)
                geoset.groups.push_back({run, {0}});
        EXPECT_EQ(ModelGenGeosetFormat(geometry, geoset), c.format);
        EXPECT_EQ(ModelGenFormatStride(c.format), c.stride);
        const Bytes vertices = ModelGenGeosetVertices(geometry, geoset);
        ASSERT_EQ(vertices.size(), 5 * c.stride);
        for (uint32_t v = 0; v < 5; ++v) {
            const size_t vertex = v * c.stride;
            EXPECT_EQ(Word(vertices, vertex), ModelGenFloatWord(float(v)));
            if (c.stride == 44) {
                EXPECT_EQ(Word(vertices, vertex + 12), c.groupWords[v]) << "vertex " << v;
            }
            // The texture coordinates close the vertex: 0.25 then 0.75, twice.
            EXPECT_EQ(TestHex(Slice(vertices, vertex + c.stride - 16, 16)),
                      "0000803e0000403f0000803e0000403f");
        }
    }
}

TEST(ModelGenBloatGeometry, StridesOfTheFileFormatWord) {
    // Position 12, group 4, normal 12, diffuse 4, tangent 12, bitangent 12,
    // 8 per texture-coordinate set.
    EXPECT_EQ(ModelGenFormatStride(0x15), 32u);
    EXPECT_EQ(ModelGenFormatStride(0x3007), 52u);
    EXPECT_EQ(ModelGenFormatStride(0x0FFF), 12u + 4 + 12 + 4 + 64);
}

TEST(ModelGenBloatSkeleton, WritesTheHeaderABoneAndASequence) {
    ModelGenSkeleton skeleton;
    skeleton.bones.push_back({});
    ModelGenSequence sequence;
    sequence.id = 0x01020304;
    sequence.end = 100000;
    sequence.value = 7;
    sequence.fvalue = 0.5f;
    skeleton.sequences.push_back(sequence);
    const Bytes expected = TestFromHex(
        // version, word 4, flags (bones), signatures, extents 0, sequences 1, flags word
        "26000000 00000000 10000000 00000000 00000000 00000000 01000000 00000000"
        // cull distance, value, factor, bones 1, bone value, action points, visibility tracks
        "00000000 00000000 00000000 01000000 00000000 00000000 00000000"
        // events, event models, sounds, 12-byte records, texture animations, word 76
        "0000 0000 00000000 00000000 00000000 00000000"
        // kind A, 16-byte heads, kinds B and C, 5- and 20-byte entries
        "0000 0000 00 00 00 00"
        // the bone: pivot, flags; its key block without keys
        "00000000 00000000 00000000 00000000 0000 0000 0000"
        // the sequence: source, id, start, end, first and end event, u32 value, f32 value
        "00 04030201 00000000 a0860100 00 00 07000000 0000003f");
    EXPECT_EQ(TestHex(ModelGenBloatSkeleton(skeleton)), TestHex(expected));
}

TEST(ModelGenBloatSkeleton, RotationKeysBecomeQuaternionsOnOneSide) {
    // Angles near 0: near the identity.
    const ModelGenQuat identity = ModelGenEulerToQuat({32767, 32767, 32767});
    EXPECT_NEAR(identity.x, 0, 1e-4);
    EXPECT_NEAR(identity.y, 0, 1e-4);
    EXPECT_NEAR(identity.z, 0, 1e-4);
    EXPECT_NEAR(identity.w, 1, 1e-6);
    // A turn about x of just under half a circle comes out with w below 0.
    const ModelGenQuat half = ModelGenEulerToQuat({1, 32767, 32767});
    EXPECT_NEAR(std::fabs(half.x), 1, 1e-4);
    EXPECT_LT(half.w, 0);

    ModelGenBone bone;
    bone.rotations = {{0, {32767, 32767, 32767}}, {100, {1, 32767, 32767}}};
    std::vector<ModelGenQuat> keys = ModelGenBoneRotations(bone);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], identity);
    // Faced towards the key before it.
    EXPECT_EQ(keys[1], (ModelGenQuat{-half.x, -half.y, -half.z, -half.w}));
    // Alone, the first key is turned to a non-negative w.
    bone.rotations.erase(bone.rotations.begin());
    keys = ModelGenBoneRotations(bone);
    EXPECT_GT(keys[0].w, 0);
}

TEST(ModelGenBloatSkeleton, SoundsFindTheirSequenceAndSortByItThenByTime) {
    ModelGenSkeleton skeleton;
    for (const uint32_t id : {5, 5, 9}) {
        ModelGenSequence sequence;
        sequence.id = id;
        skeleton.sequences.push_back(sequence);
    }
    skeleton.sounds = {
        {20, 5, 1, 1, 1.0f, {1, 2, 3}},
        {3, 9, 0, 2, 2.0f, {}},
        {4, 5, 2, 3, 3.0f, {}}, // the third sequence 5 does not exist
        {77, MODELGEN_SOUND_ANY_SEQUENCE, 0, 4, 4.0f, {}},
        {0xFFFFFFF0, 5, 1, 5, 5.0f, {}}, // earlier than 20, as a signed time
        {8, 7, 0, 6, 6.0f, {}},          // no sequence 7
    };
    const std::vector<ModelGenBloatedSound> sounds = ModelGenBloatSounds(skeleton);
    ASSERT_EQ(sounds.size(), 4u);
    const uint32_t expected[][3] = {{1, 0xFFFFFFF0, 5}, {1, 20, 1}, {2, 3, 2}, {0x10000, 0, 4}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sounds[i].sequence, expected[i][0]) << i;
        EXPECT_EQ(sounds[i].time, expected[i][1]) << i;
        EXPECT_EQ(sounds[i].file, expected[i][2]) << i;
    }
    // Header word 64 counts the kept sounds; the section is 4 x (4 + 18) bytes.
    const Bytes bytes = ModelGenBloatSkeleton(skeleton);
    EXPECT_EQ(Word(bytes, 64), 4u);
    const size_t sounds0 = 88 + 3 * 23;
    EXPECT_EQ(TestHex(Slice(bytes, sounds0, 16)), "01000000010000000200000000000100");
    EXPECT_EQ(TestHex(Slice(bytes, sounds0 + 16 + 18, 18)), "14000000010000000000803f010002000300");
    EXPECT_EQ(bytes.size(), sounds0 + 4 * 22);
}

// The flags word is the stored skeleton's, which holds the events of its own
// sequences only: those of a sequence from the lineage do not set the events'
// flag, though the bloated chunk counts them.
TEST(ModelGenBloatSkeleton, OnlyOwnSequencesEventsSetTheEventsFlag) {
    ModelGenSkeleton skeleton;
    skeleton.events = {{5, 1}};
    ModelGenSequence own, taken;
    own.id = 1;
    taken.id = 2;
    taken.source = 1;
    taken.endEvent = 1;
    skeleton.sequences = {own, taken};
    EXPECT_FALSE(ModelGenSkeletonFlags(skeleton) & MODELGEN_SKEL_EVENTS);
    EXPECT_EQ(Word(ModelGenBloatSkeleton(skeleton), 60) & 0xFFFF, 1u);
    std::swap(skeleton.sequences[0].endEvent, skeleton.sequences[1].endEvent);
    EXPECT_TRUE(ModelGenSkeletonFlags(skeleton) & MODELGEN_SKEL_EVENTS);
    // Without a lineage every event is the skeleton's own.
    skeleton.sequences[1].source = 0;
    skeleton.sequences[0].endEvent = 0;
    EXPECT_TRUE(ModelGenSkeletonFlags(skeleton) & MODELGEN_SKEL_EVENTS);
}

TEST(ModelGenStringList, CountsThenZeroEndedUnits) {
    EXPECT_EQ(TestHex(ModelGenStringList({u"ab", u"", u"\u0100"})), "03000000"
                                                                    "610062000000"
                                                                    "0000"
                                                                    "00010000");
}

TEST(ModelGenClothConstraints, EdgesWithAFreeVertexAndTheBendAcrossTheDiagonal) {
    const std::vector<ModelGenVec3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3};
    const std::vector<ModelGenConstraint> plain = ModelGenClothConstraints(square, triangles, 1, false);
    const float diagonal = std::sqrt(2.0f);
    const std::vector<std::array<float, 3>> expected = {
        {0, 1, 1}, {1, 2, 1}, {0, 2, diagonal}, {2, 3, 1}, {0, 3, 1}};
    ASSERT_EQ(plain.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(plain[i].v0, expected[i][0]);
        EXPECT_EQ(plain[i].v1, expected[i][1]);
        EXPECT_EQ(plain[i].rest, expected[i][2]);
    }
    const std::vector<ModelGenConstraint> bent = ModelGenClothConstraints(square, triangles, 1, true);
    ASSERT_EQ(bent.size(), 6u);
    EXPECT_EQ(bent[5].v0, 1);
    EXPECT_EQ(bent[5].v1, 3);
    EXPECT_EQ(bent[5].rest, diagonal);
    // Every vertex locked: no edge has a free end.
    EXPECT_TRUE(ModelGenClothConstraints(square, triangles, 4, true).empty());
}

TEST(ModelGenBloatModel, TheBoxIsAType2ContainerOfItsChunks) {
    const ModelGenModel box = ModelGenDemoBox();
    const ModelGenBloatedFiles files = ModelGenBloatModel(box);
    const Bytes geometry = ModelGenBloatGeometry(box.geometry);
    // "ffbq", type 2, then chunk 4000 with its size.
    ASSERT_GT(files.bloated.size(), 13 + geometry.size());
    EXPECT_EQ(TestHex(Slice(files.bloated, 0, 5)), "6666627102");
    EXPECT_EQ(Word(files.bloated, 5), 4000u);
    EXPECT_EQ(Word(files.bloated, 9), geometry.size());
    EXPECT_EQ(Slice(files.bloated, 13, geometry.size()), geometry);
    // Then the texture names.
    EXPECT_EQ(Word(files.bloated, 13 + geometry.size()), 4005u);
    // The box: 24 vertices, 36 indices, one material with one texture.
    EXPECT_EQ(Word(geometry, 68), 1u);
    EXPECT_EQ(TestHex(Slice(geometry, 84 + 8 + 9 + 4, 16)), "24000000240000002400000018000000");
    EXPECT_TRUE(files.uiImpostor.empty());
    // The collision stream: 4012 {1, class flags, skeleton flags word}, then the extents.
    EXPECT_EQ(TestHex(Slice(files.collision, 0, 25)), "6666627102"
                                                      "ac0f0000"
                                                      "0c000000"
                                                      "01000000"
                                                      "00000000"
                                                      "00000000");
    EXPECT_EQ(Word(files.collision, 25), 4007u);
}

} // namespace
