// Pinned outputs of the codecs: the DXT encoder's blocks, the JPEG writer's
// files and the readers' pixels, each on a fixed set of generated images and
// files, reduced to one 64-bit digest per case. The digests were taken from
// the straightforward code before any of it was tuned for speed; a change of
// any byte here is a change of output, which must be deliberate.

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"
#include "engine/gr/img/tests/imgtestfiles.h"

#include "tests/support/testimage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// FNV-1a over bytes.
class CDigest {
public:
    // Each byte is XORed in before the multiply, and the product wraps at 64 bits. The state
    // carries over between calls, so data added in pieces gives the same digest as the same bytes
    // added at once, while a change in their order gives another.
    void Add(const void* data, size_t bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; ++i)
            m_value = (m_value ^ p[i]) * 0x100000001B3ull;
    }
    // Takes the word's four bytes as they lie in memory, so the pinned digests hold for one byte
    // order.
    void Add(uint32_t word) { Add(&word, sizeof(word)); }
    uint64_t Value() const { return m_value; }

private:
    // The 64-bit FNV offset basis, which is also the digest when nothing has been added.
    uint64_t m_value = 0xCBF29CE484222325ull;
};

// Pads to sixteen lower-case digits, the form of the pinned strings; a value with leading zeros
// such as 0961dc77e6f7cc6b would not match without the padding. Sixteen digits and the terminator
// fit in the twenty bytes.
std::string IHex(uint64_t value) {
    char text[20];
    snprintf(text, sizeof(text), "%016llx", (unsigned long long)value);
    return text;
}

// A small generator of blocks that reach every branch of the encoder: a few
// colours, two-colour edges, noise and grey ramps, with and without alpha.
class CBlockMaker {
public:
    // A 64-bit linear congruential step that wraps by design. The shift by 33 drops the weaker low
    // bits and leaves 31, so the result is below 0x80000000.
    uint32_t Next() {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(m_state >> 33);
    }
    // Fills one block row by row. The number of draws depends on the style: five for the style and
    // colours, then one per texel except in styles 1 and 2. An added, dropped or moved draw
    // changes every later block and so the pinned digests.
    void Make(uint32_t pixels[16]) {
        const uint32_t style = Next() % 6;
        uint32_t colors[4];
        // All four colours are drawn even for styles that use fewer, which keeps the sequence
        // independent of what a style reads.
        for (uint32_t& color : colors)
            color = Next();
        for (uint32_t i = 0; i < 16; ++i) {
            switch (style) {
            case 0: // noise
                pixels[i] = Next();
                break;
            case 1: // one colour
                pixels[i] = colors[0];
                break;
            case 2: // two colours split at a random texel
                // The split is 0 to 15 in row order: 5 gives five texels of the first colour and
                // eleven of the second. 0 gives a block of the second colour alone, and the last
                // texel has the second colour for every split.
                pixels[i] = i < (colors[3] & 15) ? colors[0] : colors[1];
                break;
            case 3: // four colours scattered
                pixels[i] = colors[Next() & 3];
                break;
            case 4: { // a grey ramp with one-bit alpha
                // Texel steps of 17 span 0 to 255 over the block, and the offset of 0 to 15 shifts
                // the ramp. The mask wraps the top: with offset 3, texel 15 is 258 and becomes 2,
                // a hard edge at the end of the ramp.
                const uint32_t v = (i * 17 + (colors[0] & 15)) & 255;
                // Alpha is 0 when the three drawn bits are all zero, about one texel in eight, and
                // 255 otherwise.
                pixels[i] = ((Next() & 7) ? 0xFF000000u : 0) | v << 16 | v << 8 | v;
                break;
            }
            default: // a colour with small noise
                // Red, green and blue keep their high four bits and get new low ones, so a channel
                // of 0x34 lands between 0x30 and 0x3F. Alpha keeps all its bits and can gain some
                // of the low four.
                pixels[i] = (colors[0] & 0xFFF0F0F0) | (Next() & 0x0F0F0F0F);
                break;
            }
        }
    }

private:
    // The fixed seed makes each new maker repeat the same sequence, so every mode and the
    // colour-only case see the same blocks.
    uint64_t m_state = 0x853C49E6748FEA9Bull;
};

// One pairing of alpha coding and colour mode with the digest of everything encoded that way; the
// name serves the failure message.
struct DxtMode {
    const char* name;
    uint32_t alphaEnc;
    uint32_t colorMode;
    const char* digest;
};

