// The map facade: loads against an archive of writer maps, the order of the
// per-frame steps as a recording observer sees them, the preferences and the
// queries of the container.
#include "engine/map/map.h"
#include "engine/map/mapseam.h"
#include "engine/map/mapvis.h"

#include "base/rtl/file.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envfireworks.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trn.h"
#include "engine/map/water/water.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testarchive.h"
#include "tests/support/testbytes.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tests/support/testsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the values mean depends on the step: SndSetListener gives the three coordinates of a
// position, TrnSetPref a preference and its value.
struct StepRecord {
    std::string name;
    std::vector<float> values;
};

// Records every step; the calls that need a graphics device or the sound
// layer are stood in for, and those a test lets through run.
class CStepRecorder {
public:
    // Hands the map its own address, so the object must stay where it is while the hook is set.
    // The map has a single hook, which the destructor clears; two recorders alive together would
    // get in each other's way.
    CStepRecorder() { IMapSetStepProc(Record, this); }
    ~CStepRecorder() { IMapSetStepProc(nullptr, nullptr); }

    // Names are compared whole. A step that is not listed is recorded, but the map does not carry
    // it out.
    void Allow(const std::string& step) { m_allowed.push_back(step); }
    // Called as each step is recorded, before the map takes it.
    void OnStep(std::function<void(const std::string&)> onStep) { m_onStep = std::move(onStep); }

    // Swapping leaves the member empty, so a call returns what was recorded since the call before.
    // Tests use this to drop the steps of a load before they look at a frame.
    std::vector<StepRecord> Take() {
        std::vector<StepRecord> steps;
        steps.swap(m_steps);
        return steps;
    }
    // Empties the record as well. A test that needs names and values of the same steps has to call
    // Take once and derive both from its result.
    std::vector<std::string> TakeNames() {
        std::vector<std::string> names;
        for (const StepRecord& step : Take())
            names.push_back(step.name);
        return names;
    }

private:
    // The return value tells the map whether to carry the step out. The step is stored before the
    // callback runs, and both happen before the map acts, so a callback sees the state the step is
    // about to use.
    static bool Record(void* param, const char step[], const float values[], uint32_t count) {
        CStepRecorder* const self = static_cast<CStepRecorder*>(param);
        self->m_steps.push_back({step, std::vector<float>(values, values + count)});
        if (self->m_onStep)
            self->m_onStep(step);
        return std::find(self->m_allowed.begin(), self->m_allowed.end(), step) != self->m_allowed.end();
    }

    std::vector<StepRecord> m_steps;
    std::vector<std::string> m_allowed;
    std::function<void(const std::string&)> m_onStep;
};

// Gives the first match. An empty result means either that the step did not happen or that it came
// without values, so tests expecting nothing cannot tell these apart.
std::vector<float> Values(const std::vector<StepRecord>& steps, const std::string& name) {
    for (const StepRecord& step : steps) {
        if (step.name == name)
            return step.values;
    }
    return {};
}

// Turns an archive id into the path text MapLoad takes. The text is copied into the returned
// string, as the buffer ends with the function.
std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

// Stream 0 holds the stored form and stream 1 the bloated one that a load tries first. A failed
// assertion here leaves this function only; the calling test goes on.
void WriteStream(FileId fileId, uint8_t stream, const std::vector<uint8_t>& bytes) {
    uint32_t error = 0;
    const HFile file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    FileClose(file);
}

// Needs a map, as MapGetRect asserts without one. The tests use the width to tell the writer's map
// from the default one.
float Width() {
    float rect[4];
    MapGetRect(rect);
    return rect[2] - rect[0];
}

class MapFacade : public testing::Test {
protected:
    void SetUp() override {
        // A fresh archive for each test, so streams written by one are not found by the next.
        m_archive = TestOpenFreshDefaultArchive("mapfacade");
        ASSERT_NE(nullptr, m_archive);
        // Preferences outlive a map, so they are put back before and after each test.
        IMapResetPrefsForTest();
    }
    void TearDown() override {
        {
            // The test's own recorder is gone by now. This one keeps the unload's steps from
            // reaching the device and the sound layer.
            CStepRecorder recorder;
            MapUnload();
        }
        IMapResetPrefsForTest();
        // When SetUp fails to open the archive the test body is skipped, but this function still
        // runs, with a null handle.
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    HArchive m_archive = nullptr;
};

// The expected log lines spell this id in lower-case hex, as 0x7a0101, and have to change with it.
constexpr FileId kFileId = 0x7A0101;
// From -6144 to 6144, the rectangle of the writer's map description.
constexpr float kWriterWidth = 12288.0f;

TEST_F(MapFacade, LoadsTheBloatedStream) {
    // Stream 0 is left out, so there is nothing to bloat from. The empty log below shows that the
    // load did not try to.
    WriteStream(kFileId, 1, TestMapFile(2));
    CTestLogCapture log;
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));
    EXPECT_TRUE(MapIsCreated());
    EXPECT_EQ(kWriterWidth, Width());
    EXPECT_EQ("", log.TakeText());
    MapSetId(77);
    EXPECT_EQ(77, MapGetId());
}

// The map's cube maps reach props and characters through the facade; a map
// without them answers with the grey default every time.
TEST_F(MapFacade, CubeMapsComeFromTheMapsBlock) {
    // With no map there is no answer at all, unlike the grey default further down, which needs a
    // map to come from.
    EXPECT_EQ(nullptr, MapGetCubeMap({0, 0, 0}));
    EXPECT_EQ(nullptr, MapGetCubeMapByKind(1));
    MapGenMap map = TestMapDescription();
    map.withCubeMaps = true;
    const MapGenBytes red = MapGenCubeDds({0xF800, 0xF800, 0xF800, 0xF800, 0xF800, 0xF800});
    // Both entries carry the same picture, so a difference between two answers means different
    // textures and not different colours. The fourth number is the kind: the first entry is the
    // one found for characters below.
    map.cubeMaps = {{-1000, 0, 0, 1, red}, {1000, 0, 0, 0, red}};
    WriteStream(kFileId, 1, MapGenMapFile(map, MAPGEN_STAGE_BLOAT));
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));
    // The nearest entry wins: x -900 is 100 from the first and 1900 from the second. The later
    // query at -5000 still finds the first, so distance sets no limit.
    const HGrTexture west = MapGetCubeMap({-900, 0, 0});
    const HGrTexture east = MapGetCubeMap({900, 0, 0});
    ASSERT_NE(nullptr, west);
    ASSERT_NE(nullptr, east);
    EXPECT_NE(west, east);
    EXPECT_EQ(west, MapGetCubeMap({-5000, 10, 0}));
    const HGrTexture character = MapGetCubeMapByKind(1);
    ASSERT_NE(nullptr, character);
    // The lookup by kind gives the caller a handle to close. Those returned by position are not
    // closed here and must not be.
    HandleClose((HHandle)character);
    // Asking by kind finds nothing for 0, although the second entry was written with it.
    EXPECT_EQ(nullptr, MapGetCubeMapByKind(0));

    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    const HGrTexture grey = MapGetCubeMap({0, 0, 0});
    ASSERT_NE(nullptr, grey);
    // The default is one shared texture, so two far-apart positions give the same handle.
    EXPECT_EQ(grey, MapGetCubeMap({3000, -3000, 0}));
    EXPECT_EQ(nullptr, MapGetCubeMapByKind(1));
}

// Path data can differ from the server's only where the client built them:
// neither without a map nor on a map that holds only its start points.
TEST_F(MapFacade, OnlyBuiltPathDataCanBeOutOfSync) {
    EXPECT_TRUE(MapIsPathDataInSync());
    CStepRecorder recorder;
    MapGenMap map = TestMapDescription();
    // The block says it is out of sync, but the path map turns out empty, so the answer below
    // stays true.
    map.path.outOfSync = 1;
    WriteStream(kFileId, 1, MapGenMapFile(map, 2));
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));
    EXPECT_TRUE(MapIsPathMapEmpty());
    EXPECT_TRUE(MapIsPathDataInSync());
}

