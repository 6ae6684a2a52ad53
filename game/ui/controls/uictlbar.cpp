// The game's bars over the engine progress bar.
//
// Each bar answers the engine bar's draw request with its own models, one
// content layer a part: 4 the fill, 5 the overlay (the previous skin in a
// cross-fade, a second value, a marker fill), 6 text or arrows or border, 8
// border or text, 9 pulse or markers. The models a bar made stay referenced
// by it per layer until that layer is built again, so that fades and
// flashes can recolour them between builds; the frame holds its own
// references, so a layer the frame dropped leaves the bar a model nobody
// draws, never a dangling one.

#include "game/ui/controls/uictlbar.h"

#include "game/ui/controls/uictlbarint.h"
#include "game/ui/controls/uictlint.h"

#include "game/const/constcolor.h"

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// ---------------------------------------------------------------------------
// Layers (parts) of a bar.

constexpr uint32_t LAYER_FILL = 4;
constexpr uint32_t LAYER_OVERLAY = 5;
constexpr uint32_t LAYER_TEXT = 6;
constexpr uint32_t LAYER_BORDER = 8;
constexpr uint32_t LAYER_TOP = 9;
// Bits 4 and 5, mask 0x30. The two layers are invalidated together because a new value or a new
// source changes both.
constexpr uint32_t PARTS_FILL = (1u << LAYER_FILL) | (1u << LAYER_OVERLAY);

constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0u;
constexpr uint32_t COLOR_FALLBACK_FILLED = 0xFFFF00FFu;
constexpr uint32_t COLOR_FALLBACK_EMPTY = 0xFF800080u;
constexpr uint32_t TEXT_ALIGN = FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;
// A label shows only where 0.85 of a line fits the bar's height.
constexpr float TEXT_FIT = 0.85f;

constexpr uint32_t MODEL_LAYER = 6;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t COLOR_TEX_OP = 7;
constexpr uint32_t COLOR_LAYER_FLAGS = 0x12;
constexpr uint32_t ART_TEXTURE_FLAGS = 48;
// The layer flags of art as the frame's own art quads have them, and of the
// fill bar's two textures.
constexpr uint32_t ART_LAYER_FLAGS = 402;
constexpr uint32_t FILL_LAYER_FLAGS = 410;
constexpr uint32_t FRAME_MODEL_TAG = 0x66726D65; // 'frme', as the frame's own models
constexpr uint32_t BAR_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
static_assert(BAR_FVF == 0x101);

// One byte of a packed colour: Channel(0xFFF0A010, 8) is 0xA0.
uint32_t Channel(uint32_t color, uint32_t shift) {
    return (color >> shift) & 0xFF;
}

float StepSeconds(const void* msg) {
    return static_cast<const FrameMsgStepBegin*>(msg)->seconds;
}

// ---------------------------------------------------------------------------
// The horizontal space a bar is built in: a bar taller than wide is built
// lying and turned a quarter to the left, so its fill rises.

struct BarVertex {
    float x;
    float y;
    float z;
    float u;
    float v;
};
// The vertices go to GrGeosetCreate as raw memory described by BAR_FVF, so the struct must stay
// three position floats followed by two texture floats without padding: 5 * 4 = 20 bytes.
static_assert(sizeof(BarVertex) == 20);

// Geometry is worked out in flat, where x runs along the bar and y across it, and passes through
// ToFrame or RectToFrame last. Code that uses flat coordinates directly as frame coordinates is
// right only for a bar that is not turned.
struct BarSpace {
    bool turned;
    FrameRect frame; // client rectangle, frame units
    FrameRect flat;  // the same, lying

    // For a client of {10, 20, 14, 120} flat is {20, 10, 120, 14}. The flat corner (20, 10) goes
    // to (14, 20) and (120, 14) to (10, 120): the start of the fill lies at the bottom and the
    // flat upper edge on the left.
    FramePoint ToFrame(float x, float y) const {
        if (!turned)
            return {x, y};
        return {frame.x0 + frame.x1 - y, x};
    }
    // The y edges change places on the way, so that the result still has x0 below x1: in the
    // example above, flat {20, 10, 120, 14} gives back the client {10, 20, 14, 120}.
    FrameRect RectToFrame(const FrameRect& r) const {
        if (!turned)
            return r;
        return {frame.x0 + frame.x1 - r.y1, r.x0, frame.x0 + frame.x1 - r.y0, r.x1};
    }
};

BarSpace SpaceOf(const FrameRect& client) {
    // The comparison is strict, so a square bar stays lying.
    const bool turned = client.y1 - client.y0 > client.x1 - client.x0;
    const FrameRect flat = turned ? FrameRect{client.y0, client.x0, client.y1, client.x1} : client;
    return {turned, client, flat};
}

// The y axis points up, so bottom moves y0 down and top moves y1 up; the amounts come in the order
// of FrameMargins.
FrameRect Grown(const FrameRect& r, float left, float bottom, float right, float top) {
    return {r.x0 - left, r.y0 - bottom, r.x1 + right, r.y1 + top};
}

