// Destroying frames from inside handlers: every kind of handler (input,
// timer, broadcast, layout, draw) destroys its own frame, its parent or its
// sibling and then goes on using its instance and its frame's id. Under
// AddressSanitizer a record or instance freed too early is a use after free;
// here the handler finishes, the victims are gone at once, and what the
// handler still sends to a gone frame is dropped.

#include "engine/frame/tests/frtestutil.h"

#include "engine/frame/frclass.h"

#include "base/os/osinput.h"

#include <string>
#include <vector>

namespace {

using inputtest::InputTest;

enum class Kind { MouseDown, KeyDown, Timer, Broadcast, Layout, Draw, Render };
enum class Victim { Self, Parent, Sibling };

constexpr uint32_t MSG_PROBE = FRAME_MSG_EX + 1;
constexpr uint32_t NOTIFY_PROBE = FRAME_NOTIFY_EX + 1;
constexpr uint32_t TIMER_CODE = 7;

// What the next handler of that kind on the actor does.
struct Plan {
    Kind kind;
    FrameId actor = 0;
    FrameId victim = 0;
    bool done = false;
    int sentAfter = -1;     // what a message to the actor answered after the destruction
    int notifiedAfter = -1; // what the actor's notification answered
    // What the tree queries answered after it.
    FrameId parentAfter = 1;
    bool visibleAfter = false;
    bool victimIsAncestor = true;
    FrameId victimFirstChild = 1;
    FrameId victimSibling = 1;
    FrameSize sizeAfter = {-1, -1};
};

Plan s_plan;
std::vector<std::string> s_log;

class CProbe {
public:
    int OnMouseDown(const FrameCall& call, const FrameMsgMouse&) { return Act(call, Kind::MouseDown); }
    int OnKeyDown(const FrameCall& call, const FrameMsgKey&) { return Act(call, Kind::KeyDown); }
    int OnTimer(const FrameCall& call, const FrameMsgTimer&) { return Act(call, Kind::Timer); }
    int OnUpdate(const FrameCall& call, const FrameMsgUpdate&) { return Act(call, Kind::Broadcast); }
    int OnLayout(const FrameCall& call, const FrameMsgLayout&) { return Act(call, Kind::Layout); }
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent&) { return Act(call, Kind::Draw); }
    int OnRender(const FrameCall& call, const FrameMsgRender&) { return Act(call, Kind::Render); }
    int OnProbe(const FrameCall&) { return 5; }
    int OnDestroy(const FrameCall& call) {
        s_log.push_back("destroy " + std::to_string(call.Id()));
        return 0;
    }

    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CProbe::OnMouseDown>,
        FrameOnMsg<FRAME_MSG_KEY_DOWN, &CProbe::OnKeyDown>, FrameOnMsg<FRAME_MSG_TIMER, &CProbe::OnTimer>,
        FrameOnMsg<FRAME_MSG_UPDATE, &CProbe::OnUpdate>, FrameOnMsg<FRAME_MSG_LAYOUT, &CProbe::OnLayout>,
        FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CProbe::OnBuild>,
        FrameOnMsg<FRAME_MSG_RENDER, &CProbe::OnRender>, FrameOnMsg<FRAME_MSG_DESTROY, &CProbe::OnDestroy>,
        FrameOn<TFrameMsgDesc<MSG_PROBE>, &CProbe::OnProbe>>;

private:
    int Act(const FrameCall& call, Kind kind) {
        ++m_calls;
        if (s_plan.done || kind != s_plan.kind || call.Id() != s_plan.actor)
            return call.Default();
        s_plan.done = true;
        FrameDestroy(s_plan.victim);
        // The handler goes on as if nothing happened: its instance, its
        // message and its frame's id are still in its hands.
        m_history.push_back(m_calls);
        s_plan.sentAfter = FrameSendMessage(call.Id(), MSG_PROBE, nullptr, nullptr);
        s_plan.notifiedAfter = FrameNotifyParent(call.Id(), NOTIFY_PROBE, 0, 0);
        FrameRequestContent(call.Id(), 0, 0, {0, 0, 1, 1}, 0, nullptr);
        s_plan.parentAfter = FrameGetParent(call.Id());
        s_plan.visibleAfter = FrameIsVisible(call.Id());
        s_plan.victimIsAncestor = FrameIsAncestor(s_plan.victim, call.Id());
        s_plan.victimFirstChild = FrameGetRelative(s_plan.victim, FRAME_RELATION_FIRST_CHILD, 0);
        s_plan.victimSibling = FrameGetChild(FrameGetParent(s_plan.victim), 3);
        FrameGetPlacement(call.Id(), nullptr, &s_plan.sizeAfter, nullptr, nullptr);
        return call.Default();
    }

