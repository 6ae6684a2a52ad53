// The per-frame model update on models built from the writer's
// descriptions: the sequences advanced and their intervals handed to the
// evaluation, the detail level by distance, the fade-in, the render list,
// the linked models and the sounds that follow the model.

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "engine/model/modeltimeint.h"
#include "engine/model/modelupdateint.h"

#include "engine/gr/grmodel.h"
#include "engine/model/tests/modelinstkit.h"
#include "engine/sound/snd.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modeldemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t KEY = 0x1234;
constexpr uint32_t SEQ_ID = 7;

using Interval = std::pair<int32_t, int32_t>;

// What the evaluation was handed.
struct Step {
    const CModel* model;
    int32_t delta;
    float weight;
    uint32_t level;
    uint32_t updateFlags;
    bool clothReduced;
    bool pose;
    std::vector<Interval> intervals;
};

ModelGenSequence Sequence(uint32_t end, uint32_t loopStart = 0) {
    ModelGenSequence sequence;
    sequence.id = SEQ_ID;
    sequence.end = end;
    sequence.value = loopStart;
    return sequence;
}

// The demo box (36 units tall, radius 27) with one sequence of its own:
// a sequence of no length never changes, so a model playing it rests.
ModelGenModel Box(const ModelGenSequence& sequence) {
    ModelGenModel model = ModelGenDemoBox();
    model.skeleton.sequences = {sequence};
    return model;
}

ModelGenModel RestingBox() {
    return Box(Sequence(0));
}

ModelGenModel LoopingBox() {
    return Box(Sequence(100000, 40000));
}

// The box with a second box beside it at x = 100, that one hidden at the
// coarsest level.
ModelGenModel TwoBoxes() {
    ModelGenModel model = RestingBox();
    ModelGenGeoset second = model.geometry.geosets[0];
    for (auto& position : second.positions)
        position.x += 100.0f;
    second.hiddenAtCoarsest = true;
    model.geometry.geosets.push_back(second);
    return model;
}

ModelGenModel Parent(std::vector<uint32_t> keys = {KEY}) {
    ModelGenModel model = LoopingBox();
    for (const uint32_t key : keys)
        model.skeleton.actionPoints.push_back({key, {0, 0, 0}, 0, 0});
    return model;
}

class ModelUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        IModelSetRetainUnused(false);
        IModelTimeReset();
        IModelUpdateSetObserver(&ModelUpdateTest::Observe, this);
        ModelSetView({0, 0, 0}, {0, 1, 0});
    }
    void TearDown() override {
        IModelUpdateSetObserver(nullptr, nullptr);
        IModelUpdateRestoreServices();
        for (HModel model : m_models)
            HandleClose((HHandle)model);
        m_models.clear();
        IModelDestroyUnused();
        EXPECT_EQ(IModelLiveCount(), 0u);
        EXPECT_EQ(IModelResourceCount(), 0u);
        IModelTimeReset();
    }

    static void Observe(void* context, const CModel* model, const ModelEvalStep& step) {
        Step seen = {
            model,     step.delta, step.weight, step.detailLevel, step.updateFlags, step.clothReduced,
            step.pose, {}};
        for (uint32_t i = 0; i < step.intervalCount; ++i)
            seen.intervals.push_back({step.intervals[i].from, step.intervals[i].to});
        static_cast<ModelUpdateTest*>(context)->m_steps.push_back(seen);
    }

    HModel Create(const ModelGenModel& model, Coord3f position = {0, 0, 0},
                  uint32_t flags = MODEL_FLAG_NO_SOUNDS) {
        const HModel handle = TestModelInstanceCreate(
            model, TestWiden(TestUniqueName("update", "mdl")).c_str(), flags, position);
        m_models.push_back(handle);
        return handle;
    }

    std::vector<HGrModel> Update(HModel model, float seconds, uint32_t updateFlags = 0) {
        TArray<HGrModel> list;
        ModelUpdate(model, seconds, &list, updateFlags);
        return std::vector<HGrModel>(list.begin(), list.end());
    }

    std::vector<Step> m_steps;
    std::vector<HModel> m_models;
};

CModel* Of(HModel model) {
    return IModelGet(model);
}

uint32_t Level(HModel model) {
    return Of(model)->m_updateFlags & MODEL_STATE_LEVEL_MASK;
}

