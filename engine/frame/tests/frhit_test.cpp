// The hit index against the plain walk over the draw list: random trees of
// thousands of frames, changed at random, must give the same frame, the same
// element and the same hit-test messages at every point; and random input
// scripts, with handlers that change the tree while they are asked, must
// run the same with the index as without it.
#include "engine/frame/tests/frtestutil.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace inputtest;

namespace {

// ---------------------------------------------------------------------------
// Random trees, asked point by point.

// How a frame answers the hit tests.
struct Behaviour {
    uint32_t ordinal;     // creation order, stable across the two walks
    bool window;          // claims edges, title and close button inside its rectangle
    bool border;          // claims a band around its rectangle (asked only with +B)
    bool hole;            // the left quarter of its client area lets the mouse through
    FrameMargins margins; // client area inside the outer rectangle
};

struct Probe {
    std::map<FrameId, Behaviour> frames;
    std::vector<uint32_t> asked; // ordinals asked (non-client), + 1000000 for the client test
};

Probe& GetProbe() {
    static Probe probe;
    return probe;
}

int HitProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    Probe& probe = GetProbe();
    const auto found = probe.frames.find(hdr.frameId);
    if (found == probe.frames.end())
        return FrameDefProc(hdr, msg, reply);
    const Behaviour& b = found->second;
    switch (hdr.msgId) {
    case FRAME_MSG_MARGINS:
        *static_cast<FrameMargins*>(reply) = b.margins;
        return 0;
    case FRAME_MSG_HITTEST_NONCLIENT: {
        probe.asked.push_back(b.ordinal);
        const FrameMsgHitTest& t = *static_cast<const FrameMsgHitTest*>(msg);
        if (b.window && *t.result)
            *t.result = WindowElement(t.x, t.y, t.width, t.height);
        else if (b.border && !*t.result)
            *t.result = BorderElement(t.x, t.y, t.width, t.height);
        return 0;
    }
    case FRAME_MSG_HITTEST: {
        probe.asked.push_back(1000000 + b.ordinal);
        const FrameMsgHitTest& t = *static_cast<const FrameMsgHitTest*>(msg);
        if (b.hole && t.x < t.width / 4)
            *t.result = 0;
        return 0;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

class HitIndexTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        frametest::FrameTest::SetUp();
        GetProbe() = Probe();
        m_frames.push_back(m_root);
    }
    void TearDown() override {
        IFrameMouseUseHitIndex(true);
        for (; m_interfaceHidden; --m_interfaceHidden)
            FrameShowInterface(true);
        FrameComputeScreenSize(1024, 768);
        frametest::FrameTest::TearDown();
    }

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_rng); }
    uint32_t Below(uint32_t count) { return std::uniform_int_distribution<uint32_t>(0, count - 1)(m_rng); }
    bool Chance(float p) { return Uniform(0, 1) < p; }

    // A live frame, the root included; the list forgets destroyed frames.
    FrameId AnyFrame() {
        for (;;) {
            const uint32_t at = Below((uint32_t)m_frames.size());
            if (FrameExists(m_frames[at]))
                return m_frames[at];
            m_frames[at] = m_frames.back();
            m_frames.pop_back();
        }
    }

    FrameId AnyChild() {
        for (int tries = 0; tries < 8; ++tries) {
            const FrameId id = AnyFrame();
            if (id != m_root)
                return id;
        }
        return 0;
    }

    void Place(FrameId id) {
        FrameSize parent;
        FrameGetPlacement(id, nullptr, nullptr, &parent, nullptr);
        static const uint32_t kAnchors[] = {
            FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM,
            FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP,
            FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP,
            0,
        };
        // Mostly inside the parent, so that deep frames stay on the screen.
        const FramePoint pos = {Uniform(-20, parent.width / 2 + 10), Uniform(-20, parent.height / 2 + 10)};
        const FrameSize size = {Chance(0.02f) ? 0 : Uniform(1, 320), Chance(0.02f) ? 0 : Uniform(1, 240)};
        FrameSetRectAnchored(id, pos, size, kAnchors[Below(4)]);
    }

    void Create() {
        const FrameId parent = AnyFrame();
        uint32_t styles = 0;
        if (Chance(0.04f))
            styles |= FRAME_STYLE_POPUP;
        else if (Chance(0.03f))
            styles |= FRAME_STYLE_OVERLAY;
        if (Chance(0.03f))
            styles |= FRAME_STYLE_MOUSE_NORMALIZED;
        if (Chance(0.03f))
            styles |= FRAME_STYLE_FILL_PARENT;
        if (Chance(0.002f))
            styles |= FRAME_STYLE_MODAL | (Chance(0.5f) ? (uint32_t)FRAME_STYLE_POPUP : 0u);
        Behaviour b = {m_ordinal++, Chance(0.1f), Chance(0.1f), Chance(0.1f), {0, 0, 0, 0}};
        if (Chance(0.3f))
            b.margins = {Uniform(0, 12), Uniform(0, 12), Uniform(0, 12), Uniform(0, 12)};
        const FrameId id = FrameCreate(parent, styles, 0, HitProc, 0, nullptr);
        GetProbe().frames[id] = b;
        m_frames.push_back(id);
        Place(id);
        if (Chance(0.15f))
            FrameSetLayer(id, (int)Below(3));
        if (Chance(0.3f))
            ToggleMouseFlag(id);
        if (Chance(0.05f))
            FrameSetHideWithInterface(id, false);
    }

    void ToggleMouseFlag(FrameId id) {
        static const uint32_t kFlags[] = {FRAME_MOUSE_LEFT,  FRAME_MOUSE_RIGHT, FRAME_MOUSE_DROP,
                                          FRAME_MOUSE_HOVER, FRAME_MOUSE_WHEEL, FRAME_MOUSE_BEYOND_RECT};
        const uint32_t flag = kFlags[Below(6)];
        const bool on = (FrameLookup(id)->mouse.m_flags & flag) != 0;
        FrameSetMouseFlags(id, on ? 0 : flag, on ? flag : 0);
    }

    // One random change of the tree, the geometry or the screen.
    void Change() {
        const uint32_t roll = Below(100);
        if (roll < 50 || m_frames.size() < 50) {
            const uint32_t count = 1 + Below(6);
            for (uint32_t made = 0; made < count && m_frames.size() < MAX_FRAMES; ++made)
                Create();
        } else if (roll < 62) {
            if (const FrameId id = AnyChild()) {
                const uint32_t how = Below(10);
                if (how < 3)
                    Place(id);
                else if (how < 6)
                    FrameMove(id, {Uniform(-40, 200), Uniform(-40, 200)});
                else if (how < 9)
                    FrameSetSize(id, {Uniform(0, 400), Uniform(0, 300)});
                else
                    FrameSetChildOffset(id, Uniform(-30, 30), Uniform(-30, 30));
            }
        } else if (roll < 68) {
            if (const FrameId id = AnyChild())
                FrameDestroy(id);
        } else if (roll < 78) {
            // Hidden frames come back sooner than shown ones go: most are drawn.
            if (const FrameId id = AnyChild())
                FrameShow(id, !FrameIsShown(id) || Chance(0.7f));
        } else if (roll < 81) {
            if (const FrameId id = AnyChild())
                FrameEnable(id, !FrameIsEnabled(id));
        } else if (roll < 88) {
            if (const FrameId id = AnyChild()) {
                const uint32_t how = Below(3);
                if (how == 0)
                    FrameSetLayer(id, (int)Below(3));
                else if (how == 1)
                    FrameSetOrder(id, Below(2), 0);
                else
                    FrameActivatePopup(id);
            }
        } else if (roll < 94) {
            if (const FrameId id = AnyChild())
                ToggleMouseFlag(id);
        } else if (roll < 96) {
            // A modal dialog goes, or now and then comes.
            if (m_modal && FrameExists(m_modal)) {
                FrameDestroy(m_modal);
                m_modal = 0;
            } else if (Chance(0.3f)) {
                m_modal =
                    FrameCreate(AnyFrame(), FRAME_STYLE_MODAL | FRAME_STYLE_POPUP, 0, HitProc, 0, nullptr);
                GetProbe().frames[m_modal] = {m_ordinal++, Chance(0.5f), false, false, {4, 4, 4, 24}};
                m_frames.push_back(m_modal);
                FrameSetRect(m_modal, {0, 0}, {Uniform(50, 500), Uniform(50, 400)});
            }
        } else if (roll < 98) {
            // The window resized, or the UI scale changed: small windows get a
            // pixel larger than a frame unit.
            static const uint32_t kSizes[][2] = {
                {1024, 768}, {800, 600}, {1100, 700}, {640, 480}, {1920, 1080}};
            const uint32_t at = Below(5);
            FrameComputeScreenSize(kSizes[at][0], kSizes[at][1]);
            // Hit tests may come between the new screen and the reset layout
            // (the screen-size broadcast).
            if (Chance(0.5f))
                IFrameRectResetAll();
        } else if (!m_interfaceHidden) {
            // The interface hides for a few changes.
            FrameShowInterface(false);
            m_interfaceHidden = 1;
        }
        if (m_interfaceHidden && Chance(0.2f)) {
            FrameShowInterface(true);
            m_interfaceHidden = 0;
        }
        // Now and then the geometry waits for the next pass: hit tests meet
        // moved but unplaced frames, and reset rectangles.
        if (Chance(0.8f))
            FrameLayoutPass();
    }

    // A point near the edges of a drawn frame, or anywhere, a little beyond
    // the screen too; normalised as mouse events are.
    FrameMouseEvent AnyPoint() {
        FrameSize screen;
        FrameGetScreenSize(&screen);
        FramePoint p = {Uniform(-0.05f, 1.05f) * screen.width, Uniform(-0.05f, 1.05f) * screen.height};
        if (Chance(0.5f)) {
            const FrameRect& r = FrameLookup(AnyFrame())->rect.outerRect;
            static const float kNudge[] = {-0.01f, 0, 0.01f, 3, 5.5f, -5.5f};
            const float* const xs[] = {&r.x0, &r.x1};
            const float* const ys[] = {&r.y0, &r.y1};
            p.x = *xs[Below(2)] + kNudge[Below(6)];
            p.y = Chance(0.5f) ? *ys[Below(2)] + kNudge[Below(6)] : Uniform(r.y0, r.y1);
        }
        return {0, 0, p.x / screen.width, p.y / screen.height, 0, 0};
    }

    // Both walks at the point for one mask: the same frame, element and messages.
    void Compare(const FrameMouseEvent& evt, uint32_t mask) {
        Probe& probe = GetProbe();
        uint32_t walkElement = 0;
        uint32_t indexElement = 0;
        IFrameMouseUseHitIndex(false);
        probe.asked.clear();
        FrameRecord* const walked = FrameMouseHitTest(evt, mask, &walkElement);
        const std::vector<uint32_t> walkAsked = probe.asked;
        IFrameMouseUseHitIndex(true);
        probe.asked.clear();
        FrameRecord* const indexed = FrameMouseHitTest(evt, mask, &indexElement);
        ASSERT_EQ(walked, indexed) << "at " << evt.x << "," << evt.y << " mask " << mask;
        ASSERT_EQ(walkElement, indexElement);
        ASSERT_EQ(walkAsked, probe.asked);
        ++m_compared;
        m_hits += walked != nullptr && walked != FrameLookup(m_root);
    }

    // The hit clips kept by the layout are what the parents' clips give now:
    // the walks share them, so they are checked on their own.
    void CheckHitClips() {
        FrameSize screen;
        FrameGetScreenSize(&screen);
        const float px = FrameGetPixelSize();
        for (const FrameId id : m_frames) {
            FrameRecord* const frame = FrameExists(id) ? FrameLookup(id) : nullptr;
            if (!frame)
                continue;
            const FrameId parentId = FrameGetParent(id);
            FrameRect expected = {0, 0, screen.width, screen.height};
            if (parentId && !(frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))) {
                FrameRect clip;
                FrameGetClipRect(&clip, parentId);
                expected = {std::floor(clip.x0 / px + 0.01f) * px, std::floor(clip.y0 / px + 0.01f) * px,
                            std::ceil(clip.x1 / px - 0.01f) * px, std::ceil(clip.y1 / px - 0.01f) * px};
            }
            ASSERT_EQ(expected, IFrameRectGetHitClip(frame)) << "frame " << GetProbe().frames[id].ordinal;
        }
    }

    void CompareAt(uint32_t points) {
        // The common kinds of input more often than the rare ones.
        static const uint32_t kMasks[] = {
            FRAME_MOUSE_LEFT, FRAME_MOUSE_HOVER, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER,
            FRAME_MOUSE_LEFT, FRAME_MOUSE_HOVER, FRAME_MOUSE_RIGHT,
            FRAME_MOUSE_DROP, FRAME_MOUSE_WHEEL};
        for (uint32_t point = 0; point < points; ++point) {
            const FrameMouseEvent evt = AnyPoint();
            Compare(evt, kMasks[Below(8)]);
            Compare(evt, kMasks[Below(8)]);
            if (HasFatalFailure())
                return;
        }
    }

    static constexpr size_t MAX_FRAMES = 6000;
    std::mt19937 m_rng;
    std::vector<FrameId> m_frames;
    uint32_t m_ordinal = 0;
    FrameId m_modal = 0;
    int m_interfaceHidden = 0;
    uint32_t m_compared = 0;
    uint32_t m_hits = 0;
};

