// Combining through a composited model over writer-made files in a scratch
// default archive: a skeleton of six bones in two branches and two
// visibility tracks, dressed in pieces of quads on chosen bones, some with
// seam vertices. Each test reads the combined geometry and the reduced
// skeleton copy as the build reads them.

#include "engine/model/modelcombine.h"
#include "engine/model/modelint.h"
#include "engine/model/modelload.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"

#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "engine/gr/grddi.h"
#include "engine/model/mdlfile.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t MODEL_SIGNATURE = 0x434F4D31;
constexpr uint32_t VIS_SIGNATURE = 0x434F5631;
constexpr FileId SKELETON_ID = MODELGEN_DEMO_FIRST + 0x300;
constexpr FileId FIRST_PIECE_ID = MODELGEN_DEMO_FIRST + 0x310;
constexpr uint32_t BONES = 6;

std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

// Bones 0 (root), 1 below 0, 2 below 1, 3 below 0, 4 below 3, 5 below 4.
ModelGenModel Skeleton() {
    ModelGenModel model;
    ModelGenSkeleton& skeleton = model.skeleton;
    skeleton.modelSignature = MODEL_SIGNATURE;
    skeleton.visSignature = VIS_SIGNATURE;
    skeleton.extents.push_back({0, {30, 60, 0}});
    const uint32_t pops[BONES] = {0, 0, 0, 2, 0, 0};
    for (uint32_t bone = 0; bone < BONES; ++bone) {
        ModelGenBone made;
        made.flags = pops[bone];
        made.pivot = {0, 0, float(bone)};
        skeleton.bones.push_back(made);
    }
    skeleton.visTracks = {{0, 1, {}}, {0, 1, {}}};
    ModelGenSequence stand;
    stand.id = 0x0C7A1D01;
    stand.end = 100000;
    skeleton.sequences.push_back(stand);
    return model;
}

struct QuadShape {
    QuadShape(std::vector<uint32_t> quadBones, float quadZ = 0, float quadU = 0,
              std::vector<ModelGenSeam> quadSeams = {})
        : bones(std::move(quadBones)), z(quadZ), u(quadU), seams(std::move(quadSeams)) {}
    std::vector<uint32_t> bones;
    float z;
    float u;
    std::vector<ModelGenSeam> seams; // vertex numbers within the quad
};

// A quad of four vertices and two triangles, one group, added to geoset.
void AddQuad(ModelGenGeoset* geoset, const QuadShape& shape) {
    const uint16_t first = uint16_t(geoset->positions.size());
    const ModelGenVec3 corners[4] = {{0, 0, shape.z}, {10, 0, shape.z}, {10, 10, shape.z}, {0, 10, shape.z}};
    if (geoset->uvSets.empty())
        geoset->uvSets.resize(1);
    for (uint32_t k = 0; k < 4; ++k) {
        geoset->positions.push_back(corners[k]);
        geoset->normals.push_back({0, 0, 1});
        geoset->uvSets[0].push_back({shape.u + float(k & 1), float(k >> 1)});
    }
    for (const uint16_t corner : {0, 1, 2, 0, 2, 3})
        geoset->indices.push_back(uint16_t(first + corner));
    geoset->groups.push_back({4, shape.bones});
    for (const ModelGenSeam& seam : shape.seams)
        geoset->seams.push_back({first + seam.vertex, seam.keyA, seam.keyB});
}

ModelGenGeoset Geoset(const std::vector<QuadShape>& quads, uint16_t material = 0) {
    ModelGenGeoset geoset;
    geoset.material = material;
    for (const QuadShape& quad : quads)
        AddQuad(&geoset, quad);
    return geoset;
}

// A piece for the skeleton: its geosets, one textured material per texture.
ModelGenModel Piece(std::vector<ModelGenGeoset> geosets, uint32_t materials = 1) {
    ModelGenModel model;
    ModelGenGeometry& geometry = model.geometry;
    geometry.modelSignature = MODEL_SIGNATURE;
    geometry.visSignature = VIS_SIGNATURE;
    geometry.forceGroups = true;
    for (uint32_t k = 0; k < materials; ++k) {
        ModelGenLayeredMtl mtl;
        ModelGenLayeredStage stage;
        stage.texture = uint8_t(k);
        mtl.stages.push_back(stage);
        geometry.layeredMtls.push_back(mtl);
        model.textures.push_back(ModelGenDemoFilePath(MODELGEN_DEMO_TEXTURE_FIRST + k));
    }
    geometry.geosets = std::move(geosets);
    model.skeleton = Skeleton().skeleton;
    return model;
}

class ModelCombineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("modelcombine");
        ASSERT_NE(nullptr, m_archive);
        IModelSetRetainUnused(false);
        StoreModel(SKELETON_ID, Skeleton());
    }
    void TearDown() override {
        for (HModel model : m_models)
            HandleClose((HHandle)model);
        m_models.clear();
        IModelDestroyUnused();
        EXPECT_EQ(0u, IModelLiveCount());
        EXPECT_EQ(0u, IModelResourceCount());
        FileCloseArchive(m_archive);
    }

    static void StoreModel(FileId fileId, const ModelGenModel& model) {
        uint32_t error = 0;
        const HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_BLOATED, FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, file) << error;
        const ModelGenBytes bytes = ModelGenBloatModel(model).bloated;
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
    }

    // A composite of the skeleton dressed in the pieces; results per piece.
    HModel Dress(const std::vector<ModelGenModel>& pieces, std::vector<uint32_t>* results = nullptr,
                 uint32_t flags = 0, FileId skeleton = SKELETON_ID) {
        std::vector<std::u16string> names;
        for (uint32_t k = 0; k < pieces.size(); ++k) {
            StoreModel(FIRST_PIECE_ID + k, pieces[k]);
            names.push_back(IdPath(FIRST_PIECE_ID + k));
        }
        const Coord3f origin = {0, 0, 0};
        const std::u16string skeletonName = IdPath(skeleton);
        const HModel model =
            ModelCreateComposite(skeletonName.c_str(), &origin, flags | MODEL_FLAG_NO_SOUNDS, nullptr);
        EXPECT_TRUE(model);
        m_models.push_back(model);
        std::vector<const char16_t*> pointers;
        for (const std::u16string& name : names)
            pointers.push_back(name.c_str());
        std::vector<uint32_t> own(pieces.size(), 7);
        ModelSetGeometries(model, (uint32_t)pointers.size(), pointers.data(), own.data());
        if (results)
            *results = own;
        return model;
    }

    static const CModelGeometry& Geometry(HModel model) { return IModelGet(model)->m_geom->m_geom; }
    static const CModelSkeleton& Skel(HModel model) { return IModelGet(model)->m_skel->m_skel; }

    HArchive m_archive = nullptr;
    std::vector<HModel> m_models;
};

MdlGeoset Record(const CModelGeometry& geom, uint32_t index) {
    MdlGeoset record;
    MdlGeosetRead(geom.m_geoHdrs[index], &record);
    return record;
}

std::vector<float> Position(const MdlGeoset& record, uint32_t vertex) {
    const uint8_t* const bytes = record.vertices + (size_t)vertex * record.stride;
    return {ByteLoadLeF32(bytes), ByteLoadLeF32(bytes + 4), ByteLoadLeF32(bytes + 8)};
}

// Components of equal material share one geoset unless their visibility
// tracks differ.
TEST_F(ModelCombineTest, EqualMaterialsShareAGeosetUnlessTheirTracksDiffer) {
    struct Case {
        const char* title;
        uint32_t trackA, trackB; // 0 none, n the n-th track
        uint32_t geosets;
    };
    const Case cases[] = {{"no tracks", 0, 0, 1}, {"the same track", 1, 1, 1}, {"two tracks", 1, 2, 2}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        ModelGenModel a = Piece({Geoset({{{1}, 0}})});
        ModelGenModel b = Piece({Geoset({{{4}, 20}})});
        if (test.trackA)
            a.geometry.visibility.assign(test.trackA, {}), a.geometry.visibility.back() = {{0, 0}};
        if (test.trackB)
            b.geometry.visibility.assign(test.trackB, {}), b.geometry.visibility.back() = {{0, 0}};
        std::vector<uint32_t> results;
        const HModel model = Dress({a, b}, &results);
        EXPECT_EQ(1, ModelIsBuilt(model));
        const CModelGeometry& geom = Geometry(model);
        ASSERT_EQ(test.geosets, geom.m_geoCount);
        EXPECT_EQ(test.geosets, geom.m_layeredMtlCount); // a material per part
        EXPECT_EQ(1u, geom.m_baseTexNameCount);
        uint32_t vertices = 0;
        for (uint32_t k = 0; k < geom.m_geoCount; ++k)
            vertices += Record(geom, k).vertexCount;
        EXPECT_EQ(8u, vertices);
        if (test.trackA || test.trackB) {
            ASSERT_EQ(2u, geom.m_visCount);
            const uint32_t onTrack1 = ByteLoadLe32(geom.m_visRecords[0]);
            EXPECT_EQ(1u, onTrack1);
        }
        HandleClose((HHandle)model);
        m_models.pop_back();
    }
}