// Vertices are already in frame coordinates when they reach a model, so its transform must be the
// identity whatever the world transform is at the time. The push and pop leave that transform as
// it was for the caller.
void SetIdentityWorld(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// The geoset of vertex columns over the flat rows y0..y1: vertex 2i on the
// upper row at v0, 2i + 1 on the lower at v1.
HGrGeoset StripGeoset(const BarSpace& space, uint32_t columns, const float xs[], const float us[], float y0,
                      float y1, float v0, float v1) {
    // The upper limit keeps the two stack arrays below from overflowing, and fewer than two
    // columns enclose no quad. Callers with a computed strip, such as FillModel, test for this
    // first.
    ASSERT(columns >= 2 && columns <= IUI_CTL_FILL_COLUMNS);
    BarVertex vertices[2 * IUI_CTL_FILL_COLUMNS];
    uint16_t indices[6 * (IUI_CTL_FILL_COLUMNS - 1)];
    for (uint32_t i = 0; i < columns; ++i) {
        const FramePoint top = space.ToFrame(xs[i], y1);
        const FramePoint bottom = space.ToFrame(xs[i], y0);
        vertices[2 * i] = {top.x, top.y, 0, us[i], v0};
        vertices[2 * i + 1] = {bottom.x, bottom.y, 0, us[i], v1};
    }
    for (uint32_t i = 0; i + 1 < columns; ++i) {
        // Even vertices lie on the upper row and odd ones on the lower, so column i starts at 2i.
        // For i = 1 the triangles are 2, 4, 3 and 4, 5, 3; neighbouring quads share the two
        // vertices of their common column.
        const uint16_t b = (uint16_t)(2 * i);
        const uint16_t quad[6] = {
            b, (uint16_t)(b + 2), (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 3), (uint16_t)(b + 1)};
        std::copy(quad, quad + 6, indices + 6 * i);
    }
    const HGrGeoset geoset = GrGeosetCreate(2 * columns, BAR_FVF, vertices, 6 * (columns - 1), indices, 0);
    ASSERT(geoset);
    return geoset;
}

// Takes over the geosets and closes them once the model exists, so a caller must not use or close
// them afterwards. The materials stay the caller's: temporary ones are closed by the function that
// made them, and those of a FillSource live on with the source.
HGrModel MakeModel(uint32_t count, const HGrGeoset geosets[], const HGrMaterial materials[]) {
    HHandle geometries[2];
    ASSERT(count <= 2);
    for (uint32_t i = 0; i < count; ++i)
        geometries[i] = (HHandle)geosets[i];
    const HGrModel model = GrModelCreate(count, geometries, materials, nullptr, nullptr);
    ASSERT(model);
    for (uint32_t i = 0; i < count; ++i)
        HandleClose(geometries[i]);
    GrModelSetTag(model, FRAME_MODEL_TAG);
    GrModelSetLayer(model, MODEL_LAYER);
    SetIdentityWorld(model);
    return model;
}

// Wraps one texture in a one-stage material. The caller keeps its own texture reference and closes
// it after the call, and it owns the material returned.
HGrMaterial TextureMaterial(HGrTexture texture, uint32_t texOp, uint32_t texFlags) {
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    ASSERT(material);
    return material;
}

// Each call makes a new one-colour texture and a new material, even for a colour used before. The
// caller must close the material once its models have it.
HGrMaterial ColorMaterial(uint32_t color) {
    const HGrTexture texture = GrBuildColorTextureEx(&color, 0);
    ASSERT(texture);
    const HGrMaterial material = TextureMaterial(texture, COLOR_TEX_OP, COLOR_LAYER_FLAGS);
    HandleClose((HHandle)texture);
    return material;
}

// A quad of one colour over the flat x0..x1.
HGrGeoset FlatQuad(const BarSpace& space, float x0, float x1) {
    const float xs[2] = {x0, x1};
    const float us[2] = {0, 1};
    return StripGeoset(space, 2, xs, us, space.flat.y0, space.flat.y1, 0, 1);
}

// ---------------------------------------------------------------------------
// Fill sources.

struct FillSource {
    // Owned by the source; null means the art could not be had, and FillModel tests for that.
    HGrMaterial material;
    IUiCtlFillArt art;
};

// A source whose art could not be had has no material and draws the
// stand-in.
void ReleaseSource(FillSource* source) {
    if (!source->material)
        return;
    HandleClose((HHandle)source->material);
    // Cleared so that the source can be built again: BuildSources and BuildTextureSource assert
    // that no material is left, since overwriting one would lose its handle.
    source->material = nullptr;
}

// How much of the bar a fill model covers: a bar's own fill covers all of
// it; an overlay over another fill covers only its filled span, since the
// art's empty part is opaque and would hide the fill below.
enum class FillExtent { WHOLE_BAR, FILLED_SPAN };

// The magenta stand-in that shows a bar lacking its art.
HGrModel FallbackModel(const BarSpace& space, float f, FillExtent extent) {
    const FrameRect& r = space.flat;
    // The fraction placed along the bar: with x0 = 100, x1 = 300 and f = 0.25 the filled colour
    // ends at 150.
    const float split = r.x0 + f * (r.x1 - r.x0);
    if (extent == FillExtent::FILLED_SPAN) {
        // Nothing is filled, so there is no span to draw. LayerModels::Add accepts the null and
        // leaves the layer empty.
        if (!(split > r.x0))
            return nullptr;
        const HGrGeoset geoset = FlatQuad(space, r.x0, split);
        const HGrMaterial material = ColorMaterial(COLOR_FALLBACK_FILLED);
        const HGrModel model = MakeModel(1, &geoset, &material);
        HandleClose((HHandle)material);
        return model;
    }
    // Both halves are made even when one has no width, so a bar at 0 or at 1 still has a model
    // with two geometries.
    const HGrGeoset geosets[2] = {FlatQuad(space, r.x0, split), FlatQuad(space, split, r.x1)};
    const HGrMaterial materials[2] = {ColorMaterial(COLOR_FALLBACK_FILLED),
                                      ColorMaterial(COLOR_FALLBACK_EMPTY)};
    const HGrModel model = MakeModel(2, geosets, materials);
    HandleClose((HHandle)materials[0]);
    HandleClose((HHandle)materials[1]);
    return model;
}

// The fill of a source for the fraction, or the stand-in without a source.
HGrModel FillModel(const BarSpace& space, const FillSource* source, float fraction,
                   FillExtent extent = FillExtent::WHOLE_BAR) {
    const FrameRect& r = space.flat;
    // The same helper that turns the stat bar's second value and maximum into a fraction, here
    // with a maximum of 1 because the value is a fraction already.
    const float f = IUiCtlBarFraction(fraction, 1);
    if (!source || !source->material)
        return FallbackModel(space, f, extent);
    IUiCtlFillStrip strip;
    if (extent == FillExtent::FILLED_SPAN)
        IUiCtlFillStripComputeFilled(source->art, f, r.x0, r.x1, &strip);
    else
        IUiCtlFillStripCompute(source->art, f, r.x0, r.x1, &strip);
    // Too few columns for a quad: StripGeoset would assert, so the layer gets no model.
    if (strip.columns < 2)
        return nullptr;
    const HGrGeoset geoset =
        StripGeoset(space, strip.columns, strip.x, strip.u, r.y0, r.y1, source->art.v0, source->art.v1);
    // The model uses the source's shared material, which is why it is not closed here: other bars
    // with the same source draw from it too.
    return MakeModel(1, &geoset, &source->material);
}

// One source per art file, each over its own texture: a texture still
// loading shows as soon as it is there, where a copy made now would stay
// empty. A colour adjustment tints a copy of its own.
void BuildSources(const FileId art[], uint32_t count, float artWidth, FillSource sources[], float capStart,
                  float capEnd, const ColorAdjust* const adjust[]) {
    for (uint32_t i = 0; i < count; ++i) {
        FillSource& source = sources[i];
        ASSERTMSG(!source.material, "!fillSource->material");
        const IUiArtName name(art[i]);
        // Both the array and its single entries may be null. The action bar passes no array, and
        // the stat bar sets entries for its team sources alone.
        const bool tinted = adjust && adjust[i];
        // The flag must be given when the texture is created, because GrTextureAdjust below
        // changes the texture afterwards.
        const uint32_t flags = ART_TEXTURE_FLAGS | (tinted ? (uint32_t)GR_TEXTURE_ENABLE_MODIFICATION : 0u);
        const HGrTexture texture = GrTextureCreateFromFile(name.path, flags);
        if (!texture)
            continue;
        if (tinted) {
            const ColorAdjust& a = *adjust[i];
            GrTextureAdjust(texture, a.brightness, a.contrast, a.hue, a.saturation, a.value);
        }
        source.material = TextureMaterial(texture, UI_ART_BLEND, ART_LAYER_FLAGS);
        source.art = {0, 0, 1, 1, artWidth, capStart, capEnd};
        HandleClose((HHandle)texture);
    }
}

// A source over a whole texture of its own.
void BuildTextureSource(FillSource* source, FileId art, float capStart, float capEnd) {
    ASSERT(!source->material);
    const IUiArtName name(art);
    const HGrTexture texture = GrTextureCreateFromFile(name.path, ART_TEXTURE_FLAGS);
    if (!texture)
        return;
    source->material = TextureMaterial(texture, UI_ART_BLEND, FILL_LAYER_FLAGS);
    source->art = {0, 0, 1, 1, 16, capStart, capEnd};
    HandleClose((HHandle)texture);
}

// ---------------------------------------------------------------------------
// The models a bar keeps per layer.

struct LayerModels {
    // Each entry is one reference owned by the bar. The array does not close handles by itself, so
    // Release must run before entries are dropped.
    TArray<HGrModel> layers[FRAME_CONTENT_LAYERS];

    // Closes and forgets the models of the layers in the mask: 0x30 empties layers 4 and 5. Draw
    // functions pass the invalid layers before rebuilding them; DestroyInstance passes all ones,
    // where bits beyond the last layer have no effect.
    void Release(uint32_t layerMask) {
        for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            if (!(layerMask & (1u << layer)))
                continue;
            for (uint32_t i = 0; i < layers[layer].Count(); ++i)
                HandleClose((HHandle)layers[layer][i]);
            layers[layer].Clear();
        }
    }
    // Hands the bar's own model to the frame, keeping it.
    void Add(FrameId frameId, uint32_t layer, HGrModel model) {
        // A null model is a normal result of FillModel, for example for an empty span.
        if (!model)
            return;
        FrameContentAddModels(frameId, 1, &model, layer);
        // Stored without duplicating: the caller's reference passes to the bar, and the caller
        // must not close it.
        layers[layer].Add(model);
    }
    // Keeps a model the frame made and lent.
    void Keep(uint32_t layer, HGrModel borrowed) {
        // The model is the frame's, so the bar takes a reference of its own that Release can
        // close. A null handle, as when no art model was made, is skipped.
        if (borrowed)
            layers[layer].Add((HGrModel)HandleDuplicate((HHandle)borrowed));
    }
    // Reaches only the models held at this moment. A layer built later starts without this alpha,
    // so the draw functions apply it again after building.
    void SetAlpha(uint32_t layer, uint8_t alpha) const {
        for (uint32_t i = 0; i < layers[layer].Count(); ++i)
            GrModelSetAlpha(layers[layer][i], alpha);
    }
    void SetColor(uint32_t layer, uint32_t color) const {
        for (uint32_t i = 0; i < layers[layer].Count(); ++i)
            GrModelSetColor(layers[layer][i], &color);
    }
};

// Reports how many models the bar holds per layer together with its fade state. Bars without a
// fade or a choice of sources pass 0 for both.
int AnswerInspect(void* reply, const LayerModels& models, float fadeTime, uint32_t source) {
    IUiCtlBarInspect* const out = static_cast<IUiCtlBarInspect*>(reply);
    ASSERT(out);
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
        out->layerModels[layer] = models.layers[layer].Count();
    out->fadeTime = fadeTime;
    out->source = source;
    return 1;
}

