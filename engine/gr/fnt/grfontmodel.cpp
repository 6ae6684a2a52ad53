// Text models: the glyph pages every text model shares, and the assembly of
// a model from a text's bands, one material and one quad geoset per band.
//
// A band image sits in a rectangle of a page; the quad samples it between
// the centres of its first and last columns (the bands overlap by one
// column, so neighbours meet without a seam) and half a texel down, so
// that filtering never reaches past the rectangle into a neighbour's.

#include "engine/gr/fnt/grfontint.h"

#include "engine/gr/grgeosetint.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterialint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grsheetint.h"
#include "engine/gr/grtexobjint.h"
#include "engine/gr/img/imgfmt.h"

#include "base/rtl/core/math.h"

#include <climits>

namespace {

constexpr uint32_t PAGE_FORMAT = GR_FORMAT_ARGB4444;
constexpr uint32_t PAGE_BYTES_PER_PIXEL = 2;
constexpr float PAGE_TEXEL = 1.0f / GR_FONT_PAGE_SIZE;
constexpr float HALF_TEXEL = 0.5f / GR_FONT_PAGE_SIZE;

// The band's material: its page texture modulated by the constant colour
// and alpha, clamped in u and v, drawn translucent.
constexpr uint32_t BAND_TEXOP = 7;
constexpr uint32_t BAND_TEXFLAGS = 0x19A;
constexpr uint32_t BAND_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t BAND_SORT_ORDER = 0;
// Position and one texture-coordinate set.
constexpr uint32_t BAND_FVF = 0x101;
constexpr uint32_t QUAD_VERTICES = 4;
constexpr uint32_t QUAD_INDICES = QUAD_VERTICES * 3 / 2;

struct Pages {
    TArray<CIGrRectangleSheet*> sheets{4};
    uint32_t users = 0;
};
Pages s_pages;

uint32_t GrFontColorCallback(uint32_t format, uint32_t argb) {
    return ImgFmtConvertColor(format, GR_FORMAT_ARGB8888, argb);
}

// Rows of a lone band's image worth keeping on the page: the drawn rows and
// the empty one below them that the quad's last texel row reads, rounded up
// to a power of two (the page copy takes power-of-two images only). All rows
// when nothing was drawn.
uint32_t KeptRows(uint32_t bandRows, int32_t highest, int32_t lowest) {
    if (lowest < highest)
        return bandRows;
    const uint32_t needed = (uint32_t)lowest + 2;
    uint32_t rows = 4;
    while (rows < needed)
        rows *= 2;
    return Min(bandRows, rows);
}

// The objects of one text model while it is built.
struct Parts {
    ~Parts() {
        for (CIGrTexture* const texture : textures)
            IGrTextureRelease(texture);
        for (CIGrMaterial* const material : materials)
            IGrMaterialRelease(material);
        for (CIGrIdObject* const geoset : geosets)
            IGrIdObjectRelease(geoset);
    }

