// Terrain tile texture files: loading, the bloat that adds the
// low-resolution tile and the colour summary, and the white substitute.
//
// The file is outside data. The bloated form is taken only when its trailer,
// its container, both images and the colour all check out; anything less
// leaves the record white. A freshly bloated file goes back through the
// file layer; when that write does not take (a read-only archive), the
// bloated bytes are kept for the rest of the run, so the file is neither
// bloated nor written again on every load.

#include "engine/map/terrain/trntexfile.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/rtl/crc.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"

#include <cstring>
#include <new>

namespace {

// Levels halve from 256, so level 2 is 256 >> 2 = 64 texels a side.
constexpr uint32_t LEVEL_64 = 2;  // the 64 x 64 level of a tile
// 256 >> 8 = 1, the last of the HTILE_LEVELS levels; the tile's colour is read from it.
constexpr uint32_t LEVEL_1X1 = 8; // the 1 x 1 level of a tile
constexpr uint32_t QUADRANT = 32; // texels of a quadrant of the 64 x 64 level
constexpr uint32_t PIECE = 32;    // texels of a piece at level 0
constexpr float MIP_SHARPNESS = 0.5f;

// The transition pieces by corner mask: a quadrant of the 64 x 64 level,
// turned (R) or not (L), and a second one composited over it, or none.
struct IPieceSource {
    // Bit 0 selects the right half and bit 1 the lower half, so quadrant 2 starts at texel (0,
    // 32). IBlitPiece decodes it this way.
    uint8_t quadrant;
    bool turned;
};
struct IPiece {
    IPieceSource first;
    IPieceSource second;
    bool hasSecond;
};
// The index is also the place in the low-resolution tile, four pieces to a row. Entry 6 draws
// quadrant 1 turned, then quadrant 1 unturned blended over it, at texel (64, 32). Reordering the
// entries moves pieces in the written file, while files already bloated keep the old order.
constexpr IPiece s_pieces[LTILE_PIECES] = {
    {{0, true}, {0, false}, true}, {{3, true}, {}, false},         {{1, false}, {}, false},
    {{0, true}, {}, false},        {{1, true}, {}, false},         {{2, false}, {}, false},
    {{1, true}, {1, false}, true}, {{2, false}, {1, false}, true}, {{3, false}, {}, false},
    {{3, true}, {3, false}, true}, {{2, true}, {}, false},         {{0, true}, {3, false}, true},
    {{0, false}, {}, false},       {{0, false}, {3, true}, true},  {{0, false}, {1, false}, true},
    {{2, true}, {2, false}, true},
};

const Coord2u HTILE_DIMS = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
const Coord2u LTILE_DIMS = {LTILE_TEXEL_CX, LTILE_TEXEL_CY};

// ---------------------------------------------------------------------------
// Bloated forms whose write-back did not take, by name, for the run.

struct IUnwritten {
    // Name, size and CRC of the stored bytes together form the key. A file whose content changes
    // under the same name therefore gets an entry of its own instead of the old bloated bytes.
    TArray<char16_t> name;
    uint32_t sourceBytes;
    uint32_t sourceCrc;
    TArray<uint8_t> bloated;
};

// The entries stay where they are for the run (loads hold references to
// their bytes) and go with the list at exit.
struct IUnwrittenList {
    // Pointers, not values: growth of the array moves only the pointers, so a reference to an
    // entry's bloated bytes survives later additions.
    TArray<IUnwritten*> entries;
    ~IUnwrittenList() {
        for (IUnwritten* entry : entries) {
            // Entries are built by placement new in MEM_ALLOC memory, so the destructor must be
            // called by hand before the memory goes back.
            entry->~IUnwritten();
            MemFree(entry);
        }
    }
};

// Guards s_unwritten. IFindUnwritten takes no lock itself; ILoadStored and IKeepUnwritten hold it
// around their calls.
CCritSect s_unwrittenLock;
IUnwrittenList s_unwritten;

IUnwritten* IFindUnwritten(const char16_t name[], uint32_t bytes, uint32_t crc) {
    // The name is compared without regard to case, so two spellings of one path share an entry.
    for (IUnwritten* entry : s_unwritten.entries)
        if (!StrCmpI(entry->name.Data(), name) && entry->sourceBytes == bytes && entry->sourceCrc == crc)
            return entry;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Images.

void IFreeImages(CTrnTileTexture* record) {
    GrImageFree(record->lowRes);
    GrImageFree(record->highRes);
    // Nulled because records are reused: a reload or the white substitute frees again before it
    // fills, and must not meet the old pointers.
    record->lowRes = nullptr;
    record->highRes = nullptr;
}

void IZeroImage(void* const bits[], uint32_t format, const Coord2u& dims, uint32_t levels) {
    for (uint32_t level = 0; level < levels; ++level)
        memset(bits[level], 0, (size_t)ImgCalcFormatLevelSize(format, dims, level));
}

// Writes each DXT3 block directly, without an encoder. The first 8 bytes are sixteen 4-bit alphas,
// all 15 and so opaque. The first end colour is 0xFFFF, white, and the zero index word makes every
// texel pick it; the second end colour, 0, is never selected.
void IFillWhite(void* const bits[], const Coord2u& dims, uint32_t levels) {
    for (uint32_t level = 0; level < levels; ++level) {
        const size_t bytes = (size_t)ImgCalcFormatLevelSize(GR_FORMAT_DXT3, dims, level);
        uint8_t* const blocks = (uint8_t*)bits[level];
        for (size_t at = 0; at < bytes; at += TRN_DXT3_BLOCK_BYTES) {
            memset(blocks + at, 0xFF, 8);
            ByteStoreLe16(blocks + at + 8, 0xFFFF);
            ByteStoreLe16(blocks + at + 10, 0x0000);
            ByteStoreLe32(blocks + at + 12, 0);
        }
    }
}

// A DXT3 block turned by 180 degrees: texel (x, y) moves to (3 - x, 3 - y).
void ITurnBlock(uint8_t out[TRN_DXT3_BLOCK_BYTES], const uint8_t in[TRN_DXT3_BLOCK_BYTES]) {
    // The alpha is sixteen nibbles in texel order, so a half turn reverses them: bytes back to
    // front, with the two nibbles of each byte swapped. A last byte of 0xA3 becomes a first byte
    // of 0x3A.
    for (uint32_t i = 0; i < 8; ++i)
        out[i] = (uint8_t)(in[7 - i] >> 4 | in[7 - i] << 4);
    // The two end colours hold for the whole block, so turning leaves them as they are and loses
    // no quality.
    memcpy(out + 8, in + 8, 4);
    // Each index byte is one row of four 2-bit indices. Taking the bytes from the end flips the
    // rows, and reversing the four pairs flips the columns: 0x1B (0, 1, 2, 3 from the top bits)
    // becomes 0xE4 (3, 2, 1, 0).
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t b = in[15 - i];
        out[12 + i] = (uint8_t)((b >> 6) | ((b >> 2) & 0x0C) | ((b << 2) & 0x30) | (b << 6));
    }
}

// The 64 x 64 level with each of its four quadrants turned in place.
void ITurnQuadrants(void* dest, const void* source) {
    constexpr uint32_t BLOCKS = 64 / 4;
    // Source and destination must be different memory. Blocks are written at mirrored places, so
    // working in place would overwrite blocks not yet read.
    const uint8_t* const in = (const uint8_t*)source;
    uint8_t* const out = (uint8_t*)dest;
    for (uint32_t r = 0; r < BLOCKS; ++r) {
        for (uint32_t c = 0; c < BLOCKS; ++c) {
            // Mirrors the block column within its own half: 2 goes to 5, and 9 goes to 14. The
            // rows follow the same rule, so no block leaves its quadrant.
            const uint32_t tc = c < 8 ? 7 - c : 23 - c;
            const uint32_t tr = r < 8 ? 7 - r : 23 - r;
            ITurnBlock(out + (tr * BLOCKS + tc) * TRN_DXT3_BLOCK_BYTES,
                       in + (r * BLOCKS + c) * TRN_DXT3_BLOCK_BYTES);
        }
    }
}

// Rows of blocks to pieces: every level's pieces in rows, each piece's
// blocks in rows.
void IToPieceMajor(void* const dest[], void* const source[]) {
    for (uint32_t level = 0; level < LTILE_LEVELS; ++level) {
        // Gives 8, 4, 2 and 1 blocks for levels 0 to 3. One level further a piece would be smaller
        // than a block and side would be 0, so LTILE_LEVELS cannot grow without another layout.
        const uint32_t side = (PIECE >> level) / 4; // blocks of a piece side
        const uint32_t rowBlocks = 4 * side;
        const uint8_t* const in = (const uint8_t*)source[level];
        uint8_t* out = (uint8_t*)dest[level];
        for (uint32_t piece = 0; piece < LTILE_PIECES; ++piece) {
            for (uint32_t r = 0; r < side; ++r) {
                // Piece 6 at level 1 has side 4, so its first run starts at block row 4, column 8
                // of a 16-block row: block 72 of the source level.
                const uint32_t row = (piece / 4) * side + r;
                const uint32_t column = (piece % 4) * side;
                memcpy(out, in + (row * rowBlocks + column) * TRN_DXT3_BLOCK_BYTES,
                       side * TRN_DXT3_BLOCK_BYTES);
                // The output pointer only moves forward, which is what places the pieces one after
                // another without gaps.
                out += side * TRN_DXT3_BLOCK_BYTES;
            }
        }
    }
}

bool IBlitPiece(void* const dest[], uint32_t piece, const IPieceSource& source, void* const level64[],
                void* const turned[], uint32_t flags) {
    // Piece 6 lands at (64, 32): column 6 % 4 = 2, row 6 / 4 = 1.
    const Coord2u destPos = {PIECE * (piece % 4), PIECE * (piece / 4)};
    const uint32_t x0 = QUADRANT * (source.quadrant & 1);
    const uint32_t y0 = QUADRANT * (source.quadrant >> 1);
    // The right and bottom edges are exclusive: quadrant 3 is the rectangle from (32, 32) to (64,
    // 64).
    const ImgRect rect = {x0, y0, x0 + QUADRANT, y0 + QUADRANT};
    return GrImageBltEx(dest, nullptr, GR_FORMAT_DXT3, destPos, LTILE_DIMS, source.turned ? turned : level64,
                        nullptr, GR_FORMAT_DXT3, rect, {64, 64}, 0, flags);
}

// ---------------------------------------------------------------------------
// The bloated form.

bool IIsBloated(const uint8_t* data, uint32_t bytes) {
    // The size test comes first, so a short or empty file is never read at an offset before its
    // start. This recognises only the trailer; ILoadBloated checks everything the trailer leads
    // to.
    return bytes >= TRN_TEX_FILE_TRAILER_BYTES && ByteLoadLe32(data + bytes - 4) == TRN_TEX_FILE_MAGIC &&
           ByteLoadLe32(data + bytes - 8) == 0;
}

// Accepts an image with more levels than asked for, but never fewer. On a mismatch the decoded
// memory is freed and the pointer nulled, so callers can test the pointer as well as the result.
bool IDecodeExact(uint64_t bytes, const void* data, const Coord2u& dims, uint32_t levels, void*** bits) {
    uint32_t format = GR_FORMATS;
    Coord2u decodedDims = {};
    uint32_t decodedLevels = 0;
    if (!GrImageDecode(bytes, data, bits, nullptr, &format, &decodedDims, &decodedLevels))
        return false;
    if (format == GR_FORMAT_DXT3 && decodedDims.x == dims.x && decodedDims.y == dims.y &&
        decodedLevels >= levels)
        return true;
    GrImageFree(*bits);
    *bits = nullptr;
    return false;
}

bool ILoadBloated(CTrnTileTexture* record, const uint8_t* data, uint32_t bytes) {
    // Needs at least the 12 trailer bytes. IIsBloated has checked that for file data, and
    // TrnTexFileBloat ends its output with a trailer.
    const uint32_t offset = ByteLoadLe32(data + bytes - TRN_TEX_FILE_TRAILER_BYTES);
    // The offset is outside data and is checked before any pointer is formed from it. In a file of
    // 1000 bytes it may be at most 988, which leaves an empty container for the type check to
    // judge.
    if (offset > bytes - TRN_TEX_FILE_TRAILER_BYTES) {
        LogPrint(2, u"Terrain texture '%s': the trailer points past the file", record->name.Data());
        return false;
    }
    const uint32_t containerBytes = bytes - TRN_TEX_FILE_TRAILER_BYTES - offset;
    if (RiffGetType(containerBytes, data + offset) != TRN_TEX_FILE_RIFF_TYPE) {
        LogPrint(2, u"Terrain texture '%s': no tile container", record->name.Data());
        return false;
    }
    // The container is opened over the caller's bytes, so data has to stay valid and unchanged
    // until RiffClose below.
    const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, containerBytes, data + offset);
    if (!riff)
        return false;
    bool loaded = false;
    uint32_t lowBytes = 0;
    if (const void* low = RiffLockChunk(riff, TRN_TEX_CHUNK_LOW_RES, &lowBytes)) {
        // A damaged file, not a reason to end the program: white instead.
        if (!IDecodeExact(lowBytes, low, LTILE_DIMS, LTILE_LEVELS, &record->lowRes))
            LogPrint(2, u"Terrain texture '%s': the low-resolution tile is not 128 x 128 DXT3",
                     record->name.Data());
        RiffUnlockChunk(riff, TRN_TEX_CHUNK_LOW_RES);
    }
    uint32_t colorBytes = 0;
    const void* color = RiffLockChunk(riff, TRN_TEX_CHUNK_COLOR, &colorBytes);
    // The record arrives with null images, because TrnTexFileLoad frees them first, so a non-null
    // lowRes means that this call decoded it. The size must be exactly 2 before the colour word is
    // read.
    if (record->lowRes && color && colorBytes == 2) {
        record->color = ByteLoadLe16((const uint8_t*)color);
        // The image is everything in front of the container, so its length is the trailer's
        // offset.
        loaded = IDecodeExact(offset, data, HTILE_DIMS, HTILE_LEVELS, &record->highRes);
        if (!loaded)
            LogPrint(2, u"Terrain texture '%s': the image is not 256 x 256 DXT3", record->name.Data());
    }
    if (color)
        RiffUnlockChunk(riff, TRN_TEX_CHUNK_COLOR);
    // Reached whether or not the chunks were good, so the container is closed on both outcomes.
    // After a failure the images are freed, and TrnTexFileLoad also resets a colour that was
    // already stored.
    RiffClose(riff);
    if (!loaded)
        IFreeImages(record);
    return loaded;
}

