// The geometry chunk's parse.
//
// Rules that keep a parsed geometry safe to use:
// - Every section is read through one cursor over the chunk; a count is
//   turned into a size in 64 bits and checked against what the chunk holds
//   before anything is allocated for it.
// - Every value that a user of the geometry indexes with is checked here,
//   against the count it indexes: vertex indices against the geoset's
//   vertices, material indices against the materials, texture indices
//   against the texture names, visibility entries against their parts. A
//   value that only a programming error could produce in a file the tools
//   write is still outside data here, and is refused with its section's code.
// - A refusal clears what was parsed, so a geometry is either whole or empty.

#include "engine/model/mdlgeometry.h"

#include "engine/model/mdlfile.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/mdlmaterial.h"
#include "engine/model/mdlmaterialint.h"
#include "engine/model/modelfvf.h"

#include "engine/gr/grconst.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Header bits of the sections that have no count of their own.
constexpr uint32_t MDL_SECTION_CLOTH = 0x20;

// Class flag bits that the derived flags follow.
constexpr uint32_t MDL_CLASS_1000 = 0x1000;
// These two class bits ask for a reserved transform outright. The material readers raise the same
// geometry flags when a stage or binding needs the transform, so either source is enough and Parse
// combines them with OR.
constexpr uint32_t MDL_CLASS_RESERVE_IDENTITY = 0x8000;
constexpr uint32_t MDL_CLASS_RESERVE_PROJECTION = 0x10000;

// Converted stage flags the parse reads: a stage without a texture of its
// own, one with a texture transform, and the two blend halves.
constexpr uint32_t MDL_STAGE_NO_TEXTURE = 0x200000;
constexpr uint32_t MDL_STAGE_TRANSFORM = 0x800;
// Used as a mask: one of the two halves in a stage is enough to count it as blending.
constexpr uint32_t MDL_STAGE_BLENDS = 0x20 | 0x40;

// Bits the parse adds to a material's second flag word after IMdlConvertBlendFlags has filled it:
// the first once a stage of the material blends, the other once a cloud draws with it.
constexpr uint32_t MDL_MTL2_BLENDS = 0x1;
constexpr uint32_t MDL_MTL2_CLOUD = 0x8;

// A pixel shader id past the built-in programs, which the material build
// has no case for.
constexpr uint32_t MDL_PIXEL_SHADER_LAST = 2;

// The low seven bits of a stage's texture byte are the index. The top bit is left out of the range
// check, while the whole byte is what gets stored and handed to IMdlConvertBlit.
constexpr uint32_t MDL_TEX_INDEX_MASK = 0x7F;

// The largest vertex coordinate: twice it, squared and summed over three
// axes, stays below the single-precision maximum (2^128).
constexpr float MDL_POSITION_MAX = 0x1p60f;

// The graphics layer reads a vertex's group from the low byte of its word.
constexpr uint32_t MDL_GROUP_MAX = 256;

// A zeroed array of count elements of elementBytes, or null when none fits
// the allocator. Nothing to hold gives null too; callers count on it.
void* IMdlAllocArray(uint64_t count, uint64_t elementBytes) {
    // The count is tested on its own as well, because a huge count could wrap the 64-bit product
    // to a small size that looks allowed.
    const uint64_t bytes = count * elementBytes;
    if (!bytes || bytes >= MAX_ALLOC || count >= MAX_ALLOC)
        return nullptr;
    return MemAlloc((size_t)bytes, MEM_FLAG_ZERO, __FILE__, __LINE__);
}

// What the section readers need of the geometry read so far.
struct MdlParseState {
    // The geometry being filled. Later sections check their indices against the counts that
    // earlier ones have stored in it, so a reader must set its count before the next one runs.
    CModelGeometry* geom;
    MdlGeometryHeader header;
    // Starts at zero and is raised by streak systems, geosets and clouds. Parse copies it into the
    // geometry once the whole chunk has been accepted.
    MdlBoneRefs refs;
    // Layered plus binary materials, which share one index range with the layered ones first. It
    // is zero until both material sections are read, so a material check made earlier would refuse
    // any index.
    uint32_t mtlCount;
};

// A stage without a texture passes whatever its byte says. Otherwise byte 0x85 means index 5 and
// needs at least six texture names. The names must therefore be in the geometry before the parse
// starts.
bool IMdlTexIndexValid(const CModelGeometry& geom, uint8_t texIndexByte, uint32_t flags) {
    return (flags & MDL_STAGE_NO_TEXTURE) || (texIndexByte & MDL_TEX_INDEX_MASK) < geom.m_baseTexNameCount;
}

// --- Layered materials -----------------------------------------------------

