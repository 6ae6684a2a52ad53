// PCX and DCX files from outside: detection never reads past the data, and
// whatever it accepts decodes into memory of the format, size and level
// count it reported without a write outside it. A decoded image written
// again reads back to the same pixels.

#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/fuzz/imgfuzzint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IFuzzReader(data, size, ImgPcxDetect, ImgPcxDecode, ImgPcxEncode);
    IFuzzReader(data, size, ImgDcxDetect, ImgDcxDecode, ImgDcxEncode);
    return 0;
}
