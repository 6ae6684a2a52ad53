// Frames as the tests of the frame system and of every module built on
// frames see them: a fresh frame system with one root per test, class
// procedures that write every message they get into a trace, procedures for
// geometry tests, and a hook per test.
#pragma once

#include <gtest/gtest.h>

#include "engine/frame/frtree.h"

#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// Rectangles compare exactly in tests: the values are chosen to be exact.
bool operator==(const FrameRect& a, const FrameRect& b);
std::ostream& operator<<(std::ostream& out, const FrameRect& r);

namespace frametest {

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

Trace& GetTrace();

// Called for every message a test procedure receives, before it answers;
// returning true stops the procedure there with *result.
using Hook =
    std::function<bool(const char* cls, const FrameMsgHdr& hdr, const void* msg, void* reply, int* result)>;

Hook& GetHook();

std::string NameOf(FrameId id);

// Writes "frame.class:message" into the trace (with the child and the code
// of a notification).
void Record(const char* cls, const FrameMsgHdr& hdr, const void* msg);

std::vector<std::string> TakeTrace();

// A traced class procedure whose base is Base (or none).
template <FrameProc Base>
int TracedProc(const char* cls, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    Record(cls, hdr, msg);
    int result = 0;
    if (GetHook() && GetHook()(cls, hdr, msg, reply, &result))
        return result;
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS && Base != nullptr)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = Base;
    return FrameDefProc(hdr, msg, reply);
}

int BaseProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int MidProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int TopProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// A one-class chain.
int SoloProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The frame system sends its own messages (ids below FRAME_MSG_EX) to no
// one on request. A frame that has RelayProc on top takes them from Relay
// and passes them down its chain as the frame system would deliver them,
// with the block and the reply given; Relay answers what the chain answers.
int RelayProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int Relay(FrameId frame, uint32_t msgId, const void* msg, void* reply);
// The message that carries a relayed one.
constexpr uint32_t RELAY_MSG = FRAME_MSG_EX + 0x7000000;

// A procedure that keeps quiet: frames for geometry tests.
int PlainProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The step and client-size events as the event system delivers them to the
// frame system's handlers: a step lays out, builds and draws what is shown.
void StepBegin(uint32_t ms);
void StepEnd();
void Step(uint32_t ms);
void ClientSize(int32_t width, int32_t height);
// Another module's result {id, source} with its data, as the frame system
// hands a posted event to the subscribers of FRAME_MSG_ASYNC_RESULT.
void Posted(uint32_t id, uint32_t source, const void* data, uint32_t bytes);

// Geometry tests: what SizedProc frames measure and their margins, and a
// count of the messages each frame received.
struct Geometry {
    std::map<FrameId, FrameSize> content;
    std::map<FrameId, FrameMargins> margins;
    std::map<FrameId, std::map<uint32_t, int>> counts;
};

Geometry& GetGeometry();

int SizedProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

int CountOf(FrameId id, uint32_t msgId);

FrameRect OuterOf(FrameId id);
FrameRect ClientOf(FrameId id);

// Each test process gets a fresh frame system: one root, a 1024 x 768
// screen, and a clean stop that ends every procedure.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A frame of SizedProc placed at pos with size, anchored left and bottom.
    FrameId Place(FrameId parent, FramePoint pos, FrameSize size, uint32_t styles = 0, uint32_t code = 0);

    FrameId Create(const std::string& name, FrameId parent, FrameProc proc = TopProc, uint32_t code = 0,
                   uint32_t styles = 0);

    FrameId m_root = 0;
};

} // namespace frametest
