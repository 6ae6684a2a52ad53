// The zones block: the writer's loaded form imported field by field, its
// stored form bloated into the loaded form with every raster computed, and
// each malformed block refused with a line and no component.

#include "engine/map/zones/tests/zntestkit.h"

#include "base/rtl/core/bytes.h"
#include "tests/support/testlog.h"
#include "tools/mapgen/mapgenzones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the zones block in its two forms, both produced by the map generator's writer from the
// same description. The loaded form goes straight to ZnImport with a list of model names; the
// stored form goes through ZnBloat first, which works out the rasters, and its output is then
// imported like any other loaded block. Most tests start from Meadow, change a few fields or
// bytes, and compare the component with the description. The malformed cases expect one log line
// and no result. Several tests patch or read bytes at offsets worked out by hand, so they depend
// on the exact layout of the block.
const float kRect[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};

std::vector<float> Flat(const std::vector<Coord2f>& polygon) {
    std::vector<float> xy;
    for (const Coord2f& v : polygon) {
        xy.push_back(v.x);
        xy.push_back(v.y);
    }
    return xy;
}

// A defId of 0 means the zone grows nothing. The fields not set here keep the writer's defaults.
MapGenZone Zone(uint32_t defId, const std::vector<Coord2f>& polygon) {
    MapGenZone zone;
    zone.defId = defId;
    zone.xy = Flat(polygon);
    return zone;
}

// A regular polygon of count vertices, clockwise with y north.
std::vector<Coord2f> Ring(uint32_t count, float cx, float cy, float radius) {
    std::vector<Coord2f> polygon;
    // Dividing the turn by count leaves the last vertex one step short of the first, so the
    // polygon is not closed by a repeated point.
    for (uint32_t i = 0; i < count; ++i) {
        const float angle = -6.2831853f * (float)i / (float)count;
        polygon.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
    return polygon;
}

// Two definitions (a tree and a grass layer with two models) over three
// zones, the second growing nothing.
MapGenZones Meadow() {
    MapGenZones zones;
    MapGenZoneDef trees;
    trees.id = 3;
    MapGenZoneDef grass;
    grass.id = 5;
    // The layer edited here is the one a new definition already has, so both definitions end up
    // with a single layer.
    grass.layers[0].size = 2.0f;
    grass.layers[0].models = {u"grass1.mdl", u"grass2.mdl"};
    grass.layers[0].weights = {0.5f, 1.0f};
    grass.layers[0].flags = {0, 0x40};
    // The order fixes the name indices used by the tests: tree.mdl is 0, grass1.mdl 1 and
    // grass2.mdl 2.
    zones.defs = {trees, grass};
    zones.zones = {Zone(3, ZnTestRect(100, 100, 900, 700)), Zone(0, ZnTestRect(1000, 1000, 1500, 2000)),
                   Zone(5, Ring(12, 3000, 3000, 800))};
    zones.zones[2].seed = 99;
    // The stored form keeps the water level as this 16-bit code; tests of the loaded form set
    // waterLevel instead.
    zones.zones[2].heightCode = 40000;
    return zones;
}

// The double-zero-terminated dependency list of names.
std::u16string NameList(const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const std::u16string& name : names)
        list += name + u'\0';
    // This zero ends the list, after the one that ends each name. With no names the list is this
    // zero followed by the string's own terminator.
    return list + u'\0';
}

MapZones* Import(const MapGenBytes& block, const std::vector<std::u16string>& names) {
    // The list lives only until this function returns, so the tests that read model names
    // afterwards also rely on the component not pointing into it.
    const std::u16string list = NameList(names);
    return ZnImport(kRect, 0, (uint32_t)block.size(), block.data(), list.c_str());
}

