/*
 * Gives the options dialog's tests a fixture with the preferences up and the last page set to 0, a
 * root brought to a chosen state, and lookups of the dialog's frames. Enter has to run first,
 * because the lookups start from the root on each call and give 0 when a parent is absent. Choose
 * and Slide change a control and then notify its parent, so the page reacts without mouse input.
 */
#include "game/ui/dialog/tests/uidlgopttest.h"

#include "game/pref/pref.h"

#include "net/gamelib/gcapi.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frlayout.h"

namespace uitest {

void UiOptionsTest::SetUp() {
    UiTest::SetUp();
    PrefInitialize();
    m_props.emplace();
    DlgOptionsSetLastPage(0);
}

void UiOptionsTest::TearDown() {
    m_props.reset();
    UiTest::TearDown();
    // The preferences go down last, so they are still up while the base class tears down.
    PrefShutdown();
}

void UiOptionsTest::Enter(UI_STATE state) {
    CreateRoot(false);
    switch (state) {
    case UI_STATE_CHAR_SELECT:
        Result(GC_NET_EVENT_LOGIN, 0);
        break;
    case UI_STATE_LOADING:
        FrameBroadcast(UI_MSG_LOADING_START, nullptr, nullptr);
        break;
    case UI_STATE_GAME:
        FrameBroadcast(UI_MSG_LOADING_START, nullptr, nullptr);
        FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
        break;
    default:
        break;
    }
    ASSERT_EQ(state, UiGetState());
    FrameLayoutPass();
}

void UiOptionsTest::PressCommand(uint32_t command) {
    // DLG_OPTIONS_KEY_CMD goes to key 70 and any other command to 71, so remapping one leaves the
    // other's key alone.
    const std::string key = std::to_string(command == DLG_OPTIONS_KEY_CMD ? 70 : 71);
    Run("remap " + key + " " + std::to_string(command) + "; down " + key + "; up " + key);
}

FrameId UiOptionsTest::Options() {
    const FrameId root = UiGetRoot();
    return root ? FrameGetChild(root, UI_ROOT_CHILD_OPTIONS) : 0;
}

FrameId UiOptionsTest::Tabs() {
    return Options() ? FrameGetChild(Options(), DLG_OPTIONS_CHILD_TABS) : 0;
}

FrameId UiOptionsTest::Page(uint32_t page) {
    return Options() ? DlgOptionsGetPage(Options(), page) : 0;
}

FrameId UiOptionsTest::PageChild(uint32_t page, uint32_t code) {
    const FrameId frame = Page(page);
    return frame ? FrameGetChild(frame, code) : 0;
}

void UiOptionsTest::Settle() {
    for (int i = 0; i < 6; ++i) {
        frametest::Step(16);
        Run("step");
    }
}

void UiOptionsTest::Choose(FrameId list, int index) {
    CtlDropListSelect(list, index);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, (uintptr_t)index, 0);
}

void UiOptionsTest::Slide(FrameId slider, int32_t value) {
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, FrameMsgValue((uintptr_t)value), nullptr);
    FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)value, 0);
}

int32_t UiOptionsTest::SliderValue(FrameId slider) {
    // The -1 stays when the slider writes no answer.
    int32_t value = -1;
    FrameSendMessage(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
    return value;
}

bool UiOptionsTest::Enabled(FrameId frame) {
    return frame && FrameIsEnabled(frame);
}

} // namespace uitest
