// Debug display modes over the recording driver: the objects each mode
// builds, the overlay switch, the forced clear and the replacement lookup.

#include <gtest/gtest.h>

#include "engine/gr/grdebugint.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtextureint.h"
#include "tests/support/grtestdriver.h"

#include <cstdlib>
#include <vector>

namespace {

using grtest::GetDriver;
using grtest::Record;

class GrDebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        ASSERT_TRUE(GrDeviceValidate(m_device));
        GetDriver().Clear();
    }
    void TearDown() override { HandleCloseSafe((HHandle)m_device); }

    // The overlay switches the driver was handed, as {bytes, type, enable}
    // words, each with the index of the queue hand-over that carried it.
    std::vector<std::vector<uint32_t>> Switches() const {
        std::vector<std::vector<uint32_t>> out;
        for (const Record& record : GetDriver().OfType(DDI_CMD_DEBUG)) {
            std::vector<uint32_t> words(record.bytes.size() / 4);
            memcpy(words.data(), record.bytes.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
    // The colour of the texture a material samples at layer.
    static uint32_t LayerColor(const CIGrMaterial* material, uint32_t layer) {
        uint32_t pixels[16] = {};
        DdiTextureBlt(IGrTextureGetId(material->m_textureSet->m_texture[layer]), pixels, GR_FORMAT_ARGB8888,
                      16, 0);
        return pixels[5] & 0xFFFFFF;
    }
    // How many passes the driver is told a material's shader has.
    static uint32_t PassCount(uint32_t shaderId) {
        uint32_t passStates[8] = {};
        for (uint32_t pass = 0; pass < 8; ++pass) {
            DdiStageDef defs[8] = {};
            passStates[pass] = 8;
            uint32_t shaderFlags = 0;
            bool isLastPass = true;
            if (!DdiMaterialGetPassState(shaderId, pass, passStates, defs, &shaderFlags, &isLastPass))
                return 0;
            if (isLastPass)
                return pass + 1;
        }
        return 0;
    }
    static bool Near(uint32_t a, uint32_t b) {
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            if (abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)) > 4)
                return false;
        }
        return true;
    }

    HGrDevice m_device = nullptr;
};

// Every mode: what its object holds, the switch it sends in the texture
// queue, and what a clear of depth only becomes.
TEST_F(GrDebugTest, EachModeBuildsItsObjectSwitchesTheOverlayAndAdjustsClears) {
    struct Case {
        uint32_t mode;
        bool forceClear;
        // The layer colours of each entry; none for no object.
        std::vector<std::vector<uint32_t>> entries;
        uint32_t passes; // the second layer of modes 3 and 4 starts a pass
    };
    const uint32_t grey = 0x202020;
    const std::vector<Case> kCases = {
        {0, false, {}, 0},
        {1, false, {}, 0},
        {2, true, {{grey}, {grey}}, 1},
        {3, true, {{grey, grey}, {grey, grey}}, 2},
        {4, false, {{0xE0E0FF, 0x303040}, {0xE0E0FF, 0x303040}}, 2},
        {5, false, {{0xE0E0E0}, {0x00A0FF}, {0xFF0000}, {0xFF0000}, {0xE000E0}, {0xE000E0}}, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        GetDriver().Clear();
        const uint32_t texturesBefore = IGrTextureGetLiveCount();
        CIGrDebug* const debug = IGrDebugCreate(c.mode);
        ASSERT_EQ(c.entries.empty(), debug == nullptr);
        if (debug) {
            EXPECT_EQ(c.forceClear ? 1u : 0u, debug->m_forceClear);
            EXPECT_EQ(1u, debug->RefCount());
            ASSERT_EQ(c.entries.size(), debug->m_entries.Count());
            for (uint32_t i = 0; i < c.entries.size(); ++i) {
                const CIGrDebug::Entry& entry = debug->m_entries[i];
                EXPECT_EQ(i & 1 ? 0x180u : 0x100u, entry.m_values.flags & 0x180u) << i;
                ASSERT_EQ(c.entries[i].size(), entry.m_material->m_textureSet->m_texture.Count()) << i;
                EXPECT_EQ(c.passes, PassCount(entry.m_values.shaderWord)) << i;
                for (uint32_t layer = 0; layer < c.entries[i].size(); ++layer)
                    EXPECT_PRED2(Near, c.entries[i][layer], LayerColor(entry.m_material, layer))
                        << i << layer;
            }
        }
        IGrDebugRelease(debug);
        // The textures went with the materials.
        EXPECT_EQ(texturesBefore, IGrTextureGetLiveCount());
        ASSERT_TRUE(GrDeviceFlush(m_device));

        // Through the device: the switch {12 bytes, type 14, enable} reaches
        // the driver in the texture queue, before the drawing queue.
        GetDriver().Clear();
        GrDeviceSetDebugMode(m_device, c.mode);
        EXPECT_EQ(c.mode, GrDeviceGetDebugMode(m_device));
        const uint32_t depthOnly = GR_CLEAR_DEPTH;
        const uint32_t red = 0xFFFF0000;
        GrDeviceClear(m_device, depthOnly, &red);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{12, DDI_CMD_DEBUG, c.mode == 1 ? 1u : 0u}}),
                  Switches());
        const std::vector<Record> clears = GetDriver().OfType(DDI_CMD_CLEAR);
        ASSERT_EQ(1u, clears.size());
        EXPECT_LT(GetDriver().OfType(DDI_CMD_DEBUG)[0].handover, clears[0].handover);
        const DdiCmdClear clear = clears[0].Payload<DdiCmdClear>();
        EXPECT_EQ(c.forceClear ? 3u : 2u, clear.flags);
        EXPECT_EQ(c.forceClear ? 0x00000080u : red, clear.color);
        EXPECT_EQ(!c.entries.empty(), IGrDeviceHasDebugDisplay(IGrDeviceGetDefaultId()));
    }
}

