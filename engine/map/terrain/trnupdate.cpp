// The terrain's update state: the camera tracking, the active chunk rect
// around it, the work lists and the scheduler that spends each frame's
// allowance of work units on the task queues, and the install step that
// makes a finished chunk visible.
//
// The allowance is counted in work units, never in time, so that a recorded
// run replays the same work frame by frame.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "engine/map/mapvis.h"

#include <cstring>

namespace {

using ITerrain::BuildTask;
using ITerrain::DecimateTask;
using ITerrain::LightTask;
using ITerrain::PredecimateTask;
using ITerrain::TextureTask;

// Boosts are counted in thousands of work units: TrnUpdateRunTasks multiplies by 1000 and takes
// the larger of the result and the budget. At rest that is 3000 units, near unfinished detail
// 10000, after a jump 5000000.
constexpr uint32_t BOOST_REST = 3;
constexpr uint32_t BOOST_NEAR = 10;
constexpr uint32_t BOOST_JUMP = 5000;
constexpr float JUMP_DISTANCE_SQ = 2359296.0f; // 1536 squared
constexpr float HALF_CHUNK = 1536.0f;
constexpr float CHUNK_UNITS = 3072.0f;
// Divided by 1536 this gives cell numbers of about 651042 either way, which fit an int32_t with
// much room to spare.
constexpr float CAMERA_DISTANCE_LIMIT = 1.0e9f;
// TrnRender reads a visibility mask of 25 by 25 chunks centred on the camera's chunk, 12 to each
// side. A larger radius would load chunks that the mask cannot show.
constexpr uint32_t MAX_RADIUS = 12;
constexpr int32_t COMPLETE_ALLOWANCE = 5000000;
constexpr uint32_t CHUNK_MODEL_LAYER = 5;
constexpr uint32_t VIS_TERRAIN_LEVEL = 4;

// Work units for a run without an override. The boost never falls below 3, so 3000 is also the
// least that such a run gets; the second entry wins over the resting boost but not over the near
// one.
const uint32_t s_budgets[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};

// Shared by every terrain.
uint32_t s_detailFactor = 1;

// The four chunks meeting at the chunk corner nearest the eye, by quadrant
// of the eye's half-chunk cell.
const int32_t s_nearOffsets[4][4][2] = {
    {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
    {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
    {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
    {{1, 0}, {0, 1}, {1, 1}, {0, 0}},
};

// Both tables are indexed by direction and must keep the same order: the offset of s_opposite[d]
// is the negative of the offset of d. ILinkNeighbors and IRemoveChunks rely on this to find the
// matching side of the neighbour. Rows count from the terrain's y1 edge, so a step of -1 in y goes
// towards y1.
const int32_t s_directionOffset[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
const uint32_t s_opposite[DIRECTIONS] = {DIRECTION_RIGHT, DIRECTION_LEFT, DIRECTION_DOWN, DIRECTION_UP};

void ICheckTerrain(const CTerrain* terrainPtr) {
    ASSERTMSG(terrainPtr, "terrainPtr");
    ASSERTMSG(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// Null counts as not built, so a lookup can be passed straight in. A record exists from the moment
// its tasks are queued, but before the flag is set only its coordinate and flags have been filled
// in here.
bool IChunkIsBuilt(const CChunk* chunk) {
    return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT);
}

// Tasks and work lists name chunks by coordinate, not by pointer, so each use looks the chunk up
// again and must be ready for null.
CChunk* IBuiltChunk(const CTerrain* terrain, const TrnDims& coord) {
    CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, coord);
    return IChunkIsBuilt(chunk) ? chunk : nullptr;
}

// The neighbour of coord in the direction, or false off the grid.
bool INeighborCoord(const CTerrain* terrain, const TrnDims& coord, uint32_t direction, TrnDims* out) {
    // The sum is made in 64 bits: at x = 0 a step left gives -1, which the range test catches,
    // where unsigned 32-bit arithmetic would wrap.
    const int64_t x = (int64_t)coord.x + s_directionOffset[direction][0];
    const int64_t y = (int64_t)coord.y + s_directionOffset[direction][1];
    if (x < 0 || y < 0 || x >= terrain->gridDims.x || y >= terrain->gridDims.y)
        return false;
    *out = {(uint32_t)x, (uint32_t)y};
    return true;
}

// Rects are half open, {x0, y0, x1, y1} with x1 and y1 outside. All zeros is therefore empty,
// which is how the active rect starts.
bool IRectEmpty(const uint32_t rect[4]) {
    return rect[0] >= rect[2] || rect[1] >= rect[3];
}

bool IRectHolds(const uint32_t rect[4], uint32_t x, uint32_t y) {
    return x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3];
}

// Flags and tasks are set together because the flags are the record of which queues hold this
// chunk: the callers test them before queueing, and IRemoveChunks goes by them to take the tasks
// out again. The decimate task is left to the caller, which adds one for its whole batch.
void IAddTasks(CUpdateState* update, CTerrain* terrain, CChunk* chunk, bool light) {
    CTaskMgr* const tasks = &terrain->tasks;
    chunk->m_flags |= CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED;
    TrnTaskAdd(tasks, TASK_BUILD, update->m_generation, chunk->m_coord);
    TrnTaskAdd(tasks, TASK_PREDECIMATE, update->m_generation, chunk->m_coord);
    TrnTaskAdd(tasks, TASK_TEXTURE, update->m_generation, chunk->m_coord);
    if (light) {
        chunk->m_flags |= CHUNK_FLAG_LIGHT_QUEUED;
        TrnTaskAdd(tasks, TASK_LIGHT, update->m_generation, chunk->m_coord);
    }
}

// Queues the full work for each chunk of the rect, creating records where there are none. Bit 0 of
// options asks for the error and peak analysis when the geoset is made, bit 1 for a light task. A
// chunk still waiting for its build is passed over, and a rect in which nothing was queued gets no
// decimate task.
void IAddChunks(CUpdateState* update, CTerrain* terrain, const uint32_t rect[4], uint32_t options) {
    bool queued = false;
    for (uint32_t y = rect[1]; y < rect[3]; ++y) {
        for (uint32_t x = rect[0]; x < rect[2]; ++x) {
            CChunk* const chunk = ChunkMgrGetOrCreate(&terrain->chunkMgr, {x, y});
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
                continue;
            // A new record learns its place here: the tasks name it by its
            // coordinate before the build sets the rest.
            chunk->m_coord = {x, y};
            if (options & 1)
                chunk->m_flags |= CHUNK_FLAG_AWAITING_ANALYSIS;
            IAddTasks(update, terrain, chunk, (options & 2) != 0);
            queued = true;
        }
    }
    if (queued)
        TrnTaskAddDecimate(&terrain->tasks, TASK_DECIMATE, update->m_generation);
}

// Renews chunks that are already built and skips the others. The option bits differ from those of
// IAddChunks: bit 0 rebuilds the geometry of detailed chunks, bit 1 adds a light task. A chunk
// that is not rebuilt gets a texture task alone, unless one is already waiting.
void IRequeueChunks(CUpdateState* update, CTerrain* terrain, const uint32_t rect[4], uint32_t options) {
    bool rebuilt = false;
    for (uint32_t y = rect[1]; y < rect[3]; ++y) {
        for (uint32_t x = rect[0]; x < rect[2]; ++x) {
            CChunk* const chunk = IBuiltChunk(terrain, {x, y});
            if (!chunk)
                continue;
            if (options & 2)
                TrnTaskAdd(&terrain->tasks, TASK_LIGHT, update->m_generation, chunk->m_coord);
            if ((options & 1) && chunk->FlagTest(CHUNK_FLAG_DETAILED) &&
                !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
                IAddTasks(update, terrain, chunk, false);
                rebuilt = true;
            } else if (!chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
                chunk->m_flags |= CHUNK_FLAG_TEXTURE_QUEUED;
                TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, update->m_generation, chunk->m_coord);
            }
        }
    }
    // Texture and light tasks leave the triangles as they are, so only a rebuild calls for
    // decimation.
    if (rebuilt)
        TrnTaskAddDecimate(&terrain->tasks, TASK_DECIMATE, update->m_generation);
}

// The flag keeps a coordinate in the list at most once. IRemoveChunks depends on that, as it takes
// out a single entry, and IInstallAll asserts that each listed chunk is built, so one that is not
// is turned away here.
void IInstallListAdd(CUpdateState* update, CChunk* chunk) {
    if (!IChunkIsBuilt(chunk) || chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL))
        return;
    chunk->m_flags |= CHUNK_FLAG_AWAITING_INSTALL;
    update->m_installList.Add(chunk->m_coord);
}

void IModelingListAdd(CUpdateState* update, CChunk* chunk) {
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
        return;
    chunk->m_flags |= CHUNK_FLAG_AWAITING_MODELING;
    update->m_modelingList.Add(chunk->m_coord);
}

// ---------------------------------------------------------------------------
// Tasks. A step answers true when it did its work and false when the
// remaining allowance was too small for it.

void ILinkNeighbors(CTerrain* terrain, CChunk* chunk) {
    // Links both ways, so that a chunk built later repairs the null its earlier neighbours hold.
    // Where one side already has splits on the shared edge, the other side's pending bit is set:
    // for direction 0 the chunk marks its own bit 1 << 0, the neighbour its bit for the opposite
    // direction.
    for (uint32_t direction = 0; direction < DIRECTIONS; ++direction) {
        TrnDims coord;
        CChunk* neighbor = nullptr;
        if (INeighborCoord(terrain, chunk->m_coord, direction, &coord))
            neighbor = IBuiltChunk(terrain, coord);
        chunk->m_neighbors[direction] = neighbor;
        if (!neighbor)
            continue;
        const uint32_t opposite = s_opposite[direction];
        neighbor->m_neighbors[opposite] = chunk;
        if (chunk->m_edgeSplits[direction].count)
            neighbor->m_pendingEdges |= (uint8_t)(1 << opposite);
        if (neighbor->m_edgeSplits[opposite].count)
            chunk->m_pendingEdges |= (uint8_t)(1 << direction);
    }
}

float IHeight(const CTerrain* terrain, uint32_t x, uint32_t y) {
    return *TrnTileMapCell(terrain->mapMgr.heights, x, y);
}

// The first build also gives the chunk its place, links, corner heights and texture level; a
// rebuild does the geometry alone. The level's answer goes unused because the texture task was
// queued along with this build.
void IBuildChunk(CUpdateState* update, CTerrain* terrain, CChunk* chunk) {
    if (!chunk->FlagTest(CHUNK_FLAG_BUILT)) {
        const TrnDims coord = chunk->m_coord;
        ChunkSetCoord(chunk, coord, terrain->rect);
        ILinkNeighbors(terrain, chunk);
        // A chunk spans 32 cells and shares its border samples with the next one: chunk 2 has its
        // corners at 64 and 96, and chunk 3 starts at 96.
        const uint32_t x0 = 32 * coord.x;
        const uint32_t y0 = 32 * coord.y;
        ChunkSetCornerHeights(chunk, IHeight(terrain, x0, y0), IHeight(terrain, x0 + 32, y0),
                              IHeight(terrain, x0, y0 + 32), IHeight(terrain, x0 + 32, y0 + 32));
        uint32_t answer;
        TrnChunkEvalTexLevel(chunk, terrain, update->m_eye, &answer);
        chunk->m_flags |= CHUNK_FLAG_BUILT;
    }
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED))
        TrnGeoBuildDetailed(update, terrain, chunk->m_coord);
    else
        TrnGeoBuildVertices(update, terrain, chunk->m_coord);
    // The queued flag falls as soon as the first phase is done, so the chunk may be queued again
    // while this task waits for its second phase. Until then the geoset flag tells IRemoveChunks
    // that the head of the build queue belongs to this chunk.
    chunk->m_flags &= ~CHUNK_FLAG_BUILD_QUEUED;
    chunk->m_flags |= CHUNK_FLAG_AWAITING_GEOSET;
}

