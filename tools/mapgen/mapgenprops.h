// The map writer's water and props blocks.
//
// Water (loaded form; the stored form is the same): u32 version 1, u8
// reflection quality. Its noise textures are the chunk's dependency names.
//
// Props: u32 magic, u8 version (17 or 18), then sub-chunks in order: 0 the
// props, 1 collision points, 2 plane owners, 3 portal points (the last three
// in the loaded form only), 4 ids, 6 optional texture names, 255 end. The
// stored form packs a prop into 20 bytes (angles in 256ths of a turn, a
// scale code, 16-bit footprint offsets); the loaded form holds 48 bytes of
// vectors and absolute footprint points, and the path data the client's
// bloat derives from the model files, which the writer takes as given.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <cstdint>
#include <vector>

MapGenBytes MapGenWaterBlock(uint8_t reflectQuality = 1, uint32_t version = 1);

struct MapGenFootprintOffset {
    int16_t dx;
    int16_t dy;
};

struct MapGenProp {
    uint16_t nameIndex; // into the props' dependency names
    float x;
    float y;
    float z;
    uint8_t angleA; // 256ths of a turn
    uint8_t angleB;
    uint8_t angleC;
    uint8_t scaleCode; // scale 1/128 + code x 1.9921875/256
    uint8_t flags;
    std::vector<MapGenFootprintOffset> footprint;
    float radius; // the loaded form's bounding radius
};

struct MapGenCollisionPoint {
    float x;
    float y;
    float z;
    uint32_t plane;
    uint32_t flags; // 0x2 ends a polyline, 0x4 makes the edge to the next a portal
    uint16_t portal;
    uint16_t farPlane;
};

struct MapGenProps {
    uint8_t version = 17;
    std::vector<MapGenProp> props;
    std::vector<MapGenCollisionPoint> collision;
    std::vector<uint16_t> planeOwners = {0};
    std::vector<float> portalPoints;                // x, y pairs
    std::vector<std::pair<uint16_t, uint16_t>> ids; // id, prop index
    bool withTextures = false;
    std::vector<std::pair<uint16_t, uint16_t>> textures; // prop index, name index
};

MapGenBytes MapGenPropsStoredBlock(const MapGenProps& props);
MapGenBytes MapGenPropsBlock(const MapGenProps& props);

// A stored prop's vectors as the loaded form holds them (world up is -z).
struct MapGenPropFrame {
    float up[3];
    float forward[3];
    float scale;
};
MapGenPropFrame MapGenPropFrameOf(const MapGenProp& prop);

// Shore (the same in both stages): u32 magic 0x53484F52, u32 version 3, u32
// chain count, per chain u32 flags (bit 0 closed), f32 height, opacity and
// frequency, u32 point count, the points as f32 pairs and u32 texture
// index into the chunk's dependency names; then the end sub-chunk (tag 255,
// u32 length 0).
struct MapGenShoreChain {
    bool loop = false;
    float height = 0.0f;
    float opacity = 1.0f;
    float frequency = 0.0f;
    std::vector<float> points; // x, y pairs
    uint32_t texture = 0;
};

MapGenBytes MapGenShoreBlock(const std::vector<MapGenShoreChain>& chains, uint32_t version = 3);
