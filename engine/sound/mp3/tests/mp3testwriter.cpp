/*
 * Turns descriptions of frames into a layer III bit stream. For each frame the scale factors and
 * Huffman codes are written first, because the side information has to state their size and the
 * tables chosen. Headers with side information and main data are gathered in separate sequences
 * and interleaved at the end, which lets a frame's main data begin in the space of earlier frames.
 * The finished stream can be passed to mpg123 for reference samples.
 */
#include "engine/sound/mp3/tests/mp3testwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/sound/mp3/mp3int.h"
#include "tests/support/testcommand.h"
#include "tests/support/testsupport.h"

namespace {

// Kilobits per second, by lsf and then bitrateIndex. Index 0 yields a frame length of 0, and index
// 15 lies outside the table.
const uint16_t BITRATES[2][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Rows are MPEG-1, MPEG-2 and MPEG-2.5; the column is sampleIndex, 0 to 2.
const uint32_t SAMPLE_RATES[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
// Bit widths of MPEG-1 scale factors by scalefacCompress: the first row for the lower bands, the
// second for the upper ones. A value of 15 gives 4 and 3 bits.
const uint8_t SLEN[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};
// How many scale factors share each of the four widths, by width table, then block kind (long,
// short, mixed). The counts of a row add up to 21, 36 or 33 for the three kinds, which is the
// number of values WriteScalesLsf collects.
const uint8_t PARTITIONS[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},       {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// Appends bits with the most significant first. A byte is added as zero when its first bit
// arrives, so an unfinished last byte is already padded with zeros.
class BitWriter {
public:
    // Put(5, 3) on an empty writer leaves the byte 0xA0. Bits of value above the given width are
    // dropped, and a width of 0 writes nothing.
    void Put(uint32_t value, uint32_t bits) {
        for (uint32_t bit = bits; bit-- > 0;) {
            if (m_bits % 8 == 0) {
                m_bytes.push_back(0);
            }
            if ((value >> bit) & 1) {
                m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_bits % 8));
            }
            ++m_bits;
        }
    }
    uint32_t Bits() const { return m_bits; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_bits = 0;
};

// The band tables lie in threes: MPEG-1 at 0, MPEG-2 at 3, MPEG-2.5 at 6. MPEG-2.5 with
// sampleIndex 1 takes table 7.
const Mp3BandTable& Bands(const Mp3TestFrame& frame) {
    return MP3_BAND_TABLES[(frame.mpeg25 ? 6 : frame.lsf ? 3 : 0) + frame.sampleIndex];
}

uint32_t Channels(const Mp3TestFrame& frame) {
    return frame.mode == 3 ? 1 : 2;
}

uint32_t SideBytes(const Mp3TestFrame& frame) {
    return frame.lsf ? (Channels(frame) == 1 ? 9 : 17) : (Channels(frame) == 1 ? 17 : 32);
}

// What the writer decided for one granule and channel.
struct Coded {
    // Bits of scale factors and Huffman data together, filled in by Mp3TestWriteStream once both
    // are written.
    uint32_t part23 = 0;
    // Counts pairs of values, not single values.
    uint32_t bigValues = 0;
    uint8_t tables[3] = {};
};

void WriteScalesMpeg1(BitWriter* out, const Mp3TestFrame& frame, uint32_t gr, uint32_t ch) {
    const Mp3TestChannel& c = frame.granule[gr][ch];
    const uint32_t slen1 = SLEN[0][c.scalefacCompress & 15];
    const uint32_t slen2 = SLEN[1][c.scalefacCompress & 15];
    if (c.blockType == 2) {
        uint32_t first = 0;
        // A mixed block sends eight long bands for the low frequencies, and its short bands then
        // start at 3 instead of 0.
        if (c.mixed) {
            for (uint32_t sfb = 0; sfb < 8; ++sfb) {
                out->Put(c.scaleLong[sfb], slen1);
            }
            first = 3;
        }
        for (uint32_t sfb = first; sfb < 12; ++sfb) {
            for (uint32_t w = 0; w < 3; ++w) {
                out->Put(c.scaleShort[sfb][w], sfb < 6 ? slen1 : slen2);
            }
        }
        return;
    }
    static const uint8_t groupStart[5] = {0, 6, 11, 16, 21};
    for (uint32_t group = 0; group < 4; ++group) {
        // A set scfsi flag makes the second granule reuse the first one's factors for this group,
        // so sending them again would shift all the bits that follow. Short blocks have returned
        // above and ignore the flags.
        if (gr == 1 && frame.scfsi[ch][group]) {
            continue;
        }
        for (uint32_t sfb = groupStart[group]; sfb < groupStart[group + 1]; ++sfb) {
            out->Put(c.scaleLong[sfb], group < 2 ? slen1 : slen2);
        }
    }
}

// The low-sampling-rate formats pack four widths and the choice of partition table into the 9-bit
// scalefacCompress. This unpacks them as a decoder would, then writes the factors partition by
// partition.
void WriteScalesLsf(BitWriter* out, const Mp3TestFrame& frame, uint32_t ch) {
    const Mp3TestChannel& c = frame.granule[0][ch];
    const bool intensityRight = ch == 1 && frame.mode == 1 && (frame.modeExtension & 1);
    uint32_t slen[4] = {};
    uint32_t table = 0;
    uint32_t sfc = c.scalefacCompress;
    if (!intensityRight) {
        // For example, 399 splits into 24 and 15, which gives widths 4, 4, 3 and 3. The ranges
        // from 400 and from 500 have fewer nonzero widths and select tables 1 and 2.
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc & 15) >> 2, slen[3] = sfc & 3;
        } else if (sfc < 500) {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5, slen[1] = (sfc >> 2) % 5, slen[2] = sfc & 3, table = 1;
        } else {
            sfc -= 500;
            slen[0] = sfc / 3, slen[1] = sfc % 3, table = 2;
        }
    } else {
        // The right channel under intensity stereo splits the value differently, and its lowest
        // bit has no part in the widths. A value of 200 gives half 100 and widths 2, 4 and 4.
        uint32_t half = sfc >> 1;
        if (half < 180) {
            slen[0] = half / 36, slen[1] = (half % 36) / 6, slen[2] = (half % 36) % 6, table = 3;
        } else if (half < 244) {
            half -= 180;
            slen[0] = (half % 64) >> 4, slen[1] = (half % 16) >> 2, slen[2] = half % 4, table = 4;
        } else {
            half -= 244;
            slen[0] = half / 3, slen[1] = half % 3, table = 5;
        }
    }
    const uint32_t kind = c.blockType == 2 ? (c.mixed ? 2 : 1) : 0;
    std::vector<uint8_t> values;
    if (kind == 0) {
        values.assign(c.scaleLong, c.scaleLong + 21);
    } else {
        if (kind == 2) {
            // Mixed blocks here carry six long bands, not the eight of MPEG-1; with nine short
            // bands of three windows that makes 33 values.
            values.assign(c.scaleLong, c.scaleLong + 6);
        }
        for (uint32_t sfb = kind == 2 ? 3 : 0; sfb < 12; ++sfb) {
            for (uint32_t w = 0; w < 3; ++w) {
                values.push_back(c.scaleShort[sfb][w]);
            }
        }
    }
    size_t next = 0;
    for (uint32_t part = 0; part < 4; ++part) {
        for (uint32_t i = 0; i < PARTITIONS[table][kind][part]; ++i, ++next) {
            const uint8_t value = next < values.size() ? values[next] : 0;
            // A partition of width 0 sends nothing, so its factors must be 0.
            EXPECT_LT(value, 1u << slen[part]) << "scale factor " << next << " does not fit its partition";
            out->Put(value, slen[part]);
        }
    }
}

void PutCode(BitWriter* out, unsigned table, uint32_t index) {
    const Mp3HuffList& list = MP3_HUFF_LISTS[table];
    out->Put(list.codes[index], list.lens[index]);
}

// Goes by the largest magnitude in the range: 4 selects table 7 and 20 selects table 18. An empty
// or all-zero range gets table 0, which costs no bits.
uint8_t ChooseTable(const int32_t* values, uint32_t start, uint32_t end) {
    int32_t largest = 0;
    for (uint32_t i = start; i < end; ++i) {
        largest = std::max(largest, std::abs(values[i]));
    }
    if (largest == 0) {
        return 0;
    }
    // Ordered by rising limit, since the first match wins. From table 16 on the limit is 15 plus
    // the largest number its linbits hold: table 18 has 3 such bits, so 15 + 7 = 22.
    static const struct {
        int32_t max;
        uint8_t table;
    } choices[] = {{1, 1},   {2, 2},   {3, 5},   {5, 7},   {7, 10},   {15, 13},   {16, 16},
                   {18, 17}, {22, 18}, {30, 19}, {78, 20}, {270, 21}, {1038, 22}, {8206, 23}};
    for (const auto& choice : choices) {
        if (largest <= choice.max) {
            return choice.table;
        }
    }
    ADD_FAILURE() << "value " << largest << " beyond every table";
    return 0;
}

// Writes what follows the pair's code for one value: the linbits, then the sign. With 3 linbits,
// -20 becomes 5 in three bits and a 1. A magnitude of exactly 15 still needs its linbits, as
// zeros, because the decoder reads them whenever it sees 15. Zero has no sign bit.
void PutBigValue(BitWriter* out, int32_t value, uint32_t linbits) {
    const uint32_t magnitude = static_cast<uint32_t>(std::abs(value));
    if (linbits && magnitude >= 15) {
        out->Put(magnitude - 15, linbits);
    }
    if (magnitude) {
        out->Put(value < 0, 1);
    }
}

// Splits the spectrum from the top down into a zero tail that is not sent, groups of four values
// no larger than 1, and big-value pairs below them. The pairs are then coded in up to three
// regions, each with its own table.
Coded WriteHuffman(BitWriter* out, const Mp3TestFrame& frame, const Mp3TestChannel& c) {
    Coded coded;
    const int32_t* const v = c.values;
    uint32_t end = 576;
    while (end >= 2 && v[end - 1] == 0 && v[end - 2] == 0) {
        end -= 2;
    }
    uint32_t bigEnd = end;
    // Stepping back by fours from end keeps the distance to end a multiple of 4, as the quad loop
    // below needs. If end is 10 and no magnitude exceeds 1, bigEnd goes 10, 6, 2, leaving one pair
    // and two quads.
    while (bigEnd >= 4 && std::abs(v[bigEnd - 1]) <= 1 && std::abs(v[bigEnd - 2]) <= 1 &&
           std::abs(v[bigEnd - 3]) <= 1 && std::abs(v[bigEnd - 4]) <= 1) {
        bigEnd -= 4;
    }
    coded.bigValues = bigEnd / 2;
    const Mp3BandTable& bands = Bands(frame);
    uint32_t region1;
    uint32_t region2;
    // With window switching the side information has no region counts, so the first boundary is
    // fixed and the second region takes the rest. The third region is then empty.
    if (c.blockType != 0) {
        region1 = c.blockType == 2 ? bands.shortBands[3] * 3u : bands.longBands[8];
        region2 = 576;
    } else {
        // The stored counts are one less than the number of bands. The defaults of 7 and 7 put the
        // boundaries at long bands 8 and 16; the cap of 22 is the end of the granule.
        region1 = bands.longBands[std::min(c.region0Count + 1, 22)];
        region2 = bands.longBands[std::min(c.region0Count + c.region1Count + 2, 22)];
    }
    // Both boundaries are held within the big values and in rising order, so a region past bigEnd
    // becomes empty.
    region1 = std::min(region1, bigEnd);
    region2 = std::max(region1, std::min(region2, bigEnd));
    const uint32_t limits[3] = {region1, region2, bigEnd};
    uint32_t i = 0;
    for (uint32_t region = 0; region < 3; ++region) {
        uint8_t table = c.tableSelect[region];
        if (table == 0xFF) {
            table = ChooseTable(v, i, limits[region]);
        }
        coded.tables[region] = table;
        const Mp3HuffList& list = MP3_HUFF_LISTS[table];
        for (; i < limits[region]; i += 2) {
            if (!list.lens) {
                EXPECT_TRUE(v[i] == 0 && v[i + 1] == 0) << "values in a region of table 0";
                continue;
            }
            // In a table with linbits, 15 is the escape value; PutBigValue sends the excess.
            const uint32_t x = std::min<uint32_t>(std::abs(v[i]), 15);
            const uint32_t y = std::min<uint32_t>(std::abs(v[i + 1]), 15);
            EXPECT_LT(std::max(x, y), list.width + (list.linbits ? 1u : 0u)) << "table " << int(table);
            PutCode(out, table, x * list.width + y);
            PutBigValue(out, v[i], list.linbits);
            PutBigValue(out, v[i + 1], list.linbits);
        }
    }
    const unsigned quad = c.count1TableB ? MP3_HUFF_QUAD_B : MP3_HUFF_QUAD_A;
    for (; i < end; i += 4) {
        // The index has one bit per nonzero value, the first value highest: 1, 0, -1, 0 gives 10,
        // followed by the sign bits 0 and 1.
        const uint32_t index =
            (v[i] != 0) << 3 | (v[i + 1] != 0) << 2 | (v[i + 2] != 0) << 1 | (v[i + 3] != 0);
        PutCode(out, quad, index);
        for (uint32_t k = 0; k < 4; ++k) {
            if (v[i + k]) {
                out->Put(v[i + k] < 0, 1);
            }
        }
    }
    return coded;
}

// The field widths add up to exactly SideBytes: 136 bits for one MPEG-1 channel and 256 for two,
// 72 and 136 in the lsf formats. A changed width would move the start of the main data.
void WriteSide(BitWriter* side, const Mp3TestFrame& frame, uint32_t mainDataBegin, const Coded (*coded)[2]) {
    const uint32_t channels = Channels(frame);
    if (frame.lsf) {
        side->Put(mainDataBegin, 8);
        side->Put(0, channels == 1 ? 1 : 2);
    } else {
        side->Put(mainDataBegin, 9);
        side->Put(0, channels == 1 ? 5 : 3);
        for (uint32_t ch = 0; ch < channels; ++ch) {
            for (uint32_t group = 0; group < 4; ++group) {
                side->Put(frame.scfsi[ch][group], 1);
            }
        }
    }
    for (uint32_t gr = 0; gr < (frame.lsf ? 1u : 2u); ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const Mp3TestChannel& c = frame.granule[gr][ch];
            const Coded& k = coded[gr][ch];
            side->Put(k.part23, 12);
            side->Put(k.bigValues, 9);
            side->Put(c.globalGain, 8);
            side->Put(c.scalefacCompress, frame.lsf ? 9 : 4);
            side->Put(c.blockType != 0, 1);
            // Both branches take 22 bits, so the size of the side information does not depend on
            // the block type.
            if (c.blockType != 0) {
                side->Put(c.blockType, 2);
                side->Put(c.mixed, 1);
                side->Put(k.tables[0], 5);
                side->Put(k.tables[1], 5);
                for (uint32_t w = 0; w < 3; ++w) {
                    side->Put(c.subblockGain[w], 3);
                }
            } else {
                for (uint32_t region = 0; region < 3; ++region) {
                    side->Put(k.tables[region], 5);
                }
                side->Put(c.region0Count, 4);
                side->Put(c.region1Count, 3);
            }
            if (!frame.lsf) {
                side->Put(c.preflag, 1);
            }
            side->Put(c.scalefacScale, 1);
            side->Put(c.count1TableB, 1);
        }
    }
}

} // namespace

