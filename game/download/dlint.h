// What the service's files share.
#pragma once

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
