// The sound layer's state over an injected clock: its lifecycle on each
// device type, the loss of a device, re-initialisation, quality presets and
// voice budgets, the listener's thresholds, type fades, the program's
// activity and the category scale.

#include "engine/sound/snd.h"

#include "engine/sound/sndcategory.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndseam.h"

#include "base/rtl/core/handle.h"

#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

constexpr uint32_t FRAME_MS = 20;

class SndLayer : public testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(80000, 0);
        TestClock().Install();
    }
    void TearDown() override {
        m_kit.reset();
        TestClock().Remove();
    }

    CTestSoundDevice& Device() { return m_kit->m_device; }

    // Started, with the first update (which counts from itself) done.
    void Start() {
        m_kit->Start();
        SndUpdate();
        Device().TakeCalls();
    }

    void Frame(uint32_t ms = FRAME_MS) {
        TestClock().AdvanceMs(ms);
        SndUpdate();
    }

    std::unique_ptr<CTestSoundKit> m_kit = std::make_unique<CTestSoundKit>();
};

Coord3f Turned(float degrees) {
    const float radians = degrees * 3.14159265f / 180.0f;
    return {std::sin(radians), std::cos(radians), 0.0f};
}

} // namespace

TEST_F(SndLayer, InitializeStartsTheDeviceInOrder) {
    CTestLogCapture log;
    m_kit->Start();
    EXPECT_FALSE(SndIsNullDevice());
    EXPECT_EQ(
        (Calls{"SetStereoOptimize(off)", "Initialize()", "Set3dSettings(1, 0.3, 100, 1080)",
               "GetDeviceName()", "GetVendorName()", "Get2dChannels()", "Get3dChannels()", "GetEaxLevel()"}),
        Device().TakeCalls());
    EXPECT_EQ(0u, log.CountLines("Sound failed"));
    EXPECT_EQ(0, SndGetKeyValue(SND_KEY_DEVICE));
}

TEST_F(SndLayer, DeviceTypesChooseTheirDevice) {
    CTestLogCapture log;
    // Without a window the output types cannot start: the failure is
    // logged and sound stays off.
    ISndSetOutputDevice(nullptr);
    for (const uint32_t type : {SND_DEVICE_AUTOMATIC, SND_DEVICE_SOUND_KIT, SND_DEVICE_DIRECT_SOUND}) {
        SndSetDeviceType(type);
        SndInitialize(0);
        EXPECT_TRUE(SndIsNullDevice()) << type;
    }
    EXPECT_EQ(3u, log.CountLines("Sound failed to init"));

    SndSetDeviceType(SND_DEVICE_MUTE);
    SndInitialize(0);
    EXPECT_FALSE(SndIsNullDevice());
    const HSound plays = SndPlay(u"mute", SND_TYPE_EFFECTS);
    EXPECT_TRUE(SndIsPlaying(plays));
    SndShutdown();
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_FALSE(SndIsPlaying(plays));
    HandleClose((HHandle)plays);

    // The null device by choice: no start, no failure, handles that never
    // play, and no request for data.
    SndSetDeviceType(SND_DEVICE_NULL);
    SndInitialize(0);
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_EQ(3u, log.CountLines("Sound failed to init"));
    const HSound never = SndPlay(u"never", SND_TYPE_EFFECTS);
    ASSERT_TRUE(never);
    EXPECT_FALSE(SndIsPlaying(never));
    EXPECT_EQ(1u, m_kit->m_source.Requests().size());
    HandleClose((HHandle)never);
}

TEST_F(SndLayer, FailedStartShutsDownToTheNullDevice) {
    CTestLogCapture log;
    Device().m_initializeResult = false;
    m_kit->Start();
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_EQ(1u, log.CountLines("Sound failed to init"));
    EXPECT_EQ((Calls{"SetStereoOptimize(off)", "Initialize()", "ClearLostFlag()", "Shutdown()"}),
              Device().TakeCalls());
}

