// Screenshots: the Print Screen key writes the presented frame as a JPEG
// named by the local date and time into the user's pictures folder. One key
// press writes one file; a name that is taken gets "-2", "-3"... up to a
// bound, past which nothing is written rather than a file replaced.
#include "game/ui/uiint.h"
#include "game/ui/uiseam.h"

#include "engine/frame/frinput.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"

#include "base/os/file.h"
#include "base/os/ostime.h"
#include "base/os/path.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cstdlib>
#include <cstring>

namespace {

// The names tried for one second's screenshots: the plain one, then "-2"
// up to this.
constexpr uint32_t SHOT_MAX_SUFFIX = 99;
// The largest frame read: 16384 x 16384 pixels.
constexpr uint64_t SHOT_MAX_PIXELS = (uint64_t)1 << 28;
// The user-dirs file is a few lines; a larger one is not read.
constexpr uint32_t USER_DIRS_MAX_BYTES = 64 * 1024;

// Null at the start, which sends UiTakeScreenshot to ReadDeviceFrame.
IUiFrameReader s_reader;

// The default device's frame, read as ARGB 8888 (the JPEG writer takes the
// same words as XRGB and leaves the alpha out).
bool ReadDeviceFrame(Coord2u* dims, TArray<uint8_t>* pixels) {
    if (!GrDeviceExists())
        return false;
    const int32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const int32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // The metrics are signed, so zero and negative sizes are turned away before the casts. The
    // product is taken in 64 bits; a frame of 16384 x 16384 is exactly the limit and still passes.
    if (width <= 0 || height <= 0 || (uint64_t)width * (uint64_t)height > SHOT_MAX_PIXELS)
        return false;
    *dims = Coord2u{(uint32_t)width, (uint32_t)height};
    // Four bytes a pixel. The limit above keeps this at 1 << 30 bytes or less, so the 32-bit
    // product cannot wrap; 1920 x 1080 gives 8294400.
    pixels->SetCount(dims->x * dims->y * 4);
    return GrDeviceCaptureImage(nullptr, GR_FORMAT_ARGB8888, dims, pixels->Data());
}

// An environment value as a path of the program's spelling; false when it
// is unset, relative or too long.
bool GetEnvPath(const char name[], char16_t dst[], unsigned chars) {
    const char* const value = getenv(name);
    // The length is counted in UTF-8 bytes. UTF-16 needs no more units than UTF-8 has bytes, so a
    // value that passes fits wide with its terminator.
    if (!value || value[0] != '/' || strlen(value) >= OS_MAX_PATH)
        return false;
    char16_t wide[OS_MAX_PATH];
    StrFromUtf8(wide, value, OS_MAX_PATH);
    return PathFromString(dst, wide, chars);
}

// XDG_PICTURES_DIR of the user's "user-dirs.dirs".
bool ReadUserDirs(const char16_t home[], char16_t dst[], unsigned chars) {
    char16_t config[OS_MAX_PATH];
    // An unset or relative value counts as absent, and the folder under home is taken in its
    // place.
    if (!GetEnvPath("XDG_CONFIG_HOME", config, OS_MAX_PATH)) {
        // The text added is 8 characters and the terminator makes 9, so the path is never cut
        // short.
        if (StrLen(home) + 10 >= OS_MAX_PATH)
            return false;
        StrPrintf(config, OS_MAX_PATH, u"%s\\.config", home);
    }
    char16_t path[OS_MAX_PATH];
    // The separator and the file's name are 15 characters, the terminator the sixteenth.
    if (StrLen(config) + 16 >= OS_MAX_PATH)
        return false;
    StrPrintf(path, OS_MAX_PATH, u"%s\\user-dirs.dirs", config);
    if (OsGetFileAttributes(path) == OS_FILE_ATTR_INVALID)
        return false;
    uint32_t error = 0;
    const HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    // The parser reads the locked bytes in place and writes its answer to dst, so it has to finish
    // before the unlock. It goes by the size and needs no terminator in the file.
    const bool found = data && bytes <= USER_DIRS_MAX_BYTES &&
                       IUiParseUserDirs(static_cast<const char*>(data), bytes, home, dst, chars);
    FileUnlock(file, data);
    FileClose(file);
    return found;
}

bool WriteFile(const char16_t path[], const TArray<uint8_t>& data) {
    uint32_t error = FILE_SUCCESS;
    if (FileWriteWhole(path, data.Data(), data.Count(), &error))
        return true;
    // A failure without an error code is not logged here; UiTakeScreenshot logs the path for
    // either kind.
    if (error)
        LogPrint(2, u"Ui: cannot write the screenshot %s (error %u)", path, error);
    return false;
}

// A free name for a screenshot of now in folder; false when every name of
// this second is taken.
bool MakeShotPath(const char16_t folder[], char16_t dst[], unsigned chars) {
    // Local time can repeat, as when the clocks go back an hour; the suffixes then keep the older
    // files apart from the new one.
    OsTimeDesc now = {};
    OsTimeFileTimeToLocalDesc(TimeGetFileTime(), &now);
    char16_t stem[32];
    StrPrintf(stem, 32, u"%04u-%02u-%02u_%02u-%02u-%02u", now.year, now.month, now.day, now.hour, now.minute,
              now.second);
    for (uint32_t n = 1; n <= SHOT_MAX_SUFFIX; ++n) {
        // The longest name is a separator, 19 characters of date and time, "-99" and ".jpg": 27
        // characters, well inside the 40 kept free.
        if (StrLen(folder) + 40 >= chars)
            return false;
        if (n == 1)
            StrPrintf(dst, chars, u"%s\\%s.jpg", folder, stem);
        else
            StrPrintf(dst, chars, u"%s\\%s-%u.jpg", folder, stem, n);
        if (OsGetFileAttributes(dst) == OS_FILE_ATTR_INVALID)
            return true;
    }
    LogPrintA(2, "Ui: %u screenshots of this second exist already: no more are written", SHOT_MAX_SUFFIX);
    return false;
}

} // namespace

