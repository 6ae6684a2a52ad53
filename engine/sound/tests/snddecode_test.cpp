// The decode thread's tasks, stepped pass by pass on the test's thread with
// the clock in the test's hands: whole sounds against the decoder's own
// PCM with their trims, streams refilled across the ring's wrap and round
// their loops, fades, owners that leave, callbacks, the collection, the
// passes' waits; then the real thread, and a bounded stress run of both
// threads at once.

#include "engine/sound/snddecode.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndseam.h"

#include "engine/sound/mp3/mp3.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeevent.h"
#include "base/rtl/file.h"

#include "tests/support/testarchive.h"
#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Corpus(const std::string& name) {
    const std::string bytes = TestReadFile(std::string(KS_MP3_CORPUS) + "/" + name);
    if (bytes.empty())
        ADD_FAILURE() << "the corpus lacks " << name;
    return bytes;
}

// The decoder's own PCM of the whole data: what every task must reproduce.
std::vector<uint8_t> DecoderPcm(const std::string& data, SndWaveFormat* format = nullptr) {
    Mp3Decoder decoder;
    Mp3WaveFormat wave = {};
    std::vector<uint8_t> pcm;
    if (!Mp3Open(&decoder, data.data(), (uint32_t)data.size(), &wave))
        return pcm;
    if (format)
        *format = TestSoundFormat(wave.samplesPerSec, wave.channels);
    uint8_t frame[MP3_FRAME_PCM_MAX_BYTES];
    for (;;) {
        uint8_t* at = frame;
        uint32_t room = sizeof(frame);
        if (Mp3DecodeFrame(&decoder, &at, &room) <= 0)
            return pcm;
        pcm.insert(pcm.end(), frame, at);
    }
}

struct Result {
    int done;
    SndVoice* voice;
    uint32_t bytes;
    SndWaveFormat format;
};

class SndDecode : public testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(1000, 0);
        TestClock().Install();
        ISndDecodeSetThreadless(true);
        m_kit.Start();
        m_device = &m_kit.m_device;
    }
    void TearDown() override {
        SndShutdown();
        EXPECT_EQ(0u, m_device->Errors());
        TestClock().Remove();
    }

    Result Poll(HDecodeTask* task) {
        Result result = {};
        result.done = SndDecodeTaskGetResult(task, &result.voice, &result.bytes, &result.format);
        return result;
    }
    // Passes until the task has a result (bounded).
    Result Finish(HDecodeTask* task) {
        for (int pass = 0; pass < 100000; ++pass) {
            const Result result = Poll(task);
            if (result.done)
                return result;
            ISndDecodePass();
        }
        ADD_FAILURE() << "the task never finished";
        return {};
    }
    void ISndDecodePass() { ISndDecodeQueuePass(); }
    void Collect() {
        TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
        SndDecodeCollect();
    }
    uint32_t VoiceId(SndVoice* voice) {
        // Voices are numbered in creation order; find this one by its refs'
        // owner: the last voice made is the one under test.
        (void)voice;
        return m_device->VoicesCreated();
    }

    CTestSoundKit m_kit;
    CTestSoundDevice* m_device = nullptr;
};

TEST_F(SndDecode, AWholeSoundIsTheDecodersPcmInOneVoice) {
    const std::string data = Corpus("cbr128.mp3");
    SndWaveFormat format = {};
    const std::vector<uint8_t> pcm = DecoderPcm(data, &format);
    ASSERT_FALSE(pcm.empty());

    HDecodeTask task =
        SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), SND_TYPE_EFFECTS, nullptr);
    EXPECT_EQ(1u, SndDecodeGetCount());
    EXPECT_EQ(0, Poll(&task).done);
    // A pass decodes a few frames only, and asks to be woken at once.
    EXPECT_EQ(SND_DECODE_WAIT_WHOLE_MS, ISndDecodeQueuePass());
    const Result result = Finish(&task);
    ASSERT_TRUE(result.voice);
    EXPECT_EQ(nullptr, task) << "a whole sound's handle closes with its result";
    EXPECT_EQ(pcm.size(), result.bytes);
    EXPECT_EQ(format.channels, result.format.channels);
    EXPECT_EQ(format.samplesPerSecond, result.format.samplesPerSecond);
    EXPECT_TRUE(m_device->VoiceData(1) == pcm);
    EXPECT_EQ(2u, m_device->VoiceRefs(1)) << "the task's and the caller's";

    Collect();
    EXPECT_EQ(0u, SndDecodeGetCount());
    EXPECT_EQ(1u, m_device->VoiceRefs(1));
    m_device->ReleaseSound(result.voice);
    EXPECT_EQ(0u, m_device->LiveVoices());
}

