#include <gtest/gtest.h>

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgjpegint.h"

#include "tests/support/testimage.h"
#include "tests/support/testsupport.h"
#include "tests/support/testtool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

bool IEncode(Bytes* file, const Pixels& pixels, const Coord2u& dims, uint32_t format = GR_FORMAT_XRGB8888,
             uint32_t levels = 1) {
    void* bits[2] = {const_cast<uint32_t*>(pixels.data()), nullptr};
    TArray<uint8_t> output;
    const bool written = ImgJpegEncode(bits, nullptr, format, dims, levels, &output);
    file->assign(output.begin(), output.end());
    return written;
}

uint32_t IBe16(const Bytes& file, size_t at) {
    return (uint32_t)file[at] << 8 | file[at + 1];
}

// What a walk over the markers of a file finds. Any departure from a
// baseline JFIF layout leaves `error` set.
struct Layout {
    std::string error;
    std::vector<uint32_t> markers; // in file order, the scan's EOI included
    uint32_t width = 0, height = 0, precision = 0;
    std::vector<uint32_t> sampling; // per component, as stored (0x11 is 1 x 1)
    uint32_t quantTables = 0;       // tables the DQT segments define
    uint32_t huffTables = 0;        // tables the DHT segments define
    uint32_t huffCodesOverlong = 0; // tables whose code lengths overfill the code space
    size_t scanBytes = 0;           // entropy-coded bytes between SOS and EOI
    uint32_t unstuffedFF = 0;       // 0xFF bytes in the scan not followed by 0
};

void IParseDht(Layout* layout, const Bytes& file, size_t at, size_t end) {
    while (at < end) {
        uint64_t space = 1ull << 16, used = 0, count = 0;
        for (uint32_t length = 1; length <= 16; ++length) {
            used += (uint64_t)file[at + length] << (16 - length);
            count += file[at + length];
        }
        if (used >= space) // the all-ones code of any length must stay unused
            ++layout->huffCodesOverlong;
        ++layout->huffTables;
        at += 17 + count;
    }
    if (at != end)
        layout->error = "DHT segment length does not match its tables";
}

Layout IParse(const Bytes& file) {
    Layout layout;
    if (file.size() < 4 || IBe16(file, 0) != 0xFFD8) {
        layout.error = "no SOI";
        return layout;
    }
    size_t at = 2;
    while (at + 4 <= file.size()) {
        const uint32_t marker = IBe16(file, at), length = IBe16(file, at + 2);
        layout.markers.push_back(marker);
        if ((marker & 0xFF00) != 0xFF00 || length < 2 || at + 2 + length > file.size()) {
            layout.error = "bad segment";
            return layout;
        }
        const size_t body = at + 4, end = at + 2 + length;
        if (marker == 0xFFE0 &&
            (length < 16 || std::string((const char*)&file[body], 5) != std::string("JFIF", 5)))
            layout.error = "APP0 is not JFIF";
        if (marker == 0xFFDB) {
            for (size_t q = body; q < end; q += 65) {
                if (file[q] >> 4)
                    layout.error = "16-bit quantisation table";
                ++layout.quantTables;
            }
        }
        if (marker == 0xFFC4)
            IParseDht(&layout, file, body, end);
        if (marker == 0xFFC0) {
            layout.precision = file[body];
            layout.height = IBe16(file, body + 1);
            layout.width = IBe16(file, body + 3);
            for (uint32_t c = 0; c < file[body + 5]; ++c)
                layout.sampling.push_back(file[body + 6 + 3 * c + 1]);
        }
        if (marker >= 0xFFC1 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC)
            layout.error = "not a baseline frame";
        at = end;
        if (marker == 0xFFDA)
            break;
    }
    // The scan runs to the first marker: 0xFF not followed by a stuffed 0.
    const size_t scan = at;
    while (at + 1 < file.size() && !(file[at] == 0xFF && file[at + 1] != 0)) {
        at += file[at] == 0xFF ? 2 : 1;
    }
    layout.scanBytes = at - scan;
    if (at + 2 != file.size() || IBe16(file, at) != 0xFFD9)
        layout.error = "the scan does not end in EOI at the end of the file";
    else
        layout.markers.push_back(0xFFD9);
    return layout;
}

