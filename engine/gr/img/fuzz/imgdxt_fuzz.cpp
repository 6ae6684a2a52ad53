// The DXT block codec and the blitters that read DXT blocks, over arbitrary
// bytes. Every 16 bytes decode as a block of every alpha encoding and decode
// kind; every 64 bytes are also 16 pixels that encode into every DXT format
// and must decode within the codec's bounds; the leading bytes pick a solid
// colour and a solid alpha, and the size, pitches and blocks of an image that
// every DXT-reading blitter converts.

#include "base/os/core/err.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct FuzzFormat {
    uint32_t alphaEnc;
    uint32_t colorMode;
    uint32_t decodeKind;
    uint32_t words;
    uint32_t alphaError; // the largest alpha error the format allows
};

const FuzzFormat s_formats[] = {
    {IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN, IMG_DXT_DECODE_PLAIN, 2, 0},
    {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED, IMG_DXT_DECODE_UNPREMULTIPLY, 4, 8},
    {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN, IMG_DXT_DECODE_PLAIN, 4, 8},
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED, IMG_DXT_DECODE_UNPREMULTIPLY, 4, 19},
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, IMG_DXT_DECODE_PLAIN, 4, 19},
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE, IMG_DXT_DECODE_ALPHA_ONLY, 2, 19},
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_LUMINANCE, IMG_DXT_DECODE_LUMINANCE, 4, 255},
};

uint32_t IFuzzDiff(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

void IFuzzDecodeAll(const uint8_t bytes[16]) {
    uint32_t words[4];
    ImgDxtLoadWords(words, bytes, 4);
    for (uint32_t alphaEnc = IMG_DXT_ALPHA_ONE_BIT; alphaEnc <= IMG_DXT_ALPHA_INTERPOLATED; ++alphaEnc) {
        for (uint32_t kind = 0; kind <= IMG_DXT_DECODE_ALPHA_ONLY; ++kind) {
            uint32_t pixels[16];
            ImgDxtDecodeBlock(pixels, words, alphaEnc, kind);
            for (uint32_t pixel : pixels) {
                const uint32_t alpha = pixel >> 24;
                if (alphaEnc == IMG_DXT_ALPHA_ONE_BIT && kind != IMG_DXT_DECODE_LUMINANCE)
                    ASSERT(alpha == 0 || alpha == 255);
                if (kind == IMG_DXT_DECODE_LUMINANCE)
                    ASSERT(alpha == 255);
                if (kind == IMG_DXT_DECODE_ALPHA_ONLY)
                    ASSERT(!(pixel & 0xFFFFFF));
            }
        }
    }
}

void IFuzzEncodeAll(const uint8_t bytes[64]) {
    uint32_t source[16];
    ImgDxtLoadWords(source, bytes, 16);
    for (const FuzzFormat& format : s_formats) {
        uint32_t pixels[16];
        memcpy(pixels, source, sizeof(pixels));
        uint32_t words[IMG_DXT_MAX_WORDS], count = 0;
        ImgDxtEncodeBlock(words, &count, pixels, format.alphaEnc, format.colorMode);
        ASSERT(count == format.words);

        // Through stored bytes, as images hold blocks.
        uint8_t stored[16];
        ImgDxtStoreWords(stored, words, count);
        uint32_t loaded[IMG_DXT_MAX_WORDS];
        ImgDxtLoadWords(loaded, stored, count);
        uint32_t decoded[16];
        ImgDxtDecodeBlock(decoded, loaded, format.alphaEnc, format.decodeKind);

        const bool oneBit = format.alphaEnc == IMG_DXT_ALPHA_ONE_BIT;
        bool anyTransparent = false;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t alpha = source[i] >> 24, got = decoded[i] >> 24;
            if (oneBit) {
                ASSERT(got == (alpha >= 128 ? 255u : 0u));
                anyTransparent |= alpha < 128;
            } else if (format.colorMode != IMG_DXT_COLOR_LUMINANCE) {
                ASSERT(IFuzzDiff(alpha, got) <= format.alphaError);
            } else {
                ASSERT(got == 255);
            }
        }
        // Blocks with transparent texels are three-colour blocks.
        if (oneBit && anyTransparent)
            ASSERT((words[0] & 0xFFFF) <= words[0] >> 16);
    }
}

