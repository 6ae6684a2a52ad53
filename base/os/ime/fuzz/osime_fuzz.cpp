// The composition record under any sequence of edit-field updates and of
// compositions and results as the system's input method may report them
// (any bytes, any cursor and length): the record stays within its text and
// its block always states sizes that fit it.

#include "base/os/err.h"
#include "base/os/ime/osimeint.h"
#include "base/os/mem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;

    uint8_t Byte () {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
    // Up to 64 bytes, terminated.
    void Utf8 (char out[65]) {
        const unsigned count = Byte() % 65;
        unsigned i = 0;
        for (; i < count && size; ++i)
            out[i] = (char)Byte();
        out[i] = 0;
    }
};

void ICheck (const OsImeComposition& comp) {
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
    uint32_t textBytes = 0;
    uint32_t clauseBytes = 0;
    memcpy(&textBytes, block + OSIME_COMP_TEXT_BYTES, 4);
    memcpy(&clauseBytes, block + OSIME_COMP_CLAUSE_BYTES, 4);
    ASSERT((uint64_t)OSIME_COMP_HEADER_BYTES + textBytes + clauseBytes <= MemSize(block));
    MemFree(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size) {
    Reader in = {data, size};
    OsImeComposition comp;
    IOsImeCompReset(&comp);
    const uint32_t language = in.Byte() % 5;
    char utf8[65];
    for (unsigned steps = 0; in.size && steps < 256; ++steps) {
        switch (in.Byte() % 4) {
        case 0: {
            char16_t units[40];
            const uint32_t count = in.Byte() % 40;
            for (uint32_t i = 0; i < count; ++i)
                units[i] = (char16_t)(in.Byte() | in.Byte() << 8);
            // The stated size may stop short of a NUL or pass one.
            IOsImeCompStoreText(&comp, units, count);
            break;
        }
        case 1: {
            const uint32_t caret = in.Byte();
            const uint32_t a = in.Byte();
            const uint32_t b = in.Byte();
            IOsImeCompStoreSelection(&comp, caret, a, b);
            break;
        }
        case 2: {
            const int32_t cursor = (int8_t)in.Byte();
            const int32_t length = (int8_t)in.Byte();
            in.Utf8(utf8);
            IOsImeOnEdit(&comp, utf8, cursor, length, language);
            break;
        }
        default:
            in.Utf8(utf8);
            IOsImeOnText(&comp, utf8);
            break;
        }
        ICheck(comp);
    }
    return 0;
}
