// The map writer's line-of-sight block.
//
// u32 magic 0x53474854, u32 version 2; the stored form then holds the end
// tag alone (the byte 255), the loaded form the long sub-chunks 0 (tree
// nodes), 1 (56-byte placements) and 2 (models and solids), then the end
// (255, length 0). The loaded form's tables are written as given: the
// putters below lay out their records, and a test may lay out any bytes.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr uint32_t MAPGEN_SIGHT_MAGIC = 0x53474854;
constexpr uint32_t MAPGEN_SIGHT_VERSION = 2;

struct MapGenSight {
    MapGenBytes tree;
    MapGenBytes placements;
    MapGenBytes models;
};

MapGenBytes MapGenSightStoredBlock(uint32_t magic = MAPGEN_SIGHT_MAGIC,
                                   uint32_t version = MAPGEN_SIGHT_VERSION);
MapGenBytes MapGenSightBlock(const MapGenSight& sight);

// A node: lower and upper child offsets (0 none), the split and the listed
// placement indexes; returns the node's offset.
uint32_t MapGenSightPutNode(MapGenBytes* tree, uint32_t lower, uint32_t upper, float split,
                            const std::vector<uint32_t>& placements);
// Patches a node's child offsets once its children are written.
void MapGenSightSetChildren(MapGenBytes* tree, uint32_t node, uint32_t lower, uint32_t upper);

// A placement: its model's offset, the world-to-local rows, the prop id.
using MapGenSightRows = std::array<std::array<float, 4>, 3>;
void MapGenSightPutPlacement(MapGenBytes* placements, uint32_t model, const MapGenSightRows& rows,
                             uint32_t id = 0xFFFFFFFF);
// The rows of a placement that moves the world by -offset (a model at
// offset, unturned and unscaled).
MapGenSightRows MapGenSightTranslation(float x, float y, float z);

// A model of solids, each of its flags and planes (nx, ny, nz, d); returns
// the model's offset.
struct MapGenSightSolid {
    uint32_t flags;
    std::vector<std::array<float, 4>> planes;
};
uint32_t MapGenSightPutModel(MapGenBytes* models, const std::vector<MapGenSightSolid>& solids);
// The six planes of the box from lo to hi.
std::vector<std::array<float, 4>> MapGenSightBoxPlanes(const std::array<float, 3>& lo,
                                                       const std::array<float, 3>& hi);
