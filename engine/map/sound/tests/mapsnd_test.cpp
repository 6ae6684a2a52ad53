// The map's sounds: the block's reading, the gains of both layers as the
// listener moves, and the sounds the layers start and stop on the sound
// layer's recording device.
#include "engine/map/sound/soundint.h"

#include "tests/support/testlog.h"
#include "tests/support/testsound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds sound blocks byte by byte, imports them and moves a listener about, checking the layers'
// entries and the files requested. The block tests call the import and the name table directly;
// the others share a fixture that starts a recording sound kit, holds one component and checks at
// the end that its names were given back. Emitters are listed as sound A, sound B, x, y, then
// inner, outer and middle radius, the order of the block's records.
struct Emitter {
    uint16_t soundA;
    uint16_t soundB;
    int32_t x;
    int32_t y;
    uint32_t r1;
    uint32_t r2;
    uint32_t r3;
};

// Low byte first, and anything above 16 bits is dropped: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>* bytes, uint32_t value) {
    bytes->push_back((uint8_t)value);
    bytes->push_back((uint8_t)(value >> 8));
}

void Put32(std::vector<uint8_t>* bytes, uint32_t value) {
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

// Takes 17 bytes plus 24 for each emitter, so two emitters make 65. The magic is at offset 0, the
// version at 4 and the first tag at 8, offsets the import cases rely on.
std::vector<uint8_t> Block(uint16_t defaultA, uint16_t defaultB, const std::vector<Emitter>& emitters) {
    std::vector<uint8_t> bytes;
    Put32(&bytes, MAP_SND_MAGIC);
    Put32(&bytes, MAP_SND_VERSION);
    bytes.push_back(0);
    Put16(&bytes, defaultA);
    Put16(&bytes, defaultB);
    bytes.push_back(1);
    Put16(&bytes, (uint32_t)emitters.size());
    for (const Emitter& e : emitters) {
        Put16(&bytes, e.soundA);
        Put16(&bytes, e.soundB);
        Put32(&bytes, (uint32_t)e.x);
        Put32(&bytes, (uint32_t)e.y);
        Put32(&bytes, e.r1);
        Put32(&bytes, e.r2);
        Put32(&bytes, e.r3);
    }
    bytes.push_back(255);
    return bytes;
}

// Dependency names 0 to 3.
const char16_t kNames[] = u"a.wav\0b.wav\0ambient.wav\0region.wav\0";
constexpr uint16_t A = 0, B = 1, DEFAULT_A = 2, DEFAULT_B = 3, NONE = MAP_SND_NONE;

MapSound* Import(const std::vector<uint8_t>& bytes) {
    return MapSndImport((uint32_t)bytes.size(), bytes.data(), kNames);
}

// Returns -1 when the layer has no entry for the key. Gains do not go below 0, and 0 itself is a
// real gain at the outer radius, so it could not stand for absence.
float GainOf(const MapSndLayer& layer, int32_t key) {
    for (const MapSndEntry& entry : layer.entries) {
        if (entry.key == key)
            return entry.gain;
    }
    return -1.0f;
}

float VolumeOf(const MapSndLayer& layer, int32_t key) {
    for (const MapSndEntry& entry : layer.entries) {
        if (entry.key == key)
            return entry.volume;
    }
    return -1.0f;
}

class MapSoundTest : public testing::Test {
protected:
    // The count is taken before a component exists, so the check at the end compares against
    // whatever the table already held.
    void SetUp() override {
        m_names = IMapSndNameCount();
        m_kit.Start();
    }
    // The component goes first, since its names are released by destroy; the kit is a member and
    // outlives this call.
    void TearDown() override {
        if (m_sound)
            MapSndDestroy(m_sound);
        EXPECT_EQ(m_names, IMapSndNameCount()) << "every name released";
    }
    void Make(uint16_t defaultA, uint16_t defaultB, const std::vector<Emitter>& emitters) {
        m_sound = Import(Block(defaultA, defaultB, emitters));
        ASSERT_NE(nullptr, m_sound);
    }
    // Gives the requests since the last call as file name and type bits, and clears them, so a
    // repeated call shows only new starts. Layer A's sounds read "a.wav 0" and layer B's "b.wav
    // 3".
    std::vector<std::string> Requests() {
        std::vector<std::string> requests;
        for (const CTestSoundSource::Request& request : m_kit.m_source.Requests())
            requests.push_back(request.fileName + " " + std::to_string(request.flags & SND_FLAG_TYPE_MASK));
        m_kit.m_source.ClearRequests();
        return requests;
    }

    CTestSoundKit m_kit;
    MapSound* m_sound = nullptr;
    uint32_t m_names = 0;
};

TEST(MapSoundBlock, ImportCases) {
    struct Case {
        const char* title;
        std::vector<uint8_t> bytes;
        bool ok;
        uint32_t emitters;
    };
    const std::vector<uint8_t> good =
        Block(DEFAULT_A, NONE, {{A, B, 1, 2, 10, 30, 20}, {A, NONE, -5, 5, 1, 1, 1}});
    // Copies the good block with one byte replaced; the cases use offset 0 for the magic, 4 for
    // the version and 8 for the first tag.
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Keeps the first bytes of the 65. Cut by 10, the block has 39 bytes left for records that
    // need 48, so the count check refuses it; cut by 1, both records are read and the end tag is
    // what fails.
    auto cut = [&](size_t bytes) { return std::vector<uint8_t>(good.begin(), good.begin() + bytes); };
    const Case cases[] = {
        {"two emitters", good, true, 2},
        {"no emitters, no defaults", Block(NONE, NONE, {}), true, 0},
        {"radii out of order are skipped",
         Block(NONE, NONE,
               {{A, B, 0, 0, 0, 30, 20},
                {A, B, 0, 0, 10, 30, 40},
                {A, B, 0, 0, 25, 30, 20},
                {A, B, 0, 0, 10, 30, 20}}),
         true, 1},
        {"other magic", changed(0, 0), false, 0},
        {"other version", changed(4, 3), false, 0},
        {"defaults out of range", Block(4, NONE, {}), false, 0},
        {"emitter sound out of range", Block(NONE, NONE, {{A, 7, 0, 0, 10, 30, 20}}), false, 0},
        {"wrong tag", changed(8, 1), false, 0},
        {"truncated record", cut(good.size() - 10), false, 0},
        {"no end tag", cut(good.size() - 1), false, 0},
        {"header only", cut(8), false, 0},
        {"nothing", {}, false, 0},
    };
    const uint32_t names = IMapSndNameCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        MapSound* const sound = Import(c.bytes);
        EXPECT_EQ(c.ok, sound != nullptr);
        // A refusal logs exactly one line and an accepted block none; the capture is made anew for
        // each case.
        EXPECT_EQ(c.ok ? 0u : 1u, log.CountLines("Map sound block is malformed"));
        if (sound) {
            EXPECT_EQ(c.emitters, sound->emitters.Count());
            MapSndDestroy(sound);
        }
        // Holds for refused blocks too: in the case with emitter sound 7, sound A was already
        // interned when sound B failed.
        EXPECT_EQ(names, IMapSndNameCount());
    }
}

