/*
 * Stores pictures as binary PPM or PAM files and compares a drawn picture with its stored
 * reference. TestGoldenMatch leads: it finds the reference beside the test's source, then either
 * rewrites it when a refresh is asked for, or reads it and measures the picture against the
 * limits. A failed comparison leaves images in the output folder and a passing one removes them.
 * Pixels are ARGB words in memory but separate bytes in red, green, blue, alpha order in a file.
 * The alpha byte of the limits' channel mask chooses between PAM, with alpha, and PPM, without.
 */
#include "tests/support/testgolden.h"

#include "tests/support/testimage.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Larger references would not be small enough to review in a commit.
constexpr uint32_t MAX_SIDE = 4096;

// The header's tokens, read over white space and PPM comments ("#" to the
// end of the line).
class CHeaderReader {
public:
    // The reader keeps a reference, and its tokens are views into the same string, so the string
    // must outlive both.
    explicit CHeaderReader(const std::string& bytes) : m_bytes(bytes) {}

    // The next token; empty at the end of the file.
    std::string_view Token() {
        SkipSpace();
        const size_t start = m_at;
        // A "#" ends a token as white space does: "640#wide" reads as 640, and the next call skips
        // the comment.
        while (m_at < m_bytes.size() && !IsSpace(m_bytes[m_at]) && m_bytes[m_at] != '#')
            ++m_at;
        return std::string_view(m_bytes).substr(start, m_at - start);
    }
    // A decimal number of at most nine digits; false for anything else.
    bool Number(uint32_t* value) {
        const std::string_view token = Token();
        // Nine digits reach at most 999999999, which fits 32 bits, so the sum below needs no
        // overflow check.
        if (token.empty() || token.size() > 9)
            return false;
        uint32_t result = 0;
        for (const char c : token) {
            if (c < '0' || c > '9')
                return false;
            // "640" builds up as 6, 64, 640.
            result = result * 10 + (uint32_t)(c - '0');
        }
        *value = result;
        return true;
    }
    // The one white-space character that ends a PPM header.
    bool EndPpmHeader() {
        // Takes exactly one byte. SkipSpace must not be used here, because the first pixel byte
        // may itself have the value of a space or a "#".
        if (m_at >= m_bytes.size() || !IsSpace(m_bytes[m_at]))
            return false;
        ++m_at;
        return true;
    }
    // The rest of the line after a PAM's ENDHDR.
    bool EndPamHeader() {
        // Stricter than the PPM ending: only a newline will do, so a carriage return after ENDHDR
        // is refused.
        if (m_at >= m_bytes.size() || m_bytes[m_at] != '\n')
            return false;
        ++m_at;
        return true;
    }
    // Where the pixel bytes start, once one of the End methods has succeeded.
    size_t Offset() const { return m_at; }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void SkipSpace() {
        while (m_at < m_bytes.size()) {
            // Stops on the newline itself, which the next round then skips as white space.
            if (m_bytes[m_at] == '#') {
                while (m_at < m_bytes.size() && m_bytes[m_at] != '\n')
                    ++m_at;
            } else if (IsSpace(m_bytes[m_at])) {
                ++m_at;
            } else {
                return;
            }
        }
    }

    const std::string& m_bytes;
    size_t m_at = 0;
};

// Fields start at zero, so one that a PAM header leaves out is caught by the later checks on
// depth, maxval and sides.
struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0; // 3 or 4 channels
    uint32_t maxval = 0;
};

bool ReadPpmHeader(CHeaderReader* reader, Header* header) {
    // A PPM header has no depth field. The numbers are read in file order, and the first that
    // fails stops the chain.
    header->depth = 3;
    return reader->Number(&header->width) && reader->Number(&header->height) &&
           reader->Number(&header->maxval) && reader->EndPpmHeader();
}

bool ReadPamHeader(CHeaderReader* reader, Header* header, std::string* error) {
    std::string_view tupleType;
    // The keys may come in any order, and a repeated key overwrites the earlier value. The loop
    // ends at ENDHDR, at the end of the file or at the first bad entry.
    for (;;) {
        const std::string_view key = reader->Token();
        if (key.empty()) {
            *error = "the header has no ENDHDR";
            return false;
        }
        if (key == "ENDHDR")
            break;
        // An unknown key ends up false as well, so it is reported just like a value that does not
        // parse.
        bool read = true;
        if (key == "WIDTH")
            read = reader->Number(&header->width);
        else if (key == "HEIGHT")
            read = reader->Number(&header->height);
        else if (key == "DEPTH")
            read = reader->Number(&header->depth);
        else if (key == "MAXVAL")
            read = reader->Number(&header->maxval);
        else if (key == "TUPLTYPE")
            tupleType = reader->Token();
        else
            read = false;
        if (!read) {
            *error = "the header's " + std::string(key) + " does not parse";
            return false;
        }
    }
    if (!reader->EndPamHeader()) {
        *error = "ENDHDR does not end its line";
        return false;
    }
    // The tuple type may be left out, in which case the depth alone decides. When given it must
    // agree: RGB with a depth of 4 is refused.
    const bool rgb = header->depth == 3 && (tupleType.empty() || tupleType == "RGB");
    const bool rgba = header->depth == 4 && (tupleType.empty() || tupleType == "RGB_ALPHA");
    if (!rgb && !rgba) {
        *error = "the channels are not RGB or RGB_ALPHA";
        return false;
    }
    return true;
}

