// The model combiner: compiling and replaying the combine program, the
// groups' bounds, and the merging of geosets into one.
#include "engine/gr/grcombinerint.h"

#include "engine/gr/grdynasetint.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeosetint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cstdio>
#include <cstring>

namespace {

// Sort keys of the build: influence count x 2^24 - group, so that a world
// transform goes to the group with the fewest influences using it, the last
// such group on ties. A key up to ONE_INFLUENCE is a one-influence group's.
constexpr uint32_t ONE_INFLUENCE = 1u << 24;

// The best key of each world transform; shared by every build.
TArray<uint32_t> s_best;

// Words of a program entry that averages (or copies) influences slots.
constexpr uint32_t EntryWords(uint32_t influences) {
    // One word names the destination slot and the others the source slots: a mean of three slots
    // takes 4 words, a copy takes 2.
    return influences + 1;
}

// The reciprocal of each mean's slot count, as the sums are scaled.
constexpr float MEAN_SCALE[GR_COMBINER_MAX_INFLUENCES + 1] = {0.0f, 0.0f, 0.5f, 0.33333334f, 0.25f};

// ---------------------------------------------------------------------------
// What the combiner reads of a submodel's geometry.
// ---------------------------------------------------------------------------
struct GeometryGroups {
    // The influences index world transforms below this count; the compile asserts it against the
    // largest count of the submodels.
    uint32_t matrixCount;
    uint32_t groupCount;
    // One entry a group, 1 to 4. The groups' runs in influences are packed without offsets, so a
    // reader has to add up these counts to find where a group starts.
    const uint32_t* influenceCount;
    const uint32_t* influences;
};

// Whatever is not a geoset is cast to a dynaset by the callers, so a third kind of geometry would
// need a branch in ReadGroups and GrCombinerBuild.
bool IsGeoset(const CIGrIdObject* geometry) {
    return geometry->GetType() == DDI_ID_GEOSET;
}

// The two pointers are filled in by the geometry and not copied here; GatherLayout copies the
// influences out before it goes on to the next submodel.
void ReadGroups(CIGrIdObject* geometry, GeometryGroups* groups) {
    ASSERT(geometry);
    if (IsGeoset(geometry)) {
        CIGrGeoset* const geoset = static_cast<CIGrGeoset*>(geometry);
        groups->matrixCount = IGrGeosetGetMatrixCount(geoset);
        groups->groupCount = IGrGeosetGetGroupCount(geoset);
        IGrGeosetGetGroupTransforms(geoset, &groups->influenceCount, &groups->influences);
        return;
    }
    const CIGrDynamicGeometry* const dynaset = static_cast<const CIGrDynamicGeometry*>(geometry);
    IGrDynamicGetGroupTransforms(dynaset, &groups->influenceCount, &groups->influences);
    groups->matrixCount = dynaset->m_transformCount;
    groups->groupCount = dynaset->m_groupCount;
}

// Flattens the submodels into one list of groups, numbered through in submodel order. That number
// is also the group's slot in the combined transforms, so the order of the submodels decides the
// slots.
void GatherLayout(CIGrCombinerSubmodels* submodels, IGrCombinerLayout* layout) {
    const uint32_t submodelCount = submodels->GetCount();
    layout->worldCount = 0;
    layout->submodelGroups.SetCount(submodelCount);
    layout->influenceCount.Clear();
    layout->influences.Clear();
    for (uint32_t s = 0; s < submodelCount; ++s) {
        GeometryGroups groups;
        ReadGroups(submodels->GetGeometry(s), &groups);
        // A maximum and not a sum, because the submodels index the same world transforms:
        // submodels with 3 and 5 matrices need 5.
        layout->worldCount = Max(layout->worldCount, groups.matrixCount);
        layout->submodelGroups[s] = groups.groupCount;
        // Start of the current group's run in the packed influences. With influenceCount {1, 2}
        // and influences {4, 0, 1}, group 0 takes {4} at 0 and group 1 takes {0, 1} at 1.
        uint32_t next = 0;
        for (uint32_t g = 0; g < groups.groupCount; ++g) {
            const uint32_t transformCount = groups.influenceCount[g];
            ASSERT(transformCount);
            ASSERT(transformCount <= 4);
            layout->influenceCount.Add(transformCount);
            layout->influences.AddRange(groups.influences + next, transformCount);
            next += transformCount;
        }
    }
}

// ---------------------------------------------------------------------------
// Program
// ---------------------------------------------------------------------------
// Writes the entries of the groups with influence count n, then the end word.
void EmitSection(TArray<uint32_t>* program, const IGrCombinerLayout& layout, const int32_t worldToCombined[],
                 uint32_t n) {
    // Walks the packed influences along with the groups. It has to advance for skipped groups too,
    // or later entries would read another group's influences.
    uint32_t first = 0;
    for (uint32_t i = 0; i < layout.influenceCount.Count(); ++i) {
        const uint32_t count = layout.influenceCount[i];
        const uint32_t* const k = layout.influences.Data() + first;
        first += count;
        if (count != n)
            continue;
        // A one-influence group holding its world transform itself needs nothing.
        if (n == 1 && (uint32_t)worldToCombined[k[0]] == i)
            continue;
        // Destination first, then the sources. World transform numbers are turned into slots here,
        // so the program refers to slots alone and does not need worldToCombined when it runs.
        program->Add(i);
        for (uint32_t j = 0; j < n; ++j)
            program->Add((uint32_t)worldToCombined[k[j]]);
    }
    // Written even for an empty section: the run tells the influence count of an entry by how many
    // end words it has passed.
    program->Add(GR_COMBINER_END);
}

// slot dst = mean of the n (2 to 4) slots, flags ORed; dst may be one of them.
void Mean(GrMatrix slots[], uint32_t dst, const uint32_t source[], uint32_t n) {
    // Built aside and stored last, because dst may be among the sources and its old value is
    // needed until the sums are done.
    GrMatrix result;
    const float scale = MEAN_SCALE[n];
    // ORed so that one rotating or scaling source is enough to send TransformSphere down its
    // general path; a mean of pure translations stays a pure translation.
    result.flags = 0;
    for (uint32_t j = 0; j < n; ++j)
        result.flags |= slots[source[j]].flags;
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            float sum = slots[source[0]].m[r][c];
            for (uint32_t j = 1; j < n; ++j)
                sum += slots[source[j]].m[r][c];
            result.m[r][c] = sum * scale;
        }
    }
    slots[dst] = result;
}