// Pillow, when there is one, decodes our files: an oracle that shares no
// code with the writer. For each pair of arguments (a JPEG file, a raw
// file) it prints one line, the size, mode and chroma subsampling (0 is
// 4:4:4) or the error, and writes the RGB pixels.
const char s_pillowScript[] = R"(
import sys
from PIL import Image, JpegImagePlugin
for jpeg, raw in zip(sys.argv[1::2], sys.argv[2::2]):
    try:
        image = Image.open(jpeg)
        image.load()
        print(image.size[0], image.size[1], image.mode, JpegImagePlugin.get_sampling(image))
        open(raw, 'wb').write(image.convert('RGB').tobytes())
    except Exception as error:
        print('error', repr(error).replace('\n', ' '))
)";

// The first Python that has Pillow: the one on the path, else the
// system's, where Debian's python3-pil installs it; empty when neither has.
const std::string& IPillowPython() {
    static const std::string python = [] {
        for (const char* candidate : {"python3", "/usr/bin/python3"}) {
            if (std::system((std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0)
                return std::string(candidate);
        }
        return std::string();
    }();
    return python;
}

bool IHavePillow() {
    return !IPillowPython().empty();
}

struct Decoded {
    std::string info; // "width height mode sampling"
    Pixels pixels;    // XRGB with the X byte 0
};

// Decodes the files in one run of Python (it takes a while to start).
std::vector<Decoded> IDecodeWithPillow(const std::vector<Bytes>& files) {
    const std::string script = TestTempPath("pillow_decode.py");
    EXPECT_TRUE(TestWriteFile(script, s_pillowScript));
    std::string command = IPillowPython() + " '" + script + "'";
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string jpeg = TestTempPath(std::to_string(i) + ".jpg");
        EXPECT_TRUE(TestWriteFile(jpeg, std::string(files[i].begin(), files[i].end())));
        command += " '" + jpeg + "' '" + TestTempPath(std::to_string(i) + ".rgb") + "'";
    }
    std::vector<Decoded> decoded(files.size());
    FILE* const pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return decoded;
    char line[512];
    for (size_t i = 0; fgets(line, sizeof(line), pipe);) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (i < files.size())
            decoded[i++].info = text;
    }
    pclose(pipe);
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string rgb = TestReadFile(TestTempPath(std::to_string(i) + ".rgb"));
        for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
            decoded[i].pixels.push_back((uint32_t)(uint8_t)rgb[at] << 16 |
                                        (uint32_t)(uint8_t)rgb[at + 1] << 8 | (uint8_t)rgb[at + 2]);
        }
        std::remove(TestTempPath(std::to_string(i) + ".rgb").c_str());
    }
    return decoded;
}

std::string IInfo(const Coord2u& dims) {
    return std::to_string(dims.x) + " " + std::to_string(dims.y) + " RGB 0";
}

constexpr uint32_t COLOR = 0x00FFFFFF;

// Sizes that are and are not multiples of the 8 x 8 block (and of the 16 x
// 16 unit a subsampling encoder would use), down to one pixel.
const Coord2u s_sizes[] = {{1, 1}, {17, 9}, {8, 8}, {16, 16}, {9, 31}, {100, 3}, {3, 100}, {257, 130}};

TEST(ImgJpeg, FilesAreBaselineJfif) {
    for (const Coord2u& dims : s_sizes) {
        SCOPED_TRACE(std::to_string(dims.x) + " x " + std::to_string(dims.y));
        Bytes file;
        ASSERT_TRUE(IEncode(&file, TestMakeImage(TEST_IMAGE_STONE, dims.x, dims.y, 3), dims));
        const Layout layout = IParse(file);
        EXPECT_EQ(layout.error, "");
        const std::vector<uint32_t> markers = {0xFFE0, 0xFFDB, 0xFFC0, 0xFFC4, 0xFFDA, 0xFFD9};
        EXPECT_EQ(layout.markers, markers);
        EXPECT_EQ(layout.precision, 8u);
        EXPECT_EQ(layout.width, dims.x);
        EXPECT_EQ(layout.height, dims.y);
        EXPECT_EQ(layout.sampling, std::vector<uint32_t>({0x11, 0x11, 0x11}));
        EXPECT_EQ(layout.quantTables, 2u);
        EXPECT_EQ(layout.huffTables, 4u);
        EXPECT_EQ(layout.huffCodesOverlong, 0u);
        EXPECT_GT(layout.scanBytes, 0u);
    }
}

