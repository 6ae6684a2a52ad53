// Section readers that the model chunk parses share. Each reads through the
// caller's cursor, which a section that does not fit marks failed, and copies
// what it reads into one new block that the parse then owns (freed with
// MemFree).
#pragma once

#include "base/rtl/bytes.h"

#include <cstdint>

// Copies the next bytes into a new block. Nothing to copy gives a null
// block; bytes that are not there fail the cursor and give null.
bool IMdlReadBlock(CByteReader* reader, uint64_t bytes, void** block);

// Walks over the variable part of one record whose head has already been
// read (head points at it), leaving the cursor after the record. A record
// that cannot be (a count that no room holds, a value out of range) fails.
using MdlRecordSizeProc = bool (*)(void* param, const uint8_t* head, CByteReader* reader);

// Reads count records of a fixed head and a variable part that sizeProc walks
// over, and copies them into one block: count pointers, one to each record,
// then the records' bytes. A count of 0 is no array of records and fails, as
// does a record that does not fit.
bool IMdlReadRecordArray(CByteReader* reader, uint32_t count, uint32_t headBytes, MdlRecordSizeProc sizeProc,
                         void* param, uint8_t*** records);

// The string list of a chunk's bytes (see MdlReadStringChunk).
void IMdlParseStringList(const void* data, uint32_t bytes, uint32_t* count, char16_t*** strings);
