// The devices that play, on SDL's disk and dummy drivers (no machine that
// runs the tests has a sound device): what reaches the output, the buffer
// sizes the sound kit device asks for, the loss of the output, the start
// without any output, and the layer's timed sounds on a real mixer.

#include "engine/sound/snddevice.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndmixer.h"
#include "engine/sound/sndseam.h"

#include "base/os/ossound.h"
#include "base/os/osseam.h"

#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Any window: the devices only need to know there is one.
int s_window;

// Makes mono samples for 44.1 kHz. The amplitude must not exceed 32767, since the rounded value is
// cast to int16_t without a clamp. At 1000 Hz a period is 44.1 samples, so 4410 frames hold 100
// whole periods.
std::vector<int16_t> Tone(uint32_t frames, double hz, double amplitude) {
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = (int16_t)std::lround(amplitude * std::sin(2.0 * 3.14159265358979 * hz * i / 44100.0));
    return samples;
}

// SetUp starts no device, because driver, type and keys must be set first; the tests call Start
// when they are. Two times run side by side: the output plays in real time, so tests wait for it
// with TestWaitUntil, while the layer's time moves only when a test steps the clock.
class SndOutput : public testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(50000, 0);
        TestClock().Install();
        SndSetWindow(&s_window);
    }
    void TearDown() override {
        ISndResetForTest();
        TestClock().Remove();
    }

    // SDL reads SDL_AUDIODRIVER when its audio starts, so the driver is set before SndInitialize.
    // The 1 replaces the value an earlier test left.
    void Start(uint32_t type, const char driver[]) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        SndSetDeviceType(type);
        SndInitialize(1);
    }
};

} // namespace

// The file is compared with a second mixer that gets the same voice by hand. This pins down how a
// device turns a SoundInfo into mixer settings: volume in millibels, pan as it is, pitch as a
// frequency.
TEST_F(SndOutput, DiskDriverHoldsExactlyWhatTheMixerMade) {
    for (const uint32_t type : {SND_DEVICE_SOUND_KIT, SND_DEVICE_DIRECT_SOUND}) {
        const std::string path = TestTempPath("out" + std::to_string(type) + ".raw");
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        Start(type, "disk");
        ASSERT_FALSE(SndIsNullDevice()) << type;
        ISoundDevice* const device = SndGetDevice();

        // A 1 kHz tone at half pitch, panned and turned down.
        const std::vector<int16_t> tone = Tone(4410, 1000.0, 20000.0);
        const SndWaveFormat format = TestSoundFormat(44100, 1);
        SoundInfo info;
        info.flags = SND_TYPE_EFFECTS | SND_FLAG_PAN | SND_FLAG_PITCH;
        info.pan = -0.5f;
        info.pitch = 0.5f;
        info.volume = -600;
        SndVoice* const voice =
            device->CreateSound(info.flags, format, (uint32_t)tone.size() * 2, tone.data());
        ASSERT_TRUE(voice);
        device->PlaySound(info, format, voice);
        ASSERT_TRUE(TestWaitUntil([&] { return !device->IsPlaying(voice); }));
        device->ReleaseSound(voice);
        // The shutdown closes the output, so the file is complete before it is read below.
        SndShutdown();

        CSndMixer reference;
        SndMixVoice* const same =
            reference.VoiceCreate(format, (uint32_t)tone.size() * 2, tone.data(), false);
        reference.VoiceSetVolumeMb(same, -600);
        reference.VoiceSetPan(same, -0.5f);
        // Pitch 0.5 of the data's 44100 Hz is 22050 Hz, so the 4410 samples stretch to 8820 output
        // frames, the least the file must hold.
        reference.VoiceSetFrequency(same, 22050);
        reference.VoicePlay(same, false);

        std::string bytes = TestReadFile(path);
        // The output ran before the voice started: whole chunks of silence.
        const size_t chunk = SND_MIXER_CHUNK_FRAMES * OS_SOUND_FRAME_BYTES;
        // Only chunks made wholly of zero bytes go. The tone's own first sample is 0, so cutting
        // at the first non-zero byte would shift it against the reference. In a file of nothing
        // but zeros the search gives npos, which also counts as past the chunk; the file then
        // shrinks below one chunk and the frame check fails.
        while (bytes.size() >= chunk && bytes.find_first_not_of('\0') >= chunk)
            bytes.erase(0, chunk);
        const uint32_t frames = (uint32_t)(bytes.size() / OS_SOUND_FRAME_BYTES);
        ASSERT_GE(frames, 2u * tone.size()) << type;
        std::vector<int16_t> expected(2 * frames);
        reference.Render(expected.data(), frames);
        reference.VoiceRelease(same);
        std::vector<int16_t> written(2 * frames);
        memcpy(written.data(), bytes.data(), bytes.size());
        // Equality alone would also hold for two silent outputs. The check of frame 100, left
        // sample at index 200 and right at 201, rules that out.
        EXPECT_EQ(expected, written) << type;
        // And the tone is in it, louder on the left.
        EXPECT_GT(std::abs(written[2 * 100]), std::abs(written[2 * 100 + 1])) << type;
    }
}

