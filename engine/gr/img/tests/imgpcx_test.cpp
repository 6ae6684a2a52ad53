/*
 * Checks the PCX reader and writer, and DCX files that hold several PCX pages as the levels of one
 * image. Input comes from stored fixtures, from headers and page tables put together by hand, or
 * from the encoders themselves. A file goes through a detector first; the format, sides and level
 * count it reports must be right before a decoder runs, since the decoder fills buffers sized from
 * them. The hand-made files probe the limits of detection and run decoding, while encoded files
 * are checked byte by byte or read back and compared with their source.
 */
#include <gtest/gtest.h>

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpcx.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"

#include "engine/gr/img/tests/imgtestfiles.h"
#include "imgtestlevels.h"
#include "tests/support/testbytes.h"
#include "tests/support/testimage.h"
#include "tests/support/testlog.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The pointer refers to the string's own storage, so the string must outlive every use of it. Pass
// a named string, not a temporary kept past its statement.
const uint8_t* IBytesOf(const std::string& data) {
    return (const uint8_t*)data.data();
}

ImgTestDetected IDetectPcx(const std::string& data) {
    return ImgTestDetect(ImgPcxDetect, data);
}

ImgTestDetected IDetectDcx(const std::string& data) {
    return ImgTestDetect(ImgDcxDetect, data);
}

// A PCX header as the reader wants it; tests spoil one field at a time.
std::vector<uint8_t> IMakeHeader(uint32_t width, uint32_t height, uint8_t planes, uint16_t paletteKind) {
    // The zero fill matters: it puts x min and y min (bytes 4 to 7) at 0 and clears the reserved
    // byte 64, which the reader wants to be 0.
    std::vector<uint8_t> header(IMG_PCX_HEADER_BYTES, 0);
    header[0] = IMG_PCX_MANUFACTURER;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    // The header stores the last column and row, not the sides: a width of 8 is written as 7. A
    // side of 0 would wrap to 65535, so callers pass at least 1.
    ByteStoreLe16(&header[8], (uint16_t)(width - 1));
    ByteStoreLe16(&header[10], (uint16_t)(height - 1));
    header[65] = planes;
    // Bytes per line counts one plane, so it equals the width even with three planes. No padding
    // is added, because the reader refuses a count that differs from the width.
    ByteStoreLe16(&header[66], (uint16_t)width);
    ByteStoreLe16(&header[68], paletteKind);
    return header;
}

// Joins the two parts and adds nothing else. A test that wants a palette footer has to include its
// bytes at the end of the coded data.
std::string IMakePcx(const std::vector<uint8_t>& header, const std::vector<uint8_t>& coded) {
    std::string file((const char*)header.data(), header.size());
    file.append((const char*)coded.data(), coded.size());
    return file;
}

// Writes each level as a PCX file and gathers the pages into a DCX file.
std::string IMakeDcx(const std::vector<std::string>& pages) {
    std::vector<uint8_t> table;
    TestAppendLe32(&table, IMG_DCX_MAGIC);
    // The first page follows the magic, one entry per page and the closing 0. For three pages that
    // is 4 + 4 * 4 = 20. Offsets count from the start of the file, so each next one grows by the
    // size of the page before.
    uint32_t offset = 4 + 4 * (uint32_t)(pages.size() + 1);
    for (const std::string& page : pages) {
        TestAppendLe32(&table, offset);
        offset += (uint32_t)page.size();
    }
    // The 0 entry ends the table; it is written even without pages, which then gives a file of 8
    // bytes.
    TestAppendLe32(&table, 0);
    std::string file((const char*)table.data(), table.size());
    for (const std::string& page : pages)
        file += page;
    return file;
}

// Random pixels, and for P 8 a palette of distinct colours with any alpha
// (the file keeps none).
void IFillRandom(CTestLevels* image, uint32_t seed) {
    image->FillRandom(seed);
    // The colours differ in their lowest byte alone: it is entry * 0xB1 + seed modulo 256, and an
    // odd factor maps 256 entries to 256 different values. The shifted term leaves that byte
    // untouched. Images without a palette skip the loop.
    for (uint32_t entry = 0; image->m_palette && entry < IMG_PALETTE_ENTRIES; ++entry)
        image->m_palette[entry] = (entry * 0x9E3779B1u + seed) ^ entry << 8;
}

