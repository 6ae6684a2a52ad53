// The sequence calls of model handles on instances of hand-made skeletons:
// plays by id, index and fallback, the queries, overlays, deformers with
// their log lines, the linked models that follow their parent's sequences,
// and the contracts of the calls.

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelresint.h"
#include "engine/model/modelseqint.h"

#include "base/rtl/file.h"
#include "tests/support/testlog.h"
#include "engine/model/tests/modelinstkit.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modeldemo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t KEY = 0x1234;
constexpr uint32_t KEEP_KEY = MODEL_SEQ_KEEP_TIME_KEY;
static_assert(KEEP_KEY == 36543);

ModelGenSequence Sequence(uint32_t id, uint32_t start, uint32_t end, uint32_t loopStart = 0,
                          float motion = 0) {
    ModelGenSequence sequence;
    sequence.id = id;
    sequence.start = start;
    sequence.end = end;
    sequence.value = loopStart;
    sequence.fvalue = motion;
    return sequence;
}

// The box with a skeleton of six bones and five sequences, two of them of
// one id; its deformer table lists bones for the ids 10 and 20.
ModelGenModel Dancer(std::vector<uint32_t> pointKeys = {}) {
    ModelGenModel model = ModelGenDemoBox();
    ModelGenSkeleton& skeleton = model.skeleton;
    skeleton.bones.resize(6);
    skeleton.events = {{210000, 1}, {250000, 2}};
    skeleton.sequences = {Sequence(10, 0, 100000, 40000, 1.5f), Sequence(20, 100000, 150000),
                          Sequence(20, 150000, 160000, 0, 2.0f), Sequence(30, 200000, 300000),
                          Sequence(40, 300000, 400000)};
    skeleton.sequences[3].firstEvent = 0;
    skeleton.sequences[3].endEvent = 2;
    skeleton.records16 = {{{0, 10, 0}, {5, 2}}, {{0, 20, 0}, {1}}, {{0, 20, 3}, {6}}};
    for (uint32_t key : pointKeys)
        skeleton.actionPoints.push_back({key, {0, 0, 0}, 0, 0});
    return model;
}

// A skeleton that lacks the ids 10 and 20.
ModelGenModel Stranger() {
    ModelGenModel model = ModelGenDemoBox();
    model.skeleton.sequences = {Sequence(30, 0, 50000), Sequence(50, 50000, 90000)};
    return model;
}

class ModelSeqApiTest : public ::testing::Test {
protected:
    void SetUp() override { IModelSetRetainUnused(false); }
    void TearDown() override {
        for (HModel model : m_models)
            HandleClose((HHandle)model);
        m_models.clear();
        IModelDestroyUnused();
        IModelSeqFreeFallbacks();
        EXPECT_EQ(IModelLiveCount(), 0u);
        EXPECT_EQ(IModelResourceCount(), 0u);
    }

    HModel Create(const ModelGenModel& model, const std::u16string& name = u"") {
        const std::u16string fileName = name.empty() ? TestWiden(TestUniqueName("dancer", "mdl")) : name;
        return Keep(TestModelInstanceCreate(model, fileName.c_str()));
    }
    // A model whose file failed to load: a skeleton without sequences.
    HModel CreateMissing() {
        const Coord3f origin = {0, 0, 0};
        m_missingName = TestWidePath(TestTempPath("no-such-dancer.mdl"));
        return Keep(ModelCreateSimple(m_missingName.c_str(), &origin));
    }
    HModel Keep(HModel model) {
        EXPECT_TRUE(model);
        m_models.push_back(model);
        return model;
    }
    static std::string Name(HModel model) {
        char16_t name[260];
        ModelGetFileName(model, 260, name);
        std::string narrow;
        for (const char16_t* c = name; *c; ++c)
            narrow += (char)*c;
        return narrow;
    }

    std::vector<HModel> m_models;
    std::u16string m_missingName;
};

