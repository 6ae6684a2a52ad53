// Recorded runs of the real program (-playback), off screen at 1024 x 768:
// the records' building blocks, the replay itself and what the settings
// store keeps afterwards, for the program-level tests.
#pragma once

#include "tools/evtrec/evtrecwrite.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t TEST_REPLAY_WIDTH = 1024;
constexpr uint32_t TEST_REPLAY_HEIGHT = 768;
constexpr uint32_t TEST_REPLAY_STEP_MS = 20;

// The login screen as the live run brings it up: the window's size and the
// device first, then a few seconds.
CEvtRecWriter TestReplayLoginRun();
// A left click at a window pixel (from the upper left corner), then a few
// quiet steps.
void TestReplayClick(CEvtRecWriter* record, const float at[2]);
// A key pressed and let go, then a few quiet steps.
void TestReplayPress(CEvtRecWriter* record, uint32_t key);

// Saves the record under the test's folder as name and replays it to its
// end with these arguments added; the log afterwards. The run ends by
// itself when its records run out.
std::string TestReplay(const CEvtRecWriter& record, const std::string& name,
                       const std::vector<std::string>& args = {});

// A number the settings store keeps among the user's preferences, or
// fallback when it holds none.
uint32_t TestReplayStoredPref(const char16_t name[], uint32_t fallback);