std::string IEncodePcx(uint32_t format, const Coord2u& dims, uint32_t seed) {
    CTestLevels image(format, dims, 1, true);
    IFillRandom(&image, seed);
    TArray<uint8_t> output;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(ImgPcxEncode(image.m_bits, image.m_palette, format, dims, 1, &output));
    return ImgTestBytes(output);
}

// The fixtures each decode to Pillow's pixels (page by page for DCX).
TEST(ImgPcxTest, FixturesDecodeToTheOraclePixels) {
    struct Case {
        const char* name;
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
    };
    // Pillow writes its greyscale images with a grey palette, read as P 8.
    const Case kCases[] = {
        {"pil_rgb_24x10.pcx", GR_FORMAT_RGB888, {24, 10}, 1},
        {"pil_p8_32x9.pcx", GR_FORMAT_P8, {32, 9}, 1},
        {"pil_l8_20x6.pcx", GR_FORMAT_P8, {20, 6}, 1},
        {"im_rgb_70x7.pcx", GR_FORMAT_RGB888, {70, 7}, 1},
        {"im_p8_37x11.pcx", GR_FORMAT_P8, {37, 11}, 1},
        {"im_chain_64x32.dcx", GR_FORMAT_RGB888, {64, 32}, 3},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        const std::string file = ImgTestReadFixture(std::string("pcx/") + test.name);
        ASSERT_FALSE(file.empty());
        const bool dcx = std::string(test.name).ends_with(".dcx");
        const ImgTestDetected found = dcx ? IDetectDcx(file) : IDetectPcx(file);
        ASSERT_TRUE(found.recognised);
        EXPECT_EQ(test.format, found.format);
        EXPECT_EQ(test.dims.x, found.dims.x);
        EXPECT_EQ(test.dims.y, found.dims.y);
        ASSERT_EQ(test.levels, found.levels);
        // Each reader sees only its own kind.
        EXPECT_FALSE(dcx ? IDetectPcx(file).recognised : IDetectDcx(file).recognised);

        CTestLevels image(found.format, found.dims, found.levels, true);
        if (dcx)
            ImgDcxDecode(IBytesOf(file), file.size(), found.format, found.dims, found.levels, image.m_bits,
                         image.m_palette);
        else
            ImgPcxDecode(IBytesOf(file), file.size(), found.format, found.dims, found.levels, image.m_bits,
                         image.m_palette);
        // Cuts the four characters of the extension. The expected pixels of a PCX file are then in
        // "name.rgba", those of a DCX file in "name.0.rgba", "name.1.rgba" and so on, one per
        // level.
        const std::string base =
            std::string("pcx/") + std::string(test.name).substr(0, strlen(test.name) - 4);
        for (uint32_t level = 0; level < found.levels; ++level) {
            const std::string oracle =
                ImgTestReadFixture(base + (dcx ? "." + std::to_string(level) : std::string()) + ".rgba");
            const std::vector<uint8_t> ours =
                ImgTestLevelToRgba(image.Level(level), image.m_palette, found.format, image.LevelDims(level));
            // The sizes have to agree before the comparison below, which reads as many bytes from
            // the fixture as our level has. A missing fixture also stops here instead of being
            // read past its end.
            ASSERT_EQ(oracle.size(), ours.size());
            EXPECT_EQ(0, memcmp(oracle.data(), ours.data(), ours.size())) << "level " << level;
        }
    }
}