void AddText(FrameId frameId, LayerModels* models, const char16_t text[], const FrameRect& rect,
             uint32_t renderFlags, uint32_t layer, FrameRect* bounds) {
    // Receives the models the frame made for the text; one label may give several. Each is kept
    // through Keep, so the frame's handles are not closed here.
    TArray<HGrModel> made;
    FrameTextParams params = {};
    // The text is measured only when the caller asks for bounds; otherwise no parameters are
    // passed at all.
    if (bounds) {
        params.flags = FRAME_TEXT_PARAM_BOUNDS;
        params.bounds = bounds;
    }
    FrameContentAddText(frameId, text, 0xFFFFFFFFu, rect, TEXT_ALIGN, FRAME_TEXT_STYLE_DEFAULT, renderFlags,
                        COLOR_TEXT, bounds ? &params : nullptr, &made, layer);
    for (uint32_t i = 0; i < made.Count(); ++i)
        models->Keep(layer, made[i]);
}

// True for a lying bar high enough for the font: a font height of 20 needs 0.85 * 20 = 17. A
// turned bar fails whatever its size.
bool LabelFits(const BarSpace& space, FrameId frameId) {
    return !space.turned && TEXT_FIT * FrameGetFontHeight(frameId) <= space.flat.y1 - space.flat.y0;
}

// ---------------------------------------------------------------------------
// Rate arrows, shared by the fill and stat bars.

constexpr FileId RATE_ARROW_ART = 31522;
HFrameImageList sm_rateArrowImageList;
// Counts the classes using the image list, not the bars: it rises in the class init of the fill
// and stat bars and falls in their class exit.
uint32_t sm_referenceCount;

void RateArrowsTake() {
    // Tests the count before raising it, so the first class creates the list and the second only
    // adds itself.
    if (sm_referenceCount++)
        return;
    ASSERTMSG(!sm_rateArrowImageList, "!sm_rateArrowImageList");
    const IUiArtName name(RATE_ARROW_ART);
    sm_rateArrowImageList =
        FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_BLEND, 0, {10, 16}, {32, 16}, name.path, 2);
}

void RateArrowsDrop() {
    // The count is unsigned, and a drop without a take would wrap it round and leave the list
    // alive for good.
    ASSERTMSG(sm_referenceCount, "sm_referenceCount");
    if (--sm_referenceCount)
        return;
    HandleClose((HHandle)sm_rateArrowImageList);
    // Cleared so that a later RateArrowsTake passes its assertion; AddRateArrows also reads null
    // as having no arrows to draw.
    sm_rateArrowImageList = nullptr;
}

void AddRateArrows(FrameId frameId, LayerModels* models, const BarSpace& space, int32_t arrows, float height,
                   float textWidth, uint32_t layer) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(layer < FRAME_CONTENT_LAYERS, "contentLayer < FRAME_CONTENT_LAYERS");
    if (!arrows || !sm_rateArrowImageList || !(height > 0))
        return;
    // The number of arrows, which image they show and where they stand come from the row, in flat
    // coordinates. Text width is passed so that the row can take account of a label; 0 means there
    // is none.
    const IUiCtlArrowRow row = IUiCtlRateArrowsPlace(arrows, height, textWidth, space.flat);
    if (!row.count)
        return;
    Coord2f texDims;
    Coord2f texPos;
    const HGrMaterial material = FrameImageListGetImage(sm_rateArrowImageList, row.image, &texDims, &texPos);
    for (uint32_t i = 0; i < row.count; ++i) {
        // Arrows stand at equal steps: with row.x = 40 and row.step = 6 they start at 40, 46 and
        // 52. StripGeoset then turns them together with an upright bar.
        const float x = row.x + row.step * (float)i;
        const float xs[2] = {x, x + row.width};
        const float us[2] = {texPos.x, texPos.x + texDims.x};
        const HGrGeoset geoset =
            StripGeoset(space, 2, xs, us, row.y, row.y + row.height, texPos.y, texPos.y + texDims.y);
        models->Add(frameId, layer, MakeModel(1, &geoset, &material));
    }
    // One image material serves the whole row, so it is closed after the last arrow and not inside
    // the loop.
    HandleClose((HHandle)material);
}

// ---------------------------------------------------------------------------
// Instances: plain records in the class's instance word.

template <class T>
T* InstanceOf(const FrameMsgHdr& hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    // The frame's instance word holds an untyped pointer, so T must be the record that the same
    // procedure created; nothing checks the type here.
    T* const ptr = static_cast<T*>(FrameMsgInstance(hdr));
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

template <class T>
T* CreateInstance(const FrameMsgHdr& hdr) {
    // A frame holds one instance. A second one would overwrite the word and lose the first with
    // its models.
    ASSERTMSG(!FrameMsgInstance(hdr), "!*hdr.param");
    T* const ptr = new (MEM_ALLOC(sizeof(T))) T;
    ptr->frameId = hdr.frameId;
    FrameMsgInstance(hdr) = ptr;
    return ptr;
}

template <class T>
void DestroyInstance(const FrameMsgHdr& hdr) {
    T* const ptr = InstanceOf<T>(hdr);
    // The word is emptied first, so a message arriving from here on meets the assertion in
    // InstanceOf and not a freed record.
    FrameMsgInstance(hdr) = nullptr;
    // Must come before the destructor: the arrays go away with the record, and the model
    // references in them would stay open.
    ptr->models.Release(0xFFFFFFFFu);
    // The record was placed by hand in a block from MEM_ALLOC, so it is also destroyed by hand and
    // its block given back with MemFree.
    ptr->~T();
    MemFree(ptr);
}

// All four bars name the engine progress bar as their base, so whatever their procedures pass to
// FrameDefProc goes on to it.
void SetBase(const void* msg) {
    *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlProgressProc;
}

void AnswerMargins(void* reply, const FrameMargins& margins) {
    FrameMargins* const out = static_cast<FrameMargins*>(reply);
    ASSERTMSG(out, "clientBorder");
    *out = margins;
}

// The bar takes the width it is offered and decides its height alone: for a font height of 14 the
// text bars ask for 16.
void AnswerMeasure(FrameId frameId, const void* msg, float height) {
    const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
    ASSERT(measure.result);
    *measure.result = {measure.width, height};
    (void)frameId;
}

// Rounds and then limits before the cast, which would otherwise wrap: 63.75 gives 64, 300 gives
// 255 and -3 gives 0.
uint8_t AlphaOf(float value) {
    return (uint8_t)std::clamp(std::lround(value), 0L, 255L);
}

// ---------------------------------------------------------------------------
// The action bar.

constexpr FileId ACTION_ART[UI_CTL_PROGRESS_ACTION_SKINS] = {205419, 205420, 205421, 205422};
constexpr FileId ACTION_BORDER = 205424;
// Indexed by pulseKind, so PULSE_NONE, one past the end, must be ruled out before the lookup.
constexpr FileId ACTION_PULSE_ART[2] = {205423, 205425};
constexpr float ACTION_FADE_SECONDS = 0.3f;
constexpr float PULSE_RISE = 0.2f;
constexpr float PULSE_FALL = 1.0f;
constexpr uint32_t PULSE_NONE = 2;

// Shared by every action bar: built at class init, released at class exit and only read in
// between.
FillSource s_actionSources[UI_CTL_PROGRESS_ACTION_SKINS];

// The state of one action bar. A skin equal to UI_CTL_PROGRESS_ACTION_SKINS means that none is
// set. fadeTime counts down to 0, pulseTotal counts up from 0, and stepping mirrors the frame's
// step subscription, which the fade and the pulse share.
struct ActionBar {
    FrameId frameId = 0;
    LayerModels models;
    float opacity = 1;
    float fadeTime = 0;
    uint32_t previousSkin = UI_CTL_PROGRESS_ACTION_SKINS;
    uint32_t currentSkin = UI_CTL_PROGRESS_ACTION_SKINS;
    float pulseTotal = 0;
    float pulseValue = 0;
    uint32_t pulseKind = PULSE_NONE;
    uint32_t requestedSkin = UI_CTL_PROGRESS_ACTION_SKINS;
    bool stepping = false;
};

const FillSource* ActionSource(uint32_t skin) {
    return skin < UI_CTL_PROGRESS_ACTION_SKINS ? &s_actionSources[skin] : nullptr;
}

void ActionClassInit() {
    BuildSources(ACTION_ART, UI_CTL_PROGRESS_ACTION_SKINS, 256, s_actionSources, 180, 186, nullptr);
}

void ActionClassExit() {
    for (FillSource& source : s_actionSources)
        ReleaseSource(&source);
}

// Sets the alpha of every layer from the opacity, and further lowers the overlay by the fade and
// the top layer by the pulse. With opacity 0.5 the base is 127.5, so the fill gets 128, and a
// pulse value of 0.5 gives the top layer 63.75, rounded to 64.
void ActionUpdateAlphas(const ActionBar& bar) {
    const float base = bar.opacity * 255;
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
        float alpha = base;
        if (layer == LAYER_OVERLAY)
            alpha = base * (1 - IUiCtlSmoothStep(bar.fadeTime, ACTION_FADE_SECONDS));
        else if (layer == LAYER_TOP)
            alpha = base * bar.pulseValue;
        bar.models.SetAlpha(layer, AlphaOf(alpha));
    }
}

