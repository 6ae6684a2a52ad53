// Stored model files as arbitrary bytes through the whole expansion into an
// archive, in the two calls a type-5 model takes with a state. Whatever the
// bytes, the call ends its state, and a model that expanded leaves a bloated
// stream of its own type and a type-2 collision stream whose chunks each
// expanded whole; chunks that failed are absent, never cut.

#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testsupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr FileId FUZZ_MODEL_ID = 0x4242;

// The type of a stream's container, or RIFF_TYPE_INVALID.
uint32_t IStreamType(uint8_t stream) {
    const HFile file = FileOpenStream(nullptr, FUZZ_MODEL_ID, stream, FILE_OPEN_READ, nullptr);
    if (!file)
        return RIFF_TYPE_INVALID;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    const uint32_t type = bytes ? RiffGetType(bytes, data) : (uint32_t)RIFF_TYPE_INVALID;
    FileUnlock(file, data);
    FileClose(file);
    return type;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    TestOpenScratchDefaultArchive("mdlrebloat-fuzz.dat");
    FileDeleteId(nullptr, FUZZ_MODEL_ID);
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    const uint8_t none = 0;
    const void* stored = bytes.empty() ? (const void*)&none : bytes.data();
    const uint32_t type = RiffGetType(bytes.size(), stored);
    ModelRebloatState* state = nullptr;
    ModelRebloat(nullptr, FUZZ_MODEL_ID, stored, (uint32_t)bytes.size(), &state);
    if (state) {
        ASSERT(type == MDL_RIFF_TYPE_MODEL_UI);
        ModelRebloat(nullptr, FUZZ_MODEL_ID, stored, (uint32_t)bytes.size(), &state);
    }
    ASSERT(!state);
    if (type == MDL_RIFF_TYPE_MODEL || type == MDL_RIFF_TYPE_MODEL_UI) {
        ASSERT(IStreamType(MDL_STREAM_BLOATED) == type);
        ASSERT(IStreamType(MDL_STREAM_COLLISION) == MDL_RIFF_TYPE_MODEL);
    } else {
        ASSERT(IStreamType(MDL_STREAM_BLOATED) == RIFF_TYPE_INVALID);
    }
    return 0;
}