// Headers the reader refuses, each spoiling one field of a valid one.
TEST(ImgPcxTest, HeadersOutsideTheRulesAreRefused) {
    CTestLogCapture log;
    // Pillow pads the scan lines of an odd width to an even byte count.
    EXPECT_FALSE(IDetectPcx(ImgTestReadFixture("pcx/pil_rgb_odd_13x5.pcx")).recognised);
    // The reason is checked as well as the refusal, so that the file cannot fail for some other
    // field unnoticed.
    EXPECT_EQ(1u, log.CountLines("14 bytes per line for a width of 13"));

    struct Case {
        const char* what;
        uint32_t offset;
        uint8_t value;
    };
    // Each case overwrites one byte of an 8 x 4 header with three planes. The stored maxima are 7
    // and 3, so a minimum of 9 lies beyond both, and 7 bytes per line is one less than the width.
    const Case kCases[] = {
        {"version 4", 1, 4},       {"run-length off", 2, 0},    {"4 bits", 3, 4},
        {"reserved set", 64, 1},   {"2 planes", 65, 2},         {"palette kind 0", 68, 0},
        {"palette kind 3", 68, 3}, {"x max below x min", 4, 9}, {"y max below y min", 6, 9},
        {"bytes per line", 66, 7},
    };
    const std::vector<uint8_t> coded(64, 0x01);
    const std::string valid = IMakePcx(IMakeHeader(8, 4, 3, 1), coded);
    // Without this check the refusals below would prove nothing, since the unspoilt file might be
    // refused too.
    ASSERT_TRUE(IDetectPcx(valid).recognised);
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.what);
        std::string spoilt = valid;
        spoilt[test.offset] = (char)test.value;
        EXPECT_FALSE(IDetectPcx(spoilt).recognised);
    }

    // Too short for a byte per scan line; P 8 without its footer.
    EXPECT_FALSE(IDetectPcx(valid.substr(0, IMG_PCX_HEADER_BYTES + 11)).recognised);
    // Four rows of three planes make 12 scan lines, and each needs at least one coded byte. So 12
    // bytes after the header are enough for detection and 11 are not, although 12 such bytes
    // cannot fill the image.
    EXPECT_TRUE(IDetectPcx(valid.substr(0, IMG_PCX_HEADER_BYTES + 12)).recognised);
    std::string paletted =
        IMakePcx(IMakeHeader(8, 4, 1, 1), std::vector<uint8_t>(4 + IMG_PCX_FOOTER_BYTES, 1));
    // One plane with palette kind 1 means P 8, which needs a footer. The file is long enough for
    // one, but the byte where the footer should start is 1 and not the signature.
    EXPECT_FALSE(IDetectPcx(paletted).recognised);
    paletted[paletted.size() - IMG_PCX_FOOTER_BYTES] = IMG_PCX_SIGNATURE2;
    EXPECT_EQ(GR_FORMAT_P8, IDetectPcx(paletted).format);
    // One byte short of a byte per line before the footer.
    paletted.erase(IMG_PCX_HEADER_BYTES, 1);
    // Three coded bytes are left for four scan lines. The footer is still in place at the end, so
    // its bytes must not be counted as pixel data.
    EXPECT_FALSE(IDetectPcx(paletted).recognised);
}

// Runs stop at the end of their scan line, a run of 0 writes nothing, and
// rows past the end of the data read as zeros.
TEST(ImgPcxTest, RunsStayInsideTheirScanLine) {
    struct Case {
        const char* what;
        std::vector<uint8_t> coded;
        std::vector<uint8_t> pixels;
    };
    // A byte of 0xC0 or more is a run: its low six bits are the count and the next byte is the
    // value. In the first case 0xC9 asks for nine 7s, four fill the row and five are dropped. In
    // the second, 0xC0 takes 99 with it and writes nothing; 0xC3 then has one pixel left in its
    // row, so a single 5 is written and 6 opens the next row. In the third, 0xC2 has no value byte
    // after it, so its row stays zero.
    const Case kCases[] = {
        {"run cut at the line's end", {0xC0 | 9, 7, 0xC2, 200, 3, 4}, {7, 7, 7, 7, 200, 200, 3, 4}},
        {"run of 0 skipped", {0xC0, 99, 1, 2, 3, 0xC3, 5, 6}, {1, 2, 3, 5, 6, 0, 0, 0}},
        {"data end early", {0xC4, 9, 0xC2}, {9, 9, 9, 9, 0, 0, 0, 0}},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.what);
        // Palette kind 2 with one plane reads as L 8, which is recognised here without a footer,
        // so the coded bytes can be the whole rest of the file.
        const std::string file = IMakePcx(IMakeHeader(4, 2, 1, 2), test.coded);
        const ImgTestDetected found = IDetectPcx(file);
        ASSERT_TRUE(found.recognised);
        ASSERT_EQ(GR_FORMAT_L8, found.format);
        CTestLevels image(GR_FORMAT_L8, {4, 2}, 1);
        ImgPcxDecode(IBytesOf(file), file.size(), found.format, found.dims, 1, image.m_bits, nullptr);
        EXPECT_EQ(test.pixels, image.Copy(0));
    }
}

