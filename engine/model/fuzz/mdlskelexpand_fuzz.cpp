// Skeleton expansion on arbitrary bytes. The first byte chooses what the rest
// is: 0 a stored skeleton chunk, expanded alone; 1 a bloated skeleton chunk
// as an animation source gives it, read and merged with itself; 2 a file
// name a source list gives (UTF-16), resolved for a loose model and for one
// of the archive. A chunk the expansion refuses leaves nothing written; one
// it takes gives a whole bloated header and the extents its header counts.
// A name is refused or names an archive file or a file inside the loose
// model's folder, never one above it.

#include "engine/model/mdlfile.h"
#include "engine/model/mdlskelexpand.h"
#include "engine/model/mdlskelexpandint.h"

#include "base/os/core/err.h"
#include "base/os/path.h"
#include "base/rtl/file.h"
#include "base/rtl/core/str.h"
#include "base/rtl/core/bytes.h"
#include "base/services/riff.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void IFuzzStored(const std::vector<uint8_t>& bytes) {
    static const char16_t s_modelName[] = {0x100, 0x101, 0};
    const HRiff stored = RiffCreate(MDL_RIFF_TYPE_MODEL);
    TArray<uint8_t> bloated;
    TArray<uint8_t> extents;
    TArray<uint8_t> names;
    uint32_t flagsWord = 0;
    uint32_t extentCount = 0;
    uint32_t sourceCount = 0;
    const uint8_t* start = bytes.empty() ? nullptr : bytes.data();
    const bool ok = MdlBloatSkeleton(start, start + bytes.size(), &bloated, s_modelName, &flagsWord,
                                     &extentCount, stored, &extents, &sourceCount, &names);
    RiffClose(stored);
    ASSERT(!sourceCount && !names.Count());
    if (!ok || bytes.size() < 5) {
        ASSERT(!bloated.Count() && !extents.Count());
        return;
    }
    ASSERT(bloated.Count() >= 88);
    ASSERT((uint64_t)extentCount * 16 == extents.Count());
    ASSERT(ByteLoadLe32(bloated.Data() + 20) == extentCount);
}

void IFuzzSource(const std::vector<uint8_t>& bytes) {
    TArray<MdlAnimSource> records;
    records.Add(MdlAnimSource());
    if (!IMdlSkelReadSource(bytes.empty() ? nullptr : bytes.data(), (uint32_t)bytes.size(), &records[0]))
        return;
    for (const MdlSkelSequence& sequence : records[0].sequences)
        ASSERT(sequence.firstEvent <= sequence.endEvent &&
               sequence.endEvent <= records[0].eventTimes.Count());
    MdlAnimSource copy;
    copy.index = 1;
    copy.eventTimes.Assign(records[0].eventTimes.Data(), records[0].eventTimes.Count());
    copy.eventValues.Assign(records[0].eventValues.Data(), records[0].eventValues.Count());
    copy.sequences.Assign(records[0].sequences.Data(), records[0].sequences.Count());
    records.Add(std::move(copy));
    TArray<MdlSkelSequence> sequences;
    TArray<uint32_t> times;
    TArray<uint8_t> values;
    if (!IMdlSkelCombine(u"fuzz", records, &sequences, &times, &values))
        return;
    ASSERT(times.Count() == values.Count() && times.Count() <= MDL_SKEL_EVENT_MAX);
    for (uint32_t index = 0; index < sequences.Count(); ++index) {
        // The model's own win every id: no sequence of the copy is kept.
        ASSERT(sequences[index].source == 0);
        ASSERT(!index || sequences[index - 1].id <= sequences[index].id);
        ASSERT(sequences[index].endEvent <= times.Count());
    }
}

// Whether a resolved path lies inside folder: it starts with it, and no
// part after it is empty, "." or "..".
bool IIsInside(const char16_t path[], const char16_t folder[]) {
    const unsigned length = StrLen(folder);
    if (StrCmp(path, folder, length))
        return false;
    const char16_t* part = path + length;
    for (const char16_t* at = part;; ++at) {
        if (*at && *at != u'\\' && *at != u'/')
            continue;
        const ptrdiff_t units = at - part;
        if (!units || (part[0] == u'.' && (units == 1 || (units == 2 && part[1] == u'.'))))
            return false;
        if (!*at)
            return true;
        part = at + 1;
    }
}

void IFuzzName(const std::vector<uint8_t>& bytes) {
    std::vector<char16_t> name(bytes.size() / 2 + 1, 0);
    for (size_t unit = 0; unit + 1 < name.size(); ++unit)
        name[unit] = (char16_t)ByteLoadLe16(bytes.data() + 2 * unit);
    static const char16_t s_looseModel[] = u"\\models\\a.mdl";
    static const char16_t s_looseFolder[] = u"\\models\\";
    static const char16_t s_archiveModel[] = {0x100, 0x101, 0};
    char16_t resolved[OS_MAX_PATH];
    if (IMdlResolveFileName(s_looseModel, name.data(), resolved))
        ASSERT(ExtractArchiveFileId(resolved, nullptr) || IIsInside(resolved, s_looseFolder));
    if (IMdlResolveFileName(s_archiveModel, name.data(), resolved))
        ASSERT(ExtractArchiveFileId(resolved, nullptr));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0x1000000)
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 3) {
    case 0:
        IFuzzStored(bytes);
        break;
    case 1:
        IFuzzSource(bytes);
        break;
    default:
        IFuzzName(bytes);
        break;
    }
    return 0;
}