bool IMdlReadLayeredMtls(CByteReader* reader, MdlParseState* state) {
    // Runs in two passes: the first reads the material records and proves that their stage counts
    // add up to the header's, the second hands out the stages by a running index. What is
    // allocated on the way belongs to the geometry, so an early return leaks nothing: Parse clears
    // it.
    CModelGeometry& geom = *state->geom;
    const MdlGeometryHeader& header = state->header;
    const uint32_t mtlCount = header.layeredMtlCount;
    const uint32_t stageCount = header.layeredStageCount;
    const bool blits = header.mtlFormatLevel != 0;
    // Stages are stored by column, not by record. With 3 stages the material records are followed
    // by 6 bytes of flags, 3 slots, 12 bytes of hashes, 3 operations, 3 texture indices and, at a
    // non-zero format level, 3 blit bytes. The spans must be taken in this order.
    const uint8_t* records = reader->ReadSpan((uint64_t)mtlCount * 8);
    const uint8_t* flags = reader->ReadSpan((uint64_t)stageCount * 2);
    const uint8_t* slots = reader->ReadSpan(stageCount);
    const uint8_t* hashes = reader->ReadSpan((uint64_t)stageCount * 4);
    const uint8_t* ops = reader->ReadSpan(stageCount);
    const uint8_t* texIndices = reader->ReadSpan(stageCount);
    const uint8_t* blitBytes = blits ? reader->ReadSpan(stageCount) : nullptr;
    // One test covers the reads above, since a span that does not fit marks the cursor failed.
    // None of the pointers may be used before it.
    if (reader->Failed())
        return false;
    // Without materials a stage would have no owner, so a stage count is refused here. The return
    // is also needed because IMdlAllocArray answers null for a count of zero, which would look
    // like a failed allocation.
    if (!mtlCount)
        return !stageCount;
    geom.m_layeredMtls = (MdlLayeredMtl*)IMdlAllocArray(mtlCount, sizeof(MdlLayeredMtl));
    if (!geom.m_layeredMtls)
        return false;
    geom.m_layeredMtlCount = mtlCount;
    uint32_t stageSum = 0;
    for (uint32_t index = 0; index < mtlCount; ++index) {
        // Record bytes: 0 blend flags, 1 sort order, 2 to 5 animation hash, 6 pixel shader id, 7
        // stage count.
        const uint8_t* record = records + (size_t)index * 8;
        MdlLayeredMtl& mtl = geom.m_layeredMtls[index];
        IMdlConvertBlendFlags(record[0], false, &mtl.flags, &mtl.flags2);
        mtl.sortOrder = IMdlConvertSortOrder(record[1]);
        mtl.animHash = ByteLoadLe32(record + 2);
        mtl.pixelShaderId = record[6];
        mtl.stageCount = record[7];
        if (mtl.pixelShaderId > MDL_PIXEL_SHADER_LAST || mtl.stageCount > MDL_LAYERED_MTL_STAGE_MAX)
            return false;
        stageSum += mtl.stageCount;
    }
    // The second pass walks the stage columns with one index that runs on across materials. Only
    // equal totals make it end exactly at the last entry instead of past the spans and the array.
    if (stageSum != stageCount)
        return false;
    if (!stageCount)
        return true;
    // One block holds the converted stages by column, each column being stageCount words long.
    // With 5 stages, column 2 starts at word 10. Readers of the block need m_layeredStageCount to
    // find a column.
    geom.m_layeredStages = (uint32_t*)IMdlAllocArray((uint64_t)stageCount * MDL_STAGE_COLUMNS, 4);
    if (!geom.m_layeredStages)
        return false;
    geom.m_layeredStageCount = stageCount;
    uint32_t* column[MDL_STAGE_COLUMNS];
    for (uint32_t c = 0; c < MDL_STAGE_COLUMNS; ++c)
        column[c] = geom.m_layeredStages + (size_t)c * stageCount;
    // Not reset between materials: if the first has 2 stages, the second starts at stage 2.
    uint32_t stage = 0;
    for (uint32_t index = 0; index < mtlCount; ++index) {
        MdlLayeredMtl& mtl = geom.m_layeredMtls[index];
        for (uint32_t k = 0; k < mtl.stageCount; ++k, ++stage) {
            const uint32_t stageFlags = MdlConvertMaterialFlags(ByteLoadLe16(flags + (size_t)stage * 2));
            int32_t slot = 0;
            // The slot byte is signed. A slot that converts to a negative number stands for
            // generated coordinates, which the check further down treats apart, and it is stored
            // as its unsigned bit pattern.
            if (!IMdlConvertTexSlot((int8_t)slots[stage], &slot))
                return false;
            const uint32_t hash = ByteLoadLe32(hashes + (size_t)stage * 4);
            if (!IMdlTexIndexValid(geom, texIndices[stage], stageFlags))
                return false;
            // Generated coordinates without a transform of their own read the
            // projection transform, which the build then reserves; a hash
            // there would name a transform nobody applies.
            if (slot < 0 && !(stageFlags & MDL_STAGE_TRANSFORM)) {
                if (hash)
                    return false;
                geom.m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
            }
            // At format level 0 the chunk has no blit bytes, so the column gets the explicit none
            // value instead of the zero the block was cleared to.
            column[MDL_STAGE_TEX_SOURCE][stage] =
                blitBytes ? IMdlConvertBlit(blitBytes[stage], texIndices[stage]) : MDL_BLIT_NONE;
            column[MDL_STAGE_FLAGS][stage] = stageFlags;
            column[MDL_STAGE_TEX_SLOT][stage] = (uint32_t)slot;
            column[MDL_STAGE_TRANSFORM_HASH][stage] = hash;
            column[MDL_STAGE_OP][stage] = IMdlConvertStageOp(ops[stage]);
            column[MDL_STAGE_TEX_INDEX][stage] = texIndices[stage];
            // The material takes the flag as soon as one of its stages blends; later stages never
            // clear it.
            if (stageFlags & MDL_STAGE_BLENDS)
                mtl.flags2 |= MDL_MTL2_BLENDS;
        }
    }
    return true;
}

// --- Binary materials ------------------------------------------------------

// Walks over count zero-terminated names; the bytes they take, or false.
bool IMdlSkipNames(CByteReader* reader, uint32_t count, uint64_t* bytes) {
    // Two names "ab" and "c" take 5 bytes, their zeros included. The search is bounded by what
    // remains in the chunk, so a last name without its zero fails the cursor rather than running
    // on. The byte count is written only on success.
    const size_t start = reader->Offset();
    for (uint32_t name = 0; name < count; ++name) {
        const uint8_t* rest = reader->Data() + reader->Offset();
        const void* zero = memchr(rest, 0, reader->Remaining());
        if (!zero) {
            reader->Fail();
            return false;
        }
        // The extra byte steps over the zero, so the next search starts at the first character of
        // the next name.
        reader->Skip((uint64_t)((const uint8_t*)zero - rest) + 1);
    }
    *bytes = reader->Offset() - start;
    return true;
}

