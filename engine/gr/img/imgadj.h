// Colour adjustment: one affine colour transform applied to every level of
// an image in place.
//
// The transform is a 3 x 4 matrix: row 0 yields blue, row 1 green, row 2
// red; in each row the first three entries weigh the input blue, green and
// red and the fourth is an offset in 8-bit channel units:
//
//     new channel of row r = m[r][0] B + m[r][1] G + m[r][2] R + m[r][3]
//
// Callers start from ImgAdjustIdentity and compose steps in the order they
// are to apply (each builder adds its step after what the matrix already
// does), then call ImgAdjust. The kernels work in 16.16 fixed point, truncate
// and clamp each channel to 0..255. Alpha never changes, except where a
// format stores alpha and luminance in one value (AL 8). Luminance formats
// use their luminance as blue, green and red and store the luminance of the
// results. DXT1 to DXT5 blocks have only their two endpoint colours
// transformed (texels keep their indices); DXTL blocks are decoded and
// encoded again.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

struct ImgAdjustMatrix {
    float m[3][4];
};

void ImgAdjustIdentity(ImgAdjustMatrix* matrix);

// new = contrast x (old - 128) + 128 + 256 x brightness, per channel.
void ImgAdjustBrightnessContrastRgb(float blueBrightness, float greenBrightness, float redBrightness,
                                    float contrast, ImgAdjustMatrix* matrix);
void ImgAdjustBrightnessContrast(float brightness, float contrast, ImgAdjustMatrix* matrix);
void ImgAdjustScaleRgb(float blueScale, float greenScale, float redScale, ImgAdjustMatrix* matrix);

// Turns the chroma around the unweighted grey axis by hue (radians), scales
// it by saturation and the grey component by value.
void ImgAdjustHsv(float hue, float saturation, float value, ImgAdjustMatrix* matrix);

// matrix := adjustment applied after matrix.
void ImgAdjustConcat(const ImgAdjustMatrix& adjustment, ImgAdjustMatrix* matrix);

// Applies the matrix to levels 0 to levels - 1. Fatal: a format without
// colour or luminance ("ImgFmtClassify(format) & (IMG_FMT_COLOR |
// IMG_FMT_LUMINANCE)"), a paletted one, zero levels ("levels"), a null matrix
// ("matrix"), a format without a kernel ("adj": R 32F, DXTN). False (logged,
// nothing changed): image memory that is not laid out for this format, size
// and level count, or a matrix entry that 16.16 fixed point cannot hold
// (not finite, or 32768 or more in magnitude).
bool ImgAdjust(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels,
               const ImgAdjustMatrix* matrix);
