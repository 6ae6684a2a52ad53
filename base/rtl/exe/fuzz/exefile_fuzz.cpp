// Fuzz target of the file manager's reading of archives: the input is a
// whole archive file on disk. It is opened read-only through the file layer
// and every stream of every file id is read through the I/O executive (CRC,
// trailer, expansion), as bytes and as text.

#include "base/os/exe/exeapi.h"
#include "base/rtl/exe/exefileint.h"
#include "base/rtl/file.h"
#include "tests/support/testsupport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

constexpr size_t INPUT_LIMIT = 1 << 16;
// Streams that claim to expand beyond this count as corrupt here: it bounds
// the fuzzer's memory, not the program's.
constexpr uint32_t MAX_CONTENT = 1 << 20;

const std::string& NarrowPath() {
    static const std::string s_path = TestMakeTempFile("ks-fuzz-exefile");
    return s_path;
}

const std::u16string& ArchivePath() {
    static const std::u16string s_path = TestWiden(NarrowPath());
    return s_path;
}

bool WriteInput(const uint8_t* data, size_t size) {
    return !NarrowPath().empty() &&
           TestWriteFile(NarrowPath(), std::string(reinterpret_cast<const char*>(data), size));
}

void ReadEveryStream(HArchive archive) {
    TArray<FileListRecord> list;
    ExeFileGetFileList(static_cast<CExeArchiveFile*>(FileGetImpl(archive)), &list);
    for (const FileListRecord& record : list) {
        const HFile file = FileOpenStream(archive, record.lowest, record.stream, FILE_OPEN_READ, nullptr);
        if (!file)
            __builtin_trap();
        uint32_t bytes = 0;
        const void* const data = FileLock(file, &bytes);
        // Content is always followed by a terminator.
        if (static_cast<const uint8_t*>(data)[bytes])
            __builtin_trap();
        FileUnlock(file, data);
        const char16_t* const text = FileLockText(file, &bytes);
        if (text[0] != 0xFEFF || text[(bytes + 1) / 2])
            __builtin_trap();
        FileUnlock(file, text);
        FileClose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INPUT_LIMIT || !WriteInput(data, size))
        return 0;
    IExeFileSetContentLimit(MAX_CONTENT);
    uint32_t error = 0;
    if (const HArchive archive = FileOpenArchive(ArchivePath().c_str(), FILE_OPEN_READ, &error, nullptr)) {
        ReadEveryStream(archive);
        FileCloseArchive(archive);
    }
    // The archive object goes once its reads are done; the next input opens
    // the file anew.
    while (IExeFileGetOpenCount())
        ExeYield(0);
    // No input outlives its run: the fuzzer may end at any moment.
    std::error_code removeError;
    std::filesystem::remove(NarrowPath(), removeError);
    return 0;
}
