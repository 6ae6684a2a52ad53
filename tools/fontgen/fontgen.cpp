// ks_fontgen: rasterises a TrueType font into our run-length glyph records.
//
//   ks_fontgen default <font.ttf> <out.cpp>
//       The built-in default font (characters 33 to 126 in a cell of 18 x
//       21) as a C++ source that defines FontGetDefaultData. The build runs
//       it, so the program itself never reads a TrueType font.
//   ks_fontgen range <font.ttf> <archive> <file id> <first> <end> <cell width> <cell height>
//       The records of the characters first to end - 1, one after the other,
//       as file <file id> of the archive (made when missing): a font range
//       file. Numbers may be decimal or 0x hexadecimal.
//
// Every glyph is drawn into its cell: the pixel size is the largest whose
// ascent and descent fit the cell's height, the baseline divides the cell
// in the font's proportion, and rows outside the cell are cut. A record
// spans the glyph's advance (so that the kerning pen leaves room after
// glyphs without an ink profile) widened to its ink, and the rows that hold
// ink after quantising to the record's levels; a glyph without ink keeps
// one blank row. The records are read back before anything is written.
#include "engine/gr/fnt/fntencode.h"
#include "engine/gr/fnt/fntglyph.h"
#include "tools/common/toolarchive.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/file.h"
#include "base/rtl/core/str.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t DEFAULT_FIRST = 33;
constexpr uint32_t DEFAULT_END = 127;
constexpr uint32_t DEFAULT_CELL_WIDTH = 18;
constexpr uint32_t DEFAULT_CELL_HEIGHT = 21;

struct Glyph {
    FontGlyphHeader header;
    std::vector<uint8_t> coverage; // header.width x header.height
};

class CRasterizer {
public:
    ~CRasterizer() {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    bool Open(const char path[], uint32_t cellHeight) {
        if (FT_Init_FreeType(&m_library) || FT_New_Face(m_library, path, 0, &m_face)) {
            fprintf(stderr, "ks_fontgen: cannot read the font %s\n", path);
            return false;
        }
        const int64_t ascent = m_face->ascender;
        const int64_t extent = ascent - m_face->descender;
        if (!FT_IS_SCALABLE(m_face) || extent <= 0 || !cellHeight) {
            fprintf(stderr, "ks_fontgen: %s is no scalable font\n", path);
            return false;
        }
        const uint32_t pixels = std::max<uint32_t>(1, (uint32_t)(cellHeight * m_face->units_per_EM / extent));
        if (FT_Set_Pixel_Sizes(m_face, 0, pixels)) {
            fprintf(stderr, "ks_fontgen: %s has no size of %u pixels\n", path, pixels);
            return false;
        }
        m_cellHeight = cellHeight;
        m_baseline = (int32_t)((2 * cellHeight * ascent + extent) / (2 * extent));
        return true;
    }

    bool Render(uint32_t ch, Glyph* glyph) const {
        if (FT_Load_Char(m_face, ch, FT_LOAD_RENDER)) {
            fprintf(stderr, "ks_fontgen: character 0x%x does not render\n", ch);
            return false;
        }
        const FT_GlyphSlot slot = m_face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows) {
            fprintf(stderr, "ks_fontgen: character 0x%x is not drawn in grey levels\n", ch);
            return false;
        }
        // The advance box widened to the ink, in cell rows.
        const int32_t advance = (int32_t)((slot->advance.x + 32) >> 6);
        const int32_t left = std::min(0, slot->bitmap_left);
        const int32_t right = std::max(advance, slot->bitmap_left + (int32_t)bitmap.width);
        const int32_t width = std::clamp(right - left, 1, (int32_t)FONT_GLYPH_MAX_NUMBER + 1);
        std::vector<uint8_t> cell((size_t)width * m_cellHeight, 0);
        const int32_t top = m_baseline - slot->bitmap_top;
        for (uint32_t y = 0; y < bitmap.rows; ++y) {
            const int32_t row = top + (int32_t)y;
            if (row < 0 || row >= (int32_t)m_cellHeight)
                continue;
            for (uint32_t x = 0; x < bitmap.width; ++x) {
                const int32_t column = slot->bitmap_left - left + (int32_t)x;
                if (column < width)
                    cell[(size_t)row * width + column] = bitmap.buffer[(int64_t)y * bitmap.pitch + x];
            }
        }
        Crop(cell, (uint32_t)width, glyph);
        return true;
    }

private:
    bool RowHasInk(const std::vector<uint8_t>& cell, uint32_t width, uint32_t row) const {
        for (uint32_t x = 0; x < width; ++x) {
            if (FontEncodeQuantize(cell[(size_t)row * width + x]))
                return true;
        }
        return false;
    }

    void Crop(const std::vector<uint8_t>& cell, uint32_t width, Glyph* glyph) const {
        uint32_t first = 0;
        while (first < m_cellHeight && !RowHasInk(cell, width, first))
            ++first;
        uint32_t end = m_cellHeight;
        while (end > first && !RowHasInk(cell, width, end - 1))
            --end;
        if (first == end) {
            // No ink: one blank row on the baseline keeps the advance.
            first = (uint32_t)std::clamp(m_baseline - 1, 0, (int32_t)m_cellHeight - 1);
            end = first + 1;
        }
        const uint32_t height = std::min(end - first, FONT_GLYPH_MAX_NUMBER + 1);
        glyph->header = {std::min(first, FONT_GLYPH_MAX_NUMBER), width, height};
        glyph->coverage.assign(cell.begin() + (size_t)first * width,
                               cell.begin() + (size_t)(first + height) * width);
    }

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    uint32_t m_cellHeight = 0;
    int32_t m_baseline = 0;
};

