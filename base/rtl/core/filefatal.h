// The file layer's fatal-exit mark, below the platform layer: the crash
// reporter and the I/O executive's full-disk end call it on their way out.
#pragma once

// Marks the process as ending on a fatal path: no leak report at exit.
void FileSetFatalExit();