// The byte stuffing in action: an image whose coded data is mostly 1 bits.
TEST(ImgJpeg, ScanStuffsEveryFF) {
    const Coord2u dims = {64, 64};
    Pixels noise(dims.x * dims.y);
    std::mt19937 random(7);
    for (uint32_t& pixel : noise)
        pixel = (uint32_t)random();
    Bytes file;
    ASSERT_TRUE(IEncode(&file, noise, dims));
    const Layout layout = IParse(file);
    EXPECT_EQ(layout.error, "");
    size_t stuffed = 0;
    for (size_t i = 0; i + 1 < file.size(); ++i)
        stuffed += file[i] == 0xFF && file[i + 1] == 0;
    EXPECT_GT(stuffed, 0u);
}

TEST(ImgJpeg, PillowDecodesNaturalImagesAbove40Db) {
    if (!IHavePillow())
        return TestLackTool("Pillow (python3-pil)");
    const Coord2u dims = {256, 200};
    std::vector<Pixels> sources;
    std::vector<Bytes> files(TEST_IMAGE_KINDS);
    for (uint32_t kind = 0; kind < TEST_IMAGE_KINDS; ++kind) {
        sources.push_back(TestMakeImage((TestImageKind)kind, dims.x, dims.y, 11));
        ASSERT_TRUE(IEncode(&files[kind], sources[kind], dims));
    }
    const std::vector<Decoded> decodes = IDecodeWithPillow(files);
    for (uint32_t kind = 0; kind < TEST_IMAGE_KINDS; ++kind) {
        SCOPED_TRACE(TestImageKindName((TestImageKind)kind));
        const Pixels& source = sources[kind];
        const Decoded& decoded = decodes[kind];
        EXPECT_EQ(decoded.info, IInfo(dims));
        ASSERT_EQ(decoded.pixels.size(), source.size());
        // The X byte of the source carries the test image's alpha: the
        // writer must ignore it. The decal's hard-edged strokes in
        // saturated colours are the hardest case; libjpeg at quality 95
        // without subsampling reaches the same 39.4 dB on it, and with 4:2:0
        // about 25 dB.
        EXPECT_GT(TestPsnr(decoded.pixels, source, COLOR), kind == TEST_IMAGE_DECAL ? 39.0 : 40.0);
    }
}

TEST(ImgJpeg, PillowDecodesEverySize) {
    if (!IHavePillow())
        return TestLackTool("Pillow (python3-pil)");
    std::vector<Pixels> sources;
    std::vector<Bytes> files(std::size(s_sizes));
    for (size_t i = 0; i < std::size(s_sizes); ++i) {
        sources.push_back(TestMakeImage(TEST_IMAGE_SKY, s_sizes[i].x, s_sizes[i].y, 5));
        ASSERT_TRUE(IEncode(&files[i], sources[i], s_sizes[i]));
    }
    const std::vector<Decoded> decodes = IDecodeWithPillow(files);
    for (size_t i = 0; i < std::size(s_sizes); ++i) {
        const Coord2u& dims = s_sizes[i];
        SCOPED_TRACE(std::to_string(dims.x) + " x " + std::to_string(dims.y));
        const Pixels& source = sources[i];
        const Decoded& decoded = decodes[i];
        EXPECT_EQ(decoded.info, IInfo(dims));
        ASSERT_EQ(decoded.pixels.size(), source.size());
        // The sky's faint grain alone costs some 40 dB in the smallest
        // images; a block or edge row out of place would cost far more.
        EXPECT_GT(TestPsnr(decoded.pixels, source, COLOR), 38.0);
    }
}

// Flat colours code as DC alone: each decodes to itself within the
// rounding of the colour transform, which a wrong sign or weight in the
// matrix would break.
TEST(ImgJpeg, PillowDecodesFlatColors) {
    if (!IHavePillow())
        return TestLackTool("Pillow (python3-pil)");
    const uint32_t colors[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                               0x0000FF, 0x808080, 0xFFFF00, 0x12C0A7};
    const Coord2u dims = {12, 10};
    std::vector<Bytes> files(std::size(colors));
    for (size_t i = 0; i < std::size(colors); ++i)
        ASSERT_TRUE(IEncode(&files[i], Pixels(dims.x * dims.y, colors[i]), dims));
    const std::vector<Decoded> decodes = IDecodeWithPillow(files);
    for (size_t i = 0; i < std::size(colors); ++i) {
        SCOPED_TRACE(colors[i]);
        const Pixels source(dims.x * dims.y, colors[i]);
        const Decoded& decoded = decodes[i];
        EXPECT_EQ(decoded.info, IInfo(dims));
        ASSERT_EQ(decoded.pixels.size(), source.size());
        EXPECT_LE(TestMaxChannelError(decoded.pixels, source, COLOR), 3u);
    }
}

