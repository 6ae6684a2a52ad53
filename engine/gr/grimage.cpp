// The image file gateway: detection, decoding and depalettising, writing by
// extension, and files through the file layer.

#include "engine/gr/grimage.h"

#include "engine/gr/grimageint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgscale.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cstring>

namespace {

// Writers fill their arrays in steps of this many bytes.
constexpr uint32_t ENCODE_GROWTH = 65536;

// Each pointer may be null and is then skipped. Callers run this before their first failing
// return, so a later failure needs no cleanup of the out arguments: GR_FORMATS stands for no
// format, and sizes and counts are zero.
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

// Asks the readers in table order and stops at the first that accepts, so the order decides when
// two would take the same data. Entries without a detector are passed over. *found is set only on
// success; the detector itself fills format, dims and levels.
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

// Converts levels in runs as long as the blitters take.
bool IBltLevels(void* const destBits[], const uint32_t* destPalette, uint32_t destFormat,
                const void* const sourceBits[], const uint32_t* sourcePalette, uint32_t sourceFormat,
                const Coord2u& dims, uint32_t levels, uint32_t bltFlags, const char caller[]) {
    // With M = MAX_LEVEL_COUNT - 1, an image of M + 2 levels goes as a run of M from level 0 and a
    // run of 2 from level M. Zero levels convert nothing and count as success.
    for (uint32_t first = 0; first < levels; first += MAX_LEVEL_COUNT - 1) {
        const uint32_t count = Min(levels - first, MAX_LEVEL_COUNT - 1);
        uint32_t passes = 0;
        // Both pointer arrays are advanced by first and the dimensions are those of level first,
        // so each run looks like an image of its own to the blitter. When a later run fails, the
        // earlier ones are already written to the destination.
        if (!ImgBlt(destBits + first, destPalette, destFormat, nullptr, sourceBits + first, sourcePalette,
                    sourceFormat, nullptr, ImgCalcLevelDims(dims, first), count, bltFlags, &passes))
            return false;
        // Extra passes do not make the conversion fail. They are only reported, under the name of
        // the public function that asked for it.
        if (passes > 1)
            GrPerfLogMissingBlitter(__FILE__, __LINE__, caller, destFormat, sourceFormat, bltFlags);
    }
    return true;
}

// A limit of 0 means no limit, and a limit never adds levels: 9 levels with limit 0 give 9, with
// limit 4 give 4, with limit 20 give 9.
uint32_t ICutLevels(uint32_t levels, uint32_t levelLimit) {
    return levelLimit ? Min(levels, levelLimit) : levels;
}

// Converts the decoded levels of a paletted image into a format without
// palette; null when the memory cannot be had.
void** IDepalettize(void** paletted, const uint32_t* palette, uint32_t destFormat, const Coord2u& dims,
                    uint32_t levels) {
    // The 0 asks for the full chain although only levels of them are filled, so a depalettised
    // image has the same room for later mips as one decoded directly.
    void** const bits = ImgMemAlloc(destFormat, dims, 0, nullptr);
    if (!bits)
        return nullptr;
    if (!IBltLevels(bits, nullptr, destFormat, paletted, palette, GR_FORMAT_P8, dims, levels, 0,
                    "Depalettize()")) {
        // Only the new memory is released here. The paletted source stays with the caller, which
        // frees it whether or not the conversion worked.
        MemFree(bits);
        return nullptr;
    }
    return bits;
}

// The extension of a file name: after its last ".", else the whole name.
const char16_t* IGetExtension(const char16_t name[]) {
    // Starting at the name itself covers names without a dot: "atex" gives "atex". Each dot found
    // moves the result on, so "a.b.dds" gives "dds", and "a." gives the empty string.
    const char16_t* extension = name;
    for (const char16_t* c = name; *c; ++c) {
        if (*c == u'.')
            extension = c + 1;
    }
    return extension;
}

bool IEqualNoCase(const char16_t a[], const char16_t b[]) {
    // Only A to Z are folded. Other characters must match exactly, and no locale takes part.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c - u'A' + u'a') : c; };
    for (; *a && *b; ++a, ++b) {
        if (lower(*a) != lower(*b))
            return false;
    }
    // The loop ends with the shorter string, so equality also needs both to end here: "dd" against
    // "dds" compares the terminator with "s" and fails.
    return *a == *b;
}

// The result points into the writers' table and is not to be freed. An entry may lack its write
// function, so the caller checks that as well as null.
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

// The work goes through locals (detect, allocate, decode, depalettise), and the out arguments are
// filled only at the very end. Each failure on the way therefore leaves them as IClearOuts set
// them and has only its own memory to release.
bool GrImageDecode(uint64_t bytes, const void* data, void*** bits, uint32_t** palette, uint32_t* format,
                   Coord2u* dims, uint32_t* levels) {
    // The palette comes from the same allocation as the pixels. Without bits that allocation is
    // freed before returning, so a palette pointer would have no owner.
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
    // The range check above has to come first, so that only real formats are classified.
    const bool paletted = (ImgFmtClassify(found) & IMG_FMT_PALETTED) != 0;
    void** decoded = nullptr;
    uint32_t* decodedPalette = nullptr;
    // The format of a paletted file depends on its palette entries when no palette is asked for,
    // so a question for the format alone must decode too. For other files a caller that leaves out
    // bits gets the detector's answer, and the pixel data are not examined.
    if (bits || (format && paletted)) {
        decoded = ImgMemAlloc(found, size, 0, paletted ? &decodedPalette : nullptr);
        if (!decoded)
            return false;
        // The allocation holds the full chain and no more. A 4 x 4 image has 3 levels (4, 2, 1),
        // so a header that claims 10 is cut to 3 before the decoder fills the level pointers.
        provided = Min(provided, ImgCalcLevelCount(size));
        if (!reader->decode(data, bytes, found, size, provided, decoded, decodedPalette)) {
            LogPrint(2, u"GrImageDecode: the %s data do not decode", reader->name);
            MemFree(decoded);
            return false;
        }
    }
    uint32_t outFormat = found;
    if (paletted && !palette) {
        // decoded is null here only when neither bits nor format was asked for. RGB 888 is then
        // just a placeholder that reaches nobody.
        outFormat = decoded && ImgPalHasAlpha(decodedPalette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
        if (bits) {
            void** const converted = IDepalettize(decoded, decodedPalette, outFormat, size, provided);
            // The paletted original is done with whether or not the conversion worked. Its palette
            // has no free of its own, so decodedPalette must not be used from here on.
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
        // The pixels were decoded only to learn the format and are not handed out.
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
        // GrImageDecode is not reached when the file does not open, so its check of the arguments
        // and its clearing are repeated here. A palette asked for without bits is thus caught even
        // for a file that does not open.
        ASSERT(!palette || bits);
        IClearOuts(bits, palette, format, dims, levels);
        LogPrint(2, u"GrImageLoadFile: cannot open %s (error %u)", path, error);
        return false;
    }
    uint32_t bytes = 0;
    // An empty file needs no check of its own: GrImageDecode refuses null data and zero bytes
    // after clearing the out arguments.
    const void* data = FileLock(file, &bytes);
    const bool decoded = GrImageDecode(bytes, data, bits, palette, format, dims, levels);
    // The decoder reads straight from the locked content, so the unlock must follow it. The image
    // lies in memory of its own and outlives the file.
    FileUnlock(file, data);
    FileClose(file);
    return decoded;
}

// Runs like GrImageDecode, but with one cube reader instead of a table, and without depalettising.
// bits has one more level of pointers, because it receives an array of faces, each an array of
// level pointers; IClearOuts cannot take it, so it is cleared separately.
bool GrImageDecodeCube(uint64_t bytes, const void* data, void**** bits, uint32_t* format, Coord2u* dims,
                       uint32_t* levels) {
    if (bits)
        *bits = nullptr;
    IClearOuts(nullptr, nullptr, format, dims, levels);
    const GrImageCubeReader* reader = IGrImageGetCubeReader();
    if (!data || !bytes || !reader->detect)
        return false;
    uint32_t found = GR_FORMATS, provided = 0;
    Coord2u size = {0, 0};
    if (!reader->detect(data, bytes, &found, &size, &provided)) {
        LogPrint(2, u"GrImageDecodeCube: the data are no cube map");
        return false;
    }
    if (!size.x || !size.y || !provided || found >= GR_FORMATS) {
        LogPrint(2, u"GrImageDecodeCube: a cube map of %u x %u with %u levels holds no image", size.x, size.y,
                 provided);
        return false;
    }
    // Keeps the decoder within the full chain that is allocated for each face: faces of 8 x 8 have
    // room for 4 levels, whatever the header says.
    provided = Min(provided, ImgCalcLevelCount(size));
    if (bits) {
        void*** const faces = ImgMemAllocCube(found, size, 0);
        if (!faces)
            return false;
        if (!reader->decode(data, bytes, found, size, provided, faces)) {
            LogPrint(2, u"GrImageDecodeCube: the %s cube map does not decode", reader->name);
            // One free releases all the faces, since they share a single allocation.
            MemFree(faces);
            return false;
        }
        *bits = faces;
    }
    if (format)
        *format = found;
    if (dims)
        *dims = size;
    if (levels)
        *levels = provided;
    return true;
}

// bits must hold every level that is written, which is the full chain unless levelLimit cuts it:
// 128 x 64 has 8 levels, so a caller with level 0 alone must pass a limit of 1.
bool GrImageEncode(TArray<uint8_t>* output, const char16_t name[], void* const bits[],
                   const uint32_t* palette, uint32_t format, const Coord2u& dims, uint32_t levelLimit) {
    ASSERT(output);
    ASSERT(name);
    ASSERT(format < GR_FORMATS);
    ASSERT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    const uint32_t levels = ICutLevels(ImgCalcLevelCount(dims), levelLimit);
    const GrImageWriter* writer = IFindWriter(name);
    // An extension whose table entry has no write function is refused like an unknown one. *output
    // is replaced only after this test, so such a refusal leaves the array as it was.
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
    // Encoding goes to memory before the file is opened for writing, so an unknown extension or a
    // writer's refusal does not touch the path. The path itself serves as the name that selects
    // the writer.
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

// Has the parameters that GrImageEncode passes to a writer, hence the unnamed palette.
// GrImageEncode passes the full chain by default, so anything larger than 1 x 1 needs a levelLimit
// of 1 to get through.
bool IGrImageWriteRaw(void* const bits[], const uint32_t*, uint32_t format, const Coord2u& dims,
                      uint32_t levels, TArray<uint8_t>* output) {
    if ((ImgFmtClassify(format) & IMG_FMT_PALETTED) || levels != 1) {
        LogPrint(2, u"GrImageEncode: raw pixels are one level without palette, not %u levels of format %u",
                 levels, format);
        return false;
    }
    // The cast makes the whole product 64 bits wide: 65536 x 65536 pixels of 32 bits are
    // 17179869184 bytes, which 32 bits cannot hold. Dividing last keeps formats below one byte per
    // pixel right: 4 x 4 at 4 bits is 64 bits, or 8 bytes.
    const uint64_t bytes = (uint64_t)dims.x * dims.y * ImgFmtGetBitsPerPixel(format) / 8;
    if (bytes >= UINT32_MAX) {
        LogPrint(2, u"GrImageEncode: %u x %u raw pixels are too large for one file", dims.x, dims.y);
        return false;
    }
    output->Assign((const uint8_t*)bits[0], (uint32_t)bytes);
    return true;
}

bool GrImageBlt(void* const destBits[], const uint32_t* destPalette, uint32_t destFormat,
                const void* const sourceBits[], const uint32_t* sourcePalette, uint32_t sourceFormat,
                const Coord2u& dims, uint32_t levelLimit, uint32_t bltFlags) {
    ASSERT(destFormat < GR_FORMATS && sourceFormat < GR_FORMATS);
    ASSERT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED));
    ASSERT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED));
    // Both images must have this many levels, as dims describes the two of them alike.
    const uint32_t levels = ICutLevels(ImgCalcLevelCount(dims), levelLimit);
    return IBltLevels(destBits, destPalette, destFormat, sourceBits, sourcePalette, sourceFormat, dims,
                      levels, bltFlags, "GrImageBlt()");
}

