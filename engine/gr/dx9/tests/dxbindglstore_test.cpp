// The program store of the OpenGL binding: the file's rules, and devices
// that take their programs from it, refuse a damaged one and replace a
// binary the driver will not take.
#include "engine/gr/dx9/dxbindglint.h"
#include "engine/gr/dx9/tests/dxgllayer.h"

#include "base/os/path.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/core/str.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t TAG = 0x1234ABCD;

std::vector<uint8_t> Serialize(const GlProgramStore& store, uint32_t tag = TAG) {
    TArray<uint8_t> file;
    IGlStoreSerialize(store, tag, &file);
    return std::vector<uint8_t>(file.begin(), file.end());
}

void AddEntry(GlProgramStore* store, uint64_t vertexHash, uint32_t format, std::vector<uint8_t> binary) {
    IGlStoreAdd(store, GlProgramKey{vertexHash, 10, ~vertexHash, 20}, format, binary.data(),
                (uint32_t)binary.size());
}

// The checksum made right again after a change to the payload.
void FixCrc(std::vector<uint8_t>* file) {
    ByteStoreLe32(file->data() + 16, (uint32_t)file->size() - GL_STORE_HEAD_BYTES);
    ByteStoreLe32(file->data() + 20,
                  CrcCompute(0, file->data() + GL_STORE_HEAD_BYTES, file->size() - GL_STORE_HEAD_BYTES));
}

TEST(DxGlStore, AFileIsTakenWholeOrNotAtAll) {
    GlProgramStore written;
    AddEntry(&written, 1, 0xBEEF, {1, 2, 3, 4, 5});
    AddEntry(&written, 2, 0xBEEF, {9, 8, 7});
    const std::vector<uint8_t> good = Serialize(written);
    // Head (24) + two entries of key, format and length (32 each) + binaries.
    ASSERT_EQ(24u + 32 + 5 + 32 + 3, good.size());

    struct Case {
        const char* title;
        void (*change)(std::vector<uint8_t>*);
        uint32_t expected;
    };
    static const Case cases[] = {
        {"as written", [](std::vector<uint8_t>*) {}, GL_STORE_READ},
        {"empty", [](std::vector<uint8_t>* f) { f->clear(); }, GL_STORE_DAMAGED},
        {"cut head", [](std::vector<uint8_t>* f) { f->resize(20); }, GL_STORE_DAMAGED},
        {"other magic", [](std::vector<uint8_t>* f) { (*f)[0] ^= 1; }, GL_STORE_DAMAGED},
        {"other version", [](std::vector<uint8_t>* f) { (*f)[4] ^= 1; }, GL_STORE_FOREIGN},
        {"other driver", [](std::vector<uint8_t>* f) { (*f)[8] ^= 1; }, GL_STORE_FOREIGN},
        {"payload changed", [](std::vector<uint8_t>* f) { f->back() ^= 1; }, GL_STORE_DAMAGED},
        {"payload cut", [](std::vector<uint8_t>* f) { f->pop_back(); }, GL_STORE_DAMAGED},
        {"cut entry, checksum right",
         [](std::vector<uint8_t>* f) {
             f->pop_back();
             FixCrc(f);
         },
         GL_STORE_DAMAGED},
        {"byte past the entries, checksum right",
         [](std::vector<uint8_t>* f) {
             f->push_back(0);
             FixCrc(f);
         },
         GL_STORE_DAMAGED},
        {"more entries than the limit",
         [](std::vector<uint8_t>* f) { ByteStoreLe32(f->data() + 12, GL_STORE_MAX_ENTRIES + 1); },
         GL_STORE_DAMAGED},
        {"empty binary, checksum right",
         [](std::vector<uint8_t>* f) {
             ByteStoreLe32(f->data() + 24 + 28, 0);
             f->erase(f->begin() + 24 + 32, f->begin() + 24 + 32 + 5);
             FixCrc(f);
         },
         GL_STORE_DAMAGED},
        {"binary past the limit, checksum right",
         [](std::vector<uint8_t>* f) {
             ByteStoreLe32(f->data() + 24 + 28, GL_STORE_MAX_BINARY + 1);
             FixCrc(f);
         },
         GL_STORE_DAMAGED},
        {"one key twice, checksum right",
         [](std::vector<uint8_t>* f) {
             // The second entry's key becomes the first's.
             memcpy(f->data() + 24 + 37, f->data() + 24, 24);
             FixCrc(f);
         },
         GL_STORE_DAMAGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<uint8_t> file = good;
        c.change(&file);
        GlProgramStore read;
        EXPECT_EQ(c.expected, IGlStoreParse(file.data(), file.size(), TAG, &read));
        EXPECT_FALSE(read.dirty);
        if (c.expected != GL_STORE_READ) {
            EXPECT_EQ(0u, read.entries.Count());
            continue;
        }
        ASSERT_EQ(2u, read.entries.Count());
        const GlStoredProgram* const first = IGlStoreFind(read, GlProgramKey{1, 10, ~1ull, 20});
        ASSERT_TRUE(first);
        EXPECT_EQ(0xBEEFu, first->format);
        EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 5}),
                  std::vector<uint8_t>(first->binary.begin(), first->binary.end()));
        EXPECT_FALSE(IGlStoreFind(read, GlProgramKey{1, 11, ~1ull, 20})) << "the lengths are part of the key";
        EXPECT_EQ(good, Serialize(read)) << "written again, the file is unchanged";
    }
}

