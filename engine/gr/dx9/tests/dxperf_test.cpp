// The performance overlay: its layout and samples worked out by hand, its
// keys and graphs through the window procedure, and what it draws on the
// headless GL binding held to a reference picture.

#include "engine/gr/dx9/tests/dxgllayer.h"
#include "engine/gr/grperf.h"

#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"

#include "base/rtl/core/handle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t RED = 0xFFFF4040;
constexpr uint32_t YELLOW = 0xFFFFFF00;

DxPerfGraph MakeGraph(float minimum, float maximum) {
    DxPerfGraph graph;
    graph.seriesCount = 2;
    graph.colors.Add(RED);
    graph.colors.Add(YELLOW);
    graph.minimum = minimum;
    graph.maximum = maximum;
    return graph;
}

std::u16string Label(float minimum, float maximum, uint32_t index) {
    char16_t labels[DX_PERF_LABELS][32];
    IDxPerfLabelTexts(minimum, maximum, labels);
    return labels[index];
}

// A 1024 x 768 back buffer: the chart from y = 154 to 614, 416 columns two
// pixels apart from x = 4, its right edge at 836 where the labels start.
TEST(DxPerfLayout, ABackBuffer1024WideGives416ColumnsFrom4To834) {
    DxPerfGraph graph = MakeGraph(0, 100);
    IDxPerfLayout(&graph, 1024, 768);
    EXPECT_EQ(154.0f, graph.top);
    EXPECT_EQ(614.0f, graph.bottom);
    EXPECT_EQ(4.0f, graph.left);
    EXPECT_EQ(836.0f, graph.right);
    ASSERT_EQ(416u, graph.pointCount);
    ASSERT_EQ(2u * 416, graph.points.Count());
    EXPECT_EQ(4.0f, graph.points[0].x);
    EXPECT_EQ(834.0f, graph.points[415].x);
    EXPECT_EQ(834.0f, graph.points[416 + 415].x);
    EXPECT_EQ(RED, graph.points[0].color);
    EXPECT_EQ(YELLOW, graph.points[416].color);
    for (const DxPerfPoint& point : graph.points)
        ASSERT_EQ(614.0f, point.y);
    // The frame, nine grid lines from x = 5 and the legend box, in pairs.
    ASSERT_EQ(2u * (4 + 9 + 4), graph.lines.Count());
    const DxPerfPoint& grid = graph.lines[8];
    EXPECT_EQ(5.0f, grid.x);
    EXPECT_EQ(200.0f, grid.y);
    EXPECT_EQ(0xFF7F7F7Fu, grid.color);
    EXPECT_EQ(836.0f, graph.lines[9].x);
    EXPECT_EQ(900.0f, graph.lines[26].x);  // the legend from W - 124 ...
    EXPECT_EQ(1020.0f, graph.lines[27].x); // ... to W - 4
    EXPECT_EQ(154.0f + 32, graph.lines[29].y);
    // Ten labels, 100 at the top line, centred on their lines at x = 837.
    ASSERT_EQ(6u * 10, graph.labels.quads.Count());
    EXPECT_EQ(837.0f, graph.labels.quads[0].x);
    EXPECT_EQ(146.0f, graph.labels.quads[0].y);
    EXPECT_EQ(146.0f + 46 * 9, graph.labels.quads[54].y);
}

// Values against the range: the maximum on the top line, anything below
// the minimum on the bottom line; the columns fill left to right and wrap.
TEST(DxPerfLayout, SamplesLandBetweenTheTopAndBottomLines) {
    DxPerfGraph graph = MakeGraph(0, 100);
    IDxPerfLayout(&graph, 1024, 768);
    struct Case {
        float value;
        float y;
    };
    static const Case kCases[] = {
        {100, 154}, {-1, 614}, {50, 384}, {1000, 614 - 460}, {0, 614}, {NAN, 614}, {10, 568},
    };
    uint32_t column = 0;
    for (const Case& c : kCases) {
        const float values[2] = {c.value, 100 - c.value};
        IDxPerfAddSample(&graph, values);
        EXPECT_FLOAT_EQ(c.y, graph.points[column].y) << c.value;
        ++column;
    }
    EXPECT_EQ(column, graph.cursor);
    EXPECT_FLOAT_EQ(154.0f, graph.points[416 + 1].y); // 100 - (-1)
    const float values[2] = {100, 100};
    while (graph.cursor)
        IDxPerfAddSample(&graph, values);
    EXPECT_EQ(154.0f, graph.points[415].y);

    // A range of no width draws every value on the bottom line.
    DxPerfGraph flat = MakeGraph(5, 5);
    IDxPerfLayout(&flat, 1024, 768);
    const float seven[2] = {7, 5};
    IDxPerfAddSample(&flat, seven);
    EXPECT_EQ(614.0f, flat.points[0].y);
    EXPECT_EQ(614.0f, flat.points[416].y);
}

