// Screen capture: with a "Capture" folder in the working folder, every drawn
// step's frame is read back at 640 x 480 and written there as a numbered
// image file. A capture session lasts from the frame system's start to its
// stop, and ends early at its bounds on files and bytes, so that a session
// left running cannot fill the disk.

#include "engine/frame/frsysint.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"

#include "base/os/path.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/pathedit.h"
#include "base/rtl/core/str.h"

namespace {

constexpr char16_t CAPTURE_FOLDER[] = u"Capture";
constexpr char16_t DEFAULT_EXTENSION[] = u".bmp";
// ".jpeg" and the like fit; anything longer is no image extension.
constexpr unsigned EXTENSION_CHARS = 8;
constexpr Coord2u CAPTURE_DIMS = {FRAME_CAPTURE_WIDTH, FRAME_CAPTURE_HEIGHT};

// The settings, applied at the next start.
uint32_t s_maxFiles = FRAME_CAPTURE_DEFAULT_MAX_FILES;
uint64_t s_maxBytes = FRAME_CAPTURE_DEFAULT_MAX_BYTES;
char16_t s_extension[EXTENSION_CHARS] = u".bmp";

// The frame as read back (ARGB 8888) and as written (RGB 888); both null
// while capture mode is off.
void** s_captureBits;
void** s_bufferBits;
// The folder found at the start, in the case it has on disk.
char16_t s_folder[OS_MAX_PATH];
// This session: the next file number, what was written, whether a bound
// stopped it, and whether the last step failed (a failing device or disk is
// logged once, not every step).
uint32_t s_counter;
uint32_t s_files;
uint64_t s_bytes;
bool s_limitReached;
bool s_failing;
// The encoded file, kept between steps.
TArray<uint8_t> s_encoded;

// The "Capture" folder of the working folder; false when there is none.
bool FindCaptureFolder() {
    TArray<PathFoundFile> found;
    PathFindFiles(&found, CAPTURE_FOLDER, PATH_FIND_FOLDERS);
    for (const PathFoundFile& entry : found) {
        if (entry.flags & PATH_FOUND_FOLDER) {
            StrCopy(s_folder, entry.path, OS_MAX_PATH);
            return true;
        }
    }
    return false;
}

// Most writers take 24-bit colour; the JPEG writer takes the frame's own
// 32-bit pixels, whose alpha it ignores.
bool Encode(const char16_t name[], TArray<uint8_t>* output) {
    if (GrImageBlt(s_bufferBits, nullptr, GR_FORMAT_RGB888, s_captureBits, nullptr, GR_FORMAT_ARGB8888,
                   CAPTURE_DIMS, 1, 0) &&
        GrImageEncode(output, name, s_bufferBits, nullptr, GR_FORMAT_RGB888, CAPTURE_DIMS, 1))
        return true;
    return GrImageEncode(output, name, s_captureBits, nullptr, GR_FORMAT_XRGB8888, CAPTURE_DIMS, 1);
}

void ReportFailure(const char16_t what[], const char16_t path[]) {
    char16_t shown[OS_MAX_PATH];
    PathToSystemForm(shown, path, OS_MAX_PATH);
    if (!s_failing)
        LogPrint(2, u"Frame: capture: %s %s (logged once until a capture succeeds)", what, shown);
    s_failing = true;
}

void StopAtLimit(const char16_t path[]) {
    s_limitReached = true;
    char16_t shown[OS_MAX_PATH];
    PathToSystemForm(shown, path, OS_MAX_PATH);
    LogPrint(1,
             u"Frame: capture stopped before %s: its bounds are %u files and %llu bytes, %u files of %llu "
             u"bytes were written",
             shown, s_maxFiles, (unsigned long long)s_maxBytes, s_files, (unsigned long long)s_bytes);
}

bool WriteFile(const char16_t path[], const TArray<uint8_t>& data) {
    uint32_t error = FILE_SUCCESS;
    const HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    // The write completes in the background: a step does not wait for the disk.
    FileWrite(file, data.Data(), data.Count());
    FileClose(file);
    return true;
}

// A dot and one to six letters or digits: nothing that could name a folder.
bool IsExtension(const char16_t extension[]) {
    if (extension[0] != u'.')
        return false;
    unsigned length = 1;
    for (; extension[length]; ++length) {
        const char16_t c = extension[length];
        const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!alnum || length + 1 >= EXTENSION_CHARS)
            return false;
    }
    return length > 1;
}

} // namespace

