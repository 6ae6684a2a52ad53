// Converting a map's chunks into the next stage.
//
// The destination container is saved only when every kind was converted, so
// a failed bloat appends nothing and the caller never stores half a map.
// What the bloat imports for later kinds lives in its own state, made and
// destroyed within the call: a bloat shares nothing with a load or another
// bloat running on another thread.

#include "engine/map/mapdataint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/services/riff.h"
#include "engine/map/collision/collision.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/trn.h"
#include "engine/map/zones/zones.h"

namespace {

// Bloats one map in a single pass over its type's load list: MapDataBloat checks the container,
// opens source and destination and hands each entry to BloatKind. BloatKind reads a kind's names
// and data at the source stage and writes both at the target stage. The first kind that fails ends
// the pass, and the imported components and both containers are released on success and failure
// alike.
constexpr uint32_t BLOAT_GROWTH = 0x20000;

// What stays the same for all kinds of one bloat. The pointers are borrowed: MapDataBloat fills
// every field before the first BloatKind and does the cleaning up afterwards.
struct BloatCall {
    const char16_t* filename;
    uint32_t type;
    uint32_t stage;
    uint32_t sourceStage;
    HRiff source;
    HRiff destination;
    MapBloatState* state;
    MapProgress* progress;
};

// Converts one kind; false, already logged, stops the whole bloat. names is a scratch buffer
// shared by the kinds, cleared here, so its contents last only until the next call.
bool BloatKind(const BloatCall& call, const MapLoadEntry& entry, TArray<char16_t>* names) {
    const MapKindInfo& info = IMapKindGet(entry.kind);
    names->Clear();
    if (!(entry.flags & MAP_LOAD_NO_DEPENDENCIES)) {
        const uint32_t dependencyId = MapChunkId(entry.kind, call.sourceStage, MAP_CHUNK_TYPE_DEPENDENCIES);
        uint32_t dependencyBytes = 0;
        if (const void* dependencies = RiffLockChunk(call.source, dependencyId, &dependencyBytes)) {
            const bool read = MapPath(dependencyBytes, dependencies, names);
            RiffUnlockChunk(call.source, dependencyId);
            if (!read) {
                MapDataReportChunk(2, call.filename, u"corrupt", entry.kind, call.sourceStage,
                                   MAP_CHUNK_TYPE_DEPENDENCIES);
                return false;
            }
        }
    }
    // Taken before the extra zero is added, since the count is never zero after it. That zero
    // closes the list: "a\0b\0" becomes "a\0b\0\0", the double-zero ending the handlers and
    // MapPathWrite expect.
    const bool hasNames = names->Count() != 0;
    names->Add(0);

    const uint32_t sourceId = MapChunkId(entry.kind, call.sourceStage, MAP_CHUNK_TYPE_DATA);
    uint32_t bytes = 0;
    const void* data = RiffLockChunk(call.source, sourceId, &bytes);
    // Names alone are enough to go on: the handler then gets null data and 0 bytes. With neither,
    // nothing is written for the kind, and it passes only if the load can create it empty.
    if (!data && !hasNames) {
        // The load makes the component empty when it can.
        if (info.create)
            return true;
        MapDataReportChunk(2, call.filename, u"missing", entry.kind, call.sourceStage, MAP_CHUNK_TYPE_DATA);
        return false;
    }

    const uint32_t destinationId = MapChunkId(entry.kind, call.stage, MAP_CHUNK_TYPE_DATA);
    TArray<uint8_t>* const out = RiffBeginChunk(call.destination, destinationId);
    ASSERTMSG(out, "dstBuffer");
    out->Reserve(BLOAT_GROWTH);
    bool converted = true;
    // A kind without a handler leaves out empty and so falls through to the plain copy below, as
    // does a handler that succeeds without writing.
    if (info.bloat) {
        converted = info.bloat(call.stage, call.type, bytes, data, hasNames ? names->Data() : nullptr,
                               call.state, call.progress, out);
    }
    if (converted && !out->Count() && data)
        out->AddRange((const uint8_t*)data, bytes);
    if (data)
        RiffUnlockChunk(call.source, sourceId);
    // The chunk is ended after a failed conversion too, which keeps begin and end paired; what it
    // holds is lost because the container is then not saved.
    RiffEndChunk(call.destination, destinationId);
    if (!converted) {
        MapDataReportChunk(2, call.filename, u"corrupt", entry.kind, call.sourceStage, MAP_CHUNK_TYPE_DATA);
        return false;
    }
    // The names go over unchanged, under the target stage's id, and only once the data chunk is
    // closed.
    if (hasNames) {
        const uint32_t namesId = MapChunkId(entry.kind, call.stage, MAP_CHUNK_TYPE_DEPENDENCIES);
        MapPathWrite(names->Data(), RiffBeginChunk(call.destination, namesId));
        RiffEndChunk(call.destination, namesId);
    }
    return true;
}

} // namespace