void ILogBloat(const char16_t name[], uint32_t fileId) {
    if (fileId)
        LogPrint(1, u"Bloating terrain texture: '%#08x'", fileId);
    else
        LogPrint(1, u"Bloating terrain texture: '%s'", name);
}

// The stored form's image, with its mips built anew from level 0, into its
// bloated form.
bool IBloatContent(const char16_t name[], uint32_t fileId, uint32_t bytes, const void* data,
                   TArray<uint8_t>* out) {
    ILogBloat(name, fileId);
    void** bits = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    // No level count is asked for, since the levels below the first are rebuilt anyway.
    if (!GrImageDecode(bytes, data, &bits, nullptr, &format, &dims, nullptr))
        return false;
    bool bloated = false;
    // The size has to match exactly because TrnTexFileBloat picks levels by fixed index: level 2
    // is 64 x 64 and level 8 is 1 x 1 only when level 0 is 256 x 256.
    if (format != GR_FORMAT_DXT3 || dims.x != HTILE_TEXEL_CX || dims.y != HTILE_TEXEL_CY)
        LogPrint(2, u"Terrain texture '%s' is %ux%u of format %u, not 256x256 DXT3", name, dims.x, dims.y,
                 format);
    else if (GrImageBuildMips(bits, nullptr, format, dims, 1, HTILE_LEVELS, MIP_SHARPNESS))
        bloated = TrnTexFileBloat(bits, out);
    GrImageFree(bits);
    return bloated;
}

