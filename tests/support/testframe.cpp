/*
 * Drives the frame system from tests by calling its event handlers directly, and supplies frame
 * procedures that report what reaches them. The traced procedures put messages through Record into
 * one shared Trace, SizedProc counts messages and answers layout queries from one shared Geometry,
 * and a shared hook can answer in place of a procedure. These objects live as long as the process,
 * so FrameTest clears the hook and most of the trace after a test. A frame's name travels as its
 * create data, which makes it known while the frame is still being created.
 */
#include "tests/support/testframe.h"
#include "tests/support/testworldview.h"

#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"

#include <cstring>
#include <vector>

bool operator==(const FrameRect& a, const FrameRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Google Test prints rectangles through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& out, const FrameRect& r) {
    return out << "{" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << "}";
}

namespace frametest {

namespace {

uint32_t s_stepStop;
EventStepEndRecord s_stepEndRecord;

// Draws nothing but a clear in the color CreateWorldView stored as user data; the render message
// is answered here and goes no further down.
int WorldViewProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId != FRAME_MSG_RENDER)
        return FrameDefProc(hdr, msg, reply);
    const uint32_t color = (uint32_t)FrameGetUserData(hdr.frameId);
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH | GR_CLEAR_STENCIL, &color);
    return 0;
}

} // namespace

FrameId CreateWorldView(uint32_t color) {
    const FrameId id = FrameCreate(0, 0, 0, WorldViewProc, 0, nullptr);
    FrameSetUserData(id, color);
    FrameSubscribe(id, FRAME_MSG_RENDER);
    return id;
}

void StepBegin(uint32_t ms) {
    const EventStepData data = {ms};
    IFrameOnStepBegin({0, EVENT_STEP_BEGIN, sizeof(data), &s_stepStop, nullptr}, &data);
}

// The end event carries zero milliseconds; the length of the step is given to StepBegin alone.
// Only this event passes an end record.
void StepEnd() {
    const EventStepData data = {0};
    IFrameOnStepEnd({0, EVENT_STEP_END, sizeof(data), &s_stepStop, &s_stepEndRecord}, &data);
}

void Step(uint32_t ms) {
    StepBegin(ms);
    StepEnd();
}

void ClientSize(int32_t width, int32_t height) {
    const EventPointData data = {width, height};
    IFrameOnClientSize({0, EVENT_CLIENT_SIZE, sizeof(data), &s_stepStop, nullptr}, &data);
}

void Posted(uint32_t id, uint32_t source, const void* data, uint32_t bytes) {
    // The event's payload as the event system queues it: the header, then
    // the data, 4-byte aligned.
    std::vector<uint32_t> payload(1 + (sizeof(EventPostedData) + bytes) / sizeof(uint32_t));
    const EventPostedData header = {id, source, bytes};
    memcpy(payload.data(), &header, sizeof(header));
    // With no data the pointer may be null, which memcpy does not allow even for zero bytes.
    if (bytes)
        memcpy(reinterpret_cast<uint8_t*>(payload.data()) + sizeof(header), data, bytes);
    const uint32_t total = (uint32_t)sizeof(header) + bytes;
    IFrameOnPosted({0, EVENT_POSTED, total, &s_stepStop, nullptr}, payload.data());
}

Trace& GetTrace() {
    static Trace trace;
    return trace;
}

// An empty hook tests as false, so procedures check it before they call it.
Hook& GetHook() {
    static Hook hook;
    return hook;
}

std::string NameOf(FrameId id) {
    const auto found = GetTrace().names.find(id);
    return found != GetTrace().names.end() ? found->second : std::to_string(id);
}

void Record(const char* cls, const FrameMsgHdr& hdr, const void* msg) {
    Trace& trace = GetTrace();
    // A frame made by FrameTest::Create carries its name as its create data.
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // Any nonzero create data is read as a std::string, so a frame with a traced procedure
        // must be created with zero or with a pointer to one. The name is stored before the
        // filters below, so it is known even when the create message is ignored.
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
        const uint32_t classes = IFrameGetClassCount(hdr.frameId);
        // Keeps only the class with the highest index, where a message arrives: with three
        // classes, index 2 is written and the calls for 1 and 0 are dropped.
        if (classes && hdr.classIndex + 1 != classes)
            return;
    }
    // Message 9 to class Top of a frame named a gives "a.Top:9"; a message without a frame has "-"
    // as its name.
    std::string line =
        (hdr.frameId ? NameOf(hdr.frameId) : std::string("-")) + "." + cls + ":" + std::to_string(hdr.msgId);
    if (hdr.msgId == FRAME_MSG_NOTIFY || hdr.msgId == FRAME_MSG_NOTIFY_SELF) {
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
        line += "(" + NameOf(notify.childId) + "," + std::to_string(notify.notifyId) + ")";
    }
    trace.lines.push_back(line);
}

