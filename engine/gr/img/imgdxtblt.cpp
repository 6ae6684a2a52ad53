// The blitters of the DXT formats: every DXT format decoded into ARGB 8888,
// a few direct conversions from DXT blocks into small formats, ARGB 8888
// encoded into every DXT format, the writes that replace only the alpha or
// only the colour of existing blocks, and the DXT1 blends.
//
// The block side of a kernel advances by its pitch per row of blocks, the
// pixel side by four pixel rows. Decoders write only the texels inside dims,
// so images smaller than a block decode correctly; encoders fill the texels
// of a block beyond dims by repeating the texel read last.

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgdxtint.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "engine/gr/img/imgprec.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t DXT_BLOCK_SIDE = 4;

uint32_t IMin(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// ---------------------------------------------------------------------------
// One block into 16 ARGB 8888 texels

using DecodeFn = void (*)(uint32_t texels[16], const uint8_t* block);

void IDecodeWords(uint32_t texels[16], const uint8_t* block, uint32_t wordCount, uint32_t alphaEnc,
                  uint32_t kind) {
    uint32_t words[IMG_DXT_MAX_WORDS];
    ImgDxtLoadWords(words, block, wordCount);
    ImgDxtDecodeBlock(texels, words, alphaEnc, kind);
}

void IDecodeDxt1(uint32_t texels[16], const uint8_t* block) {
    IDecodeWords(texels, block, 2, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN);
}

void IDecodeDxt2(uint32_t texels[16], const uint8_t* block) {
    IDecodeWords(texels, block, 4, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_UNPREMULTIPLY);
}

void IDecodeDxt3(uint32_t texels[16], const uint8_t* block) {
    IDecodeWords(texels, block, 4, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_PLAIN);
}

void IDecodeDxt4(uint32_t texels[16], const uint8_t* block) {
    IDecodeWords(texels, block, 4, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_UNPREMULTIPLY);
}

void IDecodeDxt5(uint32_t texels[16], const uint8_t* block) {
    IDecodeWords(texels, block, 4, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN);
}

// White with the block's alpha.
void IDecodeDxtA(uint32_t texels[16], const uint8_t* block) {
    IDecodeWords(texels, block, 2, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_ALPHA_ONLY);
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
        texels[i] |= 0x00FFFFFF;
}

void IDecodeDxtL(uint32_t texels[16], const uint8_t* block) {
    IDecodeWords(texels, block, 4, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_LUMINANCE);
}

// Normal maps keep red in the interpolated half, where it has the finer
// steps; the colour half's red is unused.
void IDecodeDxtN(uint32_t texels[16], const uint8_t* block) {
    IDecodeWords(texels, block, 4, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN);
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
        texels[i] = 0xFF000000 | IImgDxtAlpha(texels[i]) << 16 | (texels[i] & 0xFFFF);
}

// ---------------------------------------------------------------------------
// One ARGB 8888 texel into a destination pixel

using PackFn = void (*)(uint8_t* pixel, uint32_t argb);

uint32_t IPrec(uint32_t section, uint32_t value) {
    return g_imgPrecTable[section + value];
}

void IPackArgb8888(uint8_t* pixel, uint32_t argb) {
    ByteStoreLe32(pixel, argb);
}

void IPackArgb4444(uint8_t* pixel, uint32_t argb) {
    ByteStoreLe16(pixel, (uint16_t)(IPrec(IMG_PREC_DN_4_8, IImgDxtAlpha(argb)) << 12 |
                                    IPrec(IMG_PREC_DN_4_8, IImgDxtRed(argb)) << 8 |
                                    IPrec(IMG_PREC_DN_4_8, IImgDxtGreen(argb)) << 4 |
                                    IPrec(IMG_PREC_DN_4_8, IImgDxtBlue(argb))));
}

void IPackArgb1555(uint8_t* pixel, uint32_t argb) {
    ByteStoreLe16(pixel, (uint16_t)((IImgDxtAlpha(argb) >= 128 ? 0x8000 : 0) |
                                    IPrec(IMG_PREC_DN_5_8, IImgDxtRed(argb)) << 10 |
                                    IPrec(IMG_PREC_DN_5_8, IImgDxtGreen(argb)) << 5 |
                                    IPrec(IMG_PREC_DN_5_8, IImgDxtBlue(argb))));
}

void IPackRgb565(uint8_t* pixel, uint32_t argb) {
    ByteStoreLe16(pixel, (uint16_t)(IPrec(IMG_PREC_DN_5_8, IImgDxtRed(argb)) << 11 |
                                    IPrec(IMG_PREC_DN_6_8, IImgDxtGreen(argb)) << 5 |
                                    IPrec(IMG_PREC_DN_5_8, IImgDxtBlue(argb))));
}

// The weights add up to 0x10101, so a grey keeps its value exactly.
void IPackL8(uint8_t* pixel, uint32_t argb) {
    *pixel =
        (uint8_t)((14443 * IImgDxtRed(argb) + 46649 * IImgDxtGreen(argb) + 4701 * IImgDxtBlue(argb)) >> 16);
}

void IPackA8(uint8_t* pixel, uint32_t argb) {
    *pixel = (uint8_t)IImgDxtAlpha(argb);
}

// ---------------------------------------------------------------------------
// Decoding kernels: blocks into pixels

using IntoArgbFn = void (*)(uint8_t* dest, uint32_t destPitch, const uint8_t* source, uint32_t sourcePitch,
                            const Coord2u& dims, uint32_t blockBytes);

// A whole block's four rows of ARGB 8888 straight into the destination.
using BlockRowsFn = void (*)(uint8_t* pixel, uint32_t destPitch, const uint8_t* block);

// DXT1 and DXT5, the formats most textures come in, look their texels up
// in the block's palettes row by row, with no block of texels in between.
void IDxt1Rows(uint8_t* pixel, uint32_t destPitch, const uint8_t* block) {
    uint32_t palette[4];
    IImgDxtBuildPalette(palette, ByteLoadLe32(block), true);
    const uint32_t indices = ByteLoadLe32(block + 4);
    for (uint32_t row = 0; row < DXT_BLOCK_SIDE; ++row) {
        const uint32_t at = indices >> (8 * row);
        const uint32_t line[DXT_BLOCK_SIDE] = {palette[at & 3], palette[(at >> 2) & 3],
                                               palette[(at >> 4) & 3], palette[(at >> 6) & 3]};
        memcpy(pixel + (size_t)row * destPitch, line, sizeof(line));
    }
}

void IDxt5Rows(uint8_t* pixel, uint32_t destPitch, const uint8_t* block) {
    uint32_t alphas[8];
    IImgDxtBuildAlphaValues(alphas, block[0], block[1]);
    const uint64_t alphaIndices = ByteLoadLe64(block) >> 16;
    uint32_t palette[4];
    IImgDxtBuildPalette(palette, ByteLoadLe32(block + 8), false);
    const uint32_t indices = ByteLoadLe32(block + 12);
    for (uint32_t row = 0; row < DXT_BLOCK_SIDE; ++row) {
        uint32_t line[DXT_BLOCK_SIDE];
        for (uint32_t column = 0; column < DXT_BLOCK_SIDE; ++column) {
            const uint32_t texel = row * DXT_BLOCK_SIDE + column;
            line[column] = (palette[(indices >> (2 * texel)) & 3] & 0x00FFFFFF) |
                           alphas[(alphaIndices >> (3 * texel)) & 7] << 24;
        }
        memcpy(pixel + (size_t)row * destPitch, line, sizeof(line));
    }
}

// Decoded texels are ARGB 8888 words already: on a little-endian machine
// their rows are copied as they are, with no call per texel, and the block
// decoder is called directly. With Rows, whole blocks skip the decoder.
template <DecodeFn Decode, BlockRowsFn Rows = nullptr>
void IDecodeIntoArgb8888(uint8_t* dest, uint32_t destPitch, const uint8_t* source, uint32_t sourcePitch,
                         const Coord2u& dims, uint32_t blockBytes) {
    for (uint32_t y = 0; y < dims.y; y += DXT_BLOCK_SIDE) {
        const uint8_t* block = source + (size_t)(y / DXT_BLOCK_SIDE) * sourcePitch;
        const uint32_t rows = IMin(DXT_BLOCK_SIDE, dims.y - y);
        uint8_t* const destRow = dest + (size_t)y * destPitch;
        for (uint32_t x = 0; x < dims.x; x += DXT_BLOCK_SIDE, block += blockBytes) {
            uint8_t* const pixel = destRow + (size_t)x * 4;
            const uint32_t columns = IMin(DXT_BLOCK_SIDE, dims.x - x);
            if constexpr (Rows != nullptr) {
                if (rows == DXT_BLOCK_SIDE && columns == DXT_BLOCK_SIDE) {
                    Rows(pixel, destPitch, block);
                    continue;
                }
            }
            uint32_t texels[16];
            Decode(texels, block);
            for (uint32_t row = 0; row < rows; ++row)
                memcpy(pixel + (size_t)row * destPitch, &texels[row * DXT_BLOCK_SIDE], columns * 4);
        }
    }
}

struct IIntoArgb {
    DecodeFn decode;
    IntoArgbFn blt;
};

constexpr IIntoArgb s_intoArgb[] = {
    {IDecodeDxt1, IDecodeIntoArgb8888<IDecodeDxt1, IDxt1Rows>},
    {IDecodeDxt2, IDecodeIntoArgb8888<IDecodeDxt2>},
    {IDecodeDxt3, IDecodeIntoArgb8888<IDecodeDxt3>},
    {IDecodeDxt4, IDecodeIntoArgb8888<IDecodeDxt4>},
    {IDecodeDxt5, IDecodeIntoArgb8888<IDecodeDxt5, IDxt5Rows>},
    {IDecodeDxtA, IDecodeIntoArgb8888<IDecodeDxtA>},
    {IDecodeDxtL, IDecodeIntoArgb8888<IDecodeDxtL>},
    {IDecodeDxtN, IDecodeIntoArgb8888<IDecodeDxtN>},
};

IntoArgbFn IFindIntoArgb(DecodeFn decode) {
    if (std::endian::native != std::endian::little)
        return nullptr;
    for (const IIntoArgb& entry : s_intoArgb) {
        if (entry.decode == decode)
            return entry.blt;
    }
    return nullptr;
}

class CDxtDecodeBlt : public CImgBlt {
public:
    CDxtDecodeBlt(uint32_t destFormat, uint32_t sourceFormat, DecodeFn decode, PackFn pack,
                  uint32_t destBytes)
        : CImgBlt(destFormat, sourceFormat, 0), m_decode(decode), m_pack(pack), m_destBytes(destBytes),
          m_sourceBlockBytes(ImgFmtGetBlockBytes(sourceFormat)),
          m_intoArgb(pack == IPackArgb8888 ? IFindIntoArgb(decode) : nullptr) {}

    void Blt(void* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch, const void* sourceBits,
             const uint32_t*, uint32_t sourcePitch, const Coord2u& dims) const override {
        uint8_t* const dest = (uint8_t*)destBits;
        const uint8_t* const source = (const uint8_t*)sourceBits;
        if (m_intoArgb) {
            m_intoArgb(dest, destPitch, source, sourcePitch, dims, m_sourceBlockBytes);
            return;
        }
        for (uint32_t y = 0; y < dims.y; y += DXT_BLOCK_SIDE) {
            const uint8_t* const blockRow = source + (size_t)(y / DXT_BLOCK_SIDE) * sourcePitch;
            const uint32_t rows = IMin(DXT_BLOCK_SIDE, dims.y - y);
            for (uint32_t x = 0; x < dims.x; x += DXT_BLOCK_SIDE) {
                uint32_t texels[16];
                m_decode(texels, blockRow + (size_t)(x / DXT_BLOCK_SIDE) * m_sourceBlockBytes);
                const uint32_t columns = IMin(DXT_BLOCK_SIDE, dims.x - x);
                for (uint32_t row = 0; row < rows; ++row) {
                    uint8_t* const pixel = dest + (size_t)(y + row) * destPitch + (size_t)x * m_destBytes;
                    for (uint32_t column = 0; column < columns; ++column)
                        m_pack(pixel + column * m_destBytes, texels[row * DXT_BLOCK_SIDE + column]);
                }
            }
        }
    }

private:
    const DecodeFn m_decode;
    const PackFn m_pack;
    const uint32_t m_destBytes;
    const uint32_t m_sourceBlockBytes;
    const IntoArgbFn m_intoArgb; // null: texel by texel through the pack
};

// ---------------------------------------------------------------------------
// Encoding kernels: pixels into blocks, or into parts of existing blocks

// Writes one destination block from 16 gathered texels; the block holds
// the destination's current contents for the writes that keep a part.
using BlockWriteFn = void (*)(uint8_t* block, uint32_t texels[16]);

// The 16 texels of the block at source, of which columns x rows lie inside
// dims: a texel outside repeats the one read last, so a column beyond dims
// repeats its row's last texel and a row beyond dims the block's last.
void IGatherTexels(uint32_t texels[16], const uint8_t* source, uint32_t pitch, uint32_t columns,
                   uint32_t rows) {
    uint32_t last = 0;
    for (uint32_t row = 0; row < DXT_BLOCK_SIDE; ++row) {
        for (uint32_t column = 0; column < DXT_BLOCK_SIDE; ++column) {
            if (row < rows && column < columns)
                last = ByteLoadLe32(source + (size_t)row * pitch + column * 4);
            texels[row * DXT_BLOCK_SIDE + column] = last;
        }
    }
}

void IEncodeStore(uint8_t* block, uint32_t texels[16], uint32_t alphaEnc, uint32_t colorMode) {
    uint32_t words[IMG_DXT_MAX_WORDS], count;
    ImgDxtEncodeBlock(words, &count, texels, alphaEnc, colorMode);
    ImgDxtStoreWords(block, words, count);
}

void IWriteDxt1(uint8_t* block, uint32_t texels[16]) {
    IEncodeStore(block, texels, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
}

void IWriteDxt2(uint8_t* block, uint32_t texels[16]) {
    IEncodeStore(block, texels, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED);
}

void IWriteDxt3(uint8_t* block, uint32_t texels[16]) {
    IEncodeStore(block, texels, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
}

void IWriteDxt4(uint8_t* block, uint32_t texels[16]) {
    IEncodeStore(block, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED);
}

void IWriteDxt5(uint8_t* block, uint32_t texels[16]) {
    IEncodeStore(block, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
}

void IWriteDxtA(uint8_t* block, uint32_t texels[16]) {
    IEncodeStore(block, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE);
}

void IWriteDxtL(uint8_t* block, uint32_t texels[16]) {
    IEncodeStore(block, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_LUMINANCE);
}

// Red moves into the interpolated half; the colour half gets a constant
// red so that it spends its precision on green and blue.
void IWriteDxtN(uint8_t* block, uint32_t texels[16]) {
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
        texels[i] = IImgDxtRed(texels[i]) << 24 | 128u << 16 | (texels[i] & 0xFFFF);
    IEncodeStore(block, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
}

// Only the alpha half: the colour half of the block stays.
void IWriteAlphaHalf(uint8_t* block, uint32_t texels[16], uint32_t alphaEnc) {
    uint32_t words[IMG_DXT_MAX_WORDS], resultCount;
    ImgDxtEncodeBlock(words, &resultCount, texels, alphaEnc, IMG_DXT_COLOR_PLAIN);
    ASSERT(resultCount == 4);
    ImgDxtStoreWords(block, words, 2);
}

void IWriteDxt3Alpha(uint8_t* block, uint32_t texels[16]) {
    IWriteAlphaHalf(block, texels, IMG_DXT_ALPHA_EXPLICIT);
}

void IWriteDxt5Alpha(uint8_t* block, uint32_t texels[16]) {
    IWriteAlphaHalf(block, texels, IMG_DXT_ALPHA_INTERPOLATED);
}

// DXT1 holds colour and one-bit alpha together: the block is decoded, the
// kept part merged with the new one, and the whole encoded again.
void IWriteDxt1Merged(uint8_t* block, uint32_t texels[16], uint32_t keptMask) {
    uint32_t current[16];
    IDecodeDxt1(current, block);
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
        texels[i] = (current[i] & keptMask) | (texels[i] & ~keptMask);
    uint32_t words[IMG_DXT_MAX_WORDS], resultCount;
    ImgDxtEncodeBlock(words, &resultCount, texels, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
    ASSERT(resultCount == 2);
    ImgDxtStoreWords(block, words, resultCount);
}

void IWriteDxt1Alpha(uint8_t* block, uint32_t texels[16]) {
    IWriteDxt1Merged(block, texels, 0x00FFFFFF);
}

void IWriteDxt1Color(uint8_t* block, uint32_t texels[16]) {
    IWriteDxt1Merged(block, texels, 0xFF000000);
}

class CDxtEncodeBlt : public CImgBlt {
public:
    CDxtEncodeBlt(uint32_t destFormat, uint32_t mode, BlockWriteFn write)
        : CImgBlt(destFormat, GR_FORMAT_ARGB8888, mode), m_write(write),
          m_destBlockBytes(ImgFmtGetBlockBytes(destFormat)) {}

    void Blt(void* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch, const void* sourceBits,
             const uint32_t*, uint32_t sourcePitch, const Coord2u& dims) const override {
        uint8_t* const dest = (uint8_t*)destBits;
        const uint8_t* const source = (const uint8_t*)sourceBits;
        for (uint32_t y = 0; y < dims.y; y += DXT_BLOCK_SIDE) {
            uint8_t* const blockRow = dest + (size_t)(y / DXT_BLOCK_SIDE) * destPitch;
            const uint32_t rows = IMin(DXT_BLOCK_SIDE, dims.y - y);
            for (uint32_t x = 0; x < dims.x; x += DXT_BLOCK_SIDE) {
                uint32_t texels[16];
                IGatherTexels(texels, source + (size_t)y * sourcePitch + (size_t)x * 4, sourcePitch,
                              IMin(DXT_BLOCK_SIDE, dims.x - x), rows);
                m_write(blockRow + (size_t)(x / DXT_BLOCK_SIDE) * m_destBlockBytes, texels);
            }
        }
    }

private:
    const BlockWriteFn m_write;
    const uint32_t m_destBlockBytes;
};

// ---------------------------------------------------------------------------
// Block to block kernels

// Writes one destination block from the source block at the same place.
using BlockMergeFn = void (*)(uint8_t* destBlock, const uint8_t* sourceBlock);

// DXTA becomes DXT5's alpha half; the colour half is white, which decodes
// exactly (colour0 0xFFFF above colour1 0xFFFE, every index 0).
void IMergeDxt5FromDxtA(uint8_t* dest, const uint8_t* source) {
    memcpy(dest, source, 8);
    ByteStoreLe32(dest + 8, 0xFFFEFFFF);
    ByteStoreLe32(dest + 12, 0);
}

void IMergeDxt5AlphaFromDxtA(uint8_t* dest, const uint8_t* source) {
    memcpy(dest, source, 8);
}

// The explicit alpha encoder's rounding, (v x 15 + 128) / 255, which
// differs from the precision table's at v = 8 + 17 k.
void IMergeDxt3AlphaFromDxtA(uint8_t* dest, const uint8_t* source) {
    uint32_t alphaHalf[2], texels[16] = {};
    ImgDxtLoadWords(alphaHalf, source, 2);
    ImgDxtDecodeInterpolatedAlpha(texels, alphaHalf);
    ImgDxtEncodeExplicitAlpha(alphaHalf, texels);
    ImgDxtStoreWords(dest, alphaHalf, 2);
}

bool IIsThreeColorBlock(uint32_t endpoints) {
    return (endpoints & 0xFFFF) <= endpoints >> 16;
}

// A DXT1 source over a DXT1 destination. With keepDestAlpha the source's
// opaque texels bring only their colour.
void IBlendDxt1(uint8_t* dest, const uint8_t* source, bool keepDestAlpha) {
    uint32_t words[2];
    ImgDxtLoadWords(words, source, 2);
    const bool threeColor = IIsThreeColorBlock(words[0]);
    if (threeColor && words[1] == 0xFFFFFFFF)
        return;
    if (!threeColor && !keepDestAlpha) {
        // Every texel is opaque: the source block replaces the destination's.
        memcpy(dest, source, 8);
        return;
    }
    uint32_t palette[4], texels[16];
    IImgDxtBuildPalette(palette, words[0], true);
    IDecodeDxt1(texels, dest);
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
        const uint32_t index = (words[1] >> (2 * i)) & 3;
        if (threeColor && index == 3)
            continue;
        texels[i] = keepDestAlpha ? (palette[index] & 0x00FFFFFF) | (texels[i] & 0xFF000000) : palette[index];
    }
    uint32_t result[IMG_DXT_MAX_WORDS], resultCount;
    ImgDxtEncodeBlock(result, &resultCount, texels, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
    ASSERT(resultCount == 2);
    ImgDxtStoreWords(dest, result, resultCount);
}

void IMergeDxt1Blend(uint8_t* dest, const uint8_t* source) {
    IBlendDxt1(dest, source, false);
}

void IMergeDxt1BlendKeepAlpha(uint8_t* dest, const uint8_t* source) {
    IBlendDxt1(dest, source, true);
}

class CDxtBlockBlt : public CImgBlt {
public:
    CDxtBlockBlt(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode, BlockMergeFn merge)
        : CImgBlt(destFormat, sourceFormat, mode), m_merge(merge),
          m_destBlockBytes(ImgFmtGetBlockBytes(destFormat)),
          m_sourceBlockBytes(ImgFmtGetBlockBytes(sourceFormat)) {}

    void Blt(void* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch, const void* sourceBits,
             const uint32_t*, uint32_t sourcePitch, const Coord2u& dims) const override {
        const uint32_t columns = (dims.x + DXT_BLOCK_SIDE - 1) / DXT_BLOCK_SIDE;
        const uint32_t rows = (dims.y + DXT_BLOCK_SIDE - 1) / DXT_BLOCK_SIDE;
        for (uint32_t row = 0; row < rows; ++row) {
            uint8_t* const dest = (uint8_t*)destBits + (size_t)row * destPitch;
            const uint8_t* const source = (const uint8_t*)sourceBits + (size_t)row * sourcePitch;
            for (uint32_t column = 0; column < columns; ++column)
                m_merge(dest + (size_t)column * m_destBlockBytes,
                        source + (size_t)column * m_sourceBlockBytes);
        }
    }

private:
    const BlockMergeFn m_merge;
    const uint32_t m_destBlockBytes;
    const uint32_t m_sourceBlockBytes;
};

// ---------------------------------------------------------------------------
// Registrations

CDxtDecodeBlt s_dxtDecoders[] = {
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, IDecodeDxt1, IPackArgb8888, 4},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT2, IDecodeDxt2, IPackArgb8888, 4},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT3, IDecodeDxt3, IPackArgb8888, 4},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT4, IDecodeDxt4, IPackArgb8888, 4},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT5, IDecodeDxt5, IPackArgb8888, 4},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXTA, IDecodeDxtA, IPackArgb8888, 4},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXTL, IDecodeDxtL, IPackArgb8888, 4},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXTN, IDecodeDxtN, IPackArgb8888, 4},
    // Direct conversions that spare the pass through ARGB 8888.
    {GR_FORMAT_RGB565, GR_FORMAT_DXT1, IDecodeDxt1, IPackRgb565, 2},
    {GR_FORMAT_L8, GR_FORMAT_DXT1, IDecodeDxt1, IPackL8, 1},
    {GR_FORMAT_A8, GR_FORMAT_DXT1, IDecodeDxt1, IPackA8, 1},
    {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, IDecodeDxt1, IPackArgb1555, 2},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, IDecodeDxt2, IPackArgb4444, 2},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, IDecodeDxt3, IPackArgb4444, 2},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, IDecodeDxt4, IPackArgb4444, 2},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, IDecodeDxt5, IPackArgb4444, 2},
    {GR_FORMAT_RGB565, GR_FORMAT_DXTL, IDecodeDxtL, IPackRgb565, 2},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, IDecodeDxtA, IPackArgb4444, 2},
};

CDxtEncodeBlt s_dxtEncoders[] = {
    {GR_FORMAT_DXT1, 0, IWriteDxt1},
    {GR_FORMAT_DXT2, 0, IWriteDxt2},
    {GR_FORMAT_DXT3, 0, IWriteDxt3},
    {GR_FORMAT_DXT4, 0, IWriteDxt4},
    {GR_FORMAT_DXT5, 0, IWriteDxt5},
    {GR_FORMAT_DXTA, 0, IWriteDxtA},
    {GR_FORMAT_DXTL, 0, IWriteDxtL},
    {GR_FORMAT_DXTN, 0, IWriteDxtN},
    {GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB, IWriteDxt3Alpha},
    {GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB, IWriteDxt5Alpha},
    {GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, IWriteDxt1Alpha},
    {GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_ALPHA, IWriteDxt1Color},
};

CDxtBlockBlt s_dxtBlockBlts[] = {
    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0, IMergeDxt5FromDxtA},
    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, IMergeDxt5AlphaFromDxtA},
    {GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, IMergeDxt3AlphaFromDxtA},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND, IMergeDxt1Blend},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, IMergeDxt1BlendKeepAlpha},
};

} // namespace
