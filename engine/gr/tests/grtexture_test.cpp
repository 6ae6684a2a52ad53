// 2D textures on a device over the recording driver: files loaded by name
// and by archive file id and pulled level by level through the driver's
// callbacks, sharing, the placeholder for files that give no texture, edits
// under the frame budget, dirty rectangles, and releases.

#include <gtest/gtest.h>

#include "engine/gr/grimage.h"
#include "engine/gr/grsheetint.h"
#include "engine/gr/grtextureint.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgsample.h"
#include "engine/gr/img/imgunpack.h"
#include "engine/gr/tests/grtestimage.h"
#include "engine/gr/tests/grtesttexture.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include "base/rtl/file.h"
#include "base/rtl/core/math.h"

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using grtest::GetDriver;
using grtest::IdOf;
using grtest::IdPath;
using grtest::ObjectOf;
using grtest::Record;
using grtest::StoreInArchive;
using Desc = grtest::CTestTextureDesc;

using CImage = CGrTestImage;

// Handles made through the two helpers go to Keep, so tests do not close them. A test that closes
// a handle itself either creates it directly or clears m_textures afterwards.
class GrTextureTest : public grtest::TTextureStoreTest<HGrTexture> {
protected:
    GrTextureTest() : TTextureStoreTest("textures") {}

    uint32_t GetLiveCount() const override { return IGrTextureGetLiveCount(); }

    HGrTexture FromFile(const std::u16string& name, uint32_t flags = 0) {
        return Keep(GrTextureCreateFromFile(name.c_str(), flags));
    }
    HGrTexture FromImage(const CImage& image, uint32_t flags) {
        // Passes the image's full level count whatever the flags say, so with
        // GR_TEXTURE_NO_MIPMAPS the texture is offered more levels than it keeps. Without
        // GR_TEXTURE_TRANSFER_OWNERSHIP the bits remain the image's.
        return Keep(GrTextureCreate(image.m_bits, image.m_format, image.m_dims, image.Levels(), flags));
    }

    // Frames run until the texture's pending load and edits are done: a
    // file is polled every ten frames and read in the background.
    bool EndFramesUntilReady(HGrTexture texture) {
        return TestWaitUntil([&] {
            // Clearing before each frame keeps the record list short during a long wait, but it
            // also discards what was recorded earlier. Take updates and count releases before
            // waiting.
            GetDriver().Clear();
            GrDeviceEndFrame(m_device);
            return IGrTextureIsReady(ObjectOf(texture));
        });
    }

    // A level as the driver copies it into its memory, at its natural pitch.
    std::string Pull(HGrTexture texture, uint32_t format, Coord2u dims, uint32_t level) const {
        // dims is the size of level 0 whichever level is asked for; the library derives the
        // level's size from it.
        const uint64_t bytes = ImgCalcFormatLevelSize(format, dims, level);
        std::string out(bytes, '\x5A');
        uint32_t pitch = 0;
        // The width is halved once per level and held at 1, since a plain shift would reach 0: for
        // 8 x 16 at level 4, 8 >> 4 is 0 although the level is one texel wide.
        ImgBltCalcPitches(format, Max(dims.x >> level, 1u), 1, &pitch);
        Callbacks().textureBlt(IdOf(texture), out.data(), format, pitch, level);
        return out;
    }
    std::vector<DdiCmdUpdateTextureRect> TakeUpdates() {
        // Edits reach the driver as commands at a flush, so flushing comes first. Reading the
        // records beforehand would miss the latest edits.
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<DdiCmdUpdateTextureRect> updates;
        for (const Record& record : GetDriver().OfType(DDI_CMD_UPDATE_TEXTURE_RECT))
            updates.push_back(record.Payload<DdiCmdUpdateTextureRect>());
        // Drops every kind of record, releases included, so that the next call reports new changes
        // only. Count the releases first if a test needs both.
        GetDriver().Clear();
        return updates;
    }
    // What the driver hears of a texture at a flush: rebuilds and rectangles.
    struct Changes {
        // A release means the driver gives up its copy and builds it anew; a rectangle means it
        // keeps the copy and reloads that part, given as left, top, right, bottom.
        size_t releases = 0;
        std::vector<std::vector<uint32_t>> rects;
    };
    Changes TakeChanges(HGrTexture texture) {
        EXPECT_TRUE(GrDeviceFlush(m_device));
        Changes changes;
        // Has to precede TakeUpdates, which empties the record list; in the other order this count
        // would be zero every time.
        changes.releases = CountReleases(texture);
        for (const DdiCmdUpdateTextureRect& u : TakeUpdates())
            changes.rects.push_back({u.left, u.top, u.right, u.bottom});
        return changes;
    }
};

TEST_F(GrTextureTest, FilesLoadByNameAndByArchiveFileIdAndTheDriverPullsEveryLevel) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        const char16_t* writer;
        FileId fileId; // 0: a plain file
    };
    const Case cases[] = {
        {GR_FORMAT_DXT1, {32, 32}, u"atex", 0x1234},
        {GR_FORMAT_DXT5, {16, 8}, u"dds", 0},
        {GR_FORMAT_ARGB8888, {8, 16}, u"dds", 0},
        {GR_FORMAT_RGB565, {4, 4}, u"dds", 0x1235},
    };
    uint32_t seed = 0;
    for (const Case& c : cases) {
        // The changing seed gives each case its own image content and file name, so a texture of
        // an earlier case cannot pass for this one. It is also what the failure messages print.
        const CImage image(c.format, c.dims, ++seed);
        const std::string bytes = image.Encode(c.writer);
        std::u16string name;
        if (c.fileId) {
            StoreInArchive(c.fileId, bytes);
            // From here on the archived file is opened like a plain one: the id travels inside the
            // name.
            name = IdPath(c.fileId);
        } else {
            name = TestMakeFile("texture" + std::to_string(seed) + ".dds", bytes);
        }
        const HGrTexture texture = FromFile(name);
        // The driver asks for the description first: the load finishes then.
        const Desc desc = Describe(texture);
        EXPECT_EQ(c.dims.x, desc.width) << seed;
        EXPECT_EQ(c.dims.y, desc.height) << seed;
        EXPECT_EQ(image.Levels(), desc.levels) << seed;
        EXPECT_EQ(c.format, desc.format) << seed;
        // No frame has ended since the texture was created, so the description request alone must
        // have completed the load.
        EXPECT_TRUE(IGrTextureIsReady(ObjectOf(texture)));
        for (uint32_t level = 0; level < image.Levels(); ++level)
            EXPECT_EQ(image.Level(level), Pull(texture, c.format, c.dims, level))
                << seed << " level " << level;
    }
}

TEST_F(GrTextureTest, UsersOfOneFileShareItsDataByNameInAnyCaseAndMipSetting) {
    const CImage image(GR_FORMAT_DXT1, {16, 16});
    const std::u16string name = TestMakeFile("Shared.dds", image.Encode(u"dds"));
    std::u16string upper = name;
    // Only ASCII letters are changed, by their fixed distance of 32, which leaves digits and
    // separators in the path alone.
    for (char16_t& c : upper)
        c = (c >= u'a' && c <= u'z') ? (char16_t)(c - 32) : c;
    std::u16string lower = name;
    for (char16_t& c : lower)
        c = (c >= u'A' && c <= u'Z') ? (char16_t)(c + 32) : c;

    const HGrTexture first = FromFile(name);
    // Uses whichever spelling differs from the original. If the path were already all upper case,
    // the upper variant would equal name and the test would prove nothing about case.
    const HGrTexture second = FromFile(name == upper ? lower : upper);
    const HGrTexture single = FromFile(name, GR_TEXTURE_NO_MIPMAPS);
    const HGrTexture editable = FromFile(name, GR_TEXTURE_ENABLE_MODIFICATION);

    // Both unmodifiable users: one texture object on one data.
    EXPECT_EQ(ObjectOf(first), ObjectOf(second));
    EXPECT_NE(ObjectOf(first), ObjectOf(editable));
    // Same data but not the same object: an editable user shares the loaded bits until its first
    // edit.
    EXPECT_EQ(IdOf(first), IdOf(editable));
    // The mip setting is part of what identifies shared data, because the level counts differ: 1
    // here against 5 for the full chain of 16, 8, 4, 2 and 1.
    EXPECT_NE(IdOf(first), IdOf(single));
    EXPECT_EQ(1u, Describe(single).levels);
    EXPECT_EQ(5u, Describe(first).levels);
    EXPECT_EQ(image.Level(0), Pull(single, GR_FORMAT_DXT1, {16, 16}, 0));
}

