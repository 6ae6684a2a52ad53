// Model descriptions: what a model file says, as plain structures, from
// which the model writers make the file's bloated form (the form the loader
// reads) and its stored form (the compact form the archive keeps).
//
// A description holds what both forms need and nothing that one of them
// derives: the writers count the arrays into the headers, set the section
// flags, lay out the sections and compute what the expansion would (the
// rotation quaternions from the Euler keys, the sound records' sequence
// indices, the cloths' soft-lock weights). Records whose meaning lies with
// the model build or the effects are kept as words, each named where the
// build reads it: a float in such a word is its bit pattern
// (ModelGenFloatWord).
//
// Counts are checked against their file fields by the writers, not against
// the loader's limits: a description of 255 geosets writes a file the loader
// must refuse, which is what the parsers' tests need.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ModelGenVec2 {
    float u;
    float v;
    bool operator==(const ModelGenVec2&) const = default;
};

struct ModelGenVec3 {
    float x;
    float y;
    float z;
    bool operator==(const ModelGenVec3&) const = default;
};

struct ModelGenQuat {
    float x;
    float y;
    float z;
    float w;
    bool operator==(const ModelGenQuat&) const = default;
};

// The bit pattern of a float, for the records kept as words.
inline uint32_t ModelGenFloatWord(float value) {
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

// ---------------------------------------------------------------------------
// Geometry

// A group of vertices that one set of bones moves: the next vertexRun
// vertices of the geoset (the runs follow each other from vertex 0) and the
// bones that transform them.
struct ModelGenGroup {
    uint32_t vertexRun;
    std::vector<uint32_t> bones;
};

// A vertex on a seam that combining welds: keys a and b name the seam.
struct ModelGenSeam {
    uint32_t vertex;
    uint32_t keyA;
    uint32_t keyB;
};

// A geoset: one material's triangles with their vertices. Every vertex has a
// position; the other attribute arrays are either empty (the vertices lack
// the attribute) or as long as positions. Vertices carry a group word when
// the geometry forces it or when there is more than one group.
struct ModelGenGeoset {
    uint16_t material = 0;
    bool hiddenAtCoarsest = false; // not drawn at the coarsest detail level
    // The stored form's switches for the rebuilt detail levels.
    bool noReduction1 = false;
    bool noReduction2 = false;
    std::vector<uint16_t> indices;
    // The detail levels' lists: empty means the level draws the list of the
    // level above it (level 1 that of level 0, level 2 that of level 1); a
    // list given must differ in length from that one.
    std::vector<uint16_t> indices1;
    std::vector<uint16_t> indices2;
    std::vector<ModelGenVec3> positions;
    std::vector<ModelGenVec3> normals;
    std::vector<uint32_t> diffuse; // bloated form only
    std::vector<ModelGenVec3> tangents;
    std::vector<ModelGenVec3> bitangents;
    std::vector<std::vector<ModelGenVec2>> uvSets; // at most 8
    std::vector<ModelGenGroup> groups;             // at least one
    std::vector<ModelGenSeam> seams;
};

// A stage of a layered material.
struct ModelGenLayeredStage {
    uint16_t flags = 0; // file stage flags
    int8_t slot = 0;    // texture-coordinate set, or -1 .. -3 generated coordinates
    uint32_t transformHash = 0;
    uint8_t operation = 0;
    uint8_t texture = 0; // low 7 bits a texture name's index, bit 7 a cube texture
    uint8_t blit = 6;    // written only when the material format level is not 0
};

struct ModelGenLayeredMtl {
    uint8_t blendFlags = 0;
    uint8_t sortOrder = 0; // low 7 bits read
    uint32_t animHash = 0;
    uint8_t pixelShader = 0; // 0 none, 1 or 2
    std::vector<ModelGenLayeredStage> stages;
};

struct ModelGenBinaryStage {
    uint16_t flags = 0;
    uint8_t texture = 0;
    uint8_t blit = 6;
};

// A named constant of a binary material and its two values.
struct ModelGenBinaryConst {
    std::string name;
    uint32_t value0 = 0;
    uint32_t value1 = 0;
};

struct ModelGenBinding {
    uint32_t flags = 0; // bit 0 projection transform
    uint32_t transformHash = 0;
};

struct ModelGenBinaryMtl {
    uint8_t blendFlags = 0;
    uint8_t nameIndex = 0; // into the geometry's second name list
    uint32_t animHash = 0;
    std::vector<ModelGenBinaryStage> stages;
    std::vector<ModelGenBinaryConst> consts;
    std::vector<ModelGenBinding> bindings;
};

// A light record (7 words, read by the model build).
using ModelGenLight = std::array<uint32_t, 7>;

// Keys of a light's animation; times in seconds.
struct ModelGenColourKey {
    float time;
    std::array<uint8_t, 3> colour;
};
struct ModelGenFloatKey {
    float time;
    float value;
};

// The animation of one light.
struct ModelGenLightTrack {
    uint32_t word0 = 0;
    uint32_t light = 1; // 1-based light number
    std::vector<ModelGenColourKey> colour;
    std::vector<ModelGenFloatKey> intensity;
    std::vector<ModelGenFloatKey> nearRange;
    std::vector<ModelGenFloatKey> farRange;
};

// A capsule the cloth collides with.
struct ModelGenCapsule {
    uint32_t a = 0;
    uint32_t b = 0;
    ModelGenVec3 point1{};
    ModelGenVec3 point2{};
    float radius = 0;
};

// A stored soft-lock weight: weight / 255 of the vertex's pull.
struct ModelGenSoftLock {
    uint16_t vertex;
    uint8_t weight;
};

// A distance constraint between two cloth vertices.
struct ModelGenConstraint {
    uint16_t v0;
    uint16_t v1;
    float rest;
};

// Where a vertex left out of the coarse mesh lies on a coarse triangle.
struct ModelGenBarycentric {
    std::array<float, 3> weights;
    std::array<uint16_t, 3> vertices;
};

// A cloth: the first lockCount vertices follow the skeleton, the others are
// simulated. The stored form keeps the first group of fields; the bloated
// form adds the constraints and the coarse transition mesh that the
// expansion derives (ModelGenClothConstraints computes the constraints).
// The vertices are in the bloated form's order. A cloth without transition
// indices has no transition mesh.
struct ModelGenCloth {
    std::vector<uint32_t> arrayA;
    std::vector<uint32_t> arrayB;
    uint32_t value8 = 0; // the material number, for the effects
    uint8_t flags = 0;   // bit 6: vertexValues covers every vertex, else the locked ones
    uint32_t value13 = 0;
    uint8_t rigidness = 1;
    uint8_t bend = 0;
    std::vector<uint32_t> vertexValues;
    std::vector<ModelGenVec3> positions;
    std::vector<std::vector<ModelGenVec2>> uvSets; // each as long as positions
    std::vector<uint16_t> indices;
    uint16_t lockCount = 0;
    std::vector<ModelGenCapsule> capsules;
    std::vector<ModelGenSoftLock> softLocks;
    // Bloated only.
    std::vector<ModelGenConstraint> constraints;
    std::vector<ModelGenConstraint> transitionConstraints;
    uint16_t transitionVertexCount = 0;
    std::vector<uint16_t> transitionIndices;
    std::vector<ModelGenBarycentric> barycentrics; // one per vertex from transitionVertexCount
};

// A lightning system (12 words, read by the build: word 1 its material;
// words 10 and 11 are the writer's, the counts of its sources and targets)
// and its endpoints (6 and 4 words).
struct ModelGenLightning {
    std::array<uint32_t, 12> words{};
    std::vector<std::array<uint32_t, 6>> sources;
    std::vector<std::array<uint32_t, 4>> targets;
};

// A collision mesh: positions and the triangles over them.
struct ModelGenCollisionMesh {
    std::vector<uint16_t> indices;
    std::vector<ModelGenVec3> positions;
};

// A mesh of the section the expansion writes after the collision meshes.
struct ModelGenExtraMesh {
    uint32_t value = 0;
    std::vector<uint16_t> indices;
    std::vector<ModelGenVec3> positions;
};

// A streak system (4 words: word 1 its material, word 2 its bone, -1 for
// none) and a streak emitter (21 words: word 1 its system).
using ModelGenStreakSystem = std::array<uint32_t, 4>;
using ModelGenStreak = std::array<uint32_t, 21>;

// One entry of a visibility record.
struct ModelGenVisEntry {
    uint32_t type; // 0 a geoset, 2 a cloud, 3 an action point, 4 a cloth
    uint32_t index;
};

// An emitter record (20 words: word 0 bone, 4 action point number, whose
// low byte orders the emitters).
using ModelGenEmitter = std::array<uint32_t, 20>;

// A cloud record (22 words: word 1 bone, -1 for none; word 2 material;
// word 20 is the writer's, the count of emitters) and its emitters.
struct ModelGenCloud {
    std::array<uint32_t, 22> words{};
    std::vector<ModelGenEmitter> emitters;
};

struct ModelGenGeometry {
    uint32_t headerWord4 = 0;
    uint32_t modelSignature = 0;
    uint32_t visSignature = 0;
    uint32_t headerWord20 = 0;
    uint32_t mtlFormatLevel = 0; // non-zero: stages carry blit bytes
    uint32_t classFlags = 0;
    float lodError1 = 0;
    float lodError2 = 0;
    bool forceGroups = false; // every geoset's vertices carry a group word
    std::vector<ModelGenLight> lights;
    std::vector<ModelGenLightTrack> lightTracks;
    std::vector<ModelGenLayeredMtl> layeredMtls;
    std::vector<ModelGenBinaryMtl> binaryMtls;
    std::vector<ModelGenCloth> cloths;
    std::vector<ModelGenLightning> lightning;
    std::vector<ModelGenGeoset> geosets;
    std::vector<ModelGenCollisionMesh> collisionMeshes;
    std::vector<ModelGenExtraMesh> extraMeshes;
    std::vector<ModelGenStreakSystem> streakSystems;
    std::vector<ModelGenStreak> streaks;
    std::vector<std::vector<ModelGenVisEntry>> visibility;
    // The cloud block: clouds with their emitters, then as many 5-word
    // records as the values plus four per emitter, then the values.
    std::vector<ModelGenCloud> clouds;
    std::vector<std::array<uint32_t, 5>> cloudRecords;
    std::vector<uint32_t> cloudValues;
};

// ---------------------------------------------------------------------------
// Skeleton

struct ModelGenExtent {
    uint32_t slot; // 0..2
    ModelGenVec3 value;
};

// An action point: a key chosen by the model's author, a position on a bone,
// and the visibility track that shows it (counted from 1, 0 none).
struct ModelGenActionPoint {
    uint32_t key = 0;
    ModelGenVec3 position{};
    uint32_t bone = 0;
    uint32_t visTrack = 0;
};

// Keys in model time (1/100,000 s).
struct ModelGenVec3Key {
    uint32_t time;
    ModelGenVec3 value;
};

// A rotation key as the stored form keeps it: three quantised Euler angles,
// each angle = value x (2 pi / 65535) - pi. The bloated form holds the
// quaternion ModelGenEulerToQuat makes of them.
struct ModelGenRotationKey {
    uint32_t time;
    std::array<uint16_t, 3> euler;
};

struct ModelGenBone {
    ModelGenVec3 pivot{};
    uint32_t flags = 0; // low byte: transform levels to go back
    std::vector<ModelGenVec3Key> positions;
    std::vector<ModelGenRotationKey> rotations;
    std::vector<ModelGenVec3Key> scales;
};

struct ModelGenVisTrack {
    uint32_t parent = 0; // low 5 bits
    uint32_t initial = 1;
    std::vector<uint32_t> toggles; // model time
};

struct ModelGenEvent {
    uint32_t time; // model time
    uint8_t value;
};

// A sequence; its events are events[firstEvent .. endEvent) of the skeleton.
// The sequences are kept in ascending order of id.
struct ModelGenSequence {
    uint8_t source = 0; // 0 this skeleton, n the lineage's n-th skeleton
    uint32_t id = 0;
    uint32_t start = 0; // model time
    uint32_t end = 0;
    uint8_t firstEvent = 0;
    uint8_t endEvent = 0;
    uint32_t value = 0;
    float fvalue = 0;
};

// A record with a 16-byte head: three words, then its entries.
struct ModelGenRecord16 {
    std::array<uint32_t, 3> head{};
    std::vector<uint32_t> entries;
};

// A sound played in a sequence: its occurrence-th sequence of that id (a
// sequence id of MODELGEN_SOUND_ANY_SEQUENCE plays with none).
struct ModelGenSound {
    uint32_t time = 0; // model time from the sequence's start
    uint32_t sequenceId = 0;
    uint16_t occurrence = 0;
    uint8_t file = 0; // into the sound file names
    float radius = 0;
    std::array<int16_t, 3> position{};
};
constexpr uint32_t MODELGEN_SOUND_ANY_SEQUENCE = 0xD3BDF2C9;

struct ModelGenTexAnim {
    ModelGenVec3 base{};
    uint32_t flags = 0;
    uint32_t hash = 0;
    std::vector<ModelGenVec3Key> offsets;
    std::vector<ModelGenVec3Key> scales;
};

// A record with an 8-byte head {head, entry count} and its entries' bytes
// (8 bytes an entry for the kinds A, B and C, 5 or 20 for the last two).
struct ModelGenRecord8 {
    uint32_t head = 0;
    std::vector<uint8_t> entries;
};
constexpr uint32_t MODELGEN_RECORD8_ENTRY_BYTES = 8;
constexpr uint32_t MODELGEN_RECORD5_ENTRY_BYTES = 5;
constexpr uint32_t MODELGEN_RECORD20_ENTRY_BYTES = 20;

// A model spawned at a time of the animation.
struct ModelGenEventModel {
    uint32_t time; // ascending
    uint8_t flag;
    uint8_t file; // into the skeleton's third name list
};

struct ModelGenSkeleton {
    uint32_t fileFlags = 0; // bit 0 composited, bit 1 or 2 impostor
    uint32_t headerWord4 = 0;
    uint32_t modelSignature = 0;
    uint32_t visSignature = 0;
    uint32_t flagsWord = 0; // returned by the skeleton-flags query
    float cullDistance = 0;
    uint32_t value = 0;
    float factor = 0;
    uint32_t boneValue = 0; // signed
    std::vector<ModelGenExtent> extents;
    std::vector<ModelGenActionPoint> actionPoints;
    std::vector<ModelGenBone> bones;
    std::vector<ModelGenVisTrack> visTracks;
    std::vector<ModelGenEvent> events;
    std::vector<ModelGenSequence> sequences;
    std::vector<ModelGenRecord16> records16;
    std::vector<ModelGenSound> sounds;
    bool sounds21 = true;                              // the stored records' width, 21 bytes or 20
    std::vector<std::array<uint32_t, 3>> soundRecords; // the 12-byte records behind the sounds
    std::vector<ModelGenTexAnim> texAnims;
    uint32_t texAnimValue = 0;
    std::vector<ModelGenRecord8> kindA;
    std::vector<ModelGenRecord8> kindB;
    std::vector<ModelGenRecord8> kindC;
    std::vector<ModelGenRecord8> records5;
    std::vector<ModelGenRecord8> records20;
    std::vector<ModelGenEventModel> eventModels;
};

// ---------------------------------------------------------------------------
// The whole model file

// A collision box record of the collision stream (4 words).
using ModelGenCollisionBox = std::array<uint32_t, 4>;

// A set of collision planes (4 floats each).
struct ModelGenPlaneSet {
    uint32_t value = 0;
    std::vector<std::array<float, 4>> planes;
};

struct ModelGenModel {
    // Empty in a model without geometry or without skeleton.
    bool hasGeometry = true;
    bool hasSkeleton = true;
    ModelGenGeometry geometry;
    ModelGenSkeleton skeleton;
    std::vector<std::u16string> textures;      // the geometry's texture file names
    std::vector<std::u16string> geometryNames; // the binary materials' file names
    std::vector<std::u16string> soundNames;
    std::vector<std::u16string> skeletonNames; // the event models' file names
    // Files whose sequences this model takes; in the bloated form, the
    // lineage the sequences' source numbers count in.
    std::vector<std::u16string> animationSources;
    std::vector<uint8_t> opaque; // copied through, never read
    std::vector<ModelGenCollisionBox> collisionBoxes;
    std::vector<ModelGenPlaneSet> collisionPlanes;
    // The interface's impostor images of a type-5 model (image files);
    // a model with the first is of type 5.
    std::vector<uint8_t> uiImpostor;
    std::vector<uint8_t> uiImpostor2;
};