// The sphere of bound through m: translated only, unless m rotates or scales.
void TransformSphere(const GrMatrix& m, const GrBound& bound, IGrCombinerSphere* sphere) {
    const float x = bound.m_center[0], y = bound.m_center[1], z = bound.m_center[2];
    // With translation alone the radius is unchanged: centre (1, 2, 3) and radius 2 moved by (10,
    // 0, 0) give (11, 2, 3) and 2.
    if (!(m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE))) {
        sphere->v[0] = x + m.m[0][3];
        sphere->v[1] = y + m.m[1][3];
        sphere->v[2] = z + m.m[2][3];
        sphere->v[3] = bound.m_sphereRadius;
        return;
    }
    for (uint32_t r = 0; r < 3; ++r)
        sphere->v[r] = m.m[r][0] * x + m.m[r][1] * y + m.m[r][2] * z + m.m[r][3];
    sphere->v[3] = bound.m_sphereRadius * GrMatrixGetScale(m);
}

// "%08x " for each word, appended to text (which has room for all of them).
void AppendWords(char* text, size_t room, const uint32_t words[], uint32_t count) {
    // Continues after the text already there. snprintf returns the length it wanted, so used may
    // pass room when the text is cut; the loop condition then ends the loop before room - used can
    // wrap.
    size_t used = strlen(text);
    for (uint32_t i = 0; i < count && used < room; ++i)
        used += (size_t)snprintf(text + used, room - used, "%08x ", words[i]);
}

} // namespace

CIGrCombiner::CIGrCombiner()
    : m_dynasetToBound(4), m_combinedBound(4), m_submodelRange(4), m_combinedTransform(4),
      m_combinedTransformedBound(4), m_instruction(4), m_worldToCombined(4) {}