TEST_F(SndDecode, TheTaskKeepsItsOwnLockOnTheFile) {
    const std::string data = Corpus("mono64.mp3");
    const std::vector<uint8_t> pcm = DecoderPcm(data);
    const std::u16string path = TestMakeFile("own-lock.mp3", data);
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    uint32_t bytes = 0;
    const void* locked = FileLock(file, &bytes);
    ASSERT_EQ(data.size(), bytes);
    HDecodeTask task = SndDecodeTaskCreate(file, locked, bytes, SND_TYPE_EFFECTS, nullptr);
    // The owner lets go at once: the task reads its own lock.
    FileUnlock(file, locked);
    FileClose(file);
    const Result result = Finish(&task);
    ASSERT_TRUE(result.voice);
    EXPECT_TRUE(m_device->VoiceData(1) == pcm);
    m_device->ReleaseSound(result.voice);
}

// Trim counts are of 16-bit values; the stereo corpus file has 4-byte frames.
struct TrimCase {
    const char* title;
    uint32_t leading;
    uint32_t trailing;
    uint32_t leadBytes; // dropped from the start
    uint32_t tailBytes; // dropped from the end
    bool voice;
};

const TrimCase TRIM_CASES[] = {
    {"no header", 0, 0, 0, 0, true},
    {"both ends", 1152, 2000, 2304, 4000, true},
    {"a count that splits a frame drops whole frames", 3, 5, 4, 8, true},
    {"counts past the end leave no voice", 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, false},
};

TEST_F(SndDecode, TrimsApplyToWholeSounds) {
    const std::string plain = Corpus("cbr128.mp3");
    const std::vector<uint8_t> pcm = DecoderPcm(plain);
    CTestLogCapture log;
    for (const TrimCase& c : TRIM_CASES) {
        SCOPED_TRACE(c.title);
        const std::string data =
            (c.leading || c.trailing ? TestSoundAmpHeader(c.leading, c.trailing) : "") + plain;
        const uint32_t voicesBefore = m_device->VoicesCreated();
        HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), 0, nullptr);
        const Result result = Finish(&task);
        ASSERT_EQ(c.voice, result.voice != nullptr);
        if (!c.voice) {
            EXPECT_EQ(voicesBefore, m_device->VoicesCreated());
            EXPECT_EQ(1u, log.CountLines("leaves nothing"));
            continue;
        }
        const std::vector<uint8_t> expected(pcm.begin() + c.leadBytes, pcm.end() - c.tailBytes);
        EXPECT_TRUE(m_device->VoiceData(m_device->VoicesCreated()) == expected);
        m_device->ReleaseSound(result.voice);
    }
}

struct StreamCase {
    const char* title;
    uint32_t bytes;
    bool amp; // a header with non-zero counts
    uint32_t flags;
    bool streams;
};

const StreamCase STREAM_CASES[] = {
    {"small data never stream", SND_DECODE_STREAM_MIN_BYTES, false, SND_FLAG_LOOPING, false},
    {"small trimmed data never stream", SND_DECODE_STREAM_MIN_BYTES, true, 0, false},
    {"large data stream", SND_DECODE_STREAM_MIN_BYTES + 1, false, 0, true},
    {"a large loop without counts streams", SND_DECODE_STREAM_MIN_BYTES + 1, false, SND_FLAG_LOOPING, true},
    {"a large loop with counts decodes whole", SND_DECODE_STREAM_MIN_BYTES + 1, true, SND_FLAG_LOOPING,
     false},
    {"a large timed sound with counts decodes whole", SND_DECODE_STREAM_MIN_BYTES + 1, true, SND_FLAG_TIMED,
     false},
    {"a large one-shot with counts streams untrimmed", SND_DECODE_STREAM_MIN_BYTES + 1, true, 0, true},
};

TEST(SndDecodeShouldStream, BySizeLoopAndCounts) {
    for (const StreamCase& c : STREAM_CASES) {
        SCOPED_TRACE(c.title);
        std::string data(c.bytes, '\0');
        if (c.amp)
            data.replace(0, SND_AMP_HEADER_BYTES, TestSoundAmpHeader(10, 0));
        EXPECT_EQ(c.streams, SndDecodeShouldStream(data.data(), (uint32_t)data.size(), c.flags));
    }
    // A zero-count header is as good as none.
    std::string data(SND_DECODE_STREAM_MIN_BYTES + 1, '\0');
    data.replace(0, SND_AMP_HEADER_BYTES, TestSoundAmpHeader(0, 0));
    EXPECT_TRUE(SndDecodeShouldStream(data.data(), (uint32_t)data.size(), SND_FLAG_LOOPING));
}