// DXT2 and DXT3 differ in colour mode alone, as do DXT4 and DXT5, so a change that moves one
// digest of a pair points at the handling of premultiplied colour. The last two pair interpolated
// alpha with no colour and with luminance.
const DxtMode DXT_MODES[] = {
    {"DXT1", IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN, "7c783b59d7384204"},
    {"DXT2", IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED, "242c4c177910822a"},
    {"DXT3", IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN, "597db03695a6f293"},
    {"DXT4", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED, "0961dc77e6f7cc6b"},
    {"DXT5", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, "27d421c1d983bb7b"},
    {"DXTA", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE, "23651123bfbf77a6"},
    {"DXTL", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_LUMINANCE, "9dfb1336d147aa17"},
};

void IAddDxtBlock(CDigest* digest, const uint32_t source[16], const DxtMode& mode) {
    // The block is copied so that the encoder works on pixels of its own and the caller's block
    // stays as it was. Words past the count are uninitialised and must stay out of the digest.
    uint32_t pixels[16], words[IMG_DXT_MAX_WORDS], count = 0;
    memcpy(pixels, source, sizeof(pixels));
    ImgDxtEncodeBlock(words, &count, pixels, mode.alphaEnc, mode.colorMode);
    digest->Add(words, count * sizeof(uint32_t));
}

// Every block of each kind of generated image, then generated blocks.
TEST(ImgPin, DxtEncoderBlocks) {
    // A multiple of four, so the blocks tile each image exactly: 16 by 16, or 256 blocks per kind.
    constexpr uint32_t SIDE = 64;
    for (const DxtMode& mode : DXT_MODES) {
        // A single digest runs over all images and generated blocks of a mode, so the order of the
        // loops below is part of the pinned value.
        CDigest digest;
        for (uint32_t kind = 0; kind < TEST_IMAGE_KINDS; ++kind) {
            const std::vector<uint32_t> image = TestMakeImage((TestImageKind)kind, SIDE, SIDE, 11);
            for (uint32_t by = 0; by < SIDE; by += 4) {
                for (uint32_t bx = 0; bx < SIDE; bx += 4) {
                    // Gathers four rows of four texels, 16 bytes each. For bx 8 and by 4, row 1
                    // starts at texel 5 * 64 + 8 = 328 of the image.
                    uint32_t block[16];
                    for (uint32_t row = 0; row < 4; ++row)
                        memcpy(&block[row * 4], &image[(by + row) * SIDE + bx], 16);
                    IAddDxtBlock(&digest, block, mode);
                }
            }
        }
        CBlockMaker maker;
        for (uint32_t n = 0; n < 3000; ++n) {
            uint32_t block[16];
            maker.Make(block);
            IAddDxtBlock(&digest, block, mode);
        }
        EXPECT_EQ(mode.digest, IHex(digest.Value())) << mode.name;
    }
}

// The colour half alone at the thresholds its callers use.
TEST(ImgPin, DxtColorBlocks) {
    CDigest digest;
    CBlockMaker maker;
    for (uint32_t n = 0; n < 3000; ++n) {
        uint32_t block[16];
        maker.Make(block);
        // Both thresholds feed the same digest, 0 before 128 for each block, so 3000 blocks add
        // 6000 pairs of words.
        for (const uint32_t threshold : {0u, 128u}) {
            uint32_t endpoints = 0, indices = 0;
            ImgDxtEncodeColorBlock(&endpoints, &indices, block, threshold);
            digest.Add(endpoints);
            digest.Add(indices);
        }
    }
    EXPECT_EQ("2325ffe79b170572", IHex(digest.Value()));
}

TEST(ImgPin, JpegWriterFiles) {
    struct Case {
        TestImageKind kind;
        Coord2u dims;
        const char* digest;
    };
    // JPEG codes blocks of 8 by 8. The 64 by 48 image fills them exactly, while 13 by 7, 97 by 65
    // and 1 by 1 leave partly covered blocks at the right and bottom, which pins how the writer
    // pads them.
    const Case cases[] = {
        {TEST_IMAGE_SKY, {64, 48}, "e2dba379cdc2f58c"},    {TEST_IMAGE_STONE, {200, 120}, "66da2816d0731c4a"},
        {TEST_IMAGE_FOLIAGE, {13, 7}, "9e7d7f6e4306db21"}, {TEST_IMAGE_DECAL, {97, 65}, "3424b5f5a7082873"},
        {TEST_IMAGE_STONE, {1, 1}, "06d7219c5af26bf4"},
    };
    for (const Case& test : cases) {
        std::vector<uint32_t> pixels = TestMakeImage(test.kind, test.dims.x, test.dims.y, 3);
        void* bits[1] = {pixels.data()};
        TArray<uint8_t> file;
        // A failed write ends the test here, before a digest of a partial file could be compared.
        ASSERT_TRUE(ImgJpegEncode(bits, nullptr, GR_FORMAT_XRGB8888, test.dims, 1, &file));
        CDigest digest;
        digest.Add(file.Data(), file.Count());
        EXPECT_EQ(test.digest, IHex(digest.Value())) << TestImageKindName(test.kind);
    }
}

