// Frame timers: one-shot messages after a delay counted in step time.
//
// A run walks the frames that have timers and, in each, its timers, with a
// place holder in each list: handlers may set and kill timers and destroy
// frames (their own included) while the walk goes on.

#include "engine/frame/frsysint.h"

#include "base/rtl/core/pool.h"

#include <cmath>
#include <new>

namespace {

using IFrame::CTimer;

// Frames that have timers, the one set most recently first.
TList<CTimer> s_frames(offsetof(CTimer, m_frameLink));
// Freed whole when the program ends.
CPool s_nodePool;

CTimer::Node* NewNode(uint32_t code, float seconds) {
    void* const block = POOL_ALLOC(s_nodePool, sizeof(CTimer::Node));
    return new (block) CTimer::Node{code, seconds, 0, {}, false};
}

void FreeNode(CTimer::Node* node) {
    node->~Node();
    s_nodePool.Free(node);
}

// Whether a timer is left; a run's place holder (at most one) is none.
bool HasTimers(const CTimer& timer) {
    const CTimer::Node* const head = timer.m_nodes.Head();
    if (!head)
        return false;
    return !head->m_marker || timer.m_nodes.Next(head);
}

void LeaveIfIdle(CTimer& timer) {
    if (!HasTimers(timer))
        timer.m_frameLink.Unlink();
}

// Runs the frame's due timers.
void RunFrame(CTimer& timer, float elapsedSeconds) {
    FrameRecord* const frame = timer.m_frame;
    CTimer::Node marker{0, 0, 0, {}, true};
    timer.m_nodes.Link(&marker, LIST_LINK_AFTER);
    while (CTimer::Node* const node = timer.m_nodes.Next(&marker)) {
        timer.m_nodes.Link(&marker, LIST_LINK_AFTER, node);
        if (node->m_marker)
            continue;
        node->elapsed += elapsedSeconds;
        if (node->elapsed < node->interval)
            continue;
        const FrameMsgTimer block = {node->code, node->elapsed};
        FreeNode(node);
        LeaveIfIdle(timer);
        IFrameSend(frame, FRAME_MSG_TIMER, &block, nullptr);
        // The frame's destruction took its list down, the place holder too:
        // nothing of the frame may be touched any more.
        if (!marker.m_link.IsLinked())
            return;
    }
    marker.m_link.Unlink();
}

} // namespace

void IFrameTimerSet(FrameRecord* frame, uint32_t timerCode, float seconds) {
    ASSERT(seconds >= 0);
    ASSERT(seconds < (float)HUGE_VAL);
    CTimer& timer = frame->timer;
    timer.m_frame = frame;
    timer.m_nodes.Link(NewNode(timerCode, seconds), LIST_LINK_AFTER);
    s_frames.Link(&timer, LIST_LINK_AFTER);
}

void IFrameTimerKill(FrameRecord* frame, uint32_t timerCode) {
    CTimer& timer = frame->timer;
    for (CTimer::Node* node = timer.m_nodes.Head(); node;) {
        CTimer::Node* const next = timer.m_nodes.Next(node);
        if (!node->m_marker && node->code == timerCode)
            FreeNode(node);
        node = next;
    }
    LeaveIfIdle(timer);
}

void IFrameTimerRun(float elapsedSeconds) {
    CTimer marker;
    s_frames.Link(&marker, LIST_LINK_AFTER);
    while (CTimer* const timer = s_frames.Next(&marker)) {
        s_frames.Link(&marker, LIST_LINK_AFTER, timer);
        if (timer->m_frame)
            RunFrame(*timer, elapsedSeconds);
    }
    marker.m_frameLink.Unlink();
}

void IFrameTimerDestroy(FrameRecord* frame) {
    CTimer& timer = frame->timer;
    while (CTimer::Node* const node = timer.m_nodes.Head()) {
        // A run's place holder lives on the run's stack: unlinking it is how
        // the run learns that the frame is gone.
        if (node->m_marker)
            timer.m_nodes.Unlink(node);
        else
            FreeNode(node);
    }
    timer.m_frameLink.Unlink();
}

uint32_t IFrameTimerFrameCount() {
    uint32_t count = 0;
    for (const CTimer* timer = s_frames.Head(); timer; timer = s_frames.Next(timer))
        count += timer->m_frame ? 1 : 0;
    return count;
}

void FrameSetTimer(FrameId frameId, uint32_t timerCode, float seconds) {
    ASSERT(frameId);
    ASSERT(seconds >= 0);
    ASSERT(seconds < (float)((double)((float)(1e+300 * 1e+300))));
    if (FrameRecord* const frame = IFrameResolve(frameId))
        IFrameTimerSet(frame, timerCode, seconds);
}

void FrameKillTimer(FrameId frameId, uint32_t timerCode) {
    ASSERT(frameId);
    if (FrameRecord* const frame = IFrameResolve(frameId))
        IFrameTimerKill(frame, timerCode);
}

// The timer part leaves with the frame's other parts.
namespace {

[[maybe_unused]] const bool s_hooksInstalled = [] {
    IFramePartHooks hooks = {};
    hooks.teardown = IFrameTimerDestroy;
    IFramePartSetHooks(FRAME_PART_TIMER, &hooks);
    return true;
}();

} // namespace
