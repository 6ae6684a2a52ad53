// Performance counters and graphs of the graphics layer.
//
// Counters are cumulative 32-bit sums since start-up (they wrap); a frame
// snapshot is taken at every device end of frame, so a counter reads per
// frame, per second or in total. Graphs are named, coloured series whose
// latest samples the driver's performance overlay draws as strip charts.
#pragma once

#include "engine/gr/grddi.h"

#include "base/rtl/core/handle.h"

#include <cstdint>

enum : uint32_t {
    GR_PERIOD_AVERAGE = 0, // per frame over the last second, rounded
    GR_PERIOD_CURRENT = 1, // the frame in progress
    GR_PERIOD_LAST_FRAME = 2,
    GR_PERIOD_SECOND = 3, // the last second (frames: the frame rate)
    GR_PERIOD_TOTAL = 4,
    GR_PERIODS = 5,
};

// Driver callback slot 20: adds to one of the counters the driver keeps
// (draw calls, materials, passes, vertex transforms, video memory).
void GrPerfAddCounter(uint32_t counter, uint32_t amount);
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);
// Reported by texture and image code when a conversion has no direct
// blitter; kept as a seam, it records nothing.
void GrPerfLogMissingBlitter(const char sourceFile[], int line, const char caller[], uint32_t destFormat,
                             uint32_t sourceFormat, uint32_t flags);

HANDLE_DECLARE(HGrPerfGraph);

// A graph of seriesCount series (names and ARGB colours), the chart's value
// range {min, max} and up to 32 named switches for the overlay. Everything
// is copied.
HGrPerfGraph GrPerfGraphCreate(const char16_t title[], uint32_t seriesCount,
                               const char16_t* const seriesNames[], const uint32_t seriesColors[],
                               const float range[2], uint32_t toggleCount,
                               const char16_t* const toggleNames[]);
// One float per series; the driver reads the latest values at the default
// device's next submission.
void GrPerfGraphAddSample(HGrPerfGraph graph, const float samples[]);

// Driver callbacks, slots 21 and 22.
void DdiPerfGraphGet(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                     const char16_t* const** seriesNames, const uint32_t** seriesColors, const float** range,
                     uint32_t* toggleCount, const char16_t* const** toggleNames, uint32_t* toggleState);
void DdiPerfGraphSetToggle(uint32_t graphId, uint32_t toggleState);
