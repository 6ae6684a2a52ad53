// The terrain block's bloat and import, each a fixed table of steps run in
// order under its share of the progress.
//
// Rules that keep both safe on any bytes:
// - every read goes through a bounded byte cursor, and a step checks that a
//   record is there before it copies it, with sizes in 64 bits;
// - the block's dims must cover the map rect exactly, so no count in the
//   block can ask for more than the map the container checked; the import
//   also holds them to what a terrain keeps (4096 cells a side);
// - a bit-packed list of values of 0 bits is refused before it is read, as
//   is a list longer than its bytes, so every read of the bit reader takes
//   1 to 31 bits of real data;
// - a tile id that no tile type or flag describes is refused on import, so
//   the tile lookups never leave their tables;
// - a failed import destroys what it built, and the bloat's output is the
//   caller's to drop.
//
// The intensity grid is computed in single precision with the runtime's
// table roots, every intermediate a float, so a bloated block holds the same
// bytes on every build: the path build reads these heights and lights after.

#include "engine/map/terrain/trndata.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"
#include "engine/map/services/mapchunk.h"
#include "engine/map/terrain/trnbitstore.h"
#include "engine/map/terrain/trnheight.h"
#include "engine/map/terrain/trnobj.h"

#include <cmath>
#include <cstring>

