// Ground markers: the overlay handles, their layers and material, the cut
// of the ground under them and the per-frame animation of their layers.

#include "engine/map/mapoverlayint.h"

#include "base/os/core/err.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/trn.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

// Create registers the handle under this key and IMapOverlayGet asks for the same one, so the two
// must agree.
constexpr uint32_t OVERLAY_KEY = HandleMakeKey("ovrl");
constexpr float PI = 3.14159265358979f;
// Entries 0 to 2 drive the alpha pulse: depth, time offset, cycles per second. Entries 3 to 5 do
// the same for the scale pulse, and 6 is the turning speed in radians per second. A quarter of PI
// makes one turn in 8 seconds.
constexpr float DEFAULT_PARAMS[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};
// Clamped both ways, through the layer's texture transform; the second
// blend adds the argument.
constexpr uint32_t BLEND = 2432;
constexpr uint32_t BLEND_SECOND = 2458;
constexpr uint32_t STAGE_OP = 7;
constexpr uint32_t MATERIAL_FLAGS = 64;
constexpr uint32_t MATERIAL_SORT = 4;
// Lifted off the ground it lies on, so that it never fights it for depth.
constexpr float LIFT = 0.5f;

// Shared by all overlays: the list of live objects, the animation clock and the camera flag. The
// list holds bare pointers, which Create adds and the destructor takes out.
MapOverlaySet s_set;

// Alpha is passed apart from the colour so that the pulse can replace it. Red 0x10, green 0x20,
// blue 0x30 with alpha 0x80 pack to 0x80102030.
uint32_t Argb(const uint8_t rgba[4], uint8_t alpha) {
    return (uint32_t)alpha << 24 | (uint32_t)rgba[0] << 16 | (uint32_t)rgba[1] << 8 | rgba[2];
}

// The material is made anew from all layers. Without layers it stays null, and Rebuild then makes
// no model.
void BuildMaterial(MapOverlay* overlay) {
    HandleCloseSafe((HHandle)overlay->material);
    overlay->material = nullptr;
    const uint32_t count = overlay->layers.Count();
    if (!count)
        return;
    TArray<HGrTexture> textures;
    TArray<uint32_t> ops;
    TArray<uint32_t> stageFlags;
    TArray<int32_t> sets;
    TArray<int32_t> transforms;
    for (uint32_t index = 0; index < count; ++index) {
        const MapOverlayLayer& layer = overlay->layers[index];
        textures.Add(layer.texture);
        ops.Add(STAGE_OP | (layer.flags & MAP_OVERLAY_LAYER_STAGE));
        stageFlags.Add(layer.flags & MAP_OVERLAY_LAYER_BLEND2 ? BLEND_SECOND : BLEND);
        sets.Add(-1); // coordinates generated from the position
        // Each stage uses the texture transform of its own index, the one Animate fills for that
        // layer every frame.
        transforms.Add((int32_t)index);
    }
    overlay->material = GrMaterialCreate(count, textures.Data(), ops.Data(), stageFlags.Data(), sets.Data(),
                                         transforms.Data(), MATERIAL_FLAGS, MATERIAL_SORT);
}

// Takes the rectangle relative to the overlay's position. Its sides must not be zero, as both are
// divided by. A 4 by 2 rectangle gets a radius of about 2.236, half its diagonal, and inverse
// sizes 0.25 and -0.5; the minus makes the second texture coordinate run against y.
void SetRect(MapOverlay* overlay, const MapOverlayRect& rect) {
    overlay->rect = rect;
    const float w = rect.x1 - rect.x0;
    const float h = rect.y1 - rect.y0;
    overlay->radius = std::sqrt(w * w + h * h) * 0.5f;
    overlay->inverseSize[0] = 1.0f / w;
    overlay->inverseSize[1] = -1.0f / h;
    overlay->flags = (overlay->flags & ~MAP_OVERLAY_CIRCLE) | MAP_OVERLAY_REBUILD;
}

