// The map's visibility masks. Until the horizon test joins, every block
// counts as seen.

#include "engine/map/mapvis.h"

#include "base/os/core/err.h"

namespace {

constexpr uint32_t VIS_TYPES = 2;
constexpr uint32_t VIS_LEVELS = 5;
const uint32_t s_levelWords[VIS_LEVELS] = {5200, 1400, 400, 100, 25};

struct IVisMasks {
    uint32_t words[VIS_TYPES][5200 + 1400 + 400 + 100 + 25];

    IVisMasks() {
        for (auto& type : words)
            for (uint32_t& word : type)
                word = 0xFFFFFFFFu;
    }
};

const IVisMasks s_masks;

} // namespace

const uint32_t* MapGetVisTiles(uint32_t visType, uint32_t level, const uint32_t** end) {
    ASSERT(visType < VIS_TYPES);
    ASSERT(level < VIS_LEVELS);
    const uint32_t* first = s_masks.words[visType];
    for (uint32_t i = 0; i < level; ++i)
        first += s_levelWords[i];
    if (end)
        *end = first + s_levelWords[level];
    return first;
}