// Gives each world transform a slot and writes the program that turns the world transforms into
// one matrix per group, in place. Slots 0 to groups - 1 end up as the groups' matrices; extra
// slots follow for world transforms that cannot share one. The transforms and bounds are zeroed,
// so the world transforms have to be set again after a compile.
void IGrCombinerCompile(CIGrCombiner* combiner, const IGrCombinerLayout& layout) {
    CIGrCombiner& c = *combiner;
    const uint32_t worldCount = layout.worldCount;
    const uint32_t submodelCount = layout.submodelGroups.Count();

    // Groups of each submodel.
    c.m_submodelRange.SetCount(submodelCount + 1);
    // Prefix sums: submodels of 2 and 3 groups give {0, 2, 5}, so submodel s owns slots range[s]
    // up to, but not including, range[s + 1].
    c.m_submodelRange[0] = 0;
    for (uint32_t s = 0; s < submodelCount; ++s)
        c.m_submodelRange[s + 1] = c.m_submodelRange[s] + layout.submodelGroups[s];
    const uint32_t combinedTransformRange = c.m_submodelRange[submodelCount];
    // An empty model is refused here; with at least one group the bound arrays are not empty,
    // which IGrCombinerTransformBounds asserts in turn.
    ASSERT(combinedTransformRange);
    ASSERT(combinedTransformRange == layout.influenceCount.Count());

    // Each world transform to the group with the fewest influences using it.
    s_best.SetCount(worldCount);
    c.m_worldToCombined.SetCount(worldCount);
    for (uint32_t k = 0; k < worldCount; ++k) {
        // The largest value, so that the first group using the transform wins. A transform no
        // group uses keeps it, and keeps -1 as its slot until the extra slots are handed out.
        s_best[k] = 0xFFFFFFFF;
        c.m_worldToCombined[k] = -1;
    }
    uint32_t totalTransformCount = 0;
    for (uint32_t i = 0; i < combinedTransformRange; ++i) {
        const uint32_t transformCount = layout.influenceCount[i];
        ASSERT(transformCount);
        ASSERT(transformCount <= 4);
        ASSERT(totalTransformCount + transformCount <= layout.influences.Count());
        // Fewer influences give a smaller key, and among equals so does a later group. Group 1
        // with two influences has 2 x 2^24 - 1 and group 2 with two has 2 x 2^24 - 2, so a
        // transform both use goes to group 2.
        const uint32_t key = transformCount * ONE_INFLUENCE - i;
        for (uint32_t j = 0; j < transformCount; ++j) {
            const uint32_t k = layout.influences[totalTransformCount + j];
            ASSERT(k < worldCount);
            if (key < s_best[k]) {
                s_best[k] = key;
                c.m_worldToCombined[k] = (int32_t)i;
            }
        }
        totalTransformCount += transformCount;
    }

    // Where a multi-influence group holds several world transforms, the
    // lowest keeps the group's slot and the others move to extra slots; so do
    // world transforms no group uses. lowestUser[slot] is the lowest world
    // transform the grouping gave that slot.
    TArray<uint32_t> lowestUser;
    lowestUser.SetCount(combinedTransformRange);
    for (uint32_t i = 0; i < combinedTransformRange; ++i)
        lowestUser[i] = 0xFFFFFFFF;
    // Counting down makes the lowest transform the last to write, so it is the one that stays in
    // lowestUser.
    for (uint32_t k = worldCount; k-- > 0;) {
        if (c.m_worldToCombined[k] >= 0)
            lowestUser[(uint32_t)c.m_worldToCombined[k]] = k;
    }
    // Extra slots start behind the groups' slots, which keeps slot g the matrix of group g, as the
    // bounds code expects.
    uint32_t next = combinedTransformRange;
    uint32_t directPlacements = 0;
    for (uint32_t k = worldCount; k-- > 0;) {
        // Placed in a one-influence group. Such a group has a single transform, so nothing
        // competes for the slot, and the group needs no program entry.
        if (s_best[k] <= ONE_INFLUENCE) {
            ++directPlacements;
            continue;
        }
        // Example: groups {0}, {0, 1}, {1, 2}. Transform 0 goes to slot 0; 1 and 2 both pick group
        // 2, where 1 as the lowest stays in slot 2 and 2 moves to extra slot 3.
        const int32_t slot = c.m_worldToCombined[k];
        if (slot < 0 || lowestUser[(uint32_t)slot] < k)
            c.m_worldToCombined[k] = (int32_t)next++;
    }

    c.m_combinedTransform.SetCount(next);
    memset(c.m_combinedTransform.Data(), 0, c.m_combinedTransform.Bytes());
    // Direct placements sit in different one-influence groups, so there cannot be more of them
    // than groups. Together with the next check this keeps the unsigned sum for the program size
    // from wrapping.
    ASSERT(combinedTransformRange >= directPlacements);
    ASSERT(totalTransformCount >= combinedTransformRange);

    // A group takes its influences plus one word; a direct placement saves the 2 words of a copy;
    // four end words close the sections. Groups {0}, {0, 1}, {1, 2} give 3 + 5 - 2 + 4 = 10.
    const uint32_t instructionCount = combinedTransformRange + totalTransformCount - 2 * directPlacements + 4;
    c.m_instruction.Clear();
    c.m_instruction.Reserve(instructionCount);
    // Four influences first, copies last, groups ascending within a section. A transform sits in
    // the last group of the fewest influences using it, so by the time that slot is overwritten
    // with the group's mean its other readers are done. For groups {0}, {0, 1}, {1, 2} the entries
    // are 1 = mean(0, 2), then 2 = mean(2, 3); swapped, group 1 would read a mean instead of
    // transform 1.
    for (uint32_t n = GR_COMBINER_MAX_INFLUENCES; n >= 1; --n)
        EmitSection(&c.m_instruction, layout, c.m_worldToCombined.Data(), n);
    const uint32_t instruction = c.m_instruction.Count();
    ASSERT(instruction == instructionCount);

    c.m_combinedBound.SetCount(combinedTransformRange);
    memset(c.m_combinedBound.Data(), 0, c.m_combinedBound.Bytes());
    c.m_combinedTransformedBound.SetCount(combinedTransformRange);
    memset(c.m_combinedTransformedBound.Data(), 0, c.m_combinedTransformedBound.Bytes());
    c.m_dynasetToBound.Clear();
    // The new program has not run yet, so the next update must run it.
    c.m_combinedDirty = 1;
}