// Whether a ray straight down (the world's up is minus z) at x meets a
// visible submodel of the model's graphics model.
bool RayHits(HModel model, float x) {
    const float origin[3] = {x, 0.0f, -100.0f};
    const float down[3] = {0.0f, 0.0f, 1.0f};
    float distance = 1000.0f;
    return GrModelIntersectRay(Of(model)->m_grModel, origin, down, 0.0f, &distance, 0);
}

// The level follows the squared distance from the eye, scaled to a model 72
// units tall: coordinates whose squares sum exactly to the case's.
TEST_F(ModelUpdateTest, DetailLevelFollowsTheScaledDistance) {
    struct Case {
        float radius, top;
        Coord3f position;
        uint32_t level;
    };
    // 499.99899f squares to 249,999 exactly; 632² + 24² is 400,000.
    static const Case kCases[] = {
        {36, 72, {499.99899f, 0, 0}, 1},
        {36, 72, {500, 0, 0}, 2},
        {36, 72, {1249, 0, 0}, 2},
        {36, 72, {1250, 0, 0}, 4},
        {36, 144, {632, 24, 0}, 1},
        {36, 144, {708, 0, 0}, 2},
        // The diameter is the size; a size of nothing counts as 72.
        {72, 0, {632, 24, 0}, 1},
        {0, 0, {500, 0, 0}, 2},
    };
    for (const Case& c : kCases) {
        ModelGenModel description = RestingBox();
        description.skeleton.extents = {{0, {c.radius, c.top, 0}}};
        const HModel model = Create(description, c.position);
        Update(model, 0.0f);
        EXPECT_EQ(c.level, Level(model)) << c.position.x << "," << c.position.y;
        EXPECT_EQ(c.level != 1, (Of(model)->m_updateFlags & MODEL_STATE_CLOTH_REDUCED) != 0);
    }
}

TEST_F(ModelUpdateTest, FullDetailAndInheritanceForceLevelOneAndTheCallerMayKeepTheLevel) {
    const HModel far = Create(RestingBox(), {2000, 0, 0});
    const HModel inherits = Create(RestingBox(), {2000, 0, 0}, MODEL_FLAG_NO_SOUNDS | MODEL_FLAG_INHERIT);
    Update(far, 0.0f);
    Update(inherits, 0.0f);
    EXPECT_EQ(4u, Level(far));
    EXPECT_EQ(1u, Level(inherits));
    EXPECT_EQ(0u, Of(inherits)->m_updateFlags & MODEL_STATE_CLOTH_REDUCED);

    ModelSetFullDetail(1);
    ModelSetFullDetail(1);
    ModelSetFullDetail(0);
    Update(far, 0.0f);
    EXPECT_EQ(1u, Level(far));
    ModelSetFullDetail(0);
    Update(far, 0.0f);
    EXPECT_EQ(4u, Level(far));

    // Kept: neither the level nor the cloth's wish follows the distance.
    ModelSetView({2000, 0, 0}, {0, 1, 0});
    m_steps.clear();
    Update(far, 0.0f, MODEL_UPDATE_KEEP_DETAIL);
    EXPECT_EQ(4u, Level(far));
    EXPECT_TRUE(Of(far)->m_updateFlags & MODEL_STATE_CLOTH_REDUCED);
    // The level changed draws anew: the step sees the change, and that the
    // cloth may not switch.
    Update(far, 0.0f);
    EXPECT_EQ(1u, Level(far));
    ASSERT_EQ(1u, m_steps.size());
    EXPECT_EQ(1u, m_steps[0].level);
    EXPECT_FALSE(m_steps[0].clothReduced);
}

