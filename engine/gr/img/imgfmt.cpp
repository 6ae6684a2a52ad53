// Pixel formats: the constant description of every format and the queries
// on it.

#include "engine/gr/img/imgfmt.h"

#include "engine/gr/img/imgprec.h"

#include "base/os/core/err.h"

namespace {

// Answers questions about pixel formats from two constant tables indexed by format number, and
// converts single pixel words between packed formats. Masks and shifts are not stored: they are
// derived by adding up channel widths in the order of this enum, so the enum, the widths rows and
// the bit layout must agree. The mask search filters by the flag table and compares derived masks.
// Conversion unpacks with the source's widths, adjusts between colour and luminance, and repacks
// with the destination's.
enum : uint32_t {
    CHANNEL_BLUE = 0,
    CHANNEL_GREEN = 1,
    CHANNEL_RED = 2,
    CHANNEL_ALPHA = 3,
    CHANNELS = 4,
};

// alphaBits is stated separately because widths cannot always supply it: AL 8 has 8 alpha bits but
// an alpha width of 0, and the DXT formats have no widths at all.
struct FormatDesc {
    const char16_t* name;
    uint32_t bitsPerPixel; // for the compressed formats: a block's bytes / 2
    uint32_t alphaBits;
    uint8_t widths[CHANNELS]; // blue, green, red, alpha
};

// A row's position is its format number. A new format needs a row here and in s_flags at the same
// index; a row missing at the end would still compile, as zeros with a null name.
const FormatDesc s_formats[GR_FORMATS] = {
    {u"ARGB 8888", 32, 8, {8, 8, 8, 8}}, // 0
    {u"XRGB 8888", 32, 8, {8, 8, 8, 0}}, // 1
    {u"ARGB 4444", 16, 4, {4, 4, 4, 4}}, // 2
    {u"ARGB 1555", 16, 1, {5, 5, 5, 1}}, // 3
    {u"RGB 888", 24, 0, {8, 8, 8, 0}},   // 4
    {u"RGB 565", 16, 0, {5, 6, 5, 0}},   // 5
    {u"RGB 555", 16, 0, {5, 5, 5, 0}},   // 6
    {u"R 32F", 32, 0, {0, 0, 32, 0}},    // 7
    {u"AL 88", 16, 8, {0, 0, 8, 8}},     // 8
    {u"AL 44", 8, 4, {0, 0, 4, 4}},      // 9
    {u"AL 8", 8, 8, {0, 0, 8, 0}},       // 10
    {u"L 8", 8, 0, {0, 0, 8, 0}},        // 11
    {u"A 8", 8, 8, {0, 0, 0, 8}},        // 12
    {u"P 8", 8, 1, {0, 0, 0, 0}},        // 13
    {u"VU 88", 16, 0, {0, 0, 0, 0}},     // 14
    {u"DXT1", 4, 1, {0, 0, 0, 0}},       // 15
    {u"DXT2", 8, 4, {0, 0, 0, 0}},       // 16
    {u"DXT3", 8, 4, {0, 0, 0, 0}},       // 17
    {u"DXT4", 8, 4, {0, 0, 0, 0}},       // 18
    {u"DXT5", 8, 4, {0, 0, 0, 0}},       // 19
    {u"DXTA", 4, 4, {0, 0, 0, 0}},       // 20
    {u"DXTL", 8, 0, {0, 0, 0, 0}},       // 21
    {u"DXTN", 8, 0, {0, 0, 0, 0}},       // 22
};

// Sums of IMG_FMT_ flags. ARGB 1555 is 0x02 + 0x10 + 0x20 + 0x40: packed colour, colour, alpha,
// one-bit alpha.
const uint32_t s_flags[GR_FORMATS] = {
    0xB2,  // 0 ARGB 8888
    0x12,  // 1 XRGB 8888
    0xB2,  // 2 ARGB 4444
    0x72,  // 3 ARGB 1555
    0x12,  // 4 RGB 888
    0x12,  // 5 RGB 565
    0x12,  // 6 RGB 555
    0x100, // 7 R 32F
    0x1A4, // 8 AL 88
    0x1A4, // 9 AL 44
    0x1A4, // 10 AL 8
    0x104, // 11 L 8
    0xA2,  // 12 A 8
    0x78,  // 13 P 8
    0x400, // 14 VU 88
    0x71,  // 15 DXT1
    0xB1,  // 16 DXT2
    0xB1,  // 17 DXT3
    0xB1,  // 18 DXT4
    0xB1,  // 19 DXT5
    0xA1,  // 20 DXTA
    0x11,  // 21 DXTL
    0x201, // 22 DXTN
};

// Widens a stored channel of a packed format to 8 bits; an absent channel
// reads as full.
uint32_t IWidenChannel(uint32_t stored, uint32_t width) {
    switch (width) {
    case 0:
        return 255;
    case 1:
        return stored ? 255 : 0;
    case 4:
        // stored must lie below 2^width, or the index runs past this width's section; the caller
        // masks it first.
        return g_imgPrecTable[IMG_PREC_UP_8_4 + stored];
    case 5:
        return g_imgPrecTable[IMG_PREC_UP_8_5 + stored];
    case 6:
        return g_imgPrecTable[IMG_PREC_UP_8_6 + stored];
    case 8:
        return stored;
    default:
        ASSERT_SWITCH_DEFAULT(width);
    }
}

// Takes an 8-bit value, 0 to 255, which indexes the table directly. One-bit alpha splits at the
// middle: 127 gives 0, 128 gives 1.
uint32_t INarrowChannel(uint32_t value, uint32_t width) {
    switch (width) {
    case 0:
        return 0;
    case 1:
        return value >= 128 ? 1 : 0;
    case 4:
        return g_imgPrecTable[IMG_PREC_DN_4_8 + value];
    case 5:
        return g_imgPrecTable[IMG_PREC_DN_5_8 + value];
    case 6:
        return g_imgPrecTable[IMG_PREC_DN_6_8 + value];
    case 8:
        return value;
    default:
        ASSERT_SWITCH_DEFAULT(width);
    }
}

// A channel of width bits: 32 has no shift that would build it.
uint32_t IChannelMask(uint32_t width) {
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

} // namespace

uint32_t ImgFmtClassify(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_flags[format];
}

uint32_t ImgFmtGetBitsPerPixel(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].bitsPerPixel;
}