void ActionSubscribe(ActionBar* bar) {
    // A pulse may start during a fade or the other way round; the flag keeps the frame from being
    // subscribed twice.
    if (bar->stepping)
        return;
    bar->stepping = true;
    FrameSubscribe(bar->frameId, FRAME_MSG_STEP_BEGIN);
}

void ActionDraw(ActionBar* bar, const CtlProgressDraw& draw) {
    const FrameId id = bar->frameId;
    const uint32_t parts = draw.invalidLayers;
    // Only the layers about to be rebuilt are released. The others keep their models, which
    // ActionUpdateAlphas goes on changing.
    bar->models.Release(parts);
    const BarSpace space = SpaceOf(draw.client);
    if (parts & (1u << LAYER_FILL))
        bar->models.Add(id, LAYER_FILL, FillModel(space, ActionSource(bar->currentSkin), draw.fraction));
    // Present only during a fade. The rebuild requested at the fade's end finds fadeTime at 0, so
    // the old overlay is released above and no new one is made.
    if ((parts & (1u << LAYER_OVERLAY)) && bar->fadeTime > 0)
        bar->models.Add(id, LAYER_OVERLAY, FillModel(space, ActionSource(bar->previousSkin), draw.fraction));
    if ((parts & (1u << LAYER_TEXT)) && draw.label && *draw.label && LabelFits(space, id)) {
        const FrameRect& r = draw.client;
        AddText(id, &bar->models, draw.label, {r.x0, r.y0 - 1, r.x1, r.y1 - 1}, 64, LAYER_TEXT, nullptr);
    }
    const FrameRect& r = draw.client;
    // Reaches 3 beyond the bar on the left and bottom, 4 on the right and 2 on top: {0, 0, 100,
    // 12} becomes {-3, -3, 104, 14}.
    const FrameRect around = {r.x0 - 3, r.y0 - 3, r.x1 + 4, r.y1 + 2};
    HGrModel made = nullptr;
    if (parts & (1u << LAYER_BORDER)) {
        IUiArtBorderRect(id, around, {16, 16, 16, 16}, ACTION_BORDER, {32, 32}, 7, LAYER_BORDER, &made);
        bar->models.Keep(LAYER_BORDER, made);
    }
    if ((parts & (1u << LAYER_TOP)) && bar->pulseKind != PULSE_NONE) {
        IUiArtQuad(id, around, ACTION_PULSE_ART[bar->pulseKind], {32, 32}, 4, LAYER_TOP, &made);
        bar->models.Keep(LAYER_TOP, made);
    }
    // New models do not carry the bar's current alphas yet. Without this call a rebuild in the
    // middle of a fade or pulse would show them at the wrong strength until the next step.
    ActionUpdateAlphas(*bar);
}

void ActionStep(ActionBar* bar, float dt) {
    if (bar->fadeTime > 0) {
        // Stopping at exactly 0 is what makes the equality tests on fadeTime here and below
        // dependable.
        bar->fadeTime = std::max(0.0f, bar->fadeTime - dt);
        // The last step asks for a rebuild to remove the previous skin's model; the steps before
        // it change alphas only and build nothing.
        if (bar->fadeTime == 0)
            FrameInvalidateContentFlags(bar->frameId, PARTS_FILL);
        else
            ActionUpdateAlphas(*bar);
    }
    if (bar->pulseKind != PULSE_NONE) {
        bar->pulseTotal += dt;
        if (bar->pulseTotal < PULSE_RISE) {
            // The argument runs down during the rise and up during the fall, so one curve serves
            // both: at 0.05 seconds it is 0.15 out of 0.2, and at 0.7 seconds 0.5 out of 1.
            bar->pulseValue = IUiCtlSmoothStep(PULSE_RISE - bar->pulseTotal, PULSE_RISE);
        } else if (bar->pulseTotal < PULSE_RISE + PULSE_FALL) {
            bar->pulseValue = IUiCtlSmoothStep(bar->pulseTotal - PULSE_RISE, PULSE_FALL);
        } else {
            // The kind is cleared before the layer is invalidated, so the rebuild that follows
            // leaves the top layer empty.
            bar->pulseKind = PULSE_NONE;
            bar->pulseValue = 0;
            FrameInvalidateContentFlags(bar->frameId, 1u << LAYER_TOP);
        }
        ActionUpdateAlphas(*bar);
    }
    // The subscription ends only when both effects are over; otherwise the end of a fade would
    // freeze a running pulse, or a finished pulse the fade.
    if (bar->fadeTime == 0 && bar->pulseKind == PULSE_NONE && bar->stepping) {
        bar->stepping = false;
        FrameUnsubscribe(bar->frameId, FRAME_MSG_STEP_BEGIN);
    }
}

