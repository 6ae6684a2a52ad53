// Named locks between processes of one user.
//
// A named lock is a lock file held with flock. The kernel releases it when
// its holder ends, however it ends, so a lock whose holder died counts as
// free. The file is never removed: removing it would let a new opener lock a
// file that an old holder still has open under the same name. Descriptors are
// close-on-exec, so started programs do not inherit a held lock.
//
// Lock files live in a folder that no other user can change, and only the
// user can open them: whoever could open a lock file could hold it against
// us, and whoever could make one first could keep us from opening it at all.
// The folder is the user's runtime folder ($XDG_RUNTIME_DIR) or, when that is
// not set, "kestrune" in the user's cache folder ($XDG_CACHE_HOME, else
// $HOME/.cache), made with mode 0700 when missing. Either must be a real
// folder (no link) that belongs to the user and that nobody else may write
// in, and a lock file a regular file of the user's (mode 0600); anything else
// is refused and logged. A runtime folder that is set but missing is refused
// too: the session that named it has gone.
#pragma once

// Opens (creating when missing) the lock file of a name; "/" in the name is
// written as "_". A descriptor, or -1 with errno set (EPERM for a folder or
// file that is not the user's own, ENOENT for a missing folder); the reason
// is logged.
int OsNamedLockOpen(const char name[]);

// Takes the lock without waiting: 1 taken, 0 held by another open
// description, -1 failed (errno set).
int OsNamedLockTryAcquire(int lock);

// Releases and closes.
void OsNamedLockClose(int lock);
