// The visibility debug view: a picture of the window's first 256 x 256
// blocks (one block, 2 x 2 cells, per pixel) in the terrain's tile colours
// with the hidden blocks dimmed, drawn over the upper left quarter of the
// screen, and wire boxes over the blocks around the camera, green where the
// sweep sees them, red where it does not, the camera's own block blue.
//
// The picture is redrawn at every update and handed to the device as a new
// texture: the view is for developers, and a fresh texture needs no edit
// queue that could show last frame's picture. The objects are the process's
// and live until the map unloads.

#include "engine/map/mapvis.h"
#include "engine/map/mapvisint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trn.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t DEBUG_CX = 256;
constexpr uint32_t DEBUG_CY = 256;
// Cells per pixel: a pixel is one block.
constexpr int32_t CELLS_PER_PIXEL = 2;
constexpr uint16_t OUTSIDE_COLOR = 0x5555;
constexpr uint16_t WATER_COLOR = 0x3391;
constexpr float WALL = -3.4028235e38f;

// The boxes reach this many blocks from the camera's.
constexpr int32_t GRID_REACH = 16;
constexpr uint32_t BOX_CORNERS = 8;
constexpr uint32_t BOX_EDGES = 12;
constexpr uint32_t SEEN_COLOR = 0xFF00FF00u;
constexpr uint32_t HIDDEN_COLOR = 0xFFFF0000u;
constexpr uint32_t CAMERA_COLOR = 0xFF0000FFu;
constexpr float GRID_BOUND = 90000.0f;
// Set 0 holds the boxes the sweep sees (and the camera's), set 1 the rest.
constexpr uint32_t GRID_SETS = 2;

// The boxes show through the ground: no depth test or write, drawn after
// the scene. The picture is an opaque surface of the scene's own sort that
// lies just behind the near plane: nothing of the scene covers it, whatever
// the order of the draws.
constexpr uint32_t LINE_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t LINE_SORT_ORDER = 15;
constexpr uint32_t PICTURE_MATERIAL_FLAGS = 0;
// A layer that multiplies its texture by the vertex colour.
constexpr uint32_t DIFFUSE_MODULATED = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;

// The picture's place in clip space: the upper left quarter, at twice the
// near plane's W.
constexpr float QUAD_RECT[4] = {-1.0f, 0.0f, 0.0f, 1.0f};
constexpr float QUAD_W = 1.0f / 512.0f;

using LineVertex = IMapVisLineVertex;
static_assert(sizeof(LineVertex) == 16, "position and colour, packed");

struct IDebugState {
    uint16_t image[DEBUG_CY][DEBUG_CX];
    uint16_t dimmed[65536];
    bool dimmedBuilt = false;
    HGrModel quad = nullptr;
    HGrModel grid = nullptr;
    HGrDynaset lines[GRID_SETS] = {};
    // The boxes' lines as last built; kept, so that a frame allocates
    // nothing once the arrays have grown.
    TArray<LineVertex> vertices[GRID_SETS] = {TArray<LineVertex>(256), TArray<LineVertex>(256)};
    TArray<uint16_t> indices[GRID_SETS] = {TArray<uint16_t>(256), TArray<uint16_t>(256)};
};

IDebugState& IState() {
    static IDebugState s_state;
    return s_state;
}

// A darker, greyer colour for a hidden block: each channel mixes all three
// with its own weighted most.
void IBuildDimmed(IDebugState& s) {
    for (uint32_t pixel = 0; pixel < 65536; ++pixel) {
        const uint32_t r = pixel >> 11;
        const uint32_t g = (pixel >> 5) & 0x3F;
        const uint32_t b = pixel & 0x1F;
        const uint32_t red = (g + 4 * r + 2 * b) >> 4;
        const uint32_t green = (2 * (g + r + b)) >> 3;
        const uint32_t blue = (g + 2 * r + 4 * b) >> 4;
        s.dimmed[pixel] = (uint16_t)(red << 11 | green << 5 | blue);
    }
    s.dimmedBuilt = true;
}

