// Plain windows under SDL's dummy video driver: the table, painting read back
// from the window surface, text lines, the message loop and timers.

#include <gtest/gtest.h>

#include "base/os/osfontint.h"
#include "base/os/osinput.h"
#include "base/os/osinputint.h"
#include "base/os/oswindow.h"
#include "base/os/oswindowint.h"
#include "base/rtl/core/log.h"
#include "tests/support/testlog.h"
#include "tests/support/testosinput.h"
#include "tests/support/testsupport.h"
#include "tests/support/testtool.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace osinputtest;

// Stands outside the unnamed namespace so that the test library's templates find it through the
// argument's type. Only equality is defined, which is why the checks below write !(a == b).
inline bool operator==(OsWindowColor a, OsWindowColor b) {
    return a.blue == b.blue && a.green == b.green && a.red == b.red;
}

// Without the casts, fields of one byte would be printed as characters instead of numbers.
inline std::ostream& operator<<(std::ostream& out, OsWindowColor color) {
    return out << "{" << (unsigned)color.blue << ", " << (unsigned)color.green << ", " << (unsigned)color.red
               << "}";
}

namespace {

// Blue comes first and red last, the same order as the bytes of a pixel.
constexpr OsWindowColor RED = {0, 0, 255};

// A window whose operations the test supplies.
class CTestWindow : public COsWindow {
public:
    CTestWindow(unsigned width = 320, unsigned height = 200, bool closeBox = true)
        : COsWindow("test", width, height, closeBox) {}

    // Called from Paint with three bytes a pixel and rows of the given width. While it is empty a
    // paint draws nothing, so a test can create the window first and set this later. What a test
    // captures by reference must still exist at each paint that follows.
    std::function<void(uint8_t[], unsigned)> onPaint;
    // Filled in order of arrival. Creating a window may bring messages of its own, so tests that
    // count entries clear this first.
    std::vector<OsInputMsg> inputs;
    unsigned idles = 0;

protected:
    void Idle() override { ++idles; }
    void Input(const OsInputMsg& msg) override { inputs.push_back(msg); }
    void Paint(uint8_t pixels[], unsigned width) override {
        if (onPaint)
            onPaint(pixels, width);
    }
};

// The window's surface as BGR bytes, rows from the top.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;

    // Finds a pixel in tightly packed rows: in a surface 200 wide, (5, 2) starts at byte (2 * 200
    // + 5) * 3 = 1215. The position is not checked, so callers must stay within width and height.
    OsWindowColor At(int x, int y) const {
        const uint8_t* const pixel = &bytes[((size_t)y * width + x) * 3];
        return OsWindowColor{pixel[0], pixel[1], pixel[2]};
    }
};

// Reads back what was last painted. The window handle is also SDL's window ID, which is how the
// SDL window is found here. Without a surface the result is empty, with width and height 0.
Surface ReadSurface(HOsWindow window) {
    Surface surface;
    SDL_Surface* const sdl = SDL_GetWindowSurface(SDL_GetWindowFromID(window));
    if (!sdl)
        return surface;
    surface.width = sdl->w;
    surface.height = sdl->h;
    surface.bytes.resize((size_t)sdl->w * sdl->h * 3);
    // Converting from whatever format the surface has lets the tests compare fixed BGR bytes. The
    // source uses its own pitch because its rows may be padded; the copy has none, as At()
    // expects.
    SDL_ConvertPixels(sdl->w, sdl->h, sdl->format->format, sdl->pixels, sdl->pitch, SDL_PIXELFORMAT_BGR24,
                      surface.bytes.data(), sdl->w * 3);
    return surface;
}