// Keeps the bloated bytes of a file that could not be written back. The log
// line comes once: a later load finds the entry and neither bloats nor logs.
const TArray<uint8_t>& IKeepUnwritten(const char16_t name[], uint32_t sourceBytes, uint32_t sourceCrc,
                                      TArray<uint8_t>* bloated) {
    CCritSectLock lock(s_unwrittenLock);
    // Looked up again because ILoadStored released the lock while it bloated, and another thread
    // may have added the same entry meanwhile. In that case the existing entry is returned and the
    // new bytes are left to the caller.
    IUnwritten* entry = IFindUnwritten(name, sourceBytes, sourceCrc);
    if (!entry) {
        LogPrint(2, u"Terrain texture '%s' could not be written back: its bloated form is kept for this run",
                 name);
        entry = new (MEM_ALLOC(sizeof(IUnwritten))) IUnwritten();
        entry->name.Assign(name, StrLen(name) + 1);
        entry->sourceBytes = sourceBytes;
        entry->sourceCrc = sourceCrc;
        // The cast lets the assignment take over the caller's buffer. After this call the caller
        // must use the returned reference, not its own array.
        entry->bloated = static_cast<TArray<uint8_t>&&>(*bloated);
        s_unwritten.entries.Add(entry);
    }
    return entry->bloated;
}

