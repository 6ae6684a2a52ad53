// The writer's water and props blocks.

#include "tools/mapgen/mapgenprops.h"
#include "tools/mapgen/mapgenbytes.h"

#include <cmath>
#include <cstring>

namespace {

// The u16 count makes the list self-delimiting: two pairs take 10 bytes.
MapGenBytes Pairs(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    MapGenBytes out;
    MapGenPut16(&out, (uint16_t)pairs.size());
    for (const auto& pair : pairs) {
        MapGenPut16(&out, pair.first);
        MapGenPut16(&out, pair.second);
    }
    return out;
}

// Both forms start with these five bytes; the version is one byte in either.
MapGenBytes Header(uint8_t version) {
    MapGenBytes out;
    MapGenPut32(&out, 0x39583392);
    MapGenPut8(&out, version);
    return out;
}

// Ends both forms of the block, so a change here reaches stored and loaded files alike. The stored
// flag has to match the form of the chunks already in out.
void PutTail(MapGenBytes* out, bool stored, const MapGenProps& props) {
    MapGenPutChunk(out, stored, 4, Pairs(props.ids));
    // Without textures chunk 6 is left out altogether; with the flag set and no pairs it is still
    // written, as a zero byte and a zero count.
    if (props.withTextures) {
        MapGenBytes textures = {0};
        const MapGenBytes pairs = Pairs(props.textures);
        textures.insert(textures.end(), pairs.begin(), pairs.end());
        MapGenPutChunk(out, stored, 6, textures);
    }
    MapGenPutChunk(out, stored, 255, {});
}

} // namespace

// Five bytes in all, with neither a magic number nor sub-chunks.
MapGenBytes MapGenWaterBlock(uint8_t reflectQuality, uint32_t version) {
    MapGenBytes out;
    MapGenPut32(&out, version);
    MapGenPut8(&out, reflectQuality);
    return out;
}

// Turns the byte codes into two perpendicular unit vectors and a scale. All angles zero give
// forward (0, 1, 0) and up (0, 0, -1), so up is towards negative z. An angleC of 64, a quarter
// turn, swings forward to about (1, 0, 0) and leaves up alone.
MapGenPropFrame MapGenPropFrameOf(const MapGenProp& prop) {
    const float step = 6.28318530717959f / 256.0f;
    const float ax = (float)prop.angleA * step;
    const float ay = (float)prop.angleB * step;
    const float az = (float)prop.angleC * step;
    const float sx = std::sin(ax), cx = std::cos(ax);
    const float sy = std::sin(ay), cy = std::cos(ay);
    const float sz = std::sin(az), cz = std::cos(az);
    MapGenPropFrame frame;
    frame.forward[0] = sz * cy - cz * sx * sy;
    frame.forward[1] = cz * cx;
    frame.forward[2] = -sz * sy - cz * sx * cy;
    frame.up[0] = -sy * cx;
    frame.up[1] = -sx;
    frame.up[2] = -cy * cx;
    // Code 0 gives 1/128, so the scale never reaches zero. Code 128 gives 1.00390625; no code
    // gives exactly 1.
    frame.scale = 1.0f / 128 + (float)prop.scaleCode * (1.9921875f / 256);
    return frame;
}

// Keeps angles, scale and footprint offsets in their compact codes: 20 bytes a prop plus 4 an
// offset. The radius and the collision, owner and portal tables are not written.
MapGenBytes MapGenPropsStoredBlock(const MapGenProps& props) {
    MapGenBytes out = Header(props.version);
    MapGenBytes list;
    MapGenPut16(&list, (uint16_t)props.props.size());
    for (const MapGenProp& prop : props.props) {
        MapGenPut16(&list, prop.nameIndex);
        MapGenPutF32(&list, prop.x);
        MapGenPutF32(&list, prop.y);
        MapGenPutF32(&list, prop.z);
        MapGenPut8(&list, prop.angleA);
        MapGenPut8(&list, prop.angleB);
        MapGenPut8(&list, prop.angleC);
        MapGenPut8(&list, prop.scaleCode);
        MapGenPut8(&list, prop.flags);
        MapGenPut8(&list, (uint8_t)prop.footprint.size());
        for (const MapGenFootprintOffset& offset : prop.footprint) {
            MapGenPut16(&list, (uint16_t)offset.dx);
            MapGenPut16(&list, (uint16_t)offset.dy);
        }
    }
    MapGenPutChunk(&out, true, 0, list);
    PutTail(&out, true, props);
    return out;
}

