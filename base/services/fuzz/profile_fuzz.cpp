// Profile text through the parser, the getters and the writer. The input's
// units are the text as a file read from disk hands it out (the mark is
// put first unless the input starts with it, and once the input runs as it
// stands), and its bytes decoded as a file's content. Whatever the writer
// accepts reads back to the same text.

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/rtl/core/str.h"
#include "base/services/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Every value of every key through every getter.
void IFuzzReadAll(HProfile profile) {
    const HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* const section = ProfileSectionEnumNext(sections)) {
        const HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
        while (const char16_t* const key = ProfileKeyEnumNext(keys)) {
            for (uint32_t index = 0; index < 4; ++index) {
                const char16_t* const value = ProfileGetString(profile, section, key, nullptr, index);
                ASSERT(!value || value[0]);
                (void)ProfileGetInt(profile, section, key, 0, index);
                (void)ProfileGetUnsigned(profile, section, key, 0, index);
                (void)ProfileGetFloat(profile, section, key, 0, index);
            }
        }
        HandleClose((HHandle)keys);
    }
    HandleClose((HHandle)sections);
}

void IFuzzProfile(const char16_t* text, uint32_t chars) {
    const HProfile profile = ProfileCreate();
    ProfileLoadText(profile, text, chars);
    IFuzzReadAll(profile);

    TArray<char16_t> saved;
    if (ProfileSaveText(profile, &saved)) {
        const HProfile again = ProfileCreate();
        ProfileLoadText(again, saved.Data(), saved.Count());
        TArray<char16_t> resaved;
        ASSERT(ProfileSaveText(again, &resaved));
        ASSERT(resaved.Count() == saved.Count());
        ASSERT(!memcmp(resaved.Data(), saved.Data(), saved.Bytes()));
        HandleClose((HHandle)again);
    }
    HandleClose((HHandle)profile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    // Sized exactly: the parser must not read past the units it is given.
    const uint32_t units = (uint32_t)(size / 2);
    TArray<char16_t> text;
    text.SetCountExact(units + 1);
    text[0] = 0xFEFF;
    CByteReader(data, size).ReadUtf16(text.Data() + 1, units);
    const bool marked = units && text[1] == 0xFEFF;
    IFuzzProfile(text.Data() + (marked ? 1 : 0), marked ? units : units + 1);
    if (!marked)
        IFuzzProfile(text.Data() + 1, units);

    // The bytes as a file's content, decoded as ProfileLoad decodes it.
    TArray<char16_t> decoded;
    FileDecodeText(data, (uint32_t)size, &decoded);
    IFuzzProfile(decoded.Data(), decoded.Count());
    return 0;
}
