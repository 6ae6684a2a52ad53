// The explored map's decoder over any coded field: a width (whole words) and
// height from the input's first bytes, the rest as the coded bytes. Each
// field must come out as a slow decoder makes it, one cell at a time, and
// the decoder must not write outside the field's words.
#include "game/char/charcliint.h"

#include "tests/support/testfuzzinput.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The band's cells as the runs lay them, cut at the band's size; only
// whole words are kept.
std::vector<uint32_t> IReferenceBand(const uint8_t runs[], size_t count, size_t bandCells) {
    std::vector<bool> cells;
    bool explored = false;
    bool first = true;
    size_t at = 0;
    while (at < count && cells.size() < bandCells) {
        size_t run = first ? 0 : 1;
        for (bool more = true; more && at < count;) {
            run += runs[at];
            more = runs[at++] == 255;
        }
        for (size_t k = 0; k < run && cells.size() < bandCells; ++k)
            cells.push_back(explored);
        explored = !explored;
        first = false;
    }
    std::vector<uint32_t> words(cells.size() / 32, 0);
    for (size_t bit = 0; bit < words.size() * 32; ++bit)
        if (cells[bit])
            words[bit / 32] |= 1u << (bit % 32);
    return words;
}

std::vector<uint32_t> IReference(const std::vector<uint8_t>& data, uint32_t width, uint32_t height) {
    std::vector<uint32_t> field((size_t)width * height / 32, 0);
    const size_t bandCells = (size_t)width * 16;
    size_t at = 0;
    for (uint32_t band = 0; band < height / 16; ++band) {
        if (data.size() < at + 2)
            break;
        const size_t length = data[at] | (size_t)data[at + 1] << 8;
        const size_t end = std::min(at + 2 + length, data.size());
        const std::vector<uint32_t> words = IReferenceBand(data.data() + at + 2, end - (at + 2), bandCells);
        std::copy(words.begin(), words.end(), field.begin() + band * bandCells / 32);
        at += 2 + length;
    }
    return field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTestFuzzInput input(data, size);
    const uint32_t width = 32 * (input.Byte() % 9);
    const uint32_t height = input.Byte() % 100;
    std::vector<uint8_t> coded;
    while (!input.AtEnd())
        coded.push_back(input.Byte());
    // Guard words on both sides catch a write outside the field.
    constexpr uint32_t GUARD = 0xA5A5A5A5;
    const size_t wordCount = (size_t)width * height / 32;
    std::vector<uint32_t> words(wordCount + 2, 0);
    words.front() = GUARD;
    words.back() = GUARD;
    ICharCliExploredDecode(coded.data(), (uint32_t)coded.size(), width, height, words.data() + 1);
    if (words.front() != GUARD || words.back() != GUARD) {
        fprintf(stderr, "charcliexplore fuzz: a write outside the %u x %u field\n", width, height);
        abort();
    }
    const std::vector<uint32_t> expected = IReference(coded, width, height);
    if (!std::equal(expected.begin(), expected.end(), words.begin() + 1)) {
        fprintf(stderr, "charcliexplore fuzz: the %u x %u field differs from the slow decoder's\n", width,
                height);
        abort();
    }
    return 0;
}
