// The blend of local environments at the look-at point, what reaches the
// recording driver, fades between tagged environments, and the lights.

#include "engine/map/environment/env.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"
#include "tools/mapgen/mapgenbytes.h"
#include "tools/mapgen/mapgenenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

const float kRect[4] = {0.0f, 0.0f, 12288.0f, 12288.0f};
// Two names by index, 0 for the pattern and 1 for the sun. Rows that carry the index 0xFFFF point
// past both.
const char16_t kNames[] = u"pattern.dds\0sun.dds\0";

// Three colour bytes, then four 32-bit words. The heights are signed, and the casts keep their
// bits.
MapGenBytes FogRow(uint8_t b, uint8_t g, uint8_t r, uint32_t start, uint32_t end, int32_t low = -1000,
                   int32_t high = -1000) {
    MapGenBytes row = {b, g, r};
    MapGenPut32(&row, start);
    MapGenPut32(&row, end);
    MapGenPut32(&row, (uint32_t)low);
    MapGenPut32(&row, (uint32_t)high);
    return row;
}

MapGenBytes WaterRow(uint8_t mode, float level, uint16_t pattern) {
    MapGenBytes row = {mode};
    MapGenPut32(&row, 7);
    // The first float is the water level; the other nine run from 2 to 10 in every row made here.
    for (uint32_t i = 0; i < 10; ++i)
        MapGenPutF32(&row, i ? 1.0f + (float)i : level);
    MapGenPut32(&row, 0x80402010);
    MapGenPut32(&row, 0x40404040);
    MapGenPut16(&row, pattern);
    MapGenPut16(&row, 0xFFFF);
    return row;
}

// The global look in row 1 of each table; rows 2 hold a second look.
MapGenEnvironment TwoLooks() {
    MapGenEnvironment e = MapGenEnvironmentDefault();
    auto& t = e.tables;
    // Bytes 8 and 9 together make the index 0xFFFF, as at the end of the two rows added below.
    t[MAPGEN_ENV_CLOUDS][0][8] = t[MAPGEN_ENV_CLOUDS][0][9] = 0xFF;
    t[MAPGEN_ENV_CLOUDS].push_back({200, 0, 0x40, 0x06, 0, 0, 16, 128, 0xFF, 0xFF});
    t[MAPGEN_ENV_CLOUDS].push_back({100, 0, 0x40, 0x06, 0, 0, 16, 128, 0xFF, 0xFF});
    t[MAPGEN_ENV_POSTPROCESS].push_back({0, 255, 0, 255, 255, 255});
    t[MAPGEN_ENV_POSTPROCESS].push_back({128, 255, 64, 0, 0, 200});
    // Row 1 starts the fog at 1000 and row 2 at 3000, so the start distance alone tells the tests
    // which look won.
    t[MAPGEN_ENV_FOG].push_back(FogRow(100, 100, 100, 1000, 9000));
    t[MAPGEN_ENV_FOG].push_back(FogRow(200, 0, 51, 3000, 5000, -400, -100));
    // Bytes 4 to 6 are the light colour and byte 7 its intensity in 256ths: 204 reads back as
    // 0.796875.
    t[MAPGEN_ENV_LIGHT].push_back({255, 255, 255, 128, 200, 200, 200, 204});
    t[MAPGEN_ENV_LIGHT].push_back({0, 0, 255, 64, 0, 255, 0, 255});
    for (uint32_t k = 0; k < 2; ++k) {
        MapGenBytes sky(MapGenEnvRowBytes(MAPGEN_ENV_SKY, e.minorVersion), 0);
        // Fills bytes 1 to 8, four 16-bit texture indexes, with 0xFFFF.
        for (size_t at : {1, 3, 5, 7})
            sky[at] = sky[at + 1] = 0xFF;
        sky[0] = (uint8_t)(100 + 100 * k);
        // For the second look bytes 7 and 8 become 1 and 0, low byte first, which is index 1:
        // sun.dds.
        sky[7] = k ? 1 : 0xFF;
        sky[8] = k ? 0 : 0xFF;
        // The first look also replaces row 0, so rows 0 and 1 of the sky are the same.
        if (!k)
            t[MAPGEN_ENV_SKY][0] = sky;
        t[MAPGEN_ENV_SKY].push_back(sky);
    }
    t[MAPGEN_ENV_WATER][0] = WaterRow(0, 0.0f, 0xFFFF);
    t[MAPGEN_ENV_WATER].push_back(WaterRow(1, 10.0f, 0xFFFF));
    t[MAPGEN_ENV_WATER].push_back(WaterRow(3, -50.0f, 0));
    t[MAPGEN_ENV_WIND].push_back({0, 0, 0, 128});
    t[MAPGEN_ENV_WIND].push_back({64, 0, 0, 0});
    for (uint16_t& r : e.globalRows)
        r = 1;
    // The label table got no rows above, so its global row stays 0.
    e.globalRows[MAPGEN_ENV_LABELS] = 0;
    return e;
}

