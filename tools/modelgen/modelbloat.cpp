// The bloated form of a model file. The layouts here are written from the
// file formats alone: the client's reader is a separate piece of code, so a
// misreading of the format shows as a disagreement in the round-trip tests
// rather than being shared by both.

#include "tools/modelgen/modelbloat.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/services/riff.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace {

// Chunks of the bloated form and of the collision stream.
enum : uint32_t {
    // The bloated container takes geometry, skeleton, textures, sounds, lineage, opaque and the
    // two name lists; collision boxes, extents, planes and collision info go to the separate
    // collision container. ModelGenBloatModel decides which container an id lands in, so a new id
    // needs a matching write there.
    CHUNK_GEOMETRY = 4000,
    CHUNK_SKELETON = 4001,
    CHUNK_COLLISION_BOXES = 4004,
    CHUNK_TEXTURES = 4005,
    CHUNK_SOUNDS = 4006,
    CHUNK_EXTENTS = 4007,
    CHUNK_LINEAGE = 4008,
    CHUNK_OPAQUE = 4009,
    CHUNK_PLANES = 4011,
    CHUNK_COLLISION_INFO = 4012,
    CHUNK_GEOMETRY_NAMES = 4013,
    CHUNK_SKELETON_NAMES = 4014,
};

// The type depends on the model's uiImpostor bytes alone, see ModelGenContainerType. The collision
// container is created as type 2 even when the bloated one is type 5.
constexpr uint32_t CONTAINER_MODEL = 2;
constexpr uint32_t CONTAINER_MODEL_UI = 5;

// Word offsets inside the records the writer fills in.
constexpr size_t CLOUD_EMITTER_COUNT_WORD = 20;
// Words 10 and 11 of the 12-word lightning record are overwritten with the real list sizes on
// writing, so whatever the model holds in them has no effect.
constexpr size_t LIGHTNING_SOURCE_COUNT_WORD = 10;
constexpr size_t LIGHTNING_TARGET_COUNT_WORD = 11;

// The cloth flag of a cloth without a transition mesh, and the flag whose
// per-vertex values cover every vertex.
constexpr uint8_t CLOTH_FLAG_NO_TRANSITION = 0x2;
// Decides how long vertexValues must be: with 10 vertices of which 4 are locked, a cloth with this
// flag carries 10 values and one without it carries 4.
constexpr uint8_t CLOTH_FLAG_ALL_VALUES = 0x40;

// ---------------------------------------------------------------------------
// Geometry sections

} // namespace

// All four key counts come first, then one channel after another, each as a column of times
// followed by a column of values. The reader can only find a channel by adding up the counts
// before it, so counts and channels must keep the same order.
void ModelGenPutLightTrack(ModelGenBytes* out, const ModelGenLightTrack& track) {
    ModelGenPut32(out, track.word0);
    ModelGenPut32(out, track.light);
    ModelGenPut32(out, ModelGenCount32(track.colour.size()));
    ModelGenPut32(out, ModelGenCount32(track.intensity.size()));
    ModelGenPut32(out, ModelGenCount32(track.nearRange.size()));
    ModelGenPut32(out, ModelGenCount32(track.farRange.size()));
    // Times are seconds here; the loader turns them into model time.
    for (const ModelGenColourKey& key : track.colour)
        ModelGenPutF32(out, key.time);
    // Colour keys go out as raw bytes, with no padding added before the float channels that
    // follow.
    for (const ModelGenColourKey& key : track.colour)
        ModelGenPutBytes(out, key.colour.data(), key.colour.size());
    // Same order as the counts above. Each channel is finished, times and then values, before the
    // next begins; swapping two entries here would hand one channel's keys to another without
    // changing the total size.
    for (const std::vector<ModelGenFloatKey>* keys : {&track.intensity, &track.nearRange, &track.farRange}) {
        for (const ModelGenFloatKey& key : *keys)
            ModelGenPutF32(out, key.time);
        for (const ModelGenFloatKey& key : *keys)
            ModelGenPutF32(out, key.value);
    }
}

namespace {

// The header stores this total in a single byte, so the limit applies to the stages of all layered
// materials together and not just to those of one material.
uint32_t LayeredStageCount(const ModelGenGeometry& geometry) {
    size_t stages = 0;
    for (const ModelGenLayeredMtl& mtl : geometry.layeredMtls)
        stages += mtl.stages.size();
    return ModelGenCount8(stages);
}

} // namespace

// Writes one fixed record per material, then the pooled stages. A stage record doesn't name its
// material: ownership follows from the running sum of the per-material counts. With counts 2 and
// 1, stages 0 and 1 belong to the first material and stage 2 to the second.
void ModelGenPutLayeredMtls(ModelGenBytes* out, const ModelGenGeometry& geometry) {
    // Pointers into the geometry's own stage lists, gathered in material order. They stay valid
    // because the geometry is const and outlives the call.
    std::vector<const ModelGenLayeredStage*> stages;
    for (const ModelGenLayeredMtl& mtl : geometry.layeredMtls) {
        ModelGenPut8(out, mtl.blendFlags);
        ModelGenPut8(out, mtl.sortOrder);
        ModelGenPut32(out, mtl.animHash);
        ModelGenPut8(out, mtl.pixelShader);
        ModelGenPut8(out, ModelGenCount8(mtl.stages.size()));
        for (const ModelGenLayeredStage& stage : mtl.stages)
            stages.push_back(&stage);
    }
    // The stages are stored column by column over all materials.
    for (const ModelGenLayeredStage* stage : stages)
        ModelGenPut16(out, stage->flags);
    // The cast keeps the low eight bits of the slot only.
    for (const ModelGenLayeredStage* stage : stages)
        ModelGenPut8(out, uint8_t(stage->slot));
    for (const ModelGenLayeredStage* stage : stages)
        ModelGenPut32(out, stage->transformHash);
    for (const ModelGenLayeredStage* stage : stages)
        ModelGenPut8(out, stage->operation);
    for (const ModelGenLayeredStage* stage : stages)
        ModelGenPut8(out, stage->texture);
    // The column is left out entirely at level 0. The header carries mtlFormatLevel, which is how
    // a reader learns whether these bytes are there; the binary materials follow the same
    // condition.
    if (geometry.mtlFormatLevel)
        for (const ModelGenLayeredStage* stage : stages)
            ModelGenPut8(out, stage->blit);
}

namespace {

// Totals over all binary materials, as the geometry header needs them.
struct BinaryCounts {
    uint32_t stages = 0;
    uint32_t consts = 0;
    uint32_t bindings = 0;
};

// The widths here match the header fields: the stage total is a byte, the totals of constants and
// bindings are 16 bits. Each material's own three counts are bytes, so the pools can grow past 255
// entries although a single material can't.
BinaryCounts CountBinary(const ModelGenGeometry& geometry) {
    size_t stages = 0, consts = 0, bindings = 0;
    for (const ModelGenBinaryMtl& mtl : geometry.binaryMtls) {
        stages += mtl.stages.size();
        consts += mtl.consts.size();
        bindings += mtl.bindings.size();
    }
    return {ModelGenCount8(stages), ModelGenCount16(consts), ModelGenCount16(bindings)};
}

} // namespace