// Compiles the submodels' layout, then fills in the local bounds. The order matters, since the
// compile sizes and zeroes the bound arrays and empties the dynaset list that the loop writes to.
void GrCombinerBuild(CIGrCombiner* combiner, CIGrCombinerSubmodels* submodels) {
    CIGrCombiner& c = *combiner;
    IGrCombinerLayout layout;
    GatherLayout(submodels, &layout);
    IGrCombinerCompile(combiner, layout);

    const uint32_t submodelCount = submodels->GetCount();
    for (uint32_t s = 0; s < submodelCount; ++s) {
        CIGrIdObject* const geometry = submodels->GetGeometry(s);
        const uint32_t first = c.m_submodelRange[s];
        if (IsGeoset(geometry)) {
            IGrGeosetGetGroupBounds(static_cast<CIGrGeoset*>(geometry), c.m_combinedBound.Data() + first);
            memcpy(c.m_combinedTransformedBound[first].v, &c.m_combinedBound[first],
                   sizeof(IGrCombinerSphere));
            continue;
        }
        CIGrDynamicGeometry* const dynaset = static_cast<CIGrDynamicGeometry*>(geometry);
        // A dynaset's bound can change from frame to frame, so the pair is recorded and
        // GrCombinerUpdate fetches the bound anew each time. It goes into the dynaset's first
        // slot.
        c.m_combinedBound[first] = dynaset->m_bound;
        c.m_dynasetToBound.Add(CIGrCombiner::DynasetBound{dynaset, first});
    }
}

// Replays the program in place and returns GR_COMBINER_END, or the offset of the entry it could
// not read. Entries before that one have already been carried out. Slots of multi-influence groups
// that held a world transform hold a mean afterwards, so a second run needs the world transforms
// set again.
uint32_t IGrCombinerRun(CIGrCombiner* combiner) {
    CIGrCombiner& c = *combiner;
    const uint32_t* const words = c.m_instruction.Data();
    const uint32_t wordCount = c.m_instruction.Count();
    const uint32_t slotCount = c.m_combinedTransform.Count();
    uint32_t at = 0;
    for (uint32_t n = GR_COMBINER_MAX_INFLUENCES; n >= 1; --n) {
        for (;;) {
            // Running out of words before the fourth end word also counts as a bad program; the
            // offset returned then equals the word count.
            if (at >= wordCount)
                return at;
            if (words[at] == GR_COMBINER_END)
                break;
            // Cannot wrap, since at is below wordCount here; it catches an entry cut off by the
            // end of the program.
            if (wordCount - at < EntryWords(n))
                return at;
            // Destination and sources are checked before anything is written, so a bad entry
            // leaves the slots as they were.
            for (uint32_t j = 0; j < EntryWords(n); ++j) {
                if (words[at + j] >= slotCount)
                    return at;
            }
            if (n == 1)
                c.m_combinedTransform[words[at]] = c.m_combinedTransform[words[at + 1]];
            else
                Mean(c.m_combinedTransform.Data(), words[at], words + at + 1, n);
            at += EntryWords(n);
        }
        ++at;
    }
    return GR_COMBINER_END;
}

