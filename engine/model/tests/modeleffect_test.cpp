// The evaluation of a model instance: its bones stored as the graphics
// model's transforms, the slots, linked models and visibility switches that
// ride on them, the clouds' gathered step and the sounds its sequences start.
#include <gtest/gtest.h>

#include "engine/model/modelevalint.h"
#include "engine/model/modelint.h"
#include "engine/model/tests/modelinstkit.h"

#include "base/os/core/mem.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grconst.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grtransform.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelresint.h"
#include "engine/model/modelupdateint.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testmodel.h"
#include "tools/modelgen/modeldemo.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SECOND = 100000;
constexpr uint32_t WALK_START = 3 * SECOND; // the demo figure's walk

CModel* NewModel(const TestModelResources& resources, uint32_t flags, const Coord3f& position = {0, 0, 0}) {
    CModel* const model =
        new (MEM_ALLOC_ZERO(sizeof(CModel))) CModel(resources.skeleton, resources.geometry, flags, &position);
    model->Build();
    return model;
}

// A linked model goes with the model it is linked to.
void DeleteModel(CModel* model) {
    model->~CModel();
    MemFree(model);
}

// The figure with its two action points claimed by the legs and the head.
ModelGenModel FigureWithPoints() {
    ModelGenModel model = TestModelFind("figure").model;
    model.skeleton.bones[0].flags |= 1u << MDL_BONE_ACTION_POINT_SHIFT;
    model.skeleton.bones[2].flags |= 1u << MDL_BONE_ACTION_POINT_SHIFT;
    return model;
}

const ModelSequence* Sequence(const CModel* model, uint32_t index) {
    EXPECT_LT(index, model->m_skel->m_skel.m_seqCount);
    return &model->m_skel->m_skel.m_sequences[index];
}

void Play(CModel* model, uint32_t sequenceIndex, int32_t time) {
    model->m_anim.primary.sequence = Sequence(model, sequenceIndex);
    model->m_anim.primary.time = time;
}

ModelEvalFrame Frame(int32_t delta = 0, float weight = 0.0f) {
    ModelEvalFrame frame = {};
    frame.delta = delta;
    frame.weight = weight;
    return frame;
}

bool SameBits(const GrMatrix& a, const GrMatrix& b) {
    return memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

class ModelEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        IModelSetRetainUnused(false);
        // The update leaves the model's transform on the world stack.
        GrTransformPush(GR_TRANSFORM_WORLD);
    }
    void TearDown() override {
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        IModelDestroyUnused();
        EXPECT_EQ(0u, IModelLiveCount());
        EXPECT_EQ(0u, IModelResourceCount());
    }

    void LoadModelTransform(const CModel* model) {
        GrMatrix world;
        IModelGetWorldMatrix(model, &world);
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &world);
    }

    // The bones as the skeleton evaluation gives them, on the same stack.
    std::vector<GrMatrix> Reference(const CModel* model, float weight) {
        const CModelSkeleton& skel = model->m_skel->m_skel;
        ModelSkeletonEval eval = {};
        eval.boneCount = skel.m_geoAnimCount;
        eval.primary = {skel.m_bones, skel.m_geoAnimCount, model->m_anim.primary.time};
        eval.secondary = {skel.m_bones, skel.m_geoAnimCount, model->m_anim.secondary.time};
        eval.weight = weight;
        std::vector<GrMatrix> bones(skel.m_geoAnimCount);
        IModelEvalSkeleton(eval, bones.data());
        return bones;
    }

    GrMatrix Stored(const CModel* model, uint32_t index) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelLoadWorldTransform(model->m_grModel, index);
        const GrMatrix stored = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return stored;
    }
};