bool GrImageBltEx(void* const destBits[], const uint32_t* destPalette, uint32_t destFormat,
                  const Coord2u& destPos, const Coord2u& destDims, const void* const sourceBits[],
                  const uint32_t* sourcePalette, uint32_t sourceFormat, const ImgRect& sourceRect,
                  const Coord2u& sourceDims, uint32_t levelLimit, uint32_t bltFlags) {
    ASSERT(destFormat < GR_FORMATS && sourceFormat < GR_FORMATS);
    // The block size of the destination alone governs these checks, for the source as well. With
    // blocks of 4 x 4 a position of (8, 4) passes and (6, 4) is fatal.
    const Coord2u block = ImgFmtGetBlockSize(destFormat);
    ASSERT(destPos.x % block.x == 0 && destPos.y % block.y == 0);
    ASSERT(destDims.x % block.x == 0 && destDims.y % block.y == 0);
    ASSERT(sourceRect.x0 % block.x == 0 && sourceRect.x1 % block.x == 0);
    ASSERT(sourceRect.y0 % block.y == 0 && sourceRect.y1 % block.y == 0);
    ASSERT(sourceDims.x % block.x == 0 && sourceDims.y % block.y == 0);
    ASSERT(MathIsPow2(destDims.x) && MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x) && MathIsPow2(sourceDims.y));
    // The smaller chain sets the count: 256 x 256 has 9 levels and 64 x 64 has 7, so 7 are
    // converted. They go to ImgBltEx in one call, without the runs of IBltLevels.
    const uint32_t levels =
        ICutLevels(Min(ImgCalcLevelCount(destDims), ImgCalcLevelCount(sourceDims)), levelLimit);
    uint32_t passes = 0;
    const bool done =
        ImgBltEx(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits, sourcePalette,
                 sourceFormat, sourceRect, sourceDims, nullptr, levels, bltFlags, &passes);
    if (done && passes > 1)
        GrPerfLogMissingBlitter(__FILE__, __LINE__, "GrImageBltEx()", destFormat, sourceFormat, bltFlags);
    return done;
}

