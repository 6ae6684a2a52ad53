// Blitter kernels of the formats that are not block-compressed: copies of
// every format onto itself (block rows included), each such format to and
// from ARGB 8888, four direct conversions and the same-format blends.
//
// The unpack and pack rules here are the library's definition of what every
// pixel format means in ARGB 8888: a pair of formats without a kernel of its
// own is converted in two passes through it. Kernels check nothing (the blit
// entry asserts their preconditions), keep no state and write only inside
// the destination rectangle.

#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgpixint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/memprim.h"

#include <bit>

namespace {

// ---------------------------------------------------------------------------
// Copies.

// Moves rows of rowBytes bytes; one move when neither side has a gap
// between its rows.
void BltCopyRows(uint8_t* dest, uint32_t destPitch, const uint8_t* source, uint32_t sourcePitch,
                 size_t rowBytes, size_t rows) {
    if (!rowBytes || !rows)
        return;
    if (destPitch == rowBytes && sourcePitch == rowBytes) {
        MemCopy(dest, source, rowBytes * rows);
        return;
    }
    for (size_t row = 0; row < rows; ++row)
        MemCopy(dest + row * destPitch, source + row * sourcePitch, rowBytes);
}

class CBltCopyPixels : public CImgBlt {
public:
    CBltCopyPixels(uint32_t format, uint32_t mode, uint32_t bytes)
        : CImgBlt(format, format, mode), m_bytes(bytes) {}

    void Blt(void* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch, const void* sourceBits,
             const uint32_t*, uint32_t sourcePitch, const Coord2u& dims) const override {
        BltCopyRows((uint8_t*)destBits, destPitch, (const uint8_t*)sourceBits, sourcePitch,
                    (size_t)dims.x * m_bytes, dims.y);
    }

private:
    const uint32_t m_bytes;
};

// A row of 4 x 4 blocks; a rectangle that ends inside a block covers it.
class CBltCopyBlocks : public CImgBlt {
public:
    CBltCopyBlocks(uint32_t format, uint32_t mode, uint32_t blockBytes)
        : CImgBlt(format, format, mode), m_blockBytes(blockBytes) {}

    void Blt(void* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch, const void* sourceBits,
             const uint32_t*, uint32_t sourcePitch, const Coord2u& dims) const override {
        const size_t blocksX = ((size_t)dims.x + 3) / 4;
        const size_t blocksY = ((size_t)dims.y + 3) / 4;
        BltCopyRows((uint8_t*)destBits, destPitch, (const uint8_t*)sourceBits, sourcePitch,
                    blocksX * m_blockBytes, blocksY);
    }

private:
    const uint32_t m_blockBytes;
};

// ---------------------------------------------------------------------------
// Pixel by pixel.

struct BltPalettes {
    const uint32_t* destPalette;
    const uint8_t* destMatcher;
    const uint32_t* sourcePalette;
};

// One destination pixel from one source pixel (and, for the blends, the
// destination pixel it replaces).
using BltPixelFunc = uint32_t (*)(uint32_t source, uint32_t dest, const BltPalettes& palettes);

// The loop shared by every pixel kernel. The pixel sizes and the conversion
// are template arguments so that each kernel compiles to a loop of its own
// with the conversion inlined.
template <uint32_t DestBytes, uint32_t SourceBytes, bool ReadsDest, BltPixelFunc Convert>
class TBltPixels : public CImgBlt {
public:
    TBltPixels(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode)
        : CImgBlt(destFormat, sourceFormat, mode) {}

    void Blt(void* destBits, const uint32_t* destPalette, const uint8_t* destMatcher, uint32_t destPitch,
             const void* sourceBits, const uint32_t* sourcePalette, uint32_t sourcePitch,
             const Coord2u& dims) const override {
        const BltPalettes palettes = {destPalette, destMatcher, sourcePalette};
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint8_t* dest = (uint8_t*)destBits + (size_t)y * destPitch;
            const uint8_t* source = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
            for (uint32_t x = 0; x < dims.x; ++x) {
                const uint32_t old = ReadsDest ? IImgPixelLoad(dest, DestBytes) : 0;
                IImgPixelStore(dest, DestBytes, Convert(IImgPixelLoad(source, SourceBytes), old, palettes));
                dest += DestBytes;
                source += SourceBytes;
            }
        }
    }
};

