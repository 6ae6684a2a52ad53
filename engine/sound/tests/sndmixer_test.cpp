// The software mixer against references worked out here from the mixing
// rules: gains, pans, resampled tones, the 3D distance model and the
// listener's orientation, loops that end, rings written across their wrap,
// every channel at once and clipping.

#include "engine/sound/sndmixer.h"

#include "engine/sound/snd.h"

#include "tests/support/testsound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

// The value is the same in every sample, so neither resampling nor the play position can change
// what is read: the output then shows the gain alone.
std::vector<int16_t> Constant(uint32_t frames, int16_t value, uint32_t channels = 1) {
    return std::vector<int16_t>(frames * channels, value);
}

// The phase starts at zero and each sample is rounded to the nearest integer. The amplitude must
// stay within 32767, or the cast to 16 bits would not hold the peaks.
std::vector<int16_t> Tone(uint32_t frames, double hz, double amplitude) {
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = (int16_t)std::lround(amplitude * std::sin(2.0 * PI * hz * i / 44100.0));
    return samples;
}

// The mixer takes the size in bytes, so 256 mono frames pass 512. Several callers hand over a
// temporary vector that is gone before the first Render, so these tests rely on the mixer holding
// its own copy of the samples. The caller releases the voice.
SndMixVoice* Create(CSndMixer& mixer, const std::vector<int16_t>& samples, uint32_t channels = 1,
                    uint32_t rate = 44100, bool is3d = false) {
    return mixer.VoiceCreate(TestSoundFormat(rate, (uint16_t)channels),
                             (uint32_t)(samples.size() * sizeof(int16_t)), samples.data(), is3d);
}

// The output is interleaved stereo: frame f has its left sample at 2 * f and its right one at 2 *
// f + 1. The fill of 0x5555 makes a sample the mixer did not write stand out from silence.
std::vector<int16_t> Render(CSndMixer& mixer, uint32_t frames) {
    std::vector<int16_t> out(2 * frames, 0x5555);
    mixer.Render(out.data(), frames);
    return out;
}

} // namespace

TEST(SndMixer, VolumeAndPanScaleEachSide) {
    struct Case {
        // Hundredths of a decibel: the gain is 10^(mB / 2000), so -600 gives about 0.501 and 20000
        // comes out near 10024 on a side at full pan.
        int32_t mB;
        float pan;
        uint32_t channels;
        double left; // expected gain of each side
        double right;
    };
    // The mono pan law keeps the power constant: the angle is (pan + 1) * PI / 4, the left gain
    // its cosine and the right gain its sine. Pan 0 gives 0.707 a side; pan 0.5 gives the angle
    // 0.375 * PI, so 0.383 left and 0.924 right.
    const double half = std::sqrt(0.5);
    const double g600 = std::pow(10.0, -600.0 / 2000.0);
    // The stereo rows follow the same law times the square root of 2, held at 1. Pan -0.5 would
    // give 1.307 on the left, which becomes 1, and gives 0.541 on the right.
    const Case kCases[] = {
        {0, 0.0f, 1, half, half},
        {-600, 0.0f, 1, g600 * half, g600 * half},
        {-10000, 0.0f, 1, 0.0, 0.0},
        {-20000, 0.0f, 1, 0.0, 0.0}, // clamped to silence
        {0, -1.0f, 1, 1.0, 0.0},
        {0, 1.0f, 1, 0.0, 1.0},
        {0, 0.5f, 1, std::cos(0.375 * PI), std::sin(0.375 * PI)},
        {-600, -1.0f, 1, g600, 0.0},
        // A stereo voice keeps its image in the middle and turns the far
        // side down when panned.
        {0, 0.0f, 2, 1.0, 1.0},
        {0, 1.0f, 2, 0.0, 1.0},
        {0, -0.5f, 2, 1.0, std::sqrt(2.0) * std::sin(0.125 * PI)},
    };
    for (const Case& c : kCases) {
        // A new mixer for each case keeps the volume and pan of one case out of the next.
        CSndMixer mixer;
        SndMixVoice* const voice = Create(mixer, Constant(256, 20000, c.channels), c.channels);
        ASSERT_TRUE(voice);
        mixer.VoiceSetVolumeMb(voice, c.mB);
        mixer.VoiceSetPan(voice, c.pan);
        ASSERT_TRUE(mixer.VoicePlay(voice, true));
        const std::vector<int16_t> out = Render(mixer, 64);
        for (uint32_t frame = 0; frame < 64; ++frame) {
            ASSERT_NEAR(20000.0 * c.left, out[2 * frame], 1.0) << c.mB << " " << c.pan << " " << c.channels;
            ASSERT_NEAR(20000.0 * c.right, out[2 * frame + 1], 1.0) << c.mB << " " << c.pan;
        }
        mixer.VoiceRelease(voice);
    }
}

