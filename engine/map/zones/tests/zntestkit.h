// Zone definitions and zone lists made in code for the zones' tests: one
// layer's worth of fields at a time, with defaults that place a model in
// every slot that passes.
#pragma once

#include "engine/map/zones/znint.h"

#include <string>
#include <vector>

struct ZnTestLayer {
    float size = 20.0f; // level 2
    float clearance = 0.0f;
    float density = 1.0f;
    float scaleVariation = 0.0f;
    uint8_t pattern = 4;
    uint32_t fadeClass = 1;
    std::vector<std::u16string> models = {u"tree.mdl"};
    std::vector<float> weights = {1.0f};
    std::vector<uint32_t> flags = {ZONE_MODEL_NO_HEIGHT_TEST};
};

struct ZnTestDef {
    uint32_t id = 0;
    std::u16string name;
    std::vector<ZnTestLayer> layers = {ZnTestLayer()};
};

// The definition in the component, or null as ZnDefCreate refuses it.
ZoneDef* ZnTestMakeDef(MapZones* zones, const ZnTestDef& def);

// A zone of the definition over the polygon, its raster computed.
IZones::Zone* ZnTestMakeZone(MapZones* zones, uint32_t defId, const std::vector<Coord2f>& polygon,
                             uint8_t seed = 7, float waterLevel = 0.0f);

// A clockwise rectangle (interior to the right of every edge).
std::vector<Coord2f> ZnTestRect(float x0, float y0, float x1, float y1);
