// Model combining: the gather. Each source geometry is checked whole before
// anything of it is kept: its signatures against the skeleton's, then the
// requirements the combine builds on (no lights, lightning or streaks;
// positioned, grouped, normal-bearing vertices without colours; groups of at
// most four bones that use up their lists; visibility records the skeleton
// has tracks for; clouds of non-negative scale). A source that fails is
// skipped with a log line and a result of 0: the files come from the
// archive, and one bad file must not take the figure down.
//
// The checks that need the combos (a combo's vertex format, the path
// tables' limits) run while the source's combos are found; a failure there
// cuts the tables back to their counts from before the source.

#include "engine/model/modelcombineint.h"

#include "engine/model/mdlcloth.h"
#include "engine/model/mdlmaterialint.h"
#include "engine/model/modelfvf.h"
#include "engine/model/model.h"
#include "engine/model/modeltexint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "engine/gr/grddi.h"

#include <cstring>

namespace {

// A stage with this flag names no texture: EnterStageTexture passes its index through unchanged,
// and MissingBlit does not test it for a blit texture.
constexpr uint32_t STAGE_NO_TEXTURE = 0x200000;
constexpr uint32_t GR_TEXFLAG_TRANSFORM = 0x800;
// The low seven bits of a stage's texture index are the name and 0x80 is the cube bit. The
// combined path number takes the name's place, so it must fit the same bits: 128 would read as the
// cube bit.
constexpr uint32_t TEX_NAME_MASK = 0x7F;
constexpr uint32_t TEX_CUBE = 0x80;
// A source word of 0x22 is blit id 2 with its second texture asked for. Ids from
// MODEL_NUM_TEX_BLITIDS up mean an ordinary named texture.
constexpr uint32_t BLIT_ID_MASK = 0x1F;
constexpr uint32_t BLIT_SECOND = 0x20;

// Places in the cloud and emitter records, counted in 32-bit words rather than bytes: word 20
// begins at byte 80.
constexpr uint32_t CLOUD_WORD_BONE = 1;
constexpr uint32_t CLOUD_WORD_MTL = 2;
constexpr uint32_t CLOUD_WORD_SCALE = 4;
constexpr uint32_t CLOUD_WORD_EMITTERS = 20;
constexpr uint32_t CLOUD_WORD_OBSTACLES = 21;
constexpr uint32_t EMITTER_WORD_BONE = 0;

constexpr uint32_t CLOTH_MTL_OFFSET = 8;

constexpr uint32_t VIS_UNSUPPORTED = 1;

// There is no bounds check here, so the caller must keep the word inside its record.
uint32_t Word(const uint8_t* record, uint32_t word) {
    return ByteLoadLe32(record + 4 * (size_t)word);
}

// The table sizes a source's failure cuts back to.
struct SMark {
    // Counts are enough for these tables because finding combos only appends to them. Groups,
    // seams and copies have no mark: they start to grow after the last check that can fail.
    uint32_t combos;
    uint32_t texPaths;
    uint32_t mtlPaths;
    uint32_t binaryStages;
    uint32_t binaryBindings;
    uint32_t binaryConsts;
    // The blit tables are written in place rather than appended to, so they are saved whole.
    // Otherwise a blit id first used by a failed source would keep a path number that has been cut
    // away.
    bool blitUsed[6];
    uint32_t blitPath[6];
};

// Must run before FindCombos, the first step that adds to the tables.
SMark TakeMark(const ModelCombineState& state) {
    SMark mark = {state.combos.Count(),
                  IModelCombinePathCount(state.texPaths),
                  IModelCombinePathCount(state.mtlPaths),
                  state.binaryStages.Count(),
                  state.binaryBindings.Count(),
                  state.binaryConsts.Count(),
                  {},
                  {}};
    memcpy(mark.blitUsed, state.blitUsed, sizeof(mark.blitUsed));
    memcpy(mark.blitPath, state.blitPath, sizeof(mark.blitPath));
    return mark;
}

// Rebuilds the chains from the stored hashes, after the bucket count or the list has changed.
// Combo numbers stay as they are. The bucket count must be a power of two, since count - 1 serves
// as the mask.
void RehashCombos(ModelCombineState* state) {
    for (uint32_t& bucket : state->comboBuckets)
        bucket = MODEL_COMBINE_NONE;
    for (uint32_t index = 0; index < state->combos.Count(); ++index) {
        ModelCombo& combo = state->combos[index];
        uint32_t& bucket = state->comboBuckets[combo.hash & (state->comboBuckets.Count() - 1)];
        combo.hashNext = bucket;
        bucket = index;
    }
}

// Undoes what FindCombos appended. The vertex format it may have set on an older combo is not
// covered here, so Gather clears that first.
void CutBack(ModelCombineState* state, const SMark& mark) {
    state->combos.Shrink(mark.combos);
    IModelCombinePathsCut(&state->texPaths, mark.texPaths);
    IModelCombinePathsCut(&state->mtlPaths, mark.mtlPaths);
    state->binaryStages.Shrink(mark.binaryStages);
    state->binaryBindings.Shrink(mark.binaryBindings);
    state->binaryConsts.Shrink(mark.binaryConsts);
    memcpy(state->blitUsed, mark.blitUsed, sizeof(mark.blitUsed));
    memcpy(state->blitPath, mark.blitPath, sizeof(mark.blitPath));
    // Comes last because it walks the shortened list. The old buckets and links may still name
    // combos that are gone.
    RehashCombos(state);
}

// --- Paths -----------------------------------------------------------------

void RehashPaths(ModelCombinePaths* paths, uint32_t bucketCount) {
    // Callers pass a power of two, as the mask below needs. The hashes must already be in step
    // with the starts, one for each path.
    paths->buckets.SetCount(bucketCount);
    for (uint32_t& bucket : paths->buckets)
        bucket = MODEL_COMBINE_NONE;
    paths->chain.SetCount(paths->starts.Count());
    for (uint32_t number = 0; number < paths->starts.Count(); ++number) {
        uint32_t& bucket = paths->buckets[paths->hashes[number] & (bucketCount - 1)];
        paths->chain[number] = bucket;
        bucket = number;
    }
}

// --- Sources ---------------------------------------------------------------

// Why a source cannot be combined, or null.
struct SSource {
    // Both pointers are borrowed. The lists below are filled in two steps: the tracks by
    // ReadVisibility, the combos and formats by FindCombos, which reads the tracks.
    const CModelGeometryResource* resource;
    const CModelGeometry* geom;
    uint32_t index;
    // Per component, its visibility track (counted from 1, 0 none).
    TArray<uint32_t> geosetTracks;
    TArray<uint32_t> clothTracks;
    TArray<uint32_t> cloudTracks;
    // Per component, its combo, or MODEL_COMBINE_NONE when it is dropped.
    TArray<uint32_t> geosetCombos;
    TArray<uint32_t> clothCombos;
    TArray<uint32_t> cloudCombos;
    // Combos whose vertex format this source's geosets set.
    TArray<uint32_t> formatsSet;
};

// Turns the lists of parts per track into a track per part, the form ComboSet wants. If two
// entries name the same part, the later one wins.
const char* ReadVisibility(const ModelCombineState& state, SSource* source) {
    const CModelGeometry& geom = *source->geom;
    source->geosetTracks.SetCount(geom.m_geoCount);
    source->clothTracks.SetCount(geom.m_clothCount);
    source->cloudTracks.SetCount(geom.m_sCloudCount);
    // A part that no record names keeps 0, which is why tracks count from 1.
    for (uint32_t& track : source->geosetTracks)
        track = 0;
    for (uint32_t& track : source->clothTracks)
        track = 0;
    for (uint32_t& track : source->cloudTracks)
        track = 0;
    // Record n belongs to track n, so a surplus record would give a part a track number the
    // skeleton does not have.
    if (geom.m_visCount > state.skeleton->m_skel.m_visTrackCount)
        return "it has more visibility records than the skeleton has tracks";
    for (uint32_t track = 0; track < geom.m_visCount; ++track) {
        // A record is a count followed by pairs of words, kind and part number. Entry 0 has its
        // kind at byte 4 and its part at byte 8, entry 1 at bytes 12 and 16.
        const uint8_t* const record = geom.m_visRecords[track];
        const uint32_t count = ByteLoadLe32(record);
        for (uint32_t entry = 0; entry < count; ++entry) {
            const uint32_t type = ByteLoadLe32(record + 4 + 8 * (size_t)entry);
            const uint32_t index = ByteLoadLe32(record + 8 + 8 * (size_t)entry);
            TArray<uint32_t>* tracks = nullptr;
            switch (type) {
            case MDL_VIS_GEOSET:
                tracks = &source->geosetTracks;
                break;
            case MDL_VIS_CLOUD:
                tracks = &source->cloudTracks;
                break;
            case MDL_VIS_CLOTH:
                tracks = &source->clothTracks;
                break;
            // Action points get no track here. The jump to the next entry also passes over the
            // range check below, which needs a list to test against.
            case MDL_VIS_ACTION_POINT:
                continue;
            case VIS_UNSUPPORTED:
                LogPrintA(MODEL_COMBINE_LOG_SEVERITY, "unsupported visobject\n");
                return "its visibility names an unsupported kind";
            default:
                return "its visibility names an unknown kind";
            }
            // The part number comes straight from the file and is used as an index in the next
            // step. As an example, record 2 naming geoset 5 sets geosetTracks[5] to 3.
            if (index >= tracks->Count())
                return "its visibility names a part it does not have";
            (*tracks)[index] = track + 1;
        }
    }
    return nullptr;
}

// The checks of the source's own data, before any combo is asked for.
const char* CheckSource(const ModelCombineState& state, SSource* source) {
    // Nothing in the state is changed by these checks, so Gather can return on a failure without
    // cutting anything back. The Add methods rely on them: they copy bones into arrays of fixed
    // size and index by bone number.
    const CModelGeometry& geom = *source->geom;
    if (geom.m_lightCount)
        return "it has lights";
    if (geom.m_lightningSystemCount)
        return "it has lightning";
    if (geom.m_streakSystemCount)
        return "it has streaks";
    for (uint32_t index = 0; index < geom.m_geoCount; ++index) {
        MdlGeoset record;
        MdlGeosetRead(geom.m_geoHdrs[index], &record);
        const uint32_t fvf = record.fvf;
        // AddGeoset reads the position at byte 0, the group at byte 12 and the normal at byte 16
        // of a vertex, so these three have to be present.
        if (!(fvf & GR_FVF_POSITION) || !(fvf & GR_FVF_GROUP) || !(fvf & GR_FVF_NORMAL) ||
            (fvf & GR_FVF_DIFFUSE) || (fvf & GR_FVF_TANGENT_FRAME))
            return "a geoset's vertices lack a position, group or normal, or carry colours";
        // Every group's bones, interned later, and the list used up exactly.
        uint64_t used = 0;
        for (uint32_t group = 0; group < record.groupCount; ++group) {
            const uint32_t count = ByteLoadLe32(record.groups + 4 * (size_t)group);
            // AddGeoset gathers a group's bones in an array of MAX_TRANSFORM_IDS entries, and this
            // limit keeps its loop inside it.
            if (count > MAX_TRANSFORM_IDS)
                return "a group moves with more than four bones";
            used += count;
        }
        // The groups take their bones one after another from a single list. Groups of 1, 3 and 2
        // bones need a list of exactly 6; with any other length a group would read past the end or
        // entries would be left over.
        if (used != record.groupTransformCount)
            return "a geoset's groups do not use up its bone list";
        for (uint32_t entry = 0; entry < record.groupTransformCount; ++entry) {
            // MarkSkinned uses the bone number as an index into the state's bones.
            if (ByteLoadLe32(record.groupTransforms + 4 * (size_t)entry) >= state.boneCount)
                return "a group names a bone the skeleton lacks";
        }
    }
    for (uint32_t index = 0; index < geom.m_clothCount; ++index) {
        const uint8_t* const record = geom.m_clothHdrs[index];
        const uint32_t setCount = ByteLoadLe32(record);
        const uint32_t boneCount = ByteLoadLe32(record + 4);
        // After the head come setCount group sizes and then boneCount bone numbers, so with 3
        // groups the bone at position 2 is word 5 from here.
        const uint8_t* const sets = record + MDL_CLOTH_HEAD_BYTES;
        uint64_t sum = 0;
        for (uint32_t set = 0; set < setCount; ++set) {
            const uint32_t count = ByteLoadLe32(sets + 4 * (size_t)set);
            if (count > MAX_TRANSFORM_IDS)
                return "a cloth group moves with more than four bones";
            sum += count;
        }
        // The sum is kept in 64 bits so that a large group count from the file cannot wrap it
        // round to a matching value.
        if (sum != boneCount)
            return "a cloth's groups do not use up its bone list";
        for (uint32_t bone = 0; bone < boneCount; ++bone) {
            if (ByteLoadLe32(sets + 4 * ((size_t)setCount + bone)) >= state.boneCount)
                return "a cloth names a bone the skeleton lacks";
        }
        const ModelCombineClothLayout layout = IModelCombineClothLayout(record);
        for (uint32_t capsule = 0; capsule < layout.capsuleCount; ++capsule) {
            // Each capsule takes 36 bytes and starts with its bone. A negative number means no
            // bone: it passes here, and AddCloth steps over it.
            const int32_t bone = (int32_t)ByteLoadLe32(record + layout.capsules + 36 * (size_t)capsule);
            if (bone >= 0 && (uint32_t)bone >= state.boneCount)
                return "a cloth's capsule names a bone the skeleton lacks";
        }
    }
    uint64_t obstacles = 0;
    for (uint32_t index = 0; index < geom.m_sCloudCount; ++index) {
        const uint8_t* const record = geom.m_sClouds + (size_t)index * MDL_CLOUD_BYTES;
        float scale;
        const uint32_t scaleWord = Word(record, CLOUD_WORD_SCALE);
        memcpy(&scale, &scaleWord, sizeof(scale));
        // Written as a negated comparison so that a scale that is not a number is refused too,
        // since every ordered comparison with NaN is false.
        if (!(scale >= 0.0f))
            return "a cloud's scale is negative";
        // A cloud may have a negative bone; AddCloud then marks nothing for it.
        const int32_t bone = (int32_t)Word(record, CLOUD_WORD_BONE);
        if (bone >= 0 && (uint32_t)bone >= state.boneCount)
            return "a cloud names a bone the skeleton lacks";
        obstacles += Word(record, CLOUD_WORD_OBSTACLES);
    }
    // The clouds' obstacles lie end to end in cloud order, and Gather finds each cloud's first one
    // by adding up the counts before it. The total therefore has to fit the source's own list.
    if (obstacles > geom.m_obstacleCount)
        return "its clouds' obstacles run past its own";
    for (uint32_t index = 0; index < geom.m_emitterCount; ++index) {
        // The bone is compared unsigned, so a stored -1 reads as 0xFFFFFFFF and is refused. Unlike
        // a cloud, an emitter must have a bone.
        if (Word(geom.m_emitters + (size_t)index * MDL_EMITTER_BYTES, EMITTER_WORD_BONE) >= state.boneCount)
            return "an emitter names a bone the skeleton lacks";
    }
    return ReadVisibility(state, source);
}

// --- Combos ----------------------------------------------------------------

// The path number of a texture name of the source, resolved as the source's
// loader would; false when the name is past the source's names or the table
// is full.
bool EnterTexture(ModelCombineState* state, const SSource& source, uint32_t name, bool dedupe,
                  uint32_t* number) {
    const CModelGeometry& geom = *source.geom;
    // Names are indexes into the source's own name table. The number handed out afterwards belongs
    // to the combined path table.
    if (name >= geom.m_baseTexNameCount)
        return false;
    char16_t resolved[OS_MAX_PATH];
    // A name that does not resolve is entered as an empty path. It takes a number like any other
    // and does not fail the source.
    if (!IModelTexResolveName(source.resource->m_fileName, geom.m_baseTexNames[name], resolved, OS_MAX_PATH))
        resolved[0] = 0;
    *number = IModelCombinePathAdd(&state->texPaths, resolved, dedupe);
    // The limit is tested after the path has been added, so an overfull table holds the extra path
    // until Gather cuts it back.
    return *number < MODEL_COMBINE_TEX_PATHS;
}

// A stage's texture: a blit id's once per id, with its second name beside
// it when the stage asks for one.
bool EnterStageTexture(ModelCombineState* state, const SSource& source, uint32_t flags, uint32_t texIndex,
                       uint32_t texSource, uint32_t* texBits) {
    if (flags & STAGE_NO_TEXTURE) {
        *texBits = texIndex;
        return true;
    }
    // A texture index of 0x85 is name 5 with the cube bit. If its path gets number 3, the stage
    // ends up with 0x83.
    const uint32_t name = texIndex & TEX_NAME_MASK;
    const uint32_t blit = texSource & BLIT_ID_MASK;
    uint32_t number = 0;
    if (blit < MODEL_NUM_TEX_BLITIDS) {
        // The first stage to use a blit id settles its path for the whole combine. Later stages
        // with that id, from this source or another, get the same number whatever name they carry.
        if (!state->blitUsed[blit]) {
            // Looking for duplicates is turned off so that both names are sure to get new entries.
            // The second then lands at the first's number plus 1, which is why its own number is
            // not kept.
            if (!EnterTexture(state, source, name, false, &number))
                return false;
            uint32_t second = 0;
            // A second name past the end of the name table is left out and does not fail the
            // source.
            if ((texSource & BLIT_SECOND) && name + 1 < source.geom->m_baseTexNameCount &&
                !EnterTexture(state, source, name + 1, false, &second))
                return false;
            // Set after both names have been entered, so an id counts as used once its whole entry
            // exists.
            state->blitUsed[blit] = true;
            state->blitPath[blit] = number;
        }
        number = state->blitPath[blit];
    } else if (!EnterTexture(state, source, name, true, &number)) {
        return false;
    }
    *texBits = number | (texIndex & TEX_CUBE);
    return true;
}

// True when a stage draws from a blit id for which MdlCombine was given no texture. Stages with an
// ordinary named texture do not count as missing one.
bool MissingBlit(const ModelCombineState& state, uint32_t flags, uint32_t texSource) {
    const uint32_t blit = texSource & BLIT_ID_MASK;
    return !(flags & STAGE_NO_TEXTURE) && blit < MODEL_NUM_TEX_BLITIDS && !state.blitTextures[blit];
}

// Texture and material names have become path numbers by now, so equal numbers mean the same path
// even across sources. The vertex format is left out, as a new combo has none yet; FindCombos
// checks it afterwards.
bool CombosEqual(const ModelCombineState& state, const ModelCombo& a, const ModelCombo& b) {
    if (a.type != b.type || a.visTrack != b.visTrack)
        return false;
    if (a.type == MODEL_COMBO_LAYERED) {
        const MdlLayeredMtl& x = a.layered;
        const MdlLayeredMtl& y = b.layered;
        if (x.flags != y.flags || x.flags2 != y.flags2 || x.stageCount != y.stageCount ||
            x.sortOrder != y.sortOrder || x.animHash != y.animHash || x.pixelShaderId != y.pixelShaderId)
            return false;
        for (uint32_t stage = 0; stage < x.stageCount; ++stage) {
            for (uint32_t column = 0; column < MDL_STAGE_COLUMNS; ++column) {
                // The transform index is skipped because MakeLayered clears it. The transform hash
                // in another column still tells two animations apart.
                if (column != MDL_STAGE_TRANSFORM_INDEX && a.stages[stage][column] != b.stages[stage][column])
                    return false;
            }
        }
        return true;
    }
    const MdlBinaryMtl& x = a.binary;
    const MdlBinaryMtl& y = b.binary;
    // The constants of the two materials lie at different places, so lengths are compared rather
    // than ends: 4 to 7 and 10 to 13 both hold three.
    const uint32_t constCount = x.endConst - x.firstConst;
    if (x.flags != y.flags || x.flags2 != y.flags2 || x.nameIndex != y.nameIndex ||
        x.stageCount != y.stageCount || x.animHash != y.animHash || constCount != y.endConst - y.firstConst ||
        x.bindingCount != y.bindingCount)
        return false;
    // The stage, constant and binding counts were found equal above, so one index can walk both
    // ranges in each of these loops.
    for (uint32_t k = 0; k < x.stageCount; ++k) {
        const MdlBinaryStage& s = state.binaryStages[a.firstStage + k];
        const MdlBinaryStage& t = state.binaryStages[b.firstStage + k];
        if (s.flags != t.flags || s.texIndex != t.texIndex || s.blit != t.blit)
            return false;
    }
    for (uint32_t k = 0; k < constCount; ++k) {
        const MdlBinaryConst& s = state.binaryConsts[a.firstConst + k];
        const MdlBinaryConst& t = state.binaryConsts[b.firstConst + k];
        if (s.value0 != t.value0 || s.value1 != t.value1 || strcmp(s.name, t.name))
            return false;
    }
    for (uint32_t k = 0; k < x.bindingCount; ++k) {
        const MdlBinaryBinding& s = state.binaryBindings[a.firstBinding + k];
        const MdlBinaryBinding& t = state.binaryBindings[b.firstBinding + k];
        if (s.flags != t.flags || s.transformHash != t.transformHash)
            return false;
    }
    return true;
}

// A new combo of a layered material; false when the source cannot give one.
bool MakeLayered(ModelCombineState* state, const SSource& source, uint32_t mtlIndex, ModelCombo* combo,
                 bool* dropped) {
    const CModelGeometry& geom = *source.geom;
    const MdlLayeredMtl& mtl = geom.m_layeredMtls[mtlIndex];
    // The combo holds its stages in an array with MDL_LAYERED_MTL_STAGE_MAX places, and the copy
    // below has no other limit.
    if (mtl.stageCount > MDL_LAYERED_MTL_STAGE_MAX)
        return false;
    uint32_t firstStage = 0;
    // Materials do not store where their stages begin; the stages lie end to end in material
    // order. With counts of 2, 1 and 3, material 2 starts at stage 3.
    for (uint32_t k = 0; k < mtlIndex; ++k)
        firstStage += geom.m_layeredMtls[k].stageCount;
    if ((uint64_t)firstStage + mtl.stageCount > geom.m_layeredStageCount)
        return false;
    const uint32_t* const base = geom.m_layeredStages;
    const uint32_t count = geom.m_layeredStageCount;
    // The stage table is stored by column, with all stages of one column together. With 10 stages,
    // column 2 of stage 3 is entry 23.
    const auto column = [base, count](uint32_t c, uint32_t stage) { return base[(size_t)c * count + stage]; };
    const bool filter = state->target->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_COMBINE_FILTER;
    // With the filter on, one stage without its blit texture drops the whole component. This pass
    // runs before any path is entered, so a dropped material leaves nothing in the tables, and it
    // returns true because dropping is no failure.
    for (uint32_t k = 0; k < mtl.stageCount; ++k) {
        if (filter && MissingBlit(*state, column(MDL_STAGE_FLAGS, firstStage + k),
                                  column(MDL_STAGE_TEX_SOURCE, firstStage + k))) {
            *dropped = true;
            return true;
        }
    }
    combo->type = MODEL_COMBO_LAYERED;
    combo->layered = mtl;
    // The source's animation index means nothing in the combined model; the animation hash stays
    // and is what CombosEqual compares.
    combo->layered.animIndex = 0;
    // The hash takes in the flags and each stage's flags and operation, but no texture number.
    // Materials that differ in textures alone share a chain, and CombosEqual tells them apart.
    combo->hash = mtl.flags;
    for (uint32_t k = 0; k < mtl.stageCount; ++k) {
        const uint32_t stage = firstStage + k;
        const uint32_t flags = column(MDL_STAGE_FLAGS, stage);
        // A stage animated by a texture transform must say so.
        if (column(MDL_STAGE_TRANSFORM_HASH, stage) && !(flags & GR_TEXFLAG_TRANSFORM))
            return false;
        for (uint32_t c = 0; c < MDL_STAGE_COLUMNS; ++c)
            combo->stages[k][c] = column(c, stage);
        // Cleared after the copy of all columns, which brought the source's value with it.
        combo->stages[k][MDL_STAGE_TRANSFORM_INDEX] = 0;
        // The path number overwrites the source's texture index that was just copied into this
        // cell.
        if (!EnterStageTexture(state, source, flags, column(MDL_STAGE_TEX_INDEX, stage),
                               column(MDL_STAGE_TEX_SOURCE, stage), &combo->stages[k][MDL_STAGE_TEX_INDEX]))
            return false;
        combo->hash = IModelCombineHashStep(combo->hash, flags);
        combo->hash = IModelCombineHashStep(combo->hash, column(MDL_STAGE_OP, stage));
    }
    return true;
}

bool MakeBinary(ModelCombineState* state, const SSource& source, uint32_t binaryIndex, ModelCombo* combo,
                bool* dropped) {
    const MdlBinaryMtls& binary = source.geom->m_binaryMtls;
    const MdlBinaryMtl& mtl = binary.mtls[binaryIndex];
    uint32_t firstStage = 0;
    uint32_t firstBinding = 0;
    // Stages and bindings lie end to end in material order, so their starts are summed. Constants
    // need no sum, as each material stores its own first and end.
    for (uint32_t k = 0; k < binaryIndex; ++k) {
        firstStage += binary.mtls[k].stageCount;
        firstBinding += binary.mtls[k].bindingCount;
    }
    // The sums are made in 64 bits so that they cannot wrap below the limit. First and end are
    // compared as well, since their difference is used as a count.
    if ((uint64_t)firstStage + mtl.stageCount > binary.stageCount ||
        (uint64_t)firstBinding + mtl.bindingCount > binary.bindingCount || mtl.endConst > binary.constCount ||
        mtl.firstConst > mtl.endConst)
        return false;
    const bool filter = state->target->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_COMBINE_FILTER;
    // As for layered materials, the filter is applied before the first path or array entry is
    // made.
    for (uint32_t k = 0; k < mtl.stageCount; ++k) {
        const MdlBinaryStage& stage = binary.stages[firstStage + k];
        if (filter && MissingBlit(*state, stage.flags, stage.blit)) {
            *dropped = true;
            return true;
        }
    }
    if (mtl.nameIndex >= source.geom->m_mtlNameCount)
        return false;
    char16_t resolved[OS_MAX_PATH];
    if (!IModelTexResolveName(source.resource->m_fileName, source.geom->m_mtlNames[mtl.nameIndex], resolved,
                              OS_MAX_PATH))
        resolved[0] = 0;
    // Duplicates are looked for here, so sources sharing a material file get the same number. That
    // number replaces the source's name index and also starts the hash.
    const uint32_t amat = IModelCombinePathAdd(&state->mtlPaths, resolved, true);
    if (amat >= MODEL_COMBINE_MTL_PATHS)
        return false;
    combo->type = MODEL_COMBO_BINARY;
    combo->binary = mtl;
    combo->binary.animIndex = 0;
    combo->binary.nameIndex = amat;
    combo->hash = amat;
    // The material's stages are appended in one run from here, as are its bindings and constants
    // below. If a stage fails midway, the entries already made stay until Gather's cut.
    combo->firstStage = state->binaryStages.Count();
    for (uint32_t k = 0; k < mtl.stageCount; ++k) {
        // A copy, because its texture index is rewritten to the combined numbering and the source
        // has to stay as it is.
        MdlBinaryStage stage = binary.stages[firstStage + k];
        if (!EnterStageTexture(state, source, stage.flags, stage.texIndex, stage.blit, &stage.texIndex))
            return false;
        state->binaryStages.Add(stage);
        combo->hash = IModelCombineHashStep(combo->hash, stage.texIndex & TEX_NAME_MASK);
    }
    combo->firstBinding = state->binaryBindings.Count();
    for (uint32_t k = 0; k < mtl.bindingCount; ++k) {
        MdlBinaryBinding binding = binary.bindings[firstBinding + k];
        // Cleared like the animation index; the binding is still known by its transform hash.
        binding.transformIndex = 0;
        state->binaryBindings.Add(binding);
    }
    combo->firstConst = state->binaryConsts.Count();
    for (uint32_t k = mtl.firstConst; k < mtl.endConst; ++k)
        state->binaryConsts.Add(binary.consts[k]);
    // The range is moved to the combined list. Constants 5 to 8 of the source, added when 20 are
    // already there, become 20 to 23.
    combo->binary.firstConst = combo->firstConst;
    combo->binary.endConst = state->binaryConsts.Count();
    return true;
}

// The combo of a component: its number, MODEL_COMBINE_NONE when the filter
// drops it; false when the source fails a requirement.
bool ComboSet(ModelCombineState* state, const SSource& source, uint32_t mtlIndex, uint32_t visTrack,
              uint32_t* comboIndex) {
    const CModelGeometry& geom = *source.geom;
    ModelCombo combo = {};
    // The track is part of what makes a combo, so the same material under two visibility tracks
    // gives two combos.
    combo.visTrack = visTrack;
    // No format yet: the first geoset to use the combo sets it, and clouds and cloths leave it
    // alone.
    combo.fvf = MODEL_COMBINE_NONE;
    bool dropped = false;
    // MakeBinary appends to these arrays before it is known whether the combo is new. The counts
    // from before let a match take the copies out again.
    const uint32_t binaryStages = state->binaryStages.Count();
    const uint32_t binaryBindings = state->binaryBindings.Count();
    const uint32_t binaryConsts = state->binaryConsts.Count();
    // Material numbers run through the layered ones first and then the binary ones. With 5 layered
    // and 3 binary, number 6 is binary 1 and number 8 fails. The subtraction in the second branch
    // cannot wrap, as the number is at least the layered count there.
    if (mtlIndex < geom.m_layeredMtlCount) {
        if (!MakeLayered(state, source, mtlIndex, &combo, &dropped))
            return false;
    } else if (mtlIndex - geom.m_layeredMtlCount < geom.m_binaryMtls.mtlCount) {
        if (!MakeBinary(state, source, mtlIndex - geom.m_layeredMtlCount, &combo, &dropped))
            return false;
    } else {
        return false;
    }
    if (dropped) {
        *comboIndex = MODEL_COMBINE_NONE;
        return true;
    }
    const uint32_t bucketMask = state->comboBuckets.Count() - 1;
    for (uint32_t at = state->comboBuckets[combo.hash & bucketMask]; at != MODEL_COMBINE_NONE;
         at = state->combos[at].hashNext) {
        // The stored hash is compared first to spare the full comparison for combos that merely
        // share a bucket. On a match the path tables need no cut: an equal combo has the same path
        // numbers, so this one entered none of its own.
        if (state->combos[at].hash == combo.hash && CombosEqual(*state, state->combos[at], combo)) {
            // The new one's copies of the binary arrays go again.
            state->binaryStages.Shrink(binaryStages);
            state->binaryBindings.Shrink(binaryBindings);
            state->binaryConsts.Shrink(binaryConsts);
            *comboIndex = at;
            return true;
        }
    }
    *comboIndex = state->combos.Add(combo);
    // The table doubles past two combos per bucket: 8 buckets become 16 with the 17th combo. The
    // rebuild links the new combo too, so linking by hand is left to the other branch, where the
    // old mask still holds.
    if (state->combos.Count() > state->comboBuckets.Count() * 2) {
        state->comboBuckets.SetCount(state->comboBuckets.Count() * 2);
        RehashCombos(state);
    } else {
        uint32_t& bucket = state->comboBuckets[combo.hash & bucketMask];
        state->combos[*comboIndex].hashNext = bucket;
        bucket = *comboIndex;
    }
    return true;
}

// Every component's combo, and the vertex formats of the source's geosets
// against their combos'. Null, or why the source fails.
const char* FindCombos(ModelCombineState* state, SSource* source) {
    const CModelGeometry& geom = *source->geom;
    source->cloudCombos.SetCount(geom.m_sCloudCount);
    source->clothCombos.SetCount(geom.m_clothCount);
    source->geosetCombos.SetCount(geom.m_geoCount);
    // Clouds go first, then cloths, then geosets. This order decides the numbers that new combos
    // and paths receive.
    for (uint32_t index = 0; index < geom.m_sCloudCount; ++index) {
        const uint8_t* const record = geom.m_sClouds + (size_t)index * MDL_CLOUD_BYTES;
        if (!ComboSet(state, *source, Word(record, CLOUD_WORD_MTL), source->cloudTracks[index],
                      &source->cloudCombos[index]))
            return "a cloud's material cannot be combined";
    }
    for (uint32_t index = 0; index < geom.m_clothCount; ++index) {
        const uint32_t mtl = ByteLoadLe32(geom.m_clothHdrs[index] + CLOTH_MTL_OFFSET);
        if (!ComboSet(state, *source, mtl, source->clothTracks[index], &source->clothCombos[index]))
            return "a cloth's material cannot be combined";
    }
    for (uint32_t index = 0; index < geom.m_geoCount; ++index) {
        MdlGeoset record;
        MdlGeosetRead(geom.m_geoHdrs[index], &record);
        uint32_t& comboIndex = source->geosetCombos[index];
        if (!ComboSet(state, *source, record.mtlIndex, source->geosetTracks[index], &comboIndex))
            return "a geoset's material cannot be combined";
        // The filter dropped this geoset, so it has no combo whose format could be set or checked.
        if (comboIndex == MODEL_COMBINE_NONE)
            continue;
        // Taken after ComboSet, which may have added to the combo list.
        ModelCombo& combo = state->combos[comboIndex];
        if (combo.fvf == MODEL_COMBINE_NONE) {
            // The combo may be an older one that so far had clouds or cloths alone. Gather uses
            // this list to take the format away again if the source fails later on.
            source->formatsSet.Add(comboIndex);
            combo.fvf = record.fvf;
            combo.stride = record.stride;
        } else if (combo.fvf != record.fvf) {
            return "a geoset's vertex format differs from its part's";
        }
    }
    return nullptr;
}

// --- Adding the components -------------------------------------------------

uint32_t GroupHash(const uint32_t bones[], uint32_t count) {
    uint32_t hash = 0;
    for (uint32_t k = 0; k < count; ++k)
        hash = IModelCombineHashStep(hash, bones[k]);
    return hash;
}

// An insertion sort, enough for at most four entries: 7, 3, 5 becomes 3, 7, 5 and then 3, 5, 7.
// Equal bones are kept, not merged.
void SortBones(uint32_t bones[], uint32_t count) {
    for (uint32_t i = 1; i < count; ++i) {
        for (uint32_t j = i; j > 0 && bones[j - 1] > bones[j]; --j) {
            const uint32_t bone = bones[j];
            bones[j] = bones[j - 1];
            bones[j - 1] = bone;
        }
    }
}

// Group numbers do not change here, so those already stored in the group maps and copies remain
// valid.
void RehashGroups(ModelCombineState* state) {
    for (uint32_t& bucket : state->groupBuckets)
        bucket = MODEL_COMBINE_NONE;
    for (uint32_t index = 0; index < state->groups.Count(); ++index) {
        ModelCombineGroup& group = state->groups[index];
        uint32_t& bucket = state->groupBuckets[group.hash & (state->groupBuckets.Count() - 1)];
        group.hashNext = bucket;
        bucket = index;
    }
}

// CheckSource has compared every bone that the Add methods pass in with the bone count.
void MarkSkinned(ModelCombineState* state, uint32_t bone) {
    ASSERT(bone < state->boneCount);
    state->bones[bone].mark = MODEL_COMBINE_BONE_SKINNED;
}

// The interned group of bones, its copy sorted, in the combo.
uint32_t InternGroup(ModelCombineState* state, uint32_t combo, const uint32_t bones[], uint32_t count);

// Works in three steps: add the geoset's counts to its combo, intern its groups, then split its
// vertices into copies. It returns no failure; the source has passed its checks by now.
void AddGeoset(ModelCombineState* state, const SSource& source, uint32_t index, uint32_t comboIndex) {
    ModelCombineGeoset geoset = {};
    geoset.combo = comboIndex;
    geoset.source = source.index;
    MdlGeosetRead(source.geom->m_geoHdrs[index], &geoset.record);
    const MdlGeoset& record = geoset.record;
    ModelCombo& combo = state->combos[comboIndex];
    combo.vertexSum += record.vertexCount;
    for (uint32_t level = 0; level < 3; ++level)
        combo.indexSums[level] += record.indexCount[level];
    ++combo.geosetCount;

    // The source's group g is found again at firstGroupMap + g, which turns the group number
    // stored in a vertex into a combined one.
    geoset.firstGroupMap = state->groupMaps.Count();
    uint32_t at = 0;
    for (uint32_t group = 0; group < record.groupCount; ++group) {
        // The running start walks the shared bone list: after groups of 2 and 3 bones, the next
        // one reads from entry 5.
        const uint32_t count = ByteLoadLe32(record.groups + 4 * (size_t)group);
        uint32_t bones[MAX_TRANSFORM_IDS];
        ASSERTMSG(count <= MAX_TRANSFORM_IDS, "transformCount <= MAX_TRANSFORM_IDS");
        for (uint32_t k = 0; k < count; ++k)
            bones[k] = ByteLoadLe32(record.groupTransforms + 4 * (size_t)(at + k));
        at += count;
        state->groupMaps.Add(InternGroup(state, comboIndex, bones, count));
    }
    ASSERTMSG(at == record.groupTransformCount, "transforms==transTerm");
    geoset.firstVertexMap = state->vertexMaps.Count();
    // Room for one entry per vertex is set aside here; no value is written to it in this method.
    state->vertexMaps.SetCount(geoset.firstVertexMap + record.vertexCount);
    const uint32_t geosetIndex = state->geosets.Add(geoset);

    // Runs of vertices of one group; seam vertices alone.
    uint32_t seamIndex = 0;
    uint32_t vertex = 0;
    // With 10 vertices, a seam at 4 and a change of group at 7, this makes four copies: 0 to 3, 4
    // alone, 5 to 6, and 7 to 9.
    while (vertex < record.vertexCount) {
        const uint8_t* const bytes = record.vertices + (size_t)vertex * record.stride;
        // The group number follows the three floats of the position.
        const uint32_t sourceGroup = ByteLoadLe32(bytes + 12);
        ASSERT(sourceGroup < record.groupCount);
        const uint32_t group = state->groupMaps[geoset.firstGroupMap + sourceGroup];
        // A seam record is 12 bytes: the vertex and two keys. The next record alone is looked at,
        // so the records must come in rising vertex order; one out of order would be left over at
        // the end.
        const bool isSeam =
            seamIndex < record.seamCount && ByteLoadLe32(record.seams + 12 * (size_t)seamIndex) == vertex;
        if (!isSeam) {
            uint32_t end = vertex + 1;
            // The run also has to stop before the next seam vertex, even one of the same group.
            // Without seams left, the vertex count is the limit.
            uint32_t nextSeam = seamIndex < record.seamCount
                                    ? ByteLoadLe32(record.seams + 12 * (size_t)seamIndex)
                                    : record.vertexCount;
            while (end < record.vertexCount && end < nextSeam &&
                   ByteLoadLe32(record.vertices + (size_t)end * record.stride + 12) == sourceGroup)
                ++end;
            ModelCombineCopy copy = {geosetIndex,        vertex, end - vertex, group, MODEL_COMBINE_NONE,
                                     MODEL_COMBINE_NONE, false};
            state->copies.Add(copy);
            ++state->groups[group].copyCount;
            const ModelCombineGroup& data = state->groups[group];
            // A plain vertex needs its group's bones in the combined model, so they are marked at
            // once. For a seam vertex the group is noted on the seam instead, with no mark made
            // here.
            for (uint32_t k = 0; k < data.boneCount; ++k)
                MarkSkinned(state, data.bones[k]);
            vertex = end;
            continue;
        }
        const uint8_t* const seamRecord = record.seams + 12 * (size_t)seamIndex;
        const uint32_t keyA = ByteLoadLe32(seamRecord + 4);
        const uint32_t keyB = ByteLoadLe32(seamRecord + 8);
        ++seamIndex;
        // The seam vertex of the key pair, made with this vertex's position
        // and normal when new.
        const uint32_t hash = keyA + keyB;
        // The sum is the same for keys 3, 5 and 5, 3, so both fall in one bucket, but the search
        // compares the keys in order and keeps them as two seams.
        uint32_t seam = state->seamBuckets[hash & (state->seamBuckets.Count() - 1)];
        while (seam != MODEL_COMBINE_NONE &&
               (state->seams[seam].keyA != keyA || state->seams[seam].keyB != keyB))
            seam = state->seams[seam].hashNext;
        if (seam == MODEL_COMBINE_NONE) {
            // The first vertex with these keys gives the seam its position and normal. Later ones,
            // whatever geoset they come from, join it and leave both unchanged.
            ModelCombineSeam made = {};
            made.keyA = keyA;
            made.keyB = keyB;
            for (uint32_t axis = 0; axis < 3; ++axis) {
                made.position[axis] = ByteLoadLeF32(bytes + 4 * (size_t)axis);
                made.normal[axis] = ByteLoadLeF32(bytes + 16 + 4 * (size_t)axis);
            }
            made.firstCmd = MODEL_COMBINE_NONE;
            made.firstGroup = MODEL_COMBINE_NONE;
            uint32_t& bucket = state->seamBuckets[hash & (state->seamBuckets.Count() - 1)];
            made.hashNext = bucket;
            seam = state->seams.Add(made);
            bucket = seam;
        }
        // The two lists grow together, so an entry has the same number in both: one holds the
        // group, the other the link to the seam's previous entry. A group is entered again each
        // time a vertex brings it.
        state->seamGroupNext.Add(state->seams[seam].firstGroup);
        state->seams[seam].firstGroup = state->seamGroups.Add(group);

        // The copy is made before it is known whether it repeats an earlier one; the branches
        // below settle that.
        const uint32_t copyIndex =
            state->copies.Add({geosetIndex, vertex, 1, group, seam, MODEL_COMBINE_NONE, false});
        // A seam has one command for each combo and each distinct set of texture coordinates
        // within it. The search ends at a command whose first copy matches this vertex, or with
        // none.
        uint32_t cmd = state->seams[seam].firstCmd;
        for (; cmd != MODEL_COMBINE_NONE; cmd = state->seamCmds[cmd].next) {
            const ModelCombineSeamCmd& found = state->seamCmds[cmd];
            if (found.combo != comboIndex)
                continue;
            const ModelCombineCopy& first = state->copies[found.firstCopy];
            const ModelCombineGeoset& firstGeoset = state->geosets[first.geoset];
            const uint8_t* const firstBytes =
                firstGeoset.record.vertices + (size_t)first.first * firstGeoset.record.stride;
            // Without texture coordinates every copy is alike.
            if (!(combo.fvf & GR_FVF_TEXCOORD_MASK) ||
                ModelFvfTexCoordsEqual(combo.fvf, combo.stride, firstBytes, bytes))
                break;
        }
        if (cmd != MODEL_COMBINE_NONE) {
            // A repeat is hung at the tail of the command's chain, which the command remembers.
            // With copies 10, 14 and 20 alike, 10 stays the first, the links run 10 to 14 to 20,
            // and 20 is the tail. Repeats do not raise the group's copy count.
            ModelCombineSeamCmd& found = state->seamCmds[cmd];
            ModelCombineCopy& copy = state->copies[copyIndex];
            copy.further = true;
            const uint32_t last =
                found.lastFurther == MODEL_COMBINE_NONE ? found.firstCopy : found.lastFurther;
            state->copies[last].furtherNext = copyIndex;
            found.lastFurther = copyIndex;
        } else {
            // The new command goes to the front of the seam's chain, with this copy as its first.
            // It is counted in the group, since it is no repeat.
            const uint32_t made =
                state->seamCmds.Add({comboIndex, copyIndex, MODEL_COMBINE_NONE, state->seams[seam].firstCmd});
            state->seams[seam].firstCmd = made;
            ++state->groups[group].copyCount;
        }
        // Growth waits until the seam is no longer being used by bucket. The links are rebuilt
        // from the keys, and seam numbers stay the same.
        if (state->seams.Count() > state->seamBuckets.Count() * 2) {
            state->seamBuckets.SetCount(state->seamBuckets.Count() * 2);
            for (uint32_t& bucket : state->seamBuckets)
                bucket = MODEL_COMBINE_NONE;
            for (uint32_t k = 0; k < state->seams.Count(); ++k) {
                const uint32_t h = state->seams[k].keyA + state->seams[k].keyB;
                uint32_t& bucket = state->seamBuckets[h & (state->seamBuckets.Count() - 1)];
                state->seams[k].hashNext = bucket;
                bucket = k;
            }
        }
        ++vertex;
    }
    ASSERTMSG(vertex == record.vertexCount, "srcVertexIndex == geoHdr.vertexCount");
    ASSERTMSG(seamIndex == record.seamCount, "seamTerm==currSeamVert");
}

void AddCloth(ModelCombineState* state, const SSource& source, uint32_t index, uint32_t comboIndex) {
    const uint8_t* const record = source.geom->m_clothHdrs[index];
    // The record is kept as a pointer into the source, as are those of geosets, emitters, clouds
    // and obstacles, so the sources must stay in place until the combine has finished.
    state->cloths.Add({comboIndex, source.index, record});
    const uint32_t setCount = ByteLoadLe32(record);
    const uint32_t boneCount = ByteLoadLe32(record + 4);
    const uint8_t* const sets = record + MDL_CLOTH_HEAD_BYTES;
    uint32_t at = 0;
    // The group numbers are not stored with the cloth. Interning the same bones again for this
    // combo returns the same number, so they can be asked for later.
    for (uint32_t set = 0; set < setCount; ++set) {
        const uint32_t count = ByteLoadLe32(sets + 4 * (size_t)set);
        uint32_t bones[MAX_TRANSFORM_IDS];
        for (uint32_t k = 0; k < count; ++k) {
            bones[k] = ByteLoadLe32(sets + 4 * ((size_t)setCount + at + k));
            MarkSkinned(state, bones[k]);
        }
        at += count;
        InternGroup(state, comboIndex, bones, count);
    }
    ASSERTMSG(at == boneCount, "transCount==cloth.transCount");
    const ModelCombineClothLayout layout = IModelCombineClothLayout(record);
    for (uint32_t capsule = 0; capsule < layout.capsuleCount; ++capsule) {
        const int32_t bone = (int32_t)ByteLoadLe32(record + layout.capsules + 36 * (size_t)capsule);
        if (bone < 0)
            continue;
        // A capsule follows a single bone, so it gets a group of one, shared with any other group
        // of just that bone in the combo.
        const uint32_t one = (uint32_t)bone;
        MarkSkinned(state, one);
        InternGroup(state, comboIndex, &one, 1);
    }
}

void AddCloud(ModelCombineState* state, const SSource& source, uint32_t index, uint32_t comboIndex,
              uint32_t firstObstacle) {
    const CModelGeometry& geom = *source.geom;
    const uint8_t* const record = geom.m_sClouds + (size_t)index * MDL_CLOUD_BYTES;
    // Emitters and obstacles are appended to shared lists, and the cloud keeps where its own
    // begin. The emitter count starts at 0 and grows with those actually found.
    ModelCombineCloud cloud = {comboIndex,
                               source.index,
                               record,
                               state->emitters.Count(),
                               0,
                               state->obstacles.Count(),
                               Word(record, CLOUD_WORD_OBSTACLES)};
    // The cloud's emitters in their places within it.
    const uint32_t owned = Word(record, CLOUD_WORD_EMITTERS);
    // The source may list emitters in any order. Each place is searched for in turn, so ordinals
    // 2, 0, 1 are added as 0, 1, 2. A place without an emitter is passed over, and if two claim
    // the same place the first is taken.
    for (uint32_t ordinal = 0; ordinal < owned; ++ordinal) {
        for (uint32_t emitter = 0; emitter < geom.m_emitterCount; ++emitter) {
            if (geom.m_emitterClouds[emitter] == index && geom.m_emitterOrdinals[emitter] == ordinal) {
                const uint8_t* const bytes = geom.m_emitters + (size_t)emitter * MDL_EMITTER_BYTES;
                state->emitters.Add(bytes);
                ++cloud.emitterCount;
                break;
            }
        }
    }
    for (uint32_t k = 0; k < cloud.obstacleCount; ++k) {
        // Obstacles and their types are added in pairs, so one index serves both lists.
        state->obstacles.Add(geom.m_obstacles + (size_t)(firstObstacle + k) * MDL_OBSTACLE_BYTES);
        state->obstacleTypes.Add(ByteLoadLe32(geom.m_obstacleValues + (size_t)(firstObstacle + k) * 4));
    }
    // The cloud's transform is its bone's, the root's too.
    const int32_t bone = (int32_t)Word(record, CLOUD_WORD_BONE);
    if (bone >= 0)
        MarkSkinned(state, (uint32_t)bone);
    state->clouds.Add(cloud);
}

// Action points a source's emitters would add, per bone, beside those
// already there: a bone counts at most 30, and an emitter names its point
// in a byte.
const char* CheckEmitters(const ModelCombineState& state, const SSource& source) {
    // Runs before the source's clouds are added and changes nothing in the state, so a refusal
    // here can still be undone by the cut.
    const CModelGeometry& geom = *source.geom;
    TArray<uint32_t> perBone;
    perBone.SetCount(state.boneCount);
    for (uint32_t& count : perBone)
        count = 0;
    const ModelActionPoint* const points = state.skeleton->m_skel.m_actionPoints;
    // With the filter on, the skeleton's own action points are left out of both counts.
    const bool filter = state.target->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_COMBINE_FILTER;
    uint32_t total = state.emitters.Count() + (filter ? 0 : state.skeleton->m_skel.m_actionPointCount);
    for (const uint8_t* const emitter : state.emitters)
        ++perBone[Word(emitter, EMITTER_WORD_BONE)];
    for (uint32_t k = 0; !filter && k < state.skeleton->m_skel.m_actionPointCount; ++k)
        ++perBone[points[k].bone];
    for (uint32_t index = 0; index < geom.m_sCloudCount; ++index) {
        // A cloud the filter dropped is not added, so its emitters bring no points.
        if (source.cloudCombos[index] == MODEL_COMBINE_NONE)
            continue;
        for (uint32_t emitter = 0; emitter < geom.m_emitterCount; ++emitter) {
            if (geom.m_emitterClouds[emitter] != index)
                continue;
            ++total;
            // The count is raised before the test, so reaching the limit is already refused.
            if (++perBone[Word(geom.m_emitters + (size_t)emitter * MDL_EMITTER_BYTES, EMITTER_WORD_BONE)] >=
                MDLEXP_MAX_ANIM_ACTIONPOINTS)
                return "its emitters give a bone too many action points";
        }
    }
    // A total of 256 still passes: numbered from 0, the last point is 255, the highest a byte can
    // hold.
    if (total > 256)
        return "its emitters give the figure too many action points";
    return nullptr;
}

// The reasons are clauses meant to follow the colon, as in "skipped: it has lights".
void LogSkipped(const ModelCombineState& state, const SSource& source, const char why[]) {
    LogPrintA(MODEL_COMBINE_LOG_SEVERITY, "Model combine '%S': '%S' skipped: %s\n",
              state.skeleton->m_fileName, source.resource->m_fileName, why);
}

void Gather(ModelCombineState* state, CModelGeometryResource* resource, uint32_t index, uint32_t* result) {
    *result = 0;
    const CModelGeometry& geom = resource->m_geom;
    const CModelSkeleton& skel = state->skeleton->m_skel;
    // A source made for another skeleton leaves at once with a result of 0 and without a log line.
    // The visibility signature must match as well, because tracks are matched by number alone.
    if (geom.m_modelSignature != skel.m_modelSignature || geom.m_visSignature != skel.m_visSignature)
        return;
    SSource source;
    source.resource = resource;
    source.geom = &geom;
    source.index = index;
    if (const char* why = CheckSource(*state, &source)) {
        LogSkipped(*state, source, why);
        return;
    }
    // Taken after the checks that leave the state alone and before the first step that changes it.
    const SMark mark = TakeMark(*state);
    const char* why = FindCombos(state, &source);
    // This check needs the combos, as they tell which clouds are kept.
    if (!why)
        why = CheckEmitters(*state, source);
    if (why) {
        for (const uint32_t combo : source.formatsSet) {
            // Combos from before the source lose the format it gave them, so a later source can
            // set its own. Newer ones need no reset, since the cut removes them.
            if (combo < mark.combos)
                state->combos[combo].fvf = MODEL_COMBINE_NONE;
        }
        CutBack(state, mark);
        LogSkipped(*state, source, why);
        return;
    }
    *result = geom.m_classFlags;
    CModelGeometry& target = state->target->m_geom;
    target.m_classFlags |= geom.m_classFlags;
    // From here on nothing fails, so the target may be changed. The filter flag is read from the
    // target, which means the flags merged here also count for the sources that follow.
    target.m_geometryFlags |= geom.m_geometryFlags;
    uint32_t obstacle = 0;
    for (uint32_t k = 0; k < geom.m_sCloudCount; ++k) {
        const uint32_t first = obstacle;
        // The offset moves on for dropped clouds too, because their obstacles still take up room
        // in the source. With counts of 2, 3 and 1 and the second cloud dropped, the third still
        // starts at 5.
        obstacle += Word(geom.m_sClouds + (size_t)k * MDL_CLOUD_BYTES, CLOUD_WORD_OBSTACLES);
        if (source.cloudCombos[k] != MODEL_COMBINE_NONE)
            AddCloud(state, source, k, source.cloudCombos[k], first);
    }
    for (uint32_t k = 0; k < geom.m_clothCount; ++k) {
        if (source.clothCombos[k] != MODEL_COMBINE_NONE)
            AddCloth(state, source, k, source.clothCombos[k]);
    }
    for (uint32_t k = 0; k < geom.m_geoCount; ++k) {
        if (source.geosetCombos[k] != MODEL_COMBINE_NONE)
            AddGeoset(state, source, k, source.geosetCombos[k]);
    }
}

// The count must be a power of two, because lookups use count - 1 as a mask.
TArray<uint32_t> EmptyBuckets(uint32_t count) {
    TArray<uint32_t> buckets;
    buckets.SetCount(count);
    for (uint32_t& bucket : buckets)
        bucket = MODEL_COMBINE_NONE;
    return buckets;
}

uint32_t InternGroup(ModelCombineState* state, uint32_t combo, const uint32_t bones[], uint32_t count) {
    ASSERTMSG(count <= MAX_TRANSFORM_IDS, "transformCount <= MAX_TRANSFORM_IDS");
    ModelCombineGroup group = {};
    // The combo is part of the key, so the same bones used by two combos make two groups.
    group.combo = combo;
    group.boneCount = count;
    for (uint32_t k = 0; k < count; ++k)
        group.bones[k] = bones[k];
    // Sorting the copy makes the order of the source's list irrelevant: 7, 3 and 3, 7 give the
    // same group. The caller's array stays as it was.
    SortBones(group.bones, count);
    group.hash = IModelCombineHashStep(GroupHash(group.bones, count), combo);
    group.number = MODEL_COMBINE_NONE;
    const uint32_t mask = state->groupBuckets.Count() - 1;
    for (uint32_t at = state->groupBuckets[group.hash & mask]; at != MODEL_COMBINE_NONE;
         at = state->groups[at].hashNext) {
        const ModelCombineGroup& found = state->groups[at];
        if (found.hash == group.hash && found.combo == combo && found.boneCount == count &&
            !memcmp(found.bones, group.bones, sizeof(uint32_t) * count))
            return at;
    }
    const uint32_t index = state->groups.Add(group);
    if (state->groups.Count() > state->groupBuckets.Count() * 2) {
        // The rebuild covers the group just added, so the other branch alone links it by hand. The
        // mask from above is out of date once the table has doubled.
        state->groupBuckets.SetCount(state->groupBuckets.Count() * 2);
        RehashGroups(state);
    } else {
        uint32_t& bucket = state->groupBuckets[group.hash & mask];
        state->groups[index].hashNext = bucket;
        bucket = index;
    }
    return index;
}

} // namespace