namespace {

// World distance between neighbouring vertices. The stored header's spacing byte must equal it,
// and both the rect check and the vertex normals are built on it.
constexpr float XY_DIST = 96.0f;
// The loaded header's payload: four 4-byte fields, a 2-byte colour and two more 4-byte fields, 16
// + 2 + 8 = 26. IBloatHeader must append exactly this many bytes, and IImportHeader refuses a
// shorter chunk.
constexpr uint32_t HEADER_BYTES = 26;
constexpr uint64_t MAX_VERTICES = 16777216;
// The float nearest to pi / 2, a sun straight overhead. Stored sun code 254 converts to exactly
// this value, since 254 / 45720 is 1 / 180; code 255 gives about 1.577, which the import refuses.
constexpr float MAX_ELEVATION = 1.5707963705062866f;
constexpr float MIN_LIGHT = 0.01f;
constexpr uint32_t PACKING = 2;

// The three put helpers store byte by byte in little-endian order, so the block does not depend on
// the byte order of the machine that bloats it.
void IPut32(TArray<uint8_t>* out, uint32_t value) {
    uint8_t bytes[4];
    ByteStoreLe32(bytes, value);
    out->AddRange(bytes, 4);
}

void IPutF32(TArray<uint8_t>* out, float value) {
    uint8_t bytes[4];
    ByteStoreLeF32(bytes, value);
    out->AddRange(bytes, 4);
}

void IPut16(TArray<uint8_t>* out, uint16_t value) {
    uint8_t bytes[2];
    ByteStoreLe16(bytes, value);
    out->AddRange(bytes, 2);
}

// The length goes out ahead of the payload, so the caller must append exactly that many bytes
// afterwards. Where the size is not known beforehand, as with the shadows, the length is patched
// in later instead.
void IBeginChunk(TArray<uint8_t>* out, uint32_t tag, uint32_t length) {
    MapChunkWrite(MAP_STAGE_BLOAT, tag, length, nullptr, out);
}

// Index in chunk order of sample (x, y).
uint64_t IChunkOrderIndex(const TrnDims& dims, uint32_t x, uint32_t y) {
    // Both dims must be multiples of the chunk size, or chunks of neighbouring rows would share
    // indices. In a 64 x 64 grid sample (33, 34) lies in chunk 1 * 2 + 1 = 3, at row 2 and column
    // 1 of it, so its index is 3 * 1024 + 2 * 32 + 1 = 3137.
    const uint64_t chunk = (uint64_t)(y / CHUNK_SIZE) * (dims.x / CHUNK_SIZE) + x / CHUNK_SIZE;
    return chunk * CHUNK_SIZE * CHUNK_SIZE + (y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE;
}

bool ICoversRect(const TrnDims& dims, const TrnRect& rect) {
    // Exact float comparison works here because the products are whole numbers far below 2^24: the
    // widest stored grid, 8192 cells, gives 786432. A rect with swapped or NaN edges compares
    // unequal and is refused.
    return (float)dims.x * XY_DIST == rect.x1 - rect.x0 && (float)dims.y * XY_DIST == rect.y1 - rect.y0;
}

// ---------------------------------------------------------------------------
// Intensity.

struct IVec3 {
    float x;
    float y;
    float z;
};

IVec3 ISub(const IVec3& a, const IVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

IVec3 IScale(const IVec3& v, float scale) {
    return {v.x * scale, v.y * scale, v.z * scale};
}

IVec3 IAdd(const IVec3& a, const IVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// Every normal here has z = 96 * 96 before scaling, so the length is never 0.
IVec3 IUnit(const IVec3& v) {
    // The root works in place: scale goes in as the squared length and comes back as the factor
    // that brings the vector to unit length.
    float scale = v.x * v.x + v.y * v.y + v.z * v.z;
    MathReciprocalSqrt(&scale);
    return IScale(v, scale);
}

// The unit normal (P - B) x (A - B) of triangle (A, B, P).
IVec3 ITriangleNormal(const IVec3& a, const IVec3& b, const IVec3& p) {
    // The operand order fixes the side the normal points to. With A = (0, -96), B = (0, 0) and P =
    // (-96, 0), u is (-96, 0), v is (0, -96) and z comes out as +9216; swapping u and v would turn
    // the normal downwards and the ground dark.
    const IVec3 u = ISub(p, b);
    const IVec3 v = ISub(a, b);
    return IUnit({u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x});
}

// heights: the grid row by row.
uint8_t IVertexIntensity(const float heights[], const TrnDims& dims, uint32_t x, uint32_t y,
                         const IVec3& light) {
    const float* const at = heights + (size_t)y * dims.x + x;
    const float c = *at;
    // West, east, north, south, the order TrnVertexIntensity expects. On the border the centre
    // stands in for the missing neighbour, which also keeps the reads inside the grid. The width
    // is made signed before it is negated, as a negated unsigned 32-bit value would become a huge
    // positive offset.
    const float around[4] = {x > 0 ? at[-1] : c, x + 1 < dims.x ? at[1] : c,
                             y > 0 ? at[-(ptrdiff_t)dims.x] : c, y + 1 < dims.y ? at[dims.x] : c};
    const float direction[3] = {light.x, light.y, light.z};
    return TrnVertexIntensity(c, around, direction);
}

} // namespace

// Sums the unit normals of the four triangles that meet at the centre, one in each quadrant, and
// lights the result. As each is scaled to unit length first, a steep triangle weighs no more than
// a flat one.
uint8_t TrnVertexIntensity(float centre, const float around[4], const float light[3]) {
    // Positions are relative to the vertex, with y growing southwards like the rows, so the north
    // neighbour sits at -96.
    const IVec3 pu = {0.0f, -XY_DIST, around[2]};
    const IVec3 pw = {-XY_DIST, 0.0f, around[0]};
    const IVec3 pc = {0.0f, 0.0f, centre};
    const IVec3 pe = {XY_DIST, 0.0f, around[1]};
    const IVec3 pd = {0.0f, XY_DIST, around[3]};
    // The order of these sums is part of the result: float addition is not associative, and
    // another grouping can change the last bit and with it a stored byte.
    IVec3 normal = ITriangleNormal(pu, pc, pw);
    normal = IAdd(normal, ITriangleNormal(pu, pe, pc));
    normal = IAdd(normal, ITriangleNormal(pw, pc, pd));
    normal = IAdd(normal, ITriangleNormal(pc, pe, pd));
    normal = IUnit(normal);
    // The light's y part takes no part in the product, so the light must lie in the x-z plane;
    // IBloatIntensity asserts this. The clamp makes slopes turned away from the sun 0 and stops a
    // rounded product from passing 1.
    const float s = Clamp(normal.z * light[2] + normal.x * light[0], 0.0f, 1.0f);
    // The fourth power brightens the middle range. Flat ground under a sun at 30 degrees has s =
    // 0.5, so dark is 0.5, its fourth power 0.0625, and the result 0.9375 * 255, rounded to 239.
    // At s = 0 the result is 0, at s = 1 it is 255.
    const float dark = 1.0f - s;
    const float intensity = 1.0f - dark * dark * dark * dark;
    return (uint8_t)MathRoundUnsigned(intensity * 255.0f);
}

namespace {

// ---------------------------------------------------------------------------
// Bloat.

struct IBloat {
    TrnRect mapRect;
    // One cursor shared by all steps: each successful step leaves it at the tag of the next
    // sub-chunk.
    CByteReader in;
    TArray<uint8_t>* out;
    // Zero until IBloatHeader has checked them; the later steps take their sizes from here.
    TrnDims dims;
    float elevation;
    // Kept as an offset and not as a pointer, because out may move its storage as later steps
    // append to it.
    uint32_t heightsAt; // the heights' payload in out
};

bool IBloatMagic(IBloat* bloat) {
    const uint32_t magic = bloat->in.ReadLe32();
    const uint32_t version = bloat->in.ReadLe32();
    // One check after both reads is enough, because a failed read stays recorded in the cursor.
    if (bloat->in.Failed() || magic != TRN_DATA_MAGIC || version != TRN_DATA_VERSION) {
        LogPrintA(2, "Terrain data: magic 0x%x version %u where 0x%x version %u belong", magic, version,
                  TRN_DATA_MAGIC, TRN_DATA_VERSION);
        return false;
    }
    IPut32(bloat->out, magic);
    IPut32(bloat->out, version);
    return true;
}

bool IBloatHeader(IBloat* bloat) {
    CByteReader& in = bloat->in;
    if (!MapChunkRead(MAP_STAGE_STRIP, &in, TRN_CHUNK_HEADER, nullptr)) {
        LogPrintA(2, "Terrain data: the header is missing");
        return false;
    }
    const uint32_t packed = in.ReadLe32();
    const uint8_t sunCode = in.ReadU8();
    const uint16_t shadowColor = in.ReadLe16();
    const uint8_t ambientCode = in.ReadU8();
    const uint8_t diffuseCode = in.ReadU8();
    if (in.Failed()) {
        LogPrintA(2, "Terrain data: the header is cut short");
        return false;
    }
    // The low word holds the view chunks in bits 0-5, the packing in 6-7 and the spacing in 8-15.
    // Any other packing or spacing is refused before the rest of the word is given a meaning.
    if ((packed >> 6 & 3) != PACKING || (float)(packed >> 8 & 0xFF) != XY_DIST) {
        LogPrintA(2, "Terrain data: the header's packing 0x%x is not known", packed);
        return false;
    }
    // Each byte holds the chunk count less one, so dims are multiples of 32 from 32 to 8192 and
    // cannot be 0. A top byte of 3 gives (3 + 1) * 32 = 128 columns.
    const TrnDims dims = {((packed >> 24) + 1) * CHUNK_SIZE, ((packed >> 16 & 0xFF) + 1) * CHUNK_SIZE};
    // Both come from the map file: a block for another map is refused.
    if (!ICoversRect(dims, bloat->mapRect)) {
        LogPrintA(2, "Terrain data: %u x %u cells do not cover the map rect", dims.x, dims.y);
        return false;
    }
    bloat->dims = dims;
    // Computed in double and narrowed once at the end. Code 127 gives about 0.7854, a sun at 45
    // degrees.
    bloat->elevation = (float)(sunCode * 282.74334716796875 / 45720);

    // The grids take 6.25 bytes a cell: grown once, not step by step.
    TArray<uint8_t>* const out = bloat->out;
    // Heights take 4 bytes a cell, tile ids and intensity 1 each, variants a quarter. Even 8192 x
    // 8192 cells come to about 419 million bytes, well inside 32 bits. The shadows vary in size
    // and may still make out grow.
    const uint64_t cells = (uint64_t)dims.x * dims.y;
    out->Reserve((uint32_t)(out->Count() + cells * 25 / 4 + 4096));
    IBeginChunk(out, TRN_CHUNK_HEADER, HEADER_BYTES);
    IPut32(out, dims.x);
    IPut32(out, dims.y);
    // The view distance is stored in chunks of 32 * 96 = 3072 world units, so a field of 5 becomes
    // 15360.
    IPutF32(out, (float)(packed & 63) * 3072.0f);
    IPutF32(out, bloat->elevation);
    IPut16(out, shadowColor);
    // The light codes spread 0 to 255 over 0.0 to 2.0.
    IPutF32(out, (float)(ambientCode * 2.0 / 255));
    IPutF32(out, (float)(diffuseCode * 2.0 / 255));
    return true;
}

bool IBloatHeights(IBloat* bloat) {
    if (!MapChunkRead(MAP_STAGE_STRIP, &bloat->in, TRN_CHUNK_HEIGHTS, nullptr)) {
        LogPrintA(2, "Terrain data: the heights are missing");
        return false;
    }
    // The length is written before the codec runs, so the codec has to append one float for each
    // sample. If it fails, the sub-chunk's header is already in out, and the caller drops the
    // whole output.
    const uint64_t bytes = (uint64_t)bloat->dims.x * bloat->dims.y * sizeof(float);
    IBeginChunk(bloat->out, TRN_CHUNK_HEIGHTS, (uint32_t)bytes);
    // Taken after the sub-chunk's header is written, so it points at the first sample.
    // IBloatIntensity reads the heights back from here.
    bloat->heightsAt = bloat->out->Count();
    return TrnCodecHeightDecode(bloat->dims.x, bloat->dims.y, &bloat->in, bloat->out);
}

// For sub-chunks whose payload is the same in both stages. Nothing is appended until the whole
// payload is known to be there, and as it came from a block with a 32-bit length, narrowing the
// size loses nothing.
bool IBloatCopy(IBloat* bloat, uint32_t tag, uint64_t bytes, const char* what) {
    const uint8_t* const data =
        MapChunkRead(MAP_STAGE_STRIP, &bloat->in, tag, nullptr) ? bloat->in.ReadSpan(bytes) : nullptr;
    if (!data) {
        LogPrintA(2, "Terrain data: the %s are missing or cut short", what);
        return false;
    }
    IBeginChunk(bloat->out, tag, (uint32_t)bytes);
    bloat->out->AddRange(data, (uint32_t)bytes);
    return true;
}

bool IBloatTileIds(IBloat* bloat) {
    return IBloatCopy(bloat, TRN_CHUNK_TILE_IDS, (uint64_t)bloat->dims.x * bloat->dims.y, "tile ids");
}

bool IBloatList(IBloat* bloat, uint32_t tag, const char* what) {
    CByteReader& in = bloat->in;
    if (!MapChunkRead(MAP_STAGE_STRIP, &in, tag, nullptr)) {
        LogPrintA(2, "Terrain data: the %s are missing", what);
        return false;
    }
    // The bit reader works on its own cursor over the remaining bytes, so the block's cursor
    // stands still until the Skip below moves it past the whole list.
    CTrnBitReader reader(CByteReader(in.Data() + in.Offset(), in.Remaining()));
    const uint32_t count = reader.Read(8);
    uint32_t width = 0;
    // An empty list is its count byte alone, with no width after it.
    uint64_t bytes = 1;
    if (count) {
        // Three bits give widths 1 to 7, so a value never exceeds 127 and fits its loaded byte.
        width = reader.Read(3);
        if (!width) {
            LogPrintA(2, "Terrain data: the %s hold %u values of 0 bits", what, count);
            return false;
        }
        // 11 bits of count and width, then the values, rounded up to whole bytes. Ten values of 4
        // bits take 11 + 40 = 51 bits, so (51 + 7) / 8 = 7 bytes.
        bytes = (11 + (uint64_t)count * width + 7) / 8;
    }
    if (bytes > in.Remaining()) {
        LogPrintA(2, "Terrain data: the %s are cut short", what);
        return false;
    }
    // Room for the count byte and the most values an 8-bit count can announce, 1 + 255.
    uint8_t values[256];
    values[0] = (uint8_t)count;
    for (uint32_t i = 0; i < count; ++i)
        values[1 + i] = (uint8_t)reader.Read(width);
    in.Skip(bytes);
    IBeginChunk(bloat->out, tag, count + 1);
    bloat->out->AddRange(values, count + 1);
    return true;
}

bool IBloatTileTypes(IBloat* bloat) {
    return IBloatList(bloat, TRN_CHUNK_TILE_TYPES, "tile types");
}

bool IBloatTileFlags(IBloat* bloat) {
    return IBloatList(bloat, TRN_CHUNK_TILE_FLAGS, "tile flags");
}

bool IBloatVariants(IBloat* bloat) {
    // Two bits a vertex. The division leaves no remainder, since both dims are multiples of 32.
    return IBloatCopy(bloat, TRN_CHUNK_TILE_VARIANTS, (uint64_t)bloat->dims.x * bloat->dims.y / 4,
                      "tile variants");
}

bool IBloatIntensity(IBloat* bloat) {
    const TrnDims dims = bloat->dims;
    const uint32_t samples = dims.x * dims.y;
    // The heights in out are in chunk order, where a neighbour may lie in another chunk. This copy
    // puts them row by row, so that north and south are one row width away.
    TArray<float> heights;
    heights.SetCount(samples);
    // Valid only while out does not grow: the copying must be finished before the intensity
    // sub-chunk is begun.
    const uint8_t* const stored = bloat->out->Data() + bloat->heightsAt;
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x)
            heights[y * dims.x + x] = ByteLoadLeF32(stored + IChunkOrderIndex(dims, x, y) * sizeof(float));
    }
    // The sun moves in the x-z plane: elevation 0 shines along x, pi / 2 straight along z. Sine
    // and cosine make it a unit vector, as TrnVertexIntensity expects.
    const IVec3 light = {std::cos(bloat->elevation), 0.0f, std::sin(bloat->elevation)};
    ASSERTMSG(light.y == 0, "lightDir.y == 0");

    IBeginChunk(bloat->out, TRN_CHUNK_INTENSITY, samples);
    const uint32_t at = bloat->out->Count();
    // The samples are written out of sequence, so their room is made first. Growing may move the
    // storage, which is why the pointer is taken afterwards.
    bloat->out->SetCount(at + samples);
    uint8_t* const intensity = bloat->out->Data() + at;
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x)
            intensity[IChunkOrderIndex(dims, x, y)] = IVertexIntensity(heights.Data(), dims, x, y, light);
    }
    return true;
}

