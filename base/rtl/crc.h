// CRC-32 as zlib and ISO-HDLC compute it: reflected polynomial 0xEDB88320,
// register inverted before and after.
#pragma once

#include <cstddef>
#include <cstdint>

// Pass 0 to start a checksum and a previous result to continue it over more
// data. data may be null only with 0 bytes.
uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes);