// ---------------------------------------------------------------------------
// Into ARGB 8888.

uint32_t BltArgb(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
    return alpha << 24 | red << 16 | green << 8 | blue;
}

uint32_t BltGrey(uint32_t alpha, uint32_t luminance) {
    return alpha << 24 | luminance * 0x010101;
}

uint32_t BltFromXrgb8888(uint32_t source, uint32_t, const BltPalettes&) {
    return source | 0xFF000000;
}

uint32_t BltFromArgb4444(uint32_t source, uint32_t, const BltPalettes&) {
    return BltArgb(IImgUp4(source >> 12), IImgUp4((source >> 8) & 0xF), IImgUp4((source >> 4) & 0xF),
                   IImgUp4(source & 0xF));
}

uint32_t BltFromArgb1555(uint32_t source, uint32_t, const BltPalettes&) {
    return BltArgb(source & 0x8000 ? 0xFF : 0, IImgUp5((source >> 10) & 0x1F), IImgUp5((source >> 5) & 0x1F),
                   IImgUp5(source & 0x1F));
}

uint32_t BltFromRgb888(uint32_t source, uint32_t, const BltPalettes&) {
    return source | 0xFF000000;
}

uint32_t BltFromRgb565(uint32_t source, uint32_t, const BltPalettes&) {
    return IImgUnpackRgb565(source);
}

// Bit 15 is not read.
uint32_t BltFromRgb555(uint32_t source, uint32_t, const BltPalettes&) {
    return BltArgb(0xFF, IImgUp5((source >> 10) & 0x1F), IImgUp5((source >> 5) & 0x1F),
                   IImgUp5(source & 0x1F));
}

uint32_t BltFromAl88(uint32_t source, uint32_t, const BltPalettes&) {
    return BltGrey(source >> 8, source & 0xFF);
}

uint32_t BltFromAl44(uint32_t source, uint32_t, const BltPalettes&) {
    return BltGrey(IImgUp4(source >> 4), IImgUp4(source & 0xF));
}

// The one byte is alpha and luminance at once.
uint32_t BltFromAl8(uint32_t source, uint32_t, const BltPalettes&) {
    return BltGrey(source, source);
}

uint32_t BltFromL8(uint32_t source, uint32_t, const BltPalettes&) {
    return BltGrey(0xFF, source);
}

uint32_t BltFromA8(uint32_t source, uint32_t, const BltPalettes&) {
    return source << 24 | 0xFFFFFF;
}

// Two signed components around 0 become unsigned bytes around 128.
uint32_t BltFromVu88(uint32_t source, uint32_t, const BltPalettes&) {
    return BltArgb(0xFF, (source & 0xFF) ^ 0x80, (source >> 8) ^ 0x80, 0xFF);
}

// A float of 0 to 1 scaled to a byte. Values outside that range come from
// data the program did not make; they saturate (NaN counts as 0) instead of
// reaching the floor operation, which takes neither negative nor huge values.
uint32_t BltFromR32f(uint32_t source, uint32_t, const BltPalettes&) {
    const float value = std::bit_cast<float>(source);
    uint32_t level = 0;
    if (value >= 1.0f)
        level = 0xFF;
    else if (value > 0.0f)
        level = MathFloorUnsigned(value * 255.0f) & 0xFF;
    return BltGrey(0xFF, level);
}

// Looks every index up in a local copy of the palette.
class CBltFromP8 : public CImgBlt {
public:
    CBltFromP8() : CImgBlt(GR_FORMAT_ARGB8888, GR_FORMAT_P8, 0) {}

