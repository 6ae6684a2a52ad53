// The map writer: small map files made from descriptions, for the tests of
// the client's map readers (tests/support/testmap.h) and for the demo map of
// the data archive. It shares no code with the readers, so a misreading of
// the format in one does not hide in the other.
//
// A map file is a chunk container ("ffbq", a type byte, then {u32 id, u32
// bytes, data} chunks); each kind of map data has a data chunk and may have a
// dependency chunk. Block builders return one component block; each builds
// the format as the reader must take it, and tests damage the bytes they get
// to make the cases the readers must refuse.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using MapGenBytes = std::vector<uint8_t>;

enum : uint32_t {
    MAPGEN_STAGE_RAW = 0,
    MAPGEN_STAGE_STRIP = 1,
    MAPGEN_STAGE_BLOAT = 2,
};

enum : uint32_t {
    MAPGEN_KIND_HEADER = 0,
    MAPGEN_KIND_EDITOR_OLD = 1,
    MAPGEN_KIND_TERRAIN = 2,
    MAPGEN_KIND_ZONES = 3,
    MAPGEN_KIND_PROPS = 4,
    MAPGEN_KIND_WATER = 6,
    MAPGEN_KIND_MISSION = 7,
    MAPGEN_KIND_PATH = 8,
    MAPGEN_KIND_ENVIRONMENT = 9,
    MAPGEN_KIND_LOCATIONS = 10,
    MAPGEN_KIND_PARAMS = 12,
    MAPGEN_KIND_EDITOR = 13,
    MAPGEN_KIND_COLLISION = 14,
    MAPGEN_KIND_LIGHT = 15,
    MAPGEN_KIND_SHORE = 16,
    MAPGEN_KIND_SIGHT = 17,
    MAPGEN_KIND_SOUND = 18,
    MAPGEN_KIND_CUBEMAP = 19,
    MAPGEN_KIND_VISDATA = 20,
    MAPGEN_KIND_OCCLUDERS = 21,
    MAPGEN_KIND_PATHENGINE = 22,
};

constexpr uint32_t MAPGEN_DEPENDENCY_SIGNATURE = 0x29939830;
constexpr uint32_t MAPGEN_DEPENDENCY_SIGNATURE_OLD = 0x76981124;

// The chunk id of a kind's data (or, with dependencies, its name list).
uint32_t MapGenChunkId(uint32_t kind, uint32_t stage, bool dependencies = false);

// A map file being written: chunks in the order they were first set.
class CMapGenFile {
public:
    explicit CMapGenFile(uint8_t riffType = 3) : m_riffType(riffType) {}

    void SetChunk(uint32_t id, MapGenBytes bytes);
    void RemoveChunk(uint32_t id);
    bool HasChunk(uint32_t id) const;
    const MapGenBytes* FindChunk(uint32_t id) const;

    void SetData(uint32_t kind, uint32_t stage, MapGenBytes bytes) {
        SetChunk(MapGenChunkId(kind, stage), std::move(bytes));
    }
    // A dependency chunk of names, each written with its terminator.
    void SetDependencies(uint32_t kind, uint32_t stage, const std::vector<std::u16string>& names,
                         uint32_t signature = MAPGEN_DEPENDENCY_SIGNATURE, uint8_t version = 1);

    MapGenBytes Save() const;

private:
    uint8_t m_riffType;
    std::vector<std::pair<uint32_t, MapGenBytes>> m_chunks;
};

// Blocks.

MapGenBytes MapGenHeader(uint32_t magic = 0x39871124, uint32_t version = 3);

struct MapGenParams {
    float rect[4] = {-3072, -3072, 3072, 3072}; // x0, y0, x1, y1
    uint32_t flags = 0x3000020;
    uint32_t identifier[4] = {0, 0, 0, 0};
};
MapGenBytes MapGenParamsBlock(const MapGenParams& params, uint8_t version = 2);

// A start of type 0 or 1: whole units and a rotation in 127ths of a half turn.
struct MapGenStoredStart {
    int32_t x;
    int32_t y;
    int8_t rotation;
    uint32_t extra;
};
struct MapGenFloatStart {
    float x;
    float y;
};
struct MapGenMission {
    float eye[3] = {0, 0, -5000};
    float target[3] = {0, 0, 0};
    std::vector<MapGenStoredStart> starts[2];
    // Written only when asked, as the list is optional.
    bool withType2 = false;
    std::vector<MapGenFloatStart> type2;
};
MapGenBytes MapGenMissionBlock(const MapGenMission& mission);

struct MapGenLight {
    float x;
    float y;
    int32_t z;
    uint32_t nearRange;
    uint32_t farRange;
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t intensityCode; // intensity = code x 0.234375 - 30
};
MapGenBytes MapGenLightBlock(const std::vector<MapGenLight>& lights);

// Locations: each list sub-chunk names its list (tag 0 or 1, or any tag to
// make a refused block) and carries its records. The loaded form holds
// floats; the stored form an angle byte and a value word per record.
struct MapGenLocation {
    float x;
    float y;
    float angle;
    float value;
};
struct MapGenStoredLocation {
    float x;
    float y;
    uint8_t angle;
    uint16_t value;
};
struct MapGenLocationChunk {
    uint8_t tag;
    std::vector<MapGenLocation> locations;
};
struct MapGenStoredLocationChunk {
    uint8_t tag;
    std::vector<MapGenStoredLocation> locations;
};
MapGenBytes MapGenLocationsBlock(const std::vector<MapGenLocationChunk>& chunks);
MapGenBytes MapGenStoredLocationsBlock(const std::vector<MapGenStoredLocationChunk>& chunks);

// The loaded-form locations of stored ones.
std::vector<MapGenLocationChunk> MapGenBloatLocations(const std::vector<MapGenStoredLocationChunk>& chunks);

// Occluders: one form at every stage, with short sub-chunk headers: u32
// magic, u32 version 1, tag 0, u16 count, per occluder u8 point count, u32
// value and the points (f32 x, y, z), tag 255.
struct MapGenOccluder {
    uint32_t value;
    std::vector<std::array<float, 3>> points;
};
MapGenBytes MapGenOccludersBlock(const std::vector<MapGenOccluder>& occluders, uint32_t magic = 0x46554342,
                                 uint32_t version = 1);
