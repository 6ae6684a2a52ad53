#include "game/char/charpool.h"

#include "base/os/core/err.h"

namespace {

float IFloor(float previous) {
    return previous > 0.0f ? 0.0f : previous;
}

float IClip(float value, float maximum, float floor) {
    if (value > maximum)
        return maximum;
    if (value < floor)
        return floor;
    return value;
}

} // namespace

void CharPoolInit(CharPool* pool) {
    ASSERT(pool);
    *pool = {1.0f, 1.0f, 0.0f, 0};
}

float CharPoolGetValueAt(const CharPool* pool, uint32_t now) {
    ASSERT(pool);
    const uint32_t elapsed = now - pool->time;
    const float value = pool->value + pool->rate * (float)elapsed / 1000.0f;
    return IClip(value, pool->maximum, IFloor(pool->value));
}

float CharPoolUpdate(CharPool* pool, uint32_t now) {
    pool->value = CharPoolGetValueAt(pool, now);
    pool->time = now;
    return pool->value;
}

float CharPoolApplyDelta(CharPool* pool, uint32_t now, float base, float delta, bool floor) {
    ASSERT(pool);
    pool->time = now;
    float value = base + delta;
    if (value > pool->maximum)
        value = pool->maximum;
    if (floor && value < IFloor(base))
        value = IFloor(base);
    pool->value = value;
    return value;
}

void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction) {
    ASSERT(pool);
    ASSERT(fraction <= 1.0f);
    pool->time = now;
    pool->value = fraction * pool->maximum;
}

void CharPoolSetValue(CharPool* pool, uint32_t now, float value) {
    ASSERT(pool);
    pool->value = value < pool->maximum ? value : pool->maximum;
    pool->time = now;
}

bool CharPoolSetMaximum(CharPool* pool, uint32_t now, float range, bool keepMissing) {
    ASSERT(pool);
    ASSERT(range > 0);
    if (range == pool->maximum)
        return false;
    CharPoolUpdate(pool, now);
    const float previous = pool->maximum;
    pool->maximum = range;
    if (keepMissing) {
        const float value = pool->value + (range - previous);
        pool->value = range > previous && value > range ? range : value;
    }
    return true;
}

bool CharPoolSetRate(CharPool* pool, uint32_t now, float rate) {
    ASSERT(pool);
    if (rate == pool->rate)
        return false;
    CharPoolUpdate(pool, now);
    pool->rate = rate;
    return true;
}

bool CharTimerGetEarliest(uint32_t mask, uint32_t count, const uint32_t times[], uint32_t* due) {
    ASSERT(count <= 32);
    ASSERT(times || !count);
    ASSERT(due);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(mask >> i & 1))
            continue;
        if (!found || (int32_t)(times[i] - *due) < 0)
            *due = times[i];
        found = true;
    }
    return found;
}

void CharTimerScheduleEarliest(CAgentTimedObject* object, uint32_t mask, uint32_t count,
                               const uint32_t times[]) {
    ASSERT(object);
    uint32_t due = 0;
    if (CharTimerGetEarliest(mask, count, times, &due))
        AgentTimerReschedule(object, due);
    else if (object->IsLinked())
        AgentListRemoveAt(object->m_queue, object->m_queueIndex);
}
