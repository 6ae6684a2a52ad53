// The codec table of the image file gateway: which file formats it reads,
// in which order it tries them, and which writer each extension selects.
// Each entry adapts one format's functions to the gateway's signatures.

#include "engine/gr/grimageint.h"

#include "engine/gr/img/imgatex.h"

#include "base/os/err.h"
#include "base/rtl/memprim.h"

namespace {

bool IDecodeAtex(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                 void* const bits[], uint32_t* palette) {
    return ImgAtexDecode(data, bytes, format, dims, levels, bits, palette);
}

bool IWriteAtex(void* const bits[], const uint32_t*, uint32_t format, const Coord2u& dims, uint32_t levels,
                TArray<uint8_t>* output) {
    return ImgAtexEncode(bits, format, dims, levels, IMG_ATEX_MAGIC, output);
}

bool IWriteAttx(void* const bits[], const uint32_t*, uint32_t format, const Coord2u& dims, uint32_t levels,
                TArray<uint8_t>* output) {
    return ImgAtexEncode(bits, format, dims, levels, IMG_ATTX_MAGIC, output);
}

// The first reader that recognises the data decodes them: ATEX first, as
// nearly every texture of the game data is one; the formats that start with
// a magic number before TGA, which has none.
// Entries without functions belong to readers not yet in this build.
const GrImageReader s_readers[] = {
    {u"ATEX", ImgAtexDetect, IDecodeAtex},
    {u"DDS", nullptr, nullptr}, // ImgDdsDetect, ImgDdsDecode
    {u"BMP", nullptr, nullptr}, // ImgBmpDetect, ImgBmpDecode
    {u"DCX", nullptr, nullptr}, // ImgDcxDetect, ImgDcxDecode
    {u"PCX", nullptr, nullptr}, // ImgPcxDetect, ImgPcxDecode
    {u"PSD", nullptr, nullptr}, // ImgPsdDetect, ImgPsdDecode
    {u"TGA", nullptr, nullptr}, // ImgTgaDetect, ImgTgaDecode
};

// Cube textures are DDS cube maps.
const GrImageCubeReader s_cubeReader = {u"DDS", nullptr,
                                        nullptr}; // ImgDdsDetect (cube maps), ImgDdsDecodeCube

// By extension, compared without regard to the case of A-Z.
const GrImageWriter s_writers[] = {
    {u"atex", IWriteAtex},      {u"attx", IWriteAttx}, {u"bmp", nullptr}, // ImgBmpEncode, uncompressed
    {u"dcx", nullptr},                                                    // ImgDcxEncode
    {u"dds", nullptr},                                                    // ImgDdsEncode
    {u"jpg", nullptr},                                                    // ImgJpegEncode
    {u"pcx", nullptr},                                                    // ImgPcxEncode
    {u"psd", nullptr},                                                    // ImgPsdEncode
    {u"raw", IGrImageWriteRaw}, {u"rle", nullptr}, // ImgBmpEncode, run-length compressed where smaller
    {u"tga", nullptr},                             // ImgTgaEncode
};

} // namespace

const GrImageReader* IGrImageGetReaders(uint32_t* count) {
    ASSERT(count);
    *count = (uint32_t)arrsize(s_readers);
    return s_readers;
}

const GrImageWriter* IGrImageGetWriters(uint32_t* count) {
    ASSERT(count);
    *count = (uint32_t)arrsize(s_writers);
    return s_writers;
}

const GrImageCubeReader* IGrImageGetCubeReader() {
    return &s_cubeReader;
}
