#include "engine/gr/fnt/fntencode.h"
#include "engine/gr/fnt/fntglyph.h"

#include "tests/support/testbytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Every pixel of the record at offset, read pixel by pixel.
std::vector<uint8_t> ReadPixels(const Bytes& data, size_t offset = 0) {
    CFontRleReader reader;
    std::vector<uint8_t> pixels;
    if (!reader.Open(data.data(), data.size(), offset))
        return pixels;
    uint8_t intensity;
    while (reader.ReadPixel(&intensity))
        pixels.push_back(intensity);
    EXPECT_FALSE(reader.Failed());
    return pixels;
}

FontGlyphEntry EntryAt(uint32_t offset) {
    FontGlyphEntry entry = {};
    entry.offset = offset;
    return entry;
}

std::string Show(const std::vector<uint8_t>& pixels) {
    std::string text;
    for (const uint8_t pixel : pixels)
        text += std::to_string(pixel) + " ";
    return text;
}

} // namespace

// Hand-made records: what the reader gives and where each record ends.
TEST(FontRle, RecordsReadAsWritten) {
    struct Case {
        const char* title;
        Bytes record;
        FontGlyphHeader header;
        std::vector<uint8_t> pixels;
    };
    const std::vector<uint8_t> ink16(16, 255);
    std::vector<uint8_t> ink31(31, 255);
    const Case kCases[] = {
        {"1 x 1 of 255 in type 15", TestPackNibbles({3, 0, 0, 15, 0}), {3, 1, 1}, {255}},
        {"type 0 starts with 0", TestPackNibbles({0, 2, 0, 0, 0, 1}), {0, 3, 1}, {0, 255, 255}},
        {"type 15 alternates", TestPackNibbles({0, 1, 1, 15, 1, 0, 0}), {0, 2, 2}, {255, 255, 0, 255}},
        {"a small number of 9 is 9 1", TestPackNibbles({9, 1, 0, 0, 0, 0}), {9, 1, 1}, {0}},
        {"small numbers reach 127", TestPackNibbles({15, 15, 0, 0, 0, 0}), {127, 1, 1}, {0}},
        {"a run of 16 is 15 0", TestPackNibbles({0, 15, 1, 0, 15, 15, 0}), {0, 16, 1}, ink16},
        {"a run of 31 is 15 15 0", TestPackNibbles({0, 14, 3, 0, 15, 15, 15, 0}), {0, 31, 1}, ink31},
        {"type 1 levels",
         TestPackNibbles({0, 4, 0, 1, 1, 7, 14, 15, 1}),
         {0, 5, 1},
         {102, 189, 247, 255, 255}},
        {"type 1 runs",
         TestPackNibbles({0, 2, 1, 1, 0, 2, 15, 0, 1, 0, 0}),
         {0, 3, 2},
         {0, 0, 0, 255, 102, 0}},
        {"a span crosses rows", TestPackNibbles({1, 1, 2, 0, 1, 2, 0}), {1, 2, 3}, {0, 0, 255, 255, 255, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        FontGlyphEntry entry;
        const uint32_t length = FontGlyphRecordLength(&entry, c.record.data(), c.record.size(), 0, 7);
        EXPECT_EQ(c.record.size(), length);
        EXPECT_EQ(0u, entry.offset);
        EXPECT_EQ(7u, entry.dataBlockIndex);
        FontGlyphHeader header;
        ASSERT_TRUE(FontGlyphReadHeader(c.record.data(), c.record.size(), 0, &header));
        EXPECT_EQ(c.header.topOffset, header.topOffset);
        EXPECT_EQ(c.header.width, header.width);
        EXPECT_EQ(c.header.height, header.height);
        const Coord2u dims = FontGlyphDims(entry, c.record.data(), c.record.size());
        EXPECT_EQ(c.header.width, dims.x);
        EXPECT_EQ(c.header.height, dims.y);
        EXPECT_EQ(Show(c.pixels), Show(ReadPixels(c.record)));
        // The encoder makes the same record of the same image.
        TArray<uint8_t> encoded;
        ASSERT_TRUE(FontEncodeGlyph(&encoded, c.header, c.pixels.data(), c.header.width));
        EXPECT_EQ(c.record, Bytes(encoded.begin(), encoded.end()));
    }
}

// Outside data that break the format fail as a result, never by assertion
// nor by a read past the data.
TEST(FontRle, BadRecordsFailCleanly) {
    struct Case {
        const char* title;
        Bytes data;
        size_t offset;
    };
    const Case kCases[] = {
        {"no data", {}, 0},
        {"offset past the end", TestPackNibbles({0, 0, 0, 15, 0}), 4},
        {"header cut short", TestPackNibbles({9}), 0},
        {"no run type", TestPackNibbles({0, 0}), 0},
        {"run type 2", TestPackNibbles({0, 0, 0, 2, 0, 0}), 0},
        {"run type 14", TestPackNibbles({0, 0, 0, 14, 0, 0}), 0},
        {"spans cut short", TestPackNibbles({0, 3, 0, 0, 0}), 0},
        {"run length cut short", TestPackNibbles({0, 15, 1, 0, 15, 15}), 0},
        {"a run longer than the glyph", TestPackNibbles({0, 1, 0, 0, 2, 0}), 0},
        {"a second run past the glyph", TestPackNibbles({0, 2, 0, 15, 0, 2}), 0},
        {"a level run past the glyph", TestPackNibbles({0, 0, 0, 1, 15, 1}), 0},
        {"endless 15s", Bytes(4096, 0xFF), 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // A copy of exactly the bytes, so that the address sanitizer sees any
        // read past them.
        const std::unique_ptr<uint8_t[]> data(new uint8_t[c.data.size()]);
        std::copy(c.data.begin(), c.data.end(), data.get());
        EXPECT_EQ(0u, FontGlyphRecordLength(nullptr, data.get(), c.data.size(), (uint32_t)c.offset, 0));
        CFontRleReader reader;
        if (reader.Open(data.get(), c.data.size(), c.offset)) {
            EXPECT_FALSE(reader.Skip(FONT_RLE_SKIP_ALL));
        }
        EXPECT_TRUE(reader.Failed());
        CFontHistogram histogram;
        if (c.offset == 0 && !c.data.empty()) {
            EXPECT_FALSE(histogram.Build(data.get(), c.data.size()));
        }
        FontInkProfile profile;
        const FontGlyphEntry entry = EntryAt((uint32_t)c.offset);
        EXPECT_FALSE(FontInkProfileBuild(&profile, entry, data.get(), c.data.size(), {18, 21}, 128));
        EXPECT_EQ(0u, profile.valid);
        uint8_t image[16 * 16] = {};
        FontGlyphBlit(entry, data.get(), c.data.size(), image, 16, {0, 0, 16, 16});
    }
}

TEST(FontRle, SpansSkipsAndEnd) {
    // 4 x 2, type 1: run of 3 zeros, 102, 247, run of 3 of 255.
    const Bytes record = TestPackNibbles({0, 3, 1, 1, 0, 2, 1, 14, 15, 2});
    CFontRleReader reader;
    ASSERT_TRUE(reader.Open(record.data(), record.size(), 0));
    uint8_t intensity;
    uint32_t length;
    ASSERT_TRUE(reader.ReadPixel(&intensity));
    ASSERT_TRUE(reader.ReadSpan(&intensity, &length));
    EXPECT_EQ(0, intensity);
    EXPECT_EQ(2u, length); // the rest of the first span
    ASSERT_TRUE(reader.Skip(2));
    EXPECT_EQ(3u, reader.Remaining());
    ASSERT_TRUE(reader.ReadSpan(&intensity, &length));
    EXPECT_EQ(255, intensity);
    EXPECT_EQ(3u, length);
    EXPECT_FALSE(reader.ReadSpan(&intensity, &length));
    EXPECT_FALSE(reader.ReadPixel(&intensity));
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(record.size(), reader.End());

    ASSERT_TRUE(reader.Open(record.data(), record.size(), 0));
    EXPECT_FALSE(reader.Skip(9)); // the record holds 8
    EXPECT_FALSE(reader.Failed());
    ASSERT_TRUE(reader.Open(record.data(), record.size(), 0));
    EXPECT_TRUE(reader.Skip(FONT_RLE_SKIP_ALL));
    EXPECT_EQ(record.size(), reader.End());
}

// Records follow each other on byte boundaries: the unused high nibble of a
// record's last byte belongs to no one.
TEST(FontRle, RecordsFollowOnByteBoundaries) {
    Bytes data = TestPackNibbles({0, 0, 0, 15, 0}); // 3 bytes, high nibble spare
    data[2] |= 0xA0;
    const Bytes second = TestPackNibbles({2, 1, 0, 0, 0, 0});
    data.insert(data.end(), second.begin(), second.end());
    FontGlyphEntry entry;
    EXPECT_EQ(3u, FontGlyphRecordLength(&entry, data.data(), data.size(), 0, 0));
    EXPECT_EQ(3u, FontGlyphRecordLength(&entry, data.data(), data.size(), 3, 0));
    EXPECT_EQ(3u, entry.offset);
    EXPECT_EQ(Show({0, 255}), Show(ReadPixels(data, 3)));
    CFontHistogram histogram;
    ASSERT_TRUE(histogram.Build(data.data(), data.size()));
    EXPECT_EQ(1u, histogram.Count(0));
    EXPECT_EQ(2u, histogram.Count(255));
}

TEST(FontRle, EncoderRoundTripsRandomImages) {
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        const FontGlyphHeader header = {(uint32_t)(random() % 128), 1 + (uint32_t)(random() % 40),
                                        1 + (uint32_t)(random() % 40)};
        const uint32_t pitch = header.width + random() % 3;
        std::vector<uint8_t> image((size_t)pitch * header.height);
        // Mostly long runs of blank and ink, as glyphs are, with some
        // two-level images and some of every value.
        const int kind = round % 3;
        uint8_t value = 0;
        for (uint8_t& pixel : image) {
            if (random() % 8 == 0)
                value = kind == 0 ? (value ? 0 : 255) : (uint8_t)random();
            pixel = kind == 2 && random() % 4 == 0 ? (uint8_t)random() : value;
        }
        TArray<uint8_t> record;
        record.Add(0x5A); // records need not start at offset 0
        ASSERT_TRUE(FontEncodeGlyph(&record, header, image.data(), pitch));
        FontGlyphEntry entry;
        ASSERT_EQ(record.Count() - 1, FontGlyphRecordLength(&entry, record.Data(), record.Count(), 1, 0));
        std::vector<uint8_t> expected;
        for (uint32_t y = 0; y < header.height; ++y) {
            for (uint32_t x = 0; x < header.width; ++x)
                expected.push_back(FontEncodeQuantize(image[(size_t)y * pitch + x]));
        }
        const Bytes bytes(record.begin(), record.end());
        ASSERT_EQ(Show(expected), Show(ReadPixels(bytes, 1))) << "round " << round;
        FontGlyphHeader read;
        ASSERT_TRUE(FontGlyphReadHeader(record.Data(), record.Count(), 1, &read));
        EXPECT_EQ(header.topOffset, read.topOffset);
    }
}

TEST(FontRle, EncoderChoosesTheRunType) {
    struct Case {
        std::vector<uint8_t> image;
        uint32_t type;
    };
    const Case kCases[] = {
        {{0, 255, 255}, FONT_RLE_TWO_LEVEL}, {{255, 0, 0}, FONT_RLE_TWO_LEVEL_INK},
        {{0, 0, 0}, FONT_RLE_TWO_LEVEL},     {{0, 254, 255}, FONT_RLE_LEVELED},
        {{1, 0, 0}, FONT_RLE_LEVELED},
    };
    for (const Case& c : kCases) {
        TArray<uint8_t> record;
        ASSERT_TRUE(FontEncodeGlyph(&record, {0, 3, 1}, c.image.data(), 3));
        CFontRleReader reader;
        ASSERT_TRUE(reader.Open(record.Data(), record.Count(), 0));
        EXPECT_EQ(c.type, reader.RleType()) << Show(c.image);
    }
    // Quantising: the nearest level, the lower one on a tie.
    EXPECT_EQ(0, FontEncodeQuantize(51));
    EXPECT_EQ(102, FontEncodeQuantize(52));
    EXPECT_EQ(247, FontEncodeQuantize(251));
    EXPECT_EQ(255, FontEncodeQuantize(252));
    TArray<uint8_t> record;
    const uint8_t pixel = 0;
    EXPECT_FALSE(FontEncodeGlyph(&record, {128, 1, 1}, &pixel, 1));
    EXPECT_FALSE(FontEncodeGlyph(&record, {0, 0, 1}, &pixel, 1));
    EXPECT_FALSE(FontEncodeGlyph(&record, {0, 1, 129}, &pixel, 1));
    EXPECT_EQ(0u, record.Count());
}

TEST(FontGlyphTable, ChainsKeepTheNewestGlyphHome) {
    CFontGlyphTable table;
    EXPECT_EQ(nullptr, table.Find(u'A'));
    table.Insert(u'A', EntryAt(10));
    table.Insert(0x841, EntryAt(20)); // 0x841 & 2047 = 0x41: 'A' moves out
    table.Insert(0x1041, EntryAt(30));
    table.Insert(u'B', EntryAt(40));
    ASSERT_NE(nullptr, table.Find(u'A'));
    EXPECT_EQ(10u, table.Find(u'A')->offset);
    EXPECT_EQ(20u, table.Find(0x841)->offset);
    EXPECT_EQ(30u, table.Find(0x1041)->offset);
    EXPECT_EQ(40u, table.Find(u'B')->offset);
    EXPECT_EQ(nullptr, table.Find(0));
    EXPECT_EQ(nullptr, table.Find(0x1841));
    EXPECT_EQ(nullptr, table.Find(u'C'));

    // Iteration: home slots in order, then the moved glyphs in the order
    // they moved ('A' to slot 2048, 0x841 to 2049).
    std::vector<char16_t> order;
    std::vector<uint32_t> offsets;
    char16_t ch = 0;
    for (const FontGlyphEntry* entry = table.Next(nullptr, &ch); entry; entry = table.Next(entry, &ch)) {
        order.push_back(ch);
        offsets.push_back(entry->offset);
    }
    EXPECT_EQ((std::vector<char16_t>{0x1041, u'B', u'A', 0x841}), order);
    EXPECT_EQ((std::vector<uint32_t>{30, 40, 10, 20}), offsets);

    table.Clear();
    EXPECT_EQ(nullptr, table.Find(u'A'));
    EXPECT_EQ(nullptr, table.Next(nullptr, &ch));
}

TEST(FontGlyphTable, CapacitySetsTheMask) {
    struct Case {
        uint32_t count, mask;
    };
    static const Case kCases[] = {{0, 0},   {1, 0},    {2, 1},       {3, 3},
                                  {23, 31}, {94, 127}, {2048, 2047}, {65536, 65535}};
    for (const Case& c : kCases) {
        CFontGlyphTable table;
        EXPECT_EQ(FONT_GLYPH_TABLE_MASK, table.Mask());
        table.SetCapacity(c.count);
        EXPECT_EQ(c.mask, table.Mask()) << c.count;
    }
    // A table of one home slot chains everything.
    CFontGlyphTable table;
    table.SetCapacity(1);
    for (char16_t ch = 33; ch < 127; ++ch)
        table.Insert(ch, EntryAt(ch));
    for (char16_t ch = 33; ch < 127; ++ch)
        ASSERT_EQ(ch, table.Find(ch)->offset);
}

TEST(FontGlyphTableDeathTest, AssertionTexts) {
    CFontGlyphTable table;
    EXPECT_DEATH(table.Insert(0, EntryAt(0)), "Assertion: ch");
    table.Insert(u'A', EntryAt(0));
    EXPECT_DEATH(table.SetCapacity(4), "Assertion: !m_slots.Count\\(\\)");
    CFontHistogram histogram;
    EXPECT_DEATH(histogram.Mode(3, 2), "Assertion: first <= last");
    EXPECT_DEATH(histogram.Percentile(3, 2, 50), "Assertion: first <= last");
    const Bytes record = TestPackNibbles({0, 0, 0, 15, 0});
    CFontRleReader reader;
    ASSERT_TRUE(reader.Open(record.data(), record.size(), 0));
    EXPECT_DEATH(reader.End(), "Assertion: !m_remaining");
}

TEST(FontHistogram, ModeAndPercentile) {
    struct Case {
        const char* title;
        std::vector<std::pair<uint32_t, uint32_t>> counts; // intensity, count
        uint32_t first, last, percent;
        uint8_t percentile, mode;
    };
    const Case kCases[] = {
        {"half of two equal counts is the second", {{0, 10}, {255, 10}}, 0, 255, 50, 255, 0},
        {"a target below the first count", {{0, 11}, {255, 10}}, 0, 255, 50, 0, 0},
        {"no pixels in the range", {{0, 10}}, 1, 254, 90, 1, 1},
        {"100 percent runs to the last", {{5, 1}, {9, 1}}, 0, 200, 100, 200, 5},
        {"0 percent is the first with pixels", {{5, 1}, {9, 1}}, 0, 200, 0, 5, 5},
        {"ties give the lowest mode", {{3, 4}, {8, 4}, {20, 2}}, 0, 255, 90, 20, 3},
        {"counts outside the range are not seen", {{3, 100}, {8, 4}, {20, 2}}, 4, 255, 50, 8, 8},
        // A total of 4,294,967,200 is divided first: 50 x 42,949,672 is
        // 2,147,483,600, exactly the first count, so the second is returned.
        {"large totals divide first", {{1, 2147483600}, {2, 2147483600}}, 0, 255, 50, 2, 1},
        {"the target passes the first", {{1, 2147483600}, {2, 2147483600}}, 0, 255, 49, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        CFontHistogram histogram;
        for (const auto& [intensity, count] : c.counts)
            histogram.SetCount(intensity, count);
        EXPECT_EQ(c.percentile, histogram.Percentile(c.first, c.last, c.percent));
        EXPECT_EQ(c.mode, histogram.Mode(c.first, c.last));
    }
}

TEST(FontInkProfile, QuartersOfTheCell) {
    // A 5 x 8 glyph 2 rows down a cell of 8 x 12 (quarters of 3 rows).
    // Rows 0..8 of the cell: ., ., then the glyph's rows.
    const char* rows[] = {
        "..#..", // cell row 2: quarter 0
        ".##..", // 3: quarter 1
        ".....", // 4
        "....#", // 5
        ".....", // 6: quarter 2
        ".....", // 7
        ".....", // 8
        "#....", // 9: quarter 3
    };
    std::vector<uint8_t> image;
    for (const char* row : rows) {
        for (const char* p = row; *p; ++p)
            image.push_back(*p == '#' ? 200 : 100);
    }
    TArray<uint8_t> record;
    ASSERT_TRUE(FontEncodeGlyph(&record, {2, 5, 8}, image.data(), 5));
    const FontGlyphEntry entry = EntryAt(0);
    FontInkProfile profile;
    ASSERT_TRUE(FontInkProfileBuild(&profile, entry, record.Data(), record.Count(), {8, 12}, 150));
    EXPECT_EQ(1u, profile.valid);
    const uint32_t first[] = {2, 1, 0, 0};
    const uint32_t width[] = {1, 4, 0, 1};
    for (uint32_t q = 0; q < FONT_QUARTERS; ++q) {
        EXPECT_EQ(first[q], profile.first[q]) << q;
        EXPECT_EQ(width[q], profile.width[q]) << q;
    }
    // Threshold 0: every pixel is ink.
    ASSERT_TRUE(FontInkProfileBuild(&profile, entry, record.Data(), record.Count(), {8, 12}, 0));
    EXPECT_EQ(5u, profile.width[2]);
    // A glyph reaching below the cell counts its low rows to the last quarter.
    ASSERT_TRUE(FontInkProfileBuild(&profile, entry, record.Data(), record.Count(), {8, 4}, 150));
    EXPECT_EQ(0u, profile.first[3]);
    EXPECT_EQ(5u, profile.width[3]);

    FontInkProfileNone(&profile, 9);
    EXPECT_EQ(0u, profile.valid);
    for (uint32_t q = 0; q < FONT_QUARTERS; ++q) {
        EXPECT_EQ(0u, profile.first[q]);
        EXPECT_EQ(9u, profile.width[q]);
    }
}

TEST(FontGlyphBlit, ClipsToTheRectangleAndKeepsTheLarger) {
    // 3 x 2 glyph, top offset 1: rows "a b c" / "d e f" at cell rows 1 and 2.
    const uint8_t image[] = {102, 255, 121, 141, 0, 151};
    TArray<uint8_t> record;
    ASSERT_TRUE(FontEncodeGlyph(&record, {1, 3, 2}, image, 3));
    const FontGlyphEntry entry = EntryAt(0);
    struct Case {
        const char* title;
        FontCellRect rect;
        std::vector<uint8_t> out; // the rectangle's pixels, row by row
    };
    const Case kCases[] = {
        {"the whole cell", {0, 0, 3, 3}, {9, 9, 9, 102, 255, 121, 141, 9, 151}},
        {"a rectangle left of and above the glyph", {-1, 0, 2, 2}, {9, 9, 9, 9, 102, 255}},
        {"one pixel", {1, 2, 2, 3}, {9}},
        {"beyond the glyph", {3, 0, 5, 3}, {9, 9, 9, 9, 9, 9}},
        {"below the glyph", {0, 3, 3, 4}, {9, 9, 9}},
        {"empty", {2, 2, 2, 3}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        const uint32_t width = (uint32_t)std::max(c.rect.x1 - c.rect.x0, 0);
        const uint32_t height = (uint32_t)std::max(c.rect.y1 - c.rect.y0, 0);
        // One guard column right of the rectangle: nothing may land in it.
        const uint32_t pitch = width + 1;
        std::vector<uint8_t> dst((size_t)pitch * height, 9);
        FontGlyphBlit(entry, record.Data(), record.Count(), dst.data(), pitch, c.rect);
        std::vector<uint8_t> out;
        for (uint32_t y = 0; y < height; ++y) {
            out.insert(out.end(), dst.begin() + y * pitch, dst.begin() + y * pitch + width);
            EXPECT_EQ(9, dst[y * pitch + width]);
        }
        EXPECT_EQ(Show(c.out), Show(out));
    }
    // Where the destination holds more already, it stays.
    std::vector<uint8_t> dst(9, 200);
    FontGlyphBlit(entry, record.Data(), record.Count(), dst.data(), 3, {0, 0, 3, 3});
    EXPECT_EQ(Show({200, 200, 200, 200, 255, 200, 200, 200, 200}), Show(dst));
}

TEST(FontKernPen, PlacesAndAdvances) {
    FontInkProfile profile;
    for (uint32_t q = 0; q < FONT_QUARTERS; ++q) {
        profile.first[q] = 3;
        profile.width[q] = 6;
    }
    profile.valid = 1;
    // The worked example: candidates 7, x 7, b 9, x 8, 10 - 3 leaves 8.
    FontKernPen pen = {4, {10, 10, 10, 10}};
    EXPECT_EQ(8u, FontKernPenPlace(&pen, profile, 1, false));
    EXPECT_EQ(18u, FontKernPenAdvance(&pen, profile, 1));
    EXPECT_EQ(9u, pen.x);
    for (const uint32_t edge : pen.edge)
        EXPECT_EQ(18u, edge);

    // Ink left of the edge in one quarter only: the other quarters let the
    // glyph come close, but not under the ink by more than a third.
    FontInkProfile low = {{0, 0, 0, 1}, {0, 0, 0, 8}, 1};
    pen = {10, {10, 0, 0, 30}};
    EXPECT_EQ(29u, FontKernPenPlace(&pen, low, 0, false)); // 30 - 1; the third rule allows 30 - 3
    pen = {0, {3, 3, 3, 3}};
    // first 5 above the edge 3: the candidate is the edge itself.
    FontInkProfile wide = {{5, 5, 5, 5}, {2, 2, 2, 2}, 1};
    EXPECT_EQ(5u, FontKernPenPlace(&pen, wide, 2, false));

    // Without a profile the glyph goes after the first quarter's edge, and
    // its width moves every edge; force uses the profile anyway.
    FontInkProfile none;
    FontInkProfileNone(&none, 7);
    pen = {2, {5, 1, 1, 1}};
    EXPECT_EQ(6u, FontKernPenPlace(&pen, none, 1, false));
    EXPECT_EQ(14u, FontKernPenAdvance(&pen, none, 1));
    EXPECT_EQ(7u, pen.x);
    for (const uint32_t edge : pen.edge)
        EXPECT_EQ(14u, edge);
    pen = {2, {5, 1, 1, 1}};
    // Forced: every quarter has width 7 from column 0; the candidates are
    // the edges, b = 7, and 5 - 2 = 3 lies below x.
    EXPECT_EQ(6u, FontKernPenPlace(&pen, none, 1, true));

    // A missing glyph goes past the furthest edge.
    pen = {4, {10, 12, 3, 11}};
    EXPECT_EQ(12u, FontKernPenMissing(&pen, 5));
    EXPECT_EQ(17u, pen.x);
    for (const uint32_t edge : pen.edge)
        EXPECT_EQ(17u, edge);
    FontKernPenInit(&pen, 6);
    EXPECT_EQ(6u, pen.x);
    EXPECT_EQ(6u, pen.edge[3]);
    FontKernPenClear(&pen);
    EXPECT_EQ(0u, pen.x);
    EXPECT_EQ(0u, pen.edge[2]);
}
