// The effects of an instance: particle clouds, cloths and lightning made
// from the shared geometry's records, one set per instance, since each
// keeps its own particles, cloth points and bolts.
//
// Rules that keep a build safe on any geometry the parse accepted:
// - The parse checked the records' sizes, material indices and vertex
//   indices; what it leaves raw (a cloud's scale and flipbook words, its
//   obstacle count, a cloth's vertex groups, a lightning system's target
//   count) is checked here before the graphics layer sees it, since the
//   layer asserts on some of it or would read past the arrays it is given.
// - An effect refused here or by the layer is left out whole with a log
//   line, never in part: the animation numbers emitters, sources and
//   targets as the file does, so an effect missing one would be driven
//   with the wrong numbers.
// - Records lie unaligned in the file image: their arrays are copied into
//   aligned arrays word by word before they are handed on.
#include "engine/model/modelbuildint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/file.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlightning.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelresint.h"

namespace {

constexpr int BUILD_LOG_SEVERITY = 2;

// Effects that name no bone ride on the root, the first transform.
constexpr uint32_t ROOT_TRANSFORM = 0;

// Kind-A and kind-B records: {u32 key, u32 n}, then their keys.
constexpr uint32_t KEYED_HEAD_BYTES = 8;
// Key times are in model time, 1/100,000 of a second.
constexpr float SECONDS_PER_TICK = 0.00001f;

// Cloud record words.
enum : uint32_t {
    CLOUD_FLAGS = 0,
    CLOUD_BONE = 1,
    CLOUD_MTL = 2,
    CLOUD_SCALE_HASH = 3,
    CLOUD_SCALE = 4,
    CLOUD_DRAG = 6,
    CLOUD_FORCE = 7,
    CLOUD_ACCELERATION = 10,
    CLOUD_LIFETIME = 13,
    CLOUD_CELLS_X = 15,
    CLOUD_CELLS_Y = 16,
    CLOUD_CELL_START = 17,
    CLOUD_CELL_COUNT = 18,
    CLOUD_FPS = 19,
    CLOUD_EMITTERS = 20,
    CLOUD_OBSTACLES = 21,
};

// Emitter record words.
enum : uint32_t {
    EMITTER_SHAPE = 5,
    EMITTER_PERIOD = 6,
    EMITTER_RADIUS = 7,
    EMITTER_VELOCITY = 9,
    EMITTER_INHERIT = 12,
    EMITTER_RADIAL = 14,
    EMITTER_RANDOM = 16,
    EMITTER_MASS = 18,
};

// The file's emitter shapes in the layer's numbers: the file swaps the
// rectangle and the sphere, and an unknown shape emits from a sphere.
constexpr uint32_t EMITTER_SHAPE_MAP[] = {
    GR_CLOUD_EMITTER_DISC,   GR_CLOUD_EMITTER_LINE, GR_CLOUD_EMITTER_MODEL,
    GR_CLOUD_EMITTER_SPHERE, GR_CLOUD_EMITTER_RECT,
};

// An obstacle's 20-byte record: its plane {nx, ny, nz, d}, then the
// fraction of velocity a contact takes; its type is the value of the same
// number behind the records.
constexpr uint32_t OBSTACLE_DAMPING = 4;

// Lightning system record words; sources {slot, shape, period, spread min,
// spread max, target mask} and targets {slot, shape, spread min, spread max}.
enum : uint32_t {
    LIGHTNING_FLAGS = 0,
    LIGHTNING_MTL = 1,
    LIGHTNING_LIFETIME = 2,
    LIGHTNING_RESEED = 4,
    LIGHTNING_SEGMENTS = 5,
    LIGHTNING_SCROLL = 6,
    LIGHTNING_TEXTURE_LENGTH = 7,
    LIGHTNING_HALF_WIDTH = 8,
    LIGHTNING_JAGGEDNESS = 9,
    LIGHTNING_SOURCES = 10,
    LIGHTNING_TARGETS = 11,
};
enum : uint32_t {
    SOURCE_SHAPE = 1,
    SOURCE_PERIOD = 2,
    SOURCE_SPREAD = 3,
    SOURCE_MASK = 5,
};
enum : uint32_t {
    TARGET_SHAPE = 1,
    TARGET_SPREAD = 2,
};
// Bit 2 of a system's flags gives each bolt its own texture phase.
constexpr uint32_t LIGHTNING_FILE_PHASE = 0x4;
// The animation moves the endpoints to their action points; until then
// sources stand left of the model and targets right of it.
constexpr float SOURCE_START[3] = {-100.0f, 0.0f, 0.0f};
constexpr float TARGET_START[3] = {100.0f, 0.0f, 0.0f};

// Cloth flags of the file: double sided, and (bit 6) a vertex group for
// every vertex, which soft locking pulls the free ones toward.
constexpr uint8_t CLOTH_FILE_DOUBLE_SIDED = 0x1;
constexpr uint32_t CLOTH_CAPSULE_BYTES = 36;
// A device whose capabilities have this bit lights area-weighted normals
// as they come; every other one is given unit normals.
constexpr int32_t CAPS_RAW_NORMALS = 0x100;

uint32_t Word(const uint8_t* record, uint32_t word) {
    return ByteLoadLe32(record + 4 * word);
}

float FloatWord(const uint8_t* record, uint32_t word) {
    return ByteLoadLeF32(record + 4 * word);
}

void FloatWords(const uint8_t* record, uint32_t word, uint32_t count, float* out) {
    for (uint32_t k = 0; k < count; ++k)
        out[k] = FloatWord(record, word + k);
}

// The material's animation key: layered materials first, then binary ones.
uint32_t MaterialAnimKey(const CModelGeometry& geom, uint32_t mtlIndex) {
    if (mtlIndex < geom.m_layeredMtlCount)
        return geom.m_layeredMtls[mtlIndex].animHash;
    const uint32_t binary = mtlIndex - geom.m_layeredMtlCount;
    ASSERTMSG(binary < geom.m_binaryMtls.mtlCount, "mtlIndex<m_binaryMtls.mtlCount");
    return geom.m_binaryMtls.mtls[binary].animHash;
}

// The colour track of the material's kind-A record, times in seconds;
// false when the material names none or it has no keys.
bool MaterialColorRamp(const CModel& model, uint32_t mtlIndex, TArray<float>* times,
                       TArray<uint32_t>* colors) {
    const CModelSkeleton& skel = model.m_skel->m_skel;
    const uint32_t number = IModelKindANumber(skel, MaterialAnimKey(model.m_geom->m_geom, mtlIndex));
    if (!number)
        return false;
    const uint8_t* const record = skel.m_kindA.records[number - 1];
    const uint32_t count = ByteLoadLe32(record + 4);
    if (!count)
        return false;
    const uint8_t* const timeBytes = record + KEYED_HEAD_BYTES;
    const uint8_t* const colorBytes = timeBytes + (size_t)count * 4;
    for (uint32_t key = 0; key < count; ++key) {
        times->Add((float)(int32_t)ByteLoadLe32(timeBytes + (size_t)key * 4) * SECONDS_PER_TICK);
        colors->Add(ByteLoadLe32(colorBytes + (size_t)key * 4));
    }
    return true;
}

// The model's file in a log line: an archive file by its id.
void LogMissingScaleAnim(const CModel& model) {
    const char16_t* const name = model.m_geom->m_fileName;
    if (const FileId fileId = ExtractArchiveFileId(name, nullptr))
        LogPrintAtA(BUILD_LOG_SEVERITY, __FILE__, __LINE__, "%#08x: missing cloud scale anim\n", fileId);
    else
        LogPrintAtA(BUILD_LOG_SEVERITY, __FILE__, __LINE__, "%S: missing cloud scale anim\n", name);
}

void LogLeftOut(const CModel& model, const char what[], uint32_t index, const char why[]) {
    LogPrintA(BUILD_LOG_SEVERITY, "Model '%S': %s %u left out: %s\n", model.m_geom->m_fileName, what, index,
              why);
}

// ---------------------------------------------------------------------------
// Clouds
// ---------------------------------------------------------------------------

// Why the layer must not see the record, or null.
const char* CloudRecordFault(const CModelGeometry& geom, const uint8_t* record, uint64_t firstObstacle) {
    if (!(FloatWord(record, CLOUD_SCALE) >= 0.0f))
        return "its particle scale is negative";
    // Without cells across there is no flipbook for the other cell words.
    if (!Word(record, CLOUD_CELLS_X) && (Word(record, CLOUD_CELLS_Y) || Word(record, CLOUD_CELL_START) ||
                                         Word(record, CLOUD_CELL_COUNT) || Word(record, CLOUD_FPS)))
        return "its flipbook has no cells across";
    if (firstObstacle + Word(record, CLOUD_OBSTACLES) > geom.m_obstacleCount)
        return "its obstacles run past the geometry's";
    return nullptr;
}

void SetScaleRamp(const CModel& model, HGrCloud cloud, uint32_t hash) {
    const ModelRecords& ramps = model.m_skel->m_skel.m_kindB;
    for (uint32_t index = 0; index < ramps.count; ++index) {
        const uint8_t* const record = ramps.records[index];
        if (ByteLoadLe32(record) != hash)
            continue;
        const uint32_t count = ByteLoadLe32(record + 4);
        if (!count)
            break;
        TArray<float> times;
        TArray<float> scales;
        times.SetCount(count);
        scales.SetCount(count);
        FloatWords(record + KEYED_HEAD_BYTES, 0, count, times.Data());
        FloatWords(record + KEYED_HEAD_BYTES, count, count, scales.Data());
        GrCloudSetScaleRamp(cloud, count, times.Data(), scales.Data());
        return;
    }
    // The cloud keeps the scale of its record.
    LogMissingScaleAnim(model);
}

void SetObstacles(const CModelGeometry& geom, HGrCloud cloud, uint64_t first, uint32_t count) {
    TArray<float> planes;
    TArray<uint32_t> types;
    TArray<float> damping;
    planes.SetCount(4 * count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* const record = geom.m_obstacles + (size_t)(first + k) * MDL_OBSTACLE_BYTES;
        FloatWords(record, 0, 4, &planes[4 * k]);
        damping.Add(FloatWord(record, OBSTACLE_DAMPING));
        types.Add(ByteLoadLe32(geom.m_obstacleValues + (size_t)(first + k) * 4));
    }
    GrCloudSetObstacles(cloud, count, (const float(*)[4])planes.Data(), types.Data(), damping.Data());
}

bool AddEmitter(HGrCloud cloud, const uint8_t* record) {
    const uint32_t fileShape = Word(record, EMITTER_SHAPE);
    const uint32_t shape =
        fileShape < arrsize(EMITTER_SHAPE_MAP) ? EMITTER_SHAPE_MAP[fileShape] : GR_CLOUD_EMITTER_SPHERE;
    float radius[2], velocity[3], inherit[2], radial[2], random[2], mass[2];
    FloatWords(record, EMITTER_RADIUS, 2, radius);
    FloatWords(record, EMITTER_VELOCITY, 3, velocity);
    FloatWords(record, EMITTER_INHERIT, 2, inherit);
    FloatWords(record, EMITTER_RADIAL, 2, radial);
    FloatWords(record, EMITTER_RANDOM, 2, random);
    FloatWords(record, EMITTER_MASS, 2, mass);
    return GrCloudAddEmitter(cloud, shape, FloatWord(record, EMITTER_PERIOD), radius, velocity, inherit,
                             radial, random, mass) != GR_CLOUD_NO_EMITTER;
}

// The cloud of record index with its emitters (sorted emitter numbers, in
// their places within the cloud), or null, logged.
HGrCloud CreateCloud(const CModel& model, uint32_t index, uint64_t firstObstacle, const uint32_t emitters[],
                     uint32_t emitterCount) {
    const CModelGeometry& geom = model.m_geom->m_geom;
    const uint8_t* const record = geom.m_sClouds + (size_t)index * MDL_CLOUD_BYTES;
    if (const char* fault = CloudRecordFault(geom, record, firstObstacle)) {
        LogLeftOut(model, "cloud", index, fault);
        return nullptr;
    }
    const uint32_t bone = Word(record, CLOUD_BONE);
    float force[3], acceleration[3], lifetime[2];
    FloatWords(record, CLOUD_FORCE, 3, force);
    FloatWords(record, CLOUD_ACCELERATION, 3, acceleration);
    FloatWords(record, CLOUD_LIFETIME, 2, lifetime);
    const HGrCloud cloud = GrCloudCreate(
        (int32_t)bone < 0 ? ROOT_TRANSFORM : bone, FloatWord(record, CLOUD_SCALE), force, acceleration,
        FloatWord(record, CLOUD_DRAG), lifetime, 0.0f, nullptr, Word(record, CLOUD_FLAGS));
    if (!cloud) {
        LogLeftOut(model, "cloud", index, "the graphics layer refused it");
        return nullptr;
    }
    if (const uint32_t hash = Word(record, CLOUD_SCALE_HASH))
        SetScaleRamp(model, cloud, hash);
    if (const uint32_t obstacles = Word(record, CLOUD_OBSTACLES))
        SetObstacles(geom, cloud, firstObstacle, obstacles);
    if (const uint32_t cellsX = Word(record, CLOUD_CELLS_X))
        GrCloudSetFlipbook(cloud, cellsX, Word(record, CLOUD_CELLS_Y), Word(record, CLOUD_CELL_START),
                           Word(record, CLOUD_CELL_COUNT), FloatWord(record, CLOUD_FPS));
    TArray<float> times;
    TArray<uint32_t> colors;
    if (MaterialColorRamp(model, Word(record, CLOUD_MTL), &times, &colors))
        GrCloudSetColorRamp(cloud, times.Count(), times.Data(), colors.Data());
    for (uint32_t place = 0; place < emitterCount; ++place) {
        if (AddEmitter(cloud, geom.m_emitters + (size_t)emitters[place] * MDL_EMITTER_BYTES))
            continue;
        HandleClose((HHandle)cloud);
        LogLeftOut(model, "cloud", index, "the graphics layer refused an emitter");
        return nullptr;
    }
    return cloud;
}

// ---------------------------------------------------------------------------
// Cloths
// ---------------------------------------------------------------------------

// A bloated cloth record (mdlcloth.h) read into aligned arrays.
struct ClothRecord {
    uint32_t mtlIndex;
    uint8_t flags;
    uint32_t texSets;
    uint32_t vertexCount;
    uint32_t lockCount;
    uint32_t transVertexCount;
    TArray<uint32_t> groupTransformCounts; // A
    TArray<uint32_t> groupTransforms;      // B
    TArray<int32_t> vertexGroups;
    TArray<float> vertices; // position, then texSets (u, v) pairs
    TArray<uint16_t> indices;
    TArray<uint8_t> capsules; // 36 bytes each, as stored
    TArray<float> softLocks;
    TArray<uint16_t> constraintPairs;
    TArray<float> constraintLengths;
    TArray<uint16_t> transPairs;
    TArray<float> transLengths;
    TArray<uint16_t> transIndices;
    TArray<float> dropWeights;
    TArray<uint16_t> dropVertices;
};

void ReadLe16s(CByteReader* reader, uint64_t count, TArray<uint16_t>* out) {
    for (uint64_t k = 0; k < count && !reader->Failed(); ++k)
        out->Add(reader->ReadLe16());
}

void ReadLe32s(CByteReader* reader, uint64_t count, TArray<uint32_t>* out) {
    for (uint64_t k = 0; k < count && !reader->Failed(); ++k)
        out->Add(reader->ReadLe32());
}

void ReadFloats(CByteReader* reader, uint64_t count, TArray<float>* out) {
    for (uint64_t k = 0; k < count && !reader->Failed(); ++k)
        out->Add(reader->ReadLeF32());
}

// The record's arrays, read within the bytes its head counts (which the
// parse walked); false when they do not add up to exactly those bytes.
bool ReadClothRecord(const uint8_t* record, ClothRecord* out) {
    CByteReader head(record, MDL_CLOTH_BLOATED_HEAD_BYTES);
    const uint32_t a = head.ReadLe32();
    const uint32_t b = head.ReadLe32();
    out->mtlIndex = head.ReadLe32();
    out->flags = head.ReadU8();
    head.Skip(4 + 2); // a value, the rigidness and the bend flag: the animation's
    out->texSets = head.ReadU8();
    out->vertexCount = head.ReadLe16();
    const uint32_t indexCount = head.ReadLe32();
    out->lockCount = head.ReadLe32();
    const uint32_t capsuleCount = head.ReadLe32();
    const uint32_t softLockCount = head.ReadLe16();
    const uint32_t constraintCount = head.ReadLe16();
    const uint32_t transConstraintCount = head.ReadLe16();
    out->transVertexCount = head.ReadLe16();
    const uint32_t transIndexCount = head.ReadLe32();
    ASSERT(head.AtEnd() && !head.Failed());

    const bool noTransition = out->flags & MDL_CLOTH_FLAG_NO_TRANSITION;
    const uint64_t vertexCount = out->vertexCount;
    const uint64_t valueCount = (out->flags & MDL_CLOTH_FLAG_ALL_VALUES) ? vertexCount : out->lockCount;
    const uint64_t vertexFloats = 3 + 2 * (uint64_t)out->texSets;
    const uint64_t dropped =
        noTransition || out->transVertexCount > vertexCount ? 0 : vertexCount - out->transVertexCount;
    const uint64_t bytes = MDL_CLOTH_BLOATED_HEAD_BYTES + 4 * ((uint64_t)a + b + valueCount) +
                           4 * vertexCount * vertexFloats + 2 * (uint64_t)indexCount +
                           (uint64_t)CLOTH_CAPSULE_BYTES * capsuleCount + 4 * (uint64_t)softLockCount +
                           8 * ((uint64_t)constraintCount + transConstraintCount) +
                           2 * (uint64_t)transIndexCount + 18 * dropped;
    // The parse walked the record: its bytes are there.
    CByteReader reader(record, (size_t)bytes);
    reader.Skip(MDL_CLOTH_BLOATED_HEAD_BYTES);
    ReadLe32s(&reader, a, &out->groupTransformCounts);
    ReadLe32s(&reader, b, &out->groupTransforms);
    TArray<uint32_t> values;
    ReadLe32s(&reader, valueCount, &values);
    for (const uint32_t value : values)
        out->vertexGroups.Add((int32_t)value);
    ReadFloats(&reader, vertexCount * vertexFloats, &out->vertices);
    ReadLe16s(&reader, indexCount, &out->indices);
    if (const uint8_t* capsules = reader.ReadSpan((uint64_t)CLOTH_CAPSULE_BYTES * capsuleCount))
        out->capsules.Assign(capsules, CLOTH_CAPSULE_BYTES * capsuleCount);
    ReadFloats(&reader, softLockCount, &out->softLocks);
    ReadLe16s(&reader, 2 * (uint64_t)constraintCount, &out->constraintPairs);
    ReadFloats(&reader, constraintCount, &out->constraintLengths);
    ReadLe16s(&reader, 2 * (uint64_t)transConstraintCount, &out->transPairs);
    ReadFloats(&reader, transConstraintCount, &out->transLengths);
    ReadLe16s(&reader, transIndexCount, &out->transIndices);
    ReadFloats(&reader, 3 * dropped, &out->dropWeights);
    ReadLe16s(&reader, 3 * dropped, &out->dropVertices);
    return !reader.Failed() && reader.AtEnd();
}

// Why the layer must not see the cloth's groups, or null: each group moves
// with at least one transform, the groups' runs lie within the list, and
// every transform is one of the skeleton's bones. The graphics model keeps
// one world transform per index up to the largest its geometry names, so an
// index from the file beyond the bones would size the model's transforms by
// the file's word instead of by the skeleton.
const char* ClothGroupFault(const ClothRecord& cloth, uint32_t boneCount) {
    for (const uint32_t bone : cloth.groupTransforms) {
        if (bone >= boneCount)
            return "it names a bone its skeleton lacks";
    }
    uint64_t used = 0;
    for (const uint32_t transforms : cloth.groupTransformCounts) {
        if (!transforms)
            return "a vertex group moves with no transform";
        used += transforms;
    }
    if (used > cloth.groupTransforms.Count())
        return "its vertex groups run past their transforms";
    return nullptr;
}

// Whether the coarse level can be made: its vertices start with the locked
// ones, and its triangles and the drop weights name only its vertices.
bool TransitionFits(const ClothRecord& cloth) {
    const uint32_t count = cloth.transVertexCount;
    if (count < cloth.lockCount || count > cloth.vertexCount || cloth.transIndices.Count() % 3)
        return false;
    for (const uint16_t index : cloth.transIndices) {
        if (index >= count)
            return false;
    }
    for (const uint16_t index : cloth.dropVertices) {
        if (index >= count)
            return false;
    }
    return true;
}

uint32_t ClothCreateFlags(uint8_t fileFlags) {
    uint32_t flags = 0;
    if (fileFlags & CLOTH_FILE_DOUBLE_SIDED)
        flags |= GR_CLOTH_DOUBLE_SIDED;
    const int32_t caps = GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
    if (!(caps & CAPS_RAW_NORMALS))
        flags |= GR_CLOTH_NORMALIZE;
    if (fileFlags & MDL_CLOTH_FLAG_ALL_VALUES)
        flags |= GR_CLOTH_SOFT_LOCK;
    return flags;
}

void AddCapsules(HGrCloth handle, const ClothRecord& cloth) {
    const uint32_t count = cloth.capsules.Count() / CLOTH_CAPSULE_BYTES;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* const capsule = cloth.capsules.Data() + (size_t)k * CLOTH_CAPSULE_BYTES;
        const Coord3f point = {FloatWord(capsule, 2), FloatWord(capsule, 3), FloatWord(capsule, 4)};
        const Coord3f direction = {FloatWord(capsule, 5), FloatWord(capsule, 6), FloatWord(capsule, 7)};
        // The record names its transform first and its type second.
        GrClothAddCollider(handle, (int32_t)Word(capsule, 1), (int32_t)Word(capsule, 0), &point, &direction,
                           FloatWord(capsule, 8));
    }
}

