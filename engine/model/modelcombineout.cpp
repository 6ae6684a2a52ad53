// Model combining: the output. The combined geometry is written in the
// layout the geometry parse leaves, so that the instance build, the
// textures and the material sets read it as any loaded geometry.
//
// A part (the geosets of one combo) becomes one geoset while its groups fit
// the group word's byte and its vertices the 16-bit indices. A part past
// either is split into geosets that each fit, every one with its own group
// table and its own visibility entry; the split parts draw their full
// triangle list at every level of detail, since a coarser list of the whole
// part cannot be cut along the same lines.

#include "engine/model/modelcombineint.h"

#include "engine/model/mdlskeleton.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <algorithm>
#include <cstring>

namespace {

// The WORD constants count 32-bit words and are multiplied by four where they are used, while the
// BYTE and OFFSET constants are already byte offsets into their record.
constexpr uint32_t CLOUD_WORD_BONE = 1;
constexpr uint32_t CLOUD_WORD_MTL = 2;
constexpr uint32_t EMITTER_WORD_BONE = 0;
constexpr uint32_t EMITTER_ACTION_POINT_BYTE = 16;
constexpr uint32_t CLOTH_MTL_OFFSET = 8;
constexpr uint32_t CAPSULE_BYTES = 36;
// The coarsest level is index 2 of the three index lists. The bit has the same place in a source
// geoset's flags and in the flags word WriteRecord stores.
constexpr uint32_t GEOSET_HIDDEN_AT_COARSEST = 0x1;

// One geoset to write: its vertices, groups and three index lists.
struct SPart {
    uint32_t combo = 0;
    uint32_t flags = 0; // bit 0 hidden at the coarsest level
    // Raw vertex bytes, one stride of the combo per vertex, so the byte count is vertexCount times
    // the stride. Bytes 0-11 hold the position, the word at 12 the local group number and bytes
    // 16-27 the normal.
    TArray<uint8_t> vertices;
    uint32_t vertexCount = 0;
    TArray<uint32_t> groups; // the state's groups in local number order
    // Index 0 is the full list, 1 and 2 the coarser levels. Indices count from the part's own
    // first vertex.
    TArray<uint16_t> indices[3];
};

// Turns a bone number as the source records have it into the transform number the output stores.
// The skeleton reduction must have filled state.bones by now, and must have given a transform to
// each bone that a group, cloth or cloud names; a bone without one stops at the assertion.
uint32_t Transform(const ModelCombineState& state, uint32_t bone) {
    ASSERT(bone < state.boneCount);
    const uint32_t transform = state.bones[bone].transform;
    ASSERTMSG((unsigned)-1 != transform, "(unsigned)-1!=transformRemap[group->transforms[i]].transform");
    return transform;
}

// Copies of each group, in the order they were made: a counting sort.
void CopiesByGroup(const ModelCombineState& state, TArray<uint32_t>* starts, TArray<uint32_t>* order) {
    // One entry more than there are groups, so that the copies of group g lie in order from
    // starts[g] up to but not including starts[g + 1], the last group included. Groups with 2, 0
    // and 1 copies give starts 0, 2, 2, 3; the empty group then has an empty range.
    starts->SetCount(state.groups.Count() + 1);
    for (uint32_t& start : *starts)
        start = 0;
    for (const ModelCombineCopy& copy : state.copies) {
        // A further copy shares the output vertex of the first copy of its seam command. It is
        // left out here and in the fill below, and WriteVertices reaches it through furtherNext
        // instead. Both passes must skip the same copies, or the ranges and the order no longer
        // match.
        if (!copy.further)
            ++(*starts)[copy.group + 1];
    }
    for (uint32_t k = 1; k < starts->Count(); ++k)
        (*starts)[k] += (*starts)[k - 1];
    order->SetCount(starts->Last());
    // The fill moves a write position per group, so it works on a second array; starts has to keep
    // the range beginnings for WriteVertices. Walking the copies in ascending order keeps their
    // order inside a group.
    TArray<uint32_t> next;
    next.Assign(starts->Data(), starts->Count());
    for (uint32_t k = 0; k < state.copies.Count(); ++k) {
        const ModelCombineCopy& copy = state.copies[k];
        if (!copy.further)
            (*order)[next[copy.group]++] = k;
    }
}

// One vertex of a copy into the part, its group word the group's number.
void PutVertex(const ModelCombineState& state, const ModelCombineCopy& copy, uint32_t offset, uint32_t number,
               SPart* part) {
    const ModelCombineGeoset& geoset = state.geosets[copy.geoset];
    const uint32_t stride = geoset.record.stride;
    const uint32_t at = part->vertices.Count();
    part->vertices.AddRange(geoset.record.vertices + (size_t)(copy.first + offset) * stride, stride);
    // Taken after the vertex is added, because growing the array may move its storage. For the
    // same reason the place is remembered as an offset and not as a pointer.
    uint8_t* const bytes = part->vertices.Data() + at;
    // The full 32-bit number is stored, even one past the byte limit: SplitPart reads this word
    // back as an index into the part's group list and replaces it with the number inside the new
    // part.
    ByteStoreLe32(bytes + 12, number);
    // The position and normal come from the seam and not from the source file, so copies of one
    // seam vertex that end up in different combos or groups still meet exactly. The other vertex
    // data stays that of the source.
    if (copy.seam != MODEL_COMBINE_NONE) {
        const ModelCombineSeam& seam = state.seams[copy.seam];
        for (uint32_t axis = 0; axis < 3; ++axis) {
            ByteStoreLeF32(bytes + 4 * (size_t)axis, seam.position[axis]);
            ByteStoreLeF32(bytes + 16 + 4 * (size_t)axis, seam.normal[axis]);
        }
    }
    ++part->vertexCount;
}

// The combo's vertices in group order, each source vertex's output number
// in the vertex maps; the groups with vertices numbered.
void WriteVertices(ModelCombineState* state, uint32_t comboIndex, const TArray<uint32_t>& starts,
                   const TArray<uint32_t>& order, SPart* part) {
    uint32_t number = 0;
    bool logged = false;
    for (uint32_t group = 0; group < state->groups.Count(); ++group) {
        ModelCombineGroup& data = state->groups[group];
        // A group whose copies have all lost their vertices gets no number, which keeps the
        // numbers dense: number n is the group at place n of part->groups. WriteRecord and
        // SplitPart both rely on that match.
        if (data.combo != comboIndex || !data.copyCount)
            continue;
        data.number = number++;
        // Number 256 belongs to the 257th group, the first that a byte cannot hold. The message
        // does not end the work: the numbering goes on, and WriteGeosets sends the part to
        // SplitPart afterwards.
        if (data.number == MODEL_COMBINE_GEOSET_GROUPS && !logged) {
            LogPrintA(MODEL_COMBINE_LOG_SEVERITY, "Too many groups for '%S'\n", state->skeleton->m_fileName);
            logged = true;
        }
        part->groups.Add(group);
        for (uint32_t k = starts[group]; k < starts[group + 1]; ++k) {
            const ModelCombineCopy& copy = state->copies[order[k]];
            const ModelCombineGeoset& geoset = state->geosets[copy.geoset];
            if (copy.seam != MODEL_COMBINE_NONE) {
                ASSERTMSG(1 == copy.count, "1==cv->vertexCount");
                // Read before PutVertex, which raises vertexCount. The further copies may come
                // from other source geosets, so the map entry of each is found through its own
                // geoset; they add no vertex, and their triangles use this one.
                const uint32_t out = part->vertexCount;
                PutVertex(*state, copy, 0, data.number, part);
                state->vertexMaps[geoset.firstVertexMap + copy.first] = out;
                for (uint32_t further = copy.furtherNext; further != MODEL_COMBINE_NONE;
                     further = state->copies[further].furtherNext) {
                    const ModelCombineCopy& scv = state->copies[further];
                    ASSERTMSG(1 == scv.count, "1==scv->vertexCount");
                    state->vertexMaps[state->geosets[scv.geoset].firstVertexMap + scv.first] = out;
                }
                continue;
            }
            for (uint32_t v = 0; v < copy.count; ++v) {
                // The map entry must be set before PutVertex raises the count. With 40 vertices
                // already in the part, a copy with first 10 and count 3 maps source vertices 10,
                // 11 and 12 to 40, 41 and 42.
                state->vertexMaps[geoset.firstVertexMap + copy.first + v] = part->vertexCount;
                PutVertex(*state, copy, v, data.number, part);
            }
        }
    }
}

// The combo's three index lists through the vertex maps. A level whose
// total equals the level above but whose lists differ gets a triangle that
// draws nothing, so that the record's rule (an equal count shares the list
// above) keeps its lists. A geoset hidden at the coarsest level gives that
// level nothing; a part all of whose geosets are hidden there is hidden
// there itself.
void WriteIndices(const ModelCombineState& state, uint32_t comboIndex, SPart* part) {
    const ModelCombo& combo = state.combos[comboIndex];
    // Starts true and is cleared by the first geoset of the combo that lacks the bit. The caller
    // passes combos that have geosets, so true here means that each of them is hidden and not that
    // there were none.
    bool allHidden = true;
    for (const ModelCombineGeoset& geoset : state.geosets) {
        if (geoset.combo == comboIndex)
            allHidden = allHidden && (geoset.record.flags & GEOSET_HIDDEN_AT_COARSEST);
    }
    for (uint32_t level = 0; level < 3; ++level) {
        TArray<uint16_t>& out = part->indices[level];
        // Copying the level above makes the two counts equal, so WriteRecord stores no third list.
        // The flag, not an empty list, is what marks the part as hidden at this level.
        if (level == 2 && allHidden) {
            part->flags |= GEOSET_HIDDEN_AT_COARSEST;
            out.Assign(part->indices[1].Data(), part->indices[1].Count());
            continue;
        }
        for (const ModelCombineGeoset& geoset : state.geosets) {
            if (geoset.combo != comboIndex)
                continue;
            const MdlGeoset& record = geoset.record;
            if (level == 2 && (record.flags & GEOSET_HIDDEN_AT_COARSEST))
                continue;
            for (uint32_t k = 0; k < record.indexCount[level]; ++k) {
                const uint32_t vertex = ByteLoadLe16(record.indices[level] + 2 * (size_t)k);
                ASSERT(vertex < record.vertexCount);
                const uint32_t mapped = state.vertexMaps[geoset.firstVertexMap + vertex];
                ASSERT(mapped < part->vertexCount);
                out.Add((uint16_t)mapped);
            }
        }
        // The sums were gathered over the source geosets. The coarsest level is exempt because
        // geosets hidden there were skipped above, which can leave it shorter than its sum; the
        // other levels skip nothing.
        ASSERTMSG(level == 2 || out.Count() >= combo.indexSums[level],
                  "indexCount>=combo.indexCounts[detailIndex]");
        // The comparison is with the level above as it now stands, its own extra triangle
        // included. If both levels have 300 different indices, this one grows to 303 and is stored
        // as a list of its own. Two empty lists compare equal, so out[0] is not read when there is
        // nothing in it.
        if (level && out.Count() == part->indices[level - 1].Count() &&
            memcmp(out.Data(), part->indices[level - 1].Data(), out.Bytes())) {
            for (uint32_t k = 0; k < 3; ++k)
                out.Add(out[0]);
        }
    }
}

// A part too large for one geoset cut into parts that fit, triangle by
// triangle: a triangle goes to the first part that holds its groups or has
// room for them, its vertices copied there.
void SplitPart(const SPart& whole, const ModelCombo& combo, TArray<SPart*>* parts) {
    const uint32_t stride = combo.stride;
    struct SChunk {
        // The chunk owns its two lookup tables but only lends its part: the part is handed to the
        // caller's list at the end and outlives the chunk.
        SPart* part;
        TArray<uint32_t> localGroup;  // per group of the whole, or NONE
        TArray<uint32_t> localVertex; // per vertex of the whole, or NONE
    };
    TArray<SChunk*> chunks;
    const TArray<uint16_t>& triangles = whole.indices[0];
    // Works from the full list alone. The coarser levels of the whole part are not read;
    // WriteGeosets gives the new parts theirs afterwards.
    for (uint32_t t = 0; t + 3 <= triangles.Count(); t += 3) {
        uint32_t wholeGroups[3];
        for (uint32_t k = 0; k < 3; ++k)
            wholeGroups[k] = ByteLoadLe32(whole.vertices.Data() + (size_t)triangles[t + k] * stride + 12);
        SChunk* chunk = nullptr;
        // Chunks are tried from the oldest on, so an earlier one may still take triangles after a
        // later one was opened. Triangles keep their relative order inside a chunk, though not
        // across chunks.
        for (SChunk* candidate : chunks) {
            // Upper bounds: corners that share a missing group or vertex are counted once per
            // corner. A triangle whose three corners lie in one missing group asks for 3 places,
            // so a chunk with 254 groups refuses it (257 is over 256) though it would gain one
            // group. The bound can open a chunk early but cannot overfill one.
            uint32_t newGroups = 0;
            uint32_t newVertices = 0;
            for (uint32_t k = 0; k < 3; ++k) {
                newGroups += candidate->localGroup[wholeGroups[k]] == MODEL_COMBINE_NONE ? 1 : 0;
                newVertices += candidate->localVertex[triangles[t + k]] == MODEL_COMBINE_NONE ? 1 : 0;
            }
            if (candidate->part->groups.Count() + newGroups <= MODEL_COMBINE_GEOSET_GROUPS &&
                candidate->part->vertexCount + newVertices <= MODEL_COMBINE_GEOSET_VERTICES) {
                chunk = candidate;
                break;
            }
        }
        // A new chunk is empty and a triangle brings at most three groups and three vertices, so
        // the triangle that opens a chunk fits in it.
        if (!chunk) {
            chunk = new SChunk;
            chunk->part = new SPart;
            chunk->part->combo = whole.combo;
            chunk->part->flags = whole.flags;
            chunk->localGroup.SetCount(whole.groups.Count());
            for (uint32_t& local : chunk->localGroup)
                local = MODEL_COMBINE_NONE;
            chunk->localVertex.SetCount(whole.vertexCount);
            for (uint32_t& local : chunk->localVertex)
                local = MODEL_COMBINE_NONE;
            chunks.Add(chunk);
        }
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t vertex = triangles[t + k];
            // A reference into the lookup table, so the number given below is remembered for later
            // corners and triangles. The group list receives the state's group number, not the
            // number inside the whole part, because WriteRecord looks bones up by it.
            uint32_t& group = chunk->localGroup[wholeGroups[k]];
            if (group == MODEL_COMBINE_NONE)
                group = chunk->part->groups.Add(whole.groups[wholeGroups[k]]);
            uint32_t& local = chunk->localVertex[vertex];
            if (local == MODEL_COMBINE_NONE) {
                // A vertex used by triangles in several chunks is copied into each of them. Its
                // group word still holds the number from the whole part and is rewritten below: if
                // groups 280, 281 and 282 are the first a chunk meets, they become 0, 1 and 2
                // there.
                local = chunk->part->vertexCount++;
                const uint32_t at = chunk->part->vertices.Count();
                chunk->part->vertices.AddRange(whole.vertices.Data() + (size_t)vertex * stride, stride);
                ByteStoreLe32(chunk->part->vertices.Data() + at + 12, group);
            }
            chunk->part->indices[0].Add((uint16_t)local);
        }
    }
    for (SChunk* chunk : chunks) {
        parts->Add(chunk->part);
        delete chunk;
    }
}

