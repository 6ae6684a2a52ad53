// What the service's files share.
#pragma once

#include <cstdint>

class IDownloadClient;

// The running client; null while the service is not active.
IDownloadClient* IDownloadGetClient();
bool IDownloadIsPaused();
// Runs the waiting callbacks whose downloads are complete.
void IDownloadRunDueCallbacks();

// The tracker starts again from the client's counters (a new client).
void IDownloadTrackRestart();
// Takes a rate sample when the last one is old enough.
void IDownloadTrackSample();

struct FileCli;
// The service's client over a file client, which it takes over.
IDownloadClient* IDownloadCreateFileClient(FileCli* cli);

struct FileCliProgress;
// The patch's window (base/os/osprogress.h): it opens as the patch starts,
// names the file server, and shows each stage, each failed try and the
// files' progress; it closes as the patch ends. Without a display nothing
// is opened, and the failures reach standard error as well as the log.
void IDownloadPatchWindowOpen(const char16_t fileServer[], bool stringFiles);
void IDownloadPatchWindowUpdate(const FileCliProgress& progress);
void IDownloadPatchWindowClose(bool reached);

// The file client's stored-file procedure (param: the archive it writes):
// a stored form (stream 0) that is a model container is expanded into the
// model's other streams in the same archive; every other file is left alone.
void IDownloadExpandStoredModel(void* param, uint32_t fileId, uint8_t stream);