TEST(SndDecodeAmpHeader, ReadsAndSkipsOnlyAWholeHeader) {
    const std::string header = TestSoundAmpHeader(0x01020304, 7) + "x";
    const uint8_t* at = (const uint8_t*)header.data();
    uint32_t bytes = (uint32_t)header.size();
    SndAmpHeader amp = {};
    ASSERT_TRUE(SndDecodeReadAmpHeader(&at, &bytes, &amp));
    EXPECT_EQ(0x01020304u, amp.leading);
    EXPECT_EQ(7u, amp.trailing);
    EXPECT_EQ(1u, bytes);
    EXPECT_EQ('x', *at);
    // Ten bytes are too few, and other letters are no header.
    for (const std::string& other : {header.substr(0, 10), "AMQ" + header.substr(3)}) {
        at = (const uint8_t*)other.data();
        bytes = (uint32_t)other.size();
        amp = {1, 1};
        EXPECT_FALSE(SndDecodeReadAmpHeader(&at, &bytes, &amp));
        EXPECT_EQ(0u, amp.leading + amp.trailing);
        EXPECT_EQ((uint32_t)other.size(), bytes);
    }
}

// The regions each refill locked since the last look, in order: offset and
// bytes from the recorded LockSound calls.
std::vector<std::pair<uint32_t, uint32_t>> Locks(CTestSoundDevice* device) {
    std::vector<std::pair<uint32_t, uint32_t>> locks;
    for (const std::string& call : device->TakeCalls(1ull << SND_SLOT_LOCK_SOUND)) {
        unsigned id = 0, offset = 0, bytes = 0;
        if (sscanf(call.c_str(), "LockSound(v%u, %u, %u)", &id, &offset, &bytes) == 3)
            locks.push_back({offset, bytes});
    }
    return locks;
}

// Plays a stream to its end: the play cursor jumps ahead by step bytes
// before each pass, and every refilled region must hold the next bytes of
// expected (silence past its end). Answers the bytes checked.
uint64_t PlayStream(CTestSoundDevice* device, uint32_t id, uint32_t ring,
                    const std::vector<uint8_t>& expected, uint32_t step, uint64_t stopAt) {
    uint64_t streamed = ring;
    uint32_t play = 0;
    for (int pass = 0; pass < 10000 && streamed < stopAt; ++pass) {
        play = (play + step) % ring;
        device->SetPlayPosition(id, play);
        ISndDecodeQueuePass();
        const std::vector<uint8_t> buffer = device->VoiceData(id);
        for (const auto& [offset, bytes] : Locks(device)) {
            for (uint32_t i = 0; i < bytes; ++i) {
                const uint8_t want = streamed + i < expected.size() ? expected[streamed + i] : 0;
                if (buffer[(offset + i) % ring] != want) {
                    ADD_FAILURE() << "stream byte " << streamed + i << " differs";
                    return streamed;
                }
            }
            streamed += bytes;
        }
        if (device->CountCalls(SND_SLOT_END_LOOP))
            break;
    }
    return streamed;
}

TEST_F(SndDecode, AStreamRefilledAcrossTheWrapHoldsTheDecodersPcm) {
    const std::string one = Corpus("cbr320.mp3");
    const std::string data = one + one;
    ASSERT_TRUE(SndDecodeShouldStream(data.data(), (uint32_t)data.size(), 0));
    const std::vector<uint8_t> pcm = DecoderPcm(data);
    HDecodeTask task =
        SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), SND_FLAG_STREAMING, nullptr);
    EXPECT_EQ(SND_DECODE_WAIT_STREAM_MS, ISndDecodeQueuePass());
    const Result result = Poll(&task);
    ASSERT_EQ(1, result.done);
    ASSERT_TRUE(result.voice);
    ASSERT_TRUE(task) << "a stream keeps its handle";
    const uint32_t ring = result.bytes;
    EXPECT_EQ(152u * 4608u, ring);
    ASSERT_GT(pcm.size(), ring + ring / 2) << "the data must wrap the ring";
    const std::vector<uint8_t> first = m_device->VoiceData(1);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), pcm.begin()));
    Locks(m_device);

    const uint64_t streamed = PlayStream(m_device, 1, ring, pcm, ring / 3 + 1000, UINT64_MAX);
    EXPECT_GE(streamed, pcm.size());
    EXPECT_EQ(1u, m_device->CountCalls(SND_SLOT_END_LOOP)) << "a one-shot stream ends";

    HandleClose((HHandle)task);
    Collect();
    m_device->ReleaseSound(result.voice);
    EXPECT_EQ(0u, m_device->LiveVoices());
}

