// Colour ramps, the effect converters and FontConvert, against values worked
// out by hand.
#include "engine/gr/fnt/fntrender.h"

#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Ramps in ARGB 8888 are the colours themselves.
uint32_t IdentityColor(uint32_t format, uint32_t argb) {
    EXPECT_EQ(format, 0u);
    return argb;
}

// A 4-byte format that keeps the format in the high byte: entries of ramps
// built for different formats differ.
uint32_t TaggedColor(uint32_t format, uint32_t argb) {
    return format << 24 | (argb & 0xFFFFFF);
}

class FontRampTest : public ::testing::Test {
protected:
    void SetUp() override {
        FontAgeRamps(1);
        FontSetColorConverter(IdentityColor);
    }
    void TearDown() override { FontAgeRamps(1); }
};

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

uint32_t Group(uint32_t g, uint32_t i) {
    return FONT_RAMP_BLENDED_BLACK + FONT_RAMP_GROUP_ENTRIES * g + i;
}

// Alpha 0..255 over the whole range, no brightening: the colour stays and
// alpha follows the intensity; the blended groups combine the two alphas.
TEST_F(FontRampTest, AlphaRampAndBlendedGroups) {
    const uint32_t* const ramp = FontGetRamp(0, Argb(255, 0x10, 0x20, 0x30), {0, 255}, {255, 255});
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp[0], Argb(0, 0x10, 0x20, 0x30));
    EXPECT_EQ(ramp[128], Argb(128, 0x10, 0x20, 0x30));
    EXPECT_EQ(ramp[255], Argb(255, 0x10, 0x20, 0x30));
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(ramp[i], Argb(i, 0x10, 0x20, 0x30)) << i;
    // Group 0 lies over a transparent layer: the normal ramp.
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(ramp[Group(0, i)], ramp[i]) << i;
    // Group 8 (black of alpha 128), intensity 64: a = 255 - 127 * 191 / 255
    // = 160, colour * 64 / 160.
    EXPECT_EQ(ramp[Group(8, 64)], Argb(160, 6, 12, 19));
    // Group 15 (alpha 240) under a transparent pixel: black of alpha 240.
    EXPECT_EQ(ramp[Group(15, 0)], Argb(240, 0, 0, 0));
    // Fully opaque glyph pixels hide the black layer.
    EXPECT_EQ(ramp[Group(15, 255)], Argb(255, 0x10, 0x20, 0x30));
}

// Colour (R 96, G 64, B 32), alpha from 10 to 50, bright from 100 to 200:
// dark = colour / 2 up to 50, rising to the colour at 100, then to the
// bright colour (181, 138, 85) at 200.
TEST_F(FontRampTest, DarkAndBrightColours) {
    const uint32_t* const ramp = FontGetRamp(0, Argb(255, 96, 64, 32), {10, 50}, {100, 200});
    struct Case {
        uint32_t intensity;
        uint32_t entry;
    };
    static const Case kCases[] = {
        {0, Argb(0, 48, 32, 16)},       {10, Argb(0, 48, 32, 16)},      {30, Argb(127, 48, 32, 16)},
        {50, Argb(255, 48, 32, 16)},    {60, Argb(255, 57, 38, 19)},    {75, Argb(255, 72, 48, 24)},
        {100, Argb(255, 96, 64, 32)},   {150, Argb(255, 138, 101, 58)}, {199, Argb(255, 180, 137, 84)},
        {200, Argb(255, 181, 138, 85)}, {255, Argb(255, 181, 138, 85)},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ramp[c.intensity], c.entry) << c.intensity;
}

// The bright colour saturates; a half-transparent colour keeps its alpha as
// the ramp's top.
TEST_F(FontRampTest, BrightColourSaturatesAndAlphaScales) {
    const uint32_t* const white = FontGetRamp(0, Argb(255, 255, 255, 200), {0, 1}, {1, 2});
    EXPECT_EQ(white[0], Argb(0, 255, 255, 200));   // dark = colour * min(1, 1) / 1, at alpha 0
    EXPECT_EQ(white[1], Argb(255, 255, 255, 200)); // the colour at the bright start
    // B' = min(255, (255 + 1000) / 3) = 255; R' = G' = min(255, (255 + 1275) / 3) = 255.
    EXPECT_EQ(white[2], Argb(255, 255, 255, 255));
    const uint32_t* const half = FontGetRamp(0, Argb(128, 0, 0, 255), {0, 255}, {255, 255});
    EXPECT_EQ(half[255] >> 24, 128u);
    EXPECT_EQ(half[128] >> 24, 128u * 128 / 255);
}

