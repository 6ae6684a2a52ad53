// The prop collision build: every prop's footprint and the collision
// polylines of its model file, placed in the world, become the map-wide
// path data.
//
// Ground polylines (plane 0) come first, in prop order, then the polylines of
// the props' walkable layers. A prop with walkable layers takes the next run
// of plane numbers and one owner entry per plane; portal numbers continue
// from prop to prop in the same way. Points are rounded to whole units so
// that the path build's checksum is the same on every machine.

#include "engine/map/props/propsint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "engine/map/mapdata.h"
#include "engine/model/mdlfile.h"
#include "engine/model/model.h"

#include <cmath>
#include <limits>

namespace {

// A model file's collision record, as its collision stream holds it.
struct CollisionRecord {
    uint8_t layer; // 0 ground, else the model's walkable layer from 1
    uint8_t flags; // bit 1 ends a polygon; bits 0-1 stop simplification
    uint8_t portal;
    uint8_t portalLayer;
    float x;
    float y;
    float z;
};

CollisionRecord ReadRecord(const ModelFileRecord& file) {
    CByteReader reader(file.bytes, sizeof(file.bytes));
    CollisionRecord record;
    record.layer = reader.ReadU8();
    record.flags = reader.ReadU8();
    record.portal = reader.ReadU8();
    record.portalLayer = reader.ReadU8();
    record.x = reader.ReadLeF32();
    record.y = reader.ReadLeF32();
    record.z = reader.ReadLeF32();
    return record;
}

struct CachedFile {
    const char16_t* name;
    uint32_t count;
    uint32_t first;
    float radius;
    THashLink m_hashLink;
};

// The simplification keeps a point that lies this far or farther from the
// line through its neighbours.
constexpr float SIMPLIFY_DISTANCE = 2.0f;
// The rounding of the runtime's integer conversion holds this range.
constexpr float POINT_LIMIT = (float)0x1FFFFF;

class CCollisionBuild {
public:
    explicit CCollisionBuild(const PropsNames& names) : m_names(names) {}
    ~CCollisionBuild() {
        for (CachedFile* file : m_files)
            delete file;
    }
    CCollisionBuild(const CCollisionBuild&) = delete;
    CCollisionBuild& operator=(const CCollisionBuild&) = delete;

    bool AddProp(uint32_t propIndex, PropsRecord* record, const Coord2f* footprint);
    void Finish(PropsPathData* path);

private:
    const CachedFile* FindFile(const char16_t name[]);
    void Simplify(const CollisionRecord* records, uint32_t count);
    bool AddPolygons(uint32_t propIndex, const PropsRecord& record, const CachedFile& file);

