// PCX and DCX image files.
//
// PCX: a 128-byte little-endian header, then each row as one run-length
// coded scan line per plane (8 bits per plane; 1 plane paletted or grey, 3
// planes red, green, blue), then for paletted images a footer of the byte
// IMG_PCX_SIGNATURE2 and 256 red, green, blue entries. A byte of 192 or more
// is a run of (byte & 63) copies of the next byte; any other byte is a pixel.
// Formats: P 8, L 8 and RGB 888.
//
// DCX: the magic IMG_DCX_MAGIC, a table of up to IMG_DCX_MAX_PAGES page
// offsets ended by a 0 entry (none after a full table), then the pages, each
// a complete PCX file. This system keeps a mip chain in it: page n is level n,
// with level n's dimensions, all pages in one format.
//
// The detectors read headers (and a DCX's page headers) only and never
// allocate; they accept exactly what the decoders can decode into memory of
// the format, dimensions and level count they report. Data that carry the
// signature but break a rule are refused with a log line.
//
// All functions are reentrant.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t IMG_PCX_HEADER_BYTES = 128;
constexpr uint8_t IMG_PCX_MANUFACTURER = 10;
constexpr uint8_t IMG_PCX_SIGNATURE2 = 12;
// The signature byte and 256 entries of three bytes.
constexpr uint32_t IMG_PCX_FOOTER_BYTES = 769;
constexpr uint32_t IMG_DCX_MAGIC = 0x3ADE68B1;
constexpr uint32_t IMG_DCX_MAX_PAGES = 1024;

// Whether data are a PCX file; its format, dimensions and level count (1).
bool ImgPcxDetect(const uint8_t* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);

// Decodes a PCX file into level 0 of bits, memory for the format and
// dimensions its detection gave (asserted: detection must agree, levels must
// be 1). Scan lines that the data end before read as zeros. The palette,
// when given for P 8, receives the footer's entries, opaque.
void ImgPcxDecode(const uint8_t* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette);

// Writes level 0 of an RGB 888, L 8 or P 8 image (P 8 with its palette) as a
// PCX file into output. False, output untouched, for another format, a level
// count other than 1, or a width or height the header cannot hold (logged).
bool ImgPcxEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output);

// Whether data are a DCX file; the format and dimensions of its first page
// and its page count as the level count. The page count is bounded by the
// level count of the first page's full chain, the number of levels image
// memory holds for those dimensions.
bool ImgDcxDetect(const uint8_t* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);

// Decodes every page of a DCX file into its level; asserts that detection
// agrees with the arguments. A paletted file's palette is its last page's.
void ImgDcxDecode(const uint8_t* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette);

// Writes levels 0 to levels - 1 as the pages of a DCX file into output
// (replacing its contents). False for 0 levels or more than
// IMG_DCX_MAX_PAGES, and as soon as a page fails to be written (the output
// then holds what was written so far).
bool ImgDcxEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output);
