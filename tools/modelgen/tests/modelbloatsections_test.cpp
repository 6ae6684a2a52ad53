// The bloated writer's sections past the materials and geosets, and the
// collision stream, each pinned to its layout as literal bytes on a small
// case.

#include "tools/modelgen/modelbloat.h"

#include "tests/support/testbytes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes after the geometry header, as hexadecimal digits.
std::string GeometryBody(const ModelGenGeometry& geometry) {
    const Bytes bytes = ModelGenBloatGeometry(geometry);
    return TestHex(bytes.data() + MODELGEN_GEOMETRY_HEADER_BYTES,
                   bytes.size() - MODELGEN_GEOMETRY_HEADER_BYTES);
}

std::string GeometryHeaderField(const ModelGenGeometry& geometry, size_t offset, size_t bytes) {
    return TestHex(ModelGenBloatGeometry(geometry).data() + offset, bytes);
}

std::string Hex(const std::string& spaced) {
    return TestHex(TestFromHex(spaced));
}

TEST(ModelGenBloatSections, LightsAndTheirTracksWithTimesInSeconds) {
    ModelGenGeometry geometry;
    geometry.lights.push_back({1, 2, 3, 4, 5, 6, 7});
    ModelGenLightTrack track;
    track.word0 = 9;
    track.light = 1;
    track.colour = {{0.5f, {0x11, 0x22, 0x33}}};
    track.intensity = {{1.0f, 2.0f}};
    track.farRange = {{2.0f, 100.0f}};
    geometry.lightTracks.push_back(track);
    // Lights 1 at 48, tracks 1 at 80; section flags lights and light tracks.
    EXPECT_EQ(GeometryHeaderField(geometry, 8, 4), "42000000");
    EXPECT_EQ(GeometryHeaderField(geometry, 48, 1), "01");
    EXPECT_EQ(GeometryHeaderField(geometry, 80, 2), "0100");
    EXPECT_EQ(GeometryBody(geometry),
              Hex("01000000 02000000 03000000 04000000 05000000 06000000 07000000"
                  // head: two words, then the key counts of colour, intensity, near, far
                  "09000000 01000000 01000000 01000000 00000000 01000000"
                  // colour: times, then three bytes each; then time and value runs
                  "0000003f 112233 0000803f 00000040 00000040 0000c842"));
}

TEST(ModelGenBloatSections, BinaryMaterialsColumnByColumn) {
    ModelGenGeometry geometry;
    geometry.mtlFormatLevel = 2;
    ModelGenBinaryMtl mtl;
    mtl.blendFlags = 0x01;
    mtl.nameIndex = 3;
    mtl.animHash = 0x55;
    mtl.stages = {{0x0010, 0x02, 1}, {0x0020, 0x83, 6}};
    mtl.consts = {{"ab", 1, 2}, {"c", 3, 4}};
    mtl.bindings = {{1, 0}, {0, 0xABCD}};
    geometry.binaryMtls.push_back(mtl);
    // Binary count 1, constants 2; binary stages 2, bindings 2.
    EXPECT_EQ(GeometryHeaderField(geometry, 24, 8), "0001020000020200");
    EXPECT_EQ(GeometryBody(geometry), Hex(
                                          // blend, name, hash, stages, constants, bindings
                                          "01 03 55000000 02 02 02"
                                          // stage flags, texture indices, blit bytes
                                          "1000 2000 02 83 01 06"
                                          // first values, second values, names
                                          "01000000 03000000 02000000 04000000 616200 6300"
                                          // binding flags, then transform hashes
                                          "01000000 00000000 00000000 cdab0000"));
}

