// TGA reader and writer.
//
// Rules that keep the reader safe, stated once:
// - Sizes are 64-bit: width x height x 4 alone can pass 32 bits.
// - Detection computes where the pixel data end (the footer and its offsets
//   may end them early) and refuses an uncompressed file whose rows do not
//   all fit before that end, so the decoder never copies a row it lacks.
// - The run-length decoder reads through a cursor bounded by the end of the
//   pixel data: the bytes of a packet that lie past it read as zeros, the
//   bytes before it keep their values.
// - The image type is its low three bits and the run-length bit; a type with
//   any other bit set is refused.

#include "engine/gr/img/imgtga.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cstring>

namespace {

// Turns TGA bytes into image rows and back. Detection and decoding both go through ITgaParse,
// which checks the header and fills an ITgaLayout; the decoder parses again instead of relying on
// an earlier detection, and its row loop then trusts the offsets and sizes found there. Rows are
// decoded by templates chosen by bytes per pixel, with the run-length state living across rows.
// The encoder reserves room for plain rows, tries run-length coding inside that room, and falls
// back to plain rows when nothing is gained, so the type byte and footer come last.
constexpr uint32_t TGA_HEADER_BYTES = 18;
constexpr uint32_t TGA_FOOTER_BYTES = 26;
constexpr char TGA_SIGNATURE[] = "TRUEVISION-XFILE.";
constexpr uint32_t TGA_SIGNATURE_BYTES = 18; // with its terminating zero

constexpr uint8_t TGA_TYPE_MAPPED = 1;
constexpr uint8_t TGA_TYPE_TRUE_COLOR = 2;
constexpr uint8_t TGA_TYPE_GREY = 3;
constexpr uint8_t TGA_TYPE_KIND = 7;
constexpr uint8_t TGA_TYPE_RLE = 8;

constexpr uint8_t TGA_DESC_ALPHA_BITS = 0x0F;
constexpr uint8_t TGA_DESC_RIGHT_TO_LEFT = 0x10;
constexpr uint8_t TGA_DESC_TOP_DOWN = 0x20;

constexpr uint8_t TGA_PACKET_RUN = 0x80;
// A packet head stores the pixel count less one in its low seven bits, hence 1 to 128 pixels.
constexpr uint32_t TGA_PACKET_PIXELS = 128;

// What detection learns from a header, for the decoder to use as it is.
struct ITgaLayout {
    uint32_t format;
    Coord2u dims;
    // 1 to 4 once parsing succeeds; it selects the row decoder.
    uint32_t pixelBytes;
    bool rle;
    uint8_t descriptor;
    // Can be true for a true-colour or grey image too. Its map is then still validated and stepped
    // over to reach the pixels.
    bool hasMap;
    uint32_t mapFirst;
    uint32_t mapLength;
    uint32_t mapEntryBits;
    uint64_t mapOffset;
    uint64_t pixelOffset;
    // One past the last byte that may be read as pixel data.
    uint64_t pixelEnd;
};

// Expects a type and depth that ITgaDepthFits has accepted, so the default case is depth 32. An
// 8-bit image is alpha when the descriptor claims exactly 8 alpha bits; with 0 or 4 it is
// luminance.
uint32_t ITgaFormat(uint8_t type, uint32_t depth, uint32_t alphaBits) {
    if (type == TGA_TYPE_MAPPED)
        return GR_FORMAT_P8;
    switch (depth) {
    case 8:
        return alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8;
    case 15:
        return GR_FORMAT_RGB555;
    case 16:
        return alphaBits ? GR_FORMAT_ARGB1555 : GR_FORMAT_RGB555;
    case 24:
        return GR_FORMAT_RGB888;
    default:
        return GR_FORMAT_ARGB8888;
    }
}

// type comes without its run-length bit, so coded and plain files obey the same depth rules.
bool ITgaDepthFits(uint8_t type, uint32_t depth, bool hasMap) {
    switch (type) {
    case TGA_TYPE_MAPPED:
        return hasMap && depth == 8;
    case TGA_TYPE_TRUE_COLOR:
        return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    case TGA_TYPE_GREY:
        return depth == 8;
    default:
        return false;
    }
}

// The signature is compared with its final zero, 17 characters and one byte more, at the very end
// of the data.
bool ITgaHasFooter(const uint8_t* data, size_t bytes) {
    return bytes > TGA_FOOTER_BYTES &&
           memcmp(data + bytes - TGA_SIGNATURE_BYTES, TGA_SIGNATURE, TGA_SIGNATURE_BYTES) == 0;
}

// Where the pixel data end: at the footer, or earlier at a footer offset
// inside it. False when the footer is not consistent with the header.
bool ITgaFindPixelEnd(const uint8_t* data, size_t bytes, uint64_t needed, uint64_t* pixelEnd) {
    *pixelEnd = bytes;
    if (!ITgaHasFooter(data, bytes))
        return true;
    // needed covers header, ID, map and, for plain files, the rows, so none of these may reach
    // into the footer. A run-length file has no known pixel size here and counts only up to its
    // first packet.
    if (needed + TGA_FOOTER_BYTES > bytes)
        return false;
    const uint64_t footer = bytes - TGA_FOOTER_BYTES;
    const uint32_t offsets[2] = {ByteLoadLe32(data + footer), ByteLoadLe32(data + footer + 4)};
    *pixelEnd = footer;
    for (uint32_t offset : offsets) {
        // Zero means the offset is absent. Any other offset must lie inside the file and not
        // before needed.
        if (offset >= bytes || (offset && offset < needed))
            return false;
        // The smallest end wins. With 1000 bytes the footer starts at 974; offsets 900 and 0 give
        // an end of 900, while an offset of 980 leaves it at 974.
        if (offset && offset < *pixelEnd)
            *pixelEnd = offset;
    }
    return true;
}

// Fills layout as it goes, so the contents mean something only when true is returned. Most
// refusals are silent, as data of another kind may well be passed in.
bool ITgaParse(const void* data, size_t bytes, ITgaLayout* layout) {
    if (!data || bytes < TGA_HEADER_BYTES)
        return false;
    // The reads below consume exactly the 18 bytes whose presence was just checked.
    CByteReader reader(data, bytes);
    const uint32_t idLength = reader.ReadU8();
    const uint8_t mapType = reader.ReadU8();
    const uint8_t imageType = reader.ReadU8();
    layout->mapFirst = reader.ReadLe16();
    layout->mapLength = reader.ReadLe16();
    layout->mapEntryBits = reader.ReadU8();
    reader.Skip(4); // origin
    layout->dims.x = reader.ReadLe16();
    layout->dims.y = reader.ReadLe16();
    const uint32_t depth = reader.ReadU8();
    layout->descriptor = reader.ReadU8();

    // The low three bits name the kind and bit 3 the run-length coding; a
    // type with any higher bit set is another type.
    if (imageType & ~(TGA_TYPE_KIND | TGA_TYPE_RLE))
        return false;
    const uint8_t type = imageType & TGA_TYPE_KIND;
    layout->hasMap = (mapType & 1) != 0;
    layout->rle = (imageType & TGA_TYPE_RLE) != 0;
    if (!ITgaDepthFits(type, depth, layout->hasMap))
        return false;
    const uint32_t alphaBits = layout->descriptor & TGA_DESC_ALPHA_BITS;
    // Depths 8 and 32 may claim up to 8 alpha bits, the others at most 1. A 16-bit image claiming
    // 1 becomes ARGB 1555; one claiming 4 is refused.
    if (alphaBits > depth || alphaBits > 8 || (depth != 8 && depth != 32 && alphaBits > 1))
        return false;
    uint64_t mapBytes = 0;
    if (layout->hasMap) {
        const uint32_t entryBits = layout->mapEntryBits;
        // Keeps mapFirst + i inside the palette when ITgaReadPalette stores the entries. Both
        // values are 16-bit reads, so the 32-bit sum cannot wrap.
        if (!layout->mapLength || layout->mapFirst + layout->mapLength > IMG_PALETTE_ENTRIES)
            return false;
        if (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32)
            return false;
        // Entries take whole bytes: 15 bits round up to 2.
        mapBytes = (uint64_t)layout->mapLength * ((entryBits + 7) / 8);
    }
    layout->pixelBytes = (depth + 7) / 8;
    layout->mapOffset = TGA_HEADER_BYTES + idLength;
    layout->pixelOffset = layout->mapOffset + mapBytes;
    uint64_t needed = layout->pixelOffset;
    // The length of run-length data cannot be known from the header. A short stream is therefore
    // accepted here and its missing pixels decode as zeros.
    if (!layout->rle)
        needed += (uint64_t)layout->dims.x * layout->dims.y * layout->pixelBytes;
    if (needed > bytes)
        return false;
    if (!ITgaFindPixelEnd(reader.Data(), bytes, needed, &layout->pixelEnd))
        return false;
    layout->format = ITgaFormat(type, depth, alphaBits);
    // An image without pixels has no level chain.
    if (!layout->dims.x || !layout->dims.y) {
        LogPrint(2, u"ImgTga: an image of %u x %u pixels", layout->dims.x, layout->dims.y);
        return false;
    }
    // The footer's offsets may end the pixel data before the rows that the
    // header promises.
    if (!layout->rle && needed > layout->pixelEnd) {
        LogPrint(2, u"ImgTga: the rows run past the end of the pixel data");
        return false;
    }
    return true;
}

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 | 7 = 255,
// 16 gives 128 | 4 = 132, and 0 stays 0.
uint32_t IExpand5(uint32_t value) {
    return (value << 3) | (value >> 2);
}

// Converts one map entry, stored blue first, to an ARGB word. A 15-bit entry is always opaque, a
// 16-bit one takes its alpha from the top bit: 0x7C00 becomes 0xFFFF0000 at 15 bits but 0x00FF0000
// at 16.
uint32_t ITgaMapEntry(const uint8_t* entry, uint32_t entryBits) {
    switch (entryBits) {
    case 15:
    case 16: {
        const uint32_t word = ByteLoadLe16(entry);
        const uint32_t alpha = entryBits == 15 || (word & 0x8000) ? 0xFF000000u : 0;
        return alpha | IExpand5((word >> 10) & 31) << 16 | IExpand5((word >> 5) & 31) << 8 |
               IExpand5(word & 31);
    }
    case 24:
        return 0xFF000000u | (uint32_t)entry[2] << 16 | (uint32_t)entry[1] << 8 | entry[0];
    default:
        return ByteLoadLe32(entry);
    }
}

void ITgaReadPalette(const uint8_t* data, const ITgaLayout& layout, uint32_t* palette) {
    // Set before the map is read because a map may cover part of the range: first 16 and length 32
    // fill entries 16 to 47, and the rest stay opaque black.
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        palette[i] = 0xFF000000u;
    if (!layout.hasMap)
        return;
    const uint32_t entryBytes = (layout.mapEntryBits + 7) / 8;
    const uint8_t* entry = data + layout.mapOffset;
    for (uint32_t i = 0; i < layout.mapLength; ++i, entry += entryBytes)
        palette[layout.mapFirst + i] = ITgaMapEntry(entry, layout.mapEntryBits);
}

// The run-length decoder's state, carried from one row to the next. The
// cursor runs to the end of the pixel data; what lies past it reads as 0,
// byte by byte, so a packet cut short keeps the bytes that are there.
struct ITgaRleState {
    const uint8_t* pos;
    const uint8_t* end;
    // Pixels of the current packet not yet output; 0 makes the next pixel start with a new head
    // byte.
    uint32_t left = 0;
    bool run = false;
    // The repeated pixel of a run, kept here so that a run can go on in the next row.
    uint8_t pixel[4] = {};
};

// Needs pos <= end and preserves it. With 5 bytes left and 12 asked for, 5 are copied, 7 are
// zeroed and pos stops at end; later calls then give zeros alone.
void ITgaTake(ITgaRleState* state, uint8_t* out, size_t bytes) {
    const size_t have = Min(bytes, (size_t)(state->end - state->pos));
    memcpy(out, state->pos, have);
    memset(out + have, 0, bytes - have);
    state->pos += have;
}

// Fixed pixel sizes turn every pixel copy into one load and one store.
template <uint32_t PixelBytes>
void ITgaRleDecodeRow(ITgaRleState* state, uint8_t* row, uint32_t width) {
    uint32_t x = 0;
    while (x < width) {
        if (!state->left) {
            // Past the end the head reads as 0, a literal packet of one pixel, so the loop still
            // advances and the rest of the image is filled with zeros.
            const uint8_t head = state->pos < state->end ? *state->pos++ : 0;
            // Head 0x82 is a run of 3 pixels, head 0x02 is 3 literal pixels.
            state->left = (head & (TGA_PACKET_RUN - 1)) + 1;
            state->run = (head & TGA_PACKET_RUN) != 0;
            // The fixed-size copy is used while a whole pixel is left; a run pixel cut off by the
            // end goes through ITgaTake to be padded.
            if (state->run && state->end - state->pos >= (ptrdiff_t)PixelBytes) {
                memcpy(state->pixel, state->pos, PixelBytes);
                state->pos += PixelBytes;
            } else if (state->run) {
                ITgaTake(state, state->pixel, PixelBytes);
            }
        }
        // Packets may cross rows. At x = 8 of width 10 with 5 pixels left, 2 are output here and 3
        // remain in the state for the next row.
        const uint32_t count = Min(state->left, width - x);
        uint8_t* out = row + (size_t)x * PixelBytes;
        if (state->run) {
            for (uint32_t i = 0; i < count; ++i, out += PixelBytes)
                memcpy(out, state->pixel, PixelBytes);
        } else {
            ITgaTake(state, out, (size_t)count * PixelBytes);
        }
        state->left -= count;
        x += count;
    }
}

// Swaps pixels in place from both ends; an odd middle pixel stays put. width must be at least 1,
// or the right end would be computed before the row.
template <uint32_t PixelBytes>
void ITgaMirrorRow(uint8_t* row, uint32_t width) {
    uint8_t* left = row;
    uint8_t* right = row + (size_t)(width - 1) * PixelBytes;
    uint8_t swap[PixelBytes];
    for (; left < right; left += PixelBytes, right -= PixelBytes) {
        memcpy(swap, left, PixelBytes);
        memcpy(left, right, PixelBytes);
        memcpy(right, swap, PixelBytes);
    }
}

// Writes top-down, left-to-right rows without padding, whatever the stored order; level must hold
// dims.y of them.
template <uint32_t PixelBytes>
void ITgaDecodeRows(const uint8_t* data, const ITgaLayout& layout, uint8_t* level) {
    const Coord2u dims = layout.dims;
    const size_t rowBytes = (size_t)dims.x * PixelBytes;
    const bool topDown = (layout.descriptor & TGA_DESC_TOP_DOWN) != 0;
    const bool mirror = (layout.descriptor & TGA_DESC_RIGHT_TO_LEFT) != 0;
    // Declared outside the row loop because a packet's remainder has to survive from one row to
    // the next.
    ITgaRleState rle = {data + layout.pixelOffset, data + layout.pixelEnd};
    const uint8_t* source = data + layout.pixelOffset;
    for (uint32_t stored = 0; stored < dims.y; ++stored) {
        // Files are stored bottom row first unless the descriptor says otherwise: of 4 rows, the
        // first stored one goes to y = 3.
        const uint32_t y = topDown ? stored : dims.y - 1 - stored;
        uint8_t* row = level + y * rowBytes;
        if (layout.rle) {
            ITgaRleDecodeRow<PixelBytes>(&rle, row, dims.x);
        } else {
            // Needs no bound of its own, since ITgaParse refused plain files whose rows do not all
            // fit.
            memcpy(row, source, rowBytes);
            source += rowBytes;
        }
        // Done after the row is complete, as packets follow storage order. The run pixel lives in
        // the state, so mirroring cannot disturb a run that continues.
        if (mirror)
            ITgaMirrorRow<PixelBytes>(row, dims.x);
    }
}

bool ITgaIsWritable(uint32_t format) {
    switch (format) {
    case GR_FORMAT_ARGB8888:
    case GR_FORMAT_ARGB1555:
    case GR_FORMAT_RGB888:
    case GR_FORMAT_RGB555:
    case GR_FORMAT_L8:
    case GR_FORMAT_A8:
    case GR_FORMAT_P8:
        return true;
    default:
        return false;
    }
}

// Writes 1024 or 768 bytes, which must match mapBytes in ImgTgaEncode.
void ITgaWriteMap(uint8_t* out, const uint32_t* palette, bool alpha) {
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
        if (alpha) {
            ByteStoreLe32(out, palette[i]);
            out += 4;
        } else {
            out[0] = (uint8_t)palette[i];
            out[1] = (uint8_t)(palette[i] >> 8);
            out[2] = (uint8_t)(palette[i] >> 16);
            out += 3;
        }
    }
}

