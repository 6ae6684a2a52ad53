// The props component: the prop records, their ids, colour variants and
// texture callbacks, and the models they get once they come into view.

#include "engine/map/props/propsint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "engine/gr/grtexture.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/services/postproctarget.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// Terrain tiles per partition cell.
constexpr uint32_t PARTITION_CHUNK_TILES = 16;
// Compared with half a cell to spare in PropsCreate, so that a quotient just under 256 through
// rounding still counts as too many.
constexpr float PARTITION_MAX_CELLS = 256.0f;
// A prop whose size is not known yet is taken this large until its model
// tells.
constexpr float UNKNOWN_RADIUS = 200.0f;
constexpr float VIEW_DISTANCE_BASE = 21504.0f;
// Caps the scaled view distance: a factor of 2 gives 43008, which becomes 36864.
constexpr float VIEW_DISTANCE_MAX = 36864.0f;
constexpr uint32_t VIS_MODE_NORMAL = 6;
constexpr uint32_t VIS_MODES = 7;
constexpr uint32_t PROPS_RENDER_CLASS = 3;
constexpr uint32_t BLIT_TEXTURE_FILE = 3;
constexpr uint32_t BLIT_TEXTURE_CUBE_MAP = 4;
constexpr uint32_t BLIT_TEXTURE_REFLECTION = 5;
constexpr uint32_t POST_PROC_SCENE_TARGET = 3;

// Read in PropsCreate alone, so a new factor reaches components created afterwards and leaves
// existing ones as they are.
float s_distanceFactor = 1.0f;

// A valid index may still give null, as a slot can be empty; callers test the result. An index out
// of range is a caller's error and asserts.
IProps::Prop* GetProp(const MapProps* props, uint32_t propIndex) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex < props->propArray.Count(), "propIndex < props->propArray.Count()");
    return props->propArray[propIndex];
}

// Gives the one record that props of the same model file share, making it on first use. Hash and
// comparison both ignore case, so "A.mdl" and "a.mdl" meet in one record. The zero radius means
// not measured yet; IPropsCreateModel fills it in.
IProps::ModelData* FindModelData(MapProps* props, const char16_t fileName[]) {
    const uint32_t hash = StrHashI(fileName);
    IProps::ModelData* data = props->modelData.Find(
        hash, [&](const IProps::ModelData& d) { return !StrCmpI(d.fileName, fileName); });
    if (data)
        return data;
    data = new IProps::ModelData{StrDup(fileName), 0.0f, 0.0f, 0.0f, 0, {}};
    props->modelData.Insert(data, hash);
    return data;
}

// A quick filter for PropsSetColor, not an identity: xor ignores order and equal values cancel, so
// (1, 1, 0, 0, 0) and (0, 0, 0, 0, 0) both give 0. The five values must be compared as well.
uint32_t ColorKey(float b, float c, float h, float s, float v) {
    return std::bit_cast<uint32_t>(b) ^ std::bit_cast<uint32_t>(c) ^ std::bit_cast<uint32_t>(h) ^
           std::bit_cast<uint32_t>(s) ^ std::bit_cast<uint32_t>(v);
}

// The texture the colour and the callback work on: the model's own blit 2,
// else its blit 1, first reset to the geometry's image so that effects do
// not pile up. The geometry's texture itself is shared by every instance.
template <class Work>
void WithTexture(HModel model, Work&& work) {
    ASSERTMSG(model, "prop->model");
    uint32_t blitId = 2;
    HGrTexture texture = nullptr;
    ModelGetTexture(model, blitId, &texture, nullptr);
    if (!texture) {
        blitId = 1;
        ModelGetTexture(model, blitId, &texture, nullptr);
    }
    if (!texture)
        return;
    ModelResetTexture(model, blitId);
    // The work runs after the reset, and returns at once when the prop has no colour or callback;
    // the texture then simply stays at the plain image.
    work(texture, blitId == 2);
    HandleClose((HHandle)texture);
}