// In an ARGB word the shifts are 24 for alpha, 16 for red, 8 for green and 0 for blue.
uint32_t Channel(uint32_t argb, uint32_t shift) {
    return (argb >> shift) & 0xFF;
}

// The weights 3, 6 and 1 add up to the divisor, so white stays white: (765 + 1530 + 255) / 10 =
// 255.
uint32_t Grey(uint32_t argb) {
    return (Channel(argb, 16) * 3 + Channel(argb, 8) * 6 + Channel(argb, 0)) / 10;
}

// The largest difference over the channels the mask selects.
uint32_t PixelDiff(uint32_t a, uint32_t b, uint32_t mask) {
    uint32_t worst = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        // A channel counts if any bit of its mask byte is set; the mask does not weaken the
        // difference. 0x00FFFFFF compares the colours and ignores alpha.
        if ((mask >> shift) & 0xFF) {
            const uint32_t x = Channel(a, shift), y = Channel(b, shift);
            // The smaller is taken from the larger, since these are unsigned and the other way
            // round would wrap.
            worst = std::max(worst, x > y ? x - y : y - x);
        }
    }
    return worst;
}

// A name usable as a folder: parameterised tests put "/" in theirs.
std::string FolderName(std::string name) {
    // Works on its own copy of the name: "Sides/Draw.Box/0" becomes "Sides_Draw.Box_0".
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == ' ')
            c = '_';
    }
    return name;
}

bool RefreshRequested() {
    const char* const refresh = getenv("KS_GOLDEN_REFRESH");
    // Only the exact text "1" counts; "true" or "0" leaves the comparison on.
    return refresh && std::string_view(refresh) == "1";
}

std::string Format(double value) {
    char text[32];
    snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

// Leaves the actual and the difference image in the output folder; the
// lines of the failure message that say where.
std::string WriteFailureImages(const std::string& name, const TestGoldenImage& actual,
                               const TestGoldenImage* expected, const TestGoldenLimits& limits) {
    const std::string folder = TestGoldenOutputFolder();
    // The actual image takes the same format as the reference, so it keeps alpha whenever alpha
    // was compared.
    const bool withAlpha = (limits.channelMask >> 24) != 0;
    const std::string actualPath = folder + "/" + name + (withAlpha ? ".actual.pam" : ".actual.ppm");
    std::string lines;
    if (TestGoldenWrite(actualPath, actual, withAlpha))
        lines += "\n  actual:     " + actualPath;
    else
        lines += "\n  the actual image could not be written to " + actualPath;
    // Null when there is no usable reference or its sides differ, as no pixel by pixel difference
    // can be drawn then.
    if (expected) {
        const std::string diffPath = folder + "/" + name + ".diff.ppm";
        if (TestGoldenWrite(diffPath, TestGoldenDiff(actual, *expected, limits), false))
            lines += "\n  difference: " + diffPath;
        else
            lines += "\n  the difference image could not be written to " + diffPath;
    }
    return lines;
}

// A comparison that passes leaves nothing behind: what the output folder
// holds are the failures of the last runs.
void RemoveFailureImages(const std::string& name) {
    const std::string stem = TestGoldenOutputFolder() + "/" + name;
    // Both formats of the actual image are tried, since an earlier run may have used another
    // channel mask. Removing a file that does not exist just fails, and the result is ignored.
    for (const char* suffix : {".actual.ppm", ".actual.pam", ".diff.ppm"})
        std::remove((stem + suffix).c_str());
}

} // namespace

bool TestGoldenWrite(const std::string& path, const TestGoldenImage& image, bool withAlpha) {
    // The header states the sides, so a pixel list of another length would give a file that
    // TestGoldenRead refuses.
    if (image.pixels.size() != (size_t)image.width * image.height)
        return false;
    const uint32_t depth = withAlpha ? 4 : 3;
    std::string bytes;
    if (withAlpha) {
        bytes = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
                "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    } else {
        bytes = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    }
    // Room for the header and the pixels in one go: a 2 x 2 PPM has 11 header bytes and 12 pixel
    // bytes.
    bytes.reserve(bytes.size() + image.pixels.size() * depth);
    for (const uint32_t argb : image.pixels) {
        // The word is taken apart by shifts, so the byte order in the file does not depend on the
        // machine's.
        bytes += (char)Channel(argb, 16);
        bytes += (char)Channel(argb, 8);
        bytes += (char)Channel(argb, 0);
        if (withAlpha)
            bytes += (char)Channel(argb, 24);
    }
    return TestWriteFile(path, bytes);
}

