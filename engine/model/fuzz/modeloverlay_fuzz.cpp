// Collision streams as arbitrary bytes through the readers into the debug
// overlays' solids and path walks: whatever the planes and path records,
// every index names a vertex of its mesh, the meshes stay within 16-bit
// indices and every corner is a number.

#include "engine/model/model.h"
#include "engine/model/modeloverlayint.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"
#include "tests/support/testsupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void CheckMesh(const ModelOverlayMesh& mesh, uint32_t floatsPerVertex) {
    ASSERT(mesh.vertices.Count() % floatsPerVertex == 0);
    const uint32_t vertices = mesh.vertices.Count() / floatsPerVertex;
    ASSERT(vertices <= 65536);
    ASSERT(mesh.indices.Count() % 3 == 0);
    for (const uint16_t index : mesh.indices)
        ASSERT(index < vertices);
    for (const float value : mesh.vertices)
        ASSERT(std::isfinite(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    static const std::string s_path = TestTempPath("modeloverlay-fuzz.bin");
    static const std::u16string s_widePath = TestWidePath(s_path);
    TestWriteFile(s_path, std::string((const char*)data, size));
    const HFile file = FileOpen(s_widePath.c_str(), FILE_OPEN_READ, nullptr);
    ASSERT(file);

    TArray<uint32_t> flags, planeCounts;
    TArray<ModelPlane> planes;
    ModelReadCollisionPlanes(file, &flags, &planeCounts, &planes);
    uint32_t first = 0;
    for (uint32_t layer = 0; layer < flags.Count(); ++layer) {
        ModelOverlayMesh mesh;
        IModelOverlayPolyhedron(planes.Data() + first, planeCounts[layer], &mesh);
        first += planeCounts[layer];
        CheckMesh(mesh, MODEL_OVERLAY_SOLID_FLOATS);
    }
    TArray<ModelFileRecord> records;
    ModelReadFileInfo(file, nullptr, nullptr, &records, nullptr);
    for (const bool flat : {false, true}) {
        ModelOverlayMesh meshes[3];
        IModelOverlayPaths(records.Data(), records.Count(), flat, meshes);
        for (const ModelOverlayMesh& mesh : meshes)
            CheckMesh(mesh, 3);
    }
    FileClose(file);
    return 0;
}