void ActionSetSkin(ActionBar* bar, uint32_t skin) {
    ASSERTMSG(skin <= UI_CTL_PROGRESS_ACTION_SKINS, "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
    if (skin == bar->requestedSkin)
        return;
    bar->requestedSkin = skin;
    // Must be read before currentSkin changes. If a fade is still running, the skin that was
    // fading in becomes the previous one, and the clock starts again from the full 0.3 seconds.
    bar->previousSkin = bar->currentSkin;
    bar->currentSkin = skin;
    if (bar->previousSkin != UI_CTL_PROGRESS_ACTION_SKINS && skin != UI_CTL_PROGRESS_ACTION_SKINS) {
        bar->fadeTime = ACTION_FADE_SECONDS;
        ActionSubscribe(bar);
    } else {
        // Also breaks off a running fade. The step subscription is left to ActionStep, which drops
        // it on its next call if no pulse needs it.
        bar->fadeTime = 0;
    }
    FrameInvalidateContentFlags(bar->frameId, PARTS_FILL);
}

// Starts the pulse from the beginning even if one is running. The value of 0 keeps the new top
// model invisible until the first step, because ActionDraw multiplies it into the alpha.
void ActionPulse(ActionBar* bar, uint32_t kind) {
    bar->pulseKind = kind;
    bar->pulseTotal = 0;
    bar->pulseValue = 0;
    ActionSubscribe(bar);
    FrameInvalidateContentFlags(bar->frameId, 1u << LAYER_TOP);
}

// ---------------------------------------------------------------------------
// The fill bar.

constexpr FileId FILL_BASE_ART = 198581;
constexpr FileId FILL_MARKER_ART = 198582;
constexpr FileId FILL_BORDER = 198583;

// This and the marker source below are shared by every fill bar from class init to class exit.
FillSource sm_fillBaseFillSource;
FillSource sm_fillMarkerFillSource;

// The state of one fill bar. Border and fill each have a flash clock that counts down to 0, the
// colour shown when the flash began and the colour last set. White is the starting value of all
// four colours.
struct FillBar {
    FrameId frameId = 0;
    LayerModels models;
    int32_t arrows = 0;
    float borderFlash = 0;
    uint32_t borderBefore = 0xFFFFFFFFu;
    uint32_t borderColor = 0xFFFFFFFFu;
    float fillFlash = 0;
    uint32_t fillBefore = 0xFFFFFFFFu;
    uint32_t fillColor = 0xFFFFFFFFu;
};

// Tints the fill and the border by their flashes. The marker in the overlay and the arrows keep
// their own colours.
void FillRecolor(const FillBar& bar) {
    bar.models.SetColor(LAYER_FILL, IUiCtlFlashBlend(bar.fillBefore, bar.fillColor, bar.fillFlash));
    bar.models.SetColor(LAYER_BORDER, IUiCtlFlashBlend(bar.borderBefore, bar.borderColor, bar.borderFlash));
}

void FillDraw(FillBar* bar, const CtlProgressDraw& draw) {
    const FrameId id = bar->frameId;
    const uint32_t parts = draw.invalidLayers;
    bar->models.Release(parts);
    const BarSpace space = SpaceOf(draw.client);
    if (parts & (1u << LAYER_FILL))
        bar->models.Add(id, LAYER_FILL, FillModel(space, &sm_fillBaseFillSource, draw.fraction));
    if (parts & (1u << LAYER_OVERLAY))
        bar->models.Add(id, LAYER_OVERLAY, FillModel(space, &sm_fillMarkerFillSource, draw.fraction));
    // The text width is 0 because this bar draws no label for the arrows to make room for.
    if (parts & (1u << LAYER_TEXT))
        AddRateArrows(id, &bar->models, space, bar->arrows, FrameGetFontHeight(id), 0, LAYER_TEXT);
    if (parts & (1u << LAYER_BORDER)) {
        HGrModel made = nullptr;
        IUiArtBorderRect(id, Grown(draw.client, 3, 3, 3, 3), {5, 5, 5, 5}, FILL_BORDER, {16, 16}, 7,
                         LAYER_BORDER, &made);
        bar->models.Keep(LAYER_BORDER, made);
    }
    // Rebuilt models must be tinted again, even when no flash is running, as the bar's colours
    // live only in the record.
    FillRecolor(*bar);
}

void FillStep(FillBar* bar, float dt) {
    // The bar is subscribed to steps for its whole life, so idle steps end here. The step on which
    // a clock reaches 0 still passes and sets the final colour.
    if (!(bar->borderFlash > 0) && !(bar->fillFlash > 0))
        return;
    bar->borderFlash = std::max(0.0f, bar->borderFlash - dt);
    bar->fillFlash = std::max(0.0f, bar->fillFlash - dt);
    FillRecolor(*bar);
}

void FillSetColor(FillBar* bar, const void* msg, bool border, const char* what) {
    ASSERTMSG(msg, what);
    const uint32_t color = *static_cast<const uint32_t*>(msg);
    float& flash = border ? bar->borderFlash : bar->fillFlash;
    uint32_t& before = border ? bar->borderBefore : bar->fillBefore;
    uint32_t& current = border ? bar->borderColor : bar->fillColor;
    // Takes the colour on screen at this moment as the new start, so a change in the middle of a
    // flash does not jump. It needs the old current colour and the old clock, and so must come
    // before both are overwritten.
    before = IUiCtlFlashBlend(before, current, flash);
    current = color;
    flash = IUI_CTL_FLASH_SECONDS;
    FillRecolor(*bar);
}

// ---------------------------------------------------------------------------
// The model bar.

constexpr float MODEL_TIME_CONSTANT = 0.5f;
// The flash is over once it is this close to its target.
constexpr float MODEL_FLASH_REST = 1.0f / 512;

// The state of one model bar. The flash is a spring between 0, the plain colour, and 1, white. Its
// target stays 0, so a flash message needs only to lift the value, and stepping tells whether
// steps are subscribed for it.
struct ModelBar {
    FrameId frameId = 0;
    LayerModels models;
    IUiCtlSpring flash = {0, 0, 0};
    float opacity = 1;
    uint32_t color = 0xFFFFFFFFu;
    bool stepping = false;
};

uint32_t ModelForeground(const ModelBar& bar, uint8_t alpha) {
    uint32_t result = (uint32_t)alpha << 24;
    // Limited to 0..1 so that a spring value outside this range cannot push the colour past white
    // or below the bar's own colour.
    const float flash = std::clamp(bar.flash.value, 0.0f, 1.0f);
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const float c = (float)Channel(bar.color, shift);
        // Moves each channel towards 255 by the flash: a channel of 64 at flash 0.5 becomes 64 +
        // 0.5 * 191 = 159.5, rounded to 160. The loop ends before the top byte, so alpha comes
        // from the argument and not from the bar's colour.
        result |= (uint32_t)std::clamp(std::lround(c + flash * (255 - c)), 0L, 255L) << shift;
    }
    return result;
}

// The colours are the materials' own: a new colour is a new material.
void Recolor(const LayerModels& models, uint32_t layer, uint32_t color) {
    for (uint32_t i = 0; i < models.layers[layer].Count(); ++i) {
        const HGrMaterial material = ColorMaterial(color);
        GrModelSetMaterial(models.layers[layer][i], material);
        HandleClose((HHandle)material);
    }
}

void ModelRecolor(const ModelBar& bar) {
    // Opacity counts twice, so the bar fades faster than linearly: 0.5 gives 0.25 * 255 = 63.75,
    // alpha 64.
    const uint8_t alpha = AlphaOf(bar.opacity * bar.opacity * 255);
    // Layer 0, the background, is always black, with nothing but its alpha changing; layer 1
    // carries the colour and the flash.
    Recolor(bar.models, 0, (uint32_t)alpha << 24);
    Recolor(bar.models, 1, ModelForeground(bar, alpha));
}

void ModelDraw(ModelBar* bar, const CtlProgressDraw& draw) {
    const FrameId id = bar->frameId;
    // This bar uses layers 0 and 1 and leaves the others alone.
    const uint32_t parts = draw.invalidLayers & 0x3;
    bar->models.Release(parts);
    // The lower limit keeps the divisions below from dividing by zero.
    const float pixel = std::max(FrameGetPixelSize(), 0.001f);
    const FrameRect& r = draw.client;
    // Sizes are rounded to whole pixels so that the one-pixel edges stay even: with a pixel of 0.5
    // a width of 10.3 is 20.6 pixels and becomes 21, or 10.5 units.
    const float w = std::round((r.x1 - r.x0) / pixel) * pixel;
    const float h = std::round((r.y1 - r.y0) / pixel) * pixel;
    const BarSpace space = SpaceOf({r.x0, r.y0, r.x0 + w, r.y0 + h});
    const FrameRect& flat = space.flat;
    if (parts & 0x1) {
        const HGrGeoset geoset = FlatQuad(space, flat.x0, flat.x1);
        // White is a placeholder: ModelRecolor at the end of the draw gives both layers their real
        // materials.
        const HGrMaterial material = ColorMaterial(0xFFFFFFFFu);
        bar->models.Add(id, 0, MakeModel(1, &geoset, &material));
        HandleClose((HHandle)material);
    }
    if (parts & 0x2) {
        // Leaves one pixel of background at each end, and never goes below 0 on a very short bar.
        const float inner = std::max(0.0f, (flat.x1 - flat.x0) - 2 * pixel);
        // The fill also ends on a whole pixel: with a pixel of 1 and 100 units inside, 0.254 gives
        // 25. The tiny lower limit keeps the quad from having no width at all when the fraction is
        // 0.
        const float width = std::max(0.001f * pixel, std::round(inner * draw.fraction / pixel) * pixel);
        const float x0 = flat.x0 + pixel;
        const float x1 = std::min(flat.x1, x0 + width);
        // Only the flat rectangle shrinks, by a pixel on each long side. The frame rectangle must
        // stay the full one, because ToFrame mirrors a turned bar about it.
        const BarSpace inset = {
            space.turned, space.frame, {flat.x0, flat.y0 + pixel, flat.x1, flat.y1 - pixel}};
        // On a bar shorter than one pixel x0 lies beyond x1; taking the smaller keeps the quad
        // from running backwards.
        const HGrGeoset geoset = FlatQuad(inset, std::min(x0, x1), x1);
        const HGrMaterial material = ColorMaterial(0xFFFFFFFFu);
        bar->models.Add(id, 1, MakeModel(1, &geoset, &material));
        HandleClose((HHandle)material);
    }
    ModelRecolor(*bar);
}

void ModelStep(ModelBar* bar, float dt) {
    IUiCtlSpringStep(&bar->flash, MODEL_TIME_CONSTANT, dt);
    // Both tests are needed, since a spring passing its target at speed is not at rest. A rest of
    // 1/512 changes a channel by less than half a step, 255 / 512, so the snap to the target is
    // not seen.
    if (std::fabs(bar->flash.value - bar->flash.target) < MODEL_FLASH_REST &&
        std::fabs(bar->flash.velocity) < MODEL_FLASH_REST) {
        bar->flash = {bar->flash.target, bar->flash.target, 0};
        bar->stepping = false;
        FrameUnsubscribe(bar->frameId, FRAME_MSG_STEP_BEGIN);
    }
    ModelRecolor(*bar);
}

