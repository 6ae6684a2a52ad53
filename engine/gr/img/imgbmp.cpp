// BMP reader and writer.
//
// Rules that keep the reader safe, stated once:
// - The headers are read through a bounded cursor, and only when the file
//   holds the whole info header it declares.
// - Width and height are signed in the file: a negative height (a top-down
//   bitmap) or width is refused, never taken as a huge unsigned size.
// - Detection refuses uncompressed files that do not hold every row, so the
//   decoder copies only bytes that are there; the RLE8 decoder reads input
//   past its end as zeros and writes only inside the image.

#include "engine/gr/img/imgbmp.h"

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <cstring>

namespace {

constexpr uint32_t BMP_FILE_HEADER_BYTES = 14;
// The file header and the first 16 bytes of the info header, through the bit count: 14 + 16 = 30.
// IBmpParse reads these before it knows how long the info header is.
constexpr uint32_t BMP_MIN_BYTES = 30;
constexpr uint32_t BMP_INFO_BYTES = 40;
// From this info size on, the alpha mask at bytes 66 to 69 lies inside the header, as 14 + 56 =
// 70.
constexpr uint32_t BMP_INFO_ALPHA_BYTES = 56;
constexpr uint32_t BMP_MASK_BYTES = 12;
constexpr uint32_t BMP_HEADER_BYTES = BMP_FILE_HEADER_BYTES + BMP_INFO_BYTES;
constexpr uint32_t BMP_PALETTE_BYTES = IMG_PALETTE_ENTRIES * 4;
// Bit-field masks are read only from data longer than this.
constexpr uint32_t BMP_MIN_MASK_DATA = 65;

constexpr uint32_t BMP_RGB = 0;
constexpr uint32_t BMP_RLE8 = 1;
constexpr uint32_t BMP_BITFIELDS = 3;

// Shorter runs join the literals. The upper limits let a count fit its one byte, and the even
// literal limit means that a full block needs no padding byte.
constexpr uint32_t BMP_RUN_MIN = 4;
constexpr uint32_t BMP_RUN_MAX = 255;
constexpr uint32_t BMP_LITERAL_MAX = 254;

// What detection learns from the headers, for the decoder to use as it is.
struct IBmpLayout {
    uint32_t format;
    Coord2u dims;
    uint32_t bitCount;
    uint32_t compression;
    // Both offsets count from the start of the file. They are 64 bits wide so that sums with
    // 32-bit sizes taken from the headers cannot wrap.
    uint64_t paletteStart;
    uint64_t pixelOffset;
    uint64_t stride;
};

// Bytes from one file row to the next, rounded up to a multiple of 4: 5 pixels of 24 bits take 15
// bytes and give 16. The 64-bit product keeps a large width from wrapping.
uint64_t IBmpStride(uint32_t bitCount, uint32_t width) {
    return (((uint64_t)bitCount * width / 8) + 3) & ~(uint64_t)3;
}

// The format of a file without channel masks. 32 bits also give RGB 888: the decoder then drops
// the fourth byte of each pixel.
uint32_t IBmpPlainFormat(uint32_t bitCount) {
    switch (bitCount) {
    case 8:
        return GR_FORMAT_P8;
    case 16:
        return GR_FORMAT_RGB555;
    default:
        return GR_FORMAT_RGB888;
    }
}

// Reads and checks the headers for both detection and decoding, so both accept the same files. On
// false the layout may be partly filled and must not be used.
bool IBmpParse(const void* data, size_t bytes, IBmpLayout* layout) {
    if (!data || bytes < BMP_MIN_BYTES)
        return false;
    CByteReader reader(data, bytes);
    const uint8_t b = reader.ReadU8();
    const uint8_t m = reader.ReadU8();
    const uint32_t fileSize = reader.ReadLe32();
    const uint32_t reserved = reader.ReadLe32();
    layout->pixelOffset = reader.ReadLe32();
    const uint32_t infoSize = reader.ReadLe32();
    // The declared size must equal the data size exactly, so a file with bytes appended is refused
    // as well as a truncated one.
    if (b != 'B' || m != 'M' || fileSize != bytes || reserved != 0)
        return false;
    // The info header must hold at least the 16 bytes up to the bit count and end inside the data,
    // and the pixels may not start before its end.
    if (infoSize < 16 || BMP_FILE_HEADER_BYTES + (uint64_t)infoSize > bytes ||
        layout->pixelOffset < BMP_FILE_HEADER_BYTES + (uint64_t)infoSize)
        return false;
    const int32_t width = (int32_t)reader.ReadLe32();
    const int32_t height = (int32_t)reader.ReadLe32();
    const uint32_t planes = reader.ReadLe16();
    layout->bitCount = reader.ReadLe16();
    const uint32_t bitCount = layout->bitCount;
    if (planes != 1 || (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32))
        return false;
    if (height < 0 || width < 0) {
        LogPrint(2, u"ImgBmp: a bitmap of %d x %d pixels (top-down bitmaps are not read)", width, height);
        return false;
    }
    if (!width || !height) {
        LogPrint(2, u"ImgBmp: a bitmap of %d x %d pixels", width, height);
        return false;
    }
    // Defaults for an info header too short to hold these fields: plain rows, no stated image
    // size, no palette count.
    layout->compression = BMP_RGB;
    uint32_t imageSize = 0;
    uint32_t coloursUsed = 0;
    if (infoSize >= BMP_INFO_BYTES) {
        layout->compression = reader.ReadLe32();
        imageSize = reader.ReadLe32();
        reader.Skip(8); // resolution
        coloursUsed = reader.ReadLe32();
        const uint32_t c = layout->compression;
        if (c != BMP_RGB && c != BMP_BITFIELDS && !(c == BMP_RLE8 && bitCount == 8))
            return false;
    }
    const bool bitFields = layout->compression == BMP_BITFIELDS && infoSize >= BMP_INFO_BYTES;
    // The length test guarantees bytes 54 to 65, where the three colour masks lie. The alpha mask
    // after them is read only if the info header reaches past it.
    if (bitFields && bytes > BMP_MIN_MASK_DATA) {
        ImgChannelMasks masks;
        reader.Seek(BMP_HEADER_BYTES);
        masks.redMask = reader.ReadLe32();
        masks.greenMask = reader.ReadLe32();
        masks.blueMask = reader.ReadLe32();
        masks.alphaMask = infoSize >= BMP_INFO_ALPHA_BYTES ? reader.ReadLe32() : 0;
        const bool noMasks = !masks.redMask && !masks.greenMask && !masks.blueMask && !masks.alphaMask;
        // An 8-bit file that declares colours but has all masks zero is taken as paletted rather
        // than looked up by its masks.
        if (bitCount == 8 && coloursUsed && noMasks)
            layout->format = GR_FORMAT_P8;
        else
            layout->format = ImgFmtFindByMasks(masks, false);
        // A format wider than the file's pixels is refused, because the decoder copies the
        // format's full pixel size out of each file pixel and would read beyond it.
        if (layout->format == GR_FORMATS || ImgFmtGetBitsPerPixel(layout->format) > bitCount)
            return false;
    } else {
        layout->format = IBmpPlainFormat(bitCount);
    }
    layout->paletteStart = BMP_FILE_HEADER_BYTES + (uint64_t)infoSize;
    // With a 40-byte info header the masks follow it as 12 extra bytes, so the palette starts at
    // 14 + 40 + 12 = 66. Longer headers contain the masks themselves.
    if (bitFields && infoSize == BMP_INFO_BYTES)
        layout->paletteStart += BMP_MASK_BYTES;
    if (layout->format == GR_FORMAT_P8) {
        // The declared colours must fit between the palette start and the pixels. The order of the
        // tests matters: the subtraction is unsigned and would wrap if the palette started after
        // the pixels.
        if (infoSize < BMP_INFO_BYTES || layout->paletteStart > layout->pixelOffset ||
            layout->pixelOffset - layout->paletteStart < (uint64_t)coloursUsed * 4)
            return false;
    }
    layout->stride = IBmpStride(bitCount, (uint32_t)width);
    const bool rows = layout->compression != BMP_RLE8;
    if (layout->pixelOffset + imageSize > bytes)
        return false;
    // An image size of 0 means that none was stated and passes. RLE8 data have no fixed size, so
    // neither this test nor the row test below applies to them.
    if (rows && imageSize && imageSize < (uint64_t)(uint32_t)height * layout->stride)
        return false;
    layout->dims = {(uint32_t)width, (uint32_t)height};
    if (rows && layout->pixelOffset + (uint64_t)height * layout->stride > bytes) {
        LogPrint(2, u"ImgBmp: the file ends before the last of its %d rows", height);
        return false;
    }
    return true;
}

// Fills all 256 entries whatever the file holds: entries that do not fit before the pixels become
// opaque black. A palette at 54 with pixels at 1078 gives (1078 - 54) / 4 = 256 entries.
void IBmpReadPalette(const uint8_t* data, const IBmpLayout& layout, uint32_t* palette) {
    uint64_t entries = 0;
    if (layout.pixelOffset > layout.paletteStart)
        entries = (layout.pixelOffset - layout.paletteStart) / 4;
    if (entries > IMG_PALETTE_ENTRIES)
        entries = IMG_PALETTE_ENTRIES;
    const uint8_t* entry = data + layout.paletteStart;
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i, entry += 4) {
        palette[i] = 0xFF000000u;
        // File entries are blue, green, red and a fourth byte, which is ignored; alpha is always
        // 0xFF.
        if (i < entries)
            palette[i] |= (uint32_t)entry[2] << 16 | (uint32_t)entry[1] << 8 | entry[0];
    }
}