// Seam vertices with the same key pair take one position, normal and bone
// set; copies whose texture coordinates agree within 1/256 weld into one.
TEST_F(ModelCombineTest, SeamVerticesWeldWhenTheirTextureCoordinatesAgree) {
    struct Case {
        const char* title;
        float uB;
        uint32_t vertices;
    };
    const Case cases[] = {{"equal", 0.0f, 7}, {"within 1/256", 1.0f / 512, 7}, {"different", 0.5f, 8}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        // Vertex 0 of each quad is on the seam; b's lies a little apart.
        const ModelGenModel a = Piece({Geoset({{{1}, 0, 0, {{0, 7, 9}}}})});
        const ModelGenModel b = Piece({Geoset({{{4}, 0.5f, test.uB, {{0, 7, 9}}}})});
        const HModel model = Dress({a, b});
        const CModelGeometry& geom = Geometry(model);
        ASSERT_EQ(1u, geom.m_geoCount);
        const MdlGeoset record = Record(geom, 0);
        EXPECT_EQ(test.vertices, record.vertexCount);
        // Both seam copies sit where the first file put it, in one group of
        // both bones.
        uint32_t atSeam = 0;
        for (uint32_t v = 0; v < record.vertexCount; ++v) {
            if (Position(record, v) == std::vector<float>{0, 0, 0})
                ++atSeam;
        }
        EXPECT_EQ(test.vertices - 6, atSeam);
        EXPECT_EQ(3u, record.groupCount); // {1}, {4} and the seam's {1, 4}
        HandleClose((HHandle)model);
        m_models.pop_back();
    }
}

// Five bones meeting at one seam: the first four stay, the fifth is logged.
TEST_F(ModelCombineTest, ASeamOfFiveBonesKeepsFourAndLogsOnce) {
    std::vector<ModelGenModel> pieces;
    for (uint32_t bone = 1; bone <= 5; ++bone)
        pieces.push_back(Piece({Geoset({{{bone}, 0, 0, {{0, 3, 4}}}})}));
    CTestLogCapture log;
    const HModel model = Dress(pieces);
    EXPECT_EQ(1u, log.CountLines("too many seam groups for combine")) << log.Text();
    const MdlGeoset record = Record(Geometry(model), 0);
    // One welded seam vertex and three of each quad.
    EXPECT_EQ(16u, record.vertexCount);
    uint32_t seamVertex = 0;
    while (seamVertex < record.vertexCount && Position(record, seamVertex) != std::vector<float>{0, 0, 0})
        ++seamVertex;
    ASSERT_LT(seamVertex, record.vertexCount);
    const uint32_t seamGroup = ByteLoadLe32(record.vertices + (size_t)seamVertex * record.stride + 12);
    uint32_t at = 0;
    for (uint32_t group = 0; group < seamGroup; ++group)
        at += ByteLoadLe32(record.groups + 4 * group);
    ASSERT_EQ(4u, ByteLoadLe32(record.groups + 4 * seamGroup));
    // Bones 1 to 4 in their transform slots (bone 0 has none: it is only
    // an ancestor).
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(k, ByteLoadLe32(record.groupTransforms + 4 * (at + k)));
}

