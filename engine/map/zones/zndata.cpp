// The zones block: the loaded form read into a component, and the stored
// form turned into the loaded one with every zone's raster computed.
//
// The block is map data: every count is checked against the bytes that are
// there, and what the parts refuse (a definition they cannot hold, a zone
// naming no definition or of fewer than 3 vertices, a texture naming no
// model) fails the whole block with a log line and leaves nothing behind.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"
#include "engine/map/services/mapchunk.h"

#include <cmath>

namespace {

constexpr uint32_t kMagic = 0x59220320;
constexpr uint32_t kVersion = 10;
constexpr uint8_t kTagDefs = 1;
constexpr uint8_t kTagTextures = 2;
constexpr uint8_t kTagZones = 3;
constexpr uint8_t kTagRasters = 4;
constexpr uint8_t kTagEnd = 255;
// Per layer: fade class, size, clearance, density, scale variation (u32 or
// f32 each), pattern (u8), models per layer (u32); per model: weight and
// flags.
constexpr uint64_t kLayerBytes = 25;
constexpr uint64_t kModelBytes = 8;
constexpr uint64_t kVertexBytes = 8;
// A zone record's bytes after its vertices: raster offset and rectangle.
constexpr uint64_t kZoneTailBytes = 20;
// Water levels of the stored form: 50000 / 65536 per step from -25000.
constexpr float kHeightStep = 0.762939453125f;
constexpr float kHeightBase = -25000.0f;
// The loaded form's water levels are rounded to whole units, which the
// signed rounding helper does up to 2^21 - 1 either way.
constexpr float kMaxWaterLevel = (float)0x001FFFFF;

bool IFail(const char16_t what[]) {
    LogPrint(2, u"Zones: Zones block refused: %s", what);
    return false;
}

// Reads a header of the tag. Past the header the definitions and the zones
// are read by their counts, as the sub-chunks come in sequence.
bool IReadHeader(uint32_t stage, CByteReader* reader, uint32_t tag) {
    uint32_t found = 0;
    uint32_t length = 0;
    return MapChunkReadHeader(stage, reader, &found, stage == MAP_STAGE_BLOAT ? &length : nullptr) &&
           found == tag;
}

// The dependency names, handed out in order.
class CNameCursor {
public:
    explicit CNameCursor(const char16_t* names) : m_next(names) {}
    // The next count names, packed, or null when the list ends before.
    const char16_t* Take(uint32_t count, TArray<const char16_t*>* running) {
        const char16_t* const first = m_next;
        for (uint32_t k = 0; k < count; ++k) {
            if (!m_next || !m_next[0])
                return nullptr;
            running->Add(m_next);
            m_next += StrLen(m_next) + 1;
        }
        return first ? first : u"";
    }

private:
    const char16_t* m_next;
};

// One definition record's arrays, copied out of the unaligned bytes.
struct CDefArrays {
    TArray<uint32_t> fadeClasses;
    TArray<float> sizes;
    TArray<float> clearances;
    TArray<float> densities;
    TArray<float> scales;
    TArray<uint8_t> patterns;
    TArray<uint32_t> modelsPerLayer;
    TArray<float> weights;
    TArray<uint32_t> flags;
};

void IReadWords(CByteReader* reader, uint32_t count, TArray<uint32_t>* out) {
    out->SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        (*out)[i] = reader->ReadLe32();
}

void IReadFloats(CByteReader* reader, uint32_t count, TArray<float>* out) {
    out->SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        (*out)[i] = reader->ReadLeF32();
}

// Reads the arrays of a record of layerCount layers and modelCount models;
// false when they do not fit or the layers' model counts do not add up.
bool IReadDefArrays(CByteReader* reader, uint32_t layerCount, uint32_t modelCount, CDefArrays* a) {
    if (reader->Remaining() < kLayerBytes * layerCount + kModelBytes * modelCount)
        return IFail(u"definition arrays truncated");
    IReadWords(reader, layerCount, &a->fadeClasses);
    IReadFloats(reader, layerCount, &a->sizes);
    IReadFloats(reader, layerCount, &a->clearances);
    IReadFloats(reader, layerCount, &a->densities);
    IReadFloats(reader, layerCount, &a->scales);
    a->patterns.SetCount(layerCount);
    reader->ReadBytes(a->patterns.Data(), layerCount);
    IReadWords(reader, layerCount, &a->modelsPerLayer);
    IReadFloats(reader, modelCount, &a->weights);
    IReadWords(reader, modelCount, &a->flags);
    uint64_t sum = 0;
    for (uint32_t count : a->modelsPerLayer)
        sum += count;
    if (sum != modelCount)
        return IFail(u"layer model counts do not add up to the definition's");
    return !reader->Failed();
}

bool IImportDefs(MapZones* zones, CByteReader* reader, CNameCursor* names, TArray<const char16_t*>* running) {
    if (!IReadHeader(MAP_STAGE_BLOAT, reader, kTagDefs))
        return IFail(u"no definitions");
    const uint32_t count = reader->ReadLe32();
    CDefArrays a;
    for (uint32_t i = 0; i < count && !reader->Failed(); ++i) {
        ZoneDefDesc desc = {};
        desc.id = reader->ReadLe32();
        desc.layerCount = reader->ReadLe32();
        const uint32_t modelCount = reader->ReadLe32();
        if (reader->Failed() || !IReadDefArrays(reader, desc.layerCount, modelCount, &a))
            return IFail(u"definitions truncated");
        desc.modelNames = names->Take(modelCount, running);
        if (!desc.modelNames)
            return IFail(u"a definition names more models than the dependency list holds");
        desc.fadeClasses = a.fadeClasses.Data();
        desc.sizes = a.sizes.Data();
        desc.clearances = a.clearances.Data();
        desc.densities = a.densities.Data();
        desc.scaleVariations = a.scales.Data();
        desc.patterns = a.patterns.Data();
        desc.modelsPerLayer = a.modelsPerLayer.Data();
        desc.weights = a.weights.Data();
        desc.modelFlags = a.flags.Data();
        if (!ZnDefCreate(zones, desc))
            return IFail(u"a definition");
    }
    return !reader->Failed() || IFail(u"definitions truncated");
}

ZnTextureSize ITextureSize(uint32_t code) {
    const uint32_t doubling = 1u << (code / 2);
    if (code % 2)
        return {16 * doubling, 8 * doubling};
    return {8 * doubling, 8 * doubling};
}

bool IImportTextures(MapZones* zones, CByteReader* reader, const TArray<const char16_t*>& running) {
    uint32_t length = 0;
    if (!MapChunkRead(MAP_STAGE_BLOAT, reader, kTagTextures, &length))
        return IFail(u"no cluster textures");
    const uint32_t count = reader->ReadU8();
    if (!count)
        return !reader->Failed() || IFail(u"cluster textures truncated");
    const char16_t* names[255];
    ZnTextureSize sizes[255];
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = reader->ReadLe32();
        if (reader->Failed())
            return IFail(u"cluster textures truncated");
        if (index >= running.Count())
            return IFail(u"a cluster texture names no model");
        names[i] = running[index];
    }
    for (uint32_t i = 0; i < count; i += 2) {
        const uint8_t codes = reader->ReadU8();
        sizes[i] = ITextureSize(codes & 0xF);
        if (i + 1 < count)
            sizes[i + 1] = ITextureSize(codes >> 4);
    }
    if (reader->Failed())
        return IFail(u"cluster textures truncated");
    ZnModelsAddTextures(zones, count, names, sizes);
    return true;
}

