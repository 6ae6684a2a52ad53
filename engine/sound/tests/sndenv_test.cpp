// Room environments as the device receives them: the presets file, the
// listener's blend of the environment sounds' presets, and each 3D sound's
// room send and occlusion from the map's line of sight, on a recording
// device that reports room effects, with the clock moved by the test.

#include "engine/sound/sndenv.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndseam.h"
#include "engine/sound/sndsound.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"

#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FRAME_MS = 20;

// A preset with values beyond the clamps and keys left to their defaults.
constexpr char CAVE[] = "[cave]\nRoomEffect=-500\nDecayTime=3.5\nReverb=5000\nReflectionsPan=0.5, -0.25, 2\n";

CSoundImp* SoundOf(HSound sound) {
    CRefObject* const object = HandleGet((HHandle)sound, HandleMakeKey("asnd"));
    return object ? static_cast<CSoundHandle*>(object)->m_sound : nullptr;
}

// The map's line of sight as the tests lay it out: every line is blocked
// at one fraction of its way, or none is.
struct Sight {
    bool hit = false;
    float fraction = 1.0f;
    std::vector<std::pair<Coord3f, Coord3f>> lines;
};
Sight s_sight;

bool TestLineOfSight(const Coord3f& from, const Coord3f& to, uint32_t flags, float* hitFraction) {
    EXPECT_EQ(0x1Cu, flags);
    s_sight.lines.push_back({from, to});
    *hitFraction = s_sight.fraction;
    return s_sight.hit;
}

class SndEnv : public testing::Test {
protected:
    void SetUp() override {
        s_sight = Sight();
        TestClock().Reset(90000, 0);
        TestClock().Install();
        m_kit.m_source.SetFormat(TestSoundFormat(44100, 1), 88200);
        m_kit.m_device.m_eaxLevel = 3;
        // Room effects come with hardware 3D.
        SndSetHardware3d(true);
        m_kit.Start();
        SndSetEax(true);
        SndSetQuality(3);
        SndSetVolume(SND_TYPE_BACKGROUND, 1.0f);
        SndSetVolume(SND_TYPE_EFFECTS, 1.0f);
        SndSetLineOfSight(TestLineOfSight);
        Frame();
    }
    void TearDown() override {
        for (const HSound handle : m_handles)
            HandleClose((HHandle)handle);
        ISndResetForTest();
        TestClock().Remove();
    }

    void Frame(uint32_t ms = FRAME_MS) {
        TestClock().AdvanceMs(ms);
        SndUpdate();
    }

    // A 2D sound of the blend at a volume, selecting a preset.
    CSoundImp* EnvironmentSound(int32_t volumeMb, int32_t preset, const char16_t script[] = u"room") {
        m_kit.m_source.SetName(script);
        SoundInfo info;
        info.flags = SND_TYPE_BACKGROUND | SND_FLAG_VOLUME;
        info.envelopeVolume = volumeMb;
        const HSound handle = SndCreate(u"bed", info);
        m_handles.push_back(handle);
        CSoundImp* const sound = SoundOf(handle);
        EXPECT_TRUE(sound);
        EXPECT_EQ(volumeMb, sound->GetVolumeMb());
        SndEnvAddSound(sound, preset);
        return sound;
    }

    // A 3D one-shot at a point, and its voice's id.
    uint32_t Sound3d(const Coord3f& position, HSound* handle = nullptr) {
        const HSound sound = SndPlay3d(u"voice", SND_TYPE_EFFECTS, position, 0.0f);
        m_handles.push_back(sound);
        if (handle)
            *handle = sound;
        EXPECT_TRUE(SndIsPlaying(sound));
        return m_kit.m_device.VoicesCreated();
    }

    SndEnvironment LastEnvironment(uint32_t voice) {
        const std::vector<SndEnvironment> sent = m_kit.m_device.Environments(voice);
        EXPECT_FALSE(sent.empty());
        return sent.empty() ? SndEnvironment{} : sent.back();
    }

    int32_t Occlusion(uint32_t voice) { return LastEnvironment(voice).values[SND_ENV_OCCLUSION]; }

    std::vector<SndRoomPreset> RoomEffects() { return m_kit.m_device.RoomEffects(); }

    CTestSoundKit m_kit;
    std::vector<HSound> m_handles;
};

void ExpectPreset(const SndRoomPreset& expected, const SndRoomPreset& actual) {
    for (uint32_t i = 0; i < SND_EAX_FIELDS; ++i)
        EXPECT_FLOAT_EQ(expected.values[i], actual.values[i]) << "field " << i;
}