// Bounded byte output of the encoder: bytes past the end are dropped.
struct ITgaOut {
    uint8_t* pos;
    const uint8_t* end;
    uint64_t written;
};

// May stop in the middle of a pixel. Output that was cut short then counts exactly the size of the
// buffer, which is how ImgTgaEncode recognises it.
void ITgaPut(ITgaOut* out, const uint8_t* src, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (out->pos >= out->end)
            return;
        *out->pos++ = src[i];
        ++out->written;
    }
}

} // namespace

bool ImgTgaDetect(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    ITgaLayout layout;
    if (!ITgaParse(data, bytes, &layout))
        return false;
    // Each result is optional, and none is touched when parsing fails.
    if (format)
        *format = layout.format;
    if (dims)
        *dims = layout.dims;
    if (levels)
        *levels = 1;
    return true;
}

bool ImgTgaDecode(const void* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette) {
    ASSERT(levels == 1);
    ASSERT(bits && bits[0]);
    ITgaLayout layout;
    // The caller's memory was sized from format and dims, so a mismatch has to stop here, before
    // any row is written.
    if (!ITgaParse(data, bytes, &layout) || layout.format != format || layout.dims.x != dims.x ||
        layout.dims.y != dims.y) {
        LogPrint(2, u"ImgTgaDecode: the data are not a TGA image of this format and size");
        return false;
    }
    const uint8_t* bytesIn = static_cast<const uint8_t*>(data);
    if (palette)
        ITgaReadPalette(bytesIn, layout, palette);

    uint8_t* level = static_cast<uint8_t*>(bits[0]);
    switch (layout.pixelBytes) {
    case 1:
        ITgaDecodeRows<1>(bytesIn, layout, level);
        break;
    case 2:
        ITgaDecodeRows<2>(bytesIn, layout, level);
        break;
    case 3:
        ITgaDecodeRows<3>(bytesIn, layout, level);
        break;
    case 4:
        ITgaDecodeRows<4>(bytesIn, layout, level);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(layout.pixelBytes);
    }
    return true;
}

