// PSD files: the rules that keep reading safe.
//
// - Detection follows every section length from the header to the image
//   data and accepts the file only when each lies inside the data: an
//   indexed file's colour mode data must be exactly its palette, the
//   compression raw or run-length, raw planes all present, and for
//   run-length data the row count table and the rows of every channel read
//   inside the data.
// - For run-length data detection also walks the codes of every row that
//   is decoded: a row whose codes do not end exactly at its byte count, or
//   that codes fewer bytes than the row holds, would decode to wrong pixels,
//   and refuses the file.
// - The decoder expands each coded row inside exactly its byte count, and
//   never writes past the row's width: a run longer than the row is cut.

#include "engine/gr/img/imgpsd.h"

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cstring>

namespace {

constexpr uint8_t PSD_SIGNATURE[4] = {'8', 'B', 'P', 'S'};
constexpr uint16_t PSD_VERSION = 1;
constexpr uint16_t PSD_DEPTH = 8;
constexpr uint16_t PSD_MODE_GREYSCALE = 1;
constexpr uint16_t PSD_MODE_INDEXED = 2;
constexpr uint16_t PSD_MODE_RGB = 3;
constexpr uint32_t PSD_PALETTE_BYTES = 768;
constexpr uint32_t PSD_RESERVED_BYTES = 6;
// PackBits: a header below this is a literal run of header + 1 bytes, above
// it a repeat of 257 - header copies; this value itself is nothing.
constexpr uint8_t PSD_PACKBITS_NOP = 128;

struct PsdInfo {
    uint32_t format;
    Coord2u dims;
    uint32_t channels; // in the file
    uint32_t read;     // channels decoded: the format's bytes per pixel
    uint16_t compression;
    size_t paletteOffset; // colour mode data
    size_t dataOffset;    // after the compression field
};

uint32_t IPsdFormatOf(uint16_t mode, uint32_t channels) {
    if (mode == PSD_MODE_GREYSCALE && channels == 1)
        return GR_FORMAT_L8;
    if (mode == PSD_MODE_INDEXED && channels == 1)
        return GR_FORMAT_P8;
    if (mode == PSD_MODE_RGB && channels == 3)
        return GR_FORMAT_RGB888;
    if (mode == PSD_MODE_RGB && channels >= 4)
        return GR_FORMAT_ARGB8888;
    return GR_FORMATS;
}

// The byte of a pixel that channel fills: red, green, blue, alpha land in
// bytes 2, 1, 0, 3.
uint32_t IPsdChannelByte(uint32_t read, uint32_t channel) {
    static const uint32_t s_colorBytes[4] = {2, 1, 0, 3};
    return read == 1 ? 0 : s_colorBytes[channel];
}

// Skips one section behind its 32-bit length.
bool IPsdSkipSection(CByteReader* reader) {
    const uint32_t length = reader->ReadBe32();
    return reader->Skip(length);
}

// Whether a coded row's codes end exactly at its byte count and cover at
// least the row's width. Offsets, not pointers: a literal may claim bytes
// past the row.
bool IPsdRowIsWhole(const uint8_t* codes, uint32_t count, uint32_t width) {
    uint32_t at = 0;
    uint64_t x = 0;
    while (at < count) {
        const uint8_t header = codes[at++];
        if (header < PSD_PACKBITS_NOP) {
            at += header + 1u;
            x += header + 1u;
        } else if (header > PSD_PACKBITS_NOP) {
            ++at;
            x += 257u - header;
        }
    }
    return at == count && x >= width;
}

// Whether the run-length data hold the count table and every row of the
// channels read, each whole.
bool IPsdCheckRows(CByteReader* reader, const PsdInfo& info) {
    const uint64_t tableEntries = (uint64_t)info.channels * info.dims.y;
    CByteReader table = reader->ReadSub(tableEntries * 2);
    for (uint32_t channel = 0; channel < info.read && !table.Failed(); ++channel) {
        for (uint32_t y = 0; y < info.dims.y && !table.Failed(); ++y) {
            const uint16_t count = table.ReadBe16();
            const uint8_t* const codes = reader->ReadSpan(count);
            if (!codes) {
                LogPrint(2, u"PSD: the coded rows of %u x %u run past the end of the file", info.dims.x,
                         info.dims.y);
                return false;
            }
            if (!IPsdRowIsWhole(codes, count, info.dims.x)) {
                LogPrint(2, u"PSD: row %u of channel %u does not code its %u bytes in exactly its %u", y,
                         channel, info.dims.x, count);
                return false;
            }
        }
    }
    return !table.Failed();
}

bool IPsdCheck(const uint8_t* data, size_t bytes, bool checkRows, PsdInfo* info) {
    if (bytes < IMG_PSD_HEADER_BYTES || memcmp(data, PSD_SIGNATURE, sizeof(PSD_SIGNATURE)))
        return false;
    CByteReader reader(data, bytes);
    reader.Skip(sizeof(PSD_SIGNATURE));
    const uint16_t version = reader.ReadBe16();
    reader.Skip(PSD_RESERVED_BYTES);
    const uint16_t channels = reader.ReadBe16();
    const uint32_t height = reader.ReadBe32();
    const uint32_t width = reader.ReadBe32();
    const uint16_t depth = reader.ReadBe16();
    const uint16_t mode = reader.ReadBe16();
    ASSERT(!reader.Failed());
    const uint32_t format = IPsdFormatOf(mode, channels);
    if (version != PSD_VERSION || depth != PSD_DEPTH || format == GR_FORMATS || !width || !height) {
        LogPrint(2, u"PSD: version %u, depth %u, mode %u with %u channels, %u x %u is not read", version,
                 depth, mode, channels, width, height);
        return false;
    }
    info->format = format;
    info->dims = {width, height};
    info->channels = channels;
    info->read = ImgFmtGetBitsPerPixel(format) / 8;

    const uint32_t paletteBytes = reader.ReadBe32();
    info->paletteOffset = reader.Offset();
    if (format == GR_FORMAT_P8 && paletteBytes != PSD_PALETTE_BYTES) {
        LogPrint(2, u"PSD: an indexed file with %u bytes of colour data", paletteBytes);
        return false;
    }
    reader.Skip(paletteBytes);
    IPsdSkipSection(&reader);
    IPsdSkipSection(&reader);
    info->compression = reader.ReadBe16();
    info->dataOffset = reader.Offset();
    if (reader.Failed()) {
        LogPrint(2, u"PSD: the sections before the image run past the end of the file");
        return false;
    }
    if (info->compression == PSD_COMP_RAW) {
        if (!reader.Skip((uint64_t)info->read * width * height)) {
            LogPrint(2, u"PSD: %zu bytes cannot hold the planes of %u x %u", bytes, width, height);
            return false;
        }
    } else if (info->compression == PSD_COMP_RLE) {
        if (checkRows && !IPsdCheckRows(&reader, *info))
            return false;
    } else {
        LogPrint(2, u"PSD: compression %u is not read", info->compression);
        return false;
    }
    return true;
}

void IPsdDecodePalette(const uint8_t* colors, uint32_t* palette) {
    for (uint32_t entry = 0; entry < IMG_PALETTE_ENTRIES; ++entry) {
        palette[entry] = 0xFF000000u | (uint32_t)colors[entry] << 16 |
                         (uint32_t)colors[IMG_PALETTE_ENTRIES + entry] << 8 |
                         colors[2 * IMG_PALETTE_ENTRIES + entry];
    }
}

// The planes interleaved a pixel at a time, every channel in one pass.
void IPsdDecodeRaw(const uint8_t* planes, const PsdInfo& info, uint8_t* pixels) {
    const size_t count = (size_t)info.dims.x * info.dims.y;
    if (info.read == 1) {
        memcpy(pixels, planes, count);
        return;
    }
    const uint8_t* const red = planes;
    const uint8_t* const green = planes + count;
    const uint8_t* const blue = planes + 2 * count;
    if (info.read == 3) {
        for (size_t index = 0; index < count; ++index, pixels += 3) {
            pixels[0] = blue[index];
            pixels[1] = green[index];
            pixels[2] = red[index];
        }
        return;
    }
    const uint8_t* const alpha = planes + 3 * count;
    for (size_t index = 0; index < count; ++index, pixels += 4) {
        ByteStoreLe32(pixels, (uint32_t)alpha[index] << 24 | (uint32_t)red[index] << 16 |
                                  (uint32_t)green[index] << 8 | blue[index]);
    }
}

// Expands one PackBits row, which detection found whole, into every
// stride-th byte of row; what lies past the row's width is dropped.
template <uint32_t Stride>
void IPsdDecodeRow(const uint8_t* codes, uint32_t count, uint8_t* row, uint32_t width) {
    uint32_t at = 0, x = 0;
    while (at < count) {
        const uint32_t header = codes[at++];
        if (header == PSD_PACKBITS_NOP)
            continue;
        if (header < PSD_PACKBITS_NOP) {
            const uint32_t length = header + 1;
            ASSERT(length <= count - at);
            const uint32_t copied = Min(length, width - Min(x, width));
            const uint8_t* const literal = codes + at;
            if (Stride == 1) {
                memcpy(row + x, literal, copied);
            } else {
                for (uint32_t index = 0; index < copied; ++index)
                    row[(size_t)(x + index) * Stride] = literal[index];
            }
            at += length;
            x += length;
            continue;
        }
        ASSERT(at < count);
        const uint8_t value = codes[at++];
        const uint32_t length = 257 - header;
        const uint32_t filled = Min(length, width - Min(x, width));
        if (Stride == 1) {
            memset(row + x, value, filled);
        } else {
            for (uint32_t index = 0; index < filled; ++index)
                row[(size_t)(x + index) * Stride] = value;
        }
        x += length;
    }
    ASSERT(at == count && x >= width);
}

template <uint32_t Stride>
void IPsdDecodeRle(const uint8_t* data, const PsdInfo& info, uint8_t* pixels) {
    const uint64_t tableEntries = (uint64_t)info.channels * info.dims.y;
    const uint8_t* const table = data + info.dataOffset;
    const uint8_t* codes = table + tableEntries * 2;
    const size_t rowBytes = (size_t)info.dims.x * Stride;
    for (uint32_t channel = 0; channel < Stride; ++channel) {
        uint8_t* const plane = pixels + IPsdChannelByte(Stride, channel);
        for (uint32_t y = 0; y < info.dims.y; ++y) {
            const uint16_t count = ByteLoadBe16(table + ((uint64_t)channel * info.dims.y + y) * 2);
            IPsdDecodeRow<Stride>(codes, count, plane + y * rowBytes, info.dims.x);
            codes += count;
        }
    }
}

} // namespace