// The rows show which setting wins: the WINMM key gives 10240 whatever the others say, then the
// fast key gives 4096, and only without both does the quality count, from 8192 at 0 and 1 through
// 6144 at 2 to 4096 at 3 and 4.
TEST_F(SndOutput, SoundKitBufferFollowsQualityAndKeys) {
    struct Case {
        int32_t quality;
        bool fast;
        bool winmm;
        uint32_t frames;
    };
    static const Case kCases[] = {
        {0, false, false, 8192}, {1, false, false, 8192}, {2, false, false, 6144}, {3, false, false, 4096},
        {4, false, false, 4096}, {0, true, false, 4096},  {2, true, false, 4096},  {0, false, true, 10240},
        {2, false, true, 10240}, {4, false, true, 10240}, {3, true, true, 10240},
    };
    // The size can be asked without a started device. Settings last from row to row, so each row
    // sets all three.
    for (const Case& c : kCases) {
        SndSetQuality(c.quality);
        SndSetKeyValue(SND_KEY_FAST_BUFFERS, c.fast);
        SndSetKeyValue(SND_KEY_OUTPUT_WINMM, c.winmm);
        EXPECT_EQ(c.frames, SndKitGetBufferFrames()) << c.quality << c.fast << c.winmm;
    }
    // SDL's buffer is the next power of two: 10 x 1024 gives 16384.
    SndSetKeyValue(SND_KEY_FAST_BUFFERS, 0);
    SndSetKeyValue(SND_KEY_OUTPUT_WINMM, 1);
    Start(SND_DEVICE_SOUND_KIT, "dummy");
    ASSERT_FALSE(SndIsNullDevice());
    EXPECT_EQ(16384u, OsSoundGetBufferFrames());
}

TEST_F(SndOutput, RemovedOutputTurnsSoundOff) {
    CTestLogCapture log;
    Start(SND_DEVICE_DIRECT_SOUND, "dummy");
    ASSERT_FALSE(SndIsNullDevice());
    EXPECT_STREQ("dummy", SndGetDevice()->GetVendorName());
    EXPECT_STRNE("", SndGetDevice()->GetDeviceName());
    EXPECT_EQ(0u, SndGetDevice()->Get3dChannels());
    EXPECT_EQ(0u, SndGetDevice()->Get2dChannels());
    EXPECT_FALSE(SndHasHardware3d());
    EXPECT_FALSE(SndIsEaxSupported());
    // An update with the output still there changes nothing, so the switch below is due to the
    // removal.
    SndUpdate();
    EXPECT_FALSE(SndIsNullDevice());
    // The removal by itself only marks the loss. The next SndUpdate acts on it: it closes the
    // output and puts the null device in place.
    IOsSoundSetRemoved();
    SndUpdate();
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_EQ(1u, log.CountLines("A serious sound error occurred, turning off sound."));
    EXPECT_FALSE(OsSoundIsOpen());
}

