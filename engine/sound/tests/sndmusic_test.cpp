// Music over an injected clock, with the decode thread's passes run on the
// test's thread: the queue of requests and its fades, a head that keeps
// playing, the ways a piece stops and the time it fades over, the outside
// service against the files, failures to open, the null device, a piece
// destroyed under its pending stream, volumes and the music keys.

#include "engine/sound/sndmusic.h"

#include "engine/sound/snd.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndmusicsvc.h"
#include "engine/sound/sndseam.h"

#include "engine/sound/mp3/mp3.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"

#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Step of the injected clock. A fade's end is seen at a frame's pass, so the fade checks below
// allow one frame above the nominal time.
constexpr uint32_t FRAME_MS = 20;

// A missing file marks the test as failed but still returns an empty string, because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::string Corpus(const std::string& name) {
    const std::string bytes = TestReadFile(std::string(KS_MP3_CORPUS) + "/" + name);
    if (bytes.empty())
        ADD_FAILURE() << "the corpus lacks " << name;
    return bytes;
}

SoundInfo MusicInfo(uint32_t flags = 0) {
    SoundInfo info;
    info.flags = SND_TYPE_MUSIC | flags;
    return info;
}

// Compares the whole text of a call, so the voice number, flags, volume and channels must all
// match the expected string.
bool Contains(const Calls& calls, const std::string& text) {
    for (const std::string& call : calls)
        if (call == text)
            return true;
    return false;
}

// Runs the music layer over the kit's recording device. Frame stands in for the decode thread and
// the program's update loop, and the other helpers are built on it; all time in these tests comes
// from the injected clock.
class SndMusic : public testing::Test {
protected:
    // The pieces come through the sound cache, not the kit's source.
    void SetUp() override { ISndSetRequestProc(nullptr, nullptr); }
    void TearDown() override {
        // The stop comes before the two checks, so that voices still held when a test ends are
        // released first and what remains counts as a leak.
        m_kit.Stop();
        EXPECT_EQ(0u, Device().Errors());
        EXPECT_EQ(0u, Device().LiveVoices());
    }

    // Started, with the first update done; a service stand-in, when one is
    // wanted, must exist before.
    void Start() {
        // The calls made while starting are thrown away, so that a test's first TakeCalls holds
        // what the test itself caused.
        m_kit.Start();
        SndUpdate();
        Device().TakeCalls();
    }
    CTestSoundDevice& Device() { return m_kit.m_device; }

    // A decode pass, the clock forward, the update. A file's read takes
    // real time: the frame waits for it, so that the music's clock does not
    // run ahead of it.
    void Frame(uint32_t ms = FRAME_MS) {
        // Bounded, so a read that hangs lets the test fail in its own checks after 5000 yields and
        // does not block the run.
        for (int wait = 0; wait < 5000 && SndMusicIsReading(); ++wait)
            ExeYield(1);
        // The pass runs before the clock moves, so a fade step in the n-th frame after now sees (n
        // - 1) * 20 ms elapsed. FadeMs counts on this order.
        ISndDecodeQueuePass();
        TestClock().AdvanceMs(ms);
        SndUpdate();
    }
    // Frames until done says so (bounded; files are read in the
    // background); the milliseconds it took.
    uint32_t FramesUntil(const std::function<bool()>& done, uint32_t limitMs = 20000) {
        // The condition is tested before each frame, so the result is 0 when it already holds. It
        // is tested once more for the report below and must therefore have no side effects. With
        // the default limit the loop leaves at 20020 ms, long before the frame bound.
        uint32_t ms = 0;
        for (int frame = 0; frame < 100000 && !done(); ++frame) {
            Frame();
            ms += FRAME_MS;
            if (ms > limitMs)
                break;
            // Gives the background reads a chance to run between frames.
            ExeYield(0);
        }
        EXPECT_TRUE(done()) << "after " << ms << " ms";
        return ms;
    }
    // Head state 2 is a playing piece; 1 is one that is still opening and 3 one that is stopping.
    void UntilPlaying() {
        FramesUntil([] { return SndMusicGetHeadState() == 2; });
    }
    // The path must go on naming the file while the piece reads it in the background, so pieces
    // alive together are given different names.
    std::u16string File(const std::string& name, const std::string& bytes = Corpus("cbr128.mp3")) {
        return TestMakeFile(name, bytes);
    }
    // The milliseconds from now to the pass whose fade step silences the
    // voice, by frames; the frames' calls are kept in m_seen.
    uint32_t FadeMs(uint32_t voice) {
        // -10000 mB is the device's silence, which the last step of a fade sets. The match is on
        // this exact call, so a voice that is released without it runs into the bound below.
        const std::string silent = "SetVolumeMb(v" + std::to_string(voice) + ", -10000)";
        uint32_t ms = 0;
        for (; ms < 20000; ms += FRAME_MS) {
            Frame();
            // Taking the calls empties the device's list, hence the copy in m_seen: after FadeMs a
            // test finds the frames' calls there and not in the device.
            const Calls calls = Device().TakeCalls();
            m_seen.insert(m_seen.end(), calls.begin(), calls.end());
            // The first frame's pass runs with no time elapsed and counts as 0. A fade of 1000 ms
            // is silenced by the pass of the 51st frame, which returns 1000.
            if (Contains(calls, silent))
                return ms;
        }
        ADD_FAILURE() << "the fade never ended";
        return ms;
    }

