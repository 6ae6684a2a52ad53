// The shore's grid on the recording driver: the window of built cells that
// follows the eye (a walk ends where a jump does, kept cells are never
// rebuilt), the visible cells' models, the wave on both layers and the
// strips' materials.

#include "engine/map/shore/shore.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grtransform.h"
#include "engine/map/mapvis.h"
#include "tests/support/grtestdriver.h"
#include "tools/mapgen/mapgenprops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// Feeds eye positions to imported shores through ShoreUpdate and reads back the slots, the model
// lists and the recorded draws. EveryCell gives each cell one strip whose frequency names the
// cell, and Built turns the slots into a map keyed by cell, so a test can tell which cells are
// held wherever their slots lie. Model handles are compared by identity, which separates a kept
// cell from a rebuilt one. The fixture owns every shore made by Import. A shore's grid is empty
// until its first update, so an update comes before anything is expected of a render or a draw.
constexpr int32_t CELLS = 20;
constexpr float CELL = SHORE_CELL_UNITS;
// Minimum x and y, then maximum x and y. With one corner at the origin, cell (x, y) starts at (x *
// CELL, y * CELL), which the coordinates in the tests rely on.
const float kRect[4] = {0.0f, 0.0f, CELLS* CELL, CELLS* CELL};
const char16_t kNames[] = u"shore.dds\0";

// Each cell's own wave, so that a slot shows which map cell it holds.
float FrequencyOf(int32_t x, int32_t y) {
    // Multiplying the row by CELLS keeps the values distinct: cell (3, 4) gives 0.01 * (1 + 3 +
    // 80) = 0.84. The 1 keeps cell (0, 0) off zero, the frequency of a wave that stands still.
    // Tests compare these floats exactly, so expected values must come from this function too.
    return 0.01f * (float)(1 + x + CELLS * y);
}

// Two points make one segment, and its strip belongs to the cell that holds (x0, y0). Swapping the
// ends of a segment that crosses a cell edge therefore moves its strip to another cell.
MapGenShoreChain Segment(float x0, float y0, float x1, float y1, float frequency) {
    MapGenShoreChain chain;
    chain.points = {x0, y0, x1, y1};
    chain.frequency = frequency;
    chain.height = 2.0f;
    return chain;
}

// A short segment in the middle of every cell.
std::vector<MapGenShoreChain> EveryCell() {
    std::vector<MapGenShoreChain> chains;
    // Both ends of a segment lie in the same cell, so the 400 chains give each cell exactly one
    // strip and one frequency.
    for (int32_t y = 0; y < CELLS; ++y) {
        for (int32_t x = 0; x < CELLS; ++x)
            chains.push_back(Segment(x * CELL + 1000, y * CELL + 1500, x * CELL + 2000, y * CELL + 1500,
                                     FrequencyOf(x, y)));
    }
    return chains;
}

// Cell (3, 4) gives 3.5 and 4.5 cells. The half cell of margin keeps rounding from choosing a
// neighbour. The height is above the ground, since up is minus z here.
Coord3f CellCentre(int32_t x, int32_t y) {
    return {(x + 0.5f) * CELL, (y + 0.5f) * CELL, -100.0f};
}

// The cell must lie within SHORE_GRID_DIM of the origin on both axes, as nothing is checked here:
// a column too far right would quietly read a slot of the next row.
const ShoreSlot& Slot(const MapShore* shore, int32_t x, int32_t y) {
    return shore->slots[(y - shore->origin[1]) * SHORE_GRID_DIM + (x - shore->origin[0])];
}

// The upper bounds are exclusive, so a window from 5 to 15 holds the ten columns 5 to 14 and its
// cell count is the plain product of the differences.
bool InWindow(const ShoreWindow& w, int32_t x, int32_t y) {
    return w.x0 <= x && x < w.x1 && w.y0 <= y && y < w.y1;
}

// A snapshot of one built cell: its two layers' model handles, kept only to compare identity, and
// the frequencies of its strips in slot order.
struct CellState {
    HGrModel a;
    HGrModel b;
    std::vector<float> frequencies;
};