// Trim counts on a stream (a one-shot request, say, made the entry stream
// before a looping request of the same file came): a loop is trimmed at
// every pass as its whole decode would be, or the codec's delay and
// padding would sound at each wrap as a gap; a one-shot plays as decoded.
struct TrimmedStreamCase {
    const char* title;
    uint32_t flags;
    uint32_t leading;
    uint32_t trailing;
    uint32_t leadBytes; // dropped from the start of every pass
    uint32_t tailBytes; // dropped from the end of every pass
};

const TrimmedStreamCase TRIMMED_STREAM_CASES[] = {
    {"a loop wraps trimmed", SND_FLAG_LOOPING, 1000, 1000, 2000, 2000},
    {"a timed sound wraps trimmed", SND_FLAG_TIMED, 1152, 2304, 2304, 4608},
    {"a count that splits a frame drops whole frames", SND_FLAG_LOOPING, 3, 5, 4, 8},
    {"a trailing count longer than a frame's PCM", SND_FLAG_LOOPING, 0, 5000, 0, 10000},
    {"a loop without counts restarts as decoded", SND_FLAG_LOOPING, 0, 0, 0, 0},
    {"a one-shot plays untrimmed", 0, 1000, 1000, 0, 0},
};

TEST_F(SndDecode, ALoopingStreamWrapsAsItsWholeDecodeLoops) {
    const std::string one = Corpus("cbr320.mp3");
    const std::vector<uint8_t> pcm = DecoderPcm(one + one);
    for (const TrimmedStreamCase& c : TRIMMED_STREAM_CASES) {
        SCOPED_TRACE(c.title);
        const std::string data =
            (c.leading || c.trailing ? TestSoundAmpHeader(c.leading, c.trailing) : "") + one + one;
        const std::vector<uint8_t> pass(pcm.begin() + c.leadBytes, pcm.end() - c.tailBytes);
        std::vector<uint8_t> expected = pass;
        if (c.flags)
            expected.insert(expected.end(), pass.begin(), pass.end());
        const uint32_t id = m_device->VoicesCreated() + 1;
        HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(),
                                               SND_FLAG_STREAMING | c.flags, nullptr);
        ISndDecodeQueuePass();
        const Result result = Poll(&task);
        ASSERT_TRUE(result.voice);
        const std::vector<uint8_t> first = m_device->VoiceData(id);
        ASSERT_EQ(result.bytes, first.size());
        EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin())) << "the first ring";
        Locks(m_device);
        // Past the first wrap by a ring: the loop plays the next pass from
        // its first kept byte right after the last kept byte of the one
        // before.
        const uint64_t stopAt = c.flags ? pass.size() + result.bytes : UINT64_MAX;
        const uint64_t streamed = PlayStream(m_device, id, result.bytes, expected, result.bytes / 2, stopAt);
        EXPECT_GE(streamed, c.flags ? stopAt : pass.size());
        EXPECT_EQ(c.flags ? 0u : 1u, m_device->CountCalls(SND_SLOT_END_LOOP));
        m_device->TakeCalls(1ull << SND_SLOT_END_LOOP);

        // Closing the handle ends the stream at its next step; the
        // collection then releases its voice.
        HandleClose((HHandle)task);
        ISndDecodeQueuePass();
        Collect();
        EXPECT_EQ(1u, m_device->VoiceRefs(id));
        m_device->ReleaseSound(result.voice);
    }
}

// The game's wind, a loop its tool encoded with context round its wrap and
// trimmed to exactly one period: streamed round its loop it plays the
// whole sound's PCM period after period, so that its wrap is as smooth as
// the whole sound's loop, and its first bytes are the period's first.
TEST_F(SndDecode, TheWindStreamedRoundItsLoopPlaysItsWholeDecodeOverAndOver) {
    const std::string copy = TestTempPath("wind.dat");
    ASSERT_TRUE(TestWriteFile(copy, TestReadFile(KS_DATA_ARCHIVE)));
    const std::u16string path(copy.begin(), copy.end());
    uint32_t error = 0;
    const HArchive archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ, &error, nullptr);
    ASSERT_TRUE(archive) << error;
    std::string data;
    const bool read = TestReadArchiveStream(archive, 0x760000, 0, &data);
    FileCloseArchive(archive);
    ASSERT_TRUE(read);

    HDecodeTask whole = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), 0, nullptr);
    const Result once = Finish(&whole);
    ASSERT_TRUE(once.voice);
    const std::vector<uint8_t> period = m_device->VoiceData(1);
    ASSERT_EQ(4u * 44100 * 2, period.size()) << "four seconds, mono";
    m_device->ReleaseSound(once.voice);
    Collect();

    std::vector<uint8_t> expected;
    for (int pass = 0; pass < 4; ++pass)
        expected.insert(expected.end(), period.begin(), period.end());
    HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(),
                                           SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr);
    ISndDecodeQueuePass();
    const Result result = Poll(&task);
    ASSERT_TRUE(result.voice);
    const std::vector<uint8_t> first = m_device->VoiceData(2);
    ASSERT_LT(first.size(), period.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin())) << "the first ring";
    Locks(m_device);
    const uint64_t streamed =
        PlayStream(m_device, 2, result.bytes, expected, result.bytes / 3, 2 * period.size() + result.bytes);
    EXPECT_GE(streamed, 2 * period.size() + result.bytes) << "two wraps";
    HandleClose((HHandle)task);
    ISndDecodeQueuePass();
    Collect();
    m_device->ReleaseSound(result.voice);
    EXPECT_EQ(0u, m_device->LiveVoices());
}