// The corners of the colour cube in blocks and single pixels: the largest
// sums the colour conversion and the transform meet.
TEST(ImgPin, JpegWriterExtremes) {
    const Coord2u dims = {48, 40};
    std::vector<uint32_t> pixels(dims.x * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            // Picks a corner from 0 to 7 per block of 8 by 8; from row 24 down, odd texels take
            // the next corner, giving a checkerboard of the highest frequency. At x 17, y 9 it is
            // 2 + 3 = 5, red and blue. In row 24, x 0 gives 9 % 8 = 1, red, and x 1 gives 10 % 8 =
            // 2, green.
            const uint32_t corner = (x / 8 + y / 8 * 3 + (x + y) % 2 * (y >= 24)) % 8;
            pixels[y * dims.x + x] =
                (corner & 1 ? 0xFF0000 : 0) | (corner & 2 ? 0x00FF00 : 0) | (corner & 4 ? 0x0000FF : 0);
        }
    }
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> file;
    ASSERT_TRUE(ImgJpegEncode(bits, nullptr, GR_FORMAT_XRGB8888, dims, 1, &file));
    CDigest digest;
    digest.Add(file.Data(), file.Count());
    EXPECT_EQ("a5db1a91166285f7", IHex(digest.Value()));
}

using DetectFn = bool (*)(const uint8_t*, size_t, uint32_t*, Coord2u*, uint32_t*);
using DecodeFn = bool (*)(const std::string&, const CImgTestImage&);

// Gives the detector the exact signature of DetectFn: a call converts its arguments, but a
// function pointer must match type for type.
bool ITgaDetect(const uint8_t* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return ImgTgaDetect(data, bytes, format, dims, levels);
}

// Detects and decodes a file; the digest of every level and the palette,
// or "unrecognised".
template <class TDecode>
std::string IReadDigest(const std::string& file, DetectFn detect, TDecode decode) {
    uint32_t format = GR_FORMATS, levels = 0;
    Coord2u dims = {};
    // A refusal is a pinned result like any other; the text can't be mistaken for sixteen hex
    // digits.
    if (!detect((const uint8_t*)file.data(), file.size(), &format, &dims, &levels))
        return "unrecognised";
    // The buffers are sized by what detection reported, so detection has to succeed before
    // anything is decoded.
    CImgTestImage image(format, dims, levels);
    // A known fill makes palette entries that the decoder leaves alone the same on every run, and
    // makes a change in which entries it writes visible in the digest.
    if (image.palette)
        memset(image.palette, 0x5A, 256 * 4);
    // This can arise for TGA alone: the decode lambdas of the other readers return true in every
    // case.
    if (!decode(file, image))
        return "failed";
    CDigest digest;
    // The format goes in first, so equal bytes read as another format still give another digest.
    digest.Add(format);
    for (uint32_t level = 0; level < levels; ++level) {
        const std::string bytes = ImgTestLevelBytes(image, level);
        digest.Add(bytes.data(), bytes.size());
    }
    if (image.palette)
        digest.Add(image.palette, 256 * 4);
    return IHex(digest.Value());
}

std::string IWrite(bool (*encode)(const void* const[], const uint32_t*, uint32_t, const Coord2u&, uint32_t,
                                  TArray<uint8_t>*),
                   uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t seed) {
    CImgTestImage image(format, dims, levels);
    ImgTestFill(&image, seed);
    TArray<uint8_t> out;
    // A function that returns a value can't use ASSERT_TRUE, so a failed write is recorded and the
    // call goes on. ReaderPixels stops at a case whose file is empty.
    EXPECT_TRUE(encode(image.bits, image.palette, format, dims, levels, &out));
    return ImgTestBytes(out);
}

std::string ITgaRead(const std::string& file) {
    return IReadDigest(file, ITgaDetect, [](const std::string& data, const CImgTestImage& image) {
        return ImgTgaDecode(data.data(), data.size(), image.format, image.dims, image.levels, image.bits,
                            image.palette);
    });
}

