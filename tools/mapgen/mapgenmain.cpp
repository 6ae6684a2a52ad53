// ks_mapgen: lays the demo map into the game's archive, and writes the map
// readers' fuzz seeds.
//
//   ks_mapgen <archive>
//       The demo map (mapgen.h) as archive file MAPGEN_DEMO_FILE_ID, in the
//       stored form as stream 0: the client bloats it into stream 1 on its
//       first load, as it does a patched map. Its tile textures follow from
//       MAPGEN_DEMO_TILE_FILE_ID on, stored too: the client bloats each in
//       place on its first load. The water's 32 noise layers and the
//       pattern follow from MAPGEN_DEMO_WATER_NOISE_FILE_ID on, as DDS
//       files. The archive is made when missing; every
//       stream is read back before the tool reports success.
//   ks_mapgen seeds <folder>
//       The demo map's pieces as files of their own: demo.stored and
//       demo.loaded the two map files, and one file per block of the
//       loaded form (params, mission, light, locations, locations.stored,
//       names), and the zones fuzz targets' seeds: a count of dependency
//       names, then a zones block (zones.import loaded, zones.bloat
//       stored).
#include "tools/common/toolarchive.h"
#include "tools/mapgen/mapgenmap.h"
#include "tools/mapgen/mapgensky.h"
#include "tools/mapgen/mapgentile.h"
#include "tools/mapgen/mapgenwater.h"
#include "tools/mapgen/mapgenzones.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char TOOL[] = "ks_mapgen";

bool WriteFile(const std::string& path, const MapGenBytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    if (!file) {
        fprintf(stderr, "%s: cannot write %s\n", TOOL, path.c_str());
        return false;
    }
    return true;
}

// A zones seed: the count of names the fuzz target makes, then the block.
MapGenBytes ZonesSeed(const MapGenZones& zones, const MapGenBytes& block) {
    MapGenBytes seed = {(uint8_t)MapGenZoneNames(zones).size()};
    seed.insert(seed.end(), block.begin(), block.end());
    return seed;
}

bool WriteSeeds(const std::string& folder) {
    const MapGenZones zones = MapGenZonesSample();
    const MapGenMap map = MapGenDemoMap();
    CMapGenFile names;
    names.SetDependencies(MAPGEN_KIND_WATER, MAPGEN_STAGE_BLOAT, {u"water.tex", u"textures/shore.tex"});
    const MapGenBytes* namesChunk =
        names.FindChunk(MapGenChunkId(MAPGEN_KIND_WATER, MAPGEN_STAGE_BLOAT, true));
    return WriteFile(folder + "/demo.stored", MapGenMapFile(map, MAPGEN_STAGE_STRIP)) &&
           WriteFile(folder + "/demo.loaded", MapGenMapFile(map, MAPGEN_STAGE_BLOAT)) &&
           WriteFile(folder + "/params", MapGenParamsBlock(map.params)) &&
           WriteFile(folder + "/mission", MapGenMissionBlock(map.mission)) &&
           WriteFile(folder + "/light", MapGenLightBlock(map.lights)) &&
           WriteFile(folder + "/locations", MapGenLocationsBlock(MapGenBloatLocations(map.locations))) &&
           WriteFile(folder + "/locations.stored", MapGenStoredLocationsBlock(map.locations)) &&
           WriteFile(folder + "/names", *namesChunk) &&
           WriteFile(folder + "/zones.import", ZonesSeed(zones, MapGenZonesBlock(zones))) &&
           WriteFile(folder + "/zones.bloat", ZonesSeed(zones, MapGenZonesStoredBlock(zones)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !strcmp(argv[1], "seeds"))
        return WriteSeeds(argv[2]) ? 0 : 1;
    if (argc != 2) {
        fprintf(stderr, "usage: %s <archive> | %s seeds <folder>\n", TOOL, TOOL);
        return 2;
    }
    const MapGenBytes stored = MapGenMapFile(MapGenDemoMap(), MAPGEN_STAGE_STRIP);
    const ToolArchiveStream stream = {0, stored.data(), (uint32_t)stored.size()};
    if (!ToolArchiveWriteStreams(TOOL, argv[1], MAPGEN_DEMO_FILE_ID, &stream, 1))
        return 1;
    for (uint32_t i = 0; i < MAPGEN_DEMO_TILES; ++i) {
        const MapGenTile tile = MapGenDemoTile(i);
        const MapGenBytes file = MapGenTileFile(tile);
        const ToolArchiveStream tileStream = {0, file.data(), (uint32_t)file.size()};
        if (!ToolArchiveWriteStreams(TOOL, argv[1], MAPGEN_DEMO_TILE_FILE_ID + i, &tileStream, 1))
            return 1;
    }
    for (uint32_t i = 0; i <= MAPGEN_WATER_NOISE_LAYERS; ++i) {
        const MapGenBytes file =
            i < MAPGEN_WATER_NOISE_LAYERS ? MapGenWaterNoiseFile(i) : MapGenWaterPatternFile();
        const ToolArchiveStream waterStream = {0, file.data(), (uint32_t)file.size()};
        if (!ToolArchiveWriteStreams(TOOL, argv[1], MAPGEN_DEMO_WATER_NOISE_FILE_ID + i, &waterStream, 1))
            return 1;
    }
    const MapGenBytes skyFiles[MAPGEN_DEMO_SKY_FILES] = {MapGenSkyRampFile(), MapGenSkyCloudFile(),
                                                         MapGenSkySunFile()};
    for (uint32_t i = 0; i < MAPGEN_DEMO_SKY_FILES; ++i) {
        const ToolArchiveStream skyStream = {0, skyFiles[i].data(), (uint32_t)skyFiles[i].size()};
        if (!ToolArchiveWriteStreams(TOOL, argv[1], MAPGEN_DEMO_SKY_FILE_ID + i, &skyStream, 1))
            return 1;
    }
    return 0;
}