// The box around every pixel that differs from the face colour; empty
// (right <= left) when none does.
OsWindowRect InkBox(const Surface& surface, const OsWindowRect& within) {
    // Starts inside out, so the first inked pixel sets all four edges. If none is found, right
    // stays below left, which callers test for.
    OsWindowRect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = within.top; y < within.bottom; ++y) {
        for (int x = within.left; x < within.right; ++x) {
            if (surface.At(x, y) == OS_WINDOW_FACE_COLOR)
                continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            // Right and bottom are exclusive: ink in columns 3 to 5 gives left 3 and right 6.
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

// Counts the pixels outside the rectangle that differ from the face colour. With an empty
// rectangle nothing is inside, so it counts all ink in the window; some tests use it that way to
// ask whether anything was drawn.
unsigned InkOutside(const Surface& surface, const OsWindowRect& rect) {
    unsigned count = 0;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            if (!inside && !(surface.At(x, y) == OS_WINDOW_FACE_COLOR))
                ++count;
        }
    }
    return count;
}

// Gives every character the same advance, so that line breaks can be worked out by hand whatever
// font is installed.
int FixedAdvance(uint32_t) {
    return 10;
}

// Takes the event by value and addresses the copy to the window. SDL keeps windowID at the same
// place in its window, key, text and mouse button events, so writing it through the window member
// serves all the kinds pushed here.
void Push(SDL_Event event, HOsWindow window) {
    event.window.windowID = window;
    ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
}

// Pumps the plain windows' loop until no message waits.
void PumpAll() {
    // With a null pointer SDL_PollEvent only tells whether an event waits and leaves it in the
    // queue for the pump to handle. The loop also ends when the pump returns false, which it does
    // once no plain window is left.
    while (SDL_PollEvent(nullptr) && OsWindowPumpMessages(false)) {
    }
}

// Looks for the regular face with the search in force at the time. Tests call it before they set a
// search of their own.
bool HasFontFile() {
    char path[4096];
    return IOsFontFindFile(false, path, sizeof(path));
}

class OsWindow : public testing::Test {
protected:
    // Must be set before the first window starts SDL's video, so that no real display is needed.
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    // The advance procedure, the font search and the input state belong to the process, not to a
    // window. Left in place, they would carry over into the next test.
    void TearDown() override {
        IOsWindowSetAdvanceProc(nullptr);
        IOsFontSetSearch(nullptr);
        IOsInputReset();
    }
};

TEST_F(OsWindow, SizesRoundUpAndFreedRecordsAreReusedFirst) {
    // Both sizes round up to a multiple of 4: 301 becomes 304 and 150 becomes 152. Sizes such as
    // 200 by 100 stay as they are.
    CTestWindow first(301, 150);
    ASSERT_NE(0u, first.GetHandle());
    EXPECT_EQ(304u, first.GetWidth());
    EXPECT_EQ(152u, first.GetHeight());
    int width = 0;
    int height = 0;
    // SDL is asked as well, so that the object's idea of its size and the real window cannot
    // differ unnoticed.
    SDL_GetWindowSize(SDL_GetWindowFromID(first.GetHandle()), &width, &height);
    EXPECT_EQ(304, width);
    EXPECT_EQ(152, height);

    const uint32_t firstIndex = IOsWindowGetIndex(first);
    auto* second = new CTestWindow;
    auto* third = new CTestWindow;
    const uint32_t thirdIndex = IOsWindowGetIndex(*third);
    // The window created last is the current one.
    EXPECT_EQ(third->GetHandle(), OsWindowGetCurrent());
    // The order of the two deletions matters: the third window's record is freed last and must
    // therefore be the one handed out next.
    delete second;
    delete third;
    // The most recently freed record first.
    CTestWindow fourth;
    EXPECT_EQ(thirdIndex, IOsWindowGetIndex(fourth));
    EXPECT_NE(firstIndex, IOsWindowGetIndex(fourth));
    EXPECT_EQ(fourth.GetHandle(), OsWindowGetCurrent());

    // Destroying the window keeps the object; the current window is forgotten.
    EXPECT_TRUE(fourth.DestroyWindow());
    // A second call finds no window and reports false, while the object itself stays usable.
    EXPECT_FALSE(fourth.DestroyWindow());
    EXPECT_EQ(0u, fourth.GetHandle());
    EXPECT_EQ(0u, OsWindowGetCurrent());
    // The first window still exists, so the loop goes on; after it is destroyed too, the pump
    // returns false.
    EXPECT_TRUE(OsWindowPumpMessages(false));
    first.DestroyWindow();
    EXPECT_FALSE(OsWindowPumpMessages(false));
}

