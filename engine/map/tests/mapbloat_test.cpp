// Bloating the map writer's stored maps: the loaded form of every block,
// byte-identical copies of the kinds without a converter, nothing written on
// failure, and bloats on several threads beside a load.

#include "engine/map/mapdataint.h"

#include "engine/map/locations/loc.h"
#include "engine/map/maplight.h"
#include "engine/map/props/props.h"
#include "engine/map/tests/mapkindwatch.h"
#include "engine/map/zones/zones.h"

#include "base/rtl/file.h"
#include "base/services/riff.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tests/support/testmodel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The map arrives as bytes in memory, so this path serves as a label. The expected messages in
// kFailCases spell it out and must change with it.
const char16_t kName[] = u"maps/stored.map";

// The defaults ask for a client map in the bloat stage. The raw-stage and death tests pass their
// own type and stage.
bool Bloat(const MapGenBytes& stored, TArray<uint8_t>* out, uint32_t type = MAP_TYPE_CLIENT,
           uint32_t stage = MAP_STAGE_BLOAT) {
    return MapDataBloat(kName, (uint32_t)stored.size(), stored.data(), type, stage, nullptr, out);
}

MapGenBytes Bytes(const TArray<uint8_t>& array) {
    return MapGenBytes(array.Data(), array.Data() + array.Count());
}

// A chunk of a saved container, or null (absent).
const MapGenBytes* Chunk(const MapGenBytes& file, uint32_t id, MapGenBytes* storage) {
    // The caller owns the storage and the result points into it, so a second call with the same
    // storage changes what an earlier non-null result shows. An absent chunk leaves the storage as
    // it was.
    const HRiff riff = RiffOpen(0, file.size(), file.data());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_NE(nullptr, riff);
    uint32_t bytes = 0;
    const void* data = RiffLockChunk(riff, id, &bytes);
    const MapGenBytes* result = nullptr;
    if (data) {
        // Copied while the chunk is still locked, since the result is read after the container has
        // been closed.
        storage->assign((const uint8_t*)data, (const uint8_t*)data + bytes);
        RiffUnlockChunk(riff, id);
        result = storage;
    }
    RiffClose(riff);
    return result;
}

TEST(MapBloat, StoredWriterMapBloatsToTheLoadedForm) {
    const MapGenMap desc = TestMapDescription();
    // Both forms come from one description, the generator's loaded form being the reference, so a
    // difference below comes from the conversion.
    const MapGenBytes stored = MapGenMapFile(desc, MAPGEN_STAGE_STRIP);
    const CMapGenFile loaded = MapGenMapContainer(desc, MAPGEN_STAGE_BLOAT);
    TArray<uint8_t> out;
    CTestLogCapture log;
    ASSERT_TRUE(Bloat(stored, &out));
    EXPECT_EQ("", log.TakeText());
    const MapGenBytes file = Bytes(out);
    // The container's type goes with the target stage: 3 here, 1 in the raw-stage test.
    EXPECT_EQ(3u, RiffGetType(file.size(), file.data()));
    for (uint32_t kind : {MAPGEN_KIND_HEADER, MAPGEN_KIND_PARAMS, MAPGEN_KIND_MISSION, MAPGEN_KIND_LIGHT,
                          MAPGEN_KIND_LOCATIONS}) {
        SCOPED_TRACE(kind);
        MapGenBytes storage;
        const MapGenBytes* chunk = Chunk(file, MapGenChunkId(kind, MAPGEN_STAGE_BLOAT), &storage);
        ASSERT_NE(nullptr, chunk);
        EXPECT_EQ(*loaded.FindChunk(MapGenChunkId(kind, MAPGEN_STAGE_BLOAT)), *chunk);
        // The stripped chunk must not travel along beside its bloated form. Null is expected, so
        // reusing the storage is harmless.
        EXPECT_EQ(nullptr, Chunk(file, MapGenChunkId(kind, MAPGEN_STAGE_STRIP), &storage));
    }
    // Equal bytes alone don't show that the loader takes the container, so it is loaded too and
    // one location is read back.
    MapData* const map = MapDataLoad(MAP_TYPE_CLIENT, kName, out.Count(), out.Data(), nullptr);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(65534.0f, map->locations->lists[0][1].value);
    MapDataDestroy(map);
}

