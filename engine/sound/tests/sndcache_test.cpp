// The sound cache between requests and the decode thread: variants and
// names without case, unique sounds, silent types whose data are dropped
// and opened again, the budget and eviction oldest first, missing files and
// script files, streamed sounds, and the amplitude of filtered sounds. The
// decode thread's passes run on the test's thread.

#include "engine/sound/sndcache.h"

#include "engine/sound/snd.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndseam.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"

#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

constexpr uint32_t MIB = 1024 * 1024;

// Requests as the layer's own callers make them, with any flags.
HSound Play(const std::u16string& path, uint32_t flags) {
    SoundInfo info;
    info.flags = flags;
    return SndCreate(path.c_str(), info);
}

std::string Corpus(const std::string& name) {
    const std::string bytes = TestReadFile(std::string(KS_MP3_CORPUS) + "/" + name);
    if (bytes.empty())
        ADD_FAILURE() << "the corpus lacks " << name;
    return bytes;
}

class SndCache : public testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(1000, 0);
        TestClock().Install();
        ISndDecodeSetThreadless(true);
        // Requests go to the cache, not to the kit's source.
        ISndSetRequestProc(nullptr, nullptr);
        m_kit.Start();
    }
    void TearDown() override {
        SndShutdown();
        EXPECT_EQ(0u, m_kit.m_device.Errors());
        EXPECT_EQ(0u, m_kit.m_device.LiveVoices());
        TestClock().Remove();
    }
    // Frames with the decode thread's passes between them, until no sound
    // waits for its file's read or its decode (bounded).
    void Settle() {
        for (int frame = 0; frame < 200000; ++frame) {
            ISndDecodeQueuePass();
            TestClock().AdvanceMs(20);
            SndUpdate();
            if (!SndDecodeGetCount() && !SndCacheGetPending())
                return;
            ExeYield(0);
        }
        ADD_FAILURE() << "the cache never settled";
    }
    std::u16string File(const std::string& name, const std::string& bytes) {
        return TestMakeFile(name, bytes);
    }
    size_t Creates() { return m_kit.m_device.CountCalls(SND_SLOT_CREATE_SOUND); }
    size_t Duplicates() { return m_kit.m_device.CountCalls(SND_SLOT_DUPLICATE_SOUND); }

    CTestSoundKit m_kit;
};

TEST_F(SndCache, VariantsAreEntriesAndCaseIsNot) {
    const std::u16string path = File("Variant.mp3", Corpus("mono64.mp3"));
    std::u16string upper = path;
    for (char16_t& c : upper)
        c = c < 0x80 ? (char16_t)toupper((int)c) : c;
    const HSound plain = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    const HSound panned = Play(path, SND_TYPE_EFFECTS | SND_FLAG_PAN);
    Settle();
    EXPECT_EQ(2u, SndCacheGetEntries());
    const HSound shouted = SndPlay(upper.c_str(), SND_TYPE_EFFECTS);
    Settle();
    EXPECT_EQ(2u, SndCacheGetEntries()) << "a name in other letter case is the same sound";
    EXPECT_EQ(2u, Creates()) << "one master a variant";
    EXPECT_TRUE(SndIsPlaying(shouted));
    EXPECT_EQ(3u, Duplicates());
    for (HSound sound : {plain, panned, shouted})
        HandleClose((HHandle)sound);
}

TEST_F(SndCache, ASecondUniqueRequestMakesNoSound) {
    const std::u16string path = File("unique.mp3", Corpus("mono64.mp3"));
    const HSound first = SndPlay(path.c_str(), SND_TYPE_EFFECTS | SND_FLAG_UNIQUE);
    Settle();
    ASSERT_TRUE(SndIsPlaying(first));
    const HSound second = SndPlay(path.c_str(), SND_TYPE_EFFECTS | SND_FLAG_UNIQUE);
    EXPECT_FALSE(SndIsPlaying(second));
    EXPECT_EQ(1u, Duplicates());
    HandleClose((HHandle)first);
    HandleClose((HHandle)second);
}