bool IBloatShadows(IBloat* bloat) {
    if (!MapChunkRead(MAP_STAGE_STRIP, &bloat->in, TRN_CHUNK_SHADOWS, nullptr)) {
        LogPrintA(2, "Terrain data: the shadows are missing");
        return false;
    }
    TrnShadowTable table;
    // The table has an entry for each chunk, not for each cell.
    TrnShadowTableInit(&table, bloat->dims.x / CHUNK_SIZE, bloat->dims.y / CHUNK_SIZE);
    // The result is kept and not returned at once, so that the table is freed on success and
    // failure alike.
    const bool read = TrnShadowRead(&table, &bloat->in);
    if (read) {
        uint32_t lengthAt;
        // The size of the shadows is known only once they are written. A length of 0 holds the
        // place, and lengthAt remembers where it is for the patch.
        MapChunkWrite(MAP_STAGE_BLOAT, TRN_CHUNK_SHADOWS, 0, &lengthAt, bloat->out);
        TrnShadowWrite(table, bloat->out);
        MapChunkPatchLength(MAP_STAGE_BLOAT, lengthAt, bloat->out);
    }
    TrnShadowTableFree(&table);
    return read;
}

bool IBloatShiny(IBloat* bloat) {
    // The sub-chunk is optional, so its header is read on trial. With another tag, or no readable
    // header, the cursor is put back and IBloatEnd judges what stands there.
    const CByteReader before = bloat->in;
    uint32_t tag;
    if (!MapChunkReadHeader(MAP_STAGE_STRIP, &bloat->in, &tag, nullptr) || tag != TRN_CHUNK_SHINY) {
        bloat->in = before;
        return true;
    }
    // The parameters pass through as raw bytes; the import is the one that takes them apart.
    const uint8_t* const shiny = bloat->in.ReadSpan(TRN_SHINY_BYTES);
    if (!shiny) {
        LogPrintA(2, "Terrain data: the shiny parameters are cut short");
        return false;
    }
    IBeginChunk(bloat->out, TRN_CHUNK_SHINY, TRN_SHINY_BYTES);
    bloat->out->AddRange(shiny, TRN_SHINY_BYTES);
    return true;
}