TEST_F(OsWindow, PaintShowsTheBitmapAndTheText) {
    if (!HasFontFile())
        return TestLackTool("a font file (fonts-dejavu-core)");
    CTestWindow window(200, 100);
    // The sign of the height does not show in the height reported back: -11 gives 11 and 18 gives
    // 18, as the font test below checks.
    const unsigned font = window.AddFont(-20, false, false);
    // A known 8 x 4 bitmap at (10, 6): every pixel a colour of its own.
    const OsWindowRect text = {40, 40, 190, 80};
    window.onPaint = [&](uint8_t pixels[], unsigned width) {
        for (unsigned y = 0; y < 4; ++y) {
            for (unsigned x = 0; x < 8; ++x) {
                // Pixel (10, 6) in a window 200 wide starts at byte (6 * 200 + 10) * 3 = 3630.
                uint8_t* const pixel = pixels + ((6 + y) * width + 10 + x) * 3;
                // The largest values are 7 * 30 = 210 and 3 * 60 = 180, so nothing wraps in a byte
                // and the 32 colours stay distinct.
                pixel[0] = (uint8_t)(x * 30);
                pixel[1] = (uint8_t)(y * 60);
                pixel[2] = 7;
            }
        }
        const char* next = nullptr;
        window.DrawTextLine(font, RED, text, 0, "Kestrune", &next);
        // The whole line was taken, so the rest begins at the terminating null.
        EXPECT_STREQ("", next);
    };
    // Paints before it returns, so the surface can be read without running the message loop.
    window.Redraw();

    const Surface surface = ReadSurface(window.GetHandle());
    ASSERT_EQ(200, surface.width);
    ASSERT_EQ(100, surface.height);
    for (unsigned y = 0; y < 4; ++y) {
        for (unsigned x = 0; x < 8; ++x) {
            const OsWindowColor pixel = surface.At(10 + x, 6 + y);
            EXPECT_EQ((OsWindowColor{(uint8_t)(x * 30), (uint8_t)(y * 60), 7}), pixel) << x << "," << y;
        }
    }
    // The same 8 x 4 pixels as above, with exclusive right and bottom edges. It does not overlap
    // the text's rectangle, so the two checks cannot disturb each other.
    const OsWindowRect bitmap = {10, 6, 18, 10};
    const OsWindowRect ink = InkBox(surface, text);
    ASSERT_LT(ink.left, ink.right) << "no text was drawn";
    // Left-aligned at the top, and some pixels wholly covered.
    EXPECT_LE(ink.left, text.left + 3);
    EXPECT_LE(ink.top, text.top + 8);
    bool solid = false;
    for (int y = ink.top; y < ink.bottom; ++y) {
        for (int x = ink.left; x < ink.right; ++x)
            solid = solid || surface.At(x, y) == RED;
    }
    // Smoothed edges mix the text colour with the background. Only a wholly covered pixel has
    // exactly the requested red, so one such pixel proves that the colour arrives unmixed.
    EXPECT_TRUE(solid);
    // Nothing outside the bitmap and the text's rectangle.
    unsigned outside = 0;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            const bool inBitmap =
                x >= bitmap.left && x < bitmap.right && y >= bitmap.top && y < bitmap.bottom;
            const bool inText = x >= text.left && x < text.right && y >= text.top && y < text.bottom;
            if (!inBitmap && !inText && !(surface.At(x, y) == OS_WINDOW_FACE_COLOR))
                ++outside;
        }
    }
    EXPECT_EQ(0u, outside);
}

