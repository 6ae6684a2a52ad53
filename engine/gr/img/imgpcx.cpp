// PCX and DCX files: the rules that keep reading safe.
//
// - A PCX header is accepted only when every field the decoder relies on is
//   one it handles, and the data hold at least one byte per scan line (and
//   the palette footer for P 8). Scan lines are read through a cursor bounded
//   by the end of the coded data: whatever the data lack reads as zeros, and
//   a run never writes past its scan line.
// - A DCX page table is read only as far as the data reach, its offsets must
//   rise and every page must lie inside the data past the table. The page
//   count is bounded by the level count of the first page's chain, so the
//   memory a caller allocates for what the detector reports holds every page.
// - The decoders check the data again and assert that the caller passes what
//   detection reported: the memory they write was sized from it.

#include "engine/gr/img/imgpcx.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cstring>

namespace {

constexpr uint8_t PCX_VERSION_WRITTEN = 5;
constexpr uint8_t PCX_ENCODING_RLE = 1;
constexpr uint8_t PCX_BITS_PER_PLANE = 8;
constexpr uint16_t PCX_RESOLUTION = 72;
constexpr uint16_t PCX_PALETTE_COLOR = 1;
constexpr uint16_t PCX_PALETTE_GREY = 2;
constexpr uint32_t PCX_HEADER_PALETTE_OFFSET = 16;
constexpr uint32_t PCX_HEADER_PALETTE_ENTRIES = 16;
constexpr uint32_t PCX_HEADER_PLANES_OFFSET = 64;
// A coded byte at or above this starts a run of its low six bits' count.
constexpr uint8_t PCX_RUN_FLAG = 0xC0;
constexpr uint32_t PCX_RUN_MAX = 63;
// Scan lines are as wide as a 16-bit bytes-per-line field says.
constexpr uint32_t PCX_MAX_WIDTH = 0xFFFF;
constexpr uint32_t PCX_MAX_HEIGHT = 0x10000;

constexpr uint32_t DCX_TABLE_OFFSET = 4;
constexpr size_t DCX_MIN_BYTES = 12;

struct PcxInfo {
    uint32_t format;
    Coord2u dims;
    uint32_t planes;
};

bool ISameDims(const Coord2u& a, const Coord2u& b) {
    return a.x == b.x && a.y == b.y;
}

uint32_t IPcxPlanesOf(uint32_t format) {
    return format == GR_FORMAT_RGB888 ? 3 : 1;
}

// The byte of a pixel that a plane fills: red, green, blue land in bytes 2,
// 1, 0 of an RGB 888 pixel.
uint32_t IPcxPlaneByte(uint32_t planes, uint32_t plane) {
    return planes == 1 ? 0 : 2 - plane;
}

bool IPcxCheck(const uint8_t* data, size_t bytes, PcxInfo* info) {
    if (bytes < IMG_PCX_HEADER_BYTES || data[0] != IMG_PCX_MANUFACTURER || data[2] != PCX_ENCODING_RLE)
        return false;

    CByteReader reader(data, IMG_PCX_HEADER_BYTES);
    reader.Skip(1);
    const uint8_t version = reader.ReadU8();
    reader.Skip(1);
    const uint8_t bitsPerPlane = reader.ReadU8();
    const uint16_t xMin = reader.ReadLe16();
    const uint16_t yMin = reader.ReadLe16();
    const uint16_t xMax = reader.ReadLe16();
    const uint16_t yMax = reader.ReadLe16();
    reader.Seek(PCX_HEADER_PLANES_OFFSET);
    const uint8_t reserved = reader.ReadU8();
    const uint8_t planes = reader.ReadU8();
    const uint16_t bytesPerLine = reader.ReadLe16();
    const uint16_t paletteKind = reader.ReadLe16();
    ASSERT(!reader.Failed());

    if (version <= 4 || bitsPerPlane != PCX_BITS_PER_PLANE || xMax < xMin || yMax < yMin || reserved ||
        (planes != 1 && planes != 3) ||
        (paletteKind != PCX_PALETTE_COLOR && paletteKind != PCX_PALETTE_GREY)) {
        LogPrint(2, u"PCX: a header of version %u, %u bits, %u planes, palette kind %u is not read", version,
                 bitsPerPlane, planes, paletteKind);
        return false;
    }
    const Coord2u dims = {(uint32_t)xMax - xMin + 1, (uint32_t)yMax - yMin + 1};
    if (bytesPerLine != dims.x) {
        LogPrint(2, u"PCX: %u bytes per line for a width of %u", bytesPerLine, dims.x);
        return false;
    }

    uint32_t format = GR_FORMAT_RGB888;
    uint64_t footer = 0;
    if (planes == 1 && paletteKind == PCX_PALETTE_COLOR) {
        format = GR_FORMAT_P8;
        footer = IMG_PCX_FOOTER_BYTES;
        if (bytes < IMG_PCX_HEADER_BYTES + IMG_PCX_FOOTER_BYTES ||
            data[bytes - IMG_PCX_FOOTER_BYTES] != IMG_PCX_SIGNATURE2) {
            LogPrint(2, u"PCX: a paletted image without its palette");
            return false;
        }
    } else if (planes == 1) {
        format = GR_FORMAT_L8;
    }
    // Every scan line takes at least one byte.
    if (bytes < IMG_PCX_HEADER_BYTES + (uint64_t)planes * dims.y + footer) {
        LogPrint(2, u"PCX: %zu bytes cannot hold %u rows", bytes, dims.y);
        return false;
    }
    info->format = format;
    info->dims = dims;
    info->planes = planes;
    return true;
}

// The coded bytes of the scan lines; past the end every byte reads as 0.
struct IPcxCursor {
    const uint8_t* pos;
    const uint8_t* end;
};

// One plane's scan line into every Stride-th byte of out. A run is cut at the
// end of the line; a run of 0 copies writes nothing. Pixel bytes below the
// run flag, the common case of fine grain, are copied in a tight loop.
template <uint32_t Stride>
void IPcxDecodeLine(IPcxCursor* cursor, uint8_t* out, uint32_t width) {
    const uint8_t* pos = cursor->pos;
    const uint8_t* const end = cursor->end;
    uint32_t x = 0;
    while (x < width) {
        if (pos >= end) {
            // What the data lack reads as zeros.
            for (; x < width; ++x)
                out[(size_t)x * Stride] = 0;
            break;
        }
        uint8_t value = *pos++;
        if (value < PCX_RUN_FLAG) {
            out[(size_t)x++ * Stride] = value;
            while (x < width && pos < end && *pos < PCX_RUN_FLAG)
                out[(size_t)x++ * Stride] = *pos++;
            continue;
        }
        const uint32_t count = Min<uint32_t>(value & PCX_RUN_MAX, width - x);
        value = pos < end ? *pos++ : 0;
        if (Stride == 1) {
            memset(out + x, value, count);
        } else {
            for (uint32_t i = 0; i < count; ++i)
                out[(size_t)(x + i) * Stride] = value;
        }
        x += count;
    }
    cursor->pos = pos;
}

void IPcxDecodePalette(const uint8_t* data, size_t bytes, uint32_t* palette) {
    const uint8_t* footer = data + bytes - IMG_PCX_FOOTER_BYTES;
    ASSERT(footer[0] == IMG_PCX_SIGNATURE2);
    ++footer;
    for (uint32_t entry = 0; entry < IMG_PALETTE_ENTRIES; ++entry, footer += 3)
        palette[entry] = 0xFF000000u | (uint32_t)footer[0] << 16 | (uint32_t)footer[1] << 8 | footer[2];
}

void IPcxDecodeChecked(const uint8_t* data, size_t bytes, const PcxInfo& info, uint8_t* pixels,
                       uint32_t* palette) {
    const size_t end = info.format == GR_FORMAT_P8 ? bytes - IMG_PCX_FOOTER_BYTES : bytes;
    // Past the end the cursor reads zeros: a short file decodes to black.
    IPcxCursor cursor = {data + IMG_PCX_HEADER_BYTES, data + end};
    const size_t rowBytes = (size_t)info.dims.x * info.planes;
    for (uint32_t y = 0; y < info.dims.y; ++y) {
        uint8_t* const row = pixels + y * rowBytes;
        if (info.planes == 1) {
            IPcxDecodeLine<1>(&cursor, row, info.dims.x);
            continue;
        }
        for (uint32_t plane = 0; plane < info.planes; ++plane)
            IPcxDecodeLine<3>(&cursor, row + IPcxPlaneByte(info.planes, plane), info.dims.x);
    }
    if (info.format == GR_FORMAT_P8 && palette)
        IPcxDecodePalette(data, bytes, palette);
}

void IPcxEncodeLine(CByteWriter* writer, const uint8_t* row, uint32_t width, uint32_t stride,
                    uint32_t offset) {
    uint32_t x = 0;
    while (x < width) {
        const uint8_t value = row[(size_t)x * stride + offset];
        uint32_t run = 1;
        while (run < PCX_RUN_MAX && x + run < width && row[(size_t)(x + run) * stride + offset] == value)
            ++run;
        // A lone byte that looks like a run code travels as a run of one.
        if (run > 1 || value >= PCX_RUN_FLAG)
            writer->WriteU8((uint8_t)(PCX_RUN_FLAG | run));
        writer->WriteU8(value);
        x += run;
    }
}

void IPcxEncodeHeader(CByteWriter* writer, uint32_t format, const Coord2u& dims) {
    writer->WriteU8(IMG_PCX_MANUFACTURER);
    writer->WriteU8(PCX_VERSION_WRITTEN);
    writer->WriteU8(PCX_ENCODING_RLE);
    writer->WriteU8(PCX_BITS_PER_PLANE);
    writer->WriteLe16(0);
    writer->WriteLe16(0);
    writer->WriteLe16((uint16_t)(dims.x - 1));
    writer->WriteLe16((uint16_t)(dims.y - 1));
    writer->WriteLe16(PCX_RESOLUTION);
    writer->WriteLe16(PCX_RESOLUTION);
    // The 16-entry palette is filled in with the footer.
    writer->WriteZeros(PCX_HEADER_PLANES_OFFSET - PCX_HEADER_PALETTE_OFFSET + 1);
    writer->WriteU8((uint8_t)IPcxPlanesOf(format));
    writer->WriteLe16((uint16_t)dims.x);
    writer->WriteLe16(format == GR_FORMAT_L8 ? PCX_PALETTE_GREY : PCX_PALETTE_COLOR);
    writer->WriteZeros(IMG_PCX_HEADER_BYTES - writer->Offset());
}

// The footer: the palette of P 8, a grey ramp for L 8. Its last sixteen
// entries also fill the header's palette.
void IPcxEncodeFooter(CByteWriter* writer, const uint32_t* palette, uint32_t format) {
    writer->WriteU8(IMG_PCX_SIGNATURE2);
    uint8_t* const entries = writer->WriteSpan(IMG_PALETTE_ENTRIES * 3);
    if (!entries)
        return;
    for (uint32_t entry = 0; entry < IMG_PALETTE_ENTRIES; ++entry) {
        const uint32_t color = format == GR_FORMAT_P8 ? palette[entry] : entry * 0x010101u;
        entries[entry * 3] = (uint8_t)(color >> 16);
        entries[entry * 3 + 1] = (uint8_t)(color >> 8);
        entries[entry * 3 + 2] = (uint8_t)color;
    }
    const uint32_t firstCopied = IMG_PALETTE_ENTRIES - PCX_HEADER_PALETTE_ENTRIES;
    memcpy(writer->Data() + PCX_HEADER_PALETTE_OFFSET, entries + firstCopied * 3,
           PCX_HEADER_PALETTE_ENTRIES * 3);
}

struct DcxTable {
    uint32_t pages;
    const uint8_t* offsets;
};

// The page table: offsets up to the first 0 entry, at most IMG_DCX_MAX_PAGES,
// rising, all inside the data.
bool IDcxReadTable(const uint8_t* data, size_t bytes, DcxTable* table) {
    if (bytes < DCX_MIN_BYTES || ByteLoadLe32(data) != IMG_DCX_MAGIC)
        return false;
    CByteReader reader(data, bytes);
    reader.Skip(DCX_TABLE_OFFSET);
    uint32_t pages = 0;
    uint32_t previous = 0;
    while (pages < IMG_DCX_MAX_PAGES) {
        const uint32_t offset = reader.ReadLe32();
        if (reader.Failed()) {
            LogPrint(2, u"DCX: the page table runs past the end of the file");
            return false;
        }
        if (!offset)
            break;
        if (offset <= previous) {
            LogPrint(2, u"DCX: page %u starts at %u, not after the page before it", pages, offset);
            return false;
        }
        previous = offset;
        ++pages;
    }
    if (!pages) {
        LogPrint(2, u"DCX: no pages");
        return false;
    }
    table->pages = pages;
    table->offsets = data + DCX_TABLE_OFFSET;
    return true;
}

// Where a page of a read table lies: to the next page, the last to the end.
void IDcxGetPage(const DcxTable& table, size_t bytes, uint32_t page, uint64_t* start, uint64_t* end) {
    *start = ByteLoadLe32(table.offsets + page * 4);
    *end = page + 1 < table.pages ? ByteLoadLe32(table.offsets + (page + 1) * 4) : bytes;
}

bool IDcxCheck(const uint8_t* data, size_t bytes, DcxTable* table, PcxInfo* first) {
    if (!IDcxReadTable(data, bytes, table))
        return false;
    const uint64_t tableEnd = DCX_TABLE_OFFSET + (uint64_t)table->pages * 4;
    for (uint32_t page = 0; page < table->pages; ++page) {
        uint64_t start;
        uint64_t end;
        IDcxGetPage(*table, bytes, page, &start, &end);
        // The last page ends at the end of the data, which may lie before its start.
        if (start < tableEnd || start >= end || end > bytes) {
            LogPrint(2, u"DCX: page %u lies outside the file's pages", page);
            return false;
        }
        PcxInfo info;
        if (!IPcxCheck(data + start, (size_t)(end - start), &info)) {
            LogPrint(2, u"DCX: page %u is not a PCX image", page);
            return false;
        }
        if (!page) {
            *first = info;
            // Memory for the first page's chain has this many levels.
            const uint32_t chain = ImgCalcLevelCount(info.dims);
            if (table->pages > chain) {
                LogPrint(2, u"DCX: %u pages for a chain of %u levels", table->pages, chain);
                return false;
            }
            continue;
        }
        const Coord2u levelDims = ImgCalcLevelDims(first->dims, page);
        if (info.format != first->format || !ISameDims(info.dims, levelDims)) {
            LogPrint(2, u"DCX: page %u is not level %u of the first page", page, page);
            return false;
        }
    }
    return true;
}

} // namespace

