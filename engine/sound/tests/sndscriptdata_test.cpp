// The game's own sound scripts, as the build assembled them into the data
// archive: the ambient bed loops the wind and then plays a bell or a thud
// at a random time, pan, pitch and volume; the music script plays the wind
// and turns to the drone when the music mode becomes 2.

#include "engine/sound/sndscript.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndseam.h"

#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"

#include "tests/support/testarchive.h"
#include "tests/support/testclock.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Narrows the path that FileMakeIdPath builds for an id, so that it compares with the file names
// the test source records. A code unit of 0x80 or above becomes '?'.
std::string IdPath(FileId id) {
    char16_t path[64];
    FileMakeIdPath(path, 64, id);
    std::string narrow;
    for (const char16_t* c = path; *c; ++c)
        narrow += *c < 0x80 ? (char)*c : '?';
    return narrow;
}

class SndScriptData : public testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(5000, 0);
        TestClock().Install();
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "scripts");
        ASSERT_TRUE(m_archive);
        m_kit.m_source.SetFormat(TestSoundFormat(22050, 1), 44100);
        m_kit.Start();
    }
    // Runs even when an ASSERT in SetUp or Load failed, so each handle is checked first. The
    // context goes before the code it was made from, and the archive closes only after the layer
    // is reset.
    void TearDown() override {
        if (m_context)
            HandleClose((HHandle)m_context);
        if (m_code)
            HandleClose((HHandle)m_code);
        ISndResetForTest();
        if (m_archive)
            FileCloseArchive(m_archive);
        TestClock().Remove();
    }

    // The script of the archive file, compiled, and a context of it.
    void Load(FileId id) {
        uint32_t error = 0;
        const HFile file = FileOpenId(id, FILE_OPEN_READ, &error);
        ASSERT_TRUE(file) << error;
        // The file is opened before its data is there, so the lock below has to wait for it.
        ASSERT_TRUE(TestWaitUntil([&] { return FileIsReady(file); }));
        uint32_t bytes = 0;
        const void* const data = FileLock(file, &bytes);
        char16_t name[64];
        FileMakeIdPath(name, 64, id);
        // The compiler reads the data while the file is locked. The context is made later, from
        // the code alone, once the file is closed.
        m_code = SndScriptCompile(name, data, bytes);
        FileUnlock(file, data);
        FileClose(file);
        ASSERT_TRUE(m_code);
        m_context = SndScriptCreate(m_code, {}, 0, 0);
    }

    CTestSoundKit m_kit;
    HArchive m_archive = nullptr;
    HSndScriptCode m_code = nullptr;
    HSndScriptContext m_context = nullptr;
};

TEST_F(SndScriptData, TheAmbientBedLoopsTheWindUnderRandomOneShots) {
    Load(0x770000);
    const uint32_t wait = SndScriptRun(m_context);
    EXPECT_GE(wait, 3000u);
    EXPECT_LE(wait, 9000u);
    // A reference to the source's own list, so its size grows as the script runs on.
    const auto& requests = m_kit.m_source.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(IdPath(0x760000), requests[0].fileName);
    EXPECT_EQ(SND_FLAG_LOOPING | SND_FLAG_VOLUME, requests[0].flags & (SND_FLAG_LOOPING | SND_FLAG_VOLUME));
    for (int shot = 0; shot < 4; ++shot) {
        // The clock never moves here: the returned wait is checked but not waited for, and each
        // call takes the script on to its next shot.
        const uint32_t next = SndScriptRun(m_context);
        EXPECT_GE(next, 3000u);
        EXPECT_LE(next, 9000u);
        // The wind is the first request, so shot 0 makes it 2 and shot 3 makes it 5.
        ASSERT_EQ(2u + shot, requests.size());
        const CTestSoundSource::Request& request = requests.back();
        EXPECT_TRUE(request.fileName == IdPath(0x760010) || request.fileName == IdPath(0x760011))
            << request.fileName;
        const uint32_t set = SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_VOLUME;
        // The mask also takes in the looping flag, which the expected value lacks, so a one-shot
        // that loops fails here.
        EXPECT_EQ(set, request.flags & (set | SND_FLAG_LOOPING));
        EXPECT_LE(std::abs(request.info.pan), 0.6f);
        // The lower bound is the inverse of the upper one: 1 / 1.25 = 0.8.
        EXPECT_GE(request.info.pitch, 0.8f);
        EXPECT_LE(request.info.pitch, 1.25f);
    }
}

TEST_F(SndScriptData, TheMusicFollowsTheMusicMode) {
    Load(0x770001);
    EXPECT_EQ(1000u, SndScriptRun(m_context));
    SndScriptState state;
    ISndScriptGetState(m_context, &state);
    EXPECT_TRUE(state.hasMusic);
    int32_t context[6] = {};
    SndMusicGetContext(context);
    EXPECT_EQ(0, context[3]) << "the mode the piece was chosen for";
    // The script learns of the new mode only when it runs again, so the context is read after the
    // next run.
    SndSetMusic(2, 0);
    EXPECT_EQ(1000u, SndScriptRun(m_context));
    SndMusicGetContext(context);
    EXPECT_EQ(2, context[3]);
}

} // namespace
