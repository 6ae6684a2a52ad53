// What the host tools share: writing one file into the game's archive, the
// way the build lays generated data into it.
#pragma once

#include "base/rtl/file.h"

#include <cstdint>

// Writes size bytes as file fileId of the archive at archivePath (UTF-8),
// creating the archive if there is none, and waits until the archive has
// committed them to disk. Failures are reported on stderr under the tool's
// name; false then.
bool ToolArchiveWriteFile(const char tool[], const char archivePath[], FileId fileId, const void* data,
                          uint32_t size);

// One stream of a file for ToolArchiveWriteStreams.
struct ToolArchiveStream {
    uint8_t stream;
    const void* data;
    uint32_t size;
};
// Writes count streams of file fileId at once, each read back afterwards:
// false (reported) unless every stream holds its bytes.
bool ToolArchiveWriteStreams(const char tool[], const char archivePath[], FileId fileId,
                             const ToolArchiveStream streams[], uint32_t count);
