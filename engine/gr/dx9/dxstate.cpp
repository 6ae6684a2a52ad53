// Render, sampler and texture-stage state blocks: the defaults every state
// returns to, and the caches that keep the device from being told what it
// already holds.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <bit>
#include <cstring>
#include <iterator>

namespace {

// One row of a defaults list: a state number and the value the device is given for it. The rows
// are expanded into tables indexed by state, so their order within a list has no effect as long as
// no state repeats.
struct DxStateDefault {
    uint32_t state;
    uint32_t value;
};

// A render state missing from this list has no default, and IDxStateRsDefault asserts on it. A
// state therefore needs a row here before IDxStateSetRender can set it or a block can stop naming
// it.
constexpr DxStateDefault DX_RS_DEFAULTS[] = {
    {DXRS_FILLMODE, DXFILL_SOLID},        {DXRS_ALPHATESTENABLE, 0},        {DXRS_SRCBLEND, DXBLEND_ONE},
    {DXRS_DESTBLEND, DXBLEND_ZERO},       {DXRS_CULLMODE, DXCULL_CCW},      {DXRS_ALPHAREF, 0},
    {DXRS_ALPHAFUNC, DXCMP_ALWAYS},       {DXRS_ALPHABLENDENABLE, 0},       {DXRS_FOGCOLOR, 0},
    {DXRS_STENCILPASS, DXSTENCILOP_KEEP}, {DXRS_STENCILFUNC, DXCMP_ALWAYS},
};

// MIPMAPLODBIAS takes the bit pattern of a float, and 0 is also the pattern of 0.0f, so the
// integer row is right as it stands.
constexpr DxStateDefault DX_SAMPLER_DEFAULTS[] = {
    {DXSAMP_ADDRESSU, DXTADDRESS_WRAP}, {DXSAMP_ADDRESSV, DXTADDRESS_WRAP}, {DXSAMP_MAGFILTER, DXTEXF_POINT},
    {DXSAMP_MINFILTER, DXTEXF_POINT},   {DXSAMP_MIPFILTER, DXTEXF_NONE},    {DXSAMP_MIPMAPLODBIAS, 0},
    {DXSAMP_MAXANISOTROPY, 1},
};

// Stage 0 modulates the texture with the diffuse colour and takes the
// texture's alpha; every later stage is disabled. TEXCOORDINDEX of a later
// stage is its own number (IDxStateTssDefault).
constexpr DxStateDefault DX_TSS_DEFAULTS[] = {
    {DXTSS_COLORARG1, DXTA_TEXTURE},
    {DXTSS_COLORARG2, DXTA_CURRENT},
    {DXTSS_ALPHAARG1, DXTA_TEXTURE},
    {DXTSS_ALPHAARG2, DXTA_CURRENT},
    {DXTSS_BUMPENVMAT00, 0},
    {DXTSS_BUMPENVMAT01, 0},
    {DXTSS_BUMPENVMAT10, 0},
    {DXTSS_BUMPENVMAT11, 0},
    {DXTSS_TEXTURETRANSFORMFLAGS, DXTTFF_DISABLE},
};
constexpr DxStateDefault DX_TSS_STAGE0_DEFAULTS[] = {
    {DXTSS_COLOROP, DXTOP_MODULATE},
    {DXTSS_ALPHAOP, DXTOP_SELECTARG1},
    {DXTSS_TEXCOORDINDEX, 0},
};
// TEXCOORDINDEX is left out on purpose: its entry stays NODEF in the later-stage table, which is
// how IDxStateTssDefault knows to answer with the stage number.
constexpr DxStateDefault DX_TSS_LATER_DEFAULTS[] = {
    {DXTSS_COLOROP, DXTOP_DISABLE},
    {DXTSS_ALPHAOP, DXTOP_DISABLE},
};

// The array is wrapped in a struct because a function cannot return a bare array, and
// IMakeDefaults has to return one at compile time.
template <uint32_t N>
struct DxDefaultTable {
    uint32_t value[N];
};

// A table by state number: the rows' values, NODEF elsewhere; the later
// rows win.
template <uint32_t N>
constexpr DxDefaultTable<N> IMakeDefaults(const DxStateDefault* rows, size_t count,
                                          const DxStateDefault* more = nullptr, size_t moreCount = 0) {
    DxDefaultTable<N> table = {};
    // Filling with NODEF first separates "no default" from a default of 0, which many states have.
    // NODEF itself can therefore not serve as a default value.
    for (uint32_t i = 0; i < N; ++i)
        table.value[i] = NODEF;
    // The tables are constexpr, so a row whose state number is N or more stops the build instead
    // of writing past the array.
    for (size_t i = 0; i < count; ++i)
        table.value[rows[i].state] = rows[i].value;
    for (size_t i = 0; i < moreCount; ++i)
        table.value[more[i].state] = more[i].value;
    return table;
}

constexpr DxDefaultTable<SHADER_RS_COUNT> DX_RS_TABLE =
    IMakeDefaults<SHADER_RS_COUNT>(DX_RS_DEFAULTS, std::size(DX_RS_DEFAULTS));
constexpr DxDefaultTable<SHADER_SAMPLER_STATE_COUNT> DX_SAMPLER_TABLE =
    IMakeDefaults<SHADER_SAMPLER_STATE_COUNT>(DX_SAMPLER_DEFAULTS, std::size(DX_SAMPLER_DEFAULTS));
constexpr DxDefaultTable<SHADER_TSS_COUNT> DX_TSS_STAGE0_TABLE = IMakeDefaults<SHADER_TSS_COUNT>(
    DX_TSS_DEFAULTS, std::size(DX_TSS_DEFAULTS), DX_TSS_STAGE0_DEFAULTS, std::size(DX_TSS_STAGE0_DEFAULTS));
constexpr DxDefaultTable<SHADER_TSS_COUNT> DX_TSS_LATER_TABLE = IMakeDefaults<SHADER_TSS_COUNT>(
    DX_TSS_DEFAULTS, std::size(DX_TSS_DEFAULTS), DX_TSS_LATER_DEFAULTS, std::size(DX_TSS_LATER_DEFAULTS));

// The states with a default, as block mask words.
template <uint32_t N>
constexpr uint32_t IDefaultedMask(const DxDefaultTable<N>& table, uint32_t word) {
    uint32_t mask = 0;
    // The second condition stops at the end of the table when N is not a multiple of 32. With
    // Direct3D 9's numbering the sampler rows are states 1, 2, 5, 6, 7, 8 and 10, which gives the
    // mask 0x5E6.
    for (uint32_t bit = 0; bit < 32 && word * 32 + bit < N; ++bit)
        if (table.value[word * 32 + bit] != NODEF)
            mask |= 1u << bit;
    return mask;
}

// The blocks of the default pass: source-alpha blending, point-sampled
// texture times diffuse colour.
constexpr uint32_t DX_DEFAULT_PASS_RENDER[] = {
    1u << DXRS_SRCBLEND | 1u << DXRS_DESTBLEND | 1u << DXRS_ALPHABLENDENABLE,
    0,
    DXBLEND_SRCALPHA,
    DXBLEND_INVSRCALPHA,
    1,
};
constexpr uint32_t DX_DEFAULT_PASS_SAMPLER[] = {
    1u << DXSAMP_MAGFILTER | 1u << DXSAMP_MINFILTER,
    DXTEXF_POINT,
    DXTEXF_POINT,
};
// ALPHAARG2 is not named, so it goes back to its default, CURRENT. At stage 0 that means the
// diffuse colour, so alpha is texture times diffuse as well.
constexpr uint32_t DX_DEFAULT_PASS_STAGE[] = {
    1u << DXTSS_COLOROP | 1u << DXTSS_COLORARG1 | 1u << DXTSS_COLORARG2 | 1u << DXTSS_ALPHAOP |
        1u << DXTSS_ALPHAARG1,
    DXTOP_MODULATE,
    DXTA_TEXTURE,
    DXTA_DIFFUSE,
    DXTOP_MODULATE,
    DXTA_TEXTURE,
};
// A block's values follow its masks in ascending state order, so these asserts pin the numbers the
// value lists above were written for. 0x8180000 is bits 19, 20 and 27: source blend, destination
// blend, blend enable. If a state were renumbered, a value could land on the wrong state.
static_assert(DX_DEFAULT_PASS_RENDER[0] == 0x8180000);
static_assert(DX_DEFAULT_PASS_SAMPLER[0] == 0x60);
static_assert(DX_DEFAULT_PASS_STAGE[0] == 0x3E);

// The fog colour belongs to whoever draws (IDxStateSetRender before each
// pass, by the pass's blend mode); a block that does not name it must not
// undo it. It only counts while fog is on.
static_assert(DXRS_FOGCOLOR >= 32 && DXRS_FOGCOLOR < SHADER_RS_COUNT);
// One word per mask word, laid out like a block's masks. The fog colour's number is 32 or more, so
// its bit lies in the second word, at its number less 32.
constexpr uint32_t DX_RS_KEPT[SHADER_RS_MASKS] = {0, 1u << (DXRS_FOGCOLOR - 32)};

// One kind of cached state on one sampler or stage (unit): its masks and
// values in the context, its defaults and how it reaches the device.
struct DxStateUnit {
    uint32_t unit;
    uint32_t maskCount;
    uint32_t* set;
    uint32_t* values;
    const uint32_t* kept; // states blocks leave alone unless they name them; null for none
    uint32_t (*defaultOf)(uint32_t unit, uint32_t state);
    void (*send)(IDxDevice* device, uint32_t unit, uint32_t state, uint32_t value);
};

uint32_t IRenderDefault(uint32_t, uint32_t state) {
    return IDxStateRsDefault(state);
}
uint32_t ISamplerDefault(uint32_t, uint32_t state) {
    return IDxStateSamplerDefault(state);
}
void ISendRender(IDxDevice* device, uint32_t, uint32_t state, uint32_t value) {
    DX_CHECK(device->SetRenderState(state, value));
}
void ISendSampler(IDxDevice* device, uint32_t sampler, uint32_t state, uint32_t value) {
    DX_CHECK(device->SetSamplerState(sampler, state, value));
}
void ISendStage(IDxDevice* device, uint32_t stage, uint32_t state, uint32_t value) {
    DX_CHECK(device->SetTextureStageState(stage, state, value));
}

// Counts the named states over all mask words, which is also the number of values that follow the
// masks in a block.
uint32_t IBlockBits(const uint32_t masks[], uint32_t maskCount) {
    uint32_t bits = 0;
    for (uint32_t word = 0; word < maskCount; ++word)
        bits += (uint32_t)std::popcount(masks[word]);
    return bits;
}

// The states the unit holds but the block does not name go back to their
// defaults, lowest first; those in kept stay as they are.
void IResetUnnamed(IDxDevice* device, const DxStateUnit& unit, const uint32_t block[]) {
    for (uint32_t word = 0; word < unit.maskCount; ++word) {
        const uint32_t kept = unit.kept ? unit.kept[word] : 0;
        // The last step clears the lowest set bit. With 0x180000 held and 0x100000 named, leaving
        // is 0x80000, so state 19 alone is reset.
        for (uint32_t leaving = unit.set[word] & ~block[word] & ~kept; leaving; leaving &= leaving - 1) {
            const uint32_t state = word * 32 + (uint32_t)std::countr_zero(leaving);
            unit.send(device, unit.unit, state, unit.defaultOf(unit.unit, state));
        }
    }
}

// Makes the device match a block: unnamed states return to their defaults, then named ones are
// sent if they differ from the cache. count is the block's whole length in words, masks included.
void IApplyBlock(DxContext* context, const DxStateUnit& unit, uint32_t count, const uint32_t block[]) {
    IDxDevice* const device = context->device;
    IResetUnnamed(device, unit, block);
    const uint32_t* state = block + unit.maskCount;
    const uint32_t* const term = block + count;
    for (uint32_t word = 0; word < unit.maskCount; ++word) {
        // Takes the named states lowest first, in step with the values. For mask 0x60 the first
        // value goes to state 5 and the second to state 6.
        for (uint32_t named = block[word]; named; named &= named - 1) {
            const uint32_t bit = named & (0u - named);
            const uint32_t index = word * 32 + (uint32_t)std::countr_zero(named);
            const uint32_t value = *state++;
            // The cached value counts only while the bit is set. A state resting at its default is
            // thus sent once even if the block names that same default; after that the bit is on
            // and repeats are skipped.
            if (!(unit.set[word] & bit) || unit.values[index] != value)
                unit.send(device, unit.unit, index, value);
            unit.values[index] = value;
        }
    }
    // The values read must end exactly where count says the block ends.
    ASSERT(state == term);
    // This has to come after the loop above, which still tests the old bits. A kept state that the
    // block does not name retains its bit, so its cached value stays valid for the next
    // comparison.
    for (uint32_t word = 0; word < unit.maskCount; ++word)
        unit.set[word] = block[word] | (unit.set[word] & ~block[word] & (unit.kept ? unit.kept[word] : 0));
}

// What the generated programs that a device takes depend on besides the
// generator: the adapter and its vertex-shader limits.
uint32_t IDeviceTag(const DxDeviceDesc& desc) {
    // Copying the fields into an array hashes just these five words, with no padding and no other
    // member of desc. Changing their order or number changes the tag for the same device.
    const uint32_t words[] = {desc.vendorId, desc.deviceId, desc.vsVersion, desc.vsConstants,
                              desc.compatFlags};
    return HashBytes(words, sizeof(words));
}

// The store file named in a folder; false when there is none or the path
// does not fit.
bool IStoreFileIn(bool (*getFolder)(unsigned, char16_t[]), char16_t path[OS_MAX_PATH]) {
    if (!getFolder(OS_MAX_PATH, path))
        return false;
    // arrsize counts the name's terminator, so a total equal to OS_MAX_PATH still fits. Checking
    // beforehand means the name is appended whole or not at all, and on failure the path is left
    // empty.
    if (StrLen(path) + arrsize(DX_VS_STORE_FILE) > OS_MAX_PATH) {
        path[0] = 0;
        return false;
    }
    StrAppend(path, DX_VS_STORE_FILE, OS_MAX_PATH);
    return true;
}

// The vertex shader store file in the user's cache folder, which is the
// user's alone: what it holds reaches the driver as code. An earlier
// program kept it in the base folder, among the files worth keeping; that
// copy goes.
bool IStorePath(char16_t path[OS_MAX_PATH]) {
    // Removing the old copy does not affect the result: if the base folder cannot be had the step
    // is skipped, and the outcome of the deletion is not looked at.
    char16_t old[OS_MAX_PATH];
    if (IStoreFileIn(OsGetBaseDir, old))
        PathDeleteFile(old);
    return IStoreFileIn(OsGetCacheDir, path);
}

} // namespace