// The bones go to the graphics model in order, alone and crossfaded, and a
// bone that gives no transform leaves its place to the next one.
TEST_F(ModelEffectTest, BonesBecomeTheGraphicsModelsTransforms) {
    struct Case {
        const char* title;
        int32_t time;
        int32_t secondaryTime;
        float weight;
        uint32_t skippedBone; // 3: none
    };
    static const Case kCases[] = {
        {"walk start", (int32_t)WALK_START, 0, 0.0f, 3},
        {"mid step", (int32_t)(WALK_START + SECOND / 3), 0, 0.0f, 3},
        {"past the end", (int32_t)(WALK_START + 2 * SECOND), 0, 0.0f, 3},
        {"crossfaded with idle", (int32_t)(WALK_START + SECOND / 8), (int32_t)(SECOND / 2), 0.25f, 3},
        {"body gives no transform", (int32_t)(WALK_START + SECOND / 3), 0, 0.0f, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        ModelGenModel description = TestModelFind("figure").model;
        if (c.skippedBone < 3)
            description.skeleton.bones[c.skippedBone].flags |= MODEL_BONE_NO_TRANSFORM;
        const TestModelResources figure = TestModelResourcesCreate(description, u"figure.mdl");
        CModel* const model = NewModel(figure, MODEL_FLAG_NO_SOUNDS, {100, -40, 7});
        model->m_scale = 1.5f;
        Play(model, 1, c.time);
        model->m_anim.secondary = {0, c.secondaryTime, Sequence(model, 0)};
        LoadModelTransform(model);
        const std::vector<GrMatrix> expected = Reference(model, c.weight);

        IModelEvalBones(model, Frame(0, c.weight));
        uint32_t index = 0;
        for (uint32_t bone = 0; bone < expected.size(); ++bone) {
            if (bone == c.skippedBone)
                continue;
            EXPECT_TRUE(SameBits(expected[bone], Stored(model, index))) << "bone " << bone;
            ++index;
        }
        // The stack holds the model's transform again.
        GrMatrix world;
        IModelGetWorldMatrix(model, &world);
        EXPECT_TRUE(SameBits(world, *GrTransformGetMatrix(GR_TRANSFORM_WORLD)));
        DeleteModel(model);
    }
}

void Transform(const GrMatrix& m, const float in[3], float w, float out[3]) {
    for (int row = 0; row < 3; ++row)
        out[row] = m.m[row][0] * in[0] + m.m[row][1] * in[1] + m.m[row][2] * in[2] + w * m.m[row][3];
}

// Slots take the world position and direction of their bone's point; a
// child linked with MODEL_FLAG_LINK_OPT8 stands there facing the bone's
// forward and up, any other child is placed by the bone itself.
TEST_F(ModelEffectTest, ActionPointsPlaceSlotsAndLinkedModels) {
    const TestModelResources figure = TestModelResourcesCreate(FigureWithPoints(), u"figure.mdl");
    const TestModelResources box = TestModelResourcesCreate(TestModelFind("box").model, u"box.mdl");
    CModel* const model = NewModel(figure, MODEL_FLAG_NO_SOUNDS, {10, 20, 0});
    CModel* const oriented = NewModel(box, MODEL_FLAG_NO_SOUNDS | MODEL_FLAG_LINK_OPT8);
    CModel* const carried = NewModel(box, MODEL_FLAG_NO_SOUNDS);
    const uint32_t headKey = model->m_skel->m_skel.m_actionPoints[1].key;
    model->Link(headKey, oriented, 0);
    model->Link(headKey, carried, 0);
    oriented->m_flags &= ~(MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED);

    Play(model, 1, (int32_t)(WALK_START + SECOND / 3));
    LoadModelTransform(model);
    const std::vector<GrMatrix> bones = Reference(model, 0.0f);
    IModelEvalBones(model, Frame());

    const float head[3] = {0, 0, 12};
    const float forward[3] = {0, 1, 0};
    const float up[3] = {0, 0, -1};
    float expected[3];
    Transform(bones[2], head, 1.0f, expected);
    const ModelActionSlot& slot = model->m_actionPoints[1];
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(expected[axis], slot.position[axis]) << axis;
        EXPECT_EQ(expected[axis], oriented->m_position[axis]) << axis;
    }
    Transform(bones[2], forward, 0.0f, expected);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(expected[axis], oriented->m_forward[axis]) << axis;
        EXPECT_FLOAT_EQ(expected[axis], slot.direction[axis]) << axis;
    }
    Transform(bones[2], up, 0.0f, expected);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(expected[axis], oriented->m_up[axis]) << axis;
    EXPECT_EQ(MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED,
              oriented->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED));

    // The carried box draws at the bone moved to the point.
    const GrMatrix placed = Stored(carried, 0);
    const float origin[3] = {0, 0, 0};
    float at[3];
    Transform(placed, origin, 1.0f, at);
    Transform(bones[2], head, 1.0f, expected);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(expected[axis], at[axis]) << axis;
        EXPECT_EQ(head[axis], carried->m_position[axis]) << axis;
    }
    // The footprint rides on the legs.
    Transform(bones[0], origin, 1.0f, expected);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(expected[axis], model->m_actionPoints[0].position[axis]) << axis;

    DeleteModel(model);
}

// Visibility tracks switch their actions only on a change, and a track under
// a hidden parent is hidden whatever its toggles say.
TEST_F(ModelEffectTest, VisibilityTracksSwitchSlotsUnderTheirParents) {
    ModelGenModel description = FigureWithPoints();
    // A toggle index counts the toggles passed, from the first. Track 0 (its
    // own parent) shows until 1 s; track 1 under it shows from 0.5 s on;
    // each switches one slot.
    description.skeleton.visTracks = {{0, 1, {0, SECOND}}, {0, 0, {0, SECOND / 2}}};
    description.geometry.visibility = {{{MDL_VIS_ACTION_POINT, 0}}, {{MDL_VIS_ACTION_POINT, 1}}};
    const TestModelResources figure = TestModelResourcesCreate(description, u"figure.mdl");
    CModel* const model = NewModel(figure, MODEL_FLAG_NO_SOUNDS);

    struct Step {
        int32_t time;
        uint32_t bits; // of the two tracks
        uint32_t footprint, head;
    };
    static const Step kSteps[] = {
        {0, 0x1, 1, 0},
        {SECOND / 2 + 1, 0x3, 1, 1},
        {SECOND, 0x0, 0, 0},
        // Hidden under itself, track 0 stays hidden.
        {SECOND / 4, 0x0, 0, 0},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.time);
        model->m_anim.primary.time = step.time;
        IModelEvalVisibility(model);
        EXPECT_EQ(step.bits, model->m_visBits & 0x3);
        EXPECT_EQ(step.footprint, model->m_actionPoints[0].valid);
        EXPECT_EQ(step.head, model->m_actionPoints[1].valid);
    }
    DeleteModel(model);
}

// Clouds step once 5 ms of model time have gathered, with the whole sum;
// while it gathers they count as alive.
TEST_F(ModelEffectTest, CloudsStepOnlyAfterFiveMilliseconds) {
    const TestModelResources torch = TestModelResourcesCreate(TestModelFind("torch").model, u"torch.mdl");
    CModel* const model = NewModel(torch, MODEL_FLAG_NO_SOUNDS);
    const CModelGeometry& geom = model->m_geom->m_geom;
    ASSERT_EQ(1u, geom.m_sCloudCount);
    ASSERT_EQ(1u, geom.m_emitterCount);
    if (!model->m_cloudCount) {
        // Stands in for the build's cloud: one emitter, a particle every
        // 10 ms, living long.
        const float zero[3] = {0, 0, 0};
        const float lifetime[2] = {5.0f, 6.0f};
        const float range[2] = {1.0f, 2.0f};
        model->m_clouds = (ModelCloudEntry*)MEM_ALLOC_ZERO(sizeof(ModelCloudEntry));
        model->m_clouds[0] = {1, GrCloudCreate(0, 1.0f, zero, zero, 0.0f, lifetime, 0.0f, nullptr, 0)};
        ASSERT_EQ(0u, GrCloudAddEmitter(model->m_clouds[0].cloud, 0, 0.01f, range, zero, range, range, range,
                                        range));
        model->m_cloudCount = 1;
    }
    // Switched off, a step leaves no particle: the answer tells a step.
    model->m_clouds[0].flag = 0;
    EXPECT_TRUE(IModelEvalClouds(model, Frame(200)));
    EXPECT_TRUE(IModelEvalClouds(model, Frame(299)));
    EXPECT_EQ(499, model->m_cloudTime);
    EXPECT_FALSE(IModelEvalClouds(model, Frame(1)));
    EXPECT_EQ(0, model->m_cloudTime);
    // Switched on, the gathered second spawns particles.
    model->m_clouds[0].flag = 1;
    EXPECT_TRUE(IModelEvalClouds(model, Frame((int32_t)SECOND)));
    DeleteModel(model);
}