// The zones' stored block comes out with its rasters, and a loaded map
// holds its zones; a block the zones refuse fails the bloat.
TEST(MapBloat, ZonesBloatWithTheirRastersAndLoad) {
    MapGenMap desc = TestMapDescription();
    desc.withZones = true;
    desc.zones = MapGenZonesSample();
    TArray<uint8_t> out;
    ASSERT_TRUE(Bloat(MapGenMapFile(desc, MAPGEN_STAGE_STRIP), &out));
    MapData* const map = MapDataLoad(MAP_TYPE_CLIENT, kName, out.Count(), out.Data(), nullptr);
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->zones);
    EXPECT_EQ(2u, ZnZoneCount(map->zones));
    EXPECT_NE(0u, ZnZonesGetRaster(map->zones).Count());
    EXPECT_NE(nullptr, ZnDefGet(map->zones, 2));
    MapDataDestroy(map);

    // Only the magic changes, so the rest of the block is the one that has just bloated and
    // loaded.
    desc.zones.magic = 0x59220321;
    // Starts after the good bloat, so the count covers the refused block alone.
    CTestLogCapture log;
    EXPECT_FALSE(Bloat(MapGenMapFile(desc, MAPGEN_STAGE_STRIP), &out));
    EXPECT_EQ(1u, log.CountLines("Zones block refused"));
}

TEST(MapBloat, KindsWithoutAConverterAreCopied) {
    CMapGenFile stored = MapGenMapContainer(TestMapDescription(), MAPGEN_STAGE_STRIP);
    // Eleven arbitrary bytes: the zero before the end would show a copy that stops at a
    // terminator, the odd length one that pads.
    const MapGenBytes water = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF};
    stored.SetData(MAPGEN_KIND_WATER, MAPGEN_STAGE_STRIP, water);
    // The input carries the old signature, while the expected chunk further down is built with the
    // default one.
    stored.SetDependencies(MAPGEN_KIND_WATER, MAPGEN_STAGE_STRIP, {u"water.tex"},
                           MAPGEN_DEPENDENCY_SIGNATURE_OLD);
    stored.SetDependencies(MAPGEN_KIND_PROPS, MAPGEN_STAGE_STRIP, {u"a.tex", u"b.tex"});
    stored.SetData(MAPGEN_KIND_PROPS, MAPGEN_STAGE_STRIP, MapGenPropsStoredBlock({}));
    // A chunk of a kind no list holds is left behind.
    stored.SetData(5, MAPGEN_STAGE_STRIP, {1});
    TArray<uint8_t> out;
    ASSERT_TRUE(Bloat(stored.Save(), &out));
    const MapGenBytes file = Bytes(out);
    MapGenBytes storage;
    const MapGenBytes* chunk = Chunk(file, MapGenChunkId(MAPGEN_KIND_WATER, MAPGEN_STAGE_BLOAT), &storage);
    ASSERT_NE(nullptr, chunk);
    EXPECT_EQ(water, *chunk);

    // The names are written again, in the current signature.
    CMapGenFile expected;
    // Built by the same generator in the bloat stage, so the whole dependency chunk can be
    // compared, signature included.
    expected.SetDependencies(MAPGEN_KIND_WATER, MAPGEN_STAGE_BLOAT, {u"water.tex"});
    expected.SetDependencies(MAPGEN_KIND_PROPS, MAPGEN_STAGE_BLOAT, {u"a.tex", u"b.tex"});
    for (uint32_t kind : {MAPGEN_KIND_WATER, MAPGEN_KIND_PROPS}) {
        // The third argument selects the kind's dependency chunk instead of its data chunk.
        chunk = Chunk(file, MapGenChunkId(kind, MAPGEN_STAGE_BLOAT, true), &storage);
        ASSERT_NE(nullptr, chunk) << kind;
        EXPECT_EQ(*expected.FindChunk(MapGenChunkId(kind, MAPGEN_STAGE_BLOAT, true)), *chunk) << kind;
    }
    // Names without data give no data chunk.
    EXPECT_EQ(nullptr, Chunk(file, MapGenChunkId(MAPGEN_KIND_TERRAIN, MAPGEN_STAGE_BLOAT), &storage));
    EXPECT_EQ(nullptr, Chunk(file, MapGenChunkId(5, MAPGEN_STAGE_BLOAT), &storage));
}

// One way to spoil a valid stripped container, with the exact log text the bloat must then give.
struct FailCase {
    const char* title;
    // A plain function pointer, so a case can use a named function or a lambda without captures.
    void (*change)(CMapGenFile* file);
    // A value below MAP_KINDS names the kind whose bloat the watch is told to fail.
    uint32_t failBloat; // MAP_KINDS: none
    std::string log;
};