TEST(ModelGenBloatSections, ClothHeadArraysAndWeights) {
    ModelGenGeometry geometry;
    ModelGenCloth cloth;
    cloth.arrayA = {9};
    cloth.value8 = 7;
    cloth.flags = 0x40;
    cloth.value13 = 0x0D;
    cloth.rigidness = 5;
    cloth.vertexValues = {1, 2, 3};
    cloth.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    cloth.uvSets = {{{0, 0}, {1, 0}, {0, 1}}};
    cloth.indices = {0, 1, 2};
    cloth.lockCount = 1;
    cloth.softLocks = {{2, 255}};
    cloth.constraints = ModelGenClothConstraints(cloth.positions, cloth.indices, cloth.lockCount, false);
    geometry.cloths.push_back(cloth);
    EXPECT_EQ(GeometryHeaderField(geometry, 8, 4), "20000000");
    const std::string body = GeometryBody(geometry);
    const std::string record = Hex(
        // A 1, B 0, value, flags 0x40 with 0x2 (no transition mesh), value, rigidness, bend, n
        "01000000 00000000 07000000 42 0d000000 05 00 01"
        // vertices 3, indices 3, locked 1, capsules 0, soft locks 2 (the free vertices),
        // constraints 3, transition constraints 0, transition vertices 0, transition indices 0
        "0300 03000000 01000000 00000000 0200 0300 0000 0000 00000000"
        // A, per-vertex values
        "09000000 01000000 02000000 03000000"
        // vertices: position and one set of texture coordinates
        "00000000 00000000 00000000 00000000 00000000"
        "0000803f 00000000 00000000 0000803f 00000000"
        "00000000 0000803f 00000000 00000000 0000803f"
        // indices; weights of vertices 1 and 2
        "0000 0100 0200 00000000 0000803f"
        // constraints (0, 1), (1, 2), (0, 2), then their lengths 1, sqrt 2, 1
        "0000 0100 0100 0200 0000 0200 0000803f f304b53f 0000803f");
    // The block head: the records' bytes, then the cloth count.
    ASSERT_EQ(body.size(), 16 + record.size());
    EXPECT_EQ(body.substr(0, 16), Hex("a0000000 01000000"));
    EXPECT_EQ(body.substr(16), record);
    EXPECT_EQ(record.size() / 2, 160u);
}

TEST(ModelGenBloatSections, LightningSystemsThenAllSourcesThenAllTargets) {
    ModelGenGeometry geometry;
    for (uint32_t system = 0; system < 2; ++system) {
        ModelGenLightning lightning;
        lightning.words[1] = system + 1;
        lightning.sources.assign(system + 1, {0xA0 + system, 0, 0, 0, 0, 0});
        lightning.targets.assign(1, {0xB0 + system, 0, 0, 0});
        geometry.lightning.push_back(lightning);
    }
    EXPECT_EQ(GeometryHeaderField(geometry, 8, 4), "80000000");
    EXPECT_EQ(GeometryHeaderField(geometry, 82, 2), "0200");
    const std::string zeros8 = std::string(8 * 8, '0');
    const std::string body = GeometryBody(geometry);
    EXPECT_EQ(body, Hex("00000000 01000000" + zeros8 +
                        "01000000 01000000"
                        "00000000 02000000" +
                        zeros8 +
                        "02000000 01000000"
                        "a0000000 0000000000000000000000000000000000000000"
                        "a1000000 0000000000000000000000000000000000000000"
                        "a1000000 0000000000000000000000000000000000000000"
                        "b0000000 000000000000000000000000"
                        "b1000000 000000000000000000000000"));
}

