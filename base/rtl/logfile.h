// The program's log file, "Quillbex.log" in the base folder, written from the
// log's queue (log.h) as the crash reports append theirs.
#pragma once

#include "base/rtl/core/log.h"

#include <cstdint>

// Reads every message still ahead of the reader and appends them to the
// program's log file (ErrLogFileAppend), one "(severity) text" line each, as
// a crash report's Error Logs writes them. The program does so with the
// reader it opened at its start, just before it closes it. False when the
// file could not be written.
bool LogQueueAppendToFile(LogQueueReader* logQ);

// The log file as the run goes. The program opens the file's reader first of
// all (LogFileOpen), so that no message of the run is missed, and starts the
// writing once the base folder that holds the file is known
// (LogFileStartWriting): from then on the timer thread appends what came
// every LOG_FILE_FLUSH_MS, so that a hang or a kill leaves the lines up to
// then in the file. LogFileFlush appends at once (before a forced exit or a
// relaunch; the platform layer's fatal exits call it while the reader is
// open); LogFileClose appends the rest and closes the reader. False when the
// file could not be written (logged once until it can again).
constexpr uint32_t LOG_FILE_FLUSH_MS = 1000;
void LogFileOpen();
void LogFileStartWriting();
bool LogFileFlush();
bool LogFileClose();
