// Blits: every triple that a blit can serve, checked against a slow
// reference conversion through ARGB 8888 written here; the checks on what
// callers pass; the walk of ImgBltEx down the levels; and the block kernels'
// own cases.

#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The reference: what every format means in ARGB 8888, one pixel at a time.

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    // Nothing is masked here, so each argument must already fit in 8 bits; a larger value would
    // spill into the channel above it.
    return a << 24 | r << 16 | g << 8 | b;
}
uint32_t A(uint32_t c) {
    return c >> 24;
}
uint32_t R(uint32_t c) {
    return (c >> 16) & 0xFF;
}
uint32_t G(uint32_t c) {
    return (c >> 8) & 0xFF;
}
uint32_t B(uint32_t c) {
    return c & 0xFF;
}
// 17 is 0x11, so the multiplication writes the nibble twice: 8 becomes 0x88 = 136, and 15 becomes
// exactly 255.
uint32_t Up4(uint32_t v) {
    return v * 17;
}
// The top bits are repeated below the value so that the full range is reached: 16 gives 128 | 4 =
// 132, and 31 gives 248 | 7 = 255.
uint32_t Up5(uint32_t v) {
    return v << 3 | v >> 2;
}
// The same bit repetition for six bits: 32 gives 128 | 2 = 130, and 63 gives 252 | 3 = 255.
uint32_t Up6(uint32_t v) {
    return v << 2 | v >> 4;
}
uint32_t Dn4(uint32_t v) {
    // Taking v / 16 off before rounding undoes the spread of Up4, so 136 goes 136 - 8 + 8 = 136
    // and back to 8. It also keeps 255 in range: 255 - 15 + 8 = 248 gives 15, where plain rounding
    // would give 263 >> 4 = 16 and overflow the nibble.
    return (v - v / 16 + 8) >> 4;
}
uint32_t Dn5(uint32_t v) {
    // Inverts Up5 exactly: 132 - 4 + 4 = 132 gives 16, and 255 - 7 + 4 = 252 gives 31, never 32.
    return (v - v / 32 + 4) >> 3;
}
uint32_t Dn6(uint32_t v) {
    // Inverts Up6 exactly: 130 - 2 + 2 = 130 gives 32, and 255 - 3 + 2 = 254 gives 63.
    return (v - v / 64 + 2) >> 2;
}
uint32_t Grey(uint32_t a, uint32_t l) {
    return Argb(a, l, l, l);
}
uint32_t Lum(uint32_t c) {
    // The weights add up to 65793 = 65536 + 257, not 65536. A grey l therefore gives l + (257 * l
    // >> 16), which is l for the whole range: 255 * 65793 = 0xFFFFFF, and the shift leaves 255.
    // With a sum of exactly 1.0 there would be no slack, with a smaller one greys would darken.
    return (14443 * R(c) + 46649 * G(c) + 4701 * B(c)) >> 16;
}

bool IsBlock(uint32_t format) {
    return ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
}

uint32_t PixelBytes(uint32_t format) {
    // Meant for formats that IsBlock rejects; callers take the block path first, since a block
    // format has no whole pixel to address.
    return ImgFmtGetBitsPerPixel(format) / 8;
}

uint32_t Load(const uint8_t* p, uint32_t bytes) {
    // Assembles the value byte by byte, lowest first, so that three-byte pixels and unaligned
    // addresses work alike: the bytes 56 34 12 load as 0x123456. Bits above the pixel stay zero,
    // which Decode relies on when it shifts without masking.
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= (uint32_t)p[i] << (8 * i);
    return v;
}