// Too narrow for the chart's columns, or too low for a chart: labels and
// boxes only, and samples go nowhere.
TEST(DxPerfLayout, ABackBufferTooSmallForAChartGetsNoColumns) {
    struct Case {
        uint32_t width, height;
    };
    static const Case kCases[] = {{191, 768}, {192, 768}, {100, 768}, {0, 0}, {1024, 1}, {1024, 0}};
    for (const Case& c : kCases) {
        DxPerfGraph graph = MakeGraph(0, 100);
        IDxPerfLayout(&graph, c.width, c.height);
        EXPECT_EQ(0u, graph.pointCount) << c.width << "x" << c.height;
        EXPECT_EQ(0u, graph.points.Count());
        const float values[2] = {1, 2};
        IDxPerfAddSample(&graph, values);
        EXPECT_EQ(0u, graph.cursor);
        EXPECT_EQ(10u * 6, graph.labels.quads.Count());
    }
    // Growing again gives the columns back.
    DxPerfGraph graph = MakeGraph(0, 100);
    IDxPerfLayout(&graph, 100, 768);
    IDxPerfLayout(&graph, 196, 768);
    EXPECT_EQ(2u, graph.pointCount);
}

TEST(DxPerfLayout, LabelsAreWholeForRangesOfTensAndHundredthsOtherwise) {
    EXPECT_EQ(u"10", Label(0, 100, 0));
    EXPECT_EQ(u"50", Label(0, 100, 4));
    EXPECT_EQ(u"100", Label(0, 100, 9));
    EXPECT_EQ(u"0.10", Label(0, 1, 0));
    EXPECT_EQ(u"1.00", Label(0, 1, 9));
    EXPECT_EQ(u"-8", Label(-10, 10, 0));
    EXPECT_EQ(u"2.50", Label(2, 7, 0));
    // Rows of 16 pixels in a power-of-two height.
    static const uint32_t kHeights[][2] = {{1, 16}, {2, 32}, {3, 64}, {4, 64}, {5, 128}, {10, 256}};
    for (const auto& h : kHeights)
        EXPECT_EQ(h[1], IDxPerfTextHeight(h[0])) << h[0];
}

// The layer and the driver on the GL binding with a 256 x 192 frame.
class DxPerfOverlayGl : public CDxGlLayerTest {
protected:
    static constexpr uint32_t WIDTH = 256;
    static constexpr uint32_t HEIGHT = 192;

    void SetUp() override {
        CDxGlLayerTest::SetUp();
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, WIDTH);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        ASSERT_EQ(WIDTH, m_context->backBufferDesc.width);
        ASSERT_EQ(HEIGHT, m_context->backBufferDesc.height);
    }
    void TearDown() override {
        GrDeviceSetDebugMode(m_device, 0);
        CDxGlLayerTest::TearDown();
    }
    HGrPerfGraph Graph(const char16_t title[], const float range[2], uint32_t toggleCount) {
        static const char16_t* const names[2] = {u"Draws", u"Waits"};
        static const uint32_t colors[2] = {0xFF40FF40, 0xFFFF40FF};
        static const char16_t* const toggles[3] = {u"Models", u"Terrain", u"Sky"};
        return Keep(GrPerfGraphCreate(title, 2, names, colors, range, toggleCount, toggles));
    }
    TestGoldenImage Capture() { return TestGlDeviceCapture(m_device, WIDTH, HEIGHT); }
    void Key(uint32_t kind, int32_t x) { IDxWindowProc(m_context, DxWindowMsg{kind, x, 0}); }
    uint32_t Current() const {
        const DxPerfOverlay* const overlay = m_context->perfOverlay;
        return overlay && overlay->current ? overlay->graphs[overlay->current]->graphId : 0;
    }
    static uint32_t LayerToggles(uint32_t graphId) {
        const char16_t* title = nullptr;
        uint32_t seriesCount = 0, toggleCount = 0, toggles = 0;
        const char16_t* const* names = nullptr;
        const char16_t* const* toggleNames = nullptr;
        const uint32_t* colors = nullptr;
        const float* range = nullptr;
        DdiPerfGraphGet(graphId, &title, &seriesCount, &names, &colors, &range, &toggleCount, &toggleNames,
                        &toggles);
        return toggles;
    }
};

// The frame that ends with the frame-time sample succeeds, overlay or not.
TEST_F(DxPerfOverlayGl, AFlushCarryingTheFrameTimeSampleSucceeds) {
    GrDeviceEndFrame(m_device);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(nullptr, m_context->perfOverlay);
    GrDeviceSetDebugMode(m_device, 1);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    ASSERT_TRUE(m_context->perfOverlay);
    GrDeviceEndFrame(m_device);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    // The device's own graph is taken from its first sample on.
    uint32_t graphs = 0;
    for (const DxPerfGraph* graph : m_context->perfOverlay->graphs)
        graphs += graph != nullptr;
    EXPECT_EQ(1u, graphs);
}