// Two adds make two holders of one string. The first release, in yet another spelling, leaves the
// string in place, and the second removes it. The death check runs in a child process, so this
// process's table is untouched.
TEST(MapSoundBlock, NamesAreSharedWithoutRegardToCase) {
    const uint32_t names = IMapSndNameCount();
    const char16_t* const first = IMapSndNameAdd(u"Wind.wav");
    const char16_t* const second = IMapSndNameAdd(u"wind.WAV");
    EXPECT_EQ(first, second);
    EXPECT_EQ(names + 1, IMapSndNameCount());
    IMapSndNameRelease(u"WIND.wav");
    EXPECT_EQ(names + 1, IMapSndNameCount());
    IMapSndNameRelease(first);
    EXPECT_EQ(names, IMapSndNameCount());
    EXPECT_DEATH(IMapSndNameRelease(u"never.wav"), "obj");
}

// At 400 the squared distance equals r2², so the gain is (160000 - 160000) / 150000 = 0, yet the
// emitter still counts as in reach and its sound starts. At 400.5 it is skipped, its entry keeps
// the old frame stamp, and the layer stops and drops it.
TEST_F(MapSoundTest, OuterRadiusGivesGainZeroAndBeyondNothing) {
    Make(NONE, NONE, {{A, NONE, 0, 0, 100, 400, 200}});
    MapSndUpdate(m_sound, {400, 0});
    ASSERT_EQ(1u, m_sound->layerA.entries.Count());
    EXPECT_EQ(0.0f, GainOf(m_sound->layerA, 0));
    EXPECT_EQ(std::vector<std::string>{"a.wav 0"}, Requests());
    MapSndUpdate(m_sound, {400.5f, 0});
    EXPECT_EQ(0u, m_sound->layerA.entries.Count()) << "the emitter's sound is stopped";
}