void Store(uint8_t* p, uint32_t bytes, uint32_t v) {
    // The mirror of Load: the lowest byte goes first, and bits of v above the given byte count are
    // dropped.
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

// rawTop: XRGB 8888 read with its top byte, as when it is the destination.
uint32_t Decode(uint32_t format, uint32_t raw, const uint32_t* palette, bool rawTop) {
    // The raw value must come from Load with the format's own byte count. The palette is read for
    // P 8 alone and may be null otherwise.
    switch (format) {
    case GR_FORMAT_ARGB8888:
        return raw;
    case GR_FORMAT_XRGB8888:
        // As a source the unused top byte counts as opaque. With rawTop it is kept, so that
        // blends, preserved alpha and checks of untouched pixels see the byte that is really
        // stored.
        return rawTop ? raw : raw | 0xFF000000;
    case GR_FORMAT_ARGB4444:
        return Argb(Up4(raw >> 12), Up4((raw >> 8) & 15), Up4((raw >> 4) & 15), Up4(raw & 15));
    case GR_FORMAT_ARGB1555:
        // The single alpha bit becomes 0 or 255, nothing between.
        return Argb(raw & 0x8000 ? 255 : 0, Up5((raw >> 10) & 31), Up5((raw >> 5) & 31), Up5(raw & 31));
    case GR_FORMAT_RGB888:
        return raw | 0xFF000000;
    case GR_FORMAT_RGB565:
        return Argb(255, Up5(raw >> 11), Up6((raw >> 5) & 63), Up5(raw & 31));
    case GR_FORMAT_RGB555:
        return Argb(255, Up5((raw >> 10) & 31), Up5((raw >> 5) & 31), Up5(raw & 31));
    case GR_FORMAT_R32F: {
        const float f = std::bit_cast<float>(raw);
        // The order of the tests settles the odd inputs: 1.0 and above give 255, while negative
        // values, zero and NaN fail both comparisons and give 0. In between the value is rounded
        // down: 0.5 gives floor(127.5) = 127.
        const uint32_t l = f >= 1.0f ? 255 : f > 0.0f ? (uint32_t)std::floor(f * 255.0f) & 255 : 0;
        return Grey(255, l);
    }
    case GR_FORMAT_AL88:
        return Grey(raw >> 8, raw & 255);
    case GR_FORMAT_AL44:
        return Grey(Up4(raw >> 4), Up4(raw & 15));
    case GR_FORMAT_AL8:
        // The one byte serves as both alpha and grey, so 0x40 means 0x40404040.
        return Grey(raw, raw);
    case GR_FORMAT_L8:
        return Grey(255, raw);
    case GR_FORMAT_A8:
        // An alpha-only pixel is white, not black: 0x40 means 0x40FFFFFF.
        return raw << 24 | 0xFFFFFF;
    case GR_FORMAT_P8:
        return palette[raw];
    case GR_FORMAT_VU88:
        // The low byte goes to red and the high byte to green. Flipping the top bit moves signed
        // values to 0..255 with zero in the middle: 0x00 becomes 128, 0x80 becomes 0 and 0x7F
        // becomes 255. Blue has no storage and reads as 255.
        return Argb(255, (raw & 255) ^ 0x80, (raw >> 8) ^ 0x80, 255);
    default:
        ADD_FAILURE() << "no pixel format " << format;
        return 0;
    }
}

uint32_t Encode(uint32_t format, uint32_t c, const uint8_t* matcher) {
    // The matcher is read for P 8 alone. There is no case for R 32F, so CheckCase can accept such
    // a destination only where it compares stored bytes as a copy.
    switch (format) {
    case GR_FORMAT_ARGB8888:
    case GR_FORMAT_XRGB8888:
        return c;
    case GR_FORMAT_ARGB4444:
        return Dn4(A(c)) << 12 | Dn4(R(c)) << 8 | Dn4(G(c)) << 4 | Dn4(B(c));
    case GR_FORMAT_ARGB1555:
        // Alpha is cut at the middle: 127 clears the bit and 128 sets it.
        return (A(c) >= 128 ? 0x8000 : 0) | Dn5(R(c)) << 10 | Dn5(G(c)) << 5 | Dn5(B(c));
    case GR_FORMAT_RGB888:
        return c & 0xFFFFFF;
    case GR_FORMAT_RGB565:
        return Dn5(R(c)) << 11 | Dn6(G(c)) << 5 | Dn5(B(c));
    case GR_FORMAT_RGB555:
        return Dn5(R(c)) << 10 | Dn5(G(c)) << 5 | Dn5(B(c));
    case GR_FORMAT_AL88:
        return A(c) << 8 | Lum(c);
    case GR_FORMAT_AL44:
        return Dn4(A(c)) << 4 | Dn4(Lum(c));
    case GR_FORMAT_AL8:
    case GR_FORMAT_L8:
        // Alpha is dropped even for AL 8, though Decode reads that byte back as alpha too.
        return Lum(c);
    case GR_FORMAT_A8:
        return A(c);
    case GR_FORMAT_P8:
        // The matcher is indexed by the colour as RGB 565, so opaque red looks up entry 31 << 11 =
        // 63488. One more entry, just past the 65536 colours, holds the index for pixels with
        // alpha below 128.
        return A(c) >= 128 ? matcher[Dn5(R(c)) << 11 | Dn6(G(c)) << 5 | Dn5(B(c))] : matcher[65536];
    case GR_FORMAT_VU88:
        return (G(c) ^ 0x80) << 8 | (R(c) ^ 0x80);
    default:
        ADD_FAILURE() << "no packed format " << format;
        return 0;
    }
}

// A block decoded as the format means it.
void DecodeBlock(uint32_t format, const uint8_t* block, uint32_t texels[16], bool stored = false) {
    // An 8-byte block fills two of these words and a 16-byte block all four; the rest stay unset,
    // so the alpha mode passed below must fit the format.
    uint32_t words[4];
    const uint32_t bytes = ImgFmtGetBlockBytes(format);
    ImgDxtLoadWords(words, block, bytes / 4);
    // Blocks are decoded by the library's own ImgDxtDecodeBlock, so the reference is independent
    // in its pixel arithmetic but not in how it reads a block.
    switch (format) {
    case GR_FORMAT_DXT1:
        ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN);
        break;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3:
        // DXT2 holds colour already multiplied by alpha, and the reference works with plain
        // colour, so it is divided out unless the caller asks for the stored form. For DXT3 the
        // stored flag changes nothing.
        ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_EXPLICIT,
                          format == GR_FORMAT_DXT2 && !stored ? IMG_DXT_DECODE_UNPREMULTIPLY
                                                              : IMG_DXT_DECODE_PLAIN);
        break;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTN:
        ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_INTERPOLATED,
                          format == GR_FORMAT_DXT4 && !stored ? IMG_DXT_DECODE_UNPREMULTIPLY
                                                              : IMG_DXT_DECODE_PLAIN);
        // DXTN carries its red in the alpha half of the block. Alpha is moved over red and the
        // pixel made opaque: a decoded 0x80112233 becomes 0xFF802233.
        if (format == GR_FORMAT_DXTN)
            for (int i = 0; i < 16; ++i)
                texels[i] = 0xFF000000 | A(texels[i]) << 16 | (texels[i] & 0xFFFF);
        break;
    case GR_FORMAT_DXTA:
        ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_ALPHA_ONLY);
        // The colour is filled with white to agree with what Decode gives for A 8.
        for (int i = 0; i < 16; ++i)
            texels[i] |= 0xFFFFFF;
        break;
    case GR_FORMAT_DXTL:
        ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_LUMINANCE);
        break;
    default:
        ADD_FAILURE() << "no block format " << format;
    }
}

// What a block format keeps of a colour, before its rounding.
uint32_t BlockMeaning(uint32_t format, uint32_t c) {
    // Applied to the wanted colour before the comparison in Near, since a channel that the format
    // cannot hold would otherwise count as an error.
    switch (format) {
    case GR_FORMAT_DXT1:
        // DXT1 has no partial alpha: from 128 up the texel is opaque, below that it is transparent
        // black, so its colour is lost as well.
        return A(c) >= 128 ? c | 0xFF000000 : 0;
    case GR_FORMAT_DXTA:
        return c | 0xFFFFFF;
    case GR_FORMAT_DXTL:
    case GR_FORMAT_DXTN:
        return c | 0xFF000000;
    default:
        return c;
    }
}

// ---------------------------------------------------------------------------
// Images: level 0 only, with a pitch wider than the row so that a blit that
// strays off its rows shows up in the gaps.