TEST_F(OsWindow, TextIsAlignedInItsRectangleAndClippedToIt) {
    if (!HasFontFile())
        return TestLackTool("a font file (fonts-dejavu-core)");
    struct Case {
        uint32_t flags;
        const char* text;
    };
    const Case cases[] = {
        {0, "Left"},
        {OS_TEXT_RIGHT, "Right"},
        {OS_TEXT_CENTER | OS_TEXT_VCENTER, "Middle"},
        {OS_TEXT_BOTTOM, "Bottom"},
        {0, "A line much too long for its narrow rectangle"},
    };
    const OsWindowRect rect = {20, 10, 180, 90};
    for (const Case& test : cases) {
        // A new window for each case, so that ink from the case before cannot widen the box that
        // is measured.
        CTestWindow window(200, 100);
        const unsigned font = window.AddFont(16, false, false);
        window.onPaint = [&](uint8_t[], unsigned) {
            window.DrawTextLine(font, RED, rect, test.flags, test.text, nullptr);
        };
        window.Redraw();
        const Surface surface = ReadSurface(window.GetHandle());
        // The box is searched only inside the rectangle; ink that escaped it is caught by the
        // separate count below.
        const OsWindowRect ink = InkBox(surface, rect);
        ASSERT_LT(ink.left, ink.right) << test.text;
        EXPECT_EQ(0u, InkOutside(surface, rect)) << test.text;
        // For this rectangle the centre is (20 + 180) / 2 = 100 across and (10 + 90) / 2 = 50
        // down. The tolerances allow for the blank space a font leaves around its letters.
        const int midX = (ink.left + ink.right) / 2;
        const int midY = (ink.top + ink.bottom) / 2;
        // Left and top have no flag of their own: they apply when neither the right nor the centre
        // flag, or neither the bottom nor the vertical centre flag, is set.
        if (test.flags & OS_TEXT_RIGHT)
            EXPECT_GE(ink.right, rect.right - 3) << test.text;
        else if (test.flags & OS_TEXT_CENTER)
            EXPECT_NEAR((rect.left + rect.right) / 2, midX, 3) << test.text;
        else
            EXPECT_LE(ink.left, rect.left + 3) << test.text;
        // "Bottom" has no letter that reaches below the baseline, so its ink ends some pixels
        // above the edge.
        if (test.flags & OS_TEXT_BOTTOM)
            EXPECT_GE(ink.bottom, rect.bottom - 8) << test.text;
        else if (test.flags & OS_TEXT_VCENTER)
            EXPECT_NEAR((rect.top + rect.bottom) / 2, midY, 4) << test.text;
        else
            EXPECT_LE(ink.top, rect.top + 6) << test.text;
    }
}

TEST_F(OsWindow, WrappedLinesBreakAfterSpacesAndBetweenCjkCharacters) {
    struct Case {
        const char* text;
        int32_t width; // 10 pixels a character
        uint32_t flags;
        // What is left for the next line; empty when the text is used up.
        const char* next;
    };
    // With 10 pixels a character the breaks can be counted. In 40 pixels "ab c" fits, and since
    // that cuts a word the line goes back to the space, leaving "cd". In 25 pixels only two
    // characters fit, as a third would need 30.
    const Case cases[] = {
        {"ab cd", 40, OS_TEXT_WRAP, "cd"},      // "ab " drawn: back to after the space
        {"ab cd", 20, OS_TEXT_WRAP, "cd"},      // the cut is at the space: "ab"
        {"ab cd", 50, OS_TEXT_WRAP, ""},        // all fits
        {"ab  cd", 40, OS_TEXT_WRAP, "cd"},     // after the last space
        {"abcdef", 30, OS_TEXT_WRAP, "def"},    // no space: the word is broken
        {" abcdef", 30, OS_TEXT_WRAP, "cdef"},  // a leading space is no break
        {"abc", 5, OS_TEXT_WRAP, "bc"},         // one character at least
        {"ab cd", 10, 0, ""},                   // without wrapping the line is clipped
        {"one\ntwo", 100, OS_TEXT_WRAP, "two"}, // a line ends at its line feed
        {"one  \n\ntwo", 100, 0, "\ntwo"},      // spaces and one line feed skipped
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99", 25, OS_TEXT_WRAP,
         "\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99"},                                       // CJK breaks anywhere
        {"abc\xE6\x97\xA5\xE6\x9C\xAC", 35, OS_TEXT_WRAP, "\xE6\x97\xA5\xE6\x9C\xAC"},  // before an ideograph
        {"abc\xE6\x97\xA5\xE6\x9C\xAC", 25, OS_TEXT_WRAP, "c\xE6\x97\xA5\xE6\x9C\xAC"}, // inside a Latin word
        {"ab \xE3\x81\x8B\xE3\x81\xAA", 45, OS_TEXT_WRAP, "\xE3\x81\xAA"},              // kana after a space
        {"a\xFF\xFE"
         "bc",
         20, OS_TEXT_WRAP,
         "\xFE"
         "bc"}, // stray bytes count one character each
    };
    IOsWindowSetAdvanceProc(FixedAdvance);
    CTestWindow window;
    const unsigned font = window.AddFont(-12, false, false);
    for (const Case& test : cases) {
        // Cleared for each case, so that the check for null below proves that this paint ran and
        // set it.
        const char* next = nullptr;
        window.onPaint = [&](uint8_t[], unsigned) {
            // The rectangle is 50 high throughout; only its width decides where the line breaks.
            window.DrawTextLine(font, RED, OsWindowRect{0, 0, test.width, 50}, test.flags, test.text, &next);
        };
        window.Redraw();
        ASSERT_NE(nullptr, next) << test.text;
        EXPECT_STREQ(test.next, next) << test.text << " in " << test.width;
    }
}

