// The devices without output: the mute device's simulated voices and its
// one scratch buffer, the null device that answers nothing, and the layer
// on both.

#include "engine/sound/snddevice.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndseam.h"

#include "tests/support/testclock.h"
#include "tests/support/testsound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// At 20 ms a step, 50 updates make one second. The frame counts and positions expected below are
// worked out from that, so they have to change with it.
constexpr uint32_t FRAME_MS = 20;
// One second of 44.1 kHz 16-bit stereo.
constexpr uint32_t SECOND_BYTES = 176400;

// Runs the layer on the mute device with the test clock, so how far a voice has got depends on the
// number of updates and not on the speed of the machine. The source's Sounds() count goes from 1
// to 0 when the layer drops a sound.
class SndMute : public testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(50000, 0);
        TestClock().Install();
        m_source.Install();
        SndSetDeviceType(SND_DEVICE_MUTE);
        SndInitialize(1);
        // The first update counts from itself.
        SndUpdate();
    }
    // The layer is reset while the test clock is still installed. ScratchBufferGrowsForALargeLock
    // has already shut the layer down by then, so the reset must also work after SndShutdown.
    void TearDown() override {
        ISndResetForTest();
        TestClock().Remove();
    }

    // The clock moves before each update, so update n sees n * 20 ms since the one in SetUp:
    // Frames(49) ends at 980 ms.
    void Frames(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            TestClock().AdvanceMs(FRAME_MS);
            SndUpdate();
        }
    }

    // The byte count is one second only in this format. With one channel it would last two, and
    // the frame counts below would no longer reach its end.
    CTestSoundSource m_source{TestSoundFormat(44100, 2), SECOND_BYTES};
};

} // namespace

TEST_F(SndMute, OneSecondOneShotRetiresAfterASecondOfUpdates) {
    ASSERT_FALSE(SndIsNullDevice());
    const HSound sound = SndPlay(u"one second", SND_TYPE_EFFECTS);
    ASSERT_EQ(1u, m_source.Sounds());
    Frames(49);
    EXPECT_TRUE(SndIsPlaying(sound)) << "980 ms";
    // The voice ends with the update at 1000 ms; the next one retires it.
    Frames(2);
    EXPECT_FALSE(SndIsPlaying(sound)) << "1020 ms";
    EXPECT_EQ(0u, m_source.Sounds());
    // The sound has left the source, but the handle is still the caller's. That is why
    // SndIsPlaying could be asked after the end, and why the close is due here.
    HandleClose((HHandle)sound);
}

// The voices follow the layer's time, not the listener's evaluations: with
// the listener set every frame, it is evaluated only every 100 ms.
TEST_F(SndMute, VoicesAdvanceWithTimeBetweenListenerEvaluations) {
    const HSound sound = SndPlay(u"one second", SND_TYPE_EFFECTS);
    // 51 frames reach 1020 ms: the voice ends in the 50th update and is retired in the 51st, which
    // leaves no slack for a voice that advances late.
    for (uint32_t frame = 0; frame < 51; ++frame) {
        SndSetListener({0, 0, 0}, {0, 1, 0});
        Frames(1);
    }
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleClose((HHandle)sound);
}

// The voices are made on the device itself, without a sound of the layer. The updates in Frames
// still move them, because the mute device is the one running.
TEST_F(SndMute, LoopingVoiceWrapsAndEndLoopStopsIt) {
    ISoundDevice* const device = MuteDeviceGet();
    const SndWaveFormat format = TestSoundFormat(44100, 2);
    SndVoice* const loop = device->CreateSound(SND_FLAG_LOOPING, format, SECOND_BYTES, nullptr);
    SndVoice* const timed = device->CreateSound(SND_FLAG_TIMED, format, SECOND_BYTES, nullptr);
    SoundInfo info;
    device->PlaySound(info, format, loop);
    device->PlaySound(info, format, timed);
    Frames(60); // 1.2 s
    uint32_t position = 0;
    EXPECT_TRUE(device->IsPlaying(loop));
    EXPECT_TRUE(device->GetPlayPosition(loop, &position));
    // After 1.2 s the voice has played 211680 bytes; less one pass of 176400 that leaves 35280, a
    // fifth of the data.
    EXPECT_EQ(SECOND_BYTES / 5, position);
    // Timed voices loop too: their sound counts its own time.
    EXPECT_TRUE(device->IsPlaying(timed));

    // EndLoop lets the current pass play out instead of cutting it: the pass under way at 1.2 s
    // ends at 2.0 s, and 45 more updates reach 2.1 s.
    device->EndLoop(loop);
    Frames(45); // 2.1 s: past the end of the current pass
    EXPECT_FALSE(device->IsPlaying(loop));
    EXPECT_TRUE(device->GetPlayPosition(loop, &position));
    // A voice that ran out still answers, with its last byte, 176399. Neither 0 nor the size comes
    // back, so the position still lies inside the data.
    EXPECT_EQ(SECOND_BYTES - 1, position);
    device->ReleaseSound(loop);
    device->ReleaseSound(timed);
}

// DuplicateSound returns the same pointer and counts one more holder, so each duplicate needs its
// own release. After the first release the voice must still be able to play.
TEST_F(SndMute, DuplicateSharesTheVoiceUntilTheLastRelease) {
    ISoundDevice* const device = MuteDeviceGet();
    const SndWaveFormat format = TestSoundFormat(22050, 1);
    SndVoice* const voice = device->CreateSound(0, format, 1000, nullptr);
    EXPECT_EQ(voice, device->DuplicateSound(voice));
    device->ReleaseSound(voice);
    SoundInfo info;
    device->PlaySound(info, format, voice);
    EXPECT_TRUE(device->IsPlaying(voice));
    device->ReleaseSound(voice);
}