    CTestMusicKit m_kit;
    Calls m_seen;
};

} // namespace

// Requests are made while the head plays: the newest one stops the head and replaces whatever
// waited between them. The order of the calls, not just the final state, shows that the pieces
// overlap.
TEST_F(SndMusic, ThreeQuickRequestsFadeTheFirstDropTheSecondAndOverlapTheThird) {
    Start();
    const HMusic first = SndMusicCreate(File("first.mp3").c_str(), MusicInfo());
    UntilPlaying();
    Calls calls = Device().TakeCalls();
    ASSERT_TRUE(Contains(calls, "PlaySound(v1, 0x40040003, -193 mB, 2 ch)")) << testing::PrintToString(calls);

    const HMusic second = SndMusicCreate(File("second.mp3").c_str(), MusicInfo());
    const HMusic third = SndMusicCreate(File("third.mp3").c_str(), MusicInfo());
    // The dropped second request still counts here, since no update has run since it was made.
    EXPECT_EQ(3u, SndMusicGetCount());
    EXPECT_EQ(3, SndMusicGetHeadState()) << "stopping until its stream has gone";
    // The first's voice went to a fade task, which holds it now.
    EXPECT_EQ((Calls{"AddRefSound(v1)", "ReleaseSound(v1)"}), Device().TakeCalls());

    // The fade and the third piece: the third plays while the first still
    // fades.
    const uint32_t fadeMs = FadeMs(1);
    // FadeMs returns multiples of 20, so the bounds admit 1000 and 1020.
    EXPECT_GE(fadeMs, 990u);
    EXPECT_LE(fadeMs, 1000u + FRAME_MS);
    // A prefix match, as the flags and volume of the second voice do not matter here.
    const auto started = std::find_if(m_seen.begin(), m_seen.end(), [](const std::string& call) {
        return call.rfind("PlaySound(v2,", 0) == 0;
    });
    // FadeMs returned because it saw this call, so the search finds it; the comparison of the two
    // iterators then compares the order of the calls.
    const auto silent = std::find(m_seen.begin(), m_seen.end(), "SetVolumeMb(v1, -10000)");
    ASSERT_TRUE(started != m_seen.end()) << testing::PrintToString(m_seen);
    EXPECT_TRUE(started < silent) << "the third started while the first still faded";

    EXPECT_EQ(2u, Device().VoicesCreated()) << "the second never opened";
    EXPECT_FALSE(SndMusicIsAlive(first));
    EXPECT_FALSE(SndMusicIsAlive(second));
    EXPECT_TRUE(SndMusicIsAlive(third));
    EXPECT_EQ(1u, SndMusicGetCount());
    EXPECT_EQ(2, SndMusicGetHeadState());
    // The fade's reference goes with its task.
    FramesUntil([&] { return Device().VoiceRefs(1) == 0; });
    // A handle outlives its piece. Those of the dropped and the finished piece are still valid to
    // ask about and still have to be closed.
    for (HMusic music : {first, second, third})
        HandleClose((HHandle)music);
}

