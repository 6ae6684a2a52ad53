// Frame lifetime, ids, the tree and state.
#include "engine/frame/tests/frtestutil.h"

#include "base/rtl/core/str.h"

#include <algorithm>

using namespace frametest;

namespace {

// Drives the frame calls on small trees and checks which messages the frames hear, in which order,
// and what is left afterwards. A test builds its tree, empties the trace with TakeTrace, acts, and
// compares the lines that follow, written as name.class:message(child,notification). A hook set
// through GetHook runs as messages arrive and can act inside a sequence, which is how destruction,
// refusal and creation are made to overlap. Parent 0 stands for the root, which the fixture has
// already made with id 1. Part hooks belong to a part and not to a frame, so the tests that set
// them also take them out.
class FrameApiTest : public FrameTest {};

// Compares whole lines and ignores their order; used where a test cares how often something was
// said, not when.
int Count(const std::vector<std::string>& lines, const std::string& line) {
    return (int)std::count(lines.begin(), lines.end(), line);
}

// Message 47 tells a frame about itself, 46 tells its parent, and 11 takes down one class. A frame
// and its parent are told first, then its children go, and its own classes go last, from Top to
// Base. So b1 is announced before c, but its 11 lines come after those of c.
TEST_F(FrameApiTest, ThreeLevelTreeIsCreatedAndDestroyedInOrder) {
    EXPECT_EQ(1u, m_root);
    const FrameId a = Create("a", 0);
    const FrameId b1 = Create("b1", a);
    const FrameId c = Create("c", b1);
    const FrameId b2 = Create("b2", a);
    // Drops the lines of the four creations, so that the list below starts with the destruction.
    TakeTrace();
    EXPECT_EQ(a, FrameGetParent(b1));
    EXPECT_EQ(b1, FrameGetParent(c));
    EXPECT_EQ(0u, FrameGetParent(m_root));

    FrameDestroy(a);
    const std::vector<std::string> expected = {
        "a.Top:47(a,3)",                     // the root has no class to hear it
        "b2.Top:47(b2,3)", "a.Top:46(b2,3)", // the last child first
        "b2.Top:11",       "b2.Mid:11",      "b2.Base:11",     "b1.Top:47(b1,3)",
        "a.Top:46(b1,3)",  "c.Top:47(c,3)",  "b1.Top:46(c,3)", "c.Top:11",
        "c.Mid:11",        "c.Base:11",      "b1.Top:11",      "b1.Mid:11",
        "b1.Base:11",      "a.Top:11",       "a.Mid:11",       "a.Base:11", // the parent's classes last
    };
    EXPECT_EQ(expected, TakeTrace());
    for (const FrameId id : {a, b1, c, b2})
        EXPECT_FALSE(FrameExists(id));
    // Only the root is left: destroying a released the other three as well.
    EXPECT_EQ(1u, IFrameLiveCount());
}

TEST_F(FrameApiTest, ChildThatDestroysItsParent) {
    // Told of its own destruction, the child destroys its parent: the
    // parent's sequence takes the child along and the child's own sequence
    // ends quietly.
    const FrameId a = Create("a", 0);
    const FrameId b = Create("b", a);
    const FrameId c = Create("c", a);
    TakeTrace();
    GetHook() = [a, b](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
        if (hdr.msgId == FRAME_MSG_NOTIFY_SELF && hdr.frameId == b &&
            static_cast<const FrameMsgNotify*>(msg)->notifyId == FRAME_NOTIFY_DESTROYING)
            FrameDestroy(a);
        // False lets the message go on to the frame's classes as if no hook were set; the hook
        // acts only on the side.
        return false;
    };
    FrameDestroy(b);
    for (const FrameId id : {a, b, c})
        EXPECT_FALSE(FrameExists(id));
    const std::vector<std::string> lines = TakeTrace();
    // Three frames of three classes give nine lines to find. If b's own sequence went on after the
    // nested call had already destroyed b, b's classes would be counted twice.
    for (const char* name : {"a", "b", "c"}) {
        for (const char* cls : {"Top", "Mid", "Base"})
            EXPECT_EQ(1, Count(lines, std::string(name) + "." + cls + ":11")) << name << cls;
    }
    EXPECT_EQ(1, Count(lines, "b.Top:47(b,3)")); // told once, though destroyed twice

    // The same while the parent's own destruction is under way.
    const FrameId p = Create("p", 0);
    const FrameId q = Create("q", p);
    TakeTrace();
    // Here the nested call comes from below: p is already being destroyed when q, told of its own
    // end, destroys p again.
    GetHook() = [p, q](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == FRAME_MSG_NOTIFY_SELF && hdr.frameId == q)
            FrameDestroy(p);
        return false;
    };
    FrameDestroy(p);
    EXPECT_FALSE(FrameExists(p));
    EXPECT_FALSE(FrameExists(q));
    const std::vector<std::string> again = TakeTrace();
    // The nested call neither tells p a second time nor takes its classes down twice.
    EXPECT_EQ(1, Count(again, "p.Top:47(p,3)"));
    EXPECT_EQ(1, Count(again, "p.Base:11"));
}

