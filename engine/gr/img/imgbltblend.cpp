// Blitter kernels that combine a source with what the destination holds, or
// move data between block formats without a round trip through ARGB 8888:
// ARGB 8888 blended into every other format (keeping the destination's alpha
// for the block formats on request), the blends of DXT2 to DXT5 onto
// themselves and between block formats, ARGB 4444 into DXT5, the transcodes
// DXT1 to DXT3 and DXT5, DXT3 to DXT1, DXT5 to DXT3, DXTL to DXT1, and the
// writes that replace only the alpha of DXT blocks.
//
// What a pixel means and how two colours blend is defined once, by the
// decoders, encoders and the ARGB 8888 blend registered elsewhere: the
// kernels here that blend into a format call those kernels on small buffers
// instead of restating their rules. Only the block blends, which work on a
// block's palette without decoding it whole, have their own texel rule.

#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgdxtint.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "engine/gr/img/imgpixint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/memprim.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr uint32_t BLOCK_SIDE = 4;
constexpr uint32_t BLEND = GR_BLT_BLEND;
constexpr uint32_t BLEND_KEEP_ALPHA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
constexpr uint32_t KEEP_COLOR = GR_BLT_PRESERVE_DEST_RGB;
constexpr uint32_t BLEND_KEEP_COLOR = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;