// A device of the binding drawing the stage configurations into a small
// target, started afresh as the next run of the program would be.
class DxGlStoreDevice : public CDxGlBindingTest {
protected:
    static constexpr uint32_t EDGE = 4;

    void SetUp() override {
        // The software renderer hands out program binaries only with its
        // own shader cache, which the test kit turns off: this binary's
        // tests each run in a process of their own (ctest), so the first
        // context is made after this.
        setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
        char16_t path[OS_MAX_PATH];
        ASSERT_TRUE(IGlStorePath(path, OS_MAX_PATH));
        char utf8[OS_MAX_PATH * 3];
        StrToUtf8(utf8, path, sizeof(utf8));
        m_path = utf8;
        std::remove(m_path.c_str());
    }
    void TearDown() override { Stop(); }

    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartDevice("Store", EDGE, false));
        ASSERT_EQ(DX_OK, m_device->CreateRenderTarget(EDGE, EDGE, DXFMT_A8R8G8B8, &m_target));
        ASSERT_EQ(DX_OK, m_device->SetRenderTarget(0, m_target));
    }
    // The device goes, and with it the store reaches its file.
    void Stop() {
        if (m_target)
            m_target->Release();
        m_target = nullptr;
        CDxGlBindingTest::TearDown();
    }

    // Draws a quad through two stage configurations; the pixels it leaves.
    std::vector<uint32_t> Draw() {
        struct Vertex {
            float x, y, z, rhw;
            uint32_t diffuse;
        };
        const float e = (float)EDGE - 0.5f;
        const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFF204080u},
                                {e, -0.5f, 0.5f, 1, 0xFF204080u},
                                {-0.5f, e, 0.5f, 1, 0xFF204080u},
                                {e, e, 0.5f, 1, 0xFF204080u}};
        EXPECT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET, 0xFF000000u, 1.0f, 0));
        EXPECT_EQ(DX_OK, m_device->SetFVF(DXFVF_XYZRHW | DXFVF_DIFFUSE));
        EXPECT_EQ(DX_OK, m_device->SetRenderState(DXRS_TEXTUREFACTOR, 0xFF101010u));
        EXPECT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)));
        EXPECT_EQ(DX_OK, m_device->SetTextureStageState(0, DXTSS_COLOROP, DXTOP_ADD));
        EXPECT_EQ(DX_OK, m_device->SetTextureStageState(0, DXTSS_COLORARG1, DXTA_DIFFUSE));
        EXPECT_EQ(DX_OK, m_device->SetTextureStageState(0, DXTSS_COLORARG2, DXTA_TFACTOR));
        EXPECT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHABLENDENABLE, 1));
        EXPECT_EQ(DX_OK, m_device->SetRenderState(DXRS_SRCBLEND, DXBLEND_ONE));
        EXPECT_EQ(DX_OK, m_device->SetRenderState(DXRS_DESTBLEND, DXBLEND_ONE));
        EXPECT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)));
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < EDGE; ++y) {
            for (uint32_t x = 0; x < EDGE; ++x)
                pixels.push_back(ReadTargetPixel(m_target, x, y));
        }
        return pixels;
    }
    GlProgramStats Stats() { return IDxBindGlProgramStatsForTest(m_device); }

    std::vector<uint8_t> ReadStore() {
        const std::string content = TestFileExists(m_path) ? TestReadFile(m_path) : std::string();
        return std::vector<uint8_t>(content.begin(), content.end());
    }
    void WriteStore(const std::vector<uint8_t>& content) {
        TestWriteFile(m_path, std::string(content.begin(), content.end()));
    }
    uint32_t StoredTag() {
        const std::vector<uint8_t> file = ReadStore();
        return file.size() >= GL_STORE_HEAD_BYTES ? ByteLoadLe32(file.data() + 8) : 0;
    }

    std::string m_path;
    IDxSurface* m_target = nullptr;
};