// The geoset record of a part, in the parse's layout.
uint8_t* WriteRecord(const ModelCombineState& state, const SPart& part, uint32_t mtlNumber, uint32_t fvf,
                     uint8_t* at) {
    // The order and sizes written here must agree with RecordBytes, which sizes the block
    // beforehand: the head, the index lists that differ in count, the vertices, a bone count per
    // group, then the transforms of the groups in the same order. WriteGeosets asserts that both
    // reach the same end.
    ByteStoreLe16(at, (uint16_t)mtlNumber);
    ByteStoreLe16(at + 2, (uint16_t)part.flags);
    for (uint32_t level = 0; level < 3; ++level)
        ByteStoreLe32(at + 4 + 4 * (size_t)level, part.indices[level].Count());
    ByteStoreLe32(at + 16, part.vertexCount);
    ByteStoreLe32(at + 20, fvf);
    ByteStoreLe32(at + 24, part.groups.Count());
    uint32_t transforms = 0;
    for (const uint32_t group : part.groups)
        transforms += state.groups[group].boneCount;
    ByteStoreLe32(at + 28, transforms);
    ByteStoreLe32(at + 32, 0);
    at += MDL_GEOSET_HEAD_BYTES;
    for (uint32_t level = 0; level < 3; ++level) {
        // The record has no mark for a shared list; an equal count is the mark. WriteIndices
        // therefore has to make sure that lists of equal count are also equal in content, or this
        // would drop one that matters.
        if (level && part.indices[level].Count() == part.indices[level - 1].Count())
            continue;
        for (const uint16_t index : part.indices[level]) {
            ByteStoreLe16(at, index);
            at += 2;
        }
    }
    memcpy(at, part.vertices.Data(), part.vertices.Bytes());
    at += part.vertices.Bytes();
    for (const uint32_t group : part.groups) {
        ByteStoreLe32(at, state.groups[group].boneCount);
        at += 4;
    }
    for (const uint32_t group : part.groups) {
        const ModelCombineGroup& data = state.groups[group];
        for (uint32_t k = 0; k < data.boneCount; ++k) {
            ByteStoreLe32(at, Transform(state, data.bones[k]));
            at += 4;
        }
    }
    return at;
}