    TArray<CIGrTexture*> textures{4};
    TArray<CIGrMaterial*> materials{4};
    TArray<CIGrIdObject*> geosets{4};
    TArray<uint32_t> rects{16};   // {left, top, right, bottom} per band
    TArray<uint32_t> keptRows{4}; // rows of each band's image on its page
};

// Renders, converts and places band i; false when it found no room.
bool PlaceBand(CIGrFont* font, const char16_t text[], uint32_t length, uint32_t flags, uint32_t textWidth,
               FontBand* band, uint32_t i, uint32_t bandCount, const uint32_t* ramp, Parts* parts) {
    Coord2u dims;
    FontRect bandClip;
    FontBandGet(*band, i, &dims, &bandClip, nullptr);
    uint8_t* const coverage = FontBandClear(band, dims);
    int32_t highest = INT32_MAX, lowest = INT32_MIN;
    IGrFontRenderBand(font, text, length, flags, textWidth, bandClip, coverage, dims.x, &highest, &lowest);

    void** const image = GrImageAlloc(PAGE_FORMAT, dims, 1, nullptr);
    ASSERT(image);
    const uint8_t* const source[1] = {coverage};
    FontConvert(image, Coord2u{0, 0}, dims.x, source, dims, 1, flags, ramp, PAGE_BYTES_PER_PIXEL);
    const uint32_t rows = bandCount < 2 ? KeptRows(dims.y, highest, lowest) : dims.y;
    uint32_t rect[4];
    CIGrTexture* const texture = IGrFontPagesAlloc(Coord2u{dims.x, rows}, image, rect);
    GrImageFree(image);
    if (!texture)
        return false;
    parts->textures.Add(texture);
    parts->rects.AddRange(rect, 4);
    parts->keptRows.Add(rows);
    return true;
}

// Moves band i's quad from the page layout of the band object into the
// band's rectangle on the glyph pages: texel coordinates within the band,
// then the rectangle's, inset by half a texel at the sides and moved half a
// texel down. A band kept shorter than its quad loses the empty rows below
// its last kept one.
void MapQuad(const FontBand& band, uint32_t i, const uint32_t rect[4], uint32_t keptRows,
             FontQuadVertex quad[QUAD_VERTICES]) {
    uint32_t page = 0, pageCount = 0, levels = 0, lastPageLevels = 0;
    Coord2u pos, pageDims, lastPageDims;
    FontBandPosition(band, i, &page, &pos);
    FontBandPageLayout(band, &pageCount, &pageDims, &lastPageDims, &levels, &lastPageLevels);
    const Coord2u& dims = page + 1 == pageCount ? lastPageDims : pageDims;
    float texelU[QUAD_VERTICES], texelV[QUAD_VERTICES];
    for (uint32_t k = 0; k < QUAD_VERTICES; ++k) {
        texelU[k] = quad[k].u * (float)dims.x - (float)pos.x;
        texelV[k] = quad[k].v * (float)dims.y - (float)pos.y;
    }
    // Vertices 0 and 1 are the top edge, 2 and 3 the bottom one.
    const float quadRows = texelV[2] - texelV[0];
    const float lastRow = (float)keptRows - 1.0f;
    if (quadRows > lastRow && quadRows > 0.0f) {
        const float keep = lastRow / quadRows;
        for (uint32_t k = 2; k < QUAD_VERTICES; ++k) {
            const FontQuadVertex& top = quad[k - 2];
            quad[k].x = top.x + (quad[k].x - top.x) * keep;
            quad[k].y = top.y + (quad[k].y - top.y) * keep;
            texelV[k] = texelV[0] + lastRow;
        }
    }
    for (uint32_t k = 0; k < QUAD_VERTICES; ++k) {
        const float inset = (k == 0 || k == 2) ? HALF_TEXEL : -HALF_TEXEL;
        quad[k].u = ((float)rect[0] + texelU[k]) * PAGE_TEXEL + inset;
        quad[k].v = ((float)rect[1] + texelV[k]) * PAGE_TEXEL + HALF_TEXEL;
    }
}

void BuildBandObjects(const FontBand& band, uint32_t bandCount, float height, const float origin[2],
                      const float clip[4], const Coord2u& imageDims, Parts* parts) {
    TArray<FontQuadVertex> vertices{16};
    TArray<uint16_t> indices{24};
    TArray<uint32_t> pageVertexCounts{4};
    FontBuildQuads(height, Coord3f{origin[0], origin[1], 0.0f}, Coord2f{clip[0], clip[1]}, imageDims, band,
                   bandCount, &vertices, &indices, &pageVertexCounts);
    ASSERT(vertices.Count() == bandCount * QUAD_VERTICES && indices.Count() == bandCount * QUAD_INDICES);
    for (uint32_t i = 0; i < bandCount; ++i) {
        FontQuadVertex* const quad = vertices.Data() + i * QUAD_VERTICES;
        MapQuad(band, i, &parts->rects[i * 4], parts->keptRows[i], quad);
        // Each band is a geoset of its own: its indices count from its
        // first vertex.
        uint16_t local[QUAD_INDICES];
        const uint16_t* const own = indices.Data() + i * QUAD_INDICES;
        uint16_t first = own[0];
        for (uint32_t k = 1; k < QUAD_INDICES; ++k)
            first = Min(first, own[k]);
        for (uint32_t k = 0; k < QUAD_INDICES; ++k)
            local[k] = (uint16_t)(own[k] - first);

        CIGrTexture* const texture = parts->textures[i];
        const uint32_t op = BAND_TEXOP, texFlags = BAND_TEXFLAGS;
        parts->materials.Add(IGrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr,
                                               BAND_MATERIAL_FLAGS, BAND_SORT_ORDER));
        parts->geosets.Add(IGrGeosetCreate(QUAD_VERTICES, BAND_FVF, quad, QUAD_INDICES, local, 0));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Glyph pages

void IGrFontPagesAddRef() {
    ++s_pages.users;
}

void IGrFontPagesRelease() {
    ASSERT(s_pages.users);
    if (--s_pages.users)
        return;
    // Rectangles still shown by text models stay with their textures.
    for (CIGrRectangleSheet* const sheet : s_pages.sheets)
        IGrTextureSheetDestroy(sheet);
    s_pages.sheets.SetAllocCount(0, 0);
}

CIGrTexture* IGrFontPagesAlloc(const Coord2u& dims, void* const bits[], uint32_t rect[4]) {
    ASSERT(dims.x <= GR_FONT_PAGE_SIZE && dims.y <= GR_FONT_PAGE_SIZE);
    for (CIGrRectangleSheet* const sheet : s_pages.sheets) {
        CIGrTexture* const texture = IGrTextureSheetAllocImage(sheet, dims, bits, PAGE_FORMAT, dims, 1, rect);
        if (texture)
            return texture;
    }
    CIGrRectangleSheet* const sheet = IGrTextureSheetCreate(Coord2u{GR_FONT_PAGE_SIZE, GR_FONT_PAGE_SIZE},
                                                            PAGE_FORMAT, GR_TEXTURE_NO_MIPMAPS);
    s_pages.sheets.Add(sheet);
    return IGrTextureSheetAllocImage(sheet, dims, bits, PAGE_FORMAT, dims, 1, rect);
}

uint32_t IGrFontPagesGetCount() {
    return s_pages.sheets.Count();
}

// ---------------------------------------------------------------------------
// Text models

CIGrModel* IGrFontBuildText(CIGrFont* font, const char16_t text[], uint32_t length, float height,
                            const float origin[2], const float clip[4], uint32_t color, uint32_t flags) {
    const uint32_t textWidth = IGrFontLayout(font, text, length, UINT32_MAX, flags, nullptr);
    const Coord2u imageDims = {textWidth, font->m_cellSize.y};
    FontBand band;
    FontBandInit(&band, height, Coord2f{origin[0], origin[1]},
                 FontClipRect{clip[0], clip[1], clip[2], clip[3]}, imageDims);
    // A text clipped away, or without width, has no band; models take at
    // least one submodel.
    const FontRect& source = FontBandGetRect(band);
    if (source.left >= source.right || source.top >= source.bottom)
        return nullptr;
    uint32_t bandCount = 0;
    Coord2u dims;
    while (FontBandGet(band, bandCount, &dims, nullptr, nullptr))
        ++bandCount;

    FontSetColorConverter(GrFontColorCallback);
    const FontLevelRange alphaRange = {font->m_levels[0], font->m_levels[1]};
    const FontLevelRange brightRange = {font->m_levels[2], font->m_levels[3]};
    const uint32_t* const ramp = FontGetRamp(PAGE_FORMAT, color, alphaRange, brightRange);

    Parts parts;
    for (uint32_t i = 0; i < bandCount; ++i) {
        if (!PlaceBand(font, text, length, flags, textWidth, &band, i, bandCount, ramp, &parts))
            return nullptr;
    }
    BuildBandObjects(band, bandCount, height, origin, clip, imageDims, &parts);

    CIGrModel* const model =
        IGrModelCreateUnregistered(bandCount, parts.geosets.Data(), parts.materials.Data(), nullptr, nullptr);
    IGrModelSetLayer(model, GR_FONT_MODEL_LAYER);
    IGrModelResetWorldTransform(model, 0);
    return model;
}

HGrModel GrFontCreateModel(HGrFont font, const char16_t text[], uint32_t length, float height,
                           const float origin[2], const float clip[4], const uint32_t* color,
                           uint32_t flags) {
    CIGrFont* const fontPtr = IGrFontFromHandle(font);
    ASSERTMSG(fontPtr, "fontPtr");
    ASSERTMSG(text, "text");
    ASSERTMSG(height > 0, "height > 0");
    ASSERT(origin && clip && color);
    CIGrModel* const model = IGrFontBuildText(fontPtr, text, length, height, origin, clip, *color, flags);
    return model ? IGrModelCreateHandle(model) : nullptr;
}
