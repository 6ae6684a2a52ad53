// Model instances on the real driver: the demo box and the demo figure as
// ModelCreate builds them (bind pose, their textures from the data archive),
// their shade modes, and the placeholder of a file that cannot be loaded,
// lit by one directional light and held to golden images.

#include "engine/model/model.h"
#include "engine/model/modelevalint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "engine/model/modeloverlayint.h"
#include "engine/model/tests/modelinstkit.h"
#include "tools/modelgen/modelbloat.h"

#include "base/rtl/file.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"

#include "base/rtl/random.h"

#include "tests/support/testarchive.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testimage.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

constexpr float FIELD_OF_VIEW = 0.8f; // radians, vertical
constexpr uint32_t BACKGROUND = 0xFF182028u;
// The driver's capability of vertex programs (vs_1_1), one a test may turn
// off.
constexpr uint32_t VERTEX_PROGRAM_CAPS = 0x800000;

// A camera on the model: the eye, the point it looks at and its up.
struct Camera {
    float eye[3];
    float target[3];
    float up[3];
};

class ModelGoldenTest : public CTestGlDeviceTest {
protected:
    ModelGoldenTest() : CTestGlDeviceTest(160, 120) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        IModelSetRetainUnused(false);
        PushIdentityTransforms();
        // The view's light, as the model view lights its model; the demo
        // models' materials draw their textures as they are and the
        // placeholder's white takes none.
        m_zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
        const uint8_t white[3] = {255, 255, 255};
        const uint8_t back[3] = {64, 64, 64};
        const HGrLight sun = Keep(GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, white, 1.0f));
        GrLightSetBackColor(sun, back, 0.5f);
        const float direction[3] = {0.48f, 0.64f, -0.6f};
        GrLightSetDirection(sun, direction, false);
        // The demo models name their textures in the data archive: a copy of
        // its own, since an archive is open in one process at a time.
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "golden");
        ASSERT_TRUE(m_archive);
    }
    void TearDown() override {
        PopTransforms();
        CTestGlDeviceTest::TearDown();
        IModelDestroyUnused();
        EXPECT_EQ(IModelLiveCount(), 0u);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // The demo as a loose bloated file.
    static std::u16string DemoPath(const char name[]) {
        const TestModel& demo = TestModelFind(name);
        return TestMakeFile(TestUniqueName(name, "mdl"),
                            std::string(demo.files.bloated.begin(), demo.files.bloated.end()));
    }
    // An instance of the demo as a loose bloated file.
    HModel CreateDemo(const char name[], const Coord3f& position = {0, 0, 0}) {
        const std::u16string path = DemoPath(name);
        return Keep(ModelCreate(path.c_str(), &position, MODEL_FLAG_NO_SOUNDS, nullptr));
    }

    // The model's place on the world stack: moved to its position, turned
    // not at all, so that the file's +z stays up in the pictures.
    static void LoadPlace(const CModel* instance) {
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, instance->m_position);
    }

    // Sets the figure's walk (its second sequence) playing at `time` from the
    // start of the skeleton's timeline, where the next draw evaluates it.
    static void PoseWalk(HModel model, int32_t time) {
        CModel* instance = IModelGet(model);
        ASSERT_GT(instance->m_skel->m_skel.m_seqCount, 1u);
        instance->m_anim.primary.sequence = &instance->m_skel->m_skel.m_sequences[1];
        instance->m_anim.primary.time = time;
    }

    // Steps the model through frames of its first sequence as the update
    // steps a model it draws, its pose and every effect, frameTime apart on
    // the sequence's time and the clock, the time wrapping at the
    // sequence's end.
    static void Animate(HModel model, int32_t frameTime, uint32_t frames) {
        CModel* instance = IModelGet(model);
        const ModelSequence& sequence = instance->m_skel->m_skel.m_sequences[0];
        const int32_t length = sequence.end - sequence.start;
        ASSERT_GT(length, 0);
        instance->m_anim.primary.sequence = &sequence;
        GrTransformPush(GR_TRANSFORM_WORLD);
        LoadPlace(instance);
        for (uint32_t i = 0; i < frames; ++i) {
            const int64_t clock = (int64_t)(i + 1) * frameTime;
            instance->m_anim.primary.time = sequence.start + (int32_t)(clock % length);
            ModelEvalFrame frame = {};
            frame.delta = frameTime;
            frame.globalTime = clock;
            IModelEvalPose(instance, frame);
        }
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }

    TestGoldenImage Draw(HModel model, const Camera& camera) {
        HGrModel grModel = IModelGet(model)->m_grModel;
        EXPECT_TRUE(grModel);
        // The camera's operations multiply onto what the stacks hold: a
        // second picture must not look through the first one's camera.
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, FIELD_OF_VIEW, 1000.0f, 160.0f / 120.0f,
                               GR_PERSPECTIVE_VERTICAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, camera.eye, camera.target, camera.up);
        // The pose at the start of the first sequence, as the update's
        // evaluation places the bones; the placeholder has only the model's
        // own transform.
        CModel* instance = IModelGet(model);
        // A submodel whose textures are still loading is not drawn.
        EXPECT_TRUE(TestWaitUntil([instance] { return instance->AreMaterialsReady(); }));
        if (instance->m_flags & MODEL_FLAG_BUILT) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            LoadPlace(instance);
            const ModelEvalFrame frame = {};
            IModelEvalPose(instance, frame);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        } else {
            GrModelSetTransform(grModel, 0);
        }
        // A debug overlay draws with the model: one that mirrors the
        // model took its pose with it, the others stand on the origin.
        HGrModel models[2] = {grModel, instance->m_grEffectModel};
        const uint32_t count = models[1] ? 2 : 1;
        if (models[1] && !(instance->m_flags & MODEL_FLAG_EFFECT_MODEL))
            GrModelSetTransform(models[1], 0);
        for (uint32_t k = 0; k < count; ++k)
            GrModelAttachFrustum(models[k]);
        GrModelsSetLightZone(count, models, m_zone);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &BACKGROUND);
        GrDeviceRenderModels(m_device, count, models, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        const TestGoldenImage image = CaptureFrame();
        GrDeviceEndFrame(m_device);
        return image;
    }

    HGrLightZone m_zone = nullptr;
    HArchive m_archive = nullptr;
};