// Mirrors WriteRecord and has to change with it, above all in the test for a shared index list. A
// part with index counts 300, 300 and 120 takes 600 + 0 + 240 bytes for its lists.
uint64_t RecordBytes(const ModelCombineState& state, const SPart& part) {
    uint64_t bytes = MDL_GEOSET_HEAD_BYTES + part.vertices.Bytes() + 4 * (uint64_t)part.groups.Count();
    for (uint32_t level = 0; level < 3; ++level) {
        if (!level || part.indices[level].Count() != part.indices[level - 1].Count())
            bytes += 2 * (uint64_t)part.indices[level].Count();
    }
    for (const uint32_t group : part.groups)
        bytes += 4 * (uint64_t)state.groups[group].boneCount;
    return bytes;
}

// A pointer table and its records in one block, as the parse makes them.
uint8_t** AllocRecordTable(uint32_t count, uint64_t recordBytes) {
    // The pointers come first and the records follow directly, so callers find the first record at
    // table + count, and the table pointer is the one allocation that holds both. The sum is made
    // in 64 bits so that the size check sees it before it is narrowed.
    const uint64_t bytes = (uint64_t)count * sizeof(uint8_t*) + recordBytes;
    ASSERT(bytes < MAX_ALLOC);
    return (uint8_t**)MEM_ALLOC_ZERO((size_t)bytes);
}

