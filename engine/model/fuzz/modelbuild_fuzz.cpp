// Geometry chunks from the archive through the parse and the build of their
// geosets at three levels: whatever the parse accepts, the graphics layer
// must take without an assertion or a read past the records.
#include "engine/model/modelresint.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> chunk(data + 2, data + size);
    CModelGeometryResource* const resource = ModelCreateGeometry(u"fuzz.mdl");
    CModelGeometry& geom = resource->m_geom;
    geom.m_baseTexNameCount = data[0];
    geom.m_mtlNameCount = data[1];
    const uint32_t code = geom.Parse(chunk.data(), chunk.data() + chunk.size());
    geom.m_baseTexNameCount = 0;
    geom.m_mtlNameCount = 0;
    if (code == 0)
        resource->BuildGeosets();
    IModelResourceDestroy(resource);
    return 0;
}