bool IBloatEnd(IBloat* bloat) {
    if (!MapChunkRead(MAP_STAGE_STRIP, &bloat->in, MAP_CHUNK_TAG_END, nullptr)) {
        LogPrintA(2, "Terrain data: the block does not end where it should");
        return false;
    }
    IBeginChunk(bloat->out, MAP_CHUNK_TAG_END, 0);
    return true;
}

struct IBloatStep {
    // The step's share of the caller's progress, pushed around its run.
    float cost;
    bool (*run)(IBloat* bloat);
};

// The order is that of the sub-chunks in the block, read and written alike. It also carries
// dependencies: the header sets the dims for the rest, and the intensity needs the heights already
// in out.
constexpr IBloatStep s_bloatSteps[] = {
    {0.04f, IBloatMagic},     {0.10f, IBloatHeader},    {0.10f, IBloatHeights},  {0.10f, IBloatTileIds},
    {0.10f, IBloatTileTypes}, {0.10f, IBloatTileFlags}, {0.10f, IBloatVariants}, {0.10f, IBloatIntensity},
    {0.10f, IBloatShadows},   {0.04f, IBloatShiny},     {0.04f, IBloatEnd},
};

// ---------------------------------------------------------------------------
// Import.

struct IImport {
    TrnRect mapRect;
    uint32_t flags;
    CByteReader in;
    // Null until IImportHeader builds it. TrnDataImport destroys it if a later step fails, and
    // otherwise hands it to the caller.
    CTerrain* terrain;
    TrnDims dims;
};

