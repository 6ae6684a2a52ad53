// Raw sound output: the system's default playback device, fed 16-bit
// interleaved stereo at 44,100 Hz by a procedure that the device's own
// thread calls whenever it needs the next block (a pull callback).
//
// One output is open at a time. The fill procedure runs on the output's
// thread: it must not allocate, log or wait for anything but short locks,
// or the device underruns. A device that goes away while open (unplugged,
// its server gone) stops calling the procedure and reports itself removed;
// the owner closes it.
#pragma once

#include <cstdint>

constexpr uint32_t OS_SOUND_RATE = 44100;
constexpr uint32_t OS_SOUND_CHANNELS = 2;
// Bytes of one frame (one sample per channel).
constexpr uint32_t OS_SOUND_FRAME_BYTES = 4;
// The device's buffer is a power of two of frames in this range.
constexpr uint32_t OS_SOUND_MIN_FRAMES = 256;
constexpr uint32_t OS_SOUND_MAX_FRAMES = 32768;

// Fills frames frames (2 x frames samples, left first) at out.
using OsSoundFillProc = void (*)(void* param, int16_t* out, uint32_t frames);

// Opens the default device with a buffer of the next power of two of at
// least frames frames and starts pulling; false, with nothing open, when
// the system has no device that takes the format.
bool OsSoundOpen(uint32_t frames, OsSoundFillProc proc, void* param);
// Stops the output; once it returns the procedure is no longer running
// and is never called again.
void OsSoundClose();
bool OsSoundIsOpen();
// The device went away while open.
bool OsSoundIsRemoved();
// The frames of the device's buffer; 0 when closed.
uint32_t OsSoundGetBufferFrames();
// The buffer that OsSoundOpen(frames) asks for.
uint32_t OsSoundBufferFramesFor(uint32_t frames);
// The open device's name and the system's sound driver; "" when closed or
// unknown. Valid until the next OsSoundOpen.
const char* OsSoundGetDeviceName();
const char* OsSoundGetDriverName();
// The playback devices the open driver lists (0 for drivers without a
// list, and when closed).
uint32_t OsSoundGetDeviceCount();
