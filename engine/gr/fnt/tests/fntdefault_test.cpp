// The glyph data the font tool made at build time: the built-in default font
// and the font range files of the tests' archive.
#include "engine/gr/fnt/fntglyph.h"

#include "base/rtl/file.h"

#include <gtest/gtest.h>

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
