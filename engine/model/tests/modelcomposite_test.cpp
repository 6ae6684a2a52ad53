// Composited models over the demo models in a scratch default archive: the
// private skeleton copy and its lineage, the placeholder before and after
// the geometries are set, the models linked at action points that survive
// the rebuild, and the contracts of the calls.

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelload.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"

#include "base/rtl/file.h"
#include "engine/model/mdlfile.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t KEY = 0x1234;
constexpr uint32_t OTHER_KEY = 0x5678;

std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

class ModelCompositeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("modelcomposite");
        ASSERT_NE(nullptr, m_archive);
        IModelSetRetainUnused(false);
        ASSERT_EQ(0u, IModelResourceCount());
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

    static void Store(FileId fileId, uint8_t stream, const std::vector<uint8_t>& bytes) {
        uint32_t error = 0;
        const HFile file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, file) << error;
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
    }
    // The box under a new id, with action points of its own.
    static FileId StoreBoxWithPoints(std::vector<ModelGenActionPoint> points) {
        ModelGenModel model = TestModelFind("box").model;
        model.skeleton.actionPoints = std::move(points);
        const FileId fileId = MODELGEN_DEMO_FIRST + 0x100;
        Store(fileId, MDL_STREAM_BLOATED, ModelGenBloatModel(model).bloated);
        return fileId;
    }

    HModel Composite(const std::u16string& name, uint32_t flags = MODEL_FLAG_NO_SOUNDS) {
        const Coord3f position = {1, 2, 3};
        return Keep(ModelCreateComposite(name.c_str(), &position, flags, nullptr));
    }
    HModel Keep(HModel model) {
        EXPECT_TRUE(model);
        m_models.push_back(model);
        return model;
    }
    void Close(HModel model) {
        std::erase(m_models, model);
        HandleClose((HHandle)model);
    }

    HArchive m_archive = nullptr;
    std::vector<HModel> m_models;
};

CModelSkeletonResource* CachedSkeleton(const std::u16string& name) {
    return (CModelSkeletonResource*)ModelFindResource(MODEL_RESOURCE_SKELETON, name.c_str());
}

// A composite draws its placeholder on a copy of the file's skeleton that
// shares the cached skeleton's arrays; its empty geometry is its own.
TEST_F(ModelCompositeTest, TheSkeletonIsAPrivateCopyOfTheCachedOne) {
    const TestModel& box = TestModelFind("box");
    Store(box.fileId, MDL_STREAM_BLOATED, box.files.bloated);
    const std::u16string name = IdPath(box.fileId);
    const HModel model = Composite(name);
    const CModel* const instance = IModelGet(model);

    EXPECT_EQ(0, ModelIsBuilt(model));
    EXPECT_NE(nullptr, instance->m_grModel);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_NO_IMPOSTOR);
    CModelSkeletonResource* const parent = CachedSkeleton(name);
    ASSERT_NE(nullptr, parent);
    const CModelSkeletonResource* const copy = instance->m_skel;
    EXPECT_NE(parent, copy);
    EXPECT_EQ(parent, copy->m_parent);
    EXPECT_EQ(1u, parent->m_instanceCount);
    EXPECT_EQ(1u, copy->m_instanceCount);
    EXPECT_EQ(parent->m_skel.m_sequences, copy->m_skel.m_sequences);
    EXPECT_EQ(parent->m_skel.m_seqCount, copy->m_skel.m_seqCount);
    EXPECT_TRUE(copy->m_skel.m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED);
    EXPECT_FALSE(parent->m_skel.m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED);
    // Only the skeleton was asked of the file; the geometry is not cached.
    EXPECT_EQ(u"", std::u16string(instance->m_geom->m_fileName));
    EXPECT_EQ(nullptr, ModelFindResource(MODEL_RESOURCE_GEOMETRY, name.c_str()));
    EXPECT_EQ(nullptr, ModelFindResource(MODEL_RESOURCE_GEOMETRY, u""));

    char16_t buffer[FILE_ID_PATH_CHARS];
    ModelGetFileName(model, FILE_ID_PATH_CHARS, buffer);
    EXPECT_EQ(name, std::u16string(buffer));

    // The copy goes with its instance and lets its parent go: the last
    // instance empties the cache.
    Close(model);
    EXPECT_EQ(0u, IModelResourceCount());
}