// Works like ModelGenPutLayeredMtls but with three pools. Each material record gives three counts,
// and the pools follow in the order stages, constants, bindings, each split into columns. Entries
// are assigned to materials by running sums, so the pools must be filled in material order.
void ModelGenPutBinaryMtls(ModelGenBytes* out, const ModelGenGeometry& geometry) {
    std::vector<const ModelGenBinaryStage*> stages;
    std::vector<const ModelGenBinaryConst*> consts;
    std::vector<const ModelGenBinding*> bindings;
    for (const ModelGenBinaryMtl& mtl : geometry.binaryMtls) {
        ModelGenPut8(out, mtl.blendFlags);
        ModelGenPut8(out, mtl.nameIndex);
        ModelGenPut32(out, mtl.animHash);
        ModelGenPut8(out, ModelGenCount8(mtl.stages.size()));
        ModelGenPut8(out, ModelGenCount8(mtl.consts.size()));
        ModelGenPut8(out, ModelGenCount8(mtl.bindings.size()));
        for (const ModelGenBinaryStage& stage : mtl.stages)
            stages.push_back(&stage);
        for (const ModelGenBinaryConst& item : mtl.consts)
            consts.push_back(&item);
        for (const ModelGenBinding& binding : mtl.bindings)
            bindings.push_back(&binding);
    }
    for (const ModelGenBinaryStage* stage : stages)
        ModelGenPut16(out, stage->flags);
    for (const ModelGenBinaryStage* stage : stages)
        ModelGenPut8(out, stage->texture);
    // Present under the same level as the blit column of the layered stages. It sits between the
    // stage textures and the first constant, so writing it at level 0 would shift all that
    // follows.
    if (geometry.mtlFormatLevel)
        for (const ModelGenBinaryStage* stage : stages)
            ModelGenPut8(out, stage->blit);
    for (const ModelGenBinaryConst* item : consts)
        ModelGenPut32(out, item->value0);
    for (const ModelGenBinaryConst* item : consts)
        ModelGenPut32(out, item->value1);
    // Names vary in length, so they form the last column of the constants. The bindings begin
    // right after the last terminator, with no alignment.
    for (const ModelGenBinaryConst* item : consts) {
        // A name is 8-bit text up to its 0: it cannot hold one itself.
        ASSERT(item->name.find('\0') == std::string::npos);
        // The extra byte is the terminator that c_str() guarantees. No length is stored, so this 0
        // is what separates one name from the next; an empty name is written as a single 0 byte.
        ModelGenPutBytes(out, item->name.c_str(), item->name.size() + 1);
    }
    for (const ModelGenBinding* binding : bindings)
        ModelGenPut32(out, binding->flags);
    for (const ModelGenBinding* binding : bindings)
        ModelGenPut32(out, binding->transformHash);
}

// The arrays, vertices, triangles and capsules of a cloth, laid out alike in
// both forms; only the heads and what follows the capsules differ.
void ModelGenPutClothArrays(ModelGenBytes* out, const ModelGenCloth& cloth) {
    // No counts are written here and nothing is checked: the caller must have put the array sizes
    // in its head and made sure that each uv set has an entry for every position. PutCloth asserts
    // this before it calls.
    ModelGenPutWords(out, cloth.arrayA.data(), cloth.arrayA.size());
    ModelGenPutWords(out, cloth.arrayB.data(), cloth.arrayB.size());
    ModelGenPutWords(out, cloth.vertexValues.data(), cloth.vertexValues.size());
    // Vertices are interleaved: the position, then one pair from each uv set. With two sets a
    // vertex takes 12 + 2 * 8 = 28 bytes.
    for (size_t v = 0; v < cloth.positions.size(); ++v) {
        ModelGenPutVec3(out, cloth.positions[v]);
        for (const std::vector<ModelGenVec2>& set : cloth.uvSets) {
            ModelGenPutF32(out, set[v].u);
            ModelGenPutF32(out, set[v].v);
        }
    }
    for (const uint16_t index : cloth.indices)
        ModelGenPut16(out, index);
    // A capsule is 36 bytes: two words, two points of 12 bytes and the radius.
    for (const ModelGenCapsule& capsule : cloth.capsules) {
        ModelGenPut32(out, capsule.a);
        ModelGenPut32(out, capsule.b);
        ModelGenPutVec3(out, capsule.point1);
        ModelGenPutVec3(out, capsule.point2);
        ModelGenPutF32(out, capsule.radius);
    }
}

namespace {

// Checks that the cloth's lists agree with each other, writes the fixed head, then the variable
// parts in the order the head counts them out. Locked vertices come first: indices below lockCount
// are locked and the rest are free, and both the soft locks and the value count rely on this
// split.
void PutCloth(ModelGenBytes* out, const ModelGenCloth& cloth) {
    const uint32_t vertexCount = ModelGenCount16(cloth.positions.size());
    const uint32_t uvSets = ModelGenCount8(cloth.uvSets.size());
    for (const std::vector<ModelGenVec2>& set : cloth.uvSets)
        ASSERT(set.size() == vertexCount);
    ASSERT(cloth.lockCount <= vertexCount);
    // The count itself isn't stored in the head. A reader derives it from the flag, the vertex
    // count and the lock count, which is why a list of another length is refused here.
    const uint32_t valueCount = (cloth.flags & CLOTH_FLAG_ALL_VALUES) ? vertexCount : cloth.lockCount;
    ASSERT(cloth.vertexValues.size() == valueCount);
    // The transition indices alone decide whether the cloth has a transition mesh; the model's own
    // flag bit isn't consulted.
    const bool transition = !cloth.transitionIndices.empty();
    if (transition) {
        // Vertices from transitionVertexCount on each need one barycentric record. With 50
        // vertices and a transition count of 30 there must be exactly 20 records.
        ASSERT(cloth.transitionVertexCount <= vertexCount);
        ASSERT(cloth.barycentrics.size() == vertexCount - cloth.transitionVertexCount);
    } else {
        // Without transition indices the other transition data must be absent too, or the head
        // would announce data for a mesh that its flag says isn't there.
        ASSERT(!cloth.transitionVertexCount && cloth.transitionConstraints.empty() &&
               cloth.barycentrics.empty());
    }
    // Soft locks are sparse in the model but dense in the file: one record is enough to make every
    // free vertex get a weight. With 10 vertices, 4 locked and a single record, 6 weights are
    // written; with no records, none are.
    const uint32_t softLockCount = cloth.softLocks.empty() ? 0 : vertexCount - cloth.lockCount;

    ModelGenPut32(out, ModelGenCount32(cloth.arrayA.size()));
    ModelGenPut32(out, ModelGenCount32(cloth.arrayB.size()));
    ModelGenPut32(out, cloth.value8);
    // The no-transition bit is forced to match the data whatever the model set it to; the other
    // flag bits pass through unchanged.
    ModelGenPut8(out, transition ? cloth.flags & ~CLOTH_FLAG_NO_TRANSITION
                                 : cloth.flags | CLOTH_FLAG_NO_TRANSITION);
    ModelGenPut32(out, cloth.value13);
    ModelGenPut8(out, cloth.rigidness);
    ModelGenPut8(out, cloth.bend);
    ModelGenPut8(out, uvSets);
    ModelGenPut16(out, vertexCount);
    ModelGenPut32(out, ModelGenCount32(cloth.indices.size()));
    ModelGenPut32(out, cloth.lockCount);
    ModelGenPut32(out, ModelGenCount32(cloth.capsules.size()));
    ModelGenPut16(out, softLockCount);
    ModelGenPut16(out, ModelGenCount16(cloth.constraints.size()));
    ModelGenPut16(out, ModelGenCount16(cloth.transitionConstraints.size()));
    ModelGenPut16(out, cloth.transitionVertexCount);
    ModelGenPut32(out, ModelGenCount32(cloth.transitionIndices.size()));

    ModelGenPutClothArrays(out, cloth);
    // Weights of the free vertices: those without a record pull with 0.
    std::vector<float> weights(softLockCount, 0.0f);
    // Weights are indexed from the first free vertex, so with lockCount 4 a record for vertex 6
    // fills entry 2. The byte is scaled to 0..1: 51 becomes 0.2 and 255 becomes 1. If two records
    // name the same vertex, the later one wins.
    for (const ModelGenSoftLock& lock : cloth.softLocks) {
        ASSERT(lock.vertex >= cloth.lockCount && lock.vertex < vertexCount);
        weights[lock.vertex - cloth.lockCount] = float(lock.weight) / 255.0f;
    }
    for (const float weight : weights)
        ModelGenPutF32(out, weight);
    // Each list is written whole, its vertex pairs and then its rest lengths, before the second
    // list starts. An empty list adds no bytes.
    for (const std::vector<ModelGenConstraint>* constraints :
         {&cloth.constraints, &cloth.transitionConstraints}) {
        for (const ModelGenConstraint& constraint : *constraints) {
            ModelGenPut16(out, constraint.v0);
            ModelGenPut16(out, constraint.v1);
        }
        for (const ModelGenConstraint& constraint : *constraints)
            ModelGenPutF32(out, constraint.rest);
    }
    for (const uint16_t index : cloth.transitionIndices)
        ModelGenPut16(out, index);
    // The weights of all points come before the vertices of any point, so the two loops can't be
    // merged.
    for (const ModelGenBarycentric& point : cloth.barycentrics)
        for (const float weight : point.weights)
            ModelGenPutF32(out, weight);
    for (const ModelGenBarycentric& point : cloth.barycentrics)
        for (const uint16_t vertex : point.vertices)
            ModelGenPut16(out, vertex);
}

// Starts the section with its byte length and the number of cloths. The length isn't known until
// the cloths are written, so a 0 holds its place and is patched at the end.
void PutCloths(ModelGenBytes* out, const ModelGenGeometry& geometry) {
    // An offset and not a pointer, since the vector may move its storage as it grows.
    const size_t head = out->size();
    ModelGenPut32(out, 0);
    ModelGenPut32(out, ModelGenCount32(geometry.cloths.size()));
    for (const ModelGenCloth& cloth : geometry.cloths)
        PutCloth(out, cloth);
    // The length leaves out its own word and the count word. With the section starting at 500 and
    // ending at 1700, it is 1700 - 500 - 8 = 1192.
    ModelGenPatch32(out, head, ModelGenCount32(out->size() - head - 8));
}

} // namespace

