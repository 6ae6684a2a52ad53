// Quads of the glyph renderer: one textured quad per band, grouped by glyph
// page so that each page's quads draw with one texture.

#include "engine/gr/fnt/fntrender.h"

#include "base/os/core/err.h"

namespace {

constexpr uint32_t QUAD_VERTICES = 4;
constexpr uint32_t QUAD_INDICES = 6;

float IMaxF(float a, float b) {
    return a > b ? a : b;
}

} // namespace

void FontBuildQuads(float height, const Coord3f& origin, const Coord2f& clipMin, const Coord2u& imageDims,
                    const FontBand& band, uint32_t bandCount, TArray<FontQuadVertex>* vertices,
                    TArray<uint16_t>* indices, TArray<uint32_t>* pageVertexCounts) {
    ASSERT(vertices && indices && pageVertexCounts);
    ASSERT(imageDims.y);
    // Indices are 16 bits and restart on each page; every count stays 32-bit.
    ASSERT(bandCount <= 0xFFFFFFFFu / QUAD_INDICES);
    uint32_t pageCount;
    Coord2u pageDims;
    Coord2u lastPageDims;
    uint32_t levels;
    uint32_t lastPageLevels;
    FontBandPageLayout(band, &pageCount, &pageDims, &lastPageDims, &levels, &lastPageLevels);

    vertices->SetCount(QUAD_VERTICES * bandCount);
    indices->SetCount(QUAD_INDICES * bandCount);
    pageVertexCounts->SetCount(pageCount + 1);
    for (uint32_t& count : *pageVertexCounts)
        count = 0;

    // Drawing units per image pixel.
    const float scale = height / (float)imageDims.y;
    float x = IMaxF(origin.x, clipMin.x);
    const float y = IMaxF(origin.y, clipMin.y);
    uint32_t lastPage = 0;
    uint32_t pageFirst = 0; // the page's first vertex
    for (uint32_t i = 0; i < bandCount; ++i) {
        FontRect bandClip;
        const bool exists = FontBandGet(band, i, nullptr, &bandClip, nullptr);
        ASSERT(exists);
        uint32_t page;
        Coord2u pos;
        FontBandPosition(band, i, &page, &pos);
        ASSERT(page >= lastPage);
        ASSERT(page < pageCount);
        if (page != lastPage) {
            pageFirst = QUAD_VERTICES * i;
            lastPage = page;
        }
        const Coord2u& dims = page + 1 == pageCount ? lastPageDims : pageDims;
        const int32_t bandWidth = bandClip.right - bandClip.left;
        const int32_t bandRows = bandClip.bottom - bandClip.top;

        // The band's border columns overlap its neighbours', so it advances
        // one column less than it is wide. y grows upwards: the image's top
        // row is the quad's upper edge.
        const float right = x + (float)(bandWidth - 1) * scale;
        const float upper = y + (float)bandRows * scale;
        const float u0 = (float)pos.x / (float)dims.x;
        const float u1 = (float)(pos.x + bandWidth) / (float)dims.x;
        const float v0 = (float)pos.y / (float)dims.y;
        const float v1 = (float)(pos.y + bandRows) / (float)dims.y;
        FontQuadVertex* const quad = vertices->Data() + QUAD_VERTICES * i;
        quad[0] = FontQuadVertex{x, upper, origin.z, u0, v0};
        quad[1] = FontQuadVertex{right, upper, origin.z, u1, v0};
        quad[2] = FontQuadVertex{x, y, origin.z, u0, v1};
        quad[3] = FontQuadVertex{right, y, origin.z, u1, v1};

        const uint32_t first = QUAD_VERTICES * i - pageFirst;
        ASSERT(first + 3 <= 0xFFFF);
        const uint16_t m = (uint16_t)first;
        uint16_t* const quadIndices = indices->Data() + QUAD_INDICES * i;
        quadIndices[0] = m;
        quadIndices[1] = (uint16_t)(m + 1);
        quadIndices[2] = (uint16_t)(m + 2);
        quadIndices[3] = (uint16_t)(m + 2);
        quadIndices[4] = (uint16_t)(m + 1);
        quadIndices[5] = (uint16_t)(m + 3);

        (*pageVertexCounts)[page + 1] = QUAD_VERTICES * (i + 1);
        x = right;
    }
    // A page no band reached owns no vertices.
    for (uint32_t page = 1; page <= pageCount; ++page) {
        if ((*pageVertexCounts)[page] < (*pageVertexCounts)[page - 1])
            (*pageVertexCounts)[page] = (*pageVertexCounts)[page - 1];
    }
}