void IFuzzSolid(const uint8_t bytes[4]) {
    const uint32_t rgb = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
    for (int three = 0; three < 2; ++three) {
        uint32_t block[2], pixels[16];
        ImgDxtSolidColorBlock(block, rgb, three);
        ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN);
        for (uint32_t pixel : pixels) {
            ASSERT(pixel == pixels[0] && pixel >> 24 == 255);
            for (uint32_t shift = 0; shift < 24; shift += 8)
                ASSERT(IFuzzDiff((pixel >> shift) & 0xFF, (rgb >> shift) & 0xFF) <= (three ? 3u : 2u));
        }
    }
    uint32_t block[4];
    ImgDxtSolidAlphaBlock(block, bytes[3]);
    ImgDxtSolidColorBlock(&block[2], rgb, false);
    uint32_t pixels[16];
    ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN);
    for (uint32_t pixel : pixels)
        ASSERT(pixel >> 24 == bytes[3]);
}

// Every blitter that reads DXT blocks, which come from texture files.
struct FuzzBlt {
    uint32_t dest;
    uint32_t source;
    uint32_t mode;
};

const FuzzBlt s_blts[] = {
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT2, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT3, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT4, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT5, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXTA, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXTL, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXTN, 0},
    {GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0},
    {GR_FORMAT_L8, GR_FORMAT_DXT1, 0},
    {GR_FORMAT_A8, GR_FORMAT_DXT1, 0},
    {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, 0},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, 0},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, 0},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, 0},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, 0},
    {GR_FORMAT_RGB565, GR_FORMAT_DXTL, 0},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, 0},
    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0},
    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB},
    {GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA},
};

constexpr uint8_t FUZZ_GUARD = 0xA5;

// Bytes of a rectangle of pixels or blocks: rows of rowBytes, pitch apart.
size_t IFuzzExtent(uint32_t rows, uint32_t rowBytes, uint32_t pitch) {
    return rows ? (size_t)(rows - 1) * pitch + rowBytes : 0;
}

// Header: width and height (1 to 16 pixels each), then the padding of the
// source and destination pitches; the rest is the source blocks. Buffers
// have exactly the size the image needs, so that the sanitisers see any
// access beyond it; the destination's padding must stay as it was.
void IFuzzBlts(const uint8_t* data, size_t size) {
    if (size < 4)
        return;
    const Coord2u dims = {data[0] % 16 + 1u, data[1] % 16 + 1u};
    const uint32_t sourcePad = data[2] % 16, destPad = data[3] % 16;
    data += 4;
    size -= 4;
    for (const FuzzBlt& blt : s_blts) {
        const CImgBlt* const kernel = ImgBltFind(blt.dest, blt.source, blt.mode);
        ASSERT(kernel);
        const Coord2u sourceBlock = ImgFmtGetBlockSize(blt.source), destBlock = ImgFmtGetBlockSize(blt.dest);
        const uint32_t sourceRow = (dims.x + 3) / 4 * ImgFmtGetBlockBytes(blt.source);
        const uint32_t sourcePitch = sourceRow + sourcePad;
        const size_t sourceBytes =
            IFuzzExtent((dims.y + sourceBlock.y - 1) / sourceBlock.y, sourceRow, sourcePitch);
        if (sourceBytes > size)
            continue;
        const std::vector<uint8_t> source(data, data + sourceBytes);

        const uint32_t destRow = (dims.x + destBlock.x - 1) / destBlock.x * ImgFmtGetBlockBytes(blt.dest);
        const uint32_t destPitch = destRow + destPad;
        const uint32_t destRows = (dims.y + destBlock.y - 1) / destBlock.y;
        std::vector<uint8_t> dest(IFuzzExtent(destRows, destRow, destPitch), FUZZ_GUARD);
        // Kernels that keep part of the destination read it: give it the
        // input's blocks too.
        if (blt.mode)
            memcpy(dest.data(), data, dest.size() < size ? dest.size() : size);
        for (uint32_t row = 0; row + 1 < destRows; ++row)
            memset(&dest[(size_t)row * destPitch + destRow], FUZZ_GUARD, destPad);

        kernel->Blt(dest.data(), nullptr, nullptr, destPitch, source.data(), nullptr, sourcePitch, dims);
        for (uint32_t row = 0; row + 1 < destRows; ++row) {
            for (uint32_t i = 0; i < destPad; ++i)
                ASSERT(dest[(size_t)row * destPitch + destRow + i] == FUZZ_GUARD);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (64u << 10))
        return 0;
    if (size >= 4)
        IFuzzSolid(data);
    IFuzzBlts(data, size);
    for (size_t at = 0; at + 16 <= size; at += 16)
        IFuzzDecodeAll(data + at);
    for (size_t at = 0; at + 64 <= size; at += 64)
        IFuzzEncodeAll(data + at);
    return 0;
}
