// PSD files from outside: detection never reads past the data, and whatever
// it accepts decodes into memory of the format and size it reported without
// a write outside it, however its coded rows run. A decoded image written
// again reads back to the same pixels.

#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/fuzz/imgfuzzint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IFuzzReader(data, size, ImgPsdDetect, ImgPsdDecode, ImgPsdEncode);
    return 0;
}
