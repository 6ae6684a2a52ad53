// The writer's zones block.

#include "tools/mapgen/mapgenzones.h"
#include "tools/mapgen/mapgenbytes.h"

#include <cstring>

namespace {

// The per-layer and per-model arrays, the same in both forms.
void PutDefArrays(MapGenBytes* out, const MapGenZoneDef& def) {
    // Each field is written for all layers before the next field starts, so these loops cannot be
    // merged or reordered without changing the layout.
    for (const MapGenZoneLayer& layer : def.layers)
        MapGenPut32(out, layer.fadeClass);
    for (const MapGenZoneLayer& layer : def.layers)
        MapGenPutF32(out, layer.size);
    for (const MapGenZoneLayer& layer : def.layers)
        MapGenPutF32(out, layer.clearance);
    for (const MapGenZoneLayer& layer : def.layers)
        MapGenPutF32(out, layer.density);
    for (const MapGenZoneLayer& layer : def.layers)
        MapGenPutF32(out, layer.scaleVariation);
    for (const MapGenZoneLayer& layer : def.layers)
        MapGenPut8(out, layer.pattern);
    // These counts are the only lengths written for the two lists below, so a layer's weights and
    // flags must each have as many entries as its models.
    for (const MapGenZoneLayer& layer : def.layers)
        MapGenPut32(out, (uint32_t)layer.models.size());
    for (const MapGenZoneLayer& layer : def.layers)
        for (float weight : layer.weights)
            MapGenPutF32(out, weight);
    for (const MapGenZoneLayer& layer : def.layers)
        for (uint32_t flags : layer.flags)
            MapGenPut32(out, flags);
}

uint32_t ModelCount(const MapGenZoneDef& def) {
    uint32_t count = 0;
    for (const MapGenZoneLayer& layer : def.layers)
        count += (uint32_t)layer.models.size();
    return count;
}

// Writes the number of definitions, then each one with its layer count and its total model count
// ahead of the arrays. Model names are not written here; they travel through MapGenZoneNames.
MapGenBytes Defs(const MapGenZones& zones, bool stored) {
    MapGenBytes out;
    MapGenPut32(&out, (uint32_t)zones.defs.size());
    for (const MapGenZoneDef& def : zones.defs) {
        MapGenPut32(&out, def.id);
        if (stored) {
            // The name has no length field and ends at the zero unit, so it must not contain one
            // itself.
            for (char16_t c : def.name)
                MapGenPut16(&out, c);
            MapGenPut16(&out, 0);
        }
        MapGenPut32(&out, (uint32_t)def.layers.size());
        MapGenPut32(&out, ModelCount(def));
        PutDefArrays(&out, def);
    }
    return out;
}

MapGenBytes Textures(const MapGenZones& zones) {
    MapGenBytes out;
    // The count is a single byte, so the list may hold at most 255 textures.
    MapGenPut8(&out, (uint8_t)zones.textures.size());
    if (zones.textures.empty())
        return out;
    for (const MapGenClusterTexture& texture : zones.textures)
        MapGenPut32(&out, texture.nameIndex);
    // Two size codes share a byte, the earlier one in the low half: codes 1, 2, 3 become 0x21,
    // 0x03. With an odd number the last high half stays 0.
    for (size_t i = 0; i < zones.textures.size(); i += 2) {
        uint8_t byte = zones.textures[i].sizeCode & 0xF;
        if (i + 1 < zones.textures.size())
            byte |= (uint8_t)(zones.textures[i + 1].sizeCode << 4);
        MapGenPut8(&out, byte);
    }
    return out;
}

MapGenBytes Zones(const MapGenZones& zones, bool stored) {
    MapGenBytes out;
    MapGenPut32(&out, (uint32_t)zones.zones.size());
    for (const MapGenZone& zone : zones.zones) {
        MapGenPut32(&out, zone.defId);
        MapGenPut8(&out, zone.seed);
        // The height code and the water level are separate fields and neither is derived from the
        // other, so a caller using both forms must set them to agree.
        if (stored)
            MapGenPut16(&out, zone.heightCode);
        else
            MapGenPutF32(&out, zone.waterLevel);
        // Counts points, not floats: the rectangle of the sample has 8 values and writes 4. xy
        // must therefore have an even length.
        MapGenPut32(&out, (uint32_t)(zone.xy.size() / 2));
        for (float value : zone.xy)
            MapGenPutF32(&out, value);
        // A stored zone ends with its outline; the raster place follows in the loaded form only.
        if (stored)
            continue;
        MapGenPut32(&out, zone.rasterOffset);
        for (int32_t value : zone.rasterRect)
            MapGenPut32(&out, (uint32_t)value);
    }
    return out;
}

} // namespace

MapGenBytes MapGenZonesBlock(const MapGenZones& zones) {
    MapGenBytes out;
    MapGenPut32(&out, zones.magic);
    MapGenPut32(&out, zones.version);
    MapGenPutLongChunk(&out, 1, Defs(zones, false));
    MapGenPutLongChunk(&out, 2, Textures(zones));
    MapGenPutLongChunk(&out, 3, Zones(zones, false));
    // The raster bytes go out unchanged, and nothing here compares them with the offsets and
    // rectangles written in chunk 3.
    MapGenPutLongChunk(&out, 4, zones.raster);
    MapGenPutLongChunk(&out, 255, {});
    return out;
}

MapGenBytes MapGenZonesStoredBlock(const MapGenZones& zones) {
    MapGenBytes out;
    MapGenPut32(&out, zones.magic);
    MapGenPut8(&out, (uint8_t)zones.version);
    // Chunks 1 and 3 carry no length in this form, so their ends can be found only through the
    // counts inside them.
    MapGenPutShortChunk(&out, 1, Defs(zones, true));
    MapGenPutLongChunk(&out, 2, Textures(zones));
    MapGenPutShortChunk(&out, 3, Zones(zones, true));
    MapGenPutLongChunk(&out, 255, {});
    return out;
}

// Follows the same definition and layer order as the model counts in Defs. Repeated names stay in
// the list, since dropping one would shift every later position that a definition or a texture's
// nameIndex refers to.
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
    // The three lists stay equal in length. The weights are cumulative, so 0.5 and 1.0 give each
    // model half.
    grass.layers[0].models = {u"grass1.mdl", u"grass2.mdl"};
    grass.layers[0].weights = {0.5f, 1.0f};
    grass.layers[0].flags = {0, 0};
    zones.defs = {trees, grass};
    // The trees definition keeps its default layer with one model, which takes name 0, so indices
    // 1 and 2 are the grass models.
    zones.textures = {{1, 0}, {2, 1}};
    MapGenZone rect;
    rect.defId = 1;
    // Code 32768 is height 0 (32768 x 50000 / 65536 - 25000), matching the default water level of
    // the loaded form.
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
