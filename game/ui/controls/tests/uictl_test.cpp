// The game control class: the instance's life in its frame, the handler of
// each frame message followed by the lower classes, and the class
// procedure's own switch ahead of both.
#include "game/ui/controls/uictl.h"

#include "tests/support/testframe.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace frametest;

namespace {

// Ids from FRAME_MSG_EX up are a class's own control messages. The base is 70, as the trace of
// PROBE_MSG_PASS shows further down ("f.Base:71"), so the probe's three messages are 70, 71 and
// 72.
constexpr uint32_t PROBE_MSG_ANSWER = FRAME_MSG_EX;
constexpr uint32_t PROBE_MSG_PASS = FRAME_MSG_EX + 1;
constexpr uint32_t PROBE_MSG_DESTROY_SELF = FRAME_MSG_EX + 2;
// What the probe's handlers saw: the argument of the last one (the block's
// address, the carried value or the reply cell).
const void* s_lastArg;
// Address of the instance word, taken from hdr.param when the probe is created. OnDestroy reads
// the instance pointer back through it.
void* s_probeWord;
// Counts destructor runs, while s_alive counts constructions minus destructions. Together they
// tell an instance deleted once from one deleted twice or left behind.
int s_destructed;
int s_alive;

// Handler names go into the same trace the lower class writes to, so one list shows the order
// between them. The argument is kept as a bare address and compared without being read, which lets
// it also hold a number carried in a pointer.
void Note(const char* handler, const void* arg) {
    GetTrace().lines.push_back(handler);
    s_lastArg = arg;
}

// A class that overrides every handler and says which one ran.
class CProbe : public CUiCtl {
public:
    CProbe() { ++s_alive; }
    ~CProbe() override {
        --s_alive;
        ++s_destructed;
    }

    // Destroys its own frame, then goes on with its instance.
    int DestroySelf() {
        // The destroy message reaches this same instance while its method is still running. The
        // counter is then written and read through the instance, so the memory has to stay valid
        // until this call returns; m_counter goes from 0 to 1 and 1 is the answer.
        FrameDestroy(m_frameId);
        m_counter += 1;
        return (int)m_counter;
    }

