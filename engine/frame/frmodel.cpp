// Frame models: textured quads, art quads cut texel-exact from an art file,
// nine-slice borders and dashed rectangle outlines, and the art cache that
// shares each art file's texture between them.

#include "engine/frame/frmodelint.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/str.h"

#include <cmath>

const uint16_t FRAME_QUAD_INDEX_LIST[FRAME_QUAD_INDICES] = {0, 2, 1, 1, 2, 3};
const uint16_t FRAME_ART_QUAD_INDEX_LIST[FRAME_QUAD_INDICES] = {0, 2, 1, 0, 3, 2};
// Each edge one degenerate triangle (start, end, end), which the material
// draws as a line.
const uint16_t FRAME_OUTLINE_INDEX_LIST[FRAME_OUTLINE_INDICES] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};

namespace {

constexpr uint32_t VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
static_assert(VERTEX_FORMAT == 257);
static_assert(sizeof(FrameModelVertex) == 20);

// Art textures: one level set, never lowered in detail.
constexpr uint32_t ART_TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIPMAPS;
static_assert(ART_TEXTURE_FLAGS == 48);
// Added to an art layer's texture flags unless it is a DXT-alpha layer.
constexpr uint32_t ART_LAYER_FLAGS = 0x12;
constexpr uint32_t MODEL_MATERIAL_FLAGS = 0x3E0;
// Texture operations from this one up blend additively: they go in their own sort group.
constexpr uint32_t ART_FIRST_ADDITIVE_OP = 13;
constexpr uint32_t ART_ADDITIVE_SORT = 12;

// Colour rectangles blend by their alpha.
constexpr uint32_t COLOR_TEXOP = 7;

constexpr uint32_t OUTLINE_TEXOP = 7;
constexpr uint32_t OUTLINE_TEXFLAGS = 0x400312;

// ---------------------------------------------------------------------------
// The art cache.

struct ArtEntry {
    char16_t* m_name;
    HGrTexture m_texture;
    THashLink m_hashLink;
};

THash<ArtEntry> s_artCache(offsetof(ArtEntry, m_hashLink));

ArtEntry* FindArt(const char16_t name[]) {
    return s_artCache.Find(StrHashI(name), [name](const ArtEntry& e) { return !StrCmpI(e.m_name, name); });
}

// ---------------------------------------------------------------------------
// Models.

// Models draw where they were built: identity world transform, saved and
// restored around so that the caller's world stack is untouched.
void SetIdentityWorld(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

HGrModel MakeModel(uint32_t vertexCount, const FrameModelVertex vertices[], uint32_t indexCount,
                   const uint16_t indices[], HGrMaterial material) {
    const HGrGeoset geoset = GrGeosetCreate(vertexCount, VERTEX_FORMAT, vertices, indexCount, indices, 0);
    ASSERT(geoset);
    const HHandle geometry = (HHandle)geoset;
    const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    ASSERT(model);
    HandleClose(geometry);
    GrModelSetTag(model, FRAME_MODEL_TAG);
    GrModelSetLayer(model, FRAME_MODEL_LAYER);
    SetIdentityWorld(model);
    return model;
}

FrameModelVertex Vertex(float x, float y, float u, float v) {
    return {x, y, 0.0f, u, v};
}

// One axis of a nine-slice: the four edge positions and texture coordinates
// from the low edge to the high one. lowBorder and highBorder belong to the
// edges p0 and p1; t runs from the low art edge (0) to the high one (1).
struct SliceAxis {
    float pos[4];
    float tex[4];
};

SliceAxis SliceOneAxis(float p0, float p1, float lowBorder, float highBorder, float artSize) {
    const float c = 0.5f / artSize;
    SliceAxis axis;
    float a;
    float b;
    bool crossed;
    if (p0 < p1) {
        a = p0 + lowBorder;
        b = p1 - highBorder;
        crossed = !(a < b);
    } else {
        a = p0 - lowBorder;
        b = p1 + highBorder;
        crossed = !(a > b);
    }
    float ta;
    float tb;
    if (!crossed) {
        ta = c + (1 - 2 * c) * lowBorder / artSize;
        tb = c + (1 - 2 * c) * (1 - highBorder / artSize);
    } else {
        // Too small for both borders: they share the extent in their ratio,
        // each showing only its own share of the art.
        const float total = lowBorder + highBorder;
        const float s = total > 0 ? p0 + (p1 - p0) * lowBorder / total : p0;
        a = s;
        b = s;
        ta = std::fabs(s - p0) / artSize;
        tb = 1 - std::fabs(p1 - s) / artSize;
    }
    axis.pos[0] = p0;
    axis.pos[1] = a;
    axis.pos[2] = b;
    axis.pos[3] = p1;
    axis.tex[0] = c;
    axis.tex[1] = ta;
    axis.tex[2] = tb;
    axis.tex[3] = 1 - c;
    return axis;
}

// A frame model's material: one texture layer, blended as frames blend.
HGrMaterial OneLayerMaterial(HGrTexture texture, uint32_t texOp, uint32_t layerFlags, uint32_t sort) {
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, MODEL_MATERIAL_FLAGS, sort);
    ASSERT(material);
    return material;
}

} // namespace

