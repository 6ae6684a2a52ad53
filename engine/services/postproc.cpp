#include "engine/services/postproc.h"
#include "engine/services/postprocint.h"
#include "engine/services/postprocseam.h"
#include "engine/services/postproctarget.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <cmath>

namespace {

// The driver's capability word: 0x80000 and 0x100000 say textures can be
// render targets, 0x4000 that they may have any size; 0x200 marks targets
// the device cannot draw into.
constexpr uint32_t POSTPROC_CAPS_TESTED = 0x84200;
constexpr uint32_t POSTPROC_CAPS_NEEDED = 0x84000;
constexpr int32_t POSTPROC_MIN_VIDEO_MEMORY = 0x2000000;

// Values this small are taken as none: below one step of an 8-bit channel
// after the passes' own scaling.
constexpr float POSTPROC_EPSILON = 1.0f / 512.0f;
// Below this saturation the grey mix shows.
constexpr float POSTPROC_SATURATION_FULL = 0.98f;
constexpr float POSTPROC_BYTE_SCALE = 0.003921569f;
// The waves' phase enters them only through sines: it is kept within one
// turn, where a float still resolves a frame's step after hours of play.
constexpr float POSTPROC_TWO_PI = 6.2831853f;

IPostProcSmooth ISmoothAt(float time) {
    IPostProcSmooth smooth = {};
    smooth.time = time;
    return smooth;
}

IPostProcEffects IInitialEffects() {
    IPostProcEffects e = {};
    e.weight = ISmoothAt(1.0f);
    e.bloomOverride = ISmoothAt(1.0f);
    e.distortion = ISmoothAt(1.0f);
    e.motion = ISmoothAt(1.0f);
    e.tint = ISmoothAt(1.0f);
    e.tintColour = ISmoothAt(1.0f);
    e.motionBase[1] = 1.0f;
    e.tintBase[1] = 1.0f;
    for (float& c : e.tintBaseColour)
        c = 1.0f;
    e.motionZoom = 1.0f;
    e.saturation = 1.0f;
    for (float& c : e.tintColourOut)
        c = 1.0f;
    return e;
}

IPostProcEffects s_effects = IInitialEffects();
uint32_t s_bloomAddSmooth = 0;
bool s_forceUnsupported = false;
bool s_screenTintLogged = false;
HGrModel s_fallbackQuad = nullptr;

// Blue, green, red bytes to red, green, blue floats.
void IColourFromBytes(const uint8_t bytes[3], float colour[3]) {
    ASSERT(bytes);
    colour[0] = bytes[2] * POSTPROC_BYTE_SCALE;
    colour[1] = bytes[1] * POSTPROC_BYTE_SCALE;
    colour[2] = bytes[0] * POSTPROC_BYTE_SCALE;
}

float IBlend(float base, float timed, float weight) {
    return base + (timed - base) * weight;
}

void IUpdateAlive(float dt) {
    IPostProcEffects& e = s_effects;
    // While effects are alive W takes a second step: it moves twice as fast
    // as its smooth time alone gives.
    IPostProcSmoothStep(&e.weight, 1, dt);
    const float w = e.weight.current[0];
    if (e.effectBits & POSTPROC_EFFECT_DISTORT) {
        IPostProcSmoothStep(&e.distortion, 3, dt);
        e.distortionTime = std::fmod(e.distortionTime + dt * e.distortion.current[2], POSTPROC_TWO_PI);
    }
    e.bloomLevel = e.baseBloom;
    if (e.effectBits & POSTPROC_EFFECT_BLOOM) {
        IPostProcSmoothStep(&e.bloomOverride, 1, dt);
        e.bloomLevel = IBlend(e.baseBloom, e.bloomOverride.current[0], w);
    }
    e.motionAmount = e.motionBase[0];
    e.motionZoom = e.motionBase[1];
    if (e.effectBits & POSTPROC_EFFECT_MOTION_BLUR) {
        IPostProcSmoothStep(&e.motion, 2, dt);
        e.motionAmount = IBlend(e.motionBase[0], e.motion.current[0], w);
        e.motionZoom = IBlend(e.motionBase[1], e.motion.current[1], w);
    }
    if (!(e.effectBits & POSTPROC_EFFECT_TINT)) {
        e.tintAmount = e.tintBase[0];
        e.saturation = e.tintBase[1];
        for (uint32_t i = 0; i < 3; ++i)
            e.tintColourOut[i] = e.tintBaseColour[i];
        return;
    }
    IPostProcSmoothStep(&e.tint, 2, dt);
    IPostProcSmoothStep(&e.tintColour, 3, dt);
    e.tintAmount = IBlend(e.tintBase[0], e.tint.current[0], w);
    e.saturation = IBlend(e.tintBase[1], e.tint.current[1], w);
    // The colour eases from last frame's output rather than from the base.
    for (uint32_t i = 0; i < 3; ++i)
        e.tintColourOut[i] += (e.tintColour.current[i] - e.tintColourOut[i]) * w;
}

void IUpdateDead() {
    IPostProcEffects& e = s_effects;
    e.bloomLevel = e.baseBloom;
    e.motionAmount = e.motionBase[0];
    e.motionZoom = e.motionBase[1];
    e.tintAmount = e.tintBase[0];
    e.saturation = e.tintBase[1];
    for (uint32_t i = 0; i < 3; ++i)
        e.tintColourOut[i] = e.tintBaseColour[i];
    e.effectBits = 0;
}

// A full-screen quad of white texels whose material brightens what lies
// below it by the model's colour.
HGrModel IBuildFallbackQuad() {
    constexpr uint32_t TEXOP_BRIGHTEN = 14;
    constexpr uint32_t TEXFLAGS = 26;
    constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
    constexpr uint32_t SORT_ORDER = 15;
    const uint32_t white = 0xFFFFFFFFu;
    const HGrTexture texture = GrBuildColorTexture(&white);
    ASSERT(texture);
    const HGrMaterial material = GrMaterialCreate(1, &texture, &TEXOP_BRIGHTEN, &TEXFLAGS, nullptr, nullptr,
                                                  MATERIAL_FLAGS, SORT_ORDER);
    HandleClose((HHandle)texture);
    ASSERT(material);
    const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const HGrModel model = GrBuildQuadModel(rect, 0.0f, 1, material);
    HandleClose((HHandle)material);
    ASSERT(model);
    // The quad keeps its own camera: the unit square fills the screen
    // whatever the scene's camera is. The caller's transforms come back as
    // they were.
    static const uint32_t kTransforms[] = {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION};
    for (const uint32_t transform : kTransforms) {
        GrTransformPush(transform);
        GrTransformLoadIdentity(transform);
    }
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1.0f);
    GrModelAttachFrustum(model);
    GrModelSetTransform(model, 0);
    for (const uint32_t transform : kTransforms)
        GrTransformPop(transform, 1);
    return model;
}

} // namespace