    uint32_t m_counter = 0;

protected:
    void OnUpdate(const FrameMsgUpdate& msg) override { Note("OnUpdate", &msg); }
    void OnStepBegin(const FrameMsgStepBegin& msg) override { Note("OnStepBegin", &msg); }
    void OnContent(const FrameMsgContent& msg) override { Note("OnContent", &msg); }
    void OnChar(const FrameMsgChar& msg) override { Note("OnChar", &msg); }
    void OnCloseQuery(uint32_t* reply) override { Note("OnCloseQuery", reply); }
    void OnBuildContent(const FrameMsgBuildContent& msg) override { Note("OnBuildContent", &msg); }
    void OnCreate(const FrameMsgCreate& msg) override {
        Note("OnCreate", &msg);
        // Records the id as OnCreate sees it, which proves that m_frameId is set before the
        // handler runs.
        GetTrace().lines.push_back("frameId " + std::to_string(m_frameId));
    }
    void OnDestroy() override {
        Note("OnDestroy", nullptr);
        // The word must still hold this instance while OnDestroy runs, so that messages sent from
        // the handler can find it. It is emptied afterwards.
        EXPECT_EQ(this, *static_cast<void**>(s_probeWord));
    }
    void OnEnable(uint32_t enabled) override { Note("OnEnable", FrameMsgValue(enabled)); }
    void OnGetMargins(FrameMargins* reply) override { Note("OnGetMargins", reply); }
    void OnKeyDown(const FrameMsgKey& msg) override { Note("OnKeyDown", &msg); }
    void OnKeyMapChanged() override { Note("OnKeyMapChanged", nullptr); }
    void OnFontSetChanged(const FrameMsgFontSetChanged& msg) override { Note("OnFontSetChanged", &msg); }
    void OnMouseDown(const FrameMsgMouse& msg) override { Note("OnMouseDown", &msg); }
    void OnMouseOver(uint32_t entered) override { Note("OnMouseOver", FrameMsgValue(entered)); }
    void OnMouseMove(const FrameMsgMouse& msg) override { Note("OnMouseMove", &msg); }
    void OnMouseUp(const FrameMsgMouse& msg) override { Note("OnMouseUp", &msg); }
    void OnAsyncResult(const FrameMsgAsyncResult& msg) override { Note("OnAsyncResult", &msg); }
    void OnNotify(const FrameMsgNotify& msg) override { Note("OnNotify", &msg); }
    // The one handler here with two arguments. The address of the block goes to s_lastArg, and the
    // trace line says whether a cell came with it.
    void OnNotifySelf(const FrameMsgNotify& msg, uint32_t* handled) override {
        Note("OnNotifySelf", &msg);
        GetTrace().lines.push_back(handled ? "handled cell" : "no cell");
    }
    void OnRectChanged(const FrameMsgRectChanged& msg) override { Note("OnRectChanged", &msg); }
    void OnRender(const FrameMsgRender& msg) override { Note("OnRender", &msg); }
    void OnCustomDraw(const FrameMsgCustomDraw& msg) override { Note("OnCustomDraw", &msg); }
    void OnShow(uint32_t shown) override { Note("OnShow", FrameMsgValue(shown)); }
    void OnLayout(const FrameMsgLayout& msg) override { Note("OnLayout", &msg); }
    void OnMeasure(const FrameMsgMeasure& msg) override { Note("OnMeasure", &msg); }
    void OnTextDecoded(const FrameMsgTextDecoded& msg) override { Note("OnTextDecoded", &msg); }
    void OnTimer(const FrameMsgTimer& msg) override { Note("OnTimer", &msg); }
};

// The probe's class procedure over the traced base class.
int ProbeProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = BaseProc;
        return 0;
    case FRAME_MSG_CREATE:
        // Notes where the word lies, then breaks instead of returning, because UiCtlClassProc has
        // yet to make the instance and store it there.
        s_probeWord = reinterpret_cast<void*>(hdr.param);
        break;
    case PROBE_MSG_ANSWER:
        // Returning here keeps the message from the handlers and from the lower classes alike.
        return 5;
    case PROBE_MSG_DESTROY_SELF:
        // Needs a live instance: with an empty word UiCtlInstance asserts instead of answering 0.
        return UiCtlInstance<CProbe>(hdr)->DestroySelf();
    default:
        break;
    }
    return UiCtlClassProc<CProbe>(hdr, msg, reply);
}

// A class that adds nothing.
int PlainCtlProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // Has no answer of its own to the base class question, so the tests put it on a frame that
    // already has BaseProc, or call it directly.
    return UiCtlClassProc<CUiCtl>(hdr, msg, reply);
}

class UiCtlTest : public FrameTest {
protected:
    // The counters and pointers are file statics shared by the tests of one process, so they start
    // afresh here; counts left from an earlier test would break the exact comparisons.
    void SetUp() override {
        FrameTest::SetUp();
        s_lastArg = nullptr;
        s_probeWord = nullptr;
        s_destructed = 0;
        s_alive = 0;
        GetTrace().allClasses = true;
    }

    FrameId CreateProbe() {
        const FrameId frame = FrameCreate(m_root, 0, 0, ProbeProc, 0, nullptr);
        // Trace lines carry the frame's id until it has a name. Naming it "f" makes the expected
        // lines independent of the id, which is known only after creation.
        GetTrace().names[frame] = "f";
        FrameAddClass(frame, RelayProc, 0);
        // Throws away the lines of creation, so a test's first TakeTrace holds just what the test
        // itself caused.
        TakeTrace();
        return frame;
    }
};

