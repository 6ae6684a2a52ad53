// Sequence states on a hand-made sequence table: advancing, looping and the
// event intervals, crossfades, the loop seam, overlays, fallback ids,
// deformers and the sequence queries.

#include <gtest/gtest.h>

#include "engine/model/mdlskeleton.h"
#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelseqint.h"

#include "tests/support/testbytes.h"
#include "tests/support/testlog.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Interval = std::pair<int32_t, int32_t>;

// The context is the fixture's m_intervals, wired up in SetUp. Each call appends, so a test
// compares the order of the intervals as well as their bounds.
void RecordInterval(void* context, const ModelSequence*, int32_t from, int32_t to) {
    static_cast<std::vector<Interval>*>(context)->push_back({from, to});
}

// Times count 100000 to the second. The loop start is an offset from the sequence's own start, not
// an absolute time: start 1000 with loop start 1000 loops back to 2000. The 1.5 is the motion that
// SequenceInfo reads back.
ModelSequence MakeSequence(uint32_t id, int32_t start, int32_t end, int32_t loopStart = 0) {
    return {id, 0, start, end, 1.5f, loopStart, 0, nullptr};
}

// A skeleton whose sequences and deformer table the test owns; they are
// taken back before the skeleton goes.
class ModelSeqTest : public testing::Test {
protected:
    void SetUp() override {
        // The ids ascend and 20 occurs twice, so lookups by id have a first match and a range to
        // find. The last sequence starts where it ends and has no length.
        m_sequences = {
            MakeSequence(10, 0, 100000, 40000), MakeSequence(20, 100000, 150000),
            MakeSequence(20, 150000, 160000),   MakeSequence(30, 200000, 300000),
            MakeSequence(40, 300000, 300000),
        };
        m_skel.m_seqCount = (uint32_t)m_sequences.size();
        // The skeleton borrows the vector's storage, so m_sequences must not grow or shrink after
        // this point.
        m_skel.m_sequences = m_sequences.data();
        m_skel.m_geoAnimCount = 8;
        m_events.context = &m_intervals;
        m_events.interval = RecordInterval;
    }
    // The skeleton must not keep pointers into vectors that the fixture owns. The fallback table
    // is shared by the whole process and setting it twice is fatal, so it is freed here for the
    // next test that sets one.
    void TearDown() override {
        m_skel.m_seqCount = 0;
        m_skel.m_sequences = nullptr;
        m_skel.m_deformers = {};
        m_skel.m_geoAnimCount = 0;
        IModelSeqFreeFallbacks();
    }

    // Tests compare these addresses rather than ids, which tells the two sequences of id 20 apart.
    const ModelSequence* Seq(uint32_t index) const { return &m_sequences[index]; }

    // One deformer table record {0, id, key, n} and n bone numbers.
    void AddDeformerRecord(uint32_t id, uint32_t key, const std::vector<uint32_t>& bones) {
        std::vector<uint8_t> bytes;
        for (uint32_t word : {0u, id, key, (uint32_t)bones.size()})
            TestAppendLe32(&bytes, word);
        for (uint32_t bone : bones)
            TestAppendLe32(&bytes, bone);
        m_records.push_back(std::move(bytes));
        // The pointer list is rebuilt after every added record, and since it may move when it
        // grows, the skeleton's table is pointed at it again below.
        m_recordPointers.clear();
        for (std::vector<uint8_t>& record : m_records)
            m_recordPointers.push_back(record.data());
        m_skel.m_deformers = {(uint32_t)m_recordPointers.size(), m_recordPointers.data()};
    }

    std::vector<ModelSequence> m_sequences;
    std::vector<std::vector<uint8_t>> m_records;
    std::vector<uint8_t*> m_recordPointers;
    // Declared after the vectors it points into, so it is destroyed before them.
    CModelSkeleton m_skel;
    std::vector<Interval> m_intervals;
    ModelSeqEvents m_events = {};
};