TEST_F(SndMute, ScratchBufferGrowsForALargeLock) {
    ISoundDevice* const device = MuteDeviceGet();
    EXPECT_EQ(4410000u, MuteDeviceGetScratchBytes());
    SndVoice* const voice =
        device->CreateSound(SND_FLAG_STREAMING, TestSoundFormat(44100, 2), 5000000, nullptr);
    void* data1 = nullptr;
    void* data2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    ASSERT_TRUE(device->LockSound(voice, 0, 5000000, &data1, &bytes1, &data2, &bytes2));
    // The grown size is the lock's 5000000 bytes plus 4096, not the next multiple of 4096, which
    // would be 5001216.
    EXPECT_EQ(5004096u, MuteDeviceGetScratchBytes());
    EXPECT_EQ(5000000u, bytes1);
    EXPECT_EQ(nullptr, data2);
    EXPECT_EQ(0u, bytes2);
    // Filling the full range touches memory the buffer did not have before it grew.
    memset(data1, 0x5A, bytes1);
    device->UnlockSound(voice, data1, bytes1, data2, bytes2);
    device->ReleaseSound(voice);
    SndShutdown();
    EXPECT_EQ(0u, MuteDeviceGetScratchBytes());
}

// The worker and the decode thread lock voices at once: each holds the one
// buffer alone until its unlock.
TEST_F(SndMute, TwoThreadsLockInTurn) {
    ISoundDevice* const device = MuteDeviceGet();
    SndVoice* const voice = device->CreateSound(SND_FLAG_STREAMING, TestSoundFormat(44100, 2), 4096, nullptr);
    std::atomic<uint32_t> clashes{0};
    // Each thread fills the buffer with its own mark and reads it back before the unlock. Both
    // write to the same memory, so a lock granted too early would show as bytes with the other
    // thread's mark.
    auto locker = [&](uint8_t mark) {
        for (int round = 0; round < 2000; ++round) {
            void* data1 = nullptr;
            void* data2 = nullptr;
            uint32_t bytes1 = 0;
            uint32_t bytes2 = 0;
            device->LockSound(voice, 0, 256, &data1, &bytes1, &data2, &bytes2);
            uint8_t* const bytes = static_cast<uint8_t*>(data1);
            memset(bytes, mark, 256);
            for (uint32_t i = 0; i < 256; ++i)
                clashes += bytes[i] != mark;
            device->UnlockSound(voice, data1, bytes1, data2, bytes2);
        }
    };
    std::thread first(locker, 1);
    std::thread second(locker, 2);
    first.join();
    second.join();
    EXPECT_EQ(0u, clashes.load());
    device->ReleaseSound(voice);
}

// A thread must unlock before it locks again, even for another range: bytes 16 to 31 do not
// overlap the held 0 to 15 and still hit the assertion, because one buffer serves both.
TEST_F(SndMute, SecondLockOnOneThreadIsAnAssertion) {
    ISoundDevice* const device = MuteDeviceGet();
    SndVoice* const voice = device->CreateSound(SND_FLAG_STREAMING, TestSoundFormat(44100, 2), 4096, nullptr);
    void* data1 = nullptr;
    void* data2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    ASSERT_TRUE(device->LockSound(voice, 0, 16, &data1, &bytes1, &data2, &bytes2));
    // EXPECT_DEATH makes the call in a child process, so the assertion ends only the child. The
    // parent still holds the first lock and can return it below.
    EXPECT_DEATH(device->LockSound(voice, 16, 16, &data1, &bytes1, &data2, &bytes2), "!s_bufferLocked");
    device->UnlockSound(voice, data1, bytes1, data2, bytes2);
    EXPECT_DEATH(device->UnlockSound(voice, data1, bytes1, data2, bytes2), "s_bufferLocked");
    device->ReleaseSound(voice);
}

TEST(SndNull, AnswersNothingAndCannotStart) {
    ISoundDevice* const device = NullDeviceGet();
    EXPECT_FALSE(device->Initialize());
    EXPECT_EQ(nullptr, device->CreateSound(0, TestSoundFormat(44100, 2), 100, nullptr));
    EXPECT_STREQ("Unknown Device", device->GetDeviceName());
    EXPECT_STREQ("Unknown Vendor", device->GetVendorName());
    EXPECT_STREQ("Unknown Device", MuteDeviceGet()->GetDeviceName());
    EXPECT_STREQ("Unknown Vendor", MuteDeviceGet()->GetVendorName());
    EXPECT_EQ(0u, device->Get2dChannels());
    EXPECT_EQ(0u, device->Get3dChannels());
    EXPECT_EQ(0u, device->GetEaxLevel());
    EXPECT_FALSE(device->GetLostFlag());
    // The outputs start with values other than null and 0, so the checks prove that the refused
    // calls write them and do not just leave them alone. The position's 7 below serves the same
    // end.
    void* data1 = &data1;
    void* data2 = &data2;
    uint32_t bytes1 = 1;
    uint32_t bytes2 = 1;
    EXPECT_FALSE(device->LockSound(nullptr, 0, 100, &data1, &bytes1, &data2, &bytes2));
    EXPECT_EQ(nullptr, data1);
    EXPECT_EQ(0u, bytes1);
    uint32_t position = 7;
    EXPECT_FALSE(device->GetPlayPosition(nullptr, &position));
    EXPECT_EQ(0u, position);
}
