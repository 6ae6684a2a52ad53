// Class chains, dispatch, notification and broadcast.
#include "engine/frame/tests/frtestutil.h"

#include <algorithm>

using namespace frametest;

namespace {

constexpr uint32_t MSG_USER = FRAME_MSG_EX + 30;

class FrameMsgTest : public FrameTest {};

int Count(const std::vector<std::string>& lines, const std::string& line) {
    return (int)std::count(lines.begin(), lines.end(), line);
}

TEST_F(FrameMsgTest, ChainsAreBuiltTopDownAndCreatedBaseFirst) {
    const FrameId a = Create("a", 0);
    EXPECT_EQ((std::vector<std::string>{
                  "-.Top:5",
                  "-.Top:4",
                  "-.Mid:5",
                  "-.Mid:4",
                  "-.Base:5",
                  "-.Base:4", // top to base
                  "a.Base:9",
                  "a.Mid:9",
                  "a.Top:9", // base first
                  "a.Top:47(a,2)",
                  "a.Top:10",
              }),
              TakeTrace());

    // The procedures are known now: no second FRAME_MSG_CLASS_INIT.
    const FrameId b = Create("b", a);
    EXPECT_EQ((std::vector<std::string>{
                  "-.Top:4",
                  "-.Mid:4",
                  "-.Base:4",
                  "b.Base:9",
                  "b.Mid:9",
                  "b.Top:9",
                  "b.Top:47(b,2)",
                  "a.Top:46(b,2)",
                  "b.Top:10",
              }),
              TakeTrace());

    FrameDestroy(b);
    EXPECT_EQ(
        (std::vector<std::string>{"b.Top:47(b,3)", "a.Top:46(b,3)", "b.Top:11", "b.Mid:11", "b.Base:11"}),
        TakeTrace());

    // Every procedure hears FRAME_MSG_CLASS_EXIT once, after the root is gone.
    FrameDestroy(m_root);
    EXPECT_FALSE(FrameExists(a));
    std::vector<std::string> lines = TakeTrace();
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ((std::vector<std::string>{"a.Top:47(a,3)", "a.Top:11", "a.Mid:11", "a.Base:11"}),
              std::vector<std::string>(lines.begin(), lines.begin() + 4));
    std::vector<std::string> exits(lines.end() - 3, lines.end());
    std::sort(exits.begin(), exits.end());
    EXPECT_EQ((std::vector<std::string>{"-.Base:6", "-.Mid:6", "-.Top:6"}), exits);
    EXPECT_EQ(0u, IFrameLiveCount());
}

TEST_F(FrameMsgTest, CreateDataFollowsTheDeclaredBases) {
    static std::vector<uintptr_t> s_created;
    struct Local {
        static int Base(const FrameMsgHdr& hdr, const void* msg, void*) {
            if (hdr.msgId == FRAME_MSG_CREATE)
                s_created.push_back(static_cast<const FrameMsgCreate*>(msg)->data);
            return 0;
        }
        static int Top(const FrameMsgHdr& hdr, const void* msg, void*) {
            if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
                const FrameMsgGetBaseClass& block = *static_cast<const FrameMsgGetBaseClass*>(msg);
                EXPECT_EQ(7u, block.data);
                EXPECT_EQ(7u, *block.baseData); // the base gets the same data unless told otherwise
                *block.baseProc = Base;
                *block.baseFlags = 0x55;
                *block.baseData = 99;
                *block.styles |= FRAME_STYLE_HIDDEN;
            }
            if (hdr.msgId == FRAME_MSG_CREATE)
                s_created.push_back(static_cast<const FrameMsgCreate*>(msg)->data);
            return 0;
        }
    };
    const FrameId a = FrameCreate(0, 0, 0, Local::Top, 7, nullptr);
    EXPECT_EQ((std::vector<uintptr_t>{99, 7}), s_created);
    // The class may change the styles, here to a hidden frame.
    EXPECT_TRUE(FrameTestStyles(a, FRAME_STYLE_HIDDEN));
    EXPECT_FALSE(FrameIsShown(a));
    const FrameRecord* const frame = FrameLookup(a);
    EXPECT_EQ(0x55u | CLASS_FLAG_DISPATCHABLE, frame->msg.m_classes[0].flags);
}