// The device survives one bad listener and gives up on the second: the first is only logged, the
// second sets the lost flag, and the next SndUpdate turns sound off. The good call in between does
// not clear the count.
TEST_F(SndOutput, SecondListenerFaultTurnsSoundOff) {
    CTestLogCapture log;
    Start(SND_DEVICE_DIRECT_SOUND, "dummy");
    ASSERT_FALSE(SndIsNullDevice());
    ISoundDevice* const device = SndGetDevice();
    // The NaN serves once in a position and once, through bad.x, in a direction; both count
    // towards the same two faults.
    const Coord3f bad = {std::nanf(""), 0.0f, 0.0f};
    device->UpdateListener(bad, {0, 1, 0});
    EXPECT_FALSE(device->GetLostFlag());
    EXPECT_EQ(1u, log.CountLines("DirectSound initialization exception caught"));
    device->UpdateListener({0, 0, 0}, {0, 1, 0});
    EXPECT_FALSE(device->GetLostFlag());
    device->UpdateListener({0, 0, 0}, {0, bad.x, 0});
    EXPECT_TRUE(device->GetLostFlag());
    EXPECT_EQ(1u, log.CountLines("Unhandled exception in CommitDeferredSettings()"));
    SndUpdate();
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_EQ(1u, log.CountLines("A serious sound error occurred, turning off sound."));
}

TEST_F(SndOutput, NoOutputLogsTheFailedStartAndRunsOn) {
    for (const uint32_t type : {SND_DEVICE_AUTOMATIC, SND_DEVICE_SOUND_KIT, SND_DEVICE_DIRECT_SOUND}) {
        // A new capture each round, so the count of 1 below belongs to this start alone.
        CTestLogCapture log;
        Start(type, "no-such-driver");
        EXPECT_TRUE(SndIsNullDevice()) << type;
        EXPECT_EQ(1u, log.CountLines("Sound failed to init")) << type;
        EXPECT_FALSE(OsSoundIsOpen());
        // The layer runs on without sound.
        const HSound sound = SndPlay(u"nothing", SND_TYPE_INTERFACE);
        SndUpdate();
        EXPECT_FALSE(SndIsPlaying(sound));
        HandleClose((HHandle)sound);
    }
}

TEST_F(SndOutput, TimedOneShotLoopsUntilTheLayerStopsIt) {
    CTestSoundSource source(TestSoundFormat(44100, 1), 0);
    std::vector<uint8_t> data(4410 * 2, 0x10); // 0.1 s
    source.SetData(data);
    source.Install();
    Start(SND_DEVICE_SOUND_KIT, "dummy");
    ASSERT_FALSE(SndIsNullDevice());
    SndUpdate();
    SoundInfo info;
    info.flags = SND_TYPE_EFFECTS | SND_FLAG_TIMED;
    info.durationMs = 400;
    const HSound sound = SndCreate(u"timed", info);
    ASSERT_EQ(1u, source.Sounds());
    ASSERT_EQ(1u, SndMixerGet()->GetPlayingCount());
    // Past three passes of its data the voice still plays.
    const uint64_t start = SndMixerGet()->GetRenderedFrames();
    // Three passes are 3 * 4410 = 13230 frames. A voice that did not loop would have ended after
    // the first and left the playing count. The test clock stands still meanwhile, so the 400 ms
    // cannot run out during the wait.
    ASSERT_TRUE(TestWaitUntil([&] { return SndMixerGet()->GetRenderedFrames() >= start + 3 * 4410 + 1024; }));
    EXPECT_EQ(1u, SndMixerGet()->GetPlayingCount());
    EXPECT_TRUE(SndIsPlaying(sound));
    // The layer's time, not the data, ends it.
    for (uint32_t ms = 0; ms < 500; ms += 20) {
        // 25 steps of 20 ms reach 500 ms, past the sound's 400 ms with room for the update that
        // retires it.
        TestClock().AdvanceMs(20);
        SndUpdate();
    }
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_EQ(0u, SndMixerGet()->GetPlayingCount());
    HandleClose((HHandle)sound);
}

