// The performance overlay: the layer's performance graphs drawn one at a
// time over the frame, just before present and before a frame read-back, as
// a strip chart sweeping left to right over fixed columns, with a grid,
// value labels, a legend and a box of toggles. Tab moves between graphs;
// Alt with a digit or letter flips a toggle, which goes back to the layer.
//
// Everything is drawn from system-memory arrays of pre-transformed
// vertices; the layout changes only with the back buffer's size or a
// toggle, and text is rendered once per graph.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/os/osfont.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Also the width of each quad that IQuad builds, so a text row is drawn at one texel to a pixel.
// Text wider than this does not fit its texture.
constexpr uint32_t TEXT_WIDTH = 128;
constexpr uint32_t ROW = 16;
// The columns right of the chart: its labels and the legend.
constexpr uint32_t MARGIN = 192;
constexpr float LEFT = 4.0f;
constexpr float LEGEND_LEFT = 124.0f; // from the right edge
constexpr float LEGEND_RIGHT = 4.0f;
// Leaves space between the legend and the toggle box for the box's own title, which stands one
// 16-pixel ROW above it.
constexpr float TOGGLE_GAP = 20.0f;
constexpr float TOGGLE_ROW = 20.0f;
constexpr float CHECK_BOX = 16.0f;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t GRID_COLOR = 0xFF7F7F7F;
constexpr uint32_t CLEAR_TOGGLE_COLOR = 0xFFC0C0C0;
constexpr uint32_t POINT_FVF = DXFVF_XYZRHW | DXFVF_DIFFUSE;
// The shifted 1 asks for one set of texture coordinates. These flags must match the member order
// of DxPerfQuadVertex, as POINT_FVF must match DxPerfPoint, because the device reads the arrays by
// them.
constexpr uint32_t QUAD_FVF = DXFVF_XYZRHW | DXFVF_DIFFUSE | 1u << DXFVF_TEXCOUNT_SHIFT;
constexpr const char16_t* TITLE_ROWS[2] = {u"Legend", u"Toggles"};

// Coordinates are already in back buffer pixels: with XYZRHW the device applies no transform, and
// a w term of 1 leaves them as they are.
DxPerfPoint IPoint(float x, float y, uint32_t color) {
    return DxPerfPoint{x, y, 0.0f, 1.0f, color};
}

// Adds two vertices for each line, with no sharing between neighbours. IDxPerfDraw relies on this
// when it passes half the vertex count as the number of lines.
void ILine(TArray<DxPerfPoint>* lines, float x0, float y0, float x1, float y1, uint32_t color) {
    lines->Add(IPoint(x0, y0, color));
    lines->Add(IPoint(x1, y1, color));
}

void IBox(TArray<DxPerfPoint>* lines, float left, float top, float right, float bottom, uint32_t color) {
    ILine(lines, left, top, right, top, color);
    ILine(lines, right, top, right, bottom, color);
    ILine(lines, right, bottom, left, bottom, color);
    ILine(lines, left, bottom, left, top, color);
}

// Row row of a text texture as a quad with its top left at (x, y), in two
// triangles wound as the default culling keeps them.
void IQuad(DxPerfText* text, uint32_t row, float x, float y, uint32_t color) {
    // Rows are addressed as fractions of the power-of-two height, not of the rows in use. Row 9 of
    // ten labels lies in a texture 256 high, so it runs from 144/256 to 160/256. A text that was
    // never rendered may have height 0, and then both coordinates are 0.
    const float v0 = text->height ? (float)(row * ROW) / (float)text->height : 0.0f;
    const float v1 = text->height ? (float)((row + 1) * ROW) / (float)text->height : 0.0f;
    const float x1 = x + (float)TEXT_WIDTH;
    const float y1 = y + (float)ROW;
    const DxPerfQuadVertex a = {x, y, 0.0f, 1.0f, color, 0.0f, v0};
    const DxPerfQuadVertex b = {x1, y, 0.0f, 1.0f, color, 1.0f, v0};
    const DxPerfQuadVertex c = {x1, y1, 0.0f, 1.0f, color, 1.0f, v1};
    const DxPerfQuadVertex d = {x, y1, 0.0f, 1.0f, color, 0.0f, v1};
    // Six vertices a quad, the two triangles sharing the corners a and c. IDrawText divides by
    // three to get its triangle count.
    for (const DxPerfQuadVertex& vertex : {a, b, c, a, c, d})
        text->quads.Add(vertex);
}

