// Particle clouds from parameters as model files give them (any float,
// NaN and infinities included) and a sequence of updates and draws: the
// creation checks refuse what they must, nothing reads or writes outside
// the cloud's arrays, the quads' indices stay within the vertices written
// and no run takes unbounded time.

#include "engine/gr/grcloudint.h"

#include "base/rtl/random.h"

#include "tests/support/testfuzzinput.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The input, with values shaped for clouds.
class CReader : public CTestFuzzInput {
public:
    using CTestFuzzInput::CTestFuzzInput;
    // Small values most of the time, so that clouds live and emit; any
    // bits now and then.
    float Param() {
        // 200 of 256 values choose the small range of -8 to 7.9375: a following byte of 10 gives
        // 0.625. The other 56 read a float of any bits.
        const uint8_t kind = Byte();
        if (kind < 200)
            return (float)(int8_t)Byte() / 16.0f;
        return Float();
    }
    // Fills the array from the front, one Param at a time, so each element picks its kind on its
    // own and a single vector can mix small values with NaN.
    void Params(float* out, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = Param();
    }
};

void Draw(HGrCloud cloud, CReader& in) {
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    const uint32_t vertexCount = ptr->GetVertexCount();
    const uint32_t indexCount = ptr->GetIndexCount();
    // One spare element in each buffer keeps data() pointing at storage when the cloud has nothing
    // to draw.
    std::vector<CloudVertex> vertices(vertexCount + 1);
    std::vector<uint16_t> indices(indexCount + 1);
    GrMatrix world, view;
    GrMatrixIdentity(&world);
    GrMatrixIdentity(&view);
    // Either both matrices stay the identity or both get twelve arbitrary floats, written as three
    // consecutive rows of four.
    if (in.Byte() & 1) {
        in.Params(&world.m[0][0], 12);
        in.Params(&view.m[0][0], 12);
    }
    // Any 32 bits, so flag combinations no caller would use are passed as well.
    const uint32_t drawFlags = in.Word();
    uint32_t groupFlag = 0;
    ptr->OutputVertices(vertexCount, vertices.data(), CloudVertex::Fvf, indexCount, indices.data(), &world,
                        view, &groupFlag, drawFlags);
    // Every index handed back must name one of the vertexCount vertices; if that count is 0, a
    // single index is enough to trap.
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CReader in(data, size);
    // The generator is seeded from the input, so a failing input replays with the same random
    // numbers, whatever ran before it in the process.
    RandomRandSeed(in.Word());
    float force[3], acceleration[3], lifetime[2];
    // Each value is read in its own statement, which fixes the order in which the input is used
    // up.
    const float scale = in.Param();
    in.Params(force, 3);
    in.Params(acceleration, 3);
    const float drag = in.Param();
    in.Params(lifetime, 2);
    const uint32_t flags = in.Byte() & 3;
    const HGrCloud cloud = GrCloudCreate(0, scale, force, acceleration, drag, lifetime, 0, nullptr, flags);
    if (!cloud)
        return 0;

    // 0 to 3 emitters. A cloud without one is still updated and drawn below.
    const uint32_t emitters = in.Byte() % 4;
    for (uint32_t e = 0; e < emitters; ++e) {
        float radius[2], velocity[3], inherit[2], radial[2], random[2], mass[2];
        // 0 to 5, with nothing here sorting out shapes the cloud may not know; the run goes on
        // whatever becomes of the emitter.
        const uint32_t shape = in.Byte() % 6;
        const float period = in.Param();
        in.Params(radius, 2);
        in.Params(velocity, 3);
        in.Params(inherit, 2);
        in.Params(radial, 2);
        in.Params(random, 2);
        in.Params(mass, 2);
        GrCloudAddEmitter(cloud, shape, period, radius, velocity, inherit, radial, random, mass);
    }
    // No limit on the number of steps: each uses up at least its own selecting byte, so the
    // input's length bounds the loop.
    while (!in.AtEnd()) {
        // Three of the eight remainders update the cloud, so that particles get time to be born,
        // move and die between the other steps.
        switch (in.Byte() % 8) {
        case 0:
        case 1:
        case 2: {
            // The braces fix the order of the four reads. The count passed along with the array is
            // 0 to 4, never more than its entries, but it may differ from the number of emitters.
            const int enabled[4] = {in.Byte() & 1, in.Byte() & 1, in.Byte() & 1, in.Byte() & 1};
            const float zero[3] = {0, 0, 0};
            GrCloudUpdate(cloud, in.Param(), zero, in.Byte() % 5, enabled);
            break;
        }
        case 3:
            Draw(cloud, in);
            break;
        case 4: {
            // 1 to 4 keys, as many as the arrays hold. The times come unsorted and may be NaN.
            const uint32_t count = in.Byte() % 4 + 1;
            float times[4], scales[4];
            uint32_t colors[4];
            in.Params(times, count);
            in.Params(scales, count);
            // Colours and scales are both read whichever ramp is set afterwards, so the step uses
            // the input in the same way for either.
            for (uint32_t i = 0; i < count; ++i)
                colors[i] = in.Word();
            if (in.Byte() & 1)
                GrCloudSetColorRamp(cloud, count, times, colors);
            else
                GrCloudSetScaleRamp(cloud, count, times, scales);
            break;
        }
        case 5: {
            // 0 to 2 obstacles; with 0 the arrays stay unfilled and only the count tells the cloud
            // so.
            const uint32_t count = in.Byte() % 3;
            float planes[2][4], damping[2];
            uint32_t types[2];
            for (uint32_t i = 0; i < count; ++i) {
                in.Params(planes[i], 4);
                types[i] = in.Byte() % 5;
                damping[i] = in.Param();
            }
            GrCloudSetObstacles(cloud, count, planes, types, damping);
            break;
        }
        case 6: {
            // 0 to 8 cells each way, so a grid may be empty. The largest has 64 cells while count
            // reaches 69, and start is any 32-bit value, so start + count can pass the grid or
            // wrap around.
            const uint32_t cellsX = in.Byte() % 9, cellsY = in.Byte() % 9;
            const uint32_t start = in.Word(), count = in.Word() % 70;
            GrCloudSetFlipbook(cloud, cellsX, cellsY, start, count, in.Param());
            break;
        }
        case 7:
            // The loop goes on after a stop, so later steps also meet a stopped cloud.
            GrCloudStop(cloud);
            break;
        }
    }
    // Draws the final state, so each created cloud passes the index check at least once.
    Draw(cloud, in);
    HandleClose((HHandle)cloud);
    return 0;
}