bool ImgPcxDetect(const uint8_t* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    PcxInfo info;
    if (!data || !IPcxCheck(data, bytes, &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levels = 1;
    return true;
}

void ImgPcxDecode(const uint8_t* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette) {
    ASSERT(levels == 1);
    PcxInfo info;
    const bool recognised = data && IPcxCheck(data, bytes, &info);
    ASSERT(recognised);
    ASSERT(info.format == format && ISameDims(info.dims, dims));
    IPcxDecodeChecked(data, bytes, info, (uint8_t*)bits[0], palette);
}

bool ImgPcxEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output) {
    if (levels != 1 || (format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 && format != GR_FORMAT_P8)) {
        LogPrint(2, u"PCX: cannot write %u levels of format %u", levels, format);
        return false;
    }
    if (!dims.x || !dims.y || dims.x > PCX_MAX_WIDTH || dims.y > PCX_MAX_HEIGHT) {
        LogPrint(2, u"PCX: cannot write an image of %u x %u", dims.x, dims.y);
        return false;
    }
    ASSERT(format != GR_FORMAT_P8 || palette);
    const uint32_t planes = IPcxPlanesOf(format);
    const bool footer = format != GR_FORMAT_RGB888;
    // Coding never more than doubles a byte.
    const uint64_t capacity =
        IMG_PCX_HEADER_BYTES + (uint64_t)dims.x * dims.y * planes * 2 + (footer ? IMG_PCX_FOOTER_BYTES : 0);
    if (capacity > MAX_ALLOC) {
        LogPrint(2, u"PCX: an image of %u x %u is too large to write", dims.x, dims.y);
        return false;
    }
    output->SetCount((uint32_t)capacity);
    CByteWriter writer(output->Data(), output->Count());
    IPcxEncodeHeader(&writer, format, dims);
    const uint8_t* const pixels = (const uint8_t*)bits[0];
    const size_t rowBytes = (size_t)dims.x * planes;
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t plane = 0; plane < planes; ++plane)
            IPcxEncodeLine(&writer, pixels + y * rowBytes, dims.x, planes, IPcxPlaneByte(planes, plane));
    }
    if (footer)
        IPcxEncodeFooter(&writer, palette, format);
    ASSERT(!writer.Failed());
    output->Shrink((uint32_t)writer.Offset());
    return true;
}