TEST_F(UiCtlTest, EachFrameMessageReachesItsHandlerThenTheLowerClasses) {
    const FrameId frame = CreateProbe();
    FrameMsgUpdate update = {};
    FrameMsgStepBegin step = {};
    FrameMsgContent content = {};
    FrameMsgChar ch = {};
    uint32_t word = 0;
    FrameMsgBuildContent build = {};
    FrameMargins margins = {};
    FrameMsgKey key = {};
    FrameMsgFontSetChanged fontSet = {};
    FrameMsgMouse mouse = {};
    FrameMsgAsyncResult async = {};
    // Filled in, unlike the other blocks, because the trace prints a notification's sender and
    // code: "(f,6)" is this frame and FRAME_NOTIFY_EX.
    FrameMsgNotify notify = {frame, 0, FRAME_NOTIFY_EX, 0, 0};
    FrameMsgRectChanged rect = {};
    FrameMsgRender render = {};
    FrameMsgCustomDraw draw = {};
    FrameMsgLayout layout = {};
    FrameSize measured = {};
    FrameMsgMeasure measure = {1, 1, &measured};
    FrameMsgTextDecoded text = {};
    FrameMsgTimer timer = {};
    struct Case {
        uint32_t msgId;
        const char* handler;
        const void* msg;
        void* reply;
        const void* seen; // the argument the handler gets
    };
    // Create and destroy are left out, since they make and end the instance and a second create on
    // a filled word asserts. The notification to itself is checked after the loop because of its
    // second argument.
    const Case kCases[] = {
        {FRAME_MSG_UPDATE, "OnUpdate", &update, nullptr, &update},
        {FRAME_MSG_STEP_BEGIN, "OnStepBegin", &step, nullptr, &step},
        {FRAME_MSG_CONTENT, "OnContent", &content, nullptr, &content},
        {FRAME_MSG_CHAR, "OnChar", &ch, nullptr, &ch},
        {FRAME_MSG_CLOSE_QUERY, "OnCloseQuery", nullptr, &word, &word},
        {FRAME_MSG_BUILD_CONTENT, "OnBuildContent", &build, nullptr, &build},
        {FRAME_MSG_ENABLE, "OnEnable", FrameMsgValue(1), nullptr, FrameMsgValue(1)},
        {FRAME_MSG_MARGINS, "OnGetMargins", nullptr, &margins, &margins},
        {FRAME_MSG_KEY_DOWN, "OnKeyDown", &key, nullptr, &key},
        {FRAME_MSG_KEY_MAP_CHANGED, "OnKeyMapChanged", nullptr, nullptr, nullptr},
        {FRAME_MSG_FONT_SET_CHANGED, "OnFontSetChanged", &fontSet, nullptr, &fontSet},
        {FRAME_MSG_MOUSE_DOWN, "OnMouseDown", &mouse, nullptr, &mouse},
        {FRAME_MSG_MOUSE_OVER, "OnMouseOver", FrameMsgValue(1), nullptr, FrameMsgValue(1)},
        {FRAME_MSG_MOUSE_MOVE, "OnMouseMove", &mouse, nullptr, &mouse},
        {FRAME_MSG_MOUSE_UP, "OnMouseUp", &mouse, nullptr, &mouse},
        {FRAME_MSG_ASYNC_RESULT, "OnAsyncResult", &async, nullptr, &async},
        {FRAME_MSG_NOTIFY, "OnNotify", &notify, nullptr, &notify},
        {FRAME_MSG_RECT_CHANGED, "OnRectChanged", &rect, nullptr, &rect},
        {FRAME_MSG_RENDER, "OnRender", &render, nullptr, &render},
        {FRAME_MSG_CUSTOM_DRAW, "OnCustomDraw", &draw, nullptr, &draw},
        {FRAME_MSG_SHOW, "OnShow", FrameMsgValue(0), nullptr, FrameMsgValue(0)},
        {FRAME_MSG_LAYOUT, "OnLayout", &layout, nullptr, &layout},
        {FRAME_MSG_MEASURE, "OnMeasure", &measure, nullptr, &measure},
        {FRAME_MSG_TEXT, "OnTextDecoded", &text, nullptr, &text},
        {FRAME_MSG_TIMER, "OnTimer", &timer, nullptr, &timer},
    };
    // The lower class answers with the message id: the procedure answers it too.
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void*, void*, int* result) {
        *result = (int)hdr.msgId + 1000;
        return true;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.handler);
        // A mark that no case expects. Without it, the null expected for OnKeyMapChanged could be
        // left over from earlier and pass with no handler run.
        s_lastArg = &s_lastArg;
        EXPECT_EQ((int)c.msgId + 1000, Relay(frame, c.msgId, c.msg, c.reply));
        const std::string below =
            "f.Base:" + std::to_string(c.msgId) + (c.msgId == FRAME_MSG_NOTIFY ? "(f,6)" : "");
        // The comparison is of the whole trace: the handler once, then the lower class once, and
        // nothing else.
        EXPECT_EQ((std::vector<std::string>{c.handler, below}), TakeTrace());
        EXPECT_EQ(c.seen, s_lastArg);
    }

    // The notification to itself carries the handled cell beside the block.
    uint32_t handled = 0;
    Relay(frame, FRAME_MSG_NOTIFY_SELF, &notify, &handled);
    EXPECT_EQ((std::vector<std::string>{"OnNotifySelf", "handled cell", "f.Base:47(f,6)"}), TakeTrace());
    EXPECT_EQ(&notify, s_lastArg);
}

