// The clock, bar and score block of the mission client's record, and the
// handlers of its messages in the mission client's table.
#pragma once

#include <cstdint>

struct MissionCliClocks;

MissionCliClocks* IMissionCliClocksCreate();
void IMissionCliClocksDestroy(MissionCliClocks* clocks); // takes null
// Frees the clock, every bar and every score entry.
void IMissionCliClocksReset(MissionCliClocks* clocks);
// The digest moved on by everything the block holds.
uint64_t IMissionCliClocksDigest(const MissionCliClocks* clocks, uint64_t digest);

bool IMissionCliOnClockRemove(const void* message, void* param);
bool IMissionCliOnClockSet(const void* message, void* param);
bool IMissionCliOnClockCreate(const void* message, void* param);
bool IMissionCliOnClockStop(const void* message, void* param);
bool IMissionCliOnClockText(const void* message, void* param);
bool IMissionCliOnBarCreate(const void* message, void* param);
bool IMissionCliOnBarRemove(const void* message, void* param);
bool IMissionCliOnBarUpdate(const void* message, void* param);
bool IMissionCliOnBarText(const void* message, void* param);
bool IMissionCliOnScoreSet(const void* message, void* param);
bool IMissionCliOnScoreRemove(const void* message, void* param);
bool IMissionCliOnScoreStart(const void* message, void* param);
bool IMissionCliOnScoreStop(const void* message, void* param);