// A local environment at (x, y) whose overriding groups take row 2.
MapGenEnvLocal Local(int32_t x, int32_t y, uint32_t inner, uint32_t outer, std::vector<uint32_t> tables) {
    // The rows start at zero, and a group left at row 0 is not overridden by this record.
    MapGenEnvLocal local = {};
    for (uint32_t table : tables)
        local.rows[table] = 2;
    local.x = x;
    local.y = y;
    local.innerRadius = inner;
    local.outerRadius = outer;
    return local;
}

// Runs an environment against the recording driver. A test loads one block, moves the look-at
// point with At, then checks the applied settings or the commands the driver received. A test that
// loads nothing through Load must set m_env itself, because TearDown destroys whatever it holds.
class EnvBlend : public ::testing::Test {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
        // The fog scale outlives an environment, and one test leaves it changed, so it is reset
        // here.
        EnvSetFogScale(1.0f);
    }
    void TearDown() override {
        // The environment goes before the device, since destroying it still sends a fog command.
        // With it gone, no string may be left in the shared cache.
        EnvDestroy(m_env);
        HandleClose((HHandle)m_device);
        EXPECT_EQ(0u, EnvStringCount());
    }

    // Call it once per test: a second call would overwrite m_env and leak the first environment
    // and its strings. It passes no terrain and no water.
    MapEnvironment* Load(const MapGenEnvironment& e) {
        const MapGenBytes block = MapGenEnvironmentBlock(e);
        m_env = EnvLoad(kRect, (uint32_t)block.size(), block.data(), kNames, nullptr, nullptr);
        EXPECT_NE(nullptr, m_env);
        return m_env;
    }

    // Runs a full update of 0.02 seconds looking along +x. The result refers to the environment's
    // own applied settings, so a later update changes what an earlier reference shows.
    const EnvSettings& At(float x, float y) {
        EnvUpdate(m_env, nullptr, 0.02f, {x, y, 0.0f}, {1.0f, 0.0f, 0.0f});
        return EnvGetApplied(m_env);
    }

    std::vector<grtest::Record> Fogs() const { return Sent(DDI_CMD_SET_FOG); }
    // What the device has handed the driver so far.
    std::vector<grtest::Record> Sent(uint32_t type) const {
        // Commands wait in the device until a flush, so without this the newest ones would be
        // missing. The list holds earlier commands too, which is why tests compare counts or take
        // the last.
        GrDeviceFlush(m_device);
        return grtest::GetDriver().OfType(type);
    }

    HGrDevice m_device = nullptr;
    MapEnvironment* m_env = nullptr;
};

