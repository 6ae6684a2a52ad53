#include "game/main/capture.h"

#include "engine/event/evtapi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grperf.h"

#include "base/os/path.h"
#include "base/rtl/array.h"
#include "base/rtl/bytes.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

constexpr uint32_t BMP_HEADER_BYTES = 14 + 40;

char16_t s_path[OS_MAX_PATH];

// A 24-bit BMP of ARGB 8888 pixels given top row first: the file's rows run
// bottom up, each padded to whole words.
bool EncodeBmp(const uint8_t argb[], uint32_t width, uint32_t height, TArray<uint8_t>* file) {
    const uint64_t stride = ((uint64_t)width * 3 + 3) & ~(uint64_t)3;
    const uint64_t bytes = BMP_HEADER_BYTES + stride * height;
    if (bytes > 0x7FFFFFFF)
        return false;
    file->SetCount((uint32_t)bytes);
    CByteWriter out(file->Data(), file->Count());
    out.WriteU8('B');
    out.WriteU8('M');
    out.WriteLe32((uint32_t)bytes);
    out.WriteLe32(0);
    out.WriteLe32(BMP_HEADER_BYTES);
    out.WriteLe32(40);
    out.WriteLe32(width);
    out.WriteLe32(height);
    out.WriteLe16(1);
    out.WriteLe16(24);
    out.WriteLe32(0); // no compression
    out.WriteLe32((uint32_t)(bytes - BMP_HEADER_BYTES));
    out.WriteZeros(16); // resolution and colour counts
    for (uint32_t row = height; row-- > 0;) {
        const uint8_t* pixel = argb + (size_t)row * width * 4;
        for (uint32_t x = 0; x < width; ++x, pixel += 4)
            out.WriteBytes(pixel, 3); // blue, green, red
        out.WriteZeros(stride - (uint64_t)width * 3);
    }
    return !out.Failed() && out.Offset() == bytes;
}

bool WriteFile(const char16_t path[], const TArray<uint8_t>& data) {
    uint32_t error = FILE_SUCCESS;
    const HFile file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_SAFE_WRITE, &error);
    if (!file) {
        LogPrint(2, u"Capture: cannot open %s for writing (error %u)", path, error);
        return false;
    }
    FileWrite(file, data.Data(), data.Count());
    const bool written = FileWaitWritten(file);
    FileClose(file);
    return written;
}

// The default device's frame in ARGB 8888; false when it cannot be read.
bool ReadFrame(GrDims* dims, TArray<uint8_t>* pixels) {
    const int32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const int32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    if (width <= 0 || height <= 0 || (uint64_t)width * (uint64_t)height > 0x10000000)
        return false;
    *dims = GrDims{(uint32_t)width, (uint32_t)height};
    pixels->SetCount(dims->width * dims->height * 4);
    return GrDeviceCaptureImage(nullptr, GR_FORMAT_ARGB8888, dims, pixels->Data());
}

void Capture() {
    GrDims dims = {};
    TArray<uint8_t> pixels;
    TArray<uint8_t> file;
    if (!ReadFrame(&dims, &pixels) || !EncodeBmp(pixels.Data(), dims.width, dims.height, &file) ||
        !WriteFile(s_path, file)) {
        LogPrint(2, u"Capture: the frame was not captured to %s", s_path);
        return;
    }
    LogPrint(0, u"Capture: the frame of %u x %u pixels went to %s", dims.width, dims.height, s_path);
}

// After the frame system's own handler: the first step that presented a
// frame is the one to capture.
void OnStepEnd(const EventHdr&, const void*) {
    if (!GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL))
        return;
    EventUnregister(EVENT_STEP_END, OnStepEnd);
    Capture();
}

} // namespace

void CaptureFirstFrame(const char16_t path[]) {
    ASSERT(path);
    StrCopy(s_path, path, OS_MAX_PATH);
    EventRegister(EVENT_STEP_END, OnStepEnd, -1);
}
