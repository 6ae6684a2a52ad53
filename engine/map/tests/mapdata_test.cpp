// Loading the map writer's maps into the container: what each kind gives,
// what makes a load fail, the line it logs and the order of the teardown.

#include "engine/map/mapdataint.h"

#include "engine/map/environment/env.h"
#include "engine/map/locations/loc.h"
#include "engine/map/maplight.h"
#include "engine/map/tests/mapkindwatch.h"
#include "engine/model/model.h"

#include "base/rtl/core/str.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgenenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The hard-coded expected log lines repeat this name, and its hash goes into the expected map
// identifier, so a new name needs new texts in Corrupt and in the load cases.
const char16_t kName[] = u"maps/test.map";

// A progress object holds the address of one of these in its user word, so it has to outlive the
// load that reports into it.
struct Reports {
    std::vector<float> values;
};

// Matches the progress callback's signature. The user word is cast back without a check, so
// whoever passes Record to MapProgressInit must pass the address of a Reports with it.
void Record(uint32_t, uintptr_t user, float value) {
    reinterpret_cast<Reports*>(user)->values.push_back(value);
}

// Gives null when the load fails; otherwise the caller owns the map and ends it with
// MapDataDestroy. Several callers pass a temporary, which dies at the end of the calling
// statement, so they read the map after its source bytes are gone.
MapData* Load(const MapGenBytes& bytes, uint32_t type = MAP_TYPE_CLIENT, MapProgress* progress = nullptr) {
    return MapDataLoad(type, kName, (uint32_t)bytes.size(), bytes.data(), progress);
}

// Builds a new container on each call, so a test can take chunks out or overwrite them without
// touching what another case loads.
CMapGenFile ClientFile(uint32_t stage = MAPGEN_STAGE_BLOAT) {
    return MapGenMapContainer(TestMapDescription(), stage);
}

// The names of a load list's kinds, in order.
std::vector<std::string> ListNames(uint32_t type, uint32_t end = ~0u) {
    const MapTypeInfo& info = IMapTypeGet(type);
    std::vector<std::string> names;
    // The end is exclusive and counts positions in the load list. With end 3 the names at 0, 1 and
    // 2 come back, which is what a load had built when the entry at 3 failed; the default leaves
    // the list's own count as the limit.
    for (uint32_t index = 0; index < info.count && index < end; ++index)
        names.push_back(CMapKindWatch::KindName(info.entries[index].kind));
    return names;
}

// Teardown runs against the load order, so the expected destroy events are made by turning a load
// list round.
std::vector<std::string> Reversed(std::vector<std::string> names) {
    return std::vector<std::string>(names.rbegin(), names.rend());
}

