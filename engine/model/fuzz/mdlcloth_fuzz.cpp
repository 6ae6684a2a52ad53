// Stored cloth blocks as arbitrary bytes, after one byte that gives the
// cloth count. A block the expansion takes comes out as bloated records
// whose every count and index the loader's rules accept; one it refuses
// leaves the output as it was.

#include "engine/model/mdlcloth.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// count u16 vertex indices, each below limit.
void CheckIndices(CByteReader* reader, uint64_t count, uint32_t limit) {
    for (uint64_t index = 0; index < count; ++index)
        ASSERT(reader->ReadLe16() < limit);
}

void CheckConstraints(CByteReader* reader, uint32_t count, uint32_t vertexCount, uint32_t lockCount) {
    // The vertex pairs of all constraints come first and their lengths follow as a second array,
    // hence two loops over the same count.
    for (uint32_t constraint = 0; constraint < count; ++constraint) {
        const uint32_t v0 = reader->ReadLe16();
        const uint32_t v1 = reader->ReadLe16();
        ASSERT(v0 < vertexCount && v1 < vertexCount && v0 != v1);
        // Vertices below lockCount are the locked ones, and a constraint needs at least one free
        // end. With 4 locked, the pair 1 and 6 passes and the pair 1 and 3 does not.
        ASSERT(v0 >= lockCount || v1 >= lockCount);
    }
    for (uint32_t constraint = 0; constraint < count; ++constraint) {
        const float length = reader->ReadLeF32();
        ASSERT(length > 0.001f && std::isfinite(length));
    }
}

// Expects the reader at the start of a record and leaves it at the start of the next, so a wrong
// size in one record also upsets those after it.
void CheckRecord(CByteReader* reader) {
    const uint32_t a = reader->ReadLe32();
    const uint32_t b = reader->ReadLe32();
    reader->Skip(4);
    const uint8_t flags = reader->ReadU8();
    reader->Skip(4 + 1 + 1);
    const uint32_t texSets = reader->ReadU8();
    const uint32_t vertexCount = reader->ReadLe16();
    const uint32_t indexCount = reader->ReadLe32();
    const uint32_t lockCount = reader->ReadLe32();
    const uint32_t capsuleCount = reader->ReadLe32();
    const uint32_t softLockCount = reader->ReadLe16();
    const uint32_t constraintCount = reader->ReadLe16();
    const uint32_t transConstraintCount = reader->ReadLe16();
    const uint32_t transVertexCount = reader->ReadLe16();
    const uint32_t transIndexCount = reader->ReadLe32();
    // Checked before any count is used, since a header cut short would give counts that mean
    // nothing.
    ASSERT(!reader->Failed());
    ASSERT(texSets <= 8 && lockCount && lockCount <= vertexCount);
    ASSERT(indexCount && indexCount % 3 == 0 && transIndexCount % 3 == 0);
    // Soft locks are either absent or one for each free vertex: 10 vertices with 4 locked have 0
    // or 6.
    ASSERT(!softLockCount || softLockCount == vertexCount - lockCount);
    const bool transition = !(flags & MDL_CLOTH_FLAG_NO_TRANSITION);
    // The bound on transVertexCount also keeps the subtraction for the mapped vertices below from
    // wrapping.
    ASSERT(transition ? transIndexCount && transVertexCount <= vertexCount
                      : !transIndexCount && !transConstraintCount && !transVertexCount);
    const uint64_t values = (flags & MDL_CLOTH_FLAG_ALL_VALUES) ? vertexCount : lockCount;
    // Summed in 64 bits, because a and b are full 32-bit counts. A vertex takes 12 bytes and 8
    // more for each texture set, so 28 with two sets.
    reader->Skip(((uint64_t)a + b + values) * 4 + (uint64_t)vertexCount * (12 + 8 * texSets));
    CheckIndices(reader, indexCount, vertexCount);
    reader->Skip((uint64_t)capsuleCount * 36 + (uint64_t)softLockCount * 4);
    CheckConstraints(reader, constraintCount, vertexCount, lockCount);
    CheckConstraints(reader, transConstraintCount, transVertexCount, lockCount);
    CheckIndices(reader, transIndexCount, transVertexCount);
    if (transition) {
        // Vertices outside the transition mesh each have three weights, then three indices into
        // it. With 10 vertices and 7 in transition, 3 are mapped, by 9 weights and 9 indices below
        // 7.
        const uint32_t mapped = vertexCount - transVertexCount;
        for (uint32_t weight = 0; weight < mapped * 3; ++weight) {
            const float w = reader->ReadLeF32();
            ASSERT(!(w < 0.0f));
        }
        CheckIndices(reader, (uint64_t)mapped * 3, transVertexCount);
    }
    ASSERT(!reader->Failed());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0xFFFFFFFF)
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the block.
    const std::vector<uint8_t> block(data + 1, data + size);
    // The low two bits give 1 to 4 cloths: a first byte of 7 gives 3 + 1 = 4.
    MdlClothBlockHead head = {(uint32_t)block.size(), (uint32_t)(data[0] & 3) + 1};
    TArray<uint8_t> bloated;
    // A marker byte ahead of the output shows that the expansion appends, and that a refusal
    // leaves the array untouched.
    bloated.Add(0x5A);
    if (!MdlBloatCloth(&head, block.empty() ? nullptr : block.data(), &bloated)) {
        ASSERT(bloated.Count() == 1 && bloated[0] == 0x5A);
        return 0;
    }
    // On success head.bytes holds the expanded size, no longer the stored one, and the marker is
    // not part of it.
    ASSERT(head.bytes == bloated.Count() - 1);
    CByteReader reader(bloated.Data() + 1, head.bytes);
    for (uint32_t cloth = 0; cloth < head.count; ++cloth)
        CheckRecord(&reader);
    // The records must fill the output exactly, with no bytes left over.
    ASSERT(reader.AtEnd());
    return 0;
}