    void Blt(void* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch, const void* sourceBits,
             const uint32_t* sourcePalette, uint32_t sourcePitch, const Coord2u& dims) const override {
        uint32_t palette[256];
        MemCopy(palette, sourcePalette, sizeof(palette));
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint8_t* dest = (uint8_t*)destBits + (size_t)y * destPitch;
            const uint8_t* source = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
            for (uint32_t x = 0; x < dims.x; ++x)
                ByteStoreLe32(dest + (size_t)x * 4, palette[source[x]]);
        }
    }
};

// ---------------------------------------------------------------------------
// Out of ARGB 8888.

uint32_t BltAlpha(uint32_t color) {
    return color >> 24;
}
uint32_t BltRed(uint32_t color) {
    return (color >> 16) & 0xFF;
}
uint32_t BltGreen(uint32_t color) {
    return (color >> 8) & 0xFF;
}
uint32_t BltBlue(uint32_t color) {
    return color & 0xFF;
}

uint32_t BltToArgb4444(uint32_t source) {
    return IImgDown4(BltAlpha(source)) << 12 | IImgDown4(BltRed(source)) << 8 |
           IImgDown4(BltGreen(source)) << 4 | IImgDown4(BltBlue(source));
}

uint32_t BltToRgb555(uint32_t source) {
    return IImgDown5(BltRed(source)) << 10 | IImgDown5(BltGreen(source)) << 5 | IImgDown5(BltBlue(source));
}

uint32_t BltToAl44(uint32_t source) {
    return IImgDown4(BltAlpha(source)) << 4 | IImgDown4(IImgLuminance(source));
}

// An opaque colour takes the palette entry of its RGB 565 key, any other the
// palette's transparent entry.
uint32_t BltToP8(uint32_t source, const uint8_t* matcher) {
    return BltAlpha(source) >= 0x80 ? matcher[IImgPackRgb565(source)] : matcher[IMG_PAL_INVERSE_TRANSPARENT];
}

uint32_t BltToXrgb8888(uint32_t source, uint32_t, const BltPalettes&) {
    return source;
}

uint32_t BltToArgb4444(uint32_t source, uint32_t, const BltPalettes&) {
    return BltToArgb4444(source);
}

uint32_t BltToArgb1555(uint32_t source, uint32_t, const BltPalettes&) {
    return (source >> 31) << 15 | BltToRgb555(source);
}

uint32_t BltToRgb888(uint32_t source, uint32_t, const BltPalettes&) {
    return source & 0xFFFFFF;
}

uint32_t BltToRgb565(uint32_t source, uint32_t, const BltPalettes&) {
    return IImgPackRgb565(source);
}

uint32_t BltToRgb555(uint32_t source, uint32_t, const BltPalettes&) {
    return BltToRgb555(source);
}

uint32_t BltToAl88(uint32_t source, uint32_t, const BltPalettes&) {
    return BltAlpha(source) << 8 | IImgLuminance(source);
}

uint32_t BltToAl44(uint32_t source, uint32_t, const BltPalettes&) {
    return BltToAl44(source);
}

uint32_t BltToLuminance(uint32_t source, uint32_t, const BltPalettes&) {
    return IImgLuminance(source);
}

uint32_t BltToA8(uint32_t source, uint32_t, const BltPalettes&) {
    return BltAlpha(source);
}

uint32_t BltToP8(uint32_t source, uint32_t, const BltPalettes& palettes) {
    return BltToP8(source, palettes.destMatcher);
}

// The unsigned bytes around 128 back to signed components around 0.
uint32_t BltToVu88(uint32_t source, uint32_t, const BltPalettes&) {
    return (BltGreen(source) ^ 0x80) << 8 | (BltRed(source) ^ 0x80);
}

// ---------------------------------------------------------------------------
// Direct conversions.

uint32_t BltRgb888FromP8(uint32_t source, uint32_t, const BltPalettes& palettes) {
    return palettes.sourcePalette[source] & 0xFFFFFF;
}

// White with the alpha.
uint32_t BltArgb4444FromA8(uint32_t source, uint32_t, const BltPalettes&) {
    return IImgDown4(source) << 12 | 0x0FFF;
}

uint32_t BltRgb565FromL8(uint32_t source, uint32_t, const BltPalettes&) {
    return IImgPackRgb565(source * 0x010101);
}