// Rounds down, matching a header that leaves the padding bit clear: 128 kbit/s at 44100 Hz gives
// 417 bytes. MPEG-2.5 frames need lsf set as well, because the bit rate and the factor 72 depend
// on it alone.
uint32_t Mp3TestFrameBytes(const Mp3TestFrame& frame) {
    const uint32_t bitrate = BITRATES[frame.lsf][frame.bitrateIndex] * 1000u;
    const uint32_t rate = SAMPLE_RATES[frame.mpeg25 ? 2 : frame.lsf][frame.sampleIndex];
    return bitrate * (frame.lsf ? 72 : 144) / rate;
}

std::string Mp3TestWriteHeader(const Mp3TestFrame& frame) {
    std::string header(4, '\0');
    header[0] = static_cast<char>(0xFF);
    // The layer is stored as 4 minus its number, and the last bit is 1 when there is no CRC. A
    // plain MPEG-1 layer III frame gives 0xFB.
    header[1] = static_cast<char>(0xE0 | (frame.mpeg25 ? 0 : 0x10) | (frame.lsf ? 0 : 0x08) |
                                  ((4 - frame.layer) & 3) << 1 | (frame.crc ? 0 : 1));
    header[2] = static_cast<char>(frame.bitrateIndex << 4 | frame.sampleIndex << 2);
    header[3] = static_cast<char>(frame.mode << 6 | frame.modeExtension << 4);
    // The check word is written as the test gave it, not computed from the frame.
    if (frame.crc) {
        header += static_cast<char>(frame.crcWord >> 8);
        header += static_cast<char>(frame.crcWord & 0xFF);
    }
    return header;
}

