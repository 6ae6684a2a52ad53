// The image file gateway's codec table: every image file format's detector,
// decoder and writer behind one signature each, in the order the gateway
// tries them. The table lives in grimagecodecs.cpp alone.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

// Reads headers only: whether the data are of the format, with the pixel
// format, dimensions and the number of levels they hold.
using GrImageDetectProc = bool (*)(const void* data, uint64_t bytes, uint32_t* format, Coord2u* dims,
                                   uint32_t* levels);
// Fills memory allocated for the detected format and dimensions (at least
// `levels` levels, with a palette for a paletted format).
using GrImageDecodeProc = bool (*)(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims,
                                   uint32_t levels, void* const bits[], uint32_t* palette);
// Fills output (emptied by the gateway) with the file.
using GrImageWriteProc = bool (*)(void* const bits[], const uint32_t* palette, uint32_t format,
                                  const Coord2u& dims, uint32_t levels, TArray<uint8_t>* output);

// Cube maps: the six faces' level pointer arrays, in file order.
using GrImageDecodeCubeProc = bool (*)(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims,
                                       uint32_t levels, void** const faces[]);

struct GrImageReader {
    const char16_t* name;
    GrImageDetectProc detect; // null: the format's reader is not part of this build
    GrImageDecodeProc decode;
};

struct GrImageWriter {
    const char16_t* extension; // lower case
    GrImageWriteProc write;    // null: the format's writer is not part of this build
};

// The reader of cube maps: a detector that recognises cube maps alone.
struct GrImageCubeReader {
    const char16_t* name;
    GrImageDetectProc detect; // null: the reader is not part of this build
    GrImageDecodeCubeProc decode;
};

// The readers in detection order, and the writers by extension.
const GrImageReader* IGrImageGetReaders(uint32_t* count);
const GrImageCubeReader* IGrImageGetCubeReader();
const GrImageWriter* IGrImageGetWriters(uint32_t* count);

// The writer of raw pixel dumps: one level of a format without palette, its
// pixels exactly, no header.
bool IGrImageWriteRaw(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                      uint32_t levels, TArray<uint8_t>* output);
