// The game window: creation, style, placement, moves, the window
// procedure's own handling and destruction.
//
// The driver touches its own windows only: it changes no setting of the
// whole desktop (accessibility keys such as sticky keys stay as the user
// set them) and never moves, hides or activates another program's window.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/os/ime/osime.h"
#include "base/os/osinputsdl.h"
#include "base/rtl/core/math.h"

namespace {

// Count of shown windows, changed through IDxWindowAddVisible. IDxWindowDestroy takes its own
// window off and posts the quit message when the count falls to zero.
uint32_t s_visibleWindows;
// The contexts with a window, for messages of the whole display.
TArray<DxContext*> s_windowContexts;

// Without the callback this returns false and leaves *value as the caller set it. IDxWindowPlace
// relies on that: it fills in defaults first and ignores the result.
bool IGetMetric(const DxContext* context, uint32_t metric, int32_t* value) {
    const DdiCallbacks& calls = IDxCallbacks();
    return calls.deviceGetMetric && calls.deviceGetMetric(context->deviceIndex, metric, value);
}

// Writes under the context's current devMode. Values this file works out itself go in with dirty
// false; changes that arrive as window messages go in with dirty true.
void ISetMetric(const DxContext* context, uint32_t metric, int32_t value, bool dirty) {
    const DdiCallbacks& calls = IDxCallbacks();
    if (calls.deviceSetMetric)
        calls.deviceSetMetric(context->deviceIndex, context->devMode, metric, value, dirty ? 1 : 0);
}

int32_t IWidth(const DxRect& rect) {
    return rect.right - rect.left;
}

int32_t IHeight(const DxRect& rect) {
    return rect.bottom - rect.top;
}

bool IHasParent(const DxContext* context) {
    const DdiCallbacks& calls = IDxCallbacks();
    return calls.deviceGetParentWindow && calls.deviceGetParentWindow(context->deviceIndex);
}

// Switches the mode from the window procedure and applies it; false when
// the update failed.
bool ISwitchMode(DxContext* context, uint32_t mode) {
    // The callback is told the mode first, then the device update applies it. The update runs even
    // when no callback is installed.
    const DdiCallbacks& calls = IDxCallbacks();
    if (calls.deviceSetMode)
        calls.deviceSetMode(context->deviceIndex, mode, 0);
    return IDxDeviceUpdate(context, DX_SETTING_RECOVER);
}

// Toggles between windowed and full screen; in any other mode the key does nothing. The old mode
// is read before the first switch, so that a failed attempt has something to go back to.
void IAltEnter(DxContext* context) {
    const uint32_t oldMode = context->devMode;
    if (oldMode == GR_MODE_WINDOWED) {
        if (ISwitchMode(context, GR_MODE_FULLSCREEN))
            return;
        // The full-screen refresh rate may be what failed: try the default.
        int32_t refresh = 0;
        // Remembered so that the rate can be put back if the second attempt fails as well.
        const bool hadRefresh = IGetMetric(context, GR_METRIC_REFRESH_RATE, &refresh);
        const DdiCallbacks& calls = IDxCallbacks();
        // Calls the callback directly because ISetMetric would write under whatever devMode holds
        // at this moment, while this rate belongs to full-screen mode.
        if (calls.deviceSetMetric)
            calls.deviceSetMetric(context->deviceIndex, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0, 0);
        if (ISwitchMode(context, GR_MODE_FULLSCREEN))
            return;
        if (hadRefresh && calls.deviceSetMetric)
            calls.deviceSetMetric(context->deviceIndex, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh,
                                  0);
        // Both attempts failed: apply the windowed mode again, since the failed updates may have
        // left the device half switched.
        ISwitchMode(context, oldMode);
    } else if (oldMode == GR_MODE_FULLSCREEN) {
        if (!ISwitchMode(context, GR_MODE_WINDOWED))
            ISwitchMode(context, oldMode);
    }
}

} // namespace

// The sum is taken as signed so that a negative delta lowers the count: 2 with delta -1 gives 1.
void IDxWindowAddVisible(int32_t delta) {
    s_visibleWindows = (uint32_t)((int32_t)s_visibleWindows + delta);
}

uint32_t IDxWindowVisibleCount() {
    return s_visibleWindows;
}