// A geoset flagged for it is hidden at the coarsest level only; hiding all
// submodels, by the caller's flag or the stopped particles, hides both, and
// showing them again keeps the level's choice.
TEST_F(ModelUpdateTest, TheCoarsestLevelHidesFlaggedGeosets) {
    const HModel model = Create(TwoBoxes());
    Update(model, 0.0f);
    EXPECT_TRUE(RayHits(model, 0));
    EXPECT_TRUE(RayHits(model, 100));

    ModelSetView({0, 2000, 0}, {0, 1, 0});
    Update(model, 0.0f);
    ASSERT_EQ(4u, Level(model));
    EXPECT_TRUE(RayHits(model, 0));
    EXPECT_FALSE(RayHits(model, 100));

    Update(model, 0.0f, MODEL_UPDATE_HIDE_ALL);
    EXPECT_FALSE(RayHits(model, 0));
    EXPECT_TRUE(Of(model)->m_updateFlags & MODEL_STATE_ALL_HIDDEN);
    Update(model, 0.0f);
    EXPECT_TRUE(RayHits(model, 0));
    EXPECT_FALSE(RayHits(model, 100));
    EXPECT_FALSE(Of(model)->m_updateFlags & MODEL_STATE_ALL_HIDDEN);

    ModelSetView({0, 0, 0}, {0, 1, 0});
    Update(model, 0.0f);
    EXPECT_TRUE(RayHits(model, 100));

    EXPECT_EQ(0.0f, ModelStopParticles(model, 1));
    EXPECT_TRUE(Of(model)->m_flags & MODEL_FLAG_PARTICLES_STOPPED);
    Update(model, 0.0f);
    EXPECT_FALSE(RayHits(model, 0));
    EXPECT_FALSE(RayHits(model, 100));
}

// The sequences advance by the update's time and every interval they pass
// goes to the evaluation; without a render list the events still go, with
// nothing to pose.
TEST_F(ModelUpdateTest, SequencesAdvanceAndHandOnTheirIntervals) {
    // Seconds that are exact in binary: 0.75 s is 75,000 units.
    const HModel model = Create(Box(Sequence(100000, 50000)));
    CModel* const instance = Of(model);
    Update(model, 0.75f);
    ASSERT_EQ(1u, m_steps.size());
    EXPECT_EQ(75000, m_steps[0].delta);
    EXPECT_TRUE(m_steps[0].pose);
    EXPECT_EQ(std::vector<Interval>({{0, 75000}}), m_steps[0].intervals);
    EXPECT_EQ(75000, instance->m_anim.primary.time);

    // Past the end onto the loop from 50,000.
    Update(model, 0.5f);
    ASSERT_EQ(2u, m_steps.size());
    EXPECT_EQ(std::vector<Interval>({{75000, 100000}, {50000, 75000}}), m_steps[1].intervals);
    EXPECT_EQ(75000, instance->m_anim.primary.time);

    // Exactly to the end: the loop start, and no interval twice.
    m_steps.clear();
    Update(model, 0.25f);
    EXPECT_EQ(50000, instance->m_anim.primary.time);
    ASSERT_EQ(1u, m_steps.size());
    EXPECT_EQ(std::vector<Interval>({{75000, 100000}}), m_steps[0].intervals);

    m_steps.clear();
    ModelUpdate(model, 0.125f, nullptr, 0);
    EXPECT_EQ(62500, instance->m_anim.primary.time);
    ASSERT_EQ(1u, m_steps.size());
    EXPECT_FALSE(m_steps[0].pose);
    EXPECT_EQ(std::vector<Interval>({{50000, 62500}}), m_steps[0].intervals);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY);
}

// A model at rest costs only the append of what it drew; the caller may
// keep its own graphics model out of the list, and a model faded out to
// nothing is not drawn.
TEST_F(ModelUpdateTest, TheRenderListTakesWhatIsDrawn) {
    const HModel model = Create(RestingBox());
    CModel* const instance = Of(model);
    EXPECT_EQ(std::vector<HGrModel>({instance->m_grModel}), Update(model, 0.1f));
    EXPECT_EQ(1u, m_steps.size());
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_DIRTY);
    // At rest: appended without an evaluation.
    EXPECT_EQ(std::vector<HGrModel>({instance->m_grModel}), Update(model, 0.1f));
    EXPECT_EQ(1u, m_steps.size());
    EXPECT_TRUE(Update(model, 0.1f, MODEL_UPDATE_NO_APPEND).empty());
    ModelSetOpacity(model, 0);
    EXPECT_TRUE(Update(model, 0.1f).empty());
    EXPECT_EQ(0u, instance->m_fade);

    const HModel looping = Create(LoopingBox());
    m_steps.clear();
    EXPECT_TRUE(Update(looping, 0.1f, MODEL_UPDATE_NO_APPEND).empty());
    // Animated all the same.
    EXPECT_EQ(1u, m_steps.size());
    EXPECT_EQ(10000, Of(looping)->m_anim.primary.time);

    // A model that cannot be built draws its placeholder.
    ModelGenModel empty = RestingBox();
    empty.geometry.geosets.clear();
    const HModel placeholder = Create(empty);
    ASSERT_FALSE(ModelIsBuilt(placeholder));
    EXPECT_EQ(std::vector<HGrModel>({Of(placeholder)->m_grModel}), Update(placeholder, 0.1f));
}

