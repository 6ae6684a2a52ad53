// DirectDraw Surface (DDS) files: 2D images with mip levels in any pixel
// format that is not paletted (the DXT formats by their fourcc, the private
// "DXTA", "DXTL" and "DXTN" included), and cube maps of six faces.
//
// Pixel data are stored as in image memory (imgmem.h), level after level,
// so decoding and writing copy whole levels. A file that holds fewer levels
// than it declares reads with the levels it holds; a cube map must hold all
// six faces.
//
// Files are outside data: sizes are 64-bit and every copy is bounded by the
// data.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstddef>
#include <cstdint>

// The image kinds a file declares.
enum : uint32_t {
    IMG_DDS_PLAIN = 0,
    IMG_DDS_VOLUME = 1, // read as a 2D image of its first slice's size and levels
    IMG_DDS_CUBE = 2,
};

// Recognises DDS data: format, dimensions (of a face, for a cube map), the
// levels the data hold (at most the full chain) and the image kind. Any out
// may be null. Reads the header only.
bool ImgDdsDetect(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels,
                  uint32_t* kind);

// Copies the first `levels` levels (at most what ImgDdsDetect found) into
// image memory of that format; palette must be null (asserted). Of a cube
// map, the first face. False (logged) when the data are not what the
// arguments describe.
bool ImgDdsDecode(const void* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette);

// Copies `levels` levels of each of the six faces of a cube map into the
// faces' level pointer arrays (cube memory, imgmem.h). False (logged) when
// the data are not such a cube map.
bool ImgDdsDecodeCube(const void* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                      void** const faces[]);

// Writes `levels` levels as a DDS file into output (its previous content
// replaced). False for a paletted format.
bool ImgDdsEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output);
