// Whole maps of the map writer: the blocks of a map of the client type in
// one description, written as a stored or a loaded map file.
#pragma once

#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgencube.h"
#include "tools/mapgen/mapgenenv.h"
#include "tools/mapgen/mapgenpath.h"
#include "tools/mapgen/mapgenprops.h"
#include "tools/mapgen/mapgensight.h"
#include "tools/mapgen/mapgenterrain.h"
#include "tools/mapgen/mapgenzones.h"

#include <cstdint>
#include <string>
#include <vector>

// A whole map: the blocks a map of the client type carries, at a stage.
struct MapGenMap {
    MapGenParams params;
    MapGenMission mission;
    std::vector<MapGenLight> lights;
    std::vector<MapGenStoredLocationChunk> locations; // bloated through the stored form's rules
    // Written when it has heights. The loaded form holds the heights the
    // stored form's encoder gives, so the two forms describe one terrain.
    MapGenTerrain terrain;
    std::vector<std::u16string> tileNames; // the terrain's tile texture files, by tile id
    bool withWater = false;
    uint8_t waterReflectQuality = 1;
    // The water's noise textures (mapgenwater.h), its dependency names.
    std::vector<std::u16string> waterNoiseNames;
    // The stored form keeps the start points and the checksum, the loaded
    // form the planes as given.
    bool withPath = false;
    MapGenPath path;
    // One form for both stages.
    bool withCollision = false;
    MapGenCollision collision;
    // One form for both stages.
    bool withEnvironment = false;
    MapGenEnvironment environment;
    // The textures its sky, cloud and water rows name, by index.
    std::vector<std::u16string> environmentNames;
    // The loaded form holds the path data as given.
    bool withProps = false;
    MapGenProps props;
    std::vector<std::u16string> propNames; // the props' model and texture files
    // The loaded form holds the rasters as given; the dependency names are
    // the definitions' models.
    bool withZones = false;
    MapGenZones zones;
    // One form for both stages; a chain's texture indexes shoreNames.
    bool withShore = false;
    std::vector<MapGenShoreChain> shore;
    std::vector<std::u16string> shoreNames;
    // The stored form is the header alone, which the client's bloat builds
    // from the props and the ground cover; the loaded form holds the tables
    // as given.
    bool withSight = false;
    MapGenSight sight;
    // One form for both stages.
    bool withCubeMaps = false;
    std::vector<MapGenCubeSample> cubeMaps;
};
// The stored (stage 1) or loaded (stage 2) file of a map; the loaded form
// converts the locations as the client's bloat must. The container form is
// for tests that change chunks before saving.
CMapGenFile MapGenMapContainer(const MapGenMap& map, uint32_t stage, uint8_t riffType = 3);
MapGenBytes MapGenMapFile(const MapGenMap& map, uint32_t stage, uint8_t riffType = 3);

// The file-id path that names an archive file in a dependency list.
std::u16string MapGenIdPath(uint32_t fileId);

// The demo map of the data archive: 4 x 4 chunks centred on the origin,
// starts of every type around the centre, a loading view from the south
// west, two lights, a few locations, seeded hills of grass with rock on
// their tops, a lake in sand with the writer's water noise, a few props
// (boxes, a boulder and a shrine whose top is walkable), a meadow of
// ground cover and the stored line-of-sight block the client builds from
// both. Components join it as the client learns to read them.
constexpr uint32_t MAPGEN_DEMO_FILE_ID = 0x7A0000;
// Its tile textures (grass, rock and sand, tools/mapgen/mapgentile.h) are
// archive files from this id on.
constexpr uint32_t MAPGEN_DEMO_TILE_FILE_ID = 0x7A0200;
constexpr uint32_t MAPGEN_DEMO_TILES = 3;
// Its water's 32 noise layers (tools/mapgen/mapgenwater.h) are archive
// files from this id on, and the pattern for its environment the file
// after them.
constexpr uint32_t MAPGEN_DEMO_WATER_NOISE_FILE_ID = 0x7A0300;
constexpr uint32_t MAPGEN_DEMO_WATER_PATTERN_FILE_ID = MAPGEN_DEMO_WATER_NOISE_FILE_ID + 32;
// Its sky's day ramp, clouds and sun (tools/mapgen/mapgensky.h) are the
// archive files from this id on, in that order.
constexpr uint32_t MAPGEN_DEMO_SKY_FILE_ID = 0x7A0400;
constexpr uint32_t MAPGEN_DEMO_SKY_FILES = 3;
MapGenMap MapGenDemoMap();
// The demo map's meadow: grass clusters over the hills east of the centre,
// bushes and trees standing among them.
MapGenZones MapGenDemoMeadow();