TEST_F(SndLayer, LostDeviceTurnsSoundOffAfterTheUpdate) {
    Start();
    const HSound sound = SndPlay(u"lost", SND_TYPE_EFFECTS);
    EXPECT_TRUE(SndIsPlaying(sound));
    Device().TakeCalls();
    CTestLogCapture log;
    Device().m_lost = true;
    Frame();
    EXPECT_EQ(1u, log.CountLines("A serious sound error occurred, turning off sound."));
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_EQ((Calls{"ReleaseSound(v1)", "ClearLostFlag()", "Shutdown()"}), Device().TakeCalls());
    EXPECT_EQ(0u, Device().LiveVoices());
    // Later requests get handles without sounds.
    const HSound later = SndPlay(u"later", SND_TYPE_EFFECTS);
    EXPECT_FALSE(SndIsPlaying(later));
    EXPECT_EQ(1u, m_kit->m_source.Requests().size());
    HandleClose((HHandle)sound);
    HandleClose((HHandle)later);
}

TEST_F(SndLayer, Hardware3dChangeRestartsOnlyARunningDevice) {
    SndSetHardware3d(true);
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_TRUE(Device().TakeCalls().empty());
    SndSetHardware3d(false);

    Start();
    const HSound sound = SndPlay(u"restart", SND_TYPE_EFFECTS);
    Device().TakeCalls();
    Device().m_channels2d = 32;
    SndSetHardware3d(true);
    EXPECT_EQ(
        (Calls{"ReleaseSound(v1)", "ClearLostFlag()", "Shutdown()", "SetStereoOptimize(off)", "Initialize()",
               "Get2dChannels()", "Get3dChannels()", "Set3dSettings(1, 0.3, 100, 1080)"}),
        Device().TakeCalls());
    EXPECT_EQ(SND_3D_HARDWARE, SndGet3dMode());
    EXPECT_FALSE(SndIsPlaying(sound));
    // Setting it again changes nothing; stereo optimisation restarts too.
    SndSetHardware3d(true);
    EXPECT_TRUE(Device().TakeCalls().empty());
    SndSetOptimizeStereo(true);
    const Calls calls = Device().TakeCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ("SetStereoOptimize(on)", calls[2]);
    HandleClose((HHandle)sound);
}

TEST_F(SndLayer, QualityPresetsAndVoiceBudgets) {
    Start();
    struct Case {
        int32_t asked;
        uint32_t level;
        uint32_t updateStepMs;
        uint32_t moveThresholdSq;
        uint32_t budget;
    };
    static const Case kCases[] = {
        {0, 0, 80, 1296, 28}, {1, 1, 60, 900, 36}, {2, 2, 40, 576, 44},   {3, 3, 30, 324, 60},
        {4, 4, 20, 144, 92},  {7, 4, 20, 144, 92}, {-1, 0, 80, 1296, 28},
    };
    for (const Case& test : kCases) {
        SndSetQuality(test.asked);
        EXPECT_EQ(test.level, SndGetQuality()) << test.asked;
        EXPECT_EQ(test.updateStepMs, SndGetPreset().updateStepMs) << test.asked;
        EXPECT_EQ(test.moveThresholdSq, SndGetPreset().moveThresholdSq) << test.asked;
        EXPECT_EQ(test.budget, SndGetVoiceBudget()) << test.asked;
    }

    // Hardware 3D: the device's 3D channels, at most the quality's budget;
    // with few 2D channels the lowest budget.
    SndSetQuality(2);
    Device().m_channels2d = 32;
    Device().m_channels3d = 40;
    SndSetHardware3d(true);
    EXPECT_EQ(SND_3D_HARDWARE, SndGet3dMode());
    EXPECT_EQ(40u, SndGetVoiceBudget());
    EXPECT_TRUE(SndHasHardware3d());
    SndSetQuality(1);
    EXPECT_EQ(36u, SndGetVoiceBudget());
    SndSetHardware3d(false);
    Device().m_channels2d = 16;
    SndSetHardware3d(true);
    EXPECT_EQ(SND_3D_HARDWARE_FEW, SndGet3dMode());
    EXPECT_EQ(28u, SndGetVoiceBudget());
    SndSetEax(true);
    SndSetHardware3d(false);
    EXPECT_EQ(SND_3D_SOFTWARE, SndGet3dMode());
    EXPECT_EQ(36u, SndGetVoiceBudget());
    // Software 3D has no room effects.
    EXPECT_FALSE(SndGetEax());
}

