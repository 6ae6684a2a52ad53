// Material sets of a model instance, standing in until model materials
// exist: plain grey, opaque in the normal set and blended in the fade set.

#include "engine/model/modelmtlsetint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "engine/gr/grbuild.h"
#include "engine/model/mdlgeometry.h"

namespace {

// Grey; the fade set's alpha just below opaque makes its materials blend by
// alpha, which the submodel colour then lowers.
constexpr uint32_t NORMAL_GREY = 0xFF808080;
constexpr uint32_t FADE_GREY = 0xFE808080;

// Solid colours of the built-in textures, ARGB, in creation order.
constexpr uint32_t BUILTIN_TEXTURE_COLORS[MODEL_BUILTIN_TEXTURES] = {
    0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF300000, 0xFFFF0000, 0xFF003000,
    0xFF00FF00, 0xFFFFFFFF, 0x99000000, 0x60FF0000, 0x6000FF00, 0x600000FF,
};

uint32_t s_materialMode = 0;
bool s_texInitialized = false;
HGrTexture s_builtinTextures[MODEL_BUILTIN_TEXTURES];
HGrMaterialProgram s_builtinProgram;

void CreateBuiltins() {
    ASSERTMSG(!s_texInitialized, "!s_texInitialized");
    for (uint32_t i = 0; i < MODEL_BUILTIN_TEXTURES; ++i)
        s_builtinTextures[i] = GrBuildColorTexture(&BUILTIN_TEXTURE_COLORS[i]);
    s_texInitialized = true;
}

void EnsureBuiltins() {
    if (!s_texInitialized)
        CreateBuiltins();
}

} // namespace

HGrTexture IModelBuiltinTexture(uint32_t index) {
    ASSERT(index < MODEL_BUILTIN_TEXTURES);
    EnsureBuiltins();
    return s_builtinTextures[index];
}

HGrMaterialProgram IModelBuiltinProgram() {
    EnsureBuiltins();
    return s_builtinProgram;
}

void ModelSetMaterialMode(uint32_t mode) {
    ASSERT(mode <= 1);
    s_materialMode = mode;
}

uint32_t ModelGetMaterialMode() {
    return s_materialMode;
}

CModelMaterialSet* IModelMaterialSetCreate(const CModelGeometry& geom, uint32_t key) {
    const uint32_t count = geom.m_layeredMtlCount + geom.m_binaryMtls.mtlCount;
    CModelMaterialSet* const set = (CModelMaterialSet*)MEM_ALLOC_ZERO(sizeof(CModelMaterialSet));
    set->m_key = key;
    set->m_count = count;
    set->m_mtls = (HGrMaterial*)MEM_ALLOC_ZERO(sizeof(HGrMaterial) * (count ? count : 1));
    const uint32_t color = key == MODEL_MTL_SET_FADE ? FADE_GREY : NORMAL_GREY;
    for (uint32_t i = 0; i < count; ++i)
        set->m_mtls[i] = GrBuildColorMaterial(&color);
    return set;
}

void IModelMaterialSetRelease(CModelMaterialSet* set) {
    if (!set)
        return;
    for (uint32_t i = 0; i < set->m_count; ++i)
        HandleCloseSafe((HHandle)set->m_mtls[i]);
    MemFree(set->m_mtls);
    MemFree(set);
}

HGrMaterial IModelMaterialSetGet(const CModelMaterialSet* set, uint32_t mtlIndex) {
    ASSERT(set);
    const HGrMaterial material = mtlIndex < set->m_count ? set->m_mtls[mtlIndex] : nullptr;
    ASSERTMSG(material, "mtls[mtlIndex]");
    return material;
}