// Writes the records of all systems, then the sources of all systems, then all targets. The counts
// patched into each record are what tells a reader which sources and targets belong to which
// system.
void ModelGenPutLightning(ModelGenBytes* out, const ModelGenGeometry& geometry) {
    for (const ModelGenLightning& system : geometry.lightning) {
        // A copy, so that the counts can be filled in while the geometry stays untouched.
        std::array<uint32_t, 12> words = system.words;
        words[LIGHTNING_SOURCE_COUNT_WORD] = ModelGenCount32(system.sources.size());
        words[LIGHTNING_TARGET_COUNT_WORD] = ModelGenCount32(system.targets.size());
        ModelGenPutWords(out, words);
    }
    for (const ModelGenLightning& system : geometry.lightning)
        for (const std::array<uint32_t, 6>& source : system.sources)
            ModelGenPutWords(out, source);
    for (const ModelGenLightning& system : geometry.lightning)
        for (const std::array<uint32_t, 4>& target : system.targets)
            ModelGenPutWords(out, target);
}

namespace {

// With a single group every vertex would carry the number 0, so the word is dropped unless forced.
// Both the format bits and the vertex writer ask this function; if they decided separately, the
// stride announced could differ from the bytes written.
bool HasGroupWords(const ModelGenGeometry& geometry, const ModelGenGeoset& geoset) {
    return geometry.forceGroups || geoset.groups.size() > 1;
}

// Writes a 36-byte record, then the index lists, the vertices, the bone count of each group, the
// bones of all groups and the seams. Every count stands in the record, so the parts follow each
// other without further lengths except for the bones per group.
void PutGeoset(ModelGenBytes* out, const ModelGenGeometry& geometry, const ModelGenGeoset& geoset) {
    const uint32_t vertexCount = ModelGenCount32(geoset.positions.size());
    const uint32_t count0 = ModelGenCount32(geoset.indices.size());
    // An empty level list draws the level above it; a list given differs in
    // length from that one, or the reader would take it for the same list.
    const uint32_t count1 = geoset.indices1.empty() ? count0 : ModelGenCount32(geoset.indices1.size());
    // Inherits from level 1, which may itself have inherited from level 0. With 300 indices, an
    // empty level 1 and 90 in level 2, the counts are 300, 300 and 90, and 390 indices are
    // written.
    const uint32_t count2 = geoset.indices2.empty() ? count1 : ModelGenCount32(geoset.indices2.size());
    // Compared with the resolved counts. A level 1 list of 300 indices under a level 0 of 300
    // stops here even if the indices themselves differ.
    ASSERT(geoset.indices1.empty() || count1 != count0);
    ASSERT(geoset.indices2.empty() || count2 != count1);
    // A bone used by two groups counts twice, as it is also written twice below.
    size_t transforms = 0;
    for (const ModelGenGroup& group : geoset.groups)
        transforms += group.bones.size();

    ModelGenPut16(out, geoset.material);
    ModelGenPut16(out, geoset.hiddenAtCoarsest ? 1 : 0);
    ModelGenPut32(out, count0);
    ModelGenPut32(out, count1);
    ModelGenPut32(out, count2);
    ModelGenPut32(out, vertexCount);
    ModelGenPut32(out, ModelGenGeosetFormat(geometry, geoset));
    ModelGenPut32(out, ModelGenCount32(geoset.groups.size()));
    ModelGenPut32(out, ModelGenCount32(transforms));
    ModelGenPut32(out, ModelGenCount32(geoset.seams.size()));
    // An inherited level contributes no indices; equal counts in the record are the sole sign of
    // it.
    for (const std::vector<uint16_t>* list : {&geoset.indices, &geoset.indices1, &geoset.indices2})
        for (const uint16_t index : *list)
            ModelGenPut16(out, index);
    // Built by the same function that follows the format word written above, so the bytes per
    // vertex agree with that word.
    const ModelGenBytes vertices = ModelGenGeosetVertices(geometry, geoset);
    out->insert(out->end(), vertices.begin(), vertices.end());
    // Two passes: with groups of 3 and 2 bones this gives the words 3 and 2, then five bone words
    // in a row.
    for (const ModelGenGroup& group : geoset.groups)
        ModelGenPut32(out, ModelGenCount32(group.bones.size()));
    for (const ModelGenGroup& group : geoset.groups)
        ModelGenPutWords(out, group.bones.data(), group.bones.size());
    for (const ModelGenSeam& seam : geoset.seams) {
        ModelGenPut32(out, seam.vertex);
        ModelGenPut32(out, seam.keyA);
        ModelGenPut32(out, seam.keyB);
    }
}

} // namespace

// Shared by collision and extra meshes. Both counts precede the data, so an empty mesh still takes
// eight bytes. Indices aren't compared with the number of positions here.
void ModelGenPutMesh(ModelGenBytes* out, const std::vector<uint16_t>& indices,
                     const std::vector<ModelGenVec3>& positions) {
    ModelGenPut32(out, ModelGenCount32(indices.size()));
    ModelGenPut32(out, ModelGenCount32(positions.size()));
    for (const uint16_t index : indices)
        ModelGenPut16(out, index);
    for (const ModelGenVec3& position : positions)
        ModelGenPutVec3(out, position);
}

// Used for the header field and for the size check of the cloud block, so both work from the same
// total.
uint32_t ModelGenCloudEmitterCount(const ModelGenGeometry& geometry) {
    size_t emitters = 0;
    for (const ModelGenCloud& cloud : geometry.clouds)
        emitters += cloud.emitters.size();
    return ModelGenCount32(emitters);
}

// Writes the cloud records, then all emitters in cloud order, the five-word records and the loose
// values. ModelGenBloatGeometry builds the block in its own buffer, because the header has to
// state its length.
void ModelGenPutCloudBlock(ModelGenBytes* out, const ModelGenGeometry& geometry) {
    // Held in 64 bits so that the multiplication by 4 below can't wrap around.
    const uint64_t emitters = ModelGenCloudEmitterCount(geometry);
    // The header has no field for the number of records: it is implied by the values and emitters.
    // With 3 values and 2 emitters there must be 3 + 4 * 2 = 11 records.
    ASSERT(geometry.cloudRecords.size() == geometry.cloudValues.size() + 4 * emitters);
    for (const ModelGenCloud& cloud : geometry.clouds) {
        // Word 20 is replaced in a copy; the value the model holds there is ignored.
        std::array<uint32_t, 22> words = cloud.words;
        words[CLOUD_EMITTER_COUNT_WORD] = ModelGenCount32(cloud.emitters.size());
        ModelGenPutWords(out, words);
    }
    for (const ModelGenCloud& cloud : geometry.clouds)
        for (const ModelGenEmitter& emitter : cloud.emitters)
            ModelGenPutWords(out, emitter);
    for (const std::array<uint32_t, 5>& record : geometry.cloudRecords)
        ModelGenPutWords(out, record);
    ModelGenPutWords(out, geometry.cloudValues.data(), geometry.cloudValues.size());
}

// Any of the three lists is enough, so a block can exist without a single cloud. The section flag
// and the writer both use this test and so can't disagree.
bool ModelGenHasCloudBlock(const ModelGenGeometry& geometry) {
    return !geometry.clouds.empty() || !geometry.cloudRecords.empty() || !geometry.cloudValues.empty();
}

