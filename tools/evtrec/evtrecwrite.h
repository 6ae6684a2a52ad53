// The event record writer: record files that the program's playback
// (-playback) replays, written from a script of steps and input, for the
// tests that run the real program as a player would drive it.
//
// A record file is the magic "rtve" and the build number of the program
// that replays it (u32 each, little-endian), then records back to back:
// one byte of id, with bit 7 set for what the live run's own sources
// delivered, a u16 size for the payloads whose size varies, then the
// payload of 32-bit little-endian words. A replay runs one recorded step
// (a step's begin, its events, its end) per step of its context and ends
// the run when the records run out.
//
// The writer shares no code with the program's reader: a writer and a
// reader made from one misreading of the format would agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The ids of the records the writer makes, as the program numbers its
// events.
enum : uint8_t {
    EVTREC_STEP_BEGIN = 1,
    EVTREC_STEP_END = 2,
    EVTREC_CHAR = 3,
    EVTREC_START = 4,
    EVTREC_DEVICE_RESET_DONE = 9,
    EVTREC_KEY_DOWN = 25,
    EVTREC_KEY_UP = 26,
    EVTREC_BUTTON_DOWN = 29,
    EVTREC_MOUSE_MOVE = 31,
    EVTREC_BUTTON_UP = 32,
    EVTREC_CLIENT_SIZE = 37,
};

// Modifier bits of key and mouse records: the keys held after the event.
enum : uint32_t {
    EVTREC_MODIFIER_ALT = 1,
    EVTREC_MODIFIER_CONTROL = 2,
    EVTREC_MODIFIER_SHIFT = 4,
};

// The program's key codes the scripts use.
enum : uint32_t {
    EVTREC_KEY_CONTROL = 1,
    EVTREC_KEY_TAB = 22,
    EVTREC_KEY_PAGE_DOWN = 26,
    EVTREC_KEY_LEFT = 29,
    EVTREC_KEY_RIGHT = 30,
    EVTREC_KEY_F9 = 40,
    EVTREC_KEY_F = 70, // the options key of the default key map
};

class CEvtRecWriter {
public:
    // A record for the program of this build number.
    explicit CEvtRecWriter(uint32_t build);

    // The run's first record: the context's start at a system time (a
    // FILETIME, never 0) and clock, with an empty create record.
    void Start(uint64_t fileTime, uint32_t ms);
    // A step with the events recorded since the last one: the step's begin,
    // the events, its end. elapsedMs is the time since the last step.
    void Step(uint32_t elapsedMs);
    // count steps of elapsedMs without events.
    void Steps(uint32_t count, uint32_t elapsedMs);

    // Events of the next step.
    void ClientSize(int32_t width, int32_t height);
    void DeviceResetDone();
    void KeyDown(uint32_t key, uint32_t modifiers);
    void KeyUp(uint32_t key, uint32_t modifiers);
    // A key pressed and let go in one step, with modifiers held.
    void KeyPress(uint32_t key, uint32_t modifiers);
    // Mouse positions run from 0 to 1 from the client area's lower left
    // corner.
    void MouseMove(float x, float y, uint32_t buttons);
    void ButtonDown(uint32_t button, float x, float y);
    void ButtonUp(uint32_t button, float x, float y);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // Writes the file; false when it cannot be written whole.
    bool Save(const std::string& path) const;

private:
    void Record(uint8_t id, const std::vector<uint32_t>& words, bool variable);
    void Mouse(uint8_t id, uint32_t button, float x, float y, uint32_t buttons);

    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_events; // the records of the step being written
};