// The decoder's outcome isn't reported to IReadDigest here; wrong pixels show up as a different
// digest.
std::string IPcxRead(const std::string& file) {
    return IReadDigest(file, ImgPcxDetect, [](const std::string& data, const CImgTestImage& image) {
        ImgPcxDecode((const uint8_t*)data.data(), data.size(), image.format, image.dims, image.levels,
                     image.bits, image.palette);
        return true;
    });
}

std::string IDcxRead(const std::string& file) {
    return IReadDigest(file, ImgDcxDetect, [](const std::string& data, const CImgTestImage& image) {
        ImgDcxDecode((const uint8_t*)data.data(), data.size(), image.format, image.dims, image.levels,
                     image.bits, image.palette);
        return true;
    });
}

std::string IPsdRead(const std::string& file) {
    return IReadDigest(file, ImgPsdDetect, [](const std::string& data, const CImgTestImage& image) {
        ImgPsdDecode((const uint8_t*)data.data(), data.size(), image.format, image.dims, image.levels,
                     image.bits, image.palette);
        return true;
    });
}

// The run-length form of a raw PSD file our writer made: the same header
// and sections, compression 1, the count table and the coded rows.
std::string IPsdToRle(const std::string& raw, uint32_t channels, const Coord2u& dims) {
    // Each channel is a plane of one byte per pixel. The planes end the file, so their start is
    // counted back from its end: at 61 by 37, four planes of 2257 bytes begin 9028 bytes before
    // it.
    const size_t planeBytes = (size_t)dims.x * dims.y;
    const size_t dataOffset = raw.size() - planeBytes * channels;
    // Drops the two bytes in front of the planes, the old compression value; the new value 1
    // follows, high byte first.
    std::string file = raw.substr(0, dataOffset - 2);
    file += '\0';
    file += '\1';
    // Counts and rows are collected apart because the file holds the counts of all channels before
    // the first coded row.
    std::string table, rows;
    for (uint32_t channel = 0; channel < channels; ++channel) {
        for (uint32_t y = 0; y < dims.y; ++y) {
            const uint8_t* row = (const uint8_t*)raw.data() + dataOffset + channel * planeBytes + y * dims.x;
            const std::vector<uint8_t> coded = TestPackBits(row, dims.x);
            // Counts are 16 bits with the high byte first: 300 coded bytes are stored as 01 2C. A
            // coded row must therefore stay below 65536 bytes.
            table += (char)(coded.size() >> 8);
            table += (char)coded.size();
            rows.append(coded.begin(), coded.end());
        }
    }
    return file + table + rows;
}

// A file in memory with the function that reads it back to a digest, so that one loop can run all
// the formats.
struct ReadCase {
    std::string name;
    std::string file;
    std::string (*read)(const std::string&);
};