// The circle is kept as its bounding square: radius 2 gives -2 to 2 on both axes and an inverse
// size of 0.25, one over the width. The radius must not be zero.
void SetRadius(MapOverlay* overlay, float radius) {
    overlay->rect = {-radius, -radius, radius, radius};
    overlay->radius = radius;
    overlay->inverseSize[0] = 0.5f / radius;
    overlay->inverseSize[1] = 0.5f / radius;
    overlay->flags |= MAP_OVERLAY_CIRCLE | MAP_OVERLAY_REBUILD;
}

// The part both kinds of overlay share. No shape is set here: the caller must follow with SetRect
// or SetRadius, which also ask for the first cut. Null flags mean 0 for each layer.
HMapOverlay Create(uint32_t layerCount, const HGrTexture textures[], const uint32_t flags[]) {
    ASSERT(!layerCount || textures);
    MapOverlay* const overlay = new MapOverlay();
    for (uint32_t index = 0; index < layerCount; ++index) {
        MapOverlayLayer layer = {};
        // The layer holds its own reference, so the caller may close its texture afterwards. The
        // destructor or a texture change closes this one.
        layer.texture = textures[index] ? (HGrTexture)HandleDuplicate((HHandle)textures[index]) : nullptr;
        layer.flags = flags ? flags[index] : 0;
        for (uint32_t p = 0; p < MAP_OVERLAY_PARAMS; ++p)
            layer.params[p] = DEFAULT_PARAMS[p];
        overlay->layers.Add(layer);
    }
    BuildMaterial(overlay);
    s_set.list.Add(overlay);
    return (HMapOverlay)HandleCreate(overlay, "HMapOverlay", OVERLAY_KEY, nullptr, nullptr);
}

// The ranges are written as negated conditions so that a NaN, which fails every comparison, is
// refused too. Parameters of a pulse that the layer's flags leave off are not checked.
bool Validated(const MapOverlay& overlay) {
    const MapOverlayLayer* pulse = nullptr;
    for (const MapOverlayLayer& layer : overlay.layers) {
        const float* const p = layer.params;
        if (layer.flags & MAP_OVERLAY_LAYER_PULSE_ALPHA) {
            if (!(p[0] > 0.0f && p[0] <= 1.0f && p[2] >= 0.0f))
                return false;
            // The model has one colour for all its layers.
            if (pulse && (pulse->params[0] != p[0] || pulse->params[1] != p[1] || pulse->params[2] != p[2]))
                return false;
            // Comparing with the last pulsing layer is enough, as that one already equals those
            // before it.
            pulse = &layer;
        }
        if ((layer.flags & MAP_OVERLAY_LAYER_PULSE_SCALE) && !(p[3] > 0.0f && p[3] <= 1.0f && p[5] >= 0.0f))
            return false;
    }
    return true;
}

