// The path data bloat: the stored block (start points and the server's
// checksum) becomes the full path map, rebuilt from the map's other
// components.
//
// The walls of plane 0 come from the terrain flood, the collision polygons
// and the props' footprints; the props' walkable layers add planes of their
// own, joined to the ground through portals. Ground-cover placements become
// the obstacle grid. The checksum of the rebuilt planes and obstacles is
// compared with the server's, which computed it from the same inputs: a
// client whose data differ walks differently from the server and says so.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/crc.h"
#include "engine/map/collision/collision.h"
#include "engine/map/mapdata.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mapchunk.h"
#include "engine/map/terrain/trn.h"
#include "engine/map/zones/zones.h"

#include <cstring>

namespace {

// Reads the stored block chunk by chunk and appends the full block to out, with a Converter
// carrying inputs and intermediate results from step to step. The start points come first because
// both the terrain flood and the seeds need them. The planes and the obstacles each fold the CRC
// of their finished payload into the checksum by XOR, so the sync step must follow both.
// PathBlockChecksum computes the same value again from a finished block. A failed step stops the
// conversion and leaves what was already written in out.
enum : uint32_t {
    TAG_STARTS = 7,
    TAG_PLANES = 8,
    TAG_PROP_PLANES = 12,
    TAG_OBSTACLES = 13,
    TAG_SYNC = 14,
};

// Seeds are kept in 16 bits of quarter units: starts beyond this cannot be
// one.
constexpr float SEED_LIMIT = 131071.0f;
// Ground cover of these levels and above is large enough to walk around.
constexpr uint32_t OBSTACLE_MIN_LEVEL = 2;

// The pointers are borrowed for one PathDataStrip call and nothing here frees them. props and
// zones may be null: the steps that use them test for it.
struct Converter {
    uint8_t version;
    PathRect rect;
    uint32_t flags;
    const CTerrain* terrain;
    const MapProps* props;
    MapZones* zones;
    const MapCollision* collision;
    MapProgress* progress;
    CByteReader* strip;
    TArray<uint8_t>* out;

    // Starts at 0, the neutral value of XOR.
    uint32_t checksum = 0;
    TArray<Coord2f> starts;
    // Segments, portals and seeds must each lie in ascending plane order, since BuildPlanes hands
    // them out as consecutive runs.
    TArray<PathBuildSegment> segments = TArray<PathBuildSegment>(4);
    TArray<PathBuildPortal> portals = TArray<PathBuildPortal>(16);
    TArray<PathBuildSeed> seeds = TArray<PathBuildSeed>(10);
    // Filled by Gather, compared with the number of planes built and then written as a chunk of
    // its own.
    TArray<uint16_t> propPlanes = TArray<uint16_t>(128);
};

void PutU8(TArray<uint8_t>* out, uint8_t v) {
    out->Add(v);
}

void PutU16(TArray<uint8_t>* out, uint16_t v) {
    uint8_t bytes[2];
    ByteStoreLe16(bytes, v);
    out->AddRange(bytes, 2);
}

void PutU32(TArray<uint8_t>* out, uint32_t v) {
    uint8_t bytes[4];
    ByteStoreLe32(bytes, v);
    out->AddRange(bytes, 4);
}

// Copies the bits, so a start point is stored exactly as it was read.
void PutF32(TArray<uint8_t>* out, float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    PutU32(out, bits);
}

// Always false, so a step can log and fail in one return statement.
bool Refuse(const char16_t* what) {
    LogPrint(2, u"PathDataStrip: %s", what);
    return false;
}

// The checksum covers a chunk's payload: everything after its header.
uint32_t PayloadCrc(const TArray<uint8_t>& out, uint32_t lengthPosition) {
    // lengthPosition is where the chunk's 4-byte length lies, the last field of the header. The
    // length itself is outside the checksum and may be patched later.
    const uint32_t start = lengthPosition + 4;
    return CrcCompute(0, out.Data() + start, out.Count() - start);
}

// The stored header has 9 bytes, with the version in one; the written one has 12, with the version
// in four. PathBlockChecksum skips those 12.
bool ConvertHeader(Converter* c) {
    const uint32_t magic = c->strip->ReadLe32();
    const uint8_t version = c->strip->ReadU8();
    const uint32_t sequence = c->strip->ReadLe32();
    if (c->strip->Failed())
        return Refuse(u"block shorter than its header");
    if (magic != PATH_MAGIC) {
        LogPrint(2, u"PathDataStrip: Invalid signature (expected %x, found %x)", PATH_MAGIC, magic);
        return false;
    }
    if (version != PATH_VERSION) {
        LogPrint(2, u"PathDataStrip: Invalid version (found %u, expected %u)", (uint32_t)version,
                 PATH_VERSION);
        return false;
    }
    PutU32(c->out, magic);
    PutU32(c->out, PATH_VERSION);
    PutU32(c->out, sequence);
    return true;
}

bool ConvertStarts(Converter* c) {
    if (!MapChunkRead(MAP_STAGE_STRIP, c->strip, TAG_STARTS, nullptr))
        return Refuse(u"no start points");
    const uint16_t count = c->strip->ReadLe16();
    // Each start is two floats of 4 bytes. The check comes before the array is sized and spares
    // one per read.
    if (c->strip->Failed() || (uint64_t)count * 8 > c->strip->Remaining())
        return Refuse(u"data end inside the start points");
    c->starts.SetCount(count);
    // The length is known in advance and needs no patching: 3 starts give 2 + 8 * 3 = 26 bytes.
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_STARTS, 2 + 8u * count, nullptr, c->out);
    PutU16(c->out, count);
    for (Coord2f& start : c->starts) {
        start.x = c->strip->ReadLeF32();
        start.y = c->strip->ReadLeF32();
        PutF32(c->out, start.x);
        PutF32(c->out, start.y);
    }
    return true;
}

