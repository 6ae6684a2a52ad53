// The program store file over arbitrary bytes. Each input is read as it
// stands, and again with the head's driver tag, payload size and checksum
// made right, so that the entries' own checks get the work. A file the
// reader takes holds only entries within the limits, and writing the store
// again gives back exactly the bytes read.

#include "engine/gr/dx9/dxbindglint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/crc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t TAG = 0x600DF00D;

void Read(const uint8_t* data, size_t size) {
    GlProgramStore store;
    const uint32_t read = IGlStoreParse(data, size, TAG, &store);
    if (read != GL_STORE_READ) {
        ASSERT(!store.entries.Count());
        return;
    }
    ASSERT(store.entries.Count() <= GL_STORE_MAX_ENTRIES);
    for (const GlStoredProgram* const entry : store.entries)
        ASSERT(entry->binary.Count() && entry->binary.Count() <= GL_STORE_MAX_BINARY);
    TArray<uint8_t> written;
    IGlStoreSerialize(store, TAG, &written);
    ASSERT(written.Count() == size && !memcmp(written.Data(), data, size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFF)
        return 0;
    Read(data, size);
    if (size < GL_STORE_HEAD_BYTES)
        return 0;
    TArray<uint8_t> fixed;
    fixed.Assign(data, (uint32_t)size);
    uint8_t* const head = fixed.Data();
    ByteStoreLe32(head + 8, TAG);
    ByteStoreLe32(head + 16, (uint32_t)size - GL_STORE_HEAD_BYTES);
    ByteStoreLe32(head + 20, CrcCompute(0, head + GL_STORE_HEAD_BYTES, size - GL_STORE_HEAD_BYTES));
    Read(fixed.Data(), size);
    return 0;
}
