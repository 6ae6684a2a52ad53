// What the map world's tests replace: the steps of the per-frame update and
// render, the load and the preferences that reach other components. Each
// step is reported by its name (the call it makes, or will make once its
// component exists) with the values it passes, in the order the frame runs
// them; steps whose component is not built yet are reported and do nothing.
// The program never calls these.
#pragma once

#include <cstdint>

// Receives every step; returning false keeps the step's own call from
// running (the test stands in for it). values may be null (count 0).
using IMapStepProc = bool (*)(void* param, const char step[], const float values[], uint32_t count);
// Null: steps run unobserved.
void IMapSetStepProc(IMapStepProc proc, void* param);

// Puts the process-wide preferences back to their start values.
void IMapResetPrefsForTest();