// Seeds lie on a grid of 4 units, rounded towards the origin.
double SeedCoordinate(float v) {
    // The integer division drops the remainder towards zero: 7 becomes 4 and -7 becomes -4. Values
    // within SEED_LIMIT round to at most 131071, and 131071 / 4 = 32767 still fits in 16 bits.
    const int16_t quarter = (int16_t)(MathRoundInt(v) / 4);
    return 4.0 * quarter;
}

bool AddStartSeeds(Converter* c) {
    for (const Coord2f& start : c->starts) {
        // Written as a negated "inside" test so that a NaN coordinate is refused too.
        if (!(start.x < SEED_LIMIT && start.x > -SEED_LIMIT && start.y < SEED_LIMIT &&
              start.y > -SEED_LIMIT)) {
            LogPrint(2, u"PathDataStrip: start point (%g, %g) outside the seed range", (double)start.x,
                     (double)start.y);
            return false;
        }
        // Start seeds belong to plane 0 and therefore have to be added before those of
        // ConvertSources.
        c->seeds.Add({SeedCoordinate(start.x), SeedCoordinate(start.y), 0});
    }
    return true;
}

// Joins each source point to the next one into a segment, unless the point is a seed or ends its
// chain.
void ConvertSources(Converter* c, const TArray<PathSegmentSource>& sources) {
    uint32_t portalBase = 0;
    for (uint32_t i = 0; i < sources.Count(); ++i) {
        const PathSegmentSource& r = sources[i];
        const int16_t plane = (int16_t)(r.plane & 0xFFFF);
        // Portal indices count from 0 on each plane. If plane 0 has 5 portals, the first portal of
        // plane 1 gets 5 - 5 = 0.
        if (!i || plane != (int16_t)(sources[i - 1].plane & 0xFFFF))
            portalBase = c->portals.Count();
        if (r.flags & PATH_SEGMENT_SEED) {
            c->seeds.Add({r.x, r.y, plane});
            continue;
        }
        // The block's last point has no next one to join, ended or not.
        if ((r.flags & PATH_SEGMENT_END) || i + 1 == sources.Count())
            continue;
        const PathSegmentSource& n = sources[i + 1];
        uint16_t portal = PATH_NO_PORTAL;
        bool reversed;
        PathBuildSegment segment =
            PathBuildSegmentMake(r.x, r.y, n.x, n.y, (uint16_t)plane, portal, &reversed);
        // Dropped before a portal is added, so no portal is left without its segment and the
        // indices stay in step.
        if (segment.vector.x == 0 && segment.vector.y == 0) {
            LogPrint(0, u"Degenerate pathing segment at (%g, %g)", segment.start.x, segment.start.y);
            continue;
        }
        if (r.flags & PATH_SEGMENT_PORTAL) {
            portal = (uint16_t)(c->portals.Count() - portalBase);
            uint8_t sides = 0;
            // The sides are relative to the segment's direction. When making the segment swapped
            // its ends the bits swap as well: side A alone gives 1, or 2 if reversed.
            if (r.flags & PATH_SEGMENT_SIDE_A)
                sides |= reversed ? 2 : 1;
            if (r.flags & PATH_SEGMENT_SIDE_B)
                sides |= reversed ? 1 : 2;
            c->portals.Add({(uint16_t)plane, r.targetPlane, r.pairId, sides});
        }
        // Set afterwards, because the portal's index and sides depend on the segment already made.
        segment.portal = portal;
        c->segments.Add(segment);
    }
}

