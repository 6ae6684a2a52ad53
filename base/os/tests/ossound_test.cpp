// The raw sound output over SDL's disk and dummy drivers: no machine that
// runs the tests has a sound device, and the disk driver keeps what the
// device would have played.

#include "base/os/ossound.h"

#include "base/os/osseam.h"

#include "tests/support/testsupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Fills a ramp that goes on across calls: any lost, repeated or reordered
// block shows in the file.
struct Ramp {
    std::atomic<uint32_t> next{0};
    std::atomic<uint32_t> calls{0};
};

void FillRamp(void* param, int16_t* out, uint32_t frames) {
    Ramp* const ramp = static_cast<Ramp*>(param);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const uint32_t value = ramp->next++;
        out[2 * frame] = (int16_t)(value & 0x7FFF);
        out[2 * frame + 1] = (int16_t) - (int16_t)(value & 0x7FFF);
    }
    ++ramp->calls;
}

void UseDriver(const char driver[]) {
    setenv("SDL_AUDIODRIVER", driver, 1);
}

} // namespace

TEST(OsSound, BufferIsThePowerOfTwoAtOrAboveTheRequest) {
    struct Case {
        uint32_t frames;
        uint32_t buffer;
    };
    static const Case kCases[] = {
        {0, 256},     {1, 256},     {256, 256},     {257, 512},     {1024, 1024},
        {4096, 4096}, {6144, 8192}, {10240, 16384}, {32768, 32768}, {100000, 32768},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.buffer, OsSoundBufferFramesFor(c.frames)) << c.frames;
}

TEST(OsSound, DiskDriverHoldsExactlyWhatTheProcedureFilled) {
    const std::string path = TestTempPath("out.raw");
    UseDriver("disk");
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    Ramp ramp;
    ASSERT_TRUE(OsSoundOpen(1000, FillRamp, &ramp));
    EXPECT_TRUE(OsSoundIsOpen());
    EXPECT_EQ(1024u, OsSoundGetBufferFrames());
    EXPECT_STREQ("disk", OsSoundGetDriverName());
    EXPECT_STRNE("", OsSoundGetDeviceName());
    EXPECT_FALSE(OsSoundIsRemoved());
    ASSERT_TRUE(TestWaitUntil([&] { return ramp.calls.load() >= 4; }));
    OsSoundClose();
    EXPECT_FALSE(OsSoundIsOpen());
    EXPECT_STREQ("", OsSoundGetDriverName());
    const uint32_t filled = ramp.next.load();
    std::string bytes = TestReadFile(path);
    // The driver writes silent blocks until the output is started; after
    // them every block filled was written, in order, and nothing else.
    const size_t block = 1024 * OS_SOUND_FRAME_BYTES;
    while (bytes.size() >= block && bytes.find_first_not_of('\0', 0) >= block)
        bytes.erase(0, block);
    ASSERT_EQ((size_t)filled * OS_SOUND_FRAME_BYTES, bytes.size());
    for (uint32_t frame = 0; frame < filled; ++frame) {
        int16_t pair[2];
        memcpy(pair, bytes.data() + frame * OS_SOUND_FRAME_BYTES, sizeof(pair));
        ASSERT_EQ((int16_t)(frame & 0x7FFF), pair[0]) << frame;
        ASSERT_EQ((int16_t) - (int16_t)(frame & 0x7FFF), pair[1]) << frame;
    }
}

TEST(OsSound, RemovalIsReportedUntilTheClose) {
    UseDriver("dummy");
    Ramp ramp;
    ASSERT_TRUE(OsSoundOpen(512, FillRamp, &ramp));
    EXPECT_STREQ("dummy", OsSoundGetDriverName());
    EXPECT_FALSE(OsSoundIsRemoved());
    IOsSoundSetRemoved();
    EXPECT_TRUE(OsSoundIsRemoved());
    OsSoundClose();
    EXPECT_FALSE(OsSoundIsRemoved());
    // A new output starts present.
    ASSERT_TRUE(OsSoundOpen(512, FillRamp, &ramp));
    EXPECT_FALSE(OsSoundIsRemoved());
    OsSoundClose();
}

TEST(OsSound, NoDeviceOpensNothing) {
    UseDriver("no-such-driver");
    Ramp ramp;
    EXPECT_FALSE(OsSoundOpen(1024, FillRamp, &ramp));
    EXPECT_FALSE(OsSoundIsOpen());
    EXPECT_EQ(0u, OsSoundGetBufferFrames());
    EXPECT_FALSE(OsSoundIsRemoved());
    OsSoundClose();
    // The next open finds a driver as usual.
    UseDriver("dummy");
    ASSERT_TRUE(OsSoundOpen(1024, FillRamp, &ramp));
    OsSoundClose();
    EXPECT_EQ(0u, ramp.next.load() % 1024);
}

// An open that finds no device keeps the driver it started for the next
// open, unless the next asks for another; the close of an open output stops
// the subsystem.
TEST(OsSound, AFailedOpenKeepsItsDriverForTheNextOpen) {
    UseDriver("disk");
    setenv("SDL_DISKAUDIOFILE", (TestTempPath("no-such-folder") + "/out.raw").c_str(), 1);
    Ramp ramp;
    EXPECT_FALSE(OsSoundOpen(1024, FillRamp, &ramp));
    EXPECT_FALSE(OsSoundIsOpen());
    EXPECT_NE(0u, SDL_WasInit(SDL_INIT_AUDIO));
    EXPECT_STREQ("disk", SDL_GetCurrentAudioDriver());
    setenv("SDL_DISKAUDIOFILE", TestTempPath("kept.raw").c_str(), 1);
    ASSERT_TRUE(OsSoundOpen(1024, FillRamp, &ramp));
    EXPECT_STREQ("disk", OsSoundGetDriverName());
    OsSoundClose();
    EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_AUDIO));

    setenv("SDL_DISKAUDIOFILE", (TestTempPath("no-such-folder") + "/out.raw").c_str(), 1);
    EXPECT_FALSE(OsSoundOpen(1024, FillRamp, &ramp));
    UseDriver("dummy");
    ASSERT_TRUE(OsSoundOpen(1024, FillRamp, &ramp));
    EXPECT_STREQ("dummy", OsSoundGetDriverName());
    OsSoundClose();
    EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_AUDIO));
}
