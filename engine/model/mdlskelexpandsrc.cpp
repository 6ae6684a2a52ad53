// Animation sources: the skeletons of other model files whose sequences a
// model takes, found through the source lists (chunk 3005) of the model and,
// depth first, of each source in turn, and merged into one sequence list.
//
// The lists are outside data and may name anything: a file twice, the model
// itself, a chain without end, a path outside the model's folder. So every
// name is resolved by one rule before a file is opened, each file is taken
// once (a repeat is logged and skipped), and no chain is followed deeper
// than MDL_ANIM_SOURCE_DEPTH_MAX lists.
//
// A source contributes its bloated skeleton (stream 2 of an archive file, the
// file itself when loose); its own list comes from its stored form (stream
// 0, or again the loose file). Its events and sequences are copied out, so
// no source file stays open past its visit.

#include "engine/model/mdlskelexpandint.h"

#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlfileint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/pathedit.h"
#include "base/rtl/core/str.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int SKEL_LOG_SEVERITY = 2;
constexpr uint32_t ANIM_SOURCE_LIST_VERSION = 1;
// Its version word and its count.
constexpr uint32_t ANIM_SOURCE_LIST_MIN_BYTES = 8;

// The bloated skeleton header's fields a source is compared by and walked
// with.
constexpr uint32_t BLOATED_HEADER_BYTES = 88;
constexpr uint32_t EXTENT_BYTES = 16;
constexpr uint32_t ACTION_POINT_BYTES = 24;
constexpr uint32_t BONE_RECORD_BYTES = 16;
constexpr uint32_t VIS_TRACK_HEAD_BYTES = 12;
constexpr uint32_t BLOATED_SEQUENCE_BYTES = 23;
// The toggle count of a visibility track no skeleton can have.
constexpr uint32_t VIS_TRACK_ENTRY_MAX = 65535;

// A model file opened for reading: its content locked and opened in place.
struct IModelFile {
    HFile file = nullptr;
    const void* data = nullptr;
    HRiff riff = nullptr;
};

void ICloseModelFile(IModelFile* open) {
    if (open->riff)
        RiffClose(open->riff);
    if (open->data)
        FileUnlock(open->file, open->data);
    if (open->file)
        FileClose(open->file);
    *open = IModelFile();
}

// Opens stream of an archive file (name a file-id path) or a loose file.
bool IOpenModelFile(const char16_t name[], uint8_t stream, IModelFile* open) {
    *open = IModelFile();
    const FileId fileId = ExtractArchiveFileId(name, nullptr);
    uint32_t error = 0;
    if (fileId) {
        open->file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_READ, &error);
        if (!open->file) {
            LogPrintA(SKEL_LOG_SEVERITY, "MdlBloat: unable to find anim file 0x%x", fileId);
            return false;
        }
    } else {
        open->file = FileOpen(name, FILE_OPEN_READ, &error);
        if (!open->file) {
            LogPrintA(SKEL_LOG_SEVERITY, "MdlBloat: unable to find anim file %S", name);
            return false;
        }
    }
    uint32_t bytes = 0;
    open->data = FileLock(open->file, &bytes);
    if (!bytes) {
        if (fileId)
            LogPrintA(SKEL_LOG_SEVERITY, "MdlBloat: unable to lock file %x", fileId);
        else
            LogPrintA(SKEL_LOG_SEVERITY, "MdlBloat: unable to lock file %S", name);
        ICloseModelFile(open);
        return false;
    }
    open->riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, open->data);
    if (!open->riff) {
        LogPrintA(SKEL_LOG_SEVERITY, "failed to create riff");
        ICloseModelFile(open);
        return false;
    }
    return true;
}

// The stored form of a source, for its own source list.
bool MdlBloat(const char16_t name[], IModelFile* open) {
    return IOpenModelFile(name, MDL_STREAM_STORED, open);
}