// SND_FLAG_KEEP protects the head from later requests but not the requests from each other: of
// five that wait, the first four are dropped.
TEST_F(SndMusic, AKeptHeadPlaysOnAndOnlyTheNewestRequestWaits) {
    Start();
    const HMusic kept = SndMusicCreate(File("kept.mp3").c_str(), MusicInfo(SND_FLAG_KEEP));
    UntilPlaying();
    Device().TakeCalls();
    // A fade takes a reference to the voice it works on, so an unchanged count of these calls
    // shows that no fade began.
    const size_t refs = Device().CountCalls(SND_SLOT_ADD_REF_SOUND);
    std::vector<HMusic> waiting;
    for (int i = 0; i < 5; ++i)
        waiting.push_back(SndMusicCreate(File("wait" + std::to_string(i) + ".mp3").c_str(), MusicInfo()));
    // Fifty frames are 1000 ms, as long as a piece's own fade, so a stop of the head would have
    // shown by now.
    for (int frame = 0; frame < 50; ++frame)
        Frame();
    EXPECT_EQ(2, SndMusicGetHeadState()) << "the head is not stopped";
    EXPECT_EQ(refs, Device().CountCalls(SND_SLOT_ADD_REF_SOUND)) << "nor faded";
    EXPECT_EQ(2u, SndMusicGetCount()) << "the head and the newest request";
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(SndMusicIsAlive(waiting[i])) << i;
    EXPECT_TRUE(SndMusicIsAlive(waiting[4]));

    // It ends by itself; the newest starts.
    Device().EndVoice(1);
    // Both conditions are needed: the count is already 1 while the new head is still opening its
    // file.
    FramesUntil([] { return SndMusicGetCount() == 1 && SndMusicGetHeadState() == 2; });
    EXPECT_FALSE(SndMusicIsAlive(kept));
    EXPECT_TRUE(SndMusicIsAlive(waiting[4]));
    EXPECT_EQ(2u, Device().VoicesCreated());
    EXPECT_EQ(refs + 1, Device().CountCalls(SND_SLOT_ADD_REF_SOUND))
        << "the new stream's voice, and no fade of a voice that ended";
    HandleClose((HHandle)kept);
    for (HMusic music : waiting)
        HandleClose((HHandle)music);
}

// One way to stop the head. It gets the address of the handle because the last case closes the
// handle itself and clears it, which keeps the test from closing it twice.
struct StopCase {
    const char* title;
    std::function<void(HMusic*)> stop;
    uint32_t fadeMs;
    // Whether the stop also clears the request that waits behind the head. Closing the head's
    // handle concerns that piece alone, so the queued one takes over.
    bool dropsQueued;
};

TEST_F(SndMusic, EachStopFadesOverItsTime) {
    // The time asked for counts just in the first two cases, and there it is capped. SndStopAll's
    // 100 ms does not shorten the music's 1000 ms.
    const StopCase cases[] = {
        {"SndMusicFadeOut(10000) is held to 3500", [](HMusic*) { SndMusicFadeOut(10000); }, 3500, true},
        {"SndMusicFadeOut(200)", [](HMusic*) { SndMusicFadeOut(200); }, 200, true},
        {"SndMusicStopAll keeps the piece's own time", [](HMusic*) { SndMusicStopAll(); }, 1000, true},
        {"SndStopAll(100) fades the music over its own time", [](HMusic*) { SndStopAll(100); }, 1000, true},
        {"the last handle going",
         [](HMusic* music) {
             HandleClose((HHandle)*music);
             *music = nullptr;
         },
         1000, false},
    };
    Start();
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The cases share one fixture, so the calls kept from the previous case have to go.
        m_seen.clear();
        // A head that a new request does not stop, and a request behind it.
        HMusic head = SndMusicCreate(File("head.mp3").c_str(), MusicInfo(SND_FLAG_KEEP));
        UntilPlaying();
        // Voices are numbered from 1 in the order they are made, so the count of voices is also
        // the number of the head's voice in each case.
        const uint32_t voice = Device().VoicesCreated();
        const HMusic queued = SndMusicCreate(File("queued.mp3").c_str(), MusicInfo());
        Device().TakeCalls();
        c.stop(&head);
        // Checked before any frame runs: the queued request is dropped by the stop itself and not
        // by a later update.
        EXPECT_EQ(!c.dropsQueued, SndMusicIsAlive(queued));
        const uint32_t fadeMs = FadeMs(voice);
        // The lower bound leaves one percent for rounding: 3465 for 3500, 990 for 1000 and 198 for
        // 200. The upper one adds a frame.
        EXPECT_GE(fadeMs, c.fadeMs * 99 / 100);
        EXPECT_LE(fadeMs, c.fadeMs + FRAME_MS);
        if (c.dropsQueued)
            FramesUntil([] { return SndMusicGetCount() == 0; });
        else
            FramesUntil([] { return SndMusicGetCount() == 1 && SndMusicGetHeadState() == 2; });
        if (head)
            HandleClose((HHandle)head);
        HandleClose((HHandle)queued);
        // In the last case the queued piece has become the head and is fading after its handle
        // went. It is removed at once so that the next piece starts on an empty queue.
        SndMusicDestroyAll();
    }
}