bool ILoadStored(CTrnTileTexture* record, HFile file, bool writable, const uint8_t* data, uint32_t bytes) {
    const char16_t* const name = record->name.Data();
    // Computed over the stored bytes, not the bloated ones, so a kept entry can be found before
    // any bloating is done.
    const uint32_t crc = CrcCompute(0, data, bytes);
    {
        // The lock is held through the decode of a kept entry, since the return lies inside this
        // scope. It is released before the slower bloat below.
        CCritSectLock lock(s_unwrittenLock);
        if (const IUnwritten* entry = IFindUnwritten(name, bytes, crc))
            return ILoadBloated(record, entry->bloated.Data(), entry->bloated.Count());
    }
    TArray<uint8_t> bloated;
    if (!IBloatContent(name, ExtractArchiveFileId(name, nullptr), bytes, data, &bloated))
        return false;
    if (writable) {
        // The outcome is judged by reading the file back, not by a result of the write.
        // TrnTexFileLoad has already released its own lock on the content here.
        FileWrite(file, bloated.Data(), bloated.Count());
        uint32_t written = 0;
        const uint8_t* const content = (const uint8_t*)FileLock(file, &written);
        // The sizes are compared first, so memcmp runs only over a length that both buffers have.
        const bool took = written == bloated.Count() && !memcmp(content, bloated.Data(), written);
        FileUnlock(file, content);
        if (took)
            return ILoadBloated(record, bloated.Data(), bloated.Count());
    }
    // Entries live for the run and are never removed, so the reference stays.
    const TArray<uint8_t>& kept = IKeepUnwritten(name, bytes, crc, &bloated);
    return ILoadBloated(record, kept.Data(), kept.Count());
}

