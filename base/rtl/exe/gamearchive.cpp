#include "base/rtl/exe/gamearchive.h"

#include "base/os/err.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/rtl/exe/repairprogress.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

constexpr char16_t ARCHIVE_FILE_NAME[] = u"Kestrune.dat";

HArchive s_archive;

bool IsBlank (char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

// Copies the next argument of the line (quotes removed) into dst and answers
// what follows it; null at the end of the line.
const char16_t* INextArgument (const char16_t* at, char16_t dst[], unsigned dstChars) {
    while (IsBlank(*at))
        ++at;
    if (!*at)
        return nullptr;
    unsigned used = 0;
    bool quoted = false;
    for (; *at && (quoted || !IsBlank(*at)); ++at) {
        if (*at == u'"') {
            quoted = !quoted;
            continue;
        }
        if (used + 1 < dstChars)
            dst[used++] = *at;
    }
    dst[used] = 0;
    return at;
}

bool IsDatOption (const char16_t argument[]) {
    return (argument[0] == u'-' || argument[0] == u'/') && !StrCmpI(argument + 1, u"dat");
}

} // namespace

void GameArchiveGetPath (const char16_t commandLine[], char16_t dst[], unsigned dstChars) {
    ASSERT(commandLine);
    ASSERT(dst && dstChars);
    char16_t argument[OS_MAX_PATH];
    // The program's own path comes first.
    const char16_t* at = INextArgument(commandLine, argument, OS_MAX_PATH);
    while (at && (at = INextArgument(at, argument, OS_MAX_PATH))) {
        if (IsDatOption(argument) && INextArgument(at, dst, dstChars))
            return;
    }
    OsGetBaseDir(dstChars, dst);
    StrAppend(dst, ARCHIVE_FILE_NAME, dstChars);
}

HArchive GameArchiveOpen (const char16_t commandLine[], uint32_t* error) {
    ASSERT(error);
    ASSERT(!s_archive);
    char16_t path[OS_MAX_PATH];
    GameArchiveGetPath(commandLine, path, OS_MAX_PATH);
    s_archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, error, ArchiveRepairProgressProc);
    if (!s_archive) {
        LogPrint(2, u"Cannot open the archive %s (error %u)", path, *error);
        return nullptr;
    }
    FileSetDefaultArchive(s_archive);
    return s_archive;
}

void GameArchiveClose () {
    if (!s_archive)
        return;
    FileCloseArchive(s_archive);
    s_archive = nullptr;
}
