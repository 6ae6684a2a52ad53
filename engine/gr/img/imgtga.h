// Truevision TGA files: colour-mapped, true-colour and greyscale images,
// uncompressed or run-length encoded, with the optional version 2 footer.
//
// The reader recognises a file by its header alone (TGA has no magic, so it
// is the last reader the image gateway tries) and decodes it into image
// memory of one level (imgmem.h). The writer writes one level of ARGB 8888,
// ARGB 1555, RGB 888, RGB 555, L 8, A 8 or P 8, run-length encoded when that
// is smaller, always with the footer.
//
// Files are outside data: every size is computed in 64 bits and every byte
// read is checked against the data, so a file that lies about its contents
// is refused (logged) or reads as zeros, never past its end.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstddef>
#include <cstdint>

// Recognises TGA data by its header: the format, dimensions and level count
// (always 1) of the image. Reads the header (and footer) only.
bool ImgTgaDetect(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);

// Decodes data that ImgTgaDetect recognised as format and dims into image
// memory of that format (levels 1, asserted). palette, when not null, gets
// 256 ARGB 8888 entries: the file's colour map, 0xFF000000 elsewhere. False
// (logged) when the data are not what the arguments describe.
bool ImgTgaDecode(const void* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette);

// Writes one level as a TGA file into output (its previous content replaced).
// False for another level count or a format the writer does not take.
bool ImgTgaEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output);

// Run-length encodes dims.y rows of dims.x pixels of pixelBytes bytes, from
// lastRow (the bottom row of the image) upward, with packets that run on
// across rows. Bytes past outEnd are not written; the result counts only the
// bytes written.
uint64_t ImgTgaRleEncode(uint8_t* outStart, const uint8_t* outEnd, const uint8_t* lastRow,
                         uint32_t pixelBytes, const Coord2u& dims);
