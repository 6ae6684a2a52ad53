// Reading the environment block into records.

#include "engine/map/environment/envint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "engine/map/services/mapchunk.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr float TWO_PI = 6.28318530717958647692f;
constexpr float HALF_PI = 1.57079632679489661923f;
// Eight 16-bit row indices in bytes 0 to 15, then the sun angle in byte 16.
constexpr uint32_t GLOBAL_BYTES = 17;
// The same sixteen index bytes, then centre x, centre y, inner and outer radius at four bytes
// apiece: 16 + 16 = 32.
constexpr uint32_t RECORD_BYTES = 32;
constexpr uint32_t TAG_BYTES = 5;
constexpr uint32_t POINT_BYTES = 8;

// Row i starts at rows + i * rowBytes. The row size is kept per table because the sky rows come in
// two lengths.
struct Table {
    const uint8_t* rows;
    uint32_t count;
    uint32_t rowBytes;
};

// What one import carries from step to step. The tables are indexed by their chunk tag, and the
// names are pointers into the caller's list, so that list has to outlive the import.
struct Import {
    CByteReader reader;
    TArray<const char16_t*> names;
    Table tables[ENV_TABLES] = {};
    MapEnvironment* environment = nullptr;
};

// The names lie end to end, each with its own terminator, and a name of no length ends the list.
// With "a" and "bc" the pointer moves by 2, then by 3, and stops. A null list gives no names.
void ListNames(const char16_t* names, TArray<const char16_t*>* out) {
    for (const char16_t* name = names; name && *name; name += StrLen(name) + 1)
        out->Add(name);
}

// Returns false so that a reader can log its reason and fail in one statement.
bool Refuse(const char16_t why[]) {
    LogPrint(1, u"Environment: %s.", why);
    return false;
}

// Dividing by 256 keeps the result below 1: 128 gives 0.5 and 255 gives about 0.996.
float Byte256(uint8_t b) {
    return (float)b / 256.0f;
}

