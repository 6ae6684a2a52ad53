// Screen capture: a "Capture" folder in the working folder turns it on, every
// drawn step writes the next numbered image, and its bounds stop it before a
// long session fills the disk.
#include "engine/frame/tests/frtestutil.h"

#include "engine/frame/frsysint.h"
#include "engine/gr/grimage.h"

#include "tests/support/testimage.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"
#include "tests/support/testtool.h"

#include "base/rtl/core/bytes.h"
#include "base/rtl/exe/exefileseam.h"
#include "base/rtl/core/handle.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace frametest;

namespace {

constexpr uint32_t W = FRAME_CAPTURE_WIDTH;
constexpr uint32_t H = FRAME_CAPTURE_HEIGHT;
// The size of one capture as a BMP of 24-bit rows, as the writer makes it.
uint64_t BmpBytes() {
    std::vector<uint8_t> rgb((size_t)W * H * 3);
    void* bits[2] = {rgb.data(), nullptr};
    TArray<uint8_t> file;
    EXPECT_TRUE(GrImageEncode(&file, u"x.bmp", bits, nullptr, GR_FORMAT_RGB888, Coord2u{W, H}, 1));
    return file.Count();
}

// The frame the test driver hands back for a read: red grows to the right,
// green downwards, blue is constant; the alpha byte is junk the writers
// must ignore.
uint32_t FramePixel(uint32_t x, uint32_t y) {
    return 0x5A000000u | (x * 255 / (W - 1)) << 16 | (y * 255 / (H - 1)) << 8 | 0x40u;
}

std::vector<uint32_t> s_frame;

// The driver's read-back as a real driver runs it: the layer's blitter is
// called with the back buffer (ARGB 8888, top row first).
void AnswerReadBack(const grtest::Record& record) {
    if (record.type != DDI_CMD_READ_BACK)
        return;
    const DdiCmdReadBack cmd = record.Payload<DdiCmdReadBack>();
    const DdiDims source = {W, H};
    const DdiDims dest = {cmd.width, cmd.height};
    cmd.readBack(cmd.bits, cmd.format, &dest, s_frame.data(), GR_FORMAT_ARGB8888, &source, W * 4);
}

// Each test runs in a working folder of its own, with or without "Capture".
class FrameCaptureTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        if (s_frame.empty()) {
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x)
                    s_frame.push_back(FramePixel(x, y));
        }
        m_saved = std::filesystem::current_path();
        m_folder = TestTempPath(TestUniqueName("capture", ""));
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
        m_device = CreateTestDevice();
        grtest::GetDriver().onRecord = AnswerReadBack;
        IFrameSystemSetHooks(nullptr);
    }
    void TearDown() override {
        IFrameCaptureStop();
        FrameSetCaptureLimits(0, 0);
        FrameSetCaptureFormat(nullptr);
        grtest::GetDriver().onRecord = nullptr;
        HandleClose((HHandle)m_device);
        std::filesystem::current_path(m_saved);
        FrameTest::TearDown();
    }

    // Turns capture mode on as the frame system's start does, with a usable
    // window so that every step draws.
    void Start(bool withFolder = true) {
        if (withFolder)
            std::filesystem::create_directory(m_folder + "/Capture");
        IFrameCaptureStart(m_device);
        ClientSize(W, H);
    }

    std::set<std::string> Files() const {
        return TestIsFolder(m_folder + "/Capture") ? TestListFolder(m_folder + "/Capture")
                                                   : std::set<std::string>{};
    }
    std::string Read(const std::string& name) const { return TestReadFile(m_folder + "/Capture/" + name); }
    // The folder's files and their sizes, for a failure's message.
    std::string Describe() const {
        std::string text;
        for (const std::string& name : Files())
            text += name + ": " + std::to_string(Read(name).size()) + " bytes\n";
        return text.empty() ? "no files" : text;
    }
    uint64_t FolderBytes() const {
        uint64_t bytes = 0;
        for (const std::string& name : Files())
            bytes += Read(name).size();
        return bytes;
    }

    std::filesystem::path m_saved;
    std::string m_folder;
    HGrDevice m_device = nullptr;
};

