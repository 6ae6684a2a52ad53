// Text bands, their pages and their quads, against layouts worked out by
// hand.
#include "engine/gr/fnt/fntrender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

// Beside FontRect, where the test framework's lookup finds them.
inline bool operator==(const FontRect& a, const FontRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void PrintTo(const FontRect& rect, std::ostream* os) {
    *os << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

namespace {

const FontClipRect kNoClip = {-1e6f, -1e6f, 1e6f, 1e6f};

// A band over a source rectangle, allocated with or without mip levels.
FontBand MakeBand(const FontRect& rect, bool mipLevels = true) {
    FontBand band;
    band.m_rect = rect;
    FontBandAlloc(&band, mipLevels);
    return band;
}

// A run image drawn at pos with a height, clipped: the source rectangle cut
// from it and the band allocated for it.
TEST(FontBand, InitClipsTheRunImage) {
    struct Case {
        const char* title;
        Coord2u size;
        float height;
        FontClipRect clip;
        FontRect rect;
        Coord2u bandDims;
        uint32_t levels;
    };
    // 100 x 20 pixels drawn 10 high (so 50 wide) at (10, 5): one unit is two
    // pixels; y grows upwards, so clip.top cuts the last rows.
    static const Case kCases[] = {
        {"unclipped", {100, 20}, 10, kNoClip, {0, 0, 100, 20}, {128, 32}, 8},
        {"left", {100, 20}, 10, {20, -1e6f, 1e6f, 1e6f}, {20, 0, 100, 20}, {128, 32}, 8},
        {"left within a pixel", {100, 20}, 10, {10.9f, -1e6f, 1e6f, 1e6f}, {1, 0, 100, 20}, {128, 32}, 8},
        {"right", {100, 20}, 10, {-1e6f, -1e6f, 35, 1e6f}, {0, 0, 50, 20}, {64, 32}, 7},
        {"right rounds up", {100, 20}, 10, {-1e6f, -1e6f, 35.3f, 1e6f}, {0, 0, 51, 20}, {64, 32}, 7},
        {"top cuts the last rows", {100, 20}, 10, {-1e6f, 7, 1e6f, 1e6f}, {0, 0, 100, 16}, {128, 32}, 8},
        {"bottom cuts the first rows",
         {100, 20},
         10,
         {-1e6f, -1e6f, 1e6f, 12},
         {0, 6, 100, 20},
         {128, 16},
         8},
        {"all sides", {100, 20}, 10, {20, 7, 35, 12}, {20, 6, 50, 16}, {32, 16}, 6},
        {"left of the clip", {100, 20}, 10, {70, -1e6f, 1e6f, 1e6f}, {0, 0, 0, 0}, {4, 4}, 3},
        {"right of the clip", {100, 20}, 10, {-1e6f, -1e6f, 5, 1e6f}, {0, 0, 0, 0}, {4, 4}, 3},
        {"above the clip", {100, 20}, 10, {-1e6f, -1e6f, 1e6f, 2}, {0, 0, 0, 0}, {4, 4}, 3},
        {"zero size", {0, 20}, 10, kNoClip, {0, 0, 0, 0}, {4, 4}, 3},
        {"zero height", {100, 20}, 0, kNoClip, {0, 0, 0, 0}, {4, 4}, 3},
        {"wide run", {600, 15}, 15, kNoClip, {0, 0, 600, 15}, {256, 16}, 9},
    };
    for (const Case& c : kCases) {
        FontBand band;
        const Coord2f pos = c.size.x == 600 ? Coord2f{0, 0} : Coord2f{10, 5};
        FontBandInit(&band, c.height, pos, c.clip, c.size);
        EXPECT_EQ(FontBandGetRect(band), c.rect) << c.title;
        EXPECT_EQ(FontBandGetDims(band).x, c.bandDims.x) << c.title;
        EXPECT_EQ(FontBandGetDims(band).y, c.bandDims.y) << c.title;
        EXPECT_EQ(FontBandGetLevelCount(band), c.levels) << c.title;
    }
}

// Levels follow one another in the block, each max(1, x >> l) by
// max(1, y >> l); without mip levels the band is only at least 4 x 4.
TEST(FontBand, AllocationLevels) {
    FontBand band = MakeBand({0, 0, 40, 3});
    EXPECT_EQ(FontBandGetDims(band).x, 64u);
    EXPECT_EQ(FontBandGetDims(band).y, 4u);
    ASSERT_EQ(FontBandGetLevelCount(band), 7u);
    uint8_t* const* levels = FontBandGetLevels(band);
    static const uint32_t kLevelBytes[] = {256, 64, 16, 8, 4, 2};
    for (uint32_t level = 0; level + 1 < 7; ++level)
        EXPECT_EQ(levels[level + 1] - levels[level], kLevelBytes[level]) << level;
    EXPECT_EQ(levels[6] + 1, band.m_block.Data() + band.m_block.Count());

    // Re-allocating for a new rectangle sets the pointers afresh.
    band.m_rect = FontRect{0, 0, 600, 15};
    FontBandAlloc(&band, false);
    EXPECT_EQ(FontBandGetDims(band).x, 602u);
    EXPECT_EQ(FontBandGetDims(band).y, 16u);
    ASSERT_EQ(FontBandGetLevelCount(band), 1u);
    levels = FontBandGetLevels(band);
    EXPECT_EQ(levels[0] + 602 * 16, band.m_block.Data() + band.m_block.Count());

    const FontBand small = MakeBand({0, 0, 1, 1}, false);
    EXPECT_EQ(FontBandGetDims(small).x, 4u);
    EXPECT_EQ(FontBandGetDims(small).y, 4u);
}

// The run of 600 columns with bands of 256 x 16: bands from columns -1, 254
// and 509, the last 92 wide (a 128 band), all three on one page of 256 x 64.
TEST(FontBand, WideRunMakesThreeBandsOnOnePage) {
    FontBand band;
    FontBandInit(&band, 15, Coord2f{0, 0}, kNoClip, Coord2u{600, 15});
    struct Expected {
        Coord2u dims;
        FontRect clip;
        int32_t nextClipLeft;
        uint32_t posY;
    };
    static const Expected kBands[] = {
        {{256, 16}, {-1, 0, 255, 15}, 254, 0},
        {{256, 16}, {254, 0, 510, 15}, 509, 16},
        {{128, 16}, {509, 0, 601, 15}, 600, 32},
    };
    for (uint32_t i = 0; i < 3; ++i) {
        Coord2u dims;
        FontRect clip;
        int32_t nextClipLeft;
        ASSERT_TRUE(FontBandGet(band, i, &dims, &clip, &nextClipLeft)) << i;
        EXPECT_EQ(dims.x, kBands[i].dims.x) << i;
        EXPECT_EQ(dims.y, kBands[i].dims.y) << i;
        EXPECT_EQ(clip, kBands[i].clip) << i;
        EXPECT_EQ(nextClipLeft, kBands[i].nextClipLeft) << i;
        uint32_t page;
        Coord2u pos;
        FontBandPosition(band, i, &page, &pos);
        EXPECT_EQ(page, 0u) << i;
        EXPECT_EQ(pos.x, 0u) << i;
        EXPECT_EQ(pos.y, kBands[i].posY) << i;
    }
    int32_t nextClipLeft = 0;
    EXPECT_FALSE(FontBandGet(band, 3, nullptr, nullptr, &nextClipLeft));

    uint32_t pageCount, levels, lastPageLevels;
    Coord2u pageDims, lastPageDims;
    FontBandPageLayout(band, &pageCount, &pageDims, &lastPageDims, &levels, &lastPageLevels);
    EXPECT_EQ(pageCount, 1u);
    EXPECT_EQ(pageDims.x, 256u);
    EXPECT_EQ(pageDims.y, 64u);
    EXPECT_EQ(lastPageDims.x, 256u);
    EXPECT_EQ(lastPageDims.y, 64u);
    EXPECT_EQ(levels, 9u);
    EXPECT_EQ(lastPageLevels, 9u);
}

// A band that ends exactly at the run's last column is a full band, and the
// next one does not exist; a run left of column 0 keeps its offsets.
TEST(FontBand, BandEdges) {
    const FontBand exact = MakeBand({0, 0, 509, 15});
    Coord2u dims;
    FontRect clip;
    ASSERT_TRUE(FontBandGet(exact, 1, &dims, &clip, nullptr));
    EXPECT_EQ(dims.x, 256u);
    EXPECT_EQ(clip, (FontRect{254, 0, 510, 15}));
    EXPECT_FALSE(FontBandGet(exact, 2, &dims, nullptr, nullptr));

    const FontBand clipped = MakeBand({20, 6, 50, 16});
    ASSERT_TRUE(FontBandGet(clipped, 0, &dims, &clip, nullptr));
    EXPECT_EQ(dims.x, 32u); // 50 - 20 + 2
    EXPECT_EQ(dims.y, 16u);
    EXPECT_EQ(clip, (FontRect{19, 6, 51, 16}));
    EXPECT_FALSE(FontBandGet(clipped, 1, nullptr, &clip, nullptr));

    const FontBand empty = MakeBand({0, 0, 0, 0});
    ASSERT_TRUE(FontBandGet(empty, 0, &dims, &clip, nullptr));
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(clip, (FontRect{-1, 0, 1, 0}));
}

// The count agrees with the bands FontBandGet finds, with and without mip
// levels.
TEST(FontBand, CountMatchesTheBandsFound) {
    struct Case {
        FontRect rect;
        bool mipLevels;
        uint32_t count;
    };
    static const Case kCases[] = {
        {{0, 0, 0, 0}, true, 1},     {{0, 0, 10, 5}, true, 1},   {{0, 0, 254, 5}, true, 1},
        {{0, 0, 255, 5}, true, 2},   {{0, 0, 509, 15}, true, 2}, {{0, 0, 510, 15}, true, 3},
        {{0, 0, 600, 15}, true, 3},  {{20, 6, 50, 16}, true, 1}, {{0, 0, 600, 15}, false, 1},
        {{7, 0, 5000, 1}, true, 20},
    };
    for (const Case& c : kCases) {
        const FontBand band = MakeBand(c.rect, c.mipLevels);
        EXPECT_EQ(FontBandGetCount(band), c.count) << c.rect.right;
        uint32_t found = 0;
        Coord2u dims;
        while (FontBandGet(band, found, &dims, nullptr, nullptr))
            ++found;
        EXPECT_EQ(found, c.count) << c.rect.right;
    }
}

TEST(FontBand, PageLayouts) {
    struct Case {
        const char* title;
        FontRect rect;
        uint32_t pageCount;
        Coord2u pageDims;
        Coord2u lastPageDims;
        uint32_t levels;
        uint32_t lastPageLevels;
    };
    static const Case kCases[] = {
        // Bands of 16 x 8 (levels 5): one page as wide as the band.
        {"small", {0, 0, 10, 5}, 1, {16, 8}, {16, 8}, 5, 5},
        // 256 x 4 bands: a page of 256 x 4 is doubled to 32 rows to keep
        // within 8 to 1.
        {"flat", {0, 0, 200, 3}, 1, {256, 32}, {256, 32}, 9, 9},
        // Two bands of 128 rows per page: three bands take two pages, the
        // last one holding the 92-column band on a page of 128 x 128.
        {"two pages", {0, 0, 600, 127}, 2, {256, 256}, {128, 128}, 9, 8},
        // Bands of 256 rows: one per page; the last band is 92 wide but a
        // page is at least as wide as the band is high.
        {"tall", {0, 0, 600, 255}, 3, {256, 256}, {256, 256}, 9, 9},
        // Two 16-row bands on the last page: 256 x 32.
        {"two bands", {0, 0, 300, 15}, 1, {256, 32}, {256, 32}, 9, 9},
    };
    for (const Case& c : kCases) {
        const FontBand band = MakeBand(c.rect);
        uint32_t pageCount, levels, lastPageLevels;
        Coord2u pageDims, lastPageDims;
        FontBandPageLayout(band, &pageCount, &pageDims, &lastPageDims, &levels, &lastPageLevels);
        EXPECT_EQ(pageCount, c.pageCount) << c.title;
        EXPECT_EQ(pageDims.x, c.pageDims.x) << c.title;
        EXPECT_EQ(pageDims.y, c.pageDims.y) << c.title;
        EXPECT_EQ(lastPageDims.x, c.lastPageDims.x) << c.title;
        EXPECT_EQ(lastPageDims.y, c.lastPageDims.y) << c.title;
        EXPECT_EQ(levels, c.levels) << c.title;
        EXPECT_EQ(lastPageLevels, c.lastPageLevels) << c.title;
    }
}

TEST(FontBand, ClearZeroesTheFirstLevel) {
    FontBand band = MakeBand({0, 0, 40, 3});
    memset(band.m_block.Data(), 0xFF, band.m_block.Count());
    // The pointers were overwritten: set them again.
    FontBandAlloc(&band, true);
    uint8_t* const level0 = FontBandGetLevels(band)[0];
    memset(level0, 0xFF, 64 * 4);
    EXPECT_EQ(FontBandClear(&band, Coord2u{10, 3}), level0);
    for (uint32_t i = 0; i < 64 * 4; ++i)
        EXPECT_EQ(level0[i], i < 30 ? 0 : 0xFF) << i;
}

TEST(FontBandDeathTest, Preconditions) {
    const FontBand band = MakeBand({0, 0, 10, 5});
    EXPECT_DEATH(FontBandGet(band, 0, nullptr, nullptr, nullptr),
                 "Assertion: bandDims \\|\\| bandClip \\|\\| nextClipLeft");
    // 21 rows do not stack to a page.
    const FontBand odd = MakeBand({0, 0, 10, 20}, false);
    uint32_t pageCount, levels, lastPageLevels;
    Coord2u pageDims, lastPageDims;
    EXPECT_DEATH(FontBandPageLayout(odd, &pageCount, &pageDims, &lastPageDims, &levels, &lastPageLevels),
                 "Assertion: bandsPerPage \\* m_bandDims.y == FONT_MAX_CY");
    FontBand clearBand = MakeBand({0, 0, 10, 5});
    EXPECT_DEATH(FontBandClear(&clearBand, Coord2u{17, 8}), "Assertion: ");
}

// ---------------------------------------------------------------------------
// Quads

struct Vertex {
    float x, y, z, u, v;
};

void ExpectQuad(const TArray<FontQuadVertex>& vertices, uint32_t quad, const Vertex (&want)[4]) {
    for (uint32_t k = 0; k < 4; ++k) {
        const FontQuadVertex& got = vertices[4 * quad + k];
        EXPECT_FLOAT_EQ(got.x, want[k].x) << quad << "." << k;
        EXPECT_FLOAT_EQ(got.y, want[k].y) << quad << "." << k;
        EXPECT_FLOAT_EQ(got.z, want[k].z) << quad << "." << k;
        EXPECT_FLOAT_EQ(got.u, want[k].u) << quad << "." << k;
        EXPECT_FLOAT_EQ(got.v, want[k].v) << quad << "." << k;
    }
}

// Three bands of 128 rows on two pages (two on the first, 256 x 256; one on
// the last, 128 x 128), one image pixel per unit.
TEST(FontQuads, TwoPages) {
    const FontBand band = MakeBand({0, 0, 600, 127});
    TArray<FontQuadVertex> vertices;
    TArray<uint16_t> indices;
    TArray<uint32_t> pageVertexCounts;
    FontBuildQuads(127, Coord3f{10, 20, 0.5f}, Coord2f{0, 0}, Coord2u{600, 127}, band, 3, &vertices, &indices,
                   &pageVertexCounts);
    ASSERT_EQ(vertices.Count(), 12u);
    // Top-left, top-right, bottom-left, bottom-right; y grows upwards and the
    // image's row 0 is the top. A band is 256 wide on its page and advances
    // 255 units.
    ExpectQuad(vertices, 0,
               {{10, 147, 0.5f, 0, 0},
                {265, 147, 0.5f, 1, 0},
                {10, 20, 0.5f, 0, 127 / 256.f},
                {265, 20, 0.5f, 1, 127 / 256.f}});
    ExpectQuad(vertices, 1,
               {{265, 147, 0.5f, 0, 0.5f},
                {520, 147, 0.5f, 1, 0.5f},
                {265, 20, 0.5f, 0, 255 / 256.f},
                {520, 20, 0.5f, 1, 255 / 256.f}});
    ExpectQuad(vertices, 2,
               {{520, 147, 0.5f, 0, 0},
                {611, 147, 0.5f, 92 / 128.f, 0},
                {520, 20, 0.5f, 0, 127 / 128.f},
                {611, 20, 0.5f, 92 / 128.f, 127 / 128.f}});
    const std::vector<uint16_t> wantIndices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 1, 2, 2, 1, 3};
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), wantIndices);
    const std::vector<uint32_t> wantCounts = {0, 8, 12};
    EXPECT_EQ(std::vector<uint32_t>(pageVertexCounts.begin(), pageVertexCounts.end()), wantCounts);
}

