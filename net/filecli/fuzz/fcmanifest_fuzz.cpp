// Peer bytes as a manifest, and as a stored form checked against an entry.
// A manifest that decodes must keep every limit, find each of its entries
// and encode to bytes that decode to the same entries; the stored-form check
// must walk any trailer within its bytes.

#include "net/filecli/fcproto.h"

#include "base/rtl/exe/exearchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4 << 20))
        return 0;
    FcManifest manifest;
    if (FcManifestDecode(data, (uint32_t)size, &manifest) == FC_ERROR_NONE) {
        if (FcManifestCheck(manifest) != FC_ERROR_NONE)
            abort();
        for (uint32_t i = 0; i < manifest.entries.Count(); ++i) {
            const FcManifestEntry& entry = manifest.entries[i];
            if (FcManifestFind(manifest, entry.fileId, entry.stream) != &entry)
                abort();
        }
        TArray<uint8_t> encoded;
        FcManifest again;
        if (!FcManifestEncode(manifest, &encoded) ||
            FcManifestDecode(encoded.Data(), encoded.Count(), &again) != FC_ERROR_NONE ||
            again.entries.Count() != manifest.entries.Count() || encoded.Count() != size)
            abort();
    }
    // The same bytes as a stored form with a size trailer.
    if (size >= EXE_ARCHIVE_SIZE_TRAILER_BYTES) {
        FcManifestEntry entry;
        FcManifestEntryMake(1, 0, 0, data, (uint32_t)size, EXE_ARCHIVE_SIZE_TRAILER_BYTES, &entry);
        FcCheckStored(entry, data, (uint32_t)size);
    }
    return 0;
}