// Built from single bytes, so the address needs no alignment: 0x34, 0x12 gives 0x1234.
uint16_t Word(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// The casts come before the shifts: a top byte of 0x80 or more would otherwise be shifted into the
// sign bit of an int.
uint32_t Dword(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Copies the bits rather than casting the pointer, which keeps clear of alignment and aliasing
// rules.
float Float(const uint8_t* p) {
    const uint32_t bits = Dword(p);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Turns a 16-bit name index into a pointer. ENV_STRING_NONE is a valid answer, null, and is tested
// before the range check that would refuse it. The pointer is borrowed from the name list until
// IEnvAcquireStrings runs on the settings.
bool String(const Import& import, const uint8_t* p, const char16_t** out) {
    const uint16_t index = Word(p);
    if (index == ENV_STRING_NONE) {
        *out = nullptr;
        return true;
    }
    if (index >= import.names.Count())
        return Refuse(u"a string reference lies beyond the dependency names");
    *out = import.names[index];
    return true;
}

// The tag doubles as the index into tables, so it must be below ENV_TABLES. An empty table is
// accepted here; it fails later in Fill, where even index 0 lies beyond it.
bool ReadTable(Import* import, uint32_t tag, uint32_t rowBytes) {
    if (!MapChunkRead(MAP_STAGE_STRIP, &import->reader, tag, nullptr))
        return Refuse(u"a chunk is missing or out of order");
    const uint32_t count = import->reader.ReadLe16();
    // The product is taken in 64 bits, so the size cannot wrap before the reader checks it.
    const uint8_t* const rows = import->reader.ReadSpan((uint64_t)count * rowBytes);
    if (import->reader.Failed())
        return Refuse(u"a table runs past the block");
    import->tables[tag] = {rows, count, rowBytes};
    return true;
}

// Covers bytes 0 to 7 of the row; Fill reads the texture reference in bytes 8 and 9.
void DecodeClouds(const uint8_t* p, EnvCloudSettings* s) {
    s->opacity = Byte256(p[0]);
    s->maskBand = Byte256(p[1]);
    s->height = (float)Dword(p + 2);
    // Maps the byte to 1 up to just under 16: 128 gives 1 + 7.5 = 8.5.
    s->textureScale = 1.0f + (float)p[6] * 15.0f / 256.0f;
    s->scrollSpeed = Byte256(p[7]);
}

void DecodeWind(const uint8_t* p, EnvWindSettings* s) {
    s->azimuth = (float)p[0] * TWO_PI / 256.0f;
    // The byte covers a full turn, and what lies past a quarter turn is wrapped to a negative
    // angle. Byte 64 is exactly a quarter turn and stays; byte 240 is 337.5 degrees and becomes
    // -22.5.
    s->elevation = (float)p[1] * TWO_PI / 256.0f;
    if (s->elevation > HALF_PI)
        s->elevation -= TWO_PI;
    s->gustiness = Byte256(p[2]);
    s->speed = (float)p[3] * 1000.0f / 256.0f;
}

bool DecodeSky(const Import& import, const uint8_t* p, uint32_t rowBytes, EnvSkySettings* s) {
    s->domeSize = Byte256(p[0]);
    s->hazeExtent = Byte256(p[9]);
    // Maps the word to [-1, 1): 0 gives -1, 32768 gives 0 and 65535 falls just short of 1.
    s->cloudSpeed1 = (float)Word(p + 10) / 32768.0f - 1.0f;
    s->cloudSpeed2 = (float)Word(p + 12) / 32768.0f - 1.0f;
    s->sunSize = Byte256(p[14]);
    // The sixteenth byte exists in the longer row alone. Reading it from a 15-byte row would take
    // the first byte of the next row.
    s->hazeBias = rowBytes > 15 ? Byte256(p[15]) : 0.0f;
    return String(import, p + 1, &s->rampTexture) && String(import, p + 3, &s->cloudTexture1) &&
           String(import, p + 5, &s->cloudTexture2) && String(import, p + 7, &s->sunTexture);
}

// The row is packed without padding: mode at 0, flags at 1, floats from 5 to 44, colours at 45 and
// 49, string references at 53 and 55, which makes 57 bytes.
bool DecodeWater(const Import& import, const uint8_t* p, EnvWaterSettings* s) {
    if (p[0] > 3)
        return Refuse(u"a water mode lies beyond 3");
    s->mode = p[0];
    // Keeps the low three bits, so 0x0F is stored as 7.
    s->flags = Dword(p + 1) & 7;
    for (uint32_t i = 0; i < ENV_WATER_PARAMS; ++i)
        s->params[i] = Float(p + 5 + 4 * i);
    memcpy(s->color1, p + 45, 4);
    memcpy(s->color2, p + 49, 4);
    return String(import, p + 53, &s->patternTexture) && String(import, p + 55, &s->perturbTexture);
}

// Fills a record's settings from the rows its eight indices name; the
// strings still point into the name list.
bool Fill(const Import& import, const uint8_t* indices, EnvRecord* record) {
    const uint8_t* row[ENV_TABLES];
    record->overrides = 0;
    for (uint32_t table = 0; table < ENV_TABLES; ++table) {
        // Row 0 serves as the default: it is decoded like the others but sets no override bit. A
        // nonzero index in table 2 sets 0x04, and one in the labels table sets 0x20.
        const uint16_t index = Word(indices + 2 * table);
        if (index >= import.tables[table].count)
            return Refuse(u"a row index lies beyond its table");
        row[table] = import.tables[table].rows + (size_t)index * import.tables[table].rowBytes;
        // Bit 0x10 stays unused: the labels table is the fifth but its flag is 0x20.
        if (index)
            record->overrides |= table < ENV_CHUNK_LABELS ? 1u << table : 1u << (table + 1);
    }
    EnvSettings* const s = &record->settings;
    DecodeClouds(row[ENV_CHUNK_CLOUDS], &s->clouds);
    const uint8_t* p = row[ENV_CHUNK_POSTPROCESS];
    s->postProcess.bloom = Byte256(p[0]);
    s->postProcess.tintSecond = Byte256(p[1]);
    s->postProcess.tintStrength = Byte256(p[2]);
    memcpy(s->postProcess.tintColor, p + 3, 3);
    p = row[ENV_CHUNK_FOG];
    memcpy(s->fog.color, p, 3);
    s->fog.start = (float)Dword(p + 3);
    s->fog.end = (float)Dword(p + 7);
    // Heights are signed, unlike the fog distances above: 0xFFFFFC18 becomes -1000. Converting the
    // unsigned value directly would give about 4.29 billion.
    s->fog.heightLow = (float)(int32_t)Dword(p + 11);
    s->fog.heightHigh = (float)(int32_t)Dword(p + 15);
    p = row[ENV_CHUNK_LIGHT];
    memcpy(s->light.backColor, p, 3);
    s->light.backIntensity = Byte256(p[3]);
    memcpy(s->light.lightColor, p + 4, 3);
    s->light.lightIntensity = Byte256(p[7]);
    DecodeWind(row[ENV_CHUNK_WIND], &s->wind);
    // ReadTags sets this later, once the records exist.
    record->tag = nullptr;
    return String(import, row[ENV_CHUNK_CLOUDS] + 8, &s->clouds.texture) &&
           String(import, row[ENV_CHUNK_LABELS], &s->label) &&
           DecodeSky(import, row[ENV_CHUNK_SKY], import.tables[ENV_CHUNK_SKY].rowBytes, &s->sky) &&
           DecodeWater(import, row[ENV_CHUNK_WATER], &s->water);
}

bool ReadGlobal(Import* import) {
    if (!MapChunkRead(MAP_STAGE_STRIP, &import->reader, ENV_CHUNK_GLOBAL, nullptr))
        return Refuse(u"a chunk is missing or out of order");
    const uint8_t* const p = import->reader.ReadSpan(GLOBAL_BYTES);
    if (!p)
        return Refuse(u"the global record runs past the block");
    EnvRecord* const global = &import->environment->global;
    // Lets go of the strings the record holds before its pointers are overwritten below. Fill then
    // works on a separate copy, whose strings are borrowed from the name list.
    IEnvReleaseStrings(&global->settings);
    EnvRecord filled;
    filled.settings = global->settings;
    const bool read = Fill(*import, p, &filled);
    // On a refusal the record keeps no string, so that the clean-up
    // releases nothing it does not hold.
    memset(&global->settings, 0, sizeof(global->settings));
    if (!read)
        return false;
    global->settings = filled.settings;
    // Fill does not touch the sun angle, as it belongs to no table. Byte 64 gives a quarter turn.
    global->settings.light.sunAngle = (float)p[16] * TWO_PI / 256.0f;
    IEnvAcquireStrings(&global->settings);
    // The global record counts as overriding everything, whatever flags Fill worked out for the
    // copy.
    global->overrides = ENV_OVERRIDE_ALL;
    global->tag = nullptr;
    return true;
}

bool ReadRecords(Import* import) {
    if (!MapChunkRead(MAP_STAGE_STRIP, &import->reader, ENV_CHUNK_ENVIRONMENTS, nullptr))
        return Refuse(u"a chunk is missing or out of order");
    const uint32_t count = import->reader.ReadLe16();
    // Checked once for the whole array, before the reserve, so a false count cannot ask for a huge
    // allocation and the reads in the loop cannot run short. Three records need 96 bytes.
    if (import->reader.Failed() || (uint64_t)count * RECORD_BYTES > import->reader.Remaining())
        return Refuse(u"the environments run past the block");
    MapEnvironment* const environment = import->environment;
    environment->records.Reserve(environment->records.Count() + count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* const p = import->reader.ReadSpan(RECORD_BYTES);
        // Constructed in place in memory from the engine's allocator, so it is undone by an
        // explicit destructor call and MemFree, not by delete.
        EnvRecord* const record = new (MEM_ALLOC_ZERO(sizeof(EnvRecord))) EnvRecord();
        // Starts from the global settings, which is why ReadGlobal has to run first.
        record->settings = environment->global.settings;
        // On a refusal no string has been acquired for this record yet, so it is simply freed. The
        // records added before it stay with the environment, which EnvDataImport frees.
        if (!Fill(*import, p, record)) {
            record->~EnvRecord();
            MemFree(record);
            return false;
        }
        record->centerX = (float)(int32_t)Dword(p + 16);
        record->centerY = (float)(int32_t)Dword(p + 20);
        // The radii are unsigned while the centre is signed. They are stored squared, so a radius
        // of 100 is kept as 10000.
        const float inner = (float)Dword(p + 24);
        const float outer = (float)Dword(p + 28);
        record->innerSq = inner * inner;
        record->outerSq = outer * outer;
        record->settings.light.sunAngle = environment->global.settings.light.sunAngle;
        IEnvAcquireStrings(&record->settings);
        // Taken before the add, so the index equals the record's place in the array.
        record->index = environment->records.Count();
        environment->records.Add(record);
    }
    return true;
}

bool ReadTags(Import* import) {
    if (!MapChunkRead(MAP_STAGE_STRIP, &import->reader, ENV_CHUNK_TAGS, nullptr))
        return Refuse(u"a chunk is missing or out of order");
    const uint32_t count = import->reader.ReadLe16();
    if (import->reader.Failed() || (uint64_t)count * TAG_BYTES > import->reader.Remaining())
        return Refuse(u"the tags run past the block");
    MapEnvironment* const environment = import->environment;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* const p = import->reader.ReadSpan(TAG_BYTES);
        // 0xFFFF stands for the global record and is stored as ENV_TAG_GLOBAL; other values must
        // name a record already read.
        const uint16_t index = Word(p + 2);
        if (index != 0xFFFF && index >= environment->records.Count())
            return Refuse(u"a tag names no environment");
        EnvTag* const tag = new (MEM_ALLOC_ZERO(sizeof(EnvTag))) EnvTag();
        tag->id = Word(p);
        tag->flags = p[4];
        tag->index = index == 0xFFFF ? ENV_TAG_GLOBAL : index;
        // Tags are found by the hash of their id. When two tags name the same record, the record
        // points at the later one.
        environment->tags.Insert(tag, HashDword(tag->id));
        if (index == 0xFFFF)
            environment->global.tag = tag;
        else
            environment->records[index]->tag = tag;
    }
    return true;
}

// The centroid of the points, and the largest squared distance from it.
void BoundingCircle(const TArray<Coord2f>& points, Coord2f* center, float* radiusSq) {
    float x = 0.0f, y = 0.0f;
    for (const Coord2f& point : points) {
        x += point.x;
        y += point.y;
    }
    // Needs at least one point, since the count divides; ReadPolygons checks that. The points
    // (0,0), (4,0) and (2,3) give the centre (2,1) and a squared radius of 5.
    center->x = x / (float)points.Count();
    center->y = y / (float)points.Count();
    *radiusSq = 0.0f;
    for (const Coord2f& point : points) {
        const float dx = point.x - center->x, dy = point.y - center->y;
        *radiusSq = std::fmax(*radiusSq, dx * dx + dy * dy);
    }
}

// Weights and the partition work on these points: a number out of any map
// would make them meaningless.
bool PointFits(const Coord2f& point) {
    // Comparisons with NaN are false, so NaN is refused here along with infinity and large values.
    return std::fabs(point.x) < 1.0e9f && std::fabs(point.y) < 1.0e9f;
}

bool ReadPolygons(Import* import) {
    // The chunk is optional. When it is absent the reader goes back to this offset, so that
    // ReadBlock can look for the end tag there.
    const size_t start = import->reader.Offset();
    if (!MapChunkRead(MAP_STAGE_STRIP, &import->reader, ENV_CHUNK_POLYGONS, nullptr)) {
        import->reader.Seek(start);
        return true;
    }
    const uint32_t count = import->reader.ReadLe16();
    if (import->reader.Failed())
        return Refuse(u"the polygons run past the block");
    MapEnvironment* const environment = import->environment;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t points = import->reader.ReadU8();
        const uint32_t index = import->reader.ReadLe16();
        if (import->reader.Failed() || (uint64_t)points * POINT_BYTES > import->reader.Remaining())
            return Refuse(u"a polygon runs past the block");
        if (index >= environment->records.Count())
            return Refuse(u"a polygon names no environment");
        // Several entries may name the same record; their points are appended to one polygon.
        EnvRecord* const record = environment->records[index];
        for (uint32_t k = 0; k < points; ++k) {
            Coord2f point;
            point.x = import->reader.ReadLeF32();
            point.y = import->reader.ReadLeF32();
            if (!PointFits(point))
                return Refuse(u"a polygon point is no number or lies out of any map");
            record->polygon.Add(point);
        }
        // The circle around the polygon replaces the centre and outer radius read from the record,
        // while innerSq keeps its value. An entry without points leaves a record that has no
        // polygon as it was.
        if (record->polygon.Count()) {
            Coord2f center;
            BoundingCircle(record->polygon, &center, &record->outerSq);
            record->centerX = center.x;
            record->centerY = center.y;
        }
    }
    // Checked after the last entry because points add up over entries: one point and then two make
    // a valid triangle. Records without a polygon pass.
    for (const EnvRecord* record : environment->records) {
        if (record->polygon.Count() && record->polygon.Count() < 3)
            return Refuse(u"a polygon has fewer than three points");
    }
    return true;
}

bool ReadBlock(Import* import) {
    CByteReader* const reader = &import->reader;
    const uint32_t magic = reader->ReadLe32();
    const uint32_t version = reader->ReadLe16();
    const uint32_t minor = reader->ReadLe16();
    if (reader->Failed() || magic != ENV_DATA_MAGIC)
        return Refuse(u"the block has no environment magic");
    if (version != ENV_DATA_VERSION)
        return Refuse(u"the block's version is not 16");
    // In chunk tag order, which is also the order the tables must have in the block.
    static const uint32_t kRowBytes[ENV_TABLES] = {10, 6, 19, 8, 2, 15, 57, 4};
    for (uint32_t table = 0; table < ENV_TABLES; ++table) {
        // A nonzero minor version adds one byte to the sky row, the haze bias that DecodeSky
        // reads.
        const uint32_t rowBytes = table == ENV_CHUNK_SKY && minor ? 16 : kRowBytes[table];
        if (!ReadTable(import, table, rowBytes))
            return false;
    }
    // The order matters: the records copy the global settings, and tags and polygons refer to
    // records by index. The first failure ends the chain.
    if (!ReadGlobal(import) || !ReadRecords(import) || !ReadTags(import) || !ReadPolygons(import))
        return false;
    if (!MapChunkRead(MAP_STAGE_STRIP, reader, MAP_CHUNK_TAG_END, nullptr))
        return Refuse(u"the block has no end tag");
    return true;
}

} // namespace

