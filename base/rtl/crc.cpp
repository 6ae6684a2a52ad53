/*
 * Checksums data a byte at a time through a 256-entry table built at compile time, so no call has
 * to set it up.
 */
#include "base/rtl/crc.h"

#include "base/os/core/err.h"

namespace {

struct CrcTable {
    uint32_t entry[256];
};

constexpr CrcTable ICrcBuildTable() {
    CrcTable table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table.entry[i] = value;
    }
    return table;
}

constexpr CrcTable s_crcTable = ICrcBuildTable();

} // namespace

uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    // Undoes the previous call's final inversion, so chained calls equal one pass; 0 starts the
    // register at 0xFFFFFFFF.
    uint32_t value = ~crc;
    for (size_t i = 0; i < bytes; ++i)
        value = s_crcTable.entry[(value ^ cursor[i]) & 0xFF] ^ (value >> 8);
    return ~value;
}
