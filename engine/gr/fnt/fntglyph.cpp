// Glyph records, glyph tables, ink profiles, the kerning pen and the
// intensity histogram.
//
// The reader holds every span it reads to the pixels that are left, so once
// a record opened, a span never reaches past the glyph: what the drawing
// loops below write is bounded by the glyph's own width and height.
#include "engine/gr/fnt/fntglyph.h"

#include "base/os/core/err.h"

#include <algorithm>
#include <iterator>

namespace {

// Nibble 15 of a run length adds the following nibbles to 16.
constexpr uint32_t RUN_LENGTH_EXTENDED = 15;
// A run can never be longer than a glyph of 128 x 128: longer counts fail
// as soon as they pass it, so a stream of 15s cannot run the sum over.
constexpr uint32_t RUN_LENGTH_MAX = (FONT_GLYPH_MAX_NUMBER + 1) * (FONT_GLYPH_MAX_NUMBER + 1);

bool IsTwoLevel(uint32_t rleType) {
    return rleType == FONT_RLE_TWO_LEVEL || rleType == FONT_RLE_TWO_LEVEL_INK;
}

// Integer division splits the cell unevenly when its height is no multiple of 4: with 21 rows,
// rows 0 to 5 give 0, 6 to 10 give 1, 11 to 15 give 2 and the rest 3. Row 30 would give 120 / 21 =
// 5 without the cap, past the end of the per-quarter arrays. cellHeight must not be 0.
uint32_t QuarterOfRow(uint32_t cellRow, uint32_t cellHeight) {
    // Rows below the cell (descents past it) count to the last quarter.
    return std::min(cellRow * FONT_QUARTERS / cellHeight, FONT_QUARTERS - 1);
}

} // namespace

// The reader --------------------------------------------------------------------

uint32_t CFontRleReader::ReadNibble() {
    // The high nibble of the last byte goes out before another byte is fetched.
    if (m_holding) {
        m_holding = false;
        return m_heldNibble;
    }
    const uint8_t byte = m_data.ReadU8();
    // The 0 given on failure also ends a number or a run length, so callers may finish the value
    // they are reading and test m_failed afterwards.
    if (m_data.Failed()) {
        m_failed = true;
        return 0;
    }
    m_heldNibble = byte >> 4;
    m_holding = true;
    return byte & 0xF;
}

uint32_t CFontRleReader::ReadNumber() {
    const uint32_t low = ReadNibble();
    if (low < 8)
        return low;
    // Bit 3 of the first nibble only says that a second one follows. 20 is stored as 12, 2 and
    // read as 4 | 2 << 3. The largest result is 7 | 15 << 3 = 127, so width and height cannot pass
    // 128.
    return (low & 7) | ReadNibble() << 3;
}

uint32_t CFontRleReader::ReadRunLength() {
    uint32_t nibble = ReadNibble();
    if (nibble != RUN_LENGTH_EXTENDED)
        return nibble + 1;
    uint32_t length = RUN_LENGTH_EXTENDED + 1;
    // The nibble that ends the loop is added too: 15, 15, 0 gives 16 + 15 + 0 = 31. A length that
    // leaves the loop above RUN_LENGTH_MAX is more than any glyph has pixels, so ReadNextSpan
    // rejects it.
    do {
        nibble = ReadNibble();
        length += nibble;
    } while (nibble == RUN_LENGTH_EXTENDED && !m_failed && length <= RUN_LENGTH_MAX);
    return length;
}

bool CFontRleReader::ReadNextSpan() {
    if (m_rleType == FONT_RLE_LEVELED) {
        const uint32_t level = ReadNibble();
        m_spanIntensity = FONT_RLE_LEVELS[level];
        m_spanCount = (level == 0 || level == 15) ? ReadRunLength() : 1;
    } else {
        // Two-level records store no intensity, only lengths, so each span flips the one before it
        // between 0 and 255. This must run exactly once per span.
        m_spanIntensity = (uint8_t)~m_spanIntensity;
        m_spanCount = ReadRunLength();
    }
    // Checked before any pixel of the span is handed out; this is what lets callers use a span's
    // length without a test of their own.
    if (m_spanCount > m_remaining)
        m_failed = true;
    return !m_failed;
}

