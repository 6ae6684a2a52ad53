// The shore block and the strips laid along its chains.

#include "engine/map/shore/shore.h"
#include "engine/map/shore/shoreint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "engine/map/services/mapchunk.h"

#include <cmath>
#include <new>

namespace {

constexpr uint32_t CHAIN_LOOP = 0x1;
// The five 4-byte fields ahead of the points: flags, height, opacity, frequency and point count.
constexpr uint32_t CHAIN_HEAD_BYTES = 20;
constexpr uint32_t POINT_BYTES = 8;
// The top byte is alpha, so this is white at zero opacity; an opacity byte is or-ed in on top.
constexpr uint32_t WHITE = 0x00FFFFFFu;
// Has to agree with the order in which AddPair fills a ShoreVertex: position, colour, then u and
// v.
constexpr uint32_t STRIP_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
// 112 texels cover one 96-unit terrain tile, along and across the band.
constexpr float TEXELS_PER_TILE = 112.0f;
constexpr float TILE_UNITS = 96.0f;
constexpr uint32_t MAX_VERTICES = 0x10000;

// Also takes a chain that ReadChain gives up on before its texture name is copied. The object was
// built in place on raw memory, so its destructor is called by hand before the memory goes back.
void FreeChain(ShoreChain* chain) {
    if (chain->texture)
        MemFree(chain->texture);
    chain->~ShoreChain();
    MemFree(chain);
}

// The names of a double-zero-terminated list.
void ListNames(const char16_t* names, TArray<const char16_t*>* out) {
    // The entries point into the caller's string and are not copies. A null or empty list adds
    // nothing, and then ReadChain refuses every chain, as no texture index is in range.
    for (const char16_t* name = names; name && name[0]; name += StrLen(name) + 1)
        out->Add(name);
}

// The band's vertices are laid from the points and the height: a number
// beyond any map (or no number) would overflow the bounds the graphics
// layer keeps of them.
constexpr float COORDINATE_LIMIT = 1.0e6f;

bool InRange(float value) {
    // A NaN fails this comparison as well, so it counts as out of range.
    return std::fabs(value) < COORDINATE_LIMIT;
}

bool PointsInRange(const TArray<Coord2f>& points) {
    for (const Coord2f& point : points) {
        if (!InRange(point.x) || !InRange(point.y))
            return false;
    }
    return true;
}

// Returns a chain the caller owns, or null after freeing whatever it had built.
ShoreChain* ReadChain(CByteReader* reader, const TArray<const char16_t*>& names) {
    const uint32_t flags = reader->ReadLe32();
    const float height = reader->ReadLeF32();
    const float opacity = reader->ReadLeF32();
    const float frequency = reader->ReadLeF32();
    const uint32_t count = reader->ReadLe32();
    // The points and the 4-byte texture index behind them must fit before memory is reserved for
    // count points. Three points need 3 * 8 + 4 = 28 bytes. The product is taken in 64 bits, since
    // a count of 0x20000000 would come to 0 in 32.
    if (reader->Failed() || (uint64_t)count * POINT_BYTES + 4 > reader->Remaining())
        return nullptr;
    // Written as a test that a NaN fails too.
    if (!(opacity >= 0.0f && opacity <= 1.0f) || !count || !InRange(height))
        return nullptr;
    ShoreChain* const chain = new (MEM_ALLOC_ZERO(sizeof(ShoreChain))) ShoreChain();
    chain->frequency = frequency;
    chain->height = height;
    chain->loop = (flags & CHAIN_LOOP) != 0;
    chain->opacity = opacity;
    chain->points.Reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        Coord2f point;
        point.x = reader->ReadLeF32();
        point.y = reader->ReadLeF32();
        chain->points.Add(point);
        // The first point seeds the box; starting from zeros would stretch it to the origin.
        if (!index) {
            chain->box[0] = chain->box[2] = point.x;
            chain->box[1] = chain->box[3] = point.y;
        }
        chain->box[0] = std::fmin(chain->box[0], point.x);
        chain->box[1] = std::fmin(chain->box[1], point.y);
        chain->box[2] = std::fmax(chain->box[2], point.x);
        chain->box[3] = std::fmax(chain->box[3], point.y);
    }
    const uint32_t texture = reader->ReadLe32();
    if (reader->Failed() || texture >= names.Count() || !PointsInRange(chain->points)) {
        FreeChain(chain);
        return nullptr;
    }
    // Copied because the list only borrows the caller's names, while the chain keeps its own until
    // FreeChain.
    chain->texture = StrDup(names[texture]);
    return chain;
}

