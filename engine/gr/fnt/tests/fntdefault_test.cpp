// The glyph data the font tool made at build time: the built-in default font
// and the font range files of the tests' archive.
#include "engine/gr/fnt/fntglyph.h"

#include "base/rtl/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Parsed {
    std::vector<FontGlyphEntry> entries;
    size_t end = 0;
};

// The records one after the other from the start, as a range loads them.
Parsed ParseRecords(const uint8_t data[], size_t bytes) {
    Parsed parsed;
    while (parsed.end < bytes) {
        FontGlyphEntry entry;
        const uint32_t length = FontGlyphRecordLength(&entry, data, bytes, (uint32_t)parsed.end, 0);
        if (!length)
            break;
        parsed.entries.push_back(entry);
        parsed.end += length;
    }
    return parsed;
}

uint64_t InkOf(const FontGlyphEntry& entry, const uint8_t data[], size_t bytes) {
    CFontRleReader reader;
    EXPECT_TRUE(reader.Open(data, bytes, entry.offset));
    uint64_t ink = 0;
    uint8_t intensity;
    while (reader.ReadPixel(&intensity))
        ink += intensity;
    return ink;
}

} // namespace

TEST(FontDefaultData, NinetyFourRecordsEndAtTheDataEnd) {
    const FontDefaultData font = FontGetDefaultData();
    EXPECT_EQ(33, font.firstChar);
    EXPECT_EQ(18u, font.cellSize.x);
    EXPECT_EQ(21u, font.cellSize.y);
    const Parsed parsed = ParseRecords(font.data, font.bytes);
    ASSERT_EQ(94u, parsed.entries.size());
    EXPECT_EQ(font.bytes, parsed.end);

    CFontGlyphTable table;
    table.SetCapacity(95);
    for (size_t i = 0; i < parsed.entries.size(); ++i)
        table.Insert((char16_t)(font.firstChar + i), parsed.entries[i]);
    for (char16_t ch = 33; ch < 127; ++ch) {
        SCOPED_TRACE((char)ch);
        const FontGlyphEntry* entry = table.Find(ch);
        ASSERT_NE(nullptr, entry);
        // Every glyph is visible and lies within the cell's rows.
        FontGlyphHeader header;
        ASSERT_TRUE(FontGlyphReadHeader(font.data, font.bytes, entry->offset, &header));
        EXPECT_LE(header.topOffset + header.height, font.cellSize.y);
        EXPECT_LE(header.width, font.cellSize.x);
        EXPECT_LT(0u, InkOf(*entry, font.data, font.bytes));
    }
    EXPECT_EQ(nullptr, table.Find(u' '));
    EXPECT_EQ(nullptr, table.Find(127));

    // Letters sit on one baseline: 'x' and 'H' end on the same row, 'g'
    // further down. The quarters of the cell: 'H' has ink in every one, '^'
    // in the upper two, '-' in the third alone.
    const auto bottom = [&](char16_t ch) {
        FontGlyphHeader header;
        EXPECT_TRUE(FontGlyphReadHeader(font.data, font.bytes, table.Find(ch)->offset, &header));
        return header.topOffset + header.height;
    };
    EXPECT_EQ(bottom(u'H'), bottom(u'x'));
    EXPECT_LT(bottom(u'H'), bottom(u'g'));
    struct Case {
        char16_t ch;
        bool ink[FONT_QUARTERS];
    };
    const Case kCases[] = {{u'H', {true, true, true, true}},
                           {u'^', {true, true, false, false}},
                           {u'-', {false, false, true, false}}};
    for (const Case& c : kCases) {
        FontInkProfile profile;
        ASSERT_TRUE(
            FontInkProfileBuild(&profile, *table.Find(c.ch), font.data, font.bytes, font.cellSize, 128));
        EXPECT_EQ(1u, profile.valid);
        for (uint32_t q = 0; q < FONT_QUARTERS; ++q)
            EXPECT_EQ(c.ink[q], profile.width[q] != 0) << (char)c.ch << " quarter " << q;
    }

    // Antialiased glyphs: the histogram holds more than the two outer levels.
    CFontHistogram histogram;
    ASSERT_TRUE(histogram.Build(font.data, font.bytes));
    uint32_t levels = 0;
    for (uint32_t intensity = 1; intensity < 255; ++intensity)
        levels += histogram.Count(intensity) != 0;
    EXPECT_LT(4u, levels);
    EXPECT_EQ(0, histogram.Mode(0, 255)); // blank is the most common
}

