// The instance build: instances sharing their resources but not their
// effects, lights and sounds; the placeholder of data that cannot be built;
// the model's own sounds as the sound layer receives them.
#include <gtest/gtest.h>

#include "engine/model/modelint.h"
#include "engine/model/tests/modelinstkit.h"

#include "base/os/core/mem.h"
#include "base/rtl/file.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtransform.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelbuildint.h"
#include "engine/model/modelevalint.h"
#include "engine/model/modelresint.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsound.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

// Instances live in zero-filled blocks, as the handle layer makes them.
CModel* NewModel(const TestModelResources& resources, uint32_t flags, const Coord3f& position = {0, 0, 0}) {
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
    const TestModelResources box = TestModelResourcesCreate(TestModelFind("box").model, u"box.mdl");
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
    // The demo box allows no impostor: never culled by distance.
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
    const TestModelResources figure = TestModelResourcesCreate(description, u"figure.mdl");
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
        const TestModelResources resources = TestModelResourcesCreate(demo.model, u"demo.mdl");
        CModel* const model = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
        EXPECT_TRUE(model->m_flags & MODEL_FLAG_BUILT);
        EXPECT_TRUE(model->m_grModel);
        EXPECT_EQ(demo.model.geometry.lights.size(), model->m_lightCount);
        DeleteModel(model);
    }
}

// A light's range is kept only where the layer has one: a directional
// light whose record gives a far distance builds, and so does its animation.
TEST_F(ModelBuildTest, DirectionalLightsTakeNoRange) {
    ModelGenModel description = TestModelFind("torch").model;
    ASSERT_EQ(1u, description.geometry.lights.size());
    description.geometry.lights[0][0] = (description.geometry.lights[0][0] & ~0xFFu) | 1;
    ASSERT_NE(0u, description.geometry.lights[0][3]); // its far distance
    ModelGenLightTrack reach;
    reach.farRange = {{0.0f, 100.0f}, {1.0f, 300.0f}};
    description.geometry.lightTracks = {reach};
    const TestModelResources torch = TestModelResourcesCreate(description, u"sun.mdl");
    CModel* const model = NewModel(torch, MODEL_FLAG_NO_SOUNDS);
    ASSERT_EQ(1u, model->m_lightCount);
    EXPECT_FALSE(IModelLightHasRange(torch.geometry->m_geom, 0));
    IModelEvalLights(model);
    DeleteModel(model);
}

// Two instances of the torch: one geometry, one skeleton, one set of
// geosets; a graphics model and a light each.
TEST_F(ModelBuildTest, InstancesShareResourcesNotLights) {
    const TestModelResources torch = TestModelResourcesCreate(TestModelFind("torch").model, u"torch.mdl");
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
    const TestModelResources box = TestModelResourcesCreate(TestModelFind("box").model, u"box.mdl");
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
        const TestModelResources resources = TestModelResourcesCreate(description, u"mixed.mdl");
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
    const TestModelResources blade = TestModelResourcesCreate(description, u"blade.mdl");

    CTestLogCapture log;
    CModel* const model = NewModel(blade, MODEL_FLAG_NO_SOUNDS);
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_BUILT);
    ASSERT_EQ(1u, model->m_streakCount);
    EXPECT_TRUE(model->m_streaks[0]);
    // The refused record feeds no emitter, and the one after it is the
    // streak's third.
    const uint32_t tracks[4] = {0, 2, 0, 0};
    const uint32_t numbers[4] = {0, 1, MODEL_NO_STREAK_EMITTER, 2};
    for (uint32_t emitter = 0; emitter < 4; ++emitter) {
        EXPECT_EQ(tracks[emitter], model->m_streakEmitters[emitter].colorTrack) << emitter;
        EXPECT_EQ(numbers[emitter], model->m_streakEmitterNumbers[emitter]) << emitter;
    }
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
    const TestModelResources figure = TestModelResourcesCreate(description, u"Models\\figure.mdl");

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

