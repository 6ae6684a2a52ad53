// The image file gateway: detection, decoding and depalettising, writing by
// extension, and files through the file layer.

#include "engine/gr/grimage.h"

#include "engine/gr/grimageint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"

#include "base/os/err.h"
#include "base/os/mem.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"

#include <cstring>

namespace {

// Writers fill their arrays in steps of this many bytes.
constexpr uint32_t ENCODE_GROWTH = 65536;

void IClearOuts(void*** bits, uint32_t** palette, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
}

bool IDetect(const void* data, uint64_t bytes, const GrImageReader** found, uint32_t* format, Coord2u* dims,
             uint32_t* levels) {
    uint32_t count;
    const GrImageReader* readers = IGrImageGetReaders(&count);
    for (uint32_t i = 0; i < count; ++i) {
        if (readers[i].detect && readers[i].detect(data, bytes, format, dims, levels)) {
            *found = &readers[i];
            return true;
        }
    }
    return false;
}

// Converts the decoded levels of a paletted image into a format without
// palette; null when the memory cannot be had.
void** IDepalettize(void** paletted, const uint32_t* palette, uint32_t destFormat, const Coord2u& dims,
                    uint32_t levels) {
    void** const bits = ImgMemAlloc(destFormat, dims, 0, nullptr);
    if (!bits)
        return nullptr;
    uint32_t passes = 0;
    if (!ImgBlt(bits, nullptr, destFormat, nullptr, paletted, palette, GR_FORMAT_P8, nullptr, dims, levels, 0,
                &passes)) {
        MemFree(bits);
        return nullptr;
    }
    if (passes > 1)
        GrPerfLogMissingBlitter(__FILE__, __LINE__, "Depalettize()", destFormat, GR_FORMAT_P8, 0);
    return bits;
}

// The extension of a file name: after its last ".", else the whole name.
const char16_t* IGetExtension(const char16_t name[]) {
    const char16_t* extension = name;
    for (const char16_t* c = name; *c; ++c) {
        if (*c == u'.')
            extension = c + 1;
    }
    return extension;
}

bool IEqualNoCase(const char16_t a[], const char16_t b[]) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c - u'A' + u'a') : c; };
    for (; *a && *b; ++a, ++b) {
        if (lower(*a) != lower(*b))
            return false;
    }
    return *a == *b;
}

const GrImageWriter* IFindWriter(const char16_t name[]) {
    const char16_t* extension = IGetExtension(name);
    uint32_t count;
    const GrImageWriter* writers = IGrImageGetWriters(&count);
    for (uint32_t i = 0; i < count; ++i) {
        if (IEqualNoCase(extension, writers[i].extension))
            return &writers[i];
    }
    return nullptr;
}

} // namespace

void** GrImageAlloc(uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t** palette) {
    return ImgMemAlloc(format, dims, levels, palette);
}

void GrImageFree(void** bits) {
    if (bits)
        MemFree(bits);
}

uint32_t GrImageGetLevelCount(const Coord2u& dims) {
    return ImgCalcLevelCount(dims);
}

