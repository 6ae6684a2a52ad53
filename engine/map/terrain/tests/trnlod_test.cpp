// Chunk level of detail: texture levels and the detailed state, box
// selection from the camera and the error field, and the property that
// matters most: neighbouring chunks at different detail meet without cracks.
// A small driver runs the level-of-detail phases over a grid the way the
// update's tasks do, each frame to completion.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexobj.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// Holds a detail scale for the length of a scope. The scale is set with no terrain, so it applies
// to whatever the test evaluates meanwhile. The destructor goes back to 1, not to the value found
// on entry, so an inner scope would also end the outer one's setting.
struct LodScale {
    explicit LodScale(float scale) { TrnSetLodScale(nullptr, scale); }
    ~LodScale() { TrnSetLodScale(nullptr, 1.0f); }
};

// A grid of built chunks over a terrain, each with its error field.
struct Grid {
    // Owned: created in the constructor, destroyed in the destructor. The index buffers that Frame
    // leaves on the chunks are released through FreeIndices instead, so a test that runs Frame
    // calls it before the grid goes.
    CTerrain* terrain;
    TArray<TrnDims> triangulate = TArray<TrnDims>(32);
    TArray<TrnEdgeRecord> edges = TArray<TrnEdgeRecord>(21);
    TArray<TrnDims> modeling = TArray<TrnDims>(32);

    Grid(uint32_t chunksX, uint32_t chunksY) {
        // A chunk is 32 cells of 96 units, 3072 a side. The rect ends at y = 0 and reaches down to
        // negative y, so chunk row 0 lies at the top and row 1 begins at y = -3072.
        terrain = TrnCreate({0.0f, -3072.0f * (float)chunksY, 3072.0f * (float)chunksX, 0.0f}, 0);
        const TrnDims dims = terrain->chunkMgr.m_gridDims;
        for (uint32_t y = 0; y < dims.y; ++y)
            for (uint32_t x = 0; x < dims.x; ++x) {
                CChunk* const chunk = ChunkMgrGetOrCreate(&terrain->chunkMgr, {x, y});
                ChunkSetCoord(chunk, {x, y}, terrain->rect);
                // A zero error field stands for flat ground, and the built flag lets the
                // level-of-detail phases run on a chunk that went through no real build.
                memset(chunk->m_errorField, 0, TRN_SPLIT_BOXES);
                chunk->m_flags |= CHUNK_FLAG_BUILT;
            }
        // The links need a second pass: At looks chunks up, and the right and lower neighbours do
        // not exist until the first pass has created the whole grid. A null link marks the grid's
        // border.
        for (uint32_t y = 0; y < dims.y; ++y)
            for (uint32_t x = 0; x < dims.x; ++x) {
                CChunk* const chunk = At(x, y);
                chunk->m_neighbors[DIRECTION_LEFT] = x ? At(x - 1, y) : nullptr;
                chunk->m_neighbors[DIRECTION_RIGHT] = x + 1 < dims.x ? At(x + 1, y) : nullptr;
                chunk->m_neighbors[DIRECTION_UP] = y ? At(x, y - 1) : nullptr;
                chunk->m_neighbors[DIRECTION_DOWN] = y + 1 < dims.y ? At(x, y + 1) : nullptr;
            }
    }
    ~Grid() { TrnDestroy(terrain); }

    CChunk* At(uint32_t x, uint32_t y) const { return ChunkMgrGet(&terrain->chunkMgr, {x, y}); }
    TrnDims Dims() const { return terrain->chunkMgr.m_gridDims; }