// The build's second phase: turns the vertices of the first into a geoset. The vertex blocks
// belong to the update state and not to the chunk, so both phases must run for one chunk before
// the next chunk's build begins.
void IInstallGeoset(CUpdateState* update, CTerrain* terrain, CChunk* chunk) {
    ASSERTMSG(IChunkIsBuilt(chunk), "ChunkIsBuilt(chunk)");
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_ANALYSIS)) {
        TrnGeoBuildErrors(terrain, chunk);
        TrnGeoBuildPeaks(terrain, chunk);
        chunk->m_flags &= ~CHUNK_FLAG_AWAITING_ANALYSIS;
    }
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL;
    HGrGeoset geoset;
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED)) {
        ASSERTMSG(update->m_detailVertices, "vertex");
        uint16_t* const indices = (uint16_t*)MEM_ALLOC(TRN_DETAIL_INDICES * sizeof(uint16_t));
        TrnDetailIndicesFill(indices);
        // The geoset takes both blocks over.
        geoset =
            GrGeosetCreate(TRN_DETAIL_VERTICES, fvf | GR_FVF_TEXCOORDS(4), update->m_detailVertices,
                           TRN_DETAIL_INDICES, indices, GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
        // The geoset owns the block now; left set, the pointer would make TrnUpdateFree free it a
        // second time.
        update->m_detailVertices = nullptr;
    } else {
        // The indices come from modeling.
        geoset = GrGeosetCreate(TRN_CHUNK_VERTICES, fvf | GR_FVF_TEXCOORDS(1), update->m_scratchVertices, 0,
                                nullptr, 0);
    }
    ChunkSetGeoset(chunk, (HHandle)geoset);
    HandleClose((HHandle)geoset);
    chunk->m_flags &= ~CHUNK_FLAG_AWAITING_GEOSET;
    chunk->m_flags |= CHUNK_FLAG_RETRIANGULATE;
    // The new geoset is not shown yet. It waits in the chunk until IInstallAll runs, at the next
    // change of generation.
    IInstallListAdd(update, chunk);
}

