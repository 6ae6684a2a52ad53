// Interface sounds as the player hears them: the game's own sounds from the
// data archive the build makes, through the sound layer and its cache, the
// decode thread, the sound kit device and its mixer, to SDL's disk driver,
// whose file holds what the output would play. The screens that click come
// later; UiPlaySound stands in for them here. The maps that play ambient
// loops come later too: the layer plays one here as they will. The game's
// sound scripts play through the interface's call as well: the ambient bed
// and the music chooser, whose sounds must reach the output as the script
// chose them.

#include <gtest/gtest.h>

#include "game/pref/pref.h"
#include "game/ui/tests/uitestkit.h"

#include "engine/sound/mp3/mp3.h"
#include "engine/sound/snd.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndmixer.h"
#include "engine/sound/sndseam.h"

#include "base/os/ossound.h"
#include "base/rtl/file.h"

#include "tests/support/testarchive.h"
#include "tests/support/testclock.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace uitest;

namespace {

constexpr FileId CLICK_FILE_ID = 175328;
constexpr FileId SECOND_CLICK_FILE_ID = 175330;
// A one-shot of 1.5 s: long enough to change a volume while it plays.
constexpr FileId CHIME_FILE_ID = 0x760010;
// An ambient loop of 4 s.
constexpr FileId WIND_FILE_ID = 0x760000;
// A stereo loop of 3 s: the music of a fight.
constexpr FileId DRONE_FILE_ID = 0x760001;
constexpr FileId THUD_FILE_ID = 0x760011;
// The game's scripts: the ambient bed (the wind, then a chime or a thud
// every 3 to 9 s) and the music chooser (the wind, the drone in a fight).
constexpr FileId AMBIENT_SCRIPT_ID = 0x770000;
constexpr FileId MUSIC_SCRIPT_ID = 0x770001;
// The start of a sound that identifies it in the output.
constexpr size_t EXCERPT_FRAMES = 2048;
// How far from the output's first sample a streamed piece may begin.
constexpr size_t MUSIC_REACH_FRAMES = 8192;

// Any window: the devices only need to know there is one.
int s_window;

std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

// The archive file as the layer decodes it: PCM of the channels (mono
// unless asked), interleaved, with the trim applied.
std::vector<int16_t> DecodedSound(HArchive archive, FileId fileId, uint16_t channels = 1) {
    std::string content;
    if (!TestReadArchiveStream(archive, fileId, 0, &content)) {
        ADD_FAILURE() << "the data archive lacks " << fileId;
        return {};
    }
    const uint8_t* data = (const uint8_t*)content.data();
    uint32_t bytes = (uint32_t)content.size();
    SndAmpHeader trim = {};
    EXPECT_TRUE(SndDecodeReadAmpHeader(&data, &bytes, &trim)) << fileId;
    Mp3Startup();
    static Mp3Decoder s_decoder;
    Mp3WaveFormat format = {};
    if (!Mp3Open(&s_decoder, data, bytes, &format) || format.channels != channels ||
        format.samplesPerSec != 44100) {
        ADD_FAILURE() << fileId << " is no sound of " << channels << " channels at 44,100 Hz";
        return {};
    }
    std::vector<int16_t> pcm;
    std::vector<uint8_t> frame(MP3_FRAME_PCM_MAX_BYTES);
    for (;;) {
        uint8_t* at = frame.data();
        uint32_t room = (uint32_t)frame.size();
        if (Mp3DecodeFrame(&s_decoder, &at, &room) != 1)
            break;
        const size_t old = pcm.size();
        pcm.resize(old + (frame.size() - room) / 2);
        memcpy(pcm.data() + old, frame.data(), frame.size() - room);
    }
    EXPECT_GT(pcm.size(), (size_t)trim.leading + trim.trailing) << fileId;
    pcm.erase(pcm.end() - trim.trailing, pcm.end());
    pcm.erase(pcm.begin(), pcm.begin() + trim.leading);
    return pcm;
}

// One channel of interleaved PCM, its first frames at most.
std::vector<int16_t> ChannelOf(const std::vector<int16_t>& pcm, uint16_t channels, uint16_t channel,
                               size_t frames) {
    std::vector<int16_t> side;
    for (size_t i = channel; i < pcm.size() && side.size() < frames; i += channels)
        side.push_back(pcm[i]);
    return side;
}

// A mono sound as the mixer plays it at a pitch: its step in 32.32 fixed
// point and linear interpolation between samples; the first frames only.
std::vector<int16_t> Pitched(const std::vector<int16_t>& sound, float pitch, size_t frames) {
    const uint32_t rate = (uint32_t)(44100.0f * pitch);
    const uint64_t step = ((uint64_t)rate << 32) / 44100;
    std::vector<int16_t> out;
    for (uint64_t position = 0; out.size() < frames && (position >> 32) + 1 < sound.size();
         position += step) {
        const size_t index = (size_t)(position >> 32);
        const float fraction = (float)(uint32_t)position * (1.0f / 4294967296.0f);
        const float a = sound[index];
        out.push_back((int16_t)(a + (sound[index + 1] - a) * fraction));
    }
    return out;
}

struct Match {
    size_t at = 0;      // the output frame where the sound begins
    double shape = 0.0; // normalised cross-correlation, 1 for the same shape
    double level = 0.0; // the output's level against the sound's
};

// Where in one side of the output the sound fits best: the lags around the
// first sound the output holds (before it, the output is silent), as far
// as reach from it (the sound's length unless given).
Match FindSound(const std::vector<int16_t>& side, const std::vector<int16_t>& sound, size_t reach = 0) {
    Match best;
    size_t first = 0;
    while (first < side.size() && !side[first])
        ++first;
    if (first == side.size() || sound.empty())
        return best;
    double soundEnergy = 0.0;
    for (const int16_t v : sound)
        soundEnergy += (double)v * v;
    if (!reach)
        reach = sound.size();
    const size_t from = first > reach ? first - reach : 0;
    for (size_t lag = from; lag <= first + reach && lag < side.size(); ++lag) {
        double dot = 0.0, energy = 0.0;
        for (size_t i = 0; i < sound.size() && lag + i < side.size(); ++i) {
            dot += (double)side[lag + i] * sound[i];
            energy += (double)side[lag + i] * side[lag + i];
        }
        const double shape = energy > 0.0 ? dot / std::sqrt(energy * soundEnergy) : 0.0;
        if (shape > best.shape)
            best = {lag, shape, std::sqrt(energy / soundEnergy)};
    }
    return best;
}

class UiSoundTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PrefInitialize();
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "sounds");
        ASSERT_TRUE(m_archive);
        CreateRoot();
        SndSetWindow(&s_window);
    }
    void TearDown() override {
        ISndResetForTest();
        if (m_clock)
            TestClock().Remove();
        if (m_archive)
            FileCloseArchive(m_archive);
        PrefShutdown();
        UiTest::TearDown();
    }

    // Starts the sound kit device on the disk driver, writing to a new file,
    // with the volumes of the preferences; the frames the mixer had made.
    uint64_t StartOutput(const std::string& name) {
        m_output = TestTempPath(name + ".raw");
        std::remove(m_output.c_str());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_output.c_str(), 1);
        SndSetDeviceType(SND_DEVICE_SOUND_KIT);
        const uint64_t rendered = SndMixerGet()->GetRenderedFrames();
        SndInitialize(1);
        EXPECT_FALSE(SndIsNullDevice());
        UiSetSoundVolumes();
        return rendered;
    }

    // Frames run until no sound waits for its data or plays, and then a few
    // buffers more of the output, so that the file holds the whole sound.
    void PlayOut() {
        EXPECT_TRUE(TestWaitUntil([this] {
            // The finished decodes are collected at the layer's pace: on the
            // test's clock, time passes once the output is done.
            if (m_clock && !SndMixerGet()->GetPlayingCount())
                TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
            SndUpdate();
            return !SndCacheGetPending() && !SndDecodeGetCount() && !SndMixerGet()->GetPlayingCount();
        }));
        const uint64_t until = SndMixerGet()->GetRenderedFrames() + 3 * OsSoundGetBufferFrames();
        EXPECT_TRUE(TestWaitUntil([&] { return SndMixerGet()->GetRenderedFrames() >= until; }));
    }

    // The output's file after the layer stopped, one side at a time.
    void StopOutput(std::vector<int16_t>* left, std::vector<int16_t>* right) {
        SndShutdown();
        const std::string bytes = TestReadFile(m_output);
        const size_t frames = bytes.size() / OS_SOUND_FRAME_BYTES;
        std::vector<int16_t> both(2 * frames);
        memcpy(both.data(), bytes.data(), both.size() * 2);
        left->resize(frames);
        right->resize(frames);
        for (size_t i = 0; i < frames; ++i) {
            (*left)[i] = both[2 * i];
            (*right)[i] = both[2 * i + 1];
        }
    }

    // The layer's time moves only as the test moves it, so that a script's
    // waits pass without waiting.
    void InstallClock() {
        TestClock().Reset(5000, 0);
        TestClock().Install();
        m_clock = true;
    }

    // Frames run until the mixer plays a voice.
    static bool WaitForVoice() {
        return TestWaitUntil([] {
            SndUpdate();
            return SndMixerGet()->GetPlayingCount() > 0;
        });
    }

    HArchive m_archive = nullptr;
    std::string m_output;
    bool m_clock = false;
};

