// Streaks: trails left behind by the moving edges of a model.
//
// A streak holds emitters; each is an edge from A to B that the model's
// effect step feeds every frame with its new place and velocities. While
// the edge moves, its emitter drops cross-sections of it at a fixed period;
// each keeps drifting with the velocity it had and fades over the emitter's
// lifetime, and consecutive cross-sections make a strip of quads. The driver
// pulls the strips as dynamic geometry (vertex format 0x109, written in the
// object's own space).
#pragma once

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrStreak);

// Emitter flags.
enum : uint32_t {
    GR_STREAK_NO_FADE = 0x1,       // alpha stays 255
    GR_STREAK_FIXED_TEXTURE = 0x2, // the texture stays on the trail instead of running along it
    GR_STREAK_BY_DISTANCE = 0x4,   // drops follow the distance A moved instead of time
};

HGrStreak GrStreakCreate(uint32_t transformIndex);
// lifeTime (seconds, or distance with GR_STREAK_BY_DISTANCE) and period must
// be above 0; textureScale is texture repeats over a lifetime. Returns the
// emitter's index, or 0xFFFFFFFF (logged) when a value is out of range or
// the streak has no room left for another trail.
uint32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureScale,
                            uint32_t flags);
// The edge's new place a and b with their velocities, dt seconds after the
// last.
void GrStreakSetEmitter(HGrStreak streak, uint32_t emitter, float dt, const float a[3],
                        const float velocityA[3], const float b[3], const float velocityB[3]);
// ARGB; the alpha is the strip's at full life.
void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, const uint32_t* argb);
// The emitters' boxes, joined, become the streak's bounds.
void GrStreakUpdateBounds(HGrStreak streak);