// Goes through the untouched writer map block by block. A changed default in the map description
// shows up here first, since the numbers below are that description's values as the container
// holds them.
TEST(MapData, LoadsEveryBlockOfAWriterMap) {
    // Opened before the load, so that the empty text expected further down covers whatever the
    // load logs.
    CTestLogCapture log;
    Reports reports;
    MapProgress progress;
    MapProgressInit(&progress, Record, (uintptr_t)&reports);
    MapData* const map = Load(ClientFile().Save(), MAP_TYPE_CLIENT, &progress);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ("", log.TakeText());

    EXPECT_EQ((uint32_t)MAP_TYPE_CLIENT, map->type);
    EXPECT_EQ(-6144.0f, map->params.rect[0]);
    EXPECT_EQ(6144.0f, map->params.rect[3]);
    EXPECT_EQ(0x3000020u, map->params.flags);
    // The multiplication binds before the exclusive or: the hash of the name from its second
    // character is doubled, then combined with the hash of the whole name. The same bytes loaded
    // under another name therefore get another identifier.
    const uint32_t key = StrHashI(kName + 1) * 2 ^ StrHashI(kName);
    EXPECT_EQ(0x11111111u ^ key, map->params.identifier[0]);
    // The second word equals the key itself, as an exclusive or with zero gives, so both words are
    // mixed with the same key.
    EXPECT_EQ(key, map->params.identifier[1]);
    EXPECT_EQ(1u, map->materialMode);
    EXPECT_EQ(0xFFFFFFFFu, map->renderFlags);

    EXPECT_EQ(2u, MapMissionGetStartCount(map->mission, 0));
    EXPECT_EQ(1u, MapMissionGetStartCount(map->mission, 1));
    EXPECT_EQ(1u, MapMissionGetStartCount(map->mission, 2));
    EXPECT_EQ(-4000.0f, map->mission.eye.z);
    EXPECT_EQ(250.0f, map->mission.target.y);

    ASSERT_NE(nullptr, map->light);
    // The counts are asserted and not just expected, because the next lines index the lists and
    // would read past their end if an entry were absent.
    ASSERT_EQ(2u, map->light->descs.Count());
    EXPECT_EQ(0.0f, map->light->descs[1].intensity);

    ASSERT_NE(nullptr, map->locations);
    ASSERT_EQ(2u, map->locations->lists[0].Count());
    ASSERT_EQ(1u, map->locations->lists[1].Count());
    EXPECT_EQ(65534.0f, map->locations->lists[0][1].value);

    // One report per kind, rising to exactly the whole.
    ASSERT_EQ(ListNames(MAP_TYPE_CLIENT).size(), reports.values.size());
    // Strictly rising: a value reported twice in a row fails as well as a falling one. The size
    // check above has to come first, since back() below needs at least one report.
    for (size_t i = 1; i < reports.values.size(); ++i)
        EXPECT_LT(reports.values[i - 1], reports.values[i]);
    EXPECT_EQ(1.0f, reports.values.back());
    EXPECT_EQ(1u, progress.tasks.Count());
    MapDataDestroy(map);
}

// One row of the load table. An empty log doubles as the mark of success, so a row cannot describe
// a load that succeeds and logs something, nor one that fails without a line.
struct LoadCase {
    const char* title;
    std::function<void(CMapGenFile*)> change;
    uint32_t type;
    std::string log; // empty: the load succeeds
};

// Takes out the chunk of the loaded form; the same kind's chunks of other stages stay in the file.
void RemoveData(CMapGenFile* file, uint32_t kind) {
    file->RemoveChunk(MapGenChunkId(kind, MAPGEN_STAGE_BLOAT));
}

// The chunk must be in the file, as the result of the lookup is dereferenced unchecked. A size
// above the chunk's own would lengthen it instead of cutting it.
void Truncate(CMapGenFile* file, uint32_t kind, size_t bytes) {
    const uint32_t id = MapGenChunkId(kind, MAPGEN_STAGE_BLOAT);
    MapGenBytes chunk = *file->FindChunk(id);
    chunk.resize(bytes);
    file->SetChunk(id, chunk);
}

// The defaults are those of a list the loader accepts, so a row names just the signature or the
// version it wants to be different.
void SetNames(CMapGenFile* file, uint32_t kind, const std::vector<std::u16string>& names,
              uint32_t signature = MAPGEN_DEPENDENCY_SIGNATURE, uint8_t version = 1) {
    file->SetDependencies(kind, MAPGEN_STAGE_BLOAT, names, signature, version);
}

// The chunk text is the kind's name followed by stage and content, as in "Water Bloated
// Dependencies". Where a reader logs its own reason, that line comes before this one, so such rows
// put their text in front of the call.
std::string Corrupt(const std::string& chunk) {
    return "Map 'maps/test.map' corrupt chunk '" + chunk + "'\n";
}

