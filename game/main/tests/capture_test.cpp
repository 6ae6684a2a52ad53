// The program draws without a screen: off screen (no display: EGL and the
// software renderer) its window still learns its size, the frame system
// draws and the device presents, and the frame capture reads the presented
// frame back into an image file.

#include <gtest/gtest.h>

#include "game/main/rootview.h"

#include "base/rtl/core/bytes.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

uint32_t Le32(const std::string& bytes, size_t at) {
    return ByteLoadLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

uint16_t Le16(const std::string& bytes, size_t at) {
    return ByteLoadLe16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

// Whether two colours (their red, green and blue bytes) differ by at most
// tolerance in every channel.
bool IsNearColor(uint32_t a, uint32_t b, uint32_t tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = (int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF);
        if ((uint32_t)(d < 0 ? -d : d) > tolerance)
            return false;
    }
    return true;
}

TEST(ProgramCapture, OffScreenTheFirstFrameIsDrawnPresentedAndCaptured) {
    const std::string path = TestTempPath("frame.bmp");
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(program.Start({"-capture", path}));
    // The capture file takes its place whole once written.
    const bool captured = TestWaitUntil([&] { return !TestReadFile(path).empty(); }, 60);
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit()));
    ASSERT_TRUE(captured) << program.ReadStderr();

    // A 24-bit BMP of the window's client area: 1024 x 768 as the game asks,
    // which the off-screen display holds.
    const std::string bmp = TestReadFile(path);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ("BM", bmp.substr(0, 2));
    EXPECT_EQ(bmp.size(), Le32(bmp, 2));
    const uint32_t offset = Le32(bmp, 10);
    const uint32_t width = Le32(bmp, 18);
    const uint32_t height = Le32(bmp, 22);
    EXPECT_LE(54u, offset); // the headers, then the rows where the header says
    EXPECT_EQ(1024u, width);
    EXPECT_EQ(768u, height);
    EXPECT_EQ(1u, Le16(bmp, 26));
    EXPECT_EQ(24u, Le16(bmp, 28));
    EXPECT_EQ(0u, Le32(bmp, 30));
    const size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
    ASSERT_EQ(offset + stride * height, bmp.size());

    // Every drawn step clears the frame to black and draws the root's build
    // tag over it: a band in the bottom-left corner (a pixel is a frame unit
    // at this size) with the build number in light text once its glyphs are
    // loaded (the capture-mode test looks for them); BMP rows run bottom up. The software renderer may round
    // a channel by one on its way through the colour texture.
    const auto pixel = [&](uint32_t x, uint32_t row) {
        const size_t at = offset + row * stride + x * 3;
        return (uint32_t)(uint8_t)bmp[at] | (uint32_t)(uint8_t)bmp[at + 1] << 8 |
               (uint32_t)(uint8_t)bmp[at + 2] << 16;
    };
    const auto isTag = [](uint32_t value) { return IsNearColor(value, ROOT_VIEW_TAG_COLOR, 2); };
    const uint32_t x0 = (uint32_t)ROOT_VIEW_TAG_X;
    const uint32_t y0 = (uint32_t)ROOT_VIEW_TAG_Y;
    const uint32_t x1 = x0 + (uint32_t)ROOT_VIEW_TAG_WIDTH;
    const uint32_t y1 = y0 + (uint32_t)ROOT_VIEW_TAG_HEIGHT;
    // The screen of the start state shows its name in the top line (the
    // build's data archive has the font): nothing else is drawn.
    constexpr uint32_t TITLE_ROWS = 24;
    size_t tagged = 0;
    size_t stray = 0;
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t value = pixel(x, row);
            const bool inside = x + 1 >= x0 && x <= x1 && row + 1 >= y0 && row <= y1;
            const bool title = row + TITLE_ROWS >= height;
            tagged += inside && isTag(value);
            stray += !inside && !title && value != 0;
        }
    }
    EXPECT_EQ(0u, stray);
    EXPECT_TRUE(isTag(pixel(x0 + 1, y0 + 1)));
    EXPECT_TRUE(isTag(pixel(x1 - 2, y1 - 2)));
    EXPECT_LE((x1 - x0) * (y1 - y0) / 2, tagged);
}

