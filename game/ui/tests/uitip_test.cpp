// The plain and the dynamic tooltip: the width their text is offered, the
// content object's text, subscriptions and refreshes, its life with the
// tooltip frame, and a tooltip shown by the mouse whose text follows a
// broadcast.
#include "game/ui/uitip.h"

#include "game/ui/controls/uictltip.h"

#include "engine/controls/ctltextml.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/text/text.h"

#include "base/rtl/core/handle.h"

#include "tests/support/grtestdriver.h"
#include "tests/support/testarchive.h"
#include "tests/support/testframeinput.h"
#include "tests/support/testworldview.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// UI broadcasts of the tests.
constexpr uint32_t MSG_STALE = 0x10000000 + 901;
constexpr uint32_t MSG_OTHER = 0x10000000 + 902;

std::u16string Coded(const char16_t text[]) {
    return TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, text, 0);
}

// What a test's content objects did, and how they answer.
struct Probe {
    std::vector<uint32_t> msgIds; // listed for subscription
    uint32_t refreshOn = 0;       // the message whose refresh test answers true
    int built = 0;
    int deleted = 0;
    std::vector<uint32_t> tested; // the messages the refresh test saw
    const void* createParam = nullptr;
    std::u16string text = Coded(u"Health 100");
};

class CProbeContent : public CUiTipContent {
public:
    explicit CProbeContent(Probe* probe) : m_probe(probe) {}
    ~CProbeContent() override { ++m_probe->deleted; }

    const char16_t* BuildText() override {
        ++m_probe->built;
        m_text = m_probe->text;
        return m_text.c_str();
    }
    bool RefreshTest(const FrameMsgHdr& hdr, const void*, void*) override {
        m_probe->tested.push_back(hdr.msgId);
        return m_probe->refreshOn && hdr.msgId == m_probe->refreshOn;
    }
    void AppendUiMsgIds(TArray<uint32_t>* msgIds) override {
        for (const uint32_t id : m_probe->msgIds)
            msgIds->Add(id);
    }

private:
    Probe* m_probe;
    std::u16string m_text;
};

CUiTipContent* MakeProbeContent(const UiTipFactoryCreate* createParam) {
    Probe* const probe = reinterpret_cast<Probe*>(createParam->word);
    probe->createParam = createParam;
    return new CProbeContent(probe);
}

bool Saw(const Probe& probe, uint32_t msgId) {
    for (const uint32_t id : probe.tested)
        if (id == msgId)
            return true;
    return false;
}

class UiTipTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The panel's close images come from the program's art.
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "tip");
        ASSERT_TRUE(m_archive);
        m_device = grtest::CreateDevice();
        frametest::CreateWorldView();
        frametest::ClientSize(1024, 1024);
    }
    void TearDown() override {
        InputTest::TearDown();
        // The fonts' glyph pages go with the device.
        IFrameFontReset();
        FrameFlushArtCache();
        if (m_device)
            HandleClose((HHandle)m_device);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // A tooltip frame made as the frame system makes one, with a relay on top.
    static FrameId Tip(FrameProc proc, uint32_t styles, const void* createParam) {
        const FrameId id = FrameCreate(0, styles | FRAME_STYLE_POPUP, 7, proc,
                                       reinterpret_cast<uintptr_t>(createParam), nullptr);
        FrameAddClass(id, frametest::RelayProc, 0);
        return id;
    }

    static float OfferedWidth(FrameId tip, float available) {
        FrameSize size = {0, 0};
        const FrameMsgMeasure measure = {available, 500, &size};
        frametest::Relay(tip, FRAME_MSG_MEASURE, &measure, nullptr);
        return size.width;
    }

    static std::u16string ShownText(FrameId tip) {
        CtlTextMlCodedText coded = {nullptr, 0};
        if (!CtlTextMlGetCodedText(FrameGetChild(tip, 0), &coded))
            return u"";
        std::u16string text(coded.text, coded.length);
        CtlTextMlFreeCodedText(&coded);
        return text;
    }

    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
};

TEST_F(UiTipTest, TheTextIsOfferedTheWidthOfTheTipStyle) {
    struct Case {
        uint32_t styles;
        float available;
        float offered;
    };
    const Case kCases[] = {
        {UI_TIP_STYLE_NARROW, 300, 200},  {UI_TIP_STYLE_WIDE, 300, 300},  {0, 300, 300},
        {UI_TIP_STYLE_NARROW, 1000, 200}, {UI_TIP_STYLE_WIDE, 1000, 600}, {0, 1000, 400},
    };
    // Short words: a wrapped line ends less than a word short of the width
    // offered, and the tip is as wide as its widest line.
    std::u16string words;
    for (int i = 0; i < 120; ++i)
        words += u"ab ";
    const std::u16string text = Coded(words.c_str());
    Probe probe;
    probe.text = text;
    const UiTipFactoryCreate create = {MakeProbeContent, reinterpret_cast<uintptr_t>(&probe)};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.styles << " in " << c.available);
        const FrameId plain = Tip(UiTipTextProc, c.styles, text.c_str());
        const FrameId dynamic = Tip(UiTipFactoryProc, c.styles, &create);
        frametest::Step(16);
        for (const FrameId tip : {plain, dynamic}) {
            const float width = OfferedWidth(tip, c.available);
            EXPECT_LE(width, c.offered);
            EXPECT_GT(width, c.offered - 24);
        }
        FrameDestroy(plain);
        FrameDestroy(dynamic);
    }
}