// Whether a loose file's name stays inside its folder: relative, no drive or
// stream colon, and no empty, "." or ".." part (which would also let one
// file go by many names).
bool INameStaysInside(const char16_t name[]) {
    if (!name[0] || !PathIsRelative(name))
        return false;
    const char16_t* part = name;
    for (const char16_t* at = name;; ++at) {
        if (*at == u':')
            return false;
        if (*at && *at != u'\\' && *at != u'/')
            continue;
        const ptrdiff_t length = at - part;
        if (!length || (length == 1 && part[0] == u'.') ||
            (length == 2 && part[0] == u'.' && part[1] == u'.'))
            return false;
        if (!*at)
            return true;
        part = at + 1;
    }
}

bool IWasVisited(const MdlAnimSourceWalk& walk, const char16_t name[]) {
    const char16_t* entry = walk.visited.Data();
    const char16_t* const end = entry + walk.visited.Count();
    while (entry < end) {
        if (!StrCmp(entry, name))
            return true;
        entry += StrLen(entry) + 1;
    }
    return false;
}

void IVisit(MdlAnimSourceWalk* walk, const char16_t name[]) {
    walk->visited.AddRange(name, StrLen(name) + 1);
}

// The name the lineage list keeps for a source: a file id as its path, a
// loose file relative to the model.
bool IAddLineageName(MdlAnimSourceWalk* walk, const char16_t resolved[]) {
    char16_t name[OS_MAX_PATH];
    if (ExtractArchiveFileId(resolved, nullptr)) {
        StrCopy(name, resolved, OS_MAX_PATH);
    } else {
        const char16_t* const relativeTo = walk->modelFileName;
        ASSERT(!PathIsRelative(relativeTo));
        if (!PathMakeRelative(name, 0, relativeTo, 0, resolved, OS_MAX_PATH))
            return false;
    }
    for (const char16_t* unit = name;; ++unit) {
        uint8_t bytes[2];
        ByteStoreLe16(bytes, *unit);
        walk->names.AddRange(bytes, 2);
        if (!*unit)
            break;
    }
    ++walk->nameCount;
    return true;
}

// Whether a source's skeleton can stand in for the model's.
bool ISourceMatches(const MdlAnimSource& model, const MdlAnimSource& source) {
    if (source.modelSignature != model.modelSignature) {
        LogPrintA(SKEL_LOG_SEVERITY, "MdlBloat: Model signatures differ");
        return false;
    }
    if (source.boneCount != model.boneCount) {
        LogPrintA(SKEL_LOG_SEVERITY, "MdlBloat: Animation counts differ");
        return false;
    }
    if (source.visSignature != model.visSignature) {
        LogPrintA(SKEL_LOG_SEVERITY, "MdlBloat: Vis signatures differ");
        return false;
    }
    return true;
}

void ILogNotCombined(const char16_t name[]) {
    char16_t printable[OS_MAX_PATH];
    IMdlPrintableName(name, printable, OS_MAX_PATH);
    LogPrintA(SKEL_LOG_SEVERITY, "failed to combine skeleton %S", printable);
}

bool MdlOpenAnimSkeleton(const char16_t name[], MdlAnimSource* record);
bool MdlBloatAnimSources(const char16_t fileName[], HRiff stored, uint32_t depth, MdlAnimSourceWalk* walk);

