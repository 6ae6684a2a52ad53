// Sound objects and their scheduling, as the device hears them: the heap
// of 256 that pushes out the lowest class, category limits, looping 3D
// sounds culled and restarted by nearness, timed one-shots, envelopes,
// moves, handles let go, and requests the layer changes on the way.

#include "engine/sound/sndsound.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndseam.h"

#include "base/rtl/core/handle.h"

#include "tests/support/testclock.h"
#include "tests/support/testsound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Two frames make one 40 ms envelope step, and 150 make the 3000 ms of the timed sound. Tests that
// count frames depend on this value.
constexpr uint32_t FRAME_MS = 20;
// Only mono data has a place in space.
constexpr uint32_t MONO_SECOND_BYTES = 88200;

class SndSound : public testing::Test {
protected:
    // The first update and the dropped calls keep the device's start-up out of the call lists that
    // the tests compare in full.
    void SetUp() override {
        TestClock().Reset(90000, 0);
        TestClock().Install();
        m_kit.m_source.SetFormat(TestSoundFormat(44100, 1), MONO_SECOND_BYTES);
        m_kit.Start();
        SndUpdate();
        m_kit.m_device.TakeCalls();
    }
    void TearDown() override {
        for (const HSound handle : m_handles)
            HandleClose((HHandle)handle);
        ISndResetForTest();
        TestClock().Remove();
    }

    CTestSoundDevice& Device() { return m_kit.m_device; }

    // Leaves the closing of the handle to TearDown. A test that closes a kept handle itself must
    // also take it out of m_handles, or it would be closed twice.
    HSound Keep(HSound handle) {
        m_handles.push_back(handle);
        return handle;
    }

    // Sets no radius, so the default range applies, and no movable flag, so the sound stays where
    // it was created.
    HSound Loop3d(const char category[], float x) {
        SoundInfo info;
        info.flags = SND_TYPE_EFFECTS | SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_CATEGORY;
        info.category = SndKey(category);
        info.position = {x, 0, 0};
        return Keep(SndCreate(u"loop", info));
    }

    void Frame(uint32_t ms = FRAME_MS) {
        TestClock().AdvanceMs(ms);
        SndUpdate();
    }

    // Places the listener and lets the next evaluation come.
    void ListenAt(float x) {
        SndSetListener({x, 0, 0}, {0, 1, 0});
        Frame(100);
    }

    CTestSoundKit m_kit;
    std::vector<HSound> m_handles;
};

} // namespace

TEST_F(SndSound, FullHeapPushesOutOnlyALowerClass) {
    // A limit of 400 lies above the heap's size, so the heap and not the category decides who
    // plays.
    TestSoundLoadCategories(u"[default]\nMinSounds=400\nMaxSounds=400\n");
    std::vector<HSound> background;
    // 255 sounds fill the layer: the count stays at 255 when the effect comes in.
    for (uint32_t i = 0; i < SND_MAX_SOUNDS - 1; ++i)
        background.push_back(Keep(SndPlay(u"background", SND_TYPE_BACKGROUND)));
    EXPECT_EQ(255u, SndGetStat(SND_STAT_PLAYING));
    Device().TakeCalls();

    const HSound effect = Keep(SndPlay(u"effect", SND_TYPE_EFFECTS));
    EXPECT_TRUE(SndIsPlaying(effect));
    EXPECT_EQ(255u, SndGetStat(SND_STAT_PLAYING));
    uint32_t pushedOut = 0;
    // Counts the losers without asking which one it was, since all the background sounds are of
    // one class.
    for (const HSound sound : background)
        pushedOut += !SndIsPlaying(sound);
    EXPECT_EQ(1u, pushedOut);
    const Calls calls = Device().TakeCalls();
    ASSERT_EQ(3u, calls.size());
    // rfind with position 0 tests for a prefix, which leaves open the voice that was released. The
    // release comes before the new voice is created. That one is v256, as the background sounds
    // took v1 to v255 and numbers are not used again.
    EXPECT_EQ(0u, calls[0].rfind("ReleaseSound(v", 0)) << calls[0];
    EXPECT_EQ("CreateSound(0x40001, 44100 Hz 1 ch, 88200) v256", calls[1]);

    // Now every sound is of an equal or higher class: a background sound
    // does not start.
    const HSound late = Keep(SndPlay(u"background", SND_TYPE_BACKGROUND));
    EXPECT_FALSE(SndIsPlaying(late));
    // The refusal comes before the device is asked for anything.
    EXPECT_TRUE(Device().TakeCalls().empty());
    EXPECT_EQ(255u, SndGetStat(SND_STAT_PLAYING));
}