TEST_F(SndLayer, ListenerMovesAndTurnsPastTheQualitysThresholds) {
    Start();
    ASSERT_EQ(2u, SndGetQuality());
    struct Step {
        const char* title;
        Coord3f position;
        Coord3f forward;
        Coord3f expectPosition;
        float expectForwardX;
    };
    const Step kSteps[] = {
        {"20 units: kept", {20, 0, 0}, {0, 1, 0}, {0, 0, 0}, 0.0f},
        {"25 units: moved", {25, 0, 0}, {0, 1, 0}, {25, 0, 0}, 0.0f},
        {"11 degrees: kept", {25, 0, 0}, Turned(11), {25, 0, 0}, 0.0f},
        {"13 degrees: turned", {25, 0, 0}, Turned(13), {25, 0, 0}, Turned(13).x},
    };
    for (const Step& step : kSteps) {
        SndSetListener(step.position, step.forward);
        EXPECT_EQ(step.expectPosition.x, SndGetListenerPosition().x) << step.title;
        EXPECT_NEAR(step.expectForwardX, SndGetListenerForward().x, 1e-5f) << step.title;
    }
    // A listener that turns right round swaps left and right, however
    // parallel the two directions are.
    SndSetListener({25, 0, 0}, {-Turned(13).x, -Turned(13).y, 0});
    EXPECT_NEAR(-Turned(13).y, SndGetListenerForward().y, 1e-5f);

    // A kept position still marks the listener moved: the next evaluation
    // hands the device the stored listener.
    Frame(100);
    Device().TakeCalls();
    SndSetListener({30, 0, 0}, SndGetListenerForward());
    Frame(100);
    const Calls calls = Device().TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0u, calls[0].rfind("UpdateListener(25 0 0, ", 0)) << calls[0];
    // Without a new position nothing is evaluated.
    Frame(100);
    EXPECT_TRUE(Device().TakeCalls().empty());
}

TEST_F(SndLayer, FadesFollowTheLayersTimeAndAStallAdvancesThem200Ms) {
    Start();
    EXPECT_EQ(-193, SndGetTypeLevelMb(SND_TYPE_EFFECTS));
    SndFadeType(SND_TYPE_EFFECTS, 0.0f, 1000);
    EXPECT_TRUE(SndTypeIsFading(SND_TYPE_EFFECTS));
    Frame(500);
    // A stall counts as 200 ms.
    EXPECT_EQ(SndVolumeToMb(0.8f) + SndVolumeToMb(0.8f), SndGetTypeLevelMb(SND_TYPE_EFFECTS));
    Frame(5000);
    EXPECT_EQ(SndVolumeToMb(0.6f) - 193, SndGetTypeLevelMb(SND_TYPE_EFFECTS));
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    EXPECT_EQ(-10000 - 193, SndGetTypeLevelMb(SND_TYPE_EFFECTS));
    EXPECT_FALSE(SndTypeIsFading(SND_TYPE_EFFECTS));
    // Back up from silence, and the master volume applies once.
    SndSetMasterVolume(0.5f);
    SndFadeType(SND_TYPE_EFFECTS, 1.0f, 400);
    Frame(200);
    EXPECT_EQ(SndVolumeToMb(0.25f) - 193, SndGetTypeLevelMb(SND_TYPE_EFFECTS));
    Frame(200);
    Frame(200);
    EXPECT_EQ(SndVolumeToMb(0.5f) - 193, SndGetTypeLevelMb(SND_TYPE_EFFECTS));
    // Other types only took the master scale.
    EXPECT_EQ(SndVolumeToMb(0.5f) - 193, SndGetTypeLevelMb(SND_TYPE_DIALOG));
}

TEST_F(SndLayer, FadeRevolumesPlayingSoundsOfItsType) {
    Start();
    const HSound effect = SndPlay(u"effect", SND_TYPE_EFFECTS);
    const HSound dialog = SndPlay(u"dialog", SND_TYPE_DIALOG);
    EXPECT_EQ(
        (Calls{"CreateSound(0x40001, 44100 Hz 2 ch, 176400) v1", "PlaySound(v1, 0x20040001, -193 mB, 2 ch)",
               "CreateSound(0x40004, 44100 Hz 2 ch, 176400) v2", "PlaySound(v2, 0x20040004, -193 mB, 2 ch)"}),
        Device().TakeCalls());
    SndFadeType(SND_TYPE_EFFECTS, 0.5f, 0);
    // The types' levels move at the quality's update step.
    Frame(20);
    EXPECT_TRUE(Device().TakeCalls().empty());
    Frame(20);
    EXPECT_EQ((Calls{"SetVolumeMb(v1, -795)"}), Device().TakeCalls());
    HandleClose((HHandle)effect);
    HandleClose((HHandle)dialog);
}