// The box stands on the ground (z from 0 to 36, up +z in the file), seen
// from the front right and above.
TEST_F(ModelGoldenTest, TheDemoBoxTextured) {
    const HModel box = CreateDemo("box");
    ASSERT_EQ(ModelIsBuilt(box), 1);
    const Camera camera = {{70, -90, 75}, {0, 0, 18}, {0, 0, 1}};
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "model_box", Draw(box, camera), {40, 8}));
}

// The figure's legs, body and head, each a box on its own bone, stacked as
// the bones place them at the start of its first sequence.
TEST_F(ModelGoldenTest, TheDemoFigureInBindPose) {
    const HModel figure = CreateDemo("figure");
    ASSERT_EQ(ModelIsBuilt(figure), 1);
    const Camera camera = {{45, -80, 50}, {0, 0, 28}, {0, 0, 1}};
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "model_figure", Draw(figure, camera), {40, 8}));
}

// Pictures one after the other in one test, of two models and of the
// first again, each as its own test draws it alone.
TEST_F(ModelGoldenTest, PicturesInARowEachMatchTheirOwn) {
    const HModel box = CreateDemo("box");
    const HModel figure = CreateDemo("figure");
    const Camera boxCamera = {{70, -90, 75}, {0, 0, 18}, {0, 0, 1}};
    const Camera figureCamera = {{45, -80, 50}, {0, 0, 28}, {0, 0, 1}};
    const TestGoldenLimits limits = {40, 8};
    TestGoldenImage expected[2];
    std::string error;
    ASSERT_TRUE(TestGoldenRead(TestGoldenReferencePath(__FILE__, "model_box", false), &expected[0], &error))
        << error;
    ASSERT_TRUE(
        TestGoldenRead(TestGoldenReferencePath(__FILE__, "model_figure", false), &expected[1], &error))
        << error;
    const TestGoldenImage pictures[3] = {Draw(box, boxCamera), Draw(figure, figureCamera),
                                         Draw(box, boxCamera)};
    const int which[3] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(expected[which[i]].pixels.size(), pictures[i].pixels.size());
        EXPECT_GE(TestPsnr(pictures[i].pixels, expected[which[i]].pixels, 0x00FFFFFFu), limits.minPsnr);
        EXPECT_LE(TestMaxChannelError(pictures[i].pixels, expected[which[i]].pixels, 0x00FFFFFFu),
                  limits.maxChannelDiff);
    }
}

