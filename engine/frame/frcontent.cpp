// Content layers: each frame's models in numbered layers, rebuilt only when
// a layer is invalid, by the frame's answer to FRAME_MSG_BUILD_CONTENT. Also
// opacity and fades, the modal veil and the blinking caret layer, and the
// content operations frames build their layers with.
//
// Models may only join a layer while that layer is being rebuilt: the render
// cache replays the layers unchanged otherwise, and a model added at any
// other time would never be drawn where the frame expects it.

#include "engine/frame/frint.h"
#include "engine/frame/frmodelint.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grtransform.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cmath>

namespace {

// Layers drawn in the frame's viewport (clipped by the parent) and in the
// client viewport (clipped by the frame's own clip rectangle).
constexpr uint32_t FRAME_VIEWPORT_LAYERS = 0x20F;
// Bits 4 to 8 here and bits 0 to 3 and 9 above: the masks share no bit and together cover layers 0
// to 9, so Replace gives a layer exactly one of the two transforms.
constexpr uint32_t CLIENT_VIEWPORT_LAYERS = 0x1F0;

constexpr float CARET_BLINK_SECONDS = 0.5f;

// The veil darkens to this much black within VEIL_SECONDS.
constexpr float VEIL_ALPHA = 0.2f;
// VeilAlpha multiplies by 4, the inverse of this value, so the two have to change together.
constexpr float VEIL_SECONDS = 0.25f;
constexpr uint32_t VEIL_TEXOP = 7;
constexpr uint32_t VEIL_TEXFLAGS = 18;
constexpr uint32_t VEIL_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t VEIL_SORT = 10;

TList<FrameContentPart> s_pending(offsetof(FrameContentPart, dirtyLink));
TList<FrameContentPart> s_fades(offsetof(FrameContentPart, fadeLink));
// Shares fadeLink with s_fades, so a part stands in one of the two lists at a time and has to
// leave the first before it joins the second.
TList<FrameContentPart> s_fadeDestroys(offsetof(FrameContentPart, fadeLink));
// Holds the veils that are still darkening; a finished one leaves the list but lives on in its
// part until DestroyVeil.
TList<FrameVeil> s_veils(offsetof(FrameVeil, m_link));

// The layers being rebuilt right now; 0 outside a rebuild.
uint32_t s_layerInvalid;
// Counts the rebuilds that went ahead; a part skipped as invisible or empty is not counted.
uint32_t s_rebuildCount;

// The part of the focused frame, set and cleared by StateChanged. Destruct clears it too, so it
// cannot outlive its frame.
FrameContentPart* s_caretPart;
// The current half of the blink. It keeps flipping with no caret part set, and a focus change puts
// it back to visible.
bool s_caretVisible;
float s_caretTimer;

HGrMaterial s_material; // the veils' material
// The first veil creates s_material and the last one closes it.
uint32_t s_veilCount;

// Expects 0 to 1, as the cast keeps only the low eight bits. 0.2 gives 51; a value as small as
// 0.001 gives 0, which ApplyOpacity treats as transparent.
uint8_t AlphaOf(float opacity) {
    return (uint8_t)MathRoundUnsigned(opacity * 255.0f);
}

// Such a frame starts an opacity chain of its own: its parent's opacity neither reaches it in
// ApplyOpacity nor counts in IFrameContentGetEffectiveOpacity.
bool IsDetached(const FrameRecord* frame) {
    return (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

// The comparisons are negated so that an edge that is not a number also makes the rectangle empty,
// along with zero or reversed extents.
bool IsEmpty(const FrameRect& rect) {
    return !(rect.x0 < rect.x1) || !(rect.y0 < rect.y1);
}

// ---------------------------------------------------------------------------
// Transforms: every content model is built in client coordinates.

// The rectangle onto the whole viewport.
void LoadOrtho(const FrameRect& rect) {
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    // An empty rectangle would divide by zero below. Both transforms are identity by now, so
    // nothing from the previous frame stays loaded.
    if (IsEmpty(rect))
        return;
    float origin[3];
    GrTransformScreenToWorld(origin, 0, 0, true);
    const float depth = origin[2];
    const float scale[3] = {2 / (rect.x1 - rect.x0) * depth, 2 / (rect.y1 - rect.y0) * depth, 1};
    // Minus the centre times the scale. For x from 100 to 300 the scale is 0.01 * depth and the
    // offset -2 * depth, so 100 comes to -depth and 300 to +depth.
    const float about[3] = {-(rect.x0 + rect.x1) / 2 * scale[0], -(rect.y0 + rect.y1) / 2 * scale[1], 0};
    GrTransformScaleAbout(GR_TRANSFORM_PROJECTION, scale, about);
}

// The view moves client coordinates to the client origin on whole pixels.
void LoadClientView(const FrameRecord* frame) {
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    FramePoint origin;
    // The content operations snap their rectangles in client coordinates; adding a fractional
    // origin would move those edges off the pixels again.
    FrameSnapPointToPixel(&origin, {frame->rect.clientRect.x0, frame->rect.clientRect.y0});
    const float offset[3] = {origin.x, origin.y, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, offset);
}

// LoadOrtho resets the view to identity, so LoadClientView has to come after it, here and in
// SetClientTransform.
void SetFrameTransform(FrameRecord* frame) {
    LoadOrtho(IFrameRectGetHitClip(frame));
    LoadClientView(frame);
}

void SetClientTransform(FrameRecord* frame) {
    LoadOrtho(IFrameRectSnapOutward(frame->rect.clipRect));
    LoadClientView(frame);
}

// ---------------------------------------------------------------------------
// Layers.

TArray<HGrModel>* LayerOf(const FrameContentPart& part, uint32_t layer) {
    // Null for a layer the frame has never used, since lists are made only up to the highest layer
    // that received a model.
    return layer < part.layerCount ? part.layers[layer] : nullptr;
}

// Bit n of the mask stands for layer n; bits at or beyond layerCount have no list and are passed
// over.
void ForEachModel(const FrameContentPart& part, uint32_t layerMask, void (*fn)(HGrModel, uintptr_t),
                  uintptr_t arg) {
    for (uint32_t layer = 0; layer < part.layerCount; ++layer) {
        if (!(layerMask & 1u << layer))
            continue;
        for (const HGrModel model : *part.layers[layer])
            fn(model, arg);
    }
}

// Closes the models of the masked layers but keeps the emptied lists for the next rebuild;
// Destruct is what deletes them. Empty layers are skipped early, so they do not cost the render
// cache its commands.
void Release(FrameContentPart& part, uint32_t layerMask) {
    for (uint32_t layer = 0; layer < part.layerCount; ++layer) {
        TArray<HGrModel>& models = *part.layers[layer];
        if (!(layerMask & 1u << layer) || !models.Count())
            continue;
        // A cached model may not be closed.
        IFrameCacheInvalidateCommands();
        while (models.Count())
            HandleClose((HHandle)models.Pop());
    }
}

// Attaches the existing models of the masked layers to their viewport's transform without
// rebuilding them. The transform is global state that the attach call picks up, so it is loaded
// once per pass, before the layers. Mask 0x11 runs both passes, for layer 0 and then layer 4; mask
// 0x10 runs only the second.
void Replace(FrameRecord* frame, uint32_t layerMask) {
    FrameContentPart& part = frame->content;
    const uint32_t passes[2] = {FRAME_VIEWPORT_LAYERS, CLIENT_VIEWPORT_LAYERS};
    for (const uint32_t pass : passes) {
        if (!(layerMask & pass))
            continue;
        if (pass == FRAME_VIEWPORT_LAYERS)
            SetFrameTransform(frame);
        else
            SetClientTransform(frame);
        for (uint32_t layer = 0; layer < part.layerCount; ++layer) {
            const TArray<HGrModel>& models = *part.layers[layer];
            if ((layerMask & pass & 1u << layer) && models.Count())
                GrModelsAttachFrustum(models.Count(), models.Data());
        }
    }
}

void MarkInvalid(FrameContentPart& part, uint32_t layerFlags) {
    ASSERT(layerFlags);
    // Flags add up until the next rebuild, so several invalidations in one step lead to one
    // rebuild.
    part.invalidLayers |= layerFlags;
    // Before Construct and after Destruct there is no frame for Rebuild to work on, so the part is
    // not queued.
    if (!part.m_frame)
        return;
    // A part has one dirtyLink, so a queued part is moved, not entered twice. A part waiting in
    // the batch of IFrameContentTick leaves it this way and is rebuilt a tick later.
    part.dirtyLink.Unlink();
    s_pending.Link(&part);
}

// Takes in the whole subtree, popups and overlays included, because a frame's visibility change
// affects what its descendants show.
void InvalidateTree(FrameRecord* frame) {
    MarkInvalid(frame->content, FRAME_CONTENT_ALL_LAYERS);
    for (FrameRecord* child = IFrameFirstChild(frame); child; child = IFrameNextChild(child))
        InvalidateTree(child);
}

// ---------------------------------------------------------------------------
// The caret layer.

void ShowCaret(const FrameContentPart& part, bool show) {
    const TArray<HGrModel>* const models = LayerOf(part, FRAME_CONTENT_LAYER_CARET);
    if (!models)
        return;
    for (const HGrModel model : *models)
        GrModelSetVisible(model, show);
}

// ---------------------------------------------------------------------------
// Opacity.

void SetModelAlpha(HGrModel model, uintptr_t alpha) {
    GrModelSetAlpha(model, (uint8_t)alpha);
}

// Children are collected first: a frame that answers FRAME_MSG_OPACITY may
// change the tree.
void ApplyOpacity(FrameRecord* frame, float opacity) {
    // The opacity passed in is the effective one, already multiplied by that of the ancestors.
    const uint8_t alpha = AlphaOf(opacity);
    // The state is touched only when the flag and the rounded alpha disagree, so a fade changes it
    // at the zero crossing and not at each step.
    if ((alpha == 0) != frame->state.Test(FRAME_STATE_TRANSPARENT))
        IFrameSetState(frame, 0, 0, FRAME_STATE_TRANSPARENT);
    // Kept aside because the handler of FRAME_MSG_OPACITY may destroy the frame, after which the
    // record may no longer be read.
    const FrameId id = frame->msg.m_id;
    // A frame with this state gets the value by message and its models are left alone; its
    // children are still walked below.
    if (frame->state.Test(FRAME_STATE_OWN_OPACITY)) {
        IFrameSend(frame, FRAME_MSG_OPACITY, &opacity, nullptr);
        if (!IFrameFind(id))
            return;
    } else {
        ForEachModel(frame->content, FRAME_CONTENT_ALL_LAYERS, SetModelAlpha, alpha);
    }
    TArray<FrameId> children;
    for (FrameRecord* child = IFrameFirstChild(frame); child; child = IFrameNextChild(child)) {
        if (!IsDetached(child))
            children.Add(child->msg.m_id);
    }
    // Each child is looked up again, as handling an earlier one may have destroyed it. With 0.5
    // passed in and a child at 0.5, the child is applied 0.25, alpha 64.
    for (const FrameId childId : children) {
        if (FrameRecord* const child = IFrameFind(childId))
            ApplyOpacity(child, child->content.opacity * opacity);
    }
}

// ---------------------------------------------------------------------------
// The modal veil.

uint8_t VeilAlpha(float elapsed) {
    // A quadratic ease-out: c falls from 1 to 0 and is held there. At 0 seconds the alpha is 0; at
    // 0.125, c is 0.5 and 0.2 - 0.2 * 0.25 = 0.15 gives 38; from 0.25 on it stays 51.
    const float c = Max(0.0f, (VEIL_SECONDS - elapsed) * 4);
    return AlphaOf(VEIL_ALPHA - VEIL_ALPHA * c * c);
}

void CreateVeil(FrameContentPart& part) {
    if (!s_veilCount++) {
        // Opaque black; the darkening comes from the alpha set on each veil's model, which lets
        // all veils share one material.
        const uint32_t black = 0xFF000000;
        const HGrTexture texture = GrBuildColorTextureEx(&black, 0);
        ASSERT(texture);
        const uint32_t texOp = VEIL_TEXOP;
        const uint32_t texFlags = VEIL_TEXFLAGS;
        s_material = GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, VEIL_MATERIAL_FLAGS,
                                      VEIL_SORT);
        HandleClose((HHandle)texture);
    }
    // The veil starts without a drawn quad; BuildVeil makes that when the frame's background layer
    // is rebuilt.
    part.veil = new FrameVeil;
    s_veils.Link(part.veil);
}

// Does nothing for a veil that was never built. The cached commands go first, since they may still
// name the model.
void CloseVeilModel(FrameVeil* veil) {
    if (!veil->m_model)
        return;
    IFrameCacheInvalidateCommands();
    HandleClose((HHandle)veil->m_model);
    veil->m_model = nullptr;
}

// The model is closed before the material it was built with, and before the veil that holds its
// handle is deleted.
void DestroyVeil(FrameContentPart& part) {
    CloseVeilModel(part.veil);
    delete part.veil;
    part.veil = nullptr;
    ASSERT(s_veilCount);
    if (!--s_veilCount) {
        HandleClose((HHandle)s_material);
        s_material = nullptr;
    }
}

// Covers the whole screen, drawn right before the modal frame's background.
void BuildVeil(FrameVeil* veil) {
    CloseVeilModel(veil);
    FrameRecord* const root = IFrameGetRoot();
    const FrameRect& client = root->rect.clientRect;
    const FrameRect& outer = root->rect.outerRect;
    // The root's outer rectangle in the root's client coordinates, because SetClientTransform adds
    // the client origin back. With outer x0 at 0 and client x0 at 8 the quad starts at -8.
    const FrameRect rect = {outer.x0 - client.x0, outer.y0 - client.y0, outer.x1 - client.x0,
                            outer.y1 - client.y0};
    ASSERT(s_material);
    veil->m_model = IFrameModelQuad(rect, {0, 0}, {1, 1}, s_material);
    ASSERTMSG(veil->m_model, "m_model");
    // The root's transform and not the modal frame's, whose clip rectangle would cut the veil down
    // to the frame itself.
    SetClientTransform(root);
    GrModelAttachFrustum(veil->m_model);
    // Taken from the elapsed time, so a background rebuilt midway or after the darkening keeps its
    // shade instead of starting from clear.
    GrModelSetAlpha(veil->m_model, VeilAlpha(veil->elapsed));
}

// ---------------------------------------------------------------------------
// Rebuilding.

void Rebuild(FrameContentPart& part) {
    FrameRecord* const frame = part.m_frame;
    // Both sends below may destroy the frame, and part lives inside it; after each send the id
    // decides whether either may be used again.
    const FrameId id = frame->msg.m_id;
    const FrameRect& client = frame->rect.clientRect;
    const FrameRect& outer = frame->rect.outerRect;
    const float width = client.x1 - client.x0;
    const float height = client.y1 - client.y0;
    FrameMsgBuildContent block = {};
    block.invalidLayers = part.invalidLayers;
    block.clientWidth = width;
    block.clientHeight = height;
    block.client = {0, 0, width, height};
    // Relative to the client origin, so the left and top edges are negative where the frame has a
    // border.
    block.outer = {outer.x0 - client.x0, outer.y0 - client.y0, outer.x1 - client.x0, outer.y1 - client.y0};
    FrameNonClientGetElements(frame, &block.clickElement, &block.trackElement);

    // An invisible frame keeps its invalid layers for when it shows again.
    if (!IFrameIsVisible(frame) || IsEmpty(outer)) {
        // The part has already left the pending queue, so it waits for another invalidation, such
        // as the one StateChanged makes for the whole subtree on a visibility change.
        Release(part, FRAME_CONTENT_ALL_LAYERS);
        return;
    }
    // Only the invalid layers lose their models; the others go on being drawn as they are.
    Release(part, part.invalidLayers);
    // Opens these layers for IFrameContentAddModels, which asserts on any other. The part's own
    // flags are cleared before any message goes out, so that a bit found set afterwards is known
    // to be a new invalidation.
    s_layerInvalid = part.invalidLayers;
    part.invalidLayers = 0;
    ++s_rebuildCount;

    if (s_layerInvalid & 1u << FRAME_CONTENT_LAYER_BACKGROUND) {
        if (part.veil)
            BuildVeil(part.veil);
        const FrameMsgContent background = {0, 0, block.outer, FRAME_CONTENT_LAYER_BACKGROUND, nullptr};
        // Sent before FRAME_MSG_BUILD_CONTENT, so models it adds come ahead of the frame's own in
        // the background layer.
        IFrameSend(frame, FRAME_MSG_CONTENT, &background, nullptr);
    }
    if (IFrameFind(id))
        IFrameSend(frame, FRAME_MSG_BUILD_CONTENT, &block, nullptr);
    if (IFrameFind(id)) {
        // The handlers only add models; all rebuilt layers are attached here together, whatever
        // transforms the handlers left loaded.
        Replace(frame, s_layerInvalid);
        // Layers a frame invalidates while building them wait for the next tick.
        if (part.invalidLayers)
            LogPrint(1, u"Frame: Cyclical model invalidation detected (layers:%u)", part.invalidLayers);
    }
    // Closes all layers again, also when the frame was destroyed while building.
    s_layerInvalid = 0;
}

void AdvanceCaret(float seconds) {
    s_caretTimer += seconds;
    // The timer restarts from zero at a flip, and the excess is dropped: a step of 1.2 seconds
    // flips the caret once, not twice.
    if (s_caretTimer <= CARET_BLINK_SECONDS)
        return;
    if (s_caretPart)
        ShowCaret(*s_caretPart, !s_caretVisible);
    s_caretVisible = !s_caretVisible;
    s_caretTimer = 0;
}

void AdvanceFades(float seconds) {
    // Collected first: ApplyOpacity sends messages that may end fades or frames.
    TArray<FrameId> fading;
    for (FrameContentPart* part = s_fades.Head(); part; part = s_fades.Next(part))
        fading.Add(part->m_frame->msg.m_id);
    for (const FrameId id : fading) {
        FrameRecord* const frame = IFrameFind(id);
        // The frame may be gone, or an earlier frame's handler may have taken its fade off the
        // list.
        if (!frame || !frame->content.fadeLink.IsLinked())
            continue;
        FrameContentPart& part = frame->content;
        part.fadeElapsed += seconds;
        float opacity = part.targetOpacity;
        // A fade without a duration goes straight to its target. Otherwise the share of time
        // passed is held at 1: from 0 to 1 over 0.5 seconds, 0.125 elapsed gives 0.25.
        if (part.fadeDuration > 0)
            opacity = part.sourceOpacity + (part.targetOpacity - part.sourceOpacity) *
                                               Min(part.fadeElapsed / part.fadeDuration, 1.0f);
        part.opacity = opacity;
        // The part stores the frame's own opacity, while its models need the product with the
        // ancestors'.
        ApplyOpacity(frame, IFrameContentGetEffectiveOpacity(frame));
        if (!IFrameFind(id))
            continue;
        if (part.fadeDuration > part.fadeElapsed)
            continue;
        // Unlinked before it may join s_fadeDestroys through the same link. The frame is destroyed
        // in the next tick, as IFrameContentTick empties that list before it advances the fades.
        part.fadeLink.Unlink();
        if (part.fadeFlags & FRAME_FADE_DESTROY)
            s_fadeDestroys.Link(&part);
        if (part.fadeFlags & FRAME_FADE_FOCUS)
            FrameKeySetFocus(frame);
    }
}

void AdvanceVeils(float seconds) {
    FrameVeil* next = nullptr;
    for (FrameVeil* veil = s_veils.Head(); veil; veil = next) {
        // Read ahead, because a finished veil unlinks itself below and could not lead to the next
        // one.
        next = s_veils.Next(veil);
        veil->elapsed += seconds;
        if (veil->m_model)
            GrModelSetAlpha(veil->m_model, VeilAlpha(veil->elapsed));
        // Tested after the alpha is set, so the last step still brings the model to its full 51.
        if (veil->elapsed >= VEIL_SECONDS)
            veil->m_link.Unlink();
    }
}

// ---------------------------------------------------------------------------
// The content part's hooks.

void Construct(FrameRecord* frame) {
    FrameContentPart& part = frame->content;
    // Set before MarkInvalid, which queues only parts that have a frame.
    part.m_frame = frame;
    MarkInvalid(part, FRAME_CONTENT_ALL_LAYERS);
}

void Attach(FrameRecord* frame) {
    if (frame->content.m_frame && (frame->styles & FRAME_STYLE_MODAL))
        CreateVeil(frame->content);
}

void StateChanged(FrameRecord* frame, uint32_t state, uint32_t changed) {
    FrameContentPart& part = frame->content;
    if (!part.m_frame)
        return;
    // Gaining focus shows the caret at once with a full half second ahead of it, whatever phase
    // the blink was in.
    if (changed & FRAME_STATE_FOCUS) {
        const bool focused = (state & FRAME_STATE_FOCUS) != 0;
        ShowCaret(part, focused);
        s_caretVisible = true;
        s_caretTimer = 0;
        // On losing focus the pointer is cleared only if it is still this part's, since the newly
        // focused frame may already have taken it over.
        if (focused)
            s_caretPart = &part;
        else if (s_caretPart == &part)
            s_caretPart = nullptr;
    }
    // The flipped bits give back the old state: state 01 with changed 11 was 10. Only a move
    // between no invisible bit and at least one matters below; a second bit added to a hidden
    // frame rebuilds nothing.
    const uint32_t old = state ^ changed;
    if (((old & FRAME_STATE_INVISIBLE_MASK) != 0) != ((state & FRAME_STATE_INVISIBLE_MASK) != 0))
        InvalidateTree(frame);
}

void Destruct(FrameRecord* frame) {
    FrameContentPart& part = frame->content;
    if (part.veil)
        DestroyVeil(part);
    // Both lists link through the part itself, so a destroyed frame must leave them before its
    // record goes.
    part.fadeLink.Unlink();
    part.dirtyLink.Unlink();
    if (s_caretPart == &part)
        s_caretPart = nullptr;
    Release(part, FRAME_CONTENT_ALL_LAYERS);
    for (uint32_t layer = 0; layer < part.layerCount; ++layer)
        delete part.layers[layer];
    part.layerCount = 0;
    // Marks the part as dead: StateChanged and Attach then return early, and MarkInvalid no longer
    // queues it.
    part.m_frame = nullptr;
}

int BaseContent(const FrameMsgHdr& hdr, const FrameMsgContent& content, uint32_t color) {
    FrameContentAddRect(hdr.frameId, content.rect, color, 0, content.layer,
                        reinterpret_cast<HGrModel*>(content.outModel));
    return 1;
}

const IFramePartHooks s_hooks = [] {
    IFramePartHooks hooks = {};
    hooks.construct = Construct;
    hooks.attach = Attach;
    hooks.stateChanged = StateChanged;
    hooks.destruct = Destruct;
    hooks.invalidateContent = IFrameContentInvalidate;
    hooks.baseContent = BaseContent;
    return hooks;
}();

// Registers the hooks during static initialisation. It has to stay below s_hooks, because objects
// in one source file are initialised in the order they are defined.
struct CRegistration {
    CRegistration() { IFramePartSetHooks(FRAME_PART_CONTENT, &s_hooks); }
} s_registration;

// ---------------------------------------------------------------------------
// The content operations' common steps.

FrameRecord* ContentFrame(FrameId frameId, uint32_t layer) {
    IFrameCheckId(frameId);
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    return IFrameGet(frameId);
}

// The layer takes over the caller's handle. What outModel receives is that same handle, not a
// second reference, so it holds only until the layer is next released and must not be closed by
// the receiver.
void AddOwned(FrameRecord* frame, HGrModel model, uint32_t layer, HGrModel* outModel) {
    IFrameContentAddModels(frame, 1, &model, layer, true);
    if (outModel)
        *outModel = model;
}

void CheckArt(const char16_t artFilename[], const Coord2u& artDims) {
    // Both sides are powers of two and the width is at least the height: 256 x 128 passes, 128 x
    // 256 does not.
    ASSERT(MathIsPow2(artDims.x));
    ASSERT(MathIsPow2(artDims.y));
    ASSERT(artDims.x >= artDims.y);
    ASSERT(artFilename);
}

// The common start of the art operations: the checks, no model yet, and the
// rectangle snapped to pixels. Null when the snapped rectangle is empty and
// nothing is to be drawn.
FrameRecord* BeginArt(FrameId frameId, uint32_t layer, const char16_t artFilename[], const Coord2u& artDims,
                      const FrameRect& rect, FrameRect* snapped, HGrModel* outModel) {
    FrameRecord* const frame = ContentFrame(frameId, layer);
    CheckArt(artFilename, artDims);
    // Cleared before the empty check, so a caller that gets nothing drawn reads null and not an
    // old handle.
    if (outModel)
        *outModel = nullptr;
    FrameSnapRectToPixel(snapped, rect);
    return IsEmpty(*snapped) ? nullptr : frame;
}

} // namespace

// ---------------------------------------------------------------------------
// The internal interface.

void IFrameContentAddModels(FrameRecord* frame, uint32_t modelCount, const HGrModel models[], uint32_t layer,
                            bool take) {
    ASSERT(modelCount);
    ASSERT(models);
    // Holds only inside Rebuild, for a layer being rebuilt; a caller at any other time stops here.
    ASSERT(s_layerInvalid & 1 << layer);
    FrameContentPart& part = frame->content;
    // Fills the gap as well: a part with only layer 0 that is given layer 4 gets lists 1 to 4, so
    // the loops may read any layer below layerCount without a null check.
    while (part.layerCount <= layer)
        part.layers[part.layerCount++] = new TArray<HGrModel>(64);
    TArray<HGrModel>& list = *part.layers[layer];
    // With take, the list owns the handle passed in; without it, the list owns a duplicate and the
    // caller still has to close its own.
    for (uint32_t i = 0; i < modelCount; ++i)
        list.Add(take ? models[i] : (HGrModel)HandleDuplicate((HHandle)models[i]));
    if (!frame->state.Test(FRAME_STATE_OWN_OPACITY)) {
        const uint8_t alpha = AlphaOf(IFrameContentGetEffectiveOpacity(frame));
        // At 255 nothing is set, so the models keep the alpha they came with.
        if (alpha != 255) {
            for (uint32_t i = 0; i < modelCount; ++i)
                GrModelSetAlpha(models[i], alpha);
        }
    }
    IFrameCacheInvalidateCommands();
    // New caret models follow the running blink: they stay hidden unless this part has the caret
    // and the blink is in its visible half.
    if (layer == FRAME_CONTENT_LAYER_CARET && !(s_caretPart == &part && s_caretVisible))
        ShowCaret(part, false);
}

void IFrameContentInvalidate(FrameRecord* frame, unsigned element, uint32_t layers) {
    switch (element) {
    case 0:
    case 2:
        MarkInvalid(frame->content, FRAME_CONTENT_ALL_LAYERS);
        break;
    // The models stay as they are and only get the current transforms attached again, without a
    // message to the frame. The layers argument counts for element 4 alone.
    case 1:
    case 3:
        Replace(frame, FRAME_CONTENT_ALL_LAYERS);
        break;
    case 4:
        MarkInvalid(frame->content, layers);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(element);
    }
}

void IFrameContentTick(float seconds) {
    // Only what is pending now: a frame that invalidates its own layers
    // while building them is queued for the next tick, never looped on.
    TList<FrameContentPart> batch(offsetof(FrameContentPart, dirtyLink));
    batch.Splice(&s_pending);
    // The head is read afresh each time, because a handler may destroy or invalidate other frames
    // in the batch and so unlink their parts.
    while (FrameContentPart* const part = batch.Head()) {
        // Unlinked before the rebuild, so that the handler can queue the part for the next tick
        // and the loop still moves on.
        batch.Unlink(part);
        Rebuild(*part);
    }
    // These fades ended in an earlier tick. A new fade started since then has moved the part back
    // to s_fades, which cancels the destruction.
    while (FrameContentPart* const part = s_fadeDestroys.Head()) {
        s_fadeDestroys.Unlink(part);
        FrameDestroy(part->m_frame->msg.m_id);
    }
    AdvanceCaret(seconds);
    AdvanceFades(seconds);
    AdvanceVeils(seconds);
}

void IFrameContentLoadScreenTransform(const FramePoint& origin) {
    FrameSize screen;
    FrameGetScreenSize(&screen);
    LoadOrtho({0, 0, screen.width, screen.height});
    // Applied on the identity view LoadOrtho has just loaded; unlike the client origin in
    // LoadClientView, this one is not snapped.
    const float offset[3] = {origin.x, origin.y, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, offset);
}

float IFrameContentGetEffectiveOpacity(const FrameRecord* frame) {
    float opacity = 1;
    for (const FrameRecord* f = frame; f; f = IFrameGetParent(f)) {
        // A detached frame's own opacity still counts before the walk stops: a child at 0.5 in a
        // popup at 0.5 gives 0.25, whatever the popup's parent has.
        opacity *= f->content.opacity;
        if (IsDetached(f))
            break;
    }
    return Clamp(opacity, 0.0f, 1.0f);
}

void IFrameContentSetOpacity(FrameRecord* frame, float opacity) {
    ASSERT(opacity >= 0.0f);
    ASSERT(opacity <= 1.0f);
    FrameContentPart& part = frame->content;
    if (part.opacity == opacity)
        return;
    part.opacity = opacity;
    // A running fade goes on from the new value instead of starting over.
    if (part.fadeLink.IsLinked() && part.targetOpacity != part.sourceOpacity && part.fadeDuration > 0)
        part.fadeElapsed =
            part.fadeDuration * (opacity - part.sourceOpacity) / (part.targetOpacity - part.sourceOpacity);
    ApplyOpacity(frame, IFrameContentGetEffectiveOpacity(frame));
}

void IFrameContentStartFade(FrameRecord* frame, float sourceOpacity, float targetOpacity, float seconds,
                            uint32_t flags) {
    ASSERT(seconds >= 0.0f);
    ASSERT(sourceOpacity >= 0.0f);
    ASSERT(sourceOpacity <= 1.0f);
    ASSERT(targetOpacity >= 0.0f);
    ASSERT(targetOpacity <= 1.0f);
    FrameContentPart& part = frame->content;
    // Without this flag the fade starts from the present opacity. Either way the models change
    // only when AdvanceFades next runs.
    if (flags & FRAME_FADE_FROM_SOURCE)
        part.opacity = sourceOpacity;
    part.fadeDuration = seconds;
    part.fadeFlags = flags;
    part.sourceOpacity = sourceOpacity;
    part.targetOpacity = targetOpacity;
    // The default ends the fade at the next step, for a zero duration or equal ends, where the
    // division below is not possible.
    part.fadeElapsed = seconds;
    // Finds the moment at which the fade would have the present opacity. From 1 to 0 over 2
    // seconds with the frame at 0.25, elapsed becomes 1.5, and 0.5 seconds remain.
    if (seconds > 0 && targetOpacity != sourceOpacity)
        part.fadeElapsed = seconds * (part.opacity - sourceOpacity) / (targetOpacity - sourceOpacity);
    // Takes the part off whichever of the two fade lists holds it.
    part.fadeLink.Unlink();
    s_fades.Link(&part);
}

// One more than the highest layer used so far; layers below it may be empty.
uint32_t IFrameContentGetLayerCount(const FrameRecord* frame) {
    return frame->content.layerCount;
}

const TArray<HGrModel>* IFrameContentGetLayer(const FrameRecord* frame, uint32_t layer) {
    return LayerOf(frame->content, layer);
}

// Null without a veil, and also until the modal frame's background is first built.
HGrModel IFrameContentGetVeilModel(const FrameRecord* frame) {
    return frame->content.veil ? frame->content.veil->m_model : nullptr;
}

uint32_t IFrameContentGetRebuildCount() {
    return s_rebuildCount;
}

// ---------------------------------------------------------------------------
// The content operations.

void FrameContentAddRect(FrameId frameId, const FrameRect& rect, uint32_t color, uint32_t flags,
                         uint32_t layer, HGrModel* outModel) {
    FrameRecord* const frame = frameId ? IFrameGet(frameId) : nullptr;
    ASSERT(frame);
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    FrameRect snapped;
    FrameSnapRectToPixel(&snapped, rect);
    const HGrMaterial material = IFrameModelColorMaterial(color, flags);
    const HGrModel model = IFrameModelQuad(snapped, {0, 0}, {1, 1}, material);
    // Made for this quad alone, so the handle is closed once the model exists;
    // FrameContentAddMaterial leaves its caller's material open.
    HandleClose((HHandle)material);
    AddOwned(frame, model, layer, outModel);
}

void FrameContentAddMaterial(FrameId frameId, const FrameRect& rect, HGrMaterial material,
                             const Coord2f& texPos, const Coord2f& texSize, uint32_t layer,
                             HGrModel* outModel) {
    FrameRecord* const frame = ContentFrame(frameId, layer);
    FrameRect snapped;
    FrameSnapRectToPixel(&snapped, rect);
    // IFrameModelQuad takes the texture's end corner, not its size: position 0.25 with size 0.5
    // passes 0.75.
    const HGrModel model =
        IFrameModelQuad(snapped, texPos, {texPos.x + texSize.x, texPos.y + texSize.y}, material);
    AddOwned(frame, model, layer, outModel);
}

void FrameContentAddArt(FrameId frameId, const FrameRect& rect, const char16_t artFilename[],
                        const Coord2u& artDims, const FrameRect& texRect, uint32_t color, uint32_t texOp,
                        uint32_t texFlags, uint32_t layer, HGrModel* outModel) {
    FrameRect snapped;
    FrameRecord* const frame = BeginArt(frameId, layer, artFilename, artDims, rect, &snapped, outModel);
    if (!frame)
        return;
    // Here the texture rectangle goes in as position and size, unlike the two corners of
    // IFrameModelQuad.
    const HGrModel grModel = IFrameModelArtQuad(snapped, artFilename, artDims, {texRect.x0, texRect.y0},
                                                {texRect.x1 - texRect.x0, texRect.y1 - texRect.y0}, texOp,
                                                texFlags | FRAME_MODEL_ART_TEXFLAGS);
    ASSERT(grModel);
    GrModelSetColor(grModel, &color);
    AddOwned(frame, grModel, layer, outModel);
}

void FrameContentAddArtBorderRect(FrameId frameId, const FrameRect& rect, const FrameMargins& borders,
                                  const char16_t artFilename[], const Coord2u& artDims, uint32_t texOp,
                                  uint32_t texFlags, uint32_t layer, HGrModel* outModel) {
    FrameRect snapped;
    FrameRecord* const frame = BeginArt(frameId, layer, artFilename, artDims, rect, &snapped, outModel);
    if (!frame)
        return;
    const HGrModel grModel = IFrameModelNineSlice(snapped, borders, artFilename, artDims, texOp,
                                                  texFlags | FRAME_MODEL_ART_TEXFLAGS);
    ASSERT(grModel);
    AddOwned(frame, grModel, layer, outModel);
}

void FrameContentAddArtBorder(FrameId frameId, const FrameRect& rect, const char16_t artFilename[],
                              const Coord2u& artDims, uint32_t texOp, uint32_t texFlags, uint32_t layer,
                              HGrModel* outModel) {
    // Divided as floats, so the thirds keep their fraction: a 64 x 32 image has borders of about
    // 21.33 and 10.67.
    const float x = artDims.x / 3.0f;
    const float y = artDims.y / 3.0f;
    FrameContentAddArtBorderRect(frameId, rect, {x, y, x, y}, artFilename, artDims, texOp, texFlags, layer,
                                 outModel);
}

// The layer holds duplicates, so the caller keeps and closes its own handles. A count of zero adds
// nothing and may come with a null array.
void FrameContentAddModels(FrameId frameId, uint32_t modelCount, const HGrModel models[], uint32_t layer) {
    FrameRecord* const frame = ContentFrame(frameId, layer);
    ASSERT(!modelCount || models);
    if (modelCount)
        IFrameContentAddModels(frame, modelCount, models, layer, false);
}

void FrameSetProjection(FrameId frameId, float fov, float zFar, EGrPerspectiveType aspectMode) {
    ASSERT(frameId);
    ASSERT(fov > 0.0f);
    ASSERT(zFar > 0.0f);
    // Loaded first, so an empty clip rectangle leaves identity behind and not the previous
    // projection.
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    const FrameRect& clip = IFrameGet(frameId)->rect.clipRect;
    if (IsEmpty(clip))
        return;
    // The angle is given for the 4:3 screen the views were designed on.
    constexpr float DESIGN_ASPECT = 4.0f / 3.0f;
    if (aspectMode != GR_PERSPECTIVE_DIAGONAL)
        fov = GrTransformConvertFov(fov, DESIGN_ASPECT, GR_PERSPECTIVE_DIAGONAL, aspectMode);
    // The real shape of the clip rectangle, while the angle above was converted for the design
    // screen; the empty check rules out a zero height.
    const float aspect = (clip.x1 - clip.x0) / (clip.y1 - clip.y0);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, zFar, aspect, aspectMode);
}

void FrameInvalidateContent(FrameId frameId) {
    IFrameCheckId(frameId);
    // An id that resolves to no frame is passed over without an error.
    if (FrameRecord* const frame = IFrameResolve(frameId))
        IFrameContentInvalidate(frame, 4, FRAME_CONTENT_ALL_LAYERS);
}

void FrameInvalidateContentFlags(FrameId frameId, uint32_t flags) {
    IFrameCheckId(frameId);
    ASSERT(flags);
    if (FrameRecord* const frame = IFrameResolve(frameId))
        IFrameContentInvalidate(frame, 4, flags);
}

void FrameSetOpacity(FrameId frameId, float opacity) {
    IFrameCheckId(frameId);
    IFrameContentSetOpacity(IFrameGet(frameId), opacity);
}

void FrameSetOpacityFade(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds,
                         uint32_t flags) {
    IFrameCheckId(frameId);
    IFrameContentStartFade(IFrameGet(frameId), sourceOpacity, targetOpacity, seconds, flags);
}

float FrameGetOpacity(FrameId frameId) {
    IFrameCheckId(frameId);
    return IFrameContentGetEffectiveOpacity(IFrameGet(frameId));
}