HGrCloth CreateCloth(const CModel& model, uint32_t index) {
    const uint8_t* const record = model.m_geom->m_geom.m_clothHdrs[index];
    ClothRecord cloth;
    if (!ReadClothRecord(record, &cloth)) {
        LogLeftOut(model, "cloth", index, "its arrays do not fill its record");
        return nullptr;
    }
    if (const char* fault = ClothGroupFault(cloth, model.m_skel->m_skel.m_geoAnimCount)) {
        LogLeftOut(model, "cloth", index, fault);
        return nullptr;
    }
    const HGrCloth handle = GrClothCreate(cloth.texSets, cloth.vertexCount, cloth.vertices.Data(),
                                          cloth.indices.Count(), cloth.indices.Data(), cloth.lockCount,
                                          cloth.vertexGroups.Data(), cloth.groupTransformCounts.Count(),
                                          cloth.groupTransformCounts.Data(), cloth.groupTransforms.Count(),
                                          cloth.groupTransforms.Data(), ClothCreateFlags(cloth.flags));
    if (!handle) {
        LogLeftOut(model, "cloth", index, "the graphics layer refused it");
        return nullptr;
    }
    GrClothSetConstraints(handle, 0, cloth.constraintLengths.Count(), cloth.constraintPairs.Data(),
                          cloth.constraintLengths.Data());
    if (!(cloth.flags & MDL_CLOTH_FLAG_NO_TRANSITION) && cloth.transVertexCount) {
        // Without its level the cloth stays at full detail at every distance.
        if (TransitionFits(cloth)) {
            GrClothAddLodLevel(handle, cloth.transVertexCount, cloth.transIndices.Count(),
                               cloth.transIndices.Data(), cloth.dropWeights.Data(),
                               cloth.dropVertices.Data());
            GrClothSetConstraints(handle, 1, cloth.transLengths.Count(), cloth.transPairs.Data(),
                                  cloth.transLengths.Data());
        } else {
            LogPrintA(BUILD_LOG_SEVERITY,
                      "Model '%S': cloth %u keeps one level: its transition does not fit\n",
                      model.m_geom->m_fileName, index);
        }
    }
    AddCapsules(handle, cloth);
    // The parse has checked that the weights cover the free vertices.
    if (cloth.softLocks.Count() && (cloth.flags & MDL_CLOTH_FLAG_ALL_VALUES))
        GrClothSetSoftLock(handle, cloth.softLocks.Count(), cloth.softLocks.Data());
    return handle;
}