// Collects the input of the plane builder. The order matters: flood walls go into the segments
// first, then the start seeds, then the sources of collision and props, so that plane 0 leads each
// list.
bool Gather(Converter* c) {
    TArray<PathSegmentSource> sources;
    TArray<Coord2f> portalPoints;
    // Portal points from here and from the props are gathered before the flood, which takes them
    // as input beside the starts.
    CollisionGetPathSegments(c->collision, &sources, &portalPoints);
    if (c->props) {
        TArray<PropsCollisionPoint> points;
        MapPropsGetPathPoints(c->props, &points, &portalPoints);
        for (const PropsCollisionPoint& p : points)
            sources.Add({p.x, p.y, p.z, p.plane, p.flags, p.portal, p.farPlane});
    }

    // The terrain's grid is sized from the map rectangle, as the terrain
    // sized it.
    TrnDims dims = {};
    TrnRect terrainRect;
    TrnComputeDims({c->rect.x0, c->rect.y0, c->rect.x1, c->rect.y1}, &dims, &terrainRect);
    TArray<float> heights;
    heights.SetCount(dims.x * dims.y);
    TrnCopyHeights(c->terrain, &dims, heights.Data());
    const PathFloodTerrain terrain = {dims.x, dims.y, heights.Data(), c->rect.x0, c->rect.y1};
    PathFloodTerrainWalls(c->version, terrain, (c->flags & 1) != 0, c->starts.Count(), c->starts.Data(),
                          portalPoints.Count(), portalPoints.Data(), &c->segments);
    // Tests the flood alone, as the collision and prop segments are not converted yet.
    if (!c->segments.Count())
        return Refuse(u"the terrain flood gave no segment");
    if (!AddStartSeeds(c))
        return false;
    ConvertSources(c, sources);
    if (c->props) {
        uint32_t count = 0;
        const uint16_t* const owners = MapPropsGetPlaneOwners(c->props, &count);
        c->propPlanes.AddRange(owners, count);
    }
    return true;
}

// How many records from first on lie on plane.
template <class T>
uint32_t RunOf(const TArray<T>& items, uint32_t first, uint32_t plane) {
    // The cast lets signed and unsigned plane fields compare alike. The result is 0 when the next
    // record lies on another plane or the list is at its end.
    uint32_t end = first;
    while (end < items.Count() && (uint16_t)items[end].plane == plane)
        ++end;
    return end - first;
}