// Leaving a mode takes its object and its forced clear away, and the switch
// is sent again, off.
TEST_F(GrDebugTest, ModeZeroAfterModeTwoClearsAsAsked) {
    const uint32_t texturesBefore = IGrTextureGetLiveCount();
    GrDeviceSetDebugMode(m_device, 1);
    GrDeviceSetDebugMode(m_device, 2);
    EXPECT_LT(texturesBefore, IGrTextureGetLiveCount());
    GrDeviceSetDebugMode(m_device, 0);
    EXPECT_EQ(texturesBefore, IGrTextureGetLiveCount());
    EXPECT_EQ(0u, GrDeviceGetDebugMode(m_device));
    const uint32_t blue = 0xFF0000FF;
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &blue);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{
                  {12, DDI_CMD_DEBUG, 1}, {12, DDI_CMD_DEBUG, 0}, {12, DDI_CMD_DEBUG, 0}}),
              Switches());
    const DdiCmdClear clear = GetDriver().OfType(DDI_CMD_CLEAR)[0].Payload<DdiCmdClear>();
    EXPECT_EQ(3u, clear.flags);
    EXPECT_EQ(blue, clear.color);
    EXPECT_FALSE(IGrDeviceHasDebugDisplay(IGrDeviceGetDefaultId()));
    // A mode left standing goes with its device.
    GrDeviceSetDebugMode(m_device, 5);
    HandleCloseSafe((HHandle)m_device);
    m_device = nullptr;
    EXPECT_EQ(texturesBefore, IGrTextureGetLiveCount());
}

TEST_F(GrDebugTest, ModesPastTheLastAreFatal) {
    EXPECT_DEATH(GrDeviceSetDebugMode(m_device, GR_DEBUGS), "debugMode < GR_DEBUGS");
}

// The lookup answers a draw with the values of the entry its flags pick.
TEST_F(GrDebugTest, TheLookupPicksByCullingKindAndShader) {
    struct Case {
        uint32_t mode;
        uint32_t secondWord;
        uint32_t flags;
        uint32_t entry;
    };
    static const Case kCases[] = {
        {2, 0, 0, 0},        {2, 1u << 26, 0x80, 1}, {4, 0, 0xE0080, 1}, {5, 0, 0, 0},
        {5, 0, 0x80, 1}, // the 0x00A0FF entry
        {5, 1u << 26, 0, 2}, {5, 1u << 26, 0x80, 3}, {5, 0, 0x20000, 4}, {5, 1u << 26, 0x40080, 5},
    };
    for (const Case& c : kCases) {
        CIGrDebug* const debug = IGrDebugCreate(c.mode);
        IGrDebugValues values = {7, c.secondWord, 9, c.flags};
        debug->Lookup(&values);
        const IGrDebugValues& want = debug->m_entries[c.entry].m_values;
        EXPECT_EQ(want.shaderWord, values.shaderWord) << c.mode << " " << c.flags;
        EXPECT_EQ(want.secondWord, values.secondWord);
        EXPECT_EQ(want.materialId, values.materialId);
        EXPECT_EQ(want.flags, values.flags);
        if (c.mode == 5 && c.entry == 1) {
            EXPECT_PRED2(Near, 0x00A0FFu, LayerColor(debug->m_entries[c.entry].m_material, 0));
        }
        IGrDebugRelease(debug);
    }
}

} // namespace