// The figure's walk, in model time (hundredths of a millisecond): it starts
// three seconds into the skeleton's timeline.
constexpr int32_t SECOND = 100000;
constexpr int32_t WALK_START = 3 * SECOND;
constexpr int32_t WALK_TIMES[] = {WALK_START, WALK_START + SECOND / 4, WALK_START + SECOND / 2};
const char* const WALK_NAMES[] = {"model_figure_walk_0", "model_figure_walk_1", "model_figure_walk_2"};
// Square from the front, where the body's sway shows best.
constexpr Camera WALK_CAMERA = {{0, -90, 34}, {0, 0, 26}, {0, 0, 1}};

// The bones the walk moves carry their boxes on the vertex programs'
// skinning: three times of the walk show the limbs in three places.
class ModelGoldenWalkTest : public ModelGoldenTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ModelGoldenWalkTest, TheDemoFigureWalksOnTheVertexPrograms) {
    const size_t i = GetParam();
    const HModel figure = CreateDemo("figure");
    ASSERT_EQ(ModelIsBuilt(figure), 1);
    PoseWalk(figure, WALK_TIMES[i]);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, WALK_NAMES[i], Draw(figure, WALK_CAMERA), {40, 8}));
}

INSTANTIATE_TEST_SUITE_P(Times, ModelGoldenWalkTest, ::testing::Range<size_t>(0, std::size(WALK_TIMES)));

// Without vertex programs the driver's buffers skin on the processor; the
// picture is the one the programs draw, within rounding at the edges. The
// programs' picture is read, never written, here: its own test makes it.
TEST_F(ModelGoldenTest, ProcessorSkinningDrawsTheWalkAsTheProgramsDo) {
    ASSERT_TRUE(GrDeviceDisableCaps(m_device, VERTEX_PROGRAM_CAPS));
    const HModel figure = CreateDemo("figure");
    ASSERT_EQ(ModelIsBuilt(figure), 1);
    PoseWalk(figure, WALK_TIMES[1]);
    const TestGoldenImage actual = Draw(figure, WALK_CAMERA);
    TestGoldenImage expected;
    std::string error;
    ASSERT_TRUE(TestGoldenRead(TestGoldenReferencePath(__FILE__, WALK_NAMES[1], false), &expected, &error))
        << error;
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
    EXPECT_GE(TestPsnr(actual.pixels, expected.pixels, 0x00FFFFFFu), 34.0);
    EXPECT_LE(TestMaxChannelError(actual.pixels, expected.pixels, 0x00FFFFFFu), 64u);
}

// The demo effects, each carried by a bone that swings over a still root,
// stepped as the update steps them for a while of their stand sequence and
// drawn at the last frame: the torch's flame cloud, the rod's bolts, the
// blade's trail and the flag's cloth. The effects draw random shapes from
// the seeded generator, so a picture is the same at every run.
struct EffectCase {
    const char* model;
    const char* golden;
    int32_t frameTime; // model time a frame
    uint32_t frames;
    Camera camera;
};
constexpr int32_t FRAME_30HZ = SECOND / 30;
const EffectCase EFFECT_CASES[] = {
    {"torch", "model_torch_cloud", FRAME_30HZ, 24, {{45, -75, 45}, {0, 0, 30}, {0, 0, 1}}},
    {"rod", "model_rod_lightning", FRAME_30HZ, 12, {{0, -90, 45}, {0, 0, 32}, {0, 0, 1}}},
    // The trail is a ribbon with one face: seen from behind the swing.
    {"blade", "model_blade_streak", FRAME_30HZ, 12, {{0, 110, 40}, {0, 0, 28}, {0, 0, 1}}},
    // The flag stands towards the world's up, minus z, where its cloth's
    // gravity pulls it down.
    {"flag", "model_flag_cloth", FRAME_30HZ, 30, {{40, -110, -50}, {10, 0, -36}, {0, 0, -1}}},
};

class ModelGoldenEffectTest : public ModelGoldenTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(ModelGoldenEffectTest, TheDemoEffectsOnTheirSwingingBones) {
    const EffectCase& c = GetParam();
    RandomRandSeed(1);
    const HModel model = CreateDemo(c.model);
    ASSERT_EQ(ModelIsBuilt(model), 1);
    Animate(model, c.frameTime, c.frames);
    const TestGoldenImage picture = Draw(model, c.camera);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, c.golden, picture, {40, 8}));
    // Flames, arcs and trails add their light to the frame: nothing in the
    // picture turns black where their textures are transparent.
    uint32_t black = 0;
    for (const uint32_t pixel : picture.pixels)
        black += (pixel & 0xF8F8F8u) == 0;
    EXPECT_EQ(black, 0u);
}

