// The collision geoset's limit: a geoset's 16-bit indices reach 65,535
// vertices, and the triangles kept past that are the nearest to the ray.

#include "engine/model/modelint.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ModelKeepNearestTriangles, TakesTheNearestInTheirOrder) {
    struct Case {
        const char* title;
        std::vector<float> nearestCorners; // the x of each triangle's corner nearest the line
        uint32_t maxVertices;
        std::vector<float> kept; // the triangles kept, by number
    };
    const Case cases[] = {
        {"within the limit", {5, 1, 3}, 9, {0, 1, 2}},
        {"two of four", {5, 1, 3, 2}, 6, {1, 3}},
        {"a part triangle's room unused", {5, 1, 3, 2}, 8, {1, 3}},
        {"ties first come", {4, 2, 2, 2, 9}, 9, {1, 2, 3}},
        {"ties cut", {2, 7, 2, 2}, 6, {0, 2}},
        {"room for none", {1, 2}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TArray<Coord3f> vertices;
        for (uint32_t t = 0; t < c.nearestCorners.size(); ++t) {
            const float x = c.nearestCorners[t];
            // The height tells the triangles apart and is no distance from
            // the vertical line.
            vertices.Add({50, 0, float(t)});
            vertices.Add({x, 0, float(t)});
            vertices.Add({60, 0, float(t)});
        }
        const float ray[2] = {0, 0};
        IModelKeepNearestTriangles(&vertices, ray, c.maxVertices);
        std::vector<float> kept;
        for (uint32_t i = 0; i < vertices.Count(); i += 3)
            kept.push_back(vertices[i].z);
        EXPECT_EQ(kept, c.kept);
    }
}

} // namespace
