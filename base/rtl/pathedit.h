// Path editing: joining a folder and a name, taking a path apart into its
// folder, name and extension, and changing the extension. Built on the
// platform's PathSplit and PathMake (base/os/path.h): both separators are
// accepted, results are written with "\", and each part of the split is held
// in PATH_PART_CHARS characters.
//
// dst holds dstChars characters. A result that does not fit, or a part of
// src too long for its buffer, is a failure (false, dst empty), never a
// shorter path: that would name another file.
#pragma once

// folder and name joined with one "\" (added when folder does not end in a
// separator; one leading separator of name is dropped). dst may be folder or
// name.
bool PathJoin(char16_t dst[], const char16_t folder[], const char16_t name[], unsigned dstChars);

// Drive and folder of src, with the trailing separator. dst may be src (as
// in every function below).
bool PathGetDirectory(char16_t dst[], const char16_t src[], unsigned dstChars);
// File name and extension of src.
bool PathGetFileName(char16_t dst[], const char16_t src[], unsigned dstChars);
// src without its extension.
bool PathRemoveExtension(char16_t dst[], const char16_t src[], unsigned dstChars);
// src with its extension replaced by ext (a "." is added when ext has none).
bool PathSetExtension(char16_t dst[], const char16_t src[], const char16_t ext[], unsigned dstChars);
// src, given the extension ext only when it has none of its own.
bool PathSetDefaultExtension(char16_t dst[], const char16_t src[], const char16_t ext[], unsigned dstChars);

// Drive and folder of the program file; false, with dst empty, when the
// system cannot tell or it does not fit.
bool PathGetProgramDir(char16_t dst[], unsigned dstChars);