// Accepts a text without a texture, so IFreeGraph can call it for labels not yet made or a graph
// without toggles. Clearing the pointer makes a second call harmless.
void IReleaseText(DxPerfText* text) {
    if (text->texture)
        text->texture->Release();
    text->texture = nullptr;
}

// Renders the rows into a new texture, one 16-pixel row each from x = 0:
// white with alpha the glyphs' coverage. A texture that cannot be made
// leaves that part unlabelled.
void IRenderText(DxContext* context, DxPerfText* text, uint32_t rowCount, const char16_t* const rows[]) {
    // The row count and height are set before anything can fail, so the layout can still work out
    // its quads when there is no texture; IDrawText then skips them. An earlier texture is
    // overwritten here without a release, so a text must hold none when it comes in.
    text->rows = rowCount;
    text->height = IDxPerfTextHeight(rowCount);
    text->texture = nullptr;
    if (!rowCount || !context->device)
        return;
    IDxTexture* texture = nullptr;
    if (DxFailed(context->device->CreateTexture(TEXT_WIDTH, text->height, 1, 0, DXFMT_A8R8G8B8,
                                                DXPOOL_MANAGED, &texture)) ||
        !texture)
        return;
    // The glyphs are drawn into system memory first and must start from zero, since pixels without
    // a glyph have to stay transparent.
    TArray<uint32_t> pixels(TEXT_WIDTH * text->height);
    pixels.SetCount(TEXT_WIDTH * text->height);
    memset(pixels.Data(), 0, (size_t)pixels.Count() * 4);
    for (uint32_t row = 0; row < rowCount; ++row) {
        if (rows[row])
            OsFontDrawText(rows[row], (int)ROW, pixels.Data(), TEXT_WIDTH, text->height, 0, (int)(row * ROW));
    }
    DxLockedRect locked = {};
    if (DxFailed(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return;
    }
    // Copied line by line because the locked pitch may be larger than the 512 bytes of a line of
    // pixels.
    for (uint32_t y = 0; y < text->height; ++y)
        memcpy((uint8_t*)locked.bits + (size_t)y * (size_t)locked.pitch,
               pixels.Data() + (size_t)y * TEXT_WIDTH, TEXT_WIDTH * 4);
    texture->UnlockRect(0);
    text->texture = texture;
}

// The ten value labels, minimum + range x i / 10 for i = 1..10: whole
// numbers when the range is a multiple of 10.
void IMakeLabels(DxContext* context, DxPerfGraph* graph) {
    char16_t labels[DX_PERF_LABELS][32];
    const char16_t* rows[DX_PERF_LABELS];
    IDxPerfLabelTexts(graph->minimum, graph->maximum, labels);
    for (uint32_t i = 0; i < DX_PERF_LABELS; ++i)
        rows[i] = labels[i];
    IRenderText(context, &graph->labels, DX_PERF_LABELS, rows);
    // Set even when the texture could not be made, so a failure is not tried again on each frame.
    graph->labelsMade = true;
}

// Builds a graph from what the layer's callback reports, or returns null when there is no callback
// or the graph has no series. IDxPerfSample then leaves the entry empty and asks again at the next
// sample. The value labels are left to IDxPerfDraw, which makes them when the graph is first
// shown.
DxPerfGraph* IMakeGraph(DxContext* context, uint32_t graphId) {
    const DdiCallbacks& calls = IDxCallbacks();
    if (!calls.perfGraphGet)
        return nullptr;
    const char16_t* title = nullptr;
    uint32_t seriesCount = 0;
    const char16_t* const* seriesNames = nullptr;
    const uint32_t* colors = nullptr;
    const float* range = nullptr;
    uint32_t toggleCount = 0;
    const char16_t* const* toggleNames = nullptr;
    uint32_t toggles = 0;
    calls.perfGraphGet(graphId, &title, &seriesCount, &seriesNames, &colors, &range, &toggleCount,
                       &toggleNames, &toggles);
    if (!seriesCount)
        return nullptr;
    ASSERT(colors && range && seriesNames);
    // The toggles are kept as bits of one 32-bit word.
    ASSERT(toggleCount <= 32);
    DxPerfGraph* const graph = new DxPerfGraph;
    graph->graphId = graphId;
    graph->minimum = range[0];
    graph->maximum = range[1];
    graph->seriesCount = seriesCount;
    graph->colors.Assign(colors, seriesCount);
    graph->toggleCount = toggleCount;
    graph->toggles = toggles;
    IRenderText(context, &graph->names, seriesCount, seriesNames);
    if (toggleCount)
        IRenderText(context, &graph->toggleNames, toggleCount, toggleNames);
    const char16_t* const titles[3] = {title ? title : u"", TITLE_ROWS[0], TITLE_ROWS[1]};
    IRenderText(context, &graph->titles, 3, titles);
    if (calls.idReference)
        calls.idReference(context->deviceIndex, DDI_ID_PERF_GRAPH, graphId);
    return graph;
}

// The textures are counted references that deleting the graph is not relied on to drop, so they
// are released first. The caller must clear its entry in the overlay's list.
void IFreeGraph(DxPerfGraph* graph) {
    IReleaseText(&graph->titles);
    IReleaseText(&graph->labels);
    IReleaseText(&graph->names);
    IReleaseText(&graph->toggleNames);
    delete graph;
}

void IDrawText(DxContext* context, const DxPerfText& text) {
    if (!text.texture || !text.quads.Count())
        return;
    DX_CHECK(context->device->SetTexture(0, text.texture));
    context->device->DrawPrimitiveUP(DXPT_TRIANGLELIST, text.quads.Count() / 3, text.quads.Data(),
                                     sizeof(DxPerfQuadVertex));
}

} // namespace