// The same image gives the same bytes, appended after whatever the array
// already held.
TEST(ImgJpeg, AppendsTheSameFileEachTime) {
    const Coord2u dims = {40, 24};
    const Pixels source = TestMakeImage(TEST_IMAGE_DECAL, dims.x, dims.y, 2);
    Bytes alone;
    ASSERT_TRUE(IEncode(&alone, source, dims));

    void* bits[2] = {const_cast<uint32_t*>(source.data()), nullptr};
    const uint8_t prefix[] = {1, 2, 3};
    TArray<uint8_t> output;
    output.AddRange(prefix, sizeof(prefix));
    ASSERT_TRUE(ImgJpegEncode(bits, nullptr, GR_FORMAT_XRGB8888, dims, 1, &output));
    const Bytes after(output.begin(), output.end());
    Bytes expected(prefix, prefix + sizeof(prefix));
    expected.insert(expected.end(), alone.begin(), alone.end());
    EXPECT_EQ(after, expected);
}

TEST(ImgJpeg, RefusesWhatItCannotWrite) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
    };
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, {4, 4}, 1},
        {GR_FORMAT_P8, {4, 4}, 1},
        {GR_FORMAT_RGB888, {4, 4}, 1},
        {GR_FORMAT_DXT1, {4, 4}, 1},
        {GR_FORMATS, {4, 4}, 1},
        {GR_FORMAT_XRGB8888, {4, 4}, 2},
        {GR_FORMAT_XRGB8888, {4, 4}, 0},
        {GR_FORMAT_XRGB8888, {0, 0}, 1},
        {GR_FORMAT_XRGB8888, {0, 4}, 1},
        {GR_FORMAT_XRGB8888, {4, 0}, 1},
        {GR_FORMAT_XRGB8888, {65536, 1}, 1},
        {GR_FORMAT_XRGB8888, {1, 65536}, 1},
    };
    Pixels pixels(16, 0x336699);
    uint32_t palette[256] = {};
    void* bits[3] = {pixels.data(), pixels.data(), nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.dims.x) + " x " +
                     std::to_string(c.dims.y) + " levels " + std::to_string(c.levels));
        TArray<uint8_t> output;
        output.Add(7);
        EXPECT_FALSE(ImgJpegEncode(bits, palette, c.format, c.dims, c.levels, &output));
        ASSERT_EQ(output.Count(), 1u);
        EXPECT_EQ(output[0], 7);
    }
}

// The output array never passes the limit: a file that would is refused,
// before anything is appended when not even the headers fit, else with what
// fitted left in place. One that ends exactly at it is written.
TEST(ImgJpeg, StopsAtTheSizeLimit) {
    const Coord2u dims = {128, 128};
    Pixels noise(dims.x * dims.y);
    std::mt19937 random(3);
    for (uint32_t& pixel : noise)
        pixel = (uint32_t)random();
    Bytes whole;
    ASSERT_TRUE(IEncode(&whole, noise, dims));
    ASSERT_GT(whole.size(), 20000u);

    struct Case {
        uint64_t limit; // counting the one byte already in the array
        bool written;
        uint32_t count; // the array's bytes afterwards; 0: at most the limit
    };
    const uint64_t exact = whole.size() + 1;
    const Case cases[] = {
        {exact, true, (uint32_t)exact},
        {exact - 1, false, 0},
        {10000, false, 0},
        {100, false, 1},
        {0, false, 1},
    };
    void* bits[2] = {noise.data(), nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        TArray<uint8_t> output;
        output.Add(7);
        EXPECT_EQ(IImgJpegEncodeLimited(bits, GR_FORMAT_XRGB8888, dims, 1, &output, c.limit), c.written);
        if (c.count)
            EXPECT_EQ(output.Count(), c.count);
        else
            EXPECT_LE(output.Count(), c.limit);
        EXPECT_EQ(output[0], 7);
    }
}

