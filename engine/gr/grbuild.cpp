// Builders of small standard geometry and of solid-colour blocks.
//
// Angles around a rim accumulate in single precision, one step at a time,
// so that every build of the same shape lands on the same vertices; the
// cylinder's seam takes angle 0 again instead of the accumulated full turn,
// which would leave a crack at the seam.
#include "engine/gr/grbuild.h"

#include "engine/gr/grbuildint.h"
#include "engine/gr/grgeosetint.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"

#include <cmath>

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float PI = 3.1415927f;

// The largest ring counts whose last vertex a 16-bit index still names.
constexpr int32_t DISC_MAX_RINGS = 0xFFFF;
// The cylinder has 4 * rings + 6 vertices, so its last index is 4 * rings + 5. The division rounds
// down to 16382 rings, whose last index is 65533; one ring more would need 65537.
constexpr int32_t CYLINDER_MAX_RINGS = (0xFFFF - 5) / 4;

void AddVertex(IGrBuildMesh* mesh, float x, float y, float z, float nx, float ny, float nz, float u,
               float v) {
    mesh->vertices.Add(IGrBuildVertex{{x, y, z}, {nx, ny, nz}, {u, v}});
}

// Cuts the indices to 16 bits without a test, so callers must keep them in range. The box ends at
// index 25 and the quad at 3, and CheckRings bounds the disc and the cylinder.
void AddTriangle(IGrBuildMesh* mesh, uint32_t a, uint32_t b, uint32_t c) {
    mesh->indices.Add((uint16_t)a);
    mesh->indices.Add((uint16_t)b);
    mesh->indices.Add((uint16_t)c);
}

// The builders call this before they check their arguments, so a refused shape leaves an empty
// mesh and not the geometry of an earlier build.
void Reset(IGrBuildMesh* mesh) {
    mesh->vertices.Clear();
    mesh->indices.Clear();
}

// Callers must pass this before they divide the full turn by rings or cast it to unsigned: the
// lower bound rules out zero and negative counts.
bool CheckRings(int32_t rings, int32_t maxRings, const char shape[]) {
    if (rings < 3) {
        LogPrintA(2, "%s: rings >= 3 failed (rings %d).\n", shape, rings);
        return false;
    }
    if (rings > maxRings) {
        LogPrintA(2, "%s: %d rings are more than 16-bit indices reach.\n", shape, rings);
        return false;
    }
    return true;
}

// One side of the box: four corners at the given texture column, the two
// triangles after the vertices already there.
void AddBoxSide(IGrBuildMesh* mesh, const float corners[4][3], const float normal[3], float u0) {
    // Taken before the corners are added, so it is the index of the side's first corner. After the
    // ten cap vertices the four sides start at 10, 14, 18 and 22.
    const uint32_t s = mesh->vertices.Count();
    const float u1 = u0 + 0.25f;
    // A side takes a quarter of the texture's width and its middle half in height. The rows 0.25
    // and 0.75 are the ones the caps give their corners, so the caps continue from the sides'
    // edges.
    const float uv[4][2] = {{u0, 0.25f}, {u1, 0.25f}, {u0, 0.75f}, {u1, 0.75f}};
    for (uint32_t i = 0; i < 4; ++i)
        AddVertex(mesh, corners[i][0], corners[i][1], corners[i][2], normal[0], normal[1], normal[2],
                  uv[i][0], uv[i][1]);
    // Both triangles wind so that the cross product of their edges points along the side's normal.
    // For the min-y side, +x crossed with +z gives -y. Reordering the corners in the callers'
    // tables would turn the side inwards.
    AddTriangle(mesh, s, s + 1, s + 2);
    AddTriangle(mesh, s + 2, s + 1, s + 3);
}

} // namespace