// Compares only the groups in the mask, and exactly, with no tolerance. Textures are compared as
// pointers, which works because the shared cache gives equal names one copy.
void ExpectSameGroups(const EnvSettings& a, const EnvSettings& b, uint32_t groups) {
    if (groups & ENV_OVERRIDE_FOG) {
        EXPECT_EQ(0, memcmp(a.fog.color, b.fog.color, 3));
        EXPECT_EQ(a.fog.start, b.fog.start);
        EXPECT_EQ(a.fog.end, b.fog.end);
        EXPECT_EQ(a.fog.heightLow, b.fog.heightLow);
    }
    if (groups & ENV_OVERRIDE_LIGHT) {
        EXPECT_EQ(0, memcmp(a.light.lightColor, b.light.lightColor, 3));
        EXPECT_EQ(0, memcmp(a.light.backColor, b.light.backColor, 3));
        EXPECT_EQ(a.light.lightIntensity, b.light.lightIntensity);
        EXPECT_EQ(a.light.backIntensity, b.light.backIntensity);
    }
    if (groups & ENV_OVERRIDE_POSTPROCESS) {
        EXPECT_EQ(a.postProcess.bloom, b.postProcess.bloom);
        EXPECT_EQ(0, memcmp(a.postProcess.tintColor, b.postProcess.tintColor, 3));
    }
    if (groups & ENV_OVERRIDE_WATER) {
        EXPECT_EQ(a.water.mode, b.water.mode);
        EXPECT_EQ(0, memcmp(a.water.params, b.water.params, sizeof(a.water.params)));
        EXPECT_EQ(0, memcmp(a.water.color1, b.water.color1, 4));
        EXPECT_EQ(a.water.patternTexture, b.water.patternTexture);
    }
    if (groups & ENV_OVERRIDE_WIND) {
        EXPECT_EQ(0, memcmp(&a.wind, &b.wind, sizeof(a.wind)));
    }
    if (groups & ENV_OVERRIDE_CLOUDS) {
        EXPECT_EQ(a.clouds.opacity, b.clouds.opacity);
    }
    if (groups & ENV_OVERRIDE_SKY) {
        EXPECT_EQ(a.sky.domeSize, b.sky.domeSize);
        EXPECT_EQ(a.sky.sunTexture, b.sky.sunTexture);
    }
}

// Bits 0 to 3 and 5 to 8, the same bits the fuzz test allows in a record's overrides.
constexpr uint32_t kAllGroups = 0x1EF;

TEST_F(EnvBlend, NoLocalEnvironmentGivesTheGlobalSettingsExactly) {
    MapGenEnvironment e = TwoLooks();
    // The point tested is over 11000 units from this record, far beyond its outer radius of 500.
    e.locals.push_back(Local(9000, 9000, 100, 500, {MAPGEN_ENV_FOG, MAPGEN_ENV_LIGHT}));
    Load(e);
    ExpectSameGroups(At(1000.0f, 1000.0f), EnvGetGlobalRecord(m_env).settings, kAllGroups);
}