TEST(ModelGenBloatSections, MeshesStreaksVisibilityAndTheCloudBlockInFileOrder) {
    ModelGenGeometry geometry;
    geometry.collisionMeshes.push_back({{0, 1, 2}, {{1, 0, 0}}});
    geometry.extraMeshes.push_back({0x77, {3}, {{0, 0, 2}}});
    geometry.streakSystems.push_back({0, 1, 0xFFFFFFFF, 0});
    geometry.streaks.push_back({});
    geometry.streaks[0][1] = 0;
    geometry.visibility = {{{0, 0}, {2, 1}}, {}};
    ModelGenCloud cloud;
    cloud.words[1] = 4;
    cloud.words[2] = 0;
    cloud.emitters.assign(2, {});
    cloud.emitters[0][4] = 1;
    geometry.clouds.push_back(cloud);
    geometry.cloudRecords.assign(9, {});
    geometry.cloudValues = {3};
    // Section flags: collision 0x10, extra meshes 0x400, streaks 0x200, visibility 0x100, clouds 0x4.
    EXPECT_EQ(GeometryHeaderField(geometry, 8, 4), "14070000");
    // Streak systems 1, streaks 1; the cloud block's bytes, clouds 1, emitters 2, values 1.
    const uint32_t blockBytes = 88 + 2 * 80 + 9 * 20 + 4;
    EXPECT_EQ(GeometryHeaderField(geometry, 48, 20),
              Hex("00 01 01 00") +
                  TestHex(std::vector<uint8_t>{uint8_t(blockBytes), uint8_t(blockBytes >> 8), 0, 0}) +
                  Hex("01000000 02000000 01000000"));
    // Visibility records 2; collision meshes 1, extra meshes 1.
    EXPECT_EQ(GeometryHeaderField(geometry, 72, 8), Hex("02000000 0100 0100"));
    const std::string body = GeometryBody(geometry);
    const std::string meshes = Hex("03000000 01000000 0000 0100 0200 0000803f 00000000 00000000"
                                   "77000000 01000000 01000000 0300 00000000 00000000 00000040");
    const std::string streaks = Hex("00000000 01000000 ffffffff 00000000") + std::string(84 * 2, '0');
    const std::string visibility = Hex("02000000 00000000 00000000 02000000 01000000 00000000");
    const std::string cloudRecord =
        Hex("00000000 04000000") + std::string(18 * 8, '0') + Hex("02000000 00000000");
    const std::string emitters = Hex("00000000 00000000 00000000 00000000 01000000") +
                                 std::string(15 * 8, '0') + std::string(20 * 8, '0');
    const std::string tail = std::string(9 * 40, '0') + Hex("03000000");
    EXPECT_EQ(body, meshes + streaks + visibility + cloudRecord + emitters + tail);
}

TEST(ModelGenBloatSections, SkeletonSectionsInFileOrder) {
    ModelGenSkeleton skeleton;
    skeleton.fileFlags = 1;
    skeleton.extents = {{1, {36, 72, 0}}};
    skeleton.actionPoints = {{0x64B0B3FA, {1, 2, 3}, 0, 1}};
    ModelGenBone bone;
    bone.pivot = {0, 0, 1};
    bone.flags = 0x100;
    bone.positions = {{0, {1, 0, 0}}};
    bone.rotations = {{0, {32767, 32767, 32767}}};
    bone.scales = {{5, {1, 1, 1}}};
    skeleton.bones.push_back(bone);
    skeleton.visTracks = {{3, 0, {100, 200}}};
    skeleton.events = {{10, 1}, {20, 2}};
    ModelGenSequence sequence;
    sequence.id = 1;
    sequence.endEvent = 2;
    skeleton.sequences.push_back(sequence);
    skeleton.records16 = {{{1, 2, 3}, {4}}};
    skeleton.soundRecords = {{7, 8, 9}};
    ModelGenTexAnim anim;
    anim.flags = 2;
    anim.hash = 0x99;
    anim.offsets = {{0, {0.5f, 0, 0}}};
    skeleton.texAnims.push_back(anim);
    skeleton.texAnimValue = 6;
    skeleton.kindA = {{0xA, {1, 2, 3, 4, 5, 6, 7, 8}}};
    skeleton.kindB = {{0xB, {}}};
    skeleton.kindC = {{0xC, {}}};
    skeleton.records5 = {{0x5, {1, 2, 3, 4, 5}}};
    skeleton.records20 = {{0x20, std::vector<uint8_t>(20, 0xEE)}};
    skeleton.eventModels = {{50, 1, 2}};
    const Bytes bytes = ModelGenBloatSkeleton(skeleton);
    // File flag 1 and every section's flag: the sounds' too, for the record
    // behind them.
    EXPECT_EQ(TestHex(bytes.data() + 8, 4), "f9ff0000");
    EXPECT_EQ(TestHex(bytes.data() + 20, 8), "0100000001000000");
    EXPECT_EQ(TestHex(bytes.data() + 44, 4), "01000000");
    EXPECT_EQ(TestHex(bytes.data() + 52, 44 - 8), Hex("01000000 01000000 0200 0100 00000000 01000000 01000000"
                                                      "06000000 0100 0100 01 01 01 01"));
    const ModelGenQuat identity = ModelGenEulerToQuat({32767, 32767, 32767});
    Bytes quat;
    for (const float value : {identity.x, identity.y, identity.z, identity.w})
        ModelGenPutF32(&quat, value);
    const std::string expected = Hex(
        // extent
        "01000000 00001042 00009042 00000000"
        // action point: key, position, bone, visibility track
        "fab3b064 0000803f 00000040 00004040 00000000 01000000"
        // bone record, then its keys: counts, position time and value, rotation time and quaternion,
        // scale time and value
        "00000000 00000000 0000803f 00010000 0100 0100 0100"
        "00000000 0000803f 00000000 00000000 00000000" +
        TestHex(quat) +
        "05000000 0000803f 0000803f 0000803f"
        // visibility track: parent, toggles, initial state, toggle times
        "03000000 02000000 00000000 64000000 c8000000"
        // events: times, then values
        "0a000000 14000000 01 02"
        // sequence
        "00 01000000 00000000 00000000 00 02 00000000 00000000"
        // record with a 16-byte head
        "01000000 02000000 03000000 01000000 04000000"
        // no sounds kept; the 12-byte record behind them
        "07000000 08000000 09000000"
        // texture animation record, then its keys
        "00000000 00000000 00000000 02000000 99000000 0100 0000 00000000 0000003f 00000000 00000000"
        // kinds A, B, C
        "0a000000 01000000 0102030405060708 0b000000 00000000 0c000000 00000000"
        // 5- and 20-byte entries
        "05000000 01000000 0102030405 20000000 01000000" +
        std::string(40, 'e') +
        // event models: times, then {flag, file}
        "32000000 01000000 02000000");
    EXPECT_EQ(
        TestHex(bytes.data() + MODELGEN_SKELETON_HEADER_BYTES, bytes.size() - MODELGEN_SKELETON_HEADER_BYTES),
        expected);
}

