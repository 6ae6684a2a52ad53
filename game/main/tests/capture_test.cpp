// The program draws without a screen: off screen (no display: EGL and the
// software renderer) its window still learns its size, the frame system
// draws and the device presents, and the frame capture reads the presented
// frame back into an image file.

#include <gtest/gtest.h>

#include "base/rtl/bytes.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdint>
#include <string>

namespace {

uint32_t Le32(const std::string& bytes, size_t at) {
    return ByteLoadLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

uint16_t Le16(const std::string& bytes, size_t at) {
    return ByteLoadLe16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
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

    // Every drawn step clears the frame to black, and nothing draws over it
    // yet.
    size_t other = 0;
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t x = 0; x < width * 3; ++x)
            other += bmp[offset + row * stride + x] != 0;
    }
    EXPECT_EQ(0u, other);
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