// The position of the RLE8 decoder: rows counted from the bottom.
struct IBmpRlePos {
    uint8_t* lastRow;
    Coord2u dims;
    uint32_t x = 0;
    uint32_t y = 0;

    bool Done() const { return y >= dims.y; }
    // Going up one file row means going back dims.x bytes, so the image must have one byte per
    // pixel and no gap between rows.
    uint8_t* Pixel() const { return lastRow - (size_t)y * dims.x + x; }
    // Sets `count` pixels from the position on, row after row, to value;
    // false when that completes a row.
    bool Fill(uint64_t count, uint8_t value) {
        // Each pass fills at most the rest of one row. In a 4-pixel row with x = 3, a count of 6
        // writes 1, 4 and 1 pixels and ends at x = 1 two rows further on. A count that goes beyond
        // the image stops at its top.
        bool completed = false;
        while (count && !Done()) {
            const uint32_t n = count < dims.x - x ? (uint32_t)count : dims.x - x;
            memset(Pixel(), value, n);
            x += n;
            count -= n;
            if (x == dims.x) {
                x = 0;
                ++y;
                completed = true;
            }
        }
        return completed;
    }
};

// Bounded byte input: past the end, zeros.
struct IBmpIn {
    const uint8_t* pos;
    const uint8_t* end;