// Smallest power of two that holds the rows: 3 rows need 48 pixels and get 64, 10 need 160 and get
// 256. No rows give 1.
uint32_t IDxPerfTextHeight(uint32_t rows) {
    uint32_t height = 1;
    while (height < rows * ROW)
        height <<= 1;
    return height;
}

void IDxPerfLabelTexts(float minimum, float maximum, char16_t labels[DX_PERF_LABELS][32]) {
    const float range = maximum - minimum;
    // For 0 to 50 the remainder is 0 and the labels read 5, 10 up to 50. For 0 to 25 it is 5, so
    // they read 2.50, 5.00 up to 25.00.
    const bool whole = fmodf(range, 10.0f) < 0.01f;
    for (uint32_t i = 0; i < DX_PERF_LABELS; ++i) {
        char text[32];
        const float value = minimum + range * (float)(i + 1) / 10.0f;
        // A very large value is cut to 31 characters and still terminated, which keeps the copy
        // below inside the label's 32 elements.
        snprintf(text, sizeof(text), whole ? "%0.0f" : "%0.2f", (double)value);
        uint32_t k = 0;
        for (; text[k]; ++k)
            labels[i][k] = (char16_t)(uint8_t)text[k];
        labels[i][k] = 0;
    }
}

uint32_t IDxPerfShow(DxContext* context, const DdiCmdDebug& cmd) {
    ASSERT(context->device);
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    // Hiding the overlay keeps the object and its graphs, so samples go on being recorded and the
    // history is there when it is shown again. Before it is first switched on there is no overlay,
    // and IDxPerfSample drops what it gets.
    if (cmd.overlayOn && !context->perfOverlay)
        context->perfOverlay = new DxPerfOverlay;
    if (context->perfOverlay)
        context->perfOverlay->visible = cmd.overlayOn != 0;
    return DDI_RESULT_OK;
}

uint32_t IDxPerfSample(DxContext* context, const DdiCmdPerfGraphSample& cmd) {
    // The layer samples every frame whether or not the overlay is shown:
    // a sample is never a failure.
    DxPerfOverlay* const overlay = context->perfOverlay;
    // Entry 0 stays empty: it stands for no graph.
    if (!overlay || !cmd.graphId || !cmd.samples)
        return DDI_RESULT_OK;
    TArray<DxPerfGraph*>& graphs = overlay->graphs;
    // Graph ids index the list directly, so gaps are filled with null. The reference to the entry
    // is taken only after this, as growing the list may move its storage.
    while (graphs.Count() <= cmd.graphId)
        graphs.Add(nullptr);
    DxPerfGraph*& graph = graphs[cmd.graphId];
    if (!graph)
        graph = IMakeGraph(context, cmd.graphId);
    if (graph)
        IDxPerfAddSample(graph, cmd.samples);
    return DDI_RESULT_OK;
}