// Reads the binary materials that follow the layered ones. It checks sizes and totals before
// allocating, then fills the material, stage, constant and binding arrays, which all follow
// material order. Blocks are stored in the geometry at once, so after a refusal Parse can free
// them.
bool IMdlReadBinaryMtls(CByteReader* reader, MdlParseState* state) {
    CModelGeometry& geom = *state->geom;
    MdlBinaryMtls& binary = geom.m_binaryMtls;
    const MdlGeometryHeader& header = state->header;
    const uint32_t mtlCount = header.binaryMtlCount;
    const uint32_t stageCount = header.binaryStageCount;
    const uint32_t constCount = header.binaryConstCount;
    const uint32_t bindingCount = header.binaryBindingCount;
    const bool blits = header.mtlFormatLevel != 0;
    // Nine bytes each: 0 blend flags, 1 material name index, 2 to 5 animation hash, 6 stage count,
    // 7 constant count, 8 binding count.
    const uint8_t* records = reader->ReadSpan((uint64_t)mtlCount * 9);
    const uint8_t* flags = reader->ReadSpan((uint64_t)stageCount * 2);
    const uint8_t* texIndices = reader->ReadSpan(stageCount);
    const uint8_t* blitBytes = blits ? reader->ReadSpan(stageCount) : nullptr;
    const uint8_t* values = reader->ReadSpan((uint64_t)constCount * 8);
    // Remembers where the names begin before the walk moves the cursor, since their total length
    // is known only afterwards.
    const uint8_t* names = reader->Data() + reader->Offset();
    uint64_t nameBytes = 0;
    // The result can be ignored: a missing zero fails the cursor, and the test below catches that
    // before names or nameBytes is used.
    IMdlSkipNames(reader, constCount, &nameBytes);
    const uint8_t* bindingFlags = reader->ReadSpan((uint64_t)bindingCount * 4);
    const uint8_t* bindingHashes = reader->ReadSpan((uint64_t)bindingCount * 4);
    if (reader->Failed())
        return false;
    // Each material takes its stages, constants and bindings from running
    // sums: totals that differ from the header's would let the last material
    // read past the arrays.
    uint64_t stageSum = 0;
    uint64_t constSum = 0;
    uint64_t bindingSum = 0;
    for (uint32_t index = 0; index < mtlCount; ++index) {
        const uint8_t* record = records + (size_t)index * 9;
        // The name index refers to the geometry's separate list of material names, which is loaded
        // before the parse and survives ClearParsed.
        if (record[1] >= geom.m_mtlNameCount)
            return false;
        stageSum += record[6];
        constSum += record[7];
        bindingSum += record[8];
    }
    if (stageSum != stageCount || constSum != constCount || bindingSum != bindingCount)
        return false;
    // Nothing is left over at this point: with no materials the three sums are zero, so the test
    // above has already refused a header that counts stages, constants or bindings.
    if (!mtlCount)
        return true;
    binary.mtls = (MdlBinaryMtl*)IMdlAllocArray(mtlCount, sizeof(MdlBinaryMtl));
    binary.stages = (MdlBinaryStage*)IMdlAllocArray(stageCount, sizeof(MdlBinaryStage));
    binary.bindings = (MdlBinaryBinding*)IMdlAllocArray(bindingCount, sizeof(MdlBinaryBinding));
    binary.consts = (MdlBinaryConst*)IMdlAllocArray(constCount, sizeof(MdlBinaryConst));
    binary.constNames = (char*)IMdlAllocArray(nameBytes, 1);
    // A null array is a failure only where its count is non-zero, because IMdlAllocArray gives
    // null for an empty one too. Names need no count of their own: each constant has at least its
    // zero byte, so constants imply a name block.
    if (!binary.mtls || (stageCount && !binary.stages) || (bindingCount && !binary.bindings) ||
        (constCount && (!binary.consts || !binary.constNames)))
        return false;
    binary.mtlCount = mtlCount;
    binary.stageCount = stageCount;
    binary.bindingCount = bindingCount;
    binary.constCount = constCount;
    uint32_t firstConst = 0;
    uint32_t stage = 0;
    for (uint32_t index = 0; index < mtlCount; ++index) {
        const uint8_t* record = records + (size_t)index * 9;
        MdlBinaryMtl& mtl = binary.mtls[index];
        IMdlConvertBlendFlags(record[0], true, &mtl.flags, &mtl.flags2);
        mtl.nameIndex = record[1];
        mtl.animHash = ByteLoadLe32(record + 2);
        mtl.stageCount = record[6];
        // Constants are a half-open range in the shared array: materials with 2 and 3 constants
        // get 0 to 2 and 2 to 5. For stages and bindings the parse stores just a count here, so
        // their start is the sum of the counts of the materials before.
        mtl.firstConst = firstConst;
        firstConst += record[7];
        mtl.endConst = firstConst;
        mtl.bindingCount = record[8];
        for (uint32_t k = 0; k < mtl.stageCount; ++k, ++stage) {
            MdlBinaryStage& out = binary.stages[stage];
            out.flags = MdlConvertMaterialFlags(ByteLoadLe16(flags + (size_t)stage * 2));
            out.texIndex = texIndices[stage];
            out.blit = blitBytes ? IMdlConvertBlit(blitBytes[stage], texIndices[stage]) : MDL_BLIT_NONE;
            if (!IMdlTexIndexValid(geom, texIndices[stage], out.flags))
                return false;
            if (out.flags & MDL_STAGE_BLENDS)
                mtl.flags2 |= MDL_MTL2_BLENDS;
        }
    }
    // Without constants the name block is null, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (constCount)
        memcpy(binary.constNames, names, (size_t)nameBytes);
    // The names point into the geometry's own copy, not into the chunk, so the caller may drop the
    // chunk after the parse. They become invalid together with constNames.
    const char* name = binary.constNames;
    for (uint32_t index = 0; index < constCount; ++index) {
        MdlBinaryConst& out = binary.consts[index];
        out.value0 = ByteLoadLe32(values + (size_t)index * 4);
        // The values are two columns, all first values and then all second ones. With 3 constants,
        // the second value of constant 0 lies at byte 12.
        out.value1 = ByteLoadLe32(values + ((size_t)constCount + index) * 4);
        out.name = name;
        // The constant is looked up by name once here, so that a user of the material can work
        // with the index.
        out.constIndex = GrMaterialConstGetIndex(name);
        // strlen stays inside the block because IMdlSkipNames counted exactly constCount
        // terminated names into nameBytes.
        name += strlen(name) + 1;
    }
    for (uint32_t index = 0; index < bindingCount; ++index) {
        MdlBinaryBinding& out = binary.bindings[index];
        out.flags = ByteLoadLe32(bindingFlags + (size_t)index * 4);
        out.transformHash = ByteLoadLe32(bindingHashes + (size_t)index * 4);
        // A binding without an animated transform reads the identity, which
        // the build then reserves.
        if (!out.transformHash)
            geom.m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    }
    return true;
}

// --- Cloth -----------------------------------------------------------------

// Checks count u16 indices, each below limit, and moves past them.
bool IMdlSkipIndices(CByteReader* reader, uint64_t count, uint32_t limit) {
    // The count is 64 bits wide, so doubling it to bytes cannot wrap for the callers' counts, the
    // largest of which are small multiples of 32-bit values.
    const uint8_t* indices = reader->ReadSpan(count * 2);
    if (!indices)
        return false;
    for (uint64_t index = 0; index < count; ++index) {
        if (ByteLoadLe16(indices + index * 2) >= limit)
            return false;
    }
    return true;
}

// Constraints: count vertex pairs (u16 each, below vertexCount), then count
// rest lengths.
bool IMdlSkipConstraints(CByteReader* reader, uint32_t count, uint32_t vertexCount) {
    // Eight bytes a constraint in two runs: 10 constraints are 40 bytes of vertex pairs followed
    // by 40 bytes of lengths. The lengths are stepped over without a look at their values.
    return IMdlSkipIndices(reader, (uint64_t)count * 2, vertexCount) && reader->Skip((uint64_t)count * 4);
}