// Needs the material numbers that WriteMaterials stores in the combos. partCombos receives the
// combo of each geoset written, at the same place as its pointer in m_geoHdrs; WriteVisibility
// uses that place as the geoset's number.
void WriteGeosets(ModelCombineState* state, TArray<uint32_t>* partCombos) {
    TArray<uint32_t> starts;
    TArray<uint32_t> order;
    CopiesByGroup(*state, &starts, &order);
    TArray<SPart*> parts;
    for (uint32_t comboIndex = 0; comboIndex < state->combos.Count(); ++comboIndex) {
        const ModelCombo& combo = state->combos[comboIndex];
        // A combo that holds cloths or clouds alone gives no geoset, but it still has a material
        // number and may have a visibility track.
        if (!combo.geosetCount)
            continue;
        SPart* const whole = new SPart;
        whole->combo = comboIndex;
        WriteVertices(state, comboIndex, starts, order, whole);
        WriteIndices(*state, comboIndex, whole);
        // With 256 groups the numbers run from 0 to 255 and the part is kept as it is; 257 groups
        // send it to SplitPart. A part kept here belongs to the parts list, while one that is
        // split is deleted after its contents were copied.
        if (whole->groups.Count() <= MODEL_COMBINE_GEOSET_GROUPS &&
            whole->vertexCount <= MODEL_COMBINE_GEOSET_VERTICES) {
            parts.Add(whole);
            continue;
        }
        const uint32_t first = parts.Count();
        SplitPart(*whole, combo, &parts);
        delete whole;
        for (uint32_t k = first; k < parts.Count(); ++k) {
            // With three identical lists the counts are equal, so WriteRecord stores one list for
            // the three levels.
            for (uint32_t level = 1; level < 3; ++level)
                parts[k]->indices[level].Assign(parts[k]->indices[0].Data(), parts[k]->indices[0].Count());
        }
    }
    CModelGeometry& target = state->target->m_geom;
    uint64_t bytes = 0;
    for (const SPart* part : parts)
        bytes += RecordBytes(*state, *part);
    if (parts.Count()) {
        target.m_geoHdrs = AllocRecordTable(parts.Count(), bytes);
        uint8_t* at = (uint8_t*)(target.m_geoHdrs + parts.Count());
        for (uint32_t k = 0; k < parts.Count(); ++k) {
            const ModelCombo& combo = state->combos[parts[k]->combo];
            target.m_geoHdrs[k] = at;
            at = WriteRecord(*state, *parts[k], combo.mtlNumber, combo.fvf, at);
            partCombos->Add(parts[k]->combo);
        }
        ASSERT(at == (uint8_t*)(target.m_geoHdrs + parts.Count()) + bytes);
        target.m_geoCount = parts.Count();
    }
    for (SPart* part : parts)
        delete part;
}

