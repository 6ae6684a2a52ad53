// Frame queues and the placement container: one queued child of all queues
// shown at a time, by priority and then by age, what the children are told
// and may ask, and children kept at the container's nearest edges.

#include "game/ui/uiframequeue.h"
#include "game/ui/uiframequeueint.h"
#include "game/ui/uimsg.h"

#include <gtest/gtest.h>

#include "tests/support/testframe.h"
#include "tests/support/testframeinput.h"

#include "engine/frame/frlayout.h"

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace frametest;

namespace {

// A queued notice: it writes what its queue tells it into the log and
// refuses to be closed while its name is in s_refusing.
std::vector<std::string> s_log;
std::map<FrameId, std::string> s_names;
std::set<std::string> s_refusing;
std::string s_pendingName; // the name of the notice being made

int NoticeProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        s_names[hdr.frameId] = s_pendingName;
    const std::string& name = s_names[hdr.frameId];
    switch (hdr.msgId) {
    case UI_FRAME_QUEUE_CHILD_MSG_SHOWN:
        s_log.push_back(name + " shown");
        return 1;
    case UI_FRAME_QUEUE_CHILD_MSG_CLOSE:
        s_log.push_back(name + " close");
        if (s_refusing.count(name))
            *static_cast<uint32_t*>(reply) = 0;
        return 1;
    case UI_FRAME_QUEUE_CHILD_MSG_BEHIND:
        s_log.push_back(name + " behind");
        return 1;
    // A click puts the notice away.
    case FRAME_MSG_MOUSE_UP:
        s_log.push_back(name + " clicked");
        FrameNotifyParent(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
        return 1;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->result = {100, 50};
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// What UI_MSG_FRAME_QUEUE_SHOWN said, one digit a broadcast.
std::string s_shown;

int ListenerProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == UI_MSG_FRAME_QUEUE_SHOWN)
        s_shown += std::to_string(*static_cast<const uint32_t*>(msg));
    return FrameDefProc(hdr, msg, reply);
}

// A child that keeps out of the queue by marking itself while it is made.
int UnqueuedProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetUserData(hdr.frameId, (uintptr_t)-1);
    return NoticeProc(hdr, msg, reply);
}

class UiFrameQueueTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_log.clear();
        s_names.clear();
        s_refusing.clear();
        m_view = FrameCreate(m_root, 0, 6, PlainProc, 0, nullptr);
        FrameSetRect(m_view, {0, 0}, {1000, 700});
    }

    FrameId Queue(uint32_t code, uint32_t priority, uint32_t styles = 0) {
        const UiFrameQueueCreate create = {priority};
        const FrameId queue = FrameCreate(m_view, styles, code, UiFrameQueueProc,
                                          reinterpret_cast<uintptr_t>(&create), nullptr);
        FrameSetRect(queue, {0, 0}, {1000, 700});
        return queue;
    }
    // Queues a notice of that name; its child code counts up.
    FrameId Add(FrameId queue, const std::string& name, FrameProc proc = NoticeProc) {
        s_pendingName = name;
        return UiFrameQueueAddItem(queue, {0, m_nextCode++, proc, 0});
    }
    static std::string Active() {
        const FrameId active = UiFrameQueueGetActive();
        return active ? s_names[active] : "none";
    }
    static std::vector<std::string> TakeLog() {
        std::vector<std::string> log;
        log.swap(s_log);
        return log;
    }
    static uint32_t Ask(FrameId child, uint32_t notifyId) {
        uint32_t answer = 7;
        FrameNotifyParent(child, notifyId, 0, reinterpret_cast<uintptr_t>(&answer));
        return answer;
    }
    static void Tell(FrameId child, uint32_t notifyId) { FrameNotifyParent(child, notifyId, 0, 0); }
    // Listens from here on.
    void Spy() {
        s_shown.clear();
        FrameSubscribe(FrameCreate(m_root, 0, 99, ListenerProc, 0, nullptr), UI_MSG_FRAME_QUEUE_SHOWN);
    }
    static std::string Shown() {
        std::string shown;
        shown.swap(s_shown);
        return shown;
    }

    FrameId m_view = 0;
    uint32_t m_nextCode = 1;
};

