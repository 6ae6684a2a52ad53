// The patcher: the game archive brought up to date at start, and the
// download service's life in the program.
//
// The start routine calls DownloadPatchArchive once the archive is open and
// before anything reads it. With a file server, it connects and reads the
// manifest; a newer program the manifest offers (its SHA-256 differs from
// the program file's) is fetched, checked against the manifest's digest and
// handed to the self-updater (osupdate.h), which starts it in place of this
// process; then every file the manifest marks required that the archive
// lacks or holds in another form is fetched, with the progress in the log.
// A server that cannot be reached within the connect limit, a patch in
// which nothing moves for the stall limit, or one that has not ended by its
// deadline (a server that sends a byte now and then keeps everything else
// satisfied) ends the patch: the game goes on with what the archive holds.
// A stop request (SIGTERM, SIGINT) ends the patch at once, and the start
// with it. The client the patch made stays connected
// for the download service, which DownloadStart hands to the interactive
// context and DownloadStop ends.
#pragma once

#include "base/rtl/file.h"

#include <cstdint>

// Defaults of the limits (a 0 in the configuration takes them).
constexpr uint32_t DOWNLOAD_PATCH_CONNECT_LIMIT_MS = 30000;
constexpr uint32_t DOWNLOAD_PATCH_STALL_LIMIT_MS = 60000;
constexpr uint32_t DOWNLOAD_PATCH_TOTAL_LIMIT_MS = 30 * 60000;
// The patch's progress goes to the log at most this often.
constexpr uint32_t DOWNLOAD_PATCH_LOG_INTERVAL_MS = 1000;

struct DownloadPatchConfig {
    const char16_t* fileServer = nullptr; // "host[:port]"; null or empty: no patch, no service
    HArchive archive = nullptr;           // open for reading and writing
    const char16_t* program = nullptr;    // the program file an update replaces; null: this program's
    uint32_t connectLimitMs = 0;          // for the manifest to arrive
    uint32_t stallLimitMs = 0;            // for any byte or file to move
    uint32_t totalLimitMs = 0;            // for the whole patch, the manifest included
    // The text system has its tables: the window's lines come from the
    // string files of the archive as it was before the patch.
    bool stringFiles = false;
};

enum DownloadPatchResult : uint32_t {
    DOWNLOAD_PATCH_NONE,       // no file server given
    DOWNLOAD_PATCH_CURRENT,    // every required file is up to date
    DOWNLOAD_PATCH_INCOMPLETE, // some files could not be had; the archive holds the rest
    DOWNLOAD_PATCH_OFFLINE,    // no manifest: the server cannot be reached, or refused us
    DOWNLOAD_PATCH_UPDATED,    // the newer program was started (returns only under a test's launch)
    DOWNLOAD_PATCH_STOPPED,    // a stop request came: the program is to end
};

// On the first thread, before the event contexts exist. Blocks until the
// patch ends.
DownloadPatchResult DownloadPatchArchive(const DownloadPatchConfig& config);
// In the interactive context's init handler: the service steps the patch's
// client at the start of every step. Nothing without a patch client.
void DownloadStart();
// In the stop routine, after the contexts ended: stops a running download
// (files whose commit completed stay) and closes the connection.
void DownloadStop();
