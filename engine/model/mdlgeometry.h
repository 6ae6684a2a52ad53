// Model geometry: the geometry chunk (4000) of a model's bloated form read
// into checked records that the build, the update and the combine use as
// they stand.
//
// The chunk is an 84-byte header and then, each present only when the header
// counts it, in this order: lights, light animation, layered materials,
// binary materials, cloth, lightning systems, geosets, collision meshes, the
// expansion's meshes counted at header offset 78, streak systems, the
// visibility table and the cloud block. The chunk ends where the last
// section ends.
//
// Everything here comes from the archive, which the network patches, so the
// parse checks every value that a later stage would index with or assert on:
// a file it accepts cannot reach an assertion of the build or the animation.
// A refused chunk gives its section's code (mdlfile.h) and leaves the parsed
// members empty.
#pragma once

#include "engine/gr/grgeoset.h"

#include <cstdint>

// Bits of m_geometryFlags that the parse derives.
enum : uint32_t {
    MODEL_GEOMETRY_FLAG_UNATTACHED = 0x1, // an effect hangs on no bone: the root carries it
    MODEL_GEOMETRY_FLAG_ANIMATED = 0x2,   // clouds, cloth or lightning
    MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x4,
    MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x8,
    MODEL_GEOMETRY_FLAG_COMBINE_FILTER = 0x10, // a combined geometry of a MODEL_FLAG_COMBINE_FILTER model
    MODEL_GEOMETRY_FLAG_CLASS_1000 = 0x20,     // the class flags word has 0x1000
};

// A layered material in memory: seven words.
struct MdlLayeredMtl {
    uint32_t flags;
    uint32_t flags2; // bit 0 a stage blends (0x20 or 0x40), bit 3 a cloud draws with it
    uint32_t stageCount;
    uint32_t sortOrder; // converted
    uint32_t animHash;
    uint32_t animIndex; // resolved by the build
    uint32_t pixelShaderId;
};

// The most stages a layered material has: an effect adds stages up to 16.
constexpr uint32_t MDL_LAYERED_MTL_STAGE_MAX = 15;

// The columns of the layered stage table: column c of stage s is word
// c x stage count + s.
enum : uint32_t {
    MDL_STAGE_TEX_SOURCE = 0, // blit id 0-5, or MDL_BLIT_NONE; bit 0x20 kept
    MDL_STAGE_FLAGS = 1,      // the layer's stage flags
    MDL_STAGE_TEX_SLOT = 2,   // s32: a coordinate set, or -1 to -3 generated
    MDL_STAGE_TRANSFORM_HASH = 3,
    MDL_STAGE_TRANSFORM_INDEX = 4, // resolved by the build
    MDL_STAGE_OP = 5,              // the layer's operation
    MDL_STAGE_TEX_INDEX = 6,       // low 7 bits a texture name, bit 7 a cube texture
    MDL_STAGE_COLUMNS = 7,
};

// A binary material in memory: nine words. Its stages, bindings and
// constants follow those of the material before it.
struct MdlBinaryMtl {
    uint32_t flags;
    uint32_t flags2;    // bit 0 always, bit 3 a cloud draws with it
    uint32_t nameIndex; // into the material file names of chunk 4013
    uint32_t stageCount;
    uint32_t animHash;
    uint32_t animIndex; // resolved by the build
    uint32_t firstConst;
    uint32_t endConst;
    uint32_t bindingCount;
};

struct MdlBinaryStage {
    uint32_t flags;    // the layer's stage flags
    uint32_t texIndex; // as MDL_STAGE_TEX_INDEX
    uint32_t blit;     // as MDL_STAGE_TEX_SOURCE
};

struct MdlBinaryBinding {
    uint32_t flags;          // bit 0 the projection transform
    uint32_t transformIndex; // resolved by the build
    uint32_t transformHash;
};

struct MdlBinaryConst {
    uint32_t value0;
    uint32_t value1;
    uint32_t slot;       // set by the material build
    uint32_t constIndex; // GrMaterialConstGetIndex of the name
    const char* name;    // points into the names' block
};

struct MdlBinaryMtls {
    uint32_t mtlCount;
    MdlBinaryMtl* mtls;
    uint32_t stageCount;
    MdlBinaryStage* stages;
    uint32_t bindingCount;
    MdlBinaryBinding* bindings;
    uint32_t constCount;
    MdlBinaryConst* consts;
    char* constNames;
};

