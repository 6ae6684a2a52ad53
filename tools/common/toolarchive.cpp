// Writing one file into the game's archive for the host tools.

#include "tools/common/toolarchive.h"

#include "base/rtl/exe/gamearchive.h"
#include "base/rtl/str.h"

#include <cstdio>
#include <cstring>

bool ToolArchiveWriteFile(const char tool[], const char archivePath[], FileId fileId, const void* data,
                          uint32_t size) {
    if (strlen(archivePath) >= 1000) {
        fprintf(stderr, "%s: the archive path is too long\n", tool);
        return false;
    }
    char16_t path[1024];
    StrFromUtf8(path, archivePath, 1024);
    uint32_t error = 0;
    const HArchive archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        char why[512] = "";
        if (const char16_t* const text = GameArchiveGetErrorText(error))
            StrToUtf8(why, text, (unsigned)sizeof(why));
        fprintf(stderr, "%s: cannot open the archive %s%s%s (error %u)\n", tool, archivePath,
                *why ? ": " : "", why, error);
        return false;
    }
    const HFile file = FileOpenStream(archive, fileId, 0, FILE_OPEN_WRITE, &error);
    if (!file) {
        fprintf(stderr, "%s: cannot write file %#x of the archive (error %u)\n", tool, fileId, error);
        FileCloseArchive(archive);
        return false;
    }
    FileWrite(file, data, size);
    FileClose(file);
    // The archive writes behind: closing it does not wait for the disk.
    const bool committed = FileWaitCommitted(archive);
    FileCloseArchive(archive);
    if (!committed)
        fprintf(stderr, "%s: the archive could not be written\n", tool);
    return committed;
}