TEST_F(OsWindow, TextNeedsAPaintAndAKnownFont) {
    IOsWindowSetAdvanceProc(FixedAdvance);
    CTestWindow window;
    const unsigned font = window.AddFont(-12, true, true);
    const char text[] = "ab cd";
    const char* next = nullptr;
    // Called outside a paint, when there is nothing to draw into: the text is not advanced.
    window.DrawTextLine(font, RED, OsWindowRect{0, 0, 30, 20}, OS_TEXT_WRAP, text, &next);
    // Compares the pointers, not the characters: the rest must be the very start of the text.
    EXPECT_EQ(text, next);
    EXPECT_EQ(0, window.GetTextWidth(font, text));
    // Starts at -1, a value that neither outcome below produces, so a paint that never ran is
    // noticed.
    int width = -1;
    window.onPaint = [&](uint8_t[], unsigned) {
        // One font was added, so the index after it names none.
        window.DrawTextLine(font + 1, RED, OsWindowRect{0, 0, 30, 20}, OS_TEXT_WRAP, text, &next);
        width = window.GetTextWidth(font, text);
    };
    window.Redraw();
    EXPECT_EQ(text, next);
    // Five characters of 10 pixels each, or 0 when no font file could be loaded: the fixed advance
    // does not stand in for a missing font.
    EXPECT_EQ(HasFontFile() ? 50 : 0, width);
}

TEST_F(OsWindow, FontsKeepTheirHeightAndHaveASizeClassOnlyForNationalTexts) {
    // Both variables outrank LANG, so they must be gone for the locales set below to take effect.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    CTestWindow window;
    const int heights[] = {-11, 12, -17, 18, 25};
    // Indices are given out in order from 0.
    for (unsigned font = 0; font < std::size(heights); ++font)
        EXPECT_EQ(font, window.AddFont(heights[font], font % 2 == 0, false));
    EXPECT_EQ(11u, window.GetFontHeight(0));
    EXPECT_EQ(18u, window.GetFontHeight(3));
    struct Case {
        const char* locale;
        // One class for each height above. The heights are chosen on both sides of the limits:
        // outside English and the C locale, 11 gives 1, 12 and 17 give 2, 18 and 25 give 3.
        unsigned classes[5];
    };
    const Case cases[] = {
        {"en_US.UTF-8", {0, 0, 0, 0, 0}},
        {"C", {0, 0, 0, 0, 0}},
        {"de_DE.UTF-8", {1, 2, 2, 3, 3}},
        {"ja_JP.UTF-8", {1, 2, 2, 3, 3}},
    };
    for (const Case& test : cases) {
        // The fonts were added before this, so the class must follow the locale at the time of the
        // question, not the one in force when the font was added.
        setenv("LANG", test.locale, 1);
        for (unsigned font = 0; font < std::size(heights); ++font)
            EXPECT_EQ(test.classes[font], window.GetFontSizeClass(font))
                << test.locale << " " << heights[font];
    }
    // Five fonts have the indices 0 to 4, so 5 is the first one refused.
    EXPECT_DEATH(window.GetFontHeight(5), "Assertion: index < m_count");
    EXPECT_DEATH(window.GetFontSizeClass(5), "Assertion: index < m_count");
}