uint32_t IMin(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

uint32_t IMax(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

// A kernel this file builds on; all of them register before main.
const CImgBlt& IKernel(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode) {
    const CImgBlt* const kernel = ImgBltFind(destFormat, sourceFormat, mode);
    ASSERT(kernel);
    return *kernel;
}

// ---------------------------------------------------------------------------
// ARGB 8888 blended into a packed format: a run of destination pixels is
// decoded into a buffer, the source blended over it by the ARGB 8888 blend,
// and the result packed back, so every format blends by its own unpack and
// pack rules.

constexpr uint32_t RUN_PIXELS = 64;

class CBltBlendPacked : public CImgBlt {
public:
    explicit CBltBlendPacked(uint32_t destFormat)
        : CImgBlt(destFormat, GR_FORMAT_ARGB8888, BLEND), m_destBytes(ImgFmtGetBitsPerPixel(destFormat) / 8) {
    }

    void Blt(void* destBits, const uint32_t* destPalette, const uint8_t* destMatcher, uint32_t destPitch,
             const void* sourceBits, const uint32_t*, uint32_t sourcePitch,
             const Coord2u& dims) const override {
        const CImgBlt& unpack = IKernel(GR_FORMAT_ARGB8888, m_destFormat, 0);
        const CImgBlt& blend = IKernel(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, BLEND);
        const CImgBlt& pack = IKernel(m_destFormat, GR_FORMAT_ARGB8888, 0);
        uint32_t run[RUN_PIXELS];
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint8_t* const dest = (uint8_t*)destBits + (size_t)y * destPitch;
            const uint8_t* const source = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
            for (uint32_t x = 0; x < dims.x; x += RUN_PIXELS) {
                const Coord2u extent = {IMin(RUN_PIXELS, dims.x - x), 1};
                uint8_t* const destRun = dest + (size_t)x * m_destBytes;
                unpack.Blt(run, nullptr, nullptr, sizeof(run), destRun, destPalette, destPitch, extent);
                blend.Blt(run, nullptr, nullptr, sizeof(run), source + (size_t)x * 4, nullptr, sourcePitch,
                          extent);
                pack.Blt(destRun, destPalette, destMatcher, destPitch, run, nullptr, sizeof(run), extent);
            }
        }
    }

private:
    const uint32_t m_destBytes;
};

// XRGB 8888 blends exactly as ARGB 8888 does, its top byte standing in for
// alpha.
class CBltBlendXrgb : public CImgBlt {
public:
    CBltBlendXrgb() : CImgBlt(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, BLEND) {}

    void Blt(void* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch, const void* sourceBits,
             const uint32_t*, uint32_t sourcePitch, const Coord2u& dims) const override {
        IKernel(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, BLEND)
            .Blt(destBits, nullptr, nullptr, destPitch, sourceBits, nullptr, sourcePitch, dims);
    }
};

// ---------------------------------------------------------------------------
// Pixels into blocks through the block's decoded texels: each destination
// block is decoded into 16 texels, the source pixels inside dims are written
// or blended over them (texels outside dims keep their decoded values), and
// the block is encoded again.

class CBltIntoBlocks : public CImgBlt {
public:
    CBltIntoBlocks(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode)
        : CImgBlt(destFormat, sourceFormat, mode), m_destBlockBytes(ImgFmtGetBlockBytes(destFormat)),
          m_sourceBytes(ImgFmtGetBitsPerPixel(sourceFormat) / 8) {}

    void Blt(void* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch, const void* sourceBits,
             const uint32_t*, uint32_t sourcePitch, const Coord2u& dims) const override {
        const CImgBlt& decodeDest = IKernel(GR_FORMAT_ARGB8888, m_destFormat, 0);
        const CImgBlt& encodeDest = IKernel(m_destFormat, GR_FORMAT_ARGB8888, 0);
        const CImgBlt* const decodeSource =
            m_sourceFormat == GR_FORMAT_ARGB8888 ? nullptr : &IKernel(GR_FORMAT_ARGB8888, m_sourceFormat, 0);
        const CImgBlt* const blend =
            m_mode & GR_BLT_BLEND ? &IKernel(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, BLEND) : nullptr;
        const uint32_t texelPitch = BLOCK_SIDE * 4;
        for (uint32_t y = 0; y < dims.y; y += BLOCK_SIDE) {
            uint8_t* const blockRow = (uint8_t*)destBits + (size_t)(y / BLOCK_SIDE) * destPitch;
            for (uint32_t x = 0; x < dims.x; x += BLOCK_SIDE) {
                const Coord2u used = {IMin(BLOCK_SIDE, dims.x - x), IMin(BLOCK_SIDE, dims.y - y)};
                const uint8_t* source =
                    (const uint8_t*)sourceBits + (size_t)y * sourcePitch + (size_t)x * m_sourceBytes;
                uint32_t pitch = sourcePitch;
                uint32_t widened[IMG_DXT_BLOCK_TEXELS];
                if (decodeSource) {
                    decodeSource->Blt(widened, nullptr, nullptr, texelPitch, source, nullptr, sourcePitch,
                                      used);
                    source = (const uint8_t*)widened;
                    pitch = texelPitch;
                }
                uint8_t* const block = blockRow + (size_t)(x / BLOCK_SIDE) * m_destBlockBytes;
                if (!blend) {
                    // A plain write: the encoder repeats edge texels itself.
                    encodeDest.Blt(block, nullptr, nullptr, 0, source, nullptr, pitch, used);
                    continue;
                }
                uint32_t texels[IMG_DXT_BLOCK_TEXELS], kept[IMG_DXT_BLOCK_TEXELS];
                const Coord2u whole = {BLOCK_SIDE, BLOCK_SIDE};
                decodeDest.Blt(texels, nullptr, nullptr, texelPitch, block, nullptr, 0, whole);
                MemCopy(kept, texels, sizeof(kept));
                blend->Blt(texels, nullptr, nullptr, texelPitch, source, nullptr, pitch, used);
                if (m_mode & GR_BLT_PRESERVE_DEST_ALPHA)
                    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
                        texels[i] = (texels[i] & 0x00FFFFFF) | (kept[i] & 0xFF000000);
                encodeDest.Blt(block, nullptr, nullptr, 0, texels, nullptr, texelPitch, whole);
            }
        }
    }

private:
    const uint32_t m_destBlockBytes;
    const uint32_t m_sourceBytes;
};

// ---------------------------------------------------------------------------
// Block to block, one destination block from the source block at the same
// place.

using BlockFn = void (*)(uint8_t* dest, const uint8_t* source, uint32_t mode);

class CBltBlocks : public CImgBlt {
public:
    CBltBlocks(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode, BlockFn function)
        : CImgBlt(destFormat, sourceFormat, mode), m_function(function),
          m_destBlockBytes(ImgFmtGetBlockBytes(destFormat)),
          m_sourceBlockBytes(ImgFmtGetBlockBytes(sourceFormat)) {}

    void Blt(void* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch, const void* sourceBits,
             const uint32_t*, uint32_t sourcePitch, const Coord2u& dims) const override {
        const uint32_t columns = (dims.x + BLOCK_SIDE - 1) / BLOCK_SIDE;
        const uint32_t rows = (dims.y + BLOCK_SIDE - 1) / BLOCK_SIDE;
        for (uint32_t row = 0; row < rows; ++row) {
            uint8_t* const dest = (uint8_t*)destBits + (size_t)row * destPitch;
            const uint8_t* const source = (const uint8_t*)sourceBits + (size_t)row * sourcePitch;
            for (uint32_t column = 0; column < columns; ++column)
                m_function(dest + (size_t)column * m_destBlockBytes,
                           source + (size_t)column * m_sourceBlockBytes, m_mode);
        }
    }

private:
    const BlockFn m_function;
    const uint32_t m_destBlockBytes;
    const uint32_t m_sourceBlockBytes;
};

// How a block format is decoded and encoded.
struct BlockCoding {
    uint32_t alphaEnc;
    uint32_t decodeKind;
    uint32_t colorMode;
    uint32_t bytes;
};

BlockCoding ICodingOf(uint32_t format) {
    switch (format) {
    case GR_FORMAT_DXT1:
        return {IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN, IMG_DXT_COLOR_PLAIN, 8};
    case GR_FORMAT_DXT2:
        return {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_UNPREMULTIPLY, IMG_DXT_COLOR_PREMULTIPLIED, 16};
    case GR_FORMAT_DXT3:
        return {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_PLAIN, IMG_DXT_COLOR_PLAIN, 16};
    case GR_FORMAT_DXT4:
        return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_UNPREMULTIPLY, IMG_DXT_COLOR_PREMULTIPLIED, 16};
    case GR_FORMAT_DXT5:
        return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN, IMG_DXT_COLOR_PLAIN, 16};
    default:
        ASSERT_SWITCH_DEFAULT(format);
    }
}