// The fields are packed in a fixed order and add up to the size that ModelGenBloatGeometry
// asserts. The counts are taken from the same lists the sections are written from, and the caller
// supplies the cloud block's length since the block must be built beforehand.
void ModelGenPutGeometryHeader(ModelGenBytes* out, const ModelGenGeometry& geometry,
                               uint32_t cloudBlockBytes) {
    const BinaryCounts binary = CountBinary(geometry);
    ModelGenPut32(out, MODELGEN_VERSION);
    ModelGenPut32(out, geometry.headerWord4);
    ModelGenPut32(out, ModelGenGeometryFlags(geometry));
    ModelGenPut32(out, geometry.modelSignature);
    ModelGenPut32(out, geometry.visSignature);
    ModelGenPut32(out, geometry.headerWord20);
    ModelGenPut8(out, ModelGenCount8(geometry.layeredMtls.size()));
    ModelGenPut8(out, ModelGenCount8(geometry.binaryMtls.size()));
    ModelGenPut16(out, binary.consts);
    ModelGenPut8(out, LayeredStageCount(geometry));
    ModelGenPut8(out, binary.stages);
    ModelGenPut16(out, binary.bindings);
    ModelGenPut32(out, geometry.mtlFormatLevel);
    ModelGenPut32(out, geometry.classFlags);
    ModelGenPutF32(out, geometry.lodError1);
    ModelGenPutF32(out, geometry.lodError2);
    ModelGenPut8(out, ModelGenCount8(geometry.lights.size()));
    ModelGenPut8(out, ModelGenCount8(geometry.streakSystems.size()));
    ModelGenPut8(out, ModelGenCount8(geometry.streaks.size()));
    // Fills up the three byte counts before it, so that the cloud block length starts at offset
    // 52, a multiple of four.
    ModelGenPut8(out, 0);
    ModelGenPut32(out, cloudBlockBytes);
    ModelGenPut32(out, ModelGenCount32(geometry.clouds.size()));
    ModelGenPut32(out, ModelGenCloudEmitterCount(geometry));
    ModelGenPut32(out, ModelGenCount32(geometry.cloudValues.size()));
    ModelGenPut32(out, ModelGenCount32(geometry.geosets.size()));
    ModelGenPut32(out, ModelGenCount32(geometry.visibility.size()));
    ModelGenPut16(out, ModelGenCount16(geometry.collisionMeshes.size()));
    ModelGenPut16(out, ModelGenCount16(geometry.extraMeshes.size()));
    ModelGenPut16(out, ModelGenCount16(geometry.lightTracks.size()));
    ModelGenPut16(out, ModelGenCount16(geometry.lightning.size()));
}

namespace {

// ---------------------------------------------------------------------------
// Skeleton sections

} // namespace

// Writes the times as one column and the values as another, without a count: callers must write
// the number of keys themselves, as PutBoneKeys and the texture animations do.
void ModelGenPutVec3Keys(ModelGenBytes* out, const std::vector<ModelGenVec3Key>& keys) {
    for (const ModelGenVec3Key& key : keys)
        ModelGenPut32(out, key.time);
    for (const ModelGenVec3Key& key : keys)
        ModelGenPutVec3(out, key.value);
}

namespace {

// The three counts come first and are written even when 0, so a bone without keys takes six bytes.
void PutBoneKeys(ModelGenBytes* out, const ModelGenBone& bone) {
    ModelGenPut16(out, ModelGenCount16(bone.positions.size()));
    ModelGenPut16(out, ModelGenCount16(bone.rotations.size()));
    ModelGenPut16(out, ModelGenCount16(bone.scales.size()));
    ModelGenPutVec3Keys(out, bone.positions);
    for (const ModelGenRotationKey& key : bone.rotations)
        ModelGenPut32(out, key.time);
    // Converts all keys of the bone in one go, because the sign of each quaternion depends on the
    // key before it. The stored three 16-bit angles grow to four floats here.
    for (const ModelGenQuat& rotation : ModelGenBoneRotations(bone)) {
        ModelGenPutF32(out, rotation.x);
        ModelGenPutF32(out, rotation.y);
        ModelGenPutF32(out, rotation.z);
        ModelGenPutF32(out, rotation.w);
    }
    ModelGenPutVec3Keys(out, bone.scales);
}

} // namespace

// Entries are kept as raw bytes, and the count written is in entries, not bytes: 36 bytes with
// entryBytes 12 give 3. The entry size isn't stored, so it must suit the kind of record; it must
// not be 0.
void ModelGenPutRecords8(ModelGenBytes* out, const std::vector<ModelGenRecord8>& records,
                         uint32_t entryBytes) {
    for (const ModelGenRecord8& record : records) {
        ASSERT(record.entries.size() % entryBytes == 0);
        ModelGenPut32(out, record.head);
        ModelGenPut32(out, ModelGenCount32(record.entries.size() / entryBytes));
        ModelGenPutBytes(out, record.entries.data(), record.entries.size());
    }
}

// Takes the number of kept sounds as an argument because it can be smaller than skeleton.sounds:
// ModelGenBloatSounds drops those whose sequence isn't found. ModelGenBloatSkeleton asserts the
// header's total size.
void ModelGenPutSkeletonHeader(ModelGenBytes* out, const ModelGenSkeleton& skeleton, uint32_t keptSounds) {
    ModelGenPut32(out, MODELGEN_VERSION);
    ModelGenPut32(out, skeleton.headerWord4);
    ModelGenPut32(out, ModelGenSkeletonFlags(skeleton));
    ModelGenPut32(out, skeleton.modelSignature);
    ModelGenPut32(out, skeleton.visSignature);
    ModelGenPut32(out, ModelGenCount32(skeleton.extents.size()));
    ModelGenPut32(out, ModelGenCount32(skeleton.sequences.size()));
    ModelGenPut32(out, skeleton.flagsWord);
    ModelGenPutF32(out, skeleton.cullDistance);
    ModelGenPut32(out, skeleton.value);
    ModelGenPutF32(out, skeleton.factor);
    ModelGenPut32(out, ModelGenCount32(skeleton.bones.size()));
    ModelGenPut32(out, skeleton.boneValue);
    ModelGenPut32(out, ModelGenCount32(skeleton.actionPoints.size()));
    ModelGenPut32(out, ModelGenCount32(skeleton.visTracks.size()));
    ModelGenPut16(out, ModelGenCount16(skeleton.events.size()));
    ModelGenPut16(out, ModelGenCount16(skeleton.eventModels.size()));
    ModelGenPut32(out, keptSounds);
    ModelGenPut32(out, ModelGenCount32(skeleton.soundRecords.size()));
    ModelGenPut32(out, ModelGenCount32(skeleton.texAnims.size()));
    ModelGenPut32(out, skeleton.texAnimValue);
    ModelGenPut16(out, ModelGenCount16(skeleton.kindA.size()));
    ModelGenPut16(out, ModelGenCount16(skeleton.records16.size()));
    ModelGenPut8(out, ModelGenCount8(skeleton.kindB.size()));
    ModelGenPut8(out, ModelGenCount8(skeleton.kindC.size()));
    ModelGenPut8(out, ModelGenCount8(skeleton.records5.size()));
    ModelGenPut8(out, ModelGenCount8(skeleton.records20.size()));
}

// Appends the bytes as one chunk. Nothing is begun for empty input, so callers can pass optional
// data straight in, but a chunk that starts with a count or a leading word has to be held back by
// the caller when it has no content.
void ModelGenPutChunk(HRiff riff, uint32_t id, const ModelGenBytes& bytes) {
    // A container never holds an empty chunk.
    if (bytes.empty())
        return;
    TArray<uint8_t>* const data = RiffBeginChunk(riff, id);
    data->AddRange(bytes.data(), uint32_t(bytes.size()));
    RiffEndChunk(riff, id);
}

// Ends the life of the handle: it is closed here, and the caller must not use it again. The bytes
// are saved to a local array before the close.
ModelGenBytes ModelGenSaveContainer(HRiff riff) {
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    RiffClose(riff);
    return ModelGenBytes(saved.begin(), saved.end());
}