bool TestGoldenRead(const std::string& path, TestGoldenImage* image, std::string* error) {
    if (!TestFileExists(path)) {
        *error = "there is no file " + path;
        return false;
    }
    const std::string bytes = TestReadFile(path);
    CHeaderReader reader(bytes);
    const std::string_view magic = reader.Token();
    Header header;
    if (magic == "P6") {
        if (!ReadPpmHeader(&reader, &header)) {
            *error = "the PPM header does not parse";
            return false;
        }
    } else if (magic == "P7") {
        if (!ReadPamHeader(&reader, &header, error))
            return false;
    } else {
        *error = "not a binary PPM or PAM";
        return false;
    }
    // The pixel loop below reads one byte for each channel and does not rescale, so only a maxval
    // of 255 fits.
    if (header.maxval != 255) {
        *error = "channels of other than 8 bits (maxval " + std::to_string(header.maxval) + ")";
        return false;
    }
    // Checked before anything is allocated, so a damaged header cannot ask for a huge image.
    if (!header.width || !header.height || header.width > MAX_SIDE || header.height > MAX_SIDE) {
        *error = "sides of " + std::to_string(header.width) + " x " + std::to_string(header.height);
        return false;
    }
    const uint64_t pixelBytes = (uint64_t)header.width * header.height * header.depth;
    // The length must match exactly, so a cut file and one with trailing bytes are both refused.
    // This also keeps the pixel loop inside the string.
    if (bytes.size() - reader.Offset() != pixelBytes) {
        *error = std::to_string(bytes.size() - reader.Offset()) + " pixel bytes where the header asks for " +
                 std::to_string(pixelBytes);
        return false;
    }
    // The caller's image is touched only from here on, so a failed read leaves it as it was.
    image->width = header.width;
    image->height = header.height;
    image->pixels.assign((size_t)header.width * header.height, 0);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes.data()) + reader.Offset();
    for (uint32_t& argb : image->pixels) {
        // A PPM carries no alpha, so its pixels become opaque.
        const uint32_t alpha = header.depth == 4 ? in[3] : 0xFF;
        argb = alpha << 24 | (uint32_t)in[0] << 16 | (uint32_t)in[1] << 8 | in[2];
        in += header.depth;
    }
    return true;
}

TestGoldenImage TestGoldenDiff(const TestGoldenImage& actual, const TestGoldenImage& expected,
                               const TestGoldenLimits& limits) {
    TestGoldenImage diff;
    diff.width = actual.width;
    diff.height = actual.height;
    // Starts as opaque black; pixels beyond the end of the expected image stay that way.
    diff.pixels.assign(actual.pixels.size(), 0xFF000000u);
    for (size_t i = 0; i < actual.pixels.size() && i < expected.pixels.size(); ++i) {
        const uint32_t d = PixelDiff(actual.pixels[i], expected.pixels[i], limits.channelMask);
        // Small differences still show: the brightness starts at half.
        const uint32_t level = std::min(255u, 128 + d * 4);
        // Equal pixels show the picture as dim grey, white becoming 0xFF3F3F3F. A difference
        // within the limit is yellow and one beyond it red. An allowed difference of 3 gives the
        // level 128 + 12 = 140, so 0xFF8C8C00; a forbidden one of 40 would give 288, is capped at
        // 255 and shows as 0xFFFF0000.
        if (d == 0)
            diff.pixels[i] |= (Grey(actual.pixels[i]) / 4) * 0x010101u;
        else if (d <= limits.maxChannelDiff)
            diff.pixels[i] |= level << 16 | level << 8;
        else
            diff.pixels[i] |= level << 16;
    }
    return diff;
}

std::string TestGoldenReferencePath(const char sourceFile[], const std::string& name, bool withAlpha) {
    // An absolute path is used as it stands, and other relative paths are taken from the source
    // folder. With the name "box", "tests/a.cpp" leads to "tests/golden/box.ppm" below that
    // folder.
    std::string source = sourceFile;
    // A compiler cache that rewrites paths below its base folder names the
    // source from the build folder, where the compiler ran ("../../engine/...").
    if (source.rfind("../", 0) == 0)
        source = std::string(KS_GOLDEN_BINARY_DIR) + "/" + source;
    else if (source.empty() || source[0] != '/')
        source = std::string(KS_GOLDEN_SOURCE_DIR) + "/" + source;
    // A slash is certain to be found: the path is either absolute or was joined to a folder with
    // one above.
    const size_t slash = source.rfind('/');
    return source.substr(0, slash) + "/golden/" + name + (withAlpha ? ".pam" : ".ppm");
}