// One ramp per key: equal keys share it, keys of the same byte sum (the
// hash) stay apart, and the format takes part.
TEST_F(FontRampTest, CacheMatchesWholeKeys) {
    const uint32_t* const a = FontGetRamp(0, 0xFF000102u, {0, 255}, {128, 255});
    EXPECT_EQ(FontGetRamp(0, 0xFF000102u, {0, 255}, {128, 255}), a);
    EXPECT_EQ(FontGetRampCount(), 1u);
    const uint32_t* const swapped = FontGetRamp(0, 0xFF000201u, {0, 255}, {128, 255});
    EXPECT_NE(swapped, a);
    const uint32_t* const ranges = FontGetRamp(0, 0xFF000102u, {255, 0}, {128, 255});
    EXPECT_NE(ranges, a);
    EXPECT_EQ(FontGetRampCount(), 3u);
    // At the bright start the entry is the colour itself, at alpha 128.
    EXPECT_EQ(a[128], 0x80000102u);
    EXPECT_EQ(swapped[128], 0x80000201u);

    FontSetColorConverter(TaggedColor);
    const uint32_t* const other = FontGetRamp(5, 0xFF000102u, {0, 255}, {128, 255});
    EXPECT_NE(other, a);
    EXPECT_EQ(other[128], 0x05000102u);
    EXPECT_EQ(FontGetRamp(0, 0xFF000102u, {0, 255}, {128, 255}), a);
    EXPECT_EQ(FontGetRampCount(), 4u);
}

// A ramp survives 6000 aging passes without use and goes at the 6001st; a
// use makes it young again; freeAll drops everything.
TEST_F(FontRampTest, AgingFreesUnusedRamps) {
    FontGetRamp(0, 0xFF112233u, {0, 255}, {255, 255});
    for (uint32_t pass = 0; pass < 6000; ++pass)
        FontAgeRamps(0);
    EXPECT_EQ(FontGetRampCount(), 1u);
    FontAgeRamps(0);
    EXPECT_EQ(FontGetRampCount(), 0u);

    // Rebuilt on the next use, with the same entries.
    const uint32_t* const ramp = FontGetRamp(0, 0xFF112233u, {0, 255}, {255, 255});
    EXPECT_EQ(ramp[255], 0xFF112233u);
    FontGetRamp(0, 0xFF445566u, {0, 255}, {255, 255});
    for (uint32_t pass = 0; pass < 5000; ++pass)
        FontAgeRamps(0);
    FontGetRamp(0, 0xFF112233u, {0, 255}, {255, 255});
    for (uint32_t pass = 0; pass < 1001; ++pass)
        FontAgeRamps(0);
    EXPECT_EQ(FontGetRampCount(), 1u); // the other one reached 6001
    EXPECT_EQ(FontGetRamp(0, 0xFF112233u, {0, 255}, {255, 255})[255], 0xFF112233u);
    FontAgeRamps(1);
    EXPECT_EQ(FontGetRampCount(), 0u);
}

// ---------------------------------------------------------------------------
// Converters

// A ramp whose entry k is its own index under a tag in the high bytes: the
// pixels show which entry each converter chose, and how many bytes it keeps.
std::vector<uint32_t> IndexRamp() {
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES);
    for (uint32_t k = 0; k < FONT_RAMP_ENTRIES; ++k)
        ramp[k] = 0xC0DE0000u + k;
    return ramp;
}

uint32_t Pixel(const std::vector<uint8_t>& bytes, uint32_t index, uint32_t bytesPerPixel) {
    uint32_t value = 0;
    for (uint32_t b = 0; b < bytesPerPixel; ++b)
        value |= (uint32_t)bytes[index * bytesPerPixel + b] << (8 * b);
    return value;
}

uint32_t LowBytes(uint32_t value, uint32_t bytesPerPixel) {
    return bytesPerPixel == 4 ? value : value & ((1u << (8 * bytesPerPixel)) - 1);
}