// ---------------------------------------------------------------------------
// The stat bar.

constexpr uint32_t STAT_SOURCES = 18;
constexpr uint32_t STAT_SOURCE_NONE = STAT_SOURCES;
constexpr uint32_t STAT_SOURCE_SECOND = 7;
// Sources 10 to 17 are the team variants, eight tints of the same art.
constexpr uint32_t STAT_TEAM_FIRST = 10;
constexpr FileId STAT_ART[10] = {205426, 205427, 205428, 205429, 205430,
                                 205431, 205432, 205433, 205434, 205436};
constexpr FileId STAT_TEAM_ART = 205435;
// From skin to source. Source 7 is left out because it is the overlay of the second value and not
// a skin: skin 6 uses source 6, skin 7 uses source 8.
constexpr uint32_t STAT_SKIN_SOURCE[UI_CTL_PROGRESS_STAT_SKINS] = {0, 1, 2, 3, 4, 5, 6, 8, 9};
constexpr FileId STAT_BORDER = 205438;
constexpr FileId STAT_BORDER_WIDE = 205437;
constexpr FileId STAT_MARKER_1 = 205439;
constexpr FileId STAT_MARKER_2 = 205440;
constexpr FileId STAT_MARKER_BOTH = 205441;
constexpr float STAT_FADE_SECONDS = 0.2f;
constexpr uint8_t STAT_GHOST_ALPHA = 60;
constexpr uint32_t STAT_MARKER_FLAG_1 = 0x1;
constexpr uint32_t STAT_MARKER_FLAG_2 = 0x2;
// The label may run past a bar with UI_CTL_BAR_STAT_STYLE_TEXT_ALWAYS.
constexpr float STAT_TEXT_SPREAD = 5000;

FillSource s_statSources[STAT_SOURCES];

// The state of one stat bar. No skin, no colour and no source are each marked by the count of
// their kind, and a second value below 0 means there is none. markers holds the two
// STAT_MARKER_FLAG bits.
struct StatBar {
    FrameId frameId = 0;
    LayerModels models;
    float fadeTime = 0;
    uint32_t previousSource = STAT_SOURCE_NONE;
    uint32_t currentSource = STAT_SOURCE_NONE;
    int32_t secondValue = -1;
    uint32_t markers = 0;
    uint32_t skin = UI_CTL_PROGRESS_STAT_SKINS;
    uint32_t colorId = COLOR_IDS;
    float textWidth = 0;
    int32_t arrows = 0;
    bool stepping = false;
};

void StatClassInit() {
    FileId art[STAT_SOURCES];
    const ColorAdjust* adjust[STAT_SOURCES] = {};
    for (uint32_t i = 0; i < STAT_SOURCES; ++i) {
        if (i < STAT_TEAM_FIRST) {
            art[i] = STAT_ART[i];
            continue;
        }
        const uint32_t team = i - STAT_TEAM_FIRST;
        art[i] = STAT_TEAM_ART;
        // Team 0 borrows the adjustment of team 7, the others use their own: source 13 is tinted
        // for team 3, source 10 like source 17.
        adjust[i] = ConstColorGetTeamColorInfo(team ? team : 7);
    }
    BuildSources(art, STAT_SOURCES, 16, s_statSources, 5, 4, adjust);
}

void StatClassExit() {
    for (FillSource& source : s_statSources)
        ReleaseSource(&source);
}

const FillSource* StatSource(uint32_t index) {
    return index < STAT_SOURCES ? &s_statSources[index] : nullptr;
}

// Without a colour the skin alone decides through the table. With a colour the team skin picks its
// tint, so colour 3 gives source 13, and any other skin gives no source.
uint32_t StatChooseSource(const StatBar& bar) {
    if (bar.colorId == COLOR_IDS)
        return bar.skin < UI_CTL_PROGRESS_STAT_SKINS ? STAT_SKIN_SOURCE[bar.skin] : STAT_SOURCE_NONE;
    if (bar.skin == UI_CTL_BAR_STAT_SKIN_TEAM) {
        ASSERTMSG(bar.colorId < COLOR_IDS, "colorId < COLOR_IDS");
        return STAT_TEAM_FIRST + bar.colorId;
    }
    return STAT_SOURCE_NONE;
}

void StatPreviousAlpha(const StatBar& bar, bool ghost) {
    // A ghost bar has one fixed alpha on every layer, set in StatDraw, which a fade must not
    // overwrite.
    if (ghost)
        return;
    const float a = (1 - IUiCtlSmoothStep(bar.fadeTime, STAT_FADE_SECONDS)) * 255;
    bar.models.SetAlpha(LAYER_OVERLAY, AlphaOf(a));
}

void StatRechoose(StatBar* bar, uint32_t styles) {
    const uint32_t source = StatChooseSource(*bar);
    // Runs after every skin or colour message; when the same source comes out, a running fade goes
    // on undisturbed.
    if (source == bar->currentSource)
        return;
    bar->previousSource = bar->currentSource;
    bar->currentSource = source;
    const bool fades = bar->previousSource != STAT_SOURCE_NONE && source != STAT_SOURCE_NONE &&
                       !(styles & UI_CTL_BAR_STAT_STYLE_GHOST);
    // Writing 0 also ends a fade that was running. A subscription left over from it is dropped by
    // StatStep.
    bar->fadeTime = fades ? STAT_FADE_SECONDS : 0;
    if (fades && !bar->stepping) {
        bar->stepping = true;
        FrameSubscribe(bar->frameId, FRAME_MSG_STEP_BEGIN);
    }
    FrameInvalidateContentFlags(bar->frameId, PARTS_FILL);
}

void StatDraw(StatBar* bar, const FrameMsgHdr& hdr, const CtlProgressDraw& draw) {
    const FrameId id = bar->frameId;
    const uint32_t parts = draw.invalidLayers;
    bar->models.Release(parts);
    const BarSpace space = SpaceOf(draw.client);
    const CtlProgressState state = CtlProgressGetState(id);
    if (parts & (1u << LAYER_FILL))
        bar->models.Add(id, LAYER_FILL, FillModel(space, StatSource(bar->currentSource), draw.fraction));
    if (parts & (1u << LAYER_OVERLAY)) {
        // A second value takes the overlay before a fade does. It shows from 0 up to but not
        // including the maximum, so -1 hides it, as does a value that fills the bar; 30 of 120
        // covers a quarter. The sign is tested first because the cast would make a negative value
        // huge.
        if (bar->secondValue >= 0 && (uint32_t)bar->secondValue < state.maximum) {
            const float second = IUiCtlBarFraction((float)bar->secondValue, (float)state.maximum);
            bar->models.Add(
                id, LAYER_OVERLAY,
                FillModel(space, StatSource(STAT_SOURCE_SECOND), second, FillExtent::FILLED_SPAN));
        } else if (bar->fadeTime > 0) {
            bar->models.Add(id, LAYER_OVERLAY,
                            FillModel(space, StatSource(bar->previousSource), draw.fraction));
        }
    }
    const bool wide = (hdr.styles & UI_CTL_BAR_STAT_STYLE_WIDE_BORDER) != 0;
    const FrameRect& r = draw.client;
    HGrModel made = nullptr;
    // In this bar the names are crossed: the border art goes to LAYER_TEXT, and the label and
    // arrows go to LAYER_BORDER. Code that invalidates one of them must follow this use and not
    // the names.
    if (parts & (1u << LAYER_TEXT)) {
        // The border grows along the bar's length by 7 with the wide look.
        const FrameRect flatAround = wide ? Grown(space.flat, 7, 2, 7, 2) : Grown(space.flat, 2, 2, 2, 2);
        // Grown lying and only then turned, so the wide look's extra 7 falls on the top and bottom
        // of an upright bar.
        const FrameRect around = space.RectToFrame(flatAround);
        if (wide)
            IUiArtBorderRect(id, around, {10, 10, 10, 10}, STAT_BORDER_WIDE, {32, 32}, 7, LAYER_TEXT, &made);
        else
            IUiArtBorderRect(id, around, {5, 5, 5, 5}, STAT_BORDER, {16, 16}, 7, LAYER_TEXT, &made);
        bar->models.Keep(LAYER_TEXT, made);
    }
    if (parts & (1u << LAYER_BORDER)) {
        const bool always = (hdr.styles & UI_CTL_BAR_STAT_STYLE_TEXT_ALWAYS) != 0;
        bool drewText = false;
        if (draw.label && *draw.label && (always || LabelFits(space, id))) {
            FrameRect rect = {r.x0, r.y0 - 1, r.x1, r.y1 - 1};
            if (always) {
                // Both sides grow by the same amount, so the centred label keeps its middle while
                // it gains room beyond the bar.
                rect.x0 -= STAT_TEXT_SPREAD;
                rect.x1 += STAT_TEXT_SPREAD;
            }
            FrameRect bounds = {0, 0, 0, 0};
            AddText(id, &bar->models, draw.label, rect, 16, LAYER_BORDER, &bounds);
            // The width only grows, so the arrows do not jump about when the label changes to a
            // narrower one, for example from 100 to 99.
            bar->textWidth = std::max(bar->textWidth, bounds.x1 - bounds.x0);
            drewText = true;
        }
        AddRateArrows(id, &bar->models, space, bar->arrows, FrameGetFontHeight(id),
                      drewText ? bar->textWidth : 0, LAYER_BORDER);
    }
    if ((parts & (1u << LAYER_TOP)) && bar->markers) {
        // With flag 1 alone this first choice stays; flag 2 alone takes STAT_MARKER_2, and both
        // flags take the combined art, so one model is enough in each case.
        FileId art = STAT_MARKER_1;
        if (bar->markers & STAT_MARKER_FLAG_2)
            art = (bar->markers & STAT_MARKER_FLAG_1) ? STAT_MARKER_BOTH : STAT_MARKER_2;
        IUiArtBorderRect(id, Grown(r, 2, 2, 2, 2), {5, 5, 5, 5}, art, {16, 16}, 7, LAYER_TOP, &made);
        bar->models.Keep(LAYER_TOP, made);
    }
    const bool ghost = (hdr.styles & UI_CTL_BAR_STAT_STYLE_GHOST) != 0;
    // Comes after all layers are built, since it must reach the new models as well as those kept
    // from earlier draws.
    if (ghost) {
        for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            bar->models.SetAlpha(layer, STAT_GHOST_ALPHA);
    } else if (bar->fadeTime > 0 && !(bar->secondValue >= 0 && (uint32_t)bar->secondValue < state.maximum)) {
        // Reached only when the overlay holds the previous source. The condition repeats the
        // choice made for the overlay above, because a second value must not be dimmed by the
        // fade; the two must be changed together.
        StatPreviousAlpha(*bar, false);
    }
}