// A level whose count equals the level above takes that level's list.
TEST_F(ModelCombineTest, LevelListsComeFromTheLevelAboveWhenAbsent) {
    ModelGenGeoset reduced = Geoset({{{1}, 0}});
    reduced.indices1 = {0, 1, 2};
    const ModelGenModel a = Piece({reduced});
    const ModelGenModel b = Piece({Geoset({{{1}, 5}})});
    const HModel model = Dress({a, b});
    const MdlGeoset record = Record(Geometry(model), 0);
    EXPECT_EQ(12u, record.indexCount[0]);
    EXPECT_EQ(9u, record.indexCount[1]);
    EXPECT_EQ(9u, record.indexCount[2]);
    // b's level-1 list is its level-0 list, through the vertex map.
    std::vector<uint16_t> level1;
    for (uint32_t k = 0; k < 9; ++k)
        level1.push_back(ByteLoadLe16(record.indices[1] + 2 * k));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 4, 5, 6, 4, 6, 7}), level1);
}

// Bones that nothing skins but that descend to skinned ones or carry action
// points stay without a transform slot; the walk's pop counts are counted
// again over the bones kept.
TEST_F(ModelCombineTest, TheSkeletonKeepsOnlyTheBonesItNeeds) {
    const HModel model = Dress({Piece({Geoset({{{1}, 0}, {{4}, 5}})})});
    EXPECT_EQ(1, ModelIsBuilt(model));
    const CModelSkeleton& skel = Skel(model);
    ASSERT_EQ(4u, skel.m_geoAnimCount); // 0, 1, 3, 4
    const uint32_t expected[4] = {0x10000000, 0, 1 | 0x10000000, 0};
    for (uint32_t bone = 0; bone < 4; ++bone)
        EXPECT_EQ(expected[bone], skel.m_bones[bone].flags) << bone;
    EXPECT_EQ(3.0f, skel.m_bones[2].pivot[2]);
    EXPECT_EQ(3u, (uint32_t)skel.m_boneValue & 0xFF);
    const MdlGeoset record = Record(Geometry(model), 0);
    ASSERT_EQ(2u, record.groupCount);
    EXPECT_EQ(0u, ByteLoadLe32(record.groupTransforms));
    EXPECT_EQ(1u, ByteLoadLe32(record.groupTransforms + 4));
    // The parent's skeleton is untouched.
    EXPECT_EQ(BONES, IModelGet(model)->m_skel->m_parent->m_skel.m_geoAnimCount);
}

