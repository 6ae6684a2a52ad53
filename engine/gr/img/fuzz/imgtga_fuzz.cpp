// TGA files from outside: whatever the header claims, detection answers from
// the header alone, and a recognised file decodes without reading past the
// data; what it decodes to writes and reads back unchanged.

#include "engine/gr/img/imgtga.h"
#include "engine/gr/img/fuzz/imgfuzzint.h"

namespace {

bool Detect(const uint8_t* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return ImgTgaDetect(data, bytes, format, dims, levels);
}

void Decode(const uint8_t* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
            void* const bits[], uint32_t* palette) {
    ASSERT(ImgTgaDecode(data, bytes, format, dims, levels, bits, palette));
}

// A few bytes of run-length packets claim megabytes of pixels: the decoder's
// paths are all reached by small images, and a large one costs a run the
// time of hundreds.
constexpr uint64_t TGA_FUZZ_ALLOC_LIMIT = 256u << 10;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IFuzzReader(data, size, Detect, Decode, ImgTgaEncode, FUZZ_WRITER_TAKES_ALL, TGA_FUZZ_ALLOC_LIMIT);
    return 0;
}
