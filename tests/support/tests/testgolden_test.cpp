// The golden-image kit: its files, its comparison and what a failure leaves
// behind. References are made in the test's folder (an absolute source path
// puts "golden" there), never in the tree.
#include <gtest/gtest.h>

#include "tests/support/testgolden.h"
#include "tests/support/testimage.h"
#include "tests/support/testsupport.h"

#include <cstdlib>
#include <string>

namespace {

TestGoldenImage Sample(uint32_t width, uint32_t height, uint32_t seed) {
    TestGoldenImage image;
    image.width = width;
    image.height = height;
    image.pixels = TestMakeImage(TEST_IMAGE_DECAL, width, height, seed);
    return image;
}

// A test source file in the test's folder: its references go to its
// "golden" folder, its failures to an output folder of its own.
class GoldenKit : public ::testing::Test {
protected:
    void SetUp() override {
        m_source = TestTempPath("src/kit_test.cpp");
        setenv("KS_GOLDEN_OUTPUT", TestTempPath("out").c_str(), 1);
        unsetenv("KS_GOLDEN_REFRESH");
    }
    std::string Reference(const std::string& name, bool withAlpha) const {
        return TestGoldenReferencePath(m_source.c_str(), name, withAlpha);
    }
    ::testing::AssertionResult Match(const std::string& name, const TestGoldenImage& image,
                                     const TestGoldenLimits& limits) {
        return TestGoldenMatch(m_source.c_str(), name, image, limits);
    }
    // Writes the reference as a refresh would.
    void Refresh(const std::string& name, const TestGoldenImage& image, const TestGoldenLimits& limits) {
        CTestSavedEnv saved("KS_GOLDEN_REFRESH");
        setenv("KS_GOLDEN_REFRESH", "1", 1);
        ASSERT_TRUE(Match(name, image, limits));
    }