// The writer's coding: runs of at most 63, lone high bytes as runs of one,
// and the header and footer fields.
TEST(ImgPcxTest, WriterCodesRunsAndFillsTheHeader) {
    CTestLevels line(GR_FORMAT_L8, {100, 1}, 1);
    memset(line.Level(0), 42, 100);
    TArray<uint8_t> output;
    ASSERT_TRUE(ImgPcxEncode(line.m_bits, nullptr, GR_FORMAT_L8, {100, 1}, 1, &output));
    ASSERT_EQ(IMG_PCX_HEADER_BYTES + 4 + IMG_PCX_FOOTER_BYTES, output.Count());
    // The 100 equal pixels exceed the largest count of 63, so they split into 63 + 37: the bytes
    // 255, 42, 229, 42.
    const uint8_t runs[] = {192 + 63, 42, 192 + 37, 42};
    EXPECT_EQ(0, memcmp(runs, output.Data() + IMG_PCX_HEADER_BYTES, sizeof(runs)));

    // A lone pixel of 200 cannot be stored as it is: the reader would take it for a run of 200 -
    // 192 = 8. It becomes a run of one, 193 followed by 200.
    CTestLevels single(GR_FORMAT_P8, {1, 1}, 1, true);
    single.Level(0)[0] = 200;
    for (uint32_t entry = 0; entry < IMG_PALETTE_ENTRIES; ++entry)
        single.m_palette[entry] = 0xFF000000u | entry << 16 | (255 - entry) << 8 | (entry ^ 0x55);
    ASSERT_TRUE(ImgPcxEncode(single.m_bits, single.m_palette, GR_FORMAT_P8, {1, 1}, 1, &output));
    // The output still held the first file when this encode began. The exact count shows that a
    // successful write replaces the old content instead of adding to it.
    ASSERT_EQ(IMG_PCX_HEADER_BYTES + 2 + IMG_PCX_FOOTER_BYTES, output.Count());
    EXPECT_EQ(193, output[IMG_PCX_HEADER_BYTES]);
    EXPECT_EQ(200, output[IMG_PCX_HEADER_BYTES + 1]);
    // The footer holds the palette; its last sixteen entries also fill the
    // header's.
    const uint8_t* const footer = output.Data() + IMG_PCX_HEADER_BYTES + 2;
    EXPECT_EQ(IMG_PCX_SIGNATURE2, footer[0]);
    // Entry 240 is the first of the last sixteen. The footer has one signature byte and then three
    // bytes per entry, and the header's palette is 48 bytes starting at byte 16.
    EXPECT_EQ(0, memcmp(footer + 1 + 240 * 3, output.Data() + 16, 48));
    // Entries are stored as red, green, blue. Entry 18 starts at byte 1 + 54 = 55 and must read
    // 18, 237, 71; three different values would show any swapped channels.
    EXPECT_EQ(0x12, footer[1 + 0x12 * 3]);
    EXPECT_EQ(255 - 0x12, footer[1 + 0x12 * 3 + 1]);
    EXPECT_EQ(0x12 ^ 0x55, footer[1 + 0x12 * 3 + 2]);

    struct Case {
        uint32_t format;
        uint8_t planes;
        uint16_t paletteKind;
        bool footer;
    };
    const Case kCases[] = {
        {GR_FORMAT_RGB888, 3, 1, false}, {GR_FORMAT_L8, 1, 2, true}, {GR_FORMAT_P8, 1, 1, true}};
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.format);
        const std::string file = IEncodePcx(test.format, {5, 3}, 1);
        ASSERT_GE(file.size(), IMG_PCX_HEADER_BYTES);
        const uint8_t* const header = IBytesOf(file);
        // For an image of 5 x 3 the minima are 0 and the maxima 4 and 2, each in two bytes with
        // the low one first. Both resolutions are 72.
        const uint8_t fixed[] = {10, 5, 1, 8, 0, 0, 0, 0, 4, 0, 2, 0, 72, 0, 72, 0};
        EXPECT_EQ(0, memcmp(fixed, header, sizeof(fixed)));
        EXPECT_EQ(0, header[64]);
        EXPECT_EQ(test.planes, header[65]);
        EXPECT_EQ(5, ByteLoadLe16(header + 66));
        EXPECT_EQ(test.paletteKind, ByteLoadLe16(header + 68));
        // The size test must come first. The RGB file is shorter than a footer: 45 samples take at
        // most 90 coded bytes after the header. The unsigned subtraction would wrap and index far
        // outside the string.
        EXPECT_EQ(test.footer, file.size() > IMG_PCX_FOOTER_BYTES &&
                                   file[file.size() - IMG_PCX_FOOTER_BYTES] == IMG_PCX_SIGNATURE2);
    }
    // The grey ramp of L 8.
    const std::string grey = IEncodePcx(GR_FORMAT_L8, {5, 3}, 1);
    // The last two entries are 254 and 255, each with its three channels equal.
    EXPECT_EQ(std::string("\xFE\xFE\xFE\xFF\xFF\xFF"), grey.substr(grey.size() - 6));
}