// Closing the last handle stops a piece but does not remove it; the count and state 3 show it
// until its stream is collected.
TEST_F(SndMusic, AStoppedPieceStaysUntilItsStreamHasGone) {
    Start();
    HMusic music = SndMusicCreate(File("last.mp3").c_str(), MusicInfo());
    UntilPlaying();
    HandleClose((HHandle)music);
    EXPECT_EQ(1u, SndMusicGetCount());
    EXPECT_EQ(3, SndMusicGetHeadState());
    // The stream ends at the next pass and is collected within 166 ms.
    const uint32_t ms = FramesUntil([] { return SndMusicGetCount() == 0; });
    // The limit is far below the 1000 ms of the fade: the piece does not wait for the fade, whose
    // task holds the voice by its own reference.
    EXPECT_LE(ms, SND_DECODE_COLLECT_MS + 3 * FRAME_MS);
}

TEST_F(SndMusic, TheServicePlaysUnlessTheRequestIsAsMusic) {
    // Asking the kit for its service creates it, so this line has to come before Start.
    m_kit.Service().m_volume = -300;
    Start();
    // State 2 is a service that is open with no stream running.
    ASSERT_EQ(2u, SndGetMusicServiceState());
    SndSetMusic(2, 77);
    SndSetUiState(5);
    SndMusicSetScriptValues(8, 9, 10);

    struct Case {
        const char* title;
        uint32_t flags;
        uint32_t starts;
        uint16_t channels; // the service's stereo, or the file's mono
        // The service's own volume of -300 mB is added to the music's -193, which gives -493. A
        // piece that plays its file is not touched by it.
        int32_t volume;
    };
    const Case cases[] = {
        {"a script's sound as music plays its file", SND_FLAG_AS_MUSIC, 0, 1, -193},
        {"music asks the service", 0, 1, 2, -493},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The count runs on over both cases, so each compares the difference.
        const uint32_t startsBefore = m_kit.Service().Calls("ArtistryStart");
        // The file is mono and the service gives stereo, so the channel count in the PlaySound
        // call tells which of the two is heard.
        const HMusic music =
            SndMusicCreate(File("piece.mp3", Corpus("mono64.mp3")).c_str(), MusicInfo(c.flags));
        UntilPlaying();
        EXPECT_EQ(c.starts, m_kit.Service().Calls("ArtistryStart") - startsBefore);
        const Calls calls = Device().TakeCalls();
        // The two flag words differ in a single bit, as the two requests differ in
        // SND_FLAG_AS_MUSIC alone.
        const std::string play = "PlaySound(v" + std::to_string(Device().VoicesCreated()) + ", " +
                                 (c.flags ? "0x50040003" : "0x40040003") + ", " + std::to_string(c.volume) +
                                 " mB, " + std::to_string(c.channels) + " ch)";
        EXPECT_TRUE(Contains(calls, play)) << testing::PrintToString(calls);
        HandleClose((HHandle)music);
        FramesUntil([] { return SndMusicGetCount() == 0; });
    }
    // The mode 2, the state 5 and the three script values reach the service in this order after a
    // leading 1. The music id 77 is not among them.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 5, 8, 9, 10}), m_kit.Service().LastContext());
    // The piece's end stopped the service's stream.
    EXPECT_EQ(1u, m_kit.Service().Calls("ArtistryStop"));
    EXPECT_EQ(2u, SndGetMusicServiceState());
}