TEST_F(GrTextureTest, FilesThatGiveNoTextureShowThePlaceholderAndLogOnce) {
    const CImage pot(GR_FORMAT_ARGB8888, {16, 16});
    const CImage narrow(GR_FORMAT_ARGB8888, {2, 8});
    const CImage odd(GR_FORMAT_ARGB8888, {12, 16});
    struct Case {
        std::u16string name;
        const char* message; // with the name in it
    };
    const Case cases[] = {
        {TestWiden(TestTempPath("absent.dds")), "Texture '%s' file not found"},
        {TestMakeFile("junk.dds", "DDS but nothing an image reader takes"),
         "Texture '%s' format unrecognized"},
        {TestMakeFile("narrow.dds", narrow.Encode(u"dds")), "Texture '%s' dimensions too small"},
        {TestMakeFile("odd.dds", odd.Encode(u"dds")), "Texture '%s' dimensions not a power of two"},
    };
    // DXT1 stores 4 x 4 texels in one block of eight bytes, so this is the whole of the
    // placeholder's level.
    const std::string white(8, '\xFF');
    for (const Case& c : cases) {
        CTestLogCapture log;
        const HGrTexture texture = FromFile(c.name);
        const Desc desc = Describe(texture);
        std::string expected = c.message;
        // Replaces the two characters of %s by the file's name, giving the line exactly as it
        // should be logged.
        expected.replace(expected.find("%s"), 2, TestNarrow(c.name));
        // The gateway may say more of data that it does not recognise.
        EXPECT_EQ(1u, log.CountLines(expected));
        // The failure message has to be the last line, whatever came before it. TakeTexts also
        // empties the capture, so the check at the end of the loop sees nothing but lines logged
        // later.
        EXPECT_EQ(expected, log.TakeTexts().back());
        EXPECT_EQ(4u, desc.width);
        EXPECT_EQ(4u, desc.height);
        EXPECT_EQ(GR_FORMAT_DXT1, desc.format);
        EXPECT_EQ(white, Pull(texture, GR_FORMAT_DXT1, {4, 4}, 0)) << expected;
        // A placeholder takes no edits and is never loaded again.
        EndFrames(12);
        // Twelve frames span at least one ten-frame poll. A texture still waiting for its file
        // would be tried again in that time and log its failure a second time.
        EXPECT_TRUE(log.TakeTexts().empty());
    }
}

TEST_F(GrTextureTest, AnArchiveFileThatArrivesLaterLoadsAndRunsTheEditsQueuedMeanwhile) {
    constexpr FileId LATE_ID = 0x2001;
    CTestLogCapture log;
    const HGrTexture texture = FromFile(IdPath(LATE_ID), GR_TEXTURE_ENABLE_MODIFICATION);
    // Unlike a missing plain file, which ends in the placeholder, a missing archive file leaves
    // the texture pending and lets it go on collecting edits.
    EXPECT_FALSE(IGrTextureIsReady(ObjectOf(texture)));
    // Brightness 1/256 adds one to each colour channel; the edits run in
    // queuing order once the image is there.
    GrTextureAdjust(texture, 1.0f / 256, 1, 0, 1, 1);
    // Drops the largest level, 16 x 8, once the image exists. Placed between two adjustments, it
    // shows that edits before and after a size change both reach the levels that remain.
    GrTextureRemoveLevel(texture, true);
    GrTextureAdjust(texture, 2.0f / 256, 1, 0, 1, 1);
    EndFrames(12);
    EXPECT_FALSE(IGrTextureIsReady(ObjectOf(texture)));
    EXPECT_TRUE(log.TakeTexts().empty()) << "an absent archive file is no failure";

    const CImage image(GR_FORMAT_ARGB8888, {16, 8});
    StoreInArchive(LATE_ID, image.Encode(u"dds"));
    // Polled ten frames apart: the last poll was two frames ago.
    EndFrames(7);
    // Twelve and seven make nineteen frames, and the next poll is due at the twentieth. The file
    // is in the archive by now but has not been looked for again.
    EXPECT_FALSE(IGrTextureIsReady(ObjectOf(texture)));
    // The poll merely starts a background read, so the number of frames until the texture is ready
    // is not fixed and the test has to wait.
    EXPECT_TRUE(EndFramesUntilReady(texture));
    const Desc desc = Describe(texture);
    EXPECT_EQ(8u, desc.width);
    EXPECT_EQ(4u, desc.height);
    EXPECT_EQ(image.Levels() - 1, desc.levels);
    const std::string level = Pull(texture, GR_FORMAT_ARGB8888, {8, 4}, 0);
    // Level 1 of the file's image is the expected source, because the queued removal made it the
    // texture's level 0.
    const std::string source = image.Level(1);
    for (size_t i = 0; i < level.size(); ++i) {
        // The two adjustments add 1 and 2, so each colour byte grows by 3 and stops at 255: 100
        // becomes 103 and 254 becomes 255. Every fourth byte is alpha, which brightness leaves
        // alone.
        const uint32_t want = (i % 4 == 3) ? (uint8_t)source[i] : Min(255u, (uint8_t)source[i] + 3u);
        ASSERT_EQ(want, (uint8_t)level[i]) << i;
    }
}

// Unpacking keeps one half of the alpha range, spread over the whole range,
// and leaves the colour as it was.
TEST_F(GrTextureTest, UnpackSpreadsOneHalfOfTheAlphaRange) {
    struct Case {
        uint32_t selector;
        uint8_t alphas[4]; // of 0, 100, 128, 255
    };
    // The expected values are those of a doubling with limits. For the high half, 128 is taken off
    // first: 255 gives 127 * 2 = 254, and 100 falls to 0. For the low half, 100 gives 200, and 128
    // would give 256 and is held at 255.
    const Case cases[] = {{IMG_UNPACK_HIGH_HALF, {0, 0, 0, 254}}, {IMG_UNPACK_LOW_HALF, {0, 200, 255, 255}}};
    const uint8_t alphas[4] = {0, 100, 128, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        const CImage image(GR_FORMAT_ARGB8888, {4, 4});
        // The image is const but its bits are not, so the alpha bytes can be set in place. This
        // must happen before the reference copy and the texture are made from them.
        uint8_t* const bits = (uint8_t*)image.m_bits[0];
        for (uint32_t i = 0; i < 16; ++i)
            bits[4 * i + 3] = alphas[i % 4];
        const std::string before = image.Level(0);
        const HGrTexture texture = FromImage(image, GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIPMAPS);
        GrTextureUnpack(texture, c.selector);
        const std::string after = Pull(texture, GR_FORMAT_ARGB8888, {4, 4}, 0);
        ASSERT_EQ(before.size(), after.size());
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(c.alphas[i % 4], (uint8_t)after[4 * i + 3]) << i;
            // Three bytes from the start of a texel are its colour; the fourth was checked on the
            // line before.
            EXPECT_EQ(before.substr(4 * i, 3), after.substr(4 * i, 3)) << i;
        }
    }
}