// Callback of IMdlReadRecordArray for one cloth record: it checks the head, walks the variable
// part and must leave the cursor exactly behind it, because the next record starts there. It needs
// mtlCount, so it can run only after both material sections.
bool IMdlSkipCloth(void* param, const uint8_t* head, CByteReader* reader) {
    const MdlParseState& state = *(const MdlParseState*)param;
    const uint32_t a = ByteLoadLe32(head);
    const uint32_t b = ByteLoadLe32(head + 4);
    const uint32_t mtlIndex = ByteLoadLe32(head + 8);
    const uint8_t flags = head[12];
    const uint32_t texSets = head[19];
    const uint32_t vertexCount = ByteLoadLe16(head + 20);
    const uint32_t indexCount = ByteLoadLe32(head + 22);
    const uint32_t lockCount = ByteLoadLe32(head + 26);
    const uint32_t capsuleCount = ByteLoadLe32(head + 30);
    const uint32_t softLockCount = ByteLoadLe16(head + 34);
    const uint32_t constraintCount = ByteLoadLe16(head + 36);
    const uint32_t transConstraintCount = ByteLoadLe16(head + 38);
    const uint32_t transVertexCount = ByteLoadLe16(head + 40);
    const uint32_t transIndexCount = ByteLoadLe32(head + 42);
    // Set when the record has no coarse transition mesh. The part that describes dropped vertices
    // is then absent as well.
    const bool noTransition = flags & 0x2;
    // Chooses whether the per-vertex values cover the whole mesh or just the locked vertices: with
    // 100 vertices and 10 locks, 100 or 10 words.
    const bool allValues = flags & 0x40;
    // The lock count may not exceed the vertex count, or the subtraction in the next check would
    // wrap. Index counts must be whole triangles.
    if (mtlIndex >= state.mtlCount || lockCount > vertexCount || indexCount % 3 || transIndexCount % 3)
        return false;
    // Soft-lock weights cover the free vertices, or are absent.
    if (softLockCount && softLockCount != vertexCount - lockCount)
        return false;
    // Without a transition its constraints and triangles must be absent. With one, the coarse mesh
    // may not have more vertices than the full one, which keeps the dropped count below from going
    // negative.
    if (noTransition ? transConstraintCount || transIndexCount : transVertexCount > vertexCount)
        return false;
    // A vertex is 12 bytes plus 8 for each texture set, so two sets make 28 bytes.
    const uint64_t stride = 12 + 8 * (uint64_t)texSets;
    const uint64_t valueCount = allValues ? vertexCount : lockCount;
    // The calls follow the order of the parts in the record and stop at the first that does not
    // fit. Transition constraints may name any vertex of the full mesh, while transition triangles
    // are held to the first transVertexCount vertices.
    if (!reader->Skip(((uint64_t)a + b + valueCount) * 4 + vertexCount * stride) ||
        !IMdlSkipIndices(reader, indexCount, vertexCount) || !reader->Skip((uint64_t)capsuleCount * 36) ||
        !reader->Skip((uint64_t)softLockCount * 4) ||
        !IMdlSkipConstraints(reader, constraintCount, vertexCount) ||
        !IMdlSkipConstraints(reader, transConstraintCount, vertexCount) ||
        !IMdlSkipIndices(reader, transIndexCount, transVertexCount))
        return false;
    if (noTransition)
        return true;
    // Every vertex the coarse mesh drops follows a triangle of it.
    const uint64_t dropped = vertexCount - transVertexCount;
    // With 100 vertices of which the coarse mesh keeps 40, the 60 dropped ones take 720 bytes and
    // then 180 indices, three each, all below 40.
    return reader->Skip(dropped * 12) && IMdlSkipIndices(reader, dropped * 3, transVertexCount);
}

// The section exists only if its header bit is set, and then starts with its size in bytes and its
// record count. A marked section with a count of 0 is refused by IMdlReadRecordArray.
bool IMdlReadCloth(CByteReader* reader, MdlParseState* state) {
    CModelGeometry& geom = *state->geom;
    if (!(state->header.sectionFlags & MDL_SECTION_CLOTH))
        return true;
    const uint64_t bytes = reader->ReadLe32();
    const uint32_t count = reader->ReadLe32();
    // The records must fill the size the block claims.
    CByteReader records = reader->ReadSub(bytes);
    if (reader->Failed() ||
        !IMdlReadRecordArray(&records, count, MDL_CLOTH_HEAD_BYTES, IMdlSkipCloth, state,
                             &geom.m_clothHdrs) ||
        !records.AtEnd())
        return false;
    // Set only after the records were accepted. The visibility section later checks its cloth
    // entries against this count.
    geom.m_clothCount = count;
    return true;
}

// --- Lightning, streaks ----------------------------------------------------

bool IMdlMtlIndicesValid(const uint8_t* records, uint32_t count, uint32_t recordBytes, uint32_t offset,
                         uint32_t mtlCount) {
    // Checks the word at offset in each fixed-size record against a limit. With a count of 0 the
    // records are never touched, so a null block is fine then. The streak reader also uses it for
    // indices that are not materials.
    for (uint32_t index = 0; index < count; ++index) {
        if (ByteLoadLe32(records + (size_t)index * recordBytes + offset) >= mtlCount)
            return false;
    }
    return true;
}

bool IMdlReadLightningSection(CByteReader* reader, MdlParseState* state) {
    CModelGeometry& geom = *state->geom;
    void* systems = nullptr;
    void* sources = nullptr;
    void* targets = nullptr;
    const bool read = IMdlReadLightning(reader, state->header, &systems, &sources, &targets);
    // Stored before the result is looked at: the reader leaves whatever it managed to read to its
    // caller, and once in the geometry the blocks are freed by ClearParsed.
    geom.m_lightningSystems = (uint8_t*)systems;
    geom.m_lightningSources = (uint8_t*)sources;
    geom.m_lightningTargets = (uint8_t*)targets;
    if (!read)
        return false;
    // The header may count systems although its section flag is clear, in which case there is no
    // block. Taking the count only along with the block keeps the two in step.
    if (geom.m_lightningSystems)
        geom.m_lightningSystemCount = state->header.lightningSystemCount;
    return IMdlMtlIndicesValid(geom.m_lightningSystems, geom.m_lightningSystemCount,
                               MDL_LIGHTNING_SYSTEM_BYTES, 4, state->mtlCount);
}

// Besides reading the records, this raises the bone references in the state, because streak
// systems hang on bones. As with lightning, the blocks go to the geometry before a failure is
// reported.
bool IMdlReadStreakSection(CByteReader* reader, MdlParseState* state) {
    CModelGeometry& geom = *state->geom;
    void* systems = nullptr;
    void* streaks = nullptr;
    const bool read = IMdlReadStreaks(reader, state->header, &state->refs, &systems, &streaks);
    geom.m_streakSystems = (uint8_t*)systems;
    geom.m_streaks = (uint8_t*)streaks;
    if (!read)
        return false;
    // Without systems the streak count stays zero too, whatever number of streak records the
    // header gives.
    if (!geom.m_streakSystems)
        return true;
    geom.m_streakSystemCount = state->header.streakSystemCount;
    geom.m_streakCount = state->header.streakRecordCount;
    if (!IMdlMtlIndicesValid(geom.m_streakSystems, geom.m_streakSystemCount, MDL_STREAK_SYSTEM_BYTES, 4,
                             state->mtlCount))
        return false;
    // Each streak record names the system it belongs to.
    return IMdlMtlIndicesValid(geom.m_streaks, geom.m_streakCount, MDL_STREAK_BYTES, 4,
                               geom.m_streakSystemCount);
}

// --- Geosets ---------------------------------------------------------------