TEST_F(SndLayer, BackgroundSilencesUnlessGlobalFocus) {
    Start();
    const HSound sound = SndPlay(u"focus", SND_TYPE_INTERFACE);
    Device().TakeCalls();
    SndSetAppActive(false);
    EXPECT_EQ((Calls{"SetVolumeMb(v1, -10000)"}), Device().TakeCalls());
    SndSetAppActive(true);
    EXPECT_EQ((Calls{"SetVolumeMb(v1, -193)"}), Device().TakeCalls());
    SndSetGlobalFocus(true);
    SndSetAppActive(false);
    EXPECT_TRUE(Device().TakeCalls().empty());
    EXPECT_FALSE(SndIsAppActive());
    HandleClose((HHandle)sound);
}

// The device never hears a volume below silence, however the parts add up.
TEST_F(SndLayer, VolumeBelowSilencePlaysAtSilence) {
    Start();
    SndSetVolume(SND_TYPE_EFFECTS, 0.005f);
    const HSound sound = SndPlay(u"quiet", SND_TYPE_EFFECTS);
    SndSetSoundVolume(sound, 0.0f);
    EXPECT_EQ((Calls{"CreateSound(0x40001, 44100 Hz 2 ch, 176400) v1",
                     "PlaySound(v1, 0x20040001, -10000 mB, 2 ch)"}),
              Device().TakeCalls());
    HandleClose((HHandle)sound);
}

// The scale falls with the load of the voice budget, at most 0.5 a
// second: a stall moves it by 200 ms' worth.
TEST_F(SndLayer, CategoryScaleFollowsTheLoadOverTime) {
    Start();
    std::vector<HSound> sounds;
    // Half of the budget of 44 plays; the categories made without a file
    // start at 8, so the sounds spread over three.
    static const char* const kCategories[] = {"first", "second", "third"};
    for (const char* const category : kCategories)
        SndCategoryFindOrCreate(SndKey(category));
    for (uint32_t i = 0; i < 22; ++i) {
        SoundInfo info;
        info.flags = SND_TYPE_EFFECTS | SND_FLAG_LOOPING | SND_FLAG_CATEGORY;
        info.category = SndKey(kCategories[i % 3]);
        sounds.push_back(SndCreate(u"load", info));
    }
    EXPECT_EQ(22u, SndGetStat(SND_STAT_PLAYING));
    Frame(200);
    EXPECT_NEAR(0.9f, SndGetCategoryScale(), 1e-4f);
    // 200 ms of a fall at 0.4 a second.
    Frame(5000);
    EXPECT_NEAR(0.82f, SndGetCategoryScale(), 1e-4f);
    // Within 0.1 of the target of 0.5 it rests.
    for (int frame = 0; frame < 100; ++frame)
        Frame();
    EXPECT_NEAR(0.6f, SndGetCategoryScale(), 0.01f);
    EXPECT_EQ(9, SndCategoryFind(SndKey("first"))->GetLimit());
    for (const HSound sound : sounds)
        HandleClose((HHandle)sound);
    // Without load it rises again, at most 0.03 a second.
    EXPECT_NEAR(SndGetCategoryScale(), 0.6f, 0.01f);
    const float rested = SndGetCategoryScale();
    Frame(1000);
    EXPECT_NEAR(rested + 0.2f * 0.03f, SndGetCategoryScale(), 1e-4f);
}

