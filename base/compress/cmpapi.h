// Byte-buffer compressor.
//
// LZ77 over a 32 KiB window with Huffman-coded blocks, plus a delta method
// that also copies runs out of an older version of the same data. One call
// compresses or decompresses a whole buffer. The stream does not hold the
// uncompressed size: the caller keeps it beside the stream. A stream as long
// as its uncompressed data is that data, stored raw.
#pragma once

#include <cstdint>

// Compresses sourceBytes bytes into outputData, which holds sourceBytes bytes.
// With old data of between half and twice the source's size the stream may
// copy from it (delta method); otherwise the old data is ignored. On return
// *outputBytes <= sourceBytes; equal means the output is the source, copied.
// flags must be 0. Never fails.
void CmpCompress(void* outputData, unsigned* outputBytes, const void* sourceData, unsigned sourceBytes,
                 const void* oldSourceData, unsigned oldSourceBytes, unsigned flags);

// Fills exactly outputBytes bytes from a stream written by CmpCompress, with
// the same old data. False (logged) for corrupt data; the output's contents
// are then undefined.
bool CmpDecompress(void* outputData, unsigned outputBytes, const void* compressedData,
                   unsigned compressedBytes, const void* oldSourceData, unsigned oldSourceBytes);