TEST_F(EnvBlend, TwoRecordsOfWeightPointEightAverage) {
    MapGenEnvironment e = TwoLooks();
    // Squared distance 400^2 between inner 200 and outer 1000 circles:
    // (1000^2 - 400^2 - 1) / (1000^2 - 200^2) is not exact, so the point
    // sits where the weight is: d = 0.2 (outer^2 - inner^2) below outer^2.
    // outer 1000, inner 0: weight 0.8 at d = 200000.
    const float r = std::sqrt(200000.0f);
    e.locals.push_back(Local(4000, 4000, 0, 1000, {MAPGEN_ENV_FOG}));
    e.locals.push_back(Local(4000 + 2 * (int32_t)0, 4000, 0, 1000, {MAPGEN_ENV_LIGHT}));
    Load(e);
    float w = 0.0f;
    // The expected values use the weight as the code computes it, so the rounding of r does not
    // disturb the exact comparisons.
    ASSERT_TRUE(EnvRecordWeight(EnvGetRecord(m_env, 0), 4000.0f + r, 4000.0f, &w));
    const float weight = w;
    // The two weights of 0.8 add up to 1.6 and are divided by that sum. The fog start becomes (0.8
    // * 3000 + 0.8 * 1000) / 1.6 = 2000, the end 7000 and the blue 150.
    const EnvSettings& s = At(4000.0f + r, 4000.0f);
    const EnvSettings& g = EnvGetGlobalRecord(m_env).settings;
    const EnvSettings& fog = EnvGetRecord(m_env, 0).settings;
    const EnvSettings& light = EnvGetRecord(m_env, 1).settings;
    ASSERT_NEAR(0.8f, weight, 1e-4f);
    // Each group: one record's own values and one the global ones, by equal
    // weights, so the global record adds nothing more.
    EXPECT_FLOAT_EQ((weight * fog.fog.start + weight * g.fog.start) / (2.0f * weight), s.fog.start);
    EXPECT_FLOAT_EQ((fog.fog.end + g.fog.end) / 2.0f, s.fog.end);
    EXPECT_EQ((uint8_t)std::lround((fog.fog.color[0] + g.fog.color[0]) / 2.0f), s.fog.color[0]);
    EXPECT_FLOAT_EQ((light.light.lightIntensity + g.light.lightIntensity) / 2.0f, s.light.lightIntensity);
    // 227.5 less the float's rounding.
    EXPECT_NEAR((light.light.lightColor[1] + g.light.lightColor[1]) / 2.0f, s.light.lightColor[1], 0.5f);
    // Neither record overrides these groups, so they must match the global ones to the bit.
    ExpectSameGroups(s, g, ENV_OVERRIDE_WIND | ENV_OVERRIDE_WATER | ENV_OVERRIDE_POSTPROCESS);
}

TEST_F(EnvBlend, AFogOnlyRecordChangesTheFogAlone) {
    MapGenEnvironment e = TwoLooks();
    e.locals.push_back(Local(4000, 4000, 300, 600, {MAPGEN_ENV_FOG}));
    Load(e);
    // 100 units from the centre is inside the inner radius of 300, so the record has full weight.
    const EnvSettings& s = At(4000.0f, 4100.0f);
    ExpectSameGroups(s, EnvGetRecord(m_env, 0).settings, ENV_OVERRIDE_FOG);
    ExpectSameGroups(s, EnvGetGlobalRecord(m_env).settings, kAllGroups & ~ENV_OVERRIDE_FOG);
    const std::vector<grtest::Record> fogs = Fogs();
    ASSERT_FALSE(fogs.empty());
    const DdiCmdSetFog fog = fogs.back().Payload<DdiCmdSetFog>();
    // Alpha, red, green, blue from the top byte down: the row's red 51 is 0x33 and its blue 200 is
    // 0xC8.
    EXPECT_EQ(0xFF3300C8u, fog.color);
    EXPECT_EQ(3000.0f, fog.start);
    EXPECT_EQ(5000.0f, fog.end);
    const DdiCmdSetFogHeight height = Sent(DDI_CMD_SET_FOG_HEIGHT).back().Payload<DdiCmdSetFogHeight>();
    // The row's heights of -400 and -100 reach the driver with their signs turned.
    EXPECT_EQ(400.0f, height.low);
    EXPECT_EQ(100.0f, height.high);
}

TEST_F(EnvBlend, AnUnchangedUpdateSendsNoFog) {
    MapGenEnvironment e = TwoLooks();
    e.locals.push_back(Local(4000, 4000, 300, 600, {MAPGEN_ENV_FOG}));
    Load(e);
    At(4000.0f, 4000.0f);
    const size_t fogs = Fogs().size();
    const size_t heights = Sent(DDI_CMD_SET_FOG_HEIGHT).size();
    // Both points lie inside the inner circle, so the blend comes out the same although the camera
    // moved.
    At(4010.0f, 4000.0f);
    EXPECT_EQ(fogs, Fogs().size());
    EXPECT_EQ(heights, Sent(DDI_CMD_SET_FOG_HEIGHT).size());
    // A new fog scale is a change.
    EnvSetFogScale(1.55f);
    At(4010.0f, 4000.0f);
    ASSERT_EQ(fogs + 1, Fogs().size());
    EXPECT_EQ(5000.0f * 1.55f, Fogs().back().Payload<DdiCmdSetFog>().end);
    // The distance is taken with 0.5 added to the scale: 5000 * 2.05 = 10250, against the 7750
    // sent to the driver.
    EXPECT_EQ(5000.0f * (1.55f + 0.5f), EnvGetFogDistance(m_env));
    EnvSetFogScale(0.0f);
    At(4010.0f, 4000.0f);
    // A scale of 0 is raised to 0.1, so the fog still ends at 500.
    EXPECT_EQ(5000.0f * 0.1f, Fogs().back().Payload<DdiCmdSetFog>().end);
}