bool IImportZones(MapZones* zones, CByteReader* reader) {
    if (!IReadHeader(MAP_STAGE_BLOAT, reader, kTagZones))
        return IFail(u"no zones");
    const uint32_t count = reader->ReadLe32();
    Coord2f vertices[ZONE_MAX_VERTICES];
    for (uint32_t i = 0; i < count && !reader->Failed(); ++i) {
        ZoneDesc desc = {};
        desc.defId = reader->ReadLe32();
        desc.seed = reader->ReadU8();
        const float waterLevel = reader->ReadLeF32();
        desc.vertexCount = reader->ReadLe32();
        if (desc.vertexCount > ZONE_MAX_VERTICES) {
            LogPrint(2, u"Zone vertex count exceeded 100");
            reader->Skip(kVertexBytes * desc.vertexCount + kZoneTailBytes);
            continue;
        }
        for (uint32_t v = 0; v < desc.vertexCount; ++v)
            vertices[v] = {reader->ReadLeF32(), reader->ReadLeF32()};
        desc.vertices = vertices;
        desc.rasterOffset = reader->ReadLe32();
        for (int32_t& value : desc.rasterRect)
            value = (int32_t)reader->ReadLe32();
        if (reader->Failed())
            break;
        // Rounding a level that is no number has no answer, nor one beyond
        // what the rounding helper takes.
        if (!std::isfinite(waterLevel) || std::fabs(waterLevel) > kMaxWaterLevel)
            return IFail(u"a zone's water level is out of range");
        desc.waterLevel = (float)MathRoundInt(waterLevel);
        // A stored offset that is all ones would ask for a raster to be
        // computed: no raster is there, and the zone reads as outside.
        if (desc.rasterOffset == ZONE_RASTER_COMPUTE)
            desc.rasterOffset = ZONE_RASTER_COMPUTE - 1;
        if (!ZnZoneCreate(zones, desc))
            return IFail(u"a zone");
    }
    if (reader->Failed())
        return IFail(u"zones truncated");
    ZnZonesTrim(zones);
    return true;
}

