/*
 * Builds map descriptions for the map writer and can load one as the current map. The typical
 * description is the base for both the written file and the large map, while the shiny one starts
 * from the writer's demo map. The loaded map goes through a real archive: the file is written into
 * it, closed and then loaded by its id path, and the destructor undoes this in reverse.
 */
#include "tests/support/testmap.h"

#include "tests/support/testarchive.h"
#include "tests/support/testprop.h"
#include "tools/mapgen/mapgencube.h"
#include "tools/mapgen/mapgenterrain.h"

#include "engine/map/map.h"
#include "engine/map/mapseam.h"
#include "base/rtl/core/prop.h"

MapGenMap TestMapDescription() {
    MapGenMap map;
    map.params.rect[0] = -6144;
    map.params.rect[1] = -6144;
    map.params.rect[2] = 6144;
    map.params.rect[3] = 6144;
    map.params.identifier[0] = 0x11111111;
    map.params.identifier[3] = 0x44444444;
    map.mission.eye[0] = 100;
    map.mission.eye[2] = -4000;
    map.mission.target[1] = 250;
    map.mission.starts[0] = {{-1000, 2000, 127, 7}, {300, -400, -64, 0}};
    map.mission.starts[1] = {{5, 6, 0, 0xFFFFFFFF}};
    map.mission.withType2 = true;
    map.mission.type2 = {{1.5f, -2.25f}};
    map.lights = {{10, 20, -300, 50, 900, 0x10, 0x20, 0x30, 200}, {-5, 5, 0, 0, 100, 255, 255, 255, 128}};
    map.locations = {{0, {{1, 2, 0, 0}, {3, 4, 128, 65535}}}, {1, {{-7.5f, 8, 64, 32768}}}};
    return map;
}

std::vector<uint8_t> TestMapFile(uint32_t stage) {
    return MapGenMapFile(TestMapDescription(), stage);
}

MapGenMap TestMapShinyDemo(float shinyHeight) {
    MapGenMap map = MapGenDemoMap();
    // The sun of the terrain's default light, 40 degrees up towards -x.
    MapGenTerrainCastShadows(&map.terrain, -1.0f, 0.0f, 0.8390996f, 96.0f);
    map.terrain.shiny = true;
    // Normal scale, shiny height, shiny scale (units a repeat), strength.
    const float shiny[4] = {1.0f, shinyHeight, 768.0f, 0.4f};
    // The loop copies exactly these four values, so their order here is the order of the terrain's
    // parameters.
    for (int i = 0; i < 4; ++i)
        map.terrain.shinyParams[i] = shiny[i];
    // RGB 565 faces +x, -x, +y, -y, +z, -z: pale yellow on the sun's side
    // (-x), blue sky elsewhere round the horizon, deep blue overhead (-z),
    // earth below.
    map.withCubeMaps = true;
    map.cubeMaps = {
        {0.0f, 0.0f, -500.0f, 0, MapGenCubeDds({0x5D1F, 0xFF15, 0x867F, 0x7D5F, 0x6A85, 0x215F})}};
    return map;
}

MapGenMap TestMapLarge(uint32_t chunks, uint32_t bytes) {
    MapGenMap map = TestMapDescription();
    // The integer division puts an odd chunk on the positive side: 4 chunks span -6144 to 6144, 5
    // span -6144 to 9216.
    const float half = (float)(chunks / 2 * 3072);
    map.params.rect[0] = -half;
    map.params.rect[1] = -half;
    map.params.rect[2] = (float)((chunks - chunks / 2) * 3072);
    map.params.rect[3] = map.params.rect[2];
    // Stored records of 11 bytes, in sub-chunks of at most 65535 records.
    uint32_t records = bytes / 11;
    uint32_t seed = 12345;
    while (records) {
        const uint32_t count = records < 65535 ? records : 65535;
        // The low bit of the list's length alternates the chunk's first field between 0 and 1.
        MapGenStoredLocationChunk chunk = {(uint8_t)(map.locations.size() & 1), {}};
        for (uint32_t i = 0; i < count; ++i) {
            // A fixed start value and unsigned wrap-around give the same records on every run.
            seed = seed * 1103515245 + 12345;
            chunk.locations.push_back({(float)(seed >> 16) - 32768.0f, (float)(seed & 0xFFFF) - 32768.0f,
                                       (uint8_t)(seed >> 8), (uint16_t)(seed >> 12)});
        }
        map.locations.push_back(chunk);
        records -= count;
    }
    return map;
}

CTestLoadedMap::CTestLoadedMap(const CTestPropScope& scope, const char* prefix) : m_scope(scope) {
    // The default archive changes only outside any property context.
    PropContextSet(nullptr);
    m_archive = TestOpenFreshDefaultArchive(prefix);
    // Entered before the first early return, so the scope's context is current even when the
    // archive could not be opened.
    m_scope.Enter();
    if (!m_archive)
        return;
    constexpr FileId kFileId = 0x7A0102;
    const std::vector<uint8_t> file = TestMapFile(2);
    uint32_t error = 0;
    const HFile stream = FileOpenStream(nullptr, kFileId, 1, FILE_OPEN_WRITE, &error);
    if (!stream)
        return;
    FileWrite(stream, file.data(), (uint32_t)file.size());
    FileClose(stream);
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, kFileId);
    // Answers false for every step, so none of them runs. It has to be in place before the load.
    IMapSetStepProc([](void*, const char[], const float[], uint32_t) { return false; }, nullptr);
    m_loaded = MapLoad(path, nullptr, 0);
}

CTestLoadedMap::~CTestLoadedMap() {
    // The map is unloaded first, while its context, its archive and the step callback are still
    // there. The archive is closed outside any context, as it was opened, and only then is the
    // scope entered again.
    if (m_loaded)
        MapUnload();
    IMapSetStepProc(nullptr, nullptr);
    PropContextSet(nullptr);
    if (m_archive)
        FileCloseArchive(m_archive);
    m_scope.Enter();
}