// ---------------------------------------------------------------------------
// Lightning
// ---------------------------------------------------------------------------

uint32_t LightningShape(uint32_t fileShape) {
    return fileShape < GR_LIGHTNING_SHAPES ? fileShape : GR_LIGHTNING_SHAPE_RING;
}

HGrLightning CreateLightning(const CModel& model, uint32_t index, uint64_t firstSource,
                             uint64_t firstTarget) {
    const CModelGeometry& geom = model.m_geom->m_geom;
    const uint8_t* const record = geom.m_lightningSystems + (size_t)index * MDL_LIGHTNING_SYSTEM_BYTES;
    const uint32_t targets = Word(record, LIGHTNING_TARGETS);
    if (targets > GR_LIGHTNING_MAX_TARGETS) {
        LogLeftOut(model, "lightning system", index, "more targets than a mask holds");
        return nullptr;
    }
    float lifetime[2];
    FloatWords(record, LIGHTNING_LIFETIME, 2, lifetime);
    const uint32_t flags = Word(record, LIGHTNING_FLAGS) & LIGHTNING_FILE_PHASE ? GR_LIGHTNING_FLAG_PHASE : 0;
    const HGrLightning lightning =
        GrLightningCreate(ROOT_TRANSFORM, lifetime, flags, FloatWord(record, LIGHTNING_RESEED),
                          Word(record, LIGHTNING_SEGMENTS), FloatWord(record, LIGHTNING_SCROLL),
                          FloatWord(record, LIGHTNING_TEXTURE_LENGTH),
                          FloatWord(record, LIGHTNING_HALF_WIDTH), FloatWord(record, LIGHTNING_JAGGEDNESS));
    if (!lightning) {
        LogLeftOut(model, "lightning system", index, "the graphics layer refused it");
        return nullptr;
    }
    const uint32_t sources = Word(record, LIGHTNING_SOURCES);
    for (uint32_t k = 0; k < sources; ++k) {
        const uint8_t* const source =
            geom.m_lightningSources + (size_t)(firstSource + k) * MDL_LIGHTNING_SOURCE_BYTES;
        float spread[2];
        FloatWords(source, SOURCE_SPREAD, 2, spread);
        GrLightningAddSource(lightning, LightningShape(Word(source, SOURCE_SHAPE)),
                             FloatWord(source, SOURCE_PERIOD), spread, SOURCE_START,
                             Word(source, SOURCE_MASK));
    }
    for (uint32_t k = 0; k < targets; ++k) {
        const uint8_t* const target =
            geom.m_lightningTargets + (size_t)(firstTarget + k) * MDL_LIGHTNING_TARGET_BYTES;
        float spread[2];
        FloatWords(target, TARGET_SPREAD, 2, spread);
        GrLightningAddTarget(lightning, LightningShape(Word(target, TARGET_SHAPE)), spread, TARGET_START);
    }
    TArray<float> times;
    TArray<uint32_t> colors;
    if (MaterialColorRamp(model, Word(record, LIGHTNING_MTL), &times, &colors))
        GrLightningSetColorRamp(lightning, times.Count(), times.Data(), colors.Data());
    return lightning;
}

} // namespace