// Each click reaches the output whole, in the middle at equal power, and the
// two clicks are not the same sound.
TEST_F(UiSoundTest, ClicksReachTheOutput) {
    const std::vector<int16_t> clicks[2] = {DecodedSound(m_archive, CLICK_FILE_ID),
                                            DecodedSound(m_archive, SECOND_CLICK_FILE_ID)};
    const FileId ids[2] = {CLICK_FILE_ID, SECOND_CLICK_FILE_ID};
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(ids[c]);
        ASSERT_FALSE(clicks[c].empty());
        // Short: a click is over before the next frame of a slow screen.
        EXPECT_LT(clicks[c].size(), 44100u / 10);
        StartOutput("click" + std::to_string(c));
        UiPlaySound(IdPath(ids[c]).c_str(), 0);
        PlayOut();
        std::vector<int16_t> left, right;
        StopOutput(&left, &right);
        EXPECT_EQ(left, right);
        const Match own = FindSound(left, clicks[c]);
        EXPECT_GT(own.shape, 0.999);
        // At the preferences' volumes (the interface's is 80 at first).
        const double volume =
            PrefGetValue(PREF_VALUE_VOL_UI) / 100.0 * PrefGetValue(PREF_VALUE_VOL_MASTER) / 100.0;
        EXPECT_NEAR(std::sqrt(0.5) * volume, own.level, 0.01);
        const Match other = FindSound(left, clicks[1 - c]);
        EXPECT_LT(other.shape, 0.5);
    }
}

