// Material construction: the creators of a material from a model
// material's stages, and the per-key constructions of the material sets.
//
// Every value passed to the graphics layer (operations, stage words, stage
// and material flags, buffer operations, sort orders) is the layer's own;
// the constants below name them by what the construction uses them for.
// Forms that depend on the device (explicit passes) are put to the driver
// before they are handed out: one it cannot draw is closed and the next
// form tried, down to plain layers, which every device draws.

#include "engine/model/modelmtlbuildint.h"

#include "engine/model/modelint.h"
#include "engine/model/modelmtlsetint.h"
#include "engine/model/modelres.h"
#include "engine/model/modeltexint.h"

#include "base/os/core/err.h"
#include "base/os/path.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/file.h"
#include "base/rtl/pathedit.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"

namespace {

// Low bits of a stage's texture index byte and blit byte.
constexpr uint32_t TEX_INDEX_MASK = 0x7F;
// Keeps the low five bits, so a blit byte of 0x25 gives blit id 5. The upper three bits are
// ignored when a texture is picked.
constexpr uint32_t BLIT_ID_MASK = 0x1F;

// Device capability bits: pixel programs, and programs made from program
// objects rather than material files.
constexpr uint32_t CAPS_PIXEL_PROGRAMS = 0x8000;
// Looked at only beside 0x8000: caps of 0x8000 alone lead ModelCreateShaderMaterial to the
// built-in material files, 0x8200 to the built-in program object, and a word without 0x8000 to the
// explicit passes.
constexpr uint32_t CAPS_PROGRAM_OBJECTS = 0x200;

// Material flags.
constexpr uint32_t MTL_MODULATE2X = 0x2000;
// Set in ModelCreateMaterialFromFile when the mode is not 1. It is the counterpart of 0x2000,
// which ModelCreateMaterial sets for layered materials when the mode is 1.
constexpr uint32_t MTL_MODE0_FILE = 0x4000;
constexpr uint32_t MTL_BUILTIN_PROGRAM = 0x1800000;
constexpr uint32_t MTL_EFFECT2 = 0x10;

// Stage flags: a stage blended onto the ones below (both bits), its mode 1
// form, the stage carried into a later pass, the mip display's, the blended
// form of the converted materials, and what the fade forms strip.
constexpr uint32_t STAGE_BLEND = 0x2;
// Tests mask with this value and compare with the whole of it, so a stage that has just 0x2 or
// just 0x20 does not count as blended.
constexpr uint32_t STAGE_BLEND_PAIR = 0x22;
constexpr uint32_t STAGE_MODULATE2X = 0x4;
constexpr uint32_t STAGE_CARRIED = 0x80000;
constexpr uint32_t STAGE_MIP_DISPLAY = 0x10000;
constexpr uint32_t STAGE_CONVERTED = 0x12;
// Covers the low seven bits except 0x4, plus 0x40000. A stage with flags 0x26 therefore keeps 0x4,
// the mode 1 doubling bit, and loses the blend pair.
constexpr uint32_t STAGE_SINGLE_PASS_STRIP = 0x4007B;
constexpr uint32_t STAGE_FADE_STRIP = 0x7B;
// The blend pair plus 0x200000. All three bits must be set for a stage to be left out of the
// single pass; the blend pair alone keeps it in.
constexpr uint32_t STAGE_SINGLE_PASS_SKIP = 0x200022;
constexpr uint32_t STAGE_CONVERTIBLE_MASK = 0x7;

// Operations.
constexpr uint32_t OP_LOAD = 0;
constexpr uint32_t OP_EFFECT2_STAGE = 1;
constexpr uint32_t OP_ADD = 3;
// Serves two places: as the stage operation of a converted material, and as the buffer operation
// of a later pass whose stage asked for operation 3.
constexpr uint32_t OP_ADD_CONVERTED = 4;
constexpr uint32_t OP_FADE_SECOND = 5;
constexpr uint32_t OP_ALPHA_ADDING = 7; // its later pass adds the alpha too
constexpr uint32_t OP_MODULATE = 13;
constexpr uint32_t OP_MODULATE2X = 14;
constexpr uint32_t OP_SELECT_FIRST = 16;
constexpr uint32_t OP_FADE_BLEND = 19;
constexpr uint32_t OP_ADD_ALPHA = 21;

// Stage words of the explicit pass layouts.
constexpr uint32_t WORD_TEXTURE_ONLY = 0x603;
constexpr uint32_t WORD_TEXTURE_DIFFUSE = 0xC03;
constexpr uint32_t WORD_TEXTURE_CURRENT = 3;
constexpr uint32_t WORD_EFFECT_STAGE = 0x303;
constexpr uint32_t WORD_CURRENT = 2;
constexpr uint32_t WORD_FADE_SECOND = 9;
constexpr uint32_t WORD_LATER_STAGE = 1;
constexpr uint32_t WORD_SINGLE_BLEND = 0x601;
constexpr uint32_t WORD_SINGLE = 0x201;
constexpr uint32_t WORD_SINGLE_LOAD = 0x20;
constexpr uint32_t WORD_SINGLE_OTHER = 0x2;

// Buffer operations: opaque, or blended by alpha.
constexpr uint32_t BUFFER_OPAQUE = 0;
constexpr uint32_t BUFFER_BLEND = 7;

// Sort orders.
constexpr uint32_t SORT_OPAQUE = 2;
constexpr uint32_t SORT_TRANSLUCENT = 11;
// The place of a fade form whose material was already translucent, so that it stays apart from
// those that move up to 11.
constexpr uint32_t SORT_FADE = 15;

// The effect stage record's first word: bit 0 asks the explicit layouts to
// blend the last texture in.
constexpr uint32_t EFFECT_RECORD_BLEND_LAST = 0x1;

// These three are the values a layered record's pixelShaderId may take. The first means plain
// layers; the other two are handled alike, and the layered and effect builders treat any further
// value as fatal.
constexpr uint32_t PIXEL_SHADER_NONE = 0;
constexpr uint32_t PIXEL_SHADER_FIRST = 1;
constexpr uint32_t PIXEL_SHADER_SECOND = 2;

// At most five explicit stages in three passes.
constexpr uint32_t FIXED_MAX_STAGES = 5;
constexpr uint32_t FIXED_MAX_PASSES = 3;

// The mode is asked for at each call and not kept here, so a form is chosen by the mode in force
// while it is being built.
bool IsModeOne() {
    return ModelGetMaterialMode() == 1;
}

uint32_t ModulateOp() {
    return IsModeOne() ? OP_MODULATE2X : OP_MODULATE;
}

// The device's capability word; a program without a device has none.
uint32_t DeviceCaps() {
    // Zero sends ModelCreateShaderMaterial to the explicit passes. Validated then closes those for
    // want of a device, so the layered builder ends at plain layers.
    return GrDeviceExists() ? (uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// Keeps a device-dependent material the driver can draw; closes any other.
// Without a device no driver can vouch for one.
HGrMaterial Validated(HGrMaterial material) {
    // A creation that failed and a form the driver rejects both come out as null, so callers need
    // one test before trying their next form.
    if (!material)
        return nullptr;
    if (GrDeviceExists() && GrDeviceValidateMaterial(nullptr, material))
        return material;
    // Ownership comes in with the argument: the handle is either returned to the caller or closed
    // here, and must not be used after a null result.
    HandleClose((HHandle)material);
    return nullptr;
}

// These four operations, together with 0, are also the first operations that
// ModelCreateSinglePassMaterial accepts. Operation 0 is absent here, so its fade sorts at 11
// unless the material was translucent.
bool IsFadeSortOp(uint32_t op) {
    return op == 1 || op == 2 || op == 7 || op == 8;
}

// The explicit stages of one material: one column per argument of
// GrMaterialCreateMultiPass.
struct FixedLayout {
    uint32_t passCount = 0;
    // Indexed by pass, as stageCounts is; the arrays from words on are indexed by stage. Stages
    // belong to passes in the order they were added.
    uint32_t bufferOps[FIXED_MAX_PASSES] = {};
    uint32_t stageCounts[FIXED_MAX_PASSES] = {};
    uint32_t stageCount = 0;
    uint32_t words[FIXED_MAX_STAGES] = {};
    HGrTexture textures[FIXED_MAX_STAGES] = {};
    uint32_t colorOps[FIXED_MAX_STAGES] = {};
    uint32_t alphaOps[FIXED_MAX_STAGES] = {};
    uint32_t flags[FIXED_MAX_STAGES] = {};
    // A negative slot means the stage uses no texture coordinate set; UsesDenseSets passes over
    // it.
    int32_t slots[FIXED_MAX_STAGES] = {};
    int32_t transforms[FIXED_MAX_STAGES] = {};

    // Declares how many stages the pass takes, which nothing compares with the stages really
    // added: the counts of the passes must sum to stageCount by the time Create runs. Pass may
    // come before its stages or after them, since the two kinds of array fill independently.
    void Pass(uint32_t bufferOp, uint32_t stages) {
        ASSERT(passCount < FIXED_MAX_PASSES);
        bufferOps[passCount] = bufferOp;
        stageCounts[passCount++] = stages;
    }
    // Stage k of the material with the given operations, word and flags.
    void Stage(const ModelMtlStages& from, uint32_t k, uint32_t colorOp, uint32_t alphaOp, uint32_t word,
               uint32_t stageFlags) {
        // The longest fixed layout, for four stages, fills the limit exactly: one stage in the
        // first pass and two in each later one make five.
        ASSERT(stageCount < FIXED_MAX_STAGES);
        ASSERT(k < from.count);
        // The position in the layout is separate from k, because one material stage may be added
        // several times; the fixed layouts repeat stage 1 in every pass.
        const uint32_t at = stageCount++;
        textures[at] = from.textures[k];
        colorOps[at] = colorOp;
        alphaOps[at] = alphaOp;
        words[at] = word;
        flags[at] = stageFlags;
        slots[at] = from.slots[k];
        transforms[at] = (int32_t)from.transforms[k];
    }
    // The graphics layer takes explicit passes over texture coordinate sets
    // 0 to n - 1, each of them used; a file's stages may name others, and
    // such a layout is refused as one the device rejects.
    bool UsesDenseSets() const {
        // Bounds the shifts below. The highest slot let through is 30, so the last shift is by 31
        // at most; a slot of 31 would make it 32, which is undefined for a 32-bit value.
        constexpr int32_t SETS_MAX = 31;
        uint32_t used = 0;
        // With no slot in use this stays -1, the expected mask becomes (1 << 0) - 1 = 0, and a
        // layout without coordinate sets is accepted.
        int32_t last = -1;
        for (uint32_t k = 0; k < stageCount; ++k) {
            if (slots[k] < 0)
                continue;
            if (slots[k] >= SETS_MAX)
                return false;
            used |= 1u << slots[k];
            last = slots[k] > last ? slots[k] : last;
        }
        // The used bits must be a solid run from bit 0. Slots 0, 1, 1 give used 3 and expect 3,
        // which passes; slots 0 and 2 give used 5 but expect 7, which is refused.
        return used == (1u << (last + 1)) - 1;
    }
    HGrMaterial Create(uint32_t materialFlags, uint32_t sortOrder) const {
        // Tested before the graphics layer is called, so a sparse layout costs no material and
        // gives the same null as a driver's refusal.
        if (!UsesDenseSets())
            return nullptr;
        return Validated(GrMaterialCreateMultiPass(passCount, bufferOps, stageCounts, stageCount, words,
                                                   textures, colorOps, alphaOps, flags, slots, transforms,
                                                   materialFlags, sortOrder));
    }
};

// The second pass's alpha operation for a texture blended in by op.
uint32_t LaterAlphaOp(uint32_t op) {
    // Goes together with LaterBufferOp for the same stage: operation 7 gives alpha operation 21
    // and buffer operation 7, while operation 3 gives 16 and 4.
    return op == OP_ALPHA_ADDING ? OP_ADD_ALPHA : OP_SELECT_FIRST;
}

// A stage operation becomes the operation by which the whole pass is put onto the buffer. Only 3
// is translated, to 4; every other value is used as it stands.
uint32_t LaterBufferOp(uint32_t op) {
    return op == OP_ADD ? OP_ADD_CONVERTED : op;
}

HGrMaterial CreateBuiltinFile(uint32_t file, uint32_t textureCount, const HGrTexture textures[],
                              uint32_t materialFlags) {
    uint32_t bytes = 0;
    const void* const data = IModelBuiltinMaterialFile(file, &bytes);
    // No transforms are handed over, and there is no parameter for a sort order, so both are lost
    // to a material made this way.
    return GrMaterialCreateFromData(bytes, data, textureCount, textures, 0, nullptr, materialFlags);
}

const CModelGeometry& Geometry(const ModelMtlBuildContext& context) {
    ASSERT(context.geometry);
    return context.geometry->m_geom;
}

// The reference points into the geometry's own table, so it holds only as long as that table does.
// The index is checked by assertion; callers must pass one in range.
const MdlLayeredMtl& LayeredRecord(const ModelMtlBuildContext& context, uint32_t mtlIndex) {
    const CModelGeometry& geom = Geometry(context);
    ASSERT(mtlIndex < geom.m_layeredMtlCount);
    return geom.m_layeredMtls[mtlIndex];
}

// The material's stages from the geometry's stage table, without textures.
void ReadLayeredStages(const ModelMtlBuildContext& context, const MdlLayeredMtl& record, uint32_t firstStage,
                       ModelMtlStages* stages, uint32_t texIndices[AMET_MAX_STAGES],
                       uint32_t blits[AMET_MAX_STAGES]) {
    const CModelGeometry& geom = Geometry(context);
    const uint32_t count = record.stageCount;
    ASSERTMSG(count <= MDL_LAYERED_MTL_STAGE_MAX, "layerCount < MDLEXP_MAX_MTL_SHADERS");
    // Compares with what is left after firstStage instead of adding, because a sum could wrap
    // round. With 10 stages in the table, firstStage 8 leaves 2, so a count of 3 fails.
    ASSERT(firstStage <= geom.m_layeredStageCount && count <= geom.m_layeredStageCount - firstStage);
    uint32_t* columns[MDL_STAGE_COLUMNS];
    // The stage table is stored column by column: each pointer is the start of one property, and
    // the same stage number indexes all of them.
    ModelTexSlotColumns(geom.m_layeredStages, geom.m_layeredStageCount, columns);
    *stages = ModelMtlStages();
    stages->count = count;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t stage = firstStage + k;
        stages->ops[k] = columns[MDL_STAGE_OP][stage];
        stages->flags[k] = columns[MDL_STAGE_FLAGS][stage];
        // Read as signed from here on: a stored 0xFFFFFFFF becomes -1, a stage without a texture
        // coordinate set.
        stages->slots[k] = (int32_t)columns[MDL_STAGE_TEX_SLOT][stage];
        stages->transforms[k] = columns[MDL_STAGE_TRANSFORM_INDEX][stage];
        // The texture index and blit words leave unmasked and outside the stage record, since
        // callers turn them into textures differently: by ModelPickStageTexture for drawing, by
        // MipTexture for the mip display.
        texIndices[k] = columns[MDL_STAGE_TEX_INDEX][stage];
        blits[k] = columns[MDL_STAGE_TEX_SOURCE][stage];
    }
}

// The stages with the textures they draw.
void GatherLayeredStages(const ModelMtlBuildContext& context, const MdlLayeredMtl& record,
                         uint32_t firstStage, ModelMtlStages* stages) {
    uint32_t texIndices[AMET_MAX_STAGES];
    uint32_t blits[AMET_MAX_STAGES];
    ReadLayeredStages(context, record, firstStage, stages, texIndices, blits);
    const CModelGeometry& geom = Geometry(context);
    for (uint32_t k = 0; k < stages->count; ++k)
        stages->textures[k] =
            ModelPickStageTexture(texIndices[k], blits[k], context.geometry->m_textures.baseTexs,
                                  geom.m_baseTexNameCount, context.blitTexs);
}

// The mip display's texture of a stage's texture index.
HGrTexture MipTexture(const ModelMtlBuildContext& context, uint32_t texIndex) {
    // The stage's blit id plays no part, so a stage normally drawn with a blit texture shows the
    // mip texture of its named base texture here.
    const uint32_t name = texIndex & TEX_INDEX_MASK;
    if (name >= Geometry(context).m_baseTexNameCount)
        return IModelBuiltinTexture(MODEL_BUILTIN_TEX_DARK_RED);
    return IModelGetMipTexture(context.geometry, name);
}

// A duplicate of the set's error material, which the caller closes.
HGrMaterial ErrorMaterial(const ModelMtlBuildContext& context) {
    ASSERTMSG(context.errorMaterial, "context.errorMaterial");
    // The set keeps its own handle. Handing that one out would let a caller that closes its
    // material close the set's error material too.
    return (HGrMaterial)HandleDuplicate((HHandle)context.errorMaterial);
}

// The error material for a material the geometry cannot make, logged.
HGrMaterial RefusedMaterial(const ModelMtlBuildContext& context, const char reason[]) {
    LogPrintA(1, "Model (%S): %s: drawn with the error material", context.geometry->m_fileName, reason);
    return ErrorMaterial(context);
}

// Checks all the ranges the binary builders rely on: the record, its run of stages, its run of
// bindings and its name. After it they index those tables directly. Stages and bindings lie in
// separate tables, hence the two starting positions.
const MdlBinaryMtl& BinaryRecord(const ModelMtlBuildContext& context, uint32_t mtlIndex, uint32_t firstStage,
                                 uint32_t firstBinding) {
    const MdlBinaryMtls& binary = Geometry(context).m_binaryMtls;
    ASSERT(mtlIndex < binary.mtlCount);
    const MdlBinaryMtl& record = binary.mtls[mtlIndex];
    ASSERT(firstStage <= binary.stageCount && record.stageCount <= binary.stageCount - firstStage);
    ASSERT(firstBinding <= binary.bindingCount && record.bindingCount <= binary.bindingCount - firstBinding);
    ASSERT(record.nameIndex < Geometry(context).m_mtlNameCount);
    return record;
}

// Gives one transform index per binding, in binding order. A material without bindings gives an
// empty array, passed on with a count of 0.
void BindingTransforms(const ModelMtlBuildContext& context, const MdlBinaryMtl& record, uint32_t firstBinding,
                       TArray<uint32_t>* transforms) {
    const MdlBinaryMtls& binary = Geometry(context).m_binaryMtls;
    transforms->SetCount(record.bindingCount);
    for (uint32_t i = 0; i < record.bindingCount; ++i)
        (*transforms)[i] = binary.bindings[firstBinding + i].transformIndex;
}

HGrTexture BinaryStageTexture(const ModelMtlBuildContext& context, const MdlBinaryStage& stage) {
    return ModelPickStageTexture(stage.texIndex, stage.blit, context.geometry->m_textures.baseTexs,
                                 Geometry(context).m_baseTexNameCount, context.blitTexs);
}

// The material file's path that a path table keys: the model's folder
// joined with its name; false when it does not fit.
bool MaterialFullPath(const char16_t modelFile[], const char16_t name[], char16_t path[], unsigned chars) {
    char16_t folder[OS_MAX_PATH];
    char16_t joined[OS_MAX_PATH];
    // The steps run left to right and stop at the first that fails, so path is written only once
    // the folder and the joined name have both fitted. On false its content must not be used.
    return PathGetDirectory(folder, modelFile, OS_MAX_PATH) && PathJoin(joined, folder, name, OS_MAX_PATH) &&
           PathFromString(path, joined, chars);
}

// The effect's replacement of a binary material, or null with the entry
// cleared.
HGrMaterial CreateEffectMaterial(const ModelMtlBuildContext& context, const MdlBinaryMtl& record,
                                 uint32_t firstStage, uint32_t key, const TArray<uint32_t>& transforms,
                                 uint32_t materialFlags, AmetMaterialEntry* entry) {
    const ModelEffectTable* const table = context.table;
    const char16_t* const modelFile = context.geometry->m_fileName;
    const char16_t* const name = Geometry(context).m_mtlNames[record.nameIndex];
    // The table as a whole is keyed either by file id or by path. The same answer decides further
    // down how the replacement's name is resolved.
    const bool fileIds = AmetUsesFileIds(table);
    bool found = false;
    if (fileIds) {
        found = ModelEffectFindMaterialById(table, key, ExtractArchiveFileId(name, nullptr), entry);
    } else {
        char16_t path[OS_MAX_PATH];
        if (MaterialFullPath(modelFile, name, path, OS_MAX_PATH))
            found = ModelEffectFindMaterialByPath(table, key, path, modelFile, entry);
        else
            LogPrintA(1, "unable to create effect key for model %S", modelFile);
    }
    // Covers a failed lookup and a path that could not be built. The caller's entry is cleared so
    // that it does not seem to hold an effect, and the null makes IModelBuildBinaryMaterial hand
    // out the error material.
    if (!found) {
        entry->entry = nullptr;
        return nullptr;
    }
    const MdlBinaryStage* const stages = Geometry(context).m_binaryMtls.stages + firstStage;
    // The number of textures is the effect entry's, not the record's stage count: a replacement
    // may take more or fewer than the material it stands in for.
    const uint32_t count = AmetEntryTextureCount(*entry);
    TArray<HGrTexture> textures;
    textures.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = 0, value = 0;
        AmetEntryGetTexture(*entry, i, &type, &value);
        switch (type) {
        case AMET_TEX_TEXTURE:
            // Here value counts in the table's own textures; in the next case it counts in the
            // material's stages, from firstStage on.
            ASSERT(value < table->textures.Count());
            textures[i] = table->textures[value];
            break;
        case AMET_TEX_MODEL:
            // The table cannot know the model's stages: a stage it names
            // that the material lacks draws the stand-in texture.
            textures[i] = value < record.stageCount ? BinaryStageTexture(context, stages[value])
                                                    : IModelBuiltinTexture(MODEL_BUILTIN_TEX_DARK_RED);
            break;
        default:
            FATAL("No valid case for switch variable '(*effect)->texType[i]'");
        }
    }
    // In a table keyed by file id the replacement's name is used as it stands; otherwise it is
    // resolved against the art root. The transforms remain those of the model's own bindings.
    return ModelCreateMaterialFromFile(fileIds ? nullptr : ModelEffectsGetArtRoot(), entry->replacement,
                                       count, textures.Data(), transforms.Count(), transforms.Data(),
                                       materialFlags);
}

} // namespace

