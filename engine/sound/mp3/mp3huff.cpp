// Huffman decoding structures: a binary tree per table for the long codes
// and an 8-bit lookup that answers the short ones at once.
#include "engine/sound/mp3/mp3int.h"

#include <cstring>

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

namespace {

// 256 codes need 255 inner nodes; the largest tables stay below this.
constexpr uint32_t MAX_NODES = 512;

int16_t IAddNode(Mp3HuffDecoder* decoder) {
    ASSERT(decoder->nodes < MAX_NODES);
    const uint32_t node = decoder->nodes++;
    decoder->tree[node][0] = 0;
    decoder->tree[node][1] = 0;
    return static_cast<int16_t>(node);
}

// Node 0 is the root, so a child of 0 means "none yet".
void IInsertCode(Mp3HuffDecoder* decoder, uint32_t code, uint32_t len, uint8_t value) {
    int16_t node = 0;
    for (uint32_t bit = len; bit-- > 1;) {
        int16_t& child = decoder->tree[node][(code >> bit) & 1];
        ASSERT(child >= 0);
        if (child == 0) {
            child = IAddNode(decoder);
        }
        node = child;
    }
    int16_t& leaf = decoder->tree[node][code & 1];
    ASSERT(leaf == 0);
    leaf = static_cast<int16_t>(-1 - value);
}

void IFillLookup(Mp3HuffDecoder* decoder, uint32_t code, uint32_t len, uint8_t value) {
    if (len <= 8) {
        const uint32_t first = code << (8 - len);
        for (uint32_t i = 0; i < (1u << (8 - len)); ++i) {
            decoder->lookup[first + i] = static_cast<uint16_t>(value | len << 8);
        }
        return;
    }
    // The node the first eight bits lead to.
    int16_t node = 0;
    for (uint32_t bit = len; bit-- > len - 8;) {
        node = decoder->tree[node][(code >> bit) & 1];
        ASSERT(node > 0);
    }
    decoder->lookup[code >> (len - 8)] = static_cast<uint16_t>(MP3_HUFF_NODE | node);
}

} // namespace

void IMp3HuffBuild(const Mp3HuffList& list, Mp3HuffDecoder* decoder) {
    memset(decoder->lookup, 0, sizeof(decoder->lookup));
    decoder->linbits = list.linbits;
    decoder->nodes = 0;
    decoder->tree = nullptr;
    decoder->empty = list.lens == nullptr;
    if (decoder->empty) {
        return;
    }
    decoder->tree = static_cast<int16_t(*)[2]>(MEM_ALLOC(MAX_NODES * sizeof(int16_t[2])));
    IAddNode(decoder);
    // A quadruple table is four wide: vw in x and xy in y.
    const uint32_t count = list.width * list.width;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(list.lens[i] >= 1 && list.lens[i] <= 19);
        const uint8_t value = static_cast<uint8_t>(i / list.width | (i % list.width) << 4);
        IInsertCode(decoder, list.codes[i], list.lens[i], value);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t value = static_cast<uint8_t>(i / list.width | (i % list.width) << 4);
        IFillLookup(decoder, list.codes[i], list.lens[i], value);
    }
}

void IMp3HuffFree(Mp3HuffDecoder* decoder) {
    MemFree(decoder->tree);
    decoder->tree = nullptr;
    decoder->nodes = 0;
}