TEST_F(SndSound, CategoryLimitRefusesTheSoundPastIt) {
    TestSoundLoadCategories(u"[pair]\nMinSounds=2\nMaxSounds=2\n");
    SoundInfo info;
    info.flags = SND_TYPE_EFFECTS | SND_FLAG_CATEGORY;
    info.category = SndKey("pair");
    const HSound first = Keep(SndCreate(u"a", info));
    const HSound second = Keep(SndCreate(u"b", info));
    const HSound third = Keep(SndCreate(u"c", info));
    EXPECT_TRUE(SndIsPlaying(first));
    EXPECT_TRUE(SndIsPlaying(second));
    EXPECT_FALSE(SndIsPlaying(third));
    EXPECT_EQ(2, SndCategoryFind(SndKey("pair"))->GetNumPlaying());
    // The stopped sound gives up its place in the category at once, though it has 250 ms left to
    // fade, so "d" can start without waiting.
    SndStop(first, 250);
    EXPECT_EQ(1, SndCategoryFind(SndKey("pair"))->GetNumPlaying());
    EXPECT_TRUE(SndIsPlaying(Keep(SndCreate(u"d", info))));
}

TEST_F(SndSound, NearestLoopsPlayAndSwapAsTheListenerMoves) {
    TestSoundLoadCategories(u"[pair]\nMinSounds=2\nMaxSounds=2\n");
    const HSound near = Loop3d("pair", 100);
    const HSound middle = Loop3d("pair", 200);
    const HSound far = Loop3d("pair", 300);
    // Looping 3D sounds wait for the listener's evaluation.
    EXPECT_TRUE(Device().TakeCalls().empty());
    // The distances are 100, 200 and 300, so the limit of 2 leaves out the far loop.
    ListenAt(0);
    EXPECT_EQ((Calls{"UpdateListener(0 0 0, 0 1 0)", "CreateSound(0x40411, 44100 Hz 1 ch, 88200) v1",
                     "SetSoundEnvironment(v1)", "PlaySound(v1, 0x40411, -193 mB, 1 ch, at 100 0 0)",
                     "CreateSound(0x40411, 44100 Hz 1 ch, 88200) v2", "SetSoundEnvironment(v2)",
                     "PlaySound(v2, 0x40411, -193 mB, 1 ch, at 200 0 0)"}),
              Device().TakeCalls());
    // From 290 the distances are 190, 90 and 10, so far replaces near. Middle stays among the
    // nearest two and keeps v2 without any call. The new voice starts before the old one is
    // released.
    ListenAt(290);
    EXPECT_EQ((Calls{"UpdateListener(290 0 0, 0 1 0)", "CreateSound(0x40411, 44100 Hz 1 ch, 88200) v3",
                     "SetSoundEnvironment(v3)", "PlaySound(v3, 0x40411, -193 mB, 1 ch, at 300 0 0)",
                     "ReleaseSound(v1)"}),
              Device().TakeCalls());
    // Loops are not counted in their category: its limit applies at each
    // evaluation instead. Every sound keeps its object, culled or not.
    EXPECT_TRUE(SndIsPlaying(near));
    EXPECT_TRUE(SndIsPlaying(middle));
    EXPECT_TRUE(SndIsPlaying(far));
    EXPECT_EQ(2u, Device().LiveVoices());
}