void IPostProcRenderDirect(TArray<HGrModel>* models, const TArray<HGrModel>* overlays, uint32_t clearColour,
                           const uint32_t* colour) {
    ASSERT(models);
    ASSERT(colour);
    // Developer views replace every material, the quad's included.
    if (s_effects.bloomLevel > 0.0f && GrDeviceGetDebugMode(nullptr) <= 1) {
        if (!s_fallbackQuad)
            s_fallbackQuad = IBuildFallbackQuad();
        const uint32_t g = IPostProcFallbackGrey(s_effects.bloomLevel, s_bloomAddSmooth);
        const uint32_t argb = g << 24 | g << 16 | g << 8 | g;
        GrModelSetColor(s_fallbackQuad, &argb);
        models->Add(s_fallbackQuad);
    }
    GrDeviceClear(nullptr, clearColour ? GR_CLEAR_COLOR | GR_CLEAR_DEPTH : GR_CLEAR_DEPTH, colour);
    GrDeviceRenderModels(nullptr, models->Count(), models->Data(), 0);
    GrDeviceFlush(nullptr);
    // A device without post-processing still shows the overlays (a pre-game
    // screen collects models there that the main list does not hold).
    if (!overlays || !overlays->Count())
        return;
    GrDeviceRenderModels(nullptr, overlays->Count(), overlays->Data(), GR_RENDER_SORT_ORDER_16);
    GrDeviceFlush(nullptr);
}