// One row of the picture: the tile colour of every cell on the map that
// lies above the water, the water's colour for the others.
void IDrawRow(IDebugState& s, const MapData& map, const IMapVisView& view, uint32_t yImage) {
    ASSERTMSG(yImage < DEBUG_CY, "yImage < DEBUG_CY");
    const int32_t cellY = view.windowY + CELLS_PER_PIXEL * (int32_t)yImage;
    uint16_t* const row = s.image[yImage];
    for (uint32_t x = 0; x < DEBUG_CX; ++x)
        row[x] = OUTSIDE_COLOR;
    if (!map.terrain || cellY < (int32_t)view.intersection[1] || cellY >= (int32_t)view.intersection[3])
        return;
    TrnVertexRect all = {0, 0, 0, 0};
    TrnGetVertexRect(&all, map.terrain);
    const int32_t first = Max((int32_t)view.intersection[0], view.windowX);
    const int32_t end =
        Min((int32_t)view.intersection[2], view.windowX + CELLS_PER_PIXEL * (int32_t)DEBUG_CX);
    const int32_t last = Min(end, (int32_t)all.x1);
    if ((uint32_t)cellY >= all.y1 || first >= last)
        return;
    const TrnVertexRect rect = {(uint32_t)first, (uint32_t)cellY, (uint32_t)last, (uint32_t)cellY + 1};
    float heights[CELLS_PER_PIXEL * DEBUG_CX];
    uint8_t tiles[CELLS_PER_PIXEL * DEBUG_CX];
    TrnQueryHeightRect(map.terrain, rect, heights);
    TrnQueryTileRect(map.terrain, rect, tiles);
    uint32_t colorCount = 0;
    const uint16_t* const colors = TrnGetTileColors(map.terrain, &colorCount);
    for (int32_t cellX = first; cellX < last; ++cellX) {
        if ((cellX - view.windowX) % CELLS_PER_PIXEL)
            continue;
        const uint32_t xImage = (uint32_t)(cellX - view.windowX) / CELLS_PER_PIXEL;
        ASSERTMSG(xImage < DEBUG_CX, "xImage < DEBUG_CX");
        const uint32_t index = (uint32_t)(cellX - first);
        // A tile id beyond the table has no colour of its own: the map
        // file's tile list and its id map need not agree.
        const uint8_t tile = tiles[index];
        const uint16_t tileColor = tile < colorCount ? colors[tile] : 0;
        row[xImage] = heights[index] < view.water ? tileColor : WATER_COLOR;
    }
}

// The blocks of a level that the sweep left hidden, dimmed once per level.
void IDimHidden(IDebugState& s, uint32_t level) {
    static constexpr uint32_t ROW_WORDS[MAP_VIS_LEVELS] = {13, 7, 4, 2, 1};
    const uint32_t levelMask = (1u << level) - 1;
    ASSERTMSG(!(DEBUG_CY & levelMask), "!(DEBUG_CY & levelMask)");
    const uint32_t* const mask = MapGetVisTiles(0, level, nullptr);
    for (uint32_t y = 0; y < DEBUG_CY; ++y) {
        const uint32_t* const row = mask + (y >> level) * ROW_WORDS[level];
        for (uint32_t x = 0; x < DEBUG_CX; ++x) {
            const uint32_t column = x >> level;
            if (!((row[column / 32] >> (column % 32)) & 1))
                s.image[y][x] = s.dimmed[s.image[y][x]];
        }
    }
}

void IClose(HHandle* handle) {
    HandleCloseSafe(*handle);
    *handle = nullptr;
}

// The line material: a white texture times the vertex colour, in wire
// frame, so that each degenerate triangle (a, b, b) draws the edge a b.
HGrMaterial ILineMaterial() {
    const uint32_t white = 0xFFFFFFFFu;
    const HGrTexture texture = GrBuildColorTexture(&white);
    ASSERT(texture);
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t flags = DIFFUSE_MODULATED | GR_TEXFLAG_WIREFRAME;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, LINE_MATERIAL_FLAGS, LINE_SORT_ORDER);
    HandleClose((HHandle)texture);
    ASSERT(material);
    return material;
}

