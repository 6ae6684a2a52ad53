// Image flips: every level of an image mirrored in place, left and right
// exchanged (horizontal), top and bottom exchanged (vertical), or both (a
// half turn).
//
// Uncompressed levels exchange pixels in pairs. Block-compressed levels are
// flipped without decoding: blocks move like pixels and the texels inside
// each block are permuted by the same flip (their colour indices and alpha
// fields move, endpoints stay), so such a level comes out exactly mirrored,
// bit for bit. That holds for every level whose flipped sides are multiples
// of the block or shorter than one, which covers every power-of-two image.
// Only a level whose texels would have to change blocks (a flipped side of 6
// or 10 texels) is decoded, mirrored and encoded again.
//
// The whole-level kernels are registered under (kind, horizontal, vertical)
// in the flip registry (imgkernel.h); the kind of a format is its bits per
// pixel (8, 16, 24, 32) or its block layout (IMG_FLIP_KIND_*).
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// Block layouts, the flip kinds of the compressed formats.
enum : uint32_t {
    IMG_FLIP_KIND_DXT1 = 0, // colour half only (DXT1)
    IMG_FLIP_KIND_DXT3 = 1, // explicit alpha, then colour (DXT2, DXT3)
    IMG_FLIP_KIND_DXT5 = 2, // interpolated alpha, then colour (DXT4, DXT5, DXTL)
    IMG_FLIP_KIND_DXTA = 3, // interpolated alpha only (DXTA)
};

// Mirrors levels 0 to levels - 1 of an image (imgcalc.h) in place. With
// neither flag set it does nothing and succeeds, whatever the image. Any
// format but DXTN (fatal: "No valid case for switch variable 'format'").
// The image is checked before anything is touched: null bits, a zero side, a
// level count of 0 or beyond the chain, or memory not laid out as ImgMemAlloc
// lays out this image give false (logged) and leave it as it was; so does a
// level that would need a decoding buffer larger than memory allows.
bool ImgFlip(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels, bool horizontal,
             bool vertical);

// Flips the texels of one block whose used extent is dims (each side 1 to 4)
// inside the block, by layout; texels outside the extent and the endpoints
// keep their values. ImgFlip uses them for levels smaller than a block on a
// flipped axis. Asserts "dims.x" and "dims.y" (non-zero) and sides up to 4.
void ImgFlipDxt3Small(void* block, const Coord2u& dims, bool horizontal, bool vertical);
void ImgFlipDxt5Small(void* block, const Coord2u& dims, bool horizontal, bool vertical);
void ImgFlipDxtaSmall(void* block, const Coord2u& dims, bool horizontal, bool vertical);
