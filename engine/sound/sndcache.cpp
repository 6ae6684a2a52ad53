// The sound cache's budget.

#include "engine/sound/sndlayer.h"
#include "engine/sound/sndseam.h"

#include "base/os/mem.h"

namespace {

constexpr uint32_t MIB = 1024 * 1024;

uint32_t s_budget = 0;
uint32_t s_physicalMbForTest = 0;

} // namespace

void SndCacheComputeBudget() {
    uint32_t mb = s_physicalMbForTest;
    if (!mb) {
        MemStatus status = {};
        MemGetStatus(&status);
        mb = status.totalPhysMb;
    }
    s_budget = mb < 272 ? 16 * MIB : mb < 400 ? 32 * MIB : 64 * MIB;
}

uint32_t SndCacheGetBudget() {
    if (!s_budget)
        SndCacheComputeBudget();
    return s_budget;
}

void ISndSetPhysicalMemoryMb(uint32_t mb) {
    s_physicalMbForTest = mb;
    SndCacheComputeBudget();
}
