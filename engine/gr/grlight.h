// Lights and light zones.
//
// A light is directional or omni (a point light, optionally with an
// attenuation range) and belongs to one light zone: the set of lights that
// the models of the zone receive. A zone may lay a spatial partition over an
// area of the world so that ranged omni lights are found by area instead of
// being tested one by one. The default zone is the global set: models of any
// other zone receive its lights too unless their zone is exclusive.
//
// When models are drawn, the lights that reach each model are bound to the
// driver's 32 light slots (least recently used first) and sent to the driver
// only when their binding was lost.
#pragma once

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrLight);
HANDLE_DECLARE(HGrLightZone);

enum : uint32_t {
    GR_LIGHT_DIRECTIONAL = 0,
    GR_LIGHT_OMNI = 1,
    GR_LIGHTTYPES = 2,
};

// Zone flags.
enum : uint32_t {
    // Models of the zone do not also receive the default zone's lights.
    GR_LIGHT_ZONE_EXCLUSIVE = 0x1,
};

constexpr uint32_t GR_LIGHT_SLOTS = 32;

// A light's colours are intensity x byte / 255 per channel, red, green, blue.
HGrLight GrLightCreate(HGrLightZone zone, uint32_t type, const uint8_t rgb[3], float intensity);
// A light of the default zone, made on first use (and made current when no
// zone is).
HGrLight GrLightCreateGlobal(uint32_t type, const uint8_t rgb[3], float intensity);
void GrLightSetColor(HGrLight light, const uint8_t rgb[3], float intensity);
void GrLightSetBackColor(HGrLight light, const uint8_t rgb[3], float intensity);
// Directional lights: stored normalised; throughWorld turns the direction by
// the current world transform first.
void GrLightSetDirection(HGrLight light, const float direction[3], bool throughWorld);
// Omni lights: throughWorld places the position through the current world
// transform.
void GrLightSetPosition(HGrLight light, const float position[3], bool throughWorld);
// Omni lights: both distances +infinity is an unattenuated light.
void GrLightSetRange(HGrLight light, float nearDist, float farDist);
void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);
// The ambient colour of every draw batch (ARGB).
uint32_t GrLightGetAmbient();

HGrLightZone GrLightZoneCreate(uint32_t flags);
void GrLightZoneSetCurrent(HGrLightZone zone);
// Makes the default zone current.
void GrLightZoneSetDefault();
// Lays a partition of cells of tilesPerChunk tiles over rect {x0, y0, x1, y1}
// (a null zone is the default zone); ranged omni lights move into it.
void GrLightZoneSetPartition(HGrLightZone zone, const float rect[4], uint32_t tilesPerChunk);