// Shown before any graph was sampled, the overlay draws nothing; leaving
// mode 1 hides it again.
TEST_F(DxPerfOverlayGl, NothingIsDrawnBeforeAFirstSample) {
    GrDeviceSetDebugMode(m_device, 1);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    ClearFrame(0xFF000000);
    for (const uint32_t pixel : Capture().pixels)
        ASSERT_EQ(0u, pixel & 0xFFFFFF);
    const float range[2] = {0, 100};
    const HGrPerfGraph graph = Graph(u"Load", range, 0);
    const float values[2] = {50, 50};
    GrPerfGraphAddSample(graph, values);
    GrDeviceSetDebugMode(m_device, 0);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    ClearFrame(0xFF000000);
    for (const uint32_t pixel : Capture().pixels)
        ASSERT_EQ(0u, pixel & 0xFFFFFF);
    ASSERT_TRUE(m_context->perfOverlay);
    EXPECT_FALSE(m_context->perfOverlay->visible);
}

// Tab walks the graphs, skipping released ones, Shift+Tab walks back; Alt
// with a character flips its toggle and tells the layer.
TEST_F(DxPerfOverlayGl, KeysSwitchGraphsAndFlipToggles) {
    GrDeviceSetDebugMode(m_device, 1);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    const float range[2] = {0, 100};
    const HGrPerfGraph graphs[3] = {Graph(u"A", range, 3), Graph(u"B", range, 0), Graph(u"C", range, 0)};
    const float values[2] = {10, 20};
    for (const HGrPerfGraph graph : graphs)
        GrPerfGraphAddSample(graph, values);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    std::vector<uint32_t> ids;
    for (const DxPerfGraph* graph : m_context->perfOverlay->graphs) {
        if (graph)
            ids.push_back(graph->graphId);
    }
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(0u, Current());
    Key(DX_WM_OVERLAY_NEXT, 0);
    EXPECT_EQ(ids[0], Current());

    // Alt+'w': bit 32 modulo 32, bit 0; the layer hears of it.
    const uint32_t before = LayerToggles(ids[0]);
    Key(DX_WM_OVERLAY_KEY, 'w');
    EXPECT_EQ(before ^ 1u, LayerToggles(ids[0]));
    EXPECT_EQ(before ^ 1u, m_context->perfOverlay->graphs[ids[0]]->toggles);
    Key(DX_WM_OVERLAY_KEY, '3');
    EXPECT_EQ(before ^ 9u, LayerToggles(ids[0]));
    Key(DX_WM_OVERLAY_KEY, 'W');
    Key(DX_WM_OVERLAY_KEY, '-');
    EXPECT_EQ(before ^ 9u, LayerToggles(ids[0]));

    HandleClose((HHandle)graphs[1]);
    m_handles.erase(m_handles.begin() + 1);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(nullptr, m_context->perfOverlay->graphs[ids[1]]);
    Key(DX_WM_OVERLAY_NEXT, 0);
    EXPECT_EQ(ids[2], Current());
    Key(DX_WM_OVERLAY_NEXT, 0);
    EXPECT_EQ(ids[0], Current());
    Key(DX_WM_OVERLAY_NEXT, 1);
    EXPECT_EQ(ids[2], Current());
    // Releasing the graph shown moves on to the next.
    HandleClose((HHandle)graphs[2]);
    m_handles.erase(m_handles.begin() + 1);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(ids[0], Current());
}

// Two graphs sampled and two of three toggles set: the one shown, over a
// dark frame, as read back.
TEST_F(DxPerfOverlayGl, TheOverlayOverTheFrame) {
    GrDeviceSetDebugMode(m_device, 1);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    const float load[2] = {0, 100};
    const float ratio[2] = {0, 1};
    const HGrPerfGraph shown = Graph(u"Load", load, 3);
    const HGrPerfGraph other = Graph(u"Ratio", ratio, 0);
    for (uint32_t i = 0; i < 24; ++i) {
        const float a[2] = {50 + 40 * sinf((float)i * 0.5f), (float)(i * 4)};
        const float b[2] = {0.5f, 0.25f};
        GrPerfGraphAddSample(shown, a);
        GrPerfGraphAddSample(other, b);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        if (!i) {
            // The first capture lays the graph out: samples land from here on.
            ClearFrame(0xFF102030);
            Capture();
        }
    }
    Key(DX_WM_OVERLAY_KEY, '1');
    ClearFrame(0xFF102030);
    const TestGoldenImage image = Capture();
    TestGoldenLimits limits;
    limits.minPsnr = 40;
    limits.maxChannelDiff = 64;
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "perf-overlay", image, limits));
}

} // namespace
