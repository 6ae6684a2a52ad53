// The animated selection highlight.

#include "game/ui/controls/uictlring.h"

#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlringint.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/handle.h"

#include <cmath>

namespace {

// Draws a band of light along the inside edge of a frame and makes it run by sliding its texture.
// Creation builds one model from two overlaid copies of the band in a unit square, stores the
// instance with the frame and starts a timer. Each tick advances the offset, writes it into the
// model's texture transform and invalidates the content. The content build then scales the model
// to the client size and adds it to its layer. The instance must exist from create to destroy,
// because the build, timer, inspect and destroy handlers assert on it.
constexpr FileId RING_ART = 164397;
constexpr uint32_t RING_TEXTURE_FLAGS = 32;
constexpr uint32_t RING_TEX_OP = 4;
constexpr uint32_t RING_LAYER_FLAGS = 0x31A;
constexpr uint32_t RING_LAYER_FLAGS_INNER = 0x31A | 0x800;
constexpr uint32_t RING_MATERIAL_FLAGS = 0x1E0;
constexpr uint32_t RING_SORT = 15;
constexpr uint32_t RING_CONTENT_LAYER = 9;
constexpr uint32_t RING_MODEL_LAYER = 6;
constexpr uint32_t RING_TIMER = 0;
constexpr float RING_TICK = 0.01666f;
constexpr uint32_t RING_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

// The field order must match RING_FVF, position first and then one texture coordinate pair, since
// the array is handed to the geoset as raw vertices.
struct RingVertex {
    float x;
    float y;
    float z;
    float u;
    float v;
};

// Outer corners from the upper left, clockwise, back to the start; the
// inner ones at the same corners moved in by the band's width.
const uint16_t RING_INDICES[IUI_CTL_RING_INDICES] = {0, 1, 6, 0, 6, 5, 6, 1, 2, 6, 2, 7,
                                                     8, 7, 2, 8, 2, 3, 4, 9, 8, 4, 8, 3};

// The first corner is stored twice, at indices 0 and 4, so that u can end at 1 there. With a
// shared corner the last side would run from 0.75 back to 0 and show the texture reversed.
HGrGeoset RingGeoset(float width, float vOuter, float vInner) {
    const float corners[5][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}};
    // The width is a fraction of the frame. With 0.129870 the inner corners lie at about 0.13 and
    // 0.87, so a 100 by 50 frame gets a band 13 wide at the sides and 6.5 at the top and bottom.
    const float inner[5][2] = {
        {width, 1 - width}, {1 - width, 1 - width}, {1 - width, width}, {width, width}, {width, 1 - width}};
    RingVertex vertices[IUI_CTL_RING_VERTICES];
    for (uint32_t i = 0; i < 5; ++i) {
        // Gives 0, 0.25, 0.5, 0.75 and 1: each side takes a quarter of the texture, whatever its
        // length on screen.
        const float u = 0.25f * (float)i;
        vertices[i] = {corners[i][0], corners[i][1], 0, u, vOuter};
        vertices[5 + i] = {inner[i][0], inner[i][1], 0, u, vInner};
    }
    const HGrGeoset geoset =
        GrGeosetCreate(IUI_CTL_RING_VERTICES, RING_FVF, vertices, IUI_CTL_RING_INDICES, RING_INDICES, 0);
    ASSERT(geoset);
    return geoset;
}

// One texture layer using texture transform 0, the same index SetTexOffset writes. The two
// materials of a ring differ only in their layer flags.
HGrMaterial RingMaterial(HGrTexture texture, uint32_t layerFlags) {
    const uint32_t texOp = RING_TEX_OP;
    const int32_t texTransform = 0;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, &texTransform,
                                                  RING_MATERIAL_FLAGS, RING_SORT);
    ASSERT(material);
    return material;
}

// Both geosets cover the same area. The first maps the band to v 0.5 to 1 and the second to 0 to
// 0.5, so the two halves of one picture are laid over each other.
HGrModel RingModel(float width) {
    const IUiArtName name(RING_ART);
    const HGrTexture texture = GrTextureCreateFromFile(name.path, RING_TEXTURE_FLAGS);
    const HHandle geosets[2] = {(HHandle)RingGeoset(width, 0.5f, 1), (HHandle)RingGeoset(width, 0, 0.5f)};
    const HGrMaterial materials[2] = {RingMaterial(texture, RING_LAYER_FLAGS),
                                      RingMaterial(texture, RING_LAYER_FLAGS_INNER)};
    const HGrModel model = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    ASSERT(model);
    // The parts' creation handles are given up once the model is made. The model's handle is the
    // one the instance keeps and RingDestroy closes.
    for (uint32_t i = 0; i < 2; ++i) {
        HandleClose(geosets[i]);
        HandleClose((HHandle)materials[i]);
    }
    if (texture)
        HandleClose((HHandle)texture);
    GrModelSetLayer(model, RING_MODEL_LAYER);
    return model;
}