// The loaded form of a stored block, or nothing when the bloat refuses it.
std::vector<uint8_t> Bloat(const MapGenBytes& stored) {
    TArray<uint8_t> out;
    if (!ZnBloat(kRect, 0, (uint32_t)stored.size(), stored.data(), &out))
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Zones share one vertex array; a zone owns the run of vertexCount entries that starts at
// firstVertex.
std::vector<Coord2f> VerticesOf(const MapZones* zones, const IZones::Zone* zone) {
    return std::vector<Coord2f>(zones->vertices.begin() + zone->firstVertex,
                                zones->vertices.begin() + zone->firstVertex + zone->vertexCount);
}

// The raster bytes of a zone.
std::vector<uint8_t> RasterOf(const MapZones* zones, const IZones::Zone* zone) {
    const int32_t* r = zone->rasterRect;
    // The rectangle is west, south, east, north in raster cells, and four cells share a byte at
    // two bits each. For 10, 11, 22, 23 that is 12 * 12 / 4 = 36 bytes.
    const uint32_t bytes = (uint32_t)((r[2] - r[0]) * (r[3] - r[1]) / 4);
    const TArray<uint8_t>& raster = ZnZonesGetRaster(zones);
    return std::vector<uint8_t>(raster.begin() + zone->rasterOffset,
                                raster.begin() + zone->rasterOffset + bytes);
}

TEST(ZnData, AnEmptyBlockImportsToAnEmptyComponent) {
    ZnSetDetail(1);
    MapZones* zones = Import(MapGenZonesBlock(MapGenZones()), {});
    ASSERT_TRUE(zones);
    EXPECT_EQ(0u, ZnZoneCount(zones));
    // Definitions are looked up by id in this array, and id 0 stands for none, so its slot exists
    // even in an empty map.
    EXPECT_EQ(1u, zones->defArray.Count()) << "only the slot of id 0";
    EXPECT_EQ(0u, ZnZonesGetRaster(zones).Count());
    ZnDestroy(zones);
}

TEST(ZnData, DefinitionsTakeTheirModelNamesInOrderAndTexturesTheirSizeCodes) {
    MapGenZones data = Meadow();
    // An odd count: the last code is the low nibble, the high one is noise.
    data.textures = {{2, 1}, {1, 3}, {0, 14}};
    MapZones* zones = Import(MapGenZonesBlock(data), MapGenZoneNames(data));
    ASSERT_TRUE(zones);
    const ZoneDef* grass = ZnDefGet(zones, 5);
    ASSERT_TRUE(grass);
    ASSERT_EQ(2u, grass->modelCount);
    EXPECT_EQ(std::u16string(u"grass1.mdl"), grass->modelNames[0]);
    EXPECT_EQ(std::u16string(u"grass2.mdl"), grass->modelNames[1]);
    EXPECT_EQ(0x40u, grass->modelFlags[1]);
    EXPECT_EQ(std::u16string(u"tree.mdl"), ZnDefGet(zones, 3)->modelNames[0]);

    const struct {
        const char16_t* name;
        uint32_t width;
        uint32_t height;
    } expected[] = {{u"grass2.mdl", 16, 8}, {u"grass1.mdl", 32, 16}, {u"tree.mdl", 1024, 1024}};
    // Each texture pairs a name index with a size code, so {2, 1} is grass2.mdl with code 1. The
    // codes checked here give 1 as 16 x 8, 3 as 32 x 16 and 14 as 1024 x 1024. The pairs are out
    // of name order, so a reader that ignored the index would fail.
    for (const auto& e : expected) {
        const ZnClusterTexture* texture = ZnModelsFindTexture(zones, e.name);
        ASSERT_TRUE(texture);
        EXPECT_EQ(e.width, texture->width);
        EXPECT_EQ(e.height, texture->height);
    }
    ZnDestroy(zones);
}

TEST(ZnData, TheHighNibbleAfterAnOddCountIsIgnored) {
    MapGenZones data = Meadow();
    data.textures = {{0, 15}};
    MapGenBytes block = MapGenZonesBlock(data);
    // Sub-chunk 2 follows sub-chunk 1: tag, length, count, one index, codes.
    const uint32_t defsLength = ByteLoadLe32(block.data() + 9);
    // In order: the header, tag and length of the definitions, their bytes, tag and length of the
    // textures, a one-byte count and one four-byte index.
    const size_t codeAt = 8 + 5 + defsLength + 5 + 1 + 4;
    // Checks the offset before anything is overwritten: the single code 15 fills the low nibble
    // and the high one is 0. A change of layout fails here instead of damaging some other byte.
    ASSERT_EQ(0x0Fu, block[codeAt]);
    block[codeAt] = 0xA0; // code 0 with noise above
    MapZones* zones = Import(block, MapGenZoneNames(data));
    ASSERT_TRUE(zones);
    const ZnClusterTexture* texture = ZnModelsFindTexture(zones, u"tree.mdl");
    ASSERT_TRUE(texture);
    // The low nibble 0 means 8 x 8; the A above it must not reach the size.
    EXPECT_EQ(8u, texture->width);
    EXPECT_EQ(8u, texture->height);
    ZnDestroy(zones);
}

TEST(ZnData, ZonesKeepTheirFieldsAndAZoneOverAHundredVerticesIsSkipped) {
    CTestLogCapture log;
    MapGenZones data = Meadow();
    // The rings of 100 and 101 vertices stand on either side of the limit, and the rectangle after
    // them shows that the import goes on past a skipped zone.
    data.zones = {Zone(3, Ring(100, 3000, 3000, 1000)), Zone(3, Ring(101, 3000, 3000, 1000)),
                  Zone(5, ZnTestRect(100, 100, 900, 700))};
    data.zones[0].waterLevel = 12.6f;
    data.zones[0].rasterOffset = 4;
    data.zones[0].rasterRect[0] = 10;
    data.zones[0].rasterRect[1] = 11;
    data.zones[0].rasterRect[2] = 22;
    data.zones[0].rasterRect[3] = 23;
    data.zones[2].seed = 200;
    data.zones[2].waterLevel = -7.5f;
    // 64 bytes are enough for the first zone, whose 12 x 12 rectangle takes 36 bytes from offset
    // 4.
    data.raster = MapGenBytes(64, 0xFF);
    MapZones* zones = Import(MapGenZonesBlock(data), MapGenZoneNames(data));
    ASSERT_TRUE(zones);
    EXPECT_EQ(1u, log.CountLines("Zone vertex count exceeded 100"));
    // The skipped zone leaves no gap, so the third one written is found at index 1.
    ASSERT_EQ(2u, ZnZoneCount(zones));

    const IZones::Zone* first = ZnZoneGet(zones, 0);
    EXPECT_EQ(100u, first->vertexCount);
    EXPECT_EQ(13.0f, first->waterLevel) << "rounded to the nearest integer";
    EXPECT_EQ(4u, first->rasterOffset);
    EXPECT_EQ(10, first->rasterRect[0]);
    EXPECT_EQ(23, first->rasterRect[3]);
    EXPECT_EQ(ZnDefGet(zones, 3), first->def);

    const IZones::Zone* last = ZnZoneGet(zones, 1);
    // The record keeps the seed in one byte, and 200 does not fit a signed one: it would come back
    // as -56.
    EXPECT_EQ(200, last->seed);
    // Halves round away from zero, so -7.5 gives -8.
    EXPECT_EQ(-8.0f, last->waterLevel);
    EXPECT_EQ(ZnDefGet(zones, 5), last->def);
    // Also shows that firstVertex is right after a skipped zone, whose 101 vertices must not shift
    // this zone's run.
    EXPECT_EQ(Flat(ZnTestRect(100, 100, 900, 700)), Flat(VerticesOf(zones, last)));
    EXPECT_EQ(64u, ZnZonesGetRaster(zones).Count());
    ZnDestroy(zones);
}

TEST(ZnData, AStrippedBlockBloatedAndImportedGivesItsZonesWithTheirRasters) {
    const MapGenZones data = Meadow();
    // The stored block carries no rasters, so whatever raster a zone has after the import was
    // computed by the bloat.
    const std::vector<uint8_t> bloated = Bloat(MapGenZonesStoredBlock(data));
    ASSERT_FALSE(bloated.empty());
    MapZones* zones = Import(bloated, MapGenZoneNames(data));
    ASSERT_TRUE(zones);
    ASSERT_EQ(3u, ZnZoneCount(zones));

    // The same polygons made in code, their rasters computed there.
    MapZones* direct = ZnCreate(kRect, 0);
    // The default definition is enough, since only polygons and rasters are compared and the zones
    // below are made without one.
    ZnTestMakeDef(direct, {});
    for (uint32_t i = 0; i < 3; ++i) {
        const MapGenZone& stored = data.zones[i];
        std::vector<Coord2f> polygon;
        for (size_t v = 0; v < stored.xy.size(); v += 2)
            polygon.push_back({stored.xy[v], stored.xy[v + 1]});
        // Used only within this pass of the loop, because making the next zone may move the zones
        // already there.
        const IZones::Zone* made = ZnTestMakeZone(direct, 0, polygon);
        const IZones::Zone* zone = ZnZoneGet(zones, i);
        SCOPED_TRACE(i);
        EXPECT_EQ(stored.seed, zone->seed);
        EXPECT_EQ(Flat(polygon), Flat(VerticesOf(zones, zone)));
        EXPECT_EQ(stored.defId ? ZnDefGet(zones, stored.defId) : nullptr, zone->def);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(made->rasterRect[k], zone->rasterRect[k]);
        // Compares contents and not offsets, so the two components may lay out their rasters
        // differently.
        EXPECT_EQ(RasterOf(direct, made), RasterOf(zones, zone));
        // The level-0 cell at the polygon's centre lies wholly inside.
        Coord2f centre = {0.0f, 0.0f};
        for (const Coord2f& v : polygon)
            centre = {centre.x + v.x / (float)polygon.size(), centre.y + v.y / (float)polygon.size()};
        // The average of the vertices is the centre for these shapes. The first zone's centre
        // (500, 400) falls in cell (5, 4), which spans 480 to 576 by 384 to 480, well within 100
        // to 900 by 100 to 700.
        EXPECT_EQ(ZONE_CELL_INSIDE, ZnZoneClassifyCell(zones, zone, 0, (int32_t)(centre.x / 96.0f),
                                                       (int32_t)(centre.y / 96.0f)));
    }
    // The code steps through 50000 units in 65536 parts, starting at -25000: 40000 gives 30517.58
    // - 25000 = 5517.58, which the import rounds to 5518.
    EXPECT_EQ(std::round(40000 * 0.762939453125f - 25000.0f), ZnZoneGet(zones, 2)->waterLevel);
    ZnDestroy(direct);
    ZnDestroy(zones);
}

TEST(ZnData, HeightCodesSpanTheWaterLevelsAndImportRounded) {
    MapGenZones data = Meadow();
    data.zones = {Zone(0, ZnTestRect(0, 0, 400, 400)), Zone(0, ZnTestRect(0, 0, 400, 400))};
    // The two ends of the 16-bit range. The top code stops one step short of 25000, at 24999.237.
    data.zones[0].heightCode = 0;
    data.zones[1].heightCode = 65535;
    const std::vector<uint8_t> bloated = Bloat(MapGenZonesStoredBlock(data));
    ASSERT_FALSE(bloated.empty());
    // The bloated block keeps the decoded level unrounded: zone records
    // start after the definitions, the textures and the zone count.
    const uint32_t defsLength = ByteLoadLe32(bloated.data() + 9);
    const size_t texturesAt = 8 + 5 + defsLength;
    const uint32_t texturesLength = ByteLoadLe32(bloated.data() + texturesAt + 1);
    // Skips tag and length of the textures, their bytes, tag and length of the zones, and the
    // four-byte zone count.
    const size_t zonesAt = texturesAt + 5 + texturesLength + 5 + 4;
    EXPECT_EQ(-25000.0f, ByteLoadLeF32(bloated.data() + zonesAt + 5));
    // A zone of four vertices takes 65 bytes: 4 and 1 before the water level, 4 for the level, 4
    // for the vertex count, 8 per vertex, and 20 for the raster offset and rectangle. The level is
    // therefore 5 bytes into each record.
    const size_t secondAt = zonesAt + 4 + 1 + 4 + 4 + 4 * 8 + 20;
    EXPECT_FLOAT_EQ(24999.237f, ByteLoadLeF32(bloated.data() + secondAt + 5));

    MapZones* zones = Import(bloated, MapGenZoneNames(data));
    ASSERT_TRUE(zones);
    EXPECT_EQ(-25000.0f, ZnZoneGet(zones, 0)->waterLevel);
    // 24999.237 rounds down here, while the bloated block above still holds the fraction.
    EXPECT_EQ(24999.0f, ZnZoneGet(zones, 1)->waterLevel);
    ZnDestroy(zones);
}

TEST(ZnData, BloatLeavesOutAZoneOverAHundredVerticesAsTheImportWould) {
    CTestLogCapture log;
    MapGenZones data = Meadow();
    data.zones = {Zone(3, Ring(101, 3000, 3000, 1000)), Zone(5, ZnTestRect(100, 100, 900, 700))};
    const std::vector<uint8_t> bloated = Bloat(MapGenZonesStoredBlock(data));
    ASSERT_FALSE(bloated.empty());
    // Counted before the import, so the line can only come from the bloat.
    EXPECT_EQ(1u, log.CountLines("Zone vertex count exceeded 100"));
    MapZones* zones = Import(bloated, MapGenZoneNames(data));
    ASSERT_TRUE(zones);
    // The long zone is already gone from the bloated block, and the rectangle moves up to index 0.
    ASSERT_EQ(1u, ZnZoneCount(zones));
    EXPECT_EQ(ZnDefGet(zones, 5), ZnZoneGet(zones, 0)->def);
    ZnDestroy(zones);
}

// Each case damages the writer's loaded block or its names; the import
// refuses it with a line and gives nothing.
TEST(ZnData, MalformedLoadedBlocksAreRefused) {
    struct Case {
        const char* what;
        std::function<void(MapGenZones*, std::vector<std::u16string>*)> change;
        std::function<void(MapGenBytes*)> damage;
    };
    // change edits the description before the block is written and damage edits the finished
    // bytes; a null one is skipped. The cuts count back from the end: 5 bytes for the closing
    // sub-chunk, 5 more for the empty raster, then 30 into the last zone.
    const Case cases[] = {
        {"a wrong magic", [](MapGenZones* z, auto*) { z->magic = 0x59220321; }, nullptr},
        {"a wrong version", [](MapGenZones* z, auto*) { z->version = 9; }, nullptr},
        {"a block shorter than its header", nullptr, [](MapGenBytes* b) { b->resize(7); }},
        {"a wrong first tag", nullptr, [](MapGenBytes* b) { (*b)[8] = 2; }},
        {"definition arrays cut short", nullptr, [](MapGenBytes* b) { b->resize(8 + 5 + 4 + 12 + 20); }},
        {"no closing sub-chunk", nullptr, [](MapGenBytes* b) { b->resize(b->size() - 5); }},
        {"a zone cut short", nullptr, [](MapGenBytes* b) { b->resize(b->size() - 5 - 5 - 30); }},
        {"more models than names",
         [](MapGenZones*, std::vector<std::u16string>* names) { names->pop_back(); }, nullptr},
        {"a texture outside the names",
         [](MapGenZones* z, auto*) {
             // Meadow has three names, so 3 is the first index outside them. The valid texture
             // before it shows that every entry is checked, not just the first.
             z->textures = {{0, 1}, {3, 0}};
         },
         nullptr},
        {"a zone naming no definition", [](MapGenZones* z, auto*) { z->zones[0].defId = 4; }, nullptr},
        {"a zone of two vertices", [](MapGenZones* z, auto*) { z->zones[1].xy.resize(4); }, nullptr},
        {"a pattern the builder refuses", [](MapGenZones* z, auto*) { z->defs[1].layers[0].pattern = 5; },
         nullptr},
        {"an id taken twice", [](MapGenZones* z, auto*) { z->defs[1].id = 3; }, nullptr},
        {"layer counts over the model count",
         [](MapGenZones* z, auto*) {
             // The copied layer loses its models but keeps two weights and two flags. The layers
             // then claim four models while the definition has two.
             z->defs[1].layers.push_back(z->defs[1].layers[0]);
             z->defs[1].layers[1].models.clear();
             z->defs[1].layers[1].weights.clear();
             z->defs[1].layers[1].flags = {0, 0};
             z->defs[1].layers[1].weights = {1.0f, 1.0f};
         },
         nullptr},
        {"a water level that is no number", [](MapGenZones* z, auto*) { z->zones[2].waterLevel = NAN; },
         nullptr},
        {"a water level past whole-unit rounding",
         [](MapGenZones* z, auto*) { z->zones[0].waterLevel = -2.1e6f; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapGenZones data = Meadow();
        // Taken before the change, so the names always match the undamaged Meadow and a case can
        // remove one without touching the block.
        std::vector<std::u16string> names = MapGenZoneNames(data);
        if (c.change)
            c.change(&data, &names);
        MapGenBytes block = MapGenZonesBlock(data);
        if (c.damage)
            c.damage(&block);
        // A new capture per case, opened after the block is written, so the count of one belongs
        // to this import alone.
        CTestLogCapture log;
        EXPECT_EQ(nullptr, Import(block, names));
        EXPECT_EQ(1u, log.CountLines("Zones block refused")) << log.Text();
    }
}

TEST(ZnData, MalformedStoredBlocksAreRefusedAndAppendNothing) {
    struct Case {
        const char* what;
        std::function<void(MapGenZones*)> change;
        std::function<void(MapGenBytes*)> damage;
    };
    // The stored header is 5 bytes, not 8. There is no raster sub-chunk either, so cutting into
    // the last zone takes off the closing 5 bytes and 30 more.
    const Case cases[] = {
        {"a wrong magic", [](MapGenZones* z) { z->magic = 1; }, nullptr},
        {"a wrong version", [](MapGenZones* z) { z->version = 11; }, nullptr},
        {"a block shorter than its header", nullptr, [](MapGenBytes* b) { b->resize(4); }},
        {"a definition name without its end", nullptr, [](MapGenBytes* b) { b->resize(5 + 1 + 4 + 4 + 6); }},
        {"definition arrays cut short", nullptr,
         [](MapGenBytes* b) { b->resize(5 + 1 + 4 + 4 + 14 + 8 + 10); }},
        {"a zone of two vertices", [](MapGenZones* z) { z->zones[0].xy.resize(4); }, nullptr},
        {"a zone cut short", nullptr, [](MapGenBytes* b) { b->resize(b->size() - 5 - 30); }},
        {"no closing sub-chunk", nullptr, [](MapGenBytes* b) { b->resize(b->size() - 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapGenZones data = Meadow();
        if (c.change)
            c.change(&data);
        MapGenBytes block = MapGenZonesStoredBlock(data);
        if (c.damage)
            c.damage(&block);
        CTestLogCapture log;
        TArray<uint8_t> out;
        // One byte already in the output makes the check below tell an untouched array from one
        // that was cleared or partly filled.
        out.Add(7);
        EXPECT_FALSE(ZnBloat(kRect, 0, (uint32_t)block.size(), block.data(), &out));
        EXPECT_EQ(1u, out.Count());
        EXPECT_EQ(1u, log.CountLines("Zones block refused")) << log.Text();
    }
}

} // namespace
