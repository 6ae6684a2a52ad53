// The program's three sound threads at once, each real: the worker plays,
// moves, re-volumes and stops sounds through the layer and its cache, the
// decode thread decodes them into the mixer's voices and keeps streams
// filled, and SDL's output thread pulls the mix as fast as it can (the disk
// driver without its delay, writing nowhere). Bounded by rounds, about a
// second; the sanitizer builds are where it earns its keep.

#include "engine/sound/snd.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndmixer.h"
#include "engine/sound/sndseam.h"

#include "base/os/exe/exeapi.h"

#include "tests/support/testclock.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

int s_window;

std::string Corpus(const std::string& name) {
    const std::string bytes = TestReadFile(std::string(KS_MP3_CORPUS) + "/" + name);
    if (bytes.empty())
        ADD_FAILURE() << "the corpus lacks " << name;
    return bytes;
}

TEST(SndStress, WorkerDecodeThreadAndOutputTogether) {
    TestClock().Reset(50000, 0);
    TestClock().Install();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    SndSetWindow(&s_window);
    SndSetDeviceType(SND_DEVICE_SOUND_KIT);
    SndInitialize(1);
    ASSERT_FALSE(SndIsNullDevice());

    const std::string cbr320 = Corpus("cbr320.mp3");
    const std::string doubled = cbr320 + cbr320;
    ASSERT_FALSE(SndDecodeShouldStream(cbr320.data(), (uint32_t)cbr320.size(), 0));
    ASSERT_TRUE(SndDecodeShouldStream(doubled.data(), (uint32_t)doubled.size(), 0));
    // Short sounds decoded whole, and one large enough to stream.
    const std::u16string files[] = {
        TestMakeFile("short.mp3", Corpus("mpeg25_8mono.mp3")),
        TestMakeFile("mono.mp3", Corpus("mono64.mp3")),
        TestMakeFile("joint.mp3", Corpus("joint128.mp3")),
        TestMakeFile("stream.mp3", doubled),
    };
    const uint64_t renderedBefore = SndMixerGet()->GetRenderedFrames();

    std::vector<HSound> sounds;
    for (uint32_t round = 0; round < 600; ++round) {
        const std::u16string& file = files[round % 4];
        switch (round % 6) {
        case 0:
            sounds.push_back(SndPlay(file.c_str(), SND_TYPE_EFFECTS | SND_FLAG_LOOPING));
            break;
        case 1:
            sounds.push_back(SndPlay3d(file.c_str(), SND_TYPE_BACKGROUND | SND_FLAG_MOVABLE,
                                       {(float)(round % 50) * 20.0f, 100.0f, 0.0f}, 0.0f));
            break;
        case 2:
            (void)SndPlay(file.c_str(), SND_TYPE_INTERFACE | SND_FLAG_NO_HANDLE);
            break;
        case 3:
            SndSetVolume(SND_TYPE_EFFECTS, (float)(round % 11) / 10.0f);
            SndSetListener({(float)(round % 7) * 30.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
            break;
        case 4:
            if (!sounds.empty()) {
                SndStop(sounds.front(), round % 12 == 4 ? 0 : 100);
                HandleClose((HHandle)sounds.front());
                sounds.erase(sounds.begin());
            }
            break;
        default:
            for (HSound sound : sounds)
                (void)SndSetPosition(sound, {(float)round, 50.0f, 0.0f});
            if (round % 120 == 5)
                SndStopAll(50);
            break;
        }
        TestClock().AdvanceMs(20);
        SndUpdate();
        ExeYield(0);
    }
    for (HSound sound : sounds) {
        SndStop(sound, 0);
        HandleClose((HHandle)sound);
    }
    SndStopAll(0);
    // Once the worker stops asking, every decode ends, every fade runs out
    // and the mixer plays nothing. The decodes still running finish on the
    // decode thread, which a machine of two cores running other tests beside
    // this one under the sanitizers starves for tens of seconds.
    EXPECT_TRUE(TestWaitUntil(
        [] {
            TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
            SndUpdate();
            return !SndDecodeGetCount() && !SndCacheGetPending() && !SndMixerGet()->GetPlayingCount();
        },
        120));
    EXPECT_EQ(0u, SndDecodeGetCount());
    EXPECT_EQ(0u, SndCacheGetPending());
    EXPECT_EQ(0u, SndMixerGet()->GetPlayingCount());
    EXPECT_EQ(0u, SndGetStat(SND_STAT_PLAYING));
    EXPECT_EQ(0u, SndGetStat(SND_STAT_STREAMS));
    // The output pulled the mix all along.
    EXPECT_GT(SndMixerGet()->GetRenderedFrames(), renderedBefore + 44100);
    EXPECT_GT(SndCacheGetEntries(), 0u);
    SndShutdown();
    EXPECT_EQ(0u, SndCacheGetEntries());
    ISndResetForTest();
    TestClock().Remove();
    unsetenv("SDL_DISKAUDIODELAY");
}

} // namespace