TEST_F(FrameApiTest, ChildWhoseClassDestroysItsParent) {
    // Once a frame's classes are going, its parent cannot go before it: the
    // parent's destruction stops and the parent stays, marked destroying,
    // until it is destroyed again.
    const FrameId a = Create("a", 0);
    const FrameId b = Create("b", a);
    // Top is the first class to go, so b still has Mid and Base when the destruction of a reaches
    // it. The test for the class name makes the hook call FrameDestroy once, not once for each
    // class.
    GetHook() = [a, b](const char* cls, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == FRAME_MSG_DESTROY && hdr.frameId == b && std::string(cls) == "Top")
            FrameDestroy(a);
        return false;
    };
    FrameDestroy(b);
    EXPECT_FALSE(FrameExists(b));
    // The rest works on a, so the test ends here if a is gone.
    ASSERT_TRUE(FrameExists(a));
    EXPECT_TRUE(FrameIsDestroying(a));
    TakeTrace();
    // The hook is still set but waits for b, which is gone, so nothing stops the destruction of a
    // this time.
    FrameDestroy(a);
    EXPECT_FALSE(FrameExists(a));
    const std::vector<std::string> lines = TakeTrace();
    EXPECT_EQ(0, Count(lines, "a.Top:47(a,3)")); // it was told the first time
    EXPECT_EQ(1, Count(lines, "a.Base:11"));
}

// A close asks in three steps: message 7 to the frame, then notification 1 to the frame itself,
// then notification 1 to its parent. A refusal ends the sequence where it is given, so the trace
// shows how far the close came.
TEST_F(FrameApiTest, CloseCanBeRefused) {
    const FrameId a = Create("a", 0);
    const FrameId b = Create("b", a);
    TakeTrace();

    // Refused by the frame itself: the parent hears nothing.
    GetHook() = [b](const char*, const FrameMsgHdr& hdr, const void*, void* reply, int*) {
        // The answer is a uint32_t behind reply, and 1 refuses. The hook's own return value is no
        // refusal: it still returns false.
        if (hdr.msgId == FRAME_MSG_CLOSE_QUERY && hdr.frameId == b)
            *static_cast<uint32_t*>(reply) = 1;
        return false;
    };
    FrameClose(b);
    EXPECT_TRUE(FrameExists(b));
    EXPECT_EQ((std::vector<std::string>{"b.Top:7"}), TakeTrace());

    // Refused by the parent through notification 1.
    GetHook() = [a](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
        const FrameMsgNotify* const notify = static_cast<const FrameMsgNotify*>(msg);
        // For this notification the data field holds the address of the answer as an integer,
        // hence the cast. Other notifications need not carry such an address, so the id is tested
        // before anything is written.
        if (hdr.msgId == FRAME_MSG_NOTIFY && hdr.frameId == a && notify->notifyId == FRAME_NOTIFY_CLOSE)
            *reinterpret_cast<uint32_t*>(notify->data) = 1;
        return false;
    };
    FrameClose(b);
    EXPECT_TRUE(FrameExists(b));
    EXPECT_EQ((std::vector<std::string>{"b.Top:7", "b.Top:47(b,1)", "a.Top:46(b,1)"}), TakeTrace());

    // Not refused.
    GetHook() = nullptr;
    // With no hook nobody writes a refusal, and the close ends in the frame's destruction.
    FrameClose(b);
    EXPECT_FALSE(FrameExists(b));

    // A frame that destroys itself when asked stops the close quietly.
    const FrameId c = Create("c", a);
    GetHook() = [c](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == FRAME_MSG_CLOSE_QUERY && hdr.frameId == c)
            FrameDestroy(c);
        return false;
    };
    TakeTrace();
    FrameClose(c);
    EXPECT_FALSE(FrameExists(c));
    // Had the close gone on after the query, it would have sent notification 1 to a frame that no
    // longer exists.
    EXPECT_EQ(0, Count(TakeTrace(), "c.Top:47(c,1)"));
}