TEST_F(EnvBlend, AWaterRecordOfWeightZeroStillSuppliesTheWater) {
    MapGenEnvironment e = TwoLooks();
    e.locals.push_back(Local(4000, 4000, 100, 500, {MAPGEN_ENV_WATER}));
    Load(e);
    // The point is exactly on the outer circle, which counts as in range with weight 0. Mode,
    // level and pattern come from the record all the same.
    const EnvSettings& s = At(4500.0f, 4000.0f);
    EXPECT_EQ(3u, s.water.mode);
    EXPECT_EQ(-50.0f, s.water.params[0]);
    EXPECT_EQ(-50.0f, EnvGetWaterLevel(m_env));
    EXPECT_EQ(std::u16string(u"pattern.dds"), s.water.patternTexture);
    // The blended parameters stay the global ones: the weight is 0.
    EXPECT_EQ(EnvGetGlobalRecord(m_env).settings.water.params[1], s.water.params[1]);
    // Out of range, the global water returns.
    EXPECT_EQ(1u, At(6000.0f, 6000.0f).water.mode);
}

TEST_F(EnvBlend, AnInactiveTagTakesNoPart) {
    MapGenEnvironment e = TwoLooks();
    e.locals.push_back(Local(4000, 4000, 300, 600, {MAPGEN_ENV_FOG}));
    // Tag 5 belongs to record 0, and the last value, 1, makes it inactive. Even at the record's
    // centre the fog then starts at the global 1000, not 3000.
    e.tags = {{5, 0, 1}};
    Load(e);
    EXPECT_EQ(1000.0f, At(4000.0f, 4000.0f).fog.start);
}

// The weight is checked only for cases in range.
struct WeightCase {
    const char* name;
    float x, y;
    bool inRange;
    float weight;
};