// The ground under the overlay, into its geoset; false when there is none.
bool CutGeometry(const MapData* map, MapOverlay* overlay) {
    const MapPoint& at = overlay->position;
    // Plane 0 is the terrain; any other plane belongs to a prop and is looked up through the path
    // data.
    if (at.plane) {
        if (!map->path || !map->props)
            return false;
        // This start value lies past any real prop index, so if the lookup leaves it alone the
        // count check below refuses the plane.
        uint32_t propIndex = 0xFFFFFFFF;
        uint32_t propLayer = 0;
        PathGetProp(map->path, at.plane, &propIndex, &propLayer);
        // A plane the path data gives no prop for has no layer to lie on.
        if (propIndex >= PropsGetCount(map->props))
            return false;
        const HModel model = PropsGetModel(map->props, propIndex);
        if (!model)
            return false;
        float altitude = 0.0f;
        MapQueryAltitude(at, overlay->radius, &altitude, nullptr);
        const float point[3] = {at.x, at.y, altitude};
        // The model's cut takes the length of its plumb ray where a width
        // would go: 0 reaches the layer at any depth under the point.
        uint32_t changed = 0;
        ModelBuildCollisionGeoset(model, point, propLayer + 1, 0.0f, &overlay->geoset, &overlay->geosetHash,
                                  &changed);
        // The model was needed only for the cut. The exits after PropsGetModel succeeds must all
        // pass this close.
        HandleClose((HHandle)model);
        return overlay->geoset != nullptr;
    }
    if (!map->terrain)
        return false;
    bool changed = false;
    // Turning a circle about its centre changes nothing, so only the rectangle needs the rotation.
    if (overlay->flags & MAP_OVERLAY_CIRCLE) {
        TrnQueryGeometryCircle(map->terrain, {at.x, at.y, overlay->radius}, &overlay->geoset,
                               &overlay->geosetHash, &changed);
    } else {
        // The rotation is kept as sine and cosine, in that order, here and in MapOverlaySetView.
        const float s = overlay->rotation[0];
        const float c = overlay->rotation[1];
        const MapOverlayRect& r = overlay->rect;
        const float corners[4][2] = {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0}};
        Coord2f quad[4];
        for (uint32_t i = 0; i < 4; ++i) {
            const float x = corners[i][0];
            const float y = corners[i][1];
            // Turned first, then moved to the position. With sine 1 and cosine 0, corner (2, 1)
            // lands at offset (-1, 2).
            quad[i] = {at.x + (x * c - y * s), at.y + (x * s + y * c)};
        }
        TrnQueryGeometryRect(map->terrain, quad, &overlay->geoset, &overlay->geosetHash, &changed);
    }
    return overlay->geoset != nullptr;
}

