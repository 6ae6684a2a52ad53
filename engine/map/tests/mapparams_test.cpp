// Map parameters, mission starts and map lights, read from the map writer's
// blocks.

#include "engine/map/maplight.h"
#include "engine/map/mapmission.h"
#include "engine/map/mapparams.h"

#include "base/rtl/core/str.h"
#include "tests/support/testmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float PI = 3.14159265358979f;

bool ReadParams(const MapGenBytes& block, MapParams* params, const char16_t* name = u"map.dat") {
    return MapParamsRead(params, name, (uint32_t)block.size(), block.data());
}

TEST(MapParams, RefusesBlocksOfOtherShapes) {
    const MapGenBytes good = MapGenParamsBlock(MapGenParams());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* title;
        MapGenBytes block;
    };
    auto withRect = [](float x0, float y0, float x1, float y1) {
        MapGenParams params;
        params.rect[0] = x0;
        params.rect[1] = y0;
        params.rect[2] = x1;
        params.rect[3] = y1;
        return MapGenParamsBlock(params);
    };
    const Case cases[] = {
        {"16 bytes", MapGenBytes(good.begin(), good.begin() + 16)},
        {"one byte short", MapGenBytes(good.begin(), good.end() - 1)},
        {"other magic",
         [&] {
             MapGenBytes b = good;
             b[0] ^= 1;
             return b;
         }()},
        {"version 1", MapGenParamsBlock(MapGenParams(), 1)},
        {"version 3", MapGenParamsBlock(MapGenParams(), 3)},
        {"NaN side", withRect(nan, 0, 3072, 3072)},
        {"infinite side", withRect(0, 0, inf, 3072)},
        {"inverted x", withRect(3072, 0, 0, 3072)},
        {"inverted y", withRect(0, 3072, 3072, 0)},
        {"4097 cells wide", withRect(0, 0, 393312, 3072)},
        {"4097 cells high", withRect(0, -196656, 3072, 196656)},
        {"east of the widest side from the origin", withRect(393216, 0, 393312, 3072)},
        {"south of the widest side from the origin", withRect(0, -393312, 3072, -393216)},
        {"far from the origin", withRect(1.0e30f, 0, 1.0e30f, 3072)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        MapParams params = {};
        params.flags = 0xABCD;
        EXPECT_FALSE(ReadParams(c.block, &params));
        EXPECT_EQ(0xABCDu, params.flags);
    }
    // The widest map the terrain holds, and a longer block, read.
    MapParams params;
    EXPECT_TRUE(ReadParams(withRect(-196608, -196608, 196608, 196608), &params));
    EXPECT_EQ(196608.0f, params.rect[2]);
    EXPECT_TRUE(ReadParams(withRect(390144, -393216, 393216, -390144), &params)) << "a corner a side away";
    MapGenBytes longer = good;
    longer.push_back(0);
    EXPECT_TRUE(ReadParams(longer, &params));
    // An empty rect is not inverted.
    EXPECT_TRUE(ReadParams(withRect(0, 0, 0, 0), &params));
}

TEST(MapParams, VersionsAndFlags) {
    struct Case {
        uint32_t flags;
        uint32_t read;
    };
    const Case cases[] = {
        {0x00000001, 0x01000001}, // version 0 reads as 1, without the new-format bit
        {0x02000000, 0x02000000}, {0x03000000, 0x03000020},
        {0x07000101, 0x07000121}, {0x02000020, 0x02000020}, // a set bit is kept
    };
    for (const Case& c : cases) {
        MapGenParams gen;
        gen.flags = c.flags;
        MapParams params;
        ASSERT_TRUE(ReadParams(MapGenParamsBlock(gen), &params));
        EXPECT_EQ(c.read, params.flags) << std::hex << c.flags;
    }
}

TEST(MapParams, IdentifierIsKeyedToTheFileName) {
    MapGenParams gen;
    gen.rect[0] = -1.5f;
    gen.identifier[0] = 1;
    gen.identifier[1] = 2;
    gen.identifier[2] = 0x80000000;
    gen.identifier[3] = 0;
    const MapGenBytes block = MapGenParamsBlock(gen);
    MapParams a;
    MapParams b;
    MapParams upper;
    ASSERT_TRUE(ReadParams(block, &a, u"maps/first.map"));
    ASSERT_TRUE(ReadParams(block, &b, u"maps/second.map"));
    ASSERT_TRUE(ReadParams(block, &upper, u"MAPS/FIRST.MAP"));
    const uint32_t key = StrHashI(u"aps/first.map") * 2 ^ StrHashI(u"maps/first.map");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(gen.identifier[i] ^ key, a.identifier[i]) << i;
        EXPECT_NE(a.identifier[i], b.identifier[i]) << i;
        EXPECT_EQ(a.identifier[i], upper.identifier[i]) << i; // the hash ignores case
    }
    EXPECT_EQ(-1.5f, a.rect[0]);
    EXPECT_EQ(3072.0f, a.rect[3]);
}