namespace {

// ModelGenStringList writes a count of 0 for an empty list, which is four bytes and would pass the
// empty test in ModelGenPutChunk. Returning no bytes keeps the chunk out.
ModelGenBytes ListChunk(const std::vector<std::u16string>& strings) {
    return strings.empty() ? ModelGenBytes() : ModelGenStringList(strings);
}

} // namespace

// Derives the section flags from the data, so the model can't announce a section it doesn't hold.
// The material lists have no flag here; their counts in the header, where 0 means none, do that
// work.
uint32_t ModelGenGeometryFlags(const ModelGenGeometry& geometry) {
    uint32_t flags = 0;
    // Each condition has to match the one under which the section is written in
    // ModelGenBloatGeometry. Streak systems and streaks share a flag, so either list sets it.
    const std::pair<bool, uint32_t> sections[] = {
        {geometry.forceGroups, MODELGEN_GEO_FORCE_GROUPS},
        {!geometry.lights.empty(), MODELGEN_GEO_LIGHTS},
        {ModelGenHasCloudBlock(geometry), MODELGEN_GEO_CLOUDS},
        {!geometry.geosets.empty(), MODELGEN_GEO_GEOSETS},
        {!geometry.collisionMeshes.empty(), MODELGEN_GEO_COLLISION},
        {!geometry.cloths.empty(), MODELGEN_GEO_CLOTH},
        {!geometry.lightTracks.empty(), MODELGEN_GEO_LIGHT_TRACKS},
        {!geometry.lightning.empty(), MODELGEN_GEO_LIGHTNING},
        {!geometry.visibility.empty(), MODELGEN_GEO_VISIBILITY},
        {!geometry.streakSystems.empty() || !geometry.streaks.empty(), MODELGEN_GEO_STREAKS},
        {!geometry.extraMeshes.empty(), MODELGEN_GEO_EXTRA_MESHES},
    };
    for (const auto& [present, flag] : sections)
        if (present)
            flags |= flag;
    return flags;
}

namespace {

// Whether the skeleton's own file holds events. The expansion copies the
// flags word of the stored skeleton, which keeps only the events of its own
// sequences: those of sequences taken from its lineage are merged in later
// and leave the word as it was.
bool HasOwnEvents(const ModelGenSkeleton& skeleton) {
    // One sequence with a nonzero source is enough to make the event list a mixture, and its mere
    // size then says nothing about the skeleton's own events.
    bool merged = false;
    for (const ModelGenSequence& sequence : skeleton.sequences)
        merged = merged || sequence.source != 0;
    if (!merged)
        return !skeleton.events.empty();
    // The event range is half open: a sequence of source 0 with first 4 and end 4 has no events,
    // one with 4 and 6 has two.
    for (const ModelGenSequence& sequence : skeleton.sequences)
        if (!sequence.source && sequence.firstEvent < sequence.endEvent)
            return true;
    return false;
}

} // namespace

// Combines the model's own low bits with a flag for each section that has data. Extents and
// sequences have no flag in the table; the header gives their counts.
uint32_t ModelGenSkeletonFlags(const ModelGenSkeleton& skeleton) {
    // Bits 0-2 are the skeleton's own; the sections' flags lie above them.
    ASSERT(!(skeleton.fileFlags & ~7u));
    uint32_t flags = skeleton.fileFlags;
    // The sounds flag goes by the sounds listed in the model, so it is set even where
    // ModelGenBloatSounds keeps none of them.
    const std::pair<bool, uint32_t> sections[] = {
        {!skeleton.actionPoints.empty(), MODELGEN_SKEL_ACTION_POINTS},
        {!skeleton.bones.empty(), MODELGEN_SKEL_BONES},
        {!skeleton.texAnims.empty(), MODELGEN_SKEL_TEX_ANIMS},
        {!skeleton.kindA.empty(), MODELGEN_SKEL_KIND_A},
        {!skeleton.visTracks.empty(), MODELGEN_SKEL_VIS_TRACKS},
        {HasOwnEvents(skeleton), MODELGEN_SKEL_EVENTS},
        {!skeleton.sounds.empty() || !skeleton.soundRecords.empty(), MODELGEN_SKEL_SOUNDS},
        {!skeleton.kindB.empty(), MODELGEN_SKEL_KIND_B},
        {!skeleton.kindC.empty(), MODELGEN_SKEL_KIND_C},
        {!skeleton.records20.empty(), MODELGEN_SKEL_RECORDS20},
        {!skeleton.records5.empty(), MODELGEN_SKEL_RECORDS5},
        {!skeleton.records16.empty(), MODELGEN_SKEL_RECORDS16},
        {!skeleton.eventModels.empty(), MODELGEN_SKEL_EVENT_MODELS},
    };
    for (const auto& [present, flag] : sections)
        if (present)
            flags |= flag;
    return flags;
}

// Describes which parts a vertex has. One group, normals and two uv sets give 0x1 | 0x4 | 0x30 =
// 0x35, for which ModelGenFormatStride returns 12 + 12 + 16 = 40.
uint32_t ModelGenGeosetFormat(const ModelGenGeometry& geometry, const ModelGenGeoset& geoset) {
    ASSERT(geoset.uvSets.size() <= 8);
    // One bit per uv set from 0x10 up: two sets give (4 - 1) << 4 = 0x30. Eight sets fill up to
    // 0x800; a ninth would run into the tangent bit 0x1000, hence the limit.
    uint32_t format = 0x1 | (((1u << geoset.uvSets.size()) - 1) << 4);
    if (HasGroupWords(geometry, geoset))
        format |= 0x2;
    if (!geoset.normals.empty())
        format |= 0x4;
    if (!geoset.diffuse.empty())
        format |= 0x8;
    if (!geoset.tangents.empty())
        format |= 0x1000;
    if (!geoset.bitangents.empty())
        format |= 0x2000;
    return format;
}

// Must count the same sizes that ModelGenGeosetVertices writes for each bit. The position's 12
// bytes are included without testing 0x1, which ModelGenGeosetFormat sets for every geoset.
uint32_t ModelGenFormatStride(uint32_t fileFormat) {
    uint32_t stride = 12;
    if (fileFormat & 0x2)
        stride += 4;
    if (fileFormat & 0x4)
        stride += 12;
    if (fileFormat & 0x8)
        stride += 4;
    if (fileFormat & 0x1000)
        stride += 12;
    if (fileFormat & 0x2000)
        stride += 12;
    // Walks the eight uv bits, 0x10 to 0x800, at two floats each.
    for (uint32_t bit = 0x10; bit <= 0x800; bit <<= 1)
        if (fileFormat & bit)
            stride += 8;
    return stride;
}

// Interleaves the attributes into one run of bytes per vertex. An attribute is present for all
// vertices or for none, since the format word speaks for the geoset as a whole.
ModelGenBytes ModelGenGeosetVertices(const ModelGenGeometry& geometry, const ModelGenGeoset& geoset) {
    const size_t vertexCount = geoset.positions.size();
    for (const auto* attribute : {&geoset.normals, &geoset.tangents, &geoset.bitangents})
        ASSERT(attribute->empty() || attribute->size() == vertexCount);
    ASSERT(geoset.diffuse.empty() || geoset.diffuse.size() == vertexCount);
    for (const std::vector<ModelGenVec2>& set : geoset.uvSets)
        ASSERT(set.size() == vertexCount);
    // A group is needed even when no group words are written, because the groups' runs are checked
    // against the vertex count.
    ASSERT(!geoset.groups.empty());
    // Group words number the runs of vertices; the runs cover every vertex.
    std::vector<uint32_t> groupOfVertex;
    // Runs of 3 and 2 vertices expand to 0, 0, 0, 1, 1. Vertices must therefore already be sorted
    // by group.
    for (size_t group = 0; group < geoset.groups.size(); ++group)
        groupOfVertex.insert(groupOfVertex.end(), geoset.groups[group].vertexRun, uint32_t(group));
    ASSERT(groupOfVertex.size() == vertexCount);

    // The same test that sets bit 0x2 of the format.
    const bool groupWords = HasGroupWords(geometry, geoset);
    ModelGenBytes out;
    // The graphics layer's order: position, group, normal, diffuse,
    // tangent, bitangent, texture coordinates.
    for (size_t v = 0; v < vertexCount; ++v) {
        ModelGenPutVec3(&out, geoset.positions[v]);
        if (groupWords)
            ModelGenPut32(&out, groupOfVertex[v]);
        if (!geoset.normals.empty())
            ModelGenPutVec3(&out, geoset.normals[v]);
        if (!geoset.diffuse.empty())
            ModelGenPut32(&out, geoset.diffuse[v]);
        if (!geoset.tangents.empty())
            ModelGenPutVec3(&out, geoset.tangents[v]);
        if (!geoset.bitangents.empty())
            ModelGenPutVec3(&out, geoset.bitangents[v]);
        for (const std::vector<ModelGenVec2>& set : geoset.uvSets) {
            ModelGenPutF32(&out, set[v].u);
            ModelGenPutF32(&out, set[v].v);
        }
    }
    return out;
}