TEST_F(GrTextureTest, EditsBeyondTheFrameBudgetWaitForTheNextFrame) {
    const CImage black(GR_FORMAT_ARGB8888, {8, 8});
    // From a black start the red value simply counts the adjustments that have run, as each adds
    // one.
    memset(black.m_bits[0], 0, black.LevelBytes(0));
    const HGrTexture texture = FromImage(black, GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIPMAPS);
    // Texels are stored blue, green, red, alpha, so byte 2 of the level is the red of texel 0, 0.
    const auto red = [&] { return (uint8_t)Pull(texture, GR_FORMAT_ARGB8888, {8, 8}, 0)[2]; };
    const auto adjust = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            GrTextureAdjust(texture, 1.0f / 256, 1, 0, 1, 1);
    };
    // Ends the frame in which the texture was made, so that the sixty units below are measured
    // against a fresh budget.
    EndFrames(1);
    adjust(60); // at once: the budget is not spent yet
    EXPECT_TRUE(IGrTextureIsReady(ObjectOf(texture)));
    // The sixty edits above used up this frame's budget, so these wait in the queue. One frame end
    // runs sixty of them, giving 60 + 60 = 120, and the last runs at the next, giving 121.
    adjust(61); // queued
    EXPECT_FALSE(IGrTextureIsReady(ObjectOf(texture)));
    EndFrames(1);
    EXPECT_FALSE(IGrTextureIsReady(ObjectOf(texture)));
    EXPECT_EQ(120u, red());
    EndFrames(1);
    EXPECT_TRUE(IGrTextureIsReady(ObjectOf(texture)));
    EXPECT_EQ(121u, red());

    // Blits cost by their source's size when bit 0 of their flags is set.
    struct Case {
        uint32_t sourceSize, bltFlags;
        bool adjustWaits; // behind six blits
    };
    // Six blends from a 128 x 128 source use up a frame's budget and hold back the adjustment
    // behind them. From a 64 x 64 source, or with flags 0 at the larger size, enough is left for
    // it to run in the same frame.
    const Case cases[] = {{128, GR_BLT_BLEND, true}, {64, GR_BLT_BLEND, false}, {128, 0, false}};
    for (const Case& c : cases) {
        const CImage source(GR_FORMAT_ARGB8888, {c.sourceSize, c.sourceSize});
        const HGrTexture from = FromImage(source, 0);
        // Spends the current frame's budget so that the blits queue up instead of running at once;
        // their cost then falls on the next frame together with the last adjustment.
        adjust(60);
        for (int i = 0; i < 6; ++i)
            GrTextureBlt(texture, {0, 0}, from, c.bltFlags);
        adjust(1);
        EndFrames(1);
        EXPECT_EQ(c.adjustWaits, !IGrTextureIsReady(ObjectOf(texture))) << c.sourceSize << " " << c.bltFlags;
        // A second frame finishes whatever was held back, so the next case starts with an empty
        // queue.
        EndFrames(1);
        EXPECT_TRUE(IGrTextureIsReady(ObjectOf(texture)));
    }
    // Without a budget everything runs at once.
    GrTextureSetModifyBudget(false);
    // More than three frames' worth at sixty a frame, so nothing short of a lifted limit can have
    // the texture ready straight away.
    adjust(200);
    EXPECT_TRUE(IGrTextureIsReady(ObjectOf(texture)));
}

TEST_F(GrTextureTest, SmallChangesReachTheDriverAsOneRectangleAndWholeChangesAsARebuild) {
    const CImage target(GR_FORMAT_ARGB8888, {32, 32});
    const CImage patch(GR_FORMAT_ARGB8888, {8, 8});
    const HGrTexture texture = FromImage(target, GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture from = FromImage(patch, 0);
    Describe(texture); // the driver builds its copy
    Reference(texture);
    // Called for its side effect: it flushes and discards what the setup recorded, leaving only
    // the edits below to be counted.
    TakeUpdates();

    GrTextureBlt(texture, {0, 0}, from, 0);
    GrTextureBlt(texture, {16, 16}, from, 0);
    std::vector<DdiCmdUpdateTextureRect> updates = TakeUpdates();
    // The two blits cover 0, 0 to 8, 8 and 16, 16 to 24, 24. They are merged into the smallest
    // rectangle around both, 0, 0 to 24, 24, although that also takes in texels nobody touched.
    ASSERT_EQ(1u, updates.size());
    EXPECT_EQ(IdOf(texture), updates[0].textureId);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 24, 24}),
              (std::vector<uint32_t>{updates[0].left, updates[0].top, updates[0].right, updates[0].bottom}));
    // Compares the first row of the second blit. A row of the target is 32 * 4 = 128 bytes, so
    // texel 16, 16 starts at 16 * 128 + 64, and eight texels take 32 bytes.
    EXPECT_EQ(patch.Level(0).substr(0, 32),
              Pull(texture, GR_FORMAT_ARGB8888, {32, 32}, 0).substr(16 * 128 + 64, 32));

    // A whole change after a small one: the driver rebuilds, no rectangle.
    GrTextureBlt(texture, {8, 8}, from, 0);
    GrTextureRemoveLevel(texture, true);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    // Counted before TakeUpdates, which would clear the release record along with the rest.
    EXPECT_EQ(1u, CountReleases(texture));
    EXPECT_TRUE(TakeUpdates().empty());
    EXPECT_EQ(16u, Describe(texture).width);
}