namespace {

// The frame through the passes: the scene into the scene target (or, when
// the back buffer is multisampled or the last frame is zoomed over it, into
// the back buffer and then copied), the bloom downsampled and blurred at a
// quarter of the size, and the final pass back onto the back buffer.
void IRenderPasses(uint32_t run, const TArray<HGrModel>& models, uint32_t clearFlags,
                   const uint32_t* colour) {
    const IPostProcEffects& e = s_effects;
    if (!GrDeviceGetMetric(nullptr, GR_METRIC_ANTIALIAS) && !(run & POSTPROC_PASS_ZOOM)) {
        PostProcBeginTarget(3, clearFlags, colour);
        PostProcRenderModelsTo(3, models.Count(), models.Data());
    } else {
        PostProcBeginTarget(0, clearFlags, colour);
        PostProcRenderModelsTo(0, models.Count(), models.Data());
        // Target 3 still holds the last frame.
        if (run & POSTPROC_PASS_ZOOM)
            PostProcZoomFeedback(3, 0, e.motionAmount, e.motionZoom);
        PostProcCopy(0, 3);
    }
    const IPostProcFinal final = IPostProcChooseFinal(run);
    if (final == IPOSTPROC_FINAL_NONE)
        return;
    if (final == IPOSTPROC_FINAL_COPY) {
        PostProcCopy(3, 0);
        return;
    }
    PostProcBrightDownsample(3, 1);
    PostProcBlurH(1, 2, 1.0f);
    PostProcBlurV(2, 1, 1.0f);
    PostProcBlurH(1, 2, 1.0f);
    PostProcBlurV(2, 1, 1.0f);
    switch (final) {
    case IPOSTPROC_FINAL_BLOOM:
        PostProcBloomCombine(3, 1, 0, e.bloomLevel);
        break;
    case IPOSTPROC_FINAL_BLOOM_SCREEN:
        PostProcBloomScreen(3, 1, 0, e.bloomLevel);
        break;
    case IPOSTPROC_FINAL_SATURATE:
        PostProcBloomSaturate(3, 1, 0, e.bloomLevel, e.saturation);
        break;
    case IPOSTPROC_FINAL_SATURATE_TINT:
        PostProcBloomSaturateTint(3, 1, 0, e.bloomLevel, e.tintAmount, e.saturation, e.tintColourOut);
        break;
    case IPOSTPROC_FINAL_DISTORT:
        PostProcDistort(3, 1, 0, e.bloomLevel, e.tintAmount, e.saturation, e.tintColourOut,
                        e.distortion.current[0] * e.weight.current[0], e.distortion.current[1],
                        e.distortionTime);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(final);
    }
}

} // namespace

void PostProcRender(TArray<HGrModel>* models, const TArray<HGrModel>* overlays, uint32_t clearColour,
                    const uint32_t* colour) {
    ASSERT(models);
    ASSERT(colour);
    const bool haveOverlays = overlays && overlays->Count();
    uint32_t run = IPostProcRunMask(haveOverlays, GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL),
                                    GrDeviceGetDebugMode(nullptr));
    if (run && !PostProcValidateTargets())
        run = 0;
    if (!run) {
        IPostProcRenderDirect(models, overlays, clearColour, colour);
        return;
    }
    IRenderPasses(run, *models, clearColour ? GR_CLEAR_COLOR | GR_CLEAR_DEPTH : GR_CLEAR_DEPTH, colour);
    PostProcEndTargets();
    if (!haveOverlays)
        return;
    GrDeviceRenderModels(nullptr, overlays->Count(), overlays->Data(), GR_RENDER_SORT_ORDER_16);
    GrDeviceFlush(nullptr);
}

// ---------------------------------------------------------------------------
// Internals
// ---------------------------------------------------------------------------

void IPostProcSmoothStep(IPostProcSmooth* smooth, uint32_t count, float dt) {
    ASSERT(smooth);
    ASSERT(count >= 1 && count <= 3);
    // A smooth time of 0 would make omega infinite and the value NaN; the
    // callers mean "at once" by it (cinematic times of 0 ms).
    if (!(smooth->time > 0.0f)) {
        for (uint32_t i = 0; i < count; ++i) {
            smooth->current[i] = smooth->target[i];
            smooth->velocity[i] = 0.0f;
        }
        return;
    }
    const float omega = 2.0f / smooth->time;
    const float x = omega * dt;
    const float k = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
    for (uint32_t i = 0; i < count; ++i) {
        const float change = smooth->current[i] - smooth->target[i];
        const float temp = (smooth->velocity[i] + omega * change) * dt;
        smooth->velocity[i] = (smooth->velocity[i] - omega * temp) * k;
        smooth->current[i] = smooth->target[i] + (change + temp) * k;
    }
}