SndRoomPreset DefaultsWith(std::initializer_list<std::pair<uint32_t, float>> values) {
    SndRoomPreset preset;
    for (uint32_t i = 0; i < SND_EAX_FIELDS; ++i)
        preset.values[i] = SndEaxGetField(i).defaultValue;
    for (const auto& [field, value] : values)
        preset.values[field] = value;
    return preset;
}

} // namespace

// ---------------------------------------------------------------------------
// The presets file

TEST(SndEnvPresets, FileValuesDefaultsAndFailures) {
    struct Case {
        const char* title;
        const char* text; // null: no file
        bool result;
        uint32_t presets;
        const char* log; // a line the read logs, or null
    };
    static const Case kCases[] = {
        {"no file", nullptr, false, 0, "Sound: Failed to load eax init file "},
        {"empty", "", false, 0, nullptr},
        {"comments only", "; nothing here\n", false, 0, nullptr},
        {"two sections, names unused", "[b]\nRoomEffect=-3\n[a]\n", true, 2, nullptr},
        {"a value that is no number", "[x]\nDecayTime=slow\n", true, 1, "DecayTime"},
        {"a float that is no finite number", "[x]\nDecayTime=inf\n", true, 1, "is not a finite number"},
        {"not a number", "[x]\nReverbDelay=nan\n", true, 1, "is not a finite number"},
        {"a section without keys", "[plain]\n", true, 1, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        SndEnvShutdown();
        CTestLogCapture log;
        const std::u16string path =
            c.text ? TestMakeFile("presets.ini", c.text) : u"/nonexistent/folder/presets.ini";
        EXPECT_EQ(c.result, SndLoadEaxPresets(path.c_str()));
        EXPECT_EQ(c.presets, SndEnvGetPresetCount());
        if (c.log) {
            EXPECT_NE(std::string::npos, log.Text().find(c.log)) << log.Text();
        }
        for (uint32_t i = 0; i < SndEnvGetPresetCount(); ++i) {
            for (uint32_t field = 0; field < SND_EAX_FIELDS; ++field)
                EXPECT_TRUE(std::isfinite(SndEnvGetPreset(i).values[field]));
        }
    }
    SndEnvShutdown();
}

TEST(SndEnvPresets, KeysPansDefaultsAndAppending) {
    SndEnvShutdown();
    EXPECT_FALSE(SndLoadEaxPresets(nullptr));
    ASSERT_TRUE(SndLoadEaxPresets(TestMakeFile("presets.ini", CAVE).c_str()));
    ASSERT_EQ(1u, SndEnvGetPresetCount());
    ExpectPreset(DefaultsWith({{SND_EAX_ROOM, -500},
                               {SND_EAX_DECAY_TIME, 3.5f},
                               {SND_EAX_REVERB, 5000},
                               {SND_EAX_REFLECTIONS_PAN_X, 0.5f},
                               {SND_EAX_REFLECTIONS_PAN_Y, -0.25f},
                               {SND_EAX_REFLECTIONS_PAN_Z, 2.0f}}),
                 SndEnvGetPreset(0));
    // The pan's defaults are one key's three values.
    EXPECT_FLOAT_EQ(1.0f, SndEnvGetPreset(0).values[SND_EAX_REVERB_PAN_X]);
    EXPECT_FLOAT_EQ(0.0f, SndEnvGetPreset(0).values[SND_EAX_REVERB_PAN_Y]);
    EXPECT_FLOAT_EQ(-1000.0f, SndEaxGetField(SND_EAX_ROOM).defaultValue);

    // A second file appends; an integer key takes hexadecimal as the
    // profile reads integers.
    ASSERT_TRUE(SndLoadEaxPresets(TestMakeFile("more.ini", "[hall]\nReflections=-0x10\n").c_str()));
    ASSERT_EQ(2u, SndEnvGetPresetCount());
    EXPECT_FLOAT_EQ(-16.0f, SndEnvGetPreset(1).values[SND_EAX_REFLECTIONS]);
    SndEnvShutdown();
    EXPECT_EQ(0u, SndEnvGetPresetCount());
}

// The program names its presets file by file id: the log names the id.
TEST(SndEnvPresets, MissingArchiveFileIsLoggedByItsId) {
    const std::u16string archivePath = TestWiden(TestGetTempDir() + "/presets.dat");
    uint32_t error = 0;
    const HArchive archive =
        FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive) << error;
    FileSetDefaultArchive(archive);
    CTestLogCapture log;
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, 175191);
    EXPECT_FALSE(SndLoadEaxPresets(path));
    FileCloseArchive(archive);
    EXPECT_EQ(1u, log.CountLines("Sound: Failed to load eax init file 0x02ac57"));
    EXPECT_EQ(0u, SndEnvGetPresetCount());
}

