// The writer's environment block.

#include "tools/mapgen/mapgenenv.h"
#include "tools/mapgen/mapgenbytes.h"

#include <cassert>
#include <cstring>

namespace {

void PutRows(MapGenBytes* out, const uint16_t rows[MAPGEN_ENV_TABLES]) {
    for (uint32_t table = 0; table < MAPGEN_ENV_TABLES; ++table)
        MapGenPut16(out, rows[table]);
}

} // namespace

uint32_t MapGenEnvRowBytes(uint32_t table, uint16_t minorVersion) {
    static const uint32_t kBytes[MAPGEN_ENV_TABLES] = {10, 6, 19, 8, 2, 15, 57, 4};
    assert(table < MAPGEN_ENV_TABLES);
    return table == MAPGEN_ENV_SKY && minorVersion ? 16 : kBytes[table];
}

MapGenEnvironment MapGenEnvironmentDefault() {
    MapGenEnvironment environment;
    for (uint32_t table = 0; table < MAPGEN_ENV_TABLES; ++table)
        environment.tables[table] = {MapGenBytes(MapGenEnvRowBytes(table, environment.minorVersion), 0)};
    // Rows of no string: a reference names a dependency, and the default
    // block has none.
    environment.tables[MAPGEN_ENV_LABELS][0] = {0xFF, 0xFF};
    const auto none = [&](uint32_t table, size_t at) {
        environment.tables[table][0][at] = environment.tables[table][0][at + 1] = 0xFF;
    };
    none(MAPGEN_ENV_CLOUDS, 8);
    for (size_t at : {1, 3, 5, 7})
        none(MAPGEN_ENV_SKY, at);
    // A daylight look, so that a map written with the defaults shows its
    // ground: zero light draws it black, and a fog ending at 0 hides every
    // prop. Colours are blue, green, red.
    MapGenBytes fog = {0xC8, 0xB4, 0x96}; // blue-grey haze
    MapGenPut32(&fog, 5000);
    MapGenPut32(&fog, 15000);
    MapGenPut32(&fog, (uint32_t)-1000); // no height fog
    MapGenPut32(&fog, (uint32_t)-1000);
    environment.tables[MAPGEN_ENV_FOG][0] = fog;
    environment.tables[MAPGEN_ENV_LIGHT][0] = {
        0xE6, 0xD7, 0xC8, 141, // sky light: pale blue at 0.55
        0xD7, 0xF0, 0xFF, 179, // sun: warm white at 0.7
    };
    // The client's water of a map without an environment block.
    MapGenBytes water = {1};
    MapGenPut32(&water, 7);
    const float params[10] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.5f};
    for (float param : params)
        MapGenPutF32(&water, param);
    MapGenPut32(&water, 0xC080B0D0);
    MapGenPut32(&water, 0x60808080);
    MapGenPut16(&water, 0xFFFF);
    MapGenPut16(&water, 0xFFFF);
    environment.tables[MAPGEN_ENV_WATER][0] = water;
    return environment;
}

void MapGenEnvironmentDaySky(MapGenEnvironment* environment, uint16_t firstName) {
    MapGenBytes row = {200};                      // dome size: the cloud dome just inside the sky's
    MapGenPut16(&row, firstName);                 // ramp
    MapGenPut16(&row, (uint16_t)(firstName + 1)); // clouds of the first layer
    MapGenPut16(&row, (uint16_t)(firstName + 1)); // and of the second
    MapGenPut16(&row, (uint16_t)(firstName + 2)); // sun
    row.push_back(24);                            // haze over the lowest tenth of the dome
    MapGenPut16(&row, 0x8000 + 0x0400);           // a slow drift
    MapGenPut16(&row, 0x8000 + 0x0280);           // and a slower one, so the layers part
    row.push_back(40);                            // sun size
    row.push_back(4);                             // haze bias
    row.resize(MapGenEnvRowBytes(MAPGEN_ENV_SKY, environment->minorVersion));
    environment->tables[MAPGEN_ENV_SKY][0] = row;
}

MapGenBytes MapGenEnvironmentBlock(const MapGenEnvironment& environment) {
    MapGenBytes out;
    MapGenPut32(&out, 0x92991030);
    MapGenPut16(&out, environment.version);
    MapGenPut16(&out, environment.minorVersion);
    for (uint32_t table = 0; table < MAPGEN_ENV_TABLES; ++table) {
        out.push_back((uint8_t)table);
        MapGenPut16(&out, (uint16_t)environment.tables[table].size());
        for (const MapGenBytes& row : environment.tables[table]) {
            assert(row.size() == MapGenEnvRowBytes(table, environment.minorVersion));
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    out.push_back(8);
    PutRows(&out, environment.globalRows);
    out.push_back(environment.sunAngle);
    out.push_back(9);
    MapGenPut16(&out, (uint16_t)environment.locals.size());
    for (const MapGenEnvLocal& local : environment.locals) {
        PutRows(&out, local.rows);
        MapGenPut32(&out, (uint32_t)local.x);
        MapGenPut32(&out, (uint32_t)local.y);
        MapGenPut32(&out, local.innerRadius);
        MapGenPut32(&out, local.outerRadius);
    }
    out.push_back(11);
    MapGenPut16(&out, (uint16_t)environment.tags.size());
    for (const MapGenEnvTag& tag : environment.tags) {
        MapGenPut16(&out, tag.id);
        MapGenPut16(&out, tag.environment);
        out.push_back(tag.flags);
    }
    if (environment.withPolygons) {
        out.push_back(12);
        MapGenPut16(&out, (uint16_t)environment.polygons.size());
        for (const MapGenEnvPolygon& polygon : environment.polygons) {
            out.push_back((uint8_t)polygon.points.size());
            MapGenPut16(&out, polygon.environment);
            for (const auto& point : polygon.points) {
                MapGenPutF32(&out, point[0]);
                MapGenPutF32(&out, point[1]);
            }
        }
    }
    out.push_back(255);
    return out;
}
