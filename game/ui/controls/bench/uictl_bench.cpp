// A frame message through a game control class against the same message
// through a plain procedure with one switch: the class's instance look-up,
// its jump on the message id and its virtual handler, then the lower class
// in both. The messages cycle over a handled mouse move, a handled timer and
// the mouse wheel, which no handler takes.
#include <benchmark/benchmark.h>

#include "game/ui/controls/uictl.h"

#include "engine/frame/frseam.h"

namespace {

uint32_t s_sink;

// The lowest class of both frames: it answers and passes nothing on.
int QuietProc(const FrameMsgHdr& hdr, const void*, void*) {
    return (int)hdr.msgId;
}

void Move(const FrameMsgMouse& msg) {
    s_sink += (uint32_t)msg.x;
}

void Tick(const FrameMsgTimer& msg) {
    s_sink += msg.code;
}

void* s_plainWord;
void* s_ctlWord;

int PlainProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = QuietProc;
        return 0;
    case FRAME_MSG_CREATE:
        s_plainWord = reinterpret_cast<void*>(hdr.param);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        Move(*static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_TIMER:
        Tick(*static_cast<const FrameMsgTimer*>(msg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

class CMover : public CUiCtl {
protected:
    void OnMouseMove(const FrameMsgMouse& msg) override { Move(msg); }
    void OnTimer(const FrameMsgTimer& msg) override { Tick(msg); }
};

int MoverProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = QuietProc;
        return 0;
    case FRAME_MSG_CREATE:
        s_ctlWord = reinterpret_cast<void*>(hdr.param);
        break;
    default:
        break;
    }
    return UiCtlClassProc<CMover>(hdr, msg, reply);
}

// Calls the frame's top class as the frame system does: its header names
// the class's instance word and its place in the chain.
void Run(benchmark::State& state, FrameProc proc, void** word) {
    FrameComputeScreenSize(1024, 768);
    const FrameId root = IFrameCreateRoot();
    const FrameId frame = FrameCreate(root, 0, 0, proc, 0, nullptr);
    const FrameMsgMouse mouse = {0, 0, 3, 4, 1, 0, 0};
    const FrameMsgTimer timer = {5, 0.5f};
    const uint32_t ids[] = {FRAME_MSG_MOUSE_MOVE, FRAME_MSG_TIMER, FRAME_MSG_MOUSE_WHEEL};
    const void* const blocks[] = {&mouse, &timer, &mouse};
    FrameMsgHdr hdr = {frame, 0, reinterpret_cast<uintptr_t>(*word), 0, CLASS_FLAG_DISPATCHABLE, 1};
    uint32_t at = 0;
    for (auto _ : state) {
        hdr.msgId = ids[at];
        benchmark::DoNotOptimize(proc(hdr, blocks[at], nullptr));
        at = at == 2 ? 0 : at + 1;
    }
    benchmark::DoNotOptimize(s_sink);
    FrameDestroy(root);
}

void BM_PlainProcedure(benchmark::State& state) {
    Run(state, PlainProc, &s_plainWord);
}
BENCHMARK(BM_PlainProcedure);

void BM_GameControlClass(benchmark::State& state) {
    Run(state, MoverProc, &s_ctlWord);
}
BENCHMARK(BM_GameControlClass);

} // namespace