TEST_F(ModelSeqTest, AdvanceLandsAndHandsTheIntervalsThatPassed) {
    const ModelSequence loop = MakeSequence(1, 0, 100000, 40000);
    const ModelSequence fromZero = MakeSequence(2, 0, 100000);
    // Loops back to 1000 + 1000 = 2000. From 4500 a step of 1000 passes the end at 5000 by 500 and
    // lands on 2500.
    const ModelSequence offset = MakeSequence(3, 1000, 5000, 1000);
    const ModelSequence empty = MakeSequence(4, 7000, 7000);
    // The skeleton parse refuses these loop starts; a state that meets one
    // holds at the end.
    const ModelSequence loopAtEnd = MakeSequence(5, 0, 100000, 100000);
    const ModelSequence loopPastEnd = MakeSequence(6, 0, 100000, 250000);
    struct Case {
        const char* title;
        const ModelSequence* sequence;
        uint32_t flags;
        int32_t time;
        int32_t delta;
        // The value the advance returns. It is not the same as the time having moved: a frozen
        // state with a length returns true, while one without a length, or one held at its end,
        // returns false.
        bool changed;
        int32_t landed;
        // In the order they are handed out: first the stretch up to the end, then the one from the
        // loop start to the landing time. Whole loops in between are not handed out, and landing
        // exactly on the loop start adds no empty interval.
        std::vector<Interval> intervals;
    };
    // For the loop of 40000 to 100000, 90000 + 150000 is 140000 past the end; two whole loops of
    // 60000 drop out and the remaining 20000 lands on 60000. Going backwards, 10000 - 30000 =
    // -20000 wraps to 80000, yet the intervals run forward through the end, as if time had passed
    // over it.
    const Case cases[] = {
        {"inside", &loop, 0, 10000, 5000, true, 15000, {{10000, 15000}}},
        {"over the end to the loop", &loop, 0, 90000, 30000, true, 60000, {{90000, 100000}, {40000, 60000}}},
        {"exactly to the end", &loop, 0, 90000, 10000, true, 40000, {{90000, 100000}}},
        {"exactly to the end, loop from start", &fromZero, 0, 90000, 10000, true, 0, {{90000, 100000}}},
        {"several loops at once", &loop, 0, 90000, 150000, true, 60000, {{90000, 100000}, {40000, 60000}}},
        {"offset start", &offset, 0, 4500, 1000, true, 2500, {{4500, 5000}, {2000, 2500}}},
        {"backwards past the start", &fromZero, 0, 10000, -30000, true, 80000, {{10000, 100000}, {0, 80000}}},
        {"play once to the end", &loop, MODEL_PLAY_ONCE, 90000, 30000, true, 100000, {{90000, 100000}}},
        {"play once at the end", &loop, MODEL_PLAY_ONCE, 100000, 30000, false, 100000, {}},
        {"frozen", &loop, MODEL_PLAY_FROZEN, 5000, 30000, true, 5000, {}},
        {"frozen, no length", &empty, MODEL_PLAY_FROZEN, 7000, 30000, false, 7000, {}},
        {"no length", &empty, 0, 7000, 30000, false, 7000, {}},
        {"loop start at the length", &loopAtEnd, 0, 90000, 30000, true, 100000, {{90000, 100000}}},
        {"loop start at the length, held", &loopAtEnd, 0, 100000, 30000, false, 100000, {}},
        {"loop start past the length", &loopPastEnd, 0, 95000, 10000, true, 100000, {{95000, 100000}}},
    };
    for (const Case& c : cases) {
        // The recorder appends, so the intervals of the case before must go first.
        m_intervals.clear();
        ModelSeqState state = {c.flags, c.time, c.sequence};
        EXPECT_EQ(IModelSequenceAdvance(&state, c.delta, &m_events), c.changed) << c.title;
        EXPECT_EQ(state.time, c.landed) << c.title;
        EXPECT_EQ(m_intervals, c.intervals) << c.title;
    }
}