// Every format the writers accept reads back as written: PCX one level,
// DCX a whole chain (odd sides included).
TEST(ImgPcxTest, WrittenImagesReadBack) {
    struct Case {
        uint32_t format;
        Coord2u dims;
    };
    const Case kCases[] = {{GR_FORMAT_RGB888, {33, 17}},
                           {GR_FORMAT_L8, {64, 64}},
                           {GR_FORMAT_P8, {7, 130}},
                           {GR_FORMAT_RGB888, {1, 1}}};
    for (const Case& test : kCases) {
        for (const bool dcx : {false, true}) {
            SCOPED_TRACE(testing::Message() << test.format << (dcx ? " dcx" : " pcx"));
            const uint32_t levels = dcx ? ImgCalcLevelCount(test.dims) : 1;
            CTestLevels source(test.format, test.dims, levels, true);
            // Natural pictures give runs; random bytes give high lone bytes.
            IFillRandom(&source, test.dims.x);
            if (test.format == GR_FORMAT_RGB888) {
                // The picture replaces level 0 alone; smaller levels of a DCX chain keep their
                // random bytes. Thus the RGB chains cover both long runs and lone high bytes.
                const std::vector<uint32_t> picture =
                    TestMakeImage(TEST_IMAGE_DECAL, test.dims.x, test.dims.y, test.dims.y);
                for (size_t index = 0; index < picture.size(); ++index)
                    memcpy(source.Level(0) + index * 3, &picture[index], 3);
            }
            TArray<uint8_t> output;
            ASSERT_TRUE(
                dcx ? ImgDcxEncode(source.m_bits, source.m_palette, test.format, test.dims, levels, &output)
                    : ImgPcxEncode(source.m_bits, source.m_palette, test.format, test.dims, levels, &output));
            const std::string file = ImgTestBytes(output);
            const ImgTestDetected found = dcx ? IDetectDcx(file) : IDetectPcx(file);
            ASSERT_TRUE(found.recognised);
            ASSERT_EQ(test.format, found.format);
            ASSERT_EQ(levels, found.levels);
            CTestLevels read(test.format, test.dims, levels, true);
            if (dcx)
                ImgDcxDecode(IBytesOf(file), file.size(), test.format, test.dims, levels, read.m_bits,
                             read.m_palette);
            else
                ImgPcxDecode(IBytesOf(file), file.size(), test.format, test.dims, levels, read.m_bits,
                             read.m_palette);
            EXPECT_EQ(source.CopyAll(), read.CopyAll());
            if (test.format == GR_FORMAT_P8) {
                // The file stores three bytes per entry, so the source's random alpha is lost and
                // every entry reads back opaque.
                for (uint32_t entry = 0; entry < IMG_PALETTE_ENTRIES; ++entry)
                    ASSERT_EQ(source.m_palette[entry] | 0xFF000000u, read.m_palette[entry]) << entry;
            }
        }
    }
}

