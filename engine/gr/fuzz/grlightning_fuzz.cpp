// Lightning and streaks under any settings a model file could give them and
// any sequence of steps the model's effect step could make: floats of every
// kind (NaN, infinities, huge, tiny, negative), masks, shapes and indices
// out of range where the interface takes them without a precondition. The
// objects must neither hang, nor end the program, nor write their vertices
// outside the counts they promise, nor name a vertex past them in an index.

#include "engine/gr/grlightningint.h"
#include "engine/gr/grstreakint.h"

#include "base/rtl/random.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Hands out the input's bytes as values; past the end every value is 0.
class CFuzzInput {
public:
    // Keeps only the pointer; the bytes must outlive the reader, as they do for the length of one
    // fuzzer call.
    CFuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_next >= m_size; }
    uint8_t Byte() { return m_next < m_size ? m_data[m_next++] : 0; }
    // Lowest byte first on every machine: the bytes 78 56 34 12 in hex make 0x12345678. If the
    // input ends midway, the remaining high bytes are 0.
    uint32_t Word() {
        uint32_t value = 0;
        for (uint32_t shift = 0; shift < 32; shift += 8)
            value |= (uint32_t)Byte() << shift;
        return value;
    }
    // Half the time a float of a small table of edge values, so that short
    // inputs reach them.
    float Float() {
        // Exactly 16 entries, to match the mask of 15 below; a change of the table's size needs a
        // change of the mask.
        static const float EDGES[] = {0.0f,
                                      1.0f,
                                      -1.0f,
                                      0.1f,
                                      0.01f,
                                      1e-30f,
                                      1e30f,
                                      3e38f,
                                      __builtin_inff(),
                                      -__builtin_inff(),
                                      __builtin_nanf(""),
                                      0.5f,
                                      2.0f,
                                      10.0f,
                                      -0.25f,
                                      1e-6f};
        const uint8_t kind = Byte();
        // An odd byte picks from the table by its next four bits: 17 is odd, 17 >> 1 is 8, and
        // entry 8 is infinity. An even byte takes the next four bytes as the float's bits, so an
        // exhausted input yields 0.0.
        if (kind & 1)
            return EDGES[(kind >> 1) & 15];
        const uint32_t bits = Word();
        float value;
        // Copying the bytes is the defined way to view an integer's bits as a float; a pointer
        // cast would break the aliasing rules.
        memcpy(&value, &bits, sizeof(value));
        return value;
    }
    void Floats(float* out, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = Float();
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    // Never passes m_size, since Byte advances it only while a byte is left.
    size_t m_next = 0;
};

// The argument states what went wrong, not what is expected: true ends the process.
void Trap(bool failed) {
    if (failed)
        __builtin_trap();
}

// An odd byte leaves the identity. At the end of the input the byte is 0, so the rows are read
// instead and all twelve values are 0.
void RandomMatrix(CFuzzInput& in, GrMatrix* m) {
    GrMatrixIdentity(m);
    if (in.Byte() & 1)
        return;
    float rows[3][4];
    in.Floats(&rows[0][0], 12);
    GrMatrixFromRows(m, rows[0], rows[1], rows[2]);
}