// A source made for another skeleton is reported skipped and not drawn; a
// source that breaks a requirement is skipped with a log line.
TEST_F(ModelCombineTest, SourcesThatCannotBeCombinedAreSkipped) {
    ModelGenModel otherSkeleton = Piece({Geoset({{{1}, 0}})});
    otherSkeleton.geometry.modelSignature ^= 1;
    ModelGenModel fiveBones = Piece({Geoset({{{0, 1, 2, 3, 4}, 0}})});
    ModelGenModel lit = Piece({Geoset({{{1}, 0}})});
    lit.geometry.lights.push_back({0, 0, 0, 0, 0, 0, 0});
    ModelGenModel coloured = Piece({Geoset({{{1}, 0}})});
    coloured.geometry.geosets[0].diffuse.assign(4, 0xFFFFFFFF);
    ModelGenModel tracks = Piece({Geoset({{{1}, 0}})});
    tracks.geometry.visibility.assign(3, {});
    struct Case {
        const char* title;
        const ModelGenModel* piece;
        const char* logged;
    };
    const Case cases[] = {
        {"another skeleton", &otherSkeleton, nullptr},
        {"five bones", &fiveBones, "a group moves with more than four bones"},
        {"a light", &lit, "it has lights"},
        {"colours", &coloured, "carry colours"},
        {"three tracks", &tracks, "more visibility records than the skeleton has tracks"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        CTestLogCapture log;
        std::vector<uint32_t> results;
        const HModel model = Dress({*test.piece}, &results);
        EXPECT_EQ(0u, results[0]);
        EXPECT_EQ(0, ModelIsBuilt(model));
        EXPECT_EQ(0u, Geometry(model).m_geoCount);
        if (test.logged)
            EXPECT_EQ(1u, log.CountLines(test.logged)) << log.Text();
        else
            EXPECT_EQ(0u, log.CountLines("skipped")) << log.Text();
        HandleClose((HHandle)model);
        m_models.pop_back();
    }
    // Beside a good one, the good one is drawn alone.
    std::vector<uint32_t> results;
    const HModel model = Dress({fiveBones, Piece({Geoset({{{1}, 0}})})}, &results);
    EXPECT_EQ(0u, results[0]);
    EXPECT_EQ(1, ModelIsBuilt(model));
    EXPECT_EQ(4u, Record(Geometry(model), 0).vertexCount);
}

// With tangents the texture coordinates lie past them: the sets are counted
// from the format, so the weld compares the coordinates, not the tangents.
TEST_F(ModelCombineTest, SeamsWithTangentsCompareTheTextureCoordinates) {
    ModelGenModel a = Piece({Geoset({{{1}, 0, 0, {{0, 7, 9}}}})});
    ModelGenModel b = Piece({Geoset({{{4}, 0, 0, {{0, 7, 9}}}})});
    a.geometry.geosets[0].tangents.assign(4, {1, 0, 0});
    b.geometry.geosets[0].tangents.assign(4, {0, 1, 0});
    const HModel model = Dress({a, b});
    const MdlGeoset record = Record(Geometry(model), 0);
    EXPECT_TRUE(record.fvf & GR_FVF_TANGENT);
    EXPECT_EQ(7u, record.vertexCount);
}

// A part of 300 groups is split into geosets of at most 256 groups, each
// with its own group table and visibility entry.
TEST_F(ModelCombineTest, APartOfMoreThan256GroupsIsSplit) {
    // Groups of every pair and triple of the six bones give 35 sets; with
    // the quads of each file spread over several files, 300 groups need
    // sets of up to four bones: take every set of one to four bones.
    std::vector<std::vector<uint32_t>> sets;
    for (uint32_t mask = 1; mask < (1u << BONES) && sets.size() < 300; ++mask) {
        if (__builtin_popcount(mask) > 4)
            continue;
        std::vector<uint32_t> bones;
        for (uint32_t bone = 0; bone < BONES; ++bone) {
            if (mask & (1u << bone))
                bones.push_back(bone);
        }
        sets.push_back(bones);
    }
    ASSERT_EQ(56u, sets.size()); // every non-empty set of at most four of six
    // Six bones give only 56 sets: the split is shown on a skeleton of more.
    ModelGenModel wide = Skeleton();
    wide.skeleton.bones.resize(12);
    for (uint32_t bone = BONES; bone < 12; ++bone)
        wide.skeleton.bones[bone].flags = 1;
    StoreModel(SKELETON_ID + 1, wide);
    sets.clear();
    for (uint32_t a = 0; a < 12 && sets.size() < 300; ++a)
        for (uint32_t b = a + 1; b < 12 && sets.size() < 300; ++b)
            for (uint32_t c = b + 1; c < 12 && sets.size() < 300; ++c)
                sets.push_back({a, b, c});
    ASSERT_EQ(220u, sets.size());
    for (uint32_t a = 0; a < 12 && sets.size() < 300; ++a)
        for (uint32_t b = a + 1; b < 12 && sets.size() < 300; ++b)
            sets.push_back({a, b});
    ASSERT_EQ(286u, sets.size());
    for (uint32_t a = 0; a < 12 && sets.size() < 300; ++a)
        sets.push_back({a});
    ASSERT_EQ(298u, sets.size());
    sets.push_back({0, 1, 2, 3});
    sets.push_back({0, 1, 2, 4});
    // Each geoset of a file holds at most 256 groups: two files.
    std::vector<QuadShape> first, second;
    for (uint32_t k = 0; k < sets.size(); ++k)
        (k < 150 ? first : second).push_back({sets[k], float(k)});
    ModelGenModel a = Piece({Geoset(first)});
    ModelGenModel b = Piece({Geoset(second)});
    a.skeleton = wide.skeleton;
    b.skeleton = wide.skeleton;
    a.geometry.visibility = {{{0, 0}}};
    b.geometry.visibility = {{{0, 0}}};
    CTestLogCapture log;
    const HModel model = Dress({a, b}, nullptr, 0, SKELETON_ID + 1);
    EXPECT_EQ(1u, log.CountLines("Too many groups for")) << log.Text();
    EXPECT_EQ(1, ModelIsBuilt(model));
    const CModelGeometry& geom = Geometry(model);
    ASSERT_EQ(2u, geom.m_geoCount);
    uint32_t groups = 0, vertices = 0, triangles = 0;
    for (uint32_t k = 0; k < geom.m_geoCount; ++k) {
        const MdlGeoset record = Record(geom, k);
        EXPECT_LE(record.groupCount, 256u);
        groups += record.groupCount;
        vertices += record.vertexCount;
        triangles += record.indexCount[0] / 3;
        for (uint32_t v = 0; v < record.vertexCount; ++v)
            ASSERT_LT(ByteLoadLe32(record.vertices + (size_t)v * record.stride + 12), record.groupCount);
    }
    EXPECT_EQ(300u, groups);
    EXPECT_EQ(1200u, vertices);
    EXPECT_EQ(600u, triangles);
    // Both geosets are on the first track.
    ASSERT_EQ(2u, geom.m_visCount);
    EXPECT_EQ(2u, ByteLoadLe32(geom.m_visRecords[0]));
}

// With MODEL_FLAG_COMBINE_FILTER a part whose material needs a blit texture
// the instance lacks is left out, and the skeleton keeps only the action
// points of the emitters; without it both stay, the skeleton's own points
// too, sorted by bone.
TEST_F(ModelCombineTest, TheFilterDropsPartsWithoutTheirBlitTextures) {
    ModelGenModel skeleton = Skeleton();
    skeleton.skeleton.actionPoints = {{0x1111, {0, 0, 1}, 5, 1}, {0x2222, {0, 0, 2}, 1, 0}};
    StoreModel(SKELETON_ID + 2, skeleton);
    ModelGenModel blitted = Piece({Geoset({{{1}, 0}})});
    blitted.skeleton = skeleton.skeleton;
    blitted.geometry.mtlFormatLevel = 1;
    blitted.geometry.layeredMtls[0].stages[0].blit = 2;
    ModelGenModel smoke = Piece({Geoset({{{2}, 0}})});
    smoke.skeleton = skeleton.skeleton;
    ModelGenCloud cloud;
    cloud.words[1] = 4; // on bone 4
    cloud.words[2] = 0;
    cloud.words[4] = ModelGenFloatWord(2.0f);
    ModelGenEmitter emitter{};
    emitter[0] = 4;
    emitter[3] = ModelGenFloatWord(9.0f);
    emitter[6] = ModelGenFloatWord(0.1f);
    cloud.emitters.push_back(emitter);
    smoke.geometry.clouds.push_back(cloud);
    smoke.geometry.cloudRecords.assign(4, {});

    struct Case {
        const char* title;
        uint32_t flags;
        uint32_t geosets;
        std::vector<uint32_t> pointKeys; // in bone order
    };
    const Case cases[] = {
        {"filtered", MODEL_FLAG_COMBINE_FILTER, 1, {0}},
        {"unfiltered", 0, 2, {0x2222, 0, 0x1111}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const HModel model = Dress({blitted, smoke}, nullptr, test.flags, SKELETON_ID + 2);
        const CModelGeometry& geom = Geometry(model);
        EXPECT_EQ(test.geosets, geom.m_geoCount);
        EXPECT_EQ(1u, geom.m_sCloudCount);
        const CModelSkeleton& skel = Skel(model);
        std::vector<uint32_t> keys;
        for (uint32_t k = 0; k < skel.m_actionPointCount; ++k)
            keys.push_back(skel.m_actionPoints[k].key);
        EXPECT_EQ(test.pointKeys, keys);
        // The emitter's point sits where the emitter does, on its bone, and
        // the emitter names it.
        uint32_t emitterPoint = 0;
        while (emitterPoint < keys.size() && keys[emitterPoint])
            ++emitterPoint;
        ASSERT_LT(emitterPoint, keys.size());
        EXPECT_EQ(9.0f, skel.m_actionPoints[emitterPoint].position[2]);
        EXPECT_EQ(emitterPoint, geom.m_emitters[16]);
        // Bone 4 moves the cloud: it has a transform slot, the cloud's.
        const uint32_t cloudTransform = ByteLoadLe32(geom.m_sClouds + 4);
        const uint32_t pointBone = skel.m_actionPoints[emitterPoint].bone;
        EXPECT_FALSE(skel.m_bones[pointBone].flags & 0x10000000);
        EXPECT_LT(cloudTransform, geom.m_requiredBones);
        // Every bone's flags count the points that follow it.
        uint32_t counted = 0;
        for (uint32_t bone = 0; bone < skel.m_geoAnimCount; ++bone)
            counted += (skel.m_bones[bone].flags >> 8) & 0x1F;
        EXPECT_EQ(skel.m_actionPointCount, counted);
        HandleClose((HHandle)model);
        m_models.pop_back();
    }
}

// A geoset hidden at the coarsest level gives its part nothing there; a
// part of hidden geosets alone is hidden there itself.
TEST_F(ModelCombineTest, GeosetsHiddenAtTheCoarsestLevelStayHidden) {
    ModelGenGeoset hidden = Geoset({{{1}, 0}});
    hidden.hiddenAtCoarsest = true;
    struct Case {
        const char* title;
        bool withShown;
        uint32_t flags;
        uint32_t coarsest;
    };
    const Case cases[] = {{"beside a shown one", true, 0, 6}, {"alone", false, 1, 6}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        std::vector<ModelGenModel> pieces = {Piece({hidden})};
        if (test.withShown)
            pieces.push_back(Piece({Geoset({{{1}, 5}})}));
        const HModel model = Dress(pieces);
        const MdlGeoset record = Record(Geometry(model), 0);
        EXPECT_EQ(test.flags, record.flags);
        EXPECT_EQ(test.coarsest, record.indexCount[2]);
        if (test.withShown) {
            EXPECT_EQ(4u, ByteLoadLe16(record.indices[2]));
        }
        HandleClose((HHandle)model);
        m_models.pop_back();
    }
}

// A cloth joins its material's part: its bones and its capsule's bone are
// skinned and name their transform slots, its material the part's.
TEST_F(ModelCombineTest, ClothBonesNameTheirTransformSlots) {
    ModelGenModel piece = Piece({Geoset({{{1}, 0}})}, 2);
    ModelGenCloth cloth;
    cloth.arrayA = {1};
    cloth.arrayB = {4};
    cloth.value8 = 1;
    cloth.value13 = ModelGenFloatWord(1.0f);
    cloth.rigidness = 4;
    cloth.lockCount = 2;
    cloth.vertexValues.assign(2, 0);
    cloth.positions = {{0, 0, 10}, {10, 0, 10}, {0, 0, 0}, {10, 0, 0}};
    cloth.uvSets = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    cloth.indices = {0, 2, 1, 1, 2, 3};
    cloth.capsules.push_back({3, 0, {0, 0, 0}, {0, 0, 10}, 2.0f});
    cloth.constraints = ModelGenClothConstraints(cloth.positions, cloth.indices, cloth.lockCount, true);
    piece.geometry.cloths.push_back(cloth);
    const HModel model = Dress({piece});
    EXPECT_EQ(1, ModelIsBuilt(model));
    const CModelGeometry& geom = Geometry(model);
    ASSERT_EQ(1u, geom.m_clothCount);
    const uint8_t* const record = geom.m_clothHdrs[0];
    // Bones 1, 3 and 4 are skinned: transform slots 0, 1 and 2.
    EXPECT_EQ(2u, ByteLoadLe32(record + 46 + 4)); // its one bone, after its one set
    // Cloths find their parts before geosets: the cloth's is the first.
    EXPECT_EQ(0u, ByteLoadLe32(record + 8));
    EXPECT_EQ(1u, Record(geom, 0).mtlIndex);
    EXPECT_EQ(2u, geom.m_layeredMtlCount);
    const CModelSkeleton& skel = Skel(model);
    ASSERT_EQ(4u, skel.m_geoAnimCount);               // bones 2 and 5 go
    EXPECT_FALSE(skel.m_bones[2].flags & 0x10000000); // bone 3
    EXPECT_EQ(3u, geom.m_requiredBones);
}

} // namespace