CTrnTileTexture* INewRecord(const char16_t name[]) {
    CTrnTileTexture* const record = new (MEM_ALLOC(sizeof(CTrnTileTexture))) CTrnTileTexture();
    // The length includes the terminator, as name.Data() is passed on as a terminated string.
    record->name.Assign(name, StrLen(name) + 1);
    // The images must be null before the first load, because TrnTexFileLoad starts by freeing
    // whatever the record holds.
    record->lowRes = nullptr;
    record->highRes = nullptr;
    record->color = 0xFFFF;
    record->atlasOrigin[0] = record->atlasOrigin[1] = 0.0f;
    return record;
}

} // namespace

bool TrnTexFileLoad(CTrnTileTexture* record, HFile file, bool writable) {
    ASSERT(record);
    // Whatever the record held goes first, so a reload does not leak its images and ILoadBloated
    // starts from null pointers.
    IFreeImages(record);
    bool loaded = false;
    if (file) {
        uint32_t bytes = 0;
        const uint8_t* const data = (const uint8_t*)FileLock(file, &bytes);
        if (IIsBloated(data, bytes)) {
            // Decoded while the lock is still held, because the bytes belong to the file layer
            // until FileUnlock.
            loaded = ILoadBloated(record, data, bytes);
            FileUnlock(file, data);
        } else {
            // The content is copied: the write-back replaces what the lock holds.
            TArray<uint8_t> stored;
            stored.AddRange(data, bytes);
            FileUnlock(file, data);
            loaded = ILoadStored(record, file, writable, stored.Data(), stored.Count());
        }
    }
    // A null file and every failed load end here, so the record holds images and a colour in
    // either case.
    if (!loaded)
        TrnTexFileMakeSolidWhite(record);
    return loaded;
}

