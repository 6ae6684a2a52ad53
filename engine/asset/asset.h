// The asset loader: the one way the engine turns files of the archive (and
// plain files beside the program) into its objects. Textures, materials and
// string files load through it; models, maps, sounds and fonts are meant to.
//
// A loader is a queue owned by one thread. A request names a file by path or
// archive file id, a kind (how the file opens, decodes and completes) and a
// priority. The loader opens the file at once, then every update tries the
// requests that are due, highest priority first and within a priority the
// one tried longest ago, until the update's byte budget is spent: a file whose
// read has finished is locked and decoded, and its completion runs on the
// loader's thread. An archive file that cannot be opened yet may still come
// (a download): the request waits while the archive may receive it, and
// gives up after the loader's wait limit. Every failure (missing, never
// arrived, refused by its decoder) is logged once, and the completion still
// runs, so that nobody waits forever. A kind whose decoder touches nothing
// but the content decodes on the loader's decode thread instead, off the
// interactive context.
//
// A request lives until its owner releases it: after its completion it can
// be loaded again (a driver that dropped a texture's system copy), and a
// release before the completion cancels it for good. Requests are values
// (an index and a generation): a stale copy is caught at its next use.
#pragma once

#include "base/rtl/file.h"

#include <cstdint>

struct CAssetLoader;

// Index in the low half (plus one), generation in the high half; 0 is none.
using AssetRequest = uint64_t;
constexpr AssetRequest ASSET_REQUEST_NONE = 0;

enum : uint32_t {
    ASSET_PRIORITY_LOW,
    ASSET_PRIORITY_NORMAL,
    ASSET_PRIORITY_HIGH,
    ASSET_PRIORITY_URGENT,
    ASSET_PRIORITIES,
};

// How a request ended.
enum : uint32_t {
    ASSET_LOADED,  // decoded: the value is the decoder's
    ASSET_MISSING, // could not be opened, or never arrived (logged)
    ASSET_DAMAGED, // read, refused by the decoder (logged)
    ASSET_STOPPED, // the loader was destroyed first (not logged)
    ASSET_STATUSES,
};

// Kind flags.
enum : uint32_t {
    // The decoder reads only its content and writes only its value: it may
    // run on the loader's decode thread.
    ASSET_KIND_DECODE_ANY_THREAD = 1,
    // A loaded asset's completion takes the open file and its locked
    // content: it unlocks and closes them when it no longer reads them.
    ASSET_KIND_KEEP_FILE = 2,
    // A file that cannot be opened is missing at once, even an archive file
    // a download could still bring.
    ASSET_KIND_NO_WAIT = 4,
};

// Characters of a decoder's problem text, terminator included.
constexpr unsigned ASSET_PROBLEM_CHARS = 128;

// What a completion learns.
struct AssetDone {
    uint32_t status;     // ASSET_LOADED...
    void* value;         // the decoder's value (loaded), else null
    HFile file;          // ASSET_KIND_KEEP_FILE and loaded: the open file, else null
    const void* content; // its locked content
    uint32_t bytes;
};

// How one kind of asset loads. Every callback but open may be null where
// it says so.
struct AssetKind {
    // Opens the file for reading; null: FileOpen(path, FILE_OPEN_READ).
    HFile (*open)(const char16_t path[], uint32_t* error);
    // True with *value set, or false with problem written (at most
    // ASSET_PROBLEM_CHARS characters, terminated).
    bool (*decode)(void* param, const void* content, uint32_t bytes, void** value, char16_t problem[]);
    // Runs once per request load on the loader's thread, unless the request
    // was released first. It may load, reload and release any request,
    // its own included.
    void (*done)(void* param, const AssetDone& done);
    // Frees a decoded value that no completion takes (its request was
    // released while it decoded); null: values need no freeing.
    void (*discard)(void* value);
    // The asset's name in log lines; null: the path, or an archive file's
    // id as "%#08x".
    void (*describe)(void* param, const char16_t path[], char16_t name[], unsigned nameChars);
    // Log lines: missing takes the name (%s) and the open's error (%u);
    // damaged the name (%s) and the decoder's problem (%s).
    const char16_t* missing;
    const char16_t* damaged;
    uint32_t flags; // ASSET_KIND_*
};

struct AssetLoaderSettings {
    // A pending request is tried at most once every pollTicks updates (at
    // least 1), and an update stops trying once it has locked bytesPerTick
    // bytes (0: no limit).
    uint32_t pollTicks;
    uint32_t bytesPerTick;
    // How long an archive file that cannot be opened is waited for, by the
    // context's clock; 0: as long as the archive may receive it.
    uint32_t waitLimitMs;
};

// Answers whether the archive may still receive the file (a download is
// under way or can be asked for); the game sets it at start-up. Without
// one, an archive file is always worth waiting for.
using AssetArrivalProc = bool (*)(FileId fileId);
void AssetSetArrivalProc(AssetArrivalProc proc);

CAssetLoader* AssetLoaderCreate(const AssetLoaderSettings& settings);
// Requests still pending complete with ASSET_STOPPED (decodes under way are
// waited for and their values discarded); every request is then gone.
void AssetLoaderDestroy(CAssetLoader* loader);

// Makes a request and tries it once at once, without waiting for a read:
// its completion may have run before the call returns. kind and param must
// outlive the request.
AssetRequest AssetLoad(CAssetLoader* loader, const AssetKind& kind, const char16_t path[], void* param,
                       uint32_t priority);
AssetRequest AssetLoadId(CAssetLoader* loader, const AssetKind& kind, FileId fileId, void* param,
                         uint32_t priority);
// Pending again behind every other request of its priority; one that is
// pending already only moves there.
void AssetReload(CAssetLoader* loader, AssetRequest request);
// Finishes a request now, waiting for its read and decode; one whose file
// cannot be opened yet is tried once. True when it is no longer pending.
bool AssetComplete(CAssetLoader* loader, AssetRequest request);
// Cancels the request when it is pending (its completion never runs) and
// forgets it.
void AssetRelease(CAssetLoader* loader, AssetRequest request);

bool AssetIsPending(const CAssetLoader* loader, AssetRequest request);
// Pending with its file open: its read is under way or done.
bool AssetIsOpen(const CAssetLoader* loader, AssetRequest request);
uint32_t AssetGetPendingCount(const CAssetLoader* loader);

// What one update did.
struct AssetUpdateResult {
    uint32_t ended;   // completions run
    uint32_t missing; // of them, files missing
    uint32_t bytes;   // bytes locked
};
// One tick: completes the decodes that finished on the decode thread, then
// tries the requests that are due within the byte budget.
AssetUpdateResult AssetLoaderUpdate(CAssetLoader* loader);
