// Environment blocks from the map writer read into records, and the blocks
// the reader refuses.

#include "engine/map/environment/env.h"

#include "tests/support/testlog.h"
#include "tools/mapgen/mapgenenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The rectangle starts at the origin and goes to every import here.
const float kRect[4] = {0.0f, 0.0f, 12288.0f, 12288.0f};
// Names are numbered by their place in the list: 0 is ramp.dds, 1 pattern.dds, 2 label. The
// written null and the literal's own terminator together close the list, so 3 is the first
// reference beyond it.
const char16_t kNames[] = u"ramp.dds\0pattern.dds\0label\0";
constexpr float kPi = 3.14159265358979f;

// The block is a local that dies on return, so whatever a test reads from the returned environment
// has to outlive those bytes. The caller owns the result and ends it with EnvDestroy.
MapEnvironment* Import(const MapGenEnvironment& description, const char16_t* names = kNames) {
    const MapGenBytes block = MapGenEnvironmentBlock(description);
    return EnvDataImport(kRect, (uint32_t)block.size(), block.data(), names);
}

// Two rows in every table, the second with values of its own.
MapGenEnvironment TwoRows(uint16_t minorVersion = 1) {
    MapGenEnvironment e = MapGenEnvironmentDefault();
    e.minorVersion = minorVersion;
    for (uint32_t table = 0; table < MAPGEN_ENV_TABLES; ++table) {
        // Row 0 keeps the writer's default bytes but is fitted to the row length of the chosen
        // minor version, so both rows of a table have equal length.
        e.tables[table][0].resize(MapGenEnvRowBytes(table, minorVersion));
        MapGenBytes row(MapGenEnvRowBytes(table, minorVersion), 0);
        // Each byte tells its own offset: byte 15 holds 25, so an expected 25 / 256 can come from
        // no neighbouring byte.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = (uint8_t)(10 + i);
        e.tables[table].push_back(row);
    }
    // Rows that the reader would refuse as they stand: string references
    // and the water mode.
    MapGenBytes& sky = e.tables[MAPGEN_ENV_SKY][1];
    // Each offset starts a two-byte string reference, low byte first, and 0xFFFF means no name.
    // Left alone, bytes 1 and 2 would hold 11 and 12, a reference to name 3083.
    for (size_t at : {1, 3, 5, 7})
        sky[at] = sky[at + 1] = 0xFF;
    // The first reference becomes name 0, ramp.dds; the other three stay without a name.
    sky[1] = 0;
    sky[2] = 0;
    MapGenBytes& water = e.tables[MAPGEN_ENV_WATER][1];
    // The pattern would leave mode 10 here, and the reader accepts modes up to 3.
    water[0] = 2;
    // Bytes 53 and 54 refer to name 1, pattern.dds, and the reference after them to none.
    water[53] = 1;
    water[54] = 0;
    water[55] = water[56] = 0xFF;
    // Row 0 refers to no name in any table, so a record left on row 0 reads null for its textures
    // and its label.
    e.tables[MAPGEN_ENV_WATER][0][53] = e.tables[MAPGEN_ENV_WATER][0][54] = 0xFF;
    e.tables[MAPGEN_ENV_WATER][0][55] = e.tables[MAPGEN_ENV_WATER][0][56] = 0xFF;
    for (uint32_t table : {MAPGEN_ENV_SKY}) {
        MapGenBytes& row = e.tables[table][0];
        for (size_t at : {1, 3, 5, 7})
            row[at] = row[at + 1] = 0xFF;
    }
    // The cloud texture reference sits at bytes 8 and 9. In the second row the pattern would
    // otherwise make it 18 and 19, far beyond the three names.
    e.tables[MAPGEN_ENV_CLOUDS][0][8] = e.tables[MAPGEN_ENV_CLOUDS][0][9] = 0xFF;
    e.tables[MAPGEN_ENV_CLOUDS][1][8] = e.tables[MAPGEN_ENV_CLOUDS][1][9] = 0xFF;
    // A label row is nothing but one reference, so both rows are replaced whole: none in row 0,
    // name 2 in row 1.
    e.tables[MAPGEN_ENV_LABELS][0] = {0xFF, 0xFF};
    e.tables[MAPGEN_ENV_LABELS][1] = {2, 0};
    return e;
}

