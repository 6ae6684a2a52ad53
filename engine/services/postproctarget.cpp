#include "engine/services/postproctarget.h"
#include "engine/services/postprocint.h"

#include "engine/gr/grconst.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"

namespace {

struct IRenderTargets {
    uint32_t failed;
    uint32_t width, height; // the back buffer the set was built for
    HGrTexture targets[POSTPROC_TARGETS];
    uint32_t resetCount;
    uint32_t mask;
    // PostProcInit asked for the set and nothing has used it since.
    uint32_t pending;

    // The size target index has (or would have) in this set.
    IPostProcDims GetDims(uint32_t index) const;
};

bool operator==(const IPostProcDims& a, const IPostProcDims& b) {
    return a.width == b.width && a.height == b.height;
}

IRenderTargets s_renderTargets = {0, 0, 0, {}, 0xFFFFFFFFu, 0, 0};
// What the passes last made the device's render target; null for the back
// buffer.
HGrTexture s_activeRenderTarget = nullptr;

// The named constants the passes set; "Levels" and "TransferAmount" are
// registered for the materials that name them, no pass sets them.
const char* const kConstantNames[] = {
    "BloomAmount",
    "BlurParams",
    "DistortAFT",
    "MotionBlur",
    "Levels",
    "PostProcSaturation",
    "ScreenDimsInv",
    "PostProcTintColor",
    "PostProcTintColorComp",
    "TransferAmount",
};
static_assert(sizeof(kConstantNames) / sizeof(kConstantNames[0]) == IPOSTPROC_CONSTS);
uint32_t s_constants[IPOSTPROC_CONSTS];

bool IIsQuarter(uint32_t index) {
    return index == 1 || index == 2;
}

// A back buffer narrower or lower than 4 pixels still gets quarter targets
// of at least one pixel a side.
IPostProcDims IDimsFor(uint32_t index, uint32_t width, uint32_t height) {
    if (!IIsQuarter(index))
        return {width, height};
    return {(width >> 2) ? (width >> 2) : 1, (height >> 2) ? (height >> 2) : 1};
}

void ICloseTargets() {
    for (HGrTexture& target : s_renderTargets.targets) {
        HandleCloseSafe((HHandle)target);
        target = nullptr;
    }
}

// A set that failed its test goes and stays off; the cleared sizes make the
// next init build it anew rather than take the closed set for current.
void IFailTargets() {
    IRenderTargets& rt = s_renderTargets;
    rt.failed = 1;
    rt.width = 0;
    rt.height = 0;
    rt.resetCount = 0;
    ICloseTargets();
}

bool IBuildTargets() {
    IRenderTargets& rt = s_renderTargets;
    for (uint32_t index = 1; index < POSTPROC_TARGETS; ++index) {
        if (!(rt.mask & (1u << index)))
            continue;
        const IPostProcDims dims = IDimsFor(index, rt.width, rt.height);
        const Coord2u size = {dims.width, dims.height};
        if (rt.targets[index])
            GrTextureResizeRenderTarget(rt.targets[index], size, GR_FORMAT_XRGB8888);
        else
            rt.targets[index] = GrTextureCreateRenderTarget(size, false);
        if (!rt.targets[index])
            return false;
    }
    return true;
}

// Draws into every target once: a device that takes a target but cannot
// draw into it fails the flush here instead of in the middle of a frame.
bool ITestTargets() {
    IRenderTargets& rt = s_renderTargets;
    static const uint32_t kOrder[] = {3, 4, 1, 2};
    bool drawn = true;
    for (const uint32_t index : kOrder) {
        if (!rt.targets[index])
            continue;
        GrDeviceSetRenderTarget(nullptr, rt.targets[index], false);
        if (!GrDeviceFlush(nullptr)) {
            drawn = false;
            break;
        }
    }
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    if (drawn) {
        GrDeviceReset(nullptr);
        rt.resetCount = GrDeviceGetResetCount(nullptr);
        return true;
    }
    IFailTargets();
    return false;
}

uint32_t IMetric(uint32_t metric) {
    const int32_t value = GrDeviceGetMetric(nullptr, metric);
    return value > 0 ? (uint32_t)value : 0;
}

IPostProcDims IRenderTargets::GetDims(uint32_t index) const {
    return IDimsFor(index, width, height);
}

} // namespace

