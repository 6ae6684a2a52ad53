// Golden images: what a test drew, compared with a reference image committed
// beside the test.
//
// A reference lives in the folder "golden" next to the test's source file,
// named after the comparison: <folder of the test>/golden/<name>.ppm, a
// binary PPM (colour only) or, when the comparison takes alpha, <name>.pam
// (PAM with the tuple type RGB_ALPHA). Both are plain enough to read by hand
// and open in any image viewer.
//
// The comparison passes when the peak signal-to-noise ratio over the
// compared channels reaches the test's minimum and no channel of any pixel
// differs by more than the test's maximum: each test states both, since
// what a renderer may vary by depends on what it draws. On a failure the
// actual image and a difference image go to the test's output folder,
// <output>/<suite>.<test>/<name>.actual.ppm and <name>.diff.ppm, and the
// message names them; a later pass removes them. The output folder is
// KS_GOLDEN_OUTPUT when set, else "golden-output" in the build folder.
//
// References are made by the tests themselves: with KS_GOLDEN_REFRESH set
// to 1 a comparison writes what the test drew as its reference instead of
// comparing, and passes (tools/golden/refresh.sh runs tests that way). A
// new reference is looked at before it is committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// An image as the tests read frames back: ARGB 8888 words (blue in the low
// byte), row by row from the top.
struct TestGoldenImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// What a comparison tolerates.
struct TestGoldenLimits {
    // The least peak signal-to-noise ratio in dB; identical images give 99.
    double minPsnr = 99;
    // The largest difference of one channel of one pixel.
    uint32_t maxChannelDiff = 0;
    // The channels compared, as a mask of each word's bytes: 0x00FFFFFF
    // colour (what a back buffer holds), 0xFFFFFFFF with alpha.
    uint32_t channelMask = 0x00FFFFFFu;
};

// The part of an image width x height from (x, y), counted from its upper
// left corner; a part that does not lie inside the image fails the test and
// answers an image without pixels.
TestGoldenImage TestGoldenCrop(const TestGoldenImage& image, uint32_t x, uint32_t y, uint32_t width,
                               uint32_t height);

// Writes the image as a binary PPM (withAlpha false) or a PAM with alpha;
// false when the file cannot be written.
bool TestGoldenWrite(const std::string& path, const TestGoldenImage& image, bool withAlpha);

// Reads a PPM (P6) or PAM (P7, RGB or RGB_ALPHA) of 8-bit channels; a PPM
// and an RGB PAM read as opaque. False, with the reason in *error, for a
// missing file and for anything else: another kind, other channel depths,
// a header that does not parse, sides of 0 or above 4096, missing or extra
// pixel bytes.
bool TestGoldenRead(const std::string& path, TestGoldenImage* image, std::string* error);

// The difference image of actual against expected (the same sides), for a
// person to look at: pixels equal in the compared channels show the actual
// image's grey at a quarter, pixels that differ within the limit yellow and
// those beyond it red, both brighter the larger the difference.
TestGoldenImage TestGoldenDiff(const TestGoldenImage& actual, const TestGoldenImage& expected,
                               const TestGoldenLimits& limits);

// The reference's path for a test source file (__FILE__ as the compiler
// spells it, relative to the tree or absolute) and a comparison name.
std::string TestGoldenReferencePath(const char sourceFile[], const std::string& name, bool withAlpha);

// The folder where the running test's failed comparisons leave their images.
std::string TestGoldenOutputFolder();

// Compares actual with the reference `name` beside sourceFile (pass
// __FILE__) within limits, or writes the reference in refresh mode. Use as
// EXPECT_TRUE(TestGoldenMatch(__FILE__, "name", image, limits)).
::testing::AssertionResult TestGoldenMatch(const char sourceFile[], const std::string& name,
                                           const TestGoldenImage& actual, const TestGoldenLimits& limits);
