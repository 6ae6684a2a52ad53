// A font range file of arbitrary bytes, as a font reads it on first use:
// the file is indexed or refused, and a text over the whole range is
// measured (the font update builds its histogram and ink profiles) and
// drawn into a band's coverage. Whatever the bytes, nothing is read outside
// the file's data and nothing is written outside the band.

#include "engine/gr/fnt/grfontint.h"

#include "tests/support/testsupport.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FIRST = 33;
constexpr uint32_t END = 127;

const std::string& FilePath() {
    static const std::string s_path = TestMakeTempFile("grfont");
    return s_path;
}

void WriteFile(const uint8_t* data, size_t size) {
    FILE* const file = fopen(FilePath().c_str(), "wb");
    ASSERT(file);
    if (size)
        ASSERT(fwrite(data, 1, size, file) == size);
    fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFile(data, size);
    // The derived levels read the histogram; the cell varies with the data.
    const Coord2u cell = {8, size ? 4u + data[0] % 40u : 12u};
    const HGrFont font = GrFontCreate(size && (data[size - 1] & 1), cell);
    GrFontAddRange(font, FIRST, END, TestWidePath(FilePath()).c_str());
    CIGrFont* const fontPtr = IGrFontFromHandle(font);

    std::u16string text;
    for (uint32_t ch = FIRST; ch < END; ++ch)
        text += (char16_t)ch;
    uint32_t chars = 0;
    const uint32_t width = IGrFontLayout(fontPtr, text.data(), (uint32_t)text.size(), UINT32_MAX,
                                         GR_FONT_TEXT_MNEMONIC | GR_FONT_TEXT_UNDERLINE, &chars);
    ASSERT(chars == text.size());

    // One band over the first 64 columns, every row, with a guard after it.
    constexpr uint32_t PITCH = 64;
    const FontRect band = {-1, 0, (int32_t)PITCH - 1, (int32_t)cell.y};
    std::vector<uint8_t> coverage((size_t)PITCH * cell.y + 16, 0);
    int32_t highest = INT32_MAX, lowest = INT32_MIN;
    IGrFontRenderBand(fontPtr, text.data(), (uint32_t)text.size(),
                      GR_FONT_TEXT_STRIKE | GR_FONT_TEXT_UNDERLINE, width, band, coverage.data(), PITCH,
                      &highest, &lowest);
    for (size_t i = (size_t)PITCH * cell.y; i < coverage.size(); ++i)
        ASSERT(!coverage[i]);
    ASSERT(highest > lowest || (highest >= 0 && lowest < (int32_t)cell.y));
    HandleClose((HHandle)font);
    return 0;
}
