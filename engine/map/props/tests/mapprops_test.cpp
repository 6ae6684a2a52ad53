// The facade's prop calls on a loaded map: ids the map has reach their
// props, ids it lacks change nothing.

#include "engine/map/props/propsint.h"

#include "base/rtl/file.h"
#include "engine/map/map.h"
#include "engine/map/mapseam.h"
#include "tests/support/testarchive.h"
#include "tests/support/testmap.h"
#include "tools/mapgen/mapgenmap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr FileId kFileId = 0x7A0113;

// Every step of the facade that needs a device or the sound layer is left
// out.
bool SkipStep(void*, const char[], const float[], uint32_t) {
    return false;
}

class MapPropsFacade : public testing::Test {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("mapprops");
        ASSERT_NE(nullptr, m_archive);
        IMapSetStepProc(SkipStep, nullptr);
        MapGenProps block;
        MapGenProp prop = {};
        prop.scaleCode = 128;
        block.props = {prop, prop};
        block.ids = {{41, 1}};
        CMapGenFile file = MapGenMapContainer(TestMapDescription(), MAPGEN_STAGE_BLOAT);
        file.SetData(MAPGEN_KIND_PROPS, MAPGEN_STAGE_BLOAT, MapGenPropsBlock(block));
        file.SetDependencies(MAPGEN_KIND_PROPS, MAPGEN_STAGE_BLOAT, {u"a.mdl"});
        const MapGenBytes bytes = file.Save();
        const HFile stream = FileOpenStream(nullptr, kFileId, 1, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(nullptr, stream);
        FileWrite(stream, bytes.data(), (uint32_t)bytes.size());
        FileClose(stream);
        char16_t path[FILE_ID_PATH_CHARS];
        FileMakeIdPath(path, FILE_ID_PATH_CHARS, kFileId);
        ASSERT_TRUE(MapLoad(path, nullptr, 0));
        m_props = MapGetCurrent()->props;
        ASSERT_NE(nullptr, m_props);
    }
    void TearDown() override {
        MapUnload();
        IMapSetStepProc(nullptr, nullptr);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    HArchive m_archive = nullptr;
    MapProps* m_props = nullptr;
};

TEST_F(MapPropsFacade, IdsReachTheirProps) {
    ASSERT_EQ(2u, PropsGetCount(m_props));
    MapPropSetColor(41, 0.5f, 1, 0, 1, 1);
    MapPropPlaySequence(41, 7, 1);
    EXPECT_EQ(1, m_props->propArray[1]->color);
    EXPECT_EQ(7u, m_props->propArray[1]->sequence);
    EXPECT_EQ(1u, m_props->propArray[1]->sequenceFlags);
    // Prop 0 has no id; 40 names nothing.
    MapPropSetColor(40, 0.25f, 1, 0, 1, 1);
    MapPropPlaySequence(40, 9, 1);
    MapPropSetTextureCallback(40, 5, nullptr);
    MapPropResetTexture(40, 2);
    EXPECT_EQ(2u, m_props->colors.Count());
    EXPECT_EQ(1u, m_props->callbacks.Count());
    EXPECT_EQ(0u, m_props->propArray[0]->sequence);
    EXPECT_EQ(nullptr, MapGetPropFileName(1));
    MapPropsRefresh();
    EXPECT_EQ(0u, PropsGetVisMode(m_props));
}

} // namespace
