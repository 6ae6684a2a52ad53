// Showing the next queued notice against the least it could cost: one
// activation among 100 queued children in 6 queues (the shown child leaves
// its queue, the next is found, shown and told, and the one that left lines
// up again), and a plain walk over the same children reading their places
// in line.
#include <benchmark/benchmark.h>

#include "game/ui/uiframequeue.h"

#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"

#include <vector>

namespace {

constexpr uint32_t QUEUES = 6;
constexpr uint32_t CHILDREN = 100;

int NoticeProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return hdr.msgId >= FRAME_MSG_EX ? 1 : FrameDefProc(hdr, msg, reply);
}

struct Screen {
    Screen() {
        FrameComputeScreenSize(1024, 768);
        root = IFrameCreateRoot();
        // Two queues of each of three priorities, the children dealt round.
        for (uint32_t q = 0; q < QUEUES; ++q) {
            const UiFrameQueueCreate create = {q / 2};
            queues.push_back(FrameCreate(root, 0, 90 + q, UiFrameQueueProc,
                                         reinterpret_cast<uintptr_t>(&create), nullptr));
        }
        for (uint32_t c = 0; c < CHILDREN; ++c)
            UiFrameQueueAddItem(queues[c % QUEUES], {0, c, NoticeProc, 0});
    }
    ~Screen() { FrameDestroy(root); }

    FrameId root = 0;
    std::vector<FrameId> queues;
};

void BM_ActivateNext(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        const FrameId shown = UiFrameQueueGetActive();
        FrameNotifyParent(shown, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0);
        FrameNotifyParent(shown, UI_FRAME_QUEUE_NOTIFY_REQUEUE, 0, 0);
    }
}
BENCHMARK(BM_ActivateNext);

void BM_ScanChildren(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        uint32_t oldest = UI_FRAME_QUEUE_NOT_QUEUED;
        for (const FrameId queue : screen.queues) {
            for (FrameId child = FrameGetRelative(queue, FRAME_RELATION_FIRST_CHILD, 0); child;
                 child = FrameGetRelative(queue, FRAME_RELATION_NEXT_CHILD, child)) {
                const uint32_t place = (uint32_t)FrameGetUserData(child);
                oldest = place < oldest ? place : oldest;
            }
        }
        benchmark::DoNotOptimize(oldest);
    }
}
BENCHMARK(BM_ScanChildren);

} // namespace
