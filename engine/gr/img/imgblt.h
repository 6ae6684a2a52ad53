// Blits: pixel data converted between the pixel formats, whole mip chains of
// equal dimensions (ImgBlt) or a rectangle of one image into a position of
// another on every level (ImgBltEx), optionally blending the source over the
// destination by the source alpha or keeping the destination's alpha or
// colour (GR_BLT_*, imgkernel.h).
//
// A blit runs the blitter registered for (destination, source, flags); a pair
// without one goes in two passes through an ARGB 8888 buffer: the source's
// decoder, then the destination's encoder for the flags. Every format decodes
// to ARGB 8888, so the reachable destinations are those with an encoder for
// the flags: any format but R 32F (which only copies onto itself) without
// flags; any but R 32F, VU 88 and DXTN when blending; DXT1 with
// GR_BLT_PRESERVE_DEST_ALPHA; DXT1 to DXT5, DXTA and DXTL when blending and
// keeping alpha; DXT1, DXT3 and DXT5 with GR_BLT_PRESERVE_DEST_RGB; DXT5 from
// DXT5 alone when blending and keeping colour.
//
// Images are given as level pointer arrays (level 0, the largest, first) and
// pitch arrays (bytes from one row, or row of 4 x 4 blocks, to the next; null
// for rows without gaps). A level n of dims measures max(1, dims >> n) and
// holds that many rows (rows of blocks) of its pitch. Everything a caller
// gives is checked before a byte is written: a blit that cannot be done
// (unknown format, no kernel for the triple, a level count beyond
// MAX_LEVEL_COUNT - 1, a null level, a pitch narrower than its row, a
// rectangle outside its image, a palette missing for P 8) returns false,
// logs why and leaves the destination as it was.
#pragma once

#include "engine/gr/img/imgkernel.h"

#include "base/rtl/core/coord.h"

#include <cstdint>

// A rectangle of pixels; x1 and y1 are exclusive.
struct ImgRect {
    uint32_t x0;
    uint32_t y0;
    uint32_t x1;
    uint32_t y1;
};

// Converts `levels` whole levels of two images of dimensions dims (level 0).
// Palettes are read for P 8 sides only (256 ARGB 8888 entries); a P 8
// destination is matched through the inverse table of destPalette. passes,
// when given, receives 1 for a direct kernel or 2 for two passes. Levels 0
// converts nothing and succeeds when the triple has kernels.
bool ImgBlt(void* const destBits[], const uint32_t* destPalette, uint32_t destFormat,
            const uint32_t destPitches[], const void* const sourceBits[], const uint32_t* sourcePalette,
            uint32_t sourceFormat, const uint32_t sourcePitches[], const Coord2u& dims, uint32_t levels,
            uint32_t bltFlags, uint32_t* passes);

// Converts the part of sourceRect that fits into the destination at destPos,
// on `levels` levels of both images. Both images have power-of-two
// dimensions; on a block-compressed side the position and the rectangle lie
// on the block grid. A lower level is blitted from the source's own level as
// long as the halved rectangles still meet the same pixels on both sides;
// from there on (and along the edges that halving leaves partly covered) the
// destination's level is rebuilt from the one above by the mip filter
// (imgmip.h), which formats without a mip kernel (R 32F, P 8, VU 88, DXTN)
// cannot do: such a blit fails before it writes.
bool ImgBltEx(void* const destBits[], const uint32_t* destPalette, uint32_t destFormat,
              const Coord2u& destPos, const Coord2u& destDims, const uint32_t destPitches[],
              const void* const sourceBits[], const uint32_t* sourcePalette, uint32_t sourceFormat,
              const ImgRect& sourceRect, const Coord2u& sourceDims, const uint32_t sourcePitches[],
              uint32_t levels, uint32_t bltFlags, uint32_t* passes);

// The kernels of a blit: passOne alone (passTwo null) for a direct kernel,
// else the source's decoder and the destination's encoder for bltFlags.
// samePalette: both sides are P 8 with the same palette, so that indices may
// be copied. False when the triple cannot be served.
bool ImgBltFindPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags, bool samePalette,
                      const CImgBlt** passOne, const CImgBlt** passTwo);

// The natural pitch of each of `levels` levels of a format whose level 0 is
// dimsX wide: rows of blocks for the block formats.
void ImgBltCalcPitches(uint32_t format, uint32_t dimsX, uint32_t levels, uint32_t pitches[]);
