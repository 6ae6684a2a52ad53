// The install folder dialog driven by synthetic SDL events under the dummy
// video driver.
//
// The dialog runs its own loop. The test's window owns it: whenever the loop
// finds no message waiting it runs the owner's idle operation, which plays
// the next step of the user's script into the dialog, the current plain
// window.

#include <gtest/gtest.h>

#include "base/os/install/instfolder.h"
#include "base/os/install/instfolderint.h"
#include "base/os/install/tests/insttest.h"
#include "base/os/oswindow.h"
#include "base/os/path.h"
#include "base/rtl/core/str.h"
#include "tests/support/testosinput.h"
#include "tests/support/testtool.h"

#include <SDL.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace insttest;
using namespace osinputtest;

namespace {

using Step = std::function<void(HOsWindow dialog)>;

class CScriptOwner : public COsWindow {
public:
    explicit CScriptOwner(std::vector<Step> steps)
        : COsWindow("owner", 64, 64, true), m_steps(std::move(steps)) {}

    size_t played = 0;
    bool ranOut = false;

protected:
    void Idle() override {
        const HOsWindow dialog = OsWindowGetCurrent();
        if (!dialog || dialog == GetHandle())
            return;
        // A step that only looks leaves no message: the next one follows at
        // once, as the loop would otherwise wait.
        while (played < m_steps.size()) {
            m_steps[played++](dialog);
            if (SDL_PollEvent(nullptr))
                return;
        }
        // A dialog that outlives the script is cancelled, so no test hangs.
        ranOut = true;
        SDL_Event escape = KeyDown(SDL_SCANCODE_ESCAPE);
        escape.key.windowID = dialog;
        SDL_PushEvent(&escape);
    }

private:
    std::vector<Step> m_steps;
};

void PushTo(HOsWindow dialog, SDL_Event event) {
    event.window.windowID = dialog;
    ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
}

Step Key(SDL_Scancode key, unsigned times = 1) {
    return [key, times](HOsWindow dialog) {
        for (unsigned i = 0; i < times; ++i) {
            PushTo(dialog, KeyDown(key));
            PushTo(dialog, KeyUp(key));
        }
    };
}

// The text as SDL delivers typing: in pieces of at most 31 bytes.
Step Type(const std::string& text) {
    return [text](HOsWindow dialog) {
        for (size_t at = 0; at < text.size(); at += 31)
            PushTo(dialog, Text(text.substr(at, 31).c_str()));
    };
}

Step Click(const OsWindowRect& button) {
    return [button](HOsWindow dialog) {
        const int32_t x = (button.left + button.right) / 2;
        const int32_t y = (button.top + button.bottom) / 2;
        PushTo(dialog, Press(SDL_BUTTON_LEFT, x, y));
        PushTo(dialog, Release(SDL_BUTTON_LEFT, x, y));
    };
}

class InstallDialog : public InstallTest {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        InstallTest::SetUp();
    }

    // Runs the dialog over a script; its answer, with path in and out.
    bool Choose(std::u16string* path, std::vector<Step> steps) {
        CScriptOwner owner(std::move(steps));
        char16_t buffer[OS_MAX_PATH];
        StrCopy(buffer, path->c_str(), OS_MAX_PATH);
        const bool chosen = InstallChooseFolder(OS_MAX_PATH, buffer);
        *path = buffer;
        EXPECT_FALSE(owner.ranOut) << "the dialog outlived its script";
        return chosen;
    }
};

} // namespace

TEST_F(InstallDialog, ATypedPathIsCheckedAndChosenWithReturn) {
    std::u16string path = u"abc";
    const std::string folder = m_root + "/new/Kestrune";
    EXPECT_TRUE(Choose(&path, {Key(SDL_SCANCODE_BACKSPACE, 3), Type(folder), Key(SDL_SCANCODE_RETURN)}));
    EXPECT_EQ(TestWidePath(folder), path);
    EXPECT_TRUE(Boxes().empty());
    // The check's trial folder is gone again.
    EXPECT_TRUE(Listing(m_root).empty());
}

TEST_F(InstallDialog, EscapeCancelAndTheCloseBoxLeaveThePath) {
    const std::vector<Step> endings = {
        Key(SDL_SCANCODE_ESCAPE),
        Click(INSTALL_DIALOG_CANCEL),
        [](HOsWindow dialog) { PushTo(dialog, Window(SDL_WINDOWEVENT_CLOSE)); },
    };
    for (const Step& ending : endings) {
        std::u16string path = TestWidePath(m_root + "/proposed");
        EXPECT_FALSE(Choose(&path, {Type("/elsewhere"), ending}));
        EXPECT_EQ(TestWidePath(m_root + "/proposed"), path);
        EXPECT_TRUE(Listing(m_root).empty());
    }
}