// The root holds id 1, so the first three frames get 2, 3 and 4. Holding released ids back until
// IFrameIdReturn keeps an id remembered within a step from suddenly naming a new frame.
TEST_F(FrameApiTest, IdsReturnOnlyWhenAStepBegins) {
    const FrameId a = FrameCreate(0, 0, 0, SoloProc, 0, nullptr);
    const FrameId b = FrameCreate(0, 0, 0, SoloProc, 0, nullptr);
    const FrameId c = FrameCreate(0, 0, 0, SoloProc, 0, nullptr);
    EXPECT_EQ((std::vector<FrameId>{2, 3, 4}), (std::vector<FrameId>{a, b, c}));
    FrameDestroy(b);
    FrameDestroy(c);
    EXPECT_FALSE(FrameExists(b)); // a stale id reads as gone
    EXPECT_FALSE(FrameExists(c));
    FrameDestroy(b); // and destroying it again does nothing

    // Released ids wait for the next step.
    const FrameId d = FrameCreate(0, 0, 0, SoloProc, 0, nullptr);
    // Ids 3 and 4 are released but not yet returned, so a fresh number is taken.
    EXPECT_EQ(5u, d);
    IFrameIdReturn();
    // Last in, first out: the most recently returned id goes first.
    EXPECT_EQ(4u, FrameCreate(0, 0, 0, SoloProc, 0, nullptr));
    // Id 3 was released before 4 and so comes out after it.
    EXPECT_EQ(3u, FrameCreate(0, 0, 0, SoloProc, 0, nullptr));
    // Both returned ids are used up, and the numbering goes on after 5.
    EXPECT_EQ(6u, FrameCreate(0, 0, 0, SoloProc, 0, nullptr));
}

// Siblings may share a code and a name, but the two lookups treat duplicates differently: the code
// still finds the younger frame once the older is gone, the name does not.
TEST_F(FrameApiTest, ChildCodesAndNames) {
    const FrameId older = FrameCreate(0, 0, 5, SoloProc, 0, u"OK");
    const FrameId younger = FrameCreate(0, 0, 5, SoloProc, 0, u"ok"); // the same name, case aside
    // The same code and name under another parent do not clash, since both lookups start from a
    // given parent.
    const FrameId other = FrameCreate(older, 0, 5, SoloProc, 0, u"Ok");
    EXPECT_EQ(5u, FrameGetChildCode(younger));
    EXPECT_EQ(older, FrameGetChild(0, 5));
    EXPECT_EQ(older, FrameGetChild(m_root, 5));
    EXPECT_EQ(other, FrameGetChild(older, 5));
    EXPECT_EQ(0u, FrameGetChild(0, 6));

    // The first sibling of a name is the one form controls find.
    const uint32_t hash = StrHashI(u"OK");
    EXPECT_EQ(FrameLookup(older), IFrameFindChildByName(FrameLookup(m_root), hash));
    EXPECT_EQ(FrameLookup(other), IFrameFindChildByName(FrameLookup(older), hash));

    // This takes other along, its child, and leaves younger as the root's only child with code 5.
    FrameDestroy(older);
    EXPECT_EQ(younger, FrameGetChild(0, 5));
    // The younger sibling was never entered by name.
    EXPECT_EQ(nullptr, IFrameFindChildByName(FrameLookup(m_root), hash));
}

TEST_F(FrameApiTest, ChildCreatedDuringItsParentsCreation) {
    // The child's creation is told to a parent that is not created yet.
    static bool s_parentCreatedWhenTold = true;
    GetHook() = [](const char* cls, const FrameMsgHdr& hdr, const void*, void*, int*) {
        // Frames without a parent are left alone.
        if (hdr.msgId == FRAME_MSG_CREATE && std::string(cls) == "Top" && !FrameGetParent(hdr.frameId))
            return false;
        // Parent 1 picks a frame directly below the root. The new child has a as its parent, so
        // its own creation does not match and the hook does not create frames without end.
        if (hdr.msgId == FRAME_MSG_CREATE && std::string(cls) == "Top" && FrameGetParent(hdr.frameId) == 1)
            FrameCreate(hdr.frameId, 0, 0, SoloProc, 0, nullptr);
        // The header names the receiver of the notification, here the parent a, so it is the
        // parent's state that is read.
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            s_parentCreatedWhenTold = FrameLookup(hdr.frameId)->state.Test(FRAME_STATE_CREATED);
        return false;
    };
    const FrameId a = Create("a", 0);
    // The flag starts as true, so false proves both that the notification came and that a was not
    // yet marked created.
    EXPECT_FALSE(s_parentCreatedWhenTold);
    EXPECT_NE(0u, FrameGetRelative(a, FRAME_RELATION_FIRST_CHILD, 0));
}

