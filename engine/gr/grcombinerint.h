// The model combiner: one transform per vertex group from a model's world
// transforms, and a world-space bound for every submodel.
//
// Geometry is divided into vertex groups, each moved by one to four world
// transforms (the bones of a skinned model). The driver draws a submodel
// with one matrix per group, so a group moved by several world transforms
// gets their plain mean. That work is compiled into a flat program of
// integer words when the geometry changes and replayed whenever a world
// transform changed.
//
// Slots: the first slots of m_combinedTransform are the groups' own, in
// submodel order; world transform k lives in slot m_worldToCombined[k]: the
// slot of the last group it alone moves when there is one; else, when k is
// the lowest world transform of the group with the fewest influences that
// uses it, that group's slot, which the group's mean overwrites at the next
// replay (so a caller sets every world transform before each update); else
// an extra slot after the groups'.
//
// The program is four sections, each a run of entries closed by the word
// GR_COMBINER_END: means of four slots {dst, a, b, c, d}, of three {dst, a,
// b, c}, of two {dst, a, b}, and copies {dst, src}. Running the means with
// most influences first, and within a section in group order, reads every
// world transform before the group holding it is overwritten.
//
// The model record embeds the combiner; all of it runs on the drawing thread,
// and builds share one scratch array, so two builds never run at once.
#pragma once

#include "engine/gr/grmath.h"

#include "base/rtl/core/array.h"

#include <cstdint>

class CIGrIdObject;
class CIGrDynamicGeometry;
class CIGrGeoset;

// Closes each section of the program.
constexpr uint32_t GR_COMBINER_END = 0xFFFFFFFF;
// The most world transforms one vertex group may average.
constexpr uint32_t GR_COMBINER_MAX_INFLUENCES = 4;

// The submodels as the model record shows them to the combiner.
class CIGrCombinerSubmodels {
public:
    virtual uint32_t GetCount() const = 0;
    // The geometry a submodel draws: a geoset (id type DDI_ID_GEOSET) or
    // dynamic geometry (any other id type).
    virtual CIGrIdObject* GetGeometry(uint32_t submodel) const = 0;
    // Where the submodel's world-space bound is kept.
    virtual GrBound* GetBound(uint32_t submodel) = 0;

protected:
    ~CIGrCombinerSubmodels() = default;
};

// The vertex groups a program is compiled from, across all submodels in
// order: each group's influence count, then that many world-transform
// indices in influences.
struct IGrCombinerLayout {
    uint32_t worldCount = 0;
    TArray<uint32_t> submodelGroups;
    TArray<uint32_t> influenceCount;
    TArray<uint32_t> influences;
};

// A sphere {x, y, z, radius}.
struct IGrCombinerSphere {
    float v[4];
};

// The combiner's state, embedded in the model record.
class CIGrCombiner {
public:
    // Where a submodel's dynamic geometry copies its current bound.
    struct DynasetBound {
        CIGrDynamicGeometry* dynaset;
        uint32_t slot;
    };

    CIGrCombiner();
    CIGrCombiner(const CIGrCombiner&) = delete;
    CIGrCombiner& operator=(const CIGrCombiner&) = delete;

    TArray<DynasetBound> m_dynasetToBound;
    // Each group's bound in its own space.
    TArray<GrBound> m_combinedBound;
    int32_t m_combinedDirty = 0;
    // Prefix sums of the submodels' group counts, submodel count + 1 entries.
    TArray<uint32_t> m_submodelRange;
    // The groups' slots, then the world transforms' extra slots.
    TArray<GrMatrix> m_combinedTransform;
    TArray<IGrCombinerSphere> m_combinedTransformedBound;
    TArray<uint32_t> m_instruction;
    // For each world transform, the slot that holds it.
    TArray<int32_t> m_worldToCombined;
};

// Builds everything from the submodels' geometry. Every combined and world
// transform is zero afterwards and the combiner is dirty.
void GrCombinerBuild(CIGrCombiner* combiner, CIGrCombinerSubmodels* submodels);
// Replays the program when dirty, then refreshes the bounds of dynamic
// geometry, the groups' transformed spheres and the submodels' bounds. An
// invalid program entry is repaired instead (GrCombinerRepair) and nothing
// else happens.
void GrCombinerUpdate(CIGrCombiner* combiner, CIGrCombinerSubmodels* submodels, uint32_t modelTag);
// Reports the program entry at word offset and rebuilds.
void GrCombinerRepair(CIGrCombiner* combiner, CIGrCombinerSubmodels* submodels, uint32_t offset,
                      uint32_t modelTag);
// The submodel's slots: count groups from slot first.
void GrCombinerGetSubmodelTransforms(const CIGrCombiner& combiner, uint32_t submodel, uint32_t* count,
                                     uint32_t* first);
// Copies the world transforms out, and back the first min(count, world
// count) of them (around a rebuild; the combiner is dirty afterwards).
void GrCombinerSaveWorld(const CIGrCombiner& combiner, TArray<GrMatrix>* saved);
void GrCombinerRestoreWorld(CIGrCombiner* combiner, uint32_t count, const GrMatrix saved[]);

// World transform index (below the world count, m_worldToCombined.Count())
// as GrModelSetTransform stores it; marks the combiner dirty.
void IGrCombinerSetWorld(CIGrCombiner* combiner, uint32_t index, const GrMatrix& matrix);
GrMatrix* IGrCombinerGetWorld(CIGrCombiner* combiner, uint32_t index);
// A copy for a cloned model.
void IGrCombinerCopy(CIGrCombiner* combiner, const CIGrCombiner& source);

// The steps on their own: compiling the program from plain groups, running
// it (GR_COMBINER_END, or the word offset of the first entry naming a slot
// out of range, nothing after it run), the groups' spheres through their
// combined transforms, and a submodel's world-space bound from its groups.
void IGrCombinerCompile(CIGrCombiner* combiner, const IGrCombinerLayout& layout);
uint32_t IGrCombinerRun(CIGrCombiner* combiner);
void IGrCombinerTransformBounds(CIGrCombiner* combiner);
void IGrCombinerGetSubmodelBound(const CIGrCombiner& combiner, uint32_t submodel, GrBound* bound);

// Merges geosets of at most one vertex group each into one new geoset of
// position, normal and texture sets: geoset k's vertices through world[k],
// its texture set 0 through texture[k]. The sets are the larger of texCount
// and the highest channel texChannels uses; texChannels holds a 4-bit code
// per set (set c in bits 4c..4c+3): 1 writes the geoset's world translation
// (x, y) into set c of its vertices, 2 writes (0, 0). Answers the geoset
// with one reference and no handle.
CIGrGeoset* IGrCombinerMergeGeosets(uint32_t count, CIGrGeoset* const geosets[], const GrMatrix world[],
                                    const GrMatrix texture[], uint32_t texCount, uint32_t texChannels);