// The extension names the file format: a screenshot as JPEG.
TEST(ProgramCapture, TheExtensionNamesTheFormat) {
    const std::string path = TestTempPath("frame.jpg");
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(program.Start({"-capture", path}));
    const bool captured = TestWaitUntil([&] { return !TestReadFile(path).empty(); }, 60);
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit()));
    ASSERT_TRUE(captured) << program.ReadStderr();
    const std::string jpeg = TestReadFile(path);
    ASSERT_LE(4u, jpeg.size());
    EXPECT_EQ(std::string("\xFF\xD8\xFF"), jpeg.substr(0, 3));        // start of image, then a marker
    EXPECT_EQ(std::string("\xFF\xD9"), jpeg.substr(jpeg.size() - 2)); // end of image
}

} // namespace

// A "Capture" folder in the working folder: the device draws hidden at
// 640 x 480 and every drawn frame goes into the folder, numbered, with the
// build tag in its corner.
TEST(ProgramCapture, ACaptureFolderRecordsEveryDrawnFrame) {
    const std::string folder = TestTempPath("run");
    std::filesystem::create_directories(folder + "/Capture");
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    program.SetWorkingDir(folder);
    // The game's data archive holds the body font (a copy: it is opened for writing).
    const std::string dat = TestTempPath("capture-data.dat");
    ASSERT_TRUE(TestWriteFile(dat, TestReadFile(KS_DATA_ARCHIVE)));
    ASSERT_TRUE(program.Start({"-dat", dat}));
    // A later frame shows the tag's text too: its glyphs load in the
    // background.
    const std::string later = folder + "/Capture/00000030.bmp";
    const bool captured = TestWaitUntil([&] { return TestReadFile(later).size() > 54; }, 60);
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit()));
    ASSERT_TRUE(captured) << program.ReadStderr();

    const std::string bmp = TestReadFile(folder + "/Capture/00000000.bmp");
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.size(), Le32(bmp, 2));
    EXPECT_EQ(640u, Le32(bmp, 18));
    EXPECT_EQ(480u, Le32(bmp, 22));
    EXPECT_EQ(24u, Le16(bmp, 28));
    // Near the tag's right end, past its text. The frames are laid out for
    // the window's client size (1024 x 768, a frame unit a pixel) and the
    // hidden mode's 640 x 480 back buffer takes the whole screen scaled.
    const float pixelsPerUnit = 640.0f / 1024.0f;
    const uint32_t x = (uint32_t)((ROOT_VIEW_TAG_X + ROOT_VIEW_TAG_WIDTH - 3) * pixelsPerUnit);
    const uint32_t row = (uint32_t)((ROOT_VIEW_TAG_Y + ROOT_VIEW_TAG_HEIGHT / 2) * pixelsPerUnit);
    const size_t at = Le32(bmp, 10) + (size_t)row * 640 * 3 + x * 3;
    ASSERT_LT(at + 2, bmp.size());
    const uint32_t pixel = (uint32_t)(uint8_t)bmp[at] | (uint32_t)(uint8_t)bmp[at + 1] << 8 |
                           (uint32_t)(uint8_t)bmp[at + 2] << 16;
    EXPECT_TRUE(IsNearColor(pixel, ROOT_VIEW_TAG_COLOR, 2)) << std::hex << pixel;

    // The build number: light glyph pixels on the band's left part.
    const std::string text = TestReadFile(later);
    ASSERT_EQ(bmp.size(), text.size());
    size_t light = 0;
    for (uint32_t y = (uint32_t)(ROOT_VIEW_TAG_Y * pixelsPerUnit); y < row * 2; ++y) {
        for (uint32_t column = (uint32_t)(ROOT_VIEW_TAG_X * pixelsPerUnit); column < x; ++column) {
            const size_t at = Le32(text, 10) + (size_t)y * 640 * 3 + column * 3;
            light += (uint8_t)text[at] > 0xD0 && (uint8_t)text[at + 1] > 0xD0 && (uint8_t)text[at + 2] > 0xD0;
        }
    }
    EXPECT_LE(20u, light);
}
