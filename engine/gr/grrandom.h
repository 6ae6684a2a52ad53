// Random numbers of the effects (particle clouds, lightning, streaks): float
// ranges and random vectors drawn from the runtime's 15-bit effects
// generator (RandomRand), so that a seeded run reproduces every particle,
// bolt and drop.
#pragma once

#include <cstdint>

// A range as the effects keep it: {min, extent = max - min}.
struct GrFloatRange {
    float min;
    float extent;
};

// Whether callers' {min, max} is a range the effects can keep: both ends
// finite and min <= max. Ranges come from model files, whose faults the
// effects refuse without ending the program.
bool GrFloatRangeIsValid(const float minMax[2]);
// {min, max} as a range; asserts "range.min <= range.max".
GrFloatRange GrFloatRangeFromMinMax(const float minMax[2]);
// min + RandomRand() x extent / 32767, or min when the extent is 0 (which
// then draws no number).
float GrFloatRangeRandom(const GrFloatRange& range);

// A random vector whose length is random in the range: with min not 0 a
// random direction scaled by a length drawn from the range; with min 0 a
// point uniform in the ball of radius extent; the zero vector when both
// are 0. The range must be finite.
void GrRandomVectorInRange(float out[3], const GrFloatRange& range);
// The same, turned to the side of the normal.
void GrRandomVectorInHemisphere(float out[3], const GrFloatRange& range, const float normal[3]);