// ---------------------------------------------------------------------------
// Blends of the source over the destination, both in one format.

uint32_t BltMax(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

// Rows a and 15 - a of the blend table add up to the value itself, so no
// channel can carry into the next and equal colours stay as they are.
uint32_t BltBlendChannel(uint32_t level, uint32_t source, uint32_t dest) {
    return g_alphaBlendTable[level][source] + g_alphaBlendTable[15 - level][dest];
}

uint32_t BltBlendArgb(uint32_t source, uint32_t dest) {
    const uint32_t level = IImgBlendLevel(BltAlpha(source));
    return BltArgb(BltMax(BltAlpha(source), BltAlpha(dest)),
                   BltBlendChannel(level, BltRed(source), BltRed(dest)),
                   BltBlendChannel(level, BltGreen(source), BltGreen(dest)),
                   BltBlendChannel(level, BltBlue(source), BltBlue(dest)));
}

// For XRGB 8888 the top byte stands in for alpha.
uint32_t BltBlendArgb8888(uint32_t source, uint32_t dest, const BltPalettes&) {
    return BltBlendArgb(source, dest);
}

uint32_t BltBlendArgb4444(uint32_t source, uint32_t dest, const BltPalettes& palettes) {
    return BltToArgb4444(
        BltBlendArgb(BltFromArgb4444(source, 0, palettes), BltFromArgb4444(dest, 0, palettes)));
}

// One bit of alpha: an opaque source pixel replaces, a transparent one
// leaves the destination as it is.
uint32_t BltBlendArgb1555(uint32_t source, uint32_t dest, const BltPalettes&) {
    return source & 0x8000 ? source : dest;
}

uint32_t BltBlendAl88(uint32_t source, uint32_t dest, const BltPalettes&) {
    const uint32_t level = IImgBlendLevel(source >> 8);
    return BltMax(source >> 8, dest >> 8) << 8 | BltBlendChannel(level, source & 0xFF, dest & 0xFF);
}

uint32_t BltBlendAl44(uint32_t source, uint32_t dest, const BltPalettes& palettes) {
    return BltToAl44(BltBlendArgb(BltFromAl44(source, 0, palettes), BltFromAl44(dest, 0, palettes)));
}

uint32_t BltBlendAl8(uint32_t source, uint32_t dest, const BltPalettes&) {
    return BltBlendChannel(IImgBlendLevel(source), source, dest);
}

uint32_t BltBlendA8(uint32_t source, uint32_t dest, const BltPalettes&) {
    return BltMax(source, dest);
}

// The source colour where it is opaque, else the destination's colour; either
// is matched into the destination palette again, so a kept pixel whose
// colour is transparent becomes the palette's transparent entry.
uint32_t BltBlendP8(uint32_t source, uint32_t dest, const BltPalettes& palettes) {
    const uint32_t color = palettes.sourcePalette[source];
    return BltToP8(BltAlpha(color) >= 0x80 ? color : palettes.destPalette[dest], palettes.destMatcher);
}

// ---------------------------------------------------------------------------
// The registrations, destination <- source.

constexpr uint32_t COPY = 0;
constexpr uint32_t BLEND = GR_BLT_BLEND;

// Copies of every format onto itself; for the formats without alpha the
// blend is the copy too.
CBltCopyPixels s_copyArgb8888(GR_FORMAT_ARGB8888, COPY, 4);
CBltCopyPixels s_copyXrgb8888(GR_FORMAT_XRGB8888, COPY, 4);
CBltCopyPixels s_copyR32f(GR_FORMAT_R32F, COPY, 4);
CBltCopyPixels s_copyArgb4444(GR_FORMAT_ARGB4444, COPY, 2);
CBltCopyPixels s_copyArgb1555(GR_FORMAT_ARGB1555, COPY, 2);
CBltCopyPixels s_copyRgb565(GR_FORMAT_RGB565, COPY, 2);
CBltCopyPixels s_copyRgb555(GR_FORMAT_RGB555, COPY, 2);
CBltCopyPixels s_copyAl88(GR_FORMAT_AL88, COPY, 2);
CBltCopyPixels s_copyVu88(GR_FORMAT_VU88, COPY, 2);
CBltCopyPixels s_copyRgb888(GR_FORMAT_RGB888, COPY, 3);
CBltCopyPixels s_copyAl44(GR_FORMAT_AL44, COPY, 1);
CBltCopyPixels s_copyAl8(GR_FORMAT_AL8, COPY, 1);
CBltCopyPixels s_copyL8(GR_FORMAT_L8, COPY, 1);
CBltCopyPixels s_copyA8(GR_FORMAT_A8, COPY, 1);
CBltCopyPixels s_copyP8(GR_FORMAT_P8, COPY, 1);
CBltCopyBlocks s_copyDxt1(GR_FORMAT_DXT1, COPY, 8);
CBltCopyBlocks s_copyDxta(GR_FORMAT_DXTA, COPY, 8);
CBltCopyBlocks s_copyDxt2(GR_FORMAT_DXT2, COPY, 16);
CBltCopyBlocks s_copyDxt3(GR_FORMAT_DXT3, COPY, 16);
CBltCopyBlocks s_copyDxt4(GR_FORMAT_DXT4, COPY, 16);
CBltCopyBlocks s_copyDxt5(GR_FORMAT_DXT5, COPY, 16);
CBltCopyBlocks s_copyDxtl(GR_FORMAT_DXTL, COPY, 16);
CBltCopyBlocks s_copyDxtn(GR_FORMAT_DXTN, COPY, 16);
CBltCopyPixels s_blendRgb565(GR_FORMAT_RGB565, BLEND, 2);
CBltCopyPixels s_blendRgb555(GR_FORMAT_RGB555, BLEND, 2);
CBltCopyPixels s_blendVu88(GR_FORMAT_VU88, BLEND, 2);
CBltCopyPixels s_blendRgb888(GR_FORMAT_RGB888, BLEND, 3);
CBltCopyPixels s_blendL8(GR_FORMAT_L8, BLEND, 1);
CBltCopyBlocks s_blendDxta(GR_FORMAT_DXTA, BLEND, 8);
CBltCopyBlocks s_blendDxtl(GR_FORMAT_DXTL, BLEND, 16);

// Into ARGB 8888.
TBltPixels<4, 4, false, BltFromXrgb8888> s_argb8888FromXrgb8888(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, COPY);
TBltPixels<4, 2, false, BltFromArgb4444> s_argb8888FromArgb4444(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, COPY);
TBltPixels<4, 2, false, BltFromArgb1555> s_argb8888FromArgb1555(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, COPY);
TBltPixels<4, 3, false, BltFromRgb888> s_argb8888FromRgb888(GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, COPY);
TBltPixels<4, 2, false, BltFromRgb565> s_argb8888FromRgb565(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, COPY);
TBltPixels<4, 2, false, BltFromRgb555> s_argb8888FromRgb555(GR_FORMAT_ARGB8888, GR_FORMAT_RGB555, COPY);
TBltPixels<4, 4, false, BltFromR32f> s_argb8888FromR32f(GR_FORMAT_ARGB8888, GR_FORMAT_R32F, COPY);
TBltPixels<4, 2, false, BltFromAl88> s_argb8888FromAl88(GR_FORMAT_ARGB8888, GR_FORMAT_AL88, COPY);
TBltPixels<4, 1, false, BltFromAl44> s_argb8888FromAl44(GR_FORMAT_ARGB8888, GR_FORMAT_AL44, COPY);
TBltPixels<4, 1, false, BltFromAl8> s_argb8888FromAl8(GR_FORMAT_ARGB8888, GR_FORMAT_AL8, COPY);
TBltPixels<4, 1, false, BltFromL8> s_argb8888FromL8(GR_FORMAT_ARGB8888, GR_FORMAT_L8, COPY);
TBltPixels<4, 1, false, BltFromA8> s_argb8888FromA8(GR_FORMAT_ARGB8888, GR_FORMAT_A8, COPY);
CBltFromP8 s_argb8888FromP8;
TBltPixels<4, 2, false, BltFromVu88> s_argb8888FromVu88(GR_FORMAT_ARGB8888, GR_FORMAT_VU88, COPY);

// Out of ARGB 8888 (AL 8 and L 8 share one kernel: both store the luminance).
TBltPixels<4, 4, false, BltToXrgb8888> s_xrgb8888FromArgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, COPY);
TBltPixels<2, 4, false, BltToArgb4444> s_argb4444FromArgb8888(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, COPY);
TBltPixels<2, 4, false, BltToArgb1555> s_argb1555FromArgb8888(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, COPY);
TBltPixels<3, 4, false, BltToRgb888> s_rgb888FromArgb8888(GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, COPY);
TBltPixels<2, 4, false, BltToRgb565> s_rgb565FromArgb8888(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, COPY);
TBltPixels<2, 4, false, BltToRgb555> s_rgb555FromArgb8888(GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, COPY);
TBltPixels<2, 4, false, BltToAl88> s_al88FromArgb8888(GR_FORMAT_AL88, GR_FORMAT_ARGB8888, COPY);
TBltPixels<1, 4, false, BltToAl44> s_al44FromArgb8888(GR_FORMAT_AL44, GR_FORMAT_ARGB8888, COPY);
TBltPixels<1, 4, false, BltToLuminance> s_al8FromArgb8888(GR_FORMAT_AL8, GR_FORMAT_ARGB8888, COPY);
TBltPixels<1, 4, false, BltToLuminance> s_l8FromArgb8888(GR_FORMAT_L8, GR_FORMAT_ARGB8888, COPY);
TBltPixels<1, 4, false, BltToA8> s_a8FromArgb8888(GR_FORMAT_A8, GR_FORMAT_ARGB8888, COPY);
TBltPixels<1, 4, false, BltToP8> s_p8FromArgb8888(GR_FORMAT_P8, GR_FORMAT_ARGB8888, COPY);
TBltPixels<2, 4, false, BltToVu88> s_vu88FromArgb8888(GR_FORMAT_VU88, GR_FORMAT_ARGB8888, COPY);