// ---------------------------------------------------------------------------
// The listener's blend

TEST_F(SndEnv, OneSoundAtFullVolumeGivesItsPresetClamped) {
    TestSoundLoadRoomPresets(TestWiden(CAVE));
    EnvironmentSound(0, 0);
    const size_t before = RoomEffects().size();
    Frame();
    ASSERT_EQ(before + 1, RoomEffects().size());
    ExpectPreset(DefaultsWith({{SND_EAX_ROOM, -500},
                               {SND_EAX_DECAY_TIME, 3.5f},
                               {SND_EAX_REVERB, 2000},
                               {SND_EAX_REFLECTIONS_PAN_X, 0.5f},
                               {SND_EAX_REFLECTIONS_PAN_Y, -0.25f},
                               {SND_EAX_REFLECTIONS_PAN_Z, 1.0f}}),
                 RoomEffects().back());
    // Sent only on a change.
    Frame();
    Frame();
    EXPECT_EQ(before + 1, RoomEffects().size());
}

TEST_F(SndEnv, BlendWeightsAndCounts) {
    struct Case {
        const char* title;
        std::vector<int32_t> volumes; // one sound of preset 0 each
        float room, reverb, decayTime, reverbPanX;
    };
    const SndRoomPreset& silent = SndEnvGetSilentPreset();
    // A thousandth of the way: integer offsets are truncated, floats not.
    const float decay =
        silent.values[SND_EAX_DECAY_TIME] + 0.001f * (3.5f - silent.values[SND_EAX_DECAY_TIME]);
    const std::vector<Case> cases = {
        {"-6000 mB: the silent record moved 0.001 of the way", {-6000}, -9991, -9985, decay, -0.998f},
        {"two sounds of one preset add it twice", {0, 0}, 0, 2000, 6.9f, 1.0f},
        {"only the first four of five count",
         {-6000, -6000, -6000, -6000, 0},
         -9964,
         -9940,
         silent.values[SND_EAX_DECAY_TIME] + 0.004f * 3.4f,
         -0.992f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SndEnvShutdown();
        TestSoundLoadRoomPresets(TestWiden(CAVE));
        std::vector<HSound> handles;
        for (const int32_t volume : c.volumes) {
            EnvironmentSound(volume, 0);
            handles.push_back(m_handles.back());
        }
        Frame();
        const SndRoomPreset sent = RoomEffects().back();
        EXPECT_FLOAT_EQ(c.room, sent.values[SND_EAX_ROOM]);
        EXPECT_FLOAT_EQ(c.reverb, sent.values[SND_EAX_REVERB]);
        EXPECT_NEAR(c.decayTime, sent.values[SND_EAX_DECAY_TIME], 1e-5);
        EXPECT_NEAR(c.reverbPanX, sent.values[SND_EAX_REVERB_PAN_X], 1e-5);
        for (const HSound handle : handles)
            SndStop(handle, 0);
    }
}

TEST_F(SndEnv, NothingIsSentWithoutPresetsOrSounds) {
    const size_t before = RoomEffects().size();
    EnvironmentSound(0, 0); // no preset yet: kept out
    Frame();
    TestSoundLoadRoomPresets(TestWiden(CAVE));
    Frame();
    EXPECT_EQ(before, RoomEffects().size());

    // A sound that goes leaves the blend, and the last room stays.
    const HSound handle = (EnvironmentSound(0, 0), m_handles.back());
    Frame();
    EXPECT_EQ(before + 1, RoomEffects().size());
    SndStop(handle, 0);
    Frame();
    EXPECT_EQ(before + 1, RoomEffects().size());
}

TEST_F(SndEnv, PresetOutsideThePresetsStaysOutWithOneLinePerScript) {
    TestSoundLoadRoomPresets(TestWiden(CAVE));
    CTestLogCapture log;
    CSoundImp* const a = EnvironmentSound(0, 1, u"drips");
    EnvironmentSound(0, -1, u"drips");
    EnvironmentSound(0, 0x7FFFFFFF, u"wind");
    EXPECT_EQ(-1, SndEnvGetSoundPreset(a));
    EXPECT_EQ(1u, log.CountLines("Sound: script 'drips' selects environment 1 of 1 presets"));
    EXPECT_EQ(0u, log.CountLines("selects environment -1"));
    EXPECT_EQ(1u, log.CountLines("Sound: script 'wind' selects environment 2147483647 of 1 presets"));
    const size_t before = RoomEffects().size();
    Frame();
    EXPECT_EQ(before, RoomEffects().size());

    // A good choice joins; a later bad one takes the sound out again.
    SndEnvAddSound(a, 0);
    EXPECT_EQ(0, SndEnvGetSoundPreset(a));
    Frame();
    EXPECT_EQ(before + 1, RoomEffects().size());
    m_kit.m_source.SetName(u"drips");
    SndEnvAddSound(a, 3);
    EXPECT_EQ(-1, SndEnvGetSoundPreset(a));
    EXPECT_EQ(1u, log.CountLines("script 'drips'"));

    // A script of the archive is named by its file id.
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, 175400);
    EnvironmentSound(0, 9, path);
    EXPECT_EQ(1u, log.CountLines("Sound: script 0x02ad28 selects environment 9 of 1 presets"));
}