    CTestSavedEnv m_output{"KS_GOLDEN_OUTPUT"};
    CTestSavedEnv m_refresh{"KS_GOLDEN_REFRESH"};
    std::string m_source;
};

TEST_F(GoldenKit, ImagesSurviveTheirFilesWithAndWithoutAlpha) {
    const TestGoldenImage image = Sample(13, 7, 3);
    for (const bool withAlpha : {false, true}) {
        const std::string path = TestTempPath(withAlpha ? "a.pam" : "a.ppm");
        ASSERT_TRUE(TestGoldenWrite(path, image, withAlpha));
        TestGoldenImage read;
        std::string error;
        ASSERT_TRUE(TestGoldenRead(path, &read, &error)) << error;
        EXPECT_EQ(13u, read.width);
        EXPECT_EQ(7u, read.height);
        ASSERT_EQ(image.pixels.size(), read.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            // Without alpha the file keeps the colour and reads as opaque.
            const uint32_t want = withAlpha ? image.pixels[i] : image.pixels[i] | 0xFF000000u;
            ASSERT_EQ(want, read.pixels[i]) << withAlpha << " " << i;
        }
    }
    // The layouts are the standard ones other tools read.
    EXPECT_EQ("P6\n13 7\n255\n", TestReadFile(TestTempPath("a.ppm")).substr(0, 12));
    EXPECT_EQ(0u, TestReadFile(TestTempPath("a.pam"))
                      .find("P7\nWIDTH 13\nHEIGHT 7\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"));
}

// What other writers put in a header reads too; everything else is refused
// with its reason, never read past its end.
TEST_F(GoldenKit, FilesThatAreNotWhatTheySayAreRefused) {
    const std::string pixel3 = std::string("\x10\x20\x30", 3);
    struct Case {
        const char* title;
        std::string bytes;
        const char* reason; // null: it reads
    };
    const Case cases[] = {
        {"a comment and other spacing", "P6 # made by hand\n1\t1\r\n255\n" + pixel3, nullptr},
        {"an RGB PAM without a tuple type", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + pixel3,
         nullptr},
        {"ASCII PPM", "P3\n1 1\n255\n16 32 48\n", "not a binary PPM or PAM"},
        {"empty", "", "not a binary PPM or PAM"},
        {"16-bit channels", "P6\n1 1\n65535\n" + pixel3 + pixel3, "maxval 65535"},
        {"no height", "P6\n1", "does not parse"},
        {"a number too long", "P6\n1234567890 1\n255\n", "does not parse"},
        {"a side of 0", "P6\n0 1\n255\n", "sides of 0 x 1"},
        {"a side too large", "P6\n4097 1\n255\n", "sides of 4097 x 1"},
        {"a pixel short", "P6\n2 1\n255\n" + pixel3, "3 pixel bytes where the header asks for 6"},
        {"a byte over", "P6\n1 1\n255\n" + pixel3 + "x", "4 pixel bytes where the header asks for 3"},
        {"no space after maxval", "P6\n1 1\n255", "does not parse"},
        {"grey PAM", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x10",
         "not RGB or RGB_ALPHA"},
        {"PAM without ENDHDR", "P7\nWIDTH 1\nHEIGHT 1\n", "no ENDHDR"},
        {"PAM with an unknown key", "P7\nWIDTH 1\nCOLOURS 3\nENDHDR\n", "COLOURS does not parse"},
        {"PAM with ENDHDR not ending its line",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR " + pixel3, "ENDHDR does not end its line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = TestTempPath("case.ppm");
        ASSERT_TRUE(TestWriteFile(path, c.bytes));
        TestGoldenImage image;
        std::string error;
        const bool read = TestGoldenRead(path, &image, &error);
        if (!c.reason) {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(std::vector<uint32_t>{0xFF102030u}, image.pixels);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
    TestGoldenImage image;
    std::string error;
    EXPECT_FALSE(TestGoldenRead(TestTempPath("none.ppm"), &image, &error));
    EXPECT_NE(std::string::npos, error.find("there is no file")) << error;
}

TEST_F(GoldenKit, ARefreshWritesTheReferenceBesideTheTestAndTheComparisonThenHoldsIt) {
    const TestGoldenImage image = Sample(16, 12, 1);
    const TestGoldenLimits exact = {99, 0};
    EXPECT_EQ(TestTempPath("src/golden/first.ppm"), Reference("first", false));
    EXPECT_EQ(TestTempPath("src/golden/first.pam"), Reference("first", true));

    const ::testing::AssertionResult missing = Match("first", image, exact);
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string::npos, std::string(missing.message()).find("tools/golden/refresh.sh"));

    Refresh("first", image, exact);
    EXPECT_TRUE(TestFileExists(Reference("first", false)));
    EXPECT_TRUE(Match("first", image, exact));
    // Alpha is compared only where a test asks for it, from a PAM.
    TestGoldenImage translucent = image;
    for (uint32_t& argb : translucent.pixels)
        argb &= 0x7FFFFFFFu;
    EXPECT_TRUE(Match("first", translucent, exact));
    const TestGoldenLimits withAlpha = {99, 0, 0xFFFFFFFFu};
    Refresh("first", image, withAlpha);
    EXPECT_TRUE(Match("first", image, withAlpha));
    EXPECT_FALSE(Match("first", translucent, withAlpha));

    // A relative source name, as the tree's files spell __FILE__, is found
    // from the tree's root.
    const std::string relative = TestGoldenReferencePath("engine/gr/tests/x_test.cpp", "y", false);
    const std::string tail = "/engine/gr/tests/golden/y.ppm";
    ASSERT_LT(tail.size(), relative.size());
    EXPECT_EQ(tail, relative.substr(relative.size() - tail.size()));
    const std::string root = relative.substr(0, relative.size() - tail.size());
    EXPECT_TRUE(TestFileExists(root + "/engine/gr/grdevice.h")) << relative;
    // A name relative to the build folder (a compiler cache's rewriting)
    // reaches the same file of the tree.
    const std::string fromBuild = TestGoldenReferencePath("../../engine/gr/tests/x_test.cpp", "y", false);
    EXPECT_TRUE(TestFileExists(fromBuild.substr(0, fromBuild.size() - tail.size()) + "/engine/gr/grdevice.h"))
        << fromBuild;
}

// Each limit fails on its own: a few pixels far off keep the PSNR high, a
// small change everywhere keeps every channel near.
TEST_F(GoldenKit, EachLimitFailsTheComparisonOnItsOwn) {
    const TestGoldenImage image = Sample(32, 32, 2);
    Refresh("limits", image, {});

    TestGoldenImage spot = image;
    spot.pixels[5] ^= 0x00800000u;
    TestGoldenImage wash = image;
    for (uint32_t& argb : wash.pixels)
        argb = (argb & 0xFF000000u) | ((argb & 0x00FEFEFEu) >> 1);

    struct Case {
        const char* title;
        const TestGoldenImage* image;
        TestGoldenLimits limits;
        bool passes;
    };
    const Case cases[] = {
        {"one pixel far off, within a PSNR limit", &spot, {30, 255}, true},
        {"one pixel far off, beyond the channel limit", &spot, {30, 8}, false},
        {"every pixel darker, within the channel limit", &wash, {0, 128}, true},
        {"every pixel darker, beyond the PSNR limit", &wash, {30, 255}, false},
        {"identical at the tightest limits", &image, {99, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.passes, (bool)Match("limits", *c.image, c.limits));
    }
    const std::string message = Match("limits", spot, {30, 8}).message();
    EXPECT_NE(std::string::npos, message.find("largest channel difference 128 (at most 8 allowed)"))
        << message;
}

TEST_F(GoldenKit, AFailureLeavesTheActualAndTheDifferenceWhereItSays) {
    const TestGoldenImage image = Sample(8, 4, 5);
    Refresh("failing", image, {});
    TestGoldenImage drawn = image;
    drawn.pixels[0] += (image.pixels[0] & 0xFF) < 128 ? 3 : -3; // blue, within the limit
    drawn.pixels[9] = image.pixels[9] ^ 0x00800000u;            // beyond it
    const TestGoldenLimits limits = {99, 4};
    const std::string message = Match("failing", drawn, limits).message();

    const std::string folder =
        TestTempPath("out/GoldenKit.AFailureLeavesTheActualAndTheDifferenceWhereItSays");
    EXPECT_EQ(folder, TestGoldenOutputFolder());
    const std::string actualPath = folder + "/failing.actual.ppm";
    const std::string diffPath = folder + "/failing.diff.ppm";
    EXPECT_NE(std::string::npos, message.find(actualPath)) << message;
    EXPECT_NE(std::string::npos, message.find(diffPath)) << message;

    TestGoldenImage actual, diff;
    std::string error;
    ASSERT_TRUE(TestGoldenRead(actualPath, &actual, &error)) << error;
    EXPECT_EQ(drawn.pixels[9] | 0xFF000000u, actual.pixels[9]);
    ASSERT_TRUE(TestGoldenRead(diffPath, &diff, &error)) << error;
    ASSERT_EQ(32u, diff.pixels.size());
    // Yellow within the limit, red beyond it, a dim grey where equal.
    EXPECT_EQ(0xFF8C8C00u, diff.pixels[0]);
    EXPECT_EQ(0xFFFF0000u, diff.pixels[9]);
    const uint32_t grey = diff.pixels[1] & 0xFF;
    EXPECT_EQ(grey * 0x010101u, diff.pixels[1] & 0xFFFFFFu);
    EXPECT_LE(grey, 64u);

    // The wrong size is a failure of its own, with the actual image kept.
    const TestGoldenImage other = Sample(4, 8, 5);
    const std::string sized = Match("failing", other, limits).message();
    EXPECT_NE(std::string::npos, sized.find("4 x 8 drawn")) << sized;
    ASSERT_TRUE(TestGoldenRead(actualPath, &actual, &error)) << error;
    EXPECT_EQ(4u, actual.width);
    // Once the drawing is right again the failure's images go.
    EXPECT_TRUE(Match("failing", image, limits));
    EXPECT_FALSE(TestFileExists(actualPath));
    EXPECT_FALSE(TestFileExists(diffPath));

    // An image that is not its own size is refused before any file is read.
    TestGoldenImage broken = image;
    broken.pixels.pop_back();
    EXPECT_FALSE(Match("failing", broken, limits));
}

} // namespace
