// The map writer's byte putters.

#include "tools/mapgen/mapgenbytes.h"

#include <cstring>

// Every putter appends at the end of the caller's block, and the multi-byte ones split values by
// shifts, low byte first, so the output does not depend on the host's byte order.
void MapGenPut8(MapGenBytes* out, uint8_t value) {
    out->push_back(value);
}

void MapGenPut16(MapGenBytes* out, uint16_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

void MapGenPut32(MapGenBytes* out, uint32_t value) {
    // 0x39871124 goes out as 24 11 87 39.
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back((uint8_t)(value >> shift));
}

void MapGenPutF32(MapGenBytes* out, float value) {
    uint32_t bits;
    // Copies the bit pattern, where a cast would convert the number: 1.0f becomes 0x3F800000, not
    // 1.
    memcpy(&bits, &value, sizeof(bits));
    MapGenPut32(out, bits);
}

void MapGenPutLongChunk(MapGenBytes* out, uint8_t tag, const MapGenBytes& payload) {
    MapGenPut8(out, tag);
    // Counts the payload alone, without the tag and length's five bytes.
    MapGenPut32(out, (uint32_t)payload.size());
    out->insert(out->end(), payload.begin(), payload.end());
}

// With no length written, the payload's own counts must tell where it ends.
void MapGenPutShortChunk(MapGenBytes* out, uint8_t tag, const MapGenBytes& payload) {
    MapGenPut8(out, tag);
    out->insert(out->end(), payload.begin(), payload.end());
}

void MapGenPutChunk(MapGenBytes* out, bool stored, uint8_t tag, const MapGenBytes& payload) {
    if (stored)
        MapGenPutShortChunk(out, tag, payload);
    else
        MapGenPutLongChunk(out, tag, payload);
}