// The update returns the weight of the secondary, 1 - elapsed / 20000 during a crossfade. That
// weight decides what a new play does: above one half the secondary and the running fade stay and
// the primary is replaced, below it the primary moves to the secondary and the fade starts over.
TEST_F(ModelSeqTest, CrossfadeKeepsItsSecondaryUntilHalfDone) {
    ModelAnimState anim;
    anim.primary = {0, 10000, Seq(0)};
    uint32_t flags = 0;
    IModelSequencePlay(&anim, Seq(1), 0, &flags);
    EXPECT_EQ(flags, MODEL_FLAG_DIRTY);
    EXPECT_EQ(anim.primary.sequence, Seq(1));
    // A play without flags begins at the sequence's own start, which for this one is 100000.
    EXPECT_EQ(anim.primary.time, 100000);
    EXPECT_EQ(anim.secondary.sequence, Seq(0));
    EXPECT_EQ(anim.total, MODEL_SEQ_CROSSFADE);

    // 0.08 s in, the old sequence still weighs 0.6: a new one keeps it.
    EXPECT_FLOAT_EQ(IModelSequencesUpdate(&anim, 8000, &flags, nullptr), 0.6f);
    // The outgoing sequence keeps running while it fades: 10000 + 8000.
    EXPECT_EQ(anim.secondary.time, 18000);
    IModelSequencePlay(&anim, Seq(3), 0, &flags);
    EXPECT_EQ(anim.secondary.sequence, Seq(0));
    EXPECT_EQ(anim.primary.sequence, Seq(3));
    // The fade goes on from where it was, so the replaced primary does not lengthen it.
    EXPECT_EQ(anim.elapsed, 8000);

    // At 0.4 the present primary becomes the secondary of a new crossfade.
    EXPECT_FLOAT_EQ(IModelSequencesUpdate(&anim, 4000, &flags, nullptr), 0.4f);
    IModelSequencePlay(&anim, Seq(1), MODEL_PLAY_FROM_END, &flags);
    EXPECT_EQ(anim.secondary.sequence, Seq(3));
    // Sequence 30 began at 200000 and ran through the one update of 4000 before it became the
    // secondary.
    EXPECT_EQ(anim.secondary.time, 204000);
    EXPECT_EQ(anim.primary.time, 150000);
    EXPECT_EQ(anim.elapsed, 0);

    // The crossfade ends after 0.2 s.
    EXPECT_FLOAT_EQ(IModelSequencesUpdate(&anim, 19999, &flags, nullptr), 1.0f - 19999.0f / 20000.0f);
    // 19999 + 1 reaches the full 20000, which ends the crossfade and clears its times.
    IModelSequencesUpdate(&anim, 1, &flags, nullptr);
    EXPECT_EQ(anim.total, 0);
    EXPECT_EQ(anim.elapsed, 0);
}

TEST_F(ModelSeqTest, PlayFlagsCutInAndKeepTime) {
    ModelAnimState anim;
    anim.primary = {0, 30000, Seq(0)};
    uint32_t flags = 0;
    IModelSequencePlay(&anim, Seq(0), MODEL_PLAY_KEEP_TIME | MODEL_PLAY_ONCE, &flags);
    EXPECT_EQ(anim.primary.time, 30000);
    EXPECT_EQ(anim.primary.flags, MODEL_PLAY_KEEP_TIME | MODEL_PLAY_ONCE);
    // Playing the sequence that already runs with keep-time takes over the flags and starts no
    // crossfade, though the state is still marked dirty.
    EXPECT_EQ(anim.total, 0);
    EXPECT_EQ(flags, MODEL_FLAG_DIRTY);

    // Starts a crossfade so that the play without blending below has one to cut off.
    IModelSequencePlay(&anim, Seq(3), 0, &flags);
    ASSERT_EQ(anim.total, MODEL_SEQ_CROSSFADE);
    IModelSequencePlay(&anim, Seq(1), MODEL_PLAY_NO_BLEND, &flags);
    EXPECT_EQ(anim.total, 0);
    EXPECT_EQ(anim.weightFactor, 0.0f);
    EXPECT_EQ(anim.primary.sequence, Seq(1));
}