// A volume of 0 is silence: set before a click, nothing of it reaches the
// output; set while a sound plays, the output falls silent at once.
TEST_F(UiSoundTest, InterfaceVolumeZeroIsSilence) {
    PrefSetValue(PREF_VALUE_VOL_UI, 0);
    StartOutput("muted");
    UiPlaySound(IdPath(CLICK_FILE_ID).c_str(), 0);
    PlayOut();
    std::vector<int16_t> left, right;
    StopOutput(&left, &right);
    EXPECT_GT(left.size(), 2u * OsSoundGetBufferFrames());
    EXPECT_EQ(std::vector<int16_t>(left.size()), left);
    EXPECT_EQ(std::vector<int16_t>(right.size()), right);

    // The other types, and the interface type of the other preferences,
    // stay as they are.
    PrefSetValue(PREF_VALUE_VOL_UI, 100);
    const std::vector<int16_t> chime = DecodedSound(m_archive, CHIME_FILE_ID);
    ASSERT_GT(chime.size(), 44100u);
    const uint64_t start = StartOutput("turned down");
    UiPlaySound(IdPath(CHIME_FILE_ID).c_str(), 0);
    ASSERT_TRUE(TestWaitUntil([] {
        SndUpdate();
        return SndMixerGet()->GetPlayingCount() > 0;
    }));
    // A quarter of the chime plays; then the player turns the interface down.
    const uint64_t heard = SndMixerGet()->GetRenderedFrames() + chime.size() / 4;
    ASSERT_TRUE(TestWaitUntil([&] { return SndMixerGet()->GetRenderedFrames() >= heard; }));
    PrefSetValue(PREF_VALUE_VOL_UI, 0);
    // The output may hold a buffer mixed before the change: from the one
    // after it, nothing of the chime is heard.
    const uint64_t silentFrom = SndMixerGet()->GetRenderedFrames() + OsSoundGetBufferFrames() - start;
    PlayOut();
    StopOutput(&left, &right);
    ASSERT_GT(left.size(), silentFrom);
    const Match before =
        FindSound(left, std::vector<int16_t>(chime.begin(), chime.begin() + chime.size() / 8));
    EXPECT_GT(before.shape, 0.999);
    EXPECT_NEAR(std::sqrt(0.5), before.level, 0.01);
    EXPECT_LT(before.at, silentFrom - chime.size() / 4);
    for (size_t i = silentFrom; i < left.size(); ++i) {
        ASSERT_EQ(0, left[i]) << i;
        ASSERT_EQ(0, right[i]) << i;
    }
}

