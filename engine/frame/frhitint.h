// What the hit index (frhit.cpp) learns from the frame parts beyond the
// geometry reported through frint.h: the frames that go, and the drawn
// modal frames that no hit goes below.
#pragma once

#include "base/rtl/core/array.h"

struct FrameRecord;

// The frame is being destroyed: the index forgets it. The mouse part calls
// it last, once nothing can report the frame's geometry any more.
void IFrameHitFrameGone(FrameRecord* frame);

// The modal frames of the draw list (made first when it is stale), in no
// particular order. The render cache lists them as it makes the list.
const TArray<FrameRecord*>& IFrameCacheGetModalFrames();