uint32_t IDxStateRsDefault(uint32_t index) {
    ASSERT(index < SHADER_RS_COUNT);
    const uint32_t result = DX_RS_TABLE.value[index];
    // Logged ahead of the assert so that the number of the state without a default is on record.
    if (result == NODEF)
        LogPrintA(2, "index %u", index);
    ASSERT(result != NODEF);
    return result;
}

uint32_t IDxStateSamplerDefault(uint32_t index) {
    ASSERT(index < SHADER_SAMPLER_STATE_COUNT);
    const uint32_t result = DX_SAMPLER_TABLE.value[index];
    ASSERT(result != NODEF);
    return result;
}

uint32_t IDxStateTssDefault(uint32_t stage, uint32_t index) {
    ASSERT(index < SHADER_TSS_COUNT);
    const uint32_t result = (stage ? DX_TSS_LATER_TABLE : DX_TSS_STAGE0_TABLE).value[index];
    // Reached for stages above 0 only, since stage 0's table has a row for TEXCOORDINDEX. Stage 2,
    // for example, defaults to coordinate set 2.
    if (result == NODEF && index == DXTSS_TEXCOORDINDEX)
        return stage;
    ASSERT(result != NODEF);
    return result;
}

// Length in words, worked out from the masks alone; it is the count IDxStateApplyRender expects.
// The default pass's block has two mask words and three named states, which makes 5.
uint32_t IDxStateRenderBlockLength(const uint32_t block[]) {
    return SHADER_RS_MASKS + IBlockBits(block, SHADER_RS_MASKS);
}