bool GrImageBuildMips(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                      uint32_t levelsProvided, uint32_t levelsRequested, float sharpness) {
    ASSERT(format < GR_FORMATS);
    // Each new level is made from the one above it, so level 0 at least must exist.
    ASSERT(levelsProvided >= 1);
    const uint32_t full = ImgCalcLevelCount(dims);
    // For 64 x 64 the full chain is 7 levels: a request of 0 or 12 becomes 7, and a request of 3
    // stays 3. The pointers in bits must reach that far.
    const uint32_t requested = !levelsRequested || levelsRequested > full ? full : levelsRequested;
    if (levelsProvided >= requested)
        return true;
    // Mips are filtered in ARGB 8888 only; other formats pay a conversion in and out.
    void** copy = nullptr;
    // An ARGB 8888 image is its own workspace: the new levels are written straight into bits and
    // nothing is copied back.
    void* const* work = bits;
    if (format != GR_FORMAT_ARGB8888) {
        copy = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, requested, nullptr);
        if (!copy)
            return false;
        if (!IBltLevels(copy, nullptr, GR_FORMAT_ARGB8888, bits, palette, format, dims, levelsProvided, 0,
                        "GrImageBuildMips()")) {
            MemFree(copy);
            return false;
        }
        work = copy;
    }
    bool done = true;
    // The order must ascend, since level n reads level n - 1, which may just have been made. With
    // 1 level provided and 3 requested, level 1 comes from level 0 and level 2 from level 1.
    for (uint32_t n = levelsProvided; n < requested && done; ++n) {
        done =
            ImgScale(work[n], ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, dims, n), ImgCalcLevelDims(dims, n),
                     work[n - 1], ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, dims, n - 1),
                     ImgCalcLevelDims(dims, n - 1), sharpness);
    }
    if (copy) {
        // Only the new levels return to the caller's format, so the provided ones keep their exact
        // contents instead of going through two conversions. If the scaling failed, nothing is
        // copied back.
        done = done && IBltLevels(bits + levelsProvided, palette, format, copy + levelsProvided, nullptr,
                                  GR_FORMAT_ARGB8888, ImgCalcLevelDims(dims, levelsProvided),
                                  requested - levelsProvided, 0, "GrImageBuildMips()");
        MemFree(copy);
    }
    return done;
}