bool ImgDcxDetect(const uint8_t* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    DcxTable table;
    PcxInfo first;
    if (!data || !IDcxCheck(data, bytes, &table, &first))
        return false;
    *format = first.format;
    *dims = first.dims;
    *levels = table.pages;
    return true;
}

void ImgDcxDecode(const uint8_t* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette) {
    DcxTable table;
    PcxInfo first;
    const bool recognised = data && IDcxCheck(data, bytes, &table, &first);
    ASSERT(recognised);
    ASSERT(first.format == format && ISameDims(first.dims, dims) && table.pages == levels);
    for (uint32_t page = 0; page < table.pages; ++page) {
        uint64_t start;
        uint64_t end;
        IDcxGetPage(table, bytes, page, &start, &end);
        PcxInfo info;
        IPcxCheck(data + start, (size_t)(end - start), &info);
        IPcxDecodeChecked(data + start, (size_t)(end - start), info, (uint8_t*)bits[page], palette);
    }
}

bool ImgDcxEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output) {
    if (!levels || levels > IMG_DCX_MAX_PAGES) {
        LogPrint(2, u"DCX: cannot write %u pages", levels);
        return false;
    }
    // A full table has no room for, and needs no, terminating 0 entry.
    const uint32_t tableEntries = levels < IMG_DCX_MAX_PAGES ? levels + 1 : levels;
    output->SetCount(DCX_TABLE_OFFSET + tableEntries * 4);
    output->Zero(0, output->Count());
    ByteStoreLe32(output->Data(), IMG_DCX_MAGIC);

    TArray<uint8_t> page;
    for (uint32_t level = 0; level < levels; ++level) {
        if (!ImgPcxEncode(bits + level, palette, format, ImgCalcLevelDims(dims, level), 1, &page))
            return false;
        if ((uint64_t)output->Count() + page.Count() > MAX_ALLOC) {
            LogPrint(2, u"DCX: the pages of an image of %u x %u are too large to write", dims.x, dims.y);
            return false;
        }
        ByteStoreLe32(output->Data() + DCX_TABLE_OFFSET + level * 4, output->Count());
        output->AddRange(page.Data(), page.Count());
    }
    return true;
}
