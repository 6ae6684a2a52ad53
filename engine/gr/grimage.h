// The image file gateway: the graphics layer's one entry point for image
// files and whole-image operations.
//
// Data are recognised by content (the first reader whose detector accepts
// them wins, ATEX first) and decoded into image memory (imgmem.h); images are
// written as the file format that a file name's extension selects. Files go
// through the file layer, so a path may also be a file-id path of the
// default archive. Beside the codecs stand the whole-image operations that
// textures and tools share: conversion between pixel formats, scaling and
// mip generation.
//
// Images travel as in the image library (imgcalc.h): level pointer array,
// palette (P 8 only), format, dimensions of level 0, level count. A format
// of GR_FORMATS means none. Memory that the gateway hands out is freed with
// GrImageFree. Every out argument may be null; failures clear them (format
// GR_FORMATS, zero dimensions and levels, null pointers) and are logged.
// Nothing here keeps state: any thread may call on images it owns.
#pragma once

#include "engine/gr/img/imgblt.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

// Image memory with levels levels (0: the full chain); a paletted format
// gets a palette through palette when it is given. Null when too large.
void** GrImageAlloc(uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t** palette);
// Frees memory of GrImageAlloc, GrImageDecode or GrImageLoadFile; null is allowed.
void GrImageFree(void** bits);
// The number of levels down to 1 x 1.
uint32_t GrImageGetLevelCount(const Coord2u& dims);

// Detects and decodes image file data. With bits: the image, allocated for
// the full chain, with levels (the levels the file provides) filled. A
// paletted image whose palette is not asked for comes out depalettised, as
// ARGB 8888 when a palette entry is not opaque, else RGB 888; asking for
// the format alone decodes such a file all the same to learn which. Asking
// for the palette without the bits is fatal. True exactly when the data were
// recognised and, when asked for, bits were made.
bool GrImageDecode(uint64_t bytes, const void* data, void*** bits, uint32_t** palette, uint32_t* format,
                   Coord2u* dims, uint32_t* levels);
// GrImageDecode of the whole content of a file or file-id path; a file that
// does not open decodes as no data.
bool GrImageLoadFile(const char16_t path[], void*** bits, uint32_t** palette, uint32_t* format, Coord2u* dims,
                     uint32_t* levels);

// Detects and decodes a cube map (DDS only): bits receives the six face
// pointers of cube memory (imgmem.h) holding the full chain of every face,
// of which levels (the levels the file provides) are filled; dims are a
// face's. Free the memory with GrImageFree((void**)bits).
bool GrImageDecodeCube(uint64_t bytes, const void* data, void**** bits, uint32_t* format, Coord2u* dims,
                       uint32_t* levels);

// Writes an image as the format of the extension of name (the part after its
// last "."; a name without one is the extension itself), case-insensitive:
// "atex", "attx", "bmp", "dcx", "dds", "jpg", "pcx", "psd", "raw", "rle",
// "tga". Writes the full chain cut to levelLimit (0: no limit). output is
// emptied first. False for an unknown extension or the writer's refusal.
// A paletted format without a palette is fatal.
bool GrImageEncode(TArray<uint8_t>* output, const char16_t name[], void* const bits[],
                   const uint32_t* palette, uint32_t format, const Coord2u& dims, uint32_t levelLimit);
// GrImageEncode into a file of the file layer; true when the file was
// encoded and opened for writing.
bool GrImageSaveFile(const char16_t path[], void* const bits[], const uint32_t* palette, uint32_t format,
                     const Coord2u& dims, uint32_t levelLimit);

// Converts levelLimit levels (0: the full chain) of two images of the same
// dimensions between formats (imgblt.h); both palettes are needed for
// paletted formats. False (logged) when the blitters refuse.
bool GrImageBlt(void* const destBits[], const uint32_t* destPalette, uint32_t destFormat,
                const void* const sourceBits[], const uint32_t* sourcePalette, uint32_t sourceFormat,
                const Coord2u& dims, uint32_t levelLimit, uint32_t bltFlags);
// Converts a rectangle of one image into a position of another on every
// level both have, cut to levelLimit. The destination format's block size
// must divide the position, the rectangle's edges and both dimensions, which
// must be powers of two (asserted).
bool GrImageBltEx(void* const destBits[], const uint32_t* destPalette, uint32_t destFormat,
                  const Coord2u& destPos, const Coord2u& destDims, const void* const sourceBits[],
                  const uint32_t* sourcePalette, uint32_t sourceFormat, const ImgRect& sourceRect,
                  const Coord2u& sourceDims, uint32_t levelLimit, uint32_t bltFlags);
// Fills levels levelsProvided .. levelsRequested - 1 (0 or too many: the full
// chain) in place, each scaled from the one above with the cubic filter of
// the given sharpness (imgscale.h), through ARGB 8888 for other formats.
bool GrImageBuildMips(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                      uint32_t levelsProvided, uint32_t levelsRequested, float sharpness);
// Scales one level into another of any size and format, through ARGB 8888.
bool GrImageScale(void* destPixels, const uint32_t* destPalette, uint32_t destFormat, const Coord2u& destDims,
                  const void* sourcePixels, const uint32_t* sourcePalette, uint32_t sourceFormat,
                  const Coord2u& sourceDims, float sharpness);

// The expansion of an archive texture to a full mip chain, kept by its caller
// between steps.
struct GrImageExpandState;

// Expands ATEX data of one level (any number in DXTN) to the full mip chain
// and writes it as ATEX into output. Without state, all at once. With state
// (*state null at the start), each call does one step (the decode, the
// conversion to ARGB 8888, one new level, one level converted back, the
// encoding) and returns true until the last, which returns the result and
// leaves *state null. Data that do not begin with "ATEX" fail at once.
bool GrImageAtexExpand(uint64_t bytes, const void* data, TArray<uint8_t>* output, GrImageExpandState** state);
bool ImgAtexExpand(uint64_t bytes, const void* data, TArray<uint8_t>* output, GrImageExpandState** state);