// The same for a sampler or stage block, whose states fit in one mask word: mask 0x60 gives 1 + 2
// = 3.
uint32_t IDxStateUnitBlockLength(const uint32_t block[]) {
    return 1 + IBlockBits(block, 1);
}

// Sets a single state outside any block, sharing the cache with IDxStateApplyRender. The state
// must have a default even when the cache already holds a value for it, because the default is
// looked up either way.
void IDxStateSetRender(DxContext* context, uint32_t renderState, uint32_t value) {
    ASSERT(renderState < SHADER_RS_COUNT);
    const uint32_t word = renderState / 32;
    const uint32_t bit = 1u << (renderState % 32);
    const bool set = (context->states.rsSet[word] & bit) != 0;
    const uint32_t defaultValue = IDxStateRsDefault(renderState);
    // A clear bit stands for the default, so the comparison is made against whichever value the
    // device holds now.
    if (value == (set ? context->states.rsValue[renderState] : defaultValue))
        return;
    DX_CHECK(context->device->SetRenderState(renderState, value));
    // Going back to the default clears the bit, so the next block has nothing to reset. With
    // ALPHAREF, setting 128 sends it and sets the bit, a second 128 returns early, and 0 is sent
    // and clears the bit.
    if (value == defaultValue) {
        context->states.rsSet[word] &= ~bit;
    } else {
        context->states.rsSet[word] |= bit;
        context->states.rsValue[renderState] = value;
    }
}

