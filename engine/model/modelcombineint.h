// Model combining inside the model system: the working state of one
// combine, shared by its gather (modelcombine.cpp), its skeleton reduction
// (modelcombineskel.cpp) and its output (modelcombineout.cpp).
//
// Everything lives in flat arrays of the state, linked by index, and goes
// with the state at the end of the combine: a source that fails its checks
// part way leaves nothing behind, because the arrays are cut back to their
// counts from before it.
#pragma once

#include "engine/model/mdlgeometry.h"
#include "engine/model/modelcombine.h"
#include "engine/model/modelres.h"

#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t MODEL_COMBINE_NONE = 0xFFFFFFFF;
// A vertex group moves with at most four bones.
constexpr uint32_t MAX_TRANSFORM_IDS = 4;
// A vertex's group word keeps one byte; u16 indices reach 65,536 vertices.
constexpr uint32_t MODEL_COMBINE_GEOSET_GROUPS = 256;
constexpr uint32_t MODEL_COMBINE_GEOSET_VERTICES = 65536;
// A stage names its texture in 7 bits, a binary material its file in a byte.
constexpr uint32_t MODEL_COMBINE_TEX_PATHS = 128;
constexpr uint32_t MODEL_COMBINE_MTL_PATHS = 256;
// Bone flag bits the compaction keeps and sets.
constexpr uint32_t MODEL_COMBINE_BONE_TOP_BITS = 0xC0000000;
constexpr uint32_t MODEL_COMBINE_BONE_NEEDED_ONLY = 0x10000000;
// Bits 8-12 of a bone's flags count its action points.
constexpr uint32_t MDLEXP_MAX_ANIM_ACTIONPOINTS = 31;
constexpr uint32_t MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK = 0xFF;

constexpr int MODEL_COMBINE_LOG_SEVERITY = 2;

// A set of path names numbered in order of insertion, found by name with
// the case of A-Z ignored.
struct ModelCombinePaths {
    TArray<char16_t> text;
    TArray<uint32_t> starts;
    TArray<uint32_t> hashes;
    TArray<uint32_t> buckets; // MODEL_COMBINE_NONE or the first number of the chain
    TArray<uint32_t> chain;
};

enum : uint32_t {
    MODEL_COMBO_LAYERED = 0,
    MODEL_COMBO_BINARY = 1,
};

// A bucket of components of one material and visibility track.
struct ModelCombo {
    uint32_t type;
    uint32_t hash;
    uint32_t visTrack;
    uint32_t hashNext;
    // Layered: the record and its stages, the texture index column holding
    // the path number and the cube bit.
    MdlLayeredMtl layered;
    uint32_t stages[MDL_LAYERED_MTL_STAGE_MAX][MDL_STAGE_COLUMNS];
    // Binary: the record (its name index the material file path number) and
    // its arrays in the state's binary pools.
    MdlBinaryMtl binary;
    uint32_t firstStage;
    uint32_t firstBinding;
    uint32_t firstConst;
    // The first geoset sets the vertex format.
    uint32_t fvf;
    uint32_t stride;
    uint32_t vertexSum;
    uint32_t indexSums[3];
    uint32_t geosetCount;
    uint32_t mtlNumber;
};

// A geoset of a source in its combo.
struct ModelCombineGeoset {
    uint32_t combo;
    uint32_t source;
    MdlGeoset record;
    uint32_t firstGroupMap;  // into groupMaps: the state's group of each source group
    uint32_t firstVertexMap; // into vertexMaps: each source vertex's output vertex
};

// Interned bones of one combo.
struct ModelCombineGroup {
    uint32_t combo;
    uint32_t hash;
    uint32_t hashNext;
    uint32_t boneCount;
    uint32_t bones[MAX_TRANSFORM_IDS]; // ascending
    uint32_t copyCount;                // its copies that still hold vertices
    uint32_t number;                   // within its combo's part, or MODEL_COMBINE_NONE
};

// A run of consecutive vertices of one source geoset in one group; a seam
// vertex's run is one vertex.
struct ModelCombineCopy {
    uint32_t geoset;
    uint32_t first;
    uint32_t count;
    uint32_t group;
    uint32_t seam;        // its seam vertex, or MODEL_COMBINE_NONE
    uint32_t furtherNext; // the next copy mapped to the same output vertex
    bool further;         // mapped to the first copy of its seam command
};

struct ModelCombineSeamCmd {
    uint32_t combo;
    uint32_t firstCopy;
    uint32_t lastFurther; // MODEL_COMBINE_NONE while there is none
    uint32_t next;        // in its seam vertex's list
};

