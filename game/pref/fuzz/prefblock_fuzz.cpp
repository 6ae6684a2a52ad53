// The per-character preference block as the server sends it.
#include "game/pref/pref.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The server's count field is 16 bits wide; the decoder must refuse
    // every count above its limit on its own.
    const uint32_t bytes = size > 0xffff ? 0xffff : (uint32_t)size;
    const bool loaded = PrefLoadCharacterBlock(bytes, data);
    ASSERT(!loaded || bytes <= PREF_CHARACTER_BLOCK_MAX_BYTES);
    if (loaded) {
        // What was applied must build back into a block that loads again.
        uint8_t block[PREF_CHARACTER_BLOCK_MAX_BYTES];
        const uint32_t built = PrefBuildCharacterBlock(block, sizeof(block));
        ASSERT(built && PrefLoadCharacterBlock(built, block));
    }
    return 0;
}
