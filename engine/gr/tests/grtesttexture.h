// A texture data for tests of the texture objects and of their users:
// owners are counted as the texture store counts them, the image is one word
// so that a test sees which data an edit reached, and the driver's queries
// answer fixed dims.
#pragma once

#include "engine/gr/grtexobjint.h"

namespace grtest {

// Texture data whose image is one word: enough to see which data an edit
// reached.
class CTestTextureData : public CIGrTextureData {
public:
    CTestTextureData(uint32_t format, uint32_t flags, uint32_t type = DDI_TEXTURE_2D)
        : m_format(format), m_flags(flags), m_type(type) {}

    void AddOwner(CIGrTexture* texture, bool readOnly) override {
        if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
            ASSERT(!m_ownerCount);
        IncRef();
        ++m_ownerCount;
        if (readOnly)
            m_readOnlyTexture = texture;
    }
    void RemoveOwner(CIGrTexture* texture) override {
        if (m_readOnlyTexture == texture)
            m_readOnlyTexture = nullptr;
        ASSERT(m_ownerCount);
        --m_ownerCount;
        IGrIdObjectRelease(this);
    }
    void ReleaseBits() override { ++m_bitsReleased; }
    CIGrTextureData* Clone(uint32_t flags) override {
        CTestTextureData* const clone = new CTestTextureData(m_format, flags, m_type);
        clone->m_pixel = m_pixel;
        return clone;
    }
    void Complete() override {}
    void GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) override {
        *dims = {64, 32};
        *levels = 7;
        *flags = m_flags;
    }
    uint32_t GetFlags() const override { return m_flags; }
    uint32_t GetFormat() override { return m_format; }
    uint32_t GetTextureType() const override { return m_type; }
    bool IsReady() const override { return true; }
    bool PrepareModify() override { return m_ownerCount == 1; }
    void SaveFile(const char16_t[]) override {}

    uint32_t m_pixel = 0;
    uint32_t m_ownerCount = 0;
    uint32_t m_bitsReleased = 0;
    const CIGrTexture* m_readOnlyTexture = nullptr;

private:
    uint32_t m_format;
    uint32_t m_flags;
    uint32_t m_type;
};

} // namespace grtest
