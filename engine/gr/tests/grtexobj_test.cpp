// Texture objects: handle duplication, copy-on-write, release callbacks, and
// the driver's texture queries through the callback table of a device.

#include <gtest/gtest.h>

#include "engine/gr/tests/grtesttexture.h"
#include "engine/gr/grtexobjint.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"

#include <vector>

namespace {

using grtest::GetDriver;
using CTestData = grtest::CTestTextureData;

// The downcast is unchecked, so this fits only textures whose data is a CTestData, as MakeTexture
// creates. An edit of shared data gives the object other data, so call this again after an edit
// instead of keeping the pointer.
CTestData* DataOf(HGrTexture texture) {
    return static_cast<CTestData*>(IGrTextureFromHandle(texture)->Data());
}

// The object is read-only unless the flags carry GR_TEXTURE_ENABLE_MODIFICATION. That choice
// decides what duplication does later: with flags 0 a duplicate handle shows the same object, with
// the flag it gets a second object on the same data.
HGrTexture MakeTexture(uint32_t format, uint32_t flags, uint32_t type = DDI_TEXTURE_2D) {
    CTestData* const data = new CTestData(format, flags, type);
    const bool readOnly = !(flags & GR_TEXTURE_ENABLE_MODIFICATION);
    return IGrTextureCreateHandle(IGrTextureCreateObject(data, readOnly));
}

// An edit as the texture store makes one: copy-on-write, then the change.
void Edit(HGrTexture texture, uint32_t pixel) {
    CIGrTexture* const object = IGrTextureFromHandle(texture);
    // Must come before Data() is fetched. On shared data this call gives the object its own copy,
    // so a pointer taken earlier would write the pixel into the data the other owners still show.
    IGrTextureMakeUnique(object);
    static_cast<CTestData*>(object->Data())->m_pixel = pixel;
}

class GrTexObjTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        // Fatal on purpose: a failed ASSERT in SetUp keeps googletest from running the test body,
        // which would otherwise call through a callback table that was not filled in.
        ASSERT_TRUE(GetDriver().haveCallbacks);
    }
    // googletest runs TearDown even after SetUp failed, so m_device may still be null here; hence
    // its null initialiser and the Safe form of the close.
    void TearDown() override { HandleCloseSafe((HHandle)m_device); }

    const DdiCallbacks& Callbacks() const { return GetDriver().callbacks; }

    HGrDevice m_device = nullptr;
};

TEST_F(GrTexObjTest, TheDriverReadsTheDataThroughTheCallbacks) {
    const HGrTexture plane = MakeTexture(GR_FORMAT_RGB565, 0x8 | GR_TEXTURE_NO_MIPMAPS);
    const HGrTexture cube = MakeTexture(GR_FORMAT_DXT5, 0, DDI_TEXTURE_CUBE);
    const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(plane));
    const uint32_t cubeId = IGrTextureGetId(IGrTextureFromHandle(cube));
    EXPECT_EQ(DDI_ID_TEXTURE, DataOf(plane)->GetType());

    DdiDims dims = {};
    uint32_t levels = 0, flags = 0;
    Callbacks().textureGetDims(id, &dims, &levels, &flags);
    EXPECT_EQ(64u, dims.width);
    EXPECT_EQ(32u, dims.height);
    // Seven is the full chain of 64 x 32: widths 64, 32, 16, 8, 4, 2 and 1. GR_TEXTURE_NO_MIPMAPS
    // does not shorten what this data reports.
    EXPECT_EQ(7u, levels);
    EXPECT_EQ(0x8u | GR_TEXTURE_NO_MIPMAPS, flags);

    EXPECT_EQ(DDI_TEXTURE_2D, Callbacks().textureGetType(id));
    EXPECT_EQ(DDI_TEXTURE_CUBE, Callbacks().textureGetType(cubeId));
    EXPECT_EQ(DDI_TEXTURE_CUBE, IGrTextureGetType(IGrTextureFromHandle(cube)));

    // The callback finds its data by id alone, so the cube's counter has to stay at 0 while the
    // plane's goes to 1.
    Callbacks().textureReleaseBits(id);
    EXPECT_EQ(1u, DataOf(plane)->m_bitsReleased);
    EXPECT_EQ(0u, DataOf(cube)->m_bitsReleased);

    uint32_t format = 0, bitsPerPixel = 0;
    EXPECT_TRUE(Callbacks().textureGetFormat(id, 0, &format, &bitsPerPixel));
    EXPECT_EQ(GR_FORMAT_RGB565, format);
    EXPECT_EQ(16u, bitsPerPixel);

    // A destroyed texture's id is answered quietly.
    CTestLogCapture log;
    EXPECT_TRUE(Callbacks().textureIsValid(id));
    HandleClose((HHandle)plane);
    EXPECT_FALSE(Callbacks().textureIsValid(id));
    EXPECT_FALSE(Callbacks().textureIsValid(0));
    EXPECT_FALSE(Callbacks().textureIsValid(DDI_INVALID_ID));
    // Closing the plane retires its id and no other. The cube's id must still answer, or the
    // lookup would have dropped more than the destroyed texture.
    EXPECT_TRUE(Callbacks().textureIsValid(cubeId));
    EXPECT_EQ("", log.Text());
    HandleClose((HHandle)cube);
}

