// Post-processing internals shared by the effect state, the frame chain and
// their tests.
#pragma once

#include "engine/gr/grdevice.h"
#include "engine/gr/grtexobj.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// A critically damped spring of up to three components sharing one smooth
// time.
struct IPostProcSmooth {
    float time;
    float current[3];
    float target[3];
    float velocity[3];
};

// One step of dt seconds over the first count components. A smooth time at
// or below 0 has no finite spring: the value lands on its target.
void IPostProcSmoothStep(IPostProcSmooth* smooth, uint32_t count, float dt);

struct IPostProcEffects {
    IPostProcSmooth weight; // master weight W of the timed effects
    uint32_t effectBits;    // POSTPROC_EFFECT_*
    float baseBloom;
    IPostProcSmooth bloomOverride; // level
    IPostProcSmooth distortion;    // amplitude, frequency, speed
    float distortionTime;          // accumulated phase
    float motionBase[2];           // resting amount, zoom
    IPostProcSmooth motion;        // amount, zoom
    float tintBase[2];             // resting amount, saturation
    float tintBaseColour[3];       // red, green, blue
    IPostProcSmooth tint;          // amount, saturation
    IPostProcSmooth tintColour;    // red, green, blue

    // What the passes use.
    float bloomLevel;
    float motionAmount;
    float motionZoom;
    float tintAmount;
    float saturation;
    float tintColourOut[3];
    uint32_t activePasses; // POSTPROC_PASS_*

    uint32_t supportedMask; // 0xFFFFFFFF with support
    uint32_t ready;
};

const IPostProcEffects& IPostProcGetEffects();
uint32_t IPostProcGetBloomAddSmooth();

// Test seam: a device that would pass the support test is taken as one
// without support, so the direct path runs on the real driver.
void IPostProcForceUnsupported(bool force);

// The passes one frame runs: the active passes, the overlay pass when
// overlays are drawn, masked with the support; none when the device has no
// shader level or shows a developer view. The frame chain then also checks
// the targets (PostProcValidateTargets) when any pass is left.
uint32_t IPostProcRunMask(bool haveOverlays, int32_t shaderLevel, uint32_t debugMode);

// The pass that brings the scene (and the blurred bright image) back to the
// back buffer.
enum IPostProcFinal : uint32_t {
    IPOSTPROC_FINAL_NONE,          // the scene is already on the back buffer
    IPOSTPROC_FINAL_COPY,          // target 3 copied back for the overlays
    IPOSTPROC_FINAL_BLOOM,         // added bloom
    IPOSTPROC_FINAL_BLOOM_SCREEN,  // screen-blended bloom
    IPOSTPROC_FINAL_SATURATE,      // bloom with saturation
    IPOSTPROC_FINAL_SATURATE_TINT, // bloom with saturation and tint
    IPOSTPROC_FINAL_DISTORT,       // the distortion grid (tint included)
};
// The final pass for the passes run; a tint while the bloom is in screen
// mode takes the tint pass (screen blending has no tint variant) and is
// logged once.
IPostProcFinal IPostProcChooseFinal(uint32_t run);

// The direct path, for a device without post-processing or a frame without
// passes: the scene straight to the back buffer, the fallback quad added to
// models while there is bloom, the overlays drawn after the models. A
// nonzero clearColour clears colour and depth, zero only depth.
void IPostProcRenderDirect(TArray<HGrModel>* models, const TArray<HGrModel>* overlays, uint32_t clearColour,
                           const uint32_t* colour);

// The grey of the fallback quad that stands in for bloom on the direct path.
uint32_t IPostProcFallbackGrey(float bloomLevel, uint32_t addSmooth);

// The render-target set: the size each target was built at (0 x 0 for none),
// and whether a failed target test keeps post-processing off until the next
// PostProcInit.
struct IPostProcDims {
    uint32_t width, height;
};
IPostProcDims IPostProcGetTargetDims(uint32_t index);
bool IPostProcTargetsFailed();

// The pass geometry, position only, [0,1]^2 at depth 0: the unit quad, and
// the grid of GRID_EDGE x GRID_EDGE vertices that the distortion bends,
// stored row by row, two triangles a cell.
constexpr uint32_t IPOSTPROC_GRID_EDGE = 40;
void IPostProcQuadMesh(TArray<float>* positions, TArray<uint16_t>* indices);
void IPostProcGridMesh(TArray<float>* positions, TArray<uint16_t>* indices);