void IDecode(uint32_t texels[16], const uint8_t* block, uint32_t format) {
    const BlockCoding coding = ICodingOf(format);
    uint32_t words[IMG_DXT_MAX_WORDS];
    ImgDxtLoadWords(words, block, coding.bytes / 4);
    ImgDxtDecodeBlock(texels, words, coding.alphaEnc, coding.decodeKind);
}

void IEncode(uint8_t* block, uint32_t texels[16], uint32_t format) {
    const BlockCoding coding = ICodingOf(format);
    uint32_t words[IMG_DXT_MAX_WORDS], resultCount;
    ImgDxtEncodeBlock(words, &resultCount, texels, coding.alphaEnc, coding.colorMode);
    ASSERT(resultCount == coding.bytes / 4);
    ImgDxtStoreWords(block, words, resultCount);
}

// The 48 index bits of an interpolated alpha half.
uint64_t IAlphaIndices(const uint8_t* half) {
    return ByteLoadLe16(half + 2) | (uint64_t)ByteLoadLe32(half + 4) << 16;
}

constexpr uint64_t ALL_INDICES_1 = 0x249249249249;
constexpr uint64_t ALL_INDICES_7 = 0xFFFFFFFFFFFF;

// Opaque and transparent alpha halves in the encodings the encoders write;
// other encodings of one alpha take the general path.
bool IIsOpaqueAlpha(const uint8_t* half, bool interpolated) {
    if (!interpolated)
        return ByteLoadLe32(half) == 0xFFFFFFFF && ByteLoadLe32(half + 4) == 0xFFFFFFFF;
    const uint64_t indices = IAlphaIndices(half);
    return (half[0] == 255 && indices == 0) || (half[0] <= half[1] && indices == ALL_INDICES_7);
}

bool IIsTransparentAlpha(const uint8_t* half, bool interpolated) {
    if (!interpolated)
        return ByteLoadLe32(half) == 0 && ByteLoadLe32(half + 4) == 0;
    const uint64_t indices = IAlphaIndices(half);
    return (half[1] == 0 && indices == ALL_INDICES_1) || (half[0] == 0 && indices == 0);
}

bool IIsInterpolated(uint32_t format) {
    return format == GR_FORMAT_DXT4 || format == GR_FORMAT_DXT5 || format == GR_FORMAT_DXTL;
}

bool IIsPremultiplied(uint32_t format) {
    return format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT4;
}

// A colour half whose endpoints give the four-colour form; only such a half
// means the same in DXT1, where the three-colour form's index 3 is
// transparent.
bool IIsFourColor(const uint8_t* colorHalf) {
    return ByteLoadLe16(colorHalf) > ByteLoadLe16(colorHalf + 2);
}