uint32_t IModelKindANumber(const CModelSkeleton& skel, uint32_t key) {
    for (uint32_t index = 0; key && index < skel.m_kindA.count; ++index) {
        if (ByteLoadLe32(skel.m_kindA.records[index]) == key)
            return index + 1;
    }
    return 0;
}

void IModelBuildClouds(CModel* model, TArray<HHandle>* components, TArray<uint32_t>* mtlIndices) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const uint32_t count = geom.m_sCloudCount;
    if (!count)
        return;
    ASSERT(!model->m_clouds);
    model->m_clouds = (ModelCloudEntry*)MEM_ALLOC_ZERO(sizeof(ModelCloudEntry) * count);
    model->m_cloudCount = count;
    // Each cloud adds its emitters in their places within it, so that an
    // emitter's number in the layer is its place (the animation and the
    // links address it so), whatever order the sort left the records in.
    TArray<uint32_t> firstEmitter;
    uint32_t emitters = 0;
    for (uint32_t cloud = 0; cloud < count; ++cloud) {
        firstEmitter.Add(emitters);
        emitters += Word(geom.m_sClouds + (size_t)cloud * MDL_CLOUD_BYTES, CLOUD_EMITTERS);
    }
    ASSERT(emitters == geom.m_emitterCount);
    TArray<uint32_t> byPlace;
    byPlace.SetCount(emitters);
    for (uint32_t emitter = 0; emitter < emitters; ++emitter)
        byPlace[firstEmitter[geom.m_emitterClouds[emitter]] + geom.m_emitterOrdinals[emitter]] = emitter;

    uint64_t obstacle = 0;
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* const record = geom.m_sClouds + (size_t)index * MDL_CLOUD_BYTES;
        // Obstacles are taken in cloud order, a left-out cloud's too.
        const uint64_t firstObstacle = obstacle;
        obstacle += Word(record, CLOUD_OBSTACLES);
        const HGrCloud cloud = CreateCloud(*model, index, firstObstacle, byPlace.Data() + firstEmitter[index],
                                           Word(record, CLOUD_EMITTERS));
        if (!cloud)
            continue;
        model->m_clouds[index] = {1, cloud};
        components->Add((HHandle)cloud);
        mtlIndices->Add(Word(record, CLOUD_MTL));
    }
}

