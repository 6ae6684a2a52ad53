// The line-of-sight build over arbitrary placements and solids (as damaged
// props, ground cover and model files could give them): it ends, and its
// tables always pass the import's checks and answer queries.
//
// Input: u8 plane count per model for two models, their planes (four f32
// each), then placements of 8 f32 (x, y, z, forward angle, up lean, scale,
// and two bits of the model choice and id) to the end.

#include "engine/map/sight/sightint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "tools/mapgen/mapgensight.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const uint32_t kIdentifier[4] = {1, 2, 3, 4};
const float kRect[4] = {-4096.0f, -4096.0f, 4096.0f, 4096.0f};
const char16_t* const kNames[] = {u"a", u"b"};

std::vector<float> s_planes[2];

bool FuzzSolids(const char16_t fileName[], TArray<StSolid>* solids) {
    const std::vector<float>& planes = s_planes[fileName == kNames[0] ? 0 : 1];
    if (planes.empty())
        return false;
    StSolid& solid = (*solids)[solids->Add(StSolid())];
    solid.flags = ST_SOLID_CATEGORY_B;
    solid.planes.AddRange(planes.data(), (uint32_t)planes.size());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16))
        return 0;
    CByteReader reader(data, size);
    for (std::vector<float>& planes : s_planes) {
        planes.clear();
        const uint32_t count = reader.ReadU8() % 12;
        for (uint32_t i = 0; i < 4 * count && !reader.Failed(); ++i)
            planes.push_back(reader.ReadLeF32());
        if (reader.Failed())
            return 0;
    }
    std::vector<StSource> sources;
    while (reader.Remaining() >= 32 && sources.size() < 400) {
        float v[8];
        for (float& value : v)
            value = reader.ReadLeF32();
        const uint32_t bits = std::bit_cast<uint32_t>(v[7]);
        sources.push_back({kNames[bits & 1],
                           {v[0], v[1], v[2]},
                           {std::sin(v[3]), std::cos(v[3]), 0.0f},
                           {v[4], 0.0f, -1.0f},
                           v[5],
                           (bits & 2) ? bits : ST_NO_ID});
    }
    StTables tables;
    IStBuild(kRect, sources.data(), (uint32_t)sources.size(), FuzzSolids, &tables);
    MapGenSight block;
    block.tree.assign(tables.tree.begin(), tables.tree.end());
    block.placements.assign(tables.placements.begin(), tables.placements.end());
    block.models.assign(tables.models.begin(), tables.models.end());
    const MapGenBytes bytes = MapGenSightBlock(block);
    MapSight* const sight = StImport(kIdentifier, kRect, (uint32_t)bytes.size(), bytes.data());
    ASSERT(sight);
    for (const StSource& source : sources) {
        float fraction = 2.0f;
        const bool blocked =
            StLineOfSight(sight, {-4000.0f, source.position.y, source.position.z},
                          {4000.0f, source.position.y, source.position.z}, 0, &fraction, 0.0f);
        ASSERT(fraction >= 0.0f && fraction <= 1.0f && blocked == (fraction < 1.0f));
    }
    StDestroy(sight);
    return 0;
}
