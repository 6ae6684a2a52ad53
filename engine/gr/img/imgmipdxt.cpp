// Mipmap kernels of the block-compressed formats.
//
// Each destination block is made on its own: the source blocks that cover
// its texels are decoded into a buffer of ARGB 8888 texels, 2 x 2 (or 2 x 1)
// texels are filtered into one, and the 16 results are encoded again in the
// format, so a chain never leaves its format. A source block is decoded only
// when a texel it feeds lies inside the new level: on levels narrower or
// lower than a block the rest of the block holds nothing that belongs to the
// image. The destination texels outside the level repeat the nearest texel
// inside it, so that they do not pull the block's endpoints away from the
// colours that count.

#include "engine/gr/img/imgmipint.h"

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"

namespace {

constexpr uint32_t MIP_BLOCK = 4;

enum : uint32_t {
    MIP_DXT_PLAIN,
    MIP_DXT_WEIGHTED,
    MIP_DXT_OPAQUE_COUNT,
};

// How one format is decoded, filtered and encoded again.
struct MipDxtCodec {
    uint32_t blockBytes;
    uint32_t alphaEnc;
    uint32_t decodeKind;
    // Premultiplied colour is filtered as straight colour.
    bool unpremultiply;
    uint32_t filter;
    uint32_t colorMode;
};

uint32_t MipBlocks(uint32_t texels) {
    return (texels + MIP_BLOCK - 1) / MIP_BLOCK;
}

class CMipDxt : public CImgMipSteps {
public:
    CMipDxt(uint32_t format, const MipDxtCodec& codec) : CImgMipSteps(format), m_codec(codec) {}

private:
    // The source texels of one destination block: up to 2 x 2 source blocks,
    // 8 texels to a row.
    struct Region {
        uint32_t texels[2 * MIP_BLOCK][2 * MIP_BLOCK];
    };

    void Decode(const uint8_t* block, uint32_t texels[IMG_DXT_BLOCK_TEXELS]) const {
        uint32_t words[IMG_DXT_MAX_WORDS];
        ImgDxtLoadWords(words, block, m_codec.blockBytes / 4);
        ImgDxtDecodeBlock(texels, words, m_codec.alphaEnc, m_codec.decodeKind);
        if (m_codec.unpremultiply) {
            for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
                texels[i] = ImgMipUnpremultiply(texels[i]);
        }
    }

    uint32_t Filter(const uint32_t colors[], uint32_t count) const {
        switch (m_codec.filter) {
        case MIP_DXT_PLAIN:
            return IImgMipMeanArgb(colors, count);
        case MIP_DXT_WEIGHTED:
            return IImgMipWeightedArgb(colors, count);
        case MIP_DXT_OPAQUE_COUNT:
            return IImgMipOpaqueCountArgb(colors, count);
        default:
            ASSERT_SWITCH_DEFAULT(m_codec.filter);
        }
    }

