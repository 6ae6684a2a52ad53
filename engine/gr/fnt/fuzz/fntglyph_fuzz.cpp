// Glyph data as font files bring them: the records are walked from the
// start as a range loads them, and every record that passes is read, sized,
// blitted into a buffer of exactly the rectangle, profiled and entered into
// a glyph table; the histogram counts the whole data. The first bytes choose
// the cell, the threshold and the rectangle. Whatever the bytes, nothing is
// read or written outside them and nothing fails but as a result.
#include "engine/gr/fnt/fntglyph.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t CONTROL_BYTES = 6;

void ReadEveryPixel(const uint8_t data[], size_t size, size_t offset, uint32_t skip) {
    CFontRleReader reader;
    if (!reader.Open(data, size, offset))
        return;
    uint8_t intensity;
    uint32_t length;
    reader.Skip(skip);
    while (reader.ReadPixel(&intensity) && reader.ReadSpan(&intensity, &length)) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    if (inputSize < CONTROL_BYTES)
        return 0;
    const Coord2u cell = {1u + input[0] % 64, 1u + input[1] % 64};
    const uint32_t threshold = input[2];
    const FontCellRect rect = {(int8_t)input[3] / 2, (int8_t)input[4] / 2,
                               (int8_t)input[3] / 2 + input[5] % 80, (int8_t)input[4] / 2 + input[5] / 3};
    // The data alone, in a block of its own size, so the sanitiser sees
    // every read past its end.
    const size_t size = inputSize - CONTROL_BYTES;
    const std::vector<uint8_t> data(input + CONTROL_BYTES, input + inputSize);
    const uint32_t pitch = (uint32_t)(rect.x1 - rect.x0);
    std::vector<uint8_t> image((size_t)pitch * (uint32_t)(rect.y1 - rect.y0));

    CFontGlyphTable table;
    table.SetCapacity(input[0]);
    uint32_t offset = 0;
    for (char16_t ch = 1; offset < size && ch < 0xFFFF; ++ch) {
        FontGlyphEntry entry;
        const uint32_t length = FontGlyphRecordLength(&entry, data.data(), size, offset, 0);
        if (!length) {
            // A bad record read the way a careless caller would.
            ReadEveryPixel(data.data(), size, offset, threshold);
            break;
        }
        if (offset + length > size)
            __builtin_trap();
        const Coord2u dims = FontGlyphDims(entry, data.data(), size);
        if (!dims.x || dims.x > 128 || !dims.y || dims.y > 128)
            __builtin_trap();
        FontGlyphBlit(entry, data.data(), size, image.data(), pitch, rect);
        if (!FontInkProfileBuild(&entry.profile, entry, data.data(), size, cell, threshold))
            __builtin_trap();
        ReadEveryPixel(data.data(), size, offset, threshold);
        table.Insert(ch, entry);
        if (table.Find(ch)->offset != offset)
            __builtin_trap();
        FontKernPen pen;
        FontKernPenInit(&pen, threshold);
        FontKernPenPlace(&pen, entry.profile, input[1] % 4, input[2] & 1);
        FontKernPenAdvance(&pen, entry.profile, input[1] % 4);
        offset += length;
    }

    CFontHistogram histogram;
    histogram.Build(data.data(), size);
    const uint32_t first = input[3];
    const uint32_t last = first + (255 - first) * input[4] / 255;
    histogram.Mode(first, last);
    histogram.Percentile(first, last, input[5] % 101);
    return 0;
}