TEST_F(FrameCaptureTest, WithoutACaptureFolderNothingChanges) {
    const uint32_t mode = GrDeviceGetMode(m_device);
    Start(false);
    EXPECT_FALSE(FrameIsCapturing());
    EXPECT_EQ(mode, GrDeviceGetMode(m_device));
    Step(16);
    Step(16);
    EXPECT_TRUE(grtest::GetDriver().OfType(DDI_CMD_READ_BACK).empty());
    EXPECT_EQ(0u, IFrameCaptureGetCounter());
    EXPECT_EQ(std::set<std::string>{}, Files());
}

// The device goes to its hidden mode at 640 x 480, and each drawn step
// writes the frame as the next 24-bit BMP: the pixels as read, bottom row
// first as BMP stores them.
TEST_F(FrameCaptureTest, EveryDrawnStepWritesTheNextNumberedBmp) {
    const uint64_t bmpBytes = BmpBytes();
    Start();
    EXPECT_TRUE(FrameIsCapturing());
    EXPECT_EQ(GR_MODE_HIDDEN, GrDeviceGetMode(m_device));
    EXPECT_EQ((int32_t)W, GrDeviceGetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_WIDTH));
    EXPECT_EQ((int32_t)H, GrDeviceGetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT));

    Step(16);
    Step(16);
    ClientSize(0, 0); // a step that does not draw captures nothing
    Step(16);
    ClientSize(W, H);
    Step(16);
    ASSERT_TRUE(TestWaitUntil([&] { return Read("00000002.bmp").size() == bmpBytes; }));
    EXPECT_EQ((std::set<std::string>{"00000000.bmp", "00000001.bmp", "00000002.bmp"}), Files());
    EXPECT_EQ(3u, IFrameCaptureGetFileCount());
    EXPECT_EQ(3 * bmpBytes, IFrameCaptureGetByteCount());

    const std::string bmp = Read("00000002.bmp");
    ASSERT_EQ(bmpBytes, bmp.size());
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(bmp.data());
    EXPECT_EQ("BM", bmp.substr(0, 2));
    EXPECT_EQ(bmp.size(), ByteLoadLe32(bytes + 2));
    EXPECT_EQ(W, ByteLoadLe32(bytes + 18));
    EXPECT_EQ(H, ByteLoadLe32(bytes + 22));
    EXPECT_EQ(24u, ByteLoadLe16(bytes + 28));
    const uint32_t offset = ByteLoadLe32(bytes + 10);
    size_t wrong = 0;
    for (uint32_t row = 0; row < H; ++row) {
        const uint8_t* const line = bytes + offset + (size_t)row * W * 3;
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t pixel = FramePixel(x, H - 1 - row) & 0xFFFFFF;
            wrong += (uint32_t)(line[x * 3] | line[x * 3 + 1] << 8 | line[x * 3 + 2] << 16) != pixel;
        }
    }
    EXPECT_EQ(0u, wrong);
}

// The JPEG writer is chosen by its extension; a standard decoder reads the
// files back close to the frame.
TEST_F(FrameCaptureTest, JpegFilesDecode) {
    ASSERT_TRUE(FrameSetCaptureFormat(u".jpg"));
    Start();
    Step(16);
    // The file is whole once it ends with the end-of-image marker.
    ASSERT_TRUE(TestWaitUntil([&] {
        const std::string file = Read("00000000.jpg");
        return file.size() > 2 && file.substr(file.size() - 2) == "\xFF\xD9";
    }));
    const std::string jpeg = Read("00000000.jpg");
    EXPECT_EQ(std::string("\xFF\xD8\xFF"), jpeg.substr(0, 3));
    EXPECT_EQ(jpeg.size(), IFrameCaptureGetByteCount());

    if (std::system("command -v djpeg > /dev/null 2>&1") != 0)
        return TestLackTool("djpeg (libjpeg-turbo-progs)");
    const std::string ppmPath = m_folder + "/frame.ppm";
    ASSERT_EQ(0,
              std::system(
                  ("djpeg -ppm -outfile '" + ppmPath + "' '" + m_folder + "/Capture/00000000.jpg'").c_str()));
    const std::string ppm = TestReadFile(ppmPath);
    const std::string header = "P6\n640 480\n255\n";
    ASSERT_EQ(header, ppm.substr(0, header.size()));
    ASSERT_EQ(header.size() + (size_t)W * H * 3, ppm.size());
    std::vector<uint32_t> decoded;
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < W * H; ++i) {
        const uint8_t* const p = reinterpret_cast<const uint8_t*>(ppm.data() + header.size() + i * 3);
        decoded.push_back(0xFF000000u | p[0] << 16 | p[1] << 8 | p[2]);
        expected.push_back(0xFF000000u | s_frame[i]);
    }
    EXPECT_LE(TestMaxChannelError(decoded, expected, 0x00FFFFFF), 8u);
}

