// What the interface module's tests share: a fixture with the interface root
// on a fresh frame system, the game connection's results as the frames get
// them, and the frames and texts of the dialogs.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"

#include "game/ui/ui.h"
#include "game/ui/uiint.h"

#include "tests/support/testframeinput.h"
#include "tests/support/testgolden.h"

#include "base/rtl/file.h"

#include <string>
#include <vector>

namespace uitest {

// The quits the interface asked for since the fixture's start.
int QuitCount();

class UiTest : public inputtest::InputTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The interface root; the start record's login awaited or not.
    FrameId CreateRoot(bool loginPending = false);

    // A result of the game connection, as the frames get it: {net event,
    // kind, value} and a record whose first word is code.
    static void Result(uint32_t netEvent, uint32_t code);
    static void ResultRecord(uint32_t netEvent, const void* record, uint32_t bytes);

    // The game frame's children by code, ascending ("0 5 14").
    static std::string GameChildren();
    static FrameId GameChild(uint32_t code);
    // The text a placeholder shows, after the steps that decode it; "" when
    // the frame is none.
    std::string PlaceholderText(FrameId frame);
    // The decoded body of a message box, after the steps that decode it.
    std::string BodyText(FrameId box);
    // The body as coded: the literals it carries (a name, a code) read as
    // they are, the rest as '?'.
    static std::string BodyCoded(FrameId box);
    // The label of a button of a message box, after the steps that decode it.
    std::string ButtonText(FrameId box, uint32_t button);
    // What a text id shows where the tests give the text system no string
    // files: the placeholder that names the id.
    static std::string Shown(uint32_t textId);
    // The buttons a message box shows, "2 4 6" or fewer.
    static std::string Buttons(FrameId box);
    // Presses a button of a message box.
    static void Click(FrameId box, uint32_t button);

    // The program's command line in the test; none by default.
    virtual const char16_t* CommandLine() const { return u""; }

    // A copy of the build's data archive, the default archive: the dialogs
    // draw the game's art.
    HArchive m_archive = nullptr;
};

// The interface drawn by the real driver on the headless binding over a
// world view, for the tests that hold it to golden images.
class UiGoldenTest : public UiTest {
protected:
    static constexpr uint32_t WIDTH = 800;
    static constexpr uint32_t HEIGHT = 600;

    void SetUp() override;
    void TearDown() override;

    // The frame after the steps that decode and draw what was just made.
    TestGoldenImage Draw();

    HGrDevice m_device = nullptr;
};

std::string Narrow(const char16_t* text);

} // namespace uitest