// Draws the object as the driver does and checks every index against the
// vertices written.
void Output(CFuzzInput& in, CIGrDynamicGeometry* geometry) {
    // The counts are the object's promise: the buffers, the guards and the index check below all
    // rest on them.
    const uint32_t vertexCount = geometry->GetVertexCount();
    const uint32_t indexCount = geometry->GetIndexCount();
    // Indices are 16 bits wide, so a larger count could not be addressed in full.
    Trap(vertexCount > 65535);
    std::vector<CloudVertex> vertices(vertexCount + 1);
    std::vector<uint16_t> indices(indexCount + 1);
    // One known element sits behind the promised vertices and another behind the promised indices.
    // Both must come back unchanged, which catches a write just past the end even without a memory
    // checker.
    const CloudVertex guardVertex = {1, 2, 3, 0xDEADBEEFu, 4, 5};
    vertices[vertexCount] = guardVertex;
    indices[indexCount] = 0xBEEF;
    GrMatrix view;
    GrMatrix world;
    RandomMatrix(in, &view);
    RandomMatrix(in, &world);
    // The world matrix was read either way; this only decides whether the object sees it or a null
    // pointer.
    const bool withWorld = in.Byte() & 1;
    // Starts as a value other than 0, so the check after the call proves that the object really
    // wrote 0.
    uint32_t groupFlag = 7;
    geometry->OutputVertices(vertexCount, vertices.data(), CloudVertex::Fvf, indexCount, indices.data(),
                             withWorld ? &world : nullptr, view, &groupFlag, in.Word());
    Trap(groupFlag != 0);
    Trap(memcmp(&vertices[vertexCount], &guardVertex, sizeof(guardVertex)) != 0);
    Trap(indices[indexCount] != 0xBEEF);
    for (uint32_t i = 0; i < indexCount; ++i)
        Trap(indices[i] >= vertexCount);
}

// Makes a lightning object from arbitrary settings, applies up to 48 steps and draws it at the
// end. Indices are reduced to existing entries and the target limit is respected, while floats,
// masks and shapes go in as they come.
void RunLightning(CFuzzInput& in) {
    float lifetime[2];
    in.Floats(lifetime, 2);
    const uint32_t flags = in.Word();
    const float reseedRate = in.Float();
    // Long bolts cost their length at every firing and reshaping: the
    // harness keeps them short enough for many runs a second.
    const uint32_t segments = in.Byte() % 40;
    // Filled in a loop first, since reading inside the call would leave the order of the four
    // values open.
    float params[4];
    in.Floats(params, 4);
    const HGrLightning lightning = GrLightningCreate(0, lifetime, flags, reseedRate, segments, params[0],
                                                     params[1], params[2], params[3]);
    CIGrLightning* const ptr = IGrLightningGet(lightning);
    for (uint32_t op = 0; op < 48 && !in.AtEnd(); ++op) {
        // The same byte selects the step and, for remainders 0 and 1, tells a target from a
        // source: 7 adds a target, 8 adds a source, 13 draws.
        const uint8_t code = in.Byte();
        float spread[2];
        float position[3];
        switch (code % 7) {
        case 0:
        case 1: {
            const uint32_t shape = in.Byte() % 5;
            in.Floats(spread, 2);
            in.Floats(position, 3);
            // Targets stop at the interface's own maximum. The 40 sources are this harness's
            // limit, set above the 32 bits of the word that case 5 passes for sources, so some
            // sources have no bit of their own.
            if (code % 7 == 0) {
                if (ptr->m_targets.Count() < GR_LIGHTNING_MAX_TARGETS)
                    GrLightningAddTarget(lightning, shape, spread, position);
            } else if (ptr->m_sources.Count() < 40) {
                GrLightningAddSource(lightning, shape, in.Float(), spread, position, in.Word());
            }
            break;
        }
        case 2: {
            const uint32_t shape = in.Byte() % 5;
            // Reduced modulo the number of targets below: 200 with 3 targets means target 2. The
            // values are read before the count is tested, so the step uses the input alike when
            // there is no target, and the test also prevents a division by zero.
            const uint32_t index = in.Byte();
            in.Floats(spread, 2);
            in.Floats(position, 3);
            if (ptr->m_targets.Count())
                GrLightningSetTarget(lightning, index % ptr->m_targets.Count(), shape, spread, position);
            break;
        }
        case 3: {
            const uint32_t shape = in.Byte() % 5;
            // Handled like the target index above, but against the sources.
            const uint32_t index = in.Byte();
            const float period = in.Float();
            in.Floats(spread, 2);
            in.Floats(position, 3);
            const uint32_t mask = in.Word();
            if (ptr->m_sources.Count())
                GrLightningSetSource(lightning, index % ptr->m_sources.Count(), shape, period, spread,
                                     position, mask);
            break;
        }
        case 4: {
            // 1 to 5 keys, never none, and never more than the two arrays hold. Times may be out
            // of order, equal or NaN.
            const uint32_t keys = 1 + in.Byte() % 5;
            float times[5];
            uint32_t colors[5];
            in.Floats(times, keys);
            for (uint32_t k = 0; k < keys; ++k)
                colors[k] = in.Word();
            GrLightningSetColorRamp(lightning, keys, times, colors);
            break;
        }
        case 5: {
            // The time step may be negative, infinite or NaN; the update has to return all the
            // same.
            const float dt = in.Float();
            const uint32_t sources = in.Word();
            const uint32_t targets = in.Word();
            const int any = GrLightningUpdate(lightning, dt, sources, targets);
            // The result must agree with the state: nonzero exactly when at least one bolt exists
            // after the update.
            Trap((any != 0) != (ptr->m_bolts.Count() != 0));
            break;
        }
        default:
            Output(in, ptr);
            break;
        }
    }
    // Also reached when the input ran out. All reads are then 0, so this draw gets zero matrices
    // and no world matrix.
    Output(in, ptr);
    HandleClose((HHandle)lightning);
}