void IPostProcMakeCurrent(uint32_t index, bool useDepthBuffer) {
    ASSERT(index < POSTPROC_TARGETS);
    const HGrTexture texture = s_renderTargets.targets[index];
    ASSERT(index == 0 || texture);
    if (texture == s_activeRenderTarget)
        return;
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, texture, useDepthBuffer || !texture);
    s_activeRenderTarget = texture;
}

void IPostProcCopyBackBuffer(uint32_t dest) {
    ASSERT(dest > 0 && dest < POSTPROC_TARGETS);
    const uint32_t source = 0;
    // The device stretches the frame into the texture: a quarter-size copy
    // would be a blurred downsample, which the bloom makes on its own terms.
    ASSERT(s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest));
    ASSERT(s_renderTargets.targets[dest]);
    GrDeviceFlush(nullptr);
    GrDeviceCopyToTexture(nullptr, s_renderTargets.targets[dest]);
}

uint32_t IPostProcConstIndex(uint32_t constant) {
    ASSERT(constant < IPOSTPROC_CONSTS);
    return s_constants[constant];
}

// ---------------------------------------------------------------------------
// Pass geometry and constants
// ---------------------------------------------------------------------------

void IPostProcQuadMesh(TArray<float>* positions, TArray<uint16_t>* indices) {
    ASSERT(positions && indices);
    static const float kCorners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    static const uint16_t kIndices[] = {0, 1, 2, 2, 1, 3};
    positions->Clear();
    indices->Clear();
    for (const auto& corner : kCorners) {
        for (const float c : corner)
            positions->Add(c);
    }
    for (const uint16_t index : kIndices)
        indices->Add(index);
}

void IPostProcGridMesh(TArray<float>* positions, TArray<uint16_t>* indices) {
    ASSERT(positions && indices);
    constexpr uint32_t EDGE = IPOSTPROC_GRID_EDGE;
    positions->Clear();
    indices->Clear();
    for (uint32_t j = 0; j < EDGE; ++j) {
        for (uint32_t i = 0; i < EDGE; ++i) {
            positions->Add((float)i / (EDGE - 1));
            positions->Add((float)j / (EDGE - 1));
            positions->Add(0.0f);
        }
    }
    // The same winding as the unit quad's two triangles.
    for (uint32_t j = 0; j + 1 < EDGE; ++j) {
        for (uint32_t i = 0; i + 1 < EDGE; ++i) {
            const uint16_t k = (uint16_t)(j * EDGE + i);
            const uint16_t cell[6] = {k,
                                      (uint16_t)(k + 1),
                                      (uint16_t)(k + EDGE),
                                      (uint16_t)(k + EDGE),
                                      (uint16_t)(k + 1),
                                      (uint16_t)(k + EDGE + 1)};
            for (const uint16_t index : cell)
                indices->Add(index);
        }
    }
}

void IPostProcConstScreenDimsInv(uint32_t source, float out[4]) {
    IPostProcConstBlurParams(source, 0.0f, out);
}

void IPostProcConstBlurParams(uint32_t source, float width, float out[4]) {
    ASSERT(source < POSTPROC_TARGETS);
    const IPostProcDims dims = IDimsFor(source, s_renderTargets.width, s_renderTargets.height);
    ASSERT(dims.width && dims.height);
    out[0] = 1.0f / (float)dims.width;
    out[1] = 1.0f / (float)dims.height;
    out[2] = 0.0f;
    out[3] = width;
}

void IPostProcConstLevel(float value, float out[4]) {
    const float level = value * 0.98f + 0.008f;
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = level;
}

void IPostProcConstTintColor(const float colour[3], float tintAmount, float out[4]) {
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = colour[i];
    out[3] = tintAmount;
}

void IPostProcConstTintColorComp(const float colour[3], float tintAmount, float out[4]) {
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = 1.0f - colour[i];
    out[3] = tintAmount;
}

