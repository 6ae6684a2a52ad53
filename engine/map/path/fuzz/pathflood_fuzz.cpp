// The terrain flood over any heights, starts and portal points a map file
// can hold: small grids of heights on coarse steps (so that slopes meet
// their limits, steep runs and deep pits), now and then any bits, starts and
// portal points anywhere, NaN included. The flood ends with its walls,
// never an assertion of its tracer or a read out of its grid.

#include "engine/map/path/pathint.h"

#include "tests/support/testfuzzinput.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

float Height(CTestFuzzInput* input) {
    const uint8_t b = input->Byte();
    if (b == 0x80)
        return input->Float();
    return (float)(int8_t)b * 12.0f;
}

Coord2f Point(CTestFuzzInput* input, uint32_t width, uint32_t height) {
    const uint8_t b = input->Byte();
    if (b == 0x80)
        return {input->Float(), input->Float()};
    const float x = (float)(b % (width + 4)) * 96.0f - 192.0f + (float)input->Byte() * 0.375f;
    const float y = (float)(input->Byte() % (height + 4)) * 96.0f - 192.0f + (float)input->Byte() * 0.375f;
    return {x, y};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    CTestFuzzInput input(data, size);
    const uint8_t version = input.Byte() % 4;
    const bool water = input.Byte() & 1;
    const uint32_t width = input.Byte() % 24;
    const uint32_t height = input.Byte() % 24;
    const uint32_t startCount = input.Byte() % 4;
    const uint32_t portalCount = input.Byte() % 7;
    std::vector<Coord2f> starts;
    for (uint32_t i = 0; i < startCount; ++i)
        starts.push_back(Point(&input, width, height));
    std::vector<Coord2f> portals;
    for (uint32_t i = 0; i < portalCount; ++i)
        portals.push_back(Point(&input, width, height));
    // Runs of one height, so that level ground and cliffs both come up.
    std::vector<float> heights((size_t)width * height);
    float run = 0.0f;
    for (float& z : heights) {
        if (input.Byte() & 1)
            run = Height(&input);
        z = run;
    }
    const PathFloodTerrain terrain = {width, height, heights.data(), 0.0f, 96.0f * (float)height};
    TArray<PathBuildSegment> segments;
    PathFloodTerrainWalls(version, terrain, water, startCount, starts.data(), portalCount, portals.data(),
                          &segments);
    return 0;
}
