// The fixture of the game controls' look tests: the real driver on the
// headless binding, the interface's art from a copy of the data archive, the
// art each frame draws recorded, and the scripted input of the frame kit.
#pragma once

#include <gtest/gtest.h>

#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include "game/const/consttext.h"

#include "tests/support/testarchive.h"
#include "tests/support/testframeinput.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testsupport.h"
#include "tests/support/testworldview.h"

#include "base/os/osinput.h"
#include "base/rtl/file.h"

#include <deque>
#include <string>
#include <thread>
#include <vector>

// Margins compare exactly: the values are whole units.
inline bool operator==(const FrameMargins& a, const FrameMargins& b) {
    return a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
}

inline std::ostream& operator<<(std::ostream& out, const FrameMargins& m) {
    return out << "{" << m.left << ", " << m.bottom << ", " << m.right << ", " << m.top << "}";
}

namespace uictltest {

// The window matches the frame system's screen, so that a frame unit is a
// pixel.
inline constexpr uint32_t WIDTH = 1024;
inline constexpr uint32_t HEIGHT = 768;

inline std::vector<IUiArtDraw> s_draws;

inline void RecordDraw(const IUiArtDraw& draw) {
    s_draws.push_back(draw);
}

class UiCtlSkinTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        m_device = TestGlDeviceOpen(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        IFrameFontReset();
        frametest::CreateWorldView(0xFF405060u);
        // The scripts' screen, until a picture asks for the window's.
        frametest::ClientSize((int32_t)inputtest::SCREEN_W, (int32_t)inputtest::SCREEN_H);
        // The art is read from a copy of the data archive: an archive is
        // open in one process at a time.
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "uiart");
        ASSERT_TRUE(m_archive);
        s_draws.clear();
        IUiArtSetSpy(RecordDraw);
    }
    void TearDown() override {
        if (m_englishStrings) {
            const char16_t* const none[1] = {u""};
            TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, 0, none);
        }
        IUiArtSetSpy(nullptr);
        InputTest::TearDown();
        IFrameFontReset();
        FrameFlushArtCache();
        HandleCloseSafe((HHandle)m_device);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    FrameId Make(FrameProc proc, uint32_t styles, FramePoint pos, FrameSize size, uint32_t code = 1,
                 uintptr_t param = 0, FrameId parent = 0) {
        const FrameId id = FrameCreate(parent, styles, code, proc, param, nullptr);
        FrameSetRect(id, pos, size);
        return id;
    }

    // What the frame draws of the art, as "file[image]@layer" words: the
    // step after the one that places and builds what changed.
    std::string Drawn(FrameId frameId) {
        frametest::Step(16);
        s_draws.clear();
        FrameInvalidateContent(frameId);
        frametest::Step(16);
        std::string words;
        for (const IUiArtDraw& draw : s_draws) {
            if (draw.frameId != frameId)
                continue;
            words += words.empty() ? "" : " ";
            words += std::to_string(draw.fileId);
            if (draw.image != UI_ART_WHOLE)
                words += "[" + std::to_string(draw.image) + "]";
            words += "@" + std::to_string(draw.layer);
        }
        return words;
    }

    static FrameMargins MarginsOf(FrameId frameId) {
        FrameMargins margins = {-1, -1, -1, -1};
        FrameGetMargins(&margins, frameId);
        return margins;
    }

    // A coded string of a literal: the text system decodes it at once.
    static const char16_t* Coded(const char16_t text[]) {
        s_coded.emplace_back(TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, text, 0));
        return s_coded.back().c_str();
    }
    static inline std::deque<std::u16string> s_coded;

    // The pictures take the window's size for the screen, so that a frame
    // unit is a pixel; the scripts' positions stay on their 1024 x 1024
    // screen.
    static void PixelScreen() { frametest::ClientSize(WIDTH, HEIGHT); }
    static std::string ScriptPoint(float x, float y) {
        return std::to_string((int)(x * inputtest::SCREEN_W / WIDTH)) + " " +
               std::to_string((int)(y * inputtest::SCREEN_H / HEIGHT));
    }

    // The bottom-left w x h pixels of the screen.
    TestGoldenImage Capture(uint32_t w, uint32_t h) {
        frametest::Step(16);
        frametest::Step(16);
        return Shot(w, h);
    }
    // The same as the last step drew them, for a picture of an animation at
    // a known time (steps of 250 ms or more move it by exactly their length).
    TestGoldenImage Shot(uint32_t w, uint32_t h) {
        return TestGoldenCrop(TestGlDeviceCapture(m_device, WIDTH, HEIGHT), 0, HEIGHT - h, w, h);
    }

    // The texts in English from the archive copy's string files, for the
    // labels and pictures that show them, until the test ends; without
    // them a text shows as its placeholder "[#id]".
    void UseEnglishStrings() {
        TextSetFileLoader(FetchStrings, CONST_TEXT_STRINGS_PER_FILE);
        TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_TEXT_FILES_PER_LANGUAGE,
                             ConstTextGetFileIds(TEXT_LANGUAGE_ENGLISH));
        m_englishStrings = true;
    }
    // The string files are read in the background: the decodes waiting for
    // them finish once the reads have (bounded: a read that never ends
    // leaves its text undecoded, and the comparison after fails).
    static void SettleTexts() {
        for (int i = 0; i < 100000 && TextIsLoading(); ++i) {
            TextUpdate(0);
            std::this_thread::yield();
        }
        TextUpdate(0);
    }
    static HFile FetchStrings(const char16_t path[], uint32_t* error) {
        return FileOpen(path, FILE_OPEN_READ, error);
    }

    HGrDevice m_device = nullptr;
    HArchive m_archive = nullptr;
    bool m_englishStrings = false;
};

} // namespace uictltest