// The gains are 8400 / 12000 = 0.7 and 7200 / 12000 = 0.6. Their sum of 1.3 exceeds 1, so each
// volume is divided by it. The louder sound is sorted first and so requested first.
TEST_F(MapSoundTest, GainsAboveOneAreNormalised) {
    // Listener at (60, 10): d² 3700 to the first, 4900 to the second, of
    // r1² 100 and r2² 12100.
    Make(DEFAULT_A, NONE, {{A, NONE, 0, 0, 10, 110, 50}, {B, NONE, -10, 10, 10, 110, 50}});
    MapSndUpdate(m_sound, {60, 10});
    EXPECT_FLOAT_EQ(0.7f, GainOf(m_sound->layerA, 0));
    EXPECT_FLOAT_EQ(0.6f, GainOf(m_sound->layerA, 1));
    EXPECT_EQ(-1.0f, GainOf(m_sound->layerA, MAP_SND_KEY_DEFAULT)) << "no default above a sum of 1";
    EXPECT_FLOAT_EQ(0.7f / 1.3f, VolumeOf(m_sound->layerA, 0));
    EXPECT_FLOAT_EQ(0.6f / 1.3f, VolumeOf(m_sound->layerA, 1));
    EXPECT_EQ((std::vector<std::string>{"a.wav 0", "b.wav 0"}), Requests());
}

// The default takes 1 - 0.25 = 0.75. The gains add up to 1, so volumes equal gains. In the second
// frame the default's entry is found by its key and keeps its handle.
TEST_F(MapSoundTest, DefaultAmbientFillsUpToOne) {
    // d² 325 of r1² 100 and r2² 400: gain 0.25.
    Make(DEFAULT_A, NONE, {{A, NONE, 0, 0, 10, 20, 15}});
    MapSndUpdate(m_sound, {18, 1});
    EXPECT_FLOAT_EQ(0.25f, GainOf(m_sound->layerA, 0));
    EXPECT_FLOAT_EQ(0.75f, GainOf(m_sound->layerA, MAP_SND_KEY_DEFAULT));
    EXPECT_FLOAT_EQ(0.75f, VolumeOf(m_sound->layerA, MAP_SND_KEY_DEFAULT));
    // Far away the default alone plays, at full gain, and is not started
    // again.
    Requests();
    MapSndUpdate(m_sound, {1000, 0});
    EXPECT_EQ(1u, m_sound->layerA.entries.Count());
    EXPECT_FLOAT_EQ(1.0f, GainOf(m_sound->layerA, MAP_SND_KEY_DEFAULT));
    EXPECT_TRUE(Requests().empty());
}

