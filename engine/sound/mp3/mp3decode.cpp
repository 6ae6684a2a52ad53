// Layer III frames: frame search, side information, the bit reservoir, scale
// factors, Huffman data, requantisation and stereo processing, then the
// filter bank into the frame's PCM.
//
// The stream is outside data. Every read of it is checked against its size;
// the bit reader stops at the reservoir's filled bytes and reads zeros
// beyond; every count taken from the stream (big_values, region boundaries,
// count1 values, scale-factor partitions, intensity positions) is clamped
// to the tables and to the 576 lines of a granule before it indexes one.
#include <cmath>
#include <cstring>

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/mp3/mp3int.h"

namespace {

constexpr uint32_t LINES = 576;
// 15 plus the largest linbits value.
constexpr uint32_t POW43_ENTRIES = 15 + 8192;

const uint16_t BITRATES[2][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}, // MPEG-1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},     // MPEG-2 and 2.5
};
const uint32_t SAMPLE_RATES[3][3] = {
    {44100, 48000, 32000},
    {22050, 24000, 16000},
    {11025, 12000, 8000},
};
// Scale-factor bits of MPEG-1 by scalefac_compress.
const uint8_t SLEN[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};
// Scale factors per partition of the lower sampling frequencies: by
// partition table, then long / short / mixed blocks.
const uint8_t PARTITIONS[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},       {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

bool s_mp3Started;
Mp3HuffDecoder s_huff[MP3_HUFF_TABLES];
float* s_pow43;
float s_quarterPowers[4];
// Intensity ratios of MPEG-1 by position 0 to 6: left and right factors.
float s_isRatio[7][2];

// ---------------------------------------------------------------- bits

struct Bits {
    const uint8_t* data;
    uint32_t bytes;
    uint32_t pos; // in bits
};

// The 32 bits at the read position, first bit highest; zeros past the end.
uint32_t IPeek32(const Bits& bits) {
    const uint32_t index = bits.pos >> 3;
    uint32_t word = 0;
    if (index + 5 <= bits.bytes) {
        const uint8_t* p = bits.data + index;
        word = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        return word << (bits.pos & 7) | p[4] >> (8 - (bits.pos & 7));
    }
    uint64_t wide = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        wide = wide << 8 | (index + i < bits.bytes ? bits.data[index + i] : 0);
    }
    return static_cast<uint32_t>(wide >> (8 - (bits.pos & 7)));
}

uint32_t IRead(Bits* bits, uint32_t count) {
    ASSERT(count <= 24);
    if (count == 0) {
        return 0;
    }
    const uint32_t value = IPeek32(*bits) >> (32 - count);
    bits->pos += count;
    return value;
}

// ---------------------------------------------------------------- headers

bool IParseHeader(const uint8_t* p, Mp3FrameHeader* header) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return false;
    }
    header->mpeg25 = (p[1] & 0x10) == 0;
    const bool mpeg1 = (p[1] & 0x08) != 0;
    if (header->mpeg25 && mpeg1) {
        return false; // the reserved version
    }
    header->lsf = !mpeg1;
    header->layer = static_cast<uint8_t>(4 - ((p[1] >> 1) & 3));
    header->protection = (p[1] & 1) == 0;
    header->bitrateIndex = p[2] >> 4;
    header->sampleIndex = (p[2] >> 2) & 3;
    header->padding = (p[2] >> 1) & 1;
    header->privateBit = p[2] & 1;
    header->mode = p[3] >> 6;
    header->modeExtension = (p[3] >> 4) & 3;
    header->copyright = (p[3] >> 3) & 1;
    header->original = (p[3] >> 2) & 1;
    header->emphasis = p[3] & 3;
    // Free format (bitrate index 0) has no frame size of its own to find
    // the next frame by: it is skipped like the forbidden index.
    return header->layer == 3 && header->bitrateIndex != 0 && header->bitrateIndex != 15 &&
           header->sampleIndex != 3;
}

bool IMatchesReference(const Mp3Decoder* mp, const Mp3FrameHeader& header) {
    if (!mp->m_haveReference) {
        return true;
    }
    const Mp3FrameHeader& ref = mp->m_reference;
    return ref.lsf == header.lsf && ref.mpeg25 == header.mpeg25 && ref.layer == header.layer &&
           ref.sampleIndex == header.sampleIndex;
}

uint32_t IBandTableIndex(const Mp3FrameHeader& header) {
    return (header.mpeg25 ? 6 : header.lsf ? 3 : 0) + header.sampleIndex;
}

