// Kernel registries of the image library.
//
// Every per-format operation of the image library (blitters, flips, colour
// adjusters, mip kernels, unpackers) is a static object of one of the abstract
// kernel classes below. Its constructor registers it, before main, in its
// family's registry under a hash of its key fields; a lookup compares the key
// fields themselves, so keys that share a hash never mix.
//
//     class CBltRgb565FromArgb : public CImgBlt {
//     public:
//         CBltRgb565FromArgb () : CImgBlt(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0) {}
//         void Blt (...) const override;
//     };
//     CBltRgb565FromArgb s_bltRgb565FromArgb;  // not const: its links change
//
// A family's registry is built at its first registration, so the order of
// static initialisers across files and libraries does not matter. Nothing
// registers after start-up: lookups then read without locks on any thread.
// At exit each object takes itself out when it is destroyed; the registries,
// complete before any of their objects was, are destroyed after all of them.
// A key registers once (asserted), so a lookup never depends on link order.
#pragma once

#include "base/rtl/core/coord.h"
#include "base/rtl/core/hash.h"

#include <cstdint>

// Kernel families, for ImgKernelGetCount.
enum : uint32_t {
    IMG_KERNEL_BLT = 0,
    IMG_KERNEL_FLIP = 1,
    IMG_KERNEL_ADJUST = 2,
    IMG_KERNEL_MIP = 3,
    IMG_KERNEL_UNPACK = 4,
    IMG_KERNEL_FAMILIES = 5,
};

// Blit flags, which are also the blitter registry's mode. The two preserve
// flags never come together: modes run from 0 to 5.
enum : uint32_t {
    GR_BLT_BLEND = 0x1,               // blend the source over the destination by the source alpha
    GR_BLT_PRESERVE_DEST_ALPHA = 0x2, // write colour only
    GR_BLT_PRESERVE_DEST_RGB = 0x4,   // write alpha only
    IMG_BLT_MODES = 6,
};

// The link by which a registry holds a kernel object.
class CImgKernel {
public:
    CImgKernel(const CImgKernel&) = delete;
    CImgKernel& operator=(const CImgKernel&) = delete;

    bool IsRegistered() const { return m_hashLink.m_linkToFull.IsLinked(); }

protected:
    CImgKernel() = default;
    // The link's destructor takes the object out of its registry.
    ~CImgKernel() = default;

private:
    friend class CImgRegistry;
    THashLink m_hashLink;
};

// One family's hash table: 8 slots at first, doubling up to 1024.
class CImgRegistry {
public:
    CImgRegistry();
    CImgRegistry(const CImgRegistry&) = delete;
    CImgRegistry& operator=(const CImgRegistry&) = delete;

    void Insert(CImgKernel* kernel, uint32_t hashValue);
    void Remove(CImgKernel* kernel) { m_hash.Remove(kernel); }

    // The first object stored under hashValue for which equals(const
    // CImgKernel&) holds; null when none does.
    template <class Equals>
    const CImgKernel* Find(uint32_t hashValue, Equals&& equals) const {
        return m_hash.Find(hashValue, equals);
    }

    uint32_t GetCount() const;
    uint32_t GetSlotCount() const { return m_hash.SlotCount(); }

private:
    THash<CImgKernel> m_hash;
};

// Objects registered in a family's registry.
uint32_t ImgKernelGetCount(uint32_t family);

// ---------------------------------------------------------------------------
// Blitters: convert a rectangle of pixels between two formats, keyed by
// (destination format, source format, mode).

class CImgBlt : public CImgKernel {
public:
    // destBits and sourceBits point at the rectangle's first pixel (or 4 x 4
    // block); the palettes are given for P 8 sides, destMatcher (the inverse
    // table of destPalette, imgpal.h) for a P 8 destination; a pitch is the
    // bytes from one row (row of blocks) to the next; dims is the extent in
    // pixels, the same on both sides. Sides must not overlap. A kernel writes
    // only inside the destination rectangle and keeps no state.
    virtual void Blt(void* destBits, const uint32_t* destPalette, const uint8_t* destMatcher,
                     uint32_t destPitch, const void* sourceBits, const uint32_t* sourcePalette,
                     uint32_t sourcePitch, const Coord2u& dims) const = 0;

    const uint32_t m_destFormat;
    const uint32_t m_sourceFormat;
    const uint32_t m_mode;

protected:
    CImgBlt(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode);
    ~CImgBlt() = default;
};

const CImgBlt* ImgBltFind(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode);

// ---------------------------------------------------------------------------
// Flips: mirror one level in place, keyed by (kind, horizontal, vertical). The
// kind is the bits per pixel of an uncompressed format (8, 16, 24, 32) or the
// block layout of a compressed one (0 to 3).

class CImgFlip : public CImgKernel {
public:
    // bits is the level's first pixel or block, dims its extent in pixels,
    // pitch the bytes from one row (row of blocks) to the next.
    virtual void Flip(void* bits, const Coord2u& dims, uint32_t pitch) const = 0;

    const uint32_t m_kind;
    const uint32_t m_horizontal; // 0 or 1
    const uint32_t m_vertical;   // 0 or 1

protected:
    CImgFlip(uint32_t kind, uint32_t horizontal, uint32_t vertical);
    ~CImgFlip() = default;
};

const CImgFlip* ImgFlipFind(uint32_t kind, uint32_t horizontal, uint32_t vertical);

// ---------------------------------------------------------------------------
// Colour adjusters: apply a colour matrix to one level in place, keyed by
// pixel format.

class CImgAdjust : public CImgKernel {
public:
    // pixels: the level's contiguous pixels (or blocks); matrix: 3 rows of 4
    // in 16.16 fixed point, rows yielding blue, green and red.
    virtual void Adjust(void* pixels, const Coord2u& dims, const int32_t matrix[12]) const = 0;

    const uint32_t m_format;

protected:
    explicit CImgAdjust(uint32_t format);
    ~CImgAdjust() = default;
};

const CImgAdjust* ImgAdjustFind(uint32_t format);

// ---------------------------------------------------------------------------
// Mip kernels: halve a level into the next, keyed by pixel format.

class CImgMip : public CImgKernel {
public:
    // dest and source point at the first pixel (or block) of the new level
    // and of the level above; nextDims is the new level's size; a pitch of 0
    // is the level's natural pitch.
    virtual void ShrinkXY(void* dest, uint32_t destPitch, const Coord2u& nextDims, const void* source,
                          uint32_t sourcePitch) const = 0;
    virtual void ShrinkX(void* dest, uint32_t destPitch, const Coord2u& nextDims, const void* source,
                         uint32_t sourcePitch) const = 0;
    virtual void ShrinkY(void* dest, uint32_t destPitch, const Coord2u& nextDims, const void* source,
                         uint32_t sourcePitch) const = 0;

    const uint32_t m_format;

protected:
    explicit CImgMip(uint32_t format);
    ~CImgMip() = default;
};

const CImgMip* ImgMipFind(uint32_t format);

// ---------------------------------------------------------------------------
// Unpackers: expand one half of the alpha range over the whole range in
// place, keyed by (pixel format, selector): selector 1 the low half, 0 the
// high half.

class CImgUnpack : public CImgKernel {
public:
    // pixels: the level's contiguous pixels (or blocks).
    virtual void Unpack(void* pixels, const Coord2u& dims) const = 0;

    const uint32_t m_format;
    const uint32_t m_selector; // 0 or 1

protected:
    CImgUnpack(uint32_t format, uint32_t selector);
    ~CImgUnpack() = default;
};

const CImgUnpack* ImgUnpackFind(uint32_t format, uint32_t selector);
