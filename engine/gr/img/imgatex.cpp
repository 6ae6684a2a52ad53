// ATEX and ATTX texture files.
//
// A level is coded in three passes over its blocks: the coders mark the
// blocks they express (alpha marks and colour marks, one bit per block), then
// the alpha halves, the colour endpoint words and the colour index words of
// the unmarked blocks follow each other verbatim. Grouping the words by kind
// is what lets the archive's stream compressor find the repetition in them.
//
// Every coder sends its blocks as runs of one class over its candidates (the
// blocks not yet marked in the set it consults), so the reader walks the
// candidates in the same order as the writer without any block index in the
// stream.

#include "engine/gr/img/imgatex.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cstring>

namespace {

constexpr uint32_t FOURCC_COUNT = GR_FORMAT_DXTN - GR_FORMAT_DXT1 + 1;
// "DXT1", "DXT2" ... "DXTN" loaded little-endian, in format order.
constexpr uint32_t FOURCC[FOURCC_COUNT] = {0x31545844, 0x32545844, 0x33545844, 0x34545844,
                                           0x35545844, 0x41545844, 0x4C545844, 0x4E545844};

constexpr uint32_t MIN_FILE_BYTES = 20;
constexpr uint32_t MIN_LEVEL_BYTES = 9;
constexpr uint32_t MAX_SIDE = 65535;

// Runs of one class cover at most this many candidates.
constexpr uint32_t RUN_MAX = 18;

// Columns and rows, modulo 32, of the mirrored tile borders of a terrain
// texture (two 128-pixel tiles per side, 8 mirrored pixels at each edge).
constexpr uint32_t TERRAIN_BORDERS = 0xC0000003;
constexpr uint32_t TERRAIN_SIDE = 256;
// Blocks of a terrain level whose column or row is a border line: 64 x 64
// blocks less the 56 x 56 inside them.
constexpr uint32_t TERRAIN_BORDER_BLOCKS = 64 * 64 - 56 * 56;
// The most blocks one bit of a record's payload can code.
constexpr uint32_t BLOCKS_PER_CODED_BIT = RUN_MAX / 3;

// Classes of the coders. Two-class coders use the first two.
enum : uint8_t {
    CLASS_VERBATIM = 0,
    CLASS_CODED = 1,   // transparent, solid colour, or zero alpha
    CLASS_BEST = 2,    // the common alpha
    CLASS_NONE = 0xFF, // not a candidate
};

// The index words of a colour half whose sixteen texels share one index.
constexpr uint32_t SOLID_INDICES[4] = {0x00000000, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF};
// The second word of an interpolated alpha half whose sixteen 3-bit indices
// are all equal.
constexpr uint32_t UNIFORM_ALPHA_INDICES[8] = {0x00000000, 0x24924924, 0x49249249, 0x6DB6DB6D,
                                               0x92492492, 0xB6DB6DB6, 0xDB6DB6DB, 0xFFFFFFFF};

// Where the halves of a block lie, in 32-bit words.
struct IBlockLayout {
    uint32_t blockBytes;
    bool alphaHalf;
    bool colorHalf;
    uint32_t colorWord; // the endpoint word's index within the block
};

IBlockLayout IGetLayout(uint32_t format) {
    IBlockLayout layout;
    layout.blockBytes = ImgFmtGetBlockBytes(format);
    layout.alphaHalf = format != GR_FORMAT_DXT1;
    layout.colorHalf = format != GR_FORMAT_DXTA;
    layout.colorWord = layout.alphaHalf ? 2 : 0;
    return layout;
}

bool IIsExplicitAlpha(uint32_t format) {
    return format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3;
}

bool IIsInterpolatedAlpha(uint32_t format) {
    return format == GR_FORMAT_DXT4 || format == GR_FORMAT_DXT5 || format == GR_FORMAT_DXTA ||
           format == GR_FORMAT_DXTL;
}

bool IHasTerrainBorders(uint32_t format, const Coord2u& levelDims) {
    return IIsExplicitAlpha(format) && levelDims.x == TERRAIN_SIDE && levelDims.y == TERRAIN_SIDE;
}

bool IIsBorderLine(uint32_t line) {
    return (TERRAIN_BORDERS >> (line % 32)) & 1;
}

// One level's blocks and the two mark sets.
struct ILevel {
    uint8_t* blocks;
    uint32_t columns;
    uint32_t blockCount;
    IBlockLayout layout;
    uint32_t* alphaMarks;
    uint32_t* colorMarks;