// The lineage is copied member by member, each copy holding its member.
TEST_F(ModelCompositeTest, TheLineageIsCopiedToo) {
    const TestModel& mimic = TestModelFind("mimic");
    const TestModel& figure = TestModelFind("figure");
    Store(mimic.fileId, MDL_STREAM_STORED, mimic.stored);
    Store(figure.fileId, MDL_STREAM_BLOATED, figure.files.bloated);
    const std::u16string name = IdPath(mimic.fileId);
    const HModel model = Composite(name);
    const CModelSkeletonResource* const parent = CachedSkeleton(name);
    ASSERT_NE(nullptr, parent);
    ASSERT_EQ(1u, parent->m_lineageSlots);
    CModelSkeletonResource* const member = parent->m_lineage[0];

    const auto checkCopy = [&](const char* when) {
        SCOPED_TRACE(when);
        const CModelSkeletonResource* const copy = IModelGet(model)->m_skel;
        ASSERT_EQ(1u, copy->m_lineageSlots);
        ASSERT_NE(copy->m_lineage, parent->m_lineage);
        const CModelSkeletonResource* const memberCopy = copy->m_lineage[0];
        EXPECT_NE(member, memberCopy);
        EXPECT_EQ(member, memberCopy->m_parent);
        EXPECT_EQ(1u, memberCopy->m_instanceCount);
        // The parent's lineage holds one, the copy another.
        EXPECT_EQ(2u, member->m_instanceCount);
        // The combine reduces the member's bones with the copy's: the
        // figure keeps all three.
        EXPECT_EQ(member->m_skel.m_geoAnimCount, memberCopy->m_skel.m_geoAnimCount);
        EXPECT_EQ(member->m_skel.m_bones[2].pivot[2], memberCopy->m_skel.m_bones[2].pivot[2]);
        EXPECT_EQ(parent->m_skel.m_sequences, copy->m_skel.m_sequences);
    };
    checkCopy("created");
    const std::u16string figureName = IdPath(figure.fileId);
    const char16_t* const names[1] = {figureName.c_str()};
    ModelSetGeometries(model, 1, names, nullptr);
    checkCopy("rebuilt");
}

// The box's vertices carry no group word: it cannot be combined, and the
// composite stays the placeholder; the rebuild reports every source skipped,
// loads and releases them, and keeps the models linked at action points
// whose keys survive.
TEST_F(ModelCompositeTest, SetGeometriesRebuildsAndKeepsTheLinks) {
    const TestModel& box = TestModelFind("box");
    Store(box.fileId, MDL_STREAM_BLOATED, box.files.bloated);
    const FileId pointsId = StoreBoxWithPoints({{KEY, {0, 0, 10}, 0, 0}, {OTHER_KEY, {0, 0, 20}, 0, 0}});
    const HModel model = Composite(IdPath(pointsId));
    const std::u16string boxName = IdPath(box.fileId);
    const Coord3f origin = {0, 0, 0};
    const HModel child = Keep(ModelCreate(boxName.c_str(), &origin, MODEL_FLAG_NO_SOUNDS, nullptr));
    ModelLink(model, OTHER_KEY, child, MODEL_LINK_VALID);
    CModel* const instance = IModelGet(model);
    ASSERT_EQ(2u, instance->m_actionPointCount);
    ASSERT_NE(nullptr, instance->m_actionPoints[1].links);
    instance->m_visBits = 0;
    const HGrModel before = instance->m_grModel;

    const std::u16string missing = IdPath(MODELGEN_DEMO_FIRST + 0x200);
    const char16_t* const names[2] = {boxName.c_str(), missing.c_str()};
    uint32_t results[2] = {7, 7};
    CTestLogCapture log;
    ModelSetGeometries(model, 2, names, results);
    EXPECT_EQ(1u, log.CountLines("could not be opened")) << log.Text();
    EXPECT_EQ(0u, results[0]);
    EXPECT_EQ(0u, results[1]);
    EXPECT_EQ(0, ModelIsBuilt(model));
    EXPECT_NE(before, instance->m_grModel);
    EXPECT_EQ(0xFFFFFFFFu, instance->m_visBits);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY);
    // The sources were loaded for the combine and let go after it.
    const CModelResource* const source = ModelFindResource(MODEL_RESOURCE_GEOMETRY, boxName.c_str());
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(1u, source->m_instanceCount); // the child's

    ASSERT_EQ(2u, instance->m_actionPointCount);
    EXPECT_EQ(nullptr, instance->m_actionPoints[0].links);
    ASSERT_NE(nullptr, instance->m_actionPoints[1].links);
    ASSERT_EQ(1u, instance->m_actionPoints[1].links->Count());
    EXPECT_EQ(IModelGet(child), (*instance->m_actionPoints[1].links)[0]);
    EXPECT_EQ(1u, instance->m_linkedCount);
    EXPECT_TRUE(IModelGet(child)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(2u, IModelGet(child)->RefCount());

    // By file id, into no results array.
    const uint32_t ids[1] = {box.fileId};
    ModelSetGeometriesById(model, 1, ids, nullptr);
    EXPECT_EQ(0, ModelIsBuilt(model));
    EXPECT_EQ(1u, instance->m_linkedCount);

    // The child lives on with its parent after its own handle closed, and
    // goes with it.
    Close(child);
    Close(model);
    EXPECT_EQ(0u, IModelLiveCount());
}