TEST_F(GrTextureTest, EditFailuresAreLoggedAndDropped) {
    const CImage dxt(GR_FORMAT_DXT1, {4, 4});
    const CImage plain(GR_FORMAT_ARGB8888, {16, 16});
    const HGrTexture tiny = FromImage(dxt, GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture texture = FromImage(plain, GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture from = FromImage(plain, 0);
    CTestLogCapture log;
    // A 4 x 4 DXT1 texture already refuses to lose a level. The limit depends on the format: a 4 x
    // 4 ARGB8888 texture gives up two in a later test.
    GrTextureRemoveLevel(tiny, false);
    // Column 16 is the first one past a 16 texel wide texture, so no part of the source would land
    // inside it.
    GrTextureBlt(texture, {16, 0}, from, 0);
    const uint32_t deep[4] = {0, 0, 4, 4};
    // A 16 x 16 source has levels 0 to 4, so level 5 is the first that does not exist.
    GrTextureBltRect(texture, {0, 0}, from, deep, 5, 0);
    // Compares the whole log, in call order: one line for each refused edit and nothing else.
    EXPECT_EQ((std::vector<std::string>{"ProcessRemoveLevel(): Attempted to remove last level",
                                        "ProcessBlt(): Rectangle entirely outside bounds",
                                        "ProcessBlt(): Level offset beyond available level data"}),
              log.TakeTexts());
    EXPECT_EQ(plain.Level(0), Pull(texture, GR_FORMAT_ARGB8888, {16, 16}, 0));
}

TEST_F(GrTextureTest, EditingOneHandleOfSharedDataLeavesTheOtherAndTheFileAlone) {
    const CImage image(GR_FORMAT_ARGB8888, {8, 8});
    const std::u16string name = TestMakeFile("edited.dds", image.Encode(u"dds"));
    const HGrTexture first = FromFile(name, GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture second = Keep(GrTextureCreateHandle(first));
    // Finishes the load, so that the edit below works on the file's image at once and is not
    // queued behind it.
    Describe(first);
    EXPECT_EQ(IdOf(first), IdOf(second));
    GrTextureAdjust(first, 4.0f / 256, 1, 0, 1, 1);
    // The first handle moved to a copy and the second kept the original data, so the ids part
    // here.
    EXPECT_NE(IdOf(first), IdOf(second));
    EXPECT_EQ(image.Level(0), Pull(second, GR_FORMAT_ARGB8888, {8, 8}, 0));
    EXPECT_NE(image.Level(0), Pull(first, GR_FORMAT_ARGB8888, {8, 8}, 0));
    // The second is now the data's sole owner: its edit detaches it from the
    // file, and a new user of the file gets fresh data.
    GrTextureAdjust(second, 4.0f / 256, 1, 0, 1, 1);
    const HGrTexture fresh = FromFile(name, GR_TEXTURE_ENABLE_MODIFICATION);
    Describe(fresh);
    // If data edited in place could still be found under the file's name, the new user would
    // receive the second texture's brightened image.
    EXPECT_NE(IdOf(fresh), IdOf(second));
    EXPECT_EQ(image.Level(0), Pull(fresh, GR_FORMAT_ARGB8888, {8, 8}, 0));
}

TEST_F(GrTextureTest, ReleasedBitsComeBackFromTheFileWhenTheDriverNeedsThemAgain) {
    const CImage image(GR_FORMAT_DXT5, {16, 16});
    const std::u16string name = TestMakeFile("transfer.dds", image.Encode(u"dds"));
    const HGrTexture texture = FromFile(name, DDI_TEXTURE_TRANSFER_DEVICE);
    EXPECT_EQ(16u, Describe(texture).width);
    // Drops the image while the texture lives on. The flag it was created with allows this, since
    // the file can supply the bits again.
    Callbacks().textureReleaseBits(IdOf(texture));
    // Until the file is read again the driver sees a texture without bits.
    EXPECT_EQ(4u, Describe(texture).width);
    // The eight white bytes of a 4 x 4 DXT1 block are the placeholder, so the driver has something
    // to draw in the meantime.
    EXPECT_EQ(std::string(8, '\xFF'), Pull(texture, GR_FORMAT_DXT1, {4, 4}, 0));
    // The first description finished the initial load by itself; after a release it does not, and
    // frames have to pass until the file has been polled and read again.
    EXPECT_TRUE(EndFramesUntilReady(texture));
    EXPECT_EQ(16u, Describe(texture).width);
    // Level 2 of 16 x 16 is 4 x 4. The size passed is still that of level 0, as Pull expects.
    EXPECT_EQ(image.Level(2), Pull(texture, GR_FORMAT_DXT5, {16, 16}, 2));

    // Sampling beyond the last level samples the last.
    const Coord2f uv = {0.5f, 0.5f};
    // Level 9 is asked for, but a 16 x 16 chain ends at level 4, a single texel. The expected
    // value is therefore sampled from that level with size 1 x 1.
    EXPECT_EQ(ImgSampleDxt5Alpha(image.m_bits[4], GR_FORMAT_DXT5, {1, 1}, uv),
              GrTextureSampleAlpha(texture, uv, 9));
}

TEST_F(GrTextureTest, TheDriverCopiesRectanglesOfLevelsAndNothingOfADeadId) {
    const CImage image(GR_FORMAT_ARGB8888, {16, 16});
    const HGrTexture texture = FromImage(image, 0);
    const uint32_t id = IdOf(texture);
    std::vector<uint32_t> level0(8 * 8, 0), level1(4 * 4, 0);
    void* const dest[2] = {level0.data(), level1.data()};
    // The rectangle is the lower right quarter of level 0 and is halved for each further level, so
    // level 1 gives 4, 4 to 8, 8. The pitches are those of the two buffers: 8 * 4 = 32 and 4 * 4 =
    // 16 bytes.
    const uint32_t pos[2] = {0, 0}, dims[2] = {8, 8}, pitches[2] = {32, 16}, rect[4] = {8, 8, 16, 16};
    Callbacks().textureBltLevels(id, dest, GR_FORMAT_ARGB8888, pos, dims, pitches, rect, 2);
    const uint32_t* const source = (const uint32_t*)image.m_bits[0];
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(source[(y + 8) * 16 + x + 8], level0[y * 8 + x]) << x << "," << y;
    }
    // Level 1 is eight texels wide, so texel 4, 4, the first one copied, has index 4 * 8 + 4.
    EXPECT_EQ(((const uint32_t*)image.m_bits[1])[4 * 8 + 4], level1[0]);

    HandleClose((HHandle)texture);
    // The handle was closed by hand, so the fixture must not hold on to it any longer.
    m_textures.clear();
    EXPECT_EQ(m_liveAtStart, IGrTextureGetLiveCount());
    // Fills the buffer with a value of its own, so that even a write of zeros for the dead id
    // would be noticed.
    std::fill(level0.begin(), level0.end(), 7u);
    Callbacks().textureBltLevels(id, dest, GR_FORMAT_ARGB8888, pos, dims, pitches, rect, 2);
    EXPECT_EQ(std::vector<uint32_t>(64, 7u), level0);
}

TEST_F(GrTextureTest, RenderTargetsAndEmptyTexturesDescribeThemselves) {
    struct Case {
        // The textures are created while the table is built and kept by the fixture, so the
        // handles stay open after the loop for the resize below.
        HGrTexture texture;
        uint32_t width, height, levels, flags, format;
    };
    const Case cases[] = {
        {Keep(GrTextureCreateRenderTarget({64, 32}, true)), 64, 32, 1, 0x10130, GR_FORMAT_ARGB8888},
        {Keep(GrTextureCreateRenderTarget({64, 32}, false)), 64, 32, 1, 0x10130, GR_FORMAT_XRGB8888},
        {Keep(GrTextureCreateRenderTargetFormat({16, 16}, GR_FORMAT_RGB565, true)), 16, 16, 1, 0x10330,
         GR_FORMAT_RGB565},
        // No bits yet: the driver builds the placeholder's size.
        {Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {32, 32}, 0, 0)), 4, 4, 1, 0x42, GR_FORMAT_DXT1},
    };
    for (const Case& c : cases) {
        const Desc desc = Describe(c.texture);
        EXPECT_EQ(c.width, desc.width);
        EXPECT_EQ(c.height, desc.height);
        EXPECT_EQ(c.levels, desc.levels);
        EXPECT_EQ(c.flags, desc.flags);
        EXPECT_EQ(c.format, desc.format);
    }
    // A resized render target is rebuilt by the driver at its new size.
    Reference(cases[0].texture);
    // Earlier records would spoil the count of releases, which is to show the resize alone.
    GetDriver().Clear();
    GrTextureResizeRenderTarget(cases[0].texture, {128, 128}, GR_FORMAT_ARGB8888);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    // The id stays the same and the driver's old copy is given up; the new size is then read
    // through the next description.
    EXPECT_EQ(1u, CountReleases(cases[0].texture));
    EXPECT_EQ(128u, Describe(cases[0].texture).width);
}

TEST_F(GrTextureTest, HandedOverBitsAreTakenOrCopiedAndAlwaysConsumed) {
    struct Case {
        uint32_t flags;
        uint32_t levels; // given
        // A full 16 x 16 chain has five levels: 16, 8, 4, 2 and 1.
        uint32_t kept;   // levels the texture has
    };
    const Case cases[] = {
        {GR_TEXTURE_TRANSFER_OWNERSHIP, 5, 5},                         // the block is the image: taken
        {GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_NO_MIPMAPS, 5, 1}, // more levels than kept: copied
        {GR_TEXTURE_TRANSFER_OWNERSHIP, 1, 5},                         // fewer given: taken, the rest made
        {0, 1, 5},                                                     // the caller keeps its bits
    };
    for (const Case& c : cases) {
        const CImage image(GR_FORMAT_ARGB8888, {16, 16});
        void** bits = image.m_bits;
        if (c.flags & GR_TEXTURE_TRANSFER_OWNERSHIP) {
            // A handed-over block needs an allocation of its own, since the test image keeps its
            // bits. Level count 0 makes room for the full chain, so in the case with one given
            // level the others exist but are not filled.
            bits = GrImageAlloc(GR_FORMAT_ARGB8888, {16, 16}, 0, nullptr);
            memcpy(bits[0], image.m_bits[0], image.LevelBytes(0));
            for (uint32_t level = 1; level < c.levels; ++level)
                memcpy(bits[level], image.m_bits[level], image.LevelBytes(level));
        }
        // After this call the block belongs to the texture whenever the transfer flag is set, even
        // if its bits were merely copied. The test must neither read nor free it afterwards.
        const HGrTexture texture =
            Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, {16, 16}, c.levels, c.flags));
        EXPECT_EQ(c.kept, Describe(texture).levels) << c.flags;
        // Only level 0 is compared, because in the cases with one given level the smaller ones are
        // generated and need not match the image's own.
        EXPECT_EQ(image.Level(0), Pull(texture, GR_FORMAT_ARGB8888, {16, 16}, 0)) << c.flags;
    }
}