// ImgScale works on ARGB 8888, so a side in another format gets a one-level copy while a side
// already in it is used directly. Failures only clear done: the later steps are skipped, and
// control still reaches the frees at the end.
bool GrImageScale(void* destPixels, const uint32_t* destPalette, uint32_t destFormat, const Coord2u& destDims,
                  const void* sourcePixels, const uint32_t* sourcePalette, uint32_t sourceFormat,
                  const Coord2u& sourceDims, float sharpness) {
    ASSERT(destFormat < GR_FORMATS && sourceFormat < GR_FORMATS);
    ASSERT(destDims.x && destDims.y && sourceDims.x && sourceDims.y);
    void** sourceCopy = nullptr;
    void** destCopy = nullptr;
    const void* source = sourcePixels;
    void* dest = destPixels;
    bool done = true;
    if (sourceFormat != GR_FORMAT_ARGB8888) {
        sourceCopy = ImgMemAlloc(GR_FORMAT_ARGB8888, sourceDims, 1, nullptr);
        // IBltLevels takes arrays of level pointers, so the single level is wrapped in an array of
        // one.
        const void* const from[] = {sourcePixels};
        done = sourceCopy && IBltLevels(sourceCopy, nullptr, GR_FORMAT_ARGB8888, from, sourcePalette,
                                        sourceFormat, sourceDims, 1, 0, "GrImageScale()");
        source = sourceCopy ? sourceCopy[0] : nullptr;
    }
    if (done && destFormat != GR_FORMAT_ARGB8888) {
        destCopy = ImgMemAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr);
        done = destCopy != nullptr;
        dest = destCopy ? destCopy[0] : nullptr;
    }
    done = done && ImgScale(dest, ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, destDims, 0), destDims, source,
                            ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, sourceDims, 0), sourceDims, sharpness);
    // The result is still in the temporary copy when the destination has another format. The
    // caller's pixels are written only here, after the scaling has succeeded.
    if (done && destCopy) {
        void* const to[] = {destPixels};
        done = IBltLevels(to, destPalette, destFormat, destCopy, nullptr, GR_FORMAT_ARGB8888, destDims, 1, 0,
                          "GrImageScale()");
    }
    // Either copy may be null, which GrImageFree accepts.
    GrImageFree(sourceCopy);
    GrImageFree(destCopy);
    return done;
}