TEST(SndMixer, PitchResamplesByLinearInterpolation) {
    // 1 kHz at 44.1 kHz, played at half and double rate.
    const std::vector<int16_t> tone = Tone(44100, 1000.0, 16000.0);
    // The frequency is the rate at which the voice's samples are consumed, so the pitch heard is
    // 1000 * frequency / 44100: 33075 gives 750 Hz.
    struct Case {
        uint32_t frequency;
        double heardHz;
    };
    const Case kCases[] = {{22050, 500.0}, {88200, 2000.0}, {44100, 1000.0}, {33075, 750.0}};
    for (const Case& c : kCases) {
        CSndMixer mixer;
        SndMixVoice* const voice = Create(mixer, tone);
        // Full left has gain 1, so the left side is the resampled tone itself, with no pan factor
        // to divide out, and the right side must be exactly 0.
        mixer.VoiceSetPan(voice, -1.0f);
        mixer.VoiceSetFrequency(voice, c.frequency);
        ASSERT_TRUE(mixer.VoicePlay(voice, true));
        // 0.2 s of output. Even at 88200 this reads only 17640 of the tone's 44100 frames, so the
        // loop point is not reached.
        const uint32_t frames = 8820;
        const std::vector<int16_t> out = Render(mixer, frames);
        const double step = c.frequency / 44100.0;
        uint32_t crossings = 0;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            // The reference position is worked out anew from the frame number, so it gathers no
            // error from step to step. At 33075 the step is 0.75: frame 3 reads at 2.25, which is
            // three quarters of tone[2] and one quarter of tone[3].
            const double at = frame * step;
            const uint32_t index = (uint32_t)at;
            const double fraction = at - index;
            const double a = tone[index % tone.size()];
            const double b = tone[(index + 1) % tone.size()];
            ASSERT_NEAR(a + (b - a) * fraction, out[2 * frame], 1.5) << c.frequency << " at " << frame;
            ASSERT_EQ(0, out[2 * frame + 1]);
            // Compares this left sample with the one before it, two entries back. The test of
            // frame comes first because frame 0 has no predecessor and the unsigned index would
            // wrap. At 750 Hz about 300 changes of sign are expected.
            if (frame && (out[2 * frame - 2] < 0) != (out[2 * frame] < 0))
                ++crossings;
        }
        // Two crossings a period over 0.2 s.
        EXPECT_NEAR(c.heardHz * 0.2 * 2, crossings, 2.0) << c.frequency;
        mixer.VoiceRelease(voice);
    }
}