// Puts the same row index in every table. Row 0, the default, makes the record override nothing.
// The radii are given plain; the reader stores their squares.
MapGenEnvLocal Local(int32_t x, int32_t y, uint32_t inner, uint32_t outer, uint16_t row = 0) {
    MapGenEnvLocal local = {};
    for (uint16_t& r : local.rows)
        r = row;
    local.x = x;
    local.y = y;
    local.innerRadius = inner;
    local.outerRadius = outer;
    return local;
}

TEST(EnvData, GlobalAndLocalRecordsDecodeTheirRows) {
    MapGenEnvironment e = TwoRows();
    // With every index at 1 the global record shows the patterned rows, while the local record
    // below stays on row 0.
    for (uint16_t& r : e.globalRows)
        r = 1;
    // Angles count 256 steps to a full turn, so 64 is a quarter turn, or pi / 2.
    e.sunAngle = 64;
    e.locals.push_back(Local(-100, 200, 300, 400));
    MapEnvironment* const env = Import(e);
    ASSERT_NE(nullptr, env);
    const EnvRecord& g = EnvGetGlobalRecord(env);
    EXPECT_EQ(ENV_OVERRIDE_ALL, g.overrides);
    EXPECT_FLOAT_EQ(kPi / 2.0f, g.settings.light.sunAngle);
    EXPECT_EQ(10.0f / 256.0f, g.settings.clouds.opacity);
    // The scale comes from byte 5, which holds 15: 1 + 240 / 256 = 1.9375.
    EXPECT_EQ(1.0f + 16.0f * 15.0f / 256.0f, g.settings.clouds.textureScale);
    const uint8_t fogColor[3] = {10, 11, 12};
    EXPECT_EQ(0, memcmp(fogColor, g.settings.fog.color, 3));
    // Bytes 13..16 and 17..20 as little-endian numbers.
    EXPECT_EQ((float)(13u | 14u << 8 | 15u << 16 | 16u << 24), g.settings.fog.start);
    EXPECT_EQ(std::u16string(u"label"), g.settings.label);
    EXPECT_EQ(std::u16string(u"ramp.dds"), g.settings.sky.rampTexture);
    EXPECT_EQ(nullptr, g.settings.sky.sunTexture);
    EXPECT_EQ(2u, g.settings.water.mode);
    EXPECT_EQ(std::u16string(u"pattern.dds"), g.settings.water.patternTexture);
    EXPECT_EQ(25.0f / 256.0f, g.settings.sky.hazeBias);

    // A local record of all-zero indices overrides nothing, yet holds row 0.
    ASSERT_EQ(1u, EnvGetRecordCount(env));
    const EnvRecord& local = EnvGetRecord(env, 0);
    EXPECT_EQ(0u, local.overrides);
    EXPECT_EQ(0.0f, local.settings.clouds.opacity);
    EXPECT_EQ(1u, local.settings.water.mode); // the writer's default water
    EXPECT_EQ(nullptr, local.settings.label);
    EXPECT_EQ(-100.0f, local.centerX);
    // 300 squared; the outer radius of 400 likewise becomes 160000.
    EXPECT_EQ(90000.0f, local.innerSq);
    EXPECT_EQ(160000.0f, local.outerSq);
    EXPECT_TRUE(local.polygon.Count() == 0);
    // The global record and the names' one cache entry each.
    EXPECT_EQ(1u, EnvStringRefs(u"RAMP.dds"));
    // The references g and local point into the environment and must not be used after this. The
    // string count takes no environment, so a name left behind here would also upset later tests.
    EnvDestroy(env);
    EXPECT_EQ(0u, EnvStringCount());
}

TEST(EnvData, MinorVersionZeroReadsShortSkyRowsWithoutHazeBias) {
    MapGenEnvironment e = TwoRows(0);
    for (uint16_t& r : e.globalRows)
        r = 1;
    MapEnvironment* const env = Import(e);
    ASSERT_NE(nullptr, env);
    EXPECT_EQ(0.0f, EnvGetGlobalRecord(env).settings.sky.hazeBias);
    // Byte 14 holds 24. Reading it correctly from row 1 also proves the reader steps by the
    // shorter row length; a longer step would start row 1 too late.
    EXPECT_EQ(24.0f / 256.0f, EnvGetGlobalRecord(env).settings.sky.sunSize);
    EnvDestroy(env);
}