// FrameShow and FrameEnable return the class's answer when they send a message. A call of
// FrameShow that changes nothing sends none and returns the present state, 1 or 0.
TEST_F(FrameApiTest, ShowAndEnable) {
    const FrameId a = Create("a", 0);
    TakeTrace();
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int* result) {
        // Adding 10 keeps the answers apart from the plain 0 and 1 of a call that sends nothing:
        // off gives 10 and on gives 11.
        if (hdr.msgId == FRAME_MSG_SHOW || hdr.msgId == FRAME_MSG_ENABLE) {
            *result = 10 + (int)FrameMsgGetValue(msg);
            // True ends the handling with result as the answer, so Mid and Base are not reached
            // and each message leaves a single line.
            return true;
        }
        return false;
    };
    EXPECT_EQ(1, FrameShow(a, true)); // already shown: nothing is sent
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(10, FrameShow(a, false));
    EXPECT_FALSE(FrameIsShown(a));
    EXPECT_FALSE(FrameIsVisible(a));
    EXPECT_EQ(0, FrameShow(a, false));
    EXPECT_EQ(11, FrameShow(a, true));
    // Three calls since the last trace but two lines: the second hide sent nothing.
    EXPECT_EQ((std::vector<std::string>{"a.Top:50", "a.Top:50"}), TakeTrace());

    EXPECT_EQ(10, FrameEnable(a, false));
    EXPECT_FALSE(FrameIsEnabled(a));
    EXPECT_EQ(11, FrameEnable(a, true));
    EXPECT_EQ((std::vector<std::string>{"a.Top:12", "a.Top:12"}), TakeTrace());

    // Created hidden and disabled: so before the classes are created.
    static bool s_hiddenAtCreate;
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == FRAME_MSG_CREATE)
            s_hiddenAtCreate = !FrameIsShown(hdr.frameId) && !FrameIsEnabled(hdr.frameId);
        return false;
    };
    const FrameId b = Create("b", 0, TopProc, 0, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
    EXPECT_TRUE(s_hiddenAtCreate);
    EXPECT_FALSE(FrameIsShown(b));
}

TEST_F(FrameApiTest, StateBitsAndTheParts) {
    // Every state change reaches the parts, in their order, also when it
    // changes nothing.
    static std::vector<std::string> s_calls;
    // Starts all hooks as null; only the five parts below get a callback, and the other entries
    // stay empty.
    IFramePartHooks hooks[FRAME_PARTS] = {};
    // The last argument holds the bits that changed, not the new state: the first
    // FrameSetOwnOpacity gives 1024, the repeated one 0.
    hooks[FRAME_PART_CACHE].stateChanged = [](FrameRecord*, uint32_t, uint32_t c) {
        s_calls.push_back("cache" + std::to_string(c));
    };
    hooks[FRAME_PART_CONTENT].stateChanged = [](FrameRecord*, uint32_t, uint32_t c) {
        s_calls.push_back("content" + std::to_string(c));
    };
    hooks[FRAME_PART_KEY].stateChanged = [](FrameRecord*, uint32_t, uint32_t c) {
        s_calls.push_back("key" + std::to_string(c));
    };
    hooks[FRAME_PART_MOUSE].stateChanged = [](FrameRecord*, uint32_t, uint32_t c) {
        s_calls.push_back("mouse" + std::to_string(c));
    };
    hooks[FRAME_PART_TEXT].stateChanged = [](FrameRecord*, uint32_t, uint32_t c) {
        s_calls.push_back("text" + std::to_string(c));
    };
    for (unsigned part = 0; part < FRAME_PARTS; ++part)
        IFramePartSetHooks((FRAME_PART)part, &hooks[part]);
    const FrameId a = FrameCreate(0, 0, 0, SoloProc, 0, nullptr);
    // Leaves out whatever the creation itself reported.
    s_calls.clear();

    FrameSetOwnOpacity(a, true);
    FrameSetOwnOpacity(a, true);
    EXPECT_EQ((std::vector<std::string>{"cache1024", "content1024", "key1024", "mouse1024", "text1024",
                                        "cache0", "content0", "key0", "mouse0", "text0"}),
              s_calls);
    EXPECT_TRUE(FrameLookup(a)->state.Test(FRAME_STATE_OWN_OPACITY));
    // The bit is the reverse of the argument: turning the draw message off sets it.
    FrameEnableDrawMessage(a, false);
    EXPECT_TRUE(FrameLookup(a)->state.Test(FRAME_STATE_NO_DRAW_MSG));
    FrameEnableDrawMessage(a, true);
    EXPECT_FALSE(FrameLookup(a)->state.Test(FRAME_STATE_NO_DRAW_MSG));
    EXPECT_TRUE(FrameLookup(a)->state.Test(FRAME_STATE_INTERFACE)); // from construction
    FrameSetHideWithInterface(a, false);
    EXPECT_FALSE(FrameLookup(a)->state.Test(FRAME_STATE_INTERFACE));
    EXPECT_FALSE(FrameHasFocus(a));
    EXPECT_FALSE(FrameIsMouseOver(a));
    FrameSetUserData(a, 0x1234);
    EXPECT_EQ(0x1234u, FrameGetUserData(a));
    // The parts were handed addresses inside the local array, so the hooks are taken out before it
    // goes away and before other tests create frames.
    for (unsigned part = 0; part < FRAME_PARTS; ++part)
        IFramePartSetHooks((FRAME_PART)part, nullptr);
}

