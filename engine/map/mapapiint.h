// What the facade's files share: the step report and the map of the
// calling thread.
#pragma once

#include "engine/map/mapdata.h"

#include <cstdint>

// Reports a step to the tests' observer: true when the step's own call is to
// run (always, without an observer).
bool IMapStep(const char step[], const float values[] = nullptr, uint32_t count = 0);

// The current map; fatal "map" when none is loaded.
MapData* IMapGetRequired();
