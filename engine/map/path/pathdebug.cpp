// What the path map shows of itself: the tile map of the walkable terrain
// that the map's overlay paints on the ground, and the debug model of the
// terrain plane's walls and the obstacle circles.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/map/map.h"

#include <algorithm>
#include <cmath>

namespace {

// Length of a tile's side in map units; a rectangle 9600 wide and 4800 high gives 100 x 50 tiles.
constexpr float TILE = 96.0f;

// The walls reach this far above and below the ground; the circles' cylinders
// this far above it.
constexpr float WALL_REACH = 100.0f;
constexpr float ALTITUDE_RADIUS = 10.0f;
constexpr int32_t CYLINDER_SIDES = 16;
// 16-bit indices: 10,000 quads of 4 vertices and 6 indices per geoset.
constexpr uint32_t GEOSET_INDICES = 60000;

// Has to name the same parts as WallVertex, since the geoset reads the raw vertex memory by this
// format.
constexpr uint32_t WALL_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;

// Eight floats without padding, in the order position, normal, texture coordinates that WALL_FVF
// announces; a new or moved field needs the format changed with it.
struct WallVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

struct WallPiece {
    Coord2f p1, p2;
};

bool IsBlank(const PathTrapezoid* a, const PathTrapezoid* b) {
    return !a && !b;
}

// Drops an outline edge that has shrunk to a point, such as the top of a trapezoid that is really
// a triangle, so no quad of zero width is built.
void AddPiece(float x1, float y1, float x2, float y2, TArray<WallPiece>* pieces) {
    if (x1 == x2 && y1 == y2)
        return;
    pieces->Add({{x1, y1}, {x2, y2}});
}

// The stretches of [left, right] at y that the neighbours' edges, each
// [from, to], leave uncovered.
void AddUncovered(float left, float right, float y, const float covered[2][2], uint32_t count,
                  TArray<WallPiece>* pieces) {
    // Sweeps from left to right, so the covered stretches must come in ascending order. With [0,
    // 100] and covers [10, 40] and [60, 120], it adds 0-10 and 40-60; from then stands at 100, and
    // the closing piece has no length and is dropped by AddPiece.
    float from = left;
    for (uint32_t i = 0; i < count; ++i) {
        const float a = std::max(covered[i][0], from);
        const float b = std::min(covered[i][1], right);
        // A neighbour outside what is left of the edge covers nothing and must not move from.
        if (b <= a)
            continue;
        AddPiece(from, y, a, y, pieces);
        from = b;
    }
    AddPiece(from, y, right, y, pieces);
}

// Every piece of a trapezoid's outline that no neighbour shares and no
// portal crosses.
void CollectWalls(const PathMap& plane, TArray<WallPiece>* pieces) {
    for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
        const PathTrapezoid& t = plane.trapezoids[i];
        // A slanted side has no neighbour pointers, only a portal index, so a side without a
        // portal is wall over its whole length.
        if (t.portalLeft == PATH_NO_PORTAL)
            AddPiece(t.topLeftX, t.topY, t.bottomLeftX, t.bottomY, pieces);
        if (t.portalRight == PATH_NO_PORTAL)
            AddPiece(t.topRightX, t.topY, t.bottomRightX, t.bottomY, pieces);
        if (IsBlank(t.below[0], t.below[1]))
            AddPiece(t.bottomLeftX, t.bottomY, t.bottomRightX, t.bottomY, pieces);
        if (IsBlank(t.above[0], t.above[1])) {
            AddPiece(t.topLeftX, t.topY, t.topRightX, t.topY, pieces);
            continue;
        }
        float covered[2][2];
        uint32_t count = 0;
        // Null slots are skipped and the rest packed to the front, so count is 1 or 2 here: the
        // case of no neighbour has already left the loop.
        for (const PathTrapezoid* above : t.above) {
            if (!above)
                continue;
            covered[count][0] = above->bottomLeftX;
            covered[count][1] = above->bottomRightX;
            ++count;
        }
        // The order of the two slots is not relied on; AddUncovered needs the left one first.
        if (count == 2 && covered[1][0] < covered[0][0])
            std::swap(covered[0], covered[1]);
        AddUncovered(t.topLeftX, t.topRightX, t.topY, covered, count, pieces);
    }
}