// ---------------------------------------------------------------------------
// Geometry.

void IFrameModelQuadVertices(const FrameRect& rect, const Coord2f& texMin, const Coord2f& texMax,
                             FrameModelVertex out[FRAME_QUAD_VERTICES]) {
    out[0] = Vertex(rect.x0, rect.y0, texMin.x, texMax.y);
    out[1] = Vertex(rect.x1, rect.y0, texMax.x, texMax.y);
    out[2] = Vertex(rect.x0, rect.y1, texMin.x, texMin.y);
    out[3] = Vertex(rect.x1, rect.y1, texMax.x, texMin.y);
}

void IFrameModelArtQuadVertices(const FrameRect& rect, const Coord2u& artDims, const Coord2f& texPos,
                                const Coord2f& texSize, FrameModelVertex out[FRAME_QUAD_VERTICES]) {
    const float w = (float)artDims.x;
    const float h = (float)artDims.y;
    const float uL = (texPos.x + 0.5f) / w;
    const float uR = (texPos.x + texSize.x - 0.5f) / w;
    const float vT = (texPos.y + 0.5f) / h;
    const float vB = (texPos.y + texSize.y - 0.5f) / h;
    out[0] = Vertex(rect.x0, rect.y0, uL, vB);
    out[1] = Vertex(rect.x1, rect.y0, uR, vB);
    out[2] = Vertex(rect.x1, rect.y1, uR, vT);
    out[3] = Vertex(rect.x0, rect.y1, uL, vT);
}

void IFrameModelNineSliceVertices(const FrameRect& rect, const FrameMargins& borders, const Coord2u& artDims,
                                  FrameModelVertex out[FRAME_NINE_SLICE_VERTICES],
                                  uint16_t indices[FRAME_NINE_SLICE_INDICES]) {
    const SliceAxis xs = SliceOneAxis(rect.x0, rect.x1, borders.left, borders.right, (float)artDims.x);
    // v = 0 is the art's top, so the vertical coordinates run the other way.
    const SliceAxis ys = SliceOneAxis(rect.y0, rect.y1, borders.bottom, borders.top, (float)artDims.y);
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t col = 0; col < 4; ++col)
            out[row * 4 + col] = Vertex(xs.pos[col], ys.pos[row], xs.tex[col], 1 - ys.tex[row]);
    }
    uint32_t n = 0;
    for (uint16_t row = 0; row < 3; ++row) {
        for (uint16_t col = 0; col < 3; ++col) {
            const uint16_t v00 = (uint16_t)(row * 4 + col);
            const uint16_t v10 = (uint16_t)(v00 + 1);
            const uint16_t v01 = (uint16_t)(v00 + 4);
            const uint16_t v11 = (uint16_t)(v00 + 5);
            // The quad's winding: 0, 2, 1 and 1, 2, 3.
            const uint16_t cell[6] = {v00, v01, v10, v10, v01, v11};
            for (const uint16_t index : cell)
                indices[n++] = index;
        }
    }
    ASSERT(n == FRAME_NINE_SLICE_INDICES);
}

void IFrameModelOutlineVertices(const FrameRect& rect, FrameModelVertex out[FRAME_OUTLINE_VERTICES]) {
    const float width = std::fabs(rect.x1 - rect.x0) / FRAME_OUTLINE_PATTERN_BITS;
    const float height = std::fabs(rect.y1 - rect.y0) / FRAME_OUTLINE_PATTERN_BITS;
    out[0] = Vertex(rect.x0, rect.y0, 0, 0);
    out[1] = Vertex(rect.x1, rect.y0, width, 0);
    out[2] = Vertex(rect.x0, rect.y1, 0, 0);
    out[3] = Vertex(rect.x1, rect.y1, width, 0);
    out[4] = Vertex(rect.x0, rect.y0, 0, 0);
    out[5] = Vertex(rect.x0, rect.y1, height, 0);
    out[6] = Vertex(rect.x1, rect.y0, 0, 0);
    out[7] = Vertex(rect.x1, rect.y1, height, 0);
}

uint32_t IFrameModelOutlinePixel(uint32_t color, uint32_t pattern, uint32_t column) {
    ASSERT(column < FRAME_OUTLINE_PATTERN_BITS);
    return (pattern >> column) & 1 ? color : 0;
}

// ---------------------------------------------------------------------------
// The art cache.

HGrTexture IFrameModelGetArtTexture(const char16_t artFilename[]) {
    ASSERT(artFilename);
    if (ArtEntry* const found = FindArt(artFilename))
        return found->m_texture;
    ArtEntry* const entry = new ArtEntry{};
    entry->m_name = StrDup(artFilename);
    entry->m_texture = GrTextureCreateFromFile(artFilename, ART_TEXTURE_FLAGS);
    ASSERTMSG(entry->m_texture, "texture");
    s_artCache.Insert(entry, StrHashI(artFilename));
    return entry->m_texture;
}