void ApplyColor(const MapProps* props, const IProps::Prop* prop) {
    WithTexture(prop->model, [&](HGrTexture texture, bool) {
        if (!prop->color)
            return;
        const IProps::Color& c = props->colors[prop->color];
        GrTextureAdjust(texture, c.brightness, c.contrast, c.hue, c.saturation, c.value);
    });
}

// Because WithTexture resets the image first, a callback and a colour do not add up on a model:
// the one applied last is what shows. The callback's last argument is 1 for blit 2 and 0 for blit
// 1.
void ApplyCallback(const MapProps* props, const IProps::Prop* prop) {
    WithTexture(prop->model, [&](HGrTexture texture, bool isBlit2) {
        if (!prop->callback)
            return;
        const IProps::Callback& c = props->callbacks[prop->callback];
        c.callback(texture, c.context, isBlit2 ? 1 : 0);
    });
}

// Maps a visibility mode and the prop's flags to a model effect. Modes 0 to 2 mark props that
// block movement, sight, or both: in mode 2 a prop with either flag set gets 0, one with neither
// gets 3. Modes 5 and 6 have no effect; mode 5 shows through the shade mode instead.
uint32_t VisEffect(uint32_t visMode, uint32_t flags) {
    uint32_t effect = 0;
    switch (visMode) {
    case 0:
        effect = flags & PROP_FLAG_NO_COLLISION ? 0 : 2;
        break;
    case 1:
        effect = flags & PROP_FLAG_NO_SIGHT ? 0 : 1;
        break;
    case 2:
        effect = flags & (PROP_FLAG_NO_SIGHT | PROP_FLAG_NO_COLLISION) ? 0 : 3;
        break;
    case 3:
        effect = 9;
        break;
    case 4:
        effect = 10;
        break;
    case 5:
    case 6:
        break;
    default:
        FATAL("No valid case for switch variable 'props->visMode'");
    }
    return effect;
}

// The shade mode changes only on entering or leaving mode 5, so the old mode is needed to know
// when to put it back to 0.
void ApplyVisMode(uint32_t oldMode, uint32_t visMode, const IProps::Prop* prop) {
    if (oldMode == 5)
        ModelSetShadeMode(prop->model, 0);
    if (visMode == 5)
        ModelSetShadeMode(prop->model, 2);
    ModelSetEffectModel(prop->model, VisEffect(visMode, prop->flags));
}

} // namespace

MapProps* PropsCreate(const PropsRect& mapRect) {
    MapProps* const props = new MapProps();
    // Entry 0 of both tables is a placeholder meaning none, so a prop's index of 0 needs no
    // separate flag. The searches in PropsSetColor and PropsSetTextureCallback therefore start at
    // 1.
    props->colors.Add({});
    props->callbacks.Add({});
    props->viewDistance = VIEW_DISTANCE_BASE * s_distanceFactor;
    if (props->viewDistance > VIEW_DISTANCE_MAX)
        props->viewDistance = VIEW_DISTANCE_MAX;
    props->visMode = VIS_MODE_NORMAL;
    PartitionInit(&props->partition);
    // Tells the partition where its own entry lies inside a Prop; it must be set before the first
    // prop is inserted.
    props->partition.m_entryOffset = offsetof(IProps::Prop, m_partitionEntry);
    // The partition holds at most 255 cells a side; the largest maps the
    // parameters accept (4096 terrain cells) would need 256 of 16 tiles, so
    // they take cells twice as large.
    uint32_t chunkTiles = PARTITION_CHUNK_TILES;
    const float longest = std::max(mapRect.x1 - mapRect.x0, mapRect.y1 - mapRect.y0);
    // With 4096 tiles a side, 4096 / 16 = 256 reaches the limit of 255.5, so cells become 32 tiles
    // and 128 fit a side. With 2048 tiles the quotient is 128 and cells stay at 16.
    if (longest / ((float)chunkTiles * PARTITION_TILE_UNITS) >= PARTITION_MAX_CELLS - 0.5f)
        chunkTiles *= 2;
    PartitionCreate(&props->partition, {mapRect.x0, mapRect.y0, mapRect.x1, mapRect.y1}, chunkTiles);
    // The visibility level whose bits cover one cell: 3 for cells of 16
    // tiles, 4 for the larger cells of the largest maps.
    props->visLevel = PartitionGetVisLevel(props->partition);
    props->frameCounter = 1;
    return props;
}