// Shortens a copy of the whole chunk to 16 bytes and puts it back under the same id. The generated
// container must already hold the parameters, as the result of the search is dereferenced.
void StoredParamsCut(CMapGenFile* f) {
    const uint32_t id = MapGenChunkId(MAPGEN_KIND_PARAMS, MAPGEN_STAGE_STRIP);
    MapGenBytes chunk = *f->FindChunk(id);
    chunk.resize(16);
    f->SetChunk(id, chunk);
}

const FailCase kFailCases[] = {
    {"path converter fails",
     [](CMapGenFile* f) {
         // The bytes give this kind a chunk to convert. The failure is asked of the watch through
         // failBloat, unlike in the other cases, which rely on the container's content.
         f->SetData(MAPGEN_KIND_PATH, MAPGEN_STAGE_STRIP, {1, 2});
     },
     MAP_KIND_PATH, "Map 'maps/stored.map' corrupt chunk 'Path Stripped Data'\n"},
    {"locations of tag 2",
     [](CMapGenFile* f) {
         // The one list has no entries, which leaves its tag as the thing to refuse.
         f->SetData(MAPGEN_KIND_LOCATIONS, MAPGEN_STAGE_STRIP, MapGenStoredLocationsBlock({{2, {}}}));
     },
     MAP_KINDS, "Map 'maps/stored.map' corrupt chunk 'Locations Stripped Data'\n"},
    {"locations cut",
     [](CMapGenFile* f) {
         MapGenBytes block = MapGenStoredLocationsBlock({{0, {{1, 2, 3, 4}}}});
         // The block ends three bytes early, while everything before that stays as generated.
         block.resize(block.size() - 3);
         f->SetData(MAPGEN_KIND_LOCATIONS, MAPGEN_STAGE_STRIP, block);
     },
     MAP_KINDS, "Map 'maps/stored.map' corrupt chunk 'Locations Stripped Data'\n"},
    {"parameters cut", StoredParamsCut, MAP_KINDS,
     "Map 'maps/stored.map' corrupt chunk 'Map Parameters Stripped Data'\n"},
    {"no header",
     [](CMapGenFile* f) { f->RemoveChunk(MapGenChunkId(MAPGEN_KIND_HEADER, MAPGEN_STAGE_STRIP)); }, MAP_KINDS,
     "Map 'maps/stored.map' missing chunk 'Header Stripped Data'\n"},
    {"dependency version 2",
     [](CMapGenFile* f) {
         // Two lines are expected in this order: the dependency reader names the version, then the
         // bloat names the chunk.
         f->SetDependencies(MAPGEN_KIND_SOUND, MAPGEN_STAGE_STRIP, {u"s"}, MAPGEN_DEPENDENCY_SIGNATURE, 2);
     },
     MAP_KINDS,
     "MapPath: Invalid version (found 2, expected 1)\nMap 'maps/stored.map' corrupt chunk 'Sound Stripped "
     "Dependencies'\n"},
};

TEST(MapBloat, AFailingKindLeavesNoOutput) {
    for (const FailCase& c : kFailCases) {
        SCOPED_TRACE(c.title);
        CMapGenFile stored = MapGenMapContainer(TestMapDescription(), MAPGEN_STAGE_STRIP);
        c.change(&stored);
        // Made inside the loop, so each case starts with its own watch and, below, its own output
        // and log.
        CMapKindWatch watch;
        if (c.failBloat < MAP_KINDS)
            watch.FailBloat(c.failBloat);
        TArray<uint8_t> out;
        // The array starts with two entries. A count of 2 after the failure shows that the bloat
        // neither cleared it nor appended to it.
        out.Add(1);
        out.Add(2);
        CTestLogCapture log;
        EXPECT_FALSE(Bloat(stored.Save(), &out));
        EXPECT_EQ(c.log, log.TakeText());
        EXPECT_EQ(2u, out.Count());
    }
}

