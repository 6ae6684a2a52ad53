// Plain windows: the window table, the windows' procedure, drawing into the
// bitmap and onto the window's surface, timers and the message loop.

#include "base/os/oswindow.h"
#include "base/os/oswindowint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/osfontint.h"
#include "base/os/osinputint.h"
#include "base/os/ossysteminfo.h"
#include "base/os/osvideosdl.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"

#include <SDL.h>

// The owner's protected operations, for the window procedure.
struct IOsWindowCalls {
    static uint32_t Index(const COsWindow& window) { return window.m_index; }
    static void Idle(COsWindow* owner) { owner->Idle(); }
    static void Input(COsWindow* owner, const OsInputMsg& msg) { owner->Input(msg); }
    static void Paint(COsWindow* owner, uint8_t pixels[], unsigned width) { owner->Paint(pixels, width); }
};

namespace {

constexpr uint32_t NO_INDEX = 0xFFFFFFFF;
// The system never fires a window's timer more often.
constexpr unsigned MIN_TIMER_MS = 10;

TArray<OsWindowData> s_table;
// Free record indexes; the most recently freed is taken first.
TArray<uint32_t> s_free;
uint32_t s_used;
HOsWindow s_current;
bool s_sdlStarted;

// ---------------------------------------------------------------------------
// The table

bool IStartSdl() {
    if (s_sdlStarted)
        return true;
    if (!OsVideoStart(SDL_INIT_TIMER)) {
        LogPrintA(2, "SDL_InitSubSystem failed: %s", SDL_GetError());
        return false;
    }
    s_sdlStarted = true;
    // The game window's pump hands the plain windows their own events.
    OsInputSetWindowEventProc(IOsWindowTakeEvent);
    return true;
}

void IStopSdl() {
    if (!s_sdlStarted)
        return;
    OsInputSetWindowEventProc(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    s_sdlStarted = false;
}

uint32_t ITakeRecord() {
    ++s_used;
    if (s_free.Count())
        return s_free.Pop();
    return s_table.Add(OsWindowData());
}

void IReleaseRecord(uint32_t index) {
    OsWindowData& data = s_table[index];
    data.owner = nullptr;
    s_free.Add(index);
    ASSERT(s_used);
    if (--s_used)
        return;
    s_table.SetCountExact(0);
    s_free.SetCountExact(0);
    IStopSdl();
}

uint32_t IFindIndex(HOsWindow window) {
    if (!window)
        return NO_INDEX;
    for (uint32_t index = 0; index < s_table.Count(); ++index) {
        if (s_table[index].owner && s_table[index].window == window)
            return index;
    }
    return NO_INDEX;
}

bool IAnyWindow() {
    for (const OsWindowData& data : s_table) {
        if (data.owner && data.window)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Windows and timers

uint32_t ITimerFired(uint32_t interval, void* param) {
    IOsWindowPostTimer((HOsWindow)(uintptr_t)param);
    return interval;
}

void IKillTimer(OsWindowData& data) {
    if (!data.timer)
        return;
    SDL_RemoveTimer(data.timer);
    data.timer = 0;
}

// Destroys the window of a record; the record stays.
bool IDestroyHandle(uint32_t index) {
    OsWindowData& data = s_table[index];
    if (!data.window)
        return false;
    IKillTimer(data);
    const HOsWindow window = data.window;
    data.window = 0;
    if (s_current == window)
        s_current = 0;
    SDL_Window* const sdl = SDL_GetWindowFromID(window);
    if (sdl)
        SDL_DestroyWindow(sdl);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void IFill(uint8_t* pixels, size_t count, OsWindowColor color) {
    for (size_t i = 0; i < count; ++i) {
        pixels[i * 3] = color.blue;
        pixels[i * 3 + 1] = color.green;
        pixels[i * 3 + 2] = color.red;
    }
}

// Copies the bitmap onto the window's surface, in whatever format the
// surface has.
void IPresent(const OsWindowData& data) {
    SDL_Window* const sdl = SDL_GetWindowFromID(data.window);
    if (!sdl || !data.bitmap)
        return;
    SDL_Surface* const surface = SDL_GetWindowSurface(sdl);
    if (!surface) {
        LogPrintA(2, "SDL_GetWindowSurface failed: %s", SDL_GetError());
        return;
    }
    const int width = surface->w < (int)data.width ? surface->w : (int)data.width;
    const int height = surface->h < (int)data.height ? surface->h : (int)data.height;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface))
        return;
    if (SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_BGR24, data.bitmap, (int)data.width * 3,
                          surface->format->format, surface->pixels, surface->pitch))
        LogPrintA(2, "SDL_ConvertPixels failed: %s", SDL_GetError());
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(sdl);
}

void IDraw(uint32_t index) {
    OsWindowData* data = &s_table[index];
    if (data->memDc || !data->window || !data->owner)
        return;
    const size_t pixelCount = (size_t)data->width * data->height;
    if (!data->bitmap)
        data->bitmap = (uint8_t*)MEM_ALLOC(pixelCount * 3);
    IFill(data->bitmap, pixelCount, OS_WINDOW_FACE_COLOR);

    OsWindowDc dc = {data->bitmap, data->width, data->height};
    data->memDc = &dc;
    IOsWindowCalls::Paint(data->owner, dc.pixels, dc.width);
    // The owner may have made windows meanwhile, which moves the table.
    data = &s_table[index];
    data->memDc = nullptr;
    IPresent(*data);
}

// ---------------------------------------------------------------------------
// The window procedure

void IWindowProc(uint32_t index, OsInputRecord record) {
    // Plain windows take no data with their messages.
    MemFree(record.block);
    record.block = nullptr;
    OsWindowData& data = s_table[index];
    switch (record.message) {
    case OS_MSG_CLOSE:
        // A window without a close box cannot be closed by the user.
        if (data.closeBox)
            IDestroyHandle(index);
        return;
    case OS_MSG_TIMER:
        // A tick that was on its way when the timer stopped.
        if (!data.timer)
            return;
        break;
    case OS_MSG_ACTIVATE_APP:
        // The system would lower the process to idle priority while another
        // program is active; here a process cannot raise itself back without
        // privileges, so the priority stays as it is.
        break;
    default:
        break;
    }
    OsInputMsg msg = {};
    if (OsInputTranslateMessage(record, &msg))
        IOsWindowCalls::Input(data.owner, msg);
}

// An event that no plain window takes goes to the game window's queue when
// it names a window of the program; one that names none (the windows'
// device notices, the quit request) has no reader while the plain windows
// run the loop.
void IPassOn(const SDL_Event& event) {
    OsInputRecord records[OS_INPUT_EVENT_RECORDS];
    const unsigned count = OsInputEventToRecords(event, records);
    if (!count)
        return;
    const bool toWindow = records[0].window && SDL_GetWindowFromID(records[0].window);
    for (unsigned i = 0; i < count; ++i)
        MemFree(records[i].block);
    if (toWindow)
        OsInputPostEvent(event);
}

void IRunIdle() {
    // An idle operation may create or destroy windows: the table is read
    // afresh for each record.
    for (uint32_t index = 0; index < s_table.Count(); ++index) {
        const OsWindowData& data = s_table[index];
        if (data.owner && data.window)
            IOsWindowCalls::Idle(data.owner);
    }
}

// The screen position that centres size on screen, its start kept on the
// screen even when the window is larger.
int ICenterOn(int screen, int size) {
    int position = (screen - size) / 2;
    if (position + size > screen)
        position = screen - size;
    return position < 0 ? 0 : position;
}

} // namespace

// ---------------------------------------------------------------------------
// COsWindow

COsWindow::COsWindow(const char title[], unsigned width, unsigned height, bool closeBox) {
    ASSERT(title);
    ASSERT(width && width <= OS_WINDOW_MAX_SIDE);
    ASSERT(height && height <= OS_WINDOW_MAX_SIDE);
    m_index = ITakeRecord();
    OsWindowData& data = s_table[m_index];
    data.bitmap = nullptr;
    data.memDc = nullptr;
    data.owner = this;
    data.width = (width + 3) & ~3u;
    data.height = (height + 3) & ~3u;
    data.window = 0;
    data.timer = 0;
    data.closeBox = closeBox;
    if (!IStartSdl())
        return;
    // Fixed size: the bitmap is the whole client area.
    SDL_Window* const sdl = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                             (int)data.width, (int)data.height, SDL_WINDOW_SHOWN);
    if (!sdl) {
        LogPrintA(2, "SDL_CreateWindow(%s) failed: %s", title, SDL_GetError());
        return;
    }
    data.window = SDL_GetWindowID(sdl);
    s_current = data.window;
    // Like the system's windows, a new window paints itself at the first
    // turn of the loop, once its owner is whole.
    SDL_Event exposed = {};
    exposed.window.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    exposed.window.windowID = data.window;
    SDL_PushEvent(&exposed);
}

