// The glyph record encoder. Nibbles are gathered one per byte first and
// packed two to a byte, low nibble first, when the record is complete.
#include "engine/gr/fnt/fntencode.h"

#include "base/os/core/err.h"

#include <cstdlib>

namespace {

class CNibbleWriter {
public:
    void Write(uint32_t nibble) {
        ASSERT(nibble < 16);
        m_nibbles.Add((uint8_t)nibble);
    }
    void WriteNumber(uint32_t value) {
        ASSERT(value <= FONT_GLYPH_MAX_NUMBER);
        if (value < 8) {
            Write(value);
            return;
        }
        Write((value & 7) | 8);
        Write(value >> 3);
    }
    // length + 1 in one nibble up to 15; beyond, 15 and the rest above 16 in
    // nibbles of 15 closed by one below 15.
    void WriteRunLength(uint32_t length) {
        ASSERT(length);
        if (length < 16) {
            Write(length - 1);
            return;
        }
        Write(15);
        uint32_t rest = length - 16;
        for (; rest >= 15; rest -= 15)
            Write(15);
        Write(rest);
    }
    void AppendTo(TArray<uint8_t>* out) const {
        const uint32_t count = m_nibbles.Count();
        for (uint32_t i = 0; i < count; i += 2) {
            const uint32_t high = i + 1 < count ? m_nibbles[i + 1] : 0;
            out->Add((uint8_t)(m_nibbles[i] | high << 4));
        }
    }

private:
    TArray<uint8_t> m_nibbles;
};

bool IsTwoLevel(const FontGlyphHeader& header, const uint8_t coverage[], uint32_t pitch) {
    for (uint32_t y = 0; y < header.height; ++y) {
        for (uint32_t x = 0; x < header.width; ++x) {
            const uint8_t value = coverage[(size_t)y * pitch + x];
            if (value != 0 && value != 255)
                return false;
        }
    }
    return true;
}

// Calls emit(level index, run length) for the runs of equal quantised
// pixels in row-major order.
template <class Emit>
void ForEachRun(const FontGlyphHeader& header, const uint8_t coverage[], uint32_t pitch, Emit emit) {
    uint32_t runLevel = 0;
    uint32_t runLength = 0;
    for (uint32_t y = 0; y < header.height; ++y) {
        for (uint32_t x = 0; x < header.width; ++x) {
            const uint32_t level = FontEncodeLevel(coverage[(size_t)y * pitch + x]);
            if (runLength && level == runLevel) {
                ++runLength;
                continue;
            }
            if (runLength)
                emit(runLevel, runLength);
            runLevel = level;
            runLength = 1;
        }
    }
    emit(runLevel, runLength);
}

} // namespace

uint32_t FontEncodeLevel(uint8_t coverage) {
    uint32_t best = 0;
    for (uint32_t level = 1; level < 16; ++level) {
        if (std::abs(coverage - FONT_RLE_LEVELS[level]) < std::abs(coverage - FONT_RLE_LEVELS[best]))
            best = level;
    }
    return best;
}

uint8_t FontEncodeQuantize(uint8_t coverage) {
    return FONT_RLE_LEVELS[FontEncodeLevel(coverage)];
}

bool FontEncodeGlyph(TArray<uint8_t>* out, const FontGlyphHeader& header, const uint8_t coverage[],
                     uint32_t pitch) {
    if (header.topOffset > FONT_GLYPH_MAX_NUMBER || !header.width ||
        header.width > FONT_GLYPH_MAX_NUMBER + 1 || !header.height ||
        header.height > FONT_GLYPH_MAX_NUMBER + 1)
        return false;
    ASSERT(pitch >= header.width);
    CNibbleWriter writer;
    writer.WriteNumber(header.topOffset);
    writer.WriteNumber(header.width - 1);
    writer.WriteNumber(header.height - 1);
    if (IsTwoLevel(header, coverage, pitch)) {
        // Runs alternate; a type names the intensity of the first.
        writer.Write(coverage[0] ? FONT_RLE_TWO_LEVEL_INK : FONT_RLE_TWO_LEVEL);
        ForEachRun(header, coverage, pitch,
                   [&](uint32_t, uint32_t length) { writer.WriteRunLength(length); });
    } else {
        writer.Write(FONT_RLE_LEVELED);
        ForEachRun(header, coverage, pitch, [&](uint32_t level, uint32_t length) {
            // Only the outer levels have run lengths; the others are one
            // pixel a nibble.
            if (level == 0 || level == 15) {
                writer.Write(level);
                writer.WriteRunLength(length);
                return;
            }
            for (; length; --length)
                writer.Write(level);
        });
    }
    writer.AppendTo(out);
    return true;
}