TEST(FontDefaultData, TheToolWritesRangeFilesIntoAnArchive) {
    uint32_t error = 0;
    const HArchive archive =
        FileOpenArchive(u"" KS_FONT_TEST_ARCHIVE, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, &error, nullptr);
    ASSERT_NE(nullptr, archive) << error;
    struct Case {
        FileId fileId;
        uint32_t first, end;
        uint32_t cellHeight;
    };
    const Case kCases[] = {{1, 0x20, 0x7F, 21}, {2, 0xA0, 0x100, 28}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fileId);
        const HFile file = FileOpenStream(archive, c.fileId, 0, FILE_OPEN_READ, &error);
        ASSERT_NE(nullptr, file) << error;
        uint32_t bytes = 0;
        const uint8_t* data = (const uint8_t*)FileLock(file, &bytes);
        const Parsed parsed = ParseRecords(data, bytes);
        EXPECT_EQ(c.end - c.first, parsed.entries.size());
        EXPECT_EQ(bytes, parsed.end);
        // The first record of file 1 is the space: no ink, one row, as wide
        // as its advance.
        if (c.first == 0x20 && !parsed.entries.empty()) {
            EXPECT_EQ(0u, InkOf(parsed.entries[0], data, bytes));
            const Coord2u dims = FontGlyphDims(parsed.entries[0], data, bytes);
            EXPECT_EQ(1u, dims.y);
            EXPECT_LT(2u, dims.x);
        }
        for (const FontGlyphEntry& entry : parsed.entries) {
            FontGlyphHeader header;
            ASSERT_TRUE(FontGlyphReadHeader(data, bytes, entry.offset, &header));
            EXPECT_LE(header.topOffset + header.height, c.cellHeight);
        }
        FileUnlock(file, data);
        FileClose(file);
    }
    FileCloseArchive(archive);
}

// Letters of the default font set by the kerning pen into one run image:
// the ink of two 'H' stays two spacings apart (one after the glyph, one
// before the next), 'V' tucks its upper ink over the foot of 'A', and the
// blit keeps the stronger coverage where the two meet.
TEST(FontDefaultData, KernedLettersMergeInARunImage) {
    const FontDefaultData font = FontGetDefaultData();
    const Parsed parsed = ParseRecords(font.data, font.bytes);
    ASSERT_EQ(94u, parsed.entries.size());
    const auto entryOf = [&](char ch) { return parsed.entries[(size_t)(ch - font.firstChar)]; };
    const auto profileOf = [&](char ch) {
        FontInkProfile profile;
        EXPECT_TRUE(FontInkProfileBuild(&profile, entryOf(ch), font.data, font.bytes, font.cellSize, 128));
        return profile;
    };
    const auto set = [&](FontKernPen* pen, char ch) {
        const uint32_t x = FontKernPenPlace(pen, profileOf(ch), 1, false);
        FontKernPenAdvance(pen, profileOf(ch), 1);
        return x;
    };

    FontKernPen pen;
    FontKernPenClear(&pen);
    const FontInkProfile h = profileOf('H');
    const uint32_t first = set(&pen, 'H');
    const uint32_t second = set(&pen, 'H');
    EXPECT_EQ(first + h.first[1] + h.width[1] + 2, second + h.first[1]);

    FontKernPenClear(&pen);
    const uint32_t a = set(&pen, 'A');
    const uint32_t v = set(&pen, 'V');
    const Coord2u aDims = FontGlyphDims(entryOf('A'), font.data, font.bytes);
    EXPECT_LT(v, a + aDims.x);

    // Both into one image of the cell's height; every pixel is the larger of
    // the two glyphs' own.
    const Coord2u vDims = FontGlyphDims(entryOf('V'), font.data, font.bytes);
    const uint32_t width = v + vDims.x;
    const auto draw = [&](char ch, uint32_t x, std::vector<uint8_t>* image) {
        FontGlyphBlit(entryOf(ch), font.data, font.bytes, image->data() + x, width,
                      {0, 0, (int32_t)(width - x), (int32_t)font.cellSize.y});
    };
    std::vector<uint8_t> both(width * font.cellSize.y), onlyA(both.size()), onlyV(both.size());
    draw('A', a, &both);
    draw('V', v, &both);
    draw('A', a, &onlyA);
    draw('V', v, &onlyV);
    bool shared = false;
    for (size_t i = 0; i < both.size(); ++i) {
        EXPECT_EQ(std::max(onlyA[i], onlyV[i]), both[i]) << i;
        shared |= onlyA[i] && onlyV[i];
    }
    EXPECT_FALSE(shared); // tucked in, yet their ink does not touch
}