TEST_F(SndLayer, KeyValuesAndCallbacks) {
    Start();
    SndSetKeyValue(SndKey("speed"), 7);
    EXPECT_EQ(7, SndGetKeyValue(SndKey("speed")));
    SndSetKeyValue(SndKey("speed"), -3);
    EXPECT_EQ(-3, SndGetKeyValue(SndKey("speed")));
    EXPECT_EQ(0, SndGetKeyValue(SndKey("unset")));
    SndSetMusic(4, 0x1234);
    EXPECT_EQ(4, SndGetMusicMode());
    EXPECT_EQ(0x1234, SndGetKeyValue(SND_KEY_MUSIC_ID));
    SndSetUiState(9);
    EXPECT_EQ(9, SndGetKeyValue(SND_KEY_MAP));

    static std::vector<int32_t> s_heard;
    s_heard.clear();
    SndRegisterCallback([](int32_t value) { s_heard.push_back(value); }, SndKey("cue"), 11);
    SndInvokeCallback(SndKey("cue"));
    SndRegisterCallback([](int32_t value) { s_heard.push_back(value * 2); }, SndKey("cue"), 12);
    SndInvokeCallback(SndKey("cue"));
    SndInvokeCallback(SndKey("nobody"));
    SndUnregisterCallback(SndKey("cue"));
    SndInvokeCallback(SndKey("cue"));
    EXPECT_EQ((std::vector<int32_t>{11, 24}), s_heard);
    EXPECT_DEATH(SndRegisterCallback(nullptr, SndKey("cue"), 0), "fn");

    // The shutdown forgets both tables.
    SndRegisterCallback([](int32_t value) { s_heard.push_back(value); }, SndKey("cue"), 1);
    SndShutdown();
    EXPECT_EQ(0, SndGetKeyValue(SndKey("speed")));
    SndInvokeCallback(SndKey("cue"));
    EXPECT_EQ(2u, s_heard.size());
}

TEST_F(SndLayer, ResetOptionsRestoresTheDefaults) {
    Start();
    SndSetGlobalFocus(true);
    SndSetQuality(4);
    SndSetVolume(SND_TYPE_MUSIC, 0.1f);
    SndSetOptimizeStereo(true);
    Device().TakeCalls();
    SndResetOptions();
    EXPECT_FALSE(SndGetGlobalFocus());
    EXPECT_FALSE(SndGetOptimizeStereo());
    EXPECT_EQ(2u, SndGetQuality());
    EXPECT_NEAR(0.8f, SndGetVolume(SND_TYPE_MUSIC), 0.001f);
    // Room effects went off with the default room; stereo optimisation was
    // on: the device restarted without it.
    const Calls calls = Device().TakeCalls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ("SetRoomEffect()", calls[0]);
    EXPECT_EQ("SetStereoOptimize(off)", calls[3]);
}

TEST_F(SndLayer, PreconditionsAreAssertions) {
    Start();
    EXPECT_DEATH(SndPlay(u"bad", SND_FLAG_3D), "! \\(flags & NOT_ALLOWED\\)");
    EXPECT_DEATH(SndPlay3d(u"bad", SND_FLAG_PAN, {0, 0, 0}, 0), "! \\(flags & NOT_ALLOWED\\)");
    EXPECT_DEATH(SndPlay(u"bad", SND_FLAG_NO_HANDLE | SND_FLAG_LOOPING),
                 "\\(info.flags & SND_FLAG_LOOPING\\) == 0");
    EXPECT_DEATH(SndPlay(nullptr, 0), "filename");
    EXPECT_DEATH(SndIsPlaying(nullptr), "handle");
    EXPECT_DEATH(SndFadeType(SND_TYPE_MUSIC, 1.5f, 0), "scale >= 0.0f && scale <= 1.0f");
    EXPECT_DEATH(SndFadeType(SND_NUM_TYPES, 1.0f, 0), "type < SND_NUM_TYPES");
    EXPECT_DEATH(SndSet3dParams(11, 0.3f, 100, 1080), "rolloff <= 10");
    EXPECT_DEATH(SndSet3dParams(-1, 0.3f, 100, 1080), "rolloff >= 0");
    const HSound sound = SndPlay(u"ok", SND_TYPE_EFFECTS);
    EXPECT_DEATH(SndSetSoundVolume(sound, 1.5f), "volume <= SND_MAX_VOLUME");
    EXPECT_DEATH(SndSetSoundVolume(sound, -0.5f), "volume >= SND_MIN_VOLUME");
    HandleClose((HHandle)sound);
}
