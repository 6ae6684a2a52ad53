// Zone definitions and zones as map data may give them, any values at all:
// each is made or refused with a line, the trees answer without reading
// past their nodes, and population over the whole map finishes with every
// placement inside the map.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"
#include "engine/map/terrain/trn.h"
#include "tests/support/testfuzzinput.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Turns one fuzz input into a small zone map and drives it from creation to teardown. The bytes
// supply up to three definitions, then up to three zones, each probed with point, disc, segment
// and cell queries as soon as it is made, and last the settings for populating the map. Query
// results are dropped, so those calls only have to return; the placements are checked against the
// map's square. The terrain is shared by all runs, while the zone map lives for one.
constexpr float kSide = 3072.0f;

CTerrain* Ground() {
    static CTerrain* const s_terrain = TrnCreate({0.0f, 0.0f, kSide, kSide}, 0);
    return s_terrain;
}

// A coordinate: mostly on and around the map, sometimes any bits.
float Coordinate(CTestFuzzInput* in) {
    // A kind below 16, one byte value in sixteen, takes the unrestricted float; the rest give
    // whole numbers from -500 to 3499, overshooting the 0 to 3072 map on both sides.
    const uint8_t kind = in->Byte();
    if (kind < 16)
        return in->Float();
    return (float)(in->Word() % 4000) - 500.0f;
}

void MakeDef(MapZones* zones, CTestFuzzInput* in) {
    const uint32_t layers = in->Byte() % 4;
    // Flags, weights and names run flat over all layers' models, and modelsPerLayer gives each
    // layer's share: counts 2, 0, 1 make three of each. The other lists hold one entry per layer.
    std::vector<uint32_t> fadeClasses, modelsPerLayer, flags;
    std::vector<float> sizes, clearances, densities, scales, weights;
    std::vector<uint8_t> patterns;
    std::u16string names;
    for (uint32_t j = 0; j < layers; ++j) {
        fadeClasses.push_back(in->Word());
        sizes.push_back(in->Byte() < 200 ? (float)(in->Byte() % 120) : in->Float());
        clearances.push_back(in->Float());
        densities.push_back((float)in->Byte() / 255.0f);
        scales.push_back(in->Byte() < 240 ? (float)(in->Byte() % 128) / 255.0f : in->Float());
        patterns.push_back(in->Byte() % 6);
        const uint32_t models = in->Byte() % 4;
        modelsPerLayer.push_back(models);
        for (uint32_t m = 0; m < models; ++m) {
            names += u"m" + std::u16string(1, (char16_t)(u'0' + m)) + u".mdl" + u'\0';
            weights.push_back((float)in->Byte() / 200.0f);
            flags.push_back(in->Word() & 0xFFF);
        }
    }
    ZoneDefDesc desc = {};
    desc.id = in->Byte() % 8;
    desc.layerCount = layers;
    desc.fadeClasses = fadeClasses.data();
    desc.sizes = sizes.data();
    desc.clearances = clearances.data();
    desc.densities = densities.data();
    desc.scaleVariations = scales.data();
    desc.patterns = patterns.data();
    desc.modelsPerLayer = modelsPerLayer.data();
    desc.weights = weights.data();
    // Each name already carries its own zero, so the one c_str adds ends a non-empty list with a
    // double zero.
    desc.modelNames = names.c_str();
    desc.modelFlags = flags.data();
    ZnDefCreate(zones, desc);
}

void MakeZone(MapZones* zones, CTestFuzzInput* in) {
    ZoneDesc desc = {};
    // The same range as the definitions' ids, so a zone may name one that was made or one that was
    // not.
    desc.defId = in->Byte() % 8;
    desc.vertexCount = in->Byte() % 104;
    std::vector<Coord2f> vertices(desc.vertexCount);
    for (Coord2f& v : vertices)
        v = {Coordinate(in), Coordinate(in)};
    desc.vertices = vertices.data();
    desc.seed = in->Byte();
    desc.waterLevel = (float)(int8_t)in->Byte() * 4.0f;
    desc.rasterOffset = ZONE_RASTER_COMPUTE;
    IZones::Zone* const zone = ZnZoneCreate(zones, desc);
    if (!zone)
        return;
    for (uint32_t k = 0; k < 4; ++k) {
        const Coord2f p = {Coordinate(in), Coordinate(in)};
        const Coord2f d = {Coordinate(in), Coordinate(in)};
        ZnBspContainsPoint(zones, zone, p);
        ZnBspContainsDisc(zones, zone, p, (float)in->Byte());
        bool wholly = false;
        ZnBspClassifySegment(zones, zone, p, d, &wholly);
        // Cell indices run from -4 to 35, so some lie before the map's corner at 0.
        ZnZoneClassifyCell(zones, zone, in->Byte() % ZONE_LEVEL_COUNT, (int32_t)(in->Byte() % 40) - 4,
                           (int32_t)(in->Byte() % 40) - 4);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    CTestFuzzInput in(data, size);
    const float rect[4] = {0.0f, 0.0f, kSide, kSide};
    MapZones* const zones = ZnCreate(rect, 0);
    ZnSetTerrain(zones, Ground());
    // Definitions are made before the zones, whose defId refers to them.
    const uint32_t defs = in.Byte() % 4;
    for (uint32_t d = 0; d < defs; ++d)
        MakeDef(zones, &in);
    const uint32_t count = in.Byte() % 4;
    for (uint32_t z = 0; z < count; ++z)
        MakeZone(zones, &in);
    TArray<ZonePlacementInfo> found;
    ZoneGetPlacements(zones, 1 + in.Byte() % 4, in.Byte() & 1, &found);
    for (const ZonePlacementInfo& info : found) {
        // Half-open range: a placement at exactly 3072 fails, and so does a NaN, since its
        // comparisons are false.
        ASSERT(info.position.x >= 0.0f && info.position.x < kSide);
        ASSERT(info.position.y >= 0.0f && info.position.y < kSide);
    }
    ZnDestroy(zones);
    return 0;
}