TEST_F(SndSound, LoopOutOfRangeKeepsItsHandleAndResumes) {
    // 100 x 1080 units is the range of a sound without a radius.
    const HSound loop = Loop3d("default", 200000);
    // The range is 108000 units and the loop is 200000 away, so the listener's update is the only
    // call.
    ListenAt(0);
    EXPECT_EQ((Calls{"UpdateListener(0 0 0, 0 1 0)"}), Device().TakeCalls());
    EXPECT_TRUE(SndIsPlaying(loop));
    // Now the loop is 100000 away, inside the range, and gets a voice.
    ListenAt(100000);
    EXPECT_EQ(1u, Device().LiveVoices());
    // The loop is not movable: the call returns true because the sound exists, but the place stays
    // at 200000. Had it moved to 0, the loop would be heard at the next evaluation instead of
    // losing its voice.
    EXPECT_TRUE(SndSetPosition(loop, {0, 0, 0}));
    ListenAt(0);
    EXPECT_EQ(0u, Device().LiveVoices());
    EXPECT_TRUE(SndIsPlaying(loop));
    // Closing the last handle ends a loop.
    HandleClose((HHandle)loop);
    // The handle is already closed, so TearDown must not find it.
    m_handles.clear();
    EXPECT_EQ(0u, SndGetStat(SND_STAT_PLAYING));
}

TEST_F(SndSound, OneShotsRetireWhenDoneAndTimedOnesAfterTheirDuration) {
    SoundInfo info;
    info.flags = SND_TYPE_EFFECTS | SND_FLAG_TIMED;
    info.durationMs = 3000;
    const HSound timed = Keep(SndCreate(u"timed", info));
    const HSound plain = Keep(SndPlay(u"plain", SND_TYPE_EFFECTS));
    // Both voices end at the device, v1 of the timed sound and v2 of the plain one. Only the plain
    // sound takes that as its own end.
    Device().EndVoice(1);
    Device().EndVoice(2);
    Frame();
    Frame();
    EXPECT_TRUE(SndIsPlaying(timed));
    EXPECT_FALSE(SndIsPlaying(plain));
    // With the two frames above this makes 149 x 20 = 2980 ms. The next frame reaches 3000 ms
    // exactly, which is enough to retire the sound.
    for (int frame = 0; frame < 147; ++frame)
        Frame();
    EXPECT_TRUE(SndIsPlaying(timed)) << "2980 ms";
    Frame();
    EXPECT_FALSE(SndIsPlaying(timed)) << "3000 ms";
}

TEST_F(SndSound, HandlesLetGoAndDetached) {
    // A one-shot plays on after its handle; a detached loop plays on too.
    const HSound shot = SndPlay(u"shot", SND_TYPE_EFFECTS);
    HandleClose((HHandle)shot);
    EXPECT_EQ(1u, SndGetStat(SND_STAT_PLAYING));
    // The null handle is no failure here, as the count below still rises to 2.
    EXPECT_EQ(HSound(), SndPlay(u"free", SND_TYPE_EFFECTS | SND_FLAG_NO_HANDLE));
    EXPECT_EQ(2u, SndGetStat(SND_STAT_PLAYING));
    EXPECT_EQ(SND_FLAG_NO_HANDLE | SND_FLAG_INTERNAL | SND_TYPE_EFFECTS, m_kit.m_source.Requests()[1].flags);
    const HSound loop = SndPlay(u"loop", SND_TYPE_EFFECTS | SND_FLAG_LOOPING);
    // After this the handle no longer answers for the loop, so closing it leaves the loop playing.
    // Without the detach, closing the last handle would end it.
    SndDetach(loop);
    EXPECT_FALSE(SndIsPlaying(loop));
    HandleClose((HHandle)loop);
    EXPECT_EQ(3u, SndGetStat(SND_STAT_PLAYING));
    // The sounds leave the count at once, whatever the fade time, while their voices live on.
    SndStopAll(500);
    EXPECT_EQ(0u, SndGetStat(SND_STAT_PLAYING));
    // The voices fade out on the decode thread, which holds them until the
    // fades end or the layer stops.
    EXPECT_EQ(3u, Device().LiveVoices());
    SndShutdown();
    EXPECT_EQ(0u, Device().LiveVoices());
}