// Turns three 16-bit angles into a quaternion by way of a rotation matrix. The detour and the
// float arithmetic are part of the result: a direct formula would give the same rotation with
// other rounding, and so other bytes.
ModelGenQuat ModelGenEulerToQuat(const std::array<uint16_t, 3>& euler) {
    // The angle step and offset of the stored form, in double, rounded to
    // float once: the expansion computes them so, and the bytes must agree.
    float c[3], s[3];
    // Angles run from about -pi at 0 to about +pi at 65535. No stored value gives exactly zero:
    // 32767 and 32768 lie roughly 0.00005 to either side of it.
    for (int i = 0; i < 3; ++i) {
        const float angle =
            float(double(euler[i]) * 9.587526437826455e-05 - double(std::numbers::pi_v<float>));
        c[i] = std::cos(angle);
        s[i] = std::sin(angle);
    }
    // The matrices are laid out for row vectors, so the product rx * ry * rz turns about x first,
    // then y, then z. Transposing them or changing the order gives another rotation.
    const float rx[3][3] = {{1, 0, 0}, {0, c[0], s[0]}, {0, -s[0], c[0]}};
    const float ry[3][3] = {{c[1], 0, -s[1]}, {0, 1, 0}, {s[1], 0, c[1]}};
    const float rz[3][3] = {{c[2], s[2], 0}, {-s[2], c[2], 0}, {0, 0, 1}};
    const auto multiply = [](const float a[3][3], const float b[3][3], float product[3][3]) {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                product[i][k] = a[i][0] * b[0][k] + a[i][1] * b[1][k] + a[i][2] * b[2][k];
    };
    float rxy[3][3], rm[3][3];
    multiply(rx, ry, rxy);
    multiply(rxy, rz, rm);
    const float m0 = rm[0][0], m1 = rm[0][1], m2 = rm[0][2];
    const float m3 = rm[1][0], m4 = rm[1][1], m5 = rm[1][2];
    const float m6 = rm[2][0], m7 = rm[2][1], m8 = rm[2][2];

    ModelGenQuat q{};
    // The trace picks the branch. No turn at all gives 3, so r is 2 and w is 1. The other branches
    // serve turns where w is small and dividing by it would lose precision.
    const float t = m0 + m4 + m8;
    if (t > 0) {
        const float r = std::sqrt(t + 1);
        const float f = 0.5f / r;
        q.w = r / 2;
        q.x = f * (m5 - m7);
        q.y = f * (m6 - m2);
        q.z = f * (m1 - m3);
    } else if (m0 > m4 && m0 > m8) {
        // Starts from the largest diagonal entry, which keeps r well away from 0. A half turn
        // about x has the diagonal 1, -1, -1: the trace is -1, r is 2 and x becomes 1.
        const float r = std::sqrt(m0 - m4 - m8 + 1);
        // Guards the division: with r at 0 the other three components become 0 instead of
        // infinite.
        const float f = r != 0 ? 0.5f / r : 0;
        q.x = r / 2;
        q.w = f * (m5 - m7);
        q.y = f * (m3 + m1);
        q.z = f * (m6 + m2);
    } else if (m4 > m8) {
        const float r = std::sqrt(m4 - m0 - m8 + 1);
        const float f = r != 0 ? 0.5f / r : 0;
        q.y = r / 2;
        q.w = f * (m6 - m2);
        q.z = f * (m7 + m5);
        q.x = f * (m3 + m1);
    } else {
        // Reached when the last entry is the largest or ties for it, so ties still divide by a
        // large r.
        const float r = std::sqrt(m8 - m0 - m4 + 1);
        const float f = r != 0 ? 0.5f / r : 0;
        q.z = r / 2;
        q.w = f * (m1 - m3);
        q.x = f * (m6 + m2);
        q.y = f * (m7 + m5);
    }
    return q;
}

// A quaternion and its negative are the same rotation, so the sign is free to choose. The first
// key gets w at or above 0, and each later key is matched to the one before it.
std::vector<ModelGenQuat> ModelGenBoneRotations(const ModelGenBone& bone) {
    std::vector<ModelGenQuat> rotations;
    for (const ModelGenRotationKey& key : bone.rotations) {
        ModelGenQuat q = ModelGenEulerToQuat(key.euler);
        // Neighbouring keys on the same side of the sphere interpolate the
        // short way round.
        bool negate;
        if (rotations.empty()) {
            negate = q.w < 0;
        } else {
            // Compares with the key as already stored, after its own possible flip, so a flip
            // carries on along the track. After (0, 0, 0, 1), a key of (0, 0, 0.6, -0.8) has the
            // dot product -0.8 and is stored as (0, 0, -0.6, 0.8). The reference goes out of scope
            // before push_back can move the elements.
            const ModelGenQuat& p = rotations.back();
            negate = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w < 0;
        }
        if (negate)
            q = {-q.x, -q.y, -q.z, -q.w};
        rotations.push_back(q);
    }
    return rotations;
}

// Replaces each sound's sequence id and occurrence by an index into the sequence list. The binary
// search needs the sequences sorted by id, with those of equal id next to each other.
std::vector<ModelGenBloatedSound> ModelGenBloatSounds(const ModelGenSkeleton& skeleton) {
    std::vector<ModelGenBloatedSound> kept;
    const std::vector<ModelGenSequence>& sequences = skeleton.sequences;
    for (const ModelGenSound& sound : skeleton.sounds) {
        const auto first =
            std::lower_bound(sequences.begin(), sequences.end(), sound.sequenceId,
                             [](const ModelGenSequence& item, uint32_t id) { return item.id < id; });
        // With ids 3, 7, 7, 9, a sound for id 7 starts at index 1: occurrence 1 gives index 2,
        // while occurrence 2 lands on id 9 and fails the test below. The index can also lie past
        // the end, so its range is tested before the element is read.
        const size_t index = size_t(first - sequences.begin()) + sound.occurrence;
        // A true match is tried first. Failing that, a sound meant for any sequence is kept with
        // its time set to 0, and all others are dropped without an error.
        if (index < sequences.size() && sequences[index].id == sound.sequenceId)
            kept.push_back({uint32_t(index), sound.time, sound.file, sound.radius, sound.position});
        else if (sound.sequenceId == MODELGEN_SOUND_ANY_SEQUENCE)
            kept.push_back({MODELGEN_SOUND_NO_SEQUENCE, 0, sound.file, sound.radius, sound.position});
    }
    // Stable, so sounds of the same sequence and time keep the order of the model's list.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ModelGenBloatedSound& a, const ModelGenBloatedSound& b) {
                         if (a.sequence != b.sequence)
                             return a.sequence < b.sequence;
                         // Times compare as signed numbers: 0xFFFFFFFF counts as -1 and comes
                         // before 0.
                         return int32_t(a.time) < int32_t(b.time);
                     });
    return kept;
}