const IPostProcEffects& IPostProcGetEffects() {
    return s_effects;
}

uint32_t IPostProcGetBloomAddSmooth() {
    return s_bloomAddSmooth;
}

void IPostProcForceUnsupported(bool force) {
    s_forceUnsupported = force;
}

uint32_t IPostProcRunMask(bool haveOverlays, int32_t shaderLevel, uint32_t debugMode) {
    uint32_t run = s_effects.activePasses;
    if (haveOverlays)
        run |= POSTPROC_PASS_OVERLAY;
    run &= s_effects.supportedMask;
    // Developer views 2 to 5 replace the materials, the passes' included.
    if (shaderLevel == 0 || debugMode > 1)
        return 0;
    return run;
}

IPostProcFinal IPostProcChooseFinal(uint32_t run) {
    if (!(run & (POSTPROC_PASS_BLOOM | POSTPROC_PASS_TINT)))
        return (run & POSTPROC_PASS_OVERLAY) ? IPOSTPROC_FINAL_COPY : IPOSTPROC_FINAL_NONE;
    if (s_effects.effectBits & POSTPROC_EFFECT_DISTORT)
        return IPOSTPROC_FINAL_DISTORT;
    if (!(run & POSTPROC_PASS_TINT))
        return s_bloomAddSmooth ? IPOSTPROC_FINAL_BLOOM_SCREEN : IPOSTPROC_FINAL_BLOOM;
    // Map data set the screen mode and game events start tints, so the pair
    // happens; screen blending has no tint variant, and the tint is the
    // effect the player was meant to see.
    if (s_bloomAddSmooth && !s_screenTintLogged) {
        s_screenTintLogged = true;
        LogPrint(2, u"PostProc: a tint draws its bloom added, not screen-blended");
    }
    return s_effects.tintAmount > 0.0f ? IPOSTPROC_FINAL_SATURATE_TINT : IPOSTPROC_FINAL_SATURATE;
}

uint32_t IPostProcFallbackGrey(float bloomLevel, uint32_t addSmooth) {
    const float k = addSmooth ? 0.125f : 0.25f;
    const float g = std::floor(bloomLevel * k * 255.0f + 128.0f);
    // Also catches NaN and keeps the conversion defined.
    if (!(g < 255.0f))
        return 255;
    return g > 0.0f ? (uint32_t)g : 0;
}

// ---------------------------------------------------------------------------
// Support
// ---------------------------------------------------------------------------

