// The frame queues' own parts.
#pragma once

#include <cstdint>

// The sequence counter: the number the last queued child got.
uint32_t IUiFrameQueueGetSequence();
void IUiFrameQueueSetSequence(uint32_t sequence);