// Each part's hooks append "<sign><part name>" to one shared list, so a test
// sees the order in which creation and destruction reach the parts.
std::vector<std::string> s_partCalls;

// The names are indexed by part number and must stand in that order, or the recorded lists would
// name the wrong parts.
void RecordPartCall(char sign, unsigned part) {
    static const char* const names[FRAME_PARTS] = {"cache", "content",   "cursor", "form",  "key",
                                                   "mouse", "nonclient", "text",   "timer", "tip"};
    s_partCalls.push_back(sign + std::string(names[part]));
}

// The part number is a template argument and not a variable, so the lambdas need no capture and
// each part still records its own name. The signs are + for construct, @ for attach, ~ for
// teardown and - for destruct.
template <unsigned PART>
IFramePartHooks RecordingPartHooks() {
    IFramePartHooks hooks = {};
    hooks.construct = [](FrameRecord*) { RecordPartCall('+', PART); };
    hooks.attach = [](FrameRecord*) { RecordPartCall('@', PART); };
    hooks.teardown = [](FrameRecord*) { RecordPartCall('~', PART); };
    hooks.destruct = [](FrameRecord*) { RecordPartCall('-', PART); };
    return hooks;
}

TEST_F(FrameApiTest, PartsJoinCreationAndDestructionInOrder) {
    // A new part needs its own entry in the array below and a name in RecordPartCall.
    static_assert(FRAME_PARTS == 10, "one recording hook set per part");
    IFramePartHooks hooks[FRAME_PARTS] = {
        RecordingPartHooks<0>(), RecordingPartHooks<1>(), RecordingPartHooks<2>(), RecordingPartHooks<3>(),
        RecordingPartHooks<4>(), RecordingPartHooks<5>(), RecordingPartHooks<6>(), RecordingPartHooks<7>(),
        RecordingPartHooks<8>(), RecordingPartHooks<9>(),
    };
    for (unsigned part = 0; part < FRAME_PARTS; ++part)
        IFramePartSetHooks((FRAME_PART)part, &hooks[part]);
    s_partCalls.clear();

    const FrameId a = Create("a", 0, SoloProc);
    // Creation's calls are copied and the list emptied, so that destruction is compared on its
    // own.
    std::vector<std::string> calls = s_partCalls;
    s_partCalls.clear();
    // All constructs come before the first attach. Every part has all four hooks set here, yet
    // nonclient is not constructed and only three parts are attached: which calls a part gets is
    // fixed by the creation sequence.
    EXPECT_EQ((std::vector<std::string>{"+cache", "+content", "+cursor", "+form", "+key", "+mouse", "+text",
                                        "+timer", "+tip", "@content", "@key", "@mouse"}),
              calls);
    TakeTrace();
    FrameDestroy(a);
    // All teardowns come before the first destruct, so a part being torn down can still count on
    // the others' data. Neither half simply reverses the creation order: tip is torn down before
    // timer, and mouse is destructed first.
    EXPECT_EQ((std::vector<std::string>{"~key", "~mouse", "~text", "~tip", "~timer", "~nonclient", "-mouse",
                                        "-tip", "-key", "-cursor", "-content", "-cache"}),
              s_partCalls);
    for (unsigned part = 0; part < FRAME_PARTS; ++part)
        IFramePartSetHooks((FRAME_PART)part, nullptr);
}