struct Image {
    Coord2u dims;
    std::vector<uint8_t> pixels;
};

const Image kMixed = {{4, 3}, {0, 200, 40, 0, 255, 16, 0, 100, 0, 0, 90, 255}};
const Image kSparse = {{4, 1}, {2, 0, 0, 1}};
const Image kFull = {{4, 4}, std::vector<uint8_t>(16, 255)};

// Ramp entries each effect picks (group g entry i is 256 + 256 g + i).
struct ConvertCase {
    const char* title;
    const Image* image;
    uint32_t effects;
    std::vector<uint32_t> entries;
};

const std::vector<ConvertCase>& ConvertCases() {
    static const std::vector<ConvertCase> kCases = {
        {"plain", &kMixed, 0x0, {0, 200, 40, 0, 255, 16, 0, 100, 0, 0, 90, 255}},
        {"inverted", &kMixed, 0x4, {255, 55, 215, 255, 0, 239, 255, 155, 255, 255, 165, 0}},
        // The left neighbour's coverage where it is not 0 and not below.
        {"bold", &kMixed, 0x1, {0, 200, 200, 40, 255, 255, 16, 100, 0, 0, 90, 255}},
        // 3 x 3 sums: 471 511 356 140 / 471 601 701 485 / 271 361 461 445.
        {"glow", &kMixed, 0x8, {3840, 4296, 3112, 1280, 4095, 4112, 4096, 4196, 2304, 3072, 3930, 3839}},
        // Up-left neighbour n: group n / 16; none in the first row and column.
        {"shadow", &kMixed, 0x10, {0, 200, 40, 0, 255, 16, 3328, 868, 0, 4096, 602, 255}},
        // Down-right neighbour; none in the last row and column.
        {"shadow up", &kMixed, 0x20, {512, 200, 1832, 0, 255, 1552, 4096, 100, 0, 0, 90, 255}},
        // 5 x 5 sums 601 956 956 701 on every row: groups 3 4 4 3.
        {"wide glow",
         &kMixed,
         0x40,
         {1024, 1480, 1320, 1024, 1279, 1296, 1280, 1124, 1024, 1280, 1370, 1279}},
        {"plain sparse", &kSparse, 0x0, {2, 0, 0, 1}},
        {"inverted sparse", &kSparse, 0x4, {253, 255, 255, 254}},
        {"bold sparse", &kSparse, 0x1, {2, 2, 0, 1}},
        // Sums 2 2 1 1: group 0 above 1, the normal ramp at 1 and below.
        {"glow sparse", &kSparse, 0x8, {258, 256, 0, 1}},
        {"shadow sparse", &kSparse, 0x10, {2, 0, 0, 1}},
        {"shadow up sparse", &kSparse, 0x20, {2, 0, 0, 1}},
        // Sums 2 3 3 1: a twelfth of them is 0.
        {"wide glow sparse", &kSparse, 0x40, {2, 0, 0, 1}},
        {"plain full", &kFull, 0x0, std::vector<uint32_t>(16, 255)},
        {"inverted full", &kFull, 0x4, std::vector<uint32_t>(16, 0)},
        {"bold full", &kFull, 0x1, std::vector<uint32_t>(16, 255)},
        {"glow full", &kFull, 0x8, std::vector<uint32_t>(16, 4351)},
        {"shadow full",
         &kFull,
         0x10,
         {255, 255, 255, 255, 255, 4351, 4351, 4351, 255, 4351, 4351, 4351, 255, 4351, 4351, 4351}},
        {"shadow up full",
         &kFull,
         0x20,
         {4351, 4351, 4351, 255, 4351, 4351, 4351, 255, 4351, 4351, 4351, 255, 255, 255, 255, 255}},
        // Corners sum 9 x 255 (group 2295 / 192 = 11); the rest reach a
        // twelfth of 255 or more, the last group.
        {"wide glow full",
         &kFull,
         0x40,
         {3327, 4351, 4351, 3327, 4351, 4351, 4351, 4351, 4351, 4351, 4351, 4351, 3327, 4351, 4351, 3327}},
    };
    return kCases;
}