bool BuildPlanes(Converter* c, uint32_t* planeCount) {
    // One extents object serves all the planes of the map. It is destroyed after the loop, which
    // is why failures break instead of returning.
    PathPortalExtents* const extents = PathPortalExtentsCreate();
    uint32_t segmentAt = 0;
    uint32_t portalAt = 0;
    uint32_t seedAt = 0;
    bool built = true;
    for (uint32_t plane = 0;; ++plane) {
        const uint32_t segmentCount = RunOf(c->segments, segmentAt, plane);
        const uint32_t portalCount = RunOf(c->portals, portalAt, plane);
        const uint32_t seedCount = RunOf(c->seeds, seedAt, plane);
        // Plane 0 takes the whole share of the progress; the planes after it add none.
        MapProgressPush(c->progress, plane ? 0.0f : 1.0f);
        built = PathMapBuild(MAP_STAGE_BLOAT, plane, c->segments.Data() + segmentAt, segmentCount,
                             c->portals.Data() + portalAt, portalCount, c->seeds.Data() + seedAt, seedCount,
                             c->progress, extents, c->out);
        MapProgressPop(c->progress);
        if (!built) {
            LogPrint(2, u"Failed to build path map for map index %d", plane);
            break;
        }
        *planeCount = plane + 1;
        // Advanced after a successful build, so the next plane's runs begin where these ended.
        segmentAt += segmentCount;
        portalAt += portalCount;
        seedAt += seedCount;
        // The segments decide when the map is complete: a plane without walls at the end is not
        // built, even if portals or seeds name it.
        if (segmentAt == c->segments.Count())
            break;
        // Planes come in order, each with walls: a gap or a step back is
        // data no build can follow.
        if (c->segments[segmentAt].plane != plane + 1) {
            LogPrint(2, u"PathDataStrip: segments of plane %u follow plane %u",
                     (uint32_t)c->segments[segmentAt].plane, plane);
            built = false;
            break;
        }
    }
    PathPortalExtentsDestroy(extents);
    return built;
}

bool ConvertPlanes(Converter* c) {
    MapProgressPush(c->progress, 0.2f);
    const bool gathered = Gather(c);
    MapProgressPop(c->progress);
    if (!gathered)
        return false;

    uint32_t lengthAt;
    // The length and the plane count are written as 0 and filled in once known. They are
    // remembered as positions, not pointers, because out may move as it grows.
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_PLANES, 0, &lengthAt, c->out);
    const uint32_t countAt = c->out->Count();
    PutU32(c->out, 0);
    uint32_t planeCount = 0;
    MapProgressPush(c->progress, 0.8f);
    bool built = BuildPlanes(c, &planeCount);
    MapProgressPop(c->progress);
    // The count has to be in place before the CRC is taken, since it is part of the payload.
    ByteStoreLe32(c->out->Data() + countAt, planeCount);
    // With fewer planes than owners, some entries of propPlanes would have no plane to refer to.
    if (built && planeCount < c->propPlanes.Count()) {
        LogPrint(2,
                 u"This map has %u pathable props but only %u pathing maps were built. This can happen when "
                 u"there are props that have nothing but degenerate pathing segments. Check for props that "
                 u"have been placed in ways that would invalidate their pathing.",
                 c->propPlanes.Count(), planeCount);
        built = false;
    }
    if (!built)
        return false;
    c->checksum ^= PayloadCrc(*c->out, lengthAt);
    MapChunkPatchLength(MAP_STAGE_BLOAT, lengthAt, c->out);
    return true;
}

// Two bytes for the count and two for each owner: 3 owners take 8 bytes. This chunk does not enter
// the checksum.
void ConvertPropPlanes(Converter* c) {
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_PROP_PLANES, 2 * c->propPlanes.Count() + 2, nullptr, c->out);
    PutU16(c->out, (uint16_t)c->propPlanes.Count());
    for (uint16_t owner : c->propPlanes)
        PutU16(c->out, owner);
}

// The placement records the obstacle grid reads: the definition's name (not
// kept), the position, the two orientation rows, the radius and the scale.
void PlacementRecord(const ZonePlacementInfo& info, uint8_t record[PATH_PLACEMENT_BYTES]) {
    // Clears the whole record, so the name's 4 bytes and whatever follows the floats have a fixed
    // value.
    memset(record, 0, PATH_PLACEMENT_BYTES);
    const float values[] = {info.position.x, info.position.y, info.position.z, info.row2.x,
                            info.row2.y,     info.row2.z,     info.row3.x,     info.row3.y,
                            info.row3.z,     info.radius,     info.scale};
    // Eleven floats from byte 4 to byte 48. IPathObstacleBuild finds the position and radius by
    // fixed offsets, so this order must not change on its own.
    for (uint32_t i = 0; i < 11; ++i) {
        uint32_t bits;
        memcpy(&bits, &values[i], 4);
        ByteStoreLe32(record + 4 + 4 * i, bits);
    }
}