bool IMdlSkipGeoset(void* param, const uint8_t* head, CByteReader* reader) {
    // Callback for one geoset record. Head and variable part are checked here while still in the
    // chunk; IMdlReadRecordArray makes the copy. The state is not const because the bone
    // transforms raise the number of bones the geometry requires.
    MdlParseState& state = *(MdlParseState*)param;
    const uint32_t mtlIndex = ByteLoadLe16(head);
    const uint32_t indexCount[3] = {ByteLoadLe32(head + 4), ByteLoadLe32(head + 8), ByteLoadLe32(head + 12)};
    const uint32_t vertexCount = ByteLoadLe32(head + 16);
    const uint32_t fileFormat = ByteLoadLe32(head + 20);
    const uint32_t groupCount = ByteLoadLe32(head + 24);
    const uint32_t groupTransformCount = ByteLoadLe32(head + 28);
    const uint32_t seamCount = ByteLoadLe32(head + 32);
    // Only the first detail level must have indices; the other two may be empty.
    if (!vertexCount || !indexCount[0] || !groupCount || !groupTransformCount || mtlIndex >= state.mtlCount)
        return false;
    // The head still holds the file's own format word, and the stride and offsets below follow
    // from the converted one. The copy is rewritten later by IMdlReadGeosets, not here.
    const uint32_t fvf = ModelFvfFromFile(fileFormat);
    // The layer draws only positioned vertices, and tells groups apart by
    // the group word alone.
    if (!(fvf & GR_FVF_POSITION))
        return false;
    // Geosets lay their texture sets out up to the highest one present, the
    // file packs only those present: the two agree only without gaps.
    if ((fvf & GR_FVF_TEXCOORD_MASK) != GR_FVF_TEXCOORDS(GR_FVF_TEXCOORD_COUNT(fvf)))
        return false;
    const bool grouped = fvf & GR_FVF_GROUP;
    // With a group word there may be up to 256 groups, numbered 0 to 255 to fit its low byte.
    // Without one the vertices cannot be told apart, so there must be exactly one group.
    if (grouped ? groupCount > MDL_GROUP_MAX : groupCount != 1)
        return false;
    for (uint32_t level = 0; level < 3; ++level) {
        // A level with as many indices as the one before shares them and stores none: counts of
        // 300, 300 and 120 put 420 indices in the record. MdlGeosetRead relies on the same rule.
        if (level && indexCount[level] == indexCount[level - 1])
            continue;
        if (!IMdlSkipIndices(reader, indexCount[level], vertexCount))
            return false;
    }
    const uint32_t stride = GrFvfGetStride(fvf);
    // Vertices, group sizes, transform list and seam records follow the indices in this order. The
    // spans point into the chunk and serve the checks below.
    const uint8_t* vertices = reader->ReadSpan((uint64_t)vertexCount * stride);
    const uint8_t* groups = reader->ReadSpan((uint64_t)groupCount * 4);
    const uint8_t* transforms = reader->ReadSpan((uint64_t)groupTransformCount * 4);
    const uint8_t* seams = reader->ReadSpan((uint64_t)seamCount * 12);
    if (reader->Failed())
        return false;
    // The layer bounds every group by its positions, squaring distances
    // between them in single precision: a coordinate that is no number, or
    // so large that the square of a distance overflows, gives no sphere that
    // holds the box.
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            const float value = ByteLoadLeF32(vertices + (size_t)vertex * stride + (size_t)axis * 4);
            // Written as a negated comparison so that a NaN, which compares false with everything,
            // is refused too. At the limit of 2^60 an axis distance is at most 2^61, its square
            // 2^122, and three of them stay below 2^124.
            if (!(std::fabs(value) <= MDL_POSITION_MAX))
                return false;
        }
    }
    // The group word follows the position.
    for (uint32_t vertex = 0; grouped && vertex < vertexCount; ++vertex) {
        // The whole word is compared, not just the byte that the layer reads, so a value such as
        // 0x100 cannot pass as group 0.
        if (ByteLoadLe32(vertices + (size_t)vertex * stride + 12) >= groupCount)
            return false;
    }
    // Every group uses at least one transform, and the groups' runs lie
    // within the transform list.
    uint64_t used = 0;
    for (uint32_t group = 0; group < groupCount; ++group) {
        const uint32_t transformsUsed = ByteLoadLe32(groups + (size_t)group * 4);
        if (!transformsUsed)
            return false;
        used += transformsUsed;
    }
    // Groups that use 2, 1 and 4 transforms need a list of at least 7 entries. A longer list is
    // accepted, and its unused entries still go through the bone check below.
    if (used > groupTransformCount)
        return false;
    for (uint32_t entry = 0; entry < groupTransformCount; ++entry) {
        const uint32_t bone = ByteLoadLe32(transforms + (size_t)entry * 4);
        // No bone count holds this one.
        if (bone == MDL_BONE_UNATTACHED)
            return false;
        // Bone index 41 requires 42 bones. The addition cannot wrap, because the one index for
        // which it would has just been refused.
        state.refs.requiredBones = std::max(state.refs.requiredBones, bone + 1);
    }
    // Combining finds seam vertices by walking the records in vertex order.
    for (uint32_t seam = 0; seam < seamCount; ++seam) {
        const uint32_t vertex = ByteLoadLe32(seams + (size_t)seam * 12);
        // Strictly rising also rules out duplicates: seam vertices 4, 9, 9 are refused at the
        // third record.
        if (vertex >= vertexCount || (seam && vertex <= ByteLoadLe32(seams + (size_t)(seam - 1) * 12)))
            return false;
    }
    return true;
}

bool IMdlReadGeosets(CByteReader* reader, MdlParseState* state) {
    CModelGeometry& geom = *state->geom;
    const uint32_t count = state->header.geosetCount;
    if (count > MDL_GEOSET_MAX)
        return false;
    // A geometry without geosets is valid. It must return here because IMdlReadRecordArray refuses
    // a count of 0.
    if (!count)
        return true;
    if (!IMdlReadRecordArray(reader, count, MDL_GEOSET_HEAD_BYTES, IMdlSkipGeoset, state, &geom.m_geoHdrs))
        return false;
    geom.m_geoCount = count;
    // Replaces the file's format word by the converted one in the geometry's copy. This happens
    // once, after all records have been walked, since IMdlSkipGeoset needs the file's value while
    // MdlGeosetRead expects the converted one.
    for (uint32_t index = 0; index < count; ++index) {
        uint8_t* format = geom.m_geoHdrs[index] + 20;
        ByteStoreLe32(format, ModelFvfFromFile(ByteLoadLe32(format)));
    }
    return true;
}

// --- Collision meshes ------------------------------------------------------