struct Image {
    uint32_t format;
    Coord2u dims;
    // In bytes, from one row to the next. For block formats a row is a row of blocks, four pixels
    // high, so Row takes y / 4 there.
    uint32_t pitch;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> palette;

    uint8_t* Row(uint32_t row) { return bytes.data() + (size_t)row * pitch; }
    const uint8_t* Row(uint32_t row) const { return bytes.data() + (size_t)row * pitch; }
    // An image without a palette yields null, which is what the blit functions are handed for
    // formats other than P 8.
    const uint32_t* Palette() const { return palette.empty() ? nullptr : palette.data(); }
};

// Content the block formats can hold without loss of shape: with a block
// format on either side every 4 x 4 block is one colour, so that the bound
// on block rounding stays small; otherwise every pixel is random.
Image MakeImage(uint32_t format, const Coord2u& dims, bool uniformBlocks, std::mt19937& random) {
    Image image;
    image.format = format;
    image.dims = dims;
    // Sizes for block formats must be multiples of 4, as the division drops the rest. A 16 x 16
    // image has 4 rows of 4 blocks.
    const uint32_t rows = IsBlock(format) ? dims.y / 4 : dims.y;
    const uint32_t rowBytes =
        IsBlock(format) ? dims.x / 4 * ImgFmtGetBlockBytes(format) : dims.x * PixelBytes(format);
    // The 8 spare bytes are the gap that CheckCase compares after the blit. A 16-pixel row of ARGB
    // 8888 takes 64 bytes and gets a pitch of 72.
    image.pitch = rowBytes + 8;
    image.bytes.resize((size_t)image.pitch * rows);
    // Fills the gaps along with the pixels, so that a stray write there is unlikely to leave the
    // same bytes. For most pixel formats this is already the final content.
    for (uint8_t& byte : image.bytes)
        byte = (uint8_t)random();
    if (format == GR_FORMAT_P8) {
        image.palette.resize(256);
        for (uint32_t& entry : image.palette)
            entry = random();
    }
    if (IsBlock(format)) {
        for (uint32_t row = 0; row < rows; ++row) {
            for (uint32_t column = 0; column < dims.x / 4; ++column) {
                uint8_t* const block = image.Row(row) + column * ImgFmtGetBlockBytes(format);
                // The ends of the range are drawn on purpose: a quarter of the blocks get alpha 0,
                // a third of the remaining three quarters get 255, and the other half get a random
                // value.
                const uint32_t alpha = random() % 4 == 0 ? 0 : random() % 3 == 0 ? 255 : random() & 255;
                uint32_t rgb = random() & 0xFFFFFF;
                // Premultiplied colour may not exceed its alpha, or dividing the alpha out would
                // leave the 8-bit range. With alpha 51 a channel of 200 is stored as 200 * 51 /
                // 255 = 40.
                if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT4)
                    rgb = Argb(0, R(rgb) * alpha / 255, G(rgb) * alpha / 255, B(rgb) * alpha / 255);
                uint32_t color[2], alphaHalf[2];
                ImgDxtSolidColorBlock(color, rgb, false);
                if (format == GR_FORMAT_DXT1) {
                    // Transparency in DXT1 is chosen by the order of the two endpoints: when the
                    // first is not above the second, index 3 means transparent. So the halves of
                    // the endpoint word are swapped and the index word is set to 3 for all sixteen
                    // texels.
                    if (alpha < 128)
                        color[0] = (color[0] << 16 | color[0] >> 16), color[1] = 0xFFFFFFFF;
                    // A DXT1 block is these two words alone; going on would write an alpha half
                    // into the next block.
                    ImgDxtStoreWords(block, color, 2);
                    continue;
                }
                ImgDxtSolidAlphaBlock(alphaHalf, alpha);
                // These formats store four bits of alpha per texel instead of two endpoints and
                // indices, so the half just built is replaced. Alpha 128 gives (1920 + 128) / 255
                // = 8, and the multiplication repeats it in eight texels per word: 0x88888888.
                if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3) {
                    const uint32_t nibble = (alpha * 15 + 128) / 255;
                    alphaHalf[0] = alphaHalf[1] = nibble * 0x11111111u;
                }
                // The alpha half comes first and the colour half follows at byte 8; DXTA consists
                // of the alpha half alone.
                ImgDxtStoreWords(block, alphaHalf, 2);
                if (format != GR_FORMAT_DXTA)
                    ImgDxtStoreWords(block + 8, color, 2);
            }
        }
        return image;
    }
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            uint8_t* const pixel = image.Row(y) + x * PixelBytes(format);
            // Copies the block's top left pixel, so (6, 5) takes its value from (4, 4). Going
            // through rows and columns in rising order guarantees that this pixel is already
            // final, which matters for R 32F, where it is written in the branch below.
            if (uniformBlocks && (x % 4 || y % 4))
                memcpy(pixel, image.Row(y - y % 4) + (x - x % 4) * PixelBytes(format), PixelBytes(format));
            else if (format == GR_FORMAT_R32F) {
                // Values that a conversion must clamp or that sit on its limits; about one pixel
                // in eight gets one. The others are spread evenly from 0 to 1, as random bits
                // would mostly be useless floats.
                static const float kOdd[] = {-1.0f, 2.0f, NAN, 1.0f, 0.0f};
                const float f = random() % 8 == 0 ? kOdd[random() % 5] : (float)(random() % 1000) / 999.0f;
                Store(pixel, 4, std::bit_cast<uint32_t>(f));
            }
        }
    }
    return image;
}

uint32_t PixelAt(const Image& image, uint32_t x, uint32_t y, bool rawTop) {
    if (IsBlock(image.format)) {
        // The whole block is decoded for one texel. Pixel (6, 5) lies in block column 1 of block
        // row 1, at texel 1 * 4 + 2 = 6.
        uint32_t texels[16];
        DecodeBlock(image.format, image.Row(y / 4) + x / 4 * ImgFmtGetBlockBytes(image.format), texels);
        return texels[y % 4 * 4 + x % 4];
    }
    const uint32_t bytes = PixelBytes(image.format);
    return Decode(image.format, Load(image.Row(y) + x * bytes, bytes), image.Palette(), rawTop);
}