// A deformer playing when the geometries change plays on afterwards, asked
// again of the rebuilt skeleton with its weight and flags.
TEST_F(ModelCompositeTest, DeformersAreAppliedAgainAfterTheRebuild) {
    const TestModel& box = TestModelFind("box");
    Store(box.fileId, MDL_STREAM_BLOATED, box.files.bloated);
    ModelGenModel deforming = box.model;
    const uint32_t seqId = deforming.skeleton.sequences[0].id;
    deforming.skeleton.records16.push_back({{0, seqId, 0}, {1}});
    const FileId fileId = MODELGEN_DEMO_FIRST + 0x100;
    Store(fileId, MDL_STREAM_BLOATED, ModelGenBloatModel(deforming).bloated);
    const HModel model = Composite(IdPath(fileId));
    CModel* const instance = IModelGet(model);
    const CModelSkeleton& skel = instance->m_skel->m_skel;
    IModelDeformerAdd(&instance->m_anim, &skel, &skel, u"box", 0, seqId, 0.5f, MODEL_PLAY_ONCE,
                      &instance->m_flags);
    ASSERT_EQ(1u, instance->m_anim.deformers.Count());
    instance->m_anim.deformers[0].state.time += 1000;

    const std::u16string boxName = IdPath(box.fileId);
    const char16_t* const names[1] = {boxName.c_str()};
    CTestLogCapture log;
    ModelSetGeometries(model, 1, names, nullptr);
    EXPECT_EQ(0u, log.CountLines("deformers")) << log.Text();
    ASSERT_EQ(1u, instance->m_anim.deformers.Count());
    const ModelSeqDeformer& deformer = instance->m_anim.deformers[0];
    EXPECT_EQ(0u, deformer.bone);
    EXPECT_EQ(0.5f, deformer.weight);
    EXPECT_EQ((uint32_t)MODEL_PLAY_ONCE, deformer.state.flags);
    EXPECT_EQ(&instance->m_skel->m_skel.m_sequences[0], deformer.state.sequence);
    // Asked again, it starts over.
    EXPECT_EQ(deformer.state.sequence->start, deformer.state.time);
}

TEST_F(ModelCompositeTest, ContractsOfTheCompositeCalls) {
    const TestModel& box = TestModelFind("box");
    Store(box.fileId, MDL_STREAM_BLOATED, box.files.bloated);
    const std::u16string name = IdPath(box.fileId);
    const Coord3f origin = {0, 0, 0};
    EXPECT_DEATH(ModelCreateComposite(nullptr, &origin, 0, nullptr), "Assertion: skelFileName");
    const HModel composite = Composite(name);
    const char16_t* const names[1] = {name.c_str()};
    EXPECT_DEATH(ModelSetGeometries(composite, 0, names, nullptr), "Assertion: geomCount");
    EXPECT_DEATH(ModelSetGeometries(composite, 1, nullptr, nullptr), "Assertion: geomFileNames");
    EXPECT_DEATH(ModelSetGeometriesById(composite, 1, nullptr, nullptr), "Assertion: fileIds");
    // A model of the cache is no composite: its skeleton is shared.
    const HModel plain = Keep(ModelCreate(name.c_str(), &origin, MODEL_FLAG_NO_SOUNDS, nullptr));
    EXPECT_DEATH(ModelSetGeometries(plain, 1, names, nullptr),
                 "Assertion: \\(m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED\\) \\|\\| "
                 "!m_skel->IsValid\\(\\)");
    const std::u16string missing = IdPath(MODELGEN_DEMO_FIRST + 0x200);
    const HModel unbuilt = Keep(ModelCreate(missing.c_str(), &origin, MODEL_FLAG_NO_SOUNDS, nullptr));
    EXPECT_DEATH(ModelSetGeometries(unbuilt, 1, names, nullptr), "Assertion: m_parent");
}

} // namespace
