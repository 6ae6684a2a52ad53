// Mesh reduction beside meshoptimizer's simplifier: a UV sphere, a height
// field and a closed character-like figure with texture seams, reduced to
// 50, 25 and 10 % of their triangles by MeshReduceToCount (with the
// adjacency it needs) and by meshopt_simplify, timed per reduction. Each
// result's error is measured here, the same way for both: the largest and
// the RMS distance from the input vertices to the reduced surface, in
// units of the mesh's bounding-box diagonal (counters max_error and
// rms_error), with the triangles reached (triangles).
#include <benchmark/benchmark.h>

#include "base/rtl/core/array.h"
#include "engine/gr/grddi.h"
#include "engine/services/meshreduce.h"
#include "tests/support/testmesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Each benchmark takes a mesh number and a percentage, reduces that mesh repeatedly in the timed
// loop and passes the last triangle list to Report after it, so measuring the error costs no
// benchmark time. The reduced lists index the input mesh's own vertices, which is why MeasureError
// needs just the mesh and the new indices. A vertex is five floats, the position first, and both
// reducers are given that stride.
constexpr float WELD_TOLERANCE = 0.001f;
constexpr float WEIGHT = 100.0f;

// The order must match the initialisers in MeshFor; MESHES is their count and ends the loop in
// Arguments.
enum { SPHERE, FIELD, CHARACTER, MESHES };

const TestMesh& MeshFor(int which) {
    // Built on the first call and shared by both benchmarks, so the references handed out stay
    // valid and both reduce identical input.
    static const TestMesh meshes[MESHES] = {
        TestMeshSphere(64, 128, 1.0f, true),
        TestMeshHeightField(100, 100, 7),
        TestMeshCharacter(22),
    };
    return meshes[which];
}