// ---------------------------------------------------------------------------
// Effects, and the graphics model as the driver sees it

// A kind-A record of two colour keys: the times (model time), then the
// colours.
ModelGenRecord8 ColourTrack(uint32_t key, const uint32_t times[2], const uint32_t colours[2]) {
    ModelGenRecord8 record;
    record.head = key;
    for (const uint32_t word : {times[0], times[1], colours[0], colours[1]}) {
        for (uint32_t byte = 0; byte < 4; ++byte)
            record.entries.push_back(uint8_t(word >> (8 * byte)));
    }
    return record;
}

// The torch with the flag's cloth, the rod's arcs and the blade's streak:
// one component of every kind, each on material 1.
ModelGenModel EveryComponent() {
    ModelGenModel model = TestModelFind("torch").model;
    const ModelGenModel& rod = TestModelFind("rod").model;
    model.geometry.cloths = TestModelFind("flag").model.geometry.cloths;
    model.geometry.lightning = rod.geometry.lightning;
    model.skeleton.actionPoints = rod.skeleton.actionPoints;
    const ModelGenGeometry& blade = TestModelFind("blade").model.geometry;
    model.geometry.streakSystems = blade.streakSystems;
    model.geometry.streaks = blade.streaks;
    return model;
}

// Models drawn on the recording driver: what each submodel drew, by its
// number. The eye looks along +z at the models' origin 100 units ahead.
class ModelBuildDrawTest : public ModelBuildTest {
protected:
    struct Drawn {
        uint32_t type;
        uint32_t setId;
        uint32_t color;
        uint32_t frustumId;
        uint32_t drawFlags;
    };

    void SetUp() override {
        ModelBuildTest::SetUp();
        m_device = grtest::CreateDevice();
        for (const uint32_t t : TRANSFORMS) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 3.14159265f / 2, 1000.0f, 1.0f,
                               GR_PERSPECTIVE_VERTICAL);
        const float ahead[3] = {0, 0, 100};
        GrTransformTranslate(GR_TRANSFORM_VIEW, ahead);
    }
    void TearDown() override {
        for (const uint32_t t : TRANSFORMS)
            GrTransformPop(t, 1);
        HandleClose((HHandle)m_device);
        ModelBuildTest::TearDown();
    }

    // Steps every effect of the model once, so that each has something to
    // draw: particles, a bolt, a streak section.
    static void StepEffects(const CModel& model) {
        const float still[3] = {0, 0, 0};
        for (uint32_t i = 0; i < model.m_cloudCount; ++i) {
            const int enabled[1] = {1};
            GrCloudSetEmitterTransform(model.m_clouds[i].cloud, 0);
            GrCloudUpdate(model.m_clouds[i].cloud, 0.1f, still, 1, enabled);
        }
        for (uint32_t i = 0; i < model.m_lightningCount; ++i)
            GrLightningUpdate(model.m_lightnings[i], 0.1f, 0xFFFFFFFF, 0xFFFFFFFF);
        for (uint32_t i = 0; i < model.m_streakCount; ++i) {
            const float a0[3] = {0, 0, 0}, b0[3] = {0, 0, 10}, a1[3] = {5, 0, 0}, b1[3] = {5, 0, 10};
            GrStreakSetEmitter(model.m_streaks[i], 0, 0.05f, a0, still, b0, still);
            GrStreakSetEmitter(model.m_streaks[i], 0, 0.05f, a1, still, b1, still);
            GrStreakUpdateBounds(model.m_streaks[i]);
        }
    }

    // The draw entries of the model by submodel number; its driver id in
    // *modelId.
    std::map<uint32_t, Drawn> Draw(HGrModel model, uint32_t* modelId = nullptr) {
        GrModelSetTransform(model, 0);
        GrModelAttachFrustum(model);
        grtest::GetDriver().Clear();
        GrDeviceRenderModels(m_device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::map<uint32_t, Drawn> drawn;
        for (const grtest::Record& batch : grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH)) {
            for (const grtest::Record& record : batch.Nested()) {
                if (record.type != DDI_CMD_DRAW_GEOSET && record.type != DDI_CMD_DRAW_DYNASET)
                    continue;
                const DdiCmdDrawEntry entry = record.Payload<DdiCmdDrawEntry>();
                drawn[entry.index] = {record.type, entry.setId, entry.color, entry.frustumId,
                                      entry.drawFlags};
                if (modelId)
                    *modelId = entry.modelId;
            }
        }
        return drawn;
    }

    // The colours of the vertices a drawn effect writes for the driver
    // (clouds and lightning write the same vertex).
    static std::vector<uint32_t> VertexColours(uint32_t modelId, uint32_t submodel, const Drawn& drawn) {
        EXPECT_EQ(CloudVertex::Fvf, DdiDynasetGetFvf(drawn.setId));
        const uint32_t vertexCount = DdiDynasetGetVertexCount(drawn.setId);
        const uint32_t indexCount = DdiDynasetGetIndexCount(drawn.setId);
        std::vector<CloudVertex> vertices(vertexCount);
        std::vector<uint16_t> indices(indexCount);
        const GrMatrix* transforms = nullptr;
        DdiModelGetTransforms(modelId, submodel, &transforms);
        uint32_t groupFlag = 0;
        DdiDynasetOutputVertices(vertexCount, vertices.data(), CloudVertex::Fvf, indexCount, indices.data(),
                                 drawn.setId, drawn.frustumId, transforms, &groupFlag, drawn.drawFlags);
        std::vector<uint32_t> colours;
        for (const CloudVertex& vertex : vertices)
            colours.push_back(vertex.color);
        return colours;
    }

    static constexpr uint32_t TRANSFORMS[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};
    HGrDevice m_device = nullptr;
};