void WriteMaterials(ModelCombineState* state) {
    CModelGeometry& target = state->target->m_geom;
    uint32_t layeredCount = 0;
    uint32_t stageCount = 0;
    uint32_t binaryCount = 0;
    uint32_t binaryStages = 0;
    uint32_t binaryBindings = 0;
    uint32_t binaryConsts = 0;
    uint64_t nameBytes = 0;
    for (ModelCombo& combo : state->combos) {
        if (combo.type != MODEL_COMBO_LAYERED)
            continue;
        // Numbers run through the layered materials first and go on with the binary ones: with
        // three layered combos, the first binary combo gets number 3. That is why the layered
        // count has to be complete before the second loop. Geosets, cloths and clouds store this
        // number.
        combo.mtlNumber = layeredCount++;
        stageCount += combo.layered.stageCount;
    }
    for (ModelCombo& combo : state->combos) {
        if (combo.type != MODEL_COMBO_BINARY)
            continue;
        combo.mtlNumber = layeredCount + binaryCount++;
        binaryStages += combo.binary.stageCount;
        binaryBindings += combo.binary.bindingCount;
        binaryConsts += combo.binary.endConst - combo.binary.firstConst;
        for (uint32_t k = combo.binary.firstConst; k < combo.binary.endConst; ++k)
            nameBytes += strlen(state->binaryConsts[k].name) + 1;
    }
    if (layeredCount) {
        target.m_layeredMtlCount = layeredCount;
        target.m_layeredMtls = (MdlLayeredMtl*)MEM_ALLOC_ZERO(sizeof(MdlLayeredMtl) * layeredCount);
    }
    if (stageCount) {
        target.m_layeredStageCount = stageCount;
        target.m_layeredStages = (uint32_t*)MEM_ALLOC_ZERO(sizeof(uint32_t) * MDL_STAGE_COLUMNS * stageCount);
    }
    uint32_t* columns[MDL_STAGE_COLUMNS] = {};
    // The stages are kept by column and not by stage: the block is divided into one run of
    // stageCount words per column, and a stage is the same place in each run. The loop below fills
    // the stages of the combos one after another.
    if (stageCount)
        ModelTexSlotColumns(target.m_layeredStages, stageCount, columns);
    uint32_t mtlIndex = 0;
    uint32_t shaderIndex = 0;
    for (const ModelCombo& combo : state->combos) {
        if (combo.type != MODEL_COMBO_LAYERED)
            continue;
        target.m_layeredMtls[mtlIndex++] = combo.layered;
        for (uint32_t stage = 0; stage < combo.layered.stageCount; ++stage, ++shaderIndex) {
            for (uint32_t c = 0; c < MDL_STAGE_COLUMNS; ++c)
                columns[c][shaderIndex] = combo.stages[stage][c];
        }
    }
    ASSERTMSG(target.m_layeredMtlCount == mtlIndex, "tbl.layeredMtlCount==mtlIndex");
    ASSERTMSG(target.m_layeredStageCount == shaderIndex, "tbl.shaderCount==shaderIndex");

    // Without binary materials the target's binary tables stay as they were in the empty geometry.
    if (!binaryCount)
        return;
    MdlBinaryMtls& binary = target.m_binaryMtls;
    binary.mtlCount = binaryCount;
    binary.mtls = (MdlBinaryMtl*)MEM_ALLOC_ZERO(sizeof(MdlBinaryMtl) * binaryCount);
    binary.stageCount = binaryStages;
    binary.stages =
        binaryStages ? (MdlBinaryStage*)MEM_ALLOC_ZERO(sizeof(MdlBinaryStage) * binaryStages) : nullptr;
    binary.bindingCount = binaryBindings;
    binary.bindings = binaryBindings
                          ? (MdlBinaryBinding*)MEM_ALLOC_ZERO(sizeof(MdlBinaryBinding) * binaryBindings)
                          : nullptr;
    binary.constCount = binaryConsts;
    binary.consts =
        binaryConsts ? (MdlBinaryConst*)MEM_ALLOC_ZERO(sizeof(MdlBinaryConst) * binaryConsts) : nullptr;
    // The names go into one block of the target, because those in the state's constants end with
    // the state or their source. The sizes added up above include the terminating zero of each
    // name.
    binary.constNames = nameBytes ? (char*)MEM_ALLOC_ZERO((size_t)nameBytes) : nullptr;
    char* name = binary.constNames;
    mtlIndex = 0;
    uint32_t texIndex = 0;
    uint32_t constIndex = 0;
    uint32_t uvAnimIndex = 0;
    for (const ModelCombo& combo : state->combos) {
        if (combo.type != MODEL_COMBO_BINARY)
            continue;
        MdlBinaryMtl mtl = combo.binary;
        // The constants of a combo are a half-open range in the state's pool and need new bounds
        // in the target. A range from 10 to 13, written when 4 constants are already out, becomes
        // 4 to 7. The loop below must read its range from combo.binary, since the copy's bounds
        // are being replaced.
        mtl.firstConst = constIndex;
        for (uint32_t k = 0; k < mtl.stageCount; ++k)
            binary.stages[texIndex++] = state->binaryStages[combo.firstStage + k];
        for (uint32_t k = 0; k < mtl.bindingCount; ++k)
            binary.bindings[uvAnimIndex++] = state->binaryBindings[combo.firstBinding + k];
        for (uint32_t k = combo.binary.firstConst; k < combo.binary.endConst; ++k) {
            MdlBinaryConst value = state->binaryConsts[k];
            const size_t length = strlen(value.name) + 1;
            memcpy(name, value.name, length);
            value.name = name;
            name += length;
            binary.consts[constIndex++] = value;
        }
        mtl.endConst = constIndex;
        binary.mtls[mtlIndex++] = mtl;
    }
    ASSERTMSG(binary.mtlCount == mtlIndex, "tbl.binaryMtlCount==mtlIndex");
    ASSERTMSG(binary.stageCount == texIndex, "tbl.binaryTextureCount==texIndex");
    ASSERTMSG(binary.constCount == constIndex, "tbl.binaryMtlConstCount==constIndex");
    ASSERTMSG(binary.bindingCount == uvAnimIndex, "tbl.binaryMtlUVAnimCount==uvAnimIndex");
}

