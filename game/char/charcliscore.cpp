// The score history of a game for the score chart: up to 32 scores over
// time slices, three values an entry. The server collects the values first,
// then replaces the history or adds a slice; the table outlives the map.
//
// The values must be exactly what the mask and the slices take, and a slice
// the next one: both are checked before a value is read, so a short list is
// refused rather than read past its end.
#include "game/char/charcliint.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"

namespace {

constexpr uint32_t CHAR_SCORES = 32;

uint32_t IBitCount(uint32_t mask) {
    uint32_t count = 0;
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}

// The record of the score, the table grown to hold it with empty ones.
CharCliScore* IScoreGrow(CharCliContext* context, uint32_t score) {
    while (context->scores.Count() <= score)
        context->scores.Add(new CharCliScore());
    return context->scores[score];
}

} // namespace

const char* ICharCliScoreApplyValues(uint32_t count, const uint32_t values[]) {
    CharCliContext* const context = ICharCliGetContext();
    if ((uint64_t)context->scoreValues.Count() + count > CHAR_SCORE_VALUES_MAX)
        return "scoreValues <= CHAR_SCORE_VALUES_MAX";
    for (uint32_t i = 0; i < count; ++i)
        context->scoreValues.Add(values[i]);
    return nullptr;
}

const char* ICharCliScoreApplyReplace(uint32_t sliceCount, uint32_t mask) {
    CharCliContext* const context = ICharCliGetContext();
    if (sliceCount > CHAR_SCORE_SLICES_MAX)
        return "timeSliceCount <= CHAR_SCORE_SLICES_MAX";
    if ((uint64_t)sliceCount * IBitCount(mask) * CHAR_SCORE_COLUMNS != context->scoreValues.Count())
        return "scoreDataCurr == scoreData + scoreCount";
    ICharCliScoresClear(context);
    const uint32_t* value = context->scoreValues.Data();
    for (uint32_t s = 0; s < CHAR_SCORES; ++s) {
        if (!(mask >> s & 1))
            continue;
        CharCliScore* const score = IScoreGrow(context, s);
        score->entries.SetCount(sliceCount);
        for (CharCliScoreEntry& entry : score->entries)
            for (uint32_t& column : entry.value)
                column = *value++;
    }
    ASSERTMSG(value == context->scoreValues.Data() + context->scoreValues.Count(),
              "scoreDataCurr == scoreData + scoreCount");
    context->timeSliceCount = sliceCount;
    FrameBroadcast(UI_MSG_SCORES_REPLACED, nullptr, nullptr);
    context->scoreValues.SetAllocCount(0, 0);
    return nullptr;
}

const char* ICharCliScoreApplySlice(uint32_t slice, uint32_t mask) {
    CharCliContext* const context = ICharCliGetContext();
    if (slice != context->timeSliceCount)
        return "timeSlice == m_timeSliceCount";
    if (slice >= CHAR_SCORE_SLICES_MAX)
        return "timeSlice < CHAR_SCORE_SLICES_MAX";
    if ((uint64_t)IBitCount(mask) * CHAR_SCORE_COLUMNS != context->scoreValues.Count())
        return "scoreDataCurr == scoreData + scoreCount";
    const uint32_t* value = context->scoreValues.Data();
    for (uint32_t s = 0; s < CHAR_SCORES; ++s) {
        if (!(mask >> s & 1))
            continue;
        CharCliScore* const score = IScoreGrow(context, s);
        // A score new to the history held nothing in the earlier slices.
        const uint32_t had = score->entries.Count();
        if (had < slice + 1) {
            score->entries.SetCount(slice + 1);
            score->entries.Zero(had, slice + 1 - had);
        }
        for (uint32_t& column : score->entries[slice].value)
            column = *value++;
    }
    ++context->timeSliceCount;
    const uint32_t payload[] = {context->timeSliceCount};
    FrameBroadcast(UI_MSG_SCORE_SLICE_ADDED, payload, nullptr);
    context->scoreValues.Clear();
    return nullptr;
}

void ICharCliScoresClear(CharCliContext* context) {
    for (CharCliScore* const score : context->scores)
        delete score;
    context->scores.Clear();
}

uint32_t CharCliScoreGetCount(uint32_t* cursor) {
    ASSERT(cursor);
    const CharCliContext* const context = ICharCliGetContext();
    for (; *cursor < context->scores.Count(); ++*cursor) {
        const uint32_t count = context->scores[*cursor]->entries.Count();
        if (count) {
            ++*cursor;
            return count;
        }
    }
    return 0;
}

void CharCliScoreGetHistory(uint32_t score, uint32_t column, TArray<uint32_t>* out) {
    const CharCliContext* const context = ICharCliGetContext();
    ASSERT(score < context->scores.Count());
    ASSERT(column < CHAR_SCORE_COLUMNS);
    ASSERT(out);
    const TArray<CharCliScoreEntry>& entries = context->scores[score]->entries;
    const uint32_t first = out->Count();
    out->SetCount(first + entries.Count());
    uint32_t* write = out->Data() + first;
    for (const CharCliScoreEntry& entry : entries)
        *write++ = entry.value[column];
    ASSERTMSG(write == out->Data() + out->Count(), "scoreDataPtr == scoreData->Term()");
}
