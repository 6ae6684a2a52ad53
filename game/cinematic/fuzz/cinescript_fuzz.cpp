// Scripts of any bytes, played: the first two bytes give the script's
// length, the script follows, and the rest drives it as the cinematic client
// and the game camera would (starts, tracks, characters, frames of any
// length, camera reads, the end). No input may fail an assertion, and every
// camera read must be finite.
#include "game/cinematic/cinescript.h"

#include "base/os/core/err.h"
#include "tests/support/testfuzzinput.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void IReadCamera(const CCineScript* script) {
    Coord3f position;
    Coord3f lookAt;
    float fov;
    uint32_t flags;
    CineScriptGetCamera(script, &position, &lookAt, &fov, &flags);
    ASSERT(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
    ASSERT(std::isfinite(lookAt.x) && std::isfinite(lookAt.y) && std::isfinite(lookAt.z));
    ASSERT(fov >= 0.5235988f && fov <= 2.3561945f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    size_t length = data[0] | data[1] << 8;
    if (length > size - 2)
        length = size - 2;
    CCineScript* const script = CineScriptCreate((uint32_t)length, data + 2);
    CTestFuzzInput input(data + 2 + length, size - 2 - length);
    static const char16_t kName[] = {0x108, 0};
    for (uint32_t step = 0; step < 256 && !input.AtEnd(); ++step) {
        switch (input.Byte() % 8) {
        case 0:
            // Frames up to a few seconds, in steps the clock can add.
            CineScriptAdvance(script, (float)input.Byte() / 64.0f);
            break;
        case 1:
            CineScriptPlayTrack(script, input.Byte());
            break;
        case 2:
            IReadCamera(script);
            break;
        case 3:
            CineScriptAddCharacter(script, input.Byte(), input.Byte(), kName);
            break;
        case 4:
            CineScriptFinish(script);
            break;
        case 5:
            CineScriptStart(script);
            break;
        case 6:
            CineScriptRequestEnd(script);
            CineScriptRestoreVolumes(script);
            break;
        default:
            CineScriptOnSoundEvent(0);
            break;
        }
    }
    IReadCamera(script);
    CineScriptDestroy(script);
    return 0;
}