// Runs one phase of the build at the head of the queue. The whole cost must fit before anything is
// done, so a false leaves chunk and task untouched for the next run. Costs charged in this file
// stay at or below 1000, the amount the smallest nonzero override grants, so a fresh allowance
// always covers one of these steps.
bool IBuildStep(CUpdateState* update, CTerrain* terrain, int32_t* allowance) {
    BuildTask* const task = (BuildTask*)TrnTaskGetActive(&terrain->tasks);
    ASSERTMSG(task, "task");
    CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    const bool detailed = chunk->FlagTest(CHUNK_FLAG_DETAILED);
    switch (task->phase) {
    case 0: {
        const int32_t cost = detailed ? 1000 : 120;
        if (*allowance < cost)
            return false;
        *allowance -= cost;
        IBuildChunk(update, terrain, chunk);
        task->phase = 1;
        return true;
    }
    case 1: {
        // The pending analysis adds 870 to either kind: 100 becomes 970 and 130 becomes 1000.
        int32_t cost = detailed ? 130 : 100;
        if (chunk->FlagTest(CHUNK_FLAG_AWAITING_ANALYSIS))
            cost = detailed ? 1000 : 970;
        if (*allowance < cost)
            return false;
        *allowance -= cost;
        IInstallGeoset(update, terrain, chunk);
        // The task is gone after this call, so nothing may read it from here on.
        TrnTaskRemoveHead(&terrain->tasks, TASK_BUILD);
        return true;
    }
    default:
        FATAL("No valid case for switch variable 'task->phase'");
    }
    return false;
}

// Lets the chunk put its candidates on the triangulate list, which the decimate task walks later.
// A chunk that is gone still costs the 45 units, and its task is removed all the same.
bool IPredecimateStep(CUpdateState* update, CTerrain* terrain, int32_t* allowance) {
    const PredecimateTask* const task = (const PredecimateTask*)TrnTaskGetActive(&terrain->tasks);
    ASSERTMSG(task, "task");
    if (*allowance < 45)
        return false;
    *allowance -= 45;
    if (CChunk* const chunk = IBuiltChunk(terrain, {task->x, task->y})) {
        chunk->m_flags &= ~CHUNK_FLAG_PREDECIMATE_QUEUED;
        TrnChunkPredecimate(chunk, update->m_eye, &update->m_triangulateList);
    }
    TrnTaskRemoveHead(&terrain->tasks, TASK_PREDECIMATE);
    return true;
}

// Fixed-point form of 200 + 1.4 * leaves, rounded down: 100 leaves give (143300 + 204800) >> 10 =
// 339. From 572 leaves up the cap of 1000 holds, without which a dense chunk could cost more than
// a small allowance and never be done.
int32_t ITriangulateCost(const CChunk* chunk) {
    const int32_t cost = (chunk->m_boxes[0].m_leafCount * 1433 + 204800) >> 10;
    return cost < 1000 ? cost : 1000;
}

// One unit for each leaf on top of 100, capped at 1000 from 900 leaves up.
int32_t IModelingCost(const CChunk* chunk) {
    const int32_t cost = chunk->m_boxes[0].m_leafCount + 100;
    return cost < 1000 ? cost : 1000;
}

// Phase 0. The index lives in the update state, so a walk that runs out of allowance resumes at
// the same chunk in the next run. The list is handed to TrnChunkTriangulate as well, hence the
// count is read anew each time round. Without edge records the task goes straight to phase 2.
bool IDecimateTriangulate(CUpdateState* update, CTerrain* terrain, DecimateTask* task, int32_t* allowance) {
    uint32_t& index = update->m_decimateIndex[2];
    for (; index < update->m_triangulateList.Count(); ++index) {
        CChunk* const chunk = IBuiltChunk(terrain, update->m_triangulateList[index]);
        if (!chunk)
            continue;
        const int32_t cost = ITriangulateCost(chunk);
        if (*allowance < cost)
            return false;
        *allowance -= cost;
        TrnChunkTriangulate(chunk, terrain->gridDims, &update->m_triangulateList, &update->m_edgeRecords);
        TrnChunkNotifyNeighbors(chunk, &update->m_edgeRecords);
        IModelingListAdd(update, chunk);
        IInstallListAdd(update, chunk);
    }
    task->phase = update->m_edgeRecords.Count() ? 1 : 2;
    return true;
}

// Phase 1: carries edge changes over to the neighbours. Each neighbour touched needs new indices
// and an install, so it joins both lists.
bool IDecimateEdges(CUpdateState* update, CTerrain* terrain, DecimateTask* task, int32_t* allowance) {
    uint32_t& index = update->m_decimateIndex[1];
    // The list may grow while it is walked.
    for (; index < update->m_edgeRecords.Count(); ++index) {
        // A copy, not a reference: TrnChunkApplyEdge is given the same list, and when an array
        // grows its elements may move.
        const TrnEdgeRecord record = update->m_edgeRecords[index];
        CChunk* const chunk = IBuiltChunk(terrain, {record.x, record.y});
        TrnDims coord;
        if (!chunk || !INeighborCoord(terrain, chunk->m_coord, record.direction, &coord))
            continue;
        CChunk* const neighbor = IBuiltChunk(terrain, coord);
        if (!neighbor)
            continue;
        if (*allowance < 5)
            return false;
        *allowance -= 5;
        TrnChunkApplyEdge(chunk, terrain->gridDims, neighbor, record.direction, &update->m_edgeRecords);
        IModelingListAdd(update, neighbor);
        IInstallListAdd(update, neighbor);
    }
    task->phase = 2;
    return true;
}

// Phase 2: builds the indices of the chunks gathered by the two earlier phases, then ends the
// task.
bool IDecimateModel(CUpdateState* update, CTerrain* terrain, int32_t* allowance) {
    uint32_t& index = update->m_decimateIndex[0];
    for (; index < update->m_modelingList.Count(); ++index) {
        CChunk* const chunk = IBuiltChunk(terrain, update->m_modelingList[index]);
        if (!chunk)
            continue;
        const int32_t cost = IModelingCost(chunk);
        if (*allowance < cost)
            return false;
        *allowance -= cost;
        TrnChunkBuildIndices(chunk);
    }
    TrnTaskRemoveHead(&terrain->tasks, TASK_DECIMATE);
    // The lists and their progress indices must be reset together. An index left above zero would
    // make the next decimation skip the first entries of its list.
    update->m_edgeRecords.Clear();
    update->m_triangulateList.Clear();
    update->m_modelingList.Clear();
    for (uint32_t& progress : update->m_decimateIndex)
        progress = 0;
    return true;
}