TEST_F(FrameMsgTest, SendsDuringCreationReachOnlyTheClassesCreatedSoFar) {
    // The base's create handler sends to its own frame and gets the message
    // itself; a class added meanwhile sits on top and passes the message
    // down through the classes not created yet.
    GetHook() = [](const char* cls, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == FRAME_MSG_CREATE && std::string(cls) == "Base") {
            FrameSendMessage(hdr.frameId, MSG_USER, nullptr, nullptr);
            FrameAddClass(hdr.frameId, SoloProc, 0);
            FrameSendMessage(hdr.frameId, MSG_USER, nullptr, nullptr);
        }
        return false;
    };
    GetTrace().allClasses = true;
    Create("a", 0);
    const std::vector<std::string> lines = TakeTrace();
    const std::vector<std::string> expected = {
        "a.Base:9",   "a.Base:100",                            // itself
        "-.Solo:5",   "a.Solo:9",                              // added on top
        "a.Solo:100", "a.Top:100",  "a.Mid:100", "a.Base:100", // down the whole chain
        "a.Mid:9",    "a.Top:9",
    };
    ASSERT_GE(lines.size(), 6 + expected.size());
    EXPECT_EQ(expected,
              std::vector<std::string>(lines.begin() + 6, lines.begin() + 6 + (long)expected.size()));
}

TEST_F(FrameMsgTest, ClassesAddedInsertedAndPopped) {
    const FrameId a = Create("a", 0, SoloProc);
    TakeTrace();

    // A class added later is created with data 0 and becomes the top.
    static uintptr_t s_data = 1;
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
        if (hdr.msgId == FRAME_MSG_CREATE)
            s_data = static_cast<const FrameMsgCreate*>(msg)->data;
        return false;
    };
    EXPECT_EQ(1u, FrameAddClass(a, MidProc, 3));
    EXPECT_EQ(0u, s_data);
    EXPECT_TRUE(FrameHasClass(a, MidProc));
    FrameSendMessage(a, MSG_USER, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"-.Mid:5", "a.Mid:9", "a.Mid:100"}), TakeTrace());

    // Inserting into an entry ends the class there first.
    FrameInsertClass(a, 1, TopProc, 0);
    EXPECT_EQ((std::vector<std::string>{"a.Mid:11", "-.Top:5", "a.Top:9"}), TakeTrace());
    EXPECT_FALSE(FrameHasClass(a, MidProc));

    // Popping the top says nothing to the class: its owner tears it down.
    FramePopClass(a, 1);
    EXPECT_TRUE(TakeTrace().empty());
    FrameSendMessage(a, MSG_USER, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"a.Solo:100"}), TakeTrace());
}

TEST_F(FrameMsgTest, ClassFlagsAndDefProc) {
    const FrameId a = Create("a", 0);
    FrameSetClassFlags(a, MidProc, 0x30, 0);
    FrameSetClassFlags(a, MidProc, 0x01, 0x10);
    const FrameRecord* const frame = FrameLookup(a);
    EXPECT_EQ(0x21u | CLASS_FLAG_DISPATCHABLE, frame->msg.m_classes[1].flags);

    // FrameDefProc on an id that is no longer live answers 0.
    const FrameMsgHdr stale = {a, MSG_USER, 0, 0, 0, 2};
    FrameDestroy(a);
    EXPECT_EQ(0, FrameDefProc(stale, nullptr, nullptr));
}

TEST_F(FrameMsgTest, InstanceSlotsStayPutWhenTheChainGrows) {
    // A class keeps the address of its instance slot while it adds classes
    // to its own frame.
    static int s_instance;
    GetHook() = [](const char* cls, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == FRAME_MSG_CREATE && std::string(cls) == "Top") {
            void*& slot = FrameMsgInstance(hdr);
            for (int i = 0; i < 40; ++i)
                FrameAddClass(hdr.frameId, nullptr, 0);
            slot = &s_instance;
        }
        return false;
    };
    const FrameId a = Create("a", 0);
    EXPECT_EQ(&s_instance, FrameLookup(a)->msg.m_classes[2].param);
    FrameLookup(a)->msg.m_classes[2].param = nullptr;
}

TEST_F(FrameMsgTest, NotificationsGoToTheChildFirst) {
    const FrameId a = Create("a", 0);
    const FrameId b = Create("b", a);
    TakeTrace();

    EXPECT_EQ(0, FrameNotifyParent(b, FRAME_NOTIFY_EX, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"b.Top:47(b,6)", "a.Top:46(b,6)"}), TakeTrace());

    // Consumed by the child's own class: the parent never hears of it.
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void*, void* reply, int*) {
        if (hdr.msgId == FRAME_MSG_NOTIFY_SELF)
            *static_cast<uint32_t*>(reply) = 1;
        return false;
    };
    FrameNotifyParent(b, FRAME_NOTIFY_EX + 1, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"b.Top:47(b,7)"}), TakeTrace());

    // Destroyed by its own notification: the parent hears nothing either.
    GetHook() = [b](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == FRAME_MSG_NOTIFY_SELF && hdr.frameId == b)
            FrameDestroy(b);
        return false;
    };
    EXPECT_EQ(0, FrameNotifyParent(b, FRAME_NOTIFY_EX, 0, 0));
    EXPECT_FALSE(FrameExists(b));
    const std::vector<std::string> lines = TakeTrace();
    EXPECT_EQ(0, Count(lines, "a.Top:46(b,6)"));
}

