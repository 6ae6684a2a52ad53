// The codec table of the image file gateway: which file formats it reads,
// in which order it tries them, and which writer each extension selects.
// Each entry adapts one format's functions to the gateway's signatures.

#include "engine/gr/grimageint.h"

#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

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

// DDS: the plain reader takes every kind (a cube map gives its first face);
// the cube reader only cube maps.
bool IDetectDds(const void* data, uint64_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return ImgDdsDetect(data, bytes, format, dims, levels, nullptr);
}

bool IDetectDdsCube(const void* data, uint64_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    uint32_t kind = IMG_DDS_PLAIN;
    return ImgDdsDetect(data, bytes, format, dims, levels, &kind) && kind == IMG_DDS_CUBE;
}

bool IDecodeDdsCube(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                    void** const faces[]) {
    return ImgDdsDecodeCube(data, bytes, format, dims, levels, faces);
}

bool IDecodeDds(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                void* const bits[], uint32_t* palette) {
    return ImgDdsDecode(data, bytes, format, dims, levels, bits, palette);
}

bool IWriteDds(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
               uint32_t levels, TArray<uint8_t>* output) {
    return ImgDdsEncode(bits, palette, format, dims, levels, output);
}

bool IDetectBmp(const void* data, uint64_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return ImgBmpDetect(data, bytes, format, dims, levels);
}

bool IDecodeBmp(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                void* const bits[], uint32_t* palette) {
    return ImgBmpDecode(data, bytes, format, dims, levels, bits, palette);
}

bool IWriteBmp(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
               uint32_t levels, TArray<uint8_t>* output) {
    return ImgBmpEncode(bits, palette, format, dims, levels, false, output);
}

bool IWriteBmpRle(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output) {
    return ImgBmpEncode(bits, palette, format, dims, levels, true, output);
}

// The PCX, DCX and PSD decoders cannot fail once their detector has
// recognised the data (it refuses whatever they could not decode).
bool IDetectPcx(const void* data, uint64_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return ImgPcxDetect((const uint8_t*)data, bytes, format, dims, levels);
}

bool IDecodePcx(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                void* const bits[], uint32_t* palette) {
    ImgPcxDecode((const uint8_t*)data, bytes, format, dims, levels, bits, palette);
    return true;
}

bool IWritePcx(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
               uint32_t levels, TArray<uint8_t>* output) {
    return ImgPcxEncode(bits, palette, format, dims, levels, output);
}

bool IDetectDcx(const void* data, uint64_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return ImgDcxDetect((const uint8_t*)data, bytes, format, dims, levels);
}

bool IDecodeDcx(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                void* const bits[], uint32_t* palette) {
    ImgDcxDecode((const uint8_t*)data, bytes, format, dims, levels, bits, palette);
    return true;
}

bool IWriteDcx(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
               uint32_t levels, TArray<uint8_t>* output) {
    return ImgDcxEncode(bits, palette, format, dims, levels, output);
}

bool IDetectPsd(const void* data, uint64_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return ImgPsdDetect((const uint8_t*)data, bytes, format, dims, levels);
}

bool IDecodePsd(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                void* const bits[], uint32_t* palette) {
    ImgPsdDecode((const uint8_t*)data, bytes, format, dims, levels, bits, palette);
    return true;
}

bool IWritePsd(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
               uint32_t levels, TArray<uint8_t>* output) {
    return ImgPsdEncode(bits, palette, format, dims, levels, output);
}

bool IDetectTga(const void* data, uint64_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return ImgTgaDetect(data, bytes, format, dims, levels);
}

bool IDecodeTga(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                void* const bits[], uint32_t* palette) {
    return ImgTgaDecode(data, bytes, format, dims, levels, bits, palette);
}

bool IWriteTga(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
               uint32_t levels, TArray<uint8_t>* output) {
    return ImgTgaEncode(bits, palette, format, dims, levels, output);
}

// The JPEG writer appends; the gateway hands it an emptied array.
bool IWriteJpeg(void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                uint32_t levels, TArray<uint8_t>* output) {
    return ImgJpegEncode(bits, palette, format, dims, levels, output);
}

// The first reader that recognises the data decodes them: ATEX first, as
// nearly every texture of the game data is one; the formats that start with
// a magic number before TGA, which has none.
const GrImageReader s_readers[] = {
    {u"ATEX", ImgAtexDetect, IDecodeAtex}, {u"DDS", IDetectDds, IDecodeDds}, {u"BMP", IDetectBmp, IDecodeBmp},
    {u"DCX", IDetectDcx, IDecodeDcx},      {u"PCX", IDetectPcx, IDecodePcx}, {u"PSD", IDetectPsd, IDecodePsd},
    {u"TGA", IDetectTga, IDecodeTga},
};

// Cube textures are DDS cube maps.
const GrImageCubeReader s_cubeReader = {u"DDS", IDetectDdsCube, IDecodeDdsCube};

// By extension, compared without regard to the case of A-Z; "rle" is a BMP
// file with run-length compressed rows where that is smaller.
const GrImageWriter s_writers[] = {
    {u"atex", IWriteAtex},      {u"attx", IWriteAttx},  {u"bmp", IWriteBmp}, {u"dcx", IWriteDcx},
    {u"dds", IWriteDds},        {u"jpg", IWriteJpeg},   {u"pcx", IWritePcx}, {u"psd", IWritePsd},
    {u"raw", IGrImageWriteRaw}, {u"rle", IWriteBmpRle}, {u"tga", IWriteTga},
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