TEST_F(UiFrameQueueTest, DialogueLinesGoBeforeAHintAndInTheOrderTheyWereQueued) {
    const FrameId dialogue1 = Queue(UI_FRAME_QUEUE_CODE_NPC_DIALOGUE1, UI_FRAME_QUEUE_PRIORITY_NPC_DIALOGUE);
    const FrameId dialogue2 = Queue(UI_FRAME_QUEUE_CODE_NPC_DIALOGUE2, UI_FRAME_QUEUE_PRIORITY_NPC_DIALOGUE);
    const FrameId hints = Queue(UI_FRAME_QUEUE_CODE_HINT, UI_FRAME_QUEUE_PRIORITY_HINT);
    Spy();

    const FrameId first = Add(dialogue1, "first");
    EXPECT_EQ((std::vector<std::string>{"first shown"}), TakeLog());
    EXPECT_EQ("1", Shown());
    EXPECT_TRUE(FrameIsShown(first));

    // The hint waits longest, yet goes last. The second queue of the same
    // priority comes first in the registry; its line is younger all the same.
    const FrameId hint = Add(hints, "hint");
    const FrameId second = Add(dialogue1, "second");
    const FrameId third = Add(dialogue2, "third");
    EXPECT_EQ((std::vector<std::string>{"first behind"}), TakeLog());
    EXPECT_FALSE(FrameIsShown(hint));
    EXPECT_FALSE(FrameIsShown(second));
    EXPECT_EQ("", Shown());

    Tell(first, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_FALSE(FrameIsShown(first));
    EXPECT_EQ(UI_FRAME_QUEUE_NOT_QUEUED, (uint32_t)FrameGetUserData(first));
    EXPECT_EQ("second", Active());
    EXPECT_EQ("01", Shown());
    Tell(second, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ("third", Active());
    Tell(third, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ("hint", Active());
    EXPECT_TRUE(FrameIsShown(hint));
    EXPECT_EQ((std::vector<std::string>{"second shown", "third shown", "hint shown"}), TakeLog());
    Tell(hint, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ("none", Active());
    EXPECT_EQ("01010", Shown());
}

TEST_F(UiFrameQueueTest, LeavingKeepsAChildVisibleAndHidingKeepsItTheShownOne) {
    const FrameId notices = Queue(UI_FRAME_QUEUE_CODE_NOTIFY_TEXT, UI_FRAME_QUEUE_PRIORITY_NOTIFY_TEXT);
    const FrameId a = Add(notices, "a");
    const FrameId b = Add(notices, "b");
    const FrameId c = Add(notices, "c");
    TakeLog();
    Spy();

    EXPECT_EQ(1u, Ask(a, UI_FRAME_QUEUE_NOTIFY_IS_SHOWN));
    EXPECT_EQ(0u, Ask(b, UI_FRAME_QUEUE_NOTIFY_IS_SHOWN));
    EXPECT_EQ(1u, Ask(a, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED));
    EXPECT_EQ(0u, Ask(c, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED));

    // 7: a stays on screen, out of line, and b shows at once beside it.
    Tell(a, UI_FRAME_QUEUE_NOTIFY_LEAVE);
    EXPECT_TRUE(FrameIsShown(a));
    EXPECT_TRUE(FrameIsShown(b));
    EXPECT_EQ("b", Active());
    EXPECT_EQ(0u, Ask(a, UI_FRAME_QUEUE_NOTIFY_IS_SHOWN));
    EXPECT_EQ("1", Shown());
    // Out of line means at the end of the order: nothing queued behind it.
    EXPECT_EQ(a, FrameGetRelative(notices, FRAME_RELATION_LAST_CHILD, 0));

    // 8: b goes from the screen but stays the shown child; c waits.
    Tell(b, UI_FRAME_QUEUE_NOTIFY_HIDE);
    EXPECT_FALSE(FrameIsShown(b));
    EXPECT_EQ("b", Active());
    EXPECT_FALSE(FrameIsShown(c));
    EXPECT_EQ(1u, Ask(b, UI_FRAME_QUEUE_NOTIFY_IS_SHOWN));
    EXPECT_EQ("0", Shown());
    Tell(b, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ("c", Active());

    // 9: a lines up again behind c; the shown child and a queued one are
    // left as they are.
    const uint32_t before = IUiFrameQueueGetSequence();
    Tell(c, UI_FRAME_QUEUE_NOTIFY_REQUEUE);
    EXPECT_EQ(before, IUiFrameQueueGetSequence());
    Tell(a, UI_FRAME_QUEUE_NOTIFY_REQUEUE);
    EXPECT_EQ(before + 1, (uint32_t)FrameGetUserData(a));
    EXPECT_EQ(1u, Ask(c, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED));
    EXPECT_EQ("c", Active());
    Tell(c, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ("a", Active());
    EXPECT_EQ((std::vector<std::string>{"b shown", "c shown", "a shown"}), TakeLog());
}

TEST_F(UiFrameQueueTest, ClosingDestroysHiddenChildrenAndAsksTheShownOne) {
    const FrameId notices = Queue(UI_FRAME_QUEUE_CODE_NOTIFY_TEXT, UI_FRAME_QUEUE_PRIORITY_NOTIFY_TEXT);
    const FrameId a = Add(notices, "a");
    const FrameId b = Add(notices, "b");
    const FrameId c = Add(notices, "c");
    TakeLog();

    // b waits hidden: closing it destroys it without a word.
    UiFrameQueueCloseItem(notices, FrameGetChildCode(b));
    EXPECT_FALSE(FrameExists(b));
    EXPECT_TRUE(TakeLog().empty());

    s_refusing.insert("a");
    UiFrameQueueCloseItem(notices, FrameGetChildCode(a));
    EXPECT_TRUE(FrameIsShown(a));
    EXPECT_EQ("a", Active());
    EXPECT_NE(UI_FRAME_QUEUE_NOT_QUEUED, (uint32_t)FrameGetUserData(a));
    s_refusing.clear();
    UiFrameQueueCloseItem(notices, FrameGetChildCode(a));
    EXPECT_TRUE(FrameExists(a));
    EXPECT_FALSE(FrameIsShown(a));
    EXPECT_EQ("c", Active());
    EXPECT_EQ((std::vector<std::string>{"a close", "a close", "c shown"}), TakeLog());

    // Shown but out of line: left alone.
    Tell(c, UI_FRAME_QUEUE_NOTIFY_LEAVE);
    UiFrameQueueCloseItem(notices, FrameGetChildCode(c));
    EXPECT_TRUE(FrameIsShown(c));
    EXPECT_TRUE(TakeLog().empty());

    EXPECT_EQ(c, UiFrameQueueGetItem(notices, FrameGetChildCode(c)));
    EXPECT_EQ(0u, UiFrameQueueGetItem(notices, 99));
    UiFrameQueueClear(notices);
    EXPECT_EQ(0u, FrameGetRelative(notices, FRAME_RELATION_FIRST_CHILD, 0));
}

TEST_F(UiFrameQueueTest, ATransientQueueGoesWithItsLastChild) {
    const FrameId hints = Queue(UI_FRAME_QUEUE_CODE_HINT, UI_FRAME_QUEUE_PRIORITY_HINT);
    const FrameId unlocks = Queue(UI_FRAME_QUEUE_CODE_UNLOCK_BLURB, UI_FRAME_QUEUE_PRIORITY_UNLOCK_BLURB,
                                  UI_FRAME_QUEUE_STYLE_TRANSIENT);
    const FrameId hint = Add(hints, "hint");
    const FrameId unlock1 = Add(unlocks, "unlock1");
    const FrameId unlock2 = Add(unlocks, "unlock2");

    // Destroying the shown hint shows the next of the lower queue.
    FrameDestroy(hint);
    EXPECT_TRUE(FrameExists(hints));
    EXPECT_EQ("unlock1", Active());
    FrameDestroy(unlock1);
    EXPECT_TRUE(FrameExists(unlocks));
    EXPECT_EQ("unlock2", Active());
    FrameDestroy(unlock2);
    EXPECT_FALSE(FrameExists(unlocks));
    EXPECT_EQ("none", Active());

    // A queue that is gone takes no part: the next queue registered finds
    // the registry as the hint queue left it.
    const FrameId late = Add(hints, "late");
    EXPECT_EQ("late", Active());
    FrameDestroy(hints);
    EXPECT_FALSE(FrameExists(late));
    EXPECT_EQ("none", Active());
}

TEST_F(UiFrameQueueTest, EqualPrioritiesRegisteredLaterComeFirst) {
    const FrameId notices = Queue(UI_FRAME_QUEUE_CODE_NOTIFY_TEXT, 0);
    const FrameId blurbs = Queue(UI_FRAME_QUEUE_CODE_BLURB, 0);
    const FrameId hints = Queue(UI_FRAME_QUEUE_CODE_HINT, 2);
    // Children made by the container's own message are not numbered: both
    // read as queued with 0, and only the registry's order tells them apart.
    UiPlacementContainerCreateItem(notices, {FRAME_STYLE_HIDDEN, 1, NoticeProc, 0});
    const FrameId blurb = UiPlacementContainerCreateItem(blurbs, {FRAME_STYLE_HIDDEN, 1, NoticeProc, 0});
    s_names[blurb] = "blurb";
    const FrameId hint = Add(hints, "hint");
    Tell(hint, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ("blurb", Active());
}

TEST_F(UiFrameQueueTest, SequenceNumbersSkipTheMarkOfNoPlace) {
    const FrameId notices = Queue(UI_FRAME_QUEUE_CODE_NOTIFY_TEXT, 0);
    // Registering into an empty registry starts the count afresh.
    EXPECT_EQ(0u, IUiFrameQueueGetSequence());
    IUiFrameQueueSetSequence(0xFFFFFFFD);
    const FrameId a = Add(notices, "a");
    const FrameId b = Add(notices, "b");
    const FrameId c = Add(notices, "c");
    EXPECT_EQ(0xFFFFFFFEu, (uint32_t)FrameGetUserData(a));
    EXPECT_EQ(0u, (uint32_t)FrameGetUserData(b));
    EXPECT_EQ(1u, (uint32_t)FrameGetUserData(c));
    // Past the wrap the lower number is the older.
    Tell(a, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ("b", Active());

    // A child that marks itself while it is made stays out of the queue.
    const FrameId loose = Add(notices, "loose", UnqueuedProc);
    EXPECT_EQ(UI_FRAME_QUEUE_NOT_QUEUED, (uint32_t)FrameGetUserData(loose));
    EXPECT_FALSE(FrameIsShown(loose));
    EXPECT_EQ(1u, IUiFrameQueueGetSequence());
}

TEST_F(UiFrameQueueTest, MisuseIsFatal) {
    const FrameId notices = Queue(UI_FRAME_QUEUE_CODE_NOTIFY_TEXT, 0);
    const FrameId a = Add(notices, "a");
    EXPECT_DEATH(FrameNotifyParent(a, UI_FRAME_QUEUE_NOTIFY_IS_SHOWN, 0, 0), "Assertion: isActive\r?\n");
    EXPECT_DEATH(FrameNotifyParent(a, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED, 0, 0),
                 "Assertion: isSiblingEnqueued\r?\n");
    EXPECT_DEATH(FrameSendMessage(notices, UI_FRAME_QUEUE_MSG_GET_ITEM, FrameMsgValue(1), nullptr),
                 "Assertion: childFrame\r?\n");
    EXPECT_DEATH(FrameSendMessage(notices, UI_PLACEMENT_CONTAINER_MSG_GET_ITEM, FrameMsgValue(1), nullptr),
                 "Assertion: itemFrame\r?\n");
    EXPECT_DEATH(
        FrameSendMessage(notices, UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM, FrameMsgValue(9), nullptr),
        "Assertion: itemFrame\r?\n");
    EXPECT_DEATH(FrameCreate(m_view, 0, 50, UiFrameQueueProc, 0, nullptr),
                 "Assertion: msg\\.createParam\r?\n");
    uintptr_t word = 0;
    const FrameMsgHdr stranger = {
        notices + 1000, FRAME_MSG_DESTROY, reinterpret_cast<uintptr_t>(&word), 0, 0, 0};
    EXPECT_DEATH(UiFrameQueueProc(stranger, nullptr, nullptr), "Assertion: ptr != term\r?\n");
}

// Notices put away by the player's clicks: the queue and its container let
// the mouse through to the shown notice, in the middle of the screen.
class UiFrameQueueInputTest : public inputtest::InputTest {};

TEST_F(UiFrameQueueInputTest, ClicksPutTheQueuedNoticesAwayOneByOne) {
    s_log.clear();
    const UiFrameQueueCreate create = {0};
    const FrameId queue =
        FrameCreate(m_root, 0, 1, UiFrameQueueProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    FrameSetRect(queue, {312, 412}, {400, 200});
    for (const char* name : {"a", "b"}) {
        s_pendingName = name;
        UiFrameQueueAddItem(queue, {0, (uint32_t)(name[0]), NoticeProc, 0});
    }
    Run("step; press 0 512 512; release 0 512 512; step; press 0 512 512; release 0 512 512; step; "
        "press 0 512 512; release 0 512 512");
    EXPECT_EQ((std::vector<std::string>{"a shown", "a behind", "a clicked", "b shown", "b clicked"}), s_log);
    EXPECT_EQ(0u, UiFrameQueueGetActive());
}

// ---------------------------------------------------------------------------
// The placement container.

class UiPlacementContainerTest : public FrameTest {};

TEST_F(UiPlacementContainerTest, ChildrenKeepToTheEdgesNearestTheParents) {
    struct Case {
        const char* where;
        FramePoint pos;
        FramePoint child; // the child's lower left corner in the container
    };
    // A 300 x 200 container in a 1000 x 700 parent; the child measures 100 x 50.
    const Case cases[] = {
        {"lower left", {0, 0}, {0, 0}},        {"lower right", {700, 10}, {200, 0}},
        {"upper left", {20, 480}, {0, 150}},   {"upper right, touching", {700, 500}, {200, 150}},
        {"the middle", {350, 250}, {100, 75}}, {"the middle of the lower edge", {350, 0}, {100, 0}},
    };
    const FrameId parent = FrameCreate(m_root, 0, 1, PlainProc, 0, nullptr);
    FrameSetRect(parent, {0, 0}, {1000, 700});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const FrameId container = FrameCreate(parent, 0, 2, UiPlacementContainerProc, 0, nullptr);
        FrameSetRect(container, c.pos, {300, 200});
        const FrameId child = UiPlacementContainerCreateItem(container, {0, 5, NoticeProc, 0});
        FrameLayoutPass();
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(child, &pos, &size, nullptr, nullptr);
        EXPECT_EQ(c.child.x, pos.x);
        EXPECT_EQ(c.child.y, pos.y);
        EXPECT_EQ(100, size.width);
        EXPECT_EQ(50, size.height);
        EXPECT_EQ(child, UiPlacementContainerGetItem(container, 5));
        EXPECT_EQ(UI_PLACEMENT_CONTAINER_ITEM_STYLES, FrameTestStyles(child, ~0u));
        FrameSendMessage(container, UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM, FrameMsgValue(5), nullptr);
        EXPECT_EQ(0u, UiPlacementContainerGetItem(container, 5));
        FrameDestroy(container);
    }
}

TEST_F(UiPlacementContainerTest, MovingToAnotherEdgeLaysTheChildrenOutAgain) {
    const FrameId parent = FrameCreate(m_root, 0, 1, PlainProc, 0, nullptr);
    FrameSetRect(parent, {0, 0}, {1000, 700});
    const FrameId container = FrameCreate(parent, 0, 2, UiPlacementContainerProc, 0, nullptr);
    FrameSetRect(container, {0, 0}, {300, 200});
    const FrameId a = UiPlacementContainerCreateItem(container, {0, 5, NoticeProc, 0});
    const FrameId b = UiPlacementContainerCreateItem(container, {0, 6, NoticeProc, 0});
    FrameLayoutPass();
    FrameSetRect(container, {700, 500}, {300, 200});
    FrameLayoutPass();
    for (const FrameId child : {a, b}) {
        FramePoint pos = {};
        FrameGetPlacement(child, &pos, nullptr, nullptr, nullptr);
        EXPECT_EQ(200, pos.x);
        EXPECT_EQ(150, pos.y);
    }
    // The container measures as all the room it is offered.
    FrameSize size = {};
    FrameMeasure(&size, container, {640, 480});
    EXPECT_EQ(640, size.width);
    EXPECT_EQ(480, size.height);
}

} // namespace