// Runs up to 64 steps on one streak and compares its running segment total with its emitters after
// each of them.
void RunStreak(CFuzzInput& in) {
    const HGrStreak streak = GrStreakCreate(0);
    CIGrStreak* const ptr = IGrStreakGet(streak);
    for (uint32_t op = 0; op < 64 && !in.AtEnd(); ++op) {
        const uint8_t code = in.Byte();
        switch (code % 5) {
        case 0: {
            float values[3];
            in.Floats(values, 3);
            // Taken before the call, because a new emitter must be appended: with 3 present the
            // result is 3, or 0xFFFFFFFF if it was not added.
            const uint32_t count = ptr->m_emitters.Count();
            const uint32_t index = GrStreakAddEmitter(streak, values[0], values[1], values[2], in.Word());
            Trap(index != 0xFFFFFFFFu && index != count);
            break;
        }
        case 1:
        case 2: {
            const uint32_t index = in.Byte();
            // One single float and four groups of three, starting at 1, 4, 7 and 10, which makes
            // 13.
            float edge[13];
            in.Floats(edge, 13);
            if (ptr->m_emitters.Count()) {
                const uint32_t emitter = index % ptr->m_emitters.Count();
                GrStreakSetEmitter(streak, emitter, edge[0], edge + 1, edge + 4, edge + 7, edge + 10);
                const IGrStreakEmitter& e = *ptr->m_emitters[emitter];
                // Once set, an emitter holds at least one segment and no more than its capacity,
                // even when the edge contains NaN or infinities.
                Trap(e.count > e.Capacity() || !e.count);
            }
            break;
        }
        case 3: {
            const uint32_t index = in.Byte();
            const uint32_t color = in.Word();
            if (ptr->m_emitters.Count())
                GrStreakSetEmitterColor(streak, index % ptr->m_emitters.Count(), &color);
            // Called without emitters too, so the bounds must cope with an empty streak.
            GrStreakUpdateBounds(streak);
            break;
        }
        default:
            Output(in, ptr);
            break;
        }
        // The streak keeps its total apart from the emitters' counts, so every change of a count
        // must reach both: counts of 4, 1 and 2 need a total of 7. Summing after each step shows
        // which step broke it.
        uint32_t total = 0;
        for (const IGrStreakEmitter* e : ptr->m_emitters)
            total += e->count;
        Trap(total != ptr->m_totalSegments);
    }
    Output(in, ptr);
    HandleClose((HHandle)streak);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Longer inputs are skipped without a run, which keeps runs short; the step limits would leave
    // much of them unread anyway.
    if (size > 4096)
        return 0;
    CFuzzInput in(data, size);
    // Bytes 0 to 3 seed the generator, so equal inputs give equal bolts and streaks.
    RandomRandSeed(in.Word());
    // Byte 4 picks the object: odd for a streak, even for lightning. An input of four bytes or
    // fewer reads 0 here and runs lightning.
    if (in.Byte() & 1)
        RunStreak(in);
    else
        RunLightning(in);
    return 0;
}
