// The shore's grid of cells around the eye, the wave on its models and the
// list of those the ground visibility shows.
//
// A cell's models are made once, when it enters the window, and closed when
// it leaves: moving by one cell rebuilds one row or column. Slots move with
// their map cells when the window shifts, so a kept cell is never rebuilt.

#include "engine/map/shore/shore.h"
#include "engine/map/shore/shoreint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/handle.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/map/mapvis.h"

#include <cmath>
#include <cstring>

namespace {

// The window reaches five cells below the eye's cell and four above it.
constexpr int32_t WINDOW_REACH = 5;
// The second layer's texture runs beside the first, so the two never show
// the same texels at once.
constexpr float LAYER_B_U = -0.65f;

// The multi-pass strip material: the texture by the vertex colour, then by
// the model's colour, blended over the frame.
constexpr uint32_t MULTIPASS_BUFFER_OP = 7;
constexpr uint32_t MULTIPASS_STAGES = 2;
constexpr uint32_t MULTIPASS_ARGS[MULTIPASS_STAGES] = {0xC03, 0xC};
constexpr uint32_t MULTIPASS_OP = 13;
constexpr uint32_t MULTIPASS_STAGE_FLAGS = 0x2900;
// The single-layer material where the device refuses the multi-pass one.
constexpr uint32_t LAYER_OP = 7;
constexpr uint32_t LAYER_FLAGS = 0x2962;
constexpr uint32_t MATERIAL_FLAGS = 64;
constexpr uint32_t MATERIAL_SORT = 6;

// Level 4 of the ground mask: one bit per chunk, 25 x 25 chunks with the
// eye's chunk at column and row 12, rows from the map's top edge.
constexpr uint32_t VIS_GROUND = 0;
constexpr uint32_t VIS_LEVEL = 4;
constexpr int32_t VIS_SPAN = 25;
constexpr int32_t VIS_CENTRE = 12;
constexpr float TILE_UNITS = 96.0f;
constexpr int32_t CHUNK_TILES_SHIFT = 5;

// Far enough outside any map that a cell number stays an int32_t.
constexpr double CELL_LIMIT = 1.0e9;

int32_t ToCell(double units) {
    const double cell = std::floor(units);
    if (!(cell > -CELL_LIMIT))
        return (int32_t)-CELL_LIMIT;
    return cell < CELL_LIMIT ? (int32_t)cell : (int32_t)CELL_LIMIT;
}

int32_t CellOf(float value, float origin) {
    return ToCell(((double)value - origin) / SHORE_CELL_UNITS);
}

// Chunk of a point across the map: columns from x0, rows from the top.
int32_t ChunkOf(double units) {
    return ToCell(units / TILE_UNITS) >> CHUNK_TILES_SHIFT;
}

int32_t CellCount(float from, float to) {
    const double count = std::round(((double)to - from) / SHORE_CELL_UNITS);
    return count > 0.0 && count < CELL_LIMIT ? (int32_t)count : 0;
}

bool IsEmpty(const ShoreWindow& w) {
    return w.x0 >= w.x1 || w.y0 >= w.y1;
}

bool Same(const ShoreWindow& a, const ShoreWindow& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

bool Contains(const ShoreWindow& w, int32_t x, int32_t y) {
    return w.x0 <= x && x < w.x1 && w.y0 <= y && y < w.y1;
}

bool Overlap(const ShoreWindow& a, const ShoreWindow& b) {
    if (IsEmpty(a) || IsEmpty(b))
        return false;
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

uint32_t SlotIndex(const int32_t origin[2], int32_t x, int32_t y) {
    const uint32_t offsetX = (uint32_t)(x - origin[0]);
    const uint32_t offsetY = (uint32_t)(y - origin[1]);
    ASSERTMSG(offsetX < SHORE_GRID_DIM, "offset.x < m_gridDims.x");
    ASSERTMSG(offsetY < SHORE_GRID_DIM, "offset.y < m_gridDims.y");
    return offsetY * SHORE_GRID_DIM + offsetX;
}

ShoreSlot& SlotOf(MapShore* shore, int32_t x, int32_t y) {
    return shore->slots[SlotIndex(shore->origin, x, y)];
}

HGrMaterial MultiPassMaterial(HGrTexture texture, uint32_t strip) {
    const uint32_t bufferOp[1] = {MULTIPASS_BUFFER_OP};
    const uint32_t stageCount[1] = {MULTIPASS_STAGES};
    const HGrTexture textures[MULTIPASS_STAGES] = {texture, nullptr};
    const uint32_t ops[MULTIPASS_STAGES] = {MULTIPASS_OP, MULTIPASS_OP};
    const uint32_t flags[MULTIPASS_STAGES] = {MULTIPASS_STAGE_FLAGS, 0};
    const int32_t transforms[MULTIPASS_STAGES] = {(int32_t)strip, -1};
    return GrMaterialCreateMultiPass(1, bufferOp, stageCount, MULTIPASS_STAGES, MULTIPASS_ARGS, textures, ops,
                                     ops, flags, nullptr, transforms, MATERIAL_FLAGS, MATERIAL_SORT);
}

HGrMaterial LayerMaterial(HGrTexture texture, uint32_t strip) {
    const uint32_t op = LAYER_OP;
    const uint32_t flags = LAYER_FLAGS;
    const int32_t transform = (int32_t)strip;
    return GrMaterialCreate(1, &texture, &op, &flags, nullptr, &transform, MATERIAL_FLAGS, MATERIAL_SORT);
}

// The device is asked once whether it draws the multi-pass material; after
// a refusal every strip takes the single layer.
HGrMaterial StripMaterial(MapShore* shore, const char16_t* textureName, uint32_t strip) {
    const HGrTexture texture = GrTextureCreateFromFile(textureName, 0);
    HGrMaterial material = nullptr;
    if (shore->materialFlags) {
        material = MultiPassMaterial(texture, strip);
        if (shore->materialFlags & SHORE_MATERIAL_UNTRIED) {
            shore->materialFlags &= ~SHORE_MATERIAL_UNTRIED;
            if (GrDeviceValidateMaterial(nullptr, material)) {
                shore->materialFlags |= SHORE_MATERIAL_MULTIPASS;
            } else {
                HandleClose((HHandle)material);
                material = nullptr;
                shore->materialFlags &= ~SHORE_MATERIAL_MULTIPASS;
            }
        }
    }
    if (!material)
        material = LayerMaterial(texture, strip);
    HandleClose((HHandle)texture);
    return material;
}

// A chain belongs to a cell when a segment can start in it: the cell's
// lower edges are inside it, as the strips count them, so that a chain
// lying along a cell's edge is not lost between two cells.
bool TouchesCell(const ShoreChain& chain, const float cell[4]) {
    return chain.box[0] < cell[2] && chain.box[2] >= cell[0] && chain.box[1] < cell[3] &&
           chain.box[3] >= cell[1];
}

void GatherChains(MapShore* shore, const float cell[4]) {
    shore->gathered.Clear();
    for (ShoreChain* chain : shore->chains) {
        if (TouchesCell(*chain, cell))
            shore->gathered.Add(chain);
    }
}

void PlaceAtIdentity(const HGrModel models[SHORE_LAYERS]) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    for (uint32_t layer = 0; layer < SHORE_LAYERS; ++layer)
        GrModelSetTransform(models[layer], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void BuildCell(MapShore* shore, int32_t x, int32_t y) {
    ShoreSlot& slot = SlotOf(shore, x, y);
    ASSERT(!slot.models[0] && !slot.frequencies);
    const float left = shore->rect[0] + SHORE_CELL_UNITS * (float)x;
    const float bottom = shore->rect[1] + SHORE_CELL_UNITS * (float)y;
    const float cell[4] = {left, bottom, left + SHORE_CELL_UNITS, bottom + SHORE_CELL_UNITS};
    GatherChains(shore, cell);

    TArray<HHandle> geosets;
    TArray<HGrMaterial> materials;
    TArray<float> frequencies;
    for (ShoreChain* chain : shore->gathered) {
        // A chain of one point is kept with the map but lays no band.
        if (chain->points.Count() < 2)
            continue;
        uint32_t size[2];
        ShoreGetTextureSize(chain, &size[0], &size[1]);
        const HGrGeoset geoset = ShoreStripBuild(cell, chain->points.Count(), chain->points.Data(),
                                                 chain->height, chain->loop, size, chain->opacity);
        if (!geoset)
            continue;
        materials.Add(StripMaterial(shore, chain->texture, geosets.Count()));
        geosets.Add((HHandle)geoset);
        frequencies.Add(chain->frequency);
    }
    shore->gathered.Clear();
    const uint32_t count = geosets.Count();
    if (!count)
        return;
    slot.models[0] = GrModelCreate(count, geosets.Data(), materials.Data(), nullptr, nullptr);
    slot.models[1] = GrModelClone(slot.models[0]);
    for (uint32_t i = 0; i < count; ++i) {
        HandleClose(geosets[i]);
        HandleClose((HHandle)materials[i]);
    }
    PlaceAtIdentity(slot.models);
    slot.stripCount = count;
    slot.frequencies = (float*)MEM_ALLOC(sizeof(float) * count);
    memcpy(slot.frequencies, frequencies.Data(), sizeof(float) * count);
}

void ReleaseSlot(ShoreSlot* slot) {
    for (HGrModel& model : slot->models) {
        HandleCloseSafe((HHandle)model);
        model = nullptr;
    }
    if (slot->frequencies)
        MemFree(slot->frequencies);
    slot->frequencies = nullptr;
    slot->stripCount = 0;
}

// Every cell of window that lies outside except (all of them when except
// is empty).
template <class Visit>
void ForCells(const ShoreWindow& window, const ShoreWindow& except, Visit visit) {
    for (int32_t y = window.y0; y < window.y1; ++y) {
        for (int32_t x = window.x0; x < window.x1; ++x) {
            if (!Contains(except, x, y))
                visit(x, y);
        }
    }
}

// The kept cells' slots move so that slot (0, 0) holds the new window's
// lower corner; every other slot is empty by now.
void ShiftGrid(MapShore* shore, const ShoreWindow& kept, const int32_t origin[2]) {
    ShoreSlot moved[SHORE_GRID_SLOTS];
    memset(moved, 0, sizeof(moved));
    ForCells(kept, ShoreWindow{}, [&](int32_t x, int32_t y) {
        ShoreSlot& from = SlotOf(shore, x, y);
        moved[SlotIndex(origin, x, y)] = from;
        from = ShoreSlot{};
    });
    for (const ShoreSlot& slot : shore->slots)
        ASSERT(!slot.models[0] && !slot.frequencies);
    memcpy(shore->slots, moved, sizeof(moved));
    shore->origin[0] = origin[0];
    shore->origin[1] = origin[1];
}

ShoreWindow Intersect(const ShoreWindow& a, const ShoreWindow& b) {
    return {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
            a.y1 < b.y1 ? a.y1 : b.y1};
}

void Recentre(MapShore* shore, int32_t cellX, int32_t cellY) {
    ShoreWindow next = {cellX - WINDOW_REACH, cellY - WINDOW_REACH, cellX + WINDOW_REACH,
                        cellY + WINDOW_REACH};
    next.x0 = next.x0 > 0 ? next.x0 : 0;
    next.y0 = next.y0 > 0 ? next.y0 : 0;
    next.x1 = next.x1 < shore->cells[0] ? next.x1 : shore->cells[0];
    next.y1 = next.y1 < shore->cells[1] ? next.y1 : shore->cells[1];
    if (IsEmpty(next))
        next = ShoreWindow{};
    const ShoreWindow old = shore->window;
    if (Same(next, old))
        return;
    const auto release = [shore](int32_t x, int32_t y) { ReleaseSlot(&SlotOf(shore, x, y)); };
    const auto build = [shore](int32_t x, int32_t y) { BuildCell(shore, x, y); };
    const int32_t origin[2] = {next.x0, next.y0};
    if (Overlap(old, next)) {
        ForCells(old, next, release);
        ShiftGrid(shore, Intersect(old, next), origin);
        ForCells(next, old, build);
    } else {
        ForCells(old, ShoreWindow{}, release);
        for (ShoreSlot& slot : shore->slots)
            ReleaseSlot(&slot);
        shore->origin[0] = origin[0];
        shore->origin[1] = origin[1];
        ForCells(next, ShoreWindow{}, build);
    }
    shore->window = next;
}

void FollowEye(MapShore* shore, const Coord3f& eye) {
    const float* const rect = shore->rect;
    // fmax and fmin take the bound for a coordinate that is no number.
    const float x = std::fmin(std::fmax(eye.x, rect[0]), rect[2]);
    const float y = std::fmin(std::fmax(eye.y, rect[1]), rect[3]);
    if (x == shore->eye.x && y == shore->eye.y)
        return;
    const int32_t oldX = CellOf(shore->eye.x, rect[0]);
    const int32_t oldY = CellOf(shore->eye.y, rect[1]);
    shore->eye = {x, y, eye.z};
    const int32_t cellX = CellOf(x, rect[0]);
    const int32_t cellY = CellOf(y, rect[1]);
    if (cellX != oldX || cellY != oldY)
        Recentre(shore, cellX, cellY);
}

// Where a layer stands in its cycle; a still chain (frequency 0, or one
// whose wave no number can follow) holds both layers half way.
float Phase(double time, float frequency, double shift) {
    if (frequency == 0.0f)
        return 0.5f;
    const double cycles = shift + time * frequency;
    if (!std::isfinite(cycles))
        return 0.5f;
    return (float)(cycles - std::floor(cycles));
}

void AnimateLayer(HGrModel model, uint32_t strip, float phase, uint32_t layer, const uint8_t lit[3]) {
    uint8_t alpha = 0;
    float v = 0.0f;
    ShoreLayerAt(phase, &alpha, &v);
    const float offset[3] = {layer ? LAYER_B_U : 0.0f, v, 0.0f};
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
    GrModelSetTexTransform(model, strip);
    const uint32_t color = (uint32_t)alpha << 24 | (uint32_t)lit[0] << 16 | (uint32_t)lit[1] << 8 | lit[2];
    GrModelSetSubmodelColor(model, strip, &color);
}

void AnimateSlot(const MapShore& shore, const ShoreSlot& slot) {
    for (uint32_t layer = 0; layer < SHORE_LAYERS; ++layer)
        GrModelSetTransform(slot.models[layer], 0);
    for (uint32_t strip = 0; strip < slot.stripCount; ++strip) {
        const float frequency = slot.frequencies[strip];
        AnimateLayer(slot.models[0], strip, Phase(shore.time, frequency, 0.0), 0, shore.lit);
        AnimateLayer(slot.models[1], strip, Phase(shore.time, frequency, 0.5), 1, shore.lit);
    }
}

} // namespace

void IShoreGridInit(MapShore* shore) {
    const float* const rect = shore->rect;
    shore->eye = {2.0f * rect[0] - rect[2], 2.0f * rect[3] - rect[1], 0.0f};
    shore->materialFlags = SHORE_MATERIAL_UNTRIED;
    shore->cells[0] = CellCount(rect[0], rect[2]);
    shore->cells[1] = CellCount(rect[1], rect[3]);
    shore->window = ShoreWindow{};
    shore->origin[0] = shore->origin[1] = 0;
}

void IShoreGridRelease(MapShore* shore) {
    for (ShoreSlot& slot : shore->slots)
        ReleaseSlot(&slot);
    shore->window = ShoreWindow{};
}

void ShoreUpdate(MapShore* shore, float elapsedSeconds, float waterHeight, const Coord3f& eye) {
    ASSERTMSG(shore, "shore");
    FollowEye(shore, eye);
    shore->time += elapsedSeconds;

    // Water above the zero level leaves the bands where they lie; lower
    // water takes them down with it.
    const float offset[3] = {0.0f, 0.0f, std::fmin(waterHeight, 0.0f)};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    for (const ShoreSlot& slot : shore->slots) {
        if (slot.models[0])
            AnimateSlot(*shore, slot);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void ShoreRender(MapShore* shore, TArray<HGrModel>* models) {
    ASSERTMSG(shore, "shore");
    ASSERTMSG(models, "models");
    if (IsEmpty(shore->window))
        return;
    const float* const rect = shore->rect;
    const int32_t eyeColumn = ChunkOf((double)shore->eye.x - rect[0]);
    const int32_t eyeRow = ChunkOf((double)rect[3] - shore->eye.y);
    const uint32_t* end = nullptr;
    const uint32_t* const mask = MapGetVisTiles(VIS_GROUND, VIS_LEVEL, &end);
    ASSERT(end - mask >= VIS_SPAN);
    const ShoreWindow& window = shore->window;
    for (int32_t y = window.y0; y < window.y1; ++y) {
        const int32_t maskRow = shore->cells[1] - 1 - y - eyeRow + VIS_CENTRE;
        if (maskRow < 0 || maskRow >= VIS_SPAN)
            continue;
        for (int32_t x = window.x0; x < window.x1; ++x) {
            const int32_t maskBit = x - eyeColumn + VIS_CENTRE;
            if (maskBit < 0 || maskBit >= VIS_SPAN || !((mask[maskRow] >> maskBit) & 1))
                continue;
            const ShoreSlot& slot = SlotOf(shore, x, y);
            if (!slot.models[0])
                continue;
            for (const HGrModel model : slot.models)
                models->Add(model);
        }
    }
}
