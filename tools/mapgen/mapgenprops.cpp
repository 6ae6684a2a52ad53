// The writer's water and props blocks.

#include "tools/mapgen/mapgenprops.h"

#include <cmath>
#include <cstring>

namespace {

void Put8(MapGenBytes* out, uint8_t value) {
    out->push_back(value);
}

void Put16(MapGenBytes* out, uint16_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

void Put32(MapGenBytes* out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back((uint8_t)(value >> shift));
}

void PutF32(MapGenBytes* out, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    Put32(out, bits);
}

void PutChunk(MapGenBytes* out, bool stored, uint8_t tag, const MapGenBytes& payload) {
    Put8(out, tag);
    if (!stored)
        Put32(out, (uint32_t)payload.size());
    out->insert(out->end(), payload.begin(), payload.end());
}

MapGenBytes Pairs(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    MapGenBytes out;
    Put16(&out, (uint16_t)pairs.size());
    for (const auto& pair : pairs) {
        Put16(&out, pair.first);
        Put16(&out, pair.second);
    }
    return out;
}

MapGenBytes Header(uint8_t version) {
    MapGenBytes out;
    Put32(&out, 0x39583392);
    Put8(&out, version);
    return out;
}

void PutTail(MapGenBytes* out, bool stored, const MapGenProps& props) {
    PutChunk(out, stored, 4, Pairs(props.ids));
    if (props.withTextures) {
        MapGenBytes textures = {0};
        const MapGenBytes pairs = Pairs(props.textures);
        textures.insert(textures.end(), pairs.begin(), pairs.end());
        PutChunk(out, stored, 6, textures);
    }
    PutChunk(out, stored, 255, {});
}

} // namespace

MapGenBytes MapGenWaterBlock(uint8_t reflectQuality, uint32_t version) {
    MapGenBytes out;
    Put32(&out, version);
    Put8(&out, reflectQuality);
    return out;
}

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
    frame.scale = 1.0f / 128 + (float)prop.scaleCode * (1.9921875f / 256);
    return frame;
}

MapGenBytes MapGenPropsStoredBlock(const MapGenProps& props) {
    MapGenBytes out = Header(props.version);
    MapGenBytes list;
    Put16(&list, (uint16_t)props.props.size());
    for (const MapGenProp& prop : props.props) {
        Put16(&list, prop.nameIndex);
        PutF32(&list, prop.x);
        PutF32(&list, prop.y);
        PutF32(&list, prop.z);
        Put8(&list, prop.angleA);
        Put8(&list, prop.angleB);
        Put8(&list, prop.angleC);
        Put8(&list, prop.scaleCode);
        Put8(&list, prop.flags);
        Put8(&list, (uint8_t)prop.footprint.size());
        for (const MapGenFootprintOffset& offset : prop.footprint) {
            Put16(&list, (uint16_t)offset.dx);
            Put16(&list, (uint16_t)offset.dy);
        }
    }
    PutChunk(&out, true, 0, list);
    PutTail(&out, true, props);
    return out;
}

MapGenBytes MapGenPropsBlock(const MapGenProps& props) {
    MapGenBytes out = Header(props.version);
    MapGenBytes list;
    Put16(&list, (uint16_t)props.props.size());
    for (const MapGenProp& prop : props.props) {
        const MapGenPropFrame frame = MapGenPropFrameOf(prop);
        Put16(&list, prop.nameIndex);
        PutF32(&list, prop.x);
        PutF32(&list, prop.y);
        PutF32(&list, prop.z);
        for (float v : frame.up)
            PutF32(&list, v);
        for (float v : frame.forward)
            PutF32(&list, v);
        PutF32(&list, frame.scale);
        PutF32(&list, prop.radius);
        Put8(&list, prop.flags);
        Put8(&list, (uint8_t)prop.footprint.size());
        for (const MapGenFootprintOffset& offset : prop.footprint) {
            PutF32(&list, prop.x + (float)offset.dx);
            PutF32(&list, prop.y + (float)offset.dy);
        }
    }
    PutChunk(&out, false, 0, list);

    MapGenBytes collision;
    Put32(&collision, (uint32_t)props.collision.size());
    for (const MapGenCollisionPoint& point : props.collision) {
        PutF32(&collision, point.x);
        PutF32(&collision, point.y);
        PutF32(&collision, point.z);
        Put32(&collision, point.plane);
        Put32(&collision, point.flags);
        Put16(&collision, point.portal);
        Put16(&collision, point.farPlane);
    }
    PutChunk(&out, false, 1, collision);
    MapGenBytes owners;
    Put32(&owners, (uint32_t)props.planeOwners.size());
    for (uint16_t owner : props.planeOwners)
        Put16(&owners, owner);
    PutChunk(&out, false, 2, owners);
    MapGenBytes portals;
    Put32(&portals, (uint32_t)(props.portalPoints.size() / 2));
    for (float v : props.portalPoints)
        PutF32(&portals, v);
    PutChunk(&out, false, 3, portals);
    PutTail(&out, false, props);
    return out;
}

MapGenBytes MapGenShoreBlock(const std::vector<MapGenShoreChain>& chains, uint32_t version) {
    MapGenBytes out;
    Put32(&out, 0x53484F52);
    Put32(&out, version);
    Put32(&out, (uint32_t)chains.size());
    for (const MapGenShoreChain& chain : chains) {
        Put32(&out, chain.loop ? 1u : 0u);
        PutF32(&out, chain.height);
        PutF32(&out, chain.opacity);
        PutF32(&out, chain.frequency);
        Put32(&out, (uint32_t)(chain.points.size() / 2));
        for (const float value : chain.points)
            PutF32(&out, value);
        Put32(&out, chain.texture);
    }
    Put8(&out, 255);
    Put32(&out, 0);
    return out;
}
