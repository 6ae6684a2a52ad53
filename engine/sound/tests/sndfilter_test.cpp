// The amplitude follower: how its level moves under silence and a sudden
// full-scale tone, and what reads give as the read position meets the
// writer, for rings longer and shorter than the read start.

#include "engine/sound/sndfilter.h"

#include "tests/support/testsound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t RATE = 44100;
constexpr uint32_t BLOCK = RATE / 1000;

// ms milliseconds of mono samples of one value (a square wave of that
// amplitude reads the same to a peak follower).
std::vector<int16_t> Samples(uint32_t ms, int16_t value) {
    std::vector<int16_t> samples(BLOCK * ms);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i & 1) ? value : (int16_t)-value;
    return samples;
}

struct Filter {
    explicit Filter(uint32_t ring) {
        filter = SndFilterCreate(SND_FILTER_AMPLITUDE);
        SndFilterChainInit(filter, TestSoundFormat(RATE, 1), ring);
    }
    ~Filter() { SndFilterChainRelease(filter); }
    void Feed(const std::vector<int16_t>& samples) {
        SndFilterChainProcess(filter, samples.data(), (uint32_t)(samples.size() * 2));
    }
    // The current level: a read with nothing to advance.
    float Level() {
        SndFilterChainSetAdvance(filter, 0);
        return filter->Read();
    }
    CSndFilter* filter;
};

TEST(SndFilter, SilenceKeepsTheLevelAtZero) {
    Filter f(2000);
    f.Feed(Samples(1000, 0));
    EXPECT_EQ(0.0f, f.Level());
    SndFilterChainSetAdvance(f.filter, 5);
    EXPECT_EQ(0.0f, f.filter->Read());
}

TEST(SndFilter, AToneRisesSlowlyAndNeverPastTheCeiling) {
    Filter f(2000);
    // Millisecond by millisecond: each feed closes the block before it.
    std::vector<float> levels;
    for (int ms = 0; ms < 400; ++ms) {
        f.Feed(Samples(1, 32767));
        levels.push_back(f.Level());
    }
    float velocity = 0.0f;
    for (size_t i = 1; i < levels.size(); ++i) {
        const float step = levels[i] - levels[i - 1];
        EXPECT_LE(step - velocity, 0.00009f + 1e-7f) << "block " << i;
        EXPECT_LE(levels[i], SND_FILTER_MAX_LEVEL) << "block " << i;
        velocity = step;
    }
    // A tone held long enough reaches the ceiling and stays there.
    EXPECT_EQ(SND_FILTER_MAX_LEVEL, levels.back());
    // It starts from nothing: the first blocks are nearly silent.
    EXPECT_LT(levels[10], 0.01f);
}

TEST(SndFilter, AReadBeforeAnySampleGivesTheLevelOfNothing) {
    Filter f(2000);
    SndFilterChainSetAdvance(f.filter, 10);
    EXPECT_EQ(0.0f, f.filter->Read());
}

// Reads follow the writer entry by entry, one per millisecond of audio, and
// give 0 once they have caught up with it.
struct RingCase {
    const char* title;
    uint32_t ring;
    uint32_t writtenMs; // blocks closed before the reads
    uint32_t readStart; // where a reset read begins
};

const RingCase RING_CASES[] = {
    {"a long ring reads from its start position", 2000, 400, 200},
    {"a ring of 100 takes the start modulo its size", 100, 60, 0},
    {"a ring of 250 starts at 200 and wraps", 250, 230, 200},
};

TEST(SndFilter, ReadsFollowTheWriterAndGiveZeroWhenCaughtUp) {
    for (const RingCase& c : RING_CASES) {
        SCOPED_TRACE(c.title);
        Filter f(c.ring);
        std::vector<float> levels; // levels[i]: after i + 1 closed blocks
        for (uint32_t ms = 0; ms <= c.writtenMs; ++ms) {
            f.Feed(Samples(1, (int16_t)(ms * 80)));
            if (ms)
                levels.push_back(f.Level());
        }
        ASSERT_EQ(c.writtenMs, levels.size());
        SndFilterChainResetRead(f.filter);
        SndFilterChainSetAdvance(f.filter, 1);
        const uint32_t write = c.writtenMs % c.ring;
        uint32_t position = c.readStart;
        uint32_t reads = 0;
        while (position != write) {
            ASSERT_LT(reads, c.ring) << "the read never met the writer";
            // Entry e holds the level after e + 1 closed blocks of the
            // current pass of the ring.
            const uint32_t behind = (write + c.ring - position) % c.ring;
            EXPECT_EQ(levels[c.writtenMs - behind], f.filter->Read()) << "entry " << position;
            position = (position + 1) % c.ring;
            ++reads;
        }
        EXPECT_EQ(0.0f, f.filter->Read());
        EXPECT_EQ(0.0f, f.filter->Read());
    }
}

TEST(SndFilter, ALargeAdvanceStopsAtTheWriter) {
    Filter f(2000);
    f.Feed(Samples(300, 20000));
    SndFilterChainResetRead(f.filter);
    SndFilterChainSetAdvance(f.filter, 100000);
    EXPECT_GT(f.filter->Read(), 0.0f);
    EXPECT_EQ(0.0f, f.filter->Read());
    // New samples give the read something again.
    f.Feed(Samples(5, 20000));
    EXPECT_GT(f.filter->Read(), 0.0f);
}

TEST(SndFilter, AnOddByteIsNoSample) {
    // The last byte alone would be half a sample read past the data.
    Filter f(2000);
    std::vector<uint8_t> bytes(BLOCK * 2 + 1, 0);
    bytes.back() = 0x7F;
    SndFilterChainProcess(f.filter, bytes.data(), (uint32_t)bytes.size());
    f.Feed(Samples(1, 0));
    EXPECT_EQ(0.0f, f.Level());
}

TEST(SndFilter, WithoutARingTheLevelIsRead) {
    Filter f(0);
    f.Feed(Samples(50, 32767));
    SndFilterChainSetAdvance(f.filter, 3);
    EXPECT_GT(f.filter->Read(), 0.0f);
}

TEST(SndFilterDeath, AnUnknownKindIsAnAssertion) {
    EXPECT_DEATH(SndFilterCreate(1), "Assertion: 0\\s");
}

} // namespace
