// Texture objects and the texture-data interface, for the layer's texture
// stores (2D textures, cube textures, texture sheets), materials and devices.
#pragma once

#include "engine/gr/grint.h"
#include "engine/gr/grtexobj.h"

#include "base/rtl/coord.h"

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
