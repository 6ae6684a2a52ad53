// The layout builder: boxes of children placed by child code inside the
// client area of the layout message, measured the same way.

#include <gtest/gtest.h>

#include "engine/controls/ctllayout.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"
#include "tests/support/testframe.h"

using namespace frametest;

namespace {

Ui::CLayout* s_layout;

// A frame whose children the test's builder places.
int HostProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_LAYOUT && s_layout) {
        s_layout->Apply(*static_cast<const FrameMsgLayout*>(msg));
        return 1;
    }
    if (hdr.msgId == FRAME_MSG_MEASURE && s_layout) {
        *static_cast<const FrameMsgMeasure*>(msg)->result = s_layout->Measure(0, 0);
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

class CtlLayoutTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_layout = new Ui::CLayout;
        s_layout = m_layout;
    }
    void TearDown() override {
        s_layout = nullptr;
        delete m_layout;
        FrameTest::TearDown();
    }

    FrameId Host(float width, float height) {
        const FrameId host = FrameCreate(m_root, 0, 0, HostProc, 0, nullptr);
        FrameSetRect(host, {0, 0}, {width, height});
        return host;
    }

    // A child that measures width x height, first put somewhere else.
    FrameId Child(FrameId host, uint32_t code, float width, float height) {
        const FrameId id = Place(host, {500, 500}, {5, 5}, 0, code);
        GetGeometry().content[id] = {width, height};
        return id;
    }

    Ui::CLayout* m_layout = nullptr;
};

TEST_F(CtlLayoutTest, ABuilderNeverFilledPlacesNothing) {
    const FrameId host = Host(200, 300);
    const FrameId a = Child(host, 1, 40, 20);
    m_layout->SetFrame(host);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{500, 500, 505, 505}), OuterOf(a));
    EXPECT_TRUE(m_layout->IsEmpty());
    const FrameSize size = m_layout->Measure(0, 0);
    EXPECT_EQ(0, size.width);
    EXPECT_EQ(0, size.height);
    // Nor does one without a frame, filled or not.
    Ui::CLayout unbound;
    unbound.BeginColumn(0, 0);
    unbound.AddChild(1);
    unbound.End();
    unbound.Apply({200, 300, {0, 0, 200, 300}});
    EXPECT_EQ(0, unbound.Measure(0, 0).width);
}

// A column runs down from the top inside its padding; across it an item sits
// at the left, stretched or centred.
TEST_F(CtlLayoutTest, AColumnWithPaddingGapsAndAlignment) {
    const FrameId host = Host(200, 300);
    const FrameId a = Child(host, 1, 40, 20);
    const FrameId b = Child(host, 2, 60, 30);
    const FrameId c = Child(host, 3, 50, 10);
    const FrameId d = Child(host, 4, 30, 10);
    m_layout->SetFrame(host);
    m_layout->BeginColumn(5, 10);
    m_layout->AddChild(1);
    m_layout->AddChild(2, Ui::CLAYOUT_FILL);
    m_layout->AddChild(3, Ui::CLAYOUT_CENTER);
    m_layout->AddChild(4, Ui::CLAYOUT_END, 0, 0, 16); // at least 16 high
    m_layout->AddChild(9);                            // no such child: no room
    m_layout->End();
    FrameInvalidateLayout(host);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{10, 270, 50, 290}), OuterOf(a));
    EXPECT_EQ((FrameRect{10, 235, 190, 265}), OuterOf(b));
    EXPECT_EQ((FrameRect{75, 220, 125, 230}), OuterOf(c));
    EXPECT_EQ((FrameRect{160, 199, 190, 215}), OuterOf(d));
    const FrameSize size = m_layout->Measure(0, 0);
    EXPECT_EQ(80, size.width);
    EXPECT_EQ(20 + 30 + 10 + 16 + 3 * 5 + 20, size.height);
    FrameSize measured;
    FrameMeasureUnbounded(&measured, host);
    EXPECT_EQ(80, measured.width);

    // A hidden child gives up its room to the ones after it.
    FrameShow(a, false);
    FrameInvalidateLayout(host);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{10, 260, 190, 290}), OuterOf(b));
}

// Along a row the room left is shared by weight; a box without weights puts
// its items at the start, the middle or the end.
TEST_F(CtlLayoutTest, ARowSharesItsRoomByWeight) {
    const FrameId host = Host(200, 50);
    const FrameId a = Child(host, 1, 40, 20);
    const FrameId b = Child(host, 2, 60, 30);
    m_layout->SetFrame(host);
    m_layout->BeginRow(4, 0);
    m_layout->AddChild(1);
    m_layout->AddSpace(10, 1);
    m_layout->AddChild(2, Ui::CLAYOUT_END, 1);
    m_layout->End();
    FrameInvalidateLayout(host);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{0, 30, 40, 50}), OuterOf(a));
    EXPECT_EQ((FrameRect{99, 0, 200, 30}), OuterOf(b));

    struct Case {
        uint32_t boxFlags;
        float x0;
    };
    for (const Case& c : {Case{0, 0}, Case{Ui::CLAYOUT_BOX_CENTER, 48}, Case{Ui::CLAYOUT_BOX_END, 96}}) {
        m_layout->Clear();
        m_layout->BeginColumn(0, 0);
        m_layout->BeginRow(4, 0, c.boxFlags, Ui::CLAYOUT_FILL);
        m_layout->AddChild(1, Ui::CLAYOUT_CENTER);
        m_layout->AddChild(2, Ui::CLAYOUT_CENTER);
        m_layout->End();
        m_layout->End();
        FrameInvalidateLayout(host);
        FrameLayoutPass();
        // The row is as high as its tallest item, at the column's top.
        EXPECT_EQ((FrameRect{c.x0, 25, c.x0 + 40, 45}), OuterOf(a)) << c.boxFlags;
        EXPECT_EQ((FrameRect{c.x0 + 44, 20, c.x0 + 104, 50}), OuterOf(b)) << c.boxFlags;
    }
}

TEST_F(CtlLayoutTest, MisuseIsFatal) {
    m_layout->BeginRow(0, 0);
    m_layout->End();
    EXPECT_DEATH(m_layout->BeginColumn(0, 0), "Assertion: !secondRoot");
    EXPECT_DEATH(m_layout->End(), "Assertion: m_open != NONE");
    EXPECT_DEATH(m_layout->AddChild(1), "Assertion: m_open != NONE");
}

} // namespace