bool TrnTexFileBloat(void* const bits[], TArray<uint8_t>* out) {
    ASSERT(bits && out);
    TArray<uint8_t> image;
    if (!GrImageEncode(&image, u"attx", bits, nullptr, GR_FORMAT_DXT3, HTILE_DIMS, HTILE_LEVELS))
        return false;
    // Taken before the append, so that Count does not include the image twice. ILoadBloated
    // measures the offset from the start of the file and decodes all bytes before it as the image,
    // so out should be empty on entry, as it is for the callers here.
    const uint32_t offset = out->Count() + image.Count();
    out->AddRange(image.Data(), image.Count());
    const HRiff riff = RiffCreate(TRN_TEX_FILE_RIFF_TYPE);
    // Once this fails, out already holds the image without container or trailer. ILoadStored drops
    // such an array, and TrnTexFileBloatBytes clears it.
    const bool written = TrnTexFileWriteLowRes(riff, bits);
    if (written) {
        TrnTexFileWriteColors(riff, bits);
        RiffSave(riff, out);
    }
    RiffClose(riff);
    if (!written)
        return false;
    uint8_t trailer[TRN_TEX_FILE_TRAILER_BYTES];
    // Same layout as IIsBloated and ILoadBloated read: the offset 12 bytes from the end, zero at
    // 8, the magic at 4. Both sides have to change together.
    ByteStoreLe32(trailer, offset);
    ByteStoreLe32(trailer + 4, 0);
    ByteStoreLe32(trailer + 8, TRN_TEX_FILE_MAGIC);
    out->AddRange(trailer, sizeof(trailer));
    return true;
}

bool TrnTexFileWriteLowRes(HRiff riff, void* const bits[]) {
    ASSERT(riff && bits);
    const Coord2u dims64 = {64, 64};
    void** const turned = GrImageAlloc(GR_FORMAT_DXT3, dims64, 0, nullptr);
    void** const pieces = GrImageAlloc(GR_FORMAT_DXT3, LTILE_DIMS, 0, nullptr);
    void** const pieceMajor = GrImageAlloc(GR_FORMAT_DXT3, LTILE_DIMS, LTILE_LEVELS, nullptr);
    ASSERT(turned && pieces && pieceMajor);
    // Stepping the level array by two makes the tile's 64 x 64 level the level 0 of a smaller
    // image, with its own mips behind it. Nothing is copied, so this pointer lives only as long as
    // bits.
    void* const* const level64 = bits + LEVEL_64;
    // Only level 0 is turned by moving blocks. The smaller levels are filtered from the result,
    // since a quadrant soon becomes smaller than a 4 x 4 block there.
    ITurnQuadrants(turned[0], level64[0]);
    bool done = GrImageBuildMips(turned, nullptr, GR_FORMAT_DXT3, dims64, 1, 0, MIP_SHARPNESS);
    // The mip filter of a blit's smallest levels reads around the piece:
    // what it finds there is defined.
    IZeroImage(pieces, GR_FORMAT_DXT3, LTILE_DIMS, ImgCalcLevelCount(LTILE_DIMS));
    // The order within a piece matters: the first source is a plain copy that covers it, and the
    // second is blended over that. The first blit that fails ends the loop.
    for (uint32_t piece = 0; piece < LTILE_PIECES && done; ++piece) {
        const IPiece& table = s_pieces[piece];
        done = IBlitPiece(pieces, piece, table.first, level64, turned, 0);
        if (done && table.hasSecond)
            done = IBlitPiece(pieces, piece, table.second, level64, turned, GR_BLT_BLEND);
    }
    if (done) {
        // The blits need an ordinary image in block rows, so the reordering comes last, just
        // before encoding.
        IToPieceMajor(pieceMajor, pieces);
        TArray<uint8_t>* const chunk = RiffBeginChunk(riff, TRN_TEX_CHUNK_LOW_RES);
        done = GrImageEncode(chunk, u"dds", pieceMajor, nullptr, GR_FORMAT_DXT3, LTILE_DIMS, LTILE_LEVELS);
        // The chunk is closed even if the encoder refused; TrnTexFileBloat then closes the
        // container without saving it.
        RiffEndChunk(riff, TRN_TEX_CHUNK_LOW_RES);
    }
    GrImageFree(pieceMajor);
    GrImageFree(pieces);
    GrImageFree(turned);
    return done;
}