    uint8_t Next() { return pos < end ? *pos++ : 0; }
};

// Stores a byte if there is room and drops it otherwise. Only stored bytes are counted, so a full
// buffer shows up as a count equal to its size.
void IBmpPut(uint8_t** pos, const uint8_t* end, uint64_t* written, uint8_t value) {
    if (*pos >= end)
        return;
    *(*pos)++ = value;
    ++*written;
}

// Writes pending literals as one block: 7 8 9 becomes 0 3 7 8 9 0, the last 0 padding the odd
// count to an even one. One or two pixels go out as runs of length 1, because after a 0 the values
// 1 and 2 mean end of bitmap and delta. A count of 0 writes nothing.
void IBmpFlushLiterals(uint8_t** pos, const uint8_t* end, uint64_t* written, const uint8_t* literals,
                       uint32_t count) {
    if (count > 2) {
        IBmpPut(pos, end, written, 0);
        IBmpPut(pos, end, written, (uint8_t)count);
        for (uint32_t i = 0; i < count; ++i)
            IBmpPut(pos, end, written, literals[i]);
        if (count & 1)
            IBmpPut(pos, end, written, 0);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        IBmpPut(pos, end, written, 1);
        IBmpPut(pos, end, written, literals[i]);
    }
}

// Counts the pixels equal to the one at x, itself included, up to 255 and within the row. 300
// equal pixels thus give runs of 255 and 45.
uint32_t IBmpRunLength(const uint8_t* row, uint32_t x, uint32_t width) {
    uint32_t run = 1;
    while (run < BMP_RUN_MAX && x + run < width && row[x + run] == row[x])
        ++run;
    return run;
}