TEST_F(ModelSeqTest, LoopSeamBlendsTheFirstAndLastTenthOfASecond) {
    const ModelSequence half = MakeSequence(1, 0, 50000);
    struct Case {
        uint32_t flags;
        int32_t time;
        float w;
        int32_t secondaryTime;
    };
    static const Case kCases[] = {
        {0, 0, 0.5f, 50000},     {0, 5000, 0.25f, 50000},        {0, 9999, 0.00005f, 50000},
        {0, 10000, 0.0f, -1},    {0, 40001, 0.00005f, 0},        {0, 45000, 0.25f, 0},
        {0, 49999, 0.49995f, 0}, {MODEL_PLAY_ONCE, 0, 0.0f, -1}, {MODEL_PLAY_NO_BLEND, 49999, 0.0f, -1},
    };
    for (const Case& c : kCases) {
        ModelAnimState anim;
        anim.primary = {c.flags, c.time, &half};
        // The -1 is a marker no sequence time has here: where it is still there after the update,
        // no seam was set up.
        anim.secondary = {0, -1, nullptr};
        uint32_t flags = 0;
        EXPECT_NEAR(IModelSequencesUpdate(&anim, 0, &flags, nullptr), c.w, 1e-6f) << c.time;
        EXPECT_EQ(anim.secondary.time, c.secondaryTime) << c.time;
        if (c.secondaryTime >= 0) {
            EXPECT_EQ(anim.secondary.sequence, &half);
            // The seam's weight is only returned; the stored factor stays zero.
            EXPECT_EQ(anim.weightFactor, 0.0f);
        }
    }
    // A loop with its own loop start, or of 0.2 s or less, has no seam.
    for (const ModelSequence& plain : {MakeSequence(1, 0, 50000, 1000), MakeSequence(1, 0, 20000)}) {
        ModelAnimState anim;
        // At time 0 a seam would weigh 0.5, so a zero here shows there is none.
        anim.primary = {0, 0, &plain};
        uint32_t flags = 0;
        EXPECT_EQ(IModelSequencesUpdate(&anim, 0, &flags, nullptr), 0.0f);
        EXPECT_EQ(anim.secondary.sequence, nullptr);
    }
}

TEST_F(ModelSeqTest, OverlayRampsInAndOutAndEnds) {
    ModelAnimState anim;
    // Sequence 10 has a loop start of its own and hence no seam, so the weight is exactly zero
    // once the overlay has ended.
    anim.primary = {0, 0, Seq(0)};
    uint32_t flags = 0;
    // 1 s at ratio 0.5, 0.25 s in, 0.5 s out, from 0.1 s into sequence 30.
    EXPECT_EQ(IModelSequenceBlend(&anim, &m_skel, 3, 0.1f, 1.0f, 0.25f, 0.5f, 0.5f, &flags), Seq(3));
    EXPECT_EQ(flags, MODEL_FLAG_DIRTY);
    // 200000 for the start of sequence 30 plus 0.1 s, which is 10000.
    EXPECT_EQ(anim.secondary.time, 210000);
    // A second overlay while one runs is ignored.
    EXPECT_EQ(IModelSequenceBlend(&anim, &m_skel, 1, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, &flags), nullptr);
    struct Step {
        int32_t delta;
        float w;
    };
    // The deltas add up. At 12500 half of the 25000 ramp-in has passed, 0.5 * 0.5 = 0.25; at 50000
    // the ramp-out begins at full ratio; at 75000 half of it is left; at 99999 one unit of 50000
    // is left, 0.5 / 50000 = 0.00001.
    static const Step kSteps[] = {
        {12500, 0.25f}, {12500, 0.5f}, {25000, 0.5f}, {25000, 0.25f}, {24999, 0.00001f}};
    for (const Step& step : kSteps)
        EXPECT_NEAR(IModelSequencesUpdate(&anim, step.delta, &flags, nullptr), step.w, 1e-6f) << anim.elapsed;
    // Sequence 30 looped: 210,000 + 99,999 past its end of 300,000.
    EXPECT_EQ(anim.secondary.time, 209999);
    // The last unit brings the elapsed time to the total of 100000, and the overlay ends in that
    // same update.
    EXPECT_EQ(IModelSequencesUpdate(&anim, 1, &flags, nullptr), 0.0f);
    EXPECT_EQ(anim.overlay, 0u);
    EXPECT_EQ(anim.total, 0);
    // The start is held at the sequence's end.
    IModelSequenceBlend(&anim, &m_skel, 1, 10.0f, 1.0f, 0.0f, 0.0f, 1.0f, &flags);
    // 10 s into sequence 20 would be far past its end at 150000.
    EXPECT_EQ(anim.secondary.time, 150000);
}

