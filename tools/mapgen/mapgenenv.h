// The map writer's environment block. It has one form, the stored one,
// which the loaded map carries unchanged: u32 magic, u16 version 16, u16
// minor version, then in order the eight tables (clouds, post-processing,
// fog, light, labels, sky, water, wind; each a tag, a u16 row count and rows
// of a fixed size), the global record, the local environments, the tags,
// optional polygons and the end tag, all with short sub-chunk headers.
//
// Rows are given as their bytes, so tests can write any value the format
// holds; the default environment has one row per table, which every index
// of 0 names: a daylight fog and light, the client's own water, and zeros
// elsewhere.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <array>
#include <cstdint>
#include <vector>

enum : uint32_t {
    MAPGEN_ENV_CLOUDS = 0,
    MAPGEN_ENV_POSTPROCESS = 1,
    MAPGEN_ENV_FOG = 2,
    MAPGEN_ENV_LIGHT = 3,
    MAPGEN_ENV_LABELS = 4,
    MAPGEN_ENV_SKY = 5,
    MAPGEN_ENV_WATER = 6,
    MAPGEN_ENV_WIND = 7,
    MAPGEN_ENV_TABLES = 8,
};

// Bytes of a row of each table; the sky row has one byte more from minor
// version 1 on.
uint32_t MapGenEnvRowBytes(uint32_t table, uint16_t minorVersion);

struct MapGenEnvLocal {
    uint16_t rows[MAPGEN_ENV_TABLES];
    int32_t x;
    int32_t y;
    uint32_t innerRadius;
    uint32_t outerRadius;
};

struct MapGenEnvTag {
    uint16_t id;
    uint16_t environment; // 0xFFFF: the global environment
    uint8_t flags;
};

struct MapGenEnvPolygon {
    uint16_t environment;
    std::vector<std::array<float, 2>> points;
};

struct MapGenEnvironment {
    uint16_t version = 16;
    uint16_t minorVersion = 1;
    std::array<std::vector<MapGenBytes>, MAPGEN_ENV_TABLES> tables;
    uint16_t globalRows[MAPGEN_ENV_TABLES] = {};
    uint8_t sunAngle = 0; // 256ths of a turn
    std::vector<MapGenEnvLocal> locals;
    std::vector<MapGenEnvTag> tags;
    bool withPolygons = false;
    std::vector<MapGenEnvPolygon> polygons;
};

MapGenEnvironment MapGenEnvironmentDefault();
// Turns the environment's first sky row into a clear day: a dome with a
// ramp, one cloud texture scrolling on both layers at two speeds, a sun
// and a haze toward the horizon. The ramp, clouds and sun are the
// environment's names `firstName` to `firstName` + 2 (tools/mapgen/mapgensky.h
// writes them).
void MapGenEnvironmentDaySky(MapGenEnvironment* environment, uint16_t firstName);
MapGenBytes MapGenEnvironmentBlock(const MapGenEnvironment& environment);