    int m_calls = 0;
    std::vector<int> m_history; // heap memory of the instance, for the sanitizer to watch
};

int ProbeProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CProbe>::Proc(hdr, msg, reply);
}

class FrameReentryTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        m_device = frametest::CreateTestDevice();
    }
    void TearDown() override {
        InputTest::TearDown();
        HandleClose((HHandle)m_device);
    }

    // parent holds the actor and its sibling, side by side.
    void Build() {
        m_parent = FrameCreate(0, 0, 1, ProbeProc, 0, nullptr);
        FrameSetRect(m_parent, {100, 100}, {400, 200});
        m_actor = FrameCreate(m_parent, 0, 2, ProbeProc, 0, nullptr);
        FrameSetRect(m_actor, {0, 0}, {200, 200});
        m_sibling = FrameCreate(m_parent, 0, 3, ProbeProc, 0, nullptr);
        FrameSetRect(m_sibling, {200, 0}, {200, 200});
        for (const FrameId id : {m_parent, m_actor, m_sibling})
            FrameSubscribe(id, FRAME_MSG_UPDATE), FrameSubscribe(id, FRAME_MSG_RENDER);
        FrameLayoutPass();
    }

    FrameId VictimOf(Victim victim) const {
        switch (victim) {
        case Victim::Self:
            return m_actor;
        case Victim::Parent:
            return m_parent;
        case Victim::Sibling:
            return m_sibling;
        }
        return 0;
    }

    // Runs what makes the actor's handler of the kind run.
    void Trigger(Kind kind) {
        switch (kind) {
        case Kind::MouseDown:
            m_buttons = 1;
            Mouse(EVENT_BUTTON_DOWN, 0, 200, 200);
            m_buttons = 0;
            if (FrameExists(m_actor))
                Mouse(EVENT_BUTTON_UP, 0, 200, 200);
            break;
        case Kind::KeyDown:
            FrameSetFocus(m_actor);
            Key(EVENT_KEY_DOWN, OS_KEY_A, 0, 0);
            Key(EVENT_KEY_UP, OS_KEY_A, 0, 0);
            break;
        case Kind::Timer:
            FrameSetTimer(m_actor, TIMER_CODE, 0.01f);
            frametest::Step(16);
            break;
        case Kind::Broadcast:
            frametest::Step(16);
            break;
        case Kind::Draw:
            // The content tick of a drawn step rebuilds what is invalid.
            FrameInvalidateContent(m_actor);
            FrameLayoutPass();
            IFrameContentTick(0.02f);
            break;
        case Kind::Render:
            // A step draws while the window has a usable size.
            frametest::ClientSize((int32_t)inputtest::SCREEN_W, (int32_t)inputtest::SCREEN_H);
            frametest::Step(16);
            break;
        case Kind::Layout:
            FrameSetSize(m_actor, {180, 180});
            FrameLayoutPass();
            break;
        }
    }

    HGrDevice m_device = nullptr;
    FrameId m_parent = 0;
    FrameId m_actor = 0;
    FrameId m_sibling = 0;
};

