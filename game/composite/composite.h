// Composite models: the player models assembled from the item parts they
// wear.
//
// Until they are built the program links a stand-in that assembles nothing;
// the tests of the modules that call it read the calls back
// (compositeseam.h).
#pragma once

#include <cstdint>

// Every composite model showing the item reads its data again and rebuilds
// the affected parts.
void CompositeInvalidateFile(uint32_t itemId);