void IReadGranule(Bits* bits, bool lsf, Mp3GranuleInfo* gi) {
    gi->part23Length = static_cast<uint16_t>(IRead(bits, 12));
    gi->bigValues = static_cast<uint16_t>(IRead(bits, 9));
    if (gi->bigValues > LINES / 2) {
        gi->bigValues = LINES / 2;
    }
    gi->globalGain = static_cast<uint16_t>(IRead(bits, 8));
    gi->scalefacCompress = static_cast<uint16_t>(IRead(bits, lsf ? 9 : 4));
    gi->windowSwitching = static_cast<uint8_t>(IRead(bits, 1));
    if (gi->windowSwitching) {
        gi->blockType = static_cast<uint8_t>(IRead(bits, 2));
        gi->mixedBlock = static_cast<uint8_t>(IRead(bits, 1));
        for (int i = 0; i < 2; ++i) {
            gi->tableSelect[i] = static_cast<uint8_t>(IRead(bits, 5));
        }
        gi->tableSelect[2] = 0;
        for (int i = 0; i < 3; ++i) {
            gi->subblockGain[i] = static_cast<uint8_t>(IRead(bits, 3));
        }
        gi->region0Count = gi->blockType == 2 && !gi->mixedBlock ? 8 : 7;
        gi->region1Count = 36;
        // Block type 0 with window switching is forbidden: it decodes as a
        // plain long block rather than as a mixed-up short one.
        if (gi->blockType != 2) {
            gi->mixedBlock = 0;
        }
    } else {
        gi->blockType = 0;
        gi->mixedBlock = 0;
        for (int i = 0; i < 3; ++i) {
            gi->tableSelect[i] = static_cast<uint8_t>(IRead(bits, 5));
            gi->subblockGain[i] = 0;
        }
        gi->region0Count = static_cast<uint8_t>(IRead(bits, 4));
        gi->region1Count = static_cast<uint8_t>(IRead(bits, 3));
    }
    gi->preflag = lsf ? gi->scalefacCompress >= 500 : static_cast<uint8_t>(IRead(bits, 1));
    gi->scalefacScale = static_cast<uint8_t>(IRead(bits, 1));
    gi->count1Table = static_cast<uint8_t>(IRead(bits, 1));
}

uint32_t IFrameBytes(const Mp3FrameHeader& header) {
    const uint32_t bitrate = BITRATES[header.lsf][header.bitrateIndex] * 1000u;
    const uint32_t rate = SAMPLE_RATES[header.mpeg25 ? 2 : header.lsf][header.sampleIndex];
    return bitrate * (header.lsf ? 72 : 144) / rate + header.padding;
}

// Before the stream has a reference, a sync word in other data (a tag, or
// the main data of free-format frames) could fix the stream's format: the
// first frame counts only when a matching header follows it, or the input
// ends within it.
bool IConfirmFirstFrame(const Mp3Decoder* mp, uint32_t pos, const Mp3FrameHeader& header) {
    const uint64_t next = uint64_t{pos} + IFrameBytes(header);
    if (next + 4 > mp->m_bytes) {
        return true;
    }
    Mp3FrameHeader following;
    return IParseHeader(mp->m_data + next, &following) && following.lsf == header.lsf &&
           following.mpeg25 == header.mpeg25 && following.sampleIndex == header.sampleIndex;
}

// Finds the next frame and reads its header and side information; the read
// position is left at the frame's main data.
bool IFindFrame(Mp3Decoder* mp) {
    uint32_t pos = mp->m_nextFrame == 0 ? 0 : mp->m_readPos;
    mp->m_nextFrame = -1;
    const uint32_t start = pos;
    Mp3FrameHeader header;
    for (;; ++pos) {
        if (pos - start >= MP3_SYNC_SEARCH_BYTES || pos >= mp->m_bytes || mp->m_bytes - pos < 4) {
            mp->m_readPos = mp->m_bytes;
            return false;
        }
        if (IParseHeader(mp->m_data + pos, &header) && IMatchesReference(mp, header) &&
            (mp->m_haveReference || IConfirmFirstFrame(mp, pos, header))) {
            break;
        }
    }
    const uint32_t channels = header.mode == 3 ? 1 : 2;
    const uint32_t headerBytes = header.protection ? 6 : 4;
    const uint32_t sideBytes = header.lsf ? (channels == 1 ? 9 : 17) : (channels == 1 ? 17 : 32);
    if (mp->m_bytes - pos < headerBytes + sideBytes) {
        mp->m_readPos = mp->m_bytes;
        return false;
    }
    if (!mp->m_haveReference) {
        mp->m_haveReference = true;
        mp->m_reference = header;
        mp->m_outChannels = channels;
    }
    mp->m_header = header;
    mp->m_channels = channels;
    mp->m_granules = header.lsf ? 1 : 2;
    mp->m_headerBytes = headerBytes;
    mp->m_sideBytes = sideBytes;
    mp->m_bitrate = BITRATES[header.lsf][header.bitrateIndex] * 1000u;
    mp->m_sampleRate = SAMPLE_RATES[header.mpeg25 ? 2 : header.lsf][header.sampleIndex];
    mp->m_frameBytes = IFrameBytes(header);
    mp->m_mainBytes =
        mp->m_frameBytes > headerBytes + sideBytes ? mp->m_frameBytes - headerBytes - sideBytes : 0;

    // The CRC word is skipped: a damaged frame still decodes as it stands.
    Bits bits = {mp->m_data + pos + headerBytes, sideBytes, 0};
    if (header.lsf) {
        mp->m_mainDataBegin = IRead(&bits, 8);
        IRead(&bits, channels == 1 ? 1 : 2);
    } else {
        mp->m_mainDataBegin = IRead(&bits, 9);
        IRead(&bits, channels == 1 ? 5 : 3);
        for (uint32_t ch = 0; ch < channels; ++ch) {
            for (int band = 0; band < 4; ++band) {
                mp->m_scfsi[ch][band] = static_cast<uint8_t>(IRead(&bits, 1));
            }
        }
    }
    for (uint32_t gr = 0; gr < mp->m_granules; ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            IReadGranule(&bits, header.lsf, &mp->m_granule[gr][ch]);
        }
    }
    mp->m_readPos = pos + headerBytes + sideBytes;
    return true;
}