    void Model(CChunk* chunk) {
        // A chunk can come here for its own triangulation and again for edges of several
        // neighbours. The flag keeps it in the list once, so its indices are built once per frame.
        if (chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
            return;
        chunk->m_flags |= CHUNK_FLAG_AWAITING_MODELING;
        modeling.Add(chunk->m_coord);
    }

    // One frame: every chunk's texture level and selection, then the three
    // decimate phases to the end. The index buffers stay for the checks.
    void Frame(const float eye[3]) {
        for (uint32_t y = 0; y < Dims().y; ++y)
            for (uint32_t x = 0; x < Dims().x; ++x) {
                CChunk* const chunk = At(x, y);
                uint32_t out;
                TrnChunkEvalTexLevel(chunk, terrain, eye, &out);
                // Last frame's buffer goes first. After the reset, a buffer found with indices, or
                // with the detailed count, was made in the current frame; Meshes relies on that to
                // tell remodelled chunks from untouched ones.
                if (chunk->m_indexBuffer.indices)
                    MemFree(chunk->m_indexBuffer.indices);
                chunk->m_indexBuffer = {0, 0, nullptr};
                TrnChunkPredecimate(chunk, eye, &triangulate);
            }
        // The count is read again on each turn because TrnChunkTriangulate is handed the same list
        // and may add to it. The same holds for the edge list below, so neither loop may cache its
        // end.
        for (uint32_t i = 0; i < triangulate.Count(); ++i) {
            CChunk* const chunk = At(triangulate[i].x, triangulate[i].y);
            TrnChunkTriangulate(chunk, Dims(), &triangulate, &edges);
            TrnChunkNotifyNeighbors(chunk, &edges);
            Model(chunk);
        }
        for (uint32_t i = 0; i < edges.Count(); ++i) {
            // Copied rather than referenced: TrnChunkApplyEdge gets the list too, and an added
            // record could move the storage.
            const TrnEdgeRecord record = edges[i];
            CChunk* const chunk = At(record.x, record.y);
            CChunk* const neighbor = chunk->m_neighbors[record.direction];
            // An edge record must name a side that has a chunk behind it; one that points off the
            // grid ends the frame here.
            ASSERT_TRUE(neighbor);
            TrnChunkApplyEdge(chunk, Dims(), neighbor, record.direction, &edges);
            // The neighbour may have kept its own selection, yet its border now has to follow this
            // chunk's, so it needs new indices as well.
            Model(neighbor);
        }
        // Indices come last, when no edge is left to apply. Built earlier, they could describe a
        // border that a later edge record still changes.
        for (const TrnDims& coord : modeling)
            TrnChunkBuildIndices(At(coord.x, coord.y));
        triangulate.Clear();
        edges.Clear();
        modeling.Clear();
    }

    void FreeIndices() {
        for (uint32_t y = 0; y < Dims().y; ++y)
            for (uint32_t x = 0; x < Dims().x; ++x) {
                CChunk* const chunk = At(x, y);
                if (chunk->m_indexBuffer.indices)
                    MemFree(chunk->m_indexBuffer.indices);
                chunk->m_indexBuffer = {0, 0, nullptr};
            }
    }
};

// Corners are counted in cells of the whole grid, so a vertex on a shared side has the same
// coordinates whichever chunk it came from. That makes cracks between chunks a plain integer
// comparison.
struct Tri {
    int32_t x[3];
    int32_t y[3];
};

// The chunk's mesh as it would now be drawn: the triangles of the last
// index buffer each chunk was given, in cells of the whole grid.
std::vector<std::vector<Tri>> Meshes(const Grid& grid, std::vector<std::vector<Tri>> previous) {
    const TrnTables& tables = TrnGetTables();
    // On the first call the vector is empty and gains one empty mesh per chunk; on later calls the
    // size already fits and the old meshes stay.
    previous.resize(grid.Dims().x * grid.Dims().y);
    for (uint32_t y = 0; y < grid.Dims().y; ++y)
        for (uint32_t x = 0; x < grid.Dims().x; ++x) {
            const TrnIndexBuffer& buffer = grid.At(x, y)->m_indexBuffer;
            std::vector<Tri>& mesh = previous[y * grid.Dims().x + x];
            // A detailed chunk is told by its count of 4096 with no indices of its own. Its mesh
            // is written out here as 32 x 32 cells of two triangles, 2048 in total.
            if (buffer.count == TRN_DETAIL_VERTICES && !buffer.indices) {
                // A detailed chunk's geoset: every cell split from its
                // top-right to its bottom-left corner.
                mesh.clear();
                for (int32_t r = 0; r < 32; ++r)
                    for (int32_t c = 0; c < 32; ++c) {
                        const int32_t cx = (int32_t)(32 * x) + c;
                        const int32_t cy = (int32_t)(32 * y) + r;
                        mesh.push_back({{cx, cx + 1, cx}, {cy, cy, cy + 1}});
                        mesh.push_back({{cx + 1, cx + 1, cx}, {cy, cy + 1, cy + 1}});
                    }
                continue;
            }
            // No indices and no detailed count: the chunk was not remodelled in this frame and is
            // still drawn with its earlier mesh, which is therefore kept.
            if (!buffer.indices)
                continue;
            mesh.clear();
            for (uint32_t i = 0; i + 2 < buffer.count; i += 3) {
                Tri tri;
                for (uint32_t k = 0; k < 3; ++k) {
                    const uint16_t id = buffer.indices[i + k];
                    EXPECT_LT(id, buffer.vertexCount);
                    // The table gives the vertex's place within the chunk, and 32 cells per chunk
                    // move it into the grid: in chunk (1, 0) a vertex at (4, 9) becomes (36, 9).
                    tri.x[k] = (int32_t)(32 * x + tables.vertexCoord[id].x);
                    tri.y[k] = (int32_t)(32 * y + tables.vertexCoord[id].y);
                }
                mesh.push_back(tri);
            }
        }
    return previous;
}

bool Inside(const Tri& t, double px, double py) {
    // The point is inside unless it lies left of one side and right of another, so either winding
    // works. For the triangle (0,0), (1,0), (0,1) and the point (0.3, 0.1) the products are 0.1,
    // 0.6 and 0.3, all positive. A point on a side gives 0 and counts as inside, which is why the
    // sample points must avoid the edges.
    bool negative = false;
    bool positive = false;
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const double cross = (t.x[n] - t.x[k]) * (py - t.y[k]) - (t.y[n] - t.y[k]) * (px - t.x[k]);
        negative |= cross < 0;
        positive |= cross > 0;
    }
    return !(negative && positive);
}