bool CFontRleReader::OpenHeader(const uint8_t data[], size_t dataBytes, size_t offset) {
    m_data = CByteReader(data, dataBytes);
    m_holding = false;
    // Set before the first nibble is read: later reads only ever set m_failed, so a failed seek
    // still shows in the result below.
    m_failed = !m_data.Seek(offset);
    m_header.topOffset = ReadNumber();
    m_header.width = ReadNumber() + 1;
    m_header.height = ReadNumber() + 1;
    // With no pixels remaining, a reader opened for its header alone gives no pixels or spans;
    // only Open sets the count.
    m_rleType = 0;
    m_remaining = 0;
    m_spanCount = 0;
    return !m_failed;
}

bool CFontRleReader::Open(const uint8_t data[], size_t dataBytes, size_t offset) {
    if (!OpenHeader(data, dataBytes, offset))
        return false;
    m_rleType = ReadNibble();
    if (m_failed || (m_rleType != FONT_RLE_LEVELED && !IsTwoLevel(m_rleType))) {
        m_failed = true;
        return false;
    }
    m_remaining = m_header.width * m_header.height;
    // The first two-level span is 0 for type 0 and 255 for type 15: the
    // span read toggles it from the opposite.
    m_spanIntensity = m_rleType == FONT_RLE_TWO_LEVEL ? 255 : 0;
    return ReadNextSpan();
}

// Keeps the reader one span ahead: as soon as the current span is used up the next one is read, so
// m_spanCount is 0 only at the record's end or before a successful Open. After the last pixel
// nothing more is read, which leaves m_data just past the record for End.
void CFontRleReader::Consume(uint32_t count) {
    ASSERTMSG(m_spanCount, "m_spanCount");
    ASSERTMSG(count <= m_spanCount, "count <= m_spanCount");
    m_spanCount -= count;
    m_remaining -= count;
    if (!m_spanCount && m_remaining)
        ReadNextSpan();
}

bool CFontRleReader::ReadPixel(uint8_t* intensity) {
    if (m_failed || !m_remaining)
        return false;
    *intensity = m_spanIntensity;
    // The intensity has to be copied out first, as this may load the next span over it. If that
    // span is bad, this pixel still counts as read and the next call returns false.
    Consume(1);
    return true;
}

bool CFontRleReader::ReadSpan(uint8_t* intensity, uint32_t* length) {
    if (m_failed || !m_remaining)
        return false;
    ASSERTMSG(m_remaining >= m_spanCount, "m_remaining >= m_spanCount");
    *intensity = m_spanIntensity;
    *length = m_spanCount;
    Consume(m_spanCount);
    return true;
}

bool CFontRleReader::Skip(uint32_t count) {
    if (count == FONT_RLE_SKIP_ALL)
        count = m_remaining;
    while (count) {
        if (m_failed || !m_remaining)
            return false;
        // Run lengths are at least 1, so every pass makes progress. Skipping 10 pixels over spans
        // of 4, 4 and 5 takes 4, 4 and 2 and leaves 3 in the last span.
        const uint32_t advance = std::min(count, m_spanCount);
        ASSERTMSG(advance <= m_remaining, "advance <= m_remaining");
        Consume(advance);
        count -= advance;
    }
    // False also when the pixels asked for were all there but the span read after them is bad.
    return !m_failed;
}

size_t CFontRleReader::End() const {
    // The offset counts from the start of the data, not of the record. Before the last pixel is
    // read it would point into the middle of the record.
    ASSERTMSG(!m_remaining, "!m_remaining");
    // The byte of the last nibble was read whole; its other half is unused.
    return m_data.Offset();
}