TEST_F(FrameApiTest, ChildAndDepthOrders) {
    const FrameId a = FrameCreate(0, 0, 0, SoloProc, 0, nullptr);
    const FrameId x = FrameCreate(a, 0, 1, SoloProc, 0, nullptr);
    const FrameId y = FrameCreate(a, 0, 2, SoloProc, 0, nullptr);
    const FrameId z = FrameCreate(a, 0, 3, SoloProc, 0, nullptr);
    // Walks the children forwards, then backwards while inserting at the front, and expects both
    // walks to agree; a link broken in one direction only would show here. An id of 0 ends a walk.
    auto childOrder = [a] {
        std::vector<FrameId> ids;
        for (FrameId id = FrameGetRelative(a, FRAME_RELATION_FIRST_CHILD, 0); id;
             id = FrameGetRelative(a, FRAME_RELATION_NEXT_CHILD, id))
            ids.push_back(id);
        std::vector<FrameId> back;
        for (FrameId id = FrameGetRelative(a, FRAME_RELATION_LAST_CHILD, 0); id;
             id = FrameGetRelative(a, FRAME_RELATION_PREV_CHILD, id))
            back.insert(back.begin(), id);
        EXPECT_EQ(ids, back);
        return ids;
    };
    // The same double walk over the depth list, which holds the same children in another order.
    auto depthOrder = [a] {
        std::vector<FrameId> ids;
        for (FrameId id = FrameGetRelative(a, FRAME_RELATION_FIRST_DEPTH, 0); id;
             id = FrameGetRelative(a, FRAME_RELATION_NEXT_DEPTH, id))
            ids.push_back(id);
        std::vector<FrameId> back;
        for (FrameId id = FrameGetRelative(a, FRAME_RELATION_LAST_DEPTH, 0); id;
             id = FrameGetRelative(a, FRAME_RELATION_PREV_DEPTH, id))
            back.insert(back.begin(), id);
        EXPECT_EQ(ids, back);
        return ids;
    };
    EXPECT_EQ((std::vector<FrameId>{x, y, z}), childOrder());
    EXPECT_EQ((std::vector<FrameId>{x, y, z}), depthOrder());

    // Layers order the depth list only; equal layers keep their arrival order.
    FrameSetLayer(x, 1);
    // x moves to layer 1 and so behind y and z, which are still in layer 0.
    EXPECT_EQ((std::vector<FrameId>{y, z, x}), depthOrder());
    FrameSetLayer(z, 1);
    // z joins layer 1 after x, which was there first, and y is left alone in layer 0.
    EXPECT_EQ((std::vector<FrameId>{y, x, z}), depthOrder());
    FrameSetLayer(x, 1); // unchanged: stays where it is
    EXPECT_EQ((std::vector<FrameId>{y, x, z}), depthOrder());
    FrameSetLayer(y, 2);
    // The layers are now x 1, z 1 and y 2.
    EXPECT_EQ((std::vector<FrameId>{x, z, y}), depthOrder());
    EXPECT_EQ((std::vector<FrameId>{x, y, z}), childOrder());

    // Child order changes only through FrameSetOrder.
    FrameSetOrder(x, FRAME_ORDER_BEFORE, 0); // last
    EXPECT_EQ((std::vector<FrameId>{y, z, x}), childOrder());
    FrameSetOrder(x, FRAME_ORDER_AFTER, 0); // first
    EXPECT_EQ((std::vector<FrameId>{x, y, z}), childOrder());
    FrameSetOrder(z, FRAME_ORDER_AFTER, x);
    EXPECT_EQ((std::vector<FrameId>{x, z, y}), childOrder());
    FrameSetOrder(x, FRAME_ORDER_BEFORE, y);
    EXPECT_EQ((std::vector<FrameId>{z, x, y}), childOrder());
    FrameSetOrder(x, 7, y); // no such place: nothing moves
    // A frame cannot be placed next to itself; the call is ignored and does not unlink x.
    FrameSetOrder(x, FRAME_ORDER_AFTER, x);
    EXPECT_EQ((std::vector<FrameId>{z, x, y}), childOrder());
    EXPECT_EQ((std::vector<FrameId>{x, z, y}), depthOrder());

    // Walks skip a marker that code walking the list has put in it.
    FrameRelation marker;
    // The marker is a bare FrameRelation with no frame around it. A walk that took it for a child
    // would hand back an id read from memory that is no frame record.
    FrameLookup(a)->relation.m_childList.Link(&marker, LIST_LINK_AFTER, &FrameLookup(z)->relation);
    FrameLookup(a)->relation.m_depthList.Link(&marker, LIST_LINK_AFTER, nullptr);
    EXPECT_EQ((std::vector<FrameId>{z, x, y}), childOrder());
    EXPECT_EQ((std::vector<FrameId>{x, z, y}), depthOrder());
    // Takes the local marker out of both lists while a and its children are still alive.
    marker.m_childLink.Unlink();
    marker.m_depthLink.Unlink();

    // The first argument is the supposed ancestor. A frame counts as its own ancestor, and 0 as
    // the second argument gives false, whereas 0 as the first asserts.
    EXPECT_TRUE(FrameIsAncestor(a, x));
    EXPECT_TRUE(FrameIsAncestor(x, x));
    EXPECT_TRUE(FrameIsAncestor(m_root, x));
    EXPECT_FALSE(FrameIsAncestor(x, a));
    EXPECT_FALSE(FrameIsAncestor(a, 0));
}