bool IImportMagic(IImport* import) {
    const uint32_t magic = import->in.ReadLe32();
    const uint32_t version = import->in.ReadLe32();
    if (import->in.Failed() || magic != TRN_DATA_MAGIC || version != TRN_DATA_VERSION) {
        LogPrintA(2, "Terrain data: magic 0x%x version %u where 0x%x version %u belong", magic, version,
                  TRN_DATA_MAGIC, TRN_DATA_VERSION);
        return false;
    }
    return true;
}

// The loaded header carries plain 32-bit dims, so unlike the stored form it can hold 0 or sizes
// that are not whole chunks. Both would break the chunk copies below.
bool IDimsFit(const TrnDims& dims) {
    return dims.x && dims.y && dims.x % CHUNK_SIZE == 0 && dims.y % CHUNK_SIZE == 0 &&
           dims.x <= TRN_MAX_DIMS && dims.y <= TRN_MAX_DIMS && (uint64_t)dims.x * dims.y <= MAX_VERTICES;
}

bool IImportHeader(IImport* import) {
    uint32_t length = 0;
    if (!MapChunkRead(MAP_STAGE_RAW, &import->in, TRN_CHUNK_HEADER, &length) || length < HEADER_BYTES) {
        LogPrintA(2, "Terrain data: the header is missing or cut short");
        return false;
    }
    // Reading through a cursor of the chunk's own length lets a longer header pass, its extra
    // bytes skipped.
    CByteReader header = import->in.ReadSub(length);
    // Braces evaluate their values from left to right, so x is read before y. Function arguments
    // would give no such promise.
    const TrnDims dims = {header.ReadLe32(), header.ReadLe32()};
    const float viewDistance = header.ReadLeF32();
    const float elevation = header.ReadLeF32();
    const uint16_t shadowColor = header.ReadLe16();
    const float ambient = header.ReadLeF32();
    const float diffuse = header.ReadLeF32();
    // The size check comes first, so the rect comparison sees only dims whose product with 96 is
    // exact.
    if (!IDimsFit(dims) || !ICoversRect(dims, import->mapRect)) {
        LogPrintA(2, "Terrain data: %u x %u cells do not make a terrain over the map rect", dims.x, dims.y);
        return false;
    }
    // Written as negated comparisons so that NaN, which fails every comparison, is refused as
    // well.
    if (!(viewDistance >= 0) || !(elevation >= 0 && elevation <= MAX_ELEVATION)) {
        LogPrintA(2, "Terrain data: view distance %g or sun elevation %g out of bounds", (double)viewDistance,
                  (double)elevation);
        return false;
    }
    import->dims = dims;
    const TrnRect& map = import->mapRect;
    // Anchored at the west and north edges, since rows run south from y1. As the dims cover the
    // map exactly, this is the map rect again.
    const TrnRect rect = {map.x0, map.y1 - XY_DIST * (float)dims.y, map.x0 + XY_DIST * (float)dims.x, map.y1};
    CTerrain* const terrain = TrnConstruct(dims, rect, import->flags);
    import->terrain = terrain;
    if (import->flags & TERRAIN_FLAG_ALTERNATE_MATERIAL)
        TrnSetAlternateMaterial(terrain, 1);
    TrnUpdateSetViewDistance(&terrain->update, viewDistance);
    // Ambient here and diffuse below are raised to at least 0.01, so a block that stores 0 still
    // gives some light.
    TrnSetAmbient(terrain, Max(ambient, MIN_LIGHT));
    TrnSetSunElevation(terrain, elevation);
    TrnSetShadowColor(terrain, shadowColor);
    TrnSetDiffuse(terrain, Max(diffuse, MIN_LIGHT));
    return true;
}