// A sequence's sounds start when its time passes them, at their offsets
// turned by the model's orientation, with the flags the model's option
// chooses; nothing starts for a model without sounds.
TEST_F(ModelEffectTest, SequenceSoundsStartOnTheRecorder) {
    CTestSoundKit kit;
    kit.m_source.SetFormat(TestSoundFormat(44100, 1), 88200);
    kit.Start();
    ModelGenModel description = TestModelFind("figure").model;
    description.soundNames = {u"step.wav"};
    description.skeleton.sounds[0].position = {10, 0, -4};
    description.skeleton.sounds[1].radius = 250.0f;
    const TestModelResources figure = TestModelResourcesCreate(description, u"Models\\figure.mdl");
    // Holds the resources while the cases' models come and go.
    CModel* const holder = NewModel(figure, MODEL_FLAG_NO_SOUNDS);

    struct Case {
        const char* title;
        uint32_t flags;
        int32_t from, to;
        std::vector<float> radii;
        uint32_t soundFlags;
    };
    const Case cases[] = {
        {"both steps", 0, 0, (int32_t)SECOND, {400.0f, 250.0f}, 0x801},
        {"the first step's time is in", 0, (int32_t)SECOND / 4, (int32_t)SECOND / 4 + 1, {400.0f}, 0x801},
        {"the second step's time is out", 0, (int32_t)SECOND / 2, 3 * (int32_t)SECOND / 4, {}, 0},
        {"the option's flags", MODEL_FLAG_SOUND_OPT, 0, (int32_t)SECOND / 2, {400.0f}, 0x2801},
        {"no sounds", MODEL_FLAG_NO_SOUNDS, 0, (int32_t)SECOND, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CModel* const model = NewModel(figure, c.flags, {100, 200, 300});
        // Turned to face +x: the offset turns with the model.
        model->m_forward[0] = 1.0f;
        model->m_forward[1] = 0.0f;
        kit.m_source.ClearRequests();
        IModelEvalSoundEvents(model, Sequence(model, 1), c.from, c.to);
        const auto& requests = kit.m_source.Requests();
        ASSERT_EQ(c.radii.size(), requests.size());
        EXPECT_EQ(c.radii.size(), model->m_eventSounds.Count());
        for (size_t index = 0; index < requests.size(); ++index) {
            EXPECT_EQ("Models\\step.wav", requests[index].fileName);
            EXPECT_EQ(c.radii[index], requests[index].info.radius);
            EXPECT_EQ(c.soundFlags, requests[index].info.flags & 0x2811u);
        }
        if (!requests.empty() && c.from == 0) {
            float rows[3][4];
            const Coord3f position = {100, 200, 300}, forward = {1, 0, 0}, up = {0, 0, -1};
            ModelCalcTransform(&position, &forward, &up, 1.0f, rows[0], rows[1], rows[2]);
            EXPECT_EQ(rows[0][0] * 10 + rows[0][2] * -4 + rows[0][3], requests[0].info.position.x);
            EXPECT_EQ(rows[1][0] * 10 + rows[1][2] * -4 + rows[1][3], requests[0].info.position.y);
            EXPECT_EQ(rows[2][0] * 10 + rows[2][2] * -4 + rows[2][3], requests[0].info.position.z);
            EXPECT_TRUE(model->m_flags & MODEL_FLAG_SOUNDS_MADE);
        }
        // The sequence advance hands its interval on the skeleton's timeline.
        kit.m_source.ClearRequests();
        IModelEvalSequenceInterval(model, Sequence(model, 1), c.from + (int32_t)WALK_START,
                                   c.to + (int32_t)WALK_START);
        EXPECT_EQ(c.radii.size(), kit.m_source.Requests().size());
        DeleteModel(model);
    }
    DeleteModel(holder);
}

// A sequence drops its event models as it passes their times: made from
// files beside the model's own and hung at the point their skeleton value
// names. A flagged entry drops nothing, and an interval ends before its end.
TEST_F(ModelEffectTest, SequenceEventModelsHangAtTheirPoints) {
    ModelGenModel figure = FigureWithPoints();
    const uint32_t headKey = figure.skeleton.actionPoints[1].key;
    ModelGenModel box = TestModelFind("box").model;
    box.skeleton.value = headKey;
    const std::string boxName = TestUniqueName("drop", "mdl");
    const ModelGenBloatedFiles boxFiles = ModelGenBloatModel(box);
    TestMakeFile(boxName, std::string(boxFiles.bloated.begin(), boxFiles.bloated.end()));
    figure.skeletonNames = {TestWiden(boxName)};
    figure.skeleton.eventModels = {{WALK_START + SECOND / 4, 0, 0}, {WALK_START + SECOND / 2, 1, 0}};
    const ModelGenBloatedFiles figureFiles = ModelGenBloatModel(figure);
    const std::u16string path =
        TestMakeFile(TestUniqueName("dropper", "mdl"),
                     std::string(figureFiles.bloated.begin(), figureFiles.bloated.end()));
    const Coord3f origin = {0, 0, 0};
    const HModel handle = ModelCreate(path.c_str(), &origin, MODEL_FLAG_NO_SOUNDS, nullptr);
    CModel* const model = IModelGet(handle);
    ASSERT_TRUE(model->m_flags & MODEL_FLAG_BUILT);
    const ModelSequence* walk = Sequence(model, 1);

    struct Step {
        int32_t from, to;
        uint32_t linked; // at the head, so far
    };
    static const Step kSteps[] = {
        {(int32_t)WALK_START, (int32_t)(WALK_START + SECOND / 4), 0},
        {(int32_t)(WALK_START + SECOND / 4), (int32_t)(WALK_START + SECOND / 4 + 1), 1},
        {(int32_t)(WALK_START + SECOND / 4 + 1), (int32_t)(WALK_START + SECOND), 1},
        {(int32_t)WALK_START, (int32_t)(WALK_START + SECOND), 2},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.from);
        IModelEvalEventModels(model, walk, step.from, step.to);
        const TArray<CModel*>* links = model->m_actionPoints[1].links;
        ASSERT_EQ(step.linked, links ? links->Count() : 0u);
        if (links) {
            for (const CModel* dropped : *links)
                EXPECT_TRUE(dropped->m_flags & MODEL_FLAG_LINK_VALID);
        }
    }
    HandleClose((HHandle)handle);
}

