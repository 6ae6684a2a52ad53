// The frame system's start and step pass (frstart), frame timers (frtimer)
// and forms (frform): what these modules share with the rest of the frame
// system beyond frint.h.
#pragma once

#include "engine/frame/frint.h"

#include "base/services/profile.h"

// ---------------------------------------------------------------------------
// The parts that the start and the step call at their fixed points.

// Every entry is optional: a part that is not built leaves its point out,
// and what it would have done does not happen (no part, no drawing).
struct IFrameSystemHooks {
    // Keys and mouse: the handler of one of their input events (null for
    // none), the input method's language as the key part recorded it, the
    // key part taking a new input-method state to the focus frame, and the
    // hover recomputed when it was marked dirty.
    EventHandler (*inputHandler)(uint32_t eventId);
    uint32_t (*imeLanguage)();
    void (*imeState)(const EventImeState& state);
    void (*hoverUpdate)();

    // Cursors: the counted show and hide of the hardware cursor, the new
    // client size, the per-step update and the drawing of the cursor.
    void (*showSysCursor)(bool show);
    void (*cursorClientSize)();
    void (*cursorUpdate)();
    void (*cursorDraw)(float seconds);

    // Text: a new UI scale step or font set (each empties the font cache),
    // every title decoded again, the font cache emptied at the stop.
    void (*setScaleStep)(int step);
    void (*setFontSet)(uint32_t fontSet);
    void (*redecodeTitles)();
    void (*fontCacheEmpty)();

    // Content and models: pending rebuilds, fades and the caret advanced by
    // the drawn step's time; the frames drawn through the render cache (the
    // root's tree, the popups, the overlays); the art cache flushed at the stop.
    void (*contentAdvance)(float seconds);
    void (*draw)(float seconds);
    void (*artCacheFlush)();

    // The graphics device: mode metrics, the depth clear queued after a
    // client-size change, and the end of the device frame (presenting it).
    uint32_t (*deviceGetModeMetric)(uint32_t mode, uint32_t metric);
    void (*deviceSetModeMetric)(uint32_t mode, uint32_t metric, uint32_t value);
    void (*deviceClearDepth)();
    void (*deviceEndFrame)();

    // Screen capture: started at the frame system's start (on the device it
    // starts with) when asked for, one image per drawn step, stopped at the
    // frame system's stop.
    void (*captureStart)(HGrDevice device);
    void (*capture)();
    void (*captureStop)();
};

// Installs the hooks (the table is copied); null puts back the parts built
// into the frame system, which are installed from the start: the input
// part's four entries, every title decoded again, the content tick, the
// drawing of the screen (a cleared back buffer, then the render cache), the
// cursor's four entries, the art cache's flush, the font cache's three
// entries, the screen capture's three entries and the graphics device's
// depth clear and end of frame (on the default device), every other entry
// empty.
void IFrameSystemSetHooks(const IFrameSystemHooks* hooks);

// The event handlers of the frame system itself.
void IFrameOnStepBegin(const EventHdr& hdr, const void* data);
void IFrameOnStepEnd(const EventHdr& hdr, const void* data);
void IFrameOnShowCursor(const EventHdr& hdr, const void* data);
void IFrameOnImeState(const EventHdr& hdr, const void* data);
void IFrameOnPosted(const EventHdr& hdr, const void* data);
void IFrameOnClientSize(const EventHdr& hdr, const void* data);

// The UI scale step the text part sizes its fonts by.
int IFrameGetUiScaleStep();

// ---------------------------------------------------------------------------
// Screen capture (frcapture).

// Turns capture mode on when the working folder holds a "Capture" folder:
// the device goes to its hidden mode at 640 x 480 and the capture images are
// made. The limits and the format set so far apply to this session.
void IFrameCaptureStart(HGrDevice device);
// Writes the back buffer of the default device as the next numbered file;
// nothing when capture mode is off or its limits were reached.
void IFrameCaptureStep();
// Frees the capture images; capture mode is off.
void IFrameCaptureStop();
// The files and bytes written since the start, and the next file number.
uint32_t IFrameCaptureGetFileCount();
uint64_t IFrameCaptureGetByteCount();
uint32_t IFrameCaptureGetCounter();

// ---------------------------------------------------------------------------
// Frame timers (frtimer).

void IFrameTimerSet(FrameRecord* frame, uint32_t timerCode, float seconds);
void IFrameTimerKill(FrameRecord* frame, uint32_t timerCode);
// Fires every timer due after elapsedSeconds more: once per step.
void IFrameTimerRun(float elapsedSeconds);
// Frees the frame's timers without a message (its destruction).
void IFrameTimerDestroy(FrameRecord* frame);
// How many frames have timers.
uint32_t IFrameTimerFrameCount();

// ---------------------------------------------------------------------------
// Forms (frform).

// A parsed form file: sections in file order, each with its keys in order.
// Values are read like a profile's: a missing or empty value reads as 0 or
// as null.
class IFrameFormSource {
public:
    virtual ~IFrameFormSource() = default;
    // Null past the last one.
    virtual const char16_t* Section(uint32_t index) const = 0;
    virtual const char16_t* Key(const char16_t section[], uint32_t index) const = 0;
    virtual int32_t GetInt(const char16_t section[], const char16_t key[], uint32_t index) const = 0;
    virtual uint32_t GetUnsigned(const char16_t section[], const char16_t key[], uint32_t index) const = 0;
    virtual const char16_t* GetString(const char16_t section[], const char16_t key[],
                                      uint32_t index) const = 0;
};

// Adds every form of the file: a form whose name hashes like an existing
// one and a key that hashes like another key of its section are logged and
// skipped, as are (logged only) controls that need a default size the form
// does not give.
void IFrameFormLoad(const IFrameFormSource& source);
// The same for a form file read as a profile (FrameLoadForms).
void IFrameFormLoadProfile(HProfile profile);
// The forms and control descriptions known.
// A form file's bytes as the text the profile reads, or false with the
// problem written (at most ASSET_PROBLEM_CHARS characters).
bool IFrameFormDecode(const void* content, uint32_t bytes, TArray<char16_t>* text, char16_t problem[]);
// Tries the form files the archive has yet to receive (each step), and
// gives up those still awaited (at shutdown).
void IFrameFormUpdate();
uint32_t IFrameFormGetPendingCount();
void IFrameFormShutdown();
uint32_t IFrameFormCount();
uint32_t IFrameFormControlCount();

// The placement that the layout pass asks of a bound frame (whole frame units).
void IFrameFormControlSize(const FrameRecord* frame, int parentWidth, int parentHeight, int* width,
                           int* height);
void IFrameFormControlPosition(const FrameRecord* frame, int parentX0, int parentTopFromScreenTop,
                               int parentWidth, int parentHeight, int width, int height, int* x,
                               int* yFromTop);
void IFrameFormControlDefaultSize(const FrameRecord* frame, int* width, int* height);
void IFrameFormDefaultSize(const FrameRecord* frame, int* width, int* height);