// The samples of the last column and row repeat their neighbours inside,
// the corner included.
template <typename T>
void IRepeatEdges(TTileMap<T>* map) {
    // The maps hold one column and one row more than the data. The column is filled first, so the
    // row loop, which runs to dims.x inclusive, finds it ready: for 64 x 64, cell (64, 64) takes
    // (64, 63), which already repeats (63, 63).
    const TrnDims dims = map->dims;
    for (uint32_t y = 0; y < dims.y; ++y)
        *TrnTileMapCell(*map, dims.x, y) = *TrnTileMapCell(*map, dims.x - 1, y);
    for (uint32_t x = 0; x <= dims.x; ++x)
        *TrnTileMapCell(*map, x, dims.y) = *TrnTileMapCell(*map, x, dims.y - 1);
}

// The next dims.x x dims.y samples of size bytes in chunk order, or null.
const uint8_t* IImportGrid(IImport* import, uint32_t tag, uint32_t size, const char* what) {
    uint32_t length = 0;
    const uint64_t bytes = (uint64_t)import->dims.x * import->dims.y * size;
    const uint8_t* const data =
        MapChunkRead(MAP_STAGE_RAW, &import->in, tag, &length) ? import->in.ReadSpan(bytes) : nullptr;
    if (!data)
        LogPrintA(2, "Terrain data: the %s are missing or cut short", what);
    return data;
}

// Interior blocks are whole 32 x 32 chunks: each is one run of the data.
bool IImportByteGrid(IImport* import, uint32_t tag, CTileByteMap* map, const char* what) {
    const uint8_t* const data = IImportGrid(import, tag, 1, what);
    if (!data)
        return false;
    const TrnDims grid = {import->dims.x / CHUNK_SIZE, import->dims.y / CHUNK_SIZE};
    for (uint32_t cy = 0; cy < grid.y; ++cy) {
        for (uint32_t cx = 0; cx < grid.x; ++cx) {
            // The data is packed by the grid's width, while the map's blocks go by its own row
            // length. That can be larger, as the map also holds the repeated column, so the two
            // strides must not be exchanged.
            const uint8_t* const chunk = data + ((size_t)cy * grid.x + cx) * CHUNK_SIZE * CHUNK_SIZE;
            memcpy(map->blocks[cx + cy * map->blocksPerRow], chunk, CHUNK_SIZE * CHUNK_SIZE);
        }
    }
    IRepeatEdges(map);
    return true;
}

bool IImportHeights(IImport* import) {
    const uint8_t* const data = IImportGrid(import, TRN_CHUNK_HEIGHTS, sizeof(float), "heights");
    if (!data)
        return false;
    CTileDwordMap* const map = &import->terrain->mapMgr.heights;
    const TrnDims grid = {import->dims.x / CHUNK_SIZE, import->dims.y / CHUNK_SIZE};
    for (uint32_t cy = 0; cy < grid.y; ++cy) {
        for (uint32_t cx = 0; cx < grid.x; ++cx) {
            const uint8_t* const chunk =
                data + ((size_t)cy * grid.x + cx) * CHUNK_SIZE * CHUNK_SIZE * sizeof(float);
            float* const block = map->blocks[cx + cy * map->blocksPerRow];
            // Loaded one at a time because the payload is little-endian and may start at any
            // address in the block.
            for (uint32_t i = 0; i < CHUNK_SIZE * CHUNK_SIZE; ++i)
                block[i] = ByteLoadLeF32(chunk + i * sizeof(float));
        }
    }
    IRepeatEdges(map);
    // Runs after the edges are repeated, so that the bounds are taken over finished heights.
    TrnMapComputeAllBounds(&import->terrain->mapMgr);
    return true;
}

bool IImportTileIds(IImport* import) {
    return IImportByteGrid(import, TRN_CHUNK_TILE_IDS, &import->terrain->mapMgr.tileIds, "tile ids");
}