// Releases all the component owns. The partition goes first, while the props that hold its entries
// still exist; model data goes after the props that point to it.
void PropsDestroy(MapProps* props) {
    ASSERTMSG(props, "props");
    PartitionDestroy(&props->partition);
    for (IProps::Prop* prop : props->propArray) {
        if (!prop)
            continue;
        if (prop->model)
            HandleClose((HHandle)prop->model);
        MemFree(prop->textureName);
        delete prop;
    }
    while (IProps::ModelData* data = props->modelData.Head()) {
        // Unlinked before it is freed, so that Head gives the next record and the loop ends when
        // none is left.
        props->modelData.Remove(data);
        MemFree(data->fileName);
        delete data;
    }
    for (IProps::IdRecord* record : props->idRecords) {
        props->idHash.Remove(record);
        delete record;
    }
    if (props->reflectionTexture)
        HandleClose((HHandle)props->reflectionTexture);
    delete props;
}

// Adds a prop without a model; IPropsCreateModel makes that later. The index is the array's count
// before the prop is appended, which is what ids, texture names and the public calls use to name
// it.
IProps::Prop* IPropsAdd(MapProps* props, const PropsRecord& record, const char16_t* fileName,
                        const Coord2f* footprint) {
    IProps::Prop* const prop = new IProps::Prop();
    prop->mainStamp = PARTITION_ENTRY_NONE;
    prop->reflectionStamp = PARTITION_ENTRY_NONE;
    prop->index = props->propArray.Count();
    prop->position = record.position;
    prop->forward = record.forward;
    prop->up = record.up;
    prop->scale = record.scale;
    prop->modelData = FindModelData(props, fileName);
    prop->opacity = 1.0f;
    prop->hold = 1.5f;
    prop->flags = record.flags;
    float radius = record.radius;
    // A radius given by the record is used as it stands. Otherwise a measured file radius is
    // scaled, 80 at scale 1.5 giving 120, and an unmeasured file falls back to 200.
    if (radius == 0.0f)
        radius = prop->modelData->radius != 0.0f ? prop->modelData->radius * prop->scale : UNKNOWN_RADIUS;
    if (prop->flags & PROP_FLAG_GLOBAL)
        props->globalProps.Add(prop);
    else
        PartitionInsertCircle(&props->partition, prop, {prop->position.x, prop->position.y}, radius);
    props->propArray.Add(prop);
    // Outline points of all props lie in one shared array; the prop keeps their count and where
    // its own begin.
    if (record.footprintCount) {
        prop->footprintCount = record.footprintCount;
        prop->firstFootprint = props->m_vertexArray.AddRange(footprint, record.footprintCount);
    }
    return prop;
}

// Links an id to a prop that must already have been added. It has to run before the prop's model
// is made, since PROP_FLAG_HAS_ID is read there to lift the cull distance.
bool IPropsAddId(MapProps* props, uint32_t id, uint32_t propIndex) {
    // The block is outside data: an id of a prop it does not have refuses
    // the block instead of ending the program.
    if (propIndex >= props->propArray.Count() || !props->propArray[propIndex]) {
        LogPrint(2, u"Props: id %u names prop %u of %u", id, propIndex, props->propArray.Count());
        return false;
    }
    IProps::IdRecord* const record = new IProps::IdRecord{id, propIndex, {}};
    props->idRecords.Add(record);
    props->idHash.Insert(record, HashDword(id));
    IProps::Prop* const prop = props->propArray[propIndex];
    // A second id for the same prop replaces this link, yet both records stay in the hash:
    // PropsFindById finds the prop by either, while PropsGetPlacements reports the later one.
    prop->idRecord = record;
    if (!(prop->flags & PROP_FLAG_ID_KEEPS_CULL))
        prop->flags |= PROP_FLAG_HAS_ID;
    return true;
}