// A loop's trim that leaves nothing, or less than half of each pass, would
// have every refill decode its data over and over for a few bytes: such a
// loop plays its first pass and ends, logged.
TEST_F(SndDecode, ALoopingStreamWhoseTrimLeavesLittleEnds) {
    const std::string one = Corpus("cbr320.mp3");
    const std::vector<uint8_t> pcm = DecoderPcm(one);
    const uint32_t half = (uint32_t)(pcm.size() / 4) + 2; // values: a frame over half of the bytes
    const struct {
        const char* title;
        uint32_t leading;
        uint32_t trailing;
        uint32_t keptBytes;
    } cases[] = {
        {"counts past the end", 0x7FFFFFFF, 0x7FFFFFFF, 0},
        {"counts over half the pass", half, 0, (uint32_t)pcm.size() - 2 * half},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string data = TestSoundAmpHeader(c.leading, c.trailing) + one;
        CTestLogCapture log;
        const uint32_t id = m_device->VoicesCreated() + 1;
        HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(),
                                               SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr);
        ISndDecodeQueuePass();
        const Result result = Poll(&task);
        ASSERT_TRUE(result.voice);
        ASSERT_GT(result.bytes, c.keptBytes) << "the first ring holds the pass and its end";
        for (int pass = 0; pass < 8 && !m_device->CountCalls(SND_SLOT_END_LOOP); ++pass) {
            m_device->SetPlayPosition(id, (result.bytes / 2) * ((pass + 1) % 2));
            ISndDecodeQueuePass();
        }
        EXPECT_EQ(1u, m_device->CountCalls(SND_SLOT_END_LOOP));
        m_device->TakeCalls(1ull << SND_SLOT_END_LOOP);
        const std::vector<uint8_t> ring = m_device->VoiceData(id);
        std::vector<uint8_t> expected(ring.size(), 0);
        std::copy(pcm.begin() + (pcm.size() - c.keptBytes), pcm.end(), expected.begin());
        EXPECT_TRUE(ring == expected) << "the kept part once, then silence";
        EXPECT_EQ(1u, log.CountLines("leaves less than half of a looping stream"));
        HandleClose((HHandle)task);
        Collect();
        m_device->ReleaseSound(result.voice);
    }
}

TEST_F(SndDecode, ALoopWithoutPcmEndsInsteadOfRestartingForEver) {
    // Frames the decoder opens on whose main data reach back before the
    // stream's start: they give no PCM from a fresh start. Restarting such
    // a loop at its end would spin inside one refill for ever.
    std::string data = Corpus("cbr128.mp3").substr(0, 417);
    data[4] = (char)0xFF; // main_data_begin: 511 bytes back
    data[5] = (char)((uint8_t)data[5] | 0x80);
    Mp3Decoder decoder;
    ASSERT_TRUE(Mp3Open(&decoder, data.data(), (uint32_t)data.size(), nullptr));
    ASSERT_TRUE(DecoderPcm(data).empty());
    HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(),
                                           SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr);
    ISndDecodeQueuePass();
    const Result result = Poll(&task);
    ASSERT_TRUE(result.voice);
    // Silence fills the ring to its end; then the loop ends.
    for (int pass = 0; pass < 8 && !m_device->CountCalls(SND_SLOT_END_LOOP); ++pass) {
        m_device->SetPlayPosition(1, (result.bytes / 2) * ((pass + 1) % 2));
        ISndDecodeQueuePass();
    }
    EXPECT_EQ(1u, m_device->CountCalls(SND_SLOT_END_LOOP));
    const std::vector<uint8_t> ring = m_device->VoiceData(1);
    EXPECT_EQ(std::vector<uint8_t>(ring.size(), 0), ring);
    HandleClose((HHandle)task);
    Collect();
    m_device->ReleaseSound(result.voice);
}

