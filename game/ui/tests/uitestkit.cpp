/*
 * Runs the interface against a fresh frame system and turns what its frames hold into plain
 * strings a test can compare. SetUp brings up input, archive, parameters and interface in that
 * order, and TearDown takes the interface down before the input fixture and closes the archive
 * last. Between them a test creates the root, posts connection results through ResultRecord, then
 * reads children and texts by child code. The golden fixture adds a graphics device and a world
 * view, and captures a frame after a few steps.
 */
#include "game/ui/tests/uitestkit.h"

#include "game/param/param.h"
#include "game/ui/uiint.h"
#include "game/ui/uiseam.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"

#include "tests/support/testarchive.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testworldview.h"

#include "base/rtl/core/handle.h"

#include <cstring>

namespace uitest {

namespace {

// File-wide because the quit procedure takes no argument that could lead back to the fixture.
// SetUp zeroes it, so counts don't carry over between tests.
int s_quits;

void CountQuit() {
    ++s_quits;
}

} // namespace

int QuitCount() {
    return s_quits;
}

std::string Narrow(const char16_t* text) {
    std::string out;
    // A null text gives an empty string. Each UTF-16 unit from 0x80 up becomes one '?', so a
    // surrogate pair gives two.
    for (const char16_t* at = text; at && *at; ++at)
        out += *at < 0x80 ? (char)*at : '?';
    return out;
}

void UiTest::SetUp() {
    InputTest::SetUp();
    m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "ui");
    ASSERT_TRUE(m_archive);
    s_quits = 0;
    // The program reads its command line before the interface starts.
    ASSERT_TRUE(ParamInitialize(CommandLine(), nullptr));
    // Installed before UiInitialize, so a quit asked for during startup is counted too.
    IUiSetQuitProc(CountQuit);
    UiInitialize();
}

void UiTest::TearDown() {
    UiShutdown();
    IUiSetQuitProc(nullptr);
    ParamShutdown();
    InputTest::TearDown();
    if (m_archive)
        FileCloseArchive(m_archive);
}

FrameId UiTest::CreateRoot(bool loginPending) {
    UiRootParams params = {};
    params.loginPending = loginPending;
    const FrameId root = UiCreateRoot(params);
    FrameLayoutPass();
    return root;
}

void UiTest::Result(uint32_t netEvent, uint32_t code) {
    ResultRecord(netEvent, &code, sizeof(code));
}

void UiTest::ResultRecord(uint32_t netEvent, const void* record, uint32_t bytes) {
    // The game connection's posted notice: {net event, kind, value} and the
    // record, broadcast by the frame system to its subscribers, as the
    // program's step delivers it (a procedure called by hand has no class
    // instance behind it).
    std::vector<uint8_t> data(12 + bytes);
    // Three 32-bit words fill the 12 bytes before the record; kind and value stay 0. Result's
    // 4-byte code thus makes 16 bytes, with the code at offset 12.
    const uint32_t header[3] = {netEvent, 0, 0};
    memcpy(data.data(), header, 12);
    if (bytes)
        memcpy(data.data() + 12, record, bytes);
    frametest::Posted(netEvent, 0, data.data(), (uint32_t)data.size());
}

FrameId UiTest::GameChild(uint32_t code) {
    const FrameId game = UiGetGameFrame();
    return game ? FrameGetChild(game, code) : 0;
}

std::string UiTest::GameChildren() {
    std::string codes;
    // Only codes 0 to 31 are looked up; a child with a higher code is left out of the string.
    // Without a game frame the result is empty.
    for (uint32_t code = 0; code < 32; ++code) {
        if (GameChild(code))
            codes += (codes.empty() ? "" : " ") + std::to_string(code);
    }
    return codes;
}

std::string UiTest::PlaceholderText(FrameId frame) {
    const FrameId text = frame ? FrameGetChild(frame, 100) : 0;
    if (!text)
        return "";
    // The decoded text is read only after these steps; BodyCoded reads the coded form and needs
    // none.
    for (int i = 0; i < 4; ++i)
        Run("step");
    char16_t buffer[128] = {};
    CtlTextGetDecodedText(text, buffer, 128);
    return Narrow(buffer);
}

std::string UiTest::BodyText(FrameId box) {
    for (int i = 0; i < 4; ++i)
        Run("step");
    const FrameId body = FrameGetChild(box, DLG_MSG_CHILD_TEXT);
    char16_t buffer[1024] = {};
    CtlTextGetDecodedText(body, buffer, 1024);
    return Narrow(buffer);
}

std::string UiTest::BodyCoded(FrameId box) {
    char16_t buffer[1024] = {};
    CtlTextGetCodedText(FrameGetChild(box, DLG_MSG_CHILD_TEXT), buffer, 1024);
    return Narrow(buffer);
}

std::string UiTest::ButtonText(FrameId box, uint32_t button) {
    for (int i = 0; i < 4; ++i)
        Run("step");
    char16_t buffer[256] = {};
    CtlBtnGetText(FrameGetChild(box, button), buffer, 256);
    return Narrow(buffer);
}

std::string UiTest::Shown(uint32_t textId) {
    return "[#" + std::to_string(textId) + "]";
}

std::string UiTest::Buttons(FrameId box) {
    std::string codes;
    for (const uint32_t code : {2u, 4u, 6u}) {
        if (FrameGetChild(box, code))
            codes += (codes.empty() ? "" : " ") + std::to_string(code);
    }
    return codes;
}

void UiTest::Click(FrameId box, uint32_t button) {
    const FrameId child = FrameGetChild(box, button);
    // A missing button fails the test and returns here, so CtlBtnClick never gets frame 0.
    ASSERT_NE(0u, child) << "button " << button;
    CtlBtnClick(child);
}

void UiGoldenTest::SetUp() {
    UiTest::SetUp();
    m_device = TestGlDeviceOpen(WIDTH, HEIGHT);
    ASSERT_TRUE(m_device);
    IFrameFontReset();
    frametest::CreateWorldView(0xFF203040u);
    frametest::ClientSize(WIDTH, HEIGHT);
}

void UiGoldenTest::TearDown() {
    // The frames go first, then the fonts and cached art, while the device they drew with is still
    // open.
    UiTest::TearDown();
    IFrameFontReset();
    FrameFlushArtCache();
    HandleCloseSafe((HHandle)m_device);
}

TestGoldenImage UiGoldenTest::Draw() {
    for (int i = 0; i < 4; ++i)
        frametest::Step(16);
    return TestGlDeviceCapture(m_device, WIDTH, HEIGHT);
}

} // namespace uitest