void IUiSetFrameReader(IUiFrameReader reader) {
    s_reader = reader;
}

// Goes through the text line by line and returns the first XDG_PICTURES_DIR line that gives a
// usable path. A line that fails a test is passed over and the search goes on. The key has to
// stand at the very start of its line, so an indented or commented-out setting does not match.
bool IUiParseUserDirs(const char text[], uint32_t bytes, const char16_t home[], char16_t dst[],
                      unsigned chars) {
    static const char KEY[] = "XDG_PICTURES_DIR=\"";
    constexpr uint32_t KEY_BYTES = sizeof(KEY) - 1;
    uint32_t at = 0;
    while (at < bytes) {
        uint32_t end = at;
        while (end < bytes && text[end] != '\n')
            ++end;
        const char* const line = text + at;
        const uint32_t length = end - at;
        // A last line without a newline puts this at bytes + 1, which ends the loop as well.
        at = end + 1;
        // The extra byte is for the closing quote: without it, a line that stops right after the
        // opening quote would have that one quote taken for both. The closing quote must be the
        // line's last byte, so trailing blanks or a carriage return rule the line out.
        if (length < KEY_BYTES + 1 || memcmp(line, KEY, KEY_BYTES) || line[length - 1] != '"')
            continue;
        const char* value = line + KEY_BYTES;
        uint32_t valueBytes = length - KEY_BYTES - 1;
        char16_t prefix[OS_MAX_PATH] = u"";
        // For XDG_PICTURES_DIR="$HOME/Pics" the line has 29 bytes and valueBytes is 29 - 18 - 1 =
        // 10. Taking off "$HOME" leaves the 5 bytes of "/Pics", to be joined to home. No other
        // variable is expanded; a value must otherwise begin with a slash.
        if (valueBytes >= 5 && !memcmp(value, "$HOME", 5)) {
            StrCopy(prefix, home, OS_MAX_PATH);
            value += 5;
            valueBytes -= 5;
        } else if (!valueBytes || value[0] != '/') {
            continue;
        }
        // A zero byte would end the converted string early, and a quote inside means the value is
        // not one plain quoted string.
        if (valueBytes >= OS_MAX_PATH || memchr(value, 0, valueBytes) || memchr(value, '"', valueBytes))
            continue;
        char narrow[OS_MAX_PATH];
        memcpy(narrow, value, valueBytes);
        narrow[valueBytes] = 0;
        char16_t rest[OS_MAX_PATH];
        StrFromUtf8(rest, narrow, OS_MAX_PATH);
        if (StrLen(prefix) + StrLen(rest) >= OS_MAX_PATH)
            continue;
        char16_t joined[OS_MAX_PATH];
        StrPrintf(joined, OS_MAX_PATH, u"%s%s", prefix, rest);
        if (joined[0] && PathFromString(dst, joined, chars))
            return true;
    }
    return false;
}

