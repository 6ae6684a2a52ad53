// The game camera's settings that the options set. Until the game view and
// its camera exist, the settings are kept here for the camera to take up.
#pragma once

// The default vertical field of view, in degrees (75 at the start).
void GmCamSetFov(float degrees);
float GmCamGetFov();
// The camera's rotation speed factor (1 at the start); factors below 0.001
// are kept as 0.001, so the camera never stops turning.
void GmCamSetRotateSpeed(float factor);
float GmCamGetRotateSpeed();