TEST_F(GrTexObjTest, FormatRequestsWalkTheFallbacksUntilNoneIsLeft) {
    struct Case {
        // The format a texture is created in; request 0 should give it back and later requests its
        // substitutes in order of preference.
        uint32_t format;
        std::vector<uint32_t> answers; // request 0, 1, 2 ... until unusable
    };
    const Case cases[] = {
        {GR_FORMAT_RGB888,
         {GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555,
          GR_FORMAT_ARGB4444}},
        {GR_FORMAT_L8,
         {GR_FORMAT_L8, GR_FORMAT_AL88, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555,
          GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888}},
        {GR_FORMAT_DXT1,
         {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888}},
        {GR_FORMAT_ARGB8888, {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444}},
        {GR_FORMAT_VU88, {GR_FORMAT_VU88}},
        {GR_FORMAT_RGB555,
         {GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_RGB565, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
          GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888}},
        {GR_FORMAT_DXTA, {GR_FORMAT_DXTA, GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888}},
        {GR_FORMAT_XRGB8888,
         {GR_FORMAT_XRGB8888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444,
          GR_FORMAT_RGB888, GR_FORMAT_ARGB8888}},
        // No image yet: not even its own format is usable.
        {GR_FORMATS, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const HGrTexture texture = MakeTexture(c.format, 0);
        const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(texture));
        std::vector<uint32_t> answers;
        // The loop normally ends at the first refused request. Sixteen is well above the longest
        // list, nine answers for GR_FORMAT_L8, so a walk that failed to end would show up as a
        // list that is too long.
        for (uint32_t request = 0; request < 16; ++request) {
            // Both start at 99 so that the checks on a refused request see values the callback
            // wrote: it has to store GR_FORMATS and 0 even when it returns false.
            uint32_t format = 99, bitsPerPixel = 99;
            const bool usable = Callbacks().textureGetFormat(id, request, &format, &bitsPerPixel);
            if (!usable) {
                EXPECT_EQ(GR_FORMATS, format);
                EXPECT_EQ(0u, bitsPerPixel);
                break;
            }
            // The size belongs to the format in this answer, not to the texture's own: a
            // GR_FORMAT_DXT1 texture answering with ARGB8888 must give the bits of ARGB8888.
            EXPECT_EQ(ImgFmtGetBitsPerPixel(format), bitsPerPixel);
            answers.push_back(format);
        }
        EXPECT_EQ(c.answers, answers);
        HandleClose((HHandle)texture);
    }
}

TEST_F(GrTexObjTest, DuplicatesShareUntilAnEditCopiesTheData) {
    // Unmodifiable: the same object behind both handles.
    const HGrTexture fixed = MakeTexture(GR_FORMAT_ARGB8888, 0);
    const HGrTexture fixedCopy = GrTextureCreateHandle(fixed);
    EXPECT_EQ(IGrTextureFromHandle(fixed), IGrTextureFromHandle(fixedCopy));
    // Owners are texture objects, not handles: two handles on one read-only object still count as
    // one owner, before and after one of them is closed.
    EXPECT_EQ(1u, DataOf(fixed)->m_ownerCount);
    EXPECT_EQ(IGrTextureFromHandle(fixed), DataOf(fixed)->m_readOnlyTexture);
    HandleClose((HHandle)fixed);
    EXPECT_EQ(1u, DataOf(fixedCopy)->m_ownerCount);
    HandleClose((HHandle)fixedCopy);

    // Modifiable: a second object on the same data.
    const HGrTexture first = MakeTexture(GR_FORMAT_ARGB8888, GR_TEXTURE_ENABLE_MODIFICATION);
    Edit(first, 1);
    const HGrTexture second = GrTextureCreateHandle(first);
    EXPECT_NE(IGrTextureFromHandle(first), IGrTextureFromHandle(second));
    CTestData* const shared = DataOf(first);
    EXPECT_EQ(shared, DataOf(second));
    EXPECT_EQ(2u, shared->m_ownerCount);

    // Taken as a baseline because the counter covers copies made by earlier tests too; the checks
    // below compare differences.
    const uint32_t copies = IGrTextureGetCopyCount();
    // Kept as a number since the data is destroyed when the first handle closes, and shared may
    // not be read after that.
    const uint32_t sharedId = shared->GetId();
    Edit(second, 2);
    EXPECT_EQ(copies + 1, IGrTextureGetCopyCount());
    EXPECT_NE(shared, DataOf(second));
    EXPECT_NE(sharedId, IGrTextureGetId(IGrTextureFromHandle(second)));
    // The copy takes over the flags. Without the modification flag, the second texture would stop
    // being editable after its first edit.
    EXPECT_EQ(GR_TEXTURE_ENABLE_MODIFICATION, DataOf(second)->GetFlags());
    EXPECT_EQ(1u, DataOf(first)->m_pixel);
    EXPECT_EQ(2u, DataOf(second)->m_pixel);
    EXPECT_EQ(1u, shared->m_ownerCount);

    // Sole owners edit in place.
    Edit(first, 3);
    Edit(second, 4);
    EXPECT_EQ(copies + 1, IGrTextureGetCopyCount());
    EXPECT_EQ(shared, DataOf(first));
    EXPECT_EQ(3u, DataOf(first)->m_pixel);
    EXPECT_EQ(4u, DataOf(second)->m_pixel);

    HandleClose((HHandle)first);
    // The data went with its last owner, and so did its id.
    EXPECT_FALSE(Callbacks().textureIsValid(sharedId));
    HandleClose((HHandle)second);
}

