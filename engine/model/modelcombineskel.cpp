// Model combining: the seams' bone sets and the skeleton copy reduced to
// what the combined geometry uses.
//
// A bone stays when the geometry skins with it (it gets a transform slot)
// or when a kept bone descends from it or an action point rides on it (it
// keeps its place in the walk, without a slot). The walk's pop counts are
// counted again over the kept bones alone: the number of kept bones on the
// stack above a bone's parent.

#include "engine/model/modelcombineint.h"

#include "engine/model/mdlskeleton.h"
#include "engine/model/modelres.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <algorithm>
#include <cstring>

namespace {

// A deformer record is this fixed head followed by its bone numbers, 4 bytes each. The head's last
// word, at byte 12, says how many numbers follow.
constexpr uint32_t DEFORMER_HEAD_BYTES = 16;
// Both emitter constants count 32-bit words, so they are multiplied by 4 to reach a byte. The
// position takes three words in a row, 1 to 3, at bytes 4 to 15.
constexpr uint32_t EMITTER_WORD_BONE = 0;
constexpr uint32_t EMITTER_WORD_POSITION = 1;

// The parent of every bone (MODEL_COMBINE_NONE for a root) from the walk's
// pop counts: a bone hangs below the bone on top of the stack once its pops
// are done.
void FindParents(const CModelSkeleton& skel, TArray<uint32_t>* parents) {
    // Holds the chain of open bones, with the current bone's ancestors left once its pops are
    // done. Pop counts 0, 0, 0, 2 give parents none, 0, 1, 0: bone 3 finds 0, 1, 2 on the stack,
    // drops two and hangs below bone 0. A parent therefore always has a lower number than its
    // children.
    TArray<uint32_t> stack;
    parents->SetCount(skel.m_geoAnimCount);
    for (uint32_t bone = 0; bone < skel.m_geoAnimCount; ++bone) {
        uint32_t pops = skel.m_bones[bone].flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        // The parse refused pops past the depth.
        ASSERT(pops <= stack.Count());
        stack.Shrink(stack.Count() - pops);
        (*parents)[bone] = stack.Count() ? stack.Last() : MODEL_COMBINE_NONE;
        stack.Add(bone);
    }
}

// Keeps the emitter's number beside its point, so that the point can still be traced back after
// sorting has moved it.
struct SPoint {
    ModelActionPoint point;
    uint32_t emitter; // MODEL_COMBINE_NONE for one of the skeleton's own
};

// The new action points, sorted by bone, and the emitters' points.
void BuildActionPoints(ModelCombineState* state, TArray<SPoint>* points) {
    const CModelSkeleton& skel = state->skeleton->m_skel;
    // With this flag set none of the skeleton's own points are taken over, and the new list holds
    // the emitters' points alone.
    const bool filter = state->target->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_COMBINE_FILTER;
    TArray<uint32_t> perBone;
    perBone.SetCount(state->boneCount);
    for (uint32_t& count : perBone)
        count = 0;
    if (!filter) {
        for (uint32_t k = 0; k < skel.m_actionPointCount; ++k) {
            const ModelActionPoint& point = skel.m_actionPoints[k];
            ASSERT(point.bone < state->boneCount);
            // A bone's flags count its points in five bits.
            if (perBone[point.bone] + 1 >= MDLEXP_MAX_ANIM_ACTIONPOINTS) {
                // The test lets at most MDLEXP_MAX_ANIM_ACTIONPOINTS - 1 of the skeleton's own
                // points through for a bone. The first ones in table order win and later ones are
                // dropped with a message.
                LogPrintA(MODEL_COMBINE_LOG_SEVERITY,
                          "Model combine '%S': action point %u left out: its bone has too many\n",
                          state->skeleton->m_fileName, k);
                continue;
            }
            ++perBone[point.bone];
            points->Add({point, MODEL_COMBINE_NONE});
        }
    }
    // Must be taken before the emitters' points are added, since from then on the list mixes both
    // kinds.
    state->ownPointCount = points->Count();
    for (uint32_t emitter = 0; emitter < state->emitters.Count(); ++emitter) {
        const uint8_t* const record = state->emitters[emitter];
        SPoint point = {};
        point.point.bone = ByteLoadLe32(record + 4 * EMITTER_WORD_BONE);
        for (uint32_t axis = 0; axis < 3; ++axis)
            point.point.position[axis] = ByteLoadLeF32(record + 4 * (EMITTER_WORD_POSITION + axis));
        point.emitter = emitter;
        ASSERT(point.point.bone < state->boneCount);
        points->Add(point);
    }
    // Stable, so points on one bone keep the order they were added in: the skeleton's own first,
    // then the emitters' by emitter number.
    std::stable_sort(points->begin(), points->end(),
                     [](const SPoint& a, const SPoint& b) { return a.point.bone < b.point.bone; });
    state->emitterPoints.SetCount(state->emitters.Count());
    uint32_t j = 0;
    for (uint32_t index = 0; index < points->Count(); ++index) {
        const SPoint& point = (*points)[index];
        ModelCombineBone& bone = state->bones[point.point.bone];
        // Only an unused bone is raised to needed. One already marked as skinned must stay so, or
        // it would lose its transform slot.
        if (bone.mark == MODEL_COMBINE_BONE_UNUSED)
            bone.mark = MODEL_COMBINE_BONE_NEEDED;
        ++bone.actionPointCount;
        if (point.emitter != MODEL_COMBINE_NONE) {
            // The index after sorting is the point's final number, because
            // IModelCombineReduceSkeleton writes the points out in this same order.
            state->emitterPoints[point.emitter] = index;
            ++j;
        }
    }
    ASSERTMSG(j == state->emitters.Count(), "j==emitterActionPointCount");
}

// The bones of the kept ones, in order, from a skeleton of the same count.
ModelBone* KeptBones(const ModelCombineState& state, const ModelBone* bones, uint32_t keptCount) {
    // The copies still carry the flags of the full skeleton, pop counts included. For the main
    // skeleton the caller overwrites them afterwards.
    ModelBone* const kept = (ModelBone*)MEM_ALLOC_ZERO(sizeof(ModelBone) * keptCount);
    for (uint32_t bone = 0; bone < state.boneCount; ++bone) {
        const uint32_t to = state.bones[bone].newBone;
        if (to != MODEL_COMBINE_NONE)
            kept[to] = bones[bone];
    }
    return kept;
}

// The deformer table with its bone numbers (from 1) remapped; bones left out
// leave the records.
void RemapDeformers(const ModelCombineState& state, ModelRecords* table) {
    if (!table->count)
        return;
    // One block holds the pointer table and, right behind it, the records. It is sized by the old
    // bone counts, which is enough because remapping can only shorten a list. The sum is 64-bit so
    // that large counts do not wrap it.
    uint64_t bytes = (uint64_t)table->count * sizeof(uint8_t*);
    for (uint32_t k = 0; k < table->count; ++k)
        bytes += DEFORMER_HEAD_BYTES + 4 * (uint64_t)ByteLoadLe32(table->records[k] + 12);
    uint8_t** const records = (uint8_t**)MEM_ALLOC_ZERO((size_t)bytes);
    uint8_t* at = (uint8_t*)(records + table->count);
    for (uint32_t k = 0; k < table->count; ++k) {
        const uint8_t* const from = table->records[k];
        records[k] = at;
        memcpy(at, from, DEFORMER_HEAD_BYTES);
        const uint32_t count = ByteLoadLe32(from + 12);
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t bone = ByteLoadLe32(from + DEFORMER_HEAD_BYTES + 4 * (size_t)i);
            // The parse refused numbers outside the skeleton.
            ASSERT(bone && bone <= state.boneCount);
            // Numbers in the records start at 1 and indices into the bones at 0, hence the -1 here
            // and the +1 when storing. If only index 4 is left out, a record listing 3, 5, 7
            // becomes 3, 6 with a count of 2.
            const uint32_t to = state.bones[bone - 1].newBone;
            if (to == MODEL_COMBINE_NONE)
                continue;
            ByteStoreLe32(at + DEFORMER_HEAD_BYTES + 4 * (size_t)kept, to + 1);
            ++kept;
        }
        ByteStoreLe32(at + 12, kept);
        // Steps by the old count, matching how the block was sized. A shortened record is followed
        // by unused bytes, so records must be reached through the pointer table, not by walking
        // from one to the next.
        at += DEFORMER_HEAD_BYTES + 4 * (size_t)count;
    }
    table->records = records;
}