// Writes one value per series into the column at the cursor, then moves the cursor on. With 304
// columns the 305th sample overwrites the first. Values are stored as pixel heights, not as
// numbers, so they hold only for the layout they were written under. Without columns the sample is
// dropped.
void IDxPerfAddSample(DxPerfGraph* graph, const float values[]) {
    const uint32_t count = graph->pointCount;
    if (!count || graph->cursor >= count)
        return;
    const float range = graph->maximum - graph->minimum;
    for (uint32_t series = 0; series < graph->seriesCount; ++series) {
        // A range of no width draws every value on the bottom line, as does
        // a value that is not a number.
        float v = range != 0.0f ? (values[series] - graph->minimum) / range : 0.0f;
        // Written as a negated comparison so that it also catches a value that is not a number,
        // for which every ordered comparison is false.
        if (!(v > 0.0f))
            v = 0.0f;
        if (v > 1.0f)
            v = 1.0f;
        // The y axis points down, hence 1 - v. With the chart from 120 to 480 and a range of 0 to
        // 50, a value of 25 gives v = 0.5 and y = 300.
        graph->points[series * count + graph->cursor].y =
            graph->top + (1.0f - v) * (graph->bottom - graph->top);
    }
    if (++graph->cursor >= count)
        graph->cursor = 0;
}

// Rebuilds the lines and text quads for a back buffer size. At 800 x 600 the chart is 360 high,
// from y = 120 to 480, and runs from x = 4 to 612, with 304 columns two pixels apart. A change of
// size also clears the recorded curves; a change of toggle leaves them alone.
void IDxPerfLayout(DxPerfGraph* graph, uint32_t width, uint32_t height) {
    const bool resized = width != graph->layoutWidth || height != graph->layoutHeight;
    graph->layoutWidth = width;
    graph->layoutHeight = height;
    graph->dirty = false;
    // Widened to 64 bits so that the multiplication cannot overflow before the division.
    const uint32_t chartHeight = (uint32_t)((uint64_t)height * 60 / 100);
    const uint32_t top = (height - chartHeight) / 2;
    const float W = (float)width;
    graph->top = (float)top;
    graph->bottom = (float)(top + chartHeight);
    graph->left = LEFT;
    graph->right = W - (float)MARGIN + LEFT;
    if (resized) {
        // Narrower than the margin, or too low for a chart: labels only.
        const uint32_t count = width > MARGIN && chartHeight ? (width - MARGIN) / 2 : 0;
        graph->pointCount = count;
        // The points of one series lie together, series after series, with the column count as the
        // stride. IDxPerfAddSample and IDxPerfDraw index by the same count, so it may change only
        // together with this array.
        graph->points.SetCount(count * graph->seriesCount);
        for (uint32_t series = 0; series < graph->seriesCount; ++series) {
            for (uint32_t i = 0; i < count; ++i)
                graph->points[series * count + i] =
                    IPoint(LEFT + 2.0f * (float)i, graph->bottom, graph->colors[series]);
        }
        // A narrower chart could leave the cursor past its last column.
        if (graph->cursor >= count)
            graph->cursor = 0;
    }
    const float chartTop = graph->top;
    const float chartBottom = graph->bottom;
    const float right = graph->right;
    TArray<DxPerfPoint>& lines = graph->lines;
    // Lines and quads are appended below, so what the previous layout left must go first or it
    // would be drawn as well.
    lines.SetCount(0);
    for (DxPerfText* text : {&graph->titles, &graph->labels, &graph->names, &graph->toggleNames})
        text->quads.SetCount(0);
    IBox(&lines, LEFT, chartTop, right, chartBottom, WHITE);
    for (uint32_t k = 1; k < 10; ++k) {
        const float y = chartTop + (chartBottom - chartTop) * (float)k / 10.0f;
        ILine(&lines, LEFT + 1.0f, y, right, y, GRID_COLOR);
    }
    // Label 10 - k at grid position k from the top, centred on its line.
    for (uint32_t k = 0; k < DX_PERF_LABELS; ++k) {
        const float y = chartTop + (chartBottom - chartTop) * (float)k / 10.0f;
        // Row 9, the maximum, lands on the top edge and row 0, one tenth above the minimum, on the
        // lowest grid line. The bottom edge has no label.
        IQuad(&graph->labels, DX_PERF_LABELS - 1 - k, right + 1.0f, y - (float)ROW / 2, WHITE);
    }
    const float legendLeft = W - LEGEND_LEFT;
    const float legendBottom = chartTop + (float)(ROW * graph->seriesCount);
    IBox(&lines, legendLeft, chartTop, W - LEGEND_RIGHT, legendBottom, WHITE);
    for (uint32_t series = 0; series < graph->seriesCount; ++series)
        IQuad(&graph->names, series, legendLeft, chartTop + (float)(ROW * series), graph->colors[series]);
    IQuad(&graph->titles, 0, LEFT, chartTop - (float)ROW, WHITE);
    IQuad(&graph->titles, 1, legendLeft, chartTop - (float)ROW, WHITE);
    if (!graph->toggleCount)
        return;
    const float toggleTop = legendBottom + TOGGLE_GAP;
    IBox(&lines, legendLeft, toggleTop, W - LEGEND_RIGHT, toggleTop + TOGGLE_ROW * (float)graph->toggleCount,
         WHITE);
    IQuad(&graph->titles, 2, legendLeft, toggleTop - (float)ROW, WHITE);
    for (uint32_t toggle = 0; toggle < graph->toggleCount; ++toggle) {
        const float x = legendLeft + 2.0f;
        const float y = toggleTop + TOGGLE_ROW * (float)toggle + 2.0f;
        IBox(&lines, x, y, x + CHECK_BOX, y + CHECK_BOX, WHITE);
        const bool set = (graph->toggles >> toggle) & 1;
        if (set) {
            ILine(&lines, x + 3.0f, y + 8.0f, x + 7.0f, y + 13.0f, WHITE);
            ILine(&lines, x + 7.0f, y + 13.0f, x + 13.0f, y + 3.0f, WHITE);
        }
        // The name's colour is baked into the quad's vertices along with the tick, which is why a
        // flipped toggle has to mark the graph dirty.
        IQuad(&graph->toggleNames, toggle, x + CHECK_BOX + 4.0f, y, set ? WHITE : CLEAR_TOGGLE_COLOR);
    }
}

