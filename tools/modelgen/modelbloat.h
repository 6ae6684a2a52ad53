// The bloated form of a model file, written from its description: the form
// the loader reads (the archive's stream 2), the collision stream (stream 11)
// and a type-5 model's impostor streams (1 and 12).
//
// Bloated container (type 2, or 5 with impostor images), chunks in the order
// the expansion of the stored form writes them: 4000 geometry, 4005 texture
// names, 4006 sound names, 4013 the geometry's second name list, 4014 the
// skeleton's third name list, 4009 {u32 1, opaque bytes}, 4001 skeleton,
// 4008 lineage; an empty list or section is left out. Collision container
// (type 2): 4012 {u32 1, geometry class flags, skeleton flags word}, 4004
// {u32 2, u32 count, count x 16 bytes}, 4007 {u32 1, u32 count, count x
// 16-byte extents}, 4011 {u32 1, u32 count, count x {u32, u32 n, n x 16-byte
// planes}}, each of the last three only when it has records.
//
// Geometry chunk 4000: an 84-byte header (version 38, section flags, the
// signatures, the material, light, streak, cloud, geoset, visibility and mesh
// counts), then lights, light animations, layered materials, binary
// materials, cloth, lightning, geosets, collision meshes, the meshes counted
// at header offset 78, streaks, visibility, the cloud block. Skeleton chunk
// 4001: an 88-byte header, then extents, action points, bones with their key
// blocks, visibility tracks, events, 23-byte sequences, the records with
// 16-byte heads, sounds, texture animations, the records with 8-byte heads
// (kinds A, B, C, then 5- and 20-byte entries), event models.
//
// Descriptions the formats cannot hold (a count past its field, attribute
// arrays of the wrong length, a detail level equal in length to the level
// above it) are programming errors: the writers assert.
#pragma once

#include "tools/modelgen/modelbytes.h"
#include "tools/modelgen/modeldesc.h"

#include "base/services/riff.h"

#include <cstdint>
#include <string>
#include <vector>

// Section flags of the geometry header (shared with the stored form, whose
// sections they select): bit 0 forces group words into the vertices.
enum : uint32_t {
    MODELGEN_GEO_FORCE_GROUPS = 0x1,
    MODELGEN_GEO_LIGHTS = 0x2,
    MODELGEN_GEO_CLOUDS = 0x4,
    MODELGEN_GEO_GEOSETS = 0x8,
    MODELGEN_GEO_COLLISION = 0x10,
    MODELGEN_GEO_CLOTH = 0x20,
    MODELGEN_GEO_LIGHT_TRACKS = 0x40,
    MODELGEN_GEO_LIGHTNING = 0x80,
    MODELGEN_GEO_VISIBILITY = 0x100,
    MODELGEN_GEO_STREAKS = 0x200,
    MODELGEN_GEO_EXTRA_MESHES = 0x400,
};

// Section flags of the skeleton header beside its file flags (bits 0-2).
enum : uint32_t {
    MODELGEN_SKEL_ACTION_POINTS = 0x8,
    MODELGEN_SKEL_BONES = 0x10,
    MODELGEN_SKEL_TEX_ANIMS = 0x20,
    MODELGEN_SKEL_KIND_A = 0x40,
    MODELGEN_SKEL_VIS_TRACKS = 0x80,
    MODELGEN_SKEL_EVENTS = 0x100,
    MODELGEN_SKEL_SOUNDS = 0x200,
    MODELGEN_SKEL_KIND_B = 0x400,
    MODELGEN_SKEL_KIND_C = 0x800,
    MODELGEN_SKEL_RECORDS20 = 0x1000,
    MODELGEN_SKEL_RECORDS5 = 0x2000,
    MODELGEN_SKEL_RECORDS16 = 0x4000,
    MODELGEN_SKEL_EVENT_MODELS = 0x8000,
};

constexpr uint32_t MODELGEN_VERSION = 38;
constexpr uint32_t MODELGEN_GEOMETRY_HEADER_BYTES = 84;
constexpr uint32_t MODELGEN_SKELETON_HEADER_BYTES = 88;
constexpr uint32_t MODELGEN_GEOSET_HEAD_BYTES = 36;
constexpr uint32_t MODELGEN_CLOTH_HEAD_BYTES = 46;
// The sequence index of a sound that plays with no sequence.
constexpr uint32_t MODELGEN_SOUND_NO_SEQUENCE = 0x10000;

uint32_t ModelGenGeometryFlags(const ModelGenGeometry& geometry);
uint32_t ModelGenSkeletonFlags(const ModelGenSkeleton& skeleton);