// Whole logs are compared, with their line breaks and in their order. Where a row changes several
// things, the load order of the kinds decides which failure is logged, because the load stops at
// the first one.
const LoadCase kLoadCases[] = {
    {"the writer's map", [](CMapGenFile*) {}, MAP_TYPE_CLIENT, ""},
    {"no water", [](CMapGenFile*) {}, MAP_TYPE_CLIENT, ""},
    {"no header", [](CMapGenFile* f) { RemoveData(f, MAPGEN_KIND_HEADER); }, MAP_TYPE_CLIENT,
     "Map 'maps/test.map' missing chunk 'Header Bloated Data'\n"},
    {"header version 2",
     [](CMapGenFile* f) { f->SetData(MAPGEN_KIND_HEADER, 2, MapGenHeader(0x39871124, 2)); }, MAP_TYPE_CLIENT,
     "Map incorrect header version (found 2, expected 3)\n" + Corrupt("Header Bloated Data")},
    {"header of another magic", [](CMapGenFile* f) { f->SetData(MAPGEN_KIND_HEADER, 2, MapGenHeader(1, 3)); },
     MAP_TYPE_CLIENT, Corrupt("Header Bloated Data")},
    {"header of 7 bytes", [](CMapGenFile* f) { Truncate(f, MAPGEN_KIND_HEADER, 7); }, MAP_TYPE_CLIENT,
     Corrupt("Header Bloated Data")},
    {"parameters of 16 bytes", [](CMapGenFile* f) { Truncate(f, MAPGEN_KIND_PARAMS, 16); }, MAP_TYPE_CLIENT,
     Corrupt("Map Parameters Bloated Data")},
    {"parameters far from the origin",
     [](CMapGenFile* f) {
         MapGenParams params;
         // Floats near 1e9 lie 64 apart and 6144 is 96 times 64, so the rectangle keeps an exact
         // width of 6144. It is refused for its distance from the origin and not for having
         // collapsed to nothing.
         params.rect[0] = 1.0e9f;
         params.rect[2] = 1.0e9f + 6144.0f;
         f->SetData(MAPGEN_KIND_PARAMS, MAPGEN_STAGE_BLOAT, MapGenParamsBlock(params));
     },
     MAP_TYPE_CLIENT, Corrupt("Map Parameters Bloated Data")},
    {"mission cut in its vectors", [](CMapGenFile* f) { Truncate(f, MAPGEN_KIND_MISSION, 20); },
     MAP_TYPE_CLIENT, Corrupt("Mission Bloated Data")},
    {"light cut", [](CMapGenFile* f) { Truncate(f, MAPGEN_KIND_LIGHT, 30); }, MAP_TYPE_CLIENT,
     Corrupt("Light Bloated Data")},
    {"locations of tag 2",
     [](CMapGenFile* f) {
         // One list of tag 2 without entries. The container has lists for 0 and 1, so it is the
         // tag that is refused and not something inside the list.
         f->SetData(MAPGEN_KIND_LOCATIONS, 2, MapGenLocationsBlock({{2, {}}}));
     },
     MAP_TYPE_CLIENT, Corrupt("Locations Bloated Data")},
    {"old dependency signature",
     [](CMapGenFile* f) {
         // The water's full set of noise layers, so that it logs nothing.
         SetNames(f, MAPGEN_KIND_WATER, std::vector<std::u16string>(32, u"w.dat"),
                  MAPGEN_DEPENDENCY_SIGNATURE_OLD);
     },
     MAP_TYPE_CLIENT, ""},
    {"dependency version 2",
     [](CMapGenFile* f) { SetNames(f, MAPGEN_KIND_WATER, {u"w.dat"}, MAPGEN_DEPENDENCY_SIGNATURE, 2); },
     MAP_TYPE_CLIENT,
     "MapPath: Invalid version (found 2, expected 1)\n" + Corrupt("Water Bloated Dependencies")},
    {"name of 259 characters",
     [](CMapGenFile* f) {
         // The longest name that is accepted; the next row adds one character and is refused.
         SetNames(f, MAPGEN_KIND_PROPS, {std::u16string(259, u'n')});
         // A props block without entries goes with the list, so the row turns on the length of the
         // name alone.
         f->SetData(MAPGEN_KIND_PROPS, MAPGEN_STAGE_BLOAT, MapGenPropsBlock({}));
     },
     MAP_TYPE_CLIENT, ""},
    {"name of 260 characters",
     [](CMapGenFile* f) { SetNames(f, MAPGEN_KIND_PROPS, {std::u16string(260, u'n')}); }, MAP_TYPE_CLIENT,
     "MapPath: Invalid filename '" + std::string(260, 'n') + "'\n" + Corrupt("Props Bloated Dependencies")},
    {"header names without data",
     [](CMapGenFile* f) {
         // Compare the row "no header", where the chunk is reported missing. With a list of names
         // present the load is called without data, and the header's refusal is reported as a
         // corrupt chunk instead.
         RemoveData(f, MAPGEN_KIND_HEADER);
         SetNames(f, MAPGEN_KIND_HEADER, {u"h"});
     },
     MAP_TYPE_CLIENT, Corrupt("Header Bloated Data")},
    {"stored chunks only", [](CMapGenFile* f) { *f = ClientFile(MAPGEN_STAGE_STRIP); }, MAP_TYPE_CLIENT,
     "Map 'maps/test.map' missing chunk 'Header Bloated Data'\n"},
    {"server type", [](CMapGenFile*) {}, MAP_TYPE_SERVER, ""},
    {"edit type without editor data", [](CMapGenFile* f) { *f = ClientFile(MAPGEN_STAGE_RAW); },
     MAP_TYPE_EDIT, "Map 'maps/test.map' missing chunk 'Editor (old) Raw Data'\n"},
    {"edit type",
     [](CMapGenFile* f) {
         *f = MapGenMapContainer(TestMapDescription(), MAPGEN_STAGE_RAW, 1);
         // The row before shows that this type fails without the old editor block, so both editor
         // blocks are put in. One byte is enough for each.
         f->SetData(MAPGEN_KIND_EDITOR_OLD, MAPGEN_STAGE_RAW, {1});
         f->SetData(MAPGEN_KIND_EDITOR, MAPGEN_STAGE_RAW, {2});
     },
     MAP_TYPE_EDIT, Corrupt("Locations Raw Data")}, // the client loads locations only in the loaded form
    {"edit type without locations",
     [](CMapGenFile* f) {
         *f = MapGenMapContainer(TestMapDescription(), MAPGEN_STAGE_RAW, 1);
         // The difference from the row before, and the load now succeeds: locations that are
         // absent are made empty, while a raw block of them is refused.
         f->RemoveChunk(MapGenChunkId(MAPGEN_KIND_LOCATIONS, MAPGEN_STAGE_RAW));
         f->SetData(MAPGEN_KIND_EDITOR_OLD, MAPGEN_STAGE_RAW, {1});
         f->SetData(MAPGEN_KIND_EDITOR, MAPGEN_STAGE_RAW, {2});
     },
     MAP_TYPE_EDIT, ""},
    {"edit-bloated type",
     [](CMapGenFile* f) {
         // The same two editor blocks as for the edit type, but in the loaded form, where this
         // type looks for them.
         f->SetData(MAPGEN_KIND_EDITOR_OLD, MAPGEN_STAGE_BLOAT, {1});
         f->SetData(MAPGEN_KIND_EDITOR, MAPGEN_STAGE_BLOAT, {2});
     },
     MAP_TYPE_EDIT_BLOATED, ""},
};