TEST(MapParams, CreateCentresWholeChunks) {
    struct Case {
        Coord2f size;
        float rect[4];
    };
    const Case cases[] = {
        {{6144, 6144}, {-3072, -3072, 3072, 3072}},
        {{9216, 3072}, {-3072, 0, 6144, 3072}},
        {{0, 0}, {0, 0, 0, 0}},
        {{49152, 12288}, {-24576, -6144, 24576, 6144}},
    };
    for (const Case& c : cases) {
        MapParams params;
        memset(&params, 0xFF, sizeof(params));
        MapParamsCreate(&params, c.size);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.rect[i], params.rect[i]) << c.size.x << " x " << c.size.y << " side " << i;
        EXPECT_EQ(0x3000020u, params.flags);
        for (uint32_t word : params.identifier)
            EXPECT_EQ(0u, word);
    }
}

TEST(MapParamsDeathTest, CreateAssertsWholeChunks) {
    MapParams params;
    EXPECT_DEATH(MapParamsCreate(&params, {4000, 3072}), "chunkDims.x \\* CHUNK_DIMS == dims.x");
    EXPECT_DEATH(MapParamsCreate(&params, {3072, 100}), "chunkDims.y \\* CHUNK_DIMS == dims.y");
    const MapGenBytes block = MapGenParamsBlock(MapGenParams());
    EXPECT_DEATH(ReadParams(block, &params, u""), "filename\\[0\\]");
}

MapGenBytes MissionBlock() {
    MapGenMission mission;
    mission.eye[0] = 1;
    mission.eye[1] = 2;
    mission.eye[2] = -3;
    mission.target[2] = 9;
    mission.starts[0] = {{-100, 200, 127, 5}, {1, 2, -127, 6}};
    mission.starts[1] = {{7, -8, 64, 0xFFFFFFFF}};
    mission.withType2 = true;
    mission.type2 = {{0.5f, -0.25f}};
    return MapGenMissionBlock(mission);
}

TEST(MapMission, ReadsEveryList) {
    const MapGenBytes block = MissionBlock();
    MapMission mission;
    ASSERT_TRUE(MapMissionRead(&mission, (uint32_t)block.size(), block.data()));
    Coord3f eye;
    Coord3f target;
    MapMissionGetParamPoints(mission, &eye, &target);
    EXPECT_EQ(-3.0f, eye.z);
    EXPECT_EQ(9.0f, target.z);
    ASSERT_EQ(2u, MapMissionGetStartCount(mission, 0));
    ASSERT_EQ(1u, MapMissionGetStartCount(mission, 1));
    ASSERT_EQ(1u, MapMissionGetStartCount(mission, 2));
    const MapMissionStart* start = MapMissionGetStart(mission, 0, 0);
    EXPECT_EQ(-100.0f, start->x);
    EXPECT_EQ(200.0f, start->y);
    EXPECT_EQ(PI, start->rotation);
    EXPECT_EQ(5u, start->extra);
    EXPECT_EQ(-PI, MapMissionGetStart(mission, 0, 1)->rotation);
    EXPECT_EQ(64 * PI / 127, MapMissionGetStart(mission, 1, 0)->rotation);
    EXPECT_EQ(0xFFFFFFFFu, MapMissionGetStart(mission, 1, 0)->extra);
    start = MapMissionGetStart(mission, 2, 0);
    EXPECT_EQ(0.5f, start->x);
    EXPECT_EQ(-0.25f, start->y);
    EXPECT_EQ(0.0f, start->rotation);
    EXPECT_EQ(0u, start->extra);
    EXPECT_EQ(nullptr, MapMissionGetStart(mission, 1, 1));
    EXPECT_EQ(nullptr, MapMissionGetStart(mission, 2, 7));
}

