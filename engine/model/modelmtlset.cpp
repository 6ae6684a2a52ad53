// Material sets: the cache of sets on each geometry, the unused list and its
// sweep, the material mode and the built-in textures, materials and program.
//
// A set is found by a walk of its geometry's list, which keeps recently
// released sets at its head: a model shown again soon finds its set first.
// The unused list is oldest first, so the sweep stops at the first set that
// has not expired.

#include "engine/model/modelmtlsetint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/model/amet/amet.h"
#include "engine/model/mdlgeometry.h"
#include "engine/model/modelint.h"
#include "engine/model/modelmtlbuild.h"
#include "engine/model/modelmtlbuildint.h"
#include "engine/model/modelres.h"
#include "engine/model/modeltexint.h"

#include <cstddef>
#include <cstring>

namespace {

// Solid colours of the built-in textures, ARGB, in creation order.
constexpr uint32_t BUILTIN_TEXTURE_COLORS[MODEL_BUILTIN_TEXTURES] = {
    0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF300000, 0xFFFF0000, 0xFF003000,
    0xFF00FF00, 0xFFFFFFFF, 0x99000000, 0x60FF0000, 0x6000FF00, 0x600000FF,
};

// The built-in materials: one stage each, sort order 0, texture set 0 and
// no transform.
struct BuiltinMaterial {
    // An index into BUILTIN_TEXTURE_COLORS and the state's textures, not a handle:
    // CreateBuiltinMaterial looks the handle up once the textures exist.
    uint32_t texture;
    uint32_t op;
    uint32_t stageFlags;
    uint32_t materialFlags;
};
// Row order is the index IModelBuiltinMaterial takes, so a moved row changes what callers of that
// index get. The bare 9, 10 and 11 pick the last three colours; 9 is 0x60FF0000, red with alpha
// 0x60, or 96 of 255.
constexpr BuiltinMaterial BUILTIN_MATERIALS[MODEL_BUILTIN_MATERIALS] = {
    {MODEL_BUILTIN_TEX_RED, 0, 0, GR_MATERIAL_DISABLE_CULLING},
    {MODEL_BUILTIN_TEX_GREEN, 0, 0, GR_MATERIAL_DISABLE_CULLING},
    {MODEL_BUILTIN_TEX_WHITE, 0, 0, GR_MATERIAL_DISABLE_CULLING},
    {MODEL_BUILTIN_TEX_WHITE, 0, 0x400000, GR_MATERIAL_DISABLE_CULLING},
    {MODEL_BUILTIN_TEX_WHITE, 0, 0x400062, GR_MATERIAL_DISABLE_CULLING},
    {9, 7, 0, GR_MATERIAL_DISABLE_CULLING},
    {10, 7, 0, GR_MATERIAL_DISABLE_CULLING},
    {11, 7, 0, GR_MATERIAL_DISABLE_CULLING},
    {MODEL_BUILTIN_TEX_WHITE, 7, 0x1A, 0},
};

// Instance flag 0x100, which has no name of its own among the instance's.
constexpr uint32_t INSTANCE_FLAG_OPT100 = 0x100;
// Geometry flag of a loose model file: its effects come from table B.
constexpr uint32_t GEOMETRY_FLAG_LOOSE_FILE = 0x40;

// The one state the material sets of all geometries share: the built-in handles it owns, the sets
// without a reference, and the clock that ages them.
struct SMaterialState {
    uint32_t materialMode = 0;
    bool texInitialized = false;
    HGrTexture textures[MODEL_BUILTIN_TEXTURES] = {};
    HGrMaterial materials[MODEL_BUILTIN_MATERIALS] = {};
    HGrMaterialProgram program = nullptr;
    // Unlinks what is left on it at exit; the sets themselves die with
    // their geometry.
    TList<CModelMaterialSet> unused;
    // Sum of the elapsed times given to ModelMaterialSweep, kept within 0 to INT32_MAX;
    // m_releaseTime of a set is a reading of it.
    int32_t sweepClock = 0;
};

SMaterialState& State() {
    static SMaterialState state;
    return state;
}

HGrMaterialProgram CreateBuiltinProgram() {
    size_t bytes = 0;
    const void* const code = IModelBuiltinProgramCode(&bytes);
    uint32_t constantCount = 0;
    const char* const* const constants = IModelBuiltinProgramConstants(&constantCount);
    // Without a token stream the program stays null and CreateBuiltins carries on; unlike the
    // materials, the program is not asserted.
    if (!code || !bytes)
        return nullptr;
    ASSERT(bytes <= UINT32_MAX);
    return GrMaterialProgramCreate(GR_PROGRAM_PIXEL, (uint32_t)bytes, code, constantCount, constants);
}

HGrMaterial CreateBuiltinMaterial(const BuiltinMaterial& def) {
    // Zeroing supplies what the table does not list: coordinate set 0 and transform 0 for the
    // single stage.
    ModelMtlStages stages = {};
    stages.count = 1;
    stages.textures[0] = State().textures[def.texture];
    stages.ops[0] = def.op;
    stages.flags[0] = def.stageFlags;
    return ModelCreateMaterial(stages, def.materialFlags, GR_SORT_DEFAULT);
}

// The textures come first and count as made before the materials are: the
// construction of a built-in material may ask for them.
void CreateBuiltins() {
    SMaterialState& state = State();
    ASSERTMSG(!state.texInitialized, "!s_texInitialized");
    for (uint32_t i = 0; i < MODEL_BUILTIN_TEXTURES; ++i)
        state.textures[i] = GrBuildColorTexture(&BUILTIN_TEXTURE_COLORS[i]);
    state.program = CreateBuiltinProgram();
    // Set before the material loop so that an EnsureBuiltins call reached from ModelCreateMaterial
    // returns at once instead of entering CreateBuiltins again and hitting its assertion. The
    // textures and the program must therefore be stored above this line.
    state.texInitialized = true;
    for (uint32_t i = 0; i < MODEL_BUILTIN_MATERIALS; ++i) {
        state.materials[i] = CreateBuiltinMaterial(BUILTIN_MATERIALS[i]);
        ASSERTMSG(state.materials[i], "s_builtinMtls[i]");
    }
}

void EnsureBuiltins() {
    if (!State().texInitialized)
        CreateBuiltins();
}

// Gives up the state's own handles. Clearing the flag last lets the next EnsureBuiltins build
// everything anew; duplicates handed out by IModelBuiltinMaterial are separate handles that their
// holders close.
void CloseBuiltins() {
    SMaterialState& state = State();
    for (HGrMaterial& material : state.materials) {
        HandleCloseSafe((HHandle)material);
        material = nullptr;
    }
    for (HGrTexture& texture : state.textures) {
        HandleCloseSafe((HHandle)texture);
        texture = nullptr;
    }
    HandleCloseSafe((HHandle)state.program);
    state.program = nullptr;
    state.texInitialized = false;
}

// The set holds a growable array, which leaves offsetof undefined: the
// lists learn their link offsets from the first set they are to hold.
void LearnOffsets(CModelGeometryResource* geometry, const CModelMaterialSet* set) {
    // The geometry's list is new with each geometry and must learn its offset each time; the
    // unused list below is shared and learns it once. The offset is the link's address less the
    // set's, so any set gives the same value.
    if (geometry->m_lMtls.LinkOffset() == LINK_OFFSET_UNINIT)
        geometry->m_lMtls.SetLinkOffset((uintptr_t)&set->m_geomLink - (uintptr_t)set);
    TList<CModelMaterialSet>& unused = State().unused;
    if (unused.LinkOffset() == LINK_OFFSET_UNINIT)
        unused.SetLinkOffset((uintptr_t)&set->m_unusedLink - (uintptr_t)set);
}

// Maps instance flags to the creation flags that form part of a set's identity: two instances that
// differ in one of these bits get separate sets, even for the same key and blit textures.
uint32_t CreationFlags(uint32_t instanceFlags) {
    uint32_t flags = 0;
    // Waiting is asked for when neither the instance's OPT20 flag nor the global
    // immediate-textures setting is on; either one alone drops it.
    if (!(instanceFlags & MODEL_FLAG_OPT20) && !IModelGetImmediateTextures())
        flags |= MODEL_MTL_CREATE_WAIT_TEXTURES;
    if (instanceFlags & MODEL_FLAG_IMPOSTOR_OPT)
        flags |= MODEL_MTL_CREATE_IMPOSTOR;
    if (instanceFlags & MODEL_FLAG_MTL_MODE)
        flags |= MODEL_MTL_CREATE_MTL_MODE;
    if (instanceFlags & INSTANCE_FLAG_OPT100)
        flags |= MODEL_MTL_CREATE_OPT800;
    return flags;
}

// Blit textures are compared as handles, entry by entry, nulls included. One differing entry means
// another set, even if no stage of the geometry uses that blit id.
bool SetMatches(const CModelMaterialSet& set, uint32_t key, const HGrTexture blitTexs[],
                uint32_t createFlags) {
    if (set.m_key != key || set.m_createFlags != createFlags)
        return false;
    for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
        if (set.m_blitTexs[i] != blitTexs[i])
            return false;
    }
    return true;
}