TEST_F(GrTextureTest, CursorsMustMeasureThirtyTwoSquare) {
    const CImage small(GR_FORMAT_ARGB8888, {16, 16});
    const CImage right(GR_FORMAT_ARGB8888, {32, 32});
    CTestLogCapture log;
    // The wrong size still yields a handle, one whose texture has no image and does not become
    // ready, so a caller cannot tell the failure from a null result.
    const HGrTexture bad = FromImage(small, GR_TEXTURE_CURSOR);
    EXPECT_EQ(std::vector<std::string>{"Cursor dimensions must be 32x32"}, log.TakeTexts());
    EXPECT_FALSE(IGrTextureIsReady(ObjectOf(bad)));
    const HGrTexture good = FromImage(right, GR_TEXTURE_CURSOR);
    EXPECT_TRUE(IGrTextureIsReady(ObjectOf(good)));
    // FromImage offered the six levels of a 32 x 32 chain; a cursor keeps the largest alone.
    EXPECT_EQ(1u, Describe(good).levels);
    EXPECT_TRUE(log.TakeTexts().empty());
}

TEST_F(GrTextureTest, TheLastHandleClosedReleasesTheDriverCopyAndTheData) {
    const CImage image(GR_FORMAT_DXT1, {8, 8});
    const std::u16string name = TestMakeFile("released.dds", image.Encode(u"dds"));
    // Created without Keep because the test closes both handles itself and checks what each close
    // does.
    const HGrTexture first = GrTextureCreateFromFile(name.c_str(), 0);
    const HGrTexture second = GrTextureCreateFromFile(name.c_str(), 0);
    Describe(first);
    Reference(first);
    // Read while the handle is open; the checks after the last close have nothing but this number
    // to go by.
    const uint32_t id = IdOf(first);
    GetDriver().Clear();
    HandleClose((HHandle)first);
    EXPECT_TRUE(DdiTextureIsValid(id));
    HandleClose((HHandle)second);
    EXPECT_FALSE(DdiTextureIsValid(id));
    EXPECT_EQ(m_liveAtStart, IGrTextureGetLiveCount());
    // The data and its id went at the last close, but the driver learns of it through a command
    // that is sent with this flush.
    EXPECT_TRUE(GrDeviceFlush(m_device));
    const std::vector<Record> releases = GetDriver().OfType(DDI_CMD_RELEASE);
    ASSERT_EQ(1u, releases.size());
    EXPECT_EQ(id, releases[0].Payload<DdiCmdRelease>().id);
    // The file is read afresh by its next user.
    const HGrTexture again = FromFile(name);
    // The full size shows that the file was loaded again and that no trace of the destroyed data
    // was reused.
    EXPECT_EQ(8u, Describe(again).width);
    EXPECT_EQ(image.Level(0), Pull(again, GR_FORMAT_DXT1, {8, 8}, 0));
}

TEST_F(GrTextureTest, SheetRectanglesShowTheSheetTextureAndComeBackWhenClosed) {
    const HGrTextureSheet sheet = GrTextureSheetCreate({256, 256});
    uint32_t wide[4] = {}, square[4] = {}, whole[4] = {};
    const HGrTexture first = GrTextureSheetAllocTexture(sheet, {256, 64}, wide);
    const HGrTexture second = GrTextureSheetAllocTexture(sheet, {64, 64}, square);
    // The first rectangle takes the full width at the top, rows 0 to 63, so the second has to
    // start at row 64.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 256, 64}), std::vector<uint32_t>(wide, wide + 4));
    EXPECT_EQ((std::vector<uint32_t>{0, 64, 64, 128}), std::vector<uint32_t>(square, square + 4));
    const HGrTexture all = Keep(GrTextureSheetGetTexture(sheet));
    EXPECT_EQ(IdOf(all), IdOf(first));
    EXPECT_EQ(IdOf(all), IdOf(second));
    const Desc desc = Describe(all);
    EXPECT_EQ(256u, desc.width);
    EXPECT_EQ(1u, desc.levels);
    EXPECT_EQ(0x10172u, desc.flags); // a render target that may be edited
    // With two rectangles taken, a request for the whole sheet finds no room and returns null
    // instead of growing the sheet.
    EXPECT_EQ(nullptr, GrTextureSheetAllocTexture(sheet, {256, 256}, whole));

    HandleClose((HHandle)first);
    HandleClose((HHandle)second);
    // The space of both closed rectangles must join up again for this to succeed. The handle on
    // the whole sheet is still open and does not count as a taken rectangle.
    const HGrTexture full = Keep(GrTextureSheetAllocTexture(sheet, {256, 256}, whole));
    EXPECT_NE(nullptr, full);
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    // The texture outlives the sheet while a rectangle shows it.
    HandleClose((HHandle)sheet);
    // The sheet's handle is closed by now, so the size comes from the texture that the remaining
    // rectangle keeps alive.
    EXPECT_EQ(256u, Describe(full).height);
}

TEST_F(GrTextureTest, ImagesPlacedInASheetReachTheDriverAtTheirRectangle) {
    CIGrRectangleSheet* const sheet =
        IGrTextureSheetCreate({32, 32}, GR_FORMAT_ARGB8888, GR_TEXTURE_NO_MIPMAPS | GR_TEXTURE_FULL_DETAIL);
    const CImage glyph(GR_FORMAT_ARGB8888, {8, 8});
    uint32_t first[4] = {}, second[4] = {};
    CIGrTexture* const a =
        IGrTextureSheetAllocImage(sheet, {4, 4}, glyph.m_bits, GR_FORMAT_ARGB8888, {8, 8}, 1, first);
    ASSERT_NE(nullptr, a);
    // The handle is made before the test's own reference is released, so the texture has a holder
    // throughout. The later Describe and Reference calls need a handle, not an object.
    const HGrTexture whole = Keep(IGrTextureCreateHandle(a));
    IGrTextureRelease(a);
    Describe(whole); // the driver builds its copy
    Reference(whole);
    TakeUpdates();
    CIGrTexture* const b =
        IGrTextureSheetAllocImage(sheet, {8, 8}, glyph.m_bits, GR_FORMAT_ARGB8888, {8, 8}, 1, second);
    ASSERT_NE(nullptr, b);
    // The setup's changes were taken above, so the one rectangle left must be exactly the second
    // image's place and must not include the first.
    const std::vector<DdiCmdUpdateTextureRect> updates = TakeUpdates();
    ASSERT_EQ(1u, updates.size());
    EXPECT_EQ((std::vector<uint32_t>{second[0], second[1], second[2], second[3]}),
              (std::vector<uint32_t>{updates[0].left, updates[0].top, updates[0].right, updates[0].bottom}));

    // The top-left 4 x 4 of the first copy, zeros beside it; the whole of the second.
    const std::string level = Pull(whole, GR_FORMAT_ARGB8888, {32, 32}, 0);
    const std::string source = glyph.Level(0);
    // Byte offset of a texel in the sheet: 32 texels to a row, four bytes each.
    const auto texel = [&](uint32_t x, uint32_t y) { return level.substr((y * 32 + x) * 4, 4); };
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const std::string want = source.substr((y * 8 + x) * 4, 4);
            // Reads the full 8 x 8 area although just 4 x 4 was reserved. Texel 5, 0 of that area
            // must be zero: had the image been copied unclipped, its column 5 would show there.
            EXPECT_EQ(x < 4 && y < 4 ? want : std::string(4, '\0'), texel(first[0] + x, first[1] + y));
            EXPECT_EQ(want, texel(second[0] + x, second[1] + y));
        }
    }
    // The rectangle's reference goes before the sheet does; the handle in whole stays with the
    // fixture beyond that.
    IGrTextureRelease(b);
    IGrTextureSheetDestroy(sheet);
}