// Asks for the height on plane 0, the plane whose walls are drawn.
float GroundAt(const Coord2f& p) {
    return MapGetAltitude({p.x, p.y, 0, 0}, ALTITUDE_RADIUS);
}

void AddWallGeosets(const TArray<WallPiece>& pieces, TArray<HHandle>* geosets) {
    // 60,000 indices make 10,000 quads, whose 40,000 vertices still fit a 16-bit index. 25,000
    // pieces thus become geosets of 10,000, 10,000 and 5,000 quads.
    const uint32_t quadsPerGeoset = GEOSET_INDICES / 6;
    for (uint32_t first = 0; first < pieces.Count(); first += quadsPerGeoset) {
        const uint32_t quads = std::min(quadsPerGeoset, pieces.Count() - first);
        WallVertex* const vertices = (WallVertex*)MEM_ALLOC(sizeof(WallVertex) * 4 * quads);
        uint16_t* const indices = (uint16_t*)MEM_ALLOC(sizeof(uint16_t) * 6 * quads);
        for (uint32_t q = 0; q < quads; ++q) {
            const WallPiece& piece = pieces[first + q];
            const float a1 = GroundAt(piece.p1);
            const float a2 = GroundAt(piece.p2);
            // The corners run round the quad, so the two triangles below can share the diagonal
            // from corner 0 to corner 2. Each end takes its own ground height, which lets the wall
            // follow a slope: grounds of 50 and 80 give spans of -50 to 150 and -20 to 180.
            const float corners[4][3] = {{piece.p1.x, piece.p1.y, a1 + WALL_REACH},
                                         {piece.p1.x, piece.p1.y, a1 - WALL_REACH},
                                         {piece.p2.x, piece.p2.y, a2 - WALL_REACH},
                                         {piece.p2.x, piece.p2.y, a2 + WALL_REACH}};
            for (uint32_t k = 0; k < 4; ++k) {
                // All corners share one normal and one texture coordinate; the texture is built
                // from a single colour, so the place it is sampled at does not matter.
                vertices[4 * q + k] = {corners[k][0], corners[k][1], corners[k][2], 0.0f,
                                       0.0f,          -1.0f,         0.0f,          0.0f};
            }
            // Counted from the start of this geoset's own vertices, not of all pieces; the
            // greatest value is 4 * 9999 = 39996.
            const uint16_t base = (uint16_t)(4 * q);
            const uint16_t quad[6] = {base, (uint16_t)(base + 1), (uint16_t)(base + 2),
                                      base, (uint16_t)(base + 2), (uint16_t)(base + 3)};
            for (uint32_t k = 0; k < 6; ++k)
                indices[6 * q + k] = quad[k];
        }
        // The flags hand both buffers over to the geoset, which is why they are not freed here.
        // When creation fails, this batch is left out and the others still show.
        const HGrGeoset geoset = GrGeosetCreate(4 * quads, WALL_FVF, vertices, 6 * quads, indices,
                                                GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
        if (geoset)
            geosets->Add((HHandle)geoset);
    }
}

// Orders by all the fields that SameCircle compares, so equal circles end up side by side after
// the sort.
bool CircleLess(const PathObstacleCircle& a, const PathObstacleCircle& b) {
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.radius < b.radius;
}

bool SameCircle(const PathObstacleCircle& a, const PathObstacleCircle& b) {
    return a.x == b.x && a.y == b.y && a.radius == b.radius;
}

// The grid holds a circle once in every cell it touches: each is drawn once.
void AddCircleGeosets(const PathObstacleGrid& grid, TArray<HHandle>* geosets) {
    TArray<PathObstacleCircle> circles;
    // The grid is shared and const, so the sort works on a copy.
    for (const PathObstacleCircle& circle : grid.circles)
        circles.Add(circle);
    std::sort(circles.begin(), circles.end(), CircleLess);
    for (uint32_t i = 0; i < circles.Count(); ++i) {
        const PathObstacleCircle& circle = circles[i];
        // Looking at the one before is enough in a sorted list. The negated test also turns away a
        // radius that is not a number.
        if ((i && SameCircle(circles[i - 1], circle)) || !(circle.radius > 0.0f))
            continue;
        const float ground = GroundAt({circle.x, circle.y});
        const float heights[2] = {ground - WALL_REACH, ground};
        const HGrGeoset geoset =
            GrBuildCylinder({circle.x, circle.y}, circle.radius, heights, CYLINDER_SIDES);
        if (geoset)
            geosets->Add((HHandle)geoset);
    }
}

// Needs at least one plane in the static data, which PathToggleDebug checks before the call. Null
// when neither walls nor circles gave a geoset.
HGrModel BuildDebugModel(const PathState& path, uint32_t color) {
    TArray<WallPiece> pieces;
    CollectWalls(path.staticData->map[0], &pieces);
    TArray<HHandle> geosets;
    AddWallGeosets(pieces, &geosets);
    AddCircleGeosets(path.staticData->obstacles, &geosets);
    if (!geosets.Count())
        return nullptr;

    const HGrTexture texture = GrBuildColorTexture(&color);
    const uint32_t op = GR_TEXOP_LOAD;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    // The model takes one material per geoset, so the same one is entered for each.
    TArray<HGrMaterial> materials;
    for (uint32_t i = 0; i < geosets.Count(); ++i)
        materials.Add(material);
    const HGrModel model = GrModelCreate(geosets.Count(), geosets.Data(), materials.Data(), nullptr, nullptr);
    // The model takes its transform from the world stack. The pieces are in world coordinates
    // already, so an identity is pushed for the call and popped again to leave the caller's
    // transform as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // The handles made here are closed once the model has been created from them; only the model's
    // own handle goes to the caller.
    for (const HHandle geoset : geosets)
        HandleClose(geoset);
    HandleCloseSafe((HHandle)material);
    HandleCloseSafe((HHandle)texture);
    return model;
}

} // namespace