// Settles what a stage draws in a fixed order: dark red for a name out of range, then the blit
// texture if there is one, then the base texture. Only the low seven bits of the index count, so
// 0x83 means name 3.
HGrTexture ModelPickStageTexture(uint32_t texIndex, uint32_t blit, const HGrTexture baseTexs[],
                                 uint32_t nameCount, const HGrTexture blitTexs[]) {
    const uint32_t name = texIndex & TEX_INDEX_MASK;
    const uint32_t blitId = blit & BLIT_ID_MASK;
    // Comes before the blit test, so a stage with a bad name draws dark red even when its blit id
    // has a texture.
    if (name >= nameCount)
        return IModelBuiltinTexture(MODEL_BUILTIN_TEX_DARK_RED);
    // A missing table, an id past its end or an empty entry is no error: the stage falls back to
    // its base texture.
    if (blitId < MODEL_NUM_TEX_BLITIDS && blitTexs && blitTexs[blitId])
        return blitTexs[blitId];
    ASSERTMSG(baseTexs && baseTexs[name], "baseTexs[texPathIndex]");
    return baseTexs[name];
}

// Builds the plain layered form, the one the other forms fall back to. Null means no stages or
// flags the graphics layer refuses.
HGrMaterial ModelCreateMaterial(const ModelMtlStages& stages, uint32_t materialFlags, uint32_t sortOrder) {
    ASSERT(stages.count <= AMET_MAX_STAGES);
    if (!stages.count)
        return nullptr;
    // The flags are copied because the caller's stages are read-only and must stay unchanged: it
    // may try another form from them.
    uint32_t flags[AMET_MAX_STAGES];
    for (uint32_t k = 0; k < stages.count; ++k)
        flags[k] = stages.flags[k];
    if (IsModeOne()) {
        // Mode 1 lights at half strength: a blended stage doubles.
        for (uint32_t k = 0; k < stages.count; ++k) {
            // Swaps the lower blend bit for the doubling bit: 0x22 becomes 0x24, while a stage
            // with 0x2 alone is left as it is.
            if ((flags[k] & STAGE_BLEND_PAIR) == STAGE_BLEND_PAIR)
                flags[k] = (flags[k] & ~STAGE_BLEND) | STAGE_MODULATE2X;
        }
        // Set for every material in mode 1, whether or not one of its stages was changed above.
        materialFlags |= MTL_MODULATE2X;
    }
    // A file's stage flags may combine what the graphics layer cannot take.
    for (uint32_t k = 0; k < stages.count; ++k) {
        // Runs after the mode 1 change so that it tests the flags really handed over. One refused
        // stage refuses the whole material.
        if (!GrMaterialCheckTexFlags(flags[k]))
            return nullptr;
    }
    return GrMaterialCreate(stages.count, stages.textures, stages.ops, flags, stages.slots,
                            (const int32_t*)stages.transforms, materialFlags, sortOrder);
}