TEST(SndMixer, DistanceModelAndOrientation) {
    constexpr float MIN = 90.0f;
    constexpr float MAX = 9000.0f;
    struct Case {
        const char* what;
        Coord3f forward;
        Coord3f source;
        float rolloff;
        // Between the two distances the gain is MIN / (MIN + rolloff * (distance - MIN)); nearer
        // than MIN it stays 1 and past MAX it is 0. At 180 with rolloff 2 that is 90 / (90 + 2 *
        // 90), a third.
        double gain;
        // The part of the unit direction to the source that points to the listener's right. Facing
        // (x, y), right is (y, -x): facing +x, a source on +y lies at -1. Straight ahead, behind
        // and above all give 0.
        float pan;
    };
    const Case kCases[] = {
        {"at the minimum", {0, 1, 0}, {0, MIN, 0}, 1.0f, 1.0, 0.0f},
        {"inside the minimum", {0, 1, 0}, {0, 10, 0}, 1.0f, 1.0, 0.0f},
        {"twice the minimum", {0, 1, 0}, {0, 2 * MIN, 0}, 1.0f, 0.5, 0.0f},
        {"twice the minimum, rolloff 2", {0, 1, 0}, {0, 2 * MIN, 0}, 2.0f, 1.0 / 3.0, 0.0f},
        {"at the maximum", {0, 1, 0}, {0, MAX, 0}, 1.0f, MIN / MAX, 0.0f},
        {"beyond the maximum", {0, 1, 0}, {0, MAX + 1, 0}, 1.0f, 0.0, 0.0f},
        {"to the right facing +y", {0, 1, 0}, {MIN, 0, 0}, 1.0f, 1.0, 1.0f},
        {"to the left facing -y", {0, -1, 0}, {MIN, 0, 0}, 1.0f, 1.0, -1.0f},
        {"to the left facing +x", {1, 0, 0}, {0, MIN, 0}, 1.0f, 1.0, -1.0f},
        {"behind is the middle", {0, 1, 0}, {0, -MIN, 0}, 1.0f, 1.0, 0.0f},
        {"above is the middle", {0, 1, 0}, {0, 0, MIN}, 1.0f, 1.0, 0.0f},
        {"half right ahead",
         {0, 1, 0},
         {MIN, MIN, 0},
         1.0f,
         MIN / (MIN + (std::sqrt(2.0f) * MIN - MIN)),
         (float)std::sqrt(0.5)},
    };
    for (const Case& c : kCases) {
        CSndMixer mixer;
        mixer.SetRolloff(c.rolloff);
        mixer.SetListener({0, 0, 0}, c.forward);
        SndMixVoice* const voice = Create(mixer, Constant(256, 20000), 1, 44100, true);
        mixer.VoiceSetDistances(voice, MIN, MAX);
        mixer.VoiceSetPosition(voice, c.source);
        ASSERT_TRUE(mixer.VoicePlay(voice, true));
        const std::vector<int16_t> out = Render(mixer, 16);
        // Maps pan -1 to 1 onto 0 to a quarter turn, as for a flat mono voice. For "half right
        // ahead" the distance gain and the pan are both 0.707, which gives about 3225 on the left
        // and 13769 on the right.
        const double angle = (c.pan + 1.0) * PI / 4.0;
        EXPECT_NEAR(20000.0 * c.gain * std::cos(angle), out[0], 1.0) << c.what;
        EXPECT_NEAR(20000.0 * c.gain * std::sin(angle), out[1], 1.0) << c.what;
        mixer.VoiceRelease(voice);
    }
}

TEST(SndMixer, ListenerMovesRepanPlayingVoices) {
    CSndMixer mixer;
    SndMixVoice* const voice = Create(mixer, Constant(256, 20000), 1, 44100, true);
    mixer.VoiceSetDistances(voice, 100.0f, 1000.0f);
    // 50 is inside the minimum of 100, so the gain stays 1 and turning the listener changes the
    // side only.
    mixer.VoiceSetPosition(voice, {50, 0, 0});
    ASSERT_TRUE(mixer.VoicePlay(voice, true));
    // Set after VoicePlay on purpose: a new listener has to reach voices that already play, by the
    // next Render at the latest.
    mixer.SetListener({0, 0, 0}, {0, 1, 0});
    std::vector<int16_t> out = Render(mixer, 4);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(20000, out[1]);
    // Turned round: the sound is on the left.
    mixer.SetListener({0, 0, 0}, {0, -1, 0});
    out = Render(mixer, 4);
    EXPECT_EQ(20000, out[0]);
    EXPECT_EQ(0, out[1]);
    // Walked past it to beyond the maximum: silence.
    mixer.SetListener({1200, 0, 0}, {0, 1, 0});
    // The source is now 1150 away, past the maximum of 1000.
    out = Render(mixer, 4);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0, out[1]);
    mixer.VoiceRelease(voice);
}