// ---------------------------------------------------------------- main data

// Appends the frame's main data to the reservoir; answers the bit where the
// frame's main data begin, or -1 when the reservoir does not reach back that
// far (the first frames, or a restart in mid-stream).
int32_t IFillReservoir(Mp3Decoder* mp) {
    if (mp->m_fill + mp->m_mainBytes > MP3_RESERVOIR_BYTES) {
        const uint32_t keep = mp->m_fill < 4096 ? mp->m_fill : 4096;
        memmove(mp->m_reservoir, mp->m_reservoir + mp->m_fill - keep, keep);
        mp->m_fill = keep;
    }
    const int32_t begin = static_cast<int32_t>(mp->m_fill) - static_cast<int32_t>(mp->m_mainDataBegin);
    const uint32_t available = mp->m_bytes - mp->m_readPos;
    const uint32_t copy = available < mp->m_mainBytes ? available : mp->m_mainBytes;
    memcpy(mp->m_reservoir + mp->m_fill, mp->m_data + mp->m_readPos, copy);
    memset(mp->m_reservoir + mp->m_fill + copy, 0, mp->m_mainBytes - copy);
    mp->m_fill += mp->m_mainBytes;
    mp->m_readPos += copy;
    return begin < 0 ? -1 : begin * 8;
}

uint32_t ILongBandsOfMixed(const Mp3FrameHeader& header) {
    return header.lsf ? 6 : 8;
}

// Scale factors of MPEG-1, with the second granule's reuse of the first's.
void IReadScalesMpeg1(Mp3Decoder* mp, Bits* bits, uint32_t gr, uint32_t ch) {
    const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
    const uint32_t slen1 = SLEN[0][gi.scalefacCompress & 15];
    const uint32_t slen2 = SLEN[1][gi.scalefacCompress & 15];
    uint8_t* const scaleLong = mp->m_scaleLong[ch];
    if (gi.windowSwitching && gi.blockType == 2) {
        uint32_t first = 0;
        if (gi.mixedBlock) {
            for (uint32_t sfb = 0; sfb < 8; ++sfb) {
                scaleLong[sfb] = static_cast<uint8_t>(IRead(bits, slen1));
            }
            first = 3;
        }
        for (uint32_t sfb = first; sfb < 12; ++sfb) {
            for (uint32_t w = 0; w < 3; ++w) {
                mp->m_scaleShort[ch][sfb][w] = static_cast<uint8_t>(IRead(bits, sfb < 6 ? slen1 : slen2));
            }
        }
        for (uint32_t w = 0; w < 3; ++w) {
            mp->m_scaleShort[ch][12][w] = 0;
        }
        return;
    }
    static const uint8_t groupStart[5] = {0, 6, 11, 16, 21};
    for (uint32_t group = 0; group < 4; ++group) {
        if (gr == 1 && mp->m_scfsi[ch][group]) {
            continue;
        }
        for (uint32_t sfb = groupStart[group]; sfb < groupStart[group + 1]; ++sfb) {
            scaleLong[sfb] = static_cast<uint8_t>(IRead(bits, group < 2 ? slen1 : slen2));
        }
    }
    scaleLong[21] = 0;
}