TEST(EnvWeight, CirclesAndPolygons) {
    EnvRecord circle;
    circle.centerX = 100.0f;
    circle.centerY = 0.0f;
    // The weight falls in squared distance, from 1 at 10000 to 0 at 40000. Half way is 25000:
    // (40000 - 25000) / 30000 = 0.5.
    circle.innerSq = 100.0f * 100.0f;
    circle.outerSq = 200.0f * 200.0f;
    const WeightCase circleCases[] = {
        {"centre", 100.0f, 0.0f, true, 1.0f},
        {"just inside the inner circle", 199.99f, 0.0f, true, 1.0f},
        {"on the inner circle", 200.0f, 0.0f, true, 1.0f},
        {"half way in squared distance", 100.0f + std::sqrt(25000.0f), 0.0f, true, 0.5f},
        {"on the outer circle", 300.0f, 0.0f, true, 0.0f},
        {"outside", 300.5f, 0.0f, false, 0.0f},
    };
    for (const WeightCase& c : circleCases) {
        SCOPED_TRACE(c.name);
        // Starting from -1, which is no valid weight, shows whether the call wrote one.
        float w = -1.0f;
        EXPECT_EQ(c.inRange, EnvRecordWeight(circle, c.x, c.y, &w));
        if (c.inRange) {
            EXPECT_NEAR(c.weight, w, 1e-6f);
        }
    }
    // Equal radii: weight 1 inside, 0 on the circle, never a NaN.
    circle.innerSq = circle.outerSq;
    float w = -1.0f;
    EXPECT_TRUE(EnvRecordWeight(circle, 300.0f, 0.0f, &w));
    EXPECT_EQ(0.0f, w);
    EXPECT_TRUE(EnvRecordWeight(circle, 299.0f, 0.0f, &w));
    EXPECT_EQ(1.0f, w);

    // With a polygon the outline decides the range. While innerSq is zero there is no band along
    // the edge, so even (1, 1) has full weight.
    EnvRecord square;
    square.polygon.Add({0.0f, 0.0f});
    square.polygon.Add({100.0f, 0.0f});
    square.polygon.Add({100.0f, 100.0f});
    square.polygon.Add({0.0f, 100.0f});
    square.outerSq = 5000.0f;
    EXPECT_TRUE(EnvRecordWeight(square, 1.0f, 1.0f, &w));
    EXPECT_EQ(1.0f, w);
    EXPECT_FALSE(EnvRecordWeight(square, 101.0f, 50.0f, &w));
    // Now the weight rises from the edge over 20 units, again in squares: sqrt(200) from the left
    // side gives 200 / 400 = 0.5.
    square.innerSq = 20.0f * 20.0f;
    const WeightCase bandCases[] = {
        {"deep inside", 50.0f, 50.0f, true, 1.0f},
        {"half the band in squared distance", std::sqrt(200.0f), 50.0f, true, 0.5f},
        {"outside", -1.0f, 50.0f, false, 0.0f},
    };
    for (const WeightCase& c : bandCases) {
        SCOPED_TRACE(c.name);
        w = -1.0f;
        EXPECT_EQ(c.inRange, EnvRecordWeight(square, c.x, c.y, &w));
        if (c.inRange) {
            EXPECT_NEAR(c.weight, w, 1e-5f);
        }
    }
}

TEST_F(EnvBlend, PolygonEnvironmentsBlendInsideTheirOutline) {
    MapGenEnvironment e = TwoLooks();
    // The circle of radius 1 at the origin reaches neither point tested below, so only the polygon
    // can bring the record in.
    e.locals.push_back(Local(0, 0, 0, 1, {MAPGEN_ENV_FOG}));
    e.withPolygons = true;
    e.polygons = {{0, {{3000.0f, 3000.0f}, {5000.0f, 3000.0f}, {4000.0f, 5000.0f}}}};
    Load(e);
    EXPECT_EQ(3000.0f, At(4000.0f, 3500.0f).fog.start);
    // This point is inside the triangle's bounding box but outside its outline, which at y = 4500
    // spans x from 3750 to 4250.
    EXPECT_EQ(1000.0f, At(3000.0f, 4500.0f).fog.start);
}

TEST_F(EnvBlend, FadeCopiesSettingsButKeepsOverrides) {
    MapGenEnvironment e = TwoLooks();
    e.locals.push_back(Local(4000, 4000, 300, 600, {MAPGEN_ENV_FOG}));
    e.locals.push_back(Local(8000, 8000, 300, 600, {MAPGEN_ENV_LIGHT, MAPGEN_ENV_SKY}));
    // Tag 1 is record 0, tag 2 is record 1, and tag 3, with index 0xFFFF, stands for the global
    // record.
    e.tags = {{1, 0, 0}, {2, 1, 0}, {3, 0xFFFF, 0}};
    Load(e);
    // Tag 2's record takes tag 1's settings; it still overrides only the
    // light and the sky, so its fog stays out of the blend.
    EnvFade(m_env, 2, 1, 3.0f);
    // The settings are read with no update in between, so the copy is complete as soon as EnvFade
    // returns, even with a fade time of 3 seconds.
    const EnvRecord& faded = EnvGetRecord(m_env, 1);
    EXPECT_EQ(ENV_OVERRIDE_LIGHT | ENV_OVERRIDE_SKY, faded.overrides);
    EXPECT_EQ(3000.0f, faded.settings.fog.start);
    EXPECT_EQ(8000.0f, faded.centerX);
    EXPECT_EQ(1000.0f, At(8000.0f, 8000.0f).fog.start);
    // A destination no record has: the global record takes them.
    EnvFade(m_env, 99, 1, 0.0f);
    EXPECT_EQ(3000.0f, EnvGetGlobalRecord(m_env).settings.fog.start);
    EXPECT_EQ(ENV_OVERRIDE_ALL, EnvGetGlobalRecord(m_env).overrides);
    // No record reaches (100, 100), so this shows the changed global fog.
    EXPECT_EQ(3000.0f, At(100.0f, 100.0f).fog.start);

    // The capture starts after the fades that succeed, and the two below log one line each.
    CTestLogCapture log;
    EnvFade(m_env, 1, 77, 0.0f);
    EXPECT_EQ(1u, log.CountLines("EnvFade() could not find tagged environment 77")) << log.Text();
    // The global record as a source changes nothing.
    EnvFade(m_env, 1, 3, 0.0f);
    EXPECT_EQ(3000.0f, EnvGetRecord(m_env, 0).settings.fog.start);
    EXPECT_EQ(1u, log.CountLines("no settings from the global environment")) << log.Text();
}

