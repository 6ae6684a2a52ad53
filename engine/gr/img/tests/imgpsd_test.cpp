/*
 * Tests reading and writing of PSD files, using fixtures, small run-length files built by hand and
 * images the writer produced. A file goes through detection first, which yields the format and
 * size; buffers are made to fit, and the decoder fills them. The decoder returns no verdict here,
 * so damaged files are expected to be turned away at detection. A log capture counts the messages
 * where a refusal has to be reported.
 */
#include <gtest/gtest.h>

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpsd.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"

#include "engine/gr/img/tests/imgtestfiles.h"
#include "imgtestlevels.h"
#include "tests/support/testlog.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint8_t* IBytesOf(const std::string& data) {
    return (const uint8_t*)data.data();
}

ImgTestDetected IDetect(const std::string& data) {
    return ImgTestDetect(ImgPsdDetect, data);
}

// PSD stores its numbers with the high byte first, whatever the machine's own order.
void IAppendBe16(std::string* file, uint16_t value) {
    uint8_t bytes[2];
    ByteStoreBe16(bytes, value);
    file->append((const char*)bytes, 2);
}

void IAppendBe32(std::string* file, uint32_t value) {
    uint8_t bytes[4];
    ByteStoreBe32(bytes, value);
    file->append((const char*)bytes, 4);
}

// A PSD file of run-length rows: one string of codes per row of every
// channel, channel by channel.
std::string IMakeRlePsd(uint16_t mode, uint16_t channels, uint32_t width, uint32_t height,
                        const std::vector<std::string>& rows) {
    // With the three sections empty the layout is fixed: channels at byte 12, height at 14, width
    // at 18, depth at 22, mode at 24, section lengths at 26, 30 and 34, compression at 38 and row
    // counts from 40. Other tests overwrite or read fields at these offsets, so a change here must
    // be carried over to them.
    std::string file("8BPS");
    IAppendBe16(&file, 1);
    file.append(6, '\0');
    IAppendBe16(&file, channels);
    // Height comes before width in the header.
    IAppendBe32(&file, height);
    IAppendBe32(&file, width);
    IAppendBe16(&file, 8);
    IAppendBe16(&file, mode);
    // Zero lengths for the colour data, the resources and the layers.
    IAppendBe32(&file, 0);
    IAppendBe32(&file, 0);
    IAppendBe32(&file, 0);
    IAppendBe16(&file, PSD_COMP_RLE);
    // All counts come before all rows. Each is the row's true size in bytes, so a bad row is bad
    // through its codes and not through a false count.
    for (const std::string& row : rows)
        IAppendBe16(&file, (uint16_t)row.size());
    for (const std::string& row : rows)
        file += row;
    return file;
}

// Call this after detection has recognised the file, since its format and size shape the buffer.
// It passes no palette, so it suits the formats without one.
std::vector<uint8_t> IDecode(const std::string& file, const ImgTestDetected& found) {
    CTestLevels image(found.format, found.dims, 1);
    ImgPsdDecode(IBytesOf(file), file.size(), found.format, found.dims, 1, image.m_bits, nullptr);
    return image.Copy(0);
}

TEST(ImgPsdTest, FixturesDecodeToTheOraclePixels) {
    struct Case {
        const char* name;
        uint32_t format;
        Coord2u dims;
    };
    const Case kCases[] = {
        {"im_rgb_rle_40x12", GR_FORMAT_RGB888, {40, 12}},    {"im_rgb_raw_17x9", GR_FORMAT_RGB888, {17, 9}},
        {"im_argb_rle_24x10", GR_FORMAT_ARGB8888, {24, 10}}, {"im_grey_rle_300x4", GR_FORMAT_L8, {300, 4}},
        {"im_p8_rle_19x7", GR_FORMAT_P8, {19, 7}},
    };
    // Set up ahead of the loop, so the count at the end covers all the fixtures.
    CTestLogCapture log;
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        const std::string file = ImgTestReadFixture(std::string("psd/") + test.name + ".psd");
        const ImgTestDetected found = IDetect(file);
        ASSERT_TRUE(found.recognised);
        EXPECT_EQ(test.format, found.format);
        EXPECT_EQ(test.dims.x, found.dims.x);
        EXPECT_EQ(test.dims.y, found.dims.y);
        EXPECT_EQ(1u, found.levels);
        CTestLevels image(found.format, found.dims, 1, true);
        ImgPsdDecode(IBytesOf(file), file.size(), found.format, found.dims, 1, image.m_bits, image.m_palette);
        const std::string oracle = ImgTestReadFixture(std::string("psd/") + test.name + ".rgba");
        // The oracle holds RGBA bytes, so the decoded level is converted to match; an indexed
        // image is compared by its colours, not by its indices.
        const std::vector<uint8_t> ours =
            ImgTestLevelToRgba(image.Level(0), image.m_palette, found.format, found.dims);
        // The sizes must agree first, as memcmp reads that many bytes from both.
        ASSERT_EQ(oracle.size(), ours.size());
        EXPECT_EQ(0, memcmp(oracle.data(), ours.data(), ours.size()));
    }
    // Every coded row of the tool's files ends at its count.
    EXPECT_EQ(0u, log.CountLines("PSD:"));
}