CModelMaterialSet* AllocateSet(uint32_t count, uint32_t key, const HGrTexture blitTexs[],
                               uint32_t createFlags) {
    CModelMaterialSet* const set = new CModelMaterialSet();
    set->m_key = key;
    memcpy(set->m_blitTexs, blitTexs, sizeof(set->m_blitTexs));
    set->m_createFlags = createFlags;
    set->m_count = count;
    // One block: materials, both range ends, effect entries.
    const size_t perMaterial = sizeof(HGrMaterial) + 2 * sizeof(uint32_t) + sizeof(const uint8_t*);
    // Pointer arrays come first so that the 32-bit ranges behind them need no padding. With 8-byte
    // pointers and count 3, materials start at byte 0, effect entries at 24, range starts at 48,
    // range ends at 60, and the block ends at 72. Zeroing makes unfilled slots null with empty
    // ranges; a count of 0 still allocates room for one material.
    uint8_t* const block = (uint8_t*)MEM_ALLOC_ZERO(perMaterial * (count ? count : 1));
    set->m_mtls = (HGrMaterial*)block;
    set->m_effectEntries = (const uint8_t**)(block + sizeof(HGrMaterial) * count);
    set->m_constStart = (uint32_t*)(block + (sizeof(HGrMaterial) + sizeof(const uint8_t*)) * count);
    set->m_constEnd = set->m_constStart + count;
    // The first reference belongs to the caller's slot, which ReplaceInSlot fills without counting
    // again.
    set->m_refCount = 1;
    return set;
}

