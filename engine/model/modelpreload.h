// The preload cache: models asked for ahead of use, read in the background
// and then held as an instance each, which keeps their geometry and
// skeleton loaded. The cache keeps the recently asked in least-recently-used
// order and lets go of the oldest loaded ones, in the per-frame update, while
// it holds more than MODEL_PRELOAD_LIMIT; an entry whose read is pending is
// never let go there.
#pragma once

#include <cstdint>

constexpr uint32_t MODEL_PRELOAD_LIMIT = 32;

// True when the model is loaded: at once for a name that is no archive
// file-id path, for a file whose geometry is cached or whose archive file has
// no bloated stream. Otherwise the file's read is started (once) and the
// answer is whether its instance exists after this call. An entry that
// cannot read its file is dropped and answers true: the model's creation
// then meets the failure and reports it.
bool ModelPreload(const char16_t fileName[]);

// Once per model frame: finishes the entries whose read is done, then lets
// go of the oldest loaded entries past the limit.
void ModelPreloadUpdate();

// Lets go of every entry, pending or not.
void ModelPreloadFlush();

// Entries held, pending ones included.
uint32_t IModelPreloadCount();