bool ReadBlock(CByteReader* reader, const TArray<const char16_t*>& names, MapShore* shore) {
    if (reader->ReadLe32() != SHORE_MAGIC || reader->ReadLe32() != SHORE_VERSION || reader->Failed())
        return false;
    const uint32_t count = reader->ReadLe32();
    // A cheap lower bound that stops an absurd count early; ReadChain checks the real size of each
    // chain.
    if (reader->Failed() || (uint64_t)count * CHAIN_HEAD_BYTES > reader->Remaining())
        return false;
    for (uint32_t index = 0; index < count; ++index) {
        ShoreChain* const chain = ReadChain(reader, names);
        if (!chain)
            return false;
        // Chains read before a failure stay with the shore, and ShoreImport frees them by
        // destroying it.
        shore->chains.Add(chain);
    }
    uint32_t length = 0;
    // The closing tag is required: a block that ends right after its last chain is refused.
    return MapChunkRead(MAP_STAGE_BLOAT, reader, MAP_CHUNK_TAG_END, &length);
}

// The low edges are inside and the high edges outside, so a point on the border of two adjoining
// cells belongs to just one of them.
bool InCell(const float cell[4], const Coord2f& p) {
    return cell[0] <= p.x && p.x < cell[2] && cell[1] <= p.y && p.y < cell[3];
}

uint32_t Wrap(int64_t index, uint32_t count) {
    // The remainder takes the sign of the index, so one before the start needs the correction: -1
    // in a loop of 5 gives -1, then 4.
    const int64_t wrapped = index % (int64_t)count;
    return (uint32_t)(wrapped < 0 ? wrapped + count : wrapped);
}

// The sum of the left perpendiculars of the segments around point i,
// normalised in 2D (a zero sum stays zero).
Coord2f PointNormal(uint32_t count, const Coord2f points[], bool loop, uint32_t i) {
    ASSERTMSG(loop || i < count, "loop || index < pointCount");
    // Two segments on each side smooth the normal; a loop of fewer than 8 points takes one on each
    // side.
    const int64_t k = loop && count < 8 ? 1 : 2;
    float nx = 0.0f, ny = 0.0f;
    // Segment s runs from point s to s + 1. An open chain drops those beyond its ends: for point 0
    // of 5, s runs from -2 to 1 and segments 0 and 1 count.
    for (int64_t s = (int64_t)i - k; s <= (int64_t)i + k - 1; ++s) {
        uint32_t a, b;
        if (loop) {
            a = Wrap(s, count);
            b = Wrap(s + 1, count);
        } else {
            if (s < 0 || s + 1 >= (int64_t)count)
                continue;
            a = (uint32_t)s;
            b = (uint32_t)s + 1;
        }
        // Not normalised per segment, so a longer segment pulls the normal more.
        nx += -(points[b].y - points[a].y);
        ny += points[b].x - points[a].x;
    }
    const float length = std::sqrt(nx * nx + ny * ny);
    // In a loop of two points the segments there and back cancel out. The normal is then zero and
    // AddPair puts both vertices of the pair on the line.
    if (!(length > 0.0f))
        return {0.0f, 0.0f};
    return {nx / length, ny / length};
}

struct BandShape {
    float width;
    float lineZ;
    float outerZ;
    uint32_t inner;
    uint32_t outer;
};

// Adds the outer vertex first and the line vertex second, an order that the quad indices and
// Untwist count on. At an open end of the chain the line vertex gets zero alpha too, so the band
// fades out there.
void AddPair(const BandShape& shape, const Coord2f& p, const Coord2f& n, float u, bool lineEnd,
             ShoreStrip* strip) {
    strip->vertices.Add(
        {p.x + shape.width * n.x, p.y + shape.width * n.y, shape.outerZ, shape.outer, u, 1.0f});
    strip->vertices.Add({p.x, p.y, shape.lineZ, lineEnd ? shape.outer : shape.inner, u, 0.0f});
}