// Chooses between three forms by device and stage count: a built-in material file, the built-in
// program object, or explicit passes. The effect record matters to the last of them alone. Null
// tells the caller to try its next form.
HGrMaterial ModelCreateShaderMaterial(const ModelMtlStages& stages, uint32_t materialFlags,
                                      uint32_t sortOrder, const uint8_t* effectRecord, bool fade) {
    const uint32_t caps = DeviceCaps();
    // A fade counts as blended even if its sort order is the opaque one.
    const bool opaque = sortOrder == SORT_OPAQUE && !fade;
    const bool modeOne = IsModeOne();
    if ((caps & CAPS_PIXEL_PROGRAMS) && !(caps & CAPS_PROGRAM_OBJECTS)) {
        if (stages.count == 2) {
            const uint32_t file = opaque ? (modeOne ? MODEL_MTL_FILE_OPAQUE1 : MODEL_MTL_FILE_OPAQUE0)
                                         : (modeOne ? MODEL_MTL_FILE_BLENDED1 : MODEL_MTL_FILE_BLENDED0);
            // Returned as it comes, null included: with two stages on such a device the explicit
            // passes are not tried.
            return CreateBuiltinFile(file, 2, stages.textures, materialFlags);
        }
        if (stages.count == 3 && stages.ops[2] == OP_MODULATE2X && modeOne)
            return CreateBuiltinFile(MODEL_MTL_FILE_TRIPLE1, 3, stages.textures, materialFlags);
    } else if ((caps & CAPS_PIXEL_PROGRAMS) && stages.count == 2) {
        // Without a program the function goes on to the explicit passes, as it does for any stage
        // count other than two.
        const HGrMaterialProgram program = IModelBuiltinProgram();
        if (program) {
            const uint32_t textureCount = stages.count;
            const uint32_t bufferOp = opaque ? BUFFER_OPAQUE : BUFFER_BLEND;
            // One program in one pass takes both textures. The stage flags go in unchanged,
            // without the mode 1 change that ModelCreateMaterial makes.
            return GrMaterialCreateProgram(1, &program, nullptr, &textureCount, stages.textures, stages.flags,
                                           stages.slots, (const int32_t*)stages.transforms, &bufferOp,
                                           materialFlags | MTL_BUILTIN_PROGRAM, sortOrder);
        }
    }
    return ModelCreateShaderMaterialFixed(stages, materialFlags, sortOrder, effectRecord, fade);
}