// One name of current's source list: checked, opened, compared, taken, and
// its own list followed.
void IAddSource(MdlAnimSourceWalk* walk, const char16_t current[], const char16_t name[], uint32_t depth) {
    char16_t resolved[OS_MAX_PATH];
    if (!IMdlResolveFileName(current, name, resolved)) {
        ILogNotCombined(name);
        return;
    }
    if (IWasVisited(*walk, resolved)) {
        char16_t printable[OS_MAX_PATH];
        IMdlPrintableName(resolved, printable, OS_MAX_PATH);
        LogPrintA(SKEL_LOG_SEVERITY, "MdlBloat: anim file %S already taken, skipped", printable);
        return;
    }
    IVisit(walk, resolved);
    MdlAnimSource record;
    if (!MdlOpenAnimSkeleton(resolved, &record)) {
        LogPrintA(SKEL_LOG_SEVERITY, "MdlBloat: Parse error");
        ILogNotCombined(resolved);
        return;
    }
    if (!ISourceMatches(walk->records[0], record)) {
        ILogNotCombined(resolved);
        return;
    }
    // A merged sequence names its skeleton in one byte.
    if (walk->records.Count() >= MDL_ANIM_SOURCE_MAX) {
        char16_t modelName[OS_MAX_PATH];
        IMdlPrintableName(walk->modelFileName, modelName, OS_MAX_PATH);
        LogPrintA(SKEL_LOG_SEVERITY, "Model (%S): skeleton combines %u sources or more", modelName,
                  MDL_ANIM_SOURCE_MAX);
        walk->failed = true;
        return;
    }
    if (!IAddLineageName(walk, resolved)) {
        ILogNotCombined(resolved);
        return;
    }
    record.index = walk->records.Count();
    walk->records.Add(std::move(record));
    if (depth >= MDL_ANIM_SOURCE_DEPTH_MAX) {
        char16_t printable[OS_MAX_PATH];
        IMdlPrintableName(resolved, printable, OS_MAX_PATH);
        LogPrintA(SKEL_LOG_SEVERITY, "MdlBloat: anim sources of %S not followed past %u files deep",
                  printable, MDL_ANIM_SOURCE_DEPTH_MAX);
        return;
    }
    IModelFile source;
    if (!MdlBloat(resolved, &source))
        return;
    MdlBloatAnimSources(resolved, source.riff, depth + 1, walk);
    ICloseModelFile(&source);
}

// The part of a bloated skeleton chunk a merge needs, walked up to the end
// of its sequences.
} // namespace

bool IMdlSkelReadSource(const uint8_t* chunk, uint32_t bytes, MdlAnimSource* record) {
    ASSERT((chunk || !bytes) && record);
    CByteReader reader(chunk, bytes);
    const uint8_t* header = reader.ReadSpan(BLOATED_HEADER_BYTES);
    if (!header)
        return false;
    record->modelSignature = ByteLoadLe32(header + 12);
    record->visSignature = ByteLoadLe32(header + 16);
    const uint32_t extentCount = ByteLoadLe32(header + 20);
    const uint32_t sequenceCount = ByteLoadLe32(header + 24);
    record->boneCount = ByteLoadLe32(header + 44);
    const uint32_t actionPointCount = ByteLoadLe32(header + 52);
    const uint32_t visTrackCount = ByteLoadLe32(header + 56);
    const uint16_t eventCount = ByteLoadLe16(header + 60);
    reader.Skip((uint64_t)extentCount * EXTENT_BYTES);
    reader.Skip((uint64_t)actionPointCount * ACTION_POINT_BYTES);
    reader.Skip((uint64_t)record->boneCount * BONE_RECORD_BYTES);
    // Each key block and each track takes its head at least, so these walks
    // end with the chunk whatever the counts claim.
    for (uint32_t bone = 0; bone < record->boneCount && !reader.Failed(); ++bone) {
        const uint64_t positions = reader.ReadLe16();
        const uint64_t rotations = reader.ReadLe16();
        const uint64_t scales = reader.ReadLe16();
        reader.Skip(positions * 16 + rotations * 20 + scales * 16);
    }
    for (uint32_t track = 0; track < visTrackCount && !reader.Failed(); ++track) {
        const uint8_t* head = reader.ReadSpan(VIS_TRACK_HEAD_BYTES);
        if (!head)
            break;
        const uint32_t entries = ByteLoadLe32(head + 4);
        if (entries > VIS_TRACK_ENTRY_MAX) {
            LogPrintA(SKEL_LOG_SEVERITY, "PartialSkeleton decomp error");
            return false;
        }
        reader.Skip((uint64_t)entries * 4);
    }
    const uint8_t* times = reader.ReadSpan((uint64_t)eventCount * 4);
    const uint8_t* values = reader.ReadSpan(eventCount);
    const uint8_t* sequences = reader.ReadSpan((uint64_t)sequenceCount * BLOATED_SEQUENCE_BYTES);
    if (reader.Failed())
        return false;
    record->eventTimes.SetCount(eventCount);
    for (uint32_t event = 0; event < eventCount; ++event)
        record->eventTimes[event] = ByteLoadLe32(times + 4 * event);
    record->eventValues.Assign(values, eventCount);
    record->sequences.SetCount(sequenceCount);
    for (uint32_t index = 0; index < sequenceCount; ++index) {
        const uint8_t* in = sequences + (size_t)index * BLOATED_SEQUENCE_BYTES;
        MdlSkelSequence& sequence = record->sequences[index];
        sequence.source = in[0];
        sequence.id = ByteLoadLe32(in + 1);
        sequence.start = ByteLoadLe32(in + 5);
        sequence.end = ByteLoadLe32(in + 9);
        sequence.firstEvent = in[13];
        sequence.endEvent = in[14];
        sequence.value = ByteLoadLe32(in + 15);
        sequence.floatBits = ByteLoadLe32(in + 19);
        // The merge copies each sequence's events by this range.
        if (sequence.firstEvent > sequence.endEvent || sequence.endEvent > eventCount)
            return false;
    }
    return true;
}

