// What the tests and fuzz targets of other modules replace under the
// message layer. The program never calls these.
#pragma once

// For fuzz targets, which open a link per input and would spend nearly all
// their time on the key agreement's exponentiations: from now on the process
// draws one client private value and keeps it, and remembers the last few
// exponentiations' results, so every link after the first agrees on the
// same keys at almost no cost. Everything else a link does runs as ever.
void IMsgKeyReuseForFuzzing();