// Picks a graph if none is current, brings its labels and layout up to date, then draws in a scene
// of its own: first lines and curves in plain vertex colour, then textured text. It must not be
// called inside an open scene, because BeginScene would fail and nothing would be drawn.
void IDxPerfDraw(DxContext* context) {
    DxPerfOverlay* const overlay = context->perfOverlay;
    if (!overlay || !overlay->visible || !context->device || context->devLost)
        return;
    if (!overlay->current)
        IDxPerfNextGraph(overlay, false);
    if (!overlay->current)
        return;
    DxPerfGraph* const graph = overlay->graphs[overlay->current];
    const uint32_t width = context->backBufferDesc.width;
    const uint32_t height = context->backBufferDesc.height;
    if (!graph->labelsMade)
        IMakeLabels(context, graph);
    if (graph->dirty || width != graph->layoutWidth || height != graph->layoutHeight)
        IDxPerfLayout(graph, width, height);
    IDxDevice* const device = context->device;
    if (DxFailed(device->BeginScene()))
        return;
    // The whole back buffer, whatever viewport the frame drew with.
    device->SetViewport(DxViewport{0, 0, width, height, 0.0f, 1.0f});
    IDxTextureUnbindAll(context);
    IDxStateSetDefaultPass(context);
    // Depth test and fog are the draw state's: switched off here, and the
    // next batch sees what the device now holds.
    DxDrawState& selected = context->drawState;
    DX_CHECK(device->SetRenderState(DXRS_ZENABLE, 0));
    selected.depthTest = 0;
    DX_CHECK(device->SetRenderState(DXRS_FOGENABLE, 0));
    selected.itemFlags |= DX_ITEM_NO_FOG;
    IDxStateSetRender(context, DXRS_CULLMODE, DXCULL_NONE);
    // Pre-transformed vertices bypass vertex shaders. The context's record is cleared together
    // with the device, so that IDxShaderSelectVertexShader sees a difference and sets the shader
    // again for the next draw.
    if (context->shaders.vertexShader) {
        context->shaders.vertexShader = nullptr;
        DX_CHECK(device->SetVertexShader(nullptr));
    }
    // SetFVF is called directly below, behind the context's record. Zero makes the next draw's
    // format compare as different, so it is selected afresh.
    context->shaders.fvf = 0;
    // Lines and strips take the vertex colour alone.
    IDxStateSetStage(context, 0, DXTSS_COLOROP, DXTOP_SELECTARG2);
    IDxStateSetStage(context, 0, DXTSS_ALPHAOP, DXTOP_SELECTARG2);
    DX_CHECK(device->SetFVF(POINT_FVF));
    if (graph->lines.Count())
        device->DrawPrimitiveUP(DXPT_LINELIST, graph->lines.Count() / 2, graph->lines.Data(),
                                sizeof(DxPerfPoint));
    // A strip of n points has n - 1 lines, so a single column has nothing to draw. The strip runs
    // through the cursor without a break, joining the newest sample to the oldest.
    if (graph->pointCount >= 2) {
        for (uint32_t series = 0; series < graph->seriesCount; ++series)
            device->DrawPrimitiveUP(DXPT_LINESTRIP, graph->pointCount - 1,
                                    graph->points.Data() + (size_t)series * graph->pointCount,
                                    sizeof(DxPerfPoint));
    }
    // The text needs its texture's alpha as well as the vertex colour, so the colour-only
    // operations of stage 0 cannot stay.
    IDxStateSetDefaultPass(context);
    DX_CHECK(device->SetFVF(QUAD_FVF));
    for (const DxPerfText* text : {&graph->labels, &graph->titles, &graph->names, &graph->toggleNames})
        IDrawText(context, *text);
    // A bound texture is kept referenced by the device, so the last text would outlive the release
    // of its graph.
    DX_CHECK(device->SetTexture(0, nullptr));
    device->EndScene();
    IDxDeviceApplyViewport(context);
}

