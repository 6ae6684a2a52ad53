// The texture test kit. A texture data for tests of the texture objects and
// of their users: owners are counted as the texture store counts them, the
// image is one word so that a test sees which data an edit reached, and the
// driver's queries answer fixed dims. And the fixture the 2D and cube texture
// store tests share: a device over the recording driver, a new archive per
// test, and what the driver learns of a texture.
#pragma once

#include <gtest/gtest.h>

#include "engine/gr/grtexcubeint.h"
#include "engine/gr/grtexobjint.h"
#include "engine/gr/grtextureint.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testsupport.h"

#include "base/rtl/file.h"

#include <string>
#include <vector>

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

// The path that names fileId in the default archive.
inline std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

// Stores bytes as fileId in the default archive.
inline void StoreInArchive(FileId fileId, const std::string& bytes) {
    uint32_t error = 0;
    const HFile stored = FileOpenId(fileId, FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, stored) << error;
    FileWrite(stored, bytes.data(), (uint32_t)bytes.size());
    FileClose(stored);
}

inline CIGrTexture* ObjectOf(HGrTexture texture) {
    return IGrTextureFromHandle(texture);
}

inline CIGrTexture* ObjectOf(HGrTextureCube texture) {
    return IGrTextureCubeFromHandle(texture);
}

inline uint32_t IdOf(HGrTexture texture) {
    return IGrTextureGetId(ObjectOf(texture));
}

inline uint32_t IdOf(HGrTextureCube texture) {
    return IGrTextureGetId(ObjectOf(texture));
}

// Whether the texture's load and queued edits are done.
inline bool IsReady(HGrTexture texture) {
    return IGrTextureIsReady(ObjectOf(texture));
}

// What the driver learns of a texture before it builds its copy.
struct CTestTextureDesc {
    uint32_t width = 0, height = 0, levels = 0, flags = 0, format = GR_FORMATS, type = 99;
};

// The fixture of a texture store's tests, for the store's handle type: a
// device over the recording driver, a new default archive for every test
// (files stored by one never show in another, nor in a death test's child),
// the frame's edit budget on and fresh, and at the end every texture the test
// kept closed and the store checked for leaks.
template <class THandle>
class TTextureStoreTest : public ::testing::Test {
protected:
    explicit TTextureStoreTest(const char archiveStem[]) : m_archiveStem(archiveStem) {}

    // The store's live texture data.
    virtual uint32_t GetLiveCount() const = 0;
    // What the store must have let go of once the test's textures are closed.
    virtual void ExpectStoreEmpty() const {
        EXPECT_EQ(m_liveAtStart, GetLiveCount()) << "texture data leaked";
    }

    void SetUp() override {
        m_device = CreateDevice();
        ASSERT_TRUE(GetDriver().haveCallbacks);
        m_deviceId = IGrDeviceGetDefaultId();
        m_liveAtStart = GetLiveCount();
        uint32_t error = 0;
        const std::string archiveName = TestUniqueName(m_archiveStem, ".dat");
        m_archive = FileOpenArchive(TestWiden(TestTempPath(archiveName)).c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, m_archive) << error;
        FileSetDefaultArchive(m_archive);
        GrTextureSetModifyBudget(true);
        IGrTextureResetBudget();
    }
    void TearDown() override {
        for (THandle texture : m_textures)
            HandleClose((HHandle)texture);
        ExpectStoreEmpty();
        FileCloseArchive(m_archive);
        HandleCloseSafe((HHandle)m_device);
    }

    const DdiCallbacks& Callbacks() const { return GetDriver().callbacks; }
    // Closed at the end of the test.
    THandle Keep(THandle texture) {
        m_textures.push_back(texture);
        return texture;
    }
    void EndFrames(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            GrDeviceEndFrame(m_device);
    }
    CTestTextureDesc Describe(THandle texture) const {
        CTestTextureDesc desc;
        DdiDims dims = {};
        Callbacks().textureGetDims(IdOf(texture), &dims, &desc.levels, &desc.flags);
        desc.width = dims.width;
        desc.height = dims.height;
        uint32_t bitsPerPixel = 0;
        Callbacks().textureGetFormat(IdOf(texture), 0, &desc.format, &bitsPerPixel);
        desc.type = Callbacks().textureGetType(IdOf(texture));
        return desc;
    }
    // The driver takes the texture into its tables, as a draw would.
    void Reference(THandle texture) const {
        Callbacks().idReference(m_deviceId, DDI_ID_TEXTURE, IdOf(texture));
    }
    // The driver's copies of the texture released so far.
    size_t CountReleases(THandle texture) const {
        size_t count = 0;
        for (const Record& record : GetDriver().OfType(DDI_CMD_RELEASE)) {
            const DdiCmdRelease release = record.Payload<DdiCmdRelease>();
            count += release.type == DDI_ID_TEXTURE && release.id == IdOf(texture);
        }
        return count;
    }

    HGrDevice m_device = nullptr;
    uint32_t m_deviceId = 0;
    uint32_t m_liveAtStart = 0;
    HArchive m_archive = nullptr;
    std::vector<THandle> m_textures;

private:
    const char* m_archiveStem;
};

} // namespace grtest