// Overwrites the settings without releasing strings, so the record must not hold any when this is
// called.
void EnvRecordDefault(EnvRecord* record) {
    record->centerX = record->centerY = 0.0f;
    record->innerSq = record->outerSq = 0.0f;
    record->overrides = ENV_OVERRIDE_ALL;
    // Clears first, so the fields not set below, such as the remaining sky values, are zero or
    // null.
    record->settings = {};
    EnvSettings* const s = &record->settings;
    s->clouds = {1.0f, 0.0f, 1600.0f, 4.0f, 0.5f, nullptr};
    s->postProcess = {0.0f, 1.0f, 0.0f, {255, 255, 255}};
    s->fog = {{128, 128, 96}, 5000.0f, 15000.0f, -1000.0f, -1000.0f};
    s->light = {{255, 200, 200}, 0.7f, {128, 255, 255}, 0.8f, 0.785398163397448f};
    s->sky.domeSize = 1.0f;
    s->water.mode = 1;
    s->water.flags = 7;
    s->water.params[0] = 0.0f;
    for (uint32_t i = 1; i < 7; ++i)
        s->water.params[i] = 1.0f;
    s->water.params[7] = 0.5f;
    s->water.params[8] = 0.0f;
    s->water.params[9] = 0.5f;
    // Stored lowest byte first whatever the machine's byte order: 0xC080B0D0 becomes D0, B0, 80,
    // C0.
    const uint32_t color1 = 0xC080B0D0, color2 = 0x60808080;
    for (uint32_t c = 0; c < 4; ++c) {
        s->water.color1[c] = (uint8_t)(color1 >> (8 * c));
        s->water.color2[c] = (uint8_t)(color2 >> (8 * c));
    }
    record->tag = nullptr;
}

// Returns a complete environment or null. A refusal anywhere in the block frees the partly filled
// environment, and IEnvInit runs only after the whole block has been read. Zero bytes may come
// with null data; the header check then refuses them.
MapEnvironment* EnvDataImport(const float rect[4], uint32_t bytes, const void* data, const char16_t* names) {
    ASSERTMSG(!bytes || data, "!bytes || data");
    Import import;
    ListNames(names, &import.names);
    import.reader = CByteReader(data, bytes);
    import.environment = IEnvCreate(rect);
    if (!ReadBlock(&import)) {
        IEnvFree(import.environment);
        return nullptr;
    }
    IEnvInit(import.environment);
    return import.environment;
}