TEST_F(FrameMsgTest, BroadcastSurvivesChangesMadeDuringDelivery) {
    const FrameId a = Create("a", 0, SoloProc);
    const FrameId b = Create("b", 0, SoloProc);
    const FrameId c = Create("c", 0, SoloProc);
    const FrameId e = Create("e", 0, SoloProc);
    for (const FrameId id : {a, b, c, e})
        FrameSubscribe(id, MSG_USER);
    FrameSubscribe(a, MSG_USER); // twice: still one delivery
    TakeTrace();

    // During a's delivery: b is destroyed, c unsubscribed, a new frame
    // subscribed, and a itself subscribes again.
    static FrameId s_d;
    GetHook() = [&, a, b, c](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == MSG_USER && hdr.frameId == a && !s_d) {
            FrameDestroy(b);
            FrameUnsubscribe(c, MSG_USER);
            s_d = Create("d", 0, SoloProc);
            FrameSubscribe(s_d, MSG_USER);
            FrameSubscribe(a, MSG_USER);
        }
        return false;
    };
    FrameBroadcast(MSG_USER, nullptr, nullptr);
    std::vector<std::string> lines = TakeTrace();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.find(":100") == std::string::npos; }),
                lines.end());
    EXPECT_EQ((std::vector<std::string>{"a.Solo:100", "e.Solo:100"}), lines);

    // The old order is kept; the newcomer joined behind the subscribers
    // already served when it subscribed.
    FrameBroadcast(MSG_USER, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"a.Solo:100", "d.Solo:100", "e.Solo:100"}), TakeTrace());

    FrameUnsubscribe(a, MSG_USER);
    FrameUnsubscribe(a, MSG_USER); // nothing left to remove
    FrameBroadcast(MSG_USER, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"d.Solo:100", "e.Solo:100"}), TakeTrace());
}

TEST_F(FrameMsgTest, BroadcastAfterADestroyedSubscriberAndToNobody) {
    const FrameId a = Create("a", 0, SoloProc);
    const FrameId b = Create("b", 0, SoloProc);
    FrameSubscribe(a, MSG_USER);
    FrameSubscribe(b, MSG_USER);
    TakeTrace();
    FrameBroadcast(MSG_USER + 1, nullptr, nullptr); // no entry at all
    // A subscriber that destroys the next one in its handler.
    GetHook() = [a, b](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == MSG_USER && hdr.frameId == a)
            FrameDestroy(b);
        return false;
    };
    FrameBroadcast(MSG_USER, nullptr, nullptr);
    std::vector<std::string> lines = TakeTrace();
    EXPECT_EQ(1, Count(lines, "a.Solo:100"));
    EXPECT_EQ(0, Count(lines, "b.Solo:100"));
}

using FrameMsgDeathTest = FrameMsgTest;

