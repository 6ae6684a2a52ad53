// The category file through its reader: any bytes, decoded as a file's
// content is, then the limits at every scale. Bad input is logged and
// skipped; what is read stays within its section's name and values.

#include "engine/sound/sndcategory.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/str.h"
#include "base/services/profile.h"

#include <cstddef>
#include <cstdint>

namespace {

// Every section with a name a key can hold made its category, under the
// key of its name, and the name reads back.
void ICheckSections(HProfile profile) {
    const HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* const section = ProfileSectionEnumNext(sections)) {
        if (StrLen(section) > SND_CATEGORY_NAME_CHARS)
            continue;
        char name[SND_CATEGORY_NAME_CHARS + 1] = {};
        for (uint32_t i = 0; section[i]; ++i)
            name[i] = section[i] < 0x80 ? (char)section[i] : '?';
        const CSndCategory* const category = SndCategoryFind(SndKey(name));
        ASSERT(category);
        ASSERT(StrLenA(category->GetName()) <= SND_CATEGORY_NAME_CHARS);
    }
    HandleClose((HHandle)sections);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    TArray<char16_t> text;
    FileDecodeText(data, (uint32_t)size, &text);
    const HProfile profile = ProfileCreate();
    ProfileLoadText(profile, text.Data(), text.Count());
    SndCategoriesLoadProfile(profile);
    ICheckSections(profile);
    static const float kScales[] = {1.0f, 0.5f, 0.0f, 0.25f, 1.0f};
    for (const float scale : kScales) {
        ISndSetCategoryScale(scale);
        SndCategoriesUpdateLimits();
    }
    HandleClose((HHandle)profile);
    SndCategoriesDestroy();
    return 0;
}