bool IBmpIsWritable(uint32_t format) {
    switch (format) {
    case GR_FORMAT_P8:
    case GR_FORMAT_XRGB8888:
    case GR_FORMAT_RGB565:
    case GR_FORMAT_RGB888:
    case GR_FORMAT_RGB555:
        return true;
    default:
        return false;
    }
}

} // namespace

// Each output pointer may be null, and none is written when the data are refused.
bool ImgBmpDetect(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    IBmpLayout layout;
    if (!IBmpParse(data, bytes, &layout))
        return false;
    if (format)
        *format = layout.format;
    if (dims)
        *dims = layout.dims;
    if (levels)
        *levels = 1;
    return true;
}

void ImgBmpRle8Decode(uint8_t* lastRow, const uint8_t* inStart, const uint8_t* inEnd, const Coord2u& dims) {
    IBmpRlePos pos;
    pos.lastRow = lastRow;
    pos.dims = dims;
    IBmpIn in = {inStart, inEnd};
    // Set when pixel data completed a row: more pixel data up to the next
    // end of line are dropped, and that end of line fills nothing.
    bool rowCompleted = false;
    // Truncated input still ends the loop: the zeros read past the end form the pair 0 0, an end
    // of line, and these fill the remaining rows one after the other.
    while (!pos.Done()) {
        const uint8_t count = in.Next();
        const uint8_t value = in.Next();
        if (count) {
            // A run stops at the end of its row.
            if (!rowCompleted)
                rowCompleted = pos.Fill(count < dims.x - pos.x ? count : dims.x - pos.x, value);
            continue;
        }
        switch (value) {
        case 0:
            // Pixels that an early end of line or end of bitmap leaves out get index 0xFF, while
            // those skipped by a delta get index 0.
            if (!rowCompleted)
                pos.Fill(dims.x - pos.x, 0xFF);
            rowCompleted = false;
            break;
        case 1:
            // The count is that of the whole image, never less than what remains; Fill stops at
            // the last row by itself.
            pos.Fill((uint64_t)dims.x * dims.y, 0xFF);
            return;
        case 2: {
            const uint32_t dx = in.Next();
            const uint32_t dy = in.Next();
            pos.Fill(dx + (uint64_t)dy * dims.x, 0);
            rowCompleted = false;
            break;
        }
        default:
            // Literals beyond the row's end are dropped but still read, as is the padding byte of
            // an odd count; otherwise the next pair would start at the wrong byte.
            for (uint32_t i = 0; i < value; ++i) {
                const uint8_t literal = in.Next();
                if (!rowCompleted)
                    rowCompleted = pos.Fill(1, literal);
            }
            if (value & 1)
                in.Next();
            break;
        }
    }
}