// Clouds and cloths in combo order, then the order they were gathered in.
void OrderEffects(const ModelCombineState& state, TArray<uint32_t>* clouds, TArray<uint32_t>* cloths) {
    // The place in these lists is the number a cloud or cloth has in the output. WriteVisibility
    // refers to the effects by it and WriteClouds and WriteCloths store them in it, so the three
    // must be given the same lists.
    for (uint32_t combo = 0; combo < state.combos.Count(); ++combo) {
        for (uint32_t k = 0; k < state.clouds.Count(); ++k) {
            if (state.clouds[k].combo == combo)
                clouds->Add(k);
        }
        for (uint32_t k = 0; k < state.cloths.Count(); ++k) {
            if (state.cloths[k].combo == combo)
                cloths->Add(k);
        }
    }
}

void WriteVisibility(const ModelCombineState& state, const TArray<uint32_t>& partCombos,
                     const TArray<uint32_t>& clouds, const TArray<uint32_t>& cloths) {
    // A combo's track is counted from 1, with 0 for none, while the tables are indexed from 0. The
    // action points are read from the skeleton copy, so it must already hold the reduced set for
    // their numbers to be right.
    CModelGeometry& target = state.target->m_geom;
    const CModelSkeleton& skel = state.skeleton->m_skel;
    const uint32_t trackCount = skel.m_visTrackCount;
    if (!trackCount)
        return;
    for (const ModelCombo& combo : state.combos)
        ASSERTMSG(!combo.visTrack || combo.visTrack - 1 < trackCount, "visIndex-1<skeleton->m_visTrackCount");
    // Entries per track: its action points, then each combo's parts.
    TArray<uint32_t> counts;
    counts.SetCount(trackCount);
    for (uint32_t& count : counts)
        count = 0;
    for (uint32_t k = 0; k < skel.m_actionPointCount; ++k) {
        const uint32_t track = skel.m_actionPoints[k].visTrack;
        // A point with a track out of range is not counted, and the writing loop does not meet it
        // either, since it runs from 1 to trackCount. Both passes have to agree on this because
        // the block is sized from the counts.
        if (track && track <= trackCount)
            ++counts[track - 1];
    }
    for (const uint32_t combo : partCombos) {
        if (const uint32_t track = state.combos[combo].visTrack)
            ++counts[track - 1];
    }
    for (const uint32_t cloud : clouds) {
        if (const uint32_t track = state.combos[state.clouds[cloud].combo].visTrack)
            ++counts[track - 1];
    }
    for (const uint32_t cloth : cloths) {
        if (const uint32_t track = state.combos[state.cloths[cloth].combo].visTrack)
            ++counts[track - 1];
    }
    uint64_t bytes = 0;
    // A record is a count word followed by a type and an index word per entry, so a track with
    // three entries takes 28 bytes. A track without entries still gets a record of four bytes,
    // which keeps the table indexed by track.
    for (const uint32_t count : counts)
        bytes += 4 + 8 * (uint64_t)count;
    target.m_visRecords = AllocRecordTable(trackCount, bytes);
    target.m_visCount = trackCount;
    uint8_t* at = (uint8_t*)(target.m_visRecords + trackCount);
    for (uint32_t track = 1; track <= trackCount; ++track) {
        uint8_t* const record = at;
        target.m_visRecords[track - 1] = record;
        uint32_t count = 0;
        const auto put = [&](uint32_t type, uint32_t index) {
            ByteStoreLe32(record + 4 + 8 * (size_t)count, type);
            ByteStoreLe32(record + 8 + 8 * (size_t)count, index);
            ++count;
        };
        for (uint32_t k = 0; k < skel.m_actionPointCount; ++k) {
            if (skel.m_actionPoints[k].visTrack == track)
                put(MDL_VIS_ACTION_POINT, k);
        }
        for (uint32_t combo = 0; combo < state.combos.Count(); ++combo) {
            if (state.combos[combo].visTrack != track)
                continue;
            // The parts of a split combo follow one another here with an entry each, so the track
            // shows and hides them together.
            for (uint32_t part = 0; part < partCombos.Count(); ++part) {
                if (partCombos[part] == combo)
                    put(MDL_VIS_GEOSET, part);
            }
            for (uint32_t k = 0; k < cloths.Count(); ++k) {
                if (state.cloths[cloths[k]].combo == combo)
                    put(MDL_VIS_CLOTH, k);
            }
            for (uint32_t k = 0; k < clouds.Count(); ++k) {
                if (state.clouds[clouds[k]].combo == combo)
                    put(MDL_VIS_CLOUD, k);
            }
        }
        ASSERT(count == counts[track - 1]);
        ByteStoreLe32(record, count);
        at += 4 + 8 * (size_t)count;
    }
}