// The glyph table ------------------------------------------------------------------

CFontGlyphTable::CFontGlyphTable() : m_slots(FONT_GLYPH_TABLE_CHUNK), m_mask(FONT_GLYPH_TABLE_MASK) {}

void CFontGlyphTable::SetCapacity(uint32_t count) {
    ASSERT(count <= 0x10000);
    ASSERT(!m_slots.Count());
    // Rounds up to a power of two so that ch & m_mask reaches every home slot: 5 glyphs give 8
    // slots and mask 7, 0 glyphs give one slot and mask 0.
    uint32_t slots = 1;
    while (slots < count)
        slots <<= 1;
    m_mask = slots - 1;
}

// Nothing looks for an earlier glyph of the same character: a second insert hides the first from
// Find, while Next still visits both. An entry pointer must not be kept across an insert, since a
// collision puts another glyph into the home slot.
void CFontGlyphTable::Insert(char16_t ch, const FontGlyphEntry& entry) {
    ASSERTMSG(ch, "ch");
    // The home slots are made on the first insert, also after Clear. They must be zeroed, as ch 0
    // marks a free slot and next 0 the end of a chain.
    if (!m_slots.Count()) {
        m_slots.SetCount(m_mask + 1);
        m_slots.Zero(0, m_mask + 1);
    }
    const uint32_t home = ch & m_mask;
    if (m_slots[home].ch) {
        // The chain keeps its order behind the home slot; the new glyph is
        // found first.
        const Slot moved = m_slots[home];
        // The moved slot takes its own next along, so the rest of the chain stays linked. With
        // mask 2047, character 0x841 inserted after 0x41 takes home slot 65, and 0x41 moves to
        // slot 2048.
        m_slots[home].next = m_slots.Add(moved);
    }
    m_slots[home].entry = entry;
    m_slots[home].ch = ch;
}

uint32_t CFontGlyphTable::FindSlot(char16_t ch) const {
    // Character 0 must be turned away here, or it would match a free home slot.
    if (!ch || !m_slots.Count())
        return UINT32_MAX;
    uint32_t index = ch & m_mask;
    for (;;) {
        const Slot& slot = m_slots[index];
        if (slot.ch == ch)
            return index;
        // Chained slots lie behind the home slots, so their index is never 0 and 0 can serve as
        // the end mark. A free home slot ends the search here too.
        if (!slot.next)
            return UINT32_MAX;
        index = slot.next;
    }
}

FontGlyphEntry* CFontGlyphTable::Find(char16_t ch) {
    const uint32_t index = FindSlot(ch);
    return index == UINT32_MAX ? nullptr : &m_slots[index].entry;
}

const FontGlyphEntry* CFontGlyphTable::Find(char16_t ch) const {
    const uint32_t index = FindSlot(ch);
    return index == UINT32_MAX ? nullptr : &m_slots[index].entry;
}

const FontGlyphEntry* CFontGlyphTable::Next(const FontGlyphEntry* after, char16_t* ch) const {
    uint32_t index = 0;
    if (after) {
        // Works only while entry is the first member of Slot, and only for a pointer into this
        // table's own slots.
        const Slot* slot = reinterpret_cast<const Slot*>(after);
        ASSERT(slot >= m_slots.begin() && slot < m_slots.end());
        index = (uint32_t)(slot - m_slots.begin()) + 1;
    }
    // The order is that of the slots, not of the characters: home slots first, then the glyphs
    // that collisions moved to the end.
    for (; index < m_slots.Count(); ++index) {
        if (m_slots[index].ch) {
            *ch = m_slots[index].ch;
            return &m_slots[index].entry;
        }
    }
    return nullptr;
}

void CFontGlyphTable::Clear() {
    m_slots.Clear();
}

// The histogram --------------------------------------------------------------------