// Where the outer edge folds over itself at a sharp bend, the two outer
// corners of a quad change places.
void Untwist(ShoreStrip* strip) {
    for (uint32_t quad = 0; quad + 6 <= strip->indices.Count(); quad += 6) {
        const uint32_t s = strip->indices[quad];
        ShoreVertex& a = strip->vertices[s];
        ShoreVertex& b = strip->vertices[s + 2];
        const ShoreVertex& c = strip->vertices[s + 3];
        const float abx = a.x - b.x, aby = a.y - b.y;
        // The sign of the cross product tells the turn at b. For a line from (0,0) to (1,0) with
        // width w, a = (0,w), b = (1,w) and c = (1,0) give +w; with a and b crossed it is -w and
        // they are swapped.
        const float cbx = c.x - b.x, cby = c.y - b.y;
        // A degenerate triangle keeps its corners.
        if (abx * cby - aby * cbx < 0.0f) {
            const ShoreVertex swap = a;
            a = b;
            b = swap;
        }
    }
}

} // namespace

MapShore* ShoreCreate(const float rect[4]) {
    MapShore* const shore = new (MEM_ALLOC_ZERO(sizeof(MapShore))) MapShore();
    for (uint32_t i = 0; i < 4; ++i)
        shore->rect[i] = rect[i];
    // Full white until ShoreSetLight is called.
    shore->lit[0] = shore->lit[1] = shore->lit[2] = 255;
    IShoreGridInit(shore);
    return shore;
}

MapShore* ShoreImport(const float rect[4], uint32_t bytes, const void* data, const char16_t* names) {
    ASSERTMSG(!bytes || data, "!bloatDataLength || bloatData");
    TArray<const char16_t*> list;
    ListNames(names, &list);
    MapShore* const shore = ShoreCreate(rect);
    CByteReader reader(data, bytes);
    // No bytes at all also end here, because the first read fails.
    if (!ReadBlock(&reader, list, shore)) {
        LogPrint(1, u"Shore: the block is corrupt.");
        ShoreDestroy(shore);
        return nullptr;
    }
    return shore;
}

void ShoreDestroy(MapShore* shore) {
    if (!shore)
        return;
    // The grid is released while the chains still exist.
    IShoreGridRelease(shore);
    for (ShoreChain* chain : shore->chains)
        FreeChain(chain);
    shore->~MapShore();
    MemFree(shore);
}

void ShoreSetLight(MapShore* shore, const float lightDir[3], const uint8_t sun[3], float sunIntensity,
                   const uint8_t ambient[3], float ambientIntensity) {
    ASSERTMSG(shore, "shore");
    for (uint32_t i = 0; i < 3; ++i)
        shore->lightDir[i] = lightDir[i];
    const float k = lightDir[2];
    for (uint32_t c = 0; c < 3; ++c) {
        // Only the z part of the direction scales the sun. With k = 1, a sun channel of 255 at 0.5
        // and an ambient channel of 51 at 1, the sum is 0.5 + 0.2 and the result 178.
        const float value = std::floor(255.0f * (k * (float)sun[c] / 255.0f * sunIntensity +
                                                 (float)ambient[c] / 255.0f * ambientIntensity));
        // Written so that no number gives 0 as well.
        shore->lit[c] = value >= 255.0f ? 255 : value > 0.0f ? (uint8_t)value : 0;
    }
}

void ShoreLayerAt(float phase, uint8_t* alpha, float* vOffset) {
    constexpr float PI = 3.14159265358979f;
    float factor, p;
    // The halves meet at 0.5, where both give a factor of 0.9 and p = 1. The alpha rises from 127
    // at phase 0 to 229 and falls to 0 at phase 1, while the offset goes from -1 up to 0.0625 and
    // back to about -0.25.
    if (phase < 0.5f) {
        factor = std::pow(2.0f * phase, 8.0f) * 0.4f + 0.5f;
        p = std::sin(phase * PI);
    } else {
        const float theta = (phase - 0.5f) * PI;
        factor = std::cos(theta) * 0.9f;
        p = std::cos(theta / 2.0f);
    }
    *vOffset = p * 1.0625f - 1.0f;
    // Near phase 1 rounding can make the cosine slightly negative and the floor -1, which the test
    // below turns into 0.
    const float byte = std::floor(factor * 255.0f);
    *alpha = byte >= 255.0f ? 255 : byte > 0.0f ? (uint8_t)byte : 0;
}