// The stored colour of a premultiplied block, for the block blends that add
// it as it is.
uint32_t StoredAt(const Image& image, uint32_t x, uint32_t y) {
    // For formats other than DXT2 and DXT4 this gives the same as PixelAt.
    uint32_t texels[16];
    DecodeBlock(image.format, image.Row(y / 4) + x / 4 * ImgFmtGetBlockBytes(image.format), texels, true);
    return texels[y % 4 * 4 + x % 4];
}

uint32_t Blend(uint32_t s, uint32_t d) {
    // Alpha is rounded to sixteen steps that pick a row of the blend table: 0 gives 0, 128 gives 8
    // and 255 gives 15. The destination uses row 15 - a, so the two weights always add up to 15.
    const uint32_t a = (A(s) * 15 + 128) / 255;
    auto channel = [&](uint32_t sv, uint32_t dv) {
        return g_alphaBlendTable[a][sv] + g_alphaBlendTable[15 - a][dv];
    };
    // The resulting alpha is the larger of the two, not a composite of both.
    return Argb(std::max(A(s), A(d)), channel(R(s), R(d)), channel(G(s), G(d)), channel(B(s), B(d)));
}

// A block blend of a premultiplied source: its stored colour is added as it
// is, saturating.
uint32_t BlendPremultiplied(uint32_t stored, uint32_t sourceAlpha, uint32_t d) {
    // The colour was multiplied by the exact alpha but the destination is weighted by the rounded
    // one, so the sum can pass 255. Alpha 8 gives 248 / 255 = 0: the destination keeps weight 15
    // while the stored colour can still add up to 8. Hence the clamp.
    const uint32_t a = (sourceAlpha * 15 + 128) / 255;
    auto channel = [&](uint32_t sv, uint32_t dv) {
        return std::min(255u, sv + g_alphaBlendTable[15 - a][dv]);
    };
    return Argb(std::max(sourceAlpha, A(d)), channel(R(stored), R(d)), channel(G(stored), G(d)),
                channel(B(stored), B(d)));
}

struct Case {
    uint32_t dest;
    uint32_t source;
    // A combination of the GR_BLT flags; 0 is a plain conversion.
    uint32_t mode;
};

std::string Name(const Case& c) {
    std::string name;
    // Format names are 16-bit characters, narrowed one by one, which keeps them intact only while
    // they are ASCII.
    for (const char16_t* p = ImgFmtGetName(c.dest); *p; ++p)
        name += (char)*p;
    name += " <- ";
    for (const char16_t* p = ImgFmtGetName(c.source); *p; ++p)
        name += (char)*p;
    return name + " mode " + std::to_string(c.mode);
}

// What the destination pixel should mean after the blit.
uint32_t Expected(const Case& c, bool direct, const Image& source, uint32_t sx, uint32_t sy, uint32_t d) {
    // Applies to the source as well: between two XRGB 8888 images the source's top byte is carried
    // along and not taken as opaque.
    const bool rawTop = c.dest == GR_FORMAT_XRGB8888;
    const uint32_t s = PixelAt(source, sx, sy, rawTop);
    uint32_t r = s;
    if (c.mode & GR_BLT_BLEND) {
        // The special rules here belong to single kernels that see both formats at once. A blend
        // in two passes follows the plain Blend, which is why they depend on direct.
        const bool premultipliedBlock =
            direct && IsBlock(c.dest) && (c.source == GR_FORMAT_DXT2 || c.source == GR_FORMAT_DXT4);
        if (direct && c.dest == GR_FORMAT_P8 && c.source == GR_FORMAT_P8)
            r = A(s) >= 128 ? s : d; // the palette blend: opaque source pixels replace
        else if (direct && c.dest == GR_FORMAT_DXTA && c.source == GR_FORMAT_DXTA)
            r = s; // a plain copy
        else if (premultipliedBlock)
            r = BlendPremultiplied(StoredAt(source, sx, sy), A(s), d);
        else
            r = Blend(s, d);
    }
    // Preserving comes after blending, so the kept channels are the old destination's and not
    // blended ones.
    if (c.mode & GR_BLT_PRESERVE_DEST_ALPHA)
        r = (r & 0xFFFFFF) | (d & 0xFF000000);
    if (c.mode & GR_BLT_PRESERVE_DEST_RGB)
        r = (d & 0xFFFFFF) | (r & 0xFF000000);
    return r;
}

// Block rounding: every channel of a colour weighted by its alpha within
// this of the reference, and alpha too.
constexpr int BLOCK_BOUND = 12;

bool Near(uint32_t format, uint32_t got, uint32_t want) {
    // From here on want holds only what the format can express, so a transparent DXT1 texel is
    // compared with 0.
    want = BlockMeaning(format, want);
    // Weighting by alpha makes colour errors count as much as they show: 200 at alpha 51 counts as
    // 40, and at alpha 0 any colour is right.
    auto weighted = [](uint32_t c, uint32_t shift) { return (int)(((c >> shift) & 255) * A(c) / 255); };
    if (std::abs((int)A(got) - (int)A(want)) > BLOCK_BOUND)
        return false;
    for (uint32_t shift : {0u, 8u, 16u})
        if (std::abs(weighted(got, shift) - weighted(want, shift)) > BLOCK_BOUND)
            return false;
    return true;
}

struct Placement {
    const char* name;
    // For a whole image destPos is not used, and sourceRect must cover the image because the pixel
    // offsets are taken from it.
    bool whole; // ImgBlt of the whole image, else ImgBltEx
    // Like the corners of sourceRect, a multiple of 4 in the table below, so that block formats
    // can take the same placements.
    Coord2u destPos;
    ImgRect sourceRect;
};

// Rectangles reach every edge: the whole image; one cut by the right and
// bottom edges of the destination; one from the source's far corner into the
// destination's near corner.
const Placement kPlacements[] = {
    {"whole", true, {0, 0}, {0, 0, 16, 16}},
    {"clipped", false, {8, 4}, {4, 0, 16, 16}},
    {"corner", false, {0, 0}, {8, 12, 16, 16}},
};