const ModelSeqState& Primary(HModel model) {
    return IModelGet(model)->m_anim.primary;
}

// The index of the primary sequence in the model's table.
uint32_t PrimaryIndex(HModel model) {
    const CModel* instance = IModelGet(model);
    return (uint32_t)(instance->m_anim.primary.sequence - instance->m_skel->m_skel.m_sequences);
}

TEST_F(ModelSeqApiTest, NewModelStartsOnItsFirstSequence) {
    const HModel model = Create(Dancer());
    EXPECT_EQ(PrimaryIndex(model), 0u);
    EXPECT_EQ(Primary(model).time, 0);
    EXPECT_EQ(Primary(model).flags, 0u);
    EXPECT_EQ(IModelGet(model)->m_curSeq, Primary(model).sequence);
}

TEST_F(ModelSeqApiTest, PlaysByIdIndexAndFallback) {
    struct Case {
        const char* title;
        bool byIndex;
        uint32_t what; // an id, or an index
        uint32_t flags;
        uint32_t index;
        int32_t time;
    };
    const Case cases[] = {
        {"an id plays its first sequence", false, 20, 0, 1, 100000},
        {"from the end", false, 30, MODEL_PLAY_FROM_END, 3, 300000},
        {"an unknown id without fallback plays the first", false, 99, 0, 0, 0},
        {"a fallback", false, 25, 0, 3, 200000},
        {"a fallback the skeleton lacks is not looked up again", false, 26, 0, 0, 0},
        {"a fallback to none", false, 28, 0, 0, 0},
        {"an index", true, 2, 0, 2, 150000},
    };
    const uint32_t pairs[][2] = {{25, 30}, {26, 27}, {27, 20}, {28, 0xFFFFFFFF}};
    ModelSetSequenceFallbacks(4, pairs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const HModel model = Create(Dancer());
        // Start from the last sequence, so that every case changes it.
        ModelPlaySequenceIndex(model, 4, MODEL_PLAY_NO_BLEND);
        IModelGet(model)->m_flags &= ~MODEL_FLAG_DIRTY;
        if (c.byIndex)
            ModelPlaySequenceIndex(model, c.what, c.flags);
        else
            ModelPlaySequence(model, c.what, c.flags);
        EXPECT_EQ(PrimaryIndex(model), c.index);
        EXPECT_EQ(Primary(model).time, c.time);
        EXPECT_EQ(Primary(model).flags, c.flags);
        EXPECT_TRUE(IModelGet(model)->m_flags & MODEL_FLAG_DIRTY);
        // The old sequence fades out over 0.2 s.
        EXPECT_EQ(IModelGet(model)->m_anim.secondary.sequence - IModelGet(model)->m_skel->m_skel.m_sequences,
                  4);
        EXPECT_EQ(IModelGet(model)->m_anim.total, MODEL_SEQ_CROSSFADE);
    }
}

TEST_F(ModelSeqApiTest, QueriesOfTheSequenceTable) {
    CTestLogCapture log;
    const HModel model = Create(Dancer());
    uint32_t count = 9, first = 9;
    ModelFindSequences(model, 20, &count, &first);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(first, 1u);
    ModelFindSequences(model, 25, &count, &first);
    EXPECT_EQ(count, 0u);

    ModelSequenceInfo info = {};
    ModelGetSequenceInfo(model, 2, &info);
    EXPECT_EQ(info.id, 20u);
    EXPECT_FLOAT_EQ(info.length, 0.1f);
    EXPECT_EQ(info.motion, 2.0f);
    EXPECT_EQ(log.TakeText(), "");
    // Past the end: logged with the skeleton's name, answered for the first.
    ModelGetSequenceInfo(model, 7, &info);
    EXPECT_EQ(info.id, 10u);
    EXPECT_FLOAT_EQ(info.length, 1.0f);
    EXPECT_EQ(info.motion, 1.5f);
    const auto lines = log.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::make_pair(2, "Attempt to query invalid sequence 7 on model " + Name(model)));

    const ModelEvent* events = ModelGetSequenceEvents(model, 3, &count);
    ASSERT_EQ(count, 2u);
    ASSERT_TRUE(events);
    EXPECT_EQ(events[1].value, 2u);
    EXPECT_EQ(ModelGetSequenceEvents(model, 1, &count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 9;
    EXPECT_EQ(ModelGetSequenceEvents(model, 5, &count), nullptr);
    EXPECT_EQ(count, 0u);

    // Appended after what the array holds, in table order.
    TArray<uint32_t> ids;
    ids.Add(77);
    ModelGetSequenceIds(model, &ids);
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{77, 10, 20, 20, 30, 40}));
}