// Keeps its own copy of the name and frees the one before; null clears it. The name is read when
// the model is created, so a model that already exists keeps its texture.
bool IPropsSetTextureName(MapProps* props, uint32_t propIndex, const char16_t* name) {
    if (propIndex >= props->propArray.Count() || !props->propArray[propIndex]) {
        LogPrint(2, u"Props: texture names prop %u of %u", propIndex, props->propArray.Count());
        return false;
    }
    IProps::Prop* const prop = props->propArray[propIndex];
    MemFree(prop->textureName);
    prop->textureName = name ? StrDup(name) : nullptr;
    return true;
}

// Makes the model of a prop that has none yet, as the handle is overwritten without closing an old
// one. Sequence, colour and callback set earlier were only stored on the prop, and are applied
// here once the model exists.
void IPropsCreateModel(MapProps* props, IProps::Prop* prop) {
    ASSERTMSG(prop->modelData, "prop->modelData");
    HGrTexture blit[MODEL_NUM_TEX_BLITIDS] = {};
    if (prop->textureName)
        blit[BLIT_TEXTURE_FILE] = GrTextureCreateFromFile(prop->textureName, 0);
    if (prop->flags & PROP_FLAG_CUBE_MAP) {
        // The cube map handle is borrowed, and the loop below closes every handle in blit, so a
        // duplicate goes into the slot.
        if (const HGrTexture cube = MapGetCubeMap(prop->position))
            blit[BLIT_TEXTURE_CUBE_MAP] = (HGrTexture)HandleDuplicate((HHandle)cube);
    }
    if (prop->flags & PROP_FLAG_REFLECTION) {
        // The scene's full-size copy, which the post-processing keeps.
        if (const HGrTexture scene = PostProcGetTarget(POST_PROC_SCENE_TARGET)) {
            blit[BLIT_TEXTURE_REFLECTION] = (HGrTexture)HandleDuplicate((HHandle)scene);
            // The component holds one scene handle of its own, apart from the blit slot's; the
            // previous one is released before it is replaced.
            HandleCloseSafe((HHandle)props->reflectionTexture);
            props->reflectionTexture = (HGrTexture)HandleDuplicate((HHandle)scene);
        }
    }
    // The option's bit sits three places higher in the model's flags than in the prop's.
    const uint32_t modelFlags = (prop->flags & PROP_FLAG_MODEL_OPT) << 3;
    prop->model = ModelCreate(prop->modelData->fileName, &prop->position, modelFlags, blit);
    ASSERTMSG(prop->model, "prop->model");
    ModelPlaySequence(prop->model, prop->sequence, prop->sequenceFlags);
    // A callback takes precedence over a colour: applying both would reset the texture between
    // them and lose the first.
    if (prop->callback)
        ApplyCallback(props, prop);
    else if (prop->color)
        ApplyColor(props, prop);
    // Global props and props with an id are not culled by distance. An infinite distance does this
    // without a special case elsewhere.
    if (prop->flags & (PROP_FLAG_GLOBAL | PROP_FLAG_HAS_ID))
        ModelSetCullDistance(prop->model, std::numeric_limits<float>::infinity());
    ModelSetEffectModel(prop->model, VisEffect(props->visMode, prop->flags));
    // ModelCreate has had its textures by now, so the handles taken above are released. Unused
    // slots are null, hence HandleCloseSafe.
    for (HGrTexture texture : blit)
        HandleCloseSafe((HHandle)texture);
    IProps::ModelData* const data = prop->modelData;
    // The first model of a file is measured for all props that share the record; the flag keeps
    // later models from measuring again, even if the radius came out as 0.
    if (!(data->flags & IProps::MODEL_DATA_EXTENT_KNOWN)) {
        data->flags |= IProps::MODEL_DATA_EXTENT_KNOWN;
        ModelGetSkeletonExtent(prop->model, 0, &data->radius, &data->height, &data->bottom);
        if (ModelGetGeometryFlags(prop->model) & 0x40)
            data->flags |= IProps::MODEL_DATA_NO_FADE;
    }
    ModelSetPosition(prop->model, &prop->position, &prop->forward, &prop->up);
    if (prop->scale != 1.0f)
        ModelSetScale(prop->model, prop->scale);
    // Inserted again, now with the measured radius times the scale, in place of the size IPropsAdd
    // had to assume.
    PartitionInsertCircle(&props->partition, prop, {prop->position.x, prop->position.y},
                          data->radius * prop->scale);
    ModelSetRenderClass(prop->model, PROPS_RENDER_CLASS);
}

