// Titles and hot-key texts: coded strings decoded in the background by the
// text system, decoded again for a new font set (titles only), and dropped
// with their frame, pending decodes included.
#include "engine/frame/tests/frtestutil.h"

#include "engine/text/text.h"
#include "engine/text/textdecode.h"
#include "engine/text/textfile.h"

#include "tests/support/testsupport.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Each test reads its strings from string files of its own, which the text
// system's cache has not seen: the first decode of each waits for a read.
constexpr uint32_t PER_FILE = 16;
constexpr uint32_t FILES = 8;
constexpr uint32_t LANGUAGES = 2;

char16_t s_pathStore[LANGUAGES][FILES][256];
const char16_t* s_paths[LANGUAGES][FILES];

HFile Fetch(const char16_t path[], uint32_t* error) {
    return FileOpen(path, FILE_OPEN_READ, error);
}

uint32_t IdIn(uint32_t file, uint32_t index) {
    return file * PER_FILE + index;
}

// Writes string file `file` of a language with the texts of its ids.
void WriteStrings(uint32_t language, uint32_t file, const std::map<uint32_t, std::u16string>& texts) {
    std::vector<const char16_t*> list(PER_FILE, nullptr);
    for (const auto& [id, text] : texts)
        list[id - file * PER_FILE] = text.c_str();
    const TextFileSource source = {file * PER_FILE, PER_FILE, list.data(),
                                   nullptr,         0,        TEXT_STRING_KEY_DEFAULT};
    TArray<uint8_t> bytes;
    ASSERT_TRUE(TextFileWrite(source, &bytes));
    const std::string path =
        TestTempPath("title-strings-" + std::to_string(language) + "-" + std::to_string(file) + ".bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
}

// Every string file path, whether written or not (a missing one is logged
// and its ids show as placeholders).
void SetPaths() {
    for (uint32_t language = 0; language < LANGUAGES; ++language) {
        for (uint32_t file = 0; file < FILES; ++file) {
            const std::u16string path = TestWiden(TestTempPath("title-strings-" + std::to_string(language) +
                                                               "-" + std::to_string(file) + ".bin"));
            ASSERT_LT(path.size(), std::size(s_pathStore[language][file]));
            std::copy(path.begin(), path.end(), s_pathStore[language][file]);
            s_pathStore[language][file][path.size()] = 0;
            s_paths[language][file] = s_pathStore[language][file];
        }
        TextSetLanguageFiles(language, FILES, s_paths[language]);
    }
    TextSetFileLoader(Fetch, PER_FILE);
}

std::u16string Title(FrameId frame) {
    return FrameGetTitleText(frame);
}

std::u16string Hotkey(FrameId frame) {
    return FrameGetHotkeyText(frame);
}

// The coded string of a text id without parameters, kept by the caller.
std::u16string Coded(uint32_t id) {
    return TextEncode(id);
}

// Runs the text system's upkeep until the condition holds.
template <class Condition>
bool DecodeUntil(Condition condition) {
    return TestWaitUntil([&condition] {
        TextUpdate(16);
        return condition();
    });
}

bool ContentInvalid(FrameId frame) {
    return IFrameGet(frame)->content.invalidLayers != 0;
}

class FrameTitleTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        SetPaths();
        TextSetLanguage(0);
        m_frame = Place(m_root, {10, 10}, {100, 50});
        Settle();
    }

    // Frames are placed and whatever their content waits for is built.
    static void Settle() {
        FrameLayoutPass();
        IFrameContentTick(0);
    }
    void TearDown() override {
        TextSetLanguage(0);
        TextReleaseTempBuffers();
        FrameTest::TearDown();
    }

    FrameId m_frame = 0;
};