void IPostProcConstDistortAFT(float amplitude, float frequency, float time, float out[4]) {
    constexpr float PI_F = 3.14159265f;
    out[0] = amplitude;
    out[1] = frequency * PI_F;
    out[2] = time;
    out[3] = 0.0f;
}

void IPostProcConstMotionBlur(float amount, float zoom, float out[4]) {
    // The zoom feedback samples (v + half a texel) x (2 - zoom) + (zoom - 1) / 2:
    // a zoom about the centre by 1 / (2 - zoom).
    out[0] = (zoom - 1.0f) * 0.5f;
    out[1] = 2.0f - zoom;
    out[2] = 0.0f;
    out[3] = amount;
}

IPostProcDims IPostProcGetTargetDims(uint32_t index) {
    ASSERT(index < POSTPROC_TARGETS);
    if (!s_renderTargets.targets[index])
        return {0, 0};
    return IDimsFor(index, s_renderTargets.width, s_renderTargets.height);
}

bool IPostProcTargetsFailed() {
    return s_renderTargets.failed != 0;
}

void PostProcInit(uint32_t mask) {
    ASSERT(!(mask & ~(uint32_t)(POSTPROC_TARGETS_ALL | POSTPROC_TARGET_EXTRA)));
    s_renderTargets.mask |= mask;
    s_renderTargets.failed = 0;
    // Building and proving the set takes a start tens of milliseconds (a
    // full-size target, the test draws and a device reset), and the first
    // screens run no effect: the set is built at its first use instead, the
    // chain's check of it or an ask for a target.
    s_renderTargets.pending = 1;
    for (uint32_t i = 0; i < IPOSTPROC_CONSTS; ++i)
        s_constants[i] = GrMaterialConstGetIndex(kConstantNames[i]);
}

void PostProcShutdown() {
    IPostProcReleasePasses();
    s_renderTargets.width = 0;
    s_renderTargets.height = 0;
    s_renderTargets.mask = 0;
    s_renderTargets.pending = 0;
    ICloseTargets();
    // The device is going with its render target.
    s_activeRenderTarget = nullptr;
}

bool PostProcValidateTargets() {
    ASSERT(!s_activeRenderTarget);
    IRenderTargets& rt = s_renderTargets;
    rt.pending = 0;
    if (rt.failed)
        return false;
    const uint32_t resetCount = GrDeviceGetResetCount(nullptr);
    const uint32_t width = IMetric(GR_METRIC_WIDTH);
    const uint32_t height = IMetric(GR_METRIC_HEIGHT);
    // A minimised window has no back buffer: keep the set for its return.
    if (!width || !height)
        return false;
    if (width == rt.width && height == rt.height) {
        if (resetCount == rt.resetCount)
            return true;
        rt.resetCount = resetCount;
        return ITestTargets();
    }
    rt.width = width;
    rt.height = height;
    rt.resetCount = resetCount;
    if (!IBuildTargets()) {
        // Counted as a failed test.
        IFailTargets();
        return false;
    }
    return ITestTargets();
}

HGrTexture PostProcGetTarget(uint32_t index) {
    ASSERT(index < POSTPROC_TARGETS);
    // Other subsystems read the scene target as a texture: asking for it
    // uses the set.
    if (s_renderTargets.pending)
        PostProcValidateTargets();
    return s_renderTargets.targets[index];
}

void PostProcBeginTarget(uint32_t index, uint32_t clearFlags, const uint32_t* colour) {
    IPostProcMakeCurrent(index, (clearFlags & GR_CLEAR_DEPTH) != 0);
    GrDeviceClear(nullptr, clearFlags, colour);
}

void PostProcRenderModelsTo(uint32_t index, uint32_t count, const HGrModel models[]) {
    IPostProcMakeCurrent(index, true);
    GrDeviceRenderModels(nullptr, count, models, 0);
}

void PostProcEndTargets() {
    if (!s_activeRenderTarget)
        return;
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    s_activeRenderTarget = nullptr;
}