TEST_F(SndCache, ASilentTypeDropsItsDataAndItsFileOpensAgainLater) {
    const std::u16string path = File("click.mp3", Corpus("mono64.mp3"));
    SndSetVolume(SND_TYPE_INTERFACE, 0.0f);
    const HSound muted = SndPlay(path.c_str(), SND_TYPE_INTERFACE);
    Settle();
    EXPECT_FALSE(SndIsPlaying(muted)) << "nobody would hear it";
    EXPECT_EQ(0u, Creates()) << "not decoded";
    HandleClose((HHandle)muted);

    // Once the volume is up again the same entry opens its file again.
    SndSetVolume(SND_TYPE_INTERFACE, 0.8f);
    const HSound heard = SndPlay(path.c_str(), SND_TYPE_INTERFACE);
    Settle();
    EXPECT_TRUE(SndIsPlaying(heard));
    EXPECT_EQ(1u, Creates());
    EXPECT_EQ(1u, SndCacheGetEntries());
    HandleClose((HHandle)heard);
}

// Sounds that go while their data decode leave the decodes to finish: they
// leave the count of decodes in flight, which would otherwise soon hold
// back every later sound, and their masters serve the next requests.
TEST_F(SndCache, ASoundGoneWhileItDecodesLeavesNoDecodeInFlight) {
    const uint32_t gone = SndGetPreset().maxDecodes + 2;
    std::vector<std::u16string> paths;
    for (uint32_t i = 0; i < gone; ++i) {
        paths.push_back(File("gone" + std::to_string(i) + ".mp3", Corpus("mono64.mp3")));
        const HSound sound = SndPlay(paths.back().c_str(), SND_TYPE_EFFECTS);
        // Its decode starts once the file is read; the sound goes before it ends.
        for (int frame = 0; frame < 10000 && SndDecodeGetCount() < std::min(i + 1, gone - 2); ++frame) {
            SndUpdate();
            ExeYield(0);
        }
        SndStop(sound, 0);
        HandleClose((HHandle)sound);
    }
    ASSERT_EQ(gone - 2, SndDecodeGetCount());
    Settle();
    EXPECT_EQ(0u, SndDecodeGetCount());
    const size_t creates = Creates();
    EXPECT_EQ(gone - 2, creates) << "the decodes finished for nobody";

    // Another sound decodes and plays; one of those decoded waits in the
    // cache and plays without a decode.
    const HSound other = SndPlay(File("other.mp3", Corpus("mono64.mp3")).c_str(), SND_TYPE_EFFECTS);
    const HSound again = SndPlay(paths[0].c_str(), SND_TYPE_EFFECTS);
    Settle();
    EXPECT_TRUE(SndIsPlaying(other));
    EXPECT_TRUE(SndIsPlaying(again));
    EXPECT_EQ(creates + 1, Creates());
    HandleClose((HHandle)other);
    HandleClose((HHandle)again);
}

struct BudgetCase {
    uint32_t mb;
    uint32_t budget;
};

TEST_F(SndCache, TheBudgetFollowsPhysicalMemory) {
    const BudgetCase cases[] = {{128, 16 * MIB}, {256, 16 * MIB}, {271, 16 * MIB},  {272, 32 * MIB},
                                {399, 32 * MIB}, {400, 64 * MIB}, {16384, 64 * MIB}};
    for (const BudgetCase& c : cases) {
        ISndSetPhysicalMemoryMb(c.mb);
        EXPECT_EQ(c.budget, SndCacheGetBudget()) << c.mb << " MB";
    }
}