// Needs the slots to hold the groups' matrices, so it comes after the program has run. The extra
// slots have no bounds and are not visited.
void IGrCombinerTransformBounds(CIGrCombiner* combiner) {
    CIGrCombiner& c = *combiner;
    // Named as the members so that the assertions read as they do everywhere.
    const TArray<IGrCombinerSphere>& m_combinedTransformedBound = c.m_combinedTransformedBound;
    const TArray<GrBound>& m_combinedBound = c.m_combinedBound;
    ASSERT(m_combinedTransformedBound.Count());
    ASSERT(m_combinedTransformedBound.Count() == m_combinedBound.Count());
    for (uint32_t g = c.m_combinedBound.Count(); g-- > 0;)
        TransformSphere(c.m_combinedTransform[g], c.m_combinedBound[g], &c.m_combinedTransformedBound[g]);
}

// Reads the spheres that IGrCombinerTransformBounds wrote, except for a single group that is only
// translated.
void IGrCombinerGetSubmodelBound(const CIGrCombiner& c, uint32_t submodel, GrBound* bound) {
    ASSERT(submodel + 1 < c.m_submodelRange.Count());
    const uint32_t first = c.m_submodelRange[submodel];
    const uint32_t count = c.m_submodelRange[submodel + 1] - first;
    const GrMatrix& m = c.m_combinedTransform[first];
    // One translated group can keep its whole bound with the centre moved, which is tighter than
    // rebuilding it from a sphere.
    if (count == 1 && !(m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE))) {
        *bound = c.m_combinedBound[first];
        bound->m_center[0] += m.m[0][3];
        bound->m_center[1] += m.m[1][3];
        bound->m_center[2] += m.m[2][3];
        return;
    }
    static_assert(sizeof(IGrCombinerSphere) == sizeof(float[4]), "spheres are four packed floats");
    GrBoundFromSpheres(bound, count,
                       reinterpret_cast<const float(*)[4]>(&c.m_combinedTransformedBound[first]));
}

// Runs the program if a world transform changed, then refreshes the dynasets' bounds, the
// transformed spheres and the submodels' bounds, in that order because each step reads the one
// before.
void GrCombinerUpdate(CIGrCombiner* combiner, CIGrCombinerSubmodels* submodels, uint32_t modelTag) {
    CIGrCombiner& c = *combiner;
    if (c.m_combinedDirty) {
        // Cleared before the run, because a repair compiles again and sets it back to 1; clearing
        // it later would lose that.
        c.m_combinedDirty = 0;
        const uint32_t bad = IGrCombinerRun(combiner);
        // After a repair the slots are zeroed, so this update stops here and leaves the submodels'
        // bounds as they are.
        if (bad != GR_COMBINER_END) {
            GrCombinerRepair(combiner, submodels, bad, modelTag);
            return;
        }
    } else {
        // With clean transforms the program is not run again: it works in place and would average
        // slots that already hold means. What is left to do is to follow the dynasets, so the
        // caller is expected not to come here without any.
        const int32_t m_combinedDirty = c.m_combinedDirty;
        const TArray<CIGrCombiner::DynasetBound>& m_dynasetToBound = c.m_dynasetToBound;
        ASSERT(m_combinedDirty || m_dynasetToBound.Count());
    }
    for (const CIGrCombiner::DynasetBound& pair : c.m_dynasetToBound)
        c.m_combinedBound[pair.slot] = pair.dynaset->m_bound;
    IGrCombinerTransformBounds(combiner);
    const uint32_t submodelCount = submodels->GetCount();
    ASSERT(submodelCount + 1 == c.m_submodelRange.Count());
    for (uint32_t s = 0; s < submodelCount; ++s)
        IGrCombinerGetSubmodelBound(c, s, submodels->GetBound(s));
}

