// The model clock inside the model system: the global model time, the frame
// services the per-frame step drives, and the fade-in the update computes.
//
// Model time counts 1/100,000 s. Times inside files and sequence states are
// 32 bits, which covers a sequence of six hours; the global clock and the
// sweep run for as long as the program does, so they are 64 bits. A track
// that repeats reads the global clock modulo its period, and a time span
// since some instant is a difference of two 64-bit times: neither wraps.
#pragma once

#include <cstdint>

constexpr double MODEL_TIME_UNITS_PER_SECOND = 100000.0;
constexpr float MODEL_TIME_SECONDS_PER_UNIT = 0.00001f;
// The cache sweep runs every 10 s of model time.
constexpr int64_t MODEL_TIME_SWEEP_PERIOD = 1000000;
// A model whose textures become ready fades in over 0.4 s.
constexpr int64_t MODEL_TIME_FADE_IN = 40000;

// Seconds to units by truncation toward zero, in double precision; beyond
// the 32-bit range the result is held at its end rather than overflow.
int32_t IModelTimeFromSeconds(float seconds);

int64_t IModelTimeNow();
// The phase of a repeating track of period units at time now: 0..period-1.
int32_t IModelTimeInPeriod(int64_t now, int32_t period);

// The services the per-frame step drives, each null until its subsystem
// sets it: the impostor step (given the clock before the frame's delta), the
// model file layer's step, the cache sweep, and the material-set cache
// (given the frame's delta).
struct ModelFrameServices {
    void (*impostorStep)(int64_t now);
    void (*fileStep)();
    void (*cacheSweep)();
    void (*materialStep)(int32_t delta);
};
void IModelTimeSetServices(const ModelFrameServices* services);
// The services the program runs with, which the step starts with: the
// preload cache's update as the file layer's step, and the resource cache's
// sweep.
const ModelFrameServices& IModelTimeProgramServices();

// Start-up state: the clock, the sweep, the counters, the debug flag and the
// wind as the program starts with them; the services stay.
void IModelTimeReset();

// The global switches the update reads.
bool IModelTimeForceAnimate();
bool IModelTimeFullDetail();
bool IModelTimeDebug();
void IModelTimeGetWind(float wind[3]);

// The fade value of a model of opacity 0..255 whose textures became ready at
// readyTime, at time now; *pending is cleared once the fade has run its
// course.
uint32_t IModelFadeValue(uint32_t opacity, int64_t now, int64_t readyTime, int* pending);