TEST(MapBloat, OtherTargetStagesConvertNothing) {
    // Edit maps live in the raw stage: their bloat copies every chunk into
    // the same stage.
    CMapGenFile raw = MapGenMapContainer(TestMapDescription(), MAPGEN_STAGE_RAW, 1);
    raw.SetData(MAPGEN_KIND_EDITOR_OLD, MAPGEN_STAGE_RAW, {1});
    raw.SetData(MAPGEN_KIND_EDITOR, MAPGEN_STAGE_RAW, {2});
    // Stored-form locations would be refused by the converter.
    raw.SetData(MAPGEN_KIND_LOCATIONS, MAPGEN_STAGE_RAW, {3, 3, 3});
    TArray<uint8_t> out;
    // An edit map is accepted only with the raw stage as its target; the death test below covers
    // the other combination.
    ASSERT_TRUE(Bloat(raw.Save(), &out, MAP_TYPE_EDIT, MAP_STAGE_RAW));
    const MapGenBytes file = Bytes(out);
    EXPECT_EQ(1u, RiffGetType(file.size(), file.data()));
    MapGenBytes storage;
    const MapGenBytes* chunk = Chunk(file, MapGenChunkId(MAPGEN_KIND_LOCATIONS, MAPGEN_STAGE_RAW), &storage);
    ASSERT_NE(nullptr, chunk);
    EXPECT_EQ(MapGenBytes({3, 3, 3}), *chunk);
}

// EXPECT_DEATH runs the statement in a child process and matches its error output as a regular
// expression, hence the escaped bars. The suite's DeathTest ending makes gtest run it before the
// other suites, and so before the threads of the test below.
TEST(MapBloatDeathTest, ProgrammingErrors) {
    const MapGenBytes stored = MapGenMapFile(TestMapDescription(), MAPGEN_STAGE_STRIP);
    TArray<uint8_t> out;
    EXPECT_DEATH(Bloat(stored, &out, MAP_TYPE_SERVER), "Only servers can bloat server maps");
    // The stage is left at its default, bloat, which clashes with an edit map.
    EXPECT_DEATH(Bloat(stored, &out, MAP_TYPE_EDIT),
                 "mapType != MAP_TYPE_EDIT \\|\\| mapStage == MAP_STAGE_RAW");
    // MAP_TYPES and MAP_STAGES are the first values past the valid ranges.
    EXPECT_DEATH(Bloat(stored, &out, MAP_TYPES), "mapType < MAP_TYPES");
    EXPECT_DEATH(Bloat(stored, &out, MAP_TYPE_CLIENT, MAP_STAGES), "mapStage < MAP_STAGES");
}

// What a load of a file gives, to compare between threads.
std::string Summary(const MapGenBytes& file) {
    // Runs on a worker thread as well, so it reports failure through its text and destroys the map
    // before returning.
    MapData* const map = MapDataLoad(MAP_TYPE_CLIENT, kName, (uint32_t)file.size(), file.data(), nullptr);
    if (!map)
        return "none";
    std::string text;
    for (uint32_t word : map->params.identifier)
        text += std::to_string(word) + " ";
    for (const TArray<Location>& list : map->locations->lists) {
        // Each list gives its count, then one sum per location: two locations with sums 1.5 and 2
        // give "2:1.500000,2.000000,".
        text += std::to_string(list.Count()) + ":";
        for (const Location& location : list)
            text += std::to_string(location.angle + location.value) + ",";
    }
    text += std::to_string(map->light->descs.Count());
    MapDataDestroy(map);
    return text;
}

TEST(MapBloat, BloatsOnTwoThreadsBesideALoadGiveWhatEachGivesAlone) {
    const MapGenBytes small = MapGenMapFile(TestMapDescription(), MAPGEN_STAGE_STRIP);
    const MapGenBytes large = MapGenMapFile(TestMapLarge(16, 1 << 20), MAPGEN_STAGE_STRIP);
    // The results of running alone are the reference for each round below.
    TArray<uint8_t> aloneSmall;
    TArray<uint8_t> aloneLarge;
    ASSERT_TRUE(Bloat(small, &aloneSmall));
    ASSERT_TRUE(Bloat(large, &aloneLarge));
    const MapGenBytes loadFile = Bytes(aloneLarge);
    const std::string aloneSummary = Summary(loadFile);
    // Without this check, a load that failed both alone and in the threads would compare equal.
    ASSERT_NE("none", aloneSummary);

    // Repeated because the threads interleave differently from run to run.
    for (int round = 0; round < 3; ++round) {
        TArray<uint8_t> outSmall;
        TArray<uint8_t> outLarge;
        bool okSmall = false;
        // Atomic because the first thread polls it while the second sets it. The other results are
        // each written by one thread and read only after the joins.
        std::atomic<bool> okLarge = false;
        std::string summary;
        std::thread first([&] {
            // At least once, however soon the large one ends.
            int i = 0;
            do {
                // Cleared for each pass, so the array holds the last pass alone. There are at most
                // eight passes, fewer once the large bloat has succeeded; if that one fails, all
                // eight run.
                outSmall.Clear();
                okSmall = Bloat(small, &outSmall);
            } while (++i < 8 && !okLarge);
        });
        std::thread second([&] { okLarge = Bloat(large, &outLarge); });
        std::thread third([&] { summary = Summary(loadFile); });
        // All three joins come before the checks, as the threads write to locals of this round.
        first.join();
        second.join();
        third.join();
        EXPECT_TRUE(okSmall);
        EXPECT_TRUE(okLarge);
        EXPECT_EQ(Bytes(aloneSmall), Bytes(outSmall));
        EXPECT_EQ(Bytes(aloneLarge), Bytes(outLarge));
        EXPECT_EQ(aloneSummary, summary);
    }
}

} // namespace