bool IMdlReadCollision(CByteReader* reader, MdlParseState* state) {
    CModelGeometry& geom = *state->geom;
    if (!IMdlReadCollisionMeshes(reader, state->header, &geom.m_collisionMeshes))
        return false;
    if (!geom.m_collisionMeshes)
        return true;
    const uint32_t count = state->header.collisionCount;
    // The array is zeroed, so ClearParsed can tell its slots from garbage if the parse stops
    // before they are filled.
    geom.m_collisionLayers = (HGrGeoset*)IMdlAllocArray(count, sizeof(HGrGeoset));
    if (!geom.m_collisionLayers)
        return false;
    // Set before the geosets are created, since ClearParsed uses this count to close their
    // handles.
    geom.m_collisionCount = count;
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* mesh = geom.m_collisionMeshes[index];
        const uint32_t indexCount = ByteLoadLe32(mesh);
        const uint32_t vertexCount = ByteLoadLe32(mesh + 4);
        // The record sits behind its pointer table at an even offset: its
        // indices are aligned for the layer.
        const uint16_t* indices = (const uint16_t*)(mesh + 8);
        // Positions follow the indices directly: with 6 indices they start at byte 20 of the
        // record.
        const uint8_t* positions = mesh + 8 + (size_t)indexCount * 2;
        geom.m_collisionLayers[index] =
            GrGeosetCreate(vertexCount, GR_FVF_POSITION, positions, indexCount, indices, 0);
    }
    return true;
}

// --- Visibility ------------------------------------------------------------

bool IMdlSkipVisibility(void* param, const uint8_t* head, CByteReader* reader) {
    // Callback for one visibility record, a count followed by pairs of type and index. Geosets and
    // cloth have been read by now, so their stored counts are the limits.
    const MdlParseState& state = *(const MdlParseState*)param;
    const uint32_t count = ByteLoadLe32(head);
    const uint8_t* entries = reader->ReadSpan((uint64_t)count * 8);
    if (!entries)
        return false;
    // The cloud section comes after this one, so its count has to be taken from the header.
    // Without a cloud block that number means nothing and no cloud entry is valid; with one,
    // IMdlReadClouds either stores this same count or refuses the chunk.
    const uint32_t cloudCount = state.header.cloudBlockBytes ? state.header.cloudCount : 0;
    for (uint32_t entry = 0; entry < count; ++entry) {
        const uint32_t type = ByteLoadLe32(entries + (size_t)entry * 8);
        const uint32_t index = ByteLoadLe32(entries + (size_t)entry * 8 + 4);
        bool valid = false;
        switch (type) {
        case MDL_VIS_GEOSET:
            valid = index < state.geom->m_geoCount;
            break;
        case MDL_VIS_CLOUD:
            valid = index < cloudCount;
            break;
        case MDL_VIS_CLOTH:
            valid = index < state.geom->m_clothCount;
            break;
        case MDL_VIS_ACTION_POINT:
            // Action points are the skeleton's, checked where both meet.
            valid = true;
            break;
        // An unknown type leaves valid false and so refuses the geometry.
        default:
            break;
        }
        if (!valid)
            return false;
    }
    return true;
}

bool IMdlReadVisibility(CByteReader* reader, MdlParseState* state) {
    CModelGeometry& geom = *state->geom;
    const uint32_t count = state->header.visibilityCount;
    // No visibility records is a valid state, but IMdlReadRecordArray would refuse the count of 0.
    if (!count)
        return true;
    if (!IMdlReadRecordArray(reader, count, 4, IMdlSkipVisibility, state, &geom.m_visRecords))
        return false;
    geom.m_visCount = count;
    return true;
}

// --- Clouds ----------------------------------------------------------------

// Emitters ordered by the low byte of their action point word, stably, with
// each emitter's cloud and place in it carried along.
bool IMdlSortEmitters(CModelGeometry* geom) {
    // A counting sort on one byte. IMdlReadClouds must have set the cloud and emitter arrays and
    // shown that the clouds' emitter counts add up to m_emitterCount, since the loops here write
    // without further checks.
    const uint32_t count = geom->m_emitterCount;
    // One scratch block for three arrays: the sorted records, then one cloud byte and one ordinal
    // byte for each emitter.
    uint8_t* sorted = (uint8_t*)IMdlAllocArray(count, MDL_EMITTER_BYTES + 2);
    if (!sorted)
        return false;
    geom->m_emitterClouds = (uint8_t*)IMdlAllocArray(count, 2);
    if (!geom->m_emitterClouds) {
        MemFree(sorted);
        return false;
    }
    // Second half of the same block, not an allocation of its own, so ClearParsed frees
    // m_emitterClouds and never this pointer.
    geom->m_emitterOrdinals = geom->m_emitterClouds + count;
    uint8_t* clouds = sorted + (size_t)count * MDL_EMITTER_BYTES;
    uint8_t* ordinals = clouds + count;
    // Clouds own consecutive emitters in file order.
    uint32_t emitter = 0;
    for (uint32_t cloud = 0; cloud < geom->m_sCloudCount; ++cloud) {
        const uint32_t owned = ByteLoadLe32(geom->m_sClouds + (size_t)cloud * MDL_CLOUD_BYTES + 80);
        for (uint32_t ordinal = 0; ordinal < owned; ++ordinal, ++emitter) {
            // The casts lose nothing: there are at most 256 clouds with at most 256 emitters each,
            // so both numbers run from 0 to 255.
            clouds[emitter] = (uint8_t)cloud;
            ordinals[emitter] = (uint8_t)ordinal;
        }
    }
    // Holds because the caller compared the sum of the clouds' emitter counts with the header's
    // before it called.
    ASSERT(emitter == count);
    uint32_t starts[257] = {};
    // Counting each key one slot too high makes the running sum give first positions. Keys 2, 0, 2
    // count to starts[1] = 1 and starts[3] = 2; after the sum starts[0] is 0 and starts[2] is 1,
    // so key 0 goes to place 0 and key 2 to places 1 and 2.
    for (uint32_t index = 0; index < count; ++index)
        ++starts[geom->m_emitters[(size_t)index * MDL_EMITTER_BYTES + 16] + 1];
    for (uint32_t key = 1; key < 257; ++key)
        starts[key] += starts[key - 1];
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* record = geom->m_emitters + (size_t)index * MDL_EMITTER_BYTES;
        // Taking the place and then advancing it keeps emitters with equal keys in file order.
        const uint32_t to = starts[record[16]]++;
        memcpy(sorted + (size_t)to * MDL_EMITTER_BYTES, record, MDL_EMITTER_BYTES);
        geom->m_emitterClouds[to] = clouds[index];
        geom->m_emitterOrdinals[to] = ordinals[index];
    }
    // Copied back in place because m_emitters points into the cloud block. From here on a cloud's
    // emitters need not be neighbours, and the cloud and ordinal arrays are what links them to it.
    memcpy(geom->m_emitters, sorted, (size_t)count * MDL_EMITTER_BYTES);
    MemFree(sorted);
    return true;
}