TEST_F(ModelSeqApiTest, ModelWithoutSequencesTakesEveryCall) {
    CTestLogCapture log;
    const HModel model = CreateMissing();
    ASSERT_EQ(ModelIsBuilt(model), 0);
    log.TakeText();
    ModelSequenceInfo info = {7, 1.0f, 1.0f};
    ModelGetSequenceInfo(model, 0, &info);
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(info.length, 0.0f);
    EXPECT_EQ(info.motion, 0.0f);
    uint32_t count = 9, first = 9;
    ModelFindSequences(model, 10, &count, &first);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ModelGetSequenceEvents(model, 0, &count), nullptr);
    EXPECT_EQ(count, 0u);
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    EXPECT_EQ(ids.Count(), 0u);
    ModelPlaySequence(model, 10, 0);
    ModelPlaySequenceIndex(model, 3, 0);
    ModelBlendSequence(model, 0, 0.0f, 1.0f, 0.6f, 0.5f, 1.0f);
    ModelSetDeformerTime(model, 10, 0.5f);
    ModelStopDeformer(model, 10);
    const CModel* instance = IModelGet(model);
    EXPECT_EQ(instance->m_anim.primary.sequence, nullptr);
    EXPECT_EQ(instance->m_anim.overlay, 0u);
    EXPECT_EQ(log.TakeText(), "");
    ModelPlayDeformer(model, 10, 1.0f, 0);
    EXPECT_EQ(instance->m_anim.deformers.Count(), 0u);
    EXPECT_EQ(log.TakeText(), "model " + Name(model) + " has no deformers for sequence 0xa\n");
}