std::string TestGoldenOutputFolder() {
    const char* const output = getenv("KS_GOLDEN_OUTPUT");
    // A variable that is set but empty counts as not set.
    const std::string root = output && *output ? output : KS_GOLDEN_OUTPUT_DIR;
    // Null outside a running test, in which case the images go straight into the root. Otherwise
    // each test has its own folder, so equal image names in two tests do not collide.
    const ::testing::TestInfo* const test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return root;
    return root + "/" + FolderName(std::string(test->test_suite_name()) + "." + test->name());
}

::testing::AssertionResult TestGoldenMatch(const char sourceFile[], const std::string& name,
                                           const TestGoldenImage& actual, const TestGoldenLimits& limits) {
    // The later steps rely on the pixel count matching the sides, so a mismatched or zero-width
    // image fails before a refresh could store it.
    if (actual.pixels.size() != (size_t)actual.width * actual.height || !actual.width)
        return ::testing::AssertionFailure()
               << "the image to compare as " << name << " is " << actual.pixels.size() << " pixels for "
               << actual.width << " x " << actual.height;
    const bool withAlpha = (limits.channelMask >> 24) != 0;
    const std::string reference = TestGoldenReferencePath(sourceFile, name, withAlpha);
    // Comes before the reference is read, so a refresh can create one that does not exist yet.
    // Nothing is compared, and the test passes.
    if (RefreshRequested()) {
        if (!TestGoldenWrite(reference, actual, withAlpha))
            return ::testing::AssertionFailure() << "the reference " << reference << " could not be written";
        printf("golden: wrote the reference %s: look at it before committing it\n", reference.c_str());
        return ::testing::AssertionSuccess();
    }
    TestGoldenImage expected;
    std::string error;
    if (!TestGoldenRead(reference, &expected, &error))
        return ::testing::AssertionFailure()
               << "the reference " << reference << " cannot be read: " << error
               << "\n  (a new comparison makes its reference with tools/golden/refresh.sh)"
               << WriteFailureImages(name, actual, nullptr, limits);
    // Must precede the measurements: past this point both lists have the same length, and equal
    // indexes mean the same place in the picture.
    if (expected.width != actual.width || expected.height != actual.height)
        return ::testing::AssertionFailure()
               << name << ": " << actual.width << " x " << actual.height << " drawn, the reference "
               << reference << " is " << expected.width << " x " << expected.height
               << WriteFailureImages(name, actual, nullptr, limits);
    // The two measures complement each other: PSNR averages over the picture and reacts to
    // widespread small errors, while the largest difference catches a single wrong pixel that the
    // average would hide.
    const double psnr = TestPsnr(actual.pixels, expected.pixels, limits.channelMask);
    const uint32_t maxDiff = TestMaxChannelError(actual.pixels, expected.pixels, limits.channelMask);
    // Both limits are inclusive, and both must hold.
    if (psnr >= limits.minPsnr && maxDiff <= limits.maxChannelDiff) {
        RemoveFailureImages(name);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << name << " differs from " << reference << ": PSNR " << Format(psnr) << " dB (at least "
           << Format(limits.minPsnr) << " wanted), largest channel difference " << maxDiff << " (at most "
           << limits.maxChannelDiff << " allowed)" << WriteFailureImages(name, actual, &expected, limits);
}

TestGoldenImage TestGoldenCrop(const TestGoldenImage& image, uint32_t x, uint32_t y, uint32_t width,
                               uint32_t height) {
    // These record the failure but do not return, so the same test follows to stop the copy. The
    // sums are made in 64 bits because x = 0xFFFFFFFF with a width of 2 would wrap to 1 in 32 bits
    // and seem to fit.
    EXPECT_LE((uint64_t)x + width, image.width);
    EXPECT_LE((uint64_t)y + height, image.height);
    if ((uint64_t)x + width > image.width || (uint64_t)y + height > image.height ||
        image.pixels.size() != (size_t)image.width * image.height)
        return {};
    TestGoldenImage part = {width, height, {}};
    part.pixels.reserve((size_t)width * height);
    for (uint32_t row = y; row < y + height; ++row) {
        // Rows lie one after another without padding: in an image 4 pixels wide, x = 1 and row = 2
        // start at index 9.
        const auto begin = image.pixels.begin() + (ptrdiff_t)((size_t)row * image.width + x);
        part.pixels.insert(part.pixels.end(), begin, begin + width);
    }
    return part;
}