namespace {

// Opens the bloated form of the source file name (resolved) and copies what
// the merge needs into record. False, logged, when it cannot be opened or its
// chunk 4001 is not whole.
bool MdlOpenAnimSkeleton(const char16_t name[], MdlAnimSource* record) {
    ASSERT(name && record);
    IModelFile open;
    if (!IOpenModelFile(name, MDL_STREAM_BLOATED, &open))
        return false;
    uint32_t bytes = 0;
    const void* chunk = RiffLockChunk(open.riff, MDL_CHUNK_SKELETON, &bytes);
    bool read = false;
    if (chunk) {
        read = IMdlSkelReadSource((const uint8_t*)chunk, bytes, record);
        RiffUnlockChunk(open.riff, MDL_CHUNK_SKELETON);
    }
    ICloseModelFile(&open);
    return read;
}

// Reads chunk 3005 of stored, the source list of the file fileName, and
// takes each acceptable source, depth first.
bool MdlBloatAnimSources(const char16_t fileName[], HRiff stored, uint32_t depth, MdlAnimSourceWalk* walk) {
    uint32_t bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffLockChunk(stored, MDL_STORED_ANIM_SOURCES, &bytes);
    if (!data)
        return !walk->failed;
    uint32_t count = 0;
    char16_t** names = nullptr;
    if (bytes >= ANIM_SOURCE_LIST_MIN_BYTES && ByteLoadLe32(data) == ANIM_SOURCE_LIST_VERSION)
        IMdlParseStringList(data + 4, bytes - 4, &count, &names);
    RiffUnlockChunk(stored, MDL_STORED_ANIM_SOURCES);
    for (uint32_t index = 0; index < count && !walk->failed; ++index)
        IAddSource(walk, fileName, names[index], depth);
    MemFree(names);
    return !walk->failed;
}

// A merge entry: which record a sequence came from.
struct ISkelMergeEntry {
    uint32_t record;
    const MdlSkelSequence* sequence;
};

} // namespace

bool IMdlResolveFileName(const char16_t current[], const char16_t name[], char16_t resolved[]) {
    ASSERT(current && name && resolved);
    resolved[0] = 0;
    if (const FileId fileId = ExtractArchiveFileId(name, nullptr)) {
        FileMakeIdPath(resolved, OS_MAX_PATH, fileId);
        return true;
    }
    char16_t printable[OS_MAX_PATH];
    IMdlPrintableName(current, printable, OS_MAX_PATH);
    // Downloaded files must never make the program read a file of the disk.
    if (ExtractArchiveFileId(current, nullptr)) {
        LogPrintA(SKEL_LOG_SEVERITY,
                  "Model (%S): file name '%S' refused: an archive file names files by id only", printable,
                  name);
        return false;
    }
    ASSERT(!PathIsRelative(current));
    if (!INameStaysInside(name)) {
        LogPrintA(SKEL_LOG_SEVERITY, "Model (%S): file name '%S' refused: it leaves the model's folder",
                  printable, name);
        return false;
    }
    char16_t folder[OS_MAX_PATH];
    if (!PathGetDirectory(folder, current, OS_MAX_PATH) || !PathJoin(resolved, folder, name, OS_MAX_PATH)) {
        LogPrintA(SKEL_LOG_SEVERITY, "Model (%S): file name '%S' refused: the path is too long", printable,
                  name);
        return false;
    }
    return true;
}