// Visibility and enabling climb the tree differently: a hidden ancestor hides what is below a
// popup too, but a disabled one does not disable it.
TEST_F(FrameApiTest, VisibleAndEnabledInTheTree) {
    const FrameId a = FrameCreate(0, 0, 0, SoloProc, 0, nullptr);
    const FrameId b = FrameCreate(a, 0, 0, SoloProc, 0, nullptr);
    const FrameId popup = FrameCreate(b, FRAME_STYLE_POPUP, 0, SoloProc, 0, nullptr);
    const FrameId c = FrameCreate(popup, 0, 0, SoloProc, 0, nullptr);
    FrameShow(a, false);
    EXPECT_FALSE(FrameIsVisible(c));
    // FrameIsShown reads the frame's own state and ignores the hidden ancestor.
    EXPECT_TRUE(FrameIsShown(c));
    FrameShow(a, true);
    EXPECT_TRUE(FrameIsVisible(c));

    FrameEnable(a, false);
    EXPECT_FALSE(FrameIsEnabledInTree(b));
    EXPECT_TRUE(FrameIsEnabledInTree(c)); // the popup stops the climb
    FrameEnable(popup, false);
    // The popup itself still counts in the climb; only what is above it does not.
    EXPECT_FALSE(FrameIsEnabledInTree(c));
    EXPECT_TRUE(FrameIsEnabled(c));
}

