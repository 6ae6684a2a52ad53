/*
 * Turns test descriptions written as plain structs and vectors into the flat descriptors that
 * ZnDefCreate and ZnZoneCreate take. Layers are unpacked into parallel arrays, with one entry per
 * layer for sizes or patterns and one per model for names, weights and flags, in the same order
 * throughout. A zone refers to its definition by id, so a test makes the definition first and then
 * the zones over it.
 */
#include "engine/map/zones/tests/zntestkit.h"

ZoneDef* ZnTestMakeDef(MapZones* zones, const ZnTestDef& def) {
    std::vector<uint32_t> fadeClasses, modelsPerLayer, flags;
    std::vector<float> sizes, clearances, densities, scales, weights;
    std::vector<uint8_t> patterns;
    std::u16string names;
    for (const ZnTestLayer& layer : def.layers) {
        fadeClasses.push_back(layer.fadeClass);
        sizes.push_back(layer.size);
        clearances.push_back(layer.clearance);
        densities.push_back(layer.density);
        scales.push_back(layer.scaleVariation);
        patterns.push_back(layer.pattern);
        modelsPerLayer.push_back((uint32_t)layer.models.size());
        for (size_t m = 0; m < layer.models.size(); ++m) {
            // Names are packed end to end, each with its terminator: layers {a, b} and {c} give a,
            // b, c with modelsPerLayer 2, 1. A layer needs as many weights and flags as models,
            // since the model's index reads both.
            names += layer.models[m] + u'\0';
            weights.push_back(layer.weights[m]);
            flags.push_back(layer.flags[m]);
        }
    }
    ZoneDefDesc desc = {};
    desc.id = def.id;
    desc.name = def.name.empty() ? nullptr : def.name.c_str();
    desc.layerCount = (uint32_t)def.layers.size();
    desc.fadeClasses = fadeClasses.data();
    desc.sizes = sizes.data();
    desc.clearances = clearances.data();
    desc.densities = densities.data();
    desc.scaleVariations = scales.data();
    desc.patterns = patterns.data();
    desc.modelsPerLayer = modelsPerLayer.data();
    desc.weights = weights.data();
    desc.modelNames = names.c_str();
    desc.modelFlags = flags.data();
    return ZnDefCreate(zones, desc);
}

IZones::Zone* ZnTestMakeZone(MapZones* zones, uint32_t defId, const std::vector<Coord2f>& polygon,
                             uint8_t seed, float waterLevel) {
    ZoneDesc desc = {};
    desc.defId = defId;
    desc.vertexCount = (uint32_t)polygon.size();
    desc.vertices = polygon.data();
    desc.seed = seed;
    desc.waterLevel = waterLevel;
    desc.rasterOffset = ZONE_RASTER_COMPUTE;
    return ZnZoneCreate(zones, desc);
}

std::vector<Coord2f> ZnTestRect(float x0, float y0, float x1, float y1) {
    // With y north, clockwise runs up the west side first.
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}