bool ConvertObstacles(Converter* c) {
    uint32_t lengthAt;
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_OBSTACLES, 0, &lengthAt, c->out);
    TArray<ZonePlacementInfo> placements;
    // Without zones the list stays empty, and a grid without circles is still written.
    if (c->zones)
        ZoneGetPlacements(c->zones, OBSTACLE_MIN_LEVEL, false, &placements);
    TArray<uint8_t> records;
    records.SetCount(placements.Count() * PATH_PLACEMENT_BYTES);
    for (uint32_t i = 0; i < placements.Count(); ++i)
        PlacementRecord(placements[i], records.Data() + i * PATH_PLACEMENT_BYTES);
    PathObstacleGrid grid;
    if (!IPathObstacleBuild(c->rect, placements.Count(), records.Data(), &grid))
        return false;
    IPathObstacleWrite(grid, c->out);
    // Taken after the grid is written and over the payload alone, as for the planes.
    c->checksum ^= PayloadCrc(*c->out, lengthAt);
    MapChunkPatchLength(MAP_STAGE_BLOAT, lengthAt, c->out);
    return true;
}

bool ConvertSync(Converter* c) {
    if (!MapChunkRead(MAP_STAGE_STRIP, c->strip, TAG_SYNC, nullptr))
        return Refuse(u"no checksum");
    const uint32_t serverChecksum = c->strip->ReadLe32();
    // The stored byte after the checksum is read past and not kept; the written block gets its own
    // flag in that place.
    c->strip->ReadU8();
    if (c->strip->Failed())
        return Refuse(u"data end inside the checksum");
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_SYNC, 5, nullptr, c->out);
    PutU32(c->out, serverChecksum);
    // A mismatch is recorded as 1 and does not fail the conversion.
    PutU8(c->out, serverChecksum != c->checksum ? 1 : 0);
    return true;
}

bool ConvertEnd(Converter* c) {
    if (!MapChunkRead(MAP_STAGE_STRIP, c->strip, MAP_CHUNK_TAG_END, nullptr))
        return Refuse(u"no end");
    MapChunkWrite(MAP_STAGE_BLOAT, MAP_CHUNK_TAG_END, 0, nullptr, c->out);
    return true;
}

} // namespace

bool PathDataStrip(const PathStripInput& input, uint32_t bytes, const void* data, MapProgress* progress,
                   TArray<uint8_t>* out) {
    ASSERTMSG(out, "out");
    ASSERTMSG(progress, "progress");
    // Null data counts as an empty block and fails at the header.
    CByteReader strip(data, data ? bytes : 0);
    Converter c;
    c.version = input.version;
    c.rect = input.rect;
    c.flags = input.flags;
    c.terrain = input.terrain;
    c.props = input.props;
    c.zones = input.zones;
    c.collision = input.collision;
    c.progress = progress;
    c.strip = &strip;
    c.out = out;
    // The short-circuit fixes the order: each step reads from where the one before it left strip.
    if (!ConvertHeader(&c) || !ConvertStarts(&c) || !ConvertPlanes(&c))
        return false;
    ConvertPropPlanes(&c);
    return ConvertObstacles(&c) && ConvertSync(&c) && ConvertEnd(&c);
}

// False when the chunks run out before an end chunk; checksum is then left untouched.
bool PathBlockChecksum(uint32_t bytes, const void* data, uint32_t* checksum) {
    ASSERTMSG(checksum, "checksum");
    CByteReader block(data, data ? bytes : 0);
    block.Skip(12);
    uint32_t value = 0;
    uint32_t tag, length;
    while (MapChunkReadHeader(MAP_STAGE_BLOAT, &block, &tag, &length)) {
        if (tag == MAP_CHUNK_TAG_END) {
            *checksum = value;
            return true;
        }
        // The payload begins where the reader stands after the header: with 100 bytes in all and
        // 80 remaining, at offset 20.
        const uint8_t* const payload = (const uint8_t*)data + (bytes - block.Remaining());
        // These must stay the same chunks whose CRC the conversion folds in, or the two checksums
        // no longer agree. XOR makes their order irrelevant.
        if (tag == TAG_PLANES || tag == TAG_OBSTACLES)
            value ^= CrcCompute(0, payload, length);
        block.Skip(length);
    }
    return false;
}
