// Texture objects and the texture-data interface, for the layer's texture
// stores (2D textures, cube textures, texture sheets), materials and devices.
#pragma once

#include "engine/gr/grint.h"
#include "engine/gr/grtexobj.h"
#include "engine/gr/img/imgfmt.h"

#include "base/rtl/core/coord.h"

class CIGrTexture;

// What a texture object sees of its texture data. 2D and cube textures
// implement it; the data is an id object of type DDI_ID_TEXTURE, so the
// driver names it by id. The data's own reference count covers its owners
// (one reference each) and whatever else holds it.
class CIGrTextureData : public CIGrIdObject {
public:
    CIGrTextureData() : CIGrIdObject(DDI_ID_TEXTURE) {}

    // Adds a reference and one owner; a read-only owner is the one object
    // that all unmodifiable users share.
    virtual void AddOwner(CIGrTexture* texture, bool readOnly) = 0;
    // The owner leaves and drops its reference (which may be the last).
    virtual void RemoveOwner(CIGrTexture* texture) = 0;
    // The driver holds the texture: the system copy may go.
    virtual void ReleaseBits() = 0;
    // A new data with these flags showing the same image, without
    // references: the caller becomes its owner.
    virtual CIGrTextureData* Clone(uint32_t flags) = 0;
    // Finishes a pending load and every queued edit at once.
    virtual void Complete() = 0;
    // What the driver builds its copy from.
    virtual void GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) = 0;
    virtual uint32_t GetFlags() const = 0;
    // GR_FORMATS while there is no image.
    virtual uint32_t GetFormat() = 0;
    // DDI_TEXTURE_2D or DDI_TEXTURE_CUBE. (GetType is the id type.)
    virtual uint32_t GetTextureType() const = 0;
    virtual bool IsReady() const = 0;
    // True when the caller's object owns the data alone and may edit it in
    // place; false when it must take a copy first.
    virtual bool PrepareModify() = 0;
    virtual void SaveFile(const char16_t path[]) = 0;
};

// The owners of a store's texture data: how many texture objects show it,
// and the read-only one that all unmodifiable users share.
struct CIGrTextureOwners {
    // Counts texture in and gives data the owner's reference. Data without
    // GR_TEXTURE_ENABLE_MODIFICATION (in flags) has one owner at most.
    void Add(CIGrTextureData* data, CIGrTexture* texture, bool readOnly, uint32_t flags);
    // Counts texture out; the caller drops the owner's reference.
    void Remove(const CIGrTexture* texture);

    uint32_t m_count = 0;
    CIGrTexture* m_readOnly = nullptr;
};

// Called as a texture object is destroyed, before it leaves its data.
using GrTextureReleaseProc = void (*)(CIGrTexture* texture, void* userData);

// The object behind an HGrTexture: the data it shows (as one of its owners)
// and an optional release callback.
class CIGrTexture : public CRefObject {
public:
    CIGrTexture(CIGrTextureData* data, bool readOnly);
    ~CIGrTexture() override;

    CIGrTextureData* Data() const { return m_data; }

private:
    friend void IGrTextureMakeUnique(CIGrTexture* texture);
    friend void IGrTextureSetReleaseCallback(CIGrTexture* texture, GrTextureReleaseProc callback,
                                             void* userData);

    CIGrTextureData* m_data;
    GrTextureReleaseProc m_releaseCallback = nullptr;
    void* m_userData = nullptr;
};

// A texture object on data, without references yet.
CIGrTexture* IGrTextureCreateObject(CIGrTextureData* data, bool readOnly);
// A new handle holding one reference on the object.
HGrTexture IGrTextureCreateHandle(CIGrTexture* texture);
// The same under another handle type name (cube textures); the access key
// is the texture objects' one.
HHandle IGrTextureCreateHandleOfType(CIGrTexture* texture, const char typeName[]);
// The object of a handle; a null handle asserts "texturePtr".
CIGrTexture* IGrTextureFromHandle(HGrTexture texture);
void IGrTextureAddRef(CIGrTexture* texture);
// Drops one reference; the last destroys the object.
void IGrTextureRelease(CIGrTexture* texture);

// Copy-on-write before an edit: an object sharing its data moves to a
// private copy of it.
void IGrTextureMakeUnique(CIGrTexture* texture);
void IGrTextureSetReleaseCallback(CIGrTexture* texture, GrTextureReleaseProc callback, void* userData);
void IGrTextureComplete(CIGrTexture* texture);
uint32_t IGrTextureGetId(const CIGrTexture* texture);
uint32_t IGrTextureGetType(const CIGrTexture* texture);
bool IGrTextureIsReady(const CIGrTexture* texture);
// Copies taken by IGrTextureMakeUnique since start-up: materials notice
// replaced data by it.
uint32_t IGrTextureGetCopyCount();

// The request-th format the driver may try for an image of format: format
// itself for request 0, then the fallbacks in order of preference;
// GR_FORMATS when there is none (always for format GR_FORMATS).
uint32_t IGrTextureGetFallbackFormat(uint32_t format, uint32_t request);

// The live texture data of a driver id; a dead id logs and is fatal.
CIGrTextureData* IGrTextureDataFromId(uint32_t textureId);

// ---------------------------------------------------------------------------
// Shared by the texture stores (2D and cube textures)

// The missing-texture placeholder: a white 4 x 4 DXT1 image; this one block
// is its level 0 and what the driver gets of any level of a texture
// without bits.
constexpr uint32_t GR_TEXTURE_PLACEHOLDER_FORMAT = GR_FORMAT_DXT1;
constexpr uint32_t GR_TEXTURE_PLACEHOLDER_SIZE = 4;
inline constexpr uint8_t GR_TEXTURE_PLACEHOLDER_BLOCK[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The flags a texture data keeps of its creation flags: the transfer flag
// goes, cursors and render targets have one level, one level means full
// detail, and modifiable textures keep their system copy.
uint32_t IGrTextureNormaliseFlags(uint32_t flags);
// The level count of an image of dims: the requested count when there is
// one and GR_TEXTURE_FORCE_MIP_LEVELS is set, else 1 with
// GR_TEXTURE_NO_MIPMAPS, else the full chain.
uint32_t IGrTextureCalcLevels(uint32_t levels, uint32_t flags, const Coord2u& dims);
// Level dims, at least 1 x 1.
Coord2u IGrTextureLevelDims(const Coord2u& dims, uint32_t level);

// What is wrong with the dims of an image a texture should show.
enum : uint32_t {
    GR_TEXTURE_DIMS_OK = 0,
    GR_TEXTURE_DIMS_TOO_SMALL = 1,   // below 4 either way
    GR_TEXTURE_DIMS_NOT_POWER_2 = 2, // either is not a power of two
};
uint32_t IGrTextureCheckDims(const Coord2u& dims);
