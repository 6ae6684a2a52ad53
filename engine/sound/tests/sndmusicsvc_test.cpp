// The outside music service adapter: without a service (as in the program)
// and with the in-process stand-in of the test kit: the open's states, starts
// and stops with their ids, stale ids, data that come in pieces, formats the
// client refuses, and the service's stream task with its ring, including a
// service that runs short where the ring wraps.

#include "engine/sound/sndmusicsvc.h"

#include "engine/sound/snd.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndseam.h"

#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Six different values, so that one passed on in the wrong place would show.
const int32_t CONTEXT[SND_MUSIC_CONTEXT_VALUES] = {1, 2, 3, 4, 5, 6};

// Tells whether data[from, to) holds the service's stream from the given stream offset on. Ring
// position and stream offset are separate: after a wrap, position 0 can hold stream byte 352800.
// The caller keeps the end within the data.
bool IsPattern(const std::vector<uint8_t>& data, size_t from, size_t to, uint64_t offset) {
    for (size_t i = from; i < to; ++i)
        if (data[i] != CTestMusicService::Byte(offset + i - from))
            return false;
    return true;
}

// Silence is zero bytes, as the samples are signed 16-bit.
bool IsSilent(const std::vector<uint8_t>& data, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (data[i])
            return false;
    return true;
}

class SndMusicService : public testing::Test {
protected:
    void TearDown() override {
        // Stopping first releases what the layer still holds, so the voices counted below are ones
        // a test or a stream failed to release.
        m_kit.Stop();
        EXPECT_EQ(0u, m_kit.m_device.Errors());
        EXPECT_EQ(0u, m_kit.m_device.LiveVoices());
    }
    CTestMusicService& Service() { return m_kit.Service(); }

    CTestMusicKit m_kit;
};

} // namespace

// Without a service each call gives a neutral answer: 0 for an id, a byte count or a volume, and
// false for a format. A stop of an id that was not given out changes nothing.
TEST_F(SndMusicService, TheProgramHasNone) {
    m_kit.Start();
    EXPECT_EQ(0u, SndGetMusicServiceState());
    EXPECT_EQ(0u, SndMusicServiceStart(CONTEXT));
    uint8_t buffer[16];
    EXPECT_EQ(0u, SndMusicServiceGetData(1, buffer, sizeof(buffer)));
    EXPECT_EQ(0, SndMusicServiceGetVolume(1));
    SndWaveFormat format = {};
    EXPECT_FALSE(SndMusicServiceGetFormat(1, &format));
    SndMusicServiceStop(1);
    EXPECT_EQ(0u, SndGetMusicServiceState());
}

// State 1 is a service that could not be used and 2 one that is open. A single missing entry
// point, or an initialize that returns 0, is enough for the first.
TEST_F(SndMusicService, OpeningFindsEveryEntryPointAndAServiceThatStarts) {
    struct Case {
        std::string lacking;
        int32_t initializeResult;
        uint32_t state;
        uint32_t destroys; // at the failed open, or at the close
    };
    std::vector<Case> cases;
    // Takes away one entry point at a time. A failed open still destroys what it had made, except
    // where the destroy function is the one that is missing.
    for (const char* const name : SND_MUSIC_SERVICE_NAMES)
        cases.push_back({name, 1, 1, std::string(name) == "ArtistryDestroy" ? 0u : 1u});
    cases.push_back({"", 0, 1, 1});
    cases.push_back({"", 1, 2, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lacking + " " + std::to_string(c.initializeResult));
        m_kit.NewService().m_lacking = c.lacking;
        Service().m_initializeResult = c.initializeResult;
        CTestLogCapture log;
        m_kit.Start();
        EXPECT_EQ(c.state, SndGetMusicServiceState());
        EXPECT_EQ(c.state == 1 ? 1u : 0u, log.CountLines("Music service: its library is not usable"));
        // Reduced to 1 or 0, since what matters is whether an id was given and not which.
        EXPECT_EQ(c.state == 1 ? 0u : 1u, SndMusicServiceStart(CONTEXT) ? 1u : 0u);
        EXPECT_EQ(0u, Service().Calls("ArtistrySetLogging")) << "resolved, never called";
        // A usable service is destroyed only at the close, so the shutdown has to come before the
        // count.
        SndShutdown();
        EXPECT_EQ(c.destroys, Service().Calls("ArtistryDestroy"));
        EXPECT_EQ(c.state == 1 ? 1u : 0u, SndGetMusicServiceState()) << "a closed service stays installed";
    }
}