// Covers pieces that fail at different points: at the open, with an empty file, and with data from
// which no stream can be made. In each case the queue must move on without help.
TEST_F(SndMusic, APieceThatCannotPlayEndsAndTheNextTakesOver) {
    CTestLogCapture log;
    Start();
    const std::u16string absent = TestWidePath(TestTempPath("absent.mp3"));
    // Copies each UTF-16 unit into one char, which is right for a path of plain ASCII characters.
    // The log line is compared in this form.
    const std::string narrow(absent.begin(), absent.end());
    const std::u16string archivePath = TestWidePath(TestTempPath("music.dat"));
    const HArchive archive =
        FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    // A path made from an id is looked up in the default archive. This one is new and holds no
    // files, so the id 0x1234 is not found.
    FileSetDefaultArchive(archive);
    char16_t idPath[FILE_ID_PATH_CHARS];
    FileMakeIdPath(idPath, FILE_ID_PATH_CHARS, 0x1234);

    struct Case {
        const char* title;
        std::u16string path;
        // Null stands for the message about the missing path, which is built at run time; an empty
        // string means that nothing is checked for this case alone.
        const char* logged;
    };
    const Case cases[] = {
        {"a missing file", absent, nullptr},
        {"a missing archive file", idPath, "Music '0x001234' failed to open (2)"},
        {"an empty file", File("empty.mp3", ""), ""},
        {"a sound script", File("script.snd", std::string("ffbq\x08", 5) + std::string(16, '\0')), ""},
        {"data that are no sound", File("noise.mp3", std::string(4096, '\x55')), ""},
    };
    const std::string missing = "Music '" + narrow + "' failed to open (2)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const uint32_t voices = Device().VoicesCreated();
        // With SND_FLAG_KEEP the request that follows does not stop this piece, so it can leave
        // the queue only by its own failure.
        const HMusic bad = SndMusicCreate(c.path.c_str(), MusicInfo(SND_FLAG_KEEP));
        const HMusic next = SndMusicCreate(File("next.mp3").c_str(), MusicInfo());
        // The count falls to 1 as soon as the bad piece goes; state 2 adds that the next one
        // really plays.
        FramesUntil([] { return SndMusicGetCount() == 1 && SndMusicGetHeadState() == 2; });
        EXPECT_FALSE(SndMusicIsAlive(bad));
        EXPECT_EQ(voices + 1, Device().VoicesCreated()) << "only the next piece's stream made a voice";
        const std::string logged = c.logged ? c.logged : missing;
        if (!logged.empty()) {
            EXPECT_EQ(1u, log.CountLines(logged));
        }
        HandleClose((HHandle)bad);
        HandleClose((HHandle)next);
        FramesUntil([] { return SndMusicGetCount() == 0; });
    }
    // Counted over all five cases: one line for each of the two missing files, and none for the
    // three that opened.
    EXPECT_EQ(2u, log.CountLines("failed to open")) << "the files that opened end quietly";
    FileCloseArchive(archive);
}

TEST_F(SndMusic, TheNullDeviceGivesHandlesWithoutMusic) {
    // The type is chosen before SndInitialize, and the kit's Start is left out as it would bring
    // up the recording device.
    SndSetDeviceType(SND_DEVICE_NULL);
    SndInitialize(1);
    ASSERT_TRUE(SndIsNullDevice());
    const HMusic music = SndMusicCreate(File("null.mp3").c_str(), MusicInfo());
    // The handle is real although no piece stands behind it, so callers need no special case:
    // setting its volume is accepted and closing it is still their duty.
    ASSERT_TRUE(music);
    EXPECT_FALSE(SndMusicIsAlive(music));
    EXPECT_EQ(0u, SndMusicGetCount());
    SndMusicSetVolume(music, 0.5f);
    HandleClose((HHandle)music);
    // gtest runs each death check in a child process and matches the text against its error
    // output, so the state of this process stays as it was.
    EXPECT_DEATH(SndMusicCreate(u"x", MusicInfo(SND_FLAG_NO_HANDLE)), "SND_FLAG_NO_HANDLE");
    EXPECT_DEATH(SndMusicIsAlive(nullptr), "handle");
}