TEST_F(SndCache, IdleEntriesGoOldestFirstDownToTheBudget) {
    ISndSetPhysicalMemoryMb(256);
    const std::string data = Corpus("cbr128.mp3");
    std::vector<std::u16string> paths;
    // 30 entries of 640,512 bytes each would be 18.3 MiB; each goes idle
    // as soon as it played.
    for (int i = 0; i < 30; ++i) {
        paths.push_back(File("evict" + std::to_string(i) + ".mp3", data));
        const HSound sound = SndPlay(paths.back().c_str(), SND_TYPE_EFFECTS);
        Settle();
        EXPECT_TRUE(SndIsPlaying(sound)) << i;
        SndStop(sound, 0);
        HandleClose((HHandle)sound);
        EXPECT_LT(SndGetStat(SND_STAT_CACHE_BYTES), 16u * MIB) << i;
    }
    EXPECT_EQ(26u, SndCacheGetEntries());
    // The oldest went: asking for it again decodes it again; the newest
    // is a duplicate of its master.
    const size_t creates = Creates();
    const HSound newest = SndPlay(paths[29].c_str(), SND_TYPE_EFFECTS);
    Settle();
    EXPECT_EQ(creates, Creates());
    const HSound oldest = SndPlay(paths[0].c_str(), SND_TYPE_EFFECTS);
    Settle();
    EXPECT_EQ(creates + 1, Creates());
    HandleClose((HHandle)newest);
    HandleClose((HHandle)oldest);
}

TEST_F(SndCache, AMissingFileIsLoggedOnceAndItsRequestsFail) {
    CTestLogCapture log;
    const std::u16string path = TestWidePath(TestTempPath("absent.mp3"));
    std::string narrow(path.begin(), path.end());
    const HSound first = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    EXPECT_FALSE(SndIsPlaying(first));
    const HSound second = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    EXPECT_FALSE(SndIsPlaying(second));
    EXPECT_EQ(1u, log.CountLines("Sound '" + narrow + "' not found"));
    // A file-id path names the archive's file by its id.
    const std::u16string archivePath = TestWidePath(TestTempPath("sounds.dat"));
    const HArchive archive =
        FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    FileSetDefaultArchive(archive);
    char16_t idPath[FILE_ID_PATH_CHARS];
    FileMakeIdPath(idPath, FILE_ID_PATH_CHARS, 0x1234);
    const HSound byId = SndPlay(idPath, SND_TYPE_EFFECTS);
    EXPECT_FALSE(SndIsPlaying(byId));
    EXPECT_EQ(1u, log.CountLines("Sound '0x001234' not found"));
    for (HSound sound : {first, second, byId})
        HandleClose((HHandle)sound);
    FileCloseArchive(archive);
}

TEST_F(SndCache, AScriptFileCompilesOnceAndEachRequestRunsIt) {
    // The script plays its neighbour by a name relative to its own folder.
    const std::u16string sound = File("amb.mp3", Corpus("mono64.mp3"));
    std::vector<uint8_t> code = {SND_CMD_PUSH, 0, 0, 0, 0, SND_CMD_PLAY, SND_CMD_WAIT_CHILDREN};
    const std::u16string path = File("bed.snd", TestSoundScript({u"amb.mp3"}, code));
    const HSound first = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    const HSound second = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    Settle();
    EXPECT_TRUE(SndIsPlaying(first));
    EXPECT_TRUE(SndIsPlaying(second));
    EXPECT_EQ(2u, SndGetStat(SND_STAT_SCRIPTS_WAITING));
    EXPECT_EQ(2u, SndCacheGetEntries()) << "one script and the sound it plays";
    EXPECT_EQ(1u, Creates());
    EXPECT_EQ(2u, Duplicates()) << "each script played the sound";
    // The scripts end once their sounds have: then their sounds go.
    // The duplicates share the master's voice.
    m_kit.m_device.EndVoice(1);
    for (int frame = 0; frame < 60; ++frame) {
        TestClock().AdvanceMs(20);
        SndUpdate();
    }
    EXPECT_FALSE(SndIsPlaying(first));
    EXPECT_FALSE(SndIsPlaying(second));
    EXPECT_EQ(0u, SndGetStat(SND_STAT_SCRIPTS_WAITING));
    HandleClose((HHandle)first);
    HandleClose((HHandle)second);
}