bool IImportRasters(MapZones* zones, CByteReader* reader) {
    uint32_t length = 0;
    if (!MapChunkRead(MAP_STAGE_BLOAT, reader, kTagRasters, &length))
        return IFail(u"no rasters");
    const uint8_t* const bytes = reader->ReadSpan(length);
    ZnZonesSetRaster(zones, bytes, length);
    return true;
}

bool IReadEnd(CByteReader* reader) {
    uint32_t length = 0;
    return (MapChunkRead(MAP_STAGE_BLOAT, reader, kTagEnd, &length) && reader->Skip(length)) ||
           IFail(u"no closing sub-chunk");
}

bool IImport(MapZones* zones, uint32_t bytes, const void* data, const char16_t* names) {
    CByteReader reader(data, bytes);
    const uint32_t magic = reader.ReadLe32();
    const uint32_t version = reader.ReadLe32();
    if (reader.Failed())
        return IFail(u"shorter than its header");
    if (magic != kMagic || version != kVersion)
        return IFail(u"wrong magic or version");
    CNameCursor cursor(names);
    TArray<const char16_t*> running;
    return IImportDefs(zones, &reader, &cursor, &running) && IImportTextures(zones, &reader, running) &&
           IImportZones(zones, &reader) && IImportRasters(zones, &reader) && IReadEnd(&reader);
}

// The stored form's writers: long headers patched once their payload is out.

void IPut8(TArray<uint8_t>* out, uint8_t value) {
    out->Add(value);
}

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

// Copies a long sub-chunk of the tag unchanged.
bool ICopyLong(CByteReader* reader, uint8_t tag, TArray<uint8_t>* out) {
    uint32_t length = 0;
    if (!MapChunkRead(MAP_STAGE_BLOAT, reader, tag, &length))
        return false;
    const uint8_t* const payload = reader->ReadSpan(length);
    MapChunkWrite(MAP_STAGE_BLOAT, tag, length, nullptr, out);
    out->AddRange(payload, length);
    return true;
}

bool IBloatDefs(CByteReader* reader, TArray<uint8_t>* out) {
    if (!IReadHeader(MAP_STAGE_STRIP, reader, kTagDefs))
        return IFail(u"no definitions");
    const uint32_t count = reader->ReadLe32();
    uint32_t lengthAt = 0;
    MapChunkWrite(MAP_STAGE_BLOAT, kTagDefs, 0, &lengthAt, out);
    IPut32(out, count);
    for (uint32_t i = 0; i < count && !reader->Failed(); ++i) {
        IPut32(out, reader->ReadLe32());
        // The name is the editor's: the loaded form has none.
        while (reader->ReadLe16() && !reader->Failed()) {
        }
        const uint32_t layerCount = reader->ReadLe32();
        const uint32_t modelCount = reader->ReadLe32();
        const uint64_t arrayBytes = kLayerBytes * layerCount + kModelBytes * modelCount;
        const uint8_t* const arrays = reader->ReadSpan(arrayBytes);
        if (reader->Failed())
            break;
        IPut32(out, layerCount);
        IPut32(out, modelCount);
        out->AddRange(arrays, (uint32_t)arrayBytes);
    }
    if (reader->Failed())
        return IFail(u"definitions truncated");
    MapChunkPatchLength(MAP_STAGE_BLOAT, lengthAt, out);
    return true;
}