TEST_F(ModelSeqApiTest, LinkedModelsFollowTheParentsSequences) {
    const HModel parent = Create(Dancer({KEY, KEEP_KEY}));
    const HModel follower = Create(Dancer({KEY}));
    const HModel grandchild = Create(Dancer());
    const HModel atKeepKey = Create(Dancer());
    const HModel mustBeBuilt = Create(Dancer());
    const HModel ownSequences = Create(Dancer());
    const HModel stranger = Create(Stranger());
    ModelPlaySequence(parent, 30, MODEL_PLAY_NO_BLEND);
    ModelPlaySequence(follower, 40, MODEL_PLAY_NO_BLEND);

    // On linking, each takes the parent's sequence, cut in; a model that
    // must be built plays it once. A grandchild follows through its parent.
    ModelLink(follower, KEY, grandchild, 0);
    ModelLink(parent, KEY, follower, 0);
    ModelLink(parent, KEEP_KEY, atKeepKey, 0);
    ModelLink(parent, KEY, mustBeBuilt, MODEL_LINK_VALID);
    ModelLink(parent, KEY, ownSequences, MODEL_LINK_NO_SEQUENCE);
    ModelLink(parent, KEY, stranger, 0);
    struct Expect {
        HModel model;
        uint32_t index;
        uint32_t flags;
        int32_t time;
    };
    auto check = [](const char* step, std::initializer_list<Expect> expects) {
        uint32_t i = 0;
        for (const Expect& e : expects) {
            SCOPED_TRACE(std::string(step) + ", model " + std::to_string(i++));
            EXPECT_EQ(PrimaryIndex(e.model), e.index);
            EXPECT_EQ(Primary(e.model).flags, e.flags);
            EXPECT_EQ(Primary(e.model).time, e.time);
        }
    };
    constexpr uint32_t CUT = MODEL_PLAY_NO_BLEND;
    constexpr uint32_t KEEP = MODEL_PLAY_KEEP_TIME;
    check("linked", {{follower, 3, CUT, 200000},
                     {grandchild, 3, CUT, 200000},
                     {atKeepKey, 3, CUT, 200000},
                     {mustBeBuilt, 3, CUT | MODEL_PLAY_ONCE, 200000},
                     {ownSequences, 0, 0, 0},
                     {stranger, 0, CUT, 0}});

    // A new sequence: each follower plays it with its own flags, those at
    // the keeping point or that must be built with keep-time added; a model
    // lacking the id plays its first sequence.
    for (HModel model : {follower, grandchild, atKeepKey, mustBeBuilt, ownSequences})
        IModelGet(model)->m_anim.primary.time += 5000;
    ModelPlaySequence(parent, 20, MODEL_PLAY_ONCE);
    check("a new sequence", {{follower, 1, CUT, 100000},
                             {grandchild, 1, CUT, 100000},
                             {atKeepKey, 1, CUT | KEEP, 100000},
                             {mustBeBuilt, 1, CUT | MODEL_PLAY_ONCE | KEEP, 100000},
                             {ownSequences, 0, 0, 5000},
                             {stranger, 0, CUT, 0}});

    // The same sequence again restarts the plain followers; those that
    // keep their time only take the flags.
    for (HModel model : {follower, grandchild, atKeepKey, mustBeBuilt})
        IModelGet(model)->m_anim.primary.time += 20000;
    ModelPlaySequence(parent, 20, 0);
    check("the same sequence", {{follower, 1, CUT, 100000},
                                {grandchild, 1, CUT, 100000},
                                {atKeepKey, 1, CUT | KEEP, 120000},
                                {mustBeBuilt, 1, CUT | MODEL_PLAY_ONCE | KEEP, 120000}});
    EXPECT_EQ(Primary(parent).time, 100000);

    // A parent that only takes new flags starts nothing for its followers.
    IModelGet(parent)->m_anim.primary.time = 130000;
    IModelGet(follower)->m_anim.primary.time = 110000;
    ModelPlaySequence(parent, 20, KEEP | MODEL_PLAY_ONCE);
    EXPECT_EQ(Primary(parent).time, 130000);
    EXPECT_EQ(Primary(parent).flags, KEEP | MODEL_PLAY_ONCE);
    check("new flags only", {{follower, 1, CUT, 110000}});

    // An overlay hands its sequence to the followers too.
    ModelBlendSequence(parent, 3, 0.5f, 1.0f, 0.2f, 0.3f, 0.8f);
    check("an overlay", {{follower, 3, CUT, 200000}, {grandchild, 3, CUT, 200000}});
}

