// The run-length code of the chunks' shadow bitmaps. Rows are coded one
// after another, each starting with the value 0: a byte 255 stands for 254
// bits of the current value, a byte n below it for n bits, after which the
// value flips. A row must add up to exactly its bits.

#include "engine/map/terrain/trnobj.h"

#include "engine/map/terrain/trnbitstore.h"

namespace {

bool IBitAt(const uint8_t row[], uint32_t bit) {
    return (row[bit / 8] >> (7 - bit % 8)) & 1;
}

struct IRunWriter {
    uint8_t* out;
    uint32_t capacity;
    uint32_t count;

    void Put(uint8_t value) {
        if (count < capacity)
            out[count] = value;
        ++count;
    }

    void PutRun(uint32_t length) {
        while (length > 254) {
            Put(255);
            length -= 254;
        }
        Put((uint8_t)length);
    }
};

// Runs go out 31 bits at a time.
void IWriteRun(CTrnBitWriter* writer, bool value, uint32_t length) {
    while (length) {
        const uint32_t piece = length < 31 ? length : 31;
        writer->Write(value ? (1u << piece) - 1 : 0, piece);
        length -= piece;
    }
}

} // namespace

bool TrnShadowEncode(const uint8_t bitmap[], uint32_t bitsPerRow, uint32_t stride, uint32_t rows,
                     uint32_t capacity, uint8_t out[], uint32_t* count) {
    ASSERT(bitmap && out && count);
    IRunWriter writer = {out, capacity, 0};
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* const row = bitmap + (size_t)y * stride;
        bool value = false;
        uint32_t run = 0;
        for (uint32_t bit = 0; bit < bitsPerRow; ++bit) {
            const bool set = IBitAt(row, bit);
            if (set != value) {
                // A row opening with a set bit opens with an empty run.
                writer.PutRun(run);
                value = set;
                run = 0;
            }
            ++run;
        }
        writer.PutRun(run);
    }
    *count = writer.count < capacity ? writer.count : capacity;
    return true;
}

bool TrnShadowDecode(uint32_t bytes, const uint8_t data[], uint8_t bitmap[], uint32_t bitsPerRow,
                     uint32_t stride, uint32_t rows) {
    ASSERT(bitmap);
    ASSERT(bytes == 0 || data);
    const uint32_t rowBytes = (bitsPerRow + 7) / 8;
    ASSERT(rowBytes <= stride);
    uint32_t position = 0;
    bool success = true;
    for (uint32_t y = 0; y < rows; ++y) {
        // The writer keeps to the row's bytes, even under a run that
        // overshoots it.
        CTrnBitWriter writer(bitmap + (size_t)y * stride, rowBytes);
        uint32_t filled = 0;
        bool value = false;
        while (filled < bitsPerRow && position < bytes) {
            const uint8_t code = data[position++];
            const uint32_t length = code == 255 ? 254 : code;
            IWriteRun(&writer, value, length);
            filled += length;
            if (code != 255)
                value = !value;
        }
        writer.Flush();
        if (filled != bitsPerRow)
            success = false;
    }
    return success;
}
