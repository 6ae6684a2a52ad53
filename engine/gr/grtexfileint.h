// Texture file records, shared by the 2D and the cube texture stores: the
// link between a texture data and the image file it loads from, the store's
// cache of them by name and mip key, and its pending list of the files still
// to be decoded, worked through a little per frame.
#pragma once

#include "engine/gr/grtexobjint.h"

#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"

// A decoded image file: one chain of levels (void**) for a 2D texture, six
// of them (void***) for a cube texture. GrImageFree frees either.
struct CIGrTextureFileImage {
    void* bits = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
};

// What differs between the stores' file records: how a file decodes, how
// the data takes the result, and the words of the load problems (each with
// one %s for the name). A table rather than virtual operations: the record
// stays a plain structure that the intrusive cache and list can link.
struct CIGrTextureFileKind {
    // False, with no bits, when the contents are not an image of the kind.
    bool (*decode)(uint32_t bytes, const void* contents, CIGrTextureFileImage* image);
    // The data takes the decoded image and its memory.
    void (*setImage)(CIGrTextureData* data, const CIGrTextureFileImage& image);
    void (*setPlaceholder)(CIGrTextureData* data);
    const char16_t* notFound;
    const char16_t* unrecognized;
    const char16_t* tooSmall;
    const char16_t* notPowerOfTwo;
};

struct CIGrTextureFileStore;

// One texture data's image file. The record sits in its store's cache while
// the data lives (an edited data leaves it) and on the store's pending list,
// oldest attempt first, until the file is decoded; a 2D data whose driver
// dropped the system copy puts it back to decode the file again.
struct CIGrTextureFile {
    CIGrTextureFile(CIGrTextureFileStore* store, const char16_t name[], uint32_t mipKey,
                    CIGrTextureData* data);
    ~CIGrTextureFile();
    CIGrTextureFile(const CIGrTextureFile&) = delete;
    CIGrTextureFile& operator=(const CIGrTextureFile&) = delete;

    // One load attempt; force reads a file that is not ready yet. False only
    // when the file is missing for good (the data then shows the
    // placeholder). bytesDecoded adds the bytes of a file decoded.
    bool Load(bool force, uint32_t* bytesDecoded);
    bool IsPending() const { return m_pendingLink.IsLinked(); }
    // Pending again (or still), behind every other pending record.
    void MoveToTail();
    // Logs a load problem and gives the data the placeholder.
    void Report(const char16_t message[]);

    CIGrTextureFileStore* m_store;
    char16_t* m_name;
    uint32_t m_mipKey;
    uint32_t m_lastAttempt;
    CIGrTextureData* m_data;
    HFile m_file = nullptr;
    THashLink m_hashLink;
    TLink m_pendingLink;
};

// One store's records and loader rules. Destroyed at exit: the records
// still linked are unlinked, never freed.
struct CIGrTextureFileStore {
    CIGrTextureFileStore(const CIGrTextureFileKind& kind, uint32_t pollFrames, uint32_t bytesPerFrame)
        : m_kind(kind), m_pollFrames(pollFrames), m_bytesPerFrame(bytesPerFrame) {}

    const CIGrTextureFileKind& m_kind;
    // A pending file is tried at most once every m_pollFrames frames, and a
    // frame stops trying once it has decoded m_bytesPerFrame bytes.
    const uint32_t m_pollFrames;
    const uint32_t m_bytesPerFrame;
    uint32_t m_frame = 0;
    HASH_DECLARE(CIGrTextureFile, m_hashLink) m_files;
    LIST_DECLARE(CIGrTextureFile, m_pendingLink) m_pending;
};

// The store's record of name (any letter case) and mip key, else null.
CIGrTextureFile* IGrTextureFileFind(const CIGrTextureFileStore& store, const char16_t name[],
                                    uint32_t mipKey);
// The end-of-frame work of a store: the pending files due are tried, oldest
// attempt first, within the frame's byte budget. False when one of them was
// found missing.
bool IGrTextureFileProcessFrame(CIGrTextureFileStore* store);
uint32_t IGrTextureFileGetPendingCount(const CIGrTextureFileStore& store);