TEST_F(SndDecode, AWholeSoundWhoseOwnerLeftRunsToItsEndUnused) {
    const std::string data = Corpus("mono64.mp3");
    HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), 0, nullptr);
    HandleClose((HHandle)task);
    int passes = 0;
    while (SndDecodeGetCount() && passes < 10000) {
        ISndDecodeQueuePass();
        ++passes;
        if (m_device->VoicesCreated())
            Collect();
    }
    EXPECT_EQ(1u, m_device->VoicesCreated()) << "decoded to its end";
    EXPECT_EQ(0u, m_device->CountCalls(SND_SLOT_ADD_REF_SOUND)) << "never handed out";
    EXPECT_EQ(0u, m_device->LiveVoices());
}

int s_callbacks = 0;
void CountCallback(void* param) {
    ++s_callbacks;
    *static_cast<int*>(param) += 1;
}

TEST_F(SndDecode, CallbacksRunAtOnceOnAGoneTaskAndAtTheCollectionOtherwise) {
    s_callbacks = 0;
    int calls = 0;
    const std::string one = Corpus("cbr320.mp3");
    const std::string data = one + one;
    HDecodeTask stream =
        SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), SND_FLAG_STREAMING, nullptr);
    ISndDecodeQueuePass();
    const Result result = Poll(&stream);
    ASSERT_TRUE(result.voice);
    // The callback stops the stream at its next step and runs when the
    // collection destroys it, on the collecting thread.
    SndDecodeTaskSetCallback(stream, CountCallback, &calls);
    ISndDecodeQueuePass();
    EXPECT_EQ(0, calls);
    Collect();
    EXPECT_EQ(1, calls);
    // Now the task is gone: a callback runs at once.
    SndDecodeTaskSetCallback(stream, CountCallback, &calls);
    EXPECT_EQ(2, calls);
    HandleClose((HHandle)stream);
    m_device->ReleaseSound(result.voice);
}

TEST_F(SndDecode, StoppingDestroysEveryTaskWithoutCallbacks) {
    int calls = 0;
    const std::string one = Corpus("cbr320.mp3");
    const std::string data = one + one;
    HDecodeTask stream =
        SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), SND_FLAG_STREAMING, nullptr);
    HDecodeTask whole = SndDecodeTaskCreate(nullptr, one.data(), (uint32_t)one.size(), 0, nullptr);
    ISndDecodeQueuePass();
    SndDecodeTaskSetCallback(stream, CountCallback, &calls);
    SndDecodeTaskSetCallback(whole, CountCallback, &calls);
    SndShutdown();
    EXPECT_EQ(0, calls);
    EXPECT_EQ(0u, SndDecodeGetCount());
    EXPECT_EQ(0u, m_device->LiveVoices());
    HandleClose((HHandle)stream);
    HandleClose((HHandle)whole);
}

// Fade volumes over a second from -500 mB: the base plus the millibels of
// the remaining share, silence at the end, when the fade lets the voice go.
TEST_F(SndDecode, AFadeLowersTheVoiceOverItsTime) {
    ISoundDevice* const device = SndGetDevice();
    SndVoice* const voice = device->CreateSound(0, TestSoundFormat(22050, 1), 1000, nullptr);
    SndDecodeFadeOut(voice, 1000, -500);
    device->ReleaseSound(voice);
    m_device->TakeCalls();
    struct Step {
        uint32_t atMs;
        int32_t volume;
        uint32_t wait;
    };
    const Step steps[] = {
        {0, -500, SND_DECODE_WAIT_FADE_MS},
        {250, -500 + SndVolumeToMb(0.75f), SND_DECODE_WAIT_FADE_MS},
        {500, -500 + SndVolumeToMb(0.5f), SND_DECODE_WAIT_FADE_MS},
        {1000, SND_MB_SILENT, EXE_WAIT_FOREVER},
    };
    uint32_t now = 0;
    for (const Step& step : steps) {
        TestClock().AdvanceMs(step.atMs - now);
        now = step.atMs;
        EXPECT_EQ(step.wait, ISndDecodeQueuePass()) << step.atMs << " ms";
        EXPECT_EQ(std::vector<std::string>{"SetVolumeMb(v1, " + std::to_string(step.volume) + ")"},
                  m_device->TakeCalls(1ull << SND_SLOT_SET_VOLUME_MB))
            << step.atMs << " ms";
    }
    EXPECT_EQ(-500 + SndVolumeToMb(0.75f), -749);
    EXPECT_EQ(1u, m_device->LiveVoices());
    Collect();
    EXPECT_EQ(0u, m_device->LiveVoices());
}