TEST_F(ModelSeqApiTest, BlendStartsAnOverlayOnce) {
    const HModel model = Create(Dancer());
    CModel* instance = IModelGet(model);
    instance->m_flags &= ~MODEL_FLAG_DIRTY;
    ModelBlendSequence(model, 3, 0.5f, 1.0f, 0.2f, 0.3f, 0.8f);
    const ModelAnimState& anim = instance->m_anim;
    EXPECT_EQ(anim.overlay, 1u);
    EXPECT_EQ(anim.total, 100000);
    EXPECT_EQ(anim.rampIn, 20000);
    EXPECT_EQ(anim.rampOut, 30000);
    EXPECT_EQ(anim.weightFactor, 0.8f);
    EXPECT_EQ(anim.secondary.sequence, &instance->m_skel->m_skel.m_sequences[3]);
    EXPECT_EQ(anim.secondary.time, 250000);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY);
    // While it lasts another is ignored; a start past the end holds there.
    ModelBlendSequence(model, 1, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(anim.secondary.sequence, &instance->m_skel->m_skel.m_sequences[3]);
    instance->m_anim.overlay = 0;
    ModelBlendSequence(model, 1, 9.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(anim.secondary.time, 150000);
}

TEST_F(ModelSeqApiTest, DeformersAddedRefreshedAndRemoved) {
    CTestLogCapture log;
    const HModel model = Create(Dancer());
    CModel* instance = IModelGet(model);
    const TArray<ModelSeqDeformer>& deformers = instance->m_anim.deformers;
    instance->m_flags &= ~MODEL_FLAG_DIRTY;
    ModelPlayDeformer(model, 20, 1.5f, MODEL_PLAY_ONCE);
    ModelPlayDeformer(model, 10, 0.25f, 0);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY);
    // One state a listed bone, in bone order, the weight clamped.
    ASSERT_EQ(deformers.Count(), 3u);
    const uint32_t bones[] = {0, 1, 4};
    const float weights[] = {1.0f, 0.25f, 0.25f};
    const int32_t times[] = {100000, 0, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(deformers[i].bone, bones[i]);
        EXPECT_EQ(deformers[i].weight, weights[i]);
        EXPECT_EQ(deformers[i].state.time, times[i]);
    }
    EXPECT_EQ(log.TakeText(), "");

    // Refreshed: new flags, the time restarted unless kept, the weight as
    // it was; no state is added.
    ModelSetDeformerTime(model, 10, 0.5f);
    EXPECT_EQ(deformers[1].state.time, 50000);
    EXPECT_EQ(deformers[2].state.time, 50000);
    ModelPlayDeformer(model, 10, 0.9f, MODEL_PLAY_KEEP_TIME);
    EXPECT_EQ(deformers[1].state.time, 50000);
    EXPECT_EQ(deformers[1].state.flags, MODEL_PLAY_KEEP_TIME);
    ModelPlayDeformer(model, 10, 0.9f, 0);
    EXPECT_EQ(deformers[2].state.time, 0);
    EXPECT_EQ(deformers[2].weight, 0.25f);
    ASSERT_EQ(deformers.Count(), 3u);
    ModelSetDeformerTime(model, 10, -3.0f);
    EXPECT_EQ(deformers[1].state.time, 0);

    // An id the skeleton lacks, and one its deformer table lacks.
    ModelPlayDeformer(model, 99, 1.0f, 0);
    ModelPlayDeformer(model, 30, 1.0f, 0);
    const auto lines = log.TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(0, "model " + Name(model) + " has no deformers for sequence 0x63"));
    EXPECT_EQ(lines[1], std::make_pair(0, "model " + Name(model) + " has no deformers for sequence 0x1e:0"));
    EXPECT_EQ(deformers.Count(), 3u);

    ModelStopDeformer(model, 10);
    ASSERT_EQ(deformers.Count(), 1u);
    EXPECT_EQ(deformers[0].bone, 0u);
    ModelStopDeformer(model, 99);
    ModelStopDeformer(model, 20);
    EXPECT_EQ(deformers.Count(), 0u);
}