bool CFontHistogram::Build(const uint8_t data[], size_t dataBytes) {
    std::fill(std::begin(m_counts), std::end(m_counts), 0u);
    size_t offset = 0;
    while (offset < dataBytes) {
        CFontRleReader reader;
        if (!reader.Open(data, dataBytes, offset))
            return false;
        uint8_t intensity;
        uint32_t length;
        while (reader.ReadSpan(&intensity, &length))
            m_counts[intensity] += length;
        // ReadSpan returns false both at the record's end and on bad data; only Failed tells them
        // apart, and End may be asked for only in the first case.
        if (reader.Failed())
            return false;
        // Records lie back to back, so the end of one is the start of the next; padding between
        // them would be read as a record.
        offset = reader.End();
    }
    return true;
}

uint8_t CFontHistogram::Mode(uint32_t first, uint32_t last) const {
    ASSERTMSG(first <= last, "first <= last");
    ASSERT(last < 256);
    uint32_t mode = first;
    for (uint32_t intensity = first + 1; intensity <= last; ++intensity) {
        // The strict comparison keeps the lowest intensity on a tie, and gives first when the
        // range holds no pixels.
        if (m_counts[intensity] > m_counts[mode])
            mode = intensity;
    }
    return (uint8_t)mode;
}

uint8_t CFontHistogram::Percentile(uint32_t first, uint32_t last, uint32_t percent) const {
    ASSERTMSG(first <= last, "first <= last");
    ASSERT(last < 256);
    uint64_t total = 0;
    for (uint32_t intensity = first; intensity <= last; ++intensity)
        total += m_counts[intensity];
    if (!total)
        return (uint8_t)first;
    // Large totals are divided first, as the 32-bit product would overflow.
    uint64_t target = total >= 42949672 ? percent * (total / 100) : percent * total / 100;
    for (uint32_t intensity = first; intensity <= last; ++intensity) {
        // target is how many pixels are still to be passed. With 4 pixels of 0 and 6 of 102, 50
        // percent gives target 5: 0 is passed, leaving 1, and 102 is returned. The subtraction
        // below cannot wrap, since it is reached only when the count is at most target.
        if (m_counts[intensity] > target)
            return (uint8_t)intensity;
        target -= m_counts[intensity];
    }
    return (uint8_t)last;
}

// Records ----------------------------------------------------------------------------

bool FontGlyphReadHeader(const uint8_t data[], size_t dataBytes, size_t offset, FontGlyphHeader* header) {
    CFontRleReader reader;
    if (!reader.OpenHeader(data, dataBytes, offset))
        return false;
    *header = reader.Header();
    return true;
}

uint32_t FontGlyphRecordLength(FontGlyphEntry* entry, const uint8_t data[], size_t dataBytes, uint32_t offset,
                               uint32_t dataBlockIndex) {
    CFontRleReader reader;
    // Skipping through every span is what checks the record to its end. A good record takes at
    // least five nibbles, three bytes, so 0 cannot be mistaken for a length; entry is left alone
    // on failure.
    if (!reader.Open(data, dataBytes, offset) || !reader.Skip(FONT_RLE_SKIP_ALL))
        return 0;
    if (entry) {
        entry->offset = offset;
        entry->dataBlockIndex = dataBlockIndex;
        FontInkProfileNone(&entry->profile, reader.Header().width);
    }
    return (uint32_t)(reader.End() - offset);
}

Coord2u FontGlyphDims(const FontGlyphEntry& entry, const uint8_t data[], size_t dataBytes) {
    FontGlyphHeader header;
    if (!FontGlyphReadHeader(data, dataBytes, entry.offset, &header))
        return {0, 0};
    return {header.width, header.height};
}