// The stream task must hold the file's data by itself, since the piece that queued it can be
// destroyed before the task's first step.
TEST_F(SndMusic, APieceDestroyedUnderItsPendingStreamLeavesTheDataReadable) {
    Start();
    const std::string data = Corpus("cbr128.mp3");
    const std::u16string path = File("pending.mp3", data);
    const HMusic music = SndMusicCreate(path.c_str(), MusicInfo());
    // Updates without passes: the piece reads its file and queues its
    // stream, which has not stepped yet.
    for (int frame = 0; frame < 100000 && !ISndDecodeGetPending(); ++frame) {
        // Frame would run a decode pass and so start the stream, which is why the clock and the
        // update are driven by hand here.
        TestClock().AdvanceMs(FRAME_MS);
        SndUpdate();
        ExeYield(0);
    }
    // State 1 and no voice together prove that the stream is queued and has not stepped; otherwise
    // the rest of the test would show nothing.
    ASSERT_EQ(1, SndMusicGetHeadState());
    ASSERT_EQ(0u, Device().VoicesCreated());
    SndMusicDestroyAll();
    EXPECT_FALSE(SndMusicIsAlive(music));

    // The task's first step still reads the data through its own lock.
    ISndDecodeQueuePass();
    ASSERT_EQ(1u, Device().VoicesCreated()) << "the stream was pending";
    // Decodes the first frame a second time, straight from the bytes in memory, as the reference
    // for what the stream wrote.
    Mp3Decoder decoder;
    Mp3WaveFormat format = {};
    ASSERT_TRUE(Mp3Open(&decoder, data.data(), (uint32_t)data.size(), &format));
    uint8_t frame[MP3_FRAME_PCM_MAX_BYTES];
    uint8_t* at = frame;
    uint32_t room = sizeof(frame);
    // The call moves the output pointer on and takes the bytes written off the room, so the
    // frame's size is sizeof(frame) - room.
    ASSERT_GT(Mp3DecodeFrame(&decoder, &at, &room), 0);
    const std::vector<uint8_t> voice = Device().VoiceData(1);
    // std::equal does not check the length of the second range, so the voice must be known to be
    // long enough first.
    ASSERT_GE(voice.size(), sizeof(frame) - room);
    EXPECT_TRUE(std::equal(frame, at, voice.begin()));
    // Ownerless, it finished there and goes with the collection.
    TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
    // No update runs after the destroy, so the collection is called directly once its interval has
    // passed.
    SndDecodeCollect();
    EXPECT_EQ(0u, Device().LiveVoices());
    HandleClose((HHandle)music);
}

TEST_F(SndMusic, TheVolumeFollowsThePieceTheTypeTheProgramAndTheEnvelope) {
    Start();
    SoundInfo info = MusicInfo(SND_FLAG_VOLUME_ENVELOPE);
    // Keys are a volume in mB and a time in ms: from 0 down to -1000 over the first second.
    SndEnvelopeAddKey(&info.volumeEnvelope, 0, 0);
    SndEnvelopeAddKey(&info.volumeEnvelope, -1000, 1000);
    const HMusic music = SndMusicCreate(File("volume.mp3").c_str(), info);
    UntilPlaying();
    // The envelope moves every 50 ms and ends at its last key.
    for (int frame = 0; frame < 60; ++frame)
        Frame();
    Calls calls = Device().TakeCalls();
    // The music type's initial -193 plus the envelope's final -1000.
    EXPECT_TRUE(Contains(calls, "SetVolumeMb(v1, -1193)")) << testing::PrintToString(calls);
    size_t changes = 0;
    for (const std::string& call : calls)
        changes += call.rfind("SetVolumeMb(v1,", 0) == 0;
    // 1000 ms in steps of 50 are 20 changes. Updates come every 20 ms, so a step may be noticed
    // only after 60, which would leave about 17; the bounds hold both.
    EXPECT_GE(changes, 15u);
    EXPECT_LE(changes, 22u) << "one change every 50 ms";
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    EXPECT_EQ(0u, Device().TakeCalls().size()) << "the envelope has ended";

    // Half volume is -602 mB. On the piece it turns -1193 into -1795; on the type it replaces the
    // initial -193, so the sum is -1000 - 602 - 602 = -2204.
    SndMusicSetVolume(music, 0.5f);
    SndSetVolume(SND_TYPE_MUSIC, 0.5f);
    SndSetVolume(SND_TYPE_EFFECTS, 0.5f);
    SndSetAppActive(false);
    SndSetAppActive(true);
    // There is no call for the effects type, as it does not concern music. Losing the program's
    // focus silences the voice, and regaining it restores the last volume.
    EXPECT_EQ((Calls{"SetVolumeMb(v1, -1795)", "SetVolumeMb(v1, -2204)", "SetVolumeMb(v1, -10000)",
                     "SetVolumeMb(v1, -2204)"}),
              Device().TakeCalls());
    HandleClose((HHandle)music);
}

