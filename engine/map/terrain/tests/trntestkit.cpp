/*
 * Builds one chunk whose quadtree of boxes is split to uneven depth, then reads the displayed mesh
 * back out of it. The builder splits boxes and triangles in the chunk's current selection; the
 * reader recurses through the same split state and emits a triangle wherever the walk ends.
 */
#include "engine/map/terrain/tests/trntestkit.h"

#include <functional>

CChunk* TrnTestAddDisplayedChunk(CTerrain* terrain) {
    CChunk* const chunk = ChunkMgrGetOrCreate(&terrain->chunkMgr, {1, 0});
    ChunkSetCoord(chunk, {1, 0}, terrain->rect);
    TrnGeoBuildPeaks(terrain, chunk);
    CChunkBoxes* const boxes = chunk->m_curBoxes;
    ChunkBoxesSplit(boxes, 0);
    ChunkBoxesSplit(boxes, 2);
    ChunkBoxesSplit(boxes, 4 * 2 + 3);
    const TrnTables& tables = TrnGetTables();
    // Box 0 has children 1 to 4, box 2 has 9 to 12 and box 11 has 45 to 48, so 1, 3, 9 and 46 are
    // leaves at three depths.
    for (uint32_t box : {1u, 3u, 4u * 2 + 1, 4u * (4 * 2 + 3) + 2}) {
        TrnTriMapView view = {boxes->m_triMap, tables.boxBitOffset[box],
                              4u * tables.boxSize[box] * tables.boxSize[box] - 2};
        // The leaf's two roots exist; then the first is split.
        view.Set(0);
        view.Set(1);
        TriMapSplit(&view, 0, nullptr, nullptr, nullptr);
        if (tables.boxSize[box] > 4)
            TriMapSplit(&view, 9, nullptr, nullptr, nullptr);
    }
    return chunk;
}

std::vector<TrnTestGridTri> TrnTestDisplayedGridTris(const CChunk* chunk) {
    const TrnTables& tables = TrnGetTables();
    const CChunkBoxes& boxes = *chunk->m_curBoxes;
    std::vector<TrnTestGridTri> out;
    std::function<void(uint32_t)> walkBox = [&](uint32_t box) {
        if (ChunkBoxesIsSplit(boxes, box)) {
            for (uint32_t k = 1; k <= 4; ++k)
                walkBox(4 * box + k);
            return;
        }
        const uint32_t side = tables.boxSize[box];
        const TrnTriMapView view = {boxes.m_triMap, tables.boxBitOffset[box], 4 * side * side - 2};
        std::function<void(uint32_t)> walkTri = [&](uint32_t t) {
            // The first 2 * side * side - 2 nodes are the ones with children: with side 4 the view
            // spans 62 nodes, and node 29 has the last pair, 60 and 61. The bound is tested first
            // so that finer nodes are not looked up.
            if (t < 2 * side * side - 2 && view.IsTriSplit(t)) {
                walkTri(2 * t + 2);
                walkTri(2 * t + 3);
                return;
            }
            TrnTestGridTri tri;
            for (uint32_t k = 0; k < 3; ++k) {
                const TrnCell cell = tables.vertexCoord[tables.triVerts[t][k]];
                // Table corners lie on a 32 x 32 grid and shrink to the box: x = 32 becomes 16 in
                // a box of side 16.
                tri.column[k] = 32 * chunk->m_coord.x + tables.boxOrigin[box].x + cell.x * side / 32;
                tri.row[k] = 32 * chunk->m_coord.y + tables.boxOrigin[box].y + cell.y * side / 32;
            }
            out.push_back(tri);
        };
        walkTri(0);
        walkTri(1);
    };
    walkBox(0);
    return out;
}