// A count byte and its bytes, or null.
const uint8_t* IImportList(IImport* import, uint32_t tag, uint32_t* count, const char* what) {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    if (MapChunkRead(MAP_STAGE_RAW, &import->in, tag, &length)) {
        *count = import->in.ReadU8();
        // The count is one byte, so a list has at most 255 entries, which is what the 256-entry
        // array in IImportTileFlags relies on.
        data = import->in.ReadSpan(*count);
    }
    if (!data || import->in.Failed()) {
        LogPrintA(2, "Terrain data: the %s are missing or cut short", what);
        return nullptr;
    }
    return data;
}

bool IImportTileTypes(IImport* import) {
    uint32_t count = 0;
    const uint8_t* const types = IImportList(import, TRN_CHUNK_TILE_TYPES, &count, "tile types");
    if (!types)
        return false;
    TrnMapSetTileTypes(&import->terrain->mapMgr, count, types);
    return true;
}

// Every vertex's tile must have its type and its flags.
bool ITileIdsKnown(const TrnMapMgr& mgr) {
    // A tile needs an entry in both tables, so the shorter one sets the limit: with 12 types and
    // 10 flags, ids 0 to 9 pass and 10 is refused.
    const uint32_t known = Min(mgr.tileTypes.Count(), mgr.tileFlags.Count());
    // The end is exclusive, so the + 1 takes in the repeated last column and row.
    const uint32_t rect[4] = {0, 0, mgr.dims.x + 1, mgr.dims.y + 1};
    CTileByteCursor cursor;
    MapTileCursorInitByte(&cursor, &mgr.tileIds, rect);
    const uint64_t cells = (uint64_t)(mgr.dims.x + 1) * (mgr.dims.y + 1);
    // Starting at 0 also refuses empty tables: with known at 0, even a map of nothing but id 0
    // fails the test below.
    uint32_t highest = 0;
    for (uint64_t i = 0; i < cells; ++i, cursor.Next())
        highest = Max(highest, (uint32_t)*cursor.cell);
    if (highest < known)
        return true;
    LogPrintA(2, "Terrain data: tile id %u has no type or flags (%u types, %u flags)", highest,
              mgr.tileTypes.Count(), mgr.tileFlags.Count());
    return false;
}

bool IImportTileFlags(IImport* import) {
    uint32_t count = 0;
    const uint8_t* const bytes = IImportList(import, TRN_CHUNK_TILE_FLAGS, &count, "tile flags");
    if (!bytes)
        return false;
    uint32_t flags[256];
    // Keeps the low 7 bits, the most a value in the stored bit-packed list can carry.
    for (uint32_t i = 0; i < count; ++i)
        flags[i] = bytes[i] & 0x7F;
    TrnMapSetTileFlags(&import->terrain->mapMgr, count, flags);
    // Checked here because this is the last of the three sub-chunks it compares; ids, types and
    // flags are now all in place.
    return ITileIdsKnown(import->terrain->mapMgr);
}

bool IImportVariants(IImport* import) {
    uint32_t length = 0;
    if (!MapChunkRead(MAP_STAGE_RAW, &import->in, TRN_CHUNK_TILE_VARIANTS, &length)) {
        LogPrintA(2, "Terrain data: the tile variants are missing");
        return false;
    }
    return TrnTileVariantsRead(&import->terrain->mapMgr.variants, &import->in);
}

bool IImportIntensity(IImport* import) {
    return IImportByteGrid(import, TRN_CHUNK_INTENSITY, &import->terrain->mapMgr.intensity, "intensities");
}

bool IImportShadows(IImport* import) {
    uint32_t length = 0;
    if (!MapChunkRead(MAP_STAGE_RAW, &import->in, TRN_CHUNK_SHADOWS, &length)) {
        LogPrintA(2, "Terrain data: the shadows are missing or cut short");
        return false;
    }
    // The records get a cursor of their own, bounded by the chunk's length, so reading them cannot
    // run into the sub-chunk that follows.
    CByteReader records = import->in.ReadSub(length);
    return TrnShadowRead(&import->terrain->mapMgr.shadows, &records);
}

bool IImportShiny(IImport* import) {
    // As in the bloat, a tag other than the shiny one puts the cursor back and leaves the
    // sub-chunk to IImportEnd.
    const CByteReader before = import->in;
    uint32_t tag;
    uint32_t length = 0;
    if (!MapChunkReadHeader(MAP_STAGE_RAW, &import->in, &tag, &length) || tag != TRN_CHUNK_SHINY) {
        import->in = before;
        return true;
    }
    // The header promised the payload; a longer one than the parameters is
    // passed over whole.
    CByteReader shiny = import->in.ReadSub(length);
    // The first byte is unused, but must be read to bring the floats into place.
    shiny.ReadU8();
    const float normalScale = shiny.ReadLeF32();
    const float height = shiny.ReadLeF32();
    const float scale = shiny.ReadLeF32();
    const float strength = shiny.ReadLeF32();
    if (shiny.Failed() || import->in.Failed()) {
        LogPrintA(2, "Terrain data: the shiny parameters are cut short");
        return false;
    }
    // The setter's argument order differs from the order in the block. The texture is null for
    // now; IImportNames sets it once the dependency names are read.
    TrnSetShinyParams(import->terrain, nullptr, strength, scale, normalScale, height);
    return true;
}

