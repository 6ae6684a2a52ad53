// The map writer's byte putters: little-endian fields and sub-chunks appended
// to a block, one set for every block builder so that all of them lay a field
// out the same way.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <cstdint>

void MapGenPut8(MapGenBytes* out, uint8_t value);
void MapGenPut16(MapGenBytes* out, uint16_t value);
void MapGenPut32(MapGenBytes* out, uint32_t value);
void MapGenPutF32(MapGenBytes* out, float value);

// A long-form sub-chunk: tag, u32 length, payload.
void MapGenPutLongChunk(MapGenBytes* out, uint8_t tag, const MapGenBytes& payload);
// A short-form sub-chunk, as the stored stage keeps it: tag, payload.
void MapGenPutShortChunk(MapGenBytes* out, uint8_t tag, const MapGenBytes& payload);
// A sub-chunk in the form of the stage: short when stored, long otherwise.
void MapGenPutChunk(MapGenBytes* out, bool stored, uint8_t tag, const MapGenBytes& payload);