void PostProcDetectSupport() {
    s_effects.supportedMask = 0;
    const uint32_t caps = (uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const int32_t videoMemory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
    if (!s_forceUnsupported && (caps & POSTPROC_CAPS_TESTED) == POSTPROC_CAPS_NEEDED &&
        videoMemory >= POSTPROC_MIN_VIDEO_MEMORY) {
        s_effects.supportedMask = 0xFFFFFFFFu;
        PostProcInit(POSTPROC_TARGETS_ALL);
    }
    s_effects.ready = 1;
}

bool PostProcIsReady() {
    return s_effects.ready != 0;
}

bool PostProcIsSupported() {
    return s_effects.supportedMask != 0;
}

void PostProcReset() {
    PostProcShutdown();
    PostProcClearEffects();
    s_effects.supportedMask = 0;
    s_effects.ready = 0;
    s_screenTintLogged = false;
    HandleCloseSafe((HHandle)s_fallbackQuad);
    s_fallbackQuad = nullptr;
}

void PostProcClearEffects() {
    IPostProcEffects& e = s_effects;
    e.weight.current[0] = 0.0f;
    e.weight.target[0] = 0.0f;
    e.baseBloom = 0.0f;
    s_bloomAddSmooth = 0;
    e.effectBits = 0;
    e.motionBase[0] = 0.0f;
    e.motionBase[1] = 1.0f;
    e.tintBase[0] = 0.0f;
    e.tintBase[1] = 1.0f;
    for (float& c : e.tintBaseColour)
        c = 1.0f;
}

// ---------------------------------------------------------------------------
// Resting state and timed effects
// ---------------------------------------------------------------------------

void PostProcSetBloom(float level, uint32_t addSmooth) {
    s_effects.baseBloom = level;
    s_bloomAddSmooth = addSmooth;
}

void PostProcSetEnvironmentTint(float amount, const uint8_t colour[3], float saturation) {
    s_effects.tintBase[0] = amount;
    s_effects.tintBase[1] = saturation;
    IColourFromBytes(colour, s_effects.tintBaseColour);
}

void PostProcFadeIn(float seconds) {
    s_effects.weight.time = seconds;
    s_effects.weight.target[0] = 1.0f;
}

void PostProcFadeOut(float seconds) {
    s_effects.weight.target[0] = 0.0f;
    if (seconds == 0.0f) {
        s_effects.weight.current[0] = 0.0f;
        return;
    }
    s_effects.weight.time = seconds;
}

// The cinematics' calls as their tests see them.
static IPostProcCallProc s_callProc;
static void* s_callParam;

void IPostProcSetCallProc(IPostProcCallProc proc, void* param) {
    s_callProc = proc;
    s_callParam = param;
}

static void IReportCall(const char call[], const float values[], uint32_t count) {
    if (s_callProc)
        s_callProc(s_callParam, call, values, count);
}

void PostProcSetSaturation(float level) {
    IReportCall("PostProcSetSaturation", &level, 1);
}

void PostProcSetSaturationNow(float level) {
    IReportCall("PostProcSetSaturationNow", &level, 1);
}

void PostProcSetColorPass(float a, float b) {
    const float values[] = {a, b};
    IReportCall("PostProcSetColorPass", values, 2);
}

void PostProcSetBloomOverride(float level) {
    IReportCall("PostProcSetBloomOverride", &level, 1);
    IPostProcEffects& e = s_effects;
    e.bloomOverride.target[0] = level;
    if (e.effectBits & POSTPROC_EFFECT_BLOOM)
        return;
    e.effectBits |= POSTPROC_EFFECT_BLOOM;
    e.bloomOverride.current[0] = e.baseBloom;
}

void PostProcSetDistortion(float amplitude, float frequency, float speed) {
    IPostProcEffects& e = s_effects;
    e.distortion.target[0] = amplitude;
    e.distortion.target[1] = frequency;
    e.distortion.target[2] = speed;
    if (e.effectBits & POSTPROC_EFFECT_DISTORT)
        return;
    e.effectBits |= POSTPROC_EFFECT_DISTORT;
    // The waves grow from flat at the asked frequency and speed.
    e.distortion.current[0] = 0.0f;
    e.distortion.current[1] = frequency;
    e.distortion.current[2] = speed;
    e.distortionTime = 0.0f;
}

void PostProcSetMotionBlur(float amount, float zoom) {
    IPostProcEffects& e = s_effects;
    e.motion.target[0] = amount;
    e.motion.target[1] = zoom;
    if (e.effectBits & POSTPROC_EFFECT_MOTION_BLUR)
        return;
    e.effectBits |= POSTPROC_EFFECT_MOTION_BLUR;
    e.motion.current[0] = amount;
    e.motion.current[1] = zoom;
}

void PostProcSetTint(float amount, const uint8_t colour[3], float saturation) {
    const float values[] = {amount, (float)colour[0], (float)colour[1], (float)colour[2], saturation};
    IReportCall("PostProcSetTint", values, 5);
    IPostProcEffects& e = s_effects;
    e.tint.target[0] = amount;
    e.tint.target[1] = saturation;
    IColourFromBytes(colour, e.tintColour.target);
    if (e.effectBits & POSTPROC_EFFECT_TINT)
        return;
    e.effectBits |= POSTPROC_EFFECT_TINT;
    e.tint.current[0] = amount;
    e.tint.current[1] = saturation;
    for (uint32_t i = 0; i < 3; ++i)
        e.tintColour.current[i] = e.tintColour.target[i];
}

void PostProcUpdate(float dt) {
    ASSERT(dt >= 0.0f);
    IPostProcEffects& e = s_effects;
    e.activePasses = 0;
    IPostProcSmoothStep(&e.weight, 1, dt);
    if (e.weight.current[0] > POSTPROC_EPSILON || e.weight.target[0] > 0.0f)
        IUpdateAlive(dt);
    else
        IUpdateDead();
    if (e.bloomLevel > POSTPROC_EPSILON)
        e.activePasses |= POSTPROC_PASS_BLOOM;
    if (e.motionAmount > POSTPROC_EPSILON)
        e.activePasses |= POSTPROC_PASS_ZOOM;
    if (e.tintAmount > POSTPROC_EPSILON || e.saturation < POSTPROC_SATURATION_FULL)
        e.activePasses |= POSTPROC_PASS_TINT;
}
