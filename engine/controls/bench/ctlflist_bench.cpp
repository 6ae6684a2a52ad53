// A selecting frame list of 10,000 items: filled in sorted order, scrolled
// inside a clipping page (each step moves the content and places the tree
// again), and walked item by item with the arrow key.
#include <benchmark/benchmark.h>

#include "engine/controls/ctlflist.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"

#include "base/os/osinput.h"

namespace {

constexpr uint32_t ITEMS = 10000;
constexpr float ROW_HEIGHT = 20;
constexpr float PAGE_HEIGHT = 400;

int RowProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(msg)->result = {200, ROW_HEIGHT};
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

// Newer codes first, as a list of recent events sorts.
bool NewerFirst(FrameId a, FrameId b) {
    return FrameGetChildCode(a) < FrameGetChildCode(b);
}

class CListScene {
public:
    CListScene() {
        FrameComputeScreenSize(1024, 768);
        m_root = IFrameCreateRoot();
        m_page = FrameCreate(m_root, 0, 0, FrameDefProc, 0, nullptr);
        FrameSetRect(m_page, {100, 100}, {240, PAGE_HEIGHT});
        m_list = FrameCreate(m_page, 0, 0, CtlFrameListSelectProc, 0, nullptr);
        CtlFrameListSetSortProc(m_list, NewerFirst);
    }
    ~CListScene() { FrameDestroy(m_root); }

    void Fill() {
        for (uint32_t code = 0; code < ITEMS; ++code)
            CtlFrameListAddItem({m_list, 0, code, RowProc, 0});
        FrameSetRect(m_list, {0, PAGE_HEIGHT - ITEMS * ROW_HEIGHT}, {220, ITEMS * ROW_HEIGHT});
        FrameLayoutPass();
    }

    FrameId m_root = 0;
    FrameId m_page = 0;
    FrameId m_list = 0;
};

void BM_FrameListFillSorted(benchmark::State& state) {
    for (auto _ : state) {
        CListScene scene;
        scene.Fill();
        benchmark::DoNotOptimize(CtlFrameListIsEmpty(scene.m_list));
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_FrameListFillSorted)->Unit(benchmark::kMillisecond);

// One scroll step: the content moved by a row and the tree placed again.
void BM_FrameListScroll(benchmark::State& state) {
    CListScene scene;
    scene.Fill();
    float offset = 0;
    for (auto _ : state) {
        offset += ROW_HEIGHT;
        if (offset > ITEMS * ROW_HEIGHT - PAGE_HEIGHT)
            offset = 0;
        FrameSetChildOffset(scene.m_page, 0, offset);
        FrameLayoutPass();
        FrameMouseUpdateIfDirty();
    }
}
BENCHMARK(BM_FrameListScroll)->Unit(benchmark::kMicrosecond);

// One press of Down: the next shown item is found and selected, the old one
// told, the parent notified twice.
void BM_FrameListArrowKey(benchmark::State& state) {
    CListScene scene;
    scene.Fill();
    FrameSetFocus(scene.m_list);
    const EventHandler down = IFrameInputHandler(EVENT_KEY_DOWN);
    const EventHandler up = IFrameInputHandler(EVENT_KEY_UP);
    uint32_t pressed = 0;
    for (auto _ : state) {
        const uint32_t key = ++pressed % ITEMS == 0 ? OS_KEY_HOME : OS_KEY_DOWN;
        const EventKeyData data = {key, 0, 0};
        down(EventHdr{0, EVENT_KEY_DOWN, sizeof(data), nullptr, nullptr}, &data);
        up(EventHdr{0, EVENT_KEY_UP, sizeof(data), nullptr, nullptr}, &data);
    }
}
BENCHMARK(BM_FrameListArrowKey)->Unit(benchmark::kMicrosecond);

} // namespace