HGrMaterial ModelCreateShaderMaterialFixed(const ModelMtlStages& stages, uint32_t materialFlags,
                                           uint32_t sortOrder, const uint8_t* effectRecord, bool fade) {
    const uint32_t n = stages.count;
    // With stage 0 left out, a single stage would leave nothing to draw. Null sends the caller on
    // to its next form.
    if (n <= 1)
        return nullptr;
    const uint32_t first = sortOrder == SORT_OPAQUE && !fade ? BUFFER_OPAQUE : BUFFER_BLEND;
    // The record is optional. Its first word is read as little-endian bytes, and only bit 0 is
    // looked at.
    const bool blendLast = effectRecord && (ByteLoadLe32(effectRecord) & EFFECT_RECORD_BLEND_LAST);
    const uint32_t lastColorOp = blendLast ? OP_MODULATE : OP_LOAD;
    const uint32_t lastWord = blendLast ? WORD_EFFECT_STAGE : WORD_TEXTURE_CURRENT;
    const uint32_t* const f = stages.flags;
    FixedLayout layout;
    // Stage 0 is not drawn in any layout: the passes start from stage 1.
    if (n == 2) {
        // Two stages need one pass with the second texture alone. The effect record's bit has no
        // influence here.
        layout.Pass(first, 1);
        layout.Stage(stages, 1, OP_MODULATE2X, OP_MODULATE2X, WORD_TEXTURE_ONLY, f[1]);
        return layout.Create(materialFlags, sortOrder);
    }
    layout.Pass(first, 1);
    layout.Stage(stages, 1, ModulateOp(), OP_MODULATE2X, WORD_TEXTURE_DIFFUSE, f[1]);
    // The material's operation moves from the stage to the pass: with ops[2] equal to 3, the pass
    // goes onto the buffer with 4 and the stage's alpha operation is 16.
    layout.Pass(LaterBufferOp(stages.ops[2]), 2);
    if (n == 3) {
        layout.Stage(stages, 2, lastColorOp, LaterAlphaOp(stages.ops[2]), lastWord, f[2] | STAGE_CARRIED);
        // Stage 1 is bound again because each pass starts afresh: its colour side only selects the
        // first argument, while its alpha side modulates, so the later pass is still shaped by
        // stage 1's alpha.
        layout.Stage(stages, 1, OP_SELECT_FIRST, OP_MODULATE2X, WORD_CURRENT, f[1] | STAGE_CARRIED);
        return layout.Create(materialFlags, sortOrder);
    }
    // Reached with four stages or more. Stage 2 is no longer the last, so it gets the plain load;
    // the effect record's choice goes to stage 3. Stages beyond that are not drawn.
    layout.Stage(stages, 2, OP_LOAD, LaterAlphaOp(stages.ops[2]), WORD_TEXTURE_CURRENT, f[2] | STAGE_CARRIED);
    layout.Stage(stages, 1, OP_SELECT_FIRST, OP_MODULATE2X, WORD_CURRENT, f[1] | STAGE_CARRIED);
    layout.Pass(LaterBufferOp(stages.ops[3]), 2);
    layout.Stage(stages, 3, lastColorOp, LaterAlphaOp(stages.ops[3]), lastWord, f[3] | STAGE_CARRIED);
    layout.Stage(stages, 1, OP_SELECT_FIRST, OP_MODULATE2X, WORD_CURRENT, f[1] | STAGE_CARRIED);
    return layout.Create(materialFlags, sortOrder);
}