TEST_F(SndMusicService, StartsStopsAndStaleIds) {
    Service().m_volume = -450;
    m_kit.Start();
    EXPECT_EQ(1u, SndMusicServiceStart(CONTEXT));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), Service().LastContext());
    // State 3 is a running stream; the stop returns the service to 2.
    EXPECT_EQ(3u, SndGetMusicServiceState());
    SndMusicServiceStop(1);
    EXPECT_EQ(2u, SndGetMusicServiceState());
    EXPECT_EQ(1u, Service().Calls("ArtistryStop"));
    EXPECT_EQ(1u, SndMusicServiceStart(CONTEXT)) << "ids start again after a stop";

    // A second start makes the first stale.
    EXPECT_EQ(2u, SndMusicServiceStart(CONTEXT));
    uint8_t buffer[64];
    SndWaveFormat format = {};
    EXPECT_EQ(0u, SndMusicServiceGetData(1, buffer, sizeof(buffer)));
    EXPECT_FALSE(SndMusicServiceGetFormat(1, &format));
    EXPECT_EQ(0, SndMusicServiceGetVolume(1));
    SndMusicServiceStop(1);
    EXPECT_EQ(3u, SndGetMusicServiceState()) << "a stale stop is ignored";
    EXPECT_EQ(1u, Service().Calls("ArtistryStop"));
    EXPECT_EQ(sizeof(buffer), SndMusicServiceGetData(2, buffer, sizeof(buffer)));
    EXPECT_TRUE(SndMusicServiceGetFormat(2, &format));
    EXPECT_EQ(22050u, format.samplesPerSecond);
    EXPECT_EQ(-450, SndMusicServiceGetVolume(2));
    // 0 is the result of a failed start and names no stream, even while stream 2 runs.
    EXPECT_EQ(0u, SndMusicServiceGetData(0, buffer, sizeof(buffer)));

    // A service that will not start.
    SndMusicServiceStop(2);
    // The running stream is stopped first, so that state 2 afterwards shows the failed start left
    // the service open and idle.
    Service().m_startResult = 0;
    EXPECT_EQ(0u, SndMusicServiceStart(CONTEXT));
    EXPECT_EQ(2u, SndGetMusicServiceState());
}