// The update's step: without a pose only the intervals' sounds are heard;
// with one the bones are placed, the action point flag is set, and the
// clouds' answer is kept in the flags.
TEST_F(ModelEffectTest, TheUpdateStepPosesAndHandsOnItsIntervals) {
    CTestSoundKit kit;
    kit.m_source.SetFormat(TestSoundFormat(44100, 1), 88200);
    kit.Start();
    ModelGenModel description = FigureWithPoints();
    description.soundNames = {u"step.wav"};
    const TestModelResources figure = TestModelResourcesCreate(description, u"figure.mdl");
    CModel* const model = NewModel(figure, 0);
    Play(model, 1, (int32_t)(WALK_START + SECOND / 3));
    model->m_flags |= MODEL_FLAG_CLOUDS_ALIVE;
    LoadModelTransform(model);

    const ModelEvalInterval passed = {Sequence(model, 1), (int32_t)WALK_START,
                                      (int32_t)(WALK_START + SECOND / 2)};
    ModelEvalStep step = {};
    step.delta = SECOND / 2;
    step.intervals = &passed;
    step.intervalCount = 1;
    IModelEvaluate(model, step);
    EXPECT_EQ(1u, kit.m_source.Requests().size());
    EXPECT_FALSE(model->m_flags & MODEL_FLAG_ACTION_POINTS);
    EXPECT_TRUE(std::isinf(model->m_actionPoints[1].position[2]));

    step.pose = true;
    step.intervalCount = 0;
    IModelEvaluate(model, step);
    EXPECT_EQ(1u, kit.m_source.Requests().size());
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_ACTION_POINTS);
    // The figure has no clouds: none is alive.
    EXPECT_FALSE(model->m_flags & MODEL_FLAG_CLOUDS_ALIVE);
    const std::vector<GrMatrix> bones = Reference(model, 0.0f);
    EXPECT_TRUE(SameBits(bones[2], Stored(model, 2)));
    EXPECT_TRUE(std::isfinite(model->m_actionPoints[1].position[2]));
    DeleteModel(model);
}

// A colour track of the skeleton's keyed records: its times, then its ARGB
// values.
ModelGenRecord8 ColorTrack(uint32_t key, const std::vector<std::pair<int32_t, uint32_t>>& keys) {
    ModelGenRecord8 record;
    record.head = key;
    for (const auto& [time, color] : keys) {
        for (int byte = 0; byte < 4; ++byte)
            record.entries.push_back(uint8_t((uint32_t)time >> (8 * byte)));
    }
    for (const auto& [time, color] : keys) {
        for (int byte = 0; byte < 4; ++byte)
            record.entries.push_back(uint8_t(color >> (8 * byte)));
    }
    return record;
}

// Models drawn on the recording driver: the colour each submodel drew
// with, and streaks as the driver pulls them, each emitter's drops as pairs
// of vertices (A's end, B's end), oldest first, in the streak's own space.
class ModelEffectDrawTest : public ModelEffectTest {
protected:
    void SetUp() override {
        ModelEffectTest::SetUp();
        m_device = grtest::CreateDevice();
        for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW}) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 3.14159265f / 2, 1000.0f, 1.0f,
                               GR_PERSPECTIVE_VERTICAL);
        const float ahead[3] = {0, 0, 200};
        GrTransformTranslate(GR_TRANSFORM_VIEW, ahead);
    }
    void TearDown() override {
        for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
            GrTransformPop(t, 1);
        HandleClose((HHandle)m_device);
        ModelEffectTest::TearDown();
    }

    // What each submodel drew, by its number.
    std::map<uint32_t, DdiCmdDrawEntry> Draw(const CModel* model) {
        GrModelAttachFrustum(model->m_grModel);
        grtest::GetDriver().Clear();
        GrDeviceRenderModels(m_device, 1, &model->m_grModel, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::map<uint32_t, DdiCmdDrawEntry> drawn;
        for (const grtest::Record& batch : grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH)) {
            for (const grtest::Record& record : batch.Nested()) {
                if (record.type == DDI_CMD_DRAW_DYNASET || record.type == DDI_CMD_DRAW_GEOSET) {
                    const DdiCmdDrawEntry entry = record.Payload<DdiCmdDrawEntry>();
                    drawn[entry.index] = entry;
                }
            }
        }
        return drawn;
    }

    std::vector<CloudVertex> StreakVertices(const CModel* model) {
        return PartVertices(model, MODEL_PART_STREAK);
    }
    // The vertices of the model's first effect of a kind (a cloud, a
    // lightning system or a streak), as the driver pulls them.
    std::vector<CloudVertex> PartVertices(const CModel* model, uint32_t part) {
        const uint32_t submodel = IModelGetPartSubmodel(model, part, 0);
        EXPECT_NE(MODEL_NO_SUBMODEL, submodel);
        for (const auto& [index, entry] : Draw(model)) {
            {
                if (index != submodel)
                    continue;
                std::vector<CloudVertex> vertices(DdiDynasetGetVertexCount(entry.setId));
                std::vector<uint16_t> indices(DdiDynasetGetIndexCount(entry.setId));
                const GrMatrix* transforms = nullptr;
                DdiModelGetTransforms(entry.modelId, submodel, &transforms);
                uint32_t groupFlag = 0;
                DdiDynasetOutputVertices((uint32_t)vertices.size(), vertices.data(), CloudVertex::Fvf,
                                         (uint32_t)indices.size(), indices.data(), entry.setId,
                                         entry.frustumId, transforms, &groupFlag, entry.drawFlags);
                return vertices;
            }
        }
        ADD_FAILURE() << "the effect was not drawn";
        return {};
    }

    HGrDevice m_device = nullptr;
};

