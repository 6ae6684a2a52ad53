// Character value pools: a gauge the server reports as a value, a maximum and
// a rate per second, which the client extrapolates at any moment without
// further messages. Every change of rate or maximum first brings the value up
// to the moment of the change, so a pool is always one straight line from its
// reference time, clipped by the maximum and by the floor: 0 while the value
// before the step was positive, else that value itself (a draining pool stops
// at 0, and one already at or below 0 falls no further).
//
// Times are the agent clock's milliseconds; a difference is taken unsigned,
// so the clock may wrap between two reports.
#pragma once

#include "engine/agent/agent.h"

#include <cstdint>

struct CharPool {
    float value; // at the reference time
    float maximum;
    float rate; // per second: positive regenerates, negative drains
    uint32_t time;
};

// Value 1, maximum 1, rate 0, time 0.
void CharPoolInit(CharPool* pool);
// Brings the value up to now and returns it.
float CharPoolUpdate(CharPool* pool, uint32_t now);
// What CharPoolUpdate would return, leaving the pool as it is.
float CharPoolGetValueAt(const CharPool* pool, uint32_t now);
// value = base + delta at now, clipped by the maximum and, with floor set, by
// the floor of base.
float CharPoolApplyDelta(CharPool* pool, uint32_t now, float base, float delta, bool floor);
// The value becomes fraction (at most 1) of the maximum.
void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction);
void CharPoolSetValue(CharPool* pool, uint32_t now, float value);
// False, changing nothing, when the maximum (above 0) is the pool's already.
// keepMissing moves the value with the maximum: a grown maximum raises it by
// the difference (not above the new maximum), a shrunk one lowers it by the
// whole difference, without a floor.
bool CharPoolSetMaximum(CharPool* pool, uint32_t now, float range, bool keepMissing);
// False, changing nothing, when the rate is the pool's already.
bool CharPoolSetRate(CharPool* pool, uint32_t now, float rate);

// The earliest of the due times whose bit (bit i for times[i]) is set in
// mask, compared by their signed difference so that the clock may wrap; false
// for mask 0. Timed objects are moved to the time it gives.
bool CharTimerGetEarliest(uint32_t mask, uint32_t count, const uint32_t times[], uint32_t* due);
// Moves the timed object to the earliest of the selected due times; with
// none selected (mask 0) it leaves its timer queue, when it is in one.
void CharTimerScheduleEarliest(CAgentTimedObject* object, uint32_t mask, uint32_t count,
                               const uint32_t times[]);