// Logs where the program broke and its words there, then compiles a fresh one from the submodels.
// The logging comes first, as the rebuild replaces the program.
void GrCombinerRepair(CIGrCombiner* combiner, CIGrCombinerSubmodels* submodels, uint32_t offset,
                      uint32_t modelTag) {
    const CIGrCombiner& c = *combiner;
    const uint32_t count = c.m_instruction.Count();
    LogPrintA(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", offset, count,
              modelTag);

    // Eight words of nine characters after the title fit with room to spare.
    constexpr uint32_t DUMP_WORDS = 8;
    char text[128];
    // A short program is printed whole, a longer one from the bad entry on, at most 8 words.
    if (count < DUMP_WORDS) {
        snprintf(text, sizeof(text), "GrCombiner: All instructions: ");
        AppendWords(text, sizeof(text), c.m_instruction.Data(), count);
    } else {
        snprintf(text, sizeof(text), "GrCombiner: Instructions: ");
        // The offset may equal count when the program ended too early; the dump is then empty.
        const uint32_t from = Min(offset, count);
        AppendWords(text, sizeof(text), c.m_instruction.Data() + from, Min(count - from, DUMP_WORDS));
    }
    LogPrintA(2, "%s", text);

    GrCombinerBuild(combiner, submodels);
}

// The submodel's matrices lie side by side in the combined transforms, so a first slot and a count
// describe them.
void GrCombinerGetSubmodelTransforms(const CIGrCombiner& c, uint32_t submodel, uint32_t* count,
                                     uint32_t* first) {
    ASSERT(submodel + 1 < c.m_submodelRange.Count());
    const uint32_t offset = c.m_submodelRange[submodel];
    *count = c.m_submodelRange[submodel + 1] - offset;
    *first = offset;
    const TArray<GrBound>& m_combinedBound = c.m_combinedBound;
    ASSERT(offset + *count <= m_combinedBound.Count());
}

// Writes the transform into its slot and marks the combiner dirty, as the groups' means and copies
// made from it are now out of date.
void IGrCombinerSetWorld(CIGrCombiner* combiner, uint32_t index, const GrMatrix& matrix) {
    CIGrCombiner& c = *combiner;
    ASSERT(index < c.m_worldToCombined.Count());
    c.m_combinedTransform[(uint32_t)c.m_worldToCombined[index]] = matrix;
    c.m_combinedDirty = 1;
}

// Does not mark the combiner dirty, so a write through the pointer alone does not cause a run.
// After a run the slot may hold the mean of the group it is shared with. A build or copy may move
// the slots and leave the pointer dangling.
GrMatrix* IGrCombinerGetWorld(CIGrCombiner* combiner, uint32_t index) {
    CIGrCombiner& c = *combiner;
    ASSERT(index < c.m_worldToCombined.Count());
    return &c.m_combinedTransform[(uint32_t)c.m_worldToCombined[index]];
}

// Saves by world transform number and not by slot, so the matrices can be restored after a rebuild
// that places them elsewhere. What it reads are the world transforms only as long as the program
// has not run over them.
void GrCombinerSaveWorld(const CIGrCombiner& c, TArray<GrMatrix>* saved) {
    const uint32_t worldCount = c.m_worldToCombined.Count();
    saved->SetCount(worldCount);
    for (uint32_t k = 0; k < worldCount; ++k)
        (*saved)[k] = c.m_combinedTransform[(uint32_t)c.m_worldToCombined[k]];
}

void GrCombinerRestoreWorld(CIGrCombiner* combiner, uint32_t count, const GrMatrix saved[]) {
    CIGrCombiner& c = *combiner;
    // The counts may differ when the model changed in between: with 5 saved and 3 now, the first 3
    // are restored; with more now than saved, the rest keep what their slots hold.
    const uint32_t restored = Min(count, c.m_worldToCombined.Count());
    for (uint32_t k = 0; k < restored; ++k)
        c.m_combinedTransform[(uint32_t)c.m_worldToCombined[k]] = saved[k];
    c.m_combinedDirty = 1;
}

// The dynaset pairs are copied as pointers, so the copy follows the bounds of the source's
// dynasets until it is built itself.
void IGrCombinerCopy(CIGrCombiner* combiner, const CIGrCombiner& source) {
    CIGrCombiner& c = *combiner;
    c.m_dynasetToBound.Assign(source.m_dynasetToBound.Data(), source.m_dynasetToBound.Count());
    c.m_combinedBound.Assign(source.m_combinedBound.Data(), source.m_combinedBound.Count());
    // Has to travel with the transforms: it tells whether the slots still hold world transforms or
    // already the results of a run.
    c.m_combinedDirty = source.m_combinedDirty;
    c.m_submodelRange.Assign(source.m_submodelRange.Data(), source.m_submodelRange.Count());
    c.m_combinedTransform.Assign(source.m_combinedTransform.Data(), source.m_combinedTransform.Count());
    c.m_combinedTransformedBound.Assign(source.m_combinedTransformedBound.Data(),
                                        source.m_combinedTransformedBound.Count());
    c.m_instruction.Assign(source.m_instruction.Data(), source.m_instruction.Count());
    c.m_worldToCombined.Assign(source.m_worldToCombined.Data(), source.m_worldToCombined.Count());
}

