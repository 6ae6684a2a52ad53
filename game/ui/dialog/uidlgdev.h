// Developer tuning windows that the game view opens: the 3D sound distance
// model and per-group sound offsets, adjusted live (DlgDevSoundProc), and
// every text style with a sample and its description (DlgDevTextProc). Their
// texts are literals, not translated texts.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// At most one sound dialog exists at a time. The distances are kept while
// the program runs; the group offsets start at 0 each time it opens.
int DlgDevSoundProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

enum : uint32_t {
    DLG_DEV_SOUND_CHILD_FALLOFF = 1,
    DLG_DEV_SOUND_CHILD_MIN_DIST = 4,
    DLG_DEV_SOUND_CHILD_MAX_DIST = 7,
    DLG_DEV_SOUND_CHILD_DEF_DIST = 10,
    DLG_DEV_SOUND_CHILD_DEF_MIN = 12,
    DLG_DEV_SOUND_CHILD_DEF_MAX = 13,
    // Group k: its label at 14 + 3k, its slider one above, its value two.
    DLG_DEV_SOUND_CHILD_FIRST_GROUP = 14,
};
constexpr uint32_t DLG_DEV_SOUND_GROUPS = 23;
constexpr uint32_t DLG_DEV_SOUND_FORM_CONTROLS = 83;

// The distance model as the dialog holds it: fall-off in hundredths, the
// minimum and maximum distance in percent of a sound's radius, the default
// radius in feet.
struct DlgDevSoundDistances {
    int32_t falloff;
    int32_t minDistance;
    int32_t maxDistance;
    int32_t defaultDistance;
};
DlgDevSoundDistances DlgDevSoundGetDistances();
// A group's name and offset (-4000 .. 0).
const char16_t* DlgDevSoundGetGroupName(uint32_t group);
int32_t DlgDevSoundGetGroupOffset(uint32_t group);

// The text style list, in the game dialog frame titled "DlgDevText".
int DlgDevTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
constexpr uint32_t DLG_DEV_TEXT_CHILD_VIEW = 0;

// The description of a text style: its name, font, effects, colour and
// line height, several lines. Writes at most chars characters, terminated.
void DlgDevTextDescribeStyle(uint32_t style, char16_t out[], uint32_t chars);
// Its effects line: "    * Effects: 0x11 (Bold, Shadow)", "?)" closing
// the names where bits without a name remain.
void DlgDevTextDescribeEffects(uint32_t effects, char16_t out[], uint32_t chars);