TEST_F(FrameTitleTest, TextsShowOnceDecodedAndTheContentIsRebuilt) {
    WriteStrings(0, 0, {{IdIn(0, 1), u"Inventory"}, {IdIn(0, 2), u"I"}});
    EXPECT_EQ(u"", Title(m_frame));
    EXPECT_EQ(u"", Hotkey(m_frame));

    FrameSetTitle(m_frame, Coded(IdIn(0, 1)).c_str());
    FrameSetHotkey(m_frame, Coded(IdIn(0, 2)).c_str());
    // Nothing to show while the string file is read.
    EXPECT_EQ(u"", Title(m_frame));
    EXPECT_FALSE(ContentInvalid(m_frame));
    ASSERT_TRUE(DecodeUntil([this] { return !Hotkey(m_frame).empty(); }));
    EXPECT_EQ(u"Inventory", Title(m_frame));
    EXPECT_EQ(u"I", Hotkey(m_frame));
    EXPECT_TRUE(ContentInvalid(m_frame));

    // Text the cache holds arrives at once.
    Settle();
    FrameSetTitle(m_frame, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Bag", 0));
    EXPECT_EQ(u"Bag", Title(m_frame));
    EXPECT_EQ(u"I", Hotkey(m_frame));
    EXPECT_TRUE(ContentInvalid(m_frame));

    // Another frame has none of these texts.
    const FrameId other = Place(m_root, {200, 10}, {100, 50});
    EXPECT_EQ(u"", Title(other));
    EXPECT_EQ(u"", Hotkey(other));
}

// A new font set decodes every title again in the current language; the
// hot-key texts stay as they are.
TEST_F(FrameTitleTest, ANewFontSetDecodesTheTitlesAgain) {
    const uint32_t title = IdIn(1, 1);
    const uint32_t hotkey = IdIn(1, 2);
    WriteStrings(0, 1, {{title, u"Inventory"}, {hotkey, u"I"}});
    WriteStrings(1, 1, {{title, u"Inventar"}, {hotkey, u"J"}});
    const FrameId second = Place(m_root, {200, 10}, {100, 50});
    FrameSetTitle(m_frame, Coded(title).c_str());
    FrameSetHotkey(m_frame, Coded(hotkey).c_str());
    FrameSetHotkey(second, Coded(hotkey).c_str());
    ASSERT_TRUE(DecodeUntil([&] { return !Title(m_frame).empty() && !Hotkey(second).empty(); }));

    TextSetLanguage(1);
    Settle();
    FrameSetFontSet(0, FRAME_FONT_SET_KEEP);
    ASSERT_TRUE(DecodeUntil([this] { return Title(m_frame) == u"Inventar"; }));
    EXPECT_TRUE(ContentInvalid(m_frame));
    EXPECT_EQ(u"I", Hotkey(m_frame));
    EXPECT_EQ(u"I", Hotkey(second));
    EXPECT_FALSE(ContentInvalid(second));
    // Set again, a hot-key text decodes in the new language.
    FrameSetHotkey(second, Coded(hotkey).c_str());
    EXPECT_EQ(u"J", Hotkey(second));
}

// Only the newest text of a frame shows: a decode still running for an
// older one is dropped, whether it would have come before the newer one or
// after it.
TEST_F(FrameTitleTest, ANewerTitleIsNotOverwrittenByAnOlderDecode) {
    WriteStrings(0, 2, {{IdIn(2, 1), u"Older"}, {IdIn(2, 2), u"Newer"}});
    WriteStrings(0, 3, {{IdIn(3, 1), u"Oldest"}});

    // Both wait for the same file.
    FrameSetTitle(m_frame, Coded(IdIn(2, 1)).c_str());
    FrameSetTitle(m_frame, Coded(IdIn(2, 2)).c_str());
    ASSERT_TRUE(DecodeUntil([this] { return !Title(m_frame).empty(); }));
    EXPECT_EQ(u"Newer", Title(m_frame));

    // The older waits for a file, the newer is decoded at once.
    FrameSetHotkey(m_frame, Coded(IdIn(3, 1)).c_str());
    FrameSetHotkey(m_frame, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Ctrl+B", 0));
    EXPECT_EQ(u"Ctrl+B", Hotkey(m_frame));
    // The file arrives: a decode of its string shows that it was read.
    std::u16string probe;
    TextDecode(
        Coded(IdIn(3, 1)).c_str(),
        [](void* param, const char16_t text[]) { *static_cast<std::u16string*>(param) = text; }, &probe);
    ASSERT_TRUE(DecodeUntil([&probe] { return !probe.empty(); }));
    EXPECT_EQ(u"Ctrl+B", Hotkey(m_frame));
}

// A frame's texts go with it; its pending decodes deliver nothing, not even
// to a new frame that gets its id again.
TEST_F(FrameTitleTest, TheTextsGoWithTheFrame) {
    WriteStrings(0, 4, {{IdIn(4, 1), u"Gone"}, {IdIn(4, 2), u"G"}});
    const uint32_t before = IFrameNonClientTextCount();
    FrameSetTitle(m_frame, Coded(IdIn(4, 1)).c_str());
    FrameSetHotkey(m_frame, Coded(IdIn(4, 2)).c_str());
    EXPECT_EQ(before + 1, IFrameNonClientTextCount());
    FrameDestroy(m_frame);
    EXPECT_EQ(before, IFrameNonClientTextCount());

    // The new frame's title is there at once: a late result for the old
    // frame would replace it.
    const FrameId old = m_frame;
    IFrameIdReturn();
    const FrameId next = Place(m_root, {10, 10}, {100, 50});
    EXPECT_EQ(old, next);
    FrameSetTitle(next, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Kept", 0));
    std::u16string probe;
    TextDecode(
        Coded(IdIn(4, 1)).c_str(),
        [](void* param, const char16_t text[]) { *static_cast<std::u16string*>(param) = text; }, &probe);
    ASSERT_TRUE(DecodeUntil([&probe] { return !probe.empty(); }));
    EXPECT_EQ(u"Kept", Title(next));
    EXPECT_EQ(u"", Hotkey(next));
    FrameDestroy(next);
    EXPECT_EQ(before, IFrameNonClientTextCount());
}

TEST_F(FrameTitleTest, Misuse) {
    EXPECT_DEATH(FrameSetTitle(m_frame, nullptr), "Assertion: encodedTitle");
    EXPECT_DEATH(FrameSetHotkey(m_frame, nullptr), "Assertion: encodedHotkey");
    EXPECT_DEATH(FrameSetTitle(0, Coded(TEXT_ID_SPACE).c_str()), "Assertion: frameId");
    EXPECT_DEATH(FrameGetTitleText(0), "Assertion: frameId");
}

// Anyone may ask any frame for its title, one with only a hot-key text too.
TEST_F(FrameTitleTest, AFrameWithAHotkeyAndNoTitleHasAnEmptyTitle) {
    FrameSetHotkey(m_frame, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Ctrl+B", 0));
    EXPECT_EQ(u"Ctrl+B", Hotkey(m_frame));
    EXPECT_EQ(u"", Title(m_frame));
    FrameSetTitle(m_frame, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Bag", 0));
    EXPECT_EQ(u"Bag", Title(m_frame));
}

} // namespace
