// The preload cache as the model system's tests look into it.
#pragma once

#include "base/rtl/file.h"

#include <cstdint>

// Entries held, pending ones included.
uint32_t IModelPreloadCount();
// Whether an entry is held for the file id.
bool IModelPreloadHas(FileId fileId);
