// Shared pieces of the frame tests: a root per test, class procedures that
// write every message they get into a trace, and a hook per test.
#pragma once

#include <gtest/gtest.h>

#include "engine/frame/frint.h"

#include "tests/support/grtestdriver.h"

#include "base/rtl/handle.h"

#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// Rectangles compare exactly in tests: the values are chosen to be exact.
inline bool operator==(const FrameRect& a, const FrameRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

inline std::ostream& operator<<(std::ostream& out, const FrameRect& r) {
    return out << "{" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << "}";
}

namespace frametest {

// A real graphics device over the recording test driver: what the frame
// system's start hands to the event system in tests.
inline HGrDevice CreateTestDevice () {
    return grtest::CreateDevice();
}

struct Trace {
    std::vector<std::string> lines;
    std::map<FrameId, std::string> names;
    std::deque<std::string> pendingNames; // create data of frames made by FrameTest::Create
    // Messages not worth tracing in a test (nothing by default).
    std::vector<uint32_t> ignored;
    // Messages passed down with FrameDefProc are traced only where they
    // arrive, except those that every class gets on its own.
    bool allClasses = false;
};

inline Trace& GetTrace () {
    static Trace trace;
    return trace;
}

// Called for every message a test procedure receives, before it answers;
// returning true stops the procedure there with *result.
using Hook =
    std::function<bool(const char* cls, const FrameMsgHdr& hdr, const void* msg, void* reply, int* result)>;

inline Hook& GetHook () {
    static Hook hook;
    return hook;
}

inline std::string NameOf (FrameId id) {
    const auto found = GetTrace().names.find(id);
    return found != GetTrace().names.end() ? found->second : std::to_string(id);
}

inline void Record (const char* cls, const FrameMsgHdr& hdr, const void* msg) {
    Trace& trace = GetTrace();
    // A frame made by FrameTest::Create carries its name as its create data.
    if (hdr.msgId == FRAME_MSG_CREATE) {
        if (const uintptr_t data = static_cast<const FrameMsgCreate*>(msg)->data)
            trace.names[hdr.frameId] = *reinterpret_cast<const std::string*>(data);
    }
    for (uint32_t ignored : trace.ignored) {
        if (ignored == hdr.msgId)
            return;
    }
    const bool perClass = hdr.msgId == FRAME_MSG_GET_BASE_CLASS || hdr.msgId == FRAME_MSG_CLASS_INIT ||
                          hdr.msgId == FRAME_MSG_CLASS_EXIT || hdr.msgId == FRAME_MSG_CREATE ||
                          hdr.msgId == FRAME_MSG_DESTROY;
    if (!perClass && !trace.allClasses) {
        const FrameRecord* const frame = IFrameFind(hdr.frameId);
        if (frame && hdr.reserved + 1 != frame->msg.m_classes.Count())
            return;
    }
    std::string line =
        (hdr.frameId ? NameOf(hdr.frameId) : std::string("-")) + "." + cls + ":" + std::to_string(hdr.msgId);
    if (hdr.msgId == FRAME_MSG_NOTIFY || hdr.msgId == FRAME_MSG_NOTIFY_SELF) {
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
        line += "(" + NameOf(notify.childId) + "," + std::to_string(notify.notifyId) + ")";
    }
    trace.lines.push_back(line);
}

inline std::vector<std::string> TakeTrace () {
    std::vector<std::string> lines;
    lines.swap(GetTrace().lines);
    return lines;
}

// A traced class procedure whose base is Base (or none).
template <FrameProc Base>
int TracedProc (const char* cls, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    Record(cls, hdr, msg);
    int result = 0;
    if (GetHook() && GetHook()(cls, hdr, msg, reply, &result))
        return result;
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS && Base != nullptr)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = Base;
    return FrameDefProc(hdr, msg, reply);
}

inline int BaseProc (const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TracedProc<nullptr>("Base", hdr, msg, reply);
}
inline int MidProc (const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TracedProc<BaseProc>("Mid", hdr, msg, reply);
}
inline int TopProc (const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TracedProc<MidProc>("Top", hdr, msg, reply);
}
// A one-class chain.
inline int SoloProc (const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TracedProc<nullptr>("Solo", hdr, msg, reply);
}

// A procedure that keeps quiet: frames for geometry tests.
inline int PlainProc (const FrameMsgHdr& hdr, const void* msg, void* reply) {
    int result = 0;
    if (GetHook() && GetHook()("Plain", hdr, msg, reply, &result))
        return result;
    return FrameDefProc(hdr, msg, reply);
}

// Geometry tests: what SizedProc frames measure and their margins, and a
// count of the messages each frame received.
struct Geometry {
    std::map<FrameId, FrameSize> content;
    std::map<FrameId, FrameMargins> margins;
    std::map<FrameId, std::map<uint32_t, int>> counts;
};

inline Geometry& GetGeometry () {
    static Geometry geometry;
    return geometry;
}

inline int SizedProc (const FrameMsgHdr& hdr, const void* msg, void* reply) {
    Geometry& g = GetGeometry();
    ++g.counts[hdr.frameId][hdr.msgId];
    int result = 0;
    if (GetHook() && GetHook()("Sized", hdr, msg, reply, &result))
        return result;
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        const auto found = g.content.find(hdr.frameId);
        if (found != g.content.end())
            *static_cast<const FrameMsgMeasure*>(msg)->result = found->second;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_MARGINS) {
        const auto found = g.margins.find(hdr.frameId);
        if (found != g.margins.end())
            *static_cast<FrameMargins*>(reply) = found->second;
        return 0;
    }
    return FrameDefProc(hdr, msg, reply);
}

inline int CountOf (FrameId id, uint32_t msgId) {
    return GetGeometry().counts[id][msgId];
}

inline FrameRect OuterOf (FrameId id) {
    return FrameLookup(id)->rect.outerRect;
}

inline FrameRect ClientOf (FrameId id) {
    return FrameLookup(id)->rect.clientRect;
}

// Each test process gets a fresh frame system: one root, a 1024 x 768
// screen, and a clean stop that ends every procedure.
class FrameTest : public ::testing::Test {
protected:
    void SetUp () override {
        FrameComputeScreenSize(1024, 768);
        m_root = IFrameCreateRoot();
        GetTrace().names[m_root] = "root";
    }
    void TearDown () override {
        if (FrameExists(m_root))
            FrameDestroy(m_root);
        GetHook() = nullptr;
    }

    // A frame of SizedProc placed at pos with size, anchored left and bottom.
    FrameId Place (FrameId parent, FramePoint pos, FrameSize size, uint32_t styles = 0, uint32_t code = 0) {
        const FrameId id = FrameCreate(parent, styles, code, SizedProc, 0, nullptr);
        FrameSetRect(id, pos, size);
        return id;
    }

    FrameId Create (const std::string& name, FrameId parent, FrameProc proc = TopProc, uint32_t code = 0,
                    uint32_t styles = 0) {
        GetTrace().pendingNames.push_back(name);
        const uintptr_t data = reinterpret_cast<uintptr_t>(&GetTrace().pendingNames.back());
        const FrameId id = FrameCreate(parent, styles, code, proc, data, nullptr);
        GetTrace().names[id] = name;
        return id;
    }

    FrameId m_root = 0;
};

} // namespace frametest