TEST_F(ModelSeqTest, PlayDuringAnOverlayFadesTheOldPrimaryOut) {
    ModelAnimState anim;
    anim.primary = {0, 0, Seq(0)};
    uint32_t flags = 0;
    IModelSequenceBlend(&anim, &m_skel, 3, 0.0f, 1.0f, 0.5f, 0.0f, 0.8f, &flags);
    // 0.2 s in: ramp 0.4, overlay weight 0.32.
    IModelSequencesUpdate(&anim, 20000, &flags, nullptr);
    IModelSequencePlay(&anim, Seq(1), 0, &flags);
    EXPECT_EQ(anim.overlay, 1u);
    // The overlay's own sequence is dropped. The old primary takes the secondary's place and fades
    // out as an overlay with no ramp-in.
    EXPECT_EQ(anim.secondary.sequence, Seq(0));
    EXPECT_EQ(anim.secondary.time, 20000);
    // What the overlay left to the old primary: 1 - 0.4 * 0.8 = 0.68.
    EXPECT_FLOAT_EQ(anim.weightFactor, 0.68f);
    // The fade is shortened by the weight the overlay already had: 0.32 * 20000 = 6400, all of it
    // ramp-out. Halfway through, at 3200, the weight is 0.68 / 2 = 0.34.
    EXPECT_EQ(anim.total, 6400);
    EXPECT_EQ(anim.rampOut, 6400);
    EXPECT_EQ(anim.rampIn, 0);
    // The fade runs from its own start, not from the overlay's.
    EXPECT_EQ(anim.elapsed, 0);
    EXPECT_NEAR(IModelSequencesUpdate(&anim, 3200, &flags, nullptr), 0.34f, 1e-6f);
    IModelSequencesUpdate(&anim, 3200, &flags, nullptr);
    EXPECT_EQ(anim.overlay, 0u);
}