TEST_F(FrameMsgDeathTest, AssertionTexts) {
    const FrameId a = Create("a", 0);
    const FrameId b = Create("b", a);
    EXPECT_DEATH(FrameSendMessage(a, FRAME_MSG_SCREEN_SIZE, nullptr, nullptr),
                 "Assertion: msgId >= FRAME_MSG_EX");
    EXPECT_DEATH(FrameSendMessage(0, MSG_USER, nullptr, nullptr), "Assertion: frameId");
    EXPECT_DEATH(FrameSendMessage(99, MSG_USER, nullptr, nullptr), "Assertion: Validate\\(id\\)");
    const FrameRect rect = {0, 0, 1, 1};
    EXPECT_DEATH(FrameSendTextMessage(a, FRAME_MSG_SCREEN_SIZE, u"x", 1, rect, 0, 0, 0, 0, nullptr),
                 "Assertion: msgId >= FRAME_MSG_EX");
    EXPECT_DEATH(FrameSendTextMessage(a, MSG_USER, nullptr, 1, rect, 0, 0, 0, 0, nullptr), "Assertion: text");
    EXPECT_DEATH(FrameBroadcast(FRAME_MSG_UPDATE, nullptr, nullptr), "Assertion: msgId >= FRAME_MSG_EX");
    EXPECT_DEATH(FrameNotifyParent(b, FRAME_NOTIFY_CLICK, 0, 0), "Assertion: notifyId >= FRAME_NOTIFY_EX");
    EXPECT_DEATH(FrameNotifyParent(0, FRAME_NOTIFY_EX, 0, 0), "Assertion: childId");
    EXPECT_DEATH(IFrameSend(FrameLookup(a), FRAME_MSG_CREATE, nullptr, nullptr),
                 "Assertion: msgId != FRAME_MSG_CREATE");
    EXPECT_DEATH(IFrameSend(FrameLookup(a), FRAME_MSG_DESTROY, nullptr, nullptr),
                 "Assertion: msgId != FRAME_MSG_DESTROY");
    EXPECT_DEATH(FramePopClass(a, 0), "Assertion: index == m_classes.Count\\(\\) - 1");
    EXPECT_DEATH(FrameSetClassFlags(a, MidProc, CLASS_FLAG_DISPATCHABLE, 0),
                 "Assertion: !\\(set & CLASS_FLAG_DISPATCHABLE\\)");
    EXPECT_DEATH(FrameSetClassFlags(a, MidProc, 0, CLASS_FLAG_DISPATCHABLE),
                 "Assertion: !\\(clear & CLASS_FLAG_DISPATCHABLE\\)");
    EXPECT_DEATH(FrameSetClassFlags(a, nullptr, 0, 0), "Assertion: subclassFrameProc");
    EXPECT_DEATH(FrameInsertClass(a, 3, SoloProc, 0), "Assertion: index < m_classes.Count\\(\\)");

    FrameLookup(a)->msg.m_classes[1].param = (void*)&rect;
    EXPECT_DEATH(FrameInsertClass(a, 1, SoloProc, 0), "Assertion: !m_classes\\[index\\].param");
    FrameLookup(a)->msg.m_classes[1].param = nullptr;
}

TEST_F(FrameMsgDeathTest, BadBaseDeclarations) {
    struct Local {
        static int SelfBase(const FrameMsgHdr& hdr, const void* msg, void*) {
            if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
                *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = SelfBase;
            return 0;
        }
        static int DispatchableBase(const FrameMsgHdr& hdr, const void* msg, void*) {
            if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
                *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = SoloProc;
                *static_cast<const FrameMsgGetBaseClass*>(msg)->baseFlags = CLASS_FLAG_DISPATCHABLE;
            }
            return 0;
        }
    };
    EXPECT_DEATH(FrameCreate(0, 0, 0, Local::SelfBase, 0, nullptr), "Assertion: baseProc != proc");
    EXPECT_DEATH(FrameCreate(0, 0, 0, Local::DispatchableBase, 0, nullptr),
                 "Assertion: !\\(baseFlags & CLASS_FLAG_DISPATCHABLE\\)");
}

TEST_F(FrameMsgTest, BaseProcAnswersContentWithTheLayerColour) {
    static uint32_t s_color;
    const IFramePartHooks saved = IFramePartGetHooks(FRAME_PART_CONTENT);
    IFramePartHooks content = {};
    content.baseContent = [](const FrameMsgHdr&, const FrameMsgContent& add, uint32_t color) {
        s_color = color;
        return (int)add.layer;
    };
    IFramePartSetHooks(FRAME_PART_CONTENT, &content);
    const FrameId a = FrameCreate(0, 0, 0, FrameBaseProc, 0, nullptr);
    EXPECT_EQ(1, FrameRequestContent(a, 0, 0, FrameRect{0, 0, 1, 1}, 1, nullptr));
    EXPECT_EQ(0xFF202020u, s_color);
    EXPECT_EQ(8, FrameRequestContent(a, 0, 0, FrameRect{0, 0, 1, 1}, 8, nullptr));
    EXPECT_EQ(0x20000000u, s_color);
    EXPECT_DEATH(FrameRequestContent(a, 0, 0, FrameRect{0, 0, 1, 1}, FRAME_CONTENT_LAYERS, nullptr),
                 "Assertion: add.layer < arrsize\\(s_layerColor\\)");
    IFramePartSetHooks(FRAME_PART_CONTENT, &saved);
}

TEST(FrameMsgExitDeathTest, ASubscriberLeftAtExitIsFatal) {
    EXPECT_DEATH(
        {
            IFrameCreateRoot();
            const FrameId a = FrameCreate(0, 0, 0, SoloProc, 0, nullptr);
            FrameSubscribe(a, MSG_USER);
            exit(0);
        },
        "Assertion: !m_list.Head\\(\\)");
}

} // namespace
