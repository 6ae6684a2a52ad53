// Steps the model fuzz targets share: the input written as a stream of a
// model of the scratch archive, and a collision file read as the map does,
// checking that whole entries come back.
#pragma once

#include "engine/model/mdlfileint.h"
#include "engine/model/mdlgeometry.h"
#include "engine/model/mdlskeleton.h"
#include "engine/model/model.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline void FuzzModelWriteStream(FileId id, uint8_t stream, const uint8_t* data, size_t size) {
    const uint8_t none = 0;
    const HFile file = FileOpenStream(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT(file);
    FileWrite(file, size ? data : &none, (uint32_t)size);
    FileClose(file);
}

// Returns the flags of the entries read.
inline void FuzzModelReadCollision(HFile file, TArray<uint32_t>* flags) {
    uint32_t signature = 0, classFlags = 0;
    TArray<ModelFileRecord> recordsA, recordsB;
    ModelReadFileInfo(file, &signature, &classFlags, &recordsA, &recordsB);
    TArray<uint32_t> planeCounts;
    TArray<ModelPlane> planes;
    ASSERT(ModelReadCollisionPlanes(file, flags, &planeCounts, &planes) == 0);
    ASSERT(flags->Count() == planeCounts.Count());
    uint64_t total = 0;
    for (const uint32_t count : planeCounts)
        total += count;
    ASSERT(total == planes.Count());
}

// The skeleton as the loader prepares it before its chunk: the lineage
// count and a list of one-letter sound names, each up to 3, from the
// input's first two bytes.
inline void FuzzModelSkeletonNames(CModelSkeleton* skeleton, const uint8_t choices[2]) {
    skeleton->m_lineageCount = choices[0] & 3;
    std::vector<uint8_t> names = {(uint8_t)(choices[1] & 3), 0, 0, 0};
    for (uint32_t name = 0; name < names[0]; ++name)
        names.insert(names.end(), {(uint8_t)('a' + name), 0, 0, 0});
    IMdlParseStringList(names.data(), (uint32_t)names.size(), &skeleton->m_soundNameCount,
                        &skeleton->m_soundNames);
}

// The geometry's material file names as the loader keeps them, count names
// of one letter each, so that a binary material the parse accepted finds
// its name; no such file exists.
inline void FuzzModelMaterialNames(CModelGeometry* geometry, uint8_t count) {
    std::vector<uint8_t> names = {count, 0, 0, 0};
    for (uint32_t name = 0; name < count; ++name) {
        const char16_t letter = (char16_t)(u'a' + name);
        names.insert(names.end(), {(uint8_t)letter, (uint8_t)(letter >> 8), 0, 0});
    }
    IMdlParseStringList(names.data(), (uint32_t)names.size(), &geometry->m_mtlNameCount,
                        &geometry->m_mtlNames);
}