TEST(ModelGenBloatSections, TheCollisionStreamsChunks) {
    ModelGenModel model;
    model.geometry.classFlags = 0x8000;
    model.skeleton.flagsWord = 0x21;
    model.collisionBoxes = {{1, 2, 3, 4}};
    model.collisionPlanes = {{5, {{0, 0, 1, 0}}}, {6, {}}};
    const ModelGenBloatedFiles files = ModelGenBloatModel(model);
    EXPECT_EQ(TestHex(files.collision),
              Hex("6666627102"
                  "ac0f0000 0c000000 01000000 00800000 21000000"
                  "a40f0000 18000000 02000000 01000000 01000000 02000000 03000000 04000000"
                  "ab0f0000 28000000 01000000 02000000"
                  "05000000 01000000 00000000 00000000 0000803f 00000000"
                  "06000000 00000000"));
}

TEST(ModelGenBloatSections, TheContainerChunksInTheExpansionsOrder) {
    ModelGenModel model;
    model.hasGeometry = false;
    model.textures = {u"t"};
    model.soundNames = {u"s"};
    model.geometryNames = {u"g"};
    model.skeletonNames = {u"k"};
    model.opaque = {0xCC};
    model.animationSources = {u"a"};
    model.uiImpostor = {1, 2};
    model.uiImpostor2 = {3};
    model.skeleton.sequences.push_back({});
    const ModelGenBloatedFiles files = ModelGenBloatModel(model);
    const Bytes& bytes = files.bloated;
    // Type 5 for a model with impostor images.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(bytes[4], 5);
    std::vector<uint32_t> ids;
    for (size_t at = 5; at + 8 <= bytes.size();) {
        const uint32_t id =
            bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
        const uint32_t size =
            bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t(bytes[at + 7]) << 24;
        ids.push_back(id);
        at += 8 + size;
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{4005, 4006, 4013, 4014, 4009, 4001, 4008}));
    EXPECT_EQ(files.uiImpostor, (Bytes{1, 2}));
    EXPECT_EQ(files.uiImpostor2, (Bytes{3}));
    EXPECT_EQ(ModelGenContainerType(model), 5u);
}

} // namespace