void ExpectNear(const float expected[3], const CloudVertex& vertex, float tolerance) {
    EXPECT_NEAR(expected[0], vertex.x, tolerance);
    EXPECT_NEAR(expected[1], vertex.y, tolerance);
    EXPECT_NEAR(expected[2], vertex.z, tolerance);
}

// The blade's edge runs from its guard's point to its tip's, both on the
// swinging bone, and its trail lies in the root's space: each frame the
// emitter gets both ends and their drifts carried from the world into that
// space. A record whose anchor no bone carries is not fed; colour tracks
// run on the sequence or the global clock with the fade in their alpha.
TEST_F(ModelEffectDrawTest, StreaksFollowTheirAnchorsInTheirStreaksSpace) {
    ModelGenModel description = TestModelFind("blade").model;
    ASSERT_EQ(2u, description.skeleton.bones.size());
    ASSERT_EQ(1u, description.geometry.streaks.size());
    description.skeleton.kindA = {ColorTrack(0x51, {{0, 0x00000000}, {SECOND, 0xFFFFFFFF}}),
                                  ColorTrack(0x52, {{0, 0x80000000}, {SECOND / 2, 0x800000FE}})};
    ModelGenStreak& edge = description.geometry.streaks[0];
    edge[0] = 0x8; // fading, its colour on the sequence's time
    edge[20] = 0x51;
    ModelGenStreak onClock = edge;
    onClock[0] = 0;
    onClock[20] = 0x52;
    ModelGenStreak unplaced = edge;
    unplaced[3] = 7; // no such slot
    description.geometry.streaks.push_back(onClock);
    description.geometry.streaks.push_back(unplaced);
    const TestModelResources blade = TestModelResourcesCreate(description, u"blade.mdl");
    CModel* const model = NewModel(blade, MODEL_FLAG_NO_SOUNDS, {30, -20, 5});
    ASSERT_EQ(1u, model->m_streakCount);

    model->m_fade = 128;
    Play(model, 0, SECOND / 8);
    LoadModelTransform(model);
    const std::vector<GrMatrix> bones = Reference(model, 0.0f);
    // A first frame places the edges; a second of 0.1 s at the same pose
    // drops sections every 0.02 s, each drifting since it was dropped.
    ModelEvalFrame frame = Frame(0);
    frame.globalTime = 7 * (int64_t)SECOND / 2 + SECOND / 8; // 1/8 s into the half-second period
    IModelEvalBones(model, frame);
    IModelEvalStreaks(model, frame);
    frame.delta = SECOND / 10;
    IModelEvalBones(model, frame);
    IModelEvalStreaks(model, frame);
    const std::vector<CloudVertex> vertices = StreakVertices(model);

    // The root's inverse carries the world into the trail's space.
    GrMatrix back = bones[0];
    GrMatrixInvert(&back);
    const float guard[3] = {0, 0, 10};
    const float tip[3] = {0, 0, 52};
    const float drift[3] = {0, 0, 4};
    float world[3];
    float a[3];
    float b[3];
    float driftWorld[3];
    float driftBack[3];
    Transform(bones[1], guard, 1.0f, world);
    Transform(back, world, 1.0f, a);
    Transform(bones[1], tip, 1.0f, world);
    Transform(back, world, 1.0f, b);
    Transform(bones[1], drift, 0.0f, driftWorld);
    Transform(back, driftWorld, 0.0f, driftBack);
    // The guard swings less far than the tip: the edge is not a point.
    EXPECT_GT(std::fabs(b[0] - a[0]), 1.0f);

    // Two fed emitters, the same trail each; the unplaced one has no drop.
    ASSERT_EQ(0u, vertices.size() % 4);
    const size_t pairs = vertices.size() / 4;
    ASSERT_GE(pairs, 4u);
    for (size_t emitter = 0; emitter < 2; ++emitter) {
        SCOPED_TRACE(emitter);
        const CloudVertex* const trail = vertices.data() + emitter * 2 * pairs;
        // The newest pair is the edge itself.
        ExpectNear(a, trail[2 * pairs - 2], 1e-3f);
        ExpectNear(b, trail[2 * pairs - 1], 1e-3f);
        // The oldest section has drifted for nearly the whole step (0.08 s
        // to 0.1 s) along the drift the swinging bone turned.
        for (int end = 0; end < 2; ++end) {
            const CloudVertex& oldest = trail[end];
            const CloudVertex& newest = trail[2 * pairs - 2 + end];
            const float moved[3] = {oldest.x - newest.x, oldest.y - newest.y, oldest.z - newest.z};
            const float along =
                (moved[0] * driftBack[0] + moved[1] * driftBack[1] + moved[2] * driftBack[2]) / (4.0f * 4.0f);
            EXPECT_GE(along, 0.079f) << end;
            EXPECT_LE(along, 0.101f) << end;
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(along * driftBack[axis], moved[axis], 1e-3f) << end << " " << axis;
        }
    }
    // An eighth of the way from black to white on the sequence's time, the
    // alpha at half fade; the clock's track a quarter up its blue ramp. The
    // edge is at full life.
    EXPECT_EQ(0x0F1F1F1Fu, vertices[2 * pairs - 1].color);
    EXPECT_EQ(0x4000003Fu, vertices[4 * pairs - 1].color);
    DeleteModel(model);
}

