// Blits between any two formats of any sizes: whole chains (ImgBlt) and
// rectangles at positions (ImgBltEx) with any flags, levels, pitches and
// palettes, over levels allocated exactly to the rows they hold, so that a
// read or write past a level is caught. A blit either works inside its
// images or answers false without a write.

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"

#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct FuzzSide {
    uint32_t format;
    Coord2u dims;
    std::vector<std::vector<uint8_t>> levels;
    std::vector<uint32_t> pitches;
    std::vector<uint32_t> palette;
    void* bits[MAX_LEVEL_COUNT] = {};
};

uint64_t IRowBytes(uint32_t format, uint32_t width) {
    const Coord2u block = ImgFmtGetBlockSize(format);
    return ((uint64_t)width + block.x - 1) / block.x * block.x * block.y * ImgFmtGetBitsPerPixel(format) / 8;
}

uint32_t IRows(uint32_t format, uint32_t height) {
    const uint32_t block = ImgFmtGetBlockSize(format).y;
    return (height + block - 1) / block;
}

// Levels sized to their rows; the pitch of each a little wider than its row
// or, now and then, narrower (which the blit must refuse).
void IMakeSide(FuzzSide* side, CByteReader* reader, uint32_t levels) {
    side->pitches.resize(MAX_LEVEL_COUNT);
    for (uint32_t level = 0; level < levels && level < MAX_LEVEL_COUNT; ++level) {
        const uint32_t width = side->dims.x >> level ? side->dims.x >> level : 1;
        const uint32_t height = side->dims.y >> level ? side->dims.y >> level : 1;
        const uint32_t row = (uint32_t)IRowBytes(side->format, width);
        const uint8_t extra = reader->ReadU8();
        uint32_t pitch = row + (extra & 7);
        if (extra == 0xFF && row)
            pitch = row - 1;
        side->pitches[level] = pitch;
        side->levels.emplace_back((size_t)(pitch > row ? pitch : row) * IRows(side->format, height));
        std::vector<uint8_t>& bytes = side->levels.back();
        const size_t seedBytes = bytes.size() < 64 ? bytes.size() : 64;
        const uint8_t* const seed = reader->ReadSpan(seedBytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = seed ? seed[i % seedBytes] ^ (uint8_t)(i >> 6) : (uint8_t)i;
        side->bits[level] = bytes.data();
    }
    if (ImgFmtClassify(side->format) & IMG_FMT_PALETTED) {
        side->palette.resize(256);
        for (uint32_t i = 0; i < 256; ++i)
            side->palette[i] = reader->ReadLe32() ^ i * 0x01030507;
    }
}

uint32_t ISide(uint8_t value, bool powerOfTwo) {
    return powerOfTwo ? 1u << (value % 9) : value % 70;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CByteReader reader(data, size);
    const uint8_t shape = reader.ReadU8();
    const bool ex = shape & 1;
    const bool givePitches = shape & 2;
    FuzzSide dest, source;
    dest.format = reader.ReadU8() % (GR_FORMATS + 1);
    source.format = reader.ReadU8() % (GR_FORMATS + 1);
    const uint32_t flags = reader.ReadU8() % 8;
    const uint32_t levels = reader.ReadU8() % 15;
    dest.dims = {ISide(reader.ReadU8(), ex), ISide(reader.ReadU8(), ex)};
    source.dims = ex ? Coord2u{ISide(reader.ReadU8(), ex), ISide(reader.ReadU8(), ex)} : dest.dims;
    Coord2u destPos = {reader.ReadU8(), reader.ReadU8()};
    ImgRect rect = {reader.ReadU8(), reader.ReadU8(), reader.ReadU8(), reader.ReadU8()};
    if (shape & 4) {
        // Mostly on the block grid, so that blits happen.
        destPos = {destPos.x & ~3u, destPos.y & ~3u};
        rect = {rect.x0 & ~3u, rect.y0 & ~3u, rect.x1 & ~3u, rect.y1 & ~3u};
    }
    if (dest.format >= GR_FORMATS || source.format >= GR_FORMATS) {
        // Out of range formats are refused before any level is looked at.
        void* none[1] = {};
        const void* noneSource[1] = {};
        if (ImgBlt(none, nullptr, dest.format, nullptr, noneSource, nullptr, source.format, nullptr, {1, 1},
                   1, flags, nullptr))
            abort();
        return 0;
    }
    IMakeSide(&dest, &reader, levels);
    IMakeSide(&source, &reader, levels);
    if (shape & 8 && levels > 1)
        source.bits[levels / 2] = nullptr;
    const std::vector<std::vector<uint8_t>> before = dest.levels;
    const uint32_t* const destPalette = shape & 16 ? nullptr : dest.palette.data();
    uint32_t passes = 0;
    bool done;
    if (ex) {
        done = ImgBltEx(dest.bits, destPalette, dest.format, destPos, dest.dims,
                        givePitches ? dest.pitches.data() : nullptr, source.bits, source.palette.data(),
                        source.format, rect, source.dims, givePitches ? source.pitches.data() : nullptr,
                        levels, flags, &passes);
    } else {
        done = ImgBlt(dest.bits, destPalette, dest.format, givePitches ? dest.pitches.data() : nullptr,
                      source.bits, source.palette.data(), source.format,
                      givePitches ? source.pitches.data() : nullptr, dest.dims, levels, flags, &passes);
    }
    if (done && passes != 1 && passes != 2)
        abort();
    if (!done && before != dest.levels)
        abort();
    return 0;
}
