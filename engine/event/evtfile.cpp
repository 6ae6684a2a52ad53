// Record files: writing a recorder's records, and the file player that
// replays them.
//
// A record plays back only on the build that wrote it: the header carries
// the program's build number. The player takes the whole file through the
// file layer (so a record kept in the archive plays from its file-id path)
// when it is attached to its context and hands every complete record to the
// context's stream queue at its first pump.

#include "engine/event/evtint.h"

#include "base/os/core/err.h"
#include "base/os/exe/exeapi.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

#include <cstddef>

namespace {

constexpr unsigned FATAL_TEXT_CHARS = 256;

// Record files are written at once on the calling thread: nothing is ever
// queued, so no completion is reported.
void INoNotices(CExeIoFile*, uint32_t, ExeIoNotify*, uintptr_t*) {}

bool IWrite(CExeIoFile* file, const void* data, uint32_t bytes, uint64_t* offset) {
    if (!bytes)
        return true;
    ExeIoFileWrite(file, data, *offset, bytes, EXE_IO_FLAG_SYNC, 0);
    if (ExeMapLastError() != FILE_SUCCESS)
        return false;
    *offset += bytes;
    return true;
}

class CEventFilePlayer final : public IEventPlayer {
public:
    // The path is kept whole: a cut one would replay another file.
    explicit CEventFilePlayer(const char16_t path[]) : m_path(StrDup(path)) {}
    ~CEventFilePlayer() override;
    CEventFilePlayer(const CEventFilePlayer&) = delete;
    CEventFilePlayer& operator=(const CEventFilePlayer&) = delete;

    void Attach(CEventContext* context) override;
    bool Pump(uint32_t queuedBytes) override;

private:
    [[noreturn]] void Fail(const char format[]) const;
    void Load();

    CEventContext* m_context = nullptr;
    HFile m_file = nullptr;
    const uint8_t* m_data = nullptr; // the whole file, locked
    CByteReader m_records;           // over m_data
    char16_t* m_path;
};

CEventFilePlayer::~CEventFilePlayer() {
    if (m_data)
        FileUnlock(m_file, m_data);
    if (m_file)
        FileClose(m_file);
    MemFree(m_path);
}

void CEventFilePlayer::Fail(const char format[]) const {
    char text[FATAL_TEXT_CHARS];
    StrPrintfA(text, arrsize(text), format, m_path);
    FATAL(text);
}

// The file's whole content into m_data through the file layer, so that a
// file-id path replays a record kept in the archive; fatal when it cannot
// be read.
void CEventFilePlayer::Load() {
    uint32_t error = FILE_SUCCESS;
    m_file = FileOpen(m_path, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, &error);
    if (!m_file)
        Fail("Failed to open playback file '%S'");
    uint32_t bytes = 0;
    m_data = static_cast<const uint8_t*>(FileLock(m_file, &bytes));
    ASSERT(m_data);
    // Recordings are limited to a few megabytes; a file far beyond that is
    // no recording.
    if (bytes > EVENT_PLAYBACK_MAX_BYTES)
        Fail("Invalid playback file '%S'");
    m_records = CByteReader(m_data, bytes);
}

void CEventFilePlayer::Attach(CEventContext* context) {
    ASSERT(!m_context);
    ASSERT(!m_data);
    m_context = context;
    Load();
    static_assert(EVENT_RECORD_HEADER_BYTES == 8, "the header is the magic and the build");
    const uint32_t magic = m_records.ReadLe32();
    const uint32_t build = m_records.ReadLe32();
    if (m_records.Failed() || magic != EVENT_RECORD_MAGIC)
        Fail("Invalid playback file '%S'");
    if (build != ProductGetBuild()) {
        char text[FATAL_TEXT_CHARS];
        StrPrintfA(text, arrsize(text), "Incorrect build id for playback file '%S': found %u, expected %u",
                   m_path, build, ProductGetBuild());
        FATAL(text);
    }
}

// The first pump queues every complete record; the next one finds nothing
// it can use and ends the player.
bool CEventFilePlayer::Pump(uint32_t) {
    ASSERT(m_context);
    if (m_records.AtEnd())
        return false;
    // The file's size is bounded far below 4 GB when it is loaded.
    uint32_t bytes = (uint32_t)m_records.Remaining();
    EventContextStreamData(m_context, m_records.Data() + m_records.Offset(), &bytes);
    const bool taken = m_records.Skip(bytes);
    ASSERT(taken);
    return bytes != 0;
}

} // namespace

IEventPlayer* IEventFilePlayerCreate(const char16_t path[]) {
    ASSERT(path);
    return new CEventFilePlayer(path);
}

bool IEventRecorderSave(const CEventRecorder* recorder, const char16_t filename[]) {
    ASSERT(recorder);
    ASSERT(filename);
    char16_t fullPath[OS_MAX_PATH];
    if (!PathFromString(fullPath, filename, arrsize(fullPath)))
        return false;
    uint32_t error = FILE_SUCCESS;
    CExeIoFile* const file =
        ExeIoFileOpen(fullPath, INoNotices, &error, EXE_IO_OPEN_WRITE, 0, nullptr, nullptr);
    if (!file) {
        LogPrint(2, u"Event record '%s' not created (error %u)", filename, error);
        return false;
    }
    uint8_t header[EVENT_RECORD_HEADER_BYTES];
    CByteWriter out(header, sizeof(header));
    out.WriteLe32(EVENT_RECORD_MAGIC);
    out.WriteLe32(ProductGetBuild());
    ASSERT(!out.Failed() && !out.Remaining());
    uint64_t offset = 0;
    bool written = IWrite(file, header, sizeof(header), &offset);
    for (const EventRecordChunk* chunk = recorder->chunks.Head(); chunk && written;
         chunk = recorder->chunks.Next(chunk))
        written = IWrite(file, chunk->data, chunk->used, &offset);
    // The file ends with this record, also where an older one was longer.
    ExeIoFileClose(file, offset);
    return written;
}