// Builds the generated files first and the fixtures after them. Results are matched to
// READ_DIGESTS by position, so a new case needs its digest at the same index.
std::vector<ReadCase> IReadCases() {
    std::vector<ReadCase> cases;
    // Odd in both directions, so rows fill no whole number of even-sized units and padding comes
    // into play.
    const Coord2u dims = {61, 37};
    // Each write takes the next seed. A write inserted between the others shifts the seeds after
    // it and with them their digests; one added after the last write leaves the rest alone.
    uint32_t seed = 1;
    for (const uint32_t format : {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888, GR_FORMAT_RGB555,
                                  GR_FORMAT_L8, GR_FORMAT_A8, GR_FORMAT_P8}) {
        const std::string file = IWrite(ImgTgaEncode, format, dims, 1, seed++);
        cases.push_back({"tga " + std::to_string(format), file, ITgaRead});
        // The same pixels uncompressed, top row first and right to left.
        std::string plain = IWrite(ImgTgaEncode, format, {200, 3}, 1, seed++);
        // Byte 17 of a TGA header is the image descriptor: 0x20 says top row first and 0x10 says
        // right to left. The pixel bytes are untouched, so the reader has to place them mirrored.
        plain[17] = (char)(plain[17] | 0x30);
        cases.push_back({"tga flipped " + std::to_string(format), plain, ITgaRead});
    }
    // PCX holds one image and DCX a chain: 64 by 32 halves down to 1 by 1 in seven levels.
    for (const uint32_t format : {GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8}) {
        cases.push_back(
            {"pcx " + std::to_string(format), IWrite(ImgPcxEncode, format, dims, 1, seed++), IPcxRead});
        cases.push_back(
            {"dcx " + std::to_string(format), IWrite(ImgDcxEncode, format, {64, 32}, 7, seed++), IDcxRead});
    }
    // The raw and run-length files hold the same pixels, so each pair has equal digests in
    // READ_DIGESTS, which also checks IPsdToRle.
    for (const uint32_t format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8}) {
        const std::string raw = IWrite(ImgPsdEncode, format, dims, 1, seed++);
        cases.push_back({"psd raw " + std::to_string(format), raw, IPsdRead});
        // One channel per byte of a pixel: 4 for ARGB8888, 3 for RGB888 and 1 for L8 and P8.
        const uint32_t channels = ImgFmtGetBitsPerPixel(format) / 8;
        cases.push_back({"psd rle " + std::to_string(format), IPsdToRle(raw, channels, dims), IPsdRead});
    }
    // The plain and run-length files of grey8 and of pal8 share a digest, since the coding must
    // not affect the pixels.
    const char* const tga[] = {"grey8", "grey8_rle", "map16", "pal8", "pal8_rle", "rgb16", "rgb24"};
    for (const char* name : tga)
        cases.push_back({std::string("fixture ") + name,
                         ImgTestReadFixture("tga", std::string(name) + ".tga"), ITgaRead});
    const char* const pcx[] = {"im_p8_37x11", "im_rgb_70x7",   "pil_l8_20x6",
                               "pil_p8_32x9", "pil_rgb_24x10", "pil_rgb_odd_13x5"};
    for (const char* name : pcx)
        cases.push_back({std::string("fixture ") + name,
                         ImgTestReadFixture("pcx", std::string(name) + ".pcx"), IPcxRead});
    cases.push_back({"fixture dcx", ImgTestReadFixture("pcx", "im_chain_64x32.dcx"), IDcxRead});
    const char* const psd[] = {"im_argb_rle_24x10", "im_grey_rle_300x4", "im_p8_rle_19x7", "im_rgb_raw_17x9",
                               "im_rgb_rle_40x12"};
    for (const char* name : psd)
        cases.push_back({std::string("fixture ") + name,
                         ImgTestReadFixture("psd", std::string(name) + ".psd"), IPsdRead});
    return cases;
}

// In the order of IReadCases. The odd-width PCX fixture is one the reader
// refuses.
const char* const READ_DIGESTS[] = {
    "354e51fe9fc19caf", "6f67674260b16856", "50c3f5e15e341fe8", "b3c057d8d1d60b2a", "c508730907ac061e",
    "e4f6552ab96bb11f", "55392c1a60b90ec8", "cb15c412c79b4977", "d50fb1992d18c3a7", "e838ed9fecff8125",
    "14bcd4915d663fc2", "3f24efb51f9cdfd0", "5eb85d5176dd0afd", "1abb7132667637d4", "93ce5a7a7d8a1274",
    "93d8f74f7e1df7d1", "e9c17389d259245a", "cf9b12a751a8106d", "ebc6c19e9c24889d", "9b24c0aaa732b220",
    "bd1d2719eba06bd0", "bd1d2719eba06bd0", "ec8dca2e69532c8b", "ec8dca2e69532c8b", "604237df3a5f433a",
    "604237df3a5f433a", "072882d7b2ad21c4", "072882d7b2ad21c4", "6b186c7fe1f3cd54", "6b186c7fe1f3cd54",
    "e537cdf445b07fba", "fd152f5147925221", "fd152f5147925221", "4d730ab45ce9f88a", "1c11091fecaf0d07",
    "1b546e8aa5b6569a", "8c6a7636046965bd", "b66625eb9e869f2c", "b20eb07c77dd02aa", "c08bdbdf8223b6df",
    "unrecognised",     "cebb2ba9b43fc343", "02c666a414f289dd", "1dd5e807eea85e20", "16bce540bc17c0af",
    "c31e60a9d086c95a", "e502132d508be3a1"};

TEST(ImgPin, ReaderPixels) {
    const std::vector<ReadCase> cases = IReadCases();
    // Ends the test on a mismatch, as the loop would otherwise index past the shorter list.
    ASSERT_EQ(std::size(READ_DIGESTS), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_FALSE(cases[i].file.empty()) << cases[i].name;
        // An expectation rather than an assertion, so one run lists every case that changed.
        EXPECT_EQ(READ_DIGESTS[i], cases[i].read(cases[i].file)) << cases[i].name;
    }
}

} // namespace