void FrameSetCaptureLimits(uint32_t maxFiles, uint64_t maxBytes) {
    s_maxFiles = maxFiles ? maxFiles : FRAME_CAPTURE_DEFAULT_MAX_FILES;
    s_maxBytes = maxBytes ? maxBytes : FRAME_CAPTURE_DEFAULT_MAX_BYTES;
}

bool FrameSetCaptureFormat(const char16_t extension[]) {
    if (!extension)
        extension = DEFAULT_EXTENSION;
    if (!IsExtension(extension)) {
        LogPrint(2, u"Frame: capture: %.*s is no image file extension", 16, extension);
        return false;
    }
    // A one-pixel image tells whether a writer takes the extension, in
    // either of the pixel formats the capture hands over.
    uint32_t pixel = 0;
    void* bits[2] = {&pixel, nullptr};
    TArray<uint8_t> trial;
    if (!GrImageEncode(&trial, extension, bits, nullptr, GR_FORMAT_RGB888, Coord2u{1, 1}, 1) &&
        !GrImageEncode(&trial, extension, bits, nullptr, GR_FORMAT_XRGB8888, Coord2u{1, 1}, 1)) {
        LogPrint(2, u"Frame: capture: no image writer takes %s", extension);
        return false;
    }
    StrCopy(s_extension, extension, EXTENSION_CHARS);
    return true;
}

bool FrameIsCapturing() {
    return s_captureBits && !s_limitReached;
}

void IFrameCaptureStart(HGrDevice device) {
    if (!FindCaptureFolder())
        return;
    GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, FRAME_CAPTURE_WIDTH);
    GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, FRAME_CAPTURE_HEIGHT);
    GrDeviceSetMode(device, GR_MODE_HIDDEN);
    ASSERT(!s_captureBits);
    s_captureBits = GrImageAlloc(GR_FORMAT_ARGB8888, CAPTURE_DIMS, 1, nullptr);
    ASSERT(!s_bufferBits);
    s_bufferBits = GrImageAlloc(GR_FORMAT_RGB888, CAPTURE_DIMS, 1, nullptr);
    ASSERT(s_captureBits && s_bufferBits);
    s_counter = 0;
    s_files = 0;
    s_bytes = 0;
    s_limitReached = false;
    s_failing = false;
    LogPrint(1,
             u"Frame: capture mode: every drawn step goes to %s as %s files, at most %u files and %llu bytes",
             s_folder, s_extension, s_maxFiles, (unsigned long long)s_maxBytes);
}

void IFrameCaptureStep() {
    if (!s_captureBits || s_limitReached)
        return;
    const uint32_t number = s_counter++;
    char16_t name[OS_MAX_PATH];
    char16_t path[OS_MAX_PATH];
    StrPrintf(name, OS_MAX_PATH, u"%08u%s", number, s_extension);
    if (!PathJoin(path, s_folder, name, OS_MAX_PATH)) {
        ReportFailure(u"the path is too long for", name);
        return;
    }
    if (s_files >= s_maxFiles) {
        StopAtLimit(path);
        return;
    }
    if (!GrDeviceCaptureImage(nullptr, GR_FORMAT_ARGB8888, &CAPTURE_DIMS, s_captureBits[0])) {
        ReportFailure(u"the frame could not be read for", path);
        return;
    }
    ASSERT(s_bufferBits);
    s_encoded.Clear();
    if (!Encode(path, &s_encoded)) {
        ReportFailure(u"the frame could not be encoded for", path);
        return;
    }
    if (s_encoded.Count() > s_maxBytes - s_bytes) {
        StopAtLimit(path);
        return;
    }
    if (!WriteFile(path, s_encoded)) {
        ReportFailure(u"cannot open for writing:", path);
        return;
    }
    ++s_files;
    s_bytes += s_encoded.Count();
    s_failing = false;
}

void IFrameCaptureStop() {
    if (!s_captureBits)
        return;
    GrImageFree(s_captureBits);
    s_captureBits = nullptr;
    ASSERT(s_bufferBits);
    GrImageFree(s_bufferBits);
    s_bufferBits = nullptr;
    s_encoded.SetCountExact(0);
}

uint32_t IFrameCaptureGetFileCount() {
    return s_files;
}

uint64_t IFrameCaptureGetByteCount() {
    return s_bytes;
}

uint32_t IFrameCaptureGetCounter() {
    return s_counter;
}