void DestroySet(CModelMaterialSet* set) {
    ASSERTMSG(!set->m_refCount, "!refCount");
    for (uint32_t i = 0; i < set->m_count; ++i)
        HandleCloseSafe((HHandle)set->m_mtls[i]);
    // m_mtls is the start of the shared block, so this one call also frees the effect entries and
    // both range arrays. The effect entries are pointers into the effects table and are not freed
    // themselves.
    MemFree(set->m_mtls);
    delete set; // its links unlink themselves
}

void DestroyUnused() {
    SMaterialState& state = State();
    // Ends because deleting a set takes it off the list, which brings the next one to the head.
    while (CModelMaterialSet* const set = state.unused.Head())
        DestroySet(set);
}

// The binary material's own constants, in order.
void AppendOwnConstants(CModelMaterialSet* set, const MdlBinaryMtl& mtl) {
    // endConst is exclusive: firstConst 4 and endConst 7 add 4, 5 and 6.
    for (uint32_t index = mtl.firstConst; index < mtl.endConst; ++index)
        set->m_constIndices.Add(index);
}

// The constants an effect's animated parameters name, counted from the
// material's first constant; onlyValid leaves out those past the
// geometry's constants, else they stand as constant 0.
void AppendEffectConstants(CModelMaterialSet* set, const CModelGeometry& geom, const MdlBinaryMtl& mtl,
                           const AmetMaterialEntry& entry, bool onlyValid) {
    const uint32_t params = AmetEntryParamCount(entry);
    for (uint32_t param = 0; param < params; ++param) {
        const char* name = nullptr;
        uint32_t type = 0, value = 0;
        float values[4];
        AmetEntryGetParam(set->m_effectTable, entry, param, &name, &type, &value, values);
        if (type != AMET_PARAM_ANIMATED)
            continue;
        // Added in 64 bits so that a large value from the effects table cannot wrap round to a
        // low, seemingly valid index. With firstConst 10 and value 3 the index is 13; if the
        // geometry has 12 constants, that is past the end and becomes 0 or is left out, as
        // onlyValid says.
        const uint64_t index = (uint64_t)value + mtl.firstConst;
        if (index < geom.m_binaryMtls.constCount)
            set->m_constIndices.Add((uint32_t)index);
        else if (!onlyValid)
            set->m_constIndices.Add(0);
    }
}