// On failure the handle is not set and the context is not listed, so IDxWindowDestroy returns at
// once for it.
bool IDxWindowCreate(DxContext* context) {
    IDxBinding* const binding = IDxGetBinding();
    OsImeInitialize();
    binding->GetDesktopWorkArea(&context->window.workArea);
    const DdiCallbacks& calls = IDxCallbacks();
    const char* const title = calls.deviceGetTitle ? calls.deviceGetTitle(context->deviceIndex) : "Untitled";
    const uint32_t window = binding->CreateGameWindow(title, context->window.workArea, context);
    if (!window)
        return false;
    // Until the handle is stored, IDxWindowProc drops messages for this context, including those
    // sent while the window is being created.
    context->window.handle = window;
    IDxWindowReadDesktopMode(context);
    OsImeAttachWindow(window);
    binding->GetFrameBorders(window, &context->window.frameBorders);
    // The list holds plain pointers and does not own the contexts; IDxWindowDestroy must take a
    // context out before it is freed.
    s_windowContexts.Add(context);
    return true;
}

void IDxWindowApplyStyle(DxContext* context) {
    IDxBinding* const binding = IDxGetBinding();
    ASSERT(context->window.handle);
    // A window inside a parent gets no style bits whatever its mode, and its cursor clip is left
    // alone.
    if (IHasParent(context)) {
        binding->SetWindowStyle(context->window.handle, 0);
        return;
    }
    if (context->devMode == GR_MODE_FULLSCREEN) {
        binding->SetWindowStyle(context->window.handle, DXWINDOW_FULLSCREEN | DXWINDOW_TOPMOST);
    } else if (context->devMode == GR_MODE_WINDOWED) {
        // Full-screen activation may have confined the cursor to the window; a windowed game has
        // to let it go.
        binding->ClipCursor(context->window.handle, false);
        int32_t borderless = 0;
        // Any nonzero value removes the frame here; IDxWindowPlace is what tells 1 from 2.
        const bool frameless = IGetMetric(context, GR_METRIC_BORDERLESS, &borderless) && borderless;
        binding->SetWindowStyle(context->window.handle, frameless ? 0u : (uint32_t)DXWINDOW_FRAME);
    }
}

void IDxWindowReadDesktopMode(DxContext* context) {
    IDxBinding* const binding = IDxGetBinding();
    // A lost device gets a fixed mode, so that placement still has a width and height to work
    // with. Its refresh rate of 0 is then published as the display rate below.
    if (binding->GetAdapterDisplayMode(context->desc.ordinal, &context->window.desktopMode) ==
        DXERR_DEVICE_LOST)
        context->window.desktopMode = DxDisplayMode{1024, 768, 0, DXFMT_X8R8G8B8};
    binding->GetDesktopWorkArea(&context->window.workArea);
    ISetMetric(context, GR_METRIC_DISPLAY_RATE, (int32_t)context->window.desktopMode.refreshRate, false);
}

// Works out the client rectangle in three steps: defaults for the mode, then the metrics over
// them, then the monitor's limits for a windowed device. The result goes to window.rect and back
// into the metrics, where IDxWindowMove reads it, so this must run before the move.
void IDxWindowPlace(DxContext* context, uint32_t settings) {
    IDxBinding* const binding = IDxGetBinding();
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 256;
    int32_t height = 256;
    if (context->devMode == GR_MODE_FULLSCREEN) {
        width = (int32_t)context->window.desktopMode.width;
        height = (int32_t)context->window.desktopMode.height;
    } else if (context->devMode == GR_MODE_WINDOWED) {
        // The present client size is only a default; width and height metrics replace it below.
        DxRect client;
        binding->GetClientRect(context->window.handle, &client);
        width = IWidth(client);
        height = IHeight(client);
        IGetMetric(context, GR_METRIC_WINDOW_X, &x);
        IGetMetric(context, GR_METRIC_WINDOW_Y, &y);
    }
    // A hidden device draws at the size asked for too (a frame capture
    // runs hidden at its own size).
    IGetMetric(context, GR_METRIC_WIDTH, &width);
    IGetMetric(context, GR_METRIC_HEIGHT, &height);
    context->window.monitor = binding->GetWindowMonitor(context->window.handle);

    if (context->devMode == GR_MODE_WINDOWED) {
        // Desktop-sized presets, for when the monitor's rectangles cannot be had.
        DxRect bounds = {0, 0, (int32_t)context->window.desktopMode.width,
                         (int32_t)context->window.desktopMode.height};
        DxRect work = context->window.workArea;
        const bool hasMonitor = binding->GetMonitorRects(context->window.monitor, &bounds, &work);
        int32_t state = 0;
        IGetMetric(context, GR_METRIC_BORDERLESS, &state);
        // State 1 fills the work area and state 2 the whole monitor; both override the position
        // and size read from the metrics.
        if (state == 1 || state == 2) {
            const DxRect& area = state == 1 ? work : bounds;
            x = area.left;
            y = area.top;
            width = IWidth(area);
            height = IHeight(area);
        } else {
            // Room for the frame's top border, since the rectangle describes the client area and
            // the frame lies outside it. With a work height of 1040 and a border of 30, the client
            // height is held to 1010.
            const int32_t m = IHasParent(context) ? 0 : context->window.frameBorders.top;
            // Width may reach the wider of the desktop's and this monitor's work areas, while
            // height is held to this monitor alone.
            const int32_t maxWidth = IWidth(context->window.workArea) > IWidth(work)
                                         ? IWidth(context->window.workArea)
                                         : IWidth(work);
            if (width > maxWidth)
                width = maxWidth;
            if (height > IHeight(work) - m)
                height = IHeight(work) - m;
            if (settings & GR_SETTING_BORDERLESS) {
                x = work.left;
                y = work.top + m;
            } else {
                // Leaves a strip of m pixels reachable at either side. With a work area from 0 to
                // 1920, m 30 and width 800, x stays within -770 to 1890; at -770 the right edge is
                // at 30.
                if (hasMonitor)
                    x = Clamp(x, work.left + m - width, work.right - m);
                y = Clamp(y, work.top + m, work.bottom);
            }
        }
    }
    context->window.rect = DxRect{x, y, x + width, y + height};
    // Written back with dirty false: these are the corrected values, not a new request from the
    // user.
    ISetMetric(context, GR_METRIC_WINDOW_X, x, false);
    ISetMetric(context, GR_METRIC_WINDOW_Y, y, false);
    ISetMetric(context, GR_METRIC_WIDTH, width, false);
    ISetMetric(context, GR_METRIC_HEIGHT, height, false);
}

