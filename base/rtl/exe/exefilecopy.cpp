// Copying streams between archives: every stream of the source's list that
// the destination lacks, stored bytes as they are, link groups kept together.
//
// A group that the destination does not know yet is gathered under a
// temporary id and reaches its real ids by linking once all its streams are
// in. The temporary id is the group's highest id with bit 31 flipped, unless
// that id is in use: any 32-bit id is a real id, so one that the source
// lists, the destination knows or another gathering group holds is passed
// over for the next free one. A group that the destination knows
// under the same lowest id gets its missing streams straight under that id,
// so that the streams it already has stay as they are. Where the lowest id
// belongs to a destination group with a lower id, the streams are gathered
// under the temporary id as well: written in place they would replace the
// content of the destination's other ids.

#include "base/os/core/err.h"
#include "base/rtl/exe/exefileint.h"

#include <algorithm>

namespace {

constexpr FileId TEMP_ID_FLIP = 0x80000000;

enum : uint8_t {
    COPY_FLAG_COPY = 1,           // the stream is to be copied
    COPY_FLAG_REPRESENTATIVE = 2, // the last record of its group in source order
};

// A group gathered under its temporary id and not linked yet.
struct PendingGroup {
    FileId lowest;
    FileId highest;
    FileId tempId;
};

bool IsKeyBelow(const FileListRecord& a, const FileListRecord& b) {
    return a.lowest != b.lowest ? a.lowest < b.lowest : a.stream < b.stream;
}

void ISortByKey(TArray<FileListRecord>* list) {
    std::stable_sort(list->begin(), list->end(), IsKeyBelow);
}

void ISortByOffset(TArray<FileListRecord>* list) {
    std::stable_sort(list->begin(), list->end(), [](const FileListRecord& a, const FileListRecord& b) {
        if (a.offset != b.offset)
            return a.offset < b.offset;
        return IsKeyBelow(a, b);
    });
}

// Marks the source records to copy and each group's representative (the
// group's record read last); the total weight of what is to be copied.
uint64_t IMarkCopies(TArray<FileListRecord>* sourceList, const TArray<FileListRecord>& destList) {
    FileListRecord* representative = nullptr;
    uint64_t total = 0;
    uint32_t dest = 0;
    for (FileListRecord& record : *sourceList) {
        record.copyFlags = COPY_FLAG_COPY;
        if (!representative) {
            representative = &record;
        } else if (record.highest != representative->highest) {
            representative->copyFlags |= COPY_FLAG_REPRESENTATIVE;
            representative = &record;
        } else if (record.offset > representative->offset) {
            representative = &record;
        }
        for (;;) {
            if (dest >= destList.Count() || IsKeyBelow(record, destList[dest])) {
                total += record.weight;
                break;
            }
            if (IsKeyBelow(destList[dest], record)) {
                ++dest;
                continue;
            }
            // The destination has this stream already.
            record.copyFlags &= (uint8_t)~COPY_FLAG_COPY;
            if (record.highest < destList[dest].highest)
                representative = nullptr;
            ++dest;
            break;
        }
    }
    if (representative)
        representative->copyFlags |= COPY_FLAG_REPRESENTATIVE;
    return total;
}

// Copies one stored stream as it is; a missing, corrupt or empty source
// stream is skipped.
void ICopyStream(CExeArchiveFile* source, CExeArchiveFile* destination, FileId sourceId, FileId destId,
                 uint8_t stream) {
    CCritSectLock lock(IExeFileLock());
    IExeFileThrottle();
    CExeStream* const record = IExeFileOpenRead(source, sourceId, stream);
    if (!record)
        return;
    CExeFileBuffer* const buffer = IExeFileSettleStream(record, false);
    if (!buffer->m_result && buffer->m_totalBytes)
        IExeFileWriteRaw(destination, destId, stream, buffer->Data(), buffer->m_totalBytes,
                         buffer->m_extraBytes);
    IExeFileBufferUnlock(buffer);
    IExeFileStreamRelease(record);
    IExeFileRelease(source);
}

bool IsKnown(CExeArchiveFile* archive, FileId fileId) {
    FileId lowest = 0;
    FileId highest = 0;
    return ExeFileGetLinkRange(archive, fileId, &lowest, &highest);
}

// The destination's group of fileId starts at fileId: its streams are keyed
// by that id in the destination's list, so a stream marked for copying is
// one the destination lacks.
bool IsGroupLowest(CExeArchiveFile* archive, FileId fileId) {
    FileId lowest = 0;
    FileId highest = 0;
    return ExeFileGetLinkRange(archive, fileId, &lowest, &highest) && lowest == fileId;
}

bool IsSameGroup(CExeArchiveFile* archive, FileId a, FileId b) {
    FileId lowA = 0, highA = 0, lowB = 0, highB = 0;
    return ExeFileGetLinkRange(archive, a, &lowA, &highA) && ExeFileGetLinkRange(archive, b, &lowB, &highB) &&
           lowA == lowB;
}

// Every id of the source's list, sorted: the ids that the copy may still
// bring into the destination.
TArray<FileId> ISourceIds(const TArray<FileListRecord>& sourceList) {
    TArray<FileId> ids;
    ids.Reserve(2 * sourceList.Count());
    for (const FileListRecord& record : sourceList) {
        ids.Add(record.lowest);
        ids.Add(record.highest);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool IsIdTaken(CExeArchiveFile* destination, const TArray<FileId>& sourceIds,
               const TArray<PendingGroup>& pending, FileId fileId) {
    if (!fileId || std::binary_search(sourceIds.begin(), sourceIds.end(), fileId))
        return true;
    for (const PendingGroup& group : pending) {
        if (group.tempId == fileId)
            return true;
    }
    return IsKnown(destination, fileId);
}

// A temporary id that names nothing now and that nothing else of this copy
// will take.
FileId IPickTempId(CExeArchiveFile* destination, const TArray<FileId>& sourceIds,
                   const TArray<PendingGroup>& pending, FileId highest) {
    FileId fileId = highest ^ TEMP_ID_FLIP;
    for (uint32_t tries = 1; IsIdTaken(destination, sourceIds, pending, fileId); ++tries) {
        // Every one of the 2^32 ids in use: no archive comes near it.
        ASSERT(tries);
        ++fileId;
    }
    return fileId;
}

// Gives a group gathered under its temporary id its real ids.
void ILinkGathered(CExeArchiveFile* destination, const PendingGroup& group) {
    if (!IsKnown(destination, group.tempId))
        return;
    ExeFileLink(destination, group.highest, group.tempId);
    ExeFileLink(destination, group.lowest, group.tempId);
    ExeFileDeleteId(destination, group.tempId);
}

uint32_t IFindPending(const TArray<PendingGroup>& pending, FileId highest) {
    for (uint32_t index = 0; index < pending.Count(); ++index) {
        if (pending[index].highest == highest)
            return index;
    }
    return UINT32_MAX;
}

// The representative of a group has been read: link it up.
void IFinishGroup(CExeArchiveFile* destination, TArray<PendingGroup>* pending, const FileListRecord& record) {
    const uint32_t index = IFindPending(*pending, record.highest);
    if (index != UINT32_MAX) {
        ILinkGathered(destination, (*pending)[index]);
        pending->RemoveAt(index);
        return;
    }
    // A known group took its streams under its lowest id: its highest id
    // must name the same stored file.
    if (record.highest != record.lowest && IsGroupLowest(destination, record.lowest) &&
        !IsSameGroup(destination, record.highest, record.lowest))
        ExeFileLink(destination, record.highest, record.lowest);
}

} // namespace

void ExeFileCopyFiles(CExeArchiveFile* source, CExeArchiveFile* destination,
                      TArray<FileListRecord>* sourceList, ExeFileCopyProgressProc progress, void* userValue,
                      bool* canceled) {
    ASSERT(source);
    ASSERT(destination);
    ASSERT(source != destination);
    ASSERT(sourceList && sourceList->Count());
    ASSERT(progress);
    ASSERT(canceled);

    TArray<FileListRecord> destList(10);
    ExeFileGetFileList(destination, &destList);
    const TArray<FileId> sourceIds = ISourceIds(*sourceList);
    ISortByKey(sourceList);
    ISortByKey(&destList);
    const uint64_t total = IMarkCopies(sourceList, destList);
    // Front to back through the source file.
    ISortByOffset(sourceList);

    {
        CCritSectLock lock(IExeFileLock());
        ExeFileSetAutoCommit(destination, false);
        IExeFileSetThrottleLimit(EXE_FILE_COPY_THROTTLE);
    }
    *canceled = false;
    uint64_t done = 0;
    uint64_t offset = 0;
    TArray<PendingGroup> pending;
    for (const FileListRecord* cur = sourceList->begin(); cur != sourceList->end(); ++cur) {
        ASSERT(offset <= cur->offset);
        offset = cur->offset;
        if (cur->copyFlags & COPY_FLAG_COPY) {
            FileId destId = cur->lowest;
            if (!IsGroupLowest(destination, cur->lowest)) {
                uint32_t index = IFindPending(pending, cur->highest);
                if (index == UINT32_MAX) {
                    const FileId tempId = IPickTempId(destination, sourceIds, pending, cur->highest);
                    index = pending.Add(PendingGroup{cur->lowest, cur->highest, tempId});
                }
                destId = pending[index].tempId;
            }
            ICopyStream(source, destination, cur->highest, destId, cur->stream);
            done += cur->weight;
            if (!progress(userValue, done, total)) {
                *canceled = true;
                break;
            }
        }
        if ((cur->copyFlags & (COPY_FLAG_COPY | COPY_FLAG_REPRESENTATIVE)) ==
            (COPY_FLAG_COPY | COPY_FLAG_REPRESENTATIVE))
            IFinishGroup(destination, &pending, *cur);
    }
    // Groups cut short by a cancel keep what they got under their real ids:
    // a later copy adds the rest.
    for (const PendingGroup& group : pending)
        ILinkGathered(destination, group);

    CCritSectLock lock(IExeFileLock());
    IExeFileSetThrottleLimit(0);
    ExeFileSetAutoCommit(destination, true);
}