// Works as IDxStateSetRender does, with one mask word per stage and a default that can depend on
// the stage.
void IDxStateSetStage(DxContext* context, uint32_t stage, uint32_t state, uint32_t value) {
    ASSERT(stage < SHADER_MAX_STAGES);
    ASSERT(state < SHADER_TSS_COUNT);
    const uint32_t bit = 1u << state;
    const bool set = (context->states.stageSet[stage] & bit) != 0;
    const uint32_t defaultValue = IDxStateTssDefault(stage, state);
    if (value == (set ? context->states.stageValue[stage][state] : defaultValue))
        return;
    ISendStage(context->device, stage, state, value);
    if (value == defaultValue) {
        context->states.stageSet[stage] &= ~bit;
    } else {
        context->states.stageSet[stage] |= bit;
        context->states.stageValue[stage][state] = value;
    }
}

void IDxStateApplyRender(DxContext* context, uint32_t count, const uint32_t block[]) {
    // Checked before the masks are counted, as that already reads the block's first two words.
    ASSERT(count >= 2);
    const uint32_t bits = IBlockBits(block, SHADER_RS_MASKS);
    ASSERT(count == 2 + bits);
    const DxStateUnit unit = {0,
                              SHADER_RS_MASKS,
                              context->states.rsSet,
                              context->states.rsValue,
                              DX_RS_KEPT,
                              IRenderDefault,
                              ISendRender};
    IApplyBlock(context, unit, count, block);
}