TEST(MapData, LoadCases) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.title);
        CMapGenFile file = ClientFile();
        c.change(&file);
        // Opened after the change is made, so lines logged while building the file do not count;
        // the comparison covers the load alone.
        CTestLogCapture log;
        MapData* const map = Load(file.Save(), c.type);
        EXPECT_EQ(c.log, log.TakeText());
        EXPECT_EQ(c.log.empty(), map != nullptr);
        for (const auto& line : log.TakeLines())
            EXPECT_EQ(2, line.first);
        // A failed load leaves nothing to destroy, and MapDataDestroy asserts on null.
        if (map) {
            EXPECT_EQ(c.type, map->type);
            MapDataDestroy(map);
        }
    }
}

TEST(MapData, OnlyAHeaderMakesEveryOtherKind) {
    CMapGenFile file;
    // A client load cannot do without the header, so this is the smallest file that loads. The
    // other kinds on the client's list have to build their empty form.
    file.SetData(MAPGEN_KIND_HEADER, MAPGEN_STAGE_BLOAT, MapGenHeader());
    CMapKindWatch watch;
    MapData* const map = Load(file.Save());
    ASSERT_NE(nullptr, map);
    std::vector<std::string> made = ListNames(MAP_TYPE_CLIENT);
    made.erase(made.begin()); // the header loads
    // Taking the events also empties the watch, so the list read after MapDataDestroy holds the
    // teardown and none of the creation.
    const std::vector<std::string> events = watch.TakeEvents();
    EXPECT_EQ(made, CMapKindWatch::Only(events, "create"));
    EXPECT_EQ(std::vector<std::string>({"Header"}), CMapKindWatch::Only(events, "load"));
    // Parameters of a map of no size, one start of each type, no lights.
    EXPECT_EQ(0.0f, map->params.rect[2]);
    EXPECT_EQ(0x3000020u, map->params.flags);
    EXPECT_EQ(1u, MapMissionGetStartCount(map->mission, 2));
    EXPECT_EQ(-7000.0f, map->mission.eye.z);
    ASSERT_NE(nullptr, map->light);
    EXPECT_EQ(0u, map->light->descs.Count());
    ASSERT_NE(nullptr, map->locations);
    EXPECT_EQ(0u, map->locations->lists[0].Count());
    MapDataDestroy(map);
    // The header stands in this list too: a kind that was loaded is torn down in the same sequence
    // as those that were created.
    EXPECT_EQ(Reversed(ListNames(MAP_TYPE_CLIENT)), CMapKindWatch::Only(watch.TakeEvents(), "destroy"));
}