// Makes 26 vertices and 48 indices: two caps of five vertices and four sides of four. Corners are
// not shared between faces, because each face needs its own flat normal and texture position.
// Equal coordinates pass the checks, so a box may be flat on an axis.
bool IGrBuildBoxMesh(IGrBuildMesh* mesh, const Coord3f& minPoint, const Coord3f& maxPoint) {
    Reset(mesh);
    // NaN corners fail these too.
    const char* const failed = !(maxPoint.x >= minPoint.x)   ? "maxPoint.x >= minPoint.x"
                               : !(maxPoint.y >= minPoint.y) ? "maxPoint.y >= minPoint.y"
                               : !(maxPoint.z >= minPoint.z) ? "maxPoint.z >= minPoint.z"
                                                             : nullptr;
    if (failed) {
        LogPrintA(2, "GrBuildBox: %s failed: (%g, %g, %g) to (%g, %g, %g).\n", failed, minPoint.x, minPoint.y,
                  minPoint.z, maxPoint.x, maxPoint.y, maxPoint.z);
        return false;
    }
    const float x0 = minPoint.x, y0 = minPoint.y, z0 = minPoint.z;
    const float x1 = maxPoint.x, y1 = maxPoint.y, z1 = maxPoint.z;
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;

    // The caps: a centre and the four corners counter-clockwise from (min, min).
    const float capX[4] = {x0, x1, x1, x0};
    const float capY[4] = {y0, y0, y1, y1};
    // The order of the vertices fixes the indices used below: the bottom centre is 0 with its
    // corners at 1 to 4, and the top centre is 5 with its corners at 6 to 9.
    AddVertex(mesh, cx, cy, z0, 0, 0, -1, 0, 0);
    for (uint32_t i = 0; i < 4; ++i)
        AddVertex(mesh, capX[i], capY[i], z0, 0, 0, -1, (float)i * 0.25f, 0.25f);
    AddVertex(mesh, cx, cy, z1, 0, 0, 1, 0, 1);
    for (uint32_t i = 0; i < 4; ++i)
        AddVertex(mesh, capX[i], capY[i], z1, 0, 0, 1, (float)i * 0.25f, 0.75f);
    // The bottom fan names the next corner before the current one, which turns it towards -z: (0,
    // 2, 1), (0, 3, 2), (0, 4, 3), (0, 1, 4). The modulo closes the fan on corner 1.
    for (uint32_t i = 1; i <= 4; ++i)
        AddTriangle(mesh, 0, i % 4 + 1, i);
    // The top fan keeps the corners' own order and so faces +z: (5, 6, 7), (5, 7, 8), (5, 8, 9),
    // (5, 9, 6).
    for (uint32_t i = 0; i < 4; ++i)
        AddTriangle(mesh, 5, i + 6, (i + 1) % 4 + 6);

    // The sides walk around the box; each lists bottom then top corners.
    const float sideYMin[4][3] = {{x0, y0, z0}, {x1, y0, z0}, {x0, y0, z1}, {x1, y0, z1}};
    const float sideXMax[4][3] = {{x1, y0, z0}, {x1, y1, z0}, {x1, y0, z1}, {x1, y1, z1}};
    const float sideYMax[4][3] = {{x1, y1, z0}, {x0, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
    const float sideXMin[4][3] = {{x0, y1, z0}, {x0, y0, z0}, {x0, y1, z1}, {x0, y0, z1}};
    const float normals[4][3] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    // The sides follow each other around the box in the order of their quarter columns, so the
    // right edge of one has the same u as the left edge of the next, and the last ends at u = 1.
    AddBoxSide(mesh, sideYMin, normals[0], 0.0f);
    AddBoxSide(mesh, sideXMax, normals[1], 0.25f);
    AddBoxSide(mesh, sideYMax, normals[2], 0.5f);
    AddBoxSide(mesh, sideXMin, normals[3], 0.75f);
    return true;
}

// Makes rings + 1 vertices, the centre at index 0 and the rim from 1, and one triangle per ring. A
// layout value other than GR_BUILD_UV_UNIT is treated as centred.
bool IGrBuildDiscMesh(IGrBuildMesh* mesh, const Coord3f& centre, float radius, int32_t rings,
                      uint32_t uvLayout) {
    Reset(mesh);
    if (!CheckRings(rings, DISC_MAX_RINGS, "GrBuildDiscModel"))
        return false;
    const bool unit = uvLayout == GR_BUILD_UV_UNIT;
    AddVertex(mesh, centre.x, centre.y, centre.z, 0, 0, -1, unit ? 0.5f : 0.0f, unit ? 0.5f : 0.0f);
    const float step = TWO_PI / (float)rings;
    float angle = 0.0f;
    for (int32_t k = 0; k < rings; ++k, angle += step) {
        const float c = std::cos(angle), s = std::sin(angle);
        const float u = unit ? 0.5f + 0.5f * c : c;
        // The unit layout turns v over against y: the rim point at the largest y gets v = 0, while
        // the centred layout gives it v = 1.
        const float v = unit ? 0.5f - 0.5f * s : s;
        AddVertex(mesh, centre.x + radius * c, centre.y + radius * s, centre.z, 0, 0, -1, u, v);
    }
    const uint32_t count = (uint32_t)rings;
    // The rim has no closing vertex of its own; the modulo leads the last triangle back to vertex
    // 1. With 4 rings, i = 4 gives (0, 1, 4). Naming the next vertex first turns the disc towards
    // -z, as its normals say.
    for (uint32_t i = 1; i <= count; ++i)
        AddTriangle(mesh, 0, i % count + 1, i);
    return true;
}

// Vertices come in this order: top centre, count + 1 top rim, bottom centre, count + 1 bottom rim,
// then count + 1 pairs for the wall. For 3 rings these are 0, 1 to 4, 5, 6 to 9 and 10 to 17, and
// the triangles take 36 indices.
bool IGrBuildCylinderMesh(IGrBuildMesh* mesh, const Coord2f& centre, float radius, const float heights[2],
                          int32_t rings) {
    Reset(mesh);
    if (!CheckRings(rings, CYLINDER_MAX_RINGS, "GrBuildCylinder"))
        return false;
    const uint32_t count = (uint32_t)rings;
    const float bottom = heights[0], top = heights[1];
    const float halfHeight = std::fabs(top - bottom) / 2.0f;
    // The rim's v follows its elevation as seen from the middle of the axis, with the cap centres
    // at 1 and 0. If half the height equals the radius, the angle is a quarter of pi, lift is
    // 0.25, and the rims lie at v = 0.75 and 0.25. A cylinder of no height has both at 0.5.
    const float lift = std::atan2(halfHeight, radius) / PI;
    const float upperV = 0.5f + lift, lowerV = 0.5f - lift;

    // The rim's directions, the seam closing on angle 0.
    TArray<Coord2f> rim;
    rim.SetCount(count + 1);
    const float step = TWO_PI / (float)rings;
    float angle = 0.0f;
    for (uint32_t k = 0; k < count; ++k, angle += step)
        rim[k] = Coord2f{std::cos(angle), std::sin(angle)};
    rim[count] = Coord2f{1.0f, 0.0f};

    // Gives exactly 0 at the first rim vertex and 1 at the closing one. The two share a position
    // but not a u, which is why the seam needs a vertex of its own; joining them would squeeze the
    // whole texture into the last segment.
    const auto rimU = [count](uint32_t k) { return (float)k / (float)count; };
    const auto rimX = [&](uint32_t k) { return centre.x + radius * rim[k].x; };
    const auto rimY = [&](uint32_t k) { return centre.y + radius * rim[k].y; };
    AddVertex(mesh, centre.x, centre.y, top, 0, 0, 1, 0.5f, 1.0f);
    for (uint32_t k = 0; k <= count; ++k)
        AddVertex(mesh, rimX(k), rimY(k), top, 0, 0, 1, rimU(k), upperV);
    AddVertex(mesh, centre.x, centre.y, bottom, 0, 0, -1, 0.5f, 0.0f);
    for (uint32_t k = 0; k <= count; ++k)
        AddVertex(mesh, rimX(k), rimY(k), bottom, 0, 0, -1, rimU(k), lowerV);
    // The wall repeats the rim positions because its normals point outwards from the axis, unlike
    // those of the caps. Top and bottom alternate, so a segment's four corners are consecutive
    // vertices.
    for (uint32_t k = 0; k <= count; ++k) {
        AddVertex(mesh, rimX(k), rimY(k), top, rim[k].x, rim[k].y, 0, rimU(k), upperV);
        AddVertex(mesh, rimX(k), rimY(k), bottom, rim[k].x, rim[k].y, 0, rimU(k), lowerV);
    }

    // Needs no modulo: the last triangle reaches vertex count + 1, the closing rim vertex.
    for (uint32_t j = 0; j < count; ++j)
        AddTriangle(mesh, 0, j + 1, j + 2);
    // Turned the other way from the top so that it faces -z. With 3 rings the first triangle is
    // (5, 7, 6).
    for (uint32_t k = 0; k < count; ++k)
        AddTriangle(mesh, count + 2, count + k + 4, count + k + 3);
    for (uint32_t k = 0; k < count; ++k) {
        // The two caps take count + 2 vertices each and every earlier segment moves on by one
        // pair. With 3 rings the segments start at 10, 12 and 14, and the last one reaches vertex
        // 17.
        const uint32_t s = 2 * (count + 2) + 2 * k;
        AddTriangle(mesh, s, s + 1, s + 2);
        AddTriangle(mesh, s + 2, s + 1, s + 3);
    }
    return true;
}

void IGrBuildQuadMesh(IGrBuildMesh* mesh, const float rect[4], float depth, uint32_t uvLayout) {
    Reset(mesh);
    const float left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    const float corners[4][2] = {{left, top}, {left, bottom}, {right, top}, {right, bottom}};
    // The two layouts run v in opposite directions: the rectangle's top edge has v = 1 here and v
    // = -1 in the centred table. The rows follow the order of corners.
    static const float UNIT_UV[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    static const float CENTERED_UV[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    const float(*uv)[2] = uvLayout == GR_BUILD_UV_UNIT ? UNIT_UV : CENTERED_UV;
    for (uint32_t i = 0; i < 4; ++i)
        AddVertex(mesh, corners[i][0], corners[i][1], depth, 0, 0, -1, uv[i][0], uv[i][1]);
    // The first triangle's cross product has z = -(bottom - top) * (right - left), so it faces -z
    // like the normals when top is less than bottom and left is less than right.
    AddTriangle(mesh, 0, 1, 2);
    AddTriangle(mesh, 2, 1, 3);
}

void GrBuildColorBlock(const uint32_t* color, uint32_t* format, uint8_t block[16]) {
    ASSERT(color && format && block);
    const uint32_t argb = *color;
    const uint32_t alpha = argb >> 24;
    // Tested before the colour is looked at, so the red, green and blue of a fully transparent
    // colour have no effect on the block.
    if (alpha == 0) {
        // The transparent three-colour block: every texel takes index 3.
        *format = GR_FORMAT_DXT1;
        // Filling with 0xFF makes both endpoints 0xFFFF. DXT1 reads endpoints that are not in
        // descending order as a three-colour block, in which index 3 is transparent. Bytes 8 to 15
        // of block are left untouched, as they are for opaque colours.
        for (uint32_t i = 0; i < 8; ++i)
            block[i] = 0xFF;
        return;
    }
    if (alpha == 0xFF) {
        *format = GR_FORMAT_DXT1;
        uint32_t words[2];
        ImgDxtSolidColorBlock(words, argb & 0xFFFFFF, true);
        ImgDxtStoreWords(block, words, 2);
        return;
    }
    // DXT5 decodes its colour half as a four-colour block whatever the
    // endpoint order, so the three-colour midpoint is not offered.
    *format = GR_FORMAT_DXT5;
    uint32_t words[4];
    // A DXT5 block stores its alpha half first, so the colour half goes to the third and fourth
    // words.
    ImgDxtSolidAlphaBlock(words, alpha);
    ImgDxtSolidColorBlock(words + 2, argb & 0xFFFFFF, false);
    ImgDxtStoreWords(block, words, 4);
}

// ---------------------------------------------------------------------------
// Colour textures
// ---------------------------------------------------------------------------
HGrTexture GrBuildColorTexture(const uint32_t* color) {
    return GrBuildColorTextureEx(color, 0);
}

HGrTexture GrBuildColorTextureEx(const uint32_t* color, uint32_t flags) {
    uint32_t format = GR_FORMATS;
    uint8_t block[16];
    GrBuildColorBlock(color, &format, block);
    // One block is a whole level down to 1 x 1. The texture copies it: the
    // block is no image memory to hand over.
    void* levels[3] = {block, block, block};
    // The ownership flag is removed whatever the caller passes, because block lives on this
    // function's stack and must not be freed by the texture.
    return GrTextureCreate(levels, format, {4, 4}, 3, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// ---------------------------------------------------------------------------
// Geosets
// ---------------------------------------------------------------------------
namespace {

HGrGeoset CreateGeoset(const IGrBuildMesh& mesh) {
    return GrGeosetCreate(mesh.vertices.Count(), GR_BUILD_FVF, mesh.vertices.Data(), mesh.indices.Count(),
                          mesh.indices.Data(), 0);
}

} // namespace

CIGrGeoset* IGrBuildGeoset(const IGrBuildMesh& mesh) {
    return IGrGeosetCreate(mesh.vertices.Count(), GR_BUILD_FVF, mesh.vertices.Data(), mesh.indices.Count(),
                           mesh.indices.Data(), 0);
}

HGrGeoset GrBuildBox(const Coord3f& minPoint, const Coord3f& maxPoint) {
    IGrBuildMesh mesh;
    if (!IGrBuildBoxMesh(&mesh, minPoint, maxPoint))
        return nullptr;
    return CreateGeoset(mesh);
}

HGrGeoset GrBuildCylinder(const Coord2f& centre, float radius, const float heights[2], int32_t rings) {
    IGrBuildMesh mesh;
    if (!IGrBuildCylinderMesh(&mesh, centre, radius, heights, rings))
        return nullptr;
    return CreateGeoset(mesh);
}

HGrGeoset GrBuildQuad(const float rect[4], float depth, uint32_t uvLayout) {
    IGrBuildMesh mesh;
    IGrBuildQuadMesh(&mesh, rect, depth, uvLayout);
    return CreateGeoset(mesh);
}

// ---------------------------------------------------------------------------
// Models
// ---------------------------------------------------------------------------
namespace {

// A model of the mesh with the material, which then holds the geoset alone.
HGrModel CreateModel(const IGrBuildMesh& mesh, HGrMaterial material) {
    // This function owns the geoset's handle until it closes it.
    const HHandle geometry = (HHandle)CreateGeoset(mesh);
    if (!geometry)
        return nullptr;
    const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // Closed whether or not the model was made, so a failed GrModelCreate does not leave the
    // geoset behind.
    HandleClose(geometry);
    return model;
}

} // namespace

HGrModel GrBuildDiscModel(const Coord3f& centre, float radius, int32_t rings, uint32_t uvLayout,
                          HGrMaterial material) {
    if (!material) {
        LogPrintA(2, "GrBuildDiscModel: materialPtr failed.\n");
        return nullptr;
    }
    IGrBuildMesh mesh;
    if (!IGrBuildDiscMesh(&mesh, centre, radius, rings, uvLayout))
        return nullptr;
    return CreateModel(mesh, material);
}

HGrModel GrBuildCylinderModel(const Coord2f& centre, float radius, const float heights[2], int32_t rings,
                              HGrMaterial material) {
    IGrBuildMesh mesh;
    if (!IGrBuildCylinderMesh(&mesh, centre, radius, heights, rings))
        return nullptr;
    return CreateModel(mesh, material);
}

HGrModel GrBuildQuadModel(const float rect[4], float depth, uint32_t uvLayout, HGrMaterial material) {
    IGrBuildMesh mesh;
    IGrBuildQuadMesh(&mesh, rect, depth, uvLayout);
    return CreateModel(mesh, material);
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------
HGrMaterial GrBuildColorMaterial(const uint32_t* color) {
    return GrBuildColorMaterialEx(color, 0, 0);
}

HGrMaterial GrBuildColorMaterialEx(const uint32_t* color, uint32_t materialFlags, uint32_t textureFlags) {
    const HGrTexture texture = GrBuildColorTextureEx(color, textureFlags);
    if (!texture)
        return nullptr;
    // Opaque colours load the texture; others blend it over the frame by
    // its alpha (operation 7).
    constexpr uint32_t BLEND_BY_ALPHA = 7;
    // A colour of 0xFFFF0000 is loaded, while 0x80FF0000 is blended. A fully transparent colour is
    // blended too.
    const uint32_t op = (*color >> 24) == 0xFF ? GR_TEXOP_LOAD : BLEND_BY_ALPHA;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, GR_SORT_DEFAULT);
    // The local handle is closed on success and on failure alike, after the material had its
    // chance to take the texture.
    HandleClose((HHandle)texture);
    return material;
}

HGrTextureCube GrBuildColorCubeTexture(const uint32_t* color, uint32_t flags) {
    constexpr uint32_t LEVELS = 3;
    uint8_t block[16];
    uint32_t format = GR_FORMATS;
    GrBuildColorBlock(color, &format, block);
    // Every level of a 4 x 4 image is one block: all levels of all faces
    // read the same one, and the texture copies them.
    void* levels[LEVELS] = {block, block, block};
    // The six faces point at one table of levels, which in turn points at one block, so both must
    // stay alive until the create call returns.
    void** const faces[6] = {levels, levels, levels, levels, levels, levels};
    return GrTextureCubeCreate(faces, format, {4, 4}, LEVELS, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}