// One request is met by as many reads as it takes. With pieces of 96, 1000 bytes need ten full
// reads and one of 40; with 100 and a stream of 250, the reads give 100, 100 and 50, and the next
// gives nothing.
TEST_F(SndMusicService, DataInPiecesAddUp) {
    struct Case {
        const char* title;
        // The most the service gives in one read, with 0 for no limit.
        uint32_t pieceBytes;
        uint64_t streamBytes;
        uint32_t claimExtra;
        uint32_t asked;
        uint32_t given;
    };
    const Case cases[] = {
        {"all at once", 0, UINT64_MAX, 0, 1000, 1000},
        {"in pieces of 96", 96, UINT64_MAX, 0, 1000, 1000},
        {"in pieces until the service has no more", 100, 250, 0, 1000, 250},
        {"a service that claims more than it was asked for", 300, UINT64_MAX, 5000, 1000, 1000},
    };
    Service();
    m_kit.Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Service().SetData(c.pieceBytes, c.streamBytes);
        Service().m_claimExtra = c.claimExtra;
        const uint32_t id = SndMusicServiceStart(CONTEXT);
        // Sixteen bytes beyond the size asked for keep a known value, which shows any write past
        // the end.
        std::vector<uint8_t> buffer(c.asked + 16, 0xEE);
        EXPECT_EQ(c.given, SndMusicServiceGetData(id, buffer.data(), c.asked));
        // A service that overstates its count leaves gaps between what it wrote, so in that case
        // just the total and the guard bytes are checked.
        if (!c.claimExtra) {
            EXPECT_TRUE(IsPattern(buffer, 0, c.given, 0));
        }
        EXPECT_TRUE(std::all_of(buffer.begin() + c.asked, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
        SndMusicServiceStop(id);
    }
}

TEST_F(SndMusicService, FormatsTheClientCannotPlayAreRefused) {
    struct Case {
        const char* title;
        SndWaveFormat format;
        bool plays;
    };
    const SndWaveFormat good = TestSoundFormat(22050, 2);
    // Copies the good format and changes it in one respect, so that a refusal can be put down to
    // that change.
    auto with = [&](auto change) {
        SndWaveFormat format = good;
        change(format);
        return format;
    };
    // The rate of 0 also clears the bytes per second, as the two would otherwise disagree and the
    // case would repeat the last one. The right figure for the good format is 22050 * 4 = 88200.
    const Case cases[] = {
        {"16-bit stereo", good, true},
        {"mono", TestSoundFormat(11025, 1), true},
        {"floats", with([](SndWaveFormat& f) { f.formatTag = 3; }), false},
        {"8 bits", with([](SndWaveFormat& f) { f.bitsPerSample = 8; }), false},
        {"no channels", with([](SndWaveFormat& f) { f.channels = 0; }), false},
        {"six channels", TestSoundFormat(22050, 6), false},
        {"a block align of 0", with([](SndWaveFormat& f) { f.blockAlign = 0; }), false},
        {"a rate of 0", with([](SndWaveFormat& f) { f.samplesPerSecond = 0, f.avgBytesPerSecond = 0; }),
         false},
        {"bytes a second that disagree", with([](SndWaveFormat& f) { f.avgBytesPerSecond = 0x7FFFFFFF; }),
         false},
    };
    Service();
    m_kit.Start();
    CTestLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Service().m_format = c.format;
        const uint32_t id = SndMusicServiceStart(CONTEXT);
        SndWaveFormat format = {};
        EXPECT_EQ(c.plays, SndMusicServiceGetFormat(id, &format));
        // Nor does its stream make a voice.
        HDecodeTask task = SndDecodeTaskCreateService(id);
        ISndDecodeQueuePass();
        SndVoice* voice = nullptr;
        uint32_t bytes = 0;
        // A refused stream also reports 1, meaning that it has a result; the null voice is what
        // tells the failure.
        ASSERT_EQ(1, SndDecodeTaskGetResult(&task, &voice, &bytes, &format));
        EXPECT_EQ(c.plays, voice != nullptr);
        // With a voice the caller receives a reference to release and a task that still runs,
        // whose handle it has to close.
        if (voice) {
            m_kit.m_device.ReleaseSound(voice);
            HandleClose((HHandle)task);
        }
        SndMusicServiceStop(id);
    }
    // Once as asked here, once by the stream.
    EXPECT_EQ(14u, log.CountLines("cannot play"));
    TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
    SndDecodeCollect();
}