// Encodes rows from the bottom up and returns the bytes stored, at most outEnd - outStart. A
// bottom row 5 5 5 5 7 becomes 4 5, 1 7, 0 0. Output that does not fit is cut off without an
// error, so the caller must treat a completely filled buffer as a failure.
uint64_t ImgBmpRle8Encode(uint8_t* outStart, const uint8_t* outEnd, const uint8_t* lastRow,
                          const Coord2u& dims) {
    uint8_t* pos = outStart;
    uint64_t written = 0;
    uint8_t literals[BMP_LITERAL_MAX];
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t* row = lastRow - (size_t)y * dims.x;
        uint32_t pending = 0;
        uint32_t x = 0;
        while (x < dims.x) {
            // A run may reach the row's end; only a pixel left alone at the
            // end joins the literals.
            const uint32_t run = IBmpRunLength(row, x, dims.x);
            if (run >= BMP_RUN_MIN) {
                // Earlier literals must go out before the run to keep the pixels in order.
                IBmpFlushLiterals(&pos, outEnd, &written, literals, pending);
                pending = 0;
                IBmpPut(&pos, outEnd, &written, (uint8_t)run);
                IBmpPut(&pos, outEnd, &written, row[x]);
                x += run;
                continue;
            }
            literals[pending++] = row[x++];
            if (pending == BMP_LITERAL_MAX || x == dims.x) {
                IBmpFlushLiterals(&pos, outEnd, &written, literals, pending);
                pending = 0;
            }
        }
        IBmpPut(&pos, outEnd, &written, 0);
        // The last row ends with 0 1, end of bitmap, in place of 0 0, end of line.
        IBmpPut(&pos, outEnd, &written, y + 1 == dims.y ? 1 : 0);
    }
    return written;
}

// Parses the headers again and requires the format and size the caller passes, since bits[0] must
// hold dims.y gapless rows of exactly that format. The palette is optional.
bool ImgBmpDecode(const void* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette) {
    ASSERT(levels == 1);
    ASSERT(bits && bits[0]);
    IBmpLayout layout;
    if (!IBmpParse(data, bytes, &layout) || layout.format != format || layout.dims.x != dims.x ||
        layout.dims.y != dims.y) {
        LogPrint(2, u"ImgBmpDecode: the data are not a BMP image of this format and size");
        return false;
    }
    const uint8_t* file = static_cast<const uint8_t*>(data);
    if (palette)
        IBmpReadPalette(file, layout, palette);
    const uint32_t destBytes = ImgFmtGetBitsPerPixel(format) / 8;
    const size_t destRow = (size_t)dims.x * destBytes;
    // File rows run from the bottom up and image rows from the top down, so writing starts at the
    // image's last row and moves backwards.
    uint8_t* lastRow = static_cast<uint8_t*>(bits[0]) + (dims.y - 1) * destRow;
    if (layout.compression == BMP_RLE8) {
        ASSERT(destBytes == 1);
        ImgBmpRle8Decode(lastRow, file + layout.pixelOffset, file + bytes, dims);
        return true;
    }
    const uint32_t sourceBytes = layout.bitCount / 8;
    const uint8_t* source = file + layout.pixelOffset;
    for (uint32_t y = 0; y < dims.y; ++y, source += layout.stride) {
        uint8_t* row = lastRow - (size_t)y * destRow;
        if (sourceBytes == destBytes) {
            memcpy(row, source, destRow);
            continue;
        }
        // Keeps the low bytes of each pixel: a plain 32-bit pixel 11 22 33 44 becomes the RGB 888
        // pixel 11 22 33.
        for (uint32_t x = 0; x < dims.x; ++x)
            memcpy(row + (size_t)x * destBytes, source + (size_t)x * sourceBytes, destBytes);
    }
    return true;
}