TEST(SndMixer, OneShotEndsAndEndLoopFinishesThePass) {
    CSndMixer mixer;
    // A ramp from 100 to 10000, in which each frame has its own value, so a mix that starts or
    // stops one frame off shows at once.
    std::vector<int16_t> samples(100);
    for (uint32_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t)(100 * (i + 1));
    SndMixVoice* const oneShot = Create(mixer, samples);
    mixer.VoiceSetPan(oneShot, -1.0f);
    ASSERT_TRUE(mixer.VoicePlay(oneShot, false));
    std::vector<int16_t> out = Render(mixer, 150);
    for (uint32_t i = 0; i < 150; ++i)
        ASSERT_EQ(i < 100 ? samples[i] : 0, out[2 * i]) << i;
    EXPECT_FALSE(mixer.VoiceIsPlaying(oneShot));
    // Positions are in bytes: 100 mono frames are 200. A one-shot that has ended reports the end
    // of its data, not 0.
    EXPECT_EQ(200u, mixer.VoiceGetPosition(oneShot));
    EXPECT_EQ(0u, mixer.GetPlayingCount());

    // A loop goes round until EndLoop, then plays to the end of the pass.
    ASSERT_TRUE(mixer.VoicePlay(oneShot, true));
    // Playing again after the end starts from the first frame. 250 frames are two passes and 50
    // frames more, so the last one heard is samples[49] and the position is 100 bytes.
    out = Render(mixer, 250);
    EXPECT_EQ(samples[49], out[2 * 249]);
    EXPECT_TRUE(mixer.VoiceIsPlaying(oneShot));
    EXPECT_EQ(100u, mixer.VoiceGetPosition(oneShot));
    mixer.VoiceEndLoop(oneShot);
    out = Render(mixer, 60);
    for (uint32_t i = 0; i < 60; ++i)
        ASSERT_EQ(i < 50 ? samples[50 + i] : 0, out[2 * i]) << i;
    EXPECT_FALSE(mixer.VoiceIsPlaying(oneShot));
    mixer.VoiceRelease(oneShot);
}

TEST(SndMixer, RingLockedAcrossItsWrap) {
    CSndMixer mixer;
    constexpr uint32_t RING_BYTES = 4000; // 1000 stereo frames
    // A size without data makes a ring to be filled later; until then it plays as silence.
    SndMixVoice* const ring = mixer.VoiceCreate(TestSoundFormat(44100, 2), RING_BYTES, nullptr, false);
    ASSERT_TRUE(ring);
    ASSERT_TRUE(mixer.VoicePlay(ring, true));
    // The first 900 frames are silence.
    std::vector<int16_t> out = Render(mixer, 900);
    EXPECT_EQ(3600u, mixer.VoiceGetPosition(ring));
    EXPECT_EQ(std::vector<int16_t>(1800, 0), out);
    // The decode thread writes 300 frames behind the cursor's pass: 100 at
    // the end and 200 from the start.
    void* data1 = nullptr;
    void* data2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    // From 3600 only 400 bytes are left before the end at 4000, so the other 800 come back as a
    // second region at the start of the ring.
    ASSERT_TRUE(mixer.VoiceLock(ring, 3600, 1200, &data1, &bytes1, &data2, &bytes2));
    ASSERT_EQ(400u, bytes1);
    ASSERT_EQ(800u, bytes2);
    // 300 stereo frames. The values run from -9000 to 13163 and none repeats, so swapped regions
    // or sides would show.
    std::vector<int16_t> written(600);
    for (uint32_t i = 0; i < written.size(); ++i)
        written[i] = (int16_t)(i * 37 - 9000);
    memcpy(data1, written.data(), bytes1);
    // The second region goes on where the first stopped: bytes1 / 2 turns 400 bytes into 200
    // samples.
    memcpy(data2, written.data() + bytes1 / 2, bytes2);
    out = Render(mixer, 300);
    // Stereo in the middle is the voice's own image.
    EXPECT_EQ(written, out);
    // The mix began at 3600, just where the data was written, and 3600 + 1200 wraps to 800.
    EXPECT_EQ(800u, mixer.VoiceGetPosition(ring));
    // Regions that do not fit are refused.
    EXPECT_FALSE(mixer.VoiceLock(ring, 4000, 4, &data1, &bytes1, &data2, &bytes2));
    EXPECT_FALSE(mixer.VoiceLock(ring, 0, 4004, &data1, &bytes1, &data2, &bytes2));
    // data1 still pointed into the ring from the lock that succeeded, so null here shows that a
    // refused lock clears it.
    EXPECT_EQ(nullptr, data1);
    mixer.VoiceRelease(ring);
}

