// Writes the seed corpus of the decoder's fuzz target: a few small real
// streams of each method in the target's input layout.
//
//   cmp_fuzz_seed <folder>

#include "base/compress/cmpapi.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds sources from fixed random seeds, compresses each through WriteSeed and writes the stream
// behind the two sizes and the old data. Text strings words together, while main makes the runs,
// the edits and the noise itself. Old data is passed for the two delta seeds alone. One failed
// seed makes the exit code 1.
Bytes Text(size_t bytes, uint32_t seed) {
    static const char* const kWords[] = {"the",     "archive", "holds", "a",     "stream",
                                         "of",      "words",   "and",   "every", "block",
                                         "carries", "its",     "own",   "codes", "delta"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        text += kWords[random() % std::size(kWords)];
        text += random() % 9 ? " " : ".\n";
    }
    // The loop overshoots by up to a word and its separator; the cut leaves exactly the size asked
    // for.
    return Bytes(text.begin(), text.begin() + (ptrdiff_t)bytes);
}

void PutU32(Bytes* out, uint32_t value) {
    uint8_t bytes[4];
    ByteStoreLe32(bytes, value);
    out->insert(out->end(), bytes, bytes + sizeof(bytes));
}

bool WriteSeed(const std::string& folder, const char name[], const Bytes& source, const Bytes& old) {
    // The source's size is room enough: what does not shrink is stored raw.
    Bytes stream(source.size());
    unsigned streamBytes = 0;
    CmpCompress(stream.data(), &streamBytes, source.data(), (unsigned)source.size(),
                old.empty() ? nullptr : old.data(), (unsigned)old.size(), 0);
    Bytes seed;
    PutU32(&seed, (uint32_t)source.size());
    PutU32(&seed, (uint32_t)old.size());
    seed.insert(seed.end(), old.begin(), old.end());
    seed.insert(seed.end(), stream.begin(), stream.begin() + streamBytes);

    const std::string path = folder + "/seed-" + name;
    // Fails when the folder does not exist, as fopen creates none.
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(seed.data(), 1, seed.size(), file) == seed.size();
    fclose(file);
    printf("%s: %zu -> %u bytes\n", path.c_str(), source.size(), streamBytes);
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: cmp_fuzz_seed <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // With a constant seed mt19937 yields the same numbers on each run, so a rerun writes the same
    // sources.
    std::mt19937 random(1);

    const Bytes text = Text(3000, 1);
    Bytes runs;
    while (runs.size() < 2000)
        runs.insert(runs.end(), random() % 40 + 1, (uint8_t)(random() % 4));
    Bytes edited = text;
    for (int i = 0; i < 20; ++i)
        edited[random() % edited.size()] = '#';
    // Leaves 2,920 bytes whose tail lies 80 bytes earlier than in the old data, so matches there
    // need another offset.
    edited.erase(edited.begin() + 100, edited.begin() + 180);
    Bytes noise(1500);
    for (uint8_t& b : noise)
        b = (uint8_t)random();
    Bytes reversed;
    // piece runs from 5 down to 0: bytes 1250 to 1499 come first, 0 to 249 last.
    for (size_t piece = 6; piece--;)
        reversed.insert(reversed.end(), noise.begin() + (ptrdiff_t)(piece * 250),
                        noise.begin() + (ptrdiff_t)(piece * 250 + 250));

    bool ok = WriteSeed(folder, "text", text, {});
    // The call stands before && ok, so a failed seed does not keep the later ones from being
    // written.
    ok = WriteSeed(folder, "runs", runs, {}) && ok;
    ok = WriteSeed(folder, "stored", Bytes(noise.begin(), noise.begin() + 64), {}) && ok;
    ok = WriteSeed(folder, "delta-text", edited, text) && ok;
    ok = WriteSeed(folder, "delta-pieces", reversed, noise) && ok;
    return ok ? 0 : 1;
}