// Whether the table's stage record of key asks that instances keep their
// normal set while they fade.
bool EffectKeepsNormalSet(const ModelEffectTable* table, uint32_t key) {
    if (!table)
        return false;
    // The stages found are thrown away; the lookup is run for the result flags alone, so transform
    // base 0 will do.
    ModelMtlStages scratch = {};
    uint32_t resultFlags = 0;
    const uint8_t* record = nullptr;
    if (!ModelEffectFindStages(table, key, &scratch.count, scratch.textures, scratch.ops, scratch.flags,
                               scratch.slots, scratch.transforms, 0, &resultFlags, &record))
        return false;
    return (resultFlags & AMET_RESULT_NO_FADE_MTLS) != 0;
}

// Chooses the builder by the set's key. Keys other than the three named ones, 0 and packed effect
// sets, take the default case, the one that collects result flags into the set.
HGrMaterial BuildLayered(const ModelMtlBuildContext& context, CModelMaterialSet* set, uint32_t mtlIndex,
                         uint32_t firstStage) {
    switch (set->m_key) {
    case MODEL_MTL_SET_MIP:
        return IModelBuildMipMaterial(context, mtlIndex, firstStage);
    case MODEL_MTL_SET_FADE: {
        // Result flags of the single fade material are dropped; BuildMaterials marks the whole set
        // with MODEL_MTL_RESULT_FADE instead.
        uint32_t scratch = 0;
        return IModelBuildFadeMaterial(context, mtlIndex, firstStage, &scratch);
    }
    case MODEL_MTL_SET_EFFECT2:
        return IModelBuildEffect2Material(context, mtlIndex, firstStage);
    default:
        return IModelBuildLayeredMaterial(context, mtlIndex, firstStage, set->m_key, &set->m_resultFlags);
    }
}

