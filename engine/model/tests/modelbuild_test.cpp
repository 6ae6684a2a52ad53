// The instance build: instances sharing their resources but not their
// effects, lights and sounds; the placeholder of data that cannot be built;
// the model's own sounds as the sound layer receives them.
#include <gtest/gtest.h>

#include "engine/model/modelint.h"

#include "base/os/core/mem.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelresint.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsound.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {

// The resources of a description, parsed as the loader fills them.
struct Resources {
    CModelGeometryResource* geometry;
    CModelSkeletonResource* skeleton;
};

Resources MakeResources(const ModelGenModel& model, const char16_t name[]) {
    Resources out;
    out.geometry = ModelCreateGeometry(name);
    CModelGeometry& geom = out.geometry->m_geom;
    const ModelGenBytes geometryBytes = ModelGenBloatGeometry(model.geometry);
    geom.m_baseTexNameCount = (uint32_t)model.textures.size();
    geom.m_mtlNameCount = (uint32_t)model.geometryNames.size();
    EXPECT_EQ(0u, geom.Parse(geometryBytes.data(), geometryBytes.data() + geometryBytes.size()));
    geom.m_baseTexNameCount = 0;
    geom.m_mtlNameCount = 0;

    out.skeleton = ModelCreateSkeleton(name);
    CModelSkeleton& skel = out.skeleton->m_skel;
    const ModelGenBytes names = ModelGenStringList(model.soundNames);
    IMdlParseStringList(names.data(), (uint32_t)names.size(), &skel.m_soundNameCount, &skel.m_soundNames);
    skel.m_lineageCount = (uint32_t)model.animationSources.size();
    const ModelGenBytes skeletonBytes = ModelGenBloatSkeleton(model.skeleton);
    EXPECT_EQ(0u, skel.Parse(skeletonBytes.data(), skeletonBytes.data() + skeletonBytes.size()));
    IModelResourceInsert(out.geometry);
    IModelResourceInsert(out.skeleton);
    return out;
}

// Instances live in zero-filled blocks, as the handle layer makes them.
CModel* NewModel(const Resources& resources, uint32_t flags, const Coord3f& position = {0, 0, 0}) {
    void* const block = MEM_ALLOC_ZERO(sizeof(CModel));
    CModel* const model = new (block) CModel(resources.skeleton, resources.geometry, flags, &position);
    model->Build();
    return model;
}

void DeleteModel(CModel* model) {
    model->~CModel();
    MemFree(model);
}

class ModelBuildTest : public ::testing::Test {
protected:
    void SetUp() override { IModelSetRetainUnused(false); }
    void TearDown() override {
        IModelDestroyUnused();
        EXPECT_EQ(0u, IModelLiveCount());
        EXPECT_EQ(0u, IModelResourceCount());
    }
};

