// Named locks: what only the platform layer and its tests use.
#pragma once

// The user whose folders and lock files are accepted (-1: this process's
// own). Tests name another to stand for folders and files that another user
// made.
void IOsNamedLockSetUser(long user);