// ---------------------------------------------------------------------------
// The layer's own edits: colour by channel, flips, a new largest level

// Texel (x, y) of a level of a BGRA-ordered image.
const uint8_t* Texel(const std::string& level, uint32_t width, uint32_t x, uint32_t y) {
    // The result points into the string, so the string has to outlive it; a temporary lasts just
    // to the end of the full expression. The widening to size_t keeps the product from wrapping at
    // 32 bits. Coordinates are not checked.
    return (const uint8_t*)level.data() + ((size_t)y * width + x) * 4;
}

TEST_F(GrTextureTest, ChannelEditsAndFlipsChangeEveryLevelAndTheDriverReloadsTheWhole) {
    constexpr Coord2u DIMS = {16, 8};
    const CImage image(GR_FORMAT_ARGB8888, DIMS, 11);
    using Expect = std::function<void(const uint8_t* source, uint8_t* out)>;
    // Each case states its expectation in two steps: flip selects the source texel for a position,
    // and texel turns that source into the wanted bytes. One loop can then check colour edits and
    // flips alike.
    struct Case {
        const char* title;
        std::function<void(CIGrTexture*)> edit;
        uint32_t flip; // where each texel comes from
        Expect texel;  // what becomes of it (bytes B, G, R, A)
    };
    const auto same = [](const uint8_t* source, uint8_t* out) { memcpy(out, source, 4); };
    const Case cases[] = {
        {"adjust rgb", [](CIGrTexture* t) { IGrTextureAdjustRgb(t, 1.0f / 256, 2.0f / 256, 3.0f / 256, 1); },
         0,
         [](const uint8_t* source, uint8_t* out) {
             // The amounts are given as red, green, blue but stored as blue, green, red, so the
             // third argument, 3/256, belongs to byte 0. Values stop at 255: 254 becomes 255, not
             // 1.
             out[0] = (uint8_t)Min(255, source[0] + 3);
             out[1] = (uint8_t)Min(255, source[1] + 2);
             out[2] = (uint8_t)Min(255, source[2] + 1);
             out[3] = source[3];
         }},
        {"scale rgb", [](CIGrTexture* t) { IGrTextureScaleRgb(t, 0.5f, 1, 0); }, 0,
         [](const uint8_t* source, uint8_t* out) {
             out[0] = 0;
             out[1] = source[1];
             // Halving rounds down, so 255 becomes 127.
             out[2] = (uint8_t)(source[2] / 2);
             out[3] = source[3];
         }},
        {"flip horizontal", [](CIGrTexture* t) { IGrTextureFlip(t, GR_TEXTURE_FLIP_HORIZONTAL); },
         GR_TEXTURE_FLIP_HORIZONTAL, same},
        {"flip vertical", [](CIGrTexture* t) { IGrTextureFlip(t, GR_TEXTURE_FLIP_VERTICAL); },
         GR_TEXTURE_FLIP_VERTICAL, same},
        {"half turn",
         [](CIGrTexture* t) { IGrTextureFlip(t, GR_TEXTURE_FLIP_HORIZONTAL | GR_TEXTURE_FLIP_VERTICAL); },
         GR_TEXTURE_FLIP_HORIZONTAL | GR_TEXTURE_FLIP_VERTICAL, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const HGrTexture texture = FromImage(image, GR_TEXTURE_ENABLE_MODIFICATION);
        Describe(texture); // the driver builds its copy
        Reference(texture);
        TakeUpdates();
        c.edit(ObjectOf(texture));
        const Changes changes = TakeChanges(texture);
        // Size, format and level count stay the same, so the driver can keep its copy and reload
        // the full 16 x 8 area; a release here would mean a needless rebuild.
        EXPECT_EQ(0u, changes.releases);
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 0, DIMS.x, DIMS.y}}), changes.rects);
        for (uint32_t level = 0; level < image.Levels(); ++level) {
            // Each side stops at 1 on its own: level 4 of 16 x 8 has width 1, and its height would
            // be 0 without the limit.
            const uint32_t w = Max(DIMS.x >> level, 1u), h = Max(DIMS.y >> level, 1u);
            const std::string got = Pull(texture, GR_FORMAT_ARGB8888, DIMS, level);
            const std::string source = image.Level(level);
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x) {
                    // Mirrored within the level's own width: column 0 comes from 15 on level 0 and
                    // from 7 on level 1. With both flips set, both coordinates are mirrored, which
                    // makes a half turn.
                    const uint32_t sx = (c.flip & GR_TEXTURE_FLIP_HORIZONTAL) ? w - 1 - x : x;
                    const uint32_t sy = (c.flip & GR_TEXTURE_FLIP_VERTICAL) ? h - 1 - y : y;
                    uint8_t want[4];
                    c.texel(Texel(source, w, sx, sy), want);
                    ASSERT_EQ(0, memcmp(want, Texel(got, w, x, y), 4))
                        << "level " << level << " texel " << x << "," << y;
                }
            }
        }
    }
}

// Block-compressed textures take the colour edits as the image library
// makes them: the endpoints of every block change.
TEST_F(GrTextureTest, CompressedTexturesTakeColourEdits) {
    const CImage image(GR_FORMAT_DXT1, {8, 8}, 5);
    const HGrTexture texture = FromImage(image, GR_TEXTURE_ENABLE_MODIFICATION);
    CTestLogCapture log;
    IGrTextureScaleRgb(ObjectOf(texture), 0.5f, 0.25f, 1);
    GrTextureAdjust(texture, 8.0f / 256, 1, 0, 1, 1);
    EXPECT_TRUE(log.TakeTexts().empty());

    // A separate block, because ImgAdjust changes its input in place and the image must stay as it
    // was for the last comparison in the loop.
    void** const expected = GrImageAlloc(GR_FORMAT_DXT1, {8, 8}, 0, nullptr);
    for (uint32_t level = 0; level < image.Levels(); ++level)
        memcpy(expected[level], image.m_bits[level], image.LevelBytes(level));
    ImgAdjustMatrix scale, bright;
    ImgAdjustIdentity(&scale);
    // This function takes the factors in memory order, blue, green, red, so 1, 0.25, 0.5 here
    // matches 0.5, 0.25, 1 passed to IGrTextureScaleRgb.
    ImgAdjustScaleRgb(1, 0.25f, 0.5f, &scale);
    ImgAdjustIdentity(&bright);
    ImgAdjustBrightnessContrast(8.0f / 256, 1, &bright);
    // Applied one after the other, like the two edits. Joining them into one matrix would round
    // once instead of twice and could give other bytes.
    ASSERT_TRUE(ImgAdjust(expected, GR_FORMAT_DXT1, {8, 8}, image.Levels(), &scale));
    ASSERT_TRUE(ImgAdjust(expected, GR_FORMAT_DXT1, {8, 8}, image.Levels(), &bright));
    for (uint32_t level = 0; level < image.Levels(); ++level) {
        const std::string want((const char*)expected[level], image.LevelBytes(level));
        EXPECT_EQ(want, Pull(texture, GR_FORMAT_DXT1, {8, 8}, level)) << "level " << level;
        // Guards against an empty success: if neither side had changed anything, the comparison
        // above would hold as well.
        EXPECT_NE(image.Level(level), want) << "level " << level;
    }
    GrImageFree(expected);
}