HGrMaterial ModelCreateSinglePassMaterial(const ModelMtlStages& stages, uint32_t materialFlags,
                                          uint32_t sortOrder) {
    const uint32_t n = stages.count;
    constexpr uint32_t MAX_STAGES = 4;
    // Four is below the layout's five, so the stages added below fit. Refusing zero also makes
    // reading ops[0] valid.
    if (!n || n > MAX_STAGES)
        return nullptr;
    const uint32_t op0 = stages.ops[0];
    if (op0 != OP_LOAD && op0 != 1 && op0 != 2 && op0 != OP_ALPHA_ADDING && op0 != 8)
        return nullptr;
    bool blended = false;
    for (uint32_t k = 0; k < n; ++k) {
        // Later stages may only modulate, with 13 or 14. Anything else cannot be folded into one
        // pass and refuses the form.
        if (k && stages.ops[k] != OP_MODULATE && stages.ops[k] != OP_MODULATE2X)
            return nullptr;
        // One blended stage anywhere changes how stage 0 is set up, so all stages are looked at
        // before the first is added.
        if ((stages.flags[k] & STAGE_BLEND_PAIR) == STAGE_BLEND_PAIR)
            blended = true;
    }
    FixedLayout layout;
    // Two choices are combined: a blended material whose first operation is 0 gets 0x601 | 0x20 =
    // 0x621, an unblended one with first operation 2 gets 0x201 | 0x2 = 0x203.
    const uint32_t word =
        (blended ? WORD_SINGLE_BLEND : WORD_SINGLE) | (op0 == OP_LOAD ? WORD_SINGLE_LOAD : WORD_SINGLE_OTHER);
    layout.Stage(stages, 0, blended ? ModulateOp() : OP_LOAD, OP_MODULATE, word,
                 stages.flags[0] & ~STAGE_SINGLE_PASS_STRIP);
    for (uint32_t k = 1; k < n; ++k) {
        if ((stages.flags[k] & STAGE_SINGLE_PASS_SKIP) == STAGE_SINGLE_PASS_SKIP)
            continue;
        layout.Stage(stages, k, stages.ops[k], OP_SELECT_FIRST, WORD_LATER_STAGE,
                     stages.flags[k] & ~STAGE_SINGLE_PASS_STRIP);
    }
    // Added after the stages because skipping makes their number known only now: three stages with
    // one skipped give a pass of two.
    layout.Pass(BUFFER_BLEND, layout.stageCount);
    return layout.Create(materialFlags, ModelFadeSortOrder(sortOrder, op0));
}