TEST_F(HitIndexTest, RandomTreesAgreeWithThePlainWalk) {
    for (const uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        m_rng.seed(seed);
        FrameDestroyChildren(m_root);
        m_frames.assign(1, m_root);
        uint32_t mostDrawn = 0;
        uint32_t mostLive = 0;
        for (int change = 0; change < 3500; ++change) {
            Change();
            mostDrawn = std::max(mostDrawn, IFrameCacheGetDrawList().Count());
            mostLive = std::max(mostLive, IFrameLiveCount());
            if (change % 4 == 0)
                CheckHitClips();
            CompareAt(change % 100 ? 6 : 200);
            if (HasFatalFailure())
                return;
        }
        // The trees grew large, and the points found frames.
        EXPECT_GT(mostLive, 3000u);
        EXPECT_GT(mostDrawn, 1000u);
    }
    EXPECT_GT(m_hits, m_compared / 4) << m_hits << " of " << m_compared;
}

// Reorders in bursts between the queries: frames change depth, layer,
// popup order and visibility, and hidden frames are moved, resized and
// destroyed while they are out of the drawing, so that a frame comes back
// with geometry the index heard of while it was hidden, and the frames that
// a hidden parent takes out of the drawing come back with it unannounced.
TEST_F(HitIndexTest, RandomReordersAgreeWithThePlainWalk) {
    m_rng.seed(7);
    for (int made = 0; made < 2500; ++made)
        Create();
    FrameLayoutPass();
    CompareAt(50);
    for (int burst = 0; burst < 1500; ++burst) {
        const uint32_t steps = 1 + Below(8);
        for (uint32_t step = 0; step < steps; ++step) {
            const FrameId id = AnyChild();
            if (!id)
                continue;
            switch (Below(9)) {
            case 0:
                FrameSetOrder(id, Below(2), 0);
                break;
            case 1:
                FrameSetLayer(id, (int)Below(3));
                break;
            case 2:
                FrameActivatePopup(id);
                break;
            case 3:
            case 4:
                FrameShow(id, !FrameIsShown(id));
                break;
            case 5:
                // Moved wherever it is, drawn or hidden, placed now or later.
                FrameMove(id, {Uniform(-40, 300), Uniform(-40, 300)});
                if (Chance(0.5f))
                    FrameLayoutPass();
                break;
            case 6:
                FrameSetSize(id, {Uniform(0, 400), Uniform(0, 300)});
                break;
            case 7:
                if (Chance(0.3f))
                    FrameDestroy(id);
                else
                    Create();
                break;
            default:
                ToggleMouseFlag(id);
                break;
            }
        }
        if (Chance(0.02f)) {
            FrameShowInterface(false);
            CompareAt(2);
            FrameShowInterface(true);
        }
        if (Chance(0.7f))
            FrameLayoutPass();
        CompareAt(3);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(m_hits, m_compared / 4) << m_hits << " of " << m_compared;
}

// ---------------------------------------------------------------------------
// Random input scripts, run once with each walk.

class HitIndexScriptTest : public frametest::CursorInputTest {
protected:
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_rng); }
    uint32_t Below(uint32_t count) { return std::uniform_int_distribution<uint32_t>(0, count - 1)(m_rng); }
    bool Chance(float p) { return Uniform(0, 1) < p; }

    std::string Num(float value) { return std::to_string((int)value); }

    // A point, kept as the last one for the frames that look for the mouse.
    std::string Point() {
        m_x = (float)(int)Uniform(-20, 1044);
        m_y = (float)(int)Uniform(-20, 1044);
        return Num(m_x) + " " + Num(m_y);
    }

    std::string Rect() {
        return Num(Uniform(-50, 900)) + " " + Num(Uniform(-50, 900)) + " " + Num(Uniform(1, 400)) + " " +
               Num(Uniform(1, 400));
    }

    // A live frame's name, or an empty one when there is none.
    std::string AnyName() {
        std::vector<std::string> live;
        for (const auto& [name, id] : m_ids) {
            if (name != "root" && FrameExists(id))
                live.push_back(name);
        }
        return live.empty() ? std::string() : live[Below((uint32_t)live.size())];
    }

    std::string NewCommand() {
        std::string command = "new f" + std::to_string(m_made++);
        const std::string parent = Chance(0.5f) ? AnyName() : std::string();
        if (!parent.empty())
            command += " in " + parent;
        command += " at " + Rect();
        static const char* const kOptions[] = {" modal",      " popup",    " ephemeral",       " overlay",
                                               " hidden",     " window",   " border mouse +B", " layer 1",
                                               " mouse +R-L", " mouse +D", " mouse +W"};
        static const float kChances[] = {0.03f, 0.06f, 0.03f, 0.03f, 0.05f, 0.15f,
                                         0.08f, 0.1f,  0.05f, 0.2f,  0.1f};
        for (size_t at = 0; at < arrsize(kOptions); ++at) {
            if (Chance(kChances[at]))
                command += kOptions[at];
        }
        return command;
    }

    std::string ButtonCommand() {
        const uint32_t button = Chance(0.8f) ? 0 : 2;
        const bool held = (m_buttons & (1u << button)) != 0;
        return std::string(held ? "release " : "press ") + std::to_string(button) + " " + Point();
    }

    // One random command for the live frames.
    std::string NextCommand() {
        const uint32_t roll = Below(100);
        const std::string name = AnyName();
        if (roll < 18 || name.empty())
            return NewCommand();
        if (roll < 45)
            return "mouse " + Point();
        if (roll < 58)
            return ButtonCommand();
        if (roll < 61)
            return "wheel 120 " + Point();
        if (roll < 68)
            return "move " + name + " " + Rect();
        if (roll < 78)
            return "step";
        if (roll < 81)
            return "destroy " + name;
        if (roll < 85)
            return std::string(FrameIsShown(Id(name)) ? "hide " : "show ") + name;
        if (roll < 87)
            return std::string(FrameIsEnabled(Id(name)) ? "disable " : "enable ") + name;
        if (roll < 90)
            return "drag " + name + (Chance(0.3f) ? " 0 onpress" : " 0");
        if (roll < 91)
            return "cancel";
        if (roll < 93)
            return "accept " + name;
        if (roll < 95)
            return "activate " + name;
        if (roll < 96)
            return Chance(0.5f) ? "screen 1024 1024" : "screen 900 700";
        if (roll < 98)
            return "layer " + name + " " + std::to_string(Below(3));
        return "leave";
    }

    // The first live frame by name whose name ends in the digit.
    FrameId FirstEndingIn(char digit) {
        for (const auto& [name, id] : m_ids) {
            if (name != "root" && name.back() == digit && FrameExists(id))
                return id;
        }
        return 0;
    }

    // Frames whose names end in 3, 5, 7 or 9 change the tree when they are
    // asked whether they are under the mouse, and let the mouse through:
    // one destroys a frame, one hides itself, one moves a frame under the
    // mouse and lays it out on the spot, one lets a frame claim points
    // beyond its rectangle. A modal frame on its way out looks for the
    // frame under the mouse.
    void Meddle(FrameId frame, uint32_t msgId, const void* msg) {
        if (msgId == FRAME_MSG_DESTROY && FrameTestStyles(frame, FRAME_STYLE_MODAL)) {
            Mouse(EVENT_MOUSE_MOVE, EVENT_BUTTON_NONE, m_x, m_y);
            return;
        }
        if (msgId != FRAME_MSG_HITTEST_NONCLIENT)
            return;
        const FrameMsgHitTest& test = *static_cast<const FrameMsgHitTest*>(msg);
        const std::string name = Name(frame);
        const char last = name.back();
        if (last == '3') {
            if (const FrameId victim = FirstEndingIn('1'))
                FrameDestroy(victim);
        } else if (last == '5') {
            FrameShow(frame, false);
        } else if (last == '7') {
            const FrameId moved = FirstEndingIn('2');
            if (!moved)
                return;
            const FrameRect& outer = FrameLookup(frame)->rect.outerRect;
            const FrameRect& parent = FrameLookup(FrameGetParent(moved))->rect.clientRect;
            const FramePoint at = {outer.x0 + test.x - parent.x0 - 10, outer.y0 + test.y - parent.y0 - 10};
            FrameSetRect(moved, at, {40, 40});
            FrameLayoutPass();
        } else if (last == '9') {
            if (const FrameId widened = FirstEndingIn('4'))
                FrameSetMouseFlags(widened, FRAME_MOUSE_BEYOND_RECT, 0);
        } else {
            return;
        }
        if (FrameExists(frame))
            *test.result = 0;
    }

    // The whole run's trace, each command followed by what it made.
    std::vector<std::string> RunRandom(uint32_t seed, bool indexed) {
        Reset();
        m_ids.clear();
        m_ids["root"] = m_root;
        m_made = 0;
        m_rng.seed(seed);
        IFrameMouseUseHitIndex(indexed);
        GetHarness().onMessage = [this](FrameId frame, uint32_t msgId, const void* msg) {
            Meddle(frame, msgId, msg);
        };
        std::vector<std::string> trace;
        for (int step = 0; step < 400; ++step) {
            const std::string command = NextCommand();
            trace.push_back("> " + command);
            for (std::string& line : Run(command))
                trace.push_back(std::move(line));
        }
        // Let go of everything still held, for the next run.
        for (uint32_t button = 0; button < 3; ++button) {
            if (m_buttons & (1u << button))
                Run("release " + std::to_string(button) + " 0 0");
        }
        FrameCancelDrag();
        IFrameMouseUseHitIndex(true);
        return trace;
    }

    std::mt19937 m_rng;
    uint32_t m_made = 0;
    float m_x = 0;
    float m_y = 0;
};

TEST_F(HitIndexScriptTest, ScriptsRunTheSameWithTheIndexAsWithout) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<std::string> walked = RunRandom(seed, false);
        const std::vector<std::string> indexed = RunRandom(seed, true);
        ASSERT_EQ(walked.size(), indexed.size());
        for (size_t at = 0; at < walked.size(); ++at)
            ASSERT_EQ(walked[at], indexed[at]) << "line " << at;
    }
}

} // namespace