// The source texels' alphas, 8-bit and in the 16 levels of the blend table.
void ISourceAlphas(uint32_t alphas[16], uint32_t levels[16], const uint8_t* source, uint32_t format) {
    uint32_t half[2];
    ImgDxtLoadWords(half, source, 2);
    uint32_t values[8];
    if (IIsInterpolated(format))
        IImgDxtBuildAlphaValues(values, half[0] & 0xFF, (half[0] >> 8) & 0xFF);
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
        if (IIsInterpolated(format)) {
            alphas[i] = values[IImgDxtInterpolatedIndex(half, i)];
            levels[i] = IImgBlendLevel(alphas[i]);
        } else {
            levels[i] = (half[i / 8] >> (4 * (i % 8))) & 0xF;
            alphas[i] = IImgDxtExplicitAlpha(half, i);
        }
    }
}

uint32_t IBlendTerm(uint32_t level, uint32_t color) {
    return g_alphaBlendTable[level][IImgDxtRed(color)] << 16 |
           g_alphaBlendTable[level][IImgDxtGreen(color)] << 8 | g_alphaBlendTable[level][IImgDxtBlue(color)];
}

uint32_t IAddSaturated(uint32_t a, uint32_t b) {
    return IMin(IImgDxtRed(a) + IImgDxtRed(b), 255) << 16 |
           IMin(IImgDxtGreen(a) + IImgDxtGreen(b), 255) << 8 | IMin(IImgDxtBlue(a) + IImgDxtBlue(b), 255);
}

// The general block blend: the source's palette and alphas against the
// decoded destination, texel by texel.
void IBlendBlockTexels(uint8_t* dest, uint32_t destFormat, const uint8_t* source, uint32_t sourceFormat,
                       uint32_t mode) {
    uint32_t palette[4], alphas[16], levels[16], texels[16];
    const uint8_t* const colorHalf = source + 8;
    IImgDxtBuildPalette(palette, ByteLoadLe32(colorHalf), false);
    ISourceAlphas(alphas, levels, source, sourceFormat);
    IDecode(texels, dest, destFormat);
    const uint32_t indices = ByteLoadLe32(colorHalf + 4);
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
        const uint32_t destAlpha = IImgDxtAlpha(texels[i]);
        if (mode == BLEND_KEEP_COLOR) {
            texels[i] = (texels[i] & 0x00FFFFFF) | IMax(alphas[i], destAlpha) << 24;
            continue;
        }
        const uint32_t color = palette[(indices >> (2 * i)) & 3];
        const uint32_t a = IIsPremultiplied(sourceFormat) ? color & 0x00FFFFFF : IBlendTerm(levels[i], color);
        const uint32_t b = IBlendTerm(15 - levels[i], texels[i]);
        ASSERT(!(a & ~0xffffff));
        ASSERT(!(b & ~0xffffff));
        const uint32_t alpha = mode == BLEND ? IMax(alphas[i], destAlpha) : destAlpha;
        texels[i] = alpha << 24 | IAddSaturated(a, b);
    }
    IEncode(dest, texels, destFormat);
}

// Blends of a 16-byte block format onto a block format. Transparent source
// blocks change nothing; opaque ones are copied where a copy means the same
// as the blend; only the rest are decoded.
template <uint32_t DestFormat, uint32_t SourceFormat>
void IBlendBlock(uint8_t* dest, const uint8_t* source, uint32_t mode) {
    const bool interpolated = IIsInterpolated(SourceFormat);
    if (IIsTransparentAlpha(source, interpolated))
        return;
    if (IIsOpaqueAlpha(source, interpolated)) {
        if (DestFormat == GR_FORMAT_DXT1) {
            // Blending keeps the destination's alpha: a copy may only make
            // opaque what was opaque already.
            const bool destOpaque = mode == BLEND || IIsFourColor(dest);
            if (IIsFourColor(source + 8) && destOpaque) {
                MemCopy(dest, source + 8, 8);
                return;
            }
        } else if (mode == BLEND) {
            MemCopy(dest, source, 16);
            return;
        } else if (mode == BLEND_KEEP_COLOR) {
            MemCopy(dest, source, 8);
            return;
        } else if (!IIsPremultiplied(DestFormat) || IIsOpaqueAlpha(dest, IIsInterpolated(DestFormat))) {
            // A premultiplied destination stores its colour weighted by its
            // own alpha, so a plain colour moves in only where that is 255.
            MemCopy(dest + 8, source + 8, 8);
            return;
        }
    }
    IBlendBlockTexels(dest, DestFormat, source, SourceFormat, mode);
}

// ---------------------------------------------------------------------------
// Transcodes between block formats.

uint32_t IColorIndex(const uint8_t* colorHalf, uint32_t texel) {
    return (ByteLoadLe32(colorHalf + 4) >> (2 * texel)) & 3;
}

