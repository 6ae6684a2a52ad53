// The environment's inside, shared by its files.
#pragma once

#include "engine/map/environment/env.h"
#include "engine/map/sky/envclouds.h"
#include "engine/map/sky/envsky.h"

#include "engine/gr/grlight.h"

// The sun light in the default zone, its copy in zone B, and a white light
// in zone A that follows the camera.
struct EnvLights {
    HGrLight camera;
    HGrLightZone zoneA;
    HGrLight sun;
    float sunDir[3];
    HGrLight sunB;
    HGrLightZone zoneB;
};

// The local records by the grid cells their circles cover, in record order.
struct EnvGrid {
    float origin[2];
    float cellUnits;
    uint32_t dims[2];
    TArray<uint32_t>* cells;
    uint32_t stamp;
};

struct EnvFireworks;

struct MapEnvironment {
    float rect[4];
    EnvRecord global;
    TArray<EnvRecord*> records;
    HASH_DECLARE(EnvTag, link) tags;
    // What the last update applied, pointing to strings the records hold.
    EnvSettings applied;
    float appliedFogScale;
    float baseWind[3];
    uint32_t waterReflection;
    // Set once the environment has shown itself on the device; a block
    // only read is freed without touching it.
    bool live;
    EnvLights lights;
    EnvGrid grid;
    TArray<uint32_t> found;
    // The running firework show, and the global settings it replaced,
    // holding their own string references until the show ends.
    EnvFireworks* fireworks;
    EnvSettings savedSettings;
    EnvSky sky;
    EnvClouds clouds;
};

// The shared string cache: acquiring replaces each string of the settings
// by the cache's copy and adds a reference to it; releasing drops one.
void IEnvAcquireStrings(EnvSettings* settings);
void IEnvReleaseStrings(EnvSettings* settings);

// A new environment with the default global record and no local one.
MapEnvironment* IEnvCreate(const float rect[4]);
// What both creation paths do once the records exist: the applied
// settings and the grid.
void IEnvInit(MapEnvironment* environment);
// The lights, the sky, the cloud masks (with a terrain), the water's
// textures and the device's fog.
void IEnvStart(MapEnvironment* environment, const CTerrain* terrain, MapWater* water);
float IEnvGetFogScale();
void IEnvSetDeviceFog(const EnvFogSettings& fog, float scale);
void IEnvSetDeviceFogHeight(const EnvFogSettings& fog);
void IEnvLightsInit(EnvLights* lights, const float rect[4], const EnvLightColors& light);
void IEnvLightsUpdate(EnvLights* lights, const Coord3f& viewDir, const EnvLightColors& applied,
                      const EnvLightColors& current);
void IEnvLightsDestroy(EnvLights* lights);

void IEnvGridBuild(EnvGrid* grid, const float rect[4], const TArray<EnvRecord*>& records);
// The records whose circles may meet the square from (x, y) to (x + 16,
// y + 16), each once, in a fixed order.
void IEnvGridQuery(EnvGrid* grid, const TArray<EnvRecord*>& records, float x, float y, TArray<uint32_t>* out);
void IEnvGridFree(EnvGrid* grid);

// Frees the records and tags without touching the device.
void IEnvFree(MapEnvironment* environment);
