// Collision streams as arbitrary bytes through the summary reader and the
// plane reader, from a loose file as the map's props and zones open them.
// Whatever the bytes, the plane arrays hold whole entries: one flag and one
// plane count per entry, and as many planes as the counts add up to.

#include "engine/model/fuzz/modelfuzzkit.h"
#include "engine/model/model.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"
#include "tests/support/testsupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    static const std::string s_path = TestTempPath("modelcollfile-fuzz.bin");
    static const std::u16string s_widePath = TestWidePath(s_path);
    TestWriteFile(s_path, std::string((const char*)data, size));
    const HFile file = FileOpen(s_widePath.c_str(), FILE_OPEN_READ, nullptr);
    ASSERT(file);

    TArray<uint32_t> flags;
    FuzzModelReadCollision(file, &flags);
    for (const uint32_t flag : flags)
        ASSERT(flag == 4 || flag == 8 || flag == 12 || flag == 13 || flag == 14);
    FileClose(file);
    return 0;
}
