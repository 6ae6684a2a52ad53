// Golden pictures of a writer map drawn by the map's own frames on the real
// driver (testgldevice.h): the fixture opens a copy of the data archive (the
// writer maps name its textures), starts from identity transforms, runs
// every step of the frames but the sounds, which have no device here, and
// unloads the map again.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/file.h"
#include "engine/gr/grmodel.h"
#include "tests/support/testgldevice.h"
#include "tools/mapgen/mapgenmap.h"

#include <cstdint>

class CTestMapGoldenTest : public CTestGlDeviceTest {
protected:
    // prefix names the archive's copy and the map files the test writes.
    CTestMapGoldenTest(uint32_t width, uint32_t height, const char prefix[])
        : CTestGlDeviceTest(width, height), m_prefix(prefix) {}

    void SetUp() override;
    void TearDown() override;

    // Whether a step of the map's frames runs: all but the sounds'.
    virtual bool RunsStep(const char step[]) const;

    // Writes the map as the loader reads it and makes it current.
    void LoadMap(const MapGenMap& map);
    // One frame as the game view runs it: the model clock, the map's update
    // and its main pass, under the camera's transforms, into m_models.
    void Frame(float seconds, float fieldOfView, float far);
    // The models of the last frame drawn over background.
    TestGoldenImage Draw(uint32_t background) {
        return DrawModels(m_models.Count(), m_models.Data(), background);
    }

    const char* const m_prefix;
    HArchive m_archive = nullptr;
    Coord3f m_eye = {0, 0, 0};
    Coord3f m_target = {0, 0, 0};
    Coord3f m_up = {0, 0, -1};
    TArray<HGrModel> m_models{64};

private:
    static bool StepProc(void* param, const char step[], const float values[], uint32_t count);
};
