// Debug overlays of model instances: the parts the overlay models are made
// of, as the model system's own code and its tests reach them.
//
// An instance shows one overlay kind at a time (ModelSetEffectModel) as an
// extra graphics model drawn with it. The pieces that depend only on the
// model file (collision solids, paths, normal lines, skinning colours) are
// made once per geometry, on first use, and kept on the geometry resource
// until it is cleared; the rest is made per instance.
//
// Collision streams and geosets come from the archive, which the network
// patches: a plane without a direction or too far out to be drawn, and a
// path point that breaks the polyline rules, is skipped with a log line,
// never asserted on.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"
#include "engine/model/model.h"

#include <cstdint>

struct MdlGeoset;
class CModelGeometryResource;

HANDLE_DECLARE(HGrMaterial); // grmaterial.h

// The overlay kinds of ModelSetEffectModel.
enum : uint32_t {
    MODEL_OVERLAY_NONE = 0,
    MODEL_OVERLAY_COLLISION_SOLIDS = 1,
    MODEL_OVERLAY_COLLISION_MESHES = 2,
    MODEL_OVERLAY_COLLISION_ALL = 3,
    MODEL_OVERLAY_FLAT_PATHS = 4,
    MODEL_OVERLAY_NORMALS = 5,
    MODEL_OVERLAY_SKIN_GROUPS = 6,
    MODEL_OVERLAY_EXTENT_1 = 7,
    MODEL_OVERLAY_EXTENT_2 = 8,
    MODEL_OVERLAY_LIGHTS = 9,
    MODEL_OVERLAY_SOUNDS = 10,
    MODEL_OVERLAY_KINDS = 11,
};

// The high bits of an overlay model's tag; the low bits are the skeleton's
// file id.
constexpr uint32_t MODEL_OVERLAY_TAG = 0xD0000000;

// Path record flags: a lone point, and the last point of a polyline.
enum : uint8_t {
    MODEL_PATH_FLAG_POINT = 0x1,
    MODEL_FLAG_COLLISION_END = 0x2,
};

// The vertex formats the overlays are made in: a collision solid's
// position, normal and one texture set; a path's position alone; a
// skinning group's position, group word and colour.
constexpr uint32_t MODEL_OVERLAY_SOLID_FVF = 0x105;
constexpr uint32_t MODEL_OVERLAY_SOLID_FLOATS = 8;
constexpr uint32_t MODEL_OVERLAY_PATH_FVF = 0x1;
constexpr uint32_t MODEL_OVERLAY_GROUP_FVF = 0xB;

// Vertices of one format as floats (a format's words, colours and group
// words too, are stored through memcpy) and 16-bit triangle indices.
struct ModelOverlayMesh {
    TArray<float> vertices;
    TArray<uint16_t> indices;
};

// What the overlays keep on a geometry. Arrays are null until the first
// overlay that needs them; an entry is null where nothing could be drawn.
struct ModelOverlayGeosets {
    uint32_t geosetCount; // the geometry's, when this was made
    HGrGeoset* normals;   // one per geoset
    HGrGeoset* groups;    // one per geoset
    bool layersRead;
    uint32_t layerCount;
    HGrGeoset* layers; // one per collision layer
    uint32_t* layerColors;
    bool pathsRead;
    HGrGeoset paths[2];     // kind 0 segments, other segments
    HGrGeoset flatPaths[3]; // kind 0 ribbons, other ribbons, lone points
};

// Frees what the overlays kept on the geometry; null is allowed.
void IModelOverlayGeosetsFree(ModelOverlayGeosets* overlay);

// A collision layer's colour (ARGB) from its flags word.
uint32_t IModelOverlayLayerColor(uint32_t flags);

// Appends the convex solid inside every plane {a, b, c, d} (a point p is
// inside when a p.x + b p.y + c p.z + d <= 0) as triangles facing out, in
// MODEL_OVERLAY_SOLID_FVF. Planes are normalised first; one without a
// direction, or whose nearest point lies too far out to be drawn, is
// skipped and logged; a layer of more than 256 planes is skipped whole.
// Returns the planes skipped.
uint32_t IModelOverlayPolyhedron(const ModelPlane planes[], uint32_t count, ModelOverlayMesh* mesh);

// The path records as meshes of positions: upright quads (flat false:
// meshes 0 and 1) or flat ribbons and squares (flat true: meshes 0, 1 and
// 2). Each point that starts a segment is joined to the next record; a
// polyline's last point ends the walk's segment there. A point that could
// start none (a polyline's last point met on its own, or the last record)
// is skipped. Returns the points skipped, for the caller to log.
uint32_t IModelOverlayPaths(const ModelFileRecord records[], uint32_t count, bool flat,
                            ModelOverlayMesh meshes[3]);

// The colour of a vertex whose group uses the bones: white, red, green,
// blue for 1 to 4 and round again.
uint32_t IModelOverlayGroupColor(uint32_t bones);

// A geoset's lines of its normals, tangents and bitangents, and its
// vertices coloured by their groups' bone counts, in the geoset's groups;
// null (logged) where the lines would need more vertices than 16-bit
// indices reach.
HGrGeoset IModelOverlayNormalLines(const MdlGeoset& geoset);
HGrGeoset IModelOverlayGroupColors(const MdlGeoset& geoset);

// The built-in material of the number (0 to 8) as a new handle the caller
// closes: red, green and white (0 to 2), white lines (3), lines in the
// vertex colours (4), see-through red, green and blue (5 to 7), and white
// in the submodel colour (8).
HGrMaterial IModelOverlayMaterial(uint32_t builtin);

// The geometry's overlay pieces, made on first use. The collision layers
// and paths read the geometry's model file; a geometry without a name of
// its own has none.
ModelOverlayGeosets* IModelOverlayGeosetsGet(CModelGeometryResource* geometry);
void IModelOverlayReadLayers(CModelGeometryResource* geometry);
void IModelOverlayReadPaths(CModelGeometryResource* geometry);
void IModelOverlayMakeGeosetLines(CModelGeometryResource* geometry, uint32_t kind);
