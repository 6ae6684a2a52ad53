// What the tabard module's tests read of its cache.
#pragma once

#include "engine/gr/grmaterial.h"

#include <cstdint>

uint32_t IUiTabardEntryCount();
// The holds on a tabard id; 0 for an id that names no entry.
uint32_t IUiTabardRefCount(uint32_t tabardId);
// The entry's own material (no new handle), null until its first draw.
HGrMaterial IUiTabardPeekMaterial(uint32_t tabardId);