// Steps to the next filled entry in either direction, wrapping at the ends. With graphs 1 and 3 in
// a list of four, going forwards from 3 passes the empty 0 and stops at 1. The starting entry is
// tried last, so a lone graph stays current; if all entries are empty, current becomes 0.
void IDxPerfNextGraph(DxPerfOverlay* overlay, bool backwards) {
    const uint32_t count = overlay->graphs.Count();
    if (!count) {
        overlay->current = 0;
        return;
    }
    const uint32_t start = overlay->current < count ? overlay->current : 0;
    uint32_t index = start;
    do {
        index = backwards ? (index ? index - 1 : count - 1) : (index + 1) % count;
        if (overlay->graphs[index]) {
            overlay->current = index;
            return;
        }
    } while (index != start);
    overlay->current = 0;
}

// Digits select bits 0 to 9 and lower-case letters the bits from 10 on, so 'c' flips bit 12. Other
// characters are ignored. The layer is given the whole new word, not just the bit that changed.
void IDxPerfKeyToggle(DxPerfOverlay* overlay, uint32_t character) {
    if (!overlay->current)
        return;
    uint32_t bit = 0;
    if (character >= '0' && character <= '9')
        bit = character - '0';
    else if (character >= 'a' && character <= 'z')
        bit = character - 'a' + 10;
    else
        return;
    DxPerfGraph* const graph = overlay->graphs[overlay->current];
    graph->toggles ^= 1u << (bit % 32);
    graph->dirty = true;
    const DdiCallbacks& calls = IDxCallbacks();
    if (calls.perfGraphSetToggle)
        calls.perfGraphSetToggle(graph->graphId, graph->toggles);
}

void IDxPerfReleaseGraph(DxContext* context, uint32_t graphId) {
    DxPerfOverlay* const overlay = context->perfOverlay;
    if (!overlay || graphId >= overlay->graphs.Count() || !overlay->graphs[graphId])
        return;
    IFreeGraph(overlay->graphs[graphId]);
    // Emptied before the search below, which would otherwise find the freed graph again. Moving on
    // keeps the rule that a nonzero current names a live graph, which IDxPerfDraw and
    // IDxPerfKeyToggle use without checking.
    overlay->graphs[graphId] = nullptr;
    if (overlay->current == graphId)
        IDxPerfNextGraph(overlay, false);
}

void IDxPerfDestroy(DxContext* context) {
    DxPerfOverlay* const overlay = context->perfOverlay;
    if (!overlay)
        return;
    for (DxPerfGraph* graph : overlay->graphs) {
        if (graph)
            IFreeGraph(graph);
    }
    delete overlay;
    // The other functions take null to mean no overlay, and IDxPerfShow makes a new one when it
    // finds it.
    context->perfOverlay = nullptr;
}