// Submodels wear the model's colour with the fade as alpha once it changed,
// except where their material's colour track applies: a layered material
// without a pixel program on a geoset, an effect material without bit 0 of
// its second flags; those follow the track on the clock or, with bit 2, on
// the sequence, the fade scaling its alpha, in every frame of a model with
// tracks. A model that colours all its parts itself is left alone.
TEST_F(ModelEffectDrawTest, SubmodelColoursFollowTheFadeAndTheMaterialsTracks) {
    struct Case {
        const char* title;
        uint8_t pixelShader;  // of the handle's material
        uint32_t flameFlags2; // added to the flame's material
        uint32_t fade;
        bool dirty;
        bool noFadeMtls;
        uint32_t handle, flame; // the colours drawn; 0: the build's
    };
    constexpr uint32_t BUILT = 0xFF66667F; // parameter 3 (0.4, 0.4, 0.5), opaque
    static const Case kCases[] = {
        // The handle's track is a quarter into its half-second period on the
        // clock (3 5/8 s); the flame's on the sequence at 1/8 s, or 5/8 into
        // its second on the clock. Half of 255 scales 255 to 128.
        {"tracks at full fade", 0, 0x4, 255, false, false, 0xFF3F0000, 0xFF000000 | 0x1F1F1F},
        {"tracks at half fade", 0, 0x4, 128, true, false, 0x803F0000, 0x80000000 | 0x1F1F1F},
        {"the flame's track on the clock", 0, 0x0, 255, false, false, 0xFF3F0000, 0xFF9F9F9F},
        {"a pixel program and an effect without tracks", 1, 0x1, 255, true, false, BUILT, BUILT},
        {"the fade without tracks", 1, 0x1, 64, true, false, 0x4066667F, 0x4066667F},
        {"nothing changed, nothing tracked", 1, 0x1, 64, false, false, 0, 0},
        {"the model's own colours", 0, 0x4, 128, true, true, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        ModelGenModel description = TestModelFind("torch").model;
        ASSERT_EQ(2u, description.geometry.layeredMtls.size());
        description.geometry.layeredMtls[0].animHash = 0x61;
        description.geometry.layeredMtls[0].pixelShader = c.pixelShader;
        description.geometry.layeredMtls[1].animHash = 0x62;
        description.skeleton.kindA = {ColorTrack(0x61, {{0, 0xFF000000}, {SECOND / 2, 0xFFFE0000}}),
                                      ColorTrack(0x62, {{0, 0xFF000000}, {SECOND, 0xFFFFFFFF}})};
        const TestModelResources torch = TestModelResourcesCreate(description, u"torch.mdl");
        torch.geometry->m_geom.m_layeredMtls[1].flags2 =
            (torch.geometry->m_geom.m_layeredMtls[1].flags2 & ~0x5u) | c.flameFlags2;
        CModel* const model = NewModel(torch, MODEL_FLAG_NO_SOUNDS);
        ASSERT_EQ(1u, model->m_cloudCount);
        EXPECT_TRUE(model->m_flags & MODEL_FLAG_SKEL_ANIM);
        if (c.pixelShader)
            model->m_flags &= ~MODEL_FLAG_SKEL_ANIM; // no track applies
        if (c.noFadeMtls)
            model->m_flags |= MODEL_FLAG_NO_FADE_MTLS;
        model->m_fade = c.fade;
        if (c.dirty)
            model->m_flags |= MODEL_FLAG_MTLS_DIRTY;
        Play(model, 0, SECOND / 8);
        ModelEvalFrame frame = Frame();
        frame.globalTime = 7 * (int64_t)SECOND / 2 + SECOND / 8;
        IModelEvalColors(model, frame);
        EXPECT_FALSE(model->m_flags & MODEL_FLAG_MTLS_DIRTY);
        // Flames to draw: the emitter placed on the handle and a tenth of a
        // second of particles.
        LoadModelTransform(model);
        IModelEvalBones(model, Frame());
        EXPECT_TRUE(IModelEvalClouds(model, Frame(SECOND / 10)));

        std::map<uint32_t, DdiCmdDrawEntry> drawn = Draw(model);
        const uint32_t flame = IModelGetPartSubmodel(model, MODEL_PART_CLOUD, 0);
        EXPECT_EQ(1u, flame);
        EXPECT_EQ(2u, drawn.size());
        EXPECT_EQ(c.handle ? c.handle : BUILT, drawn[0].color);
        EXPECT_EQ(c.flame ? c.flame : BUILT, drawn[flame].color);
        DeleteModel(model);
    }
}

// A keyed record of n entries: its times, then its values as bytes.
ModelGenRecord8 KeyedRecord(uint32_t key, const std::vector<int32_t>& times,
                            const std::vector<uint8_t>& values) {
    ModelGenRecord8 record;
    record.head = key;
    for (const int32_t time : times) {
        for (int byte = 0; byte < 4; ++byte)
            record.entries.push_back(uint8_t((uint32_t)time >> (8 * byte)));
    }
    record.entries.insert(record.entries.end(), values.begin(), values.end());
    return record;
}

std::vector<uint8_t> FloatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes;
    for (const float value : values) {
        const uint32_t word = std::bit_cast<uint32_t>(value);
        for (int byte = 0; byte < 4; ++byte)
            bytes.push_back(uint8_t(word >> (8 * byte)));
    }
    return bytes;
}