// The geosets come first, then the instance's cloud, cloth, lightning and
// streak, each with the colour of a new model, and the graphics model wears
// the skeleton's file id as its tag.
TEST_F(ModelBuildDrawTest, ComponentsInOrderWithTheirColourAndTag) {
    constexpr FileId FILE_ID = 0x780042;
    const std::u16string name = ModelGenDemoFilePath(FILE_ID);
    const TestModelResources resources = TestModelResourcesCreate(EveryComponent(), name.c_str());
    CModel* const model = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
    ASSERT_TRUE(model->m_flags & MODEL_FLAG_BUILT);
    ASSERT_EQ(1u, model->m_cloudCount);
    ASSERT_EQ(1u, model->m_clothCount);
    ASSERT_EQ(1u, model->m_lightningCount);
    ASSERT_EQ(1u, model->m_streakCount);
    ASSERT_TRUE(model->m_clouds[0].cloud && model->m_iCloths[0] && model->m_lightnings[0] &&
                model->m_streaks[0]);
    EXPECT_EQ(1u, model->m_clouds[0].flag);
    StepEffects(*model);

    // The same handles in the order the build must have given them.
    const HHandle expected[] = {(HHandle)resources.geometry->Geoset(0, 0), (HHandle)model->m_clouds[0].cloud,
                                (HHandle)model->m_iCloths[0], (HHandle)model->m_lightnings[0],
                                (HHandle)model->m_streaks[0]};
    const uint32_t white = 0xFFFFFFFF;
    const HGrMaterial material = GrBuildColorMaterial(&white);
    const HGrMaterial materials[5] = {material, material, material, material, material};
    const HGrModel reference = GrModelCreate(5, expected, materials, nullptr, nullptr);

    uint32_t modelId = 0;
    const std::map<uint32_t, Drawn> built = Draw(model->m_grModel, &modelId);
    const std::map<uint32_t, Drawn> wanted = Draw(reference);
    ASSERT_EQ(5u, wanted.size());
    ASSERT_EQ(5u, built.size());
    const uint32_t types[5] = {DDI_CMD_DRAW_GEOSET, DDI_CMD_DRAW_DYNASET, DDI_CMD_DRAW_DYNASET,
                               DDI_CMD_DRAW_DYNASET, DDI_CMD_DRAW_DYNASET};
    for (uint32_t submodel = 0; submodel < 5; ++submodel) {
        SCOPED_TRACE(submodel);
        EXPECT_EQ(types[submodel], built.at(submodel).type);
        EXPECT_EQ(wanted.at(submodel).setId, built.at(submodel).setId);
        // Parameter 3 (0.4, 0.4, 0.5) at full fade, truncated.
        EXPECT_EQ(0xFF66667Fu, built.at(submodel).color);
        // One geoset and one effect of each kind: part k is submodel k.
        EXPECT_EQ(submodel, IModelGetPartSubmodel(model, submodel, 0));
    }
    EXPECT_EQ(FILE_ID | 0xF0000000u, DdiModelGetTag(modelId));
    HandleClose((HHandle)reference);
    HandleClose((HHandle)material);
    DeleteModel(model);
}

