// Pixel formats of the image library.
//
// Every image, texture, render target and screenshot is stored in one of the
// GR_FORMATS pixel formats below. Each format has a fixed description (name,
// bits per pixel, alpha bits, block size, channel widths, class flags); the
// queries here let every other module reason about a format without knowing
// it, find an uncompressed format by its channel masks, and convert one packed
// colour word between formats.
//
// Channels are packed without gaps from bit 0 upward in the order blue, green,
// red, alpha. Pixel words are stored little-endian one after another (RGB 888
// as the bytes blue, green, red). Luminance formats keep luminance in the red
// position and alpha above it. Block-compressed formats store 4 x 4 blocks of
// 8 (DXT1, DXTA) or 16 bytes.
//
// Every query asserts its format ("format < GR_FORMATS"). All tables are
// constant: everything here is reentrant.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// Format numbers are part of the texture files and the driver protocol.
enum : uint32_t {
    GR_FORMAT_ARGB8888 = 0,
    GR_FORMAT_XRGB8888 = 1,
    GR_FORMAT_ARGB4444 = 2,
    GR_FORMAT_ARGB1555 = 3,
    GR_FORMAT_RGB888 = 4,
    GR_FORMAT_RGB565 = 5,
    GR_FORMAT_RGB555 = 6,
    GR_FORMAT_R32F = 7,
    GR_FORMAT_AL88 = 8,
    GR_FORMAT_AL44 = 9,
    GR_FORMAT_AL8 = 10,
    GR_FORMAT_L8 = 11,
    GR_FORMAT_A8 = 12,
    GR_FORMAT_P8 = 13,
    GR_FORMAT_VU88 = 14,
    GR_FORMAT_DXT1 = 15,
    GR_FORMAT_DXT2 = 16,
    GR_FORMAT_DXT3 = 17,
    GR_FORMAT_DXT4 = 18,
    GR_FORMAT_DXT5 = 19,
    GR_FORMAT_DXTA = 20,
    GR_FORMAT_DXTL = 21,
    GR_FORMAT_DXTN = 22,
    // The count, and also "no format" (a failed search, an image without one).
    GR_FORMATS = 23,
};

// Class flags (ImgFmtClassify).
enum : uint32_t {
    IMG_FMT_COMPRESSED = 0x001,       // 4 x 4 block-compressed
    IMG_FMT_PACKED_COLOR = 0x002,     // a pixel is one packed colour word (A 8 included)
    IMG_FMT_PACKED_LUMINANCE = 0x004, // a pixel is one packed luminance word
    IMG_FMT_PALETTED = 0x008,         // a pixel indexes a 256-entry ARGB 8888 palette
    IMG_FMT_COLOR = 0x010,            // carries colour
    IMG_FMT_ALPHA = 0x020,            // carries alpha
    IMG_FMT_ONE_BIT_ALPHA = 0x040,    // alpha is on or off only
    IMG_FMT_FULL_ALPHA = 0x080,       // alpha has gradations
    IMG_FMT_LUMINANCE = 0x100,        // one intensity channel (R 32F included)
    IMG_FMT_NORMAL_MAP = 0x200,       // compressed normal map
    IMG_FMT_SIGNED = 0x400,           // signed two-channel data
};

// The texels of one block of the compressed formats.
constexpr uint32_t DXT_BLOCK_CX = 4;
constexpr uint32_t DXT_BLOCK_CY = 4;

// The bits of each channel inside one pixel word; 0 for an absent channel.
struct ImgChannelMasks {
    uint32_t blueMask;
    uint32_t greenMask;
    uint32_t redMask;
    uint32_t alphaMask;
};

uint32_t ImgFmtClassify(uint32_t format);
uint32_t ImgFmtGetBitsPerPixel(uint32_t format);
uint32_t ImgFmtGetAlphaBits(uint32_t format);
// (4, 4) for the compressed formats, else (1, 1).
Coord2u ImgFmtGetBlockSize(uint32_t format);
// Bytes of one block: 8 or 16 for the compressed formats, else a pixel's bytes.
uint32_t ImgFmtGetBlockBytes(uint32_t format);
// A static UTF-16 name such as u"ARGB 8888".
const char16_t* ImgFmtGetName(uint32_t format);
ImgChannelMasks ImgFmtGetMasks(uint32_t format);

// The first format, in number order, among the packed colour formats (or,
// with luminance, the packed luminance formats) whose masks equal all four;
// GR_FORMATS when none does. File readers map their header masks with it.
uint32_t ImgFmtFindByMasks(const ImgChannelMasks& masks, bool luminance);

// Converts one pixel word between packed colour and packed luminance
// formats through ARGB 8888: absent channels read as 255, narrower channels
// widen and narrow through g_imgPrecTable, colour becomes luminance as the
// truncated mean of red, green and blue. Other formats are fatal.
uint32_t ImgFmtConvertColor(uint32_t destFormat, uint32_t sourceFormat, uint32_t value);