// Tells whether a combo still refers to a transform hash. Layered combos carry the hash in their
// stages, the others in their run of the shared binding list, starting at firstBinding.
bool HashNamed(const ModelCombineState& state, uint32_t hash) {
    for (const ModelCombo& combo : state.combos) {
        if (combo.type == MODEL_COMBO_LAYERED) {
            for (uint32_t stage = 0; stage < combo.layered.stageCount; ++stage) {
                if (combo.stages[stage][MDL_STAGE_TRANSFORM_HASH] == hash)
                    return true;
            }
            continue;
        }
        for (uint32_t k = 0; k < combo.binary.bindingCount; ++k) {
            if (state.binaryBindings[combo.firstBinding + k].transformHash == hash)
                return true;
        }
    }
    return false;
}

// Keeps only the texture animations whose hash a combo names, in their old order. It counts first
// and copies second with the same test, so the array fits exactly; with none left the pointer
// becomes null.
void ReduceTexAnims(const ModelCombineState& state, CModelSkeleton* skel) {
    uint32_t texRemapCount = 0;
    for (uint32_t k = 0; k < skel->m_texAnimCount; ++k)
        texRemapCount += HashNamed(state, skel->m_texAnims[k].hash) ? 1 : 0;
    ModelTexAnim* const kept =
        texRemapCount ? (ModelTexAnim*)MEM_ALLOC_ZERO(sizeof(ModelTexAnim) * texRemapCount) : nullptr;
    uint32_t newTexAnimCount = 0;
    for (uint32_t k = 0; k < skel->m_texAnimCount; ++k) {
        if (HashNamed(state, skel->m_texAnims[k].hash))
            kept[newTexAnimCount++] = skel->m_texAnims[k];
    }
    ASSERTMSG(newTexAnimCount == texRemapCount, "newTexAnimCount==texRemapCount");
    skel->m_texAnimCount = newTexAnimCount;
    skel->m_texAnims = kept;
}

} // namespace

