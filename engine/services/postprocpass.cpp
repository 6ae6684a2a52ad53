// Post-process passes: one full-screen model per pass, drawn through the
// layer's model renderer with a material of the passes' material data.
//
// A pass's model lives in a slot of the pass cache and is remade only when
// the pass asks for other material data or other textures: the chain asks
// for the same ones frame after frame, and the constants it changes go to
// the device without touching the model.

#include "engine/services/postprocint.h"
#include "engine/services/postproctarget.h"

#include "engine/gr/grconst.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"

namespace {

// Clamping, no depth test and no depth writes, unlit, without fog: the
// passes paint the screen, they take no part in the scene.
constexpr uint32_t PASS_MATERIAL_FLAGS = 0x3E0;
// The render call's flags: the single model keeps its depth order.
constexpr uint32_t PASS_RENDER_FLAGS = GR_RENDER_KEEP_DEPTHS;

struct IPassSlot {
    const uint8_t* data;
    HGrModel model;
    uint32_t mode;
    HGrTexture textures[2];
};

// Released with the targets when the device goes (PostProcShutdown). A
// program that ends without that leaves the models to the end of the
// process: closing them from a static destructor would reach into the
// layer's id tables, which may be torn down already.
struct IPassCache {
    HGrGeoset geosets[2]; // by mode
    IPassSlot slots[IPOSTPROC_SLOTS];
    uint32_t builds;
};

IPassCache s_passCache = {};

// The geosets own their arrays: the quad's are copied, the grid's handed
// over.
HGrGeoset IBuildGeoset(uint32_t mode) {
    TArray<float> positions;
    TArray<uint16_t> indices;
    if (mode == IPOSTPROC_MODE_QUAD) {
        IPostProcQuadMesh(&positions, &indices);
        return GrGeosetCreate(positions.Count() / 3, GR_FVF_POSITION, positions.Data(), indices.Count(),
                              indices.Data(), 0);
    }
    ASSERT(mode == IPOSTPROC_MODE_GRID);
    IPostProcGridMesh(&positions, &indices);
    void* const vertices = MemDup(positions.Data(), positions.Count() * sizeof(float), 0, __FILE__, __LINE__);
    void* const indexBlock =
        MemDup(indices.Data(), indices.Count() * sizeof(uint16_t), 0, __FILE__, __LINE__);
    return GrGeosetCreate(positions.Count() / 3, GR_FVF_POSITION, vertices, indices.Count(),
                          (const uint16_t*)indexBlock, GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
}

HGrGeoset IGeoset(uint32_t mode) {
    ASSERT(mode <= IPOSTPROC_MODE_GRID);
    HGrGeoset& geoset = s_passCache.geosets[mode];
    if (!geoset)
        geoset = IBuildGeoset(mode);
    ASSERT(geoset);
    return geoset;
}

// The model draws in clip space through its programs; it still gets
// identity transforms and the frustum they make, so that the renderer's
// culling sees the unit square on screen. The caller's transforms come back
// as they were.
HGrModel ICreatePassModel(HGrGeoset geoset, HGrMaterial material) {
    const HHandle geometry = (HHandle)geoset;
    const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    ASSERT(model);
    static const uint32_t kTransforms[] = {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION};
    for (const uint32_t transform : kTransforms) {
        GrTransformPush(transform);
        GrTransformLoadIdentity(transform);
    }
    GrModelSetTransform(model, 0);
    GrModelAttachFrustum(model);
    for (const uint32_t transform : kTransforms)
        GrTransformPop(transform, 1);
    return model;
}

HGrTexture ISourceTexture(uint32_t index) {
    const HGrTexture texture = PostProcGetTarget(index);
    // Passes read texture targets; the back buffer is read by a copy alone.
    ASSERT(texture);
    return texture;
}

void ISetConstant(uint32_t constant, const float value[4]) {
    GrDeviceSetConstant(nullptr, IPostProcConstIndex(constant), value);
}

void ISetScreenDimsInv(uint32_t source) {
    float value[4];
    IPostProcConstScreenDimsInv(source, value);
    ISetConstant(IPOSTPROC_CONST_SCREEN_DIMS_INV, value);
}

void ISetLevel(uint32_t constant, float level) {
    float value[4];
    IPostProcConstLevel(level, value);
    ISetConstant(constant, value);
}

void ISetTint(float tintAmount, const float tintColour[3]) {
    ASSERT(tintColour);
    float value[4];
    IPostProcConstTintColor(tintColour, tintAmount, value);
    ISetConstant(IPOSTPROC_CONST_TINT_COLOR, value);
    IPostProcConstTintColorComp(tintColour, tintAmount, value);
    ISetConstant(IPOSTPROC_CONST_TINT_COLOR_COMP, value);
}

// Draws the slot's model for the material over the textures into dst.
void IDrawPass(uint32_t slot, uint32_t material, uint32_t textureCount, const HGrTexture textures[],
               uint32_t mode, uint32_t dst) {
    const HGrModel model = IPostProcPassModel(slot, material, textureCount, textures, mode);
    IPostProcMakeCurrent(dst, dst == 0);
    GrDeviceRenderModels(nullptr, 1, &model, PASS_RENDER_FLAGS);
    GrDeviceFlush(nullptr);
}

void IFullScreenPass(uint32_t src, uint32_t dst, uint32_t slot, uint32_t material) {
    const HGrTexture texture = ISourceTexture(src);
    IDrawPass(slot, material, 1, &texture, IPOSTPROC_MODE_QUAD, dst);
}

// The combines read the scene and the bloom; the constants they share.
void ICombineConstants(uint32_t scene, float amount) {
    ISetScreenDimsInv(scene);
    ISetLevel(IPOSTPROC_CONST_BLOOM_AMOUNT, amount);
}

void ICombinePass(uint32_t scene, uint32_t bloom, uint32_t dst, uint32_t slot, uint32_t material,
                  uint32_t mode) {
    const HGrTexture textures[2] = {ISourceTexture(scene), ISourceTexture(bloom)};
    IDrawPass(slot, material, 2, textures, mode, dst);
}

} // namespace

// ---------------------------------------------------------------------------
// The pass cache
// ---------------------------------------------------------------------------

HGrModel IPostProcPassModel(uint32_t slot, uint32_t material, uint32_t textureCount,
                            const HGrTexture textures[], uint32_t mode) {
    ASSERT(slot < IPOSTPROC_SLOTS);
    ASSERT(textureCount == 1 || textureCount == 2);
    ASSERT(textures && textures[0]);
    ASSERT(textureCount == 1 || textures[1]);
    const IPostProcMaterialData data = IPostProcGetMaterialData(material);
    IPassSlot& entry = s_passCache.slots[slot];
    const HGrTexture second = textureCount == 2 ? textures[1] : nullptr;
    if (entry.model && entry.data == data.bytes && entry.mode == mode && entry.textures[0] == textures[0] &&
        entry.textures[1] == second)
        return entry.model;

    const HGrMaterial made = GrMaterialCreateFromData(data.size, data.bytes, textureCount, textures, 0,
                                                      nullptr, PASS_MATERIAL_FLAGS);
    ASSERT(made);
    if (!entry.model) {
        entry.model = ICreatePassModel(IGeoset(mode), made);
    } else {
        if (entry.mode != mode)
            GrModelSetSubmodelGeoset(entry.model, 0, (HHandle)IGeoset(mode));
        GrModelSetMaterial(entry.model, made);
    }
    HandleClose((HHandle)made);
    entry.data = data.bytes;
    entry.mode = mode;
    entry.textures[0] = textures[0];
    entry.textures[1] = second;
    ++s_passCache.builds;
    return entry.model;
}

uint32_t IPostProcPassBuildCount() {
    return s_passCache.builds;
}

void IPostProcReleasePasses() {
    for (IPassSlot& entry : s_passCache.slots) {
        HandleCloseSafe((HHandle)entry.model);
        entry = {};
    }
    for (HGrGeoset& geoset : s_passCache.geosets) {
        HandleCloseSafe((HHandle)geoset);
        geoset = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Passes
// ---------------------------------------------------------------------------

void PostProcCopy(uint32_t src, uint32_t dst) {
    ASSERT(src < POSTPROC_TARGETS && dst < POSTPROC_TARGETS);
    if (src == 0) {
        IPostProcCopyBackBuffer(dst);
        return;
    }
    ISetScreenDimsInv(src);
    IFullScreenPass(src, dst, IPOSTPROC_SLOT_COPY, IPOSTPROC_MAT_COPY);
}

void PostProcBrightDownsample(uint32_t src, uint32_t dst) {
    ISetScreenDimsInv(src);
    IFullScreenPass(src, dst, IPOSTPROC_SLOT_BRIGHT, IPOSTPROC_MAT_BRIGHT);
}

void PostProcBlurH(uint32_t src, uint32_t dst, float width) {
    float value[4];
    IPostProcConstBlurParams(src, width, value);
    ISetConstant(IPOSTPROC_CONST_BLUR_PARAMS, value);
    IFullScreenPass(src, dst, IPOSTPROC_SLOT_BLUR_H, IPOSTPROC_MAT_BLUR_H);
}

void PostProcBlurV(uint32_t src, uint32_t dst, float width) {
    float value[4];
    IPostProcConstBlurParams(src, width, value);
    ISetConstant(IPOSTPROC_CONST_BLUR_PARAMS, value);
    IFullScreenPass(src, dst, IPOSTPROC_SLOT_BLUR_V, IPOSTPROC_MAT_BLUR_V);
}

void PostProcBloomCombine(uint32_t scene, uint32_t bloom, uint32_t dst, float amount) {
    ICombineConstants(scene, amount);
    ICombinePass(scene, bloom, dst, IPOSTPROC_SLOT_COMBINE, IPOSTPROC_MAT_BLOOM, IPOSTPROC_MODE_QUAD);
}

void PostProcBloomScreen(uint32_t scene, uint32_t bloom, uint32_t dst, float amount) {
    ICombineConstants(scene, amount);
    ICombinePass(scene, bloom, dst, IPOSTPROC_SLOT_COMBINE, IPOSTPROC_MAT_BLOOM_SCREEN, IPOSTPROC_MODE_QUAD);
}

void PostProcBloomSaturate(uint32_t scene, uint32_t bloom, uint32_t dst, float amount, float saturation) {
    ICombineConstants(scene, amount);
    ISetLevel(IPOSTPROC_CONST_SATURATION, saturation);
    ICombinePass(scene, bloom, dst, IPOSTPROC_SLOT_COMBINE, IPOSTPROC_MAT_SATURATE, IPOSTPROC_MODE_QUAD);
}

void PostProcBloomSaturateTint(uint32_t scene, uint32_t bloom, uint32_t dst, float amount, float tintAmount,
                               float saturation, const float tintColour[3]) {
    ICombineConstants(scene, amount);
    ISetLevel(IPOSTPROC_CONST_SATURATION, saturation);
    ISetTint(tintAmount, tintColour);
    ICombinePass(scene, bloom, dst, IPOSTPROC_SLOT_COMBINE, IPOSTPROC_MAT_SATURATE_TINT, IPOSTPROC_MODE_QUAD);
}

void PostProcDistort(uint32_t scene, uint32_t bloom, uint32_t dst, float amount, float tintAmount,
                     float saturation, const float tintColour[3], float distortAmplitude,
                     float distortFrequency, float distortTime) {
    ICombineConstants(scene, amount);
    ISetLevel(IPOSTPROC_CONST_SATURATION, saturation);
    ISetTint(tintAmount, tintColour);
    float value[4];
    IPostProcConstDistortAFT(distortAmplitude, distortFrequency, distortTime, value);
    ISetConstant(IPOSTPROC_CONST_DISTORT_AFT, value);
    ICombinePass(scene, bloom, dst, IPOSTPROC_SLOT_DISTORT, IPOSTPROC_MAT_DISTORT, IPOSTPROC_MODE_GRID);
}

void PostProcZoomFeedback(uint32_t src, uint32_t dst, float amount, float zoom) {
    ISetScreenDimsInv(src);
    float value[4];
    IPostProcConstMotionBlur(amount, zoom, value);
    ISetConstant(IPOSTPROC_CONST_MOTION_BLUR, value);
    IFullScreenPass(src, dst, IPOSTPROC_SLOT_ZOOM, IPOSTPROC_MAT_ZOOM);
}
