// Writing one file into the game's archive for the host tools.

#include "tools/common/toolarchive.h"

#include "base/rtl/exe/gamearchive.h"
#include "base/rtl/core/str.h"

#include <cstdio>
#include <cstring>

// Wraps the data as stream 0 in a list of one, so a single-stream file gets the same commit wait
// and read-back as a longer list.
bool ToolArchiveWriteFile(const char tool[], const char archivePath[], FileId fileId, const void* data,
                          uint32_t size) {
    const ToolArchiveStream stream = {0, data, size};
    return ToolArchiveWriteStreams(tool, archivePath, fileId, &stream, 1);
}

bool ToolArchiveWriteStreams(const char tool[], const char archivePath[], FileId fileId,
                             const ToolArchiveStream streams[], uint32_t count) {
    // The limit counts UTF-8 bytes, and a text never needs more UTF-16 units than UTF-8 bytes: 999
    // bytes give at most 999 units, which fit path with the terminator.
    if (strlen(archivePath) >= 1000) {
        fprintf(stderr, "%s: the archive path is too long\n", tool);
        return false;
    }
    char16_t path[1024];
    StrFromUtf8(path, archivePath, 1024);
    uint32_t error = 0;
    const HArchive archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        // Stays empty when the error has no text; the message then leaves out the ": " as well.
        char why[512] = "";
        if (const char16_t* const text = GameArchiveGetErrorText(error))
            StrToUtf8(why, text, (unsigned)sizeof(why));
        fprintf(stderr, "%s: cannot open the archive %s%s%s (error %u)\n", tool, archivePath,
                *why ? ": " : "", why, error);
        return false;
    }
    bool written = true;
    for (uint32_t i = 0; i < count && written; ++i) {
        const HFile file = FileOpenStream(archive, fileId, streams[i].stream, FILE_OPEN_WRITE, &error);
        if (!file) {
            fprintf(stderr, "%s: cannot write stream %u of file %#x of the archive (error %u)\n", tool,
                    streams[i].stream, fileId, error);
            written = false;
            break;
        }
        FileWrite(file, streams[i].data, streams[i].size);
        FileClose(file);
    }
    // The archive writes behind: closing it does not wait for the disk.
    const bool committed = written && FileWaitCommitted(archive);
    if (written && !committed)
        fprintf(stderr, "%s: the archive could not be written\n", tool);
    // Reading back starts only after the commit, so an earlier failure passes over the loop
    // straight to the close.
    bool same = committed;
    for (uint32_t i = 0; i < count && same; ++i) {
        const HFile file = FileOpenStream(archive, fileId, streams[i].stream, FILE_OPEN_READ, &error);
        if (file) {
            uint32_t bytes = 0;
            const void* const back = FileLock(file, &bytes);
            // Sizes are compared first, so memcmp runs only over a length both buffers have: 12
            // bytes back for 10 written fails without it.
            same = bytes == streams[i].size && !memcmp(back, streams[i].data, bytes);
            FileUnlock(file, back);
            FileClose(file);
        } else {
            same = false;
        }
        if (!same)
            fprintf(stderr, "%s: stream %u of file %#x does not read back as written\n", tool,
                    streams[i].stream, fileId);
    }
    FileCloseArchive(archive);
    return same;
}