// The records of first .. end - 1, checked by reading them back.
bool MakeRecords(const char fontPath[], uint32_t first, uint32_t end, Coord2u cell, TArray<uint8_t>* data) {
    CRasterizer rasterizer;
    if (!rasterizer.Open(fontPath, cell.y))
        return false;
    for (uint32_t ch = first; ch < end; ++ch) {
        Glyph glyph;
        if (!rasterizer.Render(ch, &glyph) ||
            !FontEncodeGlyph(data, glyph.header, glyph.coverage.data(), glyph.header.width)) {
            fprintf(stderr, "ks_fontgen: character 0x%x has no record\n", ch);
            return false;
        }
        if (glyph.header.width > cell.x)
            fprintf(stderr, "ks_fontgen: note: character 0x%x is %u pixels wide, wider than the cell\n", ch,
                    glyph.header.width);
    }
    uint32_t offset = 0;
    uint32_t records = 0;
    while (offset < data->Count()) {
        const uint32_t length = FontGlyphRecordLength(nullptr, data->Data(), data->Count(), offset, 0);
        if (!length)
            break;
        offset += length;
        ++records;
    }
    if (offset != data->Count() || records != end - first) {
        fprintf(stderr, "ks_fontgen: the records do not read back (%u of %u)\n", records, end - first);
        return false;
    }
    return true;
}

bool WriteSource(const char path[], const TArray<uint8_t>& data) {
    std::string text = "// Made by ks_fontgen when the program is built: characters " +
                       std::to_string(DEFAULT_FIRST) + " to " + std::to_string(DEFAULT_END - 1) +
                       ",\n// one run-length glyph record each. Do not edit.\n" +
                       "#include \"engine/gr/fnt/fntglyph.h\"\n\nstatic const uint8_t s_glyphData[" +
                       std::to_string(data.Count()) + "] = {";
    char hex[8];
    for (uint32_t i = 0; i < data.Count(); ++i) {
        snprintf(hex, sizeof(hex), "0x%02x,", data[i]);
        text += (i % 16 ? " " : "\n    ") + std::string(hex);
    }
    text += "\n};\n\nFontDefaultData FontGetDefaultData() {\n    return {" + std::to_string(DEFAULT_FIRST) +
            ", s_glyphData, (uint32_t)sizeof(s_glyphData), {" + std::to_string(DEFAULT_CELL_WIDTH) + ", " +
            std::to_string(DEFAULT_CELL_HEIGHT) + "}};\n}\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        fprintf(stderr, "ks_fontgen: cannot write %s\n", path);
        return false;
    }
    return true;
}

bool ParseNumber(const char text[], uint32_t max, uint32_t* value) {
    char* end = nullptr;
    const unsigned long parsed = strtoul(text, &end, 0);
    if (!*text || *end || parsed > max)
        return false;
    *value = (uint32_t)parsed;
    return true;
}

int Usage() {
    fprintf(stderr, "usage: ks_fontgen default <font.ttf> <out.cpp>\n"
                    "       ks_fontgen range <font.ttf> <archive> <file id> <first> <end> <cell width> "
                    "<cell height>\n");
    return 2;
}

int RunDefault(const char fontPath[], const char outPath[]) {
    TArray<uint8_t> data;
    if (!MakeRecords(fontPath, DEFAULT_FIRST, DEFAULT_END, {DEFAULT_CELL_WIDTH, DEFAULT_CELL_HEIGHT}, &data))
        return 1;
    return WriteSource(outPath, data) ? 0 : 1;
}

int RunRange(char* argv[]) {
    uint32_t fileId, first, end, cellWidth, cellHeight;
    if (!ParseNumber(argv[4], FILE_ID_PATH_MAX, &fileId) || !fileId ||
        !ParseNumber(argv[5], 0xFFFF, &first) || !first || !ParseNumber(argv[6], 0xFFFF, &end) ||
        end <= first || !ParseNumber(argv[7], FONT_GLYPH_MAX_NUMBER + 1, &cellWidth) || !cellWidth ||
        !ParseNumber(argv[8], FONT_GLYPH_MAX_NUMBER + 1, &cellHeight) || !cellHeight) {
        fprintf(stderr, "ks_fontgen: a file id above 0, characters 1 <= first < end <= 0xFFFF and a cell of "
                        "1 to 128 pixels are needed\n");
        return 2;
    }
    TArray<uint8_t> data;
    if (!MakeRecords(argv[2], first, end, {cellWidth, cellHeight}, &data))
        return 1;
    const bool written = ToolArchiveWriteFile("ks_fontgen", argv[3], fileId, data.Data(), data.Count());
    ExeTeardown();
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "default" && argc == 4)
        return RunDefault(argv[2], argv[3]);
    if (command == "range" && argc == 9)
        return RunRange(argv);
    return Usage();
}
