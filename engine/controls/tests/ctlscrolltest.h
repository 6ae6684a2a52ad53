// Scripted input for the scroll bar, slider, view and page control tests:
// controls made inside a script's frame, whose control notifications join
// the trace as "parent:notify child id parameter".
#pragma once

#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "tests/support/testframe.h"
#include "tests/support/testframeinput.h"

#include <string>
#include <vector>

namespace ctltest {

// A key pressed and let go: a key left down would make its next press a repeat.
inline std::string Press(uint32_t key) {
    return "down " + std::to_string(key) + "; up " + std::to_string(key) + "; ";
}

// Frame messages that the frame system alone sends (timers, content
// building) reach a control below a class of InjectProc<Control> by
// Inject, which sends them down the chain from that class.
struct Injected {
    uint32_t msgId;
    const void* msg;
};

constexpr uint32_t CTL_TEST_MSG_INJECT = 0x7FFF0000;

inline int PassInjected(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const Injected& injected = *static_cast<const Injected*>(msg);
    FrameMsgHdr next = hdr;
    next.msgId = injected.msgId;
    return FrameDefProc(next, injected.msg, reply);
}

template <FrameProc Base>
int InjectProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = Base;
    if (hdr.msgId == CTL_TEST_MSG_INJECT)
        return PassInjected(hdr, msg, reply);
    return FrameDefProc(hdr, msg, reply);
}

inline int Inject(FrameId id, uint32_t msgId, const void* msg, void* reply = nullptr) {
    const Injected injected = {msgId, msg};
    return FrameSendMessage(id, CTL_TEST_MSG_INJECT, &injected, reply);
}

class ControlInputTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        frametest::GetGeometry() = frametest::Geometry();
        TraceNotifications();
    }

    void ResetAll() {
        Reset();
        frametest::GetGeometry() = frametest::Geometry();
        TraceNotifications();
    }

    static void TraceNotifications() {
        inputtest::GetHarness().onMessage = [](FrameId frame, uint32_t msgId, const void* msg) {
            if (msgId != FRAME_MSG_NOTIFY)
                return;
            const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(msg);
            if (n.notifyId < FRAME_NOTIFY_EX)
                return;
            inputtest::GetHarness().trace.push_back(
                inputtest::Name(frame) + ":notify " + inputtest::Name(n.childId) + " " +
                std::to_string(n.notifyId) + " " + std::to_string((int32_t)n.param));
        };
    }

    // A layout pass, without the hover update that a script's step makes:
    // the trace it leaves is the controls' alone.
    std::vector<std::string> Layout() {
        FrameLayoutPass();
        return Run("");
    }

    // A control of proc, named for the trace, placed in its parent's client
    // (anchored left and bottom) at the next layout pass.
    FrameId Make(const std::string& name, const std::string& parent, FrameProc proc, FramePoint pos,
                 FrameSize size, uint32_t styles = 0, uintptr_t param = 0, uint32_t code = 0) {
        const FrameId id = FrameCreate(Id(parent), styles, code, proc, param, nullptr);
        inputtest::GetHarness().names[id] = name;
        m_ids[name] = id;
        FrameSetRect(id, pos, size);
        FrameLayoutPass();
        return id;
    }
};

} // namespace ctltest