std::string Mp3TestWriteStream(const std::vector<Mp3TestFrame>& frames) {
    // The main-data bytes of all frames as one sequence: a frame's main data
    // may begin in the unused bytes of the frames before it.
    std::vector<uint8_t> slots;
    std::vector<std::string> heads;
    std::vector<uint32_t> slotStart;
    // End of the last frame's main data in slots; the bytes from here on are free for the next
    // frame.
    uint32_t used = 0;
    for (const Mp3TestFrame& frame : frames) {
        BitWriter main;
        Coded coded[2][2];
        for (uint32_t gr = 0; gr < (frame.lsf ? 1u : 2u); ++gr) {
            for (uint32_t ch = 0; ch < Channels(frame); ++ch) {
                const uint32_t start = main.Bits();
                if (frame.lsf) {
                    WriteScalesLsf(&main, frame, ch);
                } else {
                    WriteScalesMpeg1(&main, frame, gr, ch);
                }
                coded[gr][ch] = WriteHuffman(&main, frame, frame.granule[gr][ch]);
                // Must follow the assignment above, which replaces the whole record and leaves
                // part23 at 0.
                coded[gr][ch].part23 = main.Bits() - start;
            }
        }
        const uint32_t headBytes = frame.crc ? 6 : 4;
        // Room the frame itself adds for main data. The subtraction is unsigned, so the bit rate
        // must give a frame at least as long as its header and side information.
        const uint32_t mainBytes = Mp3TestFrameBytes(frame) - headBytes - SideBytes(frame);
        const uint32_t available = static_cast<uint32_t>(slots.size());
        const uint32_t maxBegin = frame.lsf ? 255 : 511;
        // By default all free bytes are used, up to what the 8-bit or 9-bit field can state. With
        // 600 bytes free, an MPEG-1 frame starts 511 back and 89 stay zero.
        uint32_t begin = frame.mainDataBegin >= 0 ? static_cast<uint32_t>(frame.mainDataBegin)
                                                  : std::min(available - used, maxBegin);
        EXPECT_LE(begin, available - used) << "main data over the frames before";
        // The expectation above does not stop the test, so the clamp keeps this frame from
        // overwriting main data already placed.
        begin = std::min(begin, available - used);
        const uint32_t start = available - begin;
        slots.resize(available + mainBytes, 0);
        EXPECT_LE(start + main.Bytes().size(), slots.size()) << "main data do not fit the frame";
        for (size_t i = 0; i < main.Bytes().size() && start + i < slots.size(); ++i) {
            slots[start + i] = main.Bytes()[i];
        }
        used = start + static_cast<uint32_t>(main.Bytes().size());
        BitWriter side;
        WriteSide(&side, frame, begin, coded);
        std::string head = Mp3TestWriteHeader(frame);
        head.append(reinterpret_cast<const char*>(side.Bytes().data()), side.Bytes().size());
        head.resize(headBytes + SideBytes(frame), '\0');
        heads.push_back(head);
        // Records where the frame's own space begins, which is later than its main data when begin
        // is not 0.
        slotStart.push_back(available);
    }
    std::string stream;
    for (size_t f = 0; f < frames.size(); ++f) {
        const uint32_t end = f + 1 < frames.size() ? slotStart[f + 1] : static_cast<uint32_t>(slots.size());
        stream += heads[f];
        // Behind each head go the bytes of that frame's own space, which may hold main data of
        // later frames.
        stream.append(reinterpret_cast<const char*>(slots.data()) + slotStart[f], end - slotStart[f]);
    }
    return stream;
}

std::vector<float> Mp3TestReferenceOf(const std::string& stream) {
    const std::string input = TestTempPath(TestUniqueName("written", ".mp3"));
    const std::string output = TestTempPath(TestUniqueName("reference", ".f32"));
    EXPECT_TRUE(TestWriteFile(input, stream));
    // Without --no-gapless mpg123 may trim samples at the ends, and the output would no longer
    // line up with a decoder that keeps them.
    EXPECT_EQ(TestRunCommand({"mpg123", "-q", "--no-gapless", "-e", "f32", "-O", output, input}), 0);
    const std::string bytes = TestReadFile(output);
    std::vector<float> values(bytes.size() / 4);
    memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}