bool IDecimateStep(CUpdateState* update, CTerrain* terrain, int32_t* allowance) {
    DecimateTask* const task = (DecimateTask*)TrnTaskGetActive(&terrain->tasks);
    ASSERTMSG(task, "task");
    switch (task->phase) {
    case 0:
        return IDecimateTriangulate(update, terrain, task, allowance);
    case 1:
        return IDecimateEdges(update, terrain, task, allowance);
    case 2:
        return IDecimateModel(update, terrain, allowance);
    default:
        FATAL("No valid case for switch variable 'task->phase'");
    }
    return false;
}

// Relights one chunk for a flat 1000 units. The lighting flag is up only while TrnRelightRect
// runs.
bool ILightStep(CTerrain* terrain, int32_t* allowance) {
    const LightTask* const task = (const LightTask*)TrnTaskGetActive(&terrain->tasks);
    ASSERTMSG(task, "task");
    if (*allowance < 1000)
        return false;
    *allowance -= 1000;
    if (CChunk* const chunk = IBuiltChunk(terrain, {task->x, task->y})) {
        chunk->m_flags &= ~CHUNK_FLAG_LIGHT_QUEUED;
        chunk->m_flags |= CHUNK_FLAG_LIGHTING;
        // The rect is half open, and 33 takes in the shared border samples: chunk 1 covers 32 to
        // 64, with 65 outside.
        const uint32_t rect[4] = {32 * task->x, 32 * task->y, 32 * task->x + 33, 32 * task->y + 33};
        TrnRelightRect(terrain, rect);
        chunk->m_flags &= ~CHUNK_FLAG_LIGHTING;
    }
    TrnTaskRemoveHead(&terrain->tasks, TASK_LIGHT);
    return true;
}

// Drives one chunk's texture through six phases. Phase 0 costs nothing; the steps of phases 1 to 4
// get the task itself and move its phase on, as nothing here does it for them.
bool ITextureStep(CUpdateState* update, CTerrain* terrain, int32_t* allowance) {
    TextureTask* const task = (TextureTask*)TrnTaskGetActive(&terrain->tasks);
    ASSERTMSG(task, "task");
    switch (task->phase) {
    case 0: {
        CChunk* const chunk = IBuiltChunk(terrain, {task->x, task->y});
        if (!chunk) {
            TrnTaskRemoveHead(&terrain->tasks, TASK_TEXTURE);
            return true;
        }
        // The level is fixed for the whole task. The later steps work from m_texLevelBuilt, so a
        // camera that changes m_texLevel in the meantime cannot mix texture sizes. With the queued
        // flag cleared, a new texture task for the new level can be queued while this one runs.
        chunk->m_texLevelBuilt = chunk->m_texLevel;
        chunk->m_flags &= ~CHUNK_FLAG_TEXTURE_QUEUED;
        chunk->m_flags |= CHUNK_FLAG_TEXTURING;
        TrnTexCornerCodes(terrain, chunk->m_coord);
        task->phase = 1;
        return true;
    }
    case 1:
        return TrnTexDecompressShadow(terrain, task, allowance);
    case 2:
        return TrnTexLightStep(terrain, task, allowance);
    case 3:
        return TrnTexBlendLoStep(terrain, task, allowance);
    case 4:
        return TrnTexBlendLoMips(terrain, task, allowance);
    case 5: {
        // The chunk cannot have vanished since phase 0: IRemoveChunks drops the running task of
        // any chunk with the texturing flag. That is why null is an assertion here and an ordinary
        // case there.
        CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {task->x, task->y});
        ASSERTMSG(chunk, "chunk");
        if (!TrnTexMaterialStep(terrain, task, allowance, chunk->FlagTest(CHUNK_FLAG_DETAILED)))
            return false;
        IInstallListAdd(update, chunk);
        chunk->m_flags &= ~CHUNK_FLAG_TEXTURING;
        TrnTaskRemoveHead(&terrain->tasks, TASK_TEXTURE);
        return true;
    }
    default:
        FATAL("No valid case for switch variable 'task->phase'");
    }
    return false;
}

// ---------------------------------------------------------------------------
// Install.

bool IModelMatches(const CChunk* chunk, uint32_t pieceFlag) {
    // Tells whether a new piece can replace the old one inside the present model: there must be a
    // model, and both must be detailed or both not. Detailed vertices carry four sets of texture
    // coordinates, the others one, so the kinds do not mix.
    return chunk->m_model && chunk->FlagTest(pieceFlag) == chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED);
}

void ICloseHandle(HHandle* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

// Builds a new model once both new pieces are there and agree in detail. Until then it returns
// without a change, and the old model stays in view: a detailed geoset alone waits until the
// detailed material arrives.
void IRebuildModel(CChunk* chunk) {
    const bool geosetDetailed = chunk->FlagTest(CHUNK_FLAG_GEOSET_DETAILED);
    if (!chunk->m_newGeoset || !chunk->m_newMaterial ||
        geosetDetailed != chunk->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED))
        return; // the new pieces wait for their partner
    ICloseHandle(&chunk->m_geoset);
    ICloseHandle(&chunk->m_material);
    ICloseHandle(&chunk->m_model);
    chunk->m_geoset = chunk->m_newGeoset;
    chunk->m_material = chunk->m_newMaterial;
    chunk->m_newGeoset = chunk->m_newMaterial = nullptr;
    const HGrMaterial material = (HGrMaterial)chunk->m_material;
    const HGrModel model = GrModelCreate(1, &chunk->m_geoset, &material, nullptr, nullptr);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetLayer(model, CHUNK_MODEL_LAYER);
    chunk->m_model = (HHandle)model;
    if (geosetDetailed)
        chunk->m_flags |= CHUNK_FLAG_MODEL_DETAILED;
    else
        chunk->m_flags &= ~CHUNK_FLAG_MODEL_DETAILED;
}