// Every chunk's triangles cover its square exactly once, and no vertex of
// any chunk lies inside an edge of any triangle: no T-junction, inside a
// chunk or across its sides.
void ExpectConforming(const Grid& grid, const std::vector<std::vector<Tri>>& meshes, const char* what) {
    // There is one more vertex than cells in each direction, and chunks share the vertices along
    // their common sides.
    const uint32_t width = 32 * grid.Dims().x + 1;
    const uint32_t height = 32 * grid.Dims().y + 1;
    // Marked for all chunks before any edge is tested. Otherwise a neighbour's vertex in the
    // middle of this chunk's border edge, the very crack looked for, would be missed.
    std::vector<uint8_t> used(width * height, 0);
    for (const std::vector<Tri>& mesh : meshes)
        for (const Tri& t : mesh)
            for (int k = 0; k < 3; ++k)
                used[t.y[k] * width + t.x[k]] = 1;
    // Sample points that lie on no grid line and no diagonal.
    const double samples[4][2] = {{0.3, 0.1}, {0.1, 0.3}, {0.9, 0.7}, {0.7, 0.9}};
    // The two diagonals cut a cell into four quarters, and each sample falls in a different one.
    // Whichever diagonal splits the cell, both halves are therefore sampled.
    for (uint32_t c = 0; c < meshes.size(); ++c) {
        const std::vector<Tri>& mesh = meshes[c];
        if (mesh.empty())
            continue;
        const int32_t cx = (int32_t)(32 * (c % grid.Dims().x));
        const int32_t cy = (int32_t)(32 * (c / grid.Dims().x));
        // Doubled areas stay whole numbers, and the absolute value keeps triangles of opposite
        // winding from cancelling out. The sum alone could hide an overlap as large as a hole
        // elsewhere; the hit counts catch that.
        int64_t twiceArea = 0;
        // Four counters per cell of the chunk. In a grid four chunks wide, chunk 5 starts at (32,
        // 32), so sample 2 of cell (35, 34) is counted at (2 * 32 + 3) * 4 + 2 = 270.
        std::vector<uint8_t> hits(32 * 32 * 4, 0);
        for (const Tri& t : mesh) {
            twiceArea +=
                std::abs((t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]));
            int32_t x0 = t.x[0], x1 = t.x[0], y0 = t.y[0], y1 = t.y[0];
            for (int k = 1; k < 3; ++k) {
                x0 = std::min(x0, t.x[k]);
                x1 = std::max(x1, t.x[k]);
                y0 = std::min(y0, t.y[k]);
                y1 = std::max(y1, t.y[k]);
            }
            // The upper bounds are left out because x and y name cells here, not vertices: a
            // triangle from column 0 to 4 touches cells 0 to 3.
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    for (int s = 0; s < 4; ++s)
                        if (Inside(t, x + samples[s][0], y + samples[s][1]))
                            ++hits[((y - cy) * 32 + (x - cx)) * 4 + s];
            for (int k = 0; k < 3; ++k) {
                const int n = (k + 1) % 3;
                const int32_t dx = t.x[n] - t.x[k];
                const int32_t dy = t.y[n] - t.y[k];
                // Walks the grid points strictly between the two ends. The integer division yields
                // a step of -1, 0 or 1, which is right for edges along the axes or at 45 degrees:
                // from (0, 8) to (8, 0) it visits (1, 7) to (7, 1). An edge one cell long has no
                // point between.
                const int32_t steps = std::max(std::abs(dx), std::abs(dy));
                for (int32_t i = 1; i < steps; ++i) {
                    const int32_t px = t.x[k] + dx / steps * i;
                    const int32_t py = t.y[k] + dy / steps * i;
                    ASSERT_FALSE(used[py * width + px])
                        << what << ": vertex (" << px << ", " << py << ") inside an edge of chunk " << c;
                }
            }
        }
        EXPECT_EQ(twiceArea, 2 * 32 * 32) << what << ": chunk " << c;
        for (uint32_t i = 0; i < hits.size(); ++i)
            ASSERT_EQ(hits[i], 1) << what << ": chunk " << c << " sample " << i;
    }
}

TEST(TrnLod, TexLevelFollowsDistanceAndQuality) {
    // Scale 1 after a round trip through high detail.
    TrnSetLodScale(nullptr, 10.0f);
    LodScale scale(1.0f);
    Grid grid(1, 1);
    CChunk* const chunk = grid.At(0, 0);
    struct Case {
        int32_t quality;
        float distance;
        int32_t level;
    };
    // The pairs sit on either side of a threshold, and the threshold itself belongs to the coarser
    // level. At quality 1 they are 1536, 4608 and 7680, one chunk side apart; quality 2 moves the
    // first one out to 3072. Level 3 is the last, however large the distance.
    const Case cases[] = {
        {1, 0.0f, 0},
        {1, 1535.0f, 0},
        {1, 1536.0f, 1},
        {1, 4607.6f, 1},
        {1, 4608.0f, 2},
        {1, 7679.6f, 2},
        {1, 7680.0f, 3},
        {1, 90000.0f, 3},
        {2, 3071.0f, 0},
        {2, 3072.0f, 1},
        {4, 6143.6f, 1},
        {4, 6144.0f, 2},
        // A camera off any map still counts.
        {1, 1.0e12f, 3},
        {2, INFINITY, 3},
    };
    for (const Case& c : cases) {
        grid.terrain->texState.texQuality = c.quality;
        // West of the chunk, level with its middle.
        const float eye[3] = {-c.distance, -1536.0f, -500.0f};
        uint32_t out;
        TrnChunkEvalTexLevel(chunk, grid.terrain, eye, &out);
        EXPECT_EQ(chunk->m_texLevel, c.level) << c.quality << " " << c.distance;
        // The eye's height of -500 does not show in the result: the distance is taken in the
        // ground plane, here to the chunk's left side at x = 0. The comparison is exact and holds
        // for infinity too.
        EXPECT_EQ(chunk->m_texDistance, c.distance);
    }
}

// The answers as seen here: 1 when the chunk gains or loses its detailed geometry, 2 when just its
// texture level changes, 0 when nothing does. Losing the detail also changes the level, and 1
// wins. The state carries over from call to call, so the order of the eyes matters.
TEST(TrnLod, DetailedStateAndAnswers) {
    Grid grid(1, 1);
    CChunk* const chunk = grid.At(0, 0);
    const float near[3] = {100.0f, -100.0f, 0.0f};
    const float far[3] = {-5000.0f, -100.0f, 0.0f};
    const float farther[3] = {-9000.0f, -100.0f, 0.0f};
    uint32_t out;
    grid.terrain->texState.texQuality = 2;
    TrnChunkEvalTexLevel(chunk, grid.terrain, near, &out);
    EXPECT_EQ(out, 1u);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_DETAILED));
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_WANTS_DETAIL));
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_TEX_LEVEL0));
    TrnChunkEvalTexLevel(chunk, grid.terrain, near, &out);
    EXPECT_EQ(out, 0u);
    TrnChunkEvalTexLevel(chunk, grid.terrain, far, &out);
    EXPECT_EQ(out, 1u); // it loses its detailed geometry
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_DETAILED | CHUNK_FLAG_WANTS_DETAIL | CHUNK_FLAG_TEX_LEVEL0));
    TrnChunkEvalTexLevel(chunk, grid.terrain, farther, &out);
    EXPECT_EQ(out, 2u);
    TrnChunkEvalTexLevel(chunk, grid.terrain, farther, &out);
    EXPECT_EQ(out, 0u);
    // At quality 1 the same near eye brings back level 0 but not the detailed geometry, so the
    // answer is 2.
    grid.terrain->texState.texQuality = 1;
    TrnChunkEvalTexLevel(chunk, grid.terrain, near, &out);
    EXPECT_EQ(out, 2u);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_DETAILED));
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_TEX_LEVEL0));
}

