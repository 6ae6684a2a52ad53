// Reconnect records of any bytes: a record is taken only whole and checked,
// and one that is not leaves the game and character zero.
#include "game/mission/missioncliint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first four bytes choose the present minute, so that the fuzzer can
    // reach records both fresh and stale.
    if (size < 4)
        return 0;
    const uint32_t now = data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24;
    data += 4;
    size -= 4;
    MissionCliGame game;
    uint8_t guid[MISSION_GUID_BYTES];
    const bool valid = IMissionCliParseReconnectRecord(data, (uint32_t)size, now, &game, guid);
    if (valid) {
        ASSERT(size == MISSION_RECONNECT_RECORD_BYTES);
        ASSERT(MemCmp(guid, data + 49, MISSION_GUID_BYTES) == 0);
    } else {
        const uint8_t zero[sizeof(game)] = {};
        ASSERT(MemCmp(&game, zero, sizeof(game)) == 0);
    }
    return 0;
}
