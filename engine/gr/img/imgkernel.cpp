// Kernel registries of the image library.

#include "engine/gr/img/imgkernel.h"

#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

#include <cstddef>

namespace {

// Every family's table starts with 8 slots and doubles up to this many.
constexpr uint32_t KERNEL_SLOT_LIMIT = 1024;

// Built by the first kernel that registers, in whatever file or library its
// static initialiser runs, and therefore destroyed after the last kernel.
CImgRegistry& IRegistry(uint32_t family) {
    // The first call for any family builds all the registries together, so a lookup or count made
    // before the first registration sees an empty table.
    static CImgRegistry s_registries[IMG_KERNEL_FAMILIES];
    ASSERT(family < IMG_KERNEL_FAMILIES);
    return s_registries[family];
}

// Format numbers need 5 bits, so the key is only a hash.
uint32_t IBltHash(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode) {
    // Destination formats of 8 and up spill into the source's bits: destination 8 from source 0
    // and destination 0 from source 1 both give 64 in mode 0.
    return ((sourceFormat << 3) | destFormat) << 3 | mode;
}

// The horizontal and the vertical object of a kind share the hash.
uint32_t IFlipHash(uint32_t kind, uint32_t horizontal, uint32_t vertical) {
    // Kinds 8, 16, 24 and 32 shifted by two are multiples of 32 with equal low bits; mixing in the
    // high bit position varies those bits. Smaller kinds skip it, which also keeps kind 0, with no
    // bit set, out of the call.
    const uint32_t high = kind >= 8 ? MathHighBitPos(kind) : 0;
    return (vertical + horizontal) ^ (kind << 2) ^ high;
}

uint32_t IUnpackHash(uint32_t format, uint32_t selector) {
    // Format 3 with selector 1 and format 6 with selector 0 both hash to 6, and format 0 hashes to
    // 0 for either selector.
    return selector ? format << 1 : format;
}

} // namespace

// The link sits in the common base class, so one offset serves the kernels of every family.
CImgRegistry::CImgRegistry() : m_hash(offsetof(CImgKernel, m_hashLink), KERNEL_SLOT_LIMIT) {}

void CImgRegistry::Insert(CImgKernel* kernel, uint32_t hashValue) {
    ASSERT(kernel);
    // A kernel has a single link, so it can be in only one table at a time.
    ASSERT(!kernel->IsRegistered());
    m_hash.Insert(kernel, hashValue);
}

uint32_t CImgRegistry::GetCount() const {
    uint32_t count = 0;
    // Counting walks the links, so no stored counter has to follow kernels that unlink themselves
    // on destruction.
    for (const CImgKernel* kernel = m_hash.Head(); kernel; kernel = m_hash.Next(kernel))
        ++count;
    return count;
}

uint32_t ImgKernelGetCount(uint32_t family) {
    return IRegistry(family).GetCount();
}

// ---------------------------------------------------------------------------
// Blitters

CImgBlt::CImgBlt(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode)
    : m_destFormat(destFormat), m_sourceFormat(sourceFormat), m_mode(mode) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(mode < IMG_BLT_MODES);
    // This must come before the insertion, after which the lookup would find this very object.
    ASSERT(!ImgBltFind(destFormat, sourceFormat, mode));
    IRegistry(IMG_KERNEL_BLT).Insert(this, IBltHash(destFormat, sourceFormat, mode));
}

const CImgBlt* ImgBltFind(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode) {
    const CImgKernel* const found =
        IRegistry(IMG_KERNEL_BLT)
            .Find(IBltHash(destFormat, sourceFormat, mode), [&](const CImgKernel& kernel) {
                // The unchecked cast holds because only the CImgBlt constructor inserts into this
                // family's registry.
                const CImgBlt& blt = static_cast<const CImgBlt&>(kernel);
                return blt.m_destFormat == destFormat && blt.m_sourceFormat == sourceFormat &&
                       blt.m_mode == mode;
            });
    // A null result stays null through the cast, so an unregistered combination yields null.
    return static_cast<const CImgBlt*>(found);
}

// ---------------------------------------------------------------------------
// Flips

CImgFlip::CImgFlip(uint32_t kind, uint32_t horizontal, uint32_t vertical)
    : m_kind(kind), m_horizontal(horizontal), m_vertical(vertical) {
    ASSERT(horizontal <= 1);
    ASSERT(vertical <= 1);
    ASSERT(!ImgFlipFind(kind, horizontal, vertical));
    IRegistry(IMG_KERNEL_FLIP).Insert(this, IFlipHash(kind, horizontal, vertical));
}

const CImgFlip* ImgFlipFind(uint32_t kind, uint32_t horizontal, uint32_t vertical) {
    const CImgKernel* const found =
        IRegistry(IMG_KERNEL_FLIP).Find(IFlipHash(kind, horizontal, vertical), [&](const CImgKernel& kernel) {
            const CImgFlip& flip = static_cast<const CImgFlip&>(kernel);
            // The two directions are compared separately because their sum in the hash cannot tell
            // (1, 0) from (0, 1).
            return flip.m_kind == kind && flip.m_horizontal == horizontal && flip.m_vertical == vertical;
        });
    return static_cast<const CImgFlip*>(found);
}

// ---------------------------------------------------------------------------
// Colour adjusters

CImgAdjust::CImgAdjust(uint32_t format) : m_format(format) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!ImgAdjustFind(format));
    // The format is the whole key and serves as its own hash, so different formats never share a
    // hash value here.
    IRegistry(IMG_KERNEL_ADJUST).Insert(this, format);
}

const CImgAdjust* ImgAdjustFind(uint32_t format) {
    const CImgKernel* const found = IRegistry(IMG_KERNEL_ADJUST).Find(format, [&](const CImgKernel& kernel) {
        return static_cast<const CImgAdjust&>(kernel).m_format == format;
    });
    return static_cast<const CImgAdjust*>(found);
}

// ---------------------------------------------------------------------------
// Mip kernels

CImgMip::CImgMip(uint32_t format) : m_format(format) {
    ASSERT(format < GR_FORMATS);
    // Only this family is searched, so a format may have both a mip kernel and a colour adjuster.
    ASSERT(!ImgMipFind(format));
    IRegistry(IMG_KERNEL_MIP).Insert(this, format);
}

const CImgMip* ImgMipFind(uint32_t format) {
    const CImgKernel* const found = IRegistry(IMG_KERNEL_MIP).Find(format, [&](const CImgKernel& kernel) {
        return static_cast<const CImgMip&>(kernel).m_format == format;
    });
    return static_cast<const CImgMip*>(found);
}

// ---------------------------------------------------------------------------
// Unpackers

CImgUnpack::CImgUnpack(uint32_t format, uint32_t selector) : m_format(format), m_selector(selector) {
    ASSERT(format < GR_FORMATS);
    ASSERT(selector <= 1);
    ASSERT(!ImgUnpackFind(format, selector));
    IRegistry(IMG_KERNEL_UNPACK).Insert(this, IUnpackHash(format, selector));
}

const CImgUnpack* ImgUnpackFind(uint32_t format, uint32_t selector) {
    const CImgKernel* const found =
        IRegistry(IMG_KERNEL_UNPACK).Find(IUnpackHash(format, selector), [&](const CImgKernel& kernel) {
            const CImgUnpack& unpack = static_cast<const CImgUnpack&>(kernel);
            // The selector is compared exactly although the hash only tests it for zero: a lookup
            // with selector 2 hashes like selector 1 but returns null.
            return unpack.m_format == format && unpack.m_selector == selector;
        });
    return static_cast<const CImgUnpack*>(found);
}