// Each new piece is either swapped into the present model or marks it for a rebuild. The rebuild
// is decided after both were looked at, since it needs the pair. With a plain model, a new plain
// geoset goes in at once, while a new detailed material waits for a detailed geoset.
void IChunkInstall(const CTerrain* terrain, CChunk* chunk) {
    bool rebuild = false;
    if (chunk->m_newGeoset) {
        ICloseHandle(&chunk->m_debugModel);
        if (IModelMatches(chunk, CHUNK_FLAG_GEOSET_DETAILED)) {
            ICloseHandle(&chunk->m_geoset);
            chunk->m_geoset = chunk->m_newGeoset;
            chunk->m_newGeoset = nullptr;
            GrModelSetSubmodelGeoset((HGrModel)chunk->m_model, 0, chunk->m_geoset);
        } else {
            rebuild = true;
        }
    }
    if (chunk->m_newMaterial) {
        if (IModelMatches(chunk, CHUNK_FLAG_MATERIAL_DETAILED)) {
            ICloseHandle(&chunk->m_material);
            chunk->m_material = chunk->m_newMaterial;
            chunk->m_newMaterial = nullptr;
            GrModelSetSubmodelMaterial((HGrModel)chunk->m_model, 0, (HGrMaterial)chunk->m_material);
        } else {
            rebuild = true;
        }
    }
    if (rebuild)
        IRebuildModel(chunk);

    TrnIndexBuffer& buffer = chunk->m_indexBuffer;
    if (buffer.indices) {
        // Modeled indices suit only the plain geoset; a detailed one was created with its full
        // index list. If the chunk or its shown model is detailed, or there is no geoset yet, the
        // block is freed. Otherwise the geoset takes it over, so the pointer is cleared in both
        // cases.
        if (chunk->FlagTest(CHUNK_FLAG_DETAILED) || chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED) ||
            !chunk->m_geoset) {
            MemFree(buffer.indices);
        } else {
            GrGeosetSetIndices((HGrGeoset)chunk->m_geoset, buffer.count, buffer.indices, buffer.vertexCount,
                               GR_GEOSET_TAKE_INDICES);
            chunk->m_triCount = buffer.count / 3;
        }
        buffer.indices = nullptr;
        buffer.count = 0;
    }
    chunk->m_flags &= ~(CHUNK_FLAG_WANTS_DETAIL | CHUNK_FLAG_AWAITING_INSTALL);

    if (chunk->m_model && terrain->texState.displayMode == 1) {
        // One texture for the whole terrain: the chunk's coordinates map
        // into its share of it. The layer takes no zero scale; z does not
        // reach two-dimensional coordinates.
        const float gx = (float)terrain->gridDims.x;
        const float gy = (float)terrain->gridDims.y;
        const float scale[3] = {1.0f / gx, 1.0f / gy, 1.0f};
        // Shifted back by 1/64 of the chunk's share, half of one of its 32 cells. On a grid 4
        // wide, chunk 1 has scale 0.25 and offset 0.25 - 0.25 / 64 = 0.24609375.
        const float offset[3] = {(float)chunk->m_coord.x / gx - scale[0] / 64.0f,
                                 (float)chunk->m_coord.y / gy - scale[1] / 64.0f, 0.0f};
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
        GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        GrModelSetTexTransform((HGrModel)chunk->m_model, 0);
    }
}

// Shows all waiting chunks in one go, so that neighbours whose shared edges changed together also
// appear together.
void IInstallAll(CUpdateState* update, CTerrain* terrain) {
    for (uint32_t i = 0; i < update->m_installList.Count(); ++i) {
        CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, update->m_installList[i]);
        ASSERTMSG(IChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
                  "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
        IChunkInstall(terrain, chunk);
    }
    update->m_installList.Clear();
}

// ---------------------------------------------------------------------------
// The scheduler.

void IReevaluate(CUpdateState* update, CTerrain* terrain) {
    // Looks at every built chunk of the active rect again after the eye has changed cell. Answer 1
    // queues the full work, answer 2 the texture alone; each chunk is also predecimated for the
    // new eye. Chunks not yet built are left out, because their first build evaluates the level
    // itself.
    update->flags &= ~UPDATE_FLAG_REEVALUATE;
    bool any = false;
    const uint32_t* const rect = update->m_activeRect;
    for (uint32_t y = rect[1]; y < rect[3]; ++y) {
        for (uint32_t x = rect[0]; x < rect[2]; ++x) {
            CChunk* const chunk = IBuiltChunk(terrain, {x, y});
            if (!chunk)
                continue;
            any = true;
            uint32_t answer;
            TrnChunkEvalTexLevel(chunk, terrain, update->m_eye, &answer);
            if (answer == 1 && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
                IAddTasks(update, terrain, chunk, false);
            } else if (answer == 2 && !chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
                chunk->m_flags |= CHUNK_FLAG_TEXTURE_QUEUED;
                TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, update->m_generation, chunk->m_coord);
            }
            // IAddTasks has set this flag already where it ran, so the chunk does not get a second
            // task.
            if (!chunk->FlagTest(CHUNK_FLAG_PREDECIMATE_QUEUED)) {
                chunk->m_flags |= CHUNK_FLAG_PREDECIMATE_QUEUED;
                TrnTaskAdd(&terrain->tasks, TASK_PREDECIMATE, update->m_generation, chunk->m_coord);
            }
        }
    }
    if (any)
        TrnTaskAddDecimate(&terrain->tasks, TASK_DECIMATE, update->m_generation);
}

// One step of the active task; false when it did not fit, and when no
// queue is active.
bool IRunStep(CUpdateState* update, CTerrain* terrain, int32_t* allowance, bool* done) {
    *done = false;
    switch (terrain->tasks.m_activeTask) {
    case TASK_BUILD:
        return IBuildStep(update, terrain, allowance);
    case TASK_PREDECIMATE:
        return IPredecimateStep(update, terrain, allowance);
    case TASK_DECIMATE:
        return IDecimateStep(update, terrain, allowance);
    case TASK_LIGHT:
        return ILightStep(terrain, allowance);
    case TASK_TEXTURE:
        return ITextureStep(update, terrain, allowance);
    case TASK_NONE:
        *done = true;
        return false;
    default:
        FATAL("No valid case for switch variable 'taskType'");
    }
    return false;
}

// Spends the allowance step by step. Tasks carry the generation in which they were queued; when
// the next one's differs from the last seen, the finished batch is installed before new work
// starts, and a pending reevaluation is done at that same boundary.
void IRunTasks(CUpdateState* update, CTerrain* terrain, int32_t allowance) {
    for (;;) {
        const uint32_t generation = TrnTaskGetGeneration(&terrain->tasks);
        if ((int32_t)generation != update->m_lastGeneration) {
            IInstallAll(update, terrain);
            update->m_lastGeneration = (int32_t)generation;
            if (update->flags & UPDATE_FLAG_REEVALUATE)
                IReevaluate(update, terrain);
        }
        bool done;
        const bool stepped = IRunStep(update, terrain, &allowance, &done);
        if (done)
            break;
        if (terrain->tasks.taskCount == 0) {
            // With the queues empty the count starts over. The -1 differs from any generation that
            // follows, so the next pass first installs what is still waiting.
            update->m_generation = 0;
            update->m_lastGeneration = -1;
        }
        if (!stepped || allowance < 1)
            break;
    }
}