// 1411200 bytes, 8 seconds in this format, are the most a voice without data may have; one more
// frame of 4 bytes trips the assertion. Unlike the mute device's buffer, this one does not grow.
TEST_F(SndOutput, SoundWithoutDataIsLimitedToTheScratchSize) {
    Start(SND_DEVICE_SOUND_KIT, "dummy");
    ASSERT_FALSE(SndIsNullDevice());
    ISoundDevice* const device = SndGetDevice();
    SndVoice* const largest =
        device->CreateSound(SND_FLAG_STREAMING, TestSoundFormat(44100, 2), 1411200, nullptr);
    ASSERT_TRUE(largest);
    device->ReleaseSound(largest);
    EXPECT_DEATH(device->CreateSound(SND_FLAG_STREAMING, TestSoundFormat(44100, 2), 1411204, nullptr),
                 "arrsize\\(buffer\\) >= bytes");
}

// A 3D voice's distances come from its radius (or the layer's default
// radius) and the layer's factors: the layer starts every device with
// factors 0.3 and 100 and a default radius of 1080.
TEST_F(SndOutput, RadiusAndFactorsSetTheDistanceModel) {
    struct Case {
        uint32_t flags;
        float radius;
        float distance;
        double gain;
    };
    // Between minimum and maximum the gain is minimum / distance: 30 / 60 gives 0.5. Past the
    // maximum it drops to 0 at once instead of fading. The rows without the radius flag use 1080 *
    // 0.3 = 324 as their minimum.
    const Case kCases[] = {
        {SND_FLAG_RADIUS, 100.0f, 30.0f, 1.0},               // at the minimum, 100 x 0.3
        {SND_FLAG_RADIUS, 100.0f, 60.0f, 0.5},               // twice the minimum
        {SND_FLAG_RADIUS, 100.0f, 10000.0f, 30.0 / 10000.0}, // at the maximum, 100 x 100
        {SND_FLAG_RADIUS, 100.0f, 10001.0f, 0.0},            // beyond it
        {0, 0.0f, 324.0f, 1.0},                              // the default radius's minimum
        {0, 0.0f, 648.0f, 0.5},
    };
    for (const uint32_t type : {SND_DEVICE_SOUND_KIT, SND_DEVICE_DIRECT_SOUND}) {
        Start(type, "dummy");
        ASSERT_FALSE(SndIsNullDevice());
        ISoundDevice* const device = SndGetDevice();
        // With constant samples an output frame depends on the gain alone, not on where in the
        // data the mixer stands.
        const std::vector<int16_t> constant(4410, 20000);
        const SndWaveFormat format = TestSoundFormat(44100, 1);
        for (const Case& c : kCases) {
            SoundInfo info;
            info.flags = SND_TYPE_EFFECTS | SND_FLAG_3D | SND_FLAG_LOOPING | c.flags;
            info.radius = c.radius;
            info.position = {0.0f, c.distance, 0.0f};
            SndVoice* const voice = device->CreateSound(info.flags, format, 4410 * 2, constant.data());
            ASSERT_TRUE(voice);
            device->PlaySound(info, format, voice);
            // Straight ahead: both sides at equal power.
            std::vector<int16_t> out(2 * 16);
            // The frames are pulled straight from the mixer while the output is open too. The
            // voice loops, so frames the output takes in the meantime do not end it.
            SndMixerGet()->Render(out.data(), 16);
            // Equal power leaves each side sqrt(0.5) of the level: at gain 1.0 that is 20000 *
            // 0.7071, about 14142.
            EXPECT_NEAR(20000.0 * c.gain * std::sqrt(0.5), out[0], 1.0) << type << " " << c.distance;
            EXPECT_EQ(out[0], out[1]);
            device->ReleaseSound(voice);
        }
        SndShutdown();
    }
}