ModelCombineClothLayout IModelCombineClothLayout(const uint8_t* record) {
    ASSERT(record);
    // The fields are read in the order they lie in the record, which is why even those without use
    // here have to be skipped by their exact size. The assertion at the end holds the reads to the
    // size of the head.
    CByteReader head(record, MDL_CLOTH_BLOATED_HEAD_BYTES);
    const uint64_t a = head.ReadLe32();
    const uint64_t b = head.ReadLe32();
    head.Skip(4);
    const uint8_t flags = head.ReadU8();
    head.Skip(4 + 2);
    const uint64_t texSets = head.ReadU8();
    const uint64_t vertexCount = head.ReadLe16();
    const uint64_t indexCount = head.ReadLe32();
    const uint64_t lockCount = head.ReadLe32();
    const uint64_t capsuleCount = head.ReadLe32();
    const uint64_t softLockCount = head.ReadLe16();
    const uint64_t constraintCount = head.ReadLe16();
    const uint64_t transConstraintCount = head.ReadLe16();
    const uint64_t transVertexCount = head.ReadLe16();
    const uint64_t transIndexCount = head.ReadLe32();
    ASSERT(head.AtEnd() && !head.Failed());
    const bool noTransition = flags & MDL_CLOTH_FLAG_NO_TRANSITION;
    // The record stores one value per vertex under this flag, and otherwise one per locked vertex.
    const uint64_t valueCount = (flags & MDL_CLOTH_FLAG_ALL_VALUES) ? vertexCount : lockCount;
    // Vertices outside the transition take 18 bytes each: with 100 vertices and 60 in the
    // transition, 40 take 720 bytes. The test for a larger transition count keeps the unsigned
    // subtraction from wrapping.
    const uint64_t dropped =
        noTransition || transVertexCount > vertexCount ? 0 : vertexCount - transVertexCount;
    ModelCombineClothLayout layout;
    // With 2 groups, 5 bones, 3 locked vertices, 100 vertices of one texture set and 300 indices,
    // the capsules start 40 + 2000 + 600 = 2640 bytes after the head. The counts are widened to 64
    // bits so that these products do not wrap.
    layout.capsules = MDL_CLOTH_BLOATED_HEAD_BYTES + 4 * (a + b + valueCount) +
                      4 * vertexCount * (3 + 2 * texSets) + 2 * indexCount;
    layout.capsuleCount = (uint32_t)capsuleCount;
    // The parse walked these bytes: the record holds them.
    layout.bytes = layout.capsules + 36 * capsuleCount + 4 * softLockCount +
                   8 * (constraintCount + transConstraintCount) + 2 * transIndexCount + 18 * dropped;
    return layout;
}

