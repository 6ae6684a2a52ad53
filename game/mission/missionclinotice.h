// The coloured notice over the game view. The character client shows the
// server's own notices with it, the mission client its team notices and the
// text the server collects; the broadcast lives here, below both.
#pragma once

#include <cstdint>

constexpr uint32_t UI_MSG_SCREEN_NOTICE = 0x10000029; // MissionUiScreenNotice

// The texts live only for the broadcast.
struct MissionUiScreenNotice {
    const char16_t* title; // null when empty
    const char16_t* text;  // null when empty
    uint32_t value;
    float duration; // -1: as long as the screen decides
    uint32_t color; // ARGB
};