void CheckCase(const Case& c, bool direct, const Placement& placement, std::mt19937& random) {
    SCOPED_TRACE(Name(c) + " " + placement.name);
    const Coord2u dims = {16, 16};
    // A block format on one side makes both images uniform per block, because the destination's
    // old pixels also enter blends and preserved channels.
    const bool uniform = IsBlock(c.dest) || IsBlock(c.source);
    const Image source = MakeImage(c.source, dims, uniform, random);
    Image dest = MakeImage(c.dest, dims, uniform, random);
    // A full copy, needed both for the old pixels that go into the expected result and for proving
    // what the blit left alone.
    const Image before = dest;
    const uint32_t* const destPalette = dest.Palette();
    // Owned by this function and freed with ImgPalFreeInverse. Encode takes its P 8 indices from
    // this table, so the comparison covers how a kernel uses the table, not how good its matches
    // are.
    uint8_t* matcher = destPalette ? ImgPalBuildInverse(destPalette) : nullptr;

    void* destBits[1] = {dest.bytes.data()};
    const void* sourceBits[1] = {source.bytes.data()};
    uint32_t passes = 0;
    bool done;
    ImgRect destRect;
    if (placement.whole) {
        done = ImgBlt(destBits, destPalette, c.dest, &dest.pitch, sourceBits, source.Palette(), c.source,
                      &source.pitch, dims, 1, c.mode, &passes);
        destRect = {0, 0, 16, 16};
    } else {
        done = ImgBltEx(destBits, destPalette, c.dest, placement.destPos, dims, &dest.pitch, sourceBits,
                        source.Palette(), c.source, placement.sourceRect, dims, &source.pitch, 1, c.mode,
                        &passes);
        // The covered area is the source rectangle cut at the destination's edges. For "clipped" a
        // 12 x 16 rectangle at (8, 4) is left with 8 x 12 pixels, so destRect becomes {8, 4, 16,
        // 16}.
        const ImgRect& s = placement.sourceRect;
        destRect = {placement.destPos.x, placement.destPos.y,
                    placement.destPos.x + std::min(s.x1 - s.x0, dims.x - placement.destPos.x),
                    placement.destPos.y + std::min(s.y1 - s.y0, dims.y - placement.destPos.y)};
    }
    // ImgBltEx keeps only what the destination has.
    const uint32_t destClass = ImgFmtClassify(c.dest);
    const bool keeps = (!(c.mode & GR_BLT_PRESERVE_DEST_RGB) || (destClass & IMG_FMT_COLOR)) &&
                       (!(c.mode & GR_BLT_PRESERVE_DEST_ALPHA) || (destClass & IMG_FMT_ALPHA));
    // ImgBltEx must refuse to preserve a channel that the destination lacks, and must leave the
    // bytes alone when it does. ImgBlt is not held to this, so the whole placement goes on.
    if (!placement.whole && !keeps) {
        EXPECT_FALSE(done);
        EXPECT_EQ(before.bytes, dest.bytes);
        if (matcher)
            ImgPalFreeInverse(matcher);
        return;
    }
    ASSERT_TRUE(done);
    // Copies (and the blends that are copies for want of alpha) move the
    // stored bytes.
    static const uint32_t kBlendCopies[] = {GR_FORMAT_RGB888, GR_FORMAT_RGB565, GR_FORMAT_RGB555,
                                            GR_FORMAT_L8,     GR_FORMAT_VU88,   GR_FORMAT_DXTA,
                                            GR_FORMAT_DXTL};
    // Limited to a single pass, as two passes decode and encode again and need not reproduce the
    // stored bytes.
    const bool copies =
        direct && c.dest == c.source &&
        (c.mode == 0 ||
         (c.mode == GR_BLT_BLEND && std::count(std::begin(kBlendCopies), std::end(kBlendCopies), c.dest)));
    // The reported count must agree with what ImgBltFindPasses promised for the triple.
    EXPECT_EQ(direct ? 1u : 2u, passes);

    // Signed, since the offset can be negative: for "clipped" it is 4 - 8 = -4. Adding it to the
    // unsigned x below wraps round to the right column, so x = 8 reads source column 4.
    const int offsetX = (int)placement.sourceRect.x0 - (int)destRect.x0;
    const int offsetY = (int)placement.sourceRect.y0 - (int)destRect.y0;
    // The loops stop after four failures, so that one broken kernel does not report all 256
    // pixels.
    int failures = 0;
    for (uint32_t y = 0; y < dims.y && failures < 4; ++y) {
        for (uint32_t x = 0; x < dims.x && failures < 4; ++x) {
            const bool inside = x >= destRect.x0 && x < destRect.x1 && y >= destRect.y0 && y < destRect.y1;
            const bool rawTop = c.dest == GR_FORMAT_XRGB8888;
            const uint32_t old = PixelAt(before, x, y, rawTop);
            const uint32_t got = PixelAt(dest, x, y, rawTop);
            // Pixels outside the rectangle are held to their old value and skip the conversion
            // checks, as they have no source pixel.
            if (!inside) {
                if (got != old)
                    ++failures, ADD_FAILURE() << "changed outside at " << x << ", " << y;
                continue;
            }
            if (copies) {
                const uint32_t sx = x + offsetX, sy = y + offsetY;
                // Block copies are compared texel by texel after decoding, pixel formats by their
                // stored bytes.
                const bool same = IsBlock(c.dest)
                                      ? got == PixelAt(source, sx, sy, rawTop)
                                      : !memcmp(dest.Row(y) + x * PixelBytes(c.dest),
                                                source.Row(sy) + sx * PixelBytes(c.dest), PixelBytes(c.dest));
                if (!same)
                    ++failures, ADD_FAILURE() << "not copied at " << x << ", " << y;
                continue;
            }
            const uint32_t want = Expected(c, direct, source, x + offsetX, y + offsetY, old);
            // Encoders may round a block differently, so blocks are checked against a bound; pixel
            // formats below must match to the bit.
            if (IsBlock(c.dest)) {
                if (!Near(c.dest, got, want))
                    ++failures, ADD_FAILURE()
                                    << std::hex << "at " << std::dec << x << ", " << y << std::hex << ": got "
                                    << got << ", want about " << want << " from " << old;
                continue;
            }
            const uint32_t bytes = PixelBytes(c.dest);
            const uint32_t raw = Load(dest.Row(y) + x * bytes, bytes);
            // The comparison is made in the stored form, so a kernel that rounds differently from
            // Dn4, Dn5, Dn6 or Lum by one step fails.
            const uint32_t wantRaw = Encode(c.dest, want, matcher);
            if (raw != wantRaw)
                ++failures, ADD_FAILURE()
                                << std::hex << "at " << std::dec << x << ", " << y << std::hex << ": got "
                                << raw << ", want " << wantRaw << " for " << want << " over " << old;
        }
    }
    // The gaps between rows stay as they were.
    const uint32_t rows = IsBlock(c.dest) ? 4 : 16;
    // Takes off the 8 bytes that MakeImage added to the pitch.
    const size_t rowBytes = dest.pitch - 8;
    for (uint32_t row = 0; row < rows; ++row)
        EXPECT_EQ(0, memcmp(dest.Row(row) + rowBytes, before.Row(row) + rowBytes, 8)) << "gap of row " << row;
    if (matcher)
        ImgPalFreeInverse(matcher);
}

} // namespace

