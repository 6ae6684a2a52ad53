// Whole maps of the map writer.

#include "tools/mapgen/mapgenmap.h"

std::u16string MapGenIdPath(uint32_t fileId) {
    // Two characters of 256 and up: the id less one, low digit first, in
    // base 65,280.
    const uint32_t base = 256;
    const uint32_t radix = 65280;
    return {(char16_t)((fileId - 1) % radix + base), (char16_t)((fileId - 1) / radix + base)};
}

MapGenBytes MapGenMapFile(const MapGenMap& map, uint32_t stage, uint8_t riffType) {
    return MapGenMapContainer(map, stage, riffType).Save();
}

CMapGenFile MapGenMapContainer(const MapGenMap& map, uint32_t stage, uint8_t riffType) {
    CMapGenFile file(riffType);
    file.SetData(MAPGEN_KIND_HEADER, stage, MapGenHeader());
    file.SetData(MAPGEN_KIND_PARAMS, stage, MapGenParamsBlock(map.params));
    file.SetData(MAPGEN_KIND_MISSION, stage, MapGenMissionBlock(map.mission));
    file.SetData(MAPGEN_KIND_LIGHT, stage, MapGenLightBlock(map.lights));
    file.SetData(MAPGEN_KIND_LOCATIONS, stage,
                 stage == MAPGEN_STAGE_STRIP ? MapGenStoredLocationsBlock(map.locations)
                                             : MapGenLocationsBlock(MapGenBloatLocations(map.locations)));
    if (map.withPath) {
        file.SetData(MAPGEN_KIND_PATH, stage,
                     stage == MAPGEN_STAGE_STRIP ? MapGenPathStoredBlock(map.path)
                                                 : MapGenPathBlock(map.path));
    }
    if (map.withCollision)
        file.SetData(MAPGEN_KIND_COLLISION, stage, MapGenCollisionBlock(map.collision));
    if (map.withEnvironment) {
        file.SetData(MAPGEN_KIND_ENVIRONMENT, stage, MapGenEnvironmentBlock(map.environment));
        if (!map.environmentNames.empty())
            file.SetDependencies(MAPGEN_KIND_ENVIRONMENT, stage, map.environmentNames);
    }
    if (map.withProps) {
        file.SetData(MAPGEN_KIND_PROPS, stage,
                     stage == MAPGEN_STAGE_STRIP ? MapGenPropsStoredBlock(map.props)
                                                 : MapGenPropsBlock(map.props));
        file.SetDependencies(MAPGEN_KIND_PROPS, stage, map.propNames);
    }
    if (map.withZones) {
        file.SetData(MAPGEN_KIND_ZONES, stage,
                     stage == MAPGEN_STAGE_STRIP ? MapGenZonesStoredBlock(map.zones)
                                                 : MapGenZonesBlock(map.zones));
        file.SetDependencies(MAPGEN_KIND_ZONES, stage, MapGenZoneNames(map.zones));
    }
    if (map.withShore) {
        file.SetData(MAPGEN_KIND_SHORE, stage, MapGenShoreBlock(map.shore));
        file.SetDependencies(MAPGEN_KIND_SHORE, stage, map.shoreNames);
    }
    if (map.withSight) {
        file.SetData(MAPGEN_KIND_SIGHT, stage,
                     stage == MAPGEN_STAGE_STRIP ? MapGenSightStoredBlock() : MapGenSightBlock(map.sight));
    }
    if (map.withCubeMaps)
        file.SetData(MAPGEN_KIND_CUBEMAP, stage, MapGenCubeMapBlock(map.cubeMaps));
    if (map.withWater) {
        file.SetData(MAPGEN_KIND_WATER, stage, MapGenWaterBlock(map.waterReflectQuality));
        if (!map.waterNoiseNames.empty())
            file.SetDependencies(MAPGEN_KIND_WATER, stage, map.waterNoiseNames);
    }
    if (!map.terrain.heights.empty()) {
        const MapGenStoredTerrain stored = MapGenTerrainStoredBlock(map.terrain);
        if (stage == MAPGEN_STAGE_STRIP) {
            file.SetData(MAPGEN_KIND_TERRAIN, stage, stored.block);
        } else {
            MapGenTerrain loaded = map.terrain;
            loaded.heights = stored.heights;
            file.SetData(MAPGEN_KIND_TERRAIN, stage, MapGenTerrainBlock(loaded));
        }
        if (!map.tileNames.empty())
            file.SetDependencies(MAPGEN_KIND_TERRAIN, stage, map.tileNames);
    }
    return file;
}