    const PropsNames& m_names;
    HASH_DECLARE(CachedFile, m_hashLink) m_fileHash;
    TArray<CachedFile*> m_files;
    TArray<CollisionRecord> m_records{64};
    TArray<PropsCollisionPoint> m_ground{10};
    TArray<PropsCollisionPoint> m_layers{10};
    TArray<uint16_t> m_planeOwners{128};
    uint32_t m_layerBase = 0;
    uint32_t m_portalBase = 0;
    TArray<CollisionRecord> m_tmpPointArray{64};
};

// Reads a model file's collision records once, however many props use it.
const CachedFile* CCollisionBuild::FindFile(const char16_t name[]) {
    const uint32_t hash = StrHashI(name);
    if (CachedFile* found =
            m_fileHash.Find(hash, [&](const CachedFile& f) { return !StrCmpI(f.name, name); }))
        return found;
    CachedFile* const file = new CachedFile{name, 0, m_records.Count(), 0.0f, {}};
    m_files.Add(file);
    m_fileHash.Insert(file, hash);

    // An archive file has a model's collision stream once expanded, its
    // stored form before.
    const FileId fileId = ExtractArchiveFileId(name, nullptr);
    if (fileId && !FileExistsId(nullptr, fileId, MDL_STREAM_COLLISION) &&
        !FileExistsId(nullptr, fileId, MDL_STREAM_STORED)) {
        // The game data lacks a model its map places: the props keep their
        // footprints and the map still loads.
        LogPrintA(2, "Prop FileExists: %08x", (unsigned)fileId);
        return file;
    }
    const HFile stream = ModelOpenCollisionFile(name, nullptr);
    if (!stream)
        return file;
    TArray<ModelFileRecord> records;
    TArray<ModelFileRecord> extents;
    ModelReadFileInfo(stream, nullptr, nullptr, &records, &extents);
    FileClose(stream);
    m_records.Reserve(m_records.Count() + records.Count());
    for (const ModelFileRecord& record : records)
        m_records.Add(ReadRecord(record));
    file->count = records.Count();
    // The extent of index 0 is the model's bounding radius; without one the
    // last extent stands for it.
    const ModelFileRecord* radiusExtent = extents.Count() ? &extents.Last() : nullptr;
    for (const ModelFileRecord& extent : extents) {
        if (ByteLoadLe32(extent.bytes) == 0) {
            radiusExtent = &extent;
            break;
        }
    }
    if (radiusExtent)
        file->radius = ByteLoadLeF32(radiusExtent->bytes + 4);
    return file;
}

bool Droppable(const CollisionRecord& anchor, const CollisionRecord& c, const CollisionRecord& n) {
    if ((c.flags & PROPS_POINT_LAST) || c.flags != anchor.flags || c.layer != anchor.layer ||
        c.portal != anchor.portal)
        return false;
    float nx = n.y - anchor.y;
    float ny = anchor.x - n.x;
    float scale = nx * nx + ny * ny;
    MathReciprocalSqrt(&scale);
    nx *= scale;
    ny *= scale;
    const float distance = std::fabs((nx * c.x + ny * c.y) - (nx * anchor.x + ny * anchor.y));
    return distance < SIMPLIFY_DISTANCE;
}

// Drops the points that lie nearly on the line between their neighbours;
// the last point and points whose flags end or pin a polygon stay.
void CCollisionBuild::Simplify(const CollisionRecord* records, uint32_t count) {
    m_tmpPointArray.Clear();
    if (!count)
        return;
    uint32_t anchor = 0;
    m_tmpPointArray.Add(records[0]);
    uint32_t next = 1;
    while (next < count) {
        if (!(records[anchor].flags & 0x3)) {
            while (next + 1 < count && Droppable(records[anchor], records[next], records[next + 1]))
                ++next;
        }
        anchor = next;
        m_tmpPointArray.Add(records[next]);
        ++next;
    }
}

bool RoundPoint(float value, float* rounded) {
    if (!(std::fabs(value) <= POINT_LIMIT))
        return false;
    *rounded = (float)MathRoundInt(value);
    return true;
}

bool CCollisionBuild::AddPolygons(uint32_t propIndex, const PropsRecord& record, const CachedFile& file) {
    Simplify(m_records.Data() + file.first, file.count);
    const float s = record.scale;
    const float fx = record.forward.x;
    const float fy = record.forward.y;
    const float inf = std::numeric_limits<float>::infinity();
    Coord3f previous = {inf, inf, inf};
    uint32_t previousLayer = 255;
    uint32_t previousClosed = 0;
    uint32_t maxLayer = 0;
    uint32_t maxPortal = 0;
    for (const CollisionRecord& r : m_tmpPointArray) {
        PropsCollisionPoint point = {};
        // The model's +y axis points along the prop's forward vector.
        if (!RoundPoint(record.position.x + s * (fy * r.x + fx * r.y), &point.x) ||
            !RoundPoint(record.position.y + s * (fy * r.y - fx * r.x), &point.y)) {
            LogPrint(2, u"Props: collision point of prop %u out of range", propIndex);
            m_tmpPointArray.Clear();
            return false;
        }
        point.z = record.position.z + s * r.z;
        if (point.x == previous.x && point.y == previous.y && point.z == previous.z &&
            r.layer == previousLayer && !previousClosed)
            continue;
        previous = {point.x, point.y, point.z};
        previousLayer = r.layer;
        previousClosed = r.flags & PROPS_POINT_LAST;
        point.plane = r.layer ? r.layer + m_layerBase : 0;
        point.flags = r.flags;
        if (r.portal) {
            point.portal = (uint16_t)(r.portal + m_portalBase);
            point.farPlane = (uint16_t)(r.portalLayer ? r.portalLayer + m_layerBase : 0);
            point.flags |= PROPS_POINT_PORTAL;
            maxPortal = r.portal > maxPortal ? r.portal : maxPortal;
        }
        maxLayer = r.layer > maxLayer ? r.layer : maxLayer;
        (r.layer ? m_layers : m_ground).Add(point);
    }
    m_tmpPointArray.Clear();
    m_portalBase += maxPortal;
    if (maxLayer) {
        const uint32_t oldCount = m_planeOwners.Count();
        m_planeOwners.SetCount(m_layerBase + maxLayer + 1);
        for (uint32_t i = oldCount; i < m_planeOwners.Count(); ++i)
            m_planeOwners[i] = 0;
        for (uint32_t plane = m_layerBase + 1; plane <= m_layerBase + maxLayer; ++plane)
            m_planeOwners[plane] = (uint16_t)propIndex;
        m_layerBase += maxLayer;
    }
    return true;
}

bool CCollisionBuild::AddProp(uint32_t propIndex, PropsRecord* record, const Coord2f* footprint) {
    if (record->nameIndex >= m_names.Count()) {
        LogPrint(2, u"Props: prop %u names model %u of %u", propIndex, record->nameIndex, m_names.Count());
        return false;
    }
    const CachedFile* const file = FindFile(m_names.Get(record->nameIndex));
    for (uint32_t i = 0; i < record->footprintCount; ++i) {
        const bool last = i + 1 == record->footprintCount;
        m_ground.Add({footprint[i].x, footprint[i].y, 0.0f, 0, last ? PROPS_POINT_LAST : 0u, 0, 0});
    }
    record->radius = record->scale * file->radius;
    if (file->count && !(record->flags & PROP_FLAG_NO_COLLISION))
        return AddPolygons(propIndex, *record, *file);
    return true;
}

void CCollisionBuild::Finish(PropsPathData* path) {
    path->points.Clear();
    path->points.AddRange(m_ground.Data(), m_ground.Count());
    path->points.AddRange(m_layers.Data(), m_layers.Count());
    path->planeOwners.Clear();
    path->planeOwners.AddRange(m_planeOwners.Data(), m_planeOwners.Count());
    path->portalPoints.Clear();
    // A portal flag on the last ground point has no edge to give.
    for (uint32_t i = 0; i + 1 < m_ground.Count(); ++i) {
        if (!(m_ground[i].flags & PROPS_POINT_PORTAL))
            continue;
        path->portalPoints.Add({m_ground[i].x, m_ground[i].y});
        path->portalPoints.Add({m_ground[i + 1].x, m_ground[i + 1].y});
    }
}

} // namespace

void IPropsIndexNames(const char16_t* names, PropsNames* out) {
    out->list = names;
    out->offsets.Clear();
    if (!names)
        return;
    for (uint32_t at = 0; names[at]; at += StrLen(names + at) + 1)
        out->offsets.Add(at);
}

bool IPropsBuildCollision(TArray<PropsRecord>* records, const TArray<Coord2f>& footprints,
                          const PropsNames& names, MapProgress* progress, PropsPathData* path) {
    ASSERT(records);
    ASSERT(path);
    if (records->Count() && !names.Count()) {
        LogPrint(2, u"Props: %u props without model names", records->Count());
        return false;
    }
    CCollisionBuild build(names);
    const float share = records->Count() ? 1.0f / (float)records->Count() : 1.0f;
    for (uint32_t i = 0; i < records->Count(); ++i) {
        PropsRecord& record = (*records)[i];
        if (progress)
            MapProgressPush(progress, share);
        const bool added = build.AddProp(i, &record, footprints.Data() + record.firstFootprint);
        if (progress)
            MapProgressPop(progress);
        if (!added)
            return false;
    }
    build.Finish(path);
    return true;
}