TEST(ImgPcxTest, WritersRefuseFormatsAndLevelCounts) {
    CTestLogCapture log;
    struct Case {
        uint32_t format;
        uint32_t levels;
        bool pcx;
        bool dcx;
    };
    // Two levels part the writers: a PCX file holds a single image, while a DCX file takes a page
    // for each level. A count of 0 is refused by both.
    const Case kCases[] = {
        {GR_FORMAT_ARGB8888, 1, false, false}, {GR_FORMAT_XRGB8888, 1, false, false},
        {GR_FORMAT_AL8, 1, false, false},      {GR_FORMAT_DXT1, 1, false, false},
        {GR_FORMAT_RGB888, 2, false, true},    {GR_FORMAT_L8, 0, false, false},
        {GR_FORMAT_P8, 1, true, true},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(testing::Message() << test.format << " " << test.levels);
        CTestLevels image(test.format, {8, 8}, 4, true);
        TArray<uint8_t> output;
        // A marker byte from before the call. After a refusal by the PCX writer the count must
        // still be 1, so a failed write leaves the caller's buffer as it was.
        output.Add(0x5A);
        EXPECT_EQ(test.pcx,
                  ImgPcxEncode(image.m_bits, image.m_palette, test.format, {8, 8}, test.levels, &output));
        if (!test.pcx) {
            EXPECT_EQ(1u, output.Count());
        }
        EXPECT_EQ(test.dcx,
                  ImgDcxEncode(image.m_bits, image.m_palette, test.format, {8, 8}, test.levels, &output));
    }
    // Sides the 16-bit header fields cannot hold.
    void* bits[2] = {nullptr, nullptr};
    TArray<uint8_t> output;
    // A width of 0x10000 still fits as x max 0xFFFF, but bytes per line would need 17 bits. Height
    // has no such second field, so it first fails at 0x10001, whose y max is 0x10000. The level
    // pointers are null, so the refusal has to come before any pixel is read.
    EXPECT_FALSE(ImgPcxEncode(bits, nullptr, GR_FORMAT_L8, {0x10000, 1}, 1, &output));
    EXPECT_FALSE(ImgPcxEncode(bits, nullptr, GR_FORMAT_L8, {1, 0x10001}, 1, &output));
    EXPECT_EQ(0u, output.Count());
    EXPECT_GE(log.CountLines("PCX: cannot write"), 6u);
}