// Shader inputs read the record list their flags choose, on the sequence's
// time (bit 0) or the clock within the track's period; a key no record of
// that list has, or a track whose times do not increase, gives zeros.
TEST_F(ModelEffectTest, ShaderInputsReadTheListTheirFlagsChoose) {
    ModelGenModel description = TestModelFind("box").model;
    ModelGenSkeleton& skel = description.skeleton;
    // Each list holds key 7, from 0 to 1 s; the byte list also an unordered
    // track under key 8.
    skel.records5 = {KeyedRecord(7, {0, SECOND}, {0, 255}), KeyedRecord(8, {SECOND, 0}, {10, 20})};
    skel.kindC = {KeyedRecord(7, {0, SECOND}, FloatBytes({2.0f, 4.0f}))};
    skel.kindA = {KeyedRecord(7, {0, SECOND}, {0x00, 0x00, 0x00, 0x00, 0xFE, 0x7E, 0x3E, 0xFF})};
    skel.records20 = {KeyedRecord(7, {0, SECOND}, FloatBytes({0, 1, 2, 3, 8, 9, 10, 11}))};
    const TestModelResources box = TestModelResourcesCreate(description, u"box.mdl");
    // The instance holds the resources until it goes.
    CModel* const model = NewModel(box, MODEL_FLAG_NO_SOUNDS);
    const CModelSkeleton& parsed = box.skeleton->m_skel;

    struct Case {
        const char* title;
        uint32_t flags, key;
        int32_t sequenceTime;
        int64_t clock;
        float expected[4];
    };
    // Halfway on the sequence; a quarter on the clock (5 1/4 s).
    constexpr int32_t HALF = SECOND / 2;
    constexpr int64_t CLOCK = 5 * (int64_t)SECOND + SECOND / 4;
    static const Case kCases[] = {
        {"a byte on the sequence", 0x7, 7, HALF, 0, {127 / 255.0f, 127 / 255.0f, 127 / 255.0f, 127 / 255.0f}},
        {"a byte on the clock", 0x6, 7, HALF, CLOCK, {63 / 255.0f, 63 / 255.0f, 63 / 255.0f, 63 / 255.0f}},
        {"a float", 0x3, 7, HALF, 0, {3, 3, 3, 3}},
        {"a colour, red first", 0x5, 7, HALF, 0, {31 / 255.0f, 63 / 255.0f, 127 / 255.0f, 127 / 255.0f}},
        {"four floats", 0x1, 7, HALF, 0, {4, 5, 6, 7}},
        {"four floats on the clock", 0x0, 7, 0, CLOCK, {2, 3, 4, 5}},
        {"a key of another list", 0x1, 9, HALF, 0, {0, 0, 0, 0}},
        {"times that do not increase", 0x7, 8, HALF, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        MdlBinaryConst input = {};
        input.value0 = c.flags;
        input.value1 = c.key;
        float value[4];
        IModelShaderInputValue(parsed, input, c.sequenceTime, c.clock, value);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.expected[i], value[i]) << i;
    }
    DeleteModel(model);
}

// A binary material's animated constants reach every submodel that draws
// with it, each at its own value, while the model draws with the set that
// lists them.
TEST_F(ModelEffectDrawTest, ShaderInputsReachTheSubmodelsOfTheirMaterial) {
    ModelGenModel description = ModelGenDemoShrine();
    ASSERT_EQ(1u, description.geometry.binaryMtls.size());
    description.geometry.binaryMtls[0].consts = {{"glowColor", 0x5, 7}, {"glowScale", 0x3, 7}};
    description.skeleton.kindA = {
        KeyedRecord(7, {0, SECOND}, {0x00, 0x00, 0x00, 0x00, 0xFE, 0x7E, 0x3E, 0xFF})};
    description.skeleton.kindC = {KeyedRecord(7, {0, SECOND}, FloatBytes({2.0f, 4.0f}))};
    const TestModelResources shrine = TestModelResourcesCreate(description, u"shrine.mdl");
    CModel* const model = NewModel(shrine, MODEL_FLAG_NO_SOUNDS);
    ASSERT_TRUE(model->m_flags & MODEL_FLAG_BINARY_MTLS);
    Play(model, 0, SECOND / 2);
    IModelEvalShaderInputs(model, Frame());

    std::map<uint32_t, DdiCmdDrawEntry> drawn = Draw(model);
    ASSERT_EQ(1u, drawn.count(0));
    struct Constant {
        int32_t index;
        float value[4];
    };
    const DdiCmdDrawEntry& entry = drawn[0];
    ASSERT_EQ(2u, entry.constantCount);
    std::map<int32_t, std::vector<float>> values;
    for (uint32_t i = 0; i < entry.constantCount; ++i) {
        Constant constant;
        memcpy(&constant, (const uint8_t*)entry.constants + i * sizeof(Constant), sizeof(Constant));
        values[constant.index].assign(constant.value, constant.value + 4);
    }
    const std::vector<float> colour = {31 / 255.0f, 63 / 255.0f, 127 / 255.0f, 127 / 255.0f};
    EXPECT_EQ(colour, values[(int32_t)GrMaterialConstGetIndex("glowColor")]);
    EXPECT_EQ(std::vector<float>(4, 3.0f), values[(int32_t)GrMaterialConstGetIndex("glowScale")]);
    DeleteModel(model);
}

// A world point carried into the space of the inverse of m.
void Untransform(const GrMatrix& m, const float world[3], float out[3]) {
    GrMatrix back = m;
    GrMatrixInvert(&back);
    Transform(back, world, 1.0f, out);
}