// A geometry that reserves the identity and the projection transforms gets
// them right after the skeleton's texture animations; the projection takes
// clip space to texture space, y down.
TEST_F(ModelBuildDrawTest, ReservedTextureTransforms) {
    ModelGenModel description = TestModelFind("box").model;
    description.geometry.classFlags |= 0x8000 | 0x10000;
    const TestModelResources box = TestModelResourcesCreate(description, u"box.mdl");
    CModel* const model = NewModel(box, MODEL_FLAG_NO_SOUNDS);
    ASSERT_TRUE(box.geometry->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM);
    uint32_t modelId = 0;
    ASSERT_FALSE(Draw(model->m_grModel, &modelId).empty());
    const int32_t first = (int32_t)box.skeleton->m_skel.m_texAnimCount;
    const int32_t layers[2] = {first, first + 1};
    const int32_t projective[2] = {1, 1};
    float* matrices = nullptr;
    DdiModelGetTexMatrices(modelId, 2, layers, projective, &matrices);
    // Rows of the transposed 4 x 4 matrices the driver reads.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float projection[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
    for (uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(identity[k], matrices[k]) << k;
        EXPECT_EQ(projection[k], matrices[16 + k]) << k;
    }
    DeleteModel(model);
}

// Each instance makes its own effects from the shared records.
TEST_F(ModelBuildTest, EffectsBelongToTheirInstance) {
    const TestModelResources resources = TestModelResourcesCreate(EveryComponent(), u"every.mdl");
    CModel* const first = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
    CModel* const second = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
    EXPECT_NE(first->m_clouds[0].cloud, second->m_clouds[0].cloud);
    EXPECT_NE(first->m_iCloths[0], second->m_iCloths[0]);
    EXPECT_NE(first->m_lightnings[0], second->m_lightnings[0]);
    EXPECT_TRUE(first->m_flags & MODEL_FLAG_ANIMATED);
    DeleteModel(second);
    DeleteModel(first);
}