bool s_texturesReady;

bool TexturesReady(const CModel*) {
    return s_texturesReady;
}

// Textures ready at the first update: full opacity at once. Ready later:
// nothing drawn until then, and a 0.4 s ramp from the update that finds
// them ready, past the 32-bit range of the clock as well.
TEST_F(ModelUpdateTest, ModelsFadeInOnceTheirTexturesAreReady) {
    const ModelUpdateServices services = {TexturesReady, nullptr, nullptr};
    IModelUpdateSetServices(&services);
    s_texturesReady = true;
    const HModel atOnce = Create(RestingBox());
    EXPECT_EQ(1u, Update(atOnce, 0.0f).size());
    EXPECT_EQ(255u, Of(atOnce)->m_fade);
    EXPECT_FALSE(Of(atOnce)->m_updateFlags & MODEL_STATE_FADE_PENDING);
    EXPECT_TRUE(Of(atOnce)->m_flags & MODEL_FLAG_OPT20);

    for (const float start : {0.0f, 40000.0f}) {
        SCOPED_TRACE(start);
        IModelTimeReset();
        ModelFrameUpdate(start / 2);
        ModelFrameUpdate(start / 2);
        s_texturesReady = false;
        const HModel model = Create(RestingBox());
        CModel* const instance = Of(model);
        // A model at rest keeps asking until its textures are there.
        for (int frame = 0; frame < 3; ++frame) {
            ModelFrameUpdate(0.1f);
            EXPECT_TRUE(Update(model, 0.1f).empty());
            EXPECT_TRUE(instance->m_updateFlags & MODEL_STATE_FADE_PENDING);
        }
        s_texturesReady = true;
        struct Frame {
            float seconds;
            uint32_t fade;
        };
        static const Frame kFrames[] = {{0.0f, 0},   {0.1f, 63},  {0.1f, 127},
                                        {0.1f, 191}, {0.1f, 255}, {0.1f, 255}};
        for (const Frame& frame : kFrames) {
            ModelFrameUpdate(frame.seconds);
            const std::vector<HGrModel> drawn = Update(model, frame.seconds);
            EXPECT_EQ(frame.fade, instance->m_fade);
            EXPECT_EQ(frame.fade ? 1u : 0u, drawn.size());
        }
        EXPECT_FALSE(instance->m_updateFlags & MODEL_STATE_FADE_PENDING);
        EXPECT_GT(IModelTimeNow(), start > 0 ? (int64_t)INT32_MAX : 0);
    }
}

// The world transform the update stores: the model's placement and scale,
// and for a linked model whose skeleton asks for it, its parent's position.
TEST_F(ModelUpdateTest, GraphicsModelsArePlacedWhereTheModelIs) {
    const HModel model = Create(Parent(), {500, 0, 0});
    ModelGenModel follower = LoopingBox();
    follower.skeleton.flagsWord = 0x40;
    const HModel child = Create(follower);
    ModelLink(model, KEY, child, 0);
    Update(model, 0.1f);
    EXPECT_TRUE(RayHits(model, 510));
    EXPECT_FALSE(RayHits(model, 530));
    EXPECT_TRUE(RayHits(child, 510));
    EXPECT_FALSE(RayHits(child, 0));

    // The box is 18 units across each way from its axis: 36 at scale 2.
    ModelSetScale(model, 2.0f);
    Update(model, 0.1f);
    EXPECT_TRUE(RayHits(model, 530));
    EXPECT_FALSE(RayHits(model, 540));
}