TEST_F(OsWindow, ANeededFontThatIsMissingIsLoggedAndDrawsNothing) {
    const std::string empty = TestGetTempDir() + "/nofonts";
    std::filesystem::create_directories(empty);
    const char* const noFiles[] = {"/nonexistent/DejaVuSans.ttf", nullptr};
    const char* const folders[] = {empty.c_str(), nullptr};
    // The regular files, the bold files and the folders to look through, each list ended by a null
    // pointer. None of them leads to a font here.
    const IOsFontSearch search = {noFiles, noFiles, folders};
    IOsFontSetSearch(&search);

    CTestLogCapture log;
    CTestWindow window;
    // Adding the font reports the missing file but still returns an index, and drawing with that
    // index must do nothing.
    const unsigned font = window.AddFont(-12, false, false);
    EXPECT_LE(1u, log.CountLines("No font file"));

    const char text[] = "abc";
    const char* next = nullptr;
    window.onPaint = [&](uint8_t[], unsigned) {
        window.DrawTextLine(font, RED, OsWindowRect{0, 0, 100, 20}, 0, text, &next);
    };
    window.Redraw();
    EXPECT_EQ(text, next);
    // The empty rectangle makes this count every inked pixel of the window.
    EXPECT_EQ(0u, InkOutside(ReadSurface(window.GetHandle()), OsWindowRect{0, 0, 0, 0}));
}

TEST_F(OsWindow, TheFontFileIsFoundInTheFontFolders) {
    if (!HasFontFile())
        return TestLackTool("a font file (fonts-dejavu-core)");
    char system[4096];
    // Taken with the normal search, before it is replaced below, to get a real font file to copy.
    ASSERT_TRUE(IOsFontFindFile(false, system, sizeof(system)));
    // Installed under a folder of its own, in no fixed place; another face
    // that sorts first is not preferred to it.
    const std::string folder = TestGetTempDir() + "/fonts";
    std::filesystem::create_directories(folder + "/truetype/dejavu");
    std::filesystem::copy_file(system, folder + "/truetype/dejavu/DejaVuSans.ttf");
    // The same font under another name: only the file name can decide which of the two is chosen.
    std::filesystem::copy_file(system, folder + "/AAA.ttf");
    const char* const noFiles[] = {"/nonexistent/DejaVuSans.ttf", nullptr};
    const char* const noBoldFiles[] = {"/nonexistent/DejaVuSans-Bold.ttf", nullptr};
    const char* const folders[] = {folder.c_str(), nullptr};
    const IOsFontSearch search = {noFiles, noBoldFiles, folders};
    IOsFontSetSearch(&search);
    char found[4096];
    ASSERT_TRUE(IOsFontFindFile(false, found, sizeof(found)));
    EXPECT_EQ(folder + "/truetype/dejavu/DejaVuSans.ttf", found);
    // No bold face anywhere: bold is drawn from the regular one.
    EXPECT_FALSE(IOsFontFindFile(true, found, sizeof(found)));

    // Any face at all when the preferred one is nowhere.
    std::filesystem::remove(folder + "/truetype/dejavu/DejaVuSans.ttf");
    IOsFontSetSearch(&search);
    ASSERT_TRUE(IOsFontFindFile(false, found, sizeof(found)));
    EXPECT_EQ(folder + "/AAA.ttf", found);

    CTestWindow window;
    // Asks for bold while only a regular face can be found.
    const unsigned font = window.AddFont(-16, true, false);
    window.onPaint = [&](uint8_t[], unsigned) {
        window.DrawTextLine(font, RED, OsWindowRect{0, 0, 200, 40}, 0, "Bold", nullptr);
    };
    window.Redraw();
    // Checks only that something was drawn, not how heavy the strokes are.
    EXPECT_GT(InkOutside(ReadSurface(window.GetHandle()), OsWindowRect{0, 0, 0, 0}), 0u);
}