void WriteClouds(const ModelCombineState& state, const TArray<uint32_t>& clouds) {
    if (!clouds.Count())
        return;
    CModelGeometry& target = state.target->m_geom;
    uint32_t emitterCount = 0;
    uint32_t obstacleCount = 0;
    for (const uint32_t cloud : clouds) {
        emitterCount += state.clouds[cloud].emitterCount;
        obstacleCount += state.clouds[cloud].obstacleCount;
    }
    // The obstacle table has room for four more records per emitter behind the copied ones: 5
    // obstacles and 2 emitters make room for 13. The extra records stay zero and are not in
    // m_obstacleCount, but the values behind the table start after them.
    const uint64_t obstacleRecords = obstacleCount + 4 * (uint64_t)emitterCount;
    const uint64_t bytes = (uint64_t)clouds.Count() * MDL_CLOUD_BYTES +
                           (uint64_t)emitterCount * MDL_EMITTER_BYTES + obstacleRecords * MDL_OBSTACLE_BYTES +
                           4 * (uint64_t)obstacleCount;
    // The cloud, emitter, obstacle and value pointers set below lie inside this one block, in that
    // order, and are not allocations of their own.
    target.m_cloudBlock = (uint8_t*)MEM_ALLOC_ZERO((size_t)bytes);
    target.m_sCloudCount = clouds.Count();
    target.m_sClouds = target.m_cloudBlock;
    target.m_emitterCount = emitterCount;
    target.m_emitters = target.m_sClouds + (size_t)clouds.Count() * MDL_CLOUD_BYTES;
    target.m_obstacleCount = obstacleCount;
    target.m_obstacles = target.m_emitters + (size_t)emitterCount * MDL_EMITTER_BYTES;
    target.m_obstacleValues = target.m_obstacles + (size_t)obstacleRecords * MDL_OBSTACLE_BYTES;
    TArray<uint8_t> emitterCloud;
    TArray<uint8_t> emitterOrdinal;
    uint32_t emitter = 0;
    uint32_t obstacle = 0;
    for (uint32_t index = 0; index < clouds.Count(); ++index) {
        const ModelCombineCloud& cloud = state.clouds[clouds[index]];
        uint8_t* const record = target.m_sClouds + (size_t)index * MDL_CLOUD_BYTES;
        memcpy(record, cloud.record, MDL_CLOUD_BYTES);
        // The word is signed: a negative one names no bone and is kept as it is.
        const int32_t bone = (int32_t)ByteLoadLe32(record + 4 * CLOUD_WORD_BONE);
        if (bone >= 0)
            ByteStoreLe32(record + 4 * CLOUD_WORD_BONE, Transform(state, (uint32_t)bone));
        ByteStoreLe32(record + 4 * CLOUD_WORD_MTL, state.combos[cloud.combo].mtlNumber);
        for (uint32_t k = 0; k < cloud.emitterCount; ++k, ++emitter) {
            uint8_t* const out = target.m_emitters + (size_t)emitter * MDL_EMITTER_BYTES;
            memcpy(out, state.emitters[cloud.firstEmitter + k], MDL_EMITTER_BYTES);
            const uint32_t bone = ByteLoadLe32(out + 4 * EMITTER_WORD_BONE);
            // An emitter gets the bone's number in the reduced skeleton, where the cloud above
            // gets a transform number. The two numberings differ, since a kept bone can be without
            // a transform.
            ByteStoreLe32(out + 4 * EMITTER_WORD_BONE, state.bones[bone].newBone);
            // emitterPoints runs parallel to the state's emitters, so the same index serves both.
            // The record has one byte for the point, hence the check.
            const uint32_t point = state.emitterPoints[cloud.firstEmitter + k];
            ASSERT(point <= 0xFF);
            out[EMITTER_ACTION_POINT_BYTE] = (uint8_t)point;
            emitterCloud.Add((uint8_t)index);
            emitterOrdinal.Add((uint8_t)k);
        }
        for (uint32_t k = 0; k < cloud.obstacleCount; ++k, ++obstacle) {
            memcpy(target.m_obstacles + (size_t)obstacle * MDL_OBSTACLE_BYTES,
                   state.obstacles[cloud.firstObstacle + k], MDL_OBSTACLE_BYTES);
            ByteStoreLe32(target.m_obstacleValues + 4 * (size_t)obstacle,
                          state.obstacleTypes[cloud.firstObstacle + k]);
        }
    }
    ASSERTMSG(obstacle == obstacleCount, "combo.obPlanes.Count()==combo.obDrags.Count()");
    // The emitters sorted by their action point, their clouds and places
    // carried along.
    TArray<uint32_t> sorted;
    for (uint32_t k = 0; k < emitterCount; ++k)
        sorted.Add(k);
    const uint8_t* const emitters = target.m_emitters;
    // A stable sort, so emitters of one action point stay in the order they were gathered in.
    // Points 7, 3, 7 give the order 1, 0, 2.
    std::stable_sort(sorted.begin(), sorted.end(), [emitters](uint32_t a, uint32_t b) {
        return emitters[(size_t)a * MDL_EMITTER_BYTES + EMITTER_ACTION_POINT_BYTE] <
               emitters[(size_t)b * MDL_EMITTER_BYTES + EMITTER_ACTION_POINT_BYTE];
    });
    // The records are rearranged in their final place, so they are read from a copy; moving them
    // directly would overwrite some before they were read.
    TArray<uint8_t> copy;
    copy.AddRange(target.m_emitters, emitterCount * MDL_EMITTER_BYTES);
    // After the sort the emitters of a cloud no longer lie together, so these two byte arrays tell
    // for each emitter its cloud and its place in that cloud. They share one allocation, the
    // ordinals in its second half.
    target.m_emitterClouds = (uint8_t*)MEM_ALLOC_ZERO(2 * (size_t)emitterCount);
    target.m_emitterOrdinals = target.m_emitterClouds + emitterCount;
    uint32_t emitterIndex = 0;
    for (; emitterIndex < emitterCount; ++emitterIndex) {
        const uint32_t from = sorted[emitterIndex];
        memcpy(target.m_emitters + (size_t)emitterIndex * MDL_EMITTER_BYTES,
               copy.Data() + (size_t)from * MDL_EMITTER_BYTES, MDL_EMITTER_BYTES);
        target.m_emitterClouds[emitterIndex] = emitterCloud[from];
        target.m_emitterOrdinals[emitterIndex] = emitterOrdinal[from];
    }
    ASSERTMSG(emitterIndex == emitter, "emitterIndex==eCount");
}