// Marks the material a cloud draws with; false when there is none.
bool IMdlMarkCloudMtl(CModelGeometry* geom, uint32_t mtlIndex) {
    // Low indices are layered materials. Sort orders other than 0 and 11 are kept, and marking a
    // material again for a second cloud changes nothing.
    if (mtlIndex < geom->m_layeredMtlCount) {
        MdlLayeredMtl& mtl = geom->m_layeredMtls[mtlIndex];
        mtl.flags2 |= MDL_MTL2_CLOUD;
        // Particles blend: they draw after the opaque parts.
        if (mtl.sortOrder == 0 || mtl.sortOrder == 11)
            mtl.sortOrder = 15;
        return true;
    }
    // Cannot wrap, as the index is at least the layered count here. With 3 layered materials,
    // index 5 is binary material 2.
    const uint32_t binaryIndex = mtlIndex - geom->m_layeredMtlCount;
    if (binaryIndex >= geom->m_binaryMtls.mtlCount)
        return false;
    geom->m_binaryMtls.mtls[binaryIndex].flags2 |= MDL_MTL2_CLOUD;
    return true;
}

// Must run after the materials, whose flags and sort order it changes. It is the last section, so
// what remains in the chunk once it is read is left over.
bool IMdlReadClouds(CByteReader* reader, MdlParseState* state) {
    CModelGeometry& geom = *state->geom;
    const MdlGeometryHeader& header = state->header;
    if (!header.cloudBlockBytes)
        return true;
    void* block = nullptr;
    if (!IMdlReadBlock(reader, header.cloudBlockBytes, &block))
        return false;
    // The block is owned through this pointer alone. The cloud, emitter and obstacle pointers set
    // below lie inside it and must not be freed.
    geom.m_cloudBlock = (uint8_t*)block;
    const uint64_t clouds = header.cloudCount;
    const uint64_t emitters = header.emitterCount;
    const uint64_t values = header.emitterValueCount;
    // Each value has one obstacle record and each emitter four more: 3 values and 2 emitters make
    // 11 records. The 64-bit arithmetic keeps header counts near 2^32 from wrapping into a size
    // that happens to match.
    const uint64_t obstacles = values + 4 * emitters;
    // Emitter bytes hold a cloud's number and an emitter's place in it.
    if (!clouds || !emitters || clouds > 256 ||
        clouds * MDL_CLOUD_BYTES + emitters * MDL_EMITTER_BYTES + obstacles * MDL_OBSTACLE_BYTES +
                values * 4 !=
            header.cloudBlockBytes)
        return false;
    geom.m_sCloudCount = (uint32_t)clouds;
    geom.m_sClouds = geom.m_cloudBlock;
    geom.m_emitterCount = (uint32_t)emitters;
    geom.m_emitters = geom.m_sClouds + clouds * MDL_CLOUD_BYTES;
    // Counts the obstacles that have a value word, not the four further records per emitter.
    // m_obstacleValues starts behind both kinds.
    geom.m_obstacleCount = (uint32_t)values;
    geom.m_obstacles = geom.m_emitters + emitters * MDL_EMITTER_BYTES;
    geom.m_obstacleValues = geom.m_obstacles + obstacles * MDL_OBSTACLE_BYTES;
    uint64_t owned = 0;
    for (uint32_t cloud = 0; cloud < clouds; ++cloud) {
        const uint8_t* record = geom.m_sClouds + (size_t)cloud * MDL_CLOUD_BYTES;
        const uint32_t cloudEmitters = ByteLoadLe32(record + 80);
        // The limit of 256 lets an emitter's place in its cloud fit a byte. A cloud without
        // emitters is accepted.
        if (cloudEmitters > 256 || !IMdlMarkCloudMtl(&geom, ByteLoadLe32(record + 8)))
            return false;
        owned += cloudEmitters;
        IMdlRaiseEffectBone(&state->refs, ByteLoadLe32(record + 4));
    }
    // The totals must agree before the sort, which gives out emitters to clouds by running through
    // these counts.
    if (owned != emitters || !IMdlSortEmitters(&geom))
        return false;
    for (uint32_t index = 0; index < values; ++index) {
        uint8_t* value = geom.m_obstacleValues + (size_t)index * 4;
        // An out-of-range value is not refused but replaced: 7 becomes 0, while 0 to 3 stay as
        // they are.
        if (ByteLoadLe32(value) > 3)
            ByteStoreLe32(value, 0);
    }
    return true;
}

// --- The whole chunk -------------------------------------------------------

uint32_t IMdlParseSections(CByteReader* reader, MdlParseState* state) {
    // The calls follow the order of the sections in the chunk, and the checks depend on it too:
    // materials come before whatever names a material, geosets and cloth before visibility. The
    // first failure decides the code; Parse does the clearing.
    CModelGeometry& geom = *state->geom;
    const MdlGeometryHeader& header = state->header;
    void* lights = nullptr;
    const bool lightsRead = IMdlReadLights(reader, header, &lights, &geom.m_lightAnims);
    // Stored before the result is tested, so that lights read ahead of a bad animation record are
    // freed with the geometry.
    geom.m_lights = (uint8_t*)lights;
    if (!lightsRead)
        return MDL_GEOMETRY_ERROR_LIGHTS;
    geom.m_lightCount = header.lightCount;
    geom.m_lightAnimCount = geom.m_lightAnims ? header.lightAnimCount : 0;
    // The animation finds its light by a 1-based number.
    for (uint32_t index = 0; index < geom.m_lightAnimCount; ++index) {
        const uint32_t lightId = ByteLoadLe32(geom.m_lightAnims[index] + 4);
        if (!lightId || lightId > geom.m_lightCount)
            return MDL_GEOMETRY_ERROR_LIGHTS;
    }
    if (!IMdlGeometryMtlCountsValid(header) || !IMdlReadLayeredMtls(reader, state) ||
        !IMdlReadBinaryMtls(reader, state))
        return MDL_GEOMETRY_ERROR_MATERIALS;
    // From here on the cloth, lightning, geoset and streak checks have their limit. Moving one of
    // those sections above this line would make them refuse valid indices.
    state->mtlCount = geom.m_layeredMtlCount + geom.m_binaryMtls.mtlCount;
    if (!IMdlReadCloth(reader, state))
        return MDL_GEOMETRY_ERROR_CLOTH;
    if (!IMdlReadLightningSection(reader, state))
        return MDL_GEOMETRY_ERROR_LIGHTNING;
    // Geosets, collision meshes and the extra meshes after them share one code, so it does not
    // tell which of the three failed.
    if (!IMdlReadGeosets(reader, state) || !IMdlReadCollision(reader, state) ||
        !IMdlReadExtraMeshes(reader, header, &geom.m_extraMeshes))
        return MDL_GEOMETRY_ERROR_GEOSETS;
    geom.m_extraMeshCount = geom.m_extraMeshes ? header.extraMeshCount : 0;
    if (!IMdlReadStreakSection(reader, state))
        return MDL_GEOMETRY_ERROR_STREAKS;
    if (!IMdlReadVisibility(reader, state))
        return MDL_GEOMETRY_ERROR_VISIBILITY;
    if (!IMdlReadClouds(reader, state))
        return MDL_GEOMETRY_ERROR_CLOUDS;
    // A chunk must be used up to its last byte; extra bytes refuse it even when each section was
    // accepted.
    if (!reader->AtEnd())
        return MDL_GEOMETRY_ERROR_LEFT_OVER;
    return MDL_GEOMETRY_OK;
}

} // namespace

