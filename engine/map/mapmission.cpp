// Mission starts. The lists are read as far as they go: a map whose last
// list is cut short keeps what came before it.

#include "engine/map/mapmission.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

namespace {

constexpr uint32_t STORED_START_BYTES = 13;
constexpr uint32_t FLOAT_START_BYTES = 8;
constexpr float PI = 3.14159265358979f;

Coord3f ReadVector(CByteReader* reader) {
    Coord3f v;
    v.x = reader->ReadLeF32();
    v.y = reader->ReadLeF32();
    v.z = reader->ReadLeF32();
    return v;
}

// Appends a whole list of stored starts, or nothing when it does not fit.
bool ReadStoredList(CByteReader* reader, TArray<MapMissionStart>* starts) {
    // The count is read only when both its bytes are there, so a block that ends here just ends
    // the lists.
    if (reader->Remaining() < 2)
        return false;
    const uint32_t count = reader->ReadLe16();
    // A count of 3 needs 39 bytes. An empty list passes and lets the next one be read.
    if (reader->Remaining() < (uint64_t)count * STORED_START_BYTES)
        return false;
    starts->Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        MapMissionStart start;
        start.x = (float)(int32_t)reader->ReadLe32();
        start.y = (float)(int32_t)reader->ReadLe32();
        // The byte is signed: 127 gives PI, 0x81 is -127 and gives -PI, and 64 gives about 1.583.
        start.rotation = (float)(int8_t)reader->ReadU8() * PI / 127.0f;
        start.extra = reader->ReadLe32();
        starts->Add(start);
    }
    return true;
}

void ReadFloatList(CByteReader* reader, TArray<MapMissionStart>* starts) {
    if (reader->Remaining() < 2)
        return;
    const uint32_t count = reader->ReadLe16();
    if (!count || reader->Remaining() < (uint64_t)count * FLOAT_START_BYTES)
        return;
    starts->Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The short record has no rotation or extra, so zeroing the start first gives both a
        // defined value.
        MapMissionStart start = {};
        start.x = reader->ReadLeF32();
        start.y = reader->ReadLeF32();
        starts->Add(start);
    }
}

} // namespace

// Clearing before adding leaves exactly one zeroed start per type, even when the mission was
// filled before.
void MapMissionInit(MapMission* mission) {
    ASSERT(mission);
    for (TArray<MapMissionStart>& starts : mission->starts) {
        starts.Clear();
        starts.Add(MapMissionStart{});
    }
    mission->eye = {0, 0, -7000.0f};
    mission->target = {0, 1.0f, 0};
}

bool MapMissionRead(MapMission* mission, uint32_t bytes, const void* data) {
    ASSERT(mission);
    CByteReader reader(data, bytes);
    if (reader.ReadLe32() != MAP_MISSION_MAGIC || reader.ReadLe32() != MAP_MISSION_VERSION)
        return false;
    // Both vectors go into locals first, so a block cut short inside them leaves the mission's
    // camera as it was.
    const Coord3f eye = ReadVector(&reader);
    const Coord3f target = ReadVector(&reader);
    if (reader.Failed())
        return false;
    mission->eye = eye;
    mission->target = target;
    // Each list begins where the one before it ended. After a refused list the reader stands just
    // past its count, so the next list cannot be found and the chain stops. The result stays true
    // either way.
    if (ReadStoredList(&reader, &mission->starts[0]) && ReadStoredList(&reader, &mission->starts[1]))
        ReadFloatList(&reader, &mission->starts[2]);
    return true;
}

// The pointer leads into the mission's own array, so it must not be kept across a change to that
// list.
const MapMissionStart* MapMissionGetStart(const MapMission& mission, uint32_t type, uint32_t index) {
    ASSERT(type < MAP_MISSION_START_TYPES);
    const TArray<MapMissionStart>& starts = mission.starts[type];
    return index < starts.Count() ? &starts[index] : nullptr;
}

// An index below this count gets a start from MapMissionGetStart, not null.
uint32_t MapMissionGetStartCount(const MapMission& mission, uint32_t type) {
    ASSERT(type < MAP_MISSION_START_TYPES);
    return mission.starts[type].Count();
}

void MapMissionGetParamPoints(const MapMission& mission, Coord3f* eye, Coord3f* target) {
    ASSERT(eye);
    ASSERT(target);
    *eye = mission.eye;
    *target = mission.target;
}