TEST_F(MapFacade, RebloatsTheStoredStreamOnceAndWritesItBack) {
    // Without a stream 1 the first attempt fails, which logs the line below. The map is then
    // bloated from stream 0, written to stream 1 and loaded.
    WriteStream(kFileId, 0, TestMapFile(1));
    CTestLogCapture log;
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));
    EXPECT_EQ(kWriterWidth, Width());
    EXPECT_EQ("Map file '0x7a0101' failed to load.  Attempting to re-bloat.\n", log.TakeText());

    std::string written;
    // Read from the archive directly, without the facade, so it shows what was really stored.
    ASSERT_TRUE(TestReadArchiveStream(m_archive, kFileId, 1, &written));
    EXPECT_FALSE(written.empty());

    // The log was emptied by the check above, so the empty text below belongs to this second load.
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));
    EXPECT_EQ(kWriterWidth, Width());
    EXPECT_EQ("", log.TakeText()) << "the second load reads what the first wrote";
}

TEST_F(MapFacade, ARefusedBloatedStreamIsReplacedFromTheStoredOne) {
    WriteStream(kFileId, 0, TestMapFile(1));
    // Bytes the loader refuses, so that stream 1 exists and fails on its content rather than on
    // being absent.
    const std::vector<uint8_t> refused = {'f', 'f', 'b', 'q', 9, 1, 2, 3};
    WriteStream(kFileId, 1, refused);
    CStepRecorder recorder;
    CTestLogCapture log;
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));
    EXPECT_EQ(kWriterWidth, Width());
    // Matching lines are counted instead of comparing the whole log, since the container adds a
    // line of its own about the refused bytes.
    EXPECT_EQ(1u, log.CountLines("Attempting to re-bloat."));
    EXPECT_EQ(0u, log.CountLines("Creating default map"));
    std::string written;
    ASSERT_TRUE(TestReadArchiveStream(m_archive, kFileId, 1, &written));
    EXPECT_NE(std::string(refused.begin(), refused.end()), written);
    // Drops the lines of the first load; otherwise the empty list expected below would not match.
    log.TakeTexts();
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));
    EXPECT_EQ(kWriterWidth, Width());
    EXPECT_EQ(std::vector<std::string>{}, log.TakeTexts()) << "the rewritten stream loads as it is";
}

// The facade's own lines of a log; the container reports bad bytes its own
// way before them.
std::vector<std::string> FacadeLines(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        // The first two texts are searched for inside the line, because the map's name comes
        // before them; the last line carries no name and is compared whole.
        if (line.find("re-bloat") != std::string::npos || line.find("failed to load") != std::string::npos ||
            line == "Creating default map")
            kept.push_back(line);
    }
    return kept;
}

TEST_F(MapFacade, FailuresGiveTheDefaultMap) {
    struct Case {
        const char* title;
        FileId fileId; // 0: an ordinary path
        std::vector<uint8_t> stream0;
        std::vector<std::string> log;
    };
    // A path made from an archive id gets a second attempt from the stored stream, which logs one
    // line more. An ordinary path has no such stream and goes straight to the failure.
    const Case cases[] = {
        {"corrupt stored stream",
         0x7A0201,
         {'R', 'I', 'F', 'F', 1, 2, 3},
         {"Map file '0x7a0201' failed to load.  Attempting to re-bloat.", "Map '0x7a0201' failed to load",
          "Creating default map"}},
        {"stored stream of another kind",
         0x7A0202,
         TestMapFile(2),
         {"Map file '0x7a0202' failed to load.  Attempting to re-bloat.", "Map '0x7a0202' failed to load",
          "Creating default map"}},
        {"no streams at all",
         0x7A0203,
         {},
         {"Map file '0x7a0203' failed to load.  Attempting to re-bloat.", "Map '0x7a0203' failed to load",
          "Creating default map"}},
        {"missing ordinary file", 0, {}, {"Map 'no such map.map' failed to load", "Creating default map"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The row without streams is left unwritten, so the archive holds nothing under its id.
        if (!c.stream0.empty())
            WriteStream(c.fileId, 0, c.stream0);
        CStepRecorder recorder;
        CTestLogCapture log;
        const std::u16string name = c.fileId ? IdPath(c.fileId) : u"no such map.map";
        // The load reports success although the map asked for was not loaded. A caller learns of
        // the fallback from the log and the map, not from the result.
        ASSERT_TRUE(MapLoad(name.c_str(), nullptr, 0));
        EXPECT_EQ(MAP_DEFAULT_DIMS, Width());
        EXPECT_EQ(c.log, FacadeLines(log.TakeTexts()));
        std::string written;
        // The id is tested first, because the row with an ordinary path has no stream to look for.
        EXPECT_FALSE(c.fileId && TestReadArchiveStream(m_archive, c.fileId, 1, &written))
            << "a failed bloat writes nothing";
        // Unloaded while this row's recorder is still set, so the teardown's steps are not carried
        // out.
        MapUnload();
    }
}

TEST_F(MapFacade, NullNameGivesTheDefaultMapQuietly) {
    CTestLogCapture log;
    CStepRecorder recorder;
    // This name asks for the default map outright, with no warning. Many tests below use it to get
    // a map without writing a file.
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    EXPECT_EQ(MAP_DEFAULT_DIMS, Width());
    EXPECT_EQ("", log.TakeText());
}

struct ProgressWatch {
    MapData* previous;
    int calls;
    int sawPrevious;
};

void WatchProgress(uint32_t, uintptr_t user, float) {
    ProgressWatch* const watch = reinterpret_cast<ProgressWatch*>(user);
    ++watch->calls;
    // The comparison counts as 0 or 1, so the total equals the number of calls exactly when the
    // old map was current at every report.
    watch->sawPrevious += MapGetCurrent() == watch->previous;
}

TEST_F(MapFacade, PreviousMapStaysCurrentUntilTheNewOneExists) {
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    MapSetId(5);
    // The watch keeps the old map's address for comparison and does not look inside, so it does no
    // harm that this map is destroyed during the load.
    ProgressWatch watch = {MapGetCurrent(), 0, 0};
    ASSERT_NE(nullptr, watch.previous);
    WriteStream(kFileId, 1, TestMapFile(2));
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), WatchProgress, (uintptr_t)&watch));
    // Without this check the next one would hold with 0 on both sides if progress were not
    // reported.
    EXPECT_GT(watch.calls, 0);
    EXPECT_EQ(watch.calls, watch.sawPrevious);
    EXPECT_EQ(kWriterWidth, Width());
    EXPECT_EQ(0, MapGetId()) << "the new map has its own id";
}

TEST_F(MapFacade, UnloadStopsTheSoundsAndClearsTheSlot) {
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    // Removes the steps of the load, so that the stop found below belongs to the unload.
    recorder.Take();
    MapUnload();
    const std::vector<StepRecord> steps = recorder.Take();
    EXPECT_EQ(std::vector<float>{500.0f}, Values(steps, "SndStopAll"));
    EXPECT_FALSE(MapIsCreated());
    EXPECT_EQ(nullptr, MapGetCurrent());
    // A second unload has nothing to destroy.
    MapUnload();
    EXPECT_FALSE(MapIsCreated());
}

// Up is towards negative z: an eye at z -50 is 50 units above z 0, and the normal of flat ground
// is -1 in z.
const Coord3f kUp = {0, 0, -1};