// Every triple a blit can serve, directly or in two passes, in every
// placement; the registered ones among them are every blitter there is.
TEST(ImgBlt, EveryTripleMatchesTheReference) {
    // The fixed seed makes a failure repeatable, but one generator runs through all cases, so
    // adding or skipping a case changes the images of those after it.
    std::mt19937 random(1234);
    uint32_t served = 0, registered = 0;
    for (uint32_t mode = 0; mode < IMG_BLT_MODES; ++mode) {
        for (uint32_t dest = 0; dest < GR_FORMATS; ++dest) {
            for (uint32_t source = 0; source < GR_FORMATS; ++source) {
                const CImgBlt *one, *two;
                // MakeImage gives each P 8 image its own random palette, so a pair of P 8 images
                // must be looked up as having different palettes.
                const bool samePalette = dest != GR_FORMAT_P8 || source != GR_FORMAT_P8;
                if (!ImgBltFindPasses(dest, source, mode, samePalette, &one, &two)) {
                    // A triple that cannot be served at all must not have a kernel of its own
                    // either.
                    EXPECT_EQ(nullptr, ImgBltFind(dest, source, mode));
                    continue;
                }
                ++served;
                registered += ImgBltFind(dest, source, mode) != nullptr;
                // A null second pass means that one kernel does the job, which selects the direct
                // rules in Expected and CheckCase.
                for (const Placement& placement : kPlacements)
                    CheckCase({dest, source, mode}, !two, placement, random);
            }
        }
    }
    // Equal counts show that the loops met each registered blitter; one registered under a triple
    // that the search refuses would be missed here.
    EXPECT_EQ(ImgKernelGetCount(IMG_KERNEL_BLT), registered);
    // Two-pass triples must exist too, or that path would go untested.
    EXPECT_GT(served, registered);
}

namespace {

// An ARGB 8888 chain whose levels are unrelated random pixels, so that a
// level copied from the source and one filtered from the level above differ.
struct Chain {
    Chain(const Coord2u& dims, uint32_t levels, std::mt19937& random) : dims(dims) {
        for (uint32_t level = 0; level < levels; ++level) {
            // Each side halves down to 1 and stays there, so chains that are not square, or longer
            // than needed, still have a pixel per level. At has to use the same row width.
            pixels.emplace_back((size_t)std::max(1u, dims.x >> level) * std::max(1u, dims.y >> level));
            for (uint32_t& pixel : pixels.back())
                pixel = random() | 0xFF000000;
        }
        for (auto& level : pixels)
            bits.push_back(level.data());
    }
    uint32_t At(uint32_t level, uint32_t x, uint32_t y) const {
        return pixels[level][(size_t)y * std::max(1u, dims.x >> level) + x];
    }
    Coord2u dims;
    std::vector<std::vector<uint32_t>> pixels;
    // Points into pixels. Copying a Chain copies these pointers too, and they go on naming the
    // original's pixels, so a copy is to be read through At or pixels and not through bits.
    std::vector<void*> bits;
};

} // namespace