TEST_F(ModelSeqTest, DeformersAddRefreshAndGo) {
    CTestLogCapture log;
    AddDeformerRecord(10, 0, {5, 2});
    AddDeformerRecord(20, 0, {1});
    // The record with key 3 shares its id with the one before, but its bone never shows up among
    // the deformers below.
    AddDeformerRecord(20, 3, {7});
    ModelAnimState anim;
    // A frozen primary keeps its time through the update further down, so only deformers advance
    // there.
    anim.primary = {MODEL_PLAY_FROZEN, 0, Seq(0)};
    uint32_t flags = 0;
    IModelDeformerAdd(&anim, &m_skel, &m_skel, u"ogre", 0, 20, 1.5f, MODEL_PLAY_ONCE, &flags);
    IModelDeformerAdd(&anim, &m_skel, &m_skel, u"ogre", 0, 10, 0.25f, 0, &flags);
    EXPECT_EQ(flags, MODEL_FLAG_DIRTY);
    ASSERT_EQ(anim.deformers.Count(), 3u);
    // The record numbers bones from one and the states from zero: 20 lists bone 1, giving 0, and
    // 10 lists 5 and 2, giving 4 and 1. The states are sorted by bone, although 20 was played
    // first and 10 lists its bones in descending order. The weight 1.5 is clamped to 1.
    const uint32_t bones[] = {0, 1, 4};
    const float weights[] = {1.0f, 0.25f, 0.25f};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(anim.deformers[i].bone, bones[i]);
        EXPECT_EQ(anim.deformers[i].weight, weights[i]);
    }
    EXPECT_EQ(anim.deformers[0].state.time, 100000);
    EXPECT_EQ(log.TakeText(), "");

    // Refreshing keeps the weight and, without keep-time, restarts.
    IModelDeformerSetTime(&anim, &m_skel, 10, 0.5f);
    EXPECT_EQ(anim.deformers[1].state.time, 50000);
    IModelDeformerAdd(&anim, &m_skel, &m_skel, u"ogre", 0, 10, 0.9f, MODEL_PLAY_KEEP_TIME, &flags);
    EXPECT_EQ(anim.deformers[1].state.time, 50000);
    EXPECT_EQ(anim.deformers[1].state.flags, MODEL_PLAY_KEEP_TIME);
    IModelDeformerAdd(&anim, &m_skel, &m_skel, u"ogre", 0, 10, 0.9f, 0, &flags);
    EXPECT_EQ(anim.deformers[1].state.time, 0);
    EXPECT_EQ(anim.deformers[1].weight, 0.25f);
    IModelDeformerSetTime(&anim, &m_skel, 10, 7.0f);
    // 7 s is held at the end of sequence 10.
    EXPECT_EQ(anim.deformers[1].state.time, 100000);

    // Unknown ids and sequences without a table entry are logged.
    IModelDeformerAdd(&anim, &m_skel, &m_skel, u"ogre", 0, 99, 1.0f, 0, &flags);
    IModelDeformerAdd(&anim, &m_skel, &m_skel, u"ogre", 0, 30, 1.0f, 0, &flags);
    IModelDeformerAdd(&anim, &m_skel, nullptr, u"ogre", 0, 40, 1.0f, 0, &flags);
    // An archive's skeleton is named by its file id where the table fails.
    IModelDeformerAdd(&anim, &m_skel, &m_skel, u"ogre", 0x1234, 99, 1.0f, 0, &flags);
    IModelDeformerAdd(&anim, &m_skel, &m_skel, u"ogre", 0x1234, 30, 1.0f, 0, &flags);
    const auto lines = log.TakeLines();
    ASSERT_EQ(lines.size(), 5u);
    // 0x63 is 99, which the sequence table lacks, so the line carries the id alone. 30 is in the
    // table but has no record, and its line has a second number after the colon.
    EXPECT_EQ(lines[0], std::make_pair(0, std::string("model ogre has no deformers for sequence 0x63")));
    EXPECT_EQ(lines[1], std::make_pair(0, std::string("model ogre has no deformers for sequence 0x1e:0")));
    EXPECT_EQ(lines[2], std::make_pair(0, std::string("model ogre has no deformers for sequence 0x28:0")));
    EXPECT_EQ(lines[3], std::make_pair(0, std::string("model ogre has no deformers for sequence 0x63")));
    EXPECT_EQ(lines[4],
              std::make_pair(0, std::string("model 0x001234 has no deformers for sequence 0x1e:0")));
    EXPECT_EQ(anim.deformers.Count(), 3u);

    // The play-once deformer at its end reports no change and goes; the
    // others stay in bone order.
    anim.deformers[0].state.time = 150000;
    // Cleared so that the dirty flag checked below can only come from this update.
    flags = 0;
    IModelSequencesUpdate(&anim, 1000, &flags, nullptr);
    ASSERT_EQ(anim.deformers.Count(), 2u);
    EXPECT_EQ(anim.deformers[0].bone, 1u);
    EXPECT_EQ(anim.deformers[1].bone, 4u);
    EXPECT_EQ(flags, MODEL_FLAG_DIRTY);

    IModelDeformerRemove(&anim, &m_skel, 10);
    EXPECT_EQ(anim.deformers.Count(), 0u);
    // Removing an id the skeleton does not have must simply return.
    IModelDeformerRemove(&anim, &m_skel, 99);
}