TEST_F(ModelSeqApiTest, DeformersOfALineageSequenceComeFromItsSkeleton) {
    // The member lists bone 3 for the sequence it lends; the model's own
    // table lists bone 5 under the same id, which is not the one to read.
    ModelGenSkeleton member = ModelGenDemoBox().skeleton;
    member.bones.resize(4);
    member.sequences = {Sequence(60, 0, 50000)};
    member.records16 = {{{0, 60, 0}, {3}}};
    ModelGenModel model = Dancer();
    ModelGenSequence borrowed = Sequence(60, 0, 50000);
    borrowed.source = 1;
    model.skeleton.sequences.push_back(borrowed);
    model.skeleton.records16.push_back({{0, 60, 0}, {5}});
    model.animationSources = {u"member.mdl"};
    const std::vector<ModelGenSkeleton> lineage = {member};
    const HModel withMember = Keep(TestModelInstanceCreate(
        model, TestWiden(TestUniqueName("heir", "mdl")).c_str(), MODEL_FLAG_NO_SOUNDS, {0, 0, 0}, &lineage));
    ModelPlayDeformer(withMember, 60, 1.0f, 0);
    const TArray<ModelSeqDeformer>& deformers = IModelGet(withMember)->m_anim.deformers;
    ASSERT_EQ(deformers.Count(), 1u);
    EXPECT_EQ(deformers[0].bone, 2u);

    // A member that was not loaded has no table to give.
    CTestLogCapture log;
    const HModel orphan = Create(model);
    ModelPlayDeformer(orphan, 60, 1.0f, 0);
    EXPECT_EQ(IModelGet(orphan)->m_anim.deformers.Count(), 0u);
    EXPECT_EQ(log.TakeText(), "model " + Name(orphan) + " has no deformers for sequence 0x3c:0\n");
}

TEST_F(ModelSeqApiTest, ArchiveSkeletonIsLoggedByItsFileId) {
    CTestLogCapture log;
    char16_t name[FILE_ID_PATH_CHARS];
    FileMakeIdPath(name, FILE_ID_PATH_CHARS, 0x2345);
    const HModel model = Create(Dancer(), name);
    ModelPlayDeformer(model, 30, 1.0f, 0);
    EXPECT_EQ(log.TakeText(), "model 0x002345 has no deformers for sequence 0x1e:0\n");
}

TEST_F(ModelSeqApiTest, ContractsOfTheSequenceCalls) {
    const HModel model = Create(Dancer());
    uint32_t count = 0;
    EXPECT_DEATH(ModelPlaySequence(nullptr, 10, 0), "iModel");
    EXPECT_DEATH(ModelPlaySequenceIndex(model, 5, 0), "seqIndex < m_skel->m_seqCount");
    EXPECT_DEATH(ModelFindSequences(model, 10, nullptr, &count), "seqCount");
    EXPECT_DEATH(ModelFindSequences(model, 10, &count, nullptr), "seqStartIndex");
    EXPECT_DEATH(ModelGetSequenceInfo(model, 0, nullptr), "data");
    EXPECT_DEATH(ModelGetSequenceEvents(model, 0, nullptr), "count");
    EXPECT_DEATH(ModelGetSequenceIds(model, nullptr), "sequenceArray");
    EXPECT_DEATH(ModelBlendSequence(model, 0, 0.0f, 1.0f, 0.6f, 0.5f, 1.0f),
                 "rampInTime\\+rampOutTime<=blendTime");
    EXPECT_DEATH(ModelBlendSequence(model, 0, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f),
                 "blendRatio > 0 && blendRatio <= 1.0f");
    EXPECT_DEATH(ModelBlendSequence(model, 5, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f), "seqIndex < m_skel->m_seqCount");
    EXPECT_DEATH(ModelPlayDeformer(nullptr, 10, 1.0f, 0), "iModel");
}

// Registered before the table's own routine, this runs after it: a table
// that was freed may be built anew, one that was not is fatal.
void CheckFallbacksFreed() {
    ModelSetSequenceFallbacks(0, nullptr);
    std::_Exit(7);
}

void BuildFallbacksAndExit() {
    std::atexit(CheckFallbacksFreed);
    const uint32_t pairs[][2] = {{25, 30}};
    ModelSetSequenceFallbacks(1, pairs);
    std::exit(0);
}

TEST(ModelSeqFallbackExitTest, TableIsFreedAtExit) {
    EXPECT_EXIT(BuildFallbacksAndExit(), testing::ExitedWithCode(7), "");
}

} // namespace