// A rectangle that stays in phase with its source is blitted on every level;
// one whose start halves to half a pixel has its lower levels rebuilt from the
// level above, and only around the rectangle.
TEST(ImgBlt, ExBlitsLevelsInPhaseAndRebuildsTheRest) {
    struct Row {
        Coord2u destPos;
        // How many levels, counted from 0, are expected to be copied from the source; the rest are
        // expected to be filtered.
        uint32_t directLevels;
    };
    // A start of 8 halves to 4, 2 and 1, whole on all four levels. A start of 2 halves to 1 and
    // then to a half, so only levels 0 and 1 can be copied.
    for (const Row& row : {Row{{8, 8}, 4}, Row{{2, 0}, 2}}) {
        SCOPED_TRACE(row.destPos.x);
        std::mt19937 random(7);
        Chain dest({64, 64}, 4, random);
        const Chain source({8, 8}, 4, random);
        const Chain before = dest;
        uint32_t passes = 0;
        ASSERT_TRUE(ImgBltEx(dest.bits.data(), nullptr, GR_FORMAT_ARGB8888, row.destPos, dest.dims, nullptr,
                             (const void* const*)source.bits.data(), nullptr, GR_FORMAT_ARGB8888,
                             {0, 0, 8, 8}, source.dims, nullptr, 4, 0, &passes));
        EXPECT_EQ(1u, passes);
        for (uint32_t level = 0; level < 4; ++level) {
            const uint32_t side = 64 >> level;
            // The destination pixels the rectangle covers at this level.
            const uint32_t x0 = row.destPos.x >> level, y0 = row.destPos.y >> level;
            // The end is rounded up so that a partly covered pixel counts. For the start at 2 the
            // rectangle ends at 10, and level 2 gives (10 + 3) >> 2 = 3: columns 0 to 2 are
            // covered.
            const uint32_t x1 = (row.destPos.x + 8 + (1u << level) - 1) >> level;
            const uint32_t y1 = (row.destPos.y + 8 + (1u << level) - 1) >> level;
            for (uint32_t y = 0; y < side; ++y) {
                for (uint32_t x = 0; x < side; ++x) {
                    const uint32_t got = dest.At(level, x, y);
                    if (x < x0 || x >= x1 || y < y0 || y >= y1) {
                        ASSERT_EQ(before.At(level, x, y), got)
                            << "level " << level << " at " << x << ", " << y;
                    } else if (level < row.directLevels) {
                        ASSERT_EQ(source.At(level, x - x0, y - y0), got) << "level " << level;
                    } else {
                        // The expected value is averaged from the destination's finished level
                        // above, which the previous turn of the loop has checked. At the
                        // rectangle's rim the four pixels may include old ones from outside it.
                        const uint32_t want = ImgMipAverage4(
                            dest.At(level - 1, 2 * x, 2 * y), dest.At(level - 1, 2 * x + 1, 2 * y),
                            dest.At(level - 1, 2 * x, 2 * y + 1), dest.At(level - 1, 2 * x + 1, 2 * y + 1));
                        ASSERT_EQ(want, got) << "level " << level << " at " << x << ", " << y;
                    }
                }
            }
        }
    }
}

// Whatever a caller gets wrong is refused before anything is written.
TEST(ImgBlt, RefusesWhatItCannotDo) {
    std::mt19937 random(3);
    // Five levels take 16 x 16 down to 1 x 1, which makes a request for six one too many.
    Chain dest({16, 16}, 5, random);
    const Chain source({16, 16}, 5, random);
    const Chain before = dest;
    const void* const* sourceBits = (const void* const*)source.bits.data();
    // Level 0 is valid and only level 1 is null, so the call has to ask for at least two levels to
    // reach it.
    void* nullLevels[5] = {dest.bits[0], nullptr, dest.bits[2], dest.bits[3], dest.bits[4]};
    // Level 0 needs 16 * 4 = 64 bytes per row and gets 60; the lower levels have exactly what they
    // need.
    const uint32_t narrow[5] = {60, 32, 16, 8, 4};
    uint32_t palette[256] = {};
    struct Call {
        const char* name;
        uint32_t destFormat;
        uint32_t sourceFormat;
        void* const* destBits;
        // Null stands for rows without gaps, as in the other tests that pass no pitches.
        const uint32_t* pitches;
        const uint32_t* sourcePalette;
        Coord2u destPos;
        ImgRect rect;
        uint32_t levels;
        uint32_t flags;
    };
    const ImgRect all = {0, 0, 16, 16};
    const Call calls[] = {
        {"13 levels",
         GR_FORMAT_ARGB8888,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {0, 0},
         all,
         13,
         0},
        {"a null level",
         GR_FORMAT_ARGB8888,
         GR_FORMAT_ARGB8888,
         nullLevels,
         nullptr,
         nullptr,
         {0, 0},
         all,
         2,
         0},
        {"a pitch below the row",
         GR_FORMAT_ARGB8888,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         narrow,
         nullptr,
         {0, 0},
         all,
         1,
         0},
        {"both preserve flags",
         GR_FORMAT_ARGB8888,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {0, 0},
         all,
         1,
         GR_BLT_PRESERVE_DEST_ALPHA | GR_BLT_PRESERVE_DEST_RGB},
        {"no format", GR_FORMATS, GR_FORMAT_ARGB8888, dest.bits.data(), nullptr, nullptr, {0, 0}, all, 1, 0},
        {"P 8 without a palette",
         GR_FORMAT_ARGB8888,
         GR_FORMAT_P8,
         dest.bits.data(),
         nullptr,
         nullptr,
         {0, 0},
         all,
         1,
         0},
        {"no kernel: R 32F blended",
         GR_FORMAT_R32F,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {0, 0},
         all,
         1,
         GR_BLT_BLEND},
        {"no kernel: RGB 565 keeping alpha",
         GR_FORMAT_RGB565,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {0, 0},
         all,
         1,
         GR_BLT_PRESERVE_DEST_ALPHA},
        {"a rectangle past the source",
         GR_FORMAT_ARGB8888,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {0, 0},
         {8, 8, 24, 16},
         1,
         0},
        {"a rectangle turned over",
         GR_FORMAT_ARGB8888,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {0, 0},
         {8, 8, 4, 16},
         1,
         0},
        {"a position past the destination",
         GR_FORMAT_ARGB8888,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {17, 0},
         all,
         1,
         0},
        {"nothing left to blit",
         GR_FORMAT_ARGB8888,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {16, 0},
         all,
         1,
         0},
        {"more levels than the chain",
         GR_FORMAT_ARGB8888,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {0, 0},
         all,
         6,
         0},
        {"a DXT1 rectangle off the block grid",
         GR_FORMAT_DXT1,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {0, 0},
         {0, 0, 6, 8},
         1,
         0},
        {"a DXT1 position off the block grid",
         GR_FORMAT_DXT1,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         nullptr,
         {2, 0},
         {0, 0, 8, 8},
         1,
         0},
        {"P 8 has no mip filter for lower levels",
         GR_FORMAT_P8,
         GR_FORMAT_ARGB8888,
         dest.bits.data(),
         nullptr,
         palette,
         {2, 0},
         {0, 0, 8, 8},
         3,
         0},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // The destination palette is supplied whenever the format needs one, so that a call is
        // refused for the reason in its name and not for a missing palette.
        const uint32_t* const destPalette = call.destFormat == GR_FORMAT_P8 ? palette : nullptr;
        // ImgBlt allows levels past the chain (they stay 1 x 1).
        if (call.destPos.x == 0 && call.rect.x0 == 0 && call.rect.x1 == 16 && call.rect.y1 == 16 &&
            call.levels != 6) {
            // ImgBlt takes no position or rectangle, so only the calls whose mistake lies
            // elsewhere are repeated through it.
            EXPECT_FALSE(ImgBlt(call.destBits, destPalette, call.destFormat, call.pitches, sourceBits,
                                call.sourcePalette, call.sourceFormat, nullptr, {16, 16}, call.levels,
                                call.flags, nullptr));
        }
        EXPECT_FALSE(ImgBltEx(call.destBits, destPalette, call.destFormat, call.destPos, {16, 16},
                              call.pitches, sourceBits, call.sourcePalette, call.sourceFormat, call.rect,
                              {16, 16}, nullptr, call.levels, call.flags, nullptr));
        // Compared after each call, so that a write is reported under the call that made it.
        EXPECT_EQ(before.pixels, dest.pixels);
    }
    // Sizes that are not powers of two, or not whole blocks.
    EXPECT_FALSE(ImgBltEx(dest.bits.data(), nullptr, GR_FORMAT_ARGB8888, {0, 0}, {12, 16}, nullptr,
                          sourceBits, nullptr, GR_FORMAT_ARGB8888, {0, 0, 4, 4}, {16, 16}, nullptr, 1, 0,
                          nullptr));
    // 2 x 2 is a power of two but smaller than a DXT5 block.
    EXPECT_FALSE(ImgBltEx(dest.bits.data(), nullptr, GR_FORMAT_DXT5, {0, 0}, {2, 2}, nullptr, sourceBits,
                          nullptr, GR_FORMAT_ARGB8888, {0, 0, 2, 2}, {16, 16}, nullptr, 1, 0, nullptr));
    // A side of zero is refused when there is a level to convert, unlike the call with zero levels
    // in the next test.
    EXPECT_FALSE(ImgBlt(dest.bits.data(), nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr,
                        GR_FORMAT_ARGB8888, nullptr, {0, 16}, 1, 0, nullptr));
    EXPECT_EQ(before.pixels, dest.pixels);
}