// PackBits rows: literals, repeats, the skipped header 128, and runs that
// would pass the end of their row, which stop there. A row whose codes do
// not end exactly at its byte count, or leave part of the row uncoded, would
// give wrong pixels: detection refuses the file.
TEST(ImgPsdTest, CodedRowsStayInsideTheirRow) {
    struct Case {
        const char* what;
        std::string row0;
        std::string row1;
        std::vector<uint8_t> pixels;
        bool refused;
    };
    // A header of 0 to 127 copies that many bytes plus one; 129 to 255 repeats the next byte 257
    // minus header times, so FD (253) repeats four times. The 81 below asks for 128 repeats and is
    // cut to the row's four pixels. What matters to detection is that the codes end at the count:
    // after a full row, the complete literal 00 09 is accepted, while a lone 00 lacks its byte and
    // is refused.
    const Case kCases[] = {
        {"repeat of four",
         std::string("\xFD\x07", 2),
         std::string("\x03\x01\x02\x03\x04", 5),
         {7, 7, 7, 7, 1, 2, 3, 4},
         false},
        {"header 128 skipped",
         std::string("\x80\x01\x05\x06\xFF\x09", 6),
         std::string("\xFD\x00", 2),
         {5, 6, 9, 9, 0, 0, 0, 0},
         false},
        // The last row of the image: a run past it would write past the image.
        {"repeat past the row",
         std::string("\xFD\x01", 2),
         std::string("\x81\x08", 2),
         {1, 1, 1, 1, 8, 8, 8, 8},
         false},
        {"literal past the row",
         std::string("\xFD\x01", 2),
         std::string("\x07\x01\x02\x03\x04\x05\x06\x07\x08", 9),
         {1, 1, 1, 1, 1, 2, 3, 4},
         false},
        {"row short of its width", std::string("\x01\x05\x06", 3), std::string("\xFD\x02", 2), {}, true},
        {"codes past the row's count", std::string("\x05\x01\x02", 3), std::string("\xFD\x02", 2), {}, true},
        {"count past the codes", std::string("\xFD\x01\x00", 3), std::string("\xFD\x02", 2), {}, true},
        {"literal cut by the row's count",
         std::string("\xFD\x01\x80\x80", 4),
         std::string("\x03\x01\x02\x03", 4),
         {},
         true},
        {"literal after the row is full",
         std::string("\xFD\x03\x00\x09", 4),
         std::string("\xFD\x02", 2),
         {3, 3, 3, 3, 2, 2, 2, 2},
         false},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.what);
        // A new capture per case, so the count below concerns this file alone.
        CTestLogCapture log;
        // Greyscale, one channel, 4 by 2: the expected pixels are simply the two rows in turn.
        const std::string file = IMakeRlePsd(1, 1, 4, 2, {test.row0, test.row1});
        const ImgTestDetected found = IDetect(file);
        // A refused file must log one line about a row, and an accepted one none.
        EXPECT_EQ(test.refused ? 1u : 0u, log.CountLines("PSD: row"));
        if (test.refused) {
            EXPECT_FALSE(found.recognised);
            continue;
        }
        ASSERT_TRUE(found.recognised);
        EXPECT_EQ(test.pixels, IDecode(file, found));
    }
}

