// The preload cache: models asked for ahead of use, read in the background
// and then held as an instance each, which keeps their geometry and skeleton
// loaded until they are shown. The cache keeps the recently asked in
// least-recently-used order and, in the per-frame update, lets go of the
// oldest loaded ones while it holds more than MODEL_PRELOAD_LIMIT; an entry
// whose read is pending is never let go there. Preloading never waits.
#pragma once

#include <cstdint>

constexpr uint32_t MODEL_PRELOAD_LIMIT = 32;

// True when the model is loaded: at once for a name that is no archive
// file-id path, for a file whose geometry is cached, or whose bloated stream
// cannot be opened (the model's creation then reports why). Otherwise the
// file's read is started (once) and the answer is whether its instance
// exists after this call.
bool ModelPreload(const char16_t fileName[]);

// Once per model frame (ModelFrameUpdate runs it): finishes the entries
// whose read is done, then lets go of the oldest loaded entries past the
// limit.
void ModelPreloadUpdate();

// Lets go of every entry, pending or not (ModelFlushCache runs it).
void ModelPreloadFlush();