TEST_F(FrameApiTest, PopupsTakeTheTopInOrder) {
    // Lists the popups from the bottom to the top, so the last id is the topmost.
    auto order = [] {
        std::vector<FrameId> ids;
        for (FrameRecord* popup = IFramePopupFirst(); popup; popup = IFramePopupNext(popup))
            ids.push_back(popup->msg.m_id);
        return ids;
    };
    const FrameId p1 = Create("p1", 0, SoloProc, 0, FRAME_STYLE_POPUP);
    const FrameId tip = Create("tip", 0, SoloProc, FRAME_CHILD_CODE_TIP, FRAME_STYLE_POPUP);
    const FrameId p2 = Create("p2", 0, SoloProc, 0, FRAME_STYLE_POPUP);
    // A new popup goes in below the tooltip.
    EXPECT_EQ((std::vector<FrameId>{p1, p2, tip}), order());
    // inner is no popup itself, so activating it has to climb to p1.
    const FrameId inner = Create("inner", p1, SoloProc);
    TakeTrace();

    // Activating a frame inside p1 brings p1 up, still below the tooltip.
    FrameActivatePopup(inner);
    EXPECT_EQ((std::vector<FrameId>{p2, p1, tip}), order());
    // Message 2 goes first to the popup that was on top and then to the one activated, even though
    // the tooltip keeps its place above p1.
    EXPECT_EQ((std::vector<std::string>{"tip.Solo:2", "p1.Solo:2"}), TakeTrace());

    // The drag frame joins on top, and the popup that was on top goes back above it.
    const FrameId drag = Create("drag", 0, SoloProc, FRAME_CHILD_CODE_DRAG, FRAME_STYLE_POPUP);
    EXPECT_EQ((std::vector<FrameId>{p2, p1, drag, tip}), order());

    // Destroying the topmost popup gives the top to the one below it.
    FrameDestroy(drag);
    // With drag and tip gone, p1 is the topmost popup and p2 lies below it.
    FrameDestroy(tip);
    TakeTrace();
    FrameDestroy(p1);
    // The top is handed over after the children are gone but before p1's own class goes, so p1 can
    // still hear message 2.
    EXPECT_EQ((std::vector<std::string>{"p1.Solo:47(p1,3)", "inner.Solo:47(inner,3)", "p1.Solo:46(inner,3)",
                                        "inner.Solo:11", "p1.Solo:2", "p2.Solo:2", "p1.Solo:11"}),
              TakeTrace());
    EXPECT_EQ((std::vector<FrameId>{p2}), order());

    // No enclosing popup: only the topmost hears that it lost the top.
    const FrameId plain = Create("plain", 0, SoloProc);
    TakeTrace();
    FrameActivatePopup(plain);
    EXPECT_EQ((std::vector<std::string>{"p2.Solo:2"}), TakeTrace());

    // Overlays have their own table.
    const FrameId overlay = Create("overlay", 0, SoloProc, 0, FRAME_STYLE_OVERLAY);
    // An overlay is kept out of the popup order although it is also drawn apart from the tree.
    EXPECT_TRUE(IFrameOverlayIsRegistered(FrameLookup(overlay)));
    EXPECT_FALSE(IFramePopupIsRegistered(FrameLookup(overlay)));
    FrameDestroy(overlay);
}

using FrameApiDeathTest = FrameApiTest;

// EXPECT_DEATH runs its statement in a child process, so the frames here outlive the calls that
// destroy or misuse them. The expected texts are regular expressions, hence the doubled
// backslashes before brackets and bars.
TEST_F(FrameApiDeathTest, AssertionTexts) {
    const FrameId a = FrameCreate(0, 0, 0, SoloProc, 0, nullptr);
    const FrameId b = FrameCreate(a, 0, 0, SoloProc, 0, nullptr);
    const FrameId c = FrameCreate(0, 0, 0, SoloProc, 0, nullptr);
    EXPECT_DEATH(FrameGetParent(0), "Assertion: frameId");
    EXPECT_DEATH(FrameDestroy(0), "Assertion: frameId");
    // Ids 1 to 4 are in use, so 77 names no frame. Unlike 0, it passes the first test and fails in
    // the lookup.
    EXPECT_DEATH(FrameGetParent(77), "Assertion: Validate\\(id\\)");
    EXPECT_DEATH(FrameCreate(77, 0, 0, SoloProc, 0, nullptr), "Assertion: Validate\\(id\\)");
    EXPECT_DEATH(FrameIsAncestor(0, a), "Assertion: frameId");
    EXPECT_DEATH(FrameGetRelative(a, 8, 0), "No valid case for switch variable 'relation'");
    // b is a child of a and c a child of the root, so c cannot serve as a place among b's
    // siblings.
    EXPECT_DEATH(FrameSetOrder(b, FRAME_ORDER_AFTER, c),
                 "Assertion: !sibling \\|\\| sibling->relation.GetParent\\(\\) == parent");
    EXPECT_DEATH(FrameSetOrder(m_root, FRAME_ORDER_AFTER, 0), "Assertion: parent");
    // The fixture's root already exists, and a second frame without a parent is refused.
    EXPECT_DEATH(IFrameCreateRoot(), "Assertion: m_keyCode.m_parent \\|\\| !s_codeTable.Head\\(\\)");
    EXPECT_DEATH(FrameCreate(0, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY, 0, SoloProc, 0, nullptr),
                 "A frame cannot be both a popup and an overlay.");

    // Destroying a frame before its creation completed.
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        // The created bit is not set until the classes have handled this message, so destroying
        // the frame from inside it asserts.
        if (hdr.msgId == FRAME_MSG_CREATE)
            FrameDestroy(hdr.frameId);
        return false;
    };
    EXPECT_DEATH(FrameCreate(0, 0, 0, SoloProc, 0, nullptr),
                 "Assertion: frame->state.Test\\(FRAME_STATE_CREATED\\)");
}

} // namespace
