// Compressor speed and ratio on a fixed mixed corpus, beside zlib's raw
// deflate at levels 1, 6 and 9 as a yardstick; and decompression of whole
// files of one size and kind, ours and zlib's inflate on the same bytes.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "base/compress/cmpapi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A whole number of files: 4 MiB over 64 KiB gives 64 pieces. The packing loops hand over a full
// piece at each step and do not clip the last, so a corpus size that FILE_BYTES does not divide
// would make them read past its end.
constexpr size_t CORPUS_BYTES = 4 << 20;
constexpr size_t FILE_BYTES = 64 << 10;

// Collects words until the string holds at least the wanted bytes, then appends exactly that many,
// so the last word or number may be cut. The generator is the caller's: one more draw here changes
// everything generated after it.
void AppendText(Bytes* out, size_t bytes, std::mt19937* random) {
    static const char* const kWords[] = {
        "the",    "of",    "and",     "to",      "a",           "in",           "that",   "is",       "was",
        "he",     "for",   "it",      "with",    "as",          "his",          "on",     "be",       "at",
        "by",     "had",   "not",     "are",     "but",         "from",         "or",     "have",     "an",
        "they",   "which", "one",     "you",     "were",        "her",          "all",    "she",      "there",
        "would",  "their", "we",      "him",     "been",        "has",          "when",   "who",      "will",
        "more",   "no",    "if",      "out",     "so",          "said",         "what",   "up",       "its",
        "about",  "into",  "than",    "them",    "can",         "only",         "other",  "new",      "some",
        "could",  "time",  "these",   "two",     "may",         "then",         "do",     "first",    "any",
        "my",     "now",   "such",    "like",    "our",         "over",         "man",    "me",       "guild",
        "party",  "skill", "mission", "outpost", "merchant",    "dungeon",      "sword",  "shield",   "arrow",
        "healer", "monk",  "warrior", "ranger",  "necromancer", "elementalist", "mesmer", "district",
    };
    std::string text;
    unsigned sentence = 0;
    while (text.size() < bytes) {
        // Zipf-like: small indices far more often.
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(*random);
        // Cubing u crowds the draws towards the front of the 98 words: u = 0.5 gives 98 * 0.125 =
        // 12.25, index 12, so about half of the words come from the first 13.
        const size_t index = (size_t)(std::size(kWords) * u * u * u);
        std::string word = kWords[index];
        if (!sentence)
            word[0] = (char)(word[0] - 'a' + 'A');
        text += word;
        // The limit is drawn anew after every word. Sentences run from 7 words, when the draw is
        // 0, to 18, which exceeds even the largest limit of 17.
        if (++sentence > 6 + (*random)() % 12) {
            text += (*random)() % 5 ? ". " : ".\n";
            if (!((*random)() % 7))
                text += std::to_string((*random)() % 100000) + " ";
            sentence = 0;
        } else {
            text += (*random)() % 11 ? " " : ", ";
        }
    }
    out->insert(out->end(), text.begin(), text.begin() + (ptrdiff_t)bytes);
}

// Records as a game's data files hold them: ids, small counts, coordinates
// that drift slowly, flags.
void AppendRecords(Bytes* out, size_t bytes, std::mt19937* random) {
    uint32_t id = (*random)() % 1000;
    float x = 0, y = 0, z = 0;
    const size_t end = out->size() + bytes;
    while (out->size() < end) {
        uint8_t record[32] = {};
        id += 1 + (*random)() % 3;
        // Steps of -1.00 to +0.99 for x and y and of -0.10 to +0.09 for z, so a coordinate stays
        // near that of the record before.
        x += (float)((*random)() % 200) * 0.01f - 1.0f;
        y += (float)((*random)() % 200) * 0.01f - 1.0f;
        z += (float)((*random)() % 20) * 0.01f - 0.1f;
        const uint16_t count = (uint16_t)((*random)() % 16);
        const uint32_t flags = 1u << ((*random)() % 5);
        memcpy(record, &id, 4);
        memcpy(record + 4, &x, 4);
        memcpy(record + 8, &y, 4);
        memcpy(record + 12, &z, 4);
        memcpy(record + 16, &count, 2);
        memcpy(record + 20, &flags, 4);
        out->insert(out->end(), record, record + sizeof(record));
    }
    // The loop adds whole records of 32 bytes, so the last may be cut: 400 bytes take 13 records,
    // 416 bytes, and lose the final 16.
    out->resize(end);
}

void AppendNoise(Bytes* out, size_t bytes, std::mt19937* random) {
    for (size_t i = 0; i < bytes; ++i)
        out->push_back((uint8_t)(*random)());
}

