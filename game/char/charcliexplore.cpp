// The explored map: the server's run-length coded field, received over
// messages 138 and 137, and the cells the client marks around the positions
// of message 139.
//
// The coded field is a block per band of 16 rows: a 16-bit length, then that
// many run bytes. Runs alternate unexplored and explored, starting
// unexplored; a run is the sum of its bytes up to the first below 255 (or
// the block's end), and every run after a block's first is one longer than
// its sum, so only the first may be empty.
#include "game/char/charclimsg.h"
#include "game/char/charcliint.h"

#include "engine/frame/frtree.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

#include <algorithm>

namespace {

constexpr uint32_t WORD_BITS = 32;
constexpr uint32_t BAND_ROWS = 16;

// Lays runs of bits into one band's words. A word is stored only when it
// is complete; what is left of a block once the band is full is ignored.
class CBandWriter {
public:
    CBandWriter(uint32_t words[], uint32_t wordCount) : m_words(words), m_wordCount(wordCount) {}

    bool IsFull() const { return m_stored == m_wordCount; }

    void Put(uint32_t run, bool explored) {
        while (run && !IsFull()) {
            if (!m_filled && run >= WORD_BITS) {
                // Whole words at once: a long run costs a word per 32 cells,
                // and an unexplored one nothing, the words being zero.
                const uint32_t whole = std::min(run / WORD_BITS, m_wordCount - m_stored);
                if (explored)
                    std::fill(m_words + m_stored, m_words + m_stored + whole, 0xFFFFFFFFu);
                m_stored += whole;
                run -= whole * WORD_BITS;
                continue;
            }
            const uint32_t take = std::min(run, WORD_BITS - m_filled); // below 32 here
            if (explored)
                m_word |= ((1u << take) - 1) << m_filled;
            m_filled += take;
            run -= take;
            if (m_filled == WORD_BITS) {
                m_words[m_stored++] = m_word;
                m_word = 0;
                m_filled = 0;
            }
        }
    }

private:
    uint32_t* m_words;
    uint32_t m_wordCount;
    uint32_t m_stored = 0;
    uint32_t m_word = 0;
    uint32_t m_filled = 0; // bits of m_word laid
};

void IDecodeBand(const uint8_t runs[], uint32_t count, uint32_t words[], uint32_t wordCount) {
    CBandWriter writer(words, wordCount);
    bool explored = false;
    uint32_t at = 0;
    while (at < count && !writer.IsFull()) {
        // Only a block's first run may be empty: the later ones count one more.
        uint32_t run = at ? 1 : 0;
        while (at < count) {
            const uint8_t byte = runs[at++];
            run += byte;
            if (byte < 255)
                break;
        }
        writer.Put(run, explored);
        explored = !explored;
    }
}

void IApply(CharCliContext* context) {
    // Message 138 refused any other width.
    ASSERTMSG(!(context->accumMapInitDims.x % (8 * sizeof(unsigned))),
              "!(context->accumMapInitDims.x % (8 * sizeof(unsigned)))");
    context->mapDims = context->accumMapInitDims;
    const uint32_t wordCount = (uint32_t)((uint64_t)context->mapDims.x * context->mapDims.y / WORD_BITS);
    context->mapBits.SetCount(wordCount);
    context->mapBits.Zero(0, wordCount);
    ICharCliExploredDecode(context->accumMapInitData.Data(), context->accumMapInitData.Count(),
                           context->mapDims.x, context->mapDims.y, context->mapBits.Data());
}

void IMarkSpan(CharCliContext* context, uint32_t x, uint32_t y, uint32_t count) {
    ASSERTMSG(x + count <= context->mapDims.x, "x + markSpanCount <= context->mapDims.x");
    ASSERTMSG(y < context->mapDims.y, "y < context->mapDims.y");
    ASSERTMSG(count, "markSpanCount");
    const uint64_t first = x + (uint64_t)y * context->mapDims.x;
    for (uint64_t bit = first; bit < first + count; ++bit) {
        ASSERTMSG(bit / WORD_BITS < context->mapBits.Count(), "targetCurr < context->mapBits.Term()");
        context->mapBits[(uint32_t)(bit / WORD_BITS)] |= 1u << (bit % WORD_BITS);
    }
}

bool IOnMapInit(const void* message, void*) {
    const CharMsgMapInit& r = MsgRecord<CharMsgMapInit>(message, CHAR_MSG_MAP_INIT);
    // The server chooses the size of the buffer: it is held to the largest
    // coded field, and the field to the largest map, before anything grows.
    if (r.bytes > CHAR_EXPLORED_CODED_MAX)
        MSG_HANDLER_REFUSE(message, "bytes <= CHAR_EXPLORED_CODED_MAX");
    if (r.width % WORD_BITS)
        MSG_HANDLER_REFUSE(message, "!(width % (8 * sizeof(unsigned)))");
    if ((uint64_t)r.width * r.height > CHAR_EXPLORED_CELLS_MAX)
        MSG_HANDLER_REFUSE(message, "width * height <= CHAR_EXPLORED_CELLS_MAX");
    CharCliContext* const context = ICharCliGetContext();
    context->accumMapInitDims = {r.width, r.height};
    // A restart keeps the bytes already collected up to the new size.
    const uint32_t kept = std::min(context->accumMapInitData.Count(), r.bytes);
    context->accumMapInitData.SetCountExact(r.bytes);
    context->accumMapInitData.Zero(kept, r.bytes - kept);
    context->accumMapInitOffset = 0;
    if (!r.bytes)
        IApply(context);
    return true;
}

bool IOnMapInitData(const void* message, void*) {
    const CharMsgMapInitData& r = MsgRecord<CharMsgMapInitData>(message, CHAR_MSG_MAP_INIT_DATA);
    ASSERT(r.count <= CHAR_MAP_INIT_WORDS_MAX); // the decoder holds the count to its maximum
    CharCliContext* const context = ICharCliGetContext();
    TArray<uint8_t>& data = context->accumMapInitData;
    if (context->accumMapInitOffset >= data.Count())
        MSG_HANDLER_REFUSE(message, "context->accumMapInitOffset < context->accumMapInitData.Count()");
    const uint32_t bytes = std::min(r.count * 4, data.Count() - context->accumMapInitOffset);
    for (uint32_t k = 0; k < bytes; ++k)
        data[context->accumMapInitOffset + k] = (uint8_t)(r.words[k / 4] >> (8 * (k % 4)));
    context->accumMapInitOffset += bytes;
    if (context->accumMapInitOffset == data.Count()) {
        IApply(context);
        data.SetCountExact(0);
        context->accumMapInitOffset = 0;
    }
    return true;
}

bool IOnMapExplored(const void* message, void*) {
    const CharMsgMapExplored& r = MsgRecord<CharMsgMapExplored>(message, CHAR_MSG_MAP_EXPLORED);
    CharCliContext* const context = ICharCliGetContext();
    // Before any field, and for a position outside it, there is nothing to
    // mark: the rows and spans around it would leave the field.
    const Coord2u dims = context->mapDims;
    if (!context->mapBits.Count() || r.x >= dims.x || r.y >= dims.y)
        return true;
    const uint32_t x0 = r.x ? r.x - 1 : 0;
    const uint32_t span = std::min(r.x + 2, dims.x) - x0;
    IMarkSpan(context, x0, r.y ? r.y - 1 : 0, span);
    IMarkSpan(context, x0, r.y, span);
    IMarkSpan(context, x0, std::min(r.y + 1, dims.y - 1), span);
    FrameBroadcast(UI_MSG_MAP_EXPLORED, nullptr, nullptr);
    return true;
}

constexpr MsgField I32 = MSG_FIELD_INT32;
const MsgField kMapInitData[] = {CHAR_MSG_MAP_INIT_DATA, MsgFieldCount16(CHAR_MAP_INIT_WORDS_MAX),
                                 MsgFieldArray(2, CHAR_MAP_INIT_WORDS_MAX)};
const MsgField kMapInit[] = {CHAR_MSG_MAP_INIT, I32, I32, I32};
const MsgField kMapExplored[] = {CHAR_MSG_MAP_EXPLORED, I32, I32};

const MsgRecvEntry kRecv[] = {
    {kMapInitData, (uint32_t)arrsize(kMapInitData), IOnMapInitData},
    {kMapInit, (uint32_t)arrsize(kMapInit), IOnMapInit},
    {kMapExplored, (uint32_t)arrsize(kMapExplored), IOnMapExplored},
};

[[maybe_unused]] const bool s_registered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

void ICharCliExploredDecode(const uint8_t data[], uint32_t bytes, uint32_t width, uint32_t height,
                            uint32_t words[]) {
    ASSERT(!(width % WORD_BITS));
    const uint32_t bandWords = width * BAND_ROWS / WORD_BITS;
    const uint32_t bands = height / BAND_ROWS;
    uint64_t at = 0;
    for (uint32_t band = 0; band < bands && at + 2 <= bytes; ++band) {
        const uint32_t length = data[at] | (uint32_t)data[at + 1] << 8;
        const uint64_t first = at + 2;
        const uint64_t end = std::min<uint64_t>(first + length, bytes);
        IDecodeBand(data + first, (uint32_t)(end - first), words + (uint64_t)band * bandWords, bandWords);
        at = first + length;
    }
}

void ICharCliExploredResetTransfer(CharCliContext* context) {
    context->accumMapInitData.SetCountExact(0);
    context->accumMapInitDims = {0, 0};
    context->accumMapInitOffset = 0;
}

const TArray<uint32_t>& CharCliGetExploredBits() {
    return ICharCliGetContext()->mapBits;
}

Coord2u CharCliGetExploredDims() {
    return ICharCliGetContext()->mapDims;
}
