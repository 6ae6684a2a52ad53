// Token streams as material files carry them, translated to GLSL: any stream
// is read within its count, and one that passes the checks gives a whole
// part (the function the binding calls, closed).

#include "engine/gr/dx9/dxglslint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    // The first word picks the cube samplers; the rest, exactly sized, is the
    // stream, so that any read past the count is seen.
    const uint32_t cubeMask = ByteLoadLe32(data) & 0xff;
    std::vector<uint32_t> tokens((size - 4) / 4);
    for (size_t i = 0; i < tokens.size(); ++i)
        tokens[i] = ByteLoadLe32(data + 4 + 4 * i);
    TArray<char> source;
    DxGlslInfo info;
    if (!IDxGlslTranslate(tokens.data(), (uint32_t)tokens.size(), cubeMask, &source, &info)) {
        ASSERT(source.Count() == 0);
        return 0;
    }
    ASSERT(source.Count() > 1 && source.Last() == 0);
    ASSERT(strstr(source.Data(), "DxPixelMain() {") || strstr(source.Data(), "DxVertexMain() {"));
    ASSERT(info.version == tokens[0]);
    return 0;
}