// Script files that ask for a room, through the cache: a good preset
// reaches the device, one past the presets is logged once for its file
// however many of its sounds play.
TEST_F(SndEnv, ScriptsSelectTheirRoom) {
    TestSoundLoadRoomPresets(TestWiden(CAVE));
    ISndSetRequestProc(nullptr, nullptr);
    const auto script = [](uint8_t preset) {
        // Select the preset, then wait five minutes.
        return TestSoundScript({}, {SND_CMD_PUSH, preset, 0, 0, 0, SND_CMD_ENVIRONMENT, SND_CMD_PUSH, 0xE0,
                                    0x93, 0x04, 0x00, SND_CMD_WAIT, SND_CMD_END});
    };
    const std::u16string good = TestMakeFile("cave.snd", script(0));
    const std::u16string bad = TestMakeFile("nowhere.snd", script(9));
    CTestLogCapture log;
    const size_t before = RoomEffects().size();
    for (const std::u16string* path : {&bad, &good, &bad})
        m_handles.push_back(SndPlay(path->c_str(), SND_TYPE_EFFECTS));
    for (int frame = 0; frame < 100000 && (SndCacheGetPending() || RoomEffects().size() == before); ++frame) {
        Frame();
        ExeYield(0);
    }
    EXPECT_EQ(3u, SndGetStat(SND_STAT_SCRIPTS_WAITING));
    ASSERT_EQ(before + 1, RoomEffects().size());
    EXPECT_FLOAT_EQ(-500.0f, RoomEffects().back().values[SND_EAX_ROOM]);
    EXPECT_FLOAT_EQ(2000.0f, RoomEffects().back().values[SND_EAX_REVERB]);
    EXPECT_EQ(1u, log.CountLines("nowhere.snd' selects environment 9 of 1 presets")) << log.Text();
    EXPECT_EQ(0u, log.CountLines("cave.snd'"));
    // The script's sound goes, and its room stays.
    SndStop(m_handles[1], 0);
    Frame();
    EXPECT_EQ(before + 1, RoomEffects().size());
}

// Switching room effects off sends the default room without effect; on
// again, the blend is sent even though it did not change.
TEST_F(SndEnv, EaxOffSendsTheDefaultAndOnSendsTheBlendAgain) {
    TestSoundLoadRoomPresets(TestWiden(CAVE));
    EnvironmentSound(0, 0);
    Frame();
    const SndRoomPreset blend = RoomEffects().back();
    SndSetEax(false);
    const SndRoomPreset off = RoomEffects().back();
    EXPECT_FLOAT_EQ(-10000.0f, off.values[SND_EAX_ROOM]);
    EXPECT_FLOAT_EQ(0.0f, off.values[SND_EAX_ROOM_HF]);
    EXPECT_FLOAT_EQ(0.0f, off.values[SND_EAX_ROOM_LF]);
    EXPECT_FLOAT_EQ(1.49f, off.values[SND_EAX_DECAY_TIME]);
    const size_t count = RoomEffects().size();
    Frame();
    EXPECT_EQ(count, RoomEffects().size());
    SndSetEax(true);
    Frame();
    ASSERT_EQ(count + 1, RoomEffects().size());
    ExpectPreset(blend, RoomEffects().back());

    // Turned off while nothing changed, and on while it still stood: the
    // blend reaches the device again all the same.
    SndSetEax(false);
    SndSetEax(true);
    Frame();
    ExpectPreset(blend, RoomEffects().back());

    // Resetting the options turns room effects off.
    SndResetOptions();
    EXPECT_FALSE(SndGetEax());
    EXPECT_FLOAT_EQ(-10000.0f, RoomEffects().back().values[SND_EAX_ROOM]);
}