void WriteCloths(const ModelCombineState& state, const TArray<uint32_t>& cloths) {
    if (!cloths.Count())
        return;
    CModelGeometry& target = state.target->m_geom;
    uint64_t bytes = 0;
    for (const uint32_t cloth : cloths)
        bytes += IModelCombineClothLayout(state.cloths[cloth].record).bytes;
    target.m_clothHdrs = AllocRecordTable(cloths.Count(), bytes);
    uint8_t* at = (uint8_t*)(target.m_clothHdrs + cloths.Count());
    uint32_t clothIndex = 0;
    for (; clothIndex < cloths.Count(); ++clothIndex) {
        const ModelCombineCloth& cloth = state.cloths[cloths[clothIndex]];
        const ModelCombineClothLayout layout = IModelCombineClothLayout(cloth.record);
        // The source record belongs to a loaded geometry and must not change, so it is copied
        // whole first and the material, bones and capsules are replaced in the copy. The layout
        // holds offsets, not pointers, and so fits the copy as well.
        memcpy(at, cloth.record, (size_t)layout.bytes);
        target.m_clothHdrs[clothIndex] = at;
        ByteStoreLe32(at + CLOTH_MTL_OFFSET, state.combos[cloth.combo].mtlNumber);
        const uint32_t setCount = ByteLoadLe32(at);
        const uint32_t boneCount = ByteLoadLe32(at + 4);
        // The bone list lies behind the head and one word per set. Each word is read as a source
        // bone and overwritten with its transform, so this may run just once per copy.
        uint8_t* const bones = at + MDL_CLOTH_HEAD_BYTES + 4 * (size_t)setCount;
        for (uint32_t k = 0; k < boneCount; ++k)
            ByteStoreLe32(bones + 4 * (size_t)k, Transform(state, ByteLoadLe32(bones + 4 * (size_t)k)));
        for (uint32_t k = 0; k < layout.capsuleCount; ++k) {
            uint8_t* const capsule = at + layout.capsules + CAPSULE_BYTES * (size_t)k;
            const int32_t bone = (int32_t)ByteLoadLe32(capsule);
            // As with the clouds, a negative word means that the capsule has no bone and stays
            // unchanged.
            if (bone >= 0)
                ByteStoreLe32(capsule, Transform(state, (uint32_t)bone));
        }
        at += layout.bytes;
    }
    target.m_clothCount = clothIndex;
    ASSERTMSG(clothIndex == cloths.Count(), "clothIndex==count");
}

} // namespace

// Runs after the skeleton reduction, whose transforms, new bone numbers and emitter points it
// reads. The tables of the target are set without releasing earlier ones, so the geometry has to
// be empty on entry.
void IModelCombineWrite(ModelCombineState* state) {
    ASSERT(state);
    CModelGeometry& target = state->target->m_geom;
    // First because it gives the combos their material numbers, which the geosets, clouds and
    // cloths copy into their records. The geosets in turn come before the visibility, which needs
    // to know how many parts each combo became.
    WriteMaterials(state);
    TArray<uint32_t> partCombos;
    WriteGeosets(state, &partCombos);
    TArray<uint32_t> clouds;
    TArray<uint32_t> cloths;
    OrderEffects(*state, &clouds, &cloths);
    // A combo is made for a component that joins it.
    for (uint32_t combo = 0; combo < state->combos.Count(); ++combo) {
        bool effects = false;
        for (const ModelCombineCloud& cloud : state->clouds)
            effects = effects || cloud.combo == combo;
        for (const ModelCombineCloth& cloth : state->cloths)
            effects = effects || cloth.combo == combo;
        ASSERTMSG(state->combos[combo].geosetCount || effects,
                  "combo.cloths.Count() || combo.clouds.Count()");
    }
    WriteVisibility(*state, partCombos, clouds, cloths);
    WriteClouds(*state, clouds);
    WriteCloths(*state, cloths);

    target.m_baseTexNameCount = IModelCombinePathCount(state->texPaths);
    target.m_baseTexNames = IModelCombinePathsList(state->texPaths);
    target.m_mtlNameCount = IModelCombinePathCount(state->mtlPaths);
    target.m_mtlNames = IModelCombinePathsList(state->mtlPaths);
    // The number of transforms the records above refer to, not the number of bones kept in the
    // skeleton copy.
    target.m_requiredBones = state->transformCount;
    if (target.m_sCloudCount || target.m_clothCount)
        target.m_geometryFlags |= MODEL_GEOMETRY_FLAG_ANIMATED;
}