// A geoset's file vertex format word (bit 0 position, 1 group, 2 normal,
// 3 diffuse, 4-11 texture-coordinate sets, 12 tangent, 13 bitangent) and the
// bytes of one of its vertices.
uint32_t ModelGenGeosetFormat(const ModelGenGeometry& geometry, const ModelGenGeoset& geoset);
uint32_t ModelGenFormatStride(uint32_t fileFormat);
// The geoset's vertices interleaved in that format.
ModelGenBytes ModelGenGeosetVertices(const ModelGenGeometry& geometry, const ModelGenGeoset& geoset);

// The quaternion of a rotation key's Euler angles, and the rotations of a
// bone's keys as the bloated form holds them: each key turned to face the
// one before it (the first to a non-negative w).
ModelGenQuat ModelGenEulerToQuat(const std::array<uint16_t, 3>& euler);
std::vector<ModelGenQuat> ModelGenBoneRotations(const ModelGenBone& bone);

// A bloated sound: the sound record and the sequence it plays in.
struct ModelGenBloatedSound {
    uint32_t sequence; // index into the sequences, or MODELGEN_SOUND_NO_SEQUENCE
    uint32_t time;
    uint32_t file;
    float radius;
    std::array<int16_t, 3> position;
};
// The sounds the bloated form keeps, in its order: a sound whose sequence is
// missing is dropped.
std::vector<ModelGenBloatedSound> ModelGenBloatSounds(const ModelGenSkeleton& skeleton);

// The distance constraints of a cloth's mesh: its unique edges in order of
// first use, each triangle giving (v0, v1), (v1, v2), (v2, v0), then with
// bend the edges across pairs of triangles that share an edge; only edges
// with a free vertex (not below lockCount) are kept, at their length.
std::vector<ModelGenConstraint> ModelGenClothConstraints(const std::vector<ModelGenVec3>& positions,
                                                         const std::vector<uint16_t>& indices,
                                                         uint16_t lockCount, bool bend);

// Chunk 4000, 4001 and a string-list chunk (u32 count, count UTF-16 strings
// each ending with a 0 unit).
ModelGenBytes ModelGenBloatGeometry(const ModelGenGeometry& geometry);
ModelGenBytes ModelGenBloatSkeleton(const ModelGenSkeleton& skeleton);
ModelGenBytes ModelGenStringList(const std::vector<std::u16string>& strings);

// Sections that the stored form keeps byte for byte as the bloated form
// has them (its writer shares them): the geometry header (84 bytes; the
// stored form keeps the first 48) and the skeleton header (88; the stored
// form keeps 44), a light's animation, the layered and the binary materials,
// the lightning systems with their endpoints, a mesh {u32 index count, u32
// vertex count, indices, positions}, the cloud block, the records with
// 8-byte heads and key lists {times, values}.
void ModelGenPutGeometryHeader(ModelGenBytes* out, const ModelGenGeometry& geometry,
                               uint32_t cloudBlockBytes);
void ModelGenPutSkeletonHeader(ModelGenBytes* out, const ModelGenSkeleton& skeleton, uint32_t keptSounds);
void ModelGenPutLightTrack(ModelGenBytes* out, const ModelGenLightTrack& track);
void ModelGenPutLayeredMtls(ModelGenBytes* out, const ModelGenGeometry& geometry);
void ModelGenPutBinaryMtls(ModelGenBytes* out, const ModelGenGeometry& geometry);
void ModelGenPutLightning(ModelGenBytes* out, const ModelGenGeometry& geometry);
void ModelGenPutClothArrays(ModelGenBytes* out, const ModelGenCloth& cloth);
void ModelGenPutMesh(ModelGenBytes* out, const std::vector<uint16_t>& indices,
                     const std::vector<ModelGenVec3>& positions);
bool ModelGenHasCloudBlock(const ModelGenGeometry& geometry);
uint32_t ModelGenCloudEmitterCount(const ModelGenGeometry& geometry);
void ModelGenPutCloudBlock(ModelGenBytes* out, const ModelGenGeometry& geometry);
void ModelGenPutRecords8(ModelGenBytes* out, const std::vector<ModelGenRecord8>& records,
                         uint32_t entryBytes);
void ModelGenPutVec3Keys(ModelGenBytes* out, const std::vector<ModelGenVec3Key>& keys);

// Writes a chunk into a container being made (an empty one is left out, as
// containers never hold one), and saves and closes the container.
void ModelGenPutChunk(HRiff riff, uint32_t id, const ModelGenBytes& bytes);
ModelGenBytes ModelGenSaveContainer(HRiff riff);

// The container type of a model: 5 with impostor images, else 2.
uint32_t ModelGenContainerType(const ModelGenModel& model);

// The streams of a model's archive file id in the bloated form.
struct ModelGenBloatedFiles {
    ModelGenBytes bloated;     // stream 2
    ModelGenBytes collision;   // stream 11
    ModelGenBytes uiImpostor;  // stream 1 (type 5)
    ModelGenBytes uiImpostor2; // stream 12 (type 5)
};
ModelGenBloatedFiles ModelGenBloatModel(const ModelGenModel& model);