// The torch's flame emits from the swinging handle's top, its particles
// born still and left where they are born. The emitter is placed through
// its cloud's transform inverted, this frame's, whichever bone the cloud
// rides: the root, or the handle that carries the slot (stored after the
// slot is placed). Drawn on that bone, each particle's centre is on the
// slot's world position.
TEST_F(ModelEffectDrawTest, EmittersArePlacedThroughTheirCloudsInvertedTransform) {
    for (const uint32_t cloudBone : {0u, 1u}) {
        SCOPED_TRACE(cloudBone);
        ModelGenModel description = TestModelFind("torch").model;
        ASSERT_EQ(1u, description.geometry.clouds.size());
        ModelGenCloud& flame = description.geometry.clouds[0];
        flame.words[1] = cloudBone;
        flame.words[12] = 0; // no rise
        ModelGenEmitter& emitter = flame.emitters[0];
        for (uint32_t word = 7; word < 18; ++word)
            emitter[word] = 0; // no radius, no velocity of any kind
        const TestModelResources torch = TestModelResourcesCreate(description, u"torch.mdl");
        CModel* const model = NewModel(torch, MODEL_FLAG_NO_SOUNDS, {30, -20, 5});
        ASSERT_EQ(1u, model->m_cloudCount);
        ASSERT_NE(nullptr, model->m_clouds[0].cloud);
        model->m_clouds[0].flag = 1;

        Play(model, 0, SECOND / 8);
        LoadModelTransform(model);
        const std::vector<GrMatrix> bones = Reference(model, 0.0f);
        IModelEvalBones(model, Frame());
        EXPECT_TRUE(IModelEvalClouds(model, Frame(SECOND / 10)));
        const std::vector<CloudVertex> vertices = PartVertices(model, MODEL_PART_CLOUD);

        const float top[3] = {0, 0, 30};
        float expected[3];
        Transform(bones[1], top, 1.0f, expected);
        // Triangles: the centre is a quarter of the tip and three quarters
        // of the base's middle.
        ASSERT_GE(vertices.size(), 3u);
        ASSERT_EQ(0u, vertices.size() % 3);
        for (size_t first = 0; first < vertices.size(); first += 3) {
            const CloudVertex* const v = &vertices[first];
            const float centre[3] = {(v[0].x + 1.5f * (v[1].x + v[2].x)) / 4,
                                     (v[0].y + 1.5f * (v[1].y + v[2].y)) / 4,
                                     (v[0].z + 1.5f * (v[1].z + v[2].z)) / 4};
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(expected[axis], centre[axis], 1e-3f) << first << " " << axis;
        }
        DeleteModel(model);
    }
}

// The rod's bolts run from its tip to the points beside it, in the root's
// space: each endpoint is its slot's world position carried back through the
// root. With flag bit 1 the sources stand on parameter 1 and the targets on
// parameter 2; with bit 0 alone the targets take only parameter 2's height.
TEST_F(ModelEffectDrawTest, LightningEndsOnSlotsOrOnParametersOneAndTwo) {
    struct Case {
        const char* title;
        uint32_t flags;
    };
    static const Case kCases[] = {{"slots", 0}, {"parameters", 2}, {"parameter height", 1}};
    const float param1[3] = {-40, 25, -60};
    const float param2[3] = {55, -35, 18};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        ModelGenModel description = TestModelFind("rod").model;
        ASSERT_EQ(1u, description.geometry.lightning.size());
        ModelGenLightning& arcs = description.geometry.lightning[0];
        arcs.words[0] = c.flags;
        arcs.sources[0][4] = 0; // endpoints exactly on their points
        for (auto& target : arcs.targets)
            target[3] = 0;
        const uint32_t segments = arcs.words[5];
        const TestModelResources rod = TestModelResourcesCreate(description, u"rod.mdl");
        CModel* const model = NewModel(rod, MODEL_FLAG_NO_SOUNDS, {30, -20, 5});
        ASSERT_EQ(1u, model->m_lightningCount);
        for (int axis = 0; axis < 3; ++axis) {
            model->m_params[1][axis] = param1[axis];
            model->m_params[2][axis] = param2[axis];
        }

        Play(model, 0, SECOND / 8);
        LoadModelTransform(model);
        const std::vector<GrMatrix> bones = Reference(model, 0.0f);
        IModelEvalBones(model, Frame());
        IModelEvalLightning(model, Frame(SECOND / 10));
        const std::vector<CloudVertex> vertices = PartVertices(model, MODEL_PART_LIGHTNING);

        const float points[3][3] = {{0, 0, 40}, {10, 0, 44}, {-10, 0, 44}};
        float slots[3][3];
        for (int slot = 0; slot < 3; ++slot) {
            float world[3];
            Transform(bones[1], points[slot], 1.0f, world);
            Untransform(bones[0], world, slots[slot]);
        }
        float source[3];
        float targets[2][3];
        float height[3];
        Untransform(bones[0], param2, height);
        for (int axis = 0; axis < 3; ++axis) {
            source[axis] = slots[0][axis];
            for (int target = 0; target < 2; ++target)
                targets[target][axis] = slots[target + 1][axis];
        }
        if (c.flags & 2) {
            Untransform(bones[0], param1, source);
            for (auto& target : targets)
                memcpy(target, height, sizeof(height));
        } else if (c.flags & 1) {
            for (auto& target : targets)
                target[2] = height[2];
        }

        // Each bolt: its start, two vertices a point between, its end.
        const size_t perBolt = 2 * segments + 2;
        ASSERT_GE(vertices.size(), perBolt);
        ASSERT_EQ(0u, vertices.size() % perBolt);
        for (size_t first = 0; first < vertices.size(); first += perBolt) {
            SCOPED_TRACE(first / perBolt);
            ExpectNear(source, vertices[first], 1e-3f);
            const CloudVertex& end = vertices[first + perBolt - 1];
            const float* const target =
                std::fabs(end.x - targets[0][0]) < std::fabs(end.x - targets[1][0]) ? targets[0] : targets[1];
            ExpectNear(target, end, 1e-3f);
        }
        DeleteModel(model);
    }
}

} // namespace
