// The map writer's zones block, in both forms.
//
// Loaded form: u32 magic 0x59220320, u32 version 10, then sub-chunks with
// long headers (u8 tag, u32 length): 1 the definitions, 2 the cluster
// textures, 3 the zones with their raster places, 4 the rasters, 255 end.
// Stored form: u32 magic, u8 version, sub-chunks 1 and 3 with a bare tag
// byte (definitions with their names, zones with a 16-bit height code and
// no raster), 2 and 255 as loaded. The rasters of the loaded form are taken
// as given: the client computes them in its bloat.
//
// The definitions' model names are the block's dependency names, each
// definition taking the next ones in order (MapGenZoneNames).
#pragma once

#include "tools/mapgen/mapgen.h"

#include <cstdint>
#include <string>
#include <vector>

struct MapGenZoneLayer {
    uint32_t fadeClass = 1;
    float size = 20.0f;
    float clearance = 0.0f;
    float density = 1.0f;
    float scaleVariation = 0.0f;
    uint8_t pattern = 4;
    std::vector<std::u16string> models = {u"tree.mdl"};
    std::vector<float> weights = {1.0f}; // cumulative
    std::vector<uint32_t> flags = {0};
};

struct MapGenZoneDef {
    uint32_t id = 1;
    std::u16string name = u"meadow"; // stored form only
    std::vector<MapGenZoneLayer> layers = {MapGenZoneLayer()};
};

struct MapGenClusterTexture {
    uint32_t nameIndex; // into the running list of the definitions' models
    uint8_t sizeCode;   // 0: 8 x 8, 1: 16 x 8, 2: 16 x 16 ...
};

struct MapGenZone {
    uint32_t defId = 1;
    uint8_t seed = 7;
    float waterLevel = 0.0f;   // loaded form
    uint16_t heightCode = 0;   // stored form: code x 50000 / 65536 - 25000
    std::vector<float> xy;     // x, y pairs, clockwise
    uint32_t rasterOffset = 0; // loaded form, as given
    int32_t rasterRect[4] = {0, 0, 0, 0};
};

struct MapGenZones {
    uint32_t magic = 0x59220320;
    uint32_t version = 10;
    std::vector<MapGenZoneDef> defs;
    std::vector<MapGenClusterTexture> textures;
    std::vector<MapGenZone> zones;
    MapGenBytes raster; // loaded form
};

MapGenBytes MapGenZonesBlock(const MapGenZones& zones);
MapGenBytes MapGenZonesStoredBlock(const MapGenZones& zones);
// The dependency names of either form: every definition's models in order.
std::vector<std::u16string> MapGenZoneNames(const MapGenZones& zones);

// A small meadow: a tree definition and a grass one of two models with
// their cluster textures, over a rectangle and an octagon of a map of
// 6144 units a side from the origin.
MapGenZones MapGenZonesSample();
