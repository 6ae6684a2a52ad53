// The sequence calls of model handles, and the linked models that follow
// the sequences of their parent.
//
// A model whose file gave no sequences (its placeholder too) takes every
// call: plays change nothing and queries answer none. Indices are the
// caller's code, not data, so an index past the table is fatal.

#include "engine/model/modelseqint.h"

#include "engine/model/mdlskeleton.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelseam.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"

namespace {

const CModelSkeleton& ISkel(const CModel* model) {
    return model->m_skel->m_skel;
}

// Plays the sequence and hands it to the linked models that follow; a
// sequence kept playing with new flags starts nothing for them.
void IModelSeqPlay(CModel* model, const ModelSequence* sequence, uint32_t playFlags) {
    const bool flagsOnly = (playFlags & MODEL_PLAY_KEEP_TIME) && model->m_anim.primary.sequence == sequence;
    IModelSequencePlay(&model->m_anim, sequence, playFlags, &model->m_flags);
    // The record's current sequence is the primary state's, for whoever
    // reads the record.
    model->m_curSeq = model->m_anim.primary.sequence;
    model->m_curSeqStart = sequence->start;
    if (!flagsOnly)
        IModelSequenceFollow(model, sequence->id);
}

// The skeleton whose deformer table lists the bones of the sequence: its
// lineage's, or this one's; null when the lineage member is missing.
const CModelSkeleton* IModelSeqDeformerSkeleton(const CModel* model, uint32_t seqId) {
    uint32_t count = 0;
    uint32_t first = 0;
    IModelSequenceFindRange(&ISkel(model), seqId, &count, &first);
    if (!count)
        return nullptr;
    const uint32_t lineage = ISkel(model).m_sequences[first].lineage;
    if (!lineage)
        return &ISkel(model);
    const CModelSkeletonResource* skeleton = model->m_skel;
    if (lineage > skeleton->m_lineageSlots || !skeleton->m_lineage[lineage - 1])
        return nullptr;
    return &skeleton->m_lineage[lineage - 1]->m_skel;
}

} // namespace

void IModelSequencePlayId(CModel* model, uint32_t seqId, uint32_t playFlags) {
    ASSERT(model);
    if (const ModelSequence* sequence = IModelSequenceFindId(&ISkel(model), seqId))
        IModelSeqPlay(model, sequence, playFlags);
}

void IModelSequenceFollow(CModel* model, uint32_t seqId) {
    ASSERT(model);
    const CModelSkeleton& skel = ISkel(model);
    for (uint32_t slot = 0; slot < model->m_actionPointCount; ++slot) {
        const TArray<CModel*>* links = model->m_actionPoints[slot].links;
        if (!links)
            continue;
        ASSERT(slot < skel.m_actionPointCount);
        // Models at this point, and those that must be built, keep their
        // own time in the sequence they share with the parent.
        const bool keepAtPoint = skel.m_actionPoints[slot].key == MODEL_SEQ_KEEP_TIME_KEY;
        for (CModel* child : *links) {
            if (!(child->m_flags & MODEL_FLAG_FOLLOW_SEQUENCE))
                continue;
            uint32_t flags = child->m_anim.primary.flags;
            if (keepAtPoint || (child->m_flags & MODEL_FLAG_LINK_VALID))
                flags |= MODEL_PLAY_KEEP_TIME;
            IModelSequencePlayId(child, seqId, flags);
        }
    }
}

void ModelPlaySequence(HModel model, uint32_t seqId, uint32_t playFlags) {
    IModelSequencePlayId(IModelGet(model), seqId, playFlags);
}

void ModelPlaySequenceIndex(HModel model, uint32_t seqIndex, uint32_t playFlags) {
    CModel* iModel = IModelGet(model);
    const CModelSkeleton& skel = ISkel(iModel);
    if (!skel.m_seqCount)
        return;
    ASSERTMSG(seqIndex < skel.m_seqCount, "seqIndex < m_skel->m_seqCount");
    IModelSeqPlay(iModel, &skel.m_sequences[seqIndex], playFlags);
}

uint32_t IModelPlayingSequenceIndex(HModel model) {
    const CModel* iModel = IModelGet(model);
    const CModelSkeleton& skel = ISkel(iModel);
    const ModelSequence* playing = iModel->m_anim.primary.sequence;
    if (!skel.m_seqCount || !playing)
        return MODEL_SEQ_NONE;
    return (uint32_t)(playing - skel.m_sequences);
}

void ModelFindSequences(HModel model, uint32_t seqId, uint32_t* seqCount, uint32_t* seqStartIndex) {
    const CModel* iModel = IModelGet(model);
    IModelSequenceFindRange(&ISkel(iModel), seqId, seqCount, seqStartIndex);
}

void ModelGetSequenceInfo(HModel model, uint32_t seqIndex, ModelSequenceInfo* data) {
    const CModel* iModel = IModelGet(model);
    IModelSequenceGetInfo(&ISkel(iModel), iModel->m_skel->m_fileName, seqIndex, data);
}

const ModelEvent* ModelGetSequenceEvents(HModel model, uint32_t seqIndex, uint32_t* count) {
    const CModel* iModel = IModelGet(model);
    ASSERTMSG(count, "count");
    const CModelSkeleton& skel = ISkel(iModel);
    if (seqIndex >= skel.m_seqCount) {
        *count = 0;
        return nullptr;
    }
    const ModelSequence& sequence = skel.m_sequences[seqIndex];
    *count = sequence.eventCount;
    return sequence.events;
}

void ModelGetSequenceIds(HModel model, TArray<uint32_t>* sequenceArray) {
    const CModel* iModel = IModelGet(model);
    ASSERTMSG(sequenceArray, "sequenceArray");
    const CModelSkeleton& skel = ISkel(iModel);
    sequenceArray->Reserve(skel.m_seqCount);
    for (uint32_t i = 0; i < skel.m_seqCount; ++i)
        sequenceArray->Add(skel.m_sequences[i].id);
}

void ModelBlendSequence(HModel model, uint32_t seqIndex, float startSeconds, float blendSeconds,
                        float rampInSeconds, float rampOutSeconds, float blendRatio) {
    CModel* iModel = IModelGet(model);
    const ModelSequence* started =
        IModelSequenceBlend(&iModel->m_anim, &ISkel(iModel), seqIndex, startSeconds, blendSeconds,
                            rampInSeconds, rampOutSeconds, blendRatio, &iModel->m_flags);
    if (started)
        IModelSequenceFollow(iModel, started->id);
}

void ModelPlayDeformer(HModel model, uint32_t seqId, float weight, uint32_t playFlags) {
    CModel* iModel = IModelGet(model);
    const char16_t* name = iModel->m_skel->m_fileName;
    IModelDeformerAdd(&iModel->m_anim, &ISkel(iModel), IModelSeqDeformerSkeleton(iModel, seqId), name,
                      ExtractArchiveFileId(name, nullptr), seqId, weight, playFlags, &iModel->m_flags);
}

void ModelSetDeformerTime(HModel model, uint32_t seqId, float fraction) {
    CModel* iModel = IModelGet(model);
    IModelDeformerSetTime(&iModel->m_anim, &ISkel(iModel), seqId, fraction);
}

void ModelStopDeformer(HModel model, uint32_t seqId) {
    CModel* iModel = IModelGet(model);
    IModelDeformerRemove(&iModel->m_anim, &ISkel(iModel), seqId);
}