    uint32_t LoadWord(uint32_t block, uint32_t word) const {
        return ByteLoadLe32(blocks + (uint64_t)block * layout.blockBytes + word * 4);
    }
    void StoreWord(uint32_t block, uint32_t word, uint32_t value) const {
        ByteStoreLe32(blocks + (uint64_t)block * layout.blockBytes + word * 4, value);
    }
};

uint32_t IMarkWords(uint32_t blockCount) {
    return (blockCount + 31) / 32;
}

bool IIsMarked(const uint32_t* marks, uint32_t block) {
    return (marks[block / 32] >> (block % 32)) & 1;
}

void IMark(uint32_t* marks, uint32_t block) {
    marks[block / 32] |= 1u << (block % 32);
}

void IClearMarks(const ILevel& level) {
    const uint32_t words = IMarkWords(level.blockCount);
    memset(level.alphaMarks, 0, words * 4);
    memset(level.colorMarks, 0, words * 4);
}

void IMarkTerrainBorders(const ILevel& level) {
    for (uint32_t block = 0; block < level.blockCount; ++block) {
        if (IIsBorderLine(block % level.columns) || IIsBorderLine(block / level.columns)) {
            IMark(level.alphaMarks, block);
            IMark(level.colorMarks, block);
        }
    }
}

ILevel IMakeLevel(uint8_t* blocks, uint32_t format, const Coord2u& levelDims, uint32_t* marks,
                  uint32_t markWords) {
    ILevel level;
    level.blocks = blocks;
    level.columns = (levelDims.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX;
    level.blockCount = level.columns * ((levelDims.y + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY);
    level.layout = IGetLayout(format);
    level.alphaMarks = marks;
    level.colorMarks = marks + markWords;
    return level;
}

// Block classes ---------------------------------------------------------------

// The colour of one index of a colour half as ARGB 8888.
uint32_t IColorOfIndex(uint32_t endpoints, uint32_t index) {
    const uint32_t color0 = endpoints & 0xFFFF;
    const uint32_t color1 = endpoints >> 16;
    uint32_t c0[3], c1[3];
    const uint32_t colors[2] = {color0, color1};
    uint32_t* const expanded[2] = {c0, c1};
    for (uint32_t e = 0; e < 2; ++e) {
        const uint32_t r = colors[e] >> 11, g = (colors[e] >> 5) & 0x3F, b = colors[e] & 0x1F;
        expanded[e][0] = r * 8 + r / 4;
        expanded[e][1] = g * 4 + g / 16;
        expanded[e][2] = b * 8 + b / 4;
    }
    uint32_t out[3];
    uint32_t alpha = 0xFF;
    for (uint32_t c = 0; c < 3; ++c) {
        if (index == 0)
            out[c] = c0[c];
        else if (index == 1)
            out[c] = c1[c];
        else if (color0 > color1)
            out[c] = index == 2 ? (2 * c0[c] + c1[c] + 1) / 3 : (c0[c] + 2 * c1[c] + 1) / 3;
        else
            out[c] = (c0[c] + c1[c] + 1) / 2;
    }
    if (index == 3 && color0 <= color1)
        alpha = 0;
    return alpha << 24 | out[0] << 16 | out[1] << 8 | out[2];
}

bool IIsUniformExplicitAlpha(uint32_t word0, uint32_t word1) {
    return word0 == word1 && (word0 >> 16) == (word0 & 0xFFFF) && ((word0 >> 8) & 0xFF) == (word0 & 0xFF) &&
           ((word0 >> 4) & 0xF) == (word0 & 0xF);
}

bool IIsUniformInterpolatedAlpha(uint32_t word0, uint32_t word1) {
    bool pattern = false;
    for (const uint32_t indices : UNIFORM_ALPHA_INDICES)
        pattern |= word1 == indices;
    return pattern && (word0 >> 16) == ((word1 >> 8) & 0xFFFF);
}

// The alpha every texel of a uniform interpolated alpha half decodes to.
uint32_t IInterpolatedAlphaValue(uint32_t word0) {
    const uint32_t a0 = word0 & 0xFF, a1 = (word0 >> 8) & 0xFF;
    const uint32_t v = (word0 >> 16) & 7;
    if (v == 0)
        return a0;
    if (v == 1)
        return a1;
    if (a0 > a1)
        return ((8 - v) * a0 + (v - 1) * a1 + 3) / 7;
    if (v == 6)
        return 0;
    if (v == 7)
        return 255;
    return ((6 - v) * a0 + (v - 1) * a1 + 2) / 5;
}

bool IIsSolidIndices(uint32_t indices) {
    return indices == SOLID_INDICES[0] || indices == SOLID_INDICES[1] || indices == SOLID_INDICES[2] ||
           indices == SOLID_INDICES[3];
}

void ISolidColorHalf(uint32_t colorHalf[2], uint32_t rgb, uint32_t format) {
    // Outside DXT1 a colour half always decodes as four colours, so only DXT1
    // may use the three-colour midpoint.
    ImgDxtSolidColorBlock(colorHalf, rgb & 0xFFFFFF, format == GR_FORMAT_DXT1);
}

// Terrain border mirrors ------------------------------------------------------

uint32_t IReverseNibbles16(uint32_t row) {
    return (row & 0xF) << 12 | (row & 0xF0) << 4 | ((row >> 4) & 0xF0) | ((row >> 12) & 0xF);
}

uint32_t IMirrorAlphaLeftRight(uint32_t word) {
    return IReverseNibbles16(word & 0xFFFF) | IReverseNibbles16(word >> 16) << 16;
}

uint32_t IMirrorIndicesLeftRight(uint32_t word) {
    uint32_t out = 0;
    for (uint32_t texel = 0; texel < 4; ++texel) {
        const uint32_t shift = texel * 2;
        out |= ((word >> shift) & 0x03030303) << (6 - shift);
    }
    return out;
}

uint32_t ISwapHalves(uint32_t word) {
    return word >> 16 | word << 16;
}

uint32_t IReverseBytes(uint32_t word) {
    return word >> 24 | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | word << 24;
}

// Rebuilds the border blocks of a terrain level (explicit alpha layout: two
// alpha words, endpoints, indices) as mirrors of the blocks inside the tile.
void IRebuildTerrainBorders(const ILevel& level) {
    for (uint32_t block = 0; block < level.blockCount; ++block) {
        const uint32_t column = block % level.columns, row = block / level.columns;
        const bool mirrorX = IIsBorderLine(column), mirrorY = IIsBorderLine(row);
        if (!mirrorX && !mirrorY)
            continue;
        const uint32_t source = (mirrorY ? row ^ 3 : row) * level.columns + (mirrorX ? column ^ 3 : column);
        uint32_t alpha0 = level.LoadWord(source, 0), alpha1 = level.LoadWord(source, 1);
        uint32_t indices = level.LoadWord(source, 3);
        if (mirrorX) {
            alpha0 = IMirrorAlphaLeftRight(alpha0);
            alpha1 = IMirrorAlphaLeftRight(alpha1);
            indices = IMirrorIndicesLeftRight(indices);
        }
        if (mirrorY) {
            const uint32_t top = alpha0;
            alpha0 = ISwapHalves(alpha1);
            alpha1 = ISwapHalves(top);
            indices = IReverseBytes(indices);
        }
        level.StoreWord(block, 0, alpha0);
        level.StoreWord(block, 1, alpha1);
        level.StoreWord(block, 2, level.LoadWord(source, 2));
        level.StoreWord(block, 3, indices);
    }
}

// Reading ---------------------------------------------------------------------

// Bits from the most significant bit of each little-endian word down; words
// past the payload read as zero.
class CIAtexBitReader {
public:
    CIAtexBitReader(const uint8_t* payload, uint64_t payloadBytes)
        : m_payload(payload), m_words(payloadBytes / 4) {}

    uint32_t Word(uint64_t index) const { return index < m_words ? ByteLoadLe32(m_payload + index * 4) : 0; }

    // The next n bits (1 to 32) without taking them.
    uint32_t Peek(uint32_t n) const {
        const uint64_t word = m_position / 32;
        const uint64_t pair = (uint64_t)Word(word) << 32 | Word(word + 1);
        return (uint32_t)((pair << (m_position % 32)) >> (64 - n));
    }
    uint32_t Read(uint32_t n) {
        const uint32_t value = Peek(n);
        m_position += n;
        return value;
    }
    uint64_t BitsRead() const { return m_position; }

private:
    const uint8_t* m_payload;
    uint64_t m_words;
    uint64_t m_position = 0;
};

// Run codes by the top six bits of the stream: bits taken and run length.
struct IRunCode {
    uint8_t bits;
    uint8_t length;
};

constexpr IRunCode IMakeRunCode(uint32_t top) {
    if (top & 0x20)
        return {1, 1};
    if (top & 0x10)
        return {2, RUN_MAX};
    return {6, (uint8_t)(17 - (top & 0xF))};
}

struct IRunTable {
    IRunCode code[64];
};

constexpr IRunTable IMakeRunTable() {
    IRunTable table = {};
    for (uint32_t top = 0; top < 64; ++top)
        table.code[top] = IMakeRunCode(top);
    return table;
}

constexpr IRunTable s_runTable = IMakeRunTable();

uint32_t IReadClass(CIAtexBitReader* reader, bool threeClasses) {
    if (!reader->Read(1))
        return CLASS_VERBATIM;
    if (!threeClasses)
        return CLASS_CODED;
    return reader->Read(1) ? CLASS_BEST : CLASS_CODED;
}

// Walks the candidates (blocks not in consulted) in block order through the
// run list and hands each block of a coded class to apply(block, class).
template <class TApply>
void IReadRuns(CIAtexBitReader* reader, const ILevel& level, const uint32_t* consulted, bool threeClasses,
               TApply apply) {
    uint32_t block = 0;
    for (;;) {
        while (block < level.blockCount && IIsMarked(consulted, block))
            ++block;
        if (block == level.blockCount)
            return;
        const IRunCode code = s_runTable.code[reader->Peek(6)];
        reader->Read(code.bits);
        const uint32_t blockClass = IReadClass(reader, threeClasses);
        for (uint32_t n = 0; n < code.length; ++n) {
            while (block < level.blockCount && IIsMarked(consulted, block))
                ++block;
            if (block == level.blockCount)
                return;
            if (blockClass != CLASS_VERBATIM)
                apply(block, blockClass);
            ++block;
        }
    }
}

void IReadTransparent(CIAtexBitReader* reader, const ILevel& level) {
    IReadRuns(reader, level, level.colorMarks, false, [&](uint32_t block, uint32_t) {
        level.StoreWord(block, level.layout.colorWord, 0xFFFFFFFE);
        level.StoreWord(block, level.layout.colorWord + 1, 0xFFFFFFFF);
        IMark(level.alphaMarks, block);
        IMark(level.colorMarks, block);
    });
}

void IReadExplicitAlpha(CIAtexBitReader* reader, const ILevel& level) {
    const uint32_t best = reader->Read(4);
    IReadRuns(reader, level, level.alphaMarks, true, [&](uint32_t block, uint32_t blockClass) {
        const uint32_t word = blockClass == CLASS_BEST ? best * 0x11111111u : 0;
        level.StoreWord(block, 0, word);
        level.StoreWord(block, 1, word);
        IMark(level.alphaMarks, block);
    });
}

void IReadInterpolatedAlpha(CIAtexBitReader* reader, const ILevel& level) {
    const uint32_t best = reader->Read(8);
    IReadRuns(reader, level, level.alphaMarks, true, [&](uint32_t block, uint32_t blockClass) {
        level.StoreWord(block, 0, blockClass == CLASS_BEST ? best | best << 8 : 0);
        level.StoreWord(block, 1, 0);
        IMark(level.alphaMarks, block);
    });
}

void IReadSolidColor(CIAtexBitReader* reader, const ILevel& level, uint32_t format) {
    uint32_t colorHalf[2];
    ISolidColorHalf(colorHalf, reader->Read(24), format);
    IReadRuns(reader, level, level.colorMarks, false, [&](uint32_t block, uint32_t) {
        level.StoreWord(block, level.layout.colorWord, colorHalf[0]);
        level.StoreWord(block, level.layout.colorWord + 1, colorHalf[1]);
        IMark(level.colorMarks, block);
    });
}

void IDecodeLevel(const uint8_t* payload, uint64_t payloadBytes, uint32_t flags, uint32_t format,
                  const Coord2u& levelDims, const ILevel& level) {
    IClearMarks(level);
    CIAtexBitReader reader(payload, payloadBytes);
    const bool borders = (flags & IMG_ATEX_FLAG_TERRAIN_BORDERS) && IHasTerrainBorders(format, levelDims);
    if (borders)
        IMarkTerrainBorders(level);
    if ((flags & IMG_ATEX_FLAG_TRANSPARENT) && format == GR_FORMAT_DXT1)
        IReadTransparent(&reader, level);
    if ((flags & IMG_ATEX_FLAG_EXPLICIT_ALPHA) && IIsExplicitAlpha(format))
        IReadExplicitAlpha(&reader, level);
    if ((flags & IMG_ATEX_FLAG_INTERPOLATED_ALPHA) && IIsInterpolatedAlpha(format))
        IReadInterpolatedAlpha(&reader, level);
    if ((flags & IMG_ATEX_FLAG_SOLID_COLOR) && level.layout.colorHalf)
        IReadSolidColor(&reader, level, format);

    uint64_t word = (reader.BitsRead() + 31) / 32;
    if (level.layout.alphaHalf) {
        for (uint32_t block = 0; block < level.blockCount; ++block) {
            if (IIsMarked(level.alphaMarks, block))
                continue;
            level.StoreWord(block, 0, reader.Word(word++));
            level.StoreWord(block, 1, reader.Word(word++));
        }
    }
    if (level.layout.colorHalf) {
        for (uint32_t half = 0; half < 2; ++half) {
            for (uint32_t block = 0; block < level.blockCount; ++block) {
                if (!IIsMarked(level.colorMarks, block))
                    level.StoreWord(block, level.layout.colorWord + half, reader.Word(word++));
            }
        }
    }
    if (borders)
        IRebuildTerrainBorders(level);
}

// Writing ---------------------------------------------------------------------

class CIAtexBitWriter {
public:
    explicit CIAtexBitWriter(CByteWriter* out) : m_out(out) {}

    void Write(uint32_t value, uint32_t n) {
        for (uint32_t bit = n; bit-- > 0;) {
            m_word = m_word << 1 | ((value >> bit) & 1);
            if (++m_fill == 32)
                Emit();
        }
    }
    // Pads a partly filled word with zero bits.
    void Flush() {
        if (!m_fill)
            return;
        m_word <<= 32 - m_fill;
        Emit();
    }

private:
    void Emit() {
        m_out->WriteLe32(m_word);
        m_word = 0;
        m_fill = 0;
    }

    CByteWriter* m_out;
    uint32_t m_word = 0;
    uint32_t m_fill = 0;
};

uint32_t IRunBits(uint32_t length) {
    if (length == 1)
        return 1;
    return length == RUN_MAX ? 2 : 6;
}

uint32_t IClassBits(uint32_t blockClass, bool threeClasses) {
    return threeClasses && blockClass != CLASS_VERBATIM ? 2 : 1;
}

void IWriteRun(CIAtexBitWriter* writer, uint32_t length, uint32_t blockClass, bool threeClasses) {
    if (length == 1)
        writer->Write(1, 1);
    else if (length == RUN_MAX)
        writer->Write(1, 2);
    else
        writer->Write(17 - length, 6);
    if (blockClass == CLASS_VERBATIM)
        writer->Write(0, 1);
    else if (!threeClasses)
        writer->Write(1, 1);
    else
        writer->Write(blockClass == CLASS_BEST ? 3 : 2, 2);
}

// One coder's classification of a level: a class per block (CLASS_NONE for
// blocks that are no candidates) and what sending it costs and saves.
struct ICoderPlan {
    uint8_t* classes;
    bool threeClasses;
    uint64_t costBits;
    uint64_t savedWords;
};

// Walks the runs of the plan: visit(length, class) per run.
template <class TVisit>
void IWalkRuns(const ICoderPlan& plan, uint32_t blockCount, TVisit visit) {
    uint32_t length = 0;
    uint32_t runClass = CLASS_NONE;
    for (uint32_t block = 0; block < blockCount; ++block) {
        const uint32_t blockClass = plan.classes[block];
        if (blockClass == CLASS_NONE)
            continue;
        if (length && (blockClass != runClass || length == RUN_MAX)) {
            visit(length, runClass);
            length = 0;
        }
        runClass = blockClass;
        ++length;
    }
    if (length)
        visit(length, runClass);
}

void IPlanCost(ICoderPlan* plan, uint32_t blockCount, uint32_t headerBits) {
    plan->costBits = headerBits;
    plan->savedWords = 0;
    IWalkRuns(*plan, blockCount, [&](uint32_t length, uint32_t runClass) {
        plan->costBits += IRunBits(length) + IClassBits(runClass, plan->threeClasses);
        if (runClass != CLASS_VERBATIM)
            plan->savedWords += 2 * length;
    });
}

bool IPlanPays(const ICoderPlan& plan) {
    return plan.costBits < 32 * plan.savedWords;
}

void IWritePlan(CIAtexBitWriter* writer, const ICoderPlan& plan, uint32_t blockCount) {
    IWalkRuns(plan, blockCount, [&](uint32_t length, uint32_t runClass) {
        IWriteRun(writer, length, runClass, plan.threeClasses);
    });
}

// Marks the blocks of a coded class in one or both sets.
void IMarkPlan(const ICoderPlan& plan, uint32_t blockCount, uint32_t* marks, uint32_t* otherMarks) {
    for (uint32_t block = 0; block < blockCount; ++block) {
        const uint32_t blockClass = plan.classes[block];
        if (blockClass == CLASS_NONE || blockClass == CLASS_VERBATIM)
            continue;
        IMark(marks, block);
        if (otherMarks)
            IMark(otherMarks, block);
    }
}

bool IEncodeTransparent(CIAtexBitWriter* writer, const ILevel& level, uint8_t* classes) {
    ICoderPlan plan = {classes, false, 0, 0};
    for (uint32_t block = 0; block < level.blockCount; ++block) {
        if (IIsMarked(level.colorMarks, block)) {
            classes[block] = CLASS_NONE;
            continue;
        }
        const uint32_t endpoints = level.LoadWord(block, level.layout.colorWord);
        const uint32_t indices = level.LoadWord(block, level.layout.colorWord + 1);
        const bool transparent = indices == 0xFFFFFFFF && (endpoints >> 16) >= (endpoints & 0xFFFF);
        classes[block] = transparent ? CLASS_CODED : CLASS_VERBATIM;
    }
    IPlanCost(&plan, level.blockCount, 0);
    if (!IPlanPays(plan))
        return false;
    IWritePlan(writer, plan, level.blockCount);
    IMarkPlan(plan, level.blockCount, level.alphaMarks, level.colorMarks);
    return true;
}

// The alpha coders: valueCount values of headerBits bits; valueOf gives a
// uniform block's value or valueCount when the block is not uniform.
template <class TValueOf>
bool IEncodeAlpha(CIAtexBitWriter* writer, const ILevel& level, uint8_t* classes, uint32_t valueCount,
                  uint32_t headerBits, TValueOf valueOf) {
    ASSERT(valueCount <= 256);
    uint32_t counts[256] = {};
    uint32_t best = 0, bestCount = 0;
    for (uint32_t block = 0; block < level.blockCount; ++block) {
        if (IIsMarked(level.alphaMarks, block)) {
            classes[block] = CLASS_NONE;
            continue;
        }
        const uint32_t value = valueOf(level.LoadWord(block, 0), level.LoadWord(block, 1));
        // The value of the block, kept in its class slot until the best is known.
        classes[block] = CLASS_VERBATIM;
        if (value == valueCount)
            continue;
        if (value == 0) {
            classes[block] = CLASS_CODED;
            continue;
        }
        // Equal counts keep the value that reached the count first.
        if (++counts[value] > bestCount) {
            best = value;
            bestCount = counts[value];
        }
    }
    if (best) {
        for (uint32_t block = 0; block < level.blockCount; ++block) {
            if (classes[block] == CLASS_VERBATIM &&
                valueOf(level.LoadWord(block, 0), level.LoadWord(block, 1)) == best)
                classes[block] = CLASS_BEST;
        }
    }
    ICoderPlan plan = {classes, true, 0, 0};
    IPlanCost(&plan, level.blockCount, headerBits);
    if (!IPlanPays(plan))
        return false;
    writer->Write(best, headerBits);
    IWritePlan(writer, plan, level.blockCount);
    IMarkPlan(plan, level.blockCount, level.alphaMarks, nullptr);
    return true;
}

bool IEncodeExplicitAlpha(CIAtexBitWriter* writer, const ILevel& level, uint8_t* classes) {
    return IEncodeAlpha(writer, level, classes, 16, 4, [](uint32_t word0, uint32_t word1) {
        return IIsUniformExplicitAlpha(word0, word1) ? word0 & 0xF : 16u;
    });
}

bool IEncodeInterpolatedAlpha(CIAtexBitWriter* writer, const ILevel& level, uint8_t* classes) {
    return IEncodeAlpha(writer, level, classes, 256, 8, [](uint32_t word0, uint32_t word1) {
        return IIsUniformInterpolatedAlpha(word0, word1) ? IInterpolatedAlphaValue(word0) : 256u;
    });
}

// Sorts colours by their low 24 bits, 8 bits per pass.
void IRadixSort(uint32_t* colors, uint32_t* scratch, uint32_t count) {
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t offsets[257] = {};
        for (uint32_t i = 0; i < count; ++i)
            ++offsets[((colors[i] >> shift) & 0xFF) + 1];
        for (uint32_t bucket = 0; bucket < 256; ++bucket)
            offsets[bucket + 1] += offsets[bucket];
        for (uint32_t i = 0; i < count; ++i)
            scratch[offsets[(colors[i] >> shift) & 0xFF]++] = colors[i];
        memcpy(colors, scratch, (size_t)count * 4);
    }
}

// The most frequent colour of a sorted list, the smallest among equals.
uint32_t IMostFrequent(const uint32_t* colors, uint32_t count) {
    uint32_t best = colors[0], bestLength = 0;
    for (uint32_t start = 0; start < count;) {
        uint32_t end = start + 1;
        while (end < count && colors[end] == colors[start])
            ++end;
        if (end - start > bestLength) {
            best = colors[start];
            bestLength = end - start;
        }
        start = end;
    }
    return best;
}

// The colour the solid block of a colour decodes to, taken round the block
// until it no longer moves; a few turns reach it.
uint32_t IStoredSolidColor(uint32_t color, uint32_t format) {
    constexpr uint32_t MAX_TURNS = 16;
    for (uint32_t turn = 0; turn < MAX_TURNS; ++turn) {
        uint32_t colorHalf[2];
        ISolidColorHalf(colorHalf, color, format);
        const uint32_t next = IColorOfIndex(colorHalf[0], colorHalf[1] & 3);
        if (next == color)
            break;
        color = next;
    }
    return color;
}

bool IEncodeSolidColor(CIAtexBitWriter* writer, const ILevel& level, uint8_t* classes, uint32_t* colors,
                       uint32_t* scratch, uint32_t format) {
    uint32_t opaque = 0;
    for (uint32_t block = 0; block < level.blockCount; ++block) {
        if (IIsMarked(level.colorMarks, block))
            continue;
        const uint32_t indices = level.LoadWord(block, level.layout.colorWord + 1);
        if (!IIsSolidIndices(indices))
            continue;
        const uint32_t color = IColorOfIndex(level.LoadWord(block, level.layout.colorWord), indices & 3);
        if ((color >> 24) == 0xFF)
            colors[opaque++] = color;
    }
    // Without an opaque solid block nothing is coded: a transparent solid
    // block must not come back as the opaque common colour.
    if (!opaque)
        return false;
    IRadixSort(colors, scratch, opaque);
    const uint32_t common = IMostFrequent(colors, opaque);
    for (uint32_t block = 0; block < level.blockCount; ++block) {
        if (IIsMarked(level.colorMarks, block)) {
            classes[block] = CLASS_NONE;
            continue;
        }
        const uint32_t indices = level.LoadWord(block, level.layout.colorWord + 1);
        const bool solid =
            IIsSolidIndices(indices) &&
            IColorOfIndex(level.LoadWord(block, level.layout.colorWord), indices & 3) == common;
        classes[block] = solid ? CLASS_CODED : CLASS_VERBATIM;
    }
    ICoderPlan plan = {classes, false, 0, 0};
    IPlanCost(&plan, level.blockCount, 24);
    if (!IPlanPays(plan))
        return false;
    writer->Write(IStoredSolidColor(common, format) & 0xFFFFFF, 24);
    IWritePlan(writer, plan, level.blockCount);
    IMarkPlan(plan, level.blockCount, level.colorMarks, nullptr);
    return true;
}

// Work memory of the writer, sized once for level 0.
struct IEncodeScratch {
    uint32_t* marks;
    uint32_t markWords;
    uint8_t* classes;
    uint32_t* colors;
    uint32_t* sortScratch;
};

void IEncodeLevel(CByteWriter* out, uint8_t* blocks, uint32_t format, const Coord2u& levelDims,
                  bool terrainLevel, const IEncodeScratch& scratch) {
    const ILevel level = IMakeLevel(blocks, format, levelDims, scratch.marks, scratch.markWords);
    const uint64_t head = out->Offset();
    out->WriteZeros(IMG_ATEX_LEVEL_HEAD_BYTES);
    IClearMarks(level);
    uint32_t flags = 0;
    if (terrainLevel && IHasTerrainBorders(format, levelDims)) {
        flags |= IMG_ATEX_FLAG_TERRAIN_BORDERS;
        IMarkTerrainBorders(level);
    }
    CIAtexBitWriter writer(out);
    if (format == GR_FORMAT_DXT1 && IEncodeTransparent(&writer, level, scratch.classes))
        flags |= IMG_ATEX_FLAG_TRANSPARENT;
    if (IIsExplicitAlpha(format) && IEncodeExplicitAlpha(&writer, level, scratch.classes))
        flags |= IMG_ATEX_FLAG_EXPLICIT_ALPHA;
    if (IIsInterpolatedAlpha(format) && IEncodeInterpolatedAlpha(&writer, level, scratch.classes))
        flags |= IMG_ATEX_FLAG_INTERPOLATED_ALPHA;
    if (level.layout.colorHalf &&
        IEncodeSolidColor(&writer, level, scratch.classes, scratch.colors, scratch.sortScratch, format))
        flags |= IMG_ATEX_FLAG_SOLID_COLOR;
    writer.Flush();

    if (level.layout.alphaHalf) {
        for (uint32_t block = 0; block < level.blockCount; ++block) {
            if (IIsMarked(level.alphaMarks, block))
                continue;
            out->WriteLe32(level.LoadWord(block, 0));
            out->WriteLe32(level.LoadWord(block, 1));
        }
    }
    if (level.layout.colorHalf) {
        for (uint32_t half = 0; half < 2; ++half) {
            for (uint32_t block = 0; block < level.blockCount; ++block) {
                if (!IIsMarked(level.colorMarks, block))
                    out->WriteLe32(level.LoadWord(block, level.layout.colorWord + half));
            }
        }
    }
    const uint64_t recordBytes = out->Offset() - head;
    ASSERT(recordBytes <= IMG_ATEX_LEVEL_HEAD_BYTES + (uint64_t)level.blockCount * level.layout.blockBytes);
    ByteStoreLe32(out->Data() + head, (uint32_t)recordBytes);
    ByteStoreLe32(out->Data() + head + 4, flags);
}

// Whether a record of this size can code a level of these dimensions. The
// cheapest coded block costs a sixth of a bit (a run of 18 blocks in three
// bits) and a verbatim one 32 bits or more; only omitted terrain borders
// cost nothing. A level larger than that is no file the writer makes, and
// decoding it would make megabytes of zero blocks from a few bytes.
bool IRecordCanCode(uint32_t format, const Coord2u& levelDims, uint32_t recordBytes, uint32_t flags) {
    const ILevel level = IMakeLevel(nullptr, format, levelDims, nullptr, 0);
    uint64_t free = 0;
    if ((flags & IMG_ATEX_FLAG_TERRAIN_BORDERS) && IHasTerrainBorders(format, levelDims))
        free = TERRAIN_BORDER_BLOCKS;
    const uint64_t payloadBits = ((uint64_t)recordBytes - IMG_ATEX_LEVEL_HEAD_BYTES) * 8;
    return level.blockCount <= free + payloadBits * BLOCKS_PER_CODED_BIT;
}

} // namespace

bool ImgAtexDetect(const void* data, uint64_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    if (!data || bytes < MIN_FILE_BYTES)
        return false;
    CByteReader reader(data, bytes);
    const uint32_t magic = reader.ReadLe32();
    const uint32_t fourcc = reader.ReadLe32();
    const Coord2u size = {reader.ReadLe16(), reader.ReadLe16()};
    if (magic != IMG_ATEX_MAGIC && magic != IMG_ATTX_MAGIC)
        return false;
    uint32_t found = GR_FORMATS;
    for (uint32_t i = 0; i < FOURCC_COUNT; ++i) {
        if (fourcc == FOURCC[i])
            found = GR_FORMAT_DXT1 + i;
    }
    if (found == GR_FORMATS)
        return false;
    uint32_t count = 0;
    while (!reader.AtEnd() && ((size.x >> count) || (size.y >> count))) {
        if (reader.Remaining() < IMG_ATEX_LEVEL_HEAD_BYTES)
            return false;
        const uint32_t recordBytes = reader.ReadLe32();
        const uint32_t flags = reader.ReadLe32();
        if (recordBytes < MIN_LEVEL_BYTES || flags >= IMG_ATEX_FLAGS ||
            !reader.Skip((uint64_t)recordBytes - IMG_ATEX_LEVEL_HEAD_BYTES))
            return false;
        if (!IRecordCanCode(found, ImgCalcLevelDims(size, count), recordBytes, flags)) {
            LogPrint(2, u"ImgAtexDetect: level %u of %u x %u cannot be coded in %u bytes", count, size.x,
                     size.y, recordBytes);
            return false;
        }
        ++count;
    }
    if (format)
        *format = found;
    if (dims)
        *dims = size;
    if (levels)
        *levels = count;
    return true;
}

bool ImgAtexDecode(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                   void* const bits[], const uint32_t* palette) {
    ASSERT(!palette);
    ASSERT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    ASSERT(dims.x && dims.y);
    const uint32_t markWords = IMarkWords(IMakeLevel(nullptr, format, dims, nullptr, 0).blockCount);
    TFixedArray<uint32_t> marks;
    marks.SetCountExact(2 * markWords);

    CByteReader reader(data, bytes);
    reader.Skip(IMG_ATEX_HEADER_BYTES);
    for (uint32_t n = 0; n < levels; ++n) {
        const Coord2u levelDims = ImgCalcLevelDims(dims, n);
        const uint32_t recordBytes = reader.ReadLe32();
        const uint32_t flags = reader.ReadLe32();
        const uint8_t* payload =
            reader.ReadSpan(recordBytes >= MIN_LEVEL_BYTES ? recordBytes - IMG_ATEX_LEVEL_HEAD_BYTES : 0);
        if (reader.Failed() || recordBytes < MIN_LEVEL_BYTES) {
            LogPrint(2, u"ImgAtexDecode: the data hold no level record %u", n);
            for (uint32_t rest = n; rest < levels; ++rest)
                memset(bits[rest], 0, ImgCalcFormatLevelSize(format, dims, rest));
            return false;
        }
        const ILevel level = IMakeLevel((uint8_t*)bits[n], format, levelDims, marks.Data(), markWords);
        IDecodeLevel(payload, recordBytes - IMG_ATEX_LEVEL_HEAD_BYTES, flags, format, levelDims, level);
    }
    return true;
}

bool ImgAtexEncode(const void* const bits[], uint32_t format, const Coord2u& dims, uint32_t levels,
                   uint32_t magic, TArray<uint8_t>* output) {
    ASSERT(output);
    ASSERT(magic == IMG_ATEX_MAGIC || magic == IMG_ATTX_MAGIC);
    if (format >= GR_FORMATS || !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED)) {
        LogPrint(2, u"ImgAtexEncode: format %u is not block-compressed", format);
        return false;
    }
    if (dims.x > MAX_SIDE || dims.y > MAX_SIDE || !dims.x || !dims.y || !levels) {
        LogPrint(2, u"ImgAtexEncode: cannot write %u x %u with %u levels", dims.x, dims.y, levels);
        return false;
    }
    uint64_t worstCase = IMG_ATEX_HEADER_BYTES;
    for (uint32_t n = 0; n < levels; ++n)
        worstCase += IMG_ATEX_LEVEL_HEAD_BYTES + ImgCalcFormatLevelSize(format, dims, n);
    if (worstCase >= UINT32_MAX) {
        LogPrint(2, u"ImgAtexEncode: %u x %u with %u levels is too large for one file", dims.x, dims.y,
                 levels);
        return false;
    }

    const uint32_t blockCount = IMakeLevel(nullptr, format, dims, nullptr, 0).blockCount;
    const uint32_t markWords = IMarkWords(blockCount);
    TFixedArray<uint32_t> work;
    work.SetCountExact(2 * markWords + 2 * blockCount);
    TFixedArray<uint8_t> classes;
    classes.SetCountExact(blockCount);
    const IEncodeScratch scratch = {work.Data(), markWords, classes.Data(), work.Data() + 2 * markWords,
                                    work.Data() + 2 * markWords + blockCount};

    output->SetCount((uint32_t)worstCase);
    CByteWriter out(output->Data(), output->Count());
    out.WriteLe32(magic);
    out.WriteLe32(FOURCC[format - GR_FORMAT_DXT1]);
    out.WriteLe16((uint16_t)dims.x);
    out.WriteLe16((uint16_t)dims.y);
    for (uint32_t n = 0; n < levels; ++n) {
        IEncodeLevel(&out, (uint8_t*)bits[n], format, ImgCalcLevelDims(dims, n),
                     magic == IMG_ATTX_MAGIC && n == 0, scratch);
    }
    ASSERT(!out.Failed());
    output->SetCount((uint32_t)out.Offset());
    return true;
}