uint32_t IModelCombineInternGroup(ModelCombineState* state, uint32_t combo, const uint32_t bones[],
                                  uint32_t count) {
    // Gives the later stages the same table the gather uses, so a group seen before comes back
    // with its old number.
    return InternGroup(state, combo, bones, count);
}

// ---------------------------------------------------------------------------
// Path tables
// ---------------------------------------------------------------------------
void IModelCombinePathsInit(ModelCombinePaths* paths) {
    ASSERT(paths);
    // All four lists are emptied together, since one path number indexes the starts, hashes and
    // chain, and the starts point into the text.
    paths->text.Clear();
    paths->starts.Clear();
    paths->hashes.Clear();
    paths->chain.Clear();
    RehashPaths(paths, 8);
}

uint32_t IModelCombinePathAdd(ModelCombinePaths* paths, const char16_t path[], bool dedupe) {
    ASSERT(paths && path);
    // Hash and comparison both ignore case. They have to agree, or equal paths would end up in
    // different buckets.
    const uint32_t hash = StrHashI(path);
    if (dedupe) {
        for (uint32_t at = paths->buckets[hash & (paths->buckets.Count() - 1)]; at != MODEL_COMBINE_NONE;
             at = paths->chain[at]) {
            if (paths->hashes[at] == hash && !StrCmpI(IModelCombinePath(*paths, at), path))
                return at;
        }
    }
    // The start is the text length before the path is appended. The terminating zero is stored
    // too, so each path can be used as a string in place.
    const uint32_t number = paths->starts.Add(paths->text.Count());
    paths->hashes.Add(hash);
    paths->text.AddRange(path, StrLen(path) + 1);
    // Keeps the chain as long as the other lists; the real link is set by the rebuild or in the
    // branch below.
    paths->chain.Add(MODEL_COMBINE_NONE);
    if (paths->starts.Count() > paths->buckets.Count() * 2) {
        RehashPaths(paths, paths->buckets.Count() * 2);
    } else {
        uint32_t& bucket = paths->buckets[hash & (paths->buckets.Count() - 1)];
        paths->chain[number] = bucket;
        bucket = number;
    }
    return number;
}

