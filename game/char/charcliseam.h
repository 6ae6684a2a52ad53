// What the tests of other modules and the shared fuzz harness see of the
// character client's state.
#pragma once

#include <cstdint>

// A digest of every member of the current context's record: equal digests
// before and after a refused message show that it changed nothing.
uint64_t ICharCliGetStateDigest();

// Where the preloads of skill effect models go: to the model cache in the
// program; a test's proc takes each model's file-id path instead (null gives
// them back to the cache).
using ICharCliPreloadProc = void (*)(void* param, const char16_t path[]);
void ICharCliSetPreloadProc(ICharCliPreloadProc proc, void* param);

// The dialog's agent and new-dialog flag belong to the process: each test
// starts them at 0.
void ICharCliDialogResetForTest();
