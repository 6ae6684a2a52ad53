// The composition record under any sequence of edit-field updates and of
// compositions and results as the system's input method may report them
// (any bytes, any cursor and length): the record stays within its text and
// its block always states sizes that fit it.

#include "base/os/core/err.h"
#include "base/os/ime/osimeint.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>

namespace {

// Up to 64 bytes, terminated.
void IReadUtf8(CByteReader* in, char out[65]) {
    const unsigned count = in->ReadU8() % 65;
    unsigned i = 0;
    for (; i < count && !in->AtEnd(); ++i)
        out[i] = (char)in->ReadU8();
    out[i] = 0;
}

void ICheck(const OsImeComposition& comp) {
    const uint32_t length = IOsImeCompLength(comp);
    ASSERT(comp.text.Count() && comp.text.Last() == 0);
    ASSERT(comp.start <= comp.end && comp.end <= length);
    ASSERT(comp.caret <= length);
    ASSERT(!comp.composing || comp.end - comp.start <= OSIME_COMPOSITION_MAX_UNITS);
    ASSERT(!comp.composing || (comp.caret >= comp.start && comp.caret <= comp.end));
    ASSERT(comp.clauseCount <= OSIME_MAX_CLAUSES);
    for (uint32_t i = 0; i < comp.clauseCount; ++i) {
        const OsImeClause& clause = comp.clauses[i];
        ASSERT(clause.start >= comp.start && clause.start < clause.end && clause.end <= comp.end);
        ASSERT(clause.attribute <= OSIME_ATTR_OTHER);
    }
    uint8_t* const block = static_cast<uint8_t*>(IOsImeCompBuildBlock(comp));
    const uint32_t textBytes = ByteLoadLe32(block + OSIME_COMP_TEXT_BYTES);
    const uint32_t clauseBytes = ByteLoadLe32(block + OSIME_COMP_CLAUSE_BYTES);
    ASSERT((uint64_t)OSIME_COMP_HEADER_BYTES + textBytes + clauseBytes <= MemSize(block));
    MemFree(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CByteReader in(data, size);
    OsImeComposition comp;
    IOsImeCompReset(&comp);
    const uint32_t language = in.ReadU8() % 5;
    char utf8[65];
    for (unsigned steps = 0; !in.AtEnd() && !in.Failed() && steps < 256; ++steps) {
        switch (in.ReadU8() % 4) {
        case 0: {
            char16_t units[40];
            const uint32_t count = in.ReadU8() % 40;
            // Units the input no longer holds read as zeros.
            in.ReadUtf16(units, count);
            // The stated size may stop short of a NUL or pass one.
            IOsImeCompStoreText(&comp, units, count);
            break;
        }
        case 1: {
            const uint32_t caret = in.ReadU8();
            const uint32_t a = in.ReadU8();
            const uint32_t b = in.ReadU8();
            IOsImeCompStoreSelection(&comp, caret, a, b);
            break;
        }
        case 2: {
            const int32_t cursor = (int8_t)in.ReadU8();
            const int32_t length = (int8_t)in.ReadU8();
            IReadUtf8(&in, utf8);
            IOsImeOnEdit(&comp, utf8, cursor, length, language);
            break;
        }
        default:
            IReadUtf8(&in, utf8);
            IOsImeOnText(&comp, utf8);
            break;
        }
        ICheck(comp);
    }
    return 0;
}
