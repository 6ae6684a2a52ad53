// The permanent event model: a model that a skeleton's event-model list
// places at the end of time, so that no sequence ever reaches it, is made
// with the instance instead and hangs at the action point its own skeleton
// value names for the instance's whole life.
//
// Its file comes from the archive like the instance's: a name it lacks is
// logged and passed over, and a chain of such models (a file naming itself,
// or two naming each other) stops at a fixed depth instead of making
// models until the stack runs out.
#include "engine/model/modelbuildint.h"

#include "base/os/core/err.h"
#include "base/os/path.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "base/rtl/pathedit.h"
#include "engine/model/modelres.h"

#include <cstdint>

namespace {

constexpr int BUILD_LOG_SEVERITY = 2;
constexpr int32_t END_OF_TIME = INT32_MAX;

// Permanent event models inside permanent event models: deeper than any
// model is built, and far below what the stack holds.
constexpr uint32_t EVENT_MODEL_DEPTH_MAX = 8;
uint32_t s_eventModelDepth = 0;

} // namespace

void IModelCreatePermanentEventModel(CModel* model) {
    const CModelSkeletonResource& resource = *model->m_skel;
    const CModelSkeleton& skel = resource.m_skel;
    const uint32_t count = skel.m_eventModelCount;
    if (!count || skel.m_eventModelTimes[count - 1] != END_OF_TIME)
        return;
    const uint32_t nameIndex = skel.m_eventModels[count - 1].nameIndex;
    if (nameIndex >= resource.m_extraNameCount) {
        LogPrintA(BUILD_LOG_SEVERITY, "Model '%S': event model names file %u of %u\n", resource.m_fileName,
                  nameIndex, resource.m_extraNameCount);
        return;
    }
    if (s_eventModelDepth >= EVENT_MODEL_DEPTH_MAX) {
        LogPrintA(BUILD_LOG_SEVERITY, "Model '%S': event models nest deeper than %u: left out\n",
                  resource.m_fileName, EVENT_MODEL_DEPTH_MAX);
        return;
    }
    char16_t path[OS_MAX_PATH];
    if (!IModelEventModelPath(*model->m_skel, resource.m_extraNames[nameIndex], path, OS_MAX_PATH)) {
        LogPrintA(BUILD_LOG_SEVERITY, "Model '%S': event model path too long\n", resource.m_fileName);
        return;
    }
    const Coord3f origin = {0.0f, 0.0f, 0.0f};
    ++s_eventModelDepth;
    const HModel eventModel = ModelCreateSimple(path, &origin);
    --s_eventModelDepth;
    // The link holds the model; one whose skeleton names no action point is
    // not kept.
    if (const int32_t key = ModelGetSkeletonValue(eventModel))
        model->Link((uint32_t)key, IModelGet(eventModel), 0);
    HandleClose((HHandle)eventModel);
}
