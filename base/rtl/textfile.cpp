// Whole text files: one read or one write through the platform's calls, and
// the decoding of their content into UTF-16.

#include "base/rtl/textfile.h"

#include "base/os/err.h"
#include "base/os/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <cerrno>
#include <cstring>

namespace {

void ITextFileLogError (const char16_t action[], const char16_t path[], int error) {
    char16_t reason[256];
    OsFormatErrorText(error, 256, reason);
    LogPrint(2, u"Text file: cannot %s %s: %s", action, path, reason);
}

// Reads the whole file into content.
bool ITextFileReadBytes (const char16_t path[], TArray<uint8_t>* content) {
    const int file = OsCreateFile(path, OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ, OS_FILE_OPEN_EXISTING);
    if (file < 0) {
        ITextFileLogError(u"open", path, errno);
        return false;
    }
    uint64_t size = 0;
    uint32_t read = 0;
    bool ok = OsGetFileSize(file, &size);
    int error = errno;
    if (ok && size > TEXT_FILE_MAX_BYTES) {
        ok = false;
        error = EFBIG;
    }
    if (ok) {
        content->SetCount((uint32_t)size);
        ok = OsReadFile(file, content->Data(), (uint32_t)size, &read);
        error = errno;
    }
    OsCloseFile(file);
    if (!ok) {
        content->Clear();
        ITextFileLogError(u"read", path, error);
        return false;
    }
    // A file that shrank since its length was taken ends where the read did.
    content->Shrink(read);
    return true;
}

} // namespace

void TextFileDecode (const void* content, uint32_t bytes, TArray<char16_t>* text) {
    ASSERT(content || !bytes);
    ASSERT(bytes <= TEXT_FILE_MAX_BYTES);
    ASSERT(text);
    const uint8_t* const data = static_cast<const uint8_t*>(content);
    text->Clear();

    // UTF-16 by its mark, little- or big-endian; an odd last byte is no unit.
    const bool little = bytes >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    const bool big = bytes >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    if (little || big) {
        const uint32_t units = bytes / 2;
        text->SetCount(units + 1);
        for (uint32_t i = 0; i < units; ++i) {
            const uint8_t low = little ? data[2 * i] : data[2 * i + 1];
            const uint8_t high = little ? data[2 * i + 1] : data[2 * i];
            (*text)[i] = (char16_t)(low | high << 8);
        }
        text->Last() = 0;
        return;
    }

    // UTF-8: the decoder reads terminated text and never makes more units
    // than bytes.
    uint32_t skip = 0;
    if (bytes >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        skip = 3;
    TArray<char> narrow;
    narrow.SetCount(bytes - skip + 1);
    if (bytes > skip)
        memcpy(narrow.Data(), data + skip, bytes - skip);
    narrow.Last() = 0;
    text->SetCount(bytes - skip + 2);
    (*text)[0] = TEXT_FILE_BOM;
    const unsigned units = StrFromUtf8(text->Data() + 1, narrow.Data(), bytes - skip + 1);
    text->SetCount(units + 2);
    text->Last() = 0;
}

bool TextFileRead (const char16_t path[], TArray<char16_t>* text) {
    ASSERT(path);
    ASSERT(text);
    text->Clear();
    TArray<uint8_t> content;
    if (!ITextFileReadBytes(path, &content))
        return false;
    TextFileDecode(content.Data(), content.Count(), text);
    return true;
}

bool TextFileWrite (const char16_t path[], const void* data, uint32_t bytes) {
    ASSERT(path);
    ASSERT(data || !bytes);
    const int file = OsCreateFile(path, OS_FILE_ACCESS_WRITE, OS_FILE_SHARE_NONE, OS_FILE_CREATE_ALWAYS);
    if (file < 0) {
        ITextFileLogError(u"create", path, errno);
        return false;
    }
    bool ok = OsWriteFile(file, data, bytes) && OsFlushFile(file);
    int error = errno;
    if (!OsCloseFile(file) && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        ITextFileLogError(u"write", path, error);
    return ok;
}
