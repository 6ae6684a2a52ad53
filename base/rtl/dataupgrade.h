// Versioned data: brings a block written by an older version of its format up
// to a newer one, one version step at a time.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

// Turns version-v data into version v + 1, written into target (which the
// caller hands over empty); true on success.
using DataUpgradeProc = bool (*)(unsigned bytes, const void* data, void* context, TArray<uint8_t>* target);

// Applies converters[fromVersion], converters[fromVersion + 1], ... until
// toVersion is reached or a converter is missing (null) or fails. The table
// must hold at least toVersion entries. outArray receives the data of the
// last successful step, or a copy of the input when none ran; data must not
// point into outArray. The result is the version reached.
unsigned DataUpgrade(unsigned bytes, const void* data, unsigned fromVersion, unsigned toVersion,
                     const DataUpgradeProc converters[], void* context, TArray<uint8_t>* outArray);