// Levels 0 converts nothing; the passes name the path; a copy between two
// palettes decodes and matches again, one within a palette copies indices.
TEST(ImgBlt, LevelsPassesAndPalettes) {
    uint32_t passes = 0;
    // With no levels nothing is read, so null pointers and a zero size are accepted, and the pass
    // count is still set for the pair of formats.
    EXPECT_TRUE(ImgBlt(nullptr, nullptr, GR_FORMAT_RGB565, nullptr, nullptr, nullptr, GR_FORMAT_ARGB8888,
                       nullptr, {0, 0}, 0, 0, &passes));
    EXPECT_EQ(1u, passes);

    uint32_t paletteA[256], paletteB[256];
    for (uint32_t i = 0; i < 256; ++i) {
        // The two palettes hold the same greys in opposite order: grey g is index g in the first
        // and 255 - g in the second.
        paletteA[i] = 0xFF000000 | i * 0x010101;
        paletteB[i] = 0xFF000000 | (255 - i) * 0x010101;
    }
    uint8_t source[4] = {0, 255, 255, 0}, dest[4] = {};
    void* destBits[1] = {dest};
    const void* sourceBits[1] = {source};
    ASSERT_TRUE(ImgBlt(destBits, paletteA, GR_FORMAT_P8, nullptr, sourceBits, paletteA, GR_FORMAT_P8, nullptr,
                       {4, 1}, 1, 0, &passes));
    EXPECT_EQ(1u, passes);
    // With one palette on both sides the indices must come through unchanged.
    EXPECT_EQ(0, memcmp(dest, source, 4));
    ASSERT_TRUE(ImgBlt(destBits, paletteB, GR_FORMAT_P8, nullptr, sourceBits, paletteA, GR_FORMAT_P8, nullptr,
                       {4, 1}, 1, 0, &passes));
    EXPECT_EQ(2u, passes);
    // Index 0 is black in the first palette, and black is index 255 in the second, so the indices
    // come out exchanged: 0, 255, 255, 0 turns into 255, 0, 0, 255.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(dest, dest + 4));

    // DXT1 to ARGB 4444 has no kernel of its own, DXT3 to ARGB 4444 has.
    uint8_t block[16] = {}, pixels[32] = {};
    // The buffers fit both calls: 16 pixels of 2 bytes, and one block of up to 16 bytes. Only the
    // pass count is checked here.
    void* pixelBits[1] = {pixels};
    const void* blockBits[1] = {block};
    ASSERT_TRUE(ImgBlt(pixelBits, nullptr, GR_FORMAT_ARGB4444, nullptr, blockBits, nullptr, GR_FORMAT_DXT1,
                       nullptr, {4, 4}, 1, 0, &passes));
    EXPECT_EQ(2u, passes);
    ASSERT_TRUE(ImgBlt(pixelBits, nullptr, GR_FORMAT_ARGB4444, nullptr, blockBits, nullptr, GR_FORMAT_DXT3,
                       nullptr, {4, 4}, 1, 0, &passes));
    EXPECT_EQ(1u, passes);

    // Twelve levels of a 1 x 1 image.
    uint32_t one[12], other[12];
    void* oneBits[12];
    const void* otherBits[12];
    for (uint32_t level = 0; level < 12; ++level) {
        // The level number in the low byte makes the values differ, so a level written to the
        // wrong place shows up.
        other[level] = 0x12345600 + level;
        one[level] = 0;
        oneBits[level] = &one[level];
        otherBits[level] = &other[level];
    }
    // The size cannot shrink below 1 x 1, so each of the twelve levels is one pixel that must be
    // copied; ImgBltEx would refuse more levels than the chain has.
    ASSERT_TRUE(ImgBlt(oneBits, nullptr, GR_FORMAT_ARGB8888, nullptr, otherBits, nullptr, GR_FORMAT_ARGB8888,
                       nullptr, {1, 1}, 12, 0, nullptr));
    EXPECT_EQ(0, memcmp(one, other, sizeof(one)));
}
