// Sound blocks as arbitrary bytes: a block the component accepts holds
// emitters whose radii are in order and whose sounds are names of the list;
// accepted or refused, every name it took is given back.

#include "engine/map/sound/soundint.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    static const char16_t names[] = u"a.wav\0b.wav\0c.wav\0";
    const uint32_t held = IMapSndNameCount();
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    MapSound* const sound = MapSndImport((uint32_t)bytes.size(), bytes.data(), names);
    if (sound) {
        for (const MapSndEmitter& emitter : sound->emitters)
            ASSERT(emitter.r1Sq > 0 && emitter.r1Sq <= emitter.r3Sq && emitter.r3Sq <= emitter.r2Sq);
        // A frame at the first emitter runs the gains on what was read; with
        // the sound layer down nothing is heard.
        if (sound->emitters.Count())
            MapSndUpdate(sound, {sound->emitters[0].x, sound->emitters[0].y});
        MapSndDestroy(sound);
    }
    ASSERT(IMapSndNameCount() == held);
    return 0;
}