// Collects the distinct edges of the triangles, adds the bend pairs if asked for, and turns each
// pair with at least one free vertex into a constraint at its present length. The output order is
// the order in which pairs are first met, so it depends on the order of the indices.
std::vector<ModelGenConstraint> ModelGenClothConstraints(const std::vector<ModelGenVec3>& positions,
                                                         const std::vector<uint16_t>& indices,
                                                         uint16_t lockCount, bool bend) {
    ASSERT(indices.size() % 3 == 0);
    using Edge = std::pair<uint16_t, uint16_t>;
    // The smaller vertex goes first, so that 5-2 and 2-5 are one edge. The lock test at the end
    // relies on this too.
    const auto makeEdge = [](uint16_t a, uint16_t b) { return a < b ? Edge(a, b) : Edge(b, a); };
    std::vector<Edge> edges;
    // A linear search that preserves the order of first meeting; a sorted set would find
    // duplicates faster but reorder the constraints. The cost grows with the square of the number
    // of edges.
    const auto collect = [&edges](const Edge& edge) {
        if (std::find(edges.begin(), edges.end(), edge) == edges.end())
            edges.push_back(edge);
    };
    const size_t triangles = indices.size() / 3;
    // Used for lookup by the bend pass alone; the map's sorted order doesn't reach the output.
    std::map<Edge, std::vector<size_t>> trianglesOfEdge;
    for (size_t t = 0; t < triangles; ++t) {
        const uint16_t* const v = &indices[3 * t];
        for (int e = 0; e < 3; ++e) {
            const Edge edge = makeEdge(v[e], v[(e + 1) % 3]);
            collect(edge);
            trianglesOfEdge[edge].push_back(t);
        }
    }
    // Ties together the far corners of two triangles that share an edge. Triangles 0, 1, 2 and 2,
    // 1, 3 share 1-2, which adds the pair 0-3. The pair turns up again from the second triangle,
    // and collect drops it. This runs after all plain edges are in, so bend pairs follow them.
    if (bend) {
        for (size_t t = 0; t < triangles; ++t) {
            const uint16_t* const v = &indices[3 * t];
            for (int e = 0; e < 3; ++e) {
                // The corner of triangle t that isn't on the edge from e to e + 1.
                const uint16_t opposite = v[(e + 2) % 3];
                for (const size_t n : trianglesOfEdge[makeEdge(v[e], v[(e + 1) % 3])]) {
                    if (n == t)
                        continue;
                    const uint16_t* const w = &indices[3 * n];
                    const Edge shared = makeEdge(v[e], v[(e + 1) % 3]);
                    // Finds the neighbour's corner off the shared edge. The test against opposite
                    // matters when two triangles have the same three vertices: without it the
                    // vertex would be tied to itself.
                    for (int k = 0; k < 3; ++k)
                        if (w[k] != shared.first && w[k] != shared.second && w[k] != opposite)
                            collect(makeEdge(opposite, w[k]));
                }
            }
        }
    }
    std::vector<ModelGenConstraint> constraints;
    for (const Edge& edge : edges) {
        // The second vertex is the larger, so if it is locked, both are, and the constraint could
        // move nothing. With lockCount 2, the edge 0-1 is left out and 1-2 stays.
        if (edge.second < lockCount)
            continue;
        const ModelGenVec3& a = positions[edge.first];
        const ModelGenVec3& b = positions[edge.second];
        // The rest length is the distance in the given positions, which are thus taken as the
        // cloth's relaxed shape.
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        constraints.push_back({edge.first, edge.second, std::sqrt(dx * dx + dy * dy + dz * dz)});
    }
    return constraints;
}

// Writes the header and then the sections one after another without offsets, so a reader must walk
// them in exactly this order using the header's counts and flags. Moving a section here changes
// the format.
ModelGenBytes ModelGenBloatGeometry(const ModelGenGeometry& geometry) {
    // Built first because the header states its length, though its bytes go last. With no cloud
    // data it stays empty and the length is 0.
    ModelGenBytes cloudBlock;
    if (ModelGenHasCloudBlock(geometry))
        ModelGenPutCloudBlock(&cloudBlock, geometry);

    ModelGenBytes out;
    ModelGenPutGeometryHeader(&out, geometry, ModelGenCount32(cloudBlock.size()));
    // Catches a header field added or resized without the format constant being changed along with
    // it.
    ASSERT(out.size() == MODELGEN_GEOMETRY_HEADER_BYTES);
    for (const ModelGenLight& light : geometry.lights)
        ModelGenPutWords(&out, light);
    for (const ModelGenLightTrack& track : geometry.lightTracks)
        ModelGenPutLightTrack(&out, track);
    ModelGenPutLayeredMtls(&out, geometry);
    ModelGenPutBinaryMtls(&out, geometry);
    // The test is needed: PutCloths writes its length and count even for no cloths, and those
    // eight bytes would stand there without the section's flag.
    if (!geometry.cloths.empty())
        PutCloths(&out, geometry);
    if (!geometry.lightning.empty())
        ModelGenPutLightning(&out, geometry);
    for (const ModelGenGeoset& geoset : geometry.geosets)
        PutGeoset(&out, geometry, geoset);
    for (const ModelGenCollisionMesh& mesh : geometry.collisionMeshes)
        ModelGenPutMesh(&out, mesh.indices, mesh.positions);
    // Unlike a collision mesh, an extra mesh has a word of its own ahead of the two counts.
    for (const ModelGenExtraMesh& mesh : geometry.extraMeshes) {
        ModelGenPut32(&out, mesh.value);
        ModelGenPutMesh(&out, mesh.indices, mesh.positions);
    }
    for (const ModelGenStreakSystem& system : geometry.streakSystems)
        ModelGenPutWords(&out, system);
    for (const ModelGenStreak& streak : geometry.streaks)
        ModelGenPutWords(&out, streak);
    // Each record brings its own entry count, so an empty record still takes four bytes and later
    // records keep their positions in the list.
    for (const std::vector<ModelGenVisEntry>& record : geometry.visibility) {
        ModelGenPut32(&out, ModelGenCount32(record.size()));
        for (const ModelGenVisEntry& entry : record) {
            ModelGenPut32(&out, entry.type);
            ModelGenPut32(&out, entry.index);
        }
    }
    out.insert(out.end(), cloudBlock.begin(), cloudBlock.end());
    return out;
}