void IDxStateApplySampler(DxContext* context, uint32_t sampler, uint32_t count, const uint32_t block[]) {
    ASSERT(sampler < SHADER_MAX_STAGES);
    ASSERT(count >= 1);
    const uint32_t bits = IBlockBits(block, 1);
    ASSERT(count == 1 + bits);
    // No kept mask here: whatever a sampler block leaves out goes back to its default. Other
    // samplers are not touched.
    const DxStateUnit unit = {sampler,
                              1,
                              &context->states.samplerSet[sampler],
                              context->states.samplerValue[sampler],
                              nullptr,
                              ISamplerDefault,
                              ISendSampler};
    IApplyBlock(context, unit, count, block);
}

void IDxStateApplyStage(DxContext* context, uint32_t stage, uint32_t count, const uint32_t block[]) {
    ASSERT(stage < SHADER_MAX_STAGES);
    ASSERT(count >= 1);
    const uint32_t bits = IBlockBits(block, 1);
    ASSERT(count == 1 + bits);
    const DxStateUnit unit = {stage,
                              1,
                              &context->states.stageSet[stage],
                              context->states.stageValue[stage],
                              nullptr,
                              IDxStateTssDefault,
                              ISendStage};
    IApplyBlock(context, unit, count, block);
}

// Brings device and caches to the same starting point. The caches' rule that a clear bit means
// "device holds the default" is true only once the loops below have sent those defaults.
void IDxStateInit(DxContext* context) {
    char16_t storePath[OS_MAX_PATH];
    memset(context->states.rsSet, 0, sizeof(context->states.rsSet));
    // Clearing the masks is enough for samplers and stages, since a cached value is not read while
    // its bit is clear.
    memset(context->states.samplerSet, 0, sizeof(context->states.samplerSet));
    memset(context->states.stageSet, 0, sizeof(context->states.stageSet));
    memset(context->states.rsValue, 0, sizeof(context->states.rsValue));
    IDxDevice* const device = context->device;
    // Created on the first call and kept on later ones, so the store path is not looked up again.
    // Without a usable path the cache is given null.
    if (!context->shaders.vsCache)
        context->shaders.vsCache =
            IDxVsCacheCreate(device, IStorePath(storePath) ? storePath : nullptr, IDeviceTag(context->desc));
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        if (DX_RS_TABLE.value[state] != NODEF)
            DX_CHECK(device->SetRenderState(state, DX_RS_TABLE.value[state]));
    }
    // Eight samplers and stages, one more than the caches keep.
    for (uint32_t sampler = 0; sampler <= SHADER_MAX_STAGES; ++sampler) {
        for (const DxStateDefault& row : DX_SAMPLER_DEFAULTS)
            DX_CHECK(device->SetSamplerState(sampler, row.state, row.value));
    }
    for (uint32_t stage = 0; stage <= SHADER_MAX_STAGES; ++stage) {
        const DxDefaultTable<SHADER_TSS_COUNT>& table = stage ? DX_TSS_LATER_TABLE : DX_TSS_STAGE0_TABLE;
        for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state) {
            // TEXCOORDINDEX of a later stage is NODEF in the table and so is not sent here.
            // Direct3D 9 itself starts each stage with its own number, the value
            // IDxStateTssDefault reports.
            if (table.value[state] != NODEF)
                DX_CHECK(device->SetTextureStageState(stage, state, table.value[state]));
        }
    }
    // Uploads the constants as the context holds them now, without clearing them first, so that
    // the device agrees with the context's copies.
    DX_CHECK(device->SetPixelShaderConstantF(0, &context->states.psConstants[0][0], SHADER_PS_CONSTANTS));
    DX_CHECK(device->SetVertexShaderConstantF(0, &context->states.vsConstants[0][0], SHADER_VS_CONSTANTS));
}

