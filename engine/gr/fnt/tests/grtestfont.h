// The font test kit: glyph images made in the test, encoded into the
// records of a font range file, and such files stored as ordinary files or
// in an archive. Used by the font tests, the driver's text picture, the font
// benchmarks and the font fuzz target.
#pragma once

#include "engine/gr/fnt/fntencode.h"
#include "engine/gr/fnt/fntglyph.h"

#include "base/rtl/core/array.h"
#include "base/rtl/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace grtest {

struct TestGlyph {
    uint32_t top = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    std::vector<uint8_t> coverage; // width x height, row by row
};

// A solid block of coverage value.
inline TestGlyph TestBlockGlyph(uint32_t top, uint32_t width, uint32_t height, uint8_t value = 255) {
    TestGlyph glyph;
    glyph.top = top;
    glyph.width = width;
    glyph.height = height;
    glyph.coverage.assign((size_t)width * height, value);
    return glyph;
}

// The records of the glyphs, one after the other: a font range file.
inline std::string TestEncodeGlyphs(const std::vector<TestGlyph>& glyphs) {
    TArray<uint8_t> out;
    for (const TestGlyph& glyph : glyphs) {
        const FontGlyphHeader header = {glyph.top, glyph.width, glyph.height};
        if (!FontEncodeGlyph(&out, header, glyph.coverage.data(), glyph.width))
            return std::string();
    }
    return std::string((const char*)out.Data(), out.Count());
}

// The cell of the test alphabet.
constexpr uint32_t TEST_FONT_CELL_X = 8;
constexpr uint32_t TEST_FONT_CELL_Y = 12;

// The test alphabet for the characters 'A' (65) to '_' (95), in a cell of
// 8 x 12: the letters solid blocks 8 rows high from row 2, 'A' 4 wide and
// the next ones 3, 4 or 5 wide in turn ('B' 3, 'C' 4, 'D' 5, 'E' 3...), but
// 'Z' a low 3 x 4 block from row 6 (no ink in the cell's top half); the
// signs '[' to '^' 2 x 10 blocks from row 1, and '_' a 5 x 1 bar on row 10.
inline std::vector<TestGlyph> TestAlphabet() {
    std::vector<TestGlyph> glyphs;
    for (uint32_t ch = 'A'; ch <= 'Y'; ++ch)
        glyphs.push_back(TestBlockGlyph(2, ch == 'A' ? 4 : 3 + (ch - 'B') % 3, 8));
    glyphs.push_back(TestBlockGlyph(6, 3, 4));
    for (uint32_t ch = '['; ch <= '^'; ++ch)
        glyphs.push_back(TestBlockGlyph(1, 2, 10));
    glyphs.push_back(TestBlockGlyph(10, 5, 1));
    return glyphs;
}

// The glyphs of records one after the other (as the built-in font holds
// them), read back; reading stops at the first record that fails.
inline std::vector<TestGlyph> TestDecodeGlyphs(const uint8_t data[], uint32_t bytes) {
    std::vector<TestGlyph> glyphs;
    uint32_t offset = 0;
    while (offset < bytes) {
        CFontRleReader reader;
        if (!reader.Open(data, bytes, offset))
            break;
        TestGlyph glyph;
        glyph.top = reader.Header().topOffset;
        glyph.width = reader.Header().width;
        glyph.height = reader.Header().height;
        uint8_t intensity = 0;
        while (reader.ReadPixel(&intensity))
            glyph.coverage.push_back(intensity);
        if (reader.Failed() || glyph.coverage.size() != (size_t)glyph.width * glyph.height)
            break;
        glyphs.push_back(glyph);
        offset = (uint32_t)reader.End();
    }
    return glyphs;
}

// The glyph one column wider, each pixel the larger of itself and its left
// neighbour: heavier strokes, stored with level spans where it has any
// coverage between 0 and 255.
inline TestGlyph TestEmbolden(const TestGlyph& glyph) {
    TestGlyph bold = glyph;
    bold.width = glyph.width + 1;
    bold.coverage.assign((size_t)bold.width * bold.height, 0);
    for (uint32_t y = 0; y < glyph.height; ++y) {
        for (uint32_t x = 0; x < bold.width; ++x) {
            const uint8_t here = x < glyph.width ? glyph.coverage[y * glyph.width + x] : 0;
            const uint8_t left = x ? glyph.coverage[y * glyph.width + x - 1] : 0;
            bold.coverage[y * bold.width + x] = here > left ? here : left;
        }
    }
    return bold;
}

// The path that names fileId in the default archive.
inline std::u16string TestFontIdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

// Stores bytes as fileId in the default archive; false when it cannot.
inline bool TestFontStore(FileId fileId, const std::string& bytes) {
    uint32_t error = 0;
    const HFile stored = FileOpenId(fileId, FILE_OPEN_WRITE, &error);
    if (!stored)
        return false;
    FileWrite(stored, bytes.data(), (uint32_t)bytes.size());
    FileClose(stored);
    return true;
}

} // namespace grtest