// Writes the same props with their frames worked out, 48 bytes each plus 8 a footprint point, then
// the tables that only this form has.
MapGenBytes MapGenPropsBlock(const MapGenProps& props) {
    MapGenBytes out = Header(props.version);
    MapGenBytes list;
    MapGenPut16(&list, (uint16_t)props.props.size());
    for (const MapGenProp& prop : props.props) {
        const MapGenPropFrame frame = MapGenPropFrameOf(prop);
        MapGenPut16(&list, prop.nameIndex);
        MapGenPutF32(&list, prop.x);
        MapGenPutF32(&list, prop.y);
        MapGenPutF32(&list, prop.z);
        // Up goes before forward, the reverse of the order in which the frame is computed.
        for (float v : frame.up)
            MapGenPutF32(&list, v);
        for (float v : frame.forward)
            MapGenPutF32(&list, v);
        MapGenPutF32(&list, frame.scale);
        MapGenPutF32(&list, prop.radius);
        MapGenPut8(&list, prop.flags);
        MapGenPut8(&list, (uint8_t)prop.footprint.size());
        for (const MapGenFootprintOffset& offset : prop.footprint) {
            // Offsets become map positions here: x = 100.5 with dx = -32 gives 68.5.
            MapGenPutF32(&list, prop.x + (float)offset.dx);
            MapGenPutF32(&list, prop.y + (float)offset.dy);
        }
    }
    MapGenPutChunk(&out, false, 0, list);

    MapGenBytes collision;
    MapGenPut32(&collision, (uint32_t)props.collision.size());
    for (const MapGenCollisionPoint& point : props.collision) {
        MapGenPutF32(&collision, point.x);
        MapGenPutF32(&collision, point.y);
        MapGenPutF32(&collision, point.z);
        MapGenPut32(&collision, point.plane);
        MapGenPut32(&collision, point.flags);
        MapGenPut16(&collision, point.portal);
        MapGenPut16(&collision, point.farPlane);
    }
    MapGenPutChunk(&out, false, 1, collision);
    MapGenBytes owners;
    MapGenPut32(&owners, (uint32_t)props.planeOwners.size());
    for (uint16_t owner : props.planeOwners)
        MapGenPut16(&owners, owner);
    MapGenPutChunk(&out, false, 2, owners);
    MapGenBytes portals;
    // The list is flat, two floats an entry, so it needs an even length: six floats are counted as
    // 3.
    MapGenPut32(&portals, (uint32_t)(props.portalPoints.size() / 2));
    for (float v : props.portalPoints)
        MapGenPutF32(&portals, v);
    MapGenPutChunk(&out, false, 3, portals);
    PutTail(&out, false, props);
    return out;
}

// Plain fields rather than tagged chunks: a chain takes 24 bytes plus 8 a point, and its texture
// can only be found by way of the point count before it.
MapGenBytes MapGenShoreBlock(const std::vector<MapGenShoreChain>& chains, uint32_t version) {
    MapGenBytes out;
    MapGenPut32(&out, 0x53484F52);
    MapGenPut32(&out, version);
    MapGenPut32(&out, (uint32_t)chains.size());
    for (const MapGenShoreChain& chain : chains) {
        MapGenPut32(&out, chain.loop ? 1u : 0u);
        MapGenPutF32(&out, chain.height);
        MapGenPutF32(&out, chain.opacity);
        MapGenPutF32(&out, chain.frequency);
        MapGenPut32(&out, (uint32_t)(chain.points.size() / 2));
        for (const float value : chain.points)
            MapGenPutF32(&out, value);
        MapGenPut32(&out, chain.texture);
    }
    // The end marker, a tag byte and a zero length, is written even without chains, which makes an
    // empty block 17 bytes.
    MapGenPut8(&out, 255);
    MapGenPut32(&out, 0);
    return out;
}