// Follows one ring through three passes: a first fill that runs short, a refill across the wrap
// that runs short before it, and one that completes the wrap. The stream's bytes must stay in
// order throughout.
TEST_F(SndMusicService, TheStreamFillsItsRingAndGoesOnPastAShortReadAtTheWrap) {
    Service();
    m_kit.Start();
    CTestSoundDevice& device = m_kit.m_device;
    // Four seconds of 22,050 Hz stereo; a hundredth of it a refill.
    constexpr uint32_t RING = 352800;
    // The service has less than a ring at first.
    Service().SetData(1000, 200000);
    const uint32_t id = SndMusicServiceStart(CONTEXT);
    HDecodeTask task = SndDecodeTaskCreateService(id);
    // The pass returns how long to wait before the next one, here the interval of a running
    // stream.
    EXPECT_EQ(SND_DECODE_WAIT_STREAM_MS, ISndDecodeQueuePass());
    SndVoice* voice = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format = {};
    ASSERT_EQ(1, SndDecodeTaskGetResult(&task, &voice, &bytes, &format));
    ASSERT_TRUE(voice);
    ASSERT_TRUE(task) << "a running stream keeps its handle";
    EXPECT_EQ(RING, bytes);
    std::vector<uint8_t> data = device.VoiceData(1);
    EXPECT_TRUE(IsPattern(data, 0, 200000, 0));
    EXPECT_TRUE(IsSilent(data, 200000, RING)) << "what the service did not give is silence";

    // The refill from 200,000 wraps at the ring's end; the service runs
    // short in its first part.
    Service().SetData(1000, 352000);
    device.SetPlayPosition(1, 100000);
    device.TakeCalls();
    EXPECT_EQ(SND_DECODE_WAIT_STREAM_MS, ISndDecodeQueuePass());
    // From 200000 round to the play position at 100000 there are 252800 bytes, of which 71 whole
    // units, 250488, are locked. 152800 of them lie before the ring's end and 97688 after it.
    EXPECT_EQ((std::vector<std::string>{"LockSound(v1, 200000, 250488)", "UnlockSound(v1, 152800, 97688)"}),
              device.TakeCalls());
    data = device.VoiceData(1);
    // The service stops at 352000, 800 bytes before the ring's end. Putting later data at the
    // start would leave that gap in the middle of the music, so both the gap and the second part
    // are silent.
    EXPECT_TRUE(IsPattern(data, 200000, 352000, 200000));
    EXPECT_TRUE(IsSilent(data, 352000, RING));
    EXPECT_TRUE(IsSilent(data, 0, 97688)) << "the part at the start is not filled out of order";

    // More comes: the stream goes on where the short read stopped.
    Service().SetData(1000, UINT64_MAX);
    device.SetPlayPosition(1, 5000);
    EXPECT_EQ(SND_DECODE_WAIT_STREAM_MS, ISndDecodeQueuePass());
    // The write position went back to 352000. From there to the play position at 5000 there are
    // 5800 bytes, enough for one unit of 3528: 800 up to the end and 2728 from the start.
    EXPECT_EQ((std::vector<std::string>{"LockSound(v1, 352000, 3528)", "UnlockSound(v1, 800, 2728)"}),
              device.TakeCalls());
    data = device.VoiceData(1);
    EXPECT_TRUE(IsPattern(data, 352000, RING, 352000));
    // The stream offset runs on over the wrap: position 0 holds byte 352800.
    EXPECT_TRUE(IsPattern(data, 0, 2728, 352800));

    // A newer stream makes this one stale: it gets nothing more, and ends
    // once the silence it writes reaches the ring's end.
    EXPECT_EQ(id + 1, SndMusicServiceStart(CONTEXT));
    // The play position moves 20000 bytes a pass to free room in the ring, as the stream can write
    // its silence only behind it. The bound of 200 passes is about eleven times round.
    for (uint32_t pass = 0; pass < 200 && device.CountCalls(SND_SLOT_END_LOOP) == 0; ++pass) {
        device.SetPlayPosition(1, (5000 + pass * 20000) % RING);
        ISndDecodeQueuePass();
    }
    EXPECT_EQ(1u, device.CountCalls(SND_SLOT_END_LOOP));
    // The test still owns the task's handle and a voice reference; both go before the collection,
    // or the voice would count as live in TearDown.
    HandleClose((HHandle)task);
    device.ReleaseSound(voice);
    TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
    SndDecodeCollect();
}