// The next start takes every program from the store: nothing is compiled,
// and what it draws is the same.
TEST_F(DxGlStoreDevice, TheNextDeviceLinksFromTheStoreWithoutCompiling) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<uint32_t> drawn = Draw();
    const GlProgramStats first = Stats();
    if (!first.storing)
        GTEST_SKIP() << "a context made before this test keeps the software renderer from storing";
    EXPECT_EQ(2u, first.links);
    EXPECT_EQ(0u, first.storedLinks);
    EXPECT_EQ(5u, first.compiles) << "the framing twice, the vertex part and two stage parts";
    Stop();
    GlProgramStore store;
    const std::vector<uint8_t> file = ReadStore();
    ASSERT_EQ(GL_STORE_READ, IGlStoreParse(file.data(), file.size(), StoredTag(), &store));
    EXPECT_EQ(2u, store.entries.Count());

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(drawn, Draw());
    EXPECT_EQ(2u, Stats().storedLinks);
    EXPECT_EQ(0u, Stats().compiles);
    Stop();
    EXPECT_EQ(file, ReadStore()) << "nothing new to write";
}

// A binary the driver refuses (another build of it, or damaged bytes under
// a right checksum) is linked from source again and replaced; a file that
// breaks the rules is dropped and written anew.
TEST_F(DxGlStoreDevice, RefusedOrDamagedStoresAreRebuilt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<uint32_t> drawn = Draw();
    if (!Stats().storing)
        GTEST_SKIP() << "a context made before this test keeps the software renderer from storing";
    Stop();
    const uint32_t tag = StoredTag();
    const std::vector<uint8_t> good = ReadStore();
    GlProgramStore store;
    ASSERT_EQ(GL_STORE_READ, IGlStoreParse(good.data(), good.size(), tag, &store));
    ASSERT_EQ(2u, store.entries.Count());

    for (GlStoredProgram* const entry : store.entries) {
        for (uint8_t& byte : entry->binary)
            byte = (uint8_t)(byte * 7 + 1);
    }
    WriteStore(Serialize(store, tag));
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(drawn, Draw());
    EXPECT_EQ(2u, Stats().refusedLinks);
    EXPECT_EQ(0u, Stats().storedLinks);
    EXPECT_EQ(5u, Stats().compiles);
    Stop();
    GlProgramStore rebuilt;
    std::vector<uint8_t> file = ReadStore();
    ASSERT_EQ(GL_STORE_READ, IGlStoreParse(file.data(), file.size(), tag, &rebuilt));
    EXPECT_EQ(2u, rebuilt.entries.Count());

    // The rebuilt store serves the next start.
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(drawn, Draw());
    EXPECT_EQ(2u, Stats().storedLinks);
    Stop();

    file.resize(file.size() - 1);
    WriteStore(file);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(drawn, Draw());
    EXPECT_EQ(0u, Stats().storedLinks);
    Stop();
    file = ReadStore();
    GlProgramStore rewritten;
    EXPECT_EQ(GL_STORE_READ, IGlStoreParse(file.data(), file.size(), tag, &rewritten));
    EXPECT_EQ(2u, rewritten.entries.Count());
}

} // namespace