// Runs of 1 to 200 equal bytes, about two in three of them zeros; the others repeat a random byte.
void AppendSparse(Bytes* out, size_t bytes, std::mt19937* random) {
    const size_t end = out->size() + bytes;
    while (out->size() < end)
        out->insert(out->end(), 1 + (*random)() % 200, (*random)() % 3 ? 0 : (uint8_t)(*random)());
    out->resize(end);
}

const Bytes& Corpus() {
    // Built at the first call and kept for the life of the process. The seed is fixed, so runs
    // with the same standard library work on the same bytes and their ratios can be compared.
    static const Bytes s_corpus = [] {
        std::mt19937 random(20240601);
        Bytes corpus;
        while (corpus.size() < CORPUS_BYTES) {
            // Of ten draws, on average five give text, three records, one noise and one sparse
            // runs. Noise gets a quarter of the size, 2048 to 16383 bytes instead of 8192 to
            // 65535, so data that hardly compresses takes a small share of the corpus.
            const unsigned kind = random() % 10;
            const size_t bytes = 8192 + random() % 57344;
            if (kind < 5)
                AppendText(&corpus, bytes, &random);
            else if (kind < 8)
                AppendRecords(&corpus, bytes, &random);
            else if (kind < 9)
                AppendNoise(&corpus, bytes / 4, &random);
            else
                AppendSparse(&corpus, bytes, &random);
        }
        corpus.resize(CORPUS_BYTES);
        return corpus;
    }();
    return s_corpus;
}

// The corpus as one buffer (arg 0) or as 64 KiB files (arg 1), as the archive
// compresses them.
size_t PieceBytes(const benchmark::State& state) {
    return state.range(0) ? FILE_BYTES : CORPUS_BYTES;
}

// The streams stand in corpus order; the decompression benchmarks write their outputs one behind
// the other and rely on that.
struct Packed {
    std::vector<Bytes> streams;
    size_t bytes = 0;
};

Packed CmpPack(size_t piece) {
    const Bytes& corpus = Corpus();
    Packed packed;
    for (size_t at = 0; at < corpus.size(); at += piece) {
        // CmpCompress needs room for as many bytes as the source has and returns no more, so a
        // buffer of one piece is enough.
        Bytes stream(piece);
        unsigned bytes = 0;
        CmpCompress(stream.data(), &bytes, corpus.data() + at, (unsigned)piece, nullptr, 0, 0);
        // The exact size matters to CmpDecompress: a stream as long as its output is taken for raw
        // data, a shorter one is decoded.
        stream.resize(bytes);
        packed.bytes += bytes;
        packed.streams.push_back(std::move(stream));
    }
    return packed;
}

size_t ZlibDeflate(const uint8_t* source, size_t bytes, int level, Bytes* out) {
    z_stream z = {};
    // Negative window bits select raw deflate with a window of 2^15 = 32 KiB, without zlib's
    // header and checksum. ZlibInflate has to pass the same value.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // An upper limit for compressing the input in one go, so the single Z_FINISH call below has
    // room to end the stream. It depends on the settings, hence the call after deflateInit2.
    out->resize(deflateBound(&z, bytes));
    z.next_in = const_cast<uint8_t*>(source);
    z.avail_in = (uInt)bytes;
    z.next_out = out->data();
    z.avail_out = (uInt)out->size();
    deflate(&z, Z_FINISH);
    const size_t written = z.total_out;
    deflateEnd(&z);
    out->resize(written);
    return written;
}

bool ZlibInflate(const Bytes& stream, uint8_t* out, size_t bytes) {
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = (uInt)stream.size();
    z.next_out = out;
    z.avail_out = (uInt)bytes;
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // A stream that breaks off or holds more than bytes does not reach Z_STREAM_END; one that ends
    // early leaves total_out short.
    return result == Z_STREAM_END && z.total_out == bytes;
}

Packed ZlibPack(size_t piece, int level) {
    const Bytes& corpus = Corpus();
    Packed packed;
    for (size_t at = 0; at < corpus.size(); at += piece) {
        Bytes stream;
        packed.bytes += ZlibDeflate(corpus.data() + at, piece, level, &stream);
        packed.streams.push_back(std::move(stream));
    }
    return packed;
}

// Speed counts uncompressed bytes in both directions, so compression and decompression rates
// compare directly. The ratio is packed over plain size: 0.4 stands for 1.6 MiB out of 4 MiB, and
// lower is better.
void Report(benchmark::State& state, size_t packedBytes) {
    state.SetBytesProcessed((int64_t)(state.iterations() * CORPUS_BYTES));
    state.counters["ratio"] = (double)packedBytes / CORPUS_BYTES;
}

