/*
 * Times printf formatting, name hashing and conversion between UTF-16 and UTF-8. The same log line
 * goes through the wide and the narrow formatter, so their costs can be compared. The two
 * conversions share one text and size their buffers before the timed loop, which leaves only the
 * conversion itself to measure.
 */
#include <benchmark/benchmark.h>

#include "base/rtl/core/str.h"

#include <string>
#include <vector>

namespace {

// Here %s takes wide text and %S narrow; the narrow version below has them the other way round, so
// each run also converts one argument.
void BM_StrPrintfLogLine(benchmark::State& state) {
    char16_t line[256];
    for (auto _ : state) {
        const int length =
            StrPrintf(line, 256, u"%s: loaded %u of %u files in %.2f ms from '%S' [flags %#08x]", u"Archive",
                      1234u, 5000u, 3.14159, "Quillbex.dat", 0xBEEFu);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_StrPrintfLogLine);

void BM_StrPrintfALogLine(benchmark::State& state) {
    char line[256];
    for (auto _ : state) {
        const int length =
            StrPrintfA(line, 256, "%s: loaded %u of %u files in %.2f ms from '%S' [flags %#08x]", "Archive",
                       1234u, 5000u, 3.14159, u"Quillbex.dat", 0xBEEFu);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_StrPrintfALogLine);

void BM_StrHashI(benchmark::State& state) {
    const char16_t* name = u"Interface\\Glues\\CharacterSelect\\Background.blp";
    for (auto _ : state)
        benchmark::DoNotOptimize(StrHashI(name));
}
BENCHMARK(BM_StrHashI);

// 1 KiB of wide text mixing ASCII, Latin-1, CJK and a surrogate pair.
std::u16string IBenchText() {
    const std::u16string piece = u"The quick brown fox \u00E9t\u00E9 \u4E2D\u6587 \U0001F600 jumps; ";
    std::u16string text;
    // Only whole pieces are added, so no surrogate pair is cut: a piece is 37 units, 13 of them
    // make 481, and 31 fillers bring the text to 512.
    while (text.size() + piece.size() <= 512)
        text += piece;
    text.resize(512, u'x');
    return text;
}

void BM_StrToUtf8_1KiB(benchmark::State& state) {
    const std::u16string text = IBenchText();
    const unsigned bytes = StrUtf8Bytes(text.c_str());
    std::vector<char> utf8(bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToUtf8(utf8.data(), text.c_str(), bytes));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(text.size() * sizeof(char16_t)));
}
BENCHMARK(BM_StrToUtf8_1KiB);

void BM_StrFromUtf8_1KiB(benchmark::State& state) {
    const std::u16string text = IBenchText();
    const unsigned bytes = StrUtf8Bytes(text.c_str());
    std::vector<char> utf8(bytes);
    StrToUtf8(utf8.data(), text.c_str(), bytes);
    std::vector<char16_t> wide(text.size() + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(StrFromUtf8(wide.data(), utf8.data(), (unsigned)wide.size()));
    // Counts the UTF-8 input, about 616 bytes (13 * 45 + 31), whereas the benchmark above counts
    // 1024 bytes of UTF-16.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}
BENCHMARK(BM_StrFromUtf8_1KiB);

} // namespace