// What the last release callback saw, plus a running count. The callback is a plain function, and
// its user pointer is itself under test, so the result goes to a global instead.
struct ReleaseSeen {
    CIGrTexture* texture = nullptr;
    void* userData = nullptr;
    uint32_t ownersAtCall = 0;
    uint32_t calls = 0;
};
ReleaseSeen s_seen;

void OnRelease(CIGrTexture* texture, void* userData) {
    s_seen.texture = texture;
    s_seen.userData = userData;
    // Read during the call, while the object is still attached. Two objects share the data in the
    // test, so 2 is expected here and 1 once the release has finished.
    s_seen.ownersAtCall = static_cast<CTestData*>(texture->Data())->m_ownerCount;
    ++s_seen.calls;
}

TEST_F(GrTexObjTest, TheReleaseCallbackRunsBeforeTheObjectLeavesItsData) {
    // The global outlives a test, so it is reset here; otherwise a repeated run would start with
    // the old call count.
    s_seen = {};
    const HGrTexture texture = MakeTexture(GR_FORMAT_ARGB8888, GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture other = GrTextureCreateHandle(texture);
    CIGrTexture* const object = IGrTextureFromHandle(texture);
    int tag = 0;
    IGrTextureSetReleaseCallback(object, OnRelease, &tag);

    // An internal holder keeps the object alive past its handle.
    IGrTextureAddRef(object);
    HandleClose((HHandle)texture);
    EXPECT_EQ(0u, s_seen.calls);
    IGrTextureRelease(object);
    EXPECT_EQ(1u, s_seen.calls);
    // By now the last reference is gone. The pointer is compared as an address and must not be
    // dereferenced.
    EXPECT_EQ(object, s_seen.texture);
    EXPECT_EQ(&tag, s_seen.userData);
    EXPECT_EQ(2u, s_seen.ownersAtCall);
    EXPECT_EQ(1u, DataOf(other)->m_ownerCount);
    HandleClose((HHandle)other);
    // The callback was set on one object, not on the shared data, so closing the other object
    // leaves the count at 1.
    EXPECT_EQ(1u, s_seen.calls);
}

TEST_F(GrTexObjTest, BadArgumentsAreFatal) {
    // EXPECT_DEATH runs its statement in a child process and matches the text against that
    // process's error output, so the failed assertion does not end this test run.
    EXPECT_DEATH(GrTextureCreateHandle(nullptr), "Assertion: texturePtr");
    EXPECT_DEATH(IGrTextureCreateObject(nullptr, true), "Assertion: data");
    // Id 0 is never a texture.
    uint32_t levels = 0, flags = 0;
    DdiDims dims = {};
    // The output pointers are valid, which leaves the id as the one bad argument. Unlike
    // textureIsValid, which answers false for id 0, these callbacks demand a live id.
    EXPECT_DEATH(Callbacks().textureGetDims(0, &dims, &levels, &flags), "Assertion: ptr");
    EXPECT_DEATH(Callbacks().textureGetType(0), "Assertion: ptr");
    EXPECT_DEATH(Callbacks().textureReleaseBits(0), "Assertion: ptr");
}

} // namespace