HGrMaterial ModelCreateConvertedMaterial(const ModelMtlStages& stages, uint32_t materialFlags,
                                         uint32_t sortOrder) {
    ASSERT(stages.count <= AMET_MAX_STAGES);
    if (!stages.count)
        return nullptr;
    uint32_t ops[AMET_MAX_STAGES];
    uint32_t flags[AMET_MAX_STAGES];
    for (uint32_t k = 0; k < stages.count; ++k) {
        // All stages must be of operation 3 with the low three flag bits clear. Flags of 0x10
        // pass, while 0x12 is refused for its 0x2; one misfit refuses the whole material.
        if (stages.ops[k] != OP_ADD || (stages.flags[k] & STAGE_CONVERTIBLE_MASK))
            return nullptr;
        ops[k] = OP_ADD_CONVERTED;
        flags[k] = stages.flags[k] | STAGE_CONVERTED;
        if (!GrMaterialCheckTexFlags(flags[k]))
            return nullptr;
    }
    // The sort order agrees with ModelFadeSortOrder for operation 3: translucent goes to 15,
    // everything else to 11. These are plain layers, so no driver check is needed.
    return GrMaterialCreate(stages.count, stages.textures, ops, flags, stages.slots,
                            (const int32_t*)stages.transforms, materialFlags,
                            sortOrder == SORT_TRANSLUCENT ? SORT_FADE : SORT_TRANSLUCENT);
}

// A fade must blend, so an opaque material moves up: order 2 with operation 0 gives 11, order 2
// with operation 7 gives 15, and order 11 gives 15 whatever the operation.
uint32_t ModelFadeSortOrder(uint32_t sortOrder, uint32_t op) {
    return sortOrder == SORT_TRANSLUCENT || IsFadeSortOp(op) ? SORT_FADE : SORT_TRANSLUCENT;
}