uint64_t ImgTgaRleEncode(uint8_t* outStart, const uint8_t* outEnd, const uint8_t* lastRow,
                         uint32_t pixelBytes, const Coord2u& dims) {
    ASSERT(pixelBytes >= 1 && pixelBytes <= 4);
    ITgaOut out = {outStart, outEnd, 0};
    const size_t rowBytes = (size_t)dims.x * pixelBytes;
    const uint64_t pixels = (uint64_t)dims.x * dims.y;
    // Pixel i in storage order: bottom row first, left to right.
    auto pixelAt = [&](uint64_t i) {
        // With a width of 10, pixel 23 is column 3 of the row two above the bottom one.
        const uint64_t row = i / dims.x;
        return lastRow - row * rowBytes + (i - row * dims.x) * pixelBytes;
    };
    // Points at the head byte of the open literal packet inside the output, so later literals can
    // raise its count. Null when no packet is open or the head did not fit.
    uint8_t* literalHead = nullptr;
    uint64_t i = 0;
    while (i < pixels) {
        const uint8_t* pixel = pixelAt(i);
        uint32_t equal = 0;
        // Counts up to 127 repeats after the first pixel, so a run never exceeds 128. Pixels A A A
        // B of one byte each give 0x82 A 0x00 B: four bytes, no gain over the plain form.
        while (equal < TGA_PACKET_PIXELS - 1 && i + 1 + equal < pixels &&
               memcmp(pixelAt(i + 1 + equal), pixel, pixelBytes) == 0)
            ++equal;
        if (equal) {
            const uint8_t head = (uint8_t)(TGA_PACKET_RUN + equal);
            ITgaPut(&out, &head, 1);
            ITgaPut(&out, pixel, pixelBytes);
            // Closes the literal packet; a literal after the run needs a head of its own.
            literalHead = nullptr;
            i += equal + 1;
            continue;
        }
        // The head holds the count less one, so at 127 the packet is full and a new one starts.
        if (literalHead && *literalHead < TGA_PACKET_PIXELS - 1) {
            ++*literalHead;
        } else {
            const uint8_t head = 0;
            // Must be taken before ITgaPut moves pos, and only while there is room, since the head
            // is written through later.
            literalHead = out.pos < out.end ? out.pos : nullptr;
            ITgaPut(&out, &head, 1);
        }
        ITgaPut(&out, pixel, pixelBytes);
        ++i;
    }
    return out.written;
}