TEST_F(MapFacade, FrameStepsRunInOrder) {
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    recorder.Take();
    Coord3f dir;
    MapUpdate(0.1f, {0, -100, -50}, {0, 0, -50}, kUp, &dir);
    // A new map's first update has three steps that the steady list below lacks: resetting the
    // visibility masks, resetting the device and marking the overlays dirty.
    const std::vector<std::string> firstUpdate = {
        "MapSndUpdate",  "EnvUpdate",      "ShoreUpdate",   "MapVisUpdate",     "MapVisResetMasks",
        "GrDeviceReset", "TrnSetLighting", "ShoreSetLight", "TrnUpdate",        "PropsUpdateView",
        "ZnUpdate",      "SndSetListener", "SndUpdate",     "OverlaysSetDirty",
    };
    EXPECT_EQ(firstUpdate, recorder.TakeNames());

    // The same camera as before. The masks and the overlays are left as they are because nothing
    // in the view has changed.
    MapUpdate(0.1f, {0, -100, -50}, {0, 0, -50}, kUp, &dir);
    const std::vector<std::string> steadyUpdate = {
        "MapSndUpdate", "EnvUpdate",       "ShoreUpdate", "MapVisUpdate",   "TrnSetLighting", "ShoreSetLight",
        "TrnUpdate",    "PropsUpdateView", "ZnUpdate",    "SndSetListener", "SndUpdate",
    };
    EXPECT_EQ(steadyUpdate, recorder.TakeNames());

    TArray<HGrModel> models(8);
    TArray<HGrModel> extra(8);
    // Starting values chosen so that a write can be seen: the clear result is set to 0, while the
    // colour keeps what it held.
    int clear = -1;
    uint32_t colour = 0x12345678;
    EXPECT_FALSE(MapRender(0.2f, &models, &extra, &clear, &colour));
    // The sky and its light zones are drawn between the push and the pop of the transform, after
    // the occluders have given the frustum their items.
    const std::vector<std::string> render = {
        "PropsRender",    "ZnRender",          "OverlaysRender",
        "TrnRender",      "PathAddDebugModel", "OccludersAddDebugModels",
        "OccludersQuery", "GrFrustumAddItem",  "GrTransformPush",
        "EnvRender",      "EnvSetLightZone",   "EnvSetLightZone",
        "GrTransformPop",
    };
    EXPECT_EQ(render, recorder.TakeNames());
    EXPECT_EQ(0, clear);
    EXPECT_EQ(0x12345678u, colour);

    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    MapUpdate(0.1f, {0, -100, -50}, {0, 0, -50}, kUp, &dir);
    EXPECT_EQ("MapVisDebugUpdate", recorder.TakeNames().back());
    // The other outputs may be null. The death test below shows the one refused combination, a
    // clear result without a colour.
    MapRender(0.2f, &models, nullptr, nullptr, nullptr);
    const std::vector<std::string> names = recorder.TakeNames();
    // The picture follows the terrain, at the place the path's debug model had in the list above;
    // the boxes come after the final transform pop.
    EXPECT_EQ("MapVisDebugTexture", names[4]);
    EXPECT_EQ("MapVisDebugGrid", names.back());
}

TEST_F(MapFacade, ViewDirectionAndTerrainFlag) {
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    Coord3f dir;
    // The vector from eye to target is (3, 4, 0) with length 5, so the direction is (0.6, 0.8, 0).
    MapUpdate(0, {0, 0, 0}, {3, 4, 0}, kUp, &dir);
    EXPECT_FLOAT_EQ(0.6f, dir.x);
    EXPECT_FLOAT_EQ(0.8f, dir.y);
    EXPECT_EQ(std::vector<float>{1.0f}, Values(recorder.Take(), "TrnUpdate"));
    // Eye on target, or a direction that is no number, keeps the last one.
    MapUpdate(0, {7, 7, 7}, {7, 7, 7}, kUp, &dir);
    EXPECT_FLOAT_EQ(0.6f, dir.x);
    EXPECT_FLOAT_EQ(0.8f, dir.y);
    // An infinite vector cannot be normalised, since infinity divided by infinity is no number.
    // The direction of the first update stays in place here as well.
    MapUpdate(0, {0, 0, 0}, {INFINITY, 0, 0}, kUp, &dir);
    EXPECT_FLOAT_EQ(0.6f, dir.x);
    EXPECT_FALSE(std::isnan(dir.z));
}

TEST_F(MapFacade, ListenerFollowsTheCameraWithinRange) {
    struct Case {
        const char* title;
        bool cinematic;
        Coord3f eye;
        Coord3f listener;
    };
    // The listener stays on the line from target to eye, at most 360 units from the target. An eye
    // 1000 away is scaled by 0.36, so (600, 800) becomes (216, 288). At exactly 360 nothing moves.
    const Case cases[] = {
        {"near eye", false, {0, -100, 0}, {0, -100, 0}},
        {"exactly at the range", false, {0, -360, 0}, {0, -360, 0}},
        {"far eye is drawn in", false, {0, -1000, 0}, {0, -360, 0}},
        {"far eye on a slant", false, {600, 800, 0}, {216, 288, 0}},
        {"cinematic keeps the eye", true, {0, -1000, 0}, {0, -1000, 0}},
    };
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.cinematic)
            MapBeginCinematic();
        Coord3f dir;
        // Drops the steps of the previous row's MapEndCinematic and of a cinematic begun just now,
        // leaving the update's own listener.
        recorder.Take();
        MapUpdate(0, c.eye, {0, 0, 0}, kUp, &dir);
        const std::vector<float> listener = Values(recorder.Take(), "SndSetListener");
        ASSERT_EQ(3u, listener.size());
        EXPECT_FLOAT_EQ(c.listener.x, listener[0]);
        EXPECT_FLOAT_EQ(c.listener.y, listener[1]);
        EXPECT_FLOAT_EQ(c.listener.z, listener[2]);
        // Runs after the ordinary rows too, and puts the map back to the normal listener for the
        // next one.
        MapEndCinematic();
    }
}

TEST_F(MapFacade, OverlaysAreDirtyOnlyWhenTheCameraChanges) {
    struct Case {
        const char* title;
        Coord3f eye;
        Coord3f target;
        Coord3f up;
        bool dirty;
    };
    // The rows depend on their order: each camera is compared with the one left by the row before,
    // and the map is loaded once, ahead of the loop.
    const Case cases[] = {
        {"first camera", {1, 2, 3}, {4, 5, 6}, kUp, true},
        {"same camera", {1, 2, 3}, {4, 5, 6}, kUp, false},
        {"eye moved", {1, 2, 3.5f}, {4, 5, 6}, kUp, true},
        {"target moved", {1, 2, 3.5f}, {4, 5, 7}, kUp, true},
        {"up turned", {1, 2, 3.5f}, {4, 5, 7}, {0, 1, 0}, true},
        {"still again", {1, 2, 3.5f}, {4, 5, 7}, {0, 1, 0}, false},
    };
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder.Take();
        Coord3f dir;
        MapUpdate(0, c.eye, c.target, c.up, &dir);
        const std::vector<std::string> names = recorder.TakeNames();
        EXPECT_EQ(c.dirty, std::find(names.begin(), names.end(), "OverlaysSetDirty") != names.end());
    }
}

size_t CountOf(const std::vector<std::string>& names, const std::string& name) {
    return (size_t)std::count(names.begin(), names.end(), name);
}

TEST_F(MapFacade, RenderToTargetPutsTheMainCameraBack) {
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    const Coord3f eye = {0, -100, -50}, target = {0, 0, -50};
    Coord3f dir;
    MapUpdate(0, eye, target, kUp, &dir);
    recorder.Take();

    // The camera looks along positive x, at right angles to the main one, so a view that is not
    // put back afterwards cannot pass for the main camera's.
    MapRenderToTarget({0, 0, -50}, {300, 0, -50}, kUp, nullptr);
    std::vector<StepRecord> steps = recorder.Take();
    std::vector<std::string> names;
    for (const StepRecord& step : steps)
        names.push_back(step.name);
    EXPECT_EQ(2u, CountOf(names, "MapVisResetMasks")) << "the other camera and the main one start over";
    EXPECT_EQ(1u, CountOf(names, "OverlaysSetDirty"))
        << "the stored camera is put back before the last update";
    EXPECT_EQ(0u, CountOf(names, "OverlaysRender"));
    EXPECT_EQ(0u, CountOf(names, "GrDeviceRenderModels"));
    // Without a target of its own the picture goes through the
    // post-processing chain, after the render and before the main camera's
    // update, cleared as the map's frame says.
    ASSERT_EQ(1u, CountOf(names, "PostProcRender"));
    const auto chain = std::find(names.begin(), names.end(), "PostProcRender");
    // The base of a reverse iterator points one past the element found, so stepping back by one
    // gives the last occurrence as a forward iterator that can be compared with the others.
    const auto texturesOff = std::find(names.rbegin(), names.rend(), "ModelSetImmediateTextures").base() - 1;
    const auto mainUpdate = std::find(names.rbegin(), names.rend(), "MapVisResetMasks").base() - 1;
    EXPECT_LT(texturesOff, chain);
    EXPECT_LT(chain, mainUpdate);
    // The second value of the chain's step says whether colour is cleared. It follows the outdoor
    // flag of the map, whatever the target.
    const float outdoors = (MapGetCurrent()->renderFlags & MAP_RENDER_OUTDOORS) ? 1.0f : 0.0f;
    EXPECT_EQ((std::vector<float>{0, outdoors}), Values(steps, "PostProcRender"));
    // Eye first, then direction: from (0, 0, -50) to (300, 0, -50) gives (1, 0, 0). The first such
    // step belongs to the other camera.
    EXPECT_EQ((std::vector<float>{0, 0, -50, 1, 0, 0}), Values(steps, "ModelSetView"));
    const auto forced = std::find(names.begin(), names.end(), "ModelSetForceAnimate");
    const auto render = std::find(names.begin(), names.end(), "PropsRender");
    EXPECT_LT(forced, render) << "models animate fully while the other camera draws";
    EXPECT_EQ("ZnUpdate", names[names.size() - 3]) << "a last update with the main camera";
    // The extra picture uses the map's own model list and has to leave it empty, since the next
    // call asserts that it is.
    EXPECT_EQ(0u, MapGetCurrent()->renderModels.Count());

    // The next frame goes on from the main camera as if nothing happened.
    MapUpdate(0, eye, target, kUp, &dir);
    names = recorder.TakeNames();
    EXPECT_EQ(0u, CountOf(names, "MapVisResetMasks"));
    EXPECT_EQ(0u, CountOf(names, "OverlaysSetDirty"));
    // The main camera looks from y -100 to y 0, so its direction has 1 in y. A leftover from the
    // other camera would give 0.
    EXPECT_FLOAT_EQ(1.0f, dir.y);
    TArray<HGrModel> models(4);
    MapRender(0, &models, nullptr, nullptr, nullptr);
    EXPECT_EQ(1u, CountOf(recorder.TakeNames(), "OverlaysRender"));

    // A target of its own is drawn straight into.
    MapRenderToTarget({0, 0, -50}, {0, 300, -50}, kUp, (HGrTexture)&models);
    names = recorder.TakeNames();
    EXPECT_EQ(1u, CountOf(names, "GrDeviceRenderModels"));
    EXPECT_EQ(0u, CountOf(names, "PostProcRender"));
}