uint32_t PropsGetCount(const MapProps* props) {
    ASSERTMSG(props, "props");
    return props->propArray.Count();
}

// Null until the prop has a model, even though its file name is already known. The string belongs
// to the component.
const char16_t* PropsGetFileName(const MapProps* props, uint32_t propIndex) {
    const IProps::Prop* const prop = GetProp(props, propIndex);
    return prop && prop->model ? prop->modelData->fileName : nullptr;
}

HModel PropsGetModel(const MapProps* props, uint32_t propIndex) {
    const IProps::Prop* const prop = GetProp(props, propIndex);
    // The caller gets a handle of its own and must close it; the prop's handle stays open.
    return prop && prop->model ? (HModel)HandleDuplicate((HHandle)prop->model) : nullptr;
}

// Appends to the list without clearing it, and includes props that have no model yet. A prop
// without an id gets -1.
void PropsGetPlacements(const MapProps* props, TArray<PropsPlacement>* placements) {
    ASSERTMSG(props, "props");
    ASSERT(placements);
    for (const IProps::Prop* prop : props->propArray) {
        if (!prop)
            continue;
        const int32_t id = prop->idRecord ? (int32_t)prop->idRecord->id : -1;
        placements->Add({prop->modelData->fileName, prop->position, prop->forward, prop->up, prop->scale, id,
                         prop->flags, prop->index});
    }
}

void PropsResetTexture(MapProps* props, uint32_t propIndex, uint32_t blitTexId) {
    const IProps::Prop* const prop = GetProp(props, propIndex);
    if (prop && prop->model)
        ModelResetTexture(prop->model, blitTexId);
}

void PropsPlaySequence(MapProps* props, uint32_t propIndex, uint32_t sequenceId, uint32_t playFlags) {
    IProps::Prop* const prop = GetProp(props, propIndex);
    if (!prop)
        return;
    // Stored even without a model, so that IPropsCreateModel can start the sequence when the prop
    // gets one.
    prop->sequence = sequenceId;
    prop->sequenceFlags = playFlags;
    if (prop->model)
        ModelPlaySequence(prop->model, sequenceId, playFlags);
}

// Equal colours share one table entry, and entries stay until the component is destroyed. Without
// a model only the index is stored.
void PropsSetColor(MapProps* props, uint32_t propIndex, float brightness, float contrast, float hue,
                   float saturation, float value) {
    IProps::Prop* const prop = GetProp(props, propIndex);
    if (!prop)
        return;
    const uint32_t key = ColorKey(brightness, contrast, hue, saturation, value);
    uint32_t index = 1;
    for (; index < props->colors.Count(); ++index) {
        const IProps::Color& c = props->colors[index];
        if (c.key == key && c.brightness == brightness && c.contrast == contrast && c.hue == hue &&
            c.saturation == saturation && c.value == value)
            break;
    }
    // When the search fails, index equals the count, which is just where Add puts the new entry:
    // with 3 entries, index is 3 and the new colour becomes entry 3.
    if (index == props->colors.Count())
        props->colors.Add({key, brightness, contrast, hue, saturation, value});
    // The texture already has this colour or will get it with the model, so the reset and
    // adjustment are spared.
    if (index == prop->color)
        return;
    prop->color = (uint16_t)index;
    if (prop->model)
        ApplyColor(props, prop);
}