// Takes chunks out of every structure that knows them, and only then releases the record. A
// running decimation is completed first, while the chunks on its lists still exist.
void IRemoveChunks(CUpdateState* update, CTerrain* terrain, const uint32_t rect[4]) {
    if (terrain->tasks.m_activeTask == TASK_DECIMATE)
        TrnUpdateCompleteDecimate(update, terrain, COMPLETE_ALLOWANCE);
    if (update->m_scratchChunk[0] >= 0 &&
        IRectHolds(rect, (uint32_t)update->m_scratchChunk[0], (uint32_t)update->m_scratchChunk[1]))
        update->m_scratchChunk[0] = -1;
    CTaskMgr* const tasks = &terrain->tasks;
    for (uint32_t y = rect[1]; y < rect[3]; ++y) {
        for (uint32_t x = rect[0]; x < rect[2]; ++x) {
            CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {x, y});
            if (!chunk)
                continue;
            const TrnDims coord = {x, y};
            // A started task has already lost its queued flag, so the loop over the queued flags
            // would miss it. It is the head of its queue, and is removed there. For a texture task
            // the half-made low-detail buffer and light map are freed as well.
            if (chunk->FlagTest(CHUNK_FLAG_AWAITING_GEOSET)) {
                TrnTaskRemoveHead(tasks, TASK_BUILD);
                chunk->m_flags &= ~CHUNK_FLAG_AWAITING_GEOSET;
            } else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
                TrnTaskRemoveHead(tasks, TASK_TEXTURE);
                TrnTexAbandon(terrain);
                chunk->m_flags &= ~CHUNK_FLAG_TEXTURING;
            }
            const uint32_t queued[4][2] = {{CHUNK_FLAG_BUILD_QUEUED, TASK_BUILD},
                                           {CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE},
                                           {CHUNK_FLAG_LIGHT_QUEUED, TASK_LIGHT},
                                           {CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE}};
            for (const auto& entry : queued) {
                if (chunk->FlagTest(entry[0]))
                    TrnTaskRemoveChunk(tasks, entry[1], coord);
                chunk->m_flags &= ~entry[0];
            }
            if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
                TArray<TrnDims>& list = update->m_installList;
                uint32_t i = 0;
                while (i < list.Count() && (list[i].x != x || list[i].y != y))
                    ++i;
                ASSERTMSG(i < list.Count(), "ptr != term");
                // The last entry fills the gap, as the install order does not matter. If the entry
                // is itself the last, it is copied onto itself and then cut off.
                list[i] = list[list.Count() - 1];
                list.Shrink(list.Count() - 1);
            }
            if (IChunkIsBuilt(chunk)) {
                for (uint32_t direction = 0; direction < DIRECTIONS; ++direction) {
                    TrnDims near;
                    if (!INeighborCoord(terrain, coord, direction, &near))
                        continue;
                    CChunk* const neighbor = IBuiltChunk(terrain, near);
                    if (!neighbor)
                        continue;
                    const uint32_t facing = s_opposite[direction];
                    // The neighbour's pointer would dangle once the record is released. Its
                    // pending bit goes too, since there is no edge left to match.
                    neighbor->m_neighbors[facing] = nullptr;
                    neighbor->m_pendingEdges &= (uint8_t) ~(1 << facing);
                }
            }
            ChunkMgrRelease(&terrain->chunkMgr, coord);
        }
    }
}

// Chunks that enter through camera movement are added without options: they get neither the
// analysis nor a light task.
void IStrip(CUpdateState* update, CTerrain* terrain, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
            bool add) {
    const uint32_t rect[4] = {x0, y0, x1, y1};
    if (IRectEmpty(rect))
        return;
    if (add)
        IAddChunks(update, terrain, rect, 0);
    else
        IRemoveChunks(update, terrain, rect);
}

// The strips of from that lie outside the shared rect: the columns left and
// right (full height), then inside the shared columns the rows above and
// below.
void IWalkOutside(CUpdateState* update, CTerrain* terrain, const uint32_t from[4], const uint32_t shared[4],
                  bool add) {
    // The four strips do not overlap. From {0, 0, 5, 5} with {1, 1, 5, 5} shared, the left column
    // has 5 chunks and the row above 4, while the other two are empty: 9 chunks, which is 25 less
    // the 16 shared.
    IStrip(update, terrain, from[0], from[1], shared[0], from[3], add);
    IStrip(update, terrain, shared[2], from[1], from[2], from[3], add);
    IStrip(update, terrain, shared[0], from[1], shared[2], shared[1], add);
    IStrip(update, terrain, shared[0], shared[3], shared[2], from[3], add);
}

// Centres the active rect on the camera's chunk, cut to the grid, and adds or removes only the
// difference. With radius 8 on a 32 by 32 grid, camera chunk (3, 20) wants {-5, 12, 12, 29} and
// gets {0, 12, 12, 29}. Signed 64-bit values keep the negative edge from wrapping.
void IMoveActiveRect(CUpdateState* update, CTerrain* terrain) {
    uint32_t radius = update->viewChunks * s_detailFactor;
    radius = radius < MAX_RADIUS ? radius : MAX_RADIUS;
    const int64_t c = update->m_cameraChunk[0];
    const int64_t w = update->m_cameraChunk[1];
    const int64_t wanted[4] = {c - radius, w - radius, c + radius + 1, w + radius + 1};
    const int64_t limit[4] = {terrain->gridDims.x, terrain->gridDims.y, terrain->gridDims.x,
                              terrain->gridDims.y};
    uint32_t rect[4];
    for (uint32_t i = 0; i < 4; ++i)
        rect[i] = (uint32_t)(wanted[i] < 0 ? 0 : wanted[i] > limit[i] ? limit[i] : wanted[i]);
    uint32_t* const old = update->m_activeRect;
    if (memcmp(rect, old, sizeof(rect)) == 0)
        return;
    const uint32_t shared[4] = {old[0] > rect[0] ? old[0] : rect[0], old[1] > rect[1] ? old[1] : rect[1],
                                old[2] < rect[2] ? old[2] : rect[2], old[3] < rect[3] ? old[3] : rect[3]};
    if (!IRectEmpty(old) && !IRectEmpty(rect) && !IRectEmpty(shared)) {
        // Shared chunks keep their record and their queued work. If the rects do not meet, the old
        // one is removed whole and the new one added whole.
        IWalkOutside(update, terrain, old, shared, false);
        IWalkOutside(update, terrain, rect, shared, true);
    } else {
        if (!IRectEmpty(old))
            IRemoveChunks(update, terrain, old);
        if (!IRectEmpty(rect))
            IAddChunks(update, terrain, rect, 0);
    }
    if (IRectEmpty(rect))
        memset(old, 0, sizeof(rect));
    else
        memcpy(old, rect, sizeof(rect));
}