TEST(TrnLod, LodScaleDividesTextureDistanceAndEnlargesBoxes) {
    Grid grid(1, 1);
    CChunk* const chunk = grid.At(0, 0);
    const float eye[3] = {-2000.0f, -1536.0f, 0.0f};
    const float point[3] = {0.0f, 0.0f, 0.0f};
    uint32_t out;
    // Taken at scale 1, before the scopes below, as the base that the scaled metric is compared
    // with.
    const float metric = TrnLodMetric(eye, point);
    {
        LodScale scale(10.0f);
        TrnChunkEvalTexLevel(chunk, grid.terrain, eye, &out);
        EXPECT_FLOAT_EQ(chunk->m_texDistance, 200.0f);
        // The same scale that divides the texture distance multiplies the box metric, and a larger
        // metric asks for larger boxes.
        EXPECT_NEAR(TrnLodMetric(eye, point), 10.0f * metric, 0.01f * 10.0f * metric);
    }
    {
        LodScale scale(0.1f);
        TrnChunkEvalTexLevel(chunk, grid.terrain, eye, &out);
    }
    const float tenth = chunk->m_texDistance;
    EXPECT_FLOAT_EQ(tenth, 20000.0f);
    {
        // A scale of 0 gives the distance that 0.1 gave, 2000 / 0.1 = 20000: small scales are held
        // at a lower bound instead of dividing by zero.
        LodScale scale(0.0f);
        TrnChunkEvalTexLevel(chunk, grid.terrain, eye, &out);
        EXPECT_EQ(chunk->m_texDistance, tenth);
    }
    // Cleared first, so that the flag found afterwards comes from this call. With a terrain passed
    // in, a new scale also asks that terrain to evaluate its chunks again.
    grid.terrain->update.flags = 0;
    TrnSetLodScale(grid.terrain, 1.0f);
    EXPECT_TRUE(grid.terrain->update.flags & UPDATE_FLAG_REEVALUATE);
}

// The sides 3000 and 4000 make the distance exactly 5000. The fourth-power term adds 5000^4 *
// 1e-13 = 62.5, and 62.5 / 5000 is the 0.0125 expected.
TEST(TrnLod, MetricMatchesItsFormula) {
    const float eye[3] = {0.0f, 0.0f, 0.0f};
    const float point[3] = {3000.0f, 4000.0f, 0.0f};
    // (5000 + 5000^4 * 1e-13) / 5000, with the table roots' error.
    EXPECT_NEAR(TrnLodMetric(eye, point), 1.0f + 0.0125f, 0.01f);
}

