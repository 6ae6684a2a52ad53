// The clipboard through its back end, and without one.

#include "base/os/osclipboard.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string s_clipboard;
bool s_open = true;

bool TestGetText(char16_t dst[], unsigned dstChars) {
    if (!s_open)
        return false;
    StrCopy(dst, s_clipboard.c_str(), dstChars);
    return true;
}

void TestSetText(const char16_t text[]) {
    if (s_open)
        s_clipboard = text;
}

const OsClipboardBackEnd kBackEnd = {TestGetText, TestSetText};

std::u16string Get(unsigned maxChars) {
    TArray<char16_t> text;
    OsClipboardGetText(maxChars, &text);
    EXPECT_GE(text.Count(), 1u);
    // Exactly one terminator ends the array.
    EXPECT_EQ(0, text.Last());
    EXPECT_EQ(text.Count() - 1, StrLen(text.Data()));
    return text.Data();
}

TEST(OsClipboard, WithoutABackEndThereIsNoClipboard) {
    OsClipboardSetBackEnd(nullptr);
    OsClipboardSetText(u"lost");
    EXPECT_EQ(u"", Get(16));
}

TEST(OsClipboard, TextIsCutToMaxCharsLessOne) {
    OsClipboardSetBackEnd(&kBackEnd);
    OsClipboardSetText(u"hello world");
    EXPECT_EQ(u"hello world", s_clipboard);
    EXPECT_EQ(u"hello world", Get(64));
    EXPECT_EQ(u"hello", Get(6));
    EXPECT_EQ(u"", Get(1));

    // A clipboard that cannot be opened reads as empty and keeps its text.
    s_open = false;
    EXPECT_EQ(u"", Get(64));
    OsClipboardSetText(u"ignored");
    s_open = true;
    EXPECT_EQ(u"hello world", Get(64));
    OsClipboardSetBackEnd(nullptr);
}

TEST(OsClipboard, TheSystemClipboardNeedsTheWindowSystem) {
    OsClipboardSetBackEnd(OsClipboardSystemBackEnd());
    // Before the window system runs there is nothing to open.
    OsClipboardSetText(u"early");
    EXPECT_EQ(u"", Get(64));

    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    const std::u16string text = u"caf\u00e9 \U0001F600 \u4e2d";
    OsClipboardSetText(text.c_str());
    EXPECT_EQ(text, Get(64));
    // A cut never leaves half of a surrogate pair behind.
    EXPECT_EQ(u"caf\u00e9 ", Get(7));
    SDL_Quit();
    EXPECT_EQ(u"", Get(64));
}

TEST(OsClipboardDeathTest, TheArrayMustBeEmptyAndTheLimitGiven) {
    TArray<char16_t> text;
    text.Add(u'x');
    EXPECT_DEATH(OsClipboardGetText(4, &text), "Assertion: !text->Count\\(\\)");
    TArray<char16_t> empty;
    EXPECT_DEATH(OsClipboardGetText(0, &empty), "Assertion: maxChars");
}

} // namespace