// On a device the chain draws the other camera's models straight to the
// screen (no effect runs): the clear is the map frame's, depth only indoors.
TEST_F(MapFacade, RenderToTheScreenDrawsThroughThePostProcessingChain) {
    // The checks below are expectations and not assertions, so a failing one does not skip closing
    // the device at the end.
    const HGrDevice device = grtest::CreateDevice();
    {
        CStepRecorder recorder;
        // The chain's step really runs here, unlike in the test before, so that its clear reaches
        // the driver.
        recorder.Allow("PostProcRender");
        EXPECT_TRUE(MapLoad(u"(null)", nullptr, 0));
        // Commands left from creating the device and loading would otherwise be counted among the
        // clears.
        grtest::GetDriver().Clear();
        MapRenderToTarget({0, 0, -50}, {300, 0, -50}, kUp, nullptr);
        const std::vector<float> values = Values(recorder.Take(), "PostProcRender");
        EXPECT_EQ(2u, values.size());
        // The driver's records are read after the flush, when the commands given so far have
        // reached it.
        EXPECT_TRUE(GrDeviceFlush(device));
        const std::vector<grtest::Record> clears = grtest::GetDriver().OfType(DDI_CMD_CLEAR);
        EXPECT_EQ(1u, clears.size());
        // The size is checked again because the expectation above does not stop the test, and
        // indexing an empty vector is undefined.
        const bool outdoors = values.size() == 2 && values[1] != 0.0f;
        const uint32_t flags = outdoors ? DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH : DDI_CLEAR_DEPTH;
        for (const grtest::Record& clear : clears)
            EXPECT_EQ(flags, clear.Payload<DdiCmdClear>().flags);
        EXPECT_EQ(0u, MapGetCurrent()->renderModels.Count());
        MapUnload();
    }
    HandleClose((HHandle)device);
}

// With the preference on, the update draws the view, the frame takes its
// picture and its boxes, and the unload closes them.
TEST_F(MapFacade, TheVisibilityDebugViewJoinsTheFrameUntilTheMapGoes) {
    const HGrDevice device = grtest::CreateDevice();
    {
        CStepRecorder recorder;
        // The visibility steps are carried out for real, so that the debug view has something to
        // show and to release; the other steps are just recorded.
        for (const char* step : {"MapVisUpdate", "MapVisDebugUpdate", "MapVisDebugTexture", "MapVisDebugGrid",
                                 "MapVisDebugRelease"})
            recorder.Allow(step);
        ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
        MapSetPref(MAP_PREF_VIS_DEBUG, 1);
        Coord3f dir;
        MapUpdate(0.1f, {3000, 3000, -500}, {3000, 3100, -400}, kUp, &dir);
        TArray<HGrModel> models(8);
        MapRender(0.2f, &models, nullptr, nullptr, nullptr);
        // One model for the picture and one for the boxes. The steps that would add the map's own
        // models are not run, so the count holds these two alone.
        EXPECT_EQ(2u, models.Count());
        MapUnload();
        models.Clear();
        // Called directly, past the facade, after the unload: the view has been released, so
        // neither call adds a model.
        MapVisDebugAddImage(&models);
        MapVisDebugAddGrid(&models);
        EXPECT_EQ(0u, models.Count());
    }
    HandleClose((HHandle)device);
}

TEST_F(MapFacade, CinematicSwitchesTheComponents) {
    CStepRecorder recorder;
    MapEndCinematic();
    EXPECT_TRUE(recorder.Take().empty()) << "nothing without a map";
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    recorder.Take();
    MapBeginCinematic();
    std::vector<StepRecord> steps = recorder.Take();
    // The first value goes to 0 and the second stays 1. This agrees with the sound test below,
    // where a cinematic silences the regional sound and keeps the ambient one.
    EXPECT_EQ((std::vector<float>{0, 1}), Values(steps, "MapSndSetLayersEnabled"));
    EXPECT_EQ(std::vector<float>{1}, Values(steps, "TrnSetBudget"));
    MapEndCinematic();
    steps = recorder.Take();
    EXPECT_EQ((std::vector<float>{1, 1}), Values(steps, "MapSndSetLayersEnabled"));
    EXPECT_EQ(std::vector<float>{0}, Values(steps, "TrnSetBudget"));
    // Ending a cinematic switches terrain updating on again as well, even if it was switched off
    // separately before.
    EXPECT_EQ(std::vector<float>{1}, Values(steps, "TrnSetUpdating"));
    MapSetTerrainBudget(2);
    MapSetTerrainUpdating(false);
    steps = recorder.Take();
    EXPECT_EQ(std::vector<float>{2}, Values(steps, "TrnSetBudget"));
    EXPECT_EQ(std::vector<float>{0}, Values(steps, "TrnSetUpdating"));
}

TEST_F(MapFacade, Preferences) {
    CStepRecorder recorder;
    // The terrain takes its preferences for real, so the value it holds can be compared with the
    // one the facade returns.
    recorder.Allow("TrnSetPref");
    CTestLogCapture log;
    EXPECT_EQ(0, MapGetPref(MAP_PREF_VIS_DEBUG));
    EXPECT_EQ(2, MapGetPref(MAP_PREF_REFLECTIONS));
    EXPECT_EQ(2, MapGetPref(MAP_PREF_TEX_QUALITY)) << "the terrain's own start";

    struct Case {
        uint32_t kind;
        int32_t value;
        int32_t stored;
        bool logged;
    };
    // Values out of range are moved to the nearest end and logged: 9 becomes 3, -1 becomes 0, and
    // 5 for the texture quality becomes 4.
    const Case cases[] = {
        {MAP_PREF_REFLECTIONS, 3, 3, false}, {MAP_PREF_REFLECTIONS, 9, 3, true},
        {MAP_PREF_REFLECTIONS, -1, 0, true}, {MAP_PREF_TEX_QUALITY, 4, 4, false},
        {MAP_PREF_TEX_QUALITY, 5, 4, true},  {MAP_PREF_VIS_DEBUG, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.value);
        MapSetPref(c.kind, c.value);
        EXPECT_EQ(c.stored, MapGetPref(c.kind));
        EXPECT_EQ(c.logged, !log.TakeText().empty());
        // The visibility preference stays within the facade. The others are passed on with the
        // value after clamping, not the one asked for.
        if (c.kind != MAP_PREF_VIS_DEBUG) {
            EXPECT_EQ((std::vector<float>{(float)c.kind, (float)c.stored}),
                      Values(recorder.Take(), "TrnSetPref"));
            EXPECT_EQ(c.stored, TrnGetPref((int32_t)c.kind));
        }
    }
    // An unknown preference is ignored. The table's last row did not empty the recorder, so the
    // check below also shows that the visibility preference sent no step.
    MapSetPref(7, 1);
    EXPECT_TRUE(recorder.Take().empty());

    // High detail acts only when it changes.
    const std::vector<std::string> highDetail = {
        "EnvSetFogScale", "ZnSetDetail",           "PropsSetDistanceFactor", "TrnSetDetailFactor",
        "TrnSetLodScale", "ModelSetFullRateCloth", "ModelSetForceAnimate",
    };
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    std::vector<StepRecord> steps = recorder.Take();
    std::vector<std::string> names;
    for (const StepRecord& step : steps)
        names.push_back(step.name);
    EXPECT_EQ(highDetail, names);
    EXPECT_EQ(std::vector<float>{1.55f}, Values(steps, "EnvSetFogScale"));
    EXPECT_EQ(std::vector<float>{10.0f}, Values(steps, "TrnSetLodScale"));
    // Any value other than 0 means on. It is on already, so going from 1 to 5 sends nothing.
    MapSetPref(MAP_PREF_HIGH_DETAIL, 5);
    EXPECT_TRUE(recorder.Take().empty());
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    steps = recorder.Take();
    EXPECT_EQ(std::vector<float>{1.0f}, Values(steps, "EnvSetFogScale"));
    // Switching off passes -1 to the model layer, while the fog scale returns to 1.
    EXPECT_EQ(std::vector<float>{-1.0f}, Values(steps, "ModelSetForceAnimate"));
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_TRUE(recorder.Take().empty());
}