TEST(TrnLod, FlatChunksKeepOneBoxAndRoughBoxesSplitPastForty) {
    Grid grid(1, 1);
    CChunk* const chunk = grid.At(0, 0);
    // Far enough that the distance alone leaves box 0 whole.
    const float far[3] = {-200000.0f, 0.0f, -1000.0f};
    const float near[3] = {1536.0f, -1536.0f, -10.0f};
    uint32_t bits;
    bool changed;
    // The two eyes reach one box by different ways. From afar the metric alone asks for the
    // largest box; from close by it asks for single cells, but with no error anywhere the smooth
    // families merge step by step up to box 0.
    for (const float* eye : {far, near}) {
        TrnChunkSelectBoxes(chunk, eye, &bits, &changed);
        EXPECT_EQ(chunk->m_boxes[0].m_leafCount, 1);
    }
    // 40 is the last error that leaves a box whole; 41 splits it. The children's errors are still
    // 0, so the split stops after one step with 4 leaves.
    chunk->m_errorField[0] = 40;
    TrnChunkSelectBoxes(chunk, far, &bits, &changed);
    EXPECT_EQ(chunk->m_boxes[0].m_leafCount, 1);
    chunk->m_errorField[0] = 41;
    TrnChunkSelectBoxes(chunk, far, &bits, &changed);
    EXPECT_EQ(chunk->m_boxes[0].m_leafCount, 4);
    EXPECT_EQ(chunk->m_boxes[0].m_checksum, (0 ^ 4) | 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(bits, 15u); // box 0 was not split before
}

// The camera is the game's: far off the map or at no number at all, it
// gets the coarsest boxes the error field allows, as a far one does.
TEST(TrnLod, ACameraFarOffOrAtNoNumberSelectsAsAFarOne) {
    Grid grid(1, 1);
    CChunk* const chunk = grid.At(0, 0);
    // These eyes drive the metric out of integer range: at 1.0e7 it is already about 1e28 * 1e-13
    // / 5000 = 2e11, the square of 1.0e30 overflows a float, and comparisons with NAN are false.
    // The selection has to cope before it turns the metric into a box size.
    const float eyes[][3] = {
        {-1.0e7f, 0.0f, -1000.0f}, {0.0f, 1.0e30f, 0.0f}, {-INFINITY, 0.0f, 0.0f}, {NAN, 0.0f, 0.0f}};
    for (const float* eye : eyes) {
        SCOPED_TRACE(testing::Message() << eye[0] << ", " << eye[1]);
        uint32_t bits;
        bool changed;
        chunk->m_errorField[0] = 0;
        TrnChunkSelectBoxes(chunk, eye, &bits, &changed);
        EXPECT_EQ(chunk->m_boxes[0].m_leafCount, 1);
        chunk->m_errorField[0] = 41;
        TrnChunkSelectBoxes(chunk, eye, &bits, &changed);
        EXPECT_EQ(chunk->m_boxes[0].m_leafCount, 4);
    }
}

// The selection as the rules read, box by box and recursively, with the
// splits made in the same depth-first order.
void ReferenceSelect(const CChunk& chunk, const float eye[3], uint32_t box, CChunkBoxes* boxes) {
    const TrnTables& tables = TrnGetTables();
    const float x0 = chunk.m_origin[0];
    const float y0 = chunk.m_origin[1];
    const float* const h = chunk.m_cornerHeights;
    // The metric is evaluated at the chunk's four corners and interpolated from there; a box takes
    // the value at its top-left corner. Heights come in the order top left, top right, bottom
    // left, bottom right, and going down lowers y.
    const float tl[3] = {x0, y0, h[0]};
    const float tr[3] = {x0 + 3072.0f, y0, h[1]};
    const float bl[3] = {x0, y0 - 3072.0f, h[2]};
    const float br[3] = {x0 + 3072.0f, y0 - 3072.0f, h[3]};
    const float mTL = TrnLodMetric(eye, tl);
    const float mTR = TrnLodMetric(eye, tr);
    const float mBL = TrnLodMetric(eye, bl);
    const float mBR = TrnLodMetric(eye, br);
    // Place within the chunk as a share of its 32 cells: a box starting at (16, 8) has u = 0.5 and
    // v = 0.25.
    const float u = (float)tables.boxOrigin[box].x / 32.0f;
    const float v = (float)tables.boxOrigin[box].y / 32.0f;
    const float top = mTL + u * (mTR - mTL);
    const float bottom = mBL + u * (mBR - mBL);
    const float m = top + v * (bottom - top);
    const uint32_t side = tables.boxSize[box];
    // The largest power of two not above 2 * floor(m * 2 / 3) + 1. A metric of 4 gives floor(2.67)
    // = 2, a bound of 5 and boxes of 4 cells; a metric of 1 gives a bound of 1 and single cells.
    uint32_t target = 1;
    while (target * 2 <= 2 * (uint32_t)std::floor(m * 0.6666667f) + 1)
        target *= 2;
    target = std::min(target, side);
    // Coarser while a whole family of boxes at the target is no rougher
    // than its parent.
    for (uint32_t e = box; target < side;) {
        // Goes down through first children to the box of the target size in this box's top-left
        // corner. After the first round e is already that size, and the loop does nothing.
        while (tables.boxSize[e] > target)
            e = 4 * e + 1;
        // Children of box p are numbered 4p + 1 to 4p + 4, so box 7 has parent 1 and siblings 5 to
        // 8.
        const uint32_t parent = (e - 1) / 4;
        bool smooth = true;
        for (uint32_t k = 1; k <= 4; ++k) {
            // The error field stops at boxes of 2 cells. Single cells have no entry and count as
            // error 0; reading one would run past the array.
            const int32_t child = target == 1 ? 0 : chunk.m_errorField[4 * parent + k];
            const int32_t diff = (int32_t)chunk.m_errorField[parent] - child;
            // The parent may exceed a child by at most 6 and may not be below it. One child out of
            // that range keeps the whole family split.
            smooth = smooth && diff >= 0 && diff <= 6;
        }
        if (!smooth)
            break;
        target *= 2;
        e = parent;
    }
    // Checked after the merging, so that a box which distance or smoothness would leave whole is
    // still split when it is too rough.
    if (target == side && chunk.m_errorField[box] > 40)
        target /= 2;
    if (target >= side)
        return;
    ChunkBoxesSplit(boxes, box);
    // Splitting a box of 2 cells leaves single cells, which cannot be split further.
    if (side > 2)
        for (uint32_t k = 1; k <= 4; ++k)
            ReferenceSelect(chunk, eye, 4 * box + k, boxes);
}

TEST(TrnLod, SelectionMatchesTheRulesBoxByBox) {
    Grid grid(2, 2);
    std::mt19937 random(7);
    CChunkBoxes reference;
    // The reference takes its chains from the grid's own buffer, so it has to be freed while the
    // grid still exists.
    ChunkBoxesInit(&reference, &grid.terrain->chunkMgr.m_chainBuffer);
    for (int i = 0; i < 400; ++i) {
        CChunk* const chunk = grid.At(i % 2, (i / 2) % 2);
        // Families that are mostly smooth, with rough patches.
        const uint32_t rough = random() % 60;
        // Boxes 0 to 4, the chunk and its quarters, get errors from 20 to 49, on both sides of the
        // limit of 40. The rest range from 0 up to this round's roughness; a roughness of 0 makes
        // them all smooth.
        for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b)
            chunk->m_errorField[b] = (uint8_t)(b < 5 ? 20 + random() % 30 : random() % (rough + 1));
        ChunkSetCornerHeights(chunk, -(float)(random() % 900), 0.0f, -(float)(random() % 900), 100.0f);
        LodScale scale(i % 3 == 0 ? 10.0f : 1.0f);
        const float eye[3] = {(float)(random() % 60000) - 20000.0f, -(float)(random() % 60000) + 20000.0f,
                              -(float)(random() % 3000)};
        uint32_t bits;
        bool changed;
        TrnChunkSelectBoxes(chunk, eye, &bits, &changed);
        // Splits add to the record, so it starts again from one whole box each round.
        ChunkBoxesReset(&reference);
        ReferenceSelect(*chunk, eye, 0, &reference);
        ASSERT_EQ(chunk->m_boxes[0].m_leafCount, reference.m_leafCount) << i;
        ASSERT_EQ(chunk->m_boxes[0].m_checksum, reference.m_checksum) << i;
        ASSERT_EQ(memcmp(chunk->m_boxes[0].m_boxMap, reference.m_boxMap, TRN_BOX_MAP_BYTES), 0) << i;
    }
    ChunkBoxesFree(&reference);
}

