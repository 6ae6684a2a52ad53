// PSD files: the merged image of a Photoshop file with 8 bits per channel.
//
// Big-endian throughout: a 26-byte header (signature "8BPS", version 1,
// channels, height, width, depth, colour mode), the colour mode data (the
// palette of an indexed file as 256 red, 256 green and 256 blue bytes), the
// image resources and the layer and mask section, each behind its length and
// skipped, then the compression and the merged image as one plane per
// channel, raw or PackBits-coded row by row behind a table of every row's
// byte count.
//
// Formats: greyscale L 8, indexed P 8, RGB 888, and ARGB 8888 for RGB with
// four or more channels (the fourth is alpha, later ones are skipped).
//
// The detector reads the header, the section lengths, the row count table
// and the codes of every run-length row, and never allocates; it accepts
// only files whose sections and image data lie inside the data, so the
// decoder never reads past them, and whose coded rows each end exactly at
// their byte count having coded the whole row (a row that does not would
// decode to wrong pixels). A coded row is expanded inside its own byte count
// and never past the row.
//
// All functions are reentrant.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstddef>
#include <cstdint>

enum : uint16_t {
    PSD_COMP_RAW = 0,
    PSD_COMP_RLE = 1,
};

constexpr uint32_t IMG_PSD_HEADER_BYTES = 26;

// Whether data are a PSD file this reader decodes; its format, dimensions
// and level count (1).
bool ImgPsdDetect(const uint8_t* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);

// Decodes the merged image into level 0 of bits, memory for what detection
// reported (asserted, as is a level count of 1, and that every coded row
// ends at its count, which detection checked). The palette, when given for
// P 8, receives the file's, opaque.
void ImgPsdDecode(const uint8_t* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette);

// Writes level 0 of an ARGB 8888, RGB 888, L 8 or P 8 image (P 8 with its
// palette) as an uncompressed PSD file into output. False, output untouched,
// for another format, a level count other than 1 or an image too large to
// write (logged).
bool ImgPsdEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output);