void PathGetTileMap(const PathState* path, Coord2u* tileDims, TArray<uint8_t>* tileMap) {
    ASSERTMSG(path, "path");
    ASSERTMSG(tileDims, "tileDims");
    ASSERTMSG(tileMap, "tileMap");
    float rect[4];
    MapGetRect(rect);
    *tileDims = {(uint32_t)MathRoundUnsigned((rect[2] - rect[0]) / TILE),
                 (uint32_t)MathRoundUnsigned((rect[3] - rect[1]) / TILE)};
    tileMap->SetCount(tileDims->x * tileDims->y);
    // Written over the whole array, so nothing the caller had in it survives; IPathMarkTiles then
    // works from a map filled with 1.
    for (uint8_t& tile : *tileMap)
        tile = 1;
    // The origin is the corner of least x and greatest y.
    IPathMarkTiles(path, {rect[0], rect[3]}, *tileDims, tileMap->Data());
}

void PathToggleDebug(PathState* path, uint32_t color) {
    ASSERTMSG(path, "path");
    // With a model present the call only removes it and ignores color, so a change of colour takes
    // two calls.
    if (path->debugModel) {
        HandleClose((HHandle)path->debugModel);
        path->debugModel = nullptr;
        return;
    }
    // The result may be null, in which case the next call tries to build again.
    if (path->staticData->map.Count())
        path->debugModel = BuildDebugModel(*path, color);
}

void PathAddDebugModel(const PathState* path, TArray<HGrModel>* models) {
    ASSERTMSG(path, "path");
    ASSERTMSG(models, "models");
    // No reference is added: the path keeps the model and closes it at the next toggle.
    if (path->debugModel)
        models->Add(path->debugModel);
}
