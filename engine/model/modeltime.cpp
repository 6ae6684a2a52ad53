// The model clock and the per-frame step.

#include "engine/model/modeltimeint.h"

#include "engine/model/modelimpint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelmtlset.h"
#include "engine/model/modelpreload.h"
#include "engine/model/modelres.h"

#include "base/os/core/err.h"

#include <cmath>
#include <limits>

namespace {

// Only ModelFrameUpdate advances the two times, by the same delta, and IModelTimeReset zeroes
// both. They part at the first sweep, which restarts s_sweepTime alone.
int64_t s_modelTime;
int64_t s_sweepTime;
int32_t s_forceAnimate;
int32_t s_fullDetail;
bool s_debug;
Coord3f s_wind;
// Each step is its own module's.
constexpr ModelFrameServices PROGRAM_SERVICES = {IModelImpostorFrameStep, ModelPreloadUpdate,
                                                 ModelSweepUnused, ModelMaterialSweep};
// A mutable copy, so installing other services leaves the constant table intact for
// IModelTimeProgramServices to return.
ModelFrameServices s_services = PROGRAM_SERVICES;

} // namespace

int32_t IModelTimeFromSeconds(float seconds) {
    // The cast below truncates, so 0.01f, stored slightly under 0.01, gives 999 units and not
    // 1000.
    const double units = (double)seconds * MODEL_TIME_UNITS_PER_SECOND;
    // NaN would fail both range tests below and reach the integer cast, which is undefined for it.
    if (std::isnan(units))
        return 0;
    if (units >= (double)std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (units <= (double)std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return (int32_t)units;
}

int64_t IModelTimeNow() {
    return s_modelTime;
}

int32_t IModelTimeInPeriod(int64_t now, int32_t period) {
    ASSERT(period > 0);
    // The remainder takes the sign of now: at -30 with period 100 it is -30, which the next line
    // moves to 70.
    const int64_t phase = now % period;
    return (int32_t)(phase < 0 ? phase + period : phase);
}

const ModelFrameServices& IModelTimeProgramServices() {
    return PROGRAM_SERVICES;
}

void IModelTimeSetServices(const ModelFrameServices* services) {
    ASSERT(services);
    // The whole table is copied, so the caller's need not outlive the call, and a null entry turns
    // its step off.
    s_services = *services;
}

void IModelTimeReset() {
    s_modelTime = 0;
    s_sweepTime = 0;
    s_forceAnimate = 0;
    s_fullDetail = 0;
    s_debug = false;
    s_wind = {0.0f, 0.0f, 0.0f};
}

bool IModelTimeForceAnimate() {
    return s_forceAnimate != 0;
}

bool IModelTimeFullDetail() {
    return s_fullDetail != 0;
}

bool IModelTimeDebug() {
    return s_debug;
}

void IModelTimeGetWind(float wind[3]) {
    wind[0] = s_wind.x;
    wind[1] = s_wind.y;
    wind[2] = s_wind.z;
}

uint32_t IModelFadeValue(uint32_t opacity, int64_t now, int64_t readyTime, int* pending) {
    ASSERT(opacity <= MODEL_ALPHA_OPAQUE);
    ASSERT(pending);
    float alpha = (float)opacity / (float)MODEL_ALPHA_OPAQUE;
    // A difference of two 64-bit times: the ramp stays right however long
    // the program has run.
    const int64_t since = now - readyTime;
    // While the ramp runs, *pending keeps the caller's value, so it must be set beforehand. At
    // 20000 units the opacity is halved.
    if (since < MODEL_TIME_FADE_IN)
        alpha *= (float)since / (float)MODEL_TIME_FADE_IN;
    else
        *pending = 0;
    // A clock set back before the ready time shows nothing rather than wrap.
    if (alpha <= 0.0f)
        return 0;
    return (uint32_t)(alpha * (float)MODEL_ALPHA_OPAQUE);
}

void ModelFrameUpdate(float elapsedSeconds) {
    if (s_services.impostorStep)
        s_services.impostorStep(s_modelTime);
    const int32_t delta = IModelTimeFromSeconds(elapsedSeconds);
    s_modelTime += delta;
    // Runs after the clock has moved, so IModelTimeNow gives this step the new time.
    if (s_services.fileStep)
        s_services.fileStep();
    // The remainder past the period is dropped: the sweep keeps a rhythm,
    // not an account.
    s_sweepTime += delta;
    // At most one sweep runs per frame: a 25 s frame sweeps once and restarts from 0.
    if (s_sweepTime >= MODEL_TIME_SWEEP_PERIOD) {
        s_sweepTime = 0;
        if (s_services.cacheSweep)
            s_services.cacheSweep();
    }
    if (s_services.materialStep)
        s_services.materialStep(delta);
}

void ModelSetForceAnimate(int on) {
    // Calls are counted, so each on needs its own off: after two on and one off the count is 1 and
    // still reads as set.
    s_forceAnimate += on ? 1 : -1;
}

void ModelSetFullDetail(int on) {
    s_fullDetail += on ? 1 : -1;
}

void ModelToggleDebug() {
    s_debug = !s_debug;
}

void ModelSetWind(const Coord3f* wind) {
    ASSERT(wind);
    s_wind = *wind;
}
