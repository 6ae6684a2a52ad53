// The models a sequence drops as it passes their times: each is made from
// its file, hung at the action point its own skeleton value names and held
// there by the link alone.
//
// The list and its file names belong to the skeleton the sequence's keys
// live in, a lineage member's for a sequence taken from it. An entry at the
// end of time is the build's to make, once; a sequence never reaches it.
#include "engine/model/modelevalint.h"

#include "engine/model/modelint.h"
#include "engine/model/modelkeysint.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/os/path.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "base/rtl/pathedit.h"

#include <cstdint>

namespace {

constexpr int SPAWN_LOG_SEVERITY = 2;
constexpr int32_t END_OF_TIME = INT32_MAX;

void ISpawn(CModel* model, const CModelSkeletonResource& resource, uint32_t nameIndex) {
    if (nameIndex >= resource.m_extraNameCount) {
        LogPrintA(SPAWN_LOG_SEVERITY, "Model '%S': event model names file %u of %u\n", resource.m_fileName,
                  nameIndex, resource.m_extraNameCount);
        return;
    }
    char16_t path[OS_MAX_PATH];
    if (!IModelEventModelPath(resource, resource.m_extraNames[nameIndex], path, OS_MAX_PATH)) {
        LogPrintA(SPAWN_LOG_SEVERITY, "Model '%S': event model path too long\n", resource.m_fileName);
        return;
    }
    const Coord3f origin = {0.0f, 0.0f, 0.0f};
    const HModel spawned = ModelCreateSimple(path, &origin);
    if (const int32_t key = ModelGetSkeletonValue(spawned))
        model->Link((uint32_t)key, IModelGet(spawned), MODEL_LINK_VALID);
    HandleClose((HHandle)spawned);
}

} // namespace

const CModelSkeletonResource* IModelSequenceResource(const CModel* model, const ModelSequence* sequence) {
    ASSERT(model && sequence);
    const CModelSkeletonResource* const resource = model->m_skel;
    if (!sequence->lineage)
        return resource;
    const uint32_t member = sequence->lineage - 1;
    if (member >= resource->m_lineageSlots)
        return nullptr;
    return resource->m_lineage[member];
}

void IModelEvalEventModels(CModel* model, const ModelSequence* sequence, int32_t from, int32_t to) {
    ASSERT(model && sequence);
    const CModelSkeletonResource* const resource = IModelSequenceResource(model, sequence);
    if (!resource || from >= to)
        return;
    const CModelSkeleton& skel = resource->m_skel;
    const uint32_t count = skel.m_eventModelCount;
    if (!count)
        return;
    for (uint32_t entry = IModelKeyStep(skel.m_eventModelTimes, count, from); entry < count; ++entry) {
        const int32_t time = skel.m_eventModelTimes[entry];
        if (time >= to || time == END_OF_TIME)
            return;
        if (time >= from && !skel.m_eventModels[entry].flag)
            ISpawn(model, *resource, skel.m_eventModels[entry].nameIndex);
    }
}
