// Steps the model fuzz targets share: the input written as a stream of a
// model of the scratch archive, and a collision file read as the map does,
// checking that whole entries come back.
#pragma once

#include "engine/model/model.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"

#include <cstddef>
#include <cstdint>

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
