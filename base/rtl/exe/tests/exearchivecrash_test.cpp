// Crash consistency: a scripted run of creates, rewrites, deletes, links and
// commits records every write and flush; then every prefix of that record is
// replayed as a crash would leave the disk (everything before the last flush
// kept, any subset of the writes after it lost) and the image is opened by a
// fresh engine. It must hold exactly the state of one commit: the last one
// whose header reached the disk, or a later one whose header happened to.

#include <gtest/gtest.h>

#include "base/rtl/exe/tests/archivetestutil.h"

#include <memory>

namespace {

// The files as the script believes them; linked ids share one file.
struct CrashModel {
    std::map<uint32_t, std::shared_ptr<ArchiveStreams>> files;

    ArchiveContents Snapshot() const {
        ArchiveContents contents;
        for (const auto& [fileId, file] : files)
            contents[fileId] = *file;
        return contents;
    }
};

// The counter of the MFT that the image's header names; 0 for none.
uint32_t NamedCounter(const ArchiveBytes& image) {
    if (image.size() < ARCHIVE_HEADER_BYTES)
        return 0;
    const ArchiveHeader header = ArchiveHeaderOf(image);
    if (header.magic != IExeArchiveMagic() || !header.mftSize ||
        header.mftOffset + ARCHIVE_FIXED_ENTRIES * ARCHIVE_ENTRY_BYTES > image.size())
        return 0;
    return ByteLoadLe32(image.data() + header.mftOffset + 4);
}

class CCrashScript {
public:
    explicit CCrashScript(uint32_t seed) : m_random(seed) {}

    void Run(int steps) {
        ASSERT_TRUE(m_io.Open(true));
        Observe();
        for (int step = 0; step < steps; ++step) {
            Step();
            Observe();
        }
        ExeArchiveSetAutoCommit(m_io.m_engine, true);
        Observe();
        while (m_io.CompleteOne())
            Observe();
    }

    // Replays every prefix of the record with several choices of lost writes.
    void CheckEveryCrash() {
        const std::vector<CArchiveFakeIo::Event>& events = m_io.m_events;
        size_t images = 0;
        for (size_t end = 0; end <= events.size(); ++end) {
            size_t durableEnd = 0; // events before the last flush of the prefix
            for (size_t i = 0; i < end; ++i) {
                if (events[i].flush)
                    durableEnd = i;
            }
            std::vector<size_t> unflushed;
            for (size_t i = durableEnd; i < end; ++i) {
                if (!events[i].flush)
                    unflushed.push_back(i);
            }
            std::vector<std::vector<bool>> choices = {std::vector<bool>(unflushed.size(), false),
                                                      std::vector<bool>(unflushed.size(), true)};
            for (size_t lost = 0; lost < unflushed.size() && unflushed.size() <= 12; ++lost) {
                choices.emplace_back(unflushed.size(), true);
                choices.back()[lost] = false;
            }
            for (int i = 0; i < 3 && unflushed.size() > 1; ++i) {
                choices.emplace_back();
                for (size_t k = 0; k < unflushed.size(); ++k)
                    choices.back().push_back(m_random() & 1);
            }
            const ArchiveBytes durable = Replay(durableEnd, unflushed, choices[0]);
            const ArchiveBytes whole = Replay(durableEnd, unflushed, choices[1]);
            const uint32_t low = NamedCounter(durable);
            const uint32_t high = NamedCounter(whole);
            for (size_t choice = 0; choice < choices.size(); ++choice) {
                const ArchiveBytes image = Replay(durableEnd, unflushed, choices[choice]);
                Verify(image, low, high, choice < 2);
                ++images;
                if (::testing::Test::HasFailure()) {
                    ADD_FAILURE() << "crash after event " << end << " of " << events.size() << ", choice "
                                  << choice;
                    return;
                }
            }
        }
        EXPECT_GT(images, events.size());
    }

    size_t EventCount() const { return m_io.m_events.size(); }
    size_t CommitCount() const { return m_snapshots.size(); }

private:
    void Observe() {
        const uint32_t counter = m_io.m_engine->m_descriptor.counter;
        if (counter != m_lastCounter) {
            m_snapshots[counter] = m_model.Snapshot();
            m_lastCounter = counter;
        }
    }

    uint32_t PickId() { return 1 + m_random() % 24; }