// Scale factors of the lower sampling frequencies: four partitions whose
// sizes and bit counts come from scalefac_compress; the right channel of
// intensity stereo codes them differently and also fixes each band's
// illegal intensity position.
void IReadScalesLsf(Mp3Decoder* mp, Bits* bits, uint32_t ch) {
    const Mp3GranuleInfo& gi = mp->m_granule[0][ch];
    const bool intensityRight = ch == 1 && (mp->m_header.modeExtension & 1) && mp->m_header.mode == 1;
    uint32_t slen[4] = {};
    uint32_t table = 0;
    uint32_t sfc = gi.scalefacCompress;
    if (!intensityRight) {
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc & 15) >> 2;
            slen[3] = sfc & 3;
            table = 0;
        } else if (sfc < 500) {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5;
            slen[1] = (sfc >> 2) % 5;
            slen[2] = sfc & 3;
            table = 1;
        } else {
            sfc -= 500;
            if (sfc > 11) {
                sfc = 11; // beyond the coded range: the largest defined value
            }
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            table = 2;
        }
    } else {
        mp->m_intensityScale = sfc & 1;
        uint32_t half = sfc >> 1;
        if (half < 180) {
            slen[0] = half / 36;
            slen[1] = (half % 36) / 6;
            slen[2] = (half % 36) % 6;
            table = 3;
        } else if (half < 244) {
            half -= 180;
            slen[0] = (half % 64) >> 4;
            slen[1] = (half % 16) >> 2;
            slen[2] = half % 4;
            table = 4;
        } else {
            half -= 244;
            if (half > 11) {
                half = 11;
            }
            slen[0] = half / 3;
            slen[1] = half % 3;
            table = 5;
        }
    }
    const uint32_t kind = gi.windowSwitching && gi.blockType == 2 ? (gi.mixedBlock ? 2 : 1) : 0;
    // The values in stream order, with the largest value of each one's
    // partition.
    uint8_t values[39] = {};
    uint8_t maxima[39] = {};
    uint32_t count = 0;
    for (uint32_t part = 0; part < 4; ++part) {
        for (uint32_t i = 0; i < PARTITIONS[table][kind][part] && count < 39; ++i) {
            values[count] = static_cast<uint8_t>(IRead(bits, slen[part]));
            maxima[count] = static_cast<uint8_t>((1u << slen[part]) - 1);
            ++count;
        }
    }
    uint32_t next = 0;
    uint8_t* const scaleLong = mp->m_scaleLong[ch];
    if (kind == 0) {
        for (uint32_t sfb = 0; sfb < 21; ++sfb, ++next) {
            scaleLong[sfb] = values[next];
            mp->m_isMaxLong[sfb] = maxima[next];
        }
        scaleLong[21] = 0;
        mp->m_isMaxLong[21] = mp->m_isMaxLong[20];
        return;
    }
    uint32_t first = 0;
    if (kind == 2) {
        for (uint32_t sfb = 0; sfb < 6; ++sfb, ++next) {
            scaleLong[sfb] = values[next];
            mp->m_isMaxLong[sfb] = maxima[next];
        }
        first = 3;
    }
    for (uint32_t sfb = first; sfb < 12; ++sfb) {
        for (uint32_t w = 0; w < 3; ++w, ++next) {
            mp->m_scaleShort[ch][sfb][w] = values[next];
        }
        mp->m_isMaxShort[sfb] = maxima[next - 1];
    }
    for (uint32_t w = 0; w < 3; ++w) {
        mp->m_scaleShort[ch][12][w] = 0;
    }
    mp->m_isMaxShort[12] = mp->m_isMaxShort[11];
}

// One code of a table: x in the low four bits, y in the high.
uint32_t IDecodeCode(Bits* bits, const Mp3HuffDecoder& table) {
    const uint32_t word = IPeek32(*bits);
    const uint16_t entry = table.lookup[word >> 24];
    if (!(entry & MP3_HUFF_NODE)) {
        bits->pos += (entry >> 8) & 31;
        return entry & 0xFF;
    }
    int32_t node = entry & 0x7FFF;
    for (uint32_t used = 8; used < 32; ++used) {
        const int16_t child = table.tree[node][(word >> (31 - used)) & 1];
        if (child < 0) {
            bits->pos += used + 1;
            return static_cast<uint32_t>(-1 - child);
        }
        node = child;
    }
    // Unreachable with complete codes of at most 19 bits.
    bits->pos += 32;
    return 0;
}

int32_t IReadBigValue(Bits* bits, uint32_t value, uint32_t linbits) {
    if (value == 15 && linbits) {
        value += IRead(bits, linbits);
    }
    if (value && IRead(bits, 1)) {
        return -static_cast<int32_t>(value);
    }
    return static_cast<int32_t>(value);
}

int32_t IReadQuadValue(Bits* bits, uint32_t bit) {
    if (!bit) {
        return 0;
    }
    return IRead(bits, 1) ? -1 : 1;
}