float Fraction(float value) {
    // 1.25 gives 0.25 and -0.25 gives 0.75. A NaN fails both comparisons below and becomes 0.
    const float f = value - std::floor(value);
    // A float just below a whole number can round up to it.
    return (f >= 0 && f < 1) ? f : 0;
}

// Works on the pushed texture matrix and pops it afterwards, so other drawing finds the stack as
// it was. The offset is negated, which moves the picture towards larger u, clockwise from the
// upper left.
void SetTexOffset(const IUiCtlRing& ring) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    const float offset[3] = {-ring.offset, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
    GrModelSetTexTransform(ring.model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

IUiCtlRing* RingOf(const FrameMsgHdr& hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    IUiCtlRing* const ring = static_cast<IUiCtlRing*>(FrameMsgInstance(hdr));
    ASSERTMSG(ring, "obj");
    return ring;
}

void RingCreate(const FrameMsgHdr& hdr) {
    ASSERTMSG(!FrameMsgInstance(hdr), "!obj");
    IUiCtlRing* const ring = static_cast<IUiCtlRing*>(MEM_ALLOC(sizeof(IUiCtlRing)));
    const bool fine = (hdr.styles & UI_CTL_ANIM_SELECTION_STYLE_FINE) != 0;
    ring->frameId = hdr.frameId;
    ring->offset = Fraction(0);
    ring->speed = fine ? UI_CTL_ANIM_SELECTION_FINE_SPEED : UI_CTL_ANIM_SELECTION_SPEED;
    ring->model = RingModel(fine ? UI_CTL_ANIM_SELECTION_FINE_WIDTH : UI_CTL_ANIM_SELECTION_WIDTH);
    // Stored only when all fields are set, since the allocation is filled field by field.
    FrameMsgInstance(hdr) = ring;
    SetTexOffset(*ring);
    // Starts the first tick; RingTimer arms each later one.
    FrameSetTimer(hdr.frameId, RING_TIMER, RING_TICK);
}

// The scale is set at every build, even when the ring's layer is still valid, so the model follows
// the client size. The model is added only when its layer is being rebuilt.
void RingBuild(const FrameMsgHdr& hdr, const FrameMsgBuildContent& build) {
    const IUiCtlRing* const ring = RingOf(hdr);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    const float scale[3] = {build.clientWidth, build.clientHeight, 1};
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(ring->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    if (build.invalidLayers & (1u << RING_CONTENT_LAYER))
        FrameContentAddModels(hdr.frameId, 1, &ring->model, RING_CONTENT_LAYER);
}

void RingTimer(const FrameMsgHdr& hdr, const FrameMsgTimer& timer) {
    IUiCtlRing* const ring = RingOf(hdr);
    FrameSetTimer(hdr.frameId, RING_TIMER, RING_TICK);
    // A step may report any elapsed time; the offset stays a fraction.
    const float seconds = std::isfinite(timer.seconds) ? timer.seconds : 0;
    // At 0.9 with speed 0.5, a step of 0.4 seconds reaches 1.1 and wraps to 0.1. A full lap takes
    // two seconds, or five in the fine look.
    ring->offset = Fraction(ring->offset + ring->speed * seconds);
    SetTexOffset(*ring);
    FrameInvalidateContent(hdr.frameId);
}

void RingDestroy(const FrameMsgHdr& hdr) {
    IUiCtlRing* const ring = RingOf(hdr);
    // Cleared before the memory is freed, so the frame never holds a dangling instance.
    FrameMsgInstance(hdr) = nullptr;
    HandleClose((HHandle)ring->model);
    MemFree(ring);
}

} // namespace

int UiCtlAnimSelectionProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        RingCreate(hdr);
        break;
    case FRAME_MSG_BUILD_CONTENT:
        RingBuild(hdr, *static_cast<const FrameMsgBuildContent*>(msg));
        break;
    case FRAME_MSG_TIMER:
        RingTimer(hdr, *static_cast<const FrameMsgTimer*>(msg));
        break;
    case FRAME_MSG_DESTROY:
        RingDestroy(hdr);
        break;
    case IUI_CTL_RING_MSG_INSPECT: {
        IUiCtlRing* const out = static_cast<IUiCtlRing*>(reply);
        ASSERT(out);
        *out = *RingOf(hdr);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}