// DXT1's transparent texels (index 3 of a three-colour block) as alpha.
void IDxt1Alphas(uint32_t texels[16], const uint8_t* source) {
    const bool fourColor = IIsFourColor(source);
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
        texels[i] = !fourColor && IColorIndex(source, i) == 3 ? 0 : 0xFF000000;
}

void IDxt3FromDxt1(uint8_t* dest, const uint8_t* source, uint32_t) {
    uint32_t texels[16], half[2];
    IDxt1Alphas(texels, source);
    ImgDxtEncodeExplicitAlpha(half, texels);
    ImgDxtStoreWords(dest, half, 2);
    MemCopy(dest + 8, source, 8);
}

void IDxt5FromDxt1(uint8_t* dest, const uint8_t* source, uint32_t) {
    if (IIsFourColor(source)) {
        MemSet(dest, 0xFF, 8);
    } else {
        uint32_t texels[16], half[2];
        IDxt1Alphas(texels, source);
        ImgDxtEncodeInterpolatedAlpha(half, texels);
        ImgDxtStoreWords(dest, half, 2);
    }
    MemCopy(dest + 8, source, 8);
}

// Re-encodes 16 texels as DXT1.
void IEncodeDxt1(uint8_t* dest, uint32_t texels[16]) {
    uint32_t words[IMG_DXT_MAX_WORDS], resultCount;
    ImgDxtEncodeBlock(words, &resultCount, texels, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
    ASSERT(resultCount == 2);
    ImgDxtStoreWords(dest, words, resultCount);
}

// An opaque colour half becomes the DXT1 block itself when it is in the
// four-colour form; in the three-colour form index 3 would turn transparent
// in DXT1, so such a half is encoded again.
void IDxt1FromDxt3(uint8_t* dest, const uint8_t* source, uint32_t) {
    if (IIsOpaqueAlpha(source, false) && IIsFourColor(source + 8)) {
        MemCopy(dest, source + 8, 8);
        return;
    }
    if (IIsTransparentAlpha(source, false)) {
        const uint32_t color0 = ByteLoadLe16(source + 8);
        ByteStoreLe32(dest, color0 | color0 << 16);
        ByteStoreLe32(dest + 4, 0xFFFFFFFF);
        return;
    }
    uint32_t texels[16];
    IDecode(texels, source, GR_FORMAT_DXT3);
    IEncodeDxt1(dest, texels);
}

void IDxt3FromDxt5(uint8_t* dest, const uint8_t* source, uint32_t) {
    uint32_t half[2], texels[16] = {};
    ImgDxtLoadWords(half, source, 2);
    ImgDxtDecodeInterpolatedAlpha(texels, half);
    ImgDxtEncodeExplicitAlpha(half, texels);
    ImgDxtStoreWords(dest, half, 2);
    MemCopy(dest + 8, source + 8, 8);
}

// DXTL holds colour in its colour half and a scale in its alpha half; DXT1
// gets the scaled colour, opaque.
void IDxt1FromDxtL(uint8_t* dest, const uint8_t* source, uint32_t) {
    if (IIsOpaqueAlpha(source, true) && IIsFourColor(source + 8)) {
        MemCopy(dest, source + 8, 8);
        return;
    }
    if (IIsTransparentAlpha(source, true)) {
        ByteStoreLe32(dest, 0x0001);
        ByteStoreLe32(dest + 4, 0x55555555);
        return;
    }
    uint32_t words[IMG_DXT_MAX_WORDS], texels[16];
    ImgDxtLoadWords(words, source, 4);
    ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_LUMINANCE);
    IEncodeDxt1(dest, texels);
}

// ---------------------------------------------------------------------------
// Alpha replacement: the source's alpha, the destination's colour.

void IDxt5AlphaFromDxt5(uint8_t* dest, const uint8_t* source, uint32_t) {
    MemCopy(dest, source, 8);
}

// DXT1 keeps its alpha in the colour half: a block whose alpha changes is
// decoded, given the source's alpha texel by texel and encoded again, so
// its colours stay as close as the format allows.
void IDxt1AlphaFromDxt1(uint8_t* dest, const uint8_t* source, uint32_t) {
    const bool sourceOpaque = IIsFourColor(source);
    if (sourceOpaque && IIsFourColor(dest))
        return;
    uint32_t texels[16], sourceTexels[16];
    IDecode(texels, dest, GR_FORMAT_DXT1);
    IDecode(sourceTexels, source, GR_FORMAT_DXT1);
    bool changed = false;
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
        const uint32_t merged = (texels[i] & 0x00FFFFFF) | (sourceTexels[i] & 0xFF000000);
        changed |= merged != texels[i];
        texels[i] = merged;
    }
    if (changed)
        IEncodeDxt1(dest, texels);
}