TEST_F(ModelBuildTest, ConstructionDefaults) {
    const Resources box = MakeResources(TestModelFind("box").model, u"box.mdl");
    CModel* const model = NewModel(box, MODEL_FLAG_NO_SOUNDS, {1, 2, 3});
    EXPECT_EQ(MODEL_FLAG_NO_SOUNDS | MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED | MODEL_FLAG_BUILT,
              model->m_flags & ~MODEL_FLAG_ANIMATED);
    EXPECT_EQ(3.0f, model->m_position[2]);
    EXPECT_EQ(1.0f, model->m_forward[1]);
    EXPECT_EQ(-1.0f, model->m_up[2]);
    EXPECT_EQ(1.0f, model->m_scale);
    EXPECT_EQ(0xFFFFFFFFu, model->m_visBits);
    EXPECT_EQ(255u, model->m_opacity);
    EXPECT_EQ(255u, model->m_fade);
    // No impostor yet: never culled by distance.
    EXPECT_TRUE(std::isinf(model->m_cullDistance));
    const float param3[4] = {0.4f, 0.4f, 0.5f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(param3[i], model->m_params[3][i]);
    EXPECT_EQ(&box.skeleton->m_skel.m_sequences[0], model->m_curSeq);
    EXPECT_EQ(1u, model->m_updateFlags & 1);
    EXPECT_EQ(1u, IModelLiveCount());
    DeleteModel(model);
}

// Action point slots wait at +infinity for the animation to place them.
TEST_F(ModelBuildTest, ActionPointSlots) {
    const ModelGenModel& description = TestModelFind("figure").model;
    const Resources figure = MakeResources(description, u"figure.mdl");
    CModel* const model = NewModel(figure, MODEL_FLAG_NO_SOUNDS);
    ASSERT_EQ(description.skeleton.actionPoints.size(), model->m_actionPointCount);
    ASSERT_NE(0u, model->m_actionPointCount);
    for (uint32_t slot = 0; slot < model->m_actionPointCount; ++slot) {
        EXPECT_TRUE(std::isinf(model->m_actionPoints[slot].position[0]));
        EXPECT_EQ(1u, model->m_actionPoints[slot].valid);
        EXPECT_EQ(nullptr, model->m_actionPoints[slot].links);
    }
    DeleteModel(model);
}

// Every demo model builds: geosets alone, effects alone or both.
TEST_F(ModelBuildTest, EveryDemoBuilds) {
    for (const TestModel& demo : TestModelDemos()) {
        if (!demo.model.hasGeometry || !demo.model.hasSkeleton)
            continue;
        SCOPED_TRACE(demo.name);
        const Resources resources = MakeResources(demo.model, u"demo.mdl");
        CModel* const model = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
        EXPECT_TRUE(model->m_flags & MODEL_FLAG_BUILT);
        EXPECT_TRUE(model->m_grModel);
        EXPECT_EQ(demo.model.geometry.lights.size(), model->m_lightCount);
        DeleteModel(model);
    }
}

// Two instances of the torch: one geometry, one skeleton, one set of
// geosets; a graphics model and a light each.
TEST_F(ModelBuildTest, InstancesShareResourcesNotLights) {
    const Resources torch = MakeResources(TestModelFind("torch").model, u"torch.mdl");
    CModel* const first = NewModel(torch, MODEL_FLAG_NO_SOUNDS);
    CModel* const second = NewModel(torch, MODEL_FLAG_NO_SOUNDS);
    EXPECT_EQ(first->m_geom, second->m_geom);
    EXPECT_EQ(first->m_skel, second->m_skel);
    EXPECT_EQ(2u, torch.geometry->m_instanceCount);
    EXPECT_EQ(2u, torch.skeleton->m_instanceCount);
    ASSERT_TRUE(first->m_grModel && second->m_grModel);
    EXPECT_NE(first->m_grModel, second->m_grModel);
    ASSERT_EQ(1u, first->m_lightCount);
    ASSERT_EQ(1u, second->m_lightCount);
    EXPECT_NE(first->m_lights[0], second->m_lights[0]);
    EXPECT_TRUE(first->m_flags & MODEL_FLAG_ANIMATED); // a light animates

    DeleteModel(first);
    EXPECT_EQ(1u, torch.geometry->m_instanceCount);
    EXPECT_EQ(2u, IModelResourceCount());
    // The last live instance takes the unused resources with it.
    DeleteModel(second);
    EXPECT_EQ(0u, IModelResourceCount());
}

TEST_F(ModelBuildTest, RetainedResourcesOutliveTheirInstances) {
    IModelSetRetainUnused(true);
    const Resources box = MakeResources(TestModelFind("box").model, u"box.mdl");
    DeleteModel(NewModel(box, 0));
    EXPECT_EQ(box.geometry, IModelResourceFind(MODEL_RESOURCE_GEOMETRY, u"box.mdl"));
    // Built again on the same geometry: its geosets are made once.
    const HGrGeoset geoset = box.geometry->Geoset(0, 0);
    CModel* const again = NewModel(box, 0);
    EXPECT_EQ(geoset, box.geometry->Geoset(0, 0));
    DeleteModel(again);
}

// Data that cannot make a model draws as the placeholder and says it is not
// built: no sequence, or geosets moved by bones the skeleton lacks (logged).
TEST_F(ModelBuildTest, PlaceholderForDataThatCannotBeBuilt) {
    struct Case {
        const char* title;
        const char* geometryOf;
        const char* skeletonOf;
        bool clearSequences;
        bool logged;
    };
    const Case cases[] = {
        {"skeleton without sequences", "box", "box", true, false},
        {"geometry of more bones than the skeleton", "figure", "box", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ModelGenModel description = TestModelFind(c.geometryOf).model;
        const ModelGenModel& other = TestModelFind(c.skeletonOf).model;
        description.skeleton = other.skeleton;
        description.soundNames = other.soundNames;
        description.animationSources = other.animationSources;
        const Resources resources = MakeResources(description, u"mixed.mdl");
        if (c.clearSequences) {
            // A parse refuses a skeleton without sequences; a cleared one is
            // what a failed load leaves.
            resources.skeleton->m_skel.Clear();
        }
        CTestLogCapture log;
        CModel* const model = NewModel(resources, 0);
        EXPECT_FALSE(model->m_flags & MODEL_FLAG_BUILT);
        EXPECT_TRUE(model->m_grModel);
        EXPECT_EQ(0u, model->m_lightCount);
        EXPECT_EQ(c.logged ? 1u : 0u, log.CountLines("bones, its skeleton"));
        DeleteModel(model);
    }
}

// Each streak system is a component of its own; an emitter keeps the number
// of its colour track, and a trail the graphics layer refuses is left out
// with the layer's log line while the model builds.
TEST_F(ModelBuildTest, StreaksWithTheirEmitters) {
    ModelGenModel description = TestModelFind("blade").model;
    description.skeleton.kindA = {{0x1234, std::vector<uint8_t>(8)}, {0x5678, std::vector<uint8_t>(8)}};
    ASSERT_EQ(1u, description.geometry.streaks.size());
    ModelGenStreak keyed = description.geometry.streaks[0];
    keyed[20] = 0x5678;
    ModelGenStreak refused = keyed;
    refused[18] = ModelGenFloatWord(0.0f); // no period
    ModelGenStreak unknownKey = keyed;
    unknownKey[20] = 0x9999;
    description.geometry.streaks.push_back(keyed);
    description.geometry.streaks.push_back(refused);
    description.geometry.streaks.push_back(unknownKey);
    const Resources blade = MakeResources(description, u"blade.mdl");

    CTestLogCapture log;
    CModel* const model = NewModel(blade, MODEL_FLAG_NO_SOUNDS);
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_BUILT);
    ASSERT_EQ(1u, model->m_streakCount);
    EXPECT_TRUE(model->m_streaks[0]);
    const uint32_t tracks[4] = {0, 2, 0, 0};
    for (uint32_t emitter = 0; emitter < 4; ++emitter)
        EXPECT_EQ(tracks[emitter], model->m_streakEmitters[emitter * 7]) << emitter;
    EXPECT_EQ(1u, log.CountLines("Streak emitter left out"));
    CModel* const second = NewModel(blade, MODEL_FLAG_NO_SOUNDS);
    EXPECT_NE(model->m_streaks[0], second->m_streaks[0]);
    DeleteModel(second);
    DeleteModel(model);
}

// The model's own sounds (those of no sequence) start with the build, at
// their places, with the model's flags; sequence sounds wait for their
// sequence, and none start with MODEL_FLAG_NO_SOUNDS.
TEST_F(ModelBuildTest, ModelSoundsStartWithTheBuild) {
    CTestSoundKit kit;
    kit.m_source.SetFormat(TestSoundFormat(44100, 1), 88200);
    kit.Start();

    ModelGenModel description = TestModelFind("figure").model;
    description.soundNames = {u"Sound\\hum.wav", u"buzz.wav"};
    ModelGenSound hum;
    hum.sequenceId = MODELGEN_SOUND_ANY_SEQUENCE;
    hum.file = 0;
    hum.radius = 300.0f;
    hum.position = {10, -20, 30};
    ModelGenSound buzz = hum;
    buzz.file = 1;
    buzz.position = {0, 0, 5};
    description.skeleton.sounds.push_back(hum);
    description.skeleton.sounds.push_back(buzz);
    const Resources figure = MakeResources(description, u"Models\\figure.mdl");

    CModel* const silent = NewModel(figure, MODEL_FLAG_NO_SOUNDS);
    EXPECT_TRUE(kit.m_source.Requests().empty());
    EXPECT_EQ(0u, silent->m_sounds.Count());

    CModel* const model = NewModel(figure, 0, {100, 200, 300});
    const auto& requests = kit.m_source.Requests();
    ASSERT_EQ(2u, requests.size());
    // A relative name lies beside the skeleton's file.
    EXPECT_EQ("Models\\Sound\\hum.wav", requests[0].fileName);
    EXPECT_EQ("Models\\buzz.wav", requests[1].fileName);
    ASSERT_EQ(2u, model->m_sounds.Count());
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_SOUNDS_MADE);
    EXPECT_EQ(300.0f, requests[0].info.radius);
    // Looping and movable effects, for the model moves them along.
    EXPECT_EQ(0x811u, requests[0].info.flags & 0x811u);
    // The first placement (forward (0, 1, 0), up (0, 0, -1)) turns nothing.
    EXPECT_EQ(110.0f, requests[0].info.position.x);
    EXPECT_EQ(180.0f, requests[0].info.position.y);
    EXPECT_EQ(330.0f, requests[0].info.position.z);
    EXPECT_EQ(10.0f, model->m_sounds[0].offset[0]);
    EXPECT_EQ(5.0f, model->m_sounds[1].offset[2]);
    DeleteModel(model);
    DeleteModel(silent);
}

} // namespace