uint32_t IModelCombinePathCount(const ModelCombinePaths& paths) {
    return paths.starts.Count();
}

const char16_t* IModelCombinePath(const ModelCombinePaths& paths, uint32_t number) {
    ASSERT(number < paths.starts.Count());
    // The pointer leads into the shared text, so it should not be kept across a later addition to
    // the table.
    return paths.text.Data() + paths.starts[number];
}

void IModelCombinePathsCut(ModelCombinePaths* paths, uint32_t count) {
    ASSERT(paths && count <= paths->starts.Count());
    // Nothing to cut. Going on would read the start of a path past the last one.
    if (count == paths->starts.Count())
        return;
    // Must come before the starts are shortened, as the first path to go tells where the text
    // ends. With "a" and "bc" the starts are 0 and 2, so a cut to one path leaves two characters,
    // the "a" and its zero.
    paths->text.Shrink(paths->starts[count]);
    paths->starts.Shrink(count);
    paths->hashes.Shrink(count);
    RehashPaths(paths, paths->buckets.Count());
}

char16_t** IModelCombinePathsList(const ModelCombinePaths& paths) {
    const uint32_t count = paths.starts.Count();
    // An empty table gives null and no allocation.
    if (!count)
        return nullptr;
    const size_t tableBytes = sizeof(char16_t*) * count;
    // Pointers and text share one block, so the caller has a single allocation to release. The
    // pointers go first, which keeps them aligned, and the text follows directly after.
    char16_t** const table = (char16_t**)MEM_ALLOC_ZERO(tableBytes + paths.text.Bytes());
    char16_t* const text = (char16_t*)((uint8_t*)table + tableBytes);
    memcpy(text, paths.text.Data(), paths.text.Bytes());
    uint32_t index = 0;
    // Starts count characters, not bytes, and stay valid because the text was copied as a whole.
    for (; index < count; ++index)
        table[index] = text + paths.starts[index];
    ASSERTMSG(index == count, "index == pathCount");
    return table;
}