// With no map, high detail still reaches the terrain's shared scale and
// the fog scale of the environments made afterwards.
TEST(MapFacadeHighDetail, ReachesTheTerrainLevelOfDetailAndTheFog) {
    const float rect[4] = {-6144.0f, -6144.0f, 6144.0f, 6144.0f};
    // No recorder is set in this test, so the settings really reach the terrain and the
    // environment.
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    // High detail sets the terrain's scale to 10, as the preferences test shows, and this is its
    // inverse.
    EXPECT_NEAR(TrnGetLodScaleInv(), 0.1f, 0.001f);
    MapEnvironment* environment = EnvCreateDefault(rect);
    // The built-in fog ends at 15000; a scale above 1 reaches half as far again.
    EXPECT_EQ(15000.0f * (1.55f + 0.5f), EnvGetFogDistance(environment));
    EnvDestroy(environment);
    // Put back by hand, because this test has no fixture to reset the preferences for those that
    // follow.
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_EQ(TrnGetLodScaleInv(), 1.0f);
    environment = EnvCreateDefault(rect);
    EXPECT_EQ(15000.0f, EnvGetFogDistance(environment));
    EnvDestroy(environment);
}

TEST_F(MapFacade, ContainerQueries) {
    CStepRecorder recorder;
    WriteStream(kFileId, 1, TestMapFile(2));
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));
    float rect[4];
    MapGetRect(rect);
    EXPECT_EQ(-6144.0f, rect[0]);
    EXPECT_EQ(-6144.0f, rect[1]);
    EXPECT_EQ(6144.0f, rect[2]);
    EXPECT_EQ(6144.0f, rect[3]);
    Coord2f size;
    // Element 0 is 3072 units on a side, so four of them span the map's 12288. Element 1 is 96
    // units, so 32 of them span one element 0.
    MapGetElementSize(&size, 0);
    EXPECT_EQ(3072.0f, size.x);
    EXPECT_EQ(3072.0f, size.y);
    MapGetElementSize(&size, 1);
    EXPECT_EQ(96.0f, size.x);
    Coord3f eye, target;
    MapGetParamPoints(&eye, &target);
    EXPECT_EQ(100.0f, eye.x);
    EXPECT_EQ(-4000.0f, eye.z);
    EXPECT_EQ(250.0f, target.y);
    EXPECT_TRUE(MapIsPathMapEmpty());
}

// An upright square of 10 by 10 units at constant y, its corners listed in turn around the edge.
// It rises towards negative z, which is up.
MapGenOccluder Quad(uint32_t value, float x, float y) {
    return {value, {{x, y, 0}, {x + 10, y, 0}, {x + 10, y, -10}, {x, y, -10}}};
}

// The corners the frame's frustum is given after a frame at eye.
std::vector<float> FrustumCorners(CStepRecorder* recorder, const Coord3f& eye) {
    Coord3f dir;
    MapUpdate(0, eye, {eye.x, eye.y + 100, eye.z}, kUp, &dir);
    // Drops the update's steps, so that the query and the frustum item read below come from the
    // render.
    recorder->Take();
    TArray<HGrModel> models(4);
    MapRender(0, &models, nullptr, nullptr, nullptr);
    const std::vector<StepRecord> steps = recorder->Take();
    // The caller must have allowed OccludersQuery; otherwise the query does not run and the
    // corners come back empty.
    EXPECT_EQ(std::vector<float>({eye.x, eye.y, eye.z}), Values(steps, "OccludersQuery"));
    return Values(steps, "GrFrustumAddItem");
}

TEST_F(MapFacade, OccludersNearTheCameraReachTheFrustum) {
    struct Case {
        const char* title;
        std::vector<MapGenOccluder> occluders; // none: the map has no block
        Coord3f eye;
        std::vector<float> corners;
    };
    const std::vector<float> near = {100, 200, 0, 110, 200, 0, 110, 200, -10, 100, 200, -10};
    // Seen from the origin the first quad is about 224 units away and the second 30000. From x
    // 25000 they are about 24900 and 5000 away, so the other one is in range.
    const Case cases[] = {
        {"no block", {}, {0, 0, 0}, {}},
        {"one quad in range, one beyond", {Quad(1, 100, 200), Quad(2, 30000, 0)}, {0, 0, 0}, near},
        {"the far one in range instead",
         {Quad(1, 100, 200), Quad(2, 30000, 0)},
         {25000, 0, 0},
         {30000, 0, 0, 30010, 0, 0, 30010, 0, -10, 30000, 0, -10}},
        {"a triangle in range gives no quads",
         {Quad(1, 100, 200), {2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}},
         {0, 0, 0},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CMapGenFile file = MapGenMapContainer(TestMapDescription(), MAPGEN_STAGE_BLOAT);
        // A map without the block and a map with an empty block are different inputs, so the chunk
        // is left out when the row has no occluders.
        if (!c.occluders.empty())
            file.SetData(MAPGEN_KIND_OCCLUDERS, MAPGEN_STAGE_BLOAT, MapGenOccludersBlock(c.occluders));
        WriteStream(kFileId, 1, file.Save());
        CStepRecorder recorder;
        recorder.Allow("OccludersQuery");
        ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));
        EXPECT_EQ(c.corners, FrustumCorners(&recorder, c.eye));
    }
}

TEST_F(MapFacade, TerrainCommands) {
    CStepRecorder recorder;
    recorder.Allow("TrnSetPref");
    recorder.Allow("TrnApplyPrefs");
    // Comes before the load on purpose: applying preferences without a map does nothing and sends
    // no step.
    MapApplyTerrainPrefs();
    EXPECT_TRUE(recorder.Take().empty()) << "nothing without a map";
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    MapSetPref(MAP_PREF_TEX_QUALITY, 3);
    recorder.Take();
    // The change itself was drained above, so the single step counted here is the apply.
    MapApplyTerrainPrefs();
    EXPECT_EQ(1u, recorder.Take().size());
    uint32_t count = 0;
    const uint32_t* const types = MapGetTerrainTileTypes(&count);
    EXPECT_NE(nullptr, types);
    EXPECT_GE(count, 1u);
    // Toggled twice, which leaves the debug switch as it was found.
    MapToggleTerrainDebug();
    MapToggleTerrainDebug();
    CTestLogCapture log;
    MapDumpOccluders();
    EXPECT_EQ("Occlusion plane rendering is only enabled for Dev. build versions.\n", log.TakeText());
}