// ---------------------------------------------------------------------------
// Each 3D sound's room send and occlusion

TEST_F(SndEnv, OcclusionByLineOfSight) {
    struct Case {
        const char* title;
        Coord3f position; // the listener's ears are at 0, 0, -120
        bool map, eax;
        uint32_t quality;
        bool hit;
        float fraction;
        size_t tests;
        int32_t occlusion, room;
    };
    static const Case kCases[] = {
        {"200 units away: never tested", {200, 0, -120}, true, true, 3, true, 0.1f, 0, 0, -1200},
        {"blocked far away: 0.2", {6000, 0, -120}, true, true, 3, true, 0.5f, 1, -1397, -1200},
        {"blocked at 1000 units", {1000, 0, -120}, true, true, 4, true, 0.5f, 1, -808, -1200},
        {"hit at three quarters: clear", {1000, 0, -120}, true, true, 3, true, 0.75f, 1, 0, -1200},
        {"just past 240 units", {240.01f, 0, -120}, true, true, 3, true, 0.0f, 1, -796, -1200},
        {"no map", {6000, 0, -120}, false, true, 3, true, 0.5f, 0, 0, -1200},
        {"room effects off", {6000, 0, -120}, true, false, 3, true, 0.5f, 0, 0, -10000},
        {"quality 2", {6000, 0, -120}, true, true, 2, true, 0.5f, 0, 0, -1200},
    };
    TestSoundLoadCategories(u"[default]\nEffects=-1200\nMinSounds=64\nMaxSounds=64\n");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        s_sight = Sight();
        s_sight.hit = c.hit;
        s_sight.fraction = c.fraction;
        SndSetLineOfSight(c.map ? TestLineOfSight : nullptr);
        SndSetEax(c.eax);
        SndSetQuality((int32_t)c.quality);
        HSound handle = nullptr;
        const uint32_t voice = Sound3d(c.position, &handle);
        Frame();
        Frame();
        const SndEnvironment record = LastEnvironment(voice);
        EXPECT_EQ(c.occlusion, record.values[SND_ENV_OCCLUSION]);
        EXPECT_EQ(c.room, record.values[SND_ENV_ROOM]);
        EXPECT_EQ(c.room, record.values[SND_ENV_ROOM_HF]);
        EXPECT_EQ(c.tests, s_sight.lines.size());
        if (!s_sight.lines.empty()) {
            EXPECT_EQ(-120.0f, s_sight.lines[0].first.z);
            EXPECT_EQ(c.position.x, s_sight.lines[0].second.x);
        }
        // The record's other fields keep their defaults.
        EXPECT_EQ(0, record.values[SND_ENV_DIRECT]);
        EXPECT_FLOAT_EQ(1.5f, SndEnvGetFloat(record, SND_ENV_OCCLUSION_ROOM_RATIO));
        EXPECT_FLOAT_EQ(0.25f, SndEnvGetFloat(record, SND_ENV_OBSTRUCTION_LF_RATIO));
        EXPECT_FLOAT_EQ(0.25f, SndEnvGetFloat(record, SND_ENV_OCCLUSION_LF_RATIO));
        EXPECT_FLOAT_EQ(1.0f, SndEnvGetFloat(record, SND_ENV_EXCLUSION_LF_RATIO));
        SndStop(handle, 0);
    }
}

// Tested again every 1.5 to 2 s; between tests the level glides at 0.5 a
// second, also at a frame rate where a step is below a millibel.
TEST_F(SndEnv, RetestsAndGlides) {
    s_sight.hit = true;
    s_sight.fraction = 0.1f;
    const uint32_t voice = Sound3d({6000, 0, -120});
    EXPECT_EQ(1u, s_sight.lines.size());
    EXPECT_EQ(-1397, Occlusion(voice));
    s_sight.hit = false;
    for (uint32_t ms = 0; ms < 1480; ms += FRAME_MS)
        Frame();
    EXPECT_EQ(1u, s_sight.lines.size());
    EXPECT_EQ(-1397, Occlusion(voice));
    for (uint32_t ms = 0; ms < 520 && s_sight.lines.size() == 1; ms += FRAME_MS)
        Frame();
    ASSERT_EQ(2u, s_sight.lines.size());
    // Clear now: a millisecond a frame, a tenth of a second later the
    // amplitude has risen from 0.2 by 0.05.
    const int32_t start = Occlusion(voice);
    EXPECT_GE(start, -1397);
    EXPECT_LE(start, -1355);
    const float startAmplitude = SndMbToVolume(start);
    for (uint32_t i = 0; i < 100; ++i)
        Frame(1);
    EXPECT_NEAR(startAmplitude + 0.05f, SndMbToVolume(Occlusion(voice)), 0.003f);
    // And on to clear, where it stays.
    for (uint32_t i = 0; i < 100; ++i)
        Frame(FRAME_MS);
    EXPECT_EQ(0, Occlusion(voice));
}