// The squared radii are 10000, 40000 and 160000. At 300 the default has (90000 - 40000) / 120000,
// at 150 the emitter has (40000 - 22500) / 30000. Both ramps reach 0 at the middle radius, where
// one sound replaces the other. The steps build on each other: an empty request list means the
// sound of the step before plays on, and the last step requests the default again because it was
// stopped on the way in.
TEST_F(MapSoundTest, RegionalSoundFollowsTheRadii) {
    Make(NONE, DEFAULT_B, {{NONE, B, 0, 0, 100, 400, 200}});
    struct Step {
        const char* title;
        float x;
        int32_t key;
        float gain;
        std::vector<std::string> requests;
    };
    const Step steps[] = {
        {"outside: the default", 500, MAP_SND_KEY_DEFAULT, 1.0f, {"region.wav 3"}},
        {"between middle and outer: the default ramps", 300, MAP_SND_KEY_DEFAULT, 50000.0f / 120000.0f, {}},
        {"inside the middle radius: the emitter's", 150, 0, 17500.0f / 30000.0f, {"b.wav 3"}},
        {"inside the inner radius: full", 50, 0, 1.0f, {}},
        {"just past the middle radius: the default from 0",
         200.5f,
         MAP_SND_KEY_DEFAULT,
         (200.5f * 200.5f - 40000.0f) / 120000.0f,
         {"region.wav 3"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        MapSndUpdate(m_sound, {step.x, 0});
        ASSERT_EQ(1u, m_sound->layerB.entries.Count()) << "the other sound stopped";
        EXPECT_EQ(step.key, m_sound->layerB.entries[0].key);
        EXPECT_NEAR(step.gain, m_sound->layerB.entries[0].gain, 1e-6);
        EXPECT_EQ(step.requests, Requests());
        EXPECT_TRUE(m_sound->layerA.entries.Count() == 0);
    }
}

// At (70, 0) the squared distances are 4900 and 2500, both within the inner 10000, so the smaller
// wins. At (-20, 0) they are 400, inner, and 19600, middle, so the first emitter takes over and
// the second's entry is dropped in the same frame.
TEST_F(MapSoundTest, NearestRegionOfTheBestClassWins) {
    Make(NONE, NONE, {{NONE, A, 0, 0, 100, 400, 200}, {NONE, B, 120, 0, 100, 400, 200}});
    // Inside both inner radii: the nearer, the second.
    MapSndUpdate(m_sound, {70, 0});
    ASSERT_EQ(1u, m_sound->layerB.entries.Count());
    EXPECT_EQ(1, m_sound->layerB.entries[0].key);
    // Inside the first's inner radius only: the class beats the distance.
    MapSndUpdate(m_sound, {-20, 0});
    ASSERT_EQ(1u, m_sound->layerB.entries.Count());
    EXPECT_EQ(0, m_sound->layerB.entries[0].key);
}

// The default is wanted in all three frames, so its entry lives on with its failed mark set, and
// that mark holds back a second request.
TEST_F(MapSoundTest, AFailedStartIsNotRetried) {
    m_kit.m_device.m_failCreate = true;
    Make(DEFAULT_A, NONE, {});
    for (int frame = 0; frame < 3; ++frame)
        MapSndUpdate(m_sound, {0, 0});
    EXPECT_EQ(std::vector<std::string>{"ambient.wav 0"}, Requests());
    EXPECT_EQ(1u, m_sound->layerA.entries.Count());
}

// The first flag is layer B, the second layer A. Switching B off clears its entries, and while it
// is off the update adds none. Switched on again, it makes a new entry and requests the file anew,
// while layer A plays through without a new request.
TEST_F(MapSoundTest, LayerBOffInCinematics) {
    Make(DEFAULT_A, DEFAULT_B, {});
    MapSndUpdate(m_sound, {0, 0});
    EXPECT_EQ((std::vector<std::string>{"ambient.wav 0", "region.wav 3"}), Requests());
    MapSndSetLayersEnabled(m_sound, false, true);
    EXPECT_EQ(0u, m_sound->layerB.entries.Count());
    EXPECT_EQ(1u, m_sound->layerA.entries.Count());
    MapSndUpdate(m_sound, {0, 0});
    EXPECT_EQ(0u, m_sound->layerB.entries.Count());
    EXPECT_TRUE(Requests().empty());
    MapSndSetLayersEnabled(m_sound, true, true);
    MapSndUpdate(m_sound, {0, 0});
    EXPECT_EQ(std::vector<std::string>{"region.wav 3"}, Requests()) << "the regional sound starts again";
}

// With all radii equal, a squared distance of 10000 passes the inner test and returns 1 before the
// ramp would divide by zero. At 100.5 the emitter is out of reach, and without defaults both
// layers end up empty.
TEST_F(MapSoundTest, EqualRadiiGiveFullGainOnTheEdge) {
    Make(NONE, NONE, {{A, B, 0, 0, 100, 100, 100}});
    MapSndUpdate(m_sound, {100, 0});
    EXPECT_EQ(1.0f, GainOf(m_sound->layerA, 0));
    EXPECT_EQ(1.0f, GainOf(m_sound->layerB, 0));
    MapSndUpdate(m_sound, {100.5f, 0});
    EXPECT_EQ(0u, m_sound->layerA.entries.Count());
    EXPECT_EQ(0u, m_sound->layerB.entries.Count());
}

// Emitters stand 10 apart from 0 to 50. The first two lie within the inner radius at gain 1, and
// the rest fall off slowly: key 3 has 999100 / 999900, key 4 has 998400 / 999900. Entries are told
// apart by emitter, not by name, so one file can fill all four voices.
TEST_F(MapSoundTest, OnlyTheFourLoudestPlay) {
    std::vector<Emitter> emitters;
    for (int32_t index = 0; index < 6; ++index)
        emitters.push_back({A, NONE, index * 10, 0, 10, 1000, 500});
    Make(NONE, NONE, emitters);
    MapSndUpdate(m_sound, {0, 0});
    ASSERT_EQ(MAP_SND_LAYER_VOICES, m_sound->layerA.entries.Count());
    for (const MapSndEntry& entry : m_sound->layerA.entries)
        EXPECT_LT(entry.key, 4) << "the nearest four";
    // Six names, one file: the same interned name.
    EXPECT_EQ(m_sound->emitters[0].soundA, m_sound->emitters[5].soundA);
}

} // namespace