TEST_F(SndDecode, APassWaitsForItsMostPressingTask) {
    EXPECT_EQ(EXE_WAIT_FOREVER, ISndDecodeQueuePass()) << "nothing pending: no time-out";
    ISoundDevice* const device = SndGetDevice();
    SndVoice* const voice = device->CreateSound(0, TestSoundFormat(22050, 1), 1000, nullptr);
    SndDecodeFadeOut(voice, 10000, 0);
    EXPECT_EQ(SND_DECODE_WAIT_FADE_MS, ISndDecodeQueuePass());
    const std::string one = Corpus("cbr320.mp3");
    const std::string data = one + one;
    HDecodeTask stream =
        SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), SND_FLAG_STREAMING, nullptr);
    EXPECT_EQ(SND_DECODE_WAIT_FADE_MS, ISndDecodeQueuePass());
    HDecodeTask whole = SndDecodeTaskCreate(nullptr, one.data(), (uint32_t)one.size(), 0, nullptr);
    EXPECT_EQ(SND_DECODE_WAIT_WHOLE_MS, ISndDecodeQueuePass());
    HandleClose((HHandle)whole);
    HandleClose((HHandle)stream);
    device->ReleaseSound(voice);
}

TEST_F(SndDecode, ATaskQueuedDuringAPassRunsInThatPass) {
    ISoundDevice* const device = SndGetDevice();
    SndVoice* const faded = device->CreateSound(0, TestSoundFormat(22050, 1), 1000, nullptr);
    // The whole sound's last step makes its voice; right then a fade is
    // queued behind it.
    bool queued = false;
    m_device->m_onCreateSound = [&](uint32_t) {
        if (!queued) {
            queued = true;
            SndDecodeFadeOut(faded, 1000, 0);
        }
    };
    const std::string data = Corpus("mpeg25_8mono.mp3");
    HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), 0, nullptr);
    while (!queued)
        ISndDecodeQueuePass();
    EXPECT_EQ(1u, m_device->CountCalls(SND_SLOT_SET_VOLUME_MB)) << "the fade stepped in the same pass";
    m_device->m_onCreateSound = nullptr;
    const Result result = Poll(&task);
    ASSERT_TRUE(result.voice);
    device->ReleaseSound(result.voice);
    device->ReleaseSound(faded);
}

TEST_F(SndDecode, TheCollectionRunsEvery166Ms) {
    const std::string data = Corpus("mpeg25_8mono.mp3");
    SndDecodeCollect(); // the first collection runs at once
    HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), 0, nullptr);
    HandleClose((HHandle)task);
    while (SndDecodeGetCount() && !m_device->VoicesCreated())
        ISndDecodeQueuePass();
    TestClock().AdvanceMs(SND_DECODE_COLLECT_MS - 1);
    SndDecodeCollect();
    EXPECT_EQ(1u, SndDecodeGetCount()) << "too soon";
    TestClock().AdvanceMs(1);
    SndDecodeCollect();
    EXPECT_EQ(0u, SndDecodeGetCount());
}

TEST_F(SndDecode, AFilterHearsTheDecodedSamples) {
    const std::string data = Corpus("cbr128.mp3");
    CSndFilter* const filter = SndFilterCreate(SND_FILTER_AMPLITUDE);
    HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), 0, filter);
    const Result result = Finish(&task);
    ASSERT_TRUE(result.voice);
    SndFilterChainSetAdvance(filter, 0);
    EXPECT_GT(filter->Read(), 0.0f) << "the corpus is not silent";
    SndFilterChainRelease(filter);
    m_device->ReleaseSound(result.voice);
}

TEST_F(SndDecode, FailuresEndReadyWithoutAVoice) {
    CTestLogCapture log;
    const std::string noise(5000, '\x55');
    HDecodeTask whole = SndDecodeTaskCreate(nullptr, noise.data(), (uint32_t)noise.size(), 0, nullptr);
    Result result = Finish(&whole);
    EXPECT_EQ(nullptr, result.voice);
    EXPECT_EQ(nullptr, whole);

    const std::string one = Corpus("cbr320.mp3");
    const std::string data = one + one;
    m_device->m_failCreate = true;
    HDecodeTask stream =
        SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), SND_FLAG_STREAMING, nullptr);
    result = Finish(&stream);
    EXPECT_EQ(nullptr, result.voice);
    EXPECT_EQ(nullptr, stream) << "a stream without a voice closes its handle";
    Collect();
}

