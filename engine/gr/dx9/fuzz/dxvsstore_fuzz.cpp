// The vertex shader store file over arbitrary bytes. Each input is read as
// it stands, and again with the head's identity words, payload size and
// checksum made right, so that the entries' own checks get the work. A file
// the reader takes holds only entries within the limits, and writing the
// store again gives back exactly the bytes read.

#include "engine/gr/dx9/dxvsstoreint.h"

#include "engine/gr/dx9/dxconstint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/crc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t FINGERPRINT = 0x600DF00D;
constexpr uint32_t TAG = 7;

void CheckStore(const uint8_t* data, size_t size, const DxVsStore& store) {
    for (const DxVsStoreEntry* entry = store.entries.Head(); entry; entry = store.entries.Next(entry)) {
        ASSERT(entry->texGenCount < DX_VSGEN_MAX_TEXGEN);
        ASSERT(entry->tokens.Count() >= 2 && entry->tokens.Count() <= DX_VS_STORE_MAX_TOKENS);
        ASSERT(entry->constMap.Count() <= DX_BUILTIN_CONSTANTS);
        for (const DxConstMapEntry& pair : entry->constMap)
            ASSERT(pair.index < DX_BUILTIN_CONSTANTS &&
                   (pair.reg & 0xFFFF) + (pair.reg >> 16) <= DX_VSGEN_MAX_CONST + 3 * entry->maxBones);
    }
    TArray<uint8_t> written;
    IDxVsStoreSerialize(store, FINGERPRINT, TAG, &written);
    ASSERT(written.Count() == size && !memcmp(written.Data(), data, size));
}

void Read(const uint8_t* data, size_t size) {
    DxVsStore store;
    const uint32_t read = IDxVsStoreParse(data, size, FINGERPRINT, TAG, &store);
    if (read != DX_VS_STORE_READ) {
        ASSERT(!store.count && !store.entries.Head());
        return;
    }
    CheckStore(data, size, store);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFF)
        return 0;
    Read(data, size);
    if (size < DX_VS_STORE_HEAD_BYTES)
        return 0;
    TArray<uint8_t> fixed;
    fixed.Assign(data, (uint32_t)size);
    uint8_t* const head = fixed.Data();
    ByteStoreLe32(head + 8, FINGERPRINT);
    ByteStoreLe32(head + 12, TAG);
    ByteStoreLe32(head + 20, (uint32_t)size - DX_VS_STORE_HEAD_BYTES);
    ByteStoreLe32(head + 24, CrcCompute(0, head + DX_VS_STORE_HEAD_BYTES, size - DX_VS_STORE_HEAD_BYTES));
    Read(fixed.Data(), size);
    return 0;
}
