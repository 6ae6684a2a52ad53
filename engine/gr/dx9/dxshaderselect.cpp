// The vertex shader of a draw: for every pass the draw code asks for the
// shader that the material's pass needs under the draw's lights and haze,
// makes it current with its vertex format, and gets the named constants its
// constant map places, so that it only has to upload the built-in ones.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"

#include <cstring>

namespace {

// The key holds each light count in three bits. The draw code has eight
// slots of each kind; an eighth light is dropped here rather than let its
// count run into the next field of the key.
constexpr uint32_t DX_VSKEY_MAX_LIGHTS = DX_VSKEY_DIR_LIGHTS_MASK;
static_assert(DX_VSKEY_PT_LIGHTS_MASK >> DX_VSKEY_PT_LIGHTS_SHIFT == DX_VSKEY_MAX_LIGHTS);

// Haze modes of the key.
enum : uint32_t {
    DX_HAZE_DISTANCE = 0,
    DX_HAZE_HEIGHT = 1,
    DX_HAZE_NONE = 2,
};

// The pass's state bits sit above the counts and the haze mode.
constexpr uint32_t DX_VSKEY_STATE_SHIFT = 8;
// The state bit of wrapped lighting.
constexpr uint32_t DX_STATE_WRAPPED = DX_VSKEY_WRAPPED >> DX_VSKEY_STATE_SHIFT;

// A register word holds the register in its low half.
constexpr uint32_t DX_REGISTER_MASK = 0xFFFF;

uint32_t IClampLights(uint32_t count) {
    return count < DX_VSKEY_MAX_LIGHTS ? count : DX_VSKEY_MAX_LIGHTS;
}

uint32_t IHazeMode(const DxContext* context, uint32_t drawFlags) {
    if (!context->fog.enabled || (drawFlags & DX_DRAW_NO_HAZE))
        return DX_HAZE_NONE;
    return context->fog.heightEnabled ? DX_HAZE_HEIGHT : DX_HAZE_DISTANCE;
}

uint32_t IStateWord(const DxContext* context, uint32_t drawFlags, uint32_t stateBits, uint32_t dirLightCount,
                    uint32_t pointLightCount) {
    if (drawFlags & DX_DRAW_WRAPPED_LIGHTING)
        stateBits |= DX_STATE_WRAPPED;
    return IClampLights(dirLightCount) | IClampLights(pointLightCount) << DX_VSKEY_PT_LIGHTS_SHIFT |
           IHazeMode(context, drawFlags) << DX_VSKEY_HAZE_SHIFT | stateBits << DX_VSKEY_STATE_SHIFT;
}

// The draw's value of a named constant (its table is sorted by index), null
// when the draw does not give it.
const float* IFindNamed(const DxNamedConstant constants[], uint32_t count, uint32_t index) {
    uint32_t low = 0, high = count;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (constants[mid].index < index)
            low = mid + 1;
        else
            high = mid;
    }
    return low < count && constants[low].index == index ? constants[low].value : nullptr;
}

// The device's own named constants, read once per selection and only when
// the map names one.
struct DxDeviceConstants {
    bool read;
    uint32_t count;
    const float* values; // 4 floats each
};

const float* IDeviceConstant(const DxContext* context, DxDeviceConstants* device, uint32_t index) {
    if (!device->read) {
        device->read = true;
        const DdiCallbacks& calls = IDxCallbacks();
        if (calls.deviceGetConstants)
            calls.deviceGetConstants(context->deviceIndex, &device->count, &device->values);
    }
    return index < device->count ? device->values + 4 * (size_t)index : nullptr;
}

// One register of a named constant. Registers 0-52 are cached and sent only
// when their bits change. A precompiled program's constant table may place
// a named constant above them: that register is sent every time, and one the
// device does not have is never sent (the call would fail).
void ISendNamed(DxContext* context, uint32_t reg, const float value[4]) {
    if (reg < SHADER_VS_CONSTANTS) {
        float* const cached = context->states.vsConstants[reg];
        if (!memcmp(cached, value, sizeof(context->states.vsConstants[0])))
            return;
        memcpy(cached, value, sizeof(context->states.vsConstants[0]));
    } else if (reg >= context->desc.vsConstants) {
        return;
    }
    DX_CHECK(context->device->SetVertexShaderConstantF(reg, value, 1));
}

} // namespace

void IDxShaderSelectVertexShader(DxContext* context, uint32_t shaderId, uint32_t drawFlags, uint32_t pass,
                                 uint32_t fvf, uint32_t dirLightCount, uint32_t pointLightCount,
                                 const DxNamedConstant constants[], uint32_t constantCount,
                                 uint32_t map[DX_BUILTIN_CONSTANTS]) {
    ASSERT(shaderId < context->shaders.byMaterial.Count());
    const DxShader* const shader = context->shaders.byMaterial[shaderId];
    ASSERT(shader);
    uint32_t vertexProgram = DDI_INVALID_ID, stateBits = 0, texCoordCount = 0;
    const uint32_t* texCoords = nullptr;
    shader->GetPassVertexInfo(pass, &vertexProgram, &stateBits, &texCoordCount, &texCoords);
    static_assert(DDI_INVALID_ID == DX_VS_GENERATED, "a pass without a program asks for a generated one");

    const uint32_t state = IStateWord(context, drawFlags, stateBits, dirLightCount, pointLightCount);
    const DxConstMap* constMap = nullptr;
    IDxVertexShader* const vertexShader =
        IDxVsCacheGet(context->shaders.vsCache, &constMap, vertexProgram, state, fvf, texCoordCount,
                      texCoords, context->maxBones);
    ASSERT(vertexShader);
    ASSERT(constMap);
    if (vertexShader != context->shaders.vertexShader) {
        context->shaders.vertexShader = vertexShader;
        DX_CHECK(context->device->SetVertexShader(vertexShader));
    }
    if (fvf != context->shaders.fvf) {
        context->shaders.fvf = fvf;
        IDxFvfSelect(context, fvf);
    }

    for (uint32_t i = 0; i < DX_BUILTIN_CONSTANTS; ++i)
        map[i] = 0xFFFFFFFF;
    DxDeviceConstants device = {};
    for (const DxConstMapEntry& entry : *constMap) {
        if (entry.index < DX_BUILTIN_CONSTANTS) {
            map[entry.index] = entry.reg;
            continue;
        }
        // Whatever register count the entry carries, a named constant is
        // one register.
        const uint32_t named = entry.index - DX_BUILTIN_CONSTANTS;
        const float* value = IFindNamed(constants, constantCount, named);
        if (!value)
            value = IDeviceConstant(context, &device, named);
        if (value)
            ISendNamed(context, entry.reg & DX_REGISTER_MASK, value);
    }
}