TEST_F(EnvBlend, LightsFollowTheLightGroupAndTheCamera) {
    MapGenEnvironment e = TwoLooks();
    // The angle counts 256 steps to the circle: 32 is an eighth of a turn, pi / 4.
    e.sunAngle = 32;
    Load(e);
    float dir[3];
    EnvGetLightDirection(m_env, dir);
    EXPECT_FLOAT_EQ(std::cos(3.14159265f / 4.0f), dir[0]);
    EXPECT_EQ(0.0f, dir[1]);
    EXPECT_FLOAT_EQ(std::sin(3.14159265f / 4.0f), dir[2]);
    EnvLightColors light;
    EnvGetLight(m_env, &light);
    EXPECT_EQ(204.0f / 256.0f, light.lightIntensity);
    // A view straight down still turns the camera light about a fixed axis.
    EnvUpdate(m_env, nullptr, 0.02f, {10.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    EnvUpdate(m_env, nullptr, 0.02f, {10.0f, 10.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    // Zones 0 to 2 are the valid ones, and the test ends on zone 0.
    for (uint32_t zone = 0; zone < 3; ++zone)
        EnvSetLightZone(m_env, zone);
    EnvSetLightZone(m_env, 0);
}

TEST_F(EnvBlend, TheDefaultEnvironmentShowsTheBuiltInLook) {
    EnvRecord record;
    EnvRecordDefault(&record);
    m_env = EnvCreateDefault(kRect);
    ExpectSameGroups(record.settings, EnvGetGlobalRecord(m_env).settings, kAllGroups);
    const DdiCmdSetFog fog = Fogs().back().Payload<DdiCmdSetFog>();
    // Red is 0x60, or 96, which is the value found below in the last of the three colour bytes.
    EXPECT_EQ(0xFF608080u, fog.color);
    EXPECT_EQ(15000.0f, fog.end);
    EXPECT_EQ(1u, EnvGetWaterMode(m_env));
    EXPECT_EQ(7u, EnvGetWaterFlags(m_env));
    EXPECT_EQ(0.0f, EnvGetWindFactor(m_env));
    uint8_t color[3];
    EnvGetFogColor(m_env, color);
    EXPECT_EQ(96, color[2]);
    // Gone, the environment switches the fog off.
    EnvDestroy(m_env);
    // Cleared so that TearDown does not destroy the environment a second time.
    m_env = nullptr;
    EXPECT_EQ(0.0f, Fogs().back().Payload<DdiCmdSetFog>().end);
}

TEST_F(EnvBlend, LightZoneThreeIsAFault) {
    Load(TwoLooks());
    // The fault happens in the child process of the death test, so the environment here survives
    // for TearDown.
    EXPECT_DEATH(EnvSetLightZone(m_env, 3), "zone");
}

} // namespace
