// What the interface module's tests replace: the system's browser and the
// pixels of the presented frame.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

// Hands an http or https address to the system's browser; true when it was
// started. Null restores the system's (UrlOpenA).
using IUiUrlOpener = bool (*)(const char url[]);
void IUiSetUrlOpener(IUiUrlOpener opener);

// Reads the presented frame as XRGB 8888 pixels, row by row from the top;
// false when it cannot. Null restores the default device's.
using IUiFrameReader = bool (*)(Coord2u* dims, TArray<uint8_t>* pixels);
void IUiSetFrameReader(IUiFrameReader reader);

// Ends the run (the exit prompt's quit, the reconnect dialog's quit). Null
// restores EventPostQuit.
using IUiQuitProc = void (*)();
void IUiSetQuitProc(IUiQuitProc quit);

// A digest of every district counts record: the fuzz target's check that a
// refused answer changed none.
uint64_t IDistrictCountsGetStateDigest();

// Asks for the pair's counts and takes counts (one per district language,
// GC_GAME_DISTRICT_LANGUAGES of them) as the server's answer, without a
// game connection: the benchmarks' counts.
void IDistrictCountsAnswer(uint32_t mission, int32_t territory, const uint32_t counts[]);
