// Helpers shared by the test binaries.
#pragma once

#include <string>

// The private folder of this test process (and of the death-test children it
// starts): the XDG folders point into it, so nothing a test writes lands in
// the user's folders.
const std::string& TestGetTempDir ();

// Reads a whole file into a string; empty when it cannot be read.
std::string TestReadFile (const std::string& path);