// The built cells by map cell; fails when a slot outside the window holds
// anything.
std::map<std::pair<int32_t, int32_t>, CellState> Built(const MapShore* shore) {
    std::map<std::pair<int32_t, int32_t>, CellState> cells;
    for (uint32_t index = 0; index < SHORE_GRID_SLOTS; ++index) {
        const ShoreSlot& slot = shore->slots[index];
        // The reverse of the index in Slot: the remainder is the column and the quotient the row,
        // both counted from the grid's origin.
        const int32_t x = shore->origin[0] + (int32_t)(index % SHORE_GRID_DIM);
        const int32_t y = shore->origin[1] + (int32_t)(index / SHORE_GRID_DIM);
        // The first layer's model decides whether a slot is in use. An unused slot must be empty
        // throughout, with no second model and no strips left over from a cell it held before.
        if (!slot.models[0]) {
            EXPECT_EQ(nullptr, slot.models[1]);
            EXPECT_EQ(0u, slot.stripCount);
            continue;
        }
        EXPECT_TRUE(InWindow(shore->window, x, y)) << x << ", " << y;
        EXPECT_NE(nullptr, slot.models[1]);
        // The frequencies are copied, so a snapshot taken before an update can still be compared
        // after the slot has been given to another cell.
        cells[{x, y}] = {slot.models[0], slot.models[1],
                         std::vector<float>(slot.frequencies, slot.frequencies + slot.stripCount)};
    }
    return cells;
}

void ExpectWindow(const ShoreWindow& expected, const ShoreWindow& actual) {
    EXPECT_EQ(expected.x0, actual.x0);
    EXPECT_EQ(expected.y0, actual.y0);
    EXPECT_EQ(expected.x1, actual.x1);
    EXPECT_EQ(expected.y1, actual.y1);
}

// Each test gets a fresh recording driver and device and a reset visibility mask, so a mask
// narrowed by one test does not hide cells in the next.
class ShoreGrid : public ::testing::Test {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
        MapVisReset();
    }
    void TearDown() override {
        // The shores go before the device is closed, because their models were built while it was
        // in use.
        for (MapShore* shore : m_shores)
            ShoreDestroy(shore);
        HandleClose((HHandle)m_device);
    }

    // Registers the shore for TearDown, so tests never destroy one themselves. A failed import is
    // recorded here but still returns null, and callers must assert on the result before using it.
    MapShore* Import(const std::vector<MapGenShoreChain>& chains) {
        const MapGenBytes block = MapGenShoreBlock(chains);
        MapShore* const shore = ShoreImport(kRect, (uint32_t)block.size(), block.data(), kNames);
        EXPECT_NE(nullptr, shore);
        if (shore)
            m_shores.push_back(shore);
        return shore;
    }

    HGrDevice m_device = nullptr;
    std::vector<MapShore*> m_shores;
};