void ICreateObjects(IDebugState& s) {
    const HGrMaterial lineMaterial = ILineMaterial();
    HHandle geometries[GRID_SETS];
    HGrMaterial materials[GRID_SETS];
    for (uint32_t set = 0; set < GRID_SETS; ++set) {
        s.lines[set] = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE, 0);
        geometries[set] = (HHandle)s.lines[set];
        materials[set] = lineMaterial;
    }
    s.grid = GrModelCreate(GRID_SETS, geometries, materials, nullptr, nullptr);
    HandleClose((HHandle)lineMaterial);
    ASSERT(s.grid);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(s.grid, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    // The quad starts with a material of one colour; every update gives it
    // the picture.
    const uint32_t grey = 0xFF808080u;
    const HGrMaterial material = GrBuildColorMaterial(&grey);
    const float rect[4] = {QUAD_RECT[0] * QUAD_W, QUAD_RECT[1] * QUAD_W, QUAD_RECT[2] * QUAD_W,
                           QUAD_RECT[3] * QUAD_W};
    s.quad = GrBuildQuadModel(rect, QUAD_W, GR_BUILD_UV_UNIT, material);
    HandleClose((HHandle)material);
    ASSERT(s.quad);
}

// The picture as the quad's texture. The quad's rect runs from the lower
// clip y to the upper, and the unit layout gives the lower edge v = 1: the
// picture's first row lands on the screen's upper edge.
void IUploadImage(IDebugState& s) {
    void* bits[1] = {s.image};
    const HGrTexture texture =
        GrTextureCreate(bits, GR_FORMAT_RGB565, {DEBUG_CX, DEBUG_CY}, 1, GR_TEXTURE_NO_MIPMAPS);
    ASSERT(texture);
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t flags = GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, PICTURE_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleClose((HHandle)texture);
    ASSERT(material);
    GrModelSetMaterial(s.quad, material);
    HandleClose((HHandle)material);
}

void IAddBox(TArray<LineVertex>* vertices, TArray<uint16_t>* indices, const float min[3], const float max[3],
             uint32_t color) {
    static constexpr uint8_t EDGES[BOX_EDGES][2] = {
        {0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
    };
    const uint32_t base = vertices->Count();
    for (uint32_t corner = 0; corner < BOX_CORNERS; ++corner) {
        const LineVertex v = {corner & 1 ? max[0] : min[0], corner & 2 ? max[1] : min[1],
                              corner & 4 ? max[2] : min[2], color};
        vertices->Add(v);
    }
    for (const auto& edge : EDGES) {
        indices->Add((uint16_t)(base + edge[0]));
        indices->Add((uint16_t)(base + edge[1]));
        indices->Add((uint16_t)(base + edge[1]));
    }
}

void IFillSet(HGrDynaset dynaset, const TArray<LineVertex>& vertices, const TArray<uint16_t>& indices) {
    void* const dest = GrDynasetLockVertices(dynaset, vertices.Count());
    if (vertices.Count())
        memcpy(dest, vertices.Data(), vertices.Count() * sizeof(LineVertex));
    const float min[3] = {-GRID_BOUND, -GRID_BOUND, -GRID_BOUND};
    const float max[3] = {GRID_BOUND, GRID_BOUND, GRID_BOUND};
    GrDynasetUnlockVertices(dynaset, min, max);
    GrDynasetSetIndices(dynaset, indices.Count(), indices.Data());
}

// A box from each block's top to its bottom around the camera; blocks
// beyond the map, walls without a height, get none.
void IBuildGrid(IDebugState& s, const MapData& map, const IMapVisView& view) {
    static constexpr float BLOCK = 192.0f;
    static constexpr float CELL = 96.0f;
    const float originX = map.params.rect[0] + CELL * (float)view.windowX;
    const float originY = map.params.rect[3] - CELL * (float)view.windowY;
    TArray<LineVertex>* const vertices = s.vertices;
    TArray<uint16_t>* const indices = s.indices;
    for (uint32_t set = 0; set < GRID_SETS; ++set) {
        vertices[set].Clear();
        indices[set].Clear();
    }
    const int32_t y0 = Max(view.cameraY - GRID_REACH, 0);
    const int32_t y1 = Min(view.cameraY + GRID_REACH, (int32_t)MAP_CY - 1);
    const int32_t x0 = Max(view.cameraX - GRID_REACH, 0);
    const int32_t x1 = Min(view.cameraX + GRID_REACH, (int32_t)MAP_CX - 1);
    for (int32_t by = y0; by <= y1; ++by) {
        for (int32_t bx = x0; bx <= x1; ++bx) {
            const float* const block = view.table[by][bx];
            if (block[0] == WALL)
                continue;
            const bool seen = (view.sweep[by * MAP_CX_DWORDS + bx / 32] >> (bx % 32)) & 1;
            const bool camera = bx == view.cameraX && by == view.cameraY;
            const uint32_t set = seen || camera ? 0 : 1;
            const uint32_t color = camera ? CAMERA_COLOR : seen ? SEEN_COLOR : HIDDEN_COLOR;
            const float min[3] = {originX + BLOCK * (float)bx, originY - BLOCK * (float)(by + 1), block[0]};
            const float max[3] = {originX + BLOCK * (float)(bx + 1), originY - BLOCK * (float)by, block[1]};
            IAddBox(&vertices[set], &indices[set], min, max, color);
        }
    }
    for (uint32_t set = 0; set < GRID_SETS; ++set) {
        IFillSet(s.lines[set], vertices[set], indices[set]);
        GrModelSetSubmodelVisible(s.grid, set, indices[set].Count() ? 1 : 0);
    }
}

// The quad's world transform undoes the current projection and view: its
// clip-space corners come out where the screen shows them, whatever the
// camera. The clip transform's rows are tiny (one over the far distance),
// too small a determinant to invert as they stand: each row is scaled to
// unit size first, and the inverse takes the scale back on its columns.
bool IPlaceQuad(HGrModel quad) {
    GrMatrix clip;
    GrMatrixMultiply(&clip, *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION),
                     *GrTransformGetMatrix(GR_TRANSFORM_VIEW));
    float scale[3];
    for (uint32_t row = 0; row < 3; ++row) {
        float largest = 0.0f;
        for (uint32_t column = 0; column < 3; ++column)
            largest = Max(largest, std::fabs(clip.m[row][column]));
        if (!(largest > 0.0f) || !(largest < 1e30f))
            return false;
        scale[row] = 1.0f / largest;
    }
    GrMatrix scaled;
    float rows[3][4];
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t column = 0; column < 4; ++column)
            rows[row][column] = clip.m[row][column] * scale[row];
    GrMatrixFromRows(&scaled, rows[0], rows[1], rows[2]);
    GrMatrixInvert(&scaled);
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t column = 0; column < 3; ++column)
            rows[row][column] = scaled.m[row][column] * scale[column];
    for (uint32_t row = 0; row < 3; ++row)
        rows[row][3] = scaled.m[row][3];
    GrMatrix world;
    GrMatrixFromRows(&world, rows[0], rows[1], rows[2]);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &world);
    GrModelSetTransform(quad, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return true;
}

} // namespace