// The real thread: it sleeps without a limit until a task comes, wakes at
// once for it, and stops with the layer.
class SndDecodeThread : public testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(1000, 0);
        TestClock().Install();
        m_kit.Start();
    }
    void TearDown() override {
        SndShutdown();
        EXPECT_EQ(0u, m_kit.m_device.Errors());
        EXPECT_EQ(0u, m_kit.m_device.LiveVoices());
        TestClock().Remove();
    }
    // Waits (yielding, bounded) until the thread sits in a wait of ms after
    // at least passes passes.
    bool WaitFor(uint32_t passes, uint32_t ms) {
        for (int spin = 0; spin < 200000; ++spin) {
            if (ISndDecodeGetPasses() >= passes && ISndDecodeGetLastWait() == ms)
                return true;
            ExeYield(0);
        }
        return false;
    }
    CTestSoundKit m_kit;
};

TEST_F(SndDecodeThread, BlocksWithoutTimeOutUntilATaskComes) {
    ASSERT_TRUE(WaitFor(0, EXE_WAIT_FOREVER));
    EXPECT_EQ(0u, ISndDecodeGetPasses());
    ISoundDevice* const device = SndGetDevice();
    SndVoice* const voice = device->CreateSound(0, TestSoundFormat(22050, 1), 1000, nullptr);
    SndDecodeFadeOut(voice, 100, 0);
    device->ReleaseSound(voice);
    ASSERT_TRUE(WaitFor(1, SND_DECODE_WAIT_FADE_MS));
    // Once the fade is over the thread sleeps without a limit again.
    TestClock().AdvanceMs(100);
    ASSERT_TRUE(WaitFor(2, EXE_WAIT_FOREVER));
    SndDecodeCollect();
}

// Workers and the thread at once: tasks of every kind are created, polled,
// closed, called back and collected on this thread while the decode thread
// steps them and the play cursors move. Bounded to about a second.
TEST_F(SndDecodeThread, StressWorkersAndThreadAtOnce) {
    const std::string small = Corpus("mpeg25_8mono.mp3");
    const std::string one = Corpus("cbr320.mp3");
    const std::string large = one + one;
    CTestSoundDevice& device = m_kit.m_device;
    std::vector<HDecodeTask> tasks;
    std::vector<SndVoice*> voices;
    int calls = 0;
    for (uint32_t round = 0; round < 400; ++round) {
        switch (round % 5) {
        case 0:
        case 1:
            tasks.push_back(SndDecodeTaskCreate(nullptr, small.data(), (uint32_t)small.size(), 0, nullptr));
            break;
        case 2:
            if (round % 20 == 2)
                tasks.push_back(SndDecodeTaskCreate(nullptr, large.data(), (uint32_t)large.size(),
                                                    SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr));
            break;
        case 3:
            if (!voices.empty())
                SndDecodeFadeOut(voices.back(), 30, -100);
            break;
        default:
            break;
        }
        for (size_t i = 0; i < tasks.size();) {
            Result result = {};
            result.done = SndDecodeTaskGetResult(&tasks[i], &result.voice, &result.bytes, &result.format);
            if (result.voice)
                voices.push_back(result.voice);
            if (!tasks[i]) {
                tasks.erase(tasks.begin() + (ptrdiff_t)i);
                continue;
            }
            // Streams stop by callback or by close, in turn.
            if (result.done && (round + i) % 7 == 0) {
                if (i % 2)
                    SndDecodeTaskSetCallback(tasks[i], CountCallback, &calls);
                HandleClose((HHandle)tasks[i]);
                tasks.erase(tasks.begin() + (ptrdiff_t)i);
                continue;
            }
            ++i;
        }
        for (uint32_t id = 1; id <= device.VoicesCreated(); ++id)
            device.SetPlayPosition(id, round * 9000);
        if (voices.size() > 8) {
            SndGetDevice()->ReleaseSound(voices.front());
            voices.erase(voices.begin());
        }
        TestClock().AdvanceMs(20);
        SndDecodeCollect();
        ExeYield(0);
    }
    for (HDecodeTask task : tasks)
        HandleClose((HHandle)task);
    for (SndVoice* voice : voices)
        SndGetDevice()->ReleaseSound(voice);
    // How far the thread got meanwhile depends on the machine; once the
    // workers stop, it finishes every whole decode it was left, and the
    // collection takes them.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SndDecodeGetCount() && std::chrono::steady_clock::now() < limit) {
        TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
        SndDecodeCollect();
        ExeYield(1);
    }
    EXPECT_EQ(0u, SndDecodeGetCount()) << ISndDecodeGetPasses() << " passes";
    EXPECT_GT(device.VoicesCreated(), 0u);
}

} // namespace