void IReadHuffman(Mp3Decoder* mp, Bits* bits, uint32_t gr, uint32_t ch, uint32_t end) {
    const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
    const Mp3BandTable& bands = MP3_BAND_TABLES[IBandTableIndex(mp->m_header)];
    int32_t* const values = mp->m_values[ch];
    const uint32_t bigEnd = gi.bigValues * 2u;
    uint32_t region1;
    uint32_t region2;
    if (gi.windowSwitching) {
        region1 = gi.blockType == 2 ? bands.shortBands[3] * 3u : bands.longBands[8];
        region2 = LINES;
    } else {
        const uint32_t first = gi.region0Count + 1u;
        const uint32_t second = gi.region0Count + gi.region1Count + 2u;
        region1 = bands.longBands[first < 22 ? first : 22];
        region2 = bands.longBands[second < 22 ? second : 22];
    }
    region1 = region1 < bigEnd ? region1 : bigEnd;
    region2 = region2 < bigEnd ? region2 : bigEnd;
    region2 = region2 > region1 ? region2 : region1;
    const uint32_t limits[3] = {region1, region2, bigEnd};
    uint32_t i = 0;
    for (uint32_t region = 0; region < 3; ++region) {
        const Mp3HuffDecoder& table = s_huff[gi.tableSelect[region]];
        if (table.empty) {
            for (; i < limits[region]; ++i) {
                values[i] = 0;
            }
            continue;
        }
        for (; i < limits[region]; i += 2) {
            const uint32_t code = IDecodeCode(bits, table);
            values[i] = IReadBigValue(bits, code & 15, table.linbits);
            values[i + 1] = IReadBigValue(bits, code >> 4, table.linbits);
        }
    }
    const Mp3HuffDecoder& quad = s_huff[gi.count1Table ? MP3_HUFF_QUAD_B : MP3_HUFF_QUAD_A];
    while (i + 4 <= LINES && bits->pos < end) {
        const uint32_t code = IDecodeCode(bits, quad);
        // x holds vw and y holds xy of the quadruple.
        values[i] = IReadQuadValue(bits, code & 2);
        values[i + 1] = IReadQuadValue(bits, code & 1);
        values[i + 2] = IReadQuadValue(bits, code & 0x20);
        values[i + 3] = IReadQuadValue(bits, code & 0x10);
        if (bits->pos > end) {
            // A quadruple that runs past the channel's bits is not its own.
            values[i] = values[i + 1] = values[i + 2] = values[i + 3] = 0;
            break;
        }
        i += 4;
    }
    mp->m_valueCount[ch] = i;
    for (; i < LINES; ++i) {
        values[i] = 0;
    }
}

// ---------------------------------------------------------------- requantisation

float IPow2Quarter(int32_t quarters) {
    return ldexpf(s_quarterPowers[quarters & 3], quarters >> 2);
}

void IScaleLines(const int32_t* values, float* out, uint32_t start, uint32_t end, float gain) {
    for (uint32_t i = start; i < end; ++i) {
        const int32_t v = values[i];
        const float magnitude = s_pow43[v < 0 ? -v : v] * gain;
        out[i] = v < 0 ? -magnitude : magnitude;
    }
}

void IRequantise(Mp3Decoder* mp, uint32_t gr, uint32_t ch) {
    const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
    const Mp3BandTable& bands = MP3_BAND_TABLES[IBandTableIndex(mp->m_header)];
    const int32_t* const values = mp->m_values[ch];
    float* const out = mp->m_spectrum[ch];
    const int32_t global = static_cast<int32_t>(gi.globalGain) - 210;
    const int32_t shift = gi.scalefacScale ? 4 : 2; // quarters per scale-factor step
    const uint32_t count = mp->m_valueCount[ch];
    uint32_t longBands = 22;
    uint32_t firstShort = 13;
    if (gi.windowSwitching && gi.blockType == 2) {
        longBands = gi.mixedBlock ? ILongBandsOfMixed(mp->m_header) : 0;
        firstShort = gi.mixedBlock ? 3 : 0;
    }
    for (uint32_t sfb = 0; sfb < longBands; ++sfb) {
        const uint32_t start = bands.longBands[sfb];
        if (start >= count) {
            break;
        }
        const uint32_t end = bands.longBands[sfb + 1];
        const int32_t scale = mp->m_scaleLong[ch][sfb] + (gi.preflag ? MP3_PRETAB[sfb] : 0);
        IScaleLines(values, out, start, end, IPow2Quarter(global - shift * scale));
    }
    for (uint32_t sfb = firstShort; sfb < 13; ++sfb) {
        const uint32_t width = bands.shortBands[sfb + 1] - bands.shortBands[sfb];
        const uint32_t start = bands.shortBands[sfb] * 3u;
        if (start >= count) {
            break;
        }
        for (uint32_t w = 0; w < 3; ++w) {
            const int32_t quarters = global - 8 * gi.subblockGain[w] - shift * mp->m_scaleShort[ch][sfb][w];
            IScaleLines(values, out, start + w * width, start + (w + 1) * width, IPow2Quarter(quarters));
        }
    }
    const uint32_t zeroFrom = count;
    for (uint32_t i = zeroFrom; i < LINES; ++i) {
        out[i] = 0;
    }
}

// ---------------------------------------------------------------- stereo

struct Band {
    uint32_t start;
    uint32_t width;
    uint32_t window; // 3: long band
    uint32_t sfb;
};