TEST(MapMission, ReadsListsAsFarAsTheyGo) {
    const MapGenBytes block = MissionBlock();
    const size_t header = 32;
    const size_t afterType0 = header + 2 + 2 * 13;
    const size_t afterType1 = afterType0 + 2 + 13;
    struct Case {
        const char* title;
        size_t bytes;
        bool result;
        uint32_t counts[3];
    };
    const Case cases[] = {
        {"whole", block.size(), true, {2, 1, 1}},
        {"type-2 record cut", block.size() - 1, true, {2, 1, 0}},
        {"ends after the type-1 list", afterType1, true, {2, 1, 0}},
        {"one byte of the type-2 count", afterType1 + 1, true, {2, 1, 0}},
        {"type-1 list cut", afterType1 - 1, true, {2, 0, 0}},
        {"type-0 list cut", afterType0 - 1, true, {0, 0, 0}},
        {"header only", header, true, {0, 0, 0}},
        {"target cut", header - 1, false, {0, 0, 0}},
        {"nothing", 0, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        MapMission mission;
        EXPECT_EQ(c.result, MapMissionRead(&mission, (uint32_t)c.bytes, block.data()));
        for (uint32_t type = 0; type < MAP_MISSION_START_TYPES; ++type)
            EXPECT_EQ(c.counts[type], MapMissionGetStartCount(mission, type)) << type;
    }
    // An empty type-2 list reads as none.
    MapGenMission empty;
    empty.withType2 = true;
    const MapGenBytes emptyBlock = MapGenMissionBlock(empty);
    MapMission mission;
    EXPECT_TRUE(MapMissionRead(&mission, (uint32_t)emptyBlock.size(), emptyBlock.data()));
    EXPECT_EQ(0u, MapMissionGetStartCount(mission, 2));
    // Another version or magic is refused.
    for (size_t at : {0, 4}) {
        MapGenBytes other = block;
        other[at] ^= 0x40;
        EXPECT_FALSE(MapMissionRead(&mission, (uint32_t)other.size(), other.data())) << at;
    }
}

TEST(MapMission, InitGivesOneStartPerType) {
    MapMission mission;
    MapMissionInit(&mission);
    for (uint32_t type = 0; type < MAP_MISSION_START_TYPES; ++type) {
        ASSERT_EQ(1u, MapMissionGetStartCount(mission, type));
        EXPECT_EQ(0.0f, MapMissionGetStart(mission, type, 0)->x);
    }
    EXPECT_EQ(-7000.0f, mission.eye.z);
    EXPECT_EQ(1.0f, mission.target.y);
}

TEST(MapMissionDeathTest, StartTypeIsAsserted) {
    MapMission mission;
    EXPECT_DEATH(MapMissionGetStart(mission, 3, 0), "type < MAP_MISSION_START_TYPES");
    EXPECT_DEATH(MapMissionGetStartCount(mission, 3), "type < MAP_MISSION_START_TYPES");
}

TEST(MapLight, ReadsRecords) {
    const std::vector<MapGenLight> lights = {
        {10.5f, -20, -300, 50, 900, 0x10, 0x20, 0x30, 128},
        {0, 0, 7, 4000000000u, 1, 1, 2, 3, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 255},
    };
    const MapGenBytes block = MapGenLightBlock(lights);
    MapLight* const light = MapLightCreate();
    ASSERT_TRUE(MapLightRead(light, (uint32_t)block.size(), block.data()));
    ASSERT_EQ(3u, light->descs.Count());
    ASSERT_EQ(3u, light->lights.Count());
    const MapLightDesc& first = light->descs[0];
    EXPECT_EQ(10.5f, first.position.x);
    EXPECT_EQ(-20.0f, first.position.y);
    EXPECT_EQ(-300.0f, first.position.z);
    EXPECT_EQ(50.0f, first.nearRange);
    EXPECT_EQ(900.0f, first.farRange);
    EXPECT_EQ(0x10, first.color[0]);
    EXPECT_EQ(0x30, first.color[2]);
    EXPECT_EQ(0.0f, first.intensity); // code 128
    EXPECT_EQ(4000000000.0f, light->descs[1].nearRange);
    EXPECT_EQ(-30.0f, light->descs[1].intensity);
    EXPECT_EQ(255 * 0.234375f - 30, light->descs[2].intensity);
    MapLightDestroy(light);
    MapLightDestroy(nullptr);
}

TEST(MapLight, RefusesBlocksWhoseRecordsDoNotAllFit) {
    const MapGenBytes block = MapGenLightBlock({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
    struct Case {
        const char* title;
        MapGenBytes bytes;
    };
    MapGenBytes otherVersion = block;
    otherVersion[4] = 3;
    MapGenBytes otherMagic = block;
    otherMagic[3] = 'F';
    const Case cases[] = {
        {"last record cut", MapGenBytes(block.begin(), block.end() - 1)},
        {"count cut", MapGenBytes(block.begin(), block.begin() + 6)},
        {"other version", otherVersion},
        {"other magic", otherMagic},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        MapLight* const light = MapLightCreate();
        EXPECT_FALSE(MapLightRead(light, (uint32_t)c.bytes.size(), c.bytes.data()));
        EXPECT_EQ(0u, light->descs.Count());
        EXPECT_EQ(0u, light->lights.Count());
        MapLightDestroy(light);
    }
}

} // namespace
