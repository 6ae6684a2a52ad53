// The single-instance guard.
//
// At start-up the program asks whether another instance of it runs; the
// first instance holds a named lock (base/os/namedlock.h) called
// "QB-Mutex-Window-" and the title for the rest of its life. A later instance
// finds the lock held and waits a short while for the holder to end, as it
// does when an instance is closing or hands over to an updated program; the
// kernel frees the lock of an instance that ended, however it ended. There is
// no window of the other instance to bring forward (windows come later), so
// the guard answers only whether a live instance holds the lock.
#pragma once

// How long a later instance waits for the holder to end, in steps. The steps
// are short enough that a closing instance is not kept waiting for long,
// the whole wait long enough for an instance to end after starting an
// updated program.
constexpr unsigned OS_PREV_INSTANCE_WAIT_MS = 5000;
constexpr unsigned OS_PREV_INSTANCE_STEP_MS = 250;

// True when another live instance holds the lock; false when this process
// now holds it (kept until the process ends) or held it already. Called at
// start-up, on one thread. timedOut is set when the
// holder did not end within OS_PREV_INSTANCE_WAIT_MS, or when the lock could
// not be made at all (then the answer is true as well, and logged).
bool OsFindWindowOfPrevInstance(const char title[], bool* timedOut);