TEST(MapData, NamesWithoutDataReachTheLoad) {
    CMapGenFile file = ClientFile();
    SetNames(&file, MAPGEN_KIND_WATER, {u"a.dat", u"b/c.dat"});
    SetNames(&file, MAPGEN_KIND_TERRAIN, {});
    CMapKindWatch watch;
    MapData* const map = Load(file.Save());
    ASSERT_NE(nullptr, map);
    // Load events begin with the kind's name. The water is looked up by its full text, with 0 for
    // the absent data and the names joined by commas, while the terrain is looked up by its
    // beginning, so that a load with whatever arguments would be found.
    const std::vector<std::string> loads = CMapKindWatch::Only(watch.TakeEvents(), "load");
    EXPECT_NE(loads.end(), std::find(loads.begin(), loads.end(), "Water 0 a.dat,b/c.dat"));
    // A list without names is no list: the terrain is made empty.
    EXPECT_EQ(loads.end(), std::find_if(loads.begin(), loads.end(),
                                        [](const std::string& e) { return e.rfind("Terrain", 0) == 0; }));
    MapDataDestroy(map);
}

TEST(MapData, FailureTearsDownTheKindsBuiltLastFirst) {
    const MapTypeInfo& client = IMapTypeGet(MAP_TYPE_CLIENT);
    for (uint32_t index = 0; index < client.count; ++index) {
        const uint32_t kind = client.entries[index].kind;
        SCOPED_TRACE(CMapKindWatch::KindName(kind));
        CMapGenFile file = ClientFile();
        // Needed for kinds the writer's map leaves out: without a chunk they would be created and
        // not loaded, and the failure set up below would not happen. The bytes themselves do not
        // matter, since the watch makes the load fail.
        file.SetData(kind, MAPGEN_STAGE_BLOAT, {1, 2, 3}); // a load is called for every kind
        CMapKindWatch watch;
        watch.FailLoad(kind);
        CTestLogCapture log;
        EXPECT_EQ(nullptr, Load(file.Save()));
        EXPECT_EQ(Corrupt(CMapKindWatch::KindName(kind) + " Bloated Data"), log.TakeText());
        // The end of the range is the failing entry's own position, so that kind is not expected
        // among the destroyed ones. With index 0 the expected list is empty.
        EXPECT_EQ(Reversed(ListNames(MAP_TYPE_CLIENT, index)),
                  CMapKindWatch::Only(watch.TakeEvents(), "destroy"));
    }
}

