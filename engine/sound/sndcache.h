// The sound cache: every request of a sound goes through it.
//
// The cache keeps one entry per sound file and variant (the pan, pitch and
// 3D bits of the request; names match without regard to case). An entry
// opens its file, has it decoded on the decode thread into one master voice
// (or streamed through a ring voice per playing sound, for large data), and
// hands each sound object that plays it a device duplicate of the master.
// Entries that no sound uses wait on a least-recently-used list and are
// evicted, oldest first, while the cached bytes reach the budget, which
// follows the machine's physical memory (16, 32 or 64 MiB).
//
// An entry whose data were dropped (its type was silent, or too many decodes
// ran) keeps no file: the next request opens it again. Only a file that
// cannot be opened makes an entry invalid for good, with one log line; its
// later requests fail silently. Every waiting sound is started or destroyed.
// A script file (a chunk container of type 8) is compiled once, and each
// sound asked of it runs the script in a context of its own; a script file
// that does not compile makes the entry invalid, with a log line.
//
// Game worker only.
#pragma once

#include "engine/sound/snd.h"

#include <cstdint>

class CSoundHandle;

// A sound object for the request, started when its data are ready; none
// for a unique request whose sound already plays.
void SndCacheRequest(const char16_t fileName[], CSoundHandle* handle, const SoundInfo& info);
// Each frame: every pending entry moves on, then idle entries are evicted
// while the cached bytes reach the budget.
void SndCacheProgressPending();
void SndCacheEvict();
// Every entry but those of scripts goes (their voices belong to a device
// about to go), and at the layer's end every entry.
void SndCachePurge();
void SndCacheShutdown();
// The bytes the entries hold, and their count.
uint32_t SndCacheGetBytes();
uint32_t SndCacheGetEntries();
// Entries whose data are on their way, with sounds waiting for them or not.
uint32_t SndCacheGetPending();