// Expansion of archive textures --------------------------------------------

namespace {

// The steps of an expansion; each does one call's work.
enum : uint32_t {
    // The phases run in this order and never go back. The decode is not among them, as
    // IExpandStart does it before the first phase.
    EXPAND_TO_ARGB,
    EXPAND_GENERATE,
    EXPAND_CONVERT_BACK,
    EXPAND_ENCODE,
};

} // namespace

// Owns the decoded texture and its ARGB 8888 working copy between calls; IExpandFree releases both
// along with the state.
struct GrImageExpandState {
    uint32_t phase;
    // The texture in its own format, with room for the full chain because GrImageDecode allocates
    // that much. The missing levels are filled in here before encoding.
    void** bits;
    uint32_t format;
    Coord2u dims;
    // Levels that came with the data. They are neither generated nor converted back.
    uint32_t provided;
    uint32_t full;
    // The next level to scale. It runs from provided to full, as nextConvert does afterwards.
    uint32_t nextGenerate;
    uint32_t nextConvert;
    void** argb; // bits itself for an ARGB 8888 texture
};

namespace {

void IExpandFree(GrImageExpandState* state) {
    // The two pointers are the same for an ARGB 8888 texture, and the comparison avoids freeing it
    // twice. argb is null when the expansion ends before the first phase has set it.
    if (state->argb != state->bits)
        GrImageFree(state->argb);
    GrImageFree(state->bits);
    MemFree(state);
}

GrImageExpandState* IExpandStart(uint64_t bytes, const void* data) {
    GrImageExpandState* const state = (GrImageExpandState*)MEM_ALLOC_ZERO(sizeof(GrImageExpandState));
    // No palette is asked for, so a paletted texture arrives as RGB 888 or ARGB 8888. That is why
    // the later steps can pass null palettes. On failure bits is null and only the state needs
    // freeing.
    if (!GrImageDecode(bytes, data, &state->bits, nullptr, &state->format, &state->dims, &state->provided)) {
        MemFree(state);
        return nullptr;
    }
    // Only the full-chain normal maps come with levels of their own; several
    // levels of any other format are no archive texture.
    if (state->provided != 1 && state->format != GR_FORMAT_DXTN) {
        LogPrint(2, u"ImgAtexExpand: a texture of format %u with %u levels", state->format, state->provided);
        IExpandFree(state);
        return nullptr;
    }
    state->full = ImgCalcLevelCount(state->dims);
    // Both counters start behind the provided levels. When the data already hold the full chain,
    // they equal full at once and those two phases have nothing to do.
    state->nextGenerate = state->provided;
    state->nextConvert = state->provided;
    state->phase = EXPAND_TO_ARGB;
    return state;
}

// One step of work. *finished and the result when the expansion is over.
bool IExpandStep(GrImageExpandState* state, TArray<uint8_t>* output, bool* finished) {
    *finished = false;
    const bool argbTexture = state->format == GR_FORMAT_ARGB8888;
    // A phase without work calls the function again for the next one, so no call of the caller is
    // spent on it. A 4 x 4 texture of one level has 3 levels in full: after the decode, one call
    // converts to ARGB, two generate, two convert back and one encodes. In ARGB 8888 the same
    // texture needs two calls to generate and one to encode.
    switch (state->phase) {
    case EXPAND_TO_ARGB:
        state->phase = EXPAND_GENERATE;
        if (argbTexture) {
            state->argb = state->bits;
            return IExpandStep(state, output, finished);
        }
        state->argb = ImgMemAlloc(GR_FORMAT_ARGB8888, state->dims, 0, nullptr);
        // Only the provided levels are converted; the rest of the new chain stays unfilled until
        // the next phase.
        if (!state->argb || !GrImageBlt(state->argb, nullptr, GR_FORMAT_ARGB8888, state->bits, nullptr,
                                        state->format, state->dims, state->provided, 0)) {
            *finished = true;
            return false;
        }
        return true;
    case EXPAND_GENERATE:
        if (state->nextGenerate == state->full) {
            state->phase = EXPAND_CONVERT_BACK;
            return IExpandStep(state, output, finished);
        }
        {
            // n is at least 1, since GrImageDecode refuses images without levels, so n - 1 is a
            // valid level. Both sides are ARGB 8888, which lets GrImageScale work without
            // temporary copies.
            const uint32_t n = state->nextGenerate++;
            if (!GrImageScale(state->argb[n], nullptr, GR_FORMAT_ARGB8888, ImgCalcLevelDims(state->dims, n),
                              state->argb[n - 1], nullptr, GR_FORMAT_ARGB8888,
                              ImgCalcLevelDims(state->dims, n - 1), 1.0f)) {
                *finished = true;
                return false;
            }
        }
        return true;
    case EXPAND_CONVERT_BACK:
        // For an ARGB 8888 texture argb and bits are the same memory, so the generated levels are
        // already in place.
        if (argbTexture || state->nextConvert == state->full) {
            state->phase = EXPAND_ENCODE;
            return IExpandStep(state, output, finished);
        }
        {
            const uint32_t n = state->nextConvert++;
            // The shifted pointers, the dimensions of level n and the limit of 1 together make
            // this a conversion of one level.
            if (!GrImageBlt(state->bits + n, nullptr, state->format, state->argb + n, nullptr,
                            GR_FORMAT_ARGB8888, ImgCalcLevelDims(state->dims, n), 1, 0)) {
                *finished = true;
                return false;
            }
        }
        return true;
    case EXPAND_ENCODE:
        *finished = true;
        // The name has no dot and so counts as the extension itself. The limit of 0 writes the
        // full chain, which is complete by now. Success or refusal, this is the last step.
        return GrImageEncode(output, u"atex", state->bits, nullptr, state->format, state->dims, 0);
    default:
        ASSERT_SWITCH_DEFAULT(state->phase);
    }
}

} // namespace