TEST_F(OsWindow, AWindowMustNotBeDestroyedWhilePainting) {
    // The whole block runs in the child process of the death test, so the window is created there
    // too and this process keeps nothing of it.
    EXPECT_DEATH(
        {
            auto* window = new CTestWindow;
            window->onPaint = [window](uint8_t[], unsigned) { delete window; };
            window->Redraw();
        },
        "Assertion: !data->memDc");
}

TEST_F(OsWindow, EventsReachTheirWindowFromEitherPump) {
    CTestWindow window;
    CTestWindow other;
    // A window that is not a plain window: the game window.
    SDL_Window* const game = SDL_CreateWindow("game", 0, 0, 64, 64, 0);
    ASSERT_NE(nullptr, game);
    const uint32_t gameId = SDL_GetWindowID(game);
    PumpAll();
    window.inputs.clear();
    other.inputs.clear();
    // Empties the game's input queue of what creating the windows left there. The vector serves
    // only as scratch space and is cleared right after.
    while (OsInputGetMessage(&window.inputs.emplace_back())) {
    }
    window.inputs.clear();

    Push(KeyDown(SDL_SCANCODE_A), window.GetHandle());
    Push(Text("x"), window.GetHandle());
    Push(Press(SDL_BUTTON_LEFT, 5, 6), other.GetHandle());
    // Handled by the plain windows' pump in the next line, which must pass it on and not drop it:
    // the game reads it at the end of the test.
    Push(KeyDown(SDL_SCANCODE_B), gameId);
    PumpAll();
    // The key down and the character, but neither the other window's click nor the game's key.
    ASSERT_EQ(2u, window.inputs.size());
    EXPECT_EQ(OS_INPUT_KEY_DOWN, window.inputs[0].kind);
    EXPECT_EQ(OS_KEY_A, window.inputs[0].value);
    EXPECT_EQ(OS_INPUT_CHAR, window.inputs[1].kind);
    EXPECT_EQ((uint32_t)'x', window.inputs[1].value);
    ASSERT_EQ(1u, other.inputs.size());
    EXPECT_EQ(OS_INPUT_BUTTON_DOWN, other.inputs[0].kind);
    EXPECT_EQ(5, other.inputs[0].x);

    // The game window's pump hands the plain windows theirs too.
    Push(KeyDown(SDL_SCANCODE_C), window.GetHandle());
    bool quit = false;
    while (OsInputPumpMessages(&quit)) {
    }
    ASSERT_EQ(3u, window.inputs.size());
    // The key values follow the alphabet, so C is two after A.
    EXPECT_EQ(OS_KEY_A + 2, window.inputs[2].value);

    // The game window got only its own.
    std::vector<uint32_t> gameKeys;
    OsInputMsg msg = {};
    while (OsInputGetMessage(&msg)) {
        if (msg.kind == OS_INPUT_KEY_DOWN)
            gameKeys.push_back(msg.value);
    }
    // B alone: A and C went to the plain window, whichever pump handled them.
    EXPECT_EQ(std::vector<uint32_t>{OS_KEY_A + 1}, gameKeys);
    SDL_DestroyWindow(game);
}

TEST_F(OsWindow, ANewWindowPaintsAtTheFirstTurnOfTheLoop) {
    CTestWindow window;
    unsigned paints = 0;
    window.onPaint = [&paints](uint8_t[], unsigned) { ++paints; };
    PumpAll();
    // Nobody asked for this paint; a new window starts out in need of one.
    EXPECT_EQ(1u, paints);
    window.Redraw();
    EXPECT_EQ(2u, paints);
    // Not once the window is gone.
    window.DestroyWindow();
    // The object outlives its window, so the call is allowed and simply paints nothing.
    window.Redraw();
    EXPECT_EQ(2u, paints);
}

