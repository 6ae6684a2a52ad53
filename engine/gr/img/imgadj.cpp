// Colour adjustment: the matrix builders, the fixed-point kernels of each
// format family and their registrations.
//
// Channel sums are formed in 64 bits: a matrix entry may be anything 16.16
// holds, and no sum of three of them times 255 plus an offset can overflow
// there, so every matrix a caller passes has a defined result.

#include "engine/gr/img/imgadj.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgcheckint.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "engine/gr/img/imgprec.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cmath>

namespace {

constexpr uint32_t ROWS = 3;
constexpr uint32_t COLS = 4;
constexpr uint32_t ROW_BLUE = 0;
constexpr uint32_t ROW_GREEN = 1;
constexpr uint32_t ROW_RED = 2;
constexpr uint32_t COL_OFFSET = 3;

constexpr float FIXED_ONE = 65536.0f;
// Entries at or beyond this magnitude do not fit 16.16 in 32 bits.
constexpr float FIXED_LIMIT = 32768.0f;

void ISetDiagonal(ImgAdjustMatrix* matrix, float blue, float green, float red) {
    *matrix = ImgAdjustMatrix{};
    matrix->m[ROW_BLUE][ROW_BLUE] = blue;
    matrix->m[ROW_GREEN][ROW_GREEN] = green;
    matrix->m[ROW_RED][ROW_RED] = red;
}

// ---------------------------------------------------------------------------
// One colour through the fixed-point matrix

struct Bgr {
    uint32_t blue;
    uint32_t green;
    uint32_t red;
};

uint32_t IApplyRow(const int32_t* row, const Bgr& in) {
    const int64_t sum =
        (int64_t)row[0] * in.blue + (int64_t)row[1] * in.green + (int64_t)row[2] * in.red + row[COL_OFFSET];
    if (sum < 0)
        return 0;
    if (sum > 0xFFFFFF)
        return 255;
    return (uint32_t)(sum >> 16);
}

Bgr IApply(const int32_t matrix[12], const Bgr& in) {
    return Bgr{IApplyRow(matrix + ROW_BLUE * COLS, in), IApplyRow(matrix + ROW_GREEN * COLS, in),
               IApplyRow(matrix + ROW_RED * COLS, in)};
}

// The luminance rule of the pixel conversions: its weights sum to 65793,
// so grey stays grey.
uint32_t ILuminance(const Bgr& color) {
    return (14443u * color.red + 46649u * color.green + 4701u * color.blue) >> 16;
}

uint32_t IApplyGrey(const int32_t matrix[12], uint32_t grey) {
    return ILuminance(IApply(matrix, Bgr{grey, grey, grey}));
}

uint32_t IWiden(uint32_t section, uint32_t value) {
    return g_imgPrecTable[section + value];
}

// Packed 16-bit colour: three channels of the given widths from bit 0 up,
// widened through the precision table and narrowed back.
struct Packed16 {
    uint32_t blueBits;
    uint32_t greenBits;
    uint32_t redBits;
};

uint32_t IUpSection(uint32_t bits) {
    switch (bits) {
    case 4:
        return IMG_PREC_UP_8_4;
    case 5:
        return IMG_PREC_UP_8_5;
    case 6:
        return IMG_PREC_UP_8_6;
    default:
        ASSERT_SWITCH_DEFAULT(bits);
    }
}

uint32_t IDownSection(uint32_t bits) {
    switch (bits) {
    case 4:
        return IMG_PREC_DN_4_8;
    case 5:
        return IMG_PREC_DN_5_8;
    case 6:
        return IMG_PREC_DN_6_8;
    default:
        ASSERT_SWITCH_DEFAULT(bits);
    }
}

// The colour bits of value transformed; bits above them are the caller's.
uint32_t IApplyPacked(const int32_t matrix[12], const Packed16& layout, uint32_t value) {
    const uint32_t greenShift = layout.blueBits, redShift = layout.blueBits + layout.greenBits;
    const Bgr in{IWiden(IUpSection(layout.blueBits), value & ((1u << layout.blueBits) - 1)),
                 IWiden(IUpSection(layout.greenBits), value >> greenShift & ((1u << layout.greenBits) - 1)),
                 IWiden(IUpSection(layout.redBits), value >> redShift & ((1u << layout.redBits) - 1))};
    const Bgr out = IApply(matrix, in);
    return g_imgPrecTable[IDownSection(layout.blueBits) + out.blue] |
           g_imgPrecTable[IDownSection(layout.greenBits) + out.green] << greenShift |
           g_imgPrecTable[IDownSection(layout.redBits) + out.red] << redShift;
}

constexpr Packed16 LAYOUT_565{5, 6, 5};
constexpr Packed16 LAYOUT_555{5, 5, 5};
constexpr Packed16 LAYOUT_444{4, 4, 4};

size_t IPixelCount(const Coord2u& dims) {
    return (size_t)dims.x * dims.y;
}

size_t IBlockCount(const Coord2u& dims) {
    return (size_t)((dims.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX) *
           ((dims.y + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY);
}

// ---------------------------------------------------------------------------
// Kernels of the uncompressed formats

// Bytes blue, green, red, then bytesPerPixel - 3 bytes left alone.
class CAdjustBgrBytes final : public CImgAdjust {
public:
    CAdjustBgrBytes(uint32_t format, uint32_t bytesPerPixel) : CImgAdjust(format), m_bytes(bytesPerPixel) {}

    void Adjust(void* pixels, const Coord2u& dims, const int32_t matrix[12]) const override {
        uint8_t* pixel = static_cast<uint8_t*>(pixels);
        for (size_t count = IPixelCount(dims); count--; pixel += m_bytes) {
            const Bgr out = IApply(matrix, Bgr{pixel[0], pixel[1], pixel[2]});
            pixel[0] = (uint8_t)out.blue;
            pixel[1] = (uint8_t)out.green;
            pixel[2] = (uint8_t)out.red;
        }
    }

private:
    const uint32_t m_bytes;
};

// 16-bit words: the colour channels of the layout, then keepMask bits kept.
class CAdjustPacked16 final : public CImgAdjust {
public:
    CAdjustPacked16(uint32_t format, const Packed16& layout, uint32_t keepMask)
        : CImgAdjust(format), m_layout(layout), m_keepMask(keepMask) {}

    void Adjust(void* pixels, const Coord2u& dims, const int32_t matrix[12]) const override {
        uint8_t* pixel = static_cast<uint8_t*>(pixels);
        for (size_t count = IPixelCount(dims); count--; pixel += 2) {
            const uint32_t value = ByteLoadLe16(pixel);
            const uint32_t color = IApplyPacked(matrix, m_layout, value);
            ByteStoreLe16(pixel, (uint16_t)(color | (value & m_keepMask)));
        }
    }

private:
    const Packed16 m_layout;
    const uint32_t m_keepMask;
};

// AL 88: luminance byte, alpha byte.
class CAdjustAl88 final : public CImgAdjust {
public:
    CAdjustAl88() : CImgAdjust(GR_FORMAT_AL88) {}

    void Adjust(void* pixels, const Coord2u& dims, const int32_t matrix[12]) const override {
        uint8_t* pixel = static_cast<uint8_t*>(pixels);
        for (size_t count = IPixelCount(dims); count--; pixel += 2)
            pixel[0] = (uint8_t)IApplyGrey(matrix, pixel[0]);
    }
};

// AL 44: luminance in the low nibble, alpha in the high one.
class CAdjustAl44 final : public CImgAdjust {
public:
    CAdjustAl44() : CImgAdjust(GR_FORMAT_AL44) {}

    void Adjust(void* pixels, const Coord2u& dims, const int32_t matrix[12]) const override {
        uint8_t* pixel = static_cast<uint8_t*>(pixels);
        for (size_t count = IPixelCount(dims); count--; ++pixel) {
            const uint32_t grey = IWiden(IMG_PREC_UP_8_4, *pixel & 0xF);
            const uint32_t luminance = g_imgPrecTable[IMG_PREC_DN_4_8 + IApplyGrey(matrix, grey)];
            *pixel = (uint8_t)((*pixel & 0xF0) | luminance);
        }
    }
};

// AL 8 and L 8: one byte, which for AL 8 is its alpha as well.
class CAdjustGrey8 final : public CImgAdjust {
public:
    explicit CAdjustGrey8(uint32_t format) : CImgAdjust(format) {}

    void Adjust(void* pixels, const Coord2u& dims, const int32_t matrix[12]) const override {
        uint8_t* pixel = static_cast<uint8_t*>(pixels);
        for (size_t count = IPixelCount(dims); count--; ++pixel)
            *pixel = (uint8_t)IApplyGrey(matrix, *pixel);
    }
};

// ---------------------------------------------------------------------------
// Kernels of the block formats: endpoints only

// An RGB 565 endpoint through the matrix.
uint32_t IApplyEndpoint(const int32_t matrix[12], uint32_t color) {
    return IApplyPacked(matrix, LAYOUT_565, color);
}

// Colour halves of DXT1: each keeps its form. A four-colour block needs
// color0 > color1, a three-colour one color0 <= color1 (index 3 is
// transparent there, so its indices 2 and 3 must not move).
void IAdjustDxt1Half(uint8_t* half, const int32_t matrix[12]) {
    const uint32_t endpoints = ByteLoadLe32(half);
    uint32_t indices = ByteLoadLe32(half + 4);
    const uint32_t color0 = endpoints & 0xFFFF, color1 = endpoints >> 16;
    uint32_t e0 = IApplyEndpoint(matrix, color0), e1 = IApplyEndpoint(matrix, color1);
    if (color1 < color0) {
        if (e0 == e1) {
            // Equal endpoints would read as a three-colour block: every
            // texel takes color0 so that none turns transparent.
            indices = 0;
        } else if (e0 < e1) {
            const uint32_t held = e0;
            e0 = e1;
            e1 = held;
            indices ^= 0x55555555u;
        }
    } else if (e0 >= e1) {
        const uint32_t held = e0;
        e0 = e1;
        e1 = held;
        // Indices 0 and 1 exchange: the low bit flips where the high bit is 0.
        indices ^= ~(indices >> 1) & 0x55555555u;
    }
    ByteStoreLe32(half, e0 | e1 << 16);
    ByteStoreLe32(half + 4, indices);
}

// Colour halves of the 16-byte formats: always four-colour order afterwards.
void IAdjustFourColorHalf(uint8_t* half, const int32_t matrix[12]) {
    const uint32_t endpoints = ByteLoadLe32(half);
    uint32_t indices = ByteLoadLe32(half + 4);
    const uint32_t e0 = IApplyEndpoint(matrix, endpoints & 0xFFFF);
    const uint32_t e1 = IApplyEndpoint(matrix, endpoints >> 16);
    if (e0 == e1)
        indices = 0;
    else if (e0 < e1)
        indices ^= 0x55555555u;
    ByteStoreLe32(half, Max(e0, e1) | Min(e0, e1) << 16);
    ByteStoreLe32(half + 4, indices);
}

class CAdjustDxt1 final : public CImgAdjust {
public:
    CAdjustDxt1() : CImgAdjust(GR_FORMAT_DXT1) {}

    void Adjust(void* pixels, const Coord2u& dims, const int32_t matrix[12]) const override {
        uint8_t* block = static_cast<uint8_t*>(pixels);
        for (size_t count = IBlockCount(dims); count--; block += 8)
            IAdjustDxt1Half(block, matrix);
    }
};

// DXT2 to DXT5: the colour half is the second 8 bytes; alpha is never read.
class CAdjustDxtColor final : public CImgAdjust {
public:
    explicit CAdjustDxtColor(uint32_t format) : CImgAdjust(format) {}

    void Adjust(void* pixels, const Coord2u& dims, const int32_t matrix[12]) const override {
        uint8_t* block = static_cast<uint8_t*>(pixels);
        for (size_t count = IBlockCount(dims); count--; block += 16)
            IAdjustFourColorHalf(block + 8, matrix);
    }
};

// DXTL stores colour divided by a per-texel scale: the endpoints alone do
// not say what a texel looks like, so each block is decoded and encoded.
class CAdjustDxtl final : public CImgAdjust {
public:
    CAdjustDxtl() : CImgAdjust(GR_FORMAT_DXTL) {}

    void Adjust(void* pixels, const Coord2u& dims, const int32_t matrix[12]) const override {
        uint8_t* block = static_cast<uint8_t*>(pixels);
        for (size_t count = IBlockCount(dims); count--;) {
            uint32_t words[IMG_DXT_MAX_WORDS];
            uint32_t texels[IMG_DXT_BLOCK_TEXELS];
            ImgDxtLoadWords(words, block, IMG_DXT_MAX_WORDS);
            ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_LUMINANCE);
            for (uint32_t& texel : texels) {
                const Bgr out = IApply(matrix, Bgr{texel & 0xFF, texel >> 8 & 0xFF, texel >> 16 & 0xFF});
                texel = (texel & 0xFF000000u) | out.red << 16 | out.green << 8 | out.blue;
            }
            uint32_t written = 0;
            ImgDxtEncodeBlock(words, &written, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_LUMINANCE);
            ImgDxtStoreWords(block, words, written);
            block += (size_t)written * 4;
        }
    }
};

CAdjustBgrBytes s_adjustArgb8888(GR_FORMAT_ARGB8888, 4);
CAdjustBgrBytes s_adjustXrgb8888(GR_FORMAT_XRGB8888, 4);
CAdjustPacked16 s_adjustArgb4444(GR_FORMAT_ARGB4444, LAYOUT_444, 0xF000);
CAdjustPacked16 s_adjustArgb1555(GR_FORMAT_ARGB1555, LAYOUT_555, 0x8000);
CAdjustBgrBytes s_adjustRgb888(GR_FORMAT_RGB888, 3);
CAdjustPacked16 s_adjustRgb565(GR_FORMAT_RGB565, LAYOUT_565, 0);
// Bit 15 of RGB 555 is no channel: it is written as 0.
CAdjustPacked16 s_adjustRgb555(GR_FORMAT_RGB555, LAYOUT_555, 0);
CAdjustAl88 s_adjustAl88;
CAdjustAl44 s_adjustAl44;
CAdjustGrey8 s_adjustAl8(GR_FORMAT_AL8);
CAdjustGrey8 s_adjustL8(GR_FORMAT_L8);
CAdjustDxt1 s_adjustDxt1;
CAdjustDxtColor s_adjustDxt2(GR_FORMAT_DXT2);
CAdjustDxtColor s_adjustDxt3(GR_FORMAT_DXT3);
CAdjustDxtColor s_adjustDxt4(GR_FORMAT_DXT4);
CAdjustDxtColor s_adjustDxt5(GR_FORMAT_DXT5);
CAdjustDxtl s_adjustDxtl;

// 16.16 fixed point, truncated toward zero; false when an entry does not fit.
bool IToFixed(const ImgAdjustMatrix& matrix, int32_t fixed[12]) {
    for (uint32_t row = 0; row < ROWS; ++row) {
        for (uint32_t col = 0; col < COLS; ++col) {
            const float entry = matrix.m[row][col];
            if (!(std::fabs(entry) < FIXED_LIMIT))
                return false;
            fixed[row * COLS + col] = (int32_t)(entry * FIXED_ONE);
        }
    }
    return true;
}

} // namespace

void ImgAdjustIdentity(ImgAdjustMatrix* matrix) {
    ASSERT(matrix);
    ISetDiagonal(matrix, 1.0f, 1.0f, 1.0f);
}

void ImgAdjustBrightnessContrastRgb(float blueBrightness, float greenBrightness, float redBrightness,
                                    float contrast, ImgAdjustMatrix* matrix) {
    ASSERT(matrix);
    ImgAdjustMatrix step;
    ISetDiagonal(&step, contrast, contrast, contrast);
    const float brightness[ROWS] = {blueBrightness, greenBrightness, redBrightness};
    for (uint32_t row = 0; row < ROWS; ++row)
        step.m[row][COL_OFFSET] = (2.0f * brightness[row] + 1.0f - contrast) * 128.0f;
    ImgAdjustConcat(step, matrix);
}

void ImgAdjustBrightnessContrast(float brightness, float contrast, ImgAdjustMatrix* matrix) {
    ImgAdjustBrightnessContrastRgb(brightness, brightness, brightness, contrast, matrix);
}

void ImgAdjustScaleRgb(float blueScale, float greenScale, float redScale, ImgAdjustMatrix* matrix) {
    ASSERT(matrix);
    ImgAdjustMatrix step;
    ISetDiagonal(&step, blueScale, greenScale, redScale);
    ImgAdjustConcat(step, matrix);
}

void ImgAdjustHsv(float hue, float saturation, float value, ImgAdjustMatrix* matrix) {
    ASSERT(matrix);
    // The rotation that makes the grey diagonal the third coordinate; the
    // two others span the chroma plane.
    const ImgAdjustMatrix toGrey = {{
        {0.707107f, 0.0f, -0.707107f, 0.0f},
        {-0.408248f, 0.816497f, -0.408248f, 0.0f},
        {0.57735f, 0.57735f, 0.57735f, 0.0f},
    }};
    const ImgAdjustMatrix fromGrey = {{
        {0.707107f, -0.408248f, 0.57735f, 0.0f},
        {0.0f, 0.816497f, 0.57735f, 0.0f},
        {-0.707107f, -0.408248f, 0.57735f, 0.0f},
    }};
    const double c = std::cos((double)hue), s = std::sin((double)hue);
    const ImgAdjustMatrix turn = {{
        {(float)(c * saturation), (float)(s * saturation), 0.0f, 0.0f},
        {(float)(-s * saturation), (float)(c * saturation), 0.0f, 0.0f},
        {0.0f, 0.0f, value, 0.0f},
    }};
    ImgAdjustConcat(toGrey, matrix);
    ImgAdjustConcat(turn, matrix);
    ImgAdjustConcat(fromGrey, matrix);
}

void ImgAdjustConcat(const ImgAdjustMatrix& adjustment, ImgAdjustMatrix* matrix) {
    ASSERT(matrix);
    // In double, each result rounded to float once.
    const ImgAdjustMatrix before = *matrix;
    for (uint32_t row = 0; row < ROWS; ++row) {
        const float* const a = adjustment.m[row];
        for (uint32_t col = 0; col < COLS; ++col) {
            double sum = (double)a[0] * before.m[0][col] + (double)a[1] * before.m[1][col] +
                         (double)a[2] * before.m[2][col];
            if (col == COL_OFFSET)
                sum += a[COL_OFFSET];
            matrix->m[row][col] = (float)sum;
        }
    }
}

bool ImgAdjust(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels,
               const ImgAdjustMatrix* matrix) {
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levels);
    ASSERT(matrix);
    const CImgAdjust* const adj = ImgAdjustFind(format);
    ASSERT(adj);
    if (!IImgCheckLevels(u"ImgAdjust", bits, format, dims, levels))
        return false;
    int32_t fixed[ROWS * COLS];
    if (!IToFixed(*matrix, fixed)) {
        LogPrint(2, u"ImgAdjust: a colour matrix entry lies outside what the kernels can apply");
        return false;
    }
    for (uint32_t level = 0; level < levels; ++level)
        adj->Adjust(bits[level], ImgCalcLevelDims(dims, level), fixed);
    return true;
}
