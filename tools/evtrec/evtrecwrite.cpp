/*
 * Builds a record file in memory and writes it to disk on request. Events gather in m_events until
 * Step lays them between a begin and an end record in m_bytes, while the start record goes
 * straight to m_bytes. The constructor writes the head, so Start has to be called before the first
 * Step to be the first record. Events recorded after the last Step are in neither Bytes() nor the
 * saved file.
 */
#include "tools/evtrec/evtrecwrite.h"

#include <cstring>
#include <fstream>

namespace {

constexpr uint32_t MAGIC = 0x65767472; // "rtve"
// Bit 7 of the id byte: what the live run's own sources delivered, as every
// record of a run recorded live is.
constexpr uint8_t SOURCE = 0x80;
// The mouse move's button.
constexpr uint32_t BUTTON_NONE = 5;

void PutLe32(std::vector<uint8_t>* out, uint32_t value) {
    // Shifting gives the same order on every host: 0x65767472 goes out as 72 74 76 65.
    for (uint32_t k = 0; k < 4; ++k)
        out->push_back((uint8_t)(value >> (8 * k)));
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    // Copies the bits instead of converting the number: 1.0f becomes 0x3F800000, not 1.
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

CEvtRecWriter::CEvtRecWriter(uint32_t build) {
    PutLe32(&m_bytes, MAGIC);
    PutLe32(&m_bytes, build);
}

void CEvtRecWriter::Record(uint8_t id, const std::vector<uint32_t>& words, bool variable) {
    std::vector<uint8_t>& out = id == EVTREC_START ? m_bytes : m_events;
    out.push_back((uint8_t)(id | SOURCE));
    if (variable) {
        // The size counts payload bytes, not words, and must fit 16 bits: Start's four words give
        // 16, written as 10 00.
        const uint32_t bytes = (uint32_t)words.size() * 4;
        out.push_back((uint8_t)bytes);
        out.push_back((uint8_t)(bytes >> 8));
    }
    for (const uint32_t word : words)
        PutLe32(&out, word);
}

void CEvtRecWriter::Start(uint64_t fileTime, uint32_t ms) {
    Record(EVTREC_START, {(uint32_t)fileTime, (uint32_t)(fileTime >> 32), ms, 0}, true);
}

void CEvtRecWriter::Step(uint32_t elapsedMs) {
    m_bytes.push_back(EVTREC_STEP_BEGIN | SOURCE);
    PutLe32(&m_bytes, elapsedMs);
    m_bytes.insert(m_bytes.end(), m_events.begin(), m_events.end());
    // Without this the next step would repeat these events.
    m_events.clear();
    m_bytes.push_back(EVTREC_STEP_END | SOURCE);
    PutLe32(&m_bytes, elapsedMs);
}

void CEvtRecWriter::Steps(uint32_t count, uint32_t elapsedMs) {
    // Events still waiting go into the first of these steps; the others are empty.
    for (uint32_t i = 0; i < count; ++i)
        Step(elapsedMs);
}

void CEvtRecWriter::ClientSize(int32_t width, int32_t height) {
    Record(EVTREC_CLIENT_SIZE, {(uint32_t)width, (uint32_t)height}, false);
}

void CEvtRecWriter::DeviceResetDone() {
    Record(EVTREC_DEVICE_RESET_DONE, {}, false);
}

void CEvtRecWriter::KeyDown(uint32_t key, uint32_t modifiers) {
    Record(EVTREC_KEY_DOWN, {key, 0, modifiers}, false);
}

void CEvtRecWriter::KeyUp(uint32_t key, uint32_t modifiers) {
    Record(EVTREC_KEY_UP, {key, 0, modifiers}, false);
}

void CEvtRecWriter::KeyPress(uint32_t key, uint32_t modifiers) {
    KeyDown(key, modifiers);
    KeyUp(key, modifiers);
}

void CEvtRecWriter::Mouse(uint8_t id, uint32_t button, float x, float y, uint32_t buttons) {
    Record(id, {button, 0, FloatBits(x), FloatBits(y), buttons, 0}, false);
}

void CEvtRecWriter::MouseMove(float x, float y, uint32_t buttons) {
    Mouse(EVTREC_MOUSE_MOVE, BUTTON_NONE, x, y, buttons);
}

void CEvtRecWriter::ButtonDown(uint32_t button, float x, float y) {
    // The held buttons are this one alone, as a bit mask: button 2 gives 4.
    Mouse(EVTREC_BUTTON_DOWN, button, x, y, 1u << button);
}

void CEvtRecWriter::ButtonUp(uint32_t button, float x, float y) {
    Mouse(EVTREC_BUTTON_UP, button, x, y, 0);
}

bool CEvtRecWriter::Save(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(m_bytes.data()), (std::streamsize)m_bytes.size());
    // Closing flushes what is still buffered, so the check after it also catches a late write
    // error, as well as a failed open.
    file.close();
    return !file.fail();
}
