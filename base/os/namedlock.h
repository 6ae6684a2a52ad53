// Named locks between processes of one user.
//
// A named lock is a lock file in the user's runtime folder ($XDG_RUNTIME_DIR,
// else /tmp with the user id added to the name), held with flock. The kernel
// releases it when its holder ends, however it ends, so a lock whose holder
// died counts as free. The file is never removed: removing it would let a
// new opener lock a file that an old holder still has open under the same
// name. Descriptors are close-on-exec, so started programs do not inherit a
// held lock.
#pragma once

// Opens (creating when missing) the lock file of a name; "/" in the name is
// written as "_". A descriptor, or -1 with errno set.
int OsNamedLockOpen (const char name[]);

// Takes the lock without waiting: 1 taken, 0 held by another open
// description, -1 failed (errno set).
int OsNamedLockTryAcquire (int lock);

// Releases and closes.
void OsNamedLockClose (int lock);