TEST_F(MapFacade, AltitudeQueriesClampIntoTheMap) {
    WriteStream(kFileId, 1, TestMapFile(2));
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));
    struct Case {
        const char* title;
        MapPoint point;
        std::vector<float> asked; // of the terrain: x, y, radius
        bool logged;
    };
    // The map runs from -6144 to 6144. A coordinate outside is moved to one unit inside the edge,
    // so 6154 becomes 6143 and -7000 becomes -6143. The edge itself counts as inside, and NaN ends
    // up at the low side.
    const Case cases[] = {
        {"inside", {100, -200, 0, 0}, {100, -200, 5}, false},
        {"on the edge", {6144, -6144, 0, 0}, {6144, -6144, 5}, false},
        {"10 units beyond the right edge", {6154, 0, 0, 0}, {6143, 0, 5}, true},
        {"beyond a corner", {-7000, 9000, 0, 0}, {-6143, 6143, 5}, true},
        {"no number", {NAN, 0, 0, 0}, {-6143, 0, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        // Starts at a value the query would not give, so the 0 expected below proves that the
        // output is written even when the query fails.
        float altitude = 99;
        Coord3f normal = {};
        // The terrain's step is not run, so it has no answer. The outputs still hold altitude 0
        // and a normal that points up.
        EXPECT_FALSE(MapQueryAltitude(c.point, 5, &altitude, &normal));
        EXPECT_EQ(0.0f, altitude);
        EXPECT_EQ(-1.0f, normal.z);
        EXPECT_EQ(c.asked, Values(recorder.Take(), "TrnQueryAltitude"));
        EXPECT_EQ(c.logged ? 1u : 0u, log.TakeTexts().size());
    }
    CTestLogCapture log;
    // Both outputs may be null. The message quotes the point as it was asked for, before it is
    // moved inside.
    MapQueryAltitude({6154, 0, 0, 0}, 5, nullptr, nullptr);
    EXPECT_EQ("MapQueryAltitude() invalid params point=(6154.000000,0.000000,0) "
              "mapRect=(-6144.000000,-6144.000000,6144.000000,6144.000000)\n",
              log.TakeText());
    // A prop's plane asks the props for their layer at the terrain's altitude.
    EXPECT_FALSE(MapQueryAltitude({1, 2, 3, 0}, 5, nullptr, nullptr));
    EXPECT_EQ(0.0f, MapGetAltitude({1, 2, 3, 0}, 5));
    EXPECT_EQ((std::vector<float>{1, 2, 0, 5}), Values(recorder.Take(), "PropsQueryAltitude"));
}

TEST_F(MapFacade, TerrainAltitudeOffTheTerrainIsZeroLoggedOnceAMap) {
    CStepRecorder recorder;
    recorder.Allow("TrnQueryAltitude");
    CTestLogCapture log;
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    // The default map's empty terrain lies at -100.
    EXPECT_EQ(-100.0f, MapGetTerrainAltitude({100, -200}, 10));
    // Two points off the terrain, on opposite sides, but just one line in the log, for the first
    // of them.
    EXPECT_EQ(0.0f, MapGetTerrainAltitude({1e6f, 0}, 10));
    EXPECT_EQ(0.0f, MapGetTerrainAltitude({-1e6f, 0}, 10));
    EXPECT_EQ(std::vector<std::string>{"MapGetTerrainAltitude() no terrain at (1000000.000000,0.000000)"},
              log.TakeTexts());
    // Loading replaces the map, and the record of having logged goes with it.
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    EXPECT_EQ(0.0f, MapGetTerrainAltitude({1e6f, 0}, 10));
    EXPECT_EQ(1u, log.TakeTexts().size()) << "a new map logs anew";
}

TEST_F(MapFacade, AltitudeOutsideTheMapIsTheAltitudeJustInside) {
    CStepRecorder recorder;
    recorder.Allow("TrnQueryAltitude");
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    float rect[4];
    MapGetRect(rect);
    CTestLogCapture log;
    float inside = 0;
    Coord3f insideNormal = {};
    // One unit inside the edge is exactly where a point outside is moved, so both queries ask the
    // terrain about the same spot and the results can be compared for equality.
    ASSERT_TRUE(MapQueryAltitude({rect[2] - 1, 0, 0, 0}, 5, &inside, &insideNormal));
    EXPECT_TRUE(log.TakeTexts().empty());
    float outside = 0;
    Coord3f outsideNormal = {};
    ASSERT_TRUE(MapQueryAltitude({rect[2] + 10, 0, 0, 0}, 5, &outside, &outsideNormal));
    EXPECT_EQ(1u, log.TakeTexts().size());
    EXPECT_EQ(inside, outside);
    EXPECT_EQ(insideNormal.z, outsideNormal.z);
    EXPECT_EQ(-100.0f, MapGetAltitude({0, 0, 0, 0}, 5));
}

TEST_F(MapFacade, PathAndSightAnswersWithoutASearch) {
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    MapPoint points[4];
    uint32_t count = 0;
    // A goal on the start is the route, whatever its plane.
    MapFindPath({10, 20, 0, 0}, {10, 20, 2, 7}, 1000, 4, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(2u, points[0].plane);
    EXPECT_EQ(7u, points[0].trapezoid);
    // A walk of no length ends where it began and keeps the start's plane.
    MapWalk({10, 20, 1, 0}, {0, 0}, 0, 4, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(10.0f, points[0].x);
    EXPECT_EQ(1u, points[0].plane);
    // The calls above may have left steps behind; the table below looks at its own searches alone.
    recorder.Take();

    struct Case {
        const char* title;
        MapPoint a;
        MapPoint b;
        bool straightOnly;
        float distance;
        bool searched;
    };
    // The maximum is 100, and 101, one more, means out of reach. (0.6, 0.8) is 1 long and (30, 40)
    // is 50 long, while (300, 400) is 500 long and too far. Being within a unit saves the search
    // only when both points share a plane.
    const Case cases[] = {
        {"within a unit on one plane", {0, 0, 0, 0}, {0.6f, 0.8f, 0, 0}, false, 1.0f, false},
        {"straight only", {0, 0, 0, 0}, {30, 40, 1, 0}, true, 50.0f, false},
        {"straight only beyond the maximum", {0, 0, 0, 0}, {300, 400, 0, 0}, true, 101.0f, false},
        {"within a unit on two planes", {0, 0, 0, 0}, {0.6f, 0.8f, 1, 0}, false, 101.0f, true},
        {"out of reach", {0, 0, 0, 0}, {30, 40, 0, 0}, false, 101.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_FLOAT_EQ(c.distance, MapGetPathDistance(c.a, c.b, 100, c.straightOnly));
        const std::vector<float> forward = Values(recorder.Take(), "PathFindRoute");
        // The ends are put into one order before searching, so swapping them gives the same start
        // and goal, and so the same distance both ways.
        EXPECT_FLOAT_EQ(c.distance, MapGetPathDistance(c.b, c.a, 100, c.straightOnly));
        EXPECT_EQ(forward, Values(recorder.Take(), "PathFindRoute")) << "one search whichever comes first";
        EXPECT_EQ(c.searched, !forward.empty());
        if (c.searched) {
            // The fifth value of the step is the limit of the search: 100 plus 500.
            EXPECT_EQ(600.0f, forward[4]) << "searched 500 units beyond the maximum";
        }
    }

    // A value the query would not give, to show that the distance is left untouched when there is
    // nothing to test.
    float distance = 77;
    EXPECT_FALSE(MapLineOfSight({1, 2, 3}, {1, 2, 3}, 0x10, &distance, 5));
    EXPECT_EQ(77.0f, distance);
    EXPECT_TRUE(recorder.Take().empty()) << "identical points ask nothing";
}

// A sound block of one emitter at the origin, ambient sound 0 and regional
// sound 1 within 1000 units, and no defaults.
std::vector<uint8_t> OneEmitterSoundBlock() {
    // Built field by field with no padding, so the width of an append matters as much as its
    // value: one append of the wrong size shifts the rest of the block.
    std::vector<uint8_t> block;
    TestAppendLe32(&block, 0x6D736E64);
    TestAppendLe32(&block, 2);
    block.push_back(0);
    TestAppendLe16(&block, 0xFFFF);
    TestAppendLe16(&block, 0xFFFF);
    block.push_back(1);
    TestAppendLe16(&block, 1);
    TestAppendLe16(&block, 0);
    TestAppendLe16(&block, 1);
    for (const uint32_t word : {0u, 0u, 500u, 1000u, 800u}) // x, y, r1, r2, r3
        TestAppendLe32(&block, word);
    block.push_back(255);
    return block;
}

TEST_F(MapFacade, TheMapsSoundsPlayAroundTheTargetAndStopWithTheMap) {
    CTestSoundKit kit;
    // The kit has to run before the map is loaded, so that the map's sounds are asked of its
    // source.
    kit.Start();
    CMapGenFile file = MapGenMapContainer(TestMapDescription(), MAPGEN_STAGE_BLOAT);
    file.SetData(MAPGEN_KIND_SOUND, MAPGEN_STAGE_BLOAT, OneEmitterSoundBlock());
    // The block refers to sounds by their place in this list: 0, the ambient one, is wind.wav and
    // 1, the regional one, is birds.wav. Swapping the names would break the cinematic check.
    file.SetDependencies(MAPGEN_KIND_SOUND, MAPGEN_STAGE_BLOAT, {u"wind.wav", u"birds.wav"});
    WriteStream(kFileId, 1, file.Save());
    CStepRecorder recorder;
    for (const char* step :
         {"MapSndUpdate", "MapSndSetLayersEnabled", "SndSetListener", "SndUpdate", "SndStopAll"})
        recorder.Allow(step);
    ASSERT_TRUE(MapLoad(IdPath(kFileId).c_str(), nullptr, 0));

    // Returns the files asked for since the last call and forgets them. They are sorted because
    // the order of the requests is not what the test is about.
    const auto requested = [&kit] {
        std::vector<std::string> names;
        for (const CTestSoundSource::Request& request : kit.m_source.Requests())
            names.push_back(request.fileName);
        kit.m_source.ClearRequests();
        std::sort(names.begin(), names.end());
        return names;
    };
    Coord3f dir;
    // The camera is far from the emitter, its target beside it.
    MapUpdate(0, {0, -5000, -50}, {100, 0, -50}, kUp, &dir);
    EXPECT_EQ((std::vector<std::string>{"birds.wav", "wind.wav"}), requested());
    // At 2000 the target is out of range and the sounds end. Back at 100 the files are asked for
    // again, which shows they had stopped.
    MapUpdate(0, {0, -5000, -50}, {2000, 0, -50}, kUp, &dir);
    MapUpdate(0, {0, -5000, -50}, {100, 0, -50}, kUp, &dir);
    EXPECT_EQ((std::vector<std::string>{"birds.wav", "wind.wav"}), requested()) << "started again on return";
    MapBeginCinematic();
    MapUpdate(0, {0, -5000, -50}, {2000, 0, -50}, kUp, &dir);
    // Leaving and returning forces new requests during the cinematic; without the move there would
    // be nothing to see.
    MapUpdate(0, {0, -5000, -50}, {100, 0, -50}, kUp, &dir);
    EXPECT_EQ(std::vector<std::string>{"wind.wav"}, requested()) << "no regional sound in cinematics";
    MapEndCinematic();
    MapUnload();
    EXPECT_FALSE(MapIsCreated());
}

// A show asked for through the facade runs in the environment: its model
// joins the sky pass, its sound plays, and the stop ends it.
TEST_F(MapFacade, FireworksJoinTheSkyPassUntilTheStop) {
    grtest::InstallDriver();
    const HGrDevice device = grtest::CreateDevice();
    CTestSoundKit kit;
    kit.Start();
    CStepRecorder recorder;
    for (const char* step : {"EnvStartFireworks", "EnvStopFireworks", "EnvUpdate", "EnvRender", "SndUpdate"})
        recorder.Allow(step);
    std::u16string names[MAP_FIREWORK_FILES];
    const char16_t* paths[MAP_FIREWORK_FILES];
    // The paths point into these strings, so the array of names must outlive the calls that use
    // them.
    for (uint32_t i = 0; i < MAP_FIREWORK_FILES; ++i) {
        names[i] = IdPath(0x7A0200 + i);
        paths[i] = names[i].c_str();
    }
    // Without a map there is nowhere to show it.
    MapStartFireworks(paths, 1);
    MapStopFireworks();
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    // The test's own environment where the map has none.
    MapData* const map = MapGetCurrent();
    const float rect[4] = {-6144.0f, -6144.0f, 6144.0f, 6144.0f};
    // Holds a value just when the test made the environment itself, and so decides at the end who
    // destroys it.
    MapEnvironment* const own = map->environment ? nullptr : EnvCreateDefault(rect);
    if (own)
        map->environment = own;
    recorder.Take();
    MapStartFireworks(paths, 1);
    EXPECT_TRUE(EnvHasFireworks(map->environment));
    const std::vector<StepRecord> steps = recorder.Take();
    ASSERT_EQ(1u, steps.size());
    // The six file ids in the order given, followed by the second argument of the call as the last
    // value.
    EXPECT_EQ(std::vector<float>({(float)0x7A0200, (float)0x7A0201, (float)0x7A0202, (float)0x7A0203,
                                  (float)0x7A0204, (float)0x7A0205, 1.0f}),
              steps[0].values);

    Coord3f dir;
    MapUpdate(0.1f, {0, -100, -50}, {0, 0, -50}, kUp, &dir);
    // The sixth file, a plain effects sound (the kit names it in ASCII, so
    // the id path's characters show as '?').
    const auto requests = kit.m_source.Requests();
    // The other five files of the show are not sounds, so one request is all the source may see.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(std::string(2, '?'), requests[0].fileName);
    EXPECT_EQ(SND_TYPE_EFFECTS, requests[0].flags & SND_FLAG_TYPE_MASK);
    TArray<HGrModel> models(8);
    // The sky's one dome (the device runs no programs), then the show.
    MapRender(0.2f, &models, nullptr, nullptr, nullptr);
    EXPECT_EQ(2u, models.Count());
    models.Clear();
    MapStopFireworks();
    // The stop takes effect over the next update and render: the show's model is gone and the
    // sky's dome remains.
    MapUpdate(0.1f, {0, -100, -50}, {0, 0, -50}, kUp, &dir);
    MapRender(0.2f, &models, nullptr, nullptr, nullptr);
    EXPECT_EQ(1u, models.Count());
    EXPECT_FALSE(EnvHasFireworks(map->environment));
    // A show can be started again after a stop, here with 0 as the second argument. It is left
    // running so that the teardown has something to end.
    MapStartFireworks(paths, 0);
    EXPECT_TRUE(EnvHasFireworks(map->environment));
    // The environment's end ends the show with it.
    if (own) {
        // The slot is cleared after the destroy, so that the unload does not find a pointer to an
        // environment that is gone.
        EnvDestroy(own);
        map->environment = nullptr;
    }
    MapUnload();
    // The count is kept outside the map, so it can still be asked for after the unload and shows
    // emitters left behind.
    EXPECT_EQ(0u, EnvFireworksGetLiveEmitters());
    HandleClose((HHandle)device);
}

// Flattens the matrix row by row, since vectors compare and print directly in the checks.
std::vector<float> Rows(const GrMatrix& matrix) {
    std::vector<float> rows;
    for (const auto& row : matrix.m)
        rows.insert(rows.end(), row, row + 4);
    return rows;
}

// The reflection's sky is seen from the origin along the mirrored camera's
// direction, as the frame's own sky is along the camera's: placed around the
// eye, it would otherwise stand at the world's origin in the water.
TEST_F(MapFacade, TheReflectedSkyIsSeenFromTheOrigin) {
    grtest::InstallDriver();
    const HGrDevice device = grtest::CreateDevice();
    CStepRecorder recorder;
    recorder.Allow("EnvUpdate");
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    MapData* const map = MapGetCurrent();
    const float rect[4] = {-6144.0f, -6144.0f, 6144.0f, 6144.0f};
    MapEnvironment* const own = map->environment ? nullptr : EnvCreateDefault(rect);
    if (own)
        map->environment = own;
    const Coord3f eye = {300.0f, -400.0f, -250.0f};
    const Coord3f target = {0.0f, 100.0f, -40.0f};
    Coord3f dir;
    MapUpdate(0.1f, eye, target, kUp, &dir);
    // Set by hand after the update, so that the reflection pass has an outdoor sky to draw.
    map->renderFlags |= MAP_RENDER_OUTDOORS;
    map->waterReflection = 1;
    const float h = WaterGetHeight(map->water);

    // The expected view is built on the same stack the map uses. The push and the pop around it
    // leave the current view as it was.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    // Mirroring at the water turns a height z into 2h - z. The heights -250 and -40 become 2h +
    // 250 and 2h + 40, so the difference is -210 where the camera's own is 210; x and y keep -300
    // and 500.
    const float along[3] = {target.x - eye.x, target.y - eye.y, (2.0f * h - target.z) - (2.0f * h - eye.z)};
    const float mirrorUp[3] = {0.0f, 0.0f, -1.0f};
    GrTransformLookAt(GR_TRANSFORM_VIEW, origin, along, mirrorUp);
    const std::vector<float> skyView = Rows(*GrTransformGetMatrix(GR_TRANSFORM_VIEW));
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    // Taken before the pass, to show at the end that it has undone its own changes to the view.
    const std::vector<float> before = Rows(*GrTransformGetMatrix(GR_TRANSFORM_VIEW));

    // Allowed this late because the pass needs the real transform stack, while the load and the
    // update were to leave it alone.
    for (const char* step :
         {"EnvGetWaterReflection", "GrTransformPush", "GrTransformPop", "EnvRender", "GrModelsAttachFrustum"})
        recorder.Allow(step);
    std::vector<std::pair<std::string, std::vector<float>>> views;
    // The hook fires just before a step is carried out, so the matrix read here is the one the sky
    // is drawn with.
    recorder.OnStep([&views](const std::string& step) {
        if (step == "EnvRender" || step == "GrModelsAttachFrustum")
            views.push_back({step, Rows(*GrTransformGetMatrix(GR_TRANSFORM_VIEW))});
    });
    recorder.Take();
    MapRenderReflection(0.2f, 0, nullptr);
    // The callback refers to the local list, so it is taken off as soon as the pass is over.
    recorder.OnStep(nullptr);
    // The sky's dome is added and given the sky camera's frustum.
    ASSERT_EQ(2u, views.size());
    EXPECT_EQ("EnvRender", views[0].first);
    EXPECT_EQ("GrModelsAttachFrustum", views[1].first);
    // The tolerance allows for rounding, as the map may work out the mirrored direction in another
    // order. The comparison after the loop is exact, because the old matrix comes back from the
    // stack.
    for (const auto& view : views) {
        ASSERT_EQ(skyView.size(), view.second.size());
        for (size_t i = 0; i < skyView.size(); ++i)
            EXPECT_NEAR(skyView[i], view.second[i], 1e-5f) << view.first << " " << i;
    }
    EXPECT_EQ(before, Rows(*GrTransformGetMatrix(GR_TRANSFORM_VIEW)));

    if (own) {
        EnvDestroy(own);
        map->environment = nullptr;
    }
    MapUnload();
    HandleClose((HHandle)device);
}

using MapFacadeDeathTest = MapFacade;

TEST_F(MapFacadeDeathTest, ProgrammingErrors) {
    CStepRecorder recorder;
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    Coord2f size;
    EXPECT_DEATH(MapGetElementSize(&size, MAP_ELEMENTS), "element < MAP_ELEMENTS");
    // High detail can be set but not read back, so asking for it ends in the switch's failure
    // branch.
    EXPECT_DEATH(MapGetPref(MAP_PREF_HIGH_DETAIL), "No valid case for switch variable 'pref'");
    EXPECT_DEATH(MapLoad(nullptr, nullptr, 0), "filename");
    EXPECT_DEATH(MapRender(0, nullptr, nullptr, nullptr, nullptr), "models");
    TArray<HGrModel> models(4);
    int clear;
    // A clear result makes no sense without its colour, so the two have to be given together.
    EXPECT_DEATH(MapRender(0, &models, nullptr, &clear, nullptr), "!clear \\|\\| clearColor");
    // An entry left in the map's list makes it look as if a picture were still being drawn. It is
    // added outside the death check, so the parent process has to clear it again.
    MapGetCurrent()->renderModels.Add(nullptr);
    EXPECT_DEATH(MapRenderToTarget({}, {0, 1, 0}, kUp, nullptr), "!map->renderModels.Count\\(\\)");
    MapGetCurrent()->renderModels.Clear();
    MapUnload();
    float rect[4];
    // With the map unloaded just above, the query has nothing to read and asserts instead of
    // returning an empty rectangle.
    EXPECT_DEATH(MapGetRect(rect), "map");
}

// The tile scaler against a reference in floating point.
std::vector<uint16_t> ReferenceScale(uint32_t sw, uint32_t sh, const std::vector<uint8_t>& src, uint32_t dw,
                                     uint32_t dh) {
    // Works out each pixel as the share of its rectangle that walkable tiles cover. It visits
    // every tile for every pixel, which is slow but leaves no weights to get wrong.
    std::vector<uint16_t> dst(dw * dh);
    for (uint32_t y = 0; y < dh; ++y) {
        for (uint32_t x = 0; x < dw; ++x) {
            // The pixel's rectangle in tile units.
            const double x0 = (double)x * sw / dw, x1 = (double)(x + 1) * sw / dw;
            const double y0 = (double)y * sh / dh, y1 = (double)(y + 1) * sh / dh;
            double covered = 0;
            for (uint32_t ty = 0; ty < sh; ++ty) {
                for (uint32_t tx = 0; tx < sw; ++tx) {
                    // Any value but 0 counts as walkable, and by the same amount.
                    if (!src[ty * sw + tx])
                        continue;
                    // The overlap of tile and pixel along x, held at 0 when they do not meet. From
                    // 3 tiles to 4 pixels, pixel 1 spans 0.75 to 1.5, so it takes 0.25 of tile 0
                    // and 0.5 of tile 1.
                    const double w = std::max(0.0, std::min(x1, tx + 1.0) - std::max(x0, (double)tx));
                    const double h = std::max(0.0, std::min(y1, ty + 1.0) - std::max(y0, (double)ty));
                    covered += w * h;
                }
            }
            const double share = covered / ((x1 - x0) * (y1 - y0));
            const long average = std::lround(share * 256);
            // Rounds the share to sixteen levels from 0 to 15 and shifts it into the red bits.
            // Full cover gives (256 * 15 + 128) >> 8 = 15 and so 0x7800; half cover gives 2048 >>
            // 8 = 8 and so 0x4000.
            dst[y * dw + x] = (uint16_t)(((average * 15 + 128) >> 8) << 11);
        }
    }
    return dst;
}

TEST(MapTiles, EqualSizesMarkWalkableTilesRed) {
    const std::vector<uint8_t> src = {0, 1, 7, 0, 255, 0, 1, 1};
    // Filled with ones beforehand, so a pixel the scaler skips cannot pass for a black one.
    std::vector<uint16_t> dst(8, 0xFFFF);
    // With equal sizes each tile has one pixel to itself. The tiles 1, 7 and 255 give the same
    // red, as the amount does not count.
    MapScaleTiles({4, 2}, src.data(), {4, 2}, dst.data());
    EXPECT_EQ((std::vector<uint16_t>{0, 0x7800, 0x7800, 0, 0x7800, 0, 0x7800, 0x7800}), dst);
}

TEST(MapTiles, ScaledOntoALargerPowerOfTwo) {
    const std::vector<uint8_t> src = {
        1, 0, 1, //
        0, 1, 1, //
        1, 1, 0, //
        0, 0, 1, //
        1, 0, 0, //
    };
    std::vector<uint16_t> dst(4 * 8, 0xFFFF);
    // Neither 3 into 4 nor 5 into 8 comes out even, so pixels straddle tile borders in both
    // directions.
    MapScaleTiles({3, 5}, src.data(), {4, 8}, dst.data());
    EXPECT_EQ(ReferenceScale(3, 5, src, 4, 8), dst);
    // All walkable is all red, none is black.
    const std::vector<uint8_t> full(15, 1);
    // The weights of a pixel have to add up to a whole. If rounding lost a part, some of these
    // pixels would fall to 14 levels instead of 15.
    MapScaleTiles({3, 5}, full.data(), {4, 8}, dst.data());
    EXPECT_EQ(std::vector<uint16_t>(32, 0x7800), dst);
}

TEST(MapTilesDeathTest, Preconditions) {
    const uint8_t src[16] = {};
    uint16_t dst[64];
    // The width shrinks from 4 to 2 while the height grows, so the check on x is the one that
    // fires.
    EXPECT_DEATH(MapScaleTiles({4, 4}, src, {2, 8}, dst), "dstDims.x >= srcDims.x");
    // 6 is large enough for 3 tiles but not a power of two; the height of 8 is both.
    EXPECT_DEATH(MapScaleTiles({3, 3}, src, {6, 8}, dst), "MathIsPow2");
}

} // namespace