// Formats the image library has no adjuster or flip for keep their texels.
TEST_F(GrTextureTest, EditsAFormatCannotTakeAreLoggedAndLeaveItAlone) {
    // Pairs each format with an edit it refuses; the message names both the edit and the format.
    struct Case {
        uint32_t format;
        std::function<void(CIGrTexture*)> edit;
        const char* message;
    };
    const Case cases[] = {
        {GR_FORMAT_R32F, [](CIGrTexture* t) { IGrTextureAdjustRgb(t, 0.5f, 0, 0, 1); },
         "ProcessAdjustRgb(): Format R 32F cannot be adjusted"},
        {GR_FORMAT_A8, [](CIGrTexture* t) { IGrTextureScaleRgb(t, 0.5f, 1, 1); },
         "ProcessScaleRgb(): Format A 8 cannot be adjusted"},
        {GR_FORMAT_DXTN, [](CIGrTexture* t) { IGrTextureFlip(t, GR_TEXTURE_FLIP_VERTICAL); },
         "ProcessFlip(): Format DXTN cannot be flipped"},
    };
    for (const Case& c : cases) {
        const CImage image(c.format, {8, 8});
        const HGrTexture texture = FromImage(image, GR_TEXTURE_ENABLE_MODIFICATION);
        CTestLogCapture log;
        c.edit(ObjectOf(texture));
        // The full log is compared, so the edit must be refused once and not once for each level.
        EXPECT_EQ(std::vector<std::string>{c.message}, log.TakeTexts());
        EXPECT_EQ(image.Level(0), Pull(texture, c.format, {8, 8}, 0)) << c.message;
    }
}

TEST_F(GrTextureTest, AnAddedLevelBecomesTheLargestAndTheDriverRebuilds) {
    const CImage image(GR_FORMAT_ARGB8888, {8, 4}, 3);
    const CImage larger(GR_FORMAT_ARGB8888, {16, 8}, 4);
    const HGrTexture texture = FromImage(image, GR_TEXTURE_ENABLE_MODIFICATION);
    Describe(texture);
    Reference(texture);
    TakeUpdates();
    // Exactly twice 8 x 4 on both sides, and in the same format, which is what a new largest level
    // has to be.
    IGrTextureAddLevel(ObjectOf(texture), GR_FORMAT_ARGB8888, {16, 8}, larger.m_bits[0]);
    const Changes changes = TakeChanges(texture);
    // The size changes, so the driver's copy cannot be updated in place: one release and no
    // rectangle.
    EXPECT_EQ(1u, changes.releases);
    EXPECT_TRUE(changes.rects.empty());
    const Desc desc = Describe(texture);
    EXPECT_EQ(16u, desc.width);
    EXPECT_EQ(8u, desc.height);
    EXPECT_EQ(image.Levels() + 1, desc.levels);
    EXPECT_EQ(larger.Level(0), Pull(texture, GR_FORMAT_ARGB8888, {16, 8}, 0));
    // The old levels move down by one place, so the former level 0 is now level 1. The size passed
    // is that of the new largest level.
    for (uint32_t level = 0; level < image.Levels(); ++level)
        EXPECT_EQ(image.Level(level), Pull(texture, GR_FORMAT_ARGB8888, {16, 8}, level + 1)) << level;

    // A texture without bits yet gets its largest level and nothing below it.
    const HGrTexture empty = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {8, 4}, 0, 0));
    IGrTextureAddLevel(ObjectOf(empty), GR_FORMAT_ARGB8888, {16, 8}, larger.m_bits[0]);
    EXPECT_EQ(16u, Describe(empty).width);
    EXPECT_EQ(larger.Level(0), Pull(empty, GR_FORMAT_ARGB8888, {16, 8}, 0));
    // Level 1 is 8 x 4, the size the texture was created with. It exists in the chain but was not
    // given any bits, so it reads as zeros.
    EXPECT_EQ(std::string(image.LevelBytes(0), '\0'), Pull(empty, GR_FORMAT_ARGB8888, {16, 8}, 1));
}

TEST_F(GrTextureTest, AddedLevelsOfAnotherFormatOrSizeAreLoggedAndDropped) {
    const CImage image(GR_FORMAT_ARGB8888, {8, 8});
    const CImage bytes(GR_FORMAT_ARGB8888, {64, 64}); // room for any of the levels below
    struct Case {
        uint32_t format;
        Coord2u dims;
        const char* message;
    };
    // The texture is 8 x 8, so 16 x 16 in ARGB8888 would be accepted. Each case misses that in one
    // respect: format, one side, no growth, too much growth, or a size that is no power of two.
    const Case cases[] = {
        {GR_FORMAT_XRGB8888, {16, 16}, "ProcessAddLevel(): Format mismatch"},
        {GR_FORMAT_ARGB8888, {16, 8}, "ProcessAddLevel(): Dimensions mismatch"},
        {GR_FORMAT_ARGB8888, {8, 8}, "ProcessAddLevel(): Dimensions mismatch"},
        {GR_FORMAT_ARGB8888, {32, 32}, "ProcessAddLevel(): Dimensions mismatch"},
        // Halves to 8 x 8 but would leave the texture no power of two.
        {GR_FORMAT_ARGB8888, {17, 17}, "ProcessAddLevel(): Dimensions mismatch"},
    };
    const HGrTexture texture = FromImage(image, GR_TEXTURE_ENABLE_MODIFICATION);
    // All cases use the same texture, which works because a refused level leaves it unchanged for
    // the next one.
    for (const Case& c : cases) {
        CTestLogCapture log;
        IGrTextureAddLevel(ObjectOf(texture), c.format, c.dims, bytes.m_bits[0]);
        EXPECT_EQ(std::vector<std::string>{c.message}, log.TakeTexts()) << c.dims.x << "x" << c.dims.y;
    }
    const Desc desc = Describe(texture);
    EXPECT_EQ(8u, desc.width);
    EXPECT_EQ(image.Levels(), desc.levels);
    EXPECT_EQ(image.Level(0), Pull(texture, GR_FORMAT_ARGB8888, {8, 8}, 0));

    // A texture down to one texel has no room in its chain for another
    // level of one texel, though that halves to its size; two texels fit.
    const CImage dot(GR_FORMAT_ARGB8888, {4, 4});
    const HGrTexture small = FromImage(dot, GR_TEXTURE_ENABLE_MODIFICATION);
    GrTextureRemoveLevel(small, false);
    GrTextureRemoveLevel(small, false);
    EXPECT_EQ(1u, Describe(small).width);
    CTestLogCapture log;
    // Halving 1 gives 0, which is held at 1, so 1 x 1 looks like its own next larger level. A
    // check of halved sizes alone would let it through.
    IGrTextureAddLevel(ObjectOf(small), GR_FORMAT_ARGB8888, {1, 1}, bytes.m_bits[0]);
    EXPECT_EQ(std::vector<std::string>{"ProcessAddLevel(): Dimensions mismatch"}, log.TakeTexts());
    IGrTextureAddLevel(ObjectOf(small), GR_FORMAT_ARGB8888, {2, 2}, bytes.m_bits[0]);
    EXPECT_TRUE(log.TakeTexts().empty());
    // Two levels, 2 x 2 and 1 x 1, show that the refusal before did no harm to the chain.
    EXPECT_EQ(2u, Describe(small).levels);
}

