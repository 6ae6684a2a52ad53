// The map writer's blocks and container.

#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgenbytes.h"

#include <algorithm>
#include <cstring>

// Packs the kind into the low bits, the dependency mark into bit 24 and the stage from bit 28 up:
// kind 0x12, stage 2 with dependencies gives 0x21000012. A kind must stay below 1 << 24 and a
// stage below 16, or the fields run into each other or lose bits.
uint32_t MapGenChunkId(uint32_t kind, uint32_t stage, bool dependencies) {
    return kind | (dependencies ? 1u : 0u) << 24 | stage << 28;
}

// Keeps each id unique. A chunk set again is replaced where it stands, so the saved order is that
// of first setting.
void CMapGenFile::SetChunk(uint32_t id, MapGenBytes bytes) {
    for (auto& chunk : m_chunks) {
        if (chunk.first == id) {
            chunk.second = std::move(bytes);
            return;
        }
    }
    m_chunks.emplace_back(id, std::move(bytes));
}

void CMapGenFile::RemoveChunk(uint32_t id) {
    m_chunks.erase(
        std::remove_if(m_chunks.begin(), m_chunks.end(), [id](const auto& c) { return c.first == id; }),
        m_chunks.end());
}

bool CMapGenFile::HasChunk(uint32_t id) const {
    return FindChunk(id) != nullptr;
}

// Null when the id is not there. The pointer leads into m_chunks, so adding or removing a chunk
// can invalidate it. An empty chunk is found here although Save leaves it out.
const MapGenBytes* CMapGenFile::FindChunk(uint32_t id) const {
    for (const auto& chunk : m_chunks) {
        if (chunk.first == id)
            return &chunk.second;
    }
    return nullptr;
}

void CMapGenFile::SetDependencies(uint32_t kind, uint32_t stage, const std::vector<std::u16string>& names,
                                  uint32_t signature, uint8_t version) {
    MapGenBytes bytes;
    MapGenPut32(&bytes, signature);
    MapGenPut8(&bytes, version);
    // No count is written: each name ends with a zero unit and the list ends with the chunk.
    // Without names the signature and version still make the chunk non-empty, so Save keeps it.
    for (const std::u16string& name : names) {
        for (char16_t unit : name)
            MapGenPut16(&bytes, unit);
        MapGenPut16(&bytes, 0);
    }
    SetChunk(MapGenChunkId(kind, stage, true), std::move(bytes));
}

MapGenBytes CMapGenFile::Save() const {
    MapGenBytes out = {'f', 'f', 'b', 'q', m_riffType};
    for (const auto& chunk : m_chunks) {
        // The container never holds an empty chunk.
        if (chunk.second.empty())
            continue;
        MapGenPut32(&out, chunk.first);
        // The size covers the payload alone, without this id and size, and no padding follows. One
        // chunk of 10 bytes makes a file of 5 + 8 + 10 = 23 bytes.
        MapGenPut32(&out, (uint32_t)chunk.second.size());
        out.insert(out.end(), chunk.second.begin(), chunk.second.end());
    }
    return out;
}

MapGenBytes MapGenHeader(uint32_t magic, uint32_t version) {
    MapGenBytes out;
    MapGenPut32(&out, magic);
    MapGenPut32(&out, version);
    return out;
}

MapGenBytes MapGenParamsBlock(const MapGenParams& params, uint8_t version) {
    MapGenBytes out;
    MapGenPut32(&out, 0x5943EEEF);
    // The version is a single byte here, so MapGenHeader, which writes 32 bits, cannot make this
    // head.
    MapGenPut8(&out, version);
    for (float side : params.rect)
        MapGenPutF32(&out, side);
    MapGenPut32(&out, params.flags);
    for (uint32_t word : params.identifier)
        MapGenPut32(&out, word);
    return out;
}

MapGenBytes MapGenMissionBlock(const MapGenMission& mission) {
    MapGenBytes out;
    MapGenPut32(&out, 0x40010020);
    MapGenPut32(&out, 10);
    for (float v : mission.eye)
        MapGenPutF32(&out, v);
    for (float v : mission.target)
        MapGenPutF32(&out, v);
    // Each list carries its own 16-bit count. An empty one still writes its zero, which keeps the
    // lists after it in place.
    for (const auto& list : mission.starts) {
        MapGenPut16(&out, (uint16_t)list.size());
        for (const MapGenStoredStart& start : list) {
            MapGenPut32(&out, (uint32_t)start.x);
            MapGenPut32(&out, (uint32_t)start.y);
            MapGenPut8(&out, (uint8_t)start.rotation);
            MapGenPut32(&out, start.extra);
        }
    }
    // The flag decides whether the count is there at all: an empty type2 list writes a zero count
    // with the flag set and nothing without it.
    if (mission.withType2) {
        MapGenPut16(&out, (uint16_t)mission.type2.size());
        for (const MapGenFloatStart& start : mission.type2) {
            MapGenPutF32(&out, start.x);
            MapGenPutF32(&out, start.y);
        }
    }
    return out;
}

