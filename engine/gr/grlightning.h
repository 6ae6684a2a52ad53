// Lightning: electric arcs between the sources and targets a model carries.
//
// Every source fires bolts at its own period towards a random target its
// mask allows; a bolt is a jagged line made by midpoint displacement and
// drawn as a camera-facing ribbon with a scrolling texture, and it lives for
// a random time from the lifetime range. The model's effect step moves the
// sources and targets with their bones and advances the object each frame;
// the driver pulls the ribbons as dynamic geometry (vertex format 0x109,
// written in the object's own space).
//
// Times are float seconds. Random numbers come from the effects' generator
// (RandomRand), so a seeded thread reproduces every bolt.
#pragma once

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrLightning);

// Where on an endpoint a bolt ends: a ring of the spread's radius around
// the point in the X-Y plane, the hemisphere facing the other end, or the
// whole sphere.
enum : uint32_t {
    GR_LIGHTNING_SHAPE_RING = 0,
    GR_LIGHTNING_SHAPE_HEMISPHERE = 1,
    GR_LIGHTNING_SHAPE_SPHERE = 2,
    GR_LIGHTNING_SHAPES = 3,
};

// Bit 0 of the flags: each bolt adds its own random phase to its texture
// offset, so bolts fired together do not scroll in step.
constexpr uint32_t GR_LIGHTNING_FLAG_PHASE = 0x1;
// Targets are bits of a 32-bit mask.
constexpr uint32_t GR_LIGHTNING_MAX_TARGETS = 32;

// lifetime is {min, max}; reseedRate reshapings of every bolt a second (0
// keeps each bolt's first shape); numSegments interior points per bolt (0 is
// made 1); scrollRate texture repeats a second along the bolt (0 holds
// still), textureLength world units per repeat, halfWidth world units,
// jaggedness the displacement of the first midpoint in bolt lengths.
HGrLightning GrLightningCreate(uint32_t transformIndex, const float lifetime[2], uint32_t flags,
                               float reseedRate, uint32_t numSegments, float scrollRate, float textureLength,
                               float halfWidth, float jaggedness);
// Adds a source at position (model space) firing every period seconds (at
// least 0.01) at the targets whose bits are in targetMask; spread is the
// {min, max} radius around the point. Returns the source's index.
uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, const float spread[2],
                              const float position[3], uint32_t targetMask);
// At most GR_LIGHTNING_MAX_TARGETS targets. Returns the target's index.
uint32_t GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const float spread[2],
                              const float position[3]);
// Replace a source's or target's settings and move it; the live bolts it
// ends move with it by the same displacement.
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period,
                          const float spread[2], const float position[3], uint32_t targetMask);
void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, const float spread[2],
                          const float position[3]);
// Colours (ARGB) at the given bolt ages (seconds, ascending); one key colours
// every bolt alike.
void GrLightningSetColorRamp(HGrLightning lightning, uint32_t keyCount, const float times[],
                             const uint32_t colors[]);
// Advances by dt seconds (at most 1) with the sources and targets whose bits
// are set; nonzero when bolts exist afterwards.
int GrLightningUpdate(HGrLightning lightning, float dt, uint32_t sourceMask, uint32_t targetMask);