// Asks whether a chunk around the corner nearest the eye still waits for its detail. Eye cell (3,
// 0) lies in chunk (1, 0), in the half towards chunk 2: quadrant 1 picks (1, 0) and (2, 0), and
// the two in row -1 fall off the grid.
bool INearPending(const CUpdateState* update, const CTerrain* terrain, int32_t col, int32_t row) {
    const int32_t quadrant = (col & 1) + 2 * (row & 1);
    const int32_t chunkCol = col >> 1;
    const int32_t chunkRow = row >> 1;
    for (const auto& offset : s_nearOffsets[quadrant]) {
        const int64_t x = (int64_t)chunkCol + offset[0];
        const int64_t y = (int64_t)chunkRow + offset[1];
        if (x < 0 || y < 0 || x >= terrain->gridDims.x || y >= terrain->gridDims.y)
            continue;
        const CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {(uint32_t)x, (uint32_t)y});
        if (chunk && chunk->FlagTest(CHUNK_FLAG_WANTS_DETAIL))
            return true;
    }
    (void)update;
    return false;
}

// The camera is the game's and may lie anywhere, even be no number. Held to
// this distance from the terrain's corner, it is still far past any active
// rect, and its cells stay within the rounding helper's range.
float IHoldCameraDistance(float distance) {
    // The tests are negated because each comparison with NaN is false: written this way NaN
    // becomes the lower limit, where a plain less-than test would let it through to the rounding.
    return !(distance >= -CAMERA_DISTANCE_LIMIT)  ? -CAMERA_DISTANCE_LIMIT
           : !(distance <= CAMERA_DISTANCE_LIMIT) ? CAMERA_DISTANCE_LIMIT
                                                  : distance;
}

void ITrackCamera(CUpdateState* update, CTerrain* terrain, const float eye[3], int32_t runTasks) {
    const float north = IHoldCameraDistance(terrain->rect.y1 - eye[1]);
    const float east = IHoldCameraDistance(eye[0] - terrain->rect.x0);
    const int32_t row = MathFloorInt(north / HALF_CHUNK);
    const int32_t col = MathFloorInt(east / HALF_CHUNK);

    if (INearPending(update, terrain, col, row))
        update->flags |= UPDATE_FLAG_NEAR_PENDING;
    else
        update->flags &= ~UPDATE_FLAG_NEAR_PENDING;

    // m_eye still holds the eye of the last call, so this is the distance moved since. It is
    // overwritten only at the end; done sooner, no jump would ever be seen. More than 1536 units,
    // half a chunk, counts as one.
    const float dx = eye[0] - update->m_eye[0];
    const float dy = eye[1] - update->m_eye[1];
    uint32_t boost = BOOST_REST;
    if (dx * dx + dy * dy > JUMP_DISTANCE_SQ)
        boost = BOOST_JUMP;
    else if (update->flags & UPDATE_FLAG_NEAR_PENDING)
        boost = BOOST_NEAR;
    // The last call ran no tasks, so its boost was never spent. The larger one is kept: a jump
    // seen in such a call still gives 5000 now, even if the camera rests.
    if (update->flags & UPDATE_FLAG_IDLE_FRAME) {
        boost = boost > update->m_boost ? boost : update->m_boost;
        update->flags &= ~UPDATE_FLAG_IDLE_FRAME;
    }
    update->m_boost = boost;
    if (!runTasks)
        update->flags |= UPDATE_FLAG_IDLE_FRAME;

    // A chunk is two cells wide, so the chunk can change only when the cell does. The generation
    // goes up first, so that the tasks queued by the move belong to the new batch.
    if (col != update->m_cameraCell[0] || row != update->m_cameraCell[1]) {
        ++update->m_generation;
        update->m_cameraCell[0] = col;
        update->m_cameraCell[1] = row;
        const int32_t chunkRow = MathFloorInt(north / CHUNK_UNITS);
        const int32_t chunkCol = MathFloorInt(east / CHUNK_UNITS);
        if (chunkCol != update->m_cameraChunk[0] || chunkRow != update->m_cameraChunk[1]) {
            update->m_cameraChunk[0] = chunkCol;
            update->m_cameraChunk[1] = chunkRow;
            IMoveActiveRect(update, terrain);
        }
        update->flags |= UPDATE_FLAG_REEVALUATE;
    }
    for (uint32_t i = 0; i < 3; ++i)
        update->m_eye[i] = eye[i];
}

} // namespace

void TrnUpdateInit(CUpdateState* update) {
    update->m_lastGeneration = 0;
    memset(update->m_activeRect, 0, sizeof(update->m_activeRect));
    update->m_generation = 0;
    update->m_boost = BOOST_REST;
    update->m_budget = s_budgets[0];
    // An eye far off and cells that no held distance can reach make the first TrnUpdate see a
    // change of cell, which sets up the active rect.
    update->m_eye[0] = -50000.0f;
    update->m_eye[1] = 50000.0f;
    update->m_eye[2] = 0.0f;
    for (uint32_t i = 0; i < 2; ++i)
        update->m_cameraChunk[i] = update->m_cameraCell[i] = INT32_MIN;
    update->flags = 0;
    memset(update->m_decimateIndex, 0, sizeof(update->m_decimateIndex));
    // The nearest whole number to 25000 / 3072 until the terrain data
    // sets it.
    update->viewChunks = 8;
    update->m_scratchChunk[0] = -1;
    update->m_scratchChunk[1] = -1;
    update->m_detailVertices = nullptr;
}

void TrnUpdateFree(CUpdateState* update) {
    update->m_installList.SetCountExact(0);
    update->m_modelingList.SetCountExact(0);
    update->m_edgeRecords.SetCountExact(0);
    update->m_triangulateList.SetCountExact(0);
    // The block is still owned here only if a detailed build stopped between its two phases.
    if (update->m_detailVertices)
        MemFree(update->m_detailVertices);
    update->m_detailVertices = nullptr;
}

// Runs queued work for one frame. A nonzero override, in thousands of units, replaces budget and
// boost; with 0 the larger of the two counts, so a budget of 3000 with boost 10 gives 10000.
void TrnUpdateRunTasks(CUpdateState* update, CTerrain* terrain, uint32_t override) {
    if (update->flags & UPDATE_FLAG_DISABLED)
        return;
    // With empty queues the function would return below and the scheduler would never reach its
    // own reevaluation, so the pending one is done here and may fill the queues.
    if (!terrain->tasks.taskCount && (update->flags & UPDATE_FLAG_REEVALUATE))
        IReevaluate(update, terrain);
    if (!terrain->tasks.taskCount)
        return;
    int64_t allowance = 1000 * (int64_t) override;
    if (!override) {
        const int64_t boosted = 1000 * (int64_t)update->m_boost;
        allowance = update->m_budget > boosted ? update->m_budget : boosted;
    }
    // A jump's boost is used up by one run, while the near boost fades by one with each run until
    // it reaches rest.
    if (update->m_boost == BOOST_JUMP)
        update->m_boost = BOOST_REST;
    else if (update->m_boost > BOOST_REST)
        --update->m_boost;
    if (allowance <= 0)
        return;
    // An override from 2147484 up exceeds 32 bits once multiplied, hence the 64-bit sum and the
    // cap.
    IRunTasks(update, terrain, allowance > INT32_MAX ? INT32_MAX : (int32_t)allowance);
}