TEST_F(ModelSeqTest, IdsFallBackOnceThenToTheFirstSequence) {
    EXPECT_EQ(IModelSequenceFindId(&m_skel, 20), Seq(1));
    EXPECT_EQ(IModelSequenceFindId(&m_skel, 25), Seq(0));
    // Each pair is a missing id and the id to try instead. 27 leads on to 20, which exists, so
    // following a second step from 26 would give Seq(1) and not the first sequence.
    const uint32_t pairs[][2] = {{25, 30}, {26, 27}, {27, 20}, {28, 0xFFFFFFFF}};
    ModelSetSequenceFallbacks(4, pairs);
    EXPECT_EQ(IModelSequenceFindId(&m_skel, 25), Seq(3));
    // 26 falls back to 27, which the skeleton lacks: the table is not asked
    // again.
    EXPECT_EQ(IModelSequenceFindId(&m_skel, 26), Seq(0));
    EXPECT_EQ(IModelSequenceFindId(&m_skel, 28), Seq(0));
    EXPECT_EQ(IModelSequenceFindId(&m_skel, 40), Seq(4));
    // The table set above is still held, and a second one is refused until it is freed. The death
    // runs in a child process, so the lookups after it are unaffected.
    EXPECT_DEATH(ModelSetSequenceFallbacks(4, pairs), "!s_fallback");

    // Values that no answer has, so the checks show that both are written.
    uint32_t count = 9, first = 9;
    IModelSequenceFindRange(&m_skel, 20, &count, &first);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(first, 1u);
    IModelSequenceFindRange(&m_skel, 35, &count, &first);
    EXPECT_EQ(count, 0u);
    // Without a match the start is the place the id would take in the ascending table: 35 falls
    // between 30 at index 3 and 40 at index 4.
    EXPECT_EQ(first, 4u);
    CModelSkeleton none;
    EXPECT_EQ(IModelSequenceFindId(&none, 20), nullptr);
}

TEST_F(ModelSeqTest, SequenceInfo) {
    CTestLogCapture log;
    ModelSequenceInfo info = {};
    IModelSequenceGetInfo(&m_skel, u"ogre.mdl", 1, &info);
    EXPECT_EQ(info.id, 20u);
    EXPECT_FLOAT_EQ(info.length, 0.5f);
    EXPECT_EQ(info.motion, 1.5f);
    // Index 5 is one past the last. The query is logged and answered with the data of sequence 0.
    IModelSequenceGetInfo(&m_skel, u"ogre.mdl", 5, &info);
    EXPECT_EQ(info.id, 10u);
    EXPECT_FLOAT_EQ(info.length, 1.0f);
    EXPECT_EQ(log.TakeText(), "Attempt to query invalid sequence 5 on model ogre.mdl\n");
    CModelSkeleton none;
    // The info still holds sequence 0's values, so the zeros below show that it is overwritten,
    // this time without a log line.
    IModelSequenceGetInfo(&none, u"bare.mdl", 0, &info);
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(info.length, 0.0f);
    EXPECT_EQ(info.motion, 0.0f);
    EXPECT_EQ(log.TakeText(), "");
}

TEST_F(ModelSeqTest, BlendContractIsFatal) {
    ModelAnimState anim;
    anim.primary = {0, 0, Seq(0)};
    uint32_t flags = 0;
    // The ramps add up to 1.1 s in a blend of 1 s. The text is matched as a regular expression,
    // hence the escaped plus signs.
    EXPECT_DEATH(IModelSequenceBlend(&anim, &m_skel, 0, 0.0f, 1.0f, 0.6f, 0.5f, 1.0f, &flags),
                 "rampInTime\\+rampOutTime<=blendTime");
    // The ratio's range excludes zero and includes one.
    EXPECT_DEATH(IModelSequenceBlend(&anim, &m_skel, 0, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, &flags),
                 "blendRatio > 0 && blendRatio <= 1.0f");
    EXPECT_DEATH(IModelSequenceBlend(&anim, &m_skel, 0, 0.0f, 1.0f, 0.0f, 0.0f, 1.5f, &flags),
                 "blendRatio > 0 && blendRatio <= 1.0f");
    EXPECT_DEATH(IModelSequenceBlend(&anim, &m_skel, 5, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, &flags),
                 "seqIndex < m_skel->m_seqCount");
    // Without sequences nothing is asked beyond the ratio.
    CModelSkeleton none;
    // The same ramps were fatal on the skeleton with sequences.
    EXPECT_EQ(IModelSequenceBlend(&anim, &none, 0, 0.0f, 1.0f, 0.6f, 0.5f, 1.0f, &flags), nullptr);
}

} // namespace