TEST_F(ShoreGrid, TheFirstUpdateBuildsTheWindowAroundTheEye) {
    struct Case {
        const char* title;
        Coord3f eye;
        ShoreWindow window;
    };
    // The window runs from five cells below the eye's cell to five above it, cut to the map: eye
    // cell (3, 4) gives -2 to 8 and -1 to 9, hence {0, 0, 8, 9}. An eye past the far edge counts
    // as cell 20, one beyond the last, so 15 to 25 is cut to 15 to 20.
    const Case cases[] = {
        {"inside the map", CellCentre(3, 4), {0, 0, 8, 9}},
        {"in the middle", CellCentre(10, 12), {5, 7, 15, 17}},
        {"left of and above the map, clamped to its edge", {-5000, 99999, 0}, {0, 15, 5, 20}},
        {"beyond the far corner", {CELLS * CELL + 500, CELLS * CELL + 900, 0}, {15, 15, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        MapShore* const shore = Import(EveryCell());
        ASSERT_NE(nullptr, shore);
        EXPECT_TRUE(Built(shore).empty());
        ShoreUpdate(shore, 0.0f, 0.0f, c.eye);
        ExpectWindow(c.window, shore->window);
        const auto built = Built(shore);
        EXPECT_EQ((size_t)(c.window.x1 - c.window.x0) * (c.window.y1 - c.window.y0), built.size());
        // With one strip per cell, a single matching frequency shows both that the right cell was
        // built and that no strip of a neighbour came with it.
        for (const auto& [cell, state] : built)
            EXPECT_EQ(std::vector<float>{FrequencyOf(cell.first, cell.second)}, state.frequencies);

        // Still, or moving within the cell, or beyond the map where the
        // clamp keeps the eye in the same cell: nothing is built again.
        const Coord3f moves[] = {
            c.eye, {c.eye.x + 100, c.eye.y - 200, 0}, {c.eye.x + 100, c.eye.y - 200, -50}};
        for (const Coord3f& eye : moves) {
            ShoreUpdate(shore, 0.1f, 0.0f, eye);
            ExpectWindow(c.window, shore->window);
            const auto again = Built(shore);
            ASSERT_EQ(built.size(), again.size());
            for (const auto& [cell, state] : built) {
                // Equal handles show that the cell was left alone; a rebuild with the same content
                // would still pass the frequency check above.
                EXPECT_EQ(state.a, again.at(cell).a);
                EXPECT_EQ(state.b, again.at(cell).b);
            }
        }
    }
}

// A walk across the map one step at a time, through every kind of move
// (one cell, a diagonal, along the edge, a jump over the window), keeps
// every cell that stays in the window with the models it was built with
// and ends with the grid a direct jump builds.
TEST_F(ShoreGrid, AWalkEndsAsAJumpDoes) {
    MapShore* const walker = Import(EveryCell());
    ASSERT_NE(nullptr, walker);
    std::vector<Coord3f> path;
    for (int32_t step = 0; step <= 60; ++step)
        path.push_back({500.0f + step * 900.0f, 800.0f + step * 500.0f, 0.0f});
    for (int32_t step = 0; step <= 12; ++step)
        path.push_back({CELLS * CELL + 999, CELLS * CELL - step * 1100.0f, 0.0f});
    // Small moves and a last jump with countable results. From (2, 2) to (3, 2) the window grows
    // from 7 by 7 to 8 by 7, so 49 cells stay and 7 are built. From (3, 3) to (15, 3) the columns
    // go from 0 to 8 to 10 to 20, nothing overlaps and all 80 are built.
    path.push_back(CellCentre(2, 2));
    path.push_back(CellCentre(3, 2));
    path.push_back(CellCentre(3, 3));
    path.push_back(CellCentre(15, 3));

    auto previous = Built(walker);
    // Taken before the first update, when nothing is built. This window must cover no cells, or
    // the first step's count of kept cells would be wrong.
    ShoreWindow previousWindow = walker->window;
    for (size_t step = 0; step < path.size(); ++step) {
        SCOPED_TRACE(step);
        ShoreUpdate(walker, 0.05f, 0.0f, path[step]);
        const auto built = Built(walker);
        const ShoreWindow& w = walker->window;
        ASSERT_EQ((size_t)(w.x1 - w.x0) * (w.y1 - w.y0), built.size());
        size_t rebuilt = 0;
        for (const auto& [cell, state] : built) {
            EXPECT_EQ(std::vector<float>{FrequencyOf(cell.first, cell.second)}, state.frequencies);
            const auto kept = previous.find(cell);
            if (kept == previous.end()) {
                ++rebuilt;
                continue;
            }
            EXPECT_EQ(kept->second.a, state.a);
            EXPECT_EQ(kept->second.b, state.b);
        }
        // Whatever was in both windows stayed.
        const int32_t keptX =
            std::max(0, std::min(w.x1, previousWindow.x1) - std::max(w.x0, previousWindow.x0));
        // Each overlap is held at zero before the product. Otherwise a jump that leaves both axes
        // without overlap would multiply two negative numbers into a positive count of kept cells.
        const int32_t keptY =
            std::max(0, std::min(w.y1, previousWindow.y1) - std::max(w.y0, previousWindow.y0));
        EXPECT_EQ(built.size() - (size_t)keptX * keptY, rebuilt);
        previous = built;
        previousWindow = w;
    }

    MapShore* const jumper = Import(EveryCell());
    ASSERT_NE(nullptr, jumper);
    // One update straight to the end of the path. The two shores have different models, so the
    // comparison below uses the window, the origin, the frequencies and each cell's slot position.
    ShoreUpdate(jumper, 0.0f, 0.0f, path.back());
    ExpectWindow(jumper->window, walker->window);
    EXPECT_EQ(jumper->origin[0], walker->origin[0]);
    EXPECT_EQ(jumper->origin[1], walker->origin[1]);
    const auto jumped = Built(jumper);
    const auto walked = Built(walker);
    ASSERT_EQ(jumped.size(), walked.size());
    for (const auto& [cell, state] : jumped) {
        ASSERT_EQ(1u, walked.count(cell));
        EXPECT_EQ(state.frequencies, walked.at(cell).frequencies);
        EXPECT_EQ(&Slot(jumper, cell.first, cell.second) - jumper->slots,
                  &Slot(walker, cell.first, cell.second) - walker->slots);
    }
}

// Strips are filed by the cell where their segment starts, in the order of the chains. Cell (1, 0)
// must be missing from the result although a segment ends in it, because Built skips slots without
// models.
TEST_F(ShoreGrid, ACellHoldsAStripOfEachChainThatStartsASegmentInIt) {
    MapShore* const shore = Import({
        // From cell (0, 0) into (1, 0): the segment entering a cell adds
        // nothing there.
        Segment(1000, 1000, 5000, 1200, 0.5f),
        Segment(1500, 2000, 2500, 2200, 0.25f),
        // Along the edge between (0, 1) and (1, 1): a cell's lower edge is
        // its own.
        Segment(CELL, 4000, CELL, 5000, 2.0f),
    });
    ASSERT_NE(nullptr, shore);
    // A chain of one point has no segment. It still imports as a valid shore, but its cell stays
    // empty even inside the window.
    MapGenShoreChain single;
    single.points = {8000, 1000};
    MapShore* const lone = Import({single});
    ASSERT_NE(nullptr, lone);
    ShoreUpdate(shore, 0.0f, 0.0f, CellCentre(0, 0));
    ShoreUpdate(lone, 0.0f, 0.0f, CellCentre(0, 0));

    const auto built = Built(shore);
    const std::map<std::pair<int32_t, int32_t>, std::vector<float>> expected = {
        {{0, 0}, {0.5f, 0.25f}},
        {{1, 1}, {2.0f}},
    };
    std::map<std::pair<int32_t, int32_t>, std::vector<float>> frequencies;
    for (const auto& [cell, state] : built)
        frequencies[cell] = state.frequencies;
    EXPECT_EQ(expected, frequencies);
    EXPECT_TRUE(Built(lone).empty());
}

TEST_F(ShoreGrid, BothLayersOfTheVisibleCellsAreListed) {
    MapShore* const shore = Import(EveryCell());
    ASSERT_NE(nullptr, shore);
    TArray<HGrModel> models;
    // Before the first update the grid is empty.
    ShoreRender(shore, &models);
    EXPECT_EQ(0u, models.Count());

    ShoreUpdate(shore, 0.0f, 0.0f, CellCentre(3, 4));
    ShoreRender(shore, &models);
    EXPECT_EQ(2u * 8 * 9, models.Count());

    // Only chunk (5, 6) shows: its row from the map's top is 13, two above
    // the eye's 15; its column two right of the eye's 3.
    uint32_t* const mask = const_cast<uint32_t*>(MapGetVisTiles(0, 4, nullptr));
    // The mask is written in place. Its row 12 and bit 12 stand for the eye's own chunk, and rows
    // count down from the map's top while y counts up.
    const uint32_t eyeRow = 12;
    for (uint32_t row = 0; row < 25; ++row)
        mask[row] = 0;
    // Row 12 + 13 - 15 = 10 and bit 12 + 5 - 3 = 14.
    mask[eyeRow + (CELLS - 1 - 6) - (CELLS - 1 - 4)] = 1u << (12 + 5 - 3);
    models.Clear();
    ShoreRender(shore, &models);
    ASSERT_EQ(2u, models.Count());
    EXPECT_EQ(Slot(shore, 5, 6).models[0], models[0]);
    EXPECT_EQ(Slot(shore, 5, 6).models[1], models[1]);
    // The list is appended to.
    ShoreRender(shore, &models);
    EXPECT_EQ(4u, models.Count());
    MapVisReset();
}

struct LayerState {
    uint32_t color;
    float u;
    float v;
    float z;
};

// Each layer's first strip as the driver draws it: its colour, its
// texture's offset and its height.
std::vector<LayerState> DrawLayers(HGrDevice device, const ShoreSlot& slot) {
    static const uint32_t kTags[SHORE_LAYERS] = {0x41, 0x42};
    // The tags are the only way to tell the layers apart in the recorded draws, so they are set
    // before drawing.
    for (uint32_t layer = 0; layer < SHORE_LAYERS; ++layer)
        GrModelSetTag(slot.models[layer], kTags[layer]);
    // A camera above the band.
    const float eye[3] = {1500.0f, 600.0f, -800.0f};
    const float target[3] = {1500.0f, 1000.0f, 0.0f};
    const float up[3] = {0.0f, 0.0f, -1.0f};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    GrModelsAttachFrustum(SHORE_LAYERS, slot.models);
    grtest::Driver& driver = grtest::GetDriver();
    // Drops earlier records so that only this draw is read. The flush below must come before the
    // records are looked at.
    driver.Clear();
    GrDeviceRenderModels(device, SHORE_LAYERS, slot.models, 0);
    EXPECT_TRUE(GrDeviceFlush(device));
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    // The entries start at zero. A layer that was not drawn keeps a zero colour, which cannot
    // equal the lit colour the callers expect.
    std::vector<LayerState> layers(SHORE_LAYERS);
    for (const grtest::Record& batch : driver.OfType(DDI_CMD_DRAW_BATCH)) {
        for (const grtest::Record& record : batch.Nested()) {
            if (record.type != DDI_CMD_DRAW_GEOSET)
                continue;
            const DdiCmdDrawEntry entry = record.Payload<DdiCmdDrawEntry>();
            const uint32_t layer = driver.callbacks.modelGetTag(entry.modelId) == kTags[0] ? 0 : 1;
            const int32_t index = (int32_t)entry.index;
            const int32_t flat = 0;
            float* matrix = nullptr;
            driver.callbacks.modelGetTexMatrices(entry.modelId, 1, &index, &flat, &matrix);
            const GrMatrix* world = nullptr;
            driver.callbacks.modelGetTransforms(entry.modelId, entry.index, &world);
            // Elements 8 and 9 of the texture matrix hold its offset, and the last column of the
            // world matrix's third row holds the height.
            layers[layer] = {entry.color, matrix[8], matrix[9], world[0].m[2][3]};
        }
    }
    return layers;
}

// One shore rolls at a quarter cycle per second and the other has frequency zero. Both get the
// same light and updates, so one lit colour serves for both.
TEST_F(ShoreGrid, TheLayersRollAndFadeHalfACycleApart) {
    MapShore* const shore = Import({Segment(1000, 1000, 2000, 1000, 0.25f)});
    MapShore* const still = Import({Segment(1000, 1000, 2000, 1000, 0.0f)});
    ASSERT_TRUE(shore && still);
    const float down[3] = {0.0f, 0.0f, 1.0f};
    const uint8_t sun[3] = {200, 100, 50};
    const uint8_t ambient[3] = {0, 0, 0};
    ShoreSetLight(shore, down, sun, 1.0f, ambient, 0.0f);
    ShoreSetLight(still, down, sun, 1.0f, ambient, 0.0f);

    // The sun's colour through a light from straight above.
    const uint32_t lit = (uint32_t)shore->lit[0] << 16 | (uint32_t)shore->lit[1] << 8 | shore->lit[2];
    EXPECT_NEAR(0xC8, lit >> 16, 1);
    EXPECT_NEAR(0x32, lit & 0xFF, 1);

    struct Case {
        float elapsed;
        float water;
        float z; // the bands' height
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},   {0.5f, 5.0f, 0.0f},  {1.0f, -5.0f, -5.0f},
        {1.3f, -1.0f, -1.0f}, {2.0f, 0.25f, 0.0f}, {0.1f, -0.5f, -0.5f},
    };
    // Elapsed times add up across the cases: the third is drawn at 1.5 seconds, where the first
    // layer is at phase 0.375 and the second at 0.875. The fifth, at 4.8 seconds, has passed a
    // whole cycle, and 1.2 wraps to 0.2.
    double time = 0.0;
    for (const Case& c : cases) {
        time += c.elapsed;
        SCOPED_TRACE(time);
        ShoreUpdate(shore, c.elapsed, c.water, CellCentre(0, 0));
        ShoreUpdate(still, c.elapsed, c.water, CellCentre(0, 0));
        for (MapShore* const which : {shore, still}) {
            const float frequency = which == shore ? 0.25f : 0.0f;
            const std::vector<LayerState> layers = DrawLayers(m_device, Slot(which, 0, 0));
            for (uint32_t layer = 0; layer < SHORE_LAYERS; ++layer) {
                // A frequency of zero puts both layers at 0.5, without the half cycle between
                // them.
                double phase = 0.5;
                if (frequency != 0.0f) {
                    const double cycles = time * frequency + (layer ? 0.5 : 0.0);
                    phase = cycles - std::floor(cycles);
                }
                uint8_t alpha = 0;
                float v = 0.0f;
                ShoreLayerAt((float)phase, &alpha, &v);
                EXPECT_EQ((uint32_t)alpha << 24 | lit, layers[layer].color) << layer;
                EXPECT_NEAR(v, layers[layer].v, 1e-5) << layer;
                EXPECT_EQ(layer ? -0.65f : 0.0f, layers[layer].u) << layer;
                // The bands follow the water down but not above zero: water at -5 gives -5, and
                // water at 5 gives 0.
                EXPECT_EQ(c.z, layers[layer].z) << layer;
            }
        }
    }
    // Still: both layers at the crest, alpha 0.9 and the texture at 0.0625.
    const std::vector<LayerState> crest = DrawLayers(m_device, Slot(still, 0, 0));
    for (const LayerState& layer : crest) {
        // ShoreLayerAt supplied the expected values above, so these fixed numbers are what pins
        // the curve itself: 0.9 of 255 is 229.5, stored as 229.
        EXPECT_EQ(229u, layer.color >> 24);
        EXPECT_NEAR(0.0625f, layer.v, 1e-6);
    }
}

// Covers both answers from the device. Zero flags mean tried and refused, which differs from
// SHORE_MATERIAL_UNTRIED, so a refusal is remembered as well.
TEST_F(ShoreGrid, TheDeviceIsAskedOnceForTheMultiPassMaterial) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        grtest::Driver& driver = grtest::GetDriver();
        driver.answers[DDI_CMD_VALIDATE_MATERIAL] = refused ? DDI_RESULT_FAILED : DDI_RESULT_OK;
        driver.Clear();
        MapShore* const shore = Import(EveryCell());
        ASSERT_NE(nullptr, shore);
        EXPECT_EQ(SHORE_MATERIAL_UNTRIED, shore->materialFlags);
        ShoreUpdate(shore, 0.0f, 0.0f, CellCentre(8, 8));
        // One cell to the right brings in a new column of ten cells. Building them must reuse the
        // first answer, which leaves a single request on record.
        ShoreUpdate(shore, 0.0f, 0.0f, CellCentre(9, 8));
        EXPECT_EQ(refused ? 0u : SHORE_MATERIAL_MULTIPASS, shore->materialFlags);
        EXPECT_EQ(1u, driver.OfType(DDI_CMD_VALIDATE_MATERIAL).size());
    }
}

} // namespace