bool IBloatZones(MapZones* temp, CByteReader* reader, TArray<uint8_t>* out) {
    if (!IReadHeader(MAP_STAGE_STRIP, reader, kTagZones))
        return IFail(u"no zones");
    const uint32_t count = reader->ReadLe32();
    TArray<uint32_t> defIds;
    Coord2f vertices[ZONE_MAX_VERTICES];
    for (uint32_t i = 0; i < count && !reader->Failed(); ++i) {
        const uint32_t defId = reader->ReadLe32();
        ZoneDesc desc = {};
        desc.seed = reader->ReadU8();
        desc.waterLevel = (float)reader->ReadLe16() * kHeightStep + kHeightBase;
        desc.vertexCount = reader->ReadLe32();
        if (desc.vertexCount > ZONE_MAX_VERTICES) {
            // Left out here as the import would leave it out.
            LogPrint(2, u"Zone vertex count exceeded 100");
            reader->Skip(kVertexBytes * desc.vertexCount);
            continue;
        }
        for (uint32_t v = 0; v < desc.vertexCount; ++v)
            vertices[v] = {reader->ReadLeF32(), reader->ReadLeF32()};
        if (reader->Failed())
            break;
        desc.vertices = vertices;
        desc.rasterOffset = ZONE_RASTER_COMPUTE;
        if (!ZnZoneCreate(temp, desc))
            return IFail(u"a zone");
        defIds.Add(defId);
    }
    if (reader->Failed())
        return IFail(u"zones truncated");
    ZnZonesTrim(temp);

    uint32_t lengthAt = 0;
    MapChunkWrite(MAP_STAGE_BLOAT, kTagZones, 0, &lengthAt, out);
    IPut32(out, ZnZoneCount(temp));
    for (uint32_t i = 0; i < ZnZoneCount(temp); ++i) {
        const IZones::Zone* const zone = ZnZoneGet(temp, i);
        IPut32(out, defIds[i]);
        IPut8(out, (uint8_t)zone->seed);
        IPutF32(out, zone->waterLevel);
        IPut32(out, zone->vertexCount);
        for (uint32_t v = 0; v < zone->vertexCount; ++v) {
            IPutF32(out, temp->vertices[zone->firstVertex + v].x);
            IPutF32(out, temp->vertices[zone->firstVertex + v].y);
        }
        IPut32(out, zone->rasterOffset);
        for (int32_t value : zone->rasterRect)
            IPut32(out, (uint32_t)value);
    }
    MapChunkPatchLength(MAP_STAGE_BLOAT, lengthAt, out);

    const TArray<uint8_t>& raster = ZnZonesGetRaster(temp);
    MapChunkWrite(MAP_STAGE_BLOAT, kTagRasters, raster.Count(), nullptr, out);
    out->AddRange(raster.Data(), raster.Count());
    return true;
}

bool IBloat(MapZones* temp, uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    CByteReader reader(data, bytes);
    const uint32_t magic = reader.ReadLe32();
    const uint8_t version = reader.ReadU8();
    if (reader.Failed())
        return IFail(u"shorter than its header");
    if (magic != kMagic || version != kVersion)
        return IFail(u"wrong magic or version");
    IPut32(out, kMagic);
    IPut32(out, kVersion);
    if (!IBloatDefs(&reader, out))
        return false;
    if (!ICopyLong(&reader, kTagTextures, out))
        return IFail(u"no cluster textures");
    if (!IBloatZones(temp, &reader, out))
        return false;
    return ICopyLong(&reader, kTagEnd, out) || IFail(u"no closing sub-chunk");
}

} // namespace

MapZones* ZnImport(const float rect[4], uint32_t mapFlags, uint32_t bloatDataLength, const void* bloatData,
                   const char16_t* names) {
    ASSERTMSG(!bloatDataLength || bloatData, "!bloatDataLength || bloatData");
    MapZones* const zones = ZnCreate(rect, mapFlags);
    if (!IImport(zones, bloatDataLength, bloatData, names)) {
        ZnDestroy(zones);
        return nullptr;
    }
    IZnMapFinish(zones);
    return zones;
}

bool ZnBloat(const float rect[4], uint32_t mapFlags, uint32_t stripDataLength, const void* stripData,
             TArray<uint8_t>* buffer) {
    ASSERTMSG(!stripDataLength || stripData, "!stripDataLength || stripData");
    ASSERTMSG(buffer, "buffer");
    MapZones* const temp = IZnCreateTemporary(rect, mapFlags);
    // Written aside, so that a refused block appends nothing.
    TArray<uint8_t> out(4096);
    const bool bloated = IBloat(temp, stripDataLength, stripData, &out);
    ZnDestroy(temp);
    if (bloated)
        buffer->AddRange(out.Data(), out.Count());
    return bloated;
}
