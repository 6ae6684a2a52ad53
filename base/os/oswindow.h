// Plain windows: small fixed-size windows that show one bitmap and text.
//
// Before the game's graphics device exists (while the program checks its
// installation, patches and updates itself) it shows small windows drawn in
// software: a window centred on the screen whose whole client area is one
// 24-bit bitmap that the owner paints and writes text into. COsWindow is the
// base class of such windows; the owner derives from it and overrides the
// idle, input and paint operations. OsWindowPumpMessages runs their message
// loop.
//
// The bitmap: 3 bytes per pixel in blue, green, red order, rows from the top,
// width * 3 bytes per row (widths are multiples of 4, so rows need no
// padding). Text is drawn with the fonts of the window (AddFont) and only
// while the window is being painted.
//
// Only the thread that created the windows uses them; nothing is locked.
#pragma once

#include "base/os/osinput.h"

#include <cstdint>

// A window of the system: its id, 0 for none. The same ids name the game
// window, so the window-wide calls below take any of the program's windows.
using HOsWindow = uint32_t;

// A colour of the bitmap, in the bitmap's byte order.
struct OsWindowColor {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
};

// Client pixels; right and bottom are exclusive.
struct OsWindowRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The colour every drawing starts from (the system's button face).
constexpr OsWindowColor OS_WINDOW_FACE_COLOR = {240, 240, 240};

// DrawTextLine flags.
enum : uint32_t {
    OS_TEXT_CENTER = 1,  // centre horizontally
    OS_TEXT_RIGHT = 2,   // right-align
    OS_TEXT_VCENTER = 4, // centre vertically
    OS_TEXT_BOTTOM = 8,  // bottom-align
    OS_TEXT_WRAP = 16,   // wrap at the rectangle's width (and do not clip)
};

// Windows larger than this on either side are refused by assertion.
constexpr unsigned OS_WINDOW_MAX_SIDE = 8192;

class COsWindow {
public:
    // Creates the window centred on the screen, with a client area of width x
    // height pixels, each rounded up to a multiple of 4, and a close box when
    // asked. The title is UTF-8. When the system cannot make the window the
    // failure is logged and the object lives on without one (GetHandle 0).
    COsWindow(const char title[], unsigned width, unsigned height, bool closeBox);
    // Deletes the bitmap and the fonts and destroys the window. Not while the
    // window is being painted.
    virtual ~COsWindow();

    COsWindow(const COsWindow&) = delete;
    COsWindow& operator=(const COsWindow&) = delete;

    // Destroys the window only; the object and its fonts stay. False when
    // there was no window.
    bool DestroyWindow();
    // The window, or 0 once it was destroyed (or the user closed it).
    HOsWindow GetHandle() const;
    unsigned GetWidth() const;
    unsigned GetHeight() const;

    // Starts (or restarts) the window's timer: every interval the input
    // operation receives an OS_INPUT_TIMER record.
    void SetTimer(unsigned intervalMs);
    void KillTimer();

    // Adds a font of the given height in pixels: a negative height is the
    // character height, a positive one the cell height (ascent and descent).
    // Answers its index. A font that cannot be made is logged and kept as an
    // index that draws nothing.
    unsigned AddFont(int height, bool bold, bool underline);
    // The magnitude of the height asked for.
    unsigned GetFontHeight(unsigned font) const;
    // The size class that picks a localised text's variant: 1 for heights up
    // to 11, 2 for 12 to 17, 3 above; 0 for every font when the user's
    // language is English (the default) or its code page class is none of
    // the classified ones (base/os/ossysteminfo.h).
    unsigned GetFontSizeClass(unsigned font) const;

    // Draws one line of UTF-8 text while painting: the text up to the first
    // line feed, or with OS_TEXT_WRAP as much of it as fits the rectangle's
    // width, broken after a space (between two characters where either is a
    // CJK character; inside a word only when it has no other break). Answers
    // in next the text after the drawn part, with the spaces that follow it
    // and one line feed skipped. Outside painting, or with an unknown font,
    // nothing is drawn and next is the text. Every line takes at least one
    // character, so a caller that loops until the text ends always ends.
    void DrawTextLine(unsigned font, OsWindowColor color, const OsWindowRect& rect, uint32_t flags,
                      const char text[], const char** next);
    // The width in pixels of the UTF-8 text in the font while painting; 0
    // otherwise.
    int GetTextWidth(unsigned font, const char text[]) const;

    // Paints the window at once (when it still has one).
    void Redraw();

protected:
    // Called by the message loop when no message is waiting.
    virtual void Idle() {}
    // Every message of the window that makes an input record.
    virtual void Input(const OsInputMsg& msg) { (void)msg; }
    // Paints the bitmap (already filled with OS_WINDOW_FACE_COLOR); its
    // height is GetHeight.
    virtual void Paint(uint8_t pixels[], unsigned width) {
        (void)pixels;
        (void)width;
    }

private:
    friend struct IOsWindowCalls;
    uint32_t m_index;
};

// One step of the plain windows' message loop: false when none of them has a
// window left. Otherwise, when no message is waiting, every window's idle
// operation runs and, without wait, the answer is true. Then one message is
// awaited and dispatched: true. Messages of other windows go to the game
// window's queue; those of no window are dropped.
bool OsWindowPumpMessages(bool wait);

// The most recently created plain window that still exists, or 0.
HOsWindow OsWindowGetCurrent();

// Whether the plain windows can draw text: a font file was found (a missing
// one is logged once). Without one, windows show no text.
bool OsWindowCanDrawText();

// Moves a window to the centre of its screen, its top-left corner kept on
// the screen.
void OsWindowCenter(HOsWindow window);
// Minimises a window that is not minimised; nothing when it is no window.
void OsWindowMinimize(HOsWindow window);
void OsWindowRestore(HOsWindow window);
