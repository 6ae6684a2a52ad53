// The small codes of the stored form: the two variable-length codes, packed
// vectors, texture-coordinate runs, and the failure line with its checksum.
//
// All of it reads file-server data through a bounded reader: a code cut
// short fails at the byte that is missing, and the failure lines name that
// byte so that a broken file can be told from a broken decoder.

#include "engine/model/mdldecomp.h"

#include "engine/model/mdldecompint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <cmath>
#include <cstring>

namespace {

// Severity of every decompression failure line.
constexpr int MDL_DECOMP_LOG_SEVERITY = 2;

// The checksum's start value.
constexpr uint32_t MDL_DECOMP_CHECKSUM_SEED = 0xA20B56F5;

// Bits of the first byte of both codes.
constexpr uint8_t MDL_VLE_CONTINUE = 0x80;
constexpr uint8_t MDL_VLE_SIGN = 0x40;
constexpr uint8_t MDL_VLE_LOW_BITS = 0x3F;
constexpr uint8_t MDL_VLE_SEVEN_BITS = 0x7F;

// The third byte of a signed delta carries the word's top three bits.
constexpr uint8_t MDL_VLE_WORD_TOP_MAX = 7;
// The fifth byte of a delta-delta carries the value's top five bits.
constexpr uint8_t MDL_VLE_DWORD_TOP_LIMIT = 32;

// The byte a delta-delta code broke at, as its failure line numbers it.
enum : int {
    MDL_VLE_LEVEL_BYTE_1 = 0,
    MDL_VLE_LEVEL_BYTE_2 = 1,
    MDL_VLE_LEVEL_BYTE_3 = 2,
    MDL_VLE_LEVEL_BYTE_4 = 3,
    MDL_VLE_LEVEL_TOP = 4,
    MDL_VLE_LEVEL_DECREASE = 5,
};

void ILogSignedError(int level) {
    LogPrintA(MDL_DECOMP_LOG_SEVERITY, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
}

void ILogUnsignedError(int level) {
    LogPrintA(MDL_DECOMP_LOG_SEVERITY, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
}

// One byte of a code, or false (and the reader failed) when it is not there.
bool IReadCodeByte(CByteReader* reader, uint8_t* byte) {
    *byte = reader->ReadU8();
    return !reader->Failed();
}

// The magnitude and sign of one delta-delta correction; false (logged unless
// the first byte is missing) when it is cut short or too large.
bool IReadDeltaDelta(CByteReader* reader, uint32_t* magnitude, bool* add) {
    uint8_t byte = 0;
    // An input that simply ends is the caller's concern: no line for it.
    if (!IReadCodeByte(reader, &byte))
        return false;
    *add = (byte & MDL_VLE_SIGN) != 0;
    uint32_t value = byte & MDL_VLE_LOW_BITS;
    uint32_t shift = 6;
    for (int level = MDL_VLE_LEVEL_BYTE_1; level <= MDL_VLE_LEVEL_BYTE_3; ++level) {
        if (!(byte & MDL_VLE_CONTINUE)) {
            *magnitude = value;
            return true;
        }
        if (!IReadCodeByte(reader, &byte)) {
            ILogUnsignedError(level);
            return false;
        }
        value |= (uint32_t)(byte & MDL_VLE_SEVEN_BITS) << shift;
        shift += 7;
    }
    if (!(byte & MDL_VLE_CONTINUE)) {
        *magnitude = value;
        return true;
    }
    if (!IReadCodeByte(reader, &byte)) {
        ILogUnsignedError(MDL_VLE_LEVEL_BYTE_4);
        return false;
    }
    if (byte >= MDL_VLE_DWORD_TOP_LIMIT) {
        ILogUnsignedError(MDL_VLE_LEVEL_TOP);
        reader->Fail();
        return false;
    }
    *magnitude = value | (uint32_t)byte << 27;
    return true;
}

} // namespace

bool ExpandSignedDeltaVLEToWord(CByteReader* reader, uint16_t* out, uint16_t previous) {
    ASSERT(reader && out);
    uint8_t byte = 0;
    if (!IReadCodeByte(reader, &byte)) {
        ILogSignedError(0);
        return false;
    }
    const bool subtract = (byte & MDL_VLE_SIGN) != 0;
    uint32_t magnitude = byte & MDL_VLE_LOW_BITS;
    if (byte & MDL_VLE_CONTINUE) {
        if (!IReadCodeByte(reader, &byte)) {
            ILogSignedError(1);
            return false;
        }
        magnitude |= (uint32_t)(byte & MDL_VLE_SEVEN_BITS) << 6;
        if (byte & MDL_VLE_CONTINUE) {
            if (!IReadCodeByte(reader, &byte)) {
                ILogSignedError(2);
                return false;
            }
            if (byte > MDL_VLE_WORD_TOP_MAX) {
                ILogSignedError(3);
                reader->Fail();
                return false;
            }
            magnitude |= (uint32_t)byte << 13;
        }
    }
    *out = (uint16_t)(subtract ? previous - magnitude : previous + magnitude);
    return true;
}

bool ExpandUnsignedDeltaDeltaVLEToDword(uint32_t** outCursor, CByteReader* reader, uint32_t count) {
    ASSERT(outCursor && reader);
    ASSERT(*outCursor || !count);
    uint32_t* out = *outCursor;
    uint32_t last = 0;
    uint32_t beforeLast = 0;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t magnitude = 0;
        bool add = false;
        if (!IReadDeltaDelta(reader, &magnitude, &add))
            return false;
        const uint32_t predicted = last + (last - beforeLast);
        const uint32_t value = add ? predicted + magnitude : predicted - magnitude;
        if (value < last) {
            LogPrintA(MDL_DECOMP_LOG_SEVERITY,
                      "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value, last,
                      beforeLast, magnitude);
            ILogUnsignedError(MDL_VLE_LEVEL_DECREASE);
            reader->Fail();
            return false;
        }
        out[index] = value;
        beforeLast = last;
        last = value;
    }
    *outCursor = out + count;
    return true;
}

uint32_t MdlDecompChecksum(const void* data, uint32_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t* from = (const uint8_t*)data;
    uint32_t value = MDL_DECOMP_CHECKSUM_SEED;
    for (uint32_t index = 0; index < bytes; ++index) {
        const uint32_t c = from[index];
        value = (value ^ c ^ (c << 2)) << 1;
    }
    return value;
}

void MdlLogDecompFailure(const char16_t modelName[], uint32_t chunkId, TArray<uint8_t>* bloated,
                         uint32_t storedBytes, const void* storedData, uint32_t flags) {
    ASSERT(modelName && bloated);
    // An archive model is named by its id, which the file server's lists
    // give too; a loose file by its path.
    if (const FileId fileId = ExtractArchiveFileId(modelName, nullptr)) {
        LogPrintA(MDL_DECOMP_LOG_SEVERITY, "Model Decomp failed on '%#08x' chunk %u size %u flags %x", fileId,
                  chunkId, storedBytes, flags);
    } else {
        LogPrintA(MDL_DECOMP_LOG_SEVERITY, "Model Decomp failed on '%S' chunk %u size %u flags %x", modelName,
                  chunkId, storedBytes, flags);
    }
    LogPrintA(MDL_DECOMP_LOG_SEVERITY, "checksum %x", MdlDecompChecksum(storedData, storedBytes));
    bloated->Clear();
}

void IMdlUnpackVector(uint16_t a, uint16_t b, float out[3]) {
    ASSERT(out);
    const float x = (float)a * (2.0f / 65535.0f) - 1.0f;
    const float y = (float)(b & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
    // Pairs outside the unit disc lie on its rim: their z is 0.
    const float s = std::fmin(x * x + y * y, 1.0f);
    float z = std::sqrt(1.0f - s);
    if (b & 0x8000)
        z = -z;
    const float magXyzSq = z * z + s;
    ASSERT(std::fabs(magXyzSq - 1.0f) < 0.14f);
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void IMdlUnpackVectors(const uint8_t* packed, uint32_t count, float* out) {
    ASSERT((packed && out) || !count);
    for (uint32_t index = 0; index < count; ++index)
        IMdlUnpackVector(ByteLoadLe16(packed + (size_t)index * 4),
                         ByteLoadLe16(packed + (size_t)index * 4 + 2), out + (size_t)index * 3);
}

namespace {

// One run table's lengths, which must add up to exactly entries.
bool IRunsCover(const uint8_t* lengths, uint32_t runCount, uint32_t entries) {
    uint64_t covered = 0;
    for (uint32_t run = 0; run < runCount; ++run)
        covered += ByteLoadLe16(lengths + (size_t)run * 2);
    return covered == entries;
}

// Walks a run table along the entries.
struct MdlUvRunCursor {
    const MdlUvRuns* runs;
    uint32_t run;
    uint32_t left; // entries left in the current run
    float part;

    void Start(const MdlUvRuns* table) {
        runs = table;
        run = 0;
        left = 0;
        part = 0.0f;
    }
    // The integer part of the next entry.
    float Next() {
        while (!left) {
            ASSERT(run < runs->runCount);
            left = ByteLoadLe16(runs->lengths + (size_t)run * 2);
            part = (float)(int16_t)ByteLoadLe16(runs->parts + (size_t)run * 2);
            ++run;
        }
        --left;
        return part;
    }
};

} // namespace

bool IMdlReadUvRuns(CByteReader* reader, uint32_t entries, MdlUvRuns* u, MdlUvRuns* v) {
    ASSERT(reader && u && v);
    *u = {};
    *v = {};
    u->runCount = reader->ReadLe16();
    v->runCount = reader->ReadLe16();
    u->lengths = reader->ReadSpan((uint64_t)u->runCount * 2);
    v->lengths = reader->ReadSpan((uint64_t)v->runCount * 2);
    u->parts = reader->ReadSpan((uint64_t)u->runCount * 2);
    v->parts = reader->ReadSpan((uint64_t)v->runCount * 2);
    if (reader->Failed())
        return false;
    if (!IRunsCover(u->lengths, u->runCount, entries) || !IRunsCover(v->lengths, v->runCount, entries)) {
        reader->Fail();
        return false;
    }
    return true;
}

void IMdlDecodeUvs(const MdlUvRuns& u, const MdlUvRuns& v, const uint8_t* fractions, uint32_t entries,
                   float* out) {
    ASSERT((fractions && out) || !entries);
    ASSERT(IRunsCover(u.lengths, u.runCount, entries) && IRunsCover(v.lengths, v.runCount, entries));
    MdlUvRunCursor uRun;
    MdlUvRunCursor vRun;
    uRun.Start(&u);
    vRun.Start(&v);
    for (uint32_t entry = 0; entry < entries; ++entry) {
        const uint8_t* fraction = fractions + (size_t)entry * 4;
        out[(size_t)entry * 2] = (float)ByteLoadLe16(fraction) * (1.0f / 65535.0f) + uRun.Next();
        out[(size_t)entry * 2 + 1] = (float)ByteLoadLe16(fraction + 2) * (1.0f / 65535.0f) + vRun.Next();
    }
}
