// Windows bitmap (BMP) files of one image: 8-bit paletted (plain or RLE8
// run-length encoded), 16-, 24- and 32-bit pixels and bit-field formats.
//
// The reader recognises a file by its headers and decodes it into image
// memory of one level (imgmem.h); bottom-up rows only: a top-down bitmap
// (negative height) is refused. The writer writes one level of P 8 (RLE8 on
// request, where that is smaller), XRGB 8888, RGB 565 (both as bit fields),
// RGB 888 or RGB 555.
//
// Files are outside data: sizes are 64-bit and every read is bounded by the
// data; a file whose rows are not all there is refused, and a run-length
// stream that ends early leaves the rest of the image 0xFF.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstddef>
#include <cstdint>

// Recognises BMP data: the format, dimensions and level count (always 1).
bool ImgBmpDetect(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);

// Decodes data that ImgBmpDetect recognised as format and dims into image
// memory of that format (levels 1, asserted). palette, when not null, gets
// 256 ARGB 8888 entries (0xFF000000 past the file's). False (logged) when
// the data are not what the arguments describe.
bool ImgBmpDecode(const void* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette);

// Writes one level as a BMP file into output (its previous content
// replaced); compress asks for RLE8 for P 8. False for another level count
// or a format the writer does not take.
bool ImgBmpEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, bool compress, TArray<uint8_t>* output);

// RLE8-encodes dims.y rows of dims.x bytes, from lastRow (the bottom row of
// the image) upward. Bytes past outEnd are not written; the result counts
// only the bytes written.
uint64_t ImgBmpRle8Encode(uint8_t* outStart, const uint8_t* outEnd, const uint8_t* lastRow,
                          const Coord2u& dims);

// Decodes an RLE8 stream into dims.y rows of dims.x bytes, lastRow being the
// bottom row of the image and the rows above it lower in memory. Input past
// inEnd reads as zeros.
void ImgBmpRle8Decode(uint8_t* lastRow, const uint8_t* inStart, const uint8_t* inEnd, const Coord2u& dims);