// What the layer would refuse or read past leaves that effect out, logged,
// while the model builds and the effects after it keep their numbers in
// order.
TEST_F(ModelBuildTest, EffectsThatCannotBeMadeAreLeftOut) {
    struct Case {
        const char* title;
        void (*spoil)(ModelGenModel* model);
        uint32_t part;
        const char* logged;
    };
    const Case cases[] = {
        {"negative particle scale",
         [](ModelGenModel* m) { m->geometry.clouds[0].words[4] = ModelGenFloatWord(-1.0f); },
         MODEL_PART_CLOUD, "particle scale is negative"},
        {"flipbook words without cells across", [](ModelGenModel* m) { m->geometry.clouds[0].words[18] = 4; },
         MODEL_PART_CLOUD, "no cells across"},
        {"obstacles the block lacks", [](ModelGenModel* m) { m->geometry.clouds[0].words[21] = 3; },
         MODEL_PART_CLOUD, "obstacles run past"},
        {"a lifetime the layer refuses", [](ModelGenModel* m) { m->geometry.clouds[0].words[13] = 0; },
         MODEL_PART_CLOUD, "the graphics layer refused it"},
        {"an emitter the layer refuses", [](ModelGenModel* m) { m->geometry.clouds[0].emitters[0][6] = 0; },
         MODEL_PART_CLOUD, "refused an emitter"},
        {"a vertex group of no transform", [](ModelGenModel* m) { m->geometry.cloths[0].arrayA = {0}; },
         MODEL_PART_CLOTH, "moves with no transform"},
        {"groups past their transforms", [](ModelGenModel* m) { m->geometry.cloths[0].arrayA = {2}; },
         MODEL_PART_CLOTH, "run past their transforms"},
        // An index near 2^25 once asked the combiner for some 1.5 GB of
        // world transforms.
        {"a bone the skeleton lacks", [](ModelGenModel* m) { m->geometry.cloths[0].arrayB = {0x01700000}; },
         MODEL_PART_CLOTH, "a bone its skeleton lacks"},
        {"five texture sets",
         [](ModelGenModel* m) {
             ModelGenCloth& cloth = m->geometry.cloths[0];
             cloth.uvSets.resize(5, cloth.uvSets[0]);
         },
         MODEL_PART_CLOTH, "the graphics layer refused it"},
        {"33 lightning targets",
         [](ModelGenModel* m) {
             ModelGenLightning& arcs = m->geometry.lightning[0];
             arcs.targets.resize(33, arcs.targets[0]);
         },
         MODEL_PART_LIGHTNING, "more targets than a mask holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ModelGenModel description = EveryComponent();
        c.spoil(&description);
        const TestModelResources resources = TestModelResourcesCreate(description, u"spoilt.mdl");
        CTestLogCapture log;
        CModel* const model = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
        EXPECT_TRUE(model->m_flags & MODEL_FLAG_BUILT);
        EXPECT_EQ(1u, log.CountLines(c.logged));
        EXPECT_EQ(MODEL_NO_SUBMODEL, IModelGetPartSubmodel(model, c.part, 0));
        // The geoset, then the three effects that were made; the animation
        // passes over the missing one.
        EXPECT_EQ(4u, IModelGetSubmodelCount(model));
        ModelEvalFrame frame = {};
        frame.delta = 10 * MODEL_CLOUD_STEP_TIME;
        EXPECT_EQ(c.part != MODEL_PART_CLOUD, IModelEvalPose(model, frame));
        uint32_t next = 1;
        for (uint32_t part = MODEL_PART_CLOUD; part < MODEL_PARTS; ++part) {
            if (part != c.part) {
                EXPECT_EQ(next++, IModelGetPartSubmodel(model, part, 0)) << part;
            }
        }
        DeleteModel(model);
    }
}

// A geometry of one cloud that cannot be made has nothing left to draw: it
// is built as the placeholder, as a geometry of nothing is, and says why.
TEST_F(ModelBuildTest, NothingLeftToDrawIsThePlaceholder) {
    ModelGenModel description = TestModelFind("torch").model;
    description.geometry.geosets.clear();
    description.geometry.lights.clear();
    description.geometry.lightTracks.clear();
    description.geometry.clouds[0].words[4] = ModelGenFloatWord(-1.0f);
    const TestModelResources resources = TestModelResourcesCreate(description, u"smoke.mdl");
    CTestLogCapture log;
    CModel* const model = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
    EXPECT_FALSE(model->m_flags & MODEL_FLAG_BUILT);
    EXPECT_TRUE(model->m_grModel);
    EXPECT_EQ(1u, log.CountLines("'smoke.mdl' has nothing left to draw"));
    DeleteModel(model);
}

// A cloud takes its scale ramp from the skeleton's kind-B record of its
// hash, and one whose record is missing says so by the file's name.
TEST_F(ModelBuildTest, MissingCloudScaleRampIsLogged) {
    ModelGenModel description = TestModelFind("torch").model;
    description.geometry.clouds[0].words[3] = 0xABCD;
    {
        const TestModelResources resources =
            TestModelResourcesCreate(description, ModelGenDemoFilePath(0x780003).c_str());
        CTestLogCapture log;
        CModel* const model = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
        EXPECT_TRUE(model->m_clouds[0].cloud);
        EXPECT_EQ(1u, log.CountLines("0x780003: missing cloud scale anim"));
        DeleteModel(model);
    }
    ModelGenRecord8 ramp;
    ramp.head = 0xABCD;
    for (const float word : {0.0f, 0.5f, 1.0f, 3.0f}) {
        const uint32_t bits = ModelGenFloatWord(word);
        for (uint32_t byte = 0; byte < 4; ++byte)
            ramp.entries.push_back(uint8_t(bits >> (8 * byte)));
    }
    description.skeleton.kindB = {ramp};
    const TestModelResources resources = TestModelResourcesCreate(description, u"torch.mdl");
    CTestLogCapture log;
    CModel* const model = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
    EXPECT_TRUE(model->m_clouds[0].cloud);
    EXPECT_EQ(0u, log.CountLines("missing cloud scale anim"));
    DeleteModel(model);
}

// A material's colour track becomes the colour ramp of the clouds and the
// lightning drawn with it: keys in model time, a colour per key; here the
// particles and bolts start red and fade to blue over a second.
TEST_F(ModelBuildDrawTest, EffectsTakeTheirMaterialsColourTrack) {
    ModelGenModel description = EveryComponent();
    description.geometry.layeredMtls[1].animHash = 0x7777;
    const uint32_t times[2] = {0, 100000};
    const uint32_t colours[2] = {0xFFFF0000, 0xFF0000FF};
    description.skeleton.kindA = {ColourTrack(0x1111, times, colours), ColourTrack(0x7777, times, colours)};
    const TestModelResources resources = TestModelResourcesCreate(description, u"ramp.mdl");
    CModel* const model = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
    ASSERT_TRUE(model->m_clouds[0].cloud && model->m_lightnings[0]);
    EXPECT_EQ(2u, IModelKindANumber(resources.skeleton->m_skel, 0x7777));
    EXPECT_EQ(0u, IModelKindANumber(resources.skeleton->m_skel, 0));
    // Particles and bolts a tenth of a second old or younger are nearly
    // the first key's red; without the ramp they would be the layer's white.
    StepEffects(*model);
    uint32_t modelId = 0;
    const std::map<uint32_t, Drawn> drawn = Draw(model->m_grModel, &modelId);
    for (const uint32_t part : {MODEL_PART_CLOUD, MODEL_PART_LIGHTNING}) {
        SCOPED_TRACE(part);
        const uint32_t submodel = IModelGetPartSubmodel(model, part, 0);
        ASSERT_TRUE(drawn.count(submodel));
        const std::vector<uint32_t> colours = VertexColours(modelId, submodel, drawn.at(submodel));
        ASSERT_FALSE(colours.empty());
        for (const uint32_t colour : colours) {
            EXPECT_GE((colour >> 16) & 0xFF, 0xE0u) << std::hex << colour;
            EXPECT_EQ(0u, (colour >> 8) & 0xFF) << std::hex << colour;
            EXPECT_LE(colour & 0xFF, 0x20u) << std::hex << colour;
        }
    }
    DeleteModel(model);
}

// The last event model of a skeleton, at the end of time, is made with the
// instance at the origin and linked at the action point its own skeleton
// value names; its name lies beside the skeleton's file.
TEST_F(ModelBuildTest, PermanentEventModelIsLinked) {
    constexpr uint32_t KEY = 0x5151;
    ModelGenModel child = TestModelFind("box").model;
    child.skeleton.value = KEY;
    const TestModelResources childResources = TestModelResourcesCreate(child, u"\\models\\lamp.mdl");
    (void)childResources;

    ModelGenModel parent = TestModelFind("box").model;
    parent.skeleton.actionPoints = {{0x1000, {0, 0, 10}}, {KEY, {0, 0, 30}}};
    parent.skeleton.eventModels = {{100, 0, 0}, {uint32_t(INT32_MAX), 0, 1}};
    const TestModelResources resources = TestModelResourcesCreate(parent, u"\\models\\post.mdl");
    const ModelGenBytes names = ModelGenStringList({u"none.mdl", u"lamp.mdl"});
    IMdlParseStringList(names.data(), (uint32_t)names.size(), &resources.skeleton->m_extraNameCount,
                        &resources.skeleton->m_extraNames);

    CModel* const model = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
    ASSERT_EQ(2u, model->m_actionPointCount);
    EXPECT_EQ(nullptr, model->m_actionPoints[0].links);
    ASSERT_TRUE(model->m_actionPoints[1].links);
    ASSERT_EQ(1u, model->m_actionPoints[1].links->Count());
    const CModel* const lamp = (*model->m_actionPoints[1].links)[0];
    EXPECT_EQ(childResources.skeleton, lamp->m_skel);
    EXPECT_TRUE(lamp->m_flags & MODEL_FLAG_LINKED);
    // Made for the link, not as a valid one: the link alone holds it.
    EXPECT_FALSE(lamp->m_flags & MODEL_FLAG_LINK_VALID);
    EXPECT_EQ(1u, lamp->RefCount());
    EXPECT_EQ(2u, IModelLiveCount());
    DeleteModel(model);
    EXPECT_EQ(0u, IModelLiveCount());
}

// Event models that name what cannot be made: a name the list lacks, and a
// file whose permanent event model is itself, which stops at a fixed depth
// instead of making models until the stack runs out.
TEST_F(ModelBuildTest, PermanentEventModelsThatCannotBeMade) {
    constexpr uint32_t KEY = 0x6262;
    ModelGenModel description = TestModelFind("box").model;
    description.skeleton.value = KEY;
    description.skeleton.actionPoints = {{KEY, {0, 0, 30}}};
    description.skeleton.eventModels = {{uint32_t(INT32_MAX), 0, 1}};
    const TestModelResources resources = TestModelResourcesCreate(description, u"\\models\\mirror.mdl");
    CTestLogCapture nameLog;
    // Kept until the end: its resources serve the second build.
    CModel* const unnamed = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
    EXPECT_EQ(1u, nameLog.CountLines("event model names file 1 of 0"));
    EXPECT_EQ(nullptr, unnamed->m_actionPoints[0].links);
    const ModelGenBytes names = ModelGenStringList({u"none.mdl", u"mirror.mdl"});
    IMdlParseStringList(names.data(), (uint32_t)names.size(), &resources.skeleton->m_extraNameCount,
                        &resources.skeleton->m_extraNames);
    CTestLogCapture log;
    CModel* const model = NewModel(resources, MODEL_FLAG_NO_SOUNDS);
    EXPECT_EQ(1u, log.CountLines("event models nest deeper than 8"));
    uint32_t depth = 0;
    for (const CModel* link = model; link->m_actionPoints[0].links;
         link = (*link->m_actionPoints[0].links)[0])
        ++depth;
    EXPECT_EQ(8u, depth);
    EXPECT_EQ(10u, IModelLiveCount());
    DeleteModel(model);
    DeleteModel(unnamed);
    EXPECT_EQ(0u, IModelLiveCount());
}

} // namespace
