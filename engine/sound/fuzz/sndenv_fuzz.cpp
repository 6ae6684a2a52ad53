// The room presets file through its reader: any bytes, decoded as a file's
// content is. Bad input is logged and takes defaults; every preset read
// holds finite numbers only.

#include "engine/sound/sndenv.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"
#include "base/services/profile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    TArray<char16_t> text;
    FileDecodeText(data, (uint32_t)size, &text);
    const HProfile profile = ProfileCreate();
    ProfileLoadText(profile, text.Data(), text.Count());
    SndEnvLoadProfile(profile);
    HandleClose((HHandle)profile);

    // Whatever the text, every value read is a finite number: the blend
    // clamps what is finite, and nothing else reaches it.
    for (uint32_t i = 0; i < SndEnvGetPresetCount(); ++i) {
        for (uint32_t field = 0; field < SND_EAX_FIELDS; ++field)
            ASSERT(std::isfinite(SndEnvGetPreset(i).values[field]));
    }
    SndEnvShutdown();
    return 0;
}
