// The writer's zones block.

#include "tools/mapgen/mapgenzones.h"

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

void PutLong(MapGenBytes* out, uint8_t tag, const MapGenBytes& payload) {
    Put8(out, tag);
    Put32(out, (uint32_t)payload.size());
    out->insert(out->end(), payload.begin(), payload.end());
}

void PutShort(MapGenBytes* out, uint8_t tag, const MapGenBytes& payload) {
    Put8(out, tag);
    out->insert(out->end(), payload.begin(), payload.end());
}

// The per-layer and per-model arrays, the same in both forms.
void PutDefArrays(MapGenBytes* out, const MapGenZoneDef& def) {
    for (const MapGenZoneLayer& layer : def.layers)
        Put32(out, layer.fadeClass);
    for (const MapGenZoneLayer& layer : def.layers)
        PutF32(out, layer.size);
    for (const MapGenZoneLayer& layer : def.layers)
        PutF32(out, layer.clearance);
    for (const MapGenZoneLayer& layer : def.layers)
        PutF32(out, layer.density);
    for (const MapGenZoneLayer& layer : def.layers)
        PutF32(out, layer.scaleVariation);
    for (const MapGenZoneLayer& layer : def.layers)
        Put8(out, layer.pattern);
    for (const MapGenZoneLayer& layer : def.layers)
        Put32(out, (uint32_t)layer.models.size());
    for (const MapGenZoneLayer& layer : def.layers)
        for (float weight : layer.weights)
            PutF32(out, weight);
    for (const MapGenZoneLayer& layer : def.layers)
        for (uint32_t flags : layer.flags)
            Put32(out, flags);
}

uint32_t ModelCount(const MapGenZoneDef& def) {
    uint32_t count = 0;
    for (const MapGenZoneLayer& layer : def.layers)
        count += (uint32_t)layer.models.size();
    return count;
}

MapGenBytes Defs(const MapGenZones& zones, bool stored) {
    MapGenBytes out;
    Put32(&out, (uint32_t)zones.defs.size());
    for (const MapGenZoneDef& def : zones.defs) {
        Put32(&out, def.id);
        if (stored) {
            for (char16_t c : def.name)
                Put16(&out, c);
            Put16(&out, 0);
        }
        Put32(&out, (uint32_t)def.layers.size());
        Put32(&out, ModelCount(def));
        PutDefArrays(&out, def);
    }
    return out;
}

MapGenBytes Textures(const MapGenZones& zones) {
    MapGenBytes out;
    Put8(&out, (uint8_t)zones.textures.size());
    if (zones.textures.empty())
        return out;
    for (const MapGenClusterTexture& texture : zones.textures)
        Put32(&out, texture.nameIndex);
    for (size_t i = 0; i < zones.textures.size(); i += 2) {
        uint8_t byte = zones.textures[i].sizeCode & 0xF;
        if (i + 1 < zones.textures.size())
            byte |= (uint8_t)(zones.textures[i + 1].sizeCode << 4);
        Put8(&out, byte);
    }
    return out;
}

MapGenBytes Zones(const MapGenZones& zones, bool stored) {
    MapGenBytes out;
    Put32(&out, (uint32_t)zones.zones.size());
    for (const MapGenZone& zone : zones.zones) {
        Put32(&out, zone.defId);
        Put8(&out, zone.seed);
        if (stored)
            Put16(&out, zone.heightCode);
        else
            PutF32(&out, zone.waterLevel);
        Put32(&out, (uint32_t)(zone.xy.size() / 2));
        for (float value : zone.xy)
            PutF32(&out, value);
        if (stored)
            continue;
        Put32(&out, zone.rasterOffset);
        for (int32_t value : zone.rasterRect)
            Put32(&out, (uint32_t)value);
    }
    return out;
}

} // namespace

MapGenBytes MapGenZonesBlock(const MapGenZones& zones) {
    MapGenBytes out;
    Put32(&out, zones.magic);
    Put32(&out, zones.version);
    PutLong(&out, 1, Defs(zones, false));
    PutLong(&out, 2, Textures(zones));
    PutLong(&out, 3, Zones(zones, false));
    PutLong(&out, 4, zones.raster);
    PutLong(&out, 255, {});
    return out;
}

MapGenBytes MapGenZonesStoredBlock(const MapGenZones& zones) {
    MapGenBytes out;
    Put32(&out, zones.magic);
    Put8(&out, (uint8_t)zones.version);
    PutShort(&out, 1, Defs(zones, true));
    PutLong(&out, 2, Textures(zones));
    PutShort(&out, 3, Zones(zones, true));
    PutLong(&out, 255, {});
    return out;
}

std::vector<std::u16string> MapGenZoneNames(const MapGenZones& zones) {
    std::vector<std::u16string> names;
    for (const MapGenZoneDef& def : zones.defs)
        for (const MapGenZoneLayer& layer : def.layers)
            names.insert(names.end(), layer.models.begin(), layer.models.end());
    return names;
}

MapGenZones MapGenZonesSample() {
    MapGenZones zones;
    MapGenZoneDef trees;
    trees.id = 1;
    trees.name = u"trees";
    MapGenZoneDef grass;
    grass.id = 2;
    grass.name = u"grass";
    grass.layers[0].size = 2.0f;
    grass.layers[0].models = {u"grass1.mdl", u"grass2.mdl"};
    grass.layers[0].weights = {0.5f, 1.0f};
    grass.layers[0].flags = {0, 0};
    zones.defs = {trees, grass};
    zones.textures = {{1, 0}, {2, 1}};
    MapGenZone rect;
    rect.defId = 1;
    rect.heightCode = 32768;
    rect.xy = {100, 100, 100, 900, 700, 900, 700, 100};
    MapGenZone octagon;
    octagon.defId = 2;
    octagon.seed = 42;
    octagon.xy = {2000, 1600, 1600, 2000, 1600, 2400, 2000, 2800,
                  2400, 2800, 2800, 2400, 2800, 2000, 2400, 1600};
    zones.zones = {rect, octagon};
    return zones;
}