TEST_F(SndMusic, TheMusicKeysFormTheContext) {
    Start();
    int32_t context[6] = {};
    SndMusicGetContext(context);
    // Before any key is set the first value is already 1 and the rest are 0.
    EXPECT_EQ((std::vector<int32_t>{1, 0, 0, 0, 0, 0}), std::vector<int32_t>(context, context + 6));
    SndSetMusic(2, 0x1234);
    SndSetUiState(17);
    SndMusicSetScriptValues(-1, 3, 4);
    SndMusicGetContext(context);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 17, -1, 3, 4}), std::vector<int32_t>(context, context + 6));
    EXPECT_EQ(0x1234, SndGetMusicId());
    // The keys reach the context however they are set; the id stays in the
    // table alone.
    SndSetKeyValue(SND_KEY_MUSIC_MODE, 4);
    SndSetKeyValue(SND_KEY_MAP, 9);
    SndSetKeyValue(SND_KEY_MUSIC_ID, 5);
    SndMusicGetContext(context);
    EXPECT_EQ((std::vector<int32_t>{1, 4, 9, -1, 3, 4}), std::vector<int32_t>(context, context + 6));
    EXPECT_EQ(5, SndGetMusicId());
}

TEST_F(SndMusic, TheStateBitsFollowThePieceAndACommandStopsIt) {
    m_kit.Service(); // there before the layer opens it
    Start();
    EXPECT_EQ(0u, SndMusicGetStateBits());
    // SND_FLAG_AS_MUSIC makes this piece play its file although a service is open, so the service
    // bit stays clear; SND_FLAG_KEEP lets the next request wait behind it.
    const HMusic first =
        SndMusicCreate(File("bits.mp3").c_str(), MusicInfo(SND_FLAG_KEEP | SND_FLAG_AS_MUSIC));
    EXPECT_EQ(SND_MUSIC_STATE_STARTING, SndMusicGetStateBits());
    UntilPlaying();
    EXPECT_EQ(SND_MUSIC_STATE_PLAYING, SndMusicGetStateBits());
    const HMusic second = SndMusicCreate(File("bits2.mp3").c_str(), MusicInfo());
    EXPECT_EQ(SND_MUSIC_STATE_PLAYING | SND_MUSIC_STATE_WAITING, SndMusicGetStateBits());

    // A command above 0 is a fade of that many milliseconds.
    SndMusicCommand(300);
    EXPECT_EQ(SND_MUSIC_STATE_STOPPING, SndMusicGetStateBits());
    // The command also drops the waiting request, as the other fades of all music do, so the
    // waiting bit goes with it.
    EXPECT_FALSE(SndMusicIsAlive(second));
    const uint32_t fadeMs = FadeMs(1);
    // In frames of 20 ms these bounds admit 300 and 320.
    EXPECT_GE(fadeMs, 297u);
    EXPECT_LE(fadeMs, 300u + FRAME_MS);
    FramesUntil([] { return SndMusicGetCount() == 0; });

    // From the service, and a command of 0 stops with the piece's own fade.
    const HMusic third = SndMusicCreate(File("bits3.mp3").c_str(), MusicInfo());
    UntilPlaying();
    // This request lacks SND_FLAG_AS_MUSIC, so the open service plays it, and the service bit
    // stays beside the stopping bit until the piece has gone.
    EXPECT_EQ(SND_MUSIC_STATE_PLAYING | SND_MUSIC_STATE_SERVICE, SndMusicGetStateBits());
    SndMusicCommand(0);
    EXPECT_EQ(SND_MUSIC_STATE_STOPPING | SND_MUSIC_STATE_SERVICE, SndMusicGetStateBits());
    const uint32_t ownMs = FadeMs(Device().VoicesCreated());
    EXPECT_GE(ownMs, 990u);
    EXPECT_LE(ownMs, 1000u + FRAME_MS);
    for (HMusic music : {first, second, third})
        HandleClose((HHandle)music);
}