TEST(EnvData, OverrideFlagsSkipTheUnusedBit) {
    MapGenEnvironment e = TwoRows();
    MapGenEnvLocal local = Local(0, 0, 0, 10);
    // One flag for each table, in table order. The values jump from 0x8 to 0x20, leaving 0x10
    // without a table.
    const uint32_t flags[MAPGEN_ENV_TABLES] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100};
    for (uint32_t table = 0; table < MAPGEN_ENV_TABLES; ++table) {
        // Each pass stores a copy with row 1 in a single table and then resets the index, so
        // record number and table number agree in the check below.
        local.rows[table] = 1;
        e.locals.push_back(local);
        local.rows[table] = 0;
    }
    MapEnvironment* const env = Import(e);
    ASSERT_NE(nullptr, env);
    for (uint32_t table = 0; table < MAPGEN_ENV_TABLES; ++table)
        EXPECT_EQ(flags[table], EnvGetRecord(env, table).overrides) << table;
    EnvDestroy(env);
}

TEST(EnvData, WindElevationWrapsAboveAQuarterTurn) {
    MapGenEnvironment e = TwoRows();
    // A wind row is azimuth, elevation, gustiness and speed, one byte each. Elevation 64 is the
    // last value taken as it stands and 65 the first to have a full turn subtracted: 1.595 - 6.283
    // = -4.688.
    e.tables[MAPGEN_ENV_WIND][0] = {0, 64, 0, 255};
    e.tables[MAPGEN_ENV_WIND][1] = {128, 65, 128, 0};
    e.globalRows[MAPGEN_ENV_WIND] = 0;
    MapGenEnvLocal local = Local(0, 0, 0, 10);
    local.rows[MAPGEN_ENV_WIND] = 1;
    e.locals.push_back(local);
    MapEnvironment* const env = Import(e);
    ASSERT_NE(nullptr, env);
    const EnvWindSettings& calm = EnvGetGlobalRecord(env).settings.wind;
    EXPECT_EQ(64.0f * 6.28318530717958647692f / 256.0f, calm.elevation);
    EXPECT_FLOAT_EQ(kPi / 2.0f, calm.elevation);
    // The divisor is 256, so the largest byte gives about 996.1 and never the full 1000.
    EXPECT_EQ(255.0f * 1000.0f / 256.0f, calm.speed);
    const EnvWindSettings& wrapped = EnvGetRecord(env, 0).settings.wind;
    EXPECT_EQ(65.0f * 6.28318530717958647692f / 256.0f - 6.28318530717958647692f, wrapped.elevation);
    EXPECT_FLOAT_EQ(kPi, wrapped.azimuth);
    EXPECT_EQ(0.5f, wrapped.gustiness);
    EnvDestroy(env);
}

TEST(EnvData, TagsAttachToTheirRecordOrTheGlobalOne) {
    MapGenEnvironment e = TwoRows();
    e.locals = {Local(0, 0, 0, 10), Local(50, 0, 0, 10)};
    // Each entry is the tag's id, the record index and a flag. Index 0xFFFF stands for the global
    // record, and flag 1 reads back as inactive.
    e.tags = {{7, 0xFFFF, 0}, {8, 1, 1}};
    MapEnvironment* const env = Import(e);
    ASSERT_NE(nullptr, env);
    const EnvTag* const global = EnvFindTag(env, 7);
    ASSERT_NE(nullptr, global);
    EXPECT_EQ(ENV_TAG_GLOBAL, global->index);
    // Pointers are compared on purpose: the lookup by id and the record must lead to the same
    // EnvTag, not to equal copies.
    EXPECT_EQ(global, EnvGetGlobalRecord(env).tag);
    const EnvTag* const second = EnvFindTag(env, 8);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1u, second->index);
    EXPECT_EQ(ENV_TAG_INACTIVE, second->flags);
    EXPECT_EQ(second, EnvGetRecord(env, 1).tag);
    EXPECT_EQ(nullptr, EnvGetRecord(env, 0).tag);
    EXPECT_EQ(nullptr, EnvFindTag(env, 9));
    EnvDestroy(env);
}