TEST_F(OsWindow, IdleRunsWhenNoMessageWaits) {
    CTestWindow window;
    PumpAll();
    // The pumping above may have run idle passes of its own.
    window.idles = 0;
    EXPECT_TRUE(OsWindowPumpMessages(false));
    EXPECT_EQ(1u, window.idles);
    // A waiting message is handled without an idle pass, even when waiting.
    Push(KeyDown(SDL_SCANCODE_A), window.GetHandle());
    // True lets the pump wait for a message. One is already there, so it returns at once.
    EXPECT_TRUE(OsWindowPumpMessages(true));
    EXPECT_EQ(1u, window.idles);
    EXPECT_EQ(1u, window.inputs.size());
}

TEST_F(OsWindow, TheCloseBoxClosesOnlyWindowsThatHaveOne) {
    CTestWindow fixed(100, 100, false);
    CTestWindow closable(100, 100, true);
    // Kept beforehand because the object's handle becomes 0 when the window closes.
    const HOsWindow closableId = closable.GetHandle();
    Push(Window(SDL_WINDOWEVENT_CLOSE), fixed.GetHandle());
    Push(Window(SDL_WINDOWEVENT_CLOSE), closable.GetHandle());
    PumpAll();
    EXPECT_NE(0u, fixed.GetHandle());
    EXPECT_EQ(0u, closable.GetHandle());
    // The SDL window itself is gone too, not just the object's handle to it.
    EXPECT_EQ(nullptr, SDL_GetWindowFromID(closableId));
}

TEST_F(OsWindow, TimerTicksArriveWhileTheTimerRunsAndDoNotPileUp) {
    CTestWindow window;
    PumpAll();
    window.inputs.clear();
    // A tick without a running timer is dropped.
    IOsWindowPostTimer(window.GetHandle());
    PumpAll();
    EXPECT_TRUE(window.inputs.empty());

    // The interval is long, so that the ticks counted here are the posted ones and not the timer's
    // own.
    window.SetTimer(60000);
    IOsWindowPostTimer(window.GetHandle());
    // The second tick finds the first still waiting and is merged with it: two posts arrive as one
    // message.
    IOsWindowPostTimer(window.GetHandle());
    PumpAll();
    ASSERT_EQ(1u, window.inputs.size());
    EXPECT_EQ(OS_INPUT_TIMER, window.inputs[0].kind);

    window.KillTimer();
    IOsWindowPostTimer(window.GetHandle());
    PumpAll();
    // Still the one from before: the tick posted after the timer was stopped is dropped.
    EXPECT_EQ(1u, window.inputs.size());
}

TEST_F(OsWindow, CentringKeepsTheWindowOnTheScreen) {
    SDL_Rect screen = {};
    CTestWindow small(301, 150);
    // Asked only after the first window exists, because SDL knows its displays only once its video
    // has started.
    ASSERT_EQ(0, SDL_GetDisplayBounds(0, &screen)) << SDL_GetError();
    CTestWindow wide((unsigned)screen.w + 200, 100);
    for (const CTestWindow* window : {&small, &wide}) {
        SDL_Window* const sdl = SDL_GetWindowFromID(window->GetHandle());
        // Moves the window away first, so that a call that did nothing would be noticed.
        SDL_SetWindowPosition(sdl, 7, 9);
        OsWindowCenter(window->GetHandle());
        int x = -1;
        int y = -1;
        SDL_GetWindowPosition(sdl, &x, &y);
        const int width = (int)window->GetWidth();
        // The small window is 304 wide after rounding. For the wide one the formula would give
        // about -100, so its left edge is put at the screen's edge instead.
        EXPECT_EQ(width <= screen.w ? (screen.w - width) / 2 : 0, x - screen.x);
        EXPECT_EQ((screen.h - (int)window->GetHeight()) / 2, y - screen.y);
    }
    // Not a window: nothing happens.
    OsWindowCenter(0);
    OsWindowMinimize(0);
    OsWindowRestore(0);
}

} // namespace
