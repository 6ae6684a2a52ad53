// Lights inside the graphics layer: what the draw batching, the models and
// the device call.
#pragma once

#include "engine/gr/grlight.h"
#include "engine/gr/grmath.h"

#include <cstdint>
#include <limits>

class CIGrLightZone;

// Near and far distance of an unattenuated light.
constexpr float UNATTENUATING_NEAR_DIST = std::numeric_limits<float>::infinity();

// Binds the lights that reach one model (its bound) to driver light slots of
// the device and queues DDI_CMD_SET_LIGHT for every light whose binding was
// lost. The extra zone is gathered first, then zone (the current zone when
// null), then the default zone unless zone is it or is exclusive. Slots in
// usedMask (those of the batch's earlier models) are not taken from their
// lights. mask receives the model's slots, which are added to usedMask.
// False when the lights did not fit the slots left.
bool IGrLightGather(uint32_t deviceId, CIGrLightZone* zone, CIGrLightZone* extraZone, const GrBound& bound,
                    bool includeOmni, uint32_t* mask, uint32_t* usedMask);
// Forgets every slot binding: the driver's slots are not trusted past a
// submission.
void IGrLightResetSlots();
// Counts the most lights one model received this frame.
void IGrLightEndFrame();

// The zone new models take; none while no zone is current.
CIGrLightZone* IGrLightZoneGetCurrent();
// The zone of a handle; asserts "ptr".
CIGrLightZone* IGrLightZoneGet(HGrLightZone zone);
void IGrLightZoneAddRef(CIGrLightZone* zone);
void IGrLightZoneRelease(CIGrLightZone* zone);
// A copy of the zone with its partition and its lights, holding one
// reference. The copied lights belong to the copy.
CIGrLightZone* IGrLightZoneClone(const CIGrLightZone* zone);
