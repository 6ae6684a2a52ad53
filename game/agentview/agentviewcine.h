// What the cinematics ask of the character views: their positions and model
// heights for the camera, sequences, actions and facial animations played on
// cue, opacity fades, and lip-sync with a sound.
#pragma once

#include "engine/sound/snd.h"

#include "base/rtl/core/coord.h"

#include <cstdint>

using AgentId = uint32_t;

// The view's position; false (out untouched) for an agent without a view.
bool AvGetPosition(Coord3f* out, AgentId agent);
// The height of the view's model that the cinematic camera aims by; 0
// without a view.
float AvGetModelValue(AgentId agent);

void AvCharCinePlaySequence(AgentId agent, uint32_t sequence, uint32_t loop, uint32_t offset);
void AvCharCinePlayAnimation(AgentId agent);
void AvCharCinePlayAction(AgentId agent, uint32_t flag);
// Opacity 0..1 over ms; at once for 0 ms.
void AvCharCineFadeOpacity(AgentId agent, float opacity, uint32_t ms);
void AvCharPlayDeformer(AgentId agent, uint32_t deformer, uint32_t loop);
void AvCharStopDeformer(AgentId agent, uint32_t deformer);
void AvCharSetDeformerTime(AgentId agent, uint32_t deformer, float time);
void AvCharLipSyncStart(AgentId agent, HSound sound);
// Stops the lip-sync and its sound.
void AvCharLipSyncStop(AgentId agent);