// Writes the skeleton the way ModelGenBloatGeometry writes the geometry: header, then sections in
// fixed order with no offsets. The sounds are resolved first, because the header needs the number
// that survive.
ModelGenBytes ModelGenBloatSkeleton(const ModelGenSkeleton& skeleton) {
    const std::vector<ModelGenBloatedSound> sounds = ModelGenBloatSounds(skeleton);
    ModelGenBytes out;
    ModelGenPutSkeletonHeader(&out, skeleton, ModelGenCount32(sounds.size()));
    ASSERT(out.size() == MODELGEN_SKELETON_HEADER_BYTES);
    for (const ModelGenExtent& extent : skeleton.extents) {
        ModelGenPut32(&out, extent.slot);
        ModelGenPutVec3(&out, extent.value);
    }
    for (const ModelGenActionPoint& point : skeleton.actionPoints) {
        ModelGenPut32(&out, point.key);
        ModelGenPutVec3(&out, point.position);
        ModelGenPut32(&out, point.bone);
        ModelGenPut32(&out, point.visTrack);
    }
    // The fixed part of every bone comes before the keys of any bone, so the two loops must stay
    // apart.
    for (const ModelGenBone& bone : skeleton.bones) {
        ModelGenPutVec3(&out, bone.pivot);
        ModelGenPut32(&out, bone.flags);
    }
    for (const ModelGenBone& bone : skeleton.bones)
        PutBoneKeys(&out, bone);
    for (const ModelGenVisTrack& track : skeleton.visTracks) {
        ModelGenPut32(&out, track.parent);
        ModelGenPut32(&out, ModelGenCount32(track.toggles.size()));
        ModelGenPut32(&out, track.initial);
        ModelGenPutWords(&out, track.toggles.data(), track.toggles.size());
    }
    for (const ModelGenEvent& event : skeleton.events)
        ModelGenPut32(&out, event.time);
    for (const ModelGenEvent& event : skeleton.events)
        ModelGenPut8(&out, event.value);
    // A sequence is packed into 23 bytes with no padding, so the fields after the source byte
    // aren't aligned.
    for (const ModelGenSequence& sequence : skeleton.sequences) {
        ModelGenPut8(&out, sequence.source);
        ModelGenPut32(&out, sequence.id);
        ModelGenPut32(&out, sequence.start);
        ModelGenPut32(&out, sequence.end);
        ModelGenPut8(&out, sequence.firstEvent);
        ModelGenPut8(&out, sequence.endEvent);
        ModelGenPut32(&out, sequence.value);
        ModelGenPutF32(&out, sequence.fvalue);
    }
    // These records lie before the sounds, although the header counts them among the kinds and
    // small records that come near the end.
    for (const ModelGenRecord16& record : skeleton.records16) {
        ModelGenPutWords(&out, record.head);
        ModelGenPut32(&out, ModelGenCount32(record.entries.size()));
        ModelGenPutWords(&out, record.entries.data(), record.entries.size());
    }
    // The sequence indices form a column of their own, ahead of the remaining fields. Both loops
    // run over the same sorted list, so entry n of one belongs to entry n of the other.
    for (const ModelGenBloatedSound& sound : sounds)
        ModelGenPut32(&out, sound.sequence);
    for (const ModelGenBloatedSound& sound : sounds) {
        ModelGenPut32(&out, sound.time);
        ModelGenPut32(&out, sound.file);
        ModelGenPutF32(&out, sound.radius);
        // The cast keeps the bits of a negative coordinate: -1 is written as 0xFFFF.
        for (const int16_t coordinate : sound.position)
            ModelGenPut16(&out, uint16_t(coordinate));
    }
    for (const std::array<uint32_t, 3>& record : skeleton.soundRecords)
        ModelGenPutWords(&out, record);
    for (const ModelGenTexAnim& anim : skeleton.texAnims) {
        ModelGenPutVec3(&out, anim.base);
        ModelGenPut32(&out, anim.flags);
        ModelGenPut32(&out, anim.hash);
    }
    // Key counts and keys follow the heads of all animations, offsets before scales.
    for (const ModelGenTexAnim& anim : skeleton.texAnims) {
        ModelGenPut16(&out, ModelGenCount16(anim.offsets.size()));
        ModelGenPut16(&out, ModelGenCount16(anim.scales.size()));
        ModelGenPutVec3Keys(&out, anim.offsets);
        ModelGenPutVec3Keys(&out, anim.scales);
    }
    // Nothing in the file marks where one kind ends and the next begins other than the header's
    // counts, so the five calls must keep this order and their entry sizes.
    ModelGenPutRecords8(&out, skeleton.kindA, MODELGEN_RECORD8_ENTRY_BYTES);
    ModelGenPutRecords8(&out, skeleton.kindB, MODELGEN_RECORD8_ENTRY_BYTES);
    ModelGenPutRecords8(&out, skeleton.kindC, MODELGEN_RECORD8_ENTRY_BYTES);
    ModelGenPutRecords8(&out, skeleton.records5, MODELGEN_RECORD5_ENTRY_BYTES);
    ModelGenPutRecords8(&out, skeleton.records20, MODELGEN_RECORD20_ENTRY_BYTES);
    for (const ModelGenEventModel& model : skeleton.eventModels)
        ModelGenPut32(&out, model.time);
    for (const ModelGenEventModel& model : skeleton.eventModels) {
        ModelGenPut32(&out, model.flag);
        ModelGenPut32(&out, model.file);
    }
    return out;
}

// Writes the number of strings and then each one as 16-bit units ended by a 0. The list "ab" and
// "" takes 4 + 6 + 2 = 12 bytes.
ModelGenBytes ModelGenStringList(const std::vector<std::u16string>& strings) {
    ModelGenBytes out;
    ModelGenPut32(&out, ModelGenCount32(strings.size()));
    for (const std::u16string& text : strings) {
        // A 0 inside a string would read as its end and shift every later string by one place.
        ASSERT(text.find(u'\0') == std::u16string::npos);
        for (const char16_t unit : text)
            ModelGenPut16(&out, unit);
        ModelGenPut16(&out, 0);
    }
    return out;
}

uint32_t ModelGenContainerType(const ModelGenModel& model) {
    return model.uiImpostor.empty() ? CONTAINER_MODEL : CONTAINER_MODEL_UI;
}

// Builds two containers side by side: the bloated form and a collision stream that repeats what
// collision needs. The collision container is made for every model, even one with no collision
// data, since its info chunk is never empty.
ModelGenBloatedFiles ModelGenBloatModel(const ModelGenModel& model) {
    ModelGenBloatedFiles files;
    const HRiff bloated = RiffCreate(ModelGenContainerType(model));
    // Tested here because even an empty geometry writes a full header and so wouldn't be dropped
    // as an empty chunk. The skeleton below is tested for the same reason.
    if (model.hasGeometry)
        ModelGenPutChunk(bloated, CHUNK_GEOMETRY, ModelGenBloatGeometry(model.geometry));
    ModelGenPutChunk(bloated, CHUNK_TEXTURES, ListChunk(model.textures));
    ModelGenPutChunk(bloated, CHUNK_SOUNDS, ListChunk(model.soundNames));
    ModelGenPutChunk(bloated, CHUNK_GEOMETRY_NAMES, ListChunk(model.geometryNames));
    ModelGenPutChunk(bloated, CHUNK_SKELETON_NAMES, ListChunk(model.skeletonNames));
    // The leading word would make the chunk non-empty on its own, so the test has to be made on
    // the model's bytes.
    if (!model.opaque.empty()) {
        ModelGenBytes opaque;
        ModelGenPut32(&opaque, 1);
        opaque.insert(opaque.end(), model.opaque.begin(), model.opaque.end());
        ModelGenPutChunk(bloated, CHUNK_OPAQUE, opaque);
    }
    if (model.hasSkeleton)
        ModelGenPutChunk(bloated, CHUNK_SKELETON, ModelGenBloatSkeleton(model.skeleton));
    ModelGenPutChunk(bloated, CHUNK_LINEAGE, ListChunk(model.animationSources));
    files.bloated = ModelGenSaveContainer(bloated);

    const HRiff collision = RiffCreate(CONTAINER_MODEL);
    ModelGenBytes info;
    // The info chunk is three words. A missing geometry or skeleton leaves its word at 0.
    ModelGenPut32(&info, 1);
    ModelGenPut32(&info, model.hasGeometry ? model.geometry.classFlags : 0);
    ModelGenPut32(&info, model.hasSkeleton ? model.skeleton.flagsWord : 0);
    ModelGenPutChunk(collision, CHUNK_COLLISION_INFO, info);
    if (!model.collisionBoxes.empty()) {
        ModelGenBytes boxes;
        ModelGenPut32(&boxes, 2);
        ModelGenPut32(&boxes, ModelGenCount32(model.collisionBoxes.size()));
        for (const ModelGenCollisionBox& box : model.collisionBoxes)
            ModelGenPutWords(&boxes, box);
        ModelGenPutChunk(collision, CHUNK_COLLISION_BOXES, boxes);
    }
    // The extents also stand in the skeleton chunk in the same form, slot and then value; here
    // they get a count of their own, so this chunk can be read without the skeleton.
    if (model.hasSkeleton && !model.skeleton.extents.empty()) {
        ModelGenBytes extents;
        ModelGenPut32(&extents, 1);
        ModelGenPut32(&extents, ModelGenCount32(model.skeleton.extents.size()));
        for (const ModelGenExtent& extent : model.skeleton.extents) {
            ModelGenPut32(&extents, extent.slot);
            ModelGenPutVec3(&extents, extent.value);
        }
        ModelGenPutChunk(collision, CHUNK_EXTENTS, extents);
    }
    if (!model.collisionPlanes.empty()) {
        ModelGenBytes planes;
        ModelGenPut32(&planes, 1);
        ModelGenPut32(&planes, ModelGenCount32(model.collisionPlanes.size()));
        // Sets vary in size and each gives its own plane count. A set of 3 planes takes 8 + 3 * 16
        // = 56 bytes.
        for (const ModelGenPlaneSet& set : model.collisionPlanes) {
            ModelGenPut32(&planes, set.value);
            ModelGenPut32(&planes, ModelGenCount32(set.planes.size()));
            for (const std::array<float, 4>& plane : set.planes)
                for (const float value : plane)
                    ModelGenPutF32(&planes, value);
        }
        ModelGenPutChunk(collision, CHUNK_PLANES, planes);
    }
    files.collision = ModelGenSaveContainer(collision);
    // The impostor bytes are handed on unchanged, outside both containers; in the bloated file
    // they show only in the container type.
    files.uiImpostor = model.uiImpostor;
    files.uiImpostor2 = model.uiImpostor2;
    return files;
}