TEST_F(InstallDialog, OkChoosesTheProposalAndARefusalKeepsTheDialogOpen) {
    std::u16string path = TestWidePath(m_root + "/ok");
    // A press that leaves the button before the release does nothing.
    const Step slip = [](HOsWindow dialog) {
        PushTo(dialog, Press(SDL_BUTTON_LEFT, INSTALL_DIALOG_OK.left + 2, INSTALL_DIALOG_OK.top + 2));
        PushTo(dialog, Release(SDL_BUTTON_LEFT, 2, 2));
    };
    EXPECT_TRUE(Choose(&path, {slip, Click(INSTALL_DIALOG_OK)}));
    EXPECT_EQ(TestWidePath(m_root + "/ok"), path);

    // An empty field is explained over the dialog, which stays for another try.
    path = u"";
    HOsWindow dialogWindow = 0;
    const Step remember = [&dialogWindow](HOsWindow dialog) { dialogWindow = dialog; };
    EXPECT_TRUE(Choose(
        &path, {remember, Key(SDL_SCANCODE_RETURN), Type(m_root + "/second"), Click(INSTALL_DIALOG_OK)}));
    EXPECT_EQ(TestWidePath(m_root + "/second"), path);
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ("Install folder", Boxes()[0].caption);
    EXPECT_EQ(0u, Boxes()[0].text.find("Install folder "));
    EXPECT_EQ(dialogWindow, Boxes()[0].owner);
}

TEST_F(InstallDialog, TheCaretMovesAndDeletesWithinThePath) {
    std::u16string path = TestWidePath(m_root + "/Kestrune");
    // Home, Delete the first "/" ... and type it back; End, Left, Delete "e";
    // Backspace "n" and type "nn".
    const std::vector<Step> steps = {
        Key(SDL_SCANCODE_HOME),
        Key(SDL_SCANCODE_DELETE),
        Type("/"),
        Key(SDL_SCANCODE_END),
        Key(SDL_SCANCODE_LEFT),
        Key(SDL_SCANCODE_DELETE),
        Key(SDL_SCANCODE_BACKSPACE),
        Type("nn"),
        Key(SDL_SCANCODE_RIGHT),
        Type("\xC3\xA9"),
        Key(SDL_SCANCODE_RETURN),
    };
    EXPECT_TRUE(Choose(&path, steps));
    EXPECT_EQ(TestWidePath(m_root + "/Kestrunn") + u"\u00E9", path);
}

TEST_F(InstallDialog, TheDialogShowsTheTextsAndThePath) {
    if (!OsWindowCanDrawText())
        return TestLackTool("a font file (fonts-dejavu-core)");
    std::u16string path = TestWidePath(m_root + "/shown");
    std::vector<uint8_t> pixels;
    int width = 0;
    const Step look = [&](HOsWindow dialog) {
        SDL_Surface* const surface = SDL_GetWindowSurface(SDL_GetWindowFromID(dialog));
        ASSERT_NE(nullptr, surface);
        width = surface->w;
        pixels.resize((size_t)surface->w * surface->h * 3);
        SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_BGR24, pixels.data(), surface->w * 3);
    };
    EXPECT_FALSE(Choose(&path, {look, Key(SDL_SCANCODE_ESCAPE)}));
    ASSERT_EQ((int)INSTALL_DIALOG_WIDTH, width);
    // Dark ink in the label, the field and both buttons.
    auto inked = [&](const OsWindowRect& rect) {
        for (int y = rect.top + 3; y < rect.bottom - 3; ++y) {
            for (int x = rect.left + 3; x < rect.right - 3; ++x) {
                const uint8_t* const pixel = &pixels[((size_t)y * width + x) * 3];
                if (pixel[0] < 100 && pixel[1] < 100 && pixel[2] < 100)
                    return true;
            }
        }
        return false;
    };
    for (const OsWindowRect& rect :
         {INSTALL_DIALOG_LABEL, INSTALL_DIALOG_EDIT, INSTALL_DIALOG_OK, INSTALL_DIALOG_CANCEL})
        EXPECT_TRUE(inked(rect)) << rect.left << "," << rect.top;
}

TEST_F(InstallDialog, ADialogThatCannotBeMadeIsFatal) {
    EXPECT_DEATH(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            char16_t path[OS_MAX_PATH] = u"";
            InstallChooseFolder(OS_MAX_PATH, path);
        },
        "Assertion: result != -1");
}