MapGenBytes MapGenLightBlock(const std::vector<MapGenLight>& lights) {
    MapGenBytes out = {'L', 'I', 'T', 'E', 2};
    MapGenPut16(&out, (uint16_t)lights.size());
    for (const MapGenLight& light : lights) {
        MapGenPutF32(&out, light.x);
        MapGenPutF32(&out, light.y);
        // z goes out as an integer, while x and y are floats.
        MapGenPut32(&out, (uint32_t)light.z);
        MapGenPut32(&out, light.nearRange);
        MapGenPut32(&out, light.farRange);
        MapGenPut8(&out, light.blue);
        MapGenPut8(&out, light.green);
        MapGenPut8(&out, light.red);
        MapGenPut8(&out, light.intensityCode);
    }
    return out;
}

MapGenBytes MapGenLocationsBlock(const std::vector<MapGenLocationChunk>& chunks) {
    MapGenBytes out;
    MapGenPut32(&out, 0x090923F8);
    MapGenPut32(&out, 0);
    for (const MapGenLocationChunk& chunk : chunks) {
        // The locations are gathered apart because MapGenPutLongChunk takes a chunk's payload
        // whole. Three locations make 2 + 3 * 16 = 50 bytes.
        MapGenBytes payload;
        MapGenPut16(&payload, (uint16_t)chunk.locations.size());
        for (const MapGenLocation& location : chunk.locations) {
            MapGenPutF32(&payload, location.x);
            MapGenPutF32(&payload, location.y);
            MapGenPutF32(&payload, location.angle);
            MapGenPutF32(&payload, location.value);
        }
        MapGenPutLongChunk(&out, chunk.tag, payload);
    }
    // Tag 255 with no payload closes the list, so no chunk of locations may use that tag.
    MapGenPutLongChunk(&out, 255, {});
    return out;
}

// Starts like MapGenLocationsBlock, but its chunks have no payload size, only tag and count, and a
// location takes 11 bytes instead of 16. Stepping over a chunk therefore means multiplying its
// count by 11.
MapGenBytes MapGenStoredLocationsBlock(const std::vector<MapGenStoredLocationChunk>& chunks) {
    MapGenBytes out;
    MapGenPut32(&out, 0x090923F8);
    MapGenPut32(&out, 0);
    for (const MapGenStoredLocationChunk& chunk : chunks) {
        MapGenPut8(&out, chunk.tag);
        MapGenPut16(&out, (uint16_t)chunk.locations.size());
        for (const MapGenStoredLocation& location : chunk.locations) {
            MapGenPutF32(&out, location.x);
            MapGenPutF32(&out, location.y);
            MapGenPut8(&out, location.angle);
            MapGenPut16(&out, location.value);
        }
    }
    // The closing tag stands alone here, with neither count nor size after it.
    MapGenPut8(&out, 255);
    return out;
}

// Turns stored locations into the float form MapGenLocationsBlock writes, keeping tags, chunk
// order and positions. Angle 64 becomes a quarter turn, about 1.5708, and value 32768 becomes
// 32767.5.
std::vector<MapGenLocationChunk> MapGenBloatLocations(const std::vector<MapGenStoredLocationChunk>& chunks) {
    // A turn is 256 angle steps; a value word counts 65536ths of 65535.
    const float angleStep = 6.28318530717959f / 256.0f;
    const float valueStep = 65535.0f / 65536.0f;
    std::vector<MapGenLocationChunk> out;
    for (const MapGenStoredLocationChunk& chunk : chunks) {
        MapGenLocationChunk bloated = {chunk.tag, {}};
        for (const MapGenStoredLocation& stored : chunk.locations)
            bloated.locations.push_back(
                {stored.x, stored.y, (float)stored.angle * angleStep, (float)stored.value * valueStep});
        out.push_back(bloated);
    }
    return out;
}

MapGenBytes MapGenOccludersBlock(const std::vector<MapGenOccluder>& occluders, uint32_t magic,
                                 uint32_t version) {
    MapGenBytes out;
    MapGenPut32(&out, magic);
    MapGenPut32(&out, version);
    MapGenPut8(&out, 0);
    MapGenPut16(&out, (uint16_t)occluders.size());
    for (const MapGenOccluder& occluder : occluders) {
        // The point count is one byte, so an occluder can hold at most 255 points. One of four
        // points takes 1 + 4 + 4 * 12 = 53 bytes.
        MapGenPut8(&out, (uint8_t)occluder.points.size());
        MapGenPut32(&out, occluder.value);
        for (const std::array<float, 3>& point : occluder.points) {
            for (const float coordinate : point)
                MapGenPutF32(&out, coordinate);
        }
    }
    MapGenPut8(&out, 255);
    return out;
}