void BuildBinary(const ModelMtlBuildContext& context, CModelMaterialSet* set, uint32_t mtlIndex,
                 uint32_t firstStage, uint32_t firstBinding) {
    const CModelGeometry& geom = context.geometry->m_geom;
    const MdlBinaryMtl& mtl = geom.m_binaryMtls.mtls[mtlIndex];
    // Binary materials follow the layered ones in the set's arrays: with 3 layered materials,
    // binary material 2 takes slot 5.
    const uint32_t slot = geom.m_layeredMtlCount + mtlIndex;
    // Constants of all binary materials share one growable array. Whatever the cases below append
    // lies between this count and the count read at the end, a half-open range for the slot, so
    // nothing else may append in between.
    const uint32_t rangeStart = set->m_constIndices.Count();
    switch (set->m_key) {
    case MODEL_MTL_SET_MIP:
        set->m_mtls[slot] = IModelBuildMipBinaryMaterial(context, mtlIndex, firstStage, firstBinding);
        ASSERTMSG(set->m_mtls[slot], "newMtls->mtls[m_layeredMtls.mtlCount + i]");
        AppendOwnConstants(set, mtl);
        break;
    case MODEL_MTL_SET_FADE: {
        AmetMaterialEntry entry;
        set->m_mtls[slot] =
            IModelBuildBinaryMaterial(context, mtlIndex, firstStage, firstBinding, set->m_key, &entry);
        set->m_effectEntries[slot] = entry.entry;
        // Without a replacing entry the range stays empty: the fade set does not fall back to the
        // material's own constants as a normal set does.
        if (entry.entry)
            AppendEffectConstants(set, geom, mtl, entry, true);
        break;
    }
    // The entry is needed for the call but not kept: the slot's effect entry stays null and its
    // constant range empty.
    case MODEL_MTL_SET_EFFECT2: {
        AmetMaterialEntry entry;
        set->m_mtls[slot] =
            IModelBuildBinaryMaterial(context, mtlIndex, firstStage, firstBinding, set->m_key, &entry);
        break;
    }
    default: {
        AmetMaterialEntry entry;
        set->m_mtls[slot] =
            IModelBuildBinaryMaterial(context, mtlIndex, firstStage, firstBinding, set->m_key, &entry);
        set->m_effectEntries[slot] = entry.entry;
        // A replaced material is driven by the effect's parameters, not by its own constants. Here
        // a bad index still adds constant 0, so the range keeps one place for each animated
        // parameter, in order.
        if (entry.entry)
            AppendEffectConstants(set, geom, mtl, entry, false);
        else
            AppendOwnConstants(set, mtl);
        break;
    }
    }
    set->m_constStart[slot] = rangeStart;
    set->m_constEnd[slot] = set->m_constIndices.Count();
}

void BuildMaterials(const ModelMtlBuildContext& context, CModelMaterialSet* set) {
    const CModelGeometry& geom = context.geometry->m_geom;
    if (set->m_key == MODEL_MTL_SET_PART_COUNT) {
        // IModelBuiltinMaterial hands out a duplicate on every call, which gives each slot a
        // handle of its own for DestroySet to close. Result flags and constant ranges stay zero.
        for (uint32_t i = 0; i < set->m_count; ++i)
            set->m_mtls[i] = IModelBuiltinMaterial(MODEL_BUILTIN_MTL_PART_COUNT);
        return;
    }
    // Stages of all layered materials lie in one run, so the start is a running sum: stage counts
    // 2, 1 and 3 give starts 0, 2 and 3. The sum must advance for every material, whatever the
    // builder made of it.
    uint32_t firstStage = 0;
    for (uint32_t i = 0; i < geom.m_layeredMtlCount; ++i) {
        const MdlLayeredMtl& mtl = geom.m_layeredMtls[i];
        ASSERTMSG(mtl.stageCount <= MDL_LAYERED_MTL_STAGE_MAX,
                  "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
        set->m_mtls[i] = BuildLayered(context, set, i, firstStage);
        ASSERTMSG(set->m_mtls[i], "newMtls->mtls[i]");
        firstStage += mtl.stageCount;
    }
    // Binary materials count stages and bindings from 0 again, apart from the layered stages.
    uint32_t firstBinaryStage = 0, firstBinding = 0;
    for (uint32_t j = 0; j < geom.m_binaryMtls.mtlCount; ++j) {
        const MdlBinaryMtl& mtl = geom.m_binaryMtls.mtls[j];
        BuildBinary(context, set, j, firstBinaryStage, firstBinding);
        firstBinaryStage += mtl.stageCount;
        firstBinding += mtl.bindingCount;
    }
    // Part-count sets have returned above, so the second branch is reached with a normal key, 0 or
    // a packed effect set; without an effects table it adds nothing.
    if (set->m_key == MODEL_MTL_SET_FADE)
        set->m_resultFlags |= MODEL_MTL_RESULT_FADE;
    else if (set->m_key != MODEL_MTL_SET_MIP && set->m_key != MODEL_MTL_SET_EFFECT2 &&
             EffectKeepsNormalSet(context.table, set->m_key))
        set->m_resultFlags |= MODEL_FLAG_NO_FADE_MTLS;
}

// The slot's set goes for the new one: its result flags leave the flags
// word, the new set's join it.
void ReplaceInSlot(CModelGeometryResource* geometry, CModelMaterialSet* set, CModelMaterialSet** setSlot,
                   uint32_t* instanceFlags) {
    // The old flags must go before the new ones are joined, or a bit both sets carry would be
    // lost. The new set already holds its reference, so when the slot asks for the set it has, the
    // count goes from 1 to 2 and back to 1 and the set does not reach the unused list.
    if (CModelMaterialSet* const old = *setSlot) {
        *instanceFlags &= ~old->m_resultFlags;
        geometry->ReleaseMaterialSet(old);
    }
    *setSlot = set;
    *instanceFlags |= set->m_resultFlags;
}

} // namespace