void IModelBuildCloths(CModel* model, TArray<HHandle>* components, TArray<uint32_t>* mtlIndices) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    if (!geom.m_clothCount)
        return;
    ASSERTMSG(!model->m_iCloths, "!m_iCloths");
    model->m_iCloths = (HGrCloth*)MEM_ALLOC_ZERO(sizeof(HGrCloth) * geom.m_clothCount);
    model->m_clothCount = geom.m_clothCount;
    for (uint32_t index = 0; index < geom.m_clothCount; ++index) {
        const HGrCloth cloth = CreateCloth(*model, index);
        if (!cloth)
            continue;
        model->m_iCloths[index] = cloth;
        components->Add((HHandle)cloth);
        mtlIndices->Add(ByteLoadLe32(geom.m_clothHdrs[index] + 8));
    }
}

void IModelBuildLightnings(CModel* model, TArray<HHandle>* components, TArray<uint32_t>* mtlIndices) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const uint32_t count = geom.m_lightningSystemCount;
    if (!count)
        return;
    ASSERT(!model->m_lightnings);
    model->m_lightnings = (HGrLightning*)MEM_ALLOC_ZERO(sizeof(HGrLightning) * count);
    model->m_lightningCount = count;
    // Sources and targets are taken in order, a left-out system's too.
    uint64_t source = 0;
    uint64_t target = 0;
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* const record = geom.m_lightningSystems + (size_t)index * MDL_LIGHTNING_SYSTEM_BYTES;
        const HGrLightning lightning = CreateLightning(*model, index, source, target);
        source += Word(record, LIGHTNING_SOURCES);
        target += Word(record, LIGHTNING_TARGETS);
        if (!lightning)
            continue;
        model->m_lightnings[index] = lightning;
        components->Add((HHandle)lightning);
        mtlIndices->Add(Word(record, LIGHTNING_MTL));
    }
}
