// The terrain's lighting and texturing parameters as the terrain data and
// the map hand them over. The textures they name are opened by the
// texturing code, which keeps the names until then.

#include "engine/map/terrain/trnobj.h"

#include "base/rtl/file.h"
#include "engine/gr/grconst.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/map/terrain/trntexfile.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"

#include <cmath>

namespace {

void ICheckTerrain(const CTerrain* terrainPtr) {
    ASSERTMSG(terrainPtr, "terrainPtr");
    ASSERTMSG(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// The view may reach past any terrain; beyond the largest count the rounding
// takes, every chunk is in view all the same.
constexpr float MAX_VIEW_CHUNKS = 0x3FFFFF;

// Pending work finishes under the old setting and the chunks are textured
// again under the new one before the caller goes on.
void IRetextureAll(CTerrain* terrain) {
    // The rectangle holds its low corner in the first two words and its high corner, exclusive, in
    // the last two. An empty one has no chunks to refresh, so nothing is queued or flushed.
    CUpdateState* const update = &terrain->update;
    const uint32_t* const rect = update->m_activeRect;
    if (!(rect[0] < rect[2] && rect[1] < rect[3]))
        return;
    TrnUpdateRefreshRect(update, terrain, rect, 0);
    TrnUpdateFlush(update, terrain);
}

void ISetConstant(const char name[], float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, GrMaterialConstGetIndex(name), value);
}

} // namespace

// The distance becomes a count of chunks, one per 3072 units, and never falls below 3: 6144 rounds
// to 2 and is raised to 3, while 30720 gives 10. Negative distances clamp to 0 and so give 3 too.
void TrnUpdateSetViewDistance(CUpdateState* update, float distance) {
    ASSERT(update);
    const float chunks = Clamp(distance / 3072.0f, 0.0f, MAX_VIEW_CHUNKS);
    const uint32_t viewChunks = MathRoundUnsigned(chunks);
    update->viewChunks = viewChunks <= 2 ? 3 : viewChunks;
}

void TrnSetAlternateMaterial(CTerrain* terrain, int32_t alternate) {
    ICheckTerrain(terrain);
    // Any non-zero value becomes 1, so that switching from 1 to 2 compares equal below and does
    // not texture every chunk again.
    const int32_t flag = alternate ? 1 : 0;
    if (terrain->texState.alternateMaterial == flag)
        return;
    // The flush has to come before the flag changes: tasks already queued would otherwise run
    // partly under the old material and partly under the new.
    TrnUpdateFlush(&terrain->update, terrain);
    terrain->texState.alternateMaterial = flag;
    IRetextureAll(terrain);
}

void TrnSetDisplayMode(CTerrain* terrainPtr, int32_t mode) {
    ICheckTerrain(terrainPtr);
    ASSERT(mode >= 0 && mode < TRN_DISPLAY_MODES);
    if (terrainPtr->texState.displayMode == mode)
        return;
    TrnUpdateFlush(&terrainPtr->update, terrainPtr);
    terrainPtr->texState.displayMode = mode;
    IRetextureAll(terrainPtr);
}

// The state keeps a duplicate of the handle, which it closes on the next call or in
// TrnTexStateFree; the caller's own handle stays the caller's to close. Null removes the overlay.
// Equal textures are not filtered out, so each call textures the active chunks again.
void TrnSetOverlayTexture(CTerrain* terrainPtr, HGrTexture texture) {
    ICheckTerrain(terrainPtr);
    TrnTexState& state = terrainPtr->texState;
    if (state.overlayTexture)
        HandleClose(state.overlayTexture);
    state.overlayTexture = texture ? HandleDuplicate((HHandle)texture) : nullptr;
    IRetextureAll(terrainPtr);
}

// The pointer leads into the state's own array and holds only until TrnSetTileTextures next
// refills it. A terrain set with no tiles still reports one colour, that of the white record.
const uint16_t* TrnGetTileColors(const CTerrain* terrainPtr, uint32_t* count) {
    ICheckTerrain(terrainPtr);
    ASSERT(count);
    *count = terrainPtr->texState.tileColors.Count();
    return terrainPtr->texState.tileColors.Data();
}

bool TrnTexChunkIsShiny(const TrnTexState& state, const CChunk& chunk) {
    // The chunk counts when its highest point reaches -shinyHeight. With a shiny height of 100, a
    // maximum of -50 passes (100 is not below 50) and one of -150 does not.
    return state.shinyStrength != 0.0f && !(state.shinyHeight < -chunk.m_heightMax);
}

void TrnSetShinyParams(CTerrain* terrain, const char16_t* texture, float strength, float scale,
                       float normalScale, float height) {
    ICheckTerrain(terrain);
    TrnTexState& state = terrain->texState;
    state.shinyStrength = strength;
    state.shinyScale = scale;
    state.normalScale = normalScale;
    state.shinyHeight = height;
    state.shinyTexture.Clear();
    if (state.shinyTextureHandle)
        HandleClose(state.shinyTextureHandle);
    state.shinyTextureHandle = nullptr;
    if (texture) {
        // The stored name includes its terminator; without a texture the array stays empty.
        state.shinyTexture.Assign(texture, StrLen(texture) + 1);
        state.shinyTextureHandle = (HHandle)GrTextureCreateFromFile(texture, 0);
    }
    // The parameters are already in the state by now; only the shader constants need a device.
    if (!GrDeviceExists())
        return;
    // A zero scale or height sends 0 instead of dividing. A height of 100 sends -0.005.
    const float inverseScale = scale != 0.0f ? 1.0f / scale : 0.0f;
    ISetConstant("trnShinyScale", inverseScale, inverseScale, inverseScale, inverseScale);
    ISetConstant("trnShinyStrength", strength, strength, strength, strength);
    ISetConstant("trnShinyHeight", height != 0.0f ? -1.0f / (2.0f * height) : 0.0f, 0.0f, 0.0f, 0.0f);
    ISetConstant("trnNScale", normalScale, 0.0f, 0.0f, 0.0f);
    ISetConstant("trnConst0", 1.0f, 0.0f, 0.0f, 0.0f);
    // Full strength up to 0.472 of twice the shiny height, none from 0.528
    // on, a smooth step between.
    ISetConstant("trnShinyStep", -0.472f, 17.857141f, -2.0f, 3.0f);
}

namespace {

// Opens a tile texture file for reading and, when it can, for writing too,
// so that a freshly bloated file can go back. A file-id path needs the
// default archive: without one it names no file.
HFile IOpenTileFile(const char16_t name[], bool* writable) {
    *writable = false;
    const bool archived = ExtractArchiveFileId(name, nullptr) != 0;
    if (archived && !FileHasDefaultArchive())
        return nullptr;
    // Reading is tried first, so a file that cannot be opened for writing still yields a usable
    // handle. The reader is closed only once the second open has succeeded.
    const HFile reader = FileOpen(name, FILE_OPEN_READ, nullptr);
    if (!reader || (archived && !FileIsDefaultArchiveWritable()))
        return reader;
    const HFile both = FileOpen(name, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    if (!both)
        return reader;
    FileClose(reader);
    *writable = true;
    return both;
}

CTrnTileTexture* IFindRecord(const TArray<CTrnTileTexture*>& records, const char16_t name[]) {
    for (CTrnTileTexture* record : records)
        if (!StrCmpI(record->name.Data(), name))
            return record;
    return nullptr;
}

// Names match without regard to case. New records go into the cache, which owns them and outlives
// a change of the tile list, so a later list naming the same texture gets the same record. That
// holds for a file that failed to open as well: its record is cached and the open is not tried
// again.
CTrnTileTexture* IGetRecord(TrnTexState* state, const char16_t name[]) {
    if (CTrnTileTexture* const shared = IFindRecord(state->tileRecords, name))
        return shared;
    if (CTrnTileTexture* const cached = IFindRecord(state->tileCache, name))
        return cached;
    bool writable = false;
    const HFile file = IOpenTileFile(name, &writable);
    CTrnTileTexture* const record = TrnTileTextureCreate(name, file, writable);
    if (file)
        FileClose(file);
    state->tileCache.Add(record);
    return record;
}

} // namespace

CTrnTileTexture* TrnTexGetWhiteRecord(TrnTexState* state) {
    ASSERT(state);
    if (!state->whiteRecord)
        state->whiteRecord = TrnTileTextureCreateWhite();
    return state->whiteRecord;
}

// Ids past the list get the white record, which the atlas also gives a cell when the map has more
// tiles than textures.
const CTrnTileTexture* TrnTexGetTileRecord(TrnTexState* state, uint32_t tileId) {
    ASSERT(state);
    if (tileId < state->tileRecords.Count())
        return state->tileRecords[tileId];
    return TrnTexGetWhiteRecord(state);
}

// The names lie back to back, each with its terminator: for "ab" and "cde" the pointer moves on by
// 3, then by 4. Tile ids index the records in this order, and a repeated name repeats its record.
void TrnSetTileTextures(CTerrain* terrain, uint32_t count, const char16_t* names) {
    ICheckTerrain(terrain);
    ASSERT(names || !count);
    ASSERTMSG(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    TrnTexState& state = terrain->texState;
    state.tileTextures.Clear();
    // This drops pointers only; the records live on in the cache.
    state.tileRecords.Clear();
    const char16_t* name = names;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t chars = StrLen(name) + 1;
        state.tileTextures.AddRange(name, chars);
        CTrnTileTexture* const record = IGetRecord(&state, name);
        state.tileRecords.Add(record);
        name += chars;
    }
    state.tileTextureCount = count;
    if (!count)
        state.tileRecords.Add(TrnTexGetWhiteRecord(&state));
    state.tileColors.Clear();
    for (const CTrnTileTexture* record : state.tileRecords)
        state.tileColors.Add(record->color);
    // This comes last, since the atlas is laid out from the finished record list and writes each
    // record's origin.
    TrnTexAtlasSetTiles(terrain);
}

void TrnTexStateFree(TrnTexState* state) {
    ASSERT(state);
    TrnTexAtlasFree(&state->atlas);
    // Records are destroyed through the cache, which holds each once; the tile list may repeat
    // them and may hold the white record, which is destroyed separately.
    for (CTrnTileTexture* record : state->tileCache)
        TrnTileTextureDestroy(record);
    state->tileCache.Clear();
    state->tileRecords.Clear();
    TrnTileTextureDestroy(state->whiteRecord);
    state->whiteRecord = nullptr;
    GrImageFree(state->m_loResBuffer);
    state->m_loResBuffer = nullptr;
    TrnTexLightFree(state);
    if (state->overlayTexture)
        HandleClose(state->overlayTexture);
    if (state->blankTexture)
        HandleClose(state->blankTexture);
    if (state->shinyTextureHandle)
        HandleClose(state->shinyTextureHandle);
    state->overlayTexture = state->blankTexture = state->shinyTextureHandle = nullptr;
}

// False means the budget was too small and the task is untouched, to be tried again later. The
// shadow buffer is shared by the whole terrain, must already have its size, and holds only the
// chunk decoded last.
bool TrnTexDecompressShadow(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget) {
    ICheckTerrain(terrain);
    ASSERTMSG(task, "task");
    ASSERT(budget);
    if (*budget < TRN_SHADOW_PHASE_COST)
        return false;
    *budget -= TRN_SHADOW_PHASE_COST;
    ASSERTMSG(ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y}), "chunk");
    TArray<uint8_t>& buffer = terrain->texState.shadowBuffer;
    if (!TrnShadowTableDecode(terrain->mapMgr.shadows, task->x, task->y, buffer.Data())) {
        // A failed decode leaves no partial data behind: the chunk goes on with a zeroed buffer,
        // and the task still advances.
        buffer.Zero(0, buffer.Count());
        LogPrint(2, u"Shadow decompression failure");
    }
    task->phase = 2;
    // Each phase reads this word its own way, so it starts from 0; TrnTexBlendLoStep, for one,
    // allocates its image when it finds 0.
    task->progress = 0;
    return true;
}