TEST_F(SndCache, AnEmptyScriptEndsAndItsSoundGoes) {
    CTestLogCapture log;
    const std::u16string path = File("script.snd", std::string("ffbq\x08", 5) + std::string(40, '\0'));
    const HSound sound = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    Settle();
    TestClock().AdvanceMs(20);
    SndUpdate();
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_EQ(0u, SndGetStat(SND_STAT_SCRIPTS_WAITING));
    EXPECT_EQ(0u, Creates());
    HandleClose((HHandle)sound);
}

TEST_F(SndCache, LargeDataStreamForEachSound) {
    const std::string one = Corpus("cbr320.mp3");
    const std::u16string path = File("music.mp3", one + one);
    const HSound sound = SndPlay(path.c_str(), SND_TYPE_MUSIC);
    Settle();
    ASSERT_TRUE(SndIsPlaying(sound));
    EXPECT_EQ(1u, SndGetStat(SND_STAT_STREAMS));
    EXPECT_EQ(152u * 4608u, SndGetStat(SND_STAT_CACHE_BYTES)) << "the ring counts while it plays";
    const std::vector<std::string> plays = m_kit.m_device.TakeCalls(1ull << SND_SLOT_PLAY_SOUND);
    ASSERT_EQ(1u, plays.size());
    EXPECT_NE(std::string::npos, plays[0].find("0x600")) << plays[0] << ": a ring loops";
    SndStop(sound, 0);
    HandleClose((HHandle)sound);
    EXPECT_EQ(0u, SndGetStat(SND_STAT_CACHE_BYTES));
    // The stream ends at its next step; the collection lets its voice go.
    Settle();
    TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
    SndUpdate();
    EXPECT_EQ(0u, m_kit.m_device.LiveVoices());
}

// An entry streams by its first request: a looping request of the same
// file after a one-shot one streams too, and its loop is trimmed as its
// whole decode would have been, while the one-shot plays as decoded.
TEST_F(SndCache, ALoopOfAnEntryThatStreamsForAOneShotIsTrimmed) {
    const std::string one = Corpus("cbr320.mp3");
    const std::u16string path = File("trimmed.mp3", TestSoundAmpHeader(1000, 1000) + one + one);
    const HSound once = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    Settle();
    ASSERT_TRUE(SndIsPlaying(once));
    const HSound loop = SndPlay(path.c_str(), SND_TYPE_EFFECTS | SND_FLAG_LOOPING);
    Settle();
    ASSERT_TRUE(SndIsPlaying(loop));
    EXPECT_EQ(2u, SndGetStat(SND_STAT_STREAMS));
    const std::vector<uint8_t> untrimmed = m_kit.m_device.VoiceData(1);
    const std::vector<uint8_t> trimmed = m_kit.m_device.VoiceData(2);
    ASSERT_EQ(untrimmed.size(), trimmed.size());
    EXPECT_TRUE(std::equal(untrimmed.begin() + 2000, untrimmed.end(), trimmed.begin()))
        << "the loop starts after the 1,000 leading values";
    for (const HSound sound : {once, loop}) {
        SndStop(sound, 0);
        HandleClose((HHandle)sound);
    }
    Settle();
    TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
    SndUpdate();
    EXPECT_EQ(0u, m_kit.m_device.LiveVoices());
}

TEST_F(SndCache, AFilteredSoundReportsItsLoudness) {
    const std::u16string path = File("speech.mp3", Corpus("cbr128.mp3"));
    const HSound sound = SndPlay(path.c_str(), SND_TYPE_DIALOG | SND_FLAG_FILTER);
    Settle();
    ASSERT_TRUE(SndIsPlaying(sound));
    float loudest = 0.0f;
    for (int frame = 0; frame < 50; ++frame) {
        TestClock().AdvanceMs(20);
        SndUpdate();
        loudest = std::max(loudest, SndGetAmplitude(sound));
    }
    EXPECT_GT(loudest, 0.0f);
    EXPECT_LE(loudest, 0.4f);
    HandleClose((HHandle)sound);
}

} // namespace
