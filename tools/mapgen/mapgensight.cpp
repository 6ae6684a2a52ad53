// The map writer's line-of-sight block.

#include "tools/mapgen/mapgensight.h"

#include "tools/mapgen/mapgenbytes.h"

namespace {

// Lays out line-of-sight records in growing byte buffers and frames the finished buffers as a map
// block. The tree, placements and models are built separately, linked by byte offsets the putters
// return: a placement takes its model's offset, a node its children's. Offsets unknown when a
// record is written go in as placeholders and are overwritten here, low byte first, so the four
// bytes must already exist.
void Patch32(MapGenBytes* out, uint32_t at, uint32_t value) {
    for (uint32_t k = 0; k < 4; ++k)
        (*out)[at + k] = (uint8_t)(value >> (8 * k));
}

} // namespace

MapGenBytes MapGenSightStoredBlock(uint32_t magic, uint32_t version) {
    MapGenBytes out;
    MapGenPut32(&out, magic);
    MapGenPut32(&out, version);
    MapGenPut8(&out, 255);
    return out;
}

MapGenBytes MapGenSightBlock(const MapGenSight& sight) {
    MapGenBytes out;
    MapGenPut32(&out, MAPGEN_SIGHT_MAGIC);
    MapGenPut32(&out, MAPGEN_SIGHT_VERSION);
    // The tables are copied unchecked, so every offset and index in them has to be right before
    // this call.
    MapGenPutLongChunk(&out, 0, sight.tree);
    MapGenPutLongChunk(&out, 1, sight.placements);
    MapGenPutLongChunk(&out, 2, sight.models);
    MapGenPutLongChunk(&out, 255, {});
    return out;
}

// A record takes 16 bytes plus 4 per index. Since 0 means no child, the node at offset 0 can only
// serve as the root.
uint32_t MapGenSightPutNode(MapGenBytes* tree, uint32_t lower, uint32_t upper, float split,
                            const std::vector<uint32_t>& placements) {
    const uint32_t offset = (uint32_t)tree->size();
    MapGenPut32(tree, lower);
    MapGenPut32(tree, upper);
    MapGenPutF32(tree, split);
    MapGenPut32(tree, (uint32_t)placements.size());
    for (const uint32_t index : placements)
        MapGenPut32(tree, index);
    return offset;
}

void MapGenSightSetChildren(MapGenBytes* tree, uint32_t node, uint32_t lower, uint32_t upper) {
    Patch32(tree, node, lower);
    Patch32(tree, node + 4, upper);
}

void MapGenSightPutPlacement(MapGenBytes* placements, uint32_t model, const MapGenSightRows& rows,
                             uint32_t id) {
    MapGenPut32(placements, model);
    for (const std::array<float, 4>& row : rows) {
        for (const float v : row)
            MapGenPutF32(placements, v);
    }
    MapGenPut32(placements, id);
}

MapGenSightRows MapGenSightTranslation(float x, float y, float z) {
    return {{{1, 0, 0, -x}, {0, 1, 0, -y}, {0, 0, 1, -z}}};
}

// Solid offsets count from the start of the whole buffer, not of this model. With one solid in an
// empty buffer, the count is at 0, the table at 4 and the solid at 8.
uint32_t MapGenSightPutModel(MapGenBytes* models, const std::vector<MapGenSightSolid>& solids) {
    const uint32_t offset = (uint32_t)models->size();
    MapGenPut32(models, (uint32_t)solids.size());
    const uint32_t offsets = (uint32_t)models->size();
    for (size_t s = 0; s < solids.size(); ++s)
        MapGenPut32(models, 0);
    for (size_t s = 0; s < solids.size(); ++s) {
        Patch32(models, offsets + 4 * (uint32_t)s, (uint32_t)models->size());
        MapGenPut32(models, solids[s].flags);
        MapGenPut32(models, (uint32_t)solids[s].planes.size());
        for (const std::array<float, 4>& plane : solids[s].planes) {
            for (const float v : plane)
                MapGenPutF32(models, v);
        }
    }
    return offset;
}

std::vector<std::array<float, 4>> MapGenSightBoxPlanes(const std::array<float, 3>& lo,
                                                       const std::array<float, 3>& hi) {
    // Normals point outwards, so inside points give negative values: for x from 0 to 2, x = 1
    // gives -1 on both x planes.
    return {{1, 0, 0, -hi[0]}, {-1, 0, 0, lo[0]}, {0, 1, 0, -hi[1]},
            {0, -1, 0, lo[1]}, {0, 0, 1, -hi[2]}, {0, 0, -1, lo[2]}};
}