// Moved away from the origin, with the camera moved as far, each effect
// draws its own picture: what the bones carry is placed once, not moved by
// the model's place again.
TEST_P(ModelGoldenEffectTest, TheDemoEffectsAwayFromTheOrigin) {
    const EffectCase& c = GetParam();
    RandomRandSeed(1);
    const Coord3f away = {40, 25, 0};
    const HModel model = CreateDemo(c.model, away);
    ASSERT_EQ(ModelIsBuilt(model), 1);
    Animate(model, c.frameTime, c.frames);
    Camera camera = c.camera;
    camera.eye[0] += away.x;
    camera.eye[1] += away.y;
    camera.target[0] += away.x;
    camera.target[1] += away.y;
    const TestGoldenImage actual = Draw(model, camera);
    TestGoldenImage expected;
    std::string error;
    ASSERT_TRUE(TestGoldenRead(TestGoldenReferencePath(__FILE__, c.golden, false), &expected, &error))
        << error;
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
    EXPECT_GE(TestPsnr(actual.pixels, expected.pixels, 0x00FFFFFFu), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Effects, ModelGoldenEffectTest, ::testing::ValuesIn(EFFECT_CASES),
                         [](const ::testing::TestParamInfo<EffectCase>& info) {
                             return std::string(info.param.model);
                         });

// The mip display: the box's texture with its finer levels tinted red,
// green and blue, so that the level drawn shows on each face.
TEST_F(ModelGoldenTest, ShadeModeOneShowsTheMipLevels) {
    const HModel box = CreateDemo("box");
    ASSERT_EQ(ModelIsBuilt(box), 1);
    ModelSetShadeMode(box, 1);
    const Camera camera = {{140, -180, 150}, {0, 0, 18}, {0, 0, 1}};
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "model_shade_mip", Draw(box, camera), {40, 8}));
}

// The part-count display: the figure, one geoset and nothing else, in the
// colour of one part.
TEST_F(ModelGoldenTest, ShadeModeTwoColoursByThePartCount) {
    const HModel figure = CreateDemo("figure");
    ASSERT_EQ(ModelIsBuilt(figure), 1);
    ModelSetShadeMode(figure, 2);
    const Camera camera = {{45, -80, 50}, {0, 0, 28}, {0, 0, 1}};
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "model_shade_parts", Draw(figure, camera), {40, 8}));
}

// A file that is not there draws the white placeholder: a four-sided
// cylinder standing on the origin towards the world's up, minus z.
TEST_F(ModelGoldenTest, AMissingFileDrawsThePlaceholder) {
    const std::u16string missing = TestWidePath(TestTempPath("no-such-model.mdl"));
    const Coord3f origin = {0, 0, 0};
    const HModel model = Keep(ModelCreate(missing.c_str(), &origin, MODEL_FLAG_NO_SOUNDS, nullptr));
    ASSERT_EQ(ModelIsBuilt(model), 0);
    const Camera camera = {{110, -150, -130}, {0, 0, -36}, {0, 0, -1}};
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "model_placeholder", Draw(model, camera), {40, 8}));
}

// Debug overlays on the figure, seen as the bind-pose picture sees it.
constexpr Camera OVERLAY_CAMERA = {{45, -80, 50}, {0, 0, 24}, {0, 0, 1}};

// The figure with two collision layers beside its own file: a block about
// its legs (plane kind 0, drawn pink) and a ramp in front of it (kind 1,
// green), each a convex solid bounded by its planes.
TEST_F(ModelGoldenTest, TheFiguresCollisionLayersAsSolids) {
    ModelGenModel description = TestModelFind("figure").model;
    description.collisionPlanes = {
        {0, {{-1, 0, 0, -9}, {1, 0, 0, -9}, {0, -1, 0, -6}, {0, 1, 0, -6}, {0, 0, -1, 0}, {0, 0, 1, -26}}},
        {1, {{-1, 0, 0, -10}, {1, 0, 0, -10}, {0, -2, 0, -60}, {0, 1, 0, 14}, {0, 0, -1, 0}, {0, 5, 4, 70}}},
    };
    const ModelGenBloatedFiles files = ModelGenBloatModel(description);
    const std::u16string path = TestMakeFile(TestUniqueName("figure-collision", "mdl"),
                                             std::string(files.collision.begin(), files.collision.end()));
    const HModel figure = Keep(TestModelInstanceCreate(description, path.c_str()));
    ASSERT_EQ(ModelIsBuilt(figure), 1);
    ASSERT_EQ(ModelSetEffectModel(figure, MODEL_OVERLAY_COLLISION_SOLIDS), 1u);
    ASSERT_TRUE(IModelGet(figure)->m_grEffectModel);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "model_overlay_solids", Draw(figure, OVERLAY_CAMERA), {40, 8}));
}

