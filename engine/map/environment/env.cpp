// The environment's records and tags, from creation to destruction.

#include "engine/map/environment/envint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

#include <new>

namespace {

void FreeRecord(EnvRecord* record) {
    IEnvReleaseStrings(&record->settings);
    record->~EnvRecord();
    MemFree(record);
}

} // namespace

MapEnvironment* IEnvCreate(const float rect[4]) {
    MapEnvironment* const environment = new (MEM_ALLOC_ZERO(sizeof(MapEnvironment))) MapEnvironment();
    for (uint32_t i = 0; i < 4; ++i)
        environment->rect[i] = rect[i];
    EnvRecordDefault(&environment->global);
    return environment;
}

void IEnvInit(MapEnvironment* environment) {
    environment->baseWind[0] = 1.0f;
    environment->baseWind[1] = environment->baseWind[2] = 0.0f;
    environment->applied = environment->global.settings;
    environment->appliedFogScale = 1.0f;
    environment->waterReflection = 0;
}

// Frees what the records and tags hold; the device is not touched, so a
// refused block leaves no trace.
void IEnvFree(MapEnvironment* environment) {
    while (EnvTag* const tag = environment->tags.Head()) {
        environment->tags.Remove(tag);
        tag->~EnvTag();
        MemFree(tag);
    }
    for (EnvRecord* record : environment->records)
        FreeRecord(record);
    IEnvReleaseStrings(&environment->global.settings);
    environment->~MapEnvironment();
    MemFree(environment);
}

MapEnvironment* EnvCreateDefault(const float rect[4]) {
    MapEnvironment* const environment = IEnvCreate(rect);
    IEnvInit(environment);
    return environment;
}

void EnvDestroy(MapEnvironment* environment) {
    if (environment)
        IEnvFree(environment);
}

const EnvRecord& EnvGetGlobalRecord(const MapEnvironment* environment) {
    return environment->global;
}

uint32_t EnvGetRecordCount(const MapEnvironment* environment) {
    return environment->records.Count();
}

const EnvRecord& EnvGetRecord(const MapEnvironment* environment, uint32_t index) {
    ASSERTMSG(index < environment->records.Count(), "index < envArray.Count()");
    return *environment->records[index];
}

const EnvTag* EnvFindTag(const MapEnvironment* environment, uint32_t id) {
    return environment->tags.Find(HashDword(id), [id](const EnvTag& tag) { return tag.id == id; });
}