TEST(TrnLod, RebuiltChunkCountsAsChanged) {
    Grid grid(2, 1);
    const float eye[3] = {-200000.0f, 0.0f, -1000.0f};
    grid.Frame(eye);
    CChunk* const chunk = grid.At(0, 0);
    TArray<TrnDims> list(32);
    TrnChunkPredecimate(chunk, eye, &list);
    EXPECT_EQ(list.Count(), 0u);
    // The eye has not moved and the selection is the same, yet the flag alone must put the chunk
    // on the list. The new selection goes into the second record, leaving the first as it was.
    chunk->m_flags |= CHUNK_FLAG_RETRIANGULATE;
    TrnChunkPredecimate(chunk, eye, &list);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(chunk->m_curBoxes, &chunk->m_boxes[1]);
    // The local list is dropped without being triangulated, so the marks of a queued chunk are
    // taken off by hand.
    for (CChunk* c : {grid.At(0, 0), grid.At(1, 0)})
        c->m_flags &= ~CHUNK_FLAG_AWAITING_TRIANGULATION;
    grid.FreeIndices();
}

// Heights from the map writer's terrain, and each chunk's corners and
// error field from them, as a build leaves them.
void ShapeGround(Grid* grid, const MapGenTerrain& ground) {
    const TrnDims dims = grid->terrain->dims;
    // Vertices run from 0 to dims inclusive, one more than the ground has, so the last row and
    // column repeat: x = 128 reads column 127. Heights are negated because up is towards negative
    // z.
    for (uint32_t y = 0; y <= dims.y; ++y)
        for (uint32_t x = 0; x <= dims.x; ++x) {
            const uint32_t gx = x < ground.dimsX ? x : ground.dimsX - 1;
            const uint32_t gy = y < ground.dimsY ? y : ground.dimsY - 1;
            *TrnTileMapCell(grid->terrain->mapMgr.heights, x, y) =
                -(float)ground.heights[gy * ground.dimsX + gx];
        }
    // Waits for the complete height map: corner 32 of a chunk is corner 0 of the next, so its
    // value lies in the neighbour's part of the map.
    for (uint32_t y = 0; y < grid->Dims().y; ++y)
        for (uint32_t x = 0; x < grid->Dims().x; ++x) {
            CChunk* const chunk = grid->At(x, y);
            const auto height = [&](uint32_t cx, uint32_t cy) {
                return *TrnTileMapCell(grid->terrain->mapMgr.heights, 32 * x + cx, 32 * y + cy);
            };
            ChunkSetCornerHeights(chunk, height(0, 0), height(32, 0), height(0, 32), height(32, 32));
            TrnGeoBuildErrors(grid->terrain, chunk);
        }
}

// The property the whole chain exists for, over writer terrains of every
// roughness, texture qualities, detail scales and camera paths near and far.
TEST(TrnLod, NeighboursMeetWithoutCracks) {
    std::mt19937 random(102);
    uint32_t coarse = 0;
    uint32_t mixed = 0;
    for (int round = 0; round < 12; ++round) {
        Grid grid(4, 3);
        grid.terrain->texState.texQuality = round % 3; // 2 brings detailed chunks
        LodScale scale(round % 4 == 1 ? 10.0f : 1.0f);
        MapGenTerrain ground = MapGenTerrainFlat(128, 96);
        if (round % 4 != 3)
            MapGenTerrainHills(&ground, (uint32_t)round, 200 * (round % 5) + 40);
        MapGenTerrainBasin(&ground, random() % 128, random() % 96, 10 + random() % 20, 1500);
        ShapeGround(&grid, ground);
        std::uniform_real_distribution<float> px(-30000.0f, 42000.0f);
        std::uniform_real_distribution<float> py(-39000.0f, 30000.0f);
        std::uniform_real_distribution<float> pz(-3000.0f, -50.0f);
        // Carried from frame to frame within a round, because a chunk left alone in a frame goes
        // on being drawn with its old triangles, and those must still fit its neighbours' new
        // ones.
        std::vector<std::vector<Tri>> meshes;
        float eye[3] = {px(random), py(random), pz(random)};
        for (int frame = 0; frame < 12; ++frame) {
            grid.Frame(eye);
            meshes = Meshes(grid, meshes);
            char what[64];
            snprintf(what, sizeof(what), "round %d frame %d", round, frame);
            ExpectConforming(grid, meshes, what);
            // A fatal assertion in a helper returns from that helper alone, so the test has to ask
            // whether one failed.
            if (HasFatalFailure())
                return;
            std::set<size_t> sizes;
            for (const std::vector<Tri>& mesh : meshes) {
                // A full chunk has 2048 triangles, so fewer than 512 means large boxes. A frame is
                // counted as mixed when its 12 chunks show more than three different triangle
                // counts.
                coarse += mesh.size() < 512;
                sizes.insert(mesh.size());
            }
            mixed += sizes.size() > 3;
            // Short steps and jumps.
            if (frame % 4 == 3) {
                eye[0] = px(random);
                eye[1] = py(random);
            } else {
                // Short moves change the selection of some chunks while others keep theirs, which
                // exercises the edge updates; every fourth frame jumps to a new place.
                eye[0] += 900.0f;
                eye[1] -= 400.0f;
            }
            eye[2] = pz(random);
        }
        grid.FreeIndices();
    }
    // The runs did meet coarse chunks beside finer ones.
    EXPECT_GT(coarse, 100u);
    EXPECT_GT(mixed, 50u);
}

