// What the options dialog's tests share: the interface root in a state,
// the preferences fresh, the dialog opened as the player opens it, and its
// pages and their children.
#pragma once

#include "game/ui/dialog/uidlgopt.h"
#include "game/ui/tests/uitestkit.h"

#include "tests/support/testprop.h"

#include "engine/frame/frtree.h"

#include <optional>
#include <string>

namespace uitest {

class UiOptionsTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The interface root in the state (login, character selection with a
    // login behind it, loading or the game).
    void Enter(UI_STATE state);
    // The key command pressed on a key the frame system's table maps to it.
    void PressCommand(uint32_t command);

    static FrameId Options();
    static FrameId Tabs();
    // The frame of a page's procedure in the open dialog.
    static FrameId Page(uint32_t page);
    static FrameId PageChild(uint32_t page, uint32_t code);
    // Steps until decodes and layouts have settled.
    void Settle();

    // Picks an item of a drop list as the player's choice reaches the page.
    static void Choose(FrameId list, int index);
    // Moves a slider as the player's release reaches the page.
    static void Slide(FrameId slider, int32_t value);
    static int32_t SliderValue(FrameId slider);
    static bool Enabled(FrameId frame);

    std::optional<CTestPropScope> m_props;
};

} // namespace uitest