void IDxWindowMove(DxContext* context) {
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    int32_t x = 0, y = 0, width = 0, height = 0;
    IGetMetric(context, GR_METRIC_WINDOW_X, &x);
    IGetMetric(context, GR_METRIC_WINDOW_Y, &y);
    IGetMetric(context, GR_METRIC_WIDTH, &width);
    IGetMetric(context, GR_METRIC_HEIGHT, &height);
    // IDxWindowPlace leaves x and y at 0 for full screen and publishes them, so anything else here
    // means the metrics changed since placement.
    if (context->devMode == GR_MODE_FULLSCREEN) {
        ASSERT(!x);
        ASSERT(!y);
    }
    // The binding places client rectangles: the frame lies around them.
    IDxGetBinding()->MoveWindow(context->window.handle, DxRect{x, y, x + width, y + height});
}

void IDxWindowReportSize(DxContext* context) {
    // Clearing the reported size makes the next showing post a record even if the size is the same
    // as before, say 800 by 600 both times.
    if (!context->window.handle || context->devMode == GR_MODE_HIDDEN) {
        context->window.reportedWidth = context->window.reportedHeight = 0;
        return;
    }
    DxRect client;
    IDxGetBinding()->GetClientRect(context->window.handle, &client);
    const int32_t width = IWidth(client);
    const int32_t height = IHeight(client);
    // IDxWindowProc stores the size of each size message it handles for a shown window, so a size
    // the input queue already got that way is not posted twice.
    if (width == context->window.reportedWidth && height == context->window.reportedHeight)
        return;
    context->window.reportedWidth = width;
    context->window.reportedHeight = height;
    OsInputRecord record = {};
    record.window = context->window.handle;
    record.message = OS_MSG_SIZE;
    record.x = width;
    record.y = height;
    OsInputPostRecord(record);
}

void IDxWindowDestroy(void* param) {
    DxContext* const context = (DxContext*)param;
    const uint32_t window = context->window.handle;
    // A second call for the same context finds the handle cleared and stops here.
    if (!window)
        return;
    IDxBinding* const binding = IDxGetBinding();
    if (context->devMode != GR_MODE_HIDDEN) {
        // Marking the context hidden makes it leave the visible count once; the test for zero
        // keeps the unsigned count from wrapping.
        context->devMode = GR_MODE_HIDDEN;
        if (s_visibleWindows && !--s_visibleWindows)
            binding->PostQuit();
    }
    OsImeReleaseWindow(window);
    binding->ClipCursor(window, false);
    // Cleared before the window is destroyed, so that messages sent during destruction are ignored
    // by IDxWindowProc.
    context->window.handle = 0;
    context->window.monitor = 0;
    for (uint32_t i = 0; i < s_windowContexts.Count(); ++i) {
        if (s_windowContexts[i] == context) {
            // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B, and IDxWindowFirstContext then returns C.
            s_windowContexts[i] = s_windowContexts[s_windowContexts.Count() - 1];
            s_windowContexts.SetCount(s_windowContexts.Count() - 1);
            break;
        }
    }
    if (!s_windowContexts.Count())
        s_windowContexts.SetCountExact(0);
    binding->DestroyGameWindow(window);
}

