// Decoding coded strings with parameters once their string files are
// loaded: what the screens pay for their text every step.
#include <benchmark/benchmark.h>

#include "engine/text/text.h"
#include "engine/text/textdecode.h"
#include "engine/text/textfile.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/file.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Together the files cover ids 0 to 4095. MakeCoded draws its ids from this same product, so each
// coded string finds its template in one of the files.
constexpr uint32_t PER_FILE = 1024;
constexpr uint32_t FILES = 4;
constexpr uint32_t DECODES = 100000;

// The pointers in s_paths lead into this store. Both are static, so the paths stay valid after
// MakeStrings returns.
char16_t s_pathStore[FILES][FILE_ID_PATH_CHARS];
const char16_t* s_paths[FILES];

HFile Fetch(const char16_t path[], uint32_t* error) {
    return FileOpen(path, FILE_OPEN_READ, error);
}

// Adds one only for a text that isn't empty. The warm-up loop waits for this count to reach
// DECODES, so an empty result would keep it waiting.
void Count(void* param, const char16_t text[]) {
    *static_cast<size_t*>(param) += text[0] != 0;
}

// Turns each byte into one 16-bit unit, which is correct for ASCII only.
std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// String files of templates with every kind of placeholder, in an archive
// of a folder of its own.
bool MakeStrings() {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array.
    char folder[] = "/tmp/kstextbench-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    uint32_t error = 0;
    const HArchive archive = FileOpenArchive(Widen(std::string(folder) + "/text.dat").c_str(),
                                             FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        return false;
    FileSetAutoCommit(archive, true);
    FileSetDefaultArchive(archive);
    std::vector<std::u16string> texts(PER_FILE);
    std::vector<const char16_t*> list(PER_FILE);
    for (uint32_t file = 0; file < FILES; ++file) {
        for (uint32_t i = 0; i < PER_FILE; ++i) {
            texts[i] = u"{s1} pays {n1} gold{n1:| each} to {s2} ({male|female}, item " +
                       Widen(std::to_string(file * PER_FILE + i)) + u")";
            // The vector keeps its size and the string is complete by now, so this pointer holds
            // until the next file overwrites the text. The file is written before that.
            list[i] = texts[i].c_str();
        }
        const TextFileSource source = {file * PER_FILE, PER_FILE, list.data(), nullptr, 0, nullptr};
        TArray<uint8_t> bytes;
        if (!TextFileWrite(source, &bytes))
            return false;
        // The stream number must equal the one given to FileMakeIdPath below, or Fetch would not
        // find the file.
        const HFile stream = FileOpenStream(archive, 0x7000 + file, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(stream, bytes.Data(), bytes.Count());
        FileClose(stream);
        FileMakeIdPath(s_pathStore[file], FILE_ID_PATH_CHARS, 0x7000 + file);
        s_paths[file] = s_pathStore[file];
    }
    TextSetFileLoader(Fetch, PER_FILE);
    TextSetLanguageFiles(0, FILES, s_paths);
    return true;
}

// The coded strings: an id with a number, a literal and a nested text.
std::vector<std::vector<char16_t>> MakeCoded() {
    std::vector<std::vector<char16_t>> coded(DECODES);
    for (uint32_t i = 0; i < DECODES; ++i) {
        // 7919 is odd and so shares no factor with 4096: any 4096 consecutive values of i use
        // every id once. For example, i = 1 gives 7919 - 4096 = 3823.
        const uint32_t id = (i * 7919) % (FILES * PER_FILE);
        const char16_t* const words =
            TextEncodeParams(id, TEXT_PARAM_NUMBER1, i % 50, TEXT_PARAM_LITERAL1, u"Ayla", TEXT_PARAM_CODED2,
                             TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"the trader", 0), 0);
        // Finds the final zero word, which is copied too because TextDecode gets only a pointer.
        const char16_t* end = words;
        while (*end)
            ++end;
        coded[i].assign(words, end + 1);
        // The words lie in temporary buffers, so release them only after the copy above.
        TextReleaseTempBuffers();
    }
    return coded;
}

void BM_TextDecodeWithParams(benchmark::State& state) {
    // The library may call this function several times to settle on an iteration count. The
    // statics make the files and coded strings only once.
    static const bool made = MakeStrings();
    if (!made) {
        state.SkipWithError("no string files");
        return;
    }
    static const std::vector<std::vector<char16_t>> coded = MakeCoded();
    // Loads every file and decodes every string once.
    size_t decoded = 0;
    for (const std::vector<char16_t>& words : coded)
        TextDecode(words.data(), Count, &decoded);
    // Updates deliver the results still waiting for files. Leaving earlier would put loading into
    // the timed part.
    while (decoded < DECODES)
        TextUpdate(16);
    for (auto _ : state) {
        // With the files loaded, results arrive inside TextDecode, so the timed loop needs no
        // TextUpdate.
        decoded = 0;
        for (const std::vector<char16_t>& words : coded)
            TextDecode(words.data(), Count, &decoded);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations() * DECODES);
}
BENCHMARK(BM_TextDecodeWithParams)->Unit(benchmark::kMillisecond);

} // namespace