// A client map without the block gets the built-in look; a block gives its
// own, and a block the reader refuses fails the load.
TEST(MapData, TheEnvironmentComesFromItsBlockOrIsBuiltIn) {
    // Shared by the three loads: the first check of its text covers both maps that succeed, the
    // second just the one that is refused.
    CTestLogCapture log;
    MapData* map = Load(ClientFile().Save());
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->environment);
    EXPECT_EQ(15000.0f, EnvGetGlobalRecord(map->environment).settings.fog.end);
    EXPECT_EQ(0u, EnvGetRecordCount(map->environment));
    MapDataDestroy(map);

    MapGenMap description = TestMapDescription();
    description.withEnvironment = true;
    description.environment = MapGenEnvironmentDefault();
    description.environment.tables[MAPGEN_ENV_FOG][0][9] = 1; // the fog ends 65536 further
    // The last number is the outer radius. The record keeps it squared, so 300 comes back as 90000
    // below.
    description.environment.locals.push_back({{}, 100, -100, 50, 300});
    map = Load(MapGenMapFile(description, MAPGEN_STAGE_BLOAT));
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->environment);
    EXPECT_EQ(65536.0f + 15000.0f, EnvGetGlobalRecord(map->environment).settings.fog.end);
    ASSERT_EQ(1u, EnvGetRecordCount(map->environment));
    EXPECT_EQ(300.0f * 300.0f, EnvGetRecord(map->environment, 0).outerSq);
    EXPECT_EQ("", log.TakeText());
    MapDataDestroy(map);

    // Nothing but the version differs from the description that has just loaded, so the refusal
    // can come from nowhere else.
    description.environment.version = 15;
    EXPECT_EQ(nullptr, Load(MapGenMapFile(description, MAPGEN_STAGE_BLOAT)));
    EXPECT_EQ("Environment: the block's version is not 16.\n" + Corrupt("Environment Bloated Data"),
              log.TakeText());
    // The count is shared by all environments, so 0 shows that neither the two destroyed maps nor
    // the refused block left a string behind.
    EXPECT_EQ(0u, EnvStringCount());
}

TEST(MapData, WrongRiffTypeIsRefused) {
    // Type 2 lies between the accepted types 1 and 3, so the check cannot be a simple upper or
    // lower bound.
    MapGenBytes model = CMapGenFile(2).Save();
    MapGenBytes garbage = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'a', 'p'};
    // An empty vector may give a null data pointer, so this also covers a load of no bytes at all.
    MapGenBytes empty;
    for (const MapGenBytes* bytes : {&model, &garbage, &empty}) {
        CTestLogCapture log;
        EXPECT_EQ(nullptr, Load(*bytes));
        EXPECT_EQ("Map 'maps/test.map' is not a valid riff type\n", log.TakeText());
        TArray<uint8_t> out;
        // The load and the bloat refuse the same bytes with the same line. The text was taken
        // after the load, so the line checked below is the bloat's own, and the output must still
        // be empty.
        EXPECT_FALSE(MapDataBloat(kName, (uint32_t)bytes->size(), bytes->data(), MAP_TYPE_CLIENT,
                                  MAP_STAGE_BLOAT, nullptr, &out));
        EXPECT_EQ(0u, out.Count());
        EXPECT_EQ("Map 'maps/test.map' is not a valid riff type\n", log.TakeText());
    }
    // Type 1 is read as well as type 3.
    MapData* const map = Load(MapGenMapFile(TestMapDescription(), MAPGEN_STAGE_BLOAT, 1));
    ASSERT_NE(nullptr, map);
    MapDataDestroy(map);
}

TEST(MapData, MaterialModeFollowsTheFormatVersion) {
    struct Case {
        uint32_t flags;
        uint32_t mode;
    };
    // The top byte of the flags decides. A 2 there still gives mode 0, while 3 and 9 give mode 1,
    // so the step lies between 2 and 3.
    const Case cases[] = {{0x00000000, 0}, {0x02000000, 0}, {0x03000000, 1}, {0x09000000, 1}};
    for (const Case& c : cases) {
        MapGenMap desc = TestMapDescription();
        desc.params.flags = c.flags;
        MapData* const map = Load(MapGenMapFile(desc, MAPGEN_STAGE_BLOAT));
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(c.mode, map->materialMode) << std::hex << c.flags;
        // The model layer keeps a mode of its own that a load sets along with the map's, so
        // loading a map changes state outside the container.
        EXPECT_EQ(c.mode, ModelGetMaterialMode()) << std::hex << c.flags;
        MapDataDestroy(map);
    }
}

