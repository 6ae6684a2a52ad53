// What every kernel of the image library means by a pixel: channel widening
// and narrowing through the precision table, the luminance of a colour and
// the packing of the 16-bit colour formats. The conversion kernels, the
// mipmap kernels and the block kernels all use these, so that a colour means
// the same wherever it is read or written.
#pragma once

#include "engine/gr/img/imgprec.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstdint>

// Widening to 8 bits by bit replication.
inline uint32_t IImgUp4(uint32_t value) {
    return g_imgPrecTable[IMG_PREC_UP_8_4 + value];
}
inline uint32_t IImgUp5(uint32_t value) {
    return g_imgPrecTable[IMG_PREC_UP_8_5 + value];
}
inline uint32_t IImgUp6(uint32_t value) {
    return g_imgPrecTable[IMG_PREC_UP_8_6 + value];
}

// Narrowing from 8 bits; undoes the widening exactly.
inline uint32_t IImgDown4(uint32_t value) {
    return g_imgPrecTable[IMG_PREC_DN_4_8 + value];
}
inline uint32_t IImgDown5(uint32_t value) {
    return g_imgPrecTable[IMG_PREC_DN_5_8 + value];
}
inline uint32_t IImgDown6(uint32_t value) {
    return g_imgPrecTable[IMG_PREC_DN_6_8 + value];
}

// The luminance of an ARGB 8888 colour. The weights add up to 0x10101, so a
// grey colour keeps its value exactly.
inline uint32_t IImgLuminance(uint32_t color) {
    const uint32_t red = (color >> 16) & 0xFF;
    const uint32_t green = (color >> 8) & 0xFF;
    const uint32_t blue = color & 0xFF;
    return (14443 * red + 46649 * green + 4701 * blue) >> 16;
}

// The colour of an ARGB 8888 word packed to RGB 565; alpha is dropped.
inline uint32_t IImgPackRgb565(uint32_t color) {
    return IImgDown5((color >> 16) & 0xFF) << 11 | IImgDown6((color >> 8) & 0xFF) << 5 |
           IImgDown5(color & 0xFF);
}

inline uint32_t IImgUnpackRgb565(uint32_t pixel) {
    return 0xFF000000 | IImgUp5(pixel >> 11) << 16 | IImgUp6((pixel >> 5) & 0x3F) << 8 |
           IImgUp5(pixel & 0x1F);
}

// The source alpha in the 16 levels of the blend table: 0 up to alpha 8,
// 15 from alpha 247.
inline uint32_t IImgBlendLevel(uint32_t alpha) {
    return (alpha * 15 + 128) / 255;
}

// A pixel of 1 to 4 bytes, little-endian, as one word.
inline uint32_t IImgPixelLoad(const uint8_t* pixel, uint32_t bytes) {
    switch (bytes) {
    case 1:
        return pixel[0];
    case 2:
        return ByteLoadLe16(pixel);
    case 3:
        return ByteLoadLe16(pixel) | (uint32_t)pixel[2] << 16;
    case 4:
        return ByteLoadLe32(pixel);
    default:
        ASSERT_SWITCH_DEFAULT(bytes);
    }
}

inline void IImgPixelStore(uint8_t* pixel, uint32_t bytes, uint32_t value) {
    switch (bytes) {
    case 1:
        pixel[0] = (uint8_t)value;
        break;
    case 2:
        ByteStoreLe16(pixel, (uint16_t)value);
        break;
    case 3:
        ByteStoreLe16(pixel, (uint16_t)value);
        pixel[2] = (uint8_t)(value >> 16);
        break;
    case 4:
        ByteStoreLe32(pixel, value);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(bytes);
    }
}
