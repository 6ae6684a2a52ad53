// The sounds a model's sequences start as they pass their events.
//
// The skeleton lists its sounds by sequence; the list is short, and a scan
// of it in order plays a sequence's sounds in list order even where a file
// did not keep the list sorted.
#include "engine/model/modelevalint.h"

#include "engine/model/modelint.h"
#include "engine/model/modelresint.h"
#include "engine/sound/snd.h"

#include "base/os/core/err.h"
#include "base/os/path.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "base/rtl/pathedit.h"

namespace {

// A sequence's sound is a 3D sound the layer may drop when it has too many;
// the model's option asks the layer for its second kind of placement.
constexpr uint32_t MODEL_EVENT_SOUND_FLAGS = 0x801;
constexpr uint32_t MODEL_EVENT_SOUND_OPT_FLAGS = 0x2801;

void IStartSound(CModel* model, const ModelSound& sound) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    ASSERTMSG(sound.fileIndex < skel.m_soundNameCount, "pathIndex<m_skel->m_soundPathCount");
    char16_t path[OS_MAX_PATH];
    if (!IModelSoundPath(*model->m_skel, skel.m_soundNames[sound.fileIndex], path, OS_MAX_PATH)) {
        LogPrintA(2, "Model: sound path too long in '%S'\n", model->m_skel->m_fileName);
        return;
    }
    ModelSoundEntry entry = {};
    for (uint32_t axis = 0; axis < 3; ++axis)
        entry.offset[axis] = (float)sound.offset[axis];
    const uint32_t flags =
        (model->m_flags & MODEL_FLAG_SOUND_OPT) ? MODEL_EVENT_SOUND_OPT_FLAGS : MODEL_EVENT_SOUND_FLAGS;
    entry.sound = SndPlay3d(path, flags, IModelPlaceWithoutScale(*model, entry.offset), sound.radius);
    if (!entry.sound)
        return;
    for (const ModelSoundValue& value : model->m_soundValues)
        SndSetScriptValue(entry.sound, value.key, (int32_t)value.value);
    model->m_eventSounds.Add(entry);
    model->m_flags |= MODEL_FLAG_SOUNDS_MADE;
}

} // namespace

void IModelEvalSoundEvents(CModel* model, const ModelSequence* sequence, int32_t from, int32_t to) {
    ASSERT(model && sequence);
    if (model->m_flags & MODEL_FLAG_NO_SOUNDS)
        return;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    // Sounds name the sequence by its place in the model's own table.
    if (sequence < skel.m_sequences || sequence >= skel.m_sequences + skel.m_seqCount)
        return;
    const uint32_t seqIndex = (uint32_t)(sequence - skel.m_sequences);
    for (uint32_t index = 0; index < skel.m_soundCount; ++index) {
        if (skel.m_soundSequences[index] != seqIndex)
            continue;
        const ModelSound& sound = skel.m_sounds[index];
        if (sound.time >= from && sound.time < to)
            IStartSound(model, sound);
    }
}

void IModelEvalSequenceInterval(void* model, const ModelSequence* sequence, int32_t from, int32_t to) {
    ASSERT(model && sequence);
    IModelEvalSoundEvents((CModel*)model, sequence, (int32_t)((int64_t)from - sequence->start),
                          (int32_t)((int64_t)to - sequence->start));
    IModelEvalEventModels((CModel*)model, sequence, from, to);
}