// Normal lines, 4 units long, from every vertex of the figure's boxes.
TEST_F(ModelGoldenTest, TheFiguresNormals) {
    const HModel figure = CreateDemo("figure");
    ASSERT_EQ(ModelIsBuilt(figure), 1);
    ASSERT_EQ(ModelSetEffectModel(figure, MODEL_OVERLAY_NORMALS), 1u);
    ASSERT_TRUE(IModelGet(figure)->m_grEffectModel);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "model_overlay_normals", Draw(figure, OVERLAY_CAMERA), {40, 8}));
}

// The figure's skinning groups in wireframe, coloured by their bone
// counts: its legs on one bone (white), its body on two (red) and its head
// on three (green). The added entries name each group's own bone again, so
// the parts stay where the figure has them.
TEST_F(ModelGoldenTest, TheFiguresSkinningGroups) {
    ModelGenModel description = TestModelFind("figure").model;
    std::vector<ModelGenGroup>& groups = description.geometry.geosets[0].groups;
    ASSERT_EQ(groups.size(), 3u);
    groups[1].bones = {1, 1};
    groups[2].bones = {2, 2, 2};
    const HModel figure = Keep(TestModelInstanceCreate(description, u"figure-groups.mdl"));
    ASSERT_EQ(ModelIsBuilt(figure), 1);
    ASSERT_EQ(ModelSetEffectModel(figure, MODEL_OVERLAY_SKIN_GROUPS), 1u);
    ASSERT_TRUE(IModelGet(figure)->m_grEffectModel);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "model_overlay_groups", Draw(figure, OVERLAY_CAMERA), {40, 8}));
}

// The figure's skeleton dressed in three files: its body, its head with a
// collar whose bottom corners the seam pulls out onto the shoulders, and a
// cloak of cloth at its back, a tenth of a second into its walk; seen from
// behind on the right, where the cloak and the collar both show.
TEST_F(ModelGoldenTest, ACompositedFigureWalksInThreeFiles) {
    const std::u16string skeleton = DemoPath("figure");
    const std::u16string pieces[3] = {DemoPath("figurebody"), DemoPath("figurehead"),
                                      DemoPath("figurecloak")};
    const char16_t* const names[3] = {pieces[0].c_str(), pieces[1].c_str(), pieces[2].c_str()};
    const Coord3f origin = {0, 0, 0};
    const HModel figure =
        Keep(ModelCreateComposite(skeleton.c_str(), &origin, MODEL_FLAG_NO_SOUNDS, nullptr));
    uint32_t results[3] = {};
    ModelSetGeometries(figure, 3, names, results);
    ASSERT_EQ(ModelIsBuilt(figure), 1);
    const CModelGeometry& geom = IModelGet(figure)->m_geom->m_geom;
    // The body and head share their material: one geoset, and the cloth.
    EXPECT_EQ(1u, geom.m_geoCount);
    EXPECT_EQ(1u, geom.m_clothCount);
    EXPECT_NE(MODEL_NO_SUBMODEL, IModelGetPartSubmodel(IModelGet(figure), MODEL_PART_CLOTH, 0));
    // A tenth of a second of the walk at 30 frames a second, the cloak
    // stepped with it: the world's up is minus z, so its gravity lifts it
    // in this picture, a little.
    CModel* const instance = IModelGet(figure);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    for (int32_t frame = 1; frame <= 3; ++frame) {
        PoseWalk(figure, WALK_START + frame * SECOND / 30);
        ModelEvalFrame step = {};
        step.delta = SECOND / 30;
        step.globalTime = frame * SECOND / 30;
        IModelEvalPose(instance, step);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    const Camera camera = {{70, 75, 50}, {0, 0, 30}, {0, 0, 1}};
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "model_composite_walk", Draw(figure, camera), {40, 8}));
}

} // namespace
