// The map writer's blocks and container.

#include "tools/mapgen/mapgen.h"

#include <algorithm>
#include <cstring>

namespace {

void Put8(MapGenBytes* out, uint8_t value) {
    out->push_back(value);
}

void Put16(MapGenBytes* out, uint16_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

void Put32(MapGenBytes* out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back((uint8_t)(value >> shift));
}

void PutF32(MapGenBytes* out, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    Put32(out, bits);
}

// A long-form sub-chunk: tag, length, payload.
void PutLongChunk(MapGenBytes* out, uint8_t tag, const MapGenBytes& payload) {
    Put8(out, tag);
    Put32(out, (uint32_t)payload.size());
    out->insert(out->end(), payload.begin(), payload.end());
}

} // namespace

uint32_t MapGenChunkId(uint32_t kind, uint32_t stage, bool dependencies) {
    return kind | (dependencies ? 1u : 0u) << 24 | stage << 28;
}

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
    Put32(&bytes, signature);
    Put8(&bytes, version);
    for (const std::u16string& name : names) {
        for (char16_t unit : name)
            Put16(&bytes, unit);
        Put16(&bytes, 0);
    }
    SetChunk(MapGenChunkId(kind, stage, true), std::move(bytes));
}

MapGenBytes CMapGenFile::Save() const {
    MapGenBytes out = {'f', 'f', 'b', 'q', m_riffType};
    for (const auto& chunk : m_chunks) {
        // The container never holds an empty chunk.
        if (chunk.second.empty())
            continue;
        Put32(&out, chunk.first);
        Put32(&out, (uint32_t)chunk.second.size());
        out.insert(out.end(), chunk.second.begin(), chunk.second.end());
    }
    return out;
}

MapGenBytes MapGenHeader(uint32_t magic, uint32_t version) {
    MapGenBytes out;
    Put32(&out, magic);
    Put32(&out, version);
    return out;
}

MapGenBytes MapGenParamsBlock(const MapGenParams& params, uint8_t version) {
    MapGenBytes out;
    Put32(&out, 0x5943EEEF);
    Put8(&out, version);
    for (float side : params.rect)
        PutF32(&out, side);
    Put32(&out, params.flags);
    for (uint32_t word : params.identifier)
        Put32(&out, word);
    return out;
}

MapGenBytes MapGenMissionBlock(const MapGenMission& mission) {
    MapGenBytes out;
    Put32(&out, 0x40010020);
    Put32(&out, 10);
    for (float v : mission.eye)
        PutF32(&out, v);
    for (float v : mission.target)
        PutF32(&out, v);
    for (const auto& list : mission.starts) {
        Put16(&out, (uint16_t)list.size());
        for (const MapGenStoredStart& start : list) {
            Put32(&out, (uint32_t)start.x);
            Put32(&out, (uint32_t)start.y);
            Put8(&out, (uint8_t)start.rotation);
            Put32(&out, start.extra);
        }
    }
    if (mission.withType2) {
        Put16(&out, (uint16_t)mission.type2.size());
        for (const MapGenFloatStart& start : mission.type2) {
            PutF32(&out, start.x);
            PutF32(&out, start.y);
        }
    }
    return out;
}

MapGenBytes MapGenLightBlock(const std::vector<MapGenLight>& lights) {
    MapGenBytes out = {'L', 'I', 'T', 'E', 2};
    Put16(&out, (uint16_t)lights.size());
    for (const MapGenLight& light : lights) {
        PutF32(&out, light.x);
        PutF32(&out, light.y);
        Put32(&out, (uint32_t)light.z);
        Put32(&out, light.nearRange);
        Put32(&out, light.farRange);
        Put8(&out, light.blue);
        Put8(&out, light.green);
        Put8(&out, light.red);
        Put8(&out, light.intensityCode);
    }
    return out;
}

MapGenBytes MapGenLocationsBlock(const std::vector<MapGenLocationChunk>& chunks) {
    MapGenBytes out;
    Put32(&out, 0x090923F8);
    Put32(&out, 0);
    for (const MapGenLocationChunk& chunk : chunks) {
        MapGenBytes payload;
        Put16(&payload, (uint16_t)chunk.locations.size());
        for (const MapGenLocation& location : chunk.locations) {
            PutF32(&payload, location.x);
            PutF32(&payload, location.y);
            PutF32(&payload, location.angle);
            PutF32(&payload, location.value);
        }
        PutLongChunk(&out, chunk.tag, payload);
    }
    PutLongChunk(&out, 255, {});
    return out;
}

MapGenBytes MapGenStoredLocationsBlock(const std::vector<MapGenStoredLocationChunk>& chunks) {
    MapGenBytes out;
    Put32(&out, 0x090923F8);
    Put32(&out, 0);
    for (const MapGenStoredLocationChunk& chunk : chunks) {
        Put8(&out, chunk.tag);
        Put16(&out, (uint16_t)chunk.locations.size());
        for (const MapGenStoredLocation& location : chunk.locations) {
            PutF32(&out, location.x);
            PutF32(&out, location.y);
            Put8(&out, location.angle);
            Put16(&out, location.value);
        }
    }
    Put8(&out, 255);
    return out;
}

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
    Put32(&out, magic);
    Put32(&out, version);
    Put8(&out, 0);
    Put16(&out, (uint16_t)occluders.size());
    for (const MapGenOccluder& occluder : occluders) {
        Put8(&out, (uint8_t)occluder.points.size());
        Put32(&out, occluder.value);
        for (const std::array<float, 3>& point : occluder.points) {
            for (const float coordinate : point)
                PutF32(&out, coordinate);
        }
    }
    Put8(&out, 255);
    return out;
}
