// The JPEG writer: one XRGB 8888 level as a baseline JFIF file.
//
// Screenshots are its main use; there is no JPEG reader. The encoder is our
// own and depends on nothing outside the runtime library: sequential
// baseline DCT, 8-bit samples, three components (Y, Cb, Cr) without
// subsampling (4:4:4), the example quantisation tables of the JPEG standard
// scaled to quality 95, its example Huffman tables, no restart markers.
// Any standard decoder reads the result.
//
// Why 4:4:4: screenshots carry interface text and thin coloured lines, whose
// colour edges halving the chroma resolution visibly smears; at quality 95
// the files are meant to keep detail, and full-resolution chroma costs about
// a third more bytes, which a screenshot can afford.
//
// The transform is integer fixed-point arithmetic throughout, so a given
// image gives the same bytes on every compiler and machine.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

// The quality the writer uses, on the common 1..100 scale of the example
// tables (50 is the tables as printed in the standard).
constexpr uint32_t IMG_JPEG_QUALITY = 95;

// The writer never grows the output array past this many bytes (it fails
// instead), which keeps every growth of the array well inside what an array
// may hold; a screenshot of a large display takes a few megabytes.
constexpr uint32_t IMG_JPEG_MAX_FILE_BYTES = 0x20000000;

// The largest width and height a JPEG frame header can state.
constexpr uint32_t IMG_JPEG_MAX_SIDE = 0xFFFF;

// Appends the file for level 0 of the image to output. The palette is
// ignored. False (logged, nothing appended) unless the format is XRGB 8888,
// there is exactly one level and both sides are between 1 and
// IMG_JPEG_MAX_SIDE; the caller converts other formats first. False too
// when the array would pass IMG_JPEG_MAX_FILE_BYTES (logged); output may
// then hold the part written so far. Asserts that bits, its level 0 and output exist.
bool ImgJpegEncode(void* const* bits, const uint32_t* palette, uint32_t format, const Coord2u& dims,
                   uint32_t levels, TArray<uint8_t>* output);