MapGenMap MapGenDemoMap() {
    MapGenMap map;
    const float half = 2 * 3072;
    map.params.rect[0] = -half;
    map.params.rect[1] = -half;
    map.params.rect[2] = half;
    map.params.rect[3] = half;
    map.params.identifier[0] = 0x6B657374; // "kest"
    map.mission.eye[0] = -5000;
    map.mission.eye[1] = -5000;
    map.mission.eye[2] = -2500;
    map.mission.target[2] = -300;
    // Rotations in 127ths of a half turn: facing the centre from each side.
    map.mission.starts[0] = {{-1500, 0, 0, 0}, {1500, 0, 127, 0}};
    map.mission.starts[1] = {{0, -1500, 64, 1}, {0, 1500, -64, 1}};
    map.mission.withType2 = true;
    map.mission.type2 = {{250.5f, 250.5f}};
    map.lights = {{-2000, 2000, -400, 100, 1500, 0x40, 0xA0, 0xFF, 170},
                  {2500, -1000, -250, 50, 900, 0xFF, 0x80, 0x40, 150}};
    map.locations = {{0, {{-3000, -3000, 32, 1000}, {3000, 3000, 160, 2000}}}, {1, {{0, 0, 0, 65535}}}};
    map.terrain = MapGenTerrainFlat(128, 128);
    MapGenTerrainHills(&map.terrain, 0x4B455354, 900);
    MapGenTerrainBasin(&map.terrain, 40, 88, 14, 1200);
    // Grass (type 0), rock over it on the tops, sand over both round the
    // lake; up is -z.
    map.terrain.tileTypes = {0, 1, 2};
    map.terrain.tileFlags = {0, 0, 0};
    for (size_t i = 0; i < map.terrain.heights.size(); ++i) {
        const int32_t height = map.terrain.heights[i];
        map.terrain.tileIds[i] = height > 400 ? 2 : (height < -500 ? 1 : 0);
    }
    for (uint32_t i = 0; i < MAPGEN_DEMO_TILES; ++i)
        map.tileNames.push_back(MapGenIdPath(MAPGEN_DEMO_TILE_FILE_ID + i));
    map.withWater = true;
    for (uint32_t layer = 0; layer < 32; ++layer)
        map.waterNoiseNames.push_back(MapGenIdPath(MAPGEN_DEMO_WATER_NOISE_FILE_ID + layer));
    map.withPath = true;
    map.withEnvironment = true;
    map.environment = MapGenEnvironmentDefault();
    map.environment.sunAngle = 40;
    for (uint32_t i = 0; i < MAPGEN_DEMO_SKY_FILES; ++i)
        map.environmentNames.push_back(MapGenIdPath(MAPGEN_DEMO_SKY_FILE_ID + i));
    MapGenEnvironmentDaySky(&map.environment, 0);
    // Fog from 4000 to 20000 units, blue-grey.
    map.environment.tables[MAPGEN_ENV_FOG][0] = {0xB0, 0xA0, 0x90, 0xA0, 0x0F, 0, 0, 0x20, 0x4E, 0,
                                                 0,    0,    0,    0,    0,    0, 0, 0,    0};
    map.path.starts = {{0, 0}, {-1500, 0}, {1500, 0}};
    // What the client's bloat computes over the planes and obstacles it
    // rebuilds from this map with the data archive's models: a change to
    // the map, its models or the bloat shows as a map out of sync.
    map.path.checksum = 0x4D0D426B;
    map.path.planes = {MapGenPathRooms({{-half, -half, half, half}})};
    map.path.propPlanes = {0};
    // The demo models' archive files (tools/modelgen/modeldemo.h): the box,
    // the boulder and the shrine, as file-id paths.
    map.withProps = true;
    map.propNames = {MapGenIdPath(0x780000), MapGenIdPath(0x780007), MapGenIdPath(0x780009)};
    MapGenProp box = {};
    box.scaleCode = 128; // about 1
    // Closed by its first corner again: an open outline leaves a way in.
    box.footprint = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, -20}};
    MapGenProp boulder = box;
    boulder.nameIndex = 1;
    boulder.scaleCode = 255;
    MapGenProp shrine = box;
    shrine.nameIndex = 2;
    shrine.footprint.clear();
    const float places[][2] = {{-800, 600}, {-700, 650}, {900, -400}, {300, 300}};
    MapGenProp props[] = {box, box, boulder, shrine};
    for (uint32_t i = 0; i < 4; ++i) {
        props[i].x = places[i][0];
        props[i].y = places[i][1];
        props[i].angleC = (uint8_t)(i * 40);
        map.props.props.push_back(props[i]);
    }
    // The shrine answers to an id.
    map.props.ids = {{100, 3}};
    map.withZones = true;
    map.zones = MapGenDemoMeadow();
    // The client builds the line of sight from the props and the meadow.
    map.withSight = true;
    return map;
}

MapGenZones MapGenDemoMeadow() {
    // Grass of level 0, the demo tufts that become cluster models.
    MapGenZoneLayer grass;
    grass.size = 2.0f;
    grass.density = 0.5f;
    grass.models = {MapGenIdPath(0x78000A), MapGenIdPath(0x78000B)};
    grass.weights = {0.6f, 1.0f};
    grass.flags = {0, 0};
    // Bushes of level 3 (a layer size from 38.4 to 76.8) and trees of level
    // 4 (76.8 and over): whole models, faded with distance and, standing
    // taller than 36, when they stand in the view line.
    MapGenZoneLayer bushes;
    bushes.size = 44.0f;
    bushes.density = 0.6f;
    bushes.models = {MapGenIdPath(0x78000C)};
    MapGenZoneLayer trees;
    trees.size = 80.0f;
    trees.density = 0.8f;
    trees.models = {MapGenIdPath(0x78000D)};
    MapGenZoneDef meadow;
    meadow.id = 1;
    meadow.name = u"meadow";
    meadow.layers = {grass, bushes, trees};
    MapGenZones zones;
    zones.defs = {meadow};
    // The size the tufts' texture has in the archive, 32 x 32 texels: the
    // clusters' atlas copies no more of it than the size given here.
    zones.textures = {{0, 4}, {1, 4}};
    // Over the hills east of the centre; clockwise.
    MapGenZone field;
    field.defId = 1;
    field.seed = 11;
    field.heightCode = 65535; // the water far below: nothing is under it
    field.xy = {800, -2400, 1000, 900, 5600, 1100, 5600, -2600};
    zones.zones = {field};
    return zones;
}
