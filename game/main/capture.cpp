#include "game/main/capture.h"

#include "engine/event/evtapi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grperf.h"

#include "base/os/path.h"
#include "base/rtl/core/array.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

namespace {

char16_t s_path[OS_MAX_PATH];

// The frame as the file format the path's extension names. Most writers take
// the frame as it is read, in 24-bit colour (a BMP then has no bit fields);
// the JPEG writer takes XRGB 8888.
bool EncodeFrame(TArray<uint8_t>* rgb, const Coord2u& dims, TArray<uint8_t>* file) {
    void* rgbBits[2] = {rgb->Data(), nullptr};
    if (GrImageEncode(file, s_path, rgbBits, nullptr, GR_FORMAT_RGB888, dims, 1))
        return true;
    TArray<uint8_t> frame;
    frame.SetCount(dims.x * dims.y * 4);
    void* frameBits[2] = {frame.Data(), nullptr};
    return GrImageBlt(frameBits, nullptr, GR_FORMAT_XRGB8888, rgbBits, nullptr, GR_FORMAT_RGB888, dims, 1,
                      0) &&
           GrImageEncode(file, s_path, frameBits, nullptr, GR_FORMAT_XRGB8888, dims, 1);
}

bool WriteFile(const char16_t path[], const TArray<uint8_t>& data) {
    uint32_t error = FILE_SUCCESS;
    if (FileWriteWhole(path, data.Data(), data.Count(), &error))
        return true;
    if (error)
        LogPrint(2, u"Capture: cannot open %s for writing (error %u)", path, error);
    return false;
}

// The default device's frame in RGB 888, converted as the device hands it
// over; false when it cannot be read.
bool ReadFrame(Coord2u* dims, TArray<uint8_t>* pixels) {
    const int32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const int32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    if (width <= 0 || height <= 0 || (uint64_t)width * (uint64_t)height > 0x10000000)
        return false;
    *dims = Coord2u{(uint32_t)width, (uint32_t)height};
    pixels->SetCount(dims->x * dims->y * 3);
    return GrDeviceCaptureImage(nullptr, GR_FORMAT_RGB888, dims, pixels->Data());
}

void Capture() {
    Coord2u dims = {};
    TArray<uint8_t> pixels;
    TArray<uint8_t> file;
    if (!ReadFrame(&dims, &pixels) || !EncodeFrame(&pixels, dims, &file) || !WriteFile(s_path, file)) {
        LogPrint(2, u"Capture: the frame was not captured to %s", s_path);
        return;
    }
    LogPrint(0, u"Capture: the frame of %u x %u pixels went to %s", dims.x, dims.y, s_path);
}

// After the frame system's own handler: the first step that presented a
// frame is the one to capture.
void OnStepEnd(const EventHdr&, const void*) {
    if (!GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL))
        return;
    EventUnregister(EVENT_STEP_END, OnStepEnd);
    Capture();
}

// Ahead of the game's own quit, while the interface and the device stand:
// the back buffer still holds the last frame the replay presented.
void OnQuit(const EventHdr&, const void*) {
    EventUnregister(EVENT_QUIT, OnQuit);
    Capture();
}

} // namespace

void CaptureFirstFrame(const char16_t path[]) {
    ASSERT(path);
    StrCopy(s_path, path, OS_MAX_PATH);
    EventRegister(EVENT_STEP_END, OnStepEnd, -1);
}

void CaptureLastFrame(const char16_t path[]) {
    ASSERT(path);
    StrCopy(s_path, path, OS_MAX_PATH);
    EventRegister(EVENT_QUIT, OnQuit, 1);
}