// Replaces the model from a fresh cut and counts every attempt, failed ones included. On failure
// the old model goes as well, so no mark remains at a place the overlay has left.
void Rebuild(const MapData* map, MapOverlay* overlay) {
    ++overlay->rebuilds;
    if (!CutGeometry(map, overlay) || !overlay->material) {
        HandleCloseSafe((HHandle)overlay->model);
        overlay->model = nullptr;
        return;
    }
    HandleCloseSafe((HHandle)overlay->model);
    const HHandle geometry = (HHandle)overlay->geoset;
    // The new model starts with the overlay's stored colour, which is how a colour set while there
    // was no model still takes effect.
    const uint32_t color = Argb(overlay->color, overlay->color[3]);
    overlay->model = GrModelCreate(1, &geometry, &overlay->material, nullptr, &color);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // Up is negative z, so the lift is subtracted.
    const float lift[3] = {0.0f, 0.0f, -LIFT};
    GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
    // Must come between the translation and the pop, while the lift is the current world
    // transform. The push and pop give the caller's transform back.
    GrModelSetTransform(overlay->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// The layer's map from a world position to texture coordinates: about the
// overlay's centre, turned, scaled, and centred on (0.5, 0.5).
void LayerTransform(const MapOverlay& overlay, const MapOverlayLayer& layer, double time, GrMatrix* matrix) {
    const float t = (float)time;
    const float* const p = layer.params;
    float row0[2];
    float row1[2];
    // A turning layer follows the clock alone and ignores the overlay's own rotation. At time 0
    // its rows equal those of an overlay with sine 1 and cosine 0.
    if (layer.flags & MAP_OVERLAY_LAYER_ROTATE) {
        const float angle = t * p[6];
        row0[0] = std::sin(angle);
        row0[1] = -std::cos(angle);
        row1[0] = std::cos(angle);
        row1[1] = std::sin(angle);
    } else {
        row0[0] = overlay.rotation[1];
        row0[1] = -overlay.rotation[0];
        row1[0] = overlay.rotation[0];
        row1[1] = overlay.rotation[1];
    }
    // A scale of 0.5 doubles the factors, so the texture spans half the size. With a width of 4
    // its edges lie 1 unit from the centre instead of 2. The cut ground keeps its full size.
    float sx = overlay.inverseScale * overlay.inverseSize[0];
    float sy = overlay.inverseScale * overlay.inverseSize[1];
    if (layer.flags & MAP_OVERLAY_LAYER_PULSE_SCALE) {
        // The factor is 1 when the cosine is -1, and the texture is smallest when it is 1. A depth
        // of 0.1 then gives 2 / 1.8, about 1.11, which draws the texture at 0.9 of its size.
        const float pulse = 2.0f / (2.0f - (std::cos(2.0f * PI * p[5] * (p[4] + t)) + 1.0f) * p[3]);
        sx *= pulse;
        sy *= pulse;
    }
    const MapOverlayRect& r = overlay.rect;
    const float cx = overlay.position.x + (r.x0 + r.x1) * 0.5f;
    const float cy = overlay.position.y + (r.y0 + r.y1) * 0.5f;
    *matrix = {};
    matrix->m[0][0] = sx * row0[0];
    matrix->m[0][1] = sx * row0[1];
    matrix->m[0][3] = 0.5f - sx * (row0[0] * cx + row0[1] * cy);
    matrix->m[1][0] = sy * row1[0];
    matrix->m[1][1] = sy * row1[1];
    matrix->m[1][3] = 0.5f - sy * (row1[0] * cx + row1[1] * cy);
    matrix->m[2][2] = 1.0f;
    matrix->flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
}

// Needs a model, which MapOverlaysRender makes sure of. Each layer's matrix is loaded and handed
// to the model before the next one overwrites it, and the pop restores the caller's texture
// transform.
void Animate(const MapOverlay& overlay, double time) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    for (uint32_t index = 0; index < overlay.layers.Count(); ++index) {
        const MapOverlayLayer& layer = overlay.layers[index];
        if (layer.flags & MAP_OVERLAY_LAYER_PULSE_ALPHA) {
            const float* const p = layer.params;
            // The wave runs from 0 to p[0]. With the defaults a cycle takes 2 seconds, and an
            // overlay alpha of 200 swings between 200 and 100.
            const float wave = (std::cos(2.0f * PI * p[2] * ((float)time + p[1])) + 1.0f) * p[0] / 2.0f;
            // The depth of at most 1 that Validated demands keeps this within 0 to 255 for the
            // cast to a byte.
            const float alpha = std::nearbyint((float)overlay.color[3] * (1.0f - wave));
            const uint32_t color = Argb(overlay.color, (uint8_t)alpha);
            GrModelSetSubmodelColor(overlay.model, 0, &color);
        }
        GrMatrix matrix;
        LayerTransform(overlay, layer, time, &matrix);
        GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE, &matrix);
        // The device generates the coordinates from camera-space positions:
        // they go back to the world before the layer's map, or the mark
        // would slide and stretch with every turn of the camera.
        GrTransformLoadViewInverse(GR_TRANSFORM_TEXTURE);
        GrModelSetTexTransform(overlay.model, index);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

} // namespace

MapOverlay::MapOverlay() = default;

// Closes the overlay's own references and takes it off the shared list. Without the removal,
// MapOverlaysRender would walk onto a freed object. Create adds each object once, so the search
// can stop at the first match.
MapOverlay::~MapOverlay() {
    HandleCloseSafe((HHandle)model);
    HandleCloseSafe((HHandle)geoset);
    HandleCloseSafe((HHandle)material);
    for (const MapOverlayLayer& layer : layers)
        HandleCloseSafe((HHandle)layer.texture);
    for (uint32_t index = 0; index < s_set.list.Count(); ++index) {
        if (s_set.list[index] == this) {
            s_set.list.RemoveAt(index);
            break;
        }
    }
}

// Turns a handle into its object and asserts when the key finds none. The pointer is borrowed:
// callers use it and do not free it.
MapOverlay* IMapOverlayGet(HMapOverlay overlay) {
    MapOverlay* const object = static_cast<MapOverlay*>(HandleGet((HHandle)overlay, OVERLAY_KEY));
    ASSERT(object);
    return object;
}

MapOverlaySet& IMapOverlaySet() {
    return s_set;
}

HMapOverlay MapOverlayCreate(const MapOverlayRect& rect, uint32_t layerCount, const HGrTexture textures[],
                             const uint32_t flags[]) {
    ASSERTMSG(rect.x1 - rect.x0 != 0.0f && rect.y1 - rect.y0 != 0.0f, "!MathRectIsEmpty(rect)");
    // Each side becomes at least 1 unit, counted from the low edge: 10 to 10.25 becomes 10 to 11.
    // This also keeps the inverse sizes SetRect derives within 1 either way.
    MapOverlayRect widened = rect;
    if (widened.x1 < widened.x0 + 1.0f)
        widened.x1 = widened.x0 + 1.0f;
    if (widened.y1 < widened.y0 + 1.0f)
        widened.y1 = widened.y0 + 1.0f;
    ASSERTMSG(widened.x0 < widened.x1 && widened.y0 < widened.y1, "MathRectIsValid(rect)");
    const HMapOverlay handle = Create(layerCount, textures, flags);
    SetRect(IMapOverlayGet(handle), widened);
    return handle;
}

HMapOverlay MapOverlayCreateScaled(float radius, uint32_t layerCount, const HGrTexture textures[],
                                   const uint32_t flags[]) {
    const HMapOverlay handle = Create(layerCount, textures, flags);
    // The radius is raised to at least 1, so the division in SetRadius cannot meet zero here.
    SetRadius(IMapOverlayGet(handle), radius < 1.0f ? 1.0f : radius);
    return handle;
}

// The texture comes back as a new reference that the caller has to close. A layer without a
// texture gives null.
HGrTexture MapOverlayGetLayer(HMapOverlay overlay, uint32_t layerIndex) {
    const MapOverlay* const object = IMapOverlayGet(overlay);
    ASSERTMSG(layerIndex < object->layers.Count(), "index < m_count");
    const HGrTexture texture = object->layers[layerIndex].texture;
    return texture ? (HGrTexture)HandleDuplicate((HHandle)texture) : nullptr;
}

// Rendering skips a hidden overlay before it looks at the rebuild flag, so a move or resize made
// meanwhile stays pending.
void MapOverlayHide(HMapOverlay overlay) {
    IMapOverlayGet(overlay)->flags |= MAP_OVERLAY_HIDDEN;
}

// Clears just the hidden bit; a rebuild asked for while hidden then happens on the next render.
void MapOverlayShow(HMapOverlay overlay) {
    IMapOverlayGet(overlay)->flags &= ~MAP_OVERLAY_HIDDEN;
}

// A colour change needs no new cut: it goes straight to the existing model, or waits in the object
// for Rebuild to use.
void MapOverlaySetColor(HMapOverlay overlay, const uint8_t rgba[4]) {
    MapOverlay* const object = IMapOverlayGet(overlay);
    if (object->color[0] == rgba[0] && object->color[1] == rgba[1] && object->color[2] == rgba[2] &&
        object->color[3] == rgba[3])
        return;
    for (uint32_t i = 0; i < 4; ++i)
        object->color[i] = rgba[i];
    if (object->model) {
        const uint32_t color = Argb(object->color, object->color[3]);
        GrModelSetColor(object->model, &color);
    }
}

// At alpha 0 the overlay is left out of rendering but keeps its model, so raising the alpha again
// brings the mark back.
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
    MapOverlay* const object = IMapOverlayGet(overlay);
    if (object->color[3] == alpha)
        return;
    object->color[3] = alpha;
    if (object->model) {
        const uint32_t color = Argb(object->color, alpha);
        GrModelSetColor(object->model, &color);
    }
}

void MapOverlaySetLayerParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam params[]) {
    MapOverlay* const object = IMapOverlayGet(overlay);
    ASSERT(!count || params);
    for (uint32_t i = 0; i < count; ++i) {
        const MapOverlayParam* const ptr = &params[i];
        ASSERTMSG(ptr->layerIndex < object->layers.Count(), "ptr->layerIndex < m_layerArray.Count()");
        ASSERTMSG(ptr->param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
        object->layers[ptr->layerIndex].params[ptr->param] = ptr->value;
    }
    // The check runs after all values are in, because pulsing layers must agree with each other. A
    // change to the alpha pulse of several layers therefore has to come in one call. Animate reads
    // the parameters every frame, so no rebuild is needed.
    const bool validated = Validated(*object);
    ASSERTMSG(validated, "validated");
}

// The exact comparison lets callers pass the same view every frame without paying for a new cut.
// The rotation is sine, then cosine.
void MapOverlaySetView(HMapOverlay overlay, const MapPoint& position, const float rotation[2]) {
    MapOverlay* const object = IMapOverlayGet(overlay);
    if (object->position.x == position.x && object->position.y == position.y &&
        object->position.plane == position.plane && object->rotation[0] == rotation[0] &&
        object->rotation[1] == rotation[1])
        return;
    object->position = position;
    object->rotation[0] = rotation[0];
    object->rotation[1] = rotation[1];
    object->flags |= MAP_OVERLAY_REBUILD;
}

void MapOverlaySetScale(HMapOverlay overlay, float scale) {
    // Above 1 the texture would reach past the cut ground and lose its edges. The scale must not
    // be zero either, since its inverse is stored.
    ASSERTMSG(scale <= 1.0f, "scale <= 1.0f");
    MapOverlay* const object = IMapOverlayGet(overlay);
    object->inverseScale = 1.0f / scale;
    object->flags |= MAP_OVERLAY_REBUILD;
}

// The rectangle is used as given, without the widening done at creation, so neither side may be
// zero.
void MapOverlaySetRect(HMapOverlay overlay, const MapOverlayRect& rect) {
    SetRect(IMapOverlayGet(overlay), rect);
}

// Also turns a rectangular overlay into a circle, just as MapOverlaySetRect does the reverse.
void MapOverlaySetRadius(HMapOverlay overlay, float radius) {
    SetRadius(IMapOverlayGet(overlay), radius);
}

void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture) {
    MapOverlay* const object = IMapOverlayGet(overlay);
    ASSERTMSG(layerIndex < object->layers.Count(), "layerIndex < m_layerArray.Count()");
    MapOverlayLayer& layer = object->layers[layerIndex];
    // The old reference is closed before the new one is taken, so the caller must hold its own
    // reference to the texture it passes.
    HandleCloseSafe((HHandle)layer.texture);
    layer.texture = texture ? (HGrTexture)HandleDuplicate((HHandle)texture) : nullptr;
    // This closes the old material, so an existing model has to be given the new one right after.
    BuildMaterial(object);
    if (object->model)
        GrModelSetMaterial(object->model, object->material);
    object->flags |= MAP_OVERLAY_REBUILD;
}