// ---------------------------------------------------------------------------
// The combine
// ---------------------------------------------------------------------------
void MdlCombine(CModelGeometryResource* geometry, uint32_t geomCount,
                CModelGeometryResource* const geometries[], CModelSkeletonResource* skeleton,
                const HGrTexture blitTextures[], uint32_t results[]) {
    // The list of sources may be null when there are none, while the other pointers are needed in
    // any case. There must be room for one result per source.
    ASSERT(geometry && skeleton && blitTextures && results);
    ASSERT(geometries || !geomCount);
    CModelGeometry& target = geometry->m_geom;
    ASSERTMSG(!target.m_geoCount && !target.m_clothCount && !target.m_sCloudCount, "empty geometry");
    const CModelSkeleton& skel = skeleton->m_skel;
    // Set before the gather, so the target carries the skeleton's signatures even when no source
    // is kept.
    target.m_modelSignature = skel.m_modelSignature;
    target.m_visSignature = skel.m_visSignature;

    ModelCombineState state;
    state.target = geometry;
    state.skeleton = skeleton;
    state.blitTextures = blitTextures;
    // The bound that all bone numbers in the sources are checked against, and the size of the bone
    // table below.
    state.boneCount = skel.m_geoAnimCount;
    // Each table starts with 8 buckets and grows by doubling, so the counts stay powers of two.
    state.comboBuckets = EmptyBuckets(8);
    state.groupBuckets = EmptyBuckets(8);
    state.seamBuckets = EmptyBuckets(8);
    IModelCombinePathsInit(&state.texPaths);
    IModelCombinePathsInit(&state.mtlPaths);
    for (uint32_t blit = 0; blit < MODEL_NUM_TEX_BLITIDS; ++blit) {
        state.blitUsed[blit] = false;
        state.blitPath[blit] = MODEL_COMBINE_NONE;
    }
    state.bones.SetCount(state.boneCount);
    // Every bone starts out unused; the Add methods then mark those that the kept components need.
    for (ModelCombineBone& bone : state.bones)
        bone = {MODEL_COMBINE_BONE_UNUSED, MODEL_COMBINE_NONE, MODEL_COMBINE_NONE, 0};
    state.ownPointCount = 0;
    state.transformCount = 0;

    for (uint32_t index = 0; index < geomCount; ++index) {
        ASSERT(geometries[index]);
        Gather(&state, geometries[index], index, &results[index]);
    }
    // No source was kept, or the filter dropped every component. The target stays without parts
    // and the later stages do not run.
    if (!state.combos.Count())
        return;
    // These stages come after the last source because seams and groups are shared between sources
    // and are complete only then.
    IModelCombineSeamBones(&state);
    IModelCombineReduceSkeleton(&state);
    IModelCombineWrite(&state);
}
