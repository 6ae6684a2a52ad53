// The environment's inside, shared by its files.
#pragma once

#include "engine/map/environment/env.h"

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
};

// The shared string cache: acquiring replaces each string of the settings
// by the cache's copy and adds a reference to it; releasing drops one.
void IEnvAcquireStrings(EnvSettings* settings);
void IEnvReleaseStrings(EnvSettings* settings);

// A new environment with the default global record and no local one.
MapEnvironment* IEnvCreate(const float rect[4]);
// What both creation paths do once the records exist.
void IEnvInit(MapEnvironment* environment);
// Frees the records and tags without touching the device.
void IEnvFree(MapEnvironment* environment);
