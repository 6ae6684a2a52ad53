// Archive contents for the tests of the modules that fill archives: bytes
// to store and what an archive holds under an id.
#pragma once

#include "base/rtl/file.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes that look random and compress badly, the same for the same seed.
std::string TestMakeNoise(uint32_t seed, size_t bytes);

// The content of a stream of an archive file; false when the archive does
// not hold it or it cannot be read.
bool TestReadArchiveStream(HArchive archive, FileId fileId, uint8_t stream, std::string* content);
// The same as a value for comparisons: "<absent>" when the stream cannot be
// read.
std::string TestReadArchiveId(HArchive archive, FileId fileId, uint8_t stream = 0);

// An empty scratch archive under the test folder, opened for reading and
// writing once per process and made the default archive at every call; for
// fuzz targets that store each input as a file before loading it.
HArchive TestOpenScratchDefaultArchive(const char* name);

// A new empty archive under a unique name in the test folder, opened for
// reading and writing and made the default archive, so that files stored by
// one test never show in another; null (the open's error printed) when it
// cannot be opened. The caller closes it.
HArchive TestOpenFreshDefaultArchive(const char* prefix);

// A copy of an archive (the data archive the build makes) under a unique
// name in the test folder, opened for reading and made the default archive:
// the tests that draw the program's art or play its sounds read it without
// holding the build's own file. Null (the error printed) when it cannot be
// copied or opened. The caller closes it. Tests whose loaders write what
// they expand beside the source open it for writing too.
HArchive TestOpenDefaultArchiveCopy(const char* source, const char* prefix,
                                    uint32_t openFlags = FILE_OPEN_READ);