// ---------------------------------------------------------------------------
// Registrations, destination <- source.

CBltBlendXrgb s_blendXrgbFromArgb;
CBltBlendPacked s_blendPacked[] = {
    CBltBlendPacked(GR_FORMAT_ARGB4444), CBltBlendPacked(GR_FORMAT_ARGB1555),
    CBltBlendPacked(GR_FORMAT_RGB888),   CBltBlendPacked(GR_FORMAT_RGB565),
    CBltBlendPacked(GR_FORMAT_RGB555),   CBltBlendPacked(GR_FORMAT_AL88),
    CBltBlendPacked(GR_FORMAT_AL44),     CBltBlendPacked(GR_FORMAT_AL8),
    CBltBlendPacked(GR_FORMAT_L8),       CBltBlendPacked(GR_FORMAT_A8),
    CBltBlendPacked(GR_FORMAT_P8),
};

CBltIntoBlocks s_intoBlocks[] = {
    {GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, BLEND},
    {GR_FORMAT_DXT2, GR_FORMAT_ARGB8888, BLEND},
    {GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, BLEND},
    {GR_FORMAT_DXT4, GR_FORMAT_ARGB8888, BLEND},
    {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, BLEND},
    {GR_FORMAT_DXTA, GR_FORMAT_ARGB8888, BLEND},
    {GR_FORMAT_DXTL, GR_FORMAT_ARGB8888, BLEND},
    {GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, BLEND_KEEP_ALPHA},
    {GR_FORMAT_DXT2, GR_FORMAT_ARGB8888, BLEND_KEEP_ALPHA},
    {GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, BLEND_KEEP_ALPHA},
    {GR_FORMAT_DXT4, GR_FORMAT_ARGB8888, BLEND_KEEP_ALPHA},
    {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, BLEND_KEEP_ALPHA},
    {GR_FORMAT_DXTA, GR_FORMAT_ARGB8888, BLEND_KEEP_ALPHA},
    {GR_FORMAT_DXTL, GR_FORMAT_ARGB8888, BLEND_KEEP_ALPHA},
    {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0},
    {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, BLEND},
};

CBltBlocks s_blocks[] = {
    {GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND, IBlendBlock<GR_FORMAT_DXT2, GR_FORMAT_DXT2>},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND, IBlendBlock<GR_FORMAT_DXT3, GR_FORMAT_DXT3>},
    {GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND, IBlendBlock<GR_FORMAT_DXT4, GR_FORMAT_DXT4>},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND, IBlendBlock<GR_FORMAT_DXT5, GR_FORMAT_DXT5>},
    {GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA, IBlendBlock<GR_FORMAT_DXT2, GR_FORMAT_DXT2>},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND_KEEP_ALPHA, IBlendBlock<GR_FORMAT_DXT3, GR_FORMAT_DXT3>},
    {GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND_KEEP_ALPHA, IBlendBlock<GR_FORMAT_DXT4, GR_FORMAT_DXT4>},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_ALPHA, IBlendBlock<GR_FORMAT_DXT5, GR_FORMAT_DXT5>},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_COLOR, IBlendBlock<GR_FORMAT_DXT5, GR_FORMAT_DXT5>},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND, IBlendBlock<GR_FORMAT_DXT3, GR_FORMAT_DXT2>},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA, IBlendBlock<GR_FORMAT_DXT3, GR_FORMAT_DXT2>},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT2, BLEND, IBlendBlock<GR_FORMAT_DXT1, GR_FORMAT_DXT2>},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT3, BLEND, IBlendBlock<GR_FORMAT_DXT1, GR_FORMAT_DXT3>},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT5, BLEND_KEEP_ALPHA, IBlendBlock<GR_FORMAT_DXT1, GR_FORMAT_DXT5>},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, IDxt3FromDxt1},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, IDxt5FromDxt1},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, IDxt1FromDxt3},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, IDxt3FromDxt5},
    {GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, IDxt1FromDxtL},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT3, KEEP_COLOR, IDxt5AlphaFromDxt5},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT5, KEEP_COLOR, IDxt5AlphaFromDxt5},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT1, KEEP_COLOR, IDxt1AlphaFromDxt1},
};

} // namespace