HGrMaterial ModelCreateMaterialFromFile(const char16_t baseFile[], const char16_t materialFile[],
                                        uint32_t textureCount, const HGrTexture textures[],
                                        uint32_t transformCount, const uint32_t transforms[],
                                        uint32_t flags) {
    ASSERT(materialFile);
    if (!IsModeOne())
        flags |= MTL_MODE0_FILE;
    // Without a base file the name is taken as given, so the caller answers for it. Effect
    // replacements from a table keyed by file id come this way.
    if (!baseFile)
        return GrMaterialCreateFromFile(materialFile, textureCount, textures, transformCount, transforms,
                                        flags);
    // An archive model names archive files only, and a loose model's
    // relative names stay in its folder.
    char16_t resolved[OS_MAX_PATH];
    if (!IModelResolveFileName(baseFile, materialFile, "material", resolved, OS_MAX_PATH))
        return nullptr;
    return GrMaterialCreateFromFile(resolved, textureCount, textures, transformCount, transforms, flags);
}

HGrMaterial IModelBuildLayeredMaterial(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                       uint32_t firstStage, uint32_t key, uint32_t* resultFlags) {
    ASSERT(resultFlags);
    const MdlLayeredMtl& record = LayeredRecord(context, mtlIndex);
    ModelMtlStages stages;
    GatherLayeredStages(context, record, firstStage, &stages);
    // Must come before the first operation is read below, which an empty material does not have.
    if (!stages.count)
        return RefusedMaterial(context, "a layered material without stages");
    const uint8_t* effectRecord = nullptr;
    // An effect applies only to a material that is not translucent and does not start with
    // operation 3. Others keep their own stages, and a nonzero key is passed over without an
    // error.
    if (key && record.sortOrder != SORT_TRANSLUCENT && stages.ops[0] != OP_ADD) {
        // The lookup is given the stage arrays and their count to write to, so everything after it
        // may work on the effect's stages. resultFlags is passed on here and nowhere else in this
        // function: the caller must set it beforehand.
        const bool found =
            context.table && ModelEffectFindStages(context.table, key, &stages.count, stages.textures,
                                                   stages.ops, stages.flags, stages.slots, stages.transforms,
                                                   context.texTransformBase, resultFlags, &effectRecord);
        // A key without a table counts as an effect not found and gives the error material.
        // IModelBuildBinaryMaterial differs: without a table it builds the model's own material.
        if (!found) {
            LogPrintA(1, "no effect found for 0x%x", key);
            return ErrorMaterial(context);
        }
    }
    const uint32_t flags = record.flags | context.createFlags;
    switch (record.pixelShaderId) {
    case PIXEL_SHADER_NONE:
        break;
    case PIXEL_SHADER_FIRST:
    case PIXEL_SHADER_SECOND:
        // The sort order and shader id are still the record's, even when an effect has replaced
        // the stages. Null here leads on to plain layers.
        if (const HGrMaterial material =
                ModelCreateShaderMaterial(stages, flags, record.sortOrder, effectRecord, false))
            return material;
        break;
    default:
        FATAL("No valid case for switch variable 'mtlData->pixelShaderId'");
    }
    if (const HGrMaterial material = ModelCreateMaterial(stages, flags, record.sortOrder))
        return material;
    return RefusedMaterial(context, "stage flags the graphics layer does not take");
}

// Tries the fade forms in turn and returns the first that can be made: shader form, single pass,
// the two-texture blend, converted adding stages, and at last the ordinary material. Each refuses
// by null without logging, so the order decides which form wins.
HGrMaterial IModelBuildFadeMaterial(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                    uint32_t firstStage, uint32_t* resultFlags) {
    const MdlLayeredMtl& record = LayeredRecord(context, mtlIndex);
    ModelMtlStages stages;
    GatherLayeredStages(context, record, firstStage, &stages);
    const uint32_t flags = record.flags | context.createFlags;
    if (record.pixelShaderId == PIXEL_SHADER_FIRST || record.pixelShaderId == PIXEL_SHADER_SECOND) {
        // Passes the fade order outright, whereas the forms below are given the record's own order
        // and work out theirs from it.
        if (const HGrMaterial material = ModelCreateShaderMaterial(stages, flags, SORT_FADE, nullptr, true))
            return material;
    }
    if (const HGrMaterial material = ModelCreateSinglePassMaterial(stages, flags, record.sortOrder))
        return material;
    // This pair fails the single pass because operation 5 does not modulate, so it has a layout of
    // its own.
    if (stages.count == 2 && stages.ops[0] == OP_LOAD && stages.ops[1] == OP_FADE_SECOND &&
        (stages.flags[1] & STAGE_BLEND_PAIR) == STAGE_BLEND_PAIR) {
        // The second texture first, the first blended over it by its own
        // alpha, in one pass.
        FixedLayout layout;
        layout.Pass(BUFFER_BLEND, 2);
        layout.Stage(stages, 1, ModulateOp(), OP_LOAD, WORD_TEXTURE_DIFFUSE,
                     stages.flags[1] & ~STAGE_FADE_STRIP);
        layout.Stage(stages, 0, OP_FADE_BLEND, OP_LOAD, WORD_FADE_SECOND,
                     stages.flags[0] & ~STAGE_FADE_STRIP);
        // Operation 0 is not among the fade sort operations, so this gives 15 for a translucent
        // material and 11 for any other.
        if (const HGrMaterial material = layout.Create(flags, ModelFadeSortOrder(record.sortOrder, OP_LOAD)))
            return material;
    }
    if (const HGrMaterial material = ModelCreateConvertedMaterial(stages, flags, record.sortOrder))
        return material;
    // Key 0 leaves effects out. A material without stages gets here too, since the forms above
    // refuse it, and is logged and replaced by the error material there.
    return IModelBuildLayeredMaterial(context, mtlIndex, firstStage, 0, resultFlags);
}