TEST_F(SndEnv, NewSoundsAreTestedAtOnceHoweverMany) {
    s_sight.hit = true;
    s_sight.fraction = 0.1f;
    TestSoundLoadCategories(u"[default]\nMinSounds=64\nMaxSounds=64\n");
    std::vector<uint32_t> voices;
    for (uint32_t i = 0; i < 7; ++i)
        voices.push_back(Sound3d({6000, (float)i, -120}));
    EXPECT_EQ(7u, s_sight.lines.size());
    for (const uint32_t voice : voices)
        EXPECT_EQ(-1397, Occlusion(voice));
}

// Sounds tested before are tested again three a frame at most; one that
// waits its turn keeps heading where its last test sent it, rather than
// rising towards clear for a frame.
TEST_F(SndEnv, AtMostThreeRepeatTestsAFrame) {
    s_sight.hit = true;
    s_sight.fraction = 0.1f;
    std::vector<SndEnvSoundState> states(7);
    std::vector<SndEnvironment> records(7);
    for (uint32_t i = 0; i < states.size(); ++i) {
        SndEnvInitSound(&records[i]);
        states[i].tested = true;
        states[i].nextTestMs = SndGetTime();
        states[i].targetScale = 0.2f;
        states[i].amplitude = 0.2f;
    }
    std::vector<size_t> perFrame;
    for (uint32_t frame = 0; frame < 4; ++frame) {
        SndEnvBeginFrame();
        const size_t before = s_sight.lines.size();
        for (uint32_t i = 0; i < states.size(); ++i) {
            SndEnvUpdateSound({6000, 0, -120}, 0, &records[i], &states[i]);
            EXPECT_FLOAT_EQ(0.2f, states[i].targetScale) << "frame " << frame << ", sound " << i;
        }
        perFrame.push_back(s_sight.lines.size() - before);
        EXPECT_LE(SndEnvGetTestsThisFrame(), SND_ENV_TESTS_PER_FRAME);
    }
    EXPECT_EQ((std::vector<size_t>{3, 3, 1, 0}), perFrame);
    for (const SndEnvSoundState& state : states) {
        EXPECT_GE(state.nextTestMs, SndGetTime() + 1500);
        EXPECT_LT(state.nextTestMs, SndGetTime() + 2000);
    }
}

TEST_F(SndEnv, LevelFadedToZeroSilencesEveryOcclusion) {
    const uint32_t nearVoice = Sound3d({100, 0, 0});
    s_sight.hit = true;
    s_sight.fraction = 0.1f;
    const uint32_t farVoice = Sound3d({6000, 0, -120});
    EXPECT_EQ(0, SndEnvGetLevelMb());
    SndEnvSetLevel(0.0f, 1000);
    for (uint32_t ms = 0; ms < 500; ms += FRAME_MS)
        Frame();
    EXPECT_EQ(-602, SndEnvGetLevelMb()); // halfway: 0.5
    EXPECT_EQ(-1397, Occlusion(farVoice));
    for (uint32_t ms = 0; ms < 600; ms += FRAME_MS)
        Frame();
    EXPECT_EQ(-10000, SndEnvGetLevelMb());
    EXPECT_EQ(-10000, Occlusion(nearVoice));
    EXPECT_EQ(-10000, Occlusion(farVoice));
    // Back up at once; the presets file also puts it at full.
    SndEnvSetLevel(1.0f, 0);
    Frame();
    EXPECT_EQ(0, Occlusion(nearVoice));
    SndEnvSetLevel(0.0f, 0);
    EXPECT_FALSE(SndLoadEaxPresets(TestMakeFile("empty.ini", "").c_str()));
    EXPECT_EQ(0, SndEnvGetLevelMb());
}
