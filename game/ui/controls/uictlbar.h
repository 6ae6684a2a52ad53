// The game's bars over the engine progress bar (engine/controls/ctlprogress.h):
// the action bar (a skinned fill that cross-fades between skins and
// pulses), the fill bar (a flat fill under a marker, with flashing colours
// and rate arrows), the model bar (a plain rectangle with a white flash
// that springs back) and the stat bar (health, energy and the like: skins,
// team colours, a second value, markers and rate arrows).
//
// The engine bar keeps the value, the maximum, the label and the value's
// motion; these classes draw it. Every position is computed from the
// fraction value / maximum held within 0..1, so a bar draws inside its
// rectangle (its border around it) whatever a server says: a maximum of 0
// is an empty bar. A bar taller than wide is built as a horizontal bar and
// turned by a quarter, the fill rising from the bottom; it shows no label
// (except the stat bar with UI_CTL_BAR_STAT_STYLE_TEXT_ALWAYS).
//
// The control messages start above the engine bar's own (72-80).
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// Action bar.
constexpr uint32_t UI_CTL_PROGRESS_ACTION_SKINS = 4; // skins 0-3; this value: none
enum : uint32_t {
    UI_CTL_BAR_ACTION_MSG_PULSE = 81,     // a pulse of the first look
    UI_CTL_BAR_ACTION_MSG_PULSE_ALT = 82, // a pulse of the second look
    UI_CTL_BAR_ACTION_MSG_SET_SKIN = 83,  // value: skin, at most UI_CTL_PROGRESS_ACTION_SKINS
};
int UiCtlProgressActionProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Fill bar.
enum : uint32_t {
    UI_CTL_BAR_FILL_MSG_SET_BORDER_COLOR = 81, // const uint32_t* ARGB, flashed in over 0.5 s
    UI_CTL_BAR_FILL_MSG_SET_FILL_COLOR = 82,   // const uint32_t* ARGB, flashed in over 0.5 s
    UI_CTL_BAR_FILL_MSG_SET_ARROWS = 83,       // value: signed rate arrow count
};
int UiCtlProgressFillProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Model bar.
enum : uint32_t {
    UI_CTL_BAR_MODEL_MSG_FLASH = 81,     // flash white, springing back
    UI_CTL_BAR_MODEL_MSG_SET_COLOR = 82, // const uint32_t* ARGB
};
int UiCtlProgressModelProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Stat bar.
constexpr uint32_t UI_CTL_PROGRESS_STAT_SKINS = 9; // skins 0-8; this value: none
constexpr uint32_t UI_CTL_BAR_STAT_SKIN_TEAM = 5;  // the skin that takes a team colour
constexpr uint32_t COLOR_IDS = 8;                  // team colours 0-7; this value: none
enum : uint32_t {
    UI_CTL_BAR_STAT_STYLE_TEXT_ALWAYS = 0x8000,  // the label shows however narrow or turned the bar
    UI_CTL_BAR_STAT_STYLE_WIDE_BORDER = 0x10000, // the wide border, and no margins
    UI_CTL_BAR_STAT_STYLE_GHOST = 0x20000,       // drawn faint, and no cross-fades
};
enum : uint32_t {
    UI_CTL_BAR_STAT_MSG_SET_MARKER = 81,       // value: marker 1 on or off
    UI_CTL_BAR_STAT_MSG_SET_SECOND_VALUE = 82, // value: signed; below the maximum it shows
    UI_CTL_BAR_STAT_MSG_SET_ARROWS = 83,       // value: signed rate arrow count
    UI_CTL_BAR_STAT_MSG_SET_MARKER_2 = 84,     // value: marker 2 on or off
    UI_CTL_BAR_STAT_MSG_SET_SKIN = 85,         // value: skin, at most UI_CTL_PROGRESS_STAT_SKINS
    UI_CTL_BAR_STAT_MSG_SET_COLOR = 86,        // value: colour id, at most COLOR_IDS
};
int UiCtlProgressStatProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