struct ModelCombineSeam {
    uint32_t keyA;
    uint32_t keyB;
    float position[3];
    float normal[3];
    uint32_t hashNext;
    uint32_t firstCmd;
    uint32_t firstGroup; // into seamGroups, a list through seamGroupNext
};

struct ModelCombineCloth {
    uint32_t combo;
    uint32_t source;
    const uint8_t* record;
};

struct ModelCombineCloud {
    uint32_t combo;
    uint32_t source;
    const uint8_t* record;
    uint32_t firstEmitter; // into emitters
    uint32_t emitterCount;
    uint32_t firstObstacle; // into obstacles and obstacleTypes
    uint32_t obstacleCount;
};

// What the skeleton reduction gives for each bone track.
enum : uint8_t {
    MODEL_COMBINE_BONE_UNUSED = 0,
    MODEL_COMBINE_BONE_SKINNED = 1,
    MODEL_COMBINE_BONE_NEEDED = 2,
};
struct ModelCombineBone {
    uint8_t mark;
    uint32_t newBone;   // MODEL_COMBINE_NONE for a bone left out
    uint32_t transform; // MODEL_COMBINE_NONE for a bone without one
    uint32_t actionPointCount;
};

struct ModelCombineState {
    CModelGeometryResource* target;
    CModelSkeletonResource* skeleton;
    const HGrTexture* blitTextures;
    uint32_t boneCount;

    TArray<ModelCombo> combos{64};
    TArray<uint32_t> comboBuckets;
    ModelCombinePaths texPaths;
    ModelCombinePaths mtlPaths;
    // Per blit id: whether a stage asked, and its texture's path number.
    bool blitUsed[6];
    uint32_t blitPath[6];

    TArray<MdlBinaryStage> binaryStages;
    TArray<MdlBinaryBinding> binaryBindings;
    TArray<MdlBinaryConst> binaryConsts;

    TArray<ModelCombineGeoset> geosets;
    TArray<uint32_t> groupMaps;
    TArray<uint32_t> vertexMaps;
    TArray<ModelCombineGroup> groups;
    TArray<uint32_t> groupBuckets;
    TArray<ModelCombineCopy> copies;
    TArray<ModelCombineSeamCmd> seamCmds;
    TArray<ModelCombineSeam> seams;
    TArray<uint32_t> seamBuckets;
    TArray<uint32_t> seamGroups; // group numbers of the state
    TArray<uint32_t> seamGroupNext;
    TArray<ModelCombineCloth> cloths;
    TArray<ModelCombineCloud> clouds;
    TArray<const uint8_t*> emitters;
    TArray<const uint8_t*> obstacles;
    TArray<uint32_t> obstacleTypes;

    TArray<ModelCombineBone> bones;
    // The new action points (sorted by bone) and, per emitter, its point.
    TArray<uint32_t> emitterPoints;
    uint32_t ownPointCount;
    uint32_t transformCount;
};

// 32-bit hash steps of the combine's tables: XOR in, rotate left by 3.
inline uint32_t IModelCombineHashStep(uint32_t hash, uint32_t value) {
    hash ^= value;
    return hash << 3 | hash >> 29;
}

// The bones of every group, cloth and cloud marked; the seam bone sets made.
void IModelCombineSeamBones(ModelCombineState* state);
// The action points, the bone compaction, the lineage's bones, the deformer
// tables and the texture animations of the skeleton copy.
void IModelCombineReduceSkeleton(ModelCombineState* state);
// Every output table of the target geometry.
void IModelCombineWrite(ModelCombineState* state);

// Where a bloated cloth record's capsules lie (36 bytes each, word 0 the
// bone) and the bytes of the whole record.
struct ModelCombineClothLayout {
    uint64_t capsules;
    uint32_t capsuleCount;
    uint64_t bytes;
};
ModelCombineClothLayout IModelCombineClothLayout(const uint8_t* record);
// The combo's group of bones (sorted on entry), made when missing.
uint32_t IModelCombineInternGroup(ModelCombineState* state, uint32_t combo, const uint32_t bones[],
                                  uint32_t count);

// Path tables.
void IModelCombinePathsInit(ModelCombinePaths* paths);
// The number of path, entered when missing (always when dedupe is false).
uint32_t IModelCombinePathAdd(ModelCombinePaths* paths, const char16_t path[], bool dedupe);
uint32_t IModelCombinePathCount(const ModelCombinePaths& paths);
const char16_t* IModelCombinePath(const ModelCombinePaths& paths, uint32_t number);
// Cuts the table back to count names.
void IModelCombinePathsCut(ModelCombinePaths* paths, uint32_t count);
// One block of a count of name pointers followed by the names, as the
// parse's name lists are; null for none.
char16_t** IModelCombinePathsList(const ModelCombinePaths& paths);
