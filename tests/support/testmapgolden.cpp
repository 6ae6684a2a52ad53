/*
 * Sets up a GL device, an archive copy and a step filter around each test, then loads maps from
 * files and runs their frames. The map code calls the static callback, which finds the fixture
 * through its parameter and asks the virtual RunsStep, so a derived fixture can choose other
 * steps.
 */
#include "tests/support/testmapgolden.h"

#include "engine/map/map.h"
#include "engine/map/mapseam.h"
#include "engine/model/model.h"
#include "tests/support/testarchive.h"
#include "tests/support/testsupport.h"

#include <string>

bool CTestMapGoldenTest::StepProc(void* param, const char step[], const float[], uint32_t) {
    return static_cast<const CTestMapGoldenTest*>(param)->RunsStep(step);
}

void CTestMapGoldenTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
    PushIdentityTransforms();
    m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, m_prefix);
    ASSERT_TRUE(m_archive);
    IMapSetStepProc(StepProc, this);
}

void CTestMapGoldenTest::TearDown() {
    // The map goes while the device, the step filter and the archive still exist. The archive is
    // checked because gtest calls TearDown even when SetUp failed.
    MapUnload();
    IMapSetStepProc(nullptr, nullptr);
    PopTransforms();
    CTestGlDeviceTest::TearDown();
    if (m_archive)
        FileCloseArchive(m_archive);
}

bool CTestMapGoldenTest::RunsStep(const char step[]) const {
    const std::string name = step;
    // rfind from position 0 matches only at the start of the name.
    return name.rfind("Snd", 0) != 0 && name.rfind("MapSnd", 0) != 0;
}

void CTestMapGoldenTest::LoadMap(const MapGenMap& map) {
    const MapGenBytes file = MapGenMapFile(map, MAPGEN_STAGE_BLOAT);
    const std::u16string path =
        TestMakeFile(TestUniqueName(m_prefix, "map"), std::string(file.begin(), file.end()));
    ASSERT_TRUE(MapLoad(path.c_str(), nullptr, 0));
}

void CTestMapGoldenTest::Frame(float seconds, float fieldOfView, float far) {
    LookAt(m_eye, m_target, m_up, fieldOfView, far);
    ModelFrameUpdate(seconds);
    Coord3f dir;
    MapUpdate(seconds, m_eye, m_target, m_up, &dir);
    // Emptied first, so that only this frame's models are drawn.
    m_models.Clear();
    MapRender(seconds, &m_models, nullptr, nullptr, nullptr);
}