// ---------------------------------------------------------------------------
// The cache
// ---------------------------------------------------------------------------
void CModelGeometryResource::GetMaterialSet(uint32_t key, const HGrTexture blitTexs[],
                                            uint32_t texTransformBase, CModelMaterialSet** setSlot,
                                            uint32_t* instanceFlags) {
    ASSERTMSG(blitTexs, "blitTexs");
    ASSERT(setSlot && instanceFlags);
    EnsureBuiltins();
    // Read before ReplaceInSlot rewrites the flags word; the same value serves the search and, on
    // a miss, the new set.
    const uint32_t createFlags = CreationFlags(*instanceFlags);
    for (CModelMaterialSet* set = m_lMtls.Head(); set; set = m_lMtls.Next(set)) {
        if (!SetMatches(*set, key, blitTexs, createFlags))
            continue;
        // A set without references sits on the unused list, where the sweep would destroy it; it
        // has to leave before it is used again. Its place in the geometry's list is kept.
        if (!set->m_refCount)
            set->m_unusedLink.Unlink();
        ++set->m_refCount;
        ReplaceInSlot(this, set, setSlot, instanceFlags);
        return;
    }

    const uint32_t count = m_geom.m_layeredMtlCount + m_geom.m_binaryMtls.mtlCount;
    CModelMaterialSet* const set = AllocateSet(count, key, blitTexs, createFlags);
    const ModelEffectTable* const table =
        ModelEffectTableGet((m_geom.m_geometryFlags & GEOMETRY_FLAG_LOOSE_FILE) != 0);
    // A table that is not loaded is passed on as null, which the builders and EffectKeepsNormalSet
    // take as no effects.
    set->m_effectTable = AmetIsLoaded(table) ? table : nullptr;
    // Built from the set's own copy of the blit textures. The error material is the state's
    // handle, made by EnsureBuiltins above; a builder that uses it must duplicate it, since the
    // set closes what its slots hold.
    const ModelMtlBuildContext context = {
        this,        set->m_blitTexs,    texTransformBase,
        createFlags, set->m_effectTable, State().materials[MODEL_BUILTIN_MTL_ERROR]};
    BuildMaterials(context, set);
    // Has to precede the first Link, which needs the offset to find the link inside the set.
    LearnOffsets(this, set);
    m_lMtls.Link(set, LIST_LINK_BEFORE);
    ReplaceInSlot(this, set, setSlot, instanceFlags);
}

void CModelGeometryResource::ReleaseMaterialSet(CModelMaterialSet* set) {
    ASSERT(set);
    ASSERTMSG(set->m_refCount, "mtl->refCount");
    ASSERTMSG(set->m_geomLink.IsLinked(), "m_lMtls.IsLinked(mtl)");
    --set->m_refCount;
    // Moves the set to the head of the geometry's list on every release, even while other
    // instances still hold it, so the next search meets it first.
    m_lMtls.Link(set, LIST_LINK_AFTER);
    if (set->m_refCount)
        return;
    SMaterialState& state = State();
    // Stamped as the set joins the tail of the unused list, which keeps that list in order of
    // release. It stays in the geometry's list too, where GetMaterialSet can take it up again
    // until the sweep destroys it.
    set->m_releaseTime = state.sweepClock;
    state.unused.Link(set, LIST_LINK_BEFORE);
}