// Makes the next render cut the ground again for each overlay it draws, even those that did not
// change.
void MapOverlaysSetDirty() {
    s_set.cameraChanged = 1;
}

// The list receives the overlays' own model handles without a duplicate, so the caller must not
// close them or keep them past the next rebuild.
void MapOverlaysRender(const MapData* map, float elapsedSeconds, TArray<HGrModel>* models) {
    ASSERT(map && models);
    s_set.time += elapsedSeconds;
    // With no overlays the clock starts over. That also keeps it small, which matters because the
    // animation works with it as a float.
    if (!s_set.list.Count())
        s_set.time = 0.0;
    for (MapOverlay* overlay : s_set.list) {
        if ((overlay->flags & MAP_OVERLAY_HIDDEN) || !overlay->color[3])
            continue;
        if ((overlay->flags & MAP_OVERLAY_REBUILD) || s_set.cameraChanged) {
            // Cleared whether or not the cut succeeds, so an overlay with no ground under it is
            // not cut again each frame but waits for the next change.
            overlay->flags &= ~MAP_OVERLAY_REBUILD;
            Rebuild(map, overlay);
        }
        if (!overlay->model)
            continue;
        Animate(*overlay, s_set.time);
        models->Add(overlay->model);
    }
    // Reset only after the loop, so that every overlay in the list is tested against the same
    // flag.
    s_set.cameraChanged = 0;
}

// Holds only once every overlay has been destroyed, as the destructor is what empties the list.
void MapOverlaysCheckClosed() {
    ASSERTMSG(!s_set.list.Count(), "!m_list.Head()");
}