// A valid link whose animation has run its course and whose particles
// are gone leaves its parent in the update that finds it so, and draws
// nothing in that update.
TEST_F(ModelUpdateTest, AFinishedValidLinkIsUnlinked) {
    const HModel parent = Create(Parent());
    const HModel child = Create(Box(Sequence(10000)));
    CModel* const instance = Of(child);
    ASSERT_FALSE(instance->m_flags & MODEL_FLAG_ANIMATED);
    ModelLink(parent, KEY, child, MODEL_LINK_VALID | MODEL_LINK_NO_SEQUENCE);
    const ModelSequence* sequence = &instance->m_skel->m_skel.m_sequences[0];
    instance->m_anim.primary = {MODEL_PLAY_ONCE, 0, sequence};

    EXPECT_EQ(std::vector<HGrModel>({Of(parent)->m_grModel, instance->m_grModel}), Update(parent, 0.05f));
    // The end reached is still a change, drawn.
    EXPECT_EQ(2u, Update(parent, 0.1f).size());
    EXPECT_EQ(10000, instance->m_anim.primary.time);
    EXPECT_EQ(1u, Of(parent)->m_linkedCount);

    EXPECT_EQ(std::vector<HGrModel>({Of(parent)->m_grModel}), Update(parent, 0.1f));
    EXPECT_EQ(0u, Of(parent)->m_linkedCount);
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_LINKED);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_PARTICLES_STOPPED);
    EXPECT_EQ(1u, Update(parent, 0.1f).size());
}

// Linked models of a hidden slot wait, unless they are updated in any case
// by their link or their skeleton; models that only follow their slot's
// placement are their owners' to update.
TEST_F(ModelUpdateTest, HiddenSlotsUpdateOnlyTheModelsThatAskForIt) {
    const HModel parent = Create(Parent());
    ModelGenModel always = LoopingBox();
    always.skeleton.flagsWord = 0x4;
    const HModel plain = Create(LoopingBox());
    const HModel forced = Create(LoopingBox());
    const HModel byItsSkeleton = Create(always);
    const HModel placedOnly = Create(LoopingBox());
    ModelLink(parent, KEY, plain, 0);
    ModelLink(parent, KEY, forced, MODEL_LINK_OPT4);
    ModelLink(parent, KEY, byItsSkeleton, 0);
    ModelLink(parent, KEY, placedOnly, MODEL_LINK_OPT8);
    Of(parent)->m_actionPoints[0].valid = 0;

    EXPECT_EQ(
        std::vector<HGrModel>({Of(parent)->m_grModel, Of(forced)->m_grModel, Of(byItsSkeleton)->m_grModel}),
        Update(parent, 0.1f));
    EXPECT_EQ(0, Of(plain)->m_anim.primary.time);
    EXPECT_EQ(10000, Of(forced)->m_anim.primary.time);
    EXPECT_EQ(10000, Of(byItsSkeleton)->m_anim.primary.time);
    EXPECT_EQ(0, Of(placedOnly)->m_anim.primary.time);

    Of(parent)->m_actionPoints[0].valid = 1;
    EXPECT_EQ(4u, Update(parent, 0.1f).size());
    EXPECT_EQ(10000, Of(plain)->m_anim.primary.time);
    EXPECT_EQ(0, Of(placedOnly)->m_anim.primary.time);
}

// While its clouds are hidden, a parent keeps linked models of the kinds
// that draw like clouds out of the list; they are animated all the same.
TEST_F(ModelUpdateTest, HiddenCloudsKeepCloudLikeLinksOutOfTheList) {
    const HModel parent = Create(Parent());
    ModelGenModel cloudLike = LoopingBox();
    cloudLike.skeleton.flagsWord = 0x10;
    const HModel effect = Create(cloudLike);
    const HModel plain = Create(LoopingBox());
    ModelLink(parent, KEY, effect, 0);
    ModelLink(parent, KEY, plain, 0);
    m_steps.clear();
    EXPECT_EQ(std::vector<HGrModel>({Of(parent)->m_grModel, Of(plain)->m_grModel}),
              Update(parent, 0.1f, MODEL_UPDATE_HIDE_CLOUDS));
    ASSERT_EQ(3u, m_steps.size());
    EXPECT_EQ(Of(effect), m_steps[1].model);
    EXPECT_EQ(MODEL_UPDATE_HIDE_CLOUDS | MODEL_UPDATE_NO_APPEND, m_steps[1].updateFlags);
    EXPECT_EQ(MODEL_UPDATE_HIDE_CLOUDS, m_steps[2].updateFlags);
    EXPECT_EQ(3u, Update(parent, 0.1f).size());
}