struct Vec {
    double x, y, z;
};
Vec operator-(const Vec& a, const Vec& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(const Vec& a, const Vec& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(const Vec& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec PositionOf(const TestMesh& mesh, uint32_t vertex) {
    const float* p = mesh.Position(vertex);
    return {p[0], p[1], p[2]};
}

// The point of triangle abc nearest p (by its Voronoi regions).
Vec ClosestOnTriangle(const Vec& p, const Vec& a, const Vec& b, const Vec& c) {
    // Corners, edges and the inside are tried in turn, and the later cases rely on the earlier
    // ones having failed. d1 to d6 are the projections on ab and ac of p as seen from a, b and c.
    const Vec ab = b - a, ac = c - a, ap = p - a;
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const Vec bp = p - b;
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // vc, vb and va are the unscaled weights of c, b and a; one that is not positive puts p beyond
    // the opposite edge. With a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.25,-1,0), vc is -1
    // and the result lies 0.25 / (0.25 + 0.75) along ab.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const Vec cp = p - c;
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    // The two differences measure p along bc from b and from c. In the same triangle p = (1,1,0)
    // gives 1 and 1, hence the middle of bc, (0.5,0.5,0).
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Inside the triangle the weights are scaled to add up to 1: p = (0.25,0.25,1) gives va = 0.5
    // and vb = vc = 0.25, which is the point (0.25,0.25,0).
    const double denominator = 1.0 / (va + vb + vc);
    return a + ab * (vb * denominator) + ac * (vc * denominator);
}

struct Error {
    double max = 0;
    double rms = 0;
};

// Distances from every used input vertex to the nearest reduced triangle,
// over the bounding-box diagonal. Triangles are skipped by their bounding
// spheres once a nearer one is known.
Error MeasureError(const TestMesh& mesh, const std::vector<uint32_t>& reduced) {
    struct Sphere {
        Vec centre;
        double radius;
    };
    std::vector<Sphere> spheres;
    for (size_t i = 0; i < reduced.size(); i += 3) {
        const Vec a = PositionOf(mesh, reduced[i]), b = PositionOf(mesh, reduced[i + 1]),
                  c = PositionOf(mesh, reduced[i + 2]);
        const Vec centre = (a + b + c) * (1.0 / 3.0);
        // The distance from the centroid to the farthest corner encloses the whole triangle,
        // though it need not be the smallest such sphere. Sphere t belongs to the indices from 3 *
        // t on.
        const double radius = std::sqrt(std::max(
            {Dot(a - centre, a - centre), Dot(b - centre, b - centre), Dot(c - centre, c - centre)}));
        spheres.push_back({centre, radius});
    }
    Vec low = PositionOf(mesh, 0), high = low;
    std::vector<bool> used(mesh.VertexCount());
    for (const uint16_t index : mesh.m_indices)
        used[index] = true;
    Error error;
    uint32_t count = 0;
    for (uint32_t vertex = 0; vertex < mesh.VertexCount(); ++vertex) {
        if (!used[vertex])
            continue;
        const Vec p = PositionOf(mesh, vertex);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        // A squared distance. With no triangles at all it stays at 1e300, so an empty result shows
        // up as a huge error and not as zero.
        double best = 1e300;
        for (size_t t = 0; t < spheres.size(); ++t) {
            const Vec toCentre = p - spheres[t].centre;
            // No point of the triangle is nearer than this. At 5 from the centre with radius 1 the
            // reach is 4, and 16 against a best of 9 skips the triangle. Inside the sphere the
            // reach is negative and its square means nothing, hence the test for reach > 0.
            const double reach = std::sqrt(Dot(toCentre, toCentre)) - spheres[t].radius;
            if (reach > 0 && reach * reach >= best)
                continue;
            const Vec q =
                ClosestOnTriangle(p, PositionOf(mesh, reduced[3 * t]), PositionOf(mesh, reduced[3 * t + 1]),
                                  PositionOf(mesh, reduced[3 * t + 2]));
            best = std::min(best, Dot(p - q, p - q));
        }
        // Until the loop ends max holds the largest squared distance and rms the sum of the
        // squares; the roots are taken once at the end.
        error.max = std::max(error.max, best);
        error.rms += best;
        ++count;
    }
    const Vec diagonal = high - low;
    const double scale = std::sqrt(Dot(diagonal, diagonal));
    error.max = std::sqrt(error.max) / scale;
    error.rms = std::sqrt(error.rms / count) / scale;
    return error;
}

void Report(benchmark::State& state, const TestMesh& mesh, const std::vector<uint32_t>& reduced) {
    const Error error = MeasureError(mesh, reduced);
    state.counters["triangles"] = (double)(reduced.size() / 3);
    state.counters["max_error"] = error.max;
    state.counters["rms_error"] = error.rms;
}

void BM_MeshReduceToCount(benchmark::State& state) {
    const TestMesh& mesh = MeshFor((int)state.range(0));
    // Multiplied before dividing, and rounded down: 33 triangles at 50 percent give 1650 / 100 =
    // 16.
    const uint32_t target = mesh.TriangleCount() * (uint32_t)state.range(1) / 100;
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
    TArray<uint16_t> result;
    for (auto _ : state) {
        // Made anew in each iteration, so that building the adjacency counts towards the time of
        // every reduction.
        MeshReduceAdjacency adjacency;
        MeshReduceBuildAdjacency(5 * sizeof(float), mesh.VertexCount(), mesh.m_vertices.data(),
                                 (uint32_t)mesh.m_indices.size(), mesh.m_indices.data(), WELD_TOLERANCE,
                                 &adjacency);
        result.Clear();
        MeshReduceToCount(fvf, mesh.VertexCount(), mesh.m_vertices.data(), (uint32_t)mesh.m_indices.size(),
                          mesh.m_indices.data(), 0, nullptr, adjacency, target, WEIGHT, WEIGHT, &result);
        benchmark::DoNotOptimize(result.Data());
    }
    Report(state, mesh, std::vector<uint32_t>(result.begin(), result.end()));
}

void BM_MeshoptSimplify(benchmark::State& state) {
    const TestMesh& mesh = MeshFor((int)state.range(0));
    // The target is in indices. Multiplying by 3 last keeps whole triangles: 33 at 50 percent give
    // 16, so 48 indices, where 99 * 50 / 100 would give 49.
    const size_t target = mesh.TriangleCount() * (size_t)state.range(1) / 100 * 3;
    const std::vector<uint32_t> indices(mesh.m_indices.begin(), mesh.m_indices.end());
    // meshopt_simplify needs room for as many indices as it is given, whatever the target. It
    // returns how many it wrote, and only those are reported.
    std::vector<uint32_t> result(indices.size());
    size_t count = 0;
    for (auto _ : state) {
        // No error limit: stop only at the count, as MeshReduceToCount does.
        count = meshopt_simplify(result.data(), indices.data(), indices.size(), mesh.m_vertices.data(),
                                 mesh.VertexCount(), 5 * sizeof(float), target, 1e9f, 0, nullptr);
        benchmark::DoNotOptimize(result.data());
    }
    Report(state, mesh, std::vector<uint32_t>(result.begin(), result.begin() + (ptrdiff_t)count));
}

void Arguments(benchmark::internal::Benchmark* benchmark) {
    // The order of the arguments is what state.range(0) and state.range(1) read. Three meshes at
    // three percentages make nine runs of each benchmark.
    benchmark->ArgNames({"mesh", "percent"})->Unit(benchmark::kMillisecond);
    for (int mesh = 0; mesh < MESHES; ++mesh)
        for (const int percent : {50, 25, 10})
            benchmark->Args({mesh, percent});
}

} // namespace

BENCHMARK(BM_MeshReduceToCount)->Apply(Arguments);
BENCHMARK(BM_MeshoptSimplify)->Apply(Arguments);
