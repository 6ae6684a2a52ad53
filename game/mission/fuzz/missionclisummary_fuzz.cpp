// Character summary records of any bytes: a record that decodes writes back
// as version 6 and decodes again to the same values; one that does not
// leaves the values and the flag as they were.
#include "game/mission/missionclisummary.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX)
        return 0;
    uint32_t values[MISSION_SUMMARY_VALUES];
    MemSet(values, 0xA5, sizeof(values));
    bool upgraded = true;
    if (!MissionCliDecodeSummary((uint32_t)size, data, values, &upgraded)) {
        for (const uint32_t value : values)
            ASSERT(value == 0xA5A5A5A5);
        ASSERT(upgraded);
        return 0;
    }
    ASSERT(values[MISSION_SUMMARY_PIECES] <= MISSION_SUMMARY_PIECES_MAX);
    TArray<uint8_t> bytes;
    MissionCliEncodeSummary(values, &bytes);
    ASSERT(bytes.Count() == MISSION_SUMMARY_HEADER_BYTES + 5 * values[MISSION_SUMMARY_PIECES]);
    // A version-6 record comes back as it was, but for the bits and the
    // reserved word that no value keeps.
    if (data[0] == MISSION_SUMMARY_VERSION && data[1] == 0) {
        const uint32_t pieceBytes = 5 * values[MISSION_SUMMARY_PIECES];
        ASSERT(MemCmp(bytes.Data(), data, 28) == 0);
        ASSERT(bytes[32] == data[32]);
        ASSERT(MemCmp(bytes.Data() + MISSION_SUMMARY_HEADER_BYTES, data + MISSION_SUMMARY_HEADER_BYTES,
                      pieceBytes) == 0);
    }
    uint32_t again[MISSION_SUMMARY_VALUES];
    bool againUpgraded = true;
    ASSERT(MissionCliDecodeSummary(bytes.Count(), bytes.Data(), again, &againUpgraded));
    ASSERT(!againUpgraded);
    ASSERT(MemCmp(again, values, sizeof(values)) == 0);
    return 0;
}