const uint16_t* IMapVisDebugImage() {
    return &IState().image[0][0];
}

const IMapVisLineVertex* IMapVisDebugGetLines(uint32_t set, uint32_t* count) {
    ASSERT(set < GRID_SETS && count);
    *count = IState().vertices[set].Count();
    return IState().vertices[set].Data();
}

void MapVisDebugUpdate(const MapData* map) {
    ASSERT(map);
    IDebugState& s = IState();
    if (!s.dimmedBuilt)
        IBuildDimmed(s);
    IMapVisView view;
    IMapVisGetView(&view);
    for (uint32_t y = 0; y < DEBUG_CY; ++y)
        IDrawRow(s, *map, view, y);
    IDimHidden(s, 0);
    IDimHidden(s, MAP_VIS_LEVELS - 1);
    // Without a device there is nothing to draw on: the picture alone.
    if (!GrDeviceExists())
        return;
    if (!s.quad)
        ICreateObjects(s);
    IUploadImage(s);
    IBuildGrid(s, *map, view);
}

void MapVisDebugAddImage(TArray<HGrModel>* models) {
    ASSERT(models);
    IDebugState& s = IState();
    if (s.quad && IPlaceQuad(s.quad))
        models->Add(s.quad);
}

void MapVisDebugAddGrid(TArray<HGrModel>* models) {
    ASSERT(models);
    IDebugState& s = IState();
    if (!s.grid)
        return;
    // The grid joins after the frame's models were bound to the frustum.
    GrModelAttachFrustum(s.grid);
    models->Add(s.grid);
}

void MapVisDebugRelease() {
    IDebugState& s = IState();
    IClose((HHandle*)&s.quad);
    IClose((HHandle*)&s.grid);
    for (HGrDynaset& lines : s.lines)
        IClose((HHandle*)&lines);
}