void BM_CmpCompress(benchmark::State& state) {
    const size_t piece = PieceBytes(state);
    size_t packedBytes = 0;
    for (auto _ : state)
        packedBytes = CmpPack(piece).bytes;
    Report(state, packedBytes);
}

void BM_CmpDecompress(benchmark::State& state) {
    const size_t piece = PieceBytes(state);
    const Packed packed = CmpPack(piece);
    Bytes out(CORPUS_BYTES);
    for (auto _ : state) {
        size_t at = 0;
        for (const Bytes& stream : packed.streams) {
            if (!CmpDecompress(out.data() + at, (unsigned)piece, stream.data(), (unsigned)stream.size(),
                               nullptr, 0))
                state.SkipWithError("corrupt");
            at += piece;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Compared once, after the timing. The passes overwrite the same buffer, so this sees the
    // result of the last.
    if (out != Corpus())
        state.SkipWithError("mismatch");
    Report(state, packed.bytes);
}

void BM_ZlibCompress(benchmark::State& state) {
    const size_t piece = PieceBytes(state);
    size_t packedBytes = 0;
    for (auto _ : state)
        packedBytes = ZlibPack(piece, (int)state.range(1)).bytes;
    Report(state, packedBytes);
}

void BM_ZlibInflate(benchmark::State& state) {
    const size_t piece = PieceBytes(state);
    // The second argument picks the level the streams are made with; inflating has no level of its
    // own.
    const Packed packed = ZlibPack(piece, (int)state.range(1));
    Bytes out(CORPUS_BYTES);
    for (auto _ : state) {
        size_t at = 0;
        for (const Bytes& stream : packed.streams) {
            if (!ZlibInflate(stream, out.data() + at, piece))
                state.SkipWithError("corrupt");
            at += piece;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != Corpus())
        state.SkipWithError("mismatch");
    Report(state, packed.bytes);
}

// Deltas: a later version of each file against the earlier one.
void BM_CmpDeltaDecompress(benchmark::State& state) {
    const Bytes& corpus = Corpus();
    std::mt19937 random(3);
    std::vector<Bytes> olds, news, streams;
    size_t packedBytes = 0;
    for (size_t at = 0; at < corpus.size(); at += FILE_BYTES) {
        Bytes old(corpus.begin() + (ptrdiff_t)at, corpus.begin() + (ptrdiff_t)(at + FILE_BYTES));
        Bytes fresh = old;
        // XOR with a nonzero value changes the byte it hits; a position drawn twice gets its old
        // value back.
        for (int edit = 0; edit < 20; ++edit)
            fresh[random() % fresh.size()] ^= 0x55;
        // Shifts the rest of the file by 100 bytes, so matches there need a new offset into the
        // old data. The new file has 65636 bytes, well within the half to twice the old size at
        // which CmpCompress uses the delta method.
        fresh.insert(fresh.begin() + (ptrdiff_t)(random() % fresh.size()), 100, '*');
        Bytes stream(fresh.size());
        unsigned bytes = 0;
        CmpCompress(stream.data(), &bytes, fresh.data(), (unsigned)fresh.size(), old.data(),
                    (unsigned)old.size(), 0);
        stream.resize(bytes);
        packedBytes += bytes;
        // Moved away only after compressing, which reads both buffers. The old data is kept
        // because CmpDecompress needs it again.
        olds.push_back(std::move(old));
        news.push_back(std::move(fresh));
        streams.push_back(std::move(stream));
    }
    // 64 files of 65636 bytes make 4200704, not CORPUS_BYTES, so Report does not fit here and the
    // counters are set from this sum.
    size_t total = 0;
    for (const Bytes& fresh : news)
        total += fresh.size();
    std::vector<Bytes> outs(news.size());
    for (size_t i = 0; i < news.size(); ++i)
        outs[i].resize(news[i].size());
    for (auto _ : state) {
        for (size_t i = 0; i < streams.size(); ++i) {
            if (!CmpDecompress(outs[i].data(), (unsigned)outs[i].size(), streams[i].data(),
                               (unsigned)streams[i].size(), olds[i].data(), (unsigned)olds[i].size()))
                state.SkipWithError("corrupt");
        }
        benchmark::DoNotOptimize(outs.data());
    }
    if (outs != news)
        state.SkipWithError("mismatch");
    state.SetBytesProcessed((int64_t)(state.iterations() * total));
    state.counters["ratio"] = (double)packedBytes / (double)total;
}

// Files of one size, as the archive holds them: text-like (arg 0) or
// binary records (arg 1), each file its own piece of data. Enough files that
// every pass decodes some 4 MiB, so that small files are not timed hot out of
// one buffer.
struct SizedFiles {
    std::vector<Bytes> files;
    size_t bytes = 0;
};

// Returns the set for a kind and size, built at the first request, so both sized benchmarks decode
// the same files. References into a std::map stay valid when entries are added, so a caller can
// hold one while further sets are made.
const SizedFiles& FilesOf(unsigned kind, size_t size) {
    static std::map<std::pair<unsigned, size_t>, SizedFiles> s_files;
    SizedFiles& files = s_files[{kind, size}];
    if (files.files.empty()) {
        std::mt19937 random((uint32_t)(kind * 1000003 + size));
        // Between 4 and 1024 files: 256 bytes would take 16384 and get 1024, 64 KiB get 64, and 1
        // MiB gets 4. The size must not be 0, as it divides.
        const size_t count = std::max<size_t>(4, std::min<size_t>(1024, CORPUS_BYTES / size));
        for (size_t i = 0; i < count; ++i) {
            Bytes file;
            if (kind)
                AppendRecords(&file, size, &random);
            else
                AppendText(&file, size, &random);
            files.bytes += file.size();
            files.files.push_back(std::move(file));
        }
    }
    return files;
}

void ReportSized(benchmark::State& state, const SizedFiles& files, size_t packedBytes) {
    state.SetBytesProcessed((int64_t)(state.iterations() * files.bytes));
    state.counters["ratio"] = (double)packedBytes / (double)files.bytes;
}

void BM_CmpDecompressSized(benchmark::State& state) {
    const SizedFiles& files = FilesOf((unsigned)state.range(0), (size_t)state.range(1));
    std::vector<Bytes> streams;
    size_t packedBytes = 0;
    for (const Bytes& file : files.files) {
        Bytes stream(file.size());
        unsigned bytes = 0;
        CmpCompress(stream.data(), &bytes, file.data(), (unsigned)file.size(), nullptr, 0, 0);
        stream.resize(bytes);
        packedBytes += bytes;
        streams.push_back(std::move(stream));
    }
    Bytes out(files.files[0].size());
    for (auto _ : state) {
        for (const Bytes& stream : streams) {
            if (!CmpDecompress(out.data(), (unsigned)out.size(), stream.data(), (unsigned)stream.size(),
                               nullptr, 0))
                state.SkipWithError("corrupt");
            benchmark::DoNotOptimize(out.data());
        }
    }
    // The timed loop leaves just the last file in out, so each stream is decoded once more here,
    // untimed, and compared with its file.
    for (size_t i = 0; i < streams.size(); ++i) {
        CmpDecompress(out.data(), (unsigned)out.size(), streams[i].data(), (unsigned)streams[i].size(),
                      nullptr, 0);
        if (out != files.files[i])
            state.SkipWithError("mismatch");
    }
    ReportSized(state, files, packedBytes);
}

// zlib's raw inflate of level 6 streams, a fresh inflater per file as a
// caller of whole files would use it.
void BM_ZlibInflateSized(benchmark::State& state) {
    const SizedFiles& files = FilesOf((unsigned)state.range(0), (size_t)state.range(1));
    std::vector<Bytes> streams;
    size_t packedBytes = 0;
    for (const Bytes& file : files.files) {
        Bytes stream;
        packedBytes += ZlibDeflate(file.data(), file.size(), 6, &stream);
        streams.push_back(std::move(stream));
    }
    Bytes out(files.files[0].size());
    for (auto _ : state) {
        for (const Bytes& stream : streams) {
            // The time includes inflateInit2 and inflateEnd, a cost that weighs more the smaller
            // the file is.
            if (!ZlibInflate(stream, out.data(), out.size()))
                state.SkipWithError("corrupt");
            benchmark::DoNotOptimize(out.data());
        }
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        ZlibInflate(streams[i], out.data(), out.size());
        if (out != files.files[i])
            state.SkipWithError("mismatch");
    }
    ReportSized(state, files, packedBytes);
}

// Kind (0 text, 1 records) by file size.
void SizedArgs(benchmark::internal::Benchmark* bench) {
    // Two kinds by seven sizes make 14 runs of a benchmark, with the kind in range(0) and the size
    // in range(1).
    bench->ArgsProduct({{0, 1}, {256, 400, 1024, 4096, 16384, 65536, 1 << 20}});
}

} // namespace

BENCHMARK(BM_CmpCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpDecompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The first argument picks the piece size and the second the zlib level, six runs in all.
BENCHMARK(BM_ZlibCompress)->ArgsProduct({{0, 1}, {1, 6, 9}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->ArgsProduct({{0, 1}, {1, 6, 9}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpDeltaDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpDecompressSized)->Apply(SizedArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibInflateSized)->Apply(SizedArgs)->Unit(benchmark::kMicrosecond);