TEST(FontConverter, SixteenRegistrations) {
    EXPECT_EQ(FontConverterGetCount(), 16u);
    struct Key {
        uint32_t bytesPerPixel;
        uint32_t effects;
    };
    static const Key kRegistered[] = {{1, 0},    {2, 0},    {4, 0},   {2, 0x1},  {1, 0x4},
                                      {2, 0x4},  {4, 0x4},  {2, 0x8}, {1, 0x10}, {2, 0x10},
                                      {4, 0x10}, {2, 0x20}, {2, 0x40}};
    for (const Key& key : kRegistered) {
        const CFontConverter* const converter = FontConverterFind(key.bytesPerPixel, key.effects);
        ASSERT_NE(converter, nullptr) << key.bytesPerPixel << " " << key.effects;
        EXPECT_EQ(converter->m_bytesPerPixel, key.bytesPerPixel);
        EXPECT_EQ(converter->m_effects, key.effects);
        EXPECT_TRUE(converter->IsRegistered());
    }
    EXPECT_EQ(FontConverterFind(4, 0x8), nullptr);
    EXPECT_EQ(FontConverterFind(1, 0x1), nullptr);
    EXPECT_EQ(FontConverterFind(2, 0x9), nullptr);
    EXPECT_EQ(FontConverterFind(3, 0), nullptr);
}

// Each registered converter of each effect against the hand-worked entries,
// written into a wider destination at its pitch.
TEST(FontConverter, EffectsPickHandWorkedEntries) {
    const std::vector<uint32_t> ramp = IndexRamp();
    for (const ConvertCase& c : ConvertCases()) {
        const Image& image = *c.image;
        ASSERT_EQ(c.entries.size(), image.pixels.size()) << c.title;
        for (const uint32_t bytesPerPixel : {1u, 2u, 4u}) {
            const CFontConverter* const converter = FontConverterFind(bytesPerPixel, c.effects);
            if (!converter)
                continue;
            const uint32_t pitch = image.dims.x + 3;
            std::vector<uint8_t> dest(pitch * image.dims.y * bytesPerPixel, 0xEE);
            converter->Convert(dest.data(), pitch, image.pixels.data(), image.dims, ramp.data());
            for (uint32_t y = 0; y < image.dims.y; ++y) {
                for (uint32_t x = 0; x < pitch; ++x) {
                    const uint32_t got = Pixel(dest, y * pitch + x, bytesPerPixel);
                    const uint32_t want = x < image.dims.x
                                              ? LowBytes(ramp[c.entries[y * image.dims.x + x]], bytesPerPixel)
                                              : LowBytes(0xEEEEEEEEu, bytesPerPixel);
                    EXPECT_EQ(got, want) << c.title << " bpp " << bytesPerPixel << " at " << x << "," << y;
                }
            }
        }
    }
}

// The rules written out pixel by pixel, as plainly as they read: the ramp
// entry the effect picks for the pixel at (x, y).
uint32_t ReferenceEntry(const Image& image, uint32_t effects, uint32_t x, uint32_t y) {
    const int32_t w = (int32_t)image.dims.x;
    const int32_t h = (int32_t)image.dims.y;
    const auto at = [&](int32_t px, int32_t py) -> uint32_t {
        return px < 0 || py < 0 || px >= w || py >= h ? 0 : image.pixels[py * w + px];
    };
    const auto box = [&](int32_t radius) {
        uint32_t sum = 0;
        for (int32_t dy = -radius; dy <= radius; ++dy) {
            for (int32_t dx = -radius; dx <= radius; ++dx)
                sum += at((int32_t)x + dx, (int32_t)y + dy);
        }
        return sum;
    };
    const uint32_t i = at(x, y);
    switch (effects) {
    case 0x0:
        return i;
    case 0x1: {
        const uint32_t left = at((int32_t)x - 1, y);
        return left && left >= i ? left : i;
    }
    case 0x4:
        return 255 - i;
    case 0x8: {
        const uint32_t sum = box(1);
        return sum >= 512 ? Group(15, i) : sum > 1 ? Group(sum / 32, i) : i;
    }
    case 0x10: {
        const uint32_t n = at((int32_t)x - 1, (int32_t)y - 1);
        return n ? Group(n / 16, i) : i;
    }
    case 0x20: {
        const uint32_t n = at((int32_t)x + 1, (int32_t)y + 1);
        return n ? Group(n / 16, i) : i;
    }
    case 0x40: {
        const uint32_t sum = box(2);
        return sum / 12 >= 256 ? Group(15, i) : sum / 12 > 0 ? Group(sum / 192, i) : i;
    }
    }
    ADD_FAILURE() << "no rule for effects " << effects;
    return 0;
}