TEST(TrnLod, DetailedChunkRecordsNoIndices) {
    Grid grid(2, 1);
    grid.terrain->texState.texQuality = 2;
    const float eye[3] = {100.0f, -100.0f, -10.0f};
    grid.Frame(eye);
    const CChunk* const chunk = grid.At(0, 0);
    EXPECT_EQ(chunk->m_indexBuffer.count, 4096u);
    EXPECT_EQ(chunk->m_indexBuffer.indices, nullptr);
    // Though it draws without indices, the detailed chunk still records the full selection of 32 x
    // 32 single cells.
    EXPECT_EQ(chunk->m_boxes[0].m_leafCount, 1024);
    grid.FreeIndices();
}

// 25 x 25 chunks at the full selection, one of them in the middle of its
// triangulation (both records holding a chain): within the buffer's limit.
TEST(TrnLod, FullSelectionOfTheWidestRectFitsTheChainBuffer) {
    CChunkMgr mgr;
    ChunkMgrInit(&mgr, {32 * 25, 32 * 25});
    for (uint32_t y = 0; y < 25; ++y)
        for (uint32_t x = 0; x < 25; ++x) {
            CChunk* const chunk = ChunkMgrGetOrCreate(&mgr, {x, y});
            ChunkBoxesSetFull(&chunk->m_boxes[0]);
            ChunkBoxesBuildLeaves(&chunk->m_boxes[0]);
            if (x == 12 && y == 12) {
                ChunkBoxesSetFull(&chunk->m_boxes[1]);
                ChunkBoxesBuildLeaves(&chunk->m_boxes[1]);
            }
        }
    // 625 chunks and one second record make 626 full chains of 64 blocks, with one block besides:
    // 40065, against a limit of 65535.
    EXPECT_LT(mgr.m_chainBuffer.blocks.Count(), (1u << 16) - 1);
    EXPECT_EQ(mgr.m_chainBuffer.blocks.Count(), 1u + 626u * 64u);
    ChunkMgrDestroy(&mgr);
}

// The points and the colour of one submodel of a chunk's border overlay,
// as the driver reads them.
struct DebugMarks {
    std::vector<std::array<float, 3>> vertices;
    uint32_t indexCount = 0;
    uint8_t block[16] = {};
};

void ReadDebugMarks(uint32_t geosetId, uint32_t textureSetId, DebugMarks* marks) {
    const void* data = nullptr;
    uint32_t vertexCount = 0;
    uint32_t fvf = 0;
    DdiGeosetGetVertices(geosetId, &vertexCount, &data, &fvf);
    // Positions alone mean three floats per vertex, the stride used in the loop below.
    EXPECT_EQ((uint32_t)GR_FVF_POSITION, fvf);
    const float* const vertices = (const float*)data;
    for (uint32_t i = 0; i < vertexCount; ++i)
        marks->vertices.push_back({vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]});
    const uint16_t* indices = nullptr;
    uint32_t used = 0;
    DdiGeosetGetIndices(geosetId, &marks->indexCount, &indices, &used);
    uint32_t count = 0;
    const uint32_t* textures = nullptr;
    DdiTextureSetGet(textureSetId, &count, &textures);
    ASSERT_EQ(1u, count);
    uint32_t format = 0;
    uint32_t bitsPerPixel = 0;
    ASSERT_TRUE(DdiTextureGetFormat(textures[0], 0, &format, &bitsPerPixel));
    DdiTextureBlt(textures[0], marks->block, format, 16, 0);
}

// The overlay model drawn on the recording driver: what each submodel drew,
// by its number.
std::map<uint32_t, DebugMarks> DrawDebugModel(HGrDevice device, HGrModel model) {
    GrModelAttachFrustum(model);
    // Drops what earlier draws recorded, so that the batches found below belong to this model.
    grtest::GetDriver().Clear();
    GrDeviceRenderModels(device, 1, &model, 0);
    EXPECT_TRUE(GrDeviceFlush(device));
    std::map<uint32_t, DebugMarks> drawn;
    for (const grtest::Record& batch : grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH)) {
        // A texture command holds for the draws that follow it in the batch, so the last set seen
        // is remembered and paired with each of them.
        uint32_t textureSetId = 0;
        for (const grtest::Record& record : batch.Nested()) {
            if (record.type == DDI_CMD_BATCH_TEXTURES)
                textureSetId = record.Payload<DdiCmdBatchTextures>().textureSetId;
            if (record.type != DDI_CMD_DRAW_GEOSET)
                continue;
            const DdiCmdDrawEntry entry = record.Payload<DdiCmdDrawEntry>();
            ReadDebugMarks(entry.setId, textureSetId, &drawn[entry.index]);
        }
    }
    return drawn;
}