void TrnTexFileWriteColors(HRiff riff, void* const bits[]) {
    ASSERT(riff && bits);
    // Even a 1 x 1 level takes a whole 16-byte block. Its first 8 bytes are alpha and are skipped;
    // the two end colours stand at 8 and 10, the indices at 12.
    const uint8_t* const block = (const uint8_t*)bits[LEVEL_1X1];
    const uint16_t words[2] = {ByteLoadLe16(block + 8), ByteLoadLe16(block + 10)};
    uint32_t palette[4][3];
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t r5 = words[i] >> 11, g6 = (words[i] >> 5) & 0x3F, b5 = words[i] & 0x1F;
        // Widens 5 bits to 8 by repeating the top bits at the bottom, so 31 gives 248 + 7 = 255
        // and 16 gives 128 + 4 = 132. Green does the same from 6 bits.
        palette[i][0] = r5 * 8 + r5 / 4;
        palette[i][1] = g6 * 4 + g6 / 16;
        palette[i][2] = b5 * 8 + b5 / 4;
    }
    for (uint32_t c = 0; c < 3; ++c) {
        // The two middle colours lie at one and two thirds, rounded to nearest by the + 1. Between
        // 255 and 0 they are 170 and 85.
        palette[2][c] = (2 * palette[0][c] + palette[1][c] + 1) / 3;
        palette[3][c] = (palette[0][c] + 2 * palette[1][c] + 1) / 3;
    }
    // The low two bits belong to texel (0, 0), the only one that counts in a 1 x 1 level.
    const uint32_t* const texel = palette[ByteLoadLe32(block + 12) & 3];
    const uint32_t r = texel[0], g = texel[1], b = texel[2];
    // Narrows back to 565 with rounding. Subtracting r / 32 undoes the widening: 255 gives (255 -
    // 7 + 4) / 8 = 31, and 132 gives 16 again. With plain rounding 255 would give 32 and spill
    // into the neighbouring field. White comes out as 0xFFFF.
    const uint32_t color = ((r - r / 32 + 4) / 8) * 2048 + ((g - g / 64 + 2) / 4) * 32 + (b - b / 32 + 4) / 8;
    TArray<uint8_t>* const chunk = RiffBeginChunk(riff, TRN_TEX_CHUNK_COLOR);
    uint8_t bytes[2];
    ByteStoreLe16(bytes, (uint16_t)color);
    chunk->AddRange(bytes, 2);
    RiffEndChunk(riff, TRN_TEX_CHUNK_COLOR);
}

void TrnTexFileMakeSolidWhite(CTrnTileTexture* record) {
    ASSERT(record);
    IFreeImages(record);
    // Both images get the sizes and level counts a loaded file has, so users of the record need no
    // special case for the substitute.
    record->lowRes = GrImageAlloc(GR_FORMAT_DXT3, LTILE_DIMS, LTILE_LEVELS, nullptr);
    record->highRes = GrImageAlloc(GR_FORMAT_DXT3, HTILE_DIMS, HTILE_LEVELS, nullptr);
    ASSERT(record->lowRes && record->highRes);
    IFillWhite(record->lowRes, LTILE_DIMS, LTILE_LEVELS);
    IFillWhite(record->highRes, HTILE_DIMS, HTILE_LEVELS);
    record->color = 0xFFFF;
}

CTrnTileTexture* TrnTileTextureCreate(const char16_t name[], HFile file, bool writable) {
    ASSERT(name);
    CTrnTileTexture* const record = INewRecord(name);
    // A failed load is only logged: the caller still gets a usable record, which it releases with
    // TrnTileTextureDestroy.
    if (!TrnTexFileLoad(record, file, writable))
        LogPrint(2, u"Terrain texture '%s' failed to load.Solid texture substituted.", name);
    return record;
}

CTrnTileTexture* TrnTileTextureCreateWhite() {
    CTrnTileTexture* const record = INewRecord(u"SolidWhite");
    TrnTexFileMakeSolidWhite(record);
    return record;
}

void TrnTileTextureDestroy(CTrnTileTexture* record) {
    if (!record)
        return;
    IFreeImages(record);
    // The record was built by placement new, so its destructor, which releases the name, has to
    // run before MemFree.
    record->~CTrnTileTexture();
    MemFree(record);
}

bool TrnTexFileBloatBytes(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    ASSERT(out);
    ASSERT(data || !bytes);
    // Holds the longest result, "0x" with eight digits and the terminator, 11 characters. The name
    // is used only in log lines.
    char16_t name[16];
    StrPrintf(name, 16, u"%#08x", fileId);
    out->Clear();
    if (IBloatContent(name, fileId, bytes, data, out))
        return true;
    // A bloat that fails halfway may have appended the image already, so the caller gets an empty
    // array instead of a partial file.
    out->Clear();
    return false;
}