// Fills a view of one record from m_geoHdrs. Nothing is checked or copied here: the record must
// have passed IMdlSkipGeoset and had its format converted, and the pointers last only as long as
// the geometry's block.
void MdlGeosetRead(const uint8_t* record, MdlGeoset* geoset) {
    ASSERT(record && geoset);
    MdlGeoset& out = *geoset;
    out.mtlIndex = ByteLoadLe16(record);
    out.flags = ByteLoadLe16(record + 2);
    for (uint32_t level = 0; level < 3; ++level)
        out.indexCount[level] = ByteLoadLe32(record + 4 + 4 * level);
    out.vertexCount = ByteLoadLe32(record + 16);
    out.fvf = ByteLoadLe32(record + 20);
    out.stride = GrFvfGetStride(out.fvf);
    out.groupCount = ByteLoadLe32(record + 24);
    out.groupTransformCount = ByteLoadLe32(record + 28);
    out.seamCount = ByteLoadLe32(record + 32);
    const uint8_t* at = record + MDL_GEOSET_HEAD_BYTES;
    for (uint32_t level = 0; level < 3; ++level) {
        // Has to mirror the sharing rule of IMdlSkipGeoset. For counts of 300, 300 and 120, level
        // 1 points at level 0's indices, level 2 starts 600 bytes in and the vertices 840 bytes
        // in. Advancing for the shared level would shift every later pointer.
        if (level && out.indexCount[level] == out.indexCount[level - 1]) {
            out.indices[level] = out.indices[level - 1];
            continue;
        }
        out.indices[level] = at;
        at += (size_t)out.indexCount[level] * 2;
    }
    out.vertices = at;
    at += (size_t)out.vertexCount * out.stride;
    out.groups = at;
    at += (size_t)out.groupCount * 4;
    out.groupTransforms = at;
    at += (size_t)out.groupTransformCount * 4;
    out.seams = at;
}

// Replaces the previous content and returns a geometry code. The texture and material name lists
// must already be set, because the material sections are checked against their counts. The flags
// and totals that depend on the whole chunk are written only after it has been accepted.
uint32_t CModelGeometry::Parse(const uint8_t* start, const uint8_t* end) {
    ASSERT(start <= end);
    ClearParsed();
    // An empty chunk is a success and leaves an empty geometry, which keeps its name lists.
    if (start == end)
        return MDL_GEOMETRY_OK;
    CByteReader reader(start, (size_t)(end - start));
    MdlParseState state = {};
    state.geom = this;
    // Nothing has been stored in the geometry yet, so this return needs no clearing.
    if (!IMdlReadGeometryHeader(&reader, &state.header))
        return MDL_GEOMETRY_ERROR_HEADER;
    const uint32_t code = IMdlParseSections(&reader, &state);
    if (code != MDL_GEOMETRY_OK) {
        // Drops the sections read before the failure, along with the geometry flags their readers
        // had raised.
        ClearParsed();
        return code;
    }
    const MdlGeometryHeader& header = state.header;
    if (state.refs.unattached)
        m_geometryFlags |= MODEL_GEOMETRY_FLAG_UNATTACHED;
    // One cloud, cloth or lightning system is enough. Streaks and light animations do not set this
    // flag.
    if (m_sCloudCount || m_clothCount || m_lightningSystemCount)
        m_geometryFlags |= MODEL_GEOMETRY_FLAG_ANIMATED;
    if (header.classFlags & MDL_CLASS_1000)
        m_geometryFlags |= MODEL_GEOMETRY_FLAG_CLASS_1000;
    // Added with OR, as a material stage may have raised the same flag already; a clear class bit
    // does not take it back.
    if (header.classFlags & MDL_CLASS_RESERVE_PROJECTION)
        m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    if (header.classFlags & MDL_CLASS_RESERVE_IDENTITY)
        m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    m_requiredBones = state.refs.requiredBones;
    m_modelSignature = header.modelSignature;
    m_visSignature = header.visibilitySignature;
    m_classFlags = header.classFlags;
    m_mtlFormatLevel = header.mtlFormatLevel;
    return MDL_GEOMETRY_OK;
}

void CModelGeometry::ClearParsed() {
    // The handles must be closed first, since the array that holds them is among the blocks freed
    // below.
    for (uint32_t index = 0; index < m_collisionCount; ++index)
        HandleCloseSafe((HHandle)m_collisionLayers[index]);
    // The blocks the parse owns, one entry for each allocation. Pointers into another block, such
    // as the emitter ordinals and the parts of the cloud block, are left out, or the same memory
    // would be freed twice. A new section must add its block here.
    void* const blocks[] = {
        m_lights,
        m_lightAnims,
        m_layeredMtls,
        m_layeredStages,
        m_binaryMtls.mtls,
        m_binaryMtls.stages,
        m_binaryMtls.bindings,
        m_binaryMtls.consts,
        m_binaryMtls.constNames,
        m_clothHdrs,
        m_lightningSystems,
        m_lightningSources,
        m_lightningTargets,
        m_geoHdrs,
        m_collisionMeshes,
        m_collisionLayers,
        m_extraMeshes,
        m_streakSystems,
        m_streaks,
        m_visRecords,
        m_cloudBlock,
        m_emitterClouds,
    };
    for (void* block : blocks)
        MemFree(block);
    // The name lists do not come from the geometry chunk, so they are carried over the reset.
    // Parse calls this first and then needs them for its index checks.
    const uint32_t texNameCount = m_baseTexNameCount;
    char16_t** const texNames = m_baseTexNames;
    const uint32_t mtlNameCount = m_mtlNameCount;
    char16_t** const mtlNames = m_mtlNames;
    *this = {};
    m_baseTexNameCount = texNameCount;
    m_baseTexNames = texNames;
    m_mtlNameCount = mtlNameCount;
    m_mtlNames = mtlNames;
}

void CModelGeometry::Clear() {
    // Comes first because it hands the name pointers back into the members, from which they are
    // freed next. A string list is one block with its strings inside, so one call frees each. The
    // final reset leaves no pointer to freed memory.
    ClearParsed();
    MemFree(m_baseTexNames);
    MemFree(m_mtlNames);
    *this = {};
}