HGrMaterial IModelBuildEffect2Material(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                       uint32_t firstStage) {
    const MdlLayeredMtl& record = LayeredRecord(context, mtlIndex);
    ModelMtlStages stages;
    GatherLayeredStages(context, record, firstStage, &stages);
    if (!stages.count)
        return RefusedMaterial(context, "a layered material without stages");
    // Copied before the extra stage is appended, because the white form below needs the material's
    // own first stage.
    const ModelMtlStages own = stages;
    // The appended stage takes the slot after the last one, so the stage arrays need room for one
    // more than the material's own count.
    const uint32_t extra = stages.count++;
    stages.textures[extra] = IModelBuiltinTexture(MODEL_BUILTIN_TEX_CLEAR);
    stages.ops[extra] = OP_EFFECT2_STAGE;
    stages.flags[extra] = 0;
    // No texture coordinate set, so the extra stage cannot upset the dense numbering that the
    // explicit passes demand.
    stages.slots[extra] = -1;
    stages.transforms[extra] = 0;
    // The record's own material flags do not enter here, unlike in the layered and fade builders.
    const uint32_t flags = context.createFlags | MTL_EFFECT2;
    switch (record.pixelShaderId) {
    case PIXEL_SHADER_NONE:
        break;
    case PIXEL_SHADER_FIRST:
    case PIXEL_SHADER_SECOND:
        if (const HGrMaterial material =
                ModelCreateShaderMaterial(stages, flags, record.sortOrder, nullptr, false))
            return material;
        break;
    default:
        FATAL("No valid case for switch variable 'mtlData->pixelShaderId'");
    }
    // A material that starts with operation 0 is reduced to one white stage, which keeps the first
    // stage's flags, slot and transform; the appended stage is dropped with the rest.
    if (own.ops[0] == OP_LOAD) {
        ModelMtlStages white = ModelMtlStages();
        white.count = 1;
        white.textures[0] = IModelBuiltinTexture(MODEL_BUILTIN_TEX_WHITE);
        white.ops[0] = own.ops[0];
        white.flags[0] = own.flags[0];
        white.slots[0] = own.slots[0];
        white.transforms[0] = own.transforms[0];
        return ModelCreateMaterial(white, flags, GR_SORT_DEFAULT);
    }
    // Other materials keep all their stages plus the clear one. Null can come back from here and
    // from the white form, so the caller must be ready for it.
    return ModelCreateMaterial(stages, flags, GR_SORT_DEFAULT);
}

HGrMaterial IModelBuildMipMaterial(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                   uint32_t firstStage) {
    const MdlLayeredMtl& record = LayeredRecord(context, mtlIndex);
    ModelMtlStages stages;
    uint32_t texIndices[AMET_MAX_STAGES];
    uint32_t blits[AMET_MAX_STAGES];
    // Read without textures, since each is replaced by its mip texture below; blits is filled but
    // not used.
    ReadLayeredStages(context, record, firstStage, &stages, texIndices, blits);
    if (!stages.count)
        return RefusedMaterial(context, "a layered material without stages");
    for (uint32_t k = 0; k < stages.count; ++k) {
        stages.textures[k] = MipTexture(context, texIndices[k]);
        stages.flags[k] |= STAGE_MIP_DISPLAY;
    }
    // Plain layers whatever the record's shader id, and with the record's flags alone: the
    // context's creation flags are left out.
    if (const HGrMaterial material = ModelCreateMaterial(stages, record.flags, record.sortOrder))
        return material;
    return RefusedMaterial(context, "stage flags the graphics layer does not take");
}

HGrMaterial IModelBuildBinaryMaterial(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                      uint32_t firstStage, uint32_t firstBinding, uint32_t key,
                                      AmetMaterialEntry* effectEntry) {
    ASSERTMSG(effectEntry, "effect");
    const MdlBinaryMtl& record = BinaryRecord(context, mtlIndex, firstStage, firstBinding);
    TArray<uint32_t> transforms;
    BindingTransforms(context, record, firstBinding, &transforms);
    const uint32_t flags = record.flags | context.createFlags;
    HGrMaterial material = nullptr;
    // With no key or no table the material is built from its own file, and effectEntry is left as
    // the caller passed it.
    if (!key || !context.table) {
        const MdlBinaryStage* const stages = Geometry(context).m_binaryMtls.stages + firstStage;
        TArray<HGrTexture> textures;
        textures.SetCount(record.stageCount);
        for (uint32_t k = 0; k < record.stageCount; ++k)
            textures[k] = BinaryStageTexture(context, stages[k]);
        // The model's own file is the base, so the material's name is resolved by the rules for
        // that model.
        material = ModelCreateMaterialFromFile(
            context.geometry->m_fileName, Geometry(context).m_mtlNames[record.nameIndex], record.stageCount,
            textures.Data(), transforms.Count(), transforms.Data(), flags);
    } else {
        material = CreateEffectMaterial(context, record, firstStage, key, transforms, flags, effectEntry);
    }
    // A name the model may not use was logged where it was refused.
    return material ? material : ErrorMaterial(context);
}

// Follows the path without an effect in IModelBuildBinaryMaterial, with two differences: every
// stage takes its mip texture, and the context's creation flags are not added.
HGrMaterial IModelBuildMipBinaryMaterial(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                         uint32_t firstStage, uint32_t firstBinding) {
    const MdlBinaryMtl& record = BinaryRecord(context, mtlIndex, firstStage, firstBinding);
    TArray<uint32_t> transforms;
    BindingTransforms(context, record, firstBinding, &transforms);
    const MdlBinaryStage* const stages = Geometry(context).m_binaryMtls.stages + firstStage;
    TArray<HGrTexture> textures;
    textures.SetCount(record.stageCount);
    for (uint32_t k = 0; k < record.stageCount; ++k)
        textures[k] = MipTexture(context, stages[k].texIndex);
    const HGrMaterial material = ModelCreateMaterialFromFile(
        context.geometry->m_fileName, Geometry(context).m_mtlNames[record.nameIndex], record.stageCount,
        textures.Data(), transforms.Count(), transforms.Data(), record.flags);
    return material ? material : ErrorMaterial(context);
}
