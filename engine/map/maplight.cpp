// Map lights. A block is checked whole before the first light is made, so a
// refused block leaves no light behind in the graphics layer.

#include "engine/map/maplight.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <new>

namespace {

// The intensity code is one unsigned byte: 0 gives -30, 128 gives exactly 0 and 255 gives
// 29.765625.
constexpr float INTENSITY_STEP = 0.234375f;
constexpr float INTENSITY_BASE = -30.0f;

// The reads must keep the file's field order, since each moves the reader on. They take 5 x 4 + 3
// + 1 = 24 bytes, which has to match MAP_LIGHT_RECORD_BYTES.
MapLightDesc ReadDesc(CByteReader* reader) {
    MapLightDesc desc;
    desc.position.x = reader->ReadLeF32();
    desc.position.y = reader->ReadLeF32();
    // The cast to signed comes first: bytes FFFFFF9C must become -100, not about 4.29 billion.
    desc.position.z = (float)(int32_t)reader->ReadLe32();
    desc.nearRange = (float)reader->ReadLe32();
    desc.farRange = (float)reader->ReadLe32();
    for (uint8_t& channel : desc.color)
        channel = reader->ReadU8();
    desc.intensity = (float)reader->ReadU8() * INTENSITY_STEP + INTENSITY_BASE;
    return desc;
}

HGrLight CreateLight(const MapLightDesc& desc) {
    // The file keeps blue, green, red; the graphics layer takes red first.
    const uint8_t rgb[3] = {desc.color[2], desc.color[1], desc.color[0]};
    const HGrLight light = GrLightCreateGlobal(GR_LIGHT_OMNI, rgb, desc.intensity);
    GrLightSetColor(light, rgb, desc.intensity);
    const float position[3] = {desc.position.x, desc.position.y, desc.position.z};
    GrLightSetPosition(light, position, false);
    GrLightSetRange(light, desc.nearRange, desc.farRange);
    return light;
}

} // namespace

MapLight* MapLightCreate() {
    return new (MEM_ALLOC_ZERO(sizeof(MapLight))) MapLight();
}

bool MapLightRead(MapLight* lights, uint32_t bytes, const void* data) {
    ASSERT(lights);
    CByteReader reader(data, bytes);
    if (reader.ReadLe32() != MAP_LIGHT_MAGIC || reader.ReadU8() != MAP_LIGHT_VERSION)
        return false;
    const uint32_t count = reader.ReadLe16();
    // Once this holds, the loop needs no checks of its own. A count of 3 needs 72 bytes; bytes
    // left over are ignored.
    if (reader.Failed() || reader.Remaining() < (uint64_t)count * MAP_LIGHT_RECORD_BYTES)
        return false;
    lights->descs.Reserve(count);
    lights->lights.Reserve(count);
    // Both arrays grow together, so one index names a description and its light.
    for (uint32_t i = 0; i < count; ++i) {
        const MapLightDesc desc = ReadDesc(&reader);
        lights->descs.Add(desc);
        lights->lights.Add(CreateLight(desc));
    }
    return true;
}

// The arrays hold plain handles, so the lights are closed first. The explicit destructor call
// matches the placement new in MapLightCreate.
void MapLightDestroy(MapLight* lights) {
    if (!lights)
        return;
    for (HGrLight light : lights->lights)
        HandleClose((HHandle)light);
    lights->~MapLight();
    MemFree(lights);
}