TEST(SndMixer, EveryChannelMixesAndNoMore) {
    CSndMixer mixer;
    std::vector<SndMixVoice*> voices;
    // One voice more than there are channels: creating a voice takes no channel, playing it does.
    for (uint32_t i = 0; i < SND_MIXER_CHANNELS + 1; ++i) {
        voices.push_back(Create(mixer, Constant(64, 100)));
        mixer.VoiceSetPan(voices.back(), -1.0f);
    }
    for (uint32_t i = 0; i < SND_MIXER_CHANNELS; ++i)
        ASSERT_TRUE(mixer.VoicePlay(voices[i], true)) << i;
    EXPECT_FALSE(mixer.VoicePlay(voices.back(), true));
    EXPECT_EQ(SND_MIXER_CHANNELS, mixer.GetPlayingCount());
    std::vector<int16_t> out = Render(mixer, 8);
    EXPECT_EQ(100 * (int)SND_MIXER_CHANNELS, out[0]);
    // A channel set free takes the voice that was refused.
    mixer.VoiceRelease(voices[7]);
    // Cleared so that the release loop at the end does not release this voice twice.
    voices[7] = nullptr;
    EXPECT_TRUE(mixer.VoicePlay(voices.back(), true));
    out = Render(mixer, 8);
    EXPECT_EQ(100 * (int)SND_MIXER_CHANNELS, out[0]);
    for (SndMixVoice* voice : voices)
        if (voice)
            mixer.VoiceRelease(voice);
    EXPECT_EQ(0u, mixer.GetPlayingCount());
}

TEST(SndMixer, MixClipsAt16Bits) {
    CSndMixer mixer;
    SndMixVoice* const high = Create(mixer, Constant(64, 30000));
    SndMixVoice* const high2 = mixer.VoiceDuplicate(high);
    SndMixVoice* const low = Create(mixer, Constant(64, -30000));
    SndMixVoice* const low2 = mixer.VoiceDuplicate(low);
    // Each side gets voices of one sign only; in the middle the high and low pairs would cancel
    // out. The left sums to 60000 and the right to -60000, both outside 16 bits.
    mixer.VoiceSetPan(high, -1.0f);
    mixer.VoiceSetPan(high2, -1.0f);
    mixer.VoiceSetPan(low, 1.0f);
    mixer.VoiceSetPan(low2, 1.0f);
    for (SndMixVoice* voice : {high, high2, low, low2})
        ASSERT_TRUE(mixer.VoicePlay(voice, true));
    const std::vector<int16_t> out = Render(mixer, 4);
    EXPECT_EQ(32767, out[0]);
    EXPECT_EQ(-32768, out[1]);
    for (SndMixVoice* voice : {high, high2, low, low2})
        mixer.VoiceRelease(voice);
}