// DCX page tables and pages: a chain of three pages reads as one image,
// anything else is refused without reading past the data.
TEST(ImgPcxTest, DcxPagesMustFormOneChain) {
    CTestLogCapture log;
    const std::string p64 = IEncodePcx(GR_FORMAT_L8, {64, 32}, 1);
    const std::string p32 = IEncodePcx(GR_FORMAT_L8, {32, 16}, 2);
    const std::string p16 = IEncodePcx(GR_FORMAT_L8, {16, 8}, 3);
    // The chain stops at 16 x 8, well before 1 x 1. Each page must halve the one before, but the
    // chain need not be complete.
    const ImgTestDetected chain = IDetectDcx(IMakeDcx({p64, p32, p16}));
    EXPECT_TRUE(chain.recognised);
    EXPECT_EQ(3u, chain.levels);
    EXPECT_EQ(64u, chain.dims.x);

    struct Case {
        const char* what;
        std::string file;
    };
    // Cut to 8 bytes, the file keeps the magic and one offset. The case adds four bytes of 0x10, a
    // second entry that is not 0, so the search for the end of the table reaches the end of the
    // file.
    std::string unterminated = IMakeDcx({p64});
    unterminated.resize(8);
    std::string falling = IMakeDcx({p64, p32});
    // Byte 4 holds the first entry and byte 8 the second. With two pages the first starts at 16,
    // so a second offset of 5 goes backwards.
    ByteStoreLe32((uint8_t*)falling.data() + 8, 5);
    std::string inTable = IMakeDcx({p64});
    // The table of a single page takes 12 bytes, so an offset of 4 points at the table's own first
    // entry.
    ByteStoreLe32((uint8_t*)inTable.data() + 4, 4);
    std::string pastEnd = IMakeDcx({p64, p32});
    ByteStoreLe32((uint8_t*)pastEnd.data() + 8, (uint32_t)pastEnd.size() + 1);
    std::string lastPastEnd = IMakeDcx({p64});
    ByteStoreLe32((uint8_t*)lastPastEnd.data() + 4, (uint32_t)lastPastEnd.size() + 100);
    // Two 1 x 1 pages: the second is "level 1" of a chain of one.
    const std::string p1 = IEncodePcx(GR_FORMAT_L8, {1, 1}, 4);
    const Case kCases[] = {
        {"second page 32 x 32", IMakeDcx({p64, IEncodePcx(GR_FORMAT_L8, {32, 32}, 2), p16})},
        {"second page of another format", IMakeDcx({p64, IEncodePcx(GR_FORMAT_P8, {32, 16}, 2)})},
        {"no pages", IMakeDcx({})},
        {"table without its end", unterminated + std::string(4, '\x10')},
        {"offsets falling", falling},
        {"page inside the table", inTable},
        {"page past the end", pastEnd},
        {"last page starting past the end", lastPastEnd},
        {"page that is not PCX", IMakeDcx({std::string(200, 'x')})},
        {"more pages than levels", IMakeDcx({p1, p1})},
        {"magic alone", std::string("\xB1\x68\xDE\x3A\0\0\0\0", 8)},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.what);
        EXPECT_FALSE(IDetectDcx(test.file).recognised);
    }
    // Both messages are expected exactly once over all cases, which ties each of them to a single
    // cause of refusal.
    EXPECT_EQ(1u, log.CountLines("DCX: 2 pages for a chain of 1 levels"));
    EXPECT_EQ(1u, log.CountLines("DCX: the page table runs past the end of the file"));
}

// A full table of 1024 pages ends without a 0 entry; such a file is more
// pages than any chain has, and the reader refuses it.
TEST(ImgPcxTest, DcxOfEveryPageHasNoTerminator) {
    // One slot more than the table can name, left null for the last call of the test. All other
    // levels share one byte, as each is a single pixel.
    std::vector<void*> bits(IMG_DCX_MAX_PAGES + 1, nullptr);
    uint8_t pixel = 7;
    for (uint32_t page = 0; page < IMG_DCX_MAX_PAGES; ++page)
        bits[page] = &pixel;
    TArray<uint8_t> output;
    ASSERT_TRUE(ImgDcxEncode(bits.data(), nullptr, GR_FORMAT_L8, {1, 1}, IMG_DCX_MAX_PAGES, &output));
    // The magic and 1024 entries take 4 + 4096 = 4100 bytes. A closing 0 would move the first page
    // to 4104.
    const uint32_t tableEnd = 4 + 4 * IMG_DCX_MAX_PAGES;
    EXPECT_EQ(IMG_DCX_MAGIC, ByteLoadLe32(output.Data()));
    EXPECT_EQ(tableEnd, ByteLoadLe32(output.Data() + 4));
    // The first page starts right after the last entry.
    EXPECT_EQ(IMG_PCX_MANUFACTURER, output[tableEnd]);
    EXPECT_FALSE(IDetectDcx(ImgTestBytes(output)).recognised);
    // One page beyond the limit must be refused, and before its level is read, since that pointer
    // is null.
    EXPECT_FALSE(ImgDcxEncode(bits.data(), nullptr, GR_FORMAT_L8, {1, 1}, IMG_DCX_MAX_PAGES + 1, &output));
}

} // namespace
