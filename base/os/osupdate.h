// The self-updater: the running program replaces its own file with a newer
// image.
//
// The hand-over takes three starts of one process, each replacing the last
// with execv, so whatever waits for the program (a launcher, a shell) keeps
// waiting for the updated one:
//   A  the running program gets a new image, checks its SHA-256, writes it
//      beside itself as "<program>.tmp" and starts that copy with its own
//      arguments and "-image";
//   B  the copy (named by a temporary suffix, started with the update lock
//      handed over, "-image" last among its arguments and an image whose
//      SHA-256 is the one A recorded with the lock) writes its own bytes over
//      the program file and starts the program with its arguments; a file
//      that is merely named like a copy runs as the program would;
//   C  the program removes the copy and any other leftovers and runs on.
// A named lock ("QB-Mutex-OsPatch", base/os/namedlock.h) serialises the
// programs around an update; it passes from A to B to C through the exec, so
// no other start can remove the copy in between, and C releases it. Without
// the lock (no private folder for it) no update is applied or finished, and
// the program runs on.
//
// Files are written beside their final name, synced and renamed over it, so
// a reader sees the old file or the whole new one, and a failure leaves the
// old file as it was. Program files get mode 0755.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the SHA-256 digest that an image must match.
constexpr unsigned OS_PATCH_DIGEST_BYTES = 32;
// Bytes per write call.
constexpr size_t OS_PATCH_WRITE_CHUNK = 65536;
// Numbered names ".000" to ".999" stand in when "<program>.tmp" cannot be
// replaced; OS_PATCH_TMP_NAME asks OsPatchGetTempPath for ".tmp" itself.
constexpr unsigned OS_PATCH_NUMBERED_NAMES = 1000;
constexpr unsigned OS_PATCH_TMP_NAME = OS_PATCH_NUMBERED_NAMES;

// The SHA-256 of an image, from the runtime's ciphers above this layer,
// which register it at start: digest receives OS_PATCH_DIGEST_BYTES.
using OsPatchDigestProc = void (*)(uint8_t digest[OS_PATCH_DIGEST_BYTES], const void* data, size_t bytes);
void OsPatchSetDigestProc(OsPatchDigestProc proc);

// True when the image's SHA-256 equals sha256; a mismatch is logged.
bool OsPatchCheckImage(const void* image, size_t bytes, const uint8_t sha256[OS_PATCH_DIGEST_BYTES]);

// Replaces the program. The path is target when it names an existing file,
// else the program file. With bytes, the image must match sha256: a
// mismatch is refused (false, logged, nothing written), and so is any update
// without the update lock; otherwise the image
// is written as the path's temporary copy and the copy started with this
// process's arguments and, with imageFlag, "-image". Without bytes the path
// itself is started. A successful start replaces this process and does not
// return (a test's launch procedure may return true: osseam.h). A copy that
// cannot be written is fatal: "Unable to write patch file '%s'"; one that
// cannot be started is marked bad (OsPatchIsMarkedBad) and false returned,
// logged. A path given without bytes that cannot be started is fatal:
// "Unable to execute patch file '%s'".
bool OsPatchApply(const void* image, size_t bytes, const char16_t target[],
                  const uint8_t sha256[OS_PATCH_DIGEST_BYTES], bool imageFlag);

// Whether an earlier start found that the image of this SHA-256 cannot be
// started in place of the program at target (or this program's file): an
// update to it is not tried again. OsPatchApply marks such an image (in
// "<program>.bad") and returns false, logged, instead of ending the program,
// so that not every start ends on the same image.
bool OsPatchIsMarkedBad(const char16_t target[], const uint8_t sha256[OS_PATCH_DIGEST_BYTES]);

// Called early by every start of the program. In a temporary copy that the
// updater started: writes the copy over the program and starts the program
// (no return); 0 only when a test's launch procedure returned. In the
// program: removes the leftovers of an update and answers 1: go on. A copy
// that fails to hand over, or was not started by the updater, goes on as the
// program would (1) and replaces nothing.
int OsPatchRun();

// Writes a whole program file with mode 0755, in chunks of
// OS_PATCH_WRITE_CHUNK bytes; true when all was written and the file
// replaced. A failure leaves any earlier file in place (errno set).
bool OsPatch(const char16_t path[], const void* data, size_t bytes);

// Takes the update lock, waiting as long as another program holds it. A
// lock handed over by the program that started this one is taken over. Held
// until OsPatchRun releases it or the process ends. False (logged) when the
// lock cannot be had.
bool OsPatchLock();

// Starts path with this process's arguments (and "-image" with imageFlag)
// in place of this process. False, logged, when it could not be started.
bool OsPatchLaunch(const char16_t path[], bool imageFlag);

// The temporary copy of a program: "<program>.%03u" of the number, or
// "<program>.tmp" for OS_PATCH_TMP_NAME. False when it does not fit.
bool OsPatchGetTempPath(const char16_t program[], unsigned number, char16_t dst[], unsigned dstChars);

// Deletes what updates of the program may have left beside it: its temporary
// copies and half-written files. Files that are still open elsewhere go too:
// the system keeps them until they are closed.
void OsPatchRemoveLeftovers(const char16_t program[]);

// The Media Center shell has no counterpart here: logged, false.
bool OsStartMediaCenterShell();