// A null context counts as hidden.
bool IDxWindowIsHidden(void* param) {
    const DxContext* const context = (const DxContext*)param;
    return !context || context->devMode == GR_MODE_HIDDEN;
}

void* IDxWindowFirstContext() {
    return s_windowContexts.Count() ? s_windowContexts[0] : nullptr;
}

void IDxWindowProc(void* param, const DxWindowMsg& msg) {
    DxContext* const context = (DxContext*)param;
    if (!context || !context->window.handle)
        return;
    IDxBinding* const binding = IDxGetBinding();
    switch (msg.kind) {
    case DX_WM_MOVE: {
        // Moves made by a device update, and the position of a minimized window, must not
        // overwrite the stored position.
        if (s_dxUpdating || binding->IsWindowMinimized(context->window.handle))
            return;
        // The cast restores the sign of 16-bit coordinates, which are negative left of or above
        // the primary monitor: 65526 becomes -10.
        ISetMetric(context, GR_METRIC_WINDOW_X, (int16_t)msg.x, true);
        ISetMetric(context, GR_METRIC_WINDOW_Y, (int16_t)msg.y, true);
        const uint32_t monitor = binding->GetWindowMonitor(context->window.handle);
        // On another monitor the width is written back unchanged, just to pass the dirty flag.
        // window.monitor is not touched here; IDxWindowPlace refreshes it.
        if (context->devMode == GR_MODE_WINDOWED && monitor != context->window.monitor) {
            int32_t width = 0;
            if (IGetMetric(context, GR_METRIC_WIDTH, &width))
                ISetMetric(context, GR_METRIC_WIDTH, width, true);
        }
        return;
    }
    case DX_WM_SIZE:
        // A hidden device draws at its own mode's size: the size of the
        // window it hides (a late message of the window as it was shown)
        // must not become its back buffer's.
        if (context->devMode == GR_MODE_HIDDEN)
            return;
        // The message goes on to the input queue of a shown window.
        context->window.reportedWidth = msg.x;
        context->window.reportedHeight = msg.y;
        // The reported size above is recorded even during an update; only the metrics are shielded
        // from sizes the update itself causes.
        if (s_dxUpdating || binding->IsWindowMinimized(context->window.handle))
            return;
        ISetMetric(context, GR_METRIC_WIDTH, msg.x, true);
        ISetMetric(context, GR_METRIC_HEIGHT, msg.y, true);
        return;
    case DX_WM_DISPLAY_CHANGE:
        if (context->devMode == GR_MODE_WINDOWED) {
            // An update must not start inside another, so the change is left in pendingSettings.
            if (s_dxUpdating)
                context->pendingSettings = DX_SETTINGS_DISPLAY_CHANGE;
            else
                IDxDeviceUpdate(context, DX_SETTINGS_DISPLAY_CHANGE);
        } else if (context->devMode == GR_MODE_FULLSCREEN) {
            // Full screen only rereads the desktop mode, without a device update; a hidden device
            // ignores the change.
            IDxWindowReadDesktopMode(context);
        }
        return;
    case DX_WM_ACTIVATE_APP:
        // Confines the cursor only while the application is active and full screen; losing
        // activation frees it.
        binding->ClipCursor(context->window.handle, msg.x && context->devMode == GR_MODE_FULLSCREEN);
        return;
    case DX_WM_MAXIMIZE: {
        // Maximizing means going full screen here, and a minimized window is restored before the
        // mode changes.
        if (binding->IsWindowMinimized(context->window.handle))
            binding->RestoreWindow(context->window.handle);
        const uint32_t oldMode = context->devMode;
        if (oldMode != GR_MODE_FULLSCREEN && !ISwitchMode(context, GR_MODE_FULLSCREEN))
            ISwitchMode(context, oldMode);
        return;
    }
    case DX_WM_ALT_ENTER:
        IAltEnter(context);
        return;
    case DX_WM_CLOSE:
        // The close request goes to the game through the input queue.
        return;
    // The overlay's keys reach the input queue as well, like every message.
    case DX_WM_OVERLAY_NEXT:
        if (context->perfOverlay)
            IDxPerfNextGraph(context->perfOverlay, msg.x != 0);
        return;
    case DX_WM_OVERLAY_KEY:
        if (context->perfOverlay)
            IDxPerfKeyToggle(context->perfOverlay, (uint32_t)msg.x);
        return;
    default:
        return;
    }
}