uint32_t ImgFmtGetAlphaBits(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].alphaBits;
}

Coord2u ImgFmtGetBlockSize(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    if (s_flags[format] & IMG_FMT_COMPRESSED)
        return Coord2u{DXT_BLOCK_CX, DXT_BLOCK_CY};
    return Coord2u{1, 1};
}

uint32_t ImgFmtGetBlockBytes(uint32_t format) {
    const Coord2u block = ImgFmtGetBlockSize(format);
    // Multiplying before dividing matters: DXT1 gives 4 * 16 / 8 = 8, while 4 / 8 alone would
    // truncate to 0. RGB 888 gives 24 / 8 = 3.
    return s_formats[format].bitsPerPixel * block.x * block.y / 8;
}

const char16_t* ImgFmtGetName(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].name;
}

ImgChannelMasks ImgFmtGetMasks(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    // AL 8's one byte is both channels; VU 88's two signed bytes are no
    // colour channels but still have their places.
    if (format == GR_FORMAT_AL8)
        return ImgChannelMasks{0, 0, 0xFF, 0xFF};
    if (format == GR_FORMAT_VU88)
        return ImgChannelMasks{0, 0xFF00, 0xFF, 0};

    uint32_t masks[CHANNELS];
    uint32_t shift = 0;
    for (uint32_t channel = 0; channel < CHANNELS; ++channel) {
        const uint32_t width = s_formats[format].widths[channel];
        // RGB 565 yields blue 0x1F, green 0x7E0, red 0xF800. The width test also avoids an
        // undefined shift: after R 32F's red channel, shift is already 32.
        masks[channel] = width ? IChannelMask(width) << shift : 0;
        shift += width;
    }
    return ImgChannelMasks{masks[CHANNEL_BLUE], masks[CHANNEL_GREEN], masks[CHANNEL_RED],
                           masks[CHANNEL_ALPHA]};
}

uint32_t ImgFmtFindByMasks(const ImgChannelMasks& masks, bool luminance) {
    const uint32_t classFlag = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        // Without this filter, all-zero masks would match the paletted and compressed formats.
        if (!(s_flags[format] & classFlag))
            continue;
        const ImgChannelMasks candidate = ImgFmtGetMasks(format);
        // XRGB 8888 and RGB 888 have equal masks, so the lower number, XRGB 8888, is returned; the
        // pixel size has to be checked separately.
        if (candidate.blueMask == masks.blueMask && candidate.greenMask == masks.greenMask &&
            candidate.redMask == masks.redMask && candidate.alphaMask == masks.alphaMask)
            return format;
    }
    return GR_FORMATS;
}

uint32_t ImgFmtConvertColor(uint32_t destFormat, uint32_t sourceFormat, uint32_t value) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));
    ASSERT(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));

    // Through ARGB 8888: blue, green, red, alpha as 8-bit values.
    uint32_t channels[CHANNELS];
    uint32_t shift = 0;
    for (uint32_t channel = 0; channel < CHANNELS; ++channel) {
        const uint32_t width = s_formats[sourceFormat].widths[channel];
        // In the packed formats the widths below alpha add up to at most 24, so this shift stays
        // under 32.
        channels[channel] = IWidenChannel((value >> shift) & IChannelMask(width), width);
        shift += width;
    }
    // AL 8 has an alpha width of 0, so the loop left alpha at 255; its single byte has to supply
    // alpha too.
    if (sourceFormat == GR_FORMAT_AL8)
        channels[CHANNEL_ALPHA] = channels[CHANNEL_RED];

    const bool destLuminance = s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE;
    const bool sourceLuminance = s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE;
    // The loop left a luminance source's absent blue and green at 255, so they must be copied from
    // red: L 8 0x40 becomes ARGB 8888 0xFF404040. The other way, XRGB 8888 0x00FF0000 averages to
    // 85 and becomes AL 88 0xFF55.
    if (destLuminance && !sourceLuminance) {
        const uint32_t grey = (channels[CHANNEL_RED] + channels[CHANNEL_GREEN] + channels[CHANNEL_BLUE]) / 3;
        channels[CHANNEL_RED] = channels[CHANNEL_GREEN] = channels[CHANNEL_BLUE] = grey;
    } else if (sourceLuminance && !destLuminance) {
        channels[CHANNEL_GREEN] = channels[CHANNEL_BLUE] = channels[CHANNEL_RED];
    }

    uint32_t result = 0;
    shift = 0;
    for (uint32_t channel = 0; channel < CHANNELS; ++channel) {
        const uint32_t width = s_formats[destFormat].widths[channel];
        // Channels absent from the destination narrow to 0 and are dropped. For AL 8 only the red
        // value is stored, so a separate source alpha is lost.
        result |= INarrowChannel(channels[channel], width) << shift;
        shift += width;
    }
    return result;
}
