// Shader objects: one per material id and device, made on first use and
// kept until the material is released or the device reset.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"

DxShader::DxShader(DxContext* context, uint32_t shaderId) : m_context(context), m_shaderId(shaderId) {
    ASSERT(shaderId < context->shaders.byMaterial.Count());
    ASSERT(!context->shaders.byMaterial[shaderId]);
    context->shaders.byMaterial[shaderId] = this;
    TList<DxShader>& list = context->shaders.all;
    if (list.LinkOffset() == LINK_OFFSET_UNINIT)
        list.SetLinkOffset((uintptr_t)&m_link - (uintptr_t)this);
    list.Link(this);
}

DxShader::~DxShader() {
    ASSERT(m_context->shaders.byMaterial[m_shaderId] == this);
    m_context->shaders.byMaterial[m_shaderId] = nullptr;
    m_context->shaders.all.Unlink(this);
}

DxShader* IDxShaderGet(DxContext* context, uint32_t shaderId) {
    ASSERT(shaderId != DDI_INVALID_ID);
    TArray<DxShader*>& shaders = context->shaders.byMaterial;
    const uint32_t old = shaders.Count();
    if (old <= shaderId) {
        shaders.SetCount(shaderId + 1);
        shaders.Zero(old, shaderId + 1 - old);
    }
    // A precompiled material gets its own shader first, and falls through to
    // the stage shader when that has no usable pass.
    const DdiCallbacks& calls = IDxCallbacks();
    if (!shaders[shaderId] && calls.materialIsBinary && calls.materialIsBinary(shaderId)) {
        IDxBinaryShaderCreate(context, shaderId);
        DxShader* const binary = shaders[shaderId];
        ASSERT(binary);
        if (!binary->GetPassCount()) {
            delete binary;
            ASSERT(!shaders[shaderId]);
        }
    }
    if (!shaders[shaderId])
        IDxStageShaderCreate(context, shaderId);
    DxShader* const shader = shaders[shaderId];
    ASSERT(shader);
    return shader;
}

bool IDxShaderApplyPass(DxContext* context, uint32_t shaderId, uint32_t pass, DxPassBinding* binding,
                        bool* isLastPass) {
    DxShader* const shader = IDxShaderGet(context, shaderId);
    const uint32_t passCount = shader->GetPassCount();
    if (!passCount)
        return false;
    *isLastPass = pass + 1 == passCount;
    return shader->ApplyPass(pass, binding);
}

void IDxShaderRelease(DxContext* context, uint32_t shaderId) {
    TArray<DxShader*>& shaders = context->shaders.byMaterial;
    if (shaderId >= shaders.Count())
        return;
    delete shaders[shaderId];
    ASSERT(context->shaders.byMaterial[shaderId] == nullptr);
}

uint32_t IDxShaderValidate(DxContext* context, uint32_t shaderId) {
    return IDxShaderGet(context, shaderId)->IsValid() ? DDI_RESULT_OK : DDI_RESULT_FAILED;
}

void IDxShaderDestroyAll(DxContext* context) {
    while (DxShader* const shader = context->shaders.all.Head())
        delete shader;
    // After the shaders, which release their programs' ids; every Direct3D
    // shader goes with the cache, and the device holds none the driver knows.
    IDxVsCacheDestroy(context->shaders.vsCache);
    context->shaders.vsCache = nullptr;
    context->shaders.vertexShader = nullptr;
    context->shaders.fvf = 0;
}