// Takes sets in use and unused alike, but DestroySet asserts a reference count of 0, so instances
// must release their sets before the geometry goes.
void IModelDestroyMaterialSets(CModelGeometryResource* geometry) {
    while (CModelMaterialSet* const set = geometry->m_lMtls.Head())
        DestroySet(set);
}

// The handle is still the set's: it is not duplicated, and the caller must not close it. An index
// past the set's count gives null after the assertion.
HGrMaterial IModelMaterialSetGet(const CModelMaterialSet* set, uint32_t mtlIndex) {
    ASSERT(set);
    const HGrMaterial material = mtlIndex < set->m_count ? set->m_mtls[mtlIndex] : nullptr;
    ASSERTMSG(material, "mtls[mtlIndex]");
    return material;
}

// ---------------------------------------------------------------------------
// The sweep
// ---------------------------------------------------------------------------
void ModelMaterialSweep(int32_t elapsed) {
    SMaterialState& state = State();
    // Summed wide: a clock run past the signed range, or set back before
    // 0, starts again with nothing waiting rather than compare wrapped
    // times.
    const int64_t clock = (int64_t)state.sweepClock + elapsed;
    // For example, a clock of 2147483000 plus 1000 passes INT32_MAX, 2147483647. Release times on
    // the old clock mean nothing after the reset to 0, so the waiting sets are destroyed
    // regardless of age.
    if (clock < 0 || clock > INT32_MAX) {
        state.sweepClock = 0;
        DestroyUnused();
        return;
    }
    state.sweepClock = (int32_t)clock;
    while (CModelMaterialSet* const set = state.unused.Head()) {
        // The limit itself still counts as waiting: a set goes once its age is greater than
        // MODEL_MTL_SET_EXPIRY. Sets behind this one were released later, so the walk can end
        // here.
        if (state.sweepClock - set->m_releaseTime <= MODEL_MTL_SET_EXPIRY)
            return;
        DestroySet(set);
    }
}

int32_t IModelMaterialSweepClock() {
    return State().sweepClock;
}

uint32_t IModelUnusedMaterialSetCount() {
    uint32_t count = 0;
    const TList<CModelMaterialSet>& unused = State().unused;
    for (const CModelMaterialSet* set = unused.Head(); set; set = unused.Next(set))
        ++count;
    return count;
}

// Built-ins come back on the next request through EnsureBuiltins. Sets still referenced stay; a
// built-in material in one of their slots is a duplicate and outlives the state's handle.
void IModelFlushBuiltins() {
    CloseBuiltins();
    DestroyUnused();
}

void ModelFlushTextures() {
    IModelFlushBuiltins();
    ModelEffectTableGet(false)->Clear();
    ModelEffectTableGet(true)->Clear();
}

// ---------------------------------------------------------------------------
// Mode and built-ins
// ---------------------------------------------------------------------------
void ModelSetMaterialMode(uint32_t mode) {
    ASSERT(mode <= 1);
    SMaterialState& state = State();
    if (state.materialMode == mode)
        return;
    // The mode is not part of what SetMatches compares, so an unused set built under the old mode
    // could otherwise be found and shown again.
    DestroyUnused();
    state.materialMode = mode;
}

uint32_t ModelGetMaterialMode() {
    return State().materialMode;
}

// Returns the state's own handle, which the caller must not close; IModelBuiltinMaterial differs
// in giving a duplicate that the caller owns.
HGrTexture IModelBuiltinTexture(uint32_t index) {
    ASSERT(index < MODEL_BUILTIN_TEXTURES);
    EnsureBuiltins();
    return State().textures[index];
}

HGrMaterial IModelBuiltinMaterial(uint32_t index) {
    ASSERT(index < MODEL_BUILTIN_MATERIALS);
    EnsureBuiltins();
    return (HGrMaterial)HandleDuplicate((HHandle)State().materials[index]);
}

// Lends the state's handle, like the textures; null when no program could be made.
HGrMaterialProgram IModelBuiltinProgram() {
    EnsureBuiltins();
    return State().program;
}