TEST(SndMixer, ChunksGiveTheSamplesOfOneRender) {
    // Pitched, panned and looping voices over many chunk boundaries.
    const std::vector<int16_t> tone = Tone(3001, 441.0, 12000.0);
    // Voices 0, 2 and 4 loop; 1 and 3 play once and end after about 4564 and 2816 output frames,
    // so the run covers both wraps and endings. Both mixers need the same calls in the same order
    // for their output to be comparable.
    auto setUp = [&](CSndMixer& mixer, std::vector<SndMixVoice*>& voices) {
        for (uint32_t i = 0; i < 5; ++i) {
            voices.push_back(Create(mixer, tone));
            mixer.VoiceSetFrequency(voices.back(), 20000 + 9000 * i);
            mixer.VoiceSetPan(voices.back(), -1.0f + 0.5f * (float)i);
            mixer.VoiceSetVolumeMb(voices.back(), -300 * (int32_t)i);
            mixer.VoicePlay(voices.back(), i % 2 == 0);
        }
    };
    CSndMixer whole;
    CSndMixer pieces;
    std::vector<SndMixVoice*> wholeVoices;
    std::vector<SndMixVoice*> pieceVoices;
    setUp(whole, wholeVoices);
    setUp(pieces, pieceVoices);
    const std::vector<int16_t> expected = Render(whole, 10000);
    std::vector<int16_t> got;
    // The pieces add up to the 10000 frames of the whole. The comparison is exact, so each voice's
    // fractional read position has to carry over from one Render to the next.
    for (uint32_t frames : {1u, 333u, 1024u, 1025u, 4000u, 3617u}) {
        const std::vector<int16_t> piece = Render(pieces, frames);
        got.insert(got.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(expected, got);
    for (SndMixVoice* voice : wholeVoices)
        whole.VoiceRelease(voice);
    for (SndMixVoice* voice : pieceVoices)
        pieces.VoiceRelease(voice);
}

TEST(SndMixer, RefusesFormatsItCannotMix) {
    CSndMixer mixer;
    SndWaveFormat format = TestSoundFormat(44100, 1);
    format.bitsPerSample = 8;
    EXPECT_EQ(nullptr, mixer.VoiceCreate(format, 100, nullptr, false));
    // Built afresh each time, so that one field alone is the reason for the refusal.
    format = TestSoundFormat(44100, 6);
    EXPECT_EQ(nullptr, mixer.VoiceCreate(format, 100, nullptr, false));
    format = TestSoundFormat(0, 1);
    EXPECT_EQ(nullptr, mixer.VoiceCreate(format, 100, nullptr, false));
}

TEST(SndMixer, DuplicatesShareDataAndOutliveTheOriginal) {
    CSndMixer mixer;
    SndMixVoice* const original = Create(mixer, Constant(64, 1000));
    SndMixVoice* const copy = mixer.VoiceDuplicate(original);
    // Pan belongs to the voice, not to the shared data: the original stays in the middle while the
    // copy moves to the left.
    mixer.VoiceSetPan(copy, -1.0f);
    ASSERT_TRUE(mixer.VoicePlay(original, true));
    ASSERT_TRUE(mixer.VoicePlay(copy, true));
    // Releasing the original stops it and keeps the data for the copy.
    mixer.VoiceRelease(original);
    EXPECT_EQ(1u, mixer.GetPlayingCount());
    const std::vector<int16_t> out = Render(mixer, 4);
    EXPECT_EQ(1000, out[0]);
    EXPECT_EQ(0, out[1]);
    mixer.VoiceRelease(copy);
}

// The worker, the decode thread and the output's callback together: voices
// come and go, rings are refilled across their wrap and the mix runs, each
// on its own thread, for a bounded number of rounds.
TEST(SndMixer, WorkerDecodeThreadAndCallbackTogether) {
    CSndMixer mixer;
    std::atomic<bool> done{false};
    SndMixVoice* const ring = mixer.VoiceCreate(TestSoundFormat(22050, 2), 8192, nullptr, false);
    ASSERT_TRUE(mixer.VoicePlay(ring, true));
    std::thread callback([&] {
        std::vector<int16_t> out(2 * 512);
        // The flag is read between renders, so the thread finishes the block it is mixing before
        // it ends.
        while (!done.load())
            mixer.Render(out.data(), 512);
    });
    std::thread decode([&] {
        for (uint32_t round = 0; round < 20000; ++round) {
            // As a stream does, write the half of the ring the mix is not
            // reading: bytes under the play position are the mixer's.
            const uint32_t offset = (mixer.VoiceGetPosition(ring) + 4096) % 8192 & ~3u;
            void* data1 = nullptr;
            void* data2 = nullptr;
            uint32_t bytes1 = 0;
            uint32_t bytes2 = 0;
            // A fatal assertion returns from this lambda only; the thread ends and the join below
            // still completes.
            ASSERT_TRUE(mixer.VoiceLock(ring, offset, 1000, &data1, &bytes1, &data2, &bytes2));
            ASSERT_EQ(1000u, bytes1 + bytes2);
            memset(data1, round & 0x3F, bytes1);
            if (data2)
                memset(data2, round & 0x3F, bytes2);
        }
    });
    const std::vector<int16_t> tone = Tone(500, 700.0, 3000.0);
    for (uint32_t round = 0; round < 3000; ++round) {
        SndMixVoice* const voice = Create(mixer, tone, 1, 11025 + round, (round & 1) != 0);
        SndMixVoice* const copy = mixer.VoiceDuplicate(voice);
        mixer.VoiceSetPosition(voice, {(float)round, 10.0f, 0.0f});
        mixer.VoiceSetDistances(voice, 10.0f, 5000.0f);
        (void)mixer.VoicePlay(voice, (round & 2) != 0);
        (void)mixer.VoicePlay(copy, false);
        mixer.SetListener({0, 0, 0}, {(float)(round % 3), 1.0f, 0.0f});
        // Every fourth round releases the copy first, the others the original, so the shared data
        // has to survive either order. The calls after it touch only the voice that is left.
        mixer.VoiceRelease(round % 4 ? voice : copy);
        mixer.VoiceEndLoop(round % 4 ? copy : voice);
        mixer.VoiceRelease(round % 4 ? copy : voice);
    }
    // The order matters: the callback goes on mixing until the last ring write is done, and only
    // then is it told to stop. Both threads hold references to locals of this test, so they must
    // be joined before it returns.
    decode.join();
    done = true;
    callback.join();
    // Each round released both of its voices, so only the ring still holds a channel.
    EXPECT_EQ(1u, mixer.GetPlayingCount());
    EXPECT_GT(mixer.GetRenderedFrames(), 0u);
    mixer.VoiceRelease(ring);
    EXPECT_EQ(0u, mixer.GetPlayingCount());
}