// Gives the copies meeting at a seam one common bone set, the union of the skinned bones of the
// seam's groups. It can mark further bones as skinned, so it has to run before
// IModelCombineReduceSkeleton hands out transform slots by mark.
void IModelCombineSeamBones(ModelCombineState* state) {
    ASSERT(state);
    for (const ModelCombineSeam& seam : state->seams) {
        // The seam's groups in the order the vertices met it.
        TArray<uint32_t> groups;
        // Inserting at the front turns the linked list round, since its head is the group met
        // last. The order matters because it decides the order of the bones in the union and which
        // ones fit under the limit.
        for (uint32_t at = seam.firstGroup; at != MODEL_COMBINE_NONE; at = state->seamGroupNext[at])
            groups.Insert(state->seamGroups[at], 0);
        uint32_t bones[MAX_TRANSFORM_IDS];
        uint32_t count = 0;
        // Groups with bones 2, 5 and 5, 7 give 2, 5, 7, or 2, 7 if bone 5 is not skinned.
        for (const uint32_t group : groups) {
            const ModelCombineGroup& data = state->groups[group];
            for (uint32_t k = 0; k < data.boneCount; ++k) {
                const uint32_t bone = data.bones[k];
                if (state->bones[bone].mark != MODEL_COMBINE_BONE_SKINNED ||
                    std::find(bones, bones + count, bone) != bones + count)
                    continue;
                // Comes after the duplicate test, so a bone already in the list never counts as
                // one too many. Bones past the limit are left out and the seam goes on with those
                // it has.
                if (count == MAX_TRANSFORM_IDS) {
                    LogPrintA(MODEL_COMBINE_LOG_SEVERITY, "too many seam groups for combine\n");
                    continue;
                }
                bones[count++] = bone;
            }
        }
        if (!count) {
            // No bone of these groups is skinned so far, so there is no union to share. All their
            // bones are marked instead and the copies keep their groups. Seams handled later see
            // these marks.
            for (const uint32_t group : groups) {
                const ModelCombineGroup& data = state->groups[group];
                for (uint32_t k = 0; k < data.boneCount; ++k)
                    state->bones[data.bones[k]].mark = MODEL_COMBINE_BONE_SKINNED;
            }
            continue;
        }
        // Every file meeting at the seam bends it with the same bones.
        for (uint32_t cmd = seam.firstCmd; cmd != MODEL_COMBINE_NONE; cmd = state->seamCmds[cmd].next) {
            const ModelCombineSeamCmd& command = state->seamCmds[cmd];
            const uint32_t group = IModelCombineInternGroup(state, command.combo, bones, count);
            ModelCombineCopy& copy = state->copies[command.firstCopy];
            if (copy.group == group)
                continue;
            ASSERT(state->groups[copy.group].copyCount);
            // The copy moves from one group to the other, so both counts change together and their
            // sum stays the same. A copy already in the right group was skipped above.
            --state->groups[copy.group].copyCount;
            ++state->groups[group].copyCount;
            copy.group = group;
        }
    }
}