// Every chunk gets tents along its top row and left column; the chunks in the
// second and second-to-last rows and columns, away from the grid's border,
// get the middle lines too. Toggling the overlay off closes every model.
TEST(TrnLod, DebugOverlayMarksChunkBordersAndMiddleLines) {
    const HGrDevice device = grtest::CreateDevice();
    const uint32_t transforms[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};
    for (const uint32_t t : transforms) {
        GrTransformPush(t);
        GrTransformLoadIdentity(t);
    }
    // The eye far above the grid, every mark in view.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 2.5f, 100000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    // The view moves the world by the opposite of the eye, which therefore stands at (7680, -6144,
    // -20000): over the middle of 5 x 4 chunks, and above them since up is negative z.
    const float back[3] = {-7680.0f, 6144.0f, 20000.0f};
    GrTransformTranslate(GR_TRANSFORM_VIEW, back);
    Grid grid(5, 4);
    CTerrain* const terrain = grid.terrain;
    const TrnDims dims = terrain->mapMgr.dims;
    for (uint32_t y = 0; y <= dims.y; ++y)
        for (uint32_t x = 0; x <= dims.x; ++x)
            *TrnTileMapCell(terrain->mapMgr.heights, x, y) = (float)x + 4.0f * (float)y;
    // With different slopes along x and y, a mark that mixed up row and column or slipped by one
    // vertex would show a wrong height. The values are whole numbers, so the floats compare
    // exactly.
    TrnToggleTextureDebug(terrain);
    uint8_t green[16];
    uint8_t blue[16];
    uint32_t format = 0;
    const uint32_t greenColor = 0x6000FF00;
    const uint32_t blueColor = 0x600F0FFF;
    GrBuildColorBlock(&greenColor, &format, green);
    GrBuildColorBlock(&blueColor, &format, blue);

    // Submodels per chunk: the border, then a middle row, then a middle column.
    const uint32_t expected[4][5] = {{1, 1, 1, 1, 1}, {1, 3, 2, 3, 1}, {1, 3, 2, 3, 1}, {1, 1, 1, 1, 1}};
    for (uint32_t cy = 0; cy < 4; ++cy)
        for (uint32_t cx = 0; cx < 5; ++cx) {
            SCOPED_TRACE(testing::Message() << "chunk " << cx << ", " << cy);
            CChunk* const chunk = grid.At(cx, cy);
            TrnChunkDebugModel(chunk, terrain);
            const HGrModel model = (HGrModel)chunk->m_debugModel;
            ASSERT_NE(nullptr, model);
            // A second call must keep the existing model rather than build another.
            TrnChunkDebugModel(chunk, terrain);
            EXPECT_EQ(model, (HGrModel)chunk->m_debugModel);
            const std::map<uint32_t, DebugMarks> drawn = DrawDebugModel(device, model);
            const uint32_t submodels = (uint32_t)drawn.size();
            ASSERT_EQ(expected[cy][cx], submodels);
            for (uint32_t s = 0; s < submodels; ++s) {
                ASSERT_TRUE(drawn.count(s));
                const DebugMarks& marks = drawn.at(s);
                // A tent spans one cell side with 6 vertices and 4 triangles. The border submodel
                // has 32 along the top and 32 down the left, 384 vertices in all.
                const uint32_t tents = s ? 32 : 64;
                ASSERT_EQ(6 * tents, marks.vertices.size());
                EXPECT_EQ(12 * tents, marks.indexCount);
                EXPECT_EQ(0, memcmp(s ? blue : green, marks.block, 16));
                // The first submodel follows the top row, then the left
                // column; a middle one its row or column.
                const bool middleRow = s == 1 && (cy == 1 || cy == 2) && cx != 0 && cx != 4;
                // For example, tent 40 of the border in chunk (2, 1) is the ninth down the left
                // column: it runs from vertex (64, 40) to (64, 41), starting at x = 6144, y =
                // -3840 and height 64 + 160 = 224.
                for (uint32_t t = 0; t < tents; ++t) {
                    const bool horizontal = s == 0 ? t < 32 : middleRow;
                    const uint32_t i = t % 32;
                    const uint32_t line = s == 0 ? 0 : 16;
                    const uint32_t ax = 32 * cx + (horizontal ? i : line);
                    const uint32_t ay = 32 * cy + (horizontal ? line : i);
                    const uint32_t bx = ax + (horizontal ? 1 : 0);
                    const uint32_t by = ay + (horizontal ? 0 : 1);
                    const std::array<float, 3>* const v = &marks.vertices[6 * t];
                    const std::array<float, 3> a = {96.0f * (float)ax, terrain->rect.y1 - 96.0f * (float)ay,
                                                    (float)ax + 4.0f * (float)ay};
                    const std::array<float, 3> b = {96.0f * (float)bx, terrain->rect.y1 - 96.0f * (float)by,
                                                    (float)bx + 4.0f * (float)by};
                    ASSERT_EQ(a, v[0]) << "tent " << t;
                    ASSERT_EQ(b, v[1]) << "tent " << t;
                    // The four raised points: 50 above, 12 to either side.
                    for (uint32_t k = 0; k < 4; ++k) {
                        // Points 0 and 1 rise from the tent's first end, 2 and 3 from its second,
                        // with the sideways offset across the line's direction.
                        const std::array<float, 3>& g = k < 2 ? a : b;
                        const float sign = k % 2 ? -1.0f : 1.0f;
                        const std::array<float, 3> up = {g[0] + (horizontal ? 0.0f : 12.0f * sign),
                                                         g[1] + (horizontal ? 12.0f * sign : 0.0f),
                                                         g[2] - 50.0f};
                        ASSERT_EQ(up, v[2 + k]) << "tent " << t << " point " << k;
                    }
                }
            }
        }
    TrnToggleTextureDebug(terrain);
    for (uint32_t cy = 0; cy < 4; ++cy)
        for (uint32_t cx = 0; cx < 5; ++cx) {
            // The toggle alone does not close the models; a chunk gives up its own when it is next
            // visited. That happens here before the device is closed.
            TrnChunkDebugModel(grid.At(cx, cy), terrain);
            EXPECT_EQ(nullptr, grid.At(cx, cy)->m_debugModel);
        }
    for (const uint32_t t : transforms)
        GrTransformPop(t, 1);
    HandleClose((HHandle)device);
}

} // namespace