bool MapDataBloat(const char16_t filename[], uint32_t bytes, const void* data, uint32_t type, uint32_t stage,
                  MapProgress* progress, TArray<uint8_t>* out) {
    ASSERT(filename);
    ASSERT(data || !bytes);
    ASSERTMSG(type < MAP_TYPES, "mapType < MAP_TYPES");
    ASSERTMSG(stage < MAP_STAGES, "mapStage < MAP_STAGES");
    ASSERTMSG(type != MAP_TYPE_EDIT || stage == MAP_STAGE_RAW,
              "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
    ASSERTMSG(out, "buffer");
    // With no bytes data may be null, so the type is not read from it; the invalid type then takes
    // the same logged exit as a wrong one.
    const uint32_t riffType = bytes ? RiffGetType(bytes, data) : RIFF_TYPE_INVALID;
    if (riffType != 1 && riffType != 3) {
        LogPrint(2, u"Map '%s' is not a valid riff type", filename);
        return false;
    }
    MapProgress localProgress;
    // The handlers and the push and pop below can then count on a progress, even when the caller
    // wants no reports.
    if (!progress) {
        MapProgressInit(&localProgress, nullptr, 0);
        progress = &localProgress;
    }
    const MapTypeInfo& typeInfo = IMapTypeGet(type);
    BloatCall call;
    call.filename = filename;
    call.type = type;
    call.stage = stage;
    // Stage 2 is made from the chunks of stage 1. Stage 0 has nothing before it, so it reads and
    // writes stage 0.
    call.sourceStage = stage ? stage - 1 : 0;
    call.source = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    ASSERTMSG(call.source, "srcRiff");
    call.destination = RiffCreate(typeInfo.riffType);
    ASSERTMSG(call.destination, "dstRiff");
    // Zeroed, so that after the loop a non-null pointer means that a kind really imported that
    // component.
    MapBloatState state = {};
    call.state = &state;
    call.progress = progress;

    TArray<char16_t> names(4096);
    // Equal shares whatever a kind's size: with four entries each one covers 0.25 of the bar.
    const float cost = 1.0f / (float)typeInfo.count;
    bool converted = true;
    // The test on converted stops the loop after a failure, but the failed kind's task is still
    // popped first.
    for (uint32_t index = 0; index < typeInfo.count && converted; ++index) {
        MapProgressPush(progress, cost);
        converted = BloatKind(call, typeInfo.entries[index], &names);
        MapProgressPop(progress);
    }
    // What the state imported lives only as long as the bloat; the other
    // components come with their kinds. The zones hold the terrain: they go
    // first.
    if (state.zones)
        ZnDestroy(state.zones);
    state.zones = nullptr;
    if (state.terrain)
        TrnDestroy(state.terrain);
    state.terrain = nullptr;
    if (state.props)
        PropsDestroy(state.props);
    state.props = nullptr;
    CollisionDestroy(state.collision);
    state.collision = nullptr;
    // Has to come before the destination is closed; the only place where out is written.
    if (converted)
        RiffSave(call.destination, out);
    RiffClose(call.destination);
    RiffClose(call.source);
    return converted;
}