TEST_F(UiCtlTest, MessagesWithoutAHandlerReachTheLowerClassesUnchanged) {
    const FrameId frame = CreateProbe();
    const void* seenMsg = nullptr;
    void* seenReply = nullptr;
    // The answer depends on the id (2 gives 6, 71 gives 213), so a result that is fixed or belongs
    // to another message shows up.
    GetHook() = [&](const char*, const FrameMsgHdr& hdr, const void* msg, void* reply, int* result) {
        seenMsg = msg;
        seenReply = reply;
        *result = (int)hdr.msgId * 3;
        return true;
    };
    // The 25 ids of the table in the test above, with create (9), destroy (11) and the
    // notification to itself (47). A message the probe gains a handler for must be added, or its
    // extra trace line fails the comparison below.
    const uint32_t handled[] = {1,  3,  7,  8,  9,  11, 12, 19, 30, 34, 35, 42, 44, 46,
                                47, 48, 49, 50, 51, 52, 54, 55, 60, 61, 63, 64, 66, 67};
    FrameMsgMouse wheel = {};
    uint32_t cell = 0;
    // The range runs past FRAME_MSG_EX, so control messages are covered too: 70 and 72 are skipped
    // as the probe's own, while 71 and 73 to 99 must pass through.
    for (uint32_t id = 1; id < 100; ++id) {
        if (std::find(std::begin(handled), std::end(handled), id) != std::end(handled))
            continue;
        // The frame system's chain questions come before any instance.
        if (id == FRAME_MSG_GET_BASE_CLASS || id == FRAME_MSG_CLASS_INIT || id == FRAME_MSG_CLASS_EXIT)
            continue;
        // The probe's own switch takes these.
        if (id == PROBE_MSG_ANSWER || id == PROBE_MSG_DESTROY_SELF)
            continue;
        SCOPED_TRACE(id);
        EXPECT_EQ((int)id * 3, Relay(frame, id, &wheel, &cell));
        EXPECT_EQ((std::vector<std::string>{"f.Base:" + std::to_string(id)}), TakeTrace());
        // Compares addresses, not contents: the lower class must get the caller's own block and
        // cell, not copies. That is also why one mouse block can serve for all ids.
        EXPECT_EQ(&wheel, seenMsg);
        EXPECT_EQ(&cell, seenReply);
    }
    // The hook writes to this test's locals: it must not outlive them into
    // the teardown's messages.
    GetHook() = nullptr;
}

TEST_F(UiCtlTest, AControlMessageTheSwitchAnswersStaysAbove) {
    const FrameId frame = CreateProbe();
    EXPECT_EQ(5, FrameSendMessage(frame, PROBE_MSG_ANSWER, nullptr, nullptr));
    EXPECT_TRUE(TakeTrace().empty());
    // One it does not answer goes through the dispatcher to the lower classes.
    FrameSendMessage(frame, PROBE_MSG_PASS, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"f.Base:71"}), TakeTrace());
}