bool ImgPsdDetect(const uint8_t* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    PsdInfo info;
    if (!data || !IPsdCheck(data, bytes, true, &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levels = 1;
    return true;
}

void ImgPsdDecode(const uint8_t* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette) {
    ASSERT(levels == 1);
    PsdInfo info;
    // The rows were found whole by detection; the decoder asserts it again
    // as it goes.
    const bool recognised = data && IPsdCheck(data, bytes, false, &info);
    ASSERT(recognised);
    ASSERT(info.format == format && info.dims.x == dims.x && info.dims.y == dims.y);
    if (format == GR_FORMAT_P8 && palette)
        IPsdDecodePalette(data + info.paletteOffset, palette);
    uint8_t* const pixels = (uint8_t*)bits[0];
    if (info.compression == PSD_COMP_RAW) {
        IPsdDecodeRaw(data + info.dataOffset, info, pixels);
        return;
    }
    switch (info.read) {
    case 1:
        IPsdDecodeRle<1>(data, info, pixels);
        break;
    case 3:
        IPsdDecodeRle<3>(data, info, pixels);
        break;
    case 4:
        IPsdDecodeRle<4>(data, info, pixels);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(info.read);
    }
}

bool ImgPsdEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output) {
    if (levels != 1 || (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_RGB888 &&
                        format != GR_FORMAT_L8 && format != GR_FORMAT_P8)) {
        LogPrint(2, u"PSD: cannot write %u levels of format %u", levels, format);
        return false;
    }
    ASSERT(format != GR_FORMAT_P8 || palette);
    const uint32_t channels = ImgFmtGetBitsPerPixel(format) / 8;
    const uint64_t pixelCount = (uint64_t)dims.x * dims.y;
    const uint32_t paletteBytes = format == GR_FORMAT_P8 ? PSD_PALETTE_BYTES : 0;
    // Header, three section lengths and the compression.
    const uint64_t size = IMG_PSD_HEADER_BYTES + 3 * 4 + 2 + paletteBytes + pixelCount * channels;
    if (!pixelCount || size > MAX_ALLOC) {
        LogPrint(2, u"PSD: cannot write an image of %u x %u", dims.x, dims.y);
        return false;
    }
    output->SetCount((uint32_t)size);
    CByteWriter writer(output->Data(), output->Count());
    writer.WriteBytes(PSD_SIGNATURE, sizeof(PSD_SIGNATURE));
    writer.WriteBe16(PSD_VERSION);
    writer.WriteZeros(PSD_RESERVED_BYTES);
    writer.WriteBe16((uint16_t)channels);
    writer.WriteBe32(dims.y);
    writer.WriteBe32(dims.x);
    writer.WriteBe16(PSD_DEPTH);
    writer.WriteBe16(format == GR_FORMAT_L8   ? PSD_MODE_GREYSCALE
                     : format == GR_FORMAT_P8 ? PSD_MODE_INDEXED
                                              : PSD_MODE_RGB);
    writer.WriteBe32(paletteBytes);
    // The palette as its red, green and blue planes.
    static const uint32_t s_planeShifts[3] = {16, 8, 0};
    for (uint32_t plane = 0; paletteBytes && plane < 3; ++plane) {
        for (uint32_t entry = 0; entry < IMG_PALETTE_ENTRIES; ++entry)
            writer.WriteU8((uint8_t)(palette[entry] >> s_planeShifts[plane]));
    }
    writer.WriteBe32(0);
    writer.WriteBe32(0);
    writer.WriteBe16(PSD_COMP_RAW);
    const uint8_t* const pixels = (const uint8_t*)bits[0];
    for (uint32_t channel = 0; channel < channels; ++channel) {
        uint8_t* const plane = writer.WriteSpan(pixelCount);
        const uint8_t* const source = pixels + IPsdChannelByte(channels, channel);
        for (size_t index = 0; index < pixelCount; ++index)
            plane[index] = source[index * channels];
    }
    ASSERT(!writer.Failed() && writer.Offset() == size);
    return true;
}