// Bytes of a geoset head, and its fields (the format word is the graphics
// layer's once parsed).
constexpr uint32_t MDL_GEOSET_HEAD_BYTES = 36;
// A geoset record of m_geoHdrs read out: its head and where its arrays lie.
struct MdlGeoset {
    uint32_t mtlIndex;
    uint32_t flags; // bit 0 hidden at the coarsest level
    uint32_t indexCount[3];
    uint32_t vertexCount;
    uint32_t fvf;
    uint32_t stride;
    uint32_t groupCount;
    uint32_t groupTransformCount;
    uint32_t seamCount;
    const uint8_t* indices[3]; // u16 each; a level of the same count as the one before shares its list
    const uint8_t* vertices;
    const uint8_t* groups;          // u32 each: the transforms each group uses
    const uint8_t* groupTransforms; // u32 each: bone indices, group after group
    const uint8_t* seams;           // {u32 vertex, u32 key a, u32 key b}, ascending vertices
};
void MdlGeosetRead(const uint8_t* record, MdlGeoset* geoset);

// Bytes of the records the geometry copies for their users.
constexpr uint32_t MDL_CLOUD_BYTES = 88;
constexpr uint32_t MDL_EMITTER_BYTES = 80;
constexpr uint32_t MDL_OBSTACLE_BYTES = 20;
constexpr uint32_t MDL_CLOTH_HEAD_BYTES = 46;

class CModelGeometry {
public:
    // Parses the chunk's bytes [start, end): 0, or the code of the section
    // that was refused, and then the parsed members are empty again. The
    // texture and material name lists (chunks 4005 and 4013) are read into
    // the geometry first: stages and materials index them. The caller has
    // checked the version.
    uint32_t Parse(const uint8_t* start, const uint8_t* end);
    // Releases everything the geometry holds, its name lists included.
    void Clear();

    uint32_t m_geometryFlags;
    uint32_t m_modelSignature;
    uint32_t m_visSignature;
    uint32_t m_classFlags;
    // Non-zero: the material stages carry blit bytes.
    uint32_t m_mtlFormatLevel;
    // The highest bone index that geosets, streaks and clouds name, plus 1.
    uint32_t m_requiredBones;

    // Filled before the parse (MdlReadStringChunk); owned here.
    uint32_t m_baseTexNameCount;
    char16_t** m_baseTexNames;
    uint32_t m_mtlNameCount;
    char16_t** m_mtlNames;

    uint32_t m_lightCount;
    uint8_t* m_lights; // 28 bytes each
    uint32_t m_lightAnimCount;
    uint8_t** m_lightAnims; // times in model time

    uint32_t m_layeredMtlCount;
    MdlLayeredMtl* m_layeredMtls;
    uint32_t m_layeredStageCount;
    uint32_t* m_layeredStages; // MDL_STAGE_COLUMNS columns
    MdlBinaryMtls m_binaryMtls;

    uint32_t m_clothCount;
    uint8_t** m_clothHdrs;

    uint32_t m_lightningSystemCount;
    uint8_t* m_lightningSystems;
    uint8_t* m_lightningSources;
    uint8_t* m_lightningTargets;

    uint32_t m_geoCount;
    uint8_t** m_geoHdrs;

    uint32_t m_collisionCount;
    uint8_t** m_collisionMeshes;
    HGrGeoset* m_collisionLayers;
    uint32_t m_extraMeshCount;
    uint8_t** m_extraMeshes; // kept unused

    uint32_t m_streakSystemCount;
    uint8_t* m_streakSystems;
    uint32_t m_streakCount;
    uint8_t* m_streaks;

    uint32_t m_visCount;
    uint8_t** m_visRecords; // {u32 n, n x {u32 type, u32 index}}

    // The cloud block, with its emitters sorted by their action point byte,
    // and its obstacle values mapped to 0-3.
    uint8_t* m_cloudBlock;
    uint32_t m_sCloudCount;
    uint8_t* m_sClouds;
    uint32_t m_emitterCount;
    uint8_t* m_emitters;
    uint8_t* m_emitterClouds;   // per sorted emitter: its cloud
    uint8_t* m_emitterOrdinals; // per sorted emitter: its place within its cloud
    uint32_t m_obstacleCount;
    uint8_t* m_obstacles;      // (obstacles + 4 x emitters) x 20 bytes
    uint8_t* m_obstacleValues; // u32 each

private:
    void ClearParsed();
};

// Visibility entry types.
enum : uint32_t {
    MDL_VIS_GEOSET = 0,
    MDL_VIS_CLOUD = 2,
    MDL_VIS_ACTION_POINT = 3,
    MDL_VIS_CLOTH = 4,
};
