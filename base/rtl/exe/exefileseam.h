// The file manager's seams: what the tests and fuzz targets of every module
// that reads or writes files use to fail the replacement of a file, to bound
// the memory of a decoder, and to wait until every transfer is done. The
// program never calls these.
#pragma once

#include <cstdint>

// Replaces the call that renames a finished temporary file over an ordinary
// file (null restores OsReplaceFile).
using ExeFileReplaceProc = bool (*)(const char16_t from[], const char16_t to[]);
void IExeFileSetReplaceProc(ExeFileReplaceProc proc);

// The largest content a stored stream may expand to (EXE_FILE_MAX_CONTENT
// unless set; 0 restores it): a fuzzer bounds its memory with it.
void IExeFileSetContentLimit(uint32_t bytes);

// Bytes of reads and writes issued and not completed.
uint64_t IExeFileGetBytesInFlight();
// Objects in the open-files table.
unsigned IExeFileGetOpenCount();
