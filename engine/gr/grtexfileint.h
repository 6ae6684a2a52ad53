// Texture file records, shared by the 2D and the cube texture stores: the
// link between a texture data and the image file it loads from, the store's
// cache of them by name and mip key, and its asset loader, which works
// through the files still to be decoded a little per frame.
#pragma once

#include "engine/asset/asset.h"
#include "engine/gr/grtexobjint.h"

#include "base/rtl/file.h"
#include "base/rtl/core/hash.h"

// A decoded image file: one chain of levels (void**) for a 2D texture, six
// of them (void***) for a cube texture. GrImageFree frees either.
struct CIGrTextureFileImage {
    void* bits = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
};

// What differs between the stores' file records: how a file decodes, how
// the data takes the result, and the words of the load problems: notFound
// takes the name (%s), damaged the name and one of the three problems (%s
// each). A table rather than virtual operations: the record stays a plain
// structure that the intrusive cache can link.
struct CIGrTextureFileKind {
    // False, with no bits, when the contents are not an image of the kind.
    bool (*decode)(uint32_t bytes, const void* contents, CIGrTextureFileImage* image);
    // The data takes the decoded image and its memory.
    void (*setImage)(CIGrTextureData* data, const CIGrTextureFileImage& image);
    void (*setPlaceholder)(CIGrTextureData* data);
    const char16_t* notFound;
    const char16_t* damaged;
    const char16_t* unrecognized;
    const char16_t* tooSmall;
    const char16_t* notPowerOfTwo;
};

struct CIGrTextureFileStore;

// One texture data's image file. The record sits in its store's cache while
// the data lives (an edited data leaves it) and holds its request of the
// store's asset loader, pending until the file is decoded; a 2D data whose
// driver dropped the system copy makes it pending again to decode the file
// once more.
struct CIGrTextureFile {
    CIGrTextureFile(CIGrTextureFileStore* store, const char16_t name[], uint32_t mipKey,
                    CIGrTextureData* data);
    ~CIGrTextureFile();
    CIGrTextureFile(const CIGrTextureFile&) = delete;
    CIGrTextureFile& operator=(const CIGrTextureFile&) = delete;

    // Asks for the file and tries it once at once. False when it is missing
    // for good (logged; the data then shows the placeholder).
    bool Start();
    bool IsPending() const;
    // Pending with its file open, so that completing it reads the file.
    bool IsOpen() const;
    // Reads and decodes the file now, waiting for the read.
    void Complete();
    // Pending again (or still), behind every other pending record.
    void MoveToTail();

    CIGrTextureFileStore* m_store;
    char16_t* m_name;
    uint32_t m_mipKey;
    CIGrTextureData* m_data;
    AssetRequest m_request = ASSET_REQUEST_NONE;
    bool m_missing = false;
    THashLink m_hashLink;
};

// One store's records and loader. Destroyed at exit: the records still
// linked are unlinked, never freed, and the loader is left as it is.
struct CIGrTextureFileStore {
    CIGrTextureFileStore(const CIGrTextureFileKind& kind, uint32_t pollFrames, uint32_t bytesPerFrame);

    // Made on first use: the stores are static, made before the allocator
    // may be used.
    CAssetLoader* GetLoader();

    const CIGrTextureFileKind& m_kind;
    // A pending file is tried at most once every m_pollFrames frames, and a
    // frame stops trying once it has decoded m_bytesPerFrame bytes.
    const uint32_t m_pollFrames;
    const uint32_t m_bytesPerFrame;
    const AssetKind m_assetKind;
    CAssetLoader* m_loader = nullptr;
    HASH_DECLARE(CIGrTextureFile, m_hashLink) m_files;
};

// The store's record of name (any letter case) and mip key, else null.
CIGrTextureFile* IGrTextureFileFind(const CIGrTextureFileStore& store, const char16_t name[],
                                    uint32_t mipKey);
// The end-of-frame work of a store: the pending files due are tried, oldest
// attempt first, within the frame's byte budget. False when one of them was
// found missing.
bool IGrTextureFileProcessFrame(CIGrTextureFileStore* store);
uint32_t IGrTextureFileGetPendingCount(const CIGrTextureFileStore& store);