TEST_F(FrameCaptureTest, OnlyExtensionsAWriterTakesAreFormats) {
    for (const char16_t* bad : {u".xyz", u"bmp", u"", u".", u".toolongext", u".a/.bmp", u"./.bmp", u".bmp "})
        EXPECT_FALSE(FrameSetCaptureFormat(bad)) << TestNarrow(bad);
    EXPECT_TRUE(FrameSetCaptureFormat(u".tga"));
    EXPECT_FALSE(FrameSetCaptureFormat(u".xyz")); // the format stays
    Start();
    Step(16);
    ASSERT_TRUE(TestWaitUntil([&] { return !Read("00000000.tga").empty(); }));
    EXPECT_EQ(std::set<std::string>{"00000000.tga"}, Files());
}

// Whichever bound comes first stops the session with one log line, before a
// file that would pass it is written; the next session starts afresh.
TEST_F(FrameCaptureTest, TheFirstBoundReachedStopsCapture) {
    const uint64_t bmpBytes = BmpBytes();
    struct Case {
        uint32_t maxFiles;
        uint64_t maxBytes;
        uint32_t files;
    };
    const Case cases[] = {
        {3, 0, 3},                  // files, bytes at their default
        {100, bmpBytes * 5 / 2, 2}, // bytes: the third file would pass them
        {2, bmpBytes * 2, 2},       // both at once
        {1, 1, 0},                  // not even one file fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxFiles) + " files, " + std::to_string(c.maxBytes) + " bytes");
        // A written file stays in the file manager's table until its close
        // completes, and an open of its path meanwhile would share the old
        // object: the folder is emptied once every earlier file is closed.
        ASSERT_TRUE(TestWaitUntil([] { return IExeFileGetOpenCount() == 0; }));
        std::filesystem::remove_all(m_folder + "/Capture");
        FrameSetCaptureLimits(c.maxFiles, c.maxBytes);
        CTestLogCapture log;
        Start();
        for (int step = 0; step < 6; ++step)
            Step(16);
        EXPECT_FALSE(FrameIsCapturing());
        EXPECT_EQ(c.files, IFrameCaptureGetFileCount());
        EXPECT_EQ(c.files * bmpBytes, IFrameCaptureGetByteCount());
        EXPECT_EQ(1u, log.CountLines("capture stopped"));
        // Every write has landed before the next case empties the folder:
        // a late one would otherwise reappear in it.
        EXPECT_TRUE(TestWaitUntil([&] {
            return Files().size() == c.files && FolderBytes() == c.files * bmpBytes;
        })) << Describe();
        EXPECT_EQ(c.files + 1, IFrameCaptureGetCounter());
        IFrameCaptureStop();
    }
}

// A frame the device cannot read writes no file and is logged once; the
// numbers go on, and the next readable frame is written.
TEST_F(FrameCaptureTest, AnUnreadableFrameIsSkippedAndLoggedOnce) {
    const uint64_t bmpBytes = BmpBytes();
    Start();
    CTestLogCapture log;
    grtest::GetDriver().onRecord = nullptr; // no back buffer to read
    Step(16);
    Step(16);
    EXPECT_EQ(1u, log.CountLines("could not be read"));
    EXPECT_EQ(0u, IFrameCaptureGetFileCount());
    grtest::GetDriver().onRecord = AnswerReadBack;
    Step(16);
    EXPECT_TRUE(FrameIsCapturing());
    ASSERT_TRUE(TestWaitUntil([&] { return Read("00000002.bmp").size() == bmpBytes; }));
    EXPECT_EQ(std::set<std::string>{"00000002.bmp"}, Files());
}

} // namespace