namespace {

TEST(MapBloat, TheDemoMapBloatsAndLoads) {
    // The props' model files come from the archive: the shrine's collision
    // stream is there, the box and the boulder are missing.
    const HArchive archive = TestOpenFreshDefaultArchive("mapdemo");
    ASSERT_NE(nullptr, archive);
    const TestModel& shrine = TestModelFind("shrine");
    const HFile stream = FileOpenStream(nullptr, shrine.fileId, 11, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(nullptr, stream);
    FileWrite(stream, shrine.files.collision.data(), (uint32_t)shrine.files.collision.size());
    // The stream is written and closed before the bloat, which looks for the props' files in the
    // archive.
    FileClose(stream);
    const MapGenMap demo = MapGenDemoMap();
    const MapGenBytes stored = MapGenMapFile(demo, MAPGEN_STAGE_STRIP);
    TArray<uint8_t> out;
    CTestLogCapture log;
    ASSERT_TRUE(Bloat(stored, &out)) << log.Text();
    // A missing model file is logged but doesn't fail the bloat: two missing files, two lines.
    EXPECT_EQ(2u, log.CountLines("Prop FileExists")) << log.Text();

    // The shrine's top is plane 1, reached over one portal.
    MapGenBytes storage;
    // The temporary array lasts only for this statement; the chunk stays valid because it was
    // copied into the storage.
    const MapGenBytes* props =
        Chunk(Bytes(out), MapGenChunkId(MAPGEN_KIND_PROPS, MAPGEN_STAGE_BLOAT), &storage);
    ASSERT_NE(nullptr, props);
    // Each name ends in a zero and one more zero ends the list, so "a" and "b" become a, 0, b, 0,
    // 0. The import gets no length, only the pointer.
    std::u16string names;
    for (const std::u16string& name : demo.propNames)
        names += name + u'\0';
    names += u'\0';
    MapProps* const loaded =
        PropsImport({-6144, -6144, 6144, 6144}, (uint32_t)props->size(), props->data(), names.c_str(), true);
    ASSERT_NE(nullptr, loaded);
    uint32_t planes = 0;
    const uint16_t* owners = MapPropsGetPlaneOwners(loaded, &planes);
    // One owner per plane: plane 0 has owner 0 and plane 1 has owner 3, the index that the search
    // for id 100 gives below. The entries are copied out before the props are destroyed.
    EXPECT_EQ((std::vector<uint16_t>{0, 3}), std::vector<uint16_t>(owners, owners + planes));
    TArray<PropsCollisionPoint> points;
    TArray<Coord2f> portals;
    MapPropsGetPathPoints(loaded, &points, &portals);
    // The array holds points, two for the one portal.
    EXPECT_EQ(2u, portals.Count());
    EXPECT_EQ(3, PropsFindById(loaded, 100));
    PropsDestroy(loaded);

    // The same output now goes through the full load, where the rectangle must match the one
    // handed to the import above.
    MapData* const map = MapDataLoad(MAP_TYPE_CLIENT, kName, out.Count(), out.Data(), nullptr);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(-6144.0f, map->params.rect[0]);
    EXPECT_EQ(6144.0f, map->params.rect[3]);
    EXPECT_EQ(2u, MapMissionGetStartCount(map->mission, 1));
    EXPECT_EQ(2u, map->light->descs.Count());
    // Four props are counted although two model files are missing.
    EXPECT_EQ(4u, PropsGetCount(map->props));
    // The map is destroyed while the archive is still open.
    MapDataDestroy(map);
    FileCloseArchive(archive);
}

} // namespace
