// 10,000 chat lines through the chat filter with a player's list of 1,000
// entries, against a plain search of each line for each entry ignoring the
// case of A-Z, which is the least any filter of that list must do.
#include <benchmark/benchmark.h>

#include "game/chat/chatfilter.h"

#include "tests/support/testsupport.h"

#include "base/os/install/install.h"
#include "base/os/path.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times the chat filter and a plain search over the same generated lines and entries. The shared
// data is built once, on first use, and writes the entry list to a file under a temporary
// documents folder for the filter, keeping the same words in memory for the search. Each benchmark
// counts its hits and reports an error when the count is not exactly one per planted entry, so a
// run that skips work does not pass as a fast one.
constexpr uint32_t LINES = 10000;
constexpr uint32_t ENTRIES = 1000;

// Entry i: a word of its own; every tenth one whole-word only.
std::string IWord(uint32_t i) {
    std::string word = "qz";
    // Four base-26 digits, lowest first: entry 27 is "qzbbaa". All entries are six letters long
    // and distinct, so none contains another.
    for (uint32_t n = i; word.size() < 6; n /= 26)
        word += (char)('a' + n % 26);
    return word;
}

// Lines of ordinary words; every fiftieth holds an entry in upper case.
std::vector<std::u16string> ILines() {
    static const char* const kWords[] = {"the", "party",   "meets", "at", "the",  "gate",    "bring",
                                         "two", "healers", "and",   "a",  "monk", "tonight", "please"};
    std::vector<std::u16string> lines;
    for (uint32_t i = 0; i < LINES; ++i) {
        std::string line;
        // Steps of 5 through 14 slots never repeat a slot within nine words.
        for (uint32_t w = 0; w < 9; ++w)
            line += std::string(kWords[(i + w * 5) % 14]) + " ";
        if (i % 50 == 0) {
            // Multiples of 50 are also multiples of 10, so the planted entries are all whole-word
            // ones; the space before and the line's end after let them match.
            std::string word = IWord(i % ENTRIES);
            std::transform(word.begin(), word.end(), word.begin(), ::toupper);
            line += word;
        }
        lines.push_back(TestWiden(line));
    }
    return lines;
}

struct BenchData {
    std::vector<std::u16string> lines = ILines();
    std::vector<std::u16string> words;
    std::string documents;

    BenchData() {
        const std::string stem = TestMakeTempFile("chatfilterbench");
        std::filesystem::remove(stem);
        documents = stem + "-docs";
        // Set before the folder is asked for, so that the list lands under the directory the
        // destructor removes.
        setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
        char16_t folder[OS_MAX_PATH];
        InstallGetUserDataPath(folder, OS_MAX_PATH);
        std::string path = TestNarrow(folder) + "/" + TestNarrow(CHAT_FILTER_FILE_NAME);
        std::replace(path.begin(), path.end(), '\\', '/');
        std::string list = "[ChatFilter]\n";
        for (uint32_t i = 0; i < ENTRIES; ++i) {
            list += IWord(i) + (i % 10 ? "=Censor\n" : "=Censor,Word\n");
            words.push_back(TestWiden(IWord(i)));
        }
        TestWriteFile(path, list);
    }
    ~BenchData() {
        std::error_code error;
        // The error code overload reports a failed removal without throwing out of the destructor.
        std::filesystem::remove_all(documents, error);
    }
};

BenchData& IData() {
    static BenchData s_data;
    return s_data;
}

char16_t IFold(char16_t ch) {
    return ch >= u'A' && ch <= u'Z' ? (char16_t)(ch + 32) : ch;
}

void BM_ChatFilterText(benchmark::State& state) {
    // Fetched ahead of the timed loop, which keeps building the data out of the measurement.
    BenchData& data = IData();
    std::u16string line;
    uint64_t censored = 0;
    for (auto _ : state) {
        for (const std::u16string& source : data.lines) {
            // The filter edits the text in place, so each pass needs a fresh copy; the plain
            // search makes the same copy to bear the same cost.
            line = source;
            ChatFilterText(line.data(), 0);
            censored += line != source;
        }
    }
    // 10000 / 50 = 200 lines per iteration; the exact comparison also catches an ordinary line
    // being censored.
    if (censored != (uint64_t)state.iterations() * (LINES / 50))
        state.SkipWithError("the list did not censor each line holding an entry");
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_ChatFilterText)->Unit(benchmark::kMillisecond);

void BM_PlainCaseInsensitiveSearch(benchmark::State& state) {
    BenchData& data = IData();
    std::u16string line;
    uint64_t found = 0;
    const auto same = [](char16_t a, char16_t b) { return IFold(a) == IFold(b); };
    for (auto _ : state) {
        for (const std::u16string& source : data.lines) {
            line = source;
            // Every entry is tried even after a hit, which makes 10 million searches per
            // iteration.
            for (const std::u16string& word : data.words)
                found += std::search(line.begin(), line.end(), word.begin(), word.end(), same) != line.end();
        }
    }
    if (found != (uint64_t)state.iterations() * (LINES / 50))
        state.SkipWithError("the search missed an entry");
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_PlainCaseInsensitiveSearch)->Unit(benchmark::kMillisecond);

} // namespace
