// Terrain tile texture files: one 256 x 256 DXT3 image per tile type, and
// what the blending needs beside it, kept in one record per file.
//
// A tile texture file is stored as any image file the image library reads.
// The first load "bloats" it: the file becomes
//
//     image      the 256 x 256 DXT3 image with its 9 levels, as ATTX
//     container  a chunk container of type 7: chunk 1 the 128 x 128 DXT3
//                low-resolution tile (4 levels) as a DDS file, chunk 2 the
//                tile's colour, RGB 565 little-endian
//     trailer    u32 offset of the container, u32 0, u32 "XTTA"
//
// and is written back, so later loads only decode. The low-resolution tile
// holds the 16 transition pieces of 32 x 32 texels, one per corner mask, and
// stores every level piece by piece (pieces in rows, the blocks of a piece in
// rows) so that the low-detail blend reads a piece as one run of blocks.
//
// Files are outside data: whatever does not yield a valid texture leaves the
// record holding the solid-white substitute, with a log line.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/file.h"
#include "base/services/riff.h"

#include <cstdint>

constexpr uint32_t HTILE_TEXEL_CX = 256;
constexpr uint32_t HTILE_TEXEL_CY = 256;
constexpr uint32_t HTILE_LEVELS = 9;
constexpr uint32_t LTILE_TEXEL_CX = 128;
constexpr uint32_t LTILE_TEXEL_CY = 128;
constexpr uint32_t LTILE_LEVELS = 4;
// Pieces of the low-resolution tile, one per corner mask.
constexpr uint32_t LTILE_PIECES = 16;
// Bytes of a DXT3 block.
constexpr uint32_t TRN_DXT3_BLOCK_BYTES = 16;

// The trailer's last word, "XTTA" read little-endian.
constexpr uint32_t TRN_TEX_FILE_MAGIC = 0x41545458;
constexpr uint32_t TRN_TEX_FILE_TRAILER_BYTES = 12;
constexpr uint32_t TRN_TEX_FILE_RIFF_TYPE = 7;
constexpr uint32_t TRN_TEX_CHUNK_LOW_RES = 1;
constexpr uint32_t TRN_TEX_CHUNK_COLOR = 2;

struct CTrnTileTexture {
    // The file name or file-id path as given, terminated.
    TArray<char16_t> name;
    // Image memory: the low-resolution tile piece by piece, 4 levels; the
    // high-resolution tile, 9 levels; null once the atlas took it.
    void** lowRes;
    void** highRes;
    uint16_t color;
    // The record's cell in the tile atlas, in atlas units.
    float atlasOrigin[2];
};

// A record for name from an open file (null: none could be opened); a file
// that does not load leaves the white substitute, logged. writable: the
// handle was opened for writing too, so a bloated form can go back.
CTrnTileTexture* TrnTileTextureCreate(const char16_t name[], HFile file, bool writable);
// The "SolidWhite" record of a terrain that names no tile textures.
CTrnTileTexture* TrnTileTextureCreateWhite();
void TrnTileTextureDestroy(CTrnTileTexture* record);

// Fills the record from the file, bloating it first when it is in the stored
// form. False, with the white substitute in the record, when the file is
// null or yields no valid texture.
bool TrnTexFileLoad(CTrnTileTexture* record, HFile file, bool writable);
// Appends the bloated form of a decoded 256 x 256 DXT3 image with its 9
// levels to out. False when an encoder refuses.
bool TrnTexFileBloat(void* const bits[], TArray<uint8_t>* out);
// Chunk 1 and chunk 2 of the container, from the image's levels.
bool TrnTexFileWriteLowRes(HRiff riff, void* const bits[]);
void TrnTexFileWriteColors(HRiff riff, void* const bits[]);
void TrnTexFileMakeSolidWhite(CTrnTileTexture* record);

// The bloat of the map facade: the stored bytes of a tile texture file into
// its bloated form in out. False (logged) when they are not a 256 x 256
// DXT3 image.
bool TrnTexFileBloatBytes(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* out);