TEST_F(SndSound, RequestsTheLayerChanges) {
    // The flags leave out 3D and radius, which the loop adds to every case; requested is what must
    // reach the source after the layer's changes.
    struct Case {
        const char* title;
        uint32_t flags;
        float radius;
        uint32_t requested;
    };
    static const Case kCases[] = {
        {"radius 0 takes the default", SND_TYPE_EFFECTS, 0.0f, SND_TYPE_EFFECTS | SND_FLAG_3D},
        {"radius kept", SND_TYPE_EFFECTS, 50.0f, SND_TYPE_EFFECTS | SND_FLAG_3D | SND_FLAG_RADIUS},
        {"panned plays 2D", SND_TYPE_EFFECTS | SND_FLAG_PAN, 50.0f,
         SND_TYPE_EFFECTS | SND_FLAG_PAN | SND_FLAG_RADIUS},
        {"model sound", 0x811, 0.0f, 0x811 | SND_FLAG_3D},
    };
    for (const Case& test : kCases) {
        SoundInfo info;
        info.flags = test.flags | SND_FLAG_3D | SND_FLAG_RADIUS;
        info.radius = test.radius;
        Keep(SndCreate(u"request", info));
        EXPECT_EQ(test.requested, m_kit.m_source.Requests().back().flags) << test.title;
    }
    // A panned request plays without a place.
    Device().TakeCalls();
    // The voice numbers below go on from those the cases above created, so another case in the
    // table can shift them.
    SoundInfo panned;
    panned.flags = SND_TYPE_EFFECTS | SND_FLAG_3D | SND_FLAG_PAN;
    Keep(SndCreate(u"panned", panned));
    EXPECT_EQ(
        (Calls{"CreateSound(0x40101, 44100 Hz 1 ch, 88200) v4", "PlaySound(v4, 0x20040101, -193 mB, 1 ch)"}),
        Device().TakeCalls());
    // Stereo data plays 2D however the request was placed.
    m_kit.m_source.SetFormat(TestSoundFormat(44100, 2), 176400);
    // The create flags equal those of a plain 2D effect, 0x40001, and the play call names no
    // place: the 3D and movable parts of the request are both gone.
    Keep(SndPlay3d(u"stereo", SND_TYPE_EFFECTS | SND_FLAG_MOVABLE, {10, 0, 0}, 0.0f));
    EXPECT_EQ(
        (Calls{"CreateSound(0x40001, 44100 Hz 2 ch, 176400) v5", "PlaySound(v5, 0x20040001, -193 mB, 2 ch)"}),
        Device().TakeCalls());
}

TEST_F(SndSound, OnlyMovableSoundsMovePastTheThreshold) {
    const HSound fixed = Keep(SndPlay3d(u"fixed", SND_TYPE_EFFECTS, {100, 0, 0}, 0.0f));
    const HSound movable =
        Keep(SndPlay3d(u"movable", SND_TYPE_EFFECTS | SND_FLAG_MOVABLE, {100, 0, 0}, 0.0f));
    Device().TakeCalls();
    EXPECT_TRUE(SndSetPosition(fixed, {500, 0, 0}));
    // A move of 20 units is accepted but not passed on to the device.
    EXPECT_TRUE(SndSetPosition(movable, {120, 0, 0}));
    EXPECT_TRUE(Device().TakeCalls().empty());
    // Only 5 units from the last call but 25 from the 100 the device knows, and it is sent: small
    // moves add up until they pass the threshold.
    EXPECT_TRUE(SndSetPosition(movable, {125, 0, 0}));
    EXPECT_EQ((Calls{"SetSoundPosition(v2, 125 0 0)"}), Device().TakeCalls());
    // Gone: false.
    SndStop(movable, 0);
    EXPECT_FALSE(SndSetPosition(movable, {0, 0, 0}));
}