uint32_t IFrameModelArtCacheCount() {
    uint32_t count = 0;
    for (const ArtEntry* e = s_artCache.Head(); e; e = s_artCache.Next(e))
        ++count;
    return count;
}

void IFrameModelFlushArtCache() {
    while (ArtEntry* const entry = s_artCache.Head()) {
        s_artCache.Remove(entry);
        HandleClose((HHandle)entry->m_texture);
        MemFree(entry->m_name);
        delete entry;
    }
}

void FrameFlushArtCache() {
    IFrameModelFlushArtCache();
}

HGrMaterial IFrameModelArtMaterial(const char16_t artFilename[], uint32_t texOp, uint32_t texFlags) {
    const HGrTexture texture = IFrameModelGetArtTexture(artFilename);
    const uint32_t layerFlags = (texFlags & GR_TEXFLAG_DXTL) ? texFlags : texFlags | ART_LAYER_FLAGS;
    const uint32_t sort = texOp < ART_FIRST_ADDITIVE_OP ? GR_SORT_DEFAULT : ART_ADDITIVE_SORT;
    return OneLayerMaterial(texture, texOp, layerFlags, sort);
}

// The colour's own alpha blends it, and the model's alpha (the frame's
// opacity) scales that as it does an art layer's: an opaque colour is
// blended too, or a fading frame would draw its rectangles at full strength.
HGrMaterial IFrameModelColorMaterial(uint32_t color, uint32_t textureFlags) {
    const HGrTexture texture = GrBuildColorTextureEx(&color, textureFlags);
    ASSERT(texture);
    const HGrMaterial material = OneLayerMaterial(texture, COLOR_TEXOP, ART_LAYER_FLAGS, GR_SORT_DEFAULT);
    HandleClose((HHandle)texture);
    return material;
}

// ---------------------------------------------------------------------------
// Models.

HGrModel IFrameModelQuad(const FrameRect& rect, const Coord2f& texMin, const Coord2f& texMax,
                         HGrMaterial material) {
    FrameModelVertex vertices[FRAME_QUAD_VERTICES];
    IFrameModelQuadVertices(rect, texMin, texMax, vertices);
    return MakeModel(FRAME_QUAD_VERTICES, vertices, FRAME_QUAD_INDICES, FRAME_QUAD_INDEX_LIST, material);
}

HGrModel IFrameModelArtQuad(const FrameRect& rect, const char16_t artFilename[], const Coord2u& artDims,
                            const Coord2f& texPos, const Coord2f& texSize, uint32_t texOp,
                            uint32_t texFlags) {
    FrameModelVertex vertices[FRAME_QUAD_VERTICES];
    IFrameModelArtQuadVertices(rect, artDims, texPos, texSize, vertices);
    const HGrMaterial material = IFrameModelArtMaterial(artFilename, texOp, texFlags);
    const HGrModel model =
        MakeModel(FRAME_QUAD_VERTICES, vertices, FRAME_QUAD_INDICES, FRAME_ART_QUAD_INDEX_LIST, material);
    HandleClose((HHandle)material);
    return model;
}

HGrModel IFrameModelNineSlice(const FrameRect& rect, const FrameMargins& borders,
                              const char16_t artFilename[], const Coord2u& artDims, uint32_t texOp,
                              uint32_t texFlags) {
    FrameModelVertex vertices[FRAME_NINE_SLICE_VERTICES];
    uint16_t indices[FRAME_NINE_SLICE_INDICES];
    IFrameModelNineSliceVertices(rect, borders, artDims, vertices, indices);
    const HGrMaterial material = IFrameModelArtMaterial(artFilename, texOp, texFlags);
    const HGrModel model =
        MakeModel(FRAME_NINE_SLICE_VERTICES, vertices, FRAME_NINE_SLICE_INDICES, indices, material);
    HandleClose((HHandle)material);
    return model;
}

HGrModel IFrameModelOutline(const FrameRect& rect, uint32_t color, uint32_t pattern) {
    const Coord2u dims = {FRAME_OUTLINE_PATTERN_BITS, FRAME_OUTLINE_PATTERN_BITS};
    void** const bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    ASSERT(bits);
    uint8_t* const pixels = static_cast<uint8_t*>(bits[0]);
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x)
            ByteStoreLe32(pixels + 4 * (y * dims.x + x), IFrameModelOutlinePixel(color, pattern, x));
    }
    const HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, ART_TEXTURE_FLAGS);
    GrImageFree(bits);
    ASSERT(texture);

    const HGrMaterial material = OneLayerMaterial(texture, OUTLINE_TEXOP, OUTLINE_TEXFLAGS, GR_SORT_DEFAULT);
    HandleClose((HHandle)texture);

    FrameModelVertex vertices[FRAME_OUTLINE_VERTICES];
    IFrameModelOutlineVertices(rect, vertices);
    const HGrModel model = MakeModel(FRAME_OUTLINE_VERTICES, vertices, FRAME_OUTLINE_INDICES,
                                     FRAME_OUTLINE_INDEX_LIST, material);
    HandleClose((HHandle)material);
    return model;
}