// An ambient loop plays round and round, each pass the whole period of the
// sound and nothing of the codec's delay or padding, so that the wrap is
// as smooth as any other moment of it.
TEST_F(UiSoundTest, AmbientLoopWrapsWithoutASeam) {
    const std::vector<int16_t> wind = DecodedSound(m_archive, WIND_FILE_ID);
    ASSERT_EQ(4u * 44100, wind.size());
    // The output pulls as fast as it can: passes of 4 s need no 4 s.
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    StartOutput("wind");
    const HSound loop = SndPlay(IdPath(WIND_FILE_ID).c_str(), SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
    ASSERT_TRUE(TestWaitUntil([] {
        SndUpdate();
        return SndMixerGet()->GetPlayingCount() > 0;
    }));
    const uint64_t until = SndMixerGet()->GetRenderedFrames() + 2 * wind.size() + 4096;
    ASSERT_TRUE(TestWaitUntil([&] { return SndMixerGet()->GetRenderedFrames() >= until; }));
    SndStop(loop, 0);
    HandleClose((HHandle)loop);
    std::vector<int16_t> left, right;
    StopOutput(&left, &right);
    unsetenv("SDL_DISKAUDIODELAY");

    const size_t edge = 2048;
    const Match first = FindSound(left, std::vector<int16_t>(wind.begin(), wind.begin() + edge));
    EXPECT_GT(first.shape, 0.999);
    const double volume = PrefGetValue(PREF_VALUE_VOL_BACKGROUND) / 100.0;
    EXPECT_NEAR(std::sqrt(0.5) * volume, first.level, 0.01);
    // Across the first wrap: the end of the period, then its start again.
    std::vector<int16_t> wrap(wind.end() - edge, wind.end());
    wrap.insert(wrap.end(), wind.begin(), wind.begin() + edge);
    const size_t wrapAt = first.at + wind.size() - edge;
    ASSERT_LT(wrapAt + wrap.size(), left.size());
    const std::vector<int16_t> heard(left.begin() + (ptrdiff_t)wrapAt,
                                     left.begin() + (ptrdiff_t)(wrapAt + wrap.size()));
    const Match across = FindSound(heard, wrap);
    EXPECT_EQ(0u, across.at);
    EXPECT_GT(across.shape, 0.999);
    EXPECT_NEAR(first.level, across.level, 0.005);
}

// The ambient bed as the interface plays it: the script's wind first, whole
// and once (a sound without a handle never loops), in the middle at the
// script's volume; then, when the script's random wait has passed, a chime
// or a thud at the pitch and pan the script drew.
TEST_F(UiSoundTest, TheScriptedAmbientBedReachesTheOutput) {
    const std::vector<int16_t> wind = DecodedSound(m_archive, WIND_FILE_ID);
    const std::vector<int16_t> shots[2] = {DecodedSound(m_archive, CHIME_FILE_ID),
                                           DecodedSound(m_archive, THUD_FILE_ID)};
    ASSERT_GT(wind.size(), EXCERPT_FRAMES);
    InstallClock();
    StartOutput("bed");
    UiPlaySound(IdPath(AMBIENT_SCRIPT_ID).c_str(), 0);
    ASSERT_TRUE(WaitForVoice());
    ASSERT_TRUE(TestWaitUntil([] {
        SndUpdate();
        return SndMixerGet()->GetPlayingCount() == 0;
    }));
    // The script waits 3 to 9 s of the layer's time, then asks for a shot.
    for (int step = 0; step < 100 && !SndCacheGetPending() && !SndMixerGet()->GetPlayingCount(); ++step) {
        TestClock().AdvanceMs(100);
        SndUpdate();
    }
    ASSERT_TRUE(WaitForVoice());
    PlayOut();
    std::vector<int16_t> left, right;
    StopOutput(&left, &right);

    // The output writes silence of its own before the mixer's first frame,
    // the more the busier the machine: places are found in the file, never
    // counted from the mixer's frames.
    const Match bed = FindSound(left, std::vector<int16_t>(wind.begin(), wind.begin() + EXCERPT_FRAMES));
    EXPECT_GT(bed.shape, 0.999);
    const double volume =
        0.6 * PrefGetValue(PREF_VALUE_VOL_EFFECT) / 100.0 * PrefGetValue(PREF_VALUE_VOL_MASTER) / 100.0;
    EXPECT_NEAR(std::sqrt(0.5) * volume, bed.level, 0.01);
    const size_t windEnd = bed.at + wind.size();
    ASSERT_LT(windEnd, left.size());
    EXPECT_TRUE(std::equal(left.begin(), left.begin() + (ptrdiff_t)windEnd, right.begin()));

    // Which shot at which pitch (the script draws 80 to 125 hundredths):
    // the first sound after the wind, which played once.
    const std::vector<int16_t> after[2] = {
        std::vector<int16_t>(left.begin() + (ptrdiff_t)windEnd, left.end()),
        std::vector<int16_t>(right.begin() + (ptrdiff_t)windEnd, right.end())};
    Match best;
    int bestShot = -1;
    int bestPitch = 0;
    for (int shot = 0; shot < 2; ++shot) {
        for (int pitch = 80; pitch <= 125; ++pitch) {
            const Match match =
                FindSound(after[0], Pitched(shots[shot], (float)pitch / 100.0f, EXCERPT_FRAMES), 64);
            if (match.shape > best.shape) {
                best = match;
                bestShot = shot;
                bestPitch = pitch;
            }
        }
    }
    SCOPED_TRACE("shot " + std::to_string(bestShot) + " at pitch " + std::to_string(bestPitch));
    EXPECT_GT(best.shape, 0.999);
    ASSERT_GE(bestShot, 0);
    const Match other =
        FindSound(after[1], Pitched(shots[bestShot], (float)bestPitch / 100.0f, EXCERPT_FRAMES), 64);
    EXPECT_GT(other.shape, 0.999) << "both sides hold the shot";
    // Panned at equal power by -60 to 60 hundredths: the sides' levels part
    // at most as far as that pan parts them.
    float edgeLeft = 0.0f, edgeRight = 0.0f;
    SndMixerPanGains(0.6f, false, &edgeLeft, &edgeRight);
    const double ratio = best.level / other.level;
    EXPECT_GE(ratio, edgeLeft / edgeRight - 0.01);
    EXPECT_LE(ratio, edgeRight / edgeLeft + 0.01);
}

// The music chooser as the interface plays it: the wind while the music
// mode is 0, the drone while it is 2 (a fight), and only that piece.
TEST_F(UiSoundTest, TheMusicChooserPlaysThePieceOfTheMusicMode) {
    struct Case {
        int32_t mode;
        FileId piece;
        uint16_t channels;
        FileId other;
        uint16_t otherChannels;
    };
    static const Case kCases[] = {
        {0, WIND_FILE_ID, 1, DRONE_FILE_ID, 2},
        {2, DRONE_FILE_ID, 2, WIND_FILE_ID, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("music mode " + std::to_string(c.mode));
        const std::vector<int16_t> piece =
            ChannelOf(DecodedSound(m_archive, c.piece, c.channels), c.channels, 0, EXCERPT_FRAMES);
        const std::vector<int16_t> other =
            ChannelOf(DecodedSound(m_archive, c.other, c.otherChannels), c.otherChannels, 0, EXCERPT_FRAMES);
        ASSERT_EQ(EXCERPT_FRAMES, piece.size());
        StartOutput("music" + std::to_string(c.mode));
        SndSetKeyValue(SND_KEY_MUSIC_MODE, c.mode);
        UiPlaySound(IdPath(MUSIC_SCRIPT_ID).c_str(), 0);
        ASSERT_TRUE(WaitForVoice());
        const uint64_t until =
            SndMixerGet()->GetRenderedFrames() + EXCERPT_FRAMES + 3 * OsSoundGetBufferFrames();
        ASSERT_TRUE(TestWaitUntil([&] {
            SndUpdate();
            return SndMixerGet()->GetRenderedFrames() >= until;
        }));
        std::vector<int16_t> left, right;
        StopOutput(&left, &right);
        // A streamed piece keeps the codec's delay before its first sound.
        const Match heard = FindSound(left, piece, MUSIC_REACH_FRAMES);
        EXPECT_GT(heard.shape, 0.999);
        EXPECT_GT(heard.level, 0.1);
        const Match wrong = FindSound(left, other, MUSIC_REACH_FRAMES);
        // The pieces' starts are both smooth rises: the other fits them
        // loosely, but nothing like the piece that plays.
        EXPECT_LT(wrong.shape, 0.9);
    }
}

} // namespace
