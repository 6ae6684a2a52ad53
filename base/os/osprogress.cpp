/*
 * Draws and runs a single progress dialog, held in s_window between calls. The setters store a new
 * percentage or text in the window object and request a redraw, and Paint later builds the picture
 * from that state. Waiting events are run by IPump, which opening, setting and the cancel query
 * call, so a step that calls none of these leaves the dialog unanswered. The object can outlive
 * its window: after the close box it stays, with a handle of 0, until OsProgressClose deletes it.
 */
#include "base/os/osprogress.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <SDL.h>

#include <cstdlib>
#include <initializer_list>

namespace {

constexpr OsWindowColor BLACK = {0, 0, 0};
constexpr OsWindowColor FRAME = {122, 122, 122};
constexpr OsWindowColor TRACK = {230, 230, 230};
constexpr OsWindowColor FILL = {40, 176, 6};
constexpr OsWindowColor BUTTON_FACE = {225, 225, 225};
// Two lines of text: a step's failure names what failed, which takes room.
constexpr OsWindowRect TEXT_RECT = {10, 4, 350, 40};
constexpr unsigned TEXT_LINES = 2;
constexpr OsWindowRect BAR_RECT = {10, 44, 350, 64};
constexpr OsWindowRect PERCENT_RECT = {10, 76, 260, 102};
constexpr unsigned TEXT_BYTES = 256;

// Pixels are three bytes each, blue first, in rows without padding: at width 360, x 10 and y 44
// start at byte (44 * 360 + 10) * 3 = 47550. Right and bottom are exclusive and are clipped to the
// picture; left and top are not, so they must be 0 or more.
void IFillRect(uint8_t pixels[], unsigned width, const OsWindowRect& rect, OsWindowColor color) {
    for (int32_t y = rect.top; y < rect.bottom && y < (int32_t)OS_PROGRESS_HEIGHT; ++y) {
        for (int32_t x = rect.left; x < rect.right && x < (int32_t)width; ++x) {
            uint8_t* const pixel = pixels + ((size_t)y * width + (size_t)x) * 3;
            pixel[0] = color.blue;
            pixel[1] = color.green;
            pixel[2] = color.red;
        }
    }
}

// The four one-pixel edges lie inside r, so a frame drawn after a fill of the same rectangle
// covers the fill's border.
void IFrameRect(uint8_t pixels[], unsigned width, const OsWindowRect& r, OsWindowColor color) {
    IFillRect(pixels, width, {r.left, r.top, r.right, r.top + 1}, color);
    IFillRect(pixels, width, {r.left, r.bottom - 1, r.right, r.bottom}, color);
    IFillRect(pixels, width, {r.left, r.top, r.left + 1, r.bottom}, color);
    IFillRect(pixels, width, {r.right - 1, r.top, r.right, r.bottom}, color);
}

bool IInside(const OsWindowRect& rect, int32_t x, int32_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Asking the window system for a window where none can be reached costs a
// failed start-up and an error in the log for a dialog nobody would see.
bool IHasDisplay() {
    for (const char* const name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* const value = getenv(name);
        // A variable that is set but empty counts as absent.
        if (value && *value)
            return true;
    }
    return false;
}

class CProgressWindow : public COsWindow {
public:
    CProgressWindow(const char title[], const char text[], bool cancellable)
        : COsWindow(title, OS_PROGRESS_WIDTH, OS_PROGRESS_HEIGHT, true), m_font(AddFont(-13, false, false)),
          m_cancellable(cancellable) {
        StrCopyA(m_text, text, TEXT_BYTES);
    }

    // An unchanged percentage asks for no redraw, so a step may report far more often than the bar
    // moves.
    void SetPercent(unsigned percent) {
        if (percent == m_percent)
            return;
        m_percent = percent;
        Redraw();
    }
    unsigned GetPercent() const { return m_percent; }
    void SetText(const char text[]) {
        if (!StrCmpA(text, m_text))
            return;
        StrCopyA(m_text, text, TEXT_BYTES);
        Redraw();
    }
    const char* GetText() const { return m_text; }
    // The close box destroys the window: that asks to stop as well.
    bool IsCancelled() const { return m_cancelled || (m_cancellable && !GetHandle()); }

protected:
    // The release of a button decides, not the press. m_cancelled is never cleared, so a request
    // holds for the life of this object.
    void Input(const OsInputMsg& msg) override {
        if (!m_cancellable)
            return;
        if (msg.kind == OS_INPUT_KEY_DOWN && msg.value == OS_KEY_ESCAPE)
            m_cancelled = true;
        if (msg.kind == OS_INPUT_BUTTON_UP && IInside(OS_PROGRESS_CANCEL, msg.x, msg.y))
            m_cancelled = true;
    }

    void Paint(uint8_t pixels[], unsigned width) override {
        // Two lines share the 36 pixels of TEXT_RECT, 18 each, with tops at 4 and 22.
        const int32_t lineHeight = (TEXT_RECT.bottom - TEXT_RECT.top) / (int32_t)TEXT_LINES;
        const char* line = m_text;
        for (unsigned index = 0; index < TEXT_LINES && *line; ++index) {
            const int32_t top = TEXT_RECT.top + (int32_t)index * lineHeight;
            // The last line takes what is left, cut at the window's edge.
            const uint32_t flags = OS_TEXT_VCENTER | (index + 1 < TEXT_LINES ? (uint32_t)OS_TEXT_WRAP : 0u);
            // The call gets line's own address to move it on to the text still to be drawn; the
            // loop ends early once that is empty.
            DrawTextLine(m_font, BLACK, {TEXT_RECT.left, top, TEXT_RECT.right, top + lineHeight}, flags, line,
                         &line);
        }
        IFillRect(pixels, width, BAR_RECT, TRACK);
        // The frame takes one pixel on each side, leaving 338 of the bar's 340. At 50 percent the
        // fill is 338 * 50 / 100 = 169 wide, from x 11 to 180; at 0 it is empty.
        const int32_t inner = BAR_RECT.right - BAR_RECT.left - 2;
        IFillRect(pixels, width,
                  {BAR_RECT.left + 1, BAR_RECT.top + 1, BAR_RECT.left + 1 + inner * (int32_t)m_percent / 100,
                   BAR_RECT.bottom - 1},
                  FILL);
        IFrameRect(pixels, width, BAR_RECT, FRAME);
        char percent[8];
        StrPrintfA(percent, sizeof(percent), "%u%%", m_percent);
        DrawTextLine(m_font, BLACK, PERCENT_RECT, OS_TEXT_VCENTER, percent, nullptr);
        if (!m_cancellable)
            return;
        IFillRect(pixels, width, OS_PROGRESS_CANCEL, BUTTON_FACE);
        IFrameRect(pixels, width, OS_PROGRESS_CANCEL, FRAME);
        DrawTextLine(m_font, BLACK, OS_PROGRESS_CANCEL, OS_TEXT_CENTER | OS_TEXT_VCENTER, "Cancel", nullptr);
    }

private:
    char m_text[TEXT_BYTES];
    unsigned m_font;
    unsigned m_percent = 0;
    bool m_cancellable;
    bool m_cancelled = false;
};

// Owned here; null means that no dialog is open.
CProgressWindow* s_window;

// Runs the messages waiting for the plain windows, without waiting for more.
void IPump() {
    // The window is tested again each round because a message may have destroyed it. SDL_PollEvent
    // with null only tells whether an event is queued and leaves it there for OsWindowPumpMessages
    // to take.
    while (s_window && s_window->GetHandle() && SDL_PollEvent(nullptr) && OsWindowPumpMessages(false)) {
    }
}

} // namespace

bool OsProgressOpen(const char title[], const char text[], bool cancellable) {
    ASSERT(title);
    ASSERT(text);
    OsProgressClose();
    if (!IHasDisplay())
        return false;
    s_window = new CProgressWindow(title, text, cancellable);
    // The object exists even when its window could not be made; deleting it lets later calls see
    // no dialog.
    if (!s_window->GetHandle()) {
        OsProgressClose();
        return false;
    }
    OsWindowCenter(s_window->GetHandle());
    s_window->Redraw();
    IPump();
    return true;
}

void OsProgressSet(uint64_t done, uint64_t range) {
    if (!s_window)
        return;
    // A range of 0 counts as finished, which also avoids dividing by zero. The division rounds
    // down: 2 of 3 gives 66, and 100 appears only when done reaches range.
    const uint64_t percent = !range || done >= range ? 100 : done * 100 / range;
    if (s_window->GetHandle())
        s_window->SetPercent((unsigned)percent);
    IPump();
}

void OsProgressSetText(const char text[]) {
    ASSERT(text);
    if (!s_window)
        return;
    if (s_window->GetHandle())
        s_window->SetText(text);
    IPump();
}

const char* OsProgressGetText() {
    return s_window ? s_window->GetText() : "";
}

bool OsProgressCancelled() {
    // Pumping first lets a click or key still in the queue count in this answer.
    IPump();
    return s_window && s_window->IsCancelled();
}

HOsWindow OsProgressGetWindow() {
    return s_window ? s_window->GetHandle() : 0;
}

unsigned OsProgressGetPercent() {
    return s_window ? s_window->GetPercent() : 0;
}

// This discards the cancel request with the object, so OsProgressCancelled must be asked before
// closing. Closing twice is harmless, as deleting null does nothing.
void OsProgressClose() {
    delete s_window;
    s_window = nullptr;
}