void ShoreGetTextureSize(ShoreChain* chain, uint32_t* width, uint32_t* height) {
    ASSERTMSG(chain->texture, "m_texture");
    // A width of 0 means not looked up yet. The fallback is stored as well, so a texture that
    // cannot be read is tried and logged once per chain.
    if (!chain->textureWidth) {
        Coord2u dims = {0, 0};
        uint32_t format = 0;
        if (!GrImageLoadFile(chain->texture, nullptr, nullptr, &format, &dims, nullptr) || !dims.x ||
            !dims.y) {
            LogPrint(2, u"Could not get texture dimensions for shore texture.\n");
            dims = {SHORE_FALLBACK_TEXTURE_SIZE, SHORE_FALLBACK_TEXTURE_SIZE};
        }
        chain->textureWidth = dims.x;
        chain->textureHeight = dims.y;
    }
    *width = chain->textureWidth;
    *height = chain->textureHeight;
}

// Lays one quad for each segment that starts in the cell, so a segment crossing a border is built
// by the cell of its first point. The strip is cleared first and can be reused between calls.
void ShoreStripMake(const float cell[4], uint32_t count, const Coord2f points[], float height, bool loop,
                    const uint32_t textureSize[2], float opacity, ShoreStrip* strip) {
    ASSERTMSG(points, "points");
    ASSERTMSG(count >= 2, "pointCount >= 2");
    strip->vertices.Clear();
    strip->indices.Clear();
    BandShape shape;
    // A texture 128 texels high gives a band 128 * 96 / 112, or about 109.7 units wide.
    shape.width = (float)textureSize[1] * TILE_UNITS / TEXELS_PER_TILE;
    shape.lineZ = height - 1.0f;
    shape.outerZ = (height - 1.0f) / 2.0f;
    // The opacity must be within 0..1, as ReadChain ensures, for the result to fit the alpha byte:
    // 0.5 gives 127, or 0x7F.
    shape.inner = WHITE | ((uint32_t)std::floor(opacity * 255.0f) << 24);
    shape.outer = WHITE;
    // Divided by the texture's width, so u grows by 1 per repeat: with 128 texels that is every
    // 109.7 units or so. The width must not be 0.
    const float texelsPerUnit = TEXELS_PER_TILE / TILE_UNITS / (float)textureSize[0];

    float u = 0.0f;
    // A loop has one more segment, from the last point back to the first.
    const uint32_t segments = loop ? count : count - 1;
    for (uint32_t i = 0; i < segments; ++i) {
        const Coord2f& p = points[i];
        if (!InCell(cell, p))
            continue;
        // 16-bit indices: a cell holds at most what they can reach.
        if (strip->vertices.Count() + 4 > MAX_VERTICES)
            break;
        ASSERTMSG((i + 1 < count) || loop, "(i + 1 < pointCount) || loop");
        const uint32_t next = (i + 1) % count;
        const Coord2f& q = points[next];
        AddPair(shape, p, PointNormal(count, points, loop, i), u, !loop && i == 0, strip);
        const uint32_t s = strip->vertices.Count() - 2;
        const float dx = q.x - p.x, dy = q.y - p.y;
        u += std::sqrt(dx * dx + dy * dy) * texelsPerUnit;
        // From s on, the vertices are outer and line at p, then outer and line at q; the two
        // triangles share the diagonal from s to s + 3.
        const uint16_t quad[6] = {(uint16_t)s, (uint16_t)(s + 3), (uint16_t)(s + 1),
                                  (uint16_t)s, (uint16_t)(s + 2), (uint16_t)(s + 3)};
        for (const uint16_t index : quad)
            strip->indices.Add(index);
        // Otherwise the next segment's pair at q closes this quad.
        if (i + 1 == segments || !InCell(cell, q))
            AddPair(shape, q, PointNormal(count, points, loop, next), u, !loop && next == count - 1, strip);
    }
    // Runs last because it needs both pairs of each quad in place.
    Untwist(strip);
}

HGrGeoset ShoreStripBuild(const float cell[4], uint32_t count, const Coord2f points[], float height,
                          bool loop, const uint32_t textureSize[2], float opacity) {
    ShoreStrip strip;
    ShoreStripMake(cell, count, points, height, loop, textureSize, opacity, &strip);
    // No segment of the chain starts in this cell, so there is no geoset and the caller gets null.
    if (!strip.vertices.Count())
        return nullptr;
    return GrGeosetCreate(strip.vertices.Count(), STRIP_FVF, strip.vertices.Data(), strip.indices.Count(),
                          strip.indices.Data(), 0);
}