TEST_F(UiCtlTest, TheInstanceLivesFromCreateToDestroy) {
    // Made directly and not through CreateProbe, which would discard the creation trace examined
    // here.
    const FrameId frame = FrameCreate(m_root, 0, 0, ProbeProc, 0, nullptr);
    std::vector<std::string> lines = TakeTrace();
    // The base is made first; the probe's OnCreate sees its frame's id.
    const auto create = std::find(lines.begin(), lines.end(), "OnCreate");
    // These three checks come before the neighbours are read: stepping past the end or before the
    // beginning of the vector would be undefined.
    ASSERT_NE(lines.end(), create);
    ASSERT_NE(lines.begin(), create);
    ASSERT_NE(lines.end(), create + 1);
    // Creation runs from the bottom up, so the base's line for message 9 comes just before
    // OnCreate. The frame has no name yet and shows its id.
    EXPECT_EQ(std::to_string(frame) + ".Base:9", *(create - 1));
    EXPECT_EQ("frameId " + std::to_string(frame), *(create + 1));
    EXPECT_EQ(1, s_alive);

    // OnDestroy runs, with the instance in its word, before the lower
    // classes hear of the message.
    GetTrace().names[frame] = "f";
    FrameDestroy(frame);
    lines = TakeTrace();
    const auto destroy = std::find(lines.begin(), lines.end(), "OnDestroy");
    ASSERT_NE(lines.end(), destroy);
    ASSERT_NE(lines.end(), destroy + 1);
    // Destruction runs the other way, from the top down: the probe's handler first, then the base
    // with message 11.
    EXPECT_EQ("f.Base:11", *(destroy + 1));
    EXPECT_EQ(0, s_alive);
    EXPECT_EQ(1, s_destructed);
}

TEST_F(UiCtlTest, NoInstanceNoCall) {
    TakeTrace();
    // Before the create message and after the destroy message the word is
    // empty: the class does nothing and answers 0.
    void* word = nullptr;
    // A header built by hand, with a local variable as the instance word and 0 as the frame id. No
    // frame exists, so no lower class adds lines to the trace.
    const FrameMsgHdr show = {0, FRAME_MSG_SHOW, (uintptr_t)&word, 0, 0, 0};
    EXPECT_EQ(0, ProbeProc(show, FrameMsgValue(1), nullptr));
    // Here even the address of the word is 0. A class init message must be answered without
    // touching it, while UiCtlInstancePtr asserts on such a header.
    const FrameMsgHdr noWord = {0, FRAME_MSG_CLASS_INIT, 0, 0, 0, 0};
    EXPECT_EQ(0, PlainCtlProc(noWord, nullptr, nullptr));
    EXPECT_TRUE(TakeTrace().empty());

    const FrameMsgCreate data = {0};
    const FrameMsgHdr create = {0, FRAME_MSG_CREATE, (uintptr_t)&word, 0, 0, 0};
    ProbeProc(create, &data, nullptr);
    EXPECT_TRUE(word);
    const FrameMsgHdr destroy = {0, FRAME_MSG_DESTROY, (uintptr_t)&word, 0, 0, 0};
    ProbeProc(destroy, nullptr, nullptr);
    // The word is cleared along with the deletion. That is what makes the second destroy below a
    // harmless 0 instead of a second delete.
    EXPECT_EQ(nullptr, word);
    EXPECT_EQ(1, s_destructed);
    EXPECT_EQ((std::vector<std::string>{"OnCreate", "frameId 0", "OnDestroy"}), TakeTrace());

    EXPECT_EQ(0, ProbeProc(show, FrameMsgValue(1), nullptr));
    EXPECT_EQ(0, ProbeProc(destroy, nullptr, nullptr));
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(0, s_alive);
}

TEST_F(UiCtlTest, AHandlerThatDestroysItsFrameFinishesWithItsInstance) {
    const FrameId frame = CreateProbe();
    // The 1 is the counter raised after the frame was destroyed, so the method did run to its end
    // on its own instance. The deletion is complete once the send returns.
    EXPECT_EQ(1, FrameSendMessage(frame, PROBE_MSG_DESTROY_SELF, nullptr, nullptr));
    EXPECT_FALSE(FrameExists(frame));
    EXPECT_EQ(1, s_destructed);
}