// Five RGB channels read as ARGB 8888 from the first four; the fifth
// channel's row counts still sit in the table. Two channels are no format.
TEST(ImgPsdTest, ChannelsMapToFormats) {
    // FF repeats the next byte twice, filling a row of the 2 by 2 image; the fifth channel uses a
    // literal of two bytes instead.
    const std::string red("\xFF\x10", 2), green("\xFF\x20", 2), blue("\xFF\x30", 2), alpha("\xFF\x40", 2);
    const std::string extra("\x01\x77\x77", 3);
    const std::string five =
        IMakeRlePsd(3, 5, 2, 2, {red, red, green, green, blue, blue, alpha, alpha, extra, extra});
    const ImgTestDetected found = IDetect(five);
    ASSERT_TRUE(found.recognised);
    ASSERT_EQ(GR_FORMAT_ARGB8888, found.format);
    // ARGB 8888 lies in memory as blue, green, red, alpha, while the file's planes come as red,
    // green, blue, alpha.
    const std::vector<uint8_t> pixel = {0x30, 0x20, 0x10, 0x40};
    std::vector<uint8_t> expected;
    for (int index = 0; index < 4; ++index)
        expected.insert(expected.end(), pixel.begin(), pixel.end());
    EXPECT_EQ(expected, IDecode(five, found));

    struct Case {
        uint16_t mode;
        uint16_t channels;
        uint32_t format;
    };
    // GR_FORMATS marks a pair of mode and channel count that must be refused.
    const Case kCases[] = {
        {1, 1, GR_FORMAT_L8}, {3, 3, GR_FORMAT_RGB888}, {3, 4, GR_FORMAT_ARGB8888}, {3, 2, GR_FORMATS},
        {2, 2, GR_FORMATS},   {1, 2, GR_FORMATS},       {4, 4, GR_FORMATS},         {0, 1, GR_FORMATS},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(testing::Message() << test.mode << " " << test.channels);
        // A 1 by 1 image whose rows are one literal byte each. The rows are well formed, so mode
        // and channel count alone decide the outcome.
        const std::string file =
            IMakeRlePsd(test.mode, test.channels, 1, 1,
                        std::vector<std::string>(test.channels, std::string("\x00\x01", 2)));
        const ImgTestDetected found = IDetect(file);
        EXPECT_EQ(test.format != GR_FORMATS, found.recognised);
        if (found.recognised) {
            EXPECT_EQ(test.format, found.format);
        }
    }
}

// Files whose sections or image data do not fit are refused at detection.
TEST(ImgPsdTest, SectionsMustLieInsideTheFile) {
    CTestLogCapture log;
    const std::string valid =
        IMakeRlePsd(1, 1, 4, 2, {std::string("\xFD\x07", 2), std::string("\xFD\x07", 2)});
    // The base file has to be accepted, or the refusals below would prove nothing about the bytes
    // they change.
    ASSERT_TRUE(IDetect(valid).recognised);
    // Two counts of two bytes and two rows of two bytes end the 48-byte file, so the table starts
    // at 40.
    const size_t table = valid.size() - 8;
    struct Case {
        const char* what;
        size_t offset;
        std::string bytes;
        size_t keep;
    };
    // Each case overwrites bytes at an offset, and a non-zero keep also cuts the file: 41 leaves
    // half of the first row count. The largest lengths probe the arithmetic as well: 38 +
    // 0xFFFFFFFF in 32 bits would wrap to 37, inside the file. The spoilt row count of 0x1000 asks
    // for 4096 bytes of a 48-byte file.
    const Case kCases[] = {
        {"version 2", 4, std::string("\x00\x02", 2), 0},
        {"depth 16", 22, std::string("\x00\x10", 2), 0},
        {"width 0", 18, std::string(4, '\0'), 0},
        {"colour data past the end", 26, std::string("\x00\x00\x10\x00", 4), 0},
        {"resources past the end", 30, std::string("\x7F\xFF\xFF\xFF", 4), 0},
        {"layers past the end", 34, std::string("\xFF\xFF\xFF\xFF", 4), 0},
        {"compression 2", 38, std::string("\x00\x02", 2), 0},
        {"row counts past the end", table, std::string("\x10\x00", 2), 0},
        {"table cut short", 0, std::string(), 41},
        {"signature", 0, std::string("8BPX"), 0},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.what);
        std::string spoilt = valid;
        spoilt.replace(test.offset, test.bytes.size(), test.bytes);
        if (test.keep)
            spoilt.resize(test.keep);
        EXPECT_FALSE(IDetect(spoilt).recognised);
    }
    // An indexed file needs exactly a palette's colour data.
    std::string indexed = IMakeRlePsd(2, 1, 4, 2, {std::string("\xFD\x07", 2), std::string("\xFD\x07", 2)});
    // IMakeRlePsd writes no colour data, whereas an indexed file needs 768 bytes, three for each
    // of 256 entries.
    EXPECT_FALSE(IDetect(indexed).recognised);
    EXPECT_EQ(1u, log.CountLines("PSD: an indexed file with 0 bytes of colour data"));
    // Raw planes must all be there.
    std::string raw = valid.substr(0, 38);
    IAppendBe16(&raw, PSD_COMP_RAW);
    raw.append(7, '\x01');
    EXPECT_FALSE(IDetect(raw).recognised);
    raw += '\x02';
    EXPECT_TRUE(IDetect(raw).recognised);
}