bool ImgTgaEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output) {
    ASSERT(output);
    if (levels != 1 || format >= GR_FORMATS || !ITgaIsWritable(format)) {
        LogPrint(2, u"ImgTgaEncode: TGA files take one level of ARGB 8888, ARGB 1555, RGB 888, RGB 555, L 8, "
                    u"A 8 or P 8");
        return false;
    }
    ASSERT(bits && bits[0]);
    ASSERT(dims.x && dims.y);
    if (dims.x > 0xFFFF || dims.y > 0xFFFF) {
        LogPrint(2, u"ImgTgaEncode: an image of %u x %u pixels is too large for TGA", dims.x, dims.y);
        return false;
    }
    const bool paletted = format == GR_FORMAT_P8;
    ASSERT(!paletted || palette);
    const uint32_t bitCount = ImgFmtGetBitsPerPixel(format);
    const uint32_t pixelBytes = bitCount / 8;
    const bool mapAlpha = paletted && ImgPalHasAlpha(palette);
    const uint32_t mapBytes = paletted ? IMG_PALETTE_ENTRIES * (mapAlpha ? 4 : 3) : 0;
    const uint64_t rowBytes = (uint64_t)dims.x * pixelBytes;
    const uint64_t pixelArea = rowBytes * dims.y;
    // Plain rows are the worst case, because longer run-length output is discarded. A 64 x 64
    // image of 4-byte pixels reserves 18 + 16384 + 26 = 16428 bytes.
    const uint64_t reserve = TGA_HEADER_BYTES + mapBytes + pixelArea + TGA_FOOTER_BYTES;
    if (reserve > MAX_ALLOC) {
        LogPrint(2, u"ImgTgaEncode: an image of %u x %u pixels is too large to write", dims.x, dims.y);
        return false;
    }
    output->SetCount((uint32_t)reserve);
    uint8_t* out = output->Data();
    // The ID length, first map entry and origin stay zero. The type byte is set once the coding is
    // decided.
    memset(out, 0, TGA_HEADER_BYTES);

    const uint8_t type = paletted ? TGA_TYPE_MAPPED : pixelBytes == 1 ? TGA_TYPE_GREY : TGA_TYPE_TRUE_COLOR;
    out[1] = paletted ? 1 : 0;
    if (paletted) {
        ByteStoreLe16(out + 5, IMG_PALETTE_ENTRIES);
        out[7] = mapAlpha ? 32 : 24;
        ITgaWriteMap(out + TGA_HEADER_BYTES, palette, mapAlpha);
    }
    ByteStoreLe16(out + 12, (uint16_t)dims.x);
    ByteStoreLe16(out + 14, (uint16_t)dims.y);
    out[16] = (uint8_t)bitCount;
    // Leaves both direction bits clear as long as the count stays within the low four bits: rows
    // bottom first, left to right, the order in which they are written below. The reader tells A 8
    // from L 8 by an alpha count of 8.
    out[17] = (uint8_t)(paletted ? 8 : ImgFmtGetAlphaBits(format));

    const uint8_t* level = static_cast<const uint8_t*>(bits[0]);
    const uint8_t* lastRow = level + (dims.y - 1) * rowBytes;
    uint8_t* pixels = out + TGA_HEADER_BYTES + mapBytes;
    uint64_t pixelBytesWritten = ImgTgaRleEncode(pixels, pixels + pixelArea, lastRow, pixelBytes, dims);
    // Strictly less: a count equal to pixelArea may mean the encoder ran out of room, and the
    // plain rows then overwrite its output.
    if (pixelBytesWritten < pixelArea) {
        out[2] = type | TGA_TYPE_RLE;
    } else {
        out[2] = type;
        for (uint32_t y = 0; y < dims.y; ++y)
            memcpy(pixels + y * rowBytes, lastRow - y * rowBytes, rowBytes);
        pixelBytesWritten = pixelArea;
    }
    uint8_t* footer = pixels + pixelBytesWritten;
    // Two zero offsets, which ITgaFindPixelEnd takes as absent, followed by the signature: 8 + 18
    // = 26 bytes.
    memset(footer, 0, 8);
    memcpy(footer + 8, TGA_SIGNATURE, TGA_SIGNATURE_BYTES);
    // Trims the reservation to what was used: 500 coded bytes without a map leave 18 + 500 + 26 =
    // 544.
    output->SetCount((uint32_t)(footer + TGA_FOOTER_BYTES - out));
    return true;
}