TEST(MapData, CreateDefaultMakesEveryKindOfTheType) {
    for (uint32_t type = 0; type < MAP_TYPES; ++type) {
        SCOPED_TRACE(type);
        CMapKindWatch watch;
        Reports reports;
        MapProgress progress;
        MapProgressInit(&progress, Record, (uintptr_t)&reports);
        // The size is centred on the origin: 6144 gives -3072 on the left and 12288 gives 6144 at
        // the far end of y. Unequal sides would show up swapped axes.
        MapData* const map = MapDataCreateDefault(type, {6144, 12288}, &progress);
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(-3072.0f, map->params.rect[0]);
        EXPECT_EQ(6144.0f, map->params.rect[3]);
        EXPECT_EQ(1u, map->materialMode);
        EXPECT_EQ(1u, MapMissionGetStartCount(map->mission, 0));
        EXPECT_EQ(1.0f, reports.values.back());
        std::vector<std::string> expected;
        for (const std::string& name : ListNames(type)) {
            // The header and the two editor kinds get no create event in a default map, yet the
            // destroy list below is compared without this filter, so they do take part in the
            // teardown.
            if (name != "Header" && name != "Editor (old)" && name != "Editor")
                expected.push_back(name);
        }
        EXPECT_EQ(expected, CMapKindWatch::Only(watch.TakeEvents(), "create"));
        MapDataDestroy(map);
        EXPECT_EQ(Reversed(ListNames(type)), CMapKindWatch::Only(watch.TakeEvents(), "destroy"));
    }
}

TEST(MapData, ChunkIds) {
    // The top hex digit is the stage, the next one the chunk type and the low 24 bits the kind's
    // own number. Here that reads 2 for bloated, 0 for data and 0xC; the water's id below starts 1
    // for the stored stage, 1 for dependencies.
    EXPECT_EQ(0x2000000Cu, MapChunkId(MAP_KIND_PARAMS, MAP_STAGE_BLOAT, MAP_CHUNK_TYPE_DATA));
    EXPECT_EQ(0x11000006u, MapChunkId(MAP_KIND_WATER, MAP_STAGE_STRIP, MAP_CHUNK_TYPE_DEPENDENCIES));
    // The writer and the container work out their ids separately. If they disagreed on a kind, the
    // loader would treat a chunk that was written as absent.
    for (uint32_t kind = 0; kind < MAP_KINDS; ++kind)
        EXPECT_EQ(MapGenChunkId(kind, 2, true), MapChunkId(kind, 2, MAP_CHUNK_TYPE_DEPENDENCIES));
}

// Each statement runs in a child process and its error output is matched against a regular
// expression, which is why brackets in the expected text are escaped.
TEST(MapDataDeathTest, ProgrammingErrors) {
    const MapGenBytes bytes = ClientFile().Save();
    // MAP_TYPES is the number of types and so the first value past the valid ones.
    EXPECT_DEATH(Load(bytes, MAP_TYPES), "type < MAP_TYPES");
    // The first number too large for the low 24 bits; it would run into the bits of the chunk
    // type.
    EXPECT_DEATH(MapChunkId(1 << 24, 0, 0), "baseId < \\(1 << TYPE_SHIFT\\)");
    EXPECT_DEATH(MapChunkId(1, 16, 0), "stage < 16");
    EXPECT_DEATH(IMapKindGet(MAP_KINDS), "ptr->id < arrsize\\(s_chunkInfo\\)");
    EXPECT_DEATH(MapDataDestroy(nullptr), "map");
    // The height of 3072 is acceptable, so it is the width of 100 that the message has to name.
    EXPECT_DEATH(MapDataCreateDefault(MAP_TYPE_CLIENT, {100, 3072}, nullptr), "chunkDims.x");
}

} // namespace