    void Shrink(uint8_t* dest, uint32_t destPitch, const Coord2u& nextDims, const uint8_t* source,
                uint32_t sourcePitch, uint32_t stepX, uint32_t stepY) const override {
        const uint32_t blockBytes = m_codec.blockBytes;
        const Coord2u prevDims = {nextDims.x * stepX, nextDims.y * stepY};
        const size_t destRow = destPitch ? destPitch : (size_t)MipBlocks(nextDims.x) * blockBytes;
        const size_t sourceRow = sourcePitch ? sourcePitch : (size_t)MipBlocks(prevDims.x) * blockBytes;
        const uint32_t count = stepX * stepY;

        for (uint32_t blockY = 0; blockY < MipBlocks(nextDims.y); ++blockY) {
            for (uint32_t blockX = 0; blockX < MipBlocks(nextDims.x); ++blockX) {
                // The texels of this block that lie inside the level.
                const uint32_t firstX = blockX * MIP_BLOCK, firstY = blockY * MIP_BLOCK;
                const uint32_t width = nextDims.x - firstX < MIP_BLOCK ? nextDims.x - firstX : MIP_BLOCK;
                const uint32_t height = nextDims.y - firstY < MIP_BLOCK ? nextDims.y - firstY : MIP_BLOCK;

                Region region;
                for (uint32_t j = 0; j < stepY; ++j) {
                    for (uint32_t i = 0; i < stepX; ++i) {
                        // The first destination texel this source block feeds.
                        if (i * MIP_BLOCK / stepX >= width || j * MIP_BLOCK / stepY >= height)
                            continue;
                        const uint8_t* block = source + (size_t)(blockY * stepY + j) * sourceRow +
                                               (size_t)(blockX * stepX + i) * blockBytes;
                        uint32_t texels[IMG_DXT_BLOCK_TEXELS];
                        Decode(block, texels);
                        for (uint32_t t = 0; t < IMG_DXT_BLOCK_TEXELS; ++t)
                            region.texels[j * MIP_BLOCK + t / MIP_BLOCK][i * MIP_BLOCK + t % MIP_BLOCK] =
                                texels[t];
                    }
                }

                uint32_t out[IMG_DXT_BLOCK_TEXELS];
                for (uint32_t y = 0; y < MIP_BLOCK; ++y) {
                    for (uint32_t x = 0; x < MIP_BLOCK; ++x) {
                        if (x >= width || y >= height) {
                            const uint32_t nearY = y < height ? y : height - 1;
                            const uint32_t nearX = x < width ? x : width - 1;
                            out[y * MIP_BLOCK + x] = out[nearY * MIP_BLOCK + nearX];
                            continue;
                        }
                        uint32_t colors[4];
                        uint32_t n = 0;
                        for (uint32_t dy = 0; dy < stepY; ++dy) {
                            for (uint32_t dx = 0; dx < stepX; ++dx)
                                colors[n++] = region.texels[y * stepY + dy][x * stepX + dx];
                        }
                        out[y * MIP_BLOCK + x] = Filter(colors, count);
                    }
                }

                uint32_t words[IMG_DXT_MAX_WORDS];
                uint32_t wordCount = 0;
                ImgDxtEncodeBlock(words, &wordCount, out, m_codec.alphaEnc, m_codec.colorMode);
                ASSERT(wordCount * 4 == blockBytes);
                ImgDxtStoreWords(dest + (size_t)blockY * destRow + (size_t)blockX * blockBytes, words,
                                 wordCount);
            }
        }
    }

    const MipDxtCodec m_codec;
};

constexpr MipDxtCodec MIP_DXT1 = {8,     IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN,
                                  false, MIP_DXT_OPAQUE_COUNT,  IMG_DXT_COLOR_PLAIN};
constexpr MipDxtCodec MIP_DXT2 = {16,   IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_PLAIN,
                                  true, MIP_DXT_WEIGHTED,       IMG_DXT_COLOR_PREMULTIPLIED};
constexpr MipDxtCodec MIP_DXT3 = {16,    IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_PLAIN,
                                  false, MIP_DXT_WEIGHTED,       IMG_DXT_COLOR_PLAIN};
constexpr MipDxtCodec MIP_DXT4 = {16,   IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN,
                                  true, MIP_DXT_WEIGHTED,           IMG_DXT_COLOR_PREMULTIPLIED};
constexpr MipDxtCodec MIP_DXT5 = {16,    IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN,
                                  false, MIP_DXT_WEIGHTED,           IMG_DXT_COLOR_PLAIN};
// The alpha half only; colour decodes as 0.
constexpr MipDxtCodec MIP_DXTA = {
    8, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_ALPHA_ONLY, false, MIP_DXT_PLAIN, IMG_DXT_COLOR_NONE};
// The stored colour with the scale as its alpha, averaged as four plain
// channels: the scale is not a coverage, so it weighs nothing.
constexpr MipDxtCodec MIP_DXTL = {
    16, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN, false, MIP_DXT_PLAIN, IMG_DXT_COLOR_PLAIN};

CMipDxt s_mipDxt1(GR_FORMAT_DXT1, MIP_DXT1);
CMipDxt s_mipDxt2(GR_FORMAT_DXT2, MIP_DXT2);
CMipDxt s_mipDxt3(GR_FORMAT_DXT3, MIP_DXT3);
CMipDxt s_mipDxt4(GR_FORMAT_DXT4, MIP_DXT4);
CMipDxt s_mipDxt5(GR_FORMAT_DXT5, MIP_DXT5);
CMipDxt s_mipDxta(GR_FORMAT_DXTA, MIP_DXTA);
CMipDxt s_mipDxtl(GR_FORMAT_DXTL, MIP_DXTL);

} // namespace