// ---------------------------------------------------------------------------
// Merging geosets
// ---------------------------------------------------------------------------
CIGrGeoset* IGrCombinerMergeGeosets(uint32_t count, CIGrGeoset* const geosets[], const GrMatrix world[],
                                    const GrMatrix texture[], uint32_t texCount, uint32_t texChannels) {
    ASSERT(geosets);
    ASSERT(world);
    ASSERT(texture);
    // texChannels holds four bits for each of eight texture channels, channel 0 lowest. texCount
    // grows to cover the highest channel with a code: 0x201 sets codes for channels 0 and 2 and
    // needs 3 sets.
    for (uint32_t c = 0; c < 8; ++c) {
        if ((texChannels >> (4 * c)) & 0xF)
            texCount = Max(texCount, c + 1);
    }
    ASSERT(texCount <= 8);
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texCount);
    const uint32_t stride = GrFvfGetStride(fvf);

    // The vertices are sized by what the appends write (every stored vertex),
    // the check against the used counts comes after: a geoset whose indices
    // use fewer vertices than it stores fails the check instead of writing
    // past the buffer.
    uint64_t vertexCount = 0, storedCount = 0, indexCount = 0;
    // Adds up in 64 bits, so that the check below sees a total too large for 32 bits instead of a
    // wrapped one.
    for (uint32_t k = 0; k < count; ++k) {
        CIGrGeoset* const* const geosetCurr = geosets + k;
        // A geoset is placed by the single matrix world[k], which cannot serve several groups.
        ASSERTMSG(IGrGeosetGetGroupCount(*geosetCurr) <= 1, "IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        vertexCount += IGrGeosetGetVertexCount(*geosetCurr);
        indexCount += IGrGeosetGetIndexCount(*geosetCurr);
        uint32_t stored, storedFvf;
        const void* storedVertices;
        DdiGeosetGetVertices(IGrGeosetGetId(*geosetCurr), &stored, &storedVertices, &storedFvf);
        storedCount += stored;
    }
    ASSERT(storedCount <= 0xFFFFFFFF && indexCount <= 0xFFFFFFFF);

    // The extra byte keeps the request above zero when there is nothing to merge.
    uint8_t* const vertices = (uint8_t*)MEM_ALLOC((size_t)storedCount * stride + 1);
    uint16_t* const indices = (uint16_t*)MEM_ALLOC((size_t)indexCount * sizeof(uint16_t) + 1);
    uint32_t vertexOffset = 0, indexOffset = 0;
    for (uint32_t k = 0; k < count; ++k) {
        CIGrGeoset* const geoset = geosets[k];
        // Taken before the append, which advances vertexOffset; the texture channel calls below
        // need the start of this geoset's vertices.
        uint8_t* const first = vertices + (size_t)vertexOffset * stride;
        IGrGeosetAppendToBuffer(geoset, vertices, fvf, indices, &vertexOffset, &indexOffset, &world[k],
                                &texture[k]);
        for (uint32_t c = 0; c < texCount; ++c) {
            // Code 1 fills the channel with the x and y of the geoset's world translation, the
            // same pair for its vertices; code 2 clears it; other codes leave what the append
            // wrote.
            const uint32_t code = (texChannels >> (4 * c)) & 0xF;
            if (code == 1) {
                const float uv[2] = {world[k].m[0][3], world[k].m[1][3]};
                IGrGeosetFillTexCoords(geoset, first, fvf, stride, uv, c);
            } else if (code == 2) {
                IGrGeosetClearTexCoords(geoset, first, fvf, stride, c);
            }
        }
    }
    ASSERT(vertexOffset == vertexCount);
    ASSERT(indexOffset == indexCount);
    // Both buffers are handed to the new geoset by the TAKE flags, so they are not freed here.
    return IGrGeosetCreate((uint32_t)vertexCount, fvf, vertices, (uint32_t)indexCount, indices,
                           GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
}