COsWindow::~COsWindow() {
    OsWindowData* const data = &s_table[m_index];
    ASSERT(!data->memDc);
    for (uint32_t font = data->fonts.Count(); font--;)
        IOsFontDestroy(data->fonts[font].font);
    data->fonts.SetCountExact(0);
    MemFree(data->bitmap);
    data->bitmap = nullptr;
    IDestroyHandle(m_index);
    IReleaseRecord(m_index);
}

bool COsWindow::DestroyWindow() {
    return IDestroyHandle(m_index);
}

HOsWindow COsWindow::GetHandle() const {
    return s_table[m_index].window;
}

unsigned COsWindow::GetWidth() const {
    return s_table[m_index].width;
}

unsigned COsWindow::GetHeight() const {
    return s_table[m_index].height;
}

void COsWindow::SetTimer(unsigned intervalMs) {
    OsWindowData& data = s_table[m_index];
    if (!data.window)
        return;
    IKillTimer(data);
    const unsigned interval = intervalMs < MIN_TIMER_MS ? MIN_TIMER_MS : intervalMs;
    data.timer = SDL_AddTimer(interval, ITimerFired, (void*)(uintptr_t)data.window);
    if (!data.timer)
        LogPrintA(2, "SDL_AddTimer failed: %s", SDL_GetError());
}