bool IImportEnd(IImport* import) {
    uint32_t length = 0;
    if (!MapChunkRead(MAP_STAGE_RAW, &import->in, MAP_CHUNK_TAG_END, &length)) {
        LogPrintA(2, "Terrain data: the block does not end where it should");
        return false;
    }
    return true;
}

struct IImportStep {
    float cost;
    bool (*run)(IImport* import);
};

// The header must come before the steps that fill the terrain, since it creates it. Ids and types
// must come before the flags, whose step compares all three.
constexpr IImportStep s_importSteps[] = {
    {0.04f, IImportMagic},     {0.10f, IImportHeader},    {0.10f, IImportHeights},  {0.10f, IImportTileIds},
    {0.10f, IImportTileTypes}, {0.10f, IImportTileFlags}, {0.10f, IImportVariants}, {0.12f, IImportIntensity},
    {0.12f, IImportShadows},   {0.04f, IImportShiny},     {0.12f, IImportEnd},
};

// The dependency names: with the shiny flag the first is the shiny texture,
// the rest the tile textures. An empty list names neither.
void IImportNames(CTerrain* terrain, uint32_t flags, const char16_t* deps) {
    const char16_t* names = deps;
    if (flags & TRN_MAP_FLAG_SHINY_TEXTURE) {
        const TrnTexState& state = terrain->texState;
        // The current parameters are passed back unchanged, so only the texture is replaced and
        // what IImportShiny read is kept.
        TrnSetShinyParams(terrain, *names ? names : nullptr, state.shinyStrength, state.shinyScale,
                          state.normalScale, state.shinyHeight);
        // An empty list is not stepped over, as that would move past its closing terminator. With
        // the flag set, the names "s", "a", "b" leave "a" as the texture of tile id 0 and a count
        // of 2.
        if (*names)
            names += StrLen(names) + 1;
    }
    uint32_t count = 0;
    for (const char16_t* name = names; *name; name += StrLen(name) + 1)
        ++count;
    // The atlas and the blend index at most this many; the tiles past it
    // show white.
    if (count > MAP_TILE_MAX_COUNT) {
        LogPrint(2, u"Terrain: %u tile textures named, the first %u are used", count, MAP_TILE_MAX_COUNT);
        count = MAP_TILE_MAX_COUNT;
    }
    TrnSetTileTextures(terrain, count, names);
}

} // namespace

bool TrnDataBloat(const TrnRect& mapRect, uint32_t stripLength, const void* stripData, MapProgress* progress,
                  TArray<uint8_t>* out) {
    ASSERTMSG(out, "buffer");
    ASSERTMSG(!stripLength || stripData, "!stripDataLength || stripData");
    ASSERT(progress);
    IBloat bloat = {};
    bloat.mapRect = mapRect;
    bloat.in = CByteReader(stripData, stripLength);
    bloat.out = out;
    for (const IBloatStep& step : s_bloatSteps) {
        MapProgressPush(progress, step.cost);
        const bool done = step.run(&bloat);
        // Popped before the result is looked at, so that pushes and pops stay balanced when a step
        // fails.
        MapProgressPop(progress);
        if (!done)
            return false;
    }
    return true;
}

CTerrain* TrnDataImport(const TrnRect& mapRect, uint32_t flags, uint32_t dataLength, const void* data,
                        const char16_t* deps, MapProgress* progress) {
    ASSERTMSG(deps, "paths");
    ASSERTMSG(!dataLength || data, "!dataLength || data");
    ASSERT(progress);
    IImport import = {};
    import.mapRect = mapRect;
    import.flags = flags;
    import.in = CByteReader(data, dataLength);
    for (const IImportStep& step : s_importSteps) {
        MapProgressPush(progress, step.cost);
        const bool done = step.run(&import);
        MapProgressPop(progress);
        if (!done) {
            // Still null if the magic or the header was refused, since there was no terrain yet.
            if (import.terrain)
                TrnDestroy(import.terrain);
            return nullptr;
        }
    }
    // Left until all steps have succeeded: the shiny parameters it passes back come from the
    // block, and a refused block sets no textures.
    IImportNames(import.terrain, flags, deps);
    return import.terrain;
}

// A front for TrnDataImport that also asserts a block that is not empty, and logs one closing line
// after the failing step's own message.
CTerrain* TrnImport(const TrnRect& mapRect, uint32_t flags, uint32_t bloatDataLength,
                    const uint8_t* bloatData, const char16_t* deps, MapProgress* progress) {
    ASSERTMSG(bloatDataLength, "bloatDataLength");
    ASSERTMSG(bloatData, "bloatData");
    ASSERTMSG(deps, "deps");
    ASSERTMSG(progress, "progress");
    CTerrain* const terrain = TrnDataImport(mapRect, flags, bloatDataLength, bloatData, deps, progress);
    if (!terrain)
        LogPrintA(2, "Terrain: Failed to import data.");
    return terrain;
}
