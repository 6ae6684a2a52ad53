// Recommended graphics settings. The device reports no speed rating we
// could trust across drivers, so the recommendation follows the video
// memory it reports: the more memory, the higher the quality preset.
#include "game/pref/prefint.h"

#include "base/os/core/err.h"
#include "engine/gr/grdevice.h"

namespace {

struct Preset {
    uint64_t minVideoMemory; // bytes
    int32_t terrain;
    int32_t shadow;
    uint32_t filtering;
    int32_t texture;
    uint32_t postProcess;
};

constexpr uint64_t MIB = 1024 * 1024;

// Highest first; the last row takes every device.
constexpr Preset PRESETS[] = {
    {1024 * MIB, 3, 4, 1, 0, 1},
    {512 * MIB, 3, 3, 0, 0, 1},
    {256 * MIB, 2, 2, 0, 0, 0},
    {0, 1, 1, 0, 1, 0},
};

} // namespace

void IPrefHardwareFromMemory(uint64_t videoMemory, PrefHardwareDefaults* defaults) {
    ASSERT(defaults);
    for (const Preset& preset : PRESETS) {
        if (videoMemory < preset.minVideoMemory)
            continue;
        defaults->terrain = preset.terrain;
        defaults->shadow = preset.shadow;
        // The reflection level runs one below the shadow level.
        defaults->reflections = preset.shadow - 1;
        defaults->filtering = preset.filtering;
        defaults->texture = preset.texture;
        defaults->postProcess = preset.postProcess;
        return;
    }
}

void PrefGetHardwareDefaults(PrefHardwareDefaults* defaults) {
    ASSERT(defaults);
    uint64_t videoMemory = 0;
    if (defaults->useDevice && GrDeviceExists()) {
        const int32_t reported = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
        videoMemory = reported > 0 ? (uint64_t)reported : 0;
    }
    IPrefHardwareFromMemory(videoMemory, defaults);
}