void COsWindow::KillTimer() {
    IKillTimer(s_table[m_index]);
}

unsigned COsWindow::AddFont(int height, bool bold, bool underline) {
    OsWindowData& data = s_table[m_index];
    const unsigned magnitude = height < 0 ? 0u - (unsigned)height : (unsigned)height;
    return data.fonts.Add(OsWindowFont{IOsFontCreate(height, bold, underline), magnitude});
}

unsigned COsWindow::GetFontHeight(unsigned font) const {
    return s_table[m_index].fonts[font].height;
}

unsigned COsWindow::GetFontSizeClass(unsigned font) const {
    const unsigned height = s_table[m_index].fonts[font].height;
    // Only the national texts come in variants per size.
    if (OsGetUserLanguage() == OS_LANGUAGE_ENGLISH || OsGetCodePageClass() == OS_CODE_PAGE_CLASS_OTHER)
        return 0;
    if (height <= 11)
        return 1;
    return height <= 17 ? 2 : 3;
}

void COsWindow::Redraw() {
    IDraw(m_index);
}

// ---------------------------------------------------------------------------
// The message loop and the window calls

bool OsWindowPumpMessages(bool wait) {
    if (!IAnyWindow())
        return false;
    if (!SDL_PollEvent(nullptr)) {
        IRunIdle();
        if (!wait)
            return true;
    }
    SDL_Event event;
    if (!SDL_WaitEvent(&event)) {
        LogPrintA(2, "SDL_WaitEvent failed: %s", SDL_GetError());
        return false;
    }
    IOsInputChordTrack(event);
    if (!IOsWindowTakeEvent(event))
        IPassOn(event);
    // SDL hands a long composition's text to whoever takes the event.
    if (event.type == SDL_TEXTEDITING_EXT)
        SDL_free(event.editExt.text);
    return true;
}

HOsWindow OsWindowGetCurrent() {
    return s_current;
}

void OsWindowCenter(HOsWindow window) {
    SDL_Window* const sdl = SDL_GetWindowFromID(window);
    if (!sdl)
        return;
    int display = SDL_GetWindowDisplayIndex(sdl);
    if (display < 0)
        display = 0;
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(display, &screen)) {
        LogPrintA(2, "SDL_GetDisplayBounds failed: %s", SDL_GetError());
        return;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    // The frame counts as the window: the system places its outer edge.
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right))
        top = left = bottom = right = 0;
    const int x = ICenterOn(screen.w, width + left + right);
    const int y = ICenterOn(screen.h, height + top + bottom);
    SDL_SetWindowPosition(sdl, screen.x + x + left, screen.y + y + top);
}

void OsWindowMinimize(HOsWindow window) {
    SDL_Window* const sdl = SDL_GetWindowFromID(window);
    if (sdl && !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_MINIMIZED))
        SDL_MinimizeWindow(sdl);
}

void OsWindowRestore(HOsWindow window) {
    SDL_Window* const sdl = SDL_GetWindowFromID(window);
    if (sdl)
        SDL_RestoreWindow(sdl);
}

// ---------------------------------------------------------------------------
// Internal

OsWindowData& IOsWindowGetData(uint32_t index) {
    return s_table[index];
}

uint32_t IOsWindowGetIndex(const COsWindow& window) {
    return IOsWindowCalls::Index(window);
}

void IOsWindowPostTimer(HOsWindow window) {
    // Like the system's, a timer's ticks do not pile up: one waiting tick
    // stands for all.
    SDL_Event waiting[16];
    const int count = SDL_PeepEvents(waiting, 16, SDL_PEEKEVENT, OS_MSG_TIMER, OS_MSG_TIMER);
    for (int i = 0; i < count; ++i) {
        if (waiting[i].user.windowID == window)
            return;
    }
    SDL_Event event = {};
    event.type = OS_MSG_TIMER;
    event.user.windowID = window;
    event.user.code = 1;
    SDL_PushEvent(&event);
}

bool IOsWindowTakeEvent(const SDL_Event& event) {
    if (!s_used)
        return false;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        const uint32_t index = IFindIndex(event.window.windowID);
        if (index == NO_INDEX)
            return false;
        IDraw(index);
        return true;
    }
    OsInputRecord records[OS_INPUT_EVENT_RECORDS];
    const unsigned count = OsInputEventToRecords(event, records);
    const uint32_t index = count ? IFindIndex(records[0].window) : NO_INDEX;
    if (index == NO_INDEX) {
        for (unsigned i = 0; i < count; ++i)
            MemFree(records[i].block);
        return false;
    }
    for (unsigned i = 0; i < count; ++i) {
        // A message may close the window or end its owner: the rest of the
        // event goes with it.
        if (IFindIndex(records[i].window) != index) {
            MemFree(records[i].block);
            continue;
        }
        IWindowProc(index, records[i]);
    }
    return true;
}