TEST_F(UiCtlTest, AClassThatOverridesNothingActsAsItsBase) {
    // Fills the margins only for the margins message, so a control class that wrote its own values
    // into the reply, or lost the base's, would differ from the plain frame.
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void*, void* reply, int* result) {
        if (hdr.msgId == FRAME_MSG_MARGINS && reply)
            *static_cast<FrameMargins*>(reply) = {1, 2, 3, 4};
        *result = (int)hdr.msgId + 7;
        return true;
    };
    const FrameId plain = FrameCreate(m_root, 0, 0, BaseProc, 0, nullptr);
    const FrameId dressed = FrameCreate(m_root, 0, 0, BaseProc, 0, nullptr);
    // The only difference between the two frames: this one has the control class between BaseProc
    // and RelayProc. Both get the same name afterwards, so their traces can be compared as they
    // are.
    FrameAddClass(dressed, PlainCtlProc, 0);
    FrameAddClass(plain, RelayProc, 0);
    FrameAddClass(dressed, RelayProc, 0);
    GetTrace().names[plain] = "f";
    GetTrace().names[dressed] = "f";
    TakeTrace();
    FrameMsgMouse mouse = {};
    FrameMsgKey key = {};
    struct Case {
        uint32_t msgId;
        const void* msg;
    };
    // A mix of messages with a handler, the mouse wheel, which has none, and a control message
    // that neither class knows.
    const Case kCases[] = {
        {FRAME_MSG_MOUSE_DOWN, &mouse},  {FRAME_MSG_KEY_DOWN, &key},         {FRAME_MSG_MARGINS, nullptr},
        {FRAME_MSG_MOUSE_WHEEL, &mouse}, {FRAME_MSG_SHOW, FrameMsgValue(1)}, {FRAME_MSG_EX + 5, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.msgId);
        FrameMargins a = {}, b = {};
        const int answerA = Relay(plain, c.msgId, c.msg, &a);
        const std::vector<std::string> traceA = TakeTrace();
        const int answerB = Relay(dressed, c.msgId, c.msg, &b);
        EXPECT_EQ(answerA, answerB);
        EXPECT_EQ(traceA, TakeTrace());
        EXPECT_TRUE(a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top);
    }
}

using UiCtlDeathTest = UiCtlTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others. Each EXPECT_DEATH
// statement runs in a child process, so the words below keep their values from one check to the
// next.
TEST_F(UiCtlDeathTest, InstanceWordMisuseIsFatal) {
    CProbe other;
    void* filled = &other;
    void* empty = nullptr;
    const FrameMsgCreate create = {0};
    // A create message for a word that is already filled must stop the program, since storing a
    // new instance would lose the old one.
    const FrameMsgHdr again = {1, FRAME_MSG_CREATE, (uintptr_t)&filled, 0, 0, 0};
    EXPECT_DEATH(ProbeProc(again, &create, nullptr), "Assertion: !\\*hdr\\.param");
    const FrameMsgHdr noWord = {1, FRAME_MSG_SHOW, 0, 0, 0, 0};
    EXPECT_DEATH(UiCtlInstancePtr(noWord), "Assertion: hdr\\.param");
    EXPECT_DEATH(Ptr(noWord), "Assertion: hdr\\.param");
    const FrameMsgHdr emptyWord = {1, FRAME_MSG_SHOW, (uintptr_t)&empty, 0, 0, 0};
    // The line end is part of the pattern, so the asserted expression must end with "ptr"; the
    // optional \r allows for Windows line ends. Ptr fails on the same header but names the word
    // itself in its message.
    EXPECT_DEATH(UiCtlInstancePtr(emptyWord), "Assertion: ptr\r?\n");
    EXPECT_DEATH(Ptr(emptyWord), "Assertion: \\*hdr\\.param");
    // A control message of the switch that needs the instance, with none.
    const FrameMsgHdr control = {1, PROBE_MSG_DESTROY_SELF, (uintptr_t)&empty, 0, 0, 0};
    // With the same empty word a frame message is quietly answered with 0, as NoInstanceNoCall
    // shows. A control message that calls into the instance has nothing to fall back on and
    // asserts.
    EXPECT_DEATH(ProbeProc(control, nullptr, nullptr), "Assertion: ptr\r?\n");
}

} // namespace
