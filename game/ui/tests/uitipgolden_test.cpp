// A dynamic tooltip as the player sees it, drawn by the real driver on the
// headless binding in the game's tooltip panel and held to its reference
// image: shown by the mouse over its frame, its text built again after a
// broadcast its content named.
#include "game/ui/uitip.h"

#include "game/ui/controls/tests/uictlskintest.h"

#include "engine/frame/frinput.h"
#include "engine/text/text.h"

#include <string>

namespace {

constexpr uint32_t MSG_HEALTH = 0x10000000 + 911;

// The health it shows, built again on every MSG_HEALTH.
uint32_t s_health;

class CHealthContent : public CUiTipContent {
public:
    const char16_t* BuildText() override {
        m_text = TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1,
                                  (u"Health " + std::u16string(1, u'0' + (char16_t)(s_health / 10)) +
                                   std::u16string(1, u'0' + (char16_t)(s_health % 10)) +
                                   u"\nRegeneration +2 each second while out of combat.")
                                      .c_str(),
                                  0);
        return m_text.c_str();
    }
    bool RefreshTest(const FrameMsgHdr& hdr, const void*, void*) override { return hdr.msgId == MSG_HEALTH; }
    void AppendUiMsgIds(TArray<uint32_t>* msgIds) override { msgIds->Add(MSG_HEALTH); }

private:
    std::u16string m_text;
};

CUiTipContent* MakeHealth(const UiTipFactoryCreate*) {
    return new CHealthContent;
}

using UiTipGoldenTest = uictltest::UiCtlSkinTest;

TEST_F(UiTipGoldenTest, ADynamicTooltipAfterABroadcast) {
    PixelScreen();
    s_health = 35;
    const FrameId win = Make(frametest::PlainProc, 0, {20, 120}, {120, 60});
    const UiTipFactoryCreate create = {MakeHealth, 0};
    FrameSetTip(win, UI_TIP_STYLE_NARROW, UiTipFactoryProc, &create, sizeof(create));
    Run("mouse " + ScriptPoint(80, 150) + "; step");
    ASSERT_TRUE(FrameGetChild(0, FRAME_CHILD_CODE_TIP));
    s_health = 80;
    FrameBroadcast(MSG_HEALTH, nullptr, nullptr);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "dynamic_tooltip", Capture(420, 300), {40, 8}));
}

} // namespace