// Every format the writer accepts reads back as written; the header says
// what the format is, and alpha is the last plane.
TEST(ImgPsdTest, WrittenImagesReadBack) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint16_t channels;
        uint16_t mode;
    };
    const Case kCases[] = {
        {GR_FORMAT_ARGB8888, {5, 3}, 4, 3},
        {GR_FORMAT_RGB888, {16, 9}, 3, 3},
        {GR_FORMAT_L8, {1, 1}, 1, 1},
        {GR_FORMAT_P8, {7, 12}, 1, 2},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.format);
        CTestLevels source(test.format, test.dims, 1, true);
        source.FillRandom(test.dims.x);
        // Alpha is set to 255 because a PSD palette stores red, green and blue alone; the reader
        // has to supply opaque alpha for the entries to compare equal.
        for (uint32_t entry = 0; source.m_palette && entry < IMG_PALETTE_ENTRIES; ++entry)
            source.m_palette[entry] = 0xFF000000u | entry * 0x010203u;
        TArray<uint8_t> output;
        ASSERT_TRUE(ImgPsdEncode(source.m_bits, source.m_palette, test.format, test.dims, 1, &output));
        const std::string file = ImgTestBytes(output);
        const size_t pixels = (size_t)test.dims.x * test.dims.y;
        const size_t palette = test.format == GR_FORMAT_P8 ? 768 : 0;
        // 40 fixed bytes, the palette, then the planes: 40 + 60 = 100 for ARGB8888 at 5 by 3, and
        // 40 + 768 + 84 = 892 for P8 at 7 by 12.
        ASSERT_EQ(40 + palette + pixels * test.channels, file.size());
        EXPECT_EQ(test.channels, ByteLoadBe16(IBytesOf(file) + 12));
        EXPECT_EQ(test.mode, ByteLoadBe16(IBytesOf(file) + 24));
        if (test.format == GR_FORMAT_ARGB8888) {
            // The alpha plane is the last: byte 3 of each pixel.
            for (size_t index = 0; index < pixels; ++index)
                ASSERT_EQ(source.Level(0)[index * 4 + 3], (uint8_t)file[file.size() - pixels + index]);
        }
        const ImgTestDetected found = IDetect(file);
        ASSERT_TRUE(found.recognised);
        ASSERT_EQ(test.format, found.format);
        // Decodes into buffers of its own, so that equality with the source comes from the file.
        CTestLevels read(test.format, test.dims, 1, true);
        ImgPsdDecode(IBytesOf(file), file.size(), test.format, test.dims, 1, read.m_bits, read.m_palette);
        EXPECT_EQ(source.Copy(0), read.Copy(0));
        for (uint32_t entry = 0; source.m_palette && entry < IMG_PALETTE_ENTRIES; ++entry)
            ASSERT_EQ(source.m_palette[entry], read.m_palette[entry]);
    }

    // Starts after the successful writes, so the count below belongs to the refusals.
    CTestLogCapture log;
    // Has two levels, so the call that asks for two is refused for its level count and not for a
    // missing level.
    CTestLevels image(GR_FORMAT_ARGB8888, {4, 4}, 2);
    TArray<uint8_t> output;
    for (const uint32_t format : {GR_FORMAT_XRGB8888, GR_FORMAT_AL88, GR_FORMAT_A8, GR_FORMAT_DXT5})
        EXPECT_FALSE(ImgPsdEncode(image.m_bits, nullptr, format, {4, 4}, 1, &output));
    EXPECT_FALSE(ImgPsdEncode(image.m_bits, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 2, &output));
    EXPECT_FALSE(ImgPsdEncode(image.m_bits, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 0, &output));
    // A refused write must leave the output empty. Four formats and two level counts make the six
    // log lines.
    EXPECT_EQ(0u, output.Count());
    EXPECT_EQ(6u, log.CountLines("PSD: cannot write"));
}

} // namespace
