// Fuzz target of the archive engine's open: the input is a whole archive
// file. It is opened read-only and every stream of every file id is read
// (CRC, trailer, decompression); then it is opened writable, changed and
// committed, and the result must reopen without repair, holding the files
// that the first open saw with the change applied.

#include "base/rtl/exe/tests/archivefakeio.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t INPUT_BYTES_MAX = 1 << 16;
// Larger streams than this are treated as corrupt: it bounds the memory of
// a stream that claims a huge decompressed size.
constexpr uint32_t MAX_CONTENT = 1 << 20;

void CheckWritable(const ArchiveBytes& image) {
    CArchiveFakeIo io(image);
    if (!io.Open(true))
        return;
    ArchiveContents expected;
    const bool allRead = ArchiveReadAll(&io, &expected, MAX_CONTENT);

    uint32_t newId = 0x7FFF0001;
    while (io.m_engine->DirFind(newId))
        ++newId;
    const ArchiveBytes content(300, 'k');
    ArchiveWriteContent(&io, newId, 0, content);
    expected[newId] = {{0, content}};
    if (expected.size() > 1) {
        const uint32_t gone = expected.begin()->first;
        if (!ExeArchiveDeleteId(io.m_engine, gone))
            __builtin_trap();
        expected.erase(gone);
    }
    io.Close(true);

    CArchiveFakeIo again(io.m_image);
    if (!again.Open(false))
        __builtin_trap();
    ArchiveContents after;
    const bool allReadAfter = ArchiveReadAll(&again, &after, MAX_CONTENT);
    if (after.size() != expected.size())
        __builtin_trap();
    for (const auto& [fileId, file] : expected) {
        if (!after.count(fileId))
            __builtin_trap();
    }
    if (allRead && (!allReadAfter || after != expected))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INPUT_BYTES_MAX)
        return 0;
    const ArchiveBytes image(data, data + size);
    {
        CArchiveFakeIo io(image);
        ArchiveContents contents;
        if (io.Open(false))
            ArchiveReadAll(&io, &contents, MAX_CONTENT);
    }
    CheckWritable(image);
    return 0;
}