// A short text is not stretched to the width limit: the tip fits it.
TEST_F(UiTipTest, AShortTextGivesATipAsWideAsTheText) {
    const std::u16string text = Coded(u"wiki.kestrune.com");
    Probe probe;
    probe.text = text;
    const UiTipFactoryCreate create = {MakeProbeContent, reinterpret_cast<uintptr_t>(&probe)};
    for (const uint32_t styles : {0u, UI_TIP_STYLE_NARROW, UI_TIP_STYLE_WIDE}) {
        SCOPED_TRACE(styles);
        const FrameId plain = Tip(UiTipTextProc, styles, text.c_str());
        const FrameId dynamic = Tip(UiTipFactoryProc, styles, &create);
        frametest::Step(16);
        for (const FrameId tip : {plain, dynamic}) {
            FrameSize unbounded = {0, 0};
            FrameMeasureUnbounded(&unbounded, FrameGetChild(tip, 0));
            ASSERT_GT(unbounded.width, 20);
            EXPECT_LT(unbounded.width, 180);
            EXPECT_EQ(unbounded.width, OfferedWidth(tip, 1000));
        }
        FrameDestroy(plain);
        FrameDestroy(dynamic);
    }
}

TEST_F(UiTipTest, BothAreTooltipPanelsHoldingAMarkUpText) {
    const std::u16string text = Coded(u"Ayla");
    Probe probe;
    const UiTipFactoryCreate create = {MakeProbeContent, reinterpret_cast<uintptr_t>(&probe)};
    const FrameId plain = Tip(UiTipTextProc, 0, text.c_str());
    const FrameId dynamic = Tip(UiTipFactoryProc, 0, &create);
    for (const FrameId tip : {plain, dynamic}) {
        EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
        const FrameId child = FrameGetChild(tip, 0);
        ASSERT_TRUE(child);
        EXPECT_TRUE(FrameHasClass(child, CtlTextMlProc));
        // The text never takes the mouse.
        EXPECT_EQ(0u, FrameSetMouseFlags(child, 0, 0));
    }
    EXPECT_EQ(text, ShownText(plain));
    EXPECT_EQ(probe.text, ShownText(dynamic));
    FrameDestroy(plain);
    FrameDestroy(dynamic);
}

TEST_F(UiTipTest, AContentBuildsOnceSubscribesAndRefreshesWhenItsTestSaysSo) {
    // Listing no messages: no broadcast reaches it, and a refresh test that
    // answers false builds nothing more.
    Probe quiet;
    const UiTipFactoryCreate quietCreate = {MakeProbeContent, reinterpret_cast<uintptr_t>(&quiet)};
    const FrameId first = Tip(UiTipFactoryProc, 0, &quietCreate);
    EXPECT_EQ(1, quiet.built);
    EXPECT_EQ(quiet.text, ShownText(first));
    EXPECT_EQ(&quietCreate, quiet.createParam);
    FrameBroadcast(MSG_STALE, nullptr, nullptr);
    frametest::Step(16);
    frametest::Step(16);
    EXPECT_FALSE(Saw(quiet, MSG_STALE));
    EXPECT_FALSE(quiet.tested.empty()); // frame messages are tested too
    EXPECT_EQ(1, quiet.built);

    // Listing two: both arrive; only the one its test answers true to
    // builds again, once per broadcast.
    Probe busy;
    busy.msgIds = {MSG_STALE, MSG_OTHER};
    busy.refreshOn = MSG_STALE;
    const UiTipFactoryCreate busyCreate = {MakeProbeContent, reinterpret_cast<uintptr_t>(&busy)};
    const FrameId second = Tip(UiTipFactoryProc, 0, &busyCreate);
    EXPECT_EQ(1, busy.built);
    FrameBroadcast(MSG_OTHER, nullptr, nullptr);
    EXPECT_TRUE(Saw(busy, MSG_OTHER));
    EXPECT_EQ(1, busy.built);
    busy.text = Coded(u"Health 80");
    FrameBroadcast(MSG_STALE, nullptr, nullptr);
    FrameBroadcast(MSG_STALE, nullptr, nullptr);
    EXPECT_EQ(3, busy.built);
    EXPECT_EQ(busy.text, ShownText(second));

    // Each content goes with its frame, once.
    FrameDestroy(first);
    FrameDestroy(second);
    frametest::Step(16);
    EXPECT_EQ(1, quiet.deleted);
    EXPECT_EQ(1, busy.deleted);
    FrameBroadcast(MSG_STALE, nullptr, nullptr);
    EXPECT_EQ(3, busy.built);
}