// Works on the queues until the chunk is triangulated, even while updating is switched off, and
// then puts the whole flag word back as it was. While a jump's boost is pending, one large run
// takes the place of the loop.
void TrnUpdateFinishChunk(CUpdateState* update, CTerrain* terrain, CChunk* chunk, uint32_t override) {
    ASSERT(update && terrain && chunk);
    const uint32_t saved = update->flags;
    update->flags &= ~UPDATE_FLAG_DISABLED;
    if (update->m_boost == BOOST_JUMP) {
        TrnUpdateRunTasks(update, terrain, BOOST_JUMP);
    } else {
        // A chunk that no queued task triangulates would hold the loop for
        // ever: once the queues stay empty, the chunk keeps what it has.
        while (chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED)) {
            TrnUpdateRunTasks(update, terrain, override);
            if (!terrain->tasks.taskCount)
                break;
        }
    }
    update->flags = saved;
}

// Steps the decimation until it ends, with a fresh allowance for each step. A step that returns
// false may still have moved an index on; only if none moved is the loop given up, with the task
// still active. That happens when passAllowance is below the cost of the next entry.
void TrnUpdateCompleteDecimate(CUpdateState* update, CTerrain* terrain, int32_t passAllowance) {
    ASSERT(update && terrain);
    while (terrain->tasks.m_activeTask == TASK_DECIMATE) {
        // A pass consumed list entries when a walk moved on: an entry whose
        // chunk is gone costs nothing and still counts.
        uint32_t walked[3];
        memcpy(walked, update->m_decimateIndex, sizeof(walked));
        int32_t allowance = passAllowance;
        if (IDecimateStep(update, terrain, &allowance))
            continue;
        if (!memcmp(walked, update->m_decimateIndex, sizeof(walked))) {
            LogPrint(1, u"Terrain: decimation made no progress");
            return;
        }
    }
}

// A single run of 5000000 units, not a loop: work beyond that stays queued.
void TrnUpdateFlush(CUpdateState* update, CTerrain* terrain) {
    if (terrain->tasks.taskCount)
        TrnUpdateRunTasks(update, terrain, 5000);
}

// Queues the rect anew as a batch of its own, then renews up to two columns east of it, within the
// active rect. For {4, 4, 6, 6} inside {0, 0, 12, 12} that strip is {6, 4, 8, 6}; its detailed
// chunks are rebuilt, the others only textured again.
void TrnUpdateRebuildRect(CUpdateState* update, CTerrain* terrain, const uint32_t rect[4], uint32_t options) {
    ++update->m_generation;
    IAddChunks(update, terrain, rect, options);
    const uint32_t* const active = update->m_activeRect;
    if (rect[2] >= active[2])
        return;
    const uint32_t east[4] = {
        rect[2] > active[0] ? rect[2] : active[0], rect[1] > active[1] ? rect[1] : active[1],
        rect[2] + 2 < active[2] ? rect[2] + 2 : active[2], rect[3] < active[3] ? rect[3] : active[3]};
    if (!IRectEmpty(east))
        IRequeueChunks(update, terrain, east, 1);
}

void TrnUpdateRefreshRect(CUpdateState* update, CTerrain* terrain, const uint32_t rect[4], uint32_t options) {
    ++update->m_generation;
    IRequeueChunks(update, terrain, rect, options);
}

// The camera is tracked even when no tasks may run, so the active rect and the queues stay current
// and the boost carries over to the next call.
void TrnUpdate(CTerrain* terrain, const float eye[3], const float target[3], int32_t runTasks) {
    ICheckTerrain(terrain);
    (void)target;
    ITrackCamera(&terrain->update, terrain, eye, runTasks);
    if (runTasks)
        TrnUpdateRunTasks(&terrain->update, terrain, 0);
}

void TrnRender(CTerrain* terrain, uint32_t visIndex, TArray<HGrModel>* models) {
    ICheckTerrain(terrain);
    ASSERTMSG(models, "models");
    const CUpdateState& update = terrain->update;
    const uint32_t* const rect = update.m_activeRect;
    // Room for two models per chunk: its own and the debug model.
    models->Reserve(2 * (rect[2] - rect[0]) * (rect[3] - rect[1]));
    const uint32_t* const mask = MapGetVisTiles(visIndex, VIS_TERRAIN_LEVEL, nullptr);
    for (uint32_t y = rect[1]; y < rect[3]; ++y) {
        // Row and bit 12 of the mask stand for the camera's chunk: with the camera in column 20,
        // chunk 15 is bit 7. Positions outside 0 to 24 are skipped, which also keeps the shift and
        // the row index in range.
        const int64_t maskRow = (int64_t)y - update.m_cameraChunk[1] + 12;
        for (uint32_t x = rect[0]; x < rect[2]; ++x) {
            const int64_t maskBit = (int64_t)x - update.m_cameraChunk[0] + 12;
            if (maskRow < 0 || maskRow > 24 || maskBit < 0 || maskBit > 24)
                continue;
            if (!((mask[maskRow] >> maskBit) & 1))
                continue;
            CChunk* const chunk = IBuiltChunk(terrain, {x, y});
            if (!chunk)
                continue;
            TrnChunkDebugModel(chunk, terrain);
            if (chunk->m_model)
                models->Add((HGrModel)chunk->m_model);
            if (chunk->m_debugModel)
                models->Add((HGrModel)chunk->m_debugModel);
        }
    }
}

void TrnSetBudget(CTerrain* terrain, uint32_t budget) {
    ICheckTerrain(terrain);
    ASSERTMSG(budget < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    terrain->update.m_budget = s_budgets[budget];
}

// Switching off stops only the running of tasks; TrnUpdate still tracks the camera and queues
// work. The answer is the whole flag word after the change, not just this switch.
uint32_t TrnSetUpdating(CTerrain* terrain, int32_t enable) {
    ICheckTerrain(terrain);
    if (enable)
        terrain->update.flags &= ~UPDATE_FLAG_DISABLED;
    else
        terrain->update.flags |= UPDATE_FLAG_DISABLED;
    return terrain->update.flags;
}

// Zero counts as 1, as it would shrink every radius to nothing. A new factor reaches a terrain
// only when its camera next enters another chunk, since the active rect is worked out only then.
void TrnSetDetailFactor(uint32_t factor) {
    s_detailFactor = factor ? factor : 1;
}