// The named constants of the passes, four floats each. Sizes are those of
// the source target (0, the back buffer, at full size).
void IPostProcConstScreenDimsInv(uint32_t source, float out[4]);
void IPostProcConstBlurParams(uint32_t source, float width, float out[4]);
// Bloom amount and saturation alike: kept inside the 0..1 range of the
// pixel programs' arithmetic with a little to spare at both ends.
void IPostProcConstLevel(float value, float out[4]);
void IPostProcConstTintColor(const float colour[3], float tintAmount, float out[4]);
void IPostProcConstTintColorComp(const float colour[3], float tintAmount, float out[4]);
void IPostProcConstDistortAFT(float amplitude, float frequency, float time, float out[4]);
void IPostProcConstMotionBlur(float amount, float zoom, float out[4]);

// ---------------------------------------------------------------------------
// The passes' materials and models
// ---------------------------------------------------------------------------
// The material data of the passes, complete material files written at build
// time from the programs' assembly (ks_postprocgen), in this order.
enum IPostProcMaterial : uint32_t {
    IPOSTPROC_MAT_COPY,
    IPOSTPROC_MAT_BRIGHT,
    IPOSTPROC_MAT_BLUR_H,
    IPOSTPROC_MAT_BLUR_V,
    IPOSTPROC_MAT_BLOOM,
    IPOSTPROC_MAT_BLOOM_SCREEN,
    IPOSTPROC_MAT_SATURATE,
    IPOSTPROC_MAT_SATURATE_TINT,
    IPOSTPROC_MAT_DISTORT,
    IPOSTPROC_MAT_ZOOM,
    IPOSTPROC_MATERIALS
};
struct IPostProcMaterialData {
    const uint8_t* bytes;
    uint32_t size;
};
IPostProcMaterialData IPostProcGetMaterialData(uint32_t material);

// The named constants, looked up once by PostProcInit.
enum IPostProcConst : uint32_t {
    IPOSTPROC_CONST_BLOOM_AMOUNT,
    IPOSTPROC_CONST_BLUR_PARAMS,
    IPOSTPROC_CONST_DISTORT_AFT,
    IPOSTPROC_CONST_MOTION_BLUR,
    IPOSTPROC_CONST_LEVELS,
    IPOSTPROC_CONST_SATURATION,
    IPOSTPROC_CONST_SCREEN_DIMS_INV,
    IPOSTPROC_CONST_TINT_COLOR,
    IPOSTPROC_CONST_TINT_COLOR_COMP,
    IPOSTPROC_CONST_TRANSFER_AMOUNT,
    IPOSTPROC_CONSTS
};
// The constant's index of the layer's named constants.
uint32_t IPostProcConstIndex(uint32_t constant);

// Makes target index current for a pass or the scene: a flush and a change
// of render target when it is not current already.
void IPostProcMakeCurrent(uint32_t index, bool useDepthBuffer);
// Copies the frame drawn so far into full-size target dest.
void IPostProcCopyBackBuffer(uint32_t dest);

// The pass cache: one model per slot, remade only when the material or the
// textures asked for change. Slots of the passes:
enum : uint32_t {
    IPOSTPROC_SLOT_COMBINE = 0, // the four bloom combines share it
    IPOSTPROC_SLOT_DISTORT = 1,
    IPOSTPROC_SLOT_BLUR_H = 2,
    IPOSTPROC_SLOT_BLUR_V = 3,
    IPOSTPROC_SLOT_COPY = 6,
    IPOSTPROC_SLOT_BRIGHT = 8,
    IPOSTPROC_SLOT_ZOOM = 10,
    IPOSTPROC_SLOTS = 13,
};
// Geometry of a slot's model.
enum : uint32_t {
    IPOSTPROC_MODE_QUAD = 0,
    IPOSTPROC_MODE_GRID = 1,
};
// The slot's model for the material over the textures (one or two).
HGrModel IPostProcPassModel(uint32_t slot, uint32_t material, uint32_t textureCount,
                            const HGrTexture textures[], uint32_t mode);
// How many pass materials were made since the start: what the cache saves.
uint32_t IPostProcPassBuildCount();
// Closes the slot models and the geosets (the device is going).
void IPostProcReleasePasses();