void FontGlyphBlit(const FontGlyphEntry& entry, const uint8_t data[], size_t dataBytes, uint8_t dst[],
                   uint32_t dstPitch, const FontCellRect& rect) {
    CFontRleReader reader;
    if (!reader.Open(data, dataBytes, entry.offset))
        return;
    const FontGlyphHeader& header = reader.Header();
    // The glyph's rows and columns inside the rectangle, in glyph coordinates.
    const int64_t top = header.topOffset;
    // For a glyph with top offset 5 and height 10, a rectangle of cell rows 8 to 12 (exclusive)
    // leaves glyph rows 3 to 7 (exclusive). The 64-bit type keeps the differences from overflowing
    // at extreme rectangles.
    const int64_t rowBegin = std::max<int64_t>(rect.y0 - top, 0);
    const int64_t rowEnd = std::min<int64_t>((int64_t)rect.y1 - top, header.height);
    const int64_t columnBegin = std::max<int64_t>(rect.x0, 0);
    const int64_t columnEnd = std::min<int64_t>(rect.x1, header.width);
    if (rowBegin >= rowEnd || columnBegin >= columnEnd)
        return;
    const uint32_t width = header.width;
    uint32_t pixel = (uint32_t)rowBegin * width;
    // Records have no row index, so the rows above the rectangle must be decoded to get past them.
    if (!reader.Skip(pixel))
        return;
    const uint32_t pixelEnd = (uint32_t)rowEnd * width;
    uint8_t intensity;
    uint32_t length;
    while (pixel < pixelEnd && reader.ReadSpan(&intensity, &length)) {
        // A span may cover the ends of several rows.
        while (length && pixel < pixelEnd) {
            const uint32_t row = pixel / width;
            const uint32_t column = pixel % width;
            // Cuts the span at the row's end: with width 10, a span of 25 from pixel 7 is drawn as
            // runs of 3, 10, 10 and 2.
            const uint32_t run = std::min(length, width - column);
            const int64_t from = std::max<int64_t>(column, columnBegin);
            const int64_t to = std::min<int64_t>(column + run, columnEnd);
            // Spans of 0 are passed over, as keeping the larger value would change nothing.
            // Clipping to the columns here keeps x - rect.x0 from going negative.
            if (intensity && from < to) {
                uint8_t* out = dst + (size_t)(top + row - rect.y0) * dstPitch;
                for (int64_t x = from; x < to; ++x)
                    out[x - rect.x0] = std::max(out[x - rect.x0], intensity);
            }
            pixel += run;
            length -= run;
        }
    }
}

// Ink profiles ---------------------------------------------------------------------

void FontInkProfileNone(FontInkProfile* profile, uint32_t width) {
    for (uint32_t q = 0; q < FONT_QUARTERS; ++q) {
        profile->first[q] = 0;
        profile->width[q] = width;
    }
    profile->valid = 0;
}

bool FontInkProfileBuild(FontInkProfile* profile, const FontGlyphEntry& entry, const uint8_t data[],
                         size_t dataBytes, Coord2u cell, uint32_t threshold) {
    ASSERT(cell.y);
    CFontRleReader reader;
    if (!reader.Open(data, dataBytes, entry.offset)) {
        FontInkProfileNone(profile, 0);
        return false;
    }
    const FontGlyphHeader header = reader.Header();
    uint32_t lowest[FONT_QUARTERS];
    uint32_t highest[FONT_QUARTERS] = {};
    // UINT32_MAX marks a quarter without ink; a real column is at most 127.
    std::fill(std::begin(lowest), std::end(lowest), UINT32_MAX);
    uint32_t pixel = 0;
    uint8_t intensity;
    uint32_t length;
    while (reader.ReadSpan(&intensity, &length)) {
        if (intensity < threshold) {
            pixel += length;
            continue;
        }
        for (; length; --length, ++pixel) {
            const uint32_t column = pixel % header.width;
            const uint32_t q = QuarterOfRow(header.topOffset + pixel / header.width, cell.y);
            lowest[q] = std::min(lowest[q], column);
            highest[q] = std::max(highest[q], column);
        }
    }
    // A record can fail after some spans were counted; the partial columns are dropped, so a
    // profile is never half built.
    if (reader.Failed()) {
        FontInkProfileNone(profile, header.width);
        return false;
    }
    for (uint32_t q = 0; q < FONT_QUARTERS; ++q) {
        const bool ink = lowest[q] != UINT32_MAX;
        profile->first[q] = ink ? lowest[q] : 0;
        profile->width[q] = ink ? highest[q] - lowest[q] + 1 : 0;
    }
    profile->valid = 1;
    return true;
}