// A resting parent goes on updating while a linked model changes, and
// rests, appending, once it no longer does.
TEST_F(ModelUpdateTest, ALinkThatChangesKeepsItsParentUpdating) {
    ModelGenModel withPoint = RestingBox();
    withPoint.skeleton.actionPoints.push_back({KEY, {0, 0, 0}, 0, 0});
    const HModel resting = Create(withPoint);
    const HModel child = Create(Box(Sequence(20000)));
    ModelLink(resting, KEY, child, MODEL_LINK_NO_SEQUENCE);
    Of(child)->m_anim.primary = {MODEL_PLAY_ONCE, 0, &Of(child)->m_skel->m_skel.m_sequences[0]};
    for (const int32_t time : {5000, 10000, 15000, 20000}) {
        EXPECT_EQ(2u, Update(resting, 0.05f).size());
        EXPECT_EQ(time, Of(child)->m_anim.primary.time);
    }
    // Done: the parent only appends, its link too.
    Update(resting, 0.05f);
    m_steps.clear();
    EXPECT_EQ(2u, Update(resting, 0.05f).size());
    EXPECT_TRUE(m_steps.empty());
}

// The model's sounds follow it while they play; one that is gone is
// closed and dropped, and with none left the model stops placing them.
TEST_F(ModelUpdateTest, SoundsFollowTheModelUntilTheyEnd) {
    CTestSoundKit kit;
    kit.m_device.m_channels3d = 8;
    kit.m_source.SetFormat(TestSoundFormat(44100, 1), 88200);
    kit.Start();
    const HModel model = Create(RestingBox());
    CModel* const instance = Of(model);
    const float offsets[2][3] = {{10, -20, 30}, {0, 0, 5}};
    for (const auto& offset : offsets) {
        ModelSoundEntry entry = {};
        entry.sound =
            SndPlay3d(u"hum.wav", SND_FLAG_3D | SND_FLAG_MOVABLE, {offset[0], offset[1], offset[2]}, 1000.0f);
        ASSERT_TRUE(entry.sound);
        std::copy(offset, offset + 3, entry.offset);
        instance->m_sounds.Add(entry);
    }
    instance->m_flags |= MODEL_FLAG_SOUNDS_MADE;
    kit.m_device.TakeCalls();

    const Coord3f moved = {100.0f, 0.0f, 0.0f};
    ModelSetOrigin(model, &moved);
    Update(model, 0.1f);
    std::vector<std::string> moves;
    for (const std::string& call : kit.m_device.TakeCalls()) {
        if (call.rfind("SetSoundPosition", 0) == 0)
            moves.push_back(call);
    }
    EXPECT_EQ(std::vector<std::string>({"SetSoundPosition(v1, 110 -20 30)", "SetSoundPosition(v2, 100 0 5)"}),
              moves);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_SOUNDS_MADE);

    // Stopped, a sound is gone at once; its handle stays the model's. The
    // model places its sounds again when it is placed.
    SndStop(instance->m_sounds[0].sound, 0);
    ModelSetOrigin(model, &moved);
    Update(model, 0.1f);
    ASSERT_EQ(1u, instance->m_sounds.Count());
    EXPECT_EQ(5.0f, instance->m_sounds[0].offset[2]);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_SOUNDS_MADE);
    SndStop(instance->m_sounds[0].sound, 0);
    ModelSetOrigin(model, &moved);
    Update(model, 0.1f);
    EXPECT_EQ(0u, instance->m_sounds.Count());
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_SOUNDS_MADE);
}

// Sound values are kept sorted by key; a value that changes reaches every
// playing sound of the model, one that does not is no call.
TEST_F(ModelUpdateTest, SoundValuesStaySortedAndChangeOnlyWhenNew) {
    const HModel model = Create(RestingBox());
    ModelSetSoundValue(model, 30, 1);
    ModelSetSoundValue(model, 10, 2);
    ModelSetSoundValue(model, 20, 3);
    ModelSetSoundValue(model, 10, 4);
    ModelSetSoundValue(model, 10, 4);
    const TArray<ModelSoundValue>& values = Of(model)->m_soundValues;
    ASSERT_EQ(3u, values.Count());
    EXPECT_EQ(10u, values[0].key);
    EXPECT_EQ(4u, values[0].value);
    EXPECT_EQ(20u, values[1].key);
    EXPECT_EQ(30u, values[2].key);
}

} // namespace