    void Step() {
        CExeArchive* const engine = m_io.m_engine;
        const uint32_t op = m_random() % 100;
        if (op < 35) {
            const uint32_t fileId = PickId();
            const uint8_t stream = (uint8_t)(m_random() % 4 ? 0 : 1 + m_random() % 3);
            const size_t bytes = m_random() % 5 ? m_random() % 2500 : m_random() % 40;
            const ArchiveBytes content = ArchivePattern(bytes, m_random(), m_random() & 1);
            ArchiveWriteContent(&m_io, fileId, stream, content);
            std::shared_ptr<ArchiveStreams>& file = m_model.files[fileId];
            if (!file)
                file = std::make_shared<ArchiveStreams>();
            (*file)[stream] = content;
        } else if (op < 45) {
            const uint32_t fileId = PickId();
            EXPECT_EQ(m_model.files.erase(fileId) != 0, ExeArchiveDeleteId(engine, fileId));
        } else if (op < 52) {
            const uint32_t linkId = PickId(), existingId = PickId();
            const bool present = m_model.files.count(existingId) != 0;
            EXPECT_EQ(present, ExeArchiveLink(engine, linkId, existingId));
            if (present)
                m_model.files[linkId] = m_model.files[existingId];
        } else if (op < 56) {
            ExeArchiveSetAutoCommit(engine, m_random() % 3);
        } else if (op < 57) {
            ExeArchiveRequestRepair(engine);
        } else {
            for (uint32_t count = m_random() % 12; count && m_io.CompleteOne(); --count)
                Observe();
        }
    }

    // The file after the first durableEnd events and the kept ones after them.
    ArchiveBytes Replay(size_t durableEnd, const std::vector<size_t>& unflushed,
                        const std::vector<bool>& kept) const {
        const std::vector<CArchiveFakeIo::Event>& events = m_io.m_events;
        ArchiveBytes image;
        for (size_t i = 0; i < durableEnd; ++i) {
            if (!events[i].flush)
                CArchiveFakeIo::Apply(&image, events[i].offset, events[i].data);
        }
        for (size_t k = 0; k < unflushed.size(); ++k) {
            if (kept[k])
                CArchiveFakeIo::Apply(&image, events[unflushed[k]].offset, events[unflushed[k]].data);
        }
        return image;
    }

    void Verify(const ArchiveBytes& image, uint32_t low, uint32_t high, bool reopenWritable) {
        const uint32_t named = NamedCounter(image);
        ArchiveProgressLog progress;
        CArchiveFakeIo reader(image);
        const bool opened = reader.Open(false);
        ArchiveContents contents;
        if (named) {
            // The header names a commit: that very commit, none older than the
            // last durable one, and no repair unless the repair flag asks.
            EXPECT_LE(low, named);
            EXPECT_LE(named, high);
            ASSERT_TRUE(opened);
            if (!(ArchiveHeaderOf(image).flags & FLAG_HEADER_REPAIR)) {
                EXPECT_TRUE(progress.sm_calls.empty());
            }
            EXPECT_EQ(named, reader.m_engine->m_descriptor.counter);
            EXPECT_TRUE(ArchiveReadAll(&reader, &contents));
            ASSERT_TRUE(m_snapshots.count(named));
            EXPECT_EQ(m_snapshots.at(named), contents);
        } else {
            // The first commit never reached the header, so nothing was
            // committed. A repair may still find a whole MFT of that commit:
            // what it keeps must then be that commit's files, exactly.
            EXPECT_EQ(0u, low);
            if (opened) {
                const uint32_t found = reader.m_engine->m_descriptor.counter;
                EXPECT_TRUE(ArchiveReadAll(&reader, &contents));
                ASSERT_TRUE(m_snapshots.count(found));
                for (const auto& [fileId, file] : contents) {
                    ASSERT_TRUE(m_snapshots.at(found).count(fileId));
                    EXPECT_EQ(m_snapshots.at(found).at(fileId), file);
                }
            }
        }
        reader.Close();
        if (!reopenWritable)
            return;

        // Writable, the archive goes on from there.
        CArchiveFakeIo writer(image);
        ASSERT_TRUE(writer.Open(true));
        const ArchiveBytes extra = ArchivePattern(300, 99, true);
        ArchiveWriteContent(&writer, 999, 0, extra);
        writer.Close(true);
        CArchiveFakeIo again(writer.m_image);
        ASSERT_TRUE(again.Open(false));
        ArchiveContents after;
        EXPECT_TRUE(ArchiveReadAll(&again, &after));
        contents[999] = {{0, extra}};
        EXPECT_EQ(contents, after);
    }

    std::mt19937 m_random;
    CArchiveFakeIo m_io;
    CrashModel m_model;
    std::map<uint32_t, ArchiveContents> m_snapshots;
    uint32_t m_lastCounter = 0;
};

class ArchiveCrash : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ArchiveCrash, EveryCrashLeavesACommittedState) {
    CCrashScript script(GetParam());
    script.Run(150);
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(script.CommitCount(), 10u);
    script.CheckEveryCrash();
}

INSTANTIATE_TEST_SUITE_P(Seeds, ArchiveCrash, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