// Direct conversions, in place of two passes. RGB 888 from XRGB 8888 is how
// a captured frame is written.
TBltPixels<3, 4, false, BltToRgb888> s_rgb888FromXrgb8888(GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, COPY);
TBltPixels<3, 1, false, BltRgb888FromP8> s_rgb888FromP8(GR_FORMAT_RGB888, GR_FORMAT_P8, COPY);
TBltPixels<2, 1, false, BltArgb4444FromA8> s_argb4444FromA8(GR_FORMAT_ARGB4444, GR_FORMAT_A8, COPY);
TBltPixels<2, 1, false, BltRgb565FromL8> s_rgb565FromL8(GR_FORMAT_RGB565, GR_FORMAT_L8, COPY);

// Blends onto the same format.
TBltPixels<4, 4, true, BltBlendArgb8888> s_blendArgb8888(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, BLEND);
TBltPixels<4, 4, true, BltBlendArgb8888> s_blendXrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, BLEND);
TBltPixels<2, 2, true, BltBlendArgb4444> s_blendArgb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, BLEND);
TBltPixels<2, 2, true, BltBlendArgb1555> s_blendArgb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, BLEND);
TBltPixels<2, 2, true, BltBlendAl88> s_blendAl88(GR_FORMAT_AL88, GR_FORMAT_AL88, BLEND);
TBltPixels<1, 1, true, BltBlendAl44> s_blendAl44(GR_FORMAT_AL44, GR_FORMAT_AL44, BLEND);
TBltPixels<1, 1, true, BltBlendAl8> s_blendAl8(GR_FORMAT_AL8, GR_FORMAT_AL8, BLEND);
TBltPixels<1, 1, true, BltBlendA8> s_blendA8(GR_FORMAT_A8, GR_FORMAT_A8, BLEND);
TBltPixels<1, 1, true, BltBlendP8> s_blendP8(GR_FORMAT_P8, GR_FORMAT_P8, BLEND);

} // namespace
