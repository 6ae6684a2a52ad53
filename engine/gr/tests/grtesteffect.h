// The effect test kit: the vertices and indices an effect geometry
// (lightning, streaks) hands the driver, asked for as the driver asks.
#pragma once

#include "engine/gr/grcloud.h"
#include "engine/gr/grmath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace grtest {

struct TestEffectOutput {
    std::vector<CloudVertex> vertices;
    std::vector<uint16_t> indices;
};

// Seen through view, with the object placed by world (the identity when
// null). The group flag starts as garbage: the effect must clear it.
template <typename Geometry>
TestEffectOutput TestEffectDraw(Geometry* geometry, const GrMatrix& view, const GrMatrix* world = nullptr,
                                uint32_t drawFlags = 0) {
    TestEffectOutput out;
    out.vertices.resize(geometry->GetVertexCount());
    out.indices.resize(geometry->GetIndexCount());
    uint32_t groupFlag = 7;
    geometry->OutputVertices((uint32_t)out.vertices.size(), out.vertices.data(), CloudVertex::Fvf,
                             (uint32_t)out.indices.size(), out.indices.data(), world, view, &groupFlag,
                             drawFlags);
    EXPECT_EQ(0u, groupFlag);
    return out;
}

} // namespace grtest