// The bands of a granule in the order of its lines.
uint32_t IListBands(const Mp3Decoder* mp, const Mp3GranuleInfo& gi, Band* list) {
    const Mp3BandTable& bands = MP3_BAND_TABLES[IBandTableIndex(mp->m_header)];
    uint32_t count = 0;
    uint32_t longBands = 22;
    uint32_t firstShort = 13;
    if (gi.windowSwitching && gi.blockType == 2) {
        longBands = gi.mixedBlock ? ILongBandsOfMixed(mp->m_header) : 0;
        firstShort = gi.mixedBlock ? 3 : 0;
    }
    for (uint32_t sfb = 0; sfb < longBands; ++sfb) {
        list[count++] = {bands.longBands[sfb],
                         static_cast<uint32_t>(bands.longBands[sfb + 1] - bands.longBands[sfb]), 3, sfb};
    }
    for (uint32_t sfb = firstShort; sfb < 13; ++sfb) {
        const uint32_t width = bands.shortBands[sfb + 1] - bands.shortBands[sfb];
        for (uint32_t w = 0; w < 3; ++w) {
            list[count++] = {bands.shortBands[sfb] * 3u + w * width, width, w, sfb};
        }
    }
    return count;
}

bool IBandIsZero(const float* spectrum, const Band& band) {
    for (uint32_t i = 0; i < band.width; ++i) {
        if (spectrum[band.start + i] != 0) {
            return false;
        }
    }
    return true;
}

void IMidSide(float* left, float* right, const Band& band) {
    const float root = 0.70710678118654752f;
    for (uint32_t i = band.start; i < band.start + band.width; ++i) {
        const float mid = left[i];
        const float side = right[i];
        left[i] = (mid + side) * root;
        right[i] = (mid - side) * root;
    }
}

// The intensity factors of a position, or false for an illegal one.
bool IIntensityFactors(const Mp3Decoder* mp, const Band& band, uint32_t position, float* kl, float* kr) {
    if (!mp->m_header.lsf) {
        if (position >= 7) {
            return false;
        }
        *kl = s_isRatio[position][0];
        *kr = s_isRatio[position][1];
        return true;
    }
    const uint8_t illegal = band.window == 3 ? mp->m_isMaxLong[band.sfb] : mp->m_isMaxShort[band.sfb];
    if (position == illegal) {
        return false;
    }
    // Each step lowers one side by 2^(-1/4), or 2^(-1/2) with the larger
    // intensity scale; odd positions lower the right side.
    const float step = mp->m_intensityScale ? 0.70710678118654752f : 0.84089641525371454f;
    const float factor = powf(step, static_cast<float>((position + 1) / 2));
    *kl = position & 1 ? factor : 1.0f;
    *kr = position & 1 ? 1.0f : factor;
    if (position == 0) {
        *kl = *kr = 1.0f;
    }
    return true;
}

void IStereo(Mp3Decoder* mp, uint32_t gr) {
    const Mp3FrameHeader& header = mp->m_header;
    if (header.mode != 1 || mp->m_channels != 2) {
        return;
    }
    const bool ms = (header.modeExtension & 2) != 0;
    const bool intensity = (header.modeExtension & 1) != 0;
    float* const left = mp->m_spectrum[0];
    float* const right = mp->m_spectrum[1];
    const Mp3GranuleInfo& gi = mp->m_granule[gr][1];
    Band list[22 + 39];
    const uint32_t count = IListBands(mp, gi, list);
    // The intensity region lies above the right channel's last band with
    // data: per window for short bands; data in any short window ends the
    // region of the long bands below.
    bool seenAbove[4] = {false, false, false, false};
    bool intensityBand[22 + 39] = {};
    for (uint32_t b = count; b-- > 0;) {
        const Band& band = list[b];
        if (!IBandIsZero(right, band)) {
            seenAbove[band.window] = true;
            if (band.window != 3) {
                seenAbove[3] = true;
            }
        }
        intensityBand[b] = intensity && !seenAbove[band.window];
    }
    for (uint32_t b = 0; b < count; ++b) {
        const Band& band = list[b];
        if (intensityBand[b]) {
            // The last band has no scale factor of its own: it takes the
            // position of the band below.
            uint32_t sfb = band.sfb;
            if (band.window == 3 && sfb == 21) {
                sfb = 20;
            } else if (band.window != 3 && sfb == 12) {
                sfb = 11;
            }
            const uint32_t position =
                band.window == 3 ? mp->m_scaleLong[1][sfb] : mp->m_scaleShort[1][sfb][band.window];
            Band legal = band;
            legal.sfb = sfb;
            float kl;
            float kr;
            if (IIntensityFactors(mp, legal, position, &kl, &kr)) {
                for (uint32_t i = band.start; i < band.start + band.width; ++i) {
                    const float value = left[i];
                    left[i] = value * kl;
                    right[i] = value * kr;
                }
                continue;
            }
        }
        if (ms) {
            IMidSide(left, right, band);
        }
    }
}

// ---------------------------------------------------------------- filter bank