TEST_F(FrameReentryTest, DestroyFromEveryHandler) {
    const struct {
        const char* name;
        Kind kind;
    } kinds[] = {
        {"mouse press", Kind::MouseDown},      {"key press", Kind::KeyDown}, {"timer", Kind::Timer},
        {"update broadcast", Kind::Broadcast}, {"layout", Kind::Layout},     {"content build", Kind::Draw},
        {"render broadcast", Kind::Render},
    };
    const struct {
        const char* name;
        Victim victim;
    } victims[] = {
        {"itself", Victim::Self}, {"its parent", Victim::Parent}, {"its sibling", Victim::Sibling}};

    for (const auto& kind : kinds) {
        for (const auto& victim : victims) {
            SCOPED_TRACE(std::string(kind.name) + " destroys " + victim.name);
            Reset();
            Build();
            s_log.clear();
            s_plan = Plan{kind.kind, m_actor, VictimOf(victim.victim)};
            const FrameId gone = s_plan.victim;
            Trigger(kind.kind);
            ASSERT_TRUE(s_plan.done);
            EXPECT_FALSE(FrameExists(gone));
            const bool actorGone = victim.victim != Victim::Sibling;
            EXPECT_EQ(!actorGone, FrameExists(m_actor));
            EXPECT_EQ(victim.victim != Victim::Parent, FrameExists(m_parent));
            // A gone frame hears nothing more; a live one still answers.
            EXPECT_EQ(actorGone ? 0 : 5, s_plan.sentAfter);
            if (actorGone) {
                EXPECT_EQ(0, s_plan.notifiedAfter);
            }
            // The tree answers for a gone frame as for no frame.
            EXPECT_EQ(actorGone ? 0 : m_parent, s_plan.parentAfter);
            EXPECT_EQ(!actorGone, s_plan.visibleAfter);
            EXPECT_FALSE(s_plan.victimIsAncestor);
            EXPECT_EQ(0u, s_plan.victimFirstChild);
            EXPECT_EQ(0u, s_plan.victimSibling);
            EXPECT_EQ(actorGone, s_plan.sizeAfter.width == 0 && s_plan.sizeAfter.height == 0);
            // Every class of every gone frame heard of its destruction once.
            std::vector<std::string> expected;
            if (victim.victim == Victim::Parent) {
                expected = {"destroy " + std::to_string(m_sibling), "destroy " + std::to_string(m_actor),
                            "destroy " + std::to_string(m_parent)};
            } else {
                expected = {"destroy " + std::to_string(gone)};
            }
            EXPECT_EQ(expected, s_log);
            // The tree goes on: a step lays out, builds and draws what is left.
            FrameLayoutPass();
            IFrameContentTick(0.02f);
            frametest::Step(16);
        }
    }
}

// Outside every handler, a gone id is a stale id: fatal as one that never
// named a frame.
using FrameReentryDeathTest = FrameReentryTest;

TEST_F(FrameReentryDeathTest, GoneIdsOutsideHandlersStayFatal) {
    Build();
    FrameDestroy(m_sibling);
    EXPECT_FALSE(FrameExists(m_sibling));
    EXPECT_EQ(5, FrameSendMessage(m_actor, MSG_PROBE, nullptr, nullptr));
    EXPECT_DEATH(FrameSendMessage(m_sibling, MSG_PROBE, nullptr, nullptr), "Assertion: Validate\\(id\\)");
    EXPECT_DEATH(FrameNotifyParent(m_sibling, NOTIFY_PROBE, 0, 0), "Assertion: Validate\\(id\\)");
    EXPECT_DEATH(FrameSetTimer(m_sibling, TIMER_CODE, 1), "Assertion: Validate\\(id\\)");
    EXPECT_DEATH(FrameGetParent(m_sibling), "Assertion: Validate\\(id\\)");
    EXPECT_DEATH(FrameIsAncestor(m_sibling, m_actor), "Assertion: Validate\\(id\\)");
}

} // namespace