void StatStep(StatBar* bar, const FrameMsgHdr& hdr, float dt) {
    // The subscription is dropped on the step after the fade has ended, which also covers a fade
    // that StatRechoose broke off.
    if (!(bar->fadeTime > 0)) {
        if (bar->stepping) {
            bar->stepping = false;
            FrameUnsubscribe(bar->frameId, FRAME_MSG_STEP_BEGIN);
        }
        return;
    }
    // Reaching exactly 0 leads to the rebuild that takes the previous source out of the overlay;
    // until then only its alpha changes.
    bar->fadeTime = std::max(0.0f, bar->fadeTime - dt);
    if (bar->fadeTime == 0)
        FrameInvalidateContentFlags(bar->frameId, PARTS_FILL);
    else
        StatPreviousAlpha(*bar, (hdr.styles & UI_CTL_BAR_STAT_STYLE_GHOST) != 0);
}

void StatSetMarker(StatBar* bar, uint32_t flag, bool on) {
    // Changes one bit and leaves the other marker as it is: 0x1 with flag 2 switched on becomes
    // 0x3.
    const uint32_t markers = on ? (bar->markers | flag) : (bar->markers & ~flag);
    if (markers == bar->markers)
        return;
    bar->markers = markers;
    FrameInvalidateContentFlags(bar->frameId, 1u << LAYER_TOP);
}

} // namespace

// ---------------------------------------------------------------------------
// Procedures.

int UiCtlProgressActionProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // Cases that break go on to the engine bar through FrameDefProc at the end; cases that return
    // have answered for good, and the engine bar does not see them.
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg);
        return 0;
    case FRAME_MSG_CLASS_INIT:
        ActionClassInit();
        break;
    case FRAME_MSG_CLASS_EXIT:
        ActionClassExit();
        break;
    case FRAME_MSG_CREATE:
        CreateInstance<ActionBar>(hdr);
        // The bar applies opacity itself: FRAME_MSG_OPACITY stores it, and ActionUpdateAlphas
        // multiplies it into each layer together with the fade and the pulse.
        FrameSetOwnOpacity(hdr.frameId, true);
        break;
    case FRAME_MSG_DESTROY:
        DestroyInstance<ActionBar>(hdr);
        break;
    case FRAME_MSG_MARGINS:
        AnswerMargins(reply, {4, 2, 4, 2});
        return 1;
    case FRAME_MSG_MEASURE:
        AnswerMeasure(hdr.frameId, msg, FrameGetFontHeight(hdr.frameId) + 2);
        return 1;
    case FRAME_MSG_OPACITY: {
        ActionBar* const bar = InstanceOf<ActionBar>(hdr);
        bar->opacity = *static_cast<const float*>(msg);
        ActionUpdateAlphas(*bar);
        return 1;
    }
    case FRAME_MSG_STEP_BEGIN:
        ActionStep(InstanceOf<ActionBar>(hdr), StepSeconds(msg));
        break;
    case CTL_PROGRESS_MSG_DRAW:
        ActionDraw(InstanceOf<ActionBar>(hdr), *static_cast<const CtlProgressDraw*>(msg));
        return 1;
    case CTL_PROGRESS_MSG_CHANGED:
        // The overlay is built from the same fraction as the fill, so during a fade both skins
        // must follow the new value.
        FrameInvalidateContentFlags(hdr.frameId, PARTS_FILL);
        break;
    case IUI_CTL_BAR_MSG_INSPECT: {
        const ActionBar* const bar = InstanceOf<ActionBar>(hdr);
        return AnswerInspect(reply, bar->models, bar->fadeTime, bar->currentSkin);
    }
    case UI_CTL_BAR_ACTION_MSG_PULSE:
    case UI_CTL_BAR_ACTION_MSG_PULSE_ALT:
        ActionPulse(InstanceOf<ActionBar>(hdr), hdr.msgId == UI_CTL_BAR_ACTION_MSG_PULSE ? 0 : 1);
        return 1;
    case UI_CTL_BAR_ACTION_MSG_SET_SKIN:
        ActionSetSkin(InstanceOf<ActionBar>(hdr), (uint32_t)FrameMsgGetValue(msg));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlProgressFillProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg);
        return 0;
    case FRAME_MSG_CLASS_INIT:
        ASSERTMSG(!sm_fillBaseFillSource.material, "!sm_fillBaseFillSource.material");
        ASSERTMSG(!sm_fillMarkerFillSource.material, "!sm_fillMarkerFillSource.material");
        BuildTextureSource(&sm_fillBaseFillSource, FILL_BASE_ART, 6, 5);
        BuildTextureSource(&sm_fillMarkerFillSource, FILL_MARKER_ART, 6, 5);
        RateArrowsTake();
        break;
    case FRAME_MSG_CLASS_EXIT:
        ReleaseSource(&sm_fillBaseFillSource);
        ReleaseSource(&sm_fillMarkerFillSource);
        RateArrowsDrop();
        break;
    case FRAME_MSG_CREATE:
        CreateInstance<FillBar>(hdr);
        // Subscribed once for the life of the frame, unlike the other bars, which subscribe only
        // while something moves.
        FrameSubscribe(hdr.frameId, FRAME_MSG_STEP_BEGIN);
        break;
    case FRAME_MSG_DESTROY:
        DestroyInstance<FillBar>(hdr);
        break;
    case FRAME_MSG_MARGINS:
        AnswerMargins(reply, {2, 2, 2, 2});
        return 1;
    case FRAME_MSG_MEASURE:
        AnswerMeasure(hdr.frameId, msg, FrameGetFontHeight(hdr.frameId) + 2);
        return 1;
    case FRAME_MSG_STEP_BEGIN:
        FillStep(InstanceOf<FillBar>(hdr), StepSeconds(msg));
        break;
    case CTL_PROGRESS_MSG_DRAW:
        FillDraw(InstanceOf<FillBar>(hdr), *static_cast<const CtlProgressDraw*>(msg));
        return 1;
    case CTL_PROGRESS_MSG_CHANGED:
        FrameInvalidateContentFlags(hdr.frameId, PARTS_FILL);
        break;
    case IUI_CTL_BAR_MSG_INSPECT:
        return AnswerInspect(reply, InstanceOf<FillBar>(hdr)->models, 0, 0);
    case UI_CTL_BAR_FILL_MSG_SET_BORDER_COLOR:
        FillSetColor(InstanceOf<FillBar>(hdr), msg, true, "borderColor");
        return 1;
    case UI_CTL_BAR_FILL_MSG_SET_FILL_COLOR:
        FillSetColor(InstanceOf<FillBar>(hdr), msg, false, "fillColor");
        return 1;
    case UI_CTL_BAR_FILL_MSG_SET_ARROWS: {
        FillBar* const bar = InstanceOf<FillBar>(hdr);
        // The low 32 bits are read as a signed number, so 0xFFFFFFFE arrives as -2.
        const int32_t arrows = (int32_t)(uint32_t)FrameMsgGetValue(msg);
        if (arrows != bar->arrows) {
            bar->arrows = arrows;
            FrameInvalidateContentFlags(hdr.frameId, 1u << LAYER_TEXT);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlProgressModelProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg);
        return 0;
    case FRAME_MSG_CREATE:
        CreateInstance<ModelBar>(hdr);
        FrameSetOwnOpacity(hdr.frameId, true);
        break;
    case FRAME_MSG_DESTROY:
        DestroyInstance<ModelBar>(hdr);
        break;
    case FRAME_MSG_MARGINS:
        AnswerMargins(reply, {0, 0, 0, 0});
        return 1;
    case FRAME_MSG_MEASURE:
        // Three pixels leave one for the fill between the two edge pixels that ModelDraw keeps
        // free.
        AnswerMeasure(hdr.frameId, msg, 3 * FrameGetPixelSize());
        return 1;
    case FRAME_MSG_OPACITY: {
        ModelBar* const bar = InstanceOf<ModelBar>(hdr);
        bar->opacity = *static_cast<const float*>(msg);
        ModelRecolor(*bar);
        return 1;
    }
    case FRAME_MSG_STEP_BEGIN: {
        ModelBar* const bar = InstanceOf<ModelBar>(hdr);
        // A step is used only while a flash is running, so ModelStep cannot unsubscribe a frame
        // that has not subscribed.
        if (bar->stepping)
            ModelStep(bar, StepSeconds(msg));
        break;
    }
    case CTL_PROGRESS_MSG_DRAW:
        ModelDraw(InstanceOf<ModelBar>(hdr), *static_cast<const CtlProgressDraw*>(msg));
        return 1;
    case CTL_PROGRESS_MSG_CHANGED:
        FrameInvalidateContentFlags(hdr.frameId, 0x3);
        break;
    case IUI_CTL_BAR_MSG_INSPECT:
        return AnswerInspect(reply, InstanceOf<ModelBar>(hdr)->models, 0, 0);
    case UI_CTL_BAR_MODEL_MSG_FLASH: {
        ModelBar* const bar = InstanceOf<ModelBar>(hdr);
        // Only the value is lifted; the target stays 0, and the spring brings the colour back from
        // white. A message during a flash lifts it again without a second subscription.
        bar->flash.value = 1;
        ModelRecolor(*bar);
        if (!bar->stepping) {
            bar->stepping = true;
            FrameSubscribe(hdr.frameId, FRAME_MSG_STEP_BEGIN);
        }
        return 1;
    }
    case UI_CTL_BAR_MODEL_MSG_SET_COLOR: {
        ASSERTMSG(msg, "color");
        ModelBar* const bar = InstanceOf<ModelBar>(hdr);
        const uint32_t color = *static_cast<const uint32_t*>(msg);
        if (color != bar->color) {
            bar->color = color;
            ModelRecolor(*bar);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlProgressStatProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg);
        return 0;
    case FRAME_MSG_CLASS_INIT:
        StatClassInit();
        RateArrowsTake();
        break;
    case FRAME_MSG_CLASS_EXIT:
        StatClassExit();
        RateArrowsDrop();
        break;
    case FRAME_MSG_CREATE:
        CreateInstance<StatBar>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        DestroyInstance<StatBar>(hdr);
        break;
    case FRAME_MSG_MARGINS:
        if (!(hdr.styles & UI_CTL_BAR_STAT_STYLE_WIDE_BORDER))
            AnswerMargins(reply, {2, 2, 2, 2});
        return 1;
    case FRAME_MSG_MEASURE:
        AnswerMeasure(hdr.frameId, msg, FrameGetFontHeight(hdr.frameId) + 2);
        return 1;
    case FRAME_MSG_TEXT: {
        // The engine bar rebuilds its own text layer for a new label; this
        // bar shows it in another.
        const int result = FrameDefProc(hdr, msg, reply);
        // Asked for after the engine bar has handled the message, so the rebuild reads the new
        // label.
        FrameInvalidateContentFlags(hdr.frameId, 1u << LAYER_BORDER);
        return result;
    }
    case FRAME_MSG_STEP_BEGIN:
        StatStep(InstanceOf<StatBar>(hdr), hdr, StepSeconds(msg));
        break;
    case CTL_PROGRESS_MSG_DRAW:
        StatDraw(InstanceOf<StatBar>(hdr), hdr, *static_cast<const CtlProgressDraw*>(msg));
        return 1;
    case CTL_PROGRESS_MSG_CHANGED:
        // The label and arrows layer is rebuilt with the fill, since the label drawn there may
        // change with the value.
        FrameInvalidateContentFlags(hdr.frameId, PARTS_FILL | (1u << LAYER_BORDER));
        break;
    case IUI_CTL_BAR_MSG_INSPECT: {
        const StatBar* const bar = InstanceOf<StatBar>(hdr);
        return AnswerInspect(reply, bar->models, bar->fadeTime, bar->currentSource);
    }
    case UI_CTL_BAR_STAT_MSG_SET_MARKER:
    case UI_CTL_BAR_STAT_MSG_SET_MARKER_2:
        StatSetMarker(InstanceOf<StatBar>(hdr),
                      hdr.msgId == UI_CTL_BAR_STAT_MSG_SET_MARKER ? STAT_MARKER_FLAG_1 : STAT_MARKER_FLAG_2,
                      FrameMsgGetValue(msg) != 0);
        return 1;
    case UI_CTL_BAR_STAT_MSG_SET_SECOND_VALUE: {
        StatBar* const bar = InstanceOf<StatBar>(hdr);
        const int32_t second = (int32_t)(uint32_t)FrameMsgGetValue(msg);
        if (second != bar->secondValue) {
            bar->secondValue = second;
            FrameInvalidateContentFlags(hdr.frameId, 1u << LAYER_OVERLAY);
        }
        return 1;
    }
    case UI_CTL_BAR_STAT_MSG_SET_ARROWS: {
        StatBar* const bar = InstanceOf<StatBar>(hdr);
        const int32_t arrows = (int32_t)(uint32_t)FrameMsgGetValue(msg);
        if (arrows != bar->arrows) {
            bar->arrows = arrows;
            // This bar's arrows share LAYER_BORDER with the label, while the fill bar's stand in
            // LAYER_TEXT.
            FrameInvalidateContentFlags(hdr.frameId, 1u << LAYER_BORDER);
        }
        return 1;
    }
    case UI_CTL_BAR_STAT_MSG_SET_SKIN: {
        const uint32_t skin = (uint32_t)FrameMsgGetValue(msg);
        // The count itself is allowed and means no skin; the colour message below treats COLOR_IDS
        // the same way.
        ASSERTMSG(skin <= UI_CTL_PROGRESS_STAT_SKINS, "skin <= UI_CTL_PROGRESS_STAT_SKINS");
        StatBar* const bar = InstanceOf<StatBar>(hdr);
        bar->skin = skin;
        StatRechoose(bar, hdr.styles);
        return 1;
    }
    case UI_CTL_BAR_STAT_MSG_SET_COLOR: {
        const uint32_t colorId = (uint32_t)FrameMsgGetValue(msg);
        ASSERTMSG(colorId <= COLOR_IDS, "colorId <= COLOR_IDS");
        StatBar* const bar = InstanceOf<StatBar>(hdr);
        bar->colorId = colorId;
        StatRechoose(bar, hdr.styles);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}
