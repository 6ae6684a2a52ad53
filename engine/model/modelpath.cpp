// The files a skeleton's names mean. Names of an archive skeleton are
// archive file-id paths and stand as they are; a skeleton loaded from a
// path names its sounds and event models beside its own file.

#include "engine/model/modelint.h"
#include "engine/model/modelres.h"

#include "base/os/path.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "base/rtl/pathedit.h"

bool IModelSoundPath(const CModelSkeletonResource& skeleton, const char16_t name[], char16_t path[],
                     unsigned pathChars) {
    if (ExtractArchiveFileId(skeleton.m_fileName, nullptr) || !PathIsRelative(name)) {
        StrCopy(path, name, pathChars);
        return true;
    }
    char16_t folder[OS_MAX_PATH];
    return PathGetDirectory(folder, skeleton.m_fileName, OS_MAX_PATH) &&
           PathJoin(path, folder, name, pathChars);
}

bool IModelEventModelPath(const CModelSkeletonResource& skeleton, const char16_t name[], char16_t path[],
                          unsigned pathChars) {
    if (ExtractArchiveFileId(skeleton.m_fileName, nullptr)) {
        StrCopy(path, name, pathChars);
        return true;
    }
    char16_t folder[OS_MAX_PATH];
    char16_t joined[OS_MAX_PATH];
    return PathGetDirectory(folder, skeleton.m_fileName, OS_MAX_PATH) &&
           PathJoin(joined, folder, name, OS_MAX_PATH) && PathFromString(path, joined, pathChars);
}
