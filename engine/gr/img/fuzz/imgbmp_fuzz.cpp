// BMP files from outside: whatever the header claims, detection answers from
// the header alone, and a recognised file decodes without reading past the
// data; what it decodes to, when the writer takes its format, writes (plain
// or run-length encoded) and reads back unchanged.

#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/fuzz/imgfuzzint.h"

namespace {

bool Detect(const uint8_t* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return ImgBmpDetect(data, bytes, format, dims, levels);
}

void Decode(const uint8_t* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
            void* const bits[], uint32_t* palette) {
    ASSERT(ImgBmpDecode(data, bytes, format, dims, levels, bits, palette));
}

bool EncodePlain(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                 uint32_t levels, TArray<uint8_t>* output) {
    return ImgBmpEncode(bits, palette, format, dims, levels, false, output);
}

bool EncodeRle(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
               uint32_t levels, TArray<uint8_t>* output) {
    return ImgBmpEncode(bits, palette, format, dims, levels, true, output);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IFuzzReader(data, size, Detect, Decode, (size & 1) ? EncodeRle : EncodePlain, FUZZ_WRITER_MAY_REFUSE);
    return 0;
}
