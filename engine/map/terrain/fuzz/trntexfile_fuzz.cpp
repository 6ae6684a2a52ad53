// Tile texture files as arbitrary bytes through the loader, as the archive
// hands them, in the stored and the bloated form: a first byte of 1 puts the
// input after the next four bytes in a trailer of the bloated form, those
// four the trailer's offset. Whatever the bytes, the record holds a tile (the white
// one at worst); a file that does not load is left as it was, and one that
// was bloated loads again without a second bloat, to the same record.

#include "engine/map/terrain/trntexfile.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr FileId FUZZ_TILE_ID = 0x4354;

void IStore(const std::vector<uint8_t>& bytes) {
    const HFile file = FileOpenId(FUZZ_TILE_ID, FILE_OPEN_WRITE, nullptr);
    ASSERT(file);
    static const uint8_t none = 0;
    FileWrite(file, bytes.empty() ? &none : bytes.data(), (uint32_t)bytes.size());
    FileClose(file);
}

std::string IRead() {
    std::string content;
    TestReadArchiveStream(nullptr, FUZZ_TILE_ID, 0, &content);
    return content;
}

CTrnTileTexture* ILoad(const char16_t name[]) {
    const HFile file = FileOpen(name, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT(file);
    CTrnTileTexture* const record = TrnTileTextureCreate(name, file, true);
    FileClose(file);
    ASSERT(record->lowRes && record->highRes);
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1 << 20))
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] == 1 && size >= 5) {
        const uint32_t offset = ByteLoadLe32(data + 1);
        bytes.assign(data + 5, data + size);
        uint8_t trailer[TRN_TEX_FILE_TRAILER_BYTES];
        ByteStoreLe32(trailer, offset);
        ByteStoreLe32(trailer + 4, 0);
        ByteStoreLe32(trailer + 8, TRN_TEX_FILE_MAGIC);
        bytes.insert(bytes.end(), trailer, trailer + sizeof(trailer));
    }
    TestOpenScratchDefaultArchive("trntexfile-fuzz.dat");
    IStore(bytes);
    const std::string before = IRead();

    char16_t name[FILE_ID_PATH_CHARS];
    FileMakeIdPath(name, FILE_ID_PATH_CHARS, FUZZ_TILE_ID);
    CTrnTileTexture* const record = ILoad(name);
    const std::string after = IRead();
    if (record->color == 0xFFFF && after == before) {
        TrnTileTextureDestroy(record);
        return 0;
    }
    if (after != before) {
        // Rewritten only with a bloated form that loads as it is.
        CTrnTileTexture* const again = ILoad(name);
        ASSERT(IRead() == after);
        ASSERT(again->color == record->color);
        ASSERT(!memcmp(again->lowRes[0], record->lowRes[0], LTILE_TEXEL_CX * LTILE_TEXEL_CY));
        ASSERT(!memcmp(again->highRes[0], record->highRes[0], HTILE_TEXEL_CX * HTILE_TEXEL_CY));
        TrnTileTextureDestroy(again);
    }
    TrnTileTextureDestroy(record);
    return 0;
}