// The tooltip subscribes to the content's messages in the order it lists
// them, before any broadcast can reach it.
TEST_F(UiTipTest, SubscriptionsFollowTheContentsOrder) {
    constexpr uint32_t MSG_THIRD = 0x10000000 + 903;
    Probe probe;
    probe.msgIds = {MSG_OTHER, MSG_THIRD, MSG_STALE};
    const UiTipFactoryCreate create = {MakeProbeContent, reinterpret_cast<uintptr_t>(&probe)};
    const FrameId tip = Tip(UiTipFactoryProc, 0, &create);
    uint32_t ids[32] = {};
    const uint32_t count = IFrameGetSubscriptions(tip, ids, 32);
    ASSERT_LE(count, 32u);
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] == MSG_STALE || ids[i] == MSG_OTHER || ids[i] == MSG_THIRD)
            listed.push_back(ids[i]);
    }
    EXPECT_EQ(probe.msgIds, listed);
    FrameDestroy(tip);
    EXPECT_EQ(0u, IFrameGetSubscriptions(tip, ids, 32));
}

TEST_F(UiTipTest, AToolTipShownByTheMouseFollowsABroadcast) {
    Run("new win at 100 100 200 100");
    Probe probe;
    probe.msgIds = {MSG_STALE};
    probe.refreshOn = MSG_STALE;
    const UiTipFactoryCreate create = {MakeProbeContent, reinterpret_cast<uintptr_t>(&probe)};
    FrameSetTip(Id("win"), UI_TIP_STYLE_NARROW, UiTipFactoryProc, &create, sizeof(create));
    Run("mouse 600 600; step");
    EXPECT_EQ(0u, FrameGetChild(0, FRAME_CHILD_CODE_TIP));
    Run("mouse 150 150; step");
    const FrameId tip = FrameGetChild(0, FRAME_CHILD_CODE_TIP);
    ASSERT_TRUE(tip);
    EXPECT_TRUE(FrameTestStyles(tip, UI_TIP_STYLE_NARROW));
    // The factory is handed the frame system's copy.
    EXPECT_NE(&create, probe.createParam);
    EXPECT_EQ(probe.text, ShownText(tip));
    probe.text = Coded(u"Health 80");
    FrameBroadcast(MSG_STALE, nullptr, nullptr);
    EXPECT_EQ(probe.text, ShownText(tip));
    EXPECT_EQ(0, probe.deleted);
    Run("mouse 600 600; step");
    EXPECT_FALSE(FrameExists(tip));
    EXPECT_EQ(1, probe.deleted);
    // Shown again: a new content of a new copy.
    Run("mouse 150 150; step");
    EXPECT_EQ(3, probe.built);
    EXPECT_TRUE(FrameGetChild(0, FRAME_CHILD_CODE_TIP));
    Run("mouse 600 600; step");
    EXPECT_EQ(2, probe.deleted);
}

using UiTipDeathTest = UiTipTest;

TEST_F(UiTipDeathTest, CreateNeedsAFreshInstanceAParameterAndAFactory) {
    void* word = reinterpret_cast<void*>(1);
    const FrameMsgHdr again = {1, FRAME_MSG_CREATE, reinterpret_cast<uintptr_t>(&word), 0, 0, 0};
    const std::u16string text = Coded(u"x");
    const FrameMsgCreate withText = {reinterpret_cast<uintptr_t>(text.c_str())};
    EXPECT_DEATH(UiTipTextProc(again, &withText, nullptr), "Assertion: !obj");
    EXPECT_DEATH(UiTipFactoryProc(again, &withText, nullptr), "Assertion: !obj");
    void* empty = nullptr;
    const FrameMsgHdr fresh = {1, FRAME_MSG_CREATE, reinterpret_cast<uintptr_t>(&empty), 0, 0, 0};
    const FrameMsgCreate none = {0};
    EXPECT_DEATH(UiTipTextProc(fresh, &none, nullptr), "Assertion: msg\\.createParam");
    EXPECT_DEATH(UiTipFactoryProc(fresh, &none, nullptr), "Assertion: msg\\.createParam");
    const UiTipFactoryCreate noFactory = {nullptr, 5};
    const FrameMsgCreate withoutFactory = {reinterpret_cast<uintptr_t>(&noFactory)};
    EXPECT_DEATH(UiTipFactoryProc(fresh, &withoutFactory, nullptr), "Assertion: createParam\\.factory");
}

} // namespace