void PropsSetTextureCallback(MapProps* props, uint32_t propIndex, uintptr_t context,
                             PropsTextureCallback callback) {
    IProps::Prop* const prop = GetProp(props, propIndex);
    if (!prop)
        return;
    uint32_t index = 0;
    // A context of 0 removes the callback: index 0 is stored, and ApplyCallback then only resets
    // the texture.
    if (context) {
        // A context keeps the callback it was first registered with.
        for (index = 1; index < props->callbacks.Count(); ++index) {
            if (props->callbacks[index].context == context)
                break;
        }
        if (index == props->callbacks.Count())
            props->callbacks.Add({context, callback});
    }
    prop->callback = (uint16_t)index;
    // Runs even if the index is unchanged, so registering the same context again redraws the
    // texture from its plain image.
    if (prop->model)
        ApplyCallback(props, prop);
}

// Ids that share a hash are told apart by the full comparison. An unknown id gives -1.
int32_t PropsFindById(const MapProps* props, uint32_t id) {
    ASSERTMSG(props, "props");
    const IProps::IdRecord* const record =
        props->idHash.Find(HashDword(id), [&](const IProps::IdRecord& r) { return r.id == id; });
    return record ? (int32_t)record->propIndex : -1;
}

void PropsCycleVisMode(MapProps* props) {
    ASSERTMSG(props, "props");
    const uint32_t oldMode = props->visMode;
    // Wraps within 0 to 6: a new component starts at 6, so the first call gives (6 + 1) % 7 = 0.
    // Models made later take their effect from this value in IPropsCreateModel.
    props->visMode = (props->visMode + 1) % VIS_MODES;
    for (const IProps::Prop* prop : props->propArray) {
        if (prop && prop->model)
            ApplyVisMode(oldMode, props->visMode, prop);
    }
}

uint32_t PropsGetVisMode(const MapProps* props) {
    ASSERTMSG(props, "props");
    return props->visMode;
}

void PropsSetUpdate(MapProps* props, bool enable) {
    ASSERTMSG(props, "props");
    props->updatesDisabled = enable ? 0 : 1;
}

void PropsSetDistanceFactor(float factor) {
    // A factor of 0 stands for the default of 1, so the view distance cannot become 0 through it.
    s_distanceFactor = factor == 0.0f ? 1.0f : factor;
}

float PropsGetViewDistance(const MapProps* props) {
    ASSERTMSG(props, "props");
    return props->viewDistance;
}

// Appends both sets of points to the caller's lists, keeping what these already hold.
void MapPropsGetPathPoints(const MapProps* props, TArray<PropsCollisionPoint>* collisionPoints,
                           TArray<Coord2f>* portalPoints) {
    ASSERTMSG(props, "props");
    ASSERTMSG(collisionPoints, "collisionPoints");
    ASSERTMSG(portalPoints, "portalPoints");
    collisionPoints->AddRange(props->path.points.Data(), props->path.points.Count());
    portalPoints->AddRange(props->path.portalPoints.Data(), props->path.portalPoints.Count());
}

const uint16_t* MapPropsGetPlaneOwners(const MapProps* props, uint32_t* count) {
    ASSERTMSG(props, "props");
    ASSERTMSG(count, "count");
    *count = props->path.planeOwners.Count();
    // The array stays the component's own: the pointer must not be used after PropsDestroy, nor
    // freed by the caller.
    return props->path.planeOwners.Data();
}