TEST(ImgJpegDeathTest, NeedsPixelsAndAnOutput) {
    Pixels pixels(4);
    void* bits[2] = {pixels.data(), nullptr};
    void* noLevel[1] = {nullptr};
    TArray<uint8_t> output;
    EXPECT_DEATH(ImgJpegEncode(bits, nullptr, GR_FORMAT_XRGB8888, {2, 2}, 1, nullptr), "Assertion: output");
    EXPECT_DEATH(ImgJpegEncode(nullptr, nullptr, GR_FORMAT_XRGB8888, {2, 2}, 1, &output),
                 "Assertion: bits && bits\\[0\\]");
    EXPECT_DEATH(ImgJpegEncode(noLevel, nullptr, GR_FORMAT_XRGB8888, {2, 2}, 1, &output),
                 "Assertion: bits && bits\\[0\\]");
}

// The integer transform against the definition in double precision.
// The vector transform gives the plain one's numbers exactly, at the
// extremes of the samples (the largest sums and differences) as well.
TEST(ImgJpeg, ForwardDctFormsAgree) {
    std::mt19937 random(7);
    std::vector<std::vector<int32_t>> blocks;
    for (const int32_t low : {-128, 127, 128}) {
        for (uint32_t pattern = 0; pattern < 6; ++pattern) {
            std::vector<int32_t> block(64);
            for (int32_t i = 0; i < 64; ++i) {
                const int32_t x = i % 8, y = i / 8;
                const bool high = pattern == 0   ? true
                                  : pattern == 1 ? x < 4
                                  : pattern == 2 ? y < 4
                                  : pattern == 3 ? (x + y) % 2
                                  : pattern == 4 ? (x < 4) != (y < 4)
                                                 : (x % 2) != (y < 4);
                block[i] = high ? low : -low;
            }
            blocks.push_back(block);
        }
    }
    for (int b = 0; b < 2000; ++b) {
        std::vector<int32_t> block(64);
        for (int32_t& sample : block)
            sample = (int32_t)(random() % 257) - 128;
        blocks.push_back(block);
    }
    for (const std::vector<int32_t>& samples : blocks) {
        int32_t vector[IMG_JPEG_BLOCK_SAMPLES], plain[IMG_JPEG_BLOCK_SAMPLES];
        std::copy(samples.begin(), samples.end(), vector);
        std::copy(samples.begin(), samples.end(), plain);
        IImgJpegForwardDct(vector);
        IImgJpegForwardDctPlain(plain);
        ASSERT_TRUE(std::equal(vector, vector + 64, plain));
    }
}

TEST(ImgJpeg, ForwardDctMatchesTheDefinition) {
    std::mt19937 random(1);
    std::vector<std::vector<int32_t>> blocks;
    blocks.push_back(std::vector<int32_t>(64, -128));
    blocks.push_back(std::vector<int32_t>(64, 127));
    std::vector<int32_t> checker(64), ramp(64);
    for (int32_t i = 0; i < 64; ++i) {
        checker[i] = ((i / 8 + i % 8) % 2) ? 127 : -128;
        ramp[i] = i * 4 - 128;
    }
    blocks.push_back(checker);
    blocks.push_back(ramp);
    for (int b = 0; b < 200; ++b) {
        std::vector<int32_t> block(64);
        for (int32_t& sample : block)
            sample = (int32_t)(random() % 256) - 128;
        blocks.push_back(block);
    }
    const double pi = std::acos(-1.0);
    double worst = 0;
    for (const std::vector<int32_t>& samples : blocks) {
        int32_t block[IMG_JPEG_BLOCK_SAMPLES];
        std::copy(samples.begin(), samples.end(), block);
        IImgJpegForwardDct(block);
        for (int u = 0; u < 8; ++u) {
            for (int v = 0; v < 8; ++v) {
                double sum = 0;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x)
                        sum += samples[y * 8 + x] * std::cos((2 * x + 1) * v * pi / 16) *
                               std::cos((2 * y + 1) * u * pi / 16);
                }
                const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
                const double expected = 0.25 * cu * cv * sum * (1 << IMG_JPEG_DCT_FRACTION_BITS);
                worst = std::max(worst, std::fabs(block[u * 8 + v] - expected));
            }
        }
    }
    // Within a quarter of a coefficient step: far below the smallest
    // quantiser, so the rounding to steps is the transform's own.
    EXPECT_LT(worst, 0.25 * (1 << IMG_JPEG_DCT_FRACTION_BITS));
}

} // namespace