bool ImgBmpEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, bool compress, TArray<uint8_t>* output) {
    ASSERT(output);
    if (levels != 1 || format >= GR_FORMATS || !IBmpIsWritable(format)) {
        LogPrint(2, u"ImgBmpEncode: BMP files take one level of P 8, XRGB 8888, RGB 565, RGB 888 or RGB 555");
        return false;
    }
    ASSERT(bits && bits[0]);
    ASSERT(dims.x && dims.y);
    const bool paletted = format == GR_FORMAT_P8;
    ASSERT(!paletted || palette);
    // These two need masks, since IBmpPlainFormat would read 32 bits back as RGB 888 and 16 bits
    // as RGB 555.
    const bool bitFields = format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB565;
    const uint32_t bitCount = ImgFmtGetBitsPerPixel(format);
    const uint64_t stride = IBmpStride(bitCount, dims.x);
    const uint32_t headerBytes =
        BMP_HEADER_BYTES + (bitFields ? BMP_MASK_BYTES : 0) + (paletted ? BMP_PALETTE_BYTES : 0);
    // Plain rows start at a multiple of 4: 54 becomes 56, 66 becomes 68 and 1078 becomes 1080.
    const uint32_t rowsOffset = (headerBytes + 3) & ~3u;
    const uint64_t reserve = rowsOffset + stride * dims.y;
    // The file stores width and height as signed 32-bit values, and the reader refuses negative
    // ones. The limits on the dimensions also cover products that wrap 64 bits: with both in
    // range, stride * dims.y stays below 2^64.
    if (reserve > 0x7FFFFFFF || dims.x > 0x7FFFFFFF || dims.y > 0x7FFFFFFF) {
        LogPrint(2, u"ImgBmpEncode: an image of %u x %u pixels is too large to write", dims.x, dims.y);
        return false;
    }
    output->SetCount((uint32_t)reserve);
    uint8_t* out = output->Data();
    // Header fields that are not stored below, such as the reserved field and the resolution, stay
    // zero; the reader requires the reserved field to be 0.
    memset(out, 0, BMP_HEADER_BYTES);
    out[0] = 'B';
    out[1] = 'M';
    ByteStoreLe32(out + 14, BMP_INFO_BYTES);
    ByteStoreLe32(out + 18, dims.x);
    ByteStoreLe32(out + 22, dims.y);
    ByteStoreLe16(out + 26, 1);
    ByteStoreLe16(out + 28, (uint16_t)bitCount);
    if (bitFields) {
        const ImgChannelMasks masks = ImgFmtGetMasks(format);
        ByteStoreLe32(out + 54, masks.redMask);
        ByteStoreLe32(out + 58, masks.greenMask);
        ByteStoreLe32(out + 62, masks.blueMask);
    }
    if (paletted) {
        ByteStoreLe32(out + 46, IMG_PALETTE_ENTRIES);
        ByteStoreLe32(out + 50, IMG_PALETTE_ENTRIES);
        uint8_t* entry = out + BMP_HEADER_BYTES;
        for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i, entry += 4)
            ByteStoreLe32(entry, palette[i] & 0x00FFFFFF);
    }

    const size_t levelRow = (size_t)dims.x * (bitCount / 8);
    const uint8_t* lastRow = static_cast<const uint8_t*>(bits[0]) + (dims.y - 1) * levelRow;
    uint32_t compression = bitFields ? BMP_BITFIELDS : BMP_RGB;
    uint64_t fileSize = reserve;
    uint32_t pixelOffset = rowsOffset;
    bool encoded = false;
    if (compress && paletted) {
        const uint64_t rleBytes = ImgBmpRle8Encode(out + headerBytes, out + reserve, lastRow, dims);
        // RLE8 is kept only if it makes the file smaller. The strict comparison also rejects
        // cut-off output: a full buffer gives headerBytes + rleBytes == reserve.
        if (headerBytes + rleBytes < reserve) {
            encoded = true;
            compression = BMP_RLE8;
            fileSize = headerBytes + rleBytes;
            pixelOffset = headerBytes;
        }
    }
    if (!encoded) {
        // A rejected RLE8 attempt has left its bytes here, so the gap, the rows and their padding
        // are all written afresh.
        memset(out + headerBytes, 0, rowsOffset - headerBytes);
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint8_t* row = out + rowsOffset + y * stride;
            memcpy(row, lastRow - (size_t)y * levelRow, levelRow);
            memset(row + levelRow, 0, stride - levelRow);
        }
    }
    // These fields wait until the choice between RLE8 and plain rows is made. The size must match
    // the final output length, or IBmpParse would refuse the file.
    ByteStoreLe32(out + 2, (uint32_t)fileSize);
    ByteStoreLe32(out + 10, pixelOffset);
    ByteStoreLe32(out + 30, compression);
    ByteStoreLe32(out + 34, (uint32_t)(fileSize - pixelOffset));
    output->SetCount((uint32_t)fileSize);
    return true;
}