// Generated levels go below the smallest: the levels above keep their
// bytes, each new one is the box filter of the one above, and the chain
// stops at one texel.
TEST_F(GrTextureTest, GeneratedLevelsGrowTheChainAtItsSmallEnd) {
    // Uniform 2 x 2 blocks: a box-filtered level is every other texel.
    const CImage image(GR_FORMAT_ARGB8888, {8, 8});
    uint32_t* const texels = (uint32_t*)image.m_bits[0];
    // Every 2 x 2 block has one colour, made from its block column and row, so averaging it
    // returns that colour exactly and rounding plays no part in the comparison.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            texels[y * 8 + x] = 0xFF000000u | ((x / 2) << 16) | ((y / 2) << 8) | 0x40u;
    const uint32_t flags = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_FORCE_MIP_LEVELS;
    // GR_TEXTURE_FORCE_MIP_LEVELS holds the texture to the one level given. Without it the missing
    // levels would be made at creation, as when one of five is handed over, and there would be
    // nothing left to add.
    const HGrTexture texture = Keep(GrTextureCreate(image.m_bits, image.m_format, image.m_dims, 1, flags));
    ASSERT_EQ(1u, Describe(texture).levels);

    GrTextureAddLevel(texture, 1);
    EXPECT_EQ(2u, Describe(texture).levels);
    EXPECT_EQ(image.Level(0), Pull(texture, GR_FORMAT_ARGB8888, {8, 8}, 0));
    std::string expected;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            // Texel x, y of the new level stands for the block at 2x, 2y above it: 1, 0 comes from
            // index 2 of the first row.
            const uint32_t texel = texels[y * 2 * 8 + x * 2];
            expected.append((const char*)&texel, sizeof(texel));
        }
    EXPECT_EQ(expected, Pull(texture, GR_FORMAT_ARGB8888, {8, 8}, 1));

    // Far more than the chain holds: it ends at 1 x 1, and more adds nothing.
    GrTextureAddLevel(texture, 0xFFFFFFFFu);
    // The chain of 8, 4, 2 and 1 has four levels. Adding 0xFFFFFFFF to the present 2 would wrap to
    // 1 in 32 bits, so the limit has to hold without relying on that sum.
    EXPECT_EQ(4u, Describe(texture).levels);
    GrTextureAddLevel(texture, 1);
    EXPECT_EQ(4u, Describe(texture).levels);
    EXPECT_EQ(image.Level(0), Pull(texture, GR_FORMAT_ARGB8888, {8, 8}, 0));

    // A texture nothing was drawn into yet takes the level count, and the
    // first drawing fills the chain.
    const HGrTexture empty = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {16, 8}, 1, flags));
    // The texture was created with one level, so it now expects three, 16 x 8, 8 x 4 and 4 x 2,
    // even though it has no bits.
    GrTextureAddLevel(empty, 2);
    const CImage picture(GR_FORMAT_ARGB8888, {16, 8});
    GrTextureBlt(empty, {0, 0}, FromImage(picture, 0), 0);
    EXPECT_EQ(3u, Describe(empty).levels);
    EXPECT_EQ(picture.Level(2), Pull(empty, GR_FORMAT_ARGB8888, {16, 8}, 2));
}

// Level changes and flips cost nothing against the budget, the colour edits
// one unit each; queued, they all run in queuing order.
TEST_F(GrTextureTest, QueuedChannelEditsFlipsAndLevelsRunInOrderUnderTheBudget) {
    const CImage black(GR_FORMAT_ARGB8888, {8, 8});
    for (uint32_t level = 0; level < black.Levels(); ++level)
        memset(black.m_bits[level], 0, black.LevelBytes(level));
    const CImage larger(GR_FORMAT_ARGB8888, {16, 16});
    memset(larger.m_bits[0], 0, larger.LevelBytes(0));
    ((uint8_t*)larger.m_bits[0])[0] = 200; // blue of texel 0, 0
    const HGrTexture texture = FromImage(black, GR_TEXTURE_ENABLE_MODIFICATION);
    CIGrTexture* const object = ObjectOf(texture);
    EndFrames(1);
    // Scaling by 1 changes nothing but costs a unit each time, so the budget is used up while the
    // texture stays black.
    for (int i = 0; i < 60; ++i)
        IGrTextureScaleRgb(object, 1, 1, 1); // at once, a unit each
    EXPECT_TRUE(IGrTextureIsReady(object));
    IGrTextureFlip(object, GR_TEXTURE_FLIP_HORIZONTAL); // the budget is spent: queued
    EXPECT_FALSE(IGrTextureIsReady(object));
    // Costs nothing, yet it must wait behind the queued flip; running it at once would let that
    // flip turn the new level too.
    IGrTextureAddLevel(object, GR_FORMAT_ARGB8888, {16, 16}, larger.m_bits[0]);
    IGrTextureFlip(object, GR_TEXTURE_FLIP_VERTICAL);
    for (int i = 0; i < 60; ++i)
        IGrTextureAdjustRgb(object, 1.0f / 256, 0, 0, 1);
    // The sixty-first unit of the queue. It works on green so that its effect can be told from the
    // sixty red ones before it.
    IGrTextureAdjustRgb(object, 0, 1.0f / 256, 0, 1);

    EndFrames(1);
    EXPECT_FALSE(IGrTextureIsReady(object));
    const std::string level = Pull(texture, GR_FORMAT_ARGB8888, {16, 16}, 0);
    // The added level was flipped after the first flip and before the second.
    const uint8_t* const corner = Texel(level, 16, 0, 15);
    // The marker was added at 0, 0 and went through the vertical flip alone, which puts it at 0,
    // 15. Had the horizontal flip run after the level was added, it would be in column 15.
    EXPECT_EQ(200u, corner[0]);
    EXPECT_EQ(60u, corner[2]);
    EXPECT_EQ(0u, corner[1]) << "the sixty-first colour edit waits";
    // Level 4 of 16 x 16 is a single texel. Its value of 60 shows that the adjustments reached the
    // smallest level as well.
    EXPECT_EQ(60u, Texel(Pull(texture, GR_FORMAT_ARGB8888, {16, 16}, 4), 1, 0, 0)[2]);
    EndFrames(1);
    EXPECT_TRUE(IGrTextureIsReady(object));
    // One green step after the second frame: the edit held back has run, and it ran once.
    EXPECT_EQ(1u, Texel(Pull(texture, GR_FORMAT_ARGB8888, {16, 16}, 0), 16, 0, 15)[1]);
}

TEST_F(GrTextureTest, ATextureSavesItsLevelsToAnImageFile) {
    const CImage image(GR_FORMAT_DXT3, {16, 8}, 9);
    const HGrTexture texture = FromImage(image, 0);
    const std::string path = TestTempPath("texture-saved.atex");
    ObjectOf(texture)->Data()->SaveFile(TestWiden(path).c_str());
    // The reference is the same image written by the test's own encoder, so the saved file has to
    // match it byte for byte, with all levels included.
    const std::string expected = image.Encode(u"atex");
    // The test does not count on the file being complete when SaveFile returns. It reads until the
    // contents match, so a file that is absent or half written just means another try.
    EXPECT_TRUE(TestWaitUntil([&] { return TestReadFile(path) == expected; }));
}

// A texture without bits has nothing to save.
TEST_F(GrTextureTest, ATextureWithoutBitsCannotBeSaved) {
    const HGrTexture empty = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {8, 8}, 0, 0));
    const std::string path = TestTempPath("texture-unsaved.atex");
    // The child process made by EXPECT_DEATH takes the failed assertion, so the texture here is
    // untouched and is cleaned up as usual.
    EXPECT_DEATH(ObjectOf(empty)->Data()->SaveFile(TestWiden(path).c_str()), "Assertion: m_bits");
}

} // namespace