// Half a unit per pixel, clipped below and left of the origin: quads start at
// the clip; the arrays are sized afresh.
TEST(FontQuads, ScaledAndClipped) {
    const FontBand band = MakeBand({0, 0, 300, 15});
    TArray<FontQuadVertex> vertices;
    TArray<uint16_t> indices;
    TArray<uint32_t> pageVertexCounts;
    vertices.SetCount(40);
    indices.SetCount(3);
    FontBuildQuads(7.5f, Coord3f{10, 20, 0}, Coord2f{12, 25}, Coord2u{300, 15}, band, 2, &vertices, &indices,
                   &pageVertexCounts);
    ASSERT_EQ(vertices.Count(), 8u);
    ASSERT_EQ(indices.Count(), 12u);
    // Page 256 x 32; band 1 covers columns 254 to 301 (47 wide, rows 15).
    ExpectQuad(vertices, 0,
               {{12, 32.5f, 0, 0, 0},
                {139.5f, 32.5f, 0, 1, 0},
                {12, 25, 0, 0, 15 / 32.f},
                {139.5f, 25, 0, 1, 15 / 32.f}});
    ExpectQuad(vertices, 1,
               {{139.5f, 32.5f, 0, 0, 0.5f},
                {162.5f, 32.5f, 0, 47 / 256.f, 0.5f},
                {139.5f, 25, 0, 0, 31 / 32.f},
                {162.5f, 25, 0, 47 / 256.f, 31 / 32.f}});
    const std::vector<uint32_t> wantCounts = {0, 8};
    EXPECT_EQ(std::vector<uint32_t>(pageVertexCounts.begin(), pageVertexCounts.end()), wantCounts);
}

} // namespace