// The kerning pen ---------------------------------------------------------------------

void FontKernPenInit(FontKernPen* pen, uint32_t x) {
    pen->x = x;
    for (uint32_t& edge : pen->edge)
        edge = x;
}

void FontKernPenClear(FontKernPen* pen) {
    FontKernPenInit(pen, 0);
}

uint32_t FontKernPenMissing(FontKernPen* pen, uint32_t advance) {
    uint32_t furthest = pen->x;
    for (const uint32_t edge : pen->edge)
        furthest = std::max(furthest, edge);
    // Every quarter restarts from one common edge, so the next glyph cannot tuck under what came
    // before. With x 10, edges 12, 9, 14, 11 and advance 8, the result is 14 and the pen moves to
    // 22.
    FontKernPenInit(pen, furthest + advance);
    return furthest;
}

uint32_t FontKernPenPlace(FontKernPen* pen, const FontInkProfile& profile, uint32_t spacing, bool force) {
    if (!profile.valid && !force) {
        pen->x = std::max(pen->x, pen->edge[0]) + spacing;
        return pen->x;
    }
    // Each quarter's ink may start where the ink before it ended.
    uint32_t inkRight = 0;
    for (uint32_t q = 0; q < FONT_QUARTERS; ++q) {
        if (!profile.width[q])
            continue;
        const uint32_t edge = pen->edge[q];
        // An edge left of the glyph's first ink column would wrap the unsigned difference, so the
        // edge itself is taken then.
        const uint32_t candidate = profile.first[q] <= edge ? edge - profile.first[q] : edge;
        pen->x = std::max(pen->x, candidate);
        inkRight = std::max(inkRight, profile.first[q] + profile.width[q]);
    }
    pen->x += spacing;
    // No glyph may tuck under the one before it by more than a third of its
    // own ink width.
    const uint32_t overlap = inkRight / 3;
    // Looks at all four edges, also in quarters where this glyph has no ink and which the loop
    // above passed over.
    for (const uint32_t edge : pen->edge) {
        if (edge >= overlap)
            pen->x = std::max(pen->x, edge - overlap);
    }
    return pen->x;
}

// Expects pen->x as FontKernPenPlace left it, the glyph's left side, and adds spacing to it once
// more before the ink is measured.
uint32_t FontKernPenAdvance(FontKernPen* pen, const FontInkProfile& profile, uint32_t spacing) {
    pen->x += spacing;
    if (!profile.valid) {
        // Without a valid profile the glyph counts as a solid block: its width is the same in
        // every quarter, and all edges end up equal.
        const uint32_t edge = std::max(pen->edge[0] + spacing, pen->x + profile.width[0]);
        for (uint32_t& e : pen->edge)
            e = edge;
        return edge;
    }
    uint32_t furthest = pen->x;
    for (uint32_t q = 0; q < FONT_QUARTERS; ++q) {
        // A quarter without ink moves its edge only up to the glyph's left side, leaving room for
        // the next glyph to tuck in. With x 17 after spacing 1, edges 20, 10, 10, 10 and ink ends
        // 12, 12, 0, 12, the new edges are 29, 29, 17, 29.
        const uint32_t inkEnd = profile.width[q] ? profile.first[q] + profile.width[q] : 0;
        pen->edge[q] = std::max(pen->edge[q] + spacing, pen->x + inkEnd);
        furthest = std::max(furthest, pen->edge[q]);
    }
    return furthest;
}