bool ImgAtexExpand(uint64_t bytes, const void* data, TArray<uint8_t>* output, GrImageExpandState** state) {
    ASSERT(output);
    // A running expansion works from its state alone; bytes and data are read only by the call
    // that starts it.
    if (state && *state) {
        bool finished = false;
        const bool result = IExpandStep(*state, output, &finished);
        if (!finished)
            return result;
        // The state is released on success and failure alike. Clearing *state tells the caller
        // that the expansion is over, and the next call with it starts a new one.
        IExpandFree(*state);
        *state = nullptr;
        return result;
    }
    GrImageExpandState* const started = IExpandStart(bytes, data);
    if (!started) {
        if (state)
            *state = nullptr;
        return false;
    }
    // The decode was this call's share of the work, so output is not written yet.
    if (state) {
        *state = started;
        return true;
    }
    bool finished = false;
    bool result = true;
    // A failing step also sets finished, so the loop ends with that step's result.
    while (!finished)
        result = IExpandStep(started, output, &finished);
    IExpandFree(started);
    return result;
}

bool GrImageAtexExpand(uint64_t bytes, const void* data, TArray<uint8_t>* output,
                       GrImageExpandState** state) {
    // The length is tested before the four bytes are loaded. The test runs on every call, so a
    // caller that works in steps must pass the same valid data each time, even though
    // ImgAtexExpand reads them only at the start.
    if (bytes < 4 || !data || ByteLoadLe32((const uint8_t*)data) != IMG_ATEX_MAGIC)
        return false;
    return ImgAtexExpand(bytes, data, output, state);
}