// Keys must come in order of time, and the value between two keys is interpolated linearly. A
// first key later than 0 gets an implicit key of the same value at 0.
TEST(SndEnvelope, KeysAndValuesOverTime) {
    SndVolumeEnvelope envelope;
    EXPECT_TRUE(SndEnvelopeAddKey(&envelope, -1000, 500));
    EXPECT_TRUE(SndEnvelopeAddKey(&envelope, 0, 1000));
    // 900 lies before the last key at 1000, so the key is refused and not stored. The count of 3
    // is the implicit key and the two accepted ones.
    EXPECT_FALSE(SndEnvelopeAddKey(&envelope, -500, 900));
    ASSERT_EQ(3u, envelope.m_keys.Count());
    EXPECT_EQ(-1000, envelope.m_keys[0].value);
    EXPECT_EQ(0u, envelope.m_keys[0].timeMs);
    struct Step {
        uint32_t elapsedMs;
        int32_t value;
    };
    // Each step adds to the time, giving 0, 250, 500, 750, 850, 1000 and 6000 ms. At 850 the value
    // is -1000 + 1000 x 350 / 500 = -300, and past the last key it holds.
    static const Step kSteps[] = {{0, -1000},  {250, -1000}, {250, -1000}, {250, -500},
                                  {100, -300}, {150, 0},     {5000, 0}};
    for (const Step& step : kSteps)
        EXPECT_EQ(step.value, SndEnvelopeAdvance(&envelope, step.elapsedMs)) << envelope.m_timeMs;
    EXPECT_TRUE(SndEnvelopeIsDone(envelope));

    SndFloatEnvelope pan;
    EXPECT_TRUE(SndEnvelopeAddKey(&pan, -1.0f, 0));
    EXPECT_TRUE(SndEnvelopeAddKey(&pan, 1.0f, 200));
    // A first key at 0 needs no implicit one.
    EXPECT_EQ(2u, pan.m_keys.Count());
    // Halfway through the 200 ms: -1 + 2 x 100 / 200 = 0.
    EXPECT_FLOAT_EQ(0.0f, SndEnvelopeAdvance(&pan, 100));
    SndVolumeEnvelope empty;
    // Advancing an envelope without keys breaks a precondition and ends the process, so the check
    // needs a death test.
    EXPECT_DEATH(SndEnvelopeAdvance(&empty, 10), "m_keys.Count\\(\\)");
}

TEST_F(SndSound, EnvelopesChangeAPlayingSoundAtTheUpdateStep) {
    SoundInfo info;
    info.flags = SND_TYPE_EFFECTS | SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_PAN_ENVELOPE;
    SndEnvelopeAddKey(&info.volumeEnvelope, -1000, 0);
    SndEnvelopeAddKey(&info.volumeEnvelope, 0, 80);
    // The implicit key at 0 has the same 0.5, so the pan never changes and no call for it shows up
    // below.
    SndEnvelopeAddKey(&info.panEnvelope, 0.5f, 40);
    Keep(SndCreate(u"envelope", info));
    // The envelope's value adds to the sound's own volume: -1000 - 193 = -1193 mB from the very
    // start.
    EXPECT_EQ((Calls{"CreateSound(0x2C0001, 44100 Hz 1 ch, 88200) v1",
                     "PlaySound(v1, 0x202C0001, -1193 mB, 1 ch)"}),
              Device().TakeCalls());
    // Quality 2 steps every 40 ms.
    Frame();
    EXPECT_TRUE(Device().TakeCalls().empty());
    Frame();
    // At 40 of 80 ms the envelope stands at -500, which gives -693 mB.
    EXPECT_EQ((Calls{"SetVolumeMb(v1, -693)"}), Device().TakeCalls());
    Frame();
    Frame();
    Frame();
    // The three frames reach 60, 80 and 100 ms, and only the one at 80 is a step, so there is a
    // single call with the envelope at 0.
    EXPECT_EQ((Calls{"SetVolumeMb(v1, -193)"}), Device().TakeCalls());
    // Another 200 ms pass over several steps, but a finished envelope sends nothing more.
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    EXPECT_TRUE(Device().TakeCalls().empty());
}