void IMdlPrintableName(const char16_t name[], char16_t printable[], unsigned chars) {
    ASSERT(name && printable && chars);
    if (const FileId fileId = ExtractArchiveFileId(name, nullptr))
        StrPrintf(printable, chars, u"%#08x", fileId);
    else
        StrCopy(printable, name, chars);
}

bool IMdlSkelTakeSources(HRiff stored, MdlAnimSourceWalk* walk) {
    ASSERT(stored && walk);
    ASSERT(walk->records.Count() == 1 && walk->modelFileName);
    IVisit(walk, walk->modelFileName);
    return MdlBloatAnimSources(walk->modelFileName, stored, 1, walk);
}

bool IMdlSkelCombine(const char16_t modelName[], const TArray<MdlAnimSource>& records,
                     TArray<MdlSkelSequence>* sequences, TArray<uint32_t>* eventTimes,
                     TArray<uint8_t>* eventValues) {
    ASSERT(modelName && sequences && eventTimes && eventValues);
    TArray<ISkelMergeEntry> entries;
    for (uint32_t record = 0; record < records.Count(); ++record) {
        for (const MdlSkelSequence& sequence : records[record].sequences) {
            // A source's sequences taken from its own sources come with
            // those sources, which the walk visits itself.
            if (sequence.source)
                continue;
            if (!sequence.id) {
                LogPrintA(SKEL_LOG_SEVERITY, "Model (%S): skeleton sequence of id 0", modelName);
                return false;
            }
            entries.Add({record, &sequence});
        }
    }
    if (!entries.Count()) {
        LogPrintA(SKEL_LOG_SEVERITY, "Model (%S): skeleton has no sequence to combine", modelName);
        return false;
    }
    // Stable: within one id the records stay in walk order, the model first.
    std::stable_sort(entries.begin(), entries.end(), [](const ISkelMergeEntry& a, const ISkelMergeEntry& b) {
        return a.sequence->id < b.sequence->id;
    });
    sequences->Clear();
    eventTimes->Clear();
    eventValues->Clear();
    uint32_t winner = 0;
    for (uint32_t index = 0; index < entries.Count(); ++index) {
        const ISkelMergeEntry& entry = entries[index];
        if (!index || entry.sequence->id != entries[index - 1].sequence->id)
            winner = entry.record;
        else if (entry.record != winner)
            continue;
        if (sequences->Count() == MDL_SKEL_SEQUENCE_MAX) {
            LogPrintA(SKEL_LOG_SEVERITY, "skeleton exceeds maximum sequences after combination");
            break;
        }
        const MdlAnimSource& record = records[entry.record];
        MdlSkelSequence sequence = *entry.sequence;
        if (sequence.firstEvent > sequence.endEvent || sequence.endEvent > record.eventTimes.Count()) {
            LogPrintA(SKEL_LOG_SEVERITY, "Model (%S): skeleton sequence %u names events past its skeleton's",
                      modelName, sequence.id);
            return false;
        }
        const uint32_t first = eventTimes->Count();
        const uint32_t count = (uint32_t)(sequence.endEvent - sequence.firstEvent);
        // A merged sequence counts its events in bytes.
        if (first + count > MDL_SKEL_EVENT_MAX) {
            LogPrintA(SKEL_LOG_SEVERITY, "Model (%S): skeleton exceeds maximum events after combination",
                      modelName);
            return false;
        }
        eventTimes->AddRange(record.eventTimes.Data() + sequence.firstEvent, count);
        eventValues->AddRange(record.eventValues.Data() + sequence.firstEvent, count);
        ASSERT(record.index < MDL_ANIM_SOURCE_MAX);
        sequence.source = (uint8_t)record.index;
        sequence.firstEvent = (uint8_t)first;
        sequence.endEvent = (uint8_t)(first + count);
        sequences->Add(sequence);
    }
    ASSERT(eventTimes->Count() == eventValues->Count());
    return true;
}