bool GrImageDecode(uint64_t bytes, const void* data, void*** bits, uint32_t** palette, uint32_t* format,
                   Coord2u* dims, uint32_t* levels) {
    ASSERT(!palette || bits);
    IClearOuts(bits, palette, format, dims, levels);
    if (!data || !bytes)
        return false;
    const GrImageReader* reader = nullptr;
    uint32_t found = GR_FORMATS, provided = 0;
    Coord2u size = {0, 0};
    if (!IDetect(data, bytes, &reader, &found, &size, &provided)) {
        LogPrint(2, u"GrImageDecode: no image file format recognises the data");
        return false;
    }
    // A header may describe an image of no pixels, which no memory can hold.
    if (!size.x || !size.y || !provided || found >= GR_FORMATS) {
        LogPrint(2, u"GrImageDecode: %s data of %u x %u with %u levels hold no image", reader->name, size.x,
                 size.y, provided);
        return false;
    }
    const bool paletted = (ImgFmtClassify(found) & IMG_FMT_PALETTED) != 0;
    void** decoded = nullptr;
    uint32_t* decodedPalette = nullptr;
    if (bits || (format && paletted)) {
        decoded = ImgMemAlloc(found, size, 0, paletted ? &decodedPalette : nullptr);
        if (!decoded)
            return false;
        provided = Min(provided, ImgCalcLevelCount(size));
        if (!reader->decode(data, bytes, found, size, provided, decoded, decodedPalette)) {
            LogPrint(2, u"GrImageDecode: the %s data do not decode", reader->name);
            MemFree(decoded);
            return false;
        }
    }
    uint32_t outFormat = found;
    if (paletted && !palette) {
        outFormat = decoded && ImgPalHasAlpha(decodedPalette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
        if (bits) {
            void** const converted = IDepalettize(decoded, decodedPalette, outFormat, size, provided);
            MemFree(decoded);
            decoded = converted;
            if (!decoded)
                return false;
        }
    }
    if (bits) {
        *bits = decoded;
        if (palette)
            *palette = decodedPalette;
    } else if (decoded) {
        MemFree(decoded);
    }
    if (format)
        *format = outFormat;
    if (dims)
        *dims = size;
    if (levels)
        *levels = provided;
    return true;
}

bool GrImageLoadFile(const char16_t path[], void*** bits, uint32_t** palette, uint32_t* format, Coord2u* dims,
                     uint32_t* levels) {
    ASSERT(path);
    uint32_t error = 0;
    const HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        ASSERT(!palette || bits);
        IClearOuts(bits, palette, format, dims, levels);
        LogPrint(2, u"GrImageLoadFile: cannot open %s (error %u)", path, error);
        return false;
    }
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    const bool decoded = GrImageDecode(bytes, data, bits, palette, format, dims, levels);
    FileUnlock(file, data);
    FileClose(file);
    return decoded;
}

bool GrImageEncode(TArray<uint8_t>* output, const char16_t name[], void* const bits[],
                   const uint32_t* palette, uint32_t format, const Coord2u& dims, uint32_t levelLimit) {
    ASSERT(output);
    ASSERT(name);
    ASSERT(format < GR_FORMATS);
    ASSERT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    uint32_t levels = ImgCalcLevelCount(dims);
    if (levelLimit)
        levels = Min(levels, levelLimit);
    const GrImageWriter* writer = IFindWriter(name);
    if (!writer || !writer->write) {
        LogPrint(2, u"GrImageEncode: no image file writer for %s", name);
        return false;
    }
    *output = TArray<uint8_t>(ENCODE_GROWTH);
    return writer->write(bits, palette, format, dims, levels, output);
}

bool GrImageSaveFile(const char16_t path[], void* const bits[], const uint32_t* palette, uint32_t format,
                     const Coord2u& dims, uint32_t levelLimit) {
    ASSERT(path);
    TArray<uint8_t> encoded(ENCODE_GROWTH);
    if (!GrImageEncode(&encoded, path, bits, palette, format, dims, levelLimit))
        return false;
    uint32_t error = 0;
    const HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
    if (!file) {
        LogPrint(2, u"GrImageSaveFile: cannot open %s for writing (error %u)", path, error);
        return false;
    }
    FileWrite(file, encoded.Data(), encoded.Count());
    FileClose(file);
    return true;
}

bool IGrImageWriteRaw(void* const bits[], const uint32_t*, uint32_t format, const Coord2u& dims,
                      uint32_t levels, TArray<uint8_t>* output) {
    if ((ImgFmtClassify(format) & IMG_FMT_PALETTED) || levels != 1) {
        LogPrint(2, u"GrImageEncode: raw pixels are one level without palette, not %u levels of format %u",
                 levels, format);
        return false;
    }
    const uint64_t bytes = (uint64_t)dims.x * dims.y * ImgFmtGetBitsPerPixel(format) / 8;
    if (bytes >= UINT32_MAX) {
        LogPrint(2, u"GrImageEncode: %u x %u raw pixels are too large for one file", dims.x, dims.y);
        return false;
    }
    output->Assign((const uint8_t*)bits[0], (uint32_t)bytes);
    return true;
}
