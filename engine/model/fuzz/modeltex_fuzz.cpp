// Model texture inputs as arbitrary bytes. The first byte chooses: even, the
// rest is two UTF-16 names (the model file's and a texture name it gives,
// split at the first zero unit) resolved against each other; odd, the rest
// is an image file decoded and tinted for the mip display. A resolved name
// fits its buffer, and an archive model resolves file-id names only; the
// tint keeps no level the file did not fill and reads nothing past them.

#include "engine/model/modeltexint.h"

#include "base/os/core/err.h"
#include "base/os/path.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t NAME_UNITS_MAX = 2 * OS_MAX_PATH;

void FuzzNames(const uint8_t* data, size_t size) {
    std::vector<char16_t> units;
    for (size_t at = 0; at + 2 <= size && units.size() < 2 * NAME_UNITS_MAX; at += 2)
        units.push_back((char16_t)ByteLoadLe16(data + at));
    std::vector<char16_t> model, texture;
    size_t at = 0;
    for (; at < units.size() && units[at]; ++at)
        model.push_back(units[at]);
    for (++at; at < units.size() && units[at]; ++at)
        texture.push_back(units[at]);
    model.push_back(0);
    texture.push_back(0);
    char16_t resolved[OS_MAX_PATH];
    const bool accepted = IModelTexResolveName(model.data(), texture.data(), resolved, OS_MAX_PATH);
    if (!accepted) {
        ASSERT(!resolved[0]);
        return;
    }
    ASSERT(StrLen(resolved) < OS_MAX_PATH);
    if (ExtractArchiveFileId(model.data(), nullptr))
        ASSERT(ExtractArchiveFileId(resolved, nullptr));
}

void FuzzImage(const uint8_t* data, size_t size) {
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    void** bits = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
    if (!GrImageDecode(bytes.size(), bytes.data(), &bits, nullptr, &format, &dims, &levels))
        return;
    const uint32_t kept = IModelTexPrepareMips(bits, format, dims, levels, u"fuzz.dds");
    ASSERT(kept <= levels);
    GrImageFree(bits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    if (data[0] & 1)
        FuzzImage(data + 1, size - 1);
    else
        FuzzNames(data + 1, size - 1);
    return 0;
}