// Random coverage of many shapes, thin ones included, against the rules:
// the converters' sliding sums and neighbour reads agree at every edge.
TEST(FontConverter, EffectsFollowTheRulesOnRandomImages) {
    const std::vector<uint32_t> ramp = IndexRamp();
    std::mt19937 random(7);
    static const Coord2u kSizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 5}, {5, 3}, {13, 9}, {256, 16}};
    for (const Coord2u& dims : kSizes) {
        for (uint32_t round = 0; round < 4; ++round) {
            Image image{dims, std::vector<uint8_t>(dims.x * dims.y)};
            // Sparse, mixed, dense: each reaches other branches of the glows.
            for (uint8_t& value : image.pixels) {
                const uint32_t roll = random() % 4;
                value = roll < round    ? 255
                        : roll == round ? (uint8_t)(random() % 256)
                                        : (uint8_t)(random() % 3);
            }
            for (const uint32_t effects : {0x0u, 0x1u, 0x4u, 0x8u, 0x10u, 0x20u, 0x40u}) {
                const CFontConverter* const converter = FontConverterFind(2, effects);
                ASSERT_NE(converter, nullptr);
                std::vector<uint8_t> dest(dims.x * dims.y * 2);
                converter->Convert(dest.data(), dims.x, image.pixels.data(), dims, ramp.data());
                for (uint32_t y = 0; y < dims.y; ++y) {
                    for (uint32_t x = 0; x < dims.x; ++x) {
                        ASSERT_EQ(Pixel(dest, y * dims.x + x, 2), ReferenceEntry(image, effects, x, y))
                            << "effects " << effects << " " << dims.x << " x " << dims.y << " at " << x << ","
                            << y;
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// FontConvert

// Converts the mixed image as a 4 x 3 band of one level into an 8-pixel-wide
// destination at (2, 1): what it logged and the entries it wrote.
struct ConvertResult {
    std::vector<std::string> log;
    std::vector<uint32_t> pixels;
};

ConvertResult ConvertMixed(uint32_t effects, uint32_t bytesPerPixel) {
    const std::vector<uint32_t> ramp = IndexRamp();
    const uint32_t destWidth = 8;
    std::vector<uint8_t> dest(destWidth * 4 * bytesPerPixel, 0);
    void* const dstLevels[] = {dest.data()};
    const uint8_t* const srcLevels[] = {kMixed.pixels.data()};
    CTestLogCapture capture;
    FontConvert(dstLevels, Coord2u{2, 1}, destWidth, srcLevels, kMixed.dims, 1, effects, ramp.data(),
                bytesPerPixel);
    ConvertResult result;
    for (const auto& line : capture.TakeLines())
        result.log.push_back(std::to_string(line.first) + " " + line.second);
    for (uint32_t y = 1; y < 4; ++y) {
        for (uint32_t x = 2; x < 6; ++x)
            result.pixels.push_back(Pixel(dest, y * destWidth + x, bytesPerPixel));
    }
    return result;
}

std::vector<uint32_t> ExpectedPixels(uint32_t effects, uint32_t bytesPerPixel) {
    const std::vector<uint32_t> ramp = IndexRamp();
    for (const ConvertCase& c : ConvertCases()) {
        if (c.image != &kMixed || c.effects != effects)
            continue;
        std::vector<uint32_t> pixels;
        for (const uint32_t entry : c.entries)
            pixels.push_back(LowBytes(ramp[entry], bytesPerPixel));
        return pixels;
    }
    ADD_FAILURE() << "no case for effects " << effects;
    return {};
}

// The mnemonic bit and bits above the effects are masked away without a
// word; a combination without a converter is logged with the masked effects
// and rendered plain.
TEST(FontConvert, MasksEffectsAndFallsBackToPlain) {
    struct Case {
        uint32_t effects;
        uint32_t bytesPerPixel;
        uint32_t renderedAs;
        const char* log; // null: nothing logged
    };
    static const Case kCases[] = {
        {0x3, 2, 0x1, nullptr},
        {0x2, 4, 0x0, nullptr},
        {0x190, 2, 0x10, nullptr},
        {0x9, 2, 0x0, "2 FontConvert(): No converter available for effects 0x9"},
        {0x8, 4, 0x0, "2 FontConvert(): No converter available for effects 0x8"},
        {0x1, 1, 0x0, "2 FontConvert(): No converter available for effects 0x1"},
        {0xFFFFFFFF, 2, 0x0, "2 FontConvert(): No converter available for effects 0x7d"},
        {0x24, 4, 0x0, "2 FontConvert(): No converter available for effects 0x24"},
    };
    for (const Case& c : kCases) {
        const ConvertResult result = ConvertMixed(c.effects, c.bytesPerPixel);
        EXPECT_EQ(result.pixels, ExpectedPixels(c.renderedAs, c.bytesPerPixel)) << std::hex << c.effects;
        if (c.log) {
            ASSERT_EQ(result.log.size(), 1u) << std::hex << c.effects;
            EXPECT_EQ(result.log[0], c.log);
        } else {
            EXPECT_TRUE(result.log.empty()) << std::hex << c.effects;
        }
    }
}

// Level l of an 8 x 4 band goes to (pos >> l) at a pitch of destWidth >> l,
// as a block of the halved band dims; nothing else is written.
TEST(FontConvert, EveryLevelAtItsHalvedPlace) {
    const std::vector<uint32_t> ramp = IndexRamp();
    const Coord2u bandDims{8, 4};
    const uint32_t destWidth = 16;
    const Coord2u pos{4, 2};
    std::vector<std::vector<uint8_t>> source;
    std::vector<std::vector<uint16_t>> dest;
    for (uint32_t level = 0; level < 4; ++level) {
        const uint32_t w = std::max(1u, bandDims.x >> level);
        const uint32_t h = std::max(1u, bandDims.y >> level);
        source.emplace_back(w * h);
        for (uint32_t i = 0; i < w * h; ++i)
            source.back()[i] = (uint8_t)(10 * level + i + 1);
        dest.emplace_back(std::max(1u, destWidth >> level) * std::max(1u, 8u >> level), 0xEEEE);
    }
    void* const dstLevels[] = {dest[0].data(), dest[1].data(), dest[2].data(), dest[3].data()};
    const uint8_t* const srcLevels[] = {source[0].data(), source[1].data(), source[2].data(),
                                        source[3].data()};
    FontConvert(dstLevels, pos, destWidth, srcLevels, bandDims, 4, 0, ramp.data(), 2);
    for (uint32_t level = 0; level < 4; ++level) {
        const uint32_t w = std::max(1u, bandDims.x >> level);
        const uint32_t h = std::max(1u, bandDims.y >> level);
        const uint32_t pitch = std::max(1u, destWidth >> level);
        const uint32_t rows = (uint32_t)dest[level].size() / pitch;
        for (uint32_t y = 0; y < rows; ++y) {
            for (uint32_t x = 0; x < pitch; ++x) {
                const uint32_t sx = x - (pos.x >> level);
                const uint32_t sy = y - (pos.y >> level);
                const bool inside = sx < w && sy < h;
                const uint16_t want = inside ? (uint16_t)source[level][sy * w + sx] : (uint16_t)0xEEEE;
                EXPECT_EQ(dest[level][y * pitch + x], want) << "level " << level << " at " << x << "," << y;
            }
        }
    }
}

TEST(FontConvertDeathTest, DestinationNarrowerThanTheBand) {
    const std::vector<uint32_t> ramp = IndexRamp();
    std::vector<uint8_t> dest(64);
    void* const dstLevels[] = {dest.data()};
    const uint8_t* const srcLevels[] = {kMixed.pixels.data()};
    EXPECT_DEATH(FontConvert(dstLevels, Coord2u{0, 0}, 3, srcLevels, kMixed.dims, 1, 0, ramp.data(), 2),
                 "Assertion: destWidth >= bandDims.x");
    // No plain converter for 3 bytes per pixel.
    EXPECT_DEATH(FontConvert(dstLevels, Coord2u{0, 0}, 4, srcLevels, kMixed.dims, 1, 0, ramp.data(), 3),
                 "Assertion: conv");
}

} // namespace