// Short bands are coded band by band and window by window; the short
// transform wants each subband's three windows of six lines together.
void IReorderShort(const Mp3Decoder* mp, const Mp3GranuleInfo& gi, float* spectrum) {
    const Mp3BandTable& bands = MP3_BAND_TABLES[IBandTableIndex(mp->m_header)];
    float reordered[LINES];
    const uint32_t firstShort = gi.mixedBlock ? 3 : 0;
    const uint32_t from = bands.shortBands[firstShort] * 3u;
    memcpy(reordered, spectrum, sizeof(float) * from);
    for (uint32_t sfb = firstShort; sfb < 13; ++sfb) {
        const uint32_t start = bands.shortBands[sfb];
        const uint32_t width = bands.shortBands[sfb + 1] - start;
        for (uint32_t w = 0; w < 3; ++w) {
            for (uint32_t j = 0; j < width; ++j) {
                const uint32_t line = start + j;
                reordered[line / 6 * 18 + w * 6 + line % 6] = spectrum[start * 3 + w * width + j];
            }
        }
    }
    memcpy(spectrum + from, reordered + from, sizeof(float) * (LINES - from));
}

void IHybrid(Mp3Decoder* mp, uint32_t gr, uint32_t ch, uint32_t limit) {
    const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
    float* const spectrum = mp->m_spectrum[ch];
    const bool shortBlocks = gi.windowSwitching && gi.blockType == 2;
    if (shortBlocks) {
        IReorderShort(mp, gi, spectrum);
        if (gi.mixedBlock) {
            IMp3AliasReduce(spectrum, 1);
        }
    } else {
        IMp3AliasReduce(spectrum, limit > 0 ? limit - 1 : 0);
    }
    for (uint32_t sb = 0; sb < 32; ++sb) {
        float out[18];
        float* const overlap = mp->m_overlap[ch][sb];
        if (sb >= limit) {
            memcpy(out, overlap, sizeof(out));
            memset(overlap, 0, sizeof(out));
        } else if (shortBlocks && !(gi.mixedBlock && sb < 2)) {
            IMp3ImdctShort(spectrum + 18 * sb, overlap, out);
        } else {
            IMp3ImdctLong(spectrum + 18 * sb, overlap, out, shortBlocks ? 0 : gi.blockType);
        }
        // The odd subbands' mirrored spectra are turned back by negating
        // every other sample.
        for (uint32_t i = 0; i < 18; ++i) {
            mp->m_hybrid[ch][i][sb] = (sb & i & 1) ? -out[i] : out[i];
        }
    }
}

void ISynthesise(Mp3Decoder* mp, uint32_t ch, int16_t* pcm, uint32_t stride) {
    const Mp3Kernels& kernels = IMp3GetKernels();
    for (uint32_t i = 0; i < 18; ++i) {
        kernels.synth(mp->m_hybrid[ch][i], mp->m_synth[ch], mp->m_slot[ch], pcm + i * 32 * stride, stride);
        mp->m_slot[ch] = (mp->m_slot[ch] - 1) & 15;
    }
}

// Subbands with data: all when either channel has short blocks, whose
// windows overlap into every subband's state; otherwise those the decoded
// values reach, and one more for what alias reduction spills upwards.
uint32_t ISubbandLimit(const Mp3Decoder* mp, uint32_t gr) {
    uint32_t count = 0;
    for (uint32_t ch = 0; ch < mp->m_channels; ++ch) {
        const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
        if (gi.windowSwitching && gi.blockType == 2) {
            return 32;
        }
        count = mp->m_valueCount[ch] > count ? mp->m_valueCount[ch] : count;
    }
    if (mp->m_header.mode == 1 && (mp->m_header.modeExtension & 1)) {
        // Intensity stereo fills the right channel up to the left's lines.
        count = mp->m_valueCount[0] > count ? mp->m_valueCount[0] : count;
    }
    const uint32_t limit = (count + 17) / 18 + 1;
    return limit < 32 ? limit : 32;
}

bool IDecodeFrame(Mp3Decoder* mp) {
    const int32_t begin = IFillReservoir(mp);
    if (begin < 0) {
        return false;
    }
    Bits bits = {mp->m_reservoir, mp->m_fill, static_cast<uint32_t>(begin)};
    const uint32_t outChannels = mp->m_outChannels;
    for (uint32_t gr = 0; gr < mp->m_granules; ++gr) {
        for (uint32_t ch = 0; ch < mp->m_channels; ++ch) {
            const uint32_t start = bits.pos;
            const uint32_t end = start + mp->m_granule[gr][ch].part23Length;
            if (mp->m_header.lsf) {
                IReadScalesLsf(mp, &bits, ch);
            } else {
                IReadScalesMpeg1(mp, &bits, gr, ch);
            }
            IReadHuffman(mp, &bits, gr, ch, end);
            bits.pos = end;
            IRequantise(mp, gr, ch);
        }
        IStereo(mp, gr);
        const uint32_t limit = ISubbandLimit(mp, gr);
        int16_t* const pcm = mp->m_pcm + gr * 576 * outChannels;
        if (mp->m_channels == outChannels) {
            for (uint32_t ch = 0; ch < mp->m_channels; ++ch) {
                IHybrid(mp, gr, ch, limit);
                ISynthesise(mp, ch, pcm + ch, outChannels);
            }
        } else if (outChannels == 1) {
            // A stream that turns stereo keeps the first frame's mono.
            int16_t both[576 * 2];
            for (uint32_t ch = 0; ch < 2; ++ch) {
                IHybrid(mp, gr, ch, limit);
                ISynthesise(mp, ch, both + ch, 2);
            }
            for (uint32_t i = 0; i < 576; ++i) {
                pcm[i] = static_cast<int16_t>((both[2 * i] + both[2 * i + 1]) >> 1);
            }
        } else {
            IHybrid(mp, gr, 0, limit);
            ISynthesise(mp, 0, pcm, 2);
            for (uint32_t i = 0; i < 576; ++i) {
                pcm[2 * i + 1] = pcm[2 * i];
            }
        }
    }
    mp->m_pcmBytes = mp->m_granules * 576 * outChannels * 2;
    return true;
}

} // namespace