// Readies sampler 0 and stage 0 for drawing without a pixel shader. Higher samplers and stages,
// and the vertex shader, keep what they have.
void IDxStateSetDefaultPass(DxContext* context) {
    // The context's pointer mirrors the device, so the call is skipped when no pixel shader is
    // recorded.
    if (context->shaders.pixelShader) {
        context->shaders.pixelShader = nullptr;
        DX_CHECK(context->device->SetPixelShader(nullptr));
    }
    IDxStateApplyRender(context, std::size(DX_DEFAULT_PASS_RENDER), DX_DEFAULT_PASS_RENDER);
    IDxStateApplySampler(context, 0, std::size(DX_DEFAULT_PASS_SAMPLER), DX_DEFAULT_PASS_SAMPLER);
    IDxStateApplyStage(context, 0, std::size(DX_DEFAULT_PASS_STAGE), DX_DEFAULT_PASS_STAGE);
}

// Tells which render states of one mask word have a default, in the same bit layout as a block's
// masks, so the two can be compared directly.
uint32_t IDxStateRsDefaultedMask(uint32_t word) {
    ASSERTMSG(word < SHADER_RS_MASKS, "word < SHADER_RS_MASKS");
    return IDefaultedMask(DX_RS_TABLE, word);
}

uint32_t IDxStateSamplerDefaultedMask() {
    return IDefaultedMask(DX_SAMPLER_TABLE, 0);
}