// Reduces the skeleton in place. The steps depend on each other: action points mark their bones
// first, marks then spread to parents, and only then are new numbers and slots given out. Parents
// come from the old pop counts and everything after uses the numbering in state->bones.
void IModelCombineReduceSkeleton(ModelCombineState* state) {
    ASSERT(state);
    CModelSkeletonResource* const resource = state->skeleton;
    CModelSkeleton& skel = resource->m_skel;
    TArray<SPoint> points;
    BuildActionPoints(state, &points);

    // The root carries the effects that hang on no bone: it keeps the
    // first transform slot.
    if ((state->target->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_UNATTACHED) && state->boneCount)
        state->bones[0].mark = MODEL_COMBINE_BONE_SKINNED;

    TArray<uint32_t> parents;
    FindParents(skel, &parents);
    // Runs from the last bone down, so a bone has its final mark before its parent is visited and
    // one pass reaches the root.
    for (uint32_t bone = state->boneCount; bone-- > 0;) {
        const uint32_t parent = parents[bone];
        if (state->bones[bone].mark != MODEL_COMBINE_BONE_UNUSED && parent != MODEL_COMBINE_NONE &&
            state->bones[parent].mark == MODEL_COMBINE_BONE_UNUSED)
            state->bones[parent].mark = MODEL_COMBINE_BONE_NEEDED;
    }
    uint32_t keptCount = 0;
    uint32_t transform = 0;
    for (ModelCombineBone& bone : state->bones) {
        if (bone.mark == MODEL_COMBINE_BONE_UNUSED)
            continue;
        // Marks skinned, needed, unused, skinned give new numbers 0, 1, none, 2 and slots 0, none,
        // none, 1. A bone left out keeps its newBone, which later steps expect to be
        // MODEL_COMBINE_NONE.
        bone.newBone = keptCount++;
        if (bone.mark == MODEL_COMBINE_BONE_SKINNED)
            bone.transform = transform++;
    }
    state->transformCount = transform;

    ModelBone* const kept = KeptBones(*state, skel.m_bones, keptCount);
    TArray<uint32_t> matrixStack;
    for (uint32_t bone = 0; bone < state->boneCount; ++bone) {
        const ModelCombineBone& remap = state->bones[bone];
        if (remap.newBone == MODEL_COMBINE_NONE)
            continue;
        const uint32_t parent = parents[bone];
        uint32_t popCount = 0;
        // The stack holds old bone numbers, as parents does, and only kept bones. With parents
        // none, 0, 1, 0 and bone 2 left out, bone 3 finds 0, 1 and pops once where it used to pop
        // twice. A root matches nothing and empties the stack.
        while (matrixStack.Count() && matrixStack.Last() != parent) {
            matrixStack.Pop();
            ++popCount;
        }
        ASSERTMSG(matrixStack.Count() || parent == MODEL_COMBINE_NONE, "(matrixIdTop >= 0) || !parentId");
        ASSERTMSG(popCount <= MDLEXP_GEOANIMFLAG_POPCOUNTMASK, "popCount <= MDLEXP_GEOANIMFLAG_POPCOUNTMASK");
        ASSERTMSG(remap.actionPointCount < MDLEXP_MAX_ANIM_ACTIONPOINTS,
                  "(*transformRemap)[src].actionPtCount<MDLEXP_MAX_ANIM_ACTIONPOINTS");
        // Only the top bits survive from the old flags; pop count and action point count are
        // written anew, as both may have changed.
        uint32_t flags = (skel.m_bones[bone].flags & MODEL_COMBINE_BONE_TOP_BITS) | popCount |
                         remap.actionPointCount << MDL_BONE_ACTION_POINT_SHIFT;
        if (remap.transform == MODEL_COMBINE_NONE)
            flags |= MODEL_COMBINE_BONE_NEEDED_ONLY;
        kept[remap.newBone].flags = flags;
        matrixStack.Add(bone);
    }
    // What is left on the stack at the end; a chain deeper than the byte
    // keeps its mask.
    const uint32_t last = std::min(matrixStack.Count(), MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK);
    skel.m_boneValue = (int32_t)(((uint32_t)skel.m_boneValue & ~MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK) | last);

    for (uint32_t slot = 0; slot < resource->m_lineageSlots; ++slot) {
        CModelSkeletonResource* const member = resource->m_lineage[slot];
        if (!member)
            continue;
        CModelSkeleton& kin = member->m_skel;
        // The new numbering is indexed by old bone number, so it fits only a skeleton with the
        // same bone count. Others keep their deformers unchanged as well.
        if (kin.m_geoAnimCount != state->boneCount) {
            LogPrintA(MODEL_COMBINE_LOG_SEVERITY,
                      "Model combine '%S': lineage skeleton '%S' has %u bones, not %u: its bones stay\n",
                      resource->m_fileName, member->m_fileName, kin.m_geoAnimCount, state->boneCount);
            continue;
        }
        kin.m_bones = KeptBones(*state, kin.m_bones, keptCount);
        kin.m_geoAnimCount = keptCount;
        RemapDeformers(*state, &kin.m_deformers);
    }
    skel.m_bones = kept;
    skel.m_geoAnimCount = keptCount;
    RemapDeformers(*state, &skel.m_deformers);

    skel.m_actionPointCount = points.Count();
    skel.m_actionPoints = nullptr;
    if (points.Count()) {
        skel.m_actionPoints = (ModelActionPoint*)MEM_ALLOC_ZERO(sizeof(ModelActionPoint) * points.Count());
        // New bone numbers rise with the old ones, so the list stays sorted by bone after the
        // change. Each point's bone was marked in BuildActionPoints and is therefore kept.
        for (uint32_t k = 0; k < points.Count(); ++k) {
            ModelActionPoint point = points[k].point;
            point.bone = state->bones[point.bone].newBone;
            ASSERT(point.bone != MODEL_COMBINE_NONE);
            skel.m_actionPoints[k] = point;
        }
    }
    ReduceTexAnims(*state, &skel);
}