TEST(EnvData, PolygonsTakeTheirCentroidAndBoundingDistance) {
    MapGenEnvironment e = TwoRows();
    // The first record's position and outer radius are deliberately far from the polygon's, so the
    // checks can tell that both are replaced. Its inner radius of 25 is kept and squared to 625.
    // The second record has no polygon and stays a circle.
    e.locals = {Local(5000, 5000, 25, 10), Local(0, 0, 0, 10)};
    e.withPolygons = true;
    // Two records for the first environment append in order.
    e.polygons = {{0, {{0.0f, 0.0f}, {400.0f, 0.0f}}}, {0, {{400.0f, 300.0f}, {0.0f, 300.0f}}}};
    MapEnvironment* const env = Import(e);
    ASSERT_NE(nullptr, env);
    const EnvRecord& polygon = EnvGetRecord(env, 0);
    ASSERT_EQ(4u, polygon.polygon.Count());
    EXPECT_EQ(400.0f, polygon.polygon[2].x);
    EXPECT_EQ(200.0f, polygon.centerX);
    EXPECT_EQ(150.0f, polygon.centerY);
    // The centre (200, 150) lies 250 from each corner, which gives 62500.
    EXPECT_EQ(200.0f * 200.0f + 150.0f * 150.0f, polygon.outerSq);
    EXPECT_EQ(625.0f, polygon.innerSq);
    EXPECT_TRUE(EnvGetRecord(env, 1).polygon.Count() == 0);
    EnvDestroy(env);
}

// One way to spoil an otherwise good block. The test calls spoil twice, first with the description
// alone and then with the written block alone, so each lambda must check its own pointer and leave
// the other call without effect.
struct Refusal {
    const char* name;
    void (*spoil)(MapGenEnvironment* e, MapGenBytes* block);
    // A part of the log line that must appear exactly once.
    const char* line;
};

// Each entry spoils one thing only, since the test expects a single log line. The entries build on
// two rows per table, three names and one local record, so changing that base can turn a refused
// value into a valid one.
const Refusal kRefusals[] = {
    {"magic",
     [](MapGenEnvironment*, MapGenBytes* b) {
         if (b)
             (*b)[0] ^= 1;
     },
     "no environment magic"},
    {"short",
     [](MapGenEnvironment*, MapGenBytes* b) {
         // Seven bytes are too few for the header, and the reader reports this with the same line
         // as a wrong magic.
         if (b)
             b->resize(7);
     },
     "no environment magic"},
    {"version",
     [](MapGenEnvironment* e, MapGenBytes*) {
         if (e)
             e->version = 15;
     },
     "version is not 16"},
    {"chunk order",
     [](MapGenEnvironment*, MapGenBytes* b) {
         if (b)
             (*b)[8] = 1;
     },
     "missing or out of order"},
    {"table overrun",
     [](MapGenEnvironment*, MapGenBytes* b) {
         if (b)
             b->resize(40);
     },
     "runs past the block"},
    {"row index",
     [](MapGenEnvironment* e, MapGenBytes*) {
         // Two rows make 0 and 1 valid, so 2 is the first index refused.
         if (e)
             e->globalRows[MAPGEN_ENV_WIND] = 2;
     },
     "row index lies beyond"},
    {"local row index",
     [](MapGenEnvironment* e, MapGenBytes*) {
         if (e)
             e->locals[0].rows[MAPGEN_ENV_FOG] = 9;
     },
     "row index lies beyond"},
    {"water mode",
     [](MapGenEnvironment* e, MapGenBytes*) {
         if (e)
             e->tables[MAPGEN_ENV_WATER][1][0] = 4;
     },
     "water mode lies beyond 3"},
    {"end tag",
     [](MapGenEnvironment*, MapGenBytes* b) {
         // The end tag is the block's last byte; this entry changes it and the next one removes
         // it.
         if (b)
             b->back() = 254;
     },
     "no end tag"},
    {"no end",
     [](MapGenEnvironment*, MapGenBytes* b) {
         if (b)
             b->pop_back();
     },
     "no end tag"},
    {"string",
     [](MapGenEnvironment* e, MapGenBytes*) {
         if (e)
             e->tables[MAPGEN_ENV_LABELS][1] = {3, 0};
     },
     "string reference lies beyond"},
    {"tag index",
     [](MapGenEnvironment* e, MapGenBytes*) {
         // With a single local record, index 1 is the first that names nothing.
         if (e)
             e->tags.push_back({3, 1, 0});
     },
     "tag names no environment"},
    {"polygon index",
     [](MapGenEnvironment* e, MapGenBytes*) {
         if (!e)
             return;
         e->withPolygons = true;
         // The triangle itself is valid, so the index is the only reason to refuse it.
         e->polygons = {{1, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}}};
     },
     "polygon names no environment"},
    {"polygon of two",
     [](MapGenEnvironment* e, MapGenBytes*) {
         if (!e)
             return;
         e->withPolygons = true;
         e->polygons = {{0, {{0.0f, 0.0f}, {1.0f, 0.0f}}}};
     },
     "fewer than three points"},
    {"polygon point",
     [](MapGenEnvironment* e, MapGenBytes*) {
         if (!e)
             return;
         e->withPolygons = true;
         e->polygons = {{0, {{0.0f, 0.0f}, {NAN, 0.0f}, {0.0f, 1.0f}}}};
     },
     "polygon point is no number"},
};