std::vector<std::string> TakeTrace() {
    std::vector<std::string> lines;
    // The swap leaves the trace empty, so the next call returns only what was recorded in between.
    lines.swap(GetTrace().lines);
    return lines;
}

namespace {

struct Relayed {
    uint32_t msgId;
    const void* msg;
    void* reply;
};

} // namespace

int RelayProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId != RELAY_MSG)
        return FrameDefProc(hdr, msg, reply);
    const Relayed& relayed = *static_cast<const Relayed*>(msg);
    // Only the message id changes in the copy. The frame and class index stay those of RelayProc,
    // so FrameDefProc goes on from its place in the chain.
    FrameMsgHdr down = hdr;
    down.msgId = relayed.msgId;
    return FrameDefProc(down, relayed.msg, relayed.reply);
}

int Relay(FrameId frame, uint32_t msgId, const void* msg, void* reply) {
    // The block lives on this stack frame and is valid only during the send. The caller's reply
    // pointer travels inside it, which is why the send itself gets none.
    const Relayed relayed = {msgId, msg, reply};
    return FrameSendMessage(frame, RELAY_MSG, &relayed, nullptr);
}

int BaseProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TracedProc<nullptr>("Base", hdr, msg, reply);
}

int MidProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TracedProc<BaseProc>("Mid", hdr, msg, reply);
}

// Names MidProc as its base, which in turn names BaseProc, so one frame made with TopProc has
// three traced classes.
int TopProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TracedProc<MidProc>("Top", hdr, msg, reply);
}

int SoloProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TracedProc<nullptr>("Solo", hdr, msg, reply);
}

int PlainProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    int result = 0;
    if (GetHook() && GetHook()("Plain", hdr, msg, reply, &result))
        return result;
    return FrameDefProc(hdr, msg, reply);
}

Geometry& GetGeometry() {
    static Geometry geometry;
    return geometry;
}

int SizedProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    Geometry& g = GetGeometry();
    // Counted before the hook runs, so a message the hook answers is counted too.
    ++g.counts[hdr.frameId][hdr.msgId];
    int result = 0;
    if (GetHook() && GetHook()("Sized", hdr, msg, reply, &result))
        return result;
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        // A frame without an entry leaves the caller's result as it was.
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

int CountOf(FrameId id, uint32_t msgId) {
    // The lookup adds a zero entry for a pair not seen yet, so a message that never came counts as
    // 0.
    return GetGeometry().counts[id][msgId];
}

FrameRect OuterOf(FrameId id) {
    return IFrameGetOuterRect(id);
}

FrameRect ClientOf(FrameId id) {
    return IFrameGetClientRect(id);
}

void FrameTest::SetUp() {
    FrameComputeScreenSize(1024, 768);
    m_root = IFrameCreateRoot();
    GetTrace().names[m_root] = "root";
}

void FrameTest::TearDown() {
    // A test may have destroyed the root itself.
    if (FrameExists(m_root))
        FrameDestroy(m_root);
    GetHook() = nullptr;
    // Frame ids come again in the next test of the process: a name left
    // here would name another test's frame, and a setting would trace it.
    GetTrace().lines.clear();
    GetTrace().names.clear();
    GetTrace().ignored.clear();
    GetTrace().allClasses = false;
    // A screen size reported by the test would make the next test's steps
    // draw, on a device that test may not have: it starts without a screen,
    // as a fresh process does.
    ClientSize(0, 0);
}

FrameId FrameTest::Place(FrameId parent, FramePoint pos, FrameSize size, uint32_t styles, uint32_t code) {
    const FrameId id = FrameCreate(parent, styles, code, SizedProc, 0, nullptr);
    FrameSetRect(id, pos, size);
    return id;
}

FrameId FrameTest::Create(const std::string& name, FrameId parent, FrameProc proc, uint32_t code,
                          uint32_t styles) {
    // The frame gets a pointer to the stored name, so the container must be a deque: adding at its
    // end leaves earlier elements where they are, while a vector could move them.
    GetTrace().pendingNames.push_back(name);
    const uintptr_t data = reinterpret_cast<uintptr_t>(&GetTrace().pendingNames.back());
    const FrameId id = FrameCreate(parent, styles, code, proc, data, nullptr);
    // Record has already stored the name if the procedure is traced; this covers procedures such
    // as PlainProc that do not record.
    GetTrace().names[id] = name;
    return id;
}

} // namespace frametest