// Tries the environment first, then the user-dirs file, then the Pictures folder under home. The
// last two need HOME, so without it only the environment can give a folder. The folder is only
// named here; UiTakeScreenshot creates it.
bool UiGetScreenshotDir(char16_t dst[], unsigned chars) {
    char16_t home[OS_MAX_PATH];
    char16_t pictures[OS_MAX_PATH];
    const bool haveHome = GetEnvPath("HOME", home, OS_MAX_PATH);
    bool found = GetEnvPath("XDG_PICTURES_DIR", pictures, OS_MAX_PATH);
    if (!found && haveHome)
        found = ReadUserDirs(home, pictures, OS_MAX_PATH);
    if (!found && haveHome && StrLen(home) + 10 < OS_MAX_PATH) {
        StrPrintf(pictures, OS_MAX_PATH, u"%s\\Pictures", home);
        found = true;
    }
    if (!found || StrLen(pictures) + 10 >= chars)
        return false;
    StrPrintf(dst, chars, u"%s\\Kestrune", pictures);
    return true;
}

bool UiTakeScreenshot(char16_t path[], unsigned chars) {
    Coord2u dims = {};
    TArray<uint8_t> pixels;
    const bool read = s_reader ? s_reader(&dims, &pixels) : ReadDeviceFrame(&dims, &pixels);
    // Applies to a replaced reader and to the device alike: the encoder below is given dims and
    // the bare pixel pointer, so the two must agree to the byte.
    if (!read || !dims.x || !dims.y || (uint64_t)dims.x * dims.y * 4 != pixels.Count()) {
        LogPrintA(2, "Ui: the frame could not be read for a screenshot");
        return false;
    }
    char16_t folder[OS_MAX_PATH];
    char16_t file[OS_MAX_PATH];
    if (!UiGetScreenshotDir(folder, OS_MAX_PATH)) {
        LogPrintA(2, "Ui: no pictures folder for the screenshot");
        return false;
    }
    // Comes after the frame was read, so a failed read leaves no new folder behind.
    if (PathCreateDirectory(folder, PATH_CREATE_PARENTS) != PATH_CREATE_OK) {
        LogPrint(2, u"Ui: cannot make the screenshot folder %s", folder);
        return false;
    }
    if (!MakeShotPath(folder, file, OS_MAX_PATH))
        return false;
    void* bits[2] = {pixels.Data(), nullptr};
    TArray<uint8_t> jpeg;
    // The JPEG is built in memory first; when encoding fails, WriteFile is not called and no file
    // appears.
    if (!GrImageEncode(&jpeg, file, bits, nullptr, GR_FORMAT_XRGB8888, dims, 1) || !WriteFile(file, jpeg)) {
        LogPrint(2, u"Ui: the screenshot %s was not written", file);
        return false;
    }
    LogPrint(1, u"Ui: screenshot of %u x %u pixels written to %s", dims.x, dims.y, file);
    // path may be null, as in IUiShotOnKey; chars is then not used.
    if (path)
        StrCopy(path, file, chars);
    return true;
}

void IUiShotRegister(FrameId root) {
    FrameRegisterKey(root, UI_SCREENSHOT_KEY, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS);
}

// True says that the key was this one, not that a file was written: the screenshot's own result is
// dropped.
bool IUiShotOnKey(uint32_t key) {
    if (key != UI_SCREENSHOT_KEY)
        return false;
    UiTakeScreenshot(nullptr, 0);
    return true;
}