TEST(EnvData, RefusedBlocksLogAndLeaveNothing) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        MapGenEnvironment e = TwoRows();
        for (uint16_t& r : e.globalRows)
            r = 1;
        e.locals = {Local(0, 0, 0, 10, 1)};
        // The order matters: the description must be spoiled before the block is written from it,
        // and the bytes can be spoiled only afterwards.
        refusal.spoil(&e, nullptr);
        MapGenBytes block = MapGenEnvironmentBlock(e);
        refusal.spoil(nullptr, &block);
        // Capture starts after the block is written, so the counts below cover the import and not
        // the writer.
        CTestLogCapture log;
        MapEnvironment* const env = EnvDataImport(kRect, (uint32_t)block.size(), block.data(), kNames);
        EXPECT_EQ(nullptr, env);
        // This has work to do when an import wrongly succeeds: its names would otherwise stay
        // counted and fail the entries that follow.
        EnvDestroy(env);
        // The first count rules out a second complaint about the same block; the next one checks
        // that the reason is the expected one.
        EXPECT_EQ(1u, log.CountLines("Environment: ")) << log.Text();
        EXPECT_EQ(1u, log.CountLines(refusal.line)) << log.Text();
        EXPECT_EQ(0u, EnvStringCount());
    }
}

// The block is cut after writing because the description holds the points themselves and so cannot
// state a count that disagrees with them.
TEST(EnvData, PolygonRecordsThatRunPastTheBlockAreRefused) {
    MapGenEnvironment e = TwoRows();
    e.locals = {Local(0, 0, 0, 10)};
    e.withPolygons = true;
    e.polygons = {{0, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}}};
    MapGenBytes block = MapGenEnvironmentBlock(e);
    // The end tag and the last point's y go; the count still says three.
    block.resize(block.size() - 5);
    CTestLogCapture log;
    EXPECT_EQ(nullptr, EnvDataImport(kRect, (uint32_t)block.size(), block.data(), kNames));
    EXPECT_EQ(1u, log.CountLines("a polygon runs past the block")) << log.Text();
}

// A null name list is accepted here because no row of the default block refers to a name.
TEST(EnvData, TheWritersDefaultBlockReadsWithoutNames) {
    MapEnvironment* const env = Import(MapGenEnvironmentDefault(), nullptr);
    ASSERT_NE(nullptr, env);
    EXPECT_EQ(nullptr, EnvGetGlobalRecord(env).settings.water.patternTexture);
    EXPECT_EQ(nullptr, EnvGetGlobalRecord(env).settings.clouds.texture);
    EnvDestroy(env);
}

// The record is filled without any block, so these literals are the reference for the built-in
// values and must change with them. Neighbours such as params 8 and 9 differ, which would expose
// values shifted by one place.
TEST(EnvData, TheDefaultRecordHoldsTheBuiltInLook) {
    EnvRecord record;
    EnvRecordDefault(&record);
    EXPECT_EQ(ENV_OVERRIDE_ALL, record.overrides);
    EXPECT_EQ(15000.0f, record.settings.fog.end);
    EXPECT_EQ(96, record.settings.fog.color[2]);
    EXPECT_EQ(0xD0, record.settings.water.color1[0]);
    EXPECT_EQ(0xC0, record.settings.water.color1[3]);
    EXPECT_EQ(0.5f, record.settings.water.params[9]);
    EXPECT_EQ(0.0f, record.settings.water.params[8]);
    EXPECT_EQ(1600.0f, record.settings.clouds.height);
}

} // namespace