const Mp3HuffDecoder& IMp3HuffGet(unsigned table) {
    ASSERT(table < MP3_HUFF_TABLES);
    return s_huff[table];
}

void Mp3Startup() {
    if (s_mp3Started) {
        return;
    }
    for (unsigned t = 0; t < MP3_HUFF_TABLES; ++t) {
        IMp3HuffBuild(MP3_HUFF_LISTS[t], &s_huff[t]);
    }
    s_pow43 = static_cast<float*>(MEM_ALLOC(POW43_ENTRIES * sizeof(float)));
    for (uint32_t i = 0; i < POW43_ENTRIES; ++i) {
        s_pow43[i] = static_cast<float>(pow(static_cast<double>(i), 4.0 / 3.0));
    }
    for (int i = 0; i < 4; ++i) {
        s_quarterPowers[i] = static_cast<float>(pow(2.0, i / 4.0));
    }
    for (int i = 0; i < 7; ++i) {
        if (i == 6) {
            s_isRatio[i][0] = 1;
            s_isRatio[i][1] = 0;
            continue;
        }
        const double ratio = tan(i * 3.14159265358979323846 / 12);
        s_isRatio[i][0] = static_cast<float>(ratio / (1 + ratio));
        s_isRatio[i][1] = static_cast<float>(1 / (1 + ratio));
    }
    IMp3KernelsStartup();
    s_mp3Started = true;
}

void Mp3Shutdown() {
    if (!s_mp3Started) {
        return;
    }
    for (unsigned t = 0; t < MP3_HUFF_TABLES; ++t) {
        IMp3HuffFree(&s_huff[t]);
    }
    MemFree(s_pow43);
    s_pow43 = nullptr;
    s_mp3Started = false;
}

bool Mp3Open(Mp3Decoder* mp, const void* data, uint32_t bytes, Mp3WaveFormat* format) {
    ASSERT(s_mp3Started);
    ASSERT(mp);
    ASSERT(data || !bytes);
    memset(mp, 0, sizeof(*mp));
    mp->m_data = static_cast<const uint8_t*>(data);
    mp->m_bytes = bytes;
    mp->m_nextFrame = 0;
    if (!IFindFrame(mp)) {
        return false;
    }
    mp->m_nextFrame = 0;
    if (format) {
        format->formatTag = 1;
        format->channels = static_cast<uint16_t>(mp->m_outChannels);
        format->samplesPerSec = mp->m_sampleRate;
        format->avgBytesPerSec = mp->m_outChannels * mp->m_sampleRate * 2;
        format->blockAlign = static_cast<uint16_t>(mp->m_outChannels * 2);
        format->bitsPerSample = 16;
        format->extraBytes = 0;
    }
    return true;
}

int Mp3DecodeFrame(Mp3Decoder* mp, uint8_t** dstPtr, uint32_t* dstBytes) {
    ASSERT(s_mp3Started);
    ASSERT(mp);
    ASSERT(dstPtr);
    ASSERT(dstBytes);
    mp->m_pcmBytes = 0;
    mp->m_pcmTaken = 0;
    // Frames that give no PCM (main data reaching before the first frame)
    // are passed over: 0 means only that the stream has ended.
    for (;;) {
        if (!mp->m_data || !IFindFrame(mp)) {
            return 0;
        }
        if (IDecodeFrame(mp)) {
            break;
        }
    }
    if (mp->m_pcmBytes > *dstBytes) {
        return -2;
    }
    memcpy(*dstPtr, mp->m_pcm, mp->m_pcmBytes);
    *dstPtr += mp->m_pcmBytes;
    *dstBytes -= mp->m_pcmBytes;
    mp->m_pcmTaken = mp->m_pcmBytes;
    return 1;
}

uint32_t Mp3GetFrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample) {
    ASSERT(channels == 1 || channels == 2);
    ASSERT(bytesPerSample == 2);
    return (sampleRate < 32000 ? 576 : 1152) * channels * bytesPerSample;
}
